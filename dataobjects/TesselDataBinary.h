// The binary form of data storages: the compact, positional form of the
// property protocol (no tags, no defaults left out, the little-endian values
// of the foundation's binary writer), and the compressed stream in which whole
// documents travel.
//
// Both sides keep the stream exact: after every operation of the protocol the
// stream stands right behind the last byte read or written (the snapshots read
// the change log that follows, the change log writes its images one by one).
// Within an operation the values go through a block: the writer hands the
// stream whole blocks, and the reader reads a stream that can seek in blocks
// and sets it back by what it read ahead when the operation ends; a stream
// that cannot seek is read value by value. So a whole list costs a few calls
// of the stream, not two per value.
//
// Layouts, beyond the foundation's value encodings:
//   DataObject      Boolean present; when 1: public class name, GUID, properties
//   DataObjectRef   Boolean present; when 1: public class name, GUID
//   DataList        GUID; when recursive: the list's properties, LongInt count,
//                   the items as DataObject (owning list) or DataObjectRef
//   IntegerArray    LongInt count, the values
//   StringArray     LongInt count, the Strings
//   LongWordMatrix  LongWord rows, LongWord columns, then (unless empty) each
//                   cell row by row as one signed byte: the cell's low 8 bits,
//                   the layout desktop clients read. A value above 127 does not
//                   survive; each matrix write that meets one logs a warning.
//   VclGraphic      LongInt byte count, then the picture's bytes (0 for nil)
//   Extended        10 bytes (80-bit)
//
// Reading outside input: a count is checked against the bytes the source
// still holds before anything is allocated; on a source of unknown length (a
// zlib stream) containers grow as their values arrive.
#pragma once

#include "dataobjects/TesselDataStorage.h"
#include "foundation/TesselIO.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace velora {

VELORA_RESOURCESTRING(SMatrixCellTruncated,
                      u"Matrix \"%s\": Werte \u00FCber 127 passen nicht in die bin\u00E4re Form "
                      u"(erster Wert %d in Zeile %d, Spalte %d).");

// The log namespace of the binary form.
inline constexpr char16_t DataBinaryLogNamespace[] = u"Tessel.DataObjects.Binary";

// Which binary form a writer writes and a reader reads.
enum class TTesselDataBinaryForm : std::uint8_t {
  // The form files, clients and change logs hold.
  bfShared,
  // An image that never leaves this process (a memory snapshot): a class may
  // add there what it keeps beyond its values and the shared form has no
  // place for (elements of the XML form it does not know, say), so that a
  // copy made from the image is what the storage is. Each class writes such
  // additions only to an image and reads them only from one.
  bfImage
};

// How far a binary reader may read ahead of the values it uses.
enum class TTesselDataReadAhead : std::uint8_t {
  // After every operation the stream stands right behind the last byte used.
  raExact,
  // In blocks, and the stream is not set back: for a source that nothing
  // reads after the reader, such as the inflated image of a compressed stream.
  raFree
};

class TTesselDataObjectBinWriter : public TTesselDataObjectWriter {
public:
  // The stream stays the caller's.
  TTesselDataObjectBinWriter(TTesselDataStorage* AStorage, TStream& AStream, bool DoRecursive);
  ~TTesselDataObjectBinWriter() override;

  // Values written through it count like the writer's own: within an
  // operation they reach the stream when it ends, between operations at once.
  TTesselStreamWriter& StreamWriter() noexcept { return FStreamWriter; }

  // bfShared unless set.
  TTesselDataBinaryForm Form() const noexcept { return FForm; }
  void SetForm(TTesselDataBinaryForm AForm) noexcept { FForm = AForm; }

  void WriteBoolean(UStringView TagName, bool Value) override;
  void WriteBoolean(UStringView TagName, bool Value, bool DefaultValue) override;
  void WriteByte(UStringView TagName, std::uint8_t Value) override;
  void WriteByte(UStringView TagName, std::uint8_t Value, std::uint8_t DefaultValue) override;
  void WriteComp(UStringView TagName, std::int64_t Value) override;
  void WriteComp(UStringView TagName, std::int64_t Value, std::int64_t DefaultValue) override;
  void WriteCurrency(UStringView TagName, TCurrency Value) override;
  void WriteCurrency(UStringView TagName, TCurrency Value, TCurrency DefaultValue) override;
  void WriteDateTime(UStringView TagName, TDateTime Value) override;
  void WriteDateTime(UStringView TagName, TDateTime Value, TDateTime DefaultValue) override;
  void WriteDate(UStringView TagName, TDateTime Value) override;
  void WriteDate(UStringView TagName, TDateTime Value, TDateTime DefaultValue) override;
  void WriteDataList(UStringView TagName, const TTesselDataList& AList) override;
  void WriteDataObject(UStringView TagName, const TTesselDataObject* AnObject) override;
  void WriteDataObjectRef(UStringView TagName, const TTesselDataObject* AnObject) override;
  void WriteDouble(UStringView TagName, double Value) override;
  void WriteDouble(UStringView TagName, double Value, double DefaultValue) override;
  void WriteExtended(UStringView TagName, long double Value) override;
  void WriteExtended(UStringView TagName, long double Value, long double DefaultValue) override;
  void WriteGuid(UStringView TagName, const TGUID& Value) override;
  void WriteGuid(UStringView TagName, const TGUID& Value, const TGUID& DefaultValue) override;
  void WriteInt64(UStringView TagName, std::int64_t Value) override;
  void WriteInt64(UStringView TagName, std::int64_t Value, std::int64_t DefaultValue) override;
  void WriteIntegerArray(UStringView TagName, const TTesselIntegerArray& AnArray) override;
  void WriteLongInt(UStringView TagName, std::int32_t Value) override;
  void WriteLongInt(UStringView TagName, std::int32_t Value, std::int32_t DefaultValue) override;
  void WriteLongWord(UStringView TagName, std::uint32_t Value) override;
  void WriteLongWord(UStringView TagName, std::uint32_t Value, std::uint32_t DefaultValue) override;
  void WriteShortInt(UStringView TagName, std::int8_t Value) override;
  void WriteShortInt(UStringView TagName, std::int8_t Value, std::int8_t DefaultValue) override;
  void WriteLongWordMatrix(UStringView TagName, const TTesselLongWordMatrix& AMatrix) override;
  void WriteSingle(UStringView TagName, float Value) override;
  void WriteSingle(UStringView TagName, float Value, float DefaultValue) override;
  void WriteSmallInt(UStringView TagName, std::int16_t Value) override;
  void WriteSmallInt(UStringView TagName, std::int16_t Value, std::int16_t DefaultValue) override;
  void WriteString(UStringView TagName, UStringView Value) override;
  void WriteString(UStringView TagName, UStringView Value, UStringView DefaultValue) override;
  void WriteStringArray(UStringView TagName, const TStrings& AnArray) override;
  void WriteTime(UStringView TagName, TDateTime Value) override;
  void WriteTime(UStringView TagName, TDateTime Value, TDateTime DefaultValue) override;
  void WriteTimeSpan(UStringView TagName, TTesselTimeSpan Value) override;
  void WriteTimeSpan(UStringView TagName, TTesselTimeSpan Value,
                     TTesselTimeSpan DefaultValue) override;
  void WriteWord(UStringView TagName, std::uint16_t Value) override;
  void WriteWord(UStringView TagName, std::uint16_t Value, std::uint16_t DefaultValue) override;
  void WriteVclBrush(UStringView TagName, const TBrush& ABrush) override;
  void WriteVclColor(UStringView TagName, TColor Value) override;
  void WriteVclColor(UStringView TagName, TColor Value, TColor DefaultValue) override;
  void WriteVclFont(UStringView TagName, const TFont& AFont) override;
  void WriteVclGraphic(UStringView TagName, const TGraphic* AGraphic) override;
  void WriteVclPen(UStringView TagName, const TPen& APen) override;

private:
  class TOperation;

  // Through its block while an operation runs, straight to the stream between
  // operations.
  class TBlockWriter final : public TTesselStreamWriter {
  public:
    TBlockWriter(TStream& AStream, std::int32_t ABlockSize);
    // Whether this is the outermost operation.
    bool Enter() noexcept;
    // Whether the outermost operation ended; then the block goes to the stream.
    bool Leave() noexcept { return --FDepth == 0; }
    // Hands the block to the stream and closes it (also when the stream fails).
    void Close();
    std::int32_t Write(const void* ABuf, std::int32_t ACount) override;

  private:
    std::uint8_t* FBlockEnd;
    std::int32_t FDepth = 0; // operations running, nested
  };

  TBlockWriter FStreamWriter;
  TTesselDataBinaryForm FForm = TTesselDataBinaryForm::bfShared;
};

class TTesselDataObjectBinReader : public TTesselDataObjectReader {
public:
  // The stream stays the caller's; raExact.
  TTesselDataObjectBinReader(TTesselDataStorage* AStorage, TStream& AStream, bool DoRecursive);
  TTesselDataObjectBinReader(TTesselDataStorage* AStorage, TStream& AStream, bool DoRecursive,
                             TTesselDataReadAhead AReadAhead);
  ~TTesselDataObjectBinReader() override;

  // Reads through it count like the reader's own: within an operation they go
  // through its block, between operations straight to the stream (raExact).
  TTesselStreamReader& StreamReader() noexcept { return FStreamReader; }

  // bfShared unless set.
  TTesselDataBinaryForm Form() const noexcept { return FForm; }
  void SetForm(TTesselDataBinaryForm AForm) noexcept { FForm = AForm; }

  using TTesselDataObjectReader::ReadDataObject;
  using TTesselDataObjectReader::ReadDataObjectRef;

  bool ReadBoolean(UStringView TagName) override;
  bool ReadBoolean(UStringView TagName, bool DefaultValue) override;
  std::uint8_t ReadByte(UStringView TagName) override;
  std::uint8_t ReadByte(UStringView TagName, std::uint8_t DefaultValue) override;
  // Comp and Currency are stored integers: read as they are.
  std::int64_t ReadComp(UStringView TagName) override;
  std::int64_t ReadComp(UStringView TagName, std::int64_t DefaultValue) override;
  TCurrency ReadCurrency(UStringView TagName) override;
  TCurrency ReadCurrency(UStringView TagName, TCurrency DefaultValue) override;
  TTesselDataList& ReadDataList(UStringView TagName, TTesselDataList& AList) override;
  TTesselDataPtr<TTesselDataObject> ReadDataObject(UStringView TagName,
                                                   TTesselDataPtr<TTesselDataObject> AnObject,
                                                   const TTesselDataClass& AExpected) override;
  TTesselDataObject* ReadDataObjectRef(UStringView TagName,
                                       const TTesselDataClass& AExpected) override;
  TDateTime ReadDate(UStringView TagName) override;
  TDateTime ReadDate(UStringView TagName, TDateTime DefaultValue) override;
  TDateTime ReadDateTime(UStringView TagName) override;
  TDateTime ReadDateTime(UStringView TagName, TDateTime DefaultValue) override;
  double ReadDouble(UStringView TagName) override;
  double ReadDouble(UStringView TagName, double DefaultValue) override;
  long double ReadExtended(UStringView TagName) override;
  long double ReadExtended(UStringView TagName, long double DefaultValue) override;
  TGUID ReadGuid(UStringView TagName) override;
  TGUID ReadGuid(UStringView TagName, const TGUID& DefaultValue) override;
  std::int64_t ReadInt64(UStringView TagName) override;
  std::int64_t ReadInt64(UStringView TagName, std::int64_t DefaultValue) override;
  TTesselIntegerArray& ReadIntegerArray(UStringView TagName, TTesselIntegerArray& AnArray) override;
  std::int32_t ReadLongInt(UStringView TagName) override;
  std::int32_t ReadLongInt(UStringView TagName, std::int32_t DefaultValue) override;
  std::uint32_t ReadLongWord(UStringView TagName) override;
  std::uint32_t ReadLongWord(UStringView TagName, std::uint32_t DefaultValue) override;
  std::int8_t ReadShortInt(UStringView TagName) override;
  std::int8_t ReadShortInt(UStringView TagName, std::int8_t DefaultValue) override;
  TTesselLongWordMatrix& ReadLongWordMatrix(UStringView TagName,
                                            TTesselLongWordMatrix& AMatrix) override;
  float ReadSingle(UStringView TagName) override;
  float ReadSingle(UStringView TagName, float DefaultValue) override;
  std::int16_t ReadSmallInt(UStringView TagName) override;
  std::int16_t ReadSmallInt(UStringView TagName, std::int16_t DefaultValue) override;
  UString ReadString(UStringView TagName) override;
  UString ReadString(UStringView TagName, UStringView DefaultValue) override;
  TStrings& ReadStringArray(UStringView TagName, TStrings& AnArray) override;
  TDateTime ReadTime(UStringView TagName) override;
  TDateTime ReadTime(UStringView TagName, TDateTime DefaultValue) override;
  TTesselTimeSpan ReadTimeSpan(UStringView TagName) override;
  TTesselTimeSpan ReadTimeSpan(UStringView TagName, TTesselTimeSpan DefaultValue) override;
  std::uint16_t ReadWord(UStringView TagName) override;
  std::uint16_t ReadWord(UStringView TagName, std::uint16_t DefaultValue) override;
  TBrush ReadVclBrush(UStringView TagName, const TBrush& ABrush) override;
  TColor ReadVclColor(UStringView TagName) override;
  TColor ReadVclColor(UStringView TagName, TColor DefaultValue) override;
  TFont ReadVclFont(UStringView TagName, const TFont& AFont) override;
  std::unique_ptr<TGraphic> ReadVclGraphic(UStringView TagName, const TGraphicClass& AGraphicClass,
                                           std::unique_ptr<TGraphic> AGraphic) override;
  TPen ReadVclPen(UStringView TagName, const TPen& APen) override;

private:
  // A count of items of at least AMinItemSize bytes each: negative counts
  // raise; on a source of known length a count the rest cannot hold raises.
  std::int32_t ReadCount(std::int64_t AMinItemSize);
  // A String that grows as its units arrive where the length is unknown.
  UString ReadText();
  // ReadText into a text of the caller's, whose room is used again.
  void ReadTextInto(UString& AText);
  // The units of a String whose count was read.
  void ReadTextBody(std::int32_t ACount, UString& AText);
  // The class of an object or reference, by its public class name.
  const TTesselDataClass& ReadClass();
  // Whether ARead, a class read from the form, derives from AExpected and is
  // a data object's class: the checks a place makes of every class read for
  // it, answered from a few pairs known to pass (the same pairs come again
  // and again, the answer depends on the two classes alone).
  // A pair that suits needs no ClassForPlace: the class read is the place's.
  bool Suits(const TTesselDataClass& ARead, const TTesselDataClass& AExpected);
  // A hint before the next item of an owning list: the registry entries of
  // the objects and references of the last class read that lie in the next
  // bytes of the block are fetched into the cache, so that their look-ups,
  // which would each wait for memory in turn, wait together.
  void PrefetchAhead();
  // The list registrations the storage staged (see
  // TTesselDataStorage::RegisterWaitingList) checked before the read changes
  // what the storage holds: a taken list ID raises where it did, before any
  // object is made, placed or held after it.
  void SettleLists() {
    if (Storage() != nullptr) {
      Storage()->SettleWaitingLists();
    }
  }
  class TOperation;

  // Through its block while an operation runs; when the outermost ends, the
  // stream is set back by what was read ahead, and between operations values
  // come straight from the stream. A free read-ahead (raFree) keeps its block
  // for good; with a block size of 0 every value comes from the stream.
  class TBlockReader final : public TTesselStreamReader {
  public:
    TBlockReader(TStream& AStream, std::int32_t ABlockSize, bool ASetBack);
    void Enter() noexcept { ++FDepth; }
    void Leave() noexcept;
    std::int32_t Read(void* ABuf, std::int32_t ACount) override;
    // The unread bytes of the block up to ADistance ahead that no earlier
    // call gave; nothing is consumed. AKeep bytes at the end are given again
    // by the next call (a pattern may cross the end).
    std::pair<const std::uint8_t*, const std::uint8_t*> Unscanned(std::ptrdiff_t ADistance,
                                                                  std::ptrdiff_t AKeep) noexcept;
    // The next ACount bytes where the block holds them, else nil; nothing is
    // consumed until Skip.
    const std::uint8_t* Peek(std::ptrdiff_t ACount) const noexcept {
      return FWindowEnd - FWindow >= ACount ? FWindow : nullptr;
    }
    // Consumes ACount bytes that Peek gave.
    void Skip(std::ptrdiff_t ACount) noexcept { FWindow += ACount; }

  private:
    bool FSetBack;
    std::int32_t FDepth = 0; // operations running, nested
    // Where Unscanned goes on; nil after the block may have changed.
    const std::uint8_t* FScanned = nullptr;
  };

  // raFree: the stream as the stream reader sees it (it leaves the stream
  // where the read-ahead stopped); nil for raExact.
  std::unique_ptr<TStream> FSource;
  TBlockReader FStreamReader;
  // Whether the source tells what remains (it does or does not for good).
  bool FLengthKnown;
  TTesselDataBinaryForm FForm = TTesselDataBinaryForm::bfShared;
  // The last class name read and its class: the items of a list are mostly
  // of one class, so its name is compared, not looked up again.
  UString FClassName;
  UString FLastClassName;
  const TTesselDataClass* FLastClass = nullptr;
  // The classes of the names read lately besides the last one: lists mix a
  // few classes, whose names then need no look-up in the registry each time.
  struct TKnownClass {
    UString Name;
    const TTesselDataClass* Class = nullptr;
  };
  std::array<TKnownClass, 8> FKnownClasses;
  std::size_t FKnownNext = 0;
  // Pairs Suits found to pass, one slot each by their addresses.
  struct TSuitingPair {
    const TTesselDataClass* Read = nullptr;
    const TTesselDataClass* Expected = nullptr;
  };
  std::array<TSuitingPair, 32> FSuiting;
  // The bytes of FLastClass's name as the form holds it (count, units), for
  // PrefetchAhead, and the class they belong to.
  std::string FPrefetchPattern;
  const TTesselDataClass* FPrefetchClass = nullptr;
};

// The whole storage in the binary form: its WriteProperties through a
// recursive writer of AForm, nothing before or after.
void SaveStorageToBinaryStream(const TTesselDataStorage& AStorage, TStream& AStream,
                               TTesselDataBinaryForm AForm = TTesselDataBinaryForm::bfShared);
// Reads the storage from the binary form under the change log's lock and
// locked change tracking: in dormSubstitute the storage is cleared first and
// its content replaced; in dormOverwrite its lists keep their items and items
// of a known GUID are refreshed. In either mode an object that comes whole
// twice in one list is refused, as the XML reader refuses it. The stream
// stands behind the last byte read (raExact) or where the read-ahead stopped
// (raFree). AForm: the form the stream holds.
void LoadStorageFromBinaryStream(
    TTesselDataStorage& AStorage, TStream& AStream,
    TTesselDataObjectReaderMode AMode = TTesselDataObjectReaderMode::dormSubstitute,
    TTesselDataReadAhead AReadAhead = TTesselDataReadAhead::raExact,
    TTesselDataBinaryForm AForm = TTesselDataBinaryForm::bfShared);

// The binary form deflated as one zlib stream (level 9, 15 window bits).
void SaveStorageToZipStream(const TTesselDataStorage& AStorage, TStream& AStream);
// Inflates and loads as LoadStorageFromBinaryStream, reading the inflated
// image ahead in blocks; a damaged or cut stream raises the zlib stream's
// error. A zlib stream read to its end leaves AStream right behind it.
void LoadStorageFromZipStream(TTesselDataStorage& AStorage, TStream& AStream);

} // namespace velora
