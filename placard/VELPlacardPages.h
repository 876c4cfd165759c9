// Where the information-server handler hands a page request to the HTML
// page generators: one routine per page kind, each given everything the
// handler decided before (the accounts' links, the period, the selection and
// the HTML format the formats file has for the page). Each routine makes the
// page generator of its kind on the plan and the context, hands it the
// request and answers with the generator's page text. The handler calls
// them only with a format; a request for which the formats file has none is
// answered by the handler with the missing-format page.
#pragma once

#include "foundation/TesselResources.h"
#include "foundation/TesselSysDates.h"
#include "foundation/TesselText.h"
#include "publishing/VELHtmlExportformate.h"
#include "server/VELRemotePlacard.h"

#include <vector>

namespace velora {

class TVELExportContext;
class TVELPlan;
class TVELPlanobjekt;
class TVELStammobjekt;
class TVELTeam;

VELORA_RESOURCESTRING(SPlacardKeinHTMLFormat,
                      u"Kein f\u00FCr PLACARD ausgewiesenes HTML-Format in Datei \"%s\" gefunden.");
VELORA_RESOURCESTRING(SPlacardKeinPlan, u"Kein Plan \"%s\" gefunden.");

// The index buttons a page shows.
struct TVELPlacardIndexButtons {
  bool Classes = false;
  bool Teacher = false;
  bool Rooms = false;
  bool Changes = false;
  friend bool operator==(const TVELPlacardIndexButtons&,
                         const TVELPlacardIndexButtons&) = default;
};

struct TVELPlacardPageRequest {
  TVELPlan* Plan = nullptr;
  const TVELExportContext* Context = nullptr;
  // The formats snapshot of the request and the format found in it; the
  // generator keeps the snapshot while it refers to the format.
  TVELHtmlExportformateSnapshot Formate;
  const TVELHtmlExportformat* Format = nullptr;
  TVELRemotePlacardContentType ContentType = TVELRemotePlacardContentType::ctDefault;
  UString AppName;
  // The object asked for; nil for none.
  TVELPlanobjekt* Object = nullptr;
  // The computed start and end dates, as the timetable and overall pages
  // take them.
  TDateTime StartDate = 0;
  TDateTime EndDate = 0;
  // What the generators get as their period.
  TDateTime Start = 0;
  TDateTime Finish = 0;
  // The end of the substitution lists.
  TDateTime ListFinish = 0;
  // What the pages' links carry: the first user field (decoded) and, per
  // account of the first fields, its key or the MD5 of its password,
  // comma-joined. No password.
  UString LinkUserName;
  UString LinkKey;
  TVELPlacardIndexButtons Visible;
  UString HomeLink;
  // The plan team of the request; nil for none.
  TVELTeam* Team = nullptr;
  // The objects an index lists (available classes, teachers, subjects or rooms).
  std::vector<TVELStammobjekt*> Auswahl;
  bool DaySchedule = false;
  bool AlleWochen = false;
  bool Vertretungsplaninfos = false;
  // For the status pages.
  UString MessageCSSFile;
};

// The status page "902 Not found" with the missing-format message for the
// formats file.
UString PlacardMissingFormatPage(UStringView AFormatsFileName, UStringView AMessageCSSFile);

// The index of classes, teachers, subjects or rooms (CreateHTTPIndex of the
// timetable pages).
UString CreatePlacardTimetableIndex(const TVELPlacardPageRequest& ARequest);
// The index of a substitution list (CreateHTTPIndex of the list pages).
UString CreatePlacardListIndex(const TVELPlacardPageRequest& ARequest);
// The overall page (CreateNativeHTML).
UString CreatePlacardNativePage(const TVELPlacardPageRequest& ARequest);
// The timetable of the object (CreateHTTPSchedule).
UString CreatePlacardSchedule(const TVELPlacardPageRequest& ARequest);
// A substitution list, daily or of the object (CreateHTTPList).
UString CreatePlacardList(const TVELPlacardPageRequest& ARequest);
// The calendar (the calendar pages' CreateHTTPList).
UString CreatePlacardCalendar(const TVELPlacardPageRequest& ARequest);

} // namespace velora
