/*
 * Checks the type information of published properties: the catalogue built from the
 * DefineProperties functions along a class chain, the facts it gives about types, and access to a
 * live object by property name or index. TTesselClassRTTI answers from a class alone, while
 * TTesselInstanceRTTI reads and writes through the accessors of one object. TSample supplies
 * properties of several kinds; TDerived and TPlain show what inheritance does to the catalogue.
 * Some tests use fixed indexes, so the order of the Add calls matters.
 */
#include "foundation/TesselRtti.h"
#include "support/TestSupport.h"

namespace velora {
namespace rttitest {
enum class TColorKind { ckRed, ckGreen, ckBlue };
} // namespace rttitest
} // namespace velora

// The names follow the type name in ordinal order, so ckBlue stands for 2. An enumerator added to
// TColorKind needs its name at the same place here.
VELORA_ENUM_NAMES(velora::rttitest::TColorKind, u"TColorKind", u"ckRed", u"ckGreen", u"ckBlue");

namespace velora {
namespace rttitest {

using TColorKinds = TTesselSet<TColorKind>;

class TPart : public TTesselObject {
  VELORA_CLASS(TPart, TTesselObject)
};
// Shares only the root class with TPart, which makes it the object that the Part property has to
// refuse.
class TOther : public TTesselObject {
  VELORA_CLASS(TOther, TTesselObject)
};

// Owns the object in FPart and deletes it in the destructor. SetPart merely replaces the pointer,
// so whoever puts in another part has to free the former one.
class TSample : public TTesselObject {
  VELORA_CLASS(TSample, TTesselObject)
public:
  ~TSample() override { delete FPart; }
  bool GetFlag() const { return FFlag; }
  void SetFlag(bool A) { FFlag = A; }
  std::int16_t GetSmall() const { return FSmall; }
  void SetSmall(std::int16_t A) { FSmall = A; }
  std::int64_t GetBig() const { return FBig; }
  void SetBig(std::int64_t A) { FBig = A; }
  double GetWhen() const { return FWhen; }
  void SetWhen(double A) { FWhen = A; }
  TColorKind GetKind() const { return FKind; }
  void SetKind(TColorKind A) { FKind = A; }
  TColorKinds GetKinds() const { return FKinds; }
  void SetKinds(TColorKinds A) { FKinds = A; }
  const UString& GetName() const { return FName; }
  void SetName(const UString& A) { FName = A; }
  std::int32_t GetCount() const { return 3; }
  TPart* GetPart() const { return FPart; }
  void SetPart(TPart* A) { FPart = A; }

  // The order of the calls gives the index: Flag is 0, Small 1 and Big 2. The tests below use 1
  // and 2 directly, so a property put in before them would shift those checks.
  static void DefineProperties(TTesselPropertyCatalogue& AList) {
    AList.Add(u"Flag", &TSample::GetFlag, &TSample::SetFlag);
    AList.Add(u"Small", &TSample::GetSmall, &TSample::SetSmall);
    AList.Add(u"Big", &TSample::GetBig, &TSample::SetBig);
    // The accessors only show a double; the extra argument gives the property the type name
    // TDateTime.
    AList.Add(u"When", &TSample::GetWhen, &TSample::SetWhen, u"TDateTime");
    AList.Add(u"Kind", &TSample::GetKind, &TSample::SetKind);
    AList.Add(u"Kinds", &TSample::GetKinds, &TSample::SetKinds, u"TColorKinds");
    AList.Add(u"Name", &TSample::GetName, &TSample::SetName);
    // The null setter makes Count read-only, and the last argument records 3 as its default value.
    AList.AddDefault(u"Count", &TSample::GetCount, nullptr, 3);
    AList.Add(u"Part", &TSample::GetPart, &TSample::SetPart);
  }

private:
  bool FFlag = false;
  std::int16_t FSmall = 0;
  std::int64_t FBig = 0;
  double FWhen = 0;
  TColorKind FKind = TColorKind::ckRed;
  TColorKinds FKinds;
  UString FName;
  TPart* FPart = nullptr;
};

// Redeclares "name" (any case): keeps its position, takes the new accessor.
class TDerived : public TSample {
  VELORA_CLASS(TDerived, TSample)
public:
  // Changes the text on purpose, so that a read through the catalogue reveals which getter was
  // called.
  UString GetLoudName() const { return UpperCase(GetName()); }
  std::uint8_t GetExtra() const { return 7; }
  static void DefineProperties(TTesselPropertyCatalogue& AList) {
    AList.Add(u"Extra", &TDerived::GetExtra);
    // Writes still go through the inherited SetName and store the text as given; only reads return
    // it in upper case.
    AList.Add(u"NAME", &TDerived::GetLoudName, &TDerived::SetName);
  }
};

// Publishes nothing of its own.
class TPlain : public TDerived {
  // Has no DefineProperties, so TPlain::DefineProperties names the inherited function. The order
  // test uses this class to show that the inherited properties are still listed just once.
  VELORA_CLASS(TPlain, TDerived)
};

VELORA_IMPLEMENT_CLASS(TPart, TTesselObject)
VELORA_IMPLEMENT_CLASS(TOther, TTesselObject)
VELORA_IMPLEMENT_CLASS(TSample, TTesselObject)
VELORA_IMPLEMENT_CLASS(TDerived, TSample)
VELORA_IMPLEMENT_CLASS(TPlain, TDerived)

TEST(Rtti, CatalogueOrderBaseFirstAndRedeclaredKeepsPosition) {
  const TTesselClassRTTI R(TPlain::StaticClass());
  std::vector<UString> Names;
  for (int I = 0; I < R.PropertyCount(); ++I) {
    Names.push_back(R.GetPropertyName(I));
  }
  // NAME stands at index 6, where TSample put Name, but in the spelling of the redeclaration. Only
  // Extra is appended, although TDerived adds it first.
  EXPECT_EQ(Names, (std::vector<UString>{u"Flag", u"Small", u"Big", u"When", u"Kind", u"Kinds",
                                         u"NAME", u"Count", u"Part", u"Extra"}));
  EXPECT_EQ(TTesselClassRTTI(TTesselObject::StaticClass()).PropertyCount(), 0);
  EXPECT_EQ(R.GetPropertyIndex(u"flag"), 0);
  // Asking for the index of an unknown name gives -1, while asking for facts about it raises.
  EXPECT_EQ(R.GetPropertyIndex(u"nope"), -1);
  EXPECT_FALSE(R.IsPropertyPublished(u"nope"));
  EXPECT_THROW(R.GetPropertyTypeKind(u"nope"), ETesselRTTIError);
  // Ten properties have the indexes 0 to 9, so 10 is the first one out of range.
  EXPECT_THROW(R.GetPropertyName(10), ETesselRTTIError);
}

TEST(Rtti, TypeFactsTable) {
  const TTesselClassRTTI R(TSample::StaticClass());
  EXPECT_EQ(R.GetPropertyTypeKind(u"Flag"), TTypeKind::tkEnumeration);
  // A C++ bool counts as an enumeration named Boolean, whose ordinal 1 is True.
  EXPECT_EQ(R.GetPropertyTypeName(u"Flag"), u"Boolean");
  EXPECT_EQ(R.GetPropertyEnumName(u"Flag", 1), u"True");
  EXPECT_EQ(R.GetPropertyTypeKind(u"Small"), TTypeKind::tkInteger);
  EXPECT_EQ(R.GetPropertyOrdType(u"Small"), TOrdType::otSWord);
  EXPECT_EQ(R.GetPropertyOrdMinValue(u"Small"), -32768);
  EXPECT_EQ(R.GetPropertyOrdMaxValue(1), 32767);
  // Small was added without a default; the smallest 32-bit value is reported in its place. Count
  // was added with 3.
  EXPECT_EQ(R.GetPropertyOrdDefaultValue(u"Small"), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(R.GetPropertyOrdDefaultValue(u"Count"), 3);
  EXPECT_EQ(R.GetPropertyInt64MaxValue(u"Big"), R.GetPropertyInt64MaxValue(2));
  EXPECT_NE(R.GetPropertyInt64MaxValue(u"Big"), R.GetPropertyInt64MinValue(u"Big"));
  EXPECT_TRUE(R.PropertyTypeHasName(u"When", u"tdatetime"));
  EXPECT_EQ(R.GetPropertyFloatType(u"When"), TFloatType::ftDouble);
  EXPECT_EQ(R.GetPropertyEnumValue(u"Kind", u"CKBLUE"), 2);
  EXPECT_EQ(R.GetPropertyEnumValue(u"Kind", u"ckPink"), -1);
  EXPECT_EQ(R.GetPropertyTypeKind(u"Kinds"), TTypeKind::tkSet);
  EXPECT_EQ(R.GetPropertySetEnumTypeName(u"Kinds"), u"TColorKind");
  EXPECT_EQ(R.GetPropertySetEnumOrdMaxValue(u"Kinds"), 2);
  EXPECT_EQ(R.GetPropertySetEnumName(u"Kinds", 1), u"ckGreen");
  EXPECT_EQ(R.GetPropertyTypeKind(u"Name"), TTypeKind::tkUString);
  EXPECT_FALSE(R.IsPropertyWriteable(u"Count"));
  EXPECT_TRUE(R.IsPropertyReadable(u"Count"));
  EXPECT_EQ(R.GetPropertyClassType(u"Part"), &TPart::StaticClass());
  EXPECT_EQ(R.GetPropertyTypeName(u"Part"), u"TPart");
}

TEST(Rtti, InstanceAccessorsReadAndWrite) {
  TDerived S;
  const TTesselInstanceRTTI I(S);
  I.SetEnumProperty(u"flag", u"TRUE");
  EXPECT_TRUE(S.GetFlag());
  EXPECT_EQ(I.GetEnumProperty(u"Flag"), u"True");
  I.SetOrdProperty(u"Small", -5);
  EXPECT_EQ(S.GetSmall(), -5);
  I.SetInt64Property(u"Big", std::int64_t{1} << 40);
  // 2 to the power of 40 does not fit 32 bits, so a path that narrowed the value would show up
  // here.
  EXPECT_EQ(I.GetInt64Property(2), std::int64_t{1} << 40);
  I.SetFloatProperty(u"When", 45000.5L);
  EXPECT_EQ(S.GetWhen(), 45000.5);
  I.SetEnumProperty(u"Kind", u"ckGreen");
  EXPECT_EQ(S.GetKind(), TColorKind::ckGreen);
  // An unknown name raises before the setter runs, so the kind stays ckGreen.
  EXPECT_THROW(I.SetEnumProperty(u"Kind", u"ckPink"), EPropertyConvertError);
  EXPECT_EQ(S.GetKind(), TColorKind::ckGreen);
  I.SetStringProperty(u"Name", u"abc");
  EXPECT_EQ(I.GetStringProperty(u"name"), u"ABC"); // the redeclared getter
  EXPECT_THROW(I.SetOrdProperty(u"Count", 1), EPropertyError);
  // A missing property raises EPropertyError here, whereas TTesselClassRTTI raises
  // ETesselRTTIError.
  EXPECT_THROW(I.GetOrdProperty(u"Missing"), EPropertyError);
}

TEST(Rtti, SetTexts) {
  TSample S;
  const TTesselInstanceRTTI I(S);
  EXPECT_EQ(I.GetSetProperty(u"Kinds", false), u"");
  EXPECT_EQ(I.GetSetProperty(u"Kinds", true), u"[]");
  // The parser takes a leading space, brackets, spaces after commas and any case. The text read
  // back lists the elements in ordinal order, so ckBlue, CKRED comes out as ckRed,ckBlue.
  I.SetSetProperty(u"Kinds", u" [ckBlue, CKRED]");
  EXPECT_EQ(S.GetKinds(), (TColorKinds{TColorKind::ckRed, TColorKind::ckBlue}));
  EXPECT_EQ(I.GetSetProperty(u"Kinds", false), u"ckRed,ckBlue");
  EXPECT_EQ(I.GetSetProperty(u"Kinds", true), u"[ckRed,ckBlue]");
  // ckRed alone would be valid, but one bad name rejects the whole text; the set keeps both
  // elements instead of shrinking to ckRed.
  EXPECT_THROW(I.SetSetProperty(u"Kinds", u"ckRed,ckPink"), EPropertyConvertError);
  EXPECT_EQ(S.GetKinds(), (TColorKinds{TColorKind::ckRed, TColorKind::ckBlue}));
}

TEST(Rtti, ObjectPropertiesCheckClassAndFreeOnRequest) {
  TSample S;
  const TTesselInstanceRTTI I(S);
  auto* First = new TPart;
  I.SetObjectProperty(u"Part", First, true);
  EXPECT_EQ(S.GetPart(), First);
  // Looks for the property that holds this very object, by address; one that is not held gives an
  // empty name.
  EXPECT_EQ(I.GetPropertyName(First), u"Part");
  TPart Unheld;
  EXPECT_EQ(I.GetPropertyName(&Unheld), u"");
  // Lives on the stack, so taking it over would make the destructor of S delete an object that was
  // never allocated with new.
  TOther Wrong;
  I.SetObjectProperty(u"Part", &Wrong, true); // unrelated class: nothing changes
  EXPECT_EQ(S.GetPart(), First);
  // Freeing the former object here would leave Part pointing at freed memory, as old and new are
  // the same.
  I.SetObjectProperty(u"Part", First, true); // the object already held: nothing happens
  EXPECT_EQ(S.GetPart(), First);
  I.SetObjectProperty(u"Part", new TPart, true); // First is freed (ASan would tell otherwise)
  EXPECT_NE(S.GetPart(), nullptr);
  // Frees the last part and clears the pointer, which leaves nothing for the destructor of S to
  // delete.
  I.SetObjectProperty(u"Part", nullptr, true);
  EXPECT_EQ(S.GetPart(), nullptr);
}

} // namespace rttitest
} // namespace velora
