// The XML writer of the XML export: its layout to the byte, the escapes,
// and that what it writes parses with pugixml.
#include "publishing/VELXMLWriter.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <string>

namespace velora {
namespace {

// Gives an empty string when the document parses and pugixml's own description when it doesn't, so
// a failed comparison with "" prints the parser's reason. The tree stays in AParsed, which the
// caller must keep while it reads nodes from it.
std::string Parsed(const UString& ADocument, pugi::xml_document& AParsed) {
  const std::string Text = ToUtf8(ADocument);
  // load_string reads up to the first zero byte, so a NUL left in the document would cut it short
  // here.
  const pugi::xml_parse_result Result = AParsed.load_string(Text.c_str());
  return Result ? std::string() : std::string(Result.description());
}

TEST(VELXMLWriterTest, TheLayout) {
  TVELXMLWriter W;
  W.OpenElement(u"velora");
  W.OpenElement(u"About");
  W.AddValue(u"Date", u"20270203");
  W.AddValue(u"Name2", u""); // an empty value is not written
  W.CloseElement();
  // Opened and closed with nothing between, so it is expected as one self-closing tag; the second
  // Day shows the same with an attribute.
  W.OpenElement(u"Scope");
  W.CloseElement();
  W.OpenElement(u"daysubsthour");
  W.OpenElement(u"Day");
  W.AddAttribute(u"Date", u"20260914");
  W.OpenElement(u"Item");
  W.AddValue(u"Type", u"0");
  W.CloseElement();
  W.CloseElement();
  W.OpenElement(u"Day");
  W.AddAttribute(u"Date", u"20260915");
  W.CloseElement();
  const UString Text = W.Finish(); // closes daysubsthour and velora
  // One tab per open ancestor: Type lies in velora, daysubsthour, Day and Item, hence four. A
  // value shares the line of its tags, and the last line ends in CR LF too.
  EXPECT_EQ(ToUtf8(Text), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
                          "<velora>\r\n"
                          "\t<About>\r\n"
                          "\t\t<Date>20270203</Date>\r\n"
                          "\t</About>\r\n"
                          "\t<Scope/>\r\n"
                          "\t<daysubsthour>\r\n"
                          "\t\t<Day Date=\"20260914\">\r\n"
                          "\t\t\t<Item>\r\n"
                          "\t\t\t\t<Type>0</Type>\r\n"
                          "\t\t\t</Item>\r\n"
                          "\t\t</Day>\r\n"
                          "\t\t<Day Date=\"20260915\"/>\r\n"
                          "\t</daysubsthour>\r\n"
                          "</velora>\r\n");
  pugi::xml_document Document;
  EXPECT_EQ(Parsed(Text, Document), "");
}

TEST(VELXMLWriterTest, TextsAndAttributeValues) {
  struct TCase {
    UStringView Text;
    const char* Written; // UTF-8
    const char* Parsed;  // what an XML parser reads (it reads every line end as LF)
  };
  // Explicit lengths carry the NUL and the unpaired surrogates into the view; without one, u"a\0b"
  // would end after the a. "\xBD" "b" is split because b is a hex digit and would join the escape.
  // LF CR is no pair, so it counts as two line ends.
  const TCase Cases[] = {
      {u"A & B's <x>", "A &amp; B&apos;s &lt;x&gt;", "A & B's <x>"},
      {u"\"quoted\"", "&quot;quoted&quot;", "\"quoted\""},
      {u"a\r\nb", "a\r\nb", "a\nb"},
      {u"a\nb", "a\r\nb", "a\nb"},
      {u"a\rb", "a\r\nb", "a\nb"},
      {u"a\n\rb", "a\r\n\r\nb", "a\n\nb"},
      {u"a\tb", "a\tb", "a\tb"},
      {u"\u00E4\u20AC", "\xC3\xA4\xE2\x82\xAC", "\xC3\xA4\xE2\x82\xAC"},
      {u"\U0001F600", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"}, // a surrogate pair
      // What XML 1.0 has no place for becomes U+FFFD.
      {u"a\u0001b\u001Fc", "a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c", "a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c"},
      {UStringView(u"a\0b", 3), "a\xEF\xBF\xBD" "b", "a\xEF\xBF\xBD" "b"},
      {u"\uFFFE\uFFFF", "\xEF\xBF\xBD\xEF\xBF\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {UStringView(u"x\xD800y", 3), "x\xEF\xBF\xBDy", "x\xEF\xBF\xBDy"},
      {UStringView(u"x\xDC00", 2), "x\xEF\xBF\xBD", "x\xEF\xBF\xBD"},
      {UStringView(u"\xD83D", 1), "\xEF\xBF\xBD", "\xEF\xBF\xBD"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Written);
    TVELXMLWriter W;
    W.OpenElement(u"velora");
    // The same text goes in as attribute and as element text, so both must be escaped alike,
    // quotes included.
    W.AddAttribute(u"Name", C.Text);
    W.AddValue(u"Text", C.Text);
    const UString Text = W.Finish();
    const std::string Expected = std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n") +
                                 "<velora Name=\"" + C.Written + "\">\r\n\t<Text>" + C.Written +
                                 "</Text>\r\n</velora>\r\n";
    EXPECT_EQ(ToUtf8(Text), Expected);
    pugi::xml_document Document;
    // Ends the whole test at the first document that fails to parse, so later cases don't run.
    ASSERT_EQ(Parsed(Text, Document), "");
    // Only the element text is compared: by default pugixml turns line ends and tabs in attribute
    // values into spaces, which C.Parsed doesn't reflect.
    EXPECT_STREQ(Document.child("velora").child_value("Text"), C.Parsed);
  }
}

} // namespace
} // namespace velora
