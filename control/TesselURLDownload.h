// Downloading a URL into a file, on libcurl.
//
// The transfer runs on the calling thread; progress reports arrive there while
// it runs, and a report that sets UserAbort ends it (so does `Abort` from any
// thread, at the next report; curl reports at least once a second even while
// nothing arrives). Every download fetches anew from the server ("no-cache"):
// there is no internet cache here, so a "cache file" is a file in a fresh
// folder (mode 0700) of the temporary folder that the download object owns and
// removes again (`DeleteCache`, destruction).
//
// What a download is allowed: http, https, ftp and file URLs; redirections (at
// most 10) to https only, or also to http when the URL itself is http; TLS
// certificates and host names always verified (against the system's store, or
// `CAFile` when set); a connect time-out, a stall time-out, an optional overall
// time-out and an optional size limit (`MaxSize`). A file is written to a
// hidden file beside the target (mode 0600) and renamed onto it when complete,
// so a failed or aborted download leaves no partial file.
//
// Result codes: a resolver failure is 0x800C0005, an HTTP 404, an FTP 550 and
// a missing file are 0x800C0006, an abort is E_ABORT; every other failure is
// the curl code itself ("Unbekannter Fehler (%s)." names it).
#pragma once

#include "foundation/TesselExceptions.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>

namespace velora {

VELORA_RESOURCESTRING(SDownloadError, u"Download-Fehler: %s");
VELORA_RESOURCESTRING(SDownloadAbort, u"Vorzeitiger Abbruch durch Benutzer.");
VELORA_RESOURCESTRING(SDownloadResourceNotFound, u"Dom\u00E4ne wurde nicht gefunden.");
VELORA_RESOURCESTRING(SDownloadObjectNotFound, u"Datei wurde nicht gefunden.");
VELORA_RESOURCESTRING(SDownloadUnknownError, u"Unbekannter Fehler (%s).");

inline constexpr std::uint32_t E_ABORT = 0x80004004u;
inline constexpr std::uint32_t INET_E_RESOURCE_NOT_FOUND = 0x800C0005u;
inline constexpr std::uint32_t INET_E_OBJECT_NOT_FOUND = 0x800C0006u;
// The curl code of a download that passed its size limit.
inline constexpr std::uint32_t DownloadTooLarge = 63; // CURLE_FILESIZE_EXCEEDED

// The text of a result code; the code of "Unbekannter Fehler" as a signed number.
UString GetDownloadErrorMessage(std::uint32_t AnErrorCode);
// The result code of a finished transfer: its curl code and the last response
// code of the server (HTTP status or FTP reply).
std::uint32_t DownloadResultCode(int ACurlCode, long AResponseCode);

class ETesselURLDownloadError : public ETesselException {
public:
  explicit ETesselURLDownloadError(std::uint32_t AnErrorCode);
  std::string_view ClassName() const noexcept override { return "ETesselURLDownloadError"; }

  std::uint32_t ErrorCode() const noexcept { return FErrorCode; }
  const UString& ErrorMsg() const noexcept { return FErrorMsg; }

private:
  std::uint32_t FErrorCode;
  UString FErrorMsg;
};

enum class TTesselURLDownloadStatus : std::uint8_t {
  udsUnknown,
  udsFindingResource,
  udsConnecting,
  udsBeginDownloadData,
  udsDownloadingData,
  udsEndDownloadData
};

// The status of a bind status code (1, 2, 4, 5, 6; all others unknown).
TTesselURLDownloadStatus BindStatusToDownloadStatus(std::uint32_t ABindStatus);

class TTesselURLDownload;
using TTesselURLDownloadProgress =
    std::function<void(TTesselURLDownload& Sender, std::uint32_t TotalBytesTransferred,
                       std::uint32_t TotalBytesExpected, TTesselURLDownloadStatus Status,
                       bool& UserAbort)>;

class TTesselURLDownload {
public:
  static constexpr std::int64_t NoLimit = -1;

  TTesselURLDownload() = default;
  explicit TTesselURLDownload(UStringView AURL) : FURL(AURL) {}
  TTesselURLDownload(const TTesselURLDownload&) = delete;
  TTesselURLDownload& operator=(const TTesselURLDownload&) = delete;
  // Removes the cache folder.
  ~TTesselURLDownload();

  const UString& URL() const noexcept { return FURL; }
  void SetURL(UStringView AValue) { FURL = UString(AValue); }
  const TTesselURLDownloadProgress& OnProgress() const noexcept { return FOnProgress; }
  void SetOnProgress(TTesselURLDownloadProgress AValue) { FOnProgress = std::move(AValue); }

  // Bytes a download may bring at most (NoLimit: any); more fails with
  // DownloadTooLarge and keeps nothing.
  std::int64_t MaxSize() const noexcept { return FMaxSize; }
  void SetMaxSize(std::int64_t AValue) { FMaxSize = AValue; }
  // Seconds to connect (name look-up included).
  long ConnectTimeout() const noexcept { return FConnectTimeout; }
  void SetConnectTimeout(long AValue) { FConnectTimeout = AValue; }
  // Seconds without a single byte after which a transfer fails.
  long StallTimeout() const noexcept { return FStallTimeout; }
  void SetStallTimeout(long AValue) { FStallTimeout = AValue; }
  // Seconds the whole transfer may take (0: no limit).
  long TotalTimeout() const noexcept { return FTotalTimeout; }
  void SetTotalTimeout(long AValue) { FTotalTimeout = AValue; }
  // The certificates to trust instead of the system's (empty: the system's).
  const std::string& CAFile() const noexcept { return FCAFile; }
  void SetCAFile(std::string AValue) { FCAFile = std::move(AValue); }

  // Ends a running download at its next progress report, and makes every
  // later download of the object end at its first (any thread).
  void Abort() noexcept { FAborted.store(true); }

  // Forgets the cache file of an earlier download (its folder is removed), so
  // the next download fetches anew. Never raises.
  void DeleteCache();
  // Downloads URL into AFileName: true on success, false when aborted; any
  // other failure raises ETesselURLDownloadError.
  bool DownloadToFile(UStringView AFileName);
  // Downloads URL into a read-only file of the object's cache folder: true with
  // ACacheFileName its full path; false (ACacheFileName empty) when aborted.
  bool DownloadToCacheFile(UString& ACacheFileName);

private:
  // The transfer into an open file; a result code (0 on success), and in
  // AnError what a progress handler raised.
  std::uint32_t Transfer(int AFd, std::exception_ptr& AnError);

  UString FURL;
  TTesselURLDownloadProgress FOnProgress;
  std::int64_t FMaxSize = NoLimit;
  long FConnectTimeout = 30;
  long FStallTimeout = 60;
  long FTotalTimeout = 0;
  std::string FCAFile;
  std::atomic<bool> FAborted{false};
  std::string FCacheFolder;
};

} // namespace velora
