/*
 * Keeps a registry-like tree of keys and values in one XML file per root key and lets several
 * processes share it. Reading methods first call Refresh, which reads the file again when its
 * stamp differs, and then search the tree in memory. Writing methods hand a small operation to
 * Change, which takes the lock file, refreshes, applies the operation and saves the whole document
 * through a temporary file and a rename. The current key is held both as a node and as a list of
 * names, because a reread destroys the nodes and the names are then walked again. Loading must
 * come before other use, since without a file name changes are refused and reads find nothing.
 */
#include "platform/RegistryStore.h"

#include "platform/SpecialFolders.h"
#include "platform/Win32Errors.h"

#include <pugixml.hpp>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velora::platform {

using namespace prefsxml;

namespace {

// Begins and ends with a slash, so a folder put before it must not end with one.
constexpr const char* StoreFolder = "/velora/registry/";

// The parts are views into the caller's text and must not outlive it.
struct TKeyPath {
  bool FromRoot = false;
  std::vector<std::string_view> Parts;
};

TKeyPath SplitKeyPath(std::string_view AKey) {
  TKeyPath Path;
  // A leading backslash means "from the root", and empty parts are skipped: "\Software\\App" gives
  // FromRoot with Software and App, while "\" alone names the root itself.
  Path.FromRoot = !AKey.empty() && AKey.front() == '\\';
  while (!AKey.empty()) {
    const std::size_t P = AKey.find('\\');
    const std::string_view Part = AKey.substr(0, P);
    AKey = P == std::string_view::npos ? std::string_view() : AKey.substr(P + 1);
    if (!Part.empty()) {
      Path.Parts.push_back(Part);
    }
  }
  return Path;
}

// Follows the parts from AStart; with ACreated the missing ones are made.
template <class TParts>
pugi::xml_node Walk(pugi::xml_node AStart, const TParts& AParts, bool* ACreated) {
  pugi::xml_node Node = AStart;
  for (const auto& Part : AParts) {
    // A null start, or a part that was not found and may not be made, ends the walk with a null
    // node. With no parts at all the start itself is the result.
    if (!Node) {
      return {};
    }
    pugi::xml_node Found = FindKey(Node, Part);
    if (!Found && ACreated != nullptr) {
      Found = AppendKey(Node, Part);
      *ACreated = true;
    }
    Node = Found;
  }
  return Node;
}

// The null result for an unknown type is what makes WriteValue refuse it.
const char* DataTypeName(TRegDataType AType) {
  switch (AType) {
  case TRegDataType::rdString:
    return "String";
  case TRegDataType::rdExpandString:
    return "ExpandString";
  case TRegDataType::rdInteger:
    return "Integer";
  case TRegDataType::rdBinary:
    return "Binary";
  case TRegDataType::rdUnknown:
    break;
  }
  return nullptr;
}

// An entry without a Type counts as a string. The type text is compared exactly, with case, unlike
// the names of keys and entries.
TRegDataType DataTypeOf(const pugi::xml_node& AEntry) {
  const pugi::xml_attribute Type = AEntry.attribute("Type");
  if (!Type) {
    return TRegDataType::rdString;
  }
  const std::string_view Text = Type.value();
  for (const TRegDataType Candidate : {TRegDataType::rdString, TRegDataType::rdExpandString,
                                       TRegDataType::rdInteger, TRegDataType::rdBinary}) {
    if (Text == DataTypeName(Candidate)) {
      return Candidate;
    }
  }
  return TRegDataType::rdUnknown;
}

// Identifies a file's content: a replaced file has a new inode.
struct TFileStamp {
  // A missing file leaves every field at its default, so two stamps of a missing file are equal
  // and cause no reread. Size and modification time also catch a file that was changed in place.
  bool Exists = false;
  dev_t Device = 0;
  ino_t Inode = 0;
  off_t Size = 0;
  std::int64_t Seconds = 0;
  std::int64_t Nanoseconds = 0;
  friend bool operator==(const TFileStamp&, const TFileStamp&) = default;
};

TFileStamp StampOf(const std::string& AFileName) {
  TFileStamp Stamp;
  struct stat Info {};
  if (!AFileName.empty() && stat(AFileName.c_str(), &Info) == 0) {
    Stamp.Exists = true;
    Stamp.Device = Info.st_dev;
    Stamp.Inode = Info.st_ino;
    Stamp.Size = Info.st_size;
    Stamp.Seconds = Info.st_mtim.tv_sec;
    Stamp.Nanoseconds = Info.st_mtim.tv_nsec;
  }
  return Stamp;
}

void SetSystemError(TPreferencesFileError& AError, const std::string& AFileName, int AnErrno) {
  AError.Kind = TPreferencesFileError::TKind::fkSystem;
  AError.Code = MapPathErrno(AnErrno, AFileName);
  AError.Text = AFileName + ": " + std::strerror(AnErrno);
}

// Holds an exclusive flock on a lock file beside the store while it lives.
class TStoreLock {
public:
  TStoreLock() = default;
  TStoreLock(const TStoreLock&) = delete;
  TStoreLock& operator=(const TStoreLock&) = delete;
  ~TStoreLock() {
    if (FHandle >= 0) {
      close(FHandle); // releases the lock
    }
  }
  // Waits as long as another holder keeps the lock. The lock needs a file of its own because
  // saving replaces the store by a rename: a lock on the old inode would not keep out a process
  // that opens the new one.
  bool Acquire(const std::string& AFileName, unsigned AMode, TPreferencesFileError& AError) {
    FHandle = open(AFileName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, AMode);
    if (FHandle < 0) {
      SetSystemError(AError, AFileName, errno);
      return false;
    }
    while (flock(FHandle, LOCK_EX) != 0) {
      if (errno != EINTR) {
        SetSystemError(AError, AFileName, errno);
        // The descriptor stays in FHandle, and the destructor closes it.
        return false;
      }
    }
    return true;
  }

private:
  int FHandle = -1;
};

// Gives "/a" for "/a/b.xml", "/" for "/b.xml" and "." for a name without a slash.
std::string ParentFolder(const std::string& AFileName) {
  const std::size_t P = AFileName.rfind('/');
  if (P == std::string::npos) {
    return ".";
  }
  return P == 0 ? std::string("/") : AFileName.substr(0, P);
}

} // namespace

// --- Files -----------------------------------------------------------------------------

TPreferencesFileRead ReadPreferencesFile(const std::string& AFileName, std::string& AText,
                                         TPreferencesFileError& AError) {
  AText.clear();
  AError = {};
  // An empty name counts as a missing file, not as a failure.
  if (AFileName.empty()) {
    return TPreferencesFileRead::pfMissing;
  }
  const int Handle = open(AFileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (Handle < 0) {
    if (errno == ENOENT) {
      return TPreferencesFileRead::pfMissing;
    }
    SetSystemError(AError, AFileName, errno);
    return TPreferencesFileRead::pfFailed;
  }
  TPreferencesFileRead Result = TPreferencesFileRead::pfRead;
  struct stat Info {};
  // Asked of the open descriptor rather than the name, so the checks and the reading concern the
  // same file even if the name is replaced meanwhile.
  if (fstat(Handle, &Info) != 0) {
    SetSystemError(AError, AFileName, errno);
    Result = TPreferencesFileRead::pfFailed;
  } else if (!S_ISREG(Info.st_mode)) {
    AError.Kind = TPreferencesFileError::TKind::fkNotRegular;
    AError.Text = AFileName + ": not a regular file";
    Result = TPreferencesFileRead::pfFailed;
  } else if (Info.st_size > MaxPreferencesFileSize) {
    AError.Kind = TPreferencesFileError::TKind::fkTooLarge;
    AError.Text = AFileName + ": file too large";
    Result = TPreferencesFileRead::pfFailed;
  } else {
    AText.resize(static_cast<std::size_t>(Info.st_size));
    std::size_t Got = 0;
    // One read may return less than was asked for, so it is repeated until the size seen by fstat
    // is reached; what is appended after that moment is not read.
    while (Got < AText.size()) {
      const ssize_t N = read(Handle, AText.data() + Got, AText.size() - Got);
      if (N < 0 && errno == EINTR) {
        continue;
      }
      if (N < 0) {
        SetSystemError(AError, AFileName, errno);
        Result = TPreferencesFileRead::pfFailed;
        break;
      }
      if (N == 0) {
        AText.resize(Got); // the file shrank meanwhile
        break;
      }
      Got += static_cast<std::size_t>(N);
    }
  }
  close(Handle);
  // A failure halfway must not leave the caller with part of a text.
  if (Result != TPreferencesFileRead::pfRead) {
    AText.clear();
  }
  return Result;
}

bool WritePreferencesFile(const std::string& AFileName, std::string_view AText,
                          unsigned ANewFileMode, TPreferencesFileError& AError) {
  AError = {};
  if (AFileName.empty()) {
    SetSystemError(AError, AFileName, ENOENT);
    return false;
  }
  std::string Target = AFileName;
  struct stat Info {};
  // A rename onto a symbolic link would replace the link, so the file it points to becomes the
  // target. The text from realpath is allocated with malloc and freed here.
  if (lstat(Target.c_str(), &Info) == 0 && S_ISLNK(Info.st_mode)) {
    if (char* Real = realpath(Target.c_str(), nullptr)) {
      Target = Real;
      std::free(Real);
    }
  }
  // Fills Info again for the final target; its mode is used below.
  const bool Exists = stat(Target.c_str(), &Info) == 0;
  if (Exists && !S_ISREG(Info.st_mode)) {
    AError.Kind = TPreferencesFileError::TKind::fkNotRegular;
    AError.Text = Target + ": not a regular file";
    return false;
  }

  static std::atomic<unsigned> Counter{0};
  std::string Temp;
  int Handle = -1;
  for (int Attempt = 0; Attempt < 100 && Handle < 0; ++Attempt) {
    // Stands in the target's own folder, because a rename works only within one file system. The
    // process id separates processes and the counter separates calls within one; O_EXCL catches a
    // leftover of the same name, and the next number is tried.
    Temp = Target + "." + std::to_string(getpid()) + "." + std::to_string(Counter++) + ".tmp";
    Handle =
        open(Temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, Exists ? 0600u : ANewFileMode);
    if (Handle < 0 && errno != EEXIST) {
      SetSystemError(AError, Target, errno);
      return false;
    }
  }
  if (Handle < 0) {
    SetSystemError(AError, Target, EEXIST);
    return false;
  }

  int Error = 0;
  // The rename brings in a new inode, so the old permission bits are copied to it first. fchmod
  // ignores the umask, which does apply to the mode of a new file given to open.
  if (Exists && fchmod(Handle, Info.st_mode & 07777) != 0) {
    Error = errno;
  }
  std::size_t Done = 0;
  while (Error == 0 && Done < AText.size()) {
    const ssize_t N = write(Handle, AText.data() + Done, AText.size() - Done);
    if (N < 0 && errno == EINTR) {
      continue;
    }
    if (N <= 0) {
      // A write that takes nothing sets no errno and would keep the loop turning, so it is
      // reported as an I/O error.
      Error = N < 0 ? errno : EIO;
      break;
    }
    Done += static_cast<std::size_t>(N);
  }
  // The content must be on disk before the rename; otherwise a crash could leave the store's name
  // on an empty or partial file.
  if (Error == 0 && fsync(Handle) != 0) {
    Error = errno;
  }
  // Closes in every case, but an earlier error is the one that is reported.
  if (close(Handle) != 0 && Error == 0) {
    Error = errno;
  }
  if (Error == 0 && rename(Temp.c_str(), Target.c_str()) != 0) {
    Error = errno;
  }
  if (Error != 0) {
    // Up to here the target is untouched, so removing the temporary file undoes everything.
    unlink(Temp.c_str());
    SetSystemError(AError, Target, Error);
    return false;
  }
  // The rename itself is on disk once the folder is.
  const int Folder = open(ParentFolder(Target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The new content is already in place by now, so a folder that cannot be opened or synced does
  // not turn the save into a failure.
  if (Folder >= 0) {
    fsync(Folder);
    close(Folder);
  }
  return true;
}

// --- The XML preferences form ------------------------------------------------------------

namespace prefsxml {

namespace {

char AsciiLower(char C) {
  return (C >= 'A' && C <= 'Z') ? static_cast<char>(C + ('a' - 'A')) : C;
}

// Names that can stand as element names in any XML reader.
bool IsPlainXmlName(std::string_view AName) {
  // A key named Entry, in any case, would be read back as a value, so it has to take the Key form
  // with a Name attribute.
  if (AName.empty() || SameName(AName, "Entry")) {
    return false;
  }
  auto Letter = [](char C) {
    return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '_';
  };
  if (!Letter(AName.front())) {
    return false;
  }
  for (const char C : AName) {
    if (!Letter(C) && !(C >= '0' && C <= '9') && C != '.' && C != '-') {
      return false;
    }
  }
  return true;
}

struct TStringWriter : pugi::xml_writer {
  std::string Text;
  void write(const void* AData, std::size_t ASize) override {
    Text.append(static_cast<const char*>(AData), ASize);
  }
};

constexpr const char* Indent = "  ";

// An upper bound of what indentation adds: every node may start a line and end
// one, each led by the indent times its depth.
std::uint64_t IndentationCost(const pugi::xml_document& ADocument) {
  // Walks the tree by its links instead of recursion, so that depth costs no stack. The factor 2
  // inside the brackets is the length of Indent and must follow it; the 1 is the line break. A
  // node at depth 0 adds 2, at depth 1 it adds 6, at depth 1000 it adds 4002.
  std::uint64_t Cost = 0;
  std::uint64_t Depth = 0;
  pugi::xml_node Node = ADocument.first_child();
  while (Node) {
    Cost += 2 * (Depth * 2 + 1);
    if (const pugi::xml_node Child = Node.first_child()) {
      Node = Child;
      ++Depth;
      continue;
    }
    // Climbs to the nearest ancestor that has a next sibling; at depth 0 without one the walk is
    // over.
    while (Node && !Node.next_sibling()) {
      if (Depth == 0) {
        Node = {};
        break;
      }
      Node = Node.parent();
      --Depth;
    }
    if (Node) {
      Node = Node.next_sibling();
    }
  }
  return Cost;
}

} // namespace

// Ignores case for ASCII letters only; all other bytes, such as those of accented letters in
// UTF-8, must be equal.
bool SameName(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) {
    return false;
  }
  for (std::size_t I = 0; I < A.size(); ++I) {
    if (AsciiLower(A[I]) != AsciiLower(B[I])) {
      return false;
    }
  }
  return true;
}

bool ParseDocument(std::string_view AText, pugi::xml_document& ADocument, std::string& AError) {
  // The full mode keeps comments, processing instructions and the document type, so a later save
  // writes them back. The text is copied, so the caller's buffer may go afterwards.
  const pugi::xml_parse_result Result =
      ADocument.load_buffer(AText.data(), AText.size(), pugi::parse_full);
  if (!Result) {
    AError = std::string(Result.description()) + " (offset " + std::to_string(Result.offset) + ")";
  } else if (!ADocument.document_element()) {
    AError = "no root element";
  } else {
    return true;
  }
  // A failed parse can leave part of a tree behind, which must not be taken for a document.
  ADocument.reset();
  return false;
}

void NormaliseDeclaration(pugi::xml_document& ADocument) {
  pugi::xml_node Declaration = ADocument.first_child();
  // An empty document has a null first child, whose type also differs, so it gets a declaration
  // too. Other attributes of an existing declaration are kept.
  if (Declaration.type() != pugi::node_declaration) {
    Declaration = ADocument.prepend_child(pugi::node_declaration);
  }
  for (const char* Name : {"version", "encoding"}) {
    if (!Declaration.attribute(Name)) {
      Declaration.append_attribute(Name);
    }
  }
  Declaration.attribute("version").set_value("1.0");
  Declaration.attribute("encoding").set_value("UTF-8");
}

bool SaveDocument(const pugi::xml_document& ADocument, std::string& AText) {
  TStringWriter Writer;
  // The unindented form comes first, as a measure of the content alone. The flag only keeps
  // pugixml from adding a declaration of its own; the one in the tree is written.
  ADocument.save(Writer, Indent, pugi::format_raw | pugi::format_no_declaration,
                 pugi::encoding_utf8);
  const auto Limit = static_cast<std::uint64_t>(MaxPreferencesFileSize);
  // Indentation grows with depth times nodes, so a deeply nested document could swell far beyond
  // its content. It is indented only if the upper bound still fits the limit, and otherwise stays
  // on the raw form just written.
  if (Writer.Text.size() + IndentationCost(ADocument) <= Limit) {
    Writer.Text.clear();
    ADocument.save(Writer, Indent, pugi::format_indent | pugi::format_no_declaration,
                   pugi::encoding_utf8);
  }
  AText = std::move(Writer.Text);
  return AText.size() <= Limit;
}

bool IsEntry(const pugi::xml_node& ANode) {
  return ANode.type() == pugi::node_element && SameName(ANode.name(), "Entry");
}

// Every element that is not an entry counts as a key, whatever its name; comments and texts are
// neither.
bool IsKey(const pugi::xml_node& ANode) {
  return ANode.type() == pugi::node_element && !IsEntry(ANode);
}

// An element Key with Name "My App" is called "My App", while one without a Name is simply called
// "Key". The view points into the document and ends with a change to that name.
std::string_view KeyName(const pugi::xml_node& ANode) {
  if (SameName(ANode.name(), "Key")) {
    if (const pugi::xml_attribute Name = ANode.attribute("Name")) {
      return Name.value();
    }
  }
  return ANode.name();
}

// The first match wins, so later siblings with the same name are not reached.
pugi::xml_node FindKey(const pugi::xml_node& AParent, std::string_view AName) {
  for (pugi::xml_node Child = AParent.first_child(); Child; Child = Child.next_sibling()) {
    if (IsKey(Child) && SameName(KeyName(Child), AName)) {
      return Child;
    }
  }
  return {};
}

pugi::xml_node AppendKey(pugi::xml_node AParent, std::string_view AName) {
  // pugixml wants texts that end with a null, which a view does not promise.
  const std::string Name(AName);
  if (IsPlainXmlName(Name)) {
    return AParent.append_child(Name.c_str());
  }
  pugi::xml_node Key = AParent.append_child("Key");
  Key.append_attribute("Name").set_value(Name.c_str());
  return Key;
}

pugi::xml_node FindEntry(const pugi::xml_node& AKey, std::string_view AName) {
  for (pugi::xml_node Child = AKey.first_child(); Child; Child = Child.next_sibling()) {
    if (IsEntry(Child)) {
      const pugi::xml_attribute Name = Child.attribute("Name");
      // An entry without a Name attribute never matches, not even an empty name; one whose Name is
      // empty does.
      if (Name && SameName(Name.value(), AName)) {
        return Child;
      }
    }
  }
  return {};
}

// pugixml frees a subtree recursively, so a deeply nested file could exhaust
// the stack; taking it apart from the leaves up keeps the depth flat.
void RemoveNode(pugi::xml_node ANode) {
  pugi::xml_node Current = ANode;
  for (;;) {
    if (const pugi::xml_node Child = Current.last_child()) {
      Current = Child;
      continue;
    }
    // Back at the top with no children left, so its own removal below has nothing to recurse into.
    if (Current == ANode) {
      break;
    }
    pugi::xml_node Parent = Current.parent();
    Parent.remove_child(Current);
    Current = Parent;
  }
  ANode.parent().remove_child(ANode);
}

void RemoveChildren(pugi::xml_node ANode) {
  // The first child is fetched anew each time, because the handle of a removed node is no longer
  // valid.
  while (const pugi::xml_node Child = ANode.first_child()) {
    RemoveNode(Child);
  }
}

// A node counts as within itself; a null node is within nothing.
bool IsWithin(pugi::xml_node ANode, const pugi::xml_node& ATop) {
  for (; ANode; ANode = ANode.parent()) {
    if (ANode == ATop) {
      return true;
    }
  }
  return false;
}

} // namespace prefsxml

// --- The store -------------------------------------------------------------------------

struct TRegistryStore::TImpl {
  pugi::xml_document Document;
  // Root and Current are handles into Document, so they must be set again whenever it is reset.
  pugi::xml_node Root;
  // Null when the current key was deleted.
  pugi::xml_node Current;
  // Outlives a reread and the deletion of the key, so that Current can be looked up again by name.
  std::vector<std::string> CurrentParts;
  TFileStamp Stamp;
};

std::string RegistryStoreFileName(HKEY ARootKey) {
  std::string Folder;
  const char* Name = nullptr;
  if (ARootKey == HKEY_LOCAL_MACHINE) {
    Folder = SpecialFolderPath(CSIDL_COMMON_APPDATA);
    Name = "HKEY_LOCAL_MACHINE.xml";
  } else if (ARootKey == HKEY_CURRENT_USER) {
    Folder = SpecialFolderPath(CSIDL_APPDATA);
    Name = "HKEY_CURRENT_USER.xml";
  }
  // A root key other than the two above also ends here; the empty name later makes Change answer
  // rsNoStore.
  if (Folder.empty()) {
    return {};
  }
  // StoreFolder brings its own slash, so "/" would give "//velora/registry/".
  if (Folder == "/") {
    Folder.clear();
  }
  return Folder + StoreFolder + Name;
}

TRegistryStore::TRegistryStore() : FImpl(std::make_unique<TImpl>()) {}

TRegistryStore::~TRegistryStore() = default;

TRegistryStore::TLoadResult TRegistryStore::Load(HKEY ARootKey) {
  // A new machine-wide store is readable by other accounts, a user's store by its owner alone.
  return LoadName(RegistryStoreFileName(ARootKey), ARootKey == HKEY_LOCAL_MACHINE ? 0644u : 0600u);
}

TRegistryStore::TLoadResult TRegistryStore::LoadFile(const std::string& AFileName) {
  return LoadName(AFileName, 0600u);
}

TRegistryStore::TLoadResult TRegistryStore::LoadName(std::string AFileName, unsigned ANewFileMode) {
  // A new state also forgets the current key, which ReadFile on its own keeps by its parts.
  FImpl = std::make_unique<TImpl>();
  FFileName = std::move(AFileName);
  FNewFileMode = ANewFileMode;
  ReadFile();
  return FState;
}

void TRegistryStore::ReadFile() {
  TImpl& I = *FImpl;
  I.Document.reset();
  I.Root = {};
  I.Current = {};
  FErrorText.clear();
  FErrorCode = 0;
  // Taken before reading: a file replaced meanwhile is read again next time.
  I.Stamp = StampOf(FFileName);
  std::string Text;
  TPreferencesFileError Error;
  switch (ReadPreferencesFile(FFileName, Text, Error)) {
  // No error: reads find nothing, and the first change creates the file.
  case TPreferencesFileRead::pfMissing:
    FState = TLoadResult::lrMissing;
    return;
  case TPreferencesFileRead::pfFailed:
    FState = TLoadResult::lrMalformed;
    FErrorText = Error.Text;
    FErrorCode = Error.Code;
    return;
  case TPreferencesFileRead::pfRead:
    break;
  }
  // A parse error leaves a text but the code 0, as no system call failed.
  if (!ParseDocument(Text, I.Document, FErrorText)) {
    FState = TLoadResult::lrMalformed;
    return;
  }
  I.Root = I.Document.document_element();
  NormaliseDeclaration(I.Document);
  // Current becomes null when the path is gone from the new content, but CurrentParts stays, and a
  // later reread may find it again.
  I.Current = Walk(I.Root, I.CurrentParts, nullptr);
  FState = TLoadResult::lrLoaded;
}

void TRegistryStore::Refresh() {
  // A file that could not be used is also tried again only once its stamp differs.
  if (!FFileName.empty() && !(StampOf(FFileName) == FImpl->Stamp)) {
    ReadFile();
  }
}

// Runs one change as a transaction. AChangeOp works on the refreshed tree under the lock and must
// set its flag when it altered something, since only then is the file written; its status is
// passed on either way.
template <class AChange> TRegStatus TRegistryStore::Change(AChange&& AChangeOp) {
  if (FFileName.empty()) {
    return TRegStatus::rsNoStore;
  }
  TPreferencesFileError Error;
  // Takes Error by reference, so it reports what Error holds at the time of the call.
  auto Failed = [&](TRegStatus AStatus) {
    FErrorCode = Error.Code;
    FErrorText = Error.Text;
    return AStatus;
  };
  std::error_code FolderError;
  // Has to precede the lock, whose file lies in the same folder.
  std::filesystem::create_directories(ParentFolder(FFileName), FolderError);
  if (FolderError) {
    SetSystemError(Error, ParentFolder(FFileName), FolderError.value());
    return Failed(TRegStatus::rsWriteFailed);
  }
  TStoreLock Lock;
  if (!Lock.Acquire(FFileName + ".lock", FNewFileMode, Error)) {
    return Failed(TRegStatus::rsWriteFailed);
  }
  // Only now, with the lock held, can no other writer of this class come between reading and
  // saving; refreshing earlier could overwrite its change.
  Refresh();
  // A file that cannot be understood is not overwritten. The error fields still hold what ReadFile
  // found.
  if (FState == TLoadResult::lrMalformed) {
    return TRegStatus::rsReadFailed;
  }
  TImpl& I = *FImpl;
  // A missing store begins as an empty Preferences element. CurrentParts is walked again, so an
  // empty path makes the new root current.
  if (!I.Root) {
    I.Document.reset();
    NormaliseDeclaration(I.Document);
    I.Root = I.Document.append_child("Preferences");
    I.Current = Walk(I.Root, I.CurrentParts, nullptr);
  }
  bool Changed = false;
  const TRegStatus Status = AChangeOp(Changed);
  if (!Changed) {
    return Status;
  }
  std::string Text;
  if (!SaveDocument(I.Document, Text)) {
    Error.Kind = TPreferencesFileError::TKind::fkTooLarge;
    Error.Text = FFileName + ": file too large";
  }
  if (Error.Kind != TPreferencesFileError::TKind::fkNone ||
      !WritePreferencesFile(FFileName, Text, FNewFileMode, Error)) {
    // Drops the change from memory. ReadFile clears the error fields, so the write error is put
    // back from Error afterwards.
    ReadFile(); // back to what the file holds
    return Failed(TRegStatus::rsWriteFailed);
  }
  // Taken while the lock is still held, so the store's own save does not cause a reread.
  I.Stamp = StampOf(FFileName);
  FState = TLoadResult::lrLoaded;
  return Status;
}

// A path without a leading backslash starts at the current key. On failure the current key and its
// path stay as they were.
bool TRegistryStore::OpenKey(std::string_view AKey) {
  Refresh();
  TImpl& I = *FImpl;
  const TKeyPath Path = SplitKeyPath(AKey);
  const pugi::xml_node Node = Walk(Path.FromRoot ? I.Root : I.Current, Path.Parts, nullptr);
  if (!Node) {
    return false;
  }
  if (Path.FromRoot) {
    I.CurrentParts.clear();
  }
  // The views are copied into strings here, as the caller's text may not last.
  I.CurrentParts.insert(I.CurrentParts.end(), Path.Parts.begin(), Path.Parts.end());
  I.Current = Node;
  return true;
}

TRegStatus TRegistryStore::CreateKey(std::string_view AKey, bool AMakeCurrent) {
  return Change([&](bool& AChanged) {
    TImpl& I = *FImpl;
    const TKeyPath Path = SplitKeyPath(AKey);
    // The flag is set only if a part had to be made, so creating an existing key writes nothing.
    const pugi::xml_node Node = Walk(Path.FromRoot ? I.Root : I.Current, Path.Parts, &AChanged);
    if (!Node) {
      return TRegStatus::rsNotFound;
    }
    if (AMakeCurrent) {
      if (Path.FromRoot) {
        I.CurrentParts.clear();
      }
      I.CurrentParts.insert(I.CurrentParts.end(), Path.Parts.begin(), Path.Parts.end());
      I.Current = Node;
    }
    return TRegStatus::rsOk;
  });
}

bool TRegistryStore::KeyExists(std::string_view AKey) {
  Refresh();
  const TKeyPath Path = SplitKeyPath(AKey);
  return !Walk(Path.FromRoot ? FImpl->Root : FImpl->Current, Path.Parts, nullptr).empty();
}

TRegStatus TRegistryStore::DeleteKey(std::string_view AKey) {
  return Change([&](bool& AChanged) {
    TImpl& I = *FImpl;
    const TKeyPath Path = SplitKeyPath(AKey);
    // Without parts the path means the root or the current key itself, and neither can be deleted
    // this way.
    if (Path.Parts.empty()) {
      return TRegStatus::rsNotFound;
    }
    const pugi::xml_node Node = Walk(Path.FromRoot ? I.Root : I.Current, Path.Parts, nullptr);
    if (!Node) {
      return TRegStatus::rsNotFound;
    }
    // Has to be asked before the removal, while the nodes still exist. It also covers the case
    // where the current key lies somewhere below the deleted one.
    if (IsWithin(I.Current, Node)) {
      I.Current = {};
    }
    RemoveNode(Node);
    AChanged = true;
    return TRegStatus::rsOk;
  });
}

// Returns to the root without looking at the file; the next read or change does that.
void TRegistryStore::CloseKey() {
  FImpl->CurrentParts.clear();
  FImpl->Current = FImpl->Root;
}

// Joins the names without a leading backslash, so the root gives an empty text. The path is still
// given when the key itself no longer exists.
std::string TRegistryStore::CurrentPath() const {
  std::string Path;
  for (const std::string& Part : FImpl->CurrentParts) {
    if (!Path.empty()) {
      Path += '\\';
    }
    Path += Part;
  }
  return Path;
}

bool TRegistryStore::HasSubKeys() {
  Refresh();
  // A deleted current key is a null node, which has no children, so the answer is then false.
  for (pugi::xml_node Child = FImpl->Current.first_child(); Child; Child = Child.next_sibling()) {
    if (IsKey(Child)) {
      return true;
    }
  }
  return false;
}

std::vector<std::string> TRegistryStore::GetKeyNames() {
  Refresh();
  std::vector<std::string> Names;
  for (pugi::xml_node Child = FImpl->Current.first_child(); Child; Child = Child.next_sibling()) {
    if (IsKey(Child)) {
      Names.emplace_back(KeyName(Child));
    }
  }
  return Names;
}

std::vector<std::string> TRegistryStore::GetValueNames() {
  Refresh();
  std::vector<std::string> Names;
  for (pugi::xml_node Child = FImpl->Current.first_child(); Child; Child = Child.next_sibling()) {
    if (IsEntry(Child)) {
      // An entry without a Name could not be read by name, so it is not listed.
      if (const pugi::xml_attribute Name = Child.attribute("Name")) {
        Names.emplace_back(Name.value());
      }
    }
  }
  return Names;
}

bool TRegistryStore::ValueExists(std::string_view AName) {
  Refresh();
  return !FindEntry(FImpl->Current, AName).empty();
}

bool TRegistryStore::ReadValue(std::string_view AName, TRegValue& AValue) {
  Refresh();
  const pugi::xml_node Entry = FindEntry(FImpl->Current, AName);
  if (!Entry) {
    return false;
  }
  AValue.DataType = DataTypeOf(Entry);
  // Binary data stands as text inside the element, other types in the Value attribute. A missing
  // attribute or text reads as empty, and an unknown type is still returned with its Value.
  AValue.Text = AValue.DataType == TRegDataType::rdBinary ? Entry.text().get()
                                                          : Entry.attribute("Value").value();
  return true;
}

TRegStatus TRegistryStore::WriteValue(std::string_view AName, const TRegValue& AValue) {
  // Checked before Change, so a refused value touches neither the lock nor the file.
  const char* TypeName = DataTypeName(AValue.DataType);
  if (TypeName == nullptr) {
    return TRegStatus::rsNotFound; // a value of unknown kind cannot be written
  }
  return Change([&](bool& AChanged) {
    // Fetched inside the operation, because the refresh in Change may have replaced all nodes.
    pugi::xml_node Key = FImpl->Current;
    if (!Key) {
      return TRegStatus::rsNotFound;
    }
    pugi::xml_node Entry = FindEntry(Key, AName);
    if (!Entry) {
      Entry = Key.append_child("Entry");
      Entry.append_attribute("Name").set_value(std::string(AName).c_str());
    }
    pugi::xml_attribute Type = Entry.attribute("Type");
    if (!Type) {
      // Keeps the attributes in the order Name, Type, Value.
      Type = Entry.attribute("Name") ? Entry.insert_attribute_after("Type", Entry.attribute("Name"))
                                     : Entry.prepend_attribute("Type");
    }
    Type.set_value(TypeName);
    // Removes the old content, so that no binary text stays behind when the type changes or new
    // text is added.
    RemoveChildren(Entry);
    // pugixml takes texts up to the first null, so the cut is made here, and the test for an empty
    // binary value sees what would be stored.
    const std::string Text = AValue.Text.substr(0, AValue.Text.find('\0'));
    if (AValue.DataType == TRegDataType::rdBinary) {
      Entry.remove_attribute("Value");
      // An empty binary value leaves an entry without content, which ReadValue gives back as an
      // empty text.
      if (!Text.empty()) {
        Entry.append_child(pugi::node_pcdata).set_value(Text.c_str());
      }
    } else {
      pugi::xml_attribute Value = Entry.attribute("Value");
      if (!Value) {
        Value = Entry.append_attribute("Value");
      }
      Value.set_value(Text.c_str());
    }
    AChanged = true;
    return TRegStatus::rsOk;
  });
}

TRegStatus TRegistryStore::DeleteValue(std::string_view AName) {
  return Change([&](bool& AChanged) {
    // With the current key deleted the search finds nothing, and the result is rsNotFound with no
    // write.
    const pugi::xml_node Entry = FindEntry(FImpl->Current, AName);
    if (!Entry) {
      return TRegStatus::rsNotFound;
    }
    RemoveNode(Entry);
    AChanged = true;
    return TRegStatus::rsOk;
  });
}

} // namespace velora::platform
