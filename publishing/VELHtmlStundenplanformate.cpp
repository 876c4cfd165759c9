/*
 * Describes the HTML timetable export formats as tables of rows and sets which lesson details the
 * single plans show at first. An OwnRows method returns a table that ties a persistent name to a
 * member, a default and the rules for reading and writing it. Object rows nest one table inside
 * another, so a format reaches down through its Termin and Inhalte to the single content entries.
 * The concrete formats add a DataClass, naming the kind of record they are made for. The
 * single-plan formats also override InitProperties, which calls the base first and then passes
 * three contents to ShowContents.
 */
#include "publishing/VELHtmlStundenplanformate.h"

#include "model/VELPlan.h"
#include "model/VELAufsichtsbereich.h"
#include "model/VELFach.h"
#include "model/VELKlasse.h"
#include "model/VELLehrer.h"
#include "model/VELRaum.h"
#include "model/VELSchueler.h"

namespace velora {

namespace {

// The two 14-point definitions differ only in the last field, 0 against 1. They are constexpr
// because the constexpr row tables below take them as defaults.
constexpr TVELFormatFontDef SegoeUI14{u"Segoe UI", 14, 0};
constexpr TVELFormatFontDef SegoeUI14Bold{u"Segoe UI", 14, 1};
constexpr TVELFormatFontDef SegoeUI28{u"Segoe UI", 28, 0};

} // namespace


// --- Element objects -------------------------------------------------------------------------------

std::span<const TVELFormatRow> TVELHtmlPlanTermininhalt::OwnRows() {
  using T = TVELHtmlPlanTermininhalt;
  using R = TVELFormatRows<T>;
  // The returned span doesn't own its elements, so the table has to be static: a plain local array
  // would be gone once the method returns. The same holds for the other tables here. Zeile and
  // Spalte carry AbsentIs(0) where their neighbours are Required, so input without a position is
  // accepted and gives row 0, column 0, although both are always written.
  static constexpr TVELFormatRow Rows[] = {
      R::Byte<&T::FAusrichtung>(u"Ausrichtung", 0, Required, Always),
      R::Color<&T::FSchriftfarbe>(u"Schriftfarbe", 0, Required, Always),
      R::Byte<&T::FSchriftstil>(u"Schriftstil", 0, Required, Always),
      R::Boolean<&T::FSichtbar>(u"Sichtbar", false, Required, Always),
      R::LongInt<&T::FZeile>(u"Zeile", 0, AbsentIs(0), Always),
      R::LongInt<&T::FSpalte>(u"Spalte", 0, AbsentIs(0), Always),
  };
  return Rows;
}

// Lists only the member this class adds. ShowContents takes class, teacher, room and subject
// contents alike as TVELHtmlPlanTermininhalt, so visibility and row position are handled at that
// level and must not be repeated here.
std::span<const TVELFormatRow> TVELHtmlPlanKlasseninhalt::OwnRows() {
  using T = TVELHtmlPlanKlasseninhalt;
  using R = TVELFormatRows<T>;
  static constexpr TVELFormatRow Rows[] = {
      R::Byte<&T::FFormat>(u"Format", 0, Required, Always),
  };
  return Rows;
}

std::span<const TVELFormatRow> TVELHtmlPlanLehrerinhalt::OwnRows() {
  using T = TVELHtmlPlanLehrerinhalt;
  using R = TVELFormatRows<T>;
  static constexpr TVELFormatRow Rows[] = {
      R::Byte<&T::FFormat>(u"Format", 0, Required, Always),
  };
  return Rows;
}

std::span<const TVELFormatRow> TVELHtmlPlanRauminhalt::OwnRows() {
  using T = TVELHtmlPlanRauminhalt;
  using R = TVELFormatRows<T>;
  static constexpr TVELFormatRow Rows[] = {
      R::Byte<&T::FFormat>(u"Format", 0, Required, Always),
  };
  return Rows;
}

std::span<const TVELFormatRow> TVELHtmlPlanFachinhalt::OwnRows() {
  using T = TVELHtmlPlanFachinhalt;
  using R = TVELFormatRows<T>;
  static constexpr TVELFormatRow Rows[] = {
      R::Byte<&T::FFormat>(u"Format", 0, Required, Always),
  };
  return Rows;
}

std::span<const TVELFormatRow> TVELHtmlPlanTermininhalte::OwnRows() {
  using T = TVELHtmlPlanTermininhalte;
  using R = TVELFormatRows<T>;
  // These names are the keys of the nested objects. The single-plan formats below switch on just
  // Klasse, Lehrer, Raum and Fach; the other seven contents keep whatever their own defaults give.
  static constexpr TVELFormatRow Rows[] = {
      R::Object<&T::FKlasse>(u"Klasse"),
      R::Object<&T::FLehrer>(u"Lehrer"),
      R::Object<&T::FRaum>(u"Raum"),
      R::Object<&T::FFach>(u"Fach"),
      R::Object<&T::FWoche>(u"Woche"),
      R::Object<&T::FVeranstaltung>(u"Veranstaltung"),
      R::Object<&T::FBlock>(u"Block"),
      R::Object<&T::FPeriode>(u"Periode"),
      R::Object<&T::FZeit>(u"Zeit"),
      R::Object<&T::FTitel>(u"Titel"),
      R::Object<&T::FBemerkung>(u"Bemerkung"),
  };
  return Rows;
}

std::span<const TVELFormatRow> TVELHtmlPlanTermin::OwnRows() {
  using T = TVELHtmlPlanTermin;
  using R = TVELFormatRows<T>;
  // In the scalar rows the default, the AbsentIs value and the OmittedWhen value agree and must
  // change together. A Breite of 300 is left out on writing and comes back as 300 on reading; were
  // only AbsentIs changed to 400, the same plan would return 400 wide. Changing all three still
  // alters formats already stored without the entry. The quoted names are what counts in stored
  // data, so KeineSchattenEintraege must keep its spelling even though the member is capitalised
  // differently.
  static constexpr TVELFormatRow Rows[] = {
      R::Boolean<&T::FBlockungenZusammenfassen>(u"BlockungenZusammenfassen", false, AbsentIs(false), OmittedWhen(false)),
      R::LongInt<&T::FBreite>(u"Breite", 300, AbsentIs(300), OmittedWhen(300)),
      R::LongInt<&T::FHoehe>(u"Hoehe", 300, AbsentIs(300), OmittedWhen(300)),
      R::Color<&T::FFarbe>(u"Farbe", 16777215, AbsentIs(16777215), OmittedWhen(16777215)),
      R::Boolean<&T::FFarbeAusPlan>(u"FarbeAusPlan", true, AbsentIs(true), OmittedWhen(true)),
      R::Color<&T::FFarbeKeinTermin>(u"FarbeKeinTermin", 15780518, AbsentIs(15780518), OmittedWhen(15780518)),
      R::Object<&T::FInhalte>(u"Inhalte"),
      R::Boolean<&T::FKeineSchatteneintraege>(u"KeineSchattenEintraege", false, AbsentIs(false), OmittedWhen(false)),
      R::Font<&T::FSchriftart>(u"Schriftart", SegoeUI14),
      R::Color<&T::FSperrungenFarbe>(u"SperrungenFarbe", 8421504, AbsentIs(8421504), OmittedWhen(8421504)),
      R::Boolean<&T::FSperrungenSichtbar>(u"SperrungenSichtbar", false, AbsentIs(false), OmittedWhen(false)),
      R::LongInt<&T::FZeitgleiche>(u"Zeitgleiche", 0, AbsentIs(0), OmittedWhen(0)),
  };
  return Rows;
}

std::span<const TVELFormatRow> TVELHtmlPlanAufsichten::OwnRows() {
  using T = TVELHtmlPlanAufsichten;
  using R = TVELFormatRows<T>;
  // The scalar entries are Required and written even when they equal the default, unlike those of
  // TVELHtmlPlanTermin, so changing a default here doesn't change formats already stored.
  static constexpr TVELFormatRow Rows[] = {
      R::Byte<&T::FAusrichtung>(u"Ausrichtung", 0, Required, Always),
      R::Color<&T::FFarbe>(u"Farbe", 65535, Required, Always),
      R::Font<&T::FSchriftart>(u"Schriftart", SegoeUI14),
      R::Boolean<&T::FSichtbar>(u"Sichtbar", false, Required, Always),
  };
  return Rows;
}

std::span<const TVELFormatRow> TVELHtmlAufsichtsplaninhalt::OwnRows() {
  using T = TVELHtmlAufsichtsplaninhalt;
  using R = TVELFormatRows<T>;
  static constexpr TVELFormatRow Rows[] = {
      R::Byte<&T::FAusrichtung>(u"Ausrichtung", 0, Required, Always),
      R::Color<&T::FFarbe>(u"Farbe", 65535, Required, Always),
      R::Byte<&T::FFormat>(u"Format", 0, Required, Always),
      R::Font<&T::FSchriftart>(u"Schriftart", SegoeUI14),
  };
  return Rows;
}

std::span<const TVELFormatRow> TVELHtmlPlanTitel::OwnRows() {
  using T = TVELHtmlPlanTitel;
  using R = TVELFormatRows<T>;
  // The one table that defaults to the 28-point font; infos and remarks start at 14.
  static constexpr TVELFormatRow Rows[] = {
      R::Font<&T::FSchriftart>(u"Schriftart", SegoeUI28),
  };
  return Rows;
}

std::span<const TVELFormatRow> TVELHtmlPlanInfos::OwnRows() {
  using T = TVELHtmlPlanInfos;
  using R = TVELFormatRows<T>;
  static constexpr TVELFormatRow Rows[] = {
      R::Font<&T::FSchriftart>(u"Schriftart", SegoeUI14),
  };
  return Rows;
}

std::span<const TVELFormatRow> TVELHtmlPlanBemerkung::OwnRows() {
  using T = TVELHtmlPlanBemerkung;
  using R = TVELFormatRows<T>;
  static constexpr TVELFormatRow Rows[] = {
      R::Font<&T::FSchriftart>(u"Schriftart", SegoeUI14),
  };
  return Rows;
}

std::span<const TVELFormatRow> TVELHtmlPlanTagesachse::OwnRows() {
  using T = TVELHtmlPlanTagesachse;
  using R = TVELFormatRows<T>;
  // The default day range runs from 1 to 6. Format is a text pattern given as a Literal, whereas
  // the index heading takes its default text from a resource.
  static constexpr TVELFormatRow Rows[] = {
      R::Byte<&T::FAusrichtung>(u"Ausrichtung", 0, Required, Always),
      R::Byte<&T::FErsterTag>(u"ErsterTag", 1, Required, Always),
      R::String<&T::FFormat>(u"Format", Literal(u"dd"), Required, Always),
      R::Color<&T::FHintergrund>(u"Hintergrund", 15780518, Required, Always),
      R::Byte<&T::FLetzterTag>(u"LetzterTag", 6, Required, Always),
      R::Font<&T::FSchriftart>(u"Schriftart", SegoeUI14Bold),
  };
  return Rows;
}

std::span<const TVELFormatRow> TVELHtmlPlanZeitachse::OwnRows() {
  using T = TVELHtmlPlanZeitachse;
  using R = TVELFormatRows<T>;
  // PositionBisMin and PositionBisMax both start at 10, so by default the end position has no
  // leeway, while PositionVon starts at 1.
  static constexpr TVELFormatRow Rows[] = {
      R::Color<&T::FFarbe>(u"Farbe", 15780518, Required, Always),
      R::Byte<&T::FFormat>(u"Format", 0, Required, Always),
      R::LongInt<&T::FPositionBisMax>(u"PositionBisMax", 10, Required, Always),
      R::LongInt<&T::FPositionBisMin>(u"PositionBisMin", 10, Required, Always),
      R::LongInt<&T::FPositionVon>(u"PositionVon", 1, Required, Always),
      R::Font<&T::FSchriftart>(u"Schriftart", SegoeUI14),
  };
  return Rows;
}

std::span<const TVELFormatRow> TVELHtmlPlanTrennlinie::OwnRows() {
  using T = TVELHtmlPlanTrennlinie;
  using R = TVELFormatRows<T>;
  // Sichtbar defaults to true here, in contrast to lesson contents and supervision entries, which
  // start hidden.
  static constexpr TVELFormatRow Rows[] = {
      R::Boolean<&T::FSichtbar>(u"Sichtbar", true, Required, Always),
      R::Color<&T::FFarbe>(u"Farbe", 0, Required, Always),
      R::LongInt<&T::FPosition>(u"Position", 0, Required, Always),
  };
  return Rows;
}

std::span<const TVELFormatRow> TVELHtmlIndex::OwnRows() {
  using T = TVELHtmlIndex;
  using R = TVELFormatRows<T>;
  static constexpr TVELFormatRow Rows[] = {
      R::Byte<&T::FAusrichtung>(u"Ausrichtung", 0, Required, Always),
      R::Color<&T::FMausüberfarbe>(u"Maus\u00FCberfarbe", 7397631, Required, Always),
      R::Color<&T::FHintergrundfarbe>(u"Hintergrundfarbe", 8454143, Required, Always),
      R::Byte<&T::FÜberschriftAusrichtung>(u"\u00DCberschriftAusrichtung", 2, Required, Always),
      R::Color<&T::FÜberschriftHintergrundfarbe>(u"\u00DCberschriftHintergrundfarbe", 15780518, Required, Always),
      R::String<&T::FÜberschriftText>(u"\u00DCberschriftText", Resource(SVELHtmlIndex), Keeps, Always),
  };
  return Rows;
}

// --- Formats ---------------------------------------------------------------------------------------

std::span<const TVELFormatRow> TVELHtmlPlanExportformat::OwnRows() {
  using T = TVELHtmlPlanExportformat;
  using R = TVELFormatRows<T>;
  // The two flags have opposite defaults, so opposite values get written: ZusatzInfos appears in
  // the output only when false, Legende only when true.
  static constexpr TVELFormatRow Rows[] = {
      R::Object<&T::FBemerkung>(u"Bemerkung"),
      R::Object<&T::FInfos>(u"Infos"),
      R::Object<&T::FMittagstrennlinie>(u"Mittagstrennlinie"),
      R::Object<&T::FPlanIndex>(u"PlanIndex"),
      R::Object<&T::FTagesachse>(u"Tagesachse"),
      R::Object<&T::FTagestrennlinie>(u"Tagestrennlinie"),
      R::Object<&T::FTermin>(u"Termin"),
      R::Object<&T::FTitel>(u"Titel"),
      R::Object<&T::FTrennlinien>(u"Trennlinien"),
      R::Object<&T::FZeitachse>(u"Zeitachse"),
      R::Boolean<&T::FZusatzinfos>(u"ZusatzInfos", true, AbsentIs(true), OmittedWhen(true)),
      R::Boolean<&T::FLegende>(u"Legende", false, AbsentIs(false), OmittedWhen(false)),
  };
  return Rows;
}

// Makes three contents visible and stacks them in the order of the arguments. It hides nothing and
// leaves Spalte alone, so the result relies on the other contents still having their default
// Sichtbar of false. The arguments should be three different objects: one passed twice would keep
// only its later row and leave a gap.
void TVELHtmlEinzelplanExportformat::ShowContents(TVELHtmlPlanTermininhalt& AFirst,
                                                  TVELHtmlPlanTermininhalt& ASecond,
                                                  TVELHtmlPlanTermininhalt& AThird) {
  TVELHtmlPlanTermininhalt* const Shown[] = {&AFirst, &ASecond, &AThird};
  // Row serves both as array index and as the zero-based Zeile, so the bound must match the length
  // of Shown.
  for (std::int32_t Row = 0; Row < 3; ++Row) {
    Shown[Row]->SetSichtbar(true);
    Shown[Row]->SetZeile(Row);
  }
}


// Returns the address of the class descriptor, which callers must not delete. The descriptor ties
// this format to TVELKlasse records; the overrides below do the same for their own record types.
const TTesselDataClass* TVELHtmlKlassenEinzelplanExportformat::DataClass() const {
  return &TVELKlasse::StaticDataClass();
}

void TVELHtmlKlassenEinzelplanExportformat::InitProperties() {
  // The base has to run first: defaults it applies afterwards could reset the visibility and rows
  // set below.
  inherited::InitProperties();
  TVELHtmlPlanTermininhalte& Inhalte = Termin().Inhalte();
  // Gives Lehrer row 0, Raum row 1 and Fach row 2. Klasse is not switched on, as it is the subject
  // of the plan itself.
  ShowContents(Inhalte.Lehrer(), Inhalte.Raum(), Inhalte.Fach());
}

std::span<const TVELFormatRow> TVELHtmlLehrerEinzelplanExportformat::OwnRows() {
  using T = TVELHtmlLehrerEinzelplanExportformat;
  using R = TVELFormatRows<T>;
  // Only the addition for teachers is listed; Termin, used in InitProperties below, comes from the
  // base format.
  static constexpr TVELFormatRow Rows[] = {
      R::Object<&T::FAufsichten>(u"Aufsichten"),
  };
  return Rows;
}

const TTesselDataClass* TVELHtmlLehrerEinzelplanExportformat::DataClass() const {
  return &TVELLehrer::StaticDataClass();
}

void TVELHtmlLehrerEinzelplanExportformat::InitProperties() {
  inherited::InitProperties();
  TVELHtmlPlanTermininhalte& Inhalte = Termin().Inhalte();
  // Klasse takes the top row that Lehrer has in the class plan; Raum and Fach stay in rows 1 and
  // 2.
  ShowContents(Inhalte.Klasse(), Inhalte.Raum(), Inhalte.Fach());
}

const TTesselDataClass* TVELHtmlRaumEinzelplanExportformat::DataClass() const {
  return &TVELRaum::StaticDataClass();
}

void TVELHtmlRaumEinzelplanExportformat::InitProperties() {
  inherited::InitProperties();
  TVELHtmlPlanTermininhalte& Inhalte = Termin().Inhalte();
  // With the room as the plan's subject, Lehrer moves up to row 1 and Fach stays in row 2.
  ShowContents(Inhalte.Klasse(), Inhalte.Lehrer(), Inhalte.Fach());
}

const TTesselDataClass* TVELHtmlFachEinzelplanExportformat::DataClass() const {
  return &TVELFach::StaticDataClass();
}

void TVELHtmlFachEinzelplanExportformat::InitProperties() {
  inherited::InitProperties();
  TVELHtmlPlanTermininhalte& Inhalte = Termin().Inhalte();
  // Here Fach is the one left out, so Raum takes the last row.
  ShowContents(Inhalte.Klasse(), Inhalte.Lehrer(), Inhalte.Raum());
}

const TTesselDataClass* TVELHtmlSchuelerEinzelplanExportformat::DataClass() const {
  return &TVELSchueler::StaticDataClass();
}

void TVELHtmlSchuelerEinzelplanExportformat::InitProperties() {
  inherited::InitProperties();
  TVELHtmlPlanTermininhalte& Inhalte = Termin().Inhalte();
  // Same choice and order as in the class plan, so a pupil's plan doesn't show Klasse by default
  // either.
  ShowContents(Inhalte.Lehrer(), Inhalte.Raum(), Inhalte.Fach());
}

std::span<const TVELFormatRow> TVELHtmlAufsichtsplanExportformat::OwnRows() {
  using T = TVELHtmlAufsichtsplanExportformat;
  using R = TVELFormatRows<T>;
  // Uses a single Inhalt in place of the Termin object with its nested contents, and has no
  // separator lines, ZusatzInfos or Legende. That is why this format needs no ShowContents call.
  static constexpr TVELFormatRow Rows[] = {
      R::Object<&T::FBemerkung>(u"Bemerkung"),
      R::Object<&T::FPlanIndex>(u"PlanIndex"),
      R::Object<&T::FInfos>(u"Infos"),
      R::Object<&T::FInhalt>(u"Inhalt"),
      R::Object<&T::FTagesachse>(u"Tagesachse"),
      R::Object<&T::FTitel>(u"Titel"),
      R::Object<&T::FZeitachse>(u"Zeitachse"),
  };
  return Rows;
}

// The plan is built around supervision areas, not around the teachers on duty, whose own plan
// carries an Aufsichten object instead.
const TTesselDataClass* TVELHtmlAufsichtsplanExportformat::DataClass() const {
  return &TVELAufsichtsbereich::StaticDataClass();
}

} // namespace velora
