// The object root of the system and its class descriptors.
//
// Every class that takes part in the run-time class system (the class registry,
// the object reader, `Clone`, the common-ancestor query) declares itself with
// `VELORA_CLASS(Name, Parent)` in its body and `VELORA_IMPLEMENT_CLASS(Name,
// Parent)` in its source file. That yields one static `TTesselClass` descriptor
// per class: its name as written in streams, its parent and a factory.
//
// The unit also holds the binary value encoding: `TTesselWriter` and
// `TTesselReader` put every value kind of the system's binary forms on a byte
// sink or source (little-endian, no tags, no padding), and the memory streams
// that those forms travel in.
#pragma once

#include "foundation/TesselExceptions.h"
#include "foundation/TesselGuid.h"
#include "foundation/TesselStreams.h"
#include "foundation/TesselText.h"
#include "platform/Graphics.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

namespace velora {

class TTesselObject;
class TTesselPropertyCatalogue;

using TTesselFactory = std::unique_ptr<TTesselObject> (*)();

// The descriptor of one class: what the platform's class reference was.
struct TTesselClass {
  UStringView Name;
  const TTesselClass* Parent; // nullptr only for the root
  TTesselFactory Factory;     // nullptr for abstract classes
  // The class's own published properties (see TesselRtti.h); nullptr when it
  // declares none of its own.
  void (*DefineProperties)(TTesselPropertyCatalogue&) = nullptr;
  // The full catalogue, built on first use by PropertiesOf.
  mutable std::atomic<const TTesselPropertyCatalogue*> Catalogue{nullptr};

  bool InheritsFrom(const TTesselClass& AClass) const noexcept;
  bool IsAbstract() const noexcept { return Factory == nullptr; }
  // A new instance owned by the caller; raises for an abstract class.
  std::unique_ptr<TTesselObject> Create() const;
};

// The nearest class that both classes are or derive from.
const TTesselClass* CommonAncestorClass(const TTesselClass* AClass1, const TTesselClass* AClass2);

} // namespace velora

#define VELORA_WIDEN_(AText) u##AText
#define VELORA_WIDEN(AText) VELORA_WIDEN_(AText)

// In a class body: declares the descriptor of the class.
#define VELORA_CLASS(AName, AParent)                                                               \
public:                                                                                            \
  using inherited = AParent;                                                                       \
  static const ::velora::TTesselClass& StaticClass() noexcept;                                     \
  const ::velora::TTesselClass& ClassType() const noexcept override {                              \
    return StaticClass();                                                                          \
  }                                                                                                \
                                                                                                   \
private:

// In one source file: defines the descriptor. Classes that are abstract or have
// no default constructor get no factory.
#define VELORA_IMPLEMENT_CLASS(AName, AParent)                                                     \
  const ::velora::TTesselClass& AName::StaticClass() noexcept {                                    \
    static const ::velora::TTesselClass Descriptor{                                                \
        VELORA_WIDEN(#AName), &AParent::StaticClass(), ::velora::detail::FactoryFor<AName>(),      \
        ::velora::detail::OwnProperties<AName, AParent>()};                                        \
    return Descriptor;                                                                             \
  }

namespace velora {

namespace detail {
template <class T> constexpr TTesselFactory FactoryFor() {
  if constexpr (std::is_abstract_v<T> || !std::is_default_constructible_v<T>) {
    return nullptr;
  } else {
    return []() -> std::unique_ptr<TTesselObject> {
      return std::make_unique<T>();
    };
  }
}
// The class's DefineProperties when it declares one itself, not just inherits it.
template <class T, class P> void (*OwnProperties())(TTesselPropertyCatalogue&) {
  if (&T::DefineProperties == &P::DefineProperties) {
    return nullptr;
  }
  return &T::DefineProperties;
}
} // namespace detail

VELORA_RESOURCESTRING(SAbstractClassError,
                      u"Eine Instanz der abstrakten Klasse \"%s\" kann nicht erzeugt werden.");

// The root of the value, collection and persistent classes, of every data object
// and of the server's sessions and services.
class TTesselObject {
public:
  TTesselObject() = default;
  TTesselObject(const TTesselObject&) = delete;
  TTesselObject& operator=(const TTesselObject&) = delete;
  virtual ~TTesselObject() = default;

  static const TTesselClass& StaticClass() noexcept;
  virtual const TTesselClass& ClassType() const noexcept { return StaticClass(); }
  UStringView ClassName() const noexcept { return ClassType().Name; }
  // The own class is asked first without a call: most checked reads find
  // just that.
  bool InheritsFrom(const TTesselClass& AClass) const noexcept {
    const TTesselClass& Own = ClassType();
    return &Own == &AClass || Own.InheritsFrom(AClass);
  }
  template <class T> bool Is() const noexcept { return InheritsFrom(T::StaticClass()); }
  // The root publishes no properties; classes that do declare their own.
  static void DefineProperties(TTesselPropertyCatalogue& /*AList*/) {}

  // Copies the contents of another object into this one; the root refuses.
  virtual void Assign(const TTesselObject* AnObject);
  // Orders this object against another; the root takes all objects as equal.
  virtual int Compare(const TTesselObject* AnObject) const;
  // Identity by default; value classes compare contents.
  virtual bool Equals(const TTesselObject* AnObject) const { return AnObject == this; }
  // Derived from identity by default; value classes hash what Equals compares.
  virtual std::int32_t GetHashCode() const;
};

// A class that only groups class-level operations; making an instance raises.
class TTesselStaticClass {
protected:
  [[noreturn]] explicit TTesselStaticClass(UStringView AClassName);
};

// In the body of a static class: its constructor raises with the class's name.
#define VELORA_STATIC_CLASS(AName)                                                                 \
public:                                                                                            \
  AName() : ::velora::TTesselStaticClass(VELORA_WIDEN(#AName)) {}                                  \
                                                                                                   \
private:

} // namespace velora

// --- Binary value encoding ---------------------------------------------------------

namespace velora {

class TStrings;
// The persistent object root; its unit defines the object-graph operations of the
// writer and the reader below.
class TTesselPersistent;

// x87 extended precision as stored: 64-bit significand with explicit integer
// bit, then 15-bit exponent (bias 16383) with the sign in the top bit, all
// little-endian. The converters work on the bits and never rely on the host's
// long double layout.
using TExtended80 = std::array<std::uint8_t, 10>;

// Exact (every double is an extended value).
TExtended80 DoubleToExtended80(double AValue) noexcept;
// Rounded to nearest, ties to even; beyond the double range it gives infinity,
// below it denormals or zero. Unnormals and pseudo-NaNs, which the x87 refuses
// as invalid operands, give a NaN.
double Extended80ToDouble(const TExtended80& AValue) noexcept;
// Exact where long double is the x87 type; otherwise rounded to nearest.
TExtended80 LongDoubleToExtended80(long double AValue) noexcept;
long double Extended80ToLongDouble(const TExtended80& AValue) noexcept;

// A fixed-point amount with four decimals: the 64-bit integer amount x 10000.
class TCurrency {
public:
  constexpr TCurrency() = default;
  static constexpr TCurrency FromScaled(std::int64_t AScaled) noexcept {
    TCurrency C;
    C.FScaled = AScaled;
    return C;
  }
  // Rounded to the nearest 1/10000, halves to even; a value outside the range
  // (or a NaN) raises EArgumentOutOfRangeException.
  static TCurrency FromDouble(double AValue);
  constexpr std::int64_t Scaled() const noexcept { return FScaled; }
  double ToDouble() const noexcept { return static_cast<double>(FScaled) / 10000.0; }

  friend constexpr bool operator==(TCurrency, TCurrency) = default;
  friend constexpr auto operator<=>(TCurrency, TCurrency) = default;

private:
  std::int64_t FScaled = 0;
};

// Sender is the writer or reader; a handler that sets AbortTransfer stops the
// transfer with ETesselStreamAbort.
using TTesselStreamProgressEvent =
    std::function<void(TTesselObject* Sender, std::int64_t StreamSize,
                       std::int64_t StreamBytesTransferred, bool& AbortTransfer)>;

// Destructors that must give up on a failure (a buffered writer's last flush, a
// reader's seek back) report it here instead of throwing. The default writes to
// std::cerr; the log manager plugs in later. The handler must not throw.
using TTesselCleanupErrorHandler = void (*)(std::string_view AContext,
                                            std::string_view AMessage) noexcept;
void SetCleanupErrorHandler(TTesselCleanupErrorHandler AHandler) noexcept;
TTesselCleanupErrorHandler GetCleanupErrorHandler() noexcept;
// Reports the exception being handled (call from a catch block).
void ReportCleanupError(std::string_view AContext) noexcept;

namespace detail {
template <class T> constexpr T ByteSwap(T AValue) noexcept {
  static_assert(std::is_unsigned_v<T>);
  if constexpr (sizeof(T) == 1) {
    return AValue;
  } else if constexpr (sizeof(T) == 2) {
    return static_cast<T>(__builtin_bswap16(AValue));
  } else if constexpr (sizeof(T) == 4) {
    return static_cast<T>(__builtin_bswap32(AValue));
  } else {
    static_assert(sizeof(T) == 8);
    return static_cast<T>(__builtin_bswap64(AValue));
  }
}
template <class T> constexpr T ToLittleEndian(T AValue) noexcept {
  if constexpr (std::endian::native == std::endian::little) {
    return AValue;
  } else {
    return ByteSwap(AValue);
  }
}

// Unaligned integer types. An access through them is typed (unlike memcpy, which
// may alias anything), so the compiler need not assume that storing a value
// changed the buffer cursor itself: a run of values costs one store less each.
typedef std::uint16_t TUnalignedU16 __attribute__((aligned(1)));
typedef std::uint32_t TUnalignedU32 __attribute__((aligned(1)));
typedef std::uint64_t TUnalignedU64 __attribute__((aligned(1)));
template <class T> struct TUnaligned;
template <> struct TUnaligned<std::uint16_t> { using Type = TUnalignedU16; };
template <> struct TUnaligned<std::uint32_t> { using Type = TUnalignedU32; };
template <> struct TUnaligned<std::uint64_t> { using Type = TUnalignedU64; };

template <class T> inline void StoreUnaligned(std::uint8_t* ADest, T AValue) noexcept {
  if constexpr (sizeof(T) == 1) {
    *ADest = AValue;
  } else {
    *reinterpret_cast<typename TUnaligned<T>::Type*>(ADest) = AValue;
  }
}
template <class T> inline T LoadUnaligned(const std::uint8_t* ASource) noexcept {
  if constexpr (sizeof(T) == 1) {
    return *ASource;
  } else {
    return *reinterpret_cast<const typename TUnaligned<T>::Type*>(ASource);
  }
}
} // namespace detail

// The value writer: every value is passed to the one byte operation `Write`.
//
// Fast path: a subclass that buffers may expose the free part of its buffer as
// [FWindow, FWindowEnd). A value that fits there with at least one byte to spare
// is stored directly; everything else goes through `Write`. The spare byte keeps
// the buffering rule that a buffer is written out the moment it is full.
class TTesselWriter : public TTesselObject {
  VELORA_CLASS(TTesselWriter, TTesselObject)
public:
  // Writes out whatever the writer holds back; empty in the base.
  virtual void FlushBuffer() {}
  // Hands ACount bytes to the destination; returns how many were taken.
  virtual std::int32_t Write(const void* ABuf, std::int32_t ACount) = 0;

  void WriteBoolean(bool Value) { PutValue<std::uint8_t>(Value ? 1 : 0); }
  void WriteChar(char16_t Value) { PutValue<std::uint16_t>(Value); }
  void WriteShortInt(std::int8_t Value) { PutValue(static_cast<std::uint8_t>(Value)); }
  void WriteByte(std::uint8_t Value) { PutValue(Value); }
  void WriteSmallInt(std::int16_t Value) { PutValue(static_cast<std::uint16_t>(Value)); }
  void WriteWord(std::uint16_t Value) { PutValue(Value); }
  void WriteLongInt(std::int32_t Value) { PutValue(static_cast<std::uint32_t>(Value)); }
  void WriteLongWord(std::uint32_t Value) { PutValue(Value); }
  void WriteInt64(std::int64_t Value) { PutValue(static_cast<std::uint64_t>(Value)); }
  void WriteSingle(float Value) { PutValue(std::bit_cast<std::uint32_t>(Value)); }
  void WriteDouble(double Value) { PutValue(std::bit_cast<std::uint64_t>(Value)); }
  void WriteExtended(long double Value);
  void WriteComp(std::int64_t Value) { WriteInt64(Value); }
  void WriteCurrency(TCurrency Value) { WriteInt64(Value.Scaled()); }
  // Days since 1899-12-30, the fraction being the time of day.
  void WriteDateTime(double Value) { WriteDouble(Value); }
  void WriteColor(TColor AColor) { WriteLongInt(AColor); }
  // Count of UTF-16 code units, then the code units.
  void WriteString(UStringView Value);
  // Byte count, then the bytes of a Windows-1252 text as they are.
  void WriteAnsiString(std::string_view Value);
  // Byte count, then the UTF-8 bytes.
  void WriteUtf8String(std::string_view Value);
  // The bytes alone, without a count.
  void WriteSignature(std::string_view ASignature);
  void WriteGuid(const TGUID& Value);
  // The whole text of the list as one String.
  void WriteStrings(const TStrings& Value);
  // Size, then the bytes of the stream's block; no stream is the size 0 alone.
  void WriteBinary(const TCustomMemoryStream* AStream);
  // The graphic's file form as a Binary block; no graphic is the size 0 alone.
  void WriteGraphic(const TGraphic* AGraphic);
  void WriteBrush(const TBrush& ABrush);
  void WritePen(const TPen& APen);
  void WriteFont(const TFont& AFont);

  // The object-graph form and the properties-only form, each through a fresh
  // object writer (defined with the persistent objects).
  void WriteObject(TTesselPersistent* AnObject);
  void WriteObjectProperties(TTesselPersistent* AnObject);

  // Exactly ACount bytes; fewer taken raise ETesselWriterError.
  void WriteBytes(const void* ABuf, std::int64_t ACount);

  const TTesselStreamProgressEvent& OnProgress() const noexcept { return FOnProgress; }
  void SetOnProgress(TTesselStreamProgressEvent AEvent) { FOnProgress = std::move(AEvent); }

protected:
  // Calls OnProgress; an abort raises ETesselStreamAbort.
  void DoProgress(std::int64_t StreamSize, std::int64_t StreamBytesTransferred);

  std::uint8_t* FWindow = nullptr;
  std::uint8_t* FWindowEnd = nullptr;

private:
  template <class T> void PutValue(T AValue) {
    AValue = detail::ToLittleEndian(AValue);
    if (FWindowEnd - FWindow > static_cast<std::ptrdiff_t>(sizeof(T))) [[likely]] {
      detail::StoreUnaligned(FWindow, AValue);
      FWindow += sizeof(T);
    } else {
      PutValueSlow(AValue);
    }
  }
  // Out of line, so that the fast path keeps the value in a register.
  template <class T> [[gnu::noinline, gnu::cold]] void PutValueSlow(T AValue) {
    WriteBytes(&AValue, sizeof(T));
  }
  // A count (checked to fit 32 bits), then the bytes.
  void WriteCounted(std::size_t ACount, const void* ABytes, std::size_t AByteCount);

  TTesselStreamProgressEvent FOnProgress;
};

class TTesselMemoryStream;

// The value reader: every value is asked from the one byte operation `Read`.
//
// Fast path as the writer's: a buffering subclass exposes its unread bytes as
// [FWindow, FWindowEnd); a value lying wholly there is taken directly.
//
// Counts and sizes read from the source (String, AnsiString, Utf8String,
// Binary, Graphic, Strings) are checked before anything is allocated: against
// `RemainingBytes` where the source knows it, else against `MaxBlockSize`.
// Memory follows the bytes: a block is sized at once only where the source
// holds its bytes; from a source of unknown length it grows as the bytes
// arrive (ReadAheadSize first, then doubling), so a count that the source
// cannot back costs no more than what came.
class TTesselReader : public TTesselObject {
  VELORA_CLASS(TTesselReader, TTesselObject)
public:
  static constexpr std::int64_t DefaultMaxBlockSize = std::int64_t{256} * 1024 * 1024;
  // The most a reader allocates ahead of the bytes that have arrived.
  static constexpr std::int64_t ReadAheadSize = 64 * 1024;

  // Whether at least one more byte can be read.
  virtual bool CanRead() = 0;
  // Drops read-ahead and sets the source back to the logical position; empty
  // in the base.
  virtual void FlushBuffer() {}
  // Reads up to ACount bytes; returns how many were read.
  virtual std::int32_t Read(void* ABuf, std::int32_t ACount) = 0;
  // The bytes the source still holds, or -1 where it cannot tell (a socket).
  virtual std::int64_t RemainingBytes() { return -1; }

  // The largest block accepted from a source of unknown length.
  std::int64_t MaxBlockSize() const noexcept { return FMaxBlockSize; }
  void SetMaxBlockSize(std::int64_t AValue) noexcept { FMaxBlockSize = AValue; }
  // Raises ETesselReaderError unless ACount more bytes may follow.
  void CheckAvailable(std::int64_t ACount);
  // Whether the source is known to hold ACount more bytes, so that room for
  // them may be made before they are read.
  bool HoldsBytes(std::int64_t ACount);
  // How many of ACount values, each taking AValueSize bytes of the source, to
  // make room for before reading them: all where the source holds their
  // bytes, else as many as ReadAheadSize holds; the rest as they arrive.
  std::size_t ReservableCount(std::int64_t ACount, std::int64_t AValueSize);

  bool ReadBoolean() { return GetValue<std::uint8_t>() != 0; }
  char16_t ReadChar() { return static_cast<char16_t>(GetValue<std::uint16_t>()); }
  std::int8_t ReadShortInt() { return static_cast<std::int8_t>(GetValue<std::uint8_t>()); }
  std::uint8_t ReadByte() { return GetValue<std::uint8_t>(); }
  std::int16_t ReadSmallInt() { return static_cast<std::int16_t>(GetValue<std::uint16_t>()); }
  std::uint16_t ReadWord() { return GetValue<std::uint16_t>(); }
  std::int32_t ReadLongInt() { return static_cast<std::int32_t>(GetValue<std::uint32_t>()); }
  std::uint32_t ReadLongWord() { return GetValue<std::uint32_t>(); }
  std::int64_t ReadInt64() { return static_cast<std::int64_t>(GetValue<std::uint64_t>()); }
  float ReadSingle() { return std::bit_cast<float>(GetValue<std::uint32_t>()); }
  double ReadDouble() { return std::bit_cast<double>(GetValue<std::uint64_t>()); }
  long double ReadExtended();
  std::int64_t ReadComp() { return ReadInt64(); }
  TCurrency ReadCurrency() { return TCurrency::FromScaled(ReadInt64()); }
  double ReadDateTime() { return ReadDouble(); }
  TColor ReadColor() { return ReadLongInt(); }
  // A count of 0 or below is the empty text and reads nothing more.
  UString ReadString();
  // The bytes of a Windows-1252 text (AnsiToUnicode gives the text).
  std::string ReadAnsiString();
  // The UTF-8 bytes.
  std::string ReadUtf8String();
  // Reads as many bytes as the expectation has; whether they equal it.
  bool ReadSignature(std::string_view ASignature);
  TGUID ReadGuid();
  // Sets one String as the list's whole text; returns the same list.
  TStrings& ReadStrings(TStrings& Value);
  // A new stream holding the block, at position 0 (empty for a size of 0 or below).
  std::unique_ptr<TTesselMemoryStream> ReadBinary();
  // A new graphic of the class loaded from a Binary block; nullptr for size 0.
  std::unique_ptr<TGraphic> ReadGraphic(const TGraphicClass& GraphicClass);
  TBrush ReadBrush();
  TPen ReadPen();
  TFont ReadFont();

  // Through a fresh object reader (defined with the persistent objects).
  std::unique_ptr<TTesselPersistent> ReadObject();
  void ReadObjectProperties(TTesselPersistent* AnObject);

  // Exactly ACount bytes; fewer raise ETesselReaderError (what came is consumed).
  void ReadBytes(void* ABuf, std::int64_t ACount);
  // Reads AByteCount bytes (checked by the caller) into the block that
  // AResize(n) sizes to n bytes, keeping what it held, and returns: sized at
  // once where the source holds the bytes, else grown as they arrive
  // (ReadAheadSize first, then doubling), so a size the source cannot back
  // costs no more than what came.
  template <class F> void ReadSized(std::size_t AByteCount, F AResize);

  const TTesselStreamProgressEvent& OnProgress() const noexcept { return FOnProgress; }
  void SetOnProgress(TTesselStreamProgressEvent AEvent) { FOnProgress = std::move(AEvent); }

protected:
  void DoProgress(std::int64_t StreamSize, std::int64_t StreamBytesTransferred);

  const std::uint8_t* FWindow = nullptr;
  const std::uint8_t* FWindowEnd = nullptr;

private:
  template <class T> T GetValue() {
    if (FWindowEnd - FWindow >= static_cast<std::ptrdiff_t>(sizeof(T))) [[likely]] {
      const T Value = detail::LoadUnaligned<T>(FWindow);
      FWindow += sizeof(T);
      return detail::ToLittleEndian(Value);
    }
    return GetValueSlow<T>();
  }
  template <class T> [[gnu::noinline, gnu::cold]] T GetValueSlow() {
    T Value;
    ReadBytes(&Value, sizeof(T));
    return detail::ToLittleEndian(Value);
  }
  // Reads a count and checks that many units of AUnitSize may follow; 0 for a
  // count of 0 or below.
  std::size_t ReadCount(std::size_t AUnitSize);
  std::string ReadByteString();

  TTesselStreamProgressEvent FOnProgress;
  std::int64_t FMaxBlockSize = DefaultMaxBlockSize;
};

template <class F> void TTesselReader::ReadSized(std::size_t AByteCount, F AResize) {
  const auto Total = static_cast<std::int64_t>(AByteCount);
  if (HoldsBytes(Total)) {
    ReadBytes(AResize(AByteCount), Total);
    return;
  }
  std::size_t Done = 0;
  std::size_t Piece = static_cast<std::size_t>(ReadAheadSize);
  while (Done < AByteCount) {
    const std::size_t N = std::min(Piece, AByteCount - Done);
    std::uint8_t* Block = AResize(Done + N);
    ReadBytes(Block + Done, static_cast<std::int64_t>(N));
    Done += N;
    Piece = Done;
  }
}

// A memory stream that can hand out its block.
class TTesselMemoryStream : public TMemoryStream {
public:
  TTesselMemoryStream() = default;
  // A stream of that size (its bytes are zero).
  explicit TTesselMemoryStream(std::int64_t ASize);
  // Reserves ACapacity bytes, then sets the size.
  TTesselMemoryStream(std::int64_t ASize, std::int64_t ACapacity);

  // The block with the stream's bytes, now the caller's; the stream is left
  // with size, position and capacity 0.
  TTesselMemoryBlock Extract() noexcept;
  // Sets every byte of the current size to 0.
  void Zero() noexcept;
};

// A stream over a fixed block of the caller's, neither copied nor freed. Writing
// beyond the block raises EStreamError and writes nothing.
class TTesselBufferStream : public TReadOnlyMemoryStream {
public:
  TTesselBufferStream(void* ABuffer, std::int64_t ASize);

  std::int64_t Write(const void* ABuffer, std::int64_t ACount) override;
  void Zero() noexcept;
};

} // namespace velora
