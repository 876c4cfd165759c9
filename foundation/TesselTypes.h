// Boxed values: one basic value wrapped in a small persistent object.
//
// The containers hold objects, so integers, texts, GUIDs and the like travel in
// boxes: as keys and items of the hash maps, hash sets and lists, and as the
// typed values of the remote parameter queue, which tags each value with the
// code of its box (`TTesselValueType`). Equality and hash codes of the boxes
// decide how the maps find their keys.
//
// Text forms of numbers and dates go through `DefaultFormatSettings()` (German
// unless a program changes them at start-up), never through the process locale.
//
// Ownership: graphic boxes always own their graphic. Reference and binary boxes
// own their object or stream only while `Owner` is set; that flag is the box's
// own run-time rule, so those two hold plain pointers.
#pragma once

#include "foundation/TesselClasses.h"
#include "foundation/TesselPersistent.h"

#include <cstdint>
#include <memory>
#include <string>

namespace velora {

// Value kinds; the codes travel as numbers.
enum class TTesselValueType : std::uint8_t {
  vtypeReference = 0,
  vtypeBinary = 1,
  vtypeBitmap = 2,
  vtypeIcon = 3,
  vtypeBoolean = 4,
  vtypeChar = 5,
  vtypeSmallInt = 6,
  vtypeShortInt = 7,
  vtypeLongInt = 8,
  vtypeInt64 = 9,
  vtypeByte = 10,
  vtypeWord = 11,
  vtypeLongWord = 12,
  vtypeSingle = 13,
  vtypeDouble = 14,
  vtypeExtended = 15,
  vtypeCurrency = 16,
  vtypeDateTime = 17,
  vtypeString = 18,
  vtypeUtf8String = 19,
  vtypeGuid = 20,
  vtypeCustom = 21 // reserved; no class reports it
};

class TTesselType : public TTesselPersistent {
  VELORA_CLASS(TTesselType, TTesselPersistent)
public:
  virtual TTesselValueType ValueType() const noexcept = 0;
};

// A box whose value has a text form (`AsString`).
class TTesselSimpleType : public TTesselType {
  VELORA_CLASS(TTesselSimpleType, TTesselType)
public:
  virtual UString GetAsString() const = 0;
  // A text that does not convert raises EConvertError and changes nothing.
  virtual void SetAsString(UStringView AValue) = 0;
};

// --- Object-holding boxes ---------------------------------------------------------------------

// Any object; freed by the box only while Owner is set.
class TTesselReference : public TTesselType {
  VELORA_CLASS(TTesselReference, TTesselType)
public:
  TTesselReference() = default;
  explicit TTesselReference(bool IsOwner) : FOwner(IsOwner) {}
  explicit TTesselReference(TTesselObject* AValue) : FValue(AValue) {}
  TTesselReference(TTesselObject* AValue, bool IsOwner) : FValue(AValue), FOwner(IsOwner) {}
  ~TTesselReference() override;

  TTesselObject* GetValue() const noexcept { return FValue; }
  // Clears first (an owning box frees its old object), then stores; the object
  // already held changes nothing.
  void SetValue(TTesselObject* AValue);
  bool GetOwner() const noexcept { return FOwner; }
  void SetOwner(bool AValue) noexcept { FOwner = AValue; }

  // Forgets the object, freeing it when Owner is set.
  void Clear();
  // The object held. An owning box forgets it and the caller now owns it; a
  // non-owning box keeps referring to it.
  TTesselObject* Extract() noexcept;

  TTesselValueType ValueType() const noexcept override { return TTesselValueType::vtypeReference; }
  bool Equals(const TTesselObject* AnObject) const override;
  std::int32_t GetHashCode() const override;

  // Owner, then Value (read-only here: setting it through the catalogue could
  // not tell who frees the old object). The walk refuses Value, whose declared
  // class is the object root.
  static void DefineProperties(TTesselPropertyList& AList);

private:
  TTesselObject* FValue = nullptr;
  bool FOwner = false;
};

// A memory stream; freed by the box only while Owner is set. Only Owner is
// written in the object-graph form, never the stream.
class TTesselBinary : public TTesselType {
  VELORA_CLASS(TTesselBinary, TTesselType)
public:
  TTesselBinary() = default;
  explicit TTesselBinary(bool IsOwner) : FOwner(IsOwner) {}
  explicit TTesselBinary(TTesselMemoryStream* AStream) : FStream(AStream) {}
  TTesselBinary(TTesselMemoryStream* AStream, bool IsOwner) : FStream(AStream), FOwner(IsOwner) {}
  ~TTesselBinary() override;

  TTesselMemoryStream* GetStream() const noexcept { return FStream; }
  // Clears first (an owning box frees its old stream), then stores; the stream
  // already held changes nothing.
  void SetStream(TTesselMemoryStream* AStream);
  bool GetOwner() const noexcept { return FOwner; }
  void SetOwner(bool AValue) noexcept { FOwner = AValue; }

  // Forgets the stream, freeing it when Owner is set.
  void Clear();
  // The stream held, always forgotten; when the box was its owner the caller
  // now owns it.
  TTesselMemoryStream* Extract() noexcept;

  TTesselValueType ValueType() const noexcept override { return TTesselValueType::vtypeBinary; }
  bool Equals(const TTesselObject* AnObject) const override;
  std::int32_t GetHashCode() const override;

  static void DefineProperties(TTesselPropertyList& AList);

private:
  TTesselMemoryStream* FStream = nullptr;
  bool FOwner = false;
};

// A graphic of one class, always owned by the box.
class TTesselGraphicType : public TTesselType {
  VELORA_CLASS(TTesselGraphicType, TTesselType)
public:
  // The graphic class the box accepts.
  virtual const TGraphicClass& GraphicClass() const noexcept = 0;

  TGraphic* GetGraphic() const noexcept { return FGraphic.get(); }
  // Frees the graphic held, then takes AGraphic out of the caller's hands when it
  // is an instance of GraphicClass; otherwise the box stays empty and AGraphic
  // keeps its graphic. The graphic already held changes nothing.
  void SetGraphic(std::unique_ptr<TGraphic>& AGraphic);
  bool IsEmpty() const noexcept { return FGraphic == nullptr; }
  void Clear() noexcept { FGraphic.reset(); }
  std::unique_ptr<TGraphic> Extract() noexcept { return std::move(FGraphic); }

  // Equal only to a box holding that very graphic, which no other box can hold.
  bool Equals(const TTesselObject* AnObject) const override;
  std::int32_t GetHashCode() const override;

  // The graphic as a Graphic block (size 0 when empty).
  void ReadProperties(TTesselObjectReader& AReader) override;
  void WriteProperties(TTesselObjectWriter& AWriter) const override;

private:
  std::unique_ptr<TGraphic> FGraphic;
};

class TTesselBitmap : public TTesselGraphicType {
  VELORA_CLASS(TTesselBitmap, TTesselGraphicType)
public:
  TTesselBitmap() = default;
  // Keeps the graphic only if it is a bitmap (see SetGraphic).
  explicit TTesselBitmap(std::unique_ptr<TGraphic>& AGraphic) { SetGraphic(AGraphic); }

  const TGraphicClass& GraphicClass() const noexcept override { return TBitmap::StaticClass(); }
  TTesselValueType ValueType() const noexcept override { return TTesselValueType::vtypeBitmap; }
};

class TTesselIcon : public TTesselGraphicType {
  VELORA_CLASS(TTesselIcon, TTesselGraphicType)
public:
  TTesselIcon() = default;
  // Keeps the graphic only if it is an icon (see SetGraphic).
  explicit TTesselIcon(std::unique_ptr<TGraphic>& AGraphic) { SetGraphic(AGraphic); }

  const TGraphicClass& GraphicClass() const noexcept override { return TIcon::StaticClass(); }
  TTesselValueType ValueType() const noexcept override { return TTesselValueType::vtypeIcon; }
};

// --- Simple boxes -------------------------------------------------------------------------------
//
// Equal to an instance of the same box class (or a subclass) with an equal value.

#define VELORA_SIMPLE_TYPE_OVERRIDES                                                               \
  TTesselValueType ValueType() const noexcept override;                                            \
  bool Equals(const TTesselObject* AnObject) const override;                                       \
  std::int32_t GetHashCode() const override;                                                       \
  UString GetAsString() const override;                                                            \
  void SetAsString(UStringView AValue) override;

// Text form "J" or "N"; setting takes "J" (any case) as true, every other text as false.
class TTesselBoolean : public TTesselSimpleType {
  VELORA_CLASS(TTesselBoolean, TTesselSimpleType)
public:
  TTesselBoolean() = default;
  explicit TTesselBoolean(bool AValue) : FValue(AValue) {}
  bool GetValue() const noexcept { return FValue; }
  void SetValue(bool AValue) noexcept { FValue = AValue; }
  VELORA_SIMPLE_TYPE_OVERRIDES
  static void DefineProperties(TTesselPropertyList& AList);

private:
  bool FValue = false;
};

// One UTF-16 code unit; setting the text form takes only a text of exactly one unit.
class TTesselChar : public TTesselSimpleType {
  VELORA_CLASS(TTesselChar, TTesselSimpleType)
public:
  TTesselChar() = default;
  explicit TTesselChar(char16_t AValue) : FValue(AValue) {}
  char16_t GetValue() const noexcept { return FValue; }
  void SetValue(char16_t AValue) noexcept { FValue = AValue; }
  VELORA_SIMPLE_TYPE_OVERRIDES
  static void DefineProperties(TTesselPropertyList& AList);

private:
  char16_t FValue = 0;
};

// The four signed integer boxes publish no Value: their object-graph form is the
// identity and class name alone, and they read back holding 0. Peers read and
// write that form, so it stays; nothing that must keep the value may persist
// them through the object writer (the text form or an unsigned box carries it).

class TTesselSmallInt : public TTesselSimpleType {
  VELORA_CLASS(TTesselSmallInt, TTesselSimpleType)
public:
  TTesselSmallInt() = default;
  explicit TTesselSmallInt(std::int16_t AValue) : FValue(AValue) {}
  std::int16_t GetValue() const noexcept { return FValue; }
  void SetValue(std::int16_t AValue) noexcept { FValue = AValue; }
  VELORA_SIMPLE_TYPE_OVERRIDES

private:
  std::int16_t FValue = 0;
};

class TTesselShortInt : public TTesselSimpleType {
  VELORA_CLASS(TTesselShortInt, TTesselSimpleType)
public:
  TTesselShortInt() = default;
  explicit TTesselShortInt(std::int8_t AValue) : FValue(AValue) {}
  std::int8_t GetValue() const noexcept { return FValue; }
  void SetValue(std::int8_t AValue) noexcept { FValue = AValue; }
  VELORA_SIMPLE_TYPE_OVERRIDES

private:
  std::int8_t FValue = 0;
};

class TTesselLongInt : public TTesselSimpleType {
  VELORA_CLASS(TTesselLongInt, TTesselSimpleType)
public:
  TTesselLongInt() = default;
  explicit TTesselLongInt(std::int32_t AValue) : FValue(AValue) {}
  std::int32_t GetValue() const noexcept { return FValue; }
  void SetValue(std::int32_t AValue) noexcept { FValue = AValue; }
  VELORA_SIMPLE_TYPE_OVERRIDES

private:
  std::int32_t FValue = 0;
};

class TTesselInt64 : public TTesselSimpleType {
  VELORA_CLASS(TTesselInt64, TTesselSimpleType)
public:
  TTesselInt64() = default;
  explicit TTesselInt64(std::int64_t AValue) : FValue(AValue) {}
  std::int64_t GetValue() const noexcept { return FValue; }
  void SetValue(std::int64_t AValue) noexcept { FValue = AValue; }
  VELORA_SIMPLE_TYPE_OVERRIDES

private:
  std::int64_t FValue = 0;
};

// Byte and Word parse their text as a signed 32-bit integer and keep the low bits.
class TTesselByte : public TTesselSimpleType {
  VELORA_CLASS(TTesselByte, TTesselSimpleType)
public:
  TTesselByte() = default;
  explicit TTesselByte(std::uint8_t AValue) : FValue(AValue) {}
  std::uint8_t GetValue() const noexcept { return FValue; }
  void SetValue(std::uint8_t AValue) noexcept { FValue = AValue; }
  VELORA_SIMPLE_TYPE_OVERRIDES
  static void DefineProperties(TTesselPropertyList& AList);

private:
  std::uint8_t FValue = 0;
};

class TTesselWord : public TTesselSimpleType {
  VELORA_CLASS(TTesselWord, TTesselSimpleType)
public:
  TTesselWord() = default;
  explicit TTesselWord(std::uint16_t AValue) : FValue(AValue) {}
  std::uint16_t GetValue() const noexcept { return FValue; }
  void SetValue(std::uint16_t AValue) noexcept { FValue = AValue; }
  VELORA_SIMPLE_TYPE_OVERRIDES
  static void DefineProperties(TTesselPropertyList& AList);

private:
  std::uint16_t FValue = 0;
};

class TTesselLongWord : public TTesselSimpleType {
  VELORA_CLASS(TTesselLongWord, TTesselSimpleType)
public:
  TTesselLongWord() = default;
  explicit TTesselLongWord(std::uint32_t AValue) : FValue(AValue) {}
  std::uint32_t GetValue() const noexcept { return FValue; }
  void SetValue(std::uint32_t AValue) noexcept { FValue = AValue; }
  VELORA_SIMPLE_TYPE_OVERRIDES
  static void DefineProperties(TTesselPropertyList& AList);

private:
  std::uint32_t FValue = 0;
};

// Float boxes compare numerically (0.0 equals -0.0, a NaN equals nothing). The
// hash code is the low 32 bits of the value truncated to a 64-bit integer,
// saturated beyond that range; NaN and infinities hash to 0.
class TTesselSingle : public TTesselSimpleType {
  VELORA_CLASS(TTesselSingle, TTesselSimpleType)
public:
  TTesselSingle() = default;
  explicit TTesselSingle(float AValue) : FValue(AValue) {}
  float GetValue() const noexcept { return FValue; }
  void SetValue(float AValue) noexcept { FValue = AValue; }
  VELORA_SIMPLE_TYPE_OVERRIDES
  static void DefineProperties(TTesselPropertyList& AList);

private:
  float FValue = 0;
};

class TTesselDouble : public TTesselSimpleType {
  VELORA_CLASS(TTesselDouble, TTesselSimpleType)
public:
  TTesselDouble() = default;
  explicit TTesselDouble(double AValue) : FValue(AValue) {}
  double GetValue() const noexcept { return FValue; }
  void SetValue(double AValue) noexcept { FValue = AValue; }
  VELORA_SIMPLE_TYPE_OVERRIDES
  static void DefineProperties(TTesselPropertyList& AList);

private:
  double FValue = 0;
};

class TTesselExtended : public TTesselSimpleType {
  VELORA_CLASS(TTesselExtended, TTesselSimpleType)
public:
  TTesselExtended() = default;
  explicit TTesselExtended(long double AValue) : FValue(AValue) {}
  long double GetValue() const noexcept { return FValue; }
  void SetValue(long double AValue) noexcept { FValue = AValue; }
  VELORA_SIMPLE_TYPE_OVERRIDES
  static void DefineProperties(TTesselPropertyList& AList);

private:
  long double FValue = 0;
};

class TTesselCurrency : public TTesselSimpleType {
  VELORA_CLASS(TTesselCurrency, TTesselSimpleType)
public:
  TTesselCurrency() = default;
  explicit TTesselCurrency(TCurrency AValue) : FValue(AValue) {}
  TCurrency GetValue() const noexcept { return FValue; }
  void SetValue(TCurrency AValue) noexcept { FValue = AValue; }
  VELORA_SIMPLE_TYPE_OVERRIDES
  static void DefineProperties(TTesselPropertyList& AList);
  // The published Value as Currency, the scaled integer written and read as it
  // is (the float path of the walk would round amounts beyond 2^53 units).
  void ReadProperties(TTesselObjectReader& AReader) override;
  void WriteProperties(TTesselObjectWriter& AWriter) const override;

private:
  TCurrency FValue;
};

// Days since 1899-12-30. The text form is the date alone in the short date format;
// setting it gives that date at midnight.
class TTesselDateTime : public TTesselSimpleType {
  VELORA_CLASS(TTesselDateTime, TTesselSimpleType)
public:
  TTesselDateTime() = default;
  explicit TTesselDateTime(double AValue) : FValue(AValue) {}
  double GetValue() const noexcept { return FValue; }
  void SetValue(double AValue) noexcept { FValue = AValue; }
  VELORA_SIMPLE_TYPE_OVERRIDES
  static void DefineProperties(TTesselPropertyList& AList);

private:
  double FValue = 0;
};

// Exact code-unit equality (case matters); hash code StringHashCode.
class TTesselString : public TTesselSimpleType {
  VELORA_CLASS(TTesselString, TTesselSimpleType)
public:
  TTesselString() = default;
  explicit TTesselString(UString AValue) : FValue(std::move(AValue)) {}
  const UString& GetValue() const noexcept { return FValue; }
  void SetValue(const UString& AValue) { FValue = AValue; }
  VELORA_SIMPLE_TYPE_OVERRIDES
  static void DefineProperties(TTesselPropertyList& AList);

private:
  UString FValue;
};

// UTF-8 bytes; compared and hashed as their UTF-16 text. The object writer
// refuses its Value (an 8-bit string).
class TTesselUtf8String : public TTesselSimpleType {
  VELORA_CLASS(TTesselUtf8String, TTesselSimpleType)
public:
  TTesselUtf8String() = default;
  explicit TTesselUtf8String(std::string AValue) : FValue(std::move(AValue)) {}
  const std::string& GetValue() const noexcept { return FValue; }
  void SetValue(const std::string& AValue) { FValue = AValue; }
  VELORA_SIMPLE_TYPE_OVERRIDES
  static void DefineProperties(TTesselPropertyList& AList);

private:
  std::string FValue;
};

// Text form braced with upper-case digits; hash code StringHashCode of that text.
class TTesselGuid : public TTesselSimpleType {
  VELORA_CLASS(TTesselGuid, TTesselSimpleType)
public:
  TTesselGuid() = default;
  explicit TTesselGuid(const TGUID& AValue) : FValue(AValue) {}
  const TGUID& GetValue() const noexcept { return FValue; }
  void SetValue(const TGUID& AValue) noexcept { FValue = AValue; }
  VELORA_SIMPLE_TYPE_OVERRIDES
  // The 16 bytes of the GUID.
  void ReadProperties(TTesselObjectReader& AReader) override;
  void WriteProperties(TTesselObjectWriter& AWriter) const override;

private:
  TGUID FValue;
};

#undef VELORA_SIMPLE_TYPE_OVERRIDES

// Registers the 21 box classes in the order of their value type codes.
void RegisterTesselTypesClasses();

} // namespace velora
