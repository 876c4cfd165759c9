/*
 * Converts between UTF-16 text and encoded bytes, and moves that text over buffered streams in
 * both directions. On input, raw bytes are fetched in blocks and cut where no character is split.
 * They are then decoded into a character buffer, which single-character reads and line scans
 * share. The raw bytes of the current block are kept after decoding, because the distance from the
 * last character handed out back to its byte offset is worked out from them. On output, each text
 * is encoded as a whole and passed to the stream writer, with line breaks held back until more
 * text follows.
 */
#include "foundation/TesselTextIO.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace velora {

// --- Encodings ------------------------------------------------------------------------------

namespace {

// Both conversions are left to the text helpers. Being single-byte is what lets the reader equate
// unread characters with unread bytes.
class TAnsiEncoding final : public TEncoding {
public:
  std::uint32_t CodePage() const noexcept override { return 1252; }
  bool IsSingleByte() const noexcept override { return true; }
  std::string_view Preamble() const noexcept override { return {}; }
  std::string GetBytes(UStringView AText) const override { return UnicodeToAnsi(AText); }
  UString GetString(std::string_view ABytes) const override { return AnsiToUnicode(ABytes); }
};

// Reporting `CP_UTF8` is what makes the reader choose its own UTF-8 block decoder and the byte
// walk in `PendingBytes`; `GetString` is not called on that path.
class TUtf8Encoding final : public TEncoding {
public:
  std::uint32_t CodePage() const noexcept override { return CP_UTF8; }
  bool IsSingleByte() const noexcept override { return false; }
  std::string_view Preamble() const noexcept override { return "\xEF\xBB\xBF"; }
  std::string GetBytes(UStringView AText) const override { return ToUtf8(AText); }
  UString GetString(std::string_view ABytes) const override { return FromUtf8(ABytes); }
};

// Both byte orders share one implementation. Surrogates are copied as plain code units without
// pairing checks, so each unit takes exactly two bytes, the ratio that `PendingBytes` relies on.
class TUtf16Encoding final : public TEncoding {
public:
  explicit TUtf16Encoding(bool ABigEndian) : FBigEndian(ABigEndian) {}
  std::uint32_t CodePage() const noexcept override { return FBigEndian ? 1201 : 1200; }
  bool IsSingleByte() const noexcept override { return false; }
  std::string_view Preamble() const noexcept override {
    return FBigEndian ? std::string_view("\xFE\xFF") : std::string_view("\xFF\xFE");
  }
  std::string GetBytes(UStringView AText) const override {
    std::string Result(AText.size() * 2, '\0');
    // Offset of the high byte within a pair. U+20AC becomes AC 20 in little-endian order (Hi = 1)
    // and 20 AC in big-endian order (Hi = 0).
    const int Hi = FBigEndian ? 0 : 1;
    for (std::size_t I = 0; I < AText.size(); ++I) {
      Result[2 * I + static_cast<std::size_t>(Hi)] = static_cast<char>(AText[I] >> 8);
      Result[2 * I + static_cast<std::size_t>(1 - Hi)] = static_cast<char>(AText[I] & 0xFF);
    }
    return Result;
  }
  // An odd last byte makes no character.
  UString GetString(std::string_view ABytes) const override {
    UString Result(ABytes.size() / 2, u'\0');
    const std::size_t Hi = FBigEndian ? 0 : 1;
    for (std::size_t I = 0; I < Result.size(); ++I) {
      // The casts to unsigned char matter: a plain char may be signed, and a byte such as 0xAC
      // would then extend its sign over the high half.
      Result[I] = static_cast<char16_t>(static_cast<unsigned char>(ABytes[2 * I + Hi]) << 8 |
                                        static_cast<unsigned char>(ABytes[2 * I + 1 - Hi]));
    }
    return Result;
  }

private:
  bool FBigEndian;
};

// How many UTF-8 bytes gave one U+FFFD: three for the real character, else the
// length of the maximal invalid part, found by asking the converter itself:
// the longest prefix (up to three bytes) that still decodes to one character.
std::size_t Utf8ReplacedLength(const std::uint8_t* ABytes, std::size_t AAvailable) {
  if (AAvailable >= 3 && ABytes[0] == 0xEF && ABytes[1] == 0xBF && ABytes[2] == 0xBD) {
    return 3;
  }
  std::size_t Length = 1;
  // For F0 9F 98 41 the prefixes of two and three bytes each decode to one character, so the
  // length is 3. For FF 41 the two-byte prefix already gives two characters, so it stays 1.
  for (std::size_t K = 2; K <= std::min<std::size_t>(3, AAvailable); ++K) {
    if (FromUtf8(std::string_view(reinterpret_cast<const char*>(ABytes), K)).size() != 1) {
      break;
    }
    Length = K;
  }
  return Length;
}

// The length of the longest prefix of the bytes that a later byte cannot change
// the decoding of: everything but a trailing sequence that still lacks bytes.
// A byte below 0x80 or from 0xC0 up never belongs to an earlier sequence, so
// cutting in front of it keeps the decoding exactly as in one piece.
std::size_t Utf8CompleteLength(const std::uint8_t* ABytes, std::size_t ACount) {
  // A sequence has at most four bytes, so an unfinished one has its lead byte among the last
  // three; looking further back is pointless.
  const std::size_t Limit = ACount >= 3 ? ACount - 3 : 0;
  for (std::size_t P = ACount; P > Limit;) {
    --P;
    const std::uint8_t B = ABytes[P];
    if (B < 0x80) {
      return ACount;
    }
    if (B >= 0xC0) {
      // A block ending in E2 82 has a lead that needs three bytes but only two present, so the cut
      // falls in front of E2. With AC also there, the whole block is complete.
      const std::size_t Needed = B >= 0xF0 ? 4 : (B >= 0xE0 ? 3 : 2);
      return ACount - P < Needed ? P : ACount;
    }
  }
  return ACount;
}

// Decodes UTF-8 into AOut (room for ACount units, which is always enough);
// returns the units written. ASCII runs are widened here, word by word; every
// run of other bytes goes through FromUtf8. No sequence spans an ASCII byte, so
// this decodes exactly as FromUtf8 over the whole would.
std::size_t DecodeUtf8Block(const std::uint8_t* ABytes, std::size_t ACount, char16_t* AOut) {
  char16_t* Out = AOut;
  std::size_t I = 0;
  while (I < ACount) {
    while (I + 8 <= ACount) {
      std::uint64_t Word;
      std::memcpy(&Word, ABytes + I, 8);
      // Tests the top bit of eight bytes at once, which works in either machine byte order. The
      // word is loaded with memcpy because the position need not be aligned.
      if ((Word & 0x8080808080808080ULL) != 0) {
        break;
      }
      for (int K = 0; K < 8; ++K) {
        Out[K] = ABytes[I + static_cast<std::size_t>(K)];
      }
      Out += 8;
      I += 8;
    }
    while (I < ACount && ABytes[I] < 0x80) {
      *Out++ = ABytes[I++];
    }
    if (I == ACount) {
      break;
    }
    // The run extends to the next ASCII byte or the end of the block, so a multi-byte sequence
    // reaches the converter in one piece.
    std::size_t J = I;
    while (J < ACount && ABytes[J] >= 0x80) {
      ++J;
    }
    const UString Part =
        FromUtf8(std::string_view(reinterpret_cast<const char*>(ABytes + I), J - I));
    std::memcpy(Out, Part.data(), Part.size() * sizeof(char16_t));
    Out += Part.size();
    I = J;
  }
  return static_cast<std::size_t>(Out - AOut);
}

// Also guarantees room for the four bytes `TryReadBOM` collects and for a whole UTF-8 sequence,
// however small the requested buffer is.
constexpr std::size_t MinBlockSize = 4096;

} // namespace

// Built on first use, and initialised once even when several threads arrive together. Readers and
// writers keep only the address, which stays the same on each call.
const TEncoding& TEncoding::ANSI() {
  static const TAnsiEncoding Encoding;
  return Encoding;
}

const TEncoding& TEncoding::UTF8() {
  static const TUtf8Encoding Encoding;
  return Encoding;
}

const TEncoding& TEncoding::Unicode() {
  static const TUtf16Encoding Encoding(false);
  return Encoding;
}

const TEncoding& TEncoding::BigEndianUnicode() {
  static const TUtf16Encoding Encoding(true);
  return Encoding;
}

// --- TTesselTextReader ----------------------------------------------------------------------

TTesselTextReader::TTesselTextReader(TStream& AStream, bool DoDetectBOM, std::int32_t ABufferSize)
    : TTesselTextReader(AStream, nullptr, DoDetectBOM, ABufferSize) {}

// A negative or small buffer size is raised to `MinBlockSize` for the block buffers, while the
// stream reader receives the value as passed. The mark is looked for last, since that needs the
// byte buffer and the starting encoding in place.
TTesselTextReader::TTesselTextReader(TStream& AStream, const TEncoding* AnEncoding,
                                     bool DoDetectBOM, std::int32_t ABufferSize)
    : FEncoding(&TEncoding::ANSI()),
      FStreamReader(std::make_unique<TTesselStreamReader>(AStream, ABufferSize)),
      FBlockSize(std::max(static_cast<std::size_t>(std::max(ABufferSize, 0)), MinBlockSize)) {
  SetEncoding(AnEncoding ? *AnEncoding : TEncoding::ANSI());
  FBytes = std::make_unique_for_overwrite<std::uint8_t[]>(FBlockSize);
  // One unit per byte suffices for the built-in encodings: a four-byte UTF-8 sequence gives two
  // units, and an invalid byte gives at most one.
  FChars = std::make_unique_for_overwrite<char16_t[]>(FBlockSize);
  FCharCapacity = FBlockSize;
  if (DoDetectBOM) {
    TryReadBOM();
  }
}

TTesselTextReader::~TTesselTextReader() {
  try {
    // Bytes taken from the stream reader but not handed out as characters: the undecoded tail plus
    // the source of the unread characters. An exception here must not leave the destructor, so it
    // is reported instead.
    const std::int64_t Back = static_cast<std::int64_t>(FTail) + PendingBytes();
    if (Back > 0) {
      FStreamReader->SetPosition(FStreamReader->Position() - Back);
    }
  } catch (...) {
    ReportCleanupError("TTesselTextReader");
  }
}

// Call this only with no unread characters in the buffer: `PendingBytes` interprets them by
// `FKind`, so a switch in between would miscount their bytes. `TryReadBOM` drops them first.
void TTesselTextReader::SetEncoding(const TEncoding& AnEncoding) {
  FEncoding = &AnEncoding;
  if (AnEncoding.IsSingleByte()) {
    FKind = TUnitKind::ukSingleByte;
  } else if (AnEncoding.CodePage() == TEncoding::CP_UTF8) {
    FKind = TUnitKind::ukUtf8;
  } else {
    FKind = TUnitKind::ukTwoByte;
  }
}

void TTesselTextReader::SetLineBreak(UString AValue) {
  FLineBreak = std::move(AValue);
  // The highest line-break character lets `IsLineBreak` reject most text with one comparison; with
  // CR and LF, anything above 13 skips the search. It has to change together with `FLineBreak`.
  FLineBreakMax =
      FLineBreak.empty() ? u'\0' : *std::max_element(FLineBreak.begin(), FLineBreak.end());
}

bool TTesselTextReader::ReadSlow(char16_t& C) {
  if (!FillChars()) {
    return false;
  }
  C = FChars[FCharPos++];
  return true;
}

// Call only when the decoded characters are used up, since it discards them. The undecoded tail
// moves to the front, the rest of the block is filled, and as much as forms whole characters is
// decoded.
bool TTesselTextReader::FillChars() {
  FCharPos = FCharCount = 0;
  if (FTailStart > 0) {
    std::memmove(FBytes.get(), FBytes.get() + FTailStart, FTail);
    FTailStart = 0;
  }
  for (;;) {
    bool AtEnd = false;
    if (FTail < FBlockSize) {
      const std::int32_t Got = FStreamReader->Read(
          FBytes.get() + FTail, static_cast<std::int32_t>(std::min<std::size_t>(
                                    FBlockSize - FTail, static_cast<std::size_t>(INT32_MAX))));
      if (Got > 0) {
        FTail += static_cast<std::size_t>(Got);
      } else {
        AtEnd = true;
      }
    }
    if (FTail == 0) {
      return false;
    }
    // Number of bytes to decode now. In a two-byte encoding 5 bytes give a cut of 4, and the fifth
    // waits for its partner. At the end of the stream an unfinished UTF-8 sequence is decoded
    // anyway and yields U+FFFD.
    std::size_t Cut = FTail;
    if (FKind == TUnitKind::ukTwoByte) {
      Cut &= ~std::size_t{1};
    } else if (FKind == TUnitKind::ukUtf8 && !AtEnd) {
      Cut = Utf8CompleteLength(FBytes.get(), FTail);
    }
    if (Cut == 0) {
      if (AtEnd) {
        return false; // a lone last byte of a two-byte encoding
      }
      // Too few bytes for one character so far; read more behind them.
      continue;
    }
    if (FKind == TUnitKind::ukUtf8) {
      FCharCount = DecodeUtf8Block(FBytes.get(), Cut, FChars.get());
    } else {
      const UString Chars =
          FEncoding->GetString(std::string_view(reinterpret_cast<const char*>(FBytes.get()), Cut));
      // An encoding from outside may return more characters than the buffer holds, so the buffer
      // grows to fit.
      if (Chars.size() > FCharCapacity) {
        FChars = std::make_unique_for_overwrite<char16_t[]>(Chars.size());
        FCharCapacity = Chars.size();
      }
      std::memcpy(FChars.get(), Chars.data(), Chars.size() * sizeof(char16_t));
      FCharCount = Chars.size();
    }
    // The boundary moves only after decoding has succeeded, so if the conversion throws, the bytes
    // still count as unread. The decoded bytes stay in place for `PendingBytes` and
    // `DropReadAhead`.
    FTailStart = Cut;
    FTail -= Cut;
    if (FCharCount > 0) {
      return true;
    }
  }
}

// Scans the decoded block and continues into the next one when a line crosses the boundary. With
// "ab\r\n\r\ncd" the first call returns "ab" and consumes only the CR; the second skips LF, CR and
// LF and returns "cd".
UString TTesselTextReader::ReadLine() {
  UString Result;
  for (;;) {
    if (FCharPos == FCharCount && !FillChars()) {
      return Result;
    }
    const char16_t* const Begin = FChars.get();
    const char16_t* P = Begin + FCharPos;
    const char16_t* const End = Begin + FCharCount;
    // Breaks are skipped only while nothing is collected. Once a line has begun in an earlier
    // block, a break at the start of this one ends it.
    if (Result.empty()) {
      while (P < End && IsLineBreak(*P)) {
        ++P;
      }
    }
    const char16_t* const Start = P;
    while (P < End && !IsLineBreak(*P)) {
      ++P;
    }
    Result.append(Start, P);
    if (P < End) {
      // Result is not empty here: leading breaks were skipped above.
      FCharPos = static_cast<std::size_t>(P - Begin) + 1;
      return Result;
    }
    FCharPos = FCharCount;
  }
}

// Moves the boundary between decoded and undecoded bytes back within the buffer, without touching
// the stream. With `FTailStart` 10 and 4 bytes pending it becomes 6, and the tail grows by 4. The
// count must be taken before the character positions are cleared.
void TTesselTextReader::DropReadAhead() {
  const auto Pending = static_cast<std::size_t>(PendingBytes());
  FTailStart -= Pending;
  FTail += Pending;
  FCharPos = FCharCount = 0;
}

std::int64_t TTesselTextReader::PendingBytes() const {
  const std::size_t Pending = FCharCount - FCharPos;
  switch (FKind) {
  case TUnitKind::ukSingleByte:
    return static_cast<std::int64_t>(Pending);
  case TUnitKind::ukTwoByte:
    return static_cast<std::int64_t>(Pending * 2);
  case TUnitKind::ukUtf8:
    break;
  }
  if (Pending == 0) {
    return 0;
  }
  // Walk the characters handed out to find the bytes they took. A character
  // whose high surrogate has gone out but not its low one counts as unread, so
  // that setting the stream back loses nothing of it.
  std::size_t Bytes = 0;
  // For the bytes 61 E2 82 AC 62 with two characters handed out, the walk adds 1 and 3; of the 5
  // decoded bytes 1 is still pending.
  for (std::size_t I = 0; I < FCharPos; ++I) {
    const char16_t C = FChars[I];
    if (C < 0x80) {
      Bytes += 1;
    } else if (C < 0x800) {
      Bytes += 2;
    } else if (C >= 0xD800 && C <= 0xDBFF) {
      if (I + 1 >= FCharPos) {
        break;
      }
      Bytes += 4;
      ++I;
    } else if (C == 0xFFFD) {
      // U+FFFD alone does not tell how many bytes it replaced, so the raw bytes are consulted,
      // limited to the part already decoded.
      Bytes += Utf8ReplacedLength(FBytes.get() + Bytes, FTailStart - Bytes);
    } else {
      Bytes += 3;
    }
  }
  return static_cast<std::int64_t>(FTailStart - Bytes);
}

void TTesselTextReader::TryReadBOM() {
  DropReadAhead();
  if (FTailStart > 0) {
    std::memmove(FBytes.get(), FBytes.get() + FTailStart, FTail);
    FTailStart = 0;
  }
  // A read may deliver fewer bytes than asked for, so it repeats until four are there or the
  // stream ends. Without a mark these bytes remain in the tail and are decoded as ordinary text.
  while (FTail < 4) {
    const std::int32_t Got =
        FStreamReader->Read(FBytes.get() + FTail, static_cast<std::int32_t>(4 - FTail));
    if (Got <= 0) {
      break;
    }
    FTail += static_cast<std::size_t>(Got);
  }
  const std::string_view Head(reinterpret_cast<const char*>(FBytes.get()), FTail);
  for (const TEncoding* E :
       {&TEncoding::UTF8(), &TEncoding::Unicode(), &TEncoding::BigEndianUnicode()}) {
    if (Head.starts_with(E->Preamble())) {
      SetEncoding(*E);
      // Counts the mark as already decoded with no characters from it, so the next `FillChars`
      // moves past it and the destructor does not set the stream back over it.
      FTailStart = E->Preamble().size();
      FTail -= FTailStart;
      return;
    }
  }
}

// Goes through the virtual `Read`, so an override takes part. Characters read are not put back:
// expecting "abc" on input "abx" leaves "abx" in `AStrRead` and the position behind the x.
bool TTesselTextReader::TryReadStr(UStringView AStr, UString& AStrRead) {
  AStrRead.clear();
  if (AStr.empty()) {
    return false;
  }
  for (const char16_t Expected : AStr) {
    char16_t C;
    if (!Read(C)) {
      return false;
    }
    AStrRead.push_back(C);
    if (C != Expected) {
      return false;
    }
  }
  return true;
}

bool TTesselTextReader::TryReadText(UStringView AText, UString& ATextRead) {
  ATextRead.clear();
  if (AText.empty()) {
    return false;
  }
  for (const char16_t Expected : AText) {
    char16_t C;
    if (!Read(C)) {
      return false;
    }
    ATextRead.push_back(C);
    // Only ASCII letters are folded; other characters have to match exactly.
    if (AsciiUpper(C) != AsciiUpper(Expected)) {
      return false;
    }
  }
  return true;
}

// --- TTesselTextWriter ----------------------------------------------------------------------

TTesselTextWriter::TTesselTextWriter(TStream& AStream, bool DoWriteBOM, std::int32_t ABufferSize)
    : TTesselTextWriter(AStream, nullptr, DoWriteBOM, ABufferSize) {}

TTesselTextWriter::TTesselTextWriter(TStream& AStream, const TEncoding* AnEncoding, bool DoWriteBOM,
                                     std::int32_t ABufferSize)
    : FEncoding(AnEncoding ? AnEncoding : &TEncoding::ANSI()),
      FStreamWriter(std::make_unique<TTesselStreamWriter>(AStream, ABufferSize)) {
  if (DoWriteBOM) {
    WriteBOM();
  }
}

TTesselTextWriter::~TTesselTextWriter() = default;

void TTesselTextWriter::WriteBytes(const std::string& ABytes) {
  FStreamWriter->WriteBytes(ABytes.data(), static_cast<std::int64_t>(ABytes.size()));
}

// The pending break and the text are joined before encoding, so both reach the stream writer in
// one call.
void TTesselTextWriter::Write(UStringView S) {
  if (S.empty()) {
    return;
  }
  if (FEndOfLine) {
    FEndOfLine = false;
    UString Text;
    Text.reserve(FLineBreak.size() + S.size());
    Text.append(FLineBreak).append(S);
    WriteBytes(FEncoding->GetBytes(Text));
    return;
  }
  WriteBytes(FEncoding->GetBytes(S));
}

// Only sets the flag after writing, so repeated calls do not add up: lines "a", "" and "b" come
// out as "a", one break, "b".
void TTesselTextWriter::WriteLine(UStringView S) {
  Write(S);
  FEndOfLine = true;
}

// Goes straight to the stream writer and leaves a pending line break pending, so it belongs before
// the first text.
void TTesselTextWriter::WriteBOM() {
  const std::string_view Mark = FEncoding->Preamble();
  FStreamWriter->WriteBytes(Mark.data(), static_cast<std::int64_t>(Mark.size()));
}

// A pending line break is not in the buffer, so flushing does not write it.
void TTesselTextWriter::FlushBuffer() {
  FStreamWriter->FlushBuffer();
}

} // namespace velora
