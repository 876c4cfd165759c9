// The JSON document of a plan that the information server answers web and
// app clients with, and that the overall page embeds: "about" (the plan's
// version, the server, the owner) and "result" (absence reasons, time frames,
// the display schedule with its lesson, supervision and calendar entries,
// absences, courses and master data).
//
// One exporter serves one request: made for a plan and the request's
// context, configured, built once (CreateJSONData), read (GetJSONText) and
// freed. It changes nothing in the plan: the objects it wrote and their
// related objects are recorded in a set of its own (emptied at the start of
// every build), the entry builder is told to integrate classes instead of
// the plan being switched, and the plan's lists must already be in order. So
// any number of exports of one plan run at once under its read lock.
//
// Every string value is escaped by JSONEscape before it enters the JSON
// model (which writes strings as they are held). Dates, times and stamps are
// local texts "yyyymmdd", "hhmm" and "yyyymmddhhmmss"; ids are GUIDs in 36
// lower-case hexadecimal characters; colours "#RRGGBB" unless they are the
// platform's no-colour or window colour, which are not written.
#pragma once

#include "foundation/TesselJSON.h"
#include "foundation/TesselResources.h"
#include "foundation/TesselStreams.h"
#include "foundation/TesselText.h"
#include "model/VELDataObjects.h"
#include "model/VELDatenfunktionen.h"
#include "model/VELTypes.h"
#include "publishing/VELExportContext.h"

#include <cstdint>
#include <memory>

namespace velora {

class TTesselDataAbstractObject;
class TTesselDataObject;
class TVELAenderung;
class TVELFehlzeit;
class TVELJSONUserData;
class TVELKalendereintrag;
class TVELPlan;
class TVELPlaneintrag;
class TVELPlanEintragListe;
class TVELPlanobjekt;
class TVELSchluessel;
class TVELVeranstaltung;
class TVELZeitrahmen;

// The product's name as the document names the server and the provider of
// external ids.
VELORA_RESOURCESTRING(SVELProduktName, u"Velora");

// The string rule of the document: TAB, LF and form feed become "\t", "\n"
// and "\f", CR is dropped, '"' and '\' get a backslash in front, every other
// code unit below U+0020 becomes "\u" and four upper-case hexadecimal
// digits; everything else stays as it is.
UString JSONEscape(UStringView AText);
// The GUID as 36 lower-case hexadecimal characters in the groups 8-4-4-4-12.
UString JSONGuidText(const TGUID& AGuid);
// The id of an object (JSONGuidText of its ID); empty for nil.
UString JSONIdText(const TTesselDataAbstractObject* AnObject);
// "yyyymmdd", "hhmm" and "yyyymmddhhmmss" of a local date-time.
UString JSONDateText(TDateTime AValue);
UString JSONTimeText(TDateTime AValue);
UString JSONStampText(TDateTime AValue);
// "#RRGGBB" of the colour (system colours resolved); empty for the
// no-colour value (0x1FFFFFFF) and the window colour (0xFF000005).
UString JSONColorText(TColor AColor);

// The export switches and selections that decide what a document holds: two
// builds of one plan version with equal inputs give the same content.
struct TVELJSONExportInputs {
  bool Admin = false;
  bool NoTeacher = false;
  bool OffeneFehlzeiten = true;
  bool AllSubstitutions = false;
  bool SubstitutionsOnly = false;
  bool AllLessons = false;
  TVELXMLTypes XMLTypes{};
  TVELDataTypes DataTypes{};
  TVELDateTime Start = 0;
  TVELDateTime Finish = 0;
  // The requested object's ID; the null GUID for none.
  TGUID Planobjekt{};
  // The day of the build: which changes are published and which lessons lie
  // in the publishing scope follow it, so a content built yesterday is not
  // today's.
  TVELDateTime Heute = 0;

  friend bool operator==(const TVELJSONExportInputs&, const TVELJSONExportInputs&) = default;
};

class TVELJSONExport {
public:
  // The plan is not owned and must outlive the exporter; so must the
  // context. Switches: OffeneFehlzeiten on, all others off; no selections.
  TVELJSONExport(TVELPlan& APlan, const TVELExportContext& AContext);
  ~TVELJSONExport();
  TVELJSONExport(const TVELJSONExport&) = delete;
  TVELJSONExport& operator=(const TVELJSONExport&) = delete;

  // --- Settings: set by the caller before a build ---------------------------------------------
  // The switches; with user data a build computes them from its profiles.
  bool Admin = false;
  bool NoTeacher = false;
  bool OffeneFehlzeiten = true;
  bool AllSubstitutions = false;
  bool SubstitutionsOnly = false;
  bool AllLessons = false;
  // The parts of the document (xmlLessons, xmlChanges, xmlAbsences count)
  // and the master-data kinds (dtAlle and dtLehrer count).
  TVELXMLTypes XMLTypes{};
  TVELDataTypes DataTypes{};
  // The object the request names; nil for none.
  TVELPlanobjekt* Planobjekt = nullptr;
  // The request's user data; not owned, nil for none.
  const TVELJSONUserData* UserData = nullptr;
  // The selection, of which only a team filter counts: when its first object
  // is a team, only objects in one of its teams are written. Does not own
  // its objects.
  TVELStammobjektliste& Auswahl() const noexcept { return *FAuswahl; }

  // --- Results
  // ------------------------------------------------------------------------------------- The
  // period of the last build (or of ComputeInputs).
  TVELDateTime Start() const noexcept { return FStart; }
  TVELDateTime Finish() const noexcept { return FFinish; }
  // The earliest start of the lesson entries written; 0 for none. Kept
  // between builds.
  TVELDateTime PlanStart() const noexcept { return FPlanStart; }
  // The built document, owned by the exporter; nil before the first build.
  const TTesselJSONObject* JSONData() const noexcept { return FJSONData.get(); }

  // --- Operations
  // ---------------------------------------------------------------------------------- The switches
  // from the user data (when there is any) and the period from AStart and AFinish (0: not given),
  // as a build takes them; the inputs that shape the document.
  TVELJSONExportInputs ComputeInputs(TVELDateTime AStart, TVELDateTime AFinish);
  // Builds the document into JSONData: ComputeInputs, then "about" and
  // "result". The previous document goes first; a build that fails leaves
  // what it built so far.
  void CreateJSONData(TVELDateTime AStart, TVELDateTime AFinish);
  // The members of JSONData without the enclosing braces; empty before a
  // build.
  UString GetJSONText() const;
  // CreateJSONData, then GetJSONText.
  UString CreateJSONText(TVELDateTime AStart, TVELDateTime AFinish);
  // Frees the document and empties the selection; the settings stay.
  void Clear();
  // The whole document in braces, as text, into a stream (UTF-8, no
  // byte-order mark) or into a file (made or replaced).
  UString SaveJSONText() const;
  void SaveJSONToStream(TStream& AStream) const;
  void SaveJSONFile(UStringView AFileName) const;

  // Members by the document's rules. AddNode adds the escaped text unless it
  // is empty and returns ANode, or nil when nothing was added; AddNumber and
  // AddBoolean add unless the value equals ADefault; AddDateTime adds the
  // stamp form of the value unless it is 0.
  static TTesselJSONObject* AddNode(TTesselJSONObject& ANode, UStringView AName,
                                    UStringView AValue);
  static void AddNumber(TTesselJSONObject& ANode, UStringView AName, std::int64_t ADefault,
                        std::int64_t AValue);
  static void AddBoolean(TTesselJSONObject& ANode, UStringView AName, bool ADefault, bool AValue);
  static void AddDateTime(TTesselJSONObject& ANode, UStringView AName, TDateTime AValue);

private:
  class TBuild;
  friend class TBuild;

  TVELPlan& FPlan;
  const TVELExportContext& FContext;
  TTesselDataPtr<TVELStammobjektliste> FAuswahl;
  std::unique_ptr<TTesselJSONObject> FJSONData;
  bool FFiltering = true;
  TVELDateTime FStart = 0;
  TVELDateTime FFinish = 0;
  TVELDateTime FPlanStart = 0;
};

} // namespace velora
