// The JSON object model: values, pairs, objects and arrays built in memory,
// written as text (`ToString`, `ContentToString`) or as escaped bytes
// (`ToBytes`), and a parser that turns JSON bytes or text into such a tree.
//
// The text form writes string contents exactly as they are held, without any
// escaping: the code that builds a document escapes the texts it adds itself.
// The byte form escapes every string.
//
// Ownership: children are held by `std::shared_ptr`, so a value that a caller
// keeps elsewhere (a cached part of a document) may sit in a tree and outlive
// it. `Owned` is kept as the flag callers set for such values; freeing follows
// the shared references, so a tree never frees a value someone still holds.
// Members and elements keep insertion order; several pairs may carry the same
// name and every lookup by name finds the first (exact comparison).
//
// Numbers are held as their text, exactly as given or parsed; texts made from
// a double use "." and never depend on the locale.
//
// The parser reports syntax errors only through its result (nil, or a negated
// byte offset counted from the start of the data); only malformed UTF-8 raises
// `ETesselJSONError`. It is lenient where the system always was: members need
// not be separated by commas, "\u" digits are not checked, and a number's
// integer part may be empty ("-", "-.5").
#pragma once

#include "foundation/TesselExceptions.h"
#include "foundation/TesselText.h"

#include <array>
#include <concepts>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace velora {

VELORA_RESOURCESTRING(SJSONUtf8HeaderByte,
                      u"UTF8: Typ kann aus dem Header-Byte an Position %s nicht ermittelt werden");
VELORA_RESOURCESTRING(
    SJSONUtf8StartByte,
    u"UTF8: Ein Start-Byte ohne ausreichende Anzahl von Fortsetzungs-Bytes an Position %s");
VELORA_RESOURCESTRING(SJSONUtf8ContinuationByte,
                      u"UTF8: Unerwartetes Fortsetzungs-Byte in %s-Byte UTF8 an Position %s");

VELORA_DECLARE_EXCEPTION(ETesselJSONError, ETesselException);

class TTesselJSONValue;
class TTesselJSONString;
class TTesselJSONNumber;
class TTesselJSONPair;
class TTesselJSONObject;
class TTesselJSONArray;

namespace detail {
struct TJSONByteSink;
class TJSONParser;
} // namespace detail

// The common base of pairs and values.
class TTesselJSONAncestor {
public:
  TTesselJSONAncestor() = default;
  TTesselJSONAncestor(const TTesselJSONAncestor&) = delete;
  TTesselJSONAncestor& operator=(const TTesselJSONAncestor&) = delete;
  virtual ~TTesselJSONAncestor() = default;

  bool Owned() const noexcept { return FOwned; }
  void SetOwned(bool AOwned) noexcept { FOwned = AOwned; }
  // True for the null literal and for a string without text buffer.
  virtual bool Null() const noexcept { return false; }

  // Attaches a child as the parser does: a pair takes a string as its name
  // while it has none, then a value as its value; an object appends pairs, an
  // array values; anything else is ignored.
  virtual void AddChild(std::shared_ptr<TTesselJSONAncestor> AChild) = 0;
  // A deep copy in which every part is owned.
  std::unique_ptr<TTesselJSONAncestor> Clone() const { return DoClone(); }
  // An upper bound of the bytes `ToBytes` writes.
  virtual std::size_t EstimatedByteSize() const = 0;
  // Writes the byte form at AOffset and returns the offset after the last byte
  // written. The buffer is sized by the caller (see EstimatedByteSize); one that
  // is too small raises EArgumentOutOfRangeException.
  std::size_t ToBytes(std::span<std::uint8_t> AData, std::size_t AOffset) const;
  // The plain text of a value; empty in the base.
  virtual UString Value() const { return UString(); }
  // The text form, without white space and without escaping.
  UString ToString() const;

protected:
  friend class TTesselJSONPair;
  friend class TTesselJSONObject;
  friend class TTesselJSONArray;

  virtual std::unique_ptr<TTesselJSONAncestor> DoClone() const = 0;
  // The length of the text form, so that it is written into one buffer.
  virtual std::size_t TextLength() const = 0;
  // Append the text form / the byte form.
  virtual void WriteText(UString& AText) const = 0;
  virtual void WriteBytes(detail::TJSONByteSink& ASink) const = 0;

private:
  bool FOwned = true;
};

// The abstract base of all values.
class TTesselJSONValue : public TTesselJSONAncestor {
public:
  std::unique_ptr<TTesselJSONValue> Clone() const;
};

class TTesselJSONNull : public TTesselJSONValue {
public:
  bool Null() const noexcept override { return true; }
  void AddChild(std::shared_ptr<TTesselJSONAncestor> /*AChild*/) override {}
  std::size_t EstimatedByteSize() const override { return 4; }
  std::unique_ptr<TTesselJSONNull> Clone() const { return std::make_unique<TTesselJSONNull>(); }

protected:
  std::unique_ptr<TTesselJSONAncestor> DoClone() const override { return Clone(); }
  std::size_t TextLength() const override { return 4; }
  void WriteText(UString& AText) const override;
  void WriteBytes(detail::TJSONByteSink& ASink) const override;
};

class TTesselJSONTrue : public TTesselJSONValue {
public:
  void AddChild(std::shared_ptr<TTesselJSONAncestor> /*AChild*/) override {}
  std::size_t EstimatedByteSize() const override { return 4; }
  std::unique_ptr<TTesselJSONTrue> Clone() const { return std::make_unique<TTesselJSONTrue>(); }

protected:
  std::unique_ptr<TTesselJSONAncestor> DoClone() const override { return Clone(); }
  std::size_t TextLength() const override { return 4; }
  void WriteText(UString& AText) const override;
  void WriteBytes(detail::TJSONByteSink& ASink) const override;
};

class TTesselJSONFalse : public TTesselJSONValue {
public:
  void AddChild(std::shared_ptr<TTesselJSONAncestor> /*AChild*/) override {}
  std::size_t EstimatedByteSize() const override { return 5; }
  std::unique_ptr<TTesselJSONFalse> Clone() const { return std::make_unique<TTesselJSONFalse>(); }

protected:
  std::unique_ptr<TTesselJSONAncestor> DoClone() const override { return Clone(); }
  std::size_t TextLength() const override { return 5; }
  void WriteText(UString& AText) const override;
  void WriteBytes(detail::TJSONByteSink& ASink) const override;
};

class TTesselJSONString : public TTesselJSONValue {
public:
  // A null string: no text buffer.
  TTesselJSONString() = default;
  // A string holding the text (an empty text gives an empty, non-null string).
  explicit TTesselJSONString(UString AValue) : FStrBuilder(std::move(AValue)), FHasBuilder(true) {}

  bool Null() const noexcept override { return !FHasBuilder; }
  void AddChild(std::shared_ptr<TTesselJSONAncestor> /*AChild*/) override {}
  std::size_t EstimatedByteSize() const override;
  // The text (empty for a null string).
  UString Value() const override { return FStrBuilder; }
  std::unique_ptr<TTesselJSONString> Clone() const;
  // Appends one code unit; a null string gets its text buffer.
  virtual void AddChar(char16_t ACh);

  // The ASCII code of the upper-case hexadecimal digit of the low four bits.
  static std::uint8_t Hex(int ADigit) noexcept {
    return static_cast<std::uint8_t>("0123456789ABCDEF"[ADigit & 15]);
  }

protected:
  friend class TTesselJSONObject;
  friend class detail::TJSONParser;

  std::unique_ptr<TTesselJSONAncestor> DoClone() const override { return Clone(); }
  std::size_t TextLength() const override;
  void WriteText(UString& AText) const override;
  void WriteBytes(detail::TJSONByteSink& ASink) const override;

  UString FStrBuilder;
  bool FHasBuilder = false;
};

// A number, held as its text in the inherited buffer.
class TTesselJSONNumber : public TTesselJSONString {
public:
  // Empty text.
  TTesselJSONNumber() : TTesselJSONString(UString()) {}
  // The text as given, unchecked.
  explicit TTesselJSONNumber(UString AValue) : TTesselJSONString(std::move(AValue)) {}
  explicit TTesselJSONNumber(std::int32_t AValue);
  // Up to 15 significant digits, "." as decimal separator, no thousands
  // separator. JSON has no form for NaN and the infinities: they give "null".
  explicit TTesselJSONNumber(double AValue);

  std::size_t EstimatedByteSize() const override { return FStrBuilder.size(); }
  // AsDouble in the general form with the process's number settings.
  UString Value() const override;
  // The text read with "." as decimal separator; EConvertError when it is no number.
  double AsDouble() const;
  // The text read as a decimal integer; EConvertError otherwise (also for "1.5").
  std::int32_t AsInt() const;
  std::unique_ptr<TTesselJSONNumber> Clone() const;

protected:
  std::unique_ptr<TTesselJSONAncestor> DoClone() const override { return Clone(); }
  std::size_t TextLength() const override;
  void WriteText(UString& AText) const override;
  void WriteBytes(detail::TJSONByteSink& ASink) const override;
};

// A name/value pair. The text and byte forms of a pair that lacks its name or
// its value are empty.
class TTesselJSONPair : public TTesselJSONAncestor {
public:
  TTesselJSONPair() = default;
  TTesselJSONPair(std::shared_ptr<TTesselJSONString> AStr, std::shared_ptr<TTesselJSONValue> AValue)
      : FJsonString(std::move(AStr)), FJsonValue(std::move(AValue)) {}
  TTesselJSONPair(UString AStr, std::shared_ptr<TTesselJSONValue> AValue);
  TTesselJSONPair(UString AStr, UString AValue);
  TTesselJSONPair(UString AStr, std::int32_t AValue);
  // A template, so that a text literal never turns into a Boolean.
  TTesselJSONPair(UString AStr, std::same_as<bool> auto AValue)
      : TTesselJSONPair(std::move(AStr), BoolValue(AValue)) {}

  const std::shared_ptr<TTesselJSONString>& JsonString() const noexcept { return FJsonString; }
  const std::shared_ptr<TTesselJSONValue>& JsonValue() const noexcept { return FJsonValue; }
  // Nil is ignored; otherwise the reference replaces the previous one.
  void SetJsonString(std::shared_ptr<TTesselJSONString> AStr);
  void SetJsonValue(std::shared_ptr<TTesselJSONValue> AValue);

  void AddChild(std::shared_ptr<TTesselJSONAncestor> AChild) override;
  std::size_t EstimatedByteSize() const override;
  std::unique_ptr<TTesselJSONPair> Clone() const;

protected:
  friend class TTesselJSONObject;
  friend class detail::TJSONParser;

  std::unique_ptr<TTesselJSONAncestor> DoClone() const override { return Clone(); }
  std::size_t TextLength() const override;
  void WriteText(UString& AText) const override;
  void WriteBytes(detail::TJSONByteSink& ASink) const override;

private:
  static std::shared_ptr<TTesselJSONValue> BoolValue(bool AValue);

  std::shared_ptr<TTesselJSONString> FJsonString;
  std::shared_ptr<TTesselJSONValue> FJsonValue;
};

class TTesselJSONObject : public TTesselJSONValue {
public:
  TTesselJSONObject() = default;
  // An object with one member (nil: none).
  explicit TTesselJSONObject(std::shared_ptr<TTesselJSONPair> APair);

  // Building; every call returns the object itself.
  // Appends the pair (nil ignored).
  TTesselJSONObject& AddPair(std::shared_ptr<TTesselJSONPair> APair);
  // Appends a new pair when both are given.
  TTesselJSONObject& AddPair(std::shared_ptr<TTesselJSONString> AStr,
                             std::shared_ptr<TTesselJSONValue> AVal);
  // Appends when the name is not empty and the value not nil.
  TTesselJSONObject& AddPair(UString AStr, std::shared_ptr<TTesselJSONValue> AVal);
  // Appends when neither the name nor the value is empty.
  TTesselJSONObject& AddPair(UString AStr, UString AVal);
  // Appends when the name is not empty.
  TTesselJSONObject& AddPair(UString AStr, std::int32_t AVal);
  TTesselJSONObject& AddPair(UString AStr, std::same_as<bool> auto AVal) {
    return AddBoolPair(std::move(AStr), AVal);
  }
  // Room for ACount members in all, made at once (a builder that knows how
  // many it adds saves the growing steps).
  void Reserve(std::size_t ACount) { FMembers.reserve(ACount); }

  // Reading.
  int Size() const noexcept { return static_cast<int>(FMembers.size()); }
  // The member at AIndex; nil outside 0..Size-1.
  TTesselJSONPair* Get(int AIndex) const noexcept;
  // The first member of that name; nil when none.
  TTesselJSONPair* Get(UStringView APairName) const noexcept;
  // True and the value when the first member of that name has a value of the
  // requested class (a number also counts as a string).
  bool Get(UStringView APairName, TTesselJSONArray*& AnArray) const noexcept;
  bool Get(UStringView APairName, TTesselJSONObject*& AnObject) const noexcept;
  bool Get(UStringView APairName, TTesselJSONValue*& AValue) const noexcept;
  bool Get(UStringView APairName, TTesselJSONString*& AValue) const noexcept;
  bool Get(UStringView APairName, TTesselJSONNumber*& AValue) const noexcept;
  // Takes the first member of that name out of the object; nil when none.
  std::shared_ptr<TTesselJSONPair> RemovePair(UStringView APairName);

  void AddChild(std::shared_ptr<TTesselJSONAncestor> AChild) override;
  std::size_t EstimatedByteSize() const override;
  std::unique_ptr<TTesselJSONObject> Clone() const;
  // The text form without the braces.
  UString ContentToString() const;

  // Parsing. AOffset and ACount are offsets from the start of the data (ACount
  // is the end, exclusive). The result is nil unless the input is one complete
  // value that ends exactly at ACount; offsets outside the data give nil too.
  // Text is parsed as its UTF-8 form, bytes as UTF-8 when AIsUTF8 is true
  // (a leading byte-order mark is skipped) and byte by byte otherwise.
  static std::unique_ptr<TTesselJSONValue> ParseJSONValue(UStringView AData);
  static std::unique_ptr<TTesselJSONValue> ParseJSONValue(std::string_view AData);
  static std::unique_ptr<TTesselJSONValue> ParseJSONValue(std::span<const std::uint8_t> AData,
                                                          std::int64_t AOffset,
                                                          std::same_as<bool> auto AIsUTF8) {
    return ParseValueBytes(AData, AOffset, static_cast<std::int64_t>(AData.size()), AIsUTF8);
  }
  static std::unique_ptr<TTesselJSONValue> ParseJSONValue(std::span<const std::uint8_t> AData,
                                                          std::int64_t AOffset, std::int64_t ACount,
                                                          std::same_as<bool> auto AIsUTF8) {
    return ParseValueBytes(AData, AOffset, ACount, AIsUTF8);
  }
  // Parses one object text at APos into this object, appending its pairs.
  // Returns the offset after it (and after white space that follows), or the
  // negated offset of the error; an error at offset 0 reads 0, so only a
  // positive result is success. -1 when the data is empty or APos lies outside
  // 0..ACount-1 or ACount beyond the data. Bytes are characters one by one
  // unless a UTF-8 byte-order mark stands at APos. A failed parse leaves the
  // object as it was.
  std::int64_t Parse(std::span<const std::uint8_t> AData, std::int64_t APos, std::int64_t ACount);
  // As above up to the end of the data: the data's length when the object ends
  // exactly there, otherwise a failure (a negative result unchanged, any other
  // positive offset negated).
  std::int64_t Parse(std::span<const std::uint8_t> AData, std::int64_t APos);

protected:
  friend class detail::TJSONParser;

  std::unique_ptr<TTesselJSONAncestor> DoClone() const override { return Clone(); }
  std::size_t TextLength() const override;
  void WriteText(UString& AText) const override;
  void WriteBytes(detail::TJSONByteSink& ASink) const override;

private:
  TTesselJSONObject& AddBoolPair(UString AStr, bool AVal);
  const TTesselJSONPair* Find(UStringView APairName) const noexcept;
  void WriteMembers(UString& AText) const;
  std::int64_t ParseInto(std::span<const std::uint8_t> AData, std::int64_t APos,
                         std::int64_t ACount, bool AToEnd);
  static std::unique_ptr<TTesselJSONValue> ParseValueBytes(std::span<const std::uint8_t> AData,
                                                           std::int64_t AOffset,
                                                           std::int64_t ACount, bool AIsUTF8);

  std::vector<std::shared_ptr<TTesselJSONPair>> FMembers;
};

class TTesselJSONArray : public TTesselJSONValue {
public:
  TTesselJSONArray() = default;
  // An array with one or two values (nil values are skipped).
  explicit TTesselJSONArray(std::shared_ptr<TTesselJSONValue> AFirstElem);
  TTesselJSONArray(std::shared_ptr<TTesselJSONValue> AFirstElem,
                   std::shared_ptr<TTesselJSONValue> ASecondElem);
  // An array with two strings.
  TTesselJSONArray(UString AFirstElem, UString ASecondElem);

  // Appends a value (nil ignored).
  void AddElement(std::shared_ptr<TTesselJSONValue> AElement);
  // Append a new string, number or literal; return the array itself.
  TTesselJSONArray& Add(UString AElement);
  TTesselJSONArray& Add(std::int32_t AElement);
  TTesselJSONArray& Add(double AElement);
  TTesselJSONArray& Add(std::same_as<bool> auto AElement) { return AddBool(AElement); }
  // Appends the object, or a null literal when it is nil.
  TTesselJSONArray& Add(std::shared_ptr<TTesselJSONObject> AElement);
  // Appends the array (nil ignored).
  TTesselJSONArray& Add(std::shared_ptr<TTesselJSONArray> AElement);
  // Room for ACount elements in all, made at once.
  void Reserve(std::size_t ACount) { FElements.reserve(ACount); }

  int Size() const noexcept { return static_cast<int>(FElements.size()); }
  // The element at AIndex; nil outside 0..Size-1.
  TTesselJSONValue* Get(int AIndex) const noexcept;
  // True and the element when it is of the requested class.
  bool Get(int AIndex, TTesselJSONObject*& AnObject) const noexcept;
  bool Get(int AIndex, TTesselJSONValue*& AValue) const noexcept;
  bool Get(int AIndex, TTesselJSONString*& AValue) const noexcept;
  bool Get(int AIndex, TTesselJSONNumber*& AValue) const noexcept;

  void AddChild(std::shared_ptr<TTesselJSONAncestor> AChild) override;
  std::size_t EstimatedByteSize() const override;
  std::unique_ptr<TTesselJSONArray> Clone() const;

protected:
  friend class detail::TJSONParser;

  std::unique_ptr<TTesselJSONAncestor> DoClone() const override { return Clone(); }
  std::size_t TextLength() const override;
  void WriteText(UString& AText) const override;
  void WriteBytes(detail::TJSONByteSink& ASink) const override;

private:
  TTesselJSONArray& AddBool(bool AElement);

  std::vector<std::shared_ptr<TTesselJSONValue>> FElements;
};

// Reads JSON bytes for the parser. Without UTF-8 every byte is one character.
// With UTF-8, bytes below 128 come as they are and a multi-byte character comes
// as the escape text "\uXXXX" (two of them for a character above U+FFFF) that
// the string step decodes; malformed UTF-8 raises ETesselJSONError.
class TTesselJSONByteReader {
public:
  // UTF-8 is switched on by a byte-order mark at AOffset (skipped when at least
  // four bytes remain from there). ARange is the end offset, exclusive.
  // Offsets outside the data raise EArgumentOutOfRangeException.
  TTesselJSONByteReader(std::span<const std::uint8_t> AData, std::int64_t AOffset,
                        std::int64_t ARange)
      : TTesselJSONByteReader(AData, AOffset, ARange, TMode::Detect) {}
  // A byte-order mark is skipped only when AIsUTF8 is true.
  TTesselJSONByteReader(std::span<const std::uint8_t> AData, std::int64_t AOffset,
                        std::int64_t ARange, std::same_as<bool> auto AIsUTF8)
      : TTesselJSONByteReader(AData, AOffset, ARange, AIsUTF8 ? TMode::Utf8 : TMode::Bytes) {}

  // The next character byte (0 when empty), without consuming it.
  std::uint8_t PeekByte() {
    if (FUtf8offset < FUtf8length) {
      return FUtf8data[static_cast<std::size_t>(FUtf8offset)];
    }
    if (FOffset >= FRange) {
      return 0;
    }
    const std::uint8_t B = FData[static_cast<std::size_t>(FOffset)];
    if (B < 0x80 || !FIsUTF8) {
      return B;
    }
    return DecodeUtf8();
  }
  std::uint8_t ConsumeByte() {
    const std::uint8_t B = PeekByte();
    if (FUtf8offset < FUtf8length) {
      ++FUtf8offset;
    } else if (FOffset < FRange) {
      ++FOffset;
    }
    return B;
  }
  bool Empty() const noexcept { return FOffset >= FRange && FUtf8offset >= FUtf8length; }
  // Whether more than ASize bytes follow the current one's position, in the
  // data or in the pending escape text.
  bool HasMore(std::int64_t ASize) const noexcept {
    return FOffset + ASize < FRange || FUtf8offset + ASize < FUtf8length;
  }
  std::int64_t Offset() const noexcept { return FOffset; }

private:
  friend class detail::TJSONParser;

  enum class TMode { Detect, Bytes, Utf8 };
  TTesselJSONByteReader(std::span<const std::uint8_t> AData, std::int64_t AOffset,
                        std::int64_t ARange, TMode AMode);
  // Turns the multi-byte character at FOffset into pending escape text and
  // returns its first byte.
  std::uint8_t DecodeUtf8();

  std::span<const std::uint8_t> FData;
  std::int64_t FOffset = 0;
  std::int64_t FRange = 0;
  bool FIsUTF8 = false;
  std::array<std::uint8_t, 12> FUtf8data{};
  int FUtf8offset = 0;
  int FUtf8length = 0;
  // Where the character of the pending escape text began.
  std::int64_t FUtf8start = 0;
};

} // namespace velora
