#include "foundation/TesselReadArena.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <sstream>
#include <string>

namespace velora {
namespace {

TEST(TesselReadArena, PiecesAreAlignedApartAndWritableAcrossBlocks) {
  TTesselReadArena Arena;
  EXPECT_EQ(Arena.Reserved(), 0u); // nothing taken before the first piece
  std::set<std::uintptr_t> Seen;
  std::size_t Total = 0;
  // Sizes that fill the first block and run over into further ones, one of
  // them larger than any block so far.
  for (const std::size_t Size : {std::size_t{0}, std::size_t{1}, std::size_t{17},
                                 std::size_t{100000}, std::size_t{3} << 20, std::size_t{40}}) {
    auto* const Piece = static_cast<unsigned char*>(Arena.Allocate(Size));
    ASSERT_NE(Piece, nullptr) << Size;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(Piece) % 16, 0u) << Size;
    EXPECT_TRUE(Seen.insert(reinterpret_cast<std::uintptr_t>(Piece)).second) << Size;
    std::memset(Piece, 0xA5, Size);
    Total += Size;
  }
  EXPECT_GE(Arena.Reserved(), Total);
  EXPECT_EQ(Arena.Reserved() % TTesselReadArena::BlockAlignment, 0u);
  EXPECT_EQ(Arena.Allocate(~std::size_t{0}), nullptr); // no block that large
}

// The size of the first block is the caller's estimate, rounded up.
TEST(TesselReadArena, TheFirstBlockHoldsWhatTheCallerExpected) {
  TTesselReadArena Arena(5u << 20);
  ASSERT_NE(Arena.Allocate(5u << 20), nullptr);
  const std::size_t First = Arena.Reserved();
  EXPECT_GE(First, 6u << 20); // a kept block of an arena gone may be larger
  ASSERT_NE(Arena.Allocate(512u << 10), nullptr);
  EXPECT_EQ(Arena.Reserved(), First);
}

// The blocks of an arena gone serve the next one, its pages in place.
TEST(TesselReadArena, AnArenaGoneLeavesItsBlockToTheNext) {
  constexpr std::size_t Size = std::size_t{14} << 20; // larger than the other tests' blocks
  void* Former = nullptr;
  {
    TTesselReadArena Arena(Size);
    Former = Arena.Allocate(Size);
    ASSERT_NE(Former, nullptr);
    static_cast<char*>(Former)[Size - 1] = 1;
  }
  TTesselReadArena Next(Size);
  EXPECT_EQ(Next.Allocate(Size), Former);
}

const char* const Document = "<Root><A x=\"1\">eins</A><B>zwei</B><C/></Root>";

std::string Serialized(const pugi::xml_document& ADocument) {
  std::ostringstream Out;
  ADocument.save(Out, "", pugi::format_raw);
  return Out.str();
}

TEST(TesselXMLArenaScope, DocumentsParsedInAScopeLiveInItsArena) {
  TTesselReadArena Arena;
  auto Outside = std::make_unique<pugi::xml_document>();
  ASSERT_TRUE(Outside->load_string(Document));
  EXPECT_EQ(Arena.Reserved(), 0u);
  {
    const TTesselXMLArenaScope Scope(Arena);
    pugi::xml_document Inside;
    ASSERT_TRUE(Inside.load_string(Document));
    EXPECT_GT(Arena.Reserved(), 0u);
    EXPECT_EQ(Serialized(Inside), Serialized(*Outside));
    // A document from outside any scope is freed in one as it was taken.
    Outside.reset();
    {
      TTesselReadArena Other;
      const TTesselXMLArenaScope Nested(Other);
      pugi::xml_document Deeper;
      ASSERT_TRUE(Deeper.load_string(Document));
      EXPECT_GT(Other.Reserved(), 0u);
    }
    // The outer scope holds again.
    const std::size_t Before = Arena.Reserved();
    pugi::xml_document Again;
    ASSERT_TRUE(Again.load_string(std::string(std::size_t{3} << 20, ' ').append(Document).c_str()));
    EXPECT_GT(Arena.Reserved(), Before);
  }
  // After the scope documents come from malloc again and outlive the arena.
  auto After = std::make_unique<pugi::xml_document>();
  const std::size_t Before = Arena.Reserved();
  ASSERT_TRUE(After->load_string(Document));
  EXPECT_EQ(Arena.Reserved(), Before);
}

} // namespace
} // namespace velora
