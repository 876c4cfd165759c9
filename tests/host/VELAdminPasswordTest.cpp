// Where the default administrator's password comes from: the systemd
// credential, else a password file only the service account can read.
#include "programs/host/VELAdminPassword.h"

#include "server/ServerTestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>

namespace velora {
namespace {

using platform::HKEY_LOCAL_MACHINE;

// Creates missing parent folders and replaces old content. The stream is a temporary, so it is
// closed at the end of its statement and the text is written before chmod runs. chmod sets exactly
// AMode, whereas the mode a new file gets from the stream depends on the umask.
void WriteFile(const std::string& AName, const std::string& AText, mode_t AMode) {
  std::filesystem::create_directories(std::filesystem::path(AName).parent_path());
  std::ofstream(AName, std::ios::binary | std::ios::trunc) << AText;
  ::chmod(AName.c_str(), AMode);
}

class AdminPasswordTest : public ::testing::Test {
protected:
  // A value inherited from the shell or service that runs the tests would otherwise win over the
  // password files written here.
  AdminPasswordTest() { Environment.Set("CREDENTIALS_DIRECTORY", nullptr); }

  std::string DefaultFile() const { return Installation.Common() + "/veloraServer.admin"; }
  std::string Credentials() const { return Installation.Root() + "/credentials"; }

  TTestInstallation Installation;
  TScopedEnvironment Environment;
};

TEST_F(AdminPasswordTest, TheCredentialComesFirstThenThePasswordFile) {
  struct TCase {
    const char* Name;
    // No value leaves the variable unset, an empty string makes the folder without the file, and
    // other text becomes the file admin-password.
    std::optional<std::string> Credential; // its content
    std::optional<std::string> File;       // the password file's, mode 0600
    const char16_t* Expected;
  } Cases[] = {
      {"neither", std::nullopt, std::nullopt, u""},
      {"file, LF", std::nullopt, "Geheim\n", u"Geheim"},
      {"file, CR LF and more lines", std::nullopt, "Geheim\r\nzweite Zeile\n", u"Geheim"},
      {"file without a line end", std::nullopt,
       "\xC3\x9C"
       "ber",
       u"\u00DCber"},
      {"credential over the file", "Vom Dienst", "Geheim\n", u"Vom Dienst"},
      {"credential folder without the credential", std::string(), "Geheim\n", u"Geheim"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // The cases share one installation, so both sources are cleared first. Otherwise the last case
    // would still find "Vom Dienst" from the case before it and never fall back to the file.
    std::filesystem::remove_all(Credentials());
    std::filesystem::remove(DefaultFile());
    if (Case.Credential) {
      Environment.Set("CREDENTIALS_DIRECTORY", Credentials());
      std::filesystem::create_directories(Credentials());
      if (!Case.Credential->empty()) {
        WriteFile(Credentials() + "/admin-password", *Case.Credential, 0400);
      }
    } else {
      Environment.Set("CREDENTIALS_DIRECTORY", nullptr);
    }
    if (Case.File) {
      WriteFile(DefaultFile(), *Case.File, 0600);
    }
    const TVELHostAdminPassword Source(Installation.Compute());
    // The name stays that of the password file even in the case where the credential supplies the
    // password.
    EXPECT_EQ(ToUtf8(Source.FileName()), DefaultFile());
    EXPECT_EQ(ToUtf8(Source.AdminPassword()), ToUtf8(Case.Expected));
  }
}

TEST_F(AdminPasswordTest, APasswordFileOthersCouldReachIsRefused) {
  const TVELHostAdminPassword Source(Installation.Compute());
  // One bit for group or others is enough for a refusal, and write permission alone (0620) counts
  // too. The trace prints the mode in decimal, so 0640 appears as 416.
  for (const mode_t Mode : {0640, 0604, 0620, 0666}) {
    SCOPED_TRACE(Mode);
    WriteFile(DefaultFile(), "Geheim\n", Mode);
    try {
      Source.AdminPassword();
      // Reached only when no exception came; the failure is not fatal, so the remaining modes are
      // still tried.
      ADD_FAILURE() << "read";
    } catch (const EVELAdminPasswordError& E) {
      // The message has to name the file to be corrected but must not reveal the password in it.
      EXPECT_NE(std::string(E.what()).find(DefaultFile()), std::string::npos) << E.what();
      EXPECT_EQ(std::string(E.what()).find("Geheim"), std::string::npos);
    }
  }
  // The link's target has mode 0600 and a valid line, so only the link itself can cause the
  // refusal. The old file must go first, since create_symlink fails on an existing name.
  std::filesystem::remove(DefaultFile());
  WriteFile(Installation.Root() + "/elsewhere", "Geheim\n", 0600);
  std::filesystem::create_symlink(Installation.Root() + "/elsewhere", DefaultFile());
  EXPECT_THROW(Source.AdminPassword(), EVELAdminPasswordError);
}

TEST_F(AdminPasswordTest, TheInstallationSettingNamesTheFile) {
  const std::string Named = Installation.Root() + "/secrets/admin.txt";
  TTestInstallation::PutString(HKEY_LOCAL_MACHINE, u"Server", u"AdminPasswordFile",
                               FromUtf8(Named));
  // Both files are readable and hold different passwords, so the result shows which one was used.
  WriteFile(Named, "Benannt\n", 0600);
  WriteFile(DefaultFile(), "Geheim\n", 0600);
  const TVELHostAdminPassword Source(Installation.Compute());
  EXPECT_EQ(ToUtf8(Source.FileName()), Named);
  EXPECT_EQ(Source.AdminPassword(), u"Benannt");
}

TEST_F(AdminPasswordTest, AFirstStartMakesARandomPasswordFileOnlyWhenThereIsNone) {
  const TVELHostAdminPassword Source(Installation.Compute());
  ASSERT_TRUE(Source.MakePasswordFileWhenMissing());
  struct stat Status {};
  ASSERT_EQ(::stat(DefaultFile().c_str(), &Status), 0);
  // The mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(Status.st_mode & 0777, 0600u);
  const UString First = Source.AdminPassword();
  EXPECT_EQ(First.size(), 20u);
  for (const char16_t C : First) {
    EXPECT_TRUE((C >= u'A' && C <= u'Z') || (C >= u'a' && C <= u'z') || (C >= u'0' && C <= u'9'));
  }
  // A second start must keep the existing file: the call reports false and the password is still
  // the first one.
  EXPECT_FALSE(Source.MakePasswordFileWhenMissing());
  EXPECT_EQ(Source.AdminPassword(), First);

  // With the password file gone, only the credential can explain that none is made.
  std::filesystem::remove(DefaultFile());
  Environment.Set("CREDENTIALS_DIRECTORY", Credentials());
  WriteFile(Credentials() + "/admin-password", "Vom Dienst", 0400);
  EXPECT_FALSE(Source.MakePasswordFileWhenMissing());
  EXPECT_FALSE(std::filesystem::exists(DefaultFile()));

  // Fails if the generator returns a constant or starts from the same seed on each call.
  EXPECT_NE(RandomPassword(20), RandomPassword(20));
}

} // namespace
} // namespace velora
