/*
 * Implements boxes, objects that each hold one value: a number, text, GUID, date, stream, graphic
 * or another object. Each comparison first goes through SameBox, so a box can equal only a box of
 * its own class or of a subclass, and the hash codes are built so that equal boxes give equal
 * codes. The reference, binary and graphic boxes deal with ownership, the simple ones with
 * conversion to and from text. The helpers in the unnamed namespace do the float parsing,
 * formatting and hashing that several boxes share. RegisterTesselTypesClasses adds the concrete
 * boxes to the class registry.
 */
#include "foundation/TesselTypes.h"

#include "foundation/TesselClassReg.h"
#include "foundation/TesselFormat.h"
#include "foundation/TesselGuid.h"
#include "foundation/TesselHash.h"
#include "foundation/TesselSysDates.h"

#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <limits>

namespace velora {

// Each line names a class and then the class it descends from. A new box needs a line here and, if
// it is concrete, one in RegisterTesselTypesClasses.
VELORA_IMPLEMENT_CLASS(TTesselType, TTesselPersistent)
VELORA_IMPLEMENT_CLASS(TTesselSimpleType, TTesselType)
VELORA_IMPLEMENT_CLASS(TTesselReference, TTesselType)
VELORA_IMPLEMENT_CLASS(TTesselBinary, TTesselType)
VELORA_IMPLEMENT_CLASS(TTesselGraphicType, TTesselType)
VELORA_IMPLEMENT_CLASS(TTesselBitmap, TTesselGraphicType)
VELORA_IMPLEMENT_CLASS(TTesselIcon, TTesselGraphicType)
VELORA_IMPLEMENT_CLASS(TTesselBoolean, TTesselSimpleType)
VELORA_IMPLEMENT_CLASS(TTesselChar, TTesselSimpleType)
VELORA_IMPLEMENT_CLASS(TTesselSmallInt, TTesselSimpleType)
VELORA_IMPLEMENT_CLASS(TTesselShortInt, TTesselSimpleType)
VELORA_IMPLEMENT_CLASS(TTesselLongInt, TTesselSimpleType)
VELORA_IMPLEMENT_CLASS(TTesselInt64, TTesselSimpleType)
VELORA_IMPLEMENT_CLASS(TTesselByte, TTesselSimpleType)
VELORA_IMPLEMENT_CLASS(TTesselWord, TTesselSimpleType)
VELORA_IMPLEMENT_CLASS(TTesselLongWord, TTesselSimpleType)
VELORA_IMPLEMENT_CLASS(TTesselSingle, TTesselSimpleType)
VELORA_IMPLEMENT_CLASS(TTesselDouble, TTesselSimpleType)
VELORA_IMPLEMENT_CLASS(TTesselExtended, TTesselSimpleType)
VELORA_IMPLEMENT_CLASS(TTesselCurrency, TTesselSimpleType)
VELORA_IMPLEMENT_CLASS(TTesselString, TTesselSimpleType)
VELORA_IMPLEMENT_CLASS(TTesselUtf8String, TTesselSimpleType)
VELORA_IMPLEMENT_CLASS(TTesselGuid, TTesselSimpleType)

namespace TesselTypes {
// This box lives in a nested namespace, so its class line stands there too and the code below
// spells the name with TesselTypes::.
VELORA_IMPLEMENT_CLASS(TTesselDateTime, TTesselSimpleType)
} // namespace TesselTypes

namespace {

// The other object as a box of class T (or a subclass), else nullptr.
template <class T> const T* SameBox(const TTesselObject* AnObject) noexcept {
  // The null test has to come first, because Is<T> is called on the object itself. The static_cast
  // is valid only because Is<T> has just confirmed the class.
  return AnObject != nullptr && AnObject->Is<T>() ? static_cast<const T*>(AnObject) : nullptr;
}

// A hash code from the identity of a held stream or graphic; 0 for none.
std::int32_t IdentityHash(const void* AnInstance) noexcept {
  // Empty boxes all share the code 0. Their Equals still returns false, which is allowed: equal
  // codes do not promise equal objects.
  if (AnInstance == nullptr) {
    return 0;
  }
  // Mixes the address so that neighbouring allocations spread over buckets.
  auto V = reinterpret_cast<std::uintptr_t>(AnInstance);
  // The steps work on an unsigned integer, so the multiplication wraps around with no undefined
  // behaviour.
  V ^= V >> 17;
  V *= 0xED5AD4BBu;
  V ^= V >> 11;
  // Masking the top bit keeps the code non-negative. The code depends on the address, so it
  // changes when the box gets another instance and must not be stored between program runs.
  return static_cast<std::int32_t>(V & 0x7FFFFFFF);
}

// Goes through unsigned types so that the upper half is simply cut off: 4294967297 (2^32 + 1)
// gives 1 and -2 stays -2.
std::int32_t Low32(std::int64_t AValue) noexcept {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(AValue)));
}

// The low 32 bits of the value truncated toward zero to a 64-bit integer. A
// conversion outside that range is undefined, so it saturates; NaN and the
// infinities have no integer part and hash to 0.
template <class F> std::int32_t FloatHashCode(F AValue) noexcept {
  if (!std::isfinite(AValue)) {
    return 0;
  }
  // 2^63 is a power of two and therefore exact in each float type, while the largest 64-bit
  // integer, 2^63 - 1, would be rounded up to it in a float or double. Hence the test with >= on
  // the upper side.
  constexpr F Limit = static_cast<F>(0x1p63);
  if (AValue >= Limit) {
    return Low32(std::numeric_limits<std::int64_t>::max());
  }
  if (AValue <= -Limit) {
    return Low32(std::numeric_limits<std::int64_t>::min());
  }
  // The value is now strictly between -2^63 and 2^63, so the cast is defined. 3.9 gives 3 and -2.5
  // gives -2; 0.0 and -0.0 compare equal and both give 0.
  return Low32(static_cast<std::int64_t>(AValue));
}

// Does not return, so a caller may go on after its range check as if the value were valid. The
// rejected text becomes the argument of the message.
[[noreturn]] void InvalidInteger(UStringView AText) {
  throw EConvertError(SInvalidInteger, {AText});
}

[[noreturn]] void InvalidFloat(UStringView AText) {
  throw EConvertError(SInvalidFloat, {AText});
}

// A number as TryStrToFloat reads it (the settings' decimal separator, an
// optional exponent, surrounding blanks), in extended precision and times
// 10^AShift. The shift is applied to the decimal exponent before the text is
// converted, so currency amounts are scaled without a rounding step.
bool TryParseExtended(UStringView AText, const TFormatSettings& ASettings, int AShift,
                      long double& AValue) {
  // Collects mantissa and exponent as plain ASCII with '.' as the point, because std::from_chars
  // knows no locale and no other separator. AValue is written only on success.
  const UString Text = Trim(AText);
  if (Text.empty()) {
    return false;
  }
  std::string Mantissa;
  std::string Exponent;
  bool SeenPoint = false;
  bool SeenE = false;
  for (const char16_t C : Text) {
    // Chosen anew for each character: once an 'e' has been seen, digits and signs go to the
    // exponent.
    std::string& Part = SeenE ? Exponent : Mantissa;
    // A separator after the 'e' does not match here and falls through to the refusal at the end of
    // the chain, so exponents are whole numbers.
    if (C == ASettings.DecimalSeparator && !SeenE) {
      if (SeenPoint) {
        return false;
      }
      SeenPoint = true;
      Part.push_back('.');
    } else if (C == u'e' || C == u'E') {
      if (SeenE) {
        return false;
      }
      SeenE = true;
    } else if ((C >= u'0' && C <= u'9') || C == u'+' || C == u'-') {
      // Signs are taken at any position here; from_chars later refuses one in the wrong place.
      Part.push_back(static_cast<char>(C));
    } else {
      // Refusing other characters also keeps "inf" and "nan" out, which from_chars would accept.
      // With ',' as the separator, a '.' ends up here as well.
      return false;
    }
  }
  int Exp = 0;
  if (SeenE) {
    const char* Begin = Exponent.data();
    const char* End = Begin + Exponent.size();
    // std::from_chars accepts a leading '-' but no '+', so the plus of "1e+5" is skipped by hand.
    if (Begin != End && *Begin == '+') {
      ++Begin;
    }
    const auto R = std::from_chars(Begin, End, Exp);
    // An 'e' with nothing after it, an exponent too large for int and leftover characters, as in
    // "1e5-2", all make the text invalid.
    if (Begin == End || R.ec != std::errc() || R.ptr != End) {
      return false;
    }
  }
  // The callers pass a shift of 0 or 4, so the sum below can overflow only at the upper end. With
  // a shift of 4 the exponent 2147483643 still fits and 2147483644 is refused.
  if (Exp > std::numeric_limits<int>::max() - AShift) {
    return false;
  }
  std::string Number = Mantissa;
  // With a shift of 4, "12.5" becomes "12.5e4" and "1.5e2" becomes "1.5e6", so the scaling happens
  // inside the single conversion below. Plain text without a shift is left as it is.
  if (SeenE || AShift != 0) {
    Number += 'e';
    Number += std::to_string(Exp + AShift);
  }
  const char* Begin = Number.data();
  const char* End = Begin + Number.size();
  if (Begin != End && *Begin == '+') {
    ++Begin;
  }
  long double Value = 0;
  const auto R = std::from_chars(Begin, End, Value);
  // The end check catches text that is a number only at its start: for "1-2" the conversion stops
  // at the second sign. A number beyond the long double range comes back with an error code and is
  // refused too.
  if (R.ec != std::errc() || R.ptr != End || Mantissa.empty()) {
    return false;
  }
  AValue = Value;
  return true;
}

// The general format with 15 significant digits. Values in the double range go
// through FloatToStr, so all float boxes write alike; an extended value beyond
// that range keeps its magnitude in the exponent form.
UString ExtendedToStr(long double AValue, const TFormatSettings& ASettings) {
  // There are three ways out: zero, NaN and the infinities go straight to FloatToStr, normal
  // double values go there after rounding, and the rest is written by hand below.
  const long double Magnitude = std::fabs(AValue);
  if (!std::isfinite(AValue) || AValue == 0 ||
      (Magnitude >= static_cast<long double>(DBL_MIN) &&
       Magnitude <= static_cast<long double>(DBL_MAX))) {
    if (!std::isfinite(AValue) || AValue == 0) {
      return FloatToStr(static_cast<double>(AValue), ASettings);
    }
    // Rounded to 15 digits from the full value first: a detour through the
    // nearest double could cross a rounding midpoint. Any 15-digit decimal
    // survives the way back through a double.
    char Digits15[64];
    const auto End15 = std::to_chars(Digits15, Digits15 + sizeof Digits15, AValue,
                                     std::chars_format::scientific, 14)
                           .ptr;
    double Rounded = 0;
    std::from_chars(Digits15, End15, Rounded);
    return FloatToStr(Rounded, ASettings);
  }
  char Buf[64];
  // Fourteen digits after the point plus the one before it make 15 significant digits. The
  // magnitude is formatted, so the sign is added separately.
  const auto R = std::to_chars(Buf, Buf + sizeof Buf, Magnitude, std::chars_format::scientific, 14);
  const std::string_view Text(Buf, static_cast<std::size_t>(R.ptr - Buf));
  const std::size_t E = Text.find('e');
  std::string_view Digits = Text.substr(0, E); // "d.dddddddddddddd"
  // "1.50000000000000" shrinks to "1.5", and "2.00000000000000" loses its zeros and then the
  // point, leaving "2". The leading digit is not zero in this form, so the loop stops there at the
  // latest.
  while (Digits.size() > 1 && (Digits.back() == '0' || Digits.back() == '.')) {
    Digits.remove_suffix(1);
  }
  UString Result;
  if (AValue < 0) {
    Result.push_back(u'-');
  }
  // The digits come with '.' as the point, which is exchanged for the separator of the settings.
  for (const char C : Digits) {
    Result.push_back(C == '.' ? ASettings.DecimalSeparator : static_cast<char16_t>(C));
  }
  Result.push_back(u'E');
  std::string_view Exp = Text.substr(E + 1);
  // Only a minus is written: 1.5e+400 becomes "1.5E400" and 2e-320 becomes "2E-320", given '.' as
  // the separator.
  if (Exp.front() == '-') {
    Result.push_back(u'-');
  }
  Exp.remove_prefix(1); // the sign
  // Drops the padding zeros of the exponent but keeps at least one digit.
  while (Exp.size() > 1 && Exp.front() == '0') {
    Exp.remove_prefix(1);
  }
  return Result + AsciiToUString(Exp);
}

} // namespace

// --- TTesselReference ---------------------------------------------------------------------------

TTesselReference::~TTesselReference() {
  Clear();
}

// Setting the object already held does nothing. Without that test an owning box would delete the
// object in Clear and then keep a dangling pointer to it.
void TTesselReference::SetValue(TTesselObject* AValue) {
  if (AValue == FValue) {
    return;
  }
  Clear();
  FValue = AValue;
}

// The field is emptied before the delete, so code that runs in the destructor of the old object
// and looks at this box finds it empty. A box that is not the owner only forgets the pointer.
void TTesselReference::Clear() {
  TTesselObject* Old = FValue;
  FValue = nullptr;
  if (FOwner) {
    delete Old;
  }
}

// An owning box hands the object over and becomes empty, so its destructor cannot delete what the
// caller now owns. A box that is not the owner keeps its pointer, unlike TTesselBinary::Extract,
// which empties the box either way.
TTesselObject* TTesselReference::Extract() noexcept {
  TTesselObject* Result = FValue;
  if (FOwner) {
    FValue = nullptr;
  }
  return Result;
}

// Compares the held objects by their own Equals, not by address. An empty reference equals
// nothing, not even itself or another empty one.
bool TTesselReference::Equals(const TTesselObject* AnObject) const {
  const auto* Other = SameBox<TTesselReference>(AnObject);
  return FValue != nullptr && Other != nullptr && FValue->Equals(Other->FValue);
}

// Passes on the code of the held object, to match Equals. It therefore changes whenever that
// object's own code does.
std::int32_t TTesselReference::GetHashCode() const {
  return FValue != nullptr ? FValue->GetHashCode() : 0;
}

void TTesselReference::DefineProperties(TTesselPropertyCatalogue& AList) {
  AList.Add(u"Owner", &TTesselReference::GetOwner, &TTesselReference::SetOwner);
  // Added with a getter only, whereas Owner has a setter too.
  AList.Add(u"Value", &TTesselReference::GetValue);
}

// --- TTesselBinary ------------------------------------------------------------------------------

TTesselBinary::~TTesselBinary() {
  Clear();
}

// As in TTesselReference, the same stream must not be set again through Clear, which would delete
// it in an owning box.
void TTesselBinary::SetStream(TTesselMemoryStream* AStream) {
  if (AStream == FStream) {
    return;
  }
  Clear();
  FStream = AStream;
}

// Ownership is read at this moment, so changing Owner while a stream is held decides whether that
// stream is deleted here.
void TTesselBinary::Clear() {
  TTesselMemoryStream* Old = FStream;
  FStream = nullptr;
  if (FOwner) {
    delete Old;
  }
}

// Empties the box whether or not it is the owner; the caller then decides what happens to the
// stream.
TTesselMemoryStream* TTesselBinary::Extract() noexcept {
  TTesselMemoryStream* Result = FStream;
  FStream = nullptr;
  return Result;
}

// Two boxes are equal only if they share one stream instance. Streams with the same bytes are
// different, and an empty box equals nothing. GetHashCode uses the same identity.
bool TTesselBinary::Equals(const TTesselObject* AnObject) const {
  const auto* Other = SameBox<TTesselBinary>(AnObject);
  return FStream != nullptr && Other != nullptr && Other->FStream == FStream;
}

std::int32_t TTesselBinary::GetHashCode() const {
  return IdentityHash(FStream);
}

void TTesselBinary::DefineProperties(TTesselPropertyCatalogue& AList) {
  AList.Add(u"Owner", &TTesselBinary::GetOwner, &TTesselBinary::SetOwner);
}

// --- Graphic boxes ------------------------------------------------------------------------------

void TTesselGraphicType::SetGraphic(std::unique_ptr<TGraphic>& AGraphic) {
  if (AGraphic.get() == FGraphic.get()) {
    // The box already owns it: the caller's second claim must not free it.
    static_cast<void>(AGraphic.release());
    return;
  }
  // The old graphic goes even if the new one is refused below, so a null or unsuitable graphic
  // leaves the box empty.
  FGraphic.reset();
  // Compares the class objects by address, so the class must match exactly and a subclass is
  // refused. A refused graphic is not moved and stays with the caller.
  if (AGraphic != nullptr && &AGraphic->ClassType() == &GraphicClass()) {
    FGraphic = std::move(AGraphic);
  }
}

// Compares by instance, not by picture: two graphics with the same content are different.
bool TTesselGraphicType::Equals(const TTesselObject* AnObject) const {
  const auto* Other = SameBox<TTesselGraphicType>(AnObject);
  return FGraphic != nullptr && Other != nullptr && Other->FGraphic.get() == FGraphic.get();
}

std::int32_t TTesselGraphicType::GetHashCode() const {
  return IdentityHash(FGraphic.get());
}

// Asks the reader for the same class that SetGraphic insists on.
void TTesselGraphicType::ReadProperties(TTesselObjectReader& AReader) {
  // The old graphic goes only once the new one has been read.
  FGraphic = AReader.ReadGraphic(GraphicClass());
}

void TTesselGraphicType::WriteProperties(TTesselObjectWriter& AWriter) const {
  AWriter.WriteGraphic(FGraphic.get());
}

// --- TTesselBoolean -----------------------------------------------------------------------------

TTesselValueType TTesselBoolean::ValueType() const noexcept {
  // Each simple box returns one fixed tag for its kind, whatever value it holds.
  return TTesselValueType::vtypeBoolean;
}
bool TTesselBoolean::Equals(const TTesselObject* AnObject) const {
  const auto* Other = SameBox<TTesselBoolean>(AnObject);
  return Other != nullptr && Other->FValue == FValue;
}
std::int32_t TTesselBoolean::GetHashCode() const {
  return FValue ? 1 : 0;
}
UString TTesselBoolean::GetAsString() const {
  return FValue ? u"J" : u"N";
}
// Text that does not match "J" stores false without an error, so "true" gives false as well.
void TTesselBoolean::SetAsString(UStringView AValue) {
  FValue = SameText(AValue, u"J");
}
void TTesselBoolean::DefineProperties(TTesselPropertyCatalogue& AList) {
  AList.Add(u"Value", &TTesselBoolean::GetValue, &TTesselBoolean::SetValue);
}

// --- TTesselChar --------------------------------------------------------------------------------

TTesselValueType TTesselChar::ValueType() const noexcept {
  return TTesselValueType::vtypeChar;
}
bool TTesselChar::Equals(const TTesselObject* AnObject) const {
  const auto* Other = SameBox<TTesselChar>(AnObject);
  return Other != nullptr && Other->FValue == FValue;
}
std::int32_t TTesselChar::GetHashCode() const {
  return FValue;
}
UString TTesselChar::GetAsString() const {
  return UString(1, FValue);
}
// Takes exactly one UTF-16 unit. Empty or longer text leaves the old value in place without an
// error, and so does a character that needs a surrogate pair.
void TTesselChar::SetAsString(UStringView AValue) {
  if (AValue.size() == 1) {
    FValue = AValue[0];
  }
}
void TTesselChar::DefineProperties(TTesselPropertyCatalogue& AList) {
  AList.Add(u"Value", &TTesselChar::GetValue, &TTesselChar::SetValue);
}

// --- Signed integers ----------------------------------------------------------------------------

TTesselValueType TTesselSmallInt::ValueType() const noexcept {
  return TTesselValueType::vtypeSmallInt;
}
// The class counts as well as the number: a TTesselSmallInt holding 5 does not equal a
// TTesselLongInt holding 5, although both give the hash code 5.
bool TTesselSmallInt::Equals(const TTesselObject* AnObject) const {
  const auto* Other = SameBox<TTesselSmallInt>(AnObject);
  return Other != nullptr && Other->FValue == FValue;
}
std::int32_t TTesselSmallInt::GetHashCode() const {
  return FValue;
}
UString TTesselSmallInt::GetAsString() const {
  return IntToStr(FValue);
}
void TTesselSmallInt::SetAsString(UStringView AValue) {
  FValue = static_cast<std::int16_t>(StrToInt(AValue));
}

TTesselValueType TTesselShortInt::ValueType() const noexcept {
  return TTesselValueType::vtypeShortInt;
}
bool TTesselShortInt::Equals(const TTesselObject* AnObject) const {
  const auto* Other = SameBox<TTesselShortInt>(AnObject);
  return Other != nullptr && Other->FValue == FValue;
}
std::int32_t TTesselShortInt::GetHashCode() const {
  return FValue;
}
UString TTesselShortInt::GetAsString() const {
  return IntToStr(FValue);
}
void TTesselShortInt::SetAsString(UStringView AValue) {
  FValue = static_cast<std::int8_t>(StrToInt(AValue));
}

TTesselValueType TTesselLongInt::ValueType() const noexcept {
  return TTesselValueType::vtypeLongInt;
}
bool TTesselLongInt::Equals(const TTesselObject* AnObject) const {
  const auto* Other = SameBox<TTesselLongInt>(AnObject);
  return Other != nullptr && Other->FValue == FValue;
}
std::int32_t TTesselLongInt::GetHashCode() const {
  return FValue;
}
UString TTesselLongInt::GetAsString() const {
  return IntToStr(FValue);
}
void TTesselLongInt::SetAsString(UStringView AValue) {
  FValue = StrToInt(AValue);
}

TTesselValueType TTesselInt64::ValueType() const noexcept {
  return TTesselValueType::vtypeInt64;
}
bool TTesselInt64::Equals(const TTesselObject* AnObject) const {
  const auto* Other = SameBox<TTesselInt64>(AnObject);
  return Other != nullptr && Other->FValue == FValue;
}
std::int32_t TTesselInt64::GetHashCode() const {
  // Folds the upper half onto the lower, so that values differing only in the upper 32 bits get
  // different codes: 2^32 gives 1 and 0 gives 0. The unsigned type makes the shift fill with zeros
  // for negative values.
  const auto Bits = static_cast<std::uint64_t>(FValue);
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(Bits) ^
                                   static_cast<std::uint32_t>(Bits >> 32));
}
UString TTesselInt64::GetAsString() const {
  return IntToStr(FValue);
}
void TTesselInt64::SetAsString(UStringView AValue) {
  FValue = StrToInt64(AValue);
}

// --- Unsigned integers --------------------------------------------------------------------------

TTesselValueType TTesselByte::ValueType() const noexcept {
  return TTesselValueType::vtypeByte;
}
bool TTesselByte::Equals(const TTesselObject* AnObject) const {
  const auto* Other = SameBox<TTesselByte>(AnObject);
  return Other != nullptr && Other->FValue == FValue;
}
std::int32_t TTesselByte::GetHashCode() const {
  return FValue;
}
UString TTesselByte::GetAsString() const {
  return IntToStr(FValue);
}
void TTesselByte::SetAsString(UStringView AValue) {
  FValue = static_cast<std::uint8_t>(StrToInt(AValue));
}
void TTesselByte::DefineProperties(TTesselPropertyCatalogue& AList) {
  AList.Add(u"Value", &TTesselByte::GetValue, &TTesselByte::SetValue);
}

TTesselValueType TTesselWord::ValueType() const noexcept {
  return TTesselValueType::vtypeWord;
}
bool TTesselWord::Equals(const TTesselObject* AnObject) const {
  const auto* Other = SameBox<TTesselWord>(AnObject);
  return Other != nullptr && Other->FValue == FValue;
}
std::int32_t TTesselWord::GetHashCode() const {
  return FValue;
}
UString TTesselWord::GetAsString() const {
  return IntToStr(FValue);
}
void TTesselWord::SetAsString(UStringView AValue) {
  FValue = static_cast<std::uint16_t>(StrToInt(AValue));
}
void TTesselWord::DefineProperties(TTesselPropertyCatalogue& AList) {
  AList.Add(u"Value", &TTesselWord::GetValue, &TTesselWord::SetValue);
}

TTesselValueType TTesselLongWord::ValueType() const noexcept {
  return TTesselValueType::vtypeLongWord;
}
bool TTesselLongWord::Equals(const TTesselObject* AnObject) const {
  const auto* Other = SameBox<TTesselLongWord>(AnObject);
  return Other != nullptr && Other->FValue == FValue;
}
std::int32_t TTesselLongWord::GetHashCode() const {
  // Keeps the bit pattern, so values above 2147483647 give negative codes: 4294967295 gives -1.
  return std::bit_cast<std::int32_t>(FValue);
}
UString TTesselLongWord::GetAsString() const {
  return UIntToStr(FValue);
}
void TTesselLongWord::SetAsString(UStringView AValue) {
  std::int64_t Value = 0;
  // Parsed in 64 bits because the upper half of the range does not fit a signed 32-bit integer.
  // "4294967295" is accepted; "4294967296" and "-1" raise, and the old value stays because the
  // field is assigned last.
  if (!TryStrToInt64(AValue, Value) || Value < 0 ||
      Value > std::numeric_limits<std::uint32_t>::max()) {
    InvalidInteger(AValue);
  }
  FValue = static_cast<std::uint32_t>(Value);
}
void TTesselLongWord::DefineProperties(TTesselPropertyCatalogue& AList) {
  AList.Add(u"Value", &TTesselLongWord::GetValue, &TTesselLongWord::SetValue);
}

// --- Floats -------------------------------------------------------------------------------------

TTesselValueType TTesselSingle::ValueType() const noexcept {
  return TTesselValueType::vtypeSingle;
}
// Ordinary float comparison: a NaN equals nothing, not even its own box, while 0.0 and -0.0 are
// equal. The double, extended and date boxes compare the same way.
bool TTesselSingle::Equals(const TTesselObject* AnObject) const {
  const auto* Other = SameBox<TTesselSingle>(AnObject);
  return Other != nullptr && Other->FValue == FValue;
}
std::int32_t TTesselSingle::GetHashCode() const {
  // Drops the fraction, so 1.25 and 1.75 share the code 1 and only Equals tells them apart.
  return FloatHashCode(FValue);
}
UString TTesselSingle::GetAsString() const {
  return FloatToStr(FValue, DefaultFormatSettings());
}
void TTesselSingle::SetAsString(UStringView AValue) {
  const double Value = StrToFloat(AValue, DefaultFormatSettings());
  // Beyond the Single range the narrowing would be undefined.
  if (std::fabs(Value) > static_cast<double>(std::numeric_limits<float>::max())) {
    InvalidFloat(AValue);
  }
  FValue = static_cast<float>(Value);
}
void TTesselSingle::DefineProperties(TTesselPropertyCatalogue& AList) {
  AList.Add(u"Value", &TTesselSingle::GetValue, &TTesselSingle::SetValue);
}

TTesselValueType TTesselDouble::ValueType() const noexcept {
  return TTesselValueType::vtypeDouble;
}
bool TTesselDouble::Equals(const TTesselObject* AnObject) const {
  const auto* Other = SameBox<TTesselDouble>(AnObject);
  return Other != nullptr && Other->FValue == FValue;
}
std::int32_t TTesselDouble::GetHashCode() const {
  return FloatHashCode(FValue);
}
UString TTesselDouble::GetAsString() const {
  return FloatToStr(FValue, DefaultFormatSettings());
}
void TTesselDouble::SetAsString(UStringView AValue) {
  FValue = StrToFloat(AValue, DefaultFormatSettings());
}
void TTesselDouble::DefineProperties(TTesselPropertyCatalogue& AList) {
  AList.Add(u"Value", &TTesselDouble::GetValue, &TTesselDouble::SetValue);
}

TTesselValueType TTesselExtended::ValueType() const noexcept {
  return TTesselValueType::vtypeExtended;
}
bool TTesselExtended::Equals(const TTesselObject* AnObject) const {
  const auto* Other = SameBox<TTesselExtended>(AnObject);
  return Other != nullptr && Other->FValue == FValue;
}
std::int32_t TTesselExtended::GetHashCode() const {
  return FloatHashCode(FValue);
}
UString TTesselExtended::GetAsString() const {
  return ExtendedToStr(FValue, DefaultFormatSettings());
}
void TTesselExtended::SetAsString(UStringView AValue) {
  long double Value = 0;
  // Uses the parser above rather than StrToFloat, which the smaller float boxes use, so digits and
  // exponents beyond the double range are kept.
  if (!TryParseExtended(AValue, DefaultFormatSettings(), 0, Value)) {
    InvalidFloat(AValue);
  }
  FValue = Value;
}
void TTesselExtended::DefineProperties(TTesselPropertyCatalogue& AList) {
  AList.Add(u"Value", &TTesselExtended::GetValue, &TTesselExtended::SetValue);
}

// --- TTesselCurrency ----------------------------------------------------------------------------

TTesselValueType TTesselCurrency::ValueType() const noexcept {
  return TTesselValueType::vtypeCurrency;
}
bool TTesselCurrency::Equals(const TTesselObject* AnObject) const {
  const auto* Other = SameBox<TTesselCurrency>(AnObject);
  return Other != nullptr && Other->FValue == FValue;
}
std::int32_t TTesselCurrency::GetHashCode() const {
  // The scaled value counts ten-thousandths. 12.3456 is stored as 123456 and hashes to 12, the
  // same code that a float box holding that number gives.
  return Low32(FValue.Scaled() / 10000);
}
UString TTesselCurrency::GetAsString() const {
  const long double Amount = static_cast<long double>(FValue.Scaled()) / 10000.0L;
  return FloatToStr(static_cast<double>(Amount), DefaultFormatSettings());
}
void TTesselCurrency::SetAsString(UStringView AValue) {
  long double Scaled = 0;
  // The shift of 4 yields ten-thousandths directly: "12.3456" is read as 12.3456e4, which is
  // 123456.
  if (!TryParseExtended(AValue, DefaultFormatSettings(), 4, Scaled)) {
    InvalidFloat(AValue);
  }
  // Halves to even: the rounding mode in force.
  Scaled = std::nearbyint(Scaled);
  // Must precede the cast, which is undefined outside the 64-bit range. The lower bound is
  // included because -2^63 fits; the upper is not because 2^63 does not. Written as a negation,
  // the test would also refuse a NaN.
  if (!(Scaled >= -0x1p63L && Scaled < 0x1p63L)) {
    InvalidFloat(AValue);
  }
  FValue = TCurrency::FromScaled(static_cast<std::int64_t>(Scaled));
}
void TTesselCurrency::DefineProperties(TTesselPropertyCatalogue& AList) {
  AList.Add(u"Value", &TTesselCurrency::GetValue, &TTesselCurrency::SetValue);
}
// Reads and writes through the currency calls of the reader and writer. The two methods have to
// stay a matching pair, or stored data can no longer be read back.
void TTesselCurrency::ReadProperties(TTesselObjectReader& AReader) {
  FValue = AReader.ReadCurrency();
}
void TTesselCurrency::WriteProperties(TTesselObjectWriter& AWriter) const {
  AWriter.WriteCurrency(FValue);
}

// --- TTesselDateTime ----------------------------------------------------------------------------

TTesselValueType TesselTypes::TTesselDateTime::ValueType() const noexcept {
  return TTesselValueType::vtypeDateTime;
}
bool TesselTypes::TTesselDateTime::Equals(const TTesselObject* AnObject) const {
  const auto* Other = SameBox<TesselTypes::TTesselDateTime>(AnObject);
  return Other != nullptr && Other->FValue == FValue;
}
std::int32_t TesselTypes::TTesselDateTime::GetHashCode() const {
  // The code comes from the whole part only: 45000.25 and 45000.75 both give 45000, and Equals
  // separates them.
  return FloatHashCode(FValue);
}
// Text goes out through DateToStr and comes in through StrToDate with the same default settings,
// so a change to one has to be matched in the other.
UString TesselTypes::TTesselDateTime::GetAsString() const {
  return DateToStr(FValue, DefaultFormatSettings());
}
void TesselTypes::TTesselDateTime::SetAsString(UStringView AValue) {
  FValue = StrToDate(AValue, DefaultFormatSettings());
}
void TesselTypes::TTesselDateTime::DefineProperties(TTesselPropertyCatalogue& AList) {
  AList.Add(u"Value", &TesselTypes::TTesselDateTime::GetValue,
            &TesselTypes::TTesselDateTime::SetValue, u"TDateTime");
}

// --- Texts --------------------------------------------------------------------------------------

TTesselValueType TTesselString::ValueType() const noexcept {
  return TTesselValueType::vtypeString;
}
bool TTesselString::Equals(const TTesselObject* AnObject) const {
  // Compares the stored text unit by unit, so upper and lower case differ.
  const auto* Other = SameBox<TTesselString>(AnObject);
  return Other != nullptr && Other->FValue == FValue;
}
std::int32_t TTesselString::GetHashCode() const {
  return StringHashCode(FValue);
}
UString TTesselString::GetAsString() const {
  return FValue;
}
void TTesselString::SetAsString(UStringView AValue) {
  FValue = UString(AValue);
}
void TTesselString::DefineProperties(TTesselPropertyCatalogue& AList) {
  AList.Add(u"Value", &TTesselString::GetValue, &TTesselString::SetValue);
}

TTesselValueType TTesselUtf8String::ValueType() const noexcept {
  return TTesselValueType::vtypeUtf8String;
}
bool TTesselUtf8String::Equals(const TTesselObject* AnObject) const {
  const auto* Other = SameBox<TTesselUtf8String>(AnObject);
  // Compares the decoded texts, and GetHashCode decodes in the same way. The two must keep using
  // the same form, or equal boxes could get different codes. A TTesselString with the same text
  // gets the same code but is not equal, being of another class.
  return Other != nullptr && FromUtf8(Other->FValue) == FromUtf8(FValue);
}
std::int32_t TTesselUtf8String::GetHashCode() const {
  return StringHashCode(FromUtf8(FValue));
}
UString TTesselUtf8String::GetAsString() const {
  return FromUtf8(FValue);
}
void TTesselUtf8String::SetAsString(UStringView AValue) {
  FValue = ToUtf8(AValue);
}
void TTesselUtf8String::DefineProperties(TTesselPropertyCatalogue& AList) {
  // Only this box and the date box pass a fourth argument when they add their value.
  AList.Add(u"Value", &TTesselUtf8String::GetValue, &TTesselUtf8String::SetValue, u"UTF8String");
}

// --- TTesselGuid --------------------------------------------------------------------------------

TTesselValueType TTesselGuid::ValueType() const noexcept {
  return TTesselValueType::vtypeGuid;
}
bool TTesselGuid::Equals(const TTesselObject* AnObject) const {
  const auto* Other = SameBox<TTesselGuid>(AnObject);
  return Other != nullptr && Other->FValue == FValue;
}
std::int32_t TTesselGuid::GetHashCode() const {
  // Hashes the text form. Equal GUIDs produce the same text, so the code agrees with Equals, which
  // compares the values themselves.
  return StringHashCode(GUIDToString(FValue));
}
UString TTesselGuid::GetAsString() const {
  return GUIDToString(FValue);
}
void TTesselGuid::SetAsString(UStringView AValue) {
  FValue = StringToGUID(AValue);
}
// Reads what WriteProperties puts out through WriteGuid; the two have to change together.
void TTesselGuid::ReadProperties(TTesselObjectReader& AReader) {
  FValue = AReader.ReadGuid();
}
void TTesselGuid::WriteProperties(TTesselObjectWriter& AWriter) const {
  AWriter.WriteGuid(FValue);
}

// --- Registration -------------------------------------------------------------------------------

void RegisterTesselTypesClasses() {
  // Lists the concrete boxes only. The base classes TTesselType, TTesselSimpleType and
  // TTesselGraphicType are left out. Nothing in the list is added automatically, so a new box has
  // to be entered by hand.
  TTesselClassRegistry& Registry = ClassRegistry();
  Registry.AddClass(TTesselReference::StaticClass());
  Registry.AddClass(TTesselBinary::StaticClass());
  Registry.AddClass(TTesselBitmap::StaticClass());
  Registry.AddClass(TTesselIcon::StaticClass());
  Registry.AddClass(TTesselBoolean::StaticClass());
  Registry.AddClass(TTesselChar::StaticClass());
  Registry.AddClass(TTesselSmallInt::StaticClass());
  Registry.AddClass(TTesselShortInt::StaticClass());
  Registry.AddClass(TTesselLongInt::StaticClass());
  Registry.AddClass(TTesselInt64::StaticClass());
  Registry.AddClass(TTesselByte::StaticClass());
  Registry.AddClass(TTesselWord::StaticClass());
  Registry.AddClass(TTesselLongWord::StaticClass());
  Registry.AddClass(TTesselSingle::StaticClass());
  Registry.AddClass(TTesselDouble::StaticClass());
  Registry.AddClass(TTesselExtended::StaticClass());
  Registry.AddClass(TTesselCurrency::StaticClass());
  Registry.AddClass(TesselTypes::TTesselDateTime::StaticClass());
  Registry.AddClass(TTesselString::StaticClass());
  Registry.AddClass(TTesselUtf8String::StaticClass());
  Registry.AddClass(TTesselGuid::StaticClass());
}

} // namespace velora
