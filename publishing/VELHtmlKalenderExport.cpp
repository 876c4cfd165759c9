/*
 * Turns the public calendar entries of the plan into one HTML page. CreateHTTPList resets the text
 * buffers, loads the template and hands over to BuildCalendarBody, which gathers the entries, adds
 * the markup to FHtmlText and passes the finished body to BuildContentPage. The buffers are
 * members shared by these steps, so clearing, loading and building must keep their order.
 */
#include "publishing/VELHtmlKalenderExport.h"

#include "foundation/TesselFilePath.h"
#include "foundation/TesselSysDates.h"
#include "foundation/TesselFormat.h"
#include "foundation/TesselStrUtils.h"
#include "model/VELAenderungssuche.h"
#include "model/VELDatumstexte.h"
#include "model/VELKalender.h"
#include "model/VELPlan.h"
#include "model/VELSchluessel.h"
#include "model/VELTexte.h"
#include "publishing/VELPublishHelpers.h"

namespace velora {

namespace {

// The lines of a description joined by line breaks (none after the last),
// so that the cell keeps them.
UString LinesText(const TStrings& ALines) {
  // An empty list gives an empty string; "Zoo" and "Bus" give "Zoo\r\nBus".
  UString Result;
  for (std::int32_t I = 0; I < ALines.Count(); ++I) {
    if (I > 0) {
      Result += u"\r\n";
    }
    Result += ALines[I];
  }
  return Result;
}

} // namespace

void THtmlKalenderExport::CreateHTTPList(UStringView AHttpPath) {
  const TVELHtmlKalenderExportformat* const Format = HTMLFormat();
  if (Format == nullptr) {
    return;
  }
  // Cleared so that a second call on the same object does not append to the previous page. Without
  // a format the old buffers stay as they are.
  FCSSText.Clear();
  FHtmlText.Clear();
  FHtmlPage.Clear();
  SetHttpPath(UString(AHttpPath));
  FHttpLinks = true;
  // The template is loaded only if the preparation succeeds.
  if (!PrepareExportToFiles() || !LoadTemplate(Format->HTMLFileName(), true)) {
    return;
  }
  BuildCalendarBody();
}

void THtmlKalenderExport::BuildCalendarBody() {
  const TTesselDataPtr<TVELKalenderEintragList> Entries =
      TVELKalenderEintragList::Create(nullptr, false);
  AddPublicKalendereintraege(FPlan.Kalender().Eintraege(), *Entries);

  FHtmlText.Add(u"<div class=\"row calendar\">");
  FHtmlText.Add(u"<div class=\"col-xs-12 col-sm-10 col-lg-8\">");
  FHtmlText.Add(u"<table class=\"table calendar-table\">");
  const TFormatSettings& Settings = GermanFormatSettings();
  for (std::int32_t I = 0; I < Entries->Count(); ++I) {
    // The cast gives null for a null item as well as for another class; both are passed over
    // without a row.
    const auto* const Entry = dynamic_cast<const TVELKalendereintrag*>(Entries->GetItem(I));
    if (Entry == nullptr) {
      continue;
    }
    FHtmlText.Add(HTMLTagWithIdClass(u"tr", HTMLEscape(GetSchluesselKuerzel(Entry->Kategorie())),
                                     UStringView(), UStringView()));
    // The month is that of the start alone: an entry from 30 January to 2 February stands under
    // January.
    FHtmlText.Add(u"<td><div class=\"calendar-month\">" +
                  FormatDateTime(u"yyyy-mmm", Entry->Start(), Settings) + u"</div></td>");
    FHtmlText.Add(u"<td><div class=\"calendar-day\">" +
                  HTMLEscape(FormatKalenderZeitraum(Entry->Start(), Entry->Ende())) +
                  u"</div></td>");
    // Title and description are joined first and escaped as one text, so markup characters in
    // either cannot break the cell.
    FHtmlText.Add(u"<td><div class=\"calendar-event-text\">" +
                  HTMLEscape(JoinNonEmpty(Entry->Anzeige(), LinesText(Entry->Beschreibung()), u": ")) +
                  u"</div></td>");
    FHtmlText.Add(u"</tr>");
  }
  FHtmlText.Add(u"</table>");
  FHtmlText.Add(u"</div>");
  FHtmlText.Add(u"</div>");
  if (Entries->Count() == 0) {
    AddNoEntriesInfo();
  }
  AddFooter();
  AddBemerkung();
  BuildContentPage(TTesselFilePath::Combine(FHTMLExportFolder, VELHtmlCalendarFileName),
                   UStringView(), UStringView(), VELHtmlCalendarFileName, true);
}

void THtmlKalenderExport::ReplaceCSSPlaceholders() {
  for (const UStringView Placeholder :
       {u"%HEADERFONT%", u"%HEADERFONTSIZE%", u"%DEFAULTFONT%", u"%DEFAULTFONTSIZE%",
        u"%REMARKFONT%", u"%REMARKFONTSIZE%"}) {
    // The closing percent sign belongs to the name, so %DEFAULTFONT% does not match inside
    // %DEFAULTFONTSIZE% and the order of the names is free.
    ReplacePlaceholderInLines(FCSSText, Placeholder, UStringView(), UStringView());
  }
}

bool THtmlKalenderExport::ExportToFiles(TVELPlan& APlan) {
  THtmlKalenderExport Other(APlan, FContext);
  return false;
}

} // namespace velora
