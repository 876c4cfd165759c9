// File handles opened by open and sharing modes, and the file stream over them.
//
// A handle asks for access by `TTesselFileOpenMode` and grants others sharing by
// `TTesselFileAccessMode`; the sharing is enforced between our opens by the
// share table and advisory locks of platform/FileShare.h, so an open that
// conflicts fails with error 32 as on Windows. The stream has two further
// constructors for files another thread or process may be touching: one falls
// back to a second pair of modes, one retries an open refused with access
// denied every 100 ms until a time-out.
//
// Linux notes: Windows security attributes are not taken (every caller passed
// none; new files get 0666 less the umask). No random-access caching hint is
// given: the system reads and writes its files from start to end, and Linux
// read-ahead serves that best. A file without any write bit is read-only, as
// the read-only attribute is on Windows: opening it for writing is refused with
// access denied for every user, root included. Folders cannot be opened
// (access denied, as on Windows).
#pragma once

#include "foundation/TesselExceptions.h"
#include "foundation/TesselStreams.h"
#include "foundation/TesselText.h"

#include <cstdint>
#include <memory>

namespace velora {

enum class TTesselFileOpenMode : std::uint8_t {
  fomCreate,               // read and write; an existing file is emptied, else created
  fomOpenRead,             // read; the file must exist
  fomOpenWrite,            // write; the file must exist
  fomOpenReadWrite,        // read and write; the file must exist
  fomOpenReadWriteOrCreate // fomOpenReadWrite when the file exists, else fomCreate
};

// The sharing granted to other openers.
enum class TTesselFileAccessMode : std::uint8_t {
  famShareExclusive, // none
  famShareDenyWrite, // others may read
  famShareDenyRead,  // others may write
  famShareDenyNone   // others may read and write
};

// A failed call on a file handle: the Windows code of the failure and its text.
VELORA_DECLARE_EXCEPTION(ETesselFileHandleError, ETesselWin32Error);

class TTesselFileHandle {
public:
  static constexpr int InvalidHandleValue = -1;

  // Opens the file. fomOpenReadWriteOrCreate is one atomic step that never
  // empties an existing file: the file is created exclusively, or else the
  // existing one is opened; OpenMode then reports fomCreate or fomOpenReadWrite.
  // A refused open raises ETesselFileHandleError and leaves nothing open.
  TTesselFileHandle(UStringView AFileName, TTesselFileOpenMode AnOpenMode,
                    TTesselFileAccessMode AnAccessMode);
  TTesselFileHandle(const TTesselFileHandle&) = delete;
  TTesselFileHandle& operator=(const TTesselFileHandle&) = delete;
  // Closes the handle when it is still open. A destructor cannot raise, so a
  // failure of that close goes unreported: callers that must know whether
  // everything reached the file call Close first.
  ~TTesselFileHandle();

  TTesselFileAccessMode AccessMode() const noexcept { return FAccessMode; }
  const UString& FileName() const noexcept { return FFileName; }
  int Handle() const noexcept { return FHandle; }
  TTesselFileOpenMode OpenMode() const noexcept { return FOpenMode; }

  // The file's size; a failure raises.
  std::int64_t FileSize() const;
  // Moves the position to ASize and cuts (or extends) the file there; the
  // position stays at ASize. A failure of either step raises.
  void SetFileSize(std::int64_t ASize);

  // Closes the handle; a failed close raises ETesselFileHandleError (the handle
  // is closed all the same). Nothing happens when it is closed already.
  void Close();

private:
  TTesselFileAccessMode FAccessMode;
  UString FFileName;
  int FHandle = InvalidHandleValue;
  TTesselFileOpenMode FOpenMode;
};

class TTesselFileStream : public TStream {
public:
  // One open as TTesselFileHandle makes it.
  TTesselFileStream(UStringView FileName, TTesselFileOpenMode OpenMode,
                    TTesselFileAccessMode AccessMode);
  // Opens with OpenMode/AccessMode; when that raises ETesselFileHandleError,
  // opens once more with the fallback modes, whose failure raises. Any other
  // exception of the first open passes through.
  TTesselFileStream(UStringView FileName, TTesselFileOpenMode OpenMode,
                    TTesselFileAccessMode AccessMode, TTesselFileOpenMode FallbackOpenMode,
                    TTesselFileAccessMode FallbackAccessMode);
  // Retries an open refused with access denied (code 5): after each refused
  // attempt it sleeps 100 ms, and tries again while the time slept is at most
  // TimeOut, so a time-out of T ms gives T/100 + 1 attempts (4294967295: no
  // limit). Every other failure raises at once, a sharing violation (32) and a
  // missing file (2) included.
  TTesselFileStream(UStringView FileName, TTesselFileOpenMode OpenMode,
                    TTesselFileAccessMode AccessMode, std::uint32_t TimeOut);
  ~TTesselFileStream() override;

  TTesselFileAccessMode AccessMode() const noexcept { return FFileObject->AccessMode(); }
  const UString& Name() const noexcept { return FFileObject->FileName(); }
  TTesselFileOpenMode OpenMode() const noexcept { return FFileObject->OpenMode(); }

  // One read(2) of up to ACount bytes at the position: the number read, 0 at
  // the end of the file. A failure raises.
  std::int64_t Read(void* ABuffer, std::int64_t ACount) override;
  // One write(2): the number written. A failure raises.
  std::int64_t Write(const void* ABuffer, std::int64_t ACount) override;
  std::int64_t Seek(std::int64_t AOffset, TSeekOrigin AOrigin) override;
  std::int64_t Size() override { return FFileObject->FileSize(); }
  void SetSize(std::int64_t ASize) override { FFileObject->SetFileSize(ASize); }

  // Seeks to 0 and cuts the file there: the file becomes empty.
  void Clear();
  // Cuts the file at the position; a failure raises.
  void SetEndOfFile();
  // Closes the file, raising when the close fails (see TTesselFileHandle::Close);
  // every later operation fails with an invalid handle.
  void Close() { FFileObject->Close(); }

private:
  std::unique_ptr<TTesselFileHandle> FFileObject;
};

} // namespace velora
