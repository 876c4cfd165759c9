#include "foundation/TesselBase64.h"
#include "support/TestSupport.h"

#include <string>
#include <vector>

namespace velora {
namespace {

std::vector<std::uint8_t> Bytes(std::string_view AText) {
  return {AText.begin(), AText.end()};
}

TEST(Base64, EncodedLength) {
  const std::size_t Expected[] = {0, 4, 4, 4, 8, 8, 8, 12};
  for (std::size_t N = 0; N < std::size(Expected); ++N) {
    EXPECT_EQ(Base64EncodedLength(N), Expected[N]) << N;
  }
  // No overflow before the division.
  const std::size_t Huge = std::size_t(-1) / 4 * 3;
  EXPECT_EQ(Base64EncodedLength(Huge), Huge / 3 * 4);
}

TEST(Base64, EncodeTable) {
  struct {
    std::string_view Data, Text;
  } const Cases[] = {
      {"", ""},
      {"a", "YQ=="},
      {"ab", "YWI="},
      {"abc", "YWJj"},
      {"abcd", "YWJjZA=="},
      {"foobar", "Zm9vYmFy"},
      {"\xFF\xFE\xFD", "//79"},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(Base64Encode(Bytes(C.Data)), C.Text) << C.Data;
    EXPECT_EQ(Base64Encode(C.Data.data(), C.Data.size()), C.Text) << C.Data;
    EXPECT_EQ(Base64EncodedLength(C.Data.size()), C.Text.size());
  }
  EXPECT_EQ(Base64Encode(nullptr, 0), "");
}

TEST(Base64, DecodeTable) {
  struct {
    std::string_view Text, Data;
  } const Cases[] = {
      {"YWI=", "ab"},
      {"YWJj", "abc"},
      {"YQ==", "a"},
      {"YWI", "ab"},               // padding is not needed
      {"Y W\r\nI =", "ab"},        // blanks and line breaks are skipped
      {"YW\x01*I\xC3\xA4=", "ab"}, // so is anything outside the alphabet
      {"YWJjZ", "abc"},            // one stray character after complete groups: ignored
      {"YWJjZA", "abcd"},          // two leftover characters: one byte
      {"YWJjZGU", "abcde"},        // three leftover characters: two bytes
      {"====", ""},
      {"", ""},
      {"Zm9v\nYmFy\n", "foobar"},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(Base64Decode(C.Text), Bytes(C.Data)) << C.Text;
  }
}

TEST(Base64, DecodeSizesItsOwnBuffer) {
  // A long text of valid characters: the result holds exactly what the text encodes.
  const std::string Text(4000, 'A');
  EXPECT_EQ(Base64Decode(Text), std::vector<std::uint8_t>(3000, 0));
  // Padding inside the text is skipped like any other stray character.
  EXPECT_EQ(Base64Decode(std::string_view("YQ==YWI=")), hex("61 06 16"));
}

TEST(Base64, RoundTripOverAllByteValues) {
  std::vector<std::uint8_t> All(256);
  for (std::size_t I = 0; I < All.size(); ++I) {
    All[I] = static_cast<std::uint8_t>(I);
  }
  // Every remainder of the length by 3.
  for (std::size_t Length : {256u, 255u, 254u}) {
    const std::vector<std::uint8_t> Data(All.begin(), All.begin() + Length);
    const std::string Text = Base64Encode(Data);
    EXPECT_EQ(Text.size(), Base64EncodedLength(Length));
    EXPECT_EQ(
        Text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
        std::string::npos);
    EXPECT_EQ(Base64Decode(Text), Data) << Length;
    EXPECT_EQ(Base64Decode(AsciiToUString(Text)), Data) << Length;
  }
}

TEST(Base64, UStringForms) {
  EXPECT_EQ(Base64EncodeUString(Bytes("abc")), u"YWJj");
  EXPECT_EQ(Base64EncodeUString(Bytes("a")), u"YQ==");
  EXPECT_EQ(Base64EncodeUString({}), u"");
  // Code units beyond 8 bits are outside the alphabet, even where their low byte is in it.
  EXPECT_EQ(Base64Decode(UStringView(u"Y\u0157W\u4159I\r\n=")), Bytes("ab"));
}

} // namespace
} // namespace velora
