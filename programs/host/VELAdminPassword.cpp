/*
 * Supplies the default administrator's initial password and can create the file that holds it. The
 * constructor settles the file's path once, while the credential's path is looked up in the
 * environment on each call. AdminPassword tries the credential, then the file, both through
 * ReadFirstLine; MakePasswordFileWhenMissing writes a file in the form and with the mode that this
 * reading expects. A refused or unreadable file raises EVELAdminPasswordError, an absent one does
 * not.
 */
#include "programs/host/VELAdminPassword.h"

#include "foundation/TesselFilePath.h"
#include "foundation/TesselRegistry.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace velora {

using platform::HKEY_LOCAL_MACHINE;

namespace {

// The error number comes in by value, so the conversions here cannot change it even when the
// caller passes errno.
[[noreturn]] void FileError(const std::string& APath, int AnError) {
  throw EVELAdminPasswordError(SAdminPasswordFileError,
                               {FromUtf8(APath), FromUtf8(std::strerror(AnError))});
}

// Closes the descriptor on each way out of a scope, throws included; the negative handle of a
// failed open is skipped.
struct TCloser {
  int Handle;
  ~TCloser() {
    if (Handle >= 0) {
      ::close(Handle);
    }
  }
};

// The first line of the file, or nothing for a missing file; ACheckOwner
// refuses what others could read.
bool ReadFirstLine(const std::string& APath, bool ACheckOwner, std::string& ALine) {
  TCloser File{::open(APath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
  if (File.Handle < 0) {
    // Only absence returns false and lets the caller go on to its next source; other failures
    // raise.
    if (errno == ENOENT) {
      return false;
    }
    // With O_NOFOLLOW, open reports ELOOP when the last part of the path is a symbolic link.
    if (errno == ELOOP) {
      throw EVELAdminPasswordError(SAdminPasswordFileUnsafe, {FromUtf8(APath)});
    }
    FileError(APath, errno);
  }
  struct stat Status {};
  if (::fstat(File.Handle, &Status) != 0) {
    FileError(APath, errno);
  }
  // Tested on the open descriptor, so the file checked is the file read below. Mode 0640 leaves
  // 0640 & 077 = 040 and is refused; 0600 leaves 0.
  if (!S_ISREG(Status.st_mode) ||
      (ACheckOwner && (Status.st_uid != ::geteuid() || (Status.st_mode & 077) != 0))) {
    throw EVELAdminPasswordError(SAdminPasswordFileUnsafe, {FromUtf8(APath)});
  }
  std::string Text;
  char Buffer[512];
  for (;;) {
    const ssize_t N = ::read(File.Handle, Buffer, sizeof Buffer);
    if (N < 0 && errno == EINTR) {
      continue;
    }
    if (N < 0) {
      FileError(APath, errno);
    }
    if (N == 0 || Text.size() > 4096) {
      break; // a password is one short line
    }
    Text.append(Buffer, static_cast<std::size_t>(N));
  }
  // Without a line feed, find gives npos and the whole text is the line. "abc\r\n" becomes "abc";
  // an empty file gives an empty line and still returns true.
  const std::size_t End = Text.find('\n');
  ALine = Text.substr(0, End);
  if (!ALine.empty() && ALine.back() == '\r') {
    ALine.pop_back();
  }
  return true;
}

} // namespace

UString RandomPassword(std::size_t ALength) {
  static constexpr char Alphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  constexpr unsigned Size = sizeof Alphabet - 1; // 62
  UString Result;
  while (Result.size() < ALength) {
    unsigned char Bytes[32];
    const ssize_t N = ::getrandom(Bytes, sizeof Bytes, 0);
    if (N < 0) {
      if (errno == EINTR) {
        continue;
      }
      throw EVELAdminPasswordError(FromUtf8(std::strerror(errno)));
    }
    for (ssize_t I = 0; I < N && Result.size() < ALength; ++I) {
      // 248 = 4 * 62: the bytes above it would favour the first letters.
      if (Bytes[I] < 4 * Size) {
        // Byte 65 gives 65 % 62 = 3, the letter D; 247, the highest accepted, gives 61, the digit
        // 9.
        Result.push_back(static_cast<char16_t>(Alphabet[Bytes[I] % Size]));
      }
    }
  }
  return Result;
}

TVELHostAdminPassword::TVELHostAdminPassword(const TVELInstallationPaths& APaths) {
  UString Configured;
  try {
    TRegistry Registry(HKEY_LOCAL_MACHINE, KEY_READ);
    if (Registry.OpenKey(VELRegistryKeyServer, false) &&
        Registry.ValueExists(VELAdminPasswordFileValue)) {
      Configured = Registry.ReadString(VELAdminPasswordFileValue);
    }
  } catch (const ETesselException&) {
    Configured.clear(); // a value of another kind names no file
  }
  FFileName = !Configured.empty() ? Configured
                                  : TTesselFilePath::Combine(APaths.ServerCommonDataFolder,
                                                             VELAdminPasswordFileName);
}

std::string TVELHostAdminPassword::CredentialFile() {
  const char* Folder = std::getenv("CREDENTIALS_DIRECTORY");
  if (Folder == nullptr || *Folder == '\0') {
    return std::string();
  }
  return std::string(Folder) + "/" + VELAdminPasswordCredential;
}

UString TVELHostAdminPassword::AdminPassword() const {
  std::string Line;
  const std::string Credential = CredentialFile();
  // systemd keeps the credential's folder to the service; its mode is systemd's.
  if (!Credential.empty() && ReadFirstLine(Credential, false, Line)) {
    // A credential with an empty first line ends the search too: the password file is not
    // consulted.
    return FromUtf8(Line);
  }
  if (ReadFirstLine(ToUtf8(FFileName), true, Line)) {
    return FromUtf8(Line);
  }
  return UString();
}

bool TVELHostAdminPassword::MakePasswordFileWhenMissing() const {
  const std::string Credential = CredentialFile();
  if (!Credential.empty() && ::access(Credential.c_str(), F_OK) == 0) {
    return false;
  }
  const std::string Path = ToUtf8(FFileName);
  const std::filesystem::path Folder = std::filesystem::path(Path).parent_path();
  if (!Folder.empty()) {
    std::error_code Error;
    // A failure is not reported here; the open below then fails and supplies the reason.
    std::filesystem::create_directories(Folder, Error);
  }
  // O_EXCL tests and creates in one step, so an existing file is left untouched, even if another
  // process made it just now. The mode applies from creation on, before the password is written.
  TCloser File{::open(Path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
  if (File.Handle < 0) {
    if (errno == EEXIST) {
      return false;
    }
    FileError(Path, errno);
  }
  const std::string Text = ToUtf8(RandomPassword(20)) + "\n";
  if (::write(File.Handle, Text.data(), Text.size()) != static_cast<ssize_t>(Text.size()) ||
      ::fsync(File.Handle) != 0) {
    // Saved before unlink can change errno. The partial file must go, or the next start would take
    // it for the password file.
    const int Error = errno != 0 ? errno : EIO;
    ::unlink(Path.c_str());
    FileError(Path, Error);
  }
  return true;
}

} // namespace velora
