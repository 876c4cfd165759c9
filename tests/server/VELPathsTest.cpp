/*
 * Checks how the installation paths are worked out from registry values, paths files and built-in
 * defaults. Most of it is a table: each case names the settings to write and the fields to expect,
 * and one test body writes them into a test installation, computes the paths and compares. Further
 * tests cover settings that must abort the computation with an error naming the source, and
 * registry reads that fall back to a default instead. The last ones check the log output, the
 * field table that logging and the failure messages both walk, and the single process-wide set of
 * paths.
 */
#include "server/VELPaths.h"

#include "ServerTestSupport.h"
#include "foundation/TesselFilePath.h"
#include "foundation/TesselSystemInfo.h"
#include "platform/RegistryStore.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace velora {
namespace {

using ::testing::HasSubstr;
using TField = UString TVELInstallationPaths::*;
using P = TVELInstallationPaths;

// --- The paths over their settings -----------------------------------------------------------

struct TRegistrySetting {
  // The value is held as text or as an integer, so a case can store the wrong kind on purpose,
  // such as the integer 7 where a language is expected.
  HKEY Root;
  const char16_t* Module;
  const char16_t* Name;
  std::variant<const char16_t*, std::int32_t> Value;
};

struct TPathsFileSetting {
  const char* FileName; // with the marks of TTestInstallation::Expand
  std::vector<std::pair<UString, UString>> Values;
  // Nearly every case uses the regular key. One replaces it to show that entries under another key
  // are ignored even though the file itself is found.
  const char16_t* Key = VELPathsKey;
};

// Only the fields listed in Expected are compared, so a case states what it is about and says
// nothing on the rest.
struct TPathsCase {
  const char* Name;
  std::vector<TRegistrySetting> Registry;
  std::vector<TPathsFileSetting> Files;
  std::vector<std::pair<TField, const char*>> Expected; // with the marks of Expand
};

// Short names keep the table rows readable: LM is the store of the machine, CU that of the user.
constexpr HKEY LM = HKEY_LOCAL_MACHINE;
constexpr HKEY CU = HKEY_CURRENT_USER;

// The cases fix the precedence. A velora.paths file is looked for in the user, then the common,
// then the program folder, and the first one found is used alone: entries from a second file are
// not merged in. An entry beats the built-in default and, for the site file, also SiteFileLocal.
// Values are taken as written, so a relative one stays relative and an empty one gives an empty
// path. If no file is found, the field holds the bare file name. In veloraOvrin.paths the
// configuration file entry beats the one in velora.paths, while a colors entry there has no
// effect.
const std::vector<TPathsCase>& PathsCases() {
  // Registry rules in the table: the product version of Main prefers a user value unless that is
  // empty, whereas Server and Placard ignore the user store. A value of the wrong kind gives the
  // default for the Main values and the Server version. SiteFileLocal counts by its low byte only,
  // so 1 moves the site file to the user folder, but 0x100 has the low byte 0 and leaves it in the
  // common one. The list is static, so it is built once and the reference returned stays valid.
  static const std::vector<TPathsCase> Cases = {
      {"NoStoreNoPathsFile",
       {},
       {},
       {{&P::ServerConfigurationFile, "{C}/veloraServer.cfg"},
        {&P::ServerOptionsFile, "{U}/veloraServer.opt"},
        {&P::ServerCommonDataFolder, "{C}"},
        {&P::ServerUserDataFolder, "{U}"},
        {&P::ServerWorkspaceFolder, ""},
        {&P::ServerEmbeddedDataFolder, "{C}/data"},
        {&P::ServerPasswordKeyFile, "{C}/veloraServer.key"},
        {&P::ServerBinFolder, "{bin}"},
        {&P::ServerExeFile, "{bin}/veloraServer"},
        {&P::ServerProductLanguage, ""},
        {&P::ServerProductVersion, ""},
        {&P::MainProductLanguage, ""},
        {&P::MainProductVersion, ""},
        {&P::MainBinFolder, "{bin}"},
        {&P::CommonDataFolder, "{C}"},
        {&P::UserDataFolder, "{U}"},
        {&P::LoginDataFile, "{U}/velora.cfg"},
        {&P::SiteFile, "{C}/velora.site"},
        {&P::ColorsFile, "{C}/velora.colors"},
        {&P::HTMLFormatsFile, "{C}/velora.hfm"},
        {&P::HTMLFormatsTemplateFile, "{bin}/Templates/velora.hfm"},
        {&P::HTMLFolder, "{C}/HTML"},
        {&P::HTMLTemplateSubfolder, "HTML"},
        {&P::PlacardLibraryName, "veloraPL.dll"},
        {&P::OptionsFile, "{U}/velora.opt"},
        {&P::ServerListFile, "{U}/velora.servers"},
        {&P::MainScriptFolder, "{docs}"},
        {&P::OvrinTemplatesFolder, "{docs}/Templates"},
        {&P::OvrinOptionsFile, "{U}/veloraOvrin.opt"},
        {&P::PlacardBinFolder, "{bin}"},
        {&P::PlacardConfigurationFile,
         "{common}/Halden Systems/velora 6 Placard/veloraPlacard.cfg"},
        {&P::PlacardUserDataFolder, "{appdata}/Halden Systems/velora 6 Placard"},
        {&P::DunmarLoginFile, "{U}/velora.login"},
        {&P::PathsFile, "velora.paths"},
        {&P::OvrinPathsFile, "veloraOvrin.paths"}}},
      {"MachineStore",
       {{LM, u"Server", u"BinFolder", u"/opt/velora/bin"},
        {LM, u"Server", u"WorkspaceFolder", u"/srv/velora/data"},
        {LM, u"Server", u"ProductLanguage", u"EN"},
        {LM, u"Server", u"ProductVersion", u"6.0.173"},
        {LM, u"Main", u"BinFolder", u"/opt/velora-main"},
        {LM, u"Main", u"ProductLanguage", u"DE"},
        {LM, u"Main", u"ProductVersion", u"6.0.170"},
        {LM, u"Main", u"ScriptFolder", u"Scripts"},
        {LM, u"Placard", u"BinFolder", u"/opt/placard"},
        {LM, u"Placard", u"ProductVersion", u"6.0.9"}},
       {},
       {{&P::ServerBinFolder, "/opt/velora/bin"},
        {&P::ServerExeFile, "/opt/velora/bin/veloraServer"},
        {&P::HTMLFormatsTemplateFile, "/opt/velora/bin/Templates/velora.hfm"},
        {&P::ServerWorkspaceFolder, "/srv/velora/data"},
        {&P::ServerProductLanguage, "EN"},
        {&P::ServerProductVersion, "6.0.173"},
        {&P::ServerConfigurationFile, "{C}/veloraServer.cfg"},
        {&P::MainBinFolder, "/opt/velora-main"},
        {&P::MainExeFile, "/opt/velora-main/velora.exe"},
        {&P::PrintFormatsTemplateFile, "/opt/velora-main/Templates/velora.pfm"},
        {&P::MainProductLanguage, "DE"},
        {&P::MainProductVersion, "6.0.170"},
        {&P::MainScriptFolder, "{docs}/Scripts"},
        {&P::PlacardBinFolder, "/opt/placard"},
        {&P::PlacardProductVersion, "6.0.9"}}},
      {"UserStore",
       {{LM, u"Main", u"ProductVersion", u"6.0.170"},
        {CU, u"Main", u"ProductVersion", u"6.1.2"},
        {LM, u"Server", u"ProductVersion", u"6.0.173"},
        {CU, u"Server", u"ProductVersion", u"9.9.9"},
        {CU, u"Server", u"BinFolder", u"/home/someone/bin"},
        {CU, u"Placard", u"ProductVersion", u"7.0"},
        {CU, u"Ovrin", u"ProductVersion", u"6.2"}},
       {},
       {{&P::MainProductVersion, "6.1.2"},
        {&P::ServerProductVersion, "6.0.173"},
        {&P::ServerBinFolder, "{bin}"},
        {&P::PlacardProductVersion, ""},
        {&P::OvrinProductVersion, "6.2"}}},
      {"EmptyUserVersionFallsBackToMachine",
       {{LM, u"Main", u"ProductVersion", u"6.0.170"}, {CU, u"Main", u"ProductVersion", u""}},
       {},
       {{&P::MainProductVersion, "6.0.170"}}},
      {"ValuesOfAnotherKindGiveTheDefault",
       {{LM, u"Main", u"ProductLanguage", 7},
        {LM, u"Main", u"BinFolder", 1},
        {LM, u"Main", u"SiteFileLocal", u"1"},
        {LM, u"Server", u"ProductVersion", 6}},
       {},
       {{&P::MainProductLanguage, ""},
        {&P::MainBinFolder, "{bin}"},
        {&P::SiteFile, "{C}/velora.site"},
        {&P::ServerProductVersion, ""}}},
      {"SiteFileLocal",
       {{LM, u"Main", u"SiteFileLocal", 1}},
       {},
       {{&P::SiteFile, "{U}/velora.site"}}},
      {"SiteFileLocalKeepsTheLowByte",
       {{LM, u"Main", u"SiteFileLocal", 0x100}},
       {},
       {{&P::SiteFile, "{C}/velora.site"}}},
      {"SiteFileLocalUnderAPathsFileEntry",
       {{LM, u"Main", u"SiteFileLocal", 1}},
       {{"{U}/velora.paths", {{u"veloraSiteFile", u"/srv/site/velora.site"}}}},
       {{&P::SiteFile, "/srv/site/velora.site"}}},
      {"PathsFileInTwoFolders",
       {},
       {{"{U}/velora.paths", {{u"veloraColorsFile", u"/user/velora.colors"}}},
        {"{C}/velora.paths",
         {{u"veloraColorsFile", u"/common/velora.colors"},
          {u"veloraHTMLFormatFile", u"/common/velora.hfm"}}}},
       {{&P::PathsFile, "{U}/velora.paths"},
        {&P::ColorsFile, "/user/velora.colors"},
        {&P::HTMLFormatsFile, "{C}/velora.hfm"}}},
      {"PathsFileInTheCommonFolder",
       {},
       {{"{C}/velora.paths", {{u"veloraHTMLFormatFile", u"/common/velora.hfm"}}},
        {"{bin}/velora.paths", {{u"veloraHTMLFormatFile", u"/bin/velora.hfm"}}}},
       {{&P::PathsFile, "{C}/velora.paths"}, {&P::HTMLFormatsFile, "/common/velora.hfm"}}},
      {"PathsFileInTheProgramFolder",
       {},
       {{"{bin}/velora.paths", {{u"veloraOptionFile", u"/bin/velora.opt"}}}},
       {{&P::PathsFile, "{bin}/velora.paths"}, {&P::OptionsFile, "/bin/velora.opt"}}},
      {"PathsFileWithEveryKey",
       {},
       {{"{U}/velora.paths",
         {{u"veloraOptionFile", u"/p/velora.opt"},
          {u"veloraColorsFile", u"/p/velora.colors"},
          {u"veloraHTMLFormatFile", u"/p/velora.hfm"},
          {u"veloraPrintFormatFile", u"/p/velora.pfm"},
          {u"veloraConfigurationFile", u"/p/velora.cfg"},
          {u"veloraSiteFile", u"/p/velora.site"},
          {u"veloraServerListFile", u"/p/velora.servers"}}}},
       {{&P::OptionsFile, "/p/velora.opt"},
        {&P::ColorsFile, "/p/velora.colors"},
        {&P::HTMLFormatsFile, "/p/velora.hfm"},
        {&P::PrintFormatsFile, "/p/velora.pfm"},
        {&P::LoginDataFile, "/p/velora.cfg"},
        {&P::SiteFile, "/p/velora.site"},
        {&P::ServerListFile, "/p/velora.servers"},
        {&P::ServerConfigurationFile, "{C}/veloraServer.cfg"},
        {&P::ServerOptionsFile, "{U}/veloraServer.opt"}}},
      {"PathsFileValuesStayAsWritten",
       {},
       {{"{U}/velora.paths",
         {{u"veloraColorsFile", u"colors.xml"},
          {u"veloraSiteFile", u"../site/velora.site"},
          {u"veloraHTMLFormatFile", u""}}}},
       {{&P::ColorsFile, "colors.xml"},
        {&P::SiteFile, "../site/velora.site"},
        {&P::HTMLFormatsFile, ""}}},
      {"PathsFileWithoutThePathsKey",
       {},
       {{"{U}/velora.paths", {{u"veloraColorsFile", u"/other/velora.colors"}}, u"\\Other"}},
       {{&P::PathsFile, "{U}/velora.paths"}, {&P::ColorsFile, "{C}/velora.colors"}}},
      {"ConfigurationFileInBothFiles",
       {},
       {{"{U}/velora.paths",
         {{u"veloraConfigurationFile", u"/main/velora.cfg"},
          {u"veloraServerListFile", u"/main/velora.servers"}}},
        {"{C}/veloraOvrin.paths", {{u"veloraConfigurationFile", u"/viewer/velora.cfg"}}}},
       {{&P::LoginDataFile, "/viewer/velora.cfg"},
        {&P::ServerListFile, "/main/velora.servers"},
        {&P::PathsFile, "{U}/velora.paths"},
        {&P::OvrinPathsFile, "{C}/veloraOvrin.paths"}}},
      {"ViewerPathsFileAlone",
       {},
       {{"{U}/veloraOvrin.paths",
         {{u"veloraOptionFile", u"/v/veloraOvrin.opt"},
          {u"veloraPrintFormatFile", u"/v/velora.pfm"},
          {u"veloraColorsFile", u"/v/velora.colors"}}}},
       {{&P::OvrinOptionsFile, "/v/veloraOvrin.opt"},
        {&P::OvrinPrintFormatsFile, "/v/velora.pfm"},
        {&P::ColorsFile, "{C}/velora.colors"},
        {&P::OptionsFile, "{U}/velora.opt"},
        {&P::PathsFile, "velora.paths"}}},
  };
  return Cases;
}

// Finds the name by comparing member pointers and is used for failure messages only. A field
// absent from the table shows as "?".
UStringView FieldName(TField AField) {
  for (const TVELInstallationPathField& F : VELInstallationPathFields()) {
    if (F.Field == AField) {
      return F.Name;
    }
  }
  return u"?";
}

// googletest finds this function through the type's namespace and prints the case name in its
// messages; otherwise it would dump the bytes of the struct.
void PrintTo(const TPathsCase& ACase, std::ostream* AStream) {
  *AStream << ACase.Name;
}

class InstallationPathsTest : public ::testing::TestWithParam<TPathsCase> {};

TEST_P(InstallationPathsTest, ComputesEveryVariableFromItsSettings) {
  const TPathsCase& Case = GetParam();
  // A new installation for each case, so that settings of an earlier case do not decide a later
  // one.
  TTestInstallation Installation;
  for (const TRegistrySetting& Setting : Case.Registry) {
    // get_if gives null when the variant holds the integer, which sends the setting to the other
    // branch.
    if (const auto* Text = std::get_if<const char16_t*>(&Setting.Value)) {
      TTestInstallation::PutString(Setting.Root, Setting.Module, Setting.Name, *Text);
    } else {
      TTestInstallation::PutInteger(Setting.Root, Setting.Module, Setting.Name,
                                    std::get<std::int32_t>(Setting.Value));
    }
  }
  for (const TPathsFileSetting& File : Case.Files) {
    // File names may contain marks such as {U} and are expanded here. The entries inside the file
    // are written unexpanded, which is why the cases use plain paths for them.
    TTestInstallation::WritePathsFile(Installation.Expand(File.FileName), File.Values, File.Key);
  }
  // The computation has to come after all registry values and files are in place, since its result
  // is a plain struct that the test does not refresh.
  const TVELInstallationPaths Paths = Installation.Compute();
  for (const auto& [Field, Expected] : Case.Expected) {
    // The expected text goes through the same expansion as the file names. The field name is added
    // because the loop would otherwise not tell which path was wrong.
    EXPECT_EQ(ToUtf8(Paths.*Field), Installation.Expand(Expected)) << ToUtf8(FieldName(Field));
  }
}

INSTANTIATE_TEST_SUITE_P(Settings, InstallationPathsTest, ::testing::ValuesIn(PathsCases()),
                         [](const ::testing::TestParamInfo<TPathsCase>& AInfo) {
                           // googletest accepts only letters, digits and underscores here and
                           // requires unique names, so a new case needs a Name of that form.
                           return std::string(AInfo.param.Name);
                         });

// --- Registry values that stop the start-up ----------------------------------------------------

struct TRegistryPathCase {
  const char16_t* Module;
  const char16_t* Name;
};

// Prints module and value name, for example "Server BinFolder", in place of raw bytes.
void PrintTo(const TRegistryPathCase& ACase, std::ostream* AStream) {
  *AStream << ToUtf8(ACase.Module) << ' ' << ToUtf8(ACase.Name);
}

class RegistryPathTest : public ::testing::TestWithParam<TRegistryPathCase> {};

// These folders are stricter than the Main values in the table above: an integer in place of a
// path is an error here, while the program folder of Main quietly falls back to its default.
TEST_P(RegistryPathTest, AValueOfAnotherKindStopsTheStartUpNamingKeyValueAndFile) {
  TTestInstallation Installation;
  // Stores an integer where a path is expected. The number itself does not matter, only its kind.
  TTestInstallation::PutInteger(LM, GetParam().Module, GetParam().Name, 42);
  try {
    Installation.Compute();
    // Reached only if nothing was thrown. Without it, a computation that accepted the value would
    // pass the test unnoticed.
    FAIL() << "no error";
  } catch (const ERegistryException& E) {
    // The message has to lead an administrator to the setting, so it must contain the value name,
    // the full key and the file of the store.
    const std::string Message = ToUtf8(E.Message());
    EXPECT_THAT(Message, HasSubstr(ToUtf8(GetParam().Name)));
    EXPECT_THAT(Message,
                HasSubstr("Software\\Halden Systems\\velora 6\\" + ToUtf8(GetParam().Module)));
    EXPECT_THAT(Message, HasSubstr(platform::RegistryStoreFileName(LM)));
    EXPECT_THAT(Message, HasSubstr(Installation.CommonAppData()));
  }
}

INSTANTIATE_TEST_SUITE_P(Values, RegistryPathTest,
                         ::testing::Values(TRegistryPathCase{u"Server", u"BinFolder"},
                                           TRegistryPathCase{u"Server", u"WorkspaceFolder"},
                                           TRegistryPathCase{u"Placard", u"BinFolder"}),
                         [](const ::testing::TestParamInfo<TRegistryPathCase>& AInfo) {
                           // Module and name are joined because BinFolder occurs under two modules
                           // and test names must be unique, giving ServerBinFolder and
                           // PlacardBinFolder.
                           return ToUtf8(AInfo.param.Module) + ToUtf8(AInfo.param.Name);
                         });

TEST(InstallationPathsErrors, AnUnreadableMachineStoreStopsTheStartUp) {
  TTestInstallation Installation;
  // The temporary stream closes at the end of the statement, so the broken text is on disk before
  // the paths are computed.
  std::ofstream(platform::RegistryStoreFileName(LM)) << "<Preferences><broken";
  EXPECT_THROW(Installation.Compute(), ERegistryException);
}

TEST(InstallationPathsErrors, APathsFileThatIsNoXMLStopsTheStartUp) {
  TTestInstallation Installation;
  // Makes sure that the user folder exists, as an output stream does not create directories and
  // would fail without a message.
  std::filesystem::create_directories(Installation.User());
  // The text breaks off with two elements still open. A paths file that exists but cannot be
  // parsed is an error; it is not skipped in favour of the next folder.
  std::ofstream(Installation.User() + "/velora.paths") << "<Preferences><Paths>";
  try {
    Installation.Compute();
    FAIL() << "no error";
  } catch (const ETesselPreferencesError& E) {
    // Naming the full path matters because the same file name is looked for in several folders.
    EXPECT_THAT(ToUtf8(E.Message()), HasSubstr(Installation.User() + "/velora.paths"));
  }
}

TEST(InstallationPathsErrors, RegistryReadsGiveTheirDefaultsOnAnyFailure) {
  TTestInstallation Installation;
  // One value of each kind, so that each can also be asked for as the other kind.
  TTestInstallation::PutInteger(LM, u"Main", u"Number", 5);
  TTestInstallation::PutString(LM, u"Main", u"Text", u"x");
  // The defaults -1 and "d" differ from the stored 5 and "x", so a result shows whether it was
  // read or fell back. Fallback is expected for the wrong kind, a missing value and a missing key.
  EXPECT_EQ(ReadRegistryInteger(LM, KEY_READ, VELRegistryKeyMain, -1, u"Number"), 5);
  EXPECT_EQ(ReadRegistryInteger(LM, KEY_READ, VELRegistryKeyMain, -1, u"Text"), -1);
  EXPECT_EQ(ReadRegistryInteger(LM, KEY_READ, VELRegistryKeyMain, -1, u"Missing"), -1);
  EXPECT_EQ(ReadRegistryInteger(LM, KEY_READ, u"Software\\Nowhere", -1, u"Number"), -1);
  EXPECT_EQ(ReadRegistryString(LM, VELRegistryKeyMain, u"Number", u"d"), u"d");
  EXPECT_EQ(ReadRegistryString(LM, VELRegistryKeyMain, u"Text", u"d"), u"x");
  // A store that cannot be read gives the defaults too.
  std::ofstream(platform::RegistryStoreFileName(LM)) << "not xml";
  // Both values were readable a moment ago, so the reads must go back to the file and not to a
  // remembered copy. Computing the paths over an unreadable store throws, whereas these functions
  // hide the failure from their caller.
  EXPECT_EQ(ReadRegistryString(LM, VELRegistryKeyMain, u"Text", u"d"), u"d");
  EXPECT_EQ(ReadRegistryInteger(LM, KEY_READ, VELRegistryKeyMain, -1, u"Number"), -1);
}

// --- Logging and the process-wide paths --------------------------------------------------------

TEST(InstallationPathsLog, EveryPathIsLoggedOnceInItsAbsoluteForm) {
  TTestInstallation Installation;
  // A relative entry is needed here, because for a path that is already absolute the logged form
  // could not be told from the stored one.
  TTestInstallation::WritePathsFile(Installation.User() + "/velora.paths",
                                    {{u"veloraColorsFile", u"colors/velora.colors"}});
  const TVELInstallationPaths Paths = Installation.Compute();
  // The struct keeps the relative text; only the log line is made absolute.
  ASSERT_EQ(Paths.ColorsFile, u"colors/velora.colors");

  // Capturing starts after the computation, so the entries come from the logging call alone.
  TLogCapture Log(VELPathsLogNamespace);
  LogInstallationPaths(Paths);
  const std::vector<std::string> Entries = Log.Entries();
  std::vector<std::string> Expected;
  // Builds the expected lines from the field table, skipping entries that are not paths, such as
  // versions and languages. Comparing whole vectors checks the order and the number of lines too.
  for (const TVELInstallationPathField& Field : VELInstallationPathFields()) {
    if (Field.IsPath) {
      Expected.push_back("INFO: " + ToUtf8(Field.Name) + ": " +
                         ToUtf8(TTesselFilePath::GetFullPath(Paths.*Field.Field)));
    }
  }
  EXPECT_EQ(Entries, Expected);
  // The expected lines above use the same GetFullPath as their yardstick, so this check spells out
  // one result by hand: the relative colors path placed below the current directory.
  const std::string Current = std::filesystem::current_path().string();
  EXPECT_THAT(Entries,
              ::testing::Contains("INFO: ColorsFile: " + Current + "/colors/velora.colors"));
  EXPECT_THAT(Entries, ::testing::Contains("INFO: ServerConfigurationFile: " +
                                           Installation.Common() + "/veloraServer.cfg"));
  // States directly that non-path fields stay out of the log, in case IsPath were set wrongly in
  // the table.
  EXPECT_THAT(Entries, ::testing::Not(::testing::Contains(HasSubstr("ServerProductVersion"))));
}

TEST(InstallationPathsLog, TheFieldTableNamesEveryVariableOnce) {
  // Each variable in the table once, under its own name: the log and the
  // tests rely on it.
  std::vector<std::u16string_view> Names;
  // Each entry writes its own number through its member pointer: "#0", "#1" and so on. If entries
  // 2 and 5 pointed at the same member, the later write would win and entry 2 would read back
  // "#5".
  TVELInstallationPaths Marked;
  std::int32_t Index = 0;
  for (const TVELInstallationPathField& Field : VELInstallationPathFields()) {
    Names.push_back(Field.Name);
    Marked.*Field.Field = u"#" + IntToStr(Index++);
  }
  std::sort(Names.begin(), Names.end());
  // Sorting puts equal names next to each other, so adjacent_find reaching the end means that
  // there are no duplicates.
  EXPECT_EQ(std::adjacent_find(Names.begin(), Names.end()), Names.end());
  // The second pass must count from zero again to meet the same numbers in the same order.
  Index = 0;
  for (const TVELInstallationPathField& Field : VELInstallationPathFields()) {
    EXPECT_EQ(Marked.*Field.Field, u"#" + IntToStr(Index++)) << ToUtf8(Field.Name);
  }
  // Holds as long as the struct consists of nothing but UString members, each with an entry. A
  // member added without one makes the struct larger than the table accounts for; a member of
  // another type breaks the sum too.
  EXPECT_EQ(sizeof(TVELInstallationPaths), VELInstallationPathFields().size() * sizeof(UString));
}

TEST(InstallationPathsProcessWide, TheRunningProgramsPathsAreComputedOnce) {
  // Declared before the first call so that the paths are computed within a test installation,
  // provided nothing in the process has asked for them earlier.
  TTestInstallation Installation;
  const TVELInstallationPaths& First = InstallationPaths();
  // Compares addresses, not contents: both calls must hand out the same object, so callers can
  // keep the reference.
  EXPECT_EQ(&First, &InstallationPaths());
  // Derives the expected value from the bin folder in the same struct, so the check holds wherever
  // the test program runs.
  EXPECT_EQ(First.ServerExeFile, TTesselFilePath::Combine(First.ServerBinFolder, u"veloraServer"));
  EXPECT_TRUE(TTesselFilePath::IsPathRooted(First.ServerConfigurationFile));
}

} // namespace
} // namespace velora
