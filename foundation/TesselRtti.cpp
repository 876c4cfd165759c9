/*
 * Builds run-time descriptions of types and published properties, and uses them to read and write
 * those properties on live objects. Type descriptions are interned in one locked map, so equal
 * requests yield the same address. A class's catalogue is assembled on first request by running
 * DefineProperties along its ancestor chain, then cached in the class descriptor. TTesselClassRTTI
 * answers questions from that catalogue, while TTesselInstanceRTTI finds an entry there and calls
 * its type-erased accessors on the object. Both lean on the free functions that convert
 * enumeration and set values to and from text.
 */
#include "foundation/TesselRtti.h"

#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

namespace velora {

namespace detail {

namespace {

std::mutex& InternMutex() {
  static std::mutex M;
  return M;
}

// Keyed by everything that tells two infos apart; the infos live for the process.
using TTypeKey = std::tuple<UString, int, int, int, const void*, const void*>;

// The first info stored under a key wins: a later one with the same key is dropped, even if its
// range or member names differ. Callers may therefore compare infos by address, and element
// pointers work as part of the key because element infos are interned too.
const TTesselTypeInfo& Intern(TTesselTypeInfo AInfo) {
  static std::map<TTypeKey, std::unique_ptr<TTesselTypeInfo>> Types;
  // The key copies the name, so it has to be built before AInfo is moved into the slot.
  const TTypeKey Key{AInfo.Name,
                     static_cast<int>(AInfo.Kind),
                     static_cast<int>(AInfo.OrdType),
                     static_cast<int>(AInfo.FloatType),
                     AInfo.ElementType,
                     AInfo.ClassType};
  std::lock_guard Lock(InternMutex());
  // Looking up a new key leaves an empty slot behind. If the allocation below throws, the slot
  // stays null and the next call fills it.
  auto& Slot = Types[Key];
  if (!Slot) {
    Slot = std::make_unique<TTesselTypeInfo>(std::move(AInfo));
  }
  return *Slot;
}

// The bounds are 64 bits wide so that the unsigned 32-bit maximum, 4294967295, fits without
// turning negative.
void OrdRange(TOrdType AOrdType, std::int64_t& AMin, std::int64_t& AMax) {
  switch (AOrdType) {
  case TOrdType::otSByte:
    AMin = -128;
    AMax = 127;
    break;
  case TOrdType::otUByte:
    AMin = 0;
    AMax = 255;
    break;
  case TOrdType::otSWord:
    AMin = -32768;
    AMax = 32767;
    break;
  case TOrdType::otUWord:
    AMin = 0;
    AMax = 65535;
    break;
  case TOrdType::otSLong:
    AMin = std::numeric_limits<std::int32_t>::min();
    AMax = std::numeric_limits<std::int32_t>::max();
    break;
  case TOrdType::otULong:
    AMin = 0;
    AMax = std::numeric_limits<std::uint32_t>::max();
    break;
  }
}

} // namespace

const TTesselTypeInfo& BooleanTypeInfo() {
  // The lambda returns std::cref because a plain return would deduce a value type and copy the
  // info, and the copy's address would not be the interned one. Keeping the reference in a static
  // also spares later calls the lock.
  static const TTesselTypeInfo& Info = [] {
    TTesselTypeInfo I;
    I.Name = u"Boolean";
    I.Kind = TTypeKind::tkEnumeration;
    I.OrdType = TOrdType::otUByte;
    I.MinValue = 0;
    I.MaxValue = 1;
    I.EnumNames = {u"False", u"True"};
    return std::cref(Intern(std::move(I)));
  }();
  return Info;
}

const TTesselTypeInfo& IntegerTypeInfo(TOrdType AOrdType, const char16_t* AName) {
  TTesselTypeInfo I;
  I.Name = AName;
  I.Kind = TTypeKind::tkInteger;
  I.OrdType = AOrdType;
  OrdRange(AOrdType, I.MinValue, I.MaxValue);
  return Intern(std::move(I));
}

const TTesselTypeInfo& Int64TypeInfo(bool AUnsigned, const char16_t* AName) {
  TTesselTypeInfo I;
  I.Name = AName;
  I.Kind = TTypeKind::tkInt64;
  I.MinValue = AUnsigned ? 0 : std::numeric_limits<std::int64_t>::min();
  // The unsigned maximum shows as -1 in a signed 64-bit field.
  I.MaxValue = AUnsigned ? -1 : std::numeric_limits<std::int64_t>::max();
  // Here OrdType marks signedness, not width. It also keeps a signed and an unsigned type of the
  // same name apart, since the range is not part of the key.
  I.OrdType = AUnsigned ? TOrdType::otULong : TOrdType::otSLong;
  return Intern(std::move(I));
}

const TTesselTypeInfo& CharTypeInfo(bool AWide, const char16_t* AName) {
  TTesselTypeInfo I;
  I.Name = AName;
  I.Kind = AWide ? TTypeKind::tkWChar : TTypeKind::tkChar;
  I.OrdType = AWide ? TOrdType::otUWord : TOrdType::otUByte;
  OrdRange(I.OrdType, I.MinValue, I.MaxValue);
  return Intern(std::move(I));
}

// MinValue and MaxValue keep their default of 0 and say nothing about the range of a float type.
const TTesselTypeInfo& FloatTypeInfo(TFloatType AFloatType, const char16_t* AName) {
  TTesselTypeInfo I;
  I.Name = AName;
  I.Kind = TTypeKind::tkFloat;
  I.FloatType = AFloatType;
  return Intern(std::move(I));
}

const TTesselTypeInfo& StringTypeInfo(TTypeKind AKind, const char16_t* AName) {
  TTesselTypeInfo I;
  I.Name = AName;
  I.Kind = AKind;
  return Intern(std::move(I));
}

// A name's position in ANames becomes its ordinal, so the members must be numbered from 0 without
// gaps. 256 names give a maximum of 255 and still fit a byte; 257 need a word.
const TTesselTypeInfo& EnumTypeInfo(const char16_t* AName, const char16_t* const* ANames,
                                    std::size_t ACount) {
  TTesselTypeInfo I;
  I.Name = AName;
  I.Kind = TTypeKind::tkEnumeration;
  I.OrdType = ACount <= 256 ? TOrdType::otUByte : TOrdType::otUWord;
  I.MinValue = 0;
  I.MaxValue = static_cast<std::int64_t>(ACount) - 1;
  for (std::size_t K = 0; K < ACount; ++K) {
    I.EnumNames.emplace_back(ANames[K]);
  }
  // Enumerations are told apart by name, so the key needs no member list.
  return Intern(std::move(I));
}

const TTesselTypeInfo& SetTypeInfo(const char16_t* AName, const TTesselTypeInfo& AElement) {
  TTesselTypeInfo I;
  I.Name = AName;
  I.Kind = TTypeKind::tkSet;
  I.ElementType = &AElement;
  // The storage type follows from the highest ordinal, as each member takes one bit: a maximum of
  // 7 needs 8 bits and fits a byte, 8 needs 9 bits and takes a word, and 16 needs 17 bits and
  // takes the 32-bit type.
  I.OrdType = AElement.MaxValue < 8    ? TOrdType::otUByte
              : AElement.MaxValue < 16 ? TOrdType::otUWord
                                       : TOrdType::otULong;
  I.MinValue = AElement.MinValue;
  I.MaxValue = AElement.MaxValue;
  return Intern(std::move(I));
}

// The descriptor's address is part of the key, so two classes that share a name still get separate
// infos. The info keeps that address, so the descriptor must live as long as the process uses it.
const TTesselTypeInfo& ClassTypeInfo(const TTesselClass& AClass) {
  TTesselTypeInfo I;
  I.Name = UString(AClass.Name);
  I.Kind = TTypeKind::tkClass;
  I.ClassType = &AClass;
  return Intern(std::move(I));
}

void ThrowReadOnly(const UString& AName) {
  throw EPropertyError(SPropertyReadOnly, {AName});
}

// Scales by 10000 and rounds in the current floating-point mode, which by default sends halves to
// even: 0.03125 gives 312.5 and becomes 312, while 0.09375 gives 937.5 and becomes 938.
std::int64_t CurrencyUnits(long double AAmount) {
  // long double carries 64 bits of mantissa: every amount in range stays exact.
  const long double Units = std::nearbyint(AAmount * 10000.0L);
  // The upper bound is exclusive because 2^63 itself does not fit a signed 64-bit integer. Writing
  // the test as a negated range also rejects NaN, for which both comparisons are false.
  if (!(Units >= -9223372036854775808.0L && Units < 9223372036854775808.0L)) {
    throw EArgumentOutOfRangeException(SArgumentOutOfRange);
  }
  return static_cast<std::int64_t>(Units);
}

} // namespace detail

// --- Catalogues -------------------------------------------------------------------------------

int TTesselPropertyCatalogue::IndexOf(UStringView AName) const {
  for (std::size_t I = 0; I < FItems.size(); ++I) {
    if (SameText(FItems[I]->Name, AName)) {
      return static_cast<int>(I);
    }
  }
  return -1;
}

// Entries are held by pointer, so a reference handed out earlier survives growth of the list.
// Replacing a redeclared name destroys the old entry, and references to that one dangle. The new
// entry also brings its own spelling of the name.
TTesselPropInfo& TTesselPropertyCatalogue::Put(std::unique_ptr<TTesselPropInfo> AInfo) {
  const int Index = IndexOf(AInfo->Name);
  if (Index >= 0) {
    FItems[static_cast<std::size_t>(Index)] = std::move(AInfo);
    return *FItems[static_cast<std::size_t>(Index)];
  }
  FItems.push_back(std::move(AInfo));
  return *FItems.back();
}

const TTesselPropertyCatalogue& PropertiesOf(const TTesselClass& AClass) {
  // This acquire load pairs with the release store at the end: a thread that sees the pointer also
  // sees the finished catalogue, without taking the lock.
  if (const TTesselPropertyCatalogue* Ready = AClass.Catalogue.load(std::memory_order_acquire)) {
    return *Ready;
  }
  static std::mutex BuildMutex;
  static std::vector<std::unique_ptr<TTesselPropertyCatalogue>> Built;
  std::lock_guard Lock(BuildMutex);
  // Another thread may have built the catalogue while this one waited for the lock, so the pointer
  // is checked again before building.
  if (const TTesselPropertyCatalogue* Ready = AClass.Catalogue.load(std::memory_order_acquire)) {
    return *Ready;
  }
  std::vector<const TTesselClass*> Chain;
  for (const TTesselClass* C = &AClass; C != nullptr; C = C->Parent) {
    Chain.push_back(C);
  }
  auto List = std::make_unique<TTesselPropertyCatalogue>();
  // The chain was collected from the class up to its root, so walking it backwards runs the base
  // first. That lets a derived class replace an inherited entry through Put.
  for (auto It = Chain.rbegin(); It != Chain.rend(); ++It) {
    // DefineProperties runs with BuildMutex held, and std::mutex is not recursive, so it must not
    // ask for a catalogue that has yet to be built.
    if ((*It)->DefineProperties != nullptr) {
      (*It)->DefineProperties(*List);
    }
  }
  const TTesselPropertyCatalogue* Result = List.get();
  // Built takes ownership before the pointer is published. Had push_back thrown after publication,
  // the descriptor would point to a freed catalogue.
  Built.push_back(std::move(List));
  AClass.Catalogue.store(Result, std::memory_order_release);
  return *Result;
}

// --- Class view ---------------------------------------------------------------------------------

TTesselClassRTTI::TTesselClassRTTI(const TTesselClass& AClass)
    : FClass(&AClass), FList(&PropertiesOf(AClass)) {}

const TTesselPropInfo& TTesselClassRTTI::Property(int AIndex) const {
  if (AIndex < 0 || AIndex >= PropertyCount()) {
    throw ETesselRTTIError(SRTTIError);
  }
  return (*FList)[static_cast<std::size_t>(AIndex)];
}

// An unknown name arrives as index -1 and fails the range check, so it raises ETesselRTTIError
// here, whereas TTesselInstanceRTTI::Named raises EPropertyError with the name.
const TTesselPropInfo& TTesselClassRTTI::Property(UStringView APropName) const {
  return Property(GetPropertyIndex(APropName));
}

const TTesselTypeInfo& TTesselClassRTTI::ElementOf(const TTesselPropInfo& P) {
  if (P.Type->ElementType == nullptr) {
    throw ETesselRTTIError(SRTTIError);
  }
  return *P.Type->ElementType;
}

// The name compared is the one given at registration, so a double published as TDateTime matches
// TDateTime and not Double.
bool TTesselClassRTTI::PropertyTypeHasName(int AIndex, UStringView APropTypeName) const {
  return SameText(Property(AIndex).Type->Name, APropTypeName);
}
bool TTesselClassRTTI::PropertyTypeHasName(UStringView APropName, UStringView APropTypeName) const {
  return SameText(Property(APropName).Type->Name, APropTypeName);
}
// These enumeration queries look at the property's own type. If that has no member names, as with
// a set or an integer, the name comes back empty and the value as -1; members of a set are reached
// through the SetEnum variants.
UString TTesselClassRTTI::GetPropertyEnumName(int AIndex, std::int32_t AValue) const {
  return EnumName(*Property(AIndex).Type, AValue);
}
UString TTesselClassRTTI::GetPropertyEnumName(UStringView APropName, std::int32_t AValue) const {
  return EnumName(*Property(APropName).Type, AValue);
}
std::int32_t TTesselClassRTTI::GetPropertyEnumValue(int AIndex, UStringView AValueName) const {
  return EnumValue(*Property(AIndex).Type, AValueName);
}
std::int32_t TTesselClassRTTI::GetPropertyEnumValue(UStringView APropName,
                                                    UStringView AValueName) const {
  return EnumValue(*Property(APropName).Type, AValueName);
}
UString TTesselClassRTTI::GetPropertySetEnumName(int AIndex, std::int32_t AValue) const {
  return EnumName(ElementOf(Property(AIndex)), AValue);
}
UString TTesselClassRTTI::GetPropertySetEnumName(UStringView APropName, std::int32_t AValue) const {
  return EnumName(ElementOf(Property(APropName)), AValue);
}
std::int32_t TTesselClassRTTI::GetPropertySetEnumValue(int AIndex, UStringView AValueName) const {
  return EnumValue(ElementOf(Property(AIndex)), AValueName);
}
std::int32_t TTesselClassRTTI::GetPropertySetEnumValue(UStringView APropName,
                                                       UStringView AValueName) const {
  return EnumValue(ElementOf(Property(APropName)), AValueName);
}

// --- Enumeration and set texts -------------------------------------------------------------------

UString EnumName(const TTesselTypeInfo& AType, std::int64_t AValue) {
  if (AValue < 0 || static_cast<std::size_t>(AValue) >= AType.EnumNames.size()) {
    return UString();
  }
  return AType.EnumNames[static_cast<std::size_t>(AValue)];
}

std::int32_t EnumValue(const TTesselTypeInfo& AType, UStringView AName) {
  for (std::size_t I = 0; I < AType.EnumNames.size(); ++I) {
    if (SameText(AType.EnumNames[I], AName)) {
      return static_cast<std::int32_t>(I);
    }
  }
  return -1;
}

UString SetToString(const TTesselTypeInfo& ASetType, std::uint32_t ABits, bool ABrackets) {
  // A type without an element type stands in for its own element, so an enumeration's info may be
  // passed directly.
  const TTesselTypeInfo& Element = ASetType.ElementType ? *ASetType.ElementType : ASetType;
  UString Result;
  // The mask has 32 bits and shifting by 32 or more is undefined, so the loop stops there whatever
  // the element's maximum. With members A, B, C, the bits 5 give "A,C", or "[A,C]" with brackets;
  // 0 gives "" or "[]".
  for (std::int64_t V = std::max<std::int64_t>(Element.MinValue, 0);
       V <= Element.MaxValue && V < 32; ++V) {
    if ((ABits >> V) & 1u) {
      if (!Result.empty()) {
        Result.push_back(u',');
      }
      Result += EnumName(Element, V);
    }
  }
  return ABrackets ? u"[" + Result + u"]" : Result;
}

std::uint32_t StringToSet(const TTesselTypeInfo& ASetType, UStringView AText) {
  const TTesselTypeInfo& Element = ASetType.ElementType ? *ASetType.ElementType : ASetType;
  std::size_t P = 0;
  while (P < AText.size() && (AText[P] == u'[' || AText[P] == u' ')) {
    ++P;
  }
  auto IsStop = [](char16_t C) {
    return C == u',' || C == u' ' || C == u']';
  };
  std::uint32_t Bits = 0;
  // Each round takes one name and then swallows the whole run of separators after it; an empty
  // name ends the loop. With members A, B, C, the text "[A, C]" yields A (bit 0), then C (bit 2),
  // so 5. Both "" and "[]" yield 0.
  for (;;) {
    const std::size_t Start = P;
    while (P < AText.size() && !IsStop(AText[P])) {
      ++P;
    }
    const UStringView Name = AText.substr(Start, P - Start);
    while (P < AText.size() && IsStop(AText[P])) {
      ++P;
    }
    if (Name.empty()) {
      break;
    }
    const std::int32_t V = EnumValue(Element, Name);
    // Ordinals from 32 up have no bit in the mask and are refused like unknown names. The
    // exception leaves before a result exists, so SetSetProperty has not yet touched the property.
    if (V < 0 || V >= 32) {
      throw EPropertyConvertError(SPropertyConvertError, {Name});
    }
    Bits |= 1u << V;
  }
  return Bits;
}

// --- Instance view
// --------------------------------------------------------------------------------

TTesselInstanceRTTI::TTesselInstanceRTTI(TTesselObject& AClassInstance)
    : FInstance(&AClassInstance), FClassRTTI(AClassInstance.ClassType()) {}

// The index is tested here so that an unknown name is reported by name, before Property would
// raise its general range error.
const TTesselPropInfo& TTesselInstanceRTTI::Named(UStringView APropName) const {
  const int Index = FClassRTTI.GetPropertyIndex(APropName);
  if (Index < 0) {
    throw EPropertyError(SPropertyError, {APropName});
  }
  return FClassRTTI.Property(Index);
}

namespace {
// Raised when the getter family a call needs is absent. Being noreturn, it lets the string getters
// end without a return statement.
[[noreturn]] void WrongKind(const TTesselPropInfo& P) {
  throw EPropertyError(SPropertyConvertError, {P.Name});
}
} // namespace

// Keeps the low 32 bits: an unsigned 32-bit property holding 4294967295 reads as -1. Wider values
// need GetInt64PropertyOf.
std::int32_t TTesselInstanceRTTI::GetOrdPropertyOf(const TTesselPropInfo& P) const {
  if (!P.GetOrd) {
    WrongKind(P);
  }
  return static_cast<std::int32_t>(P.GetOrd(*FInstance));
}

// The type's range is not consulted; the stored setter casts to the property's type, so 300
// written to a Byte property arrives as 44. A property of another kind has no SetOrd either and is
// likewise reported as read-only.
void TTesselInstanceRTTI::SetOrdPropertyOf(const TTesselPropInfo& P, std::int32_t AValue) const {
  if (!P.SetOrd) {
    detail::ThrowReadOnly(P.Name);
  }
  P.SetOrd(*FInstance, AValue);
}

UString TTesselInstanceRTTI::GetEnumPropertyOf(const TTesselPropInfo& P) const {
  return EnumName(*P.Type, GetOrdPropertyOf(P));
}

// The name is resolved before anything is written, so an unknown one leaves the property
// unchanged. Booleans work too, with "True" as member 1.
void TTesselInstanceRTTI::SetEnumPropertyOf(const TTesselPropInfo& P, const UString& AValue) const {
  const std::int32_t V = EnumValue(*P.Type, AValue);
  if (V < 0) {
    throw EPropertyConvertError(SPropertyConvertError, {AValue});
  }
  SetOrdPropertyOf(P, V);
}

UString TTesselInstanceRTTI::GetSetProperty(int AIndex, bool ABrackets) const {
  const TTesselPropInfo& P = FClassRTTI.Property(AIndex);
  return SetToString(*P.Type, static_cast<std::uint32_t>(GetOrdPropertyOf(P)), ABrackets);
}
UString TTesselInstanceRTTI::GetSetProperty(UStringView APropName, bool ABrackets) const {
  const TTesselPropInfo& P = Named(APropName);
  return SetToString(*P.Type, static_cast<std::uint32_t>(GetOrdPropertyOf(P)), ABrackets);
}
void TTesselInstanceRTTI::SetSetProperty(int AIndex, UStringView AValue) const {
  const TTesselPropInfo& P = FClassRTTI.Property(AIndex);
  // Bit 31 survives the signed detour: 0x80000000 becomes -2147483648, is widened with its sign,
  // and the property's setter casts it back to the same 32 bits.
  SetOrdPropertyOf(P, static_cast<std::int32_t>(StringToSet(*P.Type, AValue)));
}
void TTesselInstanceRTTI::SetSetProperty(UStringView APropName, UStringView AValue) const {
  const TTesselPropInfo& P = Named(APropName);
  SetOrdPropertyOf(P, static_cast<std::int32_t>(StringToSet(*P.Type, AValue)));
}

long double TTesselInstanceRTTI::GetFloatPropertyOf(const TTesselPropInfo& P) const {
  if (!P.GetFloat) {
    WrongKind(P);
  }
  return P.GetFloat(*FInstance);
}

// For a currency property the accessor rounds through CurrencyUnits first, so an amount out of
// range throws before the class's setter runs.
void TTesselInstanceRTTI::SetFloatPropertyOf(const TTesselPropInfo& P, long double AValue) const {
  if (!P.SetFloat) {
    detail::ThrowReadOnly(P.Name);
  }
  P.SetFloat(*FInstance, AValue);
}

// Add fills either the Unicode or the ANSI accessor, depending on the getter's type. The matching
// one is used directly and the other through a conversion, so callers need not know how the class
// stores its text.
UString TTesselInstanceRTTI::GetStringPropertyOf(const TTesselPropInfo& P) const {
  if (P.GetStr) {
    return P.GetStr(*FInstance);
  }
  if (P.GetAnsi) {
    return AnsiToUnicode(P.GetAnsi(*FInstance));
  }
  WrongKind(P);
}

void TTesselInstanceRTTI::SetStringPropertyOf(const TTesselPropInfo& P,
                                              const UString& AValue) const {
  if (P.SetStr) {
    P.SetStr(*FInstance, AValue);
  } else if (P.SetAnsi) {
    P.SetAnsi(*FInstance, UnicodeToAnsi(AValue));
  } else {
    detail::ThrowReadOnly(P.Name);
  }
}

// Tries the ANSI accessor first, the reverse of GetStringPropertyOf, so that an ANSI property is
// read without a round trip through Unicode.
std::string TTesselInstanceRTTI::GetAnsiStringPropertyOf(const TTesselPropInfo& P) const {
  if (P.GetAnsi) {
    return P.GetAnsi(*FInstance);
  }
  if (P.GetStr) {
    return UnicodeToAnsi(P.GetStr(*FInstance));
  }
  WrongKind(P);
}

void TTesselInstanceRTTI::SetAnsiStringPropertyOf(const TTesselPropInfo& P,
                                                  const std::string& AValue) const {
  if (P.SetAnsi) {
    P.SetAnsi(*FInstance, AValue);
  } else if (P.SetStr) {
    P.SetStr(*FInstance, AnsiToUnicode(AValue));
  } else {
    detail::ThrowReadOnly(P.Name);
  }
}

// Passes all 64 bits through as signed, so the largest unsigned 64-bit value reads as -1.
std::int64_t TTesselInstanceRTTI::GetInt64PropertyOf(const TTesselPropInfo& P) const {
  if (!P.GetOrd) {
    WrongKind(P);
  }
  return P.GetOrd(*FInstance);
}

void TTesselInstanceRTTI::SetInt64PropertyOf(const TTesselPropInfo& P, std::int64_t AValue) const {
  if (!P.SetOrd) {
    detail::ThrowReadOnly(P.Name);
  }
  P.SetOrd(*FInstance, AValue);
}

TTesselObject* TTesselInstanceRTTI::GetObjectProperty(int AIndex) const {
  const TTesselPropInfo& P = FClassRTTI.Property(AIndex);
  if (!P.GetObj) {
    WrongKind(P);
  }
  return P.GetObj(*FInstance);
}

TTesselObject* TTesselInstanceRTTI::GetObjectProperty(UStringView APropName) const {
  const TTesselPropInfo& P = Named(APropName);
  if (!P.GetObj) {
    WrongKind(P);
  }
  return P.GetObj(*FInstance);
}

void TTesselInstanceRTTI::SetObjectPropertyOf(const TTesselPropInfo& P, TTesselObject* AValue,
                                              bool AFreeObject) const {
  // The class test precedes the setter test, so an object of the wrong class is ignored silently
  // even on a read-only property, and the caller still has to dispose of it. Null passes the test
  // and can clear the property.
  if (AValue != nullptr &&
      (P.Type->ClassType == nullptr || !AValue->InheritsFrom(*P.Type->ClassType))) {
    return;
  }
  if (!P.SetObj) {
    detail::ThrowReadOnly(P.Name);
  }
  // Without a getter the old object is unknown and counts as null, so nothing is freed later.
  TTesselObject* Old = P.GetObj ? P.GetObj(*FInstance) : nullptr;
  // Leaving early matters when AFreeObject is set: otherwise the object just stored would be
  // deleted while the property still points to it.
  if (Old == AValue) {
    return;
  }
  // Stored first, freed after: a setter that fails leaves the old object in place.
  P.SetObj(*FInstance, AValue);
  // This relies on the class's setter merely storing the pointer; one that freed the old object
  // itself would cause a second delete here.
  if (AFreeObject) {
    delete Old;
  }
}

void TTesselInstanceRTTI::SetObjectProperty(int AIndex, TTesselObject* AValue,
                                            bool AFreeObject) const {
  SetObjectPropertyOf(FClassRTTI.Property(AIndex), AValue, AFreeObject);
}

void TTesselInstanceRTTI::SetObjectProperty(UStringView APropName, TTesselObject* AValue,
                                            bool AFreeObject) const {
  SetObjectPropertyOf(Named(APropName), AValue, AFreeObject);
}

// Objects are compared by address in catalogue order. A null AValue therefore finds the first
// readable class property that is currently empty.
UString TTesselInstanceRTTI::GetPropertyName(const TTesselObject* AValue) const {
  for (int I = 0; I < FClassRTTI.PropertyCount(); ++I) {
    const TTesselPropInfo& P = FClassRTTI.Property(I);
    if (P.Type->Kind == TTypeKind::tkClass && P.GetObj && P.GetObj(*FInstance) == AValue) {
      return P.Name;
    }
  }
  return UString();
}

} // namespace velora
