/*
 * Reads and writes typed values through a store that holds each value as a kind and a text:
 * integers as decimal digits, binary data and 8-byte numbers as Base64. Typed reads go through
 * GetValue, writes through PutValue; both test the current key's rights before touching the store,
 * and ReadBinaryData makes the same test itself. Store statuses become exceptions in Check and
 * RaiseStoreError, while some key operations report a refusal or an absence as false. FAccess is
 * what the next opened key gets, FKeyAccess what the current key has.
 */
#include "foundation/TesselRegistry.h"

#include "foundation/TesselBase64.h"
#include "platform/Win32Errors.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace velora {

namespace {

using platform::TRegStatus;
using platform::TRegValue;

// Why the store failed: the system's text for a failed call, else the diagnostic.
UString StoreCause(const platform::TRegistryStore& AStore) {
  // The system text can come out empty after cleaning; the store's own diagnostic then serves, as
  // it does for error code 0.
  if (AStore.ErrorCode() != 0) {
    UString Text = CleanSystemMessage(platform::SysErrorMessage(AStore.ErrorCode()));
    if (!Text.empty()) {
      return Text;
    }
  }
  return FromUtf8(AStore.ErrorText());
}

} // namespace

TRegistry::TRegistry() : TRegistry(HKEY_CURRENT_USER, KEY_ALL_ACCESS) {}

TRegistry::TRegistry(std::uint32_t AAccess) : TRegistry(HKEY_CURRENT_USER, AAccess) {}

TRegistry::TRegistry(HKEY ARootKey, std::uint32_t AAccess)
    : FRootKey(ARootKey), FAccess(AAccess), FKeyAccess(AAccess) {
  LoadStore();
}

TRegistry::~TRegistry() = default;

void TRegistry::LoadStore() {
  // A store file that cannot be read is reported by the operations that need it.
  FStore.Load(FRootKey);
  // Loading starts afresh at the root key, so rights set by SetAccess since the last key was
  // opened take effect here.
  FKeyAccess = FAccess;
}

void TRegistry::SetRootKey(HKEY ARootKey) {
  // Must be set before LoadStore, which picks the store by FRootKey.
  FRootKey = ARootKey;
  LoadStore();
}

UString TRegistry::CurrentPath() const {
  return FromUtf8(FStore.CurrentPath());
}

void TRegistry::RaiseStoreError(TRegStatus AStatus) {
  // Any status other than rsReadFailed gets the write message, so callers pass only the two
  // failure statuses.
  throw ERegistryException(AStatus == TRegStatus::rsReadFailed ? SRegistryStoreError
                                                               : SRegistryStoreWriteError,
                           {FromUtf8(FStore.FileName()), StoreCause(FStore)});
}

void TRegistry::Check(TRegStatus AStatus, const TResString& ANotFound, UStringView AName) {
  switch (AStatus) {
  case TRegStatus::rsOk:
    return;
  case TRegStatus::rsNotFound:
  case TRegStatus::rsNoStore:
    throw ERegistryException(ANotFound, {AName});
  case TRegStatus::rsReadFailed:
  case TRegStatus::rsWriteFailed:
    // Read and write failures leave the switch for RaiseStoreError, which never returns; Check
    // therefore returns only on rsOk.
    break;
  }
  RaiseStoreError(AStatus);
}

// --- Keys ------------------------------------------------------------------------------

bool TRegistry::OpenKey(UStringView Key, bool CanCreate) {
  const std::string Path = ToUtf8(Key);
  // An existing key opens whatever the rights are; they are tested later, by each operation on it.
  if (FStore.OpenKey(Path)) {
    FKeyAccess = FAccess;
    return true;
  }
  // Tests FAccess and not FKeyAccess: the rights for newly opened keys decide, even if the current
  // key was opened with others.
  if (!CanCreate || (FAccess & KEY_CREATE_SUB_KEY) == 0) {
    return false;
  }
  // Passes true because the new key is to become current; CreateKey passes false and leaves
  // FKeyAccess alone.
  const TRegStatus Status = FStore.CreateKey(Path, true);
  switch (Status) {
  case TRegStatus::rsOk:
    FKeyAccess = FAccess;
    return true;
  case TRegStatus::rsNotFound:
  case TRegStatus::rsNoStore:
    return false;
  case TRegStatus::rsReadFailed:
  case TRegStatus::rsWriteFailed:
    break;
  }
  RaiseStoreError(Status);
}

// The result is true whenever the call returns; each failure raises instead.
bool TRegistry::CreateKey(UStringView Key) {
  if ((FAccess & KEY_CREATE_SUB_KEY) == 0) {
    throw ERegistryException(SRegCreateFailed, {Key});
  }
  Check(FStore.CreateKey(ToUtf8(Key), false), SRegCreateFailed, Key);
  return true;
}

void TRegistry::CloseKey() {
  FStore.CloseKey();
  FKeyAccess = FAccess;
}

bool TRegistry::KeyExists(UStringView Key) {
  return FStore.KeyExists(ToUtf8(Key));
}

bool TRegistry::DeleteKey(UStringView Key) {
  // A missing right gives false, just as a missing key does, so callers cannot tell the two apart
  // from the result.
  if (!Allowed(KEY_SET_VALUE)) {
    return false;
  }
  const TRegStatus Status = FStore.DeleteKey(ToUtf8(Key));
  if (Status == TRegStatus::rsNotFound || Status == TRegStatus::rsNoStore) {
    return false;
  }
  // The not-found statuses have already returned, so only a store failure can raise here.
  Check(Status, SRegCreateFailed, Key);
  return true;
}

bool TRegistry::HasSubKeys() {
  return Allowed(KEY_ENUMERATE_SUB_KEYS) && FStore.HasSubKeys();
}

void TRegistry::GetKeyNames(TStrings& Strings) {
  Strings.Clear();
  // Without the right the list stays empty and nothing is raised.
  if (Allowed(KEY_ENUMERATE_SUB_KEYS)) {
    for (const std::string& Name : FStore.GetKeyNames()) {
      Strings.Add(FromUtf8(Name));
    }
  }
}

void TRegistry::GetValueNames(TStrings& Strings) {
  Strings.Clear();
  if (Allowed(KEY_QUERY_VALUE)) {
    for (const std::string& Name : FStore.GetValueNames()) {
      Strings.Add(FromUtf8(Name));
    }
  }
}

// --- Values ----------------------------------------------------------------------------

bool TRegistry::ValueExists(UStringView Name) {
  return Allowed(KEY_QUERY_VALUE) && FStore.ValueExists(ToUtf8(Name));
}

bool TRegistry::DeleteValue(UStringView Name) {
  if (!Allowed(KEY_SET_VALUE)) {
    return false;
  }
  const TRegStatus Status = FStore.DeleteValue(ToUtf8(Name));
  if (Status == TRegStatus::rsNotFound || Status == TRegStatus::rsNoStore) {
    return false;
  }
  Check(Status, SRegSetDataFailed, Name);
  return true;
}

TRegValue TRegistry::GetValue(UStringView Name, TRegDataType AType) {
  if (!Allowed(KEY_QUERY_VALUE)) {
    throw ERegistryException(SRegGetDataFailed, {Name});
  }
  TRegValue Value;
  if (!FStore.ReadValue(ToUtf8(Name), Value)) {
    // A failed read alone does not tell a missing value from a malformed store file; the state
    // does, and the latter is reported with the file's name.
    if (FStore.State() == platform::TRegistryStore::TLoadResult::lrMalformed) {
      RaiseStoreError(TRegStatus::rsReadFailed);
    }
    throw ERegistryException(SRegGetDataFailed, {Name});
  }
  // The allowance is one-way: asking for rdString also accepts rdExpandString, whose text is
  // returned unexpanded; every other kind must match exactly.
  const bool Fits = Value.DataType == AType || (AType == TRegDataType::rdString &&
                                                Value.DataType == TRegDataType::rdExpandString);
  if (!Fits) {
    throw ERegistryException(SInvalidRegType, {Name});
  }
  return Value;
}

std::uint64_t TRegistry::GetQWord(UStringView Name) {
  const std::vector<std::uint8_t> Bytes = Base64Decode(GetValue(Name, TRegDataType::rdBinary).Text);
  // A binary value of any other length is no 8-byte number and counts as a wrong kind.
  if (Bytes.size() != 8) {
    throw ERegistryException(SInvalidRegType, {Name});
  }
  std::uint64_t Result = 0;
  // Runs from index 7 down to 0, so the first byte ends lowest: bytes 01 02 00 00 00 00 00 00 give
  // 0x0201, or 513. The test precedes the decrement, which keeps the unsigned index from wrapping
  // inside the body.
  for (std::size_t I = 8; I-- > 0;) {
    Result = (Result << 8) | Bytes[I];
  }
  return Result;
}

UString TRegistry::ReadString(UStringView Name) {
  return FromUtf8(GetValue(Name, TRegDataType::rdString).Text);
}

std::int32_t TRegistry::ReadInteger(UStringView Name) {
  const TRegValue Value = GetValue(Name, TRegDataType::rdInteger);
  std::int64_t Number = 0;
  // Also the unsigned form of a 32-bit value, as a hand-edited file may hold it.
  if (!TryStrToInt64(FromUtf8(Value.Text), Number) ||
      Number < std::numeric_limits<std::int32_t>::min() ||
      Number > std::numeric_limits<std::uint32_t>::max()) {
    throw ERegistryException(SInvalidRegType, {Name});
  }
  // Accepted numbers run from -2147483648 to 4294967295; the upper half wraps to negative, so
  // 4294967295 reads as -1.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(Number));
}

bool TRegistry::ReadBool(UStringView Name) {
  return ReadInteger(Name) != 0;
}

double TRegistry::ReadFloat(UStringView Name) {
  // Only the bits are reinterpreted: floats, date-times and currency share the same 8-byte binary
  // kind, so the caller must know which was written.
  return std::bit_cast<double>(GetQWord(Name));
}

TCurrency TRegistry::ReadCurrency(UStringView Name) {
  return TCurrency::FromScaled(std::bit_cast<std::int64_t>(GetQWord(Name)));
}

TDateTime TRegistry::ReadDateTime(UStringView Name) {
  return std::bit_cast<double>(GetQWord(Name));
}

std::int32_t TRegistry::ReadBinaryData(UStringView Name, void* Buffer, std::int32_t BufSize) {
  if (!Allowed(KEY_QUERY_VALUE)) {
    throw ERegistryException(SRegGetDataFailed, {Name});
  }
  TRegValue Value;
  if (!FStore.ReadValue(ToUtf8(Name), Value)) {
    if (FStore.State() == platform::TRegistryStore::TLoadResult::lrMalformed) {
      RaiseStoreError(TRegStatus::rsReadFailed);
    }
    return 0;
  }
  if (Value.DataType != TRegDataType::rdBinary) {
    throw ERegistryException(SInvalidRegType, {Name});
  }
  // The store file is at most 16 MiB, so the decoded value fits in 32 bits.
  const std::vector<std::uint8_t> Bytes = Base64Decode(Value.Text);
  // A null buffer or a size of 0 or less leaves no room: nothing is copied, yet the full size is
  // returned, so a caller can ask for the size first. With 10 stored bytes and BufSize 4, 4 are
  // copied and 10 returned.
  const std::size_t Room = Buffer != nullptr && BufSize > 0 ? static_cast<std::size_t>(BufSize) : 0;
  const std::size_t Count = std::min(Bytes.size(), Room);
  if (Count > 0) {
    std::memcpy(Buffer, Bytes.data(), Count);
  }
  return static_cast<std::int32_t>(Bytes.size());
}

void TRegistry::PutValue(UStringView Name, TRegDataType AType, std::string AText) {
  if (!Allowed(KEY_SET_VALUE)) {
    throw ERegistryException(SRegSetDataFailed, {Name});
  }
  // A missing key or store raises SRegSetDataFailed with the value's name; a failed save names the
  // file instead.
  Check(FStore.WriteValue(ToUtf8(Name), TRegValue{AType, std::move(AText)}), SRegSetDataFailed,
        Name);
}

void TRegistry::PutQWord(UStringView Name, std::uint64_t AValue) {
  std::uint8_t Bytes[8];
  // Lowest byte first, the order GetQWord expects: 513 becomes 01 02 and six zero bytes.
  for (std::uint8_t& Byte : Bytes) {
    Byte = static_cast<std::uint8_t>(AValue);
    AValue >>= 8;
  }
  PutValue(Name, TRegDataType::rdBinary, Base64Encode(Bytes, sizeof Bytes));
}

void TRegistry::WriteString(UStringView Name, UStringView Value) {
  PutValue(Name, TRegDataType::rdString, ToUtf8(Value));
}

void TRegistry::WriteExpandString(UStringView Name, UStringView Value) {
  PutValue(Name, TRegDataType::rdExpandString, ToUtf8(Value));
}

void TRegistry::WriteInteger(UStringView Name, std::int32_t Value) {
  PutValue(Name, TRegDataType::rdInteger, std::to_string(Value));
}

void TRegistry::WriteBool(UStringView Name, bool Value) {
  WriteInteger(Name, Value ? 1 : 0);
}

void TRegistry::WriteFloat(UStringView Name, double Value) {
  PutQWord(Name, std::bit_cast<std::uint64_t>(Value));
}

void TRegistry::WriteCurrency(UStringView Name, TCurrency Value) {
  PutQWord(Name, static_cast<std::uint64_t>(Value.Scaled()));
}

void TRegistry::WriteDateTime(UStringView Name, TDateTime Value) {
  PutQWord(Name, std::bit_cast<std::uint64_t>(Value));
}

void TRegistry::WriteBinaryData(UStringView Name, const void* Buffer, std::int32_t BufSize) {
  // A negative size must be refused before the cast below, which would turn it into a huge count.
  // A null buffer with size 0 passes and stores an empty value, which ReadBinaryData reports as 0
  // like a missing one; ValueExists tells them apart.
  if (BufSize < 0 || (Buffer == nullptr && BufSize > 0)) {
    throw ERegistryException(SRegSetDataFailed, {Name});
  }
  PutValue(Name, TRegDataType::rdBinary, Base64Encode(Buffer, static_cast<std::size_t>(BufSize)));
}

} // namespace velora
