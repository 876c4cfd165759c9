#include "foundation/TesselPersistent.h"
#include "AllocationTestSupport.h"
#include "foundation/TesselClassReg.h"
#include "foundation/TesselIO.h"
#include "foundation/TesselZLib.h"
#include "support/TestSupport.h"

#include <zlib.h>

#include <cstring>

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
    // A reference at the identity's first occurrence creates the object as
    // an owning read does, with the same checks.
    for (const bool Owning : {true, false}) {
      Stream.SetPosition(0);
      TTesselStreamReader Reader(Stream, 0);
      TTesselObjectReader R(Reader);
      try {
        if (Owning) {
          R.ReadObject<TBox>();
        } else {
          R.ReadReference(TBox::StaticClass());
        }
        ADD_FAILURE() << C.Bytes;
      } catch (const ETesselPersistentError& E) {
        EXPECT_EQ(E.Message(), C.Message) << Owning;
      }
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
  Rec.SetChild(new TRecord);
  TBox A(u"a"), B(u"b");
  TTesselMemoryStream Stream;
  {
    TTesselStreamWriter Writer(Stream, 0);
    TTesselObjectWriter W(Writer);
    W.WriteObject(&Rec); // identity 1, its child 2
    // A second writer numbers from 1 again.
    TTesselObjectWriter Again(Writer);
    Again.WriteObject(&A);
    Again.WriteObject(&B);
    Writer.FlushBuffer();
  }
  Stream.SetPosition(0);
  TTesselStreamReader Reader(Stream, 0);
  TTesselObjectReader R(Reader);
  auto Read = R.ReadObject<TRecord>();
  R.Forget(Read.get());
  Read.reset();
  // Both identities are new again: neither a second owner nor the freed objects.
  const auto ABack = R.ReadObject<TBox>();
  const auto BBack = R.ReadObject<TBox>();
  R.Finish();
  EXPECT_EQ(ABack->GetValue(), u"a");
  EXPECT_EQ(BBack->GetValue(), u"b");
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

TEST_F(Persistent, BinaryBlockReadsWholeAndNothingForAnEmptySize) {
  struct TCase {
    const char* Bytes;
    std::int32_t Size;
    const char* Block; // nullptr: no block
  };
  const TCase Cases[] = {
      {"03 00 00 00 0A 0B 0C FF", 3, "0A 0B 0C"},
      {"00 00 00 00 FF", 0, nullptr},
      {"FE FF FF FF FF", -2, nullptr},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Bytes);
    const auto Data = hex(C.Bytes);
    TReadOnlyMemoryStream Stream(Data.data(), static_cast<std::int64_t>(Data.size()));
    TTesselStreamReader Reader(Stream, 0);
    TTesselObjectReader R(Reader);
    std::unique_ptr<std::uint8_t[]> Block(new std::uint8_t[1]);
    ASSERT_EQ(R.ReadBinary(Block), C.Size);
    if (C.Block == nullptr) {
      EXPECT_EQ(Block, nullptr);
    } else {
      ASSERT_NE(Block, nullptr);
      EXPECT_EQ(ToHex(Block.get(), static_cast<std::size_t>(C.Size)), C.Block);
    }
    // The reader stands right behind the block.
    EXPECT_EQ(R.ReadByte(), 0xFF);
  }
}

// A zlib stream cannot tell its length: a stated size must not be taken
// before its bytes arrive, and a real block still reads whole.
TEST_F(Persistent, BinaryBlockFromZlibGrowsWithItsBytes) {
  struct TCase {
    std::int32_t Stated;
    std::size_t Present;
  };
  for (const TCase C : {TCase{200 * 1000 * 1000, 100}, TCase{300 * 1000, 300 * 1000}}) {
    std::vector<std::uint8_t> Plain(4 + C.Present);
    std::memcpy(Plain.data(), &C.Stated, 4);
    for (std::size_t I = 0; I < C.Present; ++I) {
      Plain[4 + I] = static_cast<std::uint8_t>(I * 7);
    }
    const std::vector<std::uint8_t> Packed = Deflated(Plain);
    TReadOnlyMemoryStream Source(Packed.data(), static_cast<std::int64_t>(Packed.size()));
    TTesselZDecompressionStream Zip(Source);
    TTesselStreamReader Reader(Zip, 0);
    TTesselObjectReader R(Reader);
    std::unique_ptr<std::uint8_t[]> Block;
    const std::size_t Largest = LargestAllocationDuring([&] {
      if (static_cast<std::size_t>(C.Stated) == C.Present) {
        ASSERT_EQ(R.ReadBinary(Block), C.Stated);
        EXPECT_EQ(std::memcmp(Block.get(), Plain.data() + 4, C.Present), 0);
      } else {
        EXPECT_THROW(R.ReadBinary(Block), ETesselPersistentError);
      }
    });
    EXPECT_LT(Largest, std::size_t{2} * 1024 * 1024) << C.Stated;
  }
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

#include "foundation/TesselLists.h"

namespace velora {
namespace persisttest {

// A node that counts its instances, with a plain reference and an owned child.
class TNode : public TTesselPersistent {
  VELORA_CLASS(TNode, TTesselPersistent)
public:
  static inline int Live = 0;
  TNode() { ++Live; }
  explicit TNode(UString AName) : FName(std::move(AName)) { ++Live; }
  ~TNode() override {
    delete FChild;
    --Live;
  }
  TNode(const TNode&) = delete;
  TNode& operator=(const TNode&) = delete;

  const UString& GetName() const { return FName; }
  void SetName(const UString& A) { FName = A; }
  TTesselPersistent* GetNext() const { return FNext; }
  void SetNext(TTesselPersistent* A) { FNext = A; }
  TNode* GetChild() const { return FChild; }
  void SetChild(TNode* A) { FChild = A; }
  static void DefineProperties(TTesselPropertyCatalogue& AList) {
    AList.Add(u"Name", &TNode::GetName, &TNode::SetName);
    AList.AddReference(u"Next", &TNode::GetNext, &TNode::SetNext);
    AList.Add(u"Child", &TNode::GetChild, &TNode::SetChild);
  }

private:
  UString FName;
  TTesselPersistent* FNext = nullptr;
  TNode* FChild = nullptr;
};

// A plain reference followed by an owning list.
class TGraph : public TTesselPersistent {
  VELORA_CLASS(TGraph, TTesselPersistent)
public:
  TTesselPersistent* GetCurrent() const { return FCurrent; }
  void SetCurrent(TTesselPersistent* A) { FCurrent = A; }
  TTesselArrayList* GetItems() const { return FItems.get(); }
  TNode* Item(std::int32_t AIndex) const { return static_cast<TNode*>(FItems->GetItem(AIndex)); }
  static void DefineProperties(TTesselPropertyCatalogue& AList) {
    AList.AddReference(u"Current", &TGraph::GetCurrent, &TGraph::SetCurrent);
    AList.Add(u"Items", &TGraph::GetItems);
  }

private:
  TTesselPersistent* FCurrent = nullptr;
  std::unique_ptr<TTesselArrayList> FItems = std::make_unique<TTesselArrayList>();
};

VELORA_IMPLEMENT_CLASS(TNode, TTesselPersistent)
VELORA_IMPLEMENT_CLASS(TGraph, TTesselPersistent)

class ObjectOwners : public Persistent {
protected:
  void SetUp() override {
    Persistent::SetUp();
    RegisterTesselListsClasses();
    ClassRegistry().AddClass(TNode::StaticClass());
    ClassRegistry().AddClass(TGraph::StaticClass());
    TNode::Live = 0;
  }
  // Every case ends with every node freed exactly once (ASan reports a second free).
  void TearDown() override { EXPECT_EQ(TNode::Live, 0); }

  // The objects written one after another through one object writer.
  static std::vector<std::uint8_t> Graph(std::initializer_list<const TTesselPersistent*> AObjects) {
    TTesselMemoryStream Stream;
    TTesselStreamWriter Writer(Stream, 0);
    TTesselObjectWriter W(Writer);
    for (const TTesselPersistent* Object : AObjects) {
      W.WriteObject(Object);
    }
    Writer.FlushBuffer();
    return Bytes(Stream);
  }

  // ACount objects read through one object reader that is finished afterwards.
  static std::vector<std::unique_ptr<TTesselPersistent>>
  ReadAll(const std::vector<std::uint8_t>& AData, int ACount) {
    TTesselBufferStream Stream(const_cast<std::uint8_t*>(AData.data()),
                               static_cast<std::int64_t>(AData.size()));
    TTesselStreamReader Reader(Stream, 0);
    TTesselObjectReader R(Reader);
    std::vector<std::unique_ptr<TTesselPersistent>> Result;
    for (int I = 0; I < ACount; ++I) {
      Result.push_back(R.ReadObject());
    }
    R.Finish();
    return Result;
  }

  template <class F> static void ExpectMessage(F ARead, const UString& AMessage) {
    try {
      ARead();
      ADD_FAILURE() << "no error";
    } catch (const ETesselPersistentError& E) {
      EXPECT_EQ(E.Message(), AMessage);
    }
  }
};

TEST_F(ObjectOwners, ObjectReachedThroughAReferenceBeforeItsOwnerReadsBack) {
  // A refers to C, which is written inside A and owned by the reader's caller later.
  {
    TNode A(u"a"), C(u"c");
    A.SetNext(&C);
    auto Back = ReadAll(Graph({&A, &C}), 2);
    auto* ABack = static_cast<TNode*>(Back[0].get());
    ASSERT_NE(ABack->GetNext(), nullptr);
    EXPECT_EQ(ABack->GetNext(), Back[1].get());
    EXPECT_EQ(static_cast<TNode*>(Back[1].get())->GetName(), u"c");
  }
  // A plain reference ahead of the owning list that holds its target.
  TGraph G;
  G.GetItems()->Add(new TNode(u"b"));
  G.GetItems()->Add(new TNode(u"c"));
  G.SetCurrent(G.Item(1));
  const auto Copy = G.Clone();
  const auto* C = static_cast<TGraph*>(Copy.get());
  ASSERT_EQ(C->GetItems()->Count(), 2);
  EXPECT_EQ(C->GetCurrent(), C->Item(1));
  EXPECT_NE(C->GetCurrent(), G.Item(1));
  EXPECT_EQ(C->Item(1)->GetName(), u"c");
  // The properties-only form through a fresh reader.
  TTesselMemoryStream Stream;
  G.SaveToStream(Stream);
  Stream.SetPosition(0);
  TGraph Loaded;
  Loaded.LoadFromStream(Stream);
  EXPECT_EQ(Loaded.GetCurrent(), Loaded.Item(1));
}

TEST_F(ObjectOwners, OwnerReachedFromInsideTheObjectItOwns) {
  // H refers to A; A refers to its owner P, whose list holds A: A is claimed
  // while its own properties are still being read. P is owned at the top level.
  TNode H(u"h");
  TGraph P;
  auto* A = new TNode(u"a");
  P.GetItems()->Add(A);
  A->SetNext(&P);
  H.SetNext(A);
  auto Back = ReadAll(Graph({&H, &P}), 2);
  const auto* HBack = static_cast<TNode*>(Back[0].get());
  const auto* PBack = static_cast<TGraph*>(Back[1].get());
  ASSERT_EQ(PBack->GetItems()->Count(), 1);
  EXPECT_EQ(HBack->GetNext(), PBack->Item(0));
  EXPECT_EQ(PBack->Item(0)->GetNext(), PBack);
  EXPECT_EQ(PBack->Item(0)->GetName(), u"a");
}

TEST_F(ObjectOwners, SecondOwnerAndOwnershipCyclesAreRefused) {
  struct Case {
    const char* What;
    std::vector<std::uint8_t> Data;
    int Count;
    const char16_t* Message;
  };
  std::vector<Case> Cases;
  {
    // C referenced, then owned at the top level twice.
    TNode A(u"a"), C(u"c");
    A.SetNext(&C);
    Cases.push_back({"second owner", Graph({&A, &C, &C}), 3,
                     u"Das Objekt 2 ist im Datenstrom mehrfach als Besitz angegeben."});
  }
  {
    // C referenced first, then owning itself as its child.
    TNode A(u"a"), C(u"c");
    A.SetNext(&C);
    C.SetChild(&C);
    Cases.push_back({"own child", Graph({&A}), 1,
                     u"Das Objekt 2 ist im Datenstrom als Besitz eines Objekts angegeben, das es "
                     u"selbst besitzt."});
    C.SetChild(nullptr);
  }
  {
    // C referenced first; its child D owns C.
    TNode A(u"a"), C(u"c"), D(u"d");
    A.SetNext(&C);
    C.SetChild(&D);
    D.SetChild(&C);
    Cases.push_back({"through a child", Graph({&A}), 1,
                     u"Das Objekt 2 ist im Datenstrom als Besitz eines Objekts angegeben, das es "
                     u"selbst besitzt."});
    C.SetChild(nullptr);
    D.SetChild(nullptr);
  }
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    ExpectMessage([&] { ReadAll(C.Data, C.Count); }, C.Message);
    EXPECT_EQ(TNode::Live, 0);
  }
}

TEST_F(ObjectOwners, ObjectThatNoOwnerClaimsFailsTheRead) {
  const UString Message = u"Das Objekt 2 hat im Datenstrom keinen Besitzer.";
  TNode A(u"a"), C(u"c");
  A.SetNext(&C);
  // What the unowned object owns itself goes with it.
  C.SetChild(new TNode(u"d"));
  const int Before = TNode::Live;
  const auto Data = Graph({&A});
  ExpectMessage([&] { ReadAll(Data, 1); }, Message);
  ExpectMessage(
      [&] {
        TTesselBufferStream Stream(const_cast<std::uint8_t*>(Data.data()),
                                   static_cast<std::int64_t>(Data.size()));
        TTesselStreamReader Reader(Stream, 0);
        Reader.ReadObject();
      },
      Message);
  // The copy of C would have no owner: the copy fails and the original stays.
  ExpectMessage([&] { A.Clone(); }, Message);
  EXPECT_EQ(A.GetNext(), &C);
  EXPECT_EQ(C.GetChild()->GetName(), u"d");
  // Loading into an object the caller holds.
  TGraph G;
  TNode Outside(u"o");
  G.GetItems()->Add(new TNode(u"b"));
  G.SetCurrent(&Outside);
  TTesselMemoryStream Stream;
  G.SaveToStream(Stream);
  Stream.SetPosition(0);
  TGraph Loaded;
  ExpectMessage([&] { Loaded.LoadFromStream(Stream); },
                u"Das Objekt 1 hat im Datenstrom keinen Besitzer.");
  EXPECT_EQ(TNode::Live, Before + 3); // G's item, Outside and what the failed load kept
  G.SetCurrent(nullptr);
}

TEST_F(ObjectOwners, ReaderOfSeveralObjectsChecksOwnersWhenFinished) {
  TNode A(u"a"), C(u"c");
  A.SetNext(&C);
  const auto Data = Graph({&A, &C});
  TTesselBufferStream Stream(const_cast<std::uint8_t*>(Data.data()),
                             static_cast<std::int64_t>(Data.size()));
  {
    TTesselStreamReader Reader(Stream, 0);
    TTesselObjectReader R(Reader);
    const auto ABack = R.ReadObject<TNode>();
    // Between the objects C has no owner yet; that is no error.
    const auto CBack = R.ReadObject<TNode>();
    R.Finish();
    EXPECT_EQ(ABack->GetNext(), CBack.get());
  }
  // Finished after A alone: C is freed, A stays with its caller.
  Stream.SetPosition(0);
  TTesselStreamReader Reader(Stream, 0);
  TTesselObjectReader R(Reader);
  const auto ABack = R.ReadObject<TNode>();
  EXPECT_EQ(TNode::Live, 4);
  ExpectMessage([&] { R.Finish(); }, u"Das Objekt 2 hat im Datenstrom keinen Besitzer.");
  EXPECT_EQ(TNode::Live, 3);
  EXPECT_EQ(ABack->GetName(), u"a");
}

TEST_F(ObjectOwners, ReadFailingAnywhereFreesEverythingOnce) {
  // References ahead of owners, an unowned object that owns a child, a claim
  // from inside the claimed object, then the owners at the top level.
  TNode H(u"h");
  TGraph P;
  auto* A = new TNode(u"a");
  A->SetChild(new TNode(u"a1"));
  auto* B = new TNode(u"b");
  P.GetItems()->Add(A);
  P.GetItems()->Add(B);
  A->SetNext(&P);
  H.SetNext(A);
  B->SetNext(&H);
  TNode Last(u"l");
  Last.SetNext(B);
  const auto Data = Graph({&H, &P, &Last});
  const int Before = TNode::Live;
  ASSERT_EQ(ReadAll(Data, 3).size(), 3u);
  for (std::size_t Size = 0; Size < Data.size(); ++Size) {
    const std::vector<std::uint8_t> Cut(Data.begin(), Data.begin() + static_cast<long>(Size));
    EXPECT_ANY_THROW(ReadAll(Cut, 3)) << Size;
    ASSERT_EQ(TNode::Live, Before) << Size;
  }
}

TEST_F(ObjectOwners, ForgettingAnOwnerForgetsWhatItClaimed) {
  // H refers to C first; P claims C as its child. P is then freed by its owner.
  TNode H(u"h"), P(u"p"), C(u"c");
  H.SetNext(&C);
  P.SetChild(&C);
  TTesselMemoryStream Stream;
  {
    TTesselStreamWriter Writer(Stream, 0);
    TTesselObjectWriter W(Writer);
    W.WriteObject(&H); // 1, C 2
    W.WriteObject(&P); // 3
    // A second writer numbers from 1 again: P 1, C 2.
    TTesselObjectWriter Again(Writer);
    Again.WriteObject(&P);
    Writer.FlushBuffer();
  }
  P.SetChild(nullptr);
  Stream.SetPosition(0);
  TTesselStreamReader Reader(Stream, 0);
  TTesselObjectReader R(Reader);
  const auto HBack = R.ReadObject<TNode>();
  auto PBack = R.ReadObject<TNode>();
  ASSERT_EQ(HBack->GetNext(), PBack->GetChild());
  R.Forget(HBack.get());
  R.Forget(PBack.get());
  PBack.reset();
  HBack->SetNext(nullptr);
  // Owning C again is no second owner: its identity went with P.
  const auto Again = R.ReadObject<TNode>();
  R.Finish();
  ASSERT_NE(Again->GetChild(), nullptr);
  EXPECT_EQ(Again->GetChild()->GetName(), u"c");
}

// Reads one owned object, then a flag; a set flag fails the read after the
// object has been handed to the reader.
class TFragile : public TTesselPersistent {
  VELORA_CLASS(TFragile, TTesselPersistent)
public:
  const TTesselPersistent* Owned = nullptr;
  bool Fail = false;
  void WriteProperties(TTesselObjectWriter& AWriter) const override {
    AWriter.WriteObject(Owned);
    AWriter.WriteBoolean(Fail);
  }
  void ReadProperties(TTesselObjectReader& AReader) override {
    std::unique_ptr<TTesselPersistent> Read = AReader.ReadObject();
    if (AReader.ReadBoolean()) {
      AReader.Discard(std::move(Read));
      throw ETesselPersistentError(SReaderError);
    }
    FHeld = std::move(Read);
  }

private:
  std::unique_ptr<TTesselPersistent> FHeld;
};

// Counts failed reads of its reference in a member, as owners that clean up do.
class TWatcher : public TTesselPersistent {
  VELORA_CLASS(TWatcher, TTesselPersistent)
public:
  const TTesselPersistent* Ref = nullptr;
  int Failures = 0;
  void WriteProperties(TTesselObjectWriter& AWriter) const override { AWriter.WriteObject(Ref); }
  void ReadProperties(TTesselObjectReader& AReader) override {
    try {
      Ref = AReader.ReadReference();
    } catch (...) {
      ++Failures;
      throw;
    }
  }
};

VELORA_IMPLEMENT_CLASS(TFragile, TTesselPersistent)
VELORA_IMPLEMENT_CLASS(TWatcher, TTesselPersistent)

TEST_F(ObjectOwners, ObjectGivenUpWhileItsReadUnwindsStaysValid) {
  ClassRegistry().AddClass(TFragile::StaticClass());
  ClassRegistry().AddClass(TWatcher::StaticClass());
  // H refers to W, W to F, and F owns W, which is still being read, then fails.
  TNode H(u"h");
  TWatcher W;
  TFragile F;
  H.SetNext(&W);
  W.Ref = &F;
  F.Owned = &W;
  F.Fail = true;
  ExpectMessage([&] { ReadAll(Graph({&H}), 1); }, u"Es konnten nicht alle Daten gelesen werden.");
}

TEST_F(ObjectOwners, OwnershipChainsFromClaimsStayWithinTheDepthLimit) {
  // A non-owning list of nodes each owning the one before: every node is
  // referenced first and claimed by the next; the last is owned at the top.
  for (const int Count : {TTesselObjectReader::MaxDepth, TTesselObjectReader::MaxDepth + 1}) {
    TTesselArrayList View(false);
    std::vector<std::unique_ptr<TNode>> Nodes;
    for (int I = 0; I < Count; ++I) {
      Nodes.push_back(std::make_unique<TNode>());
      if (I > 0) {
        Nodes[static_cast<std::size_t>(I)]->SetChild(Nodes[static_cast<std::size_t>(I) - 1].get());
      }
      View.Add(Nodes.back().get());
    }
    const auto Data = Graph({&View, Nodes.back().get()});
    for (auto& N : Nodes) {
      N->SetChild(nullptr);
    }
    const int Before = TNode::Live;
    if (Count <= TTesselObjectReader::MaxDepth) {
      const auto Back = ReadAll(Data, 2);
      EXPECT_EQ(TNode::Live, Before + Count);
    } else {
      ExpectMessage([&] { ReadAll(Data, 2); },
                    u"Die Objekte im Datenstrom sind tiefer als 1000 Ebenen verschachtelt.");
    }
    EXPECT_EQ(TNode::Live, Before);
  }
}

} // namespace persisttest
} // namespace velora
