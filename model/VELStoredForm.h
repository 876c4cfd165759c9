// The stored form of a model class as one table.
//
// Every model class states its stored form as a table of rows, one per stored
// value, in the order of the form. The table is the body of the class's
// DefineDataProperties (TesselDataObjects.h), so the one table drives the
// writer and the reader, the XML form and the binary form alike: the orders
// cannot differ, and the binary form, being positional, follows the rows.
//
// A row names
//   - the tag (the XML element; the binary form ignores it),
//   - the value kind (the operation of the property protocol),
//   - the accessor (a pointer to the field; reading assigns the field directly,
//     without setters or Change, as loading must),
//   - the mode (below; only for plain values: lists, objects and references
//     are left out of the XML form when empty or nil and have no default),
//   - the release gate (below),
//   - or, for an irregular row, a hook that does the row's work itself.
//
// Modes:
//   smUnlessDefault  written only when it differs from the row's default (XML;
//                    the binary form writes every value); read with the
//                    default when missing. The common case.
//   smRequired       always written; a form without it cannot be read (the XML
//                    reader raises "Knoten ... XML-Tag ... erwartet.").
//   smAlways         always written, but read with the default when missing,
//                    so older files without it load.
// The row's default is the default of the form, not the initial value of the
// field: a class may start a field at false and store it with the default
// true, so that a new object writes false explicitly and a stored object
// without the element reads true.
//
// Release gates compare the data-format release of the form being read (the
// release the storage that is read into reports, see VELFormRelease) with the
// release named by the gate, by CompareVersions:
//   none                 always written, always read;
//   Since(R)             the value came with release R: always written (the
//                        writer writes the current form), read only from a
//                        form of release R or later; an older form leaves the
//                        field as it is;
//   Before(R)            the value went away with release R: never written,
//                        read only from a form older than R (usually a hook
//                        that turns the old value into the current fields).
//
// Hooks: a row whose value does not fit a plain row (read with the object's
// current value as its default, a value that is converted on reading, one
// value that fills another field) names a static function of the class that
// handles it; the gate still applies, and the row still documents the tag and
// kind. A hook sees the row and the properties; Properties.IsReading() tells
// the direction, Properties.Reader() and Writer() give the protocol.
//
// Example, in the class (the rows name private fields, so the table lives in a
// member function):
//
//   class TVELRaum : public TVELPlanobjekt {
//     VELORA_DATA_CLASS(TVELRaum, TVELPlanobjekt, u"Room", SRaumClassName)
//   public:
//     void DefineDataProperties(TTesselDataProperties& P) override;
//   private:
//     static void ReadOldGroup(TVELRaum& Self, TTesselDataProperties& P,
//                              const TVELStoredRow<TVELRaum>& Row);
//     UString FBarcode, FEbene;
//     TTesselDataPtr<TVELTeamsliste> FTeams;
//     std::int32_t FKapazitaet = 0;
//     TVELGebaeude* FGebaeude = nullptr;
//   };
//
//   void TVELRaum::DefineDataProperties(TTesselDataProperties& P) {
//     inherited::DefineDataProperties(P); // the base class's rows first
//     using R = TVELStoredRows<TVELRaum>;
//     static constexpr TVELStoredRow<TVELRaum> Rows[] = {
//         R::String<&TVELRaum::FBarcode>(u"Barcode", TVELStoredMode::smAlways),
//         R::String<&TVELRaum::FEbene>(u"Level", TVELStoredMode::smAlways, u"",
//                                      TVELReleaseGate::Since(u"6.0.171")),
//         R::DataList<&TVELRaum::FTeams>(u"Groups", TVELReleaseGate::Since(u"6.0.168")),
//         R::Hook(u"Group", TVELValueKind::vkDataObjectRef, &TVELRaum::ReadOldGroup,
//                 TVELReleaseGate::Before(u"6.0.168")),
//         R::DataObjectRef<&TVELRaum::FGebaeude>(u"Building"),
//         R::LongInt<&TVELRaum::FKapazitaet>(u"Capacity"), // default 0, unless default
//     };
//     VELStoreRows(*this, P, Rows);
//   }
//
// Numeric rows accept a field of the row's wire type or an enumeration of it
// (a one-byte enumeration in a Byte row); the default is given in the field's
// type. Lists, string and integer arrays are given as the owning pointer the
// class keeps them in (TTesselDataPtr, std::unique_ptr) or as a member object;
// they must exist when the row runs (InitProperties creates them).
#pragma once

#include "dataobjects/TesselDataObjects.h"
#include "foundation/TesselText.h"

#include <cstdint>
#include <memory>
#include <span>
#include <type_traits>

namespace velora {

// The data-format release this program writes: the form of every writer, and
// of every read into a storage that is not reading an older file.
inline constexpr char16_t VELCurrentDataformatRelease[] = u"6.0.173";

enum class TVELStoredMode : std::uint8_t { smUnlessDefault, smRequired, smAlways };

// The operations of the property protocol a row uses.
enum class TVELValueKind : std::uint8_t {
  vkBoolean,
  vkByte,
  vkShortInt,
  vkSmallInt,
  vkWord,
  vkLongInt,
  vkLongWord,
  vkInt64,
  vkSingle,
  vkDouble,
  vkDate,
  vkDateTime,
  vkTime,
  vkString,
  vkStringArray,
  vkIntegerArray,
  vkDataList,
  vkDataObject,
  vkDataObjectRef,
  vkGraphic,
  vkGuid
};

class TVELReleaseGate {
public:
  enum class TKind : std::uint8_t { rgNone, rgSince, rgBefore };

  constexpr TVELReleaseGate() = default;
  static constexpr TVELReleaseGate Since(UStringView ARelease) {
    return TVELReleaseGate(TKind::rgSince, ARelease);
  }
  static constexpr TVELReleaseGate Before(UStringView ARelease) {
    return TVELReleaseGate(TKind::rgBefore, ARelease);
  }

  constexpr TKind Kind() const noexcept { return FKind; }
  constexpr UStringView Release() const noexcept { return FRelease; }
  // Whether a writer writes the row (every row but a Before row).
  constexpr bool Writes() const noexcept { return FKind != TKind::rgBefore; }
  // Whether a form of AFormRelease holds the row.
  bool Reads(UStringView AFormRelease) const;

private:
  constexpr TVELReleaseGate(TKind AKind, UStringView ARelease) : FKind(AKind), FRelease(ARelease) {}

  TKind FKind = TKind::rgNone;
  UStringView FRelease;
};

// The release of the form the properties read: the one the reader's storage
// reports when it is a model storage (TVELDataStorage::DataformatRelease: a
// plan reading a file reports the file's), else the current release; on a
// writer always the current release.
UString VELFormRelease(const TTesselDataProperties& AProperties);

// CompareVersions(AFormRelease, AGateRelease). Every object of a document asks
// the same few pairs while it is read, so the answers are kept per thread in a
// small table keyed by the exact texts.
int VELCompareReleases(UStringView AFormRelease, UStringView AGateRelease);

// For a table of rows (at most 64, known by where it lies, ARowsData) read
// from a form of ARelease: bit I is set when row I's gate (AGateOf) reads it.
// Kept per thread and table, as the objects of one class ask alike.
std::uint64_t VELGatesRead(const void* ARowsData, std::size_t ACount, UStringView ARelease,
                           TVELReleaseGate (*AGateOf)(const void* ARowsData, std::size_t AnIndex));

// A row's default, in the slot its kind uses.
struct TVELStoredDefault {
  std::int64_t Integer = 0;
  double Float = 0;
  UStringView Text;
};

template <class T> struct TVELStoredRow {
  using TRun = void (*)(T& Self, TTesselDataProperties& AProperties, const TVELStoredRow& Row);

  UStringView Tag;
  TVELValueKind Kind;
  TVELStoredMode Mode;
  TVELReleaseGate Gate;
  TVELStoredDefault Default;
  TRun Run;
  bool IsHook;
};

// Runs the rows in order: on a writer every row whose gate writes it, on a
// reader every row whose gate the form's release passes. ARows is a static
// table: its gates' answers are kept by its address (VELGatesRead).
template <class T>
void VELStoreRows(T& Self, TTesselDataProperties& AProperties,
                  std::span<const TVELStoredRow<T>> ARows);
template <class T, std::size_t N>
void VELStoreRows(T& Self, TTesselDataProperties& AProperties, const TVELStoredRow<T> (&ARows)[N]) {
  VELStoreRows(Self, AProperties, std::span<const TVELStoredRow<T>>(ARows, N));
}

namespace detail {

// The protocol operations of one plain value kind, and its wire type.
template <TVELValueKind K> struct TVELWire;

#define VELORA_STORED_WIRE_(AKind, AOperation, AType)                                              \
  template <> struct TVELWire<TVELValueKind::AKind> {                                              \
    using TValue = AType;                                                                          \
    static TValue Read(TTesselDataObjectReader& R, UStringView Tag) {                              \
      return R.Read##AOperation(Tag);                                                              \
    }                                                                                              \
    static TValue Read(TTesselDataObjectReader& R, UStringView Tag, TValue Default) {              \
      return R.Read##AOperation(Tag, Default);                                                     \
    }                                                                                              \
    static void Write(TTesselDataObjectWriter& W, UStringView Tag, TValue Value) {                 \
      W.Write##AOperation(Tag, Value);                                                             \
    }                                                                                              \
    static void Write(TTesselDataObjectWriter& W, UStringView Tag, TValue Value, TValue Default) { \
      W.Write##AOperation(Tag, Value, Default);                                                    \
    }                                                                                              \
  };
VELORA_STORED_WIRE_(vkBoolean, Boolean, bool)
VELORA_STORED_WIRE_(vkByte, Byte, std::uint8_t)
VELORA_STORED_WIRE_(vkShortInt, ShortInt, std::int8_t)
VELORA_STORED_WIRE_(vkSmallInt, SmallInt, std::int16_t)
VELORA_STORED_WIRE_(vkWord, Word, std::uint16_t)
VELORA_STORED_WIRE_(vkLongInt, LongInt, std::int32_t)
VELORA_STORED_WIRE_(vkLongWord, LongWord, std::uint32_t)
VELORA_STORED_WIRE_(vkInt64, Int64, std::int64_t)
VELORA_STORED_WIRE_(vkSingle, Single, float)
VELORA_STORED_WIRE_(vkDouble, Double, double)
VELORA_STORED_WIRE_(vkDate, Date, TDateTime)
VELORA_STORED_WIRE_(vkDateTime, DateTime, TDateTime)
VELORA_STORED_WIRE_(vkTime, Time, TDateTime)
#undef VELORA_STORED_WIRE_

template <class TField> struct TVELFieldObject {
  static TField& Of(TField& AField) { return AField; }
};
template <class U, class D> struct TVELFieldObject<std::unique_ptr<U, D>> {
  static U& Of(std::unique_ptr<U, D>& AField) { return *AField; }
};

template <class TField> decltype(auto) FieldObject(TField& AField) {
  return TVELFieldObject<TField>::Of(AField);
}

} // namespace detail

// The row builders of class T. Fields are named as &T::FField (a field of a
// base class of T too).
template <class T> class TVELStoredRows {
  template <auto AField> using FieldOf = std::remove_cvref_t<decltype(std::declval<T&>().*AField)>;

public:
  using TRow = TVELStoredRow<T>;

#define VELORA_STORED_VALUE_ROW_(AName, AKind)                                                     \
  template <auto AField>                                                                           \
  static constexpr TRow AName(                                                                     \
      UStringView Tag, TVELStoredMode Mode = TVELStoredMode::smUnlessDefault,                      \
      FieldOf<AField> Default = FieldOf<AField>(), TVELReleaseGate Gate = TVELReleaseGate()) {     \
    return ValueRow<AField, TVELValueKind::AKind>(Tag, Mode, Default, Gate);                       \
  }
  VELORA_STORED_VALUE_ROW_(Boolean, vkBoolean)
  VELORA_STORED_VALUE_ROW_(Byte, vkByte)
  VELORA_STORED_VALUE_ROW_(ShortInt, vkShortInt)
  VELORA_STORED_VALUE_ROW_(SmallInt, vkSmallInt)
  VELORA_STORED_VALUE_ROW_(Word, vkWord)
  VELORA_STORED_VALUE_ROW_(LongInt, vkLongInt)
  VELORA_STORED_VALUE_ROW_(LongWord, vkLongWord)
  VELORA_STORED_VALUE_ROW_(Int64, vkInt64)
  VELORA_STORED_VALUE_ROW_(Single, vkSingle)
  VELORA_STORED_VALUE_ROW_(Double, vkDouble)
  VELORA_STORED_VALUE_ROW_(Date, vkDate)
  VELORA_STORED_VALUE_ROW_(DateTime, vkDateTime)
  VELORA_STORED_VALUE_ROW_(Time, vkTime)
#undef VELORA_STORED_VALUE_ROW_

  template <auto AField>
  static constexpr TRow
  String(UStringView Tag, TVELStoredMode Mode = TVELStoredMode::smUnlessDefault,
         UStringView Default = UStringView(), TVELReleaseGate Gate = TVELReleaseGate()) {
    return TRow{Tag,  TVELValueKind::vkString, Mode, Gate, {0, 0, Default}, &RunString<AField>,
                false};
  }
  // A GUID field; its default is the null GUID.
  template <auto AField>
  static constexpr TRow Guid(UStringView Tag, TVELStoredMode Mode = TVELStoredMode::smUnlessDefault,
                             TVELReleaseGate Gate = TVELReleaseGate()) {
    return TRow{Tag, TVELValueKind::vkGuid, Mode, Gate, {}, &RunGuid<AField>, false};
  }
  // Lists: items whole when the list owns them, else as references.
  template <auto AField>
  static constexpr TRow DataList(UStringView Tag, TVELReleaseGate Gate = TVELReleaseGate()) {
    return Object(Tag, TVELValueKind::vkDataList, Gate, &RunDataList<AField>);
  }
  // An owned object (a TTesselDataPtr field), written whole.
  template <auto AField>
  static constexpr TRow DataObject(UStringView Tag, TVELReleaseGate Gate = TVELReleaseGate()) {
    return Object(Tag, TVELValueKind::vkDataObject, Gate, &RunDataObject<AField>);
  }
  // A reference (a pointer field); the reader checks the referenced object
  // against the field's class.
  template <auto AField>
  static constexpr TRow DataObjectRef(UStringView Tag, TVELReleaseGate Gate = TVELReleaseGate()) {
    return Object(Tag, TVELValueKind::vkDataObjectRef, Gate, &RunDataObjectRef<AField>);
  }
  template <auto AField>
  static constexpr TRow StringArray(UStringView Tag, TVELReleaseGate Gate = TVELReleaseGate()) {
    return Object(Tag, TVELValueKind::vkStringArray, Gate, &RunStringArray<AField>);
  }
  template <auto AField>
  static constexpr TRow IntegerArray(UStringView Tag, TVELReleaseGate Gate = TVELReleaseGate()) {
    return Object(Tag, TVELValueKind::vkIntegerArray, Gate, &RunIntegerArray<AField>);
  }
  // An irregular row: AHook does the row's work in both directions.
  static constexpr TRow Hook(UStringView Tag, TVELValueKind Kind, typename TRow::TRun AHook,
                             TVELReleaseGate Gate = TVELReleaseGate()) {
    return TRow{Tag, Kind, TVELStoredMode::smUnlessDefault, Gate, {}, AHook, true};
  }

private:
  template <auto AField, TVELValueKind K>
  static constexpr TRow ValueRow(UStringView Tag, TVELStoredMode Mode, FieldOf<AField> Default,
                                 TVELReleaseGate Gate) {
    TVELStoredDefault Stored;
    using TValue = typename detail::TVELWire<K>::TValue;
    if constexpr (std::is_floating_point_v<TValue>) {
      Stored.Float = static_cast<double>(Default);
    } else {
      Stored.Integer = static_cast<std::int64_t>(Default);
    }
    return TRow{Tag, K, Mode, Gate, Stored, &RunValue<AField, K>, false};
  }

  static constexpr TRow Object(UStringView Tag, TVELValueKind Kind, TVELReleaseGate Gate,
                               typename TRow::TRun ARun) {
    return TRow{Tag, Kind, TVELStoredMode::smUnlessDefault, Gate, {}, ARun, false};
  }

  template <auto AField, TVELValueKind K>
  static void RunValue(T& Self, TTesselDataProperties& P, const TRow& Row) {
    using TWire = detail::TVELWire<K>;
    using TValue = typename TWire::TValue;
    using TField = FieldOf<AField>;
    TField& Field = Self.*AField;
    TValue Default;
    if constexpr (std::is_floating_point_v<TValue>) {
      Default = static_cast<TValue>(Row.Default.Float);
    } else {
      Default = static_cast<TValue>(Row.Default.Integer);
    }
    if (P.IsReading()) {
      TTesselDataObjectReader& Reader = *P.Reader();
      const TValue Value = Row.Mode == TVELStoredMode::smRequired
                               ? TWire::Read(Reader, Row.Tag)
                               : TWire::Read(Reader, Row.Tag, Default);
      Field = static_cast<TField>(Value);
    } else {
      TTesselDataObjectWriter& Writer = *P.Writer();
      const TValue Value = static_cast<TValue>(Field);
      if (Row.Mode == TVELStoredMode::smUnlessDefault) {
        TWire::Write(Writer, Row.Tag, Value, Default);
      } else {
        TWire::Write(Writer, Row.Tag, Value);
      }
    }
  }

  template <auto AField> static void RunString(T& Self, TTesselDataProperties& P, const TRow& Row) {
    UString& Field = Self.*AField;
    if (P.IsReading()) {
      TTesselDataObjectReader& Reader = *P.Reader();
      Field = Row.Mode == TVELStoredMode::smRequired ? Reader.ReadString(Row.Tag)
                                                     : Reader.ReadString(Row.Tag, Row.Default.Text);
    } else if (Row.Mode == TVELStoredMode::smUnlessDefault) {
      P.Writer()->WriteString(Row.Tag, Field, Row.Default.Text);
    } else {
      P.Writer()->WriteString(Row.Tag, Field);
    }
  }

  template <auto AField> static void RunGuid(T& Self, TTesselDataProperties& P, const TRow& Row) {
    TGUID& Field = Self.*AField;
    if (P.IsReading()) {
      TTesselDataObjectReader& Reader = *P.Reader();
      Field = Row.Mode == TVELStoredMode::smRequired ? Reader.ReadGuid(Row.Tag)
                                                     : Reader.ReadGuid(Row.Tag, TGUID());
    } else if (Row.Mode == TVELStoredMode::smUnlessDefault) {
      P.Writer()->WriteGuid(Row.Tag, Field, TGUID());
    } else {
      P.Writer()->WriteGuid(Row.Tag, Field);
    }
  }

  template <auto AField>
  static void RunDataList(T& Self, TTesselDataProperties& P, const TRow& Row) {
    P.DataList(Row.Tag, detail::FieldObject(Self.*AField));
  }
  template <auto AField>
  static void RunDataObject(T& Self, TTesselDataProperties& P, const TRow& Row) {
    P.DataObject(Row.Tag, Self.*AField);
  }
  template <auto AField>
  static void RunDataObjectRef(T& Self, TTesselDataProperties& P, const TRow& Row) {
    P.DataObjectRef(Row.Tag, Self.*AField);
  }
  template <auto AField>
  static void RunStringArray(T& Self, TTesselDataProperties& P, const TRow& Row) {
    P.StringArray(Row.Tag, detail::FieldObject(Self.*AField));
  }
  template <auto AField>
  static void RunIntegerArray(T& Self, TTesselDataProperties& P, const TRow& Row) {
    P.IntegerArray(Row.Tag, detail::FieldObject(Self.*AField));
  }
};

template <class T>
void VELStoreRows(T& Self, TTesselDataProperties& AProperties,
                  std::span<const TVELStoredRow<T>> ARows) {
  if (!AProperties.IsReading()) {
    for (const TVELStoredRow<T>& Row : ARows) {
      if (Row.Gate.Writes()) {
        Row.Run(Self, AProperties, Row);
      }
    }
    return;
  }
  // The release is looked up only when a gated row asks for it; for a table
  // of at most 64 rows the gates' answers for it come in one mask.
  UString Release;
  bool HaveRelease = false;
  std::uint64_t Reads = 0;
  std::size_t Index = 0;
  for (const TVELStoredRow<T>& Row : ARows) {
    const std::size_t RowIndex = Index++;
    if (Row.Gate.Kind() != TVELReleaseGate::TKind::rgNone) {
      if (!HaveRelease) {
        Release = VELFormRelease(AProperties);
        HaveRelease = true;
        if (ARows.size() <= 64) {
          Reads = VELGatesRead(ARows.data(), ARows.size(), Release,
                               [](const void* ARowsData, std::size_t AnIndex) -> TVELReleaseGate {
                                 return static_cast<const TVELStoredRow<T>*>(ARowsData)[AnIndex]
                                     .Gate;
                               });
        }
      }
      if (ARows.size() <= 64 ? (Reads >> RowIndex & 1) == 0 : !Row.Gate.Reads(Release)) {
        continue;
      }
    }
    Row.Run(Self, AProperties, Row);
  }
}

} // namespace velora
