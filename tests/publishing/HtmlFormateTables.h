// The stored form of every class of the HTML formats file, written out here
// apart from the classes' own tables: per public class name, the rows in
// write order with their tag, kind, initial value, value when absent and
// write rule. The tests check the classes against these tables.
//
// Values are texts: integers in decimal, Booleans "0"/"1", strings as they
// are, fonts "Name/Size/Styles/Color", element objects by the public class
// name of the object the initialisation makes, lists as "list:N".
// Absent: "req" (the file is unreadable without it), "keeps" (the object
// keeps what it has), or the value. Write: "always" or "omit:X" (left out
// when the value is X).
#pragma once

#include "foundation/TesselText.h"
#include "publishing/VELHtmlExportformate.h"

#include <map>
#include <vector>

namespace velora::formattables {

// Builds, per public class name, the ordered rows that a stored object of that class is expected
// to have. Small helpers return shared groups of rows, Join appends a class's own rows to them,
// and AllClasses files the results in a map, while RegisteredClasses keeps the same names in a
// sequence the map cannot give. Rows are filled by position, and Initial, Absent and Write have
// one type, so two swapped texts still compile and only change what is expected. The views must
// point at text that outlives the rows, which string literals do.
struct TTableRow {
  UStringView Tag;
  TVELFormatKind Kind;
  UStringView Initial;
  UStringView Absent;
  UStringView Write;
};
using TTableRows = std::vector<TTableRow>;

// Appends the parts in the order given, and that order is the expected write order, so shared rows
// go first and a class's own rows after them. Nothing is sorted or merged: a tag present in two
// parts would appear twice, and an empty part adds nothing. Joining the 33 rows of Basis with one
// more row gives 34.
inline TTableRows Join(std::initializer_list<TTableRows> AParts) {
  TTableRows Rows;
  // The elements of an initializer list are const, so the rows are copied out of each part rather
  // than moved. A row is only a few views and a kind, which keeps the copy cheap.
  for (const TTableRows& Part : AParts) {
    Rows.insert(Rows.end(), Part.begin(), Part.end());
  }
  return Rows;
}

// The three fonts differ only in size and style number. They have to match character for character
// what FontText builds from a font, including the minus sign of the colour, because values are
// compared as text.
inline constexpr UStringView Font14 = u"Segoe UI/14/0/-16777208";
inline constexpr UStringView Font14Bold = u"Segoe UI/14/1/-16777208";
inline constexpr UStringView Font28 = u"Segoe UI/28/0/-16777208";

// A row for an element object: never required and never left out. AClass is the expected class
// name, not a value, and it should itself be a key of AllClasses so that the part's own rows can
// be looked up.
inline TTableRow Part(UStringView ATag, UStringView AClass) {
  return {ATag, TVELFormatKind::fkObject, AClass, u"keeps", u"always"};
}
// As for Part, a file without the font leaves the object's font alone, so after such a load the
// font is still the one in AFont if nothing else has changed it.
inline TTableRow FontRow(UStringView ATag, UStringView AFont) {
  return {ATag, TVELFormatKind::fkFont, AFont, u"keeps", u"always"};
}

// The rows of the base class of every format.
inline TTableRows Basis() {
  using K = TVELFormatKind;
  // Initial and Absent are separate on purpose. A new object has IndexGrouped 0, which is written
  // because only 1 is left out, while a file lacking the element reads as 1. The left-out value
  // need not be the absent one either: an empty CSSTemplate is not written and reads back as
  // velora.main.css. Only Key and Name are required here. A change in this list reaches every
  // format table, since each of them starts with Basis.
  return {
      {u"BgColor", K::fkColor, u"16448255", u"16448255", u"always"},
      {u"IndexGrouped", K::fkBoolean, u"0", u"1", u"omit:1"},
      {u"CreateEmptyContent", K::fkBoolean, u"0", u"0", u"omit:0"},
      {u"CSSTemplate", K::fkString, u"", u"velora.main.css", u"omit:"},
      {u"CustomButton", K::fkBoolean, u"1", u"1", u"omit:1"},
      {u"CustomButtonText", K::fkString, u"Halden Systems", u"", u"omit:"},
      {u"CustomButtonTarget", K::fkString, u"https://www.haldensystems.example/", u"", u"omit:"},
      {u"FilePrefix", K::fkString, u"", u"", u"omit:"},
      {u"HTMLTemplate", K::fkString, u"velora.content.main.html", u"velora.content.main.html",
       u"omit:"},
      {u"IndexHTMLTemplate", K::fkString, u"velora.index.main.html", u"velora.index.main.html",
       u"omit:"},
      {u"IndexButton", K::fkBoolean, u"1", u"1", u"omit:1"},
      {u"IndexButtonText", K::fkString, u"Index", u"", u"omit:"},
      {u"IndexContent", K::fkByte, u"0", u"0", u"omit:0"},
      {u"HTMLTemplateType", K::fkByte, u"0", u"0", u"omit:0"},
      {u"Key", K::fkString, u"", u"req", u"always"},
      {u"Name", K::fkString, u"", u"req", u"always"},
      {u"NamePatternHeader", K::fkString, u"", u"", u"always"},
      {u"NamePatternCell", K::fkString, u"", u"", u"always"},
      {u"NextButton", K::fkBoolean, u"1", u"1", u"omit:1"},
      {u"NextButtonText", K::fkString, u"N\u00E4chster", u"", u"omit:"},
      {u"PlanContent", K::fkByte, u"0", u"0", u"omit:0"},
      {u"PrevButton", K::fkBoolean, u"1", u"1", u"omit:1"},
      {u"PrevButtonText", K::fkString, u"Vorheriger", u"", u"omit:"},
      {u"FrameColor", K::fkColor, u"12632256", u"12632256", u"omit:12632256"},
      {u"TargetDir", K::fkBoolean, u"0", u"1", u"always"},
      {u"TargetPath", K::fkString, u"", u"", u"omit:"},
      {u"HeaderLayout", K::fkByte, u"0", u"0", u"omit:0"},
      {u"UseHTMLTemplate", K::fkBoolean, u"1", u"1", u"omit:1"},
      {u"UseSandbox", K::fkBoolean, u"1", u"1", u"omit:1"},
      {u"ClearExportFolder", K::fkBoolean, u"0", u"0", u"omit:0"},
      {u"Category", K::fkBoolean, u"1", u"1", u"omit:1"},
      {u"Information", K::fkBoolean, u"1", u"1", u"omit:1"},
      {u"Message", K::fkBoolean, u"1", u"1", u"omit:1"},
  };
}

// Shared by TVELHtmlPlanExportformat and the five Einzelplan formats, so a row added here changes
// the expectation for all six.
inline TTableRows PlanFormat() {
  using K = TVELFormatKind;
  // The 33 base rows are followed by 12 own ones, 45 in all. Mittagstrennlinie, Tagestrennlinie
  // and Trennlinien are three separate parts of one class, told apart only by their tags.
  return Join({Basis(),
               {
                   Part(u"Bemerkung", u"HTMLPlanBemerkung"),
                   Part(u"Infos", u"HTMLEinzelplanInfos"),
                   Part(u"Mittagstrennlinie", u"HTMLEinzelplanTrennlinie"),
                   Part(u"PlanIndex", u"HTMLIndex"),
                   Part(u"Tagesachse", u"HTMLEinzelplanTagesachse"),
                   Part(u"Tagestrennlinie", u"HTMLEinzelplanTrennlinie"),
                   Part(u"Termin", u"HTMLEinzelplanTermin"),
                   Part(u"Titel", u"HTMLEinzelplanTitel"),
                   Part(u"Trennlinien", u"HTMLEinzelplanTrennlinie"),
                   Part(u"Zeitachse", u"HTMLEinzelplanZeitachse"),
                   {u"ZusatzInfos", K::fkBoolean, u"1", u"1", u"omit:1"},
                   {u"Legende", K::fkBoolean, u"0", u"0", u"omit:0"},
               }});
}

// Used directly for one class and as the start of four others that add a Format row. The first
// four rows are required, whereas Zeile and Spalte fall back to 0, so a file without these two
// still loads.
inline TTableRows TerminInhalt() {
  using K = TVELFormatKind;
  return {
      {u"Ausrichtung", K::fkByte, u"0", u"req", u"always"},
      {u"Schriftfarbe", K::fkColor, u"0", u"req", u"always"},
      {u"Schriftstil", K::fkByte, u"0", u"req", u"always"},
      {u"Sichtbar", K::fkBoolean, u"0", u"req", u"always"},
      {u"Zeile", K::fkLongInt, u"0", u"0", u"always"},
      {u"Spalte", K::fkLongInt, u"0", u"0", u"always"},
  };
}

inline TTableRows Vertretungsliste() {
  using K = TVELFormatKind;
  // HeuteMorgen is the one plain value here that a load leaves untouched when its element is
  // missing; ContentGrouped is set to 1 in that case. Both are written whatever their value. With
  // the base rows this makes 40.
  return Join({Basis(),
               {
                   Part(u"Bemerkung", u"HTMLPlanBemerkung"),
                   {u"ContentGrouped", K::fkBoolean, u"1", u"1", u"always"},
                   {u"HeuteMorgen", K::fkBoolean, u"0", u"keeps", u"always"},
                   Part(u"TabellenIndex", u"HTMLIndex"),
                   Part(u"Infos", u"HTMLVertretungslisteInfos"),
                   Part(u"Tabelle", u"HTMLVertretungslisteTabelle"),
                   Part(u"Titel", u"HTMLVertretungslisteTitel"),
               }});
}

// Every registered class by its public class name.
inline std::map<UString, TTableRows> AllClasses() {
  using K = TVELFormatKind;
  // The map is built anew on every call and returned by value. A caller that keeps a reference or
  // iterator to one of the entries must therefore hold the map itself for as long.
  std::map<UString, TTableRows> Classes;
  Classes[u"HTMLIndex"] = {
      {u"Ausrichtung", K::fkByte, u"0", u"req", u"always"},
      {u"Maus\u00FCberfarbe", K::fkColor, u"7397631", u"req", u"always"},
      {u"Hintergrundfarbe", K::fkColor, u"8454143", u"req", u"always"},
      {u"\u00DCberschriftAusrichtung", K::fkByte, u"2", u"req", u"always"},
      {u"\u00DCberschriftHintergrundfarbe", K::fkColor, u"15780518", u"req", u"always"},
      {u"\u00DCberschriftText", K::fkString, u"Index", u"keeps", u"always"},
  };
  // The font sits between the colour and Sichtbar, and its position counts, because the rows stand
  // for the order of the elements in the file.
  Classes[u"HTMLPlanAufsichten"] = {
      {u"Ausrichtung", K::fkByte, u"0", u"req", u"always"},
      {u"Farbe", K::fkColor, u"65535", u"req", u"always"},
      FontRow(u"Schriftart", Font14),
      {u"Sichtbar", K::fkBoolean, u"0", u"req", u"always"},
  };
  Classes[u"HTMLPlanBemerkung"] = {FontRow(u"Schriftart", Font14)};
  Classes[u"TVELHtmlPlanExportformat"] = PlanFormat();
  Classes[u"HTMLEinzelplanTerminInhalt"] = TerminInhalt();
  // The inner double braces are needed: the outer pair makes the list of rows, the inner pair its
  // single row. The result has seven rows, with Format last.
  const TTableRows WithFormat =
      Join({TerminInhalt(), {{u"Format", K::fkByte, u"0", u"req", u"always"}}});
  // Four classes with equal rows but names of their own, since Part rows refer to them by name. If
  // one of them gains a row, it needs a table of its own instead of this shared one.
  Classes[u"HTMLEinzelplanKlassenInhalt"] = WithFormat;
  Classes[u"HTMLEinzelplanLehrerInhalt"] = WithFormat;
  Classes[u"HTMLEinzelplanRaumInhalt"] = WithFormat;
  Classes[u"HTMLEinzelplanFachInhalt"] = WithFormat;
  // The first four parts use the classes that have a Format row, the remaining seven the plain
  // HTMLEinzelplanTerminInhalt. Giving a part the wrong one of these classes changes both the
  // expected class name and the expected rows below it.
  Classes[u"HTMLEinzelplanTermininhalte"] = {
      Part(u"Klasse", u"HTMLEinzelplanKlassenInhalt"),
      Part(u"Lehrer", u"HTMLEinzelplanLehrerInhalt"),
      Part(u"Raum", u"HTMLEinzelplanRaumInhalt"),
      Part(u"Fach", u"HTMLEinzelplanFachInhalt"),
      Part(u"Woche", u"HTMLEinzelplanTerminInhalt"),
      Part(u"Veranstaltung", u"HTMLEinzelplanTerminInhalt"),
      Part(u"Block", u"HTMLEinzelplanTerminInhalt"),
      Part(u"Periode", u"HTMLEinzelplanTerminInhalt"),
      Part(u"Zeit", u"HTMLEinzelplanTerminInhalt"),
      Part(u"Titel", u"HTMLEinzelplanTerminInhalt"),
      Part(u"Bemerkung", u"HTMLEinzelplanTerminInhalt"),
  };
  // In each plain row the initial, absent and left-out values agree, so a new object writes only
  // Inhalte and Schriftart. A Breite of 300 is left out and read back as 300; 301 would be
  // written. When a default changes, all three texts of its row have to change together.
  Classes[u"HTMLEinzelplanTermin"] = {
      {u"BlockungenZusammenfassen", K::fkBoolean, u"0", u"0", u"omit:0"},
      {u"Breite", K::fkLongInt, u"300", u"300", u"omit:300"},
      {u"Hoehe", K::fkLongInt, u"300", u"300", u"omit:300"},
      {u"Farbe", K::fkColor, u"16777215", u"16777215", u"omit:16777215"},
      {u"FarbeAusPlan", K::fkBoolean, u"1", u"1", u"omit:1"},
      {u"FarbeKeinTermin", K::fkColor, u"15780518", u"15780518", u"omit:15780518"},
      Part(u"Inhalte", u"HTMLEinzelplanTermininhalte"),
      {u"KeineSchattenEintraege", K::fkBoolean, u"0", u"0", u"omit:0"},
      FontRow(u"Schriftart", Font14),
      {u"SperrungenFarbe", K::fkColor, u"8421504", u"8421504", u"omit:8421504"},
      {u"SperrungenSichtbar", K::fkBoolean, u"0", u"0", u"omit:0"},
      {u"Zeitgleiche", K::fkLongInt, u"0", u"0", u"omit:0"},
  };
  // Title and info classes hold nothing but a font, and they differ only in its size, 28 against
  // 14.
  Classes[u"HTMLEinzelplanTitel"] = {FontRow(u"Schriftart", Font28)};
  Classes[u"HTMLEinzelplanInfos"] = {FontRow(u"Schriftart", Font14)};
  // Every plain value is required, so the initial ones, such as the days 1 to 6, show only in
  // objects that were made new and never in loaded ones. The font alone may be missing.
  Classes[u"HTMLEinzelplanTagesachse"] = {
      {u"Ausrichtung", K::fkByte, u"0", u"req", u"always"},
      {u"ErsterTag", K::fkByte, u"1", u"req", u"always"},
      {u"Format", K::fkString, u"dd", u"req", u"always"},
      {u"Hintergrund", K::fkColor, u"15780518", u"req", u"always"},
      {u"LetzterTag", K::fkByte, u"6", u"req", u"always"},
      FontRow(u"Schriftart", Font14Bold),
  };
  // PositionBisMax precedes PositionBisMin, and PositionVon comes after both. This is the write
  // order, so the rows should not be sorted into a more natural sequence.
  Classes[u"HTMLEinzelplanZeitachse"] = {
      {u"Farbe", K::fkColor, u"15780518", u"req", u"always"},
      {u"Format", K::fkByte, u"0", u"req", u"always"},
      {u"PositionBisMax", K::fkLongInt, u"10", u"req", u"always"},
      {u"PositionBisMin", K::fkLongInt, u"10", u"req", u"always"},
      {u"PositionVon", K::fkLongInt, u"1", u"req", u"always"},
      FontRow(u"Schriftart", Font14),
  };
  // Serves all three line parts of a plan, so they start with equal values: visible, colour 0 and
  // position 0.
  Classes[u"HTMLEinzelplanTrennlinie"] = {
      {u"Sichtbar", K::fkBoolean, u"1", u"req", u"always"},
      {u"Farbe", K::fkColor, u"0", u"req", u"always"},
      {u"Position", K::fkLongInt, u"0", u"req", u"always"},
  };
  // The braced list holds plain pointers to the literals, which become views one by one; the map
  // needs an owning UString as key, hence the explicit conversion.
  for (const UStringView Name : {u"HTMLKlassenEinzelplan", u"HTMLRaumEinzelplan",
                                 u"HTMLFachEinzelplan", u"HTMLSchuelerEinzelplan"}) {
    Classes[UString(Name)] = PlanFormat();
  }
  // Kept out of the loop above because of its one extra part, Aufsichten, which follows all 45
  // plan rows.
  Classes[u"HTMLLehrerEinzelplan"] =
      Join({PlanFormat(), {Part(u"Aufsichten", u"HTMLPlanAufsichten")}});
  // Close to HTMLPlanAufsichten, but with a Format row before the font and without Sichtbar, so
  // the two cannot share a table.
  Classes[u"HTMLAufsichtsplaninhalt"] = {
      {u"Ausrichtung", K::fkByte, u"0", u"req", u"always"},
      {u"Farbe", K::fkColor, u"65535", u"req", u"always"},
      {u"Format", K::fkByte, u"0", u"req", u"always"},
      FontRow(u"Schriftart", Font14),
  };
  // Reuses the axis, title and info classes of the Einzelplan formats but not the rows of
  // PlanFormat: there are no dividing lines and no Termin, and Inhalt has a class of its own.
  Classes[u"HTMLAufsichtsplan"] = Join({Basis(),
                                        {
                                            Part(u"Bemerkung", u"HTMLPlanBemerkung"),
                                            Part(u"PlanIndex", u"HTMLIndex"),
                                            Part(u"Infos", u"HTMLEinzelplanInfos"),
                                            Part(u"Inhalt", u"HTMLAufsichtsplaninhalt"),
                                            Part(u"Tagesachse", u"HTMLEinzelplanTagesachse"),
                                            Part(u"Titel", u"HTMLEinzelplanTitel"),
                                            Part(u"Zeitachse", u"HTMLEinzelplanZeitachse"),
                                        }});
  Classes[u"HTMLVertretungslisteTitel"] = {FontRow(u"Schriftart", Font28)};
  // A new object writes its two headings and the font but neither of the flags, because 0 is left
  // out. A file without a heading gives an empty text, not the initial wording.
  Classes[u"HTMLVertretungslisteInfos"] = {
      {u"FehlendeKlassen", K::fkBoolean, u"0", u"0", u"omit:0"},
      {u"FehlendeKlassenUeberschrift", K::fkString, u"Fehlende Klassen", u"", u"omit:"},
      {u"FehlendeLehrer", K::fkBoolean, u"0", u"0", u"omit:0"},
      {u"FehlendeLehrerUeberschrift", K::fkString, u"Fehlende Lehrer", u"", u"omit:"},
      FontRow(u"Schriftart", Font14),
  };
  // Breite disappears from the file at 0, while Inhalt has to be there even at 0. A missing
  // heading leaves the one the column already has, which is "Datum" for a new column.
  Classes[u"HTMLVertretungslisteSpalte"] = {
      {u"Breite", K::fkLongInt, u"0", u"0", u"omit:0"},
      {u"Inhalt", K::fkByte, u"0", u"req", u"always"},
      {u"\u00DCberschrift", K::fkString, u"Datum", u"keeps", u"always"},
  };
  // A new table has 25 columns, yet a file without Spalten gives none, because the absent value is
  // list:0. The colours of even rows differ in the same way: 16443110 in a new table, but
  // 16777215, the same as Zeilenfarbe, when the element is missing.
  Classes[u"HTMLVertretungslisteTabelle"] = {
      {u"Ausrichtung", K::fkByte, u"0", u"req", u"always"},
      {u"DoppelstundenExpandieren", K::fkBoolean, u"1", u"1", u"always"},
      {u"GeradeZeilenfarbe", K::fkColor, u"16443110", u"16777215", u"always"},
      {u"GeradeZeilenfarbe2", K::fkColor, u"16443110", u"16777215", u"always"},
      {u"GleicheInhalteNichtWiederholen", K::fkLongInt, u"0", u"0", u"always"},
      {u"Zeilenfarbe", K::fkColor, u"16777215", u"16777215", u"always"},
      {u"Zeilenfarbe2", K::fkColor, u"16777215", u"16777215", u"always"},
      {u"Klassenausfall", K::fkBoolean, u"0", u"0", u"always"},
      {u"Aufsichten", K::fkBoolean, u"0", u"0", u"always"},
      {u"NextPageDelay", K::fkLongInt, u"10", u"10", u"always"},
      {u"NewFilePerPage", K::fkBoolean, u"0", u"0", u"always"},
      {u"MaxRowsPerPage", K::fkLongInt, u"16", u"16", u"always"},
      FontRow(u"Schriftart", Font14),
      {u"Spalten", K::fkList, u"list:25", u"list:0", u"omit:list:0"},
      {u"\u00DCberschriftAusrichtung", K::fkByte, u"0", u"req", u"always"},
      {u"\u00DCberschriftHintergrundfarbe", K::fkColor, u"16777215", u"16777215", u"always"},
      {u"\u00DCberschriftHintergrundfarbe2", K::fkColor, u"16777215", u"16777215", u"always"},
      FontRow(u"\u00DCberschriftSchriftart", Font14),
      {u"Rahmenfarbe", K::fkColor, u"16751001", u"16751001", u"always"},
  };
  Classes[u"HTMLZeitkontoTitel"] = {FontRow(u"Schriftart", Font28)};
  // Same rows as the column of the substitution table apart from the initial heading.
  Classes[u"HTMLZeitkontoSpalte"] = {
      {u"Breite", K::fkLongInt, u"0", u"0", u"omit:0"},
      {u"Inhalt", K::fkByte, u"0", u"req", u"always"},
      {u"\u00DCberschrift", K::fkString, u"K\u00FCrzel", u"keeps", u"always"},
  };
  // Resembles HTMLVertretungslisteTabelle but lacks five of its rows, among them NextPageDelay and
  // MaxRowsPerPage, starts with 7 columns instead of 25, and has the larger font for its headings.
  Classes[u"HTMLZeitkontoTabelle"] = {
      {u"Ausrichtung", K::fkByte, u"0", u"req", u"always"},
      {u"GeradeZeilenfarbe", K::fkColor, u"16443110", u"16777215", u"always"},
      {u"GeradeZeilenfarbe2", K::fkColor, u"16443110", u"16777215", u"always"},
      {u"GleicheInhalteNichtWiederholen", K::fkLongInt, u"0", u"0", u"always"},
      {u"Zeilenfarbe", K::fkColor, u"16777215", u"16777215", u"always"},
      {u"Zeilenfarbe2", K::fkColor, u"16777215", u"16777215", u"always"},
      {u"NewFilePerPage", K::fkBoolean, u"0", u"0", u"always"},
      FontRow(u"Schriftart", Font14),
      {u"Spalten", K::fkList, u"list:7", u"list:0", u"omit:list:0"},
      {u"\u00DCberschriftAusrichtung", K::fkByte, u"0", u"req", u"always"},
      {u"\u00DCberschriftHintergrundfarbe", K::fkColor, u"16777215", u"16777215", u"always"},
      {u"\u00DCberschriftHintergrundfarbe2", K::fkColor, u"16777215", u"16777215", u"always"},
      FontRow(u"\u00DCberschriftSchriftart", Font28),
      {u"Rahmenfarbe", K::fkColor, u"16751001", u"16751001", u"always"},
  };
  // Has no elements beyond those of the base class.
  Classes[u"HTMLKalender"] = Basis();
  for (const UStringView Name :
       {u"HTMLKlassenvertretungsliste", u"HTMLLehrervertretungsliste",
        u"HTMLTagesvertretungslisteNachKlassen", u"HTMLTagesvertretungslisteNachLehrer",
        u"HTMLTagesvertretungslisteNachStunden", u"HTMLVertretungslehrerliste",
        u"HTML\u00C4nderungsabrechnung"}) {
    Classes[UString(Name)] = Vertretungsliste();
  }
  // Uses the Zeitkonto table and title classes and, unlike the substitution lists, has neither
  // Bemerkung nor Infos.
  Classes[u"HTMLLehrerZeitkonto"] = Join({Basis(),
                                          {
                                              Part(u"TabellenIndex", u"HTMLIndex"),
                                              Part(u"Tabelle", u"HTMLZeitkontoTabelle"),
                                              Part(u"Titel", u"HTMLZeitkontoTitel"),
                                          }});
  // The list starts empty and an empty list is left out, so a new collection writes no Formate
  // element at all.
  Classes[u"HTMLSammelexportformat"] =
      Join({Basis(), {{u"Formate", K::fkList, u"list:0", u"list:0", u"omit:list:0"}}});
  // StudentSchedules is the only one of the five switches whose initial and absent values differ:
  // a new object has it on, a file without it turns it off.
  Classes[u"HTMLPlan"] = Join({Basis(),
                               {
                                   {u"ClassSchedules", K::fkBoolean, u"1", u"1", u"always"},
                                   {u"RoomSchedules", K::fkBoolean, u"0", u"0", u"always"},
                                   {u"TeacherSchedules", K::fkBoolean, u"0", u"0", u"always"},
                                   {u"StudentSchedules", K::fkBoolean, u"1", u"0", u"always"},
                                   {u"Substitutions", K::fkBoolean, u"1", u"1", u"always"},
                               }});
  return Classes;
}

// The 41 public class names in their order of registration.
inline const std::vector<UStringView>& RegisteredClasses() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. The order has to be kept by hand, since the map of AllClasses sorts its keys; a new
  // class needs an entry in both places.
  static const std::vector<UStringView> Names = {
      u"HTMLIndex",
      u"HTMLPlanAufsichten",
      u"HTMLPlanBemerkung",
      u"TVELHtmlPlanExportformat",
      u"HTMLEinzelplanTerminInhalt",
      u"HTMLEinzelplanKlassenInhalt",
      u"HTMLEinzelplanLehrerInhalt",
      u"HTMLEinzelplanRaumInhalt",
      u"HTMLEinzelplanFachInhalt",
      u"HTMLEinzelplanTermininhalte",
      u"HTMLEinzelplanTermin",
      u"HTMLEinzelplanTitel",
      u"HTMLEinzelplanInfos",
      u"HTMLEinzelplanTagesachse",
      u"HTMLEinzelplanZeitachse",
      u"HTMLEinzelplanTrennlinie",
      u"HTMLKlassenEinzelplan",
      u"HTMLLehrerEinzelplan",
      u"HTMLRaumEinzelplan",
      u"HTMLFachEinzelplan",
      u"HTMLSchuelerEinzelplan",
      u"HTMLAufsichtsplaninhalt",
      u"HTMLAufsichtsplan",
      u"HTMLVertretungslisteTitel",
      u"HTMLVertretungslisteInfos",
      u"HTMLVertretungslisteSpalte",
      u"HTMLVertretungslisteTabelle",
      u"HTMLZeitkontoTitel",
      u"HTMLZeitkontoSpalte",
      u"HTMLZeitkontoTabelle",
      u"HTMLKalender",
      u"HTMLKlassenvertretungsliste",
      u"HTMLLehrervertretungsliste",
      u"HTMLTagesvertretungslisteNachKlassen",
      u"HTMLTagesvertretungslisteNachLehrer",
      u"HTMLTagesvertretungslisteNachStunden",
      u"HTMLVertretungslehrerliste",
      u"HTML\u00C4nderungsabrechnung",
      u"HTMLLehrerZeitkonto",
      u"HTMLSammelexportformat",
      u"HTMLPlan",
  };
  return Names;
}

} // namespace velora::formattables
