/*
 * Checks the value boxes against exact expectations: type codes, property names, written bytes,
 * equality, hash codes, text forms and ownership. Many tests are tables whose rows hold a factory,
 * so that a fresh box is made for each check. Helpers turn a box into bytes through a memory
 * stream, a stream writer and an object writer, and read it back by the opposite path. The fixture
 * registers the classes beforehand, because the written form names a class only by its text. The
 * free counter of the string box and the default format settings are shared state, which the tests
 * that use them reset or restore.
 */
#include "foundation/TesselTypes.h"

#include "foundation/TesselClassReg.h"
#include "foundation/TesselFormat.h"
#include "foundation/TesselHash.h"
#include "foundation/TesselIO.h"
#include "support/TestSupport.h"

#include <cmath>
#include <functional>
#include <limits>

namespace velora {
namespace typestest {

// The sixteen bytes all differ, so a swapped byte or field shows up in the written and text forms.
constexpr TGUID SampleGuid{
    0x00112233, 0x4455, 0x6677, {0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}};
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// Destruction counters for ownership checks.
struct TCounted : TTesselObject {
  // The counter belongs to the test and must outlive the object, since the destructor raises it
  // and the test reads it after the object is gone.
  explicit TCounted(int& AFreed) : Freed(&AFreed) {}
  ~TCounted() override { ++*Freed; }
  int* Freed;
};

class TCountedStream : public TTesselMemoryStream {
public:
  explicit TCountedStream(int& AFreed) : FFreed(&AFreed) {}
  ~TCountedStream() override { ++*FFreed; }

private:
  int* FFreed;
};

// A string box that counts how many of its kind are freed.
class TCountedString : public TTesselString {
  VELORA_CLASS(TCountedString, TTesselString)
public:
  using TTesselString::TTesselString;
  ~TCountedString() override { ++Freed; }
  // One counter for the whole class, so a test sets it to zero before the step it measures.
  static inline int Freed = 0;
};

// An object that owns a box through a published property.
class THolder : public TTesselPersistent {
  VELORA_CLASS(THolder, TTesselPersistent)
public:
  // The holder owns the box it has at the end; an empty holder deletes a null pointer, which does
  // nothing.
  ~THolder() override { delete FItem; }
  TTesselString* GetItem() const { return FItem; }
  // Only stores the pointer. The box that was there before is freed by the property code that
  // calls this, as the last test counts, so a delete here would free it twice.
  void SetItem(TTesselString* AItem) { FItem = AItem; }
  static void DefineProperties(TTesselPropertyCatalogue& AList) {
    // The name under which SetObjectProperty finds the box; loading from a stream replaces the box
    // through this entry as well.
    AList.Add(u"Item", &THolder::GetItem, &THolder::SetItem);
  }

private:
  TTesselString* FItem = nullptr;
};

// Adds nothing to its base and serves to show that a box can equal one of a derived class. It is
// not registered in SetUp because it is never streamed.
class TTaggedLongInt : public TTesselLongInt {
  VELORA_CLASS(TTaggedLongInt, TTesselLongInt)
public:
  using TTesselLongInt::TTesselLongInt;
};

VELORA_IMPLEMENT_CLASS(TCountedString, TTesselString)
VELORA_IMPLEMENT_CLASS(THolder, TTesselPersistent)
VELORA_IMPLEMENT_CLASS(TTaggedLongInt, TTesselLongInt)

std::vector<std::uint8_t> Bytes(const TTesselMemoryStream& AStream) {
  // Copies everything from the start of the memory, whatever the stream's current position is.
  const auto* P = AStream.Memory();
  return std::vector<std::uint8_t>(P, P + AStream.GetSize());
}

// The String encoding of a text.
std::vector<std::uint8_t> StringBytes(UStringView AText) {
  // The result is the number of UTF-16 units in four bytes, then the units, low byte first: "Tag"
  // gives 03 00 00 00 54 00 61 00 67 00.
  TTesselMemoryStream Stream;
  {
    // The inner block ends the writer before the bytes are taken, so nothing it may still hold
    // back can be missing from them.
    TTesselStreamWriter Writer(Stream, 0);
    Writer.WriteString(AText);
  }
  return Bytes(Stream);
}

// Lets a test put an expected form together from literal bytes and encoded strings, in writing
// order.
std::vector<std::uint8_t> Join(std::initializer_list<std::vector<std::uint8_t>> AParts) {
  std::vector<std::uint8_t> Result;
  for (const auto& Part : AParts) {
    Result.insert(Result.end(), Part.begin(), Part.end());
  }
  return Result;
}

// AWrite gets one object writer for its whole call, so identities carry over between its
// WriteObject calls: an object written twice appears the second time as its identity alone. Both
// writers are gone before the bytes are copied.
template <class F> std::vector<std::uint8_t> Written(F AWrite) {
  TTesselMemoryStream Stream;
  {
    TTesselStreamWriter Writer(Stream, 0);
    TTesselObjectWriter W(Writer);
    AWrite(W);
  }
  return Bytes(Stream);
}

// Uses a new writer for each call, so the object is the first in its graph and gets identity 1.
std::vector<std::uint8_t> GraphOf(const TTesselPersistent& AObject) {
  return Written([&](TTesselObjectWriter& W) { W.WriteObject(&AObject); });
}

std::unique_ptr<TTesselType> ReadGraph(const std::vector<std::uint8_t>& ABytes) {
  // The stream type takes a non-const pointer although the bytes are only read here. It refers to
  // the caller's vector, which therefore has to live until the object has been read.
  TTesselBufferStream Stream(const_cast<std::uint8_t*>(ABytes.data()),
                             static_cast<std::int64_t>(ABytes.size()));
  TTesselStreamReader Reader(Stream, 0);
  TTesselObjectReader R(Reader);
  return R.ReadObject<TTesselType>();
}

// Returns the base pointer type, because the graphic boxes take over such a pointer and leave it
// null when they accept the graphic.
template <class G> std::unique_ptr<TGraphic> Graphic(std::vector<std::uint8_t> AImage) {
  auto Result = std::make_unique<G>();
  Result->SetImage(std::move(AImage));
  return Result;
}

// Keeps copies of the arguments and builds a new box from them at each call. Rows with an owned
// stream or a graphic use a lambda of their own, since a captured pointer would otherwise be
// handed to more than one box.
template <class T, class... A> std::function<std::unique_ptr<TTesselType>()> Box(A... AArgs) {
  return [=]() -> std::unique_ptr<TTesselType> {
    return std::make_unique<T>(AArgs...);
  };
}

class Types : public ::testing::Test {
protected:
  void SetUp() override {
    // Runs before each test of the fixture, so registering the same classes again has to be
    // harmless.
    RegisterTesselTypesClasses();
    ClassRegistry().AddClass(TCountedString::StaticClass());
    ClassRegistry().AddClass(THolder::StaticClass());
  }
};

TEST_F(Types, EveryBoxReportsItsCodeAndIsRegistered) {
  struct Case {
    std::function<std::unique_ptr<TTesselType>()> Make;
    int Code;
  } Cases[] = {
      {Box<TTesselReference>(), 0}, {Box<TTesselBinary>(), 1},
      {Box<TTesselBitmap>(), 2},    {Box<TTesselIcon>(), 3},
      {Box<TTesselBoolean>(), 4},   {Box<TTesselChar>(), 5},
      {Box<TTesselSmallInt>(), 6},  {Box<TTesselShortInt>(), 7},
      {Box<TTesselLongInt>(), 8},   {Box<TTesselInt64>(), 9},
      {Box<TTesselByte>(), 10},     {Box<TTesselWord>(), 11},
      {Box<TTesselLongWord>(), 12}, {Box<TTesselSingle>(), 13},
      {Box<TTesselDouble>(), 14},   {Box<TTesselExtended>(), 15},
      {Box<TTesselCurrency>(), 16}, {Box<TesselTypes::TTesselDateTime>(), 17},
      {Box<TTesselString>(), 18},   {Box<TTesselUtf8String>(), 19},
      {Box<TTesselGuid>(), 20},
  };
  for (const auto& C : Cases) {
    const auto B = C.Make();
    EXPECT_EQ(static_cast<int>(B->ValueType()), C.Code) << ToUtf8(B->ClassName());
    // Compares addresses: the registry must return the very class object of the box, not another
    // one of the same name.
    EXPECT_EQ(ClassRegistry().GetClass(B->ClassName()), &B->ClassType());
  }
  // The codes in the table run from 0 to 20 without a gap, and this one follows them.
  EXPECT_EQ(static_cast<int>(TTesselValueType::vtypeCustom), 21);
}

TEST_F(Types, CataloguesHoldWhatTheGraphFormWrites) {
  struct Case {
    const TTesselClass& Class;
    // Compared in order, because the graph form writes no property names and the values simply
    // follow each other. An empty list does not mean that nothing is written: GUID and bitmap
    // boxes still write their content, while the signed integers write none.
    std::vector<UString> Names;
  } Cases[] = {
      {TTesselBoolean::StaticClass(), {u"Value"}},
      {TTesselLongInt::StaticClass(), {}},
      {TTesselSmallInt::StaticClass(), {}},
      {TTesselShortInt::StaticClass(), {}},
      {TTesselInt64::StaticClass(), {}},
      {TTesselGuid::StaticClass(), {}},
      {TTesselBitmap::StaticClass(), {}},
      {TTesselBinary::StaticClass(), {u"Owner"}},
      {TTesselReference::StaticClass(), {u"Owner", u"Value"}},
      {TesselTypes::TTesselDateTime::StaticClass(), {u"Value"}},
  };
  for (const auto& C : Cases) {
    TTesselClassRTTI Rtti(C.Class);
    std::vector<UString> Names;
    for (int I = 0; I < Rtti.PropertyCount(); ++I) {
      Names.push_back(Rtti.GetPropertyName(I));
    }
    EXPECT_EQ(Names, C.Names) << ToUtf8(C.Class.Name);
  }
  TTesselClassRTTI Boolean(TTesselBoolean::StaticClass());
  // The type is listed as an enumeration, in line with the graph form, which writes the word True
  // or False instead of a number.
  EXPECT_EQ(Boolean.GetPropertyTypeKind(u"Value"), TTypeKind::tkEnumeration);
  EXPECT_EQ(Boolean.GetPropertyTypeName(u"Value"), u"Boolean");
  EXPECT_EQ(
      TTesselClassRTTI(TesselTypes::TTesselDateTime::StaticClass()).GetPropertyTypeName(u"Value"),
      u"TDateTime");
}

TEST_F(Types, GraphFormsAreByteExact) {
  // Numbers are written low byte first, so the word BEEF becomes EF BE. Currency writes its scaled
  // integer: 12345 is 3039 in hex, hence 39 30 and six zero bytes. The date 2.75 is written as a
  // double, 4006 followed by zeros, and an extended value takes ten bytes. A Boolean is a string:
  // a length of 4, then True.
  struct Case {
    std::function<std::unique_ptr<TTesselType>()> Make;
    const char* Properties; // what follows identity and class name
  } Cases[] = {
      {Box<TTesselBoolean>(true), "04 00 00 00 54 00 72 00 75 00 65 00"},
      {Box<TTesselBoolean>(false), "05 00 00 00 46 00 61 00 6C 00 73 00 65 00"},
      {Box<TTesselChar>(u'\u20AC'), "AC 20"},
      {Box<TTesselByte>(std::uint8_t{0xAB}), "AB"},
      {Box<TTesselWord>(std::uint16_t{0xBEEF}), "EF BE"},
      {Box<TTesselLongWord>(0xDEADBEEFu), "EF BE AD DE"},
      {Box<TTesselSingle>(1.5f), "00 00 C0 3F"},
      {Box<TTesselDouble>(-2.5), "00 00 00 00 00 00 04 C0"},
      {Box<TTesselExtended>(1.0L), "00 00 00 00 00 00 00 80 FF 3F"},
      {Box<TTesselCurrency>(TCurrency::FromScaled(12345)), "39 30 00 00 00 00 00 00"},
      {Box<TesselTypes::TTesselDateTime>(2.75), "00 00 00 00 00 00 06 40"},
      {Box<TTesselString>(UString(u"Tag")), "03 00 00 00 54 00 61 00 67 00"},
      {Box<TTesselGuid>(SampleGuid), "33 22 11 00 55 44 77 66 88 99 AA BB CC DD EE FF"},
      // The signed integer boxes carry no value in this form.
      {Box<TTesselSmallInt>(std::int16_t{-5}), ""},
      {Box<TTesselShortInt>(std::int8_t{-5}), ""},
      {Box<TTesselLongInt>(7), ""},
      {Box<TTesselInt64>(std::int64_t{1} << 40), ""},
      // Owner alone; the stream is not written.
      {[] { return std::make_unique<TTesselBinary>(new TTesselMemoryStream(3), true); },
       "04 00 00 00 54 00 72 00 75 00 65 00"},
      {[] {
         // The form is a byte count, here 4, and the raw image. The graphic needs a variable of
         // its own because the box takes it over out of that pointer.
         auto G = Graphic<TBitmap>({0x42, 0x4D, 0x01, 0x02});
         return std::make_unique<TTesselBitmap>(G);
       },
       "04 00 00 00 42 4D 01 02"},
      {Box<TTesselBitmap>(), "00 00 00 00"},
      {[] {
         auto G = Graphic<TIcon>({0x00, 0x00, 0x01, 0x00});
         return std::make_unique<TTesselIcon>(G);
       },
       "04 00 00 00 00 00 01 00"},
  };
  for (const auto& C : Cases) {
    const auto B = C.Make();
    const auto Got = GraphOf(*B);
    // The first object of a writer has identity 1, so each expected form starts with 01 00 00 00
    // and goes on with the class name.
    const auto Expected =
        Join({hex("01 00 00 00"), StringBytes(B->ClassName()), hex(C.Properties)});
    EXPECT_EQ(ToHex(Got), ToHex(Expected)) << ToUtf8(B->ClassName());
    // Read back, the box writes the same bytes again.
    const auto Back = ReadGraph(Got);
    ASSERT_NE(Back, nullptr);
    EXPECT_EQ(&Back->ClassType(), &B->ClassType());
    // For the signed integers this compares only identity and class name, since neither form holds
    // the value; the next but one test shows that the value itself is lost.
    EXPECT_EQ(ToHex(GraphOf(*Back)), ToHex(Got)) << ToUtf8(B->ClassName());
  }
}

TEST_F(Types, StringBoxExampleIs44BytesThenItsIdentity) {
  TTesselString Box(u"Tag");
  // Identity 4, name length 4, thirteen units of the name 26, text length 4 and three units of
  // text 6: together 44 bytes.
  EXPECT_EQ(ToHex(GraphOf(Box)), ToHex(hex("01 00 00 00 0D 00 00 00"
                                           "54 00 54 00 65 00 73 00 73 00 65 00 6C 00" // TTessel
                                           "53 00 74 00 72 00 69 00 6E 00 67 00"       // String
                                           "03 00 00 00 54 00 61 00 67 00")));
  EXPECT_EQ(GraphOf(Box).size(), 44u);
  // A second occurrence through the same writer is the identity alone.
  const auto Twice = Written([&](TTesselObjectWriter& W) {
    W.WriteObject(&Box);
    W.WriteObject(&Box);
  });
  // 44 bytes for the first occurrence and 4 for the repeated identity.
  ASSERT_EQ(Twice.size(), 48u);
  EXPECT_EQ(ToHex(Twice.data() + 44, 4), "01 00 00 00");
}

TEST_F(Types, ValuesSurviveTheGraphExceptSignedIntegers) {
  const auto LongInt = ReadGraph(GraphOf(TTesselLongInt(7)));
  // Nothing of the value was written, so the box that was read keeps the zero it was created with.
  EXPECT_EQ(static_cast<TTesselLongInt&>(*LongInt).GetValue(), 0);
  const auto Int64 = ReadGraph(GraphOf(TTesselInt64(-9)));
  EXPECT_EQ(static_cast<TTesselInt64&>(*Int64).GetValue(), 0);

  // Currency keeps every unit of the scaled integer, also beyond 2^53.
  for (const std::int64_t Scaled :
       {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min(),
        (std::int64_t{1} << 53) + 1, std::int64_t{-12345}}) {
    const auto Back = ReadGraph(GraphOf(TTesselCurrency(TCurrency::FromScaled(Scaled))));
    EXPECT_EQ(static_cast<TTesselCurrency&>(*Back).GetValue().Scaled(), Scaled);
  }
  // A third has more binary digits in the extended format than a double can hold, so a detour
  // through double would change the value.
  const auto Third = ReadGraph(GraphOf(TTesselExtended(1.0L / 3)));
  EXPECT_EQ(static_cast<TTesselExtended&>(*Third).GetValue(), 1.0L / 3);

  auto Icon = Graphic<TIcon>({1, 2, 3});
  const auto IconBack = ReadGraph(GraphOf(TTesselIcon(Icon)));
  const TGraphic* G = static_cast<TTesselIcon&>(*IconBack).GetGraphic();
  ASSERT_NE(G, nullptr);
  // The form holds a length and bytes but no class for the graphic, so the icon box itself has to
  // create a TIcon.
  EXPECT_EQ(&G->ClassType(), &TIcon::StaticClass());
  EXPECT_EQ(G->Image(), (std::vector<std::uint8_t>{1, 2, 3}));

  // A binary box comes back with its Owner flag and no stream.
  const auto Binary = ReadGraph(GraphOf(TTesselBinary(new TTesselMemoryStream(8), true)));
  EXPECT_TRUE(static_cast<TTesselBinary&>(*Binary).GetOwner());
  EXPECT_EQ(static_cast<TTesselBinary&>(*Binary).GetStream(), nullptr);
}

TEST_F(Types, ReferenceAndUtf8BoxesAreRefusedByTheObjectWriter) {
  // The message names the refused property and not the box, so the same text serves for the
  // reference and the UTF-8 box.
  const UString Message = u"Serialisierung der Eigenschaft \"Value\" wird nicht unterst\u00FCtzt.";
  TTesselMemoryStream Stream;
  {
    TTesselStreamWriter Writer(Stream, 0);
    TTesselObjectWriter W(Writer);
    // The box owns the string, so the string is freed with it even though writing fails.
    TTesselReference Ref(new TTesselString(u"x"), true);
    try {
      W.WriteObject(&Ref);
      // Reached only when no exception came; the macro then ends the test as failed.
      FAIL();
    } catch (const ETesselPersistentError& E) {
      EXPECT_EQ(E.Message(), Message);
    }
  }
  // Owner had been written.
  EXPECT_EQ(ToHex(Bytes(Stream)), ToHex(Join({hex("01 00 00 00"), StringBytes(u"TTesselReference"),
                                              StringBytes(u"True")})));
  // Reading that form fails the same way, and the half-read box is freed.
  try {
    ReadGraph(Bytes(Stream));
    FAIL();
  } catch (const ETesselPersistentError& E) {
    EXPECT_EQ(E.Message(), Message);
  }

  TTesselUtf8String Utf8("x");
  try {
    GraphOf(Utf8);
    FAIL();
  } catch (const ETesselPersistentError& E) {
    EXPECT_EQ(E.Message(), Message);
  }
}

TEST_F(Types, EqualityByClassAndValue) {
  const TTesselDouble NaNBox(NaN);
  // Both the class and the value have to match. The row with 2^32 and 1 needs a real comparison of
  // values: folding their 32-bit halves gives hash code 1 for both, so equal hash codes would
  // prove nothing.
  struct Case {
    std::function<std::unique_ptr<TTesselType>()> A, B;
    bool Equal;
  } Cases[] = {
      {Box<TTesselLongInt>(5), Box<TTesselLongInt>(5), true},
      {Box<TTesselLongInt>(5), Box<TTesselLongInt>(6), false},
      {Box<TTesselLongInt>(5), Box<TTesselSmallInt>(std::int16_t{5}), false},
      {Box<TTesselLongInt>(5), Box<TTesselInt64>(std::int64_t{5}), false},
      {Box<TTesselLongInt>(5), Box<TTaggedLongInt>(5), true}, // a subclass counts
      {Box<TTesselInt64>(std::int64_t{1} << 32), Box<TTesselInt64>(std::int64_t{1}), false},
      {Box<TTesselString>(UString(u"Tag")), Box<TTesselString>(UString(u"tag")), false},
      {Box<TTesselString>(UString(u"Tag")), Box<TTesselString>(UString(u"Tag")), true},
      {Box<TTesselUtf8String>(std::string("\xC3\xA4")),
       Box<TTesselUtf8String>(std::string("\xC3\xA4")), true},
      {Box<TTesselUtf8String>(std::string("a")), Box<TTesselString>(UString(u"a")), false},
      {Box<TTesselDouble>(2.5), Box<TTesselDouble>(2.75), false},
      {Box<TTesselDouble>(-0.0), Box<TTesselDouble>(0.0), true},
      {Box<TTesselDouble>(NaN), Box<TTesselDouble>(NaN), false},
      {Box<TTesselDouble>(2.0), Box<TesselTypes::TTesselDateTime>(2.0), false},
      {Box<TTesselSingle>(-0.0f), Box<TTesselSingle>(0.0f), true},
      {Box<TTesselExtended>(1.0L / 3), Box<TTesselExtended>(1.0L / 3), true},
      {Box<TTesselCurrency>(TCurrency::FromScaled(5)),
       Box<TTesselCurrency>(TCurrency::FromScaled(5)), true},
      {Box<TTesselGuid>(SampleGuid), Box<TTesselGuid>(SampleGuid), true},
      {Box<TTesselGuid>(SampleGuid), Box<TTesselGuid>(), false},
      {Box<TTesselChar>(u'a'), Box<TTesselChar>(u'A'), false},
      {Box<TTesselBoolean>(true), Box<TTesselBoolean>(true), true},
      {Box<TTesselByte>(std::uint8_t{1}), Box<TTesselWord>(std::uint16_t{1}), false},
  };
  for (const auto& C : Cases) {
    const auto A = C.A();
    const auto B = C.B();
    EXPECT_EQ(A->Equals(B.get()), C.Equal)
        << ToUtf8(A->ClassName()) << " " << ToUtf8(B->ClassName());
    if (C.Equal) {
      // Equal boxes must have equal hash codes, which includes -0.0 and 0.0. Unequal boxes may
      // share one, so nothing is checked for them.
      EXPECT_EQ(A->GetHashCode(), B->GetHashCode());
    }
    EXPECT_FALSE(A->Equals(nullptr));
  }
  // The same address is no shortcut to equality: NaN differs from itself, and so does a box that
  // holds it.
  EXPECT_FALSE(NaNBox.Equals(&NaNBox));
}

TEST_F(Types, HashCodes) {
  // Far outside the 64-bit range. Saturation gives the largest integer, whose low half FFFFFFFF
  // reads as -1, and for the negative value the smallest one, whose low half is 0.
  const double Huge = 1e300;
  struct Case {
    std::function<std::unique_ptr<TTesselType>()> Make;
    // Int64 combines its halves by exclusive or: high 1 and low 2 give 3, and -1 gives 0. The
    // floating-point boxes cut the fraction towards zero and keep the low half without combining,
    // so 4294967301 gives 5 and not 4. Currency drops its fraction too: 27500 stands for 2.75 and
    // gives 2.
    std::int32_t Hash;
  } Cases[] = {
      {Box<TTesselBoolean>(true), 1},
      {Box<TTesselBoolean>(false), 0},
      {Box<TTesselChar>(u'A'), 65},
      {Box<TTesselByte>(std::uint8_t{200}), 200},
      {Box<TTesselWord>(std::uint16_t{65535}), 65535},
      {Box<TTesselSmallInt>(std::int16_t{-1}), -1},
      {Box<TTesselShortInt>(std::int8_t{-128}), -128},
      {Box<TTesselLongInt>(5), 5},
      {Box<TTesselLongInt>(-3), -3},
      {Box<TTesselLongWord>(0xFFFFFFFFu), -1},
      {Box<TTesselInt64>((std::int64_t{1} << 32) | 2), 3},
      {Box<TTesselInt64>(std::int64_t{-1}), 0},
      {Box<TTesselDouble>(2.5), 2},
      {Box<TTesselDouble>(2.75), 2},
      {Box<TTesselDouble>(-2.75), -2},
      {Box<TTesselDouble>(4294967296.0 + 5), 5}, // the low 32 bits
      {Box<TTesselDouble>(NaN), 0},
      {Box<TTesselDouble>(Inf), 0},
      {Box<TTesselDouble>(-Inf), 0},
      // Beyond the 64-bit range the integer part saturates.
      {Box<TTesselDouble>(Huge), -1},
      {Box<TTesselDouble>(-Huge), 0},
      {Box<TTesselSingle>(1.7f), 1},
      {Box<TTesselSingle>(std::numeric_limits<float>::quiet_NaN()), 0},
      {Box<TTesselSingle>(1e30f), -1},
      {Box<TTesselExtended>(1e4000L), -1},
      {Box<TTesselExtended>(-std::numeric_limits<long double>::infinity()), 0},
      {Box<TesselTypes::TTesselDateTime>(45000.75), 45000},
      {Box<TesselTypes::TTesselDateTime>(NaN), 0},
      {Box<TTesselCurrency>(TCurrency::FromScaled(27500)), 2},
      {Box<TTesselCurrency>(TCurrency::FromScaled(-27500)), -2},
      {Box<TTesselString>(UString(u"Tag")), StringHashCode(u"Tag")},
      {Box<TTesselString>(UString(u"tag")), StringHashCode(u"tag")},
      {Box<TTesselString>(), 0},
      {Box<TTesselUtf8String>(std::string("Gr\xC3\xBC\xC3\x9F"
                                          "e")),
       StringHashCode(u"Gr\u00FC\u00DFe")},
      {Box<TTesselGuid>(SampleGuid), StringHashCode(u"{00112233-4455-6677-8899-AABBCCDDEEFF}")},
      {Box<TTesselReference>(), 0},
      {Box<TTesselBinary>(), 0},
      {Box<TTesselBitmap>(), 0},
  };
  for (const auto& C : Cases) {
    const auto B = C.Make();
    EXPECT_EQ(B->GetHashCode(), C.Hash) << ToUtf8(B->ClassName());
  }
  // Case counts in the hash code, as it does in the equality of string boxes.
  EXPECT_NE(StringHashCode(u"Tag"), StringHashCode(u"tag"));
}

TEST_F(Types, TextForms) {
  struct Case {
    std::function<std::unique_ptr<TTesselType>()> Make;
    const char16_t* Set; // nullptr: read only
    // Differs from Set where the box converts. Small integers keep their low bits: 70000 - 65536 =
    // 4464, 200 - 256 = -56, 300 - 256 = 44. A Boolean takes j as true, but "Ja" makes it false.
    // Floating-point values show at most 15 significant digits, so 0.1 + 0.2 reads 0,3 while the
    // float 0.1 shows its own error.
    const char16_t* Read;
  } Cases[] = {
      {Box<TTesselBoolean>(), u"j", u"J"},
      {Box<TTesselBoolean>(true), u"Ja", u"N"},
      {Box<TTesselChar>(u'a'), u"x", u"x"},
      {Box<TTesselChar>(u'a'), u"xy", u"a"}, // only one code unit is taken
      {Box<TTesselChar>(u'a'), u"", u"a"},
      {Box<TTesselSmallInt>(), u"-12", u"-12"},
      {Box<TTesselSmallInt>(), u"70000", u"4464"}, // low 16 bits
      {Box<TTesselShortInt>(), u"200", u"-56"},
      {Box<TTesselLongInt>(), u"-2147483648", u"-2147483648"},
      {Box<TTesselByte>(), u"300", u"44"},
      {Box<TTesselByte>(), u"-1", u"255"},
      {Box<TTesselWord>(), u"65536", u"0"},
      {Box<TTesselLongWord>(), u"4294967295", u"4294967295"},
      {Box<TTesselInt64>(), u"9223372036854775807", u"9223372036854775807"},
      {Box<TTesselInt64>(), u"-9223372036854775808", u"-9223372036854775808"},
      {Box<TTesselDouble>(2.5), nullptr, u"2,5"},
      {Box<TTesselDouble>(), u"1,25", u"1,25"},
      {Box<TTesselDouble>(0.1 + 0.2), nullptr, u"0,3"},
      {Box<TTesselDouble>(1e20), nullptr, u"1E20"},
      {Box<TTesselDouble>(), u"-1,5E-7", u"-1,5E-7"},
      {Box<TTesselSingle>(0.1f), nullptr, u"0,100000001490116"},
      {Box<TTesselSingle>(), u"0,5", u"0,5"},
      {Box<TTesselExtended>(1.0L / 3), nullptr, u"0,333333333333333"},
      // Rounded from the full value: its nearest double would round up.
      {Box<TTesselExtended>(1.0L + 4.999e-15L), nullptr, u"1"},
      {Box<TTesselExtended>(), u"1,5E4000", u"1,5E4000"}, // beyond the double range
      {Box<TTesselExtended>(), u"-2,25e-4000", u"-2,25E-4000"},
      {Box<TTesselCurrency>(TCurrency::FromScaled(12345)), nullptr, u"1,2345"},
      {Box<TTesselCurrency>(), u"-0,5", u"-0,5"},
      {Box<TTesselCurrency>(), u"1E2", u"100"},
      {Box<TesselTypes::TTesselDateTime>(2.75), nullptr, u"01.01.1900"},
      {Box<TesselTypes::TTesselDateTime>(), u"24.12.2024", u"24.12.2024"},
      {Box<TTesselString>(), u"Tag", u"Tag"},
      {Box<TTesselUtf8String>(), u"Gr\u00FC\u00DFe", u"Gr\u00FC\u00DFe"},
      {Box<TTesselGuid>(), nullptr, u"{00000000-0000-0000-0000-000000000000}"},
      {Box<TTesselGuid>(), u"{00112233-4455-6677-8899-aabbccddeeff}",
       u"{00112233-4455-6677-8899-AABBCCDDEEFF}"},
  };
  for (const auto& C : Cases) {
    const auto B = C.Make();
    // The cast is not checked at run time, so a row may only hold a box derived from
    // TTesselSimpleType.
    auto& S = static_cast<TTesselSimpleType&>(*B);
    if (C.Set != nullptr) {
      S.SetAsString(C.Set);
    }
    EXPECT_EQ(ToUtf8(S.GetAsString()), ToUtf8(C.Read)) << ToUtf8(B->ClassName());
  }
}

TEST_F(Types, TextFormsSetExactValues) {
  TTesselLongWord LongWord;
  LongWord.SetAsString(u"4294967295");
  // Above the signed 32-bit maximum, so it would fail if the text were read as a signed 32-bit
  // number.
  EXPECT_EQ(LongWord.GetValue(), 4294967295u);
  TTesselInt64 Int64;
  Int64.SetAsString(u"9223372036854775807");
  EXPECT_EQ(Int64.GetValue(), std::numeric_limits<std::int64_t>::max());

  TesselTypes::TTesselDateTime When(2.75);
  // The text holds only the date: 2.75 reads 01.01.1900, and setting that back loses the three
  // quarters of a day, leaving 2.0.
  When.SetAsString(When.GetAsString());
  EXPECT_EQ(When.GetValue(), 2.0);

  TTesselExtended Big;
  Big.SetAsString(u"1,5E4000");
  // No double can hold this value, so the text has to be read in the extended format throughout.
  EXPECT_EQ(Big.GetValue(), 1.5e4000L);

  // Currency: scaled by 10000 without a rounding step, halves to even.
  struct Case {
    const char16_t* Text;
    // The text times 10000, with a tie going to the even neighbour: 0,00005 is 0.5 and gives 0,
    // 0,00015 is 1.5 and gives 2, 0,00025 is 2.5 and also gives 2. The two longest rows are the
    // limits of the 64-bit integer and have more digits than a double can keep.
    std::int64_t Scaled;
  } Cases[] = {
      {u"0,00005", 0},
      {u"0,00015", 2},
      {u"0,00025", 2},
      {u"-0,00015", -2},
      {u"1,23455", 12346},
      {u"922337203685477,5807", std::numeric_limits<std::int64_t>::max()},
      {u"-922337203685477,5808", std::numeric_limits<std::int64_t>::min()},
      {u"1,5E-3", 15},
  };
  for (const auto& C : Cases) {
    TTesselCurrency Money;
    Money.SetAsString(C.Text);
    EXPECT_EQ(Money.GetValue().Scaled(), C.Scaled) << ToUtf8(C.Text);
  }

  const UString Utf8Text = u"\u00E4";
  TTesselUtf8String Utf8;
  Utf8.SetAsString(Utf8Text);
  // The text comes in as UTF-16 and is stored as UTF-8, so the single unit 00E4 becomes the two
  // bytes C3 A4.
  EXPECT_EQ(Utf8.GetValue(), "\xC3\xA4");
}

TEST_F(Types, BadTextsRaiseAndChangeNothing) {
  struct Case {
    std::function<std::unique_ptr<TTesselType>()> Make;
    // Either malformed or just out of range: 2147483648 is one above the 32-bit maximum, and
    // 922337203685477,5808 is one unit above the largest currency value. The LongWord box refuses
    // -1, whereas the byte box turns it into 255.
    const char16_t* Text;
  } Cases[] = {
      {Box<TTesselLongInt>(3), u"abc"},
      {Box<TTesselLongInt>(3), u"2147483648"},
      {Box<TTesselByte>(std::uint8_t{3}), u""},
      {Box<TTesselLongWord>(3u), u"-1"},
      {Box<TTesselLongWord>(3u), u"4294967296"},
      {Box<TTesselInt64>(std::int64_t{3}), u"9223372036854775808"},
      {Box<TTesselDouble>(3.0), u"1.5"}, // the German separator is ','
      {Box<TTesselDouble>(3.0), u"1e400"},
      {Box<TTesselSingle>(3.0f), u"1E39"},
      {Box<TTesselExtended>(3.0L), u"x"},
      {Box<TTesselExtended>(3.0L), u"1,5E"},
      {Box<TTesselCurrency>(TCurrency::FromScaled(30000)), u"922337203685477,5808"},
      {Box<TTesselCurrency>(TCurrency::FromScaled(30000)), u"drei"},
      {Box<TesselTypes::TTesselDateTime>(3.0), u"32.13.2000"},
      {Box<TTesselGuid>(SampleGuid), u"00112233-4455-6677-8899-AABBCCDDEEFF"},
  };
  for (const auto& C : Cases) {
    const auto B = C.Make();
    auto& S = static_cast<TTesselSimpleType&>(*B);
    // The boxes start with values other than zero, so a failed conversion that reset the box would
    // be noticed.
    const UString Before = S.GetAsString();
    EXPECT_THROW(S.SetAsString(C.Text), EConvertError) << ToUtf8(C.Text);
    EXPECT_EQ(S.GetAsString(), Before);
  }
}

TEST_F(Types, TextFormsFollowTheFormatSettingsNotTheProcessLocale) {
  TFormatSettings& Settings = DefaultFormatSettings();
  // Settings refers to the process-wide settings, so undoing the changes needs a full copy taken
  // before the first one.
  const TFormatSettings Saved = Settings;
  Settings.DecimalSeparator = u'.';
  Settings.ShortDateFormat = u"yyyy-mm-dd";
  Settings.DateSeparator = u'-';
  TTesselDouble D(2.5);
  // 45000 is 15 March 2023; the half day does not show in a date text.
  TesselTypes::TTesselDateTime When(45000.5);
  TTesselCurrency Money;
  Money.SetAsString(u"1.5");
  const UString DoubleText = D.GetAsString();
  const UString DateText = When.GetAsString();
  // The results have been stored while the changed settings were in force. The old ones return
  // before the checks, so that later tests see them again.
  Settings = Saved;
  EXPECT_EQ(DoubleText, u"2.5");
  EXPECT_EQ(DateText, u"2023-03-15");
  EXPECT_EQ(Money.GetValue().Scaled(), 15000);
}

TEST_F(Types, ReferenceBoxFreesOnlyWhatItOwns) {
  // Expected count: 1 when the first object is replaced, 2 after Clear, and 4 after the block,
  // where the box frees its last object and Extracted frees Second.
  int Freed = 0;
  {
    TTesselReference Owning(new TCounted(Freed), true);
    auto* Second = new TCounted(Freed);
    Owning.SetValue(Second); // the first one goes
    EXPECT_EQ(Freed, 1);
    Owning.SetValue(Second); // the same object: nothing
    EXPECT_EQ(Freed, 1);
    EXPECT_EQ(Owning.GetValue(), Second);
    // Extract on an owning box passes the object to the caller, who has to free it. The box must
    // forget it, or it would be freed twice.
    std::unique_ptr<TTesselObject> Extracted(Owning.Extract());
    EXPECT_EQ(Extracted.get(), Second);
    EXPECT_EQ(Owning.GetValue(), nullptr);
    Owning.SetValue(new TCounted(Freed));
    Owning.Clear();
    EXPECT_EQ(Freed, 2);
    Owning.SetValue(new TCounted(Freed));
  } // the box frees its object, Extracted its own
  EXPECT_EQ(Freed, 4);

  Freed = 0;
  // A local object that the box must never delete. The count is checked while Kept is still alive,
  // so it has to be 0.
  TCounted Kept(Freed);
  {
    TTesselReference Referring(&Kept);
    EXPECT_FALSE(Referring.GetOwner());
    EXPECT_EQ(Referring.Extract(), &Kept);
    EXPECT_EQ(Referring.GetValue(), &Kept); // a non-owning box keeps referring
    // Replacing an object that is not owned frees nothing, neither here nor when the box goes.
    Referring.SetValue(nullptr);
    Referring.SetValue(&Kept);
  }
  EXPECT_EQ(Freed, 0);
}

TEST_F(Types, ReferenceEqualityAsksTheHeldObject) {
  TTesselReference A(new TTesselString(u"x"), true);
  TTesselReference B(new TTesselString(u"x"), true);
  TTesselReference C(new TTesselString(u"y"), true);
  TTesselReference Empty;
  // A and B hold different objects; they are equal because the held strings compare equal.
  EXPECT_TRUE(A.Equals(&B));
  EXPECT_FALSE(A.Equals(&C));
  EXPECT_FALSE(A.Equals(&Empty));
  // An empty box equals nothing, not even itself.
  EXPECT_FALSE(Empty.Equals(&Empty));
  // The hash code comes from the held object as well, which keeps it in step with equality.
  EXPECT_EQ(A.GetHashCode(), StringHashCode(u"x"));
  // Only a reference box is compared, not the object itself.
  TTesselString X(u"x");
  EXPECT_FALSE(A.Equals(&X));
}

TEST_F(Types, BinaryBoxFreesOnlyWhatItOwnsAndExtractAlwaysForgets) {
  int Freed = 0;
  {
    TTesselBinary Owning(new TCountedStream(Freed), true);
    auto* Second = new TCountedStream(Freed);
    Owning.SetStream(Second);
    EXPECT_EQ(Freed, 1);
    // Setting the stream already held must do nothing; freeing the old one first would leave the
    // box with a deleted stream.
    Owning.SetStream(Second);
    EXPECT_EQ(Freed, 1);
    std::unique_ptr<TTesselMemoryStream> Extracted(Owning.Extract());
    EXPECT_EQ(Owning.GetStream(), nullptr);
    Owning.SetStream(new TCountedStream(Freed));
  }
  // The replaced stream, the extracted one and the one still held by the box make three.
  EXPECT_EQ(Freed, 3);

  Freed = 0;
  TCountedStream Kept(Freed);
  {
    TTesselBinary Referring(&Kept);
    TTesselBinary Other(&Kept);
    EXPECT_TRUE(Referring.Equals(&Other)); // the very same stream
    EXPECT_EQ(Referring.GetHashCode(), Other.GetHashCode());
    // A box with a stream has a hash code other than 0, which is the code of an empty one.
    EXPECT_NE(Referring.GetHashCode(), 0);
    EXPECT_EQ(Referring.Extract(), &Kept);
    // Unlike the reference box, this one forgets its stream on Extract even when it does not own
    // it, so it no longer equals Other, which still refers to Kept.
    EXPECT_EQ(Referring.GetStream(), nullptr);
    EXPECT_FALSE(Referring.Equals(&Other));
  }
  EXPECT_EQ(Freed, 0);
}

TEST_F(Types, GraphicBoxesKeepOnlyGraphicsOfTheirClass) {
  auto Icon = Graphic<TIcon>({1});
  // The bare address serves only for comparison, to follow the graphic while its ownership moves.
  const TGraphic* IconAddress = Icon.get();
  // A graphic of the wrong class raises no error: the box stays empty and the pointer stays with
  // the caller. A caller can thus tell from its own pointer whether the graphic was accepted.
  TTesselBitmap Bitmap(Icon);
  EXPECT_TRUE(Bitmap.IsEmpty());
  EXPECT_EQ(Icon.get(), IconAddress); // still the caller's

  auto Bmp = Graphic<TBitmap>({2});
  const TGraphic* BmpAddress = Bmp.get();
  Bitmap.SetGraphic(Bmp);
  // Accepted, so the box owns the graphic now and the caller's pointer is null.
  EXPECT_EQ(Bmp, nullptr);
  EXPECT_EQ(Bitmap.GetGraphic(), BmpAddress);
  EXPECT_TRUE(Bitmap.Equals(&Bitmap));
  EXPECT_NE(Bitmap.GetHashCode(), 0);

  // Another graphic of the wrong class: the old one is freed, the box stays empty.
  Bitmap.SetGraphic(Icon);
  EXPECT_TRUE(Bitmap.IsEmpty());
  EXPECT_NE(Icon, nullptr);
  EXPECT_FALSE(Bitmap.Equals(&Bitmap));

  // The icon was refused twice and is still intact, so the box of the right class can now take it
  // over.
  TTesselIcon IconBox(Icon);
  EXPECT_FALSE(IconBox.IsEmpty());
  // Gives the graphic back as an owning pointer and leaves the box empty.
  std::unique_ptr<TGraphic> Out = IconBox.Extract();
  EXPECT_EQ(Out.get(), IconAddress);
  EXPECT_TRUE(IconBox.IsEmpty());

  // Two graphic boxes are never equal, even with equal images.
  auto G1 = Graphic<TBitmap>({7});
  auto G2 = Graphic<TBitmap>({7});
  TTesselBitmap B1(G1), B2(G2);
  EXPECT_FALSE(B1.Equals(&B2));
}

TEST_F(Types, ReplacedPropertyBoxIsFreedAndTheSameBoxIsKept) {
  THolder Source;
  Source.SetItem(new TTesselString(u"new"));
  TTesselMemoryStream Stream;
  Source.SaveToStream(Stream);

  // Only the old box is of the counting class. The source holds a plain TTesselString, so the box
  // read from the stream never changes the counter.
  TCountedString::Freed = 0;
  THolder Target;
  Target.SetItem(new TCountedString(u"old"));
  // Saving leaves the position behind the data, so reading has to start again from the beginning.
  Stream.SetPosition(0);
  Target.LoadFromStream(Stream);
  EXPECT_EQ(TCountedString::Freed, 1);
  ASSERT_NE(Target.GetItem(), nullptr);
  EXPECT_EQ(Target.GetItem()->GetValue(), u"new");

  TCountedString::Freed = 0;
  // Belongs to Target once it is set and is deleted by the holder's destructor, so the test itself
  // must not free it.
  auto* Held = new TCountedString(u"held");
  TTesselInstanceRTTI Rtti(Target);
  Rtti.SetObjectProperty(u"Item", Held, true); // frees the box read before
  Rtti.SetObjectProperty(u"Item", Held, true); // already held: nothing
  // Still 0: the box replaced by the first call was a plain one, and the second call must not free
  // Held. Freeing it would count 1 and leave Target with a deleted box.
  EXPECT_EQ(TCountedString::Freed, 0);
  EXPECT_EQ(Target.GetItem(), Held);
}

} // namespace typestest
} // namespace velora
