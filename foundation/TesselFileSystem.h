// Operations on the disk: existence, attributes, times, sizes, copy, move,
// delete with retries, folders, listings, drives and volumes; the entries that
// listings return and the enumerator with its per-entry event and abort.
//
// Paths are those of TesselFilePath.h ("/" separates, whole paths compare
// exactly). The Windows notions map to Linux as follows:
//
// - Attributes: fattrDirectory for a folder, fattrHidden for a name that begins
//   with "." (other than "." and ".."), fattrReadOnly when no write bit is set,
//   fattrNormal when none of these applies. Archive, compressed, offline,
//   system and temporary have no counterpart: never reported, dropped when set.
//   SetAttributes changes only the write bits (hidden follows from the name).
// - Times: last write is the modification time, last access the access time,
//   creation the birth time where the file system keeps one (0 where not). The
//   creation time cannot be set: its setters raise ENotSupportedException.
// - Wildcards follow the Windows rules: "*" matches any run, "?" one character
//   or nothing before a "." or the end, "*." names without a dot, "x.*" also
//   "x", "*.*" every name, with or without a dot. Wildcards match with ASCII
//   case folding, as on Windows; a mask without wildcards names one entry
//   exactly, since Linux names are case-sensitive. There are no short names.
// - Listings follow symbolic links for what they report; clearing a folder
//   removes a link itself and never what it points to.
// - Copies go to a hidden temporary file beside the target, which is renamed
//   onto the target when complete: a failed or cancelled copy leaves no partial
//   file and an existing target as it was. Copies keep the source's mode and
//   times. Moves rename, and copy then delete across file systems.
// - Deleting and renaming are not refused for files that are open: a reader
//   keeps its content (see platform/FileShare.h).
// - No drive letters, DOS devices or volume labels exist: GetDriveType answers
//   from the kind of file system (network, RAM, optical, else fixed); the drive
//   lists hold "/" only and no lettered drives; GetDriveLetter finds none;
//   QueryDosDevice, SetVolumeLabel and DeleteFileAfterReboot raise
//   ENotSupportedException; volume labels are empty. There are no
//   critical-error message boxes to switch off.
#pragma once

#include "foundation/TesselClasses.h"
#include "foundation/TesselDateTime.h"
#include "foundation/TesselExceptions.h"
#include "foundation/TesselLists.h"
#include "foundation/TesselRtti.h"
#include "foundation/TesselStringList.h"
#include "foundation/TesselSysDates.h"

#include <atomic>
#include <cstdint>
#include <functional>

namespace velora {

VELORA_RESOURCESTRING(SDriveUnknown, u"Unknown");

// A failed call on the file system: the Windows code of the failure and its text.
VELORA_DECLARE_EXCEPTION(ETesselFileSystemError, ETesselWin32Error);

enum class TTesselFileAttribute : std::uint8_t {
  fattrArchive,
  fattrCompressed,
  fattrDirectory,
  fattrHidden,
  fattrNormal,
  fattrOffline,
  fattrReadOnly,
  fattrSystem,
  fattrTemporary
};
using TTesselFileAttributes = TTesselSet<TTesselFileAttribute>;

enum class TTesselDriveType : std::uint8_t {
  dtypeUnknown,
  dtypeRemovableDrive,
  dtypeFixedDrive,
  dtypeRemoteDrive,
  dtypeCDROM,
  dtypeRAMDisk
};
using TTesselDriveTypes = TTesselSet<TTesselDriveType>;

enum class TTesselFileMode : std::uint8_t { fmodeUnknown, fmodeReadWrite, fmodeReadOnly };

enum class TTesselFileTimeInfo : std::uint8_t { ftimeCreation, ftimeLastAccess, ftimeLastWrite };

enum class TTesselFileSystemFlag : std::uint8_t {
  fsystemCasePreservedNames,
  fsystemCaseSensitive,
  fsystemFileCompression,
  fsystemNamedStreams,
  fsystemPersistentACLs,
  fsystemReadOnlyVolume,
  fsystemSequentialWriteOnce,
  fsystemSupportsEncryption,
  fsystemSupportsObjectIDs,
  fsystemSupportsReparsePoints,
  fsystemSupportsSparseFiles,
  fsystemSupportsTransactions,
  fsystemUnicodeOnDisk,
  fsystemVolumeIsCompressed,
  fsystemVolumeQuotas
};
using TTesselFileSystemFlags = TTesselSet<TTesselFileSystemFlag>;

class TTesselAbstractFile;
class TTesselFileEnumerator;
namespace detail {
struct TFileEntryAccess;
}

// Called with the total size and the bytes copied so far; setting UserAbort
// cancels the copy.
using TTesselFileCopyProgressEvent = std::function<void(
    std::int64_t TotalFileSize, std::int64_t TotalBytesTransferred, bool& UserAbort)>;
using TTesselFileEnumEvent =
    std::function<void(TTesselFileEnumerator& Sender, TTesselAbstractFile& AFile)>;

// --- Entries ---------------------------------------------------------------------------

class TTesselAbstractFile : public TTesselObject {
  VELORA_CLASS(TTesselAbstractFile, TTesselObject)
public:
  // The entry of Path: no attributes, times 0, until it is refreshed.
  explicit TTesselAbstractFile(UStringView Path) : FFullName(Path) {}

  TTesselFileAttributes Attributes() const noexcept { return FAttributes; }
  // Local times; 0 when unknown.
  TDateTime CreationTime() const noexcept { return FCreationTime; }
  TDateTime LastAccessTime() const noexcept { return FLastAccessTime; }
  TDateTime LastWriteTime() const noexcept { return FLastWriteTime; }
  const UString& FullName() const noexcept { return FFullName; }
  UString Name() const;
  UString Extension() const;

  bool Exists() const;
  // Reads attributes and times (and a file's size) when the entry exists;
  // else nothing changes.
  virtual void RefreshInfos() = 0;

  // Equal to another entry with the same FullName. Paths compare exactly here
  // (Linux names are case-sensitive), and the hash code is StringHashCode of
  // that same FullName, so equal entries always hash alike.
  bool Equals(const TTesselObject* AnObject) const override;
  std::int32_t GetHashCode() const override;

protected:
  TTesselFileAttributes FAttributes;
  TDateTime FCreationTime = 0;
  TDateTime FLastAccessTime = 0;
  TDateTime FLastWriteTime = 0;
  UString FFullName;

  friend struct detail::TFileEntryAccess;
};

class TTesselFile : public TTesselAbstractFile {
  VELORA_CLASS(TTesselFile, TTesselAbstractFile)
public:
  explicit TTesselFile(UStringView Path) : TTesselAbstractFile(Path) {}

  std::int64_t Size() const noexcept { return FSize; }
  UString DirectoryName() const;
  UString DriveName() const;

  void RefreshInfos() override;
  // DeleteFile(FullName, false, 0).
  void Delete();
  void CopyTo(UStringView DestFileName, bool ReplaceExisting);
  // MoveFile; FullName stays as it was.
  void MoveTo(UStringView DestFileName, bool ReplaceExisting);

private:
  std::int64_t FSize = 0;

  friend struct detail::TFileEntryAccess;
};

class TTesselDirectory : public TTesselAbstractFile {
  VELORA_CLASS(TTesselDirectory, TTesselAbstractFile)
public:
  explicit TTesselDirectory(UStringView Path) : TTesselAbstractFile(Path) {}

  UString ParentName() const;

  void RefreshInfos() override;
  // DeleteDirectory(FullName, Recursiv, 0).
  void Delete(bool Recursiv);
  void MoveTo(UStringView DestDirName);
  // CreateDirectory(FullName).
  void Create();
  void CreateSubdirectory(UStringView Path);
  std::int32_t GetFiles(UStringView SearchPattern, TTesselFileAttributes PosAttrFilter,
                        TTesselFileAttributes NegAttrFilter, TTesselAbstractCollection* FileList);
};

// One drive. Linux has no lettered drives, so entries only come from callers
// that name a letter; refreshing such an entry finds no drive and resets it.
class TTesselDriveInfo : public TTesselObject {
  VELORA_CLASS(TTesselDriveInfo, TTesselObject)
public:
  static constexpr char16_t NoDriveLetter = u' ';

  // With AutoRefresh, looks the letter up by GetDriveLetter and refreshes when found.
  TTesselDriveInfo(UStringView ADosDeviceName, bool AutoRefresh);
  // A lower-case ASCII letter is upper-cased.
  TTesselDriveInfo(char16_t ADriveLetter, TTesselDriveType ADriveType, bool AutoRefresh);
  // A copy by Assign.
  explicit TTesselDriveInfo(const TTesselDriveInfo& ADriveInfo);

  std::uint32_t BytesPerSector() const noexcept { return FBytesPerSector; }
  std::uint32_t SectorsPerCluster() const noexcept { return FSectorsPerCluster; }
  std::uint32_t SerialNumber() const noexcept { return FSerialNumber; }
  const UString& DosDeviceName() const noexcept { return FDosDeviceName; }
  const UString& FileSystemName() const noexcept { return FFileSystemName; }
  const UString& VolumeLabel() const noexcept { return FVolumeLabel; }
  char16_t DriveLetter() const noexcept { return FDriveLetter; }
  TTesselDriveType DriveType() const noexcept { return FDriveType; }
  TTesselFileSystemFlags FileSystemFlags() const noexcept { return FFileSystemFlags; }
  std::int64_t TotalNumberOfBytes() const noexcept { return FTotalNumberOfBytes; }
  std::int64_t TotalNumberOfFreeBytes() const noexcept { return FTotalNumberOfFreeBytes; }
  // The DOS device name (or "Unknown") without a letter; "X: (label)" or "X:".
  UString DriveDisplayName() const;
  // "Unknown" without a letter, else the letter and ":\".
  UString DrivePath() const;

  // Copies every field from another drive entry; anything else changes nothing.
  void Assign(const TTesselObject* AnObject) override;
  // Another drive entry whose letter matches by CompareText; the hash code is
  // StringHashCode of the upper-cased letter, so it agrees.
  bool Equals(const TTesselObject* AnObject) const override;
  std::int32_t GetHashCode() const override;

  // Rereads the drive's facts; never raises.
  void RefreshInfos();

private:
  void ResetVolumeFacts();

  std::uint32_t FBytesPerSector = 0;
  std::uint32_t FSectorsPerCluster = 0;
  std::uint32_t FSerialNumber = 0;
  UString FDosDeviceName;
  UString FFileSystemName;
  UString FVolumeLabel;
  char16_t FDriveLetter = NoDriveLetter;
  TTesselDriveType FDriveType = TTesselDriveType::dtypeUnknown;
  TTesselFileSystemFlags FFileSystemFlags;
  std::int64_t FTotalNumberOfBytes = 0;
  std::int64_t FTotalNumberOfFreeBytes = 0;
};

// --- Enumerator ------------------------------------------------------------------------

// Lists the entries of one folder that match SearchPattern and the attribute
// filters, skipping every name that begins with ".".
class TTesselFileEnumerator {
public:
  // SearchPattern "*.*", no filters, no handler.
  explicit TTesselFileEnumerator(UStringView APath);
  TTesselFileEnumerator(const TTesselFileEnumerator&) = delete;
  TTesselFileEnumerator& operator=(const TTesselFileEnumerator&) = delete;

  bool Aborted() const noexcept { return FAborted.load(std::memory_order_relaxed); }
  const UString& Path() const noexcept { return FPath; }
  const UString& SearchPattern() const noexcept { return FSearchPattern; }
  void SetSearchPattern(UStringView AValue) { FSearchPattern = AValue; }
  TTesselFileAttributes PosAttrFilter() const noexcept { return FPosAttrFilter; }
  void SetPosAttrFilter(TTesselFileAttributes AValue) noexcept { FPosAttrFilter = AValue; }
  TTesselFileAttributes NegAttrFilter() const noexcept { return FNegAttrFilter; }
  void SetNegAttrFilter(TTesselFileAttributes AValue) noexcept { FNegAttrFilter = AValue; }
  const TTesselFileEnumEvent& OnNextFile() const noexcept { return FOnNextFile; }
  void SetOnNextFile(TTesselFileEnumEvent AValue) { FOnNextFile = std::move(AValue); }

  // For each kept entry: builds it, calls OnNextFile (an exception there frees
  // the entry and passes on), then hands it to FileList, or frees it when
  // FileList is nil or refuses it. Stops after the entry during which Abort
  // was called. Returns the number of kept entries, freed ones included. When
  // the listing fails, the entries this call added are taken out of FileList
  // and freed again; what FileList held before stays untouched.
  std::int32_t Execute(TTesselAbstractCollection* FileList);
  // May be called from the handler or from another thread.
  void Abort() noexcept { FAborted.store(true, std::memory_order_relaxed); }

private:
  std::atomic<bool> FAborted{false};
  UString FPath;
  UString FSearchPattern = u"*.*";
  TTesselFileAttributes FPosAttrFilter;
  TTesselFileAttributes FNegAttrFilter;
  TTesselFileEnumEvent FOnNextFile;
};

// --- The operations --------------------------------------------------------------------

// Class operations only; a failed system call raises ETesselFileSystemError with
// its Windows code unless stated. Stateless; any thread may call.
class TTesselFileSystem : public TTesselStaticClass {
  VELORA_STATIC_CLASS(TTesselFileSystem)

public:
  static constexpr std::uint32_t NoTimeLimit = 0xFFFFFFFFu;

  // Whether a file or folder is there; false for an empty path. Never raises.
  static bool Exists(UStringView Path);
  // Never raises.
  static bool IsDirectory(UStringView Path);
  // Whether the file lies in the folder or any folder below it.
  static bool IsFileInDirectory(UStringView ADirPath, UStringView AFilePath);
  static bool IsRemote(UStringView Path);
  // Whether the full paths are equal (exactly, Linux names being case-sensitive).
  static bool SameFile(UStringView Path1, UStringView Path2);

  static TTesselFileAttributes GetAttributes(UStringView Path);
  // Replaces the attributes: only read-only is kept by the file (see the top).
  static void SetAttributes(UStringView Path, TTesselFileAttributes FileAttributes);

  // The chosen time of the first entry that matches Path (a wildcard path
  // matches its first entry), in local time unless UtcTime; 0 for a time that
  // cannot be converted or is unknown.
  static TDateTime GetTime(UStringView Path, TTesselFileTimeInfo TimeInfo, bool UtcTime);
  static TDateTime GetCreationTime(UStringView Path);
  static TDateTime GetLastAccessTime(UStringView Path);
  static TDateTime GetLastWriteTime(UStringView Path);
  static TDateTime GetCreationTimeUtc(UStringView Path);
  static TDateTime GetLastAccessTimeUtc(UStringView Path);
  static TDateTime GetLastWriteTimeUtc(UStringView Path);
  // Opens the file for writing (sharing reads) and sets the chosen time alone.
  static void SetTime(UStringView Path, TDateTime DateTime, TTesselFileTimeInfo TimeInfo,
                      bool UtcTime);
  static void SetCreationTime(UStringView Path, TDateTime DateTime);
  static void SetLastAccessTime(UStringView Path, TDateTime DateTime);
  static void SetLastWriteTime(UStringView Path, TDateTime DateTime);
  static void SetCreationTimeUtc(UStringView Path, TDateTime DateTime);
  static void SetLastAccessTimeUtc(UStringView Path, TDateTime DateTime);
  static void SetLastWriteTimeUtc(UStringView Path, TDateTime DateTime);
  // The size of the first entry that matches Path (0 for a folder).
  static std::int64_t GetSize(UStringView Path);
  // Whether the file opens for reading and writing (sharing writes), else for
  // reading (sharing reads). Never raises.
  static TTesselFileMode GetFileMode(UStringView Path);

  // An existing folder as destination receives the source's file name. Without
  // ReplaceExisting an existing destination fails (error 80).
  static void CopyFile(UStringView SourceFileName, UStringView DestFileName, bool ReplaceExisting);
  // The same with progress: true when copied, false when the handler cancelled.
  static bool CopyFileEx(UStringView SourceFileName, UStringView DestFileName,
                         const TTesselFileCopyProgressEvent& ProgressEvent, bool ReplaceExisting);
  // Renames, or copies and deletes across file systems; replaces an existing
  // target only with ReplaceExisting (else error 183). Either the whole move
  // happens or the source stays where it was.
  static void MoveFile(UStringView SourceFileName, UStringView DestFileName, bool ReplaceExisting);
  // Renames a folder, never onto an existing one; within one file system only.
  static void MoveDirectory(UStringView SourceDirName, UStringView DestDirName);
  // With CheckExistence a missing file is no error. A time-out of T ms retries
  // a refused delete every 100 ms, T/100 + 1 attempts in all (4294967295: no
  // limit), then raises with the last error.
  static void DeleteFile(UStringView Path, bool CheckExistence, std::uint32_t LockedFileTimeout);
  // Linux has no deletion at the next start: returns for a missing file with
  // CheckExistence, else raises ENotSupportedException.
  static void DeleteFileAfterReboot(UStringView Path, bool CheckExistence);

  // Creates the folder and its missing parents. Nothing for an empty path or
  // the root, or when the folder exists; a file in its place raises (183).
  static void CreateDirectory(UStringView Path);
  // CreateDirectory of each missing level, from the top down.
  static void ForceDirectory(UStringView Path);
  // Deletes the folder's files (read-only ones made writable first) and, with
  // Recursiv, its folders; links are removed, never followed. Nothing when the
  // folder does not exist. The first failure raises.
  static void ClearDirectory(UStringView Path, bool Recursiv, std::uint32_t LockedFileTimeout);
  // Nothing when the path does not exist; else ClearDirectory, then removes the
  // folder (error 145 while it still holds anything).
  static void DeleteDirectory(UStringView Path, bool Recursiv, std::uint32_t LockedFileTimeout);
  // Appends a TTesselDirectory or TTesselFile for every entry of
  // Combine(Path, SearchPattern) but "." and "..", that has every attribute of
  // PosAttrFilter and none of NegAttrFilter; returns how many. An entry that
  // FileList refuses is freed; with a nil FileList the entries are only counted.
  // A pattern that matches nothing gives 0; a folder that cannot be listed
  // raises. A failure takes this call's entries out of FileList again.
  static std::int32_t GetFiles(UStringView Path, UStringView SearchPattern,
                               TTesselFileAttributes PosAttrFilter,
                               TTesselFileAttributes NegAttrFilter,
                               TTesselAbstractCollection* FileList);

  // Path when nothing exists under it; else the first free name of the form
  // folder + name + " (n)" + extension, n = 1, 2, ...
  static UString MakeFileNameUnique(UStringView Path);
  // Empty when the current folder cannot be read.
  static UString GetCurrentDirectory();
  static void SetCurrentDirectory(UStringView Path);

  // From the file system that holds the path (or its nearest existing
  // folder): network file systems dtypeRemoteDrive, tmpfs and ramfs
  // dtypeRAMDisk, ISO 9660 and UDF dtypeCDROM, any other dtypeFixedDrive;
  // dtypeUnknown for an empty path, a Windows drive path ("C:...") or when
  // nothing can be examined.
  static TTesselDriveType GetDriveType(UStringView Path);
  // Appends "/", the one root.
  static void GetLogicalDriveList(TStrings& DriveList);
  // There are no lettered drives: appends nothing and returns 0.
  static std::int32_t GetDrives(TTesselDriveTypes TypeFilter, TTesselAbstractCollection* DriveList,
                                bool AutoRefresh);
  // Raises ENotSupportedException: there are no DOS devices.
  static UString QueryDosDevice(UStringView ADevice);
  // False (and ADriveLetter blank): no drive has a letter.
  static bool GetDriveLetter(UStringView APath, char16_t& ADriveLetter);
  static bool HasDriveLetter(UStringView APath);
  // The block size as sectors of 512 bytes per cluster, the volume's size and
  // its free space (not the caller's quota).
  static void GetDiskInfo(UStringView Path, std::uint32_t& SectorsPerCluster,
                          std::uint32_t& BytesPerSector, std::int64_t& TotalNumberOfBytes,
                          std::int64_t& TotalNumberOfFreeBytes);
  // GetDiskInfo with the results dropped: raises when the disk cannot be reached.
  static void PingDisk(UStringView Path);
  // Label empty; the serial number as TTesselSystemInfo::GetVolumeSerialNumber
  // reports it; the file system's type name from the mount table; flags
  // case-preserved names, Unicode names, case-sensitive (not for FAT, exFAT,
  // NTFS and SMB mounts) and read-only volume where mounted so.
  static void GetVolumeInfo(UStringView RootPathName, UString& VolumeLabel,
                            std::uint32_t& VolumeSerialNumber, UString& FileSystemName,
                            TTesselFileSystemFlags& FileSystemFlags);
  // Empty: Linux volumes carry no label here. Raises when the path cannot be examined.
  static UString GetVolumeLabel(UStringView RootPathName);
  // Raises ENotSupportedException.
  static void SetVolumeLabel(UStringView RootPathName, UStringView NewLabel);
};

} // namespace velora
