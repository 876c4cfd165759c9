// Windows share modes on Linux, and the file operations tests replace.
//
// Windows refuses an open that conflicts with the sharing granted by the opens
// already made on a file (error 32), and the system relies on that: a storage
// that reads a file denies other writers, a log holds its file for itself.
// Linux knows no such refusal, so every open of the file stream registers here:
//
// - A process-wide table keyed by device and inode holds each open's access and
//   the sharing it grants; a conflicting open is refused with
//   ERROR_SHARING_VIOLATION. It works on every file system.
// - Between processes, each open marks what it does and what it denies by
//   open-file-description locks (F_OFD_SETLK) on bytes far beyond any real file
//   content, and a new open tests for the marks of others. These locks are
//   advisory: only our own programs look at them. Where a file system has no
//   such locks, the table alone decides. A short exclusive flock on the file
//   guards the test-and-mark step, so that two processes opening at the same
//   moment cannot both pass; without the guard, marking before testing still
//   lets at most one of two conflicting opens pass.
//
// The rule is the Windows one: a new open needs every existing open to share
// what it asks for (read, write), and must itself share what every existing
// open has.
//
// Deleting and renaming are not checked against the table: a Linux process that
// holds a file open keeps reading the old content when the file is replaced,
// which is the outcome the system's retries were after on Windows.
#pragma once

#include <cstdint>

#include <sys/types.h>

namespace velora::platform {

// What an open does (access) and what it lets others do (sharing): bit sets.
inline constexpr unsigned FILE_SHARE_NONE = 0;
inline constexpr unsigned FILE_SHARE_READ_BIT = 1;
inline constexpr unsigned FILE_SHARE_WRITE_BIT = 2;

inline constexpr unsigned FILE_ACCESS_READ = FILE_SHARE_READ_BIT;
inline constexpr unsigned FILE_ACCESS_WRITE = FILE_SHARE_WRITE_BIT;

// Registers the open file AHandle (a descriptor) with its access and sharing.
// Returns ERROR_SUCCESS, ERROR_SHARING_VIOLATION when it conflicts with an open
// in this process or (by the advisory locks) in another of our processes, or the
// mapped error of a failed fstat. On success ReleaseShare must be called before
// the descriptor is closed.
std::uint32_t AcquireShare(int AHandle, unsigned AnAccess, unsigned AShare);
// Forgets the registration of AHandle and drops its advisory locks; an unknown
// handle is ignored.
void ReleaseShare(int AHandle) noexcept;
// How many registered opens the file with that device and inode has (for tests
// and diagnostics).
int ShareCount(dev_t ADevice, ino_t AnInode);

// The advisory part alone, between two open file descriptions (tests use two
// descriptors in one process; in use the other side is another process).
// Returns ERROR_SUCCESS (also where the file system has no such locks),
// ERROR_SHARING_VIOLATION, or the mapped error of a failed lock call.
std::uint32_t AdvisoryShareLock(int AHandle, unsigned AnAccess, unsigned AShare);
void AdvisoryShareUnlock(int AHandle) noexcept;

// --- Injectable file operations ------------------------------------------------

// The calls whose failures the retrying operations react to. Tests install their
// own to make an open or a delete fail on cue and to count sleeps instead of
// waiting. Every call must be thread-safe.
class TFileOperations {
public:
  virtual ~TFileOperations() = default;
  // As open(2): a descriptor, or -1 with errno set.
  virtual int Open(const char* APath, int AFlags, mode_t AMode) const;
  // As unlink(2): 0, or -1 with errno set.
  virtual int Unlink(const char* APath) const;
  // Waits the given milliseconds.
  virtual void Sleep(std::uint32_t AMilliseconds) const;
};

const TFileOperations& SystemFileOperations();
// Installing nullptr restores the system's; the object must outlive its use.
void SetFileOperations(const TFileOperations* AnOperations);
const TFileOperations& FileOperations();

} // namespace velora::platform
