/*
 * Checks how user passwords are stored and read back, and when a key file is accepted. In XML a
 * password is written as a {VP1} value that needs the key, while the binary form and the change
 * log are read without one. The fixture saves from one builder workspace and loads into separate
 * copies that share only the key file with it, so a value that arrives must have come through the
 * saved bytes. Refusals are compared by the message of the thrown error.
 */
#include "WorkspaceTestSupport.h"

#include "foundation/TesselStrUtils.h"

#include <filesystem>
#include <fstream>

#include <sys/stat.h>

namespace velora::workspacetest {
namespace {

// A password with a character outside Latin-1 and a lone surrogate.
const UString Secret = UString(u"Geheim\u20AC") + char16_t(0xD800) + u"!";

// Catches one error type only; another exception passes through and fails the test. The text for a
// run without an error matches none of the expected messages, so a missing refusal shows up as a
// mismatch.
std::string MessageOf(const std::function<void()>& AnAction) {
  try {
    AnAction();
  } catch (const EVELPasswordProtectionError& E) {
    return ToUtf8(E.Message());
  }
  return "(no error)";
}

class WorkspacePasswordTest : public WorkspaceTest {
protected:
  // Key.Open() makes the key file when it is missing, whereas Open(false) refuses. It therefore
  // has to run here, before Reader() opens the same file.
  WorkspacePasswordTest() {
    B->SetPasswordProtection(Key.Open());
    Anna = B.User(u"Anna");
    Anna->SetPassword(Secret);
    B.User(u"Bert")->SetPassword(u"");
  }
  TTesselDataPtr<TTesselRemoteWorkspace> Reader(bool DoKey = true) const {
    auto Result = TTesselRemoteWorkspace::Create();
    if (DoKey) {
      Result->SetPasswordProtection(Key.Open(false));
    }
    return Result;
  }

  TTestKey Key;
  TWorkspaceBuilder B;
  TTesselRemoteWorkspaceUser* Anna = nullptr;
};

TEST_F(WorkspacePasswordTest, TheFileKeepsPasswordsProtected) {
  const std::string XML = SavedXML(*B);
  const std::size_t At = XML.find("<Password>{VP1}");
  ASSERT_NE(At, std::string::npos) << XML;
  EXPECT_EQ(XML.find("Geheim"), std::string::npos);
  EXPECT_EQ(XML.find(ToUtf8(InvertChars(u"Geheim"))), std::string::npos);
  EXPECT_EQ(XML.find("<Password>", At + 1), std::string::npos) << "an empty password is omitted";
  // nonce + 9 units + tag in Base64.
  const std::size_t End = XML.find("</Password>", At);
  // Secret has 9 UTF-16 units, the lone surrogate counting as one, which makes 18 bytes. Together
  // with 12 and 16 that is 46 bytes, and Base64 rounds this up to 16 groups of 4, so 64
  // characters.
  EXPECT_EQ(End - At - std::string("<Password>{VP1}").size(), ((12 + 18 + 16 + 2) / 3) * 4);
  EXPECT_NE(SavedXML(*B), XML) << "every protection draws a new nonce";

  auto Copy = Reader();
  LoadXML(*Copy, XML);
  EXPECT_EQ(Copy->Users().Find(u"Anna")->Password(), Secret);
  EXPECT_EQ(Copy->Users().Find(u"Bert")->Password(), u"");
}

TEST_F(WorkspacePasswordTest, TheBinaryFormCarriesTheComplementedPassword) {
  const std::vector<std::uint8_t> Bytes = SavedBinary(*B);
  const UString Inverted = InvertChars(Secret);
  std::vector<std::uint8_t> Expected;
  // The low byte goes first: 'G' is 0x0047, its complement 0xFFB8, and the stream holds B8 FF.
  for (const char16_t C : Inverted) {
    Expected.push_back(static_cast<std::uint8_t>(C & 0xFF));
    Expected.push_back(static_cast<std::uint8_t>(C >> 8));
  }
  EXPECT_NE(std::search(Bytes.begin(), Bytes.end(), Expected.begin(), Expected.end()), Bytes.end());
  auto Copy = Reader(false);
  LoadBinary(*Copy, Bytes);
  EXPECT_EQ(Copy->Users().Find(u"Anna")->Password(), Secret) << "no key needed";
}

TEST_F(WorkspacePasswordTest, AChangedPasswordTravelsInTheChangeLog) {
  // The copy is taken before the password changes, so it still holds Secret and only the playback
  // can bring the new value.
  auto Copy = Reader(false);
  LoadBinary(*Copy, SavedBinary(*B));
  B->ChangeLog().Activate();
  Anna->SetPassword(u"neu\u00DF");
  TTesselDataChangeLog Travelled(u"Bert");
  TMemoryStream Stream;
  B->ChangeLog().SaveToStream(Stream);
  const std::string Bytes(reinterpret_cast<const char*>(Stream.Memory()),
                          static_cast<std::size_t>(Stream.GetSize()));
  // The length 6 is needed because the literal contains zero bytes; without it the string would
  // end after "n" and the search would mean little.
  EXPECT_EQ(Bytes.find(std::string("n\0e\0u\0", 6)), std::string::npos) << "not in the clear";
  Stream.SetPosition(0);
  Travelled.LoadFromStream(Stream);
  Travelled.Playback(*Copy, u"Bert");
  EXPECT_EQ(Copy->Users().Find(u"Anna")->Password(), u"neu\u00DF");
}

TEST_F(WorkspaceTest, ALegacyFileWithTheComplementedFormIsRead) {
  // "Ab", then U+20AC twice and U+0001 twice complemented: a lone surrogate
  // U+DF53 once as a reference and once as its three bytes, U+FFFE once as a
  // reference and once as its three bytes; a markup character as an entity.
  const std::string Stored = "\xEF\xBE\xBE\xEF\xBE\x9D&#xDF53;\xED\xBD\x93&#xFFFE;\xEF\xBF\xBE"
                             "\xEF\xBF\x83"; // '<' complemented is U+FFC3
  const std::string XML =
      Document("  <DataformatRelease>6.0.172</DataformatRelease>\n  <Users>\n    <Items>\n"
               "      <Item Class=\"TTesselRemoteWorkspaceUser\" "
               "ID=\"{00000000-0000-0000-0000-000000000002}\">\n        <Name>Anna</Name>\n"
               "        <Password>" +
               Stored +
               "</Password>\n      </Item>\n    </Items>\n"
               "  </Users>\n");
  TTestKey Key;
  TWorkspaceBuilder B;
  LoadXML(*B, XML);
  const UString Expected = u"Ab\u20AC\u20AC\u0001\u0001<";
  EXPECT_EQ(B->Users().GetItem(0)->Password(), Expected);
  EXPECT_EQ(ToHex(SavedBinary(*B)).find(ToHex(std::vector<std::uint8_t>{0x53, 0xDF})) !=
                std::string::npos,
            true);
  // Saved again, only the protected form is written.
  B->SetPasswordProtection(Key.Open());
  const std::string Saved = SavedXML(*B);
  EXPECT_NE(Saved.find("<Password>{VP1}"), std::string::npos);
  auto Copy = TTesselRemoteWorkspace::Create();
  Copy->SetPasswordProtection(Key.Open(false));
  LoadXML(*Copy, Saved);
  EXPECT_EQ(Copy->Users().GetItem(0)->Password(), Expected);
}

TEST_F(WorkspacePasswordTest, AProtectedValueThatDoesNotAuthenticateFailsTheLoad) {
  const std::string XML = SavedXML(*B);
  const std::size_t At = XML.find("<Password>{VP1}") + std::string("<Password>{VP1}").size();
  struct TCase {
    const char* Name;
    std::function<std::string(std::string)> Change;
  };
  const TCase Cases[] = {
      {"a changed character",
       [At](std::string S) {
         // Base64 character 20 holds the top six bits of byte 15, which lies behind the 12-byte
         // nonce and so within the encrypted units. Choosing between 'A' and 'B' makes sure that
         // the character really changes.
         S[At + 20] = S[At + 20] == 'A' ? 'B' : 'A';
         return S;
       }},
      {"a character outside Base64",
       [At](std::string S) {
         return S.insert(At + 8, "*");
       }},
      {"cut short",
       [At](std::string S) {
         // Removing 8 characters keeps the length a multiple of four, 64 becoming 56. The rest is
         // still well-formed Base64, so it is the authentication that has to refuse it.
         return S.erase(At, 8);
       }},
      {"moved to another user",
       [](std::string S) {
         const std::string Head = "000000000001}\">";
         const std::size_t P = S.find(Head);
         EXPECT_NE(P, std::string::npos) << S;
         // Offset 11 is the last digit of the ID, so Anna becomes ...0009 while her value stays
         // untouched. It must fail because a value is protected together with the ID of its user.
         S[P + 11] = '9';
         return S;
       }},
  };
  for (const TCase& Case : Cases) {
    auto Copy = Reader();
    // This user gives the failing load something to destroy: had the load cleared or extended the
    // list before checking, the count or the name below would differ.
    Copy->Users().Add(TTesselRemoteWorkspaceUser::Create(Copy.get()).release());
    static_cast<TTesselRemoteWorkspaceUser*>(Copy->Users().GetItem(0))->SetName(u"Keep");
    const std::string Message = MessageOf([&] { LoadXML(*Copy, Case.Change(XML)); });
    EXPECT_EQ(Message, "Das gesch\xC3\xBCtzte Kennwort des Benutzers \"Anna\" kann nicht "
                       "entschl\xC3\xBCsselt werden: Der Wert wurde ver\xC3\xA4ndert oder mit "
                       "einem anderen Schl\xC3\xBCssel gesch\xC3\xBCtzt.")
        << Case.Name;
    EXPECT_EQ(Copy->Users().Count(), 1) << "the failed load changed nothing";
    EXPECT_EQ(Copy->Users().GetItem(0)->Name(), u"Keep");
  }
}

TEST_F(WorkspacePasswordTest, WithoutTheKeyNothingIsMisreadOrWrittenInTheClear) {
  const std::string XML = SavedXML(*B);
  // No key at all.
  auto Copy = Reader(false);
  EXPECT_EQ(MessageOf([&] { LoadXML(*Copy, XML); }),
            "Das Kennwort des Benutzers \"Anna\" ist gesch\xC3\xBCtzt gespeichert, aber es ist "
            "keine Schl\xC3\xBCsseldatei f\xC3\xBCr die Kennw\xC3\xB6rter eingerichtet.");
  B->SetPasswordProtection(nullptr);
  EXPECT_NE(MessageOf([&] { SavedXML(*B); }).find("kann nicht gesch\xC3\xBCtzt gespeichert"),
            std::string::npos);
  // The key file lost: a new key is made, and the old values do not authenticate under it.
  std::filesystem::remove(ToUtf8(Key.FileName));
  // This check has to come before the plain Key.Open() below, which would create the file and hide
  // the refusal.
  EXPECT_EQ(MessageOf([&] { Key.Open(false); }), "Die Schl\xC3\xBCsseldatei \"" +
                                                     ToUtf8(Key.FileName) +
                                                     "\" f\xC3\xBCr die Kennw\xC3\xB6rter fehlt.");
  auto Fresh = TTesselRemoteWorkspace::Create();
  Fresh->SetPasswordProtection(Key.Open());
  EXPECT_NE(MessageOf([&] { LoadXML(*Fresh, XML); }).find("kann nicht entschl\xC3\xBCsselt"),
            std::string::npos);
}

TEST_F(WorkspaceTest, AKeyFileIsMadePrivateAndAnUnsafeOneIsRefused) {
  TTestKey Key;
  const std::string Path = ToUtf8(Key.FileName);
  const auto Protection = Key.Open();
  struct stat Status {};
  ASSERT_EQ(::stat(Path.c_str(), &Status), 0);
  EXPECT_EQ(Status.st_mode & 07777, 0600u);
  EXPECT_EQ(Status.st_size, 32);
  // The same key next time.
  const TGUID ID = Guid(7);
  UString Back;
  EXPECT_TRUE(Key.Open(false)->Unprotect(Protection->Protect(u"x", ID), ID, Back));
  EXPECT_EQ(Back, u"x");
  EXPECT_FALSE(Key.Open(false)->Unprotect(Protection->Protect(u"x", ID), Guid(8), Back));

  for (const mode_t Mode : {0640, 0604, 0620}) {
    ::chmod(Path.c_str(), Mode);
    const std::string Message = MessageOf([&] { Key.Open(); });
    EXPECT_NE(Message.find("zug\xC3\xA4nglich"), std::string::npos) << Mode << Message;
  }
  ::chmod(Path.c_str(), 0600);
  {
    // Truncating keeps the mode 0600 restored just above, so the length is what gets refused. The
    // block closes the stream, which puts the 5 bytes on disk before the file is opened.
    std::ofstream Short(Path, std::ios::binary | std::ios::trunc);
    Short << "short";
  }
  EXPECT_NE(MessageOf([&] { Key.Open(); }).find("enth\xC3\xA4lt 5 Bytes statt 32"),
            std::string::npos);
  const std::string Link = Key.Folder.Path() + "/link.key";
  std::filesystem::create_symlink(Path, Link);
  // The link leads to the 5-byte file, yet the message is about the kind of file and not its
  // length. The link itself is therefore refused before the size of its target matters.
  EXPECT_NE(MessageOf([&] {
              TVELPasswordProtection::OpenKeyFile(FromUtf8(Link));
            }).find("keine gew\xC3\xB6hnliche Datei"),
            std::string::npos);
}

} // namespace
} // namespace velora::workspacetest
