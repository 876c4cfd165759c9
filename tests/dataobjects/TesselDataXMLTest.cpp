/*
 * Pins down the XML form of data storages from both sides: the exact bytes the writer produces and
 * the values, objects and errors the reader makes of a text. Single values go through a bare
 * writer or reader without a storage, while whole documents are saved from and loaded into test
 * storages and compared as text, by object identity and by counts of living items. Where another
 * unit already defines a form, such as dates, GUIDs, floating-point text or the XML library's own
 * output, that unit supplies the expected result. The later tests feed in damaged, oversized or
 * too deeply nested documents and check both the error message and the state the storage is left
 * in. Storage tests share a fixed clock, which a test switches off when it needs real stamps.
 */
#include "DataTestSupport.h"

#include "dataobjects/TesselDataBinary.h"
#include "dataobjects/TesselDataXML.h"
#include "foundation/TesselDateTime.h"
#include "foundation/TesselSystemInfo.h"
#include "foundation/TesselZLib.h"

#include <pugixml.hpp>

#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <sstream>

namespace velora::datatest {
namespace {

const TGUID GuidA = StringToGUID(u"{A0000000-0000-0000-0000-000000000001}");
const TGUID GuidB = StringToGUID(u"{B0000000-0000-0000-0000-000000000002}");
const TGUID GuidC = StringToGUID(u"{C0000000-0000-0000-0000-000000000003}");

// The byte order mark and the line break after the declaration belong to the expected output,
// because the tests compare whole documents byte for byte.
constexpr const char* Head =
    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n";

// The whole document around the root's content.
std::string Document(const std::string& ABody) {
  // An empty root collapses to one self-closing element, with a blank before the slash, so it
  // cannot be built by putting an empty body between a start and an end tag.
  if (ABody.empty()) {
    return std::string(Head) + "<Storage />\n";
  }
  return std::string(Head) + "<Storage>\n" + ABody + "</Storage>\n";
}

std::string TextOf(TTesselMemoryStream& AStream) {
  // The length is passed along, so a zero byte inside the stream would stay in the string instead
  // of ending it.
  return std::string(reinterpret_cast<const char*>(AStream.Memory()),
                     static_cast<std::size_t>(AStream.GetSize()));
}

// Runs AWrite on a writer of its own and returns the finished bytes. A null storage is enough for
// plain values, nil objects and nil references, which is all the tests write this way.
std::string Written(const std::function<void(TTesselDataObjectWriter&)>& AWrite,
                    TTesselDataStorage* AStorage = nullptr) {
  TTesselMemoryStream Stream;
  TTesselDataObjectXMLWriter Writer(AStorage, Stream, true);
  AWrite(Writer);
  // Finish has to come before the stream is read: the writer holds its text back until then, so
  // without this line the result would be empty.
  Writer.Finish();
  return TextOf(Stream);
}

std::string Saved(const TTesselDataStorage& AStorage) {
  TTesselMemoryStream Stream;
  SaveStorageToXMLStream(AStorage, Stream);
  return TextOf(Stream);
}

// Loads a text through a stream over the caller's string. The load is over when this returns, so a
// temporary string may be passed.
void LoadText(TTesselDataStorage& AStorage, const std::string& AText,
              const TTesselDataXMLLimits& ALimits = TTesselDataXMLLimits()) {
  TReadOnlyMemoryStream Stream(AText.data(), static_cast<std::int64_t>(AText.size()));
  LoadStorageFromXMLStream(AStorage, Stream, ALimits);
}

// A reader over a document; the stream lives as long as the reader.
class TTextReader {
public:
  // Keeps a copy of the text, so callers can hand in the temporary that Document returns and go on
  // reading after that statement.
  explicit TTextReader(const std::string& AText, TTesselDataStorage* AStorage = nullptr)
      : FText(AText), FStream(FText.data(), static_cast<std::int64_t>(FText.size())),
        FReader(AStorage, FStream, true) {}
  TTesselDataObjectXMLReader& operator*() { return FReader; }
  TTesselDataObjectXMLReader* operator->() { return &FReader; }

private:
  // The order of these three fields matters. Members are built in the order of declaration, and
  // here each is built from the one before it: the stream from the string's memory, the reader
  // from the stream. Destruction runs the other way, so the reader goes first.
  std::string FText;
  TReadOnlyMemoryStream FStream;
  TTesselDataObjectXMLReader FReader;
};

// Runs ARead and returns the message of the exception of type E it raises.
template <class E> std::u16string ErrorOf(const std::function<void()>& ARead) {
  // The handler for E stands before the one for the base class, so an error of the wrong type
  // comes back as a marked text. The comparison in the test then fails showing that message
  // instead of the test being aborted.
  try {
    ARead();
  } catch (const E& Error) {
    return Error.Message();
  } catch (const Exception& Other) {
    return u"other exception: " + Other.Message();
  }
  // Reached when ARead returns normally. Tests compare against this text too, to show that a
  // document is accepted.
  return u"no error";
}

// --- Value kinds -------------------------------------------------------------------------------

TEST(TesselDataXMLValues, EveryKindWritesItsElementAndReadsItBack) {
  // One entry for each quoting case: plain, with a blank, with the separator, with a quote and
  // empty. As the empty entry comes last, the written list ends in a bare comma.
  TStringList Strings;
  for (const char16_t* S : {u"a", u"b c", u"d,e", u"f\"g", u""}) {
    Strings.Add(S);
  }
  // A list holding one empty string must differ from a list holding nothing, so it is written as a
  // pair of quotes instead of an empty element.
  TStringList OneEmpty;
  OneEmpty.Add(u"");
  TTesselIntegerArray Ints;
  Ints.Add(1);
  Ints.Add(-1);
  TTesselLongWordMatrix Matrix(2, 3);
  for (std::int32_t I = 0; I < 6; ++I) {
    // Fills row by row with 1 to 6. For I = 5 the row is 5 / 3 = 1, the column 5 % 3 = 2 and the
    // value 6, which is the cell checked after reading. The text puts the row and column counts
    // first: 2;3;1;2;3;4;5;6.
    Matrix.SetValue(I / 3, I % 3, static_cast<std::uint32_t>(I + 1));
  }
  TBitmap Picture;
  Picture.SetImage({1, 2, 3});
  // Appears in the text as the numbers 255 for the colour and 1 for the style; enumeration values
  // are stored by ordinal, not by name.
  const TBrush Brush{0x0000FF, TBrushStyle::bsClear};
  // The stored ordinals are 14 for the mode and 2 for the style, so changing the order of either
  // enumeration would change the meaning of existing documents.
  const TPen Pen{1, TPenMode::pmXor, TPenStyle::psDot, 3};
  TFont Font;
  Font.Name = u"A & B";
  Font.Color = 0x10;
  Font.Size = 9;
  // The set is stored as one number with a bit for each style: bold gives 1 and underline 4,
  // together the 5 in the expected text.
  Font.Style = {TFontStyle::fsBold, TFontStyle::fsUnderline};
  const TDateTime Moment = EncodeDateTime(2024, 3, 1, 13, 5, 9, 7);

  using W = TTesselDataObjectWriter;
  using R = TTesselDataObjectXMLReader;
  // One row holds a write, the exact body it must give and a check of the read. An empty Body
  // means that the writer leaves the element out because the value equals the default it was
  // given.
  struct TCase {
    const char* Name;
    std::function<void(W&)> Write;
    std::string Body; // the root's content
    std::function<bool(R&)> ReadsBack;
  };
  const TCase Cases[] = {
      {"Boolean", [](W& A) { A.WriteBoolean(u"T", true); }, "  <T>1</T>\n",
       [](R& A) {
         return A.ReadBoolean(u"T");
       }},
      {"Boolean equal to its default", [](W& A) { A.WriteBoolean(u"T", false, false); }, "",
       [](R& A) {
         // The element was left out, so the reader falls back to its own default. That is true
         // here, unlike the false that was written, which proves where the result comes from.
         return A.ReadBoolean(u"T", true);
       }},
      {"Byte", [](W& A) { A.WriteByte(u"T", 0xAB, 0); }, "  <T>171</T>\n",
       [](R& A) {
         return A.ReadByte(u"T", 0) == 0xAB;
       }},
      {"ShortInt", [](W& A) { A.WriteShortInt(u"T", -2); }, "  <T>-2</T>\n",
       [](R& A) {
         return A.ReadShortInt(u"T") == -2;
       }},
      {"Word", [](W& A) { A.WriteWord(u"T", 65535); }, "  <T>65535</T>\n",
       [](R& A) {
         return A.ReadWord(u"T") == 65535;
       }},
      {"SmallInt", [](W& A) { A.WriteSmallInt(u"T", -32768, 0); }, "  <T>-32768</T>\n",
       [](R& A) {
         return A.ReadSmallInt(u"T") == -32768;
       }},
      {"LongWord", [](W& A) { A.WriteLongWord(u"T", 4294967295u); }, "  <T>4294967295</T>\n",
       [](R& A) {
         return A.ReadLongWord(u"T") == 4294967295u;
       }},
      {"LongInt equal to its default", [](W& A) { A.WriteLongInt(u"T", 5, 5); }, "",
       [](R& A) {
         // Same idea as for the Boolean: 5 equals the writer's default and is not stored, so the
         // reader returns its own default, 7. Reader and writer must therefore agree on defaults
         // for a value to survive.
         return A.ReadLongInt(u"T", 7) == 7;
       }},
      {"LongInt", [](W& A) { A.WriteLongInt(u"T", -2147483647 - 1); }, "  <T>-2147483648</T>\n",
       [](R& A) {
         // Written as a subtraction because 2147483648 without its sign does not fit a 32-bit int;
         // the Int64 case below does the same for its own lowest value.
         return A.ReadLongInt(u"T") == -2147483647 - 1;
       }},
      {"Int64", [](W& A) { A.WriteInt64(u"T", -9223372036854775807LL - 1); },
       "  <T>-9223372036854775808</T>\n",
       [](R& A) {
         return A.ReadInt64(u"T") == -9223372036854775807LL - 1;
       }},
      {"Comp", [](W& A) { A.WriteComp(u"T", 258, 0); }, "  <T>258</T>\n",
       [](R& A) {
         return A.ReadComp(u"T", 0) == 258;
       }},
      {"Comp keeps 15 digits", [](W& A) { A.WriteComp(u"T", 1234567890123456789LL); },
       "  <T>1.23456789012346E18</T>\n",
       [](R& A) {
         // The integer passes through a text of 15 significant digits, so 1234567890123456789
         // comes back as 1234567890123460000. Smaller values such as 258 are exact.
         return A.ReadComp(u"T") == 1234567890123460000LL;
       }},
      {"Currency", [](W& A) { A.WriteCurrency(u"T", TCurrency::FromScaled(12345)); },
       "  <T>1.2345</T>\n",
       [](R& A) {
         // A currency is an integer count of ten-thousandths: the scaled value 12345 is 1.2345,
         // and the smallest step, a scaled 1, is 0.0001.
         return A.ReadCurrency(u"T").Scaled() == 12345;
       }},
      {"Currency negative", [](W& A) { A.WriteCurrency(u"T", TCurrency::FromScaled(-1), {}); },
       "  <T>-0.0001</T>\n",
       [](R& A) {
         return A.ReadCurrency(u"T", {}).Scaled() == -1;
       }},
      {"Single 0.1", [](W& A) { A.WriteSingle(u"T", 0.1f); }, "  <T>0.100000001490116</T>\n",
       [](R& A) {
         // The single is widened before it is formatted, so its text shows the nearest float to
         // 0.1 with 15 digits. Reading rounds it back to the same float.
         return A.ReadSingle(u"T") == 0.1f;
       }},
      {"Double 0.5", [](W& A) { A.WriteDouble(u"T", 0.5, 0); }, "  <T>0.5</T>\n",
       [](R& A) {
         return A.ReadDouble(u"T", 0) == 0.5;
       }},
      {"Double 1e20", [](W& A) { A.WriteDouble(u"T", 1e20); }, "  <T>1E20</T>\n",
       [](R& A) {
         return A.ReadDouble(u"T") == 1e20;
       }},
      {"Double 0.0001 is fixed", [](W& A) { A.WriteDouble(u"T", 0.0001); }, "  <T>0.0001</T>\n",
       [](R& A) {
         // The smallest power of ten still written in fixed form; one step lower, at 0.00001, the
         // text switches to an exponent.
         return A.ReadDouble(u"T") == 0.0001;
       }},
      {"Double 0.00001 is scientific", [](W& A) { A.WriteDouble(u"T", 0.00001); },
       "  <T>1E-5</T>\n",
       [](R& A) {
         return A.ReadDouble(u"T") == 0.00001;
       }},
      {"Double with 15 digits before the point",
       [](W& A) { A.WriteDouble(u"T", 123456789012345.0); }, "  <T>123456789012345</T>\n",
       [](R& A) {
         return A.ReadDouble(u"T") == 123456789012345.0;
       }},
      {"Double with 16 digits before the point",
       [](W& A) { A.WriteDouble(u"T", -1234567890123456.0); }, "  <T>-1.23456789012346E15</T>\n",
       [](R& A) {
         // Sixteen digits before the point are one too many for the fixed form, and the text keeps
         // 15 of them. The value read is thus -1234567890123460, not the -1234567890123456 that
         // was written.
         return A.ReadDouble(u"T") == -1.23456789012346e15;
       }},
      {"Double NaN", [](W& A) { A.WriteDouble(u"T", std::nan(""), 0); }, "  <T>NAN</T>\n",
       [](R& A) {
         // NaN is unequal to itself, so an ordinary comparison could not confirm it.
         return std::isnan(A.ReadDouble(u"T"));
       }},
      {"Extended third", [](W& A) { A.WriteExtended(u"T", 1.0L / 3); },
       "  <T>0.333333333333333</T>\n",
       [](R& A) {
         // Compares with the 15-digit decimal, not with a third: the text does not carry the full
         // precision of an extended value.
         return A.ReadExtended(u"T") == 0.333333333333333L;
       }},
      {"Extended beyond a double", [](W& A) { A.WriteExtended(u"T", 1.5e400L, 0); },
       "  <T>1.5E400</T>\n",
       [](R& A) {
         // Far above the largest double, about 1.8E308, so neither writing nor reading may pass
         // through a double on the way.
         return A.ReadExtended(u"T") == 1.5e400L;
       }},
      {"Extended infinite", [](W& A) { A.WriteExtended(u"T", -HUGE_VALL); }, "  <T>-INF</T>\n",
       [](R& A) {
         return A.ReadExtended(u"T") == -HUGE_VALL;
       }},
      {"DateTime", [&](W& A) { A.WriteDateTime(u"T", Moment, 0); },
       "  <T>2024-03-01T13:05:09.007Z</T>\n",
       [&](R& A) {
         return A.ReadDateTime(u"T", 0) == Moment;
       }},
      {"DateTime 0 equal to its default", [](W& A) { A.WriteDateTime(u"T", 0, 0); }, "",
       [](R& A) {
         // Zero was the writer's default and is not stored; the 5 is the reader's default.
         return A.ReadDateTime(u"T", 5) == 5;
       }},
      {"Date", [&](W& A) { A.WriteDate(u"T", Moment); }, "  <T>2024-03-01</T>\n",
       [&](R& A) {
         // The text holds the day alone, so the time of day is lost and the result is the whole
         // part of the moment.
         return A.ReadDate(u"T") == std::floor(Moment);
       }},
      {"Time", [&](W& A) { A.WriteTime(u"T", Moment, 0); }, "  <T>13:05:09.007Z</T>\n",
       [&](R& A) {
         // Taking the day off the moment leaves rounding noise in the last bits, so the comparison
         // allows 1e-9 days. That is about 86 microseconds, well below the millisecond the text
         // resolves.
         return std::fabs(A.ReadTime(u"T", 0) - (Moment - std::floor(Moment))) < 1e-9;
       }},
      {"TimeSpan", [](W& A) { A.WriteTimeSpan(u"T", TTesselTimeSpan(1500), TTesselTimeSpan(0)); },
       "  <T>1500</T>\n",
       [](R& A) {
         return A.ReadTimeSpan(u"T", TTesselTimeSpan(9)).Value() == 1500;
       }},
      {"String with markup", [](W& A) { A.WriteString(u"T", u"<a & \"b\">", u""); },
       "  <T>&lt;a &amp; \"b\"&gt;</T>\n",
       [](R& A) {
         // Quotes stay as they are inside an element; only the ampersand and the angle brackets
         // are replaced here. Attributes have stricter rules, tested further down.
         return A.ReadString(u"T", u"") == u"<a & \"b\">";
       }},
      {"String beyond ASCII", [](W& A) { A.WriteString(u"T", u"\u00C4\U0001F600"); },
       "  <T>\xC3\x84\xF0\x9F\x98\x80</T>\n",
       [](R& A) {
         // The second character is a surrogate pair in UTF-16 and must become one sequence of four
         // bytes in UTF-8, not two sequences of three.
         return A.ReadString(u"T") == u"\u00C4\U0001F600";
       }},
      {"empty String", [](W& A) { A.WriteString(u"T", u""); }, "  <T />\n",
       [](R& A) {
         // An element that is there but empty is a stored empty string, so the default x must not
         // be used.
         return A.ReadString(u"T", u"x").empty();
       }},
      {"Guid", [](W& A) { A.WriteGuid(u"T", GuidA, GUID_NULL); },
       "  <T>{A0000000-0000-0000-0000-000000000001}</T>\n",
       [](R& A) {
         return A.ReadGuid(u"T", GUID_NULL) == GuidA;
       }},
      {"IntegerArray", [&](W& A) { A.WriteIntegerArray(u"T", Ints); }, "  <T>1;-1</T>\n",
       [](R& A) {
         TTesselIntegerArray Read;
         A.ReadIntegerArray(u"T", Read);
         return Read.Count() == 2 && Read.GetValue(0) == 1 && Read.GetValue(1) == -1;
       }},
      {"IntegerArray empty", [](W& A) { A.WriteIntegerArray(u"T", TTesselIntegerArray()); },
       "  <T />\n",
       [](R& A) {
         TTesselIntegerArray Read;
         // The value put in beforehand shows that reading replaces the contents of the target
         // array and does not append to them.
         Read.Add(9);
         return A.ReadIntegerArray(u"T", Read).IsEmpty();
       }},
      {"StringArray", [&](W& A) { A.WriteStringArray(u"T", Strings); },
       "  <T>a,\"b c\",\"d,e\",\"f\"\"g\",</T>\n",
       [&](R& A) {
         TStringList Read;
         // Must be gone after the read; otherwise the count would be 6.
         Read.Add(u"old");
         A.ReadStringArray(u"T", Read);
         return Read.Count() == 5 && Read[0] == u"a" && Read[1] == u"b c" && Read[2] == u"d,e" &&
                Read[3] == u"f\"g" && Read[4].empty();
       }},
      {"StringArray of one empty entry", [&](W& A) { A.WriteStringArray(u"T", OneEmpty); },
       "  <T>\"\"</T>\n",
       [](R& A) {
         TStringList Read;
         A.ReadStringArray(u"T", Read);
         // Without the pair of quotes in the text this list could not be told from an empty one.
         return Read.Count() == 1 && Read[0].empty();
       }},
      {"LongWordMatrix", [&](W& A) { A.WriteLongWordMatrix(u"T", Matrix); },
       "  <T>2;3;1;2;3;4;5;6</T>\n",
       [](R& A) {
         TTesselLongWordMatrix Read;
         A.ReadLongWordMatrix(u"T", Read);
         return Read.RowCount() == 2 && Read.ColCount() == 3 && Read.GetValue(1, 2) == 6;
       }},
      {"VclColor", [](W& A) { A.WriteVclColor(u"T", clWindowText, 0); }, "  <T>-16777208</T>\n",
       [](R& A) {
         // Colours are stored as signed 32-bit numbers: -16777208 has the bits FF000008, a system
         // colour with its high byte set.
         return A.ReadVclColor(u"T", 0) == clWindowText;
       }},
      {"VclBrush", [&](W& A) { A.WriteVclBrush(u"T", Brush); },
       "  <T>\n    <Color>255</Color>\n    <Styles>1</Styles>\n  </T>\n",
       [&](R& A) {
         return A.ReadVclBrush(u"T", TBrush{}) == Brush;
       }},
      {"VclPen", [&](W& A) { A.WriteVclPen(u"T", Pen); },
       "  <T>\n    <Color>1</Color>\n    <Mode>14</Mode>\n    <Styles>2</Styles>\n"
       "    <Width>3</Width>\n  </T>\n",
       [&](R& A) {
         return A.ReadVclPen(u"T", TPen{}) == Pen;
       }},
      {"VclFont", [&](W& A) { A.WriteVclFont(u"T", Font); },
       "  <T>\n    <Name>A &amp; B</Name>\n    <Color>16</Color>\n    <Size>9</Size>\n"
       "    <Styles>5</Styles>\n  </T>\n",
       [&](R& A) {
         return A.ReadVclFont(u"T", TFont{}) == Font;
       }},
      {"VclGraphic", [&](W& A) { A.WriteVclGraphic(u"T", &Picture); }, "  <T Size=\"3\">AQID</T>\n",
       [](R& A) {
         // The graphic handed in is an icon while a bitmap is asked for, so the icon cannot be
         // reused and the result must be a bitmap. AQID is the base64 text of the bytes 1, 2, 3.
         auto G = A.ReadVclGraphic(u"T", TBitmap::StaticClass(), std::make_unique<TIcon>());
         return G != nullptr && G->Image() == std::vector<std::uint8_t>{1, 2, 3} &&
                &G->ClassType() == &TBitmap::StaticClass();
       }},
      {"VclGraphic nil", [](W& A) { A.WriteVclGraphic(u"T", nullptr); }, "  <T Size=\"0\" />\n",
       [](R& A) {
         // A size of 0 stands for no picture and wins over the graphic handed in, unlike an absent
         // element, which leaves that graphic in place.
         return A.ReadVclGraphic(u"T", TBitmap::StaticClass(), std::make_unique<TBitmap>()) ==
                nullptr;
       }},
      {"DataObject nil", [](W& A) { A.WriteDataObject(u"T", nullptr); }, "",
       [](R& A) {
         return A.ReadDataObject<TTestItem>(u"T", nullptr) == nullptr;
       }},
      {"DataObjectRef nil", [](W& A) { A.WriteDataObjectRef(u"T", nullptr); }, "",
       [](R& A) {
         return A.ReadDataObjectRef<TTestItem>(u"T") == nullptr;
       }},
  };
  // Checks the text first and then reads that same written text with a reader of its own, so no
  // state carries over from one kind to the next.
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::string Text = Written(C.Write);
    EXPECT_EQ(Text, Document(C.Body));
    TTextReader Reader(Text);
    EXPECT_TRUE(C.ReadsBack(*Reader));
  }
}

TEST(TesselDataXMLValues, MissingElementsGiveTheDefaultsAndEmptyContainers) {
  TTextReader Reader(Document("  <Other>1</Other>\n"));
  // Single values fall back to the default passed with the call when their element is not there.
  EXPECT_EQ(Reader->ReadInt64(u"T", -3), -3);
  EXPECT_EQ(Reader->ReadString(u"T", u"d"), u"d");
  EXPECT_EQ(Reader->ReadSingle(u"T", 1.5f), 1.5f);
  EXPECT_EQ(Reader->ReadCurrency(u"T", TCurrency::FromScaled(7)).Scaled(), 7);
  TTesselIntegerArray Ints;
  Ints.Add(1);
  // Containers have no default: an absent element empties the target, whatever it held before.
  EXPECT_TRUE(Reader->ReadIntegerArray(u"T", Ints).IsEmpty());
  TStringList Strings;
  Strings.Add(u"x");
  EXPECT_EQ(Reader->ReadStringArray(u"T", Strings).Count(), 0);
  TTesselLongWordMatrix Matrix(2, 2);
  EXPECT_TRUE(Reader->ReadLongWordMatrix(u"T", Matrix).IsEmpty());
  const TBrush Brush{7, TBrushStyle::bsCross};
  EXPECT_EQ(Reader->ReadVclBrush(u"T", Brush), Brush);
  // The raw pointer is kept because ownership moves into the call, and the check below needs to
  // know whether the very same object comes back.
  TIcon* Icon = new TIcon();
  auto Kept = Reader->ReadVclGraphic(u"T", TBitmap::StaticClass(), std::unique_ptr<TGraphic>(Icon));
  EXPECT_EQ(Kept.get(), Icon);
  EXPECT_TRUE(Reader->HasElement(u"Other"));
  EXPECT_FALSE(Reader->HasElement(u"other")); // names match exactly
}

// Tags are looked up by their UTF-8 form: a tag whose units equal the bytes
// of a non-ASCII name is another name, the first of two children of a name
// is the one read, wherever the last read stopped, and NUL ends a tag.
TEST(TesselDataXMLValues, TagsFindTheFirstChildOfTheirExactName) {
  // T occurs twice, with 1 and 3, so a lookup that went on from the last hit without starting over
  // would return the wrong one. The longer names differ in places that a comparison of several
  // bytes at once could miss.
  TTextReader Reader(Document("  <T>1</T>\n  <\xC3\x84>2</\xC3\x84>\n  <T>3</T>\n"
                              "  <Ab>4</Ab>\n  <\xC3\x84x>5</\xC3\x84x>\n  <Abcd>6</Abcd>\n"
                              "  <Abcde\xC3\x84>7</Abcde\xC3\x84>\n"
                              "  <\xC3\x84""bcdefgh>8</\xC3\x84""bcdefgh>\n"));
  // The tag is a string with its own length and not a plain pointer, because some cases carry a
  // NUL followed by more characters.
  struct TCase {
    UString Tag;
    const char16_t* Expected; // nullptr: the default
  };
  const TCase Cases[] = {
      {u"Ab", u"4"},
      {u"T", u"1"},
      {u"\u00C4", u"2"},
      {u"\u00C3\u0084", nullptr}, // the UTF-8 bytes of "\u00C4" as units
      {u"\u00C4x", u"5"},
      {u"\u00C3\u0084x", nullptr},
      {u"Ab", u"4"},
      {u"T", u"1"},
      {UString(u"T\0x", 3), u"1"},
      {u"t", nullptr},
      {u"Abc", nullptr},
      // Longer tags, with the unit that decides first, inside and last.
      {u"Abcd", u"6"},
      {UString(u"Abcd\0xyz", 8), u"6"},
      {u"Abcde\u00C4", u"7"},
      {u"Abcde\u00C3\u0084", nullptr},
      {u"\u00C4bcdefgh", u"8"},
      {u"Abcdefgh", nullptr},
  };
  // One reader serves all the cases, so each lookup starts from wherever the one before it left
  // off. The order of the rows goes forwards and backwards through the document on purpose.
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(ToUtf8(Case.Tag));
    // A lone hyphen is the text of none of the elements, so getting it back means that the default
    // was used.
    EXPECT_EQ(Reader->ReadString(Case.Tag, u"-"), Case.Expected != nullptr ? Case.Expected : u"-");
    EXPECT_EQ(Reader->HasElement(Case.Tag), Case.Expected != nullptr);
  }
}

TEST(TesselDataXMLValues, TextsAreReadLeniently) {
  // Elements are given in full, since entities, CDATA sections, nested elements and blanks around
  // the value are part of what is tested.
  struct TCase {
    const char* Element;
    std::function<bool(TTesselDataObjectXMLReader&)> Check;
  };
  const TCase Cases[] = {
      {"<T>1,5</T>",
       [](auto& R) {
         // A comma is taken as the decimal separator as well as a point; the writer itself
         // produces points.
         return R.ReadDouble(u"T") == 1.5;
       }},
      {"<T> -2.5E3 </T>",
       [](auto& R) {
         return R.ReadDouble(u"T") == -2500.0;
       }},
      {"<T>+.5</T>",
       [](auto& R) {
         return R.ReadSingle(u"T") == 0.5f;
       }},
      {"<T>NAN</T>",
       [](auto& R) {
         return std::isnan(R.ReadSingle(u"T"));
       }},
      {"<T>INF</T>",
       [](auto& R) {
         return R.ReadDouble(u"T") == HUGE_VAL;
       }},
      {"<T>-INF</T>",
       [](auto& R) {
         return R.ReadExtended(u"T") == -HUGE_VALL;
       }},
      {"<T>1e-400</T>",
       [](auto& R) {
         // Too small for a double becomes zero without an error, whereas a value that is too
         // large, such as 1e999, raises one.
         return R.ReadDouble(u"T") == 0.0;
       }},
      {"<T>2.5</T>",
       [](auto& R) {
         // Rounds to the nearest integer and, on a tie, to the even neighbour: 2.5 gives 2 and 3.5
         // gives 4.
         return R.ReadComp(u"T") == 2;
       }}, // halves to even
      {"<T>3.5</T>",
       [](auto& R) {
         return R.ReadComp(u"T") == 4;
       }},
      {"<T>-1.5</T>",
       [](auto& R) {
         // Scaled by 10000, so -1.5 is -15000.
         return R.ReadCurrency(u"T").Scaled() == -15000;
       }},
      {"<T>300</T>",
       [](auto& R) {
         // Narrow types keep the low bits: 300 - 256 = 44.
         return R.ReadByte(u"T") == 44;
       }}, // cut to the width
      {"<T>256</T>",
       [](auto& R) {
         // The low byte of 256 is 0, hence false, although the number itself is not zero.
         return !R.ReadBoolean(u"T");
       }},
      {"<T>-1</T>",
       [](auto& R) {
         // All 16 bits are set when -1 is cut to a word. The 32-bit unsigned read does not do this
         // and rejects -1 as a conversion error.
         return R.ReadWord(u"T") == 65535;
       }},
      {"<T>$10</T>",
       [](auto& R) {
         // The dollar sign introduces hexadecimal digits, so 10 reads as 16.
         return R.ReadLongInt(u"T") == 16;
       }},
      {"<T> 12</T>",
       [](auto& R) {
         return R.ReadInt64(u"T") == 12;
       }},
      {"<T>2024-03-01T13:05:09.007+02:00</T>",
       [](auto& R) {
         // The offset is accepted but not applied: the clock time in the text is kept as it
         // stands, without moving it by two hours.
         return R.ReadDateTime(u"T") == EncodeDateTime(2024, 3, 1, 13, 5, 9, 7);
       }},
      {"<T>{a0000000-0000-0000-0000-000000000001}</T>",
       [](auto& R) {
         return R.ReadGuid(u"T") == GuidA;
       }},
      {"<T>&#x41;&#66;&apos;&amp;lt;&bogus;&</T>",
       [](auto& R) {
         // References are decoded once, so the escaped ampersand followed by lt; stays the text of
         // an entity and does not turn into an angle bracket. An unknown entity and a lone
         // ampersand are kept as written.
         return R.ReadString(u"T") == u"AB'&lt;&bogus;&";
       }},
      {"<T>a<![CDATA[<b>]]>c<U>d</U></T>",
       [](auto& R) {
         // CDATA and the text of nested elements are joined to the rest in document order.
         return R.ReadString(u"T") == u"a<b>cd";
       }}, // the whole content
      {"<T>\r\nx\ry</T>",
       [](auto& R) {
         // XML turns a raw CR LF, and a CR on its own, into LF. That is why the writer has to
         // escape a CR which is meant to survive.
         return R.ReadString(u"T") == u"\nx\ny";
       }},
      {"<T>   </T>",
       [](auto& R) {
         return R.ReadString(u"T") == u"   ";
       }},
      {"<T>a b,\"c \"\"d\" ,</T>",
       [](auto& R) {
         TStringList L;
         R.ReadStringArray(u"T", L);
         // Outside quotes a blank separates entries just as a comma does, a doubled quote inside
         // quotes stands for one, and a comma at the end opens one more, empty entry. That makes
         // a, b, c "d and an empty string.
         return L.Count() == 4 && L[0] == u"a" && L[1] == u"b" && L[2] == u"c \"d" && L[3].empty();
       }},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Element);
    TTextReader Reader(Document(std::string("  ") + C.Element + "\n"));
    EXPECT_TRUE(C.Check(*Reader));
  }
}

TEST(TesselDataXMLValues, TextsThatAreNoValuesRaiseTheConversionError) {
  // The message is compared as a whole, so the offending text must be quoted in it exactly as it
  // stood in the element.
  struct TCase {
    const char* Element;
    std::function<void(TTesselDataObjectXMLReader&)> Read;
    std::u16string Message;
  };
  // Several rows lie just outside a range: 2147483648 and 9223372036854775808 are one above the
  // signed maxima, 4294967296 is one above the unsigned one. 1e40 is beyond a single, which ends
  // near 3.4E38, and 1E19 is beyond 64 bits, which end near 9.22E18.
  const TCase Cases[] = {
      {"<T>1.2.3</T>", [](auto& R) { R.ReadDouble(u"T"); },
       u"'1.2.3' ist kein g\u00FCltiger Gleitkommawert."},
      {"<T>1 000</T>", [](auto& R) { R.ReadDouble(u"T"); },
       u"'1 000' ist kein g\u00FCltiger Gleitkommawert."},
      {"<T>1e999</T>", [](auto& R) { R.ReadDouble(u"T"); },
       u"'1e999' ist kein g\u00FCltiger Gleitkommawert."},
      {"<T>1e40</T>", [](auto& R) { R.ReadSingle(u"T"); },
       u"'1e40' ist kein g\u00FCltiger Gleitkommawert."},
      {"<T>NAN</T>", [](auto& R) { R.ReadComp(u"T"); },
       u"'NAN' ist kein g\u00FCltiger Gleitkommawert."},
      {"<T>1E19</T>", [](auto& R) { R.ReadComp(u"T"); },
       u"'1E19' ist kein g\u00FCltiger Gleitkommawert."},
      {"<T>x</T>", [](auto& R) { R.ReadLongInt(u"T"); },
       u"'x' ist kein g\u00FCltiger Integerwert."},
      {"<T>2147483648</T>", [](auto& R) { R.ReadLongInt(u"T"); },
       u"'2147483648' ist kein g\u00FCltiger Integerwert."},
      {"<T>4294967296</T>", [](auto& R) { R.ReadLongWord(u"T"); },
       u"'4294967296' ist kein g\u00FCltiger Integerwert."},
      {"<T>-1</T>", [](auto& R) { R.ReadLongWord(u"T"); },
       u"'-1' ist kein g\u00FCltiger Integerwert."},
      {"<T>9223372036854775808</T>", [](auto& R) { R.ReadInt64(u"T"); },
       u"'9223372036854775808' ist kein g\u00FCltiger Integerwert."},
      {"<T>A0000000-0000-0000-0000-000000000001</T>", [](auto& R) { R.ReadGuid(u"T"); },
       u"'A0000000-0000-0000-0000-000000000001' ist kein g\u00FCltiger GUID-Wert."},
      {"<T>{A000000G-0000-0000-0000-000000000001}</T>", [](auto& R) { R.ReadGuid(u"T"); },
       u"'{A000000G-0000-0000-0000-000000000001}' ist kein g\u00FCltiger GUID-Wert."},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Element);
    TTextReader Reader(Document(std::string("  ") + C.Element + "\n"));
    EXPECT_EQ(ErrorOf<EConvertError>([&] { C.Read(*Reader); }), C.Message);
  }
}

TEST(TesselDataXMLValues, DoublesAreTheFoundationsGeneralText) {
  // A fixed seed with a generator whose sequence the C++ standard defines gives the same values in
  // each run, so a failure can be repeated.
  std::mt19937_64 Random(20240301);
  // Chosen around the places where the text changes form: both zeros, 1e-4 against 1e-5, 15
  // against 16 digits before the point, and the smallest denormal.
  std::vector<double> Values = {0.0,
                                -0.0,
                                1.0,
                                0.1,
                                1.0 / 3,
                                2.0 / 3,
                                1e15,
                                1e-4,
                                0.00012345,
                                1e-5,
                                123456.5,
                                1e300,
                                4.9e-324,
                                0.5e-3,
                                999999999999999.0,
                                9999999999999998.0};
  for (int I = 0; I < 3000; ++I) {
    double Value = 0;
    const std::uint64_t Bits = Random();
    if (I % 3 == 0) {
      std::memcpy(&Value, &Bits, sizeof Value); // any bit pattern
    } else {
      // The shift leaves 44 bits, an integer of up to about 1.76E13, which is then divided by a
      // power of ten from 0 to 23. This yields ordinary decimals in fixed and scientific form,
      // which random bit patterns would rarely hit.
      Value = static_cast<double>(static_cast<std::int64_t>(Bits >> 20)) /
              std::pow(10.0, static_cast<double>(Bits % 24));
    }
    // Random bits can form NaN or an infinity, which have texts of their own and are tested with
    // the value kinds.
    if (std::isfinite(Value)) {
      Values.push_back(Value);
    }
  }
  std::string Expected;
  for (const double Value : Values) {
    // The expected text comes from the foundation's conversion with invariant settings, so the XML
    // form may not drift from it in a single digit, nor follow the separator of the user's locale.
    Expected += "  <T>" + ToUtf8(FloatToStr(Value, InvariantFormatSettings())) + "</T>\n";
  }
  EXPECT_EQ(Written([&](auto& W) {
              for (const double Value : Values) {
                W.WriteDouble(u"T", Value);
              }
            }),
            Document(Expected));
}

// Decimals read as from_chars rounds them, whatever their number of digits
// and the place of the point: those the writer writes and others.
TEST(TesselDataXMLValues, DecimalsReadAsCorrectlyRounded) {
  // Covers the edges of a fast path for short decimals: 15, 16 and 17 digits, leading zeros, a
  // bare point at either end and an exponent. 9007199254740993 is 2^53 + 1, halfway between two
  // doubles, and must round to the even one, 9007199254740992.
  std::vector<std::string> Texts = {"0",
                                    "-0",
                                    "0.1",
                                    "-0.3",
                                    "123456789012345",
                                    "12345678901234.5",
                                    "0.000000000000001",
                                    "999999999999999",
                                    "9999999999999999",
                                    "1234567890123456",
                                    "9007199254740993",
                                    "0.1234567890123456",
                                    "00000000000000000001.5",
                                    "1.",
                                    "-.5",
                                    "2.5E3"};
  std::mt19937_64 Random(20261217);
  for (int I = 0; I < 2000; ++I) {
    const std::uint64_t Bits = Random();
    std::string Digits = std::to_string(Bits % 100000000000000000ull); // up to 17 digits
    // The top six bits, 0 to 63, pick the place of the point. With the digits 12345 and a pick of
    // 8, 8 % 6 = 2 gives 12.345. A place of 0 or one behind the last digit leaves a whole number.
    const std::size_t Point = static_cast<std::size_t>(Bits >> 58) % (Digits.size() + 1);
    if (Point > 0 && Point < Digits.size()) {
      Digits.insert(Point, ".");
    }
    // Bit 57, just below the six used for the place, decides the sign.
    Texts.push_back(((Bits >> 57) & 1) != 0 ? "-" + Digits : Digits);
  }
  std::string Body;
  for (std::size_t I = 0; I < Texts.size(); ++I) {
    // Each text has a tag of its own, since a lookup returns the first child of a name and
    // repeated tags would hide the others.
    const std::string Tag = "T" + std::to_string(I);
    Body += "  <" + Tag + ">" + Texts[I] + "</" + Tag + ">\n";
  }
  TTextReader Reader(Document(Body));
  for (std::size_t I = 0; I < Texts.size(); ++I) {
    const std::string& Text = Texts[I];
    double Expected = 0;
    ASSERT_EQ(std::from_chars(Text.data(), Text.data() + Text.size(), Expected).ec, std::errc())
        << Text;
    const double Read = Reader->ReadDouble(FromUtf8("T" + std::to_string(I)));
    // Compares the bits, because with == a lost sign on -0 would go unnoticed.
    EXPECT_EQ(std::memcmp(&Read, &Expected, sizeof Read), 0) << Text;
  }
}

TEST(TesselDataXMLValues, DatesTimesAndGUIDsAreTheDateAndGUIDUnitsTexts) {
  // Includes a negative value with a fraction, a fraction without an exact binary form and a time
  // just before midnight, where rounding to milliseconds can carry into the next day.
  for (const TDateTime Value : {0.0, -1.75, 1.0 / 3, 45000.0000115, 2958465.9999999, -693593.0}) {
    SCOPED_TRACE(Value);
    const std::string Text = Written([&](auto& W) {
      W.WriteDateTime(u"A", Value);
      W.WriteDate(u"B", Value);
      W.WriteTime(u"C", Value);
    });
    EXPECT_EQ(Text, Document("  <A>" + ToUtf8(FormatISODateTime(false, Value)) + "</A>\n  <B>" +
                             ToUtf8(FormatISODate(Value)) + "</B>\n  <C>" +
                             ToUtf8(FormatISOTime(false, Value)) + "</C>\n"));
    TTextReader Reader(Text);
    // The result is compared with the parsed text and not with the value itself, since the text
    // stops at milliseconds and the rest of the fraction is gone.
    EXPECT_EQ(Reader->ReadDateTime(u"A"), ParseISODateTime(FormatISODateTime(false, Value)));
    EXPECT_EQ(Reader->ReadDate(u"B"), ParseISODate(FormatISODate(Value)));
    EXPECT_EQ(Reader->ReadTime(u"C"), ParseISOTime(FormatISOTime(false, Value)));
  }
  // Texts of other forms go to the date unit's readers, errors included.
  TTextReader Other(Document("  <A>2024-03-01T13:05</A>\n  <B>2024-02-30</B>\n"));
  // Seconds may be left out and count as zero, though the writer does not produce this form.
  EXPECT_EQ(Other->ReadDateTime(u"A"), EncodeDateTime(2024, 3, 1, 13, 5, 0, 0));
  // February 2024 has 29 days, so the text has the right shape but names no date.
  EXPECT_THROW(Other->ReadDate(u"B"), EConvertError);
  // A text read before, whole or in its date, reads as it did.
  TTextReader Repeated(Document(
      "  <A>2024-03-01T13:05:09.007Z</A>\n  <B>2024-03-01T13:05:09.007Z</B>\n"
      "  <C>2024-03-01T23:59:59.999Z</C>\n  <D>2024-03-01</D>\n"
      "  <E>2024-03-02T00:00:00.000Z</E>\n  <F>2024-03-02T25:00:00.000Z</F>\n"));
  // The six elements are arranged so that each shares something with one before it: B repeats A in
  // full, C and D have the same day, and F has the day of E.
  EXPECT_EQ(Repeated->ReadDateTime(u"A"), EncodeDateTime(2024, 3, 1, 13, 5, 9, 7));
  EXPECT_EQ(Repeated->ReadDateTime(u"B"), EncodeDateTime(2024, 3, 1, 13, 5, 9, 7));
  EXPECT_EQ(Repeated->ReadDateTime(u"C"), EncodeDateTime(2024, 3, 1, 23, 59, 59, 999));
  EXPECT_EQ(Repeated->ReadDate(u"D"), EncodeDateTime(2024, 3, 1, 0, 0, 0, 0));
  EXPECT_EQ(Repeated->ReadDateTime(u"E"), EncodeDateTime(2024, 3, 2, 0, 0, 0, 0));
  // The day is the one just read for E, but hour 25 is invalid. A known date must not keep the
  // reader from checking the time.
  EXPECT_THROW(Repeated->ReadDateTime(u"F"), EConvertError);
  // Reading E again after the failure shows that the failed text left nothing behind that would
  // change a later result.
  EXPECT_EQ(Repeated->ReadDateTime(u"E"), EncodeDateTime(2024, 3, 2, 0, 0, 0, 0));
  // No two bytes are alike, so a field written in the wrong byte order or in the wrong place shows
  // up in the text.
  const TGUID Mixed{0x0123ABCD, 0x4567, 0x89EF, {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10}};
  const std::string Text = Written([&](auto& W) { W.WriteGuid(u"G", Mixed); });
  EXPECT_EQ(Text, Document("  <G>" + ToUtf8(GUIDToString(Mixed)) + "</G>\n"));
  TTextReader Reader(Text);
  EXPECT_EQ(Reader->ReadGuid(u"G"), Mixed);
}

// Every digit of a GUID text, with the characters on both sides of the
// digits' and letters' ranges in its place, reads as the GUID unit reads
// the text (or fails as it does).
TEST(TesselDataXMLValues, GUIDTextsReadAsTheGUIDUnitReadsThem) {
  // Upper and lower case are mixed, since both are valid hexadecimal digits in a GUID.
  const std::string Base = "{0123ABCD-4567-89EF-fedc-ba9876543210}";
  // The neighbours of the valid ranges: / and : around 0 to 9, @ and G around A to F, the
  // backquote and g around a to f, together with the first and last valid character of each range.
  const std::string Digits = "/09:@AFG`afg";
  // Starts after the opening brace and stops before the closing one. The 32 digit places times 12
  // characters make 384 texts.
  for (std::size_t Place = 1; Place < Base.size() - 1; ++Place) {
    if (Base[Place] == '-') {
      continue;
    }
    for (const char Digit : Digits) {
      std::string Text = Base;
      Text[Place] = Digit;
      SCOPED_TRACE(Text);
      TTextReader Reader(Document("  <G>" + Text + "</G>\n"));
      TGUID Expected{};
      // The GUID unit is asked first and its verdict decides what the reader has to do, so the
      // test holds no rule of its own about which characters are valid.
      bool Valid = true;
      try {
        Expected = StringToGUID(FromUtf8(Text));
      } catch (const EConvertError&) {
        Valid = false;
      }
      if (Valid) {
        EXPECT_EQ(Reader->ReadGuid(u"G"), Expected);
      } else {
        EXPECT_THROW(Reader->ReadGuid(u"G"), EConvertError);
      }
    }
  }
}

// --- Texts ---------------------------------------------------------------------------------------

TEST(TesselDataXMLTexts, BlanksLineBreaksAndControlCharactersSurvive) {
  struct TCase {
    const char* Name;
    UString Text;
    const char* Element;
  };
  // A CR must be written as a reference, or a parser would turn it into LF; LF and tab may stay
  // raw inside an element. Strings holding a zero character are given with their length, because a
  // plain literal would end there.
  const TCase Cases[] = {
      {"leading and trailing blanks", u"  a b  ", "<T>  a b  </T>"},
      {"blanks only", u"   ", "<T>   </T>"},
      {"CR LF", u"a\r\nb\rc\n", "<T>a&#13;\nb&#13;c\n</T>"},
      {"tab", u"\ta\t", "<T>\ta\t</T>"},
      {"control characters", UString(u"\x01\x1F\x7F", 3), "<T>&#1;&#31;\x7F</T>"},
      {"zero character", UString(u"a\0b", 3), "<T>a&#0;b</T>"},
      {"entities as text", u"&amp;", "<T>&amp;amp;</T>"},
      {"markup end", u"]]>", "<T>]]&gt;</T>"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::string Text = Written([&](auto& W) { W.WriteString(u"T", C.Text); });
    EXPECT_EQ(Text, Document(std::string("  ") + C.Element + "\n"));
    TTextReader Reader(Text);
    EXPECT_EQ(Reader->ReadString(u"T"), C.Text);
  }
  // Long texts with every kind of unit, across the writer's blocks.
  UString Long;
  for (int I = 0; I < 300; ++I) {
    // The text proper has 10 units, with the emoji counting as two. The length of 11 also takes in
    // the literal's terminator, so each round ends with two zero characters. 300 rounds give 3300
    // units.
    Long += UString(u"a&\u00E4\U0001F600\x01\r\"<\0", 11);
  }
  const std::string LongText = Written([&](auto& W) { W.WriteString(u"T", Long); });
  TTextReader LongReader(LongText);
  EXPECT_EQ(LongReader->ReadString(u"T"), Long);
  // UTF-8 cannot carry a lone surrogate.
  const std::string Lone = Written([](auto& W) { W.WriteString(u"T", UString(1, u'\xD800')); });
  // The three bytes are the UTF-8 form of U+FFFD, the replacement character. This is the one text
  // here that does not come back as it was written.
  EXPECT_EQ(Lone, Document("  <T>\xEF\xBF\xBD</T>\n"));
}

// A class whose public name needs escaping in an attribute.
class TOddItem : public TTesselDataObject {
  // The third argument is the public name, which is what the Class attribute holds and what
  // PublicClassName returns.
  VELORA_DATA_CLASS(TOddItem, TTesselDataObject, u"Odd \"<&>\"\t\r\nItem", u"Seltsam")
};

TEST_F(DataTest, AttributeTextsSurviveToo) {
  // The reader finds a class by the public name in the document, so it has to be registered before
  // the load.
  DataClassRegistry().AddClass<TOddItem>();
  auto Storage = TTestStorage::Create();
  // The storage takes the object without putting it into a list or field. It therefore is not
  // written as an object itself; only the reference to it appears in the text.
  Storage->Adopt(TOddItem::Create(Storage.get(), GuidA));
  Storage->Ref = static_cast<TTesselDataObject*>(Storage->ObjectRegistry().GetObject(GuidA));
  const std::string Text = Saved(*Storage);
  // Unlike in an element, quotes, tab, CR and LF are all escaped here: a quote would end the
  // attribute, and a parser turns raw white space in attribute values into blanks.
  EXPECT_NE(Text.find("<Ref Class=\"Odd &quot;&lt;&amp;&gt;&quot;&#9;&#13;&#10;Item\" "
                      "ID=\"{A0000000-0000-0000-0000-000000000001}\" />"),
            std::string::npos)
      << Text;
  auto Copy = TTestStorage::Create();
  LoadText(*Copy, Text);
  // The document contains the reference alone, so the object behind it was made by the reader from
  // the class name and the ID.
  ASSERT_NE(Copy->Ref, nullptr);
  EXPECT_EQ(Copy->Ref->PublicClassName(), u"Odd \"<&>\"\t\r\nItem");
  DataClassRegistry().RemoveClass(TOddItem::StaticDataClass());
}

TEST(TesselDataXMLTexts, TheEncodingComesFromTheByteOrderMarkOrTheDeclaration) {
  // UTF-16 LE with its mark.
  const std::u16string Wide = u"\uFEFF<Storage><T>\u00C4</T></Storage>";
  std::string Bytes;
  for (const char16_t C : Wide) {
    // Low byte first, whatever the byte order of the machine. The leading U+FEFF becomes FF FE,
    // which is how the reader recognises the encoding.
    Bytes.push_back(static_cast<char>(C & 0xFF));
    Bytes.push_back(static_cast<char>(C >> 8));
  }
  TTextReader Utf16(Bytes);
  EXPECT_EQ(Utf16->ReadString(u"T"), u"\u00C4");
  // Latin-1 by declaration; the root's name is not checked.
  TTextReader Latin1("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><Root><T>\xC4</T></Root>");
  EXPECT_EQ(Latin1->ReadString(u"T"), u"\u00C4");
  // The path starts with the name the root really has in the document, so messages fit documents
  // with another root too.
  EXPECT_EQ(Latin1->CursorPath(), u"/Root");
}

// --- Storages, objects and lists ---------------------------------------------------------------

// A clock that stands still, so the stamps of new objects are known:
// 2023-11-14 23:13:20.000 in Berlin.
class TFixedClock : public TTesselClock {
public:
  std::int64_t UtcMilliseconds() const override { return 1700000000000; }
};
// The clock's 1700000000 seconds are 22:13:20 in UTC. The stamp holds the Berlin hour, 23, and the
// Z after it is part of the form the writer gives date-times, not a sign that the hour is UTC.
constexpr const char* Stamp = "2023-11-14T23:13:20.000Z";

// Puts a fixed clock in place for each test, so the stamps of new objects can stand in expected
// texts. Tests that need stamps of their own call SetClock with null first, which takes the fixed
// clock out again.
class TesselDataXMLTest : public DataTest {
public:
  TesselDataXMLTest() { SetClock(&Clock); }
  // The clock is a field of the fixture and dies right after this body, so it must be taken out
  // here or the global pointer would be left dangling.
  ~TesselDataXMLTest() override { SetClock(nullptr); }
  TFixedClock Clock;

  // The stamp elements of a new object at the given indentation.
  static std::string Stamps(const std::string& AIndent) {
    // Who changed or created the object does not appear, because these names are empty on a new
    // object and empty ones are not written.
    return AIndent + "<Changed>" + Stamp + "</Changed>\n" + AIndent + "<Created>" + Stamp +
           "</Created>\n";
  }
};

// A storage without properties of its own, so its document shows just what each storage
// contributes.
class TBareStorage : public TTesselDataStorage {
  VELORA_DATA_CLASS(TBareStorage, TTesselDataStorage, u"BareStorage", u"Leer")
};

TEST_F(TesselDataXMLTest, AStorageAtItsDefaultsWritesAnEmptyRoot) {
  auto Storage = TBareStorage::Create();
  // A new storage carries the stamps of the clock. They have to be set to zero, their default, or
  // the root would not be empty.
  Storage->SetChanged(0);
  Storage->SetCreated(0);
  EXPECT_EQ(Saved(*Storage), Document(""));

  auto Read = TBareStorage::Create();
  // Values other than the defaults, so that the load has something to reset. Elements which are
  // absent from the document must put the properties back to their defaults, not leave them alone.
  Read->SetVersion(5);
  Read->SetChangedBy(u"x");
  Read->SetFileVersion(9);
  LoadText(*Read, Saved(*Storage));
  EXPECT_EQ(Read->Version(), 0);
  EXPECT_EQ(Read->ChangedBy(), u"");
  EXPECT_EQ(Read->Changed(), 0);
  EXPECT_EQ(Read->FileVersion(), 0);
}

TEST_F(TesselDataXMLTest, TheStoragesPropertiesAreTheRootsChildren) {
  auto Storage = TBareStorage::Create();
  Storage->SetVersion(1);
  Storage->SetChangedBy(u"Ab");
  // An empty name equals the default, which is why the expected text has no element for it.
  Storage->SetCreatedBy(u"");
  Storage->SetFileVersion(3);
  // The order of the elements is fixed: version, changed and by whom, created, then the storage's
  // file version. A change of that order would show here.
  const std::string Expected = Document("  <Version>1</Version>\n  <Changed>" + std::string(Stamp) +
                                        "</Changed>\n  <ChangedBy>Ab</ChangedBy>\n  <Created>" +
                                        Stamp + "</Created>\n  <FileVersion>3</FileVersion>\n");
  EXPECT_EQ(Saved(*Storage), Expected);
  auto Read = TBareStorage::Create();
  LoadText(*Read, Expected);
  EXPECT_EQ(Read->Version(), 1);
  EXPECT_EQ(Read->ChangedBy(), u"Ab");
  EXPECT_EQ(Read->Created(), Storage->Created());
  EXPECT_EQ(Read->FileVersion(), 3);
  EXPECT_NE(Read->ID(), Storage->ID()); // the storage's GUID is not stored
}

TEST_F(TesselDataXMLTest, ObjectsReferencesAndListsHaveTheirElements) {
  auto Storage = TTestStorage::Create();
  TTestItem* A = Storage->AddItem(u"a", 7);
  // Fixed IDs, as the generated ones could not be written into the expected text.
  A->SetID(GuidA);
  A->SetVersion(2);
  auto Parent = TTestParent::Create(Storage.get(), GuidB);
  // The raw pointer is taken before release hands the object over to the list, which owns it from
  // then on.
  TTestParent* P = Parent.get();
  Storage->Items->Add(Parent.release());
  P->Partner = A;
  P->Title = u"p";
  // The same item is owned by Items and only referred to by Refs and Partner. In the text the
  // owner has the full element, the others just class and ID.
  Storage->Refs->Add(A);
  Storage->Single = TTestItem::Create(Storage.get(), GuidC);
  Storage->Ref = P;
  // Clears the storage's own stamps to keep the root short. The two lists and the objects keep
  // theirs, as they are data objects as well.
  Storage->SetChanged(0);
  Storage->SetCreated(0);
  Storage->SetFileVersion(0);
  const std::string ItemStamps = Stamps("        ");
  const std::string Expected = Document(
      "  <Items>\n" + Stamps("    ") +
      "    <Items>\n"
      "      <Item Class=\"TestItem\" ID=\"{A0000000-0000-0000-0000-000000000001}\">\n"
      "        <Version>2</Version>\n" +
      ItemStamps +
      "        <Name>a</Name>\n"
      "        <Value>7</Value>\n"
      "      </Item>\n"
      "      <Item Class=\"TestParent\" ID=\"{B0000000-0000-0000-0000-000000000002}\">\n" +
      ItemStamps +
      "        <Title>p</Title>\n"
      "        <Partner Class=\"TestItem\" ID=\"{A0000000-0000-0000-0000-000000000001}\" />\n"
      "      </Item>\n"
      "    </Items>\n"
      "  </Items>\n"
      "  <Refs>\n" +
      Stamps("    ") +
      "    <Items>\n"
      "      <Item Class=\"TestItem\" ID=\"{A0000000-0000-0000-0000-000000000001}\" />\n"
      "    </Items>\n"
      "  </Refs>\n"
      "  <Single Class=\"TestItem\" ID=\"{C0000000-0000-0000-0000-000000000003}\">\n" +
      Stamps("    ") +
      "  </Single>\n"
      "  <Ref Class=\"TestParent\" ID=\"{B0000000-0000-0000-0000-000000000002}\" />\n");
  EXPECT_EQ(Saved(*Storage), Expected);

  auto Copy = TTestStorage::Create();
  LoadText(*Copy, Expected);
  EXPECT_EQ(Saved(*Copy), Expected);
  // The second entry is the parent, which is no TTestItem and shows as # in the list of names.
  EXPECT_EQ(Names(*Copy->Items), "a,#");
  EXPECT_EQ(Copy->Item(0)->ID(), GuidA);
  EXPECT_EQ(Copy->Item(0)->Version(), 2);
  // The reference must lead to the very object read into Items, not to an equal copy, so pointers
  // are compared.
  EXPECT_EQ(Copy->Refs->GetItem(0), Copy->Item(0));
  EXPECT_EQ(Copy->Ref, Copy->Items->GetItem(1));
  EXPECT_EQ(static_cast<TTestParent*>(Copy->Ref)->Partner, Copy->Item(0));
  EXPECT_EQ(Copy->Single->ID(), GuidC);
  EXPECT_EQ(Copy->Single->Owner(), Copy.get());
  // Nothing is left in the storage's keeping: each object made for a reference has found its owner
  // by the end of the load.
  EXPECT_EQ(Copy->HeldObjectCount(), 0);
}

// A document of every kind of ownership: items, an item that owns a list of
// items that own lists, forward and backward references, a single object.
TTesselDataPtr<TTestStorage> RichStorage(bool WithDuplicate = true) {
  auto Storage = TTestStorage::Create();
  for (int I = 0; I < 3; ++I) {
    // Names i0, i1, i2 with the values -5, 5 and 15, so that a negative number is among them.
    Storage->AddItem(u"i" + UString(1, static_cast<char16_t>(u'0' + I)), I * 10 - 5);
  }
  auto Parent = TTestParent::Create(Storage.get());
  TTestParent* P = Parent.get();
  // Inserting at the front moves the three items up by one: from here on Item(1) is i0 and Item(3)
  // is i2.
  Storage->Items->Insert(0, Parent.release());
  // Blanks at both ends and a CR LF inside, which would be lost if the text were trimmed or its
  // line breaks normalised.
  P->Title = u" spaced\r\ntitle ";
  P->Partner = Storage->Item(3); // read after the parent: a placeholder first
  auto Child = TTestParent::Create(Storage.get());
  TTestParent* C = Child.get();
  P->Children->Add(Child.release());
  C->Partner = Storage->Item(1);
  TTesselDataPtr<TTestItem> Grandchild = TTestItem::Create(Storage.get());
  Grandchild->Name = u"grandchild";
  C->Children->Add(Grandchild.release());
  Storage->Refs->Add(Storage->Item(2));
  Storage->Refs->Add(C);
  if (WithDuplicate) {
    Storage->Refs->Add(Storage->Item(2)); // a reference list may hold one twice
  }
  Storage->Single = TTestItem::Create(Storage.get());
  static_cast<TTestItem*>(Storage->Single.get())->Name = u"single";
  // Refers to an object three lists deep, so the reader must find it by ID wherever in the storage
  // it is owned.
  Storage->Ref = C->Children->GetItem(0);
  Storage->SetFileVersion(42);
  Storage->Item(1)->SetChangedBy(u"someone");
  // A quarter of a day is six o'clock exactly, so the stamp survives the text to the last bit and
  // can be compared with ==.
  Storage->Item(1)->SetChanged(45000.25);
  return Storage;
}

TEST_F(TesselDataXMLTest, ARoundTripKeepsEveryObjectReferenceAndOrder) {
  SetClock(nullptr); // stamps of their own
  auto Storage = RichStorage();
  const std::string Text = Saved(*Storage);

  auto Copy = TTestStorage::Create();
  // Must disappear: loading replaces the contents and does not add to them. The count of 4 and the
  // tally of living items at the end depend on it.
  Copy->AddItem(u"old");
  LoadText(*Copy, Text);
  EXPECT_EQ(Saved(*Copy), Text);
  EXPECT_EQ(Copy->FileVersion(), 42);
  ASSERT_EQ(Copy->Items->Count(), 4);
  for (std::int32_t I = 0; I < 4; ++I) {
    TTesselDataObject* Item = Copy->Items->GetItem(I);
    EXPECT_EQ(Item->ID(), Storage->Items->GetItem(I)->ID());
    // An object in a list belongs to the list and not to the storage, whereas an object in a field
    // such as Single has the storage as its owner.
    EXPECT_EQ(Item->Owner(), Copy->Items.get());
    EXPECT_EQ(Copy->ObjectRegistry().GetObject(Item->ID()), Item);
  }
  auto* P = static_cast<TTestParent*>(Copy->Items->GetItem(0));
  EXPECT_EQ(P->Title, u" spaced\r\ntitle ");
  EXPECT_EQ(P->Partner, Copy->Item(3));
  ASSERT_EQ(P->Children->Count(), 1);
  auto* C = static_cast<TTestParent*>(P->Children->GetItem(0));
  EXPECT_EQ(C->Owner(), P->Children.get());
  EXPECT_EQ(C->Partner, Copy->Item(1));
  EXPECT_EQ(Names(*C->Children), "grandchild");
  // The lists the read made are registered when it ends.
  EXPECT_EQ(Copy->ObjectRegistry().GetObject(P->Children->ID()), P->Children.get());
  EXPECT_EQ(Copy->ObjectRegistry().GetObject(C->Children->ID()), C->Children.get());
  EXPECT_EQ(Copy->Ref, C->Children->GetItem(0));
  EXPECT_EQ(Copy->Refs->Count(), 3);
  EXPECT_EQ(Copy->Refs->GetItem(0), Copy->Item(2));
  EXPECT_EQ(Copy->Refs->GetItem(1), C);
  EXPECT_EQ(Copy->Refs->GetItem(2), Copy->Item(2));
  EXPECT_EQ(Copy->Item(1)->ChangedBy(), u"someone");
  EXPECT_EQ(Copy->Item(1)->Changed(), 45000.25);
  EXPECT_EQ(Copy->HeldObjectCount(), 0);
  // Each storage has five items: i0, i1, i2, the grandchild and the single one. The parents are
  // not counted, and a sixth in the copy would be the old item or a placeholder that was not
  // reused.
  EXPECT_EQ(AliveItems, 2 * 5);
}

TEST_F(TesselDataXMLTest, XMLToBinaryToXMLGivesTheSameText) {
  SetClock(nullptr);
  // The binary reader takes a reference only once per list.
  const std::string Text = Saved(*RichStorage(false));
  // The second storage is filled from XML and the third from the binary form of the second, so a
  // property that either format drops or changes makes the final text differ.
  auto FromXML = TTestStorage::Create();
  LoadText(*FromXML, Text);
  TTesselMemoryStream Binary;
  SaveStorageToBinaryStream(*FromXML, Binary);
  // Saving leaves the position at the end of the data; without going back the binary reader would
  // find nothing.
  Binary.SetPosition(0);
  auto FromBinary = TTestStorage::Create();
  LoadStorageFromBinaryStream(*FromBinary, Binary);
  EXPECT_EQ(Saved(*FromBinary), Text);
}

TEST_F(TesselDataXMLTest, LoadingLeavesModifiedTheChangeLogAndTheStampsAlone) {
  SetClock(nullptr);
  const auto Source = RichStorage();
  const std::string Text = Saved(*Source);
  // Tried with both states, since a load that always cleared or always set the flag would pass
  // with one of them.
  for (const bool Modified : {false, true}) {
    SCOPED_TRACE(Modified);
    auto Copy = TTestStorage::Create();
    // With the log active, any property set through the recording path during the load would show
    // up as an operation.
    Copy->ChangeLog().Activate();
    Copy->SetModified(Modified);
    LoadText(*Copy, Text);
    EXPECT_EQ(Copy->Modified(), Modified);
    EXPECT_EQ(Copy->ChangeLog().OperationCount(), 0);
    // Locks taken for the load must be given back, or the log would stay silent for all later
    // changes.
    EXPECT_EQ(Copy->ChangeLog().LockCount(), 0);
    EXPECT_FALSE(Copy->IsChangeTrackingLocked());
    EXPECT_EQ(Copy->FileVersion(), 42);
    // The owner of a list read with its items keeps the stamp it was read with.
    EXPECT_EQ(FormatISODateTime(false, Copy->Items->GetItem(0)->Changed()),
              FormatISODateTime(false, Source->Items->GetItem(0)->Changed()));
    EXPECT_EQ(FormatISODateTime(false, Copy->Items->Changed()),
              FormatISODateTime(false, Source->Items->Changed()));
  }
}

// Lists nested deeper than the reader keeps the stamps of their owners
// without allocating: every owner on the way keeps the stamps it was read with.
TEST_F(TesselDataXMLTest, DeeplyNestedListsLeaveEveryOwnersStamps) {
  SetClock(nullptr);
  auto Source = TTestStorage::Create();
  std::vector<TTesselDataAbstractObject*> Chain;
  TTesselDataList* Into = Source->Items.get();
  // Builds six parents, each the only child of the one before. The chain takes a parent and its
  // list in turn, so even places hold parents and odd places their lists.
  for (int Level = 0; Level < 6; ++Level) {
    TTesselDataPtr<TTestParent> Parent = TTestParent::Create(Source.get());
    TTestParent* const Made = Parent.get();
    Into->Add(Parent.release());
    Chain.push_back(Made);
    Chain.push_back(Made->Children.get());
    Into = Made->Children.get();
  }
  Into->Add(TTestItem::Create(Source.get()).release()); // an empty list is not written
  for (std::size_t I = 0; I < Chain.size(); ++I) {
    // Set once the whole tree stands, so nothing done while building it can overwrite them. Each
    // stamp is one day after the last and each name has its own number, so stamps given to the
    // wrong owner are noticed.
    Chain[I]->SetChanged(EncodeDateTime(2024, 1, 1, 0, 0, 0, 0) + static_cast<double>(I));
    Chain[I]->SetChangedBy(u"Bearbeiter " + IntToStr(static_cast<std::int32_t>(I)));
  }
  auto Copy = TTestStorage::Create();
  LoadText(*Copy, Saved(*Source));
  TTesselDataList* From = Copy->Items.get();
  // Walks down the copy two places at a time, one level per step, in step with the chain.
  for (std::size_t I = 0; I < Chain.size(); I += 2) {
    ASSERT_EQ(From->Count(), 1) << "level " << I / 2;
    auto* const Parent = static_cast<TTestParent*>(From->GetItem(0));
    for (const TTesselDataAbstractObject* Read :
         {static_cast<TTesselDataAbstractObject*>(Parent),
          static_cast<TTesselDataAbstractObject*>(Parent->Children.get())}) {
      const TTesselDataAbstractObject* const Written = Chain[Read == Parent ? I : I + 1];
      EXPECT_EQ(FormatISODateTime(false, Read->Changed()),
                FormatISODateTime(false, Written->Changed()));
      EXPECT_EQ(Read->ChangedBy(), Written->ChangedBy());
    }
    From = Parent->Children.get();
  }
}

TEST_F(TesselDataXMLTest, TheTextIsWhatTheXMLLibraryWritesForTheSameDocument) {
  SetClock(nullptr);
  auto Storage = RichStorage();
  auto* P = static_cast<TTestParent*>(Storage->Items->GetItem(0));
  // Adds the characters that need escaping to the title, since those are where two writers are
  // most likely to differ.
  P->Title = u"a&b <c> \"d\" \x01\r\n";
  const std::string Text = Saved(*Storage);
  // Parsed and saved again by the library, escapes left as they are.
  pugi::xml_document Document;
  // Entity decoding is left out of the flags, so references stay as raw text, and saving without
  // escapes puts them back unchanged. Decoding them here would hide a difference in how the two
  // sides escape.
  ASSERT_TRUE(Document.load_buffer(Text.data(), Text.size(),
                                   pugi::parse_cdata | pugi::parse_eol | pugi::parse_declaration |
                                       pugi::parse_ws_pcdata_single,
                                   pugi::encoding_utf8));
  std::ostringstream Again;
  // Two blanks of indentation, the byte order mark and UTF-8 are the form our writer produces;
  // with any other option the two texts could not match.
  Document.save(Again, "  ", pugi::format_indent | pugi::format_write_bom | pugi::format_no_escapes,
                pugi::encoding_utf8);
  EXPECT_EQ(Again.str(), Text);
}

TEST_F(TesselDataXMLTest, NothingReachesTheStreamBeforeTheWriterFinishes) {
  TTesselMemoryStream Stream;
  {
    TTesselDataObjectXMLWriter Writer(nullptr, Stream, true);
    Writer.WriteString(u"T", u"x");
    // Holding the text back is what allows a write that fails half way to leave its target stream
    // untouched.
    EXPECT_EQ(Stream.GetSize(), 0);
  } // freeing the writer finishes the document
  EXPECT_EQ(TextOf(Stream), Document("  <T>x</T>\n"));
  // A writer freed while an error passes writes nothing.
  TTesselMemoryStream Failed;
  try {
    TTesselDataObjectXMLWriter Writer(nullptr, Failed, true);
    Writer.WriteString(u"T", u"x");
    // The writer is destroyed while the exception unwinds the block, and its destructor has to
    // tell this from a normal end of scope.
    throw EConvertError(u"failed");
  } catch (const EConvertError&) {
  }
  EXPECT_EQ(Failed.GetSize(), 0);
}

TEST_F(TesselDataXMLTest, AForwardReferenceMakesAPlaceholderThatTheWholeReadFills) {
  auto Storage = TTestStorage::Create();
  auto Parent = TTestParent::Create(Storage.get());
  TTestParent* P = Parent.get();
  Storage->Items->Add(Parent.release());
  // The parent stands first in the list and refers to an item that follows it, so the reader meets
  // the ID before the object itself.
  P->Partner = Storage->AddItem(u"later", 9);

  auto Copy = TTestStorage::Create();
  TTextReader Reader(Saved(*Storage), Copy.get());
  TTesselDataList& Items = Reader->ReadDataList(u"Items", *Copy->Items);
  ASSERT_EQ(Items.Count(), 2);
  EXPECT_EQ(static_cast<TTestParent*>(Items.GetItem(0))->Partner, Items.GetItem(1));
  EXPECT_EQ(Copy->Item(1)->Value, 9);
  EXPECT_EQ(Copy->HeldObjectCount(), 0);
}

TEST_F(TesselDataXMLTest, AReferenceNeverReadWholeStaysWithTheStorage) {
  auto Copy = TTestStorage::Create();
  LoadText(*Copy,
           Document("  <Ref Class=\"TestItem\" ID=\"{A0000000-0000-0000-0000-000000000001}\" "
                    "/>\n"));
  ASSERT_NE(Copy->Ref, nullptr);
  EXPECT_EQ(Copy->Ref->ID(), GuidA);
  // No element ever gave this object an owner, so the storage keeps it. Otherwise the reference
  // would dangle or the object would leak.
  EXPECT_TRUE(Copy->HoldsObject(Copy->Ref));
  EXPECT_EQ(AliveItems, 1);
  // Clearing the storage also frees the objects it merely holds, not just those in its lists and
  // fields.
  Copy->Clear();
  EXPECT_EQ(AliveItems, 0);
}

TEST_F(TesselDataXMLTest, AnObjectReadIntoItselfIsKeptAnotherIsReplaced) {
  auto Storage = TTestStorage::Create();
  auto Own = TTestItem::Create(Storage.get(), GuidA);
  // Remembered to tell the same object from an equal one after ownership has passed through the
  // reader and back.
  TTestItem* Kept = Own.get();
  {
    TTextReader Reader(Document("  <S Class=\"TestItem\" ID=\"{A0000000-0000-0000-0000-"
                                "000000000001}\">\n    <Name>n</Name>\n  </S>\n"),
                       Storage.get());
    // The ID in the document is the one of the object handed in, so that object is filled in place
    // and returned. Pointers to it held elsewhere stay valid.
    Own = Reader->ReadDataObject<TTestItem>(u"S", std::move(Own));
    EXPECT_EQ(Own.get(), Kept);
    EXPECT_EQ(Own->Name, u"n");
    // Without the element the given object comes back.
    Own = Reader->ReadDataObject<TTestItem>(u"Missing", std::move(Own));
    EXPECT_EQ(Own.get(), Kept);
  }
  TTextReader Other(Document("  <S Class=\"TestItem\" ID=\"{B0000000-0000-0000-0000-"
                             "000000000002}\" />\n"),
                    Storage.get());
  // Another ID means another object: the reader returns a new one, and the one handed in is freed
  // and leaves the registry.
  Own = Other->ReadDataObject<TTestItem>(u"S", std::move(Own));
  EXPECT_EQ(Own->ID(), GuidB);
  EXPECT_EQ(Storage->ObjectRegistry().GetObject(GuidA), nullptr); // the old one was freed
  EXPECT_EQ(AliveItems, 1);
}

TEST_F(TesselDataXMLTest, AListWithoutItsElementIsEmptiedAndReset) {
  auto Storage = TTestStorage::Create();
  Storage->AddItem(u"a");
  TTextReader Reader(Document(""), Storage.get());
  // A list object itself is never replaced, so with no element it is emptied in place, and its
  // items are freed because the list owns them.
  Reader->ReadDataList(u"Items", *Storage->Items);
  EXPECT_TRUE(Storage->Items->IsEmpty());
  EXPECT_EQ(AliveItems, 0);
}

// Never registered: its public name belongs to TTestItem in the registry.
class TTwinItem : public TTesselDataObject {
  VELORA_DATA_CLASS(TTwinItem, TTesselDataObject, u"TestItem", u"Zwilling")
};

TEST_F(TesselDataXMLTest, TwoClassesOfOnePublicNameMeetUnderOneGUID) {
  auto Storage = TTestStorage::Create();
  Storage->Adopt(TTwinItem::Create(Storage.get(), GuidA));
  TTextReader Reader(Document("  <R Class=\"TestItem\" ID=\"{A0000000-0000-0000-0000-"
                              "000000000001}\" />\n"),
                     Storage.get());
  // The registry would resolve the name to TTestItem, but the ID already belongs to a TTwinItem.
  // The object is accepted because the check goes by public name, which is the same for both
  // classes.
  EXPECT_EQ(Reader->ReadDataObjectRef<TTesselDataObject>(u"R"),
            Storage->ObjectRegistry().GetObject(GuidA));
}

// Ten classes, more than the reader keeps names of, one of them not ASCII.
#define VELORA_NAMED_ITEM(N, NAME)                                                                 \
  class TNamedItem##N : public TTesselDataObject {                                                 \
    VELORA_DATA_CLASS(TNamedItem##N, TTesselDataObject, NAME, u"Benanntes Objekt")                 \
  };
VELORA_NAMED_ITEM(0, u"Named0")
VELORA_NAMED_ITEM(1, u"Named1")
VELORA_NAMED_ITEM(2, u"Named2")
VELORA_NAMED_ITEM(3, u"Named3")
VELORA_NAMED_ITEM(4, u"Named4")
VELORA_NAMED_ITEM(5, u"Named5")
VELORA_NAMED_ITEM(6, u"Named6")
VELORA_NAMED_ITEM(7, u"Named7")
VELORA_NAMED_ITEM(8, u"Named8")
VELORA_NAMED_ITEM(9, u"Gepr\u00FCftes")
#undef VELORA_NAMED_ITEM

// For each of the classes: how to make one, its data class, its registration.
template <class... TClasses> struct TNamedItems {
  using TMake = TTesselDataPtr<TTesselDataObject> (*)(TTesselDataStorage*);
  // The pack expands to one function per class, in the order of the template arguments. The same
  // index therefore fits Makers and Classes.
  static constexpr TMake Makers[] = {[](TTesselDataStorage* AStorage) {
    return TTesselDataPtr<TTesselDataObject>(TClasses::Create(AStorage));
  }...};
  static inline const TTesselDataClass* const Classes[] = {&TClasses::StaticDataClass()...};
  // The comma fold registers the classes one after the other, from left to right.
  static void Register() { (DataClassRegistry().AddClass<TClasses>(), ...); }
};

// Objects and references whose classes take turns, in cycles longer and
// shorter than the names the reader keeps, each read as its own class.
TEST_F(TesselDataXMLTest, ClassNamesTakingTurnsEachReadTheirClass) {
  using TNamed = TNamedItems<TNamedItem0, TNamedItem1, TNamedItem2, TNamedItem3, TNamedItem4,
                             TNamedItem5, TNamedItem6, TNamedItem7, TNamedItem8, TNamedItem9>;
  const auto& Makers = TNamed::Makers;
  const auto& Classes = TNamed::Classes;
  TNamed::Register();
  // Cycles of 10, 3 and 9 classes, the references in another order.
  std::vector<std::size_t> Kinds;
  for (std::size_t I = 0; I < 30; ++I) {
    Kinds.push_back(I % 10);
  }
  for (std::size_t I = 0; I < 12; ++I) {
    // Yields 7, 8, 9, 7 and so on, as I * 4 leaves the remainders 0, 1, 2 in turn. This cycle is
    // short and includes the name that is not ASCII.
    Kinds.push_back((I * 4) % 3 + 7);
  }
  for (std::size_t I = 0; I < 27; ++I) {
    Kinds.push_back(I % 9);
  }
  auto Storage = TTestStorage::Create();
  for (const std::size_t Kind : Kinds) {
    Storage->Items->Add(Makers[Kind](Storage.get()).release());
  }
  // Every second item from the back: places 68, 66, down to 0 of the 69 items, 35 references in
  // all. Their classes thus alternate in another rhythm than those of the items.
  for (std::int32_t I = Storage->Items->Count() - 1; I >= 0; I -= 2) {
    Storage->Refs->Add(Storage->Items->GetItem(I));
  }
  auto Copy = TTestStorage::Create();
  LoadText(*Copy, Saved(*Storage));
  ASSERT_EQ(Copy->Items->Count(), Storage->Items->Count());
  for (std::int32_t I = 0; I < Copy->Items->Count(); ++I) {
    // Addresses of class descriptions are compared, so a name mistaken for a similar one, such as
    // Named1 for Named2, is caught.
    EXPECT_EQ(&Copy->Items->GetItem(I)->DataClassType(),
              Classes[Kinds[static_cast<std::size_t>(I)]])
        << "item " << I;
    EXPECT_EQ(Copy->Items->GetItem(I)->ID(), Storage->Items->GetItem(I)->ID());
  }
  ASSERT_EQ(Copy->Refs->Count(), Storage->Refs->Count());
  for (std::int32_t I = 0; I < Copy->Refs->Count(); ++I) {
    EXPECT_EQ(Copy->Refs->GetItem(I),
              Copy->ObjectRegistry().GetObject(Storage->Refs->GetItem(I)->ID()))
        << "reference " << I;
  }
  // Both storages go before the classes leave the registry, so none of their objects outlives the
  // registration of its class.
  Copy.reset();
  Storage.reset();
  for (const TTesselDataClass* Class : Classes) {
    DataClassRegistry().RemoveClass(*Class);
  }
}

// --- Refused documents -----------------------------------------------------------------------

TEST_F(TesselDataXMLTest, MissingElementsAndAttributesNameTheirNode) {
  // A parent whose Children element gets its content from the test in place of the marker, to show
  // the full path of a node deep inside the document.
  const std::string Item =
      "  <Items>\n    <Items>\n      <Item Class=\"TestParent\" ID=\"{A0000000-0000-0000-0000-"
      "000000000001}\">\n        <Children>\n%s        </Children>\n      </Item>\n    </Items>\n"
      "  </Items>\n";
  auto Nested = [&](const std::string& AInner) {
    std::string Text = Item;
    Text.replace(Text.find("%s"), 2, AInner);
    return Document(Text);
  };
  struct TCase {
    const char* Name;
    std::string Text;
    std::u16string Message;
  };
  // The path names the node where the cursor stands. An item without its class fails before it is
  // entered, so the path ends at the list, while a field such as Single or Ref is entered first
  // and is part of its own path.
  const TCase Cases[] = {
      {"an item without its class",
       Document("  <Items>\n    <Items>\n      <Item />\n    "
                "</Items>\n  </Items>\n"),
       u"Knoten /Storage/Items/Items konnte nicht gelesen werden: XML-Attribut \"Class\" "
       u"erwartet."},
      {"an object without its ID", Document("  <Single Class=\"TestItem\" />\n"),
       u"Knoten /Storage/Single konnte nicht gelesen werden: XML-Attribut \"ID\" erwartet."},
      {"a reference without its ID", Document("  <Ref Class=\"TestItem\" />\n"),
       u"Knoten /Storage/Ref konnte nicht gelesen werden: XML-Attribut \"ID\" erwartet."},
      {"a list without Items", Nested(""),
       u"Knoten /Storage/Items/Items/Item/Children konnte nicht gelesen werden: XML-Tag "
       u"\"Items\" erwartet."},
      {"an empty class name",
       Document("  <Single Class=\"\" ID=\"{A0000000-0000-0000-0000-"
                "000000000001}\" />\n"),
       u"Kein Klassenname gefunden."},
      {"an unknown class",
       Document("  <Ref Class=\"Foo\" ID=\"{A0000000-0000-0000-0000-"
                "000000000001}\" />\n"),
       u"Klasse \"Foo\" wurde nicht registriert."},
      {"items of a plain list may be of any data class",
       Nested("          <Items>\n            <Item Class=\"OtherItem\" ID=\"{B0000000-0000-"
              "0000-0000-000000000002}\" />\n          </Items>\n"),
       u""},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // A new storage for each row, since a failed load may leave the objects it had read up to
    // then.
    auto Storage = TTestStorage::Create();
    const std::u16string Message =
        ErrorOf<ETesselDataObjectReaderError>([&] { LoadText(*Storage, C.Text); });
    if (C.Message.empty()) {
      // Items of a plain data list may be of any data class.
      EXPECT_EQ(Message, u"no error");
    } else {
      EXPECT_EQ(Message, C.Message);
    }
  }
}

TEST_F(TesselDataXMLTest, APlainReadOfAMissingElementNamesTheCursor) {
  auto Storage = TTestStorage::Create();
  TTextReader Reader(Document("  <Single Class=\"TestItem\" ID=\"{A0000000-0000-0000-0000-"
                              "000000000001}\" />\n"),
                     Storage.get());
  // Without a default the element is required. The path is that of the cursor, still at the root,
  // although the document does have a child object.
  EXPECT_EQ(ErrorOf<ETesselDataObjectReaderError>([&] { Reader->ReadInt64(u"Version"); }),
            u"Knoten /Storage konnte nicht gelesen werden: XML-Tag \"Version\" erwartet.");
  // A brush's parts are required inside it.
  TTextReader Brush(Document("  <B>\n    <Color>1</Color>\n  </B>\n"));
  // The default brush replaces an absent element as a whole, but it does not fill gaps in one that
  // is there. An incomplete brush is an error, reported with the path inside it.
  EXPECT_EQ(ErrorOf<ETesselDataObjectReaderError>([&] { Brush->ReadVclBrush(u"B", TBrush{}); }),
            u"Knoten /Storage/B konnte nicht gelesen werden: XML-Tag \"Styles\" erwartet.");
  EXPECT_EQ(Brush->CursorPath(), u"/Storage"); // the cursor came back
}

TEST_F(TesselDataXMLTest, ObjectsInThePlaceOfOthersAreRefused) {
  auto Storage = TTestStorage::Create();
  TTestItem* A = Storage->AddItem(u"a");
  A->SetID(GuidA);
  // An object of another class that the storage holds without a list or field owning it, for the
  // row where the class is right for the document but wrong for the caller.
  Storage->Adopt(TOtherItem::Create(Storage.get(), GuidC));
  const std::string IDA = "ID=\"{A0000000-0000-0000-0000-000000000001}\"";
  const std::string IDC = "ID=\"{C0000000-0000-0000-0000-000000000003}\"";
  // The list got its ID when it was created, so the attribute has to be built from it at run time.
  const std::string IDList = ToUtf8(u"ID=\"" + Storage->Refs->IDAsString() + u"\"");
  struct TCase {
    const char* Name;
    std::string Element;
    // Chooses the read: true reads a reference, false an owned object. An object that already has
    // an owner may be referred to but not owned a second time.
    bool Reference;
    std::u16string Message;
  };
  const TCase Cases[] = {
      {"an item of a list, as an owned object", "<T Class=\"TestItem\" " + IDA + " />", false,
       u"Das Objekt {A0000000-0000-0000-0000-000000000001} aus dem Datenstrom geh\u00F6rt bereits "
       u"zu einem anderen Objekt."},
      {"a list, as an object", "<T Class=\"TestItem\" " + IDList + " />", false,
       u"Das Objekt " + Storage->Refs->IDAsString() +
           u" aus dem Datenstrom ist kein Objekt der Klasse \"TestItem\"."},
      {"a list, as a reference", "<T Class=\"TestItem\" " + IDList + " />", true,
       u"Das Objekt " + Storage->Refs->IDAsString() +
           u" aus dem Datenstrom ist kein Objekt der Klasse \"TestItem\"."},
      {"an item under another class's name", "<T Class=\"OtherItem\" " + IDA + " />", true,
       u"Das Objekt {A0000000-0000-0000-0000-000000000001} aus dem Datenstrom ist kein Objekt der "
       u"Klasse \"OtherItem\"."},
      {"another class than the caller expects", "<T Class=\"OtherItem\" " + IDC + " />", true,
       u"Das Objekt {C0000000-0000-0000-0000-000000000003} aus dem Datenstrom ist kein Objekt der "
       u"Klasse \"TestItem\"."},
      {"a new object of another class than expected",
       "<T Class=\"OtherItem\" ID=\"{B0000000-0000-0000-0000-000000000002}\" />", false,
       u"Das Objekt {B0000000-0000-0000-0000-000000000002} aus dem Datenstrom ist kein Objekt der "
       u"Klasse \"TestItem\"."},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // All rows use the same storage, so a refused read that changed it would disturb the rows
    // after it or the final check of the names.
    TTextReader Reader(Document("  " + C.Element + "\n"), Storage.get());
    EXPECT_EQ(ErrorOf<ETesselDataObjectReaderError>([&] {
                if (C.Reference) {
                  Reader->ReadDataObjectRef<TTestItem>(u"T");
                } else {
                  Reader->ReadDataObject<TTestItem>(u"T", nullptr);
                }
              }),
              C.Message);
  }
  // The item is still in its list after all the refusals, neither taken over nor freed.
  EXPECT_EQ(Names(*Storage->Items), "a");
}

TEST_F(TesselDataXMLTest, AnObjectReadWholeTwiceIsRefused) {
  const std::string Item = "      <Item Class=\"TestItem\" ID=\"{A0000000-0000-0000-0000-"
                           "000000000001}\" />\n";
  struct TCase {
    const char* Name;
    std::string Text;
  };
  const TCase Cases[] = {
      {"twice in one list",
       Document("  <Items>\n    <Items>\n" + Item + Item + "    </Items>\n  </Items>\n")},
      {"in a list and as the single object",
       Document("  <Items>\n    <Items>\n" + Item + "    </Items>\n  </Items>\n" +
                "  <Single Class=\"TestItem\" ID=\"{A0000000-0000-0000-0000-000000000001}\" />\n")},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto Storage = TTestStorage::Create();
    EXPECT_EQ(ErrorOf<ETesselDataObjectReaderError>([&] { LoadText(*Storage, C.Text); }),
              u"Das Objekt {A0000000-0000-0000-0000-000000000001} aus dem Datenstrom geh\u00F6rt "
              u"bereits zu einem anderen Objekt.");
    // The first reading stands and the second is refused. The load does not roll back, so the
    // storage keeps what had been read before the error.
    EXPECT_EQ(Storage->Items->Count(), 1);
  }
}

TEST_F(TesselDataXMLTest, APicturesSizeMustMatchItsText) {
  struct TCase {
    const char* Element;
    std::u16string Message;
  };
  // Three bytes come out of AQID, and the declared size must be exactly that, neither more nor
  // less. The first row declares nearly 2 GiB for them and gets the same plain error. Without the
  // attribute the path ends at the parent, because the picture's node is not entered.
  const TCase Cases[] = {
      {"<P Size=\"2147483647\">AQID</P>",
       u"Knoten /Storage/P konnte nicht gelesen werden: Das Bild enth\u00E4lt 3 Bytes, angegeben "
       u"sind 2147483647."},
      {"<P Size=\"4\">AQID</P>",
       u"Knoten /Storage/P konnte nicht gelesen werden: Das Bild enth\u00E4lt 3 Bytes, angegeben "
       u"sind 4."},
      {"<P Size=\"2\">AQID</P>",
       u"Knoten /Storage/P konnte nicht gelesen werden: Das Bild enth\u00E4lt 3 Bytes, angegeben "
       u"sind 2."},
      {"<P Size=\"1\" />",
       u"Knoten /Storage/P konnte nicht gelesen werden: Das Bild enth\u00E4lt 0 Bytes, angegeben "
       u"sind 1."},
      {"<P>AQID</P>",
       u"Knoten /Storage konnte nicht gelesen werden: XML-Attribut \"Size\" erwartet."},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Element);
    TTextReader Reader(Document(std::string("  ") + C.Element + "\n"));
    auto Given = std::make_unique<TBitmap>();
    EXPECT_EQ(ErrorOf<ETesselDataObjectReaderError>(
                  [&] { Reader->ReadVclGraphic(u"P", TBitmap::StaticClass(), std::move(Given)); }),
              C.Message);
  }
  // Line breaks in the text are no bytes; a size of 0 or less gives no picture.
  TTextReader Reader(Document("  <P Size=\"3\">AQ\n  ID</P>\n  <Q Size=\"-1\">AQID</Q>\n"));
  EXPECT_EQ(Reader->ReadVclGraphic(u"P", TBitmap::StaticClass(), nullptr)->Image(),
            (std::vector<std::uint8_t>{1, 2, 3}));
  // Here the text does hold data, but the size decides: nothing is decoded, and the graphic handed
  // in is not returned either.
  EXPECT_EQ(Reader->ReadVclGraphic(u"Q", TBitmap::StaticClass(), std::make_unique<TBitmap>()),
            nullptr);
}

TEST_F(TesselDataXMLTest, ADocumentThatIsNoXMLLeavesTheStorageAlone) {
  auto Storage = TTestStorage::Create();
  Storage->AddItem(u"kept");
  struct TCase {
    const char* Text;
    std::u16string Message;
  };
  // The number is the byte offset the XML library reports. In the first row the root tag takes
  // bytes 0 to 8 and the tag of A bytes 9 to 11, so 14 is the B of the wrong end tag.
  const TCase Cases[] = {
      {"<Storage><A></B></Storage>",
       u"Das XML-Dokument kann nicht gelesen werden: Start-end tags mismatch (Byte 14)."},
      {"", u"Das XML-Dokument kann nicht gelesen werden: No document element found (Byte 0)."},
      {"<Storage>",
       u"Das XML-Dokument kann nicht gelesen werden: Start-end tags mismatch (Byte 8)."},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Text);
    EXPECT_EQ(ErrorOf<ETesselXMLParseError>([&] { LoadText(*Storage, C.Text); }), C.Message);
    // Parsing finishes before the storage is reset, so a text that is not XML costs the user
    // nothing of the loaded data.
    EXPECT_EQ(Names(*Storage->Items), "kept");
  }
}

TEST_F(TesselDataXMLTest, ADocumentAboveTheSizeLimitIsRefusedBeforeParsing) {
  auto Storage = TTestStorage::Create();
  Storage->AddItem(u"kept");
  const std::string Text = Saved(*Storage);
  TTesselDataXMLLimits Limits;
  // One byte less than the document needs, to test the limit at its exact edge.
  Limits.MaxInputSize = static_cast<std::int64_t>(Text.size()) - 1;
  EXPECT_EQ(ErrorOf<ETesselDataObjectReaderError>([&] { LoadText(*Storage, Text, Limits); }),
            u"Das XML-Dokument ist gr\u00F6\u00DFer als die erlaubten " +
                IntToStr(Limits.MaxInputSize) + u" Bytes.");
  // A source that cannot tell its length is cut off as it arrives.
  const std::string Packed = ZCompress(Text, 9);
  TReadOnlyMemoryStream Zip(Packed.data(), static_cast<std::int64_t>(Packed.size()));
  // The decompressed length is not known in advance, so the limit cannot be checked up front and
  // has to apply to the bytes as they come in.
  TTesselZDecompressionStream Unpacked(Zip);
  EXPECT_EQ(ErrorOf<ETesselDataObjectReaderError>(
                [&] { LoadStorageFromXMLStream(*Storage, Unpacked, Limits); }),
            u"Das XML-Dokument ist gr\u00F6\u00DFer als die erlaubten " +
                IntToStr(Limits.MaxInputSize) + u" Bytes.");
  EXPECT_EQ(Names(*Storage->Items), "kept");
  // Within the limit both kinds of source load.
  Limits.MaxInputSize = static_cast<std::int64_t>(Text.size());
  LoadText(*Storage, Text, Limits);
  // New streams over the same packed bytes, as the first pair has already been read from.
  TReadOnlyMemoryStream Zip2(Packed.data(), static_cast<std::int64_t>(Packed.size()));
  TTesselZDecompressionStream Unpacked2(Zip2);
  LoadStorageFromXMLStream(*Storage, Unpacked2, Limits);
  EXPECT_EQ(Names(*Storage->Items), "kept");
}

// Only the "Item" children of a list's "Items" are its items; other
// elements and text between them are passed over.
TEST_F(TesselDataXMLTest, AListReadsOnlyItsItemElements) {
  auto Storage = TTestStorage::Create();
  Storage->AddItem(u"eins");
  Storage->AddItem(u"zwei");
  Storage->AddItem(u"drei");
  std::string Text = Saved(*Storage);
  // Seven is the length of the end tag, so the position is right behind the first item.
  const std::size_t FirstEnd = Text.find("</Item>") + 7;
  // Elements whose names begin like Item or carry its attributes, loose text and a comment. None
  // may become an item, and the invalid ID must not even be looked at.
  Text.insert(FirstEnd, "<Itemx ID=\"kein\"/>lose<Other Class=\"TestItem\"/><!-- c -->");
  // Searched for after the first insertion, which has moved everything behind it. The lower-case
  // element added next must be passed over because names are compared exactly.
  const std::size_t LastEnd = Text.rfind("</Item>") + 7;
  Text.insert(LastEnd, "<item/>");
  auto Copy = TTestStorage::Create();
  LoadText(*Copy, Text);
  EXPECT_EQ(Names(*Copy->Items), "eins,zwei,drei");
}

// A document of a megabyte and more is parsed into memory of its own (and
// one whose length is not known ahead once it has arrived): it must read
// as a small one does, from either kind of source, and fail alike.
TEST_F(TesselDataXMLTest, ALargeDocumentReadsAndFailsAsASmallOne) {
  SetClock(nullptr);
  auto Storage = TTestStorage::Create();
  for (std::int32_t I = 0; I < 12000; ++I) {
    Storage->AddItem(u"Objekt mit einem langen Namen \u00E4\u00F6\u00FC Nr. " + IntToStr(I), I);
  }
  const std::string Text = Saved(*Storage);
  // Guards the test itself: should the written form become shorter, the document could fall below
  // a megabyte and no longer be a large one.
  ASSERT_GE(Text.size(), std::size_t{1} << 20);
  const std::string Packed = ZCompress(Text, 1);
  for (const bool Known : {true, false}) {
    SCOPED_TRACE(Known ? "known length" : "unknown length");
    auto Copy = TTestStorage::Create();
    TReadOnlyMemoryStream Memory(Text.data(), static_cast<std::int64_t>(Text.size()));
    TReadOnlyMemoryStream Zip(Packed.data(), static_cast<std::int64_t>(Packed.size()));
    TTesselZDecompressionStream Unpacked(Zip);
    // The cast gives both branches the common base type; without it the conditional would have two
    // unrelated stream classes.
    LoadStorageFromXMLStream(*Copy, Known ? static_cast<TStream&>(Memory) : Unpacked);
    EXPECT_EQ(Saved(*Copy), Text);
    EXPECT_EQ(Copy->Items->Count(), 12000);
    // Looks up the last of the 12000 by ID, which shows that the registry was filled to the end as
    // well.
    EXPECT_EQ(Copy->ObjectRegistry().GetObject(Storage->Item(11999)->ID()), Copy->Item(11999));
  }
  // Cut short: the error the library gives for the same text.
  const std::string Cut = Text.substr(0, Text.size() - 20);
  pugi::xml_document Plain;
  // The library parses the same cut text on its own, so the message and offset are not written
  // down here but must agree with what it reports.
  const pugi::xml_parse_result Expected =
      Plain.load_buffer(Cut.data(), Cut.size(),
                        pugi::parse_cdata | pugi::parse_wconv_attribute | pugi::parse_eol |
                            pugi::parse_ws_pcdata_single);
  ASSERT_FALSE(Expected);
  auto Copy = TTestStorage::Create();
  Copy->AddItem(u"kept");
  EXPECT_EQ(ErrorOf<ETesselXMLParseError>([&] { LoadText(*Copy, Cut); }),
            u"Das XML-Dokument kann nicht gelesen werden: " + FromUtf8(Expected.description()) +
                u" (Byte " + IntToStr(static_cast<std::int64_t>(Expected.offset)) + u").");
  EXPECT_EQ(Names(*Copy->Items), "kept");
}

// Parents nested ALevels deep, each the only item of its parent's Children.
std::string NestedParents(int ALevels) {
  std::string Text = "<Storage><Items>";
  for (int I = 0; I < ALevels; ++I) {
    // The first part counts up from 1, so each parent has an ID of its own; a repeated one would
    // be refused as an object read twice.
    const TGUID ID{static_cast<std::uint32_t>(I + 1), 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
    // Each level adds three elements. The outermost list is already open as the storage's Items,
    // so the first level opens just the inner Items, and deeper ones start with Children.
    Text += I == 0 ? "<Items>" : "<Children><Items>";
    Text += "<Item Class=\"TestParent\" ID=\"" + ToUtf8(GUIDToString(ID)) + "\">";
  }
  // Closes from the innermost outwards and mirrors the opening loop, with the outermost level
  // again lacking the Children tag.
  for (int I = ALevels - 1; I >= 0; --I) {
    Text += I == 0 ? "</Item></Items>" : "</Item></Items></Children>";
  }
  return Text + "</Items></Storage>";
}

TEST_F(TesselDataXMLTest, NestingDeeperThanTheLimitIsRefused) {
  TTesselDataXMLLimits Limits;
  // Two parents reach level six and fit. Three would reach level nine, so the read stops on
  // entering level eight, which is the last element in the path of the message.
  Limits.MaxDepth = 7;
  auto Storage = TTestStorage::Create();
  // Items, Items, Item, Children, Items, Item: six levels.
  LoadText(*Storage, NestedParents(2), Limits);
  EXPECT_EQ(Storage->Items->Count(), 1);
  EXPECT_EQ(
      ErrorOf<ETesselDataObjectReaderError>([&] { LoadText(*Storage, NestedParents(3), Limits); }),
      u"Knoten /Storage/Items/Items/Item/Children/Items/Item/Children/Items konnte nicht "
      u"gelesen werden: Die Verschachtelung ist tiefer als 7 Ebenen.");
  // The default limit holds far below what the stack can take.
  const std::u16string Message =
      ErrorOf<ETesselDataObjectReaderError>([&] { LoadText(*Storage, NestedParents(20000)); });
  // Only the end of the message is searched for, as the path before it lists about a thousand
  // nodes. The document itself is some 60000 levels deep.
  EXPECT_NE(Message.find(u"Die Verschachtelung ist tiefer als 1000 Ebenen."), UString::npos);
}

// Every way of damaging one element of a rich document: the storage either
// reads it or raises, and nothing is left unowned or freed twice (the fixture
// counts the items; the sanitizer sees double frees).
TEST_F(TesselDataXMLTest, AReadFailingAnywhereLeavesNothingUnownedOrFreedTwice) {
  SetClock(nullptr);
  const std::string Text = Saved(*RichStorage());
  pugi::xml_document Original;
  ASSERT_TRUE(Original.load_string(Text.c_str()));
  // Elements are numbered in document order, so the same index finds the same element in each copy
  // made of the original.
  const std::size_t Elements = Original.select_nodes("//*").size();
  // Seven kinds of damage: removed, text replaced, ID or class removed, class swapped, ID made
  // that of another object, and the element doubled. Where an element lacks the attribute in
  // question, the document stays as it was and should load.
  const std::vector<std::function<void(pugi::xml_node)>> Damages = {
      [](pugi::xml_node N) { N.parent().remove_child(N); },
      [](pugi::xml_node N) { N.text().set("x"); },
      [](pugi::xml_node N) { N.remove_attribute("ID"); },
      [](pugi::xml_node N) { N.remove_attribute("Class"); },
      [](pugi::xml_node N) {
        if (N.attribute("Class")) {
          N.attribute("Class").set_value("OtherItem");
        }
      },
      [&](pugi::xml_node N) {
        // The ID of the first item, whatever this element was.
        if (N.attribute("ID")) {
          N.attribute("ID").set_value(Original.select_node("//Item/@ID").attribute().value());
        }
      },
      [](pugi::xml_node N) { N.parent().append_copy(N); },
  };
  int Failed = 0;
  for (std::size_t E = 1; E < Elements; ++E) { // all but the root
    for (std::size_t D = 0; D < Damages.size(); ++D) {
      SCOPED_TRACE("element " + std::to_string(E) + ", damage " + std::to_string(D));
      pugi::xml_document Damaged;
      // Starts from the undamaged document each time, so the damages do not add up.
      Damaged.reset(Original);
      pugi::xml_node Target = Damaged.select_nodes("//*")[E].node();
      Damages[D](Target);
      std::ostringstream Out;
      Damaged.save(Out);
      auto Copy = TTestStorage::Create();
      Copy->AddItem(u"old");
      // Both outcomes are allowed here. What counts is the state afterwards: Clear must be able to
      // free whatever a broken read left behind.
      try {
        LoadText(*Copy, Out.str());
      } catch (const Exception&) {
        ++Failed;
      }
      Copy->Clear();
      EXPECT_EQ(Copy->HeldObjectCount(), 0);
    }
  }
  // Without this check the test would also pass if the damages had no effect or the reader
  // swallowed every error.
  EXPECT_GT(Failed, 50);
}

// A document whose part lives as long as the document: a reset empties the
// part instead of dropping it, as documents with fixed sections do.
class TFixedPartStorage : public TTesselDataStorage {
  // Its part is made in InitProperties, emptied in ResetProperties and freed in FreeProperties, so
  // code may rely on the field being filled for the whole life of the storage. The reader has to
  // keep this up even when it fails.
  VELORA_DATA_CLASS(TFixedPartStorage, TTesselDataStorage, u"FixedPartStorage", u"Testdokument")
public:
  TTesselDataPtr<TTestParent> Part;

  void DefineDataProperties(TTesselDataProperties& P) override {
    inherited::DefineDataProperties(P);
    P.DataObject(u"Part", Part);
  }

protected:
  void InitProperties() override {
    inherited::InitProperties();
    Part = TTestParent::Create(this);
  }
  void ResetProperties() override {
    inherited::ResetProperties();
    // Empties the list and leaves the part itself in place, which works only while the field is
    // not null.
    Part->Children->InternalClear();
  }
  void FreeProperties() override {
    // The part goes before the inherited properties, in the reverse order of InitProperties.
    Part.reset();
    inherited::FreeProperties();
  }
};

// A read that fails inside an object field leaves the field an object, so the
// document can still be reset, written and freed.
TEST_F(TesselDataXMLTest, AFailedReadInsideAnObjectFieldKeepsTheFieldsObject) {
  DataClassRegistry().AddClass<TFixedPartStorage>();
  struct TCase {
    const char* Name;
    bool Binary;
    // With the same ID the reader fills the existing part in place; with another it has to make a
    // new one and must give the old one back on failure. The two paths restore the field in
    // different ways, so both are tested.
    bool SameID; // the stored part has the ID of the document's own part
  };
  const TCase Cases[] = {
      {"XML, other ID", false, false},
      {"XML, same ID", false, true},
      {"binary, other ID", true, false},
      {"binary, same ID", true, true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // The form of a document whose part has a child, cut or spoilt inside the
    // child: the read fails while the part is being read.
    auto Source = TFixedPartStorage::Create();
    auto Storage = TFixedPartStorage::Create();
    if (C.SameID) {
      // The source takes over the ID of the target's part before anything is saved, so the
      // document refers to an object the target already has.
      Source->Part = TTestParent::Create(Source.get(), Storage->Part->ID());
    }
    auto Child = TTestItem::Create(Source.get());
    Child->Value = 42;
    Source->Part->Children->Add(Child.release());
    TTesselMemoryStream Form;
    if (C.Binary) {
      SaveStorageToBinaryStream(*Source, Form);
    } else {
      SaveStorageToXMLStream(*Source, Form);
    }
    std::string Bytes = TextOf(Form);
    if (C.Binary) {
      // Cuts off the end of the stream, so the binary reader runs out of data while it is still
      // reading the part.
      Bytes.resize(Bytes.size() - 12);
    } else {
      const std::size_t At = Bytes.find("<Value>42</Value>");
      ASSERT_NE(At, std::string::npos);
      // 17 is the length of the element being replaced. The letter is no integer, so the
      // conversion fails inside the child, after the part and its list have been entered.
      Bytes.replace(At, 17, "<Value>x</Value>");
    }
    TTestParent* const Former = Storage->Part.get();
    TReadOnlyMemoryStream In(Bytes.data(), static_cast<std::int64_t>(Bytes.size()));
    if (C.Binary) {
      EXPECT_THROW(LoadStorageFromBinaryStream(*Storage, In), Exception);
    } else {
      EXPECT_THROW(LoadStorageFromXMLStream(*Storage, In), Exception);
    }
    ASSERT_NE(Storage->Part, nullptr);
    // Even when the document named another ID the former part is back in the field: a half-read
    // object does not replace a complete one.
    EXPECT_EQ(Storage->Part.get(), Former);
    EXPECT_FALSE(Storage->HoldsObject(Former)); // the field owns it again
    EXPECT_EQ(Former->Owner(), Storage.get());
    // Resetting calls into the part's list and so would crash on an empty field; saving and
    // freeing afterwards check the other two uses.
    Storage->Clear();
    EXPECT_EQ(Storage->Part->Children->Count(), 0);
    TTesselMemoryStream Again;
    SaveStorageToXMLStream(*Storage, Again);
    // Both storages have to be gone before the count, since the source still owns the child it was
    // built with.
    Storage.reset();
    Source.reset();
    EXPECT_EQ(AliveItems, 0);
  }
}

} // namespace
} // namespace velora::datatest
