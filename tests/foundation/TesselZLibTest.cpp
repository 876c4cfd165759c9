// A block compressed in pieces on threads is still one zlib stream: plain
// zlib and the foundation's decompression stream read back the block.
#include "foundation/TesselZLib.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>

namespace velora {
namespace {

// Text that repeats with small changes (as documents do) and bytes that do
// not compress at all, each long enough for several pieces.
std::string Repetitive(std::size_t ASize) {
  std::string Result;
  for (std::uint32_t I = 0; Result.size() < ASize; ++I) {
    Result += "<Lehrer Kuerzel=\"L" + std::to_string(I % 997) + "\" Raum=\"R" +
              std::to_string(I % 250) + "\"/>\n";
  }
  Result.resize(ASize);
  return Result;
}

std::string Noise(std::size_t ASize) {
  std::string Result(ASize, '\0');
  std::uint32_t State = 12345;
  for (char& C : Result) {
    State = State * 1103515245 + 12345;
    C = static_cast<char>(State >> 24);
  }
  return Result;
}

std::string Block(const std::string& AData, int ALevel, int AThreads) {
  TMemoryStream Out;
  ZCompressBlock(AData.data(), static_cast<std::int64_t>(AData.size()), ALevel, Out, AThreads);
  return std::string(reinterpret_cast<const char*>(Out.Memory()),
                     static_cast<std::size_t>(Out.Size()));
}

std::string PlainInflate(const std::string& APacked, std::size_t ASize) {
  std::string Result(ASize + 1, '\0');
  uLongf Length = static_cast<uLongf>(Result.size());
  const int R = uncompress(reinterpret_cast<Bytef*>(Result.data()), &Length,
                           reinterpret_cast<const Bytef*>(APacked.data()),
                           static_cast<uLong>(APacked.size()));
  EXPECT_EQ(R, Z_OK);
  Result.resize(Length);
  return Result;
}

TEST(ZLibBlock, PiecesOnThreadsInflateAsOneStream) {
  const std::size_t Size = 3 * static_cast<std::size_t>(ZBlockPieceSize) + 777;
  const std::string Texts[] = {Repetitive(Size), Noise(Size)};
  for (const std::string& Data : Texts) {
    for (const int Level : {-1, 0, 1, 6, 9}) {
      const std::string Single = ZCompress(Data, Level);
      for (const int Threads : {2, 3, 8}) {
        SCOPED_TRACE(testing::Message() << "level " << Level << ", threads " << Threads);
        const std::string Packed = Block(Data, Level, Threads);
        EXPECT_TRUE(Packed != Single);                       // it did go in pieces
        EXPECT_EQ(Packed.substr(0, 2), Single.substr(0, 2)); // the header of the level
        EXPECT_TRUE(PlainInflate(Packed, Data.size()) == Data);
        EXPECT_TRUE(ZDecompress(Packed) == Data);
        // The pieces cost little over one stream, however many there are.
        EXPECT_LT(Packed.size(), Single.size() + Single.size() / 50 + 64);
      }
    }
  }
}

TEST(ZLibBlock, SmallBlockOrOneThreadGivesTheSingleStreamsBytes) {
  const std::string Small = Repetitive(2 * static_cast<std::size_t>(ZBlockPieceSize) - 1);
  const std::string Large = Repetitive(3 * static_cast<std::size_t>(ZBlockPieceSize));
  for (const int Level : {1, 6, 9}) {
    EXPECT_TRUE(Block(Small, Level, 8) == ZCompress(Small, Level)) << Level;
    EXPECT_TRUE(Block(Large, Level, 1) == ZCompress(Large, Level)) << Level;
    EXPECT_TRUE(Block("", Level, 8) == ZCompress("", Level)) << Level;
  }
}

} // namespace
} // namespace velora
