// The registry of the system on Linux: a small store of XML files.
//
// Each root key the store keeps is one file, in the XML preferences form:
//
//   HKEY_LOCAL_MACHINE  <common application data>/velora/registry/HKEY_LOCAL_MACHINE.xml
//   HKEY_CURRENT_USER   <user application data>/velora/registry/HKEY_CURRENT_USER.xml
//
// (the folders of CSIDL_COMMON_APPDATA and CSIDL_APPDATA, see SpecialFolders.h,
// so VELORA_COMMON_APPDATA_DIR and VELORA_APPDATA_DIR move the files too). The
// other root keys have no store: their keys never open and cannot be created.
//
// File form:
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <Preferences>
//     <Software>
//       <Key Name="Halden Systems">
//         <Key Name="velora 6">
//           <Server>
//             <Entry Name="BinFolder" Type="String" Value="/opt/velora/bin" />
//             <Entry Name="Port" Type="Integer" Value="8100" />
//             <Entry Name="Blob" Type="Binary">AAEC</Entry>
//           </Server>
//   ...
//
// - The root element (whatever its name) is the root key. A key is a child
//   element other than "Entry"; its name is the "Name" attribute of a "Key"
//   element, else the element's name. Keys are written as elements of their own
//   name when that is a plain XML name ([A-Za-z_][A-Za-z0-9_.-]*, and not
//   "Entry"), else in the "Key" form, so every key name gives a well-formed file.
// - A value is an "Entry" element with the attributes "Name" and "Type" and,
//   except for binary data, "Value" with the value's text. Types: "String",
//   "ExpandString", "Integer" (32-bit, decimal text), "Binary" (Base64 text as
//   the element's content). An entry without "Type" is a string, so a plain
//   preferences file reads as strings; any other type reads as unknown.
// - Key and value names, and the element names "Entry" and "Key", match without
//   regard to case (ASCII letters); the first match in document order wins.
//
// Key paths are registry paths: parts separated by "\"; a leading "\" starts at
// the root key, any other path at the current key; empty parts are skipped.
// Texts are UTF-8; a text ends at its first zero byte, as registry strings do.
//
// The store is live, as the registry is: every operation first takes up what
// another store object or process has saved since (the file is compared by
// identity, size and time), and every change is saved at once. A change locks
// "<file>.lock" (flock) around reading, changing and saving, so two writers never
// lose each other's values; the file itself is replaced atomically (temporary
// file, flushed, renamed), so a crash never leaves half a file. A store file
// that exists but cannot be read is never overwritten: changes are refused. The
// per-user file is created owner-only (0600), the machine-wide one 0644; an
// existing file keeps its mode. A store file larger than 16 MiB counts as
// unreadable.
//
// One store object belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pugi {
class xml_document;
class xml_node;
} // namespace pugi

namespace velora::platform {

// The predefined root keys, with their Windows values.
using HKEY = std::uint32_t;
inline constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;
inline constexpr HKEY HKEY_USERS = 0x80000003u;
inline constexpr HKEY HKEY_CURRENT_CONFIG = 0x80000005u;

// Access rights of opened keys, with their Windows values. The store itself
// does not check them; the registry class does (foundation/TesselRegistry.h).
inline constexpr std::uint32_t KEY_QUERY_VALUE = 0x0001u;
inline constexpr std::uint32_t KEY_SET_VALUE = 0x0002u;
inline constexpr std::uint32_t KEY_CREATE_SUB_KEY = 0x0004u;
inline constexpr std::uint32_t KEY_ENUMERATE_SUB_KEYS = 0x0008u;
inline constexpr std::uint32_t KEY_NOTIFY = 0x0010u;
inline constexpr std::uint32_t KEY_CREATE_LINK = 0x0020u;
inline constexpr std::uint32_t KEY_READ = 0x00020019u;
inline constexpr std::uint32_t KEY_WRITE = 0x00020006u;
inline constexpr std::uint32_t KEY_EXECUTE = KEY_READ;
inline constexpr std::uint32_t KEY_ALL_ACCESS = 0x000F003Fu;

// The kinds of value, as the platform's registry class names them.
enum class TRegDataType : std::uint8_t { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

struct TRegValue {
  TRegDataType DataType = TRegDataType::rdUnknown;
  // The "Value" attribute, or for binary data the element's Base64 text.
  std::string Text;
};

// The file of a root key's store; empty for a root key without a store or when
// its folder is unknown.
std::string RegistryStoreFileName(HKEY ARootKey);

// The outcome of an operation that may change the store.
enum class TRegStatus : std::uint8_t {
  rsOk,
  rsNotFound,    // the key or value does not exist (or the current key was deleted)
  rsNoStore,     // the root key has no store
  rsReadFailed,  // the store file exists but cannot be read: nothing was changed
  rsWriteFailed, // the change could not be saved: the store is as it was
};

class TRegistryStore {
public:
  enum class TLoadResult : std::uint8_t {
    lrLoaded,   // the file was read
    lrMissing,  // there is no file (or no store for the root key): an empty store
    lrMalformed // the file exists but cannot be read or is no well-formed XML
  };

  TRegistryStore();
  ~TRegistryStore();
  TRegistryStore(const TRegistryStore&) = delete;
  TRegistryStore& operator=(const TRegistryStore&) = delete;

  // Loads the store of a root key, replacing what was loaded; the current key
  // becomes the root.
  TLoadResult Load(HKEY ARootKey);
  TLoadResult LoadFile(const std::string& AFileName);
  // The state of the file as last read (operations read it again when it changed).
  TLoadResult State() const noexcept { return FState; }
  // The file, and after a failure what was wrong: the Windows code of the failed
  // system call (0 when the content was at fault) and a diagnostic text.
  const std::string& FileName() const noexcept { return FFileName; }
  const std::string& ErrorText() const noexcept { return FErrorText; }
  std::uint32_t ErrorCode() const noexcept { return FErrorCode; }

  // --- Keys ---
  // Makes an existing key current; false (current key unchanged) when it does
  // not exist.
  bool OpenKey(std::string_view AKey);
  // Creates the missing parts of a key and saves; with AMakeCurrent the key
  // becomes current. rsOk also when the key existed already.
  TRegStatus CreateKey(std::string_view AKey, bool AMakeCurrent);
  bool KeyExists(std::string_view AKey);
  // Removes a key with everything below it and saves. The root key cannot be
  // removed (rsNotFound for "" and "\"). When the current key was inside, it no
  // longer exists: its values read as missing and writes to it give rsNotFound.
  TRegStatus DeleteKey(std::string_view AKey);
  // Back to the root key.
  void CloseKey();
  // The current key's path from the root, parts joined by "\" as they were given.
  std::string CurrentPath() const;
  // Sub-keys of the current key (values do not count).
  bool HasSubKeys();
  std::vector<std::string> GetKeyNames();
  std::vector<std::string> GetValueNames();

  // --- Values of the current key ---
  bool ValueExists(std::string_view AName);
  // A value of the current key; false when there is none.
  bool ReadValue(std::string_view AName, TRegValue& AValue);
  // Creates or replaces a value (its type too) and saves.
  TRegStatus WriteValue(std::string_view AName, const TRegValue& AValue);
  TRegStatus DeleteValue(std::string_view AName);

private:
  struct TImpl;
  template <class AChange> TRegStatus Change(AChange&& AChangeOp);
  void Refresh();
  void ReadFile();
  TLoadResult LoadName(std::string AFileName, unsigned ANewFileMode);

  std::unique_ptr<TImpl> FImpl;
  std::string FFileName;
  std::string FErrorText;
  std::uint32_t FErrorCode = 0;
  unsigned FNewFileMode = 0600;
  TLoadResult FState = TLoadResult::lrMissing;
};

// --- The XML preferences form ----------------------------------------------------
//
// Shared by the registry store and the XML preferences (foundation), so both
// read and write one form: whole-file reads with the size checked before
// anything is allocated, atomic saves, and the element rules above. Nothing here
// recurses over the tree, so no nesting depth of a file from outside can exhaust
// the stack.

inline constexpr std::int64_t MaxPreferencesFileSize = 16 * 1024 * 1024;

enum class TPreferencesFileRead : std::uint8_t { pfRead, pfMissing, pfFailed };

struct TPreferencesFileError {
  enum class TKind : std::uint8_t {
    fkNone,
    fkSystem,     // a system call failed: Code is its Windows code
    fkNotRegular, // the name is a folder or a device
    fkTooLarge    // more than MaxPreferencesFileSize bytes
  };
  TKind Kind = TKind::fkNone;
  std::uint32_t Code = 0;
  std::string Text; // diagnostic (English), for logs
};

// Reads a whole regular file; pfMissing when there is none (or AFileName is empty).
TPreferencesFileRead ReadPreferencesFile(const std::string& AFileName, std::string& AText,
                                         TPreferencesFileError& AError);
// Replaces the file by AText: a temporary file in the same folder is written,
// flushed to disk and renamed over it, so readers see the old or the new text and
// never a part. A symbolic link is followed (its target is replaced). An existing
// file keeps its mode; a new one gets ANewFileMode (less the umask). The folder
// must exist.
bool WritePreferencesFile(const std::string& AFileName, std::string_view AText,
                          unsigned ANewFileMode, TPreferencesFileError& AError);

namespace prefsxml {

// Parses a whole file's text (comments, processing instructions and the
// declaration are kept); false with a diagnostic when it is no well-formed XML
// or has no root element.
bool ParseDocument(std::string_view AText, pugi::xml_document& ADocument, std::string& AError);
// Makes the document start with the declaration of version 1.0 in UTF-8.
void NormaliseDeclaration(pugi::xml_document& ADocument);
// The document as written to a file: UTF-8, indented by two blanks, except
// where indenting a deeply nested document would blow it up beyond the file
// limit (then without indentation). False when even that exceeds
// MaxPreferencesFileSize: such a file could not be read back.
bool SaveDocument(const pugi::xml_document& ADocument, std::string& AText);

// ASCII folding comparison of UTF-8 texts.
bool SameName(std::string_view A, std::string_view B);
// An "Entry" element (a value).
bool IsEntry(const pugi::xml_node& ANode);
// An element other than "Entry" (a key).
bool IsKey(const pugi::xml_node& ANode);
// The name of a key element.
std::string_view KeyName(const pugi::xml_node& ANode);
// The first key child of that name, or a null node.
pugi::xml_node FindKey(const pugi::xml_node& AParent, std::string_view AName);
// Appends a key in the element or the "Key" form.
pugi::xml_node AppendKey(pugi::xml_node AParent, std::string_view AName);
// The first "Entry" child whose "Name" is AName, or a null node.
pugi::xml_node FindEntry(const pugi::xml_node& AKey, std::string_view AName);
// Removes the node with its subtree.
void RemoveNode(pugi::xml_node ANode);
// Removes every child node (element content, text, comments).
void RemoveChildren(pugi::xml_node ANode);
// Whether ANode is ATop or below it.
bool IsWithin(pugi::xml_node ANode, const pugi::xml_node& ATop);

} // namespace prefsxml

} // namespace velora::platform
