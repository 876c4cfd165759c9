// The timetable formats of the HTML export formats file: one format per kind
// of master object (class, teacher, room, subject, student) and one for the
// supervision plan of an area, each owning a tree of element objects (title,
// remark, information block, index, day and time axes, separator lines, the
// lesson cell and the contents a cell shows).
//
// Every class states its stored values as one table of rows after its base
// class's (VELHtmlExportformate.h); element objects are made by the
// initialisation, freed with their holder, kept when their element is absent
// and created anew from it when it is there. Fonts are "Segoe UI" in the
// platform's window-text colour (stored as -16777208).
#pragma once

#include "publishing/VELHtmlExportformate.h"

#include <cstdint>

namespace velora {

VELORA_RESOURCESTRING(SVELHtmlKlassenEinzelplan, u"Klassen Einzelplan");
VELORA_RESOURCESTRING(SVELHtmlLehrerEinzelplan, u"Lehrer Einzelplan");
VELORA_RESOURCESTRING(SVELHtmlRaumEinzelplan, u"Raum Einzelplan");
VELORA_RESOURCESTRING(SVELHtmlFachEinzelplan, u"Fach Einzelplan");
VELORA_RESOURCESTRING(SVELHtmlSchuelerEinzelplan, u"Sch\u00FCler Einzelplan");
VELORA_RESOURCESTRING(SVELHtmlAufsichtsplan, u"Aufsichtsplan");

// Code or long name of the object a cell content shows.
enum class TVELHtmlPlanKlasseninhaltformat : std::uint8_t { kifKuerzel = 0, kifLangname = 1 };
enum class TVELHtmlPlanLehrerinhaltformat : std::uint8_t { lifKuerzel = 0, lifLangname = 1 };
enum class TVELHtmlPlanRauminhaltformat : std::uint8_t { rifKuerzel = 0, rifLangname = 1 };
enum class TVELHtmlPlanFachinhaltformat : std::uint8_t { fifKuerzel = 0, fifLangname = 1 };
enum class TVELHtmlAufsichtsplaninhaltformat : std::uint8_t { aifKuerzel = 0, aifLangname = 1 };

// What the time axis shows: the period number, its start time, its span, or
// the number with either.
enum class TVELHtmlPlanZeitachsenFormat : std::uint8_t {
  zlfPos = 0,
  zlfAnfangszeit = 1,
  zlfZeitraum = 2,
  zlfPosAnfangszeit = 3,
  zlfPosZeitraum = 4
};

// --- Element objects -------------------------------------------------------------------------------

// One content item of a lesson cell: alignment, font colour and style,
// visibility, and the row and column within the cell.
class TVELHtmlPlanTermininhalt : public TVELHtmlFormatObject {
  VELORA_DATA_CLASS(TVELHtmlPlanTermininhalt, TVELHtmlFormatObject, u"HTMLEinzelplanTerminInhalt",
                    u"HTMLEinzelplanTerminInhalt")
  VELORA_HTML_FORMAT_ROWS()
  VELORA_HTML_PROPERTY(TAlignment, Ausrichtung)
  VELORA_HTML_PROPERTY(TColor, Schriftfarbe)
  VELORA_HTML_PROPERTY(TFontStyles, Schriftstil)
  VELORA_HTML_PROPERTY(bool, Sichtbar)
  VELORA_HTML_PROPERTY(std::int32_t, Zeile)
  VELORA_HTML_PROPERTY(std::int32_t, Spalte)
};

class TVELHtmlPlanKlasseninhalt : public TVELHtmlPlanTermininhalt {
  VELORA_DATA_CLASS(TVELHtmlPlanKlasseninhalt, TVELHtmlPlanTermininhalt,
                    u"HTMLEinzelplanKlassenInhalt", u"HTMLEinzelplanKlassenInhalt")
  VELORA_HTML_FORMAT_ROWS()
  VELORA_HTML_PROPERTY(TVELHtmlPlanKlasseninhaltformat, Format)
};

class TVELHtmlPlanLehrerinhalt : public TVELHtmlPlanTermininhalt {
  VELORA_DATA_CLASS(TVELHtmlPlanLehrerinhalt, TVELHtmlPlanTermininhalt,
                    u"HTMLEinzelplanLehrerInhalt", u"HTMLEinzelplanLehrerInhalt")
  VELORA_HTML_FORMAT_ROWS()
  VELORA_HTML_PROPERTY(TVELHtmlPlanLehrerinhaltformat, Format)
};

class TVELHtmlPlanRauminhalt : public TVELHtmlPlanTermininhalt {
  VELORA_DATA_CLASS(TVELHtmlPlanRauminhalt, TVELHtmlPlanTermininhalt, u"HTMLEinzelplanRaumInhalt",
                    u"HTMLEinzelplanRaumInhalt")
  VELORA_HTML_FORMAT_ROWS()
  VELORA_HTML_PROPERTY(TVELHtmlPlanRauminhaltformat, Format)
};

class TVELHtmlPlanFachinhalt : public TVELHtmlPlanTermininhalt {
  VELORA_DATA_CLASS(TVELHtmlPlanFachinhalt, TVELHtmlPlanTermininhalt, u"HTMLEinzelplanFachInhalt",
                    u"HTMLEinzelplanFachInhalt")
  VELORA_HTML_FORMAT_ROWS()
  VELORA_HTML_PROPERTY(TVELHtmlPlanFachinhaltformat, Format)
};

// The eleven contents of a cell, in their fixed order.
class TVELHtmlPlanTermininhalte : public TVELHtmlFormatObject {
  VELORA_DATA_CLASS(TVELHtmlPlanTermininhalte, TVELHtmlFormatObject,
                    u"HTMLEinzelplanTermininhalte", u"HTMLEinzelplanTermininhalte")
  VELORA_HTML_FORMAT_ROWS()
  VELORA_HTML_PART(TVELHtmlPlanKlasseninhalt, Klasse)
  VELORA_HTML_PART(TVELHtmlPlanLehrerinhalt, Lehrer)
  VELORA_HTML_PART(TVELHtmlPlanRauminhalt, Raum)
  VELORA_HTML_PART(TVELHtmlPlanFachinhalt, Fach)
  VELORA_HTML_PART(TVELHtmlPlanTermininhalt, Woche)
  VELORA_HTML_PART(TVELHtmlPlanTermininhalt, Veranstaltung)
  VELORA_HTML_PART(TVELHtmlPlanTermininhalt, Block)
  VELORA_HTML_PART(TVELHtmlPlanTermininhalt, Periode)
  VELORA_HTML_PART(TVELHtmlPlanTermininhalt, Zeit)
  VELORA_HTML_PART(TVELHtmlPlanTermininhalt, Titel)
  VELORA_HTML_PART(TVELHtmlPlanTermininhalt, Bemerkung)
};

// The lesson cell.
class TVELHtmlPlanTermin : public TVELHtmlFormatObject {
  VELORA_DATA_CLASS(TVELHtmlPlanTermin, TVELHtmlFormatObject, u"HTMLEinzelplanTermin",
                    u"HTMLEinzelplanTermin")
  VELORA_HTML_FORMAT_ROWS()
  VELORA_HTML_PROPERTY(bool, BlockungenZusammenfassen)
  VELORA_HTML_PROPERTY(std::int32_t, Breite)
  VELORA_HTML_PROPERTY(std::int32_t, Hoehe)
  VELORA_HTML_PROPERTY(TColor, Farbe)
  VELORA_HTML_PROPERTY(bool, FarbeAusPlan)
  VELORA_HTML_PROPERTY(TColor, FarbeKeinTermin)
  VELORA_HTML_PART(TVELHtmlPlanTermininhalte, Inhalte)
  VELORA_HTML_PROPERTY(bool, KeineSchatteneintraege)
  VELORA_HTML_PROPERTY(TFont, Schriftart)
  VELORA_HTML_PROPERTY(TColor, SperrungenFarbe)
  VELORA_HTML_PROPERTY(bool, SperrungenSichtbar)
  VELORA_HTML_PROPERTY(std::int32_t, Zeitgleiche)
};

// The supervisions shown in a teacher's timetable.
class TVELHtmlPlanAufsichten : public TVELHtmlFormatObject {
  VELORA_DATA_CLASS(TVELHtmlPlanAufsichten, TVELHtmlFormatObject, u"HTMLPlanAufsichten",
                    u"HTMLPlanAufsichten")
  VELORA_HTML_FORMAT_ROWS()
  VELORA_HTML_PROPERTY(TAlignment, Ausrichtung)
  VELORA_HTML_PROPERTY(TColor, Farbe)
  VELORA_HTML_PROPERTY(TFont, Schriftart)
  VELORA_HTML_PROPERTY(bool, Sichtbar)
};

// The cell of a supervision plan.
class TVELHtmlAufsichtsplaninhalt : public TVELHtmlFormatObject {
  VELORA_DATA_CLASS(TVELHtmlAufsichtsplaninhalt, TVELHtmlFormatObject, u"HTMLAufsichtsplaninhalt",
                    u"HTMLAufsichtsplaninhalt")
  VELORA_HTML_FORMAT_ROWS()
  VELORA_HTML_PROPERTY(TAlignment, Ausrichtung)
  VELORA_HTML_PROPERTY(TColor, Farbe)
  VELORA_HTML_PROPERTY(TVELHtmlAufsichtsplaninhaltformat, Format)
  VELORA_HTML_PROPERTY(TFont, Schriftart)
};

// Title (Segoe UI 28), information block and remark (Segoe UI 14): a font
// each, under "Schriftart".
class TVELHtmlPlanTitel : public TVELHtmlFormatObject {
  VELORA_DATA_CLASS(TVELHtmlPlanTitel, TVELHtmlFormatObject, u"HTMLEinzelplanTitel",
                    u"HTMLEinzelplanTitel")
  VELORA_HTML_FORMAT_ROWS()
  VELORA_HTML_PROPERTY(TFont, Schriftart)
};

class TVELHtmlPlanInfos : public TVELHtmlFormatObject {
  VELORA_DATA_CLASS(TVELHtmlPlanInfos, TVELHtmlFormatObject, u"HTMLEinzelplanInfos",
                    u"HTMLEinzelplanInfos")
  VELORA_HTML_FORMAT_ROWS()
  VELORA_HTML_PROPERTY(TFont, Schriftart)
};

class TVELHtmlPlanBemerkung : public TVELHtmlFormatObject {
  VELORA_DATA_CLASS(TVELHtmlPlanBemerkung, TVELHtmlFormatObject, u"HTMLPlanBemerkung",
                    u"HTMLPlanBemerkung")
  VELORA_HTML_FORMAT_ROWS()
  VELORA_HTML_PROPERTY(TFont, Schriftart)
};

// The day axis: the date pattern of the day headings, first and last day.
class TVELHtmlPlanTagesachse : public TVELHtmlFormatObject {
  VELORA_DATA_CLASS(TVELHtmlPlanTagesachse, TVELHtmlFormatObject, u"HTMLEinzelplanTagesachse",
                    u"HTMLEinzelplanTagesachse")
  VELORA_HTML_FORMAT_ROWS()
  VELORA_HTML_PROPERTY(TAlignment, Ausrichtung)
  VELORA_HTML_PROPERTY(TTesselDayOfWeek, ErsterTag)
  VELORA_HTML_PROPERTY(UString, Format)
  VELORA_HTML_PROPERTY(TColor, Hintergrund)
  VELORA_HTML_PROPERTY(TTesselDayOfWeek, LetzterTag)
  VELORA_HTML_PROPERTY(TFont, Schriftart)
};

// The time axis: periods from PositionVon to at least PositionBisMin and at
// most PositionBisMax.
class TVELHtmlPlanZeitachse : public TVELHtmlFormatObject {
  VELORA_DATA_CLASS(TVELHtmlPlanZeitachse, TVELHtmlFormatObject, u"HTMLEinzelplanZeitachse",
                    u"HTMLEinzelplanZeitachse")
  VELORA_HTML_FORMAT_ROWS()
  VELORA_HTML_PROPERTY(TColor, Farbe)
  VELORA_HTML_PROPERTY(TVELHtmlPlanZeitachsenFormat, Format)
  VELORA_HTML_PROPERTY(std::int32_t, PositionBisMax)
  VELORA_HTML_PROPERTY(std::int32_t, PositionBisMin)
  VELORA_HTML_PROPERTY(std::int32_t, PositionVon)
  VELORA_HTML_PROPERTY(TFont, Schriftart)
};

class TVELHtmlPlanTrennlinie : public TVELHtmlFormatObject {
  VELORA_DATA_CLASS(TVELHtmlPlanTrennlinie, TVELHtmlFormatObject, u"HTMLEinzelplanTrennlinie",
                    u"HTMLEinzelplanTrennlinie")
  VELORA_HTML_FORMAT_ROWS()
  VELORA_HTML_PROPERTY(bool, Sichtbar)
  VELORA_HTML_PROPERTY(TColor, Farbe)
  VELORA_HTML_PROPERTY(std::int32_t, Position)
};

// The index (the list of pages) of a timetable or list format. Its tags are
// stored with their umlauts (UTF-8 in the file).
class TVELHtmlIndex : public TVELHtmlFormatObject {
  VELORA_DATA_CLASS(TVELHtmlIndex, TVELHtmlFormatObject, u"HTMLIndex", u"HTMLIndex")
  VELORA_HTML_FORMAT_ROWS()
  VELORA_HTML_PROPERTY(TAlignment, Ausrichtung)
  VELORA_HTML_PROPERTY(TColor, Mausüberfarbe)
  VELORA_HTML_PROPERTY(TColor, Hintergrundfarbe)
  VELORA_HTML_PROPERTY(TAlignment, ÜberschriftAusrichtung)
  VELORA_HTML_PROPERTY(TColor, ÜberschriftHintergrundfarbe)
  VELORA_HTML_PROPERTY(UString, ÜberschriftText)
};

// --- Formats ---------------------------------------------------------------------------------------

// The timetable of one master object: ten element objects, "ZusatzInfos" and
// "Legende". Registered under its class name; no DataClass, so no request
// finds it.
class TVELHtmlPlanExportformat : public TVELHtmlExportformat {
  VELORA_DATA_CLASS(TVELHtmlPlanExportformat, TVELHtmlExportformat, u"TVELHtmlPlanExportformat",
                    u"TVELHtmlPlanExportformat")
  VELORA_HTML_FORMAT_ROWS()
public:
  const TTesselDataClass* DataClass() const override { return nullptr; }

  VELORA_HTML_PART(TVELHtmlPlanBemerkung, Bemerkung)
  VELORA_HTML_PART(TVELHtmlPlanInfos, Infos)
  VELORA_HTML_PART(TVELHtmlPlanTrennlinie, Mittagstrennlinie)
  VELORA_HTML_PART(TVELHtmlIndex, PlanIndex)
  VELORA_HTML_PART(TVELHtmlPlanTagesachse, Tagesachse)
  VELORA_HTML_PART(TVELHtmlPlanTrennlinie, Tagestrennlinie)
  VELORA_HTML_PART(TVELHtmlPlanTermin, Termin)
  VELORA_HTML_PART(TVELHtmlPlanTitel, Titel)
  VELORA_HTML_PART(TVELHtmlPlanTrennlinie, Trennlinien)
  VELORA_HTML_PART(TVELHtmlPlanZeitachse, Zeitachse)
  VELORA_HTML_PROPERTY(bool, Zusatzinfos)
  VELORA_HTML_PROPERTY(bool, Legende)
};

// The base of the five single-plan formats; adds nothing and is not
// registered.
class TVELHtmlEinzelplanExportformat : public TVELHtmlPlanExportformat {
  VELORA_DATA_CLASS(TVELHtmlEinzelplanExportformat, TVELHtmlPlanExportformat,
                    u"TVELHtmlEinzelplanExportformat", u"TVELHtmlEinzelplanExportformat")
protected:
  // The initialisation makes the cell contents visible in rows 0, 1 and 2.
  void ShowContents(TVELHtmlPlanTermininhalt& AFirst, TVELHtmlPlanTermininhalt& ASecond,
                    TVELHtmlPlanTermininhalt& AThird);
};

// Class timetable: teacher, room and subject shown in rows 0, 1, 2.
class TVELHtmlKlassenEinzelplanExportformat : public TVELHtmlEinzelplanExportformat {
  VELORA_DATA_CLASS(TVELHtmlKlassenEinzelplanExportformat, TVELHtmlEinzelplanExportformat,
                    u"HTMLKlassenEinzelplan", SVELHtmlKlassenEinzelplan)
public:
  const TTesselDataClass* DataClass() const override;

protected:
  void InitProperties() override;
};

// Teacher timetable: class, room and subject; and the supervisions.
class TVELHtmlLehrerEinzelplanExportformat : public TVELHtmlEinzelplanExportformat {
  VELORA_DATA_CLASS(TVELHtmlLehrerEinzelplanExportformat, TVELHtmlEinzelplanExportformat,
                    u"HTMLLehrerEinzelplan", SVELHtmlLehrerEinzelplan)
  VELORA_HTML_FORMAT_ROWS()
public:
  const TTesselDataClass* DataClass() const override;
  VELORA_HTML_PART(TVELHtmlPlanAufsichten, Aufsichten)

protected:
  void InitProperties() override;
};

// Room timetable: class, teacher and subject.
class TVELHtmlRaumEinzelplanExportformat : public TVELHtmlEinzelplanExportformat {
  VELORA_DATA_CLASS(TVELHtmlRaumEinzelplanExportformat, TVELHtmlEinzelplanExportformat,
                    u"HTMLRaumEinzelplan", SVELHtmlRaumEinzelplan)
public:
  const TTesselDataClass* DataClass() const override;

protected:
  void InitProperties() override;
};

// Subject timetable: class, teacher and room.
class TVELHtmlFachEinzelplanExportformat : public TVELHtmlEinzelplanExportformat {
  VELORA_DATA_CLASS(TVELHtmlFachEinzelplanExportformat, TVELHtmlEinzelplanExportformat,
                    u"HTMLFachEinzelplan", SVELHtmlFachEinzelplan)
public:
  const TTesselDataClass* DataClass() const override;

protected:
  void InitProperties() override;
};

// Student timetable: teacher, room and subject.
class TVELHtmlSchuelerEinzelplanExportformat : public TVELHtmlEinzelplanExportformat {
  VELORA_DATA_CLASS(TVELHtmlSchuelerEinzelplanExportformat, TVELHtmlEinzelplanExportformat,
                    u"HTMLSchuelerEinzelplan", SVELHtmlSchuelerEinzelplan)
public:
  const TTesselDataClass* DataClass() const override;

protected:
  void InitProperties() override;
};

// The supervision plan of a supervision area.
class TVELHtmlAufsichtsplanExportformat : public TVELHtmlExportformat {
  VELORA_DATA_CLASS(TVELHtmlAufsichtsplanExportformat, TVELHtmlExportformat, u"HTMLAufsichtsplan",
                    SVELHtmlAufsichtsplan)
  VELORA_HTML_FORMAT_ROWS()
public:
  const TTesselDataClass* DataClass() const override;

  VELORA_HTML_PART(TVELHtmlPlanBemerkung, Bemerkung)
  VELORA_HTML_PART(TVELHtmlIndex, PlanIndex)
  VELORA_HTML_PART(TVELHtmlPlanInfos, Infos)
  VELORA_HTML_PART(TVELHtmlAufsichtsplaninhalt, Inhalt)
  VELORA_HTML_PART(TVELHtmlPlanTagesachse, Tagesachse)
  VELORA_HTML_PART(TVELHtmlPlanTitel, Titel)
  VELORA_HTML_PART(TVELHtmlPlanZeitachse, Zeitachse)
};

} // namespace velora
