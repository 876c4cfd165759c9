/*
 * Splits delimited text into lines of fields and writes such lines back out. On the reading side,
 * ReadLine calls ReadField until a line with a field is complete; ReadField runs a state machine
 * over the classes that Classify gives the characters and gathers the text in FToken. On the
 * writing side, values, lists and comments all pass through WriteField, which settles the quoting
 * and puts the separator in front of every field but the first of a line. The settings are
 * consulted as each character or field is handled, so a change made midway applies from there on.
 */
#include "foundation/TesselCSV.h"

#include <algorithm>

namespace velora {

// --- TTesselCSVReader -----------------------------------------------------------------------

TTesselCSVReader::TTesselCSVReader(TStream& AStream, bool DoDetectBOM, std::int32_t ABufferSize)
    : TTesselCSVReader(AStream, nullptr, DoDetectBOM, ABufferSize) {}

TTesselCSVReader::TTesselCSVReader(TStream& AStream, const TEncoding* AnEncoding, bool DoDetectBOM,
                                   std::int32_t ABufferSize)
    : FTextReader(
          std::make_unique<TTesselTextReader>(AStream, AnEncoding, DoDetectBOM, ABufferSize)) {}

TTesselCSVReader::~TTesselCSVReader() = default;

// Decided in this order: the blank wins over the separator and the comment
// character, and code units below 21 (not 32) count as blanks.
TTesselCSVReader::TCharClass TTesselCSVReader::Classify(char16_t C) const noexcept {
  if (C == u' ') {
    return TCharClass::ccBlank;
  }
  if (FAllowComments && C == FComment) {
    return TCharClass::ccComment;
  }
  if (C == u'\r' || C == u'\n') {
    return TCharClass::ccLineEnd;
  }
  // With FIgnoreQuotes set, a quote falls through and becomes ordinary text, unless it is the
  // separator.
  if (C == u'"' && !FIgnoreQuotes) {
    return TCharClass::ccQuote;
  }
  // Tested ahead of the rule for control characters, so that a tab (code 9) can serve as the
  // separator.
  if (C == FSeparator) {
    return TCharClass::ccSeparator;
  }
  return C >= 21 ? TCharClass::ccOrdinary : TCharClass::ccBlank;
}

// Consumes characters until a separator, a line end or the end of the stream settles the field. An
// empty field counts if a separator ends it, but not if the line ends first: "a;;b" gives three
// fields, "a;" only one.
bool TTesselCSVReader::ReadField(bool& ALineEnd, bool& AStreamEnd) {
  enum class TState { sStart, sUnquoted, sQuoted, sQuoteSeen, sAfterQuote, sComment };
  FToken.clear();
  ALineEnd = AStreamEnd = false;
  TState State = TState::sStart;
  char16_t C;
  // The text reader is ours and of that very class: no need for the virtual call.
  while (FTextReader->TTesselTextReader::Read(C)) {
    const TCharClass Class = Classify(C);
    switch (State) {
    case TState::sStart:
      switch (Class) {
      // If both characters of a CR LF pair arrive here, the LF ends a line without fields, which
      // ReadLine passes over.
      case TCharClass::ccLineEnd:
        ALineEnd = true;
        return false;
      case TCharClass::ccOrdinary:
        FToken.push_back(C);
        State = TState::sUnquoted;
        break;
      case TCharClass::ccQuote:
        State = TState::sQuoted;
        break;
      case TCharClass::ccSeparator:
        return true;
      // Blanks in front of a field are dropped, whether text or a quote follows.
      case TCharClass::ccBlank:
        break;
      case TCharClass::ccComment:
        State = TState::sComment;
        break;
      }
      break;
    case TState::sUnquoted:
      switch (Class) {
      case TCharClass::ccLineEnd:
        ALineEnd = true;
        return true;
      case TCharClass::ccOrdinary:
      // A comment character inside running text is plain text: "a#b" stays whole even when
      // comments are allowed.
      case TCharClass::ccComment:
        FToken.push_back(C);
        break;
      case TCharClass::ccQuote:
        // A quote may only open a field, so a"b is malformed unless quotes are ignored.
        throw ETesselCSVReaderError(SCSVMissingQuoteAtStart, {FLineCount});
      case TCharClass::ccSeparator:
        return true;
      // Control characters are evened out to a space here. Blanks at the end of the field are
      // kept.
      case TCharClass::ccBlank:
        FToken.push_back(u' ');
        break;
      }
      break;
    case TState::sQuoted:
      if (Class == TCharClass::ccQuote) {
        // This quote either closes the field or is the first of a doubled pair; the next character
        // decides. Anything else between the quotes is kept as it is, separators and line breaks
        // included, so a field can span several lines.
        State = TState::sQuoteSeen;
      } else {
        FToken.push_back(C);
      }
      break;
    case TState::sQuoteSeen:
      switch (Class) {
      case TCharClass::ccLineEnd:
        ALineEnd = true;
        return true;
      case TCharClass::ccOrdinary:
      case TCharClass::ccComment:
        throw ETesselCSVReaderError(SCSVMissingSeparatorAfterQuote, {FLineCount});
      case TCharClass::ccQuote:
        FToken.push_back(u'"');
        State = TState::sQuoted;
        break;
      case TCharClass::ccSeparator:
        return true;
      case TCharClass::ccBlank:
        // From here on only further blanks, a comment, a separator or the line end may follow. A
        // comment character directly after the quote raises an error instead.
        State = TState::sAfterQuote;
        break;
      }
      break;
    case TState::sAfterQuote:
      switch (Class) {
      case TCharClass::ccLineEnd:
        ALineEnd = true;
        return true;
      case TCharClass::ccOrdinary:
      case TCharClass::ccQuote:
        throw ETesselCSVReaderError(SCSVMissingSeparator, {FLineCount});
      case TCharClass::ccSeparator:
        return true;
      case TCharClass::ccBlank:
        break;
      case TCharClass::ccComment:
        State = TState::sComment;
        break;
      }
      break;
    case TState::sComment:
      if (Class == TCharClass::ccLineEnd) {
        ALineEnd = true;
        // A quoted field in front of the comment is kept, as it is when the
        // stream ends in the comment.
        return !FToken.empty();
      }
      break;
    }
  }
  // The last line needs no line break: text gathered so far is still delivered as a field.
  ALineEnd = AStreamEnd = true;
  return !FToken.empty();
}

bool TTesselCSVReader::ReadLine(std::unique_ptr<TStringList>& ALine) {
  ALine.reset();
  // The fields gather in a local list, so when ReadField throws, ALine stays empty instead of
  // holding part of a line.
  std::unique_ptr<TStringList> Line;
  for (;;) {
    bool LineEnd;
    bool StreamEnd;
    if (ReadField(LineEnd, StreamEnd)) {
      if (!Line) {
        Line = std::make_unique<TStringList>();
      }
      Line->Add(FToken);
    }
    // A line end without any field starts the next round; only the end of the stream stops the
    // search empty-handed.
    if (LineEnd && (StreamEnd || Line)) {
      break;
    }
  }
  ++FLineCount;
  ALine = std::move(Line);
  return ALine != nullptr;
}

// --- TTesselCSVWriter -----------------------------------------------------------------------

TTesselCSVWriter::TTesselCSVWriter(TStream& AStream, bool DoWriteBOM, std::int32_t ABufferSize)
    : TTesselCSVWriter(AStream, nullptr, DoWriteBOM, ABufferSize) {}

TTesselCSVWriter::TTesselCSVWriter(TStream& AStream, const TEncoding* AnEncoding, bool DoWriteBOM,
                                   std::int32_t ABufferSize)
    : FTextWriter(
          std::make_unique<TTesselTextWriter>(AStream, AnEncoding, DoWriteBOM, ABufferSize)) {}

TTesselCSVWriter::~TTesselCSVWriter() = default;

void TTesselCSVWriter::WriteField(UStringView Value, bool AIsComment) {
  FField.clear();
  if (FWasPreviousField) {
    FField.push_back(FSeparator);
  }
  if (Value.empty()) {
    // FNoEmptyQuotes overrides FForceQuotes for empty values, which then consist of nothing but
    // their separator.
    if (FForceQuotes && !FNoEmptyQuotes) {
      FField.append(u"\"\"");
    }
  } else if (Value.find_first_of(u"\"\r\n") != UStringView::npos) {
    FField.push_back(u'"');
    // Doubles each inner quote, which the reader turns back into one: a"b goes out as "a""b".
    for (const char16_t C : Value) {
      if (C == u'"') {
        FField.push_back(u'"');
      }
      FField.push_back(C);
    }
    FField.push_back(u'"');
  } else {
    // Bare, a value holding the separator would be read back as two fields.
    bool Quote = FForceQuotes || Value.find(FSeparator) != UStringView::npos;
    if (!Quote && !AIsComment) {
      // Bare, the reader would drop a leading blank, turn control characters
      // into blanks and take a leading comment character for a comment line.
      Quote = Value.front() == u' ' || Value.front() == FComment ||
              std::any_of(Value.begin(), Value.end(), [](char16_t C) { return C < 21; });
    }
    if (Quote) {
      FField.push_back(u'"');
      FField.append(Value);
      FField.push_back(u'"');
    } else {
      FField.append(Value);
    }
  }
  FTextWriter->Write(FField);
  // Set after an empty value too, so the next one still gets its separator: a, nothing and b come
  // out as a;;b.
  FWasPreviousField = true;
}

void TTesselCSVWriter::WriteValue(UStringView Value) {
  WriteField(Value, false);
}

void TTesselCSVWriter::WriteValues(const TStrings* Values) {
  if (!Values) {
    return;
  }
  for (std::int32_t I = 0; I < Values->Count(); ++I) {
    WriteField(Values->Get(I), false);
  }
}

void TTesselCSVWriter::WriteLine(const TStrings* ALine) {
  if (!ALine) {
    return;
  }
  WriteValues(ALine);
  WriteLine();
}

void TTesselCSVWriter::WriteLine() {
  // Has to be cleared before the next field, or the new line would begin with a separator.
  FWasPreviousField = false;
  FTextWriter->WriteLine();
}

void TTesselCSVWriter::WriteComment(UStringView S) {
  // The comment character must be the first thing on its line. Ending the open line also clears
  // FWasPreviousField, so WriteField puts no separator in front of it.
  if (FWasPreviousField) {
    WriteLine();
  }
  UString Text(1, FComment);
  Text.append(S);
  WriteField(Text, true);
  WriteLine();
}

} // namespace velora
