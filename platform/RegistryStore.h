// The registry of the system on Linux: a small store of XML files.
//
// Each root key the store keeps is one file, in the XML preferences form:
//
//   HKEY_LOCAL_MACHINE  <common application data>/velora/registry/HKEY_LOCAL_MACHINE.xml
//   HKEY_CURRENT_USER   <user application data>/velora/registry/HKEY_CURRENT_USER.xml
//
// (the folders of CSIDL_COMMON_APPDATA and CSIDL_APPDATA, see SpecialFolders.h,
// so VELORA_COMMON_APPDATA_DIR and VELORA_APPDATA_DIR move the files too). The
// other root keys have no store: their keys never open.
//
// File form:
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <Preferences>
//     <Software>
//       <Key Name="Halden Systems">
//         <Key Name="velora 6">
//           <Server>
//             <Entry Name="BinFolder" Type="String" Value="/opt/velora/bin"/>
//             <Entry Name="Port" Type="Integer" Value="8100"/>
//             <Entry Name="Blob" Type="Binary">AAEC</Entry>
//           </Server>
//   ...
//
// - The root element (whatever its name) is the root key. A key is a child
//   element; its name is its "Name" attribute when it has one, else the
//   element's name (key names that are no XML names, such as names with blanks,
//   need the attribute form). Elements named "Entry" are always values.
// - A value is an "Entry" element with the attributes "Name" and "Type" and,
//   except for binary data, "Value" with the value's text. Types: "String",
//   "ExpandString", "Integer" (32-bit, decimal text), "Binary" (Base64 text as
//   the element's content). An entry without "Type" is a string, so a plain
//   preferences file reads as strings; any other type reads as unknown.
// - Key and value names match without regard to case (ASCII letters), the first
//   match in document order wins.
//
// Key paths are registry paths: parts separated by "\"; a leading "\" starts at
// the root key, any other path at the current key; empty parts are skipped. The
// reader never writes; a store file larger than 16 MiB counts as unreadable.
// Texts are UTF-8.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace velora::platform {

// The predefined root keys, with their Windows values.
using HKEY = std::uint32_t;
inline constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;
inline constexpr HKEY HKEY_USERS = 0x80000003u;
inline constexpr HKEY HKEY_CURRENT_CONFIG = 0x80000005u;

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

class TRegistryStoreReader {
public:
  enum class TLoadResult : std::uint8_t {
    lrLoaded,   // the file was read
    lrMissing,  // there is no file (or no store for the root key): an empty store
    lrMalformed // the file exists but cannot be read or is no well-formed XML
  };

  TRegistryStoreReader();
  ~TRegistryStoreReader();
  TRegistryStoreReader(const TRegistryStoreReader&) = delete;
  TRegistryStoreReader& operator=(const TRegistryStoreReader&) = delete;

  // Loads the store of a root key, replacing what was loaded; the current key
  // becomes the root.
  TLoadResult Load(HKEY ARootKey);
  TLoadResult LoadFile(const std::string& AFileName);
  // The file last loaded and, after lrMalformed, what was wrong with it.
  const std::string& FileName() const noexcept { return FFileName; }
  const std::string& ErrorText() const noexcept { return FErrorText; }

  // Makes a key current; false (current key unchanged) when it does not exist.
  bool OpenKey(std::string_view AKey);
  // A value of the current key; false when there is none.
  bool ReadValue(std::string_view AName, TRegValue& AValue) const;

private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
  std::string FFileName;
  std::string FErrorText;
};

} // namespace velora::platform
