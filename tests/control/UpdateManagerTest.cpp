/*
 * Exercises the update path from both ends: first the update document, address, name and signature
 * helpers on their own, then a manager that checks, downloads and launches against a loopback
 * server. In the manager tests a document served under /info or read from a local file names the
 * setup, the setup is fetched or copied with a .sig beside it, and LaunchUpdate passes the stored
 * file to a desktop hook that just records it. CheckForUpdate has to succeed before
 * DownloadUpdate, since it fills in the address, size and target file that the download uses. The
 * last three tests run the download on a worker and pump events on the test's own thread to
 * receive its reports.
 */
#include "control/TesselFileLaunch.h"
#include "control/TesselUpdate.h"
#include "control/TesselURLDownload.h"

#include "foundation/TesselBase64.h"
#include "foundation/TesselFileSystem.h"
#include "foundation/TesselStreams.h"
#include "support/ScopedEnvironment.h"
#include "tests/control/UpdateTestSupport.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>

namespace velora {
namespace {

using test::TKeyPair;
using test::TLoopbackServer;
using test::TRoute;
namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string instead of raising, so a missing setup
// shows up as a failed comparison with its non-empty content.
std::string ReadFile(const std::string& APath) {
  std::ifstream In(APath, std::ios::binary);
  std::stringstream Text;
  Text << In.rdbuf();
  return Text.str();
}

// The stream is a temporary, so the file is flushed and closed when the statement ends and can be
// read, hashed or served right after the call. Existing content is replaced, which the test of a
// changed setup relies on. Write errors are not reported.
void WriteFile(const std::string& APath, const std::string& AContent) {
  std::ofstream(APath, std::ios::binary | std::ios::trunc) << AContent;
}

// Goes through SaveToStream, so the documents served in the manager tests depend on the same
// writer whose exact text the first test pins down. The bytes are copied out with an explicit
// length before the stream is destroyed.
std::string InfoDocument(const std::string& AProduct, const std::string& AVersion,
                         const std::string& AFileName, std::int32_t ASize, const std::string& AURL) {
  TTesselUpdateInfo Info;
  Info.SetProductID(FromUtf8(AProduct));
  Info.SetSetupProductVersion(FromUtf8(AVersion));
  Info.SetSetupFileName(FromUtf8(AFileName));
  Info.SetSetupSize(ASize);
  Info.SetSetupURL(FromUtf8(AURL));
  TMemoryStream Stream;
  Info.SaveToStream(Stream);
  return std::string(reinterpret_cast<const char*>(Stream.Memory()),
                     static_cast<std::size_t>(Stream.GetSize()));
}

// The length is passed along, so an empty text becomes a stream of zero bytes, one of the inputs
// that has to raise.
void LoadText(TTesselUpdateInfo& AInfo, const std::string& AText) {
  TReadOnlyMemoryStream Stream(AText.data(), static_cast<std::int64_t>(AText.size()));
  AInfo.LoadFromStream(Stream);
}

// --- The document ---------------------------------------------------------------------

TEST(UpdateInfo, WritesTheDocumentIndentedByTwoBlanks) {
  // The address carries & and double quotes on purpose: they must come out as &amp; and &quot;, or
  // the attribute would end early. The comparison covers every byte, including the attribute
  // order, the blank before the closing slash and the final line break.
  EXPECT_EQ(InfoDocument("velora6", "6.0.180", "velora6server-setup.deb", 1234,
                         "https://download.example/setup.deb?a=1&b=\"2\""),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<UpdateInfo>\n"
            "  <UpdatePackage Product=\"velora6\" ProductVersion=\"6.0.180\" "
            "SetupFileName=\"velora6server-setup.deb\" SetupSize=\"1234\" "
            "SetupURL=\"https://download.example/setup.deb?a=1&amp;b=&quot;2&quot;\" />\n"
            "</UpdateInfo>\n");
}

// The root may have any name, and the element name matches without regard to case, so the
// lower-case updatepackage is the second package and replaces every value of the first. Note and
// Other are passed over, even though Other has a Product of its own.
TEST(UpdateInfo, TheLastPackageCountsAndOtherChildrenAreSkipped) {
  TTesselUpdateInfo Info;
  LoadText(Info, "<Anything><Note/>"
                 "<UpdatePackage Product='a' ProductVersion='1' SetupFileName='f1' SetupSize='1' "
                 "SetupURL='u1'/>"
                 "<updatepackage Product='b' ProductVersion='2' SetupFileName='f2' SetupSize='abc' "
                 "SetupURL='u2'/><Other Product='c'/></Anything>");
  EXPECT_EQ(Info.ProductID(), u"b");
  EXPECT_EQ(Info.SetupProductVersion(), u"2");
  EXPECT_EQ(Info.SetupFileName(), u"f2");
  // SetupSize='abc' reads as 0 and does not raise. That differs from -1, the size of an object
  // that has loaded nothing.
  EXPECT_EQ(Info.SetupSize(), 0);
  EXPECT_EQ(Info.SetupURL(), u"u2");
}

TEST(UpdateInfo, WhatCannotBeReadRaisesAndChangesNothing) {
  const std::string Complete = "Product='p' ProductVersion='1' SetupFileName='f' SetupSize='1' ";
  // The second case puts a complete package before an empty one: the last package counts, so the
  // document fails as a whole and the first package must not leak into the object. The blanks in
  // the last case fill MaxDocumentSize by themselves, and the 25 characters of the two tags push
  // the text over the limit.
  const std::string Cases[] = {
      "<UpdateInfo><UpdatePackage " + Complete + "/></UpdateInfo>",                  // no SetupURL
      "<UpdateInfo><UpdatePackage " + Complete + "SetupURL='u'/><UpdatePackage/></UpdateInfo>",
      "<UpdateInfo><UpdatePackage " + Complete + "SetupURL='u'>",                    // not closed
      "",
      "plain text",
      "<UpdateInfo>" + std::string(TTesselUpdateInfo::MaxDocumentSize, ' ') + "</UpdateInfo>",
  };
  for (const std::string& Case : Cases) {
    // A new object for each case, so that -1 and the empty product are its untouched starting
    // values and not leftovers of an earlier round.
    TTesselUpdateInfo Info;
    // The message is cut to 80 characters because one of the cases is longer than the largest
    // permitted document.
    EXPECT_THROW(LoadText(Info, Case), ETesselUpdateInfoError) << Case.substr(0, 80);
    EXPECT_EQ(Info.SetupSize(), -1);
    EXPECT_TRUE(Info.ProductID().empty());
  }
}

// Writes with one object and reads with another, so each value must have passed through the file.
// The umlauts in the name and in the path show that text outside ASCII survives the round trip.
TEST(UpdateInfo, TheFileFormsReadWhatTheyWrote) {
  TTempFolder Temp;
  const UString File = FromUtf8(Temp.Path() + "/velora.updateinfo");
  TTesselUpdateInfo Written;
  Written.SetProductID(u"velora6");
  Written.SetSetupProductVersion(u"6.1");
  Written.SetSetupFileName(u"Gr\u00FC\u00DFe.deb");
  Written.SetSetupSize(77);
  Written.SetSetupURL(u"/srv/updates/Gr\u00FC\u00DFe.deb");
  Written.SaveToFile(File);
  TTesselUpdateInfo Read;
  Read.LoadFromFile(File);
  EXPECT_EQ(Read.ProductID(), u"velora6");
  EXPECT_EQ(Read.SetupProductVersion(), u"6.1");
  EXPECT_EQ(Read.SetupFileName(), u"Gr\u00FC\u00DFe.deb");
  EXPECT_EQ(Read.SetupSize(), 77);
  EXPECT_EQ(Read.SetupURL(), u"/srv/updates/Gr\u00FC\u00DFe.deb");
}

// English is picked for EN in either case. The other languages tried, Italian and the empty string
// among them, get the German path, so an unknown language still yields a usable address.
// UpdateInfoURL must be that same path behind https and the host.
TEST(UpdateInfo, AddressesByLanguage) {
  const std::pair<const char16_t*, const char16_t*> Cases[] = {
      {u"EN", u"/bin/en/velora/v6/velora6server.updateinfo"},
      {u"en", u"/bin/en/velora/v6/velora6server.updateinfo"},
      {u"DE", u"/bin/de/velora/v6/velora6server.updateinfo"},
      {u"IT", u"/bin/de/velora/v6/velora6server.updateinfo"},
      {u"", u"/bin/de/velora/v6/velora6server.updateinfo"},
  };
  for (const auto& [Language, Path] : Cases) {
    EXPECT_EQ(UpdateInfoPath(Language), Path);
    EXPECT_EQ(UpdateInfoURL(Language), u"https://" + UpdateHost() + Path);
  }
  EXPECT_FALSE(UpdateHost().empty());
  EXPECT_EQ(BuiltInUpdatePublicKey().size(), UpdatePublicKeySize);
}

TEST(UpdateInfo, IsURLByTheSchemeAlone) {
  const std::pair<const char16_t*, bool> Cases[] = {
      {u"https://host/x", true}, {u"HTTPS://host/x", true}, {u"Http://h", true},
      {u"ftp://h/f", true},      {u"ftp", true},            {u"file:///tmp/x", false},
      {u"/tmp/x", false},        {u"httpx://h", false},     {u"", false},
  };
  for (const auto& [Text, Expected] : Cases) {
    EXPECT_EQ(TTesselUpdateManager::IsURL(Text), Expected) << ToUtf8(Text);
  }
}

// Both slash and backslash separate folders, whatever the platform, so a Windows-style path is cut
// down too. A name is refused when nothing usable is left after the cut: dir/ leaves an empty
// name, a/.. leaves two dots and x\. leaves one.
TEST(UpdateInfo, SetupNamesLoseTheirFolders) {
  const std::pair<const char16_t*, const char16_t*> Kept[] = {
      {u"setup.deb", u"setup.deb"},
      {u"../../etc/setup.deb", u"setup.deb"},
      {u"..\\..\\Windows\\setup.exe", u"setup.exe"},
      {u"/abs/path/velora.run", u"velora.run"},
  };
  for (const auto& [Name, Expected] : Kept) {
    EXPECT_EQ(TTesselUpdateManager::SafeSetupFileName(Name), Expected);
  }
  for (const char16_t* Refused : {u"", u".", u"..", u"a/..", u"dir/", u"x\\."}) {
    EXPECT_THROW(TTesselUpdateManager::SafeSetupFileName(Refused), ETesselUpdateError)
        << ToUtf8(Refused);
  }
}

// A signature is 64 bytes, which makes 88 Base64 characters. Blanks and line ends around it are
// accepted. Among the bad texts, dropping 4 characters leaves 61 bytes, AAAA follows the padding,
// and 63 bytes encode cleanly but are one short. Failure is an empty result, not an exception.
TEST(UpdateInfo, SignatureFilesHoldExactlyOneBase64Signature) {
  const std::vector<std::uint8_t> Bytes(64, 0xA5);
  const std::string Text = Base64Encode(Bytes);
  EXPECT_EQ(ParseUpdateSignature(Text), Bytes);
  EXPECT_EQ(ParseUpdateSignature("  " + Text + "\r\n"), Bytes);
  for (const std::string& Bad : {std::string(), Text.substr(4), Text + "AAAA",
                                 Base64Encode(std::vector<std::uint8_t>(63, 1)),
                                 "*" + Text.substr(1), std::string(64, '\0')}) {
    EXPECT_TRUE(ParseUpdateSignature(Bad).empty()) << Bad;
  }
}

TEST(UpdateInfo, TheBuiltInKeyVerifiesWhatTheSigningScriptSigns) {
  // "setup bytes", signed as velora6 6.0.180 by scripts/sign-update.sh with
  // the project's key.
  const std::vector<std::uint8_t> ProjectKey = {
      0x71, 0xc4, 0x41, 0x7a, 0x67, 0x62, 0xcd, 0xaf, 0xd1, 0x6b, 0x55, 0x9e, 0x3a, 0x4b, 0x05, 0x83,
      0x95, 0xfe, 0x54, 0xf3, 0xa6, 0xc4, 0xa3, 0x66, 0x94, 0xbd, 0x51, 0x63, 0x02, 0x2a, 0x67, 0x69};
  // The signature below is a constant made with this one key, so it proves nothing about a build
  // that carries another key.
  if (BuiltInUpdatePublicKey() != ProjectKey) {
    GTEST_SKIP() << "the build signs its updates with a key of its own";
  }
  TTempFolder Temp;
  WriteFile(Temp.Path() + "/setup.bin", "setup bytes");
  const std::string Hash = FileSha256Hex(FromUtf8(Temp.Path() + "/setup.bin"));
  const std::vector<std::uint8_t> Signature = ParseUpdateSignature(
      "S7REmuxmoMI4G7WsAy1gwQ6cgsplD4cmVr43fHzYDyW8vuQcOgMH5iT9VdnEpL20e5buRtYlADtqlkkC9zVIBA==");
  EXPECT_TRUE(VerifyUpdateSignature(ProjectKey, UpdateSignatureMessage(u"velora6", u"6.0.180", Hash),
                                    Signature));
  // Same key, hash and signature, but version 6.0.181 in the message: it must fail, because the
  // version is part of what is signed. This is what keeps an old package from being passed off as
  // a newer one.
  EXPECT_FALSE(VerifyUpdateSignature(ProjectKey, UpdateSignatureMessage(u"velora6", u"6.0.181", Hash),
                                     Signature));
}

// --- The manager ----------------------------------------------------------------------

class UpdateManager : public ::testing::Test {
protected:
  // Runs after the members are built, so the manager already exists when the temp folder variable
  // and the test key are set. The key pair's public half replaces the built-in key, so that Sign
  // can produce signatures this manager accepts.
  void SetUp() override {
    // A fatal failure here skips the test body, so no test goes on with an empty folder path.
    ASSERT_FALSE(Temp.Path().empty());
    Env.Set("VELORA_TEMP_DIR", Temp.Path());
    Manager.SetProductVersion(u"6.0.173");
    Manager.SetPublicKey(Key.PublicKey());
    Manager.SetUpdateURL(FromUtf8(Server.URL("/info")));
    // Takes the place of the desktop: the local path is noted and success reported, so no setup is
    // really opened while the tests run.
    TTesselFileLauncher::SetDesktopOpenHook([this](const QUrl& AUrl) {
      HandedOver.push_back(AUrl.toLocalFile().toStdString());
      return true;
    });
  }
  // The hook is static and holds a pointer to this fixture, so it must be cleared before the
  // fixture is destroyed.
  void TearDown() override { TTesselFileLauncher::SetDesktopOpenHook({}); }

  // Signs product, version and content hash together, always for velora6. AVersion is the version
  // put into the signature and need not be the one a document offers.
  std::string Sign(const TKeyPair& AKey, const std::string& AVersion, const std::string& ASetup) {
    const std::string Hash = FileSha256HexOf(ASetup);
    return Base64Encode(AKey.Sign(UpdateSignatureMessage(u"velora6", FromUtf8(AVersion), Hash)));
  }
  // FileSha256Hex takes a path, so the content goes through a file in a short-lived folder of its
  // own, apart from the folder the manager works in.
  static std::string FileSha256HexOf(const std::string& AContent) {
    TTempFolder Folder;
    WriteFile(Folder.Path() + "/f", AContent);
    return FileSha256Hex(FromUtf8(Folder.Path() + "/f"));
  }
  // Offers ASetup as version AVersion, signed as ASignedVersion by AKey.
  void Offer(const std::string& ASetup, const std::string& AVersion = "6.0.180",
             const TKeyPair* AKey = nullptr, const std::string& ASignedVersion = {},
             std::int32_t ASize = -2) {
    // -2 stands for the true size of ASetup. Zero cannot serve as that default, because 0 is
    // itself a wrong size that one test announces.
    const std::int32_t Size = ASize == -2 ? static_cast<std::int32_t>(ASetup.size()) : ASize;
    Server.Route("/info", TRoute{200, InfoDocument("velora6", AVersion, "velora6server.deb", Size,
                                                   Server.URL("/files/velora6server.deb"))});
    Server.Route("/files/velora6server.deb", TRoute{200, ASetup});
    // Without ASignedVersion the signature matches the offered version. Offering 6.0.190 with
    // 6.0.150 as the signed version gives a signature that is genuine but belongs to another
    // version.
    Server.Route("/files/velora6server.deb.sig",
                 TRoute{200, Sign(AKey != nullptr ? *AKey : Key,
                                  ASignedVersion.empty() ? AVersion : ASignedVersion, ASetup)});
  }
  std::string SetupFile() const { return ToUtf8(Manager.SetupFileName()); }

  // Members are destroyed in reverse order, so the manager goes before the server, the environment
  // and the temp folder it uses. Keep it declared after them.
  TTempFolder Temp;
  TScopedEnvironment Env;
  TLoopbackServer Server;
  TKeyPair Key;
  TTesselUpdateManager Manager{u"velora6"};
  std::vector<std::string> HandedOver;
};

TEST_F(UpdateManager, OffersOnlyANewerSetupOfTheSameProduct) {
  struct TCase {
    const char* Product;
    const char* Offered;
    const char* Installed;
    bool Expected;
  };
  // Versions compare number by number: 6.0.99 is older than 6.0.173 although it would sort later
  // as text, and 6.1 beats 6.0.999. An equal version is no update, the product matches in any
  // case, and a higher version of another product is not offered.
  const TCase Cases[] = {
      {"velora6", "6.0.173", "6.0.173", false}, {"velora6", "6.0.173", "6.0.172", true},
      {"VELORA6", "6.0.174", "6.0.173", true},  {"velora6", "6.1", "6.0.999", true},
      {"velora6", "6.0.99", "6.0.173", false},  {"velora7", "9.0", "6.0.173", false},
  };
  for (const TCase& Case : Cases) {
    Server.Route("/info", TRoute{200, InfoDocument(Case.Product, Case.Offered, "setup.deb", 10,
                                                   Server.URL("/setup.deb"))});
    Manager.SetProductVersion(FromUtf8(Case.Installed));
    EXPECT_EQ(Manager.CheckForUpdate(), Case.Expected) << Case.Offered << " " << Case.Installed;
  }
  // The two offers after 6.1 were turned down, and the manager still holds the values of the last
  // accepted one.
  EXPECT_EQ(Manager.SetupProductVersion(), u"6.1");
  EXPECT_EQ(Manager.SetupURL(), FromUtf8(Server.URL("/setup.deb")));
  EXPECT_EQ(Manager.SetupSize(), 10);
}

TEST_F(UpdateManager, WithoutAnInstalledVersionTheBuildsCounts) {
  const UString Build = BuildProductVersion();
  ASSERT_EQ(std::count(Build.begin(), Build.end(), u'.'), 3);
  const std::string Parts = ToUtf8(Build);
  const std::string Major = Parts.substr(0, Parts.find('.'));
  Manager.SetProductVersion(u"");
  for (const auto& [Offered, Expected] :
       {std::pair{Parts, false}, std::pair{std::to_string(std::stoi(Major) + 1), true}}) {
    Server.Route("/info", TRoute{200, InfoDocument("velora6", Offered, "s.deb", 1, "u")});
    EXPECT_EQ(Manager.CheckForUpdate(), Expected) << Offered;
  }
}

TEST_F(UpdateManager, TheSetupGoesIntoAPrivateFolderUnderItsFileNameAlone) {
  Server.Route("/info", TRoute{200, InfoDocument("velora6", "6.0.180", "../../bin/velora.deb", 5,
                                                 Server.URL("/setup.deb"))});
  ASSERT_TRUE(Manager.CheckForUpdate());
  // The check alone has already fixed the target and created its folder; nothing has been
  // downloaded yet. The folder lies directly below the temp folder, and ../../bin/ from the
  // document has no effect on it.
  const fs::path Setup(SetupFile());
  EXPECT_EQ(Setup.filename(), "velora.deb");
  EXPECT_EQ(Setup.parent_path().parent_path(), fs::path(Temp.Path()));
  struct stat Info {};
  ASSERT_EQ(stat(Setup.parent_path().c_str(), &Info), 0);
  // The mask drops the file type bits. 0700 leaves the folder to its owner, so other users can
  // neither list it nor put files into it.
  EXPECT_EQ(Info.st_mode & 0777, 0700u);
}

TEST_F(UpdateManager, EveryFailureOfTheCheckIsNoUpdateInformation) {
  const std::string Complete = "Product='velora6' ProductVersion='7' SetupFileName='s' SetupSize='1' ";
  Server.Route("/no-url", TRoute{200, "<UpdateInfo><UpdatePackage " + Complete + "/></UpdateInfo>"});
  Server.Route("/bad-name", TRoute{200, "<UpdateInfo><UpdatePackage Product='velora6' "
                                        "ProductVersion='7' SetupFileName='..' SetupSize='1' "
                                        "SetupURL='u'/></UpdateInfo>"});
  Server.Route("/huge", TRoute{200, std::string(TTesselUpdateInfo::MaxDocumentSize + 1, ' ')});
  // Six different causes: no address, a refused file name, an unknown route, a document one byte
  // over the limit, a missing local file and a refused connection. Each must reach the caller as
  // the same exception type with the same text, so the caller has one case to handle.
  for (const std::string& URL :
       {Server.URL("/no-url"), Server.URL("/bad-name"), Server.URL("/missing"), Server.URL("/huge"),
        Temp.Path() + "/no-such.updateinfo", std::string("http://127.0.0.1:1/refused")}) {
    Manager.SetUpdateURL(FromUtf8(URL));
    try {
      Manager.CheckForUpdate();
      ADD_FAILURE() << URL;
    } catch (const ETesselUpdateError& E) {
      EXPECT_EQ(E.Message(), u"Es stehen keine Update-Informationen zur Verf\u00FCgung!");
    }
  }
}

TEST_F(UpdateManager, ALocalPathIsReadAsAFileAndAnUppercaseSchemeIsDownloaded) {
  const std::string Local = Temp.Path() + "/local.updateinfo";
  WriteFile(Local, InfoDocument("velora6", "6.0.200", "s.deb", 1, "/srv/s.deb"));
  Manager.SetUpdateURL(FromUtf8(Local));
  EXPECT_TRUE(Manager.CheckForUpdate());
  EXPECT_EQ(Manager.SetupURL(), u"/srv/s.deb");

  Server.Route("/info", TRoute{200, InfoDocument("velora6", "6.0.201", "s.deb", 1, "u")});
  std::string Upper = Server.URL("/info");
  // Swaps the first four characters, http, for capitals. The document now offers 6.0.201 instead
  // of 6.0.200, so the last expectation cannot be met by values left over from the local file.
  Upper.replace(0, 4, "HTTP");
  Manager.SetUpdateURL(FromUtf8(Upper));
  EXPECT_TRUE(Manager.CheckForUpdate());
  EXPECT_EQ(Manager.SetupProductVersion(), u"6.0.201");
}

TEST_F(UpdateManager, ASignedSetupIsStoredAndHandedToTheDesktopNeverRun) {
  // A shell script of 20025 bytes: content that could be run if it were started instead of handed
  // over.
  const std::string Setup = "#!/bin/sh\necho never run\n" + std::string(20000, '#');
  Offer(Setup);
  std::vector<std::pair<std::int64_t, std::int64_t>> Reports;
  Manager.SetOnDownloadProgress([&](TTesselUpdateManager& Sender, std::int64_t Total,
                                    std::int64_t Transferred, bool&) {
    EXPECT_EQ(&Sender, &Manager);
    Reports.emplace_back(Total, Transferred);
  });
  ASSERT_TRUE(Manager.CheckForUpdate());
  ASSERT_TRUE(Manager.DownloadUpdate());
  EXPECT_EQ(ReadFile(SetupFile()), Setup);
  struct stat Info {};
  ASSERT_EQ(stat(SetupFile().c_str(), &Info), 0);
  // No execute bit, and access for the owner alone, so the stored file cannot be started directly.
  EXPECT_EQ(Info.st_mode & 0777, 0600u);
  ASSERT_FALSE(Reports.empty());
  // The last report must show the full size as both total and transferred, so a progress display
  // ends at 100 percent.
  EXPECT_EQ(Reports.back(), (std::pair<std::int64_t, std::int64_t>(Setup.size(), Setup.size())));

  EXPECT_TRUE(Manager.LaunchUpdate());
  EXPECT_EQ(HandedOver, std::vector<std::string>{SetupFile()});
  EXPECT_TRUE(Manager.LastLaunchError().empty());
}

TEST_F(UpdateManager, ASetupWithoutAValidSignatureIsDeleted) {
  const std::string Setup(3000, 'S');
  TKeyPair Foreign;
  struct TCase {
    const char* Name;
    std::function<void()> Arrange;
  };
  // Each case breaks a different link. The garbage signature has the right 64 bytes and fails in
  // verification, while the text that is not Base64 already fails in parsing. The other file also
  // has 3000 bytes, so it passes the size check and is caught by its hash.
  const TCase Cases[] = {
      {"foreign key", [&] { Offer(Setup, "6.0.180", &Foreign); }},
      // An older package, signed as what it is, offered as newer.
      {"version swapped", [&] { Offer(Setup, "6.0.190", nullptr, "6.0.150"); }},
      {"garbage", [&] {
         Offer(Setup);
         Server.Route("/files/velora6server.deb.sig",
                      TRoute{200, Base64Encode(std::vector<std::uint8_t>(64, 7))});
       }},
      {"not Base64", [&] {
         Offer(Setup);
         Server.Route("/files/velora6server.deb.sig", TRoute{200, "signed, trust me"});
       }},
      {"missing", [&] {
         Offer(Setup);
         Server.Route("/files/velora6server.deb.sig", TRoute{404, ""});
       }},
      {"other file", [&] {
         Offer(Setup);
         Server.Route("/files/velora6server.deb", TRoute{200, std::string(3000, 'T')});
       }},
  };
  for (const TCase& Case : Cases) {
    // Offer sets all three routes again, so a signature or setup replaced by one case does not
    // carry over into the next.
    Case.Arrange();
    ASSERT_TRUE(Manager.CheckForUpdate()) << Case.Name;
    try {
      Manager.DownloadUpdate();
      ADD_FAILURE() << Case.Name << ": accepted";
    } catch (const ETesselUpdateError& E) {
      EXPECT_EQ(E.Message(), u"Das Update ist nicht g\u00FCltig signiert und wurde gel\u00F6scht.")
          << Case.Name;
    }
    EXPECT_FALSE(fs::exists(SetupFile())) << Case.Name;
    // After a refused download there is nothing to launch: the answer is false, not an exception,
    // and the hook must stay unused through all cases.
    EXPECT_FALSE(Manager.LaunchUpdate()) << Case.Name;
  }
  EXPECT_TRUE(HandedOver.empty());
}

TEST_F(UpdateManager, ASetupOfAnotherSizeIsDeleted) {
  const std::string Setup(4000, 'z');
  // The signature fits the content in each round, so the announced size is the sole reason to
  // refuse: one byte too few, one too many, and 0, which does not mean that the size is unknown.
  for (const std::int32_t Announced : {3999, 4001, 0}) {
    Offer(Setup, "6.0.180", nullptr, {}, Announced);
    ASSERT_TRUE(Manager.CheckForUpdate());
    try {
      Manager.DownloadUpdate();
      ADD_FAILURE() << Announced << ": accepted";
    } catch (const ETesselUpdateError& E) {
      EXPECT_EQ(E.Message(),
                u"Das Update hat nicht die angek\u00FCndigte Gr\u00F6\u00DFe und wurde gel\u00F6scht.");
    }
    EXPECT_FALSE(fs::exists(SetupFile())) << Announced;
  }
}

TEST_F(UpdateManager, ASetupChangedAfterItsCheckIsNotHandedOver) {
  const std::string Setup(1000, 'a');
  Offer(Setup);
  ASSERT_TRUE(Manager.CheckForUpdate());
  ASSERT_TRUE(Manager.DownloadUpdate());
  // The replacement has the same 1000 bytes in length, so a size check would not notice it.
  // LaunchUpdate has to verify the content again, and it deletes the file and reports through
  // LastLaunchError instead of raising.
  WriteFile(SetupFile(), std::string(1000, 'b'));
  EXPECT_FALSE(Manager.LaunchUpdate());
  EXPECT_EQ(Manager.LastLaunchError(),
            u"Das Update ist nicht g\u00FCltig signiert und wurde gel\u00F6scht.");
  EXPECT_FALSE(fs::exists(SetupFile()));
  EXPECT_TRUE(HandedOver.empty());
}

TEST_F(UpdateManager, AFailedHandOverAnswersFalse) {
  Offer(std::string(100, 'h'));
  ASSERT_TRUE(Manager.CheckForUpdate());
  ASSERT_TRUE(Manager.DownloadUpdate());
  // Replaces the fixture's hook after the download has succeeded, so the hand-over is the one step
  // that fails. LaunchUpdate must answer false and leave the error code in its text.
  TTesselFileLauncher::SetDesktopOpenHook([](const QUrl&) { return false; });
  EXPECT_FALSE(Manager.LaunchUpdate());
  EXPECT_NE(Manager.LastLaunchError().find(u"Fehlercode: 31"), UString::npos);
}

TEST_F(UpdateManager, TheUserCanAbortADownloadAndACopy) {
  const std::string Setup(200000, 'c');
  Offer(Setup);
  const std::string Local = Temp.Path() + "/local-setup.deb";
  WriteFile(Local, Setup);
  // A local setup needs its signature next to it under the same name plus .sig, just as a
  // downloaded one does.
  WriteFile(Local + ".sig", Sign(Key, "6.0.180", Setup));
  // Asks to stop at the first report. An abort by the user is not an error: DownloadUpdate returns
  // false without raising, and no partial file may remain.
  Manager.SetOnDownloadProgress(
      [](TTesselUpdateManager&, std::int64_t, std::int64_t, bool& UserAbort) { UserAbort = true; });
  for (const bool Copy : {false, true}) {
    const std::string SetupURL = Copy ? Local : Server.URL("/files/velora6server.deb");
    Server.Route("/info", TRoute{200, InfoDocument("velora6", "6.0.180", "velora6server.deb",
                                                   static_cast<std::int32_t>(Setup.size()), SetupURL)});
    ASSERT_TRUE(Manager.CheckForUpdate());
    EXPECT_FALSE(Manager.DownloadUpdate()) << Copy;
    EXPECT_FALSE(fs::exists(SetupFile())) << Copy;
  }
  // Without the abort, the copy of a signed local setup counts.
  Manager.SetOnDownloadProgress({});
  // The last round of the loop left /info pointing at the local path, so this run copies the file
  // instead of downloading it.
  ASSERT_TRUE(Manager.CheckForUpdate());
  EXPECT_TRUE(Manager.DownloadUpdate());
  EXPECT_EQ(ReadFile(SetupFile()), Setup);
}

TEST_F(UpdateManager, ASelfSignedHTTPSServerIsRefused) {
  test::TSelfSignedServerCert Cert(Temp.Path() + "/server.pem");
  TLoopbackServer TlsServer(Cert.Context);
  // Version 9.9 would count as newer, so if the connection were accepted the check would succeed
  // and the test would fail.
  TlsServer.Route("/info", TRoute{200, InfoDocument("velora6", "9.9", "s.deb", 1, "u")});
  Manager.SetUpdateURL(FromUtf8(TlsServer.URL("/info")));
  EXPECT_THROW(Manager.CheckForUpdate(), ETesselUpdateError);
}

TEST_F(UpdateManager, AWorkerDownloadReportsOnTheGUIThread) {
  test::Application();
  const std::string Setup(300000, 'w');
  Offer(Setup);
  ASSERT_TRUE(Manager.CheckForUpdate());
  // The test's own thread plays the GUI thread. Both callbacks must run on it, which is why the
  // plain counters and flags they change need no lock.
  const auto GUIThread = std::this_thread::get_id();
  int Reports = 0;
  Manager.SetOnDownloadProgress([&](TTesselUpdateManager&, std::int64_t, std::int64_t, bool&) {
    EXPECT_EQ(std::this_thread::get_id(), GUIThread);
    ++Reports;
  });
  bool Done = false;
  bool Result = false;
  ASSERT_TRUE(Manager.BeginDownloadUpdate(
      [&](TTesselUpdateManager&, bool AResult, std::exception_ptr AnError) {
        EXPECT_EQ(std::this_thread::get_id(), GUIThread);
        EXPECT_FALSE(AnError);
        Result = AResult;
        Done = true;
      }));
  // While one download is running, a second call must answer false and leave the first
  // undisturbed.
  EXPECT_FALSE(Manager.BeginDownloadUpdate({})) << "a second download began";
  // The reports are due on this thread, which is busy with the test, so events have to be pumped;
  // merely sleeping here would never let Done become true.
  ASSERT_TRUE(test::PumpUntil([&] { return Done; }));
  EXPECT_TRUE(Result);
  EXPECT_GT(Reports, 0);
  Manager.WaitForDownload();
  EXPECT_EQ(ReadFile(SetupFile()), Setup);
}

TEST_F(UpdateManager, CancellingAWorkerDownloadEndsItWithFalse) {
  test::Application();
  Offer(std::string(100000, 'q'));
  // Takes the place of the route set by Offer. The test depends on this transfer still being under
  // way after the 200 ms pause below, otherwise there would be nothing to cancel.
  Server.Route("/files/velora6server.deb", TRoute{200, std::string(100000, 'q'), 100});
  ASSERT_TRUE(Manager.CheckForUpdate());
  bool Done = false;
  // Starts as true so that the expected false can come from nowhere but the callback.
  bool Result = true;
  ASSERT_TRUE(Manager.BeginDownloadUpdate([&](TTesselUpdateManager&, bool AResult, std::exception_ptr) {
    Result = AResult;
    Done = true;
  }));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(Manager.IsDownloading());
  Manager.CancelDownload();
  ASSERT_TRUE(test::PumpUntil([&] { return Done; }));
  EXPECT_FALSE(Result);
  EXPECT_FALSE(fs::exists(SetupFile()));
}

TEST_F(UpdateManager, ClosingMidDownloadCancelsAndWaits) {
  test::Application();
  Server.Route("/info", TRoute{200, InfoDocument("velora6", "6.0.180", "s.deb", 100000,
                                                 Server.URL("/stall"))});
  Server.Route("/stall", TRoute{200, std::string(100000, 'q'), 100});
  std::string Folder;
  // Declared outside the block so that the callback would still write to a live variable if it ran
  // after the manager is gone.
  bool Done = false;
  {
    TTesselUpdateManager Closing(u"velora6");
    Closing.SetProductVersion(u"6.0.173");
    Closing.SetUpdateURL(FromUtf8(Server.URL("/info")));
    ASSERT_TRUE(Closing.CheckForUpdate());
    // The path is noted now because the manager can no longer be asked once the block has ended.
    Folder = fs::path(ToUtf8(Closing.SetupFileName())).parent_path().string();
    ASSERT_TRUE(Closing.BeginDownloadUpdate([&](TTesselUpdateManager&, bool, std::exception_ptr) {
      Done = true;
    }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  // Delivers whatever is still queued for this thread. A completion report left behind by the
  // closed manager would run here and set Done. The manager's private folder must be gone as a
  // whole, not just the partial setup in it.
  QCoreApplication::processEvents();
  EXPECT_FALSE(Done) << "a report reached a manager that was gone";
  EXPECT_FALSE(fs::exists(Folder));
}

} // namespace
} // namespace velora
