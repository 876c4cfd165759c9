/*
 * Opens files on Linux with Windows-style share modes and error codes, and reads, writes,
 * positions and cuts them. TTesselFileHandle owns the descriptor and its share; its constructor
 * opens the file, checks it, acquires the share and only then empties it. TTesselFileStream owns
 * such a handle, and two of its constructors add a second attempt with other modes or repeated
 * attempts over time. System failures go through the Raise helpers, which turn errno into a
 * Windows code and throw ETesselFileHandleError, the type that the fallback and retry loops catch.
 */
#include "foundation/TesselFileStream.h"

#include "platform/FileShare.h"
#include "platform/Win32Errors.h"

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velora {

namespace {

using platform::FileOperations;

[[noreturn]] void RaiseCode(std::uint32_t ACode) {
  // Set before the throw so that code reading the thread's last error sees the same code as the
  // exception carries.
  platform::SetLastError(ACode);
  throw ETesselFileHandleError(ACode);
}

[[noreturn]] void RaiseErrno(int AnErrno) {
  RaiseCode(platform::MapErrno(AnErrno));
}

// A failed open of APath: a missing folder on the way is told from a missing file.
[[noreturn]] void RaiseOpenError(const std::string& APath, int AnErrno) {
  RaiseCode(platform::MapPathErrno(AnErrno, APath));
}

// A call on a descriptor that is open but lacks the access asked for reports
// EBADF on Linux and access denied on Windows.
[[noreturn]] void RaiseCallError(int AHandle, int AnErrno) {
  // With the invalid handle value EBADF means what it says, so it goes through the normal mapping.
  if (AnErrno == EBADF && AHandle != TTesselFileHandle::InvalidHandleValue) {
    RaiseCode(platform::ERROR_ACCESS_DENIED);
  }
  RaiseErrno(AnErrno);
}

// ftruncate on a descriptor without write access reports EINVAL or EBADF.
[[noreturn]] void RaiseTruncateError(int AHandle, int AnErrno) {
  // This call may change errno itself, which is why the caller's value comes in as a parameter.
  // EINVAL on a writable descriptor has other causes, such as a negative size, and keeps its own
  // code.
  const int Flags = fcntl(AHandle, F_GETFL);
  if ((AnErrno == EINVAL || AnErrno == EBADF) && Flags >= 0 && (Flags & O_ACCMODE) == O_RDONLY) {
    RaiseCode(platform::ERROR_ACCESS_DENIED);
  }
  RaiseErrno(AnErrno);
}

// Closes a descriptor that is being given up after a failure; errno survives.
void Discard(int AHandle) {
  const int Saved = errno;
  ::close(AHandle);
  errno = Saved;
}

unsigned AccessOf(TTesselFileOpenMode AMode) {
  switch (AMode) {
  case TTesselFileOpenMode::fomOpenRead:
    return platform::FILE_ACCESS_READ;
  case TTesselFileOpenMode::fomOpenWrite:
    return platform::FILE_ACCESS_WRITE;
  // Covers fomCreate and both read-write modes.
  default:
    return platform::FILE_ACCESS_READ | platform::FILE_ACCESS_WRITE;
  }
}

// The result names what other openers may still do, the reverse of the mode's name:
// famShareDenyWrite leaves them reading, famShareDenyRead leaves them writing.
unsigned ShareOf(TTesselFileAccessMode AMode) {
  switch (AMode) {
  case TTesselFileAccessMode::famShareExclusive:
    return platform::FILE_SHARE_NONE;
  case TTesselFileAccessMode::famShareDenyWrite:
    return platform::FILE_SHARE_READ_BIT;
  case TTesselFileAccessMode::famShareDenyRead:
    return platform::FILE_SHARE_WRITE_BIT;
  default:
    return platform::FILE_SHARE_READ_BIT | platform::FILE_SHARE_WRITE_BIT;
  }
}

// Non-blocking only while opening, so that a FIFO cannot hang the open.
constexpr int OpenFlags = O_CLOEXEC | O_NONBLOCK;

int OpenPath(const std::string& APath, int AFlags) {
  // The mode 0666 matters only when O_CREAT creates the file, and the process's umask takes bits
  // away from it.
  return FileOperations().Open(APath.c_str(), AFlags | OpenFlags, 0666);
}

} // namespace

TTesselFileHandle::TTesselFileHandle(UStringView AFileName, TTesselFileOpenMode AnOpenMode,
                                     TTesselFileAccessMode AnAccessMode)
    : FAccessMode(AnAccessMode), FFileName(AFileName), FOpenMode(AnOpenMode) {
  if (AFileName.empty()) {
    RaiseCode(platform::ERROR_PATH_NOT_FOUND);
  }
  if (AFileName.find(u'\0') != UStringView::npos) {
    // The name would be cut at the zero unit and name another file.
    RaiseCode(platform::ERROR_INVALID_PARAMETER);
  }
  const std::string Path = ToUtf8(AFileName);
  const bool MayCreate = AnOpenMode == TTesselFileOpenMode::fomCreate ||
                         AnOpenMode == TTesselFileOpenMode::fomOpenReadWriteOrCreate;
  int Handle = InvalidHandleValue;
  bool Created = false;
  if (MayCreate) {
    // Create exclusively or open what exists: never an existence test followed
    // by a create that could empty a file somebody has just written. A file
    // that vanishes between the two calls sends us round again.
    for (int Attempt = 0; Attempt < 100 && Handle < 0; ++Attempt) {
      Handle = OpenPath(Path, O_RDWR | O_CREAT | O_EXCL);
      if (Handle >= 0) {
        Created = true;
        break;
      }
      if (errno != EEXIST) {
        RaiseOpenError(Path, errno);
      }
      Handle = OpenPath(Path, O_RDWR);
      // ENOENT means that the file existed for the exclusive create but is gone now, the one case
      // worth another round.
      if (Handle < 0 && errno != ENOENT) {
        RaiseOpenError(Path, errno);
      }
    }
    // errno still holds ENOENT from the last open. A dangling symbolic link ends here after 100
    // rounds: it exists for the exclusive create but not for the plain open.
    if (Handle < 0) {
      RaiseOpenError(Path, errno);
    }
  } else {
    const int Access = AnOpenMode == TTesselFileOpenMode::fomOpenRead    ? O_RDONLY
                       : AnOpenMode == TTesselFileOpenMode::fomOpenWrite ? O_WRONLY
                                                                         : O_RDWR;
    Handle = OpenPath(Path, Access);
    if (Handle < 0) {
      RaiseOpenError(Path, errno);
    }
  }

  const unsigned Access = AccessOf(AnOpenMode);
  struct stat Info {};
  if (fstat(Handle, &Info) != 0) {
    // A constructor that throws gets no destructor call, so every failure from here on has to
    // close the descriptor itself. Discard keeps errno for the line that follows.
    Discard(Handle);
    RaiseErrno(errno);
  }
  // Linux opens a folder for reading without complaint, so it is refused here. An existing regular
  // file with no write bit at all, such as mode 0444, is refused for writing even when the process
  // has the privilege to open it. A file just created is exempt, because the umask may have
  // removed its write bits.
  if (S_ISDIR(Info.st_mode) ||
      ((Access & platform::FILE_ACCESS_WRITE) != 0 && !Created && S_ISREG(Info.st_mode) &&
       (Info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)) {
    Discard(Handle);
    RaiseCode(platform::ERROR_ACCESS_DENIED);
  }
  // O_NONBLOCK was meant for the open alone; left on, reading an empty FIFO could fail with EAGAIN
  // instead of waiting.
  const int Flags = fcntl(Handle, F_GETFL);
  if (Flags < 0 || fcntl(Handle, F_SETFL, Flags & ~O_NONBLOCK) != 0) {
    Discard(Handle);
    RaiseErrno(errno);
  }
  const std::uint32_t Code = platform::AcquireShare(Handle, Access, ShareOf(AnAccessMode));
  if (Code != platform::ERROR_SUCCESS) {
    Discard(Handle);
    // AcquireShare already returns a Windows code, so no errno mapping is applied.
    RaiseCode(Code);
  }
  // Emptied only once the sharing is granted, so that a refused create leaves
  // the other opener's file as it was.
  if (AnOpenMode == TTesselFileOpenMode::fomCreate && !Created && ftruncate(Handle, 0) != 0) {
    // Saved at once, since releasing the share may overwrite errno.
    const int Error = errno;
    platform::ReleaseShare(Handle);
    Discard(Handle);
    RaiseErrno(Error);
  }
  if (AnOpenMode == TTesselFileOpenMode::fomOpenReadWriteOrCreate) {
    // The combined mode is replaced by what really happened, so FOpenMode tells whether the file
    // is new.
    FOpenMode = Created ? TTesselFileOpenMode::fomCreate : TTesselFileOpenMode::fomOpenReadWrite;
  }
  // Set last, when the descriptor and its share are both held; the destructor and Close rely on
  // having both to give back.
  FHandle = Handle;
}

TTesselFileHandle::~TTesselFileHandle() {
  // An error from close is dropped here, as a destructor must not throw; Close reports it.
  if (FHandle != InvalidHandleValue) {
    platform::ReleaseShare(FHandle);
    ::close(FHandle);
  }
}

void TTesselFileHandle::Close() {
  if (FHandle == InvalidHandleValue) {
    return;
  }
  const int Handle = FHandle;
  // Cleared before anything can raise, so the destructor never closes the same number again. By
  // then it could belong to a file opened elsewhere in the process.
  FHandle = InvalidHandleValue;
  platform::ReleaseShare(Handle);
  // Linux releases the descriptor even when close reports an error.
  if (::close(Handle) != 0) {
    RaiseErrno(errno);
  }
}

std::int64_t TTesselFileHandle::FileSize() const {
  struct stat Info {};
  if (fstat(FHandle, &Info) != 0) {
    RaiseErrno(errno);
  }
  return static_cast<std::int64_t>(Info.st_size);
}

void TTesselFileHandle::SetFileSize(std::int64_t ASize) {
  // Leaves the position at the new end of the file, and rejects a negative size before the file is
  // touched. If the cut below fails, the position has moved already.
  if (lseek(FHandle, static_cast<off_t>(ASize), SEEK_SET) < 0) {
    RaiseErrno(errno);
  }
  // A larger size extends the file with zero bytes.
  if (ftruncate(FHandle, static_cast<off_t>(ASize)) != 0) {
    RaiseTruncateError(FHandle, errno);
  }
}

// --- TTesselFileStream -------------------------------------------------------------------

namespace {

std::unique_ptr<TTesselFileHandle> OpenWithFallback(UStringView AFileName,
                                                    TTesselFileOpenMode AnOpenMode,
                                                    TTesselFileAccessMode AnAccessMode,
                                                    TTesselFileOpenMode AFallbackOpenMode,
                                                    TTesselFileAccessMode AFallbackAccessMode) {
  try {
    return std::make_unique<TTesselFileHandle>(AFileName, AnOpenMode, AnAccessMode);
  } catch (const ETesselFileHandleError&) {
    // Any refusal of the first pair tries the second.
  }
  // Outside the try block, so an error of the second attempt reaches the caller, while that of the
  // first is lost.
  return std::make_unique<TTesselFileHandle>(AFileName, AFallbackOpenMode, AFallbackAccessMode);
}

constexpr std::uint32_t RetryInterval = 100;
constexpr std::uint32_t NoTimeLimit = 0xFFFFFFFFu;

std::unique_ptr<TTesselFileHandle> OpenWithRetries(UStringView AFileName,
                                                   TTesselFileOpenMode AnOpenMode,
                                                   TTesselFileAccessMode AnAccessMode,
                                                   std::uint32_t ATimeOut) {
  // 64 bits wide, so the sum cannot wrap round before it passes a limit close to the 32-bit
  // maximum.
  std::uint64_t Waited = 0;
  for (;;) {
    try {
      return std::make_unique<TTesselFileHandle>(AFileName, AnOpenMode, AnAccessMode);
    } catch (const ETesselFileHandleError& E) {
      // Access denied is the one code that is waited for; a missing file, for example, is reported
      // on the first attempt.
      if (E.ErrorCode() != platform::ERROR_ACCESS_DENIED) {
        throw;
      }
      FileOperations().Sleep(RetryInterval);
      Waited += RetryInterval;
      // Counts the sleeps alone, not the time spent opening. With a limit of 250 the attempts fail
      // at 0, 100 and 200, and after the third sleep 300 exceeds the limit and the last error is
      // thrown again. A limit of 0 still makes one attempt and sleeps once.
      if (ATimeOut != NoTimeLimit && Waited > ATimeOut) {
        throw;
      }
    }
  }
}

} // namespace

TTesselFileStream::TTesselFileStream(UStringView FileName, TTesselFileOpenMode OpenMode,
                                     TTesselFileAccessMode AccessMode)
    : FFileObject(std::make_unique<TTesselFileHandle>(FileName, OpenMode, AccessMode)) {}

TTesselFileStream::TTesselFileStream(UStringView FileName, TTesselFileOpenMode OpenMode,
                                     TTesselFileAccessMode AccessMode,
                                     TTesselFileOpenMode FallbackOpenMode,
                                     TTesselFileAccessMode FallbackAccessMode)
    : FFileObject(
          OpenWithFallback(FileName, OpenMode, AccessMode, FallbackOpenMode, FallbackAccessMode)) {}

TTesselFileStream::TTesselFileStream(UStringView FileName, TTesselFileOpenMode OpenMode,
                                     TTesselFileAccessMode AccessMode, std::uint32_t TimeOut)
    : FFileObject(OpenWithRetries(FileName, OpenMode, AccessMode, TimeOut)) {}

TTesselFileStream::~TTesselFileStream() {
  std::unique_ptr<TTesselFileHandle> Handle = std::move(FFileObject);
  Handle.reset();
}

std::int64_t TTesselFileStream::Read(void* ABuffer, std::int64_t ACount) {
  // Returns before the descriptor is used; a negative count would otherwise become a huge unsigned
  // one.
  if (ACount <= 0) {
    return 0;
  }
  const int Handle = FFileObject->Handle();
  ssize_t N;
  do {
    // Repeated when a signal interrupts the call before any byte was read. The result may be less
    // than ACount, and 0 means the end of the file.
    N = ::read(Handle, ABuffer, static_cast<std::size_t>(ACount));
  } while (N < 0 && errno == EINTR);
  if (N < 0) {
    RaiseCallError(Handle, errno);
  }
  return N;
}

std::int64_t TTesselFileStream::Write(const void* ABuffer, std::int64_t ACount) {
  if (ACount <= 0) {
    return 0;
  }
  const int Handle = FFileObject->Handle();
  ssize_t N;
  do {
    // May write fewer bytes than asked for, on a nearly full disk for instance, so the caller has
    // to compare the result with ACount.
    N = ::write(Handle, ABuffer, static_cast<std::size_t>(ACount));
  } while (N < 0 && errno == EINTR);
  if (N < 0) {
    RaiseCallError(Handle, errno);
  }
  return N;
}

std::int64_t TTesselFileStream::Seek(std::int64_t AOffset, TSeekOrigin AOrigin) {
  const int Whence = AOrigin == TSeekOrigin::soBeginning ? SEEK_SET
                     : AOrigin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                         : SEEK_END;
  // A position past the end is allowed and does not change the size until something is written
  // there; one before the start raises.
  const off_t Result = lseek(FFileObject->Handle(), static_cast<off_t>(AOffset), Whence);
  if (Result < 0) {
    RaiseErrno(errno);
  }
  return Result;
}

void TTesselFileStream::Clear() {
  // Moved first because ftruncate leaves the position alone: a write at the old position would put
  // a gap of zero bytes in front of the new data.
  Seek(0, TSeekOrigin::soBeginning);
  // Checked: a cut that fails would leave the old content behind a stream
  // that claims to be empty.
  if (ftruncate(FFileObject->Handle(), 0) != 0) {
    RaiseTruncateError(FFileObject->Handle(), errno);
  }
}

void TTesselFileStream::SetEndOfFile() {
  // A move by 0 from the current position just reads it. In a file of 10 bytes, position 4 keeps
  // the first 4 bytes, and position 15 extends the file to 15 with zero bytes.
  const std::int64_t Position = Seek(0, TSeekOrigin::soCurrent);
  if (ftruncate(FFileObject->Handle(), static_cast<off_t>(Position)) != 0) {
    RaiseTruncateError(FFileObject->Handle(), errno);
  }
}

} // namespace velora
