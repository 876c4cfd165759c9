// The registry class: typed access to the keys and values of the registry store
// (platform/RegistryStore.h), as the run-time library's registry class offered it.
//
// Value kinds are kept: integers and Booleans are 32-bit integer values, strings
// string values, floating-point numbers and date-times the 8 bytes of the double,
// currency amounts the 8 bytes of the 64-bit scaled integer, binary data binary
// values (multi-byte values little-endian). A read finds the kind it expects or
// raises ERegistryException ("Ungültiger Datentyp für '%s'"); a missing value
// raises too, except for ReadBinaryData, which reports 0 bytes.
//
// Access rights: the rights given at creation (or SetAccess) hold for every key
// opened afterwards. Reading values needs KEY_QUERY_VALUE, writing and deleting
// values and deleting keys KEY_SET_VALUE, creating keys KEY_CREATE_SUB_KEY, and
// listing sub-keys KEY_ENUMERATE_SUB_KEYS. Beyond that the files' own permissions
// decide (the machine-wide store is writable only where its folder is). Security
// descriptors, notification, links and the 32/64-bit views of the Windows
// registry have no counterpart here.
//
// Changes are saved at once; failures to save, and a store file that exists but
// cannot be read, raise ERegistryException naming the file. One registry object
// belongs to one thread at a time; objects on the same root key see each
// other's saved changes.
#pragma once

#include "foundation/TesselClasses.h"
#include "foundation/TesselExceptions.h"
#include "foundation/TesselStringList.h"
#include "foundation/TesselSysDates.h"
#include "platform/RegistryStore.h"

namespace velora {

using platform::HKEY;
using platform::HKEY_CLASSES_ROOT;
using platform::HKEY_CURRENT_CONFIG;
using platform::HKEY_CURRENT_USER;
using platform::HKEY_LOCAL_MACHINE;
using platform::HKEY_USERS;
using platform::KEY_ALL_ACCESS;
using platform::KEY_CREATE_SUB_KEY;
using platform::KEY_ENUMERATE_SUB_KEYS;
using platform::KEY_EXECUTE;
using platform::KEY_QUERY_VALUE;
using platform::KEY_READ;
using platform::KEY_SET_VALUE;
using platform::KEY_WRITE;
using platform::TRegDataType;

VELORA_RESOURCESTRING(SInvalidRegType, u"Ung\u00FCltiger Datentyp f\u00FCr '%s'");
VELORA_RESOURCESTRING(SRegGetDataFailed, u"Datenwert f\u00FCr '%s' kann nicht gelesen werden");
VELORA_RESOURCESTRING(SRegSetDataFailed, u"Datenwert f\u00FCr '%s' kann nicht gesetzt werden");
VELORA_RESOURCESTRING(SRegCreateFailed, u"Schl\u00FCssel '%s' kann nicht erstellt werden");
VELORA_RESOURCESTRING(SRegistryStoreError,
                      u"Die Registrierungsdatei \"%s\" kann nicht gelesen werden: %s");
VELORA_RESOURCESTRING(SRegistryStoreWriteError,
                      u"Die Registrierungsdatei \"%s\" kann nicht geschrieben werden: %s");

// The registry's error (a value of the wrong kind, a missing value, a refused
// change, an unreadable or unwritable store file).
VELORA_DECLARE_EXCEPTION(ERegistryException, Exception);

class TRegistry {
public:
  // HKEY_CURRENT_USER with KEY_ALL_ACCESS.
  TRegistry();
  explicit TRegistry(std::uint32_t AAccess);
  TRegistry(HKEY ARootKey, std::uint32_t AAccess);
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;
  ~TRegistry();

  HKEY RootKey() const noexcept { return FRootKey; }
  // Closes the current key and loads the other root key's store.
  void SetRootKey(HKEY ARootKey);
  std::uint32_t Access() const noexcept { return FAccess; }
  void SetAccess(std::uint32_t AAccess) noexcept { FAccess = AAccess; }
  // The current key's path below the root key, without a leading "\".
  UString CurrentPath() const;

  // Key paths: "\" separates the parts; a path that starts with "\" is taken
  // from the root key, any other from the current key.
  //
  // Makes the key current; with CanCreate its missing parts are created. False
  // when it does not exist and may not (or cannot: no store, no
  // KEY_CREATE_SUB_KEY) be created. A store that cannot be read or saved raises
  // when a key would be created.
  bool OpenKey(UStringView Key, bool CanCreate);
  // Creates the key without changing the current key; raises when it cannot.
  bool CreateKey(UStringView Key);
  // Back to the root key.
  void CloseKey();
  bool KeyExists(UStringView Key);
  // Removes the key with everything below it; false when it does not exist.
  bool DeleteKey(UStringView Key);
  // Sub-keys of the current key (values do not count).
  bool HasSubKeys();
  // The list is cleared first.
  void GetKeyNames(TStrings& Strings);
  void GetValueNames(TStrings& Strings);

  bool ValueExists(UStringView Name);
  // False when there is no such value.
  bool DeleteValue(UStringView Name);

  // String and expandable string values.
  UString ReadString(UStringView Name);
  std::int32_t ReadInteger(UStringView Name);
  bool ReadBool(UStringView Name);
  double ReadFloat(UStringView Name);
  TCurrency ReadCurrency(UStringView Name);
  TDateTime ReadDateTime(UStringView Name);
  // Copies at most BufSize bytes of a binary value to Buffer and returns the
  // size of the value (0 when there is none).
  std::int32_t ReadBinaryData(UStringView Name, void* Buffer, std::int32_t BufSize);

  // Writing creates the value or replaces it, its kind included.
  void WriteString(UStringView Name, UStringView Value);
  void WriteExpandString(UStringView Name, UStringView Value);
  void WriteInteger(UStringView Name, std::int32_t Value);
  void WriteBool(UStringView Name, bool Value);
  void WriteFloat(UStringView Name, double Value);
  void WriteCurrency(UStringView Name, TCurrency Value);
  void WriteDateTime(UStringView Name, TDateTime Value);
  void WriteBinaryData(UStringView Name, const void* Buffer, std::int32_t BufSize);

private:
  void LoadStore();
  bool Allowed(std::uint32_t ARight) const noexcept { return (FKeyAccess & ARight) == ARight; }
  // Raises for a status other than rsOk; ANotFound is the message for rsNotFound
  // and rsNoStore.
  void Check(platform::TRegStatus AStatus, const TResString& ANotFound, UStringView AName);
  [[noreturn]] void RaiseStoreError(platform::TRegStatus AStatus);
  platform::TRegValue GetValue(UStringView Name, TRegDataType AType);
  std::uint64_t GetQWord(UStringView Name);
  void PutValue(UStringView Name, TRegDataType AType, std::string AText);
  void PutQWord(UStringView Name, std::uint64_t AValue);

  platform::TRegistryStore FStore;
  HKEY FRootKey = HKEY_CURRENT_USER;
  std::uint32_t FAccess = KEY_ALL_ACCESS;
  std::uint32_t FKeyAccess = KEY_ALL_ACCESS; // the rights of the current key
};

} // namespace velora
