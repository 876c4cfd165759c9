/*
 * Checks the stream classes by writing, seeking, resizing and copying, then comparing hex dumps,
 * sizes and positions. Steps within a test build on the size and position left by earlier ones, so
 * their order matters. The streams differ mainly in how they meet a write that does not fit: the
 * memory stream grows, the read-only one takes nothing, and the one over a fixed block throws.
 */
#include "foundation/TesselStreams.h"
#include "foundation/TesselClasses.h"
#include "support/TestSupport.h"

#include <cstring>
#include <numeric>

namespace velora {
namespace {

// Dumps the memory directly instead of reading it, so the stream position stays where the test
// left it.
std::string Content(TCustomMemoryStream& S) {
  return ToHex(S.Memory(), static_cast<std::size_t>(S.GetSize()));
}

TEST(MemoryStream, WritesGrowReadsStopAtTheEnd) {
  TMemoryStream S;
  EXPECT_EQ(S.Write("\x01\x02\x03", 3), 3);
  EXPECT_EQ(S.Size(), 3);
  EXPECT_EQ(S.Position(), 3);
  // Seeking beyond the end leaves a gap that reads as zeros once written behind.
  S.Seek(2, TSeekOrigin::soEnd);
  // Size 3 plus 2 puts the position at 5, so this byte lands at index 5 and the size becomes 6.
  S.WriteBuffer("\x09", 1);
  EXPECT_EQ(Content(S), "01 02 03 00 00 09");
  S.SetPosition(4);
  std::uint8_t Buf[8] = {};
  // Only two of the six bytes lie behind position 4. Read reports the short count, and 0 at the
  // end, without an error.
  EXPECT_EQ(S.Read(Buf, 8), 2);
  EXPECT_EQ(S.Read(Buf, 8), 0);
  S.SetPosition(-1);
  EXPECT_EQ(S.Read(Buf, 1), 0);
  EXPECT_EQ(S.Write(Buf, 1), 0);
  // The refused write left the size at 6, so one before the end is 5.
  EXPECT_EQ(S.Seek(-1, TSeekOrigin::soEnd), 5);

  // Shrinking moves the position back to the end; growing adds zeros.
  S.SetSize(2);
  EXPECT_EQ(S.Position(), 2);
  S.SetSize(4);
  EXPECT_EQ(Content(S), "01 02 00 00");
  EXPECT_GE(S.Capacity(), 4);
  S.Clear();
  EXPECT_EQ(S.Size(), 0);
  EXPECT_EQ(S.Capacity(), 0);
  EXPECT_EQ(S.Memory(), nullptr);
  EXPECT_THROW(S.SetSize(-1), EArgumentOutOfRangeException);
}

TEST(MemoryStream, CapacityAndLoadSave) {
  TMemoryStream S;
  S.SetCapacity(100);
  EXPECT_EQ(S.Capacity(), 100);
  EXPECT_EQ(S.Size(), 0);
  std::vector<std::uint8_t> Data(1000);
  // The byte counter wraps after 255, so the pattern repeats every 256 bytes.
  std::iota(Data.begin(), Data.end(), std::uint8_t{0});
  // Capacity 100 is only a reservation; the write has to grow past it.
  S.WriteBuffer(Data.data(), 1000);
  S.SetCapacity(10); // a capacity below the size shortens the stream
  EXPECT_EQ(S.Size(), 10);

  TReadOnlyMemoryStream Source(Data.data(), 1000);
  // If loading began at the current position, only 500 bytes would arrive.
  Source.SetPosition(500);
  S.LoadFromStream(Source); // the whole source, from its start
  EXPECT_EQ(S.Size(), 1000);
  EXPECT_EQ(std::memcmp(S.Memory(), Data.data(), 1000), 0);
  TMemoryStream Copy;
  S.SaveToStream(Copy);
  EXPECT_EQ(Copy.Size(), 1000);
  EXPECT_EQ(std::memcmp(Copy.Memory(), Data.data(), 1000), 0);
}

TEST(Stream, ReadBufferWriteBufferAndCopyFrom) {
  const auto Data = hex("01 02 03 04 05");
  TReadOnlyMemoryStream S(Data.data(), 5);
  std::uint8_t Buf[8];
  S.ReadBuffer(Buf, 4);
  try {
    // One byte is left of five. Unlike Read, ReadBuffer must deliver the full count or throw.
    S.ReadBuffer(Buf, 2);
    ADD_FAILURE() << "no error";
  } catch (const EReadError& E) {
    EXPECT_EQ(E.Message(), u"Stream-Lesefehler");
  }
  try {
    S.WriteBuffer(Buf, 1); // read-only: takes nothing
    ADD_FAILURE() << "no error";
  } catch (const EWriteError& E) {
    EXPECT_EQ(E.Message(), u"Stream-Schreibfehler");
  }
  EXPECT_THROW(S.SetSize(1), ENotSupportedException);

  TMemoryStream Target;
  // Sets the position afresh, so the copy does not depend on where the failed read left it.
  S.SetPosition(3);
  EXPECT_EQ(Target.CopyFrom(S, 2), 2);
  EXPECT_EQ(Content(Target), "04 05");
  // Only the source is rewound; the target goes on at its own position, giving 2 + 5 = 7 bytes.
  EXPECT_EQ(Target.CopyFrom(S, 0), 5); // 0: the whole source from its start
  EXPECT_EQ(Content(Target), "04 05 01 02 03 04 05");
  // One byte remains, and a copy of two must throw rather than return a short count.
  S.SetPosition(4);
  EXPECT_THROW(Target.CopyFrom(S, 2), EReadError);
  EXPECT_THROW(Target.CopyFrom(S, -1), EArgumentOutOfRangeException);
}

TEST(Stream, RemainingNeverNegative) {
  TMemoryStream S;
  S.SetSize(10);
  S.SetPosition(4);
  EXPECT_EQ(S.Remaining(), 6);
  S.SetPosition(12);
  EXPECT_EQ(S.Remaining(), 0);
  // A negative position counts as the start: 10 remain, not 13.
  S.SetPosition(-3);
  EXPECT_EQ(S.Remaining(), 10);
}

TEST(TesselMemoryStream, ConstructorsExtractAndZero) {
  TTesselMemoryStream Sized(5);
  EXPECT_EQ(Sized.Size(), 5);
  EXPECT_EQ(Sized.Position(), 0);
  TTesselMemoryStream Reserved(3, 64);
  EXPECT_EQ(Reserved.Size(), 3);
  EXPECT_EQ(Reserved.Capacity(), 64);

  TTesselMemoryStream S;
  S.WriteBuffer("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
  // Hands the memory over to the block, which then owns it, and leaves the stream empty.
  const TTesselMemoryBlock Block = S.Extract();
  ASSERT_NE(Block.Data, nullptr);
  EXPECT_EQ(Block.Size, 8);
  EXPECT_EQ(ToHex(Block.Data.get(), 8), "01 02 03 04 05 06 07 08");
  EXPECT_EQ(S.Size(), 0);
  EXPECT_EQ(S.Capacity(), 0);
  EXPECT_EQ(S.Memory(), nullptr);
  // The stream is usable again afterwards.
  S.WriteBuffer("\xAA", 1);
  EXPECT_EQ(Content(S), "AA");
  S.SetSize(0);
  EXPECT_EQ(S.Extract().Data, nullptr);

  TTesselMemoryStream Z;
  Z.WriteBuffer("\x01\x02\x03", 3);
  Z.Zero();
  EXPECT_EQ(Content(Z), "00 00 00");
}

TEST(TesselBufferStream, WritesWithinTheBlockOnly) {
  std::uint8_t Block[4] = {1, 2, 3, 4};
  TTesselBufferStream S(Block, 4);
  EXPECT_EQ(S.Size(), 4);
  EXPECT_EQ(S.Write("\xAA\xBB", 2), 2);
  EXPECT_EQ(S.Position(), 2);
  EXPECT_EQ(ToHex(Block, 4), "AA BB 03 04");
  try {
    // Position 2 plus 3 bytes would end at 5 in a block of 4. The whole write is refused, not cut
    // to the two bytes that would fit.
    S.Write("\x01\x02\x03", 3);
    ADD_FAILURE() << "no error";
  } catch (const EStreamError& E) {
    EXPECT_EQ(E.Message(), u"Expandieren des Speicher-Stream nicht m\u00F6glich");
  }
  EXPECT_EQ(ToHex(Block, 4), "AA BB 03 04"); // nothing written
  EXPECT_EQ(S.Position(), 2);
  EXPECT_EQ(S.Write("\xCC\xDD", 2), 2); // up to the very end
  EXPECT_EQ(ToHex(Block, 4), "AA BB CC DD");
  EXPECT_EQ(S.Write("\x01", -1), 0);
  S.SetPosition(-1);
  EXPECT_EQ(S.Write("\x01", 1), 0);
  S.SetPosition(0);
  EXPECT_EQ(S.Write("", 0), 0);
  // Behind the end even an empty write throws, whereas a negative position just gives 0.
  S.SetPosition(5);
  EXPECT_THROW(S.Write("", 0), EStreamError);
  std::uint8_t Back[4];
  S.SetPosition(0);
  S.ReadBuffer(Back, 4);
  EXPECT_EQ(ToHex(Back, 4), "AA BB CC DD");
  S.Zero();
  EXPECT_EQ(ToHex(Block, 4), "00 00 00 00");
}

} // namespace
} // namespace velora
