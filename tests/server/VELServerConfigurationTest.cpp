/*
 * Checks how the server's configuration and options are created, changed, saved as XML and loaded
 * at start-up, and how the language file that belongs to the options is found and read. The
 * fixture first fills the machine store, then computes the installation paths, and the settings
 * objects take their file names and first values from there. A value can come from three sources
 * that must be kept apart: the initial value of a new object, the write default that is left out
 * of the file, and the read default used for an element that is absent. A file that cannot be
 * loaded yields the initial values plus a recorded and logged failure.
 */
#include "server/VELServerConfiguration.h"

#include "foundation/TesselFilePath.h"
#include "foundation/TesselI18n.h"

#include "ServerTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace velora {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using TConfiguration = TVELServerConfiguration;

// Binary mode keeps line ends as they are in the file. A file that cannot be opened gives an empty
// text, not an error, so a check that something is absent needs another check that the file has
// content.
std::string ReadText(const std::string& AFileName) {
  std::ifstream In(AFileName, std::ios::binary);
  std::ostringstream Text;
  Text << In.rdbuf();
  return Text.str();
}

// The parent folders are created first because an ofstream does not create them. The stream is a
// temporary, so the file is flushed and closed before the function returns and can be loaded at
// once.
void WriteText(const std::string& AFileName, const std::string& AText) {
  std::filesystem::create_directories(std::filesystem::path(AFileName).parent_path());
  std::ofstream(AFileName, std::ios::binary | std::ios::trunc) << AText;
}

// An installation with a workspace folder and a product language in the
// machine store.
class SettingsTest : public ::testing::Test {
protected:
  // The store is filled before Compute runs, so the values are in place when the paths are worked
  // out. Tests rely on both: /srv/velora/data is the initial data folder and EN the product
  // language.
  void SetUp() override {
    TTestInstallation::PutString(HKEY_LOCAL_MACHINE, u"Server", u"WorkspaceFolder",
                                 u"/srv/velora/data");
    TTestInstallation::PutString(HKEY_LOCAL_MACHINE, u"Server", u"ProductLanguage", u"EN");
    Paths = Installation.Compute();
  }

  std::string ConfigurationFile() const { return ToUtf8(Paths.ServerConfigurationFile); }
  std::string OptionsFile() const { return ToUtf8(Paths.ServerOptionsFile); }

  // Saved to its file and read back through the start-up.
  TTesselDataPtr<TConfiguration> RoundTrip(TConfiguration& AConfiguration) {
    // The raw text is kept in Saved next to the object read back, so a test can check the element
    // names in the file as well as the values.
    AConfiguration.SaveToFile();
    Saved = ReadText(ConfigurationFile());
    TTesselDataPtr<TConfiguration> Read = LoadServerConfiguration(Paths);
    // ASSERT macros work only in functions returning void, hence EXPECT. A failed load would hand
    // back the initial values and could look like a successful round trip, so it is reported here.
    EXPECT_FALSE(Read->LoadFailure().Failed) << ToUtf8(Read->LoadFailure().Message);
    return Read;
  }

  // A new fixture object is made for each test, so neither the installation nor the saved text
  // carries over to the next one.
  TTestInstallation Installation;
  TVELInstallationPaths Paths;
  std::string Saved;
};

// --- Configuration: the three kinds of default -----------------------------------------------

TEST_F(SettingsTest, AConfigurationNotLoadedHoldsTheInitialValues) {
  // Nothing is read from disk here. The folders come from the installation, the other values are
  // fixed.
  const auto Configuration = TConfiguration::Create(Paths);
  EXPECT_EQ(Configuration->FileName(), Paths.ServerConfigurationFile);
  EXPECT_EQ(Configuration->DataFolder(), u"/srv/velora/data");
  EXPECT_EQ(Configuration->HTMLFormatsFile(), Paths.HTMLFormatsFile);
  EXPECT_EQ(Configuration->HTMLFolder(), Paths.HTMLFolder);
  EXPECT_EQ(Configuration->LocalHost(), u"0.0.0.0");
  EXPECT_EQ(Configuration->LocalPort(), 8100);
  EXPECT_EQ(Configuration->MessageCSSFile(), TConfiguration::DefaultMessageCSSFile());
  EXPECT_EQ(Configuration->RemoveBackupAfter(), 30);
  EXPECT_TRUE(Configuration->SaveBackup());
  EXPECT_FALSE(Configuration->SendHTML());
  EXPECT_FALSE(Configuration->SendReminder());
  EXPECT_FALSE(Configuration->SendReminderAtStartOfDay());
  EXPECT_EQ(Configuration->SendTime(), 0);
  EXPECT_FALSE(Configuration->SensitiveForFileChanges());
  // Filling in the initial values does not count as a change.
  EXPECT_FALSE(Configuration->Modified());
  EXPECT_FALSE(Configuration->LoadFailure().Failed);
}

TEST_F(SettingsTest, TheDefaultStyleSheetIsAnAbsoluteURL) {
  const std::string URL = ToUtf8(TConfiguration::DefaultMessageCSSFile());
  // Either scheme is accepted, and the length check below makes sure that something follows it.
  EXPECT_TRUE(URL.rfind("https://", 0) == 0 || URL.rfind("http://", 0) == 0) << URL;
  EXPECT_GT(URL.size(), std::string("https://").size());
}

TEST_F(SettingsTest, TheInitialValuesAreWrittenWhereTheyDifferFromTheWriteDefaults) {
  // Only these four initial values differ from their write defaults, which are empty. Host, port
  // and the other values equal theirs and stay out of the file, as the next test shows.
  const auto Configuration = TConfiguration::Create(Paths);
  const auto Read = RoundTrip(*Configuration);
  EXPECT_THAT(Saved, HasSubstr("<DataFolder>/srv/velora/data</DataFolder>"));
  EXPECT_THAT(
      Saved, HasSubstr("<HTMLFormatsFile>" + ToUtf8(Paths.HTMLFormatsFile) + "</HTMLFormatsFile>"));
  EXPECT_THAT(Saved, HasSubstr("<HTMLFolder>" + ToUtf8(Paths.HTMLFolder) + "</HTMLFolder>"));
  // Only the opening tag is looked for; the value itself is checked through the object read back.
  EXPECT_THAT(Saved, HasSubstr("<MessageCSSFile>"));
  EXPECT_EQ(Read->DataFolder(), Configuration->DataFolder());
  EXPECT_EQ(Read->HTMLFormatsFile(), Configuration->HTMLFormatsFile());
  EXPECT_EQ(Read->HTMLFolder(), Configuration->HTMLFolder());
  EXPECT_EQ(Read->MessageCSSFile(), TConfiguration::DefaultMessageCSSFile());
}

TEST_F(SettingsTest, ValuesEqualToTheWriteDefaultsAreNotWrittenAndReadAsTheReadDefaults) {
  auto Configuration = TConfiguration::Create(Paths);
  // Empty is the write default of these four. The other values of a new object already equal their
  // write defaults, so nothing is left to write.
  Configuration->SetDataFolder(u"");
  Configuration->SetHTMLFormatsFile(u"");
  Configuration->SetHTMLFolder(u"");
  Configuration->SetMessageCSSFile(u"");
  const auto Read = RoundTrip(*Configuration);
  // The tag is searched without its closing bracket, so an element with attributes or without
  // content would be found as well. CreateBackup is the name SaveBackup is stored under; the
  // property's own name must not appear either.
  for (const char* Tag :
       {"DataFolder", "HTMLFormatsFile", "HTMLFolder", "LocalHost", "LocalPort", "MessageCSSFile",
        "RemoveBackupAfter", "CreateBackup", "SaveBackup", "SendHTML", "SendReminder",
        "SendReminderAtStartOfDay", "SendTime", "SensitiveForFileChanges"}) {
    EXPECT_THAT(Saved, Not(HasSubstr(std::string("<") + Tag))) << Tag;
  }
  // Shows that a file was really written; the searches above would also succeed on an empty text.
  EXPECT_THAT(Saved, HasSubstr("<Storage>"));
  // The folders read back empty, not as the installation's; the empty style
  // sheet reads back as the default one.
  EXPECT_EQ(Read->DataFolder(), u"");
  EXPECT_EQ(Read->HTMLFormatsFile(), u"");
  EXPECT_EQ(Read->HTMLFolder(), u"");
  EXPECT_EQ(Read->MessageCSSFile(), TConfiguration::DefaultMessageCSSFile());
  EXPECT_EQ(Read->LocalHost(), u"0.0.0.0");
  EXPECT_EQ(Read->LocalPort(), 8100);
  EXPECT_EQ(Read->RemoveBackupAfter(), 30);
  EXPECT_TRUE(Read->SaveBackup());
  // With an empty data folder the users file is a bare name without a leading slash.
  EXPECT_EQ(Read->UsersFile(), u"velora.users");
}

TEST_F(SettingsTest, AFileWithoutValuesGivesTheReadDefaults) {
  // The file exists but holds no values, which is not the same as a missing file: here the folders
  // read as empty, whereas without a file they are those of the installation.
  WriteText(ConfigurationFile(), "<?xml version=\"1.0\"?><Storage/>");
  const auto Read = LoadServerConfiguration(Paths);
  ASSERT_FALSE(Read->LoadFailure().Failed) << ToUtf8(Read->LoadFailure().Message);
  EXPECT_EQ(Read->DataFolder(), u"");
  EXPECT_EQ(Read->HTMLFormatsFile(), u"");
  EXPECT_EQ(Read->HTMLFolder(), u"");
  EXPECT_EQ(Read->LocalHost(), u"0.0.0.0");
  EXPECT_EQ(Read->LocalPort(), 8100);
  EXPECT_EQ(Read->MessageCSSFile(), TConfiguration::DefaultMessageCSSFile());
  EXPECT_EQ(Read->RemoveBackupAfter(), 30);
  EXPECT_TRUE(Read->SaveBackup());
  EXPECT_FALSE(Read->SendHTML());
  EXPECT_EQ(Read->SendTime(), 0);
  // Values taken over while loading do not mark the object as modified.
  EXPECT_FALSE(Read->Modified());
}

// One stored value set away from its default: the element written and the
// value read back.
struct TStoredValueCase {
  // Becomes part of the test's name, so it must be unique in the list and consist of letters,
  // digits or underscores.
  const char* Name;
  // Must set something other than the initial value, since the test expects Modified afterwards
  // and an equal value would not be written.
  std::function<void(TConfiguration&)> Set;
  // The complete element as it stands in the file, tags included, so that both key and number
  // format are fixed.
  const char* Element;
  std::function<bool(const TConfiguration&)> ReadBack;
};

// The list is built on the first call and lives until the program ends, so the reference stays
// valid.
const std::vector<TStoredValueCase>& StoredValueCases() {
  // The first case checks the encoding: the single UTF-16 unit 00E4 must reach the file as the two
  // bytes C3 A4. The blank after it also ends the hex escape, which would otherwise take the b as
  // a further digit.
  static const std::vector<TStoredValueCase> Cases = {
      {"DataFolder", [](TConfiguration& C) { C.SetDataFolder(u"/data/\u00E4 b"); },
       "<DataFolder>/data/\xC3\xA4 b</DataFolder>",
       [](const TConfiguration& C) {
         return C.DataFolder() == u"/data/\u00E4 b";
       }},
      {"HTMLFormatsFile", [](TConfiguration& C) { C.SetHTMLFormatsFile(u"formats.hfm"); },
       "<HTMLFormatsFile>formats.hfm</HTMLFormatsFile>",
       [](const TConfiguration& C) {
         return C.HTMLFormatsFile() == u"formats.hfm";
       }},
      {"HTMLFolder", [](TConfiguration& C) { C.SetHTMLFolder(u"/web"); },
       "<HTMLFolder>/web</HTMLFolder>",
       [](const TConfiguration& C) {
         return C.HTMLFolder() == u"/web";
       }},
      {"LocalHost", [](TConfiguration& C) { C.SetLocalHost(u"127.0.0.1"); },
       "<LocalHost>127.0.0.1</LocalHost>",
       [](const TConfiguration& C) {
         return C.LocalHost() == u"127.0.0.1";
       }},
      {"LocalPort", [](TConfiguration& C) { C.SetLocalPort(8101); }, "<LocalPort>8101</LocalPort>",
       [](const TConfiguration& C) {
         return C.LocalPort() == 8101;
       }},
      {"MessageCSSFile",
       [](TConfiguration& C) { C.SetMessageCSSFile(u"https://school.example/m.css"); },
       "<MessageCSSFile>https://school.example/m.css</MessageCSSFile>",
       [](const TConfiguration& C) {
         return C.MessageCSSFile() == u"https://school.example/m.css";
       }},
      {"RemoveBackupAfter", [](TConfiguration& C) { C.SetRemoveBackupAfter(-1); },
       "<RemoveBackupAfter>-1</RemoveBackupAfter>",
       [](const TConfiguration& C) {
         // A negative number must survive the round trip unchanged.
         return C.RemoveBackupAfter() == -1;
       }},
      {"SaveBackup", [](TConfiguration& C) { C.SetSaveBackup(false); },
       "<CreateBackup>0</CreateBackup>",
       [](const TConfiguration& C) {
         // The property is called SaveBackup, but its element is CreateBackup. The default is
         // true, so false is the value that gets written, as 0.
         return !C.SaveBackup();
       }},
      {"SendHTML", [](TConfiguration& C) { C.SetSendHTML(true); }, "<SendHTML>1</SendHTML>",
       [](const TConfiguration& C) {
         return C.SendHTML();
       }},
      {"SendReminder", [](TConfiguration& C) { C.SetSendReminder(true); },
       "<SendReminder>1</SendReminder>",
       [](const TConfiguration& C) {
         return C.SendReminder();
       }},
      {"SendReminderAtStartOfDay", [](TConfiguration& C) { C.SetSendReminderAtStartOfDay(true); },
       "<SendReminderAtStartOfDay>1</SendReminderAtStartOfDay>",
       [](const TConfiguration& C) {
         return C.SendReminderAtStartOfDay();
       }},
      {"SendTime", [](TConfiguration& C) { C.SetSendTime(0.75); },
       "<SendTime>18:00:00.000Z</SendTime>",
       [](const TConfiguration& C) {
         // The time is a fraction of a day: 0.75 times 24 hours is 18:00. The fraction has an
         // exact binary form, so the values can be compared with ==.
         return C.SendTime() == 0.75;
       }},
      {"SensitiveForFileChanges", [](TConfiguration& C) { C.SetSensitiveForFileChanges(true); },
       "<SensitiveForFileChanges>1</SensitiveForFileChanges>",
       [](const TConfiguration& C) {
         return C.SensitiveForFileChanges();
       }},
  };
  return Cases;
}

// GoogleTest finds this function through the namespace of its argument and prints the case by
// name; without it a failure would show the raw bytes of the struct.
void PrintTo(const TStoredValueCase& ACase, std::ostream* AStream) {
  *AStream << ACase.Name;
}

class StoredValueTest : public SettingsTest,
                        public ::testing::WithParamInterface<TStoredValueCase> {};

// The file text and the value read back are checked separately. If writing and reading used the
// same wrong key, the round trip alone would still succeed.
TEST_P(StoredValueTest, IsWrittenUnderItsKeyAndReadBack) {
  auto Configuration = TConfiguration::Create(Paths);
  GetParam().Set(*Configuration);
  EXPECT_TRUE(Configuration->Modified());
  const auto Read = RoundTrip(*Configuration);
  EXPECT_THAT(Saved, HasSubstr(GetParam().Element));
  EXPECT_TRUE(GetParam().ReadBack(*Read));
  EXPECT_FALSE(Read->Modified());
}

// The last argument names each test after its case instead of its index, so a failure shows the
// affected value directly.
INSTANTIATE_TEST_SUITE_P(Keys, StoredValueTest, ::testing::ValuesIn(StoredValueCases()),
                         [](const ::testing::TestParamInfo<TStoredValueCase>& AInfo) {
                           return std::string(AInfo.param.Name);
                         });

// --- Setters: Modified only on a real change -----------------------------------------------------

struct TSetterCase {
  const char* Name;
  // Sets the value a new configuration already holds, so it must stay without effect.
  std::function<void(TConfiguration&)> SetEqual;
  // Differs from the initial value as little as is useful, to show how strict the comparison in
  // the setter is.
  std::function<void(TConfiguration&)> SetDifferent;
};

const std::vector<TSetterCase>& SetterCases() {
  static const std::vector<TSetterCase> Cases = {
      {"DataFolder", [](TConfiguration& C) { C.SetDataFolder(u"/srv/velora/data"); },
       [](TConfiguration& C) {
         // Differs in the case of one letter only: folder names are compared case-sensitively.
         C.SetDataFolder(u"/srv/velora/Data");
       }},
      {"HTMLFormatsFile",
       [](TConfiguration& C) { C.SetHTMLFormatsFile(UString(C.HTMLFormatsFile())); },
       [](TConfiguration& C) {
         // A trailing blank counts as a change, so the setter must not trim. The equal case passes
         // a copy, which shows that content is compared and not the address of the string.
         C.SetHTMLFormatsFile(C.HTMLFormatsFile() + u" ");
       }},
      {"HTMLFolder", [](TConfiguration& C) { C.SetHTMLFolder(UString(C.HTMLFolder())); },
       [](TConfiguration& C) {
         C.SetHTMLFolder(u"");
       }},
      {"LocalHost", [](TConfiguration& C) { C.SetLocalHost(u"0.0.0.0"); },
       [](TConfiguration& C) {
         C.SetLocalHost(u"0.0.0.1");
       }},
      {"LocalPort", [](TConfiguration& C) { C.SetLocalPort(8100); },
       [](TConfiguration& C) {
         C.SetLocalPort(8101);
       }},
      {"MessageCSSFile",
       [](TConfiguration& C) { C.SetMessageCSSFile(TConfiguration::DefaultMessageCSSFile()); },
       [](TConfiguration& C) {
         // Only the first letter of the scheme is changed to upper case. The two addresses mean
         // the same to a browser, yet the setter treats them as different texts.
         UString Upper(TConfiguration::DefaultMessageCSSFile());
         Upper[0] = u'H';
         C.SetMessageCSSFile(Upper);
       }},
      {"RemoveBackupAfter", [](TConfiguration& C) { C.SetRemoveBackupAfter(30); },
       [](TConfiguration& C) {
         C.SetRemoveBackupAfter(0);
       }},
      {"SaveBackup", [](TConfiguration& C) { C.SetSaveBackup(true); },
       [](TConfiguration& C) {
         C.SetSaveBackup(false);
       }},
      {"SendHTML", [](TConfiguration& C) { C.SetSendHTML(false); },
       [](TConfiguration& C) {
         C.SetSendHTML(true);
       }},
      {"SendReminder", [](TConfiguration& C) { C.SetSendReminder(false); },
       [](TConfiguration& C) {
         C.SetSendReminder(true);
       }},
      {"SendTime", [](TConfiguration& C) { C.SetSendTime(0); },
       [](TConfiguration& C) {
         // 1e-9 of a day is about 0.09 milliseconds. Even that counts as a change, so the times
         // are compared exactly and without a tolerance.
         C.SetSendTime(1e-9);
       }},
      {"SendReminderAtStartOfDay", [](TConfiguration& C) { C.SetSendReminderAtStartOfDay(false); },
       [](TConfiguration& C) {
         C.SetSendReminderAtStartOfDay(true);
       }},
      {"SensitiveForFileChanges", [](TConfiguration& C) { C.SetSensitiveForFileChanges(false); },
       [](TConfiguration& C) {
         C.SetSensitiveForFileChanges(true);
       }},
  };
  return Cases;
}

void PrintTo(const TSetterCase& ACase, std::ostream* AStream) {
  *AStream << ACase.Name;
}

class SetterTest : public SettingsTest, public ::testing::WithParamInterface<TSetterCase> {};

TEST_P(SetterTest, MarksTheConfigurationModifiedOnlyForADifferentValue) {
  auto Configuration = TConfiguration::Create(Paths);
  // FileVersion counts real changes. It is read before the setters run, so the test depends on its
  // growth and not on where it starts.
  const std::int64_t Version = Configuration->FileVersion();
  // The equal value has to come first; after SetDifferent it would itself be a change.
  GetParam().SetEqual(*Configuration);
  EXPECT_FALSE(Configuration->Modified());
  EXPECT_EQ(Configuration->FileVersion(), Version);
  GetParam().SetDifferent(*Configuration);
  EXPECT_TRUE(Configuration->Modified());
  // Exactly one step per change: a setter that counted twice would fail here although Modified
  // looks right.
  EXPECT_EQ(Configuration->FileVersion(), Version + 1);
}

INSTANTIATE_TEST_SUITE_P(Properties, SetterTest, ::testing::ValuesIn(SetterCases()),
                         [](const ::testing::TestParamInfo<TSetterCase>& AInfo) {
                           return std::string(AInfo.param.Name);
                         });

TEST_F(SettingsTest, TheUsersFileLiesInTheDataFolder) {
  // UsersFile is worked out from the current data folder, so it follows each SetDataFolder. The
  // three folders cover joining without a trailing slash, with one, where it must not be doubled,
  // and with an empty folder, where none may be added.
  auto Configuration = TConfiguration::Create(Paths);
  EXPECT_EQ(Configuration->UsersFile(), u"/srv/velora/data/velora.users");
  Configuration->SetDataFolder(u"/srv/velora/");
  EXPECT_EQ(Configuration->UsersFile(), u"/srv/velora/velora.users");
  Configuration->SetDataFolder(u"");
  EXPECT_EQ(Configuration->UsersFile(), u"velora.users");
}

// --- Loading at start-up ------------------------------------------------------------------------

TEST_F(SettingsTest, AMissingConfigurationFileGivesTheInitialValues) {
  // The capture has to exist before the load, or entries written during it would be missed.
  TLogCapture Log(VELConfigurationLogNamespace);
  const auto Configuration = LoadServerConfiguration(Paths);
  // A missing file is a normal first start, neither a failure nor worth a log entry. The file name
  // is set all the same, so a later save knows its target.
  EXPECT_FALSE(Configuration->LoadFailure().Failed);
  EXPECT_EQ(Configuration->DataFolder(), u"/srv/velora/data");
  EXPECT_EQ(Configuration->FileName(), Paths.ServerConfigurationFile);
  EXPECT_TRUE(Log.Entries().empty());
}

struct TBrokenFileCase {
  const char* Name;
  // Written to the file byte for byte as its whole content.
  std::string Content;
};

void PrintTo(const TBrokenFileCase& ACase, std::ostream* AStream) {
  *AStream << ACase.Name;
}

class BrokenConfigurationTest : public SettingsTest,
                                public ::testing::WithParamInterface<TBrokenFileCase> {};

TEST_P(BrokenConfigurationTest, GivesTheFreshDefaultsAndKeepsAndLogsTheFailure) {
  // The broken file is in place before the capture starts, so the one entry expected below stems
  // from the load.
  WriteText(ConfigurationFile(), GetParam().Content);
  TLogCapture Log(VELConfigurationLogNamespace);
  const auto Configuration = LoadServerConfiguration(Paths);
  const TVELSettingsLoadFailure& Failure = Configuration->LoadFailure();
  EXPECT_TRUE(Failure.Failed);
  EXPECT_EQ(Failure.FileName, Paths.ServerConfigurationFile);
  // The wording is left open; it only has to be present, and the log entry must repeat it.
  EXPECT_FALSE(Failure.Message.empty());
  // Nothing of the file: the initial values, not the read defaults.
  EXPECT_EQ(Configuration->DataFolder(), u"/srv/velora/data");
  EXPECT_EQ(Configuration->LocalPort(), 8100);
  EXPECT_EQ(Configuration->LocalHost(), u"0.0.0.0");
  EXPECT_FALSE(Configuration->Modified());
  EXPECT_EQ(Configuration->FileName(), Paths.ServerConfigurationFile);
  const std::vector<std::string> Entries = Log.Entries();
  // Exactly one entry is expected. The ASSERT also protects the access to Entries[0] below.
  ASSERT_EQ(Entries.size(), 1u);
  EXPECT_THAT(Entries[0], HasSubstr("ERROR: "));
  EXPECT_THAT(Entries[0], HasSubstr(ConfigurationFile()));
  EXPECT_THAT(Entries[0], HasSubstr(ToUtf8(Failure.Message)));
}

// The first two contents are not well-formed XML. The other two are, but hold a value that does
// not convert: a port that is no number, and yes where a boolean is stored as 0 or 1.
INSTANTIATE_TEST_SUITE_P(
    Contents, BrokenConfigurationTest,
    ::testing::Values(TBrokenFileCase{"NotXML", "this is no XML"},
                      TBrokenFileCase{"Truncated", "<?xml version=\"1.0\"?><Storage><LocalPort>81"},
                      TBrokenFileCase{"NoNumber", "<Storage><LocalHost>10.0.0.1</LocalHost>"
                                                  "<LocalPort>port</LocalPort></Storage>"},
                      TBrokenFileCase{"NoBoolean", "<Storage><CreateBackup>yes</CreateBackup>"
                                                   "</Storage>"}),
    [](const ::testing::TestParamInfo<TBrokenFileCase>& AInfo) {
      return std::string(AInfo.param.Name);
    });

TEST_F(SettingsTest, AConfigurationFileThatIsAFolderFailsToLoadLikeACorruptOne) {
  // A folder takes the place of the file, so the path exists but cannot be read. That must count
  // as a failure and not as a missing file, which would pass silently.
  std::filesystem::create_directories(ConfigurationFile());
  const auto Configuration = LoadServerConfiguration(Paths);
  EXPECT_TRUE(Configuration->LoadFailure().Failed);
  EXPECT_EQ(Configuration->DataFolder(), u"/srv/velora/data");
}

// --- Options ------------------------------------------------------------------------------------

TEST_F(SettingsTest, OptionsDefaultToTheProductLanguageInAllThreeWays) {
  // The initial value, the write default and the read default of the language are all the product
  // language, EN in this fixture. Saved options with that language hold no element for it and
  // therefore follow the product language.
  auto Options = TVELServerOptions::Create(Paths);
  EXPECT_EQ(Options->FileName(), Paths.ServerOptionsFile);
  EXPECT_EQ(Options->Language(), u"EN");
  // Equal to the product language: not written, read back as it.
  Options->SaveToFile();
  EXPECT_THAT(ReadText(OptionsFile()), Not(HasSubstr("<Language")));
  EXPECT_EQ(LoadServerOptions(Paths)->Language(), u"EN");
  // Another language: written and read back.
  Options->SetLanguage(u"IT");
  // Saving again replaces the earlier file, which had no language element.
  Options->SaveToFile();
  EXPECT_THAT(ReadText(OptionsFile()), HasSubstr("<Language>IT</Language>"));
  const auto Read = LoadServerOptions(Paths);
  EXPECT_FALSE(Read->LoadFailure().Failed);
  EXPECT_EQ(Read->Language(), u"IT");
  // A file without the value reads as the product language.
  WriteText(OptionsFile(), "<Storage/>");
  EXPECT_EQ(LoadServerOptions(Paths)->Language(), u"EN");
}

TEST_F(SettingsTest, OptionsAreModifiedOnlyByAnotherLanguage) {
  auto Options = TVELServerOptions::Create(Paths);
  Options->SetLanguage(u"EN");
  EXPECT_FALSE(Options->Modified());
  // The comparison is case-sensitive. That matters because the code goes into the name of the
  // language file as it is written.
  Options->SetLanguage(u"en");
  EXPECT_TRUE(Options->Modified());
}

TEST_F(SettingsTest, BrokenOptionsGiveTheProductLanguageAndKeepTheFailure) {
  // The file breaks off inside the element. The DE already in it must not be used; the language
  // falls back to EN.
  WriteText(OptionsFile(), "<Storage><Language>DE");
  TLogCapture Log(VELConfigurationLogNamespace);
  const auto Options = LoadServerOptions(Paths);
  EXPECT_TRUE(Options->LoadFailure().Failed);
  EXPECT_EQ(Options->LoadFailure().FileName, Paths.ServerOptionsFile);
  EXPECT_EQ(Options->Language(), u"EN");
  ASSERT_EQ(Log.Entries().size(), 1u);
  EXPECT_THAT(Log.Entries()[0], HasSubstr(OptionsFile()));
}

// --- Language file -----------------------------------------------------------------------------

TEST(LanguageFileName, ReplacesTheProgramsExtensionOnly) {
  // The program has no extension, but its folder name contains a dot. Cutting at the last dot of
  // the whole path would give /opt/velora-6.EN.lng, so only the part after the last slash may be
  // searched.
  EXPECT_EQ(LanguageFileName(u"/opt/velora-6.0/bin/veloraServer", u"EN"),
            u"/opt/velora-6.0/bin/veloraServer.EN.lng");
  // Here .exe is replaced, the dot in v.6 stays, and the language code keeps its lower case.
  EXPECT_EQ(LanguageFileName(u"/opt/v.6/veloraServer.exe", u"en"), u"/opt/v.6/veloraServer.en.lng");
}

TEST(LanguageFileName, LanguageCodesAreTwoToEightLetters) {
  // Two and eight letters are the limits, and upper and lower case may be mixed.
  for (const char16_t* Valid : {u"DE", u"en", u"It", u"abcdefgh"}) {
    EXPECT_TRUE(IsValidLanguageCode(Valid)) << ToUtf8(Valid);
  }
  // One and nine letters lie just outside the limits. The others bring in a digit, a hyphen, path
  // characters, a letter outside ASCII and a leading blank, none of which may get into a file
  // name.
  for (const char16_t* Invalid :
       {u"", u"E", u"abcdefghi", u"E1", u"DE-AT", u"../x", u"de/", u"\u00C4U", u" DE", u"D\0E"}) {
    EXPECT_FALSE(IsValidLanguageCode(Invalid)) << ToUtf8(Invalid);
  }
  // A plain pointer ends at the first null character, so the list above passes only D for its last
  // entry. The explicit length of 3 hands over the null character itself, which must be refused
  // too.
  EXPECT_FALSE(IsValidLanguageCode(UStringView(u"D\0E", 3)));
}

class LanguageFileTest : public SettingsTest {
protected:
  // A program in a dotted folder, with its English language file.
  void SetUp() override {
    // This override hides the one of the base class, which has to run first because it fills the
    // store and Paths.
    SettingsTest::SetUp();
    // Only the language file is created; the program's path is used as a text to derive the file
    // name from.
    Program = Installation.Root() + "/opt/velora-6.0/bin/veloraServer";
    // The dictionary has no source texts as keys but their hashes as eight hex digits. With the
    // terminating null that makes nine characters, so 16 are enough.
    char Key[16];
    std::snprintf(Key, sizeof(Key), "%08X",
                  static_cast<unsigned>(TTesselI18nManager::GetStringHash(u"Hallo")));
    WriteText(Program + ".en.lng", std::string("[Dictionary]\r\n") + Key + "=Hello\r\n");
  }

  // Runs the whole path from language to texts: new options, the language set on them, then the
  // load into Manager. The result is the name of the loaded file, or empty if nothing was loaded.
  UString Load(UStringView ALanguage) {
    auto Options = TVELServerOptions::Create(Paths);
    // The options accept any text as a language; whether it is a valid code is decided only when
    // the file is loaded.
    Options->SetLanguage(ALanguage);
    return LoadLanguageFile(*Options, FromUtf8(Program), Manager);
  }

  std::string Program;
  // Receives the texts of each Load in a test, so a count of 0 after several calls means that none
  // of them added anything.
  TTesselI18nManager Manager;
};

TEST_F(LanguageFileTest, TheLanguageFileOfTheProgramIsLoaded) {
  EXPECT_EQ(ToUtf8(Load(u"en")), Program + ".en.lng");
  // The translation is found through the hash of Hallo, the key SetUp wrote into the file.
  EXPECT_EQ(Manager.Translate(u"Hallo"), u"Hello");
}

TEST_F(LanguageFileTest, AnEmptyLanguageLoadsNothingAndSaysNothing) {
  TLogCapture Log(VELConfigurationLogNamespace);
  // Empty means that no language is chosen. It is not treated as a bad code, so there is no
  // warning.
  EXPECT_EQ(Load(u""), u"");
  EXPECT_EQ(Manager.Count(), 0);
  EXPECT_TRUE(Log.Entries().empty());
}

TEST_F(LanguageFileTest, ALanguageThatIsNoCodeIsLoggedAndLoadsNothing) {
  // Beside the program, a file that the bad code would reach.
  WriteText(Installation.Root() + "/opt/velora-6.0/bin/x.lng", "[Dictionary]\r\n1=x\r\n");
  // Put into the file name unchecked, the first entry would give veloraServer./../x.lng, which
  // shortens to the x.lng created above. The others are too short, contain a dot, or are too long
  // and contain a hyphen.
  for (const char16_t* Language : {u"/../x", u"e", u"en.", u"english-uk"}) {
    // A new capture in each pass keeps the entries apart, so exactly one warning is expected per
    // language.
    TLogCapture Log(VELConfigurationLogNamespace);
    EXPECT_EQ(Load(Language), u"") << ToUtf8(Language);
    EXPECT_EQ(Manager.Count(), 0);
    ASSERT_EQ(Log.Entries().size(), 1u);
    EXPECT_THAT(Log.Entries()[0], HasSubstr("WARNING: "));
    EXPECT_THAT(Log.Entries()[0], HasSubstr(ToUtf8(Language)));
  }
}

TEST_F(LanguageFileTest, AMissingOrUnreadableFileKeepsTheBuiltInTexts) {
  // No file exists for this language. The result is empty and the built-in texts stay in use.
  EXPECT_EQ(Load(u"IT"), u"");
  EXPECT_EQ(Manager.Count(), 0);
  // A folder under the language file's name exists but cannot be read as a file.
  std::filesystem::create_directories(Program + ".DE.lng");
  // The capture begins after the load of IT, so the single entry counted below belongs to the DE
  // file.
  TLogCapture Log(VELConfigurationLogNamespace);
  EXPECT_EQ(Load(u"DE"), u"");
  EXPECT_EQ(Manager.Count(), 0);
  ASSERT_EQ(Log.Entries().size(), 1u);
  EXPECT_THAT(Log.Entries()[0], HasSubstr(Program + ".DE.lng"));
}

} // namespace
} // namespace velora
