/*
 * Exercises two matrices, one of unsigned 32-bit values and one of object cells, through indexing,
 * resizing, text form, binary form and ownership. Small helpers save a matrix to bytes, load it
 * from bytes and spell out the expected stream as hex, so a layout can be compared exactly or a
 * damaged stream built by hand. The value matrix takes row before column, the object matrix column
 * before row, yet both streams begin with the row count. Object tests share a static count of live
 * cells, which the fixture resets before a test and requires to be zero afterwards.
 */
#include "foundation/TesselMatrix.h"

#include "AllocationTestSupport.h"
#include "foundation/TesselCSV.h"
#include "foundation/TesselClassReg.h"
#include "foundation/TesselLists.h"
#include "foundation/TesselStringList.h"
#include "support/TestSupport.h"

namespace velora {
namespace matrixtest {

// A persistent cell object with a tag that counts its live instances.
class TMatrixCell : public TTesselPersistent {
  VELORA_CLASS(TMatrixCell, TTesselPersistent)
public:
  // Shared by all cells and changed only by the two constructors and the destructor. A leak leaves
  // it too high and a double release too low, so tests can check ownership by number.
  static inline int Live = 0;
  TMatrixCell() { ++Live; }
  explicit TMatrixCell(UString ATag) : FTag(std::move(ATag)) { ++Live; }
  ~TMatrixCell() override { --Live; }
  const UString& GetTag() const { return FTag; }
  void SetTag(const UString& A) { FTag = A; }
  static void DefineProperties(TTesselPropertyCatalogue& AList) {
    // Publishing the tag as a property is what carries it through the stream; the expected bytes
    // in CellHex hold it right after the class name.
    AList.Add(u"Tag", &TMatrixCell::GetTag, &TMatrixCell::SetTag);
  }

private:
  UString FTag;
};

// Not persistent: a matrix holding it cannot be written.
class TPlainCell : public TTesselObject {
  VELORA_CLASS(TPlainCell, TTesselObject)
};

VELORA_IMPLEMENT_CLASS(TMatrixCell, TTesselPersistent)
VELORA_IMPLEMENT_CLASS(TPlainCell, TTesselObject)

template <class E, class F> void ExpectError(F AAction, std::u16string_view AMessage) {
  // Only an exception of type E, or one derived from it, is caught and its message compared.
  // Another type leaves the helper and fails the test through the framework.
  try {
    AAction();
    ADD_FAILURE() << "no exception";
  } catch (const E& Error) {
    EXPECT_EQ(Error.Message(), AMessage);
  }
}

std::vector<std::uint8_t> Saved(const TTesselPersistent& AnObject) {
  TTesselMemoryStream Stream;
  AnObject.SaveToStream(Stream);
  // The bytes are copied out because the stream, and the memory it exposes, ends with this
  // function.
  return std::vector<std::uint8_t>(Stream.Memory(), Stream.Memory() + Stream.GetSize());
}

void Load(TTesselPersistent& AnObject, const std::vector<std::uint8_t>& AData) {
  // The stream reads directly from AData, which has to stay alive and unchanged until the load
  // returns.
  TReadOnlyMemoryStream Stream(AData.data(), static_cast<std::int64_t>(AData.size()));
  AnObject.LoadFromStream(Stream);
}

// A String as written: count, then the UTF-16 code units.
std::string StrHex(std::u16string_view AText) {
  std::vector<std::uint8_t> B;
  const auto N = static_cast<std::uint32_t>(AText.size());
  for (int I = 0; I < 4; ++I) {
    // Lowest byte first. For "a" the count gives 01 00 00 00 and the one code unit gives 61 00.
    B.push_back(static_cast<std::uint8_t>(N >> (8 * I)));
  }
  for (const char16_t C : AText) {
    B.push_back(static_cast<std::uint8_t>(C));
    B.push_back(static_cast<std::uint8_t>(C >> 8));
  }
  return ToHex(B);
}

// A cell object as the object writer puts it at its first occurrence.
std::string CellHex(int AnIdentity, std::u16string_view ATag) {
  // The identity is pasted behind a "0" to form one byte, so only 1 to 9 work here. Passing it
  // through hex and ToHex gives the same spacing as ToHex of a saved matrix, which lets the
  // results be compared as text.
  return ToHex(hex("0" + std::to_string(AnIdentity) + " 00 00 00")) + " " + StrHex(u"TMatrixCell") +
         " " + StrHex(ATag);
}

UString Tag(const TTesselMatrix& AMatrix, std::int32_t Col, std::int32_t Row) {
  // The cast is unchecked, so this helper and Tags may only be used on matrices whose cells are
  // TMatrixCell or nil.
  const auto* Cell = static_cast<const TMatrixCell*>(AMatrix.GetItem(Col, Row));
  return Cell == nullptr ? UString(u"-") : Cell->GetTag();
}

// The tags column after column, columns separated by "|".
UString Tags(const TTesselMatrix& AMatrix) {
  UString R;
  for (std::int32_t C = 0; C < AMatrix.ColCount(); ++C) {
    if (C > 0) {
      R += u'|';
    }
    // An empty cell shows as "-", so a matrix of two columns and two rows with nothing in it reads
    // "--|--".
    for (std::int32_t Row = 0; Row < AMatrix.RowCount(); ++Row) {
      R += Tag(AMatrix, C, Row);
    }
  }
  return R;
}

class Matrix : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterTesselMatrixClasses();
    // Reading creates cells from the class name in the stream, so the class has to be registered
    // before a test loads one.
    ClassRegistry().AddClass(TMatrixCell::StaticClass());
    TMatrixCell::Live = 0;
  }
  // Runs after the test body has returned, when its local cells and matrices are already
  // destroyed; a remaining count means a cell was not freed.
  void TearDown() override { EXPECT_EQ(TMatrixCell::Live, 0); }
};

// --- 32-bit matrix -------------------------------------------------------------------------------

TEST_F(Matrix, LongWordMatrixChecksEveryIndex) {
  TTesselLongWordMatrix M(2, 3);
  EXPECT_EQ(M.RowCount(), 2);
  EXPECT_EQ(M.ColCount(), 3);
  for (std::int32_t R = 0; R < 2; ++R) {
    for (std::int32_t C = 0; C < 3; ++C) {
      EXPECT_EQ(M.GetValue(R, C), 0u);
    }
  }
  // Pairs of row and column, each just past one edge. With 2 rows and 3 columns, {2, 0} would be
  // accepted if the two bounds were swapped.
  const std::pair<std::int32_t, std::int32_t> Outside[] = {{2, 0}, {0, 3}, {-1, 0}, {0, -1}};
  for (const auto& Cell : Outside) {
    // Named copies: clang 14 cannot capture structured bindings in a lambda.
    const std::int32_t R = Cell.first;
    const std::int32_t C = Cell.second;
    ExpectError<ERangeError>([&] { M.GetValue(R, C); }, u"Col or row out of range");
    ExpectError<ERangeError>([&] { M.SetValue(R, C, 1); }, u"Col or row out of range");
  }
}

TEST_F(Matrix, LongWordMatrixResizesKeepingValues) {
  TTesselLongWordMatrix M(2, 2);
  M.SetValue(0, 0, 1);
  M.SetValue(0, 1, 2);
  M.SetValue(1, 0, 3);
  M.SetValue(1, 1, 4);
  // Values keep their row and column, not their place in a flat sequence: the 3 at row 1, column 0
  // stays there, column 1 with 2 and 4 is dropped, and the new row 2 holds 0.
  M.ChangeDimension(3, 1);
  EXPECT_EQ(M.GetAsDelimitedText(), u"3;1;1;3;0");
  // Growing back to three columns does not bring the dropped values back; the new cells are 0.
  M.ChangeDimension(2, 3);
  EXPECT_EQ(M.GetAsDelimitedText(), u"2;3;1;0;0;3;0;0");
  M.Fill(7);
  EXPECT_EQ(M.GetAsDelimitedText(), u"2;3;7;7;7;7;7;7");
  // The column count is the length of the first row: none without rows.
  M.ChangeDimension(0, 5);
  EXPECT_EQ(M.ColCount(), 0);
  EXPECT_TRUE(M.IsEmpty());
  M.ChangeDimension(4, 0);
  EXPECT_EQ(M.RowCount(), 4);
  EXPECT_TRUE(M.IsEmpty());
  EXPECT_EQ(M.GetAsDelimitedText(), u"");

  ExpectError<EArgumentOutOfRangeException>([&] { M.ChangeDimension(-1, 2); },
                                            u"Argument is out of range.");
  // Each dimension is acceptable alone, but the product is 10,000,000,000 cells, more than 32 bits
  // can count, so the product must be checked too.
  ExpectError<EArgumentOutOfRangeException>([&] { M.ChangeDimension(100000, 100000); },
                                            u"Argument is out of range.");
  EXPECT_EQ(M.RowCount(), 4);
}

TEST_F(Matrix, LongWordMatrixTextForm) {
  TTesselLongWordMatrix M(2, 3);
  for (std::int32_t I = 0; I < 6; ++I) {
    // Fills row by row: I = 4 gives row 1, column 1 and the value 5. The text form lists rows,
    // columns and then the values in this same order.
    M.SetValue(I / 3, I % 3, static_cast<std::uint32_t>(I + 1));
  }
  EXPECT_EQ(M.GetAsDelimitedText(), u"2;3;1;2;3;4;5;6");

  TTesselLongWordMatrix One(1, 1);
  // The largest unsigned 32-bit value; a conversion through a signed integer would not bring it
  // back.
  One.SetValue(0, 0, 4294967295u);
  EXPECT_EQ(One.GetAsDelimitedText(), u"1;1;4294967295");
  TTesselLongWordMatrix Back;
  Back.SetAsDelimitedText(u"1;1;4294967295");
  EXPECT_EQ(Back.GetValue(0, 0), 4294967295u);

  // Further lines are ignored; a text without a line changes nothing.
  Back.SetAsDelimitedText(u"1;2;5;6\r\n9;9");
  EXPECT_EQ(Back.GetAsDelimitedText(), u"1;2;5;6");
  Back.SetAsDelimitedText(u"\r\n");
  EXPECT_EQ(Back.GetAsDelimitedText(), u"1;2;5;6");
  Back.SetAsDelimitedText(u"");
  EXPECT_EQ(Back.RowCount(), 0);
  EXPECT_EQ(Back.ColCount(), 0);
}

TEST_F(Matrix, LongWordMatrixTextSetterChangesNothingWhenItFails) {
  enum class TError { List, Convert, Range, CSV };
  // Fields are counted from 0. In "2;2;1;2;3" the fields 0 to 4 exist and the fourth value would
  // be field 5, the index in the message. The two large cases differ: 10000 by 10000 passes the
  // limit on cells and fails for lack of values, while 100000 by 100000 already breaks the limit.
  const struct TCase {
    UString Text;
    TError Error;
    UString Message; // empty: not compared
  } Cases[] = {
      // A missing value is reported as the string list reports the index.
      {u"2;2;1;2;3", TError::List, u"Listenindex \u00FCberschreitet das Maximum (5)"},
      {u"1", TError::List, u"Listenindex \u00FCberschreitet das Maximum (1)"},
      {u"1;2;1;", TError::List, u""},
      // Many cells promised, none given: refused before anything is allocated.
      {u"10000;10000;1", TError::List, u""},
      {u"2;x;1", TError::Convert, u"'x' ist kein g\u00FCltiger Integerwert."},
      {u"1;2;1;-1", TError::Convert, u"'-1' ist kein g\u00FCltiger Integerwert."},
      {u"1;2;1;4294967296", TError::Convert, u""},
      {u"-1;2", TError::Range, u"Argument is out of range."},
      {u"100000;100000", TError::Range, u""},
      {u"1;2;3;4\"5", TError::CSV, u""},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(ToUtf8(Case.Text));
    TTesselLongWordMatrix M;
    // Known content is set first, so that the comparison after the failure can show a partial
    // change of either dimensions or values.
    M.SetAsDelimitedText(u"1;2;8;9");
    try {
      M.SetAsDelimitedText(Case.Text);
      ADD_FAILURE() << "no exception";
    } catch (const Exception& E) {
      // The catch takes the common base, and the cast then checks the exact kind of failure, so a
      // wrong type is reported with its own text.
      switch (Case.Error) {
      case TError::List:
        EXPECT_NE(dynamic_cast<const EStringListError*>(&E), nullptr) << E.what();
        break;
      case TError::Convert:
        EXPECT_NE(dynamic_cast<const EConvertError*>(&E), nullptr) << E.what();
        break;
      case TError::Range:
        EXPECT_NE(dynamic_cast<const EArgumentOutOfRangeException*>(&E), nullptr) << E.what();
        break;
      case TError::CSV:
        EXPECT_NE(dynamic_cast<const ETesselCSVReaderError*>(&E), nullptr) << E.what();
        break;
      }
      if (!Case.Message.empty()) {
        EXPECT_EQ(E.Message(), Case.Message);
      }
    }
    EXPECT_EQ(M.GetAsDelimitedText(), u"1;2;8;9");
  }
}

TEST_F(Matrix, LongWordMatrixPersistentForm) {
  TTesselLongWordMatrix M(2, 3);
  for (std::int32_t I = 0; I < 6; ++I) {
    M.SetValue(I / 3, I % 3, static_cast<std::uint32_t>(I + 1));
  }
  // The last value has all bits set, to show that the full unsigned range survives the stream.
  M.SetValue(1, 2, 0xFFFFFFFFu);
  const std::vector<std::uint8_t> Bytes = Saved(M);
  // Row count, column count, then the values row after row, each as four bytes with the lowest
  // first.
  EXPECT_EQ(ToHex(Bytes), "02 00 00 00 03 00 00 00 01 00 00 00 02 00 00 00 03 00 00 00 "
                          "04 00 00 00 05 00 00 00 FF FF FF FF");
  TTesselLongWordMatrix Back(1, 1);
  Load(Back, Bytes);
  EXPECT_EQ(Back.RowCount(), 2);
  EXPECT_EQ(Back.ColCount(), 3);
  EXPECT_EQ(Back.GetAsDelimitedText(), u"2;3;1;2;3;4;5;4294967295");

  const std::unique_ptr<TTesselPersistent> Copy = M.Clone();
  EXPECT_EQ(static_cast<TTesselLongWordMatrix&>(*Copy).GetAsDelimitedText(),
            M.GetAsDelimitedText());
}

// Dimensions read from a stream are checked before anything is allocated; a
// refused stream leaves the matrix as it was.
TEST_F(Matrix, StoredDimensionsAreChecked) {
  // Dimensions are signed: FF FF FF FF is -1 and FE FF FF FF is -2. Negative or excessive
  // dimensions are a persistence error, while acceptable ones with too few bytes behind them are a
  // reader error. 00 10 00 00 is 4096, and 4096 times 4096 gives 16,777,216 cells.
  struct TCase {
    const char* Bytes;
    bool Persistent; // ETesselPersistentError, else ETesselReaderError
  } Cases[] = {
      {"FF FF FF FF 01 00 00 00", true},
      {"01 00 00 00 FE FF FF FF", true},
      {"FF FF FF 7F FF FF FF 7F", true},                          // beyond the cell bound
      {"00 10 00 00 00 10 00 00", false},                         // 16 M cells in no bytes
      {"02 00 00 00 02 00 00 00 01 00 00 00 02 00 00 00", false}, // half the values
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Bytes);
    TTesselLongWordMatrix M(1, 1);
    M.SetValue(0, 0, 5);
    if (Case.Persistent) {
      EXPECT_THROW(Load(M, hex(Case.Bytes)), ETesselPersistentError);
    } else {
      EXPECT_THROW(Load(M, hex(Case.Bytes)), ETesselReaderError);
    }
    EXPECT_EQ(M.GetAsDelimitedText(), u"1;1;5");

    // The same bytes go to the object matrix. In the last case it finds identity 1 and then a
    // class name of two characters that never arrive, so it ends in a reader error as well.
    TTesselMatrix Objects(1, 1);
    if (Case.Persistent) {
      EXPECT_THROW(Load(Objects, hex(Case.Bytes)), ETesselPersistentError);
    } else {
      EXPECT_THROW(Load(Objects, hex(Case.Bytes)), ETesselReaderError);
    }
    EXPECT_EQ(Objects.ColCount(), 1);
  }
  // Without cells a dimension costs nothing.
  TTesselLongWordMatrix Flat;
  // The largest signed row count is accepted because zero columns make the product zero.
  Load(Flat, hex("FF FF FF 7F 00 00 00 00"));
  EXPECT_EQ(Flat.RowCount(), 2147483647);
  EXPECT_TRUE(Flat.IsEmpty());
}

// --- Object matrix -------------------------------------------------------------------------------

TEST_F(Matrix, ObjectMatrixDoesNotOwnByDefault) {
  // The cells live on the stack and are declared before the matrix, so they outlive it; a matrix
  // that freed them would corrupt the test.
  TMatrixCell A(u"a");
  TMatrixCell B(u"b");
  TTesselMatrix M(2, 2);
  EXPECT_FALSE(M.GetItemOwner());
  M.SetItem(0, 0, &A);
  M.SetItem(1, 1, &B);
  M.Clear();
  EXPECT_EQ(Tags(M), u"--|--");
  EXPECT_EQ(TMatrixCell::Live, 2);
  M.SetItem(1, 0, &A);
  // The cell at column 1, row 0 falls away here, yet A must survive.
  M.ChangeDimension(1, 1); // not owning: nothing freed
  EXPECT_EQ(TMatrixCell::Live, 2);
}

TEST_F(Matrix, ObjectMatrixChecksEveryIndex) {
  TTesselMatrix M(2, 3);
  EXPECT_EQ(M.ColCount(), 2);
  EXPECT_EQ(M.RowCount(), 3);
  const std::pair<std::int32_t, std::int32_t> Outside[] = {{2, 0}, {0, 3}, {-1, 0}, {0, -1}};
  for (const auto& Cell : Outside) {
    const std::int32_t C = Cell.first;
    const std::int32_t R = Cell.second;
    ExpectError<ERangeError>([&] { M.GetItem(C, R); }, u"Col or row out of range");
    ExpectError<ERangeError>([&] { M.SetItem(C, R, nullptr); }, u"Col or row out of range");
  }
  // The row count is the length of the first column: none without columns.
  M.ChangeDimension(0, 3);
  EXPECT_EQ(M.RowCount(), 0);
  EXPECT_THROW(M.ChangeDimension(2, -1), EArgumentOutOfRangeException);
}

TEST_F(Matrix, OwningObjectMatrixFreesTheCellsThatFallAway) {
  TTesselMatrix M(3, 3);
  // Ownership is switched on before the cells are filled, as the matrix is the only holder of the
  // objects created below.
  M.SetItemOwner(true);
  const char16_t* Names[] = {u"a", u"b", u"c", u"d", u"e", u"f", u"g", u"h", u"i"};
  for (std::int32_t C = 0; C < 3; ++C) {
    for (std::int32_t R = 0; R < 3; ++R) {
      M.SetItem(C, R, new TMatrixCell(Names[C * 3 + R]));
    }
  }
  // Of nine cells a, b, d and e remain; c, f, g, h and i lie outside the new bounds and are freed,
  // which leaves four alive.
  M.ChangeDimension(2, 2);
  EXPECT_EQ(TMatrixCell::Live, 4);
  EXPECT_EQ(Tags(M), u"ab|de");
  M.ChangeDimension(3, 2); // new cells are nil
  EXPECT_EQ(Tags(M), u"ab|de|--");
  // Clear frees the four remaining objects but keeps the dimensions, so three columns are still
  // there.
  M.Clear();
  EXPECT_EQ(TMatrixCell::Live, 0);
  EXPECT_EQ(M.ColCount(), 3);
}

TEST_F(Matrix, ObjectMatrixPersistentFormIsColumnAfterColumn) {
  TMatrixCell A(u"a");
  TMatrixCell B(u"b");
  TMatrixCell C(u"c");
  TTesselMatrix M(2, 2);
  M.SetItem(0, 0, &A);
  M.SetItem(0, 1, &B);
  M.SetItem(1, 0, &C);
  // Identities count up from 1 in writing order, and the empty cell is a bare identity of 0
  // without class name or properties.
  EXPECT_EQ(ToHex(Saved(M)), "02 00 00 00 02 00 00 00 " + CellHex(1, u"a") + " " +
                                 CellHex(2, u"b") + " " + CellHex(3, u"c") + " 00 00 00 00");
  // An empty matrix writes its dimensions alone.
  EXPECT_EQ(ToHex(Saved(TTesselMatrix(3, 0))), "00 00 00 00 03 00 00 00");
}

TEST_F(Matrix, ObjectMatrixReadBackOwnsItsObjects) {
  // The array elements are built in place without copies, so the live count rises by exactly five.
  TMatrixCell Cells[5] = {TMatrixCell(u"a"), TMatrixCell(u"b"), TMatrixCell(u"c"),
                          TMatrixCell(u"d"), TMatrixCell(u"e")};
  TTesselMatrix M(3, 2);
  for (int I = 0; I < 5; ++I) {
    // Five cells fill three columns of two: I = 3 lands in column 1, row 1, and column 2, row 1
    // stays empty, which gives the trailing "-".
    M.SetItem(I / 2, I % 2, &Cells[I]);
  }
  {
    const std::unique_ptr<TTesselPersistent> Copy = M.Clone();
    const auto& Back = static_cast<const TTesselMatrix&>(*Copy);
    EXPECT_EQ(Back.ColCount(), 3);
    EXPECT_EQ(Back.RowCount(), 2);
    EXPECT_EQ(Tags(Back), u"ab|cd|e-");
    // The source does not own its cells, but the copy must, because nothing else holds the objects
    // created for it.
    EXPECT_TRUE(Back.GetItemOwner());
    EXPECT_EQ(TMatrixCell::Live, 10);
  }
  EXPECT_EQ(TMatrixCell::Live, 5); // the copy freed what it read

  // Reading into an owning matrix frees what it held before.
  TTesselMatrix Target(1, 1);
  Target.SetItemOwner(true);
  Target.SetItem(0, 0, new TMatrixCell(u"old"));
  Load(Target, Saved(M));
  EXPECT_EQ(Tags(Target), u"ab|cd|e-");
  // Five originals and five objects read; an unfreed "old" would make it eleven.
  EXPECT_EQ(TMatrixCell::Live, 10);
}

TEST_F(Matrix, ObjectMatrixRefusesWhatItCannotWriteOrOwn) {
  TPlainCell Plain;
  TTesselMatrix M(1, 2);
  M.SetItem(0, 1, &Plain);
  TTesselMemoryStream Stream;
  ExpectError<EInvalidCast>([&] { M.SaveToStream(Stream); }, u"Ung\u00FCltige Typumwandlung");
  // The unsuitable cell is the second one, yet neither the dimensions nor the empty first cell
  // reach the stream.
  EXPECT_EQ(Stream.GetSize(), 0);

  // One object in two cells would be freed twice: the second owning read is
  // refused, and the matrix stays as it was.
  TMatrixCell Kept(u"k");
  TTesselMatrix Twice(1, 1);
  Twice.SetItem(0, 0, &Kept);
  // One row and two columns. The second cell is only the identity 1 again, which refers back to
  // the object already read and so needs no class name.
  const std::string Shared = "01 00 00 00 02 00 00 00 " + CellHex(1, u"a") + " 01 00 00 00";
  ExpectError<ETesselPersistentError>(
      [&] { Load(Twice, hex(Shared)); },
      u"Das Objekt 1 ist im Datenstrom mehrfach als Besitz angegeben.");
  EXPECT_EQ(Tags(Twice), u"k");
  EXPECT_FALSE(Twice.GetItemOwner());

  // Neither does a class that is not registered or a truncated stream change it.
  TTesselMatrix Cut;
  // Two rows are promised and one cell follows.
  EXPECT_THROW(Load(Cut, hex("02 00 00 00 01 00 00 00 " + CellHex(1, u"a"))), ETesselReaderError);
  EXPECT_TRUE(Cut.IsEmpty());
  EXPECT_EQ(Cut.ColCount(), 0);
  TTesselMatrix Unknown;
  EXPECT_THROW(Load(Unknown, hex("01 00 00 00 01 00 00 00 01 00 00 00 " + StrHex(u"TNoSuch"))),
               ETesselPersistentError);
}

TEST_F(Matrix, AFailedReadLeavesTheMatrixAsItWas) {
  TTesselMatrix Target(1, 2);
  Target.SetItemOwner(true);
  Target.SetItem(0, 0, new TMatrixCell(u"x"));
  Target.SetItem(0, 1, new TMatrixCell(u"y"));
  // Three columns of two rows, cut after the third cell.
  const std::string Cut = "02 00 00 00 03 00 00 00 " + CellHex(1, u"a") + " " + CellHex(2, u"b") +
                          " " + CellHex(3, u"c");
  EXPECT_THROW(Load(Target, hex(Cut)), ETesselReaderError);
  EXPECT_EQ(Target.ColCount(), 1);
  EXPECT_EQ(Target.RowCount(), 2);
  EXPECT_EQ(Tags(Target), u"xy");
  // The two old cells and the three complete ones from the broken stream make five. The three are
  // not visible in the matrix but still count as alive.
  EXPECT_TRUE(Target.GetItemOwner());
  // The cells read before the failure are kept aside until the next read.
  EXPECT_EQ(TMatrixCell::Live, 5);
  Load(Target, hex("01 00 00 00 01 00 00 00 " + CellHex(1, u"n")));
  EXPECT_EQ(Tags(Target), u"n");
  // The successful read releases both the old cells and those kept aside, so only "n" is left.
  EXPECT_EQ(TMatrixCell::Live, 1);

  TTesselLongWordMatrix Values(1, 1);
  Values.SetValue(0, 0, 7);
  // Two by two needs four values and the stream holds three.
  EXPECT_THROW(Load(Values, hex("02 00 00 00 02 00 00 00 01 00 00 00 02 00 00 00 03 00 00 00")),
               ETesselReaderError);
  EXPECT_EQ(Values.GetAsDelimitedText(), u"1;1;7");
}

TEST_F(Matrix, CellsFromAStreamOfUnknownLengthTakeRoomAsTheyArrive) {
  // 8192 x 8192 cells fit the reader's block limit; each matrix's first cell
  // is the next such matrix, and the stream ends inside the fourth.
  const std::string Dimensions = "00 20 00 00 00 20 00 00 ";
  std::string Form = Dimensions;
  // Each pass adds a first cell: identity, class name and again 8192 by 8192. With the outer
  // matrix that makes four levels, each promising 67,108,864 cells.
  for (int Identity = 1; Identity <= 3; ++Identity) {
    Form +=
        "0" + std::to_string(Identity) + " 00 00 00 " + StrHex(u"TTesselMatrix") + " " + Dimensions;
  }
  const std::vector<std::uint8_t> Nested = hex(Form);
  // Shows how little input is enough to state such sizes.
  EXPECT_LT(Deflated(Nested).size(), 100u);
  TTesselMatrix Target(1, 1);
  const TAllocations Cost =
      AllocationsDuring([&] { EXPECT_THROW(LoadDeflated(Target, Nested), ETesselReaderError); });
  // Less than 1 MiB in total. Making room for all promised cells would take 512 MiB per matrix
  // with 8-byte pointers, so storage must grow with the cells that really arrive.
  EXPECT_LT(Cost.Total, std::size_t{1} << 20);
  EXPECT_EQ(Target.ColCount(), 1);
  EXPECT_EQ(Target.RowCount(), 1);

  // The values of the 32-bit matrix likewise.
  TTesselLongWordMatrix Values(1, 1);
  const TAllocations ValuesCost = AllocationsDuring([&] {
    // Two values follow where 67,108,864 are stated; at four bytes each, reserving them all would
    // take 256 MiB.
    EXPECT_THROW(LoadDeflated(Values, hex(Dimensions + "01 00 00 00 02 00 00 00")),
                 ETesselReaderError);
  });
  EXPECT_LT(ValuesCost.Total, std::size_t{1} << 20);
  EXPECT_EQ(Values.GetAsDelimitedText(), u"1;1;0");

  // A stream that holds what it states reads whole through the same path,
  // here more values than the reader makes room for ahead.
  TTesselLongWordMatrix Big(150, 120);
  for (std::int32_t R = 0; R < 150; ++R) {
    for (std::int32_t C = 0; C < 120; ++C) {
      // Columns stay below 1000, so each cell has its own number and a shifted or swapped value
      // shows: row 149, column 119 holds 149119.
      Big.SetValue(R, C, static_cast<std::uint32_t>(R * 1000 + C));
    }
  }
  TTesselLongWordMatrix BigBack;
  LoadDeflated(BigBack, Saved(Big));
  // Stops the test on wrong dimensions, since the reads below would otherwise raise a range error.
  ASSERT_EQ(BigBack.RowCount(), 150);
  ASSERT_EQ(BigBack.ColCount(), 120);
  EXPECT_EQ(BigBack.GetValue(0, 1), 1u);
  EXPECT_EQ(BigBack.GetValue(149, 119), 149119u);
  EXPECT_EQ(Saved(BigBack), Saved(Big));
  TMatrixCell A(u"a");
  TTesselMatrix Cells(40, 30);
  // Only the very last of 1200 cells is set, so finding it in place shows that the empty cells
  // before it were all read and counted.
  Cells.SetItem(39, 29, &A);
  TTesselMatrix CellsBack;
  LoadDeflated(CellsBack, Saved(Cells));
  EXPECT_EQ(CellsBack.ColCount(), 40);
  EXPECT_EQ(CellsBack.RowCount(), 30);
  EXPECT_EQ(Tag(CellsBack, 39, 29), u"a");
  EXPECT_EQ(Tag(CellsBack, 0, 0), u"-");
}

} // namespace matrixtest
} // namespace velora
