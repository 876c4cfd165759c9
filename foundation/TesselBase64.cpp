/*
 * Turns bytes into Base64 text and back, in 8-bit or UTF-16 characters. One template does the
 * encoding for both string types; decoding passes each character to an accumulator, which emits
 * three bytes for every four alphabet characters and settles the remainder in Finish. Both
 * directions rest on the same alphabet string, from which the decode table is computed at compile
 * time. No state outlives a call.
 */
#include "foundation/TesselBase64.h"

#include <array>

namespace velora {

namespace {

constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Cannot be mistaken for a table entry of the alphabet, as those run from 0 to 63.
constexpr std::uint8_t NotInAlphabet = 0xFF;

constexpr std::array<std::uint8_t, 256> MakeDecodeTable() {
  std::array<std::uint8_t, 256> Table{};
  Table.fill(NotInAlphabet);
  for (std::uint8_t I = 0; I < 64; ++I) {
    Table[static_cast<unsigned char>(Alphabet[I])] = I;
  }
  return Table;
}

constexpr std::array<std::uint8_t, 256> DecodeTable = MakeDecodeTable();

// Gathers the 6-bit values of the alphabet characters and emits the bytes.
class TDecoder {
public:
  // An upper bound, so the vector need not grow: 7 characters reserve 5 bytes, three for the full
  // group and two for the rest.
  explicit TDecoder(std::size_t ALength) { FBytes.reserve(ALength / 4 * 3 + 2); }

  void Add(unsigned ACode) {
    // The range test has to come first, since a UTF-16 unit above 0xFF would index past the table.
    if (ACode > 0xFF || DecodeTable[ACode] == NotInAlphabet) {
      return;
    }
    FBits = (FBits << 6) | DecodeTable[ACode];
    if (++FCount == 4) {
      FBytes.push_back(static_cast<std::uint8_t>(FBits >> 16));
      FBytes.push_back(static_cast<std::uint8_t>(FBits >> 8));
      FBytes.push_back(static_cast<std::uint8_t>(FBits));
      FBits = 0;
      FCount = 0;
    }
  }

  // A single character left over holds only 6 bits, less than a byte, and is dropped. The bytes
  // are moved out, so this is the decoder's last call.
  std::vector<std::uint8_t> Finish() {
    if (FCount == 3) { // 18 bits: the top 16 are two bytes
      FBytes.push_back(static_cast<std::uint8_t>(FBits >> 10));
      FBytes.push_back(static_cast<std::uint8_t>(FBits >> 2));
    } else if (FCount == 2) { // 12 bits: the top 8 are one byte
      FBytes.push_back(static_cast<std::uint8_t>(FBits >> 4));
    }
    return std::move(FBytes);
  }

private:
  std::vector<std::uint8_t> FBytes;
  std::uint32_t FBits = 0;
  int FCount = 0;
};

template <class TText> TText Encode(std::span<const std::uint8_t> AData) {
  TText Result;
  Result.reserve(Base64EncodedLength(AData.size()));
  // Keeps only the low 6 bits, so the callers just shift and need not mask.
  const auto Put = [&Result](std::uint32_t AValue) {
    Result.push_back(static_cast<typename TText::value_type>(Alphabet[AValue & 63]));
  };
  std::size_t I = 0;
  for (; I + 3 <= AData.size(); I += 3) {
    const std::uint32_t Group =
        (std::uint32_t{AData[I]} << 16) | (std::uint32_t{AData[I + 1]} << 8) | AData[I + 2];
    Put(Group >> 18);
    Put(Group >> 12);
    Put(Group >> 6);
    Put(Group);
  }
  const std::size_t Left = AData.size() - I;
  if (Left == 1) {
    // The missing bytes count as zero bits. The byte 0x41 gives the values 16 and 16, hence
    // "QQ==".
    const std::uint32_t Group = std::uint32_t{AData[I]} << 16;
    Put(Group >> 18);
    Put(Group >> 12);
    Result.push_back('=');
    Result.push_back('=');
  } else if (Left == 2) {
    const std::uint32_t Group =
        (std::uint32_t{AData[I]} << 16) | (std::uint32_t{AData[I + 1]} << 8);
    Put(Group >> 18);
    Put(Group >> 12);
    Put(Group >> 6);
    Result.push_back('=');
  }
  return Result;
}

} // namespace

std::size_t Base64EncodedLength(std::size_t ACount) {
  // Written so that it cannot overflow before the division.
  return (ACount / 3 + (ACount % 3 != 0 ? 1 : 0)) * 4;
}

std::string Base64Encode(std::span<const std::uint8_t> AData) {
  return Encode<std::string>(AData);
}

std::string Base64Encode(const void* AData, std::size_t ACount) {
  // Returns before AData is looked at, so the pointer may be null when the count is 0.
  if (ACount == 0) {
    return {};
  }
  return Encode<std::string>({static_cast<const std::uint8_t*>(AData), ACount});
}

std::vector<std::uint8_t> Base64Decode(std::string_view AText) {
  TDecoder Decoder(AText.size());
  for (const char C : AText) {
    Decoder.Add(static_cast<unsigned char>(C));
  }
  return Decoder.Finish();
}

UString Base64EncodeUString(std::span<const std::uint8_t> AData) {
  return Encode<UString>(AData);
}

std::vector<std::uint8_t> Base64Decode(UStringView AText) {
  TDecoder Decoder(AText.size());
  for (const char16_t C : AText) {
    // Passed on in full width: cut to 8 bits, U+0141 would pass for "A".
    Decoder.Add(C);
  }
  return Decoder.Finish();
}

} // namespace velora
