// The list formats of the HTML export formats file: the substitution lists
// (per class, per teacher, for substitute teachers, daily lists by classes,
// teachers or periods, the change accounting), the teacher time account, the
// calendar, the overall plan page and the collection of other formats.
//
// The substitution-list and time-account formats own a title, an information
// block, an index and a table with a list of columns. A column's heading is
// the caption of its content for a plan: the formats are shared by every
// request, so the plan is an argument of the operations that need it (nil:
// the captions without a plan, as at start-up), never a field of the
// formats.
#pragma once

#include "publishing/VELHtmlExportformate.h"
#include "publishing/VELHtmlStundenplanformate.h"
#include "publishing/VELVertretungslisten.h"

#include <cstdint>

namespace velora {

VELORA_RESOURCESTRING(SVELHtmlFehlendeKlassen, u"Fehlende Klassen");
VELORA_RESOURCESTRING(SVELHtmlFehlendeLehrer, u"Fehlende Lehrer");
VELORA_RESOURCESTRING(SVELHtmlKlassenvertretungen, u"Klassenvertretungen");
VELORA_RESOURCESTRING(SVELHtmlLehrervertretungen, u"Lehrervertretungen");
VELORA_RESOURCESTRING(SVELHtmlVertretungslehrer, u"Vertretungslehrer");
VELORA_RESOURCESTRING(SVELHtmlTagesvertretungenNachKlassen, u"Tagesvertretungen nach Klassen");
VELORA_RESOURCESTRING(SVELHtmlTagesvertretungenNachLehrern, u"Tagesvertretungen nach Lehrern");
VELORA_RESOURCESTRING(SVELHtmlTagesvertretungenNachStunden, u"Tagesvertretungen nach Stunden");
VELORA_RESOURCESTRING(SVELHtmlAenderungsabrechnung, u"\u00C4nderungsabrechnung");
VELORA_RESOURCESTRING(SVELHtmlKalender, u"Kalender");
VELORA_RESOURCESTRING(SVELHtmlLehrerZeitkonto, u"Lehrer Zeitkonto");
VELORA_RESOURCESTRING(SVELHtmlGesamtplan, u"Gesamtplan");
VELORA_RESOURCESTRING(SVELHtmlSammlung, u"Sammlung");

// --- Substitution lists -----------------------------------------------------------------------------

class TVELHtmlVertretungslisteTitel : public TVELHtmlFormatObject {
  VELORA_DATA_CLASS(TVELHtmlVertretungslisteTitel, TVELHtmlFormatObject,
                    u"HTMLVertretungslisteTitel", u"HTMLVertretungslisteTitel")
  VELORA_HTML_FORMAT_ROWS()
  VELORA_HTML_PROPERTY(TFont, Schriftart)
};

// The information block above a list: the absent classes and teachers, each
// with its heading.
class TVELHtmlVertretungslisteInfos : public TVELHtmlFormatObject {
  VELORA_DATA_CLASS(TVELHtmlVertretungslisteInfos, TVELHtmlFormatObject,
                    u"HTMLVertretungslisteInfos", u"HTMLVertretungslisteInfos")
  VELORA_HTML_FORMAT_ROWS()
  VELORA_HTML_PROPERTY(bool, FehlendeKlassen)
  VELORA_HTML_PROPERTY(UString, FehlendeKlassenUeberschrift)
  VELORA_HTML_PROPERTY(bool, FehlendeLehrer)
  VELORA_HTML_PROPERTY(UString, FehlendeLehrerUeberschrift)
  VELORA_HTML_PROPERTY(TFont, Schriftart)
};

// One column of a substitution list: its width, content and heading.
class TVELHtmlVertretungslisteSpalte : public TVELHtmlFormatObject {
  VELORA_DATA_CLASS(TVELHtmlVertretungslisteSpalte, TVELHtmlFormatObject,
                    u"HTMLVertretungslisteSpalte", u"HTMLVertretungslisteSpalte")
  VELORA_HTML_FORMAT_ROWS()
public:
  // The caption of the content for the plan (GetSpalteninhaltCaption).
  UString Name(const TVELPlan* APlan) const;
  TVELVertretungslisteSpalteninhalt Inhalt() const noexcept { return FInhalt; }
  // A content other than the present one is stored and the heading becomes
  // its caption for the plan; the same content changes nothing. (Reading a
  // file assigns both fields directly, so a stored heading survives.)
  void SetInhalt(TVELVertretungslisteSpalteninhalt AValue, const TVELPlan* APlan);

  VELORA_HTML_PROPERTY(std::int32_t, Breite)
  VELORA_HTML_PROPERTY(UString, Überschrift)

protected:
  // The heading is the caption of siDatum without a plan.
  void InitProperties() override;

private:
  TVELVertretungslisteSpalteninhalt FInhalt = TVELVertretungslisteSpalteninhalt::siDatum;
};

// The columns of a substitution list; owns them.
class TVELHtmlVertretungslisteSpalten : public TTesselDataList {
  VELORA_DATA_CLASS(TVELHtmlVertretungslisteSpalten, TTesselDataList,
                    u"TVELHtmlVertretungslisteSpalten", u"TVELHtmlVertretungslisteSpalten")
public:
  using TTesselDataList::Contains;
  // Raises EInvalidCast for an item that is no column.
  TVELHtmlVertretungslisteSpalte* GetItem(std::int32_t Index) const override;
  const TTesselDataClass& ItemDataClass() const noexcept override;
  // Whether a column of that content is in the list (false when it is empty).
  bool Contains(TVELVertretungslisteSpalteninhalt AInhalt) const;
};

// The table of a substitution list. A new table has 25 columns, one per
// content from siDatum to siVLehrerArt with the caption without a plan; a
// file without "Spalten" leaves it without columns.
class TVELHtmlVertretungslisteTabelle : public TVELHtmlFormatObject {
  VELORA_DATA_CLASS(TVELHtmlVertretungslisteTabelle, TVELHtmlFormatObject,
                    u"HTMLVertretungslisteTabelle", u"HTMLVertretungslisteTabelle")
  VELORA_HTML_FORMAT_ROWS()
public:
  TVELHtmlVertretungslisteSpalten& Spalten() const noexcept { return *FSpalten; }
  // A copy of the columns (the list's Assign).
  void SetSpalten(const TVELHtmlVertretungslisteSpalten& AValue) { FSpalten->Assign(&AValue); }

  VELORA_HTML_PROPERTY(TAlignment, Ausrichtung)
  VELORA_HTML_PROPERTY(bool, DoppelstundenExpandieren)
  VELORA_HTML_PROPERTY(TColor, GeradeZeilenfarbe)
  VELORA_HTML_PROPERTY(TColor, GeradeZeilenfarbe2)
  VELORA_HTML_PROPERTY(std::int32_t, GleicheInhalteNichtWiederholen)
  VELORA_HTML_PROPERTY(TColor, Hintergrundfarbe)
  VELORA_HTML_PROPERTY(TColor, Hintergrundfarbe2)
  VELORA_HTML_PROPERTY(bool, Klassenausfall)
  VELORA_HTML_PROPERTY(bool, Aufsichten)
  VELORA_HTML_PROPERTY(std::int32_t, NextPageDelay)
  VELORA_HTML_PROPERTY(bool, NewFilePerPage)
  VELORA_HTML_PROPERTY(std::int32_t, MaxRowsPerPage)
  VELORA_HTML_PROPERTY(TFont, Schriftart)
  VELORA_HTML_PROPERTY(TAlignment, ÜberschriftAusrichtung)
  VELORA_HTML_PROPERTY(TColor, ÜberschriftHintergrundfarbe)
  VELORA_HTML_PROPERTY(TColor, ÜberschriftHintergrundfarbe2)
  VELORA_HTML_PROPERTY(TFont, ÜberschriftSchriftart)
  VELORA_HTML_PROPERTY(TColor, Rahmenfarbe)

protected:
  void InitProperties() override;

private:
  TTesselDataPtr<TVELHtmlVertretungslisteSpalten> FSpalten;
};

// The base of the substitution-list formats; not registered, no DataClass.
class TVELHtmlVertretungslisteExportformat : public TVELHtmlExportformat {
  VELORA_DATA_CLASS(TVELHtmlVertretungslisteExportformat, TVELHtmlExportformat,
                    u"TVELHtmlVertretungslisteExportformat",
                    u"TVELHtmlVertretungslisteExportformat")
  VELORA_HTML_FORMAT_ROWS()
public:
  const TTesselDataClass* DataClass() const override { return nullptr; }

  VELORA_HTML_PART(TVELHtmlPlanBemerkung, Bemerkung)
  VELORA_HTML_PROPERTY(bool, ContentGrouped)
  // Today and tomorrow.
  VELORA_HTML_PROPERTY(bool, HeuteMorgen)
  VELORA_HTML_PART(TVELHtmlIndex, TabellenIndex)
  VELORA_HTML_PART(TVELHtmlVertretungslisteInfos, Infos)
  VELORA_HTML_PART(TVELHtmlVertretungslisteTabelle, Tabelle)
  VELORA_HTML_PART(TVELHtmlVertretungslisteTitel, Titel)
};

class TVELHtmlKlassenVertretungslisteExportformat : public TVELHtmlVertretungslisteExportformat {
  VELORA_DATA_CLASS(TVELHtmlKlassenVertretungslisteExportformat,
                    TVELHtmlVertretungslisteExportformat, u"HTMLKlassenvertretungsliste",
                    SVELHtmlKlassenvertretungen)
public:
  const TTesselDataClass* DataClass() const override;
};

class TVELHtmlLehrerVertretungslisteExportformat : public TVELHtmlVertretungslisteExportformat {
  VELORA_DATA_CLASS(TVELHtmlLehrerVertretungslisteExportformat,
                    TVELHtmlVertretungslisteExportformat, u"HTMLLehrervertretungsliste",
                    SVELHtmlLehrervertretungen)
public:
  const TTesselDataClass* DataClass() const override;
};

class TVELHtmlVertretungslehrerlisteExportformat : public TVELHtmlVertretungslisteExportformat {
  VELORA_DATA_CLASS(TVELHtmlVertretungslehrerlisteExportformat,
                    TVELHtmlVertretungslisteExportformat, u"HTMLVertretungslehrerliste",
                    SVELHtmlVertretungslehrer)
public:
  const TTesselDataClass* DataClass() const override;
};

// The base of the daily lists; not registered.
class TVELHtmlTagesvertretungslisteExportformat : public TVELHtmlVertretungslisteExportformat {
  VELORA_DATA_CLASS(TVELHtmlTagesvertretungslisteExportformat,
                    TVELHtmlVertretungslisteExportformat,
                    u"TVELHtmlTagesvertretungslisteExportformat",
                    u"TVELHtmlTagesvertretungslisteExportformat")
};

class TVELHtmlTagesvertretungslisteNachKlassenExportformat
    : public TVELHtmlTagesvertretungslisteExportformat {
  VELORA_DATA_CLASS(TVELHtmlTagesvertretungslisteNachKlassenExportformat,
                    TVELHtmlTagesvertretungslisteExportformat,
                    u"HTMLTagesvertretungslisteNachKlassen", SVELHtmlTagesvertretungenNachKlassen)
};

class TVELHtmlTagesvertretungslisteNachLehrerExportformat
    : public TVELHtmlTagesvertretungslisteExportformat {
  VELORA_DATA_CLASS(TVELHtmlTagesvertretungslisteNachLehrerExportformat,
                    TVELHtmlTagesvertretungslisteExportformat,
                    u"HTMLTagesvertretungslisteNachLehrer", SVELHtmlTagesvertretungenNachLehrern)
};

class TVELHtmlTagesvertretungslisteNachStundenExportformat
    : public TVELHtmlTagesvertretungslisteExportformat {
  VELORA_DATA_CLASS(TVELHtmlTagesvertretungslisteNachStundenExportformat,
                    TVELHtmlTagesvertretungslisteExportformat,
                    u"HTMLTagesvertretungslisteNachStunden", SVELHtmlTagesvertretungenNachStunden)
};

class TVELHtmlAenderungsabrechnungExportformat : public TVELHtmlTagesvertretungslisteExportformat {
  VELORA_DATA_CLASS(TVELHtmlAenderungsabrechnungExportformat,
                    TVELHtmlTagesvertretungslisteExportformat, u"HTML\u00C4nderungsabrechnung",
                    SVELHtmlAenderungsabrechnung)
public:
  const TTesselDataClass* DataClass() const override;
};

// --- Teacher time account ----------------------------------------------------------------------------

class TVELHtmlZeitkontoTitel : public TVELHtmlFormatObject {
  VELORA_DATA_CLASS(TVELHtmlZeitkontoTitel, TVELHtmlFormatObject, u"HTMLZeitkontoTitel",
                    u"HTMLZeitkontoTitel")
  VELORA_HTML_FORMAT_ROWS()
  VELORA_HTML_PROPERTY(TFont, Schriftart)
};

// One column of the time account; as a substitution-list column, with the
// time-account contents and captions.
class TVELHtmlZeitkontoSpalte : public TVELHtmlFormatObject {
  VELORA_DATA_CLASS(TVELHtmlZeitkontoSpalte, TVELHtmlFormatObject, u"HTMLZeitkontoSpalte",
                    u"HTMLZeitkontoSpalte")
  VELORA_HTML_FORMAT_ROWS()
public:
  // The caption of the content (GetSollIstSpalteninhaltCaption).
  UString Name(const TVELPlan* APlan) const;
  TVELLehrerSollIstVergleichSpalteninhalt Inhalt() const noexcept { return FInhalt; }
  void SetInhalt(TVELLehrerSollIstVergleichSpalteninhalt AValue, const TVELPlan* APlan);

  VELORA_HTML_PROPERTY(std::int32_t, Breite)
  VELORA_HTML_PROPERTY(UString, Überschrift)

protected:
  void InitProperties() override;

private:
  TVELLehrerSollIstVergleichSpalteninhalt FInhalt =
      TVELLehrerSollIstVergleichSpalteninhalt::lsivKuerzel;
};

class TVELHtmlZeitkontoSpalten : public TTesselDataList {
  VELORA_DATA_CLASS(TVELHtmlZeitkontoSpalten, TTesselDataList, u"TVELHtmlZeitkontoSpalten",
                    u"TVELHtmlZeitkontoSpalten")
public:
  using TTesselDataList::Contains;
  TVELHtmlZeitkontoSpalte* GetItem(std::int32_t Index) const override;
  const TTesselDataClass& ItemDataClass() const noexcept override;
  bool Contains(TVELLehrerSollIstVergleichSpalteninhalt AInhalt) const;
};

// The table of the time account: 14 rows; a new one has 7 columns, one per
// content.
class TVELHtmlZeitkontoTabelle : public TVELHtmlFormatObject {
  VELORA_DATA_CLASS(TVELHtmlZeitkontoTabelle, TVELHtmlFormatObject, u"HTMLZeitkontoTabelle",
                    u"HTMLZeitkontoTabelle")
  VELORA_HTML_FORMAT_ROWS()
public:
  TVELHtmlZeitkontoSpalten& Spalten() const noexcept { return *FSpalten; }
  void SetSpalten(const TVELHtmlZeitkontoSpalten& AValue) { FSpalten->Assign(&AValue); }

  VELORA_HTML_PROPERTY(TAlignment, Ausrichtung)
  VELORA_HTML_PROPERTY(TColor, GeradeZeilenfarbe)
  VELORA_HTML_PROPERTY(TColor, GeradeZeilenfarbe2)
  VELORA_HTML_PROPERTY(std::int32_t, GleicheInhalteNichtWiederholen)
  VELORA_HTML_PROPERTY(TColor, Hintergrundfarbe)
  VELORA_HTML_PROPERTY(TColor, Hintergrundfarbe2)
  VELORA_HTML_PROPERTY(bool, NewFilePerPage)
  VELORA_HTML_PROPERTY(TFont, Schriftart)
  VELORA_HTML_PROPERTY(TAlignment, ÜberschriftAusrichtung)
  VELORA_HTML_PROPERTY(TColor, ÜberschriftHintergrundfarbe)
  VELORA_HTML_PROPERTY(TColor, ÜberschriftHintergrundfarbe2)
  VELORA_HTML_PROPERTY(TFont, ÜberschriftSchriftart)
  VELORA_HTML_PROPERTY(TColor, Rahmenfarbe)

protected:
  void InitProperties() override;

private:
  TTesselDataPtr<TVELHtmlZeitkontoSpalten> FSpalten;
};

class TVELHtmlZeitkontoExportformat : public TVELHtmlExportformat {
  VELORA_DATA_CLASS(TVELHtmlZeitkontoExportformat, TVELHtmlExportformat, u"HTMLLehrerZeitkonto",
                    SVELHtmlLehrerZeitkonto)
  VELORA_HTML_FORMAT_ROWS()
public:
  const TTesselDataClass* DataClass() const override;

  VELORA_HTML_PART(TVELHtmlIndex, TabellenIndex)
  VELORA_HTML_PART(TVELHtmlZeitkontoTabelle, Tabelle)
  VELORA_HTML_PART(TVELHtmlZeitkontoTitel, Titel)
};

// --- Calendar, overall plan, collection --------------------------------------------------------------

class TVELHtmlKalenderExportformat : public TVELHtmlExportformat {
  VELORA_DATA_CLASS(TVELHtmlKalenderExportformat, TVELHtmlExportformat, u"HTMLKalender",
                    SVELHtmlKalender)
public:
  const TTesselDataClass* DataClass() const override;
};

// The overall plan page: which timetables and whether substitutions go in.
class TVELHtmlGesamtExportformat : public TVELHtmlExportformat {
  VELORA_DATA_CLASS(TVELHtmlGesamtExportformat, TVELHtmlExportformat, u"HTMLPlan",
                    SVELHtmlGesamtplan)
  VELORA_HTML_FORMAT_ROWS()
public:
  const TTesselDataClass* DataClass() const override;

  VELORA_HTML_PROPERTY(bool, Klassenplaene)
  VELORA_HTML_PROPERTY(bool, Raumplaene)
  VELORA_HTML_PROPERTY(bool, Lehrerplaene)
  VELORA_HTML_PROPERTY(bool, Schuelerplaene)
  VELORA_HTML_PROPERTY(bool, Aenderungen)
};

// A collection of formats of the same storage, which it refers to without
// owning them (stored as "Class" and "ID").
class TVELHtmlSammelExportformat : public TVELHtmlExportformat {
  VELORA_DATA_CLASS(TVELHtmlSammelExportformat, TVELHtmlExportformat, u"HTMLSammelexportformat",
                    SVELHtmlSammlung)
  VELORA_HTML_FORMAT_ROWS()
public:
  const TTesselDataClass* DataClass() const override { return nullptr; }

  TVELHtmlExportformatliste& Formate() const noexcept { return *FFormate; }
  void SetFormate(const TVELHtmlExportformatliste& AValue) { FFormate->Assign(&AValue); }

protected:
  // Under a storage that is not being cleared, the collection first leaves
  // the list of every collection of the storage (its own included); then its
  // list goes, the formats it refers to stay.
  void FreeProperties() override;

private:
  TTesselDataPtr<TVELHtmlExportformatliste> FFormate;
};

} // namespace velora
