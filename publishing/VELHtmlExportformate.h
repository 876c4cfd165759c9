// The HTML export formats: the named layout settings of every kind of HTML
// page (a class timetable, a teacher's substitution list, the calendar ...),
// kept in one formats file that the desktop client writes and the server
// only reads.
//
//   TVELHtmlExportformate      the formats file: a data storage in the XML form
//                              with "DataformatRelease" and the list "Formate"
//   TVELHtmlExportformatliste  a list of formats (owning in the storage,
//                              referring in a collection format)
//   TVELHtmlExportformat       the abstract base of every format
//   TVELCurrentHtmlExportformate
//                              the current formats of the server: an immutable
//                              snapshot that a load or reload replaces whole
//   FindHtmlExportformat       the format of a page request
//
// The timetable formats and their element objects are in
// VELHtmlStundenplanformate.h, the list formats (substitution lists, time
// account, calendar, overall plan, collection) in VELHtmlListenformate.h.
//
// Stored form. Every format and element class states its stored values as one
// table of rows (TVELFormatRow), base class first; the one table drives the
// initial values, reading, writing and Assign, so they cannot drift apart. A
// row names the tag, the kind of value, the field, the initial value of a new
// object, what reading gives when the tag is missing (a value, "required":
// the whole file is unreadable, or "keeps": the object keeps what it has) and
// how it is written (always, or left out when it equals a value). Element
// objects are sub-objects with "Class" and "ID" created anew from their
// element when it is there (kept as made by the initialisation when it is
// not); fonts are "Name", "Color", "Size" and "Styles" (kept when absent);
// lists are "Items"/"Item", not written when empty and emptied before reading.
//
// Concurrency: a loaded storage is never changed. The current one is shared
// by the requests that use it (std::shared_ptr<const>): a request keeps the
// snapshot it began with, and a replaced snapshot goes with its last user.
#pragma once

#include "dataobjects/TesselDataStorage.h"
#include "foundation/TesselResources.h"
#include "foundation/TesselText.h"
#include "platform/Graphics.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

namespace velora {

class TVELPlan;

// The defaults of the custom button: the maker's name and web address.
VELORA_RESOURCESTRING(SVELHtmlHerstellerName, u"Halden Systems");
VELORA_RESOURCESTRING(SVELHtmlHerstellerAdresse, u"https://www.haldensystems.example/");
VELORA_RESOURCESTRING(SVELHtmlIndex, u"Index");
VELORA_RESOURCESTRING(SVELHtmlNaechster, u"N\u00E4chster");
VELORA_RESOURCESTRING(SVELHtmlVorheriger, u"Vorheriger");

// The release the formats file is written with; reading checks none.
inline constexpr char16_t VELHtmlExportformateRelease[] = u"6.0.173";

// The template of older files and the one that replaced it.
inline constexpr char16_t VELHtmlOldContentTemplate[] = u"velora.main.html";
inline constexpr char16_t VELHtmlContentTemplate[] = u"velora.content.main.html";

// --- Enumerations ----------------------------------------------------------------------------------
// Stored by their ordinals (a byte); an ordinal beyond the last may come from
// a file and is kept as it is.

// The platform's text alignment.
enum class TAlignment : std::uint8_t { taLeftJustify = 0, taRightJustify = 1, taCenter = 2 };

enum class TVELHTMLTemplateType : std::uint8_t { htStandard = 0, htAdvanced = 1 };
enum class TVELHTMLContent : std::uint8_t { htmPure = 0, htmScripts = 1 };
// Code, name, or code and name in headings.
enum class TVELHtmlUeberschriftLayout : std::uint8_t {
  htKuerzel = 0,
  htBezeichnung = 1,
  htKuerzelBezeichnung = 2
};

// --- Stored rows ------------------------------------------------------------------------------------

enum class TVELFormatKind : std::uint8_t {
  fkBoolean, // "0" or "1"
  fkByte,    // enumerations and font styles: the ordinal, respectively the bits
  fkLongInt,
  fkColor, // 00BBGGRR in decimal
  fkString,
  fkFont,   // "Name", "Color", "Size", "Styles"; kept when absent
  fkObject, // an owned element object
  fkList    // a data list
};

// What reading gives when the tag is missing.
enum class TVELFormatAbsent : std::uint8_t {
  faValue,    // the row's absent value
  faRequired, // the reader error: the whole file is unreadable
  faKeeps     // the value the object has (fonts, objects and lists always keep or empty)
};

// How the value is written.
enum class TVELFormatWrite : std::uint8_t {
  fwAlways,
  fwUnlessEqual // left out when it equals the row's value
};

// A text of a row: a literal or a resource string (read at the moment of use).
struct TVELFormatText {
  UStringView Text;
  const TResString* Resource = nullptr;

  UString Value() const { return Resource != nullptr ? LoadResString(*Resource) : UString(Text); }
};

// A font of a row; the colour is the platform's window-text colour unless given.
struct TVELFormatFontDef {
  UStringView Name;
  std::int32_t Size;
  std::uint8_t Styles;
  TColor Color = clWindowText;

  TFont Value() const {
    TFont Font;
    Font.Name = UString(Name);
    Font.Size = Size;
    Font.Style = TFontStyles::FromBits(Styles);
    Font.Color = Color;
    return Font;
  }
};

// A value in one of the row's slots (the integer for Booleans, bytes,
// integers and colours, the text for strings, the font for fonts).
struct TVELFormatDefault {
  std::int64_t Integer = 0;
  TVELFormatText Text;
  const TVELFormatFontDef* Font = nullptr;
};

// A value as it stands in an object, for code that walks the rows.
struct TVELFormatValue {
  std::int64_t Integer = 0;
  UString Text;
  TFont Font;
  friend bool operator==(const TVELFormatValue&, const TVELFormatValue&) = default;
};

struct TVELFormatRow;

// The operations of one row on the object that holds its field.
struct TVELFormatAccess {
  void (*Init)(TTesselDataObject& Self, const TVELFormatRow& Row);
  void (*Store)(TTesselDataObject& Self, TTesselDataProperties& P, const TVELFormatRow& Row);
  void (*Copy)(TTesselDataObject& Self, const TTesselDataObject& Source);
  void (*Free)(TTesselDataObject& Self);
  TVELFormatValue (*Get)(const TTesselDataObject& Self);
  void (*Set)(TTesselDataObject& Self, const TVELFormatValue& AValue);
  // The element object or list of the row; nil for a plain value.
  TTesselDataAbstractObject* (*Part)(const TTesselDataObject& Self);
  // The class of an element object; nil for a value or a list.
  const TTesselDataClass* (*PartClass)();
};

struct TVELFormatRow {
  UStringView Tag;
  TVELFormatKind Kind;
  TVELFormatDefault Initial;
  TVELFormatAbsent Absent;
  TVELFormatDefault AbsentValue;
  TVELFormatWrite Write;
  TVELFormatDefault Omitted;
  const TVELFormatAccess* Access;
};

using TVELFormatRowList = std::vector<const TVELFormatRow*>;

// The absent and write rules of rows, as the tables name them.
struct TVELFormatAbsentRule {
  TVELFormatAbsent Mode;
  TVELFormatDefault Value;
};
struct TVELFormatWriteRule {
  TVELFormatWrite Mode;
  TVELFormatDefault Value;
};
constexpr TVELFormatAbsentRule AbsentIs(std::int64_t AValue) {
  return {TVELFormatAbsent::faValue, {AValue, {}, nullptr}};
}
constexpr TVELFormatAbsentRule AbsentText(UStringView AValue) {
  return {TVELFormatAbsent::faValue, {0, {AValue, nullptr}, nullptr}};
}
inline constexpr TVELFormatAbsentRule Required{TVELFormatAbsent::faRequired, {}};
inline constexpr TVELFormatAbsentRule Keeps{TVELFormatAbsent::faKeeps, {}};
inline constexpr TVELFormatWriteRule Always{TVELFormatWrite::fwAlways, {}};
constexpr TVELFormatWriteRule OmittedWhen(std::int64_t AValue) {
  return {TVELFormatWrite::fwUnlessEqual, {AValue, {}, nullptr}};
}
constexpr TVELFormatWriteRule OmittedWhenText(UStringView AValue) {
  return {TVELFormatWrite::fwUnlessEqual, {0, {AValue, nullptr}, nullptr}};
}
constexpr TVELFormatText Literal(UStringView AText) {
  return {AText, nullptr};
}
constexpr TVELFormatText Resource(const TResString& AText) {
  return {{}, &AText};
}

namespace detail {

// Plain fields as integers: Booleans, integers, enumerations, font styles.
template <class TField> std::int64_t FormatToInteger(const TField& AField) {
  if constexpr (std::is_same_v<TField, TFontStyles>) {
    return AField.Bits();
  } else if constexpr (std::is_enum_v<TField>) {
    return static_cast<std::int64_t>(static_cast<std::underlying_type_t<TField>>(AField));
  } else {
    return static_cast<std::int64_t>(AField);
  }
}
template <class TField> TField FormatFromInteger(std::int64_t AValue) {
  if constexpr (std::is_same_v<TField, TFontStyles>) {
    return TFontStyles::FromBits(static_cast<std::uint8_t>(AValue));
  } else if constexpr (std::is_same_v<TField, bool>) {
    return AValue != 0;
  } else if constexpr (std::is_enum_v<TField>) {
    return static_cast<TField>(static_cast<std::underlying_type_t<TField>>(AValue));
  } else {
    return static_cast<TField>(AValue);
  }
}

std::int64_t ReadFormatInteger(TTesselDataObjectReader& AReader, TVELFormatKind AKind,
                               UStringView ATag);
std::int64_t ReadFormatInteger(TTesselDataObjectReader& AReader, TVELFormatKind AKind,
                               UStringView ATag, std::int64_t ADefault);
void WriteFormatInteger(TTesselDataObjectWriter& AWriter, TVELFormatKind AKind, UStringView ATag,
                        std::int64_t AValue);
void WriteFormatInteger(TTesselDataObjectWriter& AWriter, TVELFormatKind AKind, UStringView ATag,
                        std::int64_t AValue, std::int64_t ADefault);
// After a sub-object was read: it belongs to the object that holds it.
void AdoptFormatPart(TTesselDataAbstractObject* APart, TTesselDataObject& AHolder) noexcept;

template <class T, auto AField> struct TVELFormatFields {
  using TField = std::remove_cvref_t<decltype(std::declval<T&>().*AField)>;
  static TField& Of(TTesselDataObject& Self) { return static_cast<T&>(Self).*AField; }
  static const TField& Of(const TTesselDataObject& Self) {
    return static_cast<const T&>(Self).*AField;
  }
  static void NoFree(TTesselDataObject&) {}
  static TTesselDataAbstractObject* NoPart(const TTesselDataObject&) { return nullptr; }
  static const TTesselDataClass* NoPartClass() { return nullptr; }
  static void NoSet(TTesselDataObject&, const TVELFormatValue&) {}
  static TVELFormatValue NoGet(const TTesselDataObject&) { return {}; }
};

// Booleans, bytes, integers and colours.
template <class T, auto AField> struct TVELFormatScalar : TVELFormatFields<T, AField> {
  using F = TVELFormatFields<T, AField>;
  using TField = typename F::TField;
  static void Init(TTesselDataObject& Self, const TVELFormatRow& Row) {
    F::Of(Self) = FormatFromInteger<TField>(Row.Initial.Integer);
  }
  static void Store(TTesselDataObject& Self, TTesselDataProperties& P, const TVELFormatRow& Row) {
    TField& Field = F::Of(Self);
    if (P.IsReading()) {
      std::int64_t Value = 0;
      switch (Row.Absent) {
      case TVELFormatAbsent::faRequired:
        Value = ReadFormatInteger(*P.Reader(), Row.Kind, Row.Tag);
        break;
      case TVELFormatAbsent::faValue:
        Value = ReadFormatInteger(*P.Reader(), Row.Kind, Row.Tag, Row.AbsentValue.Integer);
        break;
      case TVELFormatAbsent::faKeeps:
        Value = ReadFormatInteger(*P.Reader(), Row.Kind, Row.Tag, FormatToInteger(Field));
        break;
      }
      Field = FormatFromInteger<TField>(Value);
    } else if (Row.Write == TVELFormatWrite::fwUnlessEqual) {
      WriteFormatInteger(*P.Writer(), Row.Kind, Row.Tag, FormatToInteger(Field),
                         Row.Omitted.Integer);
    } else {
      WriteFormatInteger(*P.Writer(), Row.Kind, Row.Tag, FormatToInteger(Field));
    }
  }
  static void Copy(TTesselDataObject& Self, const TTesselDataObject& Source) {
    F::Of(Self) = F::Of(Source);
  }
  static TVELFormatValue Get(const TTesselDataObject& Self) {
    TVELFormatValue Value;
    Value.Integer = FormatToInteger(F::Of(Self));
    return Value;
  }
  static void Set(TTesselDataObject& Self, const TVELFormatValue& AValue) {
    F::Of(Self) = FormatFromInteger<TField>(AValue.Integer);
  }
  static constexpr TVELFormatAccess Access{&Init, &Store,       &Copy,          &F::NoFree,
                                           &Get,  &Set,         &F::NoPart,     &F::NoPartClass};
};

template <class T, auto AField> struct TVELFormatString : TVELFormatFields<T, AField> {
  using F = TVELFormatFields<T, AField>;
  static void Init(TTesselDataObject& Self, const TVELFormatRow& Row) {
    F::Of(Self) = Row.Initial.Text.Value();
  }
  static void Store(TTesselDataObject& Self, TTesselDataProperties& P, const TVELFormatRow& Row) {
    UString& Field = F::Of(Self);
    if (P.IsReading()) {
      TTesselDataObjectReader& Reader = *P.Reader();
      switch (Row.Absent) {
      case TVELFormatAbsent::faRequired:
        Field = Reader.ReadString(Row.Tag);
        break;
      case TVELFormatAbsent::faValue:
        Field = Reader.ReadString(Row.Tag, Row.AbsentValue.Text.Value());
        break;
      case TVELFormatAbsent::faKeeps: {
        const UString Current = Field;
        Field = Reader.ReadString(Row.Tag, Current);
        break;
      }
      }
    } else if (Row.Write == TVELFormatWrite::fwUnlessEqual) {
      P.Writer()->WriteString(Row.Tag, Field, Row.Omitted.Text.Value());
    } else {
      P.Writer()->WriteString(Row.Tag, Field);
    }
  }
  static void Copy(TTesselDataObject& Self, const TTesselDataObject& Source) {
    F::Of(Self) = F::Of(Source);
  }
  static TVELFormatValue Get(const TTesselDataObject& Self) {
    TVELFormatValue Value;
    Value.Text = F::Of(Self);
    return Value;
  }
  static void Set(TTesselDataObject& Self, const TVELFormatValue& AValue) {
    F::Of(Self) = AValue.Text;
  }
  static constexpr TVELFormatAccess Access{&Init, &Store,       &Copy,          &F::NoFree,
                                           &Get,  &Set,         &F::NoPart,     &F::NoPartClass};
};

template <class T, auto AField> struct TVELFormatFont : TVELFormatFields<T, AField> {
  using F = TVELFormatFields<T, AField>;
  static void Init(TTesselDataObject& Self, const TVELFormatRow& Row) {
    F::Of(Self) = Row.Initial.Font->Value();
  }
  static void Store(TTesselDataObject& Self, TTesselDataProperties& P, const TVELFormatRow& Row) {
    P.VclFont(Row.Tag, F::Of(Self));
  }
  static void Copy(TTesselDataObject& Self, const TTesselDataObject& Source) {
    F::Of(Self) = F::Of(Source);
  }
  static TVELFormatValue Get(const TTesselDataObject& Self) {
    TVELFormatValue Value;
    Value.Font = F::Of(Self);
    return Value;
  }
  static void Set(TTesselDataObject& Self, const TVELFormatValue& AValue) {
    F::Of(Self) = AValue.Font;
  }
  static constexpr TVELFormatAccess Access{&Init, &Store,       &Copy,          &F::NoFree,
                                           &Get,  &Set,         &F::NoPart,     &F::NoPartClass};
};

// An owned element object (a TTesselDataPtr field).
template <class T, auto AField> struct TVELFormatObject : TVELFormatFields<T, AField> {
  using F = TVELFormatFields<T, AField>;
  using TPart = typename F::TField::element_type;
  static void Init(TTesselDataObject& Self, const TVELFormatRow&) {
    F::Of(Self) = TPart::Create(&Self);
  }
  static void Store(TTesselDataObject& Self, TTesselDataProperties& P, const TVELFormatRow& Row) {
    P.DataObject(Row.Tag, F::Of(Self));
    if (P.IsReading()) {
      AdoptFormatPart(F::Of(Self).get(), Self);
    }
  }
  static void Copy(TTesselDataObject& Self, const TTesselDataObject& Source) {
    F::Of(Self)->Assign(F::Of(Source).get());
  }
  static void Free(TTesselDataObject& Self) {
    // The field is nil before the object goes.
    auto Held = std::move(F::Of(Self));
    Held.reset();
  }
  static TTesselDataAbstractObject* Part(const TTesselDataObject& Self) {
    return F::Of(Self).get();
  }
  static const TTesselDataClass* PartClass() { return &TPart::StaticDataClass(); }
  static constexpr TVELFormatAccess Access{&Init,     &Store, &Copy, &Free,
                                           &F::NoGet, &F::NoSet, &Part, &PartClass};
};

// A data list (a TTesselDataPtr field); AOwning: whether it owns its items.
template <class T, auto AField, bool AOwning> struct TVELFormatList : TVELFormatFields<T, AField> {
  using F = TVELFormatFields<T, AField>;
  using TList = typename F::TField::element_type;
  static void Init(TTesselDataObject& Self, const TVELFormatRow&) {
    F::Of(Self) = TList::Create(&Self, AOwning);
  }
  static void Store(TTesselDataObject& Self, TTesselDataProperties& P, const TVELFormatRow& Row) {
    P.DataList(Row.Tag, *F::Of(Self));
  }
  static void Copy(TTesselDataObject& Self, const TTesselDataObject& Source) {
    F::Of(Self)->Assign(F::Of(Source).get());
  }
  static void Free(TTesselDataObject& Self) {
    auto Held = std::move(F::Of(Self));
    Held.reset();
  }
  static TTesselDataAbstractObject* Part(const TTesselDataObject& Self) {
    return F::Of(Self).get();
  }
  static constexpr TVELFormatAccess Access{&Init,     &Store,    &Copy, &Free,
                                           &F::NoGet, &F::NoSet, &Part, &F::NoPartClass};
};

} // namespace detail

// The row builders of class T; fields are named as &T::FField.
template <class T> struct TVELFormatRows {
  template <auto AField>
  static constexpr TVELFormatRow Boolean(UStringView ATag, bool AInitial,
                                         TVELFormatAbsentRule AAbsent, TVELFormatWriteRule AWrite) {
    return Scalar<AField>(ATag, TVELFormatKind::fkBoolean, AInitial ? 1 : 0, AAbsent, AWrite);
  }
  template <auto AField>
  static constexpr TVELFormatRow Byte(UStringView ATag, std::int64_t AInitial,
                                      TVELFormatAbsentRule AAbsent, TVELFormatWriteRule AWrite) {
    return Scalar<AField>(ATag, TVELFormatKind::fkByte, AInitial, AAbsent, AWrite);
  }
  template <auto AField>
  static constexpr TVELFormatRow LongInt(UStringView ATag, std::int64_t AInitial,
                                         TVELFormatAbsentRule AAbsent, TVELFormatWriteRule AWrite) {
    return Scalar<AField>(ATag, TVELFormatKind::fkLongInt, AInitial, AAbsent, AWrite);
  }
  template <auto AField>
  static constexpr TVELFormatRow Color(UStringView ATag, std::int64_t AInitial,
                                       TVELFormatAbsentRule AAbsent, TVELFormatWriteRule AWrite) {
    return Scalar<AField>(ATag, TVELFormatKind::fkColor, AInitial, AAbsent, AWrite);
  }
  template <auto AField>
  static constexpr TVELFormatRow String(UStringView ATag, TVELFormatText AInitial,
                                        TVELFormatAbsentRule AAbsent, TVELFormatWriteRule AWrite) {
    return TVELFormatRow{ATag,
                         TVELFormatKind::fkString,
                         {0, AInitial, nullptr},
                         AAbsent.Mode,
                         AAbsent.Value,
                         AWrite.Mode,
                         AWrite.Value,
                         &detail::TVELFormatString<T, AField>::Access};
  }
  // Kept when absent, always written.
  template <auto AField>
  static constexpr TVELFormatRow Font(UStringView ATag, const TVELFormatFontDef& AInitial) {
    return TVELFormatRow{ATag,
                         TVELFormatKind::fkFont,
                         {0, {}, &AInitial},
                         TVELFormatAbsent::faKeeps,
                         {},
                         TVELFormatWrite::fwAlways,
                         {},
                         &detail::TVELFormatFont<T, AField>::Access};
  }
  // Made by the initialisation, kept when absent, always written.
  template <auto AField> static constexpr TVELFormatRow Object(UStringView ATag) {
    return TVELFormatRow{ATag,
                         TVELFormatKind::fkObject,
                         {},
                         TVELFormatAbsent::faKeeps,
                         {},
                         TVELFormatWrite::fwAlways,
                         {},
                         &detail::TVELFormatObject<T, AField>::Access};
  }
  // Created empty by the initialisation; emptied when absent, not written
  // when empty.
  template <auto AField, bool AOwning> static constexpr TVELFormatRow List(UStringView ATag) {
    return TVELFormatRow{ATag,
                         TVELFormatKind::fkList,
                         {},
                         TVELFormatAbsent::faKeeps,
                         {},
                         TVELFormatWrite::fwUnlessEqual,
                         {},
                         &detail::TVELFormatList<T, AField, AOwning>::Access};
  }

private:
  template <auto AField>
  static constexpr TVELFormatRow Scalar(UStringView ATag, TVELFormatKind AKind,
                                        std::int64_t AInitial, TVELFormatAbsentRule AAbsent,
                                        TVELFormatWriteRule AWrite) {
    return TVELFormatRow{ATag,          AKind,       {AInitial, {}, nullptr},
                         AAbsent.Mode,  AAbsent.Value, AWrite.Mode,
                         AWrite.Value, &detail::TVELFormatScalar<T, AField>::Access};
  }
};

// The base rows joined with a class's own, base first.
TVELFormatRowList JoinFormatRows(const TVELFormatRowList& ABase,
                                 std::span<const TVELFormatRow> AOwn);

// In the body of a class with rows of its own: the rows of the class chain
// (ClassRows, the virtual Rows) and the class's own table (OwnRows, defined
// in the source file).
#define VELORA_HTML_FORMAT_ROWS()                                                                  \
public:                                                                                            \
  static const ::velora::TVELFormatRowList& ClassRows() {                                          \
    static const ::velora::TVELFormatRowList Rows =                                                \
        ::velora::JoinFormatRows(inherited::ClassRows(), OwnRows());                               \
    return Rows;                                                                                   \
  }                                                                                                \
  const ::velora::TVELFormatRowList& Rows() const override { return ClassRows(); }                 \
                                                                                                   \
private:                                                                                           \
  static std::span<const ::velora::TVELFormatRow> OwnRows();

// A stored plain value with its getter and setter.
#define VELORA_HTML_PROPERTY(AType, AName)                                                         \
public:                                                                                            \
  const AType& AName() const noexcept { return F##AName; }                                         \
  void Set##AName(const AType& AValue) { F##AName = AValue; }                                      \
                                                                                                   \
private:                                                                                           \
  AType F##AName{};

// An owned element object: the getter gives it, the setter copies the given
// object into it (Assign).
#define VELORA_HTML_PART(AType, AName)                                                             \
public:                                                                                            \
  AType& AName() const noexcept { return *F##AName; }                                              \
  void Set##AName(const AType& AValue) { F##AName->Assign(&AValue); }                              \
                                                                                                   \
private:                                                                                           \
  ::velora::TTesselDataPtr<AType> F##AName;

// --- Base of formats and element objects -----------------------------------------------------------

// What every format and element object does with its rows: the
// initialisation sets the initial values and makes the element objects and
// lists, reading and writing go through the rows after the common tags,
// Assign copies every row from an object of the same class (element objects
// and lists through their own Assign), the tear-down frees the parts.
class TVELHtmlFormatObject : public TTesselDataObject {
  VELORA_DATA_CLASS(TVELHtmlFormatObject, TTesselDataObject, u"TVELHtmlFormatObject",
                    u"TVELHtmlFormatObject")
public:
  // No rows of its own.
  static const TVELFormatRowList& ClassRows();
  // The rows of the object's class and its bases, base first.
  virtual const TVELFormatRowList& Rows() const { return ClassRows(); }
  // The row of the tag (exact); nil when there is none.
  const TVELFormatRow* FindRow(UStringView ATag) const;

  // From an object of the same class; any other raises ETesselAssignError.
  void Assign(const TTesselObject* ASource) override;
  // The common tags, then every row.
  void DefineDataProperties(TTesselDataProperties& AProperties) override;

protected:
  void InitProperties() override;
  void FreeProperties() override;
};

// --- Formats ---------------------------------------------------------------------------------------

class TVELHtmlExportformat : public TVELHtmlFormatObject {
  VELORA_DATA_CLASS(TVELHtmlExportformat, TVELHtmlFormatObject, u"TVELHtmlExportformat",
                    u"TVELHtmlExportformat")
  VELORA_HTML_FORMAT_ROWS()

public:
  // The master-data class whose objects the format's pages show, or nil.
  virtual const TTesselDataClass* DataClass() const = 0;

  // Marks the format changed when the name differs.
  const UString& Name() const noexcept { return FName; }
  void SetName(UStringView AValue);

  // The inherited reading; then, in a file without "DataformatRelease", the
  // old content template "velora.main.html" becomes
  // "velora.content.main.html".
  void ReadProperties(TTesselDataObjectReader& AReader) override;

  VELORA_HTML_PROPERTY(TColor, BgColor)
  VELORA_HTML_PROPERTY(bool, IndexGrouped)
  VELORA_HTML_PROPERTY(bool, CreateEmptyContent)
  VELORA_HTML_PROPERTY(UString, CSSFileName)
  VELORA_HTML_PROPERTY(bool, CustomButton)
  VELORA_HTML_PROPERTY(UString, CustomButtonText)
  VELORA_HTML_PROPERTY(UString, CustomButtonTarget)
  VELORA_HTML_PROPERTY(UString, FilePrefix)
  VELORA_HTML_PROPERTY(UString, HTMLFileName)
  VELORA_HTML_PROPERTY(UString, IndexHTMLFileName)
  VELORA_HTML_PROPERTY(bool, IndexButton)
  VELORA_HTML_PROPERTY(UString, IndexButtonText)
  VELORA_HTML_PROPERTY(TVELHTMLContent, IndexContent)
  VELORA_HTML_PROPERTY(TVELHTMLTemplateType, HTMLTemplateType)
  VELORA_HTML_PROPERTY(UString, Key)
  VELORA_HTML_PROPERTY(UString, NamePatternHeader)
  VELORA_HTML_PROPERTY(UString, NamePatternCell)
  VELORA_HTML_PROPERTY(bool, NextButton)
  VELORA_HTML_PROPERTY(UString, NextButtonText)
  VELORA_HTML_PROPERTY(TVELHTMLContent, PlanContent)
  VELORA_HTML_PROPERTY(bool, PrevButton)
  VELORA_HTML_PROPERTY(UString, PrevButtonText)
  VELORA_HTML_PROPERTY(TColor, Rahmenfarbe)
  VELORA_HTML_PROPERTY(bool, TargetDir)
  VELORA_HTML_PROPERTY(UString, TargetPath)
  VELORA_HTML_PROPERTY(TVELHtmlUeberschriftLayout, UeberschriftLayout)
  VELORA_HTML_PROPERTY(bool, UseHTMLFile)
  VELORA_HTML_PROPERTY(bool, UseSandbox)
  VELORA_HTML_PROPERTY(bool, ClearExportFolder)
  VELORA_HTML_PROPERTY(bool, Art)
  VELORA_HTML_PROPERTY(bool, Information)
  VELORA_HTML_PROPERTY(bool, Mitteilung)

private:
  UString FName;
};

class TVELHtmlExportformatliste : public TTesselDataList {
  VELORA_DATA_CLASS(TVELHtmlExportformatliste, TTesselDataList, u"TVELHtmlExportformatliste",
                    u"TVELHtmlExportformatliste")
public:
  // Raises EInvalidCast for an item that is no format.
  TVELHtmlExportformat* GetItem(std::int32_t Index) const override;
  const TTesselDataClass& ItemDataClass() const noexcept override;
};

// --- The formats file -------------------------------------------------------------------------------

class TVELHtmlExportformate : public TTesselDataStorage {
  VELORA_DATA_CLASS_BODY(TVELHtmlExportformate, TTesselDataStorage, u"TVELHtmlExportformate",
                         u"TVELHtmlExportformate")
public:
  // "6.0.173" for a new storage; what the file's "DataformatRelease" holds
  // after reading (empty without it).
  const UString& DataformatVersion() const noexcept { return FDataformatVersion; }
  // The formats in file order, owned by the storage.
  TVELHtmlExportformatliste& Formate() const noexcept { return *FFormate; }

  // The storage's own values, "DataformatRelease" (always the text
  // "6.0.173"), then "Formate".
  void DefineDataProperties(TTesselDataProperties& AProperties) override;

protected:
  // Without a file.
  TVELHtmlExportformate() = default;
  // AFileName: the configured formats file (the server configuration's
  // HTMLFormatsFile); the storage's FileName from its creation on.
  explicit TVELHtmlExportformate(UString AFileName);

  void InitProperties() override;
  void ResetProperties() override;
  void FreeProperties() override;
  UString GetDefaultFileName() const override { return FDefaultFileName; }
  // None: a missing formats file loads nothing in its place.
  UString GetTemplateFileName() const override { return UString(); }

private:
  UString FDefaultFileName;
  UString FDataformatVersion;
  TTesselDataPtr<TVELHtmlExportformatliste> FFormate;
};

using TVELHtmlExportformateSnapshot = std::shared_ptr<const TVELHtmlExportformate>;

// A new storage for the file, loaded (TTesselDataStorage::LoadFromFile). A
// load that fails gives a fresh empty storage of the same file name, and the
// file and the reader's message are logged as a warning in
// VELPublishingLogNamespace. The classes must be registered
// (RegisterVELHtmlExportformateClasses).
TVELHtmlExportformateSnapshot LoadHtmlExportformateFile(UStringView AFileName);

// The current formats of the server. Get gives the snapshot a request works
// with; LoadHtmlExportformate and ReloadHtmlExportformate fill a fresh
// storage privately and then put it in place of the current one, so a
// request never sees a storage half loaded, and one that holds the replaced
// snapshot goes on with it. Lock order: the load lock, then the lock of the
// current pointer; Get takes only the latter, for a copy of the pointer.
class TVELCurrentHtmlExportformate {
public:
  // An empty, unloaded storage of that file name.
  explicit TVELCurrentHtmlExportformate(UStringView AFileName = {});
  TVELCurrentHtmlExportformate(const TVELCurrentHtmlExportformate&) = delete;
  TVELCurrentHtmlExportformate& operator=(const TVELCurrentHtmlExportformate&) = delete;

  // Never nil.
  TVELHtmlExportformateSnapshot Get() const;
  // A fresh storage of the current file name, loaded (LoadHtmlExportformateFile),
  // becomes current.
  void LoadHtmlExportformate();
  // When the current storage's FileName differs from AFileName (exact
  // comparison): a fresh storage of AFileName, loaded, becomes current;
  // otherwise nothing happens (also when the current one is empty because
  // its file was missing or unreadable).
  void ReloadHtmlExportformate(UStringView AFileName);

private:
  void Publish(TVELHtmlExportformateSnapshot AStorage);

  std::mutex FLoadLock;
  mutable std::mutex FCurrentLock;
  TVELHtmlExportformateSnapshot FCurrent;
};

// The format of a page request among AFormate's formats: only formats whose
// class is exactly AFormatClass count (descendants do not); the first whose
// Key equals AAppName (only A-Z folded, SameText), else the last of that
// class; nil when there is none.
const TVELHtmlExportformat* FindHtmlExportformat(const TVELHtmlExportformate& AFormate,
                                                 UStringView AAppName,
                                                 const TTesselDataClass& AFormatClass);
template <class T>
const T* FindHtmlExportformat(const TVELHtmlExportformate& AFormate, UStringView AAppName) {
  return static_cast<const T*>(FindHtmlExportformat(AFormate, AAppName, T::StaticDataClass()));
}

// Start-up of the unit: registers the 41 format and element classes with the
// data class registry, in their fixed order (the first class of a name keeps
// it).
void RegisterVELHtmlExportformateClasses();

} // namespace velora
