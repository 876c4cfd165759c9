// The update information document and the driver of one update.
//
// `TTesselUpdateInfo` reads and writes the update information (UTF-8 XML, root
// "UpdateInfo", the last "UpdatePackage" child counting) with pugixml; a
// document may be at most 1 MiB.
//
// `TTesselUpdateManager` checks for an update, fetches the offered setup and
// hands it to the desktop. What it trusts, and why:
// - the information only says whether something newer is offered. A setup
//   counts only with its signature "<SetupURL>.sig": Base64 of an Ed25519
//   signature, by the key built in (`VELORA_UPDATE_PUBLIC_KEY`), over the
//   lines "velora-setup-v1", the product, the offered version and the SHA-256
//   of the setup in lower-case hexadecimal, each line ended by a line feed
//   (`UpdateSignatureMessage`). So neither a changed file nor an older package
//   offered as a newer version passes. A setup that fails its size or its
//   signature is deleted and ETesselUpdateError raised.
// - the setup is stored in a fresh folder (mode 0700) of the temporary folder,
//   under the file-name part of the offered name (without any folder part,
//   by "/" or "\"; "", "." and ".." are refused); the manager removes the
//   folder when it goes, unless the setup was handed over.
// - the setup is never executed by us: `LaunchUpdate` checks it again and
//   opens it on the desktop (its package installer), like a document.
// - downloads verify TLS, have time-outs and a size limit (1 MiB for the
//   information, `SetupSize` for the setup).
//
// Downloads run on the caller's thread (`DownloadUpdate`, cancellable from
// another thread with `CancelDownload`) or on a worker thread of the manager
// (`BeginDownloadUpdate`), whose progress reports and final result arrive on
// the GUI thread; the manager's destruction cancels a running download and
// waits for it, and reports still queued then are dropped.
#pragma once

#include "foundation/TesselExceptions.h"
#include "foundation/TesselStreams.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

class QObject;

namespace velora {

VELORA_RESOURCESTRING(SNoUpdateInformation,
                      u"Es stehen keine Update-Informationen zur Verf\u00FCgung!");
VELORA_RESOURCESTRING(SUpdateNotSigned,
                      u"Das Update ist nicht g\u00FCltig signiert und wurde gel\u00F6scht.");
VELORA_RESOURCESTRING(SUpdateWrongSize,
                      u"Das Update hat nicht die angek\u00FCndigte Gr\u00F6\u00DFe und wurde "
                      u"gel\u00F6scht.");
VELORA_RESOURCESTRING(SUpdateInfoNotXML,
                      u"Die Update-Informationen sind kein g\u00FCltiges XML-Dokument.");
VELORA_RESOURCESTRING(SUpdateInfoTooLarge, u"Die Update-Informationen sind zu gro\u00DF.");
VELORA_RESOURCESTRING(SUpdateInfoMissingAttribute,
                      u"Den Update-Informationen fehlt das Attribut \"%s\".");
VELORA_RESOURCESTRING(SUpdateBadFileName, u"Der Dateiname \"%s\" des Updates ist ung\u00FCltig.");

// The update check's and the setup check's failures.
VELORA_DECLARE_EXCEPTION(ETesselUpdateError, ETesselException);
// An update information document that cannot be read.
VELORA_DECLARE_EXCEPTION(ETesselUpdateInfoError, ETesselException);

// The product identifier of the server's updates.
inline constexpr UStringView UpdateProductID = u"velora6";
// The path of the update information on the download server: English for the
// language "en" (ASCII case folding), German for any other.
UString UpdateInfoPath(UStringView ALanguage);
// "https://" + the build's download host + UpdateInfoPath.
UString UpdateInfoURL(UStringView ALanguage);
// The download host of the build (`VELORA_UPDATE_HOST`).
UString UpdateHost();
// The product version of this build, four dotted parts ("6.0.173.0").
UString BuildProductVersion();

class TTesselUpdateInfo {
public:
  static constexpr std::int64_t MaxDocumentSize = 1 << 20;

  // Initialises the thread's COM count for the object's lifetime.
  TTesselUpdateInfo();
  TTesselUpdateInfo(const TTesselUpdateInfo&) = delete;
  TTesselUpdateInfo& operator=(const TTesselUpdateInfo&) = delete;
  ~TTesselUpdateInfo();

  const UString& ProductID() const noexcept { return FProductID; }
  void SetProductID(UStringView AValue) { FProductID = UString(AValue); }
  const UString& SetupFileName() const noexcept { return FSetupFileName; }
  void SetSetupFileName(UStringView AValue) { FSetupFileName = UString(AValue); }
  const UString& SetupProductVersion() const noexcept { return FSetupProductVersion; }
  void SetSetupProductVersion(UStringView AValue) { FSetupProductVersion = UString(AValue); }
  const UString& SetupURL() const noexcept { return FSetupURL; }
  void SetSetupURL(UStringView AValue) { FSetupURL = UString(AValue); }
  std::int32_t SetupSize() const noexcept { return FSetupSize; }
  void SetSetupSize(std::int32_t AValue) { FSetupSize = AValue; }

  // Reads from the stream's position; a document that is no XML, is larger
  // than MaxDocumentSize or lacks an attribute of a package raises
  // ETesselUpdateInfoError. The values change only when the read succeeds.
  void LoadFromStream(TStream& AStream);
  // Opens the file read-only, others may read.
  void LoadFromFile(UStringView AFilename);
  void SaveToStream(TStream& AStream) const;
  // Creates the file (emptying an existing one), opened exclusively.
  void SaveToFile(UStringView AFilename) const;

private:
  UString FProductID;
  UString FSetupFileName;
  UString FSetupProductVersion;
  UString FSetupURL;
  std::int32_t FSetupSize = -1;
};

// --- Signatures -----------------------------------------------------------------------

inline constexpr std::size_t UpdatePublicKeySize = 32;
inline constexpr std::size_t UpdateSignatureSize = 64;
// The largest signature file that is read.
inline constexpr std::int64_t MaxSignatureFileSize = 4096;

// The key built in; empty when the build setting is no 64 hexadecimal digits.
std::vector<std::uint8_t> BuiltInUpdatePublicKey();
// What a setup's signature signs (see the top).
std::string UpdateSignatureMessage(UStringView AProductID, UStringView AProductVersion,
                                   std::string_view ASha256Hex);
// The SHA-256 of a file in lower-case hexadecimal; empty when it cannot be read.
std::string FileSha256Hex(UStringView AFileName);
// Whether ASignature is a valid Ed25519 signature of AMessage by APublicKey.
bool VerifyUpdateSignature(std::span<const std::uint8_t> APublicKey, std::string_view AMessage,
                           std::span<const std::uint8_t> ASignature);
// The signature a signature file holds: Base64 (surrounding blanks and line
// ends allowed) of exactly 64 bytes; empty otherwise.
std::vector<std::uint8_t> ParseUpdateSignature(std::string_view AText);

// --- Manager --------------------------------------------------------------------------

class TTesselUpdateManager;
using TTesselDownloadProgressEvent =
    std::function<void(TTesselUpdateManager& Sender, std::int64_t TotalFileSize,
                       std::int64_t TotalBytesTransferred, bool& UserAbort)>;
// The end of a download begun by BeginDownloadUpdate: its result, or the
// exception it raised (then Result is false).
using TTesselDownloadDoneEvent = std::function<void(TTesselUpdateManager& Sender, bool Result,
                                                    std::exception_ptr AnError)>;

class TTesselUpdateManager {
public:
  explicit TTesselUpdateManager(UStringView AProductID);
  TTesselUpdateManager(const TTesselUpdateManager&) = delete;
  TTesselUpdateManager& operator=(const TTesselUpdateManager&) = delete;
  // Cancels a running download and waits for it; removes the setup folder
  // unless its setup was handed over.
  ~TTesselUpdateManager();

  const UString& ProductID() const noexcept { return FProductID; }
  const UString& ProductVersion() const noexcept { return FProductVersion; }
  void SetProductVersion(UStringView AValue) { FProductVersion = UString(AValue); }
  const UString& UpdateURL() const noexcept { return FUpdateURL; }
  void SetUpdateURL(UStringView AValue) { FUpdateURL = UString(AValue); }
  const UString& SetupFileName() const noexcept { return FSetupFileName; }
  const UString& SetupProductVersion() const noexcept { return FSetupProductVersion; }
  const UString& SetupURL() const noexcept { return FSetupURL; }
  std::int32_t SetupSize() const noexcept { return FSetupSize; }
  const TTesselDownloadProgressEvent& OnDownloadProgress() const noexcept {
    return FOnDownloadProgress;
  }
  void SetOnDownloadProgress(TTesselDownloadProgressEvent AValue) {
    FOnDownloadProgress = std::move(AValue);
  }
  // The key setups must be signed with; the built-in one unless replaced.
  const std::vector<std::uint8_t>& PublicKey() const noexcept { return FPublicKey; }
  void SetPublicKey(std::span<const std::uint8_t> AKey) { FPublicKey.assign(AKey.begin(), AKey.end()); }
  // Why the last LaunchUpdate answered false (empty after a launch).
  const UString& LastLaunchError() const noexcept { return FLastLaunchError; }

  // Fetches the information: true when it offers a setup of this product
  // newer than ProductVersion (the build's version when that is empty); the
  // Setup... properties then describe it. False for another
  // product, a version that is not newer or an aborted download. Every failure
  // raises ETesselUpdateError "Es stehen keine Update-Informationen zur
  // Verfügung!".
  bool CheckForUpdate();
  // Fetches and checks the setup: true when it is stored and signed; false
  // when cancelled (nothing kept). A download failure raises
  // ETesselURLDownloadError, a copy failure ETesselFileSystemError, a failed
  // check ETesselUpdateError (the file deleted).
  bool DownloadUpdate();
  // DownloadUpdate on a worker thread; false (nothing started) while one runs.
  // Progress and ADone arrive on the GUI thread (on the worker when the
  // process has no application object).
  bool BeginDownloadUpdate(TTesselDownloadDoneEvent ADone);
  // Ends a running download at its next progress report (any thread).
  void CancelDownload() noexcept { FCancel.store(true); }
  // Waits until the worker of BeginDownloadUpdate has ended.
  void WaitForDownload();
  bool IsDownloading() const noexcept { return FRunning.load(); }
  // Checks the stored setup again and opens it on the desktop; false (with
  // LastLaunchError) when the check or the opening fails. Never raises.
  bool LaunchUpdate();

  // Whether the text before its first ":" is "ftp", "http" or "https" (ASCII
  // case folding).
  static bool IsURL(UStringView AText);
  // The file-name part of an offered setup name; ETesselUpdateError for "",
  // "." and "..".
  static UString SafeSetupFileName(UStringView AName);

private:
  bool DoDownloadUpdate();
  void Forward(std::int64_t ATotal, std::int64_t ATransferred, bool& AUserAbort);
  // The signature of the setup from "<SetupURL>.sig"; false when cancelled.
  bool FetchSignature(std::vector<std::uint8_t>& ASignature);
  // Whether the stored setup has the size and the signature it must have.
  bool SetupIsValid(std::span<const std::uint8_t> ASignature) const;
  void DeleteSetup() const;
  void RemoveUpdateFolder();

  UString FProductID;
  UString FProductVersion;
  UString FUpdateURL;
  UString FSetupFileName;
  UString FSetupProductVersion;
  UString FSetupURL;
  std::int32_t FSetupSize = -1;
  TTesselDownloadProgressEvent FOnDownloadProgress;
  std::vector<std::uint8_t> FPublicKey;
  UString FLastLaunchError;

  std::string FUpdateFolder;
  bool FHandedOver = false;
  std::vector<std::uint8_t> FSignature; // of the stored setup, once checked

  std::atomic<bool> FCancel{false};
  std::atomic<bool> FRunning{false};
  bool FAsync = false; // set while the worker runs
  std::thread FWorker;
  std::atomic<bool> FProgressPending{false};
  std::atomic<std::int64_t> FLatestTotal{0};
  std::atomic<std::int64_t> FLatestTransferred{0};
  // Receives the worker's reports on the GUI thread.
  std::unique_ptr<QObject> FContext;
};

} // namespace velora
