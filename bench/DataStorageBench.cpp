// A storage of school size, 100 000 lessons in one owning list, written and
// read in the binary form and in the compressed stream, each beside its
// baseline on the same bytes:
//   - Raw: the foundation's value writer and reader over a memory stream,
//     writing the same values from plain records and reading them back into
//     plain records (the same byte image, checked once). "Raw" is unbuffered,
//     the transport the binary form has by contract; "RawBuffered" goes
//     through a 64 KiB buffer, the limit of the value encoding itself.
//   - Zlib: deflate at level 9 with 15 window bits, respectively inflate, of
//     the binary image in one call each.
// Also timed: freeing and clearing the whole storage, adding lessons one by
// one to an owning list, and reading the image into a storage that holds the
// same lessons already (overwrite mode).
//
// A lesson has what a lesson has: two texts, integers, a double, a date-time,
// a GUID, a reference to another lesson (forward or back, so the reader makes
// and later fills placeholders) and an owned list of references.
#include "dataobjects/TesselDataBinary.h"
#include "dataobjects/TesselDataObjects.h"
#include "dataobjects/TesselDataStorage.h"
#include "foundation/TesselClasses.h"
#include "foundation/TesselIO.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace velora {
namespace {

// Instances live in the storage's owning list. Partner and the entries of Teachers point at other
// lessons of the same storage and own nothing, so freeing one lesson never frees another through
// them.
class TBenchLesson : public TTesselDataObject {
  VELORA_DATA_CLASS(TBenchLesson, TTesselDataObject, u"BenchLesson", u"Unterricht")
public:
  UString Subject;
  UString Note;
  std::int32_t Hours = 0;
  std::int32_t Week = 0;
  double Weight = 0;
  TDateTime Start = 0;
  TGUID Tag{};
  TBenchLesson* Partner = nullptr;
  TTesselDataPtr<TTesselDataList> Teachers;

  // The order of these calls must agree with the field order in WriteRaw and ReadRaw. Moving,
  // adding or dropping a property here without the same change there makes the byte comparison in
  // Document abort the run.
  void DefineDataProperties(TTesselDataProperties& P) override {
    inherited::DefineDataProperties(P);
    P.String(u"Subject", Subject, u"");
    P.String(u"Note", Note, u"");
    P.LongInt(u"Hours", Hours, 0);
    P.LongInt(u"Week", Week, 0);
    P.Double(u"Weight", Weight, 0);
    P.DateTime(u"Start", Start, 0);
    P.Guid(u"Tag", Tag);
    P.DataObjectRef(u"Partner", Partner);
    P.DataList(u"Teachers", *Teachers);
  }

protected:
  // The list has to exist before DefineDataProperties runs, because that method dereferences
  // Teachers. The false makes it a list of mere references: the same lessons are already owned by
  // the storage's Lessons list, whose counterpart call passes true.
  void InitProperties() override {
    inherited::InitProperties();
    Teachers = TTesselDataList::Create(this, false);
  }
  // Own members go first and the inherited part last, the reverse of InitProperties. Partner is
  // only set to null, since the lesson it points at belongs to the storage.
  void FreeProperties() override {
    Partner = nullptr;
    Teachers.reset();
    inherited::FreeProperties();
  }
};

class TBenchStorage : public TTesselDataStorage {
  VELORA_DATA_CLASS(TBenchStorage, TTesselDataStorage, u"BenchStorage", u"Stundenplan")
public:
  TTesselDataPtr<TTesselDataList> Lessons;

  void DefineDataProperties(TTesselDataProperties& P) override {
    inherited::DefineDataProperties(P);
    P.DataList(u"Lessons", *Lessons);
  }

protected:
  void InitProperties() override {
    inherited::InitProperties();
    // With true the list owns its items, which is why callers hand lessons over with release()
    // instead of keeping their smart pointers.
    Lessons = TTesselDataList::Create(this, true);
  }
  // Empties the list but keeps the list object, so Lessons stays valid for the next
  // DefineDataProperties or Add. Only FreeProperties gives up the list itself.
  void ResetProperties() override {
    inherited::ResetProperties();
    Lessons->InternalClear();
  }
  void FreeProperties() override {
    Lessons.reset();
    inherited::FreeProperties();
  }
};

// Called from several places, so registration has to bear being repeated. The image names its
// lessons by class, hence the reader needs TBenchLesson in the registry; the storage class is not
// added because each benchmark creates its storage directly.
void RegisterBenchClasses() {
  RegisterTesselDataObjectsClasses();
  DataClassRegistry().AddClass<TBenchLesson>();
}

// One fixed time for all change and creation stamps. With clock values the storage's image could
// not equal the one WriteRaw produces from plain records.
constexpr TDateTime Stamp = 45500.5;
// Must equal the class name given to VELORA_DATA_CLASS in TBenchLesson, as WriteRaw writes it in
// front of each lesson and each reference.
const UString LessonClass(u"BenchLesson");
const UString Author(u"Planer");

// Builds a repeatable ID from a kind and an index. The kinds in use are 1 for lessons, 2 for their
// Teachers lists, 3 for tags and 4 for the storage's list of lessons, so equal indexes of
// different kinds never collide. The index is stored whole in the last four bytes: index 258 ends
// in 0, 0, 1, 2. The product wraps modulo 2^32, so index 2 gives 1013904226 in the first field.
TGUID GuidOf(std::uint32_t AKind, std::uint32_t AIndex) {
  return TGUID{AIndex * 2654435761u,
               static_cast<std::uint16_t>(AKind),
               0x4ABC,
               {0x8D, 0x11, 0x22, 0x33, static_cast<std::uint8_t>(AIndex >> 24),
                static_cast<std::uint8_t>(AIndex >> 16), static_cast<std::uint8_t>(AIndex >> 8),
                static_cast<std::uint8_t>(AIndex)}};
}

const char16_t* const Subjects[] = {u"Mathematik", u"Deutsch", u"Englisch", u"Biologie",
                                    u"Geschichte", u"Sport",   u"Kunst",    u"Physik"};

// The lesson's values as plain fields: what the raw baseline writes and reads.
struct TLessonRecord {
  TGUID ID{};
  UString Subject;
  UString Note;
  std::int32_t Hours = 0;
  std::int32_t Week = 0;
  double Weight = 0;
  TDateTime Start = 0;
  TGUID Tag{};
  TGUID Partner{};
  TGUID TeachersID{};
  std::vector<TGUID> Teachers;
};

// Every value derives from the index alone, so the same count yields the same records on each run.
// N is unsigned to keep the modulo arithmetic below free of negative values; a count of zero skips
// the loop and with it the divisions by N.
std::vector<TLessonRecord> MakeRecords(std::int32_t ACount) {
  std::vector<TLessonRecord> Records(static_cast<std::size_t>(ACount));
  const auto N = static_cast<std::uint32_t>(ACount);
  for (std::uint32_t I = 0; I < N; ++I) {
    TLessonRecord& R = Records[I];
    R.ID = GuidOf(1, I);
    // Index 9 gives "Deutsch 9b": subject 9 % 8 = 1, digit '5' + 4, letter 'a' + 1.
    R.Subject = UString(Subjects[I % 8]) + u" " + UString(1, static_cast<char16_t>(u'5' + I % 5)) +
                UString(1, static_cast<char16_t>(u'a' + I % 4));
    // Every third note is empty, so the texts include the zero-length case. Index 9 has none,
    // index 10 gets "Raum D".
    R.Note = I % 3 == 0 ? UString()
                        : UString(u"Raum ") + UString(1, static_cast<char16_t>(u'A' + I % 7));
    R.Hours = static_cast<std::int32_t>(1 + I % 6);
    R.Week = static_cast<std::int32_t>(I % 40);
    // Steps of an eighth from 0.5 to 1.625, all exact in a double.
    R.Weight = 0.5 + (I % 10) * 0.125;
    R.Start = Stamp + I % 365;
    R.Tag = GuidOf(3, I);
    // Forward for most, back for every fourth: the reader makes placeholders
    // and fills them when their lessons come.
    R.Partner = GuidOf(1, I % 4 == 0 ? (I + N - 1) % N : (I + 7) % N);
    R.TeachersID = GuidOf(2, I);
    // Both entries are IDs of lessons. With N = 10000, lesson 5 refers to 158 and 5005, so the
    // references spread over the whole list instead of staying near their lesson.
    R.Teachers = {GuidOf(1, (I * 31 + 3) % N), GuidOf(1, (I + N / 2) % N)};
  }
  return Records;
}

// Leaves version and creator alone. For lessons and lists these stay at 0 and empty, just what
// WriteRaw writes for them; MakeStorage sets both for the storage itself.
void SetStamps(TTesselDataAbstractObject& AnObject, UStringView AChangedBy) {
  AnObject.SetChanged(Stamp);
  AnObject.SetChangedBy(UString(AChangedBy));
  AnObject.SetCreated(Stamp);
}

// Works in three passes: create all lessons, link them, then stamp them. Linking needs every
// lesson to be in the registry already, since a partner or teacher may stand later in the list;
// stamping must follow the last change.
TTesselDataPtr<TBenchStorage> MakeStorage(const std::vector<TLessonRecord>& ARecords) {
  RegisterBenchClasses();
  TTesselDataPtr<TBenchStorage> Storage = TBenchStorage::Create();
  std::vector<TBenchLesson*> Lessons;
  Lessons.reserve(ARecords.size());
  for (const TLessonRecord& R : ARecords) {
    TTesselDataPtr<TBenchLesson> Lesson = TBenchLesson::Create(Storage.get(), R.ID);
    Lesson->Subject = R.Subject;
    Lesson->Note = R.Note;
    Lesson->Hours = R.Hours;
    Lesson->Week = R.Week;
    Lesson->Weight = R.Weight;
    Lesson->Start = R.Start;
    Lesson->Tag = R.Tag;
    Lesson->Teachers->SetID(R.TeachersID);
    // The plain pointer is noted before release() hands the lesson to the owning list. It stays
    // usable for the later passes because the storage lives on.
    Lessons.push_back(Lesson.get());
    Storage->Lessons->Add(Lesson.release());
  }
  for (std::size_t I = 0; I < ARecords.size(); ++I) {
    TBenchLesson* const Lesson = Lessons[I];
    // The lookup goes by ID through the storage's registry, which knows the lessons because they
    // were created with the storage as owner. The cast is unchecked and relies on these IDs
    // belonging to lessons only.
    Lesson->Partner =
        static_cast<TBenchLesson*>(Storage->ObjectRegistry().GetObject(ARecords[I].Partner));
    for (const TGUID& Teacher : ARecords[I].Teachers) {
      Lesson->Teachers->Add(
          static_cast<TTesselDataObject*>(Storage->ObjectRegistry().GetObject(Teacher)));
    }
  }
  // The changes above stamped everything with the clock; the image is fixed.
  for (TBenchLesson* Lesson : Lessons) {
    SetStamps(*Lesson, Author);
    SetStamps(*Lesson->Teachers, u"");
  }
  SetStamps(*Storage->Lessons, u"");
  SetStamps(*Storage, u"");
  // Version 3, this creator and file version 1234 appear again as literals in WriteRaw; change
  // them in both places.
  Storage->SetVersion(3);
  Storage->SetCreatedBy(Author);
  Storage->SetFileVersion(1234);
  return Storage;
}

// --- The raw baseline: the same byte image from plain records ----------------------------------

void WriteStamps(TTesselWriter& W, std::int64_t AVersion, UStringView AChangedBy,
                 UStringView ACreatedBy) {
  // The order is version, changed, changed by, created, created by. ReadStamps takes them back in
  // the same order, and nothing in the bytes marks which field is which.
  W.WriteInt64(AVersion);
  W.WriteDouble(Stamp);
  W.WriteString(AChangedBy);
  W.WriteDouble(Stamp);
  W.WriteString(ACreatedBy);
}

// A reference is a presence flag, a class name and an ID, never the lesson's contents. The class
// name can be constant because all references here lead to lessons.
void WriteRef(TTesselWriter& W, const TGUID& AnID) {
  W.WriteBoolean(true);
  W.WriteString(LessonClass);
  W.WriteGuid(AnID);
}

// The layout is the storage's stamps and file version, then the list's ID, stamps and count, then
// the lessons. Each lesson carries its own stamps and, after its partner, the ID, stamps, count
// and references of its Teachers list.
void WriteRaw(TTesselWriter& W, const std::vector<TLessonRecord>& ARecords) {
  WriteStamps(W, 3, u"", Author);
  W.WriteInt64(1234);
  W.WriteGuid(GuidOf(4, 0));
  WriteStamps(W, 0, u"", u"");
  W.WriteLongInt(static_cast<std::int32_t>(ARecords.size()));
  for (const TLessonRecord& R : ARecords) {
    W.WriteBoolean(true);
    W.WriteString(LessonClass);
    W.WriteGuid(R.ID);
    WriteStamps(W, 0, Author, u"");
    W.WriteString(R.Subject);
    W.WriteString(R.Note);
    W.WriteLongInt(R.Hours);
    W.WriteLongInt(R.Week);
    W.WriteDouble(R.Weight);
    W.WriteDateTime(R.Start);
    W.WriteGuid(R.Tag);
    WriteRef(W, R.Partner);
    W.WriteGuid(R.TeachersID);
    WriteStamps(W, 0, u"", u"");
    W.WriteLongInt(static_cast<std::int32_t>(R.Teachers.size()));
    for (const TGUID& Teacher : R.Teachers) {
      WriteRef(W, Teacher);
    }
  }
}

// Receives one block written by WriteStamps; storage, lists and lessons all share this shape.
struct TStampsRecord {
  std::int64_t Version = 0;
  TDateTime Changed = 0;
  UString ChangedBy;
  TDateTime Created = 0;
  UString CreatedBy;
};

// Each value is read in a statement of its own, which fixes the order of the reads.
void ReadStamps(TTesselReader& R, TStampsRecord& AStamps) {
  AStamps.Version = R.ReadInt64();
  AStamps.Changed = R.ReadDouble();
  AStamps.ChangedBy = R.ReadString();
  AStamps.Created = R.ReadDouble();
  AStamps.CreatedBy = R.ReadString();
}

// What the raw reader fills: every value of the image, texts included.
struct TReadLesson {
  UString ClassName;
  TLessonRecord Record;
  TStampsRecord Stamps;
  TStampsRecord ListStamps;
  UString PartnerClass;
  std::vector<UString> TeacherClasses;
};

// When the flag is false nothing more is read and both outputs keep their values. ReadRaw passes
// members of freshly made elements, so an absent reference shows up as an empty class and a
// default ID.
void ReadRef(TTesselReader& R, UString& AClass, TGUID& AnID) {
  if (R.ReadBoolean()) {
    AClass = R.ReadString();
    AnID = R.ReadGuid();
  }
}

// Mirrors WriteRaw call for call. The texts and class names are kept as well, so that the baseline
// pays for building every string.
void ReadRaw(TTesselReader& R, std::vector<TReadLesson>& ALessons) {
  TStampsRecord Stamps;
  ReadStamps(R, Stamps);
  // These values are used nowhere else; DoNotOptimize keeps the compiler from treating them as
  // dead.
  benchmark::DoNotOptimize(R.ReadInt64());
  benchmark::DoNotOptimize(R.ReadGuid());
  ReadStamps(R, Stamps);
  const std::int32_t Count = R.ReadLongInt();
  // Clearing before resizing gives default-constructed elements even if the caller passes a filled
  // vector, which the skips for false flags depend on.
  ALessons.clear();
  ALessons.resize(static_cast<std::size_t>(Count));
  for (TReadLesson& L : ALessons) {
    if (!R.ReadBoolean()) {
      continue;
    }
    L.ClassName = R.ReadString();
    L.Record.ID = R.ReadGuid();
    ReadStamps(R, L.Stamps);
    L.Record.Subject = R.ReadString();
    L.Record.Note = R.ReadString();
    L.Record.Hours = R.ReadLongInt();
    L.Record.Week = R.ReadLongInt();
    L.Record.Weight = R.ReadDouble();
    L.Record.Start = R.ReadDateTime();
    L.Record.Tag = R.ReadGuid();
    ReadRef(R, L.PartnerClass, L.Record.Partner);
    L.Record.TeachersID = R.ReadGuid();
    ReadStamps(R, L.ListStamps);
    const std::int32_t Teachers = R.ReadLongInt();
    L.Record.Teachers.resize(static_cast<std::size_t>(Teachers));
    L.TeacherClasses.resize(static_cast<std::size_t>(Teachers));
    for (std::int32_t I = 0; I < Teachers; ++I) {
      ReadRef(R, L.TeacherClasses[static_cast<std::size_t>(I)],
              L.Record.Teachers[static_cast<std::size_t>(I)]);
    }
  }
}

// --- The documents, made once per size ----------------------------------------------------------

struct TDocument {
  std::vector<TLessonRecord> Records;
  TTesselDataPtr<TBenchStorage> Storage;
  std::vector<std::uint8_t> Image;      // the binary form
  std::vector<std::uint8_t> Compressed; // the compressed stream
};

std::vector<std::uint8_t> BytesOf(TTesselMemoryStream& AStream) {
  return std::vector<std::uint8_t>(AStream.Memory(), AStream.Memory() + AStream.GetSize());
}

// Builds the document for a size on first use and keeps it until the program ends. Benchmarks call
// this before their timing loop, so the work is not measured, and repeated runs of a benchmark
// reuse the result. The returned reference stays valid when another size is added, since the map
// holds pointers to the documents.
const TDocument& Document(std::int32_t ACount) {
  static std::map<std::int32_t, std::unique_ptr<TDocument>> Documents;
  std::unique_ptr<TDocument>& Doc = Documents[ACount];
  if (Doc != nullptr) {
    return *Doc;
  }
  Doc = std::make_unique<TDocument>();
  Doc->Records = MakeRecords(ACount);
  Doc->Storage = MakeStorage(Doc->Records);
  // WriteRaw writes this same ID for the list, so it has to be set before either stream is saved.
  Doc->Storage->Lessons->SetID(GuidOf(4, 0));
  {
    TTesselMemoryStream Stream;
    SaveStorageToBinaryStream(*Doc->Storage, Stream);
    Doc->Image = BytesOf(Stream);
  }
  {
    TTesselMemoryStream Stream;
    SaveStorageToZipStream(*Doc->Storage, Stream);
    Doc->Compressed = BytesOf(Stream);
  }
  TTesselMemoryStream Raw;
  {
    // The inner block ends the writer's life before the bytes are compared.
    TTesselStreamWriter W(Raw, 0);
    WriteRaw(W, Doc->Records);
  }
  // Checks the entire image, not just its size. A difference stops the program, because the raw
  // timings would then no longer describe the same work as the binary ones.
  if (BytesOf(Raw) != Doc->Image) {
    std::fprintf(stderr, "the raw baseline writes other bytes than the binary form\n");
    std::abort();
  }
  return *Doc;
}

std::int32_t CountOf(const benchmark::State& State) {
  return static_cast<std::int32_t>(State.range(0));
}

// Takes the byte count per iteration from the caller and the lesson count from the benchmark
// argument: 10 iterations at 100000 report 1000000 items. Callers pass the size of the
// uncompressed image, also for the compressed forms, so the byte rates can be compared directly.
void Report(benchmark::State& State, std::size_t ABytes) {
  State.SetItemsProcessed(State.iterations() * State.range(0));
  State.SetBytesProcessed(State.iterations() * static_cast<std::int64_t>(ABytes));
}

// --- Writing ------------------------------------------------------------------------------------

void BM_Binary_Write(benchmark::State& State) {
  const TDocument& Doc = Document(CountOf(State));
  TTesselMemoryStream Stream;
  for (auto _ : State) {
    // One stream serves all iterations and is rewound, so each pass writes over the bytes of the
    // one before.
    Stream.SetPosition(0);
    SaveStorageToBinaryStream(*Doc.Storage, Stream);
    benchmark::DoNotOptimize(Stream.Memory());
  }
  Report(State, Doc.Image.size());
}

void RawWrite(benchmark::State& State, std::int32_t ABufferSize) {
  const TDocument& Doc = Document(CountOf(State));
  TTesselMemoryStream Stream;
  for (auto _ : State) {
    Stream.SetPosition(0);
    TTesselStreamWriter W(Stream, ABufferSize);
    WriteRaw(W, Doc.Records);
    // Flushing inside the loop counts the last partly filled buffer in the time and puts all bytes
    // into the stream before its memory is looked at.
    W.FlushBuffer();
    benchmark::DoNotOptimize(Stream.Memory());
  }
  Report(State, Doc.Image.size());
}

void BM_Raw_Write(benchmark::State& State) {
  RawWrite(State, 0);
}

void BM_RawBuffered_Write(benchmark::State& State) {
  RawWrite(State, 65536);
}

void BM_Zip_Write(benchmark::State& State) {
  const TDocument& Doc = Document(CountOf(State));
  TTesselMemoryStream Stream;
  for (auto _ : State) {
    Stream.SetPosition(0);
    SaveStorageToZipStream(*Doc.Storage, Stream);
    benchmark::DoNotOptimize(Stream.Memory());
  }
  Report(State, Doc.Image.size());
}

void BM_Zlib_Deflate(benchmark::State& State) {
  const TDocument& Doc = Document(CountOf(State));
  // compressBound gives the worst-case size for these deflate settings, which lets a single call
  // with Z_FINISH complete.
  std::vector<Bytef> Out(compressBound(static_cast<uLong>(Doc.Image.size())));
  for (auto _ : State) {
    z_stream Z{};
    // Setup and teardown of the deflate state lie inside the loop and are timed with the
    // compression.
    deflateInit2(&Z, 9, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
    // zlib declares the input pointer non-const by default but does not write through it.
    Z.next_in = const_cast<Bytef*>(Doc.Image.data());
    Z.avail_in = static_cast<uInt>(Doc.Image.size());
    Z.next_out = Out.data();
    Z.avail_out = static_cast<uInt>(Out.size());
    if (deflate(&Z, Z_FINISH) != Z_STREAM_END) {
      // There is no early exit here, so deflateEnd still frees the state after a failure.
      State.SkipWithError("deflate did not finish");
    }
    deflateEnd(&Z);
    benchmark::DoNotOptimize(Out.data());
  }
  Report(State, Doc.Image.size());
}

// --- Reading ------------------------------------------------------------------------------------

// Each iteration reads into a new, empty storage; making and freeing it is not timed.
template <class F> void ReadInto(benchmark::State& State, F&& ARead) {
  RegisterBenchClasses();
  for (auto _ : State) {
    State.PauseTiming();
    TTesselDataPtr<TBenchStorage> Storage = TBenchStorage::Create();
    State.ResumeTiming();
    // The callback is entered with the clock running and must return with it running, because the
    // next statement pauses it again.
    ARead(*Storage);
    State.PauseTiming();
    Storage.reset();
    State.ResumeTiming();
  }
}

void BM_Binary_Read(benchmark::State& State) {
  const TDocument& Doc = Document(CountOf(State));
  ReadInto(State, [&](TBenchStorage& AStorage) {
    // Made anew in each iteration, so every read starts at the first byte.
    TReadOnlyMemoryStream Stream(Doc.Image.data(), static_cast<std::int64_t>(Doc.Image.size()));
    LoadStorageFromBinaryStream(AStorage, Stream);
  });
  Report(State, Doc.Image.size());
}

void RawRead(benchmark::State& State, std::int32_t ABufferSize) {
  const TDocument& Doc = Document(CountOf(State));
  std::vector<TReadLesson> Lessons;
  for (auto _ : State) {
    State.PauseTiming();
    // Assigning a new vector frees the previous lessons and their memory while the clock stands.
    // ReadRaw then allocates everything again within the timed part.
    Lessons = std::vector<TReadLesson>();
    State.ResumeTiming();
    TReadOnlyMemoryStream Stream(Doc.Image.data(), static_cast<std::int64_t>(Doc.Image.size()));
    TTesselStreamReader R(Stream, ABufferSize);
    ReadRaw(R, Lessons);
    benchmark::DoNotOptimize(Lessons.data());
  }
  Report(State, Doc.Image.size());
}

void BM_Raw_Read(benchmark::State& State) {
  RawRead(State, 0);
}

void BM_RawBuffered_Read(benchmark::State& State) {
  RawRead(State, 65536);
}

void BM_Zip_Read(benchmark::State& State) {
  const TDocument& Doc = Document(CountOf(State));
  ReadInto(State, [&](TBenchStorage& AStorage) {
    TReadOnlyMemoryStream Stream(Doc.Compressed.data(),
                                 static_cast<std::int64_t>(Doc.Compressed.size()));
    LoadStorageFromZipStream(AStorage, Stream);
  });
  // Counts the bytes after decompression, not the size of the stream that was read.
  Report(State, Doc.Image.size());
}

void BM_Zlib_Inflate(benchmark::State& State) {
  const TDocument& Doc = Document(CountOf(State));
  // The exact image size is enough only because the compressed stream unpacks to no more than
  // that; otherwise inflate could not reach Z_STREAM_END in one call.
  std::vector<Bytef> Out(Doc.Image.size());
  for (auto _ : State) {
    z_stream Z{};
    inflateInit2(&Z, 15);
    Z.next_in = const_cast<Bytef*>(Doc.Compressed.data());
    // The input is the stream saved from the storage, not the output of BM_Zlib_Deflate, so both
    // this and BM_Zip_Read unpack the same bytes.
    Z.avail_in = static_cast<uInt>(Doc.Compressed.size());
    Z.next_out = Out.data();
    Z.avail_out = static_cast<uInt>(Out.size());
    if (inflate(&Z, Z_FINISH) != Z_STREAM_END) {
      State.SkipWithError("inflate did not finish");
    }
    inflateEnd(&Z);
    benchmark::DoNotOptimize(Out.data());
  }
  Report(State, Doc.Image.size());
}

// Reading into a storage that holds the same lessons: every item is known.
void BM_Binary_ReadOverwrite(benchmark::State& State) {
  const TDocument& Doc = Document(CountOf(State));
  ReadInto(State, [&](TBenchStorage& AStorage) {
    // ReadInto has started the clock already, so it is stopped again for the first load, which
    // only fills the storage. The second load, in overwrite mode, is the one measured.
    State.PauseTiming();
    {
      TReadOnlyMemoryStream Stream(Doc.Image.data(), static_cast<std::int64_t>(Doc.Image.size()));
      LoadStorageFromBinaryStream(AStorage, Stream);
    }
    State.ResumeTiming();
    TReadOnlyMemoryStream Stream(Doc.Image.data(), static_cast<std::int64_t>(Doc.Image.size()));
    LoadStorageFromBinaryStream(AStorage, Stream, TTesselDataObjectReaderMode::dormOverwrite);
  });
  Report(State, Doc.Image.size());
}

// --- Building, freeing, clearing ----------------------------------------------------------------

// Lessons made under the list (their owner chain reaches the storage) and added one by one.
void BM_List_AddOwned(benchmark::State& State) {
  RegisterBenchClasses();
  const std::int32_t Count = CountOf(State);
  for (auto _ : State) {
    State.PauseTiming();
    TTesselDataPtr<TBenchStorage> Storage = TBenchStorage::Create();
    TTesselDataList& Lessons = *Storage->Lessons;
    std::vector<TTesselDataPtr<TBenchLesson>> Made;
    Made.reserve(static_cast<std::size_t>(Count));
    for (std::int32_t I = 0; I < Count; ++I) {
      // The smart pointers own the lessons until the timed loop releases them one by one, so
      // creation stays out of the measurement.
      Made.push_back(TBenchLesson::Create(&Lessons));
    }
    State.ResumeTiming();
    for (TTesselDataPtr<TBenchLesson>& Lesson : Made) {
      Lessons.Add(Lesson.release());
    }
    State.PauseTiming();
    // All pointers in Made are empty by now, which leaves the storage's list as the one owner to
    // free the lessons.
    Storage.reset();
    State.ResumeTiming();
  }
  State.SetItemsProcessed(State.iterations() * Count);
}

// Loads a full storage untimed, then times the callback. The smart pointer is passed by reference
// so that the callback can reset it; one that returned with the storage still alive would have its
// destruction timed at the end of the iteration.
template <class F> void Emptying(benchmark::State& State, F&& AnEmpty) {
  const TDocument& Doc = Document(CountOf(State));
  for (auto _ : State) {
    State.PauseTiming();
    TTesselDataPtr<TBenchStorage> Storage = TBenchStorage::Create();
    {
      TReadOnlyMemoryStream Stream(Doc.Image.data(), static_cast<std::int64_t>(Doc.Image.size()));
      LoadStorageFromBinaryStream(*Storage, Stream);
    }
    State.ResumeTiming();
    AnEmpty(Storage);
  }
  State.SetItemsProcessed(State.iterations() * State.range(0));
}

void BM_Storage_Free(benchmark::State& State) {
  Emptying(State, [](TTesselDataPtr<TBenchStorage>& AStorage) { AStorage.reset(); });
}

void BM_Storage_Clear(benchmark::State& State) {
  Emptying(State, [&](TTesselDataPtr<TBenchStorage>& AStorage) {
    AStorage->Clear();
    // Only Clear is to be measured, so the emptied storage is freed with the clock stopped, which
    // is then restarted for the loop.
    State.PauseTiming();
    AStorage.reset();
    State.ResumeTiming();
  });
}

// The two arguments are lesson counts and arrive as State.range(0). Real time makes the reports
// and the choice of iteration count follow the wall clock instead of CPU time.
#define VELORA_STORAGE_BENCH(AName)                                                                \
  BENCHMARK(AName)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()

VELORA_STORAGE_BENCH(BM_Binary_Write);
VELORA_STORAGE_BENCH(BM_Raw_Write);
VELORA_STORAGE_BENCH(BM_RawBuffered_Write);
VELORA_STORAGE_BENCH(BM_Binary_Read);
VELORA_STORAGE_BENCH(BM_Raw_Read);
VELORA_STORAGE_BENCH(BM_RawBuffered_Read);
VELORA_STORAGE_BENCH(BM_Zip_Write);
VELORA_STORAGE_BENCH(BM_Zlib_Deflate);
VELORA_STORAGE_BENCH(BM_Zip_Read);
VELORA_STORAGE_BENCH(BM_Zlib_Inflate);
VELORA_STORAGE_BENCH(BM_Binary_ReadOverwrite);
VELORA_STORAGE_BENCH(BM_List_AddOwned);
VELORA_STORAGE_BENCH(BM_Storage_Free);
VELORA_STORAGE_BENCH(BM_Storage_Clear);

} // namespace
} // namespace velora
