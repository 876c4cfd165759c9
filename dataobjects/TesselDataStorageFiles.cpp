// The storage's streams, files, snapshot files and background saver.
#include "dataobjects/TesselDataStorage.h"

#include "dataobjects/TesselDataBinary.h"
#include "dataobjects/TesselDataChangeLog.h"
#include "dataobjects/TesselDataSaver.h"
#include "dataobjects/TesselDataSnapshot.h"
#include "dataobjects/TesselDataXML.h"
#include "foundation/TesselFilePath.h"
#include "foundation/TesselFileSystem.h"
#include "foundation/TesselFormat.h"
#include "foundation/TesselSysDates.h"
#include "platform/FileShare.h"
#include "platform/Win32Errors.h"

#include <array>
#include <cerrno>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velora {
namespace {

using FP = TTesselFilePath;
using FS = TTesselFileSystem;

// Upper limit of one write call in WriteBlocks: a form of 2500000 bytes goes out as 1048576,
// 1048576 and 402848 bytes if no call falls short.
constexpr std::int64_t FileBlockSize = 1048576;

// Atomic, as it may be set on one thread while saves run on others.
std::atomic<TTesselDataReplaceHook> GReplaceHook{nullptr};

// The document a background save on this thread is for, and the copy that
// writes it (nil: the document's form written without a copy); see TSaveFor.
thread_local const TTesselDataStorage* GSavingFor = nullptr;
thread_local const TTesselDataStorage* GSavingBy = nullptr;

// The storage whose save it is when AWriter (nil: a bare form) writes a file
// on this thread.
const TTesselDataStorage* SaveOwner(const TTesselDataStorage* AWriter) noexcept {
  // With GSavingFor = D and GSavingBy = C, a file written by C counts as a save of D, while
  // another storage E writing on the same thread still counts as itself. With no save announced, a
  // bare form gives nil and no watcher is told.
  return GSavingFor != nullptr && AWriter == GSavingBy ? GSavingFor : AWriter;
}

// Neither pointer is owned. Storage serves as an identity and is not followed; Watcher is called,
// so it must be unwatched before it is destroyed.
struct TFileWatch {
  const TTesselDataStorage* Storage;
  UString FullName;
  TTesselDataFileWatcher* Watcher;
};

struct TFileWatches {
  std::mutex Lock; // after a file's save turn; the watchers take leaves only
  std::vector<TFileWatch> Entries;
};

TFileWatches& FileWatches() {
  // Never destroyed: watchers that end with the program unwatch on their way out.
  static TFileWatches* const Watches = new TFileWatches;
  return *Watches;
}

// Calls ACall for the entries that match both the storage and the exact full path. The calls run
// under the list's lock, which is not recursive: a watcher that calls WatchDataFile or
// UnwatchDataFile from inside its callback would deadlock.
template <typename TCall>
void TellWatchers(const TTesselDataStorage* AnOwner, const UString& AFullName, const TCall& ACall) {
  if (AnOwner == nullptr) {
    return;
  }
  TFileWatches& Watches = FileWatches();
  const std::lock_guard<std::mutex> Guard(Watches.Lock);
  for (const TFileWatch& Watch : Watches.Entries) {
    if (Watch.Storage == AnOwner && Watch.FullName == AFullName) {
      ACall(*Watch.Watcher);
    }
  }
}

// LastWrite is in nanoseconds: 2 s and 5 ns become 2000000005. A rename keeps device, inode, size
// and write time, so a signature taken from the temporary file still matches once that file has
// its final name.
TTesselDataFileSignature SignatureOf(const struct stat& AState) noexcept {
  TTesselDataFileSignature Result;
  Result.Exists = true;
  Result.Device = static_cast<std::uint64_t>(AState.st_dev);
  Result.Inode = static_cast<std::uint64_t>(AState.st_ino);
  Result.Size = static_cast<std::int64_t>(AState.st_size);
  Result.LastWrite =
      static_cast<std::int64_t>(AState.st_mtim.tv_sec) * 1000000000 + AState.st_mtim.tv_nsec;
  return Result;
}

// Takes the errno as a value, since any call between the failure and this one may overwrite the
// global. The mapped code goes both to the last error and into the exception.
[[noreturn]] void RaiseFileError(int AnErrno, const std::string& APath) {
  const std::uint32_t Code = platform::MapPathErrno(AnErrno, APath);
  platform::SetLastError(Code);
  throw ETesselFileHandleError(Code);
}

// Saves of one file take turns within the process: the temporary file beside
// it is one per document. Lock order: a turn is a leaf.
std::mutex& FileTurn(const UString& AFileName) {
  // A file's full path picks one of 16 mutexes, so a relative and an absolute name of one file
  // share a turn. Unrelated files can share one too: a thread that holds a turn must not ask for
  // another, as it may be the same mutex.
  static std::array<std::mutex, 16> Turns;
  return Turns[std::hash<UString>{}(FP::GetFullPath(AFileName)) % Turns.size()];
}

// docs/plan.xml gives docs/.plan.xml.tmp. Being in the same folder keeps the rename in ReplaceFile
// within one file system; RemoveLeftoverSaveFiles takes this pattern apart again, so the two must
// change together.
UString TemporaryFileName(const UString& AFileName) {
  return FP::Combine(FP::GetDirectoryName(AFileName), u"." + FP::GetFileName(AFileName) + u".tmp");
}

// The present file keeps its content under the backup's name: a hard link,
// where the file system has none a copy. A backup of today's name that
// exists already is the one of the day's first save and stays.
void MakeDailyBackup(const UString& AFileName) {
  const UString Backup = TTesselDataStorage::BackupFileName(AFileName);
  const std::string Source = ToUtf8(AFileName);
  const std::string Target = ToUtf8(Backup);
  // link refuses a name that exists, so testing for today's backup and making it are one step. The
  // link shares the present file's data, which works because ReplaceFile renames a new file into
  // place and does not write into the old one.
  if (link(Source.c_str(), Target.c_str()) == 0) {
    return;
  }
  const int Error = errno;
  if (Error == EEXIST) {
    return;
  }
  // These four mean that no link can be made here, or no further one to this file, and lead to the
  // copy. Any other error ends the save before the rename, with the old file still in place.
  if (Error != EPERM && Error != EOPNOTSUPP && Error != EMLINK && Error != ENOSYS) {
    RaiseFileError(Error, Target);
  }
  // The failed link does not tell whether today's backup is there, so it is looked for before
  // copying.
  if (!FS::Exists(Backup)) {
    FS::CopyFile(AFileName, Backup, false);
  }
}

// Writes until nothing is left, as one write may take less than it was given. An interrupted call
// is repeated; one that takes 0 bytes is raised as a full disk, since repeating it could loop for
// ever. A size of 0 writes nothing.
void WriteBlocks(int AHandle, const std::uint8_t* AData, std::int64_t ASize,
                 const std::string& APath) {
  while (ASize > 0) {
    const std::size_t Block = static_cast<std::size_t>(std::min(ASize, FileBlockSize));
    const ssize_t N = write(AHandle, AData, Block);
    if (N < 0) {
      if (errno == EINTR) {
        continue;
      }
      RaiseFileError(errno, APath);
    }
    if (N == 0) {
      RaiseFileError(ENOSPC, APath);
    }
    AData += N;
    ASize -= N;
  }
}

// Puts AForm in place of AFileName so that the name always holds a whole
// file, the old one or the new one (see the header). ABackup: the daily
// backup, made after the new content is on disk and before the rename.
// AnOwner: the storage whose save it is, for its watchers (nil: none).
void ReplaceFile(const UString& AFileName, const TTesselMemoryStream& AForm, bool ABackup,
                 const TTesselDataStorage* AnOwner) {
  // Made the same way as in WatchDataFile, because the watchers' names are compared as text.
  const UString FullName = AnOwner == nullptr ? UString() : FP::GetFullPath(AFileName);
  const std::lock_guard<std::mutex> Turn(FileTurn(AFileName));
  const std::string Target = ToUtf8(AFileName);
  struct stat Present {};
  const bool Exists = stat(Target.c_str(), &Present) == 0;
  // Tested by hand because a rename needs write access to the folder, not to the file: without
  // this a read-only file would be replaced.
  if (Exists && (Present.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    // A file without write bits is read-only, as the attribute is on Windows.
    platform::SetLastError(platform::ERROR_ACCESS_DENIED);
    throw ETesselFileHandleError(platform::ERROR_ACCESS_DENIED);
  }
  const UString TempName = TemporaryFileName(AFileName);
  const std::string Temp = ToUtf8(TempName);
  // Exclusive: a save of another process is refused (32) rather than mixed in.
  TTesselFileHandle Handle(TempName, TTesselFileOpenMode::fomCreate,
                           TTesselFileAccessMode::famShareExclusive);
  // These three live outside the try block so that the handler can tell how far the save came and
  // what the watchers were told.
  TTesselDataFileSignature Signature;
  bool Announced = false;
  bool Renamed = false;
  try {
    // The rename puts a new inode under the name, so the old file's permission bits have to be
    // carried over or they would be lost with each save.
    if (Exists && fchmod(Handle.Handle(), Present.st_mode & 07777) != 0) {
      RaiseFileError(errno, Temp);
    }
    WriteBlocks(Handle.Handle(), AForm.Memory(), AForm.GetSize(), Temp);
    // The content must be on disk before the rename is. In the other order a crash could leave the
    // name on an empty or partial file.
    if (fsync(Handle.Handle()) != 0) {
      RaiseFileError(errno, Temp);
    }
    // The watchers learn what the name is going to show before anybody can
    // see it there.
    struct stat Written {};
    // Taken after the last write, so that size and write time are final.
    if (fstat(Handle.Handle(), &Written) != 0) {
      RaiseFileError(errno, Temp);
    }
    Signature = SignatureOf(Written);
    TellWatchers(AnOwner, FullName, [&Signature](TTesselDataFileWatcher& AWatcher) {
      AWatcher.FileReplacing(Signature);
    });
    Announced = true;
    // Loaded once, so that the pointer tested is the one called. A hook that throws is handled
    // like any failure before the rename: the temporary file goes and the old file stays.
    if (const TTesselDataReplaceHook Hook = GReplaceHook.load()) {
      Hook(TempName, AFileName);
    }
    if (ABackup && Exists) {
      MakeDailyBackup(AFileName);
    }
    // Renamed while still held, so no other save can empty it in between.
    if (rename(Temp.c_str(), Target.c_str()) != 0) {
      const int Error = errno;
      const std::uint32_t Code = platform::MapRenameErrno(Error, Temp, Target);
      platform::SetLastError(Code);
      throw ETesselFileHandleError(Code);
    }
    // Set before the watchers are told. Should one of them throw, the handler must neither report
    // a failed replacement nor unlink the temporary name, which no longer belongs to this save.
    Renamed = true;
    TellWatchers(AnOwner, FullName, [&Signature](TTesselDataFileWatcher& AWatcher) {
      AWatcher.FileReplaced(Signature, true);
    });
    Handle.Close();
  } catch (...) {
    // Before the rename the old file is untouched, so removing the temporary one undoes the save.
    // Watchers that were told of a coming replacement hear here that it did not take place.
    if (!Renamed) {
      unlink(Temp.c_str());
      if (Announced) {
        TellWatchers(AnOwner, FullName, [&Signature](TTesselDataFileWatcher& AWatcher) {
          AWatcher.FileReplaced(Signature, false);
        });
      }
    }
    throw;
  }
  // The rename is on disk once the folder is; a folder that cannot be
  // flushed (EINVAL: the file system does not) is left as it is.
  const UString Folder = FP::GetDirectoryName(AFileName);
  // A name without a folder part lies in the current directory.
  const std::string FolderPath = Folder.empty() ? std::string(".") : ToUtf8(Folder);
  const int FolderHandle = open(FolderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // From here on an exception reaches the caller although the new content already stands under the
  // name and the watchers have been told so.
  if (FolderHandle < 0) {
    RaiseFileError(errno, FolderPath);
  }
  // errno is read before close, which may change it.
  const int Error = fsync(FolderHandle) == 0 ? 0 : errno;
  close(FolderHandle);
  if (Error != 0 && Error != EINVAL) {
    RaiseFileError(Error, FolderPath);
  }
}

// The held file opened anew on what its name holds now, with its modes (a
// created one as an existing one); the old one is closed after.
void ReopenHeldFile(std::unique_ptr<TTesselFileStream>& AStream) {
  // After ReplaceFile the held stream still refers to the old inode, which the name no longer
  // shows; reading or writing through it would miss the new file.
  TTesselFileOpenMode OpenMode = AStream->OpenMode();
  if (OpenMode == TTesselFileOpenMode::fomCreate ||
      OpenMode == TTesselFileOpenMode::fomOpenReadWriteOrCreate) {
    OpenMode = TTesselFileOpenMode::fomOpenReadWrite;
  }
  std::unique_ptr<TTesselFileStream> Reopened;
  try {
    Reopened =
        std::make_unique<TTesselFileStream>(AStream->Name(), OpenMode, AStream->AccessMode());
  } catch (...) {
    // If the file cannot be opened again the storage is left without a held file, rather than with
    // one on replaced content.
    AStream.reset();
    throw;
  }
  AStream = std::move(Reopened);
}

// Puts the storage back as it was when a load fails: contents and change log
// from a memory snapshot taken first, FileName and Modified.
class TLoadGuard {
public:
  // The snapshot is taken on construction, so the guard has to be made before the first change to
  // contents, change log or file name. Modified is set back after the request, so that guarding
  // alone leaves it as it was.
  explicit TLoadGuard(TTesselDataStorage& AStorage)
      : FStorage(AStorage), FSnapshot(AStorage), FFileName(AStorage.FileName()),
        FModified(AStorage.Modified()) {
    FSnapshot.Request();
    FStorage.SetModified(FModified);
  }
  TLoadGuard(const TLoadGuard&) = delete;
  TLoadGuard& operator=(const TLoadGuard&) = delete;
  // Runs during unwinding when a load has failed, where a second exception would end the program;
  // a failing rollback is therefore reported and swallowed. File name and Modified are put back
  // even then, and after the rollback, so that it cannot alter them again.
  ~TLoadGuard() {
    if (FCommitted) {
      return;
    }
    try {
      FSnapshot.Rollback();
    } catch (...) {
      ReportCleanupError("TTesselDataStorage: restoring the storage after a failed load");
    }
    FStorage.SetFileName(std::move(FFileName));
    FStorage.SetModified(FModified);
  }
  void Commit() noexcept { FCommitted = true; }

private:
  TTesselDataStorage& FStorage;
  TTesselDataMemorySnapshot FSnapshot;
  UString FFileName;
  bool FModified;
  bool FCommitted = false;
};

} // namespace

void SetDataFileReplaceHook(TTesselDataReplaceHook AHook) noexcept {
  GReplaceHook.store(AHook);
}

// --- The process's own saves of a file --------------------------------------------------------

TTesselDataStorageBackgroundSaverThread::TSaveFor::TSaveFor(
    const TTesselDataStorage& ADocument, const TTesselDataStorage* AWriter) noexcept
    : FDocument(GSavingFor), FWriter(GSavingBy) {
  // The constructor keeps the previous pair and the destructor restores it, so these objects can
  // be nested. They act on thread variables: each must end on the thread that made it, the
  // innermost first.
  GSavingFor = &ADocument;
  GSavingBy = AWriter;
}

TTesselDataStorageBackgroundSaverThread::TSaveFor::~TSaveFor() {
  GSavingFor = FDocument;
  GSavingBy = FWriter;
}

// An empty name and a stat that fails for whatever reason both give the default signature, without
// an exception.
TTesselDataFileSignature DataFileSignature(UStringView AFileName) {
  if (AFileName.empty()) {
    return {};
  }
  struct stat State {};
  if (stat(ToUtf8(AFileName).c_str(), &State) != 0) {
    return {};
  }
  return SignatureOf(State);
}

// Adds an entry without looking for an equal one: a watcher registered twice for the same storage
// and file is called twice. The full path is fixed here, so a later change of the current
// directory does not affect it.
void WatchDataFile(const TTesselDataStorage& AStorage, UStringView AFileName,
                   TTesselDataFileWatcher& AWatcher) {
  TFileWatch Watch{&AStorage, FP::GetFullPath(AFileName), &AWatcher};
  TFileWatches& Watches = FileWatches();
  const std::lock_guard<std::mutex> Guard(Watches.Lock);
  Watches.Entries.push_back(std::move(Watch));
}

// Drops all entries of the watcher, whatever their storage or file. It waits for the lock that
// TellWatchers holds during its calls, so once it returns no call is running and none will follow.
void UnwatchDataFile(TTesselDataFileWatcher& AWatcher) {
  TFileWatches& Watches = FileWatches();
  const std::lock_guard<std::mutex> Guard(Watches.Lock);
  std::erase_if(Watches.Entries,
                [&AWatcher](const TFileWatch& Watch) { return Watch.Watcher == &AWatcher; });
}

// --- Storage classes --------------------------------------------------------------------------

namespace {

// Keyed by the address of the class object, which must therefore stay valid for as long as lookups
// are made.
struct TStorageClasses {
  std::mutex Lock; // a leaf
  std::unordered_map<const TTesselClass*, TTesselDataStorageFactory> Factories;
};

TStorageClasses& StorageClasses() {
  static TStorageClasses Classes;
  return Classes;
}

} // namespace

// emplace keeps what is there: the first factory registered for a class stays and a later one is
// ignored.
void RegisterDataStorageClass(const TTesselClass& AClass, TTesselDataStorageFactory AFactory) {
  TStorageClasses& Classes = StorageClasses();
  const std::lock_guard<std::mutex> Guard(Classes.Lock);
  Classes.Factories.emplace(&AClass, AFactory);
}

// Finds exactly this class. A derived class without a factory of its own gives nil, even if its
// ancestor has one.
TTesselDataStorageFactory FindDataStorageFactory(const TTesselClass& AClass) {
  TStorageClasses& Classes = StorageClasses();
  const std::lock_guard<std::mutex> Guard(Classes.Lock);
  const auto It = Classes.Factories.find(&AClass);
  return It == Classes.Factories.end() ? nullptr : It->second;
}

// Makes a storage of the same run-time class and gives it this one's ID; the contents are not
// copied here. A class that was not registered raises an exception.
TTesselDataPtr<TTesselDataStorage> TTesselDataStorage::NewInstance() const {
  const TTesselDataStorageFactory Factory = FindDataStorageFactory(ClassType());
  if (Factory == nullptr) {
    throw ETesselException(SStorageNotCopyable, {ClassType().Name});
  }
  TTesselDataPtr<TTesselDataStorage> Result = Factory();
  Result->AssignID(ID());
  return Result;
}

// The day is part of the name, so all saves of one day ask for the same backup and MakeDailyBackup
// keeps the first. For plan.xml the name is plan, the day as yyyy-mm-dd and backup, joined by
// dots.
UString TTesselDataStorage::BackupFileName(UStringView AFileName) {
  return FP::RemoveExtension(AFileName) + u"." + FormatDateTime(u"yyyy-mm-dd", Date()) + u".backup";
}

// Removes temporary files that interrupted saves left in AFolder. The result lists the removed
// ones with Error 0 and those that could not be opened, held or removed with their error code;
// entries that are skipped do not appear in it.
std::vector<TTesselDataStorage::TLeftoverFile> TTesselDataStorage::RemoveLeftoverSaveFiles(
    UStringView AFolder, const std::function<bool(UStringView AName)>& AIsDocumentName) {
  const UString Folder(AFolder);
  const std::string FolderPath = Folder.empty() ? std::string(".") : ToUtf8(Folder);
  // The calls in the loop work relative to this handle, so listing, checking and removing concern
  // the same folder even if it is renamed meanwhile.
  const int FolderHandle = open(FolderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (FolderHandle < 0) {
    if (errno == ENOENT) {
      return {}; // nothing was ever saved there
    }
    RaiseFileError(errno, FolderPath);
  }
  // On success the DIR takes over the handle and closedir closes it, which is why only the failure
  // path closes it by hand.
  DIR* const Entries = fdopendir(FolderHandle);
  if (Entries == nullptr) {
    const int Error = errno;
    close(FolderHandle);
    RaiseFileError(Error, FolderPath);
  }
  struct TEntriesEnd {
    DIR* Entries;
    ~TEntriesEnd() { closedir(Entries); }
  } EntriesEnd{Entries};

  constexpr std::string_view Suffix = ".tmp";
  std::vector<TLeftoverFile> Result;
  while (const dirent* const Entry = readdir(Entries)) {
    const std::string_view Name = Entry->d_name;
    // At least one character must stand between the dot and the suffix: .a.tmp with 6 characters
    // passes, ..tmp with 5 does not. From .plan.xml.tmp, 13 characters, the 8 of plan.xml remain.
    if (Name.size() <= 1 + Suffix.size() || Name.front() != '.' || !Name.ends_with(Suffix)) {
      continue;
    }
    // Only a name our own saves can make: the document's name in UTF-8.
    const std::string_view Inner = Name.substr(1, Name.size() - 1 - Suffix.size());
    const UString Document = FromUtf8(Inner);
    // Bytes that are not valid UTF-8 do not survive the way to UString and back, so such names are
    // passed over before the caller is asked.
    if (ToUtf8(Document) != Inner || !AIsDocumentName(Document)) {
      continue;
    }
    struct stat Listed {};
    // Links are not followed and anything but a regular file is skipped. Device and inode are kept
    // to recognise the file after it is opened.
    if (fstatat(FolderHandle, Entry->d_name, &Listed, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(Listed.st_mode)) {
      continue;
    }
    const UString DocumentName = FP::Combine(Folder, Document);
    TLeftoverFile Found{TemporaryFileName(DocumentName), 0};
    // The document's save turn, then the file held for itself: a save of
    // this process or of another one that has it now is not cut short again.
    const std::lock_guard<std::mutex> Turn(FileTurn(DocumentName));
    // The entry may have changed since it was listed: O_NOFOLLOW refuses a link, and O_NONBLOCK
    // keeps the open from waiting on a pipe.
    const int Handle =
        openat(FolderHandle, Entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (Handle < 0) {
      // Gone meanwhile: a save that had it has put it in place.
      if (errno != ENOENT) {
        Found.Error = platform::MapErrno(errno);
        Result.push_back(std::move(Found));
      }
      continue;
    }
    std::uint32_t Share =
        platform::AcquireShare(Handle, platform::FILE_ACCESS_READ, platform::FILE_SHARE_NONE);
    if (Share == platform::ERROR_SUCCESS) {
      struct stat Held {};
      // Still the file that was listed, not one put in its place since.
      if (fstat(Handle, &Held) != 0 || Held.st_dev != Listed.st_dev ||
          Held.st_ino != Listed.st_ino) {
        platform::ReleaseShare(Handle);
        close(Handle);
        continue;
      }
      // Removed while the share is still held, so that a save by another process cannot take the
      // file up between the check and the removal.
      if (unlinkat(FolderHandle, Entry->d_name, 0) != 0) {
        Found.Error = platform::MapErrno(errno);
      }
      platform::ReleaseShare(Handle);
    } else {
      // Somebody else has the file open: it stays and is listed with that code.
      Found.Error = Share;
    }
    close(Handle);
    Result.push_back(std::move(Found));
  }
  return Result;
}

// --- Streams ----------------------------------------------------------------------------------

void TTesselDataStorage::ReadForm(TStream& AStream) {
  const TTesselChangeTrackingLock Tracking(*this);
  // The format comes from FFileFormat and not from the content, so it must be set to match before
  // the load.
  if (FFileFormat == TTesselDataFileFormat::ffBinary) {
    LoadStorageFromBinaryStream(*this, AStream);
  } else {
    LoadStorageFromXMLStream(*this, AStream);
  }
}

void TTesselDataStorage::WriteForm(TStream& AStream) const {
  if (FFileFormat == TTesselDataFileFormat::ffBinary) {
    SaveStorageToBinaryStream(*this, AStream);
  } else {
    SaveStorageToXMLStream(*this, AStream);
  }
}

void TTesselDataStorage::WriteFormToFile(const UString& AFileName, const TTesselMemoryStream& AForm,
                                         bool ABackup) {
  // The form comes without a storage, so watchers hear of this save only if a TSaveFor with a nil
  // writer is active on this thread.
  FS::ForceDirectory(FP::GetDirectoryName(AFileName));
  ReplaceFile(AFileName, AForm, ABackup, SaveOwner(nullptr));
}

void TTesselDataStorage::LoadFromXMLStream(TStream& AStream) {
  // The guard is declared outside the inner block, so on a failure the tracking lock ends first
  // and the rollback runs after it.
  TLoadGuard Guard(*this);
  {
    const TTesselChangeTrackingLock Tracking(*this);
    LoadStorageFromXMLStream(*this, AStream);
  }
  Guard.Commit();
}

void TTesselDataStorage::LoadFromBinStream(TStream& AStream) {
  TLoadGuard Guard(*this);
  {
    const TTesselChangeTrackingLock Tracking(*this);
    LoadStorageFromBinaryStream(*this, AStream);
  }
  Guard.Commit();
  // Follows Commit, since up to there a failure has to bring back the former Modified.
  SetModified(false);
}

void TTesselDataStorage::LoadFromZIPStream(TStream& AStream) {
  TLoadGuard Guard(*this);
  {
    const TTesselChangeTrackingLock Tracking(*this);
    LoadStorageFromZipStream(*this, AStream);
  }
  Guard.Commit();
}

void TTesselDataStorage::SaveToXMLStream(TStream& AStream) const {
  SaveStorageToXMLStream(*this, AStream);
}

void TTesselDataStorage::SaveToBinStream(TStream& AStream) const {
  SaveStorageToBinaryStream(*this, AStream);
}

void TTesselDataStorage::SaveToZIPStream(TStream& AStream) const {
  SaveStorageToZipStream(*this, AStream);
}

void TTesselDataStorage::LoadFromBinFile(UStringView AFileName) {
  // FileName stays as it is; only the contents come from this file.
  TTesselFileStream Stream(AFileName, TTesselFileOpenMode::fomOpenRead,
                           TTesselFileAccessMode::famShareExclusive);
  LoadFromBinStream(Stream);
}

// Writes the binary form whatever FFileFormat says, without a backup. FileName and Modified do not
// change, and the folder must exist already.
void TTesselDataStorage::SaveToBinFile(UStringView AFileName) const {
  TTesselMemoryStream Form;
  SaveStorageToBinaryStream(*this, Form);
  ReplaceFile(UString(AFileName), Form, false, SaveOwner(this));
}

// --- Files ------------------------------------------------------------------------------------

void TTesselDataStorage::LoadFromFile() {
  // Passed as a copy: the load assigns FFileName, and a view of it would then show changed text.
  LoadFromFile(UString(FFileName));
}

void TTesselDataStorage::LoadFromFile(std::uint32_t ATimeOut) {
  LoadFromFile(UString(FFileName), ATimeOut);
}

void TTesselDataStorage::LoadFromFile(UStringView AFileName) {
  if (AFileName.empty()) {
    return;
  }
  const UString Name(AFileName);
  if (FS::Exists(Name)) {
    LoadNamedFile(Name, Name, nullptr);
    return;
  }
  // A document without a file starts from its template but keeps its own name, so the next save
  // does not go to the template. If neither exists nothing happens, and BeforeLoad is not called.
  const UString Template = GetTemplateFileName();
  if (!Template.empty() && FS::Exists(Template)) {
    LoadNamedFile(Template, Name, nullptr);
  }
}

// Unlike the form without a time-out, this one does not fall back on the template.
void TTesselDataStorage::LoadFromFile(UStringView AFileName, std::uint32_t ATimeOut) {
  const UString Name(AFileName);
  if (Name.empty() || !FS::Exists(Name)) {
    return;
  }
  LoadNamedFile(Name, Name, &ATimeOut);
}

void TTesselDataStorage::LoadNamedFile(const UString& AReadName, const UString& AFinalName,
                                       const std::uint32_t* ATimeOut) {
  // Called before the guard exists, so what it changes is not taken back when the load fails.
  BeforeLoad();
  TLoadGuard Guard(*this);
  FChangeLog->Clear();
  // While the form is read, FileName is that of the file being read, which is the template's when
  // there is one in use; the final name follows after the read.
  FFileName = AReadName;
  {
    const std::unique_ptr<TTesselFileStream> Stream =
        ATimeOut != nullptr
            ? std::make_unique<TTesselFileStream>(AReadName, TTesselFileOpenMode::fomOpenRead,
                                                  TTesselFileAccessMode::famShareDenyWrite,
                                                  *ATimeOut)
            : std::make_unique<TTesselFileStream>(AReadName, TTesselFileOpenMode::fomOpenRead,
                                                  TTesselFileAccessMode::famShareDenyWrite,
                                                  TTesselFileOpenMode::fomOpenRead,
                                                  TTesselFileAccessMode::famShareDenyNone);
    ReadForm(*Stream);
  }
  FFileName = AFinalName;
  Guard.Commit();
  SetModified(false);
  // The load is committed and the stream closed by now: an exception from here leaves the new
  // contents in place.
  AfterLoad();
}

void TTesselDataStorage::SaveToFile() {
  SaveToFile(UString(FFileName));
}

void TTesselDataStorage::SaveToFile(UStringView AFileName) {
  if (AFileName.empty()) {
    return;
  }
  BeforeSave();
  // While a file is open the save goes to FFileName, and AFileName is merely tested for being
  // empty.
  if (!FileIsOpen()) {
    FFileName = UString(AFileName);
  }
  const UString Name = FFileName;
  FS::ForceDirectory(FP::GetDirectoryName(Name));
  TTesselMemoryStream Form;
  // The whole form is built in memory first, so an error while writing it does not touch the file.
  WriteForm(Form);
  ReplaceFile(Name, Form, FCreateBackups, SaveOwner(this));
  // The held stream would otherwise stay on the file that was just replaced.
  if (FFileStream != nullptr && FFileStream->Name() == Name) {
    ReopenHeldFile(FFileStream);
  }
  // Reached only after the file is in place: a failed save leaves Modified as it was.
  SetModified(false);
  AfterSave();
}

void TTesselDataStorage::OpenFile(bool ReadOnly) {
  OpenFile(UString(FFileName), ReadOnly);
}

void TTesselDataStorage::OpenFile(UStringView AFileName, bool ReadOnly) {
  const UString Name(AFileName);
  // Returns before OpenHeldFile, so for a missing file the one held so far stays open.
  if (Name.empty() || !FS::Exists(Name)) {
    return;
  }
  if (ReadOnly) {
    OpenHeldFile(Name, [&Name] {
      return std::make_unique<TTesselFileStream>(Name, TTesselFileOpenMode::fomOpenRead,
                                                 TTesselFileAccessMode::famShareDenyNone);
    });
  } else {
    OpenHeldFile(Name, [&Name] {
      return std::make_unique<TTesselFileStream>(
          Name, TTesselFileOpenMode::fomOpenReadWrite, TTesselFileAccessMode::famShareDenyWrite,
          TTesselFileOpenMode::fomOpenRead, TTesselFileAccessMode::famShareDenyNone);
    });
  }
}

void TTesselDataStorage::OpenFileExclusive(UStringView AFileName) {
  const UString Name(AFileName);
  if (Name.empty() || !FS::Exists(Name)) {
    return;
  }
  OpenHeldFile(Name, [&Name] {
    return std::make_unique<TTesselFileStream>(Name, TTesselFileOpenMode::fomOpenReadWrite,
                                               TTesselFileAccessMode::famShareExclusive);
  });
}

// Closes the held file first, because its share could refuse opening the same file again. If
// opening or reading then fails, contents and file name come back through the guard, but no file
// is held any more.
void TTesselDataStorage::OpenHeldFile(
    const UString& AFileName, const std::function<std::unique_ptr<TTesselFileStream>()>& AnOpen) {
  CloseFile();
  BeforeLoad();
  TLoadGuard Guard(*this);
  FChangeLog->Clear();
  FFileName = AFileName;
  std::unique_ptr<TTesselFileStream> Stream = AnOpen();
  ReadForm(*Stream); // a failure frees the stream: the file is closed again
  // Handed over only after a complete read, so a held file is one whose contents were loaded.
  FFileStream = std::move(Stream);
  Guard.Commit();
  SetModified(false);
  AfterLoad();
}

// Does not save: changes, file name and Modified stay as they are.
void TTesselDataStorage::CloseFile() {
  FFileStream.reset();
}

void TTesselDataStorage::StoreFile() {
  if (FFileStream == nullptr) {
    return;
  }
  // Tested before BeforeSave, so a refused store does not start the save sequence.
  if (FileIsReadOnly()) {
    platform::SetLastError(platform::ERROR_ACCESS_DENIED);
    throw ETesselFileHandleError(platform::ERROR_ACCESS_DENIED);
  }
  BeforeSave();
  TTesselMemoryStream Form;
  WriteForm(Form);
  // Goes to the name of the held stream, which differs from FFileName after a StoreFile without
  // TakeFileName.
  ReplaceFile(FFileStream->Name(), Form, false, SaveOwner(this));
  ReopenHeldFile(FFileStream);
  SetModified(false);
  AfterSave();
}

void TTesselDataStorage::StoreFile(UStringView AFileName, bool TakeFileName) {
  if (AFileName.empty()) {
    return;
  }
  const UString Name(AFileName);
  CloseFile();
  BeforeSave();
  if (TakeFileName) {
    FFileName = Name;
  }
  FS::ForceDirectory(FP::GetDirectoryName(Name));
  TTesselMemoryStream Form;
  WriteForm(Form);
  ReplaceFile(Name, Form, false, SaveOwner(this));
  // Opened after the replacement, so that the handle is on the new file. If this fails the file is
  // written, but none is held and Modified is not cleared.
  FFileStream = std::make_unique<TTesselFileStream>(Name, TTesselFileOpenMode::fomOpenReadWrite,
                                                    TTesselFileAccessMode::famShareDenyWrite);
  SetModified(false);
  AfterSave();
}

// --- Snapshot files ---------------------------------------------------------------------------

void TTesselDataStorage::SaveToSnapshot(TTesselDataSnapshot& ASnapshot) {
  const UString Name = ASnapshot.FileName();
  if (Name.empty()) {
    return;
  }
  FS::ForceDirectory(FP::GetDirectoryName(Name));
  TTesselMemoryStream Form;
  SaveStorageToBinaryStream(*this, Form);
  // The change log follows the binary form in the same stream with nothing between them;
  // LoadFromSnapshot relies on this order.
  FChangeLog->SaveToStream(Form);
  ReplaceFile(Name, Form, false, SaveOwner(this));
  SetModified(false);
}

void TTesselDataStorage::LoadFromSnapshot(TTesselDataSnapshot& ASnapshot) {
  const UString Name = ASnapshot.FileName();
  if (Name.empty() || !FS::Exists(Name)) {
    return;
  }
  // The file is read into memory and closed before the storage changes, so a read error needs no
  // rollback.
  TTesselMemoryStream Form;
  {
    TTesselFileStream Stream(Name, TTesselFileOpenMode::fomOpenRead,
                             TTesselFileAccessMode::famShareDenyWrite);
    Form.LoadFromStream(Stream);
  }
  Form.SetPosition(0);
  TLoadGuard Guard(*this);
  FChangeLog->Clear();
  LoadStorageFromBinaryStream(*this, Form);
  // Continues where the binary form ended, so that loader must consume exactly its own part.
  FChangeLog->LoadFromStream(Form);
  Guard.Commit();
  SetModified(false);
}

// --- Background saver -------------------------------------------------------------------------

bool TTesselDataStorage::BackgroundSaver() const {
  const std::lock_guard<std::mutex> Guard(FBackgroundSaverGuard);
  return FBackgroundSaverThread != nullptr;
}

void TTesselDataStorage::SetBackgroundSaver(bool AValue) {
  if (AValue) {
    StartBackgroundSaver();
  } else {
    StopBackgroundSaver();
  }
}

// The guard is held from the test to the assignment, so two callers cannot start two threads. The
// member is set last: if the start throws, the storage still counts as having no saver.
void TTesselDataStorage::StartBackgroundSaver() {
  const std::lock_guard<std::mutex> Guard(FBackgroundSaverGuard);
  if (FBackgroundSaverThread != nullptr) {
    return;
  }
  auto Thread = std::make_unique<TTesselDataStorageBackgroundSaverThread>(*this);
  Thread->SetPriority(TTesselThreadPriority::tpIdle);
  Thread->Start();
  FBackgroundSaverThread = std::move(Thread);
}

void TTesselDataStorage::StopBackgroundSaver() {
  std::unique_ptr<TTesselDataStorageBackgroundSaverThread> Thread;
  {
    const std::lock_guard<std::mutex> Guard(FBackgroundSaverGuard);
    // Once moved out, BackgroundSaver answers false and a new saver can be started, even while the
    // old thread is still finishing.
    Thread = std::move(FBackgroundSaverThread);
  }
  // Outside the guard: the thread's last save may take a while.
  if (Thread != nullptr) {
    Thread->Terminate();
    // The thread object is destroyed at the end of this method, so its run must be over by then.
    Thread->WaitFor();
  }
}

void TTesselDataStorage::SignalBackgroundSaver() {
  StartBackgroundSaver();
  const std::lock_guard<std::mutex> Guard(FBackgroundSaverGuard);
  // StartBackgroundSaver takes the same non-recursive guard and has released it again, so a stop
  // may have come in between; the thread is tested once more.
  if (FBackgroundSaverThread != nullptr) {
    FBackgroundSaverThread->RequestSave();
  }
}

// The storage keeps ownership. The pointer is good until StopBackgroundSaver destroys the thread,
// which the guard does not prevent once this method has returned.
TTesselDataStorageBackgroundSaverThread* TTesselDataStorage::BackgroundSaverThread() const {
  const std::lock_guard<std::mutex> Guard(FBackgroundSaverGuard);
  return FBackgroundSaverThread.get();
}

} // namespace velora
