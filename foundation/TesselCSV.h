// Delimited text lines: the CSV reader and writer (separator ";" by default).
//
// The reader splits a stream into lines of fields with quoting and optional
// comment lines; the writer quotes a field only where the reader needs it.
#pragma once

#include "foundation/TesselExceptions.h"
#include "foundation/TesselStringList.h"
#include "foundation/TesselTextIO.h"

#include <cstdint>
#include <memory>

namespace velora {

VELORA_RESOURCESTRING(
    SCSVMissingQuoteAtStart,
    u"Falsches CSV-Format: Fehlendes Begrenzungszeichen am Feldanfang in Zeile %d.");
VELORA_RESOURCESTRING(
    SCSVMissingSeparatorAfterQuote,
    u"Falsches CSV-Format: Fehlendes Trennzeichen nach Begrenzungszeichen in Zeile %d.");
VELORA_RESOURCESTRING(SCSVMissingSeparator,
                      u"Falsches CSV-Format: Fehlendes Trennzeichen in Zeile %d.");

VELORA_DECLARE_EXCEPTION(ETesselCSVReaderError, ETesselException);

class TTesselCSVReader {
public:
  explicit TTesselCSVReader(TStream& AStream, bool DoDetectBOM = false,
                            std::int32_t ABufferSize = 0);
  // AnEncoding nullptr means the ANSI code page.
  TTesselCSVReader(TStream& AStream, const TEncoding* AnEncoding, bool DoDetectBOM = false,
                   std::int32_t ABufferSize = 0);
  TTesselCSVReader(const TTesselCSVReader&) = delete;
  TTesselCSVReader& operator=(const TTesselCSVReader&) = delete;
  ~TTesselCSVReader();

  // The next line that has at least one field; lines without fields (empty,
  // blank or comment lines) are skipped. False, with ALine empty, at the end of
  // the stream. A malformed line raises ETesselCSVReaderError, whose line
  // number counts the lines delivered before (0 in the first).
  bool ReadLine(std::unique_ptr<TStringList>& ALine);

  bool AllowComments() const noexcept { return FAllowComments; }
  void SetAllowComments(bool AValue) noexcept { FAllowComments = AValue; }
  char16_t Comment() const noexcept { return FComment; }
  void SetComment(char16_t AValue) noexcept { FComment = AValue; }
  bool IgnoreQuotes() const noexcept { return FIgnoreQuotes; }
  void SetIgnoreQuotes(bool AValue) noexcept { FIgnoreQuotes = AValue; }
  char16_t Separator() const noexcept { return FSeparator; }
  void SetSeparator(char16_t AValue) noexcept { FSeparator = AValue; }
  const TEncoding& Encoding() const noexcept { return FTextReader->Encoding(); }

private:
  enum class TCharClass { ccLineEnd, ccOrdinary, ccQuote, ccSeparator, ccBlank, ccComment };

  TCharClass Classify(char16_t C) const noexcept;
  // Reads one field into FToken. ALineEnd: the line is over; AStreamEnd: so is
  // the stream. Returns whether a field was delivered.
  bool ReadField(bool& ALineEnd, bool& AStreamEnd);

  bool FAllowComments = false;
  char16_t FComment = u'#';
  bool FIgnoreQuotes = false;
  std::int32_t FLineCount = 0;
  char16_t FSeparator = u';';
  std::unique_ptr<TTesselTextReader> FTextReader;
  UString FToken;
};

class TTesselCSVWriter {
public:
  explicit TTesselCSVWriter(TStream& AStream, bool DoWriteBOM = false,
                            std::int32_t ABufferSize = 0);
  TTesselCSVWriter(TStream& AStream, const TEncoding* AnEncoding, bool DoWriteBOM = false,
                   std::int32_t ABufferSize = 0);
  TTesselCSVWriter(const TTesselCSVWriter&) = delete;
  TTesselCSVWriter& operator=(const TTesselCSVWriter&) = delete;
  // Writes out what the text writer holds; the stream stays.
  ~TTesselCSVWriter();

  // One field, after a separator when the line has one already.
  void WriteValue(UStringView Value);
  // One field per line of the list; nullptr or an empty list writes nothing.
  void WriteValues(const TStrings* Values);
  // nullptr writes nothing at all; otherwise WriteValues, then the line end.
  void WriteLine(const TStrings* ALine);
  // Ends the line. The line break itself goes out in front of the next field,
  // so the output never ends with one.
  void WriteLine();
  // Ends a started line, then writes a line of the comment character and S.
  void WriteComment(UStringView S);
  // Writes out what the text writer's buffer holds.
  void FlushBuffer() { FTextWriter->FlushBuffer(); }

  char16_t Comment() const noexcept { return FComment; }
  void SetComment(char16_t AValue) noexcept { FComment = AValue; }
  bool ForceQuotes() const noexcept { return FForceQuotes; }
  void SetForceQuotes(bool AValue) noexcept { FForceQuotes = AValue; }
  bool NoEmptyQuotes() const noexcept { return FNoEmptyQuotes; }
  void SetNoEmptyQuotes(bool AValue) noexcept { FNoEmptyQuotes = AValue; }
  char16_t Separator() const noexcept { return FSeparator; }
  void SetSeparator(char16_t AValue) noexcept { FSeparator = AValue; }
  const TEncoding& Encoding() const noexcept { return FTextWriter->Encoding(); }

private:
  // AIsComment: the field is a comment line, whose leading comment character
  // must stay bare.
  void WriteField(UStringView Value, bool AIsComment);

  char16_t FComment = u'#';
  bool FForceQuotes = false;
  bool FNoEmptyQuotes = false;
  char16_t FSeparator = u';';
  std::unique_ptr<TTesselTextWriter> FTextWriter;
  bool FWasPreviousField = false;
  UString FField;
};

} // namespace velora
