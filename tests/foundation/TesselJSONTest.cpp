/*
 * Pins down the JSON tree, its two written forms, the parser and the byte reader. Trees are built
 * by chained adds or parsed from bytes, then compared through two helpers: one takes the display
 * text, which leaves strings unescaped, the other the byte form, which escapes them and can be
 * parsed back. A failed parse has two shapes: bad syntax, depth or windows give nil or a result of
 * zero or less, while malformed UTF-8 raises. Ownership is checked by counting destructions, since
 * a value may be shared between trees and the caller's own pointers.
 */
#include "foundation/TesselJSON.h"
#include "foundation/TesselFormat.h"
#include "support/TestSupport.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace velora {
namespace {

std::string Text(const TTesselJSONAncestor& AValue) {
  return ToUtf8(AValue.ToString());
}

// The byte form in a buffer sized by the estimate.
std::string Bytes(const TTesselJSONAncestor& AValue) {
  // ToBytes returns the offset after the last byte written. The estimate may be larger than that,
  // so the result is cut at End and not at the buffer's size.
  std::vector<std::uint8_t> Data(AValue.EstimatedByteSize());
  const std::size_t End = AValue.ToBytes(Data, 0);
  EXPECT_LE(End, Data.size());
  return std::string(Data.begin(), Data.begin() + static_cast<std::ptrdiff_t>(End));
}

std::span<const std::uint8_t> AsBytes(std::string_view AText) {
  return {reinterpret_cast<const std::uint8_t*>(AText.data()), AText.size()};
}

// Gives nil for bad syntax but lets ETesselJSONError through for malformed UTF-8, so a test has to
// expect the right one.
std::unique_ptr<TTesselJSONValue> Parse(std::string_view AText) {
  return TTesselJSONObject::ParseJSONValue(AText);
}

// A value that counts its destruction, to show who frees what.
struct TCountedNull : TTesselJSONNull {
  // The counter is held by reference and written in the destructor, so it has to outlive whatever
  // holds the value.
  explicit TCountedNull(int& ACounter) : Counter(ACounter) {}
  ~TCountedNull() override { ++Counter; }
  int& Counter;
};

// --- Building and the text form ---------------------------------------------------------

TEST(JSONBuild, TextFormKeepsStringsAsHeldWhileByteFormEscapes) {
  TTesselJSONObject Obj;
  // The quote inside the second value stays bare in the text form, which is therefore not valid
  // JSON here. ContentToString gives the same text without the braces.
  Obj.AddPair(u"a", 1).AddPair(u"b", u"x\"y");
  EXPECT_EQ(Text(Obj), R"({"a":1,"b":"x"y"})");
  EXPECT_EQ(Bytes(Obj), R"({"a":1,"b":"x\"y"})");
  EXPECT_EQ(ToUtf8(Obj.ContentToString()), R"("a":1,"b":"x"y")");
}

TEST(JSONBuild, EmptyContainers) {
  TTesselJSONObject Obj;
  TTesselJSONArray Arr;
  EXPECT_EQ(Text(Obj), "{}");
  EXPECT_EQ(Obj.ContentToString(), u"");
  EXPECT_EQ(Text(Arr), "[]");
  EXPECT_EQ(Bytes(Obj), "{}");
  EXPECT_EQ(Bytes(Arr), "[]");
  EXPECT_EQ(Obj.EstimatedByteSize(), 2u);
}

TEST(JSONBuild, AddPairSkipsWhatIsMissing) {
  TTesselJSONObject Obj;
  // A skipped pair still returns the object, so the chain goes on. An empty text counts as
  // missing, whereas false is kept, as the second chain shows.
  Obj.AddPair(u"s", u"")                                  // empty string value
      .AddPair(u"", 5)                                    // empty name
      .AddPair(u"", true)                                 // empty name
      .AddPair(u"", std::make_shared<TTesselJSONNull>())  // empty name
      .AddPair(u"v", std::shared_ptr<TTesselJSONValue>()) // nil value
      .AddPair(std::shared_ptr<TTesselJSONString>(),      // nil name object
               std::make_shared<TTesselJSONTrue>())
      .AddPair(std::shared_ptr<TTesselJSONPair>()); // nil pair
  EXPECT_EQ(Obj.Size(), 0);

  Obj.AddPair(u"f", false)
      .AddPair(u"t", true)
      .AddPair(u"n", std::make_shared<TTesselJSONNull>())
      .AddPair(std::make_shared<TTesselJSONString>(u"k"), std::make_shared<TTesselJSONNumber>(7))
      .AddPair(std::make_shared<TTesselJSONPair>(u"p", u"q"));
  EXPECT_EQ(Text(Obj), R"({"f":false,"t":true,"n":null,"k":7,"p":"q"})");
}

TEST(JSONBuild, ArrayAddsEveryKindAndNilObjectAsNull) {
  TTesselJSONArray Arr;
  // The pointer's static type picks the overload: a nil object is added as null, while a nil array
  // or a nil element is left out.
  Arr.Add(std::shared_ptr<TTesselJSONObject>());
  EXPECT_EQ(Text(Arr), "[null]");

  Arr.Add(u"s")
      .Add(-3)
      .Add(2.5)
      .Add(false)
      .Add(std::make_shared<TTesselJSONObject>(std::make_shared<TTesselJSONPair>(u"a", 1)))
      .Add(std::shared_ptr<TTesselJSONArray>()) // nil array: ignored
      .Add(std::make_shared<TTesselJSONArray>(u"x", u"y"));
  Arr.AddElement(nullptr);
  Arr.AddElement(std::make_shared<TTesselJSONTrue>());
  EXPECT_EQ(Text(Arr), R"([null,"s",-3,2.5,false,{"a":1},["x","y"],true])");

  const TTesselJSONArray Two(std::make_shared<TTesselJSONNull>(), nullptr);
  EXPECT_EQ(Text(Two), "[null]");
  EXPECT_EQ(Text(TTesselJSONObject(nullptr)), "{}");
}

TEST(JSONBuild, TextFormsOfSingleValues) {
  struct Case {
    std::shared_ptr<TTesselJSONAncestor> Value;
    std::string ExpectedText;
    std::string ExpectedBytes;
  } Cases[] = {
      {std::make_shared<TTesselJSONNull>(), "null", "null"},
      {std::make_shared<TTesselJSONTrue>(), "true", "true"},
      {std::make_shared<TTesselJSONFalse>(), "false", "false"},
      {std::make_shared<TTesselJSONString>(u"a/b"), "\"a/b\"", "\"a\\/b\""},
      {std::make_shared<TTesselJSONString>(u""), "\"\"", "\"\""},
      // A null string has no text form but writes null as bytes.
      {std::make_shared<TTesselJSONString>(), "", "null"},
      {std::make_shared<TTesselJSONNumber>(u"1.5e3"), "1.5e3", "1.5e3"},
      {std::make_shared<TTesselJSONNumber>(), "", ""},
      {std::make_shared<TTesselJSONNumber>(std::numeric_limits<std::int32_t>::min()), "-2147483648",
       "-2147483648"},
      // A pair that lacks its name or its value has no form at all.
      {std::make_shared<TTesselJSONPair>(), "", ""},
      {std::make_shared<TTesselJSONPair>(std::make_shared<TTesselJSONString>(u"n"), nullptr), "",
       ""},
      {std::make_shared<TTesselJSONPair>(u"n", -1), "\"n\":-1", "\"n\":-1"},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(Text(*C.Value), C.ExpectedText);
    EXPECT_EQ(Bytes(*C.Value), C.ExpectedBytes);
  }
}

TEST(JSONBuild, NumbersFromDoublesIgnoreTheProcessSettings) {
  // The process settings are German (',' as decimal separator) throughout the tests.
  ASSERT_EQ(DefaultFormatSettings().DecimalSeparator, u',');
  // Expected has a point and no grouping whatever the settings say. Digits past the fifteenth are
  // lost, so a third comes out with fifteen threes.
  struct Case {
    double Value;
    std::string Expected;
  } Cases[] = {
      {1.5, "1.5"},
      {-0.25, "-0.25"},
      {1234567.0, "1234567"}, // no thousands separator
      {0.1, "0.1"},
      {1.0 / 3.0, "0.333333333333333"}, // 15 significant digits
      {1e20, "1E20"},
      {1.5e-7, "1.5E-7"},
      {0.0, "0"},
      // JSON has no NaN or infinity.
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& C : Cases) {
    const TTesselJSONNumber Number(C.Value);
    EXPECT_EQ(Text(Number), C.Expected) << C.Value;
    // Non-finite values became null, which is no number to read back. The comparison uses the
    // expected text and not C.Value, because a third cut to 15 digits is a different double.
    if (std::isfinite(C.Value)) {
      // The text reads back in every case, here with 15 digits.
      EXPECT_DOUBLE_EQ(Number.AsDouble(), std::stod(C.Expected));
    }
  }
  // Value is the display text and follows the process settings.
  EXPECT_EQ(TTesselJSONNumber(1.5).Value(), u"1,5");
}

// --- Byte form --------------------------------------------------------------------------

TEST(JSONBytes, EscapesEveryUnitOutsidePrintableAscii) {
  const UString Held{u'\b',         u'\t',     u'\n',       u'\f',           u'\r', u'"',
                     u'/',          u'\\',     char16_t(1), u'\x1f',         u' ',  u'~',
                     char16_t(127), u'\u00E9', u'\u20AC',   char16_t(0xD83D)};
  const TTesselJSONString Str(Held);
  EXPECT_EQ(Bytes(Str), R"("\b\t\n\f\r\"\/\\\u0001\u001F ~)"
                        "\x7F"
                        R"(\u00E9\u20AC\uD83D")");
  EXPECT_EQ(Str.EstimatedByteSize(), 6 * Held.size() + 2);
}

TEST(JSONBytes, WritesAtTheOffsetAndRefusesTooSmallBuffers) {
  TTesselJSONObject Obj;
  Obj.AddPair(u"a", u"\u00E9");
  const std::string Expected = R"({"a":"\u00E9"})";
  ASSERT_LE(Expected.size(), Obj.EstimatedByteSize());

  // Three filler bytes stand before the start offset and have to survive. The result is an end
  // offset, not a length: 3 + 14 = 17.
  std::vector<std::uint8_t> Data(3 + Obj.EstimatedByteSize(), 'x');
  const std::size_t End = Obj.ToBytes(Data, 3);
  EXPECT_EQ(End, 3 + Expected.size());
  EXPECT_EQ(std::string(Data.begin(), Data.begin() + static_cast<std::ptrdiff_t>(End)),
            "xxx" + Expected);

  // A buffer of the exact size suffices although the estimate is larger.
  std::vector<std::uint8_t> Exact(Expected.size());
  EXPECT_EQ(Obj.ToBytes(Exact, 0), Expected.size());
  // One byte less than the 14 needed must raise and not cut the output. The call after it fails on
  // its start offset, 15 in a buffer of 14.
  std::vector<std::uint8_t> Short(Expected.size() - 1);
  EXPECT_THROW(Obj.ToBytes(Short, 0), EArgumentOutOfRangeException);
  EXPECT_THROW(Obj.ToBytes(Exact, Exact.size() + 1), EArgumentOutOfRangeException);
  std::vector<std::uint8_t> Tiny(2);
  EXPECT_THROW(TTesselJSONString().ToBytes(Tiny, 0), EArgumentOutOfRangeException);
  EXPECT_THROW(TTesselJSONNumber(u"123").ToBytes(Tiny, 0), EArgumentOutOfRangeException);
}

TEST(JSONBytes, ByteFormParsesBackToTheSameTree) {
  TTesselJSONObject Obj;
  Obj.AddPair(u"t\u00E4g", u"a\"b\\c/d\r\n\t\u0001\u20AC\U0001F600 z")
      .AddPair(u"n", TTesselJSONArray().Size())
      .AddPair(u"l", std::make_shared<TTesselJSONArray>(u"\u00DF", u""));
  const std::string Data = Bytes(Obj);
  const auto Back = Parse(Data);
  ASSERT_NE(Back, nullptr);
  EXPECT_EQ(Back->ToString(), Obj.ToString());
}

// --- Reading ----------------------------------------------------------------------------

TEST(JSONRead, LookupsFindTheFirstMemberByExactName) {
  TTesselJSONObject Obj;
  Obj.AddPair(u"a", 1).AddPair(u"a", 2).AddPair(u"A", 3);
  ASSERT_EQ(Obj.Size(), 3);
  // Pointers are compared, which proves that the lookup returns the first member itself and not an
  // equal one. Duplicate names are kept, and case matters.
  EXPECT_EQ(Obj.Get(u"a"), Obj.Get(0));
  EXPECT_EQ(Obj.Get(u"A"), Obj.Get(2));
  EXPECT_EQ(Obj.Get(u"b"), nullptr);
  EXPECT_EQ(Obj.Get(-1), nullptr);
  EXPECT_EQ(Obj.Get(3), nullptr);

  const auto Removed = Obj.RemovePair(u"a");
  ASSERT_NE(Removed, nullptr);
  EXPECT_EQ(Text(*Removed), "\"a\":1");
  EXPECT_EQ(Text(Obj), R"({"a":2,"A":3})");
  EXPECT_EQ(Obj.RemovePair(u"x"), nullptr);
}

TEST(JSONRead, TypedGetChecksTheClassOfTheFirstMember) {
  TTesselJSONObject Obj;
  Obj.AddPair(u"num", 5)
      .AddPair(u"str", u"s")
      .AddPair(u"obj", std::make_shared<TTesselJSONObject>())
      .AddPair(u"arr", std::make_shared<TTesselJSONArray>())
      .AddPair(u"str", 9); // shadowed by the first "str"

  // These point into the tree without owning anything, so they hold good while their members stay
  // in it.
  TTesselJSONString* Str = nullptr;
  TTesselJSONNumber* Num = nullptr;
  TTesselJSONObject* Sub = nullptr;
  TTesselJSONArray* Arr = nullptr;
  TTesselJSONValue* Val = nullptr;
  // A number counts as a string.
  EXPECT_TRUE(Obj.Get(u"num", Str));
  EXPECT_EQ(Str->Value(), u"5");
  EXPECT_TRUE(Obj.Get(u"num", Num));
  EXPECT_EQ(Num->AsInt(), 5);
  // The first member of that name holds a string, so the call fails although a later one is a
  // number. Failure also clears the pointer set by the earlier hit, so an old result cannot pass
  // for a new one.
  EXPECT_FALSE(Obj.Get(u"str", Num));
  EXPECT_EQ(Num, nullptr);
  EXPECT_TRUE(Obj.Get(u"obj", Sub));
  EXPECT_FALSE(Obj.Get(u"obj", Arr));
  EXPECT_TRUE(Obj.Get(u"arr", Arr));
  EXPECT_TRUE(Obj.Get(u"arr", Val));
  EXPECT_FALSE(Obj.Get(u"none", Val));

  TTesselJSONArray List;
  List.Add(u"s").Add(1).Add(std::make_shared<TTesselJSONObject>());
  EXPECT_TRUE(List.Get(0, Str));
  EXPECT_FALSE(List.Get(0, Num));
  EXPECT_TRUE(List.Get(1, Str));
  EXPECT_TRUE(List.Get(2, Sub));
  EXPECT_FALSE(List.Get(3, Val));
  EXPECT_EQ(List.Get(-1), nullptr);
}

TEST(JSONRead, NullAndValueTexts) {
  // Null is true for the null value and for a string without text. An empty string or a number
  // without text is not null.
  EXPECT_TRUE(TTesselJSONNull().Null());
  EXPECT_TRUE(TTesselJSONString().Null());
  EXPECT_FALSE(TTesselJSONString(u"").Null());
  EXPECT_FALSE(TTesselJSONNumber().Null());
  EXPECT_FALSE(TTesselJSONFalse().Null());
  EXPECT_FALSE(TTesselJSONObject().Null());

  // Value gives the held characters without quotes or escapes; true and an object have no text of
  // their own and give an empty one.
  EXPECT_EQ(TTesselJSONString(u"a\"b").Value(), u"a\"b");
  EXPECT_EQ(TTesselJSONString().Value(), u"");
  EXPECT_EQ(TTesselJSONTrue().Value(), u"");
  EXPECT_EQ(TTesselJSONObject(std::make_shared<TTesselJSONPair>(u"a", 1)).Value(), u"");

  // Starts as a null string; the first character turns it into one with text.
  TTesselJSONString Grown;
  Grown.AddChar(u'x');
  EXPECT_FALSE(Grown.Null());
  EXPECT_EQ(Text(Grown), "\"x\"");
}

TEST(JSONRead, NumberConversions) {
  EXPECT_DOUBLE_EQ(TTesselJSONNumber(u"1.5e+3").AsDouble(), 1500.0);
  EXPECT_DOUBLE_EQ(TTesselJSONNumber(u"-.5").AsDouble(), -0.5);
  EXPECT_EQ(TTesselJSONNumber(u"-42").AsInt(), -42);
  for (const UString Bad : {u"1,5", u"abc", u"", u"-"}) {
    EXPECT_THROW(TTesselJSONNumber(Bad).AsDouble(), EConvertError);
  }
  // AsInt takes plain whole numbers: 1e3 is refused although its value is whole, and 2147483648 is
  // one above the 32-bit maximum.
  for (const UString Bad : {u"1.5", u"1e3", u"", u"2147483648"}) {
    EXPECT_THROW(TTesselJSONNumber(Bad).AsInt(), EConvertError);
  }
  // A number is built from bad text without complaint. Value has to convert it for display, so the
  // error comes here.
  EXPECT_THROW(TTesselJSONNumber(u"x").Value(), EConvertError);
}

TEST(JSONRead, CloneIsDeepAndKeepsTexts) {
  TTesselJSONObject Obj;
  auto Shared = std::make_shared<TTesselJSONArray>();
  Shared->SetOwned(false);
  Obj.AddPair(u"n", std::make_shared<TTesselJSONNumber>(u"1.50"))
      .AddPair(u"z", std::make_shared<TTesselJSONString>())
      .AddPair(u"l", Shared);

  const auto Copy = Obj.Clone();
  EXPECT_EQ(Copy->ToString(), Obj.ToString());
  // Changing the original after cloning tells a deep copy from a shared one: its list fills while
  // the copy's stays empty. The number keeps its trailing zero, and the null string leaves nothing
  // after its colon.
  Shared->Add(1);
  EXPECT_EQ(Text(Obj), R"({"n":1.50,"z":,"l":[1]})");
  EXPECT_EQ(Text(*Copy), R"({"n":1.50,"z":,"l":[]})");

  TTesselJSONArray* CopiedList = nullptr;
  ASSERT_TRUE(Copy->Get(u"l", CopiedList));
  // The ownership flag is not copied: the original list has it off, the copy starts with it on.
  EXPECT_TRUE(CopiedList->Owned());
  TTesselJSONString* CopiedNull = nullptr;
  ASSERT_TRUE(Copy->Get(u"z", CopiedNull));
  EXPECT_TRUE(CopiedNull->Null());

  // Through the common base, too.
  const std::unique_ptr<TTesselJSONAncestor> Any =
      static_cast<const TTesselJSONAncestor&>(Obj).Clone();
  EXPECT_EQ(Any->ToString(), Obj.ToString());
}

// --- Ownership --------------------------------------------------------------------------

TEST(JSONOwnership, NotOwnedValueOutlivesTheTreeWhilePairAndNameGo) {
  int Freed = 0;
  auto Kept = std::make_shared<TCountedNull>(Freed);
  Kept->SetOwned(false);
  std::weak_ptr<TTesselJSONString> Name;
  std::weak_ptr<TTesselJSONPair> Pair;
  {
    TTesselJSONObject Obj;
    auto Member = std::make_shared<TTesselJSONPair>(u"k", Kept);
    // Weak pointers watch without keeping alive. Both expire once the object lets go of the pair,
    // while the value survives because Kept still holds it.
    Pair = Member;
    Name = Member->JsonString();
    Obj.AddPair(std::move(Member));
    EXPECT_EQ(Text(Obj), R"({"k":null})");
  }
  EXPECT_TRUE(Pair.expired());
  EXPECT_TRUE(Name.expired());
  EXPECT_EQ(Freed, 0);
  EXPECT_FALSE(Kept->Owned());
  Kept.reset();
  EXPECT_EQ(Freed, 1);
}

TEST(JSONOwnership, OneValueInTwoTrees) {
  int Freed = 0;
  // Held by pointer so that the trees can be destroyed one at a time. The inner scope drops the
  // local reference, which leaves the two trees as holders, and the value goes with the second.
  auto Obj1 = std::make_unique<TTesselJSONObject>();
  auto Obj2 = std::make_unique<TTesselJSONArray>();
  {
    auto Shared = std::make_shared<TCountedNull>(Freed);
    Obj1->AddPair(u"a", Shared);
    Obj2->AddElement(Shared);
  }
  Obj1.reset();
  EXPECT_EQ(Freed, 0);
  EXPECT_EQ(Text(*Obj2), "[null]");
  Obj2.reset();
  EXPECT_EQ(Freed, 1);
}

TEST(JSONOwnership, PairSettersIgnoreNilAndReleaseWhatTheyReplace) {
  int Freed = 0;
  TTesselJSONPair Pair(u"a", std::make_shared<TCountedNull>(Freed));
  Pair.SetJsonValue(nullptr);
  Pair.SetJsonString(nullptr);
  EXPECT_EQ(Text(Pair), "\"a\":null");
  // The pair held the last reference, so replacing the value frees the old one at once.
  Pair.SetJsonValue(std::make_shared<TTesselJSONTrue>());
  EXPECT_EQ(Freed, 1);
  Pair.SetJsonString(std::make_shared<TTesselJSONString>(u"b"));
  EXPECT_EQ(Text(Pair), "\"b\":true");
}

TEST(JSONOwnership, AddChildAttachesAsTheParserDoes) {
  TTesselJSONPair Pair;
  // AddChild fills the name first, and that takes a string; the next child goes to the value.
  // Order matters: the true offered before the name is dropped, not remembered.
  Pair.AddChild(std::make_shared<TTesselJSONTrue>()); // no name yet: a value is no name
  EXPECT_EQ(Pair.JsonString(), nullptr);
  Pair.AddChild(std::make_shared<TTesselJSONString>(u"n"));
  Pair.AddChild(std::make_shared<TTesselJSONNumber>(u"1"));
  EXPECT_EQ(Text(Pair), "\"n\":1");

  TTesselJSONObject Obj;
  // A child that does not fit is ignored without an error, so a wrong call shows in the resulting
  // tree alone.
  Obj.AddChild(std::make_shared<TTesselJSONTrue>()); // only pairs are members
  Obj.AddChild(std::make_shared<TTesselJSONPair>(u"a", false));
  EXPECT_EQ(Text(Obj), R"({"a":false})");

  TTesselJSONArray Arr;
  Arr.AddChild(std::make_shared<TTesselJSONPair>(u"a", 1)); // only values are elements
  Arr.AddChild(std::make_shared<TTesselJSONNull>());
  EXPECT_EQ(Text(Arr), "[null]");

  TTesselJSONString Str(u"s");
  Str.AddChild(std::make_shared<TTesselJSONNull>());
  EXPECT_EQ(Text(Str), "\"s\"");
}

// --- Parser -----------------------------------------------------------------------------

TEST(JSONParse, ValueTable) {
  // Results are compared as text, which drops white space between tokens but keeps numbers as they
  // were read: -0 and 1.5e+3 come back unchanged. The grammar has its own rules: array elements
  // need a comma while object members do not, and white space may follow an object at the end of
  // the data but not a string.
  struct Case {
    std::string Input;
    const char* Expected; // text form of the result, nullptr for nil
  } Cases[] = {
      {R"({"a":1 "b":2})", R"({"a":1,"b":2})"}, // members need no comma
      {R"({"a":1,})", nullptr},                 // trailing comma
      {R"([1,])", nullptr},
      {R"({"a":1,,"b":2})", nullptr},
      {"[]", "[]"},
      {"[ ]", "[]"},
      {" \t\r\n{ \"a\" : true } \n", R"({"a":true})"},
      {R"("x" )", nullptr}, // the string ends before the data
      {R"("x")", R"("x")"},
      {"[1 2]", nullptr},
      {"01", nullptr},
      {"-0", "-0"},
      {"1.", nullptr},
      {"1.e5", nullptr},
      {"1.5e+3", "1.5e+3"},
      {"2E-7", "2E-7"},
      {"1e", nullptr},
      {"1e+", nullptr},
      {"1.5x", nullptr},
      {"[1.5x]", nullptr},
      {"-", nullptr},
      {"-.5", "-.5"}, // the integer part may be empty
      {"-e5", "-e5"},
      {"[-]", "[-]"},
      {"true", "true"},
      {"false", "false"},
      {"null", "null"},
      {"nul", nullptr},
      {"[tru]", nullptr},
      {"[nulL]", nullptr},
      {"[true,false,null]", "[true,false,null]"},
      {R"({"a":[1,{"b":null}],"c":"d"})", R"({"a":[1,{"b":null}],"c":"d"})"},
      {R"({"a":1,"a":2})", R"({"a":1,"a":2})"},
      {"{a:1}", nullptr},
      {R"({"a" 1})", nullptr},
      {R"({"a":})", nullptr},
      {"{", nullptr},
      {"[", nullptr},
      {"[,1]", nullptr},
      {"]", nullptr},
      {"", nullptr},
      {"   ", nullptr},
      {R"("abc)", nullptr},
      {R"("\q")", nullptr},
      {R"("\)", nullptr},
      {R"("\u12")", nullptr},
      {"x", nullptr},
  };
  for (const auto& C : Cases) {
    const auto Result = Parse(C.Input);
    if (C.Expected == nullptr) {
      EXPECT_EQ(Result, nullptr) << C.Input;
    } else if (Result == nullptr) {
      ADD_FAILURE() << "nil for " << C.Input;
    } else {
      EXPECT_EQ(Text(*Result), C.Expected) << C.Input;
    }
  }
}

TEST(JSONParse, StringEscapesGiveTheirUnits) {
  struct Case {
    std::string Input;
    UString Expected;
  } Cases[] = {
      {R"("a\"b\\c\/d")", u"a\"b\\c/d"},
      {R"("\b\f\n\r\t")", u"\b\f\n\r\t"},
      {R"("\u00e9\u00E9\u20ac")", u"\u00E9\u00E9\u20AC"},
      {R"("\uD83D\uDE00")", u"\U0001F600"},
      // Digits are not checked: 'Z' counts as 90 - 87 = 3.
      {R"("\uZZZZ")", UString(1, char16_t(0x3333))},
      {"\"tab\there\"", u"tab\there"}, // control characters as they are
      {"\"\"", u""},
  };
  for (const auto& C : Cases) {
    const auto Result = Parse(C.Input);
    ASSERT_NE(Result, nullptr) << C.Input;
    // Even the empty literal must come back as a string with no characters, which is not the null
    // string.
    EXPECT_FALSE(Result->Null());
    EXPECT_EQ(Result->Value(), C.Expected) << C.Input;
  }
}

TEST(JSONParse, Utf8CharactersBecomeUtf16Units) {
  // The first string holds characters of two, three and four bytes. The last needs a surrogate
  // pair, so they give 1 + 1 + 2 = 4 units.
  const auto Result = Parse("[\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\",\"\xC3\x9F\"]");
  ASSERT_NE(Result, nullptr);
  EXPECT_EQ(Result->ToString(), u"[\"\u00E9\u20AC\U0001F600\",\"\u00DF\"]");
  const UString Units = static_cast<TTesselJSONArray&>(*Result).Get(0)->Value();
  ASSERT_EQ(Units.size(), 4u);
  EXPECT_EQ(Units[2], char16_t(0xD83D));
  EXPECT_EQ(Units[3], char16_t(0xDE00));

  // A text is parsed through its UTF-8 form.
  const auto FromText =
      TTesselJSONObject::ParseJSONValue(UStringView(u"{\"\u00E4\":\"\U0001F600\"}"));
  ASSERT_NE(FromText, nullptr);
  EXPECT_EQ(FromText->ToString(), u"{\"\u00E4\":\"\U0001F600\"}");

  // A character after a complete value is not part of it.
  EXPECT_EQ(Parse("[1]\xC3\xA9"), nullptr);
  EXPECT_EQ(Parse("{}\xC3\xA9"), nullptr);
  // Well-formed UTF-8 where no character belongs is a syntax error, so the result is nil and
  // nothing is raised.
  EXPECT_EQ(Parse("[\xC3\xA9]"), nullptr);
}

TEST(JSONParse, BytesWithoutUtf8AreCharacters) {
  // Byte by byte this is three characters. As UTF-8, E9 opens a three-byte sequence and C3 is no
  // continuation byte, so the second call raises.
  const std::string Data = "\"\xE9\xC3\xA9\"";
  const auto AsLatin = TTesselJSONObject::ParseJSONValue(AsBytes(Data), 0, false);
  ASSERT_NE(AsLatin, nullptr);
  EXPECT_EQ(AsLatin->Value(), u"\u00E9\u00C3\u00A9");
  // The same bytes as UTF-8 are malformed.
  EXPECT_THROW(TTesselJSONObject::ParseJSONValue(AsBytes(Data), 0, true), ETesselJSONError);
}

TEST(JSONParse, ByteOrderMarkOnlyWithUtf8) {
  const std::string Data = "\xEF\xBB\xBF\"\xC3\xA9\"";
  const auto Utf8 = TTesselJSONObject::ParseJSONValue(AsBytes(Data), 0, true);
  ASSERT_NE(Utf8, nullptr);
  EXPECT_EQ(Utf8->Value(), u"\u00E9");
  // With UTF-8 off the mark is not skipped, and its first byte starts no value.
  EXPECT_EQ(TTesselJSONObject::ParseJSONValue(AsBytes(Data), 0, false), nullptr);
}

TEST(JSONParse, OffsetAndEndSelectAWindow) {
  const std::string Data = "xx[1] yy";
  // The end is exclusive: 2 to 6 covers the array and the space after it. Without an end the
  // window takes in yy as well, and data after a complete value makes the result nil.
  const auto Window = TTesselJSONObject::ParseJSONValue(AsBytes(Data), 2, 6, true);
  ASSERT_NE(Window, nullptr);
  EXPECT_EQ(Text(*Window), "[1]");
  EXPECT_EQ(TTesselJSONObject::ParseJSONValue(AsBytes(Data), 2, true), nullptr);
  // Offsets outside the data give nil, never a read beyond it.
  EXPECT_EQ(TTesselJSONObject::ParseJSONValue(AsBytes(Data), -1, 5, true), nullptr);
  // The data has 8 bytes, so an end of 9 is out of range. The calls after it put the end before
  // the start, and the start past the data.
  EXPECT_EQ(TTesselJSONObject::ParseJSONValue(AsBytes(Data), 2, 9, true), nullptr);
  EXPECT_EQ(TTesselJSONObject::ParseJSONValue(AsBytes(Data), 6, 5, true), nullptr);
  EXPECT_EQ(TTesselJSONObject::ParseJSONValue(AsBytes(Data), 9, true), nullptr);
}

TEST(JSONParse, NestingIsBounded) {
  // Opening and closing brackets match, so depth alone decides: 1000 levels pass and 1001 do not.
  const auto Nested = [](std::size_t ADepth) {
    return std::string(ADepth, '[') + std::string(ADepth, ']');
  };
  EXPECT_NE(Parse(Nested(1000)), nullptr);
  EXPECT_EQ(Parse(Nested(1001)), nullptr);
  // The huge inputs are unfinished and would give nil in any case; they check that the parser
  // returns instead of following the depth until the stack runs out.
  EXPECT_EQ(Parse(std::string(200000, '[')), nullptr);
  EXPECT_EQ(Parse(std::string(100000, '{') + "}"), nullptr);
  std::string Objects;
  // Objects nest here through member values. In the row of bare braces above, the second brace
  // already stands where a name belongs.
  for (int I = 0; I < 100000; ++I) {
    Objects += "{\"a\":";
  }
  EXPECT_EQ(Parse(Objects), nullptr);
}

TEST(JSONParse, MalformedUtf8Raises) {
  // Positions count bytes from 0. A wrong continuation byte is named by its own offset, as 3 for
  // the bracket after E2 82, but a sequence cut off by the end of the data by the offset of its
  // start byte.
  struct Case {
    std::string Input;
    UString Message;
  } Cases[] = {
      {"\xC3\x28", u"UTF8: Unerwartetes Fortsetzungs-Byte in 2-Byte UTF8 an Position 1"},
      {"\"\xE2\x82(\"", u"UTF8: Unerwartetes Fortsetzungs-Byte in 3-Byte UTF8 an Position 3"},
      {"\"\xF0\x9F\x98!\"", u"UTF8: Unerwartetes Fortsetzungs-Byte in 4-Byte UTF8 an Position 4"},
      {"\"\xC3", u"UTF8: Ein Start-Byte ohne ausreichende Anzahl von Fortsetzungs-Bytes an "
                 u"Position 1"},
      {"[1, \xF0\x9F\x98", u"UTF8: Ein Start-Byte ohne ausreichende Anzahl von "
                           u"Fortsetzungs-Bytes an Position 4"},
      {"\"\x80\"", u"UTF8: Typ kann aus dem Header-Byte an Position 1 nicht ermittelt werden"},
      {"[1,\xF8]", u"UTF8: Typ kann aus dem Header-Byte an Position 3 nicht ermittelt werden"},
  };
  for (const auto& C : Cases) {
    try {
      Parse(C.Input);
      ADD_FAILURE() << "no error for " << ToHex(C.Input.data(), C.Input.size());
    } catch (const ETesselJSONError& E) {
      EXPECT_EQ(E.Message(), C.Message);
    }
  }
}

TEST(JSONParse, ObjectParseResultsAndOffsets) {
  // A positive result is the offset after what was read, counted from the start of the data and
  // not from Pos: 2 + 7 = 9. A syntax error gives its negated offset, as -11 for the brace that
  // stands where a value belongs. At offset 0 that is 0, so success means a result above 0. A
  // window that is empty or outside the data gives -1.
  struct Case {
    std::string Input;
    std::int64_t Pos;
    // With an explicit count, bytes after the object are no error: the same x that makes the open
    // form return -7 is left unread and the result is 7.
    std::int64_t Count; // -1: the two-argument form, up to the end
    std::int64_t Expected;
    const char* Members; // content after the parse
  } Cases[] = {
      {R"({"a":1})", 0, -1, 7, R"("a":1)"},
      {R"(  {"a":1}  )", 0, -1, 11, R"("a":1)"}, // white space around it
      {R"(xx{"a":1})", 2, -1, 9, R"("a":1)"},
      {R"({"a":1}x)", 0, -1, -7, ""}, // ends before the data: negated, nothing kept
      {R"({"a":1}x)", 0, 8, 7, R"("a":1)"},
      {R"({"a":1,"b":})", 0, -1, -11, ""},
      {R"({"a":-)", 0, -1, -1, ""}, // the number step's own result
      {R"({"a":1 x})", 0, -1, -7, ""},
      {R"({"a":"b"}  )", 0, 9, 9, R"("a":"b")"},
      {"x", 0, -1, 0, ""}, // an error at offset 0 reads 0
      {"{}", 2, -1, -1, ""},
      {"{}", -1, -1, -1, ""},
      {"{}", 0, 3, -1, ""},
      {"", 0, -1, -1, ""},
  };
  for (const auto& C : Cases) {
    // Parse appends, so each row needs a fresh object.
    TTesselJSONObject Obj;
    const std::int64_t Result = C.Count < 0 ? Obj.Parse(AsBytes(C.Input), C.Pos)
                                            : Obj.Parse(AsBytes(C.Input), C.Pos, C.Count);
    EXPECT_EQ(Result, C.Expected) << C.Input;
    EXPECT_EQ(ToUtf8(Obj.ContentToString()), C.Members) << C.Input;
  }
}

TEST(JSONParse, ObjectParseAppendsAndAFailureLeavesTheObjectAsItWas) {
  TTesselJSONObject Obj;
  Obj.AddPair(u"old", true);
  // The data ends after 14 bytes, inside the second member. The first was complete by then, yet it
  // is not added: the new members arrive together or not at all.
  EXPECT_EQ(Obj.Parse(AsBytes(R"({"a":1,"b":[2,)"), 0), -14);
  EXPECT_EQ(Text(Obj), R"({"old":true})");
  // The mark turns UTF-8 on, which makes FF an error. The raising path has to leave the object
  // alone just as the returning one does.
  EXPECT_THROW(Obj.Parse(AsBytes("\xEF\xBB\xBF{\"a\":1,\"b\":\"\xFF\"}"), 0), ETesselJSONError);
  EXPECT_EQ(Text(Obj), R"({"old":true})");
  EXPECT_EQ(Obj.Parse(AsBytes(R"({"a":1})"), 0), 7);
  EXPECT_EQ(Text(Obj), R"({"old":true,"a":1})");
}

TEST(JSONParse, ObjectParseReadsBytesAsCharactersUnlessMarked) {
  // Without a mark the bytes C3 A9 become two characters; the mark in the second input makes them
  // one.
  TTesselJSONObject Latin;
  ASSERT_GT(Latin.Parse(AsBytes("{\"a\":\"\xC3\xA9\"}"), 0), 0);
  EXPECT_EQ(Latin.Get(0)->JsonValue()->Value(), u"\u00C3\u00A9");
  TTesselJSONObject Marked;
  ASSERT_GT(Marked.Parse(AsBytes("\xEF\xBB\xBF{\"a\":\"\xC3\xA9\"}"), 0), 0);
  EXPECT_EQ(Marked.Get(0)->JsonValue()->Value(), u"\u00E9");
}

// --- Byte reader ------------------------------------------------------------------------

TEST(JSONByteReader, MultiByteCharacterComesAsEscapeText) {
  const std::string Data = "a\xC3\xA9z";
  // The character is decoded by the peek, which moves Offset from 1 to 3 while its six escape
  // characters are still to be handed out. Offset therefore does not tell how much the caller has
  // consumed.
  TTesselJSONByteReader Reader(AsBytes(Data), 0, 4, true);
  EXPECT_EQ(Reader.ConsumeByte(), 'a');
  EXPECT_EQ(Reader.Offset(), 1);
  EXPECT_EQ(Reader.PeekByte(), '\\');
  EXPECT_EQ(Reader.Offset(), 3); // past the character once it is decoded
  std::string Escape;
  for (int I = 0; I < 6; ++I) {
    EXPECT_FALSE(Reader.Empty());
    Escape.push_back(static_cast<char>(Reader.ConsumeByte()));
  }
  EXPECT_EQ(Escape, "\\u00E9");
  // The argument counts ahead from the present position: z is the last byte, so 0 is in range and
  // 1 is not.
  EXPECT_TRUE(Reader.HasMore(0));
  EXPECT_FALSE(Reader.HasMore(1));
  EXPECT_EQ(Reader.ConsumeByte(), 'z');
  EXPECT_TRUE(Reader.Empty());
  // A peek at the end gives 0 instead of raising.
  EXPECT_EQ(Reader.PeekByte(), 0);

  // A bad window raises in the reader itself, whereas the parse calls above answer one with nil or
  // -1.
  EXPECT_THROW(TTesselJSONByteReader(AsBytes(Data), 0, 5), EArgumentOutOfRangeException);
  EXPECT_THROW(TTesselJSONByteReader(AsBytes(Data), -1, 2), EArgumentOutOfRangeException);
}

TEST(JSONByteReader, MarkSwitchesUtf8OnOnlyWithEnoughBytes) {
  const std::string Marked = "\xEF\xBB\xBF\xC3\xA9";
  // With the flag left out, the mark is skipped and switches UTF-8 on, so the next character comes
  // as an escape. Passing false makes the same bytes plain data.
  TTesselJSONByteReader Detect(AsBytes(Marked), 0, 5);
  EXPECT_EQ(Detect.Offset(), 3);
  EXPECT_EQ(Detect.PeekByte(), '\\');
  TTesselJSONByteReader Off(AsBytes(Marked), 0, 5, false);
  EXPECT_EQ(Off.PeekByte(), 0xEF);
  // Three bytes are only the mark: it stays.
  TTesselJSONByteReader Short(AsBytes(Marked), 0, 3);
  EXPECT_EQ(Short.Offset(), 0);
  EXPECT_EQ(Short.PeekByte(), 0xEF);
}

TEST(JSONString, HexDigits) {
  std::string Digits;
  for (int I = 0; I < 16; ++I) {
    // The digits are uppercase, as in the escapes of the byte form.
    Digits.push_back(static_cast<char>(TTesselJSONString::Hex(I)));
  }
  EXPECT_EQ(Digits, "0123456789ABCDEF");
}

} // namespace
} // namespace velora
