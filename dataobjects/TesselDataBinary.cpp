#include "dataobjects/TesselDataBinary.h"

#include "dataobjects/TesselDataChangeLog.h"
#include "foundation/TesselContainers.h"
#include "foundation/TesselLogs.h"
#include "foundation/TesselMatrix.h"
#include "foundation/TesselStringList.h"
#include "foundation/TesselZLib.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>
#include <vector>

namespace velora {

namespace {

// Values read from a source of unknown length arrive in pieces of this many
// units, so a count from outside claims no more memory than the bytes that came.
constexpr std::int64_t GrowStep = 65536;

// The block the values of one operation go through. Small, since the change
// log makes a writer or reader for every image of an object.
constexpr std::int32_t BlockSize = 4096;
// The block of a free read-ahead (raFree), where nothing is set back.
constexpr std::int32_t ReadAheadSize = 65536;

// Owning lists of at least this many items reserve room in the registry first,
// for no more items than the rest of the source holds at this many bytes each
// (present flag, a class name of one unit, GUID).
constexpr std::int32_t ReserveFrom = 1024;
constexpr std::int64_t MinWholeItemSize = 1 + 4 + 2 + 16;
// After this many items such a list reserves again for the rest, by what the
// items read so far registered each (their lists, the objects they refer to
// ahead), for no more entries than the rest holds GUIDs.
constexpr std::int32_t ReserveSample = 16;

// The source of a free read-ahead: reads pass through; the stream reader's
// step back over what it read ahead but did not use is dropped, since nothing
// reads the source after the reader (a zlib stream could not take it).
class TForwardOnlySource final : public TStream {
public:
  explicit TForwardOnlySource(TStream& AStream) : FStream(AStream) {}

  std::int64_t Read(void* ABuffer, std::int64_t ACount) override {
    const std::int64_t Got = FStream.Read(ABuffer, ACount);
    FPosition += std::max<std::int64_t>(Got, 0);
    return Got;
  }
  std::int64_t Write(const void* /*ABuffer*/, std::int64_t /*ACount*/) override { return 0; }
  std::int64_t Seek(std::int64_t /*AOffset*/, TSeekOrigin /*AOrigin*/) override {
    return FPosition;
  }
  std::int64_t Size() override { return -1; }
  std::int64_t Remaining() override { return -1; }

private:
  TStream& FStream;
  std::int64_t FPosition = 0;
};

} // namespace

// --- Writer -----------------------------------------------------------------------------------

// Every writing operation runs in one. When the outermost ends, the stream is
// given what the operation wrote, so between operations it is exact; a failed
// write raises from there, as the operation's last write would have.
class TTesselDataObjectBinWriter::TOperation {
public:
  explicit TOperation(TTesselDataObjectBinWriter& AWriter) noexcept : FWriter(AWriter) {
    if (FWriter.FStreamWriter.Enter()) {
      FExceptions = std::uncaught_exceptions();
    }
  }
  TOperation(const TOperation&) = delete;
  TOperation& operator=(const TOperation&) = delete;
  ~TOperation() noexcept(false) {
    if (!FWriter.FStreamWriter.Leave()) {
      return;
    }
    if (std::uncaught_exceptions() > FExceptions) {
      // Failing anyway: what came before the failure still reaches the stream.
      try {
        FWriter.FStreamWriter.Close();
      } catch (...) {
        ReportCleanupError("TTesselDataObjectBinWriter");
      }
      return;
    }
    FWriter.FStreamWriter.Close();
  }

private:
  TTesselDataObjectBinWriter& FWriter;
  int FExceptions = 0; // of the outermost
};

TTesselDataObjectBinWriter::TBlockWriter::TBlockWriter(TStream& AStream, std::int32_t ABlockSize)
    : TTesselStreamWriter(AStream, ABlockSize), FBlockEnd(FWindowEnd) {
  FWindowEnd = FWindow; // closed: no room, every value goes to Write
}

bool TTesselDataObjectBinWriter::TBlockWriter::Enter() noexcept {
  if (FDepth++ != 0) {
    return false;
  }
  FWindowEnd = FBlockEnd;
  return true;
}

void TTesselDataObjectBinWriter::TBlockWriter::Close() {
  struct TShut {
    TBlockWriter& W;
    ~TShut() { W.FWindowEnd = W.FWindow; }
  } Shut{*this};
  FlushBuffer(); // empties the block first, also when the stream fails
}

std::int32_t TTesselDataObjectBinWriter::TBlockWriter::Write(const void* ABuf,
                                                             std::int32_t ACount) {
  if (FDepth == 0) {
    return static_cast<std::int32_t>(BaseStream().Write(ABuf, ACount));
  }
  return TTesselStreamWriter::Write(ABuf, ACount);
}

TTesselDataObjectBinWriter::TTesselDataObjectBinWriter(TTesselDataStorage* AStorage,
                                                       TStream& AStream, bool DoRecursive)
    : TTesselDataObjectWriter(AStorage, DoRecursive), FStreamWriter(AStream, BlockSize) {}

TTesselDataObjectBinWriter::~TTesselDataObjectBinWriter() = default;

void TTesselDataObjectBinWriter::WriteBoolean(UStringView /*TagName*/, bool Value) {
  const TOperation Op(*this);
  FStreamWriter.WriteBoolean(Value);
}
void TTesselDataObjectBinWriter::WriteBoolean(UStringView TagName, bool Value,
                                              bool /*DefaultValue*/) {
  WriteBoolean(TagName, Value);
}
void TTesselDataObjectBinWriter::WriteByte(UStringView /*TagName*/, std::uint8_t Value) {
  const TOperation Op(*this);
  FStreamWriter.WriteByte(Value);
}
void TTesselDataObjectBinWriter::WriteByte(UStringView TagName, std::uint8_t Value,
                                           std::uint8_t /*DefaultValue*/) {
  WriteByte(TagName, Value);
}
void TTesselDataObjectBinWriter::WriteComp(UStringView /*TagName*/, std::int64_t Value) {
  const TOperation Op(*this);
  FStreamWriter.WriteComp(Value);
}
void TTesselDataObjectBinWriter::WriteComp(UStringView TagName, std::int64_t Value,
                                           std::int64_t /*DefaultValue*/) {
  WriteComp(TagName, Value);
}
void TTesselDataObjectBinWriter::WriteCurrency(UStringView /*TagName*/, TCurrency Value) {
  const TOperation Op(*this);
  FStreamWriter.WriteCurrency(Value);
}
void TTesselDataObjectBinWriter::WriteCurrency(UStringView TagName, TCurrency Value,
                                               TCurrency /*DefaultValue*/) {
  WriteCurrency(TagName, Value);
}
void TTesselDataObjectBinWriter::WriteDateTime(UStringView /*TagName*/, TDateTime Value) {
  const TOperation Op(*this);
  FStreamWriter.WriteDateTime(Value);
}
void TTesselDataObjectBinWriter::WriteDateTime(UStringView TagName, TDateTime Value,
                                               TDateTime /*DefaultValue*/) {
  WriteDateTime(TagName, Value);
}
void TTesselDataObjectBinWriter::WriteDate(UStringView /*TagName*/, TDateTime Value) {
  const TOperation Op(*this);
  FStreamWriter.WriteDateTime(Value);
}
void TTesselDataObjectBinWriter::WriteDate(UStringView TagName, TDateTime Value,
                                           TDateTime /*DefaultValue*/) {
  WriteDate(TagName, Value);
}

void TTesselDataObjectBinWriter::WriteDataList(UStringView /*TagName*/,
                                               const TTesselDataList& AList) {
  const TOperation Op(*this);
  FStreamWriter.WriteGuid(AList.ID());
  if (!Recursive()) {
    return;
  }
  AList.WriteProperties(*this);
  FStreamWriter.WriteLongInt(AList.Count());
  for (const TTesselDataObject* Item : AList) {
    if (AList.ItemOwner()) {
      WriteDataObject(u"Item", Item);
    } else {
      WriteDataObjectRef(u"Item", Item);
    }
  }
}

void TTesselDataObjectBinWriter::WriteDataObject(UStringView /*TagName*/,
                                                 const TTesselDataObject* AnObject) {
  const TOperation Op(*this);
  if (AnObject == nullptr) {
    FStreamWriter.WriteBoolean(false);
    return;
  }
  FStreamWriter.WriteBoolean(true);
  FStreamWriter.WriteString(AnObject->PublicClassName());
  FStreamWriter.WriteGuid(AnObject->ID());
  AnObject->WriteProperties(*this);
}

void TTesselDataObjectBinWriter::WriteDataObjectRef(UStringView /*TagName*/,
                                                    const TTesselDataObject* AnObject) {
  const TOperation Op(*this);
  if (AnObject == nullptr) {
    FStreamWriter.WriteBoolean(false);
    return;
  }
  FStreamWriter.WriteBoolean(true);
  FStreamWriter.WriteString(AnObject->PublicClassName());
  FStreamWriter.WriteGuid(AnObject->ID());
}

void TTesselDataObjectBinWriter::WriteDouble(UStringView /*TagName*/, double Value) {
  const TOperation Op(*this);
  FStreamWriter.WriteDouble(Value);
}
void TTesselDataObjectBinWriter::WriteDouble(UStringView TagName, double Value,
                                             double /*DefaultValue*/) {
  WriteDouble(TagName, Value);
}
void TTesselDataObjectBinWriter::WriteExtended(UStringView /*TagName*/, long double Value) {
  const TOperation Op(*this);
  FStreamWriter.WriteExtended(Value);
}
void TTesselDataObjectBinWriter::WriteExtended(UStringView TagName, long double Value,
                                               long double /*DefaultValue*/) {
  WriteExtended(TagName, Value);
}
void TTesselDataObjectBinWriter::WriteGuid(UStringView /*TagName*/, const TGUID& Value) {
  const TOperation Op(*this);
  FStreamWriter.WriteGuid(Value);
}
void TTesselDataObjectBinWriter::WriteGuid(UStringView TagName, const TGUID& Value,
                                           const TGUID& /*DefaultValue*/) {
  WriteGuid(TagName, Value);
}
void TTesselDataObjectBinWriter::WriteInt64(UStringView /*TagName*/, std::int64_t Value) {
  const TOperation Op(*this);
  FStreamWriter.WriteInt64(Value);
}
void TTesselDataObjectBinWriter::WriteInt64(UStringView TagName, std::int64_t Value,
                                            std::int64_t /*DefaultValue*/) {
  WriteInt64(TagName, Value);
}

void TTesselDataObjectBinWriter::WriteIntegerArray(UStringView /*TagName*/,
                                                   const TTesselIntegerArray& AnArray) {
  const TOperation Op(*this);
  FStreamWriter.WriteLongInt(AnArray.Count());
  for (std::int32_t I = 0; I < AnArray.Count(); ++I) {
    FStreamWriter.WriteLongInt(AnArray.GetValue(I));
  }
}

void TTesselDataObjectBinWriter::WriteLongInt(UStringView /*TagName*/, std::int32_t Value) {
  const TOperation Op(*this);
  FStreamWriter.WriteLongInt(Value);
}
void TTesselDataObjectBinWriter::WriteLongInt(UStringView TagName, std::int32_t Value,
                                              std::int32_t /*DefaultValue*/) {
  WriteLongInt(TagName, Value);
}
void TTesselDataObjectBinWriter::WriteLongWord(UStringView /*TagName*/, std::uint32_t Value) {
  const TOperation Op(*this);
  FStreamWriter.WriteLongWord(Value);
}
void TTesselDataObjectBinWriter::WriteLongWord(UStringView TagName, std::uint32_t Value,
                                               std::uint32_t /*DefaultValue*/) {
  WriteLongWord(TagName, Value);
}
void TTesselDataObjectBinWriter::WriteShortInt(UStringView /*TagName*/, std::int8_t Value) {
  const TOperation Op(*this);
  FStreamWriter.WriteShortInt(Value);
}
void TTesselDataObjectBinWriter::WriteShortInt(UStringView TagName, std::int8_t Value,
                                               std::int8_t /*DefaultValue*/) {
  WriteShortInt(TagName, Value);
}

void TTesselDataObjectBinWriter::WriteLongWordMatrix(UStringView TagName,
                                                     const TTesselLongWordMatrix& AMatrix) {
  const TOperation Op(*this);
  const std::int32_t Rows = AMatrix.RowCount();
  const std::int32_t Cols = AMatrix.ColCount();
  FStreamWriter.WriteLongWord(static_cast<std::uint32_t>(Rows));
  FStreamWriter.WriteLongWord(static_cast<std::uint32_t>(Cols));
  if (AMatrix.IsEmpty()) {
    return;
  }
  bool Reported = false;
  for (std::int32_t Row = 0; Row < Rows; ++Row) {
    for (std::int32_t Col = 0; Col < Cols; ++Col) {
      const std::uint32_t Value = AMatrix.GetValue(Row, Col);
      // One signed byte per cell is the layout clients read; what does not fit
      // is said once per matrix.
      if (Value > 127 && !Reported) {
        Reported = true;
        LogManager().AddEntry(
            TTesselLogEventType::letWarning,
            Format(LoadResString(SMatrixCellTruncated), {TagName, Value, Row, Col}),
            DataBinaryLogNamespace);
      }
      FStreamWriter.WriteShortInt(static_cast<std::int8_t>(static_cast<std::uint8_t>(Value)));
    }
  }
}

void TTesselDataObjectBinWriter::WriteSingle(UStringView /*TagName*/, float Value) {
  const TOperation Op(*this);
  FStreamWriter.WriteSingle(Value);
}
void TTesselDataObjectBinWriter::WriteSingle(UStringView TagName, float Value,
                                             float /*DefaultValue*/) {
  WriteSingle(TagName, Value);
}
void TTesselDataObjectBinWriter::WriteSmallInt(UStringView /*TagName*/, std::int16_t Value) {
  const TOperation Op(*this);
  FStreamWriter.WriteSmallInt(Value);
}
void TTesselDataObjectBinWriter::WriteSmallInt(UStringView TagName, std::int16_t Value,
                                               std::int16_t /*DefaultValue*/) {
  WriteSmallInt(TagName, Value);
}
void TTesselDataObjectBinWriter::WriteString(UStringView /*TagName*/, UStringView Value) {
  const TOperation Op(*this);
  FStreamWriter.WriteString(Value);
}
void TTesselDataObjectBinWriter::WriteString(UStringView TagName, UStringView Value,
                                             UStringView /*DefaultValue*/) {
  WriteString(TagName, Value);
}

void TTesselDataObjectBinWriter::WriteStringArray(UStringView /*TagName*/,
                                                  const TStrings& AnArray) {
  const TOperation Op(*this);
  FStreamWriter.WriteLongInt(AnArray.Count());
  for (std::int32_t I = 0; I < AnArray.Count(); ++I) {
    FStreamWriter.WriteString(AnArray.Get(I));
  }
}

void TTesselDataObjectBinWriter::WriteTime(UStringView /*TagName*/, TDateTime Value) {
  const TOperation Op(*this);
  FStreamWriter.WriteDateTime(Value);
}
void TTesselDataObjectBinWriter::WriteTime(UStringView TagName, TDateTime Value,
                                           TDateTime /*DefaultValue*/) {
  WriteTime(TagName, Value);
}
void TTesselDataObjectBinWriter::WriteTimeSpan(UStringView /*TagName*/, TTesselTimeSpan Value) {
  const TOperation Op(*this);
  FStreamWriter.WriteInt64(static_cast<std::int64_t>(Value.Value()));
}
void TTesselDataObjectBinWriter::WriteTimeSpan(UStringView TagName, TTesselTimeSpan Value,
                                               TTesselTimeSpan /*DefaultValue*/) {
  WriteTimeSpan(TagName, Value);
}
void TTesselDataObjectBinWriter::WriteWord(UStringView /*TagName*/, std::uint16_t Value) {
  const TOperation Op(*this);
  FStreamWriter.WriteWord(Value);
}
void TTesselDataObjectBinWriter::WriteWord(UStringView TagName, std::uint16_t Value,
                                           std::uint16_t /*DefaultValue*/) {
  WriteWord(TagName, Value);
}
void TTesselDataObjectBinWriter::WriteVclBrush(UStringView /*TagName*/, const TBrush& ABrush) {
  const TOperation Op(*this);
  FStreamWriter.WriteBrush(ABrush);
}
void TTesselDataObjectBinWriter::WriteVclColor(UStringView /*TagName*/, TColor Value) {
  const TOperation Op(*this);
  FStreamWriter.WriteColor(Value);
}
void TTesselDataObjectBinWriter::WriteVclColor(UStringView TagName, TColor Value,
                                               TColor /*DefaultValue*/) {
  WriteVclColor(TagName, Value);
}
void TTesselDataObjectBinWriter::WriteVclFont(UStringView /*TagName*/, const TFont& AFont) {
  const TOperation Op(*this);
  FStreamWriter.WriteFont(AFont);
}
void TTesselDataObjectBinWriter::WriteVclGraphic(UStringView /*TagName*/,
                                                 const TGraphic* AGraphic) {
  const TOperation Op(*this);
  FStreamWriter.WriteGraphic(AGraphic);
}
void TTesselDataObjectBinWriter::WriteVclPen(UStringView /*TagName*/, const TPen& APen) {
  const TOperation Op(*this);
  FStreamWriter.WritePen(APen);
}

// --- Reader -----------------------------------------------------------------------------------

// Every reading operation runs in one.
class TTesselDataObjectBinReader::TOperation {
public:
  explicit TOperation(TTesselDataObjectBinReader& AReader) noexcept : FReader(AReader) {
    FReader.FStreamReader.Enter();
  }
  TOperation(const TOperation&) = delete;
  TOperation& operator=(const TOperation&) = delete;
  ~TOperation() { FReader.FStreamReader.Leave(); }

private:
  TTesselDataObjectBinReader& FReader;
};

TTesselDataObjectBinReader::TBlockReader::TBlockReader(TStream& AStream, std::int32_t ABlockSize,
                                                       bool ASetBack)
    : TTesselStreamReader(AStream, ABlockSize), FSetBack(ASetBack) {}

void TTesselDataObjectBinReader::TBlockReader::Leave() noexcept {
  if (--FDepth != 0 || !FSetBack) {
    return;
  }
  try {
    FlushBuffer(); // the stream back by what was read ahead
  } catch (...) {
    ReportCleanupError("TTesselDataObjectBinReader");
  }
}

std::pair<const std::uint8_t*, const std::uint8_t*>
TTesselDataObjectBinReader::TBlockReader::Unscanned(std::ptrdiff_t ADistance,
                                                    std::ptrdiff_t AKeep) noexcept {
  const std::uint8_t* const Begin = FScanned != nullptr && FScanned > FWindow ? FScanned : FWindow;
  const std::uint8_t* const End =
      FWindowEnd - FWindow > ADistance ? FWindow + ADistance : FWindowEnd;
  if (End - Begin <= AKeep) {
    return {Begin, Begin};
  }
  FScanned = End - AKeep;
  return {Begin, End};
}

std::int32_t TTesselDataObjectBinReader::TBlockReader::Read(void* ABuf, std::int32_t ACount) {
  FScanned = nullptr; // the block may be refilled
  if (FDepth == 0 && FSetBack) {
    // Between operations the block is empty: straight from the stream.
    return static_cast<std::int32_t>(BaseStream().Read(ABuf, ACount));
  }
  return TTesselStreamReader::Read(ABuf, ACount);
}

TTesselDataObjectBinReader::TTesselDataObjectBinReader(TTesselDataStorage* AStorage,
                                                       TStream& AStream, bool DoRecursive)
    : TTesselDataObjectBinReader(AStorage, AStream, DoRecursive, TTesselDataReadAhead::raExact) {}

TTesselDataObjectBinReader::TTesselDataObjectBinReader(TTesselDataStorage* AStorage,
                                                       TStream& AStream, bool DoRecursive,
                                                       TTesselDataReadAhead AReadAhead)
    : TTesselDataObjectReader(AStorage, DoRecursive),
      FSource(AReadAhead == TTesselDataReadAhead::raFree
                  ? std::make_unique<TForwardOnlySource>(AStream)
                  : nullptr),
      // Exact: a stream that can seek (and so knows what remains) is read in
      // blocks and set back; any other is read value by value.
      FStreamReader(FSource != nullptr ? *FSource : AStream,
                    FSource != nullptr         ? ReadAheadSize
                    : AStream.Remaining() >= 0 ? BlockSize
                                               : 0,
                    FSource == nullptr),
      FLengthKnown(FStreamReader.RemainingBytes() >= 0) {}

TTesselDataObjectBinReader::~TTesselDataObjectBinReader() = default;

std::int32_t TTesselDataObjectBinReader::ReadCount(std::int64_t AMinItemSize) {
  const std::int32_t Count = FStreamReader.ReadLongInt();
  if (Count < 0) {
    throw ETesselDataObjectReaderError(SDataCountInvalid, {Count});
  }
  // What the block still holds the source holds: no need to ask it.
  if (FStreamReader.Peek(Count * AMinItemSize) != nullptr) {
    return Count;
  }
  const std::int64_t Remaining = FStreamReader.RemainingBytes();
  if (Remaining >= 0 && Count * AMinItemSize > Remaining) {
    throw ETesselDataObjectReaderError(SDataCountTooLarge, {Count, Remaining});
  }
  return Count;
}

UString TTesselDataObjectBinReader::ReadText() {
  UString Text;
  ReadTextInto(Text);
  return Text;
}

void TTesselDataObjectBinReader::ReadTextInto(UString& AText) {
  ReadTextBody(FStreamReader.ReadLongInt(), AText);
}

void TTesselDataObjectBinReader::ReadTextBody(std::int32_t ACount, UString& AText) {
  AText.clear();
  if (ACount <= 0) {
    return;
  }
  // Checked against what the source holds, where it knows; else the text
  // grows in pieces as its units arrive.
  if (FLengthKnown) {
    FStreamReader.CheckAvailable(std::int64_t{ACount} * 2);
  }
  std::int64_t Left = ACount;
  while (Left > 0) {
    const std::int64_t Piece = FLengthKnown ? Left : std::min(Left, GrowStep);
    const std::size_t Start = AText.size();
    AText.resize(Start + static_cast<std::size_t>(Piece));
    FStreamReader.ReadBytes(&AText[Start], Piece * 2);
    if constexpr (std::endian::native != std::endian::little) {
      for (std::size_t I = Start; I < AText.size(); ++I) {
        AText[I] = static_cast<char16_t>(detail::ByteSwap(static_cast<std::uint16_t>(AText[I])));
      }
    }
    Left -= Piece;
  }
}

const TTesselDataClass& TTesselDataObjectBinReader::ReadClass() {
  const std::int32_t Count = FStreamReader.ReadLongInt();
  // The name of the last class, as mostly: compared where it lies, no text made.
  constexpr std::int32_t ShortName = 64;
  if constexpr (std::endian::native == std::endian::little) {
    // The block holds the name: the last class and the known ones are
    // compared there, and only a name not known yet is read out.
    const std::uint8_t* const Units =
        Count > 0 && Count <= ShortName ? FStreamReader.Peek(std::ptrdiff_t{Count} * 2) : nullptr;
    if (Units != nullptr) {
      const auto Size = static_cast<std::size_t>(Count);
      // Names of one length mostly differ in their last unit already.
      char16_t Last;
      std::memcpy(&Last, Units + (Size - 1) * 2, sizeof Last);
      const auto Same = [Units, Size, Last](const UString& AName) {
        return AName.size() == Size && AName.back() == Last &&
               std::memcmp(Units, AName.data(), Size * 2) == 0;
      };
      if (FLastClass != nullptr && Same(FLastClassName)) {
        FStreamReader.Skip(std::ptrdiff_t{Count} * 2);
        return *FLastClass;
      }
      for (const TKnownClass& Known : FKnownClasses) {
        if (Known.Class != nullptr && Same(Known.Name)) {
          FStreamReader.Skip(std::ptrdiff_t{Count} * 2);
          FLastClassName = Known.Name;
          FLastClass = Known.Class;
          return *Known.Class;
        }
      }
    }
  }
  if (FLastClass != nullptr && Count > 0 && Count <= ShortName &&
      static_cast<std::size_t>(Count) == FLastClassName.size()) {
    char16_t Units[ShortName];
    FStreamReader.ReadBytes(Units, std::int64_t{Count} * 2);
    if constexpr (std::endian::native != std::endian::little) {
      for (std::int32_t I = 0; I < Count; ++I) {
        Units[I] = static_cast<char16_t>(detail::ByteSwap(static_cast<std::uint16_t>(Units[I])));
      }
    }
    if (std::memcmp(Units, FLastClassName.data(), static_cast<std::size_t>(Count) * 2) == 0) {
      return *FLastClass;
    }
    FClassName.assign(Units, static_cast<std::size_t>(Count));
  } else {
    ReadTextBody(Count, FClassName);
  }
  for (const TKnownClass& Known : FKnownClasses) {
    if (Known.Class != nullptr && Known.Name == FClassName) {
      FLastClassName = FClassName;
      FLastClass = Known.Class;
      return *Known.Class;
    }
  }
  const TTesselDataClass& Class = RequireClass(FClassName);
  TKnownClass& Slot = FKnownClasses[FKnownNext];
  FKnownNext = (FKnownNext + 1) % FKnownClasses.size();
  Slot.Class = nullptr;
  Slot.Name = FClassName;
  Slot.Class = &Class;
  FLastClassName = FClassName;
  FLastClass = &Class;
  return Class;
}

bool TTesselDataObjectBinReader::Suits(const TTesselDataClass& ARead,
                                       const TTesselDataClass& AExpected) {
  // One slot per pair by where the two descriptors lie.
  const auto Where = reinterpret_cast<std::uintptr_t>(&ARead) ^
                     (reinterpret_cast<std::uintptr_t>(&AExpected) >> 4);
  TSuitingPair& Slot = FSuiting[(Where ^ (Where >> 9)) % FSuiting.size()];
  if (Slot.Read == &ARead && Slot.Expected == &AExpected) {
    return true;
  }
  if (!ARead.InheritsFrom(AExpected) || !ARead.InheritsFrom(TTesselDataObject::StaticDataClass())) {
    return false;
  }
  Slot = TSuitingPair{&ARead, &AExpected};
  return true;
}

void TTesselDataObjectBinReader::PrefetchAhead() {
  if constexpr (std::endian::native != std::endian::little) {
    return; // the GUIDs of the form are not the memory of TGUID there
  } else {
    if (Storage() == nullptr || FLastClass == nullptr) {
      return;
    }
    if (FPrefetchClass != FLastClass) {
      const auto Count = static_cast<std::uint32_t>(FLastClassName.size());
      FPrefetchPattern.assign(reinterpret_cast<const char*>(&Count), sizeof Count);
      FPrefetchPattern.append(reinterpret_cast<const char*>(FLastClassName.data()),
                              FLastClassName.size() * 2);
      FPrefetchClass = FLastClass;
    }
    // A few items ahead: far enough for memory to answer before the look-up,
    // near enough for the lines to stay in the cache.
    constexpr std::ptrdiff_t Distance = 1024;
    const auto Size = static_cast<std::ptrdiff_t>(FPrefetchPattern.size());
    const std::ptrdiff_t Whole = Size + static_cast<std::ptrdiff_t>(sizeof(TGUID));
    const auto [Begin, End] = FStreamReader.Unscanned(Distance, Whole - 1);
    const TTesselDataObjectRegistry& Registry = Storage()->ObjectRegistry();
    const char First = FPrefetchPattern[0];
    const auto* Next = reinterpret_cast<const char*>(Begin);
    const char* const Last = reinterpret_cast<const char*>(End) - Whole;
    while (Next <= Last) {
      const void* const Hit = std::memchr(Next, First, static_cast<std::size_t>(Last - Next + 1));
      if (Hit == nullptr) {
        break;
      }
      const auto* const At = static_cast<const char*>(Hit);
      if (std::memcmp(At, FPrefetchPattern.data(), static_cast<std::size_t>(Size)) == 0) {
        TGUID ID;
        std::memcpy(&ID, At + Size, sizeof ID);
        Registry.Prefetch(ID);
        Next = At + Whole;
      } else {
        Next = At + 1;
      }
    }
  }
}

bool TTesselDataObjectBinReader::ReadBoolean(UStringView /*TagName*/) {
  const TOperation Op(*this);
  return FStreamReader.ReadBoolean();
}
bool TTesselDataObjectBinReader::ReadBoolean(UStringView TagName, bool /*DefaultValue*/) {
  return ReadBoolean(TagName);
}
std::uint8_t TTesselDataObjectBinReader::ReadByte(UStringView /*TagName*/) {
  const TOperation Op(*this);
  return FStreamReader.ReadByte();
}
std::uint8_t TTesselDataObjectBinReader::ReadByte(UStringView TagName,
                                                  std::uint8_t /*DefaultValue*/) {
  return ReadByte(TagName);
}
std::int64_t TTesselDataObjectBinReader::ReadComp(UStringView /*TagName*/) {
  const TOperation Op(*this);
  return FStreamReader.ReadComp();
}
std::int64_t TTesselDataObjectBinReader::ReadComp(UStringView TagName,
                                                  std::int64_t /*DefaultValue*/) {
  return ReadComp(TagName);
}
TCurrency TTesselDataObjectBinReader::ReadCurrency(UStringView /*TagName*/) {
  const TOperation Op(*this);
  return FStreamReader.ReadCurrency();
}
TCurrency TTesselDataObjectBinReader::ReadCurrency(UStringView TagName,
                                                   TCurrency /*DefaultValue*/) {
  return ReadCurrency(TagName);
}

TTesselDataList& TTesselDataObjectBinReader::ReadDataList(UStringView /*TagName*/,
                                                          TTesselDataList& AList) {
  const TOperation Op(*this);
  TakeListID(AList, FStreamReader.ReadGuid());
  if (!Recursive()) {
    return AList; // the items stay: how operation images leave lists alone
  }
  if (Mode() == TTesselDataObjectReaderMode::dormSubstitute) {
    if (!AList.IsEmpty()) {
      SettleLists();
    }
    AList.InternalClear();
  }
  AList.ReadProperties(*this);
  // Every item takes at least its present flag.
  const std::int32_t Count = ReadCount(1);
  // The test whether the list holds an item's ID already takes one step.
  const TTesselDataList::TFill Fill(AList);
  const bool Reserves =
      AList.ItemOwner() && Storage() != nullptr && Count >= ReserveFrom && FLengthKnown;
  std::int32_t RegisteredBefore = 0;
  if (Reserves) {
    // Room in the registry for the objects the items make, as many as the
    // rest of the source can hold, so a long list does not grow it on the way.
    const std::int64_t Fit = FStreamReader.RemainingBytes() / MinWholeItemSize;
    Storage()->ObjectRegistry().Reserve(
        static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{Count} * 2, Fit)));
    RegisteredBefore = Storage()->ObjectRegistry().Count();
  }
  // An emptied list takes only what the registry resolves below: an item of
  // a held ID is a held item, which the list tells without reaching its items.
  const bool FromRegistry = AList.IsEmpty() && Storage() != nullptr;
  const auto Add = [&](TTesselDataObject* AnItem) {
    if (FromRegistry) {
      AList.InternalAddRegistered(AnItem);
    } else {
      AList.InternalAdd(AnItem);
    }
  };
  // An object comes whole once in a list: a second time it would overwrite
  // the first one's properties, so it is refused as the XML reader refuses
  // it. A list emptied in dormSubstitute holds only what this read gave it; a
  // list that keeps its items in dormOverwrite notes the IDs this read gave
  // (the table serves as a set).
  const bool KeepsItems = Mode() != TTesselDataObjectReaderMode::dormSubstitute;
  TTesselGuidTable<const TTesselDataList*> ReadWhole;
  const auto RefuseSecond = [](const TGUID& AnID) {
    throw ETesselDataObjectReaderError(SDataObjectNotOwnable, {GUIDToString(AnID)});
  };
  for (std::int32_t I = 0; I < Count; ++I) {
    if (!AList.ItemOwner()) {
      Add(ReadDataObjectRef(u"Item", AList.ItemDataClass()));
      continue;
    }
    if (Reserves && I == ReserveSample) {
      // In proportion, rounded down: a table grown one step more than needed
      // would cost more than a late growth.
      TTesselDataObjectRegistry& Registry = Storage()->ObjectRegistry();
      const std::int64_t Grown = std::int64_t{Registry.Count()} - RegisteredBefore;
      if (Grown > std::int64_t{ReserveSample} * 2) {
        const std::int64_t Fit =
            FStreamReader.RemainingBytes() / static_cast<std::int64_t>(sizeof(TGUID));
        Registry.Reserve(static_cast<std::int32_t>(
            std::min<std::int64_t>(std::int64_t{Count - I} * Grown / ReserveSample, Fit)));
      }
    }
    PrefetchAhead();
    if (!FStreamReader.ReadBoolean()) {
      continue; // a nil item stays out
    }
    const TTesselDataClass& Read = ReadClass();
    const bool Suited = Suits(Read, AList.ItemDataClass());
    const TTesselDataClass& Class = Suited ? Read : ClassForPlace(Read, AList.ItemDataClass());
    const TGUID ID = FStreamReader.ReadGuid();
    if (KeepsItems && !ReadWhole.Add(ID, &AList)) {
      RefuseSecond(ID);
    }
    TTesselDataAbstractObject* const Found = FindObject(ID);
    if (Found != nullptr && Found->Is<TTesselDataObject>() &&
        AList.HoldsItem(static_cast<TTesselDataObject*>(Found))) {
      if (!KeepsItems) {
        RefuseSecond(ID);
      }
      // An item the list held before the read is refreshed where it stands.
      CheckClass(Found, ID, Class)->ReadProperties(*this);
      continue;
    }
    SettleLists();
    TTesselDataPtr<TTesselDataObject> Item;
    if (Found == nullptr && Suited) {
      // What ResolveObject makes of an ID nothing holds, its checks known to pass.
      Item.reset(static_cast<TTesselDataObject*>(Class.Create(Storage(), ID).release()));
    } else {
      TTesselDataPtr<TTesselDataObject> None;
      Item = ResolveObject(Class, ID, None, AList.ItemDataClass());
    }
    try {
      Item->ReadProperties(*this);
      SettleLists();
    } catch (...) {
      Abandon(std::move(Item));
      throw;
    }
    Add(Item.release());
  }
  return AList;
}

TTesselDataPtr<TTesselDataObject>
TTesselDataObjectBinReader::ReadDataObject(UStringView /*TagName*/,
                                           TTesselDataPtr<TTesselDataObject> AnObject,
                                           const TTesselDataClass& AExpected) {
  const TOperation Op(*this);
  const TTesselDataClass* Class = nullptr;
  TGUID ID;
  try {
    if (!FStreamReader.ReadBoolean()) {
      return AnObject;
    }
    Class = &ClassForPlace(ReadClass(), AExpected);
    ID = FStreamReader.ReadGuid();
  } catch (...) {
    Abandon(std::move(AnObject)); // the caller's field takes it back
    throw;
  }
  try {
    SettleLists();
  } catch (...) {
    Abandon(std::move(AnObject));
    throw;
  }
  if (TTesselDataObject* const Shared = SharedForCopy(*Class, ID, AnObject.get(), AExpected)) {
    return FillAndCopy(*Shared, AnObject);
  }
  const TTesselDataObject* const Former = AnObject.get();
  TTesselDataPtr<TTesselDataObject> Object = ResolveObject(*Class, ID, AnObject, AExpected);
  try {
    Object->ReadProperties(*this);
    SettleLists();
    CheckTakenObject(*Object, Former);
  } catch (...) {
    Abandon(std::move(Object));
    Abandon(std::move(AnObject));
    throw;
  }
  return Object; // the caller's former object, if another, is freed here
}

TTesselDataObject*
TTesselDataObjectBinReader::ReadDataObjectRef(UStringView /*TagName*/,
                                              const TTesselDataClass& AExpected) {
  const TOperation Op(*this);
  if (!FStreamReader.ReadBoolean()) {
    return nullptr;
  }
  const TTesselDataClass& Read = ReadClass();
  const bool Suited = Suits(Read, AExpected);
  const TTesselDataClass& Class = Suited ? Read : ClassForPlace(Read, AExpected);
  const TGUID ID = FStreamReader.ReadGuid();
  if (Suited && Storage() != nullptr) {
    // The common case: an object of the class read is registered under the
    // ID, which ResolveReference would check and give.
    const TTesselDataClass* FoundClass = nullptr;
    TTesselDataAbstractObject* const Found = FindObject(ID, FoundClass);
    if (Found != nullptr && FoundClass == &Class) {
      return static_cast<TTesselDataObject*>(Found);
    }
  }
  SettleLists();
  return ResolveReference(Class, ID, AExpected);
}

TDateTime TTesselDataObjectBinReader::ReadDate(UStringView /*TagName*/) {
  const TOperation Op(*this);
  return FStreamReader.ReadDateTime();
}
TDateTime TTesselDataObjectBinReader::ReadDate(UStringView TagName, TDateTime /*DefaultValue*/) {
  return ReadDate(TagName);
}
TDateTime TTesselDataObjectBinReader::ReadDateTime(UStringView /*TagName*/) {
  const TOperation Op(*this);
  return FStreamReader.ReadDateTime();
}
TDateTime TTesselDataObjectBinReader::ReadDateTime(UStringView TagName,
                                                   TDateTime /*DefaultValue*/) {
  return ReadDateTime(TagName);
}
double TTesselDataObjectBinReader::ReadDouble(UStringView /*TagName*/) {
  const TOperation Op(*this);
  return FStreamReader.ReadDouble();
}
double TTesselDataObjectBinReader::ReadDouble(UStringView TagName, double /*DefaultValue*/) {
  return ReadDouble(TagName);
}
long double TTesselDataObjectBinReader::ReadExtended(UStringView /*TagName*/) {
  const TOperation Op(*this);
  return FStreamReader.ReadExtended();
}
long double TTesselDataObjectBinReader::ReadExtended(UStringView TagName,
                                                     long double /*DefaultValue*/) {
  return ReadExtended(TagName);
}
TGUID TTesselDataObjectBinReader::ReadGuid(UStringView /*TagName*/) {
  const TOperation Op(*this);
  return FStreamReader.ReadGuid();
}
TGUID TTesselDataObjectBinReader::ReadGuid(UStringView TagName, const TGUID& /*DefaultValue*/) {
  return ReadGuid(TagName);
}
std::int64_t TTesselDataObjectBinReader::ReadInt64(UStringView /*TagName*/) {
  const TOperation Op(*this);
  return FStreamReader.ReadInt64();
}
std::int64_t TTesselDataObjectBinReader::ReadInt64(UStringView TagName,
                                                   std::int64_t /*DefaultValue*/) {
  return ReadInt64(TagName);
}

TTesselIntegerArray& TTesselDataObjectBinReader::ReadIntegerArray(UStringView /*TagName*/,
                                                                  TTesselIntegerArray& AnArray) {
  const TOperation Op(*this);
  const std::int32_t Count = ReadCount(4);
  AnArray.Clear();
  for (std::int32_t I = 0; I < Count; ++I) {
    AnArray.Add(FStreamReader.ReadLongInt());
  }
  return AnArray;
}

std::int32_t TTesselDataObjectBinReader::ReadLongInt(UStringView /*TagName*/) {
  const TOperation Op(*this);
  return FStreamReader.ReadLongInt();
}
std::int32_t TTesselDataObjectBinReader::ReadLongInt(UStringView TagName,
                                                     std::int32_t /*DefaultValue*/) {
  return ReadLongInt(TagName);
}
std::uint32_t TTesselDataObjectBinReader::ReadLongWord(UStringView /*TagName*/) {
  const TOperation Op(*this);
  return FStreamReader.ReadLongWord();
}
std::uint32_t TTesselDataObjectBinReader::ReadLongWord(UStringView TagName,
                                                       std::uint32_t /*DefaultValue*/) {
  return ReadLongWord(TagName);
}
std::int8_t TTesselDataObjectBinReader::ReadShortInt(UStringView /*TagName*/) {
  const TOperation Op(*this);
  return FStreamReader.ReadShortInt();
}
std::int8_t TTesselDataObjectBinReader::ReadShortInt(UStringView TagName,
                                                     std::int8_t /*DefaultValue*/) {
  return ReadShortInt(TagName);
}

TTesselLongWordMatrix&
TTesselDataObjectBinReader::ReadLongWordMatrix(UStringView /*TagName*/,
                                               TTesselLongWordMatrix& AMatrix) {
  const TOperation Op(*this);
  const std::uint32_t Rows = FStreamReader.ReadLongWord();
  const std::uint32_t Cols = FStreamReader.ReadLongWord();
  const bool Empty = Rows == 0 || Cols == 0;
  const std::uint64_t Cells = Empty ? 0 : std::uint64_t{Rows} * Cols;
  if (Rows > static_cast<std::uint32_t>(TTesselLongWordMatrix::MaxCellCount) ||
      Cols > static_cast<std::uint32_t>(TTesselLongWordMatrix::MaxCellCount) ||
      Cells > static_cast<std::uint64_t>(TTesselLongWordMatrix::MaxCellCount)) {
    throw ETesselDataObjectReaderError(SMatrixDimensionInvalid, {Rows, Cols});
  }
  const std::int64_t Remaining = FStreamReader.RemainingBytes();
  if (Remaining >= 0 && static_cast<std::int64_t>(Cells) > Remaining) {
    throw ETesselDataObjectReaderError(SDataCountTooLarge,
                                       {static_cast<std::int64_t>(Cells), Remaining});
  }
  // The cells are gathered first, so a stream that ends early leaves the
  // matrix as it was.
  std::vector<std::uint32_t> Values;
  Values.reserve(
      static_cast<std::size_t>(Remaining >= 0 ? Cells : std::min<std::uint64_t>(Cells, GrowStep)));
  for (std::uint64_t I = 0; I < Cells; ++I) {
    Values.push_back(
        static_cast<std::uint32_t>(static_cast<std::int32_t>(FStreamReader.ReadShortInt())));
  }
  AMatrix.ChangeDimension(static_cast<std::int32_t>(Rows), static_cast<std::int32_t>(Cols));
  if (!AMatrix.IsEmpty()) {
    std::size_t Next = 0;
    for (std::int32_t Row = 0; Row < AMatrix.RowCount(); ++Row) {
      for (std::int32_t Col = 0; Col < AMatrix.ColCount(); ++Col) {
        AMatrix.SetValue(Row, Col, Values[Next++]);
      }
    }
  }
  return AMatrix;
}

float TTesselDataObjectBinReader::ReadSingle(UStringView /*TagName*/) {
  const TOperation Op(*this);
  return FStreamReader.ReadSingle();
}
float TTesselDataObjectBinReader::ReadSingle(UStringView TagName, float /*DefaultValue*/) {
  return ReadSingle(TagName);
}
std::int16_t TTesselDataObjectBinReader::ReadSmallInt(UStringView /*TagName*/) {
  const TOperation Op(*this);
  return FStreamReader.ReadSmallInt();
}
std::int16_t TTesselDataObjectBinReader::ReadSmallInt(UStringView TagName,
                                                      std::int16_t /*DefaultValue*/) {
  return ReadSmallInt(TagName);
}
UString TTesselDataObjectBinReader::ReadString(UStringView /*TagName*/) {
  const TOperation Op(*this);
  return ReadText();
}
UString TTesselDataObjectBinReader::ReadString(UStringView TagName, UStringView /*DefaultValue*/) {
  return ReadString(TagName);
}

TStrings& TTesselDataObjectBinReader::ReadStringArray(UStringView /*TagName*/, TStrings& AnArray) {
  const TOperation Op(*this);
  // Every text takes at least its count.
  const std::int32_t Count = ReadCount(4);
  AnArray.Clear();
  for (std::int32_t I = 0; I < Count; ++I) {
    AnArray.Add(ReadText());
  }
  return AnArray;
}

TDateTime TTesselDataObjectBinReader::ReadTime(UStringView /*TagName*/) {
  const TOperation Op(*this);
  return FStreamReader.ReadDateTime();
}
TDateTime TTesselDataObjectBinReader::ReadTime(UStringView TagName, TDateTime /*DefaultValue*/) {
  return ReadTime(TagName);
}
TTesselTimeSpan TTesselDataObjectBinReader::ReadTimeSpan(UStringView /*TagName*/) {
  const TOperation Op(*this);
  return TTesselTimeSpan(static_cast<std::uint64_t>(FStreamReader.ReadInt64()));
}
TTesselTimeSpan TTesselDataObjectBinReader::ReadTimeSpan(UStringView TagName,
                                                         TTesselTimeSpan /*DefaultValue*/) {
  return ReadTimeSpan(TagName);
}
std::uint16_t TTesselDataObjectBinReader::ReadWord(UStringView /*TagName*/) {
  const TOperation Op(*this);
  return FStreamReader.ReadWord();
}
std::uint16_t TTesselDataObjectBinReader::ReadWord(UStringView TagName,
                                                   std::uint16_t /*DefaultValue*/) {
  return ReadWord(TagName);
}
TBrush TTesselDataObjectBinReader::ReadVclBrush(UStringView /*TagName*/, const TBrush& /*ABrush*/) {
  const TOperation Op(*this);
  return FStreamReader.ReadBrush();
}
TColor TTesselDataObjectBinReader::ReadVclColor(UStringView /*TagName*/) {
  const TOperation Op(*this);
  return FStreamReader.ReadColor();
}
TColor TTesselDataObjectBinReader::ReadVclColor(UStringView TagName, TColor /*DefaultValue*/) {
  return ReadVclColor(TagName);
}
TFont TTesselDataObjectBinReader::ReadVclFont(UStringView /*TagName*/, const TFont& /*AFont*/) {
  const TOperation Op(*this);
  TFont Font;
  Font.Name = ReadText();
  Font.Color = FStreamReader.ReadColor();
  Font.Size = FStreamReader.ReadLongInt();
  Font.Style = TFontStyles::FromBits(FStreamReader.ReadByte());
  return Font;
}

std::unique_ptr<TGraphic>
TTesselDataObjectBinReader::ReadVclGraphic(UStringView /*TagName*/,
                                           const TGraphicClass& AGraphicClass,
                                           std::unique_ptr<TGraphic> AGraphic) {
  const TOperation Op(*this);
  AGraphic.reset();
  const std::int32_t Count = ReadCount(1);
  if (Count == 0) {
    return nullptr;
  }
  std::vector<std::uint8_t> Image;
  std::int64_t Left = Count;
  while (Left > 0) {
    const std::int64_t Piece = std::min(Left, GrowStep);
    const std::size_t Start = Image.size();
    Image.resize(Start + static_cast<std::size_t>(Piece));
    FStreamReader.ReadBytes(Image.data() + Start, Piece);
    Left -= Piece;
  }
  std::unique_ptr<TGraphic> Graphic = AGraphicClass.Create();
  Graphic->SetImage(std::move(Image));
  return Graphic;
}

TPen TTesselDataObjectBinReader::ReadVclPen(UStringView /*TagName*/, const TPen& /*APen*/) {
  const TOperation Op(*this);
  return FStreamReader.ReadPen();
}

// --- Whole storages ---------------------------------------------------------------------------

TTesselDataPtr<TTesselDataObject> CopyOutsideRegistry(const TTesselDataObject& AnObject) {
  TTesselMemoryStream Form;
  {
    TTesselDataObjectBinWriter Writer(AnObject.Storage(), Form, true);
    Writer.WriteDataObject(u"", &AnObject);
  }
  Form.SetPosition(0);
  // Without a storage nothing is looked up or registered: every object and
  // list of the tree is made anew with its stored ID.
  TTesselDataObjectBinReader Reader(nullptr, Form, true);
  return Reader.ReadDataObject(u"", nullptr, AnObject.DataClassType());
}

void SaveStorageToBinaryStream(const TTesselDataStorage& AStorage, TStream& AStream,
                               TTesselDataBinaryForm AForm) {
  TTesselDataObjectBinWriter Writer(const_cast<TTesselDataStorage*>(&AStorage), AStream, true);
  Writer.SetForm(AForm);
  AStorage.WriteProperties(Writer);
}

void LoadStorageFromBinaryStream(TTesselDataStorage& AStorage, TStream& AStream,
                                 TTesselDataObjectReaderMode AMode, TTesselDataReadAhead AReadAhead,
                                 TTesselDataBinaryForm AForm) {
  const TTesselDataLoadScope LoadScope;
  TTesselDataChangeLogLock LogLock(AStorage.ChangeLog());
  TTesselChangeTrackingLock TrackingLock(AStorage);
  if (AMode == TTesselDataObjectReaderMode::dormSubstitute) {
    AStorage.Clear();
  }
  // The lists the objects make get their stored IDs as they are read.
  const TTesselDataListRegistrationDeferral Deferral(AStorage);
  TTesselDataObjectBinReader Reader(&AStorage, AStream, true, AReadAhead);
  Reader.SetMode(AMode);
  Reader.SetForm(AForm);
  try {
    AStorage.ReadProperties(Reader);
  } catch (...) {
    // A list registration still staged came before what failed: a taken ID
    // there is the error of the read.
    AStorage.SettleWaitingLists();
    throw;
  }
  AStorage.SettleWaitingLists();
}

void SaveStorageToZipStream(const TTesselDataStorage& AStorage, TStream& AStream) {
  TTesselZCompressionStream Compressed(AStream, TTesselZCompressionStream::MaxLevel);
  SaveStorageToBinaryStream(AStorage, Compressed);
  Compressed.Finish();
}

void LoadStorageFromZipStream(TTesselDataStorage& AStorage, TStream& AStream) {
  TTesselZDecompressionStream Decompressed(AStream);
  // Nothing reads the inflated image after the storage: it is read in blocks,
  // not value by value through inflate.
  LoadStorageFromBinaryStream(AStorage, Decompressed, TTesselDataObjectReaderMode::dormSubstitute,
                              TTesselDataReadAhead::raFree);
}

} // namespace velora
