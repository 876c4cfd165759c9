// Rectangular grids as persistent objects: the object matrix, addressed by
// column and row, and the matrix of unsigned 32-bit values, addressed by row and
// column, with its one-line text form.
//
// Both keep their cells in one block, so a grid with no cells costs nothing
// whatever its other dimension says; the number of cells is bounded by
// MaxCellCount. Indexes are checked.
//
// No locking: a matrix belongs to one thread at a time.
#pragma once

#include "foundation/TesselPersistent.h"

#include <cstdint>
#include <vector>

namespace velora {

VELORA_RESOURCESTRING(SColOrRowOutOfRange, u"Col or row out of range");
VELORA_RESOURCESTRING(SMatrixDimensionInvalid,
                      u"Ung\u00FCltige Matrixgr\u00F6\u00DFe (%d Zeilen, %d Spalten).");

// The run-time library's range error.
VELORA_DECLARE_EXCEPTION(ERangeError, Exception);

// A grid of object references, first index the column, second the row. Whether
// the matrix frees its objects is the run-time flag ItemOwner (false after
// construction); a matrix read from a stream owns the objects it read. An object
// may stand in one cell of an owning matrix only.
class TTesselMatrix : public TTesselPersistent {
  VELORA_CLASS(TTesselMatrix, TTesselPersistent)
public:
  static constexpr std::int32_t MaxCellCount = 134217727;

  TTesselMatrix() : TTesselMatrix(0, 0) {}
  // All cells nil, not owning. Negative dimensions or more than MaxCellCount
  // cells raise EArgumentOutOfRangeException (as ChangeDimension does).
  TTesselMatrix(std::int32_t AColCount, std::int32_t ARowCount);
  // Clear, then both dimensions 0.
  ~TTesselMatrix() override;

  std::int32_t GetColCount() const noexcept { return FColCount; }
  // The length of the columns; 0 without columns.
  std::int32_t GetRowCount() const noexcept { return FRowCount; }
  std::int32_t ColCount() const noexcept { return FColCount; }
  std::int32_t RowCount() const noexcept { return FRowCount; }
  bool GetItemOwner() const noexcept { return FItemOwner; }
  void SetItemOwner(bool AValue) noexcept { FItemOwner = AValue; }

  // An owning matrix first frees the objects of the cells that fall away
  // (columns from NewColCount on, rows from NewRowCount on); the cells that
  // remain keep their objects, new cells are nil. Negative dimensions or more
  // than MaxCellCount cells raise EArgumentOutOfRangeException, changing nothing.
  void ChangeDimension(std::int32_t NewColCount, std::int32_t NewRowCount);
  // Every cell becomes nil, its object freed first when the matrix owns it.
  void Clear();
  bool IsEmpty() const noexcept { return FRowCount == 0 || FColCount == 0; }

  // A cell outside the grid raises ERangeError ("Col or row out of range").
  TTesselObject* GetItem(std::int32_t Col, std::int32_t Row) const;
  // The object replaced is not freed.
  void SetItem(std::int32_t Col, std::int32_t Row, TTesselObject* AnItem);

  // Row count and column count, then, unless empty, the cells as objects column
  // after column. A cell object that is not persistent raises EInvalidCast
  // before anything is written.
  void WriteProperties(TTesselObjectWriter& AWriter) const override;
  // The same form, the cells in column-major order; every cell is an owning
  // read. Only a read that succeeds changes the matrix: it frees the objects
  // held before when it owned them, takes the new dimensions and cells and
  // then owns its objects. A negative dimension or more than MaxCellCount
  // cells raise ETesselPersistentError and more cells than the stream can hold
  // ETesselReaderError before any cell is read. Room for the cells grows as
  // they are read. The objects of a read that failed are kept aside, since the
  // reader may still resolve references to them, and freed with the matrix or
  // at its next read.
  void ReadProperties(TTesselObjectReader& AReader) override;

private:
  std::size_t CellIndex(std::int32_t Col, std::int32_t Row) const;
  void FreeRefused() noexcept;

  std::int32_t FColCount = 0;
  std::int32_t FRowCount = 0;
  // Column after column.
  std::vector<TTesselObject*> FItems;
  bool FItemOwner = false;
  // Owned: the objects of the last read that failed.
  std::vector<TTesselObject*> FRefused;
};

// A grid of unsigned 32-bit values, first index the row, second the column.
class TTesselLongWordMatrix : public TTesselPersistent {
  VELORA_CLASS(TTesselLongWordMatrix, TTesselPersistent)
public:
  static constexpr std::int32_t MaxCellCount = TTesselMatrix::MaxCellCount;

  TTesselLongWordMatrix() : TTesselLongWordMatrix(0, 0) {}
  // All cells 0; bad dimensions raise as ChangeDimension does.
  TTesselLongWordMatrix(std::int32_t ARowCount, std::int32_t AColCount);

  std::int32_t GetRowCount() const noexcept { return FRowCount; }
  // The length of the rows; 0 without rows.
  std::int32_t GetColCount() const noexcept { return FColCount; }
  std::int32_t RowCount() const noexcept { return FRowCount; }
  std::int32_t ColCount() const noexcept { return FColCount; }

  // Keeps the values of the cells that remain; new cells are 0. Negative
  // dimensions or more than MaxCellCount cells raise
  // EArgumentOutOfRangeException, changing nothing.
  void ChangeDimension(std::int32_t NewRowCount, std::int32_t NewColCount);
  void Fill(std::uint32_t Value);
  bool IsEmpty() const noexcept { return FRowCount == 0 || FColCount == 0; }

  // A cell outside the grid raises ERangeError ("Col or row out of range").
  std::uint32_t GetValue(std::int32_t Row, std::int32_t Col) const;
  void SetValue(std::int32_t Row, std::int32_t Col, std::uint32_t V);

  // One line of ";"-separated fields: row count, column count, then every value
  // row after row; the empty text for an empty matrix.
  UString GetAsDelimitedText() const;
  // The empty text makes the matrix 0 x 0; a text without a line changes
  // nothing; further lines are ignored. The whole line is checked before the
  // matrix changes: a missing field raises EStringListError, a field that is no
  // number EConvertError, a bad dimension EArgumentOutOfRangeException.
  void SetAsDelimitedText(UStringView AValue);

  // Row count and column count, then the values row after row.
  void WriteProperties(TTesselObjectWriter& AWriter) const override;
  // The same form, checked as the object matrix checks it; a failed read
  // changes nothing. From a source of unknown length the values take room as
  // they arrive.
  void ReadProperties(TTesselObjectReader& AReader) override;

private:
  std::size_t CellIndex(std::int32_t Row, std::int32_t Col) const;
  // Takes a finished block of ARowCount x AColCount values.
  void TakeValues(std::int32_t ARowCount, std::int32_t AColCount,
                  std::vector<std::uint32_t>&& AValues) noexcept;

  std::int32_t FRowCount = 0;
  std::int32_t FColCount = 0;
  // Row after row.
  std::vector<std::uint32_t> FValues;
};

// Registers TTesselMatrix and TTesselLongWordMatrix with the class registry.
void RegisterTesselMatrixClasses();

} // namespace velora
