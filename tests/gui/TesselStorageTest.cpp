/*
 * Checks TTesselStorage, which keeps typed values and object properties either in the registry or
 * in an XML file, together with the comma text and link lists beside it. A storage is given its
 * location, type and path; SetActive(true) then makes the store, and until then reads give the
 * caller's default and writes do nothing. Several tests write through the component and read back
 * by another route, be it a registry reader, the file itself or a fresh component, so a write that
 * merely stayed in memory would show. TKindsObject supplies properties for the path tests, which
 * copy single values between an object and a key.
 */
#include "gui/TesselStorage.h"

#include "foundation/TesselRegistry.h"
#include "foundation/TesselRtti.h"
#include "gui/TesselQtText.h"
#include "tests/gui/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QLabel>
#include <QRect>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace velora {

// Properties of every kind the storage knows, and some it skips.
class TKindsObject : public QObject {
  Q_OBJECT

public:
  enum TColour { Red, Green, Blue };
  // Registers the names with Qt's meta-object system, without which a value could not be turned
  // into text such as "Blue" and back.
  Q_ENUM(TColour)
  enum TOption { OptionA = 1, OptionB = 2, OptionC = 4 };
  // Each option is a bit of its own, so OptionA and OptionC together are 1 | 4 = 5 and can be
  // split back into two names.
  Q_DECLARE_FLAGS(TOptions, TOption)
  Q_FLAG(TOptions)

  Q_PROPERTY(int Count MEMBER Count)
  Q_PROPERTY(uint Mask MEMBER Mask)
  Q_PROPERTY(short Small MEMBER Small)
  Q_PROPERTY(QChar Letter MEMBER Letter)
  Q_PROPERTY(bool Flag MEMBER Flag)
  Q_PROPERTY(TColour Colour MEMBER Colour)
  Q_PROPERTY(TOptions Options READ GetOptions WRITE SetOptions)
  Q_PROPERTY(double Ratio MEMBER Ratio)
  Q_PROPERTY(QString caption MEMBER Caption)
  Q_PROPERTY(QStringList Lines MEMBER Lines)
  Q_PROPERTY(QVariant AnyText MEMBER AnyText)
  Q_PROPERTY(QVariant AnyDate MEMBER AnyDate)
  Q_PROPERTY(QVariant AnyNumber MEMBER AnyNumber)
  Q_PROPERTY(QVariant AnyRect MEMBER AnyRect)
  Q_PROPERTY(qint64 Big MEMBER Big)
  Q_PROPERTY(QRect Area MEMBER Area)
  Q_PROPERTY(QObject* Child MEMBER Child)

  int Count = 0;
  uint Mask = 0;
  short Small = 0;
  QChar Letter = u'-';
  bool Flag = false;
  TColour Colour = Red;
  TOptions Options;
  double Ratio = 0;
  QString Caption;
  QStringList Lines;
  QVariant AnyText;
  QVariant AnyDate;
  QVariant AnyNumber;
  QVariant AnyRect;
  qint64 Big = 0;
  QRect Area;
  // Not owned. Fill leaves it null; the nested path test sets it itself.
  QObject* Child = nullptr;

  TOptions GetOptions() const { return Options; }
  void SetOptions(TOptions AValue) { Options = AValue; }

  // Every property set to something other than its default.
  void Fill() {
    Count = 42;
    // All bits set: too large for a signed 32-bit integer, in which form the same bits read as -1.
    Mask = 0xFFFFFFFFu;
    Small = -3;
    Letter = u'x';
    Flag = true;
    Colour = Blue;
    // The flag operators are declared only after the class, so | gives a plain int here and the
    // conversion to TOptions must be written out.
    Options = TOptions(OptionA | OptionC);
    Ratio = 0.25;
    Caption = QStringLiteral("Stundenplan");
    Lines = QStringList{QStringLiteral("a"), QStringLiteral("b c")};
    AnyText = QStringLiteral("frei");
    // Noon on 1 March 2024 is 45352.5 as a day count from 30 December 1899: the half is the time
    // of day.
    AnyDate = QDateTime(QDate(2024, 3, 1), QTime(12, 0));
    AnyNumber = 7;
    AnyRect = QRect(1, 2, 3, 4);
    Big = 1LL << 40;
    Area = QRect(5, 6, 7, 8);
  }
};
Q_DECLARE_OPERATORS_FOR_FLAGS(TKindsObject::TOptions)

namespace {

class StorageTest : public ::testing::Test {
protected:
  void SetUp() override { TestApplication(); }

  TGuiFolders Folders;
};

// Gives the whole file, or an empty text if it can't be opened, so that a search in the result
// fails instead of the read.
std::string FileText(const std::string& AFileName) {
  std::ostringstream Text;
  Text << std::ifstream(AFileName).rdbuf();
  return Text.str();
}

// The component's own store (registry, the user's) read directly.
TRegistry& OpenUserKey(TRegistry& ARegistry, UStringView AKey) {
  EXPECT_TRUE(ARegistry.OpenKey(AKey, false)) << ToUtf8(AKey);
  return ARegistry;
}

TEST_F(StorageTest, ADefaultComponentWritesBelowTheUsersSoftwareKey) {
  TTesselStorage Storage;
  EXPECT_EQ(Storage.Location(), TTesselStorageLocation::cslRegistry);
  EXPECT_EQ(Storage.StorageType(), TTesselStorageType::cstUser);
  EXPECT_EQ(Storage.StoragePath(), u"Halden Systems\\MyModule");
  Storage.SetActive(true);
  EXPECT_EQ(Storage.StorageKeyPrefix(), u"Software\\Halden Systems\\MyModule\\");
  Storage.WriteInteger(u"Main", u"Width", 640);

  // A reader of its own, so the value must have reached the registry and not just the component.
  TRegistry Registry(HKEY_CURRENT_USER, KEY_READ);
  EXPECT_EQ(OpenUserKey(Registry, u"Software\\Halden Systems\\MyModule\\Main").ReadInteger(u"Width"),
            640);
  EXPECT_EQ(Storage.ReadInteger(u"Main", u"Width", 0), 640);
}

TEST_F(StorageTest, StoragePathLosesLeadingAndTrailingSeparators) {
  // Both kinds of slash are stripped from either end, however many there are, while inner ones
  // stay as given: a/b keeps its form, and a path of separators alone becomes empty.
  const struct {
    const char16_t* Given;
    const char16_t* Kept;
  } Cases[] = {
      {u"\\Halden Systems\\Other/", u"Halden Systems\\Other"},
      {u"//a\\\\", u"a"},
      {u"a/b", u"a/b"},
      {u"\\/", u""},
  };
  for (const auto& Case : Cases) {
    TTesselStorage Storage;
    Storage.SetStoragePath(Case.Given);
    EXPECT_EQ(Storage.StoragePath(), Case.Kept) << ToUtf8(Case.Given);
  }
}

TEST_F(StorageTest, TheMachinesXMLFileLiesBelowTheCommonProgramFilesFolder) {
  TTesselStorage Storage;
  Storage.SetLocation(TTesselStorageLocation::cslXML);
  Storage.SetStorageType(TTesselStorageType::cstSystem);
  const std::string Folder = Folders.Path("share/Halden Systems");
  // The last part of the storage path names the file and the part before it the folder: Halden
  // Systems\MyModule gives Halden Systems/MyModule.pref.
  EXPECT_EQ(ToUtf8(Storage.XMLFileName()), Folder + "/MyModule.pref");
  // Asking for the name must not create anything; the folder appears on activation.
  EXPECT_FALSE(std::filesystem::exists(Folder));
  Storage.SetActive(true);
  EXPECT_TRUE(std::filesystem::is_directory(Folder)) << "made with the store";
  Storage.WriteString(u"Main", u"Caption", u"Plan");
  // The storage is still active here, so the write must reach the file at once and not wait for
  // deactivation.
  EXPECT_NE(FileText(Folder + "/MyModule.pref").find("Plan"), std::string::npos);
}

TEST_F(StorageTest, TheUsersXMLFileLiesBelowTheApplicationDataFolder) {
  TTesselStorage Storage;
  Storage.SetLocation(TTesselStorageLocation::cslXML);
  EXPECT_EQ(ToUtf8(Storage.XMLFileName()), Folders.Path("user/Halden Systems/MyModule.pref"));
  Storage.SetCustomXMLFile(FromUtf8(Folders.Path("elsewhere/own.xml")));
  EXPECT_EQ(ToUtf8(Storage.XMLFileName()), Folders.Path("elsewhere/own.xml"));
}

TEST_F(StorageTest, AnInactiveComponentGivesDefaultsAndWritesNothing) {
  TTesselStorage Storage;
  Storage.SetLocation(TTesselStorageLocation::cslXML);
  Storage.WriteInteger(u"Main", u"Width", 640);
  Storage.WriteString(u"Main", u"Caption", u"Plan");
  EXPECT_EQ(Storage.Store(), nullptr);
  EXPECT_EQ(Storage.ReadInteger(u"Main", u"Width", 17), 17);
  EXPECT_EQ(Storage.ReadString(u"Main", u"Caption", u"leer"), u"leer");
  std::uint8_t Buffer[4] = {9, 9, 9, 9};
  EXPECT_EQ(Storage.ReadBinary(u"Main", u"Blob", Buffer, 4), 0);
  EXPECT_FALSE(std::filesystem::exists(Folders.Path("user")));
}

TEST_F(StorageTest, MissingKeysAndValuesGiveTheDefaults) {
  TTesselStorage Storage;
  Storage.SetLocation(TTesselStorageLocation::cslXML);
  Storage.SetActive(true);
  Storage.WriteInteger(u"Main", u"Width", 1);
  EXPECT_EQ(Storage.ReadInteger(u"Other", u"Width", 5), 5);
  EXPECT_EQ(Storage.ReadInteger(u"Main", u"Height", 6), 6);
  TFont Font;
  Font.Name = u"Arial";
  EXPECT_EQ(Storage.ReadFont(u"Other", u"Font", Font).Name, u"Arial");
}

TEST_F(StorageTest, TypedValuesComeBackFromAFreshStoreOnTheSameFile) {
  const TGUID Guid = StringToGUID(u"{01234567-89AB-CDEF-0123-456789ABCDEF}");
  TFont Font;
  Font.Name = u"Arial";
  Font.Size = 12;
  Font.Style = {TFontStyle::fsBold};
  const std::uint8_t Bytes[3] = {1, 2, 3};
  {
    // Destroyed at the end of the block, so what is read afterwards can come only from the file.
    TTesselStorage Storage;
    Storage.SetLocation(TTesselStorageLocation::cslXML);
    Storage.SetActive(true);
    Storage.WriteBoolean(u"K", u"Bool", true);
    Storage.WriteChar(u"K", u"Char", u'\u00E4');
    Storage.WriteFloat(u"K", u"Float", 2.5);
    Storage.WriteCurrency(u"K", u"Currency", TCurrency::FromScaled(12345));
    Storage.WriteDateTime(u"K", u"Date", 45352.5);
    Storage.WriteGuid(u"K", u"Guid", Guid);
    Storage.WriteColor(u"K", u"Color", 0x123456);
    Storage.WriteFont(u"K", u"Font", Font);
    Storage.WriteBinary(u"K", u"Blob", Bytes, 3);
  }
  TTesselStorage Storage;
  Storage.SetLocation(TTesselStorageLocation::cslXML);
  Storage.SetActive(true);
  EXPECT_TRUE(Storage.ReadBoolean(u"K", u"Bool", false));
  EXPECT_EQ(Storage.ReadChar(u"K", u"Char", u' '), u'\u00E4');
  EXPECT_EQ(Storage.ReadFloat(u"K", u"Float", 0), 2.5);
  EXPECT_EQ(Storage.ReadCurrency(u"K", u"Currency", TCurrency()), TCurrency::FromScaled(12345));
  EXPECT_EQ(Storage.ReadDateTime(u"K", u"Date", 0), 45352.5);
  EXPECT_EQ(Storage.ReadGuid(u"K", u"Guid", TGUID()), Guid);
  EXPECT_EQ(Storage.ReadColor(u"K", u"Color", 0), 0x123456);
  TFont Read;
  EXPECT_EQ(Storage.ReadFont(u"K", u"Font", Read), Font);
  // Larger than the blob: the result is the number of bytes stored, 3, and not the buffer's size.
  std::uint8_t Buffer[8] = {};
  EXPECT_EQ(Storage.ReadBinary(u"K", u"Blob", Buffer, 8), 3);
  EXPECT_EQ(Buffer[2], 3);
}

TEST_F(StorageTest, DeactivatingFreesTheStoreAndActivatingReloadsTheFile) {
  TTesselStorage Storage;
  Storage.SetLocation(TTesselStorageLocation::cslXML);
  Storage.SetActive(true);
  Storage.WriteInteger(u"Main", u"Width", 1);
  Storage.SetActive(false);
  EXPECT_EQ(Storage.Store(), nullptr);
  {
    // Another writer changes the file meanwhile.
    TTesselXMLPreferences Other(Storage.XMLFileName());
    ASSERT_TRUE(Other.OpenKey(u"Main", true));
    Other.WriteInteger(u"Width", 2);
  }
  EXPECT_EQ(Storage.ReadInteger(u"Main", u"Width", 0), 0) << "inactive";
  Storage.SetActive(true);
  // 2 can only come from the file; a store kept over the pause would still give 1.
  EXPECT_EQ(Storage.ReadInteger(u"Main", u"Width", 0), 2);
}

TEST_F(StorageTest, ChangingTheLocationWhileActiveMakesAnotherStore) {
  TTesselStorage Storage;
  Storage.SetActive(true);
  Storage.WriteInteger(u"Main", u"Width", 1);
  Storage.SetLocation(TTesselStorageLocation::cslXML);
  // Keys in the XML file start at its root, so there is no prefix as in the registry.
  EXPECT_EQ(Storage.StorageKeyPrefix(), u"");
  EXPECT_EQ(Storage.ReadInteger(u"Main", u"Width", 0), 0) << "the XML file is empty";
  Storage.SetLocation(TTesselStorageLocation::cslRegistry);
  // Switching moves no values between the stores: 1 was left in the registry and is found there
  // again.
  EXPECT_EQ(Storage.ReadInteger(u"Main", u"Width", 0), 1);
}

TEST_F(StorageTest, AnUnreadableXMLFilePassesItsErrorOut) {
  const std::string FileName = Folders.Path("bad.pref");
  // The temporary stream closes at the end of this statement, so the file is complete before it is
  // loaded.
  std::ofstream(FileName) << "<Preferences><unclosed>";
  TTesselStorage Storage;
  Storage.SetLocation(TTesselStorageLocation::cslXML);
  Storage.SetCustomXMLFile(FromUtf8(FileName));
  EXPECT_THROW(Storage.SetActive(true), ETesselPreferencesError);
}

// --- Property paths ---------------------------------------------------------------------

class PropertyPathTest : public StorageTest {
protected:
  void SetUp() override {
    StorageTest::SetUp();
    Storage.SetActive(true);
  }

  TRegistry& Key() {
    // A key still open is closed so that each call looks the path up afresh, which lets a test
    // write more and call Key() again. The calls share one reader.
    Registry.CloseKey();
    return OpenUserKey(Registry, u"Software\\Halden Systems\\MyModule\\Kinds");
  }

  TTesselStorage Storage;
  TRegistry Registry{HKEY_CURRENT_USER, KEY_READ};
};

TEST_F(PropertyPathTest, EachKindIsStoredInItsForm) {
  TKindsObject Object;
  Object.Fill();
  for (const char16_t* Name :
       {u"Count", u"Mask", u"Small", u"Letter", u"Flag", u"Colour", u"Options", u"Ratio",
        u"caption", u"Lines", u"AnyText", u"AnyDate", u"AnyNumber", u"AnyRect", u"Big", u"Area"}) {
    Storage.WriteProperty(u"Kinds", Name, &Object, Name);
  }
  TRegistry& R = Key();
  EXPECT_EQ(R.ReadInteger(u"Count"), 42);
  EXPECT_EQ(R.ReadInteger(u"Mask"), -1);
  EXPECT_EQ(R.ReadInteger(u"Small"), -3);
  EXPECT_EQ(R.ReadString(u"Letter"), u"x");
  // Truth values, enums and flags are stored as names and not as numbers. Renaming an enumerator
  // would therefore make values stored earlier unreadable, since an unknown name raises on
  // reading.
  EXPECT_EQ(R.ReadString(u"Flag"), u"True");
  EXPECT_EQ(R.ReadString(u"Colour"), u"Blue");
  EXPECT_EQ(R.ReadString(u"Options"), u"OptionA,OptionC");
  EXPECT_EQ(R.ReadFloat(u"Ratio"), 0.25);
  EXPECT_EQ(R.ReadString(u"caption"), u"Stundenplan");
  EXPECT_EQ(R.ReadString(u"Lines"), u"a,\"b c\"") << "an item with a blank stands in quotes";
  EXPECT_EQ(R.ReadString(u"AnyText"), u"frei");
  EXPECT_EQ(R.ReadDateTime(u"AnyDate"), 45352.5);
  EXPECT_EQ(R.ReadInteger(u"AnyNumber"), 7);
  // A variant is judged by its content: AnyNumber holds an int and is stored, AnyRect a rectangle
  // and is not. Skipping is silent, so the missing value is the only sign.
  for (const char16_t* Skipped : {u"AnyRect", u"Big", u"Area"}) {
    EXPECT_FALSE(R.ValueExists(Skipped)) << ToUtf8(Skipped);
  }
}

TEST_F(PropertyPathTest, ReadingGivesBackWhatWasWritten) {
  TKindsObject Written;
  Written.Fill();
  TKindsObject Read;
  // Each variant starts with the type it is to receive but another value, so a read that did
  // nothing would be noticed.
  Read.AnyText = QStringLiteral("?");
  Read.AnyDate = QDateTime(QDate(2000, 1, 1), QTime(0, 0));
  Read.AnyNumber = 0;
  const char16_t* Names[] = {u"Count", u"Mask",    u"Small", u"Letter",  u"Flag",
                             u"Colour", u"Options", u"Ratio", u"caption", u"Lines",
                             u"AnyText", u"AnyDate", u"AnyNumber", u"Big", u"Area"};
  for (const char16_t* Name : Names) {
    Storage.WriteProperty(u"Kinds", Name, &Written, Name);
  }
  for (const char16_t* Name : Names) {
    Storage.ReadProperty(u"Kinds", Name, &Read, Name);
  }
  EXPECT_EQ(Read.Count, 42);
  EXPECT_EQ(Read.Mask, 0xFFFFFFFFu);
  EXPECT_EQ(Read.Small, -3);
  EXPECT_EQ(Read.Letter, QChar(u'x'));
  EXPECT_TRUE(Read.Flag);
  EXPECT_EQ(Read.Colour, TKindsObject::Blue);
  EXPECT_EQ(Read.Options, TKindsObject::TOptions(TKindsObject::OptionA | TKindsObject::OptionC));
  EXPECT_EQ(Read.Ratio, 0.25);
  EXPECT_EQ(Read.Caption, Written.Caption);
  EXPECT_EQ(Read.Lines, Written.Lines);
  EXPECT_EQ(Read.AnyText, QVariant(QStringLiteral("frei")));
  EXPECT_EQ(Read.AnyDate.toDateTime(), QDateTime(QDate(2024, 3, 1), QTime(12, 0)));
  EXPECT_EQ(Read.AnyNumber.metaType().id(), QMetaType::Int);
  EXPECT_EQ(Read.AnyNumber.toInt(), 7);
  EXPECT_EQ(Read.Big, 0) << "64-bit integers are skipped";
  EXPECT_EQ(Read.Area, QRect());
}

TEST_F(PropertyPathTest, MissingValuesKeepTheCurrentOnes) {
  TKindsObject Object;
  Object.Fill();
  for (const char16_t* Name : {u"Count", u"Colour", u"Options", u"caption", u"Lines", u"Flag"}) {
    Storage.ReadProperty(u"Nothing", Name, &Object, Name);
  }
  EXPECT_EQ(Object.Count, 42);
  EXPECT_EQ(Object.Colour, TKindsObject::Blue);
  EXPECT_EQ(Object.Options, TKindsObject::TOptions(TKindsObject::OptionA | TKindsObject::OptionC));
  EXPECT_EQ(Object.Caption, QStringLiteral("Stundenplan"));
  EXPECT_EQ(Object.Lines.size(), 2);
  EXPECT_TRUE(Object.Flag);
}

TEST_F(PropertyPathTest, NamesFoldOnlyASCIILetters) {
  TKindsObject Object;
  Object.Count = 5;
  Object.Caption = QStringLiteral("Plan");
  // COUNT and Caption differ from the declared names Count and caption only in case.
  Storage.WriteProperty(u"Kinds", u"A", &Object, u"COUNT");
  Storage.WriteProperty(u"Kinds", u"B", &Object, u"Caption");
  EXPECT_EQ(Key().ReadInteger(u"A"), 5);
  EXPECT_EQ(Key().ReadString(u"B"), u"Plan");
}

TEST_F(PropertyPathTest, APathContinuesOnTheObjectOfItsFirstName) {
  TKindsObject Child;
  Child.Count = 9;
  TKindsObject Object;
  Object.Child = &Child;
  // Child is followed to the other object, and Count is read there: 9, where Object's own Count is
  // 0.
  Storage.WriteProperty(u"Kinds", u"Nested", &Object, u"Child\\Count");
  EXPECT_EQ(Key().ReadInteger(u"Nested"), 9);

  // Nothing for a first name that is no object property, an empty object or
  // an unknown last name.
  TKindsObject Empty;
  // The cases share one value name that none of them may write, so a single write would show in
  // the check that follows it.
  for (const auto& [Target, Path] : {std::pair<QObject*, const char16_t*>{&Object, u"Count\\Count"},
                                     {&Object, u"caption\\Length"},
                                     {&Empty, u"Child\\Count"},
                                     {&Object, u"Child\\Unknown"},
                                     {&Object, u"Unknown"},
                                     {&Object, u""}}) {
    Storage.WriteProperty(u"Kinds", u"Never", Target, Path);
    EXPECT_FALSE(Key().ValueExists(u"Never")) << ToUtf8(Path);
  }
}

TEST_F(PropertyPathTest, FontNameIsTheFamilyOfTheControlsFont) {
  QLabel Label;
  QFont Font = Label.font();
  // A font keeps the family it was asked for, whether or not it is installed, so the result does
  // not hang on the machine's fonts.
  Font.setFamily(QStringLiteral("DejaVu Serif"));
  Font.setBold(true);
  Label.setFont(Font);
  Storage.WriteProperty(u"Kinds", u"FontName", &Label, u"Font\\Name");
  Storage.WriteProperty(u"Kinds", u"FontStyle", &Label, u"font\\style");
  EXPECT_EQ(Key().ReadString(u"FontName"), u"DejaVu Serif");
  EXPECT_EQ(Key().ReadString(u"FontStyle"), u"fsBold");

  QLabel Other;
  // Name and style are read one after the other into the same font; the second read must keep the
  // family the first one set.
  Storage.ReadProperty(u"Kinds", u"FontName", &Other, u"Font\\Name");
  Storage.ReadProperty(u"Kinds", u"FontStyle", &Other, u"Font\\Style");
  EXPECT_EQ(Other.font().family(), QStringLiteral("DejaVu Serif"));
  EXPECT_TRUE(Other.font().bold());

  // One path goes a step too far, the other names a part of the font that is not supported;
  // neither writes anything.
  Storage.WriteProperty(u"Kinds", u"Never", &Label, u"Font\\Name\\More");
  Storage.WriteProperty(u"Kinds", u"Never", &Label, u"Font\\Charset");
  EXPECT_FALSE(Key().ValueExists(u"Never"));
}

TEST_F(PropertyPathTest, AStoredTextThatIsNoValueOfTheTypeRaises) {
  TKindsObject Object;
  for (const auto& [Name, Text] : {std::pair<const char16_t*, const char16_t*>{u"Colour", u"Purple"},
                                   {u"Options", u"OptionA,OptionZ"},
                                   {u"Flag", u"Maybe"}}) {
    // Written as plain text past the property, since no value of these types has such a name. For
    // Options the known OptionA does not help: one unknown name is enough.
    Storage.WriteString(u"Kinds", Name, Text);
    EXPECT_THROW(Storage.ReadProperty(u"Kinds", Name, &Object, Name), EPropertyConvertError)
        << ToUtf8(Name);
  }
  Storage.WriteString(u"Kinds", u"Colour", u"green");
  Storage.ReadProperty(u"Kinds", u"Colour", &Object, u"Colour");
  EXPECT_EQ(Object.Colour, TKindsObject::Green) << "names fold";
}

// --- Comma text ------------------------------------------------------------------------------

TEST(CommaTextTest, ItemsAreQuotedWhereNeededAndReadBack) {
  // A quote inside an item is doubled and the item quoted: x"y becomes "x""y". A list with one
  // empty item must be written as "" since it would otherwise look like an empty list; between
  // commas an empty item needs no quotes.
  const struct {
    std::vector<UString> Items;
    const char16_t* Text;
  } Cases[] = {
      {{u"a", u"b c"}, u"a,\"b c\""},
      {{u"x\"y"}, u"\"x\"\"y\""},
      {{u"1,2", u"3"}, u"\"1,2\",3"},
      {{u""}, u"\"\""},
      {{}, u""},
      {{u"a", u"", u"b"}, u"a,,b"},
  };
  for (const auto& Case : Cases) {
    TStringList List;
    for (const UString& Item : Case.Items) {
      List.Add(Item);
    }
    EXPECT_EQ(StringsToCommaText(List), Case.Text);
    TStringList Read;
    CommaTextToStrings(Case.Text, Read);
    ASSERT_EQ(Read.Count(), static_cast<std::int32_t>(Case.Items.size())) << ToUtf8(Case.Text);
    for (std::int32_t I = 0; I < Read.Count(); ++I) {
      EXPECT_EQ(Read[I], Case.Items[static_cast<std::size_t>(I)]);
    }
  }
}

TEST(CommaTextTest, UnquotedBlanksSeparateItems) {
  TStringList Read;
  // Leading blanks are skipped, the blank after a ends that item, and the comma at the end opens a
  // fourth, empty one.
  CommaTextToStrings(u"  a b,c,", Read);
  ASSERT_EQ(Read.Count(), 4);
  EXPECT_EQ(Read[0], u"a");
  EXPECT_EQ(Read[1], u"b");
  EXPECT_EQ(Read[2], u"c");
  EXPECT_EQ(Read[3], u"");

  // Reading replaces the list's earlier content: the count is 2, not 4 + 2.
  CommaTextToStrings(u"\"a\"b", Read);
  ASSERT_EQ(Read.Count(), 2) << "a quoted item ends at its closing quote";
  EXPECT_EQ(Read[1], u"b");
  // The length is passed because a view made from the bare literal would end at the zero by itself
  // and prove nothing.
  CommaTextToStrings(UStringView(u"x\0y", 3), Read);
  ASSERT_EQ(Read.Count(), 1) << "a zero unit ends the text";
  EXPECT_EQ(Read[0], u"x");
}

// --- Links --------------------------------------------------------------------------------

TEST(PropertyLinksTest, FindPropertyFoldsCaseAndStoredPathJoinsNonEmptyParts) {
  TTesselPropertyLinks Links;
  Links.Add(u"Font\\Name", u"Grid", u"Font");
  Links.Add(u"Width", u"", u"Width");
  // The result is the address of the item in the list, not of a copy, and the whole name is
  // matched, separator included.
  EXPECT_EQ(Links.FindProperty(u"FONT\\name"), &Links.Items(0));
  EXPECT_EQ(Links.FindProperty(u"Height"), nullptr);
  // The last two arguments of Add are joined with a backslash; where the first of them is empty,
  // the path does not start with one.
  EXPECT_EQ(Links.Items(0).StoredPath(), u"Grid\\Font");
  EXPECT_EQ(Links.Items(1).StoredPath(), u"Width");
  EXPECT_THROW(Links.Items(2), EArgumentOutOfRangeException);

  TTesselPropertyLinks Copy;
  Copy.Assign(Links);
  Links.Items(0).SetStoredName(u"Changed");
  EXPECT_EQ(Copy.Count(), 2);
  EXPECT_EQ(Copy.Items(0).StoredName(), u"Font") << "a copy, not shared";
}

TEST(ComponentLinksTest, FindAndRemoveByTheComponentItself) {
  QObject First;
  QObject Second;
  TTesselComponentLinks Links;
  Links.Add(&First).Properties().Add(u"objectName", u"", u"Name");
  Links.Add(&Second);
  // The same component a second time makes a second link; nothing is merged.
  Links.Add(&First);
  EXPECT_EQ(Links.FindComponent(&First), &Links.Items(0));
  EXPECT_EQ(Links.FindProperty(&First, u"OBJECTNAME"), &Links.Items(0).Properties().Items(0));
  EXPECT_EQ(Links.FindProperty(&Second, u"objectName"), nullptr);
  EXPECT_EQ(Links.FindComponent(nullptr), nullptr);

  Links.RemoveComponent(&First);
  ASSERT_EQ(Links.Count(), 2);
  EXPECT_EQ(Links.Items(0).Component(), &Second);
  EXPECT_EQ(Links.FindComponent(&First), &Links.Items(1)) << "only the first link goes";
}

TEST(ComponentLinksTest, AFreedComponentLeavesItsLinkEmpty) {
  TTesselComponentLinks Links;
  auto* Object = new QObject;
  Links.Add(Object).Properties().Add(u"objectName", u"", u"Name");
  TTesselComponentLinks Copy;
  Copy.Assign(Links);
  EXPECT_EQ(Copy.Items(0).Component(), Object);
  EXPECT_EQ(Copy.Items(0).Properties().Count(), 1);
  delete Object;
  // The link stays in the list with no component, and the copy made by Assign follows the deletion
  // as well.
  EXPECT_EQ(Links.Items(0).Component(), nullptr);
  EXPECT_EQ(Copy.Items(0).Component(), nullptr);
}

} // namespace
} // namespace velora

#include "TesselStorageTest.moc"
