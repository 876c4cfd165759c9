/*
 * Reads and changes files, folders and volumes through Linux system calls while keeping Windows
 * conventions for wildcards, attributes, file times and error codes. A failed system call is
 * mapped from errno to a Windows code and leaves as ETesselFileSystemError, whereas probes such as
 * Exists answer false instead. A listing runs from GetFiles or Execute into ListEntries, which
 * lets ScanFolder read the folder, filters what it finds and passes new entry objects to the
 * caller's collection. A copy is built in a temporary file and put in place by a rename; a move
 * tries the rename first and copies when that would cross file systems. Entry objects hold the
 * facts of their last fill and pass their operations on to TTesselFileSystem by full name.
 */
#include "foundation/TesselFileSystem.h"

#include "foundation/TesselFilePath.h"
#include "foundation/TesselFileStream.h"
#include "foundation/TesselHash.h"
#include "foundation/TesselStrUtils.h"
#include "platform/FileShare.h"
#include "platform/HostInfo.h"
#include "platform/Win32Errors.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace velora {

VELORA_IMPLEMENT_CLASS(TTesselAbstractFile, TTesselObject)
VELORA_IMPLEMENT_CLASS(TTesselFile, TTesselAbstractFile)
VELORA_IMPLEMENT_CLASS(TTesselDirectory, TTesselAbstractFile)
VELORA_IMPLEMENT_CLASS(TTesselDriveInfo, TTesselObject)

namespace {

using FP = TTesselFilePath;
using platform::FileOperations;

// The pause between two delete attempts, in the same unit as the time-out it is counted against in
// DeleteFileNative.
constexpr std::uint32_t RetryInterval = 100;

// The code is stored as the last error before the throw, so a caller that reads the last error and
// one that catches the exception find the same value.
[[noreturn]] void RaiseCode(std::uint32_t ACode) {
  platform::SetLastError(ACode);
  throw ETesselFileSystemError(ACode);
}

// The errno value comes in as a copy, so calls made while mapping and raising cannot change it.
[[noreturn]] void RaiseErrno(int AnErrno) {
  RaiseCode(platform::MapErrno(AnErrno));
}

// A failed call on APath: a missing folder on the way is told from a missing
// file, as Windows does.
[[noreturn]] void RaisePathErrno(int AnErrno, const std::string& APath) {
  RaiseCode(platform::MapPathErrno(AnErrno, APath));
}

// A rename can fail because of either path, so the mapping gets both of them.
[[noreturn]] void RaiseRenameErrno(int AnErrno, const std::string& ASource,
                                   const std::string& ATarget) {
  RaiseCode(platform::MapRenameErrno(AnErrno, ASource, ATarget));
}

// The path for system calls. A zero unit would cut the name short and name
// another file, so such a path is refused.
std::string Native(UStringView APath) {
  if (APath.find(u'\0') != UStringView::npos) {
    RaiseCode(platform::ERROR_INVALID_PARAMETER);
  }
  return ToUtf8(APath);
}

// The form for probes: it never raises, and ANative keeps its old value when the answer is false.
// Unlike Native it also refuses the empty path, so Exists and IsDirectory answer false for one
// without a system call.
bool TryNative(UStringView APath, std::string& ANative) noexcept {
  try {
    if (APath.empty() || APath.find(u'\0') != UStringView::npos) {
      return false;
    }
    ANative = ToUtf8(APath);
    return true;
  } catch (...) {
    return false;
  }
}

// An empty folder means the current one, so the name stands alone, and a folder that ends in "/"
// gets no second one: "" and "a" give "a", "/" and "a" give "/a", "/x" and "a" give "/x/a".
std::string JoinNative(const std::string& AFolder, const char* AName) {
  if (AFolder.empty()) {
    return AName;
  }
  return AFolder.back() == '/' ? AFolder + AName : AFolder + '/' + AName;
}

// --- What the file system tells about an entry ----------------------------------------------

struct TEntryInfo {
  mode_t Mode = 0;
  std::int64_t Size = 0;
  // While this is false Birth holds no usable time; TimeOf and PickTime pass that on as "not
  // known".
  bool HasBirth = false;
  TFileTime Birth;
  TFileTime Access;
  TFileTime Write;
};

// Seconds between 1601-01-01 (file times) and 1970-01-01.
constexpr std::int64_t FileTimeEpochDelta = 11644473600;
constexpr std::int64_t TicksPerSecond = 10000000;

// Counts 100 ns ticks from 1601, dropping the rest of a tick: 1970-01-01 plus 1 s and 250 ns gives
// 116444736010000002. A time before 1601 would be negative and wrap round as unsigned, so it
// becomes zero ticks, which TimeOf takes as not known.
TFileTime ToFileTime(std::int64_t ASeconds, std::uint32_t ANanoseconds) {
  if (ASeconds < -FileTimeEpochDelta) {
    return {};
  }
  return TFileTime{static_cast<std::uint64_t>((ASeconds + FileTimeEpochDelta) * TicksPerSecond) +
                   ANanoseconds / 100};
}

// The reverse of ToFileTime. The fraction comes from the unsigned remainder and so is never
// negative, as system calls demand: half a second before 1970 is 116444735995000000 ticks and
// gives tv_sec -1 with tv_nsec 500000000.
timespec ToTimespec(const TFileTime& AFileTime) {
  timespec Result{};
  Result.tv_sec = static_cast<time_t>(static_cast<std::int64_t>(AFileTime.Ticks / TicksPerSecond) -
                                      FileTimeEpochDelta);
  Result.tv_nsec = static_cast<long>((AFileTime.Ticks % TicksPerSecond) * 100);
  return Result;
}

// 0 or the errno value.
int StatEntry(int AFolder, const char* AName, bool AFollow, TEntryInfo& AInfo) {
  // AName is looked up relative to the open folder AFolder, or to the current folder when that is
  // AT_FDCWD. The error is returned and not raised because callers treat a missing entry
  // differently: ScanFolder skips it, FirstEntry raises.
  struct statx S {};
  const int Flags = AT_STATX_SYNC_AS_STAT | (AFollow ? 0 : AT_SYMLINK_NOFOLLOW);
  if (statx(AFolder, AName, Flags, STATX_BASIC_STATS | STATX_BTIME, &S) != 0) {
    return errno;
  }
  AInfo.Mode = S.stx_mode;
  AInfo.Size = static_cast<std::int64_t>(S.stx_size);
  // A file system that keeps no birth time leaves this bit clear in the answer although it was
  // asked for, so the bit must be tested before the time is used.
  AInfo.HasBirth = (S.stx_mask & STATX_BTIME) != 0;
  AInfo.Birth = ToFileTime(S.stx_btime.tv_sec, S.stx_btime.tv_nsec);
  AInfo.Access = ToFileTime(S.stx_atime.tv_sec, S.stx_atime.tv_nsec);
  AInfo.Write = ToFileTime(S.stx_mtime.tv_sec, S.stx_mtime.tv_nsec);
  return 0;
}

// A listed entry: what a link points to, or the link itself when that is gone.
int StatListed(int AFolder, const char* AName, TEntryInfo& AInfo) {
  int Error = StatEntry(AFolder, AName, true, AInfo);
  // ENOENT has two causes here. For a link whose target is gone the second call succeeds and
  // describes the link; for an entry removed meanwhile it fails with ENOENT again, and the caller
  // sees that.
  if (Error == ENOENT) {
    Error = StatEntry(AFolder, AName, false, AInfo);
  }
  return Error;
}

// The entries "." and ".." start with a dot too, but stand for folders and do not count as hidden;
// ".profile" does.
bool IsHiddenName(UStringView AName) {
  return !AName.empty() && AName.front() == u'.' && AName != u"." && AName != u"..";
}

// Looks at the permission bits and not at the rights of the caller, so root gets the same answer.
// One write bit for anybody is enough to be writable: 0444 is read-only, 0464 is not.
bool IsReadOnlyMode(mode_t AMode) {
  return (AMode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

// The name is a separate argument because being hidden depends on it alone. fattrNormal stands by
// itself, never beside another attribute: "a.txt" with mode 0644 is normal, ".a" with mode 0444 is
// hidden and read-only.
TTesselFileAttributes AttributesOf(const TEntryInfo& AInfo, UStringView AName) {
  TTesselFileAttributes Result;
  if (S_ISDIR(AInfo.Mode)) {
    Result.Include(TTesselFileAttribute::fattrDirectory);
  }
  if (IsHiddenName(AName)) {
    Result.Include(TTesselFileAttribute::fattrHidden);
  }
  if (IsReadOnlyMode(AInfo.Mode)) {
    Result.Include(TTesselFileAttribute::fattrReadOnly);
  }
  if (Result.Empty()) {
    Result.Include(TTesselFileAttribute::fattrNormal);
  }
  return Result;
}

// Zero is the answer for a time that is not known, so a missing birth time reaches callers as 0
// and not as a date in 1601.
TDateTime TimeOf(const TFileTime& ATime, bool AKnown, bool ALocal) {
  if (!AKnown || ATime.Ticks == 0) {
    return 0;
  }
  return FileTimeToDateTime(ATime, ALocal);
}

// The birth time is the one time that can be unknown. A value other than creation or last access
// yields the last write time.
TFileTime PickTime(const TEntryInfo& AInfo, TTesselFileTimeInfo ATimeInfo, bool& AKnown) {
  AKnown = true;
  switch (ATimeInfo) {
  case TTesselFileTimeInfo::ftimeCreation:
    AKnown = AInfo.HasBirth;
    return AInfo.Birth;
  case TTesselFileTimeInfo::ftimeLastAccess:
    return AInfo.Access;
  default:
    return AInfo.Write;
  }
}

// --- Windows wildcards ------------------------------------------------------------------------

// A mask as Windows matches it: "?" becomes a question mark that may match
// nothing before a dot or the end; "*" before a "." becomes a star that stops
// at the name's last dot; a "." before "?", "*" or the end becomes a dot that
// may also match the end of the name. "*.*" so matches every name.
class TWildcardMask {
public:
  // One token is made per character, and its kind depends on the character after it. "*.*" becomes
  // tkDosStar, tkDosDot, tkStar, while "a*.txt" keeps its dot as a literal because a "t" follows.
  // Literals are folded here once, so Match has to fold just the name.
  explicit TWildcardMask(UStringView AMask) {
    for (std::size_t I = 0; I < AMask.size(); ++I) {
      const char16_t C = AMask[I];
      const bool Last = I + 1 == AMask.size();
      const char16_t Next = Last ? u'\0' : AMask[I + 1];
      if (C == u'?') {
        FTokens.push_back({tkQuestion, C});
      } else if (C == u'*') {
        FTokens.push_back({!Last && Next == u'.' ? tkDosStar : tkStar, C});
      } else if (C == u'.' && (Last || Next == u'?' || Next == u'*')) {
        FTokens.push_back({tkDosDot, C});
      } else {
        FTokens.push_back({tkLiteral, AsciiUpper(C)});
      }
    }
  }

  static bool HasWildcards(UStringView AMask) {
    return AMask.find_first_of(u"*?") != UStringView::npos;
  }

  // The method is const but writes the mutable scratch fields, so one mask must not serve two
  // threads at once. FName is a view of the caller's text and is of use during this call alone.
  bool Matches(UStringView AName) const {
    FName = AName;
    FLastDot = AName.rfind(u'.');
    // The extra row and column are needed because a position may lie just past the last token or
    // the last character: 3 tokens and a name of 5 characters take 4 * 6 = 24 cells. Clearing them
    // all drops the results of the previous name.
    FMemo.assign((FTokens.size() + 1) * (AName.size() + 1), 0);
    return Match(0, 0);
  }

private:
  enum TKind : std::uint8_t { tkLiteral, tkStar, tkDosStar, tkQuestion, tkDosDot };
  struct TToken {
    TKind Kind;
    char16_t Char;
  };

  // Tells whether the tokens from P on match the name from N on. Remembering each pair (0 open, 1
  // yes, -1 no) keeps masks with several stars from trying the same rest again and again. The
  // reference stays valid through the recursion because FMemo is not resized during a match.
  bool Match(std::size_t P, std::size_t N) const {
    std::int8_t& Memo = FMemo[P * (FName.size() + 1) + N];
    if (Memo != 0) {
      return Memo > 0;
    }
    const bool Result = MatchUncached(P, N);
    Memo = Result ? 1 : -1;
    return Result;
  }

  bool MatchUncached(std::size_t P, std::size_t N) const {
    const std::size_t Size = FName.size();
    // With all tokens used the name must be used up as well; otherwise "a" would match "ab".
    if (P == FTokens.size()) {
      return N == Size;
    }
    const TToken& T = FTokens[P];
    switch (T.Kind) {
    case tkLiteral:
      return N < Size && AsciiUpper(FName[N]) == T.Char && Match(P + 1, N + 1);
    case tkStar:
      // K may reach Size, so the star can take nothing, some characters or all the rest.
      for (std::size_t K = N; K <= Size; ++K) {
        if (Match(P + 1, K)) {
          return true;
        }
      }
      return false;
    case tkDosStar: {
      // Up to the last dot of the name, never past it.
      const std::size_t Limit = (FLastDot != UStringView::npos && FLastDot >= N) ? FLastDot : Size;
      // The limit itself is included so that the dot token after the star can sit on the last dot:
      // for "*.*" and "a.b.c" the star takes "a.b" and the dot matches at 3. A name without a dot
      // has its end as the limit, where tkDosDot matches nothing, so "README" fits as well.
      for (std::size_t K = N; K <= Limit; ++K) {
        if (Match(P + 1, K)) {
          return true;
        }
      }
      return false;
    }
    case tkQuestion:
      if (N == Size || FName[N] == u'.') {
        std::size_t Q = P;
        while (Q < FTokens.size() && FTokens[Q].Kind == tkQuestion) {
          ++Q;
        }
        return Match(Q, N);
      }
      return Match(P + 1, N + 1);
    case tkDosDot:
      // At the end of the name the dot uses up no character, so N stays: "readme.?" matches
      // "README", since the question mark then finds the end too.
      if (N == Size) {
        return Match(P + 1, N);
      }
      return FName[N] == u'.' && Match(P + 1, N + 1);
    }
    return false;
  }

  std::vector<TToken> FTokens;
  mutable UStringView FName;
  mutable std::size_t FLastDot = UStringView::npos;
  mutable std::vector<std::int8_t> FMemo;
};

// --- Listing a folder ---------------------------------------------------------------------

class TFolderListing {
public:
  explicit TFolderListing(const std::string& AFolder) {
    const std::string Folder = AFolder.empty() ? std::string(".") : AFolder;
    const int Handle = open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (Handle < 0) {
      // A folder that is not there is a path not found, as Windows lists it.
      if (errno == ENOENT) {
        RaiseCode(platform::ERROR_PATH_NOT_FOUND);
      }
      RaiseErrno(errno);
    }
    // From here on the directory stream owns the handle and closedir closes it. When fdopendir
    // fails the handle is still ours, and as no destructor runs for a constructor that throws, it
    // is closed here; errno is saved first because close may change it.
    FDir = fdopendir(Handle);
    if (FDir == nullptr) {
      const int Error = errno;
      close(Handle);
      RaiseErrno(Error);
    }
  }
  TFolderListing(const TFolderListing&) = delete;
  TFolderListing& operator=(const TFolderListing&) = delete;
  ~TFolderListing() { closedir(FDir); }

  // Still owned by the stream, so callers must not close it. Looking entries up relative to it
  // keeps them tied to the folder that was opened, even when that folder is renamed during the
  // listing.
  int Handle() const { return dirfd(FDir); }
  // The next name, or nullptr at the end; a failure raises.
  const char* Next() {
    // readdir returns null both at the end and on failure, and sets errno in the second case
    // alone, so errno has to be zero beforehand.
    errno = 0;
    const dirent* Entry = readdir(FDir);
    if (Entry == nullptr) {
      if (errno != 0) {
        RaiseErrno(errno);
      }
      return nullptr;
    }
    // Points into the stream's own buffer, which the next call may overwrite; a name needed for
    // longer must be copied, as ClearDirectoryNative does.
    return Entry->d_name;
  }

private:
  DIR* FDir = nullptr;
};

// Calls AOnEntry(Name, Info) for each entry of AFolder that AMask matches, until
// it returns false. A mask without wildcards names one entry exactly.
template <class F> void ScanFolder(const std::string& AFolder, UStringView AMask, F&& AOnEntry) {
  // The folder is opened even for a plain name. A missing folder therefore raises path not found,
  // while a missing entry inside an existing folder just yields no call.
  TFolderListing Listing(AFolder);
  if (!TWildcardMask::HasWildcards(AMask)) {
    if (AMask.empty()) {
      return;
    }
    TEntryInfo Info;
    // A plain name is looked up by the file system and not through TWildcardMask, so its case
    // counts wherever the file system says so: "readme" does not find "README" there, although
    // "readme*" does.
    const int Error = StatListed(Listing.Handle(), Native(AMask).c_str(), Info);
    if (Error == 0) {
      AOnEntry(UString(AMask), Info);
    } else if (Error != ENOENT) {
      RaiseErrno(Error);
    }
    return;
  }
  const TWildcardMask Mask(AMask);
  while (const char* Raw = Listing.Next()) {
    const UString Name = FromUtf8(Raw);
    // "." and ".." are not filtered here and can reach AOnEntry, so the callbacks have to drop
    // them.
    if (!Mask.Matches(Name)) {
      continue;
    }
    TEntryInfo Info;
    const int Error = StatListed(Listing.Handle(), Raw, Info);
    if (Error == ENOENT) {
      continue; // removed since it was listed
    }
    if (Error != 0) {
      RaiseErrno(Error);
    }
    if (!AOnEntry(Name, Info)) {
      return;
    }
  }
}

// The first entry that matches APath (a wildcard path matches its first entry).
TEntryInfo FirstEntry(UStringView APath) {
  if (APath.empty()) {
    RaiseCode(platform::ERROR_PATH_NOT_FOUND);
  }
  UString Path = FP::RemoveTrailingPathDelimiter(APath);
  // For the root nothing is left once the trailing delimiter is removed, so the path as given is
  // used.
  if (Path.empty()) {
    Path = APath;
  }
  const UString Mask = FP::GetFileName(Path);
  TEntryInfo Result;
  if (!TWildcardMask::HasWildcards(Mask)) {
    const std::string NativePath = Native(Path);
    if (const int Error = StatEntry(AT_FDCWD, NativePath.c_str(), true, Result)) {
      RaisePathErrno(Error, NativePath);
    }
    return Result;
  }
  bool Found = false;
  // The callback returns false at its first real entry, which ends the scan. The folder is read
  // unsorted, so with several matches the one chosen is whichever the system lists first.
  ScanFolder(Native(FP::GetDirectoryName(Path)), Mask,
             [&](const UString& AName, const TEntryInfo& AInfo) {
               // The folder's own entries are no answer for a wildcard.
               if (AName == u"." || AName == u"..") {
                 return true;
               }
               Result = AInfo;
               Found = true;
               return false;
             });
  if (!Found) {
    RaiseCode(platform::ERROR_FILE_NOT_FOUND);
  }
  return Result;
}

} // namespace

// --- Entries --------------------------------------------------------------------------------

namespace detail {

struct TFileEntryAccess {
  // MakeEntry and Refresh both come through here, so a listed entry and a refreshed one get their
  // facts by the same rules. The times are kept as local time.
  static void Fill(TTesselAbstractFile& AFile, const TEntryInfo& AInfo, UStringView AName) {
    AFile.FAttributes = AttributesOf(AInfo, AName);
    AFile.FCreationTime = TimeOf(AInfo.Birth, AInfo.HasBirth, true);
    AFile.FLastAccessTime = TimeOf(AInfo.Access, true, true);
    AFile.FLastWriteTime = TimeOf(AInfo.Write, true, true);
  }
  static void SetSize(TTesselFile& AFile, const TEntryInfo& AInfo) {
    // Folders, devices and links without a target report 0; what the system gives as their size is
    // not the length of a file's content.
    AFile.FSize = S_ISREG(AInfo.Mode) ? AInfo.Size : 0;
  }
  // Reads the entry's facts when it exists; false when it does not.
  static bool Refresh(TTesselAbstractFile& AFile, TEntryInfo& AInfo) {
    std::string Path;
    // Whatever the failure, be it a missing file or a refused access, the entry keeps the facts it
    // had. Callers must look at the result before they use AInfo.
    if (!TryNative(AFile.FFullName, Path) || StatEntry(AT_FDCWD, Path.c_str(), true, AInfo) != 0) {
      return false;
    }
    Fill(AFile, AInfo, FP::GetFileName(FP::RemoveTrailingPathDelimiter(AFile.FFullName)));
    return true;
  }
};

} // namespace detail

namespace {

// AInfo describes the target of a link, so a link to a folder becomes a TTesselDirectory; a link
// without a target becomes a TTesselFile of size 0. The caller owns the result.
std::unique_ptr<TTesselAbstractFile> MakeEntry(const UString& AFullName, UStringView AName,
                                               const TEntryInfo& AInfo) {
  if (S_ISDIR(AInfo.Mode)) {
    auto Directory = std::make_unique<TTesselDirectory>(AFullName);
    detail::TFileEntryAccess::Fill(*Directory, AInfo, AName);
    return Directory;
  }
  auto File = std::make_unique<TTesselFile>(AFullName);
  detail::TFileEntryAccess::Fill(*File, AInfo, AName);
  detail::TFileEntryAccess::SetSize(*File, AInfo);
  return File;
}

// Takes the entries a failed listing added out of the collection again and
// frees them; whatever the collection held before stays.
void TakeBack(TTesselAbstractCollection* AList, const std::vector<TTesselObject*>& AnAdded) {
  if (AList == nullptr || AnAdded.empty()) {
    return;
  }
  // This runs while ListEntries handles another exception, so a failure in here is swallowed to
  // let the first one reach the caller.
  try {
    // The set lets one pass over the collection find all our entries by address, and the loop ends
    // as soon as none is left. Other items are not touched.
    std::unordered_set<TTesselObject*> Ours(AnAdded.begin(), AnAdded.end());
    auto It = AList->CreateIterator();
    while (!Ours.empty() && It->HasNext()) {
      TTesselObject* Item = It->Next();
      if (Item != nullptr && Ours.erase(Item) != 0) {
        // The item leaves the collection before it is freed, so the collection never holds a
        // pointer to a deleted object.
        It->Remove(false);
        delete Item;
      }
    }
  } catch (...) {
    // The collection still owns what could not be taken back.
  }
}

// The two paths are views, so the caller's strings must outlive the request. A null FileList asks
// for a count alone, and a null Enumerator selects the rules of GetFiles.
struct TListRequest {
  UStringView Path;
  UStringView SearchPattern;
  TTesselFileAttributes PosAttrFilter;
  TTesselFileAttributes NegAttrFilter;
  TTesselAbstractCollection* FileList = nullptr;
  // The enumerator's rules: names beginning with "." skipped, its handler and
  // abort, refused and freed entries counted.
  TTesselFileEnumerator* Enumerator = nullptr;
};

std::int32_t ListEntries(const TListRequest& ARequest) {
  const UString Search = FP::Combine(ARequest.Path, ARequest.SearchPattern);
  const UString Folder = FP::GetDirectoryName(Search);
  const UString Mask = FP::GetFileName(Search);
  const std::uint32_t Pos = ARequest.PosAttrFilter.Bits();
  const std::uint32_t Neg = ARequest.NegAttrFilter.Bits();
  TTesselFileEnumerator* const Enumerator = ARequest.Enumerator;
  TTesselAbstractCollection* const List = ARequest.FileList;

  std::int32_t Count = 0;
  std::vector<TTesselObject*> Added;
  try {
    ScanFolder(Native(Folder), Mask, [&](const UString& AName, const TEntryInfo& AInfo) {
      if (AName == u"." || AName == u".." ||
          (Enumerator != nullptr && !AName.empty() && AName.front() == u'.')) {
        return true;
      }
      const std::uint32_t Attributes = AttributesOf(AInfo, AName).Bits();
      // All the bits of the first filter must be present and none of the second; empty filters let
      // everything through. Asking for fattrNormal leaves just the entries without another
      // attribute.
      if ((Attributes & Pos) != Pos || (Attributes & Neg) != 0) {
        return true;
      }
      // The entry belongs to this pointer until the list takes it. When there is no list, or the
      // list refuses, it is freed at the end of the callback, so a handler must not keep a
      // reference to it.
      std::unique_ptr<TTesselAbstractFile> Entry =
          MakeEntry(FP::Combine(Folder, AName), AName, AInfo);
      if (Enumerator != nullptr && Enumerator->OnNextFile()) {
        Enumerator->OnNextFile()(*Enumerator, *Entry);
      }
      // Without a list each entry that passes counts. With a list GetFiles counts what the list
      // took, while the enumerator also counts what it refused.
      bool Counted = List == nullptr || Enumerator != nullptr;
      if (List != nullptr) {
        // Room first, so that an entry the list took is always known as ours.
        Added.reserve(Added.size() + 1);
        if (List->Add(Entry.get())) {
          // Ownership is given up after Add has said yes; released earlier, a refused entry would
          // leak.
          Added.push_back(Entry.release());
          Counted = true;
        }
      }
      if (Counted) {
        ++Count;
      }
      // The abort flag is read after the entry has been handled, so the entry whose handler aborts
      // is still added and counted. An abort keeps what was listed so far, unlike an exception.
      return Enumerator == nullptr || !Enumerator->Aborted();
    });
  } catch (...) {
    // Takes our entries out of the list before the exception goes on, so a failed listing does not
    // leave half a result behind.
    TakeBack(List, Added);
    throw;
  }
  return Count;
}

// --- Deleting -------------------------------------------------------------------------------

void DeleteFileNative(const std::string& APath, std::uint32_t ATimeout) {
  // A zero time-out means a single attempt. Otherwise whatever failure occurs is tried again after
  // a pause: with 250 the attempts come at 0, 100 and 200, and after the third pause 300 exceeds
  // 250 and the last error is raised.
  const platform::TFileOperations& Operations = FileOperations();
  std::uint64_t Waited = 0;
  for (;;) {
    if (Operations.Unlink(APath.c_str()) == 0) {
      return;
    }
    // Saved at once, because the sleep may overwrite errno before the error is raised.
    const int Error = errno;
    if (ATimeout == 0) {
      RaisePathErrno(Error, APath);
    }
    Operations.Sleep(RetryInterval);
    // The sum has 64 bits and the time-out 32, so the sum passes every finite time-out without
    // wrapping.
    Waited += RetryInterval;
    if (ATimeout != TTesselFileSystem::NoTimeLimit && Waited > ATimeout) {
      RaisePathErrno(Error, APath);
    }
  }
}

void DeleteDirectoryNative(const std::string& APath, bool ARecursiv, std::uint32_t ATimeout);

void ClearDirectoryNative(const std::string& APath, bool ARecursiv, std::uint32_t ATimeout) {
  // The names are collected and the folder is closed before anything is deleted, because what
  // readdir returns for a folder that changes under it is not defined. It also means the recursion
  // does not hold one open folder per level.
  std::vector<std::string> Names;
  {
    TFolderListing Listing(APath);
    while (const char* Name = Listing.Next()) {
      if (std::string_view(Name) != "." && std::string_view(Name) != "..") {
        Names.emplace_back(Name);
      }
    }
  }
  for (const std::string& Name : Names) {
    const std::string Child = JoinNative(APath, Name.c_str());
    struct stat Info {};
    // lstat describes a link itself, so a link to a folder does not count as a folder below. An
    // entry that somebody else has removed meanwhile is already what we want.
    if (lstat(Child.c_str(), &Info) != 0) {
      if (errno == ENOENT) {
        continue;
      }
      RaisePathErrno(errno, Child);
    }
    // Without ARecursiv subfolders stay with all they hold, and no error is raised here. The write
    // bit further down is given to regular files alone, since chmod on a link would change its
    // target.
    if (S_ISDIR(Info.st_mode)) {
      if (ARecursiv) {
        DeleteDirectoryNative(Child, true, ATimeout);
      }
      continue;
    }
    // A link is removed itself: it never leads the clearing out of the folder.
    if (S_ISREG(Info.st_mode) && IsReadOnlyMode(Info.st_mode) &&
        chmod(Child.c_str(), Info.st_mode | S_IWUSR) != 0) {
      RaisePathErrno(errno, Child);
    }
    DeleteFileNative(Child, ATimeout);
  }
}

void DeleteDirectoryNative(const std::string& APath, bool ARecursiv, std::uint32_t ATimeout) {
  struct stat Info {};
  // A folder that is already gone counts as deleted. lstat is needed to notice a link to a folder,
  // for which the link is removed and the folder behind it keeps its content.
  if (lstat(APath.c_str(), &Info) != 0) {
    if (errno == ENOENT) {
      return;
    }
    RaisePathErrno(errno, APath);
  }
  if (S_ISLNK(Info.st_mode)) {
    DeleteFileNative(APath, ATimeout);
    return;
  }
  // rmdir takes an empty folder only. Without ARecursiv a folder holding "a.txt" and the subfolder
  // "sub" loses "a.txt" first, and then rmdir raises because "sub" is still there. A path that
  // names a file already raises in the listing, before anything is deleted.
  ClearDirectoryNative(APath, ARecursiv, ATimeout);
  if (rmdir(APath.c_str()) != 0) {
    RaisePathErrno(errno, APath);
  }
}

// --- Copying ----------------------------------------------------------------------------------

// Removes the temporary copy unless it was put in place.
class TTemporaryCopy {
public:
  explicit TTemporaryCopy(std::string ATemplate) : FPath(std::move(ATemplate)) {
    // The six X at the end of the template are replaced inside FPath by a free name, and the file
    // is created exclusively with access for its owner alone. Should this raise, nothing was
    // created and no destructor runs.
    FHandle = mkostemp(FPath.data(), O_CLOEXEC);
    if (FHandle < 0) {
      // Named after the target: a missing target folder is a path not found.
      RaisePathErrno(errno, FPath);
    }
  }
  TTemporaryCopy(const TTemporaryCopy&) = delete;
  TTemporaryCopy& operator=(const TTemporaryCopy&) = delete;
  // Covers each early exit of CopyInto, be it an exception or a user abort: the handle is closed
  // and the unfinished file removed.
  ~TTemporaryCopy() {
    if (FHandle >= 0) {
      close(FHandle);
    }
    if (!FKept) {
      unlink(FPath.c_str());
    }
  }
  int Handle() const { return FHandle; }
  const std::string& Path() const { return FPath; }
  void Close() {
    // The handle is forgotten before close is called, so the destructor does not close the number
    // again after a failure. The result matters because some file systems report a failed write no
    // earlier than here.
    const int Handle = FHandle;
    FHandle = -1;
    if (close(Handle) != 0) {
      RaiseErrno(errno);
    }
  }
  // To be called after the rename. The temporary name is then free again, and without this the
  // destructor would unlink whatever file has taken it since.
  void Keep() { FKept = true; }

private:
  std::string FPath;
  int FHandle = -1;
  bool FKept = false;
};

void WriteAll(int AHandle, const char* AData, std::size_t ASize) {
  while (ASize > 0) {
    // write may take less than it was given: when 4096 of 1048576 bytes went out, the loop goes on
    // with the remaining 1044480. A call broken off by a signal wrote nothing and is repeated.
    const ssize_t N = write(AHandle, AData, ASize);
    if (N < 0) {
      if (errno == EINTR) {
        continue;
      }
      RaiseErrno(errno);
    }
    AData += N;
    ASize -= static_cast<std::size_t>(N);
  }
}

// Renames ASource onto ATarget; without AReplace an existing target refuses
// with AnExistsCode. 0 or the errno value of the failed rename.
int RenameInto(const std::string& ASource, const std::string& ATarget, bool AReplace,
               std::uint32_t AnExistsCode) {
  if (AReplace) {
    return rename(ASource.c_str(), ATarget.c_str()) == 0 ? 0 : errno;
  }
  // The check for an existing target and the rename are one step in the kernel, so a target that
  // appears at the last moment is refused and not overwritten.
  if (renameat2(AT_FDCWD, ASource.c_str(), AT_FDCWD, ATarget.c_str(), RENAME_NOREPLACE) == 0) {
    return 0;
  }
  int Error = errno;
  if (Error == EINVAL) {
    // No such rename on this file system: a hard link refuses an existing
    // target just as atomically.
    if (link(ASource.c_str(), ATarget.c_str()) == 0) {
      // Now both names lead to the same file; removing the old one completes the move.
      unlink(ASource.c_str());
      return 0;
    }
    Error = errno;
  }
  // Both ways above report an existing target as EEXIST. Other errors are returned and not raised,
  // because MoveFile has to recognise EXDEV.
  if (Error == EEXIST) {
    RaiseCode(AnExistsCode);
  }
  return Error;
}

// One mebibyte, which is also the largest step between two progress reports. A file of 2621440
// bytes is normally reported at 0, 1048576, 2097152 and 2621440.
constexpr std::size_t CopyBufferSize = 1 << 20;

// Copies into a hidden file beside the target, then renames it onto the target.
// Without AReplace an existing target refuses with AnExistsCode.
bool CopyInto(UStringView ASource, const UString& ATarget,
              const TTesselFileCopyProgressEvent* AProgress, bool AReplace,
              std::uint32_t AnExistsCode) {
  // Returns false when the progress event aborts and raises on failure; in both cases an existing
  // target keeps its content, since the rename is the first step to touch it.
  const std::string Target = Native(ATarget);
  // Opening through TTesselFileHandle makes the copy obey the sharing rules: while it runs, others
  // may read the source but not write it. A refused open is raised again as a file system error
  // with the same code.
  std::unique_ptr<TTesselFileHandle> Source;
  try {
    Source = std::make_unique<TTesselFileHandle>(ASource, TTesselFileOpenMode::fomOpenRead,
                                                 TTesselFileAccessMode::famShareDenyWrite);
  } catch (const ETesselFileHandleError& E) {
    RaiseCode(E.ErrorCode());
  }
  struct stat Info {};
  // Asks the open handle and not the name, so size, mode and times belong to the very file that is
  // read, even if the name is given to another one meanwhile.
  if (fstat(Source->Handle(), &Info) != 0) {
    RaiseErrno(errno);
  }
  // Saves copying a large file in vain. The decision is still made by RenameInto, which also
  // catches a target created after this check.
  if (!AReplace && TTesselFileSystem::Exists(ATarget)) {
    RaiseCode(AnExistsCode);
  }
  // The temporary file has to lie in the target's folder, because a rename cannot cross file
  // systems.
  TTemporaryCopy Copy(Native(FP::Combine(FP::GetDirectoryName(ATarget), u".partial-XXXXXX")));

  const std::int64_t Total = static_cast<std::int64_t>(Info.st_size);
  std::int64_t Done = 0;
  bool UserAbort = false;
  const bool Reporting = AProgress != nullptr && *AProgress;
  // The first report comes before any data is read, so an abort costs nothing and an empty file is
  // reported too, with 0 of 0.
  if (Reporting) {
    (*AProgress)(Total, 0, UserAbort);
    if (UserAbort) {
      return false;
    }
  }
  std::unique_ptr<char[]> Buffer(new char[CopyBufferSize]);
  for (;;) {
    const ssize_t N = read(Source->Handle(), Buffer.get(), CopyBufferSize);
    if (N < 0) {
      if (errno == EINTR) {
        continue;
      }
      RaiseErrno(errno);
    }
    if (N == 0) {
      break;
    }
    WriteAll(Copy.Handle(), Buffer.get(), static_cast<std::size_t>(N));
    Done += N;
    if (Reporting) {
      (*AProgress)(Total, Done, UserAbort);
      if (UserAbort) {
        return false;
      }
    }
  }
  // Mode and times are set after the last write, which would change the write time again, and
  // before the rename, so the target never shows up with the owner-only mode of the temporary
  // file. The mask 07777 leaves out the bits for the file type.
  const timespec Times[2] = {Info.st_atim, Info.st_mtim};
  if (fchmod(Copy.Handle(), Info.st_mode & 07777) != 0 || futimens(Copy.Handle(), Times) != 0) {
    RaiseErrno(errno);
  }
  // Closing before the rename means that an error reported by close leaves the old target in
  // place.
  Copy.Close();
  if (const int Error = RenameInto(Copy.Path(), Target, AReplace, AnExistsCode)) {
    RaiseRenameErrno(Error, Copy.Path(), Target);
  }
  Copy.Keep();
  return true;
}

// --- Volumes ----------------------------------------------------------------------------------

// statfs of the path or of its nearest existing folder.
bool StatFileSystem(UStringView APath, struct statfs& AInfo) {
  // Climbs until a folder exists, so a path yet to be created gets the answer of the file system
  // it would lie on: for a missing "/data/new/a.txt" it tries "/data/new" and then "/data".
  UString Path = FP::GetFullPath(APath);
  std::string NativePath;
  while (TryNative(Path, NativePath)) {
    if (statfs(NativePath.c_str(), &AInfo) == 0) {
      return true;
    }
    // Just a missing part of the path justifies going up; after a refused access, for instance,
    // the parent might lie on another file system and give a wrong answer.
    if (errno != ENOENT && errno != ENOTDIR) {
      return false;
    }
    UString Parent = FP::GetDirectoryName(FP::RemoveTrailingPathDelimiter(Path));
    // An empty or unchanged parent means there is nothing further up; without this test the loop
    // would not end at the root.
    if (Parent.empty() || Parent == Path) {
      return false;
    }
    Path = std::move(Parent);
  }
  return false;
}

// Works on the type number statfs reports. A file system not listed here counts as a fixed drive.
TTesselDriveType DriveTypeOf(unsigned long AType) {
  switch (AType) {
  case 0x6969UL:     // NFS
  case 0xFF534D42UL: // CIFS
  case 0xFE534D42UL: // SMB2
  case 0x517BUL:     // SMB
  case 0x01021997UL: // 9P
  case 0x73757245UL: // Coda
  case 0x5346414FUL: // AFS
  case 0x00C36400UL: // Ceph
    return TTesselDriveType::dtypeRemoteDrive;
  case 0x01021994UL: // tmpfs
  case 0x858458F6UL: // ramfs
    return TTesselDriveType::dtypeRAMDisk;
  case 0x9660UL:     // ISO 9660
  case 0x15013346UL: // UDF
    return TTesselDriveType::dtypeCDROM;
  default:
    return TTesselDriveType::dtypeFixedDrive;
  }
}

// The type name of the mount that holds the device, from the mount table.
std::string MountTypeOf(dev_t ADevice) {
  // Each line of this table starts with two numbers and the device as major:minor. The result is
  // empty when the table cannot be read or no line names the device.
  std::ifstream Table("/proc/self/mountinfo");
  std::string Line;
  std::string Result;
  while (std::getline(Table, Line)) {
    std::istringstream Fields(Line);
    std::string Id, Parent, Device, Field;
    Fields >> Id >> Parent >> Device;
    unsigned Major = 0;
    unsigned Minor = 0;
    if (std::sscanf(Device.c_str(), "%u:%u", &Major, &Minor) != 2 ||
        makedev(Major, Minor) != ADevice) {
      continue;
    }
    // The number of fields before the lone "-" varies, so the type cannot be found by counting; it
    // is the field after the "-". From "25 1 8:2 / / rw shared:1 - ext4 /dev/sda2 rw" this takes
    // "ext4" for device 8:2.
    while (Fields >> Field && Field != "-") {
    }
    if (Fields >> Field) {
      Result = Field; // a later mount of the device shadows an earlier one
    }
  }
  return Result;
}

// The type is compared exactly as the mount table writes it. An empty or unlisted type gives
// false, so GetVolumeInfo then reports case as significant.
bool IsCaseInsensitiveType(const std::string& AType) {
  for (const char* T : {"vfat", "msdos", "exfat", "ntfs", "ntfs3", "cifs", "smb3"}) {
    if (AType == T) {
      return true;
    }
  }
  return false;
}

} // namespace

// --- Entries ----------------------------------------------------------------------------------

UString TTesselAbstractFile::Name() const {
  return FP::GetFileName(FFullName);
}

UString TTesselAbstractFile::Extension() const {
  return FP::GetExtension(FFullName);
}

bool TTesselAbstractFile::Exists() const {
  return TTesselFileSystem::Exists(FFullName);
}

// Equality rests on the full name alone, not on size, times or kind, so a file entry and a folder
// entry of the same name are equal. GetHashCode uses the same field, and the two have to be
// changed together.
bool TTesselAbstractFile::Equals(const TTesselObject* AnObject) const {
  const auto* Other = dynamic_cast<const TTesselAbstractFile*>(AnObject);
  return Other != nullptr && Other->FFullName == FFullName;
}

std::int32_t TTesselAbstractFile::GetHashCode() const {
  return StringHashCode(FFullName);
}

UString TTesselFile::DirectoryName() const {
  return FP::GetDirectoryName(FFullName);
}

UString TTesselFile::DriveName() const {
  return FP::GetDriveName(FFullName);
}

// An entry that can no longer be read keeps its old facts, size included, and nothing is raised.
void TTesselFile::RefreshInfos() {
  TEntryInfo Info;
  if (detail::TFileEntryAccess::Refresh(*this, Info)) {
    detail::TFileEntryAccess::SetSize(*this, Info);
  }
}

// One attempt without a check beforehand, so a missing file raises. TTesselDirectory::Delete
// differs: a missing folder passes quietly.
void TTesselFile::Delete() {
  TTesselFileSystem::DeleteFile(FFullName, false, 0);
}

void TTesselFile::CopyTo(UStringView DestFileName, bool ReplaceExisting) {
  TTesselFileSystem::CopyFile(FFullName, DestFileName, ReplaceExisting);
}

// The entry does not follow the file: FFullName still holds the old path afterwards, and Exists or
// RefreshInfos go on asking about that one.
void TTesselFile::MoveTo(UStringView DestFileName, bool ReplaceExisting) {
  TTesselFileSystem::MoveFile(FFullName, DestFileName, ReplaceExisting);
}

UString TTesselDirectory::ParentName() const {
  return FP::GetDirectoryName(FFullName);
}

void TTesselDirectory::RefreshInfos() {
  TEntryInfo Info;
  detail::TFileEntryAccess::Refresh(*this, Info);
}

void TTesselDirectory::Delete(bool Recursiv) {
  TTesselFileSystem::DeleteDirectory(FFullName, Recursiv, 0);
}

void TTesselDirectory::MoveTo(UStringView DestDirName) {
  TTesselFileSystem::MoveDirectory(FFullName, DestDirName);
}

void TTesselDirectory::Create() {
  TTesselFileSystem::CreateDirectory(FFullName);
}

void TTesselDirectory::CreateSubdirectory(UStringView Path) {
  TTesselFileSystem::CreateDirectory(FP::Combine(FFullName, Path));
}

std::int32_t TTesselDirectory::GetFiles(UStringView SearchPattern,
                                        TTesselFileAttributes PosAttrFilter,
                                        TTesselFileAttributes NegAttrFilter,
                                        TTesselAbstractCollection* FileList) {
  return TTesselFileSystem::GetFiles(FFullName, SearchPattern, PosAttrFilter, NegAttrFilter,
                                     FileList);
}

// --- Drive entries ----------------------------------------------------------------------------

TTesselDriveInfo::TTesselDriveInfo(UStringView ADosDeviceName, bool AutoRefresh)
    : FDosDeviceName(ADosDeviceName) {
  if (AutoRefresh) {
    char16_t Letter = NoDriveLetter;
    if (TTesselFileSystem::GetDriveLetter(ADosDeviceName, Letter)) {
      FDriveLetter = Letter;
      RefreshInfos();
    }
  }
}

// Small letters are stored as capitals, so "c" and "C" give the same drive; other characters, the
// mark for no letter among them, are kept as they are.
TTesselDriveInfo::TTesselDriveInfo(char16_t ADriveLetter, TTesselDriveType ADriveType,
                                   bool AutoRefresh)
    : FDriveLetter(ADriveLetter >= u'a' && ADriveLetter <= u'z' ? AsciiUpper(ADriveLetter)
                                                                : ADriveLetter),
      FDriveType(ADriveType) {
  if (AutoRefresh) {
    RefreshInfos();
  }
}

TTesselDriveInfo::TTesselDriveInfo(const TTesselDriveInfo& ADriveInfo) : TTesselObject() {
  Assign(&ADriveInfo);
}

// Falls back step by step: letter C with the label "Data" gives "C: (Data)", without a label "C:",
// and without a letter the device name or, if that is empty, the text for an unknown drive.
UString TTesselDriveInfo::DriveDisplayName() const {
  if (FDriveLetter == NoDriveLetter || FDriveLetter == u'\0') {
    return FDosDeviceName.empty() ? LoadResString(SDriveUnknown) : FDosDeviceName;
  }
  if (!FVolumeLabel.empty()) {
    return Format(u"%s: (%s)", {FDriveLetter, FVolumeLabel});
  }
  return Format(u"%s:", {FDriveLetter});
}

UString TTesselDriveInfo::DrivePath() const {
  if (FDriveLetter == NoDriveLetter || FDriveLetter == u'\0') {
    return LoadResString(SDriveUnknown);
  }
  return UString(1, FDriveLetter) + u":\\";
}

// An object of another class, a null pointer or the object itself changes nothing. The copy
// constructor relies on this list, so a new field has to be added here to be copied at all.
void TTesselDriveInfo::Assign(const TTesselObject* AnObject) {
  const auto* Other = dynamic_cast<const TTesselDriveInfo*>(AnObject);
  if (Other == nullptr || Other == this) {
    return;
  }
  FBytesPerSector = Other->FBytesPerSector;
  FSectorsPerCluster = Other->FSectorsPerCluster;
  FSerialNumber = Other->FSerialNumber;
  FDosDeviceName = Other->FDosDeviceName;
  FFileSystemName = Other->FFileSystemName;
  FVolumeLabel = Other->FVolumeLabel;
  FDriveLetter = Other->FDriveLetter;
  FDriveType = Other->FDriveType;
  FFileSystemFlags = Other->FFileSystemFlags;
  FTotalNumberOfBytes = Other->FTotalNumberOfBytes;
  FTotalNumberOfFreeBytes = Other->FTotalNumberOfFreeBytes;
}

// Just the letter decides, whatever its case, so two drives without a letter are equal.
// GetHashCode folds the letter to match, as equal drives need equal hash codes.
bool TTesselDriveInfo::Equals(const TTesselObject* AnObject) const {
  const auto* Other = dynamic_cast<const TTesselDriveInfo*>(AnObject);
  return Other != nullptr &&
         CompareText(UString(1, Other->FDriveLetter), UString(1, FDriveLetter)) == 0;
}

std::int32_t TTesselDriveInfo::GetHashCode() const {
  return StringHashCode(UString(1, AsciiUpper(FDriveLetter)));
}

void TTesselDriveInfo::ResetVolumeFacts() {
  FVolumeLabel.clear();
  FSerialNumber = 0;
  FFileSystemFlags = {};
  FFileSystemName.clear();
  FBytesPerSector = 0;
  FSectorsPerCluster = 0;
  FTotalNumberOfBytes = 0;
  FTotalNumberOfFreeBytes = 0;
}

// Raises nothing: a failure clears the volume facts, so figures from an earlier refresh do not
// survive. The device name has its own try block because its failure must not stop the rest. For
// letter C, GetDriveType answers dtypeUnknown for "C:\" and the facts are cleared.
void TTesselDriveInfo::RefreshInfos() {
  if (FDriveLetter == NoDriveLetter || FDriveLetter == u'\0') {
    return;
  }
  try {
    const UString Letter(1, FDriveLetter);
    try {
      FDosDeviceName = TTesselFileSystem::QueryDosDevice(Letter + u":");
    } catch (...) {
      FDosDeviceName.clear();
    }
    const UString Root = Letter + u":\\";
    FDriveType = TTesselFileSystem::GetDriveType(Root);
    if (FDriveType == TTesselDriveType::dtypeUnknown) {
      ResetVolumeFacts();
      return;
    }
    TTesselFileSystem::GetVolumeInfo(Root, FVolumeLabel, FSerialNumber, FFileSystemName,
                                     FFileSystemFlags);
    TTesselFileSystem::GetDiskInfo(Root, FSectorsPerCluster, FBytesPerSector, FTotalNumberOfBytes,
                                   FTotalNumberOfFreeBytes);
  } catch (...) {
    ResetVolumeFacts();
  }
}

// --- Enumerator -------------------------------------------------------------------------------

TTesselFileEnumerator::TTesselFileEnumerator(UStringView APath) : FPath(APath) {}

// ListEntries takes the path, pattern and filters from the request at its start, so a handler that
// changes them on the enumerator affects the next run and not this one.
std::int32_t TTesselFileEnumerator::Execute(TTesselAbstractCollection* FileList) {
  TListRequest Request;
  Request.Path = FPath;
  Request.SearchPattern = FSearchPattern;
  Request.PosAttrFilter = FPosAttrFilter;
  Request.NegAttrFilter = FNegAttrFilter;
  Request.FileList = FileList;
  Request.Enumerator = this;
  return ListEntries(Request);
}

// --- The operations -----------------------------------------------------------------------------

bool TTesselFileSystem::Exists(UStringView Path) {
  // stat follows links, so a link without a target does not exist here. A path that may not be
  // looked at also gives false, and nothing is raised.
  std::string NativePath;
  struct stat Info {};
  return TryNative(Path, NativePath) && stat(NativePath.c_str(), &Info) == 0;
}

bool TTesselFileSystem::IsDirectory(UStringView Path) {
  std::string NativePath;
  struct stat Info {};
  return TryNative(Path, NativePath) && stat(NativePath.c_str(), &Info) == 0 &&
         S_ISDIR(Info.st_mode);
}

bool TTesselFileSystem::IsFileInDirectory(UStringView ADirPath, UStringView AFilePath) {
  // A comparison of text: whenever GetRelativePath returns something other than AFilePath, the
  // file counts as lying in the folder.
  return FP::GetRelativePath(AFilePath, ADirPath) != AFilePath;
}

bool TTesselFileSystem::IsRemote(UStringView Path) {
  return GetDriveType(Path) == TTesselDriveType::dtypeRemoteDrive;
}

bool TTesselFileSystem::SameFile(UStringView Path1, UStringView Path2) {
  return FP::IsPathEqual(Path1, Path2);
}

TTesselFileAttributes TTesselFileSystem::GetAttributes(UStringView Path) {
  TEntryInfo Info;
  const std::string NativePath = Native(Path);
  // The path is taken literally and links are followed. GetTime and GetSize differ: they go
  // through FirstEntry and accept wildcards.
  if (const int Error = StatEntry(AT_FDCWD, NativePath.c_str(), true, Info)) {
    RaisePathErrno(Error, NativePath);
  }
  return AttributesOf(Info, FP::GetFileName(FP::RemoveTrailingPathDelimiter(Path)));
}

void TTesselFileSystem::SetAttributes(UStringView Path, TTesselFileAttributes FileAttributes) {
  const std::string NativePath = Native(Path);
  struct stat Info {};
  if (stat(NativePath.c_str(), &Info) != 0) {
    RaisePathErrno(errno, NativePath);
  }
  // The read-only attribute is the one that has an effect; the others are ignored. Setting it
  // turns 0664 into 0444, and clearing it gives back the owner's write bit alone, so the result is
  // 0644. A mode that already has a write bit is left as it is.
  mode_t Mode = Info.st_mode & 07777;
  if (FileAttributes.Contains(TTesselFileAttribute::fattrReadOnly)) {
    Mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
  } else if (IsReadOnlyMode(Mode)) {
    Mode |= S_IWUSR;
  }
  // chmod is skipped when nothing changes, so a caller who does not own the file can still ask for
  // the state it already has.
  if (Mode != (Info.st_mode & 07777) && chmod(NativePath.c_str(), Mode) != 0) {
    RaisePathErrno(errno, NativePath);
  }
}

TDateTime TTesselFileSystem::GetTime(UStringView Path, TTesselFileTimeInfo TimeInfo, bool UtcTime) {
  // A wildcard path answers for its first match. The result is 0 when the file system does not
  // keep the time asked for.
  const TEntryInfo Info = FirstEntry(Path);
  bool Known = false;
  const TFileTime Time = PickTime(Info, TimeInfo, Known);
  return TimeOf(Time, Known, !UtcTime);
}

TDateTime TTesselFileSystem::GetCreationTime(UStringView Path) {
  return GetTime(Path, TTesselFileTimeInfo::ftimeCreation, false);
}

TDateTime TTesselFileSystem::GetLastAccessTime(UStringView Path) {
  return GetTime(Path, TTesselFileTimeInfo::ftimeLastAccess, false);
}

TDateTime TTesselFileSystem::GetLastWriteTime(UStringView Path) {
  return GetTime(Path, TTesselFileTimeInfo::ftimeLastWrite, false);
}

TDateTime TTesselFileSystem::GetCreationTimeUtc(UStringView Path) {
  return GetTime(Path, TTesselFileTimeInfo::ftimeCreation, true);
}

TDateTime TTesselFileSystem::GetLastAccessTimeUtc(UStringView Path) {
  return GetTime(Path, TTesselFileTimeInfo::ftimeLastAccess, true);
}

TDateTime TTesselFileSystem::GetLastWriteTimeUtc(UStringView Path) {
  return GetTime(Path, TTesselFileTimeInfo::ftimeLastWrite, true);
}

void TTesselFileSystem::SetTime(UStringView Path, TDateTime DateTime, TTesselFileTimeInfo TimeInfo,
                                bool UtcTime) {
  if (TimeInfo == TTesselFileTimeInfo::ftimeCreation) {
    // Linux keeps the birth time of a file to itself.
    throw ENotSupportedException(SNotSupported);
  }
  // The time is set through a handle opened for writing, so the sharing rules apply, and a
  // read-only file or a folder is refused as TTesselFileHandle refuses it.
  std::unique_ptr<TTesselFileHandle> Handle;
  try {
    Handle = std::make_unique<TTesselFileHandle>(Path, TTesselFileOpenMode::fomOpenWrite,
                                                 TTesselFileAccessMode::famShareDenyWrite);
  } catch (const ETesselFileHandleError& E) {
    RaiseCode(E.ErrorCode());
  }
  timespec Times[2];
  Times[0].tv_sec = Times[1].tv_sec = 0;
  // Index 0 is the access time and index 1 the write time. UTIME_OMIT in both makes sure that the
  // one not overwritten below keeps its value in the file.
  Times[0].tv_nsec = Times[1].tv_nsec = UTIME_OMIT;
  Times[TimeInfo == TTesselFileTimeInfo::ftimeLastAccess ? 0 : 1] =
      ToTimespec(DateTimeToFileTime(DateTime, !UtcTime));
  if (futimens(Handle->Handle(), Times) != 0) {
    RaiseErrno(errno);
  }
  try {
    // Closed explicitly because the destructor would keep a failed close to itself.
    Handle->Close();
  } catch (const ETesselFileHandleError& E) {
    RaiseCode(E.ErrorCode());
  }
}

void TTesselFileSystem::SetCreationTime(UStringView Path, TDateTime DateTime) {
  SetTime(Path, DateTime, TTesselFileTimeInfo::ftimeCreation, false);
}

void TTesselFileSystem::SetLastAccessTime(UStringView Path, TDateTime DateTime) {
  SetTime(Path, DateTime, TTesselFileTimeInfo::ftimeLastAccess, false);
}

void TTesselFileSystem::SetLastWriteTime(UStringView Path, TDateTime DateTime) {
  SetTime(Path, DateTime, TTesselFileTimeInfo::ftimeLastWrite, false);
}

void TTesselFileSystem::SetCreationTimeUtc(UStringView Path, TDateTime DateTime) {
  SetTime(Path, DateTime, TTesselFileTimeInfo::ftimeCreation, true);
}

void TTesselFileSystem::SetLastAccessTimeUtc(UStringView Path, TDateTime DateTime) {
  SetTime(Path, DateTime, TTesselFileTimeInfo::ftimeLastAccess, true);
}

void TTesselFileSystem::SetLastWriteTimeUtc(UStringView Path, TDateTime DateTime) {
  SetTime(Path, DateTime, TTesselFileTimeInfo::ftimeLastWrite, true);
}

std::int64_t TTesselFileSystem::GetSize(UStringView Path) {
  const TEntryInfo Info = FirstEntry(Path);
  return S_ISREG(Info.Mode) ? Info.Size : 0;
}

TTesselFileMode TTesselFileSystem::GetFileMode(UStringView Path) {
  // Finds out by opening, so the answer reflects rights and sharing at this moment: a file that
  // another handle reads while denying writes comes out as read-only. Each probe is closed on
  // return, and a missing file or a folder ends as unknown.
  try {
    TTesselFileHandle Probe(Path, TTesselFileOpenMode::fomOpenReadWrite,
                            TTesselFileAccessMode::famShareDenyRead);
    return TTesselFileMode::fmodeReadWrite;
  } catch (...) {
  }
  try {
    TTesselFileHandle Probe(Path, TTesselFileOpenMode::fomOpenRead,
                            TTesselFileAccessMode::famShareDenyWrite);
    return TTesselFileMode::fmodeReadOnly;
  } catch (...) {
  }
  return TTesselFileMode::fmodeUnknown;
}

void TTesselFileSystem::CopyFile(UStringView SourceFileName, UStringView DestFileName,
                                 bool ReplaceExisting) {
  CopyFileEx(SourceFileName, DestFileName, TTesselFileCopyProgressEvent(), ReplaceExisting);
}

bool TTesselFileSystem::CopyFileEx(UStringView SourceFileName, UStringView DestFileName,
                                   const TTesselFileCopyProgressEvent& ProgressEvent,
                                   bool ReplaceExisting) {
  UString Target(DestFileName);
  // An existing folder as the target means "into it, under the same name": "/a/x.txt" copied to
  // "/b" becomes "/b/x.txt". MoveFile does not do this.
  if (IsDirectory(Target)) {
    Target = FP::Combine(Target, FP::GetFileName(SourceFileName));
  }
  return CopyInto(SourceFileName, Target, &ProgressEvent, ReplaceExisting,
                  platform::ERROR_FILE_EXISTS);
}

void TTesselFileSystem::MoveFile(UStringView SourceFileName, UStringView DestFileName,
                                 bool ReplaceExisting) {
  const std::string Source = Native(SourceFileName);
  const std::string Target = Native(DestFileName);
  const int Error = RenameInto(Source, Target, ReplaceExisting, platform::ERROR_ALREADY_EXISTS);
  if (Error == 0) {
    return;
  }
  // EXDEV says that the two paths lie on different file systems, which a rename cannot bridge. The
  // copy below handles single files, so a folder raises here.
  if (Error != EXDEV || IsDirectory(SourceFileName)) {
    RaiseRenameErrno(Error, Source, Target);
  }
  // Across file systems: copy, then delete the source. A source that cannot
  // be deleted takes the copy back, so the file is never in two places.
  CopyInto(SourceFileName, UString(DestFileName), nullptr, ReplaceExisting,
           platform::ERROR_ALREADY_EXISTS);
  if (FileOperations().Unlink(Source.c_str()) != 0) {
    // Kept because the unlink that follows may overwrite errno, and the caller should learn why
    // the source could not be deleted.
    const int UnlinkError = errno;
    unlink(Target.c_str());
    RaisePathErrno(UnlinkError, Source);
  }
}

void TTesselFileSystem::MoveDirectory(UStringView SourceDirName, UStringView DestDirName) {
  const std::string Source = Native(SourceDirName);
  const std::string Target = Native(DestDirName);
  // Never replaces an existing target, and raises when the target lies on another file system,
  // since there is no copy to fall back on.
  if (const int Error = RenameInto(Source, Target, false, platform::ERROR_ALREADY_EXISTS)) {
    RaiseRenameErrno(Error, Source, Target);
  }
}

void TTesselFileSystem::DeleteFile(UStringView Path, bool CheckExistence,
                                   std::uint32_t LockedFileTimeout) {
  // With the check a missing file passes quietly; without it the unlink fails and raises. Exists
  // follows links, so with the check a link without a target is taken as missing and stays.
  if (CheckExistence && !Exists(Path)) {
    return;
  }
  DeleteFileNative(Native(Path), LockedFileTimeout);
}

void TTesselFileSystem::DeleteFileAfterReboot(UStringView Path, bool CheckExistence) {
  if (CheckExistence && !Exists(Path)) {
    return;
  }
  throw ENotSupportedException(SNotSupported);
}

void TTesselFileSystem::CreateDirectory(UStringView Path) {
  if (Path.empty() || Path.back() == u':' || FP::IsRoot(Path)) {
    return;
  }
  const UString P = FP::RemoveTrailingPathDelimiter(Path);
  if (P.empty()) {
    return;
  }
  if (Exists(P)) {
    if (!IsDirectory(P)) {
      // A file where the folder should be: the folder is not there as wanted.
      RaiseCode(platform::ERROR_ALREADY_EXISTS);
    }
    return;
  }
  // Creates the missing parents first: with just "/a" in place, "/a/b/c" goes down to "/a", which
  // exists, and then makes "b" and "c" on the way back. For a relative path the recursion ends at
  // the empty parent.
  CreateDirectory(FP::GetDirectoryName(P));
  const std::string NativePath = Native(P);
  // Another process may create the folder between the check above and this call; EEXIST is then
  // fine as long as a folder is what now stands there.
  if (mkdir(NativePath.c_str(), 0777) != 0 && !(errno == EEXIST && IsDirectory(P))) {
    RaisePathErrno(errno, NativePath);
  }
}

void TTesselFileSystem::ForceDirectory(UStringView Path) {
  // Without drive letters the only level that is never created is the root,
  // which RemoveTrailingPathDelimiter turns into the empty path.
  if (Path.empty()) {
    return;
  }
  const UString P = FP::RemoveTrailingPathDelimiter(Path);
  if (P.empty() || IsDirectory(P)) {
    return;
  }
  const UString Parent = FP::GetDirectoryName(P);
  // A path that is its own parent would recurse without end, so it is left alone.
  if (Parent != P) {
    ForceDirectory(Parent);
    CreateDirectory(P);
  }
}

void TTesselFileSystem::ClearDirectory(UStringView Path, bool Recursiv,
                                       std::uint32_t LockedFileTimeout) {
  // A missing folder counts as cleared. The folder itself remains in any case, unlike with
  // DeleteDirectory.
  if (!Exists(Path)) {
    return;
  }
  ClearDirectoryNative(Native(Path), Recursiv, LockedFileTimeout);
}

void TTesselFileSystem::DeleteDirectory(UStringView Path, bool Recursiv,
                                        std::uint32_t LockedFileTimeout) {
  if (!Exists(Path)) {
    return;
  }
  DeleteDirectoryNative(Native(Path), Recursiv, LockedFileTimeout);
}

std::int32_t TTesselFileSystem::GetFiles(UStringView Path, UStringView SearchPattern,
                                         TTesselFileAttributes PosAttrFilter,
                                         TTesselFileAttributes NegAttrFilter,
                                         TTesselAbstractCollection* FileList) {
  TListRequest Request;
  Request.Path = Path;
  Request.SearchPattern = SearchPattern;
  Request.PosAttrFilter = PosAttrFilter;
  Request.NegAttrFilter = NegAttrFilter;
  Request.FileList = FileList;
  return ListEntries(Request);
}

UString TTesselFileSystem::MakeFileNameUnique(UStringView Path) {
  if (!Exists(Path)) {
    return UString(Path);
  }
  const UString Base = FP::RemoveExtension(Path);
  const UString Extension = FP::GetExtension(Path);
  // Counts up until a name is free: "a.txt" becomes "a (1).txt", then "a (2).txt". The name is not
  // reserved, so another process may take it before the caller creates the file.
  for (std::int64_t N = 1;; ++N) {
    UString Candidate = Base + Format(u" (%d)", {N});
    if (!Extension.empty()) {
      Candidate += u'.';
      Candidate += Extension;
    }
    if (!Exists(Candidate)) {
      return Candidate;
    }
  }
}

UString TTesselFileSystem::GetCurrentDirectory() {
  return FromUtf8(platform::CurrentFolder());
}

void TTesselFileSystem::SetCurrentDirectory(UStringView Path) {
  const std::string NativePath = Native(Path);
  if (chdir(NativePath.c_str()) != 0) {
    RaisePathErrno(errno, NativePath);
  }
}

TTesselDriveType TTesselFileSystem::GetDriveType(UStringView Path) {
  if (Path.empty()) {
    return TTesselDriveType::dtypeUnknown;
  }
  const char16_t First = AsciiUpper(Path.front());
  // A path such as "C:\x" means nothing here. Without this test StatFileSystem might climb to an
  // existing Linux folder and give that folder's type for the drive.
  if (Path.size() >= 2 && Path[1] == u':' && First >= u'A' && First <= u'Z') {
    return TTesselDriveType::dtypeUnknown;
  }
  struct statfs Info {};
  if (!StatFileSystem(Path, Info)) {
    return TTesselDriveType::dtypeUnknown;
  }
  return DriveTypeOf(static_cast<unsigned long>(Info.f_type));
}

void TTesselFileSystem::GetLogicalDriveList(TStrings& DriveList) {
  DriveList.Add(UString(1, FP::PathDelimiter));
}

std::int32_t TTesselFileSystem::GetDrives(TTesselDriveTypes /*TypeFilter*/,
                                          TTesselAbstractCollection* /*DriveList*/,
                                          bool /*AutoRefresh*/) {
  return 0;
}

UString TTesselFileSystem::QueryDosDevice(UStringView /*ADevice*/) {
  throw ENotSupportedException(SNotSupported);
}

bool TTesselFileSystem::GetDriveLetter(UStringView /*APath*/, char16_t& ADriveLetter) {
  // Set even though the answer is false, so the caller's variable has a defined value.
  ADriveLetter = TTesselDriveInfo::NoDriveLetter;
  return false;
}

bool TTesselFileSystem::HasDriveLetter(UStringView APath) {
  char16_t Letter;
  return GetDriveLetter(APath, Letter);
}

void TTesselFileSystem::GetDiskInfo(UStringView Path, std::uint32_t& SectorsPerCluster,
                                    std::uint32_t& BytesPerSector, std::int64_t& TotalNumberOfBytes,
                                    std::int64_t& TotalNumberOfFreeBytes) {
  struct statvfs Info {};
  const std::string NativePath = Native(Path);
  if (statvfs(NativePath.c_str(), &Info) != 0) {
    RaisePathErrno(errno, NativePath);
  }
  // f_blocks and f_bfree count in units of f_frsize; f_bsize stands in when that is zero.
  const std::uint64_t Block = Info.f_frsize != 0 ? Info.f_frsize : Info.f_bsize;
  // Sectors per cluster times bytes per sector always gives the block size: 4096 becomes 8 sectors
  // of 512. A size that is no multiple of 512 is reported as one sector of that size.
  if (Block % 512 == 0 && Block != 0) {
    BytesPerSector = 512;
    SectorsPerCluster = static_cast<std::uint32_t>(Block / 512);
  } else {
    BytesPerSector = static_cast<std::uint32_t>(Block);
    SectorsPerCluster = 1;
  }
  TotalNumberOfBytes = static_cast<std::int64_t>(Info.f_blocks * Block);
  // Counts all free blocks, including those the file system may reserve for root, so an ordinary
  // user may be able to write less than this.
  TotalNumberOfFreeBytes = static_cast<std::int64_t>(Info.f_bfree * Block);
}

void TTesselFileSystem::PingDisk(UStringView Path) {
  std::uint32_t SectorsPerCluster = 0;
  std::uint32_t BytesPerSector = 0;
  std::int64_t Total = 0;
  std::int64_t Free = 0;
  // The figures are dropped; what counts is that the call raises when the disk does not answer.
  GetDiskInfo(Path, SectorsPerCluster, BytesPerSector, Total, Free);
}

void TTesselFileSystem::GetVolumeInfo(UStringView RootPathName, UString& VolumeLabel,
                                      std::uint32_t& VolumeSerialNumber, UString& FileSystemName,
                                      TTesselFileSystemFlags& FileSystemFlags) {
  const std::string Root = Native(RootPathName);
  struct statvfs Volume {};
  struct stat Info {};
  if (statvfs(Root.c_str(), &Volume) != 0 || stat(Root.c_str(), &Info) != 0) {
    RaisePathErrno(errno, Root);
  }
  // The output arguments are written from here on, after both system calls succeeded, so these
  // failing leaves them unchanged. The label is always empty, and the serial number is the low 32
  // bits of the file system id.
  VolumeLabel.clear();
  VolumeSerialNumber = static_cast<std::uint32_t>(Volume.f_fsid);
  const std::string Type = MountTypeOf(Info.st_dev);
  FileSystemName = FromUtf8(Type);
  FileSystemFlags = {TTesselFileSystemFlag::fsystemCasePreservedNames,
                     TTesselFileSystemFlag::fsystemUnicodeOnDisk};
  if (!IsCaseInsensitiveType(Type)) {
    FileSystemFlags.Include(TTesselFileSystemFlag::fsystemCaseSensitive);
  }
  if ((Volume.f_flag & ST_RDONLY) != 0) {
    FileSystemFlags.Include(TTesselFileSystemFlag::fsystemReadOnlyVolume);
  }
}

UString TTesselFileSystem::GetVolumeLabel(UStringView RootPathName) {
  UString Label;
  std::uint32_t Serial = 0;
  UString Name;
  TTesselFileSystemFlags Flags;
  // The label comes back empty, but a root that cannot be reached still raises.
  GetVolumeInfo(RootPathName, Label, Serial, Name, Flags);
  return Label;
}

void TTesselFileSystem::SetVolumeLabel(UStringView /*RootPathName*/, UStringView /*NewLabel*/) {
  throw ENotSupportedException(SNotSupported);
}

} // namespace velora
