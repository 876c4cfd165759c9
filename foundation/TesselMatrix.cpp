/*
 * Implements two bounds-checked grids stored as one flat vector: pointers to objects, column after
 * column, and unsigned 32-bit numbers, row after row. Index and argument order differ accordingly,
 * columns first for the objects and rows first for the numbers, while the stream form of both
 * starts with the row count. Resizing, reading and parsing build a new block beside the old one
 * and install it once nothing can fail, so an error leaves dimensions and cells as they were. The
 * object grid also tracks ownership: a flag decides whether its cells are deleted, and objects
 * from a failed read wait in a separate list.
 */
#include "foundation/TesselMatrix.h"

#include "foundation/TesselCSV.h"
#include "foundation/TesselClassReg.h"
#include "foundation/TesselLists.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

namespace velora {

VELORA_IMPLEMENT_CLASS(TTesselMatrix, TTesselPersistent)
VELORA_IMPLEMENT_CLASS(TTesselLongWordMatrix, TTesselPersistent)

namespace {

// The number of cells, after checking the dimensions a caller asked for.
std::size_t CheckedCellCount(std::int32_t ACount1, std::int32_t ACount2) {
  // One factor is widened to 64 bits before multiplying, so two large 32-bit counts cannot
  // overflow: 65536 x 65536 gives 4294967296 and is refused instead of wrapping to 0. A zero count
  // passes with any non-negative partner.
  if (ACount1 < 0 || ACount2 < 0 ||
      std::int64_t{ACount1} * ACount2 > std::int64_t{TTesselMatrix::MaxCellCount}) {
    throw EArgumentOutOfRangeException(SArgumentOutOfRange);
  }
  return static_cast<std::size_t>(std::int64_t{ACount1} * ACount2);
}

// Reads the two dimensions of a stored matrix and checks them against what the
// stream still holds (every cell takes at least four bytes) before anything is
// allocated.
std::size_t ReadDimensions(TTesselObjectReader& AReader, std::int32_t& ARowCount,
                           std::int32_t& AColCount) {
  ARowCount = AReader.ReadLongInt();
  AColCount = AReader.ReadLongInt();
  if (ARowCount < 0 || AColCount < 0) {
    throw ETesselPersistentError(SMatrixDimensionInvalid, {ARowCount, AColCount});
  }
  const std::int64_t Cells = std::int64_t{ARowCount} * AColCount;
  if (Cells > TTesselMatrix::MaxCellCount) {
    throw ETesselPersistentError(SMatrixDimensionInvalid, {ARowCount, AColCount});
  }
  // Runs after the limit check, so a stated size beyond what the stream holds fails before the
  // callers make room for cells.
  AReader.Reader().CheckAvailable(Cells * 4);
  return static_cast<std::size_t>(Cells);
}

[[noreturn]] void CellOutOfRange() {
  throw ERangeError(SColOrRowOutOfRange);
}

// An unsigned 32-bit number by the platform's integer conversion.
std::uint32_t StrToLongWord(const UString& AText) {
  std::int64_t Value = 0;
  // Parsing in 64 bits lets the upper half of the unsigned range through: 4294967295 is accepted,
  // while 4294967296 and -1 raise.
  if (!TryStrToInt64(AText, Value) || Value < 0 || Value > 0xFFFFFFFFll) {
    throw EConvertError(SInvalidInteger, {AText});
  }
  return static_cast<std::uint32_t>(Value);
}

} // namespace

// --- Object matrix -----------------------------------------------------------------------------

TTesselMatrix::TTesselMatrix(std::int32_t AColCount, std::int32_t ARowCount) {
  ChangeDimension(AColCount, ARowCount);
}

// The cells are deleted only if the matrix owns them, the objects of a failed read regardless of
// that flag.
TTesselMatrix::~TTesselMatrix() {
  Clear();
  FreeRefused();
}

void TTesselMatrix::FreeRefused() noexcept {
  for (TTesselObject* Item : FRefused) {
    delete Item;
  }
  FRefused.clear();
}

std::size_t TTesselMatrix::CellIndex(std::int32_t Col, std::int32_t Row) const {
  if (Col < 0 || Col >= FColCount || Row < 0 || Row >= FRowCount) {
    CellOutOfRange();
  }
  // Column-major position: with 3 rows, column 2, row 1 is cell 2 * 3 + 1 = 7. It depends on the
  // current FRowCount, so block and dimensions must change together.
  return static_cast<std::size_t>(Col) * static_cast<std::size_t>(FRowCount) +
         static_cast<std::size_t>(Row);
}

void TTesselMatrix::ChangeDimension(std::int32_t NewColCount, std::int32_t NewRowCount) {
  const std::size_t Cells = CheckedCellCount(NewColCount, NewRowCount);
  if (NewColCount == 0) {
    NewRowCount = 0; // the row count is the length of the first column
  }
  if (NewColCount == FColCount && NewRowCount == FRowCount) {
    return;
  }
  // Allocated before any object is deleted or moved, so running out of memory leaves the matrix
  // intact.
  std::vector<TTesselObject*> NewItems(Cells, nullptr);
  std::size_t Old = 0;
  for (std::int32_t C = 0; C < FColCount; ++C) {
    // Old advances in storage order, column by column, in step with both loops. Shrinking 2
    // columns x 3 rows to 2 x 2 moves old cell 3 (column 1, row 0) to new cell 1 * 2 + 0 = 2, and
    // drops old cells 2 and 5.
    for (std::int32_t R = 0; R < FRowCount; ++R, ++Old) {
      TTesselObject*& Item = FItems[Old];
      if (C < NewColCount && R < NewRowCount) {
        NewItems[static_cast<std::size_t>(C) * static_cast<std::size_t>(NewRowCount) +
                 static_cast<std::size_t>(R)] = Item;
      } else if (FItemOwner) {
        delete Item;
      }
      Item = nullptr;
    }
  }
  FItems = std::move(NewItems);
  FColCount = NewColCount;
  FRowCount = NewRowCount;
}

// Dimensions stay as they are. An object placed in two cells of an owning matrix would be deleted
// twice here.
void TTesselMatrix::Clear() {
  for (TTesselObject*& Item : FItems) {
    if (FItemOwner) {
      delete Item;
    }
    Item = nullptr;
  }
}

TTesselObject* TTesselMatrix::GetItem(std::int32_t Col, std::int32_t Row) const {
  return FItems[CellIndex(Col, Row)];
}

// The old pointer is simply overwritten, so a caller that still needs the replaced object, or has
// to free it, must fetch it with GetItem first.
void TTesselMatrix::SetItem(std::int32_t Col, std::int32_t Row, TTesselObject* AnItem) {
  FItems[CellIndex(Col, Row)] = AnItem;
}

void TTesselMatrix::WriteProperties(TTesselObjectWriter& AWriter) const {
  // Checked before the first byte, so a failure leaves no partial form.
  for (const TTesselObject* Item : FItems) {
    if (Item != nullptr && !Item->Is<TTesselPersistent>()) {
      throw EInvalidCast(SInvalidCast);
    }
  }
  AWriter.WriteLongInt(FRowCount);
  AWriter.WriteLongInt(FColCount);
  if (IsEmpty()) {
    return;
  }
  for (const TTesselObject* Item : FItems) {
    // The cast relies on the loop at the top having accepted every non-null cell; null cells are
    // passed on as null.
    AWriter.WriteObject(static_cast<const TTesselPersistent*>(Item));
  }
}

void TTesselMatrix::ReadProperties(TTesselObjectReader& AReader) {
  // Must come first: the swap in the handler needs FRefused empty, or the older objects would end
  // up in the local vector and leak.
  FreeRefused();
  std::int32_t NewRowCount = 0;
  std::int32_t NewColCount = 0;
  const std::size_t Cells = ReadDimensions(AReader, NewRowCount, NewColCount);
  // A cell is an object that may hold more objects, matrices among them, so
  // room is made for the cells read rather than for the cells stated. Room
  // for the next cell is there before it is read: every object read has its
  // place at once, and a failure hands them all to FRefused without needing
  // memory.
  std::vector<TTesselObject*> NewItems;
  try {
    for (std::size_t I = 0; I < Cells; ++I) {
      if (NewItems.size() == NewItems.capacity()) {
        // Capacity doubles from 16 and is capped at the total: 40 cells take steps of 16, 32 and
        // 40.
        NewItems.reserve(std::min(Cells, std::max<std::size_t>(16, NewItems.capacity() * 2)));
      }
      NewItems.push_back(AReader.ReadObject().release());
    }
  } catch (...) {
    FRefused.swap(NewItems);
    throw;
  }
  // Clear has to run while FItemOwner still describes the old cells; the flag is set to true only
  // after the new ones are in place.
  Clear();
  FItems.swap(NewItems);
  FColCount = NewColCount;
  FRowCount = NewColCount == 0 ? 0 : NewRowCount;
  FItemOwner = true;
}

// --- 32-bit matrix -----------------------------------------------------------------------------

TTesselLongWordMatrix::TTesselLongWordMatrix(std::int32_t ARowCount, std::int32_t AColCount) {
  ChangeDimension(ARowCount, AColCount);
}

std::size_t TTesselLongWordMatrix::CellIndex(std::int32_t Row, std::int32_t Col) const {
  if (Row < 0 || Row >= FRowCount || Col < 0 || Col >= FColCount) {
    CellOutOfRange();
  }
  // Row-major position: with 4 columns, row 2, column 1 is cell 2 * 4 + 1 = 9.
  return static_cast<std::size_t>(Row) * static_cast<std::size_t>(FColCount) +
         static_cast<std::size_t>(Col);
}

void TTesselLongWordMatrix::TakeValues(std::int32_t ARowCount, std::int32_t AColCount,
                                       std::vector<std::uint32_t>&& AValues) noexcept {
  FValues = std::move(AValues);
  FRowCount = ARowCount;
  FColCount = ARowCount == 0 ? 0 : AColCount; // the column count is the length of the first row
}

void TTesselLongWordMatrix::ChangeDimension(std::int32_t NewRowCount, std::int32_t NewColCount) {
  const std::size_t Cells = CheckedCellCount(NewRowCount, NewColCount);
  // Normalised before the comparison, so asking an empty 0 x 0 matrix for 0 x 7 counts as no
  // change.
  if (NewRowCount == 0) {
    NewColCount = 0;
  }
  if (NewRowCount == FRowCount && NewColCount == FColCount) {
    return;
  }
  std::vector<std::uint32_t> NewValues(Cells, 0);
  const std::int32_t KeptRows = std::min(FRowCount, NewRowCount);
  const std::int32_t KeptCols = std::min(FColCount, NewColCount);
  for (std::int32_t R = 0; R < KeptRows; ++R) {
    for (std::int32_t C = 0; C < KeptCols; ++C) {
      // The target index uses the new row length while CellIndex still uses the old one, so the
      // members may change only after the loop. Going from 2 x 3 to 3 x 2, the value at row 1,
      // column 1 moves from index 4 to index 3.
      NewValues[static_cast<std::size_t>(R) * static_cast<std::size_t>(NewColCount) +
                static_cast<std::size_t>(C)] = FValues[CellIndex(R, C)];
    }
  }
  TakeValues(NewRowCount, NewColCount, std::move(NewValues));
}

void TTesselLongWordMatrix::Fill(std::uint32_t Value) {
  std::fill(FValues.begin(), FValues.end(), Value);
}

std::uint32_t TTesselLongWordMatrix::GetValue(std::int32_t Row, std::int32_t Col) const {
  return FValues[CellIndex(Row, Col)];
}

void TTesselLongWordMatrix::SetValue(std::int32_t Row, std::int32_t Col, std::uint32_t V) {
  FValues[CellIndex(Row, Col)] = V;
}

UString TTesselLongWordMatrix::GetAsDelimitedText() const {
  // A matrix of 5 rows and no columns also gives the empty text, so its row count survives the
  // stream form but not this one.
  if (IsEmpty()) {
    return UString();
  }
  TMemoryStream Stream;
  {
    // The inner block destroys the writer before the stream's memory is read. A 2 x 2 matrix
    // holding 1 to 4 gives the fields 2, 2, 1, 2, 3, 4.
    TTesselCSVWriter Writer(Stream, &TEncoding::UTF8());
    Writer.WriteValue(IntToStr(FRowCount));
    Writer.WriteValue(IntToStr(FColCount));
    for (const std::uint32_t V : FValues) {
      Writer.WriteValue(UIntToStr(V));
    }
  }
  return FromUtf8(std::string_view(reinterpret_cast<const char*>(Stream.Memory()),
                                   static_cast<std::size_t>(Stream.GetSize())));
}

void TTesselLongWordMatrix::SetAsDelimitedText(UStringView AValue) {
  if (AValue.empty()) {
    ChangeDimension(0, 0);
    return;
  }
  // Declared before the stream that is given its data pointer, so the bytes outlive it.
  const std::string Bytes = ToUtf8(AValue);
  TReadOnlyMemoryStream Stream(Bytes.data(), static_cast<std::int64_t>(Bytes.size()));
  std::unique_ptr<TStringList> Line;
  {
    TTesselCSVReader Reader(Stream, &TEncoding::UTF8());
    if (!Reader.ReadLine(Line)) {
      return;
    }
  }
  const std::int32_t NewRowCount = StrToInt(Line->Get(0));
  const std::int32_t NewColCount = StrToInt(Line->Get(1));
  const std::size_t Cells = CheckedCellCount(NewRowCount, NewColCount);
  // The first missing field is reported as the string list reports it.
  if (static_cast<std::size_t>(Line->Count()) - 2 < Cells) {
    throw EStringListError(SListIndexError, {Line->Count()});
  }
  std::vector<std::uint32_t> NewValues(Cells, 0);
  for (std::size_t I = 0; I < Cells; ++I) {
    NewValues[I] = StrToLongWord(Line->Get(static_cast<std::int32_t>(I + 2)));
  }
  // Reached only when every field has converted, so a bad last value leaves the old matrix
  // untouched.
  TakeValues(NewRowCount, NewColCount, std::move(NewValues));
}

// An empty matrix needs no special case, since FValues then holds nothing and just the two counts
// are written.
void TTesselLongWordMatrix::WriteProperties(TTesselObjectWriter& AWriter) const {
  AWriter.WriteLongInt(FRowCount);
  AWriter.WriteLongInt(FColCount);
  for (const std::uint32_t V : FValues) {
    AWriter.WriteLongWord(V);
  }
}

void TTesselLongWordMatrix::ReadProperties(TTesselObjectReader& AReader) {
  std::int32_t NewRowCount = 0;
  std::int32_t NewColCount = 0;
  const std::size_t Cells = ReadDimensions(AReader, NewRowCount, NewColCount);
  std::vector<std::uint32_t> NewValues;
  NewValues.reserve(AReader.Reader().ReservableCount(static_cast<std::int64_t>(Cells), 4));
  // The values collect in a local vector, so an exception from the reader discards them and leaves
  // the members alone.
  for (std::size_t I = 0; I < Cells; ++I) {
    NewValues.push_back(AReader.ReadLongWord());
  }
  TakeValues(NewRowCount, NewColCount, std::move(NewValues));
}

void RegisterTesselMatrixClasses() {
  ClassRegistry().AddClass(TTesselMatrix::StaticClass());
  ClassRegistry().AddClass(TTesselLongWordMatrix::StaticClass());
}

} // namespace velora
