/*
 * Builds an XML document by appending to a single string, without any tree. FOpen holds the names
 * of the open elements and so gives the depth, while FStartTagOpen says that the last start tag
 * still lacks its ">". That bracket is held back until a child arrives or the element closes,
 * which decides between a normal tag and "/>".
 */
#include "publishing/VELXMLWriter.h"

#include <cassert>

namespace velora {

namespace {

constexpr char16_t Replacement = u'\uFFFD';
constexpr UStringView LineEnd = u"\r\n";

bool IsHighSurrogate(char16_t C) {
  return C >= 0xD800 && C <= 0xDBFF;
}
bool IsLowSurrogate(char16_t C) {
  return C >= 0xDC00 && C <= 0xDFFF;
}

} // namespace

void AppendXMLText(UString& AOut, UStringView AText) {
  const std::size_t Count = AText.size();
  for (std::size_t I = 0; I < Count; ++I) {
    const char16_t C = AText[I];
    switch (C) {
    case u'&':
      AOut += u"&amp;";
      break;
    case u'<':
      AOut += u"&lt;";
      break;
    case u'>':
      AOut += u"&gt;";
      break;
    case u'"':
      AOut += u"&quot;";
      break;
    case u'\'':
      AOut += u"&apos;";
      break;
    case u'\r':
      // CR LF, a lone CR: one line break.
      if (I + 1 < Count && AText[I + 1] == u'\n') {
        ++I;
      }
      AOut += LineEnd;
      break;
    case u'\n':
      AOut += LineEnd;
      break;
    case u'\t':
      AOut.push_back(C);
      break;
    default:
      // A valid low surrogate is consumed together with its high one below, so one that arrives
      // here stands alone.
      if (C < 0x20 || C == 0xFFFE || C == 0xFFFF || IsLowSurrogate(C)) {
        AOut.push_back(Replacement);
      } else if (IsHighSurrogate(C)) {
        if (I + 1 < Count && IsLowSurrogate(AText[I + 1])) {
          AOut.push_back(C);
          // The pair D83D DE00 is copied whole, and the index skips its second half.
          AOut.push_back(AText[++I]);
        } else {
          AOut.push_back(Replacement);
        }
      } else {
        AOut.push_back(C);
      }
      break;
    }
  }
}

TVELXMLWriter::TVELXMLWriter() {
  FText.reserve(4096);
  FText += u"<?xml version=\"1.0\" encoding=\"utf-8\"?>";
  FText += LineEnd;
}

void TVELXMLWriter::Indent() {
  FText.append(FOpen.size(), u'\t');
}

void TVELXMLWriter::EndStartTag() {
  if (FStartTagOpen) {
    FText.push_back(u'>');
    FText += LineEnd;
    FStartTagOpen = false;
  }
}

void TVELXMLWriter::OpenElement(UStringView AName) {
  EndStartTag();
  Indent();
  FText.push_back(u'<');
  FText += AName;
  FOpen.emplace_back(AName);
  FStartTagOpen = true;
}

void TVELXMLWriter::AddAttribute(UStringView AName, UStringView AValue) {
  assert(FStartTagOpen);
  FText.push_back(u' ');
  FText += AName;
  FText += u"=\"";
  AppendXMLText(FText, AValue);
  FText.push_back(u'"');
}

void TVELXMLWriter::AddValue(UStringView AName, UStringView AText) {
  // Leaving before EndStartTag keeps an element that gets only empty values closable as "/>".
  if (AText.empty()) {
    return;
  }
  EndStartTag();
  Indent();
  FText.push_back(u'<');
  FText += AName;
  FText.push_back(u'>');
  AppendXMLText(FText, AText);
  FText += u"</";
  FText += AName;
  FText.push_back(u'>');
  FText += LineEnd;
}

void TVELXMLWriter::CloseElement() {
  // Each call needs an open element; Finish calls this until none is left.
  assert(!FOpen.empty());
  if (FStartTagOpen) {
    FText += u"/>";
    FText += LineEnd;
    FStartTagOpen = false;
    FOpen.pop_back();
    return;
  }
  const UString Name = std::move(FOpen.back());
  // Popped before Indent, so the end tag lines up with its start tag, which was indented before
  // its name was pushed.
  FOpen.pop_back();
  Indent();
  FText += u"</";
  FText += Name;
  FText.push_back(u'>');
  FText += LineEnd;
}

UString TVELXMLWriter::Finish() {
  while (!FOpen.empty()) {
    CloseElement();
  }
  return std::move(FText);
}

} // namespace velora
