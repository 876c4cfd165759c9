/*
 * Takes paths apart, joins and compares them as UTF-16 text, and asks the system for the current
 * folder, existence, temporary files and registry values. The splitting methods rest on
 * LastDelimiterPos, which counts the units up to and including the last delimiter and gives 0 when
 * there is none. Joining goes through the two-path Combine, so a rooted second part replaces what
 * came before unless the caller rules that out, as CombineConfined does. Comparison goes through
 * GetFullPath, so the result for a relative path depends on the current folder.
 */
#include "foundation/TesselFilePath.h"

#include "foundation/TesselStrUtils.h"
#include "foundation/TesselSysDates.h"
#include "foundation/TesselUtils.h"
#include "platform/HostInfo.h"
#include "platform/SpecialFolders.h"

#include <cerrno>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velora {

namespace {

constexpr UStringView Delimiters = u"/";
constexpr UStringView ExtensionDelimiters = u"/.";

bool PathExists(UStringView APath) {
  struct stat Info {};
  // stat follows symbolic links, so a dangling link counts as absent, and so does a path the
  // process may not reach.
  return !APath.empty() && stat(ToUtf8(APath).c_str(), &Info) == 0;
}

// A rooted path with "." and ".." parts resolved and doubled "/" removed; a
// trailing "/" stays when the last part given was a name.
UString NormalizeRooted(UStringView APath) {
  std::vector<UString> Parts;
  bool Trailing = false;
  std::size_t I = 0;
  // The bound is inclusive so that the empty part after a final "/" gets a round of its own and
  // can set Trailing. "/a/b/../c/" gives the parts a, b (popped again by ".."), c and then an
  // empty one, and so "/a/c/".
  while (I <= APath.size()) {
    const std::size_t J = std::min(APath.find(u'/', I), APath.size());
    const UStringView Part = APath.substr(I, J - I);
    if (Part == u"..") {
      // A ".." at the root has nothing to remove and is ignored, so "/../a" gives "/a".
      if (!Parts.empty()) {
        Parts.pop_back();
      }
      Trailing = false;
    } else if (Part == u".") {
      Trailing = false;
    } else if (!Part.empty()) {
      Parts.emplace_back(Part);
      Trailing = false;
    } else if (J == APath.size() && !Parts.empty() && I > 0) {
      Trailing = true;
    }
    I = J + 1;
  }
  UString Result;
  for (const UString& Part : Parts) {
    Result += u'/';
    Result += Part;
  }
  // With no parts left the result is the root "/", never the empty text.
  if (Result.empty() || Trailing) {
    Result += u'/';
  }
  return Result;
}

// Puts the stamp between the file name and its last extension and keeps the folder. Only the last
// dot counts: "/a/b.tar.gz" becomes "/a/b.tar", the stamp, then ".gz". A name that ends in a dot
// loses that dot, because its extension is empty.
UString StampedName(UStringView APath, UStringView APattern, TDateTime AValue) {
  UString Name = TTesselFilePath::GetFileNameWithoutExtension(APath);
  Name += FormatDateTime(APattern, AValue, DefaultFormatSettings());
  const UString Extension = TTesselFilePath::GetExtension(APath);
  if (!Extension.empty()) {
    Name += u'.';
    Name += Extension;
  }
  return TTesselFilePath::Combine(TTesselFilePath::GetDirectoryName(APath), Name);
}

} // namespace

UString TTesselFilePath::AddExtension(UStringView Path, UStringView Extension) {
  UString Result(Path);
  // An empty path stays empty, so an extension alone never turns into a file name such as ".txt".
  if (!Path.empty() && !Extension.empty()) {
    Result += u'.';
    Result += Extension;
  }
  return Result;
}

UString TTesselFilePath::AddTrailingPathDelimiter(UStringView Path) {
  UString Result(Path);
  if (Result.empty() || Result.back() != PathDelimiter) {
    Result += PathDelimiter;
  }
  return Result;
}

UString TTesselFilePath::AddTrailingHTTPPathDelimiter(UStringView Path) {
  UString Result(Path);
  if (Result.empty() || Result.back() != u'/') {
    Result += u'/';
  }
  return Result;
}

UString TTesselFilePath::RemoveTrailingPathDelimiter(UStringView Path) {
  // The root "/" consists of delimiters alone, so it becomes the empty text and is no longer
  // rooted.
  return TrimRightChars(Path, Delimiters);
}

UString TTesselFilePath::RemoveLeadingPathDelimiter(UStringView Path) {
  return TrimLeftChars(Path, Delimiters);
}

UString TTesselFilePath::GetDriveName(UStringView Path) {
  return IsPathRooted(Path) ? UString(1, PathDelimiter) : UString();
}

bool TTesselFilePath::IsPathRooted(UStringView Path) {
  return !Path.empty() && Path.front() == PathDelimiter;
}

UString TTesselFilePath::GetDirectoryName(UStringView Path) {
  // P is one past the index of the last "/". For "/dir/f.txt" it is 5, the unit before the "/" is
  // "r", and P drops to 4, giving "/dir". For "/a//b" it is 4 and the unit before is another "/",
  // so the result is "/a//".
  std::size_t P = LastDelimiterPos(Path, Delimiters);
  if (P == 0) {
    return {};
  }
  // Drop the delimiter unless it is the first unit or follows another one.
  if (P > 1 && Path[P - 2] != PathDelimiter) {
    --P;
  }
  return UString(Path.substr(0, P));
}

UString TTesselFilePath::GetFileName(UStringView Path) {
  // The same number serves as the index of the first unit after the "/". Without a delimiter it is
  // 0 and takes the whole path; after a final "/" it equals the length and the name is empty.
  return UString(Path.substr(LastDelimiterPos(Path, Delimiters)));
}

UString TTesselFilePath::GetExtension(UStringView Path) {
  const std::size_t P = LastDelimiterPos(Path, ExtensionDelimiters);
  // The search stops at whichever of "/" and "." comes last, so a "/" found here means that the
  // file name has no dot. A leading dot counts as well: ".profile" has the extension "profile" and
  // an empty name without extension.
  if (P == 0 || Path[P - 1] != u'.') {
    return {};
  }
  return UString(Path.substr(P));
}

UString TTesselFilePath::RemoveExtension(UStringView Path) {
  const std::size_t P = LastDelimiterPos(Path, ExtensionDelimiters);
  if (P == 0 || Path[P - 1] != u'.') {
    return UString(Path);
  }
  return UString(Path.substr(0, P - 1));
}

UString TTesselFilePath::GetFileNameWithoutExtension(UStringView Path) {
  return RemoveExtension(GetFileName(Path));
}

bool TTesselFilePath::HasExtension(UStringView Path) {
  // A name with a final dot, such as "a.", has an empty extension and so counts as having none.
  return !GetExtension(Path).empty();
}

bool TTesselFilePath::IsExtensionEqual(UStringView Path, UStringView Extension) {
  return AnsiCompareText(GetExtension(Path), Extension) == 0;
}

UString TTesselFilePath::ChangeExtension(UStringView Path, UStringView NewExtension) {
  return AddExtension(RemoveExtension(Path), NewExtension);
}

UString TTesselFilePath::ForceExtension(UStringView Path, UStringView Extension) {
  // The comparison ignores ASCII case and the path is returned with its own spelling: "a.TXT"
  // forced to "txt" stays "a.TXT".
  if (CompareText(GetExtension(Path), Extension) == 0) {
    return UString(Path);
  }
  return AddExtension(Path, Extension);
}

UString TTesselFilePath::ChangeFileName(UStringView Path, UStringView NewFileName) {
  // The new name should come without an extension, since the old one is appended whatever it
  // holds: "/d/a.txt" with "b" gives "/d/b.txt", with "b.log" it gives "/d/b.log.txt". A rooted
  // new name replaces the folder too.
  return AddExtension(Combine(GetDirectoryName(Path), NewFileName), GetExtension(Path));
}

UString TTesselFilePath::ChangeDirectoryName(UStringView Path, UStringView NewDirectoryName) {
  // GetFileName never returns a "/", so the new folder cannot be replaced by a rooted second part.
  // A path that ends with "/" has no file name and gives the new folder alone.
  return Combine(NewDirectoryName, GetFileName(Path));
}

UString TTesselFilePath::ChangeDriveLetter(UStringView Path, char16_t /*NewDriveLetter*/) {
  return UString(Path);
}

UString TTesselFilePath::Combine(UStringView Path1, UStringView Path2) {
  // Tested first because AddTrailingPathDelimiter would turn an empty Path1 into "/" and make a
  // relative Path2 rooted.
  if (Path1.empty()) {
    return UString(Path2);
  }
  if (Path2.empty()) {
    return UString(Path1);
  }
  // A second path beginning with "/" is rooted, so there is no case of a
  // delimiter to be merged: it replaces the first.
  if (IsPathRooted(Path2)) {
    return UString(Path2);
  }
  UString Result = AddTrailingPathDelimiter(Path1);
  Result += Path2;
  return Result;
}

UString TTesselFilePath::Combine(std::initializer_list<UStringView> Paths) {
  UString Result;
  for (const UStringView Part : Paths) {
    // A rooted part discards the parts before it: "a", "/b", "c" gives "/b/c". Empty parts leave
    // the result as it is.
    Result = Combine(Result, Part);
  }
  return Result;
}

UString TTesselFilePath::Combine(std::span<const UString> Paths) {
  UString Result;
  for (const UString& Part : Paths) {
    Result = Combine(Result, Part);
  }
  return Result;
}

UString TTesselFilePath::CombineConfined(UStringView AFolder, UStringView AName) {
  // The view is given its length of 3 because the zero unit in the literal would otherwise end it.
  // A rooted name is caught by the "/" in the set, so the Combine below cannot reach its branch
  // that drops AFolder.
  if (AName.empty() || AName == u"." || AName == u".." ||
      AName.find_first_of(UStringView(u"/\\\0", 3)) != UStringView::npos) {
    throw ETesselUnsafePathError(SUnsafeFileName, {AName, AFolder});
  }
  return Combine(AFolder, AName);
}

UString TTesselFilePath::GetFullPath(UStringView Path) {
  // A rooted path is returned as it stands, so "/a/../b" keeps its ".." here.
  if (Path.empty() || IsPathRooted(Path)) {
    return UString(Path);
  }
  const std::string Current = platform::CurrentFolder();
  // NormalizeRooted puts a "/" in front of whatever it gets, so a current folder that is not
  // rooted would come out as a false absolute path.
  if (Current.empty() || Current.front() != '/') {
    return UString(Path);
  }
  return NormalizeRooted(Combine(FromUtf8(Current), Path));
}

UString TTesselFilePath::GetLongPath(UStringView ShortPath) {
  return PathExists(ShortPath) ? UString(ShortPath) : UString();
}

UString TTesselFilePath::GetShortPath(UStringView LongPath) {
  return PathExists(LongPath) ? UString(LongPath) : UString();
}

UString TTesselFilePath::GetRelativePath(UStringView Path, UStringView BaseDirectory) {
  UString T(Path);
  while (!T.empty()) {
    if (IsPathEqual(BaseDirectory, T)) {
      return RemoveLeadingPathDelimiter(Path.substr(std::min(BaseDirectory.size(), Path.size())));
    }
    UString Parent = GetDirectoryName(T);
    // GetDirectoryName gives the root back as its own parent, so the loop has to stop when nothing
    // changes. For "/a/b/c.txt" and the base "/a", T runs through "/a/b/c.txt", "/a/b" and "/a";
    // cutting two units and the "/" then leaves "b/c.txt".
    T = Parent == T ? UString() : std::move(Parent);
  }
  return UString(Path);
}

bool TTesselFilePath::IsPathEqual(UStringView Path1, UStringView Path2) {
  if (Path1.empty() || Path2.empty()) {
    return false;
  }
  // The added "/" makes "/a" and "/a/" equal. Rooted paths are not normalised, so "/a/../b" and
  // "/b" differ.
  return AddTrailingPathDelimiter(GetFullPath(Path1)) ==
         AddTrailingPathDelimiter(GetFullPath(Path2));
}

bool TTesselFilePath::IsRoot(UStringView Path) {
  // A relative path has an empty drive name, for which IsPathEqual is false. "//" is not the root
  // either, since texts are compared exactly.
  return IsPathEqual(GetDriveName(Path), Path);
}

bool TTesselFilePath::IsPath(UStringView S) {
  const UString Trimmed = Trim(S);
  return !Trimmed.empty() && Trimmed.front() == PathDelimiter;
}

UString TTesselFilePath::GetDisplayName(UStringView Path) {
  return Path.empty() ? LoadResString(SUntitled) : UString(Path);
}

UString TTesselFilePath::GetTempPath() {
  return FromUtf8(platform::TempFolderPath());
}

UString TTesselFilePath::GetTempFileName(UStringView Prefix) {
  const UStringView Short = Prefix.substr(0, 3);
  // Only the units that are kept get checked, so a "/" after the third one does no harm.
  if (Short.find_first_of(UStringView(u"/\0", 2)) != UStringView::npos) {
    return {};
  }
  const UString Folder = GetTempPath();
  // A few attempts against names that are taken already.
  for (int Attempt = 0; Attempt < 100; ++Attempt) {
    TGUID Random;
    if (NewGuid(Random) != 0) {
      return {};
    }
    // Four hexadecimal digits allow 65536 names per prefix, so a clash is possible and the loop
    // draws a new number for each attempt.
    const UString Name = Folder + UString(Short) + IntToHex(Random.D1 & 0xFFFFu, 4) + u".tmp";
    // O_EXCL makes the test for the name and the creation one step, so two processes cannot both
    // receive the same file. The descriptor is closed at once; the empty file stays behind and
    // keeps the name taken.
    const int Handle = open(ToUtf8(Name).c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (Handle >= 0) {
      close(Handle);
      return Name;
    }
    // Another number helps only against a taken name; a missing folder or lacking rights would
    // fail again.
    if (errno != EEXIST) {
      return {};
    }
  }
  return {};
}

UString TTesselFilePath::GetTimeStampedFileName(UStringView Path) {
  return GetTimeStampedFileName(Path, TTesselDateTime::Now());
}

UString TTesselFilePath::GetTimeStampedFileName(UStringView Path,
                                                const TTesselDateTime& TimeStamp) {
  return StampedName(Path, u"-yyyyy-mm-dd-ddd-hh-nn-ss", TimeStamp.Value());
}

UString TTesselFilePath::GetDateStampedFileName(UStringView Path) {
  return GetDateStampedFileName(Path, TTesselDate::Today());
}

UString TTesselFilePath::GetDateStampedFileName(UStringView Path, const TTesselDate& DateStamp) {
  return StampedName(Path, u"-yyyyy-mm-dd", DateStamp.Value());
}

UString TTesselFilePath::GetGuidFileName(const TGUID& Guid, UStringView Prefix,
                                         UStringView Extension) {
  const UString Braced = GUIDToString(Guid);
  UString Result(Prefix);
  Result += u'-';
  // Skips the opening brace at index 0 and takes the 36 units before the closing one.
  Result += UStringView(Braced).substr(1, 36);
  if (!Extension.empty()) {
    Result += u'.';
    Result += Extension;
  }
  return Result;
}

UString TTesselFilePath::GetUniqueFileName(UStringView Prefix, UStringView Extension) {
  TGUID Guid;
  if (const int Error = NewGuid(Guid); Error != 0) {
    throw ETesselWin32Error(static_cast<std::uint32_t>(Error));
  }
  return GetGuidFileName(Guid, Prefix, Extension);
}

UString TTesselFilePath::GetPathFromRegistry(HKEY RootKey, UStringView Key, UStringView Name,
                                             UStringView DefaultFileName) {
  platform::TRegistryStore Store;
  // Only a malformed store raises; after other load results the lookup below decides, and a key or
  // value not found gives the default.
  if (Store.Load(RootKey) == platform::TRegistryStore::TLoadResult::lrMalformed) {
    throw ERegistryException(SRegistryStoreError,
                             {FromUtf8(Store.FileName()), FromUtf8(Store.ErrorText())});
  }
  platform::TRegValue Value;
  if (!Store.OpenKey(ToUtf8(Key)) || !Store.ReadValue(ToUtf8(Name), Value)) {
    return UString(DefaultFileName);
  }
  // Checked before the text is used, so a value of another type is reported instead of being
  // replaced by the default.
  if (Value.DataType != platform::TRegDataType::rdString &&
      Value.DataType != platform::TRegDataType::rdExpandString) {
    throw ERegistryException(SInvalidRegType, {Name});
  }
  UString Result = FromUtf8(Value.Text);
  // An empty stored string counts as not set.
  return Result.empty() ? UString(DefaultFileName) : Result;
}

} // namespace velora
