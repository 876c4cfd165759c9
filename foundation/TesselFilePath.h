// Text operations on file paths and the system's names of generated files.
//
// Paths are UTF-16 texts in Linux form: "/" separates the parts, and a path is
// rooted when it begins with "/". There are no drive letters: the "drive" of a
// rooted path is the root "/" itself, so "/" is the one root. Extensions are
// handled without their dot and are searched only in the last part of a path,
// so a dot in a folder name ("/opt/v-6.0/bin/veloraServer") never counts.
// Case-insensitive comparisons of extensions use ASCII folding (`CompareText`)
// or German collation (`AnsiCompareText`) as stated per operation; whole paths
// compare exactly, since Linux file names are case-sensitive.
//
// Everything here is a text operation except `GetFullPath` (current folder),
// `GetLongPath`/`GetShortPath` (existence), `GetTempPath`, `GetTempFileName`,
// `GetPathFromRegistry` and the stamped names without a time (the installed
// clock of TesselSysDates.h). Nothing keeps state; any thread may call.
#pragma once

#include "foundation/TesselClasses.h"
#include "foundation/TesselDateTime.h"
#include "foundation/TesselExceptions.h"
#include "foundation/TesselGuid.h"
#include "foundation/TesselRegistry.h"
#include "foundation/TesselText.h"

#include <initializer_list>
#include <span>

namespace velora {

VELORA_RESOURCESTRING(SUntitled, u"Unbenannt");
VELORA_RESOURCESTRING(SUnsafeFileName,
                      u"\"%s\" ist kein zul\u00E4ssiger Dateiname im Ordner \"%s\".");

// A name from stored or outside data that would leave its folder.
VELORA_DECLARE_EXCEPTION(ETesselUnsafePathError, ETesselException);

class TTesselFilePath : public TTesselStaticClass {
  VELORA_STATIC_CLASS(TTesselFilePath)

public:
  static constexpr char16_t PathDelimiter = u'/';

  // Path + "." + Extension when both are non-empty, else Path.
  static UString AddExtension(UStringView Path, UStringView Extension);
  // Path when it ends with "/", else Path + "/" (the empty path gives "/").
  static UString AddTrailingPathDelimiter(UStringView Path);
  static UString AddTrailingHTTPPathDelimiter(UStringView Path);
  // Without every trailing (leading) "/".
  static UString RemoveTrailingPathDelimiter(UStringView Path);
  static UString RemoveLeadingPathDelimiter(UStringView Path);

  // "/" for a rooted path, else empty.
  static UString GetDriveName(UStringView Path);
  // Whether the path begins with "/".
  static bool IsPathRooted(UStringView Path);
  // The text up to the last "/"; the "/" itself is kept when it is the first
  // unit or follows another "/" ("/f" gives "/", "/dir/f.txt" gives "/dir",
  // "f.txt" gives the empty text).
  static UString GetDirectoryName(UStringView Path);
  // The text after the last "/".
  static UString GetFileName(UStringView Path);
  // The text after the last "." of the file name, without the dot; empty when
  // the file name has no dot ("a.tar.gz" gives "gz", "dir.x/file" gives "").
  static UString GetExtension(UStringView Path);
  // The path without that "." and what follows; Path when there is none.
  static UString RemoveExtension(UStringView Path);
  static UString GetFileNameWithoutExtension(UStringView Path);
  static bool HasExtension(UStringView Path);
  // GetExtension(Path) equals Extension by AnsiCompareText.
  static bool IsExtensionEqual(UStringView Path, UStringView Extension);
  // AddExtension(RemoveExtension(Path), NewExtension); an empty one removes it.
  static UString ChangeExtension(UStringView Path, UStringView NewExtension);
  // Path when its extension equals Extension by CompareText, else the extension
  // appended ("a.txt" forced to "log" gives "a.txt.log").
  static UString ForceExtension(UStringView Path, UStringView Extension);
  // The file name replaced; the old extension is appended to the new name.
  static UString ChangeFileName(UStringView Path, UStringView NewFileName);
  static UString ChangeDirectoryName(UStringView Path, UStringView NewDirectoryName);
  // Paths have no drive letters here: Path unchanged.
  static UString ChangeDriveLetter(UStringView Path, char16_t NewDriveLetter);

  // Joins two paths: an empty one gives the other; a rooted Path2 stands alone;
  // else Path1 with one "/" added when it does not end with one, then Path2.
  // ("/a" + "b" gives "/a/b", "/a//" + "b" gives "/a//b", "a" + "/b" gives "/b").
  static UString Combine(UStringView Path1, UStringView Path2);
  // Combine folded over the parts from the empty text.
  static UString Combine(std::initializer_list<UStringView> Paths);
  static UString Combine(std::span<const UString> Paths);
  // Combine for a name that comes from stored or outside data and must stay in
  // AFolder: raises ETesselUnsafePathError for an empty name, a rooted name,
  // "." and "..", and a name holding "/", "\" or a zero unit.
  static UString CombineConfined(UStringView AFolder, UStringView AName);

  // Path when it is empty or rooted; else the path joined to the current folder
  // with "." and ".." parts resolved and doubled "/" removed (a trailing "/" is
  // kept); Path unchanged when the current folder cannot be read.
  static UString GetFullPath(UStringView Path);
  // There are no short (8.3) names: the path as given when it exists, else empty.
  static UString GetLongPath(UStringView ShortPath);
  static UString GetShortPath(UStringView LongPath);
  // Path with the part up to BaseDirectory and the "/" after it removed, when
  // BaseDirectory is Path or one of its folders (by IsPathEqual); else Path.
  static UString GetRelativePath(UStringView Path, UStringView BaseDirectory);
  // False when either is empty; else the full paths with a trailing "/" compared
  // exactly.
  static bool IsPathEqual(UStringView Path1, UStringView Path2);
  // Whether the path is "/" (IsPathEqual with its drive name).
  static bool IsRoot(UStringView Path);
  // After trimming control characters and blanks: whether S begins with "/".
  static bool IsPath(UStringView S);
  // Path, or "Unbenannt" when it is empty.
  static UString GetDisplayName(UStringView Path);

  // The temporary folder (as TTesselSystemInfo reports it), with a trailing "/".
  static UString GetTempPath();
  // Creates a new empty file (owner-only access) in the temporary folder, named
  // from at most three units of Prefix, a unique hexadecimal number and ".tmp";
  // its full name, or empty when it cannot be created or Prefix holds "/" or a
  // zero unit.
  static UString GetTempFileName(UStringView Prefix);

  // The folder of Path joined with: its file name without extension, the time
  // stamp "-yyyy-mm-dd-ddd-hh-nn-ss" (the day name of the process's format
  // settings), "." and the old extension (no dot without one):
  // "/var/log/server.log" gives "/var/log/server-2024-01-31-Mi-14-05-09.log".
  static UString GetTimeStampedFileName(UStringView Path);
  static UString GetTimeStampedFileName(UStringView Path, const TTesselDateTime& TimeStamp);
  // The same with the date stamp "-yyyy-mm-dd".
  static UString GetDateStampedFileName(UStringView Path);
  static UString GetDateStampedFileName(UStringView Path, const TTesselDate& DateStamp);
  // Prefix + "-" + the GUID's 36-unit upper-case text without braces, then
  // "." + Extension when Extension is not empty.
  static UString GetGuidFileName(const TGUID& Guid, UStringView Prefix, UStringView Extension);
  // GetGuidFileName with a fresh random GUID; raises ETesselWin32Error when the
  // system's random source fails (the name would not be unique).
  static UString GetUniqueFileName(UStringView Prefix, UStringView Extension);

  // Opens Key read-only under RootKey in the registry store (see
  // platform/RegistryStore.h): the string value Name when the key opens and the
  // value is a non-empty string (or expandable string, taken as written), else
  // DefaultFileName. A value of another kind raises ERegistryException, and so
  // does a store file that exists but cannot be read.
  static UString GetPathFromRegistry(HKEY RootKey, UStringView Key, UStringView Name,
                                     UStringView DefaultFileName);
};

} // namespace velora
