/*
 * Ties the fields of the list formats to their stored names and defaults, and gives new tables
 * their full set of columns. Each OwnRows returns a constant table of rows binding a member to a
 * name, the value of a new object and the rules for reading and writing it. InitProperties adds
 * what a constant row cannot express: captions looked up at run time and the default columns. The
 * column lists check the type of their items on access, and a collection removes itself from other
 * collections before it is freed.
 */
#include "publishing/VELHtmlListenformate.h"

#include "foundation/TesselLists.h"
#include "model/VELPlan.h"
#include "model/VELKlasse.h"
#include "model/VELLehrer.h"
#include "model/VELTeam.h"

namespace velora {

namespace {

// The default fonts: 28 is used for the titles and for the column headings of the time account, 14
// for the other texts.
constexpr TVELFormatFontDef SegoeUI14{u"Segoe UI", 14, 0};
constexpr TVELFormatFontDef SegoeUI28{u"Segoe UI", 28, 0};

// The two counts limit the loops that create the default columns. The loop index is cast to the
// content type, so the contents must be numbered from 0 without gaps, and a new content at the end
// needs a higher count here.
constexpr std::uint8_t VertretungslisteSpaltenCount = 25;
constexpr std::uint8_t ZeitkontoSpaltenCount = 7;

// The typed item of a column list, or EInvalidCast.
template <class T> T* ColumnOf(TTesselDataObject* AnItem) {
  // A null item passes the test and is returned as null; only an object of another class throws.
  // The static_cast below therefore never sees a wrong type.
  if (AnItem != nullptr && !AnItem->Is<T>()) {
    throw EInvalidCast(u"Das Element ist keine Spalte.");
  }
  return static_cast<T*>(AnItem);
}

} // namespace


// --- Substitution lists -----------------------------------------------------------------------------

std::span<const TVELFormatRow> TVELHtmlVertretungslisteTitel::OwnRows() {
  using T = TVELHtmlVertretungslisteTitel;
  using R = TVELFormatRows<T>;
  // Static, because the returned span only points at the rows; a plain local array would be gone
  // when the caller reads them.
  static constexpr TVELFormatRow Rows[] = {
      R::Font<&T::FSchriftart>(u"Schriftart", SegoeUI28),
  };
  return Rows;
}

std::span<const TVELFormatRow> TVELHtmlVertretungslisteInfos::OwnRows() {
  using T = TVELHtmlVertretungslisteInfos;
  using R = TVELFormatRows<T>;
  // A heading has two defaults: a new object gets the resource text, a file without the entry
  // gives an empty text. As an empty heading is left out on writing, it comes back empty and not
  // as the resource text. For such rows the omitted value and the absent value must stay equal.
  static constexpr TVELFormatRow Rows[] = {
      R::Boolean<&T::FFehlendeKlassen>(u"FehlendeKlassen", false, AbsentIs(false), OmittedWhen(false)),
      R::String<&T::FFehlendeKlassenUeberschrift>(u"FehlendeKlassenUeberschrift", Resource(SVELHtmlFehlendeKlassen), AbsentText(u""), OmittedWhenText(u"")),
      R::Boolean<&T::FFehlendeLehrer>(u"FehlendeLehrer", false, AbsentIs(false), OmittedWhen(false)),
      R::String<&T::FFehlendeLehrerUeberschrift>(u"FehlendeLehrerUeberschrift", Resource(SVELHtmlFehlendeLehrer), AbsentText(u""), OmittedWhenText(u"")),
      R::Font<&T::FSchriftart>(u"Schriftart", SegoeUI14),
  };
  return Rows;
}

std::span<const TVELFormatRow> TVELHtmlVertretungslisteSpalte::OwnRows() {
  using T = TVELHtmlVertretungslisteSpalte;
  using R = TVELFormatRows<T>;
  static constexpr TVELFormatRow Rows[] = {
      R::LongInt<&T::FBreite>(u"Breite", 0, AbsentIs(0), OmittedWhen(0)),
      R::Byte<&T::FInhalt>(u"Inhalt", 0, Required, Always),
      R::String<&T::FÜberschrift>(u"\u00DCberschrift", Literal(u""), Keeps, Always),
  };
  return Rows;
}

void TVELHtmlVertretungslisteSpalte::InitProperties() {
  // The caption is set here because SetInhalt does nothing when asked for the content the column
  // already has. Without this step a column left at its initial content would have no caption.
  inherited::InitProperties();
  FÜberschrift = GetSpalteninhaltCaption(nullptr, FInhalt);
}

UString TVELHtmlVertretungslisteSpalte::Name(const TVELPlan* APlan) const {
  // Looked up afresh for the given plan, so it can differ from the stored heading, which may have
  // been changed or made for another plan.
  return GetSpalteninhaltCaption(APlan, FInhalt);
}

void TVELHtmlVertretungslisteSpalte::SetInhalt(TVELVertretungslisteSpalteninhalt AValue,
                                               const TVELPlan* APlan) {
  // The test protects a heading set by hand: assigning the same content again would otherwise
  // replace it by the standard caption.
  if (FInhalt != AValue) {
    FInhalt = AValue;
    FÜberschrift = GetSpalteninhaltCaption(APlan, AValue);
  }
}

TVELHtmlVertretungslisteSpalte* TVELHtmlVertretungslisteSpalten::GetItem(std::int32_t Index) const {
  // The base list returns a plain data object; ColumnOf checks it on every access.
  return ColumnOf<TVELHtmlVertretungslisteSpalte>(TTesselDataList::GetItem(Index));
}

const TTesselDataClass& TVELHtmlVertretungslisteSpalten::ItemDataClass() const noexcept {
  return TVELHtmlVertretungslisteSpalte::StaticDataClass();
}

// Compares contents, not objects, and stops at the first match, so duplicates do no harm. The list
// must hold no null item, since GetItem would hand it on and it is used here unchecked.
bool TVELHtmlVertretungslisteSpalten::Contains(TVELVertretungslisteSpalteninhalt AInhalt) const {
  for (std::int32_t I = 0; I < Count(); ++I) {
    if (GetItem(I)->Inhalt() == AInhalt) {
      return true;
    }
  }
  return false;
}

std::span<const TVELFormatRow> TVELHtmlVertretungslisteTabelle::OwnRows() {
  using T = TVELHtmlVertretungslisteTabelle;
  using R = TVELFormatRows<T>;
  // The default of a new table and the value for a missing entry can differ: GeradeZeilenfarbe
  // starts as 16443110, but a file without it gives 16777215, the same as the plain row colour, so
  // such a table has no alternating colours. FHintergrundfarbe and FHintergrundfarbe2 are stored
  // as "Zeilenfarbe" and "Zeilenfarbe2"; renaming the members must not change these names, or
  // existing files lose their values.
  static constexpr TVELFormatRow Rows[] = {
      R::Byte<&T::FAusrichtung>(u"Ausrichtung", 0, Required, Always),
      R::Boolean<&T::FDoppelstundenExpandieren>(u"DoppelstundenExpandieren", true, AbsentIs(true), Always),
      R::Color<&T::FGeradeZeilenfarbe>(u"GeradeZeilenfarbe", 16443110, AbsentIs(16777215), Always),
      R::Color<&T::FGeradeZeilenfarbe2>(u"GeradeZeilenfarbe2", 16443110, AbsentIs(16777215), Always),
      R::LongInt<&T::FGleicheInhalteNichtWiederholen>(u"GleicheInhalteNichtWiederholen", 0, AbsentIs(0), Always),
      R::Color<&T::FHintergrundfarbe>(u"Zeilenfarbe", 16777215, AbsentIs(16777215), Always),
      R::Color<&T::FHintergrundfarbe2>(u"Zeilenfarbe2", 16777215, AbsentIs(16777215), Always),
      R::Boolean<&T::FKlassenausfall>(u"Klassenausfall", false, AbsentIs(false), Always),
      R::Boolean<&T::FAufsichten>(u"Aufsichten", false, AbsentIs(false), Always),
      R::LongInt<&T::FNextPageDelay>(u"NextPageDelay", 10, AbsentIs(10), Always),
      R::Boolean<&T::FNewFilePerPage>(u"NewFilePerPage", false, AbsentIs(false), Always),
      R::LongInt<&T::FMaxRowsPerPage>(u"MaxRowsPerPage", 16, AbsentIs(16), Always),
      R::Font<&T::FSchriftart>(u"Schriftart", SegoeUI14),
      R::List<&T::FSpalten, true>(u"Spalten"),
      R::Byte<&T::FÜberschriftAusrichtung>(u"\u00DCberschriftAusrichtung", 0, Required, Always),
      R::Color<&T::FÜberschriftHintergrundfarbe>(u"\u00DCberschriftHintergrundfarbe", 16777215, AbsentIs(16777215), Always),
      R::Color<&T::FÜberschriftHintergrundfarbe2>(u"\u00DCberschriftHintergrundfarbe2", 16777215, AbsentIs(16777215), Always),
      R::Font<&T::FÜberschriftSchriftart>(u"\u00DCberschriftSchriftart", SegoeUI14),
      R::Color<&T::FRahmenfarbe>(u"Rahmenfarbe", 16751001, AbsentIs(16751001), Always),
  };
  return Rows;
}

void TVELHtmlVertretungslisteTabelle::InitProperties() {
  // Must run before the loop, which needs the list in FSpalten to exist.
  inherited::InitProperties();
  for (std::uint8_t I = 0; I < VertretungslisteSpaltenCount; ++I) {
    TTesselDataPtr<TVELHtmlVertretungslisteSpalte> Column =
        TVELHtmlVertretungslisteSpalte::Create(FSpalten.get());
    // For index 0 the content is already siDatum and the call changes nothing; the caption then
    // comes from the column's own InitProperties. From index 1 on, the call sets content and
    // caption. No plan is known here, hence null.
    Column->SetInhalt(static_cast<TVELVertretungslisteSpalteninhalt>(I), nullptr);
    // The list takes over the column: release gives up the local pointer, so the object is not
    // freed at the end of the pass.
    FSpalten->Add(Column.release());
  }
}

std::span<const TVELFormatRow> TVELHtmlVertretungslisteExportformat::OwnRows() {
  using T = TVELHtmlVertretungslisteExportformat;
  using R = TVELFormatRows<T>;
  // The list formats derived from this class declare no rows of their own and are stored with
  // these. The object rows are nested parts, each with its own table of rows.
  static constexpr TVELFormatRow Rows[] = {
      R::Object<&T::FBemerkung>(u"Bemerkung"),
      R::Boolean<&T::FContentGrouped>(u"ContentGrouped", true, AbsentIs(true), Always),
      R::Boolean<&T::FHeuteMorgen>(u"HeuteMorgen", false, Keeps, Always),
      R::Object<&T::FTabellenIndex>(u"TabellenIndex"),
      R::Object<&T::FInfos>(u"Infos"),
      R::Object<&T::FTabelle>(u"Tabelle"),
      R::Object<&T::FTitel>(u"Titel"),
  };
  return Rows;
}

const TTesselDataClass* TVELHtmlKlassenVertretungslisteExportformat::DataClass() const {
  // Replaces the null of the base class. The daily lists by classes, teachers and periods keep
  // that null.
  return &TVELKlasse::StaticDataClass();
}

const TTesselDataClass* TVELHtmlLehrerVertretungslisteExportformat::DataClass() const {
  return &TVELLehrer::StaticDataClass();
}

const TTesselDataClass* TVELHtmlVertretungslehrerlisteExportformat::DataClass() const {
  return &TVELLehrer::StaticDataClass();
}

const TTesselDataClass* TVELHtmlAenderungsabrechnungExportformat::DataClass() const {
  // The only daily list that reports a class; the others inherit null.
  return &TVELLehrer::StaticDataClass();
}

// --- Teacher time account ----------------------------------------------------------------------------

std::span<const TVELFormatRow> TVELHtmlZeitkontoTitel::OwnRows() {
  using T = TVELHtmlZeitkontoTitel;
  using R = TVELFormatRows<T>;
  static constexpr TVELFormatRow Rows[] = {
      R::Font<&T::FSchriftart>(u"Schriftart", SegoeUI28),
  };
  return Rows;
}

std::span<const TVELFormatRow> TVELHtmlZeitkontoSpalte::OwnRows() {
  using T = TVELHtmlZeitkontoSpalte;
  using R = TVELFormatRows<T>;
  // The same three rows as for a substitution-list column, but FInhalt counts in the time-account
  // contents, so equal numbers mean different columns in the two lists.
  static constexpr TVELFormatRow Rows[] = {
      R::LongInt<&T::FBreite>(u"Breite", 0, AbsentIs(0), OmittedWhen(0)),
      R::Byte<&T::FInhalt>(u"Inhalt", 0, Required, Always),
      R::String<&T::FÜberschrift>(u"\u00DCberschrift", Literal(u""), Keeps, Always),
  };
  return Rows;
}

void TVELHtmlZeitkontoSpalte::InitProperties() {
  inherited::InitProperties();
  // Gives the initial content lsivKuerzel its caption, which SetInhalt would skip as unchanged.
  FÜberschrift = GetSollIstSpalteninhaltCaption(nullptr, FInhalt);
}

UString TVELHtmlZeitkontoSpalte::Name(const TVELPlan* APlan) const {
  return GetSollIstSpalteninhaltCaption(APlan, FInhalt);
}

void TVELHtmlZeitkontoSpalte::SetInhalt(TVELLehrerSollIstVergleichSpalteninhalt AValue,
                                        const TVELPlan* APlan) {
  // An unchanged content keeps the present heading, even if another plan is passed.
  if (FInhalt != AValue) {
    FInhalt = AValue;
    FÜberschrift = GetSollIstSpalteninhaltCaption(APlan, AValue);
  }
}

TVELHtmlZeitkontoSpalte* TVELHtmlZeitkontoSpalten::GetItem(std::int32_t Index) const {
  // Throws EInvalidCast for an item of another class and passes null through.
  return ColumnOf<TVELHtmlZeitkontoSpalte>(TTesselDataList::GetItem(Index));
}

const TTesselDataClass& TVELHtmlZeitkontoSpalten::ItemDataClass() const noexcept {
  return TVELHtmlZeitkontoSpalte::StaticDataClass();
}

// A linear search by content, false for an empty list; as in the substitution list, null items are
// not allowed.
bool TVELHtmlZeitkontoSpalten::Contains(TVELLehrerSollIstVergleichSpalteninhalt AInhalt) const {
  for (std::int32_t I = 0; I < Count(); ++I) {
    if (GetItem(I)->Inhalt() == AInhalt) {
      return true;
    }
  }
  return false;
}

std::span<const TVELFormatRow> TVELHtmlZeitkontoTabelle::OwnRows() {
  using T = TVELHtmlZeitkontoTabelle;
  using R = TVELFormatRows<T>;
  // Differs from the substitution table in having no rows for double periods, supervision, page
  // delay or rows per page, and in the larger default font of the headings. The even-row colours
  // again start as 16443110 but are 16777215 when a file lacks them.
  static constexpr TVELFormatRow Rows[] = {
      R::Byte<&T::FAusrichtung>(u"Ausrichtung", 0, Required, Always),
      R::Color<&T::FGeradeZeilenfarbe>(u"GeradeZeilenfarbe", 16443110, AbsentIs(16777215), Always),
      R::Color<&T::FGeradeZeilenfarbe2>(u"GeradeZeilenfarbe2", 16443110, AbsentIs(16777215), Always),
      R::LongInt<&T::FGleicheInhalteNichtWiederholen>(u"GleicheInhalteNichtWiederholen", 0, AbsentIs(0), Always),
      R::Color<&T::FHintergrundfarbe>(u"Zeilenfarbe", 16777215, AbsentIs(16777215), Always),
      R::Color<&T::FHintergrundfarbe2>(u"Zeilenfarbe2", 16777215, AbsentIs(16777215), Always),
      R::Boolean<&T::FNewFilePerPage>(u"NewFilePerPage", false, AbsentIs(false), Always),
      R::Font<&T::FSchriftart>(u"Schriftart", SegoeUI14),
      R::List<&T::FSpalten, true>(u"Spalten"),
      R::Byte<&T::FÜberschriftAusrichtung>(u"\u00DCberschriftAusrichtung", 0, Required, Always),
      R::Color<&T::FÜberschriftHintergrundfarbe>(u"\u00DCberschriftHintergrundfarbe", 16777215, AbsentIs(16777215), Always),
      R::Color<&T::FÜberschriftHintergrundfarbe2>(u"\u00DCberschriftHintergrundfarbe2", 16777215, AbsentIs(16777215), Always),
      R::Font<&T::FÜberschriftSchriftart>(u"\u00DCberschriftSchriftart", SegoeUI28),
      R::Color<&T::FRahmenfarbe>(u"Rahmenfarbe", 16751001, AbsentIs(16751001), Always),
  };
  return Rows;
}

void TVELHtmlZeitkontoTabelle::InitProperties() {
  inherited::InitProperties();
  // Runs from 0 to 6. The column for 0 has its caption from its own InitProperties, the others get
  // theirs from SetInhalt; each then passes into the ownership of the list.
  for (std::uint8_t I = 0; I < ZeitkontoSpaltenCount; ++I) {
    TTesselDataPtr<TVELHtmlZeitkontoSpalte> Column = TVELHtmlZeitkontoSpalte::Create(FSpalten.get());
    Column->SetInhalt(static_cast<TVELLehrerSollIstVergleichSpalteninhalt>(I), nullptr);
    FSpalten->Add(Column.release());
  }
}

std::span<const TVELFormatRow> TVELHtmlZeitkontoExportformat::OwnRows() {
  using T = TVELHtmlZeitkontoExportformat;
  using R = TVELFormatRows<T>;
  // Unlike the substitution lists, this format has neither a remark nor an information block.
  static constexpr TVELFormatRow Rows[] = {
      R::Object<&T::FTabellenIndex>(u"TabellenIndex"),
      R::Object<&T::FTabelle>(u"Tabelle"),
      R::Object<&T::FTitel>(u"Titel"),
  };
  return Rows;
}

const TTesselDataClass* TVELHtmlZeitkontoExportformat::DataClass() const {
  return &TVELLehrer::StaticDataClass();
}

// --- Calendar, overall plan, collection --------------------------------------------------------------

const TTesselDataClass* TVELHtmlKalenderExportformat::DataClass() const {
  return &TVELKlasse::StaticDataClass();
}

std::span<const TVELFormatRow> TVELHtmlGesamtExportformat::OwnRows() {
  using T = TVELHtmlGesamtExportformat;
  using R = TVELFormatRows<T>;
  // The stored names are English while the members are German, so both must be matched by hand.
  // StudentSchedules is the one row whose two defaults differ: true in a new format, false when a
  // file has no such entry, so student timetables do not appear unasked in a page set up before.
  static constexpr TVELFormatRow Rows[] = {
      R::Boolean<&T::FKlassenplaene>(u"ClassSchedules", true, AbsentIs(true), Always),
      R::Boolean<&T::FRaumplaene>(u"RoomSchedules", false, AbsentIs(false), Always),
      R::Boolean<&T::FLehrerplaene>(u"TeacherSchedules", false, AbsentIs(false), Always),
      R::Boolean<&T::FSchuelerplaene>(u"StudentSchedules", true, AbsentIs(false), Always),
      R::Boolean<&T::FAenderungen>(u"Substitutions", true, AbsentIs(true), Always),
  };
  return Rows;
}

const TTesselDataClass* TVELHtmlGesamtExportformat::DataClass() const {
  return &TVELTeam::StaticDataClass();
}

std::span<const TVELFormatRow> TVELHtmlSammelExportformat::OwnRows() {
  using T = TVELHtmlSammelExportformat;
  using R = TVELFormatRows<T>;
  // False where the column lists have true: the entries are references to formats owned elsewhere,
  // not objects stored inside the collection.
  static constexpr TVELFormatRow Rows[] = {
      R::List<&T::FFormate, false>(u"Formate"),
  };
  return Rows;
}

void TVELHtmlSammelExportformat::FreeProperties() {
  TTesselDataStorage* const Storage = this->Storage();
  // While the storage is being cleared its formats are going away together, so the walk over them
  // is skipped. The type test must come before the cast to TVELHtmlExportformate below.
  if (FFormate != nullptr && Storage != nullptr &&
      !Storage->State().Contains(TTesselDataStorageState::dssClearing) &&
      Storage->Is<TVELHtmlExportformate>()) {
    const TVELHtmlExportformatliste& All = static_cast<TVELHtmlExportformate*>(Storage)->Formate();
    for (std::int32_t I = 0; I < All.Count(); ++I) {
      // The plain item: nothing that is no format is asked for its list.
      TTesselDataObject* const Item = All.TTesselDataList::GetItem(I);
      // Null items and formats of other kinds have no list of references and are passed over.
      if (Item != nullptr && Item->Is<TVELHtmlSammelExportformat>()) {
        TTesselDataList* const Referring = static_cast<TVELHtmlSammelExportformat*>(Item)->FFormate.get();
        if (Referring != nullptr) {
          // The lists do not own their formats, so an entry left behind would point to a freed
          // object. Example: collection X refers to A and Y; when Y is freed, the walk reaches X
          // and leaves it with A alone.
          Referring->Remove(this);
        }
      }
    }
  }
  // Comes last, because the walk above still needs this object's storage and list.
  inherited::FreeProperties();
}

} // namespace velora
