#include "foundation/TesselPersistent.h"
#include "foundation/TesselClassReg.h"
#include "foundation/TesselIO.h"
#include "foundation/TesselZLib.h"
#include "support/TestSupport.h"

#include <zlib.h>

namespace velora {
namespace persisttest {
enum class TShade { shLight, shMedium, shDark };
} // namespace persisttest
} // namespace velora

VELORA_ENUM_NAMES(velora::persisttest::TShade, u"TShade", u"shLight", u"shMedium", u"shDark");

namespace velora {
namespace persisttest {

using TShades = TTesselSet<TShade>;

class TBox : public TTesselPersistent {
  VELORA_CLASS(TBox, TTesselPersistent)
public:
  TBox() = default;
  explicit TBox(UString AValue) : FValue(std::move(AValue)) {}
  const UString& GetValue() const { return FValue; }
  void SetValue(const UString& A) { FValue = A; }
  static void DefineProperties(TTesselPropertyCatalogue& AList) {
    AList.Add(u"Value", &TBox::GetValue, &TBox::SetValue);
  }

private:
  UString FValue;
};

// Every kind the walk knows, an owned object, a read-only part and a back-reference.
class TRecord : public TTesselPersistent {
  VELORA_CLASS(TRecord, TTesselPersistent)
public:
  TRecord() : FPart(std::make_unique<TBox>(u"part")) {}
  ~TRecord() override { delete FChild; }

  bool Flag = false;
  std::int8_t Tiny = 0;
  std::uint16_t Word = 0;
  std::uint32_t Long = 0;
  char16_t Letter = u' ';
  double When = 0;
  long double Precise = 0;
  TCurrency Money;
  TShade Shade = TShade::shLight;
  TShades Shades;
  UString Name;
  std::int64_t Big = 0;

#define VELORA_FIELD(AType, AName)                                                                 \
  AType Get##AName() const {                                                                       \
    return AName;                                                                                  \
  }                                                                                                \
  void Set##AName(AType A) {                                                                       \
    AName = A;                                                                                     \
  }
  VELORA_FIELD(bool, Flag)
  VELORA_FIELD(std::int8_t, Tiny)
  VELORA_FIELD(std::uint16_t, Word)
  VELORA_FIELD(std::uint32_t, Long)
  VELORA_FIELD(char16_t, Letter)
  VELORA_FIELD(double, When)
  VELORA_FIELD(long double, Precise)
  VELORA_FIELD(TCurrency, Money)
  VELORA_FIELD(TShade, Shade)
  VELORA_FIELD(TShades, Shades)
  VELORA_FIELD(UString, Name)
  VELORA_FIELD(std::int64_t, Big)
#undef VELORA_FIELD
  TRecord* GetChild() const {
    return FChild;
  }
  void SetChild(TRecord* A) {
    FChild = A;
  }
  TBox* GetPart() const {
    return FPart.get();
  }
  TRecord* GetSelf() const {
    return FSelf;
  }
  void SetSelf(TRecord* A) {
    FSelf = A;
  }

  static void DefineProperties(TTesselPropertyCatalogue& AList) {
    AList.Add(u"Flag", &TRecord::GetFlag, &TRecord::SetFlag);
    AList.Add(u"Tiny", &TRecord::GetTiny, &TRecord::SetTiny);
    AList.Add(u"Word", &TRecord::GetWord, &TRecord::SetWord);
    AList.Add(u"Long", &TRecord::GetLong, &TRecord::SetLong);
    AList.Add(u"Letter", &TRecord::GetLetter, &TRecord::SetLetter);
    AList.Add(u"When", &TRecord::GetWhen, &TRecord::SetWhen, u"TDateTime");
    AList.Add(u"Precise", &TRecord::GetPrecise, &TRecord::SetPrecise);
    AList.Add(u"Money", &TRecord::GetMoney, &TRecord::SetMoney);
    AList.Add(u"Shade", &TRecord::GetShade, &TRecord::SetShade);
    AList.Add(u"Shades", &TRecord::GetShades, &TRecord::SetShades, u"TShades");
    AList.Add(u"Name", &TRecord::GetName, &TRecord::SetName);
    AList.Add(u"Big", &TRecord::GetBig, &TRecord::SetBig);
    AList.Add(u"Child", &TRecord::GetChild, &TRecord::SetChild);
    AList.Add(u"Part", &TRecord::GetPart);
    AList.AddReference(u"Self", &TRecord::GetSelf, &TRecord::SetSelf);
  }

private:
  TRecord* FChild = nullptr;
  std::unique_ptr<TBox> FPart;
  TRecord* FSelf = nullptr;
};

// A property kind the walk refuses.
class TBytes : public TTesselPersistent {
  VELORA_CLASS(TBytes, TTesselPersistent)
public:
  std::string GetRaw() const { return "x"; }
  void SetRaw(const std::string&) {}
  static void DefineProperties(TTesselPropertyCatalogue& AList) {
    AList.Add(u"Raw", &TBytes::GetRaw, &TBytes::SetRaw);
  }
};

class TUnregistered : public TBox {
  VELORA_CLASS(TUnregistered, TBox)
};

VELORA_IMPLEMENT_CLASS(TBox, TTesselPersistent)
VELORA_IMPLEMENT_CLASS(TRecord, TTesselPersistent)
VELORA_IMPLEMENT_CLASS(TBytes, TTesselPersistent)
VELORA_IMPLEMENT_CLASS(TUnregistered, TBox)

std::vector<std::uint8_t> Bytes(const TTesselMemoryStream& AStream) {
  const auto* P = AStream.Memory();
  return std::vector<std::uint8_t>(P, P + AStream.GetSize());
}

class Persistent : public ::testing::Test {
protected:
  void SetUp() override {
    ClassRegistry().AddClass(TBox::StaticClass());
    ClassRegistry().AddClass(TRecord::StaticClass());
  }

  template <class F> std::vector<std::uint8_t> Written(F AWrite) {
    TTesselMemoryStream Stream;
    TTesselStreamWriter Writer(Stream, 0);
    TTesselObjectWriter ObjectWriter(Writer);
    AWrite(ObjectWriter);
    Writer.FlushBuffer();
    return Bytes(Stream);
  }
};

TEST_F(Persistent, ObjectGraphFormIsByteExact) {
  TBox Box(u"Tag");
  const auto Got = Written([&](TTesselObjectWriter& W) {
    W.WriteObject(&Box);
    W.WriteObject(&Box);
    W.WriteObject(nullptr);
  });
  EXPECT_EQ(ToHex(Got), ToHex(hex("01 00 00 00"
                                  "04 00 00 00 54 00 42 00 6F 00 78 00" // "TBox"
                                  "03 00 00 00 54 00 61 00 67 00"       // "Tag"
                                  "01 00 00 00 00 00 00 00")));
}

TEST_F(Persistent, SharedAndDistinctInstancesReadBack) {
  TBox A(u"x"), B(u"x");
  TTesselMemoryStream Stream;
  {
    TTesselStreamWriter Writer(Stream, 4096);
    TTesselObjectWriter W(Writer);
    W.WriteObject(&A);
    W.WriteObject(&B);
    W.WriteObject(&A);
    Writer.FlushBuffer();
  }
  Stream.SetPosition(0);
  TTesselStreamReader Reader(Stream, 4096);
  TTesselObjectReader R(Reader);
  const auto First = R.ReadObject<TBox>();
  const auto Second = R.ReadObject<TBox>();
  EXPECT_EQ(First->GetValue(), u"x");
  EXPECT_NE(First.get(), Second.get());
  // The third occurrence is the first instance again, as a reference.
  EXPECT_EQ(R.ReadReference(), First.get());
}

TEST_F(Persistent, CloneCopiesEveryKindAndKeepsSelfReference) {
  TRecord Rec;
  Rec.Flag = true;
  Rec.Tiny = -7;
  Rec.Word = 65535;
  Rec.Long = 4000000000u;
  Rec.Letter = u'\u00E4';
  Rec.When = 45000.25;
  Rec.Precise = 1.0L / 3;
  // Beyond 2^53 units: a detour through double would change the amount.
  Rec.Money = TCurrency::FromScaled((std::int64_t{1} << 53) + 1);
  Rec.Shade = TShade::shDark;
  Rec.Shades = {TShade::shLight, TShade::shDark};
  Rec.Name = u"Name";
  Rec.Big = -(std::int64_t{1} << 50);
  Rec.GetPart()->SetValue(u"inner");
  auto* Child = new TRecord;
  Child->Name = u"child";
  Rec.SetChild(Child);
  Rec.SetSelf(&Rec);

  const auto Copy = Rec.Clone();
  auto* C = static_cast<TRecord*>(Copy.get());
  EXPECT_TRUE(C->Flag);
  EXPECT_EQ(C->Tiny, -7);
  EXPECT_EQ(C->Word, 65535);
  EXPECT_EQ(C->Long, 4000000000u);
  EXPECT_EQ(C->Letter, u'\u00E4');
  EXPECT_EQ(C->When, 45000.25);
  EXPECT_EQ(static_cast<double>(C->Precise), static_cast<double>(1.0L / 3));
  EXPECT_EQ(C->Money.Scaled(), (std::int64_t{1} << 53) + 1);
  EXPECT_EQ(C->Shade, TShade::shDark);
  EXPECT_EQ(C->Shades, (TShades{TShade::shLight, TShade::shDark}));
  EXPECT_EQ(C->Name, u"Name");
  EXPECT_EQ(C->Big, Rec.Big);
  EXPECT_EQ(C->GetPart()->GetValue(), u"inner");
  ASSERT_NE(C->GetChild(), nullptr);
  EXPECT_NE(C->GetChild(), Child);
  EXPECT_EQ(C->GetChild()->Name, u"child");
  EXPECT_EQ(C->GetSelf(), C);
}

TEST_F(Persistent, EnumerationsBooleansAndSetsTravelAsNames) {
  TRecord Rec;
  Rec.Flag = true;
  Rec.Shades = {TShade::shLight, TShade::shDark};
  TTesselMemoryStream Stream;
  Rec.SaveToStream(Stream);
  const std::vector<std::uint8_t> B = Bytes(Stream);
  // Flag leads: "True" as a String.
  EXPECT_EQ(ToHex(B.data(), 12), "04 00 00 00 54 00 72 00 75 00 65 00");
  const std::string All = ToHex(B);
  const std::string Names = ToHex(hex("0E 00 00 00 73 00 68 00 4C 00 69 00 67 00 68 00 74 00 2C 00"
                                      "73 00 68 00 44 00 61 00 72 00 6B 00")); // shLight,shDark
  EXPECT_NE(All.find(Names), std::string::npos);

  // Reading stops right behind the object's bytes.
  Stream.SetPosition(Stream.Size());
  Stream.WriteBuffer("\x7F", 1);
  Stream.SetPosition(0);
  TRecord Back;
  Back.LoadFromStream(Stream);
  EXPECT_TRUE(Back.Flag);
  EXPECT_EQ(Back.Shades, Rec.Shades);
  EXPECT_EQ(Stream.Position(), Stream.Size() - 1);
}

TEST_F(Persistent, ZipFormInflatesToThePlainForm) {
  TRecord Rec;
  Rec.Name = UString(500, u'z');
  TTesselMemoryStream Plain, Zipped;
  Rec.SaveToStream(Plain);
  Rec.SaveToZipStream(Zipped);
  std::vector<std::uint8_t> Out(static_cast<std::size_t>(Plain.Size()) + 16);
  uLongf OutSize = static_cast<uLongf>(Out.size());
  ASSERT_EQ(uncompress(Out.data(), &OutSize, Zipped.Memory(), static_cast<uLong>(Zipped.Size())),
            Z_OK);
  Out.resize(OutSize);
  EXPECT_EQ(Out, Bytes(Plain));
  EXPECT_EQ(Zipped.Memory()[0], 0x78); // zlib header, 15 window bits
  EXPECT_EQ(Zipped.Memory()[1], 0x9C); // default level

  Zipped.SetPosition(0);
  TRecord Back;
  Back.LoadFromZipStream(Zipped);
  EXPECT_EQ(Back.Name, Rec.Name);
}

TEST_F(Persistent, ReadErrorsNameTheirCause) {
  struct Case {
    const char* Bytes;
    const char16_t* Message;
  } Cases[] = {
      {"05 00 00 00 00 00 00 00", u"Kein Klassenname gefunden."},
      {"05 00 00 00 03 00 00 00 54 00 58 00 59 00", u"Klasse \"TXY\" wurde nicht registriert."},
      // A registered class that is not the kind expected here.
      {"05 00 00 00 07 00 00 00 54 00 52 00 65 00 63 00 6F 00 72 00 64 00",
       u"Klasse \"TRecord\" ist an dieser Stelle nicht zul\u00E4ssig (erwartet: \"TBox\")."},
  };
  for (const auto& C : Cases) {
    const auto Data = hex(C.Bytes);
    TTesselBufferStream Stream(const_cast<std::uint8_t*>(Data.data()),
                               static_cast<std::int64_t>(Data.size()));
    TTesselStreamReader Reader(Stream, 0);
    TTesselObjectReader R(Reader);
    try {
      R.ReadObject<TBox>();
      ADD_FAILURE() << C.Bytes;
    } catch (const ETesselPersistentError& E) {
      EXPECT_EQ(E.Message(), C.Message);
    }
  }
}

TEST_F(Persistent, ObjectNamedTwiceAsOwnedIsRefused) {
  // A record whose Child is the record itself, in owning form: a second owner.
  TTesselMemoryStream Stream;
  {
    TTesselStreamWriter Writer(Stream, 0);
    TTesselObjectWriter W(Writer);
    TRecord Rec;
    Rec.SetChild(&Rec);
    W.WriteObject(&Rec);
    Rec.SetChild(nullptr);
    Writer.FlushBuffer();
  }
  Stream.SetPosition(0);
  TTesselStreamReader Reader(Stream, 0);
  TTesselObjectReader R(Reader);
  EXPECT_THROW(R.ReadObject<TRecord>(), ETesselPersistentError);
}

TEST_F(Persistent, ReferenceToAnObjectNotYetReadIsRefused) {
  // Identity 9 as the only content: nothing owns it.
  const auto Data = hex("09 00 00 00");
  TTesselBufferStream Stream(const_cast<std::uint8_t*>(Data.data()), 4);
  TTesselStreamReader Reader(Stream, 0);
  TTesselObjectReader R(Reader);
  EXPECT_THROW(R.ReadReference(), ETesselPersistentError);
}

TEST_F(Persistent, UnsupportedKindsAndNilInstancesRaise) {
  TBytes B;
  TTesselMemoryStream Stream;
  try {
    B.SaveToStream(Stream);
    FAIL();
  } catch (const ETesselPersistentError& E) {
    EXPECT_EQ(E.Message(), u"Serialisierung der Eigenschaft \"Raw\" wird nicht unterst\u00FCtzt.");
  }
  TTesselStreamWriter Writer(Stream, 0);
  TTesselObjectWriter W(Writer);
  try {
    W.WriteObjectProperties(nullptr);
    FAIL();
  } catch (const ETesselPersistentError& E) {
    EXPECT_EQ(E.Message(), u"Objektinstanz darf nicht NIL sein.");
  }
}

TEST_F(Persistent, CloneOfUnregisteredClassFailsAndLeavesTheObject) {
  TUnregistered U;
  U.SetValue(u"keep");
  EXPECT_THROW(U.Clone(), ETesselPersistentError);
  EXPECT_EQ(U.GetValue(), u"keep");
}

TEST_F(Persistent, FailedReadKeepsTheHeldObject) {
  TRecord Rec;
  auto* Child = new TRecord;
  Child->Name = u"old";
  Rec.SetChild(Child);
  TRecord Source;
  Source.SetChild(new TRecord);
  TTesselMemoryStream Stream;
  Source.SaveToStream(Stream);
  // Cut the stream inside the child: behind it stand only the parent's Part
  // (a 12-byte String) and Self (4 bytes).
  Stream.SetSize(Stream.Size() - 21);
  Stream.SetPosition(0);
  EXPECT_THROW(Rec.LoadFromStream(Stream), ETesselReaderError);
  EXPECT_EQ(Rec.GetChild(), Child);
  EXPECT_EQ(Child->Name, u"old");
}

} // namespace persisttest
} // namespace velora

namespace velora {
namespace persisttest {

TEST_F(Persistent, ForgetDropsTheObjectAndWhatWasReadInsideIt) {
  TRecord Rec;
  auto* Child = new TRecord;
  Rec.SetChild(Child);
  TTesselMemoryStream Stream;
  {
    TTesselStreamWriter Writer(Stream, 0);
    TTesselObjectWriter W(Writer);
    W.WriteObject(&Rec);  // identity 1, its child 2
    W.WriteObject(Child); // identity 2 again
    W.WriteObject(&Rec);  // identity 1 again
    Writer.FlushBuffer();
  }
  Stream.SetPosition(0);
  TTesselStreamReader Reader(Stream, 0);
  TTesselObjectReader R(Reader);
  auto Read = R.ReadObject<TRecord>();
  R.Forget(Read.get());
  Read.reset();
  EXPECT_THROW(R.ReadReference(), ETesselPersistentError); // the child is gone too
  EXPECT_THROW(R.ReadReference(), ETesselPersistentError);
}

} // namespace persisttest
} // namespace velora

namespace velora {
namespace persisttest {

class TAnsiChar : public TTesselPersistent {
  VELORA_CLASS(TAnsiChar, TTesselPersistent)
public:
  char Value = '\xE4';
  char GetValue() const { return Value; }
  void SetValue(char A) { Value = A; }
  static void DefineProperties(TTesselPropertyCatalogue& AList) {
    AList.Add(u"Value", &TAnsiChar::GetValue, &TAnsiChar::SetValue);
  }
};
VELORA_IMPLEMENT_CLASS(TAnsiChar, TTesselPersistent)

TEST_F(Persistent, EightBitCharacterTravelsAsItsUnsignedUnit) {
  TAnsiChar C;
  TTesselMemoryStream Stream;
  C.SaveToStream(Stream);
  EXPECT_EQ(ToHex(Bytes(Stream)), "E4 00");
  EXPECT_EQ(TTesselInstanceRTTI(C).GetOrdProperty(u"Value"), 0xE4);
}

TEST_F(Persistent, ShortBinaryBlockIsThePersistentError) {
  const auto Data = hex("0A 00 00 00 00 00 00 00");
  TTesselBufferStream Stream(const_cast<std::uint8_t*>(Data.data()),
                             static_cast<std::int64_t>(Data.size()));
  TTesselStreamReader Reader(Stream, 0);
  TTesselObjectReader R(Reader);
  std::unique_ptr<std::uint8_t[]> Block;
  EXPECT_THROW(R.ReadBinary(Block), ETesselPersistentError);
  EXPECT_EQ(Block, nullptr);
}

} // namespace persisttest
} // namespace velora

namespace velora {
namespace persisttest {

TEST_F(Persistent, DeeplyNestedObjectsAreRefusedWithoutExhaustingTheStack) {
  // Records each holding the next as Child: 200 000 levels in a stream.
  std::vector<std::uint8_t> Level;
  {
    TRecord Plain;
    TTesselMemoryStream Stream;
    TTesselStreamWriter Writer(Stream, 0);
    TTesselObjectWriter W(Writer);
    W.WriteObject(&Plain);
    Writer.FlushBuffer();
    Level = Bytes(Stream);
  }
  // The child's identity stands right after Big; find it by writing a record
  // with a child and comparing.
  TRecord WithChild;
  WithChild.SetChild(new TRecord);
  TTesselMemoryStream Stream;
  {
    TTesselStreamWriter Writer(Stream, 0);
    TTesselObjectWriter W(Writer);
    W.WriteObject(&WithChild);
    Writer.FlushBuffer();
  }
  const std::vector<std::uint8_t> Two = Bytes(Stream);
  std::size_t Split = 0;
  while (Split < Level.size() && Level[Split] == Two[Split]) {
    ++Split;
  }
  // Level = head + "00 00 00 00" (no child) + tail; nest head(i) ... tail.
  const std::vector<std::uint8_t> Head(Level.begin(), Level.begin() + static_cast<long>(Split));
  const std::vector<std::uint8_t> Tail(Level.begin() + static_cast<long>(Split) + 4, Level.end());
  std::vector<std::uint8_t> Deep;
  const int Levels = 200000;
  for (int I = 1; I <= Levels; ++I) {
    std::vector<std::uint8_t> H = Head;
    std::memcpy(H.data(), &I, 4);
    Deep.insert(Deep.end(), H.begin(), H.end());
  }
  Deep.insert(Deep.end(), {0, 0, 0, 0});
  for (int I = 0; I < Levels; ++I) {
    Deep.insert(Deep.end(), Tail.begin(), Tail.end());
  }
  TTesselBufferStream In(Deep.data(), static_cast<std::int64_t>(Deep.size()));
  TTesselStreamReader Reader(In, 4096);
  TTesselObjectReader R(Reader);
  try {
    R.ReadObject<TRecord>();
    FAIL();
  } catch (const ETesselPersistentError& E) {
    EXPECT_EQ(E.Message(), u"Die Objekte im Datenstrom sind tiefer als 1000 Ebenen verschachtelt.");
  }
}

} // namespace persisttest
} // namespace velora
