/*
 * Turns errno values into Windows codes, keeps one last error per thread and supplies the German
 * text for a code. A failed call's errno goes through MapErrno, or through the path and rename
 * variants, which look at the disk to split ENOENT into two codes. The result may be stored as the
 * thread's last error and later handed to SysErrorMessage, which also asks the WinSock table and
 * finally strerror. The mapping and the texts depend on each other through ERRNO_CODE_BIT: what
 * the default of MapErrno packs, SysErrorMessage unpacks.
 */
#include "platform/Win32Errors.h"

#include "platform/WinSockErrors.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace velora::platform {

std::uint32_t MapErrno(int AnErrno) {
  switch (AnErrno) {
  case 0:
    return ERROR_SUCCESS;
  case ENOENT:
    return ERROR_FILE_NOT_FOUND;
  case ENOTDIR:
    return ERROR_PATH_NOT_FOUND;
  case EMFILE:
  case ENFILE:
    return ERROR_TOO_MANY_OPEN_FILES;
  case EACCES:
  case EPERM:
  // Linux reports EISDIR when a folder is opened for writing; Windows refuses that as access
  // denied.
  case EISDIR:
    return ERROR_ACCESS_DENIED;
  case EBADF:
    return ERROR_INVALID_HANDLE;
  case ENOMEM:
    return ERROR_NOT_ENOUGH_MEMORY;
  case EXDEV:
    return ERROR_NOT_SAME_DEVICE;
  case EROFS:
    return ERROR_WRITE_PROTECT;
  // A non-blocking file lock that finds the file taken fails with EAGAIN. For sockets the same
  // errno belongs in MapSocketErrno, which makes it WSAEWOULDBLOCK.
  case EAGAIN:
    return ERROR_LOCK_VIOLATION;
  case ENOSYS:
  // ENOTSUP has the same value on Linux, so a label for it would be a duplicate and not compile.
  case EOPNOTSUPP:
    return ERROR_NOT_SUPPORTED;
  case EEXIST:
    return ERROR_ALREADY_EXISTS;
  case EINVAL:
    return ERROR_INVALID_PARAMETER;
  case EPIPE:
    return ERROR_BROKEN_PIPE;
  case ENOSPC:
  case EDQUOT:
    return ERROR_DISK_FULL;
  case ENOTEMPTY:
    return ERROR_DIR_NOT_EMPTY;
  case EBUSY:
  case ETXTBSY:
    return ERROR_BUSY;
  case ENAMETOOLONG:
    return ERROR_FILENAME_EXCED_RANGE;
  case ETIMEDOUT:
    return ERROR_TIMEOUT;
  case ECANCELED:
    return ERROR_OPERATION_ABORTED;
  case ELOOP:
    return ERROR_CANT_RESOLVE_FILENAME;
  default:
    // EIO (5), for example, has no case above and becomes 0x20000005. The bit keeps it apart from
    // ERROR_ACCESS_DENIED, which is also 5.
    return ERRNO_CODE_BIT | static_cast<std::uint32_t>(AnErrno);
  }
}

namespace {

// The folder that holds the last name of APath ("." for a bare name).
std::string ParentFolder(const std::string& APath) {
  // Trailing slashes are skipped first, so "/srv/data/" has the last name "data", the slash before
  // it at index 4, and yields "/srv". A path of slashes alone yields "/".
  std::string::size_type End = APath.find_last_not_of('/');
  if (End == std::string::npos) {
    return "/";
  }
  const std::string::size_type Slash = APath.rfind('/', End);
  if (Slash == std::string::npos) {
    return ".";
  }
  // Drops repeated slashes before the last name as well. Nothing is left for "/etc", whose folder
  // is the root.
  End = APath.find_last_not_of('/', Slash);
  return End == std::string::npos ? std::string("/") : APath.substr(0, End + 1);
}

// Uses stat, which follows links, so a link to a folder counts as one. A failing stat, for
// whatever reason, counts as no folder.
bool IsExistingFolder(const std::string& APath) {
  struct stat Info {};
  return stat(APath.c_str(), &Info) == 0 && S_ISDIR(Info.st_mode);
}

} // namespace

std::uint32_t MapPathErrno(int AnErrno, const std::string& APath) {
  if (AnErrno != ENOENT) {
    return MapErrno(AnErrno);
  }
  // Must come before the look at the disk: ParentFolder answers "/" for an empty path, which would
  // turn this into ERROR_FILE_NOT_FOUND.
  if (APath.empty()) {
    return ERROR_PATH_NOT_FOUND;
  }
  // The stat below overwrites errno when it fails, and the caller may still want to read the
  // original value.
  const int Saved = errno;
  const bool FolderThere = IsExistingFolder(ParentFolder(APath));
  errno = Saved;
  return FolderThere ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

std::uint32_t MapRenameErrno(int AnErrno, const std::string& ASource, const std::string& ATarget) {
  if (AnErrno != ENOENT) {
    return MapErrno(AnErrno);
  }
  const int Saved = errno;
  struct stat Info {};
  // With lstat a dangling link counts as a source that is there, since rename moves the link
  // itself and not what it points to.
  const bool SourceThere = lstat(ASource.c_str(), &Info) == 0;
  // Restored before the next call, because MapPathErrno saves and puts back whatever errno it
  // finds.
  errno = Saved;
  return MapPathErrno(AnErrno, SourceThere ? ATarget : ASource);
}

namespace {
// Each thread starts with ERROR_SUCCESS and sees only its own value. The functions here do not
// clear it after a success, so it means something only right after a failure.
thread_local std::uint32_t GLastError = ERROR_SUCCESS;

std::u16string Widen(const char* AText) {
  // strerror texts are ASCII in the C locale.
  std::u16string Result;
  for (const char* P = AText; *P; ++P) {
    // Going through unsigned char keeps a byte above 0x7F from being sign-extended where char is
    // signed: 0xE9 would otherwise become 0xFFE9.
    Result.push_back(static_cast<unsigned char>(*P));
  }
  return Result;
}
} // namespace

std::uint32_t GetLastError() {
  return GLastError;
}

void SetLastError(std::uint32_t ACode) {
  GLastError = ACode;
}

// Call it before anything else can change errno. It uses plain MapErrno, so ENOENT always becomes
// ERROR_FILE_NOT_FOUND; to tell a missing folder apart, pass the result of MapPathErrno to
// SetLastError.
std::uint32_t SetLastErrorFromErrno() {
  GLastError = MapErrno(errno);
  return GLastError;
}

std::u16string SysErrorMessage(std::uint32_t ACode) {
  switch (ACode) {
  case ERROR_SUCCESS:
    return u"Der Vorgang wurde erfolgreich beendet.";
  case ERROR_INVALID_FUNCTION:
    return u"Unzul\u00E4ssige Funktion.";
  case ERROR_FILE_NOT_FOUND:
    return u"Das System kann die angegebene Datei nicht finden.";
  case ERROR_PATH_NOT_FOUND:
    return u"Das System kann den angegebenen Pfad nicht finden.";
  case ERROR_TOO_MANY_OPEN_FILES:
    return u"Das System kann die Datei nicht \u00F6ffnen.";
  case ERROR_ACCESS_DENIED:
    return u"Zugriff verweigert";
  case ERROR_INVALID_HANDLE:
    return u"Das Handle ist ung\u00FCltig.";
  case ERROR_NOT_ENOUGH_MEMORY:
    return u"Nicht gen\u00FCgend Speicher verf\u00FCgbar, um diesen Befehl zu verarbeiten.";
  case ERROR_INVALID_DATA:
    return u"Die Daten sind unzul\u00E4ssig.";
  case ERROR_NOT_SAME_DEVICE:
    return u"Die Datei kann nicht auf ein anderes Laufwerk verschoben werden.";
  case ERROR_WRITE_PROTECT:
    return u"Das Medium ist schreibgesch\u00FCtzt.";
  // MapErrno does not yield this code, so it gets here only when set or passed explicitly.
  case ERROR_SHARING_VIOLATION:
    return u"Der Prozess kann nicht auf die Datei zugreifen, da sie von einem anderen Prozess "
           u"verwendet wird.";
  case ERROR_LOCK_VIOLATION:
    return u"Der Prozess kann nicht auf die Datei zugreifen, da ein anderer Prozess einen Teil "
           u"der Datei gesperrt hat.";
  case ERROR_HANDLE_EOF:
    return u"Das Ende der Datei wurde erreicht.";
  case ERROR_NOT_SUPPORTED:
    return u"Die Anforderung wird nicht unterst\u00FCtzt.";
  case ERROR_FILE_EXISTS:
    return u"Die Datei ist vorhanden.";
  case ERROR_INVALID_PARAMETER:
    return u"Falscher Parameter.";
  case ERROR_BROKEN_PIPE:
    return u"Die Pipe wurde beendet.";
  case ERROR_DISK_FULL:
    return u"Auf dem Datentr\u00E4ger ist nicht genug Speicherplatz vorhanden.";
  case ERROR_DIR_NOT_EMPTY:
    return u"Das Verzeichnis ist nicht leer.";
  case ERROR_BUSY:
    return u"Die angeforderte Ressource wird bereits verwendet.";
  case ERROR_ALREADY_EXISTS:
    return u"Eine Datei kann nicht erstellt werden, wenn sie bereits vorhanden ist.";
  case ERROR_FILENAME_EXCED_RANGE:
    return u"Der Dateiname oder die Erweiterung ist zu lang.";
  case ERROR_DIRECTORY:
    return u"Der Verzeichnisname ist ung\u00FCltig.";
  case ERROR_OPERATION_ABORTED:
    return u"Der E/A-Vorgang wurde wegen eines Threadendes oder einer Anwendungsanforderung "
           u"abgebrochen.";
  case ERROR_SERVICE_REQUEST_TIMEOUT:
    return u"Der Dienst antwortete nicht rechtzeitig auf die Start- oder Steuerungsanforderung.";
  case ERROR_SERVICE_ALREADY_RUNNING:
    return u"Eine Instanz des Dienstes wird bereits ausgef\u00FChrt.";
  case ERROR_SERVICE_DISABLED:
    return u"Der angegebene Dienst kann nicht gestartet werden. Er ist deaktiviert oder nicht mit "
           u"aktivierten Ger\u00E4ten verbunden.";
  case ERROR_SERVICE_DOES_NOT_EXIST:
    return u"Der angegebene Dienst ist kein installierter Dienst.";
  case ERROR_SERVICE_NOT_ACTIVE:
    return u"Der Dienst wurde nicht gestartet.";
  case ERROR_SERVICE_EXISTS:
    return u"Der angegebene Dienst ist bereits vorhanden.";
  case RPC_S_SERVER_UNAVAILABLE:
    return u"Der RPC-Server ist nicht verf\u00FCgbar.";
  case ERROR_REQUEST_ABORTED:
    return u"Die Anforderung wurde abgebrochen.";
  case ERROR_TIMEOUT:
    return u"Der Vorgang wurde wegen Zeit\u00FCberschreitung beendet.";
  case ERROR_CANT_RESOLVE_FILENAME:
    return u"Der Name der Datei kann nicht aufgel\u00F6st werden.";
  default:
    break;
  }
  // An empty text means that the code is not in the WinSock table, and the search goes on.
  if (std::u16string Text = WinSockSysErrorMessage(ACode); !Text.empty()) {
    return Text;
  }
  // Undoes the packing in MapErrno and MapSocketErrno: 0x20000005 becomes 5 again, and strerror
  // gives the Linux text for EIO.
  if ((ACode & ERRNO_CODE_BIT) != 0) {
    return Widen(std::strerror(static_cast<int>(ACode & ~ERRNO_CODE_BIT)));
  }
  return std::u16string();
}

} // namespace velora::platform
