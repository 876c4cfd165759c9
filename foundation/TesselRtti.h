// Run-time type access: the published properties of a class and their values.
//
// A class publishes properties with one static function in its body,
//
//     static void DefineProperties(TTesselPropertyCatalogue& AList) {
//       AList.Add(u"ItemOwner", &TTesselArrayList::GetItemOwner, &TTesselArrayList::SetItemOwner);
//     }
//
// which `VELORA_IMPLEMENT_CLASS` hooks into the class descriptor. The catalogue
// of a class is built once from the chain of its classes, base first, each group
// in declaration order; a derived class that redeclares a name keeps the
// position of the first declaration. The default property walk writes and reads
// in exactly this order, so the two can never disagree.
//
// Object properties: getters return the held object (not owned by the caller);
// setters only store the pointer. Freeing a replaced object is the business of
// `SetObjectProperty(..., FreeObject)` and of the class's own destructor.
#pragma once

#include "foundation/TesselClasses.h"

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace velora {

enum class TTypeKind : std::uint8_t {
  tkUnknown,
  tkInteger,
  tkChar,
  tkEnumeration,
  tkFloat,
  tkString,
  tkSet,
  tkClass,
  tkMethod,
  tkWChar,
  tkLString,
  tkWString,
  tkVariant,
  tkArray,
  tkRecord,
  tkInterface,
  tkInt64,
  tkDynArray,
  tkUString,
  tkClassRef,
  tkPointer,
  tkProcedure,
  tkMRecord
};
enum class TOrdType : std::uint8_t { otSByte, otUByte, otSWord, otUWord, otSLong, otULong };
enum class TFloatType : std::uint8_t { ftSingle, ftDouble, ftExtended, ftComp, ftCurr };

VELORA_RESOURCESTRING(SPropertyError, u"Eigenschaft \"%s\" wurde nicht gefunden.");
VELORA_RESOURCESTRING(SPropertyConvertError, u"Ung\u00FCltiger Eigenschaftswert \"%s\".");
VELORA_RESOURCESTRING(SPropertyReadOnly, u"Eigenschaft \"%s\" ist schreibgesch\u00FCtzt.");

// The platform's property errors: an unknown name, and a text that names no member.
VELORA_DECLARE_EXCEPTION(EPropertyError, Exception);
VELORA_DECLARE_EXCEPTION(EPropertyConvertError, Exception);

// What the catalogue tells about a declared type.
struct TTesselTypeInfo {
  UString Name;
  TTypeKind Kind = TTypeKind::tkUnknown;
  TOrdType OrdType = TOrdType::otSLong;
  std::int64_t MinValue = 0;
  std::int64_t MaxValue = 0;
  std::vector<UString> EnumNames;               // enumerations, in ordinal order
  const TTesselTypeInfo* ElementType = nullptr; // sets
  TFloatType FloatType = TFloatType::ftDouble;
  const TTesselClass* ClassType = nullptr; // classes
};

// --- Declaring enumerations and sets ------------------------------------------------------

// Specialised (with VELORA_ENUM_NAMES) for every enumeration that is published.
template <class E> struct TTesselEnumTraits;

// A set of members of an enumeration with at most 32 members; bit n is the
// member of ordinal n.
template <class E> class TTesselSet {
public:
  constexpr TTesselSet() = default;
  constexpr TTesselSet(std::initializer_list<E> AMembers) {
    for (const E M : AMembers) {
      Include(M);
    }
  }
  static constexpr TTesselSet FromBits(std::uint32_t ABits) {
    TTesselSet S;
    S.FBits = ABits;
    return S;
  }
  constexpr std::uint32_t Bits() const { return FBits; }
  constexpr bool Contains(E AMember) const {
    return (FBits >> static_cast<unsigned>(AMember)) & 1u;
  }
  constexpr void Include(E AMember) { FBits |= 1u << static_cast<unsigned>(AMember); }
  constexpr void Exclude(E AMember) { FBits &= ~(1u << static_cast<unsigned>(AMember)); }
  constexpr bool Empty() const { return FBits == 0; }
  friend constexpr bool operator==(TTesselSet, TTesselSet) = default;

private:
  std::uint32_t FBits = 0;
};

template <class T> struct TTesselSetTraits; // specialised for TTesselSet<E> and other set types
template <class E> struct TTesselSetTraits<TTesselSet<E>> {
  using Element = E;
  static constexpr const char16_t* TypeName = u"TTesselSet";
  static std::uint32_t ToBits(TTesselSet<E> AValue) { return AValue.Bits(); }
  static TTesselSet<E> FromBits(std::uint32_t ABits) { return TTesselSet<E>::FromBits(ABits); }
};

// Type names of the basic kinds as the system declares them, for types whose
// C++ spelling is shared (TDateTime is a double, TColor an integer).
struct TTesselTypeName {
  const char16_t* Name;
};

class TTesselObject;

// One published property.
struct TTesselPropInfo {
  UString Name;
  const TTesselTypeInfo* Type = nullptr;
  std::int64_t Default = std::numeric_limits<std::int32_t>::min(); // ordinal default, or none
  // Object properties: whether the object holds what the property refers to
  // (frees it) or only refers to an object owned elsewhere.
  bool OwnsObject = true;
  // Accessors, type-erased by kind family; absent ones are empty.
  std::function<std::int64_t(const TTesselObject&)> GetOrd;
  std::function<void(TTesselObject&, std::int64_t)> SetOrd;
  std::function<long double(const TTesselObject&)> GetFloat;
  std::function<void(TTesselObject&, long double)> SetFloat;
  // Currency properties also give their scaled amount (x 10000) unconverted, so
  // streams carry every amount exactly.
  std::function<std::int64_t(const TTesselObject&)> GetCurr;
  std::function<void(TTesselObject&, std::int64_t)> SetCurr;
  std::function<UString(const TTesselObject&)> GetStr;
  std::function<void(TTesselObject&, const UString&)> SetStr;
  std::function<std::string(const TTesselObject&)> GetAnsi;
  std::function<void(TTesselObject&, const std::string&)> SetAnsi;
  std::function<TTesselObject*(const TTesselObject&)> GetObj;
  std::function<void(TTesselObject&, TTesselObject*)> SetObj;

  bool Readable() const { return GetOrd || GetFloat || GetStr || GetAnsi || GetObj; }
  bool Writeable() const { return SetOrd || SetFloat || SetStr || SetAnsi || SetObj; }
};

namespace detail {

template <class T> struct TIsTesselSet : std::false_type {};
template <class E> struct TIsTesselSet<TTesselSet<E>> : std::true_type {};

template <class T, class = void> struct THasEnumTraits : std::false_type {};
template <class T>
struct THasEnumTraits<T, std::void_t<decltype(TTesselEnumTraits<T>::Names)>> : std::true_type {};

template <class T, class = void> struct THasSetTraits : std::false_type {};
template <class T>
struct THasSetTraits<T, std::void_t<typename TTesselSetTraits<T>::Element>> : std::true_type {};

// Type infos are interned: one per distinct (name, facts), alive for the process.
const TTesselTypeInfo& BooleanTypeInfo();
const TTesselTypeInfo& IntegerTypeInfo(TOrdType AOrdType, const char16_t* AName);
const TTesselTypeInfo& Int64TypeInfo(bool AUnsigned, const char16_t* AName);
const TTesselTypeInfo& CharTypeInfo(bool AWide, const char16_t* AName);
const TTesselTypeInfo& FloatTypeInfo(TFloatType AFloatType, const char16_t* AName);
const TTesselTypeInfo& StringTypeInfo(TTypeKind AKind, const char16_t* AName);
const TTesselTypeInfo& EnumTypeInfo(const char16_t* AName, const char16_t* const* ANames,
                                    std::size_t ACount);
const TTesselTypeInfo& SetTypeInfo(const char16_t* AName, const TTesselTypeInfo& AElement);
const TTesselTypeInfo& ClassTypeInfo(const TTesselClass& AClass);

template <class T> const TTesselTypeInfo& TypeInfoOf(const char16_t* AName) {
  if constexpr (std::is_same_v<T, bool>) {
    return BooleanTypeInfo();
  } else if constexpr (std::is_same_v<T, char16_t>) {
    return CharTypeInfo(true, AName ? AName : u"Char");
  } else if constexpr (std::is_same_v<T, char>) {
    return CharTypeInfo(false, AName ? AName : u"AnsiChar");
  } else if constexpr (std::is_same_v<T, std::int8_t>) {
    return IntegerTypeInfo(TOrdType::otSByte, AName ? AName : u"ShortInt");
  } else if constexpr (std::is_same_v<T, std::uint8_t>) {
    return IntegerTypeInfo(TOrdType::otUByte, AName ? AName : u"Byte");
  } else if constexpr (std::is_same_v<T, std::int16_t>) {
    return IntegerTypeInfo(TOrdType::otSWord, AName ? AName : u"SmallInt");
  } else if constexpr (std::is_same_v<T, std::uint16_t>) {
    return IntegerTypeInfo(TOrdType::otUWord, AName ? AName : u"Word");
  } else if constexpr (std::is_same_v<T, std::int32_t>) {
    return IntegerTypeInfo(TOrdType::otSLong, AName ? AName : u"Integer");
  } else if constexpr (std::is_same_v<T, std::uint32_t>) {
    return IntegerTypeInfo(TOrdType::otULong, AName ? AName : u"Cardinal");
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    return Int64TypeInfo(false, AName ? AName : u"Int64");
  } else if constexpr (std::is_same_v<T, std::uint64_t>) {
    return Int64TypeInfo(true, AName ? AName : u"UInt64");
  } else if constexpr (std::is_same_v<T, float>) {
    return FloatTypeInfo(TFloatType::ftSingle, AName ? AName : u"Single");
  } else if constexpr (std::is_same_v<T, double>) {
    return FloatTypeInfo(TFloatType::ftDouble, AName ? AName : u"Double");
  } else if constexpr (std::is_same_v<T, long double>) {
    return FloatTypeInfo(TFloatType::ftExtended, AName ? AName : u"Extended");
  } else if constexpr (std::is_same_v<T, TCurrency>) {
    return FloatTypeInfo(TFloatType::ftCurr, AName ? AName : u"Currency");
  } else if constexpr (std::is_same_v<T, UString>) {
    return StringTypeInfo(TTypeKind::tkUString, AName ? AName : u"string");
  } else if constexpr (std::is_same_v<T, std::string>) {
    return StringTypeInfo(TTypeKind::tkLString, AName ? AName : u"AnsiString");
  } else if constexpr (THasEnumTraits<T>::value) {
    return EnumTypeInfo(TTesselEnumTraits<T>::TypeName, TTesselEnumTraits<T>::Names.data(),
                        TTesselEnumTraits<T>::Names.size());
  } else if constexpr (THasSetTraits<T>::value) {
    using E = typename TTesselSetTraits<T>::Element;
    return SetTypeInfo(AName ? AName : TTesselSetTraits<T>::TypeName, TypeInfoOf<E>(nullptr));
  } else if constexpr (std::is_pointer_v<T> &&
                       std::is_base_of_v<TTesselObject,
                                         std::remove_cv_t<std::remove_pointer_t<T>>>) {
    return ClassTypeInfo(std::remove_cv_t<std::remove_pointer_t<T>>::StaticClass());
  } else {
    static_assert(sizeof(T) == 0, "this type cannot be published");
  }
}

} // namespace detail

// The published properties of one class, in catalogue order. Classes fill it in
// their DefineProperties.
class TTesselPropertyCatalogue {
public:
  // A property with getter and optional setter (pass nullptr for read-only).
  // ATypeName overrides the reported type name (TDateTime, TColor, ...).
  template <class G, class S = std::nullptr_t>
  TTesselPropInfo& Add(UStringView AName, G AGetter, S ASetter = nullptr,
                       const char16_t* ATypeName = nullptr);
  // The same with a declared ordinal default.
  template <class G, class S>
  TTesselPropInfo& AddDefault(UStringView AName, G AGetter, S ASetter, std::int32_t ADefault) {
    TTesselPropInfo& P = Add(AName, AGetter, ASetter);
    P.Default = ADefault;
    return P;
  }

  // An object property that refers to an object owned elsewhere.
  template <class G, class S>
  TTesselPropInfo& AddReference(UStringView AName, G AGetter, S ASetter) {
    TTesselPropInfo& P = Add(AName, AGetter, ASetter);
    P.OwnsObject = false;
    return P;
  }

  std::size_t Count() const noexcept { return FItems.size(); }
  const TTesselPropInfo& operator[](std::size_t AIndex) const { return *FItems[AIndex]; }
  // Position of the first property of that name (ASCII case folded), or -1.
  int IndexOf(UStringView AName) const;

  // Adds or, for a redeclared name, replaces in place.
  TTesselPropInfo& Put(std::unique_ptr<TTesselPropInfo> AInfo);

private:
  std::vector<std::unique_ptr<TTesselPropInfo>> FItems;
};

// The catalogue of a class (built once, thread-safe).
const TTesselPropertyCatalogue& PropertiesOf(const TTesselClass& AClass);

// A catalogue with queries on its properties' types.
class TTesselClassRTTI {
public:
  explicit TTesselClassRTTI(const TTesselClass& AClass);

  const TTesselClass& ClassRef() const noexcept { return *FClass; }
  int PropertyCount() const noexcept { return static_cast<int>(FList->Count()); }
  const TTesselPropInfo& Property(int AIndex) const;
  const TTesselPropInfo& Property(UStringView APropName) const;

  int GetPropertyIndex(UStringView APropName) const { return FList->IndexOf(APropName); }
  bool IsPropertyPublished(UStringView APropName) const { return GetPropertyIndex(APropName) >= 0; }
  UString GetPropertyName(int AIndex) const { return Property(AIndex).Name; }

#define VELORA_RTTI_QUERY(AType, AName)                                                            \
  AType AName(int AIndex) const {                                                                  \
    return AName##Of(Property(AIndex));                                                            \
  }                                                                                                \
  AType AName(UStringView APropName) const {                                                       \
    return AName##Of(Property(APropName));                                                         \
  }
  VELORA_RTTI_QUERY(bool, IsPropertyReadable)
  VELORA_RTTI_QUERY(bool, IsPropertyWriteable)
  VELORA_RTTI_QUERY(UString, GetPropertyTypeName)
  VELORA_RTTI_QUERY(TTypeKind, GetPropertyTypeKind)
  VELORA_RTTI_QUERY(TOrdType, GetPropertyOrdType)
  VELORA_RTTI_QUERY(std::int32_t, GetPropertyOrdMinValue)
  VELORA_RTTI_QUERY(std::int32_t, GetPropertyOrdMaxValue)
  VELORA_RTTI_QUERY(std::int32_t, GetPropertyOrdDefaultValue)
  VELORA_RTTI_QUERY(UString, GetPropertySetEnumTypeName)
  VELORA_RTTI_QUERY(TTypeKind, GetPropertySetEnumTypeKind)
  VELORA_RTTI_QUERY(TOrdType, GetPropertySetEnumOrdType)
  VELORA_RTTI_QUERY(std::int32_t, GetPropertySetEnumOrdMinValue)
  VELORA_RTTI_QUERY(std::int32_t, GetPropertySetEnumOrdMaxValue)
  VELORA_RTTI_QUERY(TFloatType, GetPropertyFloatType)
  VELORA_RTTI_QUERY(const TTesselClass*, GetPropertyClassType)
  VELORA_RTTI_QUERY(std::int64_t, GetPropertyInt64MinValue)
  VELORA_RTTI_QUERY(std::int64_t, GetPropertyInt64MaxValue)
#undef VELORA_RTTI_QUERY

  bool PropertyTypeHasName(int AIndex, UStringView APropTypeName) const;
  bool PropertyTypeHasName(UStringView APropName, UStringView APropTypeName) const;
  UString GetPropertyEnumName(int AIndex, std::int32_t AValue) const;
  UString GetPropertyEnumName(UStringView APropName, std::int32_t AValue) const;
  std::int32_t GetPropertyEnumValue(int AIndex, UStringView AValueName) const;
  std::int32_t GetPropertyEnumValue(UStringView APropName, UStringView AValueName) const;
  UString GetPropertySetEnumName(int AIndex, std::int32_t AValue) const;
  UString GetPropertySetEnumName(UStringView APropName, std::int32_t AValue) const;
  std::int32_t GetPropertySetEnumValue(int AIndex, UStringView AValueName) const;
  std::int32_t GetPropertySetEnumValue(UStringView APropName, UStringView AValueName) const;

private:
  static bool IsPropertyReadableOf(const TTesselPropInfo& P) {
    return P.Readable();
  }
  static bool IsPropertyWriteableOf(const TTesselPropInfo& P) {
    return P.Writeable();
  }
  static UString GetPropertyTypeNameOf(const TTesselPropInfo& P) {
    return P.Type->Name;
  }
  static TTypeKind GetPropertyTypeKindOf(const TTesselPropInfo& P) {
    return P.Type->Kind;
  }
  static TOrdType GetPropertyOrdTypeOf(const TTesselPropInfo& P) {
    return P.Type->OrdType;
  }
  static std::int32_t GetPropertyOrdMinValueOf(const TTesselPropInfo& P) {
    return static_cast<std::int32_t>(P.Type->MinValue);
  }
  static std::int32_t GetPropertyOrdMaxValueOf(const TTesselPropInfo& P) {
    return static_cast<std::int32_t>(P.Type->MaxValue);
  }
  static std::int32_t GetPropertyOrdDefaultValueOf(const TTesselPropInfo& P) {
    return static_cast<std::int32_t>(P.Default);
  }
  static const TTesselTypeInfo& ElementOf(const TTesselPropInfo& P);
  static UString GetPropertySetEnumTypeNameOf(const TTesselPropInfo& P) {
    return ElementOf(P).Name;
  }
  static TTypeKind GetPropertySetEnumTypeKindOf(const TTesselPropInfo& P) {
    return ElementOf(P).Kind;
  }
  static TOrdType GetPropertySetEnumOrdTypeOf(const TTesselPropInfo& P) {
    return ElementOf(P).OrdType;
  }
  static std::int32_t GetPropertySetEnumOrdMinValueOf(const TTesselPropInfo& P) {
    return static_cast<std::int32_t>(ElementOf(P).MinValue);
  }
  static std::int32_t GetPropertySetEnumOrdMaxValueOf(const TTesselPropInfo& P) {
    return static_cast<std::int32_t>(ElementOf(P).MaxValue);
  }
  static TFloatType GetPropertyFloatTypeOf(const TTesselPropInfo& P) {
    return P.Type->FloatType;
  }
  static const TTesselClass* GetPropertyClassTypeOf(const TTesselPropInfo& P) {
    return P.Type->ClassType;
  }
  static std::int64_t GetPropertyInt64MinValueOf(const TTesselPropInfo& P) {
    return P.Type->MinValue;
  }
  static std::int64_t GetPropertyInt64MaxValueOf(const TTesselPropInfo& P) {
    return P.Type->MaxValue;
  }

  const TTesselClass* FClass;
  const TTesselPropertyCatalogue* FList;
};

// Member names of an enumeration type: the name of an ordinal (empty when out
// of range) and the ordinal of a name (ASCII case folded, -1 when none).
UString EnumName(const TTesselTypeInfo& AType, std::int64_t AValue);
std::int32_t EnumValue(const TTesselTypeInfo& AType, UStringView AName);
// Set texts: members in ascending ordinal order joined by ","; parsing skips
// leading blanks and an opening bracket, names end at ",", a blank or "]".
UString SetToString(const TTesselTypeInfo& ASetType, std::uint32_t ABits, bool ABrackets);
// Raises EPropertyConvertError for a name that is no member.
std::uint32_t StringToSet(const TTesselTypeInfo& ASetType, UStringView AText);

// Reads and writes the published properties of one object (not owned).
class TTesselInstanceRTTI {
public:
  explicit TTesselInstanceRTTI(TTesselObject& AClassInstance);

  const TTesselClassRTTI& ClassRTTI() const noexcept { return FClassRTTI; }
  TTesselObject& Instance() const noexcept { return *FInstance; }

  // By index (name from the catalogue) or by name (unknown: EPropertyError).
#define VELORA_RTTI_ACCESS(AType, AGet, ASet)                                                      \
  AType AGet(int AIndex) const {                                                                   \
    return AGet##Of(FClassRTTI.Property(AIndex));                                                  \
  }                                                                                                \
  AType AGet(UStringView APropName) const {                                                        \
    return AGet##Of(Named(APropName));                                                             \
  }                                                                                                \
  void ASet(int AIndex, const AType& AValue) const {                                               \
    ASet##Of(FClassRTTI.Property(AIndex), AValue);                                                 \
  }                                                                                                \
  void ASet(UStringView APropName, const AType& AValue) const {                                    \
    ASet##Of(Named(APropName), AValue);                                                            \
  }
  VELORA_RTTI_ACCESS(std::int32_t, GetOrdProperty, SetOrdProperty)
  VELORA_RTTI_ACCESS(UString, GetEnumProperty, SetEnumProperty)
  VELORA_RTTI_ACCESS(long double, GetFloatProperty, SetFloatProperty)
  VELORA_RTTI_ACCESS(UString, GetStringProperty, SetStringProperty)
  VELORA_RTTI_ACCESS(std::string, GetAnsiStringProperty, SetAnsiStringProperty)
  VELORA_RTTI_ACCESS(UString, GetWideStringProperty, SetWideStringProperty)
  VELORA_RTTI_ACCESS(std::int64_t, GetInt64Property, SetInt64Property)
#undef VELORA_RTTI_ACCESS

  UString GetSetProperty(int AIndex, bool ABrackets) const;
  UString GetSetProperty(UStringView APropName, bool ABrackets) const;
  void SetSetProperty(int AIndex, UStringView AValue) const;
  void SetSetProperty(UStringView APropName, UStringView AValue) const;

  TTesselObject* GetObjectProperty(int AIndex) const;
  TTesselObject* GetObjectProperty(UStringView APropName) const;
  // A value that is neither nil nor of the declared class changes nothing.
  // Storing the object already held does nothing; otherwise, with AFreeObject,
  // the object held before is freed.
  void SetObjectProperty(int AIndex, TTesselObject* AValue, bool AFreeObject) const;
  void SetObjectProperty(UStringView APropName, TTesselObject* AValue, bool AFreeObject) const;

  // The first class-kind property that holds that very object, or "".
  UString GetPropertyName(const TTesselObject* AValue) const;

private:
  const TTesselPropInfo& Named(UStringView APropName) const;
  std::int32_t GetOrdPropertyOf(const TTesselPropInfo& P) const;
  void SetOrdPropertyOf(const TTesselPropInfo& P, std::int32_t AValue) const;
  UString GetEnumPropertyOf(const TTesselPropInfo& P) const;
  void SetEnumPropertyOf(const TTesselPropInfo& P, const UString& AValue) const;
  long double GetFloatPropertyOf(const TTesselPropInfo& P) const;
  void SetFloatPropertyOf(const TTesselPropInfo& P, long double AValue) const;
  UString GetStringPropertyOf(const TTesselPropInfo& P) const;
  void SetStringPropertyOf(const TTesselPropInfo& P, const UString& AValue) const;
  std::string GetAnsiStringPropertyOf(const TTesselPropInfo& P) const;
  void SetAnsiStringPropertyOf(const TTesselPropInfo& P, const std::string& AValue) const;
  UString GetWideStringPropertyOf(const TTesselPropInfo& P) const {
    return GetStringPropertyOf(P);
  }
  void SetWideStringPropertyOf(const TTesselPropInfo& P, const UString& AValue) const {
    SetStringPropertyOf(P, AValue);
  }
  std::int64_t GetInt64PropertyOf(const TTesselPropInfo& P) const;
  void SetInt64PropertyOf(const TTesselPropInfo& P, std::int64_t AValue) const;
  void SetObjectPropertyOf(const TTesselPropInfo& P, TTesselObject* AValue, bool AFreeObject) const;

  TTesselObject* FInstance;
  TTesselClassRTTI FClassRTTI;
};

// --- Property declaration, implementation ------------------------------------------------

namespace detail {

template <class G> struct TGetterTraits;
template <class C, class R> struct TGetterTraits<R (C::*)() const> {
  using Class = C;
  using Value = std::remove_cvref_t<R>;
};
template <class C, class R> struct TGetterTraits<R (C::*)() const noexcept> {
  using Class = C;
  using Value = std::remove_cvref_t<R>;
};

[[noreturn]] void ThrowReadOnly(const UString& AName);
// An amount in 1/10000 units, halves to even; out of range raises
// EArgumentOutOfRangeException.
std::int64_t CurrencyUnits(long double AAmount);

} // namespace detail

template <class G, class S>
TTesselPropInfo& TTesselPropertyCatalogue::Add(UStringView AName, G AGetter, S ASetter,
                                               const char16_t* ATypeName) {
  using C = typename detail::TGetterTraits<G>::Class;
  using T = typename detail::TGetterTraits<G>::Value;
  auto Info = std::make_unique<TTesselPropInfo>();
  Info->Name = UString(AName);
  Info->Type = &detail::TypeInfoOf<T>(ATypeName);
  constexpr bool HasSetter = !std::is_same_v<S, std::nullptr_t>;
  auto Self = [](const TTesselObject& AObject) -> const C& {
    return static_cast<const C&>(AObject);
  };
  auto MutableSelf = [](TTesselObject& AObject) -> C& {
    return static_cast<C&>(AObject);
  };
  if constexpr (std::is_same_v<T, bool> || std::is_integral_v<T> || std::is_enum_v<T>) {
    Info->GetOrd = [AGetter, Self](const TTesselObject& O) {
      if constexpr (std::is_same_v<T, char>) {
        // An 8-bit character is an ordinal 0..255, whatever the sign of char.
        return static_cast<std::int64_t>(static_cast<unsigned char>((Self(O).*AGetter)()));
      } else {
        return static_cast<std::int64_t>((Self(O).*AGetter)());
      }
    };
    if constexpr (HasSetter) {
      Info->SetOrd = [ASetter, MutableSelf](TTesselObject& O, std::int64_t V) {
        if constexpr (std::is_same_v<T, bool>) {
          (MutableSelf(O).*ASetter)(V != 0);
        } else {
          (MutableSelf(O).*ASetter)(static_cast<T>(V));
        }
      };
    }
  } else if constexpr (detail::THasSetTraits<T>::value) {
    Info->GetOrd = [AGetter, Self](const TTesselObject& O) {
      return static_cast<std::int64_t>(TTesselSetTraits<T>::ToBits((Self(O).*AGetter)()));
    };
    if constexpr (HasSetter) {
      Info->SetOrd = [ASetter, MutableSelf](TTesselObject& O, std::int64_t V) {
        (MutableSelf(O).*ASetter)(TTesselSetTraits<T>::FromBits(static_cast<std::uint32_t>(V)));
      };
    }
  } else if constexpr (std::is_same_v<T, TCurrency>) {
    // Currency shows as its amount; setting rounds to 1/10000, halves to even.
    Info->GetCurr = [AGetter, Self](const TTesselObject& O) {
      return (Self(O).*AGetter)().Scaled();
    };
    Info->GetFloat = [AGetter, Self](const TTesselObject& O) {
      return static_cast<long double>((Self(O).*AGetter)().Scaled()) / 10000.0L;
    };
    if constexpr (HasSetter) {
      Info->SetCurr = [ASetter, MutableSelf](TTesselObject& O, std::int64_t V) {
        (MutableSelf(O).*ASetter)(TCurrency::FromScaled(V));
      };
      Info->SetFloat = [ASetter, MutableSelf](TTesselObject& O, long double V) {
        (MutableSelf(O).*ASetter)(TCurrency::FromScaled(detail::CurrencyUnits(V)));
      };
    }
  } else if constexpr (std::is_floating_point_v<T>) {
    Info->GetFloat = [AGetter, Self](const TTesselObject& O) {
      return static_cast<long double>((Self(O).*AGetter)());
    };
    if constexpr (HasSetter) {
      Info->SetFloat = [ASetter, MutableSelf](TTesselObject& O, long double V) {
        (MutableSelf(O).*ASetter)(static_cast<T>(V));
      };
    }
  } else if constexpr (std::is_same_v<T, UString>) {
    Info->GetStr = [AGetter, Self](const TTesselObject& O) {
      return UString((Self(O).*AGetter)());
    };
    if constexpr (HasSetter) {
      Info->SetStr = [ASetter, MutableSelf](TTesselObject& O, const UString& V) {
        (MutableSelf(O).*ASetter)(V);
      };
    }
  } else if constexpr (std::is_same_v<T, std::string>) {
    Info->GetAnsi = [AGetter, Self](const TTesselObject& O) {
      return std::string((Self(O).*AGetter)());
    };
    if constexpr (HasSetter) {
      Info->SetAnsi = [ASetter, MutableSelf](TTesselObject& O, const std::string& V) {
        (MutableSelf(O).*ASetter)(V);
      };
    }
  } else if constexpr (std::is_pointer_v<T>) {
    using P = std::remove_pointer_t<T>;
    Info->GetObj = [AGetter, Self](const TTesselObject& O) -> TTesselObject* {
      return const_cast<std::remove_const_t<P>*>((Self(O).*AGetter)());
    };
    if constexpr (HasSetter) {
      Info->SetObj = [ASetter, MutableSelf](TTesselObject& O, TTesselObject* V) {
        (MutableSelf(O).*ASetter)(static_cast<std::remove_const_t<P>*>(V));
      };
    }
  }
  return Put(std::move(Info));
}

} // namespace velora

// At namespace scope (outside any namespace): the member names of an enumeration.
#define VELORA_ENUM_NAMES(AEnum, ATypeName, ...)                                                   \
  template <> struct velora::TTesselEnumTraits<AEnum> {                                            \
    static constexpr const char16_t* TypeName = ATypeName;                                         \
    static constexpr std::array Names{__VA_ARGS__};                                                \
  }
