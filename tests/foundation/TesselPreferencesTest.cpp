/*
 * Tests a preferences store with two back ends, an XML file and the registry, by writing values
 * through one object and checking them through another or in the stored form itself.
 * WriteEveryForm and CheckEveryForm take the abstract interface, so one set of values and defaults
 * runs against both. The fixture gives a test its own temporary folder and file name, and its Open
 * makes a new XML store over that name each time. An XML store saves on FlushBuffer or when it is
 * destroyed with changes pending, so scopes, temporaries and resets here decide when the file can
 * be inspected or reopened. The later tests cover key paths, stored text forms, size limits,
 * access rights and how failures are reported.
 */
#include "foundation/TesselPreferences.h"

#include "foundation/TesselDateTime.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

namespace velora {
namespace {

// Binary mode keeps line breaks and non-ASCII bytes exactly as passed. The stream is a temporary,
// so the file is closed before the function returns and can be opened by a store at once.
void WriteFile(const std::string& AFileName, const std::string& AText) {
  std::filesystem::create_directories(std::filesystem::path(AFileName).parent_path());
  std::ofstream(AFileName, std::ios::binary) << AText;
}

// A file that cannot be opened gives an empty string, just like an empty file, so tests that care
// about the difference check for existence separately.
std::string FileText(const std::string& AFileName) {
  std::ostringstream Text;
  Text << std::ifstream(AFileName, std::ios::binary).rdbuf();
  return Text.str();
}

// Reads Size() bytes from wherever the stream stands, so it needs a stream positioned at its
// start.
std::string StreamText(TStream& AStream) {
  std::string Text(static_cast<std::size_t>(AStream.Size()), '\0');
  AStream.ReadBuffer(Text.data(), static_cast<std::int64_t>(Text.size()));
  return Text;
}

const TGUID SomeGuid{0x01234567, 0x89AB, 0xCDEF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
// Its text form, checked further down, is "Arial, 10, $FF, [Bold,Italic]": the color is written in
// hex without leading zeros and the styles without their "fs" prefix.
const TFont SomeFont{u"Arial", 0x0000FF, 10, {TFontStyle::fsBold, TFontStyle::fsItalic}};
const std::vector<std::uint8_t> SomeBytes = hex("00 01 02 FF 80");

// --- Every value form, through either store ---------------------------------------------

const double Floats[] = {1.5,
                         0.1 + 0.2, // needs 17 digits
                         -2.5e-7,
                         1e300,
                         std::numeric_limits<double>::denorm_min(),
                         std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity()};
// Scaled amounts count ten-thousandths, so 123456 is 12.3456 and -1 is -0.0001. The two 64-bit
// limits would not both survive a detour through double, which holds only 53 significant bits.
const TCurrency Amounts[] = {TCurrency::FromScaled(123456), TCurrency::FromScaled(-1),
                             TCurrency::FromScaled(std::numeric_limits<std::int64_t>::max()),
                             TCurrency::FromScaled(std::numeric_limits<std::int64_t>::min())};
const std::int32_t Integers[] = {0, -1, std::numeric_limits<std::int32_t>::min(),
                                 std::numeric_limits<std::int32_t>::max()};
// An XML parser turns raw line breaks and tabs inside an attribute into blanks, so the second
// string comes back intact only if they are written as character references. It also holds markup
// characters, both quotes, a surrogate pair and a trailing blank.
const UString Strings[] = {u"", u"Zeile 1\r\nZeile 2\t<&\"'> \u00E4\u00F6\u00FC \U0001F600 ",
                           u"  blanks kept  "};

// Any index other than 0 and 1 gives the zero date-time, so loops over the moments must stop at 3
// to avoid repeating it.
TDateTime SomeMoments(int AIndex) {
  switch (AIndex) {
  case 0:
    return EncodeDateTime(2024, 1, 31, 14, 5, 9, 123);
  case 1:
    return EncodeDateTime(2024, 7, 1, 2, 30, 0, 0); // summer time: kept as the clock shows it
  default:
    return 0;
  }
}

UString Indexed(UStringView AName, std::size_t AIndex) {
  return UString(AName) + IntToStr(static_cast<std::int64_t>(AIndex));
}

// The value names and the key must match those in CheckEveryForm. A failed ASSERT leaves only this
// function; the calling test still goes on to the check.
void WriteEveryForm(TTesselAbstractPreferences& P) {
  ASSERT_TRUE(P.OpenKey(u"\\Werte\\Alle", true));
  P.WriteBinary(u"Binary", SomeBytes.data(), static_cast<std::int32_t>(SomeBytes.size()));
  // A null pointer is passed together with size 0. The value must still be created, which
  // CheckEveryForm tells from a missing one by ValueExists, since ReadBinary gives 0 for both.
  P.WriteBinary(u"Empty", nullptr, 0);
  P.WriteBoolean(u"True", true);
  P.WriteBoolean(u"False", false);
  P.WriteChar(u"Char", u'\u00DF');
  P.WriteChar(u"Angle", u'<');
  for (std::size_t I = 0; I < std::size(Floats); ++I) {
    P.WriteFloat(Indexed(u"Float", I), Floats[I]);
  }
  // Kept out of Floats because NaN never compares equal to itself, so the EXPECT_EQ loop would
  // fail on it; the check uses isnan instead.
  P.WriteFloat(u"NaN", std::numeric_limits<double>::quiet_NaN());
  for (std::size_t I = 0; I < std::size(Amounts); ++I) {
    P.WriteCurrency(Indexed(u"Currency", I), Amounts[I]);
  }
  for (std::size_t I = 0; I < std::size(Integers); ++I) {
    P.WriteInteger(Indexed(u"Integer", I), Integers[I]);
  }
  for (int I = 0; I < 3; ++I) {
    P.WriteDateTime(Indexed(u"DateTime", static_cast<std::size_t>(I)), SomeMoments(I));
  }
  for (std::size_t I = 0; I < std::size(Strings); ++I) {
    P.WriteString(Indexed(u"String", I), Strings[I]);
  }
  P.WriteGuid(u"Guid", SomeGuid);
  P.WriteColor(u"SystemColor", clWindowText);
  P.WriteColor(u"Color", 0x123456);
  P.WriteFont(u"Font", SomeFont);
}

// Each default passed for a stored value differs from that value, so a lookup that fails and falls
// back to the default cannot pass unnoticed. The missing names at the end then check the defaults
// themselves.
void CheckEveryForm(TTesselAbstractPreferences& P) {
  ASSERT_TRUE(P.OpenKey(u"\\Werte\\Alle", false));
  // The buffer is larger than the stored value: ReadBinary must return the stored size, 5, not the
  // 16 offered. Cutting the buffer to 5 bytes then allows a direct comparison with SomeBytes.
  std::vector<std::uint8_t> Buffer(16, 0xEE);
  EXPECT_EQ(P.ReadBinary(u"Binary", Buffer.data(), 16), 5);
  Buffer.resize(5);
  EXPECT_EQ(Buffer, SomeBytes);
  EXPECT_EQ(P.ReadBinary(u"Empty", Buffer.data(), 5), 0);
  EXPECT_TRUE(P.ValueExists(u"Empty"));
  EXPECT_TRUE(P.ReadBoolean(u"True", false));
  EXPECT_FALSE(P.ReadBoolean(u"False", true));
  EXPECT_EQ(P.ReadChar(u"Char", u'?'), u'\u00DF');
  EXPECT_EQ(P.ReadChar(u"Angle", u'?'), u'<');
  for (std::size_t I = 0; I < std::size(Floats); ++I) {
    EXPECT_EQ(P.ReadFloat(Indexed(u"Float", I), 0), Floats[I]) << I;
  }
  EXPECT_TRUE(std::isnan(P.ReadFloat(u"NaN", 0)));
  for (std::size_t I = 0; I < std::size(Amounts); ++I) {
    EXPECT_EQ(P.ReadCurrency(Indexed(u"Currency", I), {}).Scaled(), Amounts[I].Scaled()) << I;
  }
  for (std::size_t I = 0; I < std::size(Integers); ++I) {
    EXPECT_EQ(P.ReadInteger(Indexed(u"Integer", I), 7), Integers[I]) << I;
  }
  for (int I = 0; I < 3; ++I) {
    EXPECT_EQ(P.ReadDateTime(Indexed(u"DateTime", static_cast<std::size_t>(I)), -1), SomeMoments(I))
        << I;
  }
  for (std::size_t I = 0; I < std::size(Strings); ++I) {
    EXPECT_EQ(P.ReadString(Indexed(u"String", I), u"default"), Strings[I]) << I;
  }
  EXPECT_EQ(P.ReadGuid(u"Guid", GUID_NULL), SomeGuid);
  EXPECT_EQ(P.ReadColor(u"SystemColor", 0), clWindowText);
  EXPECT_EQ(P.ReadColor(u"Color", 0), 0x123456);
  TFont Font;
  EXPECT_EQ(P.ReadFont(u"Font", Font), SomeFont);

  // Missing values give the defaults.
  EXPECT_EQ(P.ReadBinary(u"Missing", Buffer.data(), 5), 0);
  EXPECT_TRUE(P.ReadBoolean(u"Missing", true));
  EXPECT_EQ(P.ReadChar(u"Missing", u'?'), u'?');
  EXPECT_EQ(P.ReadFloat(u"Missing", 2.5), 2.5);
  EXPECT_EQ(P.ReadCurrency(u"Missing", TCurrency::FromScaled(5)).Scaled(), 5);
  EXPECT_EQ(P.ReadInteger(u"Missing", 7), 7);
  EXPECT_EQ(P.ReadDateTime(u"Missing", 1.25), 1.25);
  EXPECT_EQ(P.ReadString(u"Missing", u"default"), u"default");
  EXPECT_EQ(P.ReadGuid(u"Missing", SomeGuid), SomeGuid);
  // Differs from the stored font only in its size, so getting 12 back shows that the caller's
  // default was returned and not the value stored under "Font".
  TFont Unchanged = SomeFont;
  Unchanged.Size = 12;
  EXPECT_EQ(P.ReadFont(u"Missing", Unchanged).Size, 12);
}

// Each test runs on its own fixture object, so files and keys made by one test are not seen
// through the Folder of another.
class Preferences : public ::testing::Test {
protected:
  void SetUp() override {
    Environment.Set("VELORA_APPDATA_DIR", Folder.Path() + "/user");
    FileName = Folder.Path() + "/prefs.pref";
  }
  // Does not touch an already open store: two calls give two independent objects over the same
  // file, and the later one sees only what has been saved by then.
  std::unique_ptr<TTesselXMLPreferences> Open(bool NewFile = false) {
    return std::make_unique<TTesselXMLPreferences>(FromUtf8(FileName), NewFile);
  }

  // Members are destroyed in reverse order, so declaring Folder first makes it outlive
  // Environment, whose variable points into it.
  TTempFolder Folder;
  TScopedEnvironment Environment;
  // Read by Open at each call, so a test may assign another path first, as the write failure test
  // does.
  std::string FileName;
};

TEST_F(Preferences, EveryValueFormRoundTripsThroughTheXMLFile) {
  // The temporary store lives until the end of this statement and saves in its destructor, so the
  // file is complete before the next line opens it.
  WriteEveryForm(*Open());
  CheckEveryForm(*Open());
}

TEST_F(Preferences, EveryValueFormRoundTripsThroughTheRegistry) {
  {
    // The inner scope ends the writing object before a second one, opened with read access only,
    // checks the values.
    TTesselRegistryPreferences P(HKEY_CURRENT_USER, KEY_ALL_ACCESS);
    WriteEveryForm(P);
    // The key was opened as "\Werte\Alle", but the registry form reports it without the leading
    // backslash. The XML form returns the path as given, see KeyPaths.
    EXPECT_EQ(P.CurrentKey(), u"Werte\\Alle");
  }
  TTesselRegistryPreferences P(HKEY_CURRENT_USER, KEY_READ);
  CheckEveryForm(P);
}

// --- The XML form ------------------------------------------------------------------------

TEST_F(Preferences, ValueTextsOfTheXMLForm) {
  {
    auto P = Open();
    ASSERT_TRUE(P->OpenKey(u"Werte", true));
    P->WriteBoolean(u"Flag", true);
    P->WriteInteger(u"Zahl", -42);
    // System colors have their high byte set, so as a signed 32-bit integer this one is negative:
    // 0xFF000008 is stored as -16777208.
    P->WriteColor(u"Farbe", clWindowText);
    P->WriteChar(u"Zeichen", u'x');
    P->WriteFloat(u"Faktor", 1.5); // "." although the process settings are German
    P->WriteFloat(u"Genau", 0.1 + 0.2);
    P->WriteFloat(u"Gross", 1e20);
    // 123456 ten-thousandths become "12.3456"; trailing zeros are dropped, so -50000 below becomes
    // "-5" and not "-5.0000".
    P->WriteCurrency(u"Betrag", TCurrency::FromScaled(123456));
    P->WriteCurrency(u"Rund", TCurrency::FromScaled(-50000));
    // The text ends in "Z", yet no time zone shift is applied: 14:05:09.123 is written with the
    // same clock time, and the July value likewise.
    P->WriteDateTime(u"Winter", EncodeDateTime(2024, 1, 31, 14, 5, 9, 123));
    P->WriteDateTime(u"Sommer", EncodeDateTime(2024, 7, 1, 2, 30, 0, 0));
    P->WriteGuid(u"Guid", SomeGuid);
    P->WriteFont(u"Schrift", SomeFont);
    P->WriteBinary(u"Daten", SomeBytes.data(), 3);
    P->WriteString(u"Text", u"a&b");
  }
  // Comparing the whole text also pins the declaration, the indentation and that entries keep the
  // order in which they were written. Binary data is the one kind stored as element content
  // instead of a "Value" attribute: the bytes 00 01 02 give the Base64 text "AAEC".
  EXPECT_EQ(FileText(FileName), R"(<?xml version="1.0" encoding="UTF-8"?>
<Preferences>
  <Werte>
    <Entry Name="Flag" Value="1" />
    <Entry Name="Zahl" Value="-42" />
    <Entry Name="Farbe" Value="-16777208" />
    <Entry Name="Zeichen" Value="x" />
    <Entry Name="Faktor" Value="1.5" />
    <Entry Name="Genau" Value="0.30000000000000004" />
    <Entry Name="Gross" Value="1E20" />
    <Entry Name="Betrag" Value="12.3456" />
    <Entry Name="Rund" Value="-5" />
    <Entry Name="Winter" Value="2024-01-31T14:05:09.123Z" />
    <Entry Name="Sommer" Value="2024-07-01T02:30:00.000Z" />
    <Entry Name="Guid" Value="{01234567-89AB-CDEF-0123-456789ABCDEF}" />
    <Entry Name="Schrift" Value="Arial, 10, $FF, [Bold,Italic]" />
    <Entry Name="Daten">AAEC</Entry>
    <Entry Name="Text" Value="a&amp;b" />
  </Werte>
</Preferences>
)");
}

TEST_F(Preferences, ReadingStoredTexts) {
  WriteFile(FileName, R"(<Preferences><V>
    <Entry Name="256" Value="256"/><Entry Name="2" Value="2"/><Entry Name="Zero" Value="0"/>
    <Entry Name="Hex" Value="$FF"/><Entry Name="Bad" Value="x1"/><Entry Name="Empty" Value=""/>
    <Entry Name="Blob">AAEC</Entry><Entry Name="Comma" Value="1,5"/><Entry Name="Point" Value="1.5"/>
    <Entry Name="Thousands" Value="1.234,5"/><Entry Name="Precise" Value="1.23456"/>
    <Entry Name="Zoned" Value="2024-01-31T14:05:09.123+02:00"/><Entry Name="Day" Value="2024-01-31"/>
    <Entry Name="Word" Value="xyz"/><Entry Name="LowerGuid" Value="{01234567-89ab-cdef-0123-456789abcdef}"/>
    <Entry Name="NoValue"/></V></Preferences>)");
  auto P = Open();
  ASSERT_TRUE(P->OpenKey(u"V", false));
  // Booleans are integers whose low 8 bits decide.
  EXPECT_FALSE(P->ReadBoolean(u"256", true));
  EXPECT_TRUE(P->ReadBoolean(u"2", false));
  EXPECT_FALSE(P->ReadBoolean(u"Zero", true));
  // A leading "$" marks a hexadecimal number, so "$FF" reads as 255.
  EXPECT_EQ(P->ReadInteger(u"Hex", 0), 255);
  // Empty texts and entries without "Value" give the defaults (but a String reads as
  // what is there).
  for (const UStringView Name : {u"Empty", u"Blob", u"NoValue"}) {
    EXPECT_EQ(P->ReadInteger(Name, 7), 7);
    EXPECT_TRUE(P->ReadBoolean(Name, true));
    EXPECT_EQ(P->ReadFloat(Name, 2.5), 2.5);
    EXPECT_EQ(P->ReadCurrency(Name, TCurrency::FromScaled(3)).Scaled(), 3);
    EXPECT_EQ(P->ReadDateTime(Name, 1.5), 1.5);
    EXPECT_EQ(P->ReadChar(Name, u'?'), u'?');
    EXPECT_EQ(P->ReadGuid(Name, SomeGuid), SomeGuid);
  }
  EXPECT_EQ(P->ReadString(u"Empty", u"default"), u"");
  EXPECT_EQ(P->ReadString(u"NoValue", u"default"), u"default");
  // Decimal point and decimal comma both read.
  EXPECT_EQ(P->ReadFloat(u"Comma", 0), 1.5);
  EXPECT_EQ(P->ReadFloat(u"Point", 0), 1.5);
  EXPECT_EQ(P->ReadCurrency(u"Comma", {}).Scaled(), 15000);
  // Digits beyond the fourth decimal are rounded, not cut: 1.23456 is 12345.6 ten-thousandths and
  // reads as 12346.
  EXPECT_EQ(P->ReadCurrency(u"Precise", {}).Scaled(), 12346);
  // A zone suffix is ignored: the clock time is taken as written.
  EXPECT_EQ(P->ReadDateTime(u"Zoned", 0), EncodeDateTime(2024, 1, 31, 14, 5, 9, 123));
  // A date without a time part reads as midnight of that day.
  EXPECT_EQ(P->ReadDateTime(u"Day", 0), EncodeDate(2024, 1, 31));
  // Only the first character of a longer text is taken.
  EXPECT_EQ(P->ReadChar(u"Word", u'?'), u'x');
  EXPECT_EQ(P->ReadGuid(u"LowerGuid", GUID_NULL), SomeGuid);
  // Unlike numbers and dates, a text that is no GUID gives the default and does not raise.
  EXPECT_EQ(P->ReadGuid(u"Word", SomeGuid), SomeGuid);

  // Texts that cannot be converted raise.
  EXPECT_THROW(P->ReadInteger(u"Bad", 0), EConvertError);
  EXPECT_THROW(P->ReadBoolean(u"Bad", false), EConvertError);
  // "1.234,5" holds both separators. It is refused, since accepting either as the decimal
  // separator would mean guessing.
  EXPECT_THROW(P->ReadFloat(u"Thousands", 0), EConvertError);
  EXPECT_THROW(P->ReadCurrency(u"Word", {}), EConvertError);
  EXPECT_THROW(P->ReadDateTime(u"Word", 0), EConvertError);
  // The message is checked too, so this uses a try block; ADD_FAILURE catches the case where
  // nothing is thrown.
  try {
    P->ReadFloat(u"Bad", 0);
    ADD_FAILURE() << "no error";
  } catch (const EConvertError& E) {
    EXPECT_EQ(E.Message(), u"'x1' ist kein g\u00FCltiger Gleitkommawert.");
  }
}

TEST_F(Preferences, KeyPaths) {
  auto P = Open();
  ASSERT_TRUE(P->OpenKey(u"\\Paths", true));
  P->WriteString(u"Data", u"/srv");
  EXPECT_EQ(P->CurrentKey(), u"\\Paths");
  // From the root, "\Paths", "/Paths" and "Paths" are one key, in any case.
  for (const UStringView Key : {u"Paths", u"/paths", u"\\PATHS", u"\\\\Paths\\", u"Paths//"}) {
    P->CloseKey();
    EXPECT_EQ(P->CurrentKey(), u"");
    ASSERT_TRUE(P->OpenKey(Key, false)) << ToUtf8(Key);
    EXPECT_EQ(P->ReadString(u"DATA", u""), u"/srv") << ToUtf8(Key);
    EXPECT_EQ(P->CurrentKey(), Key); // as given, not normalised
  }
  // Relative keys start at the current key; doubled and mixed separators are skipped.
  ASSERT_TRUE(P->OpenKey(u"A//B\\", true));
  // The last key opened in the loop was "Paths//", so the relative path "A//B\" ends up below it
  // and not below the root, which the next check confirms.
  EXPECT_TRUE(P->KeyExists(u"\\Paths\\A\\B"));
  EXPECT_FALSE(P->KeyExists(u"\\A"));
  EXPECT_TRUE(P->KeyExists(u"")); // the root
  // A key without children does not end the path: what lies below is missing, or made.
  EXPECT_FALSE(P->OpenKey(u"\\Paths\\A\\B\\C\\D", false));
  // A failed OpenKey leaves the current key as it was, and CreateKey below makes "C\D" under it
  // without moving there.
  EXPECT_EQ(P->CurrentKey(), u"A//B\\");
  EXPECT_TRUE(P->CreateKey(u"C\\D"));
  EXPECT_EQ(P->CurrentKey(), u"A//B\\");
  EXPECT_TRUE(P->KeyExists(u"\\Paths\\A\\B\\C\\D"));

  // A key holding only values has "sub-keys" but no key names.
  ASSERT_TRUE(P->OpenKey(u"\\Paths", false));
  TStringList Names;
  P->GetKeyNames(Names);
  // The value "Data" in the same key is not listed: only "A" is a key name.
  EXPECT_EQ(Names.Text(), u"A\r\n");
  ASSERT_TRUE(P->OpenKey(u"\\Values", true));
  EXPECT_FALSE(P->HasSubKeys());
  P->WriteInteger(u"One", 1);
  P->WriteInteger(u"Two", 2);
  // Names match in any case, so this overwrites "One" with 3. The entry keeps the spelling it was
  // first written with, as the value names below show.
  P->WriteInteger(u"one", 3); // the same value
  EXPECT_TRUE(P->HasSubKeys());
  // The list still holds "A" from before; a count of 0 therefore also shows that GetKeyNames
  // replaces its content.
  P->GetKeyNames(Names);
  EXPECT_EQ(Names.Count(), 0);
  P->GetValueNames(Names);
  EXPECT_EQ(Names.Text(), u"One\r\nTwo\r\n");
  EXPECT_TRUE(P->DeleteValue(u"ONE"));
  EXPECT_FALSE(P->DeleteValue(u"One"));
  EXPECT_FALSE(P->ValueExists(u"one"));
  EXPECT_TRUE(P->ValueExists(u"two"));
}

TEST_F(Preferences, DeletingKeys) {
  auto P = Open();
  ASSERT_TRUE(P->CreateKey(u"\\A\\B\\C"));
  ASSERT_TRUE(P->CreateKey(u"\\Other"));
  // The current key outside the deleted one stays.
  ASSERT_TRUE(P->OpenKey(u"\\Other", false));
  // Removes only the last key of the path. "\A\B" must remain, because it is opened a few steps
  // later.
  EXPECT_TRUE(P->DeleteKey(u"\\A\\B\\C"));
  EXPECT_EQ(P->CurrentKey(), u"\\Other");
  P->WriteString(u"Still", u"here");
  // Inside it, the root becomes current.
  ASSERT_TRUE(P->OpenKey(u"\\A\\B", false));
  // Deletes the parent of the current key under a differently cased name, so the current key
  // disappears along with it.
  EXPECT_TRUE(P->DeleteKey(u"\\a"));
  EXPECT_EQ(P->CurrentKey(), u"");
  EXPECT_FALSE(P->KeyExists(u"A"));
  EXPECT_FALSE(P->DeleteKey(u"A"));
  // The root cannot be deleted.
  EXPECT_FALSE(P->DeleteKey(u""));
  EXPECT_FALSE(P->DeleteKey(u"\\"));
  P->WriteString(u"AtRoot", u"x");
  // The old store must be freed before Open runs. With the assignment alone, the new store would
  // load the file before the old one had saved its changes.
  P.reset();
  P = Open();
  EXPECT_EQ(P->ReadString(u"AtRoot", u""), u"x");
  EXPECT_TRUE(P->OpenKey(u"Other", false));
  EXPECT_EQ(P->ReadString(u"Still", u""), u"here");
  EXPECT_FALSE(P->KeyExists(u"\\A"));
}

TEST_F(Preferences, BinaryValues) {
  auto P = Open();
  P->WriteBinary(u"Blob", SomeBytes.data(), 5);
  std::uint8_t Small[2] = {0xEE, 0xEE};
  // The return value is the full stored size, 5, although only the 2 bytes that fit are copied. A
  // caller can thus detect a short buffer, or ask for the size with a null buffer of size 0 as
  // below.
  EXPECT_EQ(P->ReadBinary(u"Blob", Small, 2), 5);
  EXPECT_EQ(Small[0], 0x00);
  EXPECT_EQ(Small[1], 0x01);
  EXPECT_EQ(P->ReadBinary(u"Blob", nullptr, 0), 5);
  EXPECT_EQ(P->ReadInteger(u"Blob", 9), 9); // no "Value" attribute
  // Writing another kind replaces the content, and back.
  P->WriteString(u"Blob", u"text");
  // The string took the place of the binary content, so there are no bytes left to read; in the
  // other direction, ReadString falls back to its default.
  EXPECT_EQ(P->ReadBinary(u"Blob", Small, 2), 0);
  P->WriteBinary(u"Blob", SomeBytes.data(), 1);
  EXPECT_EQ(P->ReadString(u"Blob", u"none"), u"none");
  EXPECT_EQ(P->ReadBinary(u"Blob", Small, 2), 1);
  EXPECT_THROW(P->WriteBinary(u"Blob", SomeBytes.data(), -1), EArgumentOutOfRangeException);
}

// --- Files -------------------------------------------------------------------------------

TEST_F(Preferences, TheFileIsWrittenWhenChangedAndFreed) {
  // A missing file is no error, and nothing is written without a change.
  Open()->ReadString(u"X", u"");
  EXPECT_FALSE(std::filesystem::exists(FileName));
  // A key alone is a change.
  Open()->CreateKey(u"\\Only\\A Key");
  ASSERT_TRUE(std::filesystem::exists(FileName));
  EXPECT_TRUE(Open()->KeyExists(u"Only\\a key"));

  // FlushBuffer writes and clears the mark; the destructor then writes nothing.
  auto P = Open();
  P->WriteString(u"Name", u"first");
  P->FlushBuffer();
  const std::string Written = FileText(FileName);
  EXPECT_NE(Written.find("first"), std::string::npos);
  EXPECT_EQ(StreamText(*P->AsStream()), Written);
  // With the file gone, a second save by the destructor would create it again. Its absence after
  // the reset proves that FlushBuffer cleared the pending change.
  std::filesystem::remove(FileName);
  P.reset();
  EXPECT_FALSE(std::filesystem::exists(FileName));

  // A new file over an existing one replaces it on the first change only.
  WriteFile(FileName, "<Preferences><Old/></Preferences>");
  // Opened as new but never changed, so the old content must stay on disk even though the store
  // itself starts empty.
  Open(true)->ReadString(u"X", u"");
  EXPECT_EQ(FileText(FileName), "<Preferences><Old/></Preferences>");
  {
    auto Fresh = Open(true);
    EXPECT_FALSE(Fresh->KeyExists(u"Old"));
    Fresh->WriteInteger(u"New", 1);
  }
  auto Reloaded = Open();
  EXPECT_FALSE(Reloaded->KeyExists(u"Old"));
  EXPECT_EQ(Reloaded->ReadInteger(u"New", 0), 1);
}

TEST_F(Preferences, ALoadedFileKeepsItsRootAndComments) {
  // In ISO-8859-1 the letter U+00E4 is the single byte E4. The single quotes, the odd layout and
  // the root name "Config" differ from what the store itself would write.
  WriteFile(FileName, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                      "<!-- hand-written -->\n<Config><Logs><Entry Name='A' Value='\xE4'/></Logs>"
                      "</Config>");
  {
    auto P = Open();
    ASSERT_TRUE(P->OpenKey(u"Logs", false));
    EXPECT_EQ(P->ReadString(u"A", u""), u"\u00E4");
    P->WriteString(u"B", u"\u00F6");
  }
  // Saving always turns to UTF-8, so E4 becomes the two bytes C3 A4 and the declaration changes
  // with it. Quotes and indentation are normalised, while the comment and the root name are kept.
  EXPECT_EQ(FileText(FileName), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "<!-- hand-written -->\n"
                                "<Config>\n"
                                "  <Logs>\n"
                                "    <Entry Name=\"A\" Value=\"\xC3\xA4\" />\n"
                                "    <Entry Name=\"B\" Value=\"\xC3\xB6\" />\n"
                                "  </Logs>\n"
                                "</Config>\n");
}

TEST_F(Preferences, KeyNamesThatAreNoXMLNamesSurvive) {
  // Blanks, a leading digit and "<" are not allowed in an XML element name, and "Entry" is the
  // element the store uses for values. All of them must come back unchanged and in the order of
  // creation.
  const UStringView Names[] = {u"Halden Systems", u"Gr\u00F6\u00DFe", u"Entry", u"1st", u"a<b"};
  {
    auto P = Open();
    for (const UStringView Name : Names) {
      ASSERT_TRUE(P->OpenKey(UString(u"\\") + UString(Name), true));
      P->WriteString(u"Name", Name);
    }
  }
  auto P = Open();
  TStringList Keys;
  P->GetKeyNames(Keys);
  ASSERT_EQ(Keys.Count(), 5);
  for (std::int32_t I = 0; I < Keys.Count(); ++I) {
    EXPECT_EQ(Keys[I], Names[I]);
    ASSERT_TRUE(P->OpenKey(UString(u"\\") + Keys[I], false));
    EXPECT_EQ(P->ReadString(u"Name", u""), Names[I]);
  }
  // Back at the root, where no value was written: none of the key names above, "Entry" in
  // particular, may show up as a value there.
  P->CloseKey();
  EXPECT_FALSE(P->ValueExists(u"Name"));
}

TEST_F(Preferences, FilesThatCannotBeReadRaise) {
  const struct {
    const char* Text;
    const char16_t* Reason;
  } Broken[] = {
      {"<Preferences><Open></Preferences>", u"ist keine g\u00FCltige XML-Datei"},
      {"", u"ist keine g\u00FCltige XML-Datei"},
      {"no xml", u"ist keine g\u00FCltige XML-Datei"},
  };
  for (const auto& B : Broken) {
    WriteFile(FileName, B.Text);
    try {
      Open();
      ADD_FAILURE() << "no error for " << B.Text;
    } catch (const ETesselPreferencesError& E) {
      EXPECT_NE(E.Message().find(u"\"" + FromUtf8(FileName) + u"\" " + B.Reason), UString::npos)
          << E.what();
    }
    // Nothing is written over them.
    EXPECT_EQ(FileText(FileName), B.Text);
  }
  // One byte over the limit is enough to be refused. The message names the limit, 16777216 bytes,
  // and not the actual size.
  std::filesystem::resize_file(FileName, platform::MaxPreferencesFileSize + 1);
  try {
    Open();
    ADD_FAILURE() << "no error for a large file";
  } catch (const ETesselPreferencesError& E) {
    EXPECT_NE(E.Message().find(u"die Datei ist gr\u00F6\u00DFer als 16777216 Bytes"), UString::npos)
        << E.what();
  }
  std::filesystem::remove(FileName);
  // A directory under the file's name exists but cannot be read as a file, so this must raise and
  // not count as a missing file.
  std::filesystem::create_directory(FileName);
  EXPECT_THROW(Open(), ETesselPreferencesError);
  // As a new file, nothing is read.
  EXPECT_NO_THROW(Open(true));
}

TEST_F(Preferences, AGivenSizeLimitRefusesLargerFiles) {
  const std::string Text = "<Preferences><A><Entry Name=\"V\" Value=\"1\"/></A></Preferences>";
  WriteFile(FileName, Text);
  const auto Size = static_cast<std::int64_t>(Text.size());
  {
    // The limit is inclusive: a file of exactly Size bytes loads, and with a limit one byte lower
    // it is refused.
    TTesselXMLPreferences AtLimit(FromUtf8(FileName), false, Size);
    ASSERT_TRUE(AtLimit.OpenKey(u"A", false));
    EXPECT_EQ(AtLimit.ReadInteger(u"V", 0), 1);
  }
  try {
    TTesselXMLPreferences Below(FromUtf8(FileName), false, Size - 1);
    ADD_FAILURE() << "no error";
  } catch (const ETesselPreferencesError& E) {
    EXPECT_NE(E.Message().find(u"kann nicht gelesen werden: die Datei ist gr\u00F6\u00DFer als " +
                               IntToStr(Size - 1) + u" Bytes"),
              UString::npos)
        << E.what();
  }
  // Beyond what any store loads, the message still names the given limit.
  std::filesystem::resize_file(FileName, TTesselXMLPreferences::MaxFileSize + 1);
  try {
    TTesselXMLPreferences Large(FromUtf8(FileName), false, 1024);
    ADD_FAILURE() << "no error for a large file";
  } catch (const ETesselPreferencesError& E) {
    EXPECT_NE(E.Message().find(u"gr\u00F6\u00DFer als 1024 Bytes"), UString::npos) << E.what();
  }
  EXPECT_EQ(std::filesystem::file_size(FileName),
            static_cast<std::uintmax_t>(TTesselXMLPreferences::MaxFileSize + 1));
  // Valid limits run from 0 to MaxFileSize. The file is still too large at this point, so getting
  // the argument error shows that the limit is checked before the file's size.
  for (const std::int64_t Limit : {std::int64_t{-1}, TTesselXMLPreferences::MaxFileSize + 1}) {
    EXPECT_THROW(TTesselXMLPreferences(FromUtf8(FileName), false, Limit),
                 EArgumentOutOfRangeException);
  }
}

// Filled by RecordCleanupError, a free function that has no access to the fixture.
std::string GCleanupContext;
void RecordCleanupError(std::string_view AContext, std::string_view) noexcept {
  GCleanupContext = AContext;
}

TEST_F(Preferences, WriteFailuresRaiseFromFlushBuffer) {
  // The folder "missing" is never created. Opening still succeeds, because a missing file is no
  // error, and the failure appears only when the store is written.
  FileName = Folder.Path() + "/missing/prefs.pref";
  auto P = Open();
  P->WriteInteger(u"A", 1);
  try {
    P->FlushBuffer();
    ADD_FAILURE() << "no error";
  } catch (const ETesselPreferencesError& E) {
    EXPECT_NE(E.Message().find(u"kann nicht geschrieben werden"), UString::npos) << E.what();
  }
  // Freeing cannot raise: the failure goes to the cleanup error handler.
  const TTesselCleanupErrorHandler Old = GetCleanupErrorHandler();
  SetCleanupErrorHandler(&RecordCleanupError);
  P.reset();
  SetCleanupErrorHandler(Old);
  EXPECT_EQ(GCleanupContext, "TTesselXMLPreferences");
}

// --- The registry form -------------------------------------------------------------------

TEST_F(Preferences, RegistryKindsAndFallbacks) {
  {
    TTesselRegistryPreferences P(HKEY_CURRENT_USER, KEY_ALL_ACCESS);
    ASSERT_TRUE(P.OpenKey(u"Software\\Halden Systems", true));
    P.WriteInteger(u"Integer", 5);
    P.WriteColor(u"Color", clWindowText);
    P.WriteBoolean(u"Boolean", true);
    P.WriteString(u"String", u"s");
    P.WriteChar(u"Char", u'c');
    P.WriteGuid(u"Guid", SomeGuid);
    P.WriteFont(u"Font", SomeFont);
    P.WriteFloat(u"Float", 1.5);
    P.WriteDateTime(u"DateTime", 1.5);
    P.WriteCurrency(u"Currency", TCurrency::FromScaled(15000));
    P.WriteBinary(u"Binary", SomeBytes.data(), 2);
  }
  // Reads the stored values through the lower-level store, so the data kinds and raw texts are
  // checked without the conversions of the preferences class. The writing object is already gone
  // at this point.
  platform::TRegistryStore Store;
  ASSERT_EQ(Store.Load(HKEY_CURRENT_USER), platform::TRegistryStore::TLoadResult::lrLoaded);
  ASSERT_TRUE(Store.OpenKey("Software\\Halden Systems"));
  // Binary values appear as Base64 of their little-endian bytes. The amount 15000 is 0x3A98,
  // stored as 98 3A and six zero bytes, which gives "mDoAAAAAAAA=".
  const struct {
    const char* Name;
    TRegDataType Type;
    const char* Text;
  } Stored[] = {
      {"Integer", TRegDataType::rdInteger, "5"},
      {"Color", TRegDataType::rdInteger, "-16777208"},
      {"Boolean", TRegDataType::rdInteger, "1"},
      {"String", TRegDataType::rdString, "s"},
      {"Char", TRegDataType::rdString, "c"},
      {"Guid", TRegDataType::rdString, "{01234567-89AB-CDEF-0123-456789ABCDEF}"},
      {"Font", TRegDataType::rdString, "Arial, 10, $FF, [Bold,Italic]"},
      {"Float", TRegDataType::rdBinary, "AAAAAAAA+D8="}, // the double 1.5
      {"DateTime", TRegDataType::rdBinary, "AAAAAAAA+D8="},
      {"Currency", TRegDataType::rdBinary, "mDoAAAAAAAA="}, // 15000
      {"Binary", TRegDataType::rdBinary, "AAE="},
  };
  for (const auto& S : Stored) {
    platform::TRegValue Value;
    ASSERT_TRUE(Store.ReadValue(S.Name, Value)) << S.Name;
    EXPECT_EQ(Value.DataType, S.Type) << S.Name;
    EXPECT_EQ(Value.Text, S.Text) << S.Name;
  }

  // A value of another kind reads as the default; only ReadBinary raises.
  TTesselRegistryPreferences P(HKEY_CURRENT_USER, KEY_ALL_ACCESS);
  ASSERT_TRUE(P.OpenKey(u"\\Software\\Halden Systems", false));
  EXPECT_EQ(P.ReadInteger(u"String", 7), 7);
  EXPECT_TRUE(P.ReadBoolean(u"Float", true));
  EXPECT_EQ(P.ReadFloat(u"Integer", 2.5), 2.5);
  EXPECT_EQ(P.ReadFloat(u"Binary", 2.5), 2.5); // binary, but not 8 bytes
  EXPECT_EQ(P.ReadDateTime(u"String", 3.5), 3.5);
  EXPECT_EQ(P.ReadCurrency(u"Integer", TCurrency::FromScaled(9)).Scaled(), 9);
  EXPECT_EQ(P.ReadString(u"Integer", u"default"), u"default");
  EXPECT_EQ(P.ReadChar(u"Float", u'?'), u'?');
  // "Char" has the right data kind, a string, but its text "c" is no GUID, so the default is
  // returned here as well.
  EXPECT_EQ(P.ReadGuid(u"Char", SomeGuid), SomeGuid);
  TFont Font = SomeFont;
  Font.Size = 12;
  EXPECT_EQ(P.ReadFont(u"Integer", Font).Size, 12);
  std::uint8_t Buffer[8];
  // The wrong kind raises here, while a missing value, as in the next line, just gives 0.
  EXPECT_THROW(P.ReadBinary(u"String", Buffer, 8), ERegistryException);
  EXPECT_EQ(P.ReadBinary(u"Missing", Buffer, 8), 0);
}

TEST_F(Preferences, RegistryKeysAndRights) {
  TTesselRegistryPreferences P(HKEY_CURRENT_USER, KEY_ALL_ACCESS);
  // CreateKey makes the whole path but does not open it, so the current key stays the root.
  ASSERT_TRUE(P.CreateKey(u"A\\B"));
  EXPECT_EQ(P.CurrentKey(), u"");
  ASSERT_TRUE(P.OpenKey(u"A", false));
  P.WriteInteger(u"V", 1);
  // Values are no sub-keys in the registry.
  TStringList Names;
  // Differs from the XML form, where a key holding only values already reports sub-keys. Here
  // HasSubKeys turns false as soon as "B" is deleted.
  P.GetKeyNames(Names);
  EXPECT_EQ(Names.Text(), u"B\r\n");
  P.GetValueNames(Names);
  EXPECT_EQ(Names.Text(), u"V\r\n");
  EXPECT_TRUE(P.HasSubKeys());
  EXPECT_TRUE(P.DeleteKey(u"B"));
  EXPECT_FALSE(P.HasSubKeys());
  EXPECT_FALSE(P.DeleteKey(u"B"));
  EXPECT_TRUE(P.DeleteValue(u"v"));
  EXPECT_FALSE(P.ValueExists(u"V"));

  // Read-only access: reads work, nothing is created or written.
  TTesselRegistryPreferences ReadOnly(HKEY_CURRENT_USER, KEY_READ);
  // Asking for creation without write access returns false and does not raise. An existing key
  // opens even with the create flag set, because nothing has to be made.
  EXPECT_FALSE(ReadOnly.OpenKey(u"New", true));
  // P is still alive, so the key it created is visible to a second object without P being freed
  // first.
  EXPECT_TRUE(ReadOnly.OpenKey(u"A", true));
  EXPECT_THROW(ReadOnly.WriteInteger(u"V", 2), ERegistryException);
  // "V" was deleted through P above, so the default 3 comes back; it also shows that the refused
  // write stored nothing.
  EXPECT_EQ(ReadOnly.ReadInteger(u"V", 3), 3);
}

} // namespace
} // namespace velora
