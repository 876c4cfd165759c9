/*
 * Finds, downloads, verifies and launches a newer setup of the product. CheckForUpdate reads an
 * update description through TTesselUpdateInfo and, when it offers a higher version, stores the
 * setup's name, size, URL and version; DownloadUpdate or BeginDownloadUpdate then fetches the
 * setup and its ".sig" file, and LaunchUpdate hands the setup to the launcher. The calls need this
 * order, since each relies on fields the one before has set. FSignature is filled only once size
 * and signature have passed, and LaunchUpdate refuses while it is empty. The background variant
 * runs the same download on FWorker and uses FContext to bring reports and the result to the
 * application's thread.
 */
#include "control/TesselUpdate.h"

#include "control/TesselComInit.h"
#include "control/TesselFileLaunch.h"
#include "control/TesselURLDownload.h"
#include "foundation/TesselBase64.h"
#include "foundation/TesselFilePath.h"
#include "foundation/TesselFileStream.h"
#include "foundation/TesselFileSystem.h"
#include "foundation/TesselStrUtils.h"
#include "platform/VersionData.h"

#include <QCoreApplication>
#include <QObject>

#include <openssl/evp.h>
#include <pugixml.hpp>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef VELORA_UPDATE_HOST
#define VELORA_UPDATE_HOST "download.velora.example"
#endif
#ifndef VELORA_UPDATE_PUBLIC_KEY
#define VELORA_UPDATE_PUBLIC_KEY ""
#endif

namespace velora {

namespace {

// The limit when the description gives a negative size: 2147483647 bytes, one less than 2 GiB.
constexpr std::int64_t MaxUnannouncedSetupSize = 0x7FFFFFFF;

int HexDigit(char C) {
  if (C >= '0' && C <= '9') {
    return C - '0';
  }
  // Setting bit 0x20 turns an ASCII capital into its small letter, 'F' (0x46) into 'f' (0x66), so
  // one range test covers both.
  C = static_cast<char>(C | 0x20);
  return C >= 'a' && C <= 'f' ? C - 'a' + 10 : -1;
}

// Reads at most ALimit bytes; false when the stream holds more.
bool ReadAtMost(TStream& AStream, std::int64_t ALimit, std::string& ABytes) {
  ABytes.clear();
  char Buffer[16384];
  for (;;) {
    const std::int64_t N = AStream.Read(Buffer, sizeof Buffer);
    if (N <= 0) {
      return true;
    }
    ABytes.append(Buffer, static_cast<std::size_t>(N));
    // Checked after the append, so a stream of exactly ALimit bytes still passes and memory stays
    // within the limit plus one buffer.
    if (static_cast<std::int64_t>(ABytes.size()) > ALimit) {
      return false;
    }
  }
}

// Lets pugixml write its output into a TStream, which has to outlive the writer.
struct TStreamWriter : pugi::xml_writer {
  explicit TStreamWriter(TStream& AStream) : Stream(AStream) {}
  void write(const void* AData, size_t ASize) override {
    Stream.WriteBuffer(AData, static_cast<std::int64_t>(ASize));
  }
  TStream& Stream;
};

// The high half of each byte comes first: 0x3F gives "3f". The small letters matter, because this
// text becomes part of the signed message.
std::string HexOf(const unsigned char* AData, std::size_t ACount) {
  static constexpr char Digits[] = "0123456789abcdef";
  std::string Text;
  Text.reserve(ACount * 2);
  for (std::size_t I = 0; I < ACount; ++I) {
    Text += Digits[AData[I] >> 4];
    Text += Digits[AData[I] & 15];
  }
  return Text;
}

// A fresh folder (mode 0700) in the temporary folder; empty when none can be made.
std::string MakeFreshFolder() {
  std::string Template = ToUtf8(TTesselFilePath::GetTempPath()) + "velora-update-XXXXXX";
  return mkdtemp(Template.data()) != nullptr ? Template : std::string();
}

// A missing file and anything but a regular file give -1, which cannot equal an announced size of
// 0 or more.
std::int64_t SizeOf(const std::string& APath) {
  struct stat Info {};
  return stat(APath.c_str(), &Info) == 0 && S_ISREG(Info.st_mode) ? static_cast<std::int64_t>(Info.st_size)
                                                                  : -1;
}

} // namespace

UString BuildProductVersion() {
  const platform::TVersionData& Data = platform::ProgramVersionData();
  UString Version;
  for (int I = 0; I < 4; ++I) {
    if (I > 0) {
      Version += u'.';
    }
    Version += IntToStr(Data.ProductVersion[I]);
  }
  return Version;
}

// Every language other than "en", an empty one included, gets the German path.
UString UpdateInfoPath(UStringView ALanguage) {
  return SameText(ALanguage, u"en") ? u"/bin/en/velora/v6/velora6server.updateinfo"
                                    : u"/bin/de/velora/v6/velora6server.updateinfo";
}

UString UpdateHost() {
  return FromUtf8(VELORA_UPDATE_HOST);
}

UString UpdateInfoURL(UStringView ALanguage) {
  return u"https://" + UpdateHost() + UpdateInfoPath(ALanguage);
}

// --- Update information ---------------------------------------------------------------

TTesselUpdateInfo::TTesselUpdateInfo() {
  // Each object makes one Initialize call, and its destructor the matching Uninitialize.
  TTesselComLibrary::Instance().Initialize();
}

TTesselUpdateInfo::~TTesselUpdateInfo() {
  TTesselComLibrary::Instance().Uninitialize();
}

// The fields change only after the whole document has been read, so an exception leaves the former
// values. A well-formed document without an UpdatePackage also leaves them and raises nothing.
void TTesselUpdateInfo::LoadFromStream(TStream& AStream) {
  std::string Bytes;
  if (!ReadAtMost(AStream, MaxDocumentSize, Bytes)) {
    throw ETesselUpdateInfoError(SUpdateInfoTooLarge);
  }
  pugi::xml_document Document;
  if (!Document.load_buffer(Bytes.data(), Bytes.size(), pugi::parse_default, pugi::encoding_auto)) {
    throw ETesselUpdateInfoError(SUpdateInfoNotXML);
  }
  const pugi::xml_node Root = Document.document_element();
  if (!Root) {
    throw ETesselUpdateInfoError(SUpdateInfoNotXML);
  }
  // The order counts: Values is filled by the same index, and the assignments at the end pick the
  // fields by position.
  static constexpr const char* Names[] = {"Product", "ProductVersion", "SetupFileName", "SetupSize",
                                          "SetupURL"};
  bool Found = false;
  UString Values[5];
  for (const pugi::xml_node Child : Root.children()) {
    if (Child.type() != pugi::node_element || !SameText(FromUtf8(Child.name()), u"UpdatePackage")) {
      continue;
    }
    // Each package replaces the one before.
    for (std::size_t I = 0; I < 5; ++I) {
      // pugixml compares attribute names exactly, so "setupsize" counts as missing, while an
      // attribute that is present but empty is accepted.
      const pugi::xml_attribute Attribute = Child.attribute(Names[I]);
      if (!Attribute) {
        throw ETesselUpdateInfoError(SUpdateInfoMissingAttribute, {AsciiToUString(Names[I])});
      }
      Values[I] = FromUtf8(Attribute.value());
    }
    Found = true;
  }
  if (Found) {
    FProductID = Values[0];
    FSetupProductVersion = Values[1];
    FSetupFileName = Values[2];
    // Text that is not a number becomes 0, which the download takes as an exact size of 0 bytes;
    // only -1 switches the size comparison off.
    FSetupSize = StrToIntDef(Values[3], 0);
    FSetupURL = Values[4];
  }
}

void TTesselUpdateInfo::LoadFromFile(UStringView AFilename) {
  TTesselFileStream Stream(AFilename, TTesselFileOpenMode::fomOpenRead,
                           TTesselFileAccessMode::famShareDenyWrite);
  LoadFromStream(Stream);
}

void TTesselUpdateInfo::SaveToStream(TStream& AStream) const {
  pugi::xml_document Document;
  pugi::xml_node Declaration = Document.append_child(pugi::node_declaration);
  Declaration.append_attribute("version") = "1.0";
  Declaration.append_attribute("encoding") = "UTF-8";
  Declaration.append_attribute("standalone") = "yes";
  pugi::xml_node Package = Document.append_child("UpdateInfo").append_child("UpdatePackage");
  // pugixml copies the text, so the temporary string may end with the statement.
  Package.append_attribute("Product") = ToUtf8(FProductID).c_str();
  Package.append_attribute("ProductVersion") = ToUtf8(FSetupProductVersion).c_str();
  Package.append_attribute("SetupFileName") = ToUtf8(FSetupFileName).c_str();
  Package.append_attribute("SetupSize") = std::to_string(FSetupSize).c_str();
  Package.append_attribute("SetupURL") = ToUtf8(FSetupURL).c_str();
  TStreamWriter Writer(AStream);
  Document.save(Writer, "  ", pugi::format_default, pugi::encoding_utf8);
}

void TTesselUpdateInfo::SaveToFile(UStringView AFilename) const {
  TTesselFileStream Stream(AFilename, TTesselFileOpenMode::fomCreate,
                           TTesselFileAccessMode::famShareExclusive);
  SaveToStream(Stream);
  Stream.Close();
}

// --- Signatures -----------------------------------------------------------------------

std::vector<std::uint8_t> BuiltInUpdatePublicKey() {
  // The key is given as hex digits, two for each byte: "3f" becomes 3 * 16 + 15 = 63. A wrong
  // length or a foreign character gives an empty key, which VerifyUpdateSignature refuses by its
  // size, so no setup passes then.
  const std::string_view Hex = VELORA_UPDATE_PUBLIC_KEY;
  if (Hex.size() != UpdatePublicKeySize * 2) {
    return {};
  }
  std::vector<std::uint8_t> Key;
  for (std::size_t I = 0; I < Hex.size(); I += 2) {
    const int High = HexDigit(Hex[I]);
    const int Low = HexDigit(Hex[I + 1]);
    if (High < 0 || Low < 0) {
      return {};
    }
    Key.push_back(static_cast<std::uint8_t>(High * 16 + Low));
  }
  return Key;
}

// Builds the text a setup's signature covers, each part ended by a line feed. It has to match the
// signer's text byte for byte, so changing the order, the first line or the letter case of the
// hash makes existing signatures fail. With product and version inside, a signature made for
// another product or version does not fit.
std::string UpdateSignatureMessage(UStringView AProductID, UStringView AProductVersion,
                                   std::string_view ASha256Hex) {
  return "velora-setup-v1\n" + ToUtf8(AProductID) + "\n" + ToUtf8(AProductVersion) + "\n" +
         std::string(ASha256Hex) + "\n";
}

// Hashes the file in blocks, so its size does not matter for memory. A failure gives an empty
// string, never the hash of a part, and SetupIsValid treats an empty hash as invalid.
std::string FileSha256Hex(UStringView AFileName) {
  const int Fd = open(ToUtf8(AFileName).c_str(), O_RDONLY | O_CLOEXEC);
  if (Fd < 0) {
    return {};
  }
  EVP_MD_CTX* Context = EVP_MD_CTX_new();
  bool Ok = Context != nullptr && EVP_DigestInit_ex(Context, EVP_sha256(), nullptr) == 1;
  unsigned char Buffer[65536];
  while (Ok) {
    const ssize_t N = read(Fd, Buffer, sizeof Buffer);
    if (N < 0 && errno == EINTR) {
      continue;
    }
    if (N <= 0) {
      // Zero is the end of the file; a negative count is a read error and must not pass for the
      // end.
      Ok = N == 0;
      break;
    }
    Ok = EVP_DigestUpdate(Context, Buffer, static_cast<std::size_t>(N)) == 1;
  }
  unsigned char Digest[EVP_MAX_MD_SIZE];
  unsigned int Length = 0;
  Ok = Ok && EVP_DigestFinal_ex(Context, Digest, &Length) == 1;
  EVP_MD_CTX_free(Context);
  close(Fd);
  return Ok ? HexOf(Digest, Length) : std::string();
}

bool VerifyUpdateSignature(std::span<const std::uint8_t> APublicKey, std::string_view AMessage,
                           std::span<const std::uint8_t> ASignature) {
  if (APublicKey.size() != UpdatePublicKeySize || ASignature.size() != UpdateSignatureSize) {
    return false;
  }
  EVP_PKEY* Key =
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, APublicKey.data(), APublicKey.size());
  if (Key == nullptr) {
    return false;
  }
  EVP_MD_CTX* Context = EVP_MD_CTX_new();
  // Ed25519 does its own hashing, so no digest is named and the whole message goes into a single
  // call. Only a result of 1 means a match; 0 and other values are a mismatch or an error.
  const bool Valid =
      Context != nullptr && EVP_DigestVerifyInit(Context, nullptr, nullptr, nullptr, Key) == 1 &&
      EVP_DigestVerify(Context, ASignature.data(), ASignature.size(),
                       reinterpret_cast<const unsigned char*>(AMessage.data()), AMessage.size()) == 1;
  EVP_MD_CTX_free(Context);
  EVP_PKEY_free(Key);
  return Valid;
}

// 64 bytes make 21 groups of three, which take 84 characters, and one byte left over, which takes
// two characters and "==": 88 in all. Blanks and line ends around the text are dropped, but one
// inside it makes the signature unreadable and the result empty.
std::vector<std::uint8_t> ParseUpdateSignature(std::string_view AText) {
  const auto IsBlank = [](char C) { return C == ' ' || C == '\t' || C == '\r' || C == '\n'; };
  while (!AText.empty() && IsBlank(AText.front())) {
    AText.remove_prefix(1);
  }
  while (!AText.empty() && IsBlank(AText.back())) {
    AText.remove_suffix(1);
  }
  // Exactly the Base64 form of 64 bytes: 86 characters and "==".
  if (AText.size() != 88 || AText.substr(86) != "==") {
    return {};
  }
  // Tested here so that the outcome does not depend on how Base64Decode treats foreign characters.
  for (const char C : AText.substr(0, 86)) {
    const bool Alphabet = (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') ||
                          (C >= '0' && C <= '9') || C == '+' || C == '/';
    if (!Alphabet) {
      return {};
    }
  }
  std::vector<std::uint8_t> Signature = Base64Decode(AText);
  if (Signature.size() != UpdateSignatureSize) {
    return {};
  }
  return Signature;
}

// --- Manager --------------------------------------------------------------------------

TTesselUpdateManager::TTesselUpdateManager(UStringView AProductID)
    : FProductID(AProductID), FPublicKey(BuiltInUpdatePublicKey()),
      FContext(std::make_unique<QObject>()) {
  // Queued calls run in the thread FContext lives in, so it moves to the application's thread when
  // the manager is created on another one. moveToThread has to be called from the object's current
  // thread, which is the case here.
  if (QCoreApplication* App = QCoreApplication::instance()) {
    if (FContext->thread() != App->thread()) {
      FContext->moveToThread(App->thread());
    }
  }
}

// The order matters. The cancel comes first so that the join need not wait for a whole download,
// and the join precedes the reset because the worker posts to FContext. Destroying FContext drops
// calls still queued, which hold a pointer to this manager. The folder goes last, and only when no
// launched setup needs it.
TTesselUpdateManager::~TTesselUpdateManager() {
  CancelDownload();
  WaitForDownload();
  FContext.reset();
  if (!FHandedOver) {
    RemoveUpdateFolder();
  }
}

// Only the text before the first colon counts, so a plain path or a file URL answers false and is
// treated as a file name.
bool TTesselUpdateManager::IsURL(UStringView AText) {
  const std::size_t Colon = AText.find(u':');
  const UStringView Scheme = Colon == UStringView::npos ? AText : AText.substr(0, Colon);
  return SameText(Scheme, u"ftp") || SameText(Scheme, u"http") || SameText(Scheme, u"https");
}

// Cuts at both kinds of separator, so "/tmp/setup.exe" and "..\x\setup.exe" both give "setup.exe"
// and the file stays inside the update folder. A name that ends in a separator is refused.
UString TTesselUpdateManager::SafeSetupFileName(UStringView AName) {
  const std::size_t Separator = AName.find_last_of(u"/\\");
  const UStringView Name = Separator == UStringView::npos ? AName : AName.substr(Separator + 1);
  if (Name.empty() || Name == u"." || Name == u"..") {
    throw ETesselUpdateError(SUpdateBadFileName, {AName});
  }
  return UString(Name);
}

void TTesselUpdateManager::RemoveUpdateFolder() {
  if (!FUpdateFolder.empty()) {
    std::error_code Ignored;
    std::filesystem::remove_all(FUpdateFolder, Ignored);
    FUpdateFolder.clear();
  }
}

// False means another product, no higher version or an aborted download. Failures of any type
// leave as one ETesselUpdateError, because the handler at the end replaces them.
bool TTesselUpdateManager::CheckForUpdate() {
  try {
    TTesselUpdateInfo Info;
    if (IsURL(FUpdateURL)) {
      TTesselURLDownload Download(FUpdateURL);
      Download.SetMaxSize(TTesselUpdateInfo::MaxDocumentSize);
      Download.SetTotalTimeout(120);
      Download.DeleteCache();
      UString CacheFileName;
      if (!Download.DownloadToCacheFile(CacheFileName)) {
        return false;
      }
      // The file lies in a folder that Download owns and removes on destruction, so it has to be
      // read within this block.
      TTesselFileStream Stream(CacheFileName, TTesselFileOpenMode::fomOpenRead,
                               TTesselFileAccessMode::famShareDenyNone);
      Info.LoadFromStream(Stream);
    } else {
      Info.LoadFromFile(FUpdateURL);
    }
    // Without an installed version (no registry entry), the build's counts.
    const UString Installed = FProductVersion.empty() ? BuildProductVersion() : FProductVersion;
    if (!SameText(Info.ProductID(), FProductID) ||
        CompareVersions(Info.SetupProductVersion(), Installed) <= 0) {
      return false;
    }
    // Checked before any field changes, so a bad name leaves an update found earlier as it was.
    const UString Name = SafeSetupFileName(Info.SetupFileName());
    // A folder whose setup has been launched stays on disk, as the setup may still be using it;
    // the manager just forgets its name.
    if (!FHandedOver) {
      RemoveUpdateFolder();
    }
    FHandedOver = false;
    FUpdateFolder = MakeFreshFolder();
    if (FUpdateFolder.empty()) {
      throw ETesselUpdateError(SNoUpdateInformation);
    }
    FSetupFileName = TTesselFilePath::Combine(FromUtf8(FUpdateFolder), Name);
    FSetupSize = Info.SetupSize();
    FSetupURL = Info.SetupURL();
    FSetupProductVersion = Info.SetupProductVersion();
    // The old signature does not cover the new setup, so a download is needed before LaunchUpdate
    // accepts it.
    FSignature.clear();
    return true;
  } catch (...) {
    throw ETesselUpdateError(SNoUpdateInformation);
  }
}

// Runs on the downloading thread. In the foreground the handler sets AUserAbort directly. In the
// background with an application, its answer comes later and on another thread, so it goes through
// CancelDownload, and the last line brings a cancel to the transfer at a following report.
void TTesselUpdateManager::Forward(std::int64_t ATotal, std::int64_t ATransferred,
                                   bool& AUserAbort) {
  if (FAsync) {
    // The GUI thread hears the latest values; a report still waiting there
    // is not queued twice.
    FLatestTotal.store(ATotal);
    FLatestTransferred.store(ATransferred);
    if (FContext != nullptr && QCoreApplication::instance() != nullptr) {
      // exchange returns the former value, so only a report that finds false queues a call; the
      // others just refresh the two stored values.
      if (!FProgressPending.exchange(true)) {
        QMetaObject::invokeMethod(
            FContext.get(),
            [this] {
              // Cleared before the values are read, so a report that arrives from now on queues a
              // call of its own and the newest values are not lost.
              FProgressPending.store(false);
              bool Abort = false;
              if (FOnDownloadProgress) {
                FOnDownloadProgress(*this, FLatestTotal.load(), FLatestTransferred.load(), Abort);
              }
              if (Abort) {
                CancelDownload();
              }
            },
            Qt::QueuedConnection);
      }
    } else if (FOnDownloadProgress) {
      bool Abort = false;
      FOnDownloadProgress(*this, ATotal, ATransferred, Abort);
      if (Abort) {
        CancelDownload();
      }
    }
  } else if (FOnDownloadProgress) {
    FOnDownloadProgress(*this, ATotal, ATransferred, AUserAbort);
  }
  AUserAbort = AUserAbort || FCancel.load();
}

void TTesselUpdateManager::DeleteSetup() const {
  if (!FSetupFileName.empty()) {
    unlink(ToUtf8(FSetupFileName).c_str());
  }
}

// Hashes the file on disk at each call, so the answer is about its present content. The product is
// the manager's own, the version the one from the description.
bool TTesselUpdateManager::SetupIsValid(std::span<const std::uint8_t> ASignature) const {
  const std::string Hash = FileSha256Hex(FSetupFileName);
  return !Hash.empty() &&
         VerifyUpdateSignature(FPublicKey,
                               UpdateSignatureMessage(FProductID, FSetupProductVersion, Hash),
                               ASignature);
}

// False stands only for a cancel. A signature file that is missing or too large gives true with
// ASignature empty, which DoDownloadUpdate reports as SUpdateNotSigned.
bool TTesselUpdateManager::FetchSignature(std::vector<std::uint8_t>& ASignature) {
  ASignature.clear();
  const UString SignatureURL = FSetupURL + u".sig";
  std::string Text;
  if (IsURL(SignatureURL)) {
    TTesselURLDownload Download(SignatureURL);
    Download.SetMaxSize(MaxSignatureFileSize);
    Download.SetTotalTimeout(120);
    Download.SetOnProgress([this](TTesselURLDownload&, std::uint32_t, std::uint32_t,
                                  TTesselURLDownloadStatus, bool& UserAbort) {
      // Only the cancel is passed on; the progress handler does not hear of this second download,
      // so its counts remain those of the setup.
      UserAbort = FCancel.load();
    });
    UString CacheFileName;
    try {
      if (!Download.DownloadToCacheFile(CacheFileName)) {
        return false;
      }
      TTesselFileStream Stream(CacheFileName, TTesselFileOpenMode::fomOpenRead,
                               TTesselFileAccessMode::famShareDenyNone);
      ReadAtMost(Stream, MaxSignatureFileSize, Text);
    } catch (const ETesselException&) {
      return true; // no signature: the setup does not count
    }
  } else {
    try {
      TTesselFileStream Stream(SignatureURL, TTesselFileOpenMode::fomOpenRead,
                               TTesselFileAccessMode::famShareDenyWrite);
      if (!ReadAtMost(Stream, MaxSignatureFileSize, Text)) {
        return true;
      }
    } catch (const ETesselException&) {
      return true;
    }
  }
  ASignature = ParseUpdateSignature(Text);
  return true;
}

bool TTesselUpdateManager::DownloadUpdate() {
  // The reset is done here and in BeginDownloadUpdate, not in DoDownloadUpdate, so that a cancel
  // made just after the worker has started is not wiped out.
  FCancel.store(false);
  return DoDownloadUpdate();
}

bool TTesselUpdateManager::DoDownloadUpdate() {
  // Cleared first, so a failure at any later step leaves LaunchUpdate refusing.
  FSignature.clear();
  if (FSetupFileName.empty()) {
    throw ETesselUpdateError(SNoUpdateInformation);
  }
  const std::string Target = ToUtf8(FSetupFileName);
  // An announced size is also the limit: with 1000 bytes announced, the download stops as soon as
  // more would arrive, not after everything is on disk.
  const std::int64_t Limit = FSetupSize >= 0 ? FSetupSize : MaxUnannouncedSetupSize;
  bool Result = false;
  if (IsURL(FSetupURL)) {
    TTesselURLDownload Download(FSetupURL);
    Download.SetMaxSize(Limit);
    Download.SetOnProgress([this](TTesselURLDownload&, std::uint32_t Transferred,
                                  std::uint32_t Expected, TTesselURLDownloadStatus,
                                  bool& UserAbort) { Forward(Expected, Transferred, UserAbort); });
    Download.DeleteCache();
    try {
      Result = Download.DownloadToFile(FSetupFileName);
    } catch (const ETesselURLDownloadError& E) {
      if (E.ErrorCode() == DownloadTooLarge) {
        throw ETesselUpdateError(SUpdateWrongSize);
      }
      throw;
    }
  } else {
    // A source that cannot be found gives -1 and passes this test, which leaves the outcome to
    // CopyFileEx.
    const std::int64_t SourceSize = SizeOf(ToUtf8(FSetupURL));
    if (SourceSize > Limit) {
      throw ETesselUpdateError(SUpdateWrongSize);
    }
    Result = TTesselFileSystem::CopyFileEx(
        FSetupURL, FSetupFileName,
        [this](std::int64_t Total, std::int64_t Transferred, bool& UserAbort) {
          Forward(Total, Transferred, UserAbort);
        },
        true);
  }
  if (!Result) {
    DeleteSetup();
    return false;
  }
  // Gives the file the same mode after a download and after a copy: the owner reads and writes,
  // and nobody executes.
  chmod(Target.c_str(), S_IRUSR | S_IWUSR);

  // The limit catches only too many bytes; this also catches too few.
  if (FSetupSize != -1 && SizeOf(Target) != FSetupSize) {
    DeleteSetup();
    throw ETesselUpdateError(SUpdateWrongSize);
  }
  std::vector<std::uint8_t> Signature;
  if (!FetchSignature(Signature)) {
    DeleteSetup();
    return false;
  }
  if (Signature.empty() || !SetupIsValid(Signature)) {
    DeleteSetup();
    throw ETesselUpdateError(SUpdateNotSigned);
  }
  FSignature = std::move(Signature);
  return true;
}

// Answers false while a download is running, and ADone is not called then. Otherwise ADone gets
// the result or the exception, on the application's thread or, without an application, on the
// worker.
bool TTesselUpdateManager::BeginDownloadUpdate(TTesselDownloadDoneEvent ADone) {
  if (FRunning.load()) {
    return false;
  }
  // A finished worker still has to be joined, because assigning to a joinable std::thread ends the
  // program.
  WaitForDownload();
  FCancel.store(false);
  FAsync = true;
  // Set before the thread starts; otherwise a quick worker could clear the flag first and it would
  // stay true.
  FRunning.store(true);
  FWorker = std::thread([this, Done = std::move(ADone)]() mutable {
    bool Result = false;
    std::exception_ptr Error;
    try {
      Result = DoDownloadUpdate();
    } catch (...) {
      Error = std::current_exception();
    }
    // Cleared before the result is passed on, so that LaunchUpdate does not refuse when Done calls
    // it.
    FRunning.store(false);
    if (QCoreApplication::instance() != nullptr) {
      QMetaObject::invokeMethod(
          FContext.get(),
          [this, Done = std::move(Done), Result, Error] {
            if (Done) {
              Done(*this, Result, Error);
            }
          },
          Qt::QueuedConnection);
    } else if (Done) {
      Done(*this, Result, Error);
    }
  });
  return true;
}

void TTesselUpdateManager::WaitForDownload() {
  if (FWorker.joinable()) {
    FWorker.join();
  }
  // Reset only after the join, since the worker reads FAsync in Forward.
  FAsync = false;
}

bool TTesselUpdateManager::LaunchUpdate() {
  FLastLaunchError.clear();
  if (FRunning.load()) {
    FLastLaunchError = LoadResString(SNoUpdateInformation);
    return false;
  }
  // Checked again: the file may have changed since its download.
  const std::string Target = ToUtf8(FSetupFileName);
  // The cheap tests come first; only a setup that passes them is hashed in full.
  if (FSignature.empty() || (FSetupSize != -1 && SizeOf(Target) != FSetupSize) ||
      !SetupIsValid(FSignature)) {
    // With file and signature gone, only a new download can lead to another launch. A launcher
    // failure further down keeps both, so the launch can be tried again.
    DeleteSetup();
    FSignature.clear();
    FLastLaunchError = LoadResString(SUpdateNotSigned);
    return false;
  }
  try {
    TTesselFileLauncher Launcher(FSetupFileName);
    Launcher.SetAllowPrograms(false);
    Launcher.SetThrowException(true); // for the message; this call still answers false
    Launcher.Execute();
  } catch (const ETesselException& E) {
    FLastLaunchError = E.Message();
    return false;
  }
  // From here on neither the destructor nor the next CheckForUpdate removes the folder.
  FHandedOver = true;
  return true;
}

} // namespace velora
