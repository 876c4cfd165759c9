// A storage of 100 000 data objects (each a name, a number and a weight) in
// 100 owning lists of 1 000, and a change log of one modification of every
// object.
//
//   Journal_*      the modifications made with the storage's log active, beside
//                  the same edits with the log inactive (Edit_Direct)
//   Log_*          the log's persistent form written and read, plain and
//                  compressed, beside the raw writer and zlib (default level)
//                  on the same values and bytes
//   Playback       the log played back into a fresh copy of the storage,
//                  snapshot included, beside the same edits made directly on
//                  such a copy (Edit_DirectOnCopy)
//   Storage_*      the storage in the binary form and the compressed stream,
//                  beside the raw writer and reader on the same values
//                  (unbuffered, as the binary form works, and with a 4096-byte
//                  buffer) and zlib at level 9 on the same bytes
//   Storage_ReadOneList  one owning list of N objects read in the binary form:
//                  the reader's time per object grows with the list
//
// Items are data objects (or operations); the byte rate is that of each form's
// own image.
#include "dataobjects/TesselDataBinary.h"
#include "dataobjects/TesselDataChangeLog.h"
#include "dataobjects/TesselDataObjects.h"
#include "dataobjects/TesselDataStorage.h"
#include "foundation/TesselIO.h"
#include "foundation/TesselZLib.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace velora {
namespace {

constexpr int ObjectCount = 100000;
constexpr int ListCount = 100;
// The division has to come out even, here at 1000. With 300 lists it would give 333, and object 99
// 999 would belong to list 300, one past the last.
constexpr int ListSize = ObjectCount / ListCount;

class TBenchItem : public TTesselDataObject {
  VELORA_DATA_CLASS(TBenchItem, TTesselDataObject, u"BenchItem", u"Messobjekt")
public:
  UString Name;
  std::int32_t Value = 0;
  double Weight = 0;

  // The order of these calls, after those of the base class, is the order of the values in the
  // binary form. WriteStorageRaw and ReadStorageRaw repeat it by hand and have to change with it.
  void DefineDataProperties(TTesselDataProperties& P) override {
    inherited::DefineDataProperties(P);
    P.String(u"Name", Name, u"");
    P.LongInt(u"Value", Value, 0);
    P.Double(u"Weight", Weight, 0.0);
  }
};

class TBenchStorage : public TTesselDataStorage {
  VELORA_DATA_CLASS(TBenchStorage, TTesselDataStorage, u"BenchStorage", u"Messbestand")
public:
  // Owns the lists, and each list owns its objects. InitProperties fills it with ListCount lists,
  // and that number stays until FreeProperties.
  std::vector<TTesselDataPtr<TTesselDataList>> Lists;

  void DefineDataProperties(TTesselDataProperties& P) override {
    inherited::DefineDataProperties(P);
    // All lists are defined under the same property name, in the order of the vector. The raw
    // writer walks them in this order too.
    for (const auto& List : Lists) {
      P.DataList(u"Items", *List);
    }
  }
  // Finds an object by its number over all lists: 12 345 is entry 345 of list 12. This holds only
  // while every list has exactly ListSize entries, as after MakeStorage or a load of its image.
  // Neither the index nor the type is checked.
  TBenchItem* Item(std::int32_t Index) const {
    return static_cast<TBenchItem*>(
        Lists[static_cast<std::size_t>(Index / ListSize)]->GetItem(Index % ListSize));
  }
  std::int32_t Count() const {
    std::int32_t Result = 0;
    for (const auto& List : Lists) {
      Result += List->Count();
    }
    return Result;
  }

protected:
  // Creates the lists empty. They have to exist before anything is added or loaded, as MakeStorage
  // and DefineDataProperties use them without a test.
  void InitProperties() override {
    inherited::InitProperties();
    for (int I = 0; I < ListCount; ++I) {
      Lists.push_back(TTesselDataList::Create(this, true));
    }
  }
  void ResetProperties() override {
    inherited::ResetProperties();
    // Empties the lists but keeps the list objects, so that the vector still has its ListCount
    // entries for the next load.
    for (const auto& List : Lists) {
      List->InternalClear();
    }
  }
  void FreeProperties() override {
    // The lists, and the objects they own, go before the base class frees its part.
    Lists.clear();
    inherited::FreeProperties();
  }
};

// One owning list of objects.
class TOneListStorage : public TTesselDataStorage {
  VELORA_DATA_CLASS(TOneListStorage, TTesselDataStorage, u"OneListStorage", u"Einlistenbestand")
public:
  TTesselDataPtr<TTesselDataList> Items;

  void DefineDataProperties(TTesselDataProperties& P) override {
    inherited::DefineDataProperties(P);
    P.DataList(u"Items", *Items);
  }

protected:
  void InitProperties() override {
    inherited::InitProperties();
    // True makes the list the owner of its objects, as in TBenchStorage; here one list takes them
    // all, so its length can be varied.
    Items = TTesselDataList::Create(this, true);
  }
  void ResetProperties() override {
    inherited::ResetProperties();
    Items->InternalClear();
  }
  void FreeProperties() override {
    Items.reset();
    inherited::FreeProperties();
  }
};

// Registers the classes once, however often it is called: the initialiser of a local static runs a
// single time, even with several threads. The benchmarks reach it through MakeStorage;
// BM_Storage_ReadOneList, which never builds that storage, calls it directly.
void Register() {
  static const bool Done = [] {
    RegisterTesselDataObjectsClasses();
    RegisterTesselDataChangeLogClasses();
    DataClassRegistry().AddClass<TBenchItem>();
    return true;
  }();
  benchmark::DoNotOptimize(Done);
}

TTesselDataPtr<TBenchStorage> MakeStorage() {
  Register();
  auto Storage = TBenchStorage::Create();
  for (int I = 0; I < ObjectCount; ++I) {
    auto Item = TBenchItem::Create(Storage.get());
    Item->Name = u"item" + IntToStr(I);
    Item->Value = I;
    Item->Weight = I * 0.5;
    // Fills the lists one after the other: objects 0 to 999 go to the first, 1000 to 1999 to the
    // second. release() hands the object over to the list.
    Storage->Lists[static_cast<std::size_t>(I / ListSize)]->Add(Item.release());
  }
  // Building the storage is not to count as a modification, so the mark is taken back at the end.
  Storage->SetModified(false);
  return Storage;
}

// Copies the whole content from the start of the memory, whatever the stream's position, so the
// result outlives the stream.
std::vector<std::uint8_t> BytesOf(TCustomMemoryStream& AStream) {
  return std::vector<std::uint8_t>(AStream.Memory(), AStream.Memory() + AStream.Size());
}

// The one storage that all benchmarks share, built at the first call and kept to the end of the
// program. It is const because later benchmarks rely on its values; whoever wants to edit takes
// CopyOfOriginal.
const TBenchStorage& Original() {
  static const auto Storage = MakeStorage();
  return *Storage;
}

// The binary image of the original, made once. It is the source of every copy, the input of the
// reading benchmarks and the size their byte rates refer to.
const std::vector<std::uint8_t>& OriginalBinary() {
  static const std::vector<std::uint8_t> Bytes = [] {
    TTesselMemoryStream Stream;
    SaveStorageToBinaryStream(Original(), Stream);
    return BytesOf(Stream);
  }();
  return Bytes;
}

// Makes an independent storage by reading the original's image. The image carries the object IDs,
// so a copy has the same IDs as the original and a log recorded on one copy names objects that
// another copy has as well. The first use of OriginalBinary also registers the classes, before
// anything is loaded.
TTesselDataPtr<TBenchStorage> CopyOfOriginal() {
  auto Copy = TBenchStorage::Create();
  TReadOnlyMemoryStream Stream(OriginalBinary().data(),
                               static_cast<std::int64_t>(OriginalBinary().size()));
  LoadStorageFromBinaryStream(*Copy, Stream);
  // Loading is not to count as a modification either: each copy starts like the original.
  Copy->SetModified(false);
  return Copy;
}

// The edit every benchmark makes to every object.
void Edit(TBenchItem& AnItem) {
  AnItem.Value += 1;
  // Value is a plain field, so the assignment alone goes unnoticed; this call is what reports the
  // change to the object.
  AnItem.Change();
}

// The log of one modification of every object of the original.
const TTesselDataChangeLog& TheLog() {
  static const auto Log = [] {
    auto Copy = CopyOfOriginal();
    Copy->ChangeLog().SetUserName(u"Anna");
    // Activated only after the copy is loaded, so the log holds the edits below and nothing of the
    // loading.
    Copy->ChangeLog().Activate();
    for (std::int32_t I = 0; I < ObjectCount; ++I) {
      Edit(*Copy->Item(I));
    }
    // A log of its own takes the operations over, because the copy and the log inside it are gone
    // when the lambda returns.
    auto Result = std::make_unique<TTesselDataChangeLog>(u"Anna");
    Result->Add(&Copy->ChangeLog());
    return Result;
  }();
  return *Log;
}

// The log in its plain form, made once. The compressed benchmarks use its size for their byte
// rates too, so that all rates count uncompressed bytes.
const std::vector<std::uint8_t>& LogBytes() {
  static const std::vector<std::uint8_t> Bytes = [] {
    TTesselMemoryStream Stream;
    TheLog().SaveToStream(Stream);
    return BytesOf(Stream);
  }();
  return Bytes;
}

std::string AsString(const std::vector<std::uint8_t>& ABytes) {
  // The length is given explicitly, as the bytes contain zeros at which a C string would end.
  return std::string(reinterpret_cast<const char*>(ABytes.data()), ABytes.size());
}

// --- Journaling ------------------------------------------------------------------------------

void EditAll(benchmark::State& State, bool IsJournaled) {
  auto Copy = CopyOfOriginal();
  Copy->ChangeLog().SetUserName(u"Anna");
  if (IsJournaled) {
    Copy->ChangeLog().Activate();
  }
  for (auto _ : State) {
    State.PauseTiming();
    // Empties the log outside the measured time. Each iteration then records its 100 000
    // operations into an empty log instead of one that grows with the iteration count. The run
    // without journaling makes the same call, so both loops have the same shape.
    Copy->ChangeLog().Clear();
    State.ResumeTiming();
    for (std::int32_t I = 0; I < ObjectCount; ++I) {
      Edit(*Copy->Item(I));
    }
    // Reads the count so that the result of the loop is used.
    benchmark::DoNotOptimize(Copy->ChangeLog().OperationCount());
  }
  State.SetItemsProcessed(State.iterations() * ObjectCount);
}

void BM_Edit_Direct(benchmark::State& State) {
  EditAll(State, false);
}

void BM_Journal_Modifications(benchmark::State& State) {
  EditAll(State, true);
}

// --- The log's persistent form -----------------------------------------------------------------

// The log's values through the raw writer, without operations.
void WriteLogRaw(TTesselWriter& W) {
  const TTesselDataChangeLog& Log = TheLog();
  W.WriteBoolean(false);
  W.WriteLongInt(Log.OperationCount());
  for (std::int32_t I = 0; I < Log.OperationCount(); ++I) {
    // The cast is unchecked. It holds because TheLog is recorded from calls of Edit alone, which
    // modify objects and neither add nor remove any.
    const auto* M = static_cast<const TTesselDataModification*>(Log.GetOperation(I));
    W.WriteByte(1);
    W.WriteString(M->UserName());
    W.WriteGuid(M->ObjectID());
    W.WriteString(M->ObjectDisplayName());
    W.WriteInt64(M->ObjectVersion());
    // The size goes before the data, so that a reader would know how many bytes follow.
    W.WriteLongInt(static_cast<std::int32_t>(M->ObjectDataSize()));
    W.WriteBytes(M->ObjectData().data(), M->ObjectDataSize());
  }
}

void BM_Log_WriteRaw(benchmark::State& State) {
  // Called for its side effect: the log is built here and not in the first timed iteration.
  TheLog();
  TTesselMemoryStream Stream;
  for (auto _ : State) {
    // The memory stream is kept and overwritten, so its growth costs time in the first iteration
    // at most.
    Stream.SetPosition(0);
    TTesselStreamWriter W(Stream, 4096);
    WriteLogRaw(W);
    W.FlushBuffer();
    benchmark::DoNotOptimize(Stream.Memory());
  }
  State.SetItemsProcessed(State.iterations() * ObjectCount);
  // The rate refers to the size of the log's own form, not to the bytes this writer produced. That
  // gives all the log benchmarks the same measure.
  State.SetBytesProcessed(State.iterations() * static_cast<std::int64_t>(LogBytes().size()));
}

void BM_Log_Write(benchmark::State& State) {
  TheLog();
  TTesselMemoryStream Stream;
  for (auto _ : State) {
    Stream.SetPosition(0);
    TheLog().SaveToStream(Stream);
    benchmark::DoNotOptimize(Stream.Memory());
  }
  State.SetItemsProcessed(State.iterations() * ObjectCount);
  State.SetBytesProcessed(State.iterations() * static_cast<std::int64_t>(LogBytes().size()));
}

void BM_Log_ZlibDefault(benchmark::State& State) {
  // Converted before the loop, which leaves the compression alone to be measured.
  const std::string Plain = AsString(LogBytes());
  for (auto _ : State) {
    benchmark::DoNotOptimize(ZCompress(Plain, TTesselZCompressionStream::DefaultLevel));
  }
  State.SetItemsProcessed(State.iterations() * ObjectCount);
  State.SetBytesProcessed(State.iterations() * static_cast<std::int64_t>(Plain.size()));
}

void BM_Log_WriteZip(benchmark::State& State) {
  TheLog();
  for (auto _ : State) {
    // A new stream for each iteration, unlike in BM_Log_Write, so the growth of its memory is part
    // of this time.
    TTesselMemoryStream Stream;
    TheLog().SaveToZipStream(Stream);
    benchmark::DoNotOptimize(Stream.Memory());
  }
  State.SetItemsProcessed(State.iterations() * ObjectCount);
  State.SetBytesProcessed(State.iterations() * static_cast<std::int64_t>(LogBytes().size()));
}

void BM_Log_Read(benchmark::State& State) {
  const std::vector<std::uint8_t>& Bytes = LogBytes();
  for (auto _ : State) {
    // The log is made, filled and destroyed within the iteration, so freeing 100 000 operations
    // counts as well.
    TTesselDataChangeLog Log;
    TReadOnlyMemoryStream Stream(Bytes.data(), static_cast<std::int64_t>(Bytes.size()));
    Log.LoadFromStream(Stream);
    benchmark::DoNotOptimize(Log.OperationCount());
  }
  State.SetItemsProcessed(State.iterations() * ObjectCount);
  State.SetBytesProcessed(State.iterations() * static_cast<std::int64_t>(Bytes.size()));
}

void BM_Log_ReadZip(benchmark::State& State) {
  // Packs the plain form with zlib directly instead of saving a zip stream. LoadFromZipStream
  // therefore has to accept a plain zlib stream of the log's form.
  const std::string Packed =
      ZCompress(AsString(LogBytes()), TTesselZCompressionStream::DefaultLevel);
  for (auto _ : State) {
    TTesselDataChangeLog Log;
    TReadOnlyMemoryStream Stream(Packed.data(), static_cast<std::int64_t>(Packed.size()));
    Log.LoadFromZipStream(Stream);
    benchmark::DoNotOptimize(Log.OperationCount());
  }
  State.SetItemsProcessed(State.iterations() * ObjectCount);
  State.SetBytesProcessed(State.iterations() * static_cast<std::int64_t>(LogBytes().size()));
}

// --- Play-back
// -------------------------------------------------------------------------------------

void BM_Edit_DirectOnCopy(benchmark::State& State) {
  for (auto _ : State) {
    State.PauseTiming();
    // A fresh copy for each iteration, made while the clock stands still. EditAll keeps one copy
    // instead; here the set-up is that of BM_Playback, so the two can be compared.
    auto Copy = CopyOfOriginal();
    State.ResumeTiming();
    for (std::int32_t I = 0; I < ObjectCount; ++I) {
      Edit(*Copy->Item(I));
    }
    State.PauseTiming();
    // Freed by hand while the clock is stopped. Left to the end of the scope, destroying 100 000
    // objects would fall into the measured time.
    Copy.reset();
    State.ResumeTiming();
  }
  State.SetItemsProcessed(State.iterations() * ObjectCount);
}

void BM_Playback(benchmark::State& State) {
  TheLog();
  for (auto _ : State) {
    State.PauseTiming();
    // The log has to meet the state it was recorded from. A second playback on the same copy would
    // find objects already changed, so every iteration gets a new one.
    auto Copy = CopyOfOriginal();
    State.ResumeTiming();
    // Played back under another user name than the "Anna" the log was recorded with.
    benchmark::DoNotOptimize(TheLog().Playback(*Copy, u"Bert"));
    State.PauseTiming();
    Copy.reset();
    State.ResumeTiming();
  }
  State.SetItemsProcessed(State.iterations() * ObjectCount);
}

// --- The storage's binary form ------------------------------------------------------------------

// The values the binary form writes, through the raw writer.
void WriteStorageRaw(TTesselWriter& W) {
  // Six values of the storage come first, then each list with its own values, its count and its
  // objects. The number of lists is not written, so ReadStorageRaw has to know it.
  const TBenchStorage& S = Original();
  W.WriteInt64(S.Version());
  W.WriteDateTime(S.Changed());
  W.WriteString(S.ChangedBy());
  W.WriteDateTime(S.Created());
  W.WriteString(S.CreatedBy());
  W.WriteInt64(S.FileVersion());
  for (const auto& List : S.Lists) {
    const TTesselDataList& L = *List;
    W.WriteGuid(L.ID());
    W.WriteInt64(L.Version());
    W.WriteDateTime(L.Changed());
    W.WriteString(L.ChangedBy());
    W.WriteDateTime(L.Created());
    W.WriteString(L.CreatedBy());
    W.WriteLongInt(L.Count());
    for (std::int32_t I = 0; I < L.Count(); ++I) {
      const TBenchItem& Item = static_cast<const TBenchItem&>(*L.GetItem(I));
      W.WriteBoolean(true);
      // The class name TBenchItem is declared with, written again for every object. The reader
      // counts it as one of the four texts an object has.
      W.WriteString(u"BenchItem");
      W.WriteGuid(Item.ID());
      W.WriteInt64(Item.Version());
      W.WriteDateTime(Item.Changed());
      W.WriteString(Item.ChangedBy());
      W.WriteDateTime(Item.Created());
      W.WriteString(Item.CreatedBy());
      // The object's own three values follow those of its base class, in the order of
      // TBenchItem::DefineDataProperties.
      W.WriteString(Item.Name);
      W.WriteLongInt(Item.Value);
      W.WriteDouble(Item.Weight);
    }
  }
}

// Reads the same values and keeps the texts, as objects would.
void ReadStorageRaw(TTesselReader& R, std::vector<UString>& ANames) {
  double Sum = R.ReadInt64() + R.ReadDateTime();
  // The texts are moved to the caller's vector, so the strings live on after the read and the cost
  // of keeping them is measured, as it would be with objects.
  ANames.push_back(R.ReadString());
  Sum += R.ReadDateTime();
  ANames.push_back(R.ReadString());
  Sum += static_cast<double>(R.ReadInt64());
  // Uses the constant because the image does not state how many lists it holds; the number of
  // objects in each list is read from it below.
  for (int L = 0; L < ListCount; ++L) {
    Sum += R.ReadGuid().D1;
    Sum += static_cast<double>(R.ReadInt64()) + R.ReadDateTime();
    ANames.push_back(R.ReadString());
    Sum += R.ReadDateTime();
    ANames.push_back(R.ReadString());
    const std::int32_t N = R.ReadLongInt();
    for (std::int32_t I = 0; I < N; ++I) {
      Sum += R.ReadBoolean();
      ANames.push_back(R.ReadString());
      Sum += R.ReadGuid().D1;
      Sum += static_cast<double>(R.ReadInt64()) + R.ReadDateTime();
      ANames.push_back(R.ReadString());
      Sum += R.ReadDateTime();
      ANames.push_back(R.ReadString());
      ANames.push_back(R.ReadString());
      Sum += R.ReadLongInt() + R.ReadDouble();
    }
  }
  // The numbers and GUID parts are added up only to have a use that the compiler cannot drop.
  benchmark::DoNotOptimize(Sum);
}

void StorageRawWrite(benchmark::State& State, std::int32_t ABufferSize) {
  // Builds the original before the clock starts.
  Original();
  TTesselMemoryStream Stream;
  for (auto _ : State) {
    Stream.SetPosition(0);
    TTesselStreamWriter W(Stream, ABufferSize);
    WriteStorageRaw(W);
    // The writer's last bytes have to be in the stream before the iteration ends, otherwise the
    // buffered case would be measured short of them.
    W.FlushBuffer();
    benchmark::DoNotOptimize(Stream.Memory());
  }
  State.SetItemsProcessed(State.iterations() * ObjectCount);
  State.SetBytesProcessed(State.iterations() * static_cast<std::int64_t>(OriginalBinary().size()));
}

void BM_Storage_WriteRawUnbuffered(benchmark::State& State) {
  // Buffer size 0 sends each value to the stream on its own; the buffered case below differs in
  // this number alone.
  StorageRawWrite(State, 0);
}

void BM_Storage_WriteRawBuffered(benchmark::State& State) {
  StorageRawWrite(State, 4096);
}

void BM_Storage_WriteBinary(benchmark::State& State) {
  Original();
  // Shared by all iterations and rewound, just as in StorageRawWrite, so the two times can be set
  // side by side.
  TTesselMemoryStream Stream;
  for (auto _ : State) {
    Stream.SetPosition(0);
    SaveStorageToBinaryStream(Original(), Stream);
    benchmark::DoNotOptimize(Stream.Memory());
  }
  State.SetItemsProcessed(State.iterations() * ObjectCount);
  State.SetBytesProcessed(State.iterations() * static_cast<std::int64_t>(OriginalBinary().size()));
}

void StorageRawRead(benchmark::State& State, std::int32_t ABufferSize) {
  const std::vector<std::uint8_t>& Bytes = OriginalBinary();
  std::vector<UString> Names;
  // Room for every text ReadStorageRaw keeps: four an object, two a list and two for the storage,
  // 400 202 in all. The vector then never moves its strings while the clock runs. An additional
  // text in the form needs a change here.
  Names.reserve(ObjectCount * 4 + ListCount * 2 + 2);
  for (auto _ : State) {
    // Destroys the texts of the iteration before but keeps the vector's memory, so the reserve
    // above is needed only once.
    Names.clear();
    TReadOnlyMemoryStream Stream(Bytes.data(), static_cast<std::int64_t>(Bytes.size()));
    TTesselStreamReader R(Stream, ABufferSize);
    ReadStorageRaw(R, Names);
    benchmark::DoNotOptimize(Names.data());
  }
  State.SetItemsProcessed(State.iterations() * ObjectCount);
  State.SetBytesProcessed(State.iterations() * static_cast<std::int64_t>(Bytes.size()));
}

void BM_Storage_ReadRawUnbuffered(benchmark::State& State) {
  StorageRawRead(State, 0);
}

void BM_Storage_ReadRawBuffered(benchmark::State& State) {
  StorageRawRead(State, 4096);
}

void BM_Storage_ReadBinary(benchmark::State& State) {
  // Comes before the copy is created and loaded: the first call also builds the original and
  // registers the classes that the load needs.
  const std::vector<std::uint8_t>& Bytes = OriginalBinary();
  // One storage takes all loads. From the second iteration on it is already full, so getting rid
  // of the previous objects is part of the time.
  auto Copy = TBenchStorage::Create();
  for (auto _ : State) {
    TReadOnlyMemoryStream Stream(Bytes.data(), static_cast<std::int64_t>(Bytes.size()));
    LoadStorageFromBinaryStream(*Copy, Stream);
    benchmark::DoNotOptimize(Copy->Count());
  }
  State.SetItemsProcessed(State.iterations() * ObjectCount);
  State.SetBytesProcessed(State.iterations() * static_cast<std::int64_t>(Bytes.size()));
}

void BM_Storage_ZlibBest(benchmark::State& State) {
  // Compresses the finished image, so the difference to BM_Storage_WriteZip shows what producing
  // the form adds to the compression.
  const std::string Plain = AsString(OriginalBinary());
  for (auto _ : State) {
    benchmark::DoNotOptimize(ZCompress(Plain, TTesselZCompressionStream::MaxLevel));
  }
  State.SetItemsProcessed(State.iterations() * ObjectCount);
  State.SetBytesProcessed(State.iterations() * static_cast<std::int64_t>(Plain.size()));
}

void BM_Storage_WriteZip(benchmark::State& State) {
  Original();
  for (auto _ : State) {
    TTesselMemoryStream Stream;
    SaveStorageToZipStream(Original(), Stream);
    benchmark::DoNotOptimize(Stream.Memory());
  }
  State.SetItemsProcessed(State.iterations() * ObjectCount);
  // The uncompressed size, here and in the other compressed cases, so the rates can be compared
  // with those of the plain form.
  State.SetBytesProcessed(State.iterations() * static_cast<std::int64_t>(OriginalBinary().size()));
}

void BM_Storage_Unzlib(benchmark::State& State) {
  // The same packed bytes as in BM_Storage_ReadZip. This benchmark only unpacks them, and what the
  // other takes longer goes into making objects.
  const std::string Packed = ZCompress(AsString(OriginalBinary()), 9);
  for (auto _ : State) {
    benchmark::DoNotOptimize(ZDecompress(Packed));
  }
  State.SetItemsProcessed(State.iterations() * ObjectCount);
  State.SetBytesProcessed(State.iterations() * static_cast<std::int64_t>(OriginalBinary().size()));
}

void BM_Storage_ReadZip(benchmark::State& State) {
  const std::string Packed = ZCompress(AsString(OriginalBinary()), 9);
  // Used again for every load, with the same effect on the time as in BM_Storage_ReadBinary.
  auto Copy = TBenchStorage::Create();
  for (auto _ : State) {
    TReadOnlyMemoryStream Stream(Packed.data(), static_cast<std::int64_t>(Packed.size()));
    LoadStorageFromZipStream(*Copy, Stream);
    benchmark::DoNotOptimize(Copy->Count());
  }
  State.SetItemsProcessed(State.iterations() * ObjectCount);
  State.SetBytesProcessed(State.iterations() * static_cast<std::int64_t>(OriginalBinary().size()));
}

void BM_Storage_ReadOneList(benchmark::State& State) {
  // Needed here because this benchmark does not touch the original, whose construction registers
  // the classes for the others; run alone through a filter, it would otherwise load without them.
  Register();
  const auto N = static_cast<int>(State.range(0));
  auto Source = TOneListStorage::Create();
  for (int I = 0; I < N; ++I) {
    auto Item = TBenchItem::Create(Source.get());
    // Only the name is set; value and weight keep their defaults of 0.
    Item->Name = u"item" + IntToStr(I);
    Source->Items->Add(Item.release());
  }
  TTesselMemoryStream Bytes;
  SaveStorageToBinaryStream(*Source, Bytes);
  auto Copy = TOneListStorage::Create();
  for (auto _ : State) {
    // Saving leaves the position at the end of the bytes, as does each load, so every load first
    // has to go back to the start.
    Bytes.SetPosition(0);
    LoadStorageFromBinaryStream(*Copy, Bytes);
    benchmark::DoNotOptimize(Copy->Items->Count());
  }
  // Counts the objects of this list only, so the time per object can be compared across the three
  // sizes.
  State.SetItemsProcessed(State.iterations() * N);
}

BENCHMARK(BM_Edit_Direct)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Journal_Modifications)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Log_WriteRaw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Log_Write)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Log_ZlibDefault)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Log_WriteZip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Log_Read)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Log_ReadZip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Edit_DirectOnCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Playback)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Storage_WriteRawUnbuffered)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Storage_WriteRawBuffered)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Storage_WriteBinary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Storage_ReadRawUnbuffered)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Storage_ReadRawBuffered)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Storage_ReadBinary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Storage_ZlibBest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Storage_WriteZip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Storage_Unzlib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Storage_ReadZip)->Unit(benchmark::kMillisecond);
// Each size is four times the one before: a reader with constant cost per object takes about four
// times as long, one that searches the whole list for each object about sixteen times. The single
// iteration keeps the largest case short, and its load starts with an empty copy.
BENCHMARK(BM_Storage_ReadOneList)
    ->Arg(1000)
    ->Arg(4000)
    ->Arg(16000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace velora
