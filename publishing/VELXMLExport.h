// The XML document of a plan for the information server's XML clients: a
// head with product, plan and period data, and, by the kinds requested, an
// index of master objects, the lessons and supervisions of an object or of
// all teachers, the substitution lists by day or by object, the days'
// absences and the objects with changes.
//
// One exporter serves one request: made for the plan with the request's
// context, its selection fields set, CreateXMLText called, XMLText taken.
// It reads the plan and changes nothing in it, not even the marks of its
// objects: what a request has visited it keeps in sets of its own. The
// caller holds the plan's read lock for the whole build.
//
// The element tree, in document order (a value element only when its text is
// not empty; section and group elements also when they stay empty):
//   About      veloraVersion, veloraDataformat, veloraLanguage,
//              veloraServerLanguage, veloraServerVersion, Date, Time, Name1,
//              Name2, Name3, City
//   Scope      StartDate, FinishDate (Start, Finish)
//   Timespan   StartDate, FinishDate (the plan's validity)
//   Weekspan   WeekdayStart, WeekdayEnd (the school week, 1 Monday .. 7 Sunday)
//   Index      with xmlIndex: Classes, Students, Teachers, Rooms, Subjects,
//              each for its data type
//   Lessons, Supervisions
//              with xmlLessons; then, without xmlIndex, the Index of classes,
//              teachers and rooms (DataTypes is set to those three)
//   daysubsthour, daysubstclass, daysubstteacher ("Day" Date=) and
//   classsubst, teachersubst, substteacher ("Class"/"Teacher" Name=)
//              for their types, not with AlleWochen
//   Absences   with xmlAbsences, not with AlleWochen
//   Modified   with xmlChanges, not with AlleWochen, when the period has
//              substitution entries: Classes and Teacher, "Name" per object
// Dates are "yyyymmdd", times "hhmm", stamps "yyyymmddhhmm", weeks ISO 8601
// week numbers, day names the long German weekday names.
//
// Only entries the public may see are exported: lessons are collected with
// public absences only, substitution lists and supervisions with visible
// changes only.
#pragma once

#include "foundation/TesselResources.h"
#include "foundation/TesselSysDates.h"
#include "foundation/TesselText.h"
#include "model/VELDatenfunktionen.h"
#include "model/VELTypes.h"
#include "publishing/VELColors.h"
#include "server/VELPaths.h"

#include <memory>

namespace velora {

class TVELPlan;
class TVELPlanobjekt;
class TVELPlanobjektliste;

VELORA_RESOURCESTRING(SVELXMLMitteilung, u"Mitteilung");
VELORA_RESOURCESTRING(SVELXMLZusatzunterricht, u"Zusatzunterricht");
VELORA_RESOURCESTRING(SVELXMLZuweisung, u"Zuweisung");
VELORA_RESOURCESTRING(SVELXMLAbwesendeLehrer, u"Abwesende Lehrer");
VELORA_RESOURCESTRING(SVELXMLAbwesendeKlassen, u"Abwesende Klassen");

// The data-format release the document names.
inline constexpr char16_t VELXMLDataformatRelease[] = u"6.0.173";

// What an export takes of its request besides the plan: the published
// colours, the clock of every "now", and the installation's versions and
// languages (read once at start-up). Nothing in it changes.
struct TVELXMLExportContext {
  TVELColors Colors;
  // Nil: the installed clock (Clock()).
  const TTesselClock* Clock = nullptr;
  UString ProductVersion;        // veloraVersion
  UString ProductLanguage;       // veloraLanguage
  UString ServerProductLanguage; // veloraServerLanguage
  UString ServerProductVersion;  // veloraServerVersion
};

// The context of the installation paths: the main module's version and
// language, the server's language and version (the build's product version
// when the paths have none).
TVELXMLExportContext MakeXMLExportContext(const TVELInstallationPaths& APaths,
                                          const TVELColors& AColors, const TTesselClock& AClock);

class TVELXMLExport {
public:
  // An empty selection (a list of master objects that owns none).
  TVELXMLExport(TVELPlan& APlan, TVELXMLExportContext AContext);
  ~TVELXMLExport();
  TVELXMLExport(const TVELXMLExport&) = delete;
  TVELXMLExport& operator=(const TVELXMLExport&) = delete;

  TVELPlan& Plan() const noexcept { return FPlan; }
  const TVELXMLExportContext& Context() const noexcept { return FContext; }

  // The kinds of the export.
  TVELXMLTypes XMLTypes;
  // The master-data kinds of the index; CreateXMLText sets them to classes,
  // teachers and rooms when it writes the lessons without an index.
  TVELDataTypes DataTypes;
  // The regular weekly lessons instead of dated ones.
  bool AlleWochen = false;
  // The period.
  TVELDateTime Start = 0;
  TVELDateTime Finish = 0;
  // The object whose lessons are exported; nil for all teachers.
  TVELPlanobjekt* Planobjekt = nullptr;

  // The selected master objects of the daily substitution lists.
  TVELPlanobjektliste& Auswahl() const noexcept { return *FAuswahl; }
  // The document of the last CreateXMLText.
  const UString& XMLText() const noexcept { return FXMLText; }

  // Empties Auswahl, XMLTypes and DataTypes.
  void Clear();
  // Builds the document into XMLText (emptied first; it stays empty when the
  // build fails, and the failure passes on). The file name is not used.
  void CreateXMLText(UStringView AFileName = {});
  // XMLText as UTF-8 without byte-order mark.
  void SaveToFile(UStringView AFileName) const;

private:
  class TBuild;

  TVELPlan& FPlan;
  TVELXMLExportContext FContext;
  TTesselDataPtr<TVELPlanobjektliste> FAuswahl;
  UString FXMLText;
};

} // namespace velora
