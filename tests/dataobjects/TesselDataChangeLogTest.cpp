/*
 * Checks how a change log records, merges, saves, reloads and joins the changes made to a storage.
 * The fixture builds one storage under a clock that stands still, so a test can switch its log on,
 * change items or lists, and compare the saved log with bytes put together by hand. TBytes builds
 * those expected bytes, and small free functions move a log to and from plain or zlib-packed byte
 * vectors. The later tests feed damaged, oversized and overfilled input and look at what the
 * receiving log holds afterwards. A log journals nothing until it is activated, so where Activate
 * stands in a test decides which of its steps are recorded.
 */
#include "DataTestSupport.h"

#include "foundation/TesselClassReg.h"
#include "foundation/TesselSysDates.h"
#include "foundation/TesselSystemInfo.h"
#include "foundation/TesselZLib.h"

#include <bit>
#include <functional>

namespace velora::datatest {
namespace {

// A clock that stands still, so the stamps inside images are known.
class TFixedClock final : public TTesselClock {
public:
  std::int64_t UtcMilliseconds() const override { return 1700000000000; }
};

// The persistent form's values, spelt out independently of the writer.
class TBytes {
public:
  TBytes& U8(std::uint8_t AValue) {
    Bytes.push_back(AValue);
    return *this;
  }
  // The cast to the unsigned type of the same width comes before the widening to 64 bits, so
  // I32(-1) gives FF FF FF FF and no sign bits reach Little.
  TBytes& I32(std::int32_t AValue) { return Little(static_cast<std::uint32_t>(AValue), 4); }
  TBytes& I64(std::int64_t AValue) { return Little(static_cast<std::uint64_t>(AValue), 8); }
  TBytes& F64(double AValue) { return Little(std::bit_cast<std::uint64_t>(AValue), 8); }
  // The prefix counts UTF-16 units, not bytes, and no terminator follows. "XY" becomes 02 00 00 00
  // 58 00 59 00.
  TBytes& Str(UStringView AText) {
    I32(static_cast<std::int32_t>(AText.size()));
    for (const char16_t C : AText) {
      Little(C, 2);
    }
    return *this;
  }
  // The first three fields are numbers and go out low byte first, while D4 is a byte array and
  // keeps its order. ItemID therefore starts 44 33 22 11 66 55 88 77 and goes on 99 AA BB, as in
  // its text.
  TBytes& Guid(const TGUID& AGuid) {
    Little(AGuid.D1, 4);
    Little(AGuid.D2, 2);
    Little(AGuid.D3, 2);
    Bytes.insert(Bytes.end(), AGuid.D4.begin(), AGuid.D4.end());
    return *this;
  }
  // Unlike Str, the prefix here is a byte count. An empty vector gives four zero bytes and nothing
  // more, which is how an empty image looks.
  TBytes& Block(const std::vector<std::uint8_t>& ABytes) {
    I32(static_cast<std::int32_t>(ABytes.size()));
    Bytes.insert(Bytes.end(), ABytes.begin(), ABytes.end());
    return *this;
  }
  std::vector<std::uint8_t> Bytes;

private:
  // Emits the low ASize bytes of the value, lowest first, by shifting 0, 8, 16 and so on.
  // Little(0x0102, 2) appends 02 01. It does not depend on the byte order of the machine.
  TBytes& Little(std::uint64_t AValue, int ASize) {
    for (int I = 0; I < ASize; ++I) {
      Bytes.push_back(static_cast<std::uint8_t>(AValue >> (8 * I)));
    }
    return *this;
  }
};

// Copies the bytes out, because the callers' streams are locals that end when the callers return.
std::vector<std::uint8_t> BytesOf(TCustomMemoryStream& AStream) {
  return std::vector<std::uint8_t>(AStream.Memory(), AStream.Memory() + AStream.Size());
}

std::vector<std::uint8_t> Written(const TTesselDataChangeLog& ALog) {
  TTesselMemoryStream Stream;
  ALog.SaveToStream(Stream);
  return BytesOf(Stream);
}

std::vector<std::uint8_t> Zipped(const TTesselDataChangeLog& ALog) {
  TTesselMemoryStream Stream;
  ALog.SaveToZipStream(Stream);
  return BytesOf(Stream);
}

// Loading appends to what ALog already holds instead of replacing it. The limit test depends on
// this when it reads six operations into a log that has six.
void ReadInto(TTesselDataChangeLog& ALog, const std::vector<std::uint8_t>& ABytes) {
  TReadOnlyMemoryStream Stream(ABytes.data(), static_cast<std::int64_t>(ABytes.size()));
  ALog.LoadFromStream(Stream);
}

void UnzipInto(TTesselDataChangeLog& ALog, const std::vector<std::uint8_t>& ABytes) {
  TReadOnlyMemoryStream Stream(ABytes.data(), static_cast<std::int64_t>(ABytes.size()));
  ALog.LoadFromZipStream(Stream);
}

// Packs with level 6 so that the result can be compared byte for byte with what SaveToZipStream
// writes. It also lets a test pack damaged plain bytes that no log would produce.
std::vector<std::uint8_t> Deflated(const std::vector<std::uint8_t>& APlain) {
  const std::string Packed =
      ZCompress(std::string_view(reinterpret_cast<const char*>(APlain.data()), APlain.size()), 6);
  return std::vector<std::uint8_t>(Packed.begin(), Packed.end());
}

// Nearly every byte of these IDs differs from its neighbours, so a field written in the wrong byte
// order or place shows up in the hex comparison.
const TGUID ItemID = StringToGUID(u"{11223344-5566-7788-99AA-BBCCDDEEFF00}");
const TGUID OtherID = StringToGUID(u"{0000ABCD-0001-0002-0304-05060708090A}");
const TGUID ListID = StringToGUID(u"{A0A1A2A3-B0B1-C0C1-D0D1-E0E1E2E3E4E5}");

class TesselDataChangeLogTest : public DataTest {
public:
  // The clock is installed before Now is read and before the storage exists, so the stamps in item
  // images equal Now exactly. The list gets a known ID and the log a known user name, because both
  // appear in the expected bytes.
  TesselDataChangeLogTest() {
    RegisterTesselDataChangeLogClasses();
    SetClock(&Clock);
    Now = TTesselSystemInfo::GetLocalTimeStamp();
    Storage = TTestStorage::Create();
    Storage->Items->SetID(ListID);
    Storage->ChangeLog().SetUserName(u"Anna");
  }
  // The storage goes first, while its clock is still installed. The clock is then uninstalled
  // before the member Clock ends, so no pointer to a dead clock stays behind.
  ~TesselDataChangeLogTest() override {
    Storage.reset();
    SetClock(nullptr);
  }

  TTesselDataChangeLog& Log() { return Storage->ChangeLog(); }
  // An item with that ID in Items, made while nothing is journaled.
  TTestItem* Listed(const TGUID& AnID, UStringView AName) {
    // With an active log this creation is journaled, but the Deactivate below empties the log. A
    // caller that had the log active gets it back active and empty, whatever it held before.
    auto Item = TTestItem::Create(Storage.get(), AnID);
    Item->Name = UString(AName);
    TTestItem* Result = Item.get();
    const bool WasActive = Log().Active();
    Log().Deactivate();
    // The list takes over the item, and Result stays usable as long as the list keeps it.
    Storage->Items->Add(Item.release());
    if (WasActive) {
      Log().Activate();
    }
    return Result;
  }
  // What every operation of a log starts with: its kind, then the user.
  static TBytes Head(std::uint8_t AKind) {
    TBytes B;
    B.U8(AKind).Str(u"Anna");
    return B;
  }
  // A log of the one operation.
  static std::vector<std::uint8_t> LogOf(const TBytes& AnOperation) {
    // The leading 0 says the log is not overfilled, and the count of 1 follows in four bytes. An
    // operation therefore starts at offset 5.
    TBytes B;
    B.U8(0).I32(1);
    B.Bytes.insert(B.Bytes.end(), AnOperation.Bytes.begin(), AnOperation.Bytes.end());
    return B.Bytes;
  }
  // The image of a test item: the base properties, then Name and Value.
  std::vector<std::uint8_t> ItemImage(std::int64_t AVersion, UStringView AChangedBy,
                                      UStringView AName) const {
    // Both stamps are Now, since the clock does not move. Value is fixed at 0, so this fits only
    // items whose Value was left alone. With empty texts the image has 8+8+4+8+4+4+4 = 40 bytes.
    TBytes B;
    B.I64(AVersion).F64(Now).Str(AChangedBy).F64(Now).Str(u"").Str(AName).I32(0);
    return B.Bytes;
  }
  UString ListName() const { return Storage->Items->DisplayName(); }

  TFixedClock Clock;
  TDateTime Now = 0;
  TTesselDataPtr<TTestStorage> Storage;
};

// --- Persistent form -----------------------------------------------------------------------

TEST_F(TesselDataChangeLogTest, AnEmptyLogIsFiveZeroBytesAnOverfilledOneIsOneByte) {
  // One byte for the overfilled mark and four for the count, all zero.
  TTesselDataChangeLog Empty;
  EXPECT_EQ(ToHex(Written(Empty)), "00 00 00 00 00");

  TTesselDataChangeLog Source;
  // With a limit of 1, the two clearances added below are one too many. Clearing a list that is
  // already empty is still journaled, and two clearances in a row are not merged, so the storage's
  // log holds two.
  Source.SetOperationLimit(1);
  TTesselDataChangeLog Two;
  Two.AddClearance(*Storage->Items); // inactive: nothing
  EXPECT_TRUE(Two.IsEmpty());
  Log().Activate();
  Storage->Items->Clear();
  Storage->Items->Clear();
  Source.Add(&Log());
  ASSERT_TRUE(Source.Overfilled());
  // An overfilled log is saved as its mark alone: no count and no operations follow the 01.
  EXPECT_EQ(ToHex(Written(Source)), "01");

  TTesselDataChangeLog Back;
  ReadInto(Back, hex("01"));
  EXPECT_TRUE(Back.Overfilled());
  EXPECT_TRUE(Back.IsEmpty());
  TTesselDataChangeLog EmptyBack;
  ReadInto(EmptyBack, hex("00 00 00 00 00"));
  EXPECT_FALSE(EmptyBack.Overfilled());
  EXPECT_TRUE(EmptyBack.IsEmpty());
}

TEST_F(TesselDataChangeLogTest, EachKindIsJournaledInItsLayout) {
  struct TCase {
    const char* Name;
    // Makes the change with the log active; returns the expected operation.
    std::function<TBytes(TesselDataChangeLogTest&)> Change;
  };
  // The numbers given to Head are the kind bytes: 0 creation, 1 modification, 2 release, 3
  // insertion, 4 deletion, 5 clearance, 6 move. Display names are taken before the step that may
  // end the item.
  const TCase Cases[] = {
      {"creation",
       [](TesselDataChangeLogTest& T) {
         // Adopt keeps the item alive after the lambda returns. If it were freed here, its release
         // would take the creation back and the log would be empty.
         auto Item = TTestItem::Create(T.Storage.get(), ItemID);
         T.Storage->Adopt(std::move(Item));
         return Head(0).Guid(ItemID).Str(u"TestItem").I64(0).Block(T.ItemImage(0, u"", u""));
       }},
      {"modification",
       [](TesselDataChangeLogTest& T) {
         // Listed leaves the log active and empty, so Change is the single entry. The image is
         // taken after the change: version 1 instead of 0, and the log's user as the one who
         // changed it.
         TTestItem* Item = T.Listed(ItemID, u"a");
         Item->Name = u"b";
         Item->Change();
         EXPECT_EQ(Item->Version(), 1);
         return Head(1)
             .Guid(ItemID)
             .Str(Item->DisplayName())
             .I64(1)
             .Block(T.ItemImage(1, u"Anna", u"b"));
       }},
      {"release",
       [](TesselDataChangeLogTest& T) {
         // Clearing drops the creation. Without that, the release would cancel it and nothing
         // would be left to compare. The release carries version 1, one above the item's 0.
         auto Item = TTestItem::Create(T.Storage.get(), ItemID);
         T.Log().Clear();
         const UString Name = Item->DisplayName();
         Item.reset();
         return Head(2).Guid(ItemID).Str(Name).I64(1);
       }},
      {"insertion",
       [](TesselDataChangeLogTest& T) {
         // An item already in the list makes position 0 differ from the end. The log is off while
         // the new item is created, so the insertion is the one entry.
         T.Listed(OtherID, u"a");
         T.Log().Deactivate();
         auto Item = TTestItem::Create(T.Storage.get(), ItemID);
         T.Log().Activate();
         const UString Name = Item->DisplayName();
         T.Storage->Items->Insert(0, Item.release());
         return Head(3).Guid(ListID).Str(T.ListName()).I64(1).I32(0).Guid(ItemID).Str(Name);
       }},
      {"appending insertion",
       [](TesselDataChangeLogTest& T) {
         // Add is recorded with position -1 and not with the index the item got, here 0.
         T.Log().Deactivate();
         auto Item = TTestItem::Create(T.Storage.get(), ItemID);
         T.Log().Activate();
         const UString Name = Item->DisplayName();
         T.Storage->Items->Add(Item.release());
         return Head(3).Guid(ListID).Str(T.ListName()).I64(1).I32(-1).Guid(ItemID).Str(Name);
       }},
      {"deletion",
       [](TesselDataChangeLogTest& T) {
         // One entry is expected, so removing the item from the list adds no release of its own.
         const UString Name = T.Listed(ItemID, u"a")->DisplayName();
         T.Storage->Items->Delete(0);
         return Head(4).Guid(ListID).Str(T.ListName()).I64(1).Guid(ItemID).Str(Name);
       }},
      {"clearance",
       [](TesselDataChangeLogTest& T) {
         // A clearance names the list and its version but none of the items that were in it.
         T.Listed(ItemID, u"a");
         T.Storage->Items->Clear();
         return Head(5).Guid(ListID).Str(T.ListName()).I64(1);
       }},
      {"move",
       [](TesselDataChangeLogTest& T) {
         // The move records the target index 1 and the item's ID, not the index 0 it came from.
         const UString Name = T.Listed(ItemID, u"a")->DisplayName();
         T.Listed(OtherID, u"b");
         T.Storage->Items->Move(0, 1);
         return Head(6).Guid(ListID).Str(T.ListName()).I64(1).I32(1).Guid(ItemID).Str(Name);
       }},
  };
  // A new storage for each case brings the list back to its first version, so the list operations
  // can all expect 1.
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Storage = TTestStorage::Create();
    Storage->Items->SetID(ListID);
    Log().SetUserName(u"Anna");
    Log().Activate();
    // A statement of its own, because the call makes the change as well as returning the expected
    // bytes. Inside the comparison, Written might be evaluated before it.
    const TBytes Expected = C.Change(*this);
    EXPECT_EQ(ToHex(Written(Log())), ToHex(LogOf(Expected)));
  }
}

TEST_F(TesselDataChangeLogTest, FieldsAreReadInTheirOrder) {
  // A clearance and a release of a user "A", with empty display names.
  TTesselDataChangeLog Read;
  // Typed out instead of built with TBytes, so a mistake in TBytes cannot hide the same mistake in
  // the reader. The mark 00 and the count 2 come first, then kind 05 and kind 02. Each has user
  // "A", an ID, a display name and an eight-byte version.
  ReadInto(Read, hex("00 02 00 00 00"
                     "05 01 00 00 00 41 00 A3 A2 A1 A0 B1 B0 C1 C0 D0 D1 E0 E1 E2 E3 E4 E5"
                     "   00 00 00 00 07 00 00 00 00 00 00 00"
                     "02 01 00 00 00 41 00 44 33 22 11 66 55 88 77 99 AA BB CC DD EE FF 00"
                     "   02 00 00 00 58 00 59 00 09 00 00 00 00 00 00 80"));
  ASSERT_EQ(Read.OperationCount(), 2);
  const auto* Clearance = dynamic_cast<const TTesselDataClearance*>(Read.GetOperation(0));
  ASSERT_NE(Clearance, nullptr);
  EXPECT_EQ(Clearance->UserName(), u"A");
  EXPECT_EQ(Clearance->ListID(), ListID);
  EXPECT_EQ(Clearance->ListVersion(), 7);
  const auto* Release = dynamic_cast<const TTesselDataRelease*>(Read.GetOperation(1));
  ASSERT_NE(Release, nullptr);
  EXPECT_EQ(Release->ObjectID(), ItemID);
  EXPECT_EQ(Release->ObjectDisplayName(), u"XY");
  // The bytes 09 00 ... 80 are -2^63 + 9. The smallest value is built as -9223372036854775807 - 1,
  // because 9223372036854775808 does not fit the signed type.
  EXPECT_EQ(Release->ObjectVersion(), std::int64_t{-9223372036854775807} - 1 + 9);
}

TEST_F(TesselDataChangeLogTest, LogsRoundTripInBothForms) {
  // Eight entries come out of this. Listed leaves none, AddItem makes a creation and an insertion,
  // Change the third and Move the fourth. The steps on Refs add an insertion, a deletion and a
  // clearance, and freeing Lone adds a release.
  Log().Activate();
  TTestItem* A = Listed(ItemID, u"a");
  Storage->AddItem(u"b", 2);
  A->Name = u"x";
  A->Change();
  Storage->Items->Move(0, 1);
  Storage->Refs->Add(A);
  Storage->Refs->Delete(0);
  Storage->Refs->Clear();
  // Lone is created under the lock and so leaves no creation. Its release after the unlock then
  // has nothing to cancel and stays as an entry.
  Log().Lock();
  auto Lone = TTestItem::Create(Storage.get());
  Log().Unlock();
  Lone.reset();
  const std::vector<std::uint8_t> Plain = Written(Log());
  ASSERT_EQ(Log().OperationCount(), 8);

  TTesselDataChangeLog Back;
  ReadInto(Back, Plain);
  // Saving the reloaded log again and comparing the bytes covers every field without naming them
  // one by one.
  EXPECT_EQ(Written(Back), Plain);

  const std::vector<std::uint8_t> Packed = Zipped(Log());
  ASSERT_GE(Packed.size(), 2u);
  EXPECT_EQ(ToHex(&Packed[0], 2), "78 9C"); // zlib header: 32K window, default level
  TTesselDataChangeLog Unzipped;
  UnzipInto(Unzipped, Packed);
  EXPECT_EQ(Written(Unzipped), Plain);
  EXPECT_EQ(Deflated(Plain), Packed);

  // Every kind once, through both forms.
  TTesselDataChangeLog All;
  // These calls journal straight into All and change neither list nor item. The release of Item
  // follows a modification of A, a different object, so it replaces nothing and all seven entries
  // stay.
  All.Activate();
  All.SetUserName(u"Anna");
  auto Item = TTestItem::Create(Storage.get(), OtherID);
  All.AddCreation(*Item);
  All.AddInsertion(*Storage->Items, *Item, 3);
  All.AddMove(*Storage->Items, *Item, 0);
  All.AddDeletion(*Storage->Items, *Item);
  All.AddClearance(*Storage->Items);
  All.AddModification(*A);
  All.AddRelease(*Item);
  ASSERT_EQ(All.OperationCount(), 7);
  TTesselDataChangeLog AllBack;
  UnzipInto(AllBack, Zipped(All));
  EXPECT_EQ(Written(AllBack), Written(All));
  // Item was created under the storage's own active log too, so that log is emptied. The storage
  // then takes custody of the item instead of letting it be freed at the end of the test.
  Log().Clear();
  Storage->Adopt(std::move(Item));
}

TEST_F(TesselDataChangeLogTest, AKindIsReadWithoutItsTopBitAndUnknownKindsAreRefused) {
  const auto Clearance = [](std::uint8_t AKind) {
    TBytes B;
    B.U8(0).I32(1).U8(AKind).Str(u"").Guid(ListID).Str(u"").I64(1);
    return B.Bytes;
  };
  // 133 is 128 + 5 and is read as a clearance; 129 is 128 + 1 and is read as a modification.
  TTesselDataChangeLog Log133;
  ReadInto(Log133, Clearance(133));
  ASSERT_EQ(Log133.OperationCount(), 1);
  EXPECT_EQ(Log133.GetOperation(0)->Kind(), TTesselDataOperationKind::okClearance);
  TTesselDataChangeLog Log129;
  ReadInto(Log129,
           TBytes().U8(0).I32(1).U8(129).Str(u"").Guid(ItemID).Str(u"").I64(1).I32(0).Bytes);
  ASSERT_EQ(Log129.OperationCount(), 1);
  EXPECT_EQ(Log129.GetOperation(0)->Kind(), TTesselDataOperationKind::okModification);

  // Without its top bit 255 would be 127, yet the error names the byte as it was read, 255.
  for (const std::uint8_t Kind : {std::uint8_t{7}, std::uint8_t{127}, std::uint8_t{255}}) {
    SCOPED_TRACE(Kind);
    TTesselDataChangeLog Read;
    try {
      ReadInto(Read, Clearance(Kind));
      ADD_FAILURE() << "no error";
    } catch (const ETesselDataObjectReaderError& E) {
      EXPECT_EQ(E.Message(), u"Unbekannte Art " + IntToStr(Kind) +
                                 u" einer \u00C4nderung im \u00C4nderungsprotokoll.");
    }
    EXPECT_TRUE(Read.IsEmpty());
  }
}

TEST_F(TesselDataChangeLogTest, CountsAndSizesBeyondTheRemainingBytesAreRefused) {
  struct TCase {
    const char* Name;
    std::vector<std::uint8_t> Bytes;
    std::u16string Message; // empty: the foundation reader's error
  };
  // Each entry stops at the value under test, so the bytes left are easy to count. After the count
  // of 1000 there is one byte, the 5. The text case claims 20 characters, 40 bytes, where 8 + 1 +
  // 1 = 10 remain. The truncated release has four of its eight version bytes.
  const TCase Cases[] = {
      {"operation count", TBytes().U8(0).I32(1000).U8(5).Bytes,
       u"Die Anzahl 1000 im Datenstrom \u00FCbersteigt die verbleibenden 1 Bytes."},
      {"image size",
       TBytes().U8(0).I32(1).U8(0).Str(u"").Guid(ItemID).Str(u"T").I64(0).I32(0x7FFFFFFF).Bytes,
       u"Die Anzahl 2147483647 im Datenstrom \u00FCbersteigt die verbleibenden 0 Bytes."},
      // The size is unsigned: above 2^31 it is a size, not an empty image.
      {"image size above 2^31",
       TBytes().U8(0).I32(1).U8(1).Str(u"").Guid(ItemID).Str(u"").I64(1).I32(INT32_MIN).U8(7).Bytes,
       u"Die Anzahl 2147483648 im Datenstrom \u00FCbersteigt die verbleibenden 1 Bytes."},
      {"largest image size",
       TBytes().U8(0).I32(1).U8(0).Str(u"").Guid(ItemID).Str(u"T").I64(0).I32(-1).Bytes,
       u"Die Anzahl 4294967295 im Datenstrom \u00FCbersteigt die verbleibenden 0 Bytes."},
      {"text", TBytes().U8(0).I32(1).U8(1).Str(u"").Guid(ItemID).I32(20).I64(0).U8(0).U8(0).Bytes,
       u""},
      {"truncated operation",
       TBytes().U8(0).I32(1).U8(2).Str(u"").Guid(ItemID).Str(u"ABCD").I32(0).Bytes, u""},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // The packed form must report the same numbers as the plain one, so the remaining bytes are
    // counted in the inflated data and not in the packed stream.
    for (const bool IsZipped : {false, true}) {
      SCOPED_TRACE(IsZipped);
      TTesselDataChangeLog Read;
      try {
        if (IsZipped) {
          UnzipInto(Read, Deflated(C.Bytes));
        } else {
          ReadInto(Read, C.Bytes);
        }
        ADD_FAILURE() << "no error";
      } catch (const ETesselDataObjectReaderError& E) {
        // For a count or size the exact text matters. For the reader's own error below, its class
        // and the empty Message of the case are enough.
        EXPECT_EQ(E.Message(), C.Message);
      } catch (const ETesselReaderError&) {
        EXPECT_TRUE(C.Message.empty());
      }
      // A damaged log adds nothing.
      EXPECT_TRUE(Read.IsEmpty());
    }
  }
}

TEST_F(TesselDataChangeLogTest, ACompressedLogInflatesOnlyUpToItsLimit) {
  Log().Activate();
  for (int I = 0; I < 20; ++I) {
    Storage->AddItem(u"item");
  }
  const std::vector<std::uint8_t> Plain = Written(Log());
  const std::vector<std::uint8_t> Packed = Zipped(Log());

  TTesselDataChangeLog Exact;
  // The limit is inclusive: a log that inflates to exactly this many bytes loads, and with one
  // byte less allowed it is refused.
  Exact.SetInflatedSizeLimit(static_cast<std::int64_t>(Plain.size()));
  UnzipInto(Exact, Packed);
  EXPECT_EQ(Written(Exact), Plain);

  TTesselDataChangeLog Small;
  EXPECT_EQ(Small.InflatedSizeLimit(), TTesselDataChangeLog::DefaultInflatedSizeLimit);
  Small.SetInflatedSizeLimit(static_cast<std::int64_t>(Plain.size()) - 1);
  try {
    UnzipInto(Small, Packed);
    ADD_FAILURE() << "no error";
  } catch (const ETesselDataObjectReaderError& E) {
    EXPECT_EQ(E.Message(), u"Das entpackte \u00C4nderungsprotokoll ist gr\u00F6\u00DFer als " +
                               IntToStr(static_cast<std::int64_t>(Plain.size()) - 1) + u" Bytes.");
  }
  EXPECT_TRUE(Small.IsEmpty());

  std::vector<std::uint8_t> Broken = Packed;
  Broken[Broken.size() - 1] ^= 0x55; // the checksum
  TTesselDataChangeLog Damaged;
  // A zlib stream ends with its checksum, so the operations themselves inflate intact here. The
  // log stays empty all the same, which means nothing is added until the whole stream has been
  // checked.
  EXPECT_THROW(UnzipInto(Damaged, Broken), EZLibError);
  EXPECT_TRUE(Damaged.IsEmpty());
}

TEST_F(TesselDataChangeLogTest, ReadingPastTheLimitOverfillsWithoutReading) {
  Log().Activate();
  // Each AddItem leaves a creation and an insertion, so three calls make six entries.
  for (int I = 0; I < 3; ++I) {
    Storage->AddItem(u"i");
  }
  ASSERT_EQ(Log().OperationCount(), 6);
  const std::vector<std::uint8_t> Six = Written(Log());

  TTesselDataChangeLog Fits;
  Fits.SetOperationLimit(6);
  ReadInto(Fits, Six);
  EXPECT_EQ(Fits.OperationCount(), 6);
  EXPECT_FALSE(Fits.Overfilled());

  // Six more would be 12 > 10: cleared, overfilled, the six left unread.
  Fits.SetOperationLimit(10);
  TReadOnlyMemoryStream Stream(Six.data(), static_cast<std::int64_t>(Six.size()));
  Fits.LoadFromStream(Stream);
  EXPECT_TRUE(Fits.Overfilled());
  EXPECT_TRUE(Fits.IsEmpty());
  // Five bytes were read, the mark and the four-byte count. The decision to overfill rests on the
  // count alone.
  EXPECT_EQ(Stream.Position(), 5);

  // An overfilled mark read later keeps what the log holds.
  TTesselDataChangeLog Keeps;
  ReadInto(Keeps, Six);
  ReadInto(Keeps, hex("01"));
  EXPECT_TRUE(Keeps.Overfilled());
  EXPECT_EQ(Keeps.OperationCount(), 6);
  // Clear resets the mark as well as the operations, so the log can be filled again.
  Keeps.Clear();
  EXPECT_FALSE(Keeps.Overfilled());
}

// --- Journaling and collapsing ---------------------------------------------------------------

TEST_F(TesselDataChangeLogTest, NothingIsJournaledWhileInactiveOrLocked) {
  Storage->AddItem(u"a");
  EXPECT_TRUE(Log().IsEmpty());
  Log().Activate();
  Log().Lock();
  EXPECT_FALSE(Log().Enabled());
  TTestItem* B = Storage->AddItem(u"b");
  B->Change();
  EXPECT_TRUE(Log().IsEmpty());
  // While journaling is locked, Change does not count the version up either. The version moves
  // together with the log.
  EXPECT_EQ(B->Version(), 0);
  Log().Unlock();
  Log().Unlock(); // not below 0
  EXPECT_EQ(Log().LockCount(), 0);
  EXPECT_TRUE(Log().Enabled());
  B->Change();
  EXPECT_EQ(Log().OperationCount(), 1);
  Log().Deactivate();
  // Deactivating drops what was journaled. A caller that still needs the entries has to save or
  // copy them first.
  EXPECT_TRUE(Log().IsEmpty());
  EXPECT_FALSE(Log().Active());
}

TEST_F(TesselDataChangeLogTest, ClearingTheStorageJournalsNothing) {
  Storage->AddItem(u"a");
  Storage->AddItem(u"b");
  Storage->Refs->Add(Storage->Item(0));
  Log().Activate();
  Storage->AddItem(u"c");
  // Last, a creation in custody: its release would take it back.
  Storage->Adopt(TTestItem::Create(Storage.get()));
  ASSERT_EQ(Log().GetOperation(Log().OperationCount() - 1)->Kind(),
            TTesselDataOperationKind::okCreation);
  // Compared as bytes, so an entry that was changed or merged would be noticed as well as one
  // added or lost.
  const std::vector<std::uint8_t> Before = Written(Log());
  Storage->Clear();
  EXPECT_EQ(Written(Log()), Before);
  EXPECT_TRUE(Storage->Items->IsEmpty());
  EXPECT_EQ(Storage->HeldObjectCount(), 0);
  // Journaling goes on afterwards.
  EXPECT_EQ(Log().LockCount(), 0);
  Storage->AddItem(u"d");
  EXPECT_GT(Log().OperationCount(), 0);
  EXPECT_NE(Written(Log()), Before);
}

TEST_F(TesselDataChangeLogTest, CollapsingLooksOnlyAtTheLastOperation) {
  Log().Activate();
  // Created under the storage, changed and freed before anything else: nothing.
  {
    auto Item = TTestItem::Create(Storage.get());
    Item->Name = u"x";
    Item->Change();
    ASSERT_EQ(Log().OperationCount(), 1);
    EXPECT_EQ(Log().GetOperation(0)->Kind(), TTesselDataOperationKind::okCreation);
    const auto* Creation = static_cast<const TTesselDataCreation*>(Log().GetOperation(0));
    // A change right after the creation goes into the creation's own image: the new name and the
    // user appear, but the version stays 0. When the block ends, the release takes the creation
    // back.
    EXPECT_EQ(Creation->ObjectData(), ItemImage(0, u"Anna", u"x"));
  }
  EXPECT_TRUE(Log().IsEmpty());

  // Changed twice in a list of the storage: one modification, two versions up.
  TTestItem* A = Listed(ItemID, u"a");
  const std::int64_t Before = A->Version();
  A->Change();
  A->Change();
  ASSERT_EQ(Log().OperationCount(), 1);
  const auto* Modification = static_cast<const TTesselDataModification*>(Log().GetOperation(0));
  EXPECT_EQ(Modification->Kind(), TTesselDataOperationKind::okModification);
  EXPECT_EQ(Modification->ObjectVersion(), Before + 2);

  // A release after a modification replaces it.
  Log().Clear();
  // The creation is cleared so that the modification becomes the last entry. Change raises the
  // version to 1, and the release replaces that entry with version 2.
  auto Lone = TTestItem::Create(Storage.get());
  Log().Clear();
  Lone->Change();
  const TGUID LoneID = Lone->ID();
  Lone.reset();
  ASSERT_EQ(Log().OperationCount(), 1);
  const auto* Release = static_cast<const TTesselDataRelease*>(Log().GetOperation(0));
  EXPECT_EQ(Release->Kind(), TTesselDataOperationKind::okRelease);
  EXPECT_EQ(Release->ObjectID(), LoneID);
  EXPECT_EQ(Release->ObjectVersion(), 2);

  // Another operation between them: no collapse.
  Log().Clear();
  A->Change();
  // Moving an item onto its own place is still journaled. It separates the two modifications, so
  // three entries remain.
  Storage->Items->Move(0, 0);
  A->Change();
  EXPECT_EQ(Log().OperationCount(), 3);
}

TEST_F(TesselDataChangeLogTest, ChangesInsideAnOwnedListAlternateAndDoNotCollapse) {
  auto Parent = TTestParent::Create(Storage.get());
  TTestParent* P = Parent.get();
  Storage->Items->Add(Parent.release());
  auto Child = TTestItem::Create(Storage.get());
  TTestItem* C = Child.get();
  P->Children->Add(Child.release());
  Log().Activate();
  // A change to the child is journaled first for the parent that owns its list and then for the
  // child. Two changes give P, C, P, C. Neighbouring entries belong to different objects, so none
  // of them merge.
  C->Change();
  C->Change();
  ASSERT_EQ(Log().OperationCount(), 4);
  const TGUID Expected[] = {P->ID(), C->ID(), P->ID(), C->ID()};
  for (std::int32_t I = 0; I < 4; ++I) {
    const auto* M = dynamic_cast<const TTesselDataModification*>(Log().GetOperation(I));
    ASSERT_NE(M, nullptr);
    EXPECT_EQ(M->ObjectID(), Expected[I]);
  }
}

TEST_F(TesselDataChangeLogTest, AFailedListOperationLeavesTheLogAsItWas) {
  Log().Activate();
  Storage->AddItem(u"a");
  // Holds the creation and insertion of one item. The indexes 5 and 7 used below lie outside that
  // list, and both calls must fail without leaving a half-made entry.
  const std::vector<std::uint8_t> Before = Written(Log());
  EXPECT_THROW(Storage->Items->Delete(5), ETesselCollectionError);
  EXPECT_THROW(Storage->Items->Move(0, 7), ETesselCollectionError);
  EXPECT_EQ(Written(Log()), Before);
}

// --- Combining logs ----------------------------------------------------------------------------

TEST_F(TesselDataChangeLogTest, AddAppendsCopiesOrOverfills) {
  Log().Activate();
  Storage->AddItem(u"a");
  Storage->Items->Clear();
  // Add works on a log that was never activated. Activation governs the journaling of changes, not
  // the joining of logs.
  TTesselDataChangeLog Pending(u"Bert");
  EXPECT_EQ(Pending.UserName(), u"Bert");
  Pending.Add(nullptr);
  Pending.Add(&Log());
  Pending.Add(&Log());
  ASSERT_EQ(Pending.OperationCount(), 6);
  EXPECT_NE(Pending.GetOperation(0), Log().GetOperation(0));
  // The copies keep the sender's user name and every field.
  TBytes Twice;
  const std::vector<std::uint8_t> Once = Written(Log());
  Twice.U8(0).I32(6);
  for (int I = 0; I < 2; ++I) {
    // Skips the mark and count of the single log, 1 + 4 bytes, so its operations can be repeated
    // behind one new header with the count 6.
    Twice.Bytes.insert(Twice.Bytes.end(), Once.begin() + 5, Once.end());
  }
  EXPECT_EQ(Written(Pending), Twice.Bytes);

  // 99990 held, 20 more would pass 100000.
  TTesselDataChangeLog Big;
  Big.Activate();
  for (int I = 0; I < 99990; ++I) {
    // Direct calls are quick enough to build a large log, and equal clearances do not merge, so
    // the count is exactly 99990. Twenty more would make 100010.
    Big.AddClearance(*Storage->Items);
  }
  TTesselDataChangeLog Twenty;
  Twenty.Activate();
  for (int I = 0; I < 20; ++I) {
    Twenty.AddClearance(*Storage->Refs);
  }
  TTesselDataChangeLog Limited;
  Limited.SetOperationLimit(100000);
  Limited.Add(&Big);
  EXPECT_EQ(Limited.OperationCount(), 99990);
  Limited.Add(&Twenty);
  EXPECT_TRUE(Limited.Overfilled());
  EXPECT_TRUE(Limited.IsEmpty());
  EXPECT_TRUE(Limited.HasTooMuchChanges());
  auto Target = TTestStorage::Create();
  try {
    // An overfilled log has no operations left to play back, so Playback reports a conflict
    // instead of quietly doing nothing.
    Limited.Playback(*Target, u"Bert");
    ADD_FAILURE() << "no conflict";
  } catch (const ETesselDataConflict& E) {
    EXPECT_EQ(E.ConflictType(), TTesselDataConflictType::ctTooMuchChanges);
    EXPECT_EQ(E.Message(), u"Die Zahl der abzugleichenden \u00C4nderungen ist zu gro\u00DF");
  }

  // An overfilled source overfills the receiver, whatever its limit.
  TTesselDataChangeLog Receiver;
  // The receiver holds 20 operations first, to show that overfilling throws away what was there.
  Receiver.Add(&Twenty);
  Receiver.Add(&Limited);
  EXPECT_TRUE(Receiver.Overfilled());
  EXPECT_TRUE(Receiver.IsEmpty());
}

TEST_F(TesselDataChangeLogTest, TheOperationClassesAreRegisteredForCopies) {
  for (const UStringView Name :
       {u"TTesselDataCreation", u"TTesselDataModification", u"TTesselDataRelease",
        u"TTesselDataInsertion", u"TTesselDataDeletion", u"TTesselDataClearance",
        u"TTesselDataMove"}) {
    SCOPED_TRACE(ToUtf8(Name));
    // The class is looked up by its name as text, so renaming an operation class without changing
    // its registration would fail here.
    const TTesselClass* Class = ClassRegistry().GetClass(Name);
    ASSERT_NE(Class, nullptr);
    EXPECT_TRUE(Class->InheritsFrom(TTesselDataOperation::StaticClass()));
    // The virtual constructor leaves everything empty.
    auto Fresh = Class->Create();
    const auto* Operation = static_cast<const TTesselDataOperation*>(Fresh.get());
    EXPECT_TRUE(Operation->UserName().empty());
  }
  const TTesselDataCreation Empty;
  EXPECT_EQ(Empty.ObjectID(), GUID_NULL);
  EXPECT_EQ(Empty.ObjectDataSize(), 0u);
  EXPECT_EQ(Empty.ObjectVersion(), 0);
}

} // namespace
} // namespace velora::datatest
