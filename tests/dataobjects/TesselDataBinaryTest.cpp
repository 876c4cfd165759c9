/*
 * Pins down the binary form of data objects byte by byte and checks what reading it back does to a
 * document. Most tests build a source storage, turn it into bytes with Save, read these into a
 * fresh storage with LoadInto and compare bytes, IDs, owners and registry entries. Others feed
 * hand-written, cut or damaged bytes to a reader and compare the error, and the last ones do the
 * same through the zlib stream and the memory snapshot. Tests on the DataTest fixture share the
 * count of living items, which must be back at zero when a test ends. Classes declared here have
 * to be added to the class registry before a load, since the stream names classes by text.
 */
#include "DataTestSupport.h"

#include "foundation/TesselLogs.h"
#include "foundation/TesselZLib.h"
#include "support/LogCapture.h"

#include <array>
#include <functional>
#include <utility>

namespace velora::datatest {
namespace {

// Copies the stream from its first byte whatever its position is, and leaves the position as it
// was.
std::vector<std::uint8_t> BytesOf(TTesselMemoryStream& AStream) {
  return std::vector<std::uint8_t>(AStream.Memory(), AStream.Memory() + AStream.GetSize());
}

// The size is cut to zero first, so a stream used before keeps no tail of longer old contents; the
// position goes back to the start for the reader that follows.
void Load(TTesselMemoryStream& AStream, const std::vector<std::uint8_t>& ABytes) {
  AStream.SetSize(0);
  AStream.WriteBuffer(ABytes.data(), static_cast<std::int64_t>(ABytes.size()));
  AStream.SetPosition(0);
}

// The sixteen bytes of this GUID all differ, so a swapped or misplaced byte shows in the
// comparison.
const TGUID GuidA = StringToGUID(u"{01020304-0506-0708-090A-0B0C0D0E0F10}");
const TGUID GuidB = StringToGUID(u"{B0000000-0000-0000-0000-000000000002}");
const TGUID GuidC = StringToGUID(u"{C0000000-0000-0000-0000-000000000003}");
// GuidA as stored: the first three fields have their low byte first, so 01020304 becomes 04 03 02
// 01 and 0506 becomes 06 05, while the last eight bytes keep the order of the text.
const char* const HexA = "04 03 02 01 06 05 08 07 09 0A 0B 0C 0D 0E 0F 10";

// --- Value kinds -------------------------------------------------------------------------------

TEST(TesselDataBinaryValues, EveryKindWritesItsBytesAndReadsThemBack) {
  TStringList Strings;
  Strings.Add(u"a");
  Strings.Add(u"bc");
  TTesselIntegerArray Ints;
  Ints.Add(1);
  Ints.Add(-1);
  TTesselLongWordMatrix Matrix(2, 3);
  // Fills the cells row by row with 1 to 6: I = 4 gives row 1, column 1 and the value 5. The
  // stored cells must come out in the same order.
  for (std::int32_t I = 0; I < 6; ++I) {
    Matrix.SetValue(I / 3, I % 3, static_cast<std::uint32_t>(I + 1));
  }
  TBitmap Picture;
  Picture.SetImage({1, 2, 3});
  // Expected as the colour in four bytes, low byte first, and the style in one: FF 00 00 00 01.
  const TBrush Brush{0x0000FF, TBrushStyle::bsClear};
  const TPen Pen{1, TPenMode::pmXor, TPenStyle::psDot, 3};
  TFont Font;
  Font.Name = u"A";
  Font.Color = 0x10;
  Font.Size = 9;
  // The style set is stored as one byte of bits: bold is bit 0 and underline bit 2, which gives
  // the 05 at the end of the expected font.
  Font.Style = {TFontStyle::fsBold, TFontStyle::fsUnderline};

  using W = TTesselDataObjectWriter;
  using R = TTesselDataObjectReader;
  struct TCase {
    const char* Name;
    std::function<void(W&)> Write;
    const char* Bytes;
    std::function<bool(R&)> ReadsBack;
  };
  // Where a default is passed on reading, it mostly differs from the value written, so a reader
  // that returned the default instead of the stored bytes would fail.
  const TCase Cases[] = {
      {"Boolean", [](W& A) { A.WriteBoolean(u"T", true); }, "01",
       [](R& A) {
         return A.ReadBoolean(u"T");
       }},
      {"Boolean with default", [](W& A) { A.WriteBoolean(u"T", false, false); }, "00",
       [](R& A) {
         return !A.ReadBoolean(u"T", true);
       }},
      {"Byte", [](W& A) { A.WriteByte(u"T", 0xAB); }, "AB",
       [](R& A) {
         return A.ReadByte(u"T") == 0xAB;
       }},
      {"ShortInt", [](W& A) { A.WriteShortInt(u"T", -2, 0); }, "FE",
       [](R& A) {
         return A.ReadShortInt(u"T", 0) == -2;
       }},
      {"Word", [](W& A) { A.WriteWord(u"T", 0x1234); }, "34 12",
       [](R& A) {
         return A.ReadWord(u"T") == 0x1234;
       }},
      {"SmallInt", [](W& A) { A.WriteSmallInt(u"T", -2); }, "FE FF",
       [](R& A) {
         return A.ReadSmallInt(u"T") == -2;
       }},
      {"LongWord", [](W& A) { A.WriteLongWord(u"T", 0xDEADBEEF); }, "EF BE AD DE",
       [](R& A) {
         return A.ReadLongWord(u"T") == 0xDEADBEEF;
       }},
      {"LongInt equal to its default", [](W& A) { A.WriteLongInt(u"T", 5, 5); }, "05 00 00 00",
       [](R& A) {
         // The value was written although it equals the writer's default, because the binary form
         // leaves nothing out. Reading with 7 as the default shows that the 5 came from the
         // stream.
         return A.ReadLongInt(u"T", 7) == 5;
       }},
      {"Int64", [](W& A) { A.WriteInt64(u"T", -2); }, "FE FF FF FF FF FF FF FF",
       [](R& A) {
         return A.ReadInt64(u"T") == -2;
       }},
      {"Comp", [](W& A) { A.WriteComp(u"T", 258); }, "02 01 00 00 00 00 00 00",
       [](R& A) {
         return A.ReadComp(u"T") == 258;
       }},
      {"Currency", [](W& A) { A.WriteCurrency(u"T", TCurrency::FromScaled(12345)); },
       "39 30 00 00 00 00 00 00",
       [](R& A) {
         // The amount travels as its scaled 64-bit integer: 12345 is 0x3039, hence 39 30 and six
         // zero bytes.
         return A.ReadCurrency(u"T").Scaled() == 12345;
       }},
      {"Single", [](W& A) { A.WriteSingle(u"T", 1.0f); }, "00 00 80 3F",
       [](R& A) {
         return A.ReadSingle(u"T") == 1.0f;
       }},
      {"Double", [](W& A) { A.WriteDouble(u"T", -1.5); }, "00 00 00 00 00 00 F8 BF",
       [](R& A) {
         return A.ReadDouble(u"T") == -1.5;
       }},
      {"Extended", [](W& A) { A.WriteExtended(u"T", 1.0L); }, "00 00 00 00 00 00 00 80 FF 3F",
       [](R& A) {
         // Ten bytes in the x87 layout: the 64-bit mantissa with its top bit set, then sign and
         // exponent in two bytes, 3FFF for the value 1.
         return A.ReadExtended(u"T") == 1.0L;
       }},
      {"DateTime", [](W& A) { A.WriteDateTime(u"T", 1.0); }, "00 00 00 00 00 00 F0 3F",
       [](R& A) {
         return A.ReadDateTime(u"T") == 1.0;
       }},
      {"Date", [](W& A) { A.WriteDate(u"T", 2.0, 0); }, "00 00 00 00 00 00 00 40",
       [](R& A) {
         return A.ReadDate(u"T", 0) == 2.0;
       }},
      {"Time", [](W& A) { A.WriteTime(u"T", 0.5); }, "00 00 00 00 00 00 E0 3F",
       [](R& A) {
         return A.ReadTime(u"T") == 0.5;
       }},
      {"TimeSpan", [](W& A) { A.WriteTimeSpan(u"T", TTesselTimeSpan(1500)); },
       "DC 05 00 00 00 00 00 00",
       [](R& A) {
         // 1500 is 0x05DC, stored as a 64-bit integer with the low byte first.
         return A.ReadTimeSpan(u"T").Value() == 1500;
       }},
      {"String", [](W& A) { A.WriteString(u"T", u"\u00C4b", u""); }, "02 00 00 00 C4 00 62 00",
       [](R& A) {
         // A string is a count of UTF-16 units in four bytes, then the units: two of them here,
         // 00C4 and 0062.
         return A.ReadString(u"T", u"x") == u"\u00C4b";
       }},
      {"Guid", [](W& A) { A.WriteGuid(u"T", GuidA); }, HexA,
       [](R& A) {
         return A.ReadGuid(u"T") == GuidA;
       }},
      {"VclColor", [](W& A) { A.WriteVclColor(u"T", clWindowText); }, "08 00 00 FF",
       [](R& A) {
         return A.ReadVclColor(u"T") == clWindowText;
       }},
      {"VclBrush", [&](W& A) { A.WriteVclBrush(u"T", Brush); }, "FF 00 00 00 01",
       [&](R& A) {
         return A.ReadVclBrush(u"T", TBrush{}) == Brush;
       }},
      {"VclPen", [&](W& A) { A.WriteVclPen(u"T", Pen); }, "01 00 00 00 0E 02 03 00 00 00",
       [&](R& A) {
         return A.ReadVclPen(u"T", TPen{}) == Pen;
       }},
      {"VclFont", [&](W& A) { A.WriteVclFont(u"T", Font); },
       "01 00 00 00 41 00 10 00 00 00 09 00 00 00 05",
       [&](R& A) {
         return A.ReadVclFont(u"T", TFont{}) == Font;
       }},
      {"VclGraphic", [&](W& A) { A.WriteVclGraphic(u"T", &Picture); }, "03 00 00 00 01 02 03",
       [](R& A) {
         // The graphic handed in is an icon while a bitmap is asked for, so the result has to be
         // of the class asked for and not the object passed in.
         auto G = A.ReadVclGraphic(u"T", TBitmap::StaticClass(), std::make_unique<TIcon>());
         return G != nullptr && G->Image() == std::vector<std::uint8_t>{1, 2, 3} &&
                &G->ClassType() == &TBitmap::StaticClass();
       }},
      {"VclGraphic nil", [](W& A) { A.WriteVclGraphic(u"T", nullptr); }, "00 00 00 00",
       [](R& A) {
         // A length of zero stands for no graphic, and gives null even though an existing bitmap
         // was handed in.
         return A.ReadVclGraphic(u"T", TBitmap::StaticClass(), std::make_unique<TBitmap>()) ==
                nullptr;
       }},
      {"IntegerArray", [&](W& A) { A.WriteIntegerArray(u"T", Ints); },
       "02 00 00 00 01 00 00 00 FF FF FF FF",
       [](R& A) {
         TTesselIntegerArray Read;
         // The entry put in beforehand must be gone afterwards: reading replaces the contents and
         // does not append.
         Read.Add(9);
         A.ReadIntegerArray(u"T", Read);
         return Read.Count() == 2 && Read.GetValue(0) == 1 && Read.GetValue(1) == -1;
       }},
      {"IntegerArray empty", [](W& A) { A.WriteIntegerArray(u"T", TTesselIntegerArray()); },
       "00 00 00 00",
       [](R& A) {
         TTesselIntegerArray Read;
         Read.Add(9);
         return A.ReadIntegerArray(u"T", Read).IsEmpty();
       }},
      {"StringArray", [&](W& A) { A.WriteStringArray(u"T", Strings); },
       "02 00 00 00 01 00 00 00 61 00 02 00 00 00 62 00 63 00",
       [](R& A) {
         TStringList Read;
         Read.Add(u"old");
         A.ReadStringArray(u"T", Read);
         return Read.Count() == 2 && Read[0] == u"a" && Read[1] == u"bc";
       }},
      {"LongWordMatrix 2 x 3", [&](W& A) { A.WriteLongWordMatrix(u"T", Matrix); },
       "02 00 00 00 03 00 00 00 01 02 03 04 05 06",
       [](R& A) {
         TTesselLongWordMatrix Read;
         A.ReadLongWordMatrix(u"T", Read);
         // Rows and columns take four bytes each, the cells one byte each. The last cell read, row
         // 1 and column 2, is the sixth byte, 6.
         return Read.RowCount() == 2 && Read.ColCount() == 3 && Read.GetValue(1, 2) == 6;
       }},
      {"LongWordMatrix without rows",
       [](W& A) { A.WriteLongWordMatrix(u"T", TTesselLongWordMatrix()); },
       "00 00 00 00 00 00 00 00",
       [](R& A) {
         // Starts as 1 x 1, so the empty result shows that the stored size of 0 x 0 was taken
         // over.
         TTesselLongWordMatrix Read(1, 1);
         return A.ReadLongWordMatrix(u"T", Read).IsEmpty();
       }},
      {"DataObject nil", [](W& A) { A.WriteDataObject(u"T", nullptr); }, "00",
       [](R& A) {
         return A.ReadDataObject<TTestItem>(u"T", nullptr) == nullptr;
       }},
      {"DataObjectRef nil", [](W& A) { A.WriteDataObjectRef(u"T", nullptr); }, "00",
       [](R& A) {
         return A.ReadDataObjectRef<TTestItem>(u"T") == nullptr;
       }},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TTesselMemoryStream Stream;
    {
      // No storage is passed, as these values need no registry. The writer's scope ends before the
      // bytes are compared.
      TTesselDataObjectBinWriter Writer(nullptr, Stream, true);
      C.Write(Writer);
    }
    // The expected text goes through hex and ToHex as well, so its spacing need not match the
    // output of ToHex.
    EXPECT_EQ(ToHex(BytesOf(Stream)), ToHex(hex(C.Bytes)));
    Stream.SetPosition(0);
    TTesselDataObjectBinReader Reader(nullptr, Stream, true);
    EXPECT_TRUE(C.ReadsBack(Reader));
    // Catches a reader that returns the right value but takes too few or too many bytes, which
    // would shift whatever follows in a real document.
    EXPECT_EQ(Stream.GetPosition(), Stream.GetSize());
  }
}

TEST(TesselDataBinaryValues, MatrixCellsAbove127AreOneSignedByteAndLoggedOnce) {
  std::vector<std::string> Entries;
  TTesselMemoryStream Stream;
  {
    // Captures the log just while writing. The entries are copied out before the capture ends,
    // since they are checked outside the block.
    TLogCapture Log(DataBinaryLogNamespace);

    TTesselLongWordMatrix Matrix(1, 4);
    Matrix.SetValue(0, 0, 127);
    Matrix.SetValue(0, 1, 200);
    Matrix.SetValue(0, 2, 300);
    Matrix.SetValue(0, 3, 255);
    {
      TTesselDataObjectBinWriter Writer(nullptr, Stream, true);
      Writer.WriteLongWordMatrix(u"Weeks", Matrix);
    }
    Entries = Log.Entries();
  }
  EXPECT_EQ(ToHex(BytesOf(Stream)), "01 00 00 00 04 00 00 00 7F C8 2C FF");
  // Three cells exceed 127, yet one warning is expected for the whole matrix; it names the first
  // of them, 200 in row 0, column 1.
  ASSERT_EQ(Entries.size(), 1u);
  EXPECT_EQ(Entries[0], "WARNING: Matrix \"Weeks\": Werte \u00FCber 127 passen nicht in die "
                        "bin\u00E4re Form (erster Wert 200 in Zeile 0, Spalte 1).");

  Stream.SetPosition(0);
  TTesselDataObjectBinReader Reader(nullptr, Stream, true);
  TTesselLongWordMatrix Read;
  Reader.ReadLongWordMatrix(u"Weeks", Read);
  EXPECT_EQ(Read.GetValue(0, 0), 127u);
  // One byte per cell is kept and read back as signed: 200 is C8, that is -56, which as an
  // unsigned 32-bit number is 4294967240. 300 is 0x12C, keeps 2C and comes back as 44; 255 comes
  // back as -1, or 4294967295.
  EXPECT_EQ(Read.GetValue(0, 1), 4294967240u);
  EXPECT_EQ(Read.GetValue(0, 2), 44u);
  EXPECT_EQ(Read.GetValue(0, 3), 4294967295u);
}

// --- Objects and lists ---------------------------------------------------------------------------

// A storage without properties of its own, for the whole-storage layout.
class TBareStorage : public TTesselDataStorage {
  VELORA_DATA_CLASS(TBareStorage, TTesselDataStorage, u"BareStorage", u"Leer")
};

// The expected bytes are the version, the change time 2.0, the changer "Ab", the creation time
// 0.5, an empty creator and the file version 3, with no header, class name or GUID around them. A
// property added to the storage classes would break this layout.
TEST_F(DataTest, TheWholeStorageIsItsPropertiesAndNothingElse) {
  auto Storage = TBareStorage::Create();
  Storage->SetVersion(1);
  Storage->SetChanged(2.0);
  Storage->SetChangedBy(u"Ab");
  Storage->SetCreated(0.5);
  Storage->SetCreatedBy(u"");
  Storage->SetFileVersion(3);
  TTesselMemoryStream Stream;
  SaveStorageToBinaryStream(*Storage, Stream);
  EXPECT_EQ(ToHex(BytesOf(Stream)), ToHex(hex("01 00 00 00 00 00 00 00"
                                              "00 00 00 00 00 00 00 40"
                                              "02 00 00 00 41 00 62 00"
                                              "00 00 00 00 00 00 E0 3F"
                                              "00 00 00 00"
                                              "03 00 00 00 00 00 00 00")));
  auto Read = TBareStorage::Create();
  Stream.SetPosition(0);
  LoadStorageFromBinaryStream(*Read, Stream);
  EXPECT_EQ(Read->Version(), 1);
  EXPECT_EQ(Read->ChangedBy(), u"Ab");
  EXPECT_EQ(Read->Created(), 0.5);
  EXPECT_EQ(Read->FileVersion(), 3);
  EXPECT_NE(Read->ID(), Storage->ID()); // the storage's GUID is not stored
}

// Adds to the fixture the steps shared by most tests below: fixing stamps, saving a storage to
// bytes and loading such bytes into a storage.
class TesselDataBinaryTest : public DataTest {
public:
  // An item with fixed stamps, so its bytes are known.
  static void Fix(TTesselDataAbstractObject& AnObject, std::int64_t AVersion = 0) {
    // Sets every stamp that goes into the bytes; otherwise the time and user of the test run could
    // get into the expected output.
    AnObject.SetVersion(AVersion);
    AnObject.SetChanged(0);
    AnObject.SetChangedBy(u"");
    AnObject.SetCreated(0);
    AnObject.SetCreatedBy(u"");
  }
  static std::vector<std::uint8_t> Save(const TTesselDataStorage& AStorage) {
    TTesselMemoryStream Stream;
    SaveStorageToBinaryStream(AStorage, Stream);
    return BytesOf(Stream);
  }
  // The target may be fresh or already filled, and tests use both. An error of the reader passes
  // through to the caller, with the storage left as the failed load left it.
  static void LoadInto(TTesselDataStorage& AStorage, const std::vector<std::uint8_t>& ABytes) {
    TTesselMemoryStream Stream;
    Load(Stream, ABytes);
    LoadStorageFromBinaryStream(AStorage, Stream);
  }
};

// The stamps of a data object with version 0 and empty stamps.
constexpr const char* ZeroStamps = "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
                                   "00 00 00 00 00 00 00 00 00 00 00 00";

TEST_F(TesselDataBinaryTest, ObjectsReferencesAndListsHaveTheirLayouts) {
  auto Storage = TTestStorage::Create();
  // Created with a known GUID and owned by this variable, not by a list of the storage.
  auto Item = TTestItem::Create(Storage.get(), GuidA);
  Fix(*Item, 2);
  Item->Name = u"x";
  Item->Value = 7;
  // Eight UTF-16 units, the count in four bytes and then "TestItem" with two bytes per letter.
  const std::string ClassName = "08 00 00 00 54 00 65 00 73 00 74 00 49 00 74 00 65 00 6D 00";
  // Version 2 replaces the first eight bytes of the zero stamps: each byte takes three characters
  // of the text, so 24 are cut off. After the stamps follow the name "x" with its count and the
  // value 7.
  const std::string Props = "02 00 00 00 00 00 00 00" + std::string(ZeroStamps).substr(24) +
                            "01 00 00 00 78 00 07 00 00 00";
  struct TCase {
    const char* Name;
    std::function<void(TTesselDataObjectWriter&)> Write;
    bool Recursive;
    std::string Bytes;
  };
  auto List = TTesselDataList::Create(Storage.get(), true);
  List->SetID(GuidB);
  Fix(*List);
  auto Refs = TTesselDataList::Create(Storage.get(), false);
  Refs->SetID(GuidC);
  Refs->Add(Item.get());
  // Fixed after the item was added, so nothing that adding does to the stamps can reach the
  // expected bytes.
  Fix(*Refs);
  // An object is a mark 01, the class name, the GUID and the properties, and a reference ends
  // after the GUID. A list starts with its GUID, without mark or class name, followed by its
  // stamps, the count and the items. Written without recursion, nothing but the GUID of the list
  // is left.
  const TCase Cases[] = {
      {"object", [&](auto& W) { W.WriteDataObject(u"T", Item.get()); }, true,
       "01" + ClassName + HexA + Props},
      {"reference", [&](auto& W) { W.WriteDataObjectRef(u"T", Item.get()); }, true,
       "01" + ClassName + HexA},
      {"empty list", [&](auto& W) { W.WriteDataList(u"T", *List); }, true,
       "00 00 00 B0 00 00 00 00 00 00 00 00 00 00 00 02" + std::string(ZeroStamps) + "00 00 00 00"},
      {"list not recursive", [&](auto& W) { W.WriteDataList(u"T", *List); }, false,
       "00 00 00 B0 00 00 00 00 00 00 00 00 00 00 00 02"},
      {"reference list", [&](auto& W) { W.WriteDataList(u"T", *Refs); }, true,
       "00 00 00 C0 00 00 00 00 00 00 00 00 00 00 00 03" + std::string(ZeroStamps) +
           "01 00 00 00 01" + ClassName + HexA},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TTesselMemoryStream Stream;
    {
      TTesselDataObjectBinWriter Writer(Storage.get(), Stream, C.Recursive);
      C.Write(Writer);
    }
    EXPECT_EQ(ToHex(BytesOf(Stream)), ToHex(hex(C.Bytes)));
  }
  Refs.reset();
}

TEST_F(TesselDataBinaryTest, ARoundTripReproducesEveryObjectGUIDAndOrder) {
  auto Storage = TTestStorage::Create();
  for (int I = 0; I < 5; ++I) {
    // Makes "item0" to "item4" with the values 0, 11, 22, 33 and 44.
    Storage->AddItem(u"item" + UString(1, static_cast<char16_t>(u'0' + I)), I * 11);
  }
  auto Parent = TTestParent::Create(Storage.get());
  Parent->Title = u"p";
  Parent->Partner = Storage->Item(3);
  // The child is created with the list as its owner and then released into it, so from Add on the
  // list frees it.
  TTesselDataPtr<TTestItem> Child = TTestItem::Create(Parent->Children.get());
  Child->Name = u"child";
  Parent->Children->Add(Child.release());
  Storage->Items->Add(Parent.release());
  // Refers to item 4 before item 1, against the order of Items, so a reader that sorted the
  // references by their place in the document would be noticed.
  Storage->Refs->Add(Storage->Item(4));
  Storage->Refs->Add(Storage->Item(1));
  Storage->Single = TTestItem::Create(Storage.get());
  static_cast<TTestItem*>(Storage->Single.get())->Name = u"single";
  Storage->Ref = Storage->Item(2);
  Storage->SetFileVersion(42);

  const std::vector<std::uint8_t> Bytes = Save(*Storage);
  auto Copy = TTestStorage::Create();
  LoadInto(*Copy, Bytes);
  // Comparing a second save covers the stored values and their order at once. The checks after it
  // look at what bytes cannot show: pointers, owners and registry entries.
  EXPECT_EQ(Save(*Copy), Bytes); // bit for bit
  EXPECT_EQ(Copy->FileVersion(), 42);
  EXPECT_EQ(Copy->Items->ID(), Storage->Items->ID());
  EXPECT_EQ(Copy->Refs->ID(), Storage->Refs->ID());
  // Five plain items and the parent, which comes last at index 5.
  ASSERT_EQ(Copy->Items->Count(), 6);
  for (std::int32_t I = 0; I < 6; ++I) {
    EXPECT_EQ(Copy->Items->GetItem(I)->ID(), Storage->Items->GetItem(I)->ID());
    EXPECT_EQ(Copy->Items->GetItem(I)->Owner(), Copy->Items.get());
    EXPECT_EQ(Copy->ObjectRegistry().GetObject(Copy->Items->GetItem(I)->ID()),
              Copy->Items->GetItem(I));
  }
  EXPECT_EQ(Names(*Copy->Refs), "item4,item1");
  // References must lead to the very objects in the copy's own list, not to second objects with
  // the same ID.
  EXPECT_EQ(Copy->Refs->GetItem(0), Copy->Item(4));
  EXPECT_EQ(Copy->Ref, Copy->Item(2));
  auto* CopyParent = static_cast<TTestParent*>(Copy->Items->GetItem(5));
  EXPECT_EQ(CopyParent->Partner, Copy->Item(3));
  EXPECT_EQ(CopyParent->Children->ID(),
            static_cast<TTestParent*>(Storage->Items->GetItem(5))->Children->ID());
  EXPECT_EQ(Names(*CopyParent->Children), "child");
  EXPECT_EQ(CopyParent->Children->GetItem(0)->Owner(), CopyParent->Children.get());
  EXPECT_EQ(static_cast<TTestItem*>(Copy->Single.get())->Name, u"single");
  // No object that was made for a reference during the load may be left over in the custody of the
  // storage.
  EXPECT_EQ(Copy->HeldObjectCount(), 0);
  EXPECT_FALSE(Copy->Modified());
}

// Has a list the stored form does not carry, refers to another object, and
// makes a part with a list of its own whenever it is reset, which the stored
// part then replaces: what a load makes, keeps or throws away again.
class TListKeeper : public TTesselDataObject {
  VELORA_DATA_CLASS(TListKeeper, TTesselDataObject, u"ListKeeper", u"Listenhalter")
public:
  TTesselDataPtr<TTesselDataList> Unstored;
  TTesselDataPtr<TTesselDataObject> Part;
  TTesselDataObject* Next = nullptr;

  void DefineDataProperties(TTesselDataProperties& P) override {
    inherited::DefineDataProperties(P);
    // The reference is stored ahead of the part, so the object it names may be met here for the
    // first time.
    P.DataObjectRef(u"Next", Next);
    P.DataObject(u"Part", Part);
  }

protected:
  void InitProperties() override {
    inherited::InitProperties();
    // Left out of the properties above, so no stored ID replaces the one this list was made with.
    Unstored = TTesselDataList::Create(this, false);
  }
  void ResetProperties() override {
    inherited::ResetProperties();
    Next = nullptr;
    // Each reset makes a new part, which brings a Children list of its own. When a load then puts
    // the stored part in its place, the list of the discarded one must leave the registry too.
    Part = TTestParent::Create(this);
  }
  void FreeProperties() override {
    Next = nullptr;
    Part.reset();
    Unstored.reset();
    inherited::FreeProperties();
  }
};

TEST_F(TesselDataBinaryTest, ListsMadeDuringALoadAreRegisteredOnceUnderTheIDTheyEndWith) {
  // The reader finds the class by the name in the stream, so it has to be registered before the
  // load below.
  DataClassRegistry().AddClass<TListKeeper>();
  auto Source = TTestStorage::Create();
  auto Keeper = TListKeeper::Create(Source.get());
  TListKeeper* K = Keeper.get();
  Source->Items->Add(Keeper.release());
  K->Part = TTestParent::Create(K);
  // Referred to before its whole read: a placeholder with a list of its own.
  auto Later = TTestParent::Create(Source.get());
  TTestParent* L = Later.get();
  Source->Items->Add(Later.release());
  // The keeper stands at index 0 and refers to the parent at index 1, so the reader meets the
  // reference before the object itself.
  K->Next = L;
  TTesselDataPtr<TTestItem> Child = TTestItem::Create(L->Children.get());
  L->Children->Add(Child.release());

  auto Copy = TTestStorage::Create();
  LoadInto(*Copy, Save(*Source));
  const TTesselDataObjectRegistry& Registry = Copy->ObjectRegistry();
  ASSERT_EQ(Copy->Items->Count(), 2);
  auto* CopyKeeper = static_cast<TListKeeper*>(Copy->Items->GetItem(0));
  auto* CopyLater = static_cast<TTestParent*>(Copy->Items->GetItem(1));
  auto* CopyPart = static_cast<TTestParent*>(CopyKeeper->Part.get());
  // The placeholder made for the reference and the object read whole later must be one and the
  // same.
  EXPECT_EQ(CopyKeeper->Next, CopyLater);
  ASSERT_NE(CopyPart, nullptr);
  EXPECT_EQ(CopyPart->ID(), K->Part->ID());
  // The stored lists under their stored IDs, the unstored one under the ID
  // it was made with; the lists of the part thrown away and the IDs the
  // stored lists were made with left no entry behind.
  EXPECT_EQ(CopyLater->Children->ID(), L->Children->ID());
  EXPECT_EQ(CopyPart->Children->ID(), static_cast<TTestParent*>(K->Part.get())->Children->ID());
  for (const TTesselDataAbstractObject* Object :
       {static_cast<const TTesselDataAbstractObject*>(CopyLater->Children.get()),
        static_cast<const TTesselDataAbstractObject*>(CopyPart->Children.get()),
        static_cast<const TTesselDataAbstractObject*>(CopyKeeper->Unstored.get()),
        static_cast<const TTesselDataAbstractObject*>(CopyLater->Children->GetItem(0))}) {
    // Each of these objects, three lists and a list's item, must be found under the ID it has now.
    EXPECT_EQ(Registry.GetObject(Object->ID()), Object);
  }
  EXPECT_EQ(CopyKeeper->Unstored->WaitingIn(), nullptr);
  // Looking up the known IDs cannot show entries that are left over, but equal counts can: a
  // forgotten list or an old ID would make the copy's registry larger than the source's.
  EXPECT_EQ(Registry.Count(), Source->ObjectRegistry().Count());

  // Read again into the same storage: the same holds.
  LoadInto(*Copy, Save(*Source));
  // The second load replaces a filled document, so the entries of the objects from the first load
  // must have gone as well.
  EXPECT_EQ(Registry.Count(), Source->ObjectRegistry().Count());
}

TEST_F(TesselDataBinaryTest, AListMadeDuringALoadCannotTakeTheGUIDOfAnotherObject) {
  auto Source = TTestStorage::Create();
  Source->AddItem(u"a")->SetID(GuidA);
  auto Parent = TTestParent::Create(Source.get());
  Parent->Children->AssignID(GuidA); // only in the stored form
  // The item stands first in the list and is read first, so GuidA is taken by the time the
  // parent's list comes.
  Source->Items->Add(Parent.release());

  auto Copy = TTestStorage::Create();
  try {
    // The bytes are well formed; the load must fail on the ID alone. Without the failure below a
    // load that went through would pass unnoticed.
    LoadInto(*Copy, Save(*Source));
    ADD_FAILURE() << "no error";
  } catch (const ETesselDataObjectReaderError& E) {
    EXPECT_EQ(E.Message(), u"Die Kennung {01020304-0506-0708-090A-0B0C0D0E0F10} der Liste aus dem "
                           u"Datenstrom geh\u00F6rt bereits zu einem anderen Objekt.");
  }
  // The refused parent went to the custody; its list kept the ID it was made
  // with, and is registered under it, as the item is under its own.
  const TTestParent* Refused = nullptr;
  Copy->ForEachHeldObject([&](const TTesselDataAbstractObject* AnObject) {
    // The pointer is set anew for each held object and becomes null for another class, so the
    // parent has to be the last one visited.
    Refused = dynamic_cast<const TTestParent*>(AnObject);
  });
  ASSERT_NE(Refused, nullptr);
  EXPECT_NE(Refused->Children->ID(), GuidA);
  EXPECT_EQ(Copy->ObjectRegistry().GetObject(Refused->Children->ID()), Refused->Children.get());
  // The item that had the ID first keeps it; the refused list must not have displaced it in the
  // registry.
  EXPECT_EQ(Copy->ObjectRegistry().GetObject(GuidA), Copy->Item(0));
}

// Asks for its list's ID as soon as it has made it, as a hook may.
class TAskingParent : public TTestParent {
  VELORA_DATA_CLASS(TAskingParent, TTestParent, u"AskingParent", u"Fragendes Elternobjekt")
public:
  TGUID Asked;

protected:
  void InitProperties() override {
    inherited::InitProperties();
    // The list is made by the inherited call, so the ID can be asked for just after it. From then
    // on someone outside knows the ID, and the load has to take that into account.
    Asked = Children->ID();
  }
};

TEST_F(TesselDataBinaryTest, AListAskedForItsIDDuringALoadKeepsTheIDItGaveWhenItTakesNoOther) {
  DataClassRegistry().AddClass<TAskingParent>();
  // Runs the same document twice, once with a stored list ID that nobody else has and once with
  // one that the item already uses.
  for (const bool Taken : {false, true}) {
    SCOPED_TRACE(Taken ? "stored ID taken" : "stored ID free");
    auto Source = TTestStorage::Create();
    Source->AddItem(u"a")->SetID(GuidA);
    auto Parent = TAskingParent::Create(Source.get());
    if (Taken) {
      Parent->Children->AssignID(GuidA); // only in the stored form
    }
    // Noted before the parent is handed to the list, for the comparisons after the load.
    const TGUID Stored = Parent->Children->ID();
    Source->Items->Add(Parent.release());

    auto Copy = TTestStorage::Create();
    bool Failed = false;
    try {
      LoadInto(*Copy, Save(*Source));
    } catch (const ETesselDataObjectReaderError&) {
      Failed = true;
    }
    // The load must fail in exactly the run where the ID is taken; being asked for its ID alone
    // must not make a list unreadable.
    EXPECT_EQ(Failed, Taken);
    const TAskingParent* Read = nullptr;
    if (Taken) {
      Copy->ForEachHeldObject([&](const TTesselDataAbstractObject* AnObject) {
        Read = dynamic_cast<const TAskingParent*>(AnObject);
      });
    } else {
      // Index 1, because the plain item "a" comes first. After a refused load the parent is not in
      // the list and is looked for in the custody instead.
      Read = dynamic_cast<const TAskingParent*>(Copy->Items->GetItem(1));
    }
    ASSERT_NE(Read, nullptr);
    EXPECT_NE(Read->Asked, TGUID{});
    // Shows that the question was answered during creation, before the stored ID had been read.
    EXPECT_NE(Read->Asked, Stored);
    // The stored ID when it was free, else the one the list gave when asked;
    // registered under that one only.
    const TGUID Kept = Taken ? Read->Asked : Stored;
    EXPECT_EQ(Read->Children->ID(), Kept);
    EXPECT_EQ(Copy->ObjectRegistry().GetObject(Kept), Read->Children.get());
    if (!Taken) {
      // When the list took the stored ID, the one it gave earlier must not lead to it any more.
      EXPECT_EQ(Copy->ObjectRegistry().GetObject(Read->Asked), nullptr);
    }
    EXPECT_EQ(Copy->ObjectRegistry().GetObject(GuidA), Copy->Item(0));
  }
}

// Ten reference lists in a row, more than a load checks at once.
class TListRow : public TTesselDataObject {
  VELORA_DATA_CLASS(TListRow, TTesselDataObject, u"ListRow", u"Listenreihe")
public:
  std::array<TTesselDataPtr<TTesselDataList>, 10> Lists;

  void DefineDataProperties(TTesselDataProperties& P) override {
    inherited::DefineDataProperties(P);
    // The ten properties share one name. The binary form does not store names, so the order of the
    // lists alone tells them apart.
    for (const TTesselDataPtr<TTesselDataList>& List : Lists) {
      P.DataList(u"List", *List);
    }
  }

protected:
  void InitProperties() override {
    inherited::InitProperties();
    for (TTesselDataPtr<TTesselDataList>& List : Lists) {
      List = TTesselDataList::Create(this, false);
    }
  }
  void FreeProperties() override {
    for (TTesselDataPtr<TTesselDataList>& List : Lists) {
      List.reset();
    }
    inherited::FreeProperties();
  }
};

TEST_F(TesselDataBinaryTest, ATakenListIDStopsTheLoadAtThatList) {
  DataClassRegistry().AddClass<TListRow>();
  const std::u16string Taken = u"Die Kennung {01020304-0506-0708-090A-0B0C0D0E0F10} der Liste "
                               u"aus dem Datenstrom geh\u00F6rt bereits zu einem anderen Objekt.";
  // Tries the first, the ninth and the last of the ten lists, so the conflict falls both at the
  // start and late in the row.
  for (const std::size_t At : {std::size_t{0}, std::size_t{8}, std::size_t{9}}) {
    SCOPED_TRACE(At);
    auto Source = TTestStorage::Create();
    Source->AddItem(u"a")->SetID(GuidA);
    auto Row = TListRow::Create(Source.get());
    Row->Lists[At]->AssignID(GuidA); // only in the stored form
    Source->Items->Add(Row.release());

    auto Copy = TTestStorage::Create();
    try {
      LoadInto(*Copy, Save(*Source));
      ADD_FAILURE() << "no error";
    } catch (const ETesselDataObjectReaderError& E) {
      EXPECT_EQ(E.Message(), Taken);
    }
    // The lists before it took their stored IDs, it and those after it kept
    // the IDs they were made with; each is registered under the ID it has.
    const TListRow* Refused = nullptr;
    Copy->ForEachHeldObject([&](const TTesselDataAbstractObject* AnObject) {
      Refused = dynamic_cast<const TListRow*>(AnObject);
    });
    ASSERT_NE(Refused, nullptr);
    // The row is the second item of the source, after "a", and still has the IDs that went into
    // the stream.
    const auto* Stored = static_cast<const TListRow*>(Source->Items->GetItem(1));
    for (std::size_t I = 0; I < Refused->Lists.size(); ++I) {
      const TTesselDataList& List = *Refused->Lists[I];
      // With At = 8, lists 0 to 7 must have their stored IDs, and lists 8 and 9 must not. With At
      // = 0 none may have taken one.
      EXPECT_EQ(List.ID() == Stored->Lists[I]->ID(), I < At) << I;
      EXPECT_EQ(Copy->ObjectRegistry().GetObject(List.ID()), &List) << I;
    }
    EXPECT_EQ(Copy->ObjectRegistry().GetObject(GuidA), Copy->Item(0));
  }
}

TEST_F(TesselDataBinaryTest, AnIDTakenByAListOfTheSameObjectIsFoundAsTheList) {
  // An owned item under its own list's ID, and a nested parent whose list
  // has the outer list's ID: each load meets the list where the first one
  // left it.
  auto Source = TTestStorage::Create();
  auto Parent = TTestParent::Create(Source.get());
  Parent->Children->AssignID(GuidA);
  // The item gets the same GUID as the list that holds it. The list takes the ID first, so reading
  // the item finds a list under it and the load ends with the wrong-class error.
  Parent->Children->Add(TTestItem::Create(Parent->Children.get(), GuidA).release());
  Source->Items->Add(Parent.release());
  auto Outer = TTestParent::Create(Source.get());
  Outer->Children->AssignID(GuidB);
  auto Inner = TTestParent::Create(Outer->Children.get());
  Inner->Children->AssignID(GuidB);
  // The outer parent is kept aside for now; the second case puts it into the source.
  Outer->Children->Add(Inner.release());

  const std::pair<TTesselDataPtr<TTestParent>*, std::u16string> Cases[] = {
      {nullptr, u"Das Objekt {01020304-0506-0708-090A-0B0C0D0E0F10} aus dem Datenstrom ist "
                u"kein Objekt der Klasse \"TestItem\"."},
      {&Outer, u"Die Kennung " + GUIDToString(GuidB) +
                   u" der Liste aus dem Datenstrom geh\u00F6rt bereits zu einem anderen Objekt."},
  };
  for (const auto& [Swap, Message] : Cases) {
    if (Swap != nullptr) {
      // Drops the parent of the first case, so the second document holds the nested pair alone.
      // Releasing from Swap empties Outer, so that case can run just once.
      Source->Items->Clear();
      Source->Items->Add(Swap->release());
    }
    auto Copy = TTestStorage::Create();
    try {
      LoadInto(*Copy, Save(*Source));
      ADD_FAILURE() << "no error";
    } catch (const ETesselDataObjectReaderError& E) {
      EXPECT_EQ(E.Message(), Message);
    }
  }
}

TEST_F(TesselDataBinaryTest, BytesThatLookLikeReferencesChangeNothing) {
  // Names holding the stored form of a reference to a test item (its class
  // name's count and units, then GUID bytes), some of them at the end of a
  // block: the reader looks ahead for such bytes, and finding them must not
  // change what it reads.
  UString Fake(1, u'\u0008');
  // Added as a single character, since a string literal would end at it. The units 8 and 0
  // together are the bytes 08 00 00 00, which read as a count of eight.
  Fake += u'\0';
  Fake += u"TestItem";
  // Eight units of two bytes each stand where the sixteen bytes of a GUID would be.
  Fake.append(8, u'\u4142');
  auto Source = TTestStorage::Create();
  for (int I = 0; I < 400; ++I) {
    // Up to 36 leading letters shift the position of the fake from item to item, so it also falls
    // across block ends. The fake has 18 units, so the piece behind it runs from nothing (I % 19 =
    // 0) through cut-off forms to a full second copy (18).
    Source->AddItem(UString(static_cast<std::size_t>(I % 37), u'x') + Fake + Fake.substr(0, I % 19),
                    I);
  }
  const std::vector<std::uint8_t> Bytes = Save(*Source);
  // The compressed form reaches the reader through a different stream, so both ways are tried with
  // the same document.
  for (const bool Zipped : {false, true}) {
    SCOPED_TRACE(Zipped ? "compressed" : "binary");
    auto Copy = TTestStorage::Create();
    if (Zipped) {
      TTesselMemoryStream Stream;
      SaveStorageToZipStream(*Source, Stream);
      Stream.SetPosition(0);
      LoadStorageFromZipStream(*Copy, Stream);
    } else {
      LoadInto(*Copy, Bytes);
    }
    EXPECT_EQ(Save(*Copy), Bytes);
    EXPECT_EQ(Copy->HeldObjectCount(), 0);
    // An object made because of a fake reference would show here as an extra entry.
    EXPECT_EQ(Copy->ObjectRegistry().Count(), Source->ObjectRegistry().Count());
  }
}

TEST_F(TesselDataBinaryTest, AForwardReferenceMakesAPlaceholderThatTheWholeReadFills) {
  auto Storage = TTestStorage::Create();
  auto Parent = TTestParent::Create(Storage.get());
  TTesselDataObject* P = Parent.get();
  // The parent goes in before the item it refers to, which makes the reference point forward in
  // the stream.
  Storage->Items->Add(Parent.release());
  TTestItem* Later = Storage->AddItem(u"later", 9);
  static_cast<TTestParent*>(P)->Partner = Later;

  auto Copy = TTestStorage::Create();
  LoadInto(*Copy, Save(*Storage));
  auto* CopyParent = static_cast<TTestParent*>(Copy->Items->GetItem(0));
  ASSERT_EQ(Copy->Items->Count(), 2);
  // The reference was read first, yet it must lead to the item in the list, which by then also has
  // its stored value 9.
  EXPECT_EQ(CopyParent->Partner, Copy->Items->GetItem(1));
  EXPECT_EQ(Copy->Item(1)->Value, 9);
  EXPECT_EQ(Copy->HeldObjectCount(), 0);
}

TEST_F(TesselDataBinaryTest, AReferenceNeverReadWholeStaysWithTheStorage) {
  std::vector<std::uint8_t> Bytes;
  {
    auto Source = TTestStorage::Create();
    auto Item = TTestItem::Create(Source.get(), GuidA); // in no list
    Source->Ref = Item.get();
    // The reference is stored as class name and GUID without the item's properties, so the load
    // has nothing to fill the object with.
    Bytes = Save(*Source);
  }
  auto Copy = TTestStorage::Create();
  LoadInto(*Copy, Bytes);
  ASSERT_NE(Copy->Ref, nullptr);
  EXPECT_EQ(Copy->Ref->ID(), GuidA);
  // No list or property owns the object, so the storage keeps it; otherwise the pointer in Ref
  // would have no owner behind it.
  EXPECT_TRUE(Copy->HoldsObject(Copy->Ref));
  EXPECT_EQ(Copy->Ref->Owner(), Copy.get());
  // The source and its item ended with the block above, so the one living item is the placeholder.
  EXPECT_EQ(AliveItems, 1);
  // Clearing the storage must free the held object as well, which the two checks after it confirm.
  Copy->Clear();
  EXPECT_EQ(Copy->HeldObjectCount(), 0);
  EXPECT_EQ(AliveItems, 0);
}

TEST_F(TesselDataBinaryTest, OverwriteModeRefreshesKnownItemsAndKeepsTheRest) {
  auto Storage = TTestStorage::Create();
  TTestItem* A = Storage->AddItem(u"a");
  TTestItem* B = Storage->AddItem(u"b");
  auto Source = TTestStorage::Create();
  // Both lists carry the same ID, so what is read counts as a newer state of the same list.
  Source->Items->SetID(Storage->Items->ID());
  // This item has the ID of an item already in the target, and "c" has one the target does not
  // know.
  Source->AddItem(u"b-new")->SetID(B->ID());
  Source->AddItem(u"c");
  TTesselMemoryStream Stream;
  {
    TTesselDataObjectBinWriter Writer(Source.get(), Stream, true);
    Writer.WriteDataList(u"Items", *Source->Items);
  }
  Stream.SetPosition(0);
  TTesselDataObjectBinReader Reader(Storage.get(), Stream, true);
  Reader.SetMode(TTesselDataObjectReaderMode::dormOverwrite);
  Reader.ReadDataList(u"Items", *Storage->Items);
  // "a" is missing from the stream and stays, "b" takes the new name at its old place and "c" is
  // appended.
  EXPECT_EQ(Names(*Storage->Items), "a,b-new,c");
  EXPECT_EQ(Storage->Items->GetItem(0), A);
  // The object is refreshed in place, so pointers held elsewhere to the old item stay good.
  EXPECT_EQ(Storage->Items->GetItem(1), B);

  // Substitute mode replaces the list's items.
  Stream.SetPosition(0);
  TTesselDataObjectBinReader Substitute(Storage.get(), Stream, true);
  // No mode is set on this reader, so the default applies: "a", which the stream does not contain,
  // is gone.
  Substitute.ReadDataList(u"Items", *Storage->Items);
  EXPECT_EQ(Names(*Storage->Items), "b-new,c");
}

TEST_F(TesselDataBinaryTest, ANonRecursiveImageLeavesListItemsAlone) {
  auto Storage = TTestStorage::Create();
  auto Parent = TTestParent::Create(Storage.get());
  Parent->Children->Add(TTestItem::Create(Storage.get()).release());
  Parent->Title = u"t";
  TTesselMemoryStream Image;
  {
    // With recursion off the image holds the parent's own properties and just the GUID of its
    // list, without the item.
    TTesselDataObjectBinWriter Writer(Storage.get(), Image, false);
    Parent->WriteProperties(Writer);
  }
  auto Other = TTestParent::Create(Storage.get());
  Other->Children->Add(TTestItem::Create(Storage.get()).release());
  Other->Children->Add(TTestItem::Create(Storage.get()).release());
  Image.SetPosition(0);
  TTesselDataObjectBinReader Reader(Storage.get(), Image, false);
  const TGUID OldList = Other->Children->ID();
  Parent->Children->SetID(GuidC); // frees the image's GUID in the registry
  // The list takes over the GUID from the image but keeps its two items, although the list that
  // was written had one.
  Other->ReadProperties(Reader);
  EXPECT_EQ(Other->Title, u"t");
  EXPECT_EQ(Other->Children->Count(), 2);
  EXPECT_NE(Other->Children->ID(), OldList);
  EXPECT_EQ(Image.GetPosition(), Image.GetSize());
}

TEST_F(TesselDataBinaryTest, TheReaderStopsBehindTheLastByteItUses) {
  auto Storage = TTestStorage::Create();
  Storage->AddItem(u"a");
  const std::vector<std::uint8_t> Bytes = Save(*Storage);
  TTesselMemoryStream Stream;
  Load(Stream, Bytes);
  // Goes to the end first, so the extra bytes are appended and do not overwrite the document.
  Stream.SetPosition(Stream.GetSize());
  Stream.WriteBuffer("XYZ", 3);
  Stream.SetPosition(0);
  auto Copy = TTestStorage::Create();
  LoadStorageFromBinaryStream(*Copy, Stream);
  // A storage may be followed by other data in the same stream, so the reader must not leave the
  // position further on, even if it has read ahead.
  EXPECT_EQ(Stream.GetPosition(), static_cast<std::int64_t>(Bytes.size()));
}

TEST_F(TesselDataBinaryTest, EveryOperationLeavesTheStreamRightBehindItsBytes) {
  TTesselMemoryStream Stream;
  {
    TTesselDataObjectBinWriter Writer(nullptr, Stream, true);
    Writer.WriteInt64(u"A", 5);
    EXPECT_EQ(Stream.GetSize(), 8);
    Writer.WriteString(u"B", u"ab", u"");
    // The string adds eight bytes, four for the count and two for each of its two characters. The
    // null object after it adds one.
    EXPECT_EQ(Stream.GetSize(), 16);
    Writer.WriteDataObject(u"C", nullptr);
    EXPECT_EQ(Stream.GetSize(), 17);
  }
  Stream.WriteBuffer("XYZ", 3);
  // A stream that can seek is read in blocks and set back after each operation.
  Stream.SetPosition(0);
  TTesselDataObjectBinReader Reader(nullptr, Stream, true);
  // Each read must move the position by just the bytes of its value, 8 and then 8 again, although
  // the reader fetches more at once.
  EXPECT_EQ(Reader.ReadInt64(u"A"), 5);
  EXPECT_EQ(Stream.GetPosition(), 8);
  EXPECT_EQ(Reader.ReadString(u"B", u""), u"ab");
  EXPECT_EQ(Stream.GetPosition(), 16);
  // Reading the stream itself between operations goes on where the reader stopped.
  EXPECT_EQ(Stream.Position(), 16);
  // Takes the single byte of the null object, 00, directly as a boolean; the position is then 17,
  // where the three extra bytes begin.
  EXPECT_EQ(Reader.StreamReader().ReadBoolean(), false);
  char Rest[3];
  Stream.ReadBuffer(Rest, 3);
  EXPECT_EQ(std::string(Rest, 3), "XYZ");
  // Past the end: the reader's error, from a block or not.
  EXPECT_THROW(Reader.ReadInt64(u"D"), ETesselReaderError);
}

// The message of the reader error that AnAction raises.
std::u16string ReaderErrorOf(const std::function<void()>& AnAction) {
  // The more specific error is caught first. Another exception comes back with a prefix, so a
  // comparison fails with a readable text and does not end the test.
  try {
    AnAction();
  } catch (const ETesselDataObjectReaderError& E) {
    return E.Message();
  } catch (const Exception& E) {
    return u"other exception: " + E.Message();
  }
  return u"no error";
}

// The lists of the storage, each in the binary form of a list.
std::vector<std::uint8_t> ListsOf(TTestStorage& AStorage) {
  TTesselMemoryStream Stream;
  {
    // Items come before Refs, and ReadLists relies on this order, since nothing in the bytes says
    // which list is which.
    TTesselDataObjectBinWriter Writer(&AStorage, Stream, true);
    Writer.WriteDataList(u"Items", *AStorage.Items);
    Writer.WriteDataList(u"Refs", *AStorage.Refs);
  }
  return BytesOf(Stream);
}

// Reads ListsOf's bytes into the storage's lists in that mode.
void ReadLists(TTestStorage& AStorage, const std::vector<std::uint8_t>& ABytes,
               TTesselDataObjectReaderMode AMode) {
  TTesselMemoryStream Stream;
  Load(Stream, ABytes);
  TTesselDataObjectBinReader Reader(&AStorage, Stream, true);
  // Set before the first list is read, so both lists are read in the same mode.
  Reader.SetMode(AMode);
  Reader.ReadDataList(u"Items", *AStorage.Items);
  Reader.ReadDataList(u"Refs", *AStorage.Refs);
}

TEST_F(TesselDataBinaryTest, AnObjectReadWholeTwiceInOneListIsRefusedInBothModes) {
  using enum TTesselDataObjectReaderMode;
  // Lists short enough to be scanned and long enough to be looked up.
  for (const int Fillers : {0, 30}) {
    SCOPED_TRACE(Fillers);
    auto Source = TTestStorage::Create();
    for (int I = 0; I < Fillers; ++I) {
      Source->AddItem(u"f");
    }
    TTestItem* A = Source->AddItem(u"a");
    Source->AddItem(u"b");
    // Another object of A's ID in the owning list: A's GUID comes whole twice.
    TTesselDataPtr<TTestItem> Second = TTestItem::Create(Source.get(), A->ID());
    // The different name tells whether the second object was written over the first.
    Second->Name = u"a2";
    Source->Items->Add(Second.release());
    const std::u16string Refused = u"Das Objekt " + GUIDToString(A->ID()) +
                                   u" aus dem Datenstrom geh\u00F6rt bereits zu einem anderen "
                                   u"Objekt.";
    std::string Expected;
    for (int I = 0; I < Fillers; ++I) {
      Expected += "f,";
    }

    // A whole storage in either mode: the second does not overwrite what the
    // first one made.
    const std::vector<std::uint8_t> Bytes = Save(*Source);
    // The contents before the load play no part here, as the copy is empty; the duplicate lies
    // within the stream itself, so both modes must refuse it.
    for (const TTesselDataObjectReaderMode Mode : {dormSubstitute, dormOverwrite}) {
      SCOPED_TRACE(static_cast<int>(Mode));
      auto Copy = TTestStorage::Create();
      EXPECT_EQ(ReaderErrorOf([&] {
                  TTesselMemoryStream Stream;
                  Load(Stream, Bytes);
                  LoadStorageFromBinaryStream(*Copy, Stream, Mode);
                }),
                Refused);
      // What was read before the duplicate stays: the fillers, "a" and "b". The name "a2" must not
      // show up.
      EXPECT_EQ(Names(*Copy->Items), Expected + "a,b");
      EXPECT_EQ(Copy->HeldObjectCount(), 0);
    }

    // A list that keeps its items: A, held before, is refreshed where it
    // stands by the first, the second is refused.
    const std::vector<std::uint8_t> Lists = ListsOf(*Source);
    auto Target = TTestStorage::Create();
    // With the same list ID and with A's ID on the old item, the list and its first item are known
    // to the reader.
    Target->Items->SetID(Source->Items->ID());
    TTestItem* Old = Target->AddItem(u"old");
    Old->SetID(A->ID());
    Target->AddItem(u"c");
    EXPECT_EQ(ReaderErrorOf([&] { ReadLists(*Target, Lists, dormOverwrite); }), Refused);
    EXPECT_EQ(Target->Items->GetItem(0), Old);
    // The old item, now named "a", keeps index 0 and "c" stays behind it. The fillers and "b" are
    // new and go to the end.
    EXPECT_EQ(Names(*Target->Items), "a,c," + Expected + "b");
    EXPECT_EQ(Target->HeldObjectCount(), 0);
  }
}

TEST_F(TesselDataBinaryTest, AGUIDTwiceAmongReferencesIsOneItemInBothModes) {
  for (const int Fillers : {0, 30}) {
    SCOPED_TRACE(Fillers);
    auto Source = TTestStorage::Create();
    for (int I = 0; I < Fillers; ++I) {
      Source->Refs->Add(Source->AddItem(u"f"));
    }
    TTestItem* A = Source->AddItem(u"a");
    TTestItem* B = Source->AddItem(u"b");
    // Names A twice, with B in between, so the repetition is not directly next to the first
    // mention.
    for (TTestItem* Ref : {A, B, A}) {
      Source->Refs->Add(Ref);
    }
    std::string Expected;
    for (int I = 0; I < Fillers; ++I) {
      Expected += "f,";
    }
    // The list of references takes A once, as Add would.
    auto Copy = TTestStorage::Create();
    LoadInto(*Copy, Save(*Source));
    EXPECT_EQ(Names(*Copy->Refs), Expected + "a,b");
    // The fillers take the indexes 0 to Fillers - 1, so A must stand right behind them and be the
    // same object that the copy has registered.
    EXPECT_EQ(Copy->Refs->GetItem(Fillers), Copy->ObjectRegistry().GetObject(A->ID()));

    // Lists that keep their items: a held item is refreshed, A taken once.
    auto Target = TTestStorage::Create();
    Target->Items->SetID(Source->Items->ID());
    Target->Refs->SetID(Source->Refs->ID());
    TTestItem* Old = Target->AddItem(u"old");
    Old->SetID(A->ID());
    // The old item is in Items but not in Refs, so for the reference list A is a newcomer that is
    // appended after "c".
    Target->Refs->Add(Target->AddItem(u"c"));
    ReadLists(*Target, ListsOf(*Source), TTesselDataObjectReaderMode::dormOverwrite);
    EXPECT_EQ(Target->Items->GetItem(0), Old);
    // The old object was refreshed from the stream, and the reference to A leads to it.
    EXPECT_EQ(Old->Name, u"a");
    EXPECT_EQ(Names(*Target->Refs), "c," + Expected + "a,b");
    EXPECT_EQ(Target->HeldObjectCount(), 0);
  }
}

// --- Reading outside input ---------------------------------------------------------------------

// Bytes of one object property naming a class and a GUID.
std::string ObjectBytes(const char* AClassHex, const char* AGuidHex) {
  // The leading 01 says that an object is present. No properties follow the GUID, so a whole
  // object has to be refused before its properties are read.
  return std::string("01 ") + AClassHex + " " + AGuidHex;
}

TEST_F(TesselDataBinaryTest, ObjectsInThePlaceOfOthersAreRefused) {
  auto Storage = TTestStorage::Create();
  TTestItem* A = Storage->AddItem(u"a");
  A->SetID(GuidA);
  Storage->Refs->SetID(GuidB);
  const char* TestItem = "08 00 00 00 54 00 65 00 73 00 74 00 49 00 74 00 65 00 6D 00";
  const char* OtherItem = "09 00 00 00 4F 00 74 00 68 00 65 00 72 00 49 00 74 00 65 00 6D 00";
  const char* HexB = "00 00 00 B0 00 00 00 00 00 00 00 00 00 00 00 02";
  const char* HexC = "00 00 00 C0 00 00 00 00 00 00 00 00 00 00 00 03";
  // After this the three GUIDs stand for three kinds of object: A for an item in a list, B for the
  // list Refs and C for an object of another class in the storage's custody.
  Storage->Adopt(TOtherItem::Create(Storage.get(), GuidC));
  struct TCase {
    const char* Name;
    std::string Bytes;
    bool Reference;
    std::u16string Message;
  };
  const TCase Cases[] = {
      {"an item of a list, as an owned object", ObjectBytes(TestItem, HexA), false,
       u"Das Objekt {01020304-0506-0708-090A-0B0C0D0E0F10} aus dem Datenstrom geh\u00F6rt bereits "
       u"zu einem anderen Objekt."},
      {"a list, as an object", ObjectBytes(TestItem, HexB), false,
       u"Das Objekt {B0000000-0000-0000-0000-000000000002} aus dem Datenstrom ist kein Objekt der "
       u"Klasse \"TestItem\"."},
      {"a list, as a reference", ObjectBytes(TestItem, HexB), true,
       u"Das Objekt {B0000000-0000-0000-0000-000000000002} aus dem Datenstrom ist kein Objekt der "
       u"Klasse \"TestItem\"."},
      {"another class than expected", ObjectBytes(OtherItem, HexA), true,
       u"Das Objekt {01020304-0506-0708-090A-0B0C0D0E0F10} aus dem Datenstrom ist kein Objekt der "
       u"Klasse \"TestItem\"."},
      {"a registered object of another class", ObjectBytes(TestItem, HexC), true,
       u"Das Objekt {C0000000-0000-0000-0000-000000000003} aus dem Datenstrom ist kein Objekt der "
       u"Klasse \"TestItem\"."},
      {"an unknown class", ObjectBytes("03 00 00 00 46 00 6F 00 6F 00", HexA), true,
       u"Klasse \"Foo\" wurde nicht registriert."},
      {"an empty class name", ObjectBytes("00 00 00 00", HexA), false,
       u"Kein Klassenname gefunden."},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TTesselMemoryStream Stream;
    Load(Stream, hex(C.Bytes));
    TTesselDataObjectBinReader Reader(Storage.get(), Stream, true);
    try {
      // The same bytes can be read as an owned object or as a reference. An item that belongs to a
      // list may be referred to, but not owned a second time.
      if (C.Reference) {
        Reader.ReadDataObjectRef<TTestItem>(u"T");
      } else {
        Reader.ReadDataObject<TTestItem>(u"T", nullptr);
      }
      ADD_FAILURE() << "no error";
    } catch (const ETesselDataObjectReaderError& E) {
      EXPECT_EQ(E.Message(), C.Message);
    }
  }
  // The refused reads must have left the list with its one item.
  EXPECT_EQ(Names(*Storage->Items), "a");
}

TEST_F(TesselDataBinaryTest, AClassTakenInAPlaceDoesNotLetAnotherObjectThrough) {
  auto Storage = TTestStorage::Create();
  TTestItem* A = Storage->AddItem(u"a");
  A->SetID(GuidA);
  Storage->Adopt(TOtherItem::Create(Storage.get(), GuidC));
  const char* TestItem = "08 00 00 00 54 00 65 00 73 00 74 00 49 00 74 00 65 00 6D 00";
  const char* OtherItem = "09 00 00 00 4F 00 74 00 68 00 65 00 72 00 49 00 74 00 65 00 6D 00";
  const char* HexC = "00 00 00 C0 00 00 00 00 00 00 00 00 00 00 00 03";
  // Each reader first takes the item A in the place, then meets what does not suit it.
  const std::pair<const char*, std::string> Cases[] = {
      {"a registered object of another class", ObjectBytes(TestItem, HexC)},
      {"another class than expected", ObjectBytes(OtherItem, HexA)},
  };
  for (const auto& [Name, Bytes] : Cases) {
    SCOPED_TRACE(Name);
    TTesselMemoryStream Stream;
    // Two references stand one behind the other in the same stream. The first is good and makes
    // the reader accept the class at this place; the second has to be checked again nonetheless.
    Load(Stream, hex(ObjectBytes(TestItem, HexA) + " " + Bytes));
    TTesselDataObjectBinReader Reader(Storage.get(), Stream, true);
    EXPECT_EQ(Reader.ReadDataObjectRef<TTestItem>(u"T"), A);
    EXPECT_THROW(Reader.ReadDataObjectRef<TTestItem>(u"T"), ETesselDataObjectReaderError);
  }
}

TEST_F(TesselDataBinaryTest, AListCannotTakeTheGUIDOfAnotherObject) {
  auto Storage = TTestStorage::Create();
  Storage->AddItem(u"a")->SetID(GuidA);
  TTesselMemoryStream Stream;
  Load(Stream, hex(HexA));
  // Without recursion a list consists of its GUID alone, so the sixteen bytes loaded above are a
  // complete one.
  TTesselDataObjectBinReader Reader(Storage.get(), Stream, false);
  try {
    Reader.ReadDataList(u"Refs", *Storage->Refs);
    ADD_FAILURE() << "no error";
  } catch (const ETesselDataObjectReaderError& E) {
    EXPECT_EQ(E.Message(), u"Die Kennung {01020304-0506-0708-090A-0B0C0D0E0F10} der Liste aus dem "
                           u"Datenstrom geh\u00F6rt bereits zu einem anderen Objekt.");
  }
}

TEST_F(TesselDataBinaryTest, CountsBeyondTheRemainingBytesAreRefused) {
  struct TCase {
    const char* Name;
    const char* Bytes;
    std::function<void(TTesselDataObjectReader&)> Read;
    std::u16string Message;
  };
  // The counts are compared with what the stream can still hold. Three integers need 12 bytes
  // where 4 remain, two strings need at least 8 for their own counts, and 2 x 2 cells need 4 where
  // 3 remain. 65535 x 65535 cells are refused by the size itself, and a count of -1 by its sign.
  const TCase Cases[] = {
      {"integer array", "03 00 00 00 01 00 00 00",
       [](auto& R) {
         TTesselIntegerArray A;
         R.ReadIntegerArray(u"T", A);
       },
       u"Die Anzahl 3 im Datenstrom \u00FCbersteigt die verbleibenden 4 Bytes."},
      {"string array", "02 00 00 00 00 00 00 00",
       [](auto& R) {
         TStringList A;
         R.ReadStringArray(u"T", A);
       },
       u"Die Anzahl 2 im Datenstrom \u00FCbersteigt die verbleibenden 4 Bytes."},
      {"matrix", "FF FF 00 00 FF FF 00 00",
       [](auto& R) {
         TTesselLongWordMatrix M;
         R.ReadLongWordMatrix(u"T", M);
       },
       u"Ung\u00FCltige Matrixgr\u00F6\u00DFe (65535 Zeilen, 65535 Spalten)."},
      {"matrix cells", "02 00 00 00 02 00 00 00 01 02 03",
       [](auto& R) {
         TTesselLongWordMatrix M;
         R.ReadLongWordMatrix(u"T", M);
       },
       u"Die Anzahl 4 im Datenstrom \u00FCbersteigt die verbleibenden 3 Bytes."},
      {"graphic", "10 00 00 00 01",
       [](auto& R) { R.ReadVclGraphic(u"T", TBitmap::StaticClass(), nullptr); },
       u"Die Anzahl 16 im Datenstrom \u00FCbersteigt die verbleibenden 1 Bytes."},
      {"negative count", "FF FF FF FF",
       [](auto& R) {
         TTesselIntegerArray A;
         R.ReadIntegerArray(u"T", A);
       },
       u"Die Anzahl -1 im Datenstrom ist ung\u00FCltig."},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TTesselMemoryStream Stream;
    Load(Stream, hex(C.Bytes));
    TTesselDataObjectBinReader Reader(nullptr, Stream, true);
    try {
      // The checks must work without a storage too, as these values need none.
      C.Read(Reader);
      ADD_FAILURE() << "no error";
    } catch (const ETesselDataObjectReaderError& E) {
      EXPECT_EQ(E.Message(), C.Message);
    }
  }
}

TEST_F(TesselDataBinaryTest, AShortStreamRaisesTheReadersError) {
  TTesselMemoryStream Stream;
  Load(Stream, hex("01 00 00"));
  TTesselDataObjectBinReader Reader(nullptr, Stream, true);
  try {
    // Needs eight bytes where three are left.
    Reader.ReadInt64(u"T");
    ADD_FAILURE() << "no error";
  } catch (const ETesselReaderError& E) {
    EXPECT_EQ(E.Message(), u"Es konnten nicht alle Daten gelesen werden.");
  }
}

// A document of every kind of ownership: items, an item that owns a list,
// forward and backward references, a single object.
TTesselDataPtr<TTestStorage> RichStorage() {
  auto Storage = TTestStorage::Create();
  for (int I = 0; I < 3; ++I) {
    Storage->AddItem(u"i" + UString(1, static_cast<char16_t>(u'0' + I)), I);
  }
  auto Parent = TTestParent::Create(Storage.get());
  TTestParent* P = Parent.get();
  // The parent goes to the front and moves the others up by one: from here on Item(1) is "i0",
  // Item(2) is "i1" and Item(3) is "i2".
  Storage->Items->Insert(0, Parent.release());
  // Refers to "i1", which is stored after the parent, so the reader meets this reference before
  // the item.
  P->Partner = Storage->Item(2);
  P->Children->Add(TTestItem::Create(Storage.get()).release());
  Storage->Refs->Add(Storage->Item(1));
  // The parent is not a test item, so Names shows it as "#".
  Storage->Refs->Add(P);
  Storage->Single = TTestItem::Create(Storage.get());
  Storage->Ref = Storage->Item(3);
  return Storage;
}

TEST_F(TesselDataBinaryTest, AReferenceToTheSingleObjectSurvivesEveryReadAndTheTearDown) {
  // The storage frees its single object before the reference list that names
  // it; a document read in either mode is freed cleanly all the same.
  auto Source = TTestStorage::Create();
  Source->Single = TTestItem::Create(Source.get());
  // Refs is stored ahead of Single, so the reader first meets the object as a reference and later
  // as the owned one.
  Source->Refs->Add(Source->Single.get());
  Source->Ref = Source->Single.get();
  const std::vector<std::uint8_t> Bytes = Save(*Source);
  // Freed before the loop, so the item count inside it covers the copies alone.
  Source.reset();
  for (const auto Mode :
       {TTesselDataObjectReaderMode::dormSubstitute, TTesselDataObjectReaderMode::dormOverwrite}) {
    SCOPED_TRACE(static_cast<int>(Mode));
    auto Copy = TTestStorage::Create();
    Copy->AddItem(u"old");
    TTesselMemoryStream Stream;
    Load(Stream, Bytes);
    LoadStorageFromBinaryStream(*Copy, Stream, Mode);
    ASSERT_NE(Copy->Single, nullptr);
    EXPECT_EQ(Copy->Refs->GetItem(0), Copy->Single.get());
    EXPECT_EQ(Copy->Ref, Copy->Single.get());
    EXPECT_EQ(Copy->HeldObjectCount(), 0);
    // The bytes hold an empty Items list, so the "old" item put in before must be gone after the
    // load in both modes.
    EXPECT_EQ(Save(*Copy), Bytes);
    // Frees the copy within the loop, so a fault shows in the mode that caused it.
    Copy.reset();
    EXPECT_EQ(AliveItems, 0);
  }
}

TEST_F(TesselDataBinaryTest, AReadFailingAnywhereLeavesNothingUnownedOrFreedTwice) {
  const std::vector<std::uint8_t> Bytes = Save(*RichStorage());
  // Cuts the document at every length from nothing to one byte less than the whole, so a failure
  // falls into each part of it once, also between making an object and handing it to its owner.
  for (std::size_t Length = 0; Length < Bytes.size(); ++Length) {
    SCOPED_TRACE(Length);
    auto Copy = TTestStorage::Create();
    // Gives the target contents of its own, so that the failed load also has old objects to deal
    // with.
    Copy->AddItem(u"old");
    const std::vector<std::uint8_t> Part(Bytes.begin(),
                                         Bytes.begin() + static_cast<std::ptrdiff_t>(Length));
    EXPECT_THROW(LoadInto(*Copy, Part), Exception);
    // The copy still frees cleanly (the fixture counts the items).
  }
}

TEST_F(TesselDataBinaryTest, DamagedBytesNeverCrashOrLeak) {
  const std::vector<std::uint8_t> Bytes = Save(*RichStorage());
  // Puts three values in turn at each position: 00 and FF make counts zero, huge or negative, and
  // 01 can turn a missing object into a present one. Where the byte already has that value, the
  // document is unchanged.
  for (std::size_t At = 0; At < Bytes.size(); ++At) {
    for (const std::uint8_t Value : {std::uint8_t{0x00}, std::uint8_t{0xFF}, std::uint8_t{0x01}}) {
      std::vector<std::uint8_t> Damaged = Bytes;
      Damaged[At] = Value;
      auto Copy = TTestStorage::Create();
      // The load may succeed or fail, as some damage still gives a readable document. An exception
      // of another kind is not caught and fails the test.
      try {
        LoadInto(*Copy, Damaged);
      } catch (const Exception&) {
      }
    }
  }
}

// --- Compressed stream and snapshots
// ---------------------------------------------------------------

TEST_F(TesselDataBinaryTest, TheZipStreamIsTheBinaryFormDeflated) {
  auto Storage = RichStorage();
  TTesselMemoryStream Zip;
  SaveStorageToZipStream(*Storage, Zip);
  const std::vector<std::uint8_t> Packed = BytesOf(Zip);
  ASSERT_GE(Packed.size(), 2u);
  EXPECT_EQ(ToHex(&Packed[0], 2), "78 DA"); // zlib header: 32K window, best compression
  const std::vector<std::uint8_t> Plain = Save(*Storage);
  // Inflates the bytes with the library function and not with the storage's own reader, so a fault
  // shared by writer and reader would still show.
  const std::string Inflated =
      ZDecompress(std::string_view(reinterpret_cast<const char*>(Packed.data()), Packed.size()));
  EXPECT_EQ(Inflated, std::string(Plain.begin(), Plain.end()));

  auto Copy = TTestStorage::Create();
  Zip.SetPosition(0);
  LoadStorageFromZipStream(*Copy, Zip);
  EXPECT_EQ(Save(*Copy), Plain);

  std::vector<std::uint8_t> Broken = Packed;
  // Flips four bits of the byte in the middle, inside the compressed data.
  Broken[Broken.size() / 2] ^= 0x55;
  TTesselMemoryStream Bad;
  Load(Bad, Broken);
  auto Other = TTestStorage::Create();
  EXPECT_THROW(LoadStorageFromZipStream(*Other, Bad), Exception);
}

TEST_F(TesselDataBinaryTest, AZipStreamIsReadToItsEndAndACutOneIsRefused) {
  auto Storage = RichStorage();
  TTesselMemoryStream Zip;
  SaveStorageToZipStream(*Storage, Zip);
  const std::vector<std::uint8_t> Packed = BytesOf(Zip);
  // What follows the zlib stream is left where it stands.
  Zip.WriteBuffer("XYZ", 3);
  Zip.SetPosition(0);
  auto Copy = TTestStorage::Create();
  LoadStorageFromZipStream(*Copy, Zip);
  // Inflating may read ahead in blocks, but the position must end right behind the last byte of
  // the zlib stream.
  EXPECT_EQ(Zip.GetPosition(), static_cast<std::int64_t>(Packed.size()));
  EXPECT_EQ(Save(*Copy), Save(*Storage));

  // Without its checksum the stream is cut: refused, and nothing is left unowned.
  TTesselMemoryStream Cut;
  // A zlib stream ends with a checksum of four bytes. Without it the document can still be
  // unpacked in full, so the refusal shows that the end of the stream is checked as well.
  Load(Cut, std::vector<std::uint8_t>(Packed.begin(), Packed.end() - 4));
  auto Other = TTestStorage::Create();
  EXPECT_THROW(LoadStorageFromZipStream(*Other, Cut), EZDecompressionError);
  // The storages are freed here by hand, so the count below covers them before the test ends.
  Other.reset();
  Copy.reset();
  Storage.reset();
  EXPECT_EQ(AliveItems, 0);
}

TEST_F(TesselDataBinaryTest, HugeCountsInAZipStreamClaimNoMemoryAhead) {
  // A storage whose ChangedBy claims 2^31 - 1 characters, then ends.
  const std::vector<std::uint8_t> Plain =
      hex("00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00  FF FF FF 7F 41 00");
  const std::string Packed =
      ZCompress(std::string_view(reinterpret_cast<const char*>(Plain.data()), Plain.size()), 9);
  TTesselMemoryStream Zip;
  Load(Zip, std::vector<std::uint8_t>(Packed.begin(), Packed.end()));
  auto Storage = TTestStorage::Create();
  // Sixteen zero bytes are the version and the change time. The count FF FF FF 7F is 2147483647,
  // but one character follows, so the read must end in the reader's error and not in an attempt to
  // get memory for the whole string.
  EXPECT_THROW(LoadStorageFromZipStream(*Storage, Zip), ETesselReaderError);

  // A list that claims 2^31 - 1 items.
  auto Source = TTestStorage::Create();
  std::vector<std::uint8_t> Image = Save(*Source);
  // Items' count stands right after the storage's and the list's properties.
  const std::size_t CountAt = 8 + 8 + 4 + 8 + 4 + 8 + 16 + 8 + 8 + 4 + 8 + 4;
  // The sum above gives 88: 40 bytes for the storage's properties, 16 for the list's GUID and 32
  // for its stamps. It holds as long as the user names are empty; a longer name would move the
  // count.
  Image[CountAt] = 0xFF;
  Image[CountAt + 1] = 0xFF;
  Image[CountAt + 2] = 0xFF;
  Image[CountAt + 3] = 0x7F;
  const std::string PackedList =
      ZCompress(std::string_view(reinterpret_cast<const char*>(Image.data()), Image.size()), 9);
  // Reuses the stream of the first part; Load cuts it to zero first and sets it back to the start.
  Load(Zip, std::vector<std::uint8_t>(PackedList.begin(), PackedList.end()));
  EXPECT_THROW(LoadStorageFromZipStream(*Storage, Zip), Exception);
}

TEST_F(TesselDataBinaryTest, AMemorySnapshotRollsTheStorageBack) {
  auto Storage = RichStorage();
  Storage->Change();
  TTesselDataMemorySnapshot Snapshot(*Storage);
  Snapshot.Request();
  // Taking the snapshot makes the present state the unmodified one, although the document was
  // changed just before.
  EXPECT_FALSE(Storage->Modified());
  // The image, then the empty change log (not overfilled, no operations).
  const std::vector<std::uint8_t> Image = BytesOf(Snapshot.Stream());
  const std::vector<std::uint8_t> Plain = Save(*Storage);
  // Five bytes more than a plain save: one for the overfilled mark of the change log and four for
  // its number of operations.
  ASSERT_EQ(Image.size(), Plain.size() + 5);
  EXPECT_EQ(std::vector<std::uint8_t>(Image.begin(), Image.end() - 5), Plain);
  EXPECT_EQ(ToHex(&Image[Image.size() - 5], 5), "00 00 00 00 00");

  // Changes the order, adds an item and drops the single object, so the rollback has to move,
  // remove and make objects again.
  Storage->Items->Move(0, 3);
  Storage->AddItem(u"new");
  Storage->Single.reset();
  Storage->Change();
  Snapshot.Rollback();
  EXPECT_FALSE(Storage->Modified());
  EXPECT_EQ(Save(*Storage), Plain);
  // The references must lead to the restored objects: "i0" and the parent, which shows as "#".
  EXPECT_EQ(Names(*Storage->Refs), "i0,#");
  EXPECT_EQ(Storage->HeldObjectCount(), 0);
  EXPECT_EQ(Snapshot.Stream().GetPosition(), Snapshot.Stream().GetSize());

  // A second request after a smaller document leaves no tail behind.
  Storage->Ref = nullptr;
  // The references go before the items, so none of them is left pointing to an item that has been
  // freed.
  Storage->Refs->Clear();
  Storage->Items->Clear();
  Snapshot.Request();
  // The second image is shorter than the first, so the size shows whether the stream was cut to
  // the new length.
  EXPECT_EQ(Snapshot.Stream().GetSize(), static_cast<std::int64_t>(Save(*Storage).size() + 5));
}

} // namespace
} // namespace velora::datatest
