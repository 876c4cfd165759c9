// The XML document of the XML export, written in one pass in its readable
// form:
//
//   <?xml version="1.0" encoding="utf-8"?>
//   <velora>
//   	<About>
//   		<Date>20270203</Date>
//   	</About>
//   	<Day Date="20270203"/>
//   </velora>
//
// One element per line, one TAB per level of depth, CR LF after every line
// (the last one too). An element with neither children nor text is one tag
// closed by "/>"; attribute values stand in double quotes. In texts and
// attribute values "&", "<", ">", the double quote and the apostrophe become
// "&amp;", "&lt;", "&gt;", "&quot;" and "&apos;"; a line break (CR LF, a lone
// CR, a lone LF) becomes CR LF; a character XML 1.0 has no place for (the
// controls but TAB, CR and LF, a lone surrogate, U+FFFE, U+FFFF) becomes
// U+FFFD, so every document parses with a standard XML parser.
//
// The text is held as UTF-16 (what the information server's answers carry);
// its UTF-8 form is the file form.
#pragma once

#include "foundation/TesselText.h"

#include <vector>

namespace velora {

// AText in the escaped form of texts and attribute values, appended to AOut.
void AppendXMLText(UString& AOut, UStringView AText);

class TVELXMLWriter {
public:
  // The declaration.
  TVELXMLWriter();

  // A child of the open element (the first is the root); stays open until
  // CloseElement.
  void OpenElement(UStringView AName);
  // An attribute of the element just opened, before anything goes into it.
  void AddAttribute(UStringView AName, UStringView AValue);
  // A child element holding the text; nothing for an empty text.
  void AddValue(UStringView AName, UStringView AText);
  void CloseElement();

  // Closes what is still open; the document. The writer is done then.
  UString Finish();

private:
  void Indent();
  // The open element's start tag is ended (its first child follows).
  void EndStartTag();

  UString FText;
  std::vector<UString> FOpen;
  bool FStartTagOpen = false;
};

} // namespace velora
