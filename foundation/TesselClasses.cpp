/*
 * Carries values to and from a binary stream: numbers little-endian, blocks behind a 32-bit count,
 * long doubles as ten-byte extended values converted by the functions here. Writer and reader
 * first try to copy within a buffer window and fall back to Write or Read, where a short transfer
 * becomes an exception. Composite values such as pens and fonts carry no field tags, so both sides
 * must keep the same field order. Class descriptors for run-time type tests, the report of cleanup
 * errors and two in-memory streams stand beside this.
 */
#include "foundation/TesselClasses.h"

#include "foundation/TesselStringList.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <limits>

namespace velora {

// Compares descriptors by address, so a class must have exactly one descriptor. The walk starts at
// the class itself: a class inherits from itself.
bool TTesselClass::InheritsFrom(const TTesselClass& AClass) const noexcept {
  for (const TTesselClass* C = this; C != nullptr; C = C->Parent) {
    if (C == &AClass) {
      return true;
    }
  }
  return false;
}

// A class without a factory counts as abstract and throws instead of returning null.
std::unique_ptr<TTesselObject> TTesselClass::Create() const {
  if (Factory == nullptr) {
    throw ETesselException(SAbstractClassError, {Name});
  }
  return Factory();
}

// Finds the nearest shared ancestor. If neither class inherits from the other, the answer lies
// above both, so both step up together: two siblings fail the first round, meet at their parent in
// the second, and the parent is returned. Null when either argument is null or the chains share no
// root.
const TTesselClass* CommonAncestorClass(const TTesselClass* AClass1, const TTesselClass* AClass2) {
  while (AClass1 != nullptr && AClass2 != nullptr) {
    if (AClass1 == AClass2 || AClass1->InheritsFrom(*AClass2)) {
      return AClass2;
    }
    if (AClass2->InheritsFrom(*AClass1)) {
      return AClass1;
    }
    AClass1 = AClass1->Parent;
    AClass2 = AClass2->Parent;
  }
  return nullptr;
}

// Built on first call, so it can be used during the start-up of other units whatever their order.
// The null parent ends the ancestor walks, and the null factory makes Create throw.
const TTesselClass& TTesselObject::StaticClass() noexcept {
  static const TTesselClass Descriptor{u"TTesselObject", nullptr, nullptr, nullptr};
  return Descriptor;
}

// The base has nothing it could copy and refuses every source; a class that supports assignment
// must override this.
void TTesselObject::Assign(const TTesselObject* /*AnObject*/) {
  throw ETesselAssignError(SAssignError);
}

// Without an override all objects compare as equal.
int TTesselObject::Compare(const TTesselObject* /*AnObject*/) const {
  return 0;
}

std::int32_t TTesselObject::GetHashCode() const {
  // Mixes the address so that neighbouring allocations spread over buckets.
  auto V = reinterpret_cast<std::uintptr_t>(this);
  V ^= V >> 17;
  V *= 0xED5AD4BBu;
  V ^= V >> 11;
  // Clearing the top bit of the 32 keeps the result from being negative.
  return static_cast<std::int32_t>(V & 0x7FFFFFFF);
}

// Throws unconditionally, so no instance can ever be constructed.
TTesselStaticClass::TTesselStaticClass(UStringView AClassName) {
  throw ETesselStaticClassError(SStaticClassError, {AClassName});
}

} // namespace velora

// --- Extended and Currency ---------------------------------------------------------------

namespace velora {

namespace {

constexpr int ExtBias = 16383;
// The extended format stores the leading one of the significand explicitly, while a double leaves
// it implied.
constexpr std::uint64_t ExtIntegerBit = std::uint64_t{1} << 63;
constexpr std::uint16_t ExtMaxExp = 0x7FFF;

// Places bytes by shifting, so the layout does not depend on the byte order of the host: eight
// significand bytes, lowest first, then the exponent with the sign on top. 1.0 has exponent 0x3FFF
// and only the integer bit set, giving seven zero bytes, then 80 FF 3F.
TExtended80 PackExtended(bool ANegative, std::uint16_t AExponent, std::uint64_t ASignificand) {
  TExtended80 R;
  for (int I = 0; I < 8; ++I) {
    R[static_cast<std::size_t>(I)] = static_cast<std::uint8_t>(ASignificand >> (8 * I));
  }
  const auto Top = static_cast<std::uint16_t>((ANegative ? 0x8000u : 0u) | (AExponent & 0x7FFFu));
  R[8] = static_cast<std::uint8_t>(Top);
  R[9] = static_cast<std::uint8_t>(Top >> 8);
  return R;
}

struct TExtendedParts {
  bool Negative;
  std::uint16_t Exponent;
  std::uint64_t Significand;
};

// The inverse of PackExtended; the loop starts at the highest byte because each step shifts the
// earlier ones up.
TExtendedParts UnpackExtended(const TExtended80& AValue) {
  std::uint64_t Sig = 0;
  for (int I = 7; I >= 0; --I) {
    Sig = (Sig << 8) | AValue[static_cast<std::size_t>(I)];
  }
  const auto Top = static_cast<std::uint16_t>(AValue[8] | (AValue[9] << 8));
  return {(Top & 0x8000u) != 0, static_cast<std::uint16_t>(Top & 0x7FFFu), Sig};
}

// Whether the parts are a NaN to the x87: a NaN proper, a pseudo-NaN or
// pseudo-infinity (integer bit clear at the top exponent), or an unnormal.
bool IsInvalidOrNaN(const TExtendedParts& P) {
  if (P.Exponent == ExtMaxExp) {
    // At the top exponent, the integer bit alone means infinity; every other pattern is invalid or
    // a NaN.
    return P.Significand != ExtIntegerBit;
  }
  // Exponent 0 is exempt, since denormals rightly lack the integer bit.
  return P.Exponent != 0 && (P.Significand & ExtIntegerBit) == 0;
}

} // namespace

// Exact for every finite input: the 53 significant bits fit into 64 and the exponent range is
// wider, so nothing is rounded.
TExtended80 DoubleToExtended80(double AValue) noexcept {
  const auto Bits = std::bit_cast<std::uint64_t>(AValue);
  const bool Negative = (Bits >> 63) != 0;
  const auto Exp = static_cast<int>((Bits >> 52) & 0x7FF);
  const std::uint64_t Frac = Bits & ((std::uint64_t{1} << 52) - 1);
  if (Exp == 0x7FF) {
    // Infinity, or a NaN with its payload (the quiet bit included) kept.
    return PackExtended(Negative, ExtMaxExp, ExtIntegerBit | (Frac << 11));
  }
  if (Exp == 0) {
    if (Frac == 0) {
      return PackExtended(Negative, 0, 0);
    }
    // A double denormal is a normal extended value.
    const int Shift = std::countl_zero(Frac);
    // The shift moves the leading one to bit 63 and the exponent makes up for it. The smallest
    // denormal, 2^-1074, has Frac 1 and Shift 63, so the exponent is 15309, which is 16383 - 1074.
    return PackExtended(Negative, static_cast<std::uint16_t>(15372 - Shift), Frac << Shift);
  }
  return PackExtended(Negative, static_cast<std::uint16_t>(Exp - 1023 + ExtBias),
                      ExtIntegerBit | (Frac << 11));
}

// Rounds to nearest, ties to even, in integer arithmetic only, so the current floating-point
// rounding mode has no influence. Values too large become infinity, values too small a denormal or
// zero, each with its sign kept.
double Extended80ToDouble(const TExtended80& AValue) noexcept {
  TExtendedParts P = UnpackExtended(AValue);
  const std::uint64_t Sign = P.Negative ? (std::uint64_t{1} << 63) : 0;
  constexpr std::uint64_t DblInf = std::uint64_t{0x7FF} << 52;
  constexpr std::uint64_t DblQuiet = std::uint64_t{1} << 51;
  if (IsInvalidOrNaN(P)) {
    const std::uint64_t Payload = (P.Significand >> 11) & ((std::uint64_t{1} << 52) - 1);
    // The quiet bit is set in any case: with an empty payload the bits would otherwise spell
    // infinity.
    return std::bit_cast<double>(Sign | DblInf | DblQuiet | Payload);
  }
  if (P.Exponent == ExtMaxExp) {
    return std::bit_cast<double>(Sign | DblInf);
  }
  if (P.Significand == 0) {
    return std::bit_cast<double>(Sign);
  }
  // Denormals and pseudo-denormals have the exponent of 1; normalise so that
  // the value is Sig * 2^(Unbiased - 63) with the integer bit set.
  int Unbiased = (P.Exponent == 0 ? 1 : P.Exponent) - ExtBias;
  const int Lead = std::countl_zero(P.Significand);
  std::uint64_t Sig = P.Significand << Lead;
  Unbiased -= Lead;
  int DblExp = Unbiased + 1023;
  if (DblExp >= 0x7FF) {
    return std::bit_cast<double>(Sign | DblInf);
  }
  // Bits to drop: 11 for a normal double, more for a denormal one.
  const int Shift = DblExp >= 1 ? 11 : 11 + (1 - DblExp);
  std::uint64_t Mant;
  // Shifting a 64-bit value by 64 or more is undefined, so these two cases never reach the general
  // branch.
  if (Shift >= 65) {
    Mant = 0; // below half the smallest denormal
  } else if (Shift == 64) {
    Mant = Sig > ExtIntegerBit ? 1 : 0; // exactly half rounds to even (0)
  } else {
    Mant = Sig >> Shift;
    const std::uint64_t Rest = Sig & ((std::uint64_t{1} << Shift) - 1);
    const std::uint64_t Half = std::uint64_t{1} << (Shift - 1);
    // With a shift of 11, Half is 1024: a rest of 1025 rounds up, 1023 rounds down, and exactly
    // 1024 rounds up only when Mant is odd.
    if (Rest > Half || (Rest == Half && (Mant & 1) != 0)) {
      ++Mant;
    }
  }
  if (DblExp >= 1) {
    // Mant holds the integer bit at bit 52; rounding may carry into bit 53.
    if (Mant >> 53) {
      // Only 53 ones plus one get here; the result is 2^53, so halving it loses no bit.
      Mant >>= 1;
      ++DblExp;
      if (DblExp >= 0x7FF) {
        return std::bit_cast<double>(Sign | DblInf);
      }
    }
    // The mask drops the integer bit, which a normal double implies.
    return std::bit_cast<double>(Sign | (static_cast<std::uint64_t>(DblExp) << 52) |
                                 (Mant & ((std::uint64_t{1} << 52) - 1)));
  }
  // A denormal; a carry into bit 52 gives the smallest normal by itself.
  return std::bit_cast<double>(Sign | Mant);
}

// Goes through frexp and ldexp instead of copying bytes, so it does not depend on how the platform
// stores a long double. Rounding, where the type has more than 64 significant bits, follows the
// current mode.
TExtended80 LongDoubleToExtended80(long double AValue) noexcept {
  const bool Negative = std::signbit(AValue);
  if (std::isnan(AValue)) {
    // Keeps only the sign of a NaN; its payload is replaced by the plain quiet pattern.
    return PackExtended(Negative, ExtMaxExp, ExtIntegerBit | (ExtIntegerBit >> 1));
  }
  if (std::isinf(AValue)) {
    return PackExtended(Negative, ExtMaxExp, ExtIntegerBit);
  }
  if (AValue == 0) {
    return PackExtended(Negative, 0, 0);
  }
  int E = 0;
  const long double M = std::frexp(std::fabs(AValue), &E); // |value| = M * 2^E, M in [0.5, 1)
  // One less than E because M lies in [0.5, 1), while the format counts from 1. For 1.0, M is 0.5
  // and E is 1, so the exponent is 16383 and S becomes 2^63.
  int Exponent = E + ExtBias - 1;
  if (Exponent >= 1) {
    long double S = std::nearbyint(std::ldexp(M, 64));
    // Rounding can reach 2^64, which no longer fits in 64 bits; half of it with the next exponent
    // is the same value.
    if (S >= 0x1p64L) {
      S = 0x1p63L;
      ++Exponent;
    }
    // Tested after rounding, because the carry above may be what pushes the value out of range.
    if (Exponent >= ExtMaxExp) {
      return PackExtended(Negative, ExtMaxExp, ExtIntegerBit);
    }
    return PackExtended(Negative, static_cast<std::uint16_t>(Exponent),
                        static_cast<std::uint64_t>(S));
  }
  // A denormal: Sig * 2^(1 - 16383 - 63).
  const long double S = std::nearbyint(std::ldexp(M, E + ExtBias + 63 - 1));
  const auto Sig = static_cast<std::uint64_t>(S);
  // Rounding up to the integer bit gives the smallest normal value.
  return PackExtended(Negative, (Sig & ExtIntegerBit) ? 1 : 0, Sig);
}

long double Extended80ToLongDouble(const TExtended80& AValue) noexcept {
  const TExtendedParts P = UnpackExtended(AValue);
  long double Result;
  if (IsInvalidOrNaN(P)) {
    Result = std::numeric_limits<long double>::quiet_NaN();
  } else if (P.Exponent == ExtMaxExp) {
    Result = std::numeric_limits<long double>::infinity();
  } else if (P.Significand == 0) {
    Result = 0;
  } else {
    const int Exponent = P.Exponent == 0 ? 1 : P.Exponent;
    // The significand is taken as an integer, hence the extra 63: 1.0 is 2^63 scaled by 2^-63.
    Result = std::ldexp(static_cast<long double>(P.Significand), Exponent - ExtBias - 63);
  }
  // Applied last, so that a negative zero also gets its sign back.
  return P.Negative ? -Result : Result;
}

// Keeps four decimals as a scaled integer: 0.03125 gives 312.5, a tie that goes to 312, that is
// 0.0312.
TCurrency TCurrency::FromDouble(double AValue) {
  // Scaled in extended precision and rounded to even, as the x87 did it.
  const long double Scaled = std::nearbyint(static_cast<long double>(AValue) * 10000.0L);
  // Written as a negated range test so that NaN, which fails every comparison, is refused too. The
  // upper bound is exclusive because 2^63 does not fit into the signed integer.
  if (!(Scaled >= -0x1p63L && Scaled < 0x1p63L)) {
    throw EArgumentOutOfRangeException(SArgumentOutOfRange);
  }
  return FromScaled(static_cast<std::int64_t>(Scaled));
}

// --- Cleanup errors -------------------------------------------------------------------------

namespace {

// Swallows a failure of the stream itself: an exception leaving a noexcept function would end the
// program.
void WriteCleanupErrorToStderr(std::string_view AContext, std::string_view AMessage) noexcept {
  try {
    std::cerr << "velora: " << AContext << ": " << AMessage << '\n';
  } catch (...) {
  }
}

// Atomic, so it can be replaced while other threads report. It starts with the default and the
// setter never stores null, so callers use it without a check.
std::atomic<TTesselCleanupErrorHandler> GCleanupErrorHandler{&WriteCleanupErrorToStderr};

} // namespace

// Null restores the default handler.
void SetCleanupErrorHandler(TTesselCleanupErrorHandler AHandler) noexcept {
  GCleanupErrorHandler.store(AHandler != nullptr ? AHandler : &WriteCleanupErrorToStderr);
}

TTesselCleanupErrorHandler GetCleanupErrorHandler() noexcept {
  return GCleanupErrorHandler.load();
}

// Meant to be called from a catch block, as it rethrows the current exception to learn its type.
// The handler must not throw, since this function is noexcept, and must copy the text if it wants
// to keep it beyond the call.
void ReportCleanupError(std::string_view AContext) noexcept {
  const TTesselCleanupErrorHandler Handler = GCleanupErrorHandler.load();
  // A bare throw with no exception in flight would call std::terminate.
  if (!std::current_exception()) {
    Handler(AContext, "no exception");
    return;
  }
  try {
    throw;
  } catch (const std::exception& E) {
    Handler(AContext, E.what());
  } catch (...) {
    Handler(AContext, "unknown exception");
  }
}

// --- TTesselWriter ---------------------------------------------------------------------------

VELORA_IMPLEMENT_CLASS(TTesselWriter, TTesselObject)

namespace {
// Write and Read take 32-bit counts: larger blocks travel in pieces of this size.
constexpr std::int64_t MaxPiece = std::int64_t{1} << 30;
} // namespace

// Copies into the window if room remains afterwards; a block that would fill it exactly already
// goes through Write. A count of zero or less writes nothing.
void TTesselWriter::WriteBytes(const void* ABuf, std::int64_t ACount) {
  const auto* P = static_cast<const std::uint8_t*>(ABuf);
  if (FWindowEnd - FWindow > ACount) {
    if (ACount > 0) {
      std::memcpy(FWindow, P, static_cast<std::size_t>(ACount));
      FWindow += ACount;
    }
    return;
  }
  while (ACount > 0) {
    const auto N = static_cast<std::int32_t>(std::min(ACount, MaxPiece));
    if (Write(P, N) != N) {
      throw ETesselWriterError(SWriterError);
    }
    P += N;
    ACount -= N;
  }
}

// ACount is the number stored in front and AByteCount the bytes that follow; they differ for wide
// strings, where three characters store 3 and then 6 bytes.
void TTesselWriter::WriteCounted(std::size_t ACount, const void* ABytes, std::size_t AByteCount) {
  if (ACount > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    // The count field has 32 bits; nothing is written.
    throw ETesselWriterError(SWriterError);
  }
  const std::uint32_t Count = detail::ToLittleEndian(static_cast<std::uint32_t>(ACount));
  if (FWindowEnd - FWindow > static_cast<std::ptrdiff_t>(AByteCount + 4)) {
    std::memcpy(FWindow, &Count, 4);
    // An empty block may come with a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (AByteCount != 0) {
      std::memcpy(FWindow + 4, ABytes, AByteCount);
    }
    FWindow += AByteCount + 4;
    return;
  }
  WriteBytes(&Count, 4);
  WriteBytes(ABytes, static_cast<std::int64_t>(AByteCount));
}

// Takes ten bytes whatever the size of a long double on the platform.
void TTesselWriter::WriteExtended(long double Value) {
  const TExtended80 E = LongDoubleToExtended80(Value);
  WriteBytes(E.data(), 10);
}

// The count is in UTF-16 units, not bytes.
void TTesselWriter::WriteString(UStringView Value) {
  if constexpr (std::endian::native == std::endian::little) {
    WriteCounted(Value.size(), Value.data(), Value.size() * 2);
  } else {
    // Sends the count alone; the units follow in swapped pieces from a small stack buffer, so the
    // string is neither changed nor copied whole.
    WriteCounted(Value.size(), nullptr, 0);
    std::uint16_t Piece[256];
    for (std::size_t I = 0; I < Value.size(); I += 256) {
      const std::size_t N = std::min<std::size_t>(256, Value.size() - I);
      for (std::size_t J = 0; J < N; ++J) {
        Piece[J] = detail::ByteSwap(static_cast<std::uint16_t>(Value[I + J]));
      }
      WriteBytes(Piece, static_cast<std::int64_t>(N * 2));
    }
  }
}

// Same layout as WriteUtf8String: the stream does not say which encoding was used, so the reader
// has to know.
void TTesselWriter::WriteAnsiString(std::string_view Value) {
  WriteCounted(Value.size(), Value.data(), Value.size());
}

void TTesselWriter::WriteUtf8String(std::string_view Value) {
  WriteCounted(Value.size(), Value.data(), Value.size());
}

// Writes no count; ReadSignature takes the length from the signature it expects.
void TTesselWriter::WriteSignature(std::string_view ASignature) {
  WriteBytes(ASignature.data(), static_cast<std::int64_t>(ASignature.size()));
}

// The three numeric fields are stored little-endian, the last eight bytes in their given order.
void TTesselWriter::WriteGuid(const TGUID& Value) {
  std::uint8_t Bytes[16];
  const std::uint32_t D1 = detail::ToLittleEndian(Value.D1);
  const std::uint16_t D2 = detail::ToLittleEndian(Value.D2);
  const std::uint16_t D3 = detail::ToLittleEndian(Value.D3);
  std::memcpy(Bytes, &D1, 4);
  std::memcpy(Bytes + 4, &D2, 2);
  std::memcpy(Bytes + 6, &D3, 2);
  std::memcpy(Bytes + 8, Value.D4.data(), 8);
  WriteBytes(Bytes, 16);
}

void TTesselWriter::WriteStrings(const TStrings& Value) {
  WriteString(Value.Text());
}

// Null and an empty stream both write a zero count, and ReadBinary returns an empty stream for
// either.
void TTesselWriter::WriteBinary(const TCustomMemoryStream* AStream) {
  if (AStream == nullptr) {
    WriteLongInt(0);
    return;
  }
  const auto Size = static_cast<std::size_t>(AStream->GetSize());
  WriteCounted(Size, AStream->Memory(), Size);
}

// Null and an empty image look the same in the stream; ReadGraphic returns null for both.
void TTesselWriter::WriteGraphic(const TGraphic* AGraphic) {
  if (AGraphic == nullptr) {
    WriteLongInt(0);
    return;
  }
  const std::vector<std::uint8_t>& Image = AGraphic->Image();
  WriteCounted(Image.size(), Image.data(), Image.size());
}

void TTesselWriter::WriteBrush(const TBrush& ABrush) {
  WriteColor(ABrush.Color);
  WriteByte(static_cast<std::uint8_t>(ABrush.Style));
}

// The order colour, mode, style, width has to match ReadPen.
void TTesselWriter::WritePen(const TPen& APen) {
  WriteColor(APen.Color);
  WriteByte(static_cast<std::uint8_t>(APen.Mode));
  WriteByte(static_cast<std::uint8_t>(APen.Style));
  WriteLongInt(APen.Width);
}

void TTesselWriter::WriteFont(const TFont& AFont) {
  WriteString(AFont.Name);
  WriteColor(AFont.Color);
  WriteLongInt(AFont.Size);
  WriteByte(AFont.Style.Bits());
}

void TTesselWriter::DoProgress(std::int64_t StreamSize, std::int64_t StreamBytesTransferred) {
  if (!FOnProgress) {
    return;
  }
  bool AbortTransfer = false;
  // The handler can only raise the flag; the transfer is broken off by the exception once it has
  // returned.
  FOnProgress(this, StreamSize, StreamBytesTransferred, AbortTransfer);
  if (AbortTransfer) {
    throw ETesselStreamAbort(SStreamAbort);
  }
}

// --- TTesselReader ---------------------------------------------------------------------------

VELORA_IMPLEMENT_CLASS(TTesselReader, TTesselObject)

void TTesselReader::CheckAvailable(std::int64_t ACount) {
  if (ACount <= FWindowEnd - FWindow) {
    return;
  }
  const std::int64_t Remaining = RemainingBytes();
  // A negative remainder means the length is unknown, and FMaxBlockSize becomes the limit. Testing
  // here lets a damaged count fail before storage is made for it.
  if (Remaining >= 0 ? ACount > Remaining : ACount > FMaxBlockSize) {
    throw ETesselReaderError(SReaderError);
  }
}

// Unlike CheckAvailable, an unknown length gives false: only bytes known to be there count.
bool TTesselReader::HoldsBytes(std::int64_t ACount) {
  if (ACount <= FWindowEnd - FWindow) {
    return true;
  }
  const std::int64_t Remaining = RemainingBytes();
  return Remaining >= 0 && ACount <= Remaining;
}

// Limits how much is set aside on the word of a count from the stream. The full count is granted
// if its bytes are known to be there; otherwise at most ReadAheadSize worth of values, but at
// least one.
std::size_t TTesselReader::ReservableCount(std::int64_t ACount, std::int64_t AValueSize) {
  if (ACount <= 0) {
    return 0;
  }
  if (AValueSize <= 0 || HoldsBytes(ACount * AValueSize)) {
    return static_cast<std::size_t>(ACount);
  }
  return static_cast<std::size_t>(
      std::min(ACount, std::max<std::int64_t>(ReadAheadSize / AValueSize, 1)));
}

// Here a request for exactly the rest of the window is still served from it. When a later piece
// comes up short and this throws, the buffer may already be partly filled.
void TTesselReader::ReadBytes(void* ABuf, std::int64_t ACount) {
  auto* P = static_cast<std::uint8_t*>(ABuf);
  if (FWindowEnd - FWindow >= ACount) {
    if (ACount > 0) {
      std::memcpy(P, FWindow, static_cast<std::size_t>(ACount));
      FWindow += ACount;
    }
    return;
  }
  while (ACount > 0) {
    const auto N = static_cast<std::int32_t>(std::min(ACount, MaxPiece));
    if (Read(P, N) != N) {
      throw ETesselReaderError(SReaderError);
    }
    P += N;
    ACount -= N;
  }
}

// Reads a count of units of AUnitSize bytes and checks it in bytes before the caller allocates.
// Negative counts are treated as zero.
std::size_t TTesselReader::ReadCount(std::size_t AUnitSize) {
  const std::int32_t Count = ReadLongInt();
  if (Count <= 0) {
    return 0;
  }
  CheckAvailable(static_cast<std::int64_t>(Count) * static_cast<std::int64_t>(AUnitSize));
  return static_cast<std::size_t>(Count);
}

long double TTesselReader::ReadExtended() {
  TExtended80 E;
  ReadBytes(E.data(), 10);
  return Extended80ToLongDouble(E);
}

UString TTesselReader::ReadString() {
  const std::size_t Count = ReadCount(2);
  if (Count == 0) {
    return UString();
  }
  UString Result;
  ReadSized(Count * 2, [&Result](std::size_t ASize) {
    // ASize is in bytes, two to a character. The pointer is taken after resizing, because that may
    // move the storage.
    Result.resize(ASize / 2);
    return reinterpret_cast<std::uint8_t*>(Result.data());
  });
  if constexpr (std::endian::native != std::endian::little) {
    for (char16_t& C : Result) {
      C = static_cast<char16_t>(detail::ByteSwap(static_cast<std::uint16_t>(C)));
    }
  }
  return Result;
}

std::string TTesselReader::ReadByteString() {
  const std::size_t Count = ReadCount(1);
  if (Count == 0) {
    return std::string();
  }
  std::string Result;
  ReadSized(Count, [&Result](std::size_t ASize) {
    Result.resize(ASize);
    return reinterpret_cast<std::uint8_t*>(Result.data());
  });
  return Result;
}

std::string TTesselReader::ReadAnsiString() {
  return ReadByteString();
}

std::string TTesselReader::ReadUtf8String() {
  return ReadByteString();
}

// Reads the full length even after a mismatch, so the position afterwards does not depend on the
// result. A stream that ends early throws instead of returning false.
bool TTesselReader::ReadSignature(std::string_view ASignature) {
  bool Equal = true;
  std::uint8_t Piece[256];
  for (std::size_t Done = 0; Done < ASignature.size();) {
    const std::size_t N = std::min(sizeof(Piece), ASignature.size() - Done);
    ReadBytes(Piece, static_cast<std::int64_t>(N));
    if (std::memcmp(Piece, ASignature.data() + Done, N) != 0) {
      Equal = false;
    }
    Done += N;
  }
  return Equal;
}

TGUID TTesselReader::ReadGuid() {
  std::uint8_t Bytes[16];
  ReadBytes(Bytes, 16);
  TGUID Result;
  std::memcpy(&Result.D1, Bytes, 4);
  std::memcpy(&Result.D2, Bytes + 4, 2);
  std::memcpy(&Result.D3, Bytes + 6, 2);
  std::memcpy(Result.D4.data(), Bytes + 8, 8);
  // A byte swap is its own inverse, so the conversion used for writing also serves for reading.
  Result.D1 = detail::ToLittleEndian(Result.D1);
  Result.D2 = detail::ToLittleEndian(Result.D2);
  Result.D3 = detail::ToLittleEndian(Result.D3);
  return Result;
}

TStrings& TTesselReader::ReadStrings(TStrings& Value) {
  Value.SetText(ReadString());
  return Value;
}

std::unique_ptr<TTesselMemoryStream> TTesselReader::ReadBinary() {
  const std::size_t Size = ReadCount(1);
  auto Result = std::make_unique<TTesselMemoryStream>();
  ReadSized(Size, [&Result](std::size_t ASize) {
    Result->SetSize(static_cast<std::int64_t>(ASize));
    return Result->Memory();
  });
  return Result;
}

// The stream does not name the graphic's class, so the caller supplies it. The object is created
// only after the whole image has been read.
std::unique_ptr<TGraphic> TTesselReader::ReadGraphic(const TGraphicClass& GraphicClass) {
  const std::size_t Size = ReadCount(1);
  if (Size == 0) {
    return nullptr;
  }
  std::vector<std::uint8_t> Image;
  ReadSized(Size, [&Image](std::size_t ASize) {
    Image.resize(ASize);
    return Image.data();
  });
  std::unique_ptr<TGraphic> Result = GraphicClass.Create();
  Result->SetImage(std::move(Image));
  return Result;
}

TBrush TTesselReader::ReadBrush() {
  TBrush Result;
  Result.Color = ReadColor();
  Result.Style = static_cast<TBrushStyle>(ReadByte());
  return Result;
}

TPen TTesselReader::ReadPen() {
  TPen Result;
  Result.Color = ReadColor();
  Result.Mode = static_cast<TPenMode>(ReadByte());
  Result.Style = static_cast<TPenStyle>(ReadByte());
  Result.Width = ReadLongInt();
  return Result;
}

// One statement per field, because the reads must happen in the order WriteFont wrote them.
TFont TTesselReader::ReadFont() {
  TFont Result;
  Result.Name = ReadString();
  Result.Color = ReadColor();
  Result.Size = ReadLongInt();
  Result.Style = TFontStyles::FromBits(ReadByte());
  return Result;
}

void TTesselReader::DoProgress(std::int64_t StreamSize, std::int64_t StreamBytesTransferred) {
  if (!FOnProgress) {
    return;
  }
  bool AbortTransfer = false;
  FOnProgress(this, StreamSize, StreamBytesTransferred, AbortTransfer);
  if (AbortTransfer) {
    throw ETesselStreamAbort(SStreamAbort);
  }
}

// --- TTesselMemoryStream, TTesselBufferStream --------------------------------------------------

TTesselMemoryStream::TTesselMemoryStream(std::int64_t ASize) {
  SetSize(ASize);
}

TTesselMemoryStream::TTesselMemoryStream(std::int64_t ASize, std::int64_t ACapacity) {
  SetCapacity(ACapacity);
  SetSize(ASize);
}

// Hands the block to the caller, trimmed to its size: 10 bytes in a capacity of 4096 come out as a
// 10-byte block. An empty stream yields a null pointer and size 0.
TTesselMemoryBlock TTesselMemoryStream::Extract() noexcept {
  const std::int64_t Size = FSize;
  const std::int64_t Capacity = FCapacity;
  std::uint8_t* P = ReleaseMemory();
  if (P != nullptr && Size == 0) {
    // Freed here because realloc to zero bytes has no dependable result.
    std::free(P);
    P = nullptr;
  } else if (P != nullptr && Capacity > Size) {
    // Hand out no more than the bytes; a failed shrink keeps the larger block.
    if (void* Smaller = std::realloc(P, static_cast<std::size_t>(Size))) {
      P = static_cast<std::uint8_t*>(Smaller);
    }
  }
  TTesselMemoryBlock Block;
  Block.Data.reset(P);
  Block.Size = Size;
  return Block;
}

// Clears the bytes up to the size, not the spare capacity; size and position stay.
void TTesselMemoryStream::Zero() noexcept {
  if (FMemory != nullptr) {
    std::memset(FMemory, 0, static_cast<std::size_t>(FSize));
  }
}

TTesselBufferStream::TTesselBufferStream(void* ABuffer, std::int64_t ASize)
    : TReadOnlyMemoryStream(ABuffer, ASize) {}

// The buffer never grows. With size 10 and position 8, two bytes fit, while three throw before
// anything is copied.
std::int64_t TTesselBufferStream::Write(const void* ABuffer, std::int64_t ACount) {
  if (ACount < 0 || FPosition < 0 || (FPosition == 0 && ACount == 0)) {
    return 0;
  }
  // Comparing with the space left avoids the sum of position and count, which could overflow.
  if (FPosition > FSize || ACount > FSize - FPosition) {
    throw EStreamError(SMemoryStreamError);
  }
  if (ACount != 0) {
    std::memcpy(FMemory + FPosition, ABuffer, static_cast<std::size_t>(ACount));
  }
  FPosition += ACount;
  return ACount;
}

// Clears the whole buffer wherever the position stands, and leaves the position alone.
void TTesselBufferStream::Zero() noexcept {
  if (FMemory != nullptr) {
    std::memset(FMemory, 0, static_cast<std::size_t>(FSize));
  }
}

} // namespace velora
