/*
 * Holds JSON values as a tree of shared nodes, writes them as text or bytes, and parses bytes back
 * into such a tree. ToString and ToBytes start at a node and recurse through WriteText and
 * WriteBytes; TextLength is kept in step with WriteText because it sizes the string up front. For
 * parsing, the byte reader unpacks UTF-8, the recursive parser builds nodes from its bytes, and
 * ParseValueBytes or ParseInto checks where the parser stopped. Malformed JSON gives null or a
 * result not above 0, while malformed UTF-8 raises ETesselJSONError.
 */
#include "foundation/TesselJSON.h"

#include "foundation/TesselFormat.h"

#include <cmath>
#include <cstring>
#include <string_view>

namespace velora {

// --- Byte form --------------------------------------------------------------------------

namespace detail {

// The caller's buffer from the write position on; every write is checked first,
// so a buffer sized too small raises instead of being overrun.
struct TJSONByteSink {
  std::uint8_t* Pos;
  std::uint8_t* End;

  void Need(std::size_t ACount) const {
    // Compares with the room left instead of advancing the pointer, so a huge count cannot carry
    // Pos past End.
    if (static_cast<std::size_t>(End - Pos) < ACount) {
      throw EArgumentOutOfRangeException(SArgumentOutOfRange);
    }
  }
  void Put(std::uint8_t AByte) {
    Need(1);
    *Pos++ = AByte;
  }
  void PutAscii(std::string_view AText) {
    Need(AText.size());
    std::memcpy(Pos, AText.data(), AText.size());
    Pos += AText.size();
  }
};

} // namespace detail

using detail::TJSONByteSink;

namespace {

// Bytes a string unit takes in the byte form.
std::size_t EscapedSize(char16_t C) {
  switch (C) {
  case 8:
  case 9:
  case 10:
  case 12:
  case 13:
  case u'"':
  case u'/':
  case u'\\':
    return 2;
  default:
    return (C < 32 || C > 127) ? 6 : 1;
  }
}

} // namespace

std::size_t TTesselJSONAncestor::ToBytes(std::span<std::uint8_t> AData, std::size_t AOffset) const {
  // An offset equal to the size is let through; it leaves no room, so the first byte written
  // raises.
  if (AOffset > AData.size()) {
    throw EArgumentOutOfRangeException(SArgumentOutOfRange);
  }
  TJSONByteSink Sink{AData.data() + AOffset, AData.data() + AData.size()};
  WriteBytes(Sink);
  // The index behind the last byte written, not a count: null written at offset 10 gives 14.
  return static_cast<std::size_t>(Sink.Pos - AData.data());
}

UString TTesselJSONAncestor::ToString() const {
  UString Text;
  Text.reserve(TextLength());
  WriteText(Text);
  return Text;
}

std::unique_ptr<TTesselJSONValue> TTesselJSONValue::Clone() const {
  // The static_cast relies on DoClone returning a node that is a TTesselJSONValue; release hands
  // its ownership straight to the new pointer.
  return std::unique_ptr<TTesselJSONValue>(static_cast<TTesselJSONValue*>(DoClone().release()));
}

// --- Literals ----------------------------------------------------------------------------

void TTesselJSONNull::WriteText(UString& AText) const {
  AText += u"null";
}
void TTesselJSONNull::WriteBytes(TJSONByteSink& ASink) const {
  ASink.PutAscii("null");
}
void TTesselJSONTrue::WriteText(UString& AText) const {
  AText += u"true";
}
void TTesselJSONTrue::WriteBytes(TJSONByteSink& ASink) const {
  ASink.PutAscii("true");
}
void TTesselJSONFalse::WriteText(UString& AText) const {
  AText += u"false";
}
void TTesselJSONFalse::WriteBytes(TJSONByteSink& ASink) const {
  ASink.PutAscii("false");
}

// --- Strings -----------------------------------------------------------------------------

std::size_t TTesselJSONString::EstimatedByteSize() const {
  // The worst case, six bytes per unit plus two quotes, so three units give 20. The 4 is for the
  // word null, which WriteBytes puts out for a string without text.
  return FHasBuilder ? 6 * FStrBuilder.size() + 2 : 4;
}

std::unique_ptr<TTesselJSONString> TTesselJSONString::Clone() const {
  // Keeps a string without text apart from an empty one: in bytes the first becomes null, the
  // second two quotes.
  return FHasBuilder ? std::make_unique<TTesselJSONString>(FStrBuilder)
                     : std::make_unique<TTesselJSONString>();
}

void TTesselJSONString::AddChar(char16_t ACh) {
  FHasBuilder = true;
  FStrBuilder.push_back(ACh);
}

std::size_t TTesselJSONString::TextLength() const {
  // Follows WriteText, where a string without text adds nothing and the units are copied
  // unescaped: abc gives 5.
  return FHasBuilder ? FStrBuilder.size() + 2 : 0;
}

void TTesselJSONString::WriteText(UString& AText) const {
  if (!FHasBuilder) {
    return;
  }
  AText.push_back(u'"');
  AText += FStrBuilder;
  AText.push_back(u'"');
}

void TTesselJSONString::WriteBytes(TJSONByteSink& ASink) const {
  if (!FHasBuilder) {
    ASink.PutAscii("null");
    return;
  }
  // One check for the whole string: the worst case when it fits, else the exact size.
  const std::size_t Worst = 6 * FStrBuilder.size() + 2;
  // The scan for the exact size runs only when the worst case does not fit. For the text a/ the
  // worst case is 14 and the exact size 5, so 5 free bytes are still enough.
  if (static_cast<std::size_t>(ASink.End - ASink.Pos) < Worst) {
    std::size_t Exact = 2;
    for (const char16_t C : FStrBuilder) {
      Exact += EscapedSize(C);
    }
    ASink.Need(Exact);
  }
  // No checks from here on, since the size is settled above. ASink.Pos moves once, at the end.
  std::uint8_t* P = ASink.Pos;
  *P++ = '"';
  for (const char16_t C : FStrBuilder) {
    if (C >= 32 && C <= 127) {
      if (C == u'"' || C == u'\\' || C == u'/') {
        *P++ = '\\';
      }
      *P++ = static_cast<std::uint8_t>(C);
      continue;
    }
    *P++ = '\\';
    switch (C) {
    case 8:
      *P++ = 'b';
      break;
    case 9:
      *P++ = 't';
      break;
    case 10:
      *P++ = 'n';
      break;
    case 12:
      *P++ = 'f';
      break;
    case 13:
      *P++ = 'r';
      break;
    default:
      *P++ = 'u';
      *P++ = Hex(C >> 12);
      *P++ = Hex(C >> 8);
      *P++ = Hex(C >> 4);
      *P++ = Hex(C);
      break;
    }
  }
  *P++ = '"';
  ASink.Pos = P;
}

// --- Numbers -----------------------------------------------------------------------------

TTesselJSONNumber::TTesselJSONNumber(std::int32_t AValue) : TTesselJSONString(IntToStr(AValue)) {}

// JSON has no form for infinity or NaN, so these become the text null. Finite values use the
// invariant settings, which keeps the decimal separator independent of the default format.
TTesselJSONNumber::TTesselJSONNumber(double AValue)
    : TTesselJSONString(std::isfinite(AValue) ? FloatToStr(AValue, InvariantFormatSettings())
                                              : UString(u"null")) {}

// Reads the stored text with the invariant settings and formats it again with the default ones, so
// the result can differ from FStrBuilder, for instance in the decimal separator.
UString TTesselJSONNumber::Value() const {
  return FloatToStr(AsDouble(), DefaultFormatSettings());
}

double TTesselJSONNumber::AsDouble() const {
  return StrToFloat(FStrBuilder, InvariantFormatSettings());
}

std::int32_t TTesselJSONNumber::AsInt() const {
  return StrToInt(FStrBuilder);
}

std::unique_ptr<TTesselJSONNumber> TTesselJSONNumber::Clone() const {
  return std::make_unique<TTesselJSONNumber>(FStrBuilder);
}

std::size_t TTesselJSONNumber::TextLength() const {
  return FStrBuilder.size();
}

void TTesselJSONNumber::WriteText(UString& AText) const {
  AText += FStrBuilder;
}

void TTesselJSONNumber::WriteBytes(TJSONByteSink& ASink) const {
  // One check covers all the units at one byte each; the narrowing below relies on the number's
  // text being ASCII.
  ASink.Need(FStrBuilder.size());
  for (const char16_t C : FStrBuilder) {
    *ASink.Pos++ = static_cast<std::uint8_t>(C);
  }
}

// --- Pairs -------------------------------------------------------------------------------

TTesselJSONPair::TTesselJSONPair(UString AStr, std::shared_ptr<TTesselJSONValue> AValue)
    : FJsonString(std::make_shared<TTesselJSONString>(std::move(AStr))),
      FJsonValue(std::move(AValue)) {}

TTesselJSONPair::TTesselJSONPair(UString AStr, UString AValue)
    : FJsonString(std::make_shared<TTesselJSONString>(std::move(AStr))),
      FJsonValue(std::make_shared<TTesselJSONString>(std::move(AValue))) {}

TTesselJSONPair::TTesselJSONPair(UString AStr, std::int32_t AValue)
    : FJsonString(std::make_shared<TTesselJSONString>(std::move(AStr))),
      FJsonValue(std::make_shared<TTesselJSONNumber>(AValue)) {}

std::shared_ptr<TTesselJSONValue> TTesselJSONPair::BoolValue(bool AValue) {
  if (AValue) {
    return std::make_shared<TTesselJSONTrue>();
  }
  return std::make_shared<TTesselJSONFalse>();
}

// A null is ignored here and in SetJsonValue, so either half can be replaced but not removed.
void TTesselJSONPair::SetJsonString(std::shared_ptr<TTesselJSONString> AStr) {
  if (AStr) {
    FJsonString = std::move(AStr);
  }
}

void TTesselJSONPair::SetJsonValue(std::shared_ptr<TTesselJSONValue> AValue) {
  if (AValue) {
    FJsonValue = std::move(AValue);
  }
}

// Fills the name first: while there is none, a string child becomes the name and other kinds are
// dropped. After that a value child, another string included, becomes the value and replaces an
// earlier one.
void TTesselJSONPair::AddChild(std::shared_ptr<TTesselJSONAncestor> AChild) {
  if (!FJsonString) {
    if (auto Str = std::dynamic_pointer_cast<TTesselJSONString>(AChild)) {
      FJsonString = std::move(Str);
    }
  } else if (auto Value = std::dynamic_pointer_cast<TTesselJSONValue>(AChild)) {
    FJsonValue = std::move(Value);
  }
}

std::size_t TTesselJSONPair::EstimatedByteSize() const {
  // A pair lacking a half counts as nothing, and TextLength, WriteText and WriteBytes treat it the
  // same way, so sizes and output stay in step. The 1 below is the colon.
  if (!FJsonString || !FJsonValue) {
    return 0;
  }
  return FJsonString->EstimatedByteSize() + FJsonValue->EstimatedByteSize() + 1;
}

// A deep copy: the halves are cloned, not shared, and a missing half stays missing.
std::unique_ptr<TTesselJSONPair> TTesselJSONPair::Clone() const {
  auto Copy = std::make_unique<TTesselJSONPair>();
  if (FJsonString) {
    Copy->FJsonString = FJsonString->Clone();
  }
  if (FJsonValue) {
    Copy->FJsonValue = FJsonValue->Clone();
  }
  return Copy;
}

std::size_t TTesselJSONPair::TextLength() const {
  if (!FJsonString || !FJsonValue) {
    return 0;
  }
  return static_cast<const TTesselJSONAncestor&>(*FJsonString).TextLength() +
         FJsonValue->TextLength() + 1;
}

void TTesselJSONPair::WriteText(UString& AText) const {
  if (!FJsonString || !FJsonValue) {
    return;
  }
  static_cast<const TTesselJSONAncestor&>(*FJsonString).WriteText(AText);
  AText.push_back(u':');
  FJsonValue->WriteText(AText);
}

void TTesselJSONPair::WriteBytes(TJSONByteSink& ASink) const {
  if (!FJsonString || !FJsonValue) {
    return;
  }
  static_cast<const TTesselJSONAncestor&>(*FJsonString).WriteBytes(ASink);
  ASink.Put(':');
  FJsonValue->WriteBytes(ASink);
}

// --- Objects -----------------------------------------------------------------------------

TTesselJSONObject::TTesselJSONObject(std::shared_ptr<TTesselJSONPair> APair) {
  AddPair(std::move(APair));
}

// Appends without looking for an equal name, so a name can occur twice; Find and RemovePair then
// take the first. A null pair is ignored.
TTesselJSONObject& TTesselJSONObject::AddPair(std::shared_ptr<TTesselJSONPair> APair) {
  if (APair) {
    FMembers.push_back(std::move(APair));
  }
  return *this;
}

TTesselJSONObject& TTesselJSONObject::AddPair(std::shared_ptr<TTesselJSONString> AStr,
                                              std::shared_ptr<TTesselJSONValue> AVal) {
  if (AStr && AVal) {
    FMembers.push_back(std::make_shared<TTesselJSONPair>(std::move(AStr), std::move(AVal)));
  }
  return *this;
}

TTesselJSONObject& TTesselJSONObject::AddPair(UString AStr,
                                              std::shared_ptr<TTesselJSONValue> AVal) {
  // An empty name is refused here, though the overload taking a string node and the parser both
  // accept one.
  if (!AStr.empty() && AVal) {
    FMembers.push_back(std::make_shared<TTesselJSONPair>(std::move(AStr), std::move(AVal)));
  }
  return *this;
}

TTesselJSONObject& TTesselJSONObject::AddPair(UString AStr, UString AVal) {
  // An empty value drops the pair too. To store an empty string, pass a string node as the value.
  if (!AStr.empty() && !AVal.empty()) {
    FMembers.push_back(std::make_shared<TTesselJSONPair>(std::move(AStr), std::move(AVal)));
  }
  return *this;
}

TTesselJSONObject& TTesselJSONObject::AddPair(UString AStr, std::int32_t AVal) {
  if (!AStr.empty()) {
    FMembers.push_back(std::make_shared<TTesselJSONPair>(std::move(AStr), AVal));
  }
  return *this;
}

TTesselJSONObject& TTesselJSONObject::AddBoolPair(UString AStr, bool AVal) {
  if (!AStr.empty()) {
    FMembers.push_back(std::make_shared<TTesselJSONPair>(std::move(AStr), AVal));
  }
  return *this;
}

// The object keeps ownership of the result; an index outside the list gives null.
TTesselJSONPair* TTesselJSONObject::Get(int AIndex) const noexcept {
  if (AIndex < 0 || AIndex >= Size()) {
    return nullptr;
  }
  return FMembers[static_cast<std::size_t>(AIndex)].get();
}

// Searches from the front and compares the names exactly, so case matters and the first of several
// equal names wins. A pair without a name is passed over.
const TTesselJSONPair* TTesselJSONObject::Find(UStringView APairName) const noexcept {
  for (const auto& Member : FMembers) {
    if (Member->FJsonString && UStringView(Member->FJsonString->FStrBuilder) == APairName) {
      return Member.get();
    }
  }
  return nullptr;
}

TTesselJSONPair* TTesselJSONObject::Get(UStringView APairName) const noexcept {
  // The members are held through pointers to non-const pairs, so taking off the const that Find
  // added is well defined.
  return const_cast<TTesselJSONPair*>(Find(APairName));
}

namespace {

// AResult is set either way, to null when the value is null or of another type. The number node
// derives from the string node, so asking for a string also accepts a number.
template <class T> bool ValueAs(TTesselJSONValue* AValue, T*& AResult) noexcept {
  AResult = dynamic_cast<T*>(AValue);
  return AResult != nullptr;
}

template <class T> bool MemberValueAs(const TTesselJSONPair* APair, T*& AResult) noexcept {
  return ValueAs(APair ? APair->JsonValue().get() : nullptr, AResult);
}

} // namespace

bool TTesselJSONObject::Get(UStringView APairName, TTesselJSONArray*& AnArray) const noexcept {
  return MemberValueAs(Find(APairName), AnArray);
}
bool TTesselJSONObject::Get(UStringView APairName, TTesselJSONObject*& AnObject) const noexcept {
  return MemberValueAs(Find(APairName), AnObject);
}
bool TTesselJSONObject::Get(UStringView APairName, TTesselJSONValue*& AValue) const noexcept {
  return MemberValueAs(Find(APairName), AValue);
}
bool TTesselJSONObject::Get(UStringView APairName, TTesselJSONString*& AValue) const noexcept {
  return MemberValueAs(Find(APairName), AValue);
}
bool TTesselJSONObject::Get(UStringView APairName, TTesselJSONNumber*& AValue) const noexcept {
  return MemberValueAs(Find(APairName), AValue);
}

std::shared_ptr<TTesselJSONPair> TTesselJSONObject::RemovePair(UStringView APairName) {
  for (auto It = FMembers.begin(); It != FMembers.end(); ++It) {
    if ((*It)->FJsonString && UStringView((*It)->FJsonString->FStrBuilder) == APairName) {
      // Moved out first, because erase would release it. The other members keep their order, and
      // later pairs of the same name stay.
      auto Pair = std::move(*It);
      FMembers.erase(It);
      return Pair;
    }
  }
  return nullptr;
}

// Children other than pairs are dropped without an error.
void TTesselJSONObject::AddChild(std::shared_ptr<TTesselJSONAncestor> AChild) {
  if (auto Pair = std::dynamic_pointer_cast<TTesselJSONPair>(AChild)) {
    FMembers.push_back(std::move(Pair));
  }
}

std::size_t TTesselJSONObject::EstimatedByteSize() const {
  if (FMembers.empty()) {
    return 2;
  }
  // The 1 is the opening brace; each member then adds 1 for the comma or closing brace behind it.
  // Members of 10 and 20 bytes give 33.
  std::size_t Size = 1;
  for (const auto& Member : FMembers) {
    Size += Member->EstimatedByteSize() + 1;
  }
  return Size;
}

std::unique_ptr<TTesselJSONObject> TTesselJSONObject::Clone() const {
  auto Copy = std::make_unique<TTesselJSONObject>();
  Copy->FMembers.reserve(FMembers.size());
  for (const auto& Member : FMembers) {
    Copy->FMembers.push_back(Member->Clone());
  }
  return Copy;
}

// Kept apart from WriteText so that ContentToString can give the members without the braces.
void TTesselJSONObject::WriteMembers(UString& AText) const {
  bool First = true;
  for (const auto& Member : FMembers) {
    if (!First) {
      AText.push_back(u',');
    }
    First = false;
    Member->WriteText(AText);
  }
}

std::size_t TTesselJSONObject::TextLength() const {
  // Braces and commas together come to one more than the member count: three members need 2 braces
  // and 2 commas.
  std::size_t Length = FMembers.empty() ? 2 : 1 + FMembers.size();
  for (const auto& Member : FMembers) {
    Length += Member->TextLength();
  }
  return Length;
}

UString TTesselJSONObject::ContentToString() const {
  UString Text;
  // TextLength is at least 2 for the braces, so the subtraction cannot wrap.
  Text.reserve(TextLength() - 2);
  WriteMembers(Text);
  return Text;
}

void TTesselJSONObject::WriteText(UString& AText) const {
  AText.push_back(u'{');
  WriteMembers(AText);
  AText.push_back(u'}');
}

void TTesselJSONObject::WriteBytes(TJSONByteSink& ASink) const {
  ASink.Put('{');
  bool First = true;
  for (const auto& Member : FMembers) {
    if (!First) {
      ASink.Put(',');
    }
    First = false;
    Member->WriteBytes(ASink);
  }
  ASink.Put('}');
}

// --- Arrays ------------------------------------------------------------------------------

TTesselJSONArray::TTesselJSONArray(std::shared_ptr<TTesselJSONValue> AFirstElem) {
  AddElement(std::move(AFirstElem));
}

// AddElement skips nulls, so the array may start with fewer than two elements.
TTesselJSONArray::TTesselJSONArray(std::shared_ptr<TTesselJSONValue> AFirstElem,
                                   std::shared_ptr<TTesselJSONValue> ASecondElem) {
  AddElement(std::move(AFirstElem));
  AddElement(std::move(ASecondElem));
}

TTesselJSONArray::TTesselJSONArray(UString AFirstElem, UString ASecondElem) {
  Add(std::move(AFirstElem));
  Add(std::move(ASecondElem));
}

void TTesselJSONArray::AddElement(std::shared_ptr<TTesselJSONValue> AElement) {
  if (AElement) {
    FElements.push_back(std::move(AElement));
  }
}

// Unlike the object's AddPair, this keeps an empty string.
TTesselJSONArray& TTesselJSONArray::Add(UString AElement) {
  FElements.push_back(std::make_shared<TTesselJSONString>(std::move(AElement)));
  return *this;
}

TTesselJSONArray& TTesselJSONArray::Add(std::int32_t AElement) {
  FElements.push_back(std::make_shared<TTesselJSONNumber>(AElement));
  return *this;
}

TTesselJSONArray& TTesselJSONArray::Add(double AElement) {
  FElements.push_back(std::make_shared<TTesselJSONNumber>(AElement));
  return *this;
}

TTesselJSONArray& TTesselJSONArray::AddBool(bool AElement) {
  if (AElement) {
    FElements.push_back(std::make_shared<TTesselJSONTrue>());
  } else {
    FElements.push_back(std::make_shared<TTesselJSONFalse>());
  }
  return *this;
}

// A null object is stored as a null literal and so still takes up an index, whereas the overload
// for arrays drops a null.
TTesselJSONArray& TTesselJSONArray::Add(std::shared_ptr<TTesselJSONObject> AElement) {
  if (AElement) {
    FElements.push_back(std::move(AElement));
  } else {
    FElements.push_back(std::make_shared<TTesselJSONNull>());
  }
  return *this;
}

TTesselJSONArray& TTesselJSONArray::Add(std::shared_ptr<TTesselJSONArray> AElement) {
  AddElement(std::move(AElement));
  return *this;
}

// An index outside the list gives null, which ValueAs turns into false for the typed overloads.
TTesselJSONValue* TTesselJSONArray::Get(int AIndex) const noexcept {
  if (AIndex < 0 || AIndex >= Size()) {
    return nullptr;
  }
  return FElements[static_cast<std::size_t>(AIndex)].get();
}

bool TTesselJSONArray::Get(int AIndex, TTesselJSONObject*& AnObject) const noexcept {
  return ValueAs(Get(AIndex), AnObject);
}
bool TTesselJSONArray::Get(int AIndex, TTesselJSONValue*& AValue) const noexcept {
  return ValueAs(Get(AIndex), AValue);
}
bool TTesselJSONArray::Get(int AIndex, TTesselJSONString*& AValue) const noexcept {
  return ValueAs(Get(AIndex), AValue);
}
bool TTesselJSONArray::Get(int AIndex, TTesselJSONNumber*& AValue) const noexcept {
  return ValueAs(Get(AIndex), AValue);
}

void TTesselJSONArray::AddChild(std::shared_ptr<TTesselJSONAncestor> AChild) {
  if (auto Value = std::dynamic_pointer_cast<TTesselJSONValue>(AChild)) {
    FElements.push_back(std::move(Value));
  }
}

// Counted as for objects: one for the opening bracket, then one per element for its comma or the
// closing bracket.
std::size_t TTesselJSONArray::EstimatedByteSize() const {
  if (FElements.empty()) {
    return 2;
  }
  std::size_t Size = 1;
  for (const auto& Element : FElements) {
    Size += Element->EstimatedByteSize() + 1;
  }
  return Size;
}

std::unique_ptr<TTesselJSONArray> TTesselJSONArray::Clone() const {
  auto Copy = std::make_unique<TTesselJSONArray>();
  Copy->FElements.reserve(FElements.size());
  for (const auto& Element : FElements) {
    Copy->FElements.push_back(Element->Clone());
  }
  return Copy;
}

std::size_t TTesselJSONArray::TextLength() const {
  std::size_t Length = FElements.empty() ? 2 : 1 + FElements.size();
  for (const auto& Element : FElements) {
    Length += Element->TextLength();
  }
  return Length;
}

void TTesselJSONArray::WriteText(UString& AText) const {
  AText.push_back(u'[');
  bool First = true;
  for (const auto& Element : FElements) {
    if (!First) {
      AText.push_back(u',');
    }
    First = false;
    Element->WriteText(AText);
  }
  AText.push_back(u']');
}

void TTesselJSONArray::WriteBytes(TJSONByteSink& ASink) const {
  ASink.Put('[');
  bool First = true;
  for (const auto& Element : FElements) {
    if (!First) {
      ASink.Put(',');
    }
    First = false;
    Element->WriteBytes(ASink);
  }
  ASink.Put(']');
}

// --- Byte reader -------------------------------------------------------------------------

TTesselJSONByteReader::TTesselJSONByteReader(std::span<const std::uint8_t> AData,
                                             std::int64_t AOffset, std::int64_t ARange, TMode AMode)
    : FData(AData), FOffset(AOffset), FRange(ARange), FIsUTF8(AMode == TMode::Utf8) {
  // ARange is the end index within AData, not a length: to read 5 bytes from offset 10, pass 15.
  // An empty range is allowed.
  if (AOffset < 0 || ARange < AOffset || ARange > static_cast<std::int64_t>(AData.size())) {
    throw EArgumentOutOfRangeException(SArgumentOutOfRange);
  }
  const std::size_t At = static_cast<std::size_t>(AOffset);
  // Skips a UTF-8 byte order mark and turns decoding on, except in Bytes mode. Since 4 bytes are
  // required, a mark with nothing behind it stays in the input.
  if (AMode != TMode::Bytes && ARange - AOffset >= 4 && AData[At] == 0xEF &&
      AData[At + 1] == 0xBB && AData[At + 2] == 0xBF) {
    FIsUTF8 = true;
    FOffset += 3;
  }
}

// Turns the multi-byte character at FOffset into the text of one or two JSON escapes, held in
// FUtf8data. The string parser then handles it like an escape written in the input and needs no
// decoding of its own.
std::uint8_t TTesselJSONByteReader::DecodeUtf8() {
  const std::int64_t Lead = FOffset;
  const std::uint8_t B = FData[static_cast<std::size_t>(Lead)];
  int Length;
  std::uint32_t CodePoint;
  // The high bits of the first byte give the length, its low bits the top of the code point. A
  // byte matching none of the three patterns cannot start a multi-byte character.
  if ((B & 0xE0) == 0xC0) {
    Length = 2;
    CodePoint = B & 0x1Fu;
  } else if ((B & 0xF0) == 0xE0) {
    Length = 3;
    CodePoint = B & 0x0Fu;
  } else if ((B & 0xF8) == 0xF0) {
    Length = 4;
    CodePoint = B & 0x07u;
  } else {
    throw ETesselJSONError(SJSONUtf8HeaderByte, {IntToStr(Lead)});
  }
  // Checked before the continuation bytes are read, so a character cut off by the end of the range
  // raises instead of being read past it.
  if (FRange - Lead < Length) {
    throw ETesselJSONError(SJSONUtf8StartByte, {IntToStr(Lead)});
  }
  for (int I = 1; I < Length; ++I) {
    const std::uint8_t C = FData[static_cast<std::size_t>(Lead + I)];
    if ((C & 0xC0) != 0x80) {
      throw ETesselJSONError(SJSONUtf8ContinuationByte, {IntToStr(Length), IntToStr(Lead + I)});
    }
    // Each continuation byte adds six bits: E2 82 AC goes from 2 to 0x82 to 0x20AC.
    CodePoint = (CodePoint << 6) | (C & 0x3Fu);
  }
  const auto PutEscape = [this](int AAt, std::uint32_t AUnit) {
    std::uint8_t* P = FUtf8data.data() + AAt;
    P[0] = '\\';
    P[1] = 'u';
    P[2] = TTesselJSONString::Hex(static_cast<int>(AUnit >> 12));
    P[3] = TTesselJSONString::Hex(static_cast<int>(AUnit >> 8));
    P[4] = TTesselJSONString::Hex(static_cast<int>(AUnit >> 4));
    P[5] = TTesselJSONString::Hex(static_cast<int>(AUnit));
  };
  if (CodePoint > 0xFFFF) {
    // Above 0xFFFF a surrogate pair is needed: 0x1F600 leaves V at 0xF600, which gives 0xD83D and
    // 0xDE00, two escapes of 6 bytes.
    const std::uint32_t V = CodePoint - 0x10000;
    PutEscape(0, 0xD800 + (V >> 10));
    PutEscape(6, 0xDC00 + (V & 0x3FF));
    FUtf8length = 12;
  } else {
    PutEscape(0, CodePoint);
    FUtf8length = 6;
  }
  // FUtf8start remembers where the raw character began, for Position, while FOffset already lies
  // behind it. The byte returned is the backslash, and offset 0 marks the escape text as
  // untouched.
  FUtf8start = Lead;
  FUtf8offset = 0;
  FOffset = Lead + Length;
  return FUtf8data[0];
}

// --- Parser ------------------------------------------------------------------------------

namespace detail {

// Recursive descent over a byte reader. Every step returns true with the
// reader after what it read, or false with the failure result in FError.
class TJSONParser {
public:
  explicit TJSONParser(TTesselJSONByteReader& AReader) : FReader(AReader) {}

  // The failure result: the negated offset, or -1 where the number step says so.
  std::int64_t Error() const noexcept { return FError; }

  // The offset of the first byte not yet consumed. While the escape text of a
  // multi-byte character is pending untouched, that is where the character
  // began, so a character after a value is never taken as consumed.
  std::int64_t Position() const noexcept {
    const TTesselJSONByteReader& R = FReader;
    if (R.FUtf8offset == 0 && R.FUtf8length > 0) {
      return R.FUtf8start;
    }
    return R.FOffset;
  }

  void SkipWhiteSpace() {
    while (!FReader.Empty()) {
      const std::uint8_t C = FReader.PeekByte();
      if (C != ' ' && C != '\n' && C != '\r' && C != '\t') {
        return;
      }
      FReader.ConsumeByte();
    }
  }

  // The slot is a shared pointer for pair values and array elements and a unique one for the root.
  // A node goes into the slot before its content is parsed, so after a failure the slot may hold a
  // half-built value, which the caller has to discard.
  template <class TSlot> bool ParseValue(TSlot& ASlot) {
    if (FReader.Empty()) {
      return FailHere();
    }
    // Taken before anything is consumed, so a word that matches only in part is reported at its
    // first letter.
    const std::int64_t Start = Position();
    const std::uint8_t C = FReader.PeekByte();
    switch (C) {
    case '"':
      return ParseString(*Create<TTesselJSONString>(ASlot));
    case '-':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
      return ParseNumber(*Create<TTesselJSONNumber>(ASlot));
    case '[':
    case '{': {
      // Bounded, so hostile nesting cannot exhaust the stack.
      if (FDepth >= kMaxNesting) {
        return Fail(Start);
      }
      // FDepth also picks the scratch list in EnterLevel, so it goes up before the call, and it
      // comes down after a failure as well as a success.
      ++FDepth;
      const bool Ok = C == '[' ? ParseArray(*Create<TTesselJSONArray>(ASlot))
                               : ParseObject(*Create<TTesselJSONObject>(ASlot));
      --FDepth;
      return Ok;
    }
    case 'f':
      // The first letter is not consumed yet, so the count asked for is the word's length less
      // one: 4 for false, 3 for null and true.
      if (FReader.HasMore(4) && Match("false")) {
        Create<TTesselJSONFalse>(ASlot);
        return true;
      }
      return Fail(Start);
    case 'n':
      if (FReader.HasMore(3) && Match("null")) {
        Create<TTesselJSONNull>(ASlot);
        return true;
      }
      return Fail(Start);
    case 't':
      if (FReader.HasMore(3) && Match("true")) {
        Create<TTesselJSONTrue>(ASlot);
        return true;
      }
      return Fail(Start);
    default:
      return Fail(Start);
    }
  }

  // Members gather in the scratch list and reach AObject only at the closing brace, so a failure
  // inside leaves AObject as it was.
  bool ParseObject(TTesselJSONObject& AObject) {
    const std::size_t Level = EnterLevel(FMembers);
    SkipWhiteSpace();
    // ParseInto calls this without going through ParseValue, so the brace has to be checked here.
    // Such an object runs at level 0 and the containers in it from level 1.
    if (FReader.Empty() || FReader.PeekByte() != '{') {
      return FailHere();
    }
    FReader.ConsumeByte();
    SkipWhiteSpace();
    if (FReader.Empty()) {
      return FailHere();
    }
    for (;;) {
      if (FReader.PeekByte() == '}') {
        FReader.ConsumeByte();
        // Blanks behind the brace are consumed with it. An empty object followed by one space
        // therefore ends at position 3, the end of the input, and passes a check for leftover
        // text.
        SkipWhiteSpace();
        MoveInto(FMembers[Level], AObject.FMembers);
        return true;
      }
      auto Pair = std::make_shared<TTesselJSONPair>();
      TTesselJSONPair& Current = *Pair;
      // FMembers is indexed anew each time because a nested object can resize it and move the
      // lists it holds. Current stays valid, as it refers to the pair itself.
      FMembers[Level].push_back(std::move(Pair));
      if (!ParsePair(Current)) {
        return false;
      }
      SkipWhiteSpace();
      if (FReader.Empty()) {
        return FailHere();
      }
      if (FReader.PeekByte() == ',') {
        FReader.ConsumeByte();
        SkipWhiteSpace();
        // A comma calls for another pair, so a closing brace or the end of the input is an error
        // here.
        if (FReader.Empty() || FReader.PeekByte() == '}') {
          return FailHere();
        }
      }
    }
  }

private:
  static constexpr int kMaxNesting = 1000;

  // A failure at offset 0 gives 0, so only a result above 0 can mean success.
  bool Fail(std::int64_t AOffset) {
    FError = -AOffset;
    return false;
  }
  bool FailHere() { return Fail(Position()); }

  template <class T> static T* Create(std::shared_ptr<TTesselJSONValue>& ASlot) {
    auto Node = std::make_shared<T>();
    // Fetched before the move empties Node; the node itself stays where it is, so the pointer
    // remains valid in the slot.
    T* Raw = Node.get();
    ASlot = std::move(Node);
    return Raw;
  }
  template <class T> static T* Create(std::unique_ptr<TTesselJSONValue>& ASlot) {
    auto Node = std::make_unique<T>();
    T* Raw = Node.get();
    ASlot = std::move(Node);
    return Raw;
  }

  // Consumes the word's bytes as long as they match.
  bool Match(std::string_view AWord) {
    for (const char C : AWord) {
      if (FReader.ConsumeByte() != static_cast<std::uint8_t>(C)) {
        return false;
      }
    }
    return true;
  }

  bool ParseArray(TTesselJSONArray& AnArray) {
    const std::size_t Level = EnterLevel(FElements);
    SkipWhiteSpace();
    if (FReader.Empty() || FReader.PeekByte() != '[') {
      return FailHere();
    }
    FReader.ConsumeByte();
    SkipWhiteSpace();
    if (FReader.Empty()) {
      return FailHere();
    }
    // Only an empty array closes here. After a comma the loop goes back to ParseValue, which
    // rejects a closing bracket, so [1,] fails.
    if (FReader.PeekByte() == ']') {
      FReader.ConsumeByte();
      SkipWhiteSpace();
      return true;
    }
    for (;;) {
      SkipWhiteSpace();
      std::shared_ptr<TTesselJSONValue> Element;
      const bool Ok = ParseValue(Element);
      // A half-built element is stored too, but after a failure it stays in the scratch list and
      // does not reach AnArray.
      if (Element) {
        FElements[Level].push_back(std::move(Element));
      }
      if (!Ok) {
        return false;
      }
      SkipWhiteSpace();
      if (FReader.Empty()) {
        return FailHere();
      }
      const std::uint8_t C = FReader.PeekByte();
      if (C == ',') {
        FReader.ConsumeByte();
      } else if (C == ']') {
        FReader.ConsumeByte();
        SkipWhiteSpace();
        MoveInto(FElements[Level], AnArray.FElements);
        return true;
      } else {
        return FailHere();
      }
    }
  }

  // Takes any string as the name, including an empty one or one the object already has.
  bool ParsePair(TTesselJSONPair& APair) {
    auto Name = std::make_shared<TTesselJSONString>();
    TTesselJSONString& Current = *Name;
    APair.FJsonString = std::move(Name);
    if (!ParseString(Current)) {
      return false;
    }
    SkipWhiteSpace();
    if (FReader.Empty() || FReader.PeekByte() != ':') {
      return FailHere();
    }
    FReader.ConsumeByte();
    SkipWhiteSpace();
    return ParseValue(APair.FJsonValue);
  }

  // Takes the run of plain bytes ahead in one go; the byte-wise path below
  // handles quotes, escapes and multi-byte characters.
  void TakePlainRun(UString& AText) {
    TTesselJSONByteReader& R = FReader;
    // While escape text of a decoded character is pending, the raw bytes lie behind it, and taking
    // them now would change the order.
    if (R.FUtf8offset < R.FUtf8length) {
      return;
    }
    const std::uint8_t* Data = R.FData.data();
    const std::int64_t Begin = R.FOffset;
    std::int64_t End = Begin;
    // In UTF-8 mode the run ends at a byte from 0x80 up, which has to be decoded. Otherwise such a
    // byte becomes one unit of the same value.
    if (R.FIsUTF8) {
      while (End < R.FRange) {
        const std::uint8_t B = Data[End];
        if (B == '"' || B == '\\' || B >= 0x80) {
          break;
        }
        ++End;
      }
    } else {
      while (End < R.FRange && Data[End] != '"' && Data[End] != '\\') {
        ++End;
      }
    }
    if (End == Begin) {
      return;
    }
    const std::size_t Old = AText.size();
    AText.resize(Old + static_cast<std::size_t>(End - Begin));
    char16_t* Out = AText.data() + Old;
    for (std::int64_t I = Begin; I < End; ++I) {
      *Out++ = Data[I];
    }
    // The run was read directly from the data, so the reader has to be moved on by hand.
    R.FOffset = End;
  }

  // The unchecked digit value of the escape digits: 'A'-'F' and 'a'-'f' give
  // 10-15, anything else gives what the arithmetic gives.
  static std::uint32_t HexDigit(std::uint8_t C) {
    int D;
    if (C >= '0' && C <= '9') {
      D = C - 48;
    } else if (C <= 'F') {
      // 55 is the code of A less 10 and 87 that of a less 10, so C (67) and c (99) both give 12.
      D = C - 55;
    } else {
      D = C - 87;
    }
    return static_cast<std::uint32_t>(D);
  }

  bool ParseString(TTesselJSONString& AString) {
    if (FReader.Empty() || FReader.PeekByte() != '"') {
      return FailHere();
    }
    FReader.ConsumeByte();
    if (FReader.Empty()) {
      return FailHere();
    }
    // Set before any unit is read, so two quotes with nothing between them give an empty string,
    // not one without text.
    AString.FHasBuilder = true;
    UString& Text = AString.FStrBuilder;
    for (;;) {
      TakePlainRun(Text);
      if (FReader.Empty()) {
        return FailHere();
      }
      std::uint8_t C = FReader.ConsumeByte();
      if (C == '"') {
        return true;
      }
      if (C != '\\') {
        Text.push_back(C);
        continue;
      }
      if (FReader.Empty()) {
        return FailHere();
      }
      // Only peeked at, so an unknown escape is reported at its letter. The one-letter escapes are
      // consumed after the switch.
      C = FReader.PeekByte();
      switch (C) {
      case '"':
      case '/':
      case '\\':
        break;
      case 'b':
        C = 8;
        break;
      case 'f':
        C = 12;
        break;
      case 'n':
        C = 10;
        break;
      case 'r':
        C = 13;
        break;
      case 't':
        C = 9;
        break;
      case 'u': {
        // The u is not consumed yet, so this asks for the four digits behind it. Characters
        // unpacked by DecodeUtf8 arrive here as well.
        if (!FReader.HasMore(4)) {
          return FailHere();
        }
        FReader.ConsumeByte();
        const std::uint32_t D1 = HexDigit(FReader.ConsumeByte());
        const std::uint32_t D2 = HexDigit(FReader.ConsumeByte());
        const std::uint32_t D3 = HexDigit(FReader.ConsumeByte());
        const std::uint32_t D4 = HexDigit(FReader.ConsumeByte());
        // Each escape adds one unit: the digits 2, 0, A and C give 0x20AC. A surrogate pair comes
        // as two escapes and ends up as two neighbouring units, with no joining step.
        Text.push_back(static_cast<char16_t>((D1 << 12) | (D2 << 8) | (D3 << 4) | D4));
        continue;
      }
      default:
        return FailHere();
      }
      FReader.ConsumeByte();
      Text.push_back(C);
    }
  }

  static bool IsDigit(std::uint8_t C) { return C >= '0' && C <= '9'; }

  // The result tells whether there was at least one digit, which a fraction and an exponent
  // require.
  bool TakeDigits(UString& AText) {
    bool Any = false;
    while (!FReader.Empty() && IsDigit(FReader.PeekByte())) {
      AText.push_back(FReader.ConsumeByte());
      Any = true;
    }
    return Any;
  }

  // Keeps the number as text and converts nothing, so no digit is lost; AsInt and AsDouble convert
  // on request. It stops in front of a byte it does not use and leaves it to the caller to decide
  // whether that byte may follow.
  bool ParseNumber(TTesselJSONNumber& ANumber) {
    UString& Text = ANumber.FStrBuilder;
    if (FReader.PeekByte() == '-') {
      Text.push_back(FReader.ConsumeByte());
      if (FReader.Empty()) {
        FError = -1;
        return false;
      }
    }
    if (FReader.PeekByte() == '0') {
      Text.push_back(FReader.ConsumeByte());
      if (FReader.Empty()) {
        return true;
      }
      // A leading 0 may stand alone or before a point or exponent, but not before another digit:
      // 0.5 passes, 05 fails.
      if (IsDigit(FReader.PeekByte())) {
        return FailHere();
      }
    } else {
      TakeDigits(Text);
      if (FReader.Empty()) {
        return true;
      }
    }
    std::uint8_t C = FReader.PeekByte();
    if (C == '.') {
      Text.push_back(FReader.ConsumeByte());
      if (FReader.Empty() || !TakeDigits(Text)) {
        return FailHere();
      }
      if (FReader.Empty()) {
        return true;
      }
      C = FReader.PeekByte();
    }
    // The sign is optional but a digit is not: 1e5 and 1E+5 pass, 1e and 1e+ fail.
    if (C == 'e' || C == 'E') {
      Text.push_back(FReader.ConsumeByte());
      if (FReader.Empty()) {
        return FailHere();
      }
      C = FReader.PeekByte();
      if (C == '+' || C == '-') {
        Text.push_back(FReader.ConsumeByte());
        if (FReader.Empty()) {
          return FailHere();
        }
      }
      if (!TakeDigits(Text)) {
        return FailHere();
      }
    }
    return true;
  }

  // Members and elements are gathered per nesting level in vectors that are
  // reused for every container of that level, and then moved into a list of
  // the exact size: no list grows step by step, and the allocator is not
  // left with the chunks of the steps.
  template <class T> std::size_t EnterLevel(std::vector<std::vector<T>>& AScratch) {
    const std::size_t Level = static_cast<std::size_t>(FDepth);
    if (AScratch.size() <= Level) {
      AScratch.resize(Level + 1);
    }
    // Drops the entries but keeps the list's memory for the next container of this level.
    AScratch[Level].clear();
    return Level;
  }
  template <class T> static void MoveInto(std::vector<T>& AScratch, std::vector<T>& ATarget) {
    // Appends behind what the target holds, since an object handed to Parse may already have
    // members.
    ATarget.reserve(ATarget.size() + AScratch.size());
    for (auto& Item : AScratch) {
      ATarget.push_back(std::move(Item));
    }
    AScratch.clear();
  }

  TTesselJSONByteReader& FReader;
  std::int64_t FError = 0;
  int FDepth = 0;
  std::vector<std::vector<std::shared_ptr<TTesselJSONPair>>> FMembers;
  std::vector<std::vector<std::shared_ptr<TTesselJSONValue>>> FElements;
};

} // namespace detail

std::unique_ptr<TTesselJSONValue> TTesselJSONObject::ParseJSONValue(UStringView AData) {
  // The UTF-8 copy is a temporary that lives until the call returns. That is long enough, because
  // the nodes keep their own text.
  return ParseJSONValue(std::string_view(ToUtf8(AData)));
}

std::unique_ptr<TTesselJSONValue> TTesselJSONObject::ParseJSONValue(std::string_view AData) {
  const std::span<const std::uint8_t> Bytes(reinterpret_cast<const std::uint8_t*>(AData.data()),
                                            AData.size());
  return ParseValueBytes(Bytes, 0, static_cast<std::int64_t>(Bytes.size()), true);
}

std::unique_ptr<TTesselJSONValue>
TTesselJSONObject::ParseValueBytes(std::span<const std::uint8_t> AData, std::int64_t AOffset,
                                   std::int64_t ACount, bool AIsUTF8) {
  // ACount is an end index, as in the reader's constructor. Checking it here makes a bad range
  // give null instead of the reader's exception.
  if (AOffset < 0 || ACount < AOffset || ACount > static_cast<std::int64_t>(AData.size())) {
    return nullptr;
  }
  TTesselJSONByteReader Reader(AData, AOffset, ACount, AIsUTF8);
  detail::TJSONParser Parser(Reader);
  Parser.SkipWhiteSpace();
  std::unique_ptr<TTesselJSONValue> Result;
  // Stopping short of the end is a failure as well: for 12x the parser accepts 12 and stands at 2,
  // not 3, so the result is null.
  if (!Parser.ParseValue(Result) || Parser.Position() != ACount) {
    return nullptr;
  }
  return Result;
}

namespace {

// Takes the members a failed parse appended back out of the object.
class TMemberRollback {
public:
  TMemberRollback(std::vector<std::shared_ptr<TTesselJSONPair>>& AMembers)
      : FMembers(AMembers), FSize(AMembers.size()) {}
  // Runs during an exception too, so the object also gets its old size back when the reader
  // raises. The member list must outlive this guard.
  ~TMemberRollback() {
    if (!FKeep) {
      FMembers.resize(FSize);
    }
  }
  void Keep() { FKeep = true; }

private:
  std::vector<std::shared_ptr<TTesselJSONPair>>& FMembers;
  std::size_t FSize;
  bool FKeep = false;
};

} // namespace

std::int64_t TTesselJSONObject::Parse(std::span<const std::uint8_t> AData, std::int64_t APos,
                                      std::int64_t ACount) {
  // Other text may follow the object; the result tells the caller where it starts.
  return ParseInto(AData, APos, ACount, false);
}

std::int64_t TTesselJSONObject::Parse(std::span<const std::uint8_t> AData, std::int64_t APos) {
  // Here the object has to reach the end of the data, apart from blanks behind it.
  return ParseInto(AData, APos, static_cast<std::int64_t>(AData.size()), true);
}

std::int64_t TTesselJSONObject::ParseInto(std::span<const std::uint8_t> AData, std::int64_t APos,
                                          std::int64_t ACount, bool AToEnd) {
  if (AData.empty() || APos < 0 || APos >= ACount ||
      ACount > static_cast<std::int64_t>(AData.size())) {
    return -1;
  }
  // ParseObject hands over the members before the check for trailing text below, so a failure of
  // that check has to take them out again.
  TMemberRollback Rollback(FMembers);
  TTesselJSONByteReader Reader(AData, APos, ACount);
  detail::TJSONParser Parser(Reader);
  std::int64_t Result = Parser.ParseObject(*this) ? Parser.Position() : Parser.Error();
  // For an empty object followed by x, the parser stops at 2 while ACount is 3, so the result
  // becomes -2.
  if (AToEnd && Result > 0 && Result != ACount) {
    Result = -Result;
  }
  // A result of 0 is a failure at offset 0, such as a first byte that is not a brace, so it is
  // rolled back like the negative ones.
  if (Result > 0) {
    Rollback.Keep();
  }
  return Result;
}

} // namespace velora
