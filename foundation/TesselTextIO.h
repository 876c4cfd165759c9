// Text on byte streams: the text encodings, and the character reader and text
// writer that put texts in one of them on a stream through the buffered
// adapters (TesselIO.h).
//
// The reader decodes its input a block at a time and hands the characters out
// of that block, so that reading a character is a buffer access and reading a
// line is a scan; it never owns the stream. Because it reads ahead, the stream
// (and `StreamReader`) stand behind the characters handed out until the reader
// is destroyed, which sets the stream back right behind the last one.
#pragma once

#include "foundation/TesselIO.h"
#include "foundation/TesselStreams.h"
#include "foundation/TesselText.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace velora {

// --- Encodings ------------------------------------------------------------------------------

// A text encoding: the conversion of texts to bytes and back, and its byte-order
// mark. The four built-in encodings live for the whole process; an encoding is
// never owned by the readers and writers that use it.
//
// How the text reader splits bytes into characters follows the kind: a
// single-byte encoding gives one character per byte, UTF-8 (code page 65001)
// its sequences, every other encoding one character per two bytes.
class TEncoding {
public:
  TEncoding() = default;
  TEncoding(const TEncoding&) = delete;
  TEncoding& operator=(const TEncoding&) = delete;
  virtual ~TEncoding() = default;

  virtual std::uint32_t CodePage() const noexcept = 0;
  virtual bool IsSingleByte() const noexcept = 0;
  // The byte-order mark; empty for code pages.
  virtual std::string_view Preamble() const noexcept = 0;
  virtual std::string GetBytes(UStringView AText) const = 0;
  // A single-byte encoding must give exactly one character per byte, a two-byte
  // one exactly one per byte pair.
  virtual UString GetString(std::string_view ABytes) const = 0;

  // Windows-1252, the system's ANSI code page: the default of the readers and writers.
  static const TEncoding& ANSI();
  static const TEncoding& UTF8();
  // UTF-16 little-endian.
  static const TEncoding& Unicode();
  static const TEncoding& BigEndianUnicode();

  static constexpr std::uint32_t CP_UTF8 = 65001;
};

// --- Reader ---------------------------------------------------------------------------------

class TTesselTextReader {
public:
  // Reads in the ANSI code page unless a byte-order mark says otherwise.
  explicit TTesselTextReader(TStream& AStream, bool DoDetectBOM = false,
                             std::int32_t ABufferSize = 0);
  // AnEncoding nullptr means the ANSI code page; with DoDetectBOM a byte-order
  // mark at the stream's position overrides it (TryReadBOM).
  TTesselTextReader(TStream& AStream, const TEncoding* AnEncoding, bool DoDetectBOM = false,
                    std::int32_t ABufferSize = 0);
  TTesselTextReader(const TTesselTextReader&) = delete;
  TTesselTextReader& operator=(const TTesselTextReader&) = delete;
  // Sets the stream back behind the last character handed out; the stream stays.
  virtual ~TTesselTextReader();

  // The next UTF-16 code unit (a character beyond the Basic Multilingual Plane
  // comes as its two surrogates); false at the end of the stream, and for a
  // last byte that does not make up a whole character of a two-byte encoding.
  // UTF-8 bytes that are no valid sequence give U+FFFD, one per maximal
  // invalid part; nothing after them is lost.
  virtual bool Read(char16_t& C) {
    if (FCharPos < FCharCount) [[likely]] {
      C = FChars[FCharPos++];
      return true;
    }
    return ReadSlow(C);
  }

  // The next non-empty line: characters up to one that occurs in LineBreak;
  // runs of line-break characters (and so empty lines) are skipped. The empty
  // text means the end of the stream. Reads the block buffer directly, so an
  // override of Read is not consulted.
  UString ReadLine();

  // Looks for a UTF-8, UTF-16 little-endian or big-endian byte-order mark at
  // the reading position; a mark found sets the encoding and is skipped,
  // otherwise the position and the encoding stay.
  void TryReadBOM();

  // Reads characters while they equal those of AStr in order. False for an
  // empty AStr, at the end of the stream and at the first mismatch (which is
  // consumed and is the last character of AStrRead).
  bool TryReadStr(UStringView AStr, UString& AStrRead);
  // The same, with a-z and A-Z taken as equal.
  bool TryReadText(UStringView AText, UString& ATextRead);

  const TEncoding& Encoding() const noexcept { return *FEncoding; }
  const UString& LineBreak() const noexcept { return FLineBreak; }
  void SetLineBreak(UString AValue);
  // Stands ahead of the characters handed out by what the reader holds decoded.
  TTesselStreamReader& StreamReader() const noexcept { return *FStreamReader; }

private:
  enum class TUnitKind { ukSingleByte, ukUtf8, ukTwoByte };

  bool ReadSlow(char16_t& C);
  // Decodes the next block of bytes; false when no character is left.
  bool FillChars();
  void SetEncoding(const TEncoding& AnEncoding);
  bool IsLineBreak(char16_t C) const noexcept {
    return C <= FLineBreakMax && FLineBreak.find(C) != UString::npos;
  }
  // The bytes that the decoded characters not yet handed out came from.
  std::int64_t PendingBytes() const;
  // Sets the stream reader to the logical position and drops what was read ahead.
  void DropReadAhead();

  const TEncoding* FEncoding;
  TUnitKind FKind = TUnitKind::ukSingleByte;
  UString FLineBreak = u"\r\n";
  char16_t FLineBreakMax = u'\r';
  std::unique_ptr<TTesselStreamReader> FStreamReader;
  // Raw bytes: [0, FTailStart) gave FChars, then FTail bytes still to decode.
  std::unique_ptr<std::uint8_t[]> FBytes;
  std::size_t FBlockSize;
  std::size_t FTailStart = 0;
  std::size_t FTail = 0;
  std::unique_ptr<char16_t[]> FChars;
  std::size_t FCharCapacity = 0;
  std::size_t FCharCount = 0;
  std::size_t FCharPos = 0;
};

// --- Writer ---------------------------------------------------------------------------------

class TTesselTextWriter {
public:
  explicit TTesselTextWriter(TStream& AStream, bool DoWriteBOM = false,
                             std::int32_t ABufferSize = 0);
  // AnEncoding nullptr means the ANSI code page (characters it lacks become '?').
  TTesselTextWriter(TStream& AStream, const TEncoding* AnEncoding, bool DoWriteBOM = false,
                    std::int32_t ABufferSize = 0);
  TTesselTextWriter(const TTesselTextWriter&) = delete;
  TTesselTextWriter& operator=(const TTesselTextWriter&) = delete;
  // Writes out what the stream writer holds (a failure goes to the cleanup
  // error handler); the stream stays.
  virtual ~TTesselTextWriter();

  // Writes S in the encoding; a pending line break goes in front of it. An
  // empty S writes nothing, not even the pending line break, so the output
  // never ends with a line break and never holds an empty line. A stream that
  // takes fewer bytes raises.
  virtual void Write(UStringView S);
  // Write(S), then a line break is pending.
  void WriteLine(UStringView S);
  void WriteLine() { WriteLine(UStringView()); }
  // The encoding's byte-order mark (nothing for code pages).
  void WriteBOM();
  void FlushBuffer();

  const TEncoding& Encoding() const noexcept { return *FEncoding; }
  const UString& LineBreak() const noexcept { return FLineBreak; }
  void SetLineBreak(UString AValue) { FLineBreak = std::move(AValue); }
  TTesselStreamWriter& StreamWriter() const noexcept { return *FStreamWriter; }

private:
  void WriteBytes(const std::string& ABytes);

  const TEncoding* FEncoding;
  bool FEndOfLine = false;
  UString FLineBreak = u"\r\n";
  std::unique_ptr<TTesselStreamWriter> FStreamWriter;
};

} // namespace velora
