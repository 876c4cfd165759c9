#include "dataobjects/TesselDataBinary.h"

#include "dataobjects/TesselDataChangeLog.h"
#include "foundation/TesselContainers.h"
#include "foundation/TesselLogs.h"
#include "foundation/TesselMatrix.h"
#include "foundation/TesselStringList.h"
#include "foundation/TesselZLib.h"

#include <algorithm>
#include <bit>
#include <vector>

namespace velora {

namespace {

// Values read from a source of unknown length arrive in pieces of this many
// units, so a count from outside claims no more memory than the bytes that came.
constexpr std::int64_t GrowStep = 65536;

} // namespace

// --- Writer -----------------------------------------------------------------------------------

TTesselDataObjectBinWriter::TTesselDataObjectBinWriter(TTesselDataStorage* AStorage,
                                                       TStream& AStream, bool DoRecursive)
    : TTesselDataObjectWriter(AStorage, DoRecursive), FStreamWriter(AStream, 0) {}

TTesselDataObjectBinWriter::~TTesselDataObjectBinWriter() = default;

void TTesselDataObjectBinWriter::WriteBoolean(UStringView /*TagName*/, bool Value) {
  FStreamWriter.WriteBoolean(Value);
}
void TTesselDataObjectBinWriter::WriteBoolean(UStringView TagName, bool Value,
                                              bool /*DefaultValue*/) {
  WriteBoolean(TagName, Value);
}
void TTesselDataObjectBinWriter::WriteByte(UStringView /*TagName*/, std::uint8_t Value) {
  FStreamWriter.WriteByte(Value);
}
void TTesselDataObjectBinWriter::WriteByte(UStringView TagName, std::uint8_t Value,
                                           std::uint8_t /*DefaultValue*/) {
  WriteByte(TagName, Value);
}
void TTesselDataObjectBinWriter::WriteComp(UStringView /*TagName*/, std::int64_t Value) {
  FStreamWriter.WriteComp(Value);
}
void TTesselDataObjectBinWriter::WriteComp(UStringView TagName, std::int64_t Value,
                                           std::int64_t /*DefaultValue*/) {
  WriteComp(TagName, Value);
}
void TTesselDataObjectBinWriter::WriteCurrency(UStringView /*TagName*/, TCurrency Value) {
  FStreamWriter.WriteCurrency(Value);
}
void TTesselDataObjectBinWriter::WriteCurrency(UStringView TagName, TCurrency Value,
                                               TCurrency /*DefaultValue*/) {
  WriteCurrency(TagName, Value);
}
void TTesselDataObjectBinWriter::WriteDateTime(UStringView /*TagName*/, TDateTime Value) {
  FStreamWriter.WriteDateTime(Value);
}
void TTesselDataObjectBinWriter::WriteDateTime(UStringView TagName, TDateTime Value,
                                               TDateTime /*DefaultValue*/) {
  WriteDateTime(TagName, Value);
}
void TTesselDataObjectBinWriter::WriteDate(UStringView /*TagName*/, TDateTime Value) {
  FStreamWriter.WriteDateTime(Value);
}
void TTesselDataObjectBinWriter::WriteDate(UStringView TagName, TDateTime Value,
                                           TDateTime /*DefaultValue*/) {
  WriteDate(TagName, Value);
}

void TTesselDataObjectBinWriter::WriteDataList(UStringView /*TagName*/,
                                               const TTesselDataList& AList) {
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
  if (AnObject == nullptr) {
    FStreamWriter.WriteBoolean(false);
    return;
  }
  FStreamWriter.WriteBoolean(true);
  FStreamWriter.WriteString(AnObject->PublicClassName());
  FStreamWriter.WriteGuid(AnObject->ID());
}

void TTesselDataObjectBinWriter::WriteDouble(UStringView /*TagName*/, double Value) {
  FStreamWriter.WriteDouble(Value);
}
void TTesselDataObjectBinWriter::WriteDouble(UStringView TagName, double Value,
                                             double /*DefaultValue*/) {
  WriteDouble(TagName, Value);
}
void TTesselDataObjectBinWriter::WriteExtended(UStringView /*TagName*/, long double Value) {
  FStreamWriter.WriteExtended(Value);
}
void TTesselDataObjectBinWriter::WriteExtended(UStringView TagName, long double Value,
                                               long double /*DefaultValue*/) {
  WriteExtended(TagName, Value);
}
void TTesselDataObjectBinWriter::WriteGuid(UStringView /*TagName*/, const TGUID& Value) {
  FStreamWriter.WriteGuid(Value);
}
void TTesselDataObjectBinWriter::WriteGuid(UStringView TagName, const TGUID& Value,
                                           const TGUID& /*DefaultValue*/) {
  WriteGuid(TagName, Value);
}
void TTesselDataObjectBinWriter::WriteInt64(UStringView /*TagName*/, std::int64_t Value) {
  FStreamWriter.WriteInt64(Value);
}
void TTesselDataObjectBinWriter::WriteInt64(UStringView TagName, std::int64_t Value,
                                            std::int64_t /*DefaultValue*/) {
  WriteInt64(TagName, Value);
}

void TTesselDataObjectBinWriter::WriteIntegerArray(UStringView /*TagName*/,
                                                   const TTesselIntegerArray& AnArray) {
  FStreamWriter.WriteLongInt(AnArray.Count());
  for (std::int32_t I = 0; I < AnArray.Count(); ++I) {
    FStreamWriter.WriteLongInt(AnArray.GetValue(I));
  }
}

void TTesselDataObjectBinWriter::WriteLongInt(UStringView /*TagName*/, std::int32_t Value) {
  FStreamWriter.WriteLongInt(Value);
}
void TTesselDataObjectBinWriter::WriteLongInt(UStringView TagName, std::int32_t Value,
                                              std::int32_t /*DefaultValue*/) {
  WriteLongInt(TagName, Value);
}
void TTesselDataObjectBinWriter::WriteLongWord(UStringView /*TagName*/, std::uint32_t Value) {
  FStreamWriter.WriteLongWord(Value);
}
void TTesselDataObjectBinWriter::WriteLongWord(UStringView TagName, std::uint32_t Value,
                                               std::uint32_t /*DefaultValue*/) {
  WriteLongWord(TagName, Value);
}
void TTesselDataObjectBinWriter::WriteShortInt(UStringView /*TagName*/, std::int8_t Value) {
  FStreamWriter.WriteShortInt(Value);
}
void TTesselDataObjectBinWriter::WriteShortInt(UStringView TagName, std::int8_t Value,
                                               std::int8_t /*DefaultValue*/) {
  WriteShortInt(TagName, Value);
}

void TTesselDataObjectBinWriter::WriteLongWordMatrix(UStringView TagName,
                                                     const TTesselLongWordMatrix& AMatrix) {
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
  FStreamWriter.WriteSingle(Value);
}
void TTesselDataObjectBinWriter::WriteSingle(UStringView TagName, float Value,
                                             float /*DefaultValue*/) {
  WriteSingle(TagName, Value);
}
void TTesselDataObjectBinWriter::WriteSmallInt(UStringView /*TagName*/, std::int16_t Value) {
  FStreamWriter.WriteSmallInt(Value);
}
void TTesselDataObjectBinWriter::WriteSmallInt(UStringView TagName, std::int16_t Value,
                                               std::int16_t /*DefaultValue*/) {
  WriteSmallInt(TagName, Value);
}
void TTesselDataObjectBinWriter::WriteString(UStringView /*TagName*/, UStringView Value) {
  FStreamWriter.WriteString(Value);
}
void TTesselDataObjectBinWriter::WriteString(UStringView TagName, UStringView Value,
                                             UStringView /*DefaultValue*/) {
  WriteString(TagName, Value);
}

void TTesselDataObjectBinWriter::WriteStringArray(UStringView /*TagName*/,
                                                  const TStrings& AnArray) {
  FStreamWriter.WriteLongInt(AnArray.Count());
  for (std::int32_t I = 0; I < AnArray.Count(); ++I) {
    FStreamWriter.WriteString(AnArray.Get(I));
  }
}

void TTesselDataObjectBinWriter::WriteTime(UStringView /*TagName*/, TDateTime Value) {
  FStreamWriter.WriteDateTime(Value);
}
void TTesselDataObjectBinWriter::WriteTime(UStringView TagName, TDateTime Value,
                                           TDateTime /*DefaultValue*/) {
  WriteTime(TagName, Value);
}
void TTesselDataObjectBinWriter::WriteTimeSpan(UStringView /*TagName*/, TTesselTimeSpan Value) {
  FStreamWriter.WriteInt64(static_cast<std::int64_t>(Value.Value()));
}
void TTesselDataObjectBinWriter::WriteTimeSpan(UStringView TagName, TTesselTimeSpan Value,
                                               TTesselTimeSpan /*DefaultValue*/) {
  WriteTimeSpan(TagName, Value);
}
void TTesselDataObjectBinWriter::WriteWord(UStringView /*TagName*/, std::uint16_t Value) {
  FStreamWriter.WriteWord(Value);
}
void TTesselDataObjectBinWriter::WriteWord(UStringView TagName, std::uint16_t Value,
                                           std::uint16_t /*DefaultValue*/) {
  WriteWord(TagName, Value);
}
void TTesselDataObjectBinWriter::WriteVclBrush(UStringView /*TagName*/, const TBrush& ABrush) {
  FStreamWriter.WriteBrush(ABrush);
}
void TTesselDataObjectBinWriter::WriteVclColor(UStringView /*TagName*/, TColor Value) {
  FStreamWriter.WriteColor(Value);
}
void TTesselDataObjectBinWriter::WriteVclColor(UStringView TagName, TColor Value,
                                               TColor /*DefaultValue*/) {
  WriteVclColor(TagName, Value);
}
void TTesselDataObjectBinWriter::WriteVclFont(UStringView /*TagName*/, const TFont& AFont) {
  FStreamWriter.WriteFont(AFont);
}
void TTesselDataObjectBinWriter::WriteVclGraphic(UStringView /*TagName*/,
                                                 const TGraphic* AGraphic) {
  FStreamWriter.WriteGraphic(AGraphic);
}
void TTesselDataObjectBinWriter::WriteVclPen(UStringView /*TagName*/, const TPen& APen) {
  FStreamWriter.WritePen(APen);
}

// --- Reader -----------------------------------------------------------------------------------

TTesselDataObjectBinReader::TTesselDataObjectBinReader(TTesselDataStorage* AStorage,
                                                       TStream& AStream, bool DoRecursive)
    : TTesselDataObjectReader(AStorage, DoRecursive), FStreamReader(AStream, 0) {}

TTesselDataObjectBinReader::~TTesselDataObjectBinReader() = default;

std::int32_t TTesselDataObjectBinReader::ReadCount(std::int64_t AMinItemSize) {
  const std::int32_t Count = FStreamReader.ReadLongInt();
  if (Count < 0) {
    throw ETesselDataObjectReaderError(SDataCountInvalid, {Count});
  }
  const std::int64_t Remaining = FStreamReader.RemainingBytes();
  if (Remaining >= 0 && Count * AMinItemSize > Remaining) {
    throw ETesselDataObjectReaderError(SDataCountTooLarge, {Count, Remaining});
  }
  return Count;
}

UString TTesselDataObjectBinReader::ReadText() {
  if (FStreamReader.RemainingBytes() >= 0) {
    return FStreamReader.ReadString(); // checked against what the source holds
  }
  const std::int32_t Count = FStreamReader.ReadLongInt();
  UString Text;
  std::int64_t Left = Count;
  while (Left > 0) {
    const std::int64_t Piece = std::min(Left, GrowStep);
    const std::size_t Start = Text.size();
    Text.resize(Start + static_cast<std::size_t>(Piece));
    FStreamReader.ReadBytes(&Text[Start], Piece * 2);
    if constexpr (std::endian::native != std::endian::little) {
      for (std::size_t I = Start; I < Text.size(); ++I) {
        Text[I] = static_cast<char16_t>(detail::ByteSwap(static_cast<std::uint16_t>(Text[I])));
      }
    }
    Left -= Piece;
  }
  return Text;
}

const TTesselDataClass& TTesselDataObjectBinReader::ReadClass() {
  return RequireClass(ReadText());
}

bool TTesselDataObjectBinReader::ReadBoolean(UStringView /*TagName*/) {
  return FStreamReader.ReadBoolean();
}
bool TTesselDataObjectBinReader::ReadBoolean(UStringView TagName, bool /*DefaultValue*/) {
  return ReadBoolean(TagName);
}
std::uint8_t TTesselDataObjectBinReader::ReadByte(UStringView /*TagName*/) {
  return FStreamReader.ReadByte();
}
std::uint8_t TTesselDataObjectBinReader::ReadByte(UStringView TagName,
                                                  std::uint8_t /*DefaultValue*/) {
  return ReadByte(TagName);
}
std::int64_t TTesselDataObjectBinReader::ReadComp(UStringView /*TagName*/) {
  return FStreamReader.ReadComp();
}
std::int64_t TTesselDataObjectBinReader::ReadComp(UStringView TagName,
                                                  std::int64_t /*DefaultValue*/) {
  return ReadComp(TagName);
}
TCurrency TTesselDataObjectBinReader::ReadCurrency(UStringView /*TagName*/) {
  return FStreamReader.ReadCurrency();
}
TCurrency TTesselDataObjectBinReader::ReadCurrency(UStringView TagName,
                                                   TCurrency /*DefaultValue*/) {
  return ReadCurrency(TagName);
}

TTesselDataList& TTesselDataObjectBinReader::ReadDataList(UStringView /*TagName*/,
                                                          TTesselDataList& AList) {
  TakeListID(AList, FStreamReader.ReadGuid());
  if (!Recursive()) {
    return AList; // the items stay: how operation images leave lists alone
  }
  if (Mode() == TTesselDataObjectReaderMode::dormSubstitute) {
    AList.InternalClear();
  }
  AList.ReadProperties(*this);
  // Every item takes at least its present flag.
  const std::int32_t Count = ReadCount(1);
  for (std::int32_t I = 0; I < Count; ++I) {
    if (!AList.ItemOwner()) {
      AList.InternalAdd(ReadDataObjectRef(u"Item", AList.ItemDataClass()));
      continue;
    }
    if (!FStreamReader.ReadBoolean()) {
      continue; // a nil item stays out
    }
    const TTesselDataClass& Class = ReadClass();
    const TGUID ID = FStreamReader.ReadGuid();
    TTesselDataAbstractObject* const Found = FindObject(ID);
    if (Found != nullptr && Found->Is<TTesselDataObject>() &&
        AList.HoldsItem(static_cast<TTesselDataObject*>(Found))) {
      // An item the list holds is refreshed where it stands.
      CheckClass(Found, ID, Class)->ReadProperties(*this);
      continue;
    }
    TTesselDataPtr<TTesselDataObject> Item =
        ResolveObject(Class, ID, nullptr, AList.ItemDataClass());
    try {
      Item->ReadProperties(*this);
    } catch (...) {
      Abandon(std::move(Item));
      throw;
    }
    AList.InternalAdd(Item.release());
  }
  return AList;
}

TTesselDataPtr<TTesselDataObject>
TTesselDataObjectBinReader::ReadDataObject(UStringView /*TagName*/,
                                           TTesselDataPtr<TTesselDataObject> AnObject,
                                           const TTesselDataClass& AExpected) {
  if (!FStreamReader.ReadBoolean()) {
    return AnObject;
  }
  const TTesselDataClass& Class = ReadClass();
  const TGUID ID = FStreamReader.ReadGuid();
  TTesselDataPtr<TTesselDataObject> Object =
      ResolveObject(Class, ID, std::move(AnObject), AExpected);
  try {
    Object->ReadProperties(*this);
  } catch (...) {
    Abandon(std::move(Object));
    throw;
  }
  return Object;
}

TTesselDataObject*
TTesselDataObjectBinReader::ReadDataObjectRef(UStringView /*TagName*/,
                                              const TTesselDataClass& AExpected) {
  if (!FStreamReader.ReadBoolean()) {
    return nullptr;
  }
  const TTesselDataClass& Class = ReadClass();
  const TGUID ID = FStreamReader.ReadGuid();
  return ResolveReference(Class, ID, AExpected);
}

TDateTime TTesselDataObjectBinReader::ReadDate(UStringView /*TagName*/) {
  return FStreamReader.ReadDateTime();
}
TDateTime TTesselDataObjectBinReader::ReadDate(UStringView TagName, TDateTime /*DefaultValue*/) {
  return ReadDate(TagName);
}
TDateTime TTesselDataObjectBinReader::ReadDateTime(UStringView /*TagName*/) {
  return FStreamReader.ReadDateTime();
}
TDateTime TTesselDataObjectBinReader::ReadDateTime(UStringView TagName,
                                                   TDateTime /*DefaultValue*/) {
  return ReadDateTime(TagName);
}
double TTesselDataObjectBinReader::ReadDouble(UStringView /*TagName*/) {
  return FStreamReader.ReadDouble();
}
double TTesselDataObjectBinReader::ReadDouble(UStringView TagName, double /*DefaultValue*/) {
  return ReadDouble(TagName);
}
long double TTesselDataObjectBinReader::ReadExtended(UStringView /*TagName*/) {
  return FStreamReader.ReadExtended();
}
long double TTesselDataObjectBinReader::ReadExtended(UStringView TagName,
                                                     long double /*DefaultValue*/) {
  return ReadExtended(TagName);
}
TGUID TTesselDataObjectBinReader::ReadGuid(UStringView /*TagName*/) {
  return FStreamReader.ReadGuid();
}
TGUID TTesselDataObjectBinReader::ReadGuid(UStringView TagName, const TGUID& /*DefaultValue*/) {
  return ReadGuid(TagName);
}
std::int64_t TTesselDataObjectBinReader::ReadInt64(UStringView /*TagName*/) {
  return FStreamReader.ReadInt64();
}
std::int64_t TTesselDataObjectBinReader::ReadInt64(UStringView TagName,
                                                   std::int64_t /*DefaultValue*/) {
  return ReadInt64(TagName);
}

TTesselIntegerArray& TTesselDataObjectBinReader::ReadIntegerArray(UStringView /*TagName*/,
                                                                  TTesselIntegerArray& AnArray) {
  const std::int32_t Count = ReadCount(4);
  AnArray.Clear();
  for (std::int32_t I = 0; I < Count; ++I) {
    AnArray.Add(FStreamReader.ReadLongInt());
  }
  return AnArray;
}

std::int32_t TTesselDataObjectBinReader::ReadLongInt(UStringView /*TagName*/) {
  return FStreamReader.ReadLongInt();
}
std::int32_t TTesselDataObjectBinReader::ReadLongInt(UStringView TagName,
                                                     std::int32_t /*DefaultValue*/) {
  return ReadLongInt(TagName);
}
std::uint32_t TTesselDataObjectBinReader::ReadLongWord(UStringView /*TagName*/) {
  return FStreamReader.ReadLongWord();
}
std::uint32_t TTesselDataObjectBinReader::ReadLongWord(UStringView TagName,
                                                       std::uint32_t /*DefaultValue*/) {
  return ReadLongWord(TagName);
}
std::int8_t TTesselDataObjectBinReader::ReadShortInt(UStringView /*TagName*/) {
  return FStreamReader.ReadShortInt();
}
std::int8_t TTesselDataObjectBinReader::ReadShortInt(UStringView TagName,
                                                     std::int8_t /*DefaultValue*/) {
  return ReadShortInt(TagName);
}

TTesselLongWordMatrix&
TTesselDataObjectBinReader::ReadLongWordMatrix(UStringView /*TagName*/,
                                               TTesselLongWordMatrix& AMatrix) {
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
  return FStreamReader.ReadSingle();
}
float TTesselDataObjectBinReader::ReadSingle(UStringView TagName, float /*DefaultValue*/) {
  return ReadSingle(TagName);
}
std::int16_t TTesselDataObjectBinReader::ReadSmallInt(UStringView /*TagName*/) {
  return FStreamReader.ReadSmallInt();
}
std::int16_t TTesselDataObjectBinReader::ReadSmallInt(UStringView TagName,
                                                      std::int16_t /*DefaultValue*/) {
  return ReadSmallInt(TagName);
}
UString TTesselDataObjectBinReader::ReadString(UStringView /*TagName*/) {
  return ReadText();
}
UString TTesselDataObjectBinReader::ReadString(UStringView TagName, UStringView /*DefaultValue*/) {
  return ReadString(TagName);
}

TStrings& TTesselDataObjectBinReader::ReadStringArray(UStringView /*TagName*/, TStrings& AnArray) {
  // Every text takes at least its count.
  const std::int32_t Count = ReadCount(4);
  AnArray.Clear();
  for (std::int32_t I = 0; I < Count; ++I) {
    AnArray.Add(ReadText());
  }
  return AnArray;
}

TDateTime TTesselDataObjectBinReader::ReadTime(UStringView /*TagName*/) {
  return FStreamReader.ReadDateTime();
}
TDateTime TTesselDataObjectBinReader::ReadTime(UStringView TagName, TDateTime /*DefaultValue*/) {
  return ReadTime(TagName);
}
TTesselTimeSpan TTesselDataObjectBinReader::ReadTimeSpan(UStringView /*TagName*/) {
  return TTesselTimeSpan(static_cast<std::uint64_t>(FStreamReader.ReadInt64()));
}
TTesselTimeSpan TTesselDataObjectBinReader::ReadTimeSpan(UStringView TagName,
                                                         TTesselTimeSpan /*DefaultValue*/) {
  return ReadTimeSpan(TagName);
}
std::uint16_t TTesselDataObjectBinReader::ReadWord(UStringView /*TagName*/) {
  return FStreamReader.ReadWord();
}
std::uint16_t TTesselDataObjectBinReader::ReadWord(UStringView TagName,
                                                   std::uint16_t /*DefaultValue*/) {
  return ReadWord(TagName);
}
TBrush TTesselDataObjectBinReader::ReadVclBrush(UStringView /*TagName*/, const TBrush& /*ABrush*/) {
  return FStreamReader.ReadBrush();
}
TColor TTesselDataObjectBinReader::ReadVclColor(UStringView /*TagName*/) {
  return FStreamReader.ReadColor();
}
TColor TTesselDataObjectBinReader::ReadVclColor(UStringView TagName, TColor /*DefaultValue*/) {
  return ReadVclColor(TagName);
}
TFont TTesselDataObjectBinReader::ReadVclFont(UStringView /*TagName*/, const TFont& /*AFont*/) {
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
  return FStreamReader.ReadPen();
}

// --- Whole storages ---------------------------------------------------------------------------

void SaveStorageToBinaryStream(const TTesselDataStorage& AStorage, TStream& AStream) {
  TTesselDataObjectBinWriter Writer(const_cast<TTesselDataStorage*>(&AStorage), AStream, true);
  AStorage.WriteProperties(Writer);
}

void LoadStorageFromBinaryStream(TTesselDataStorage& AStorage, TStream& AStream,
                                 TTesselDataObjectReaderMode AMode) {
  TTesselDataChangeLogLock LogLock(AStorage.ChangeLog());
  TTesselChangeTrackingLock TrackingLock(AStorage);
  if (AMode == TTesselDataObjectReaderMode::dormSubstitute) {
    AStorage.Clear();
  }
  TTesselDataObjectBinReader Reader(&AStorage, AStream, true);
  Reader.SetMode(AMode);
  AStorage.ReadProperties(Reader);
}

void SaveStorageToZipStream(const TTesselDataStorage& AStorage, TStream& AStream) {
  TTesselZCompressionStream Compressed(AStream, TTesselZCompressionStream::MaxLevel);
  SaveStorageToBinaryStream(AStorage, Compressed);
  Compressed.Finish();
}

void LoadStorageFromZipStream(TTesselDataStorage& AStorage, TStream& AStream) {
  TTesselZDecompressionStream Decompressed(AStream);
  LoadStorageFromBinaryStream(AStorage, Decompressed);
}

} // namespace velora
