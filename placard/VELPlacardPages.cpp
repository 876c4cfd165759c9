/*
 * Turns a page request into the text of one page. Each page kind makes a fresh generator on the
 * request's plan and context, a shared prepare step copies the request into it, and one create
 * call builds the page, whose text is read from the generator afterwards. Timetable and list
 * generators share the link setup; the overall page and the calendar take only the common part and
 * what they need besides.
 */
#include "placard/VELPlacardPages.h"

#include "foundation/TesselFormat.h"
#include "foundation/TesselStrUtils.h"
#include "model/VELTeam.h"
#include "publishing/VELHtmlExport.h"
#include "publishing/VELHtmlKalenderExport.h"
#include "publishing/VELHtmlPlanExport.h"
#include "publishing/VELHtmlVlisteExport.h"
#include "publishing/VELPublishHelpers.h"

namespace velora {

namespace {

TVELIndexVisiblity VisibleSet(const TVELPlacardIndexButtons& AButtons) {
  TVELIndexVisiblity Result;
  if (AButtons.Classes) {
    Result.Include(TVELIndices::viClasses);
  }
  if (AButtons.Teacher) {
    Result.Include(TVELIndices::viTeacher);
  }
  if (AButtons.Rooms) {
    Result.Include(TVELIndices::viRooms);
  }
  if (AButtons.Changes) {
    Result.Include(TVELIndices::viChanges);
  }
  return Result;
}

// The generators take the key field as a request carries it and decode it
// once; the request's link key is decoded already, so each account's key is
// handed over in its percent form and arrives unchanged.
UString KeyAsReceived(UStringView ALinkKey) {
  // Splits at plain commas and encodes the parts only, so the separators survive. For "A,B" the
  // first pass takes "A" and leaves "B"; the second takes "B", adds the comma before it and ends.
  UString Result;
  UString Rest(ALinkKey);
  bool First = true;
  while (!Rest.empty()) {
    UString Tail;
    const UString Head = SplitAtFirst(Rest, u",", Tail);
    if (!First) {
      Result += u',';
    }
    First = false;
    Result += EncodeURLText(Head);
    // A head as long as the rest means that no comma was left, so this was the last key.
    if (Head.size() == Rest.size()) {
      break;
    }
    Rest = std::move(Tail);
  }
  return Result;
}

// What every generator gets: the format with its snapshot and the app name.
void SetCommon(THtmlExport& AExport, const TVELPlacardPageRequest& ARequest) {
  AExport.SetHTMLFormat(ARequest.Formate, ARequest.Format);
  AExport.SetAppName(ARequest.AppName);
}

// The links of the timetable and substitution-list pages: the user name and
// the accounts' keys (never a password), the index buttons and the home link.
void SetLinks(THtmlExport& AExport, const TVELPlacardPageRequest& ARequest) {
  AExport.SetUsername(ARequest.LinkUserName);
  AExport.SetPassword(UString());
  AExport.SetKey(KeyAsReceived(ARequest.LinkKey));
  AExport.SetVisible(VisibleSet(ARequest.Visible));
  AExport.SetHomeLink(ARequest.HomeLink);
}

// Returns the generator it was given, so that the caller can chain the create call; the caller
// still owns it and reads the page from it.
THtmlPlanExport& PreparePlanExport(THtmlPlanExport& AExport,
                                   const TVELPlacardPageRequest& ARequest) {
  SetCommon(AExport, ARequest);
  SetLinks(AExport, ARequest);
  AExport.SetPageAsText(true);
  AExport.SetContentType(ARequest.ContentType);
  AExport.SetStart(ARequest.Start);
  AExport.SetFinish(ARequest.Finish);
  AExport.SetDaySchedule(ARequest.DaySchedule);
  AExport.SetAlleWochen(ARequest.AlleWochen);
  AExport.SetVertretungsplaninfos(ARequest.Vertretungsplaninfos);
  // Empty except for the timetable indexes, where the handler fills it.
  for (TVELStammobjekt* const Object : ARequest.Auswahl) {
    AExport.Auswahl().Add(Object);
  }
  return AExport;
}

THtmlVlisteExport& PrepareVlisteExport(THtmlVlisteExport& AExport,
                                       const TVELPlacardPageRequest& ARequest) {
  SetCommon(AExport, ARequest);
  SetLinks(AExport, ARequest);
  AExport.SetPageAsText(true);
  AExport.SetContentType(ARequest.ContentType);
  AExport.SetStart(ARequest.Start);
  // Not the timetable's Finish: without an end date a list stops on the start's day, while a
  // timetable runs to the end of the validity.
  AExport.SetFinish(ARequest.ListFinish);
  if (ARequest.Team != nullptr) {
    AExport.Teamliste().Add(ARequest.Team);
  }
  return AExport;
}

} // namespace

// The file name takes the place of %s in the message; it is empty when no formats snapshot was
// loaded.
UString PlacardMissingFormatPage(UStringView AFormatsFileName, UStringView AMessageCSSFile) {
  return BuildStatusPage(u"902 Not found",
                         Format(LoadResString(SPlacardKeinHTMLFormat), {UString(AFormatsFileName)}),
                         AMessageCSSFile);
}

UString CreatePlacardTimetableIndex(const TVELPlacardPageRequest& ARequest) {
  THtmlPlanExport Export(*ARequest.Plan, *ARequest.Context);
  PreparePlanExport(Export, ARequest).CreateHTTPIndex();
  return Export.PageText();
}

UString CreatePlacardListIndex(const TVELPlacardPageRequest& ARequest) {
  THtmlVlisteExport Export(*ARequest.Plan, *ARequest.Context);
  PrepareVlisteExport(Export, ARequest).CreateHTTPIndex(UStringView());
  return Export.PageText();
}

// The overall page carries no links, so SetLinks is left out, and its text comes from HtmlPage()
// instead of PageText().
UString CreatePlacardNativePage(const TVELPlacardPageRequest& ARequest) {
  THtmlExport Export(*ARequest.Plan, *ARequest.Context);
  SetCommon(Export, ARequest);
  Export.SetContentType(ARequest.ContentType);
  Export.SetStart(ARequest.Start);
  Export.SetFinish(ARequest.Finish);
  Export.CreateNativeHTML(ARequest.Object, ARequest.StartDate, ARequest.EndDate);
  return Export.HtmlPage().Text();
}

UString CreatePlacardSchedule(const TVELPlacardPageRequest& ARequest) {
  THtmlPlanExport Export(*ARequest.Plan, *ARequest.Context);
  // The generator gets the period twice: Start and Finish through its setters, and the computed
  // dates as arguments. The two ends differ when the computed end is 0 or Finish was cut to the
  // validity's length.
  PreparePlanExport(Export, ARequest)
      .CreateHTTPSchedule(ARequest.Object, ARequest.StartDate, ARequest.EndDate);
  return Export.PageText();
}

UString CreatePlacardList(const TVELPlacardPageRequest& ARequest) {
  THtmlVlisteExport Export(*ARequest.Plan, *ARequest.Context);
  // The object is nil for the daily lists, as the handler clears it for types 10 to 12.
  PrepareVlisteExport(Export, ARequest).CreateHTTPList(ARequest.Object, UStringView());
  return Export.PageText();
}

UString CreatePlacardCalendar(const TVELPlacardPageRequest& ARequest) {
  // The calendar's page needs no period, links or content type: it lists
  // every public entry.
  THtmlKalenderExport Export(*ARequest.Plan, *ARequest.Context);
  SetCommon(Export, ARequest);
  Export.CreateHTTPList(UStringView());
  return Export.HtmlPage().Text();
}

} // namespace velora
