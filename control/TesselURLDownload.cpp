/*
 * Fetches one URL into a file with libcurl and maps curl's outcome to the module's result codes.
 * DownloadToFile creates a hidden partial file, Transfer runs curl on its descriptor, and only a
 * complete transfer is renamed onto the target; DownloadToCacheFile does the same inside a
 * temporary folder the object owns. Both curl callbacks share one TTransferState on Transfer's
 * stack and note there why they stopped, because curl's own code does not tell. Transfer therefore
 * looks at those notes before curl's result.
 */
#include "control/TesselURLDownload.h"

#include "foundation/TesselFilePath.h"

#include <curl/curl.h>

#include <cerrno>
#include <exception>
#include <filesystem>
#include <limits>
#include <mutex>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velora {

namespace {

void InitCurlOnce() {
  static std::once_flag Once;
  // Several threads may start downloads at once, and curl_global_init is not thread-safe in every
  // libcurl, so the others wait here until the first call is done.
  std::call_once(Once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Progress reports carry 32 bits while curl counts in 64. An unknown length (-1) becomes 0, and
// 5368709120 bytes are reported as 4294967295 instead of wrapping to 1073741824.
std::uint32_t Clamp32(curl_off_t AValue) {
  if (AValue <= 0) {
    return 0;
  }
  return AValue > static_cast<curl_off_t>(std::numeric_limits<std::uint32_t>::max())
             ? std::numeric_limits<std::uint32_t>::max()
             : static_cast<std::uint32_t>(AValue);
}

// A fresh folder (mode 0700) in the temporary folder; empty when none can be made.
std::string MakeFreshFolder(const char* APrefix) {
  std::string Template = ToUtf8(TTesselFilePath::GetTempPath()) + APrefix + "XXXXXX";
  // mkdtemp fills in the six X in place, so it needs a writable string, and it creates the folder
  // itself, so an existing one is never reused.
  if (mkdtemp(Template.data()) == nullptr) {
    return {};
  }
  return Template;
}

void RemoveFolder(const std::string& AFolder) {
  if (!AFolder.empty()) {
    std::error_code Ignored;
    std::filesystem::remove_all(AFolder, Ignored);
  }
}

// The last part of the URL's path, kept to characters that are safe in a file
// name; "download" when nothing is left.
std::string CacheNameOf(const std::string& AURL) {
  // Query and fragment go first, as they may hold slashes themselves: "/a/my%20file.exe?p=b/c"
  // becomes "my_20file.exe", the percent sign being replaced, not decoded.
  std::string Path = AURL.substr(0, AURL.find_first_of("?#"));
  const std::size_t Slash = Path.find_last_of('/');
  std::string Name = Slash == std::string::npos ? Path : Path.substr(Slash + 1);
  std::string Safe;
  for (const char C : Name) {
    const bool Keep = (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9') ||
                      C == '.' || C == '-' || C == '_';
    Safe += Keep ? C : '_';
  }
  if (Safe.empty() || Safe == "." || Safe == "..") {
    Safe = "download";
  }
  return Safe;
}

struct TTransferState {
  TTesselURLDownload* Download = nullptr;
  const TTesselURLDownloadProgress* Progress = nullptr;
  std::atomic<bool>* Aborted = nullptr;
  int Fd = -1;
  std::int64_t MaxSize = TTesselURLDownload::NoLimit;
  std::int64_t Written = 0;
  bool TooLarge = false;
  bool WriteFailed = false;
  bool UserAborted = false;
  bool Began = false;
  // What a progress handler raised; it must not cross curl's frames.
  std::exception_ptr Error;

  // One report; false when it asks to stop.
  bool Report(std::uint32_t ATransferred, std::uint32_t AnExpected,
              TTesselURLDownloadStatus AStatus) {
    // Abort is read before the handler, so a report that finds it set skips the handler, and again
    // after it, because the handler or another thread may have called Abort meanwhile.
    if (Aborted->load()) {
      UserAborted = true;
      return false;
    }
    if (Progress != nullptr && *Progress) {
      bool UserAbort = false;
      try {
        (*Progress)(*Download, ATransferred, AnExpected, AStatus, UserAbort);
      } catch (...) {
        Error = std::current_exception();
        return false;
      }
      if (UserAbort || Aborted->load()) {
        UserAborted = true;
        return false;
      }
    }
    return true;
  }
};

// curl ends the transfer with CURLE_WRITE_ERROR when the result differs from the block's byte
// count. Both stops return 0, and the flags keep them apart.
size_t WriteData(char* AData, size_t ASize, size_t ACount, void* AState) {
  auto& State = *static_cast<TTransferState*>(AState);
  const std::size_t Bytes = ASize * ACount;
  // A server need not announce a length, so the bytes that arrive are counted too. With a limit of
  // 100 and 90 written, a block of 10 passes and one of 11 is refused before any of it reaches the
  // file.
  if (State.MaxSize >= 0 &&
      State.Written + static_cast<std::int64_t>(Bytes) > State.MaxSize) {
    State.TooLarge = true;
    return 0;
  }
  std::size_t Done = 0;
  // write may take only part of a block, so the loop goes on from Done.
  while (Done < Bytes) {
    const ssize_t N = write(State.Fd, AData + Done, Bytes - Done);
    if (N < 0) {
      if (errno == EINTR) {
        continue;
      }
      State.WriteFailed = true;
      return 0;
    }
    Done += static_cast<std::size_t>(N);
  }
  State.Written += static_cast<std::int64_t>(Bytes);
  return Bytes;
}

// A nonzero result makes curl stop the transfer. The status stays udsConnecting until the first
// byte, is udsBeginDownloadData for one report, then udsDownloadingData.
int TransferInfo(void* AState, curl_off_t ADownloadTotal, curl_off_t ADownloadNow, curl_off_t,
                 curl_off_t) {
  auto& State = *static_cast<TTransferState*>(AState);
  TTesselURLDownloadStatus Status = TTesselURLDownloadStatus::udsConnecting;
  if (ADownloadNow > 0) {
    Status = State.Began ? TTesselURLDownloadStatus::udsDownloadingData
                         : TTesselURLDownloadStatus::udsBeginDownloadData;
    State.Began = true;
  }
  return State.Report(Clamp32(ADownloadNow), Clamp32(ADownloadTotal), Status) ? 0 : 1;
}

// The scheme of a URL in lower case.
std::string SchemeOf(const std::string& AURL) {
  const std::size_t Colon = AURL.find(':');
  std::string Scheme = Colon == std::string::npos ? std::string() : AURL.substr(0, Colon);
  for (char& C : Scheme) {
    if (C >= 'A' && C <= 'Z') {
      C = static_cast<char>(C - 'A' + 'a');
    }
  }
  return Scheme;
}

} // namespace

UString GetDownloadErrorMessage(std::uint32_t AnErrorCode) {
  switch (AnErrorCode) {
  case E_ABORT:
    return LoadResString(SDownloadAbort);
  case INET_E_RESOURCE_NOT_FOUND:
    return LoadResString(SDownloadResourceNotFound);
  case INET_E_OBJECT_NOT_FOUND:
    return LoadResString(SDownloadObjectNotFound);
  case 0:
    return {};
  default:
    // The code is shown signed: curl code 28 reads 28, but 0x80004005 reads -2147467259.
    return Format(LoadResString(SDownloadUnknownError),
                  {IntToStr(static_cast<std::int32_t>(AnErrorCode))});
  }
}

std::uint32_t DownloadResultCode(int ACurlCode, long AResponseCode) {
  switch (ACurlCode) {
  case CURLE_OK:
    return 0;
  case CURLE_ABORTED_BY_CALLBACK:
    return E_ABORT;
  case CURLE_COULDNT_RESOLVE_HOST:
    return INET_E_RESOURCE_NOT_FOUND;
  case CURLE_REMOTE_FILE_NOT_FOUND:
  case CURLE_FILE_COULDNT_READ_FILE:
    return INET_E_OBJECT_NOT_FOUND;
  case CURLE_HTTP_RETURNED_ERROR:
    // curl uses one code for many HTTP errors, so the status decides: 404 means not found, while
    // 500 stays curl code 22.
    return AResponseCode == 404 ? INET_E_OBJECT_NOT_FOUND : static_cast<std::uint32_t>(ACurlCode);
  case CURLE_FTP_COULDNT_RETR_FILE:
    return AResponseCode == 550 ? INET_E_OBJECT_NOT_FOUND : static_cast<std::uint32_t>(ACurlCode);
  default:
    return static_cast<std::uint32_t>(ACurlCode);
  }
}

ETesselURLDownloadError::ETesselURLDownloadError(std::uint32_t AnErrorCode)
    : ETesselException(UString()), FErrorCode(AnErrorCode),
      FErrorMsg(GetDownloadErrorMessage(AnErrorCode)) {
  // The message needs FErrorMsg, which is initialised after the base class, so the base starts
  // empty and gets its text here.
  SetMessage(Format(LoadResString(SDownloadError), {FErrorMsg}));
}

TTesselURLDownloadStatus BindStatusToDownloadStatus(std::uint32_t ABindStatus) {
  switch (ABindStatus) {
  case 1:
    return TTesselURLDownloadStatus::udsFindingResource;
  case 2:
    return TTesselURLDownloadStatus::udsConnecting;
  case 4:
    return TTesselURLDownloadStatus::udsBeginDownloadData;
  case 5:
    return TTesselURLDownloadStatus::udsDownloadingData;
  case 6:
    return TTesselURLDownloadStatus::udsEndDownloadData;
  default:
    return TTesselURLDownloadStatus::udsUnknown;
  }
}

TTesselURLDownload::~TTesselURLDownload() {
  DeleteCache();
}

void TTesselURLDownload::DeleteCache() {
  RemoveFolder(FCacheFolder);
  // With the name cleared, a second call does nothing.
  FCacheFolder.clear();
}

std::uint32_t TTesselURLDownload::Transfer(int AFd, std::exception_ptr& AnError) {
  InitCurlOnce();
  TTransferState State;
  State.Download = this;
  State.Progress = &FOnProgress;
  State.Aborted = &FAborted;
  State.Fd = AFd;
  State.MaxSize = FMaxSize;

  // This report comes before curl holds anything, so an Abort made earlier ends the call with
  // nothing to release.
  if (!State.Report(0, 0, TTesselURLDownloadStatus::udsFindingResource)) {
    AnError = State.Error;
    return E_ABORT;
  }

  CURL* Curl = curl_easy_init();
  if (Curl == nullptr) {
    return CURLE_OUT_OF_MEMORY;
  }
  const std::string URL = ToUtf8(FURL);
  curl_slist* Headers = nullptr;
  Headers = curl_slist_append(Headers, "Cache-Control: no-cache");
  Headers = curl_slist_append(Headers, "Pragma: no-cache");

  curl_easy_setopt(Curl, CURLOPT_URL, URL.c_str());
  curl_easy_setopt(Curl, CURLOPT_PROTOCOLS_STR, "http,https,ftp,file");
  curl_easy_setopt(Curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(Curl, CURLOPT_MAXREDIRS, 10L);
  // A redirection never leaves TLS once the URL asked for it.
  curl_easy_setopt(Curl, CURLOPT_REDIR_PROTOCOLS_STR,
                   SchemeOf(URL) == "http" ? "http,https" : "https");
  curl_easy_setopt(Curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(Curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!FCAFile.empty()) {
    curl_easy_setopt(Curl, CURLOPT_CAINFO, FCAFile.c_str());
  }
  // Keeps curl from using signals for its time-outs, which does not go together with several
  // threads.
  curl_easy_setopt(Curl, CURLOPT_NOSIGNAL, 1L);
  // Without this, the body of an HTTP error page would be stored as the file and count as a
  // success.
  curl_easy_setopt(Curl, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(Curl, CURLOPT_HTTPHEADER, Headers);
  curl_easy_setopt(Curl, CURLOPT_USERAGENT, "veloraServerControl");
  curl_easy_setopt(Curl, CURLOPT_CONNECTTIMEOUT, FConnectTimeout);
  curl_easy_setopt(Curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(Curl, CURLOPT_LOW_SPEED_TIME, FStallTimeout);
  curl_easy_setopt(Curl, CURLOPT_TIMEOUT, FTotalTimeout);
  if (FMaxSize >= 0) {
    curl_easy_setopt(Curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(FMaxSize));
  }
  curl_easy_setopt(Curl, CURLOPT_WRITEFUNCTION, &WriteData);
  curl_easy_setopt(Curl, CURLOPT_WRITEDATA, &State);
  curl_easy_setopt(Curl, CURLOPT_XFERINFOFUNCTION, &TransferInfo);
  curl_easy_setopt(Curl, CURLOPT_XFERINFODATA, &State);
  // curl calls TransferInfo only when this is 0; otherwise there would be no reports and no way to
  // abort during the transfer.
  curl_easy_setopt(Curl, CURLOPT_NOPROGRESS, 0L);

  const CURLcode Result = curl_easy_perform(Curl);
  long ResponseCode = 0;
  curl_easy_getinfo(Curl, CURLINFO_RESPONSE_CODE, &ResponseCode);
  curl_off_t Total = 0;
  curl_easy_getinfo(Curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &Total);
  curl_easy_cleanup(Curl);
  // curl does not copy the header list, so it has to live until the handle is gone.
  curl_slist_free_all(Headers);

  // A handler's exception reaches curl as a plain callback abort, so the state is asked first.
  if (State.Error) {
    AnError = State.Error;
    return E_ABORT;
  }
  if (State.UserAborted) {
    return E_ABORT;
  }
  if (State.TooLarge || Result == CURLE_FILESIZE_EXCEEDED) {
    return DownloadTooLarge;
  }
  if (Result != CURLE_OK) {
    return DownloadResultCode(Result, ResponseCode);
  }
  // When no length was announced, the bytes written also serve as the expected count.
  const std::uint32_t Written = Clamp32(State.Written);
  if (!State.Report(Written, Total > 0 ? Clamp32(Total) : Written,
                    TTesselURLDownloadStatus::udsEndDownloadData)) {
    AnError = State.Error;
    return E_ABORT;
  }
  return 0;
}

bool TTesselURLDownload::DownloadToFile(UStringView AFileName) {
  const std::string Target = ToUtf8(AFileName);
  const std::size_t Slash = Target.find_last_of('/');
  const std::string Folder = Slash == std::string::npos ? std::string(".") : Target.substr(0, Slash);
  const std::string Name = Slash == std::string::npos ? Target : Target.substr(Slash + 1);
  // The partial file sits in the target's folder because rename works only within one file system.
  // "dir/a.exe" gives "dir/.a.exe.XXXXXX", and "/a.exe" gives "/.a.exe.XXXXXX".
  std::string Partial = (Folder.empty() ? std::string() : Folder) + "/." + Name + ".XXXXXX";
  const int Fd = mkostemp(Partial.data(), O_CLOEXEC);
  if (Fd < 0) {
    throw ETesselURLDownloadError(static_cast<std::uint32_t>(CURLE_WRITE_ERROR));
  }
  std::exception_ptr Error;
  std::uint32_t Code = Transfer(Fd, Error);
  // A delayed write error may show only at close, but it must not hide an earlier failure.
  if (close(Fd) != 0 && Code == 0) {
    Code = CURLE_WRITE_ERROR;
  }
  if (Code == 0 && rename(Partial.c_str(), Target.c_str()) != 0) {
    Code = CURLE_WRITE_ERROR;
  }
  // Comes before the throws below, so each failure removes the partial file first.
  if (Code != 0) {
    unlink(Partial.c_str());
  }
  if (Error) {
    std::rethrow_exception(Error);
  }
  if (Code == E_ABORT) {
    return false;
  }
  if (Code != 0) {
    throw ETesselURLDownloadError(Code);
  }
  return true;
}

bool TTesselURLDownload::DownloadToCacheFile(UString& ACacheFileName) {
  ACacheFileName.clear();
  DeleteCache();
  FCacheFolder = MakeFreshFolder("velora-download-");
  if (FCacheFolder.empty()) {
    throw ETesselURLDownloadError(static_cast<std::uint32_t>(CURLE_WRITE_ERROR));
  }
  const std::string FileName = FCacheFolder + "/" + CacheNameOf(ToUtf8(FURL));
  // If this throws, the folder stays until the next DeleteCache or the destructor.
  if (!DownloadToFile(FromUtf8(FileName))) {
    DeleteCache();
    return false;
  }
  chmod(FileName.c_str(), S_IRUSR);
  ACacheFileName = FromUtf8(FileName);
  return true;
}

} // namespace velora
