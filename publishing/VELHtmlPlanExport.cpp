/*
 * Builds whole timetable pages, and the index that links to them, as lines of HTML gathered in
 * FHtmlText and then put into a loaded template. CreateHTTPIndex and CreateHTTPSchedule clear what
 * earlier output left, fill the selection FAuswahl and load the template before the page is put
 * together. From there on an element is known by its position in FAuswahl: page links, neighbour
 * links and the start weeks in FStartIndex go by that index. Plan weeks travel as a byte in which
 * 0 stands for all weeks, so CreateDaySchedule and CreateWeekSchedule bound the week before the
 * cast.
 */
#include "publishing/VELHtmlPlanExport.h"

#include "foundation/TesselFormat.h"
#include "foundation/TesselSysDates.h"
#include "model/VELAenderungssuche.h"
#include "model/VELDatumstexte.h"
#include "model/VELEinstellungen.h"
#include "model/VELFach.h"
#include "model/VELKlasse.h"
#include "model/VELLehrer.h"
#include "model/VELPlan.h"
#include "model/VELRaum.h"
#include "model/VELSchueler.h"
#include "model/VELTexte.h"
#include "model/VELZeitfunktionen.h"
#include "publishing/VELPublishHelpers.h"

#include <algorithm>

namespace velora {

namespace {

// The type word of an object's timetable links.
UStringView ObjectTypeWord(const TTesselDataObject& AnObject) {
  if (dynamic_cast<const TVELKlasse*>(&AnObject) != nullptr) {
    return u"class";
  }
  if (dynamic_cast<const TVELLehrer*>(&AnObject) != nullptr) {
    return u"teacher";
  }
  if (dynamic_cast<const TVELRaum*>(&AnObject) != nullptr) {
    return u"room";
  }
  if (dynamic_cast<const TVELFach*>(&AnObject) != nullptr) {
    return u"subject";
  }
  if (dynamic_cast<const TVELSchueler*>(&AnObject) != nullptr) {
    return u"student";
  }
  // Other kinds get a word too, so GetPageLink can still build a type link for them.
  return u"nocategory";
}

// The plan's list of the objects of S's kind; nil for any other kind.
const TTesselDataList* ListOfKind(const TVELPlan& APlan, const TTesselDataObject& S) {
  if (dynamic_cast<const TVELKlasse*>(&S) != nullptr) {
    return &APlan.Klassen();
  }
  if (dynamic_cast<const TVELLehrer*>(&S) != nullptr) {
    return &APlan.Lehrer();
  }
  if (dynamic_cast<const TVELRaum*>(&S) != nullptr) {
    return &APlan.Raeume();
  }
  if (dynamic_cast<const TVELFach*>(&S) != nullptr) {
    return &APlan.Faecher();
  }
  if (dynamic_cast<const TVELSchueler*>(&S) != nullptr) {
    return &APlan.Schueler();
  }
  // On nil, CreateHTTPSchedule leaves the selection empty and then adds the object itself, so its
  // page has no neighbours to link to.
  return nullptr;
}

// Pattern and settings come from the same source, so the three dates in the message of
// CreateDaySchedule are written alike.
UString ShortDate(TVELDateTime ADate) {
  return FormatDateTime(GermanFormatSettings().ShortDateFormat, ADate, GermanFormatSettings());
}

} // namespace

// The result depends on FHttpLinks, so that flag must be set before CreateIndex or GetWeekButton
// writes a link.
UString THtmlPlanExport::ReferenceText(const UString& AReference) const {
  // Links hold percent-encoded request values only; file names carry the
  // format's prefix, a text from outside.
  return FHttpLinks ? AReference : HTMLEscape(AReference);
}

THtmlPlanExport::THtmlPlanExport(TVELPlan& APlan, const TVELExportContext& AContext)
    : THtmlExport(APlan, AContext) {}

THtmlPlanExport::~THtmlPlanExport() = default;

std::int32_t THtmlPlanExport::CurrentPlanWeek() const {
  return GetPlanwoche(FPlan, FContext.Today());
}

// --- Virtual operations ------------------------------------------------------------------------

void THtmlPlanExport::ReplaceCSSPlaceholders() {
  const TVELHtmlPlanExportformat* const Format = HTMLFormat();
  if (Format == nullptr) {
    return;
  }
  ReplaceFontPlaceholders(Format->Titel().Schriftart(), Format->Infos().Schriftart(),
                          Format->Termin().Schriftart(), Format->Bemerkung().Schriftart());
}

void THtmlPlanExport::ReplaceTemplatePlaceholders(TStrings& /*AList*/) {}

UString THtmlPlanExport::GetPageFileName(std::int32_t Index, std::uint8_t Week, TVELDate ADate) {
  // CreateSchedulePage also asks for the elements before and after the shown one, so an index just
  // past either end is normal here and gives an empty text.
  if (Index < 0 || Index >= FAuswahl->Count()) {
    return UString();
  }
  return GetObjectPageFileName(*FAuswahl->GetItem(Index), Week, ADate);
}

UString THtmlPlanExport::GetPageLink(std::int32_t Index, std::uint8_t Week) {
  if (Index < 0 || Index >= FAuswahl->Count()) {
    return UString();
  }
  const TVELStammobjekt& Object = *FAuswahl->GetItem(Index);
  UString Link = GetTypeLink(ObjectTypeWord(Object));
  Link += u"&id=";
  Link += ObjectIDText(Object);
  // Week 0 gets no week parameter. Otherwise the link holds the distance from today's plan week:
  // with current week 10, week 12 gives "&week=2" and week 9 gives "&week=-1". Whoever reads the
  // link must count from the same current week.
  if (Week != 0) {
    Link += u"&week=";
    Link += IntToStr(static_cast<std::int32_t>(Week) - CurrentPlanWeek());
  }
  return Link;
}

bool THtmlPlanExport::ExportToFiles(TVELPlan& APlan) {
  // Pages are never exported to files here; the generator is made and freed
  // as the export of files always did.
  const THtmlPlanExport Other(APlan, FContext);
  return false;
}

// --- Index -------------------------------------------------------------------------------------

bool THtmlPlanExport::IsSameIndexGroup(const TTesselDataObject& S, UString& AKey) {
  // The old key is kept before AKey is overwritten. AKey takes the new key even when the answer is
  // false, so the next call compares with this object.
  const UString Old = AKey;
  bool Same = false;
  if (const auto* const Class = dynamic_cast<const TVELKlasse*>(&S)) {
    // The level is padded to two digits, so the three compared characters are the level and the
    // first character of the code. Level 5 with codes "5a" and "5b" gives "055a" and "055b", both
    // starting with "055", hence one group.
    AKey = Format(u"%.2d", {static_cast<std::int32_t>(Class->Stufe())}) + Class->Kuerzel();
    Same = !Old.empty() && Old.substr(0, 3) == AKey.substr(0, 3);
  } else if (const auto* const Student = dynamic_cast<const TVELSchueler*>(&S)) {
    AKey = Format(u"%.2d", {static_cast<std::int32_t>(Student->Stufe())}) + GetCaption(Student, 0);
    Same = !Old.empty() && Old.substr(0, 3) == AKey.substr(0, 3);
  } else {
    const auto* const Master = dynamic_cast<const TVELStammobjekt*>(&S);
    // An object without a code gives an empty key. It matches nothing, and neither does its
    // successor, so each such element opens a group of its own.
    AKey = Master != nullptr ? Master->Kuerzel() : UString();
    Same = !Old.empty() && !AKey.empty() && Old[0] == AKey[0];
  }
  return Same;
}

void THtmlPlanExport::CreateHTTPIndex(UStringView AHTTPPath) {
  FHttpPath = UString(AHTTPPath);
  FHttpLinks = true;
  // An empty FStartIndex tells CreateIndex that no start weeks are known; it then links every
  // element to the current plan week.
  FStartIndex.clear();
  FCSSText.Clear();
  FHtmlText.Clear();
  DropPageText();
  FHtmlPage.Clear();
  FAuswahl->Clear();
  const TVELHtmlPlanExportformat* const Format = HTMLFormat();
  // The old output is already cleared at this point, so without a format the result is empty and
  // not the page of an earlier call.
  if (Format == nullptr) {
    return;
  }
  const TTesselDataList* Source = nullptr;
  switch (FContentType) {
  case TVELRemotePlacardContentType::ctClass:
    Source = &FPlan.Klassen();
    break;
  case TVELRemotePlacardContentType::ctTeacher:
    Source = &FPlan.Lehrer();
    break;
  case TVELRemotePlacardContentType::ctRoom:
    Source = &FPlan.Raeume();
    break;
  case TVELRemotePlacardContentType::ctSubject:
    Source = &FPlan.Faecher();
    break;
  // Other content types leave Source nil and the selection empty; the index page is still built.
  default:
    break;
  }
  if (Source != nullptr) {
    for (TTesselDataObject* const Item : *Source) {
      FAuswahl->Add(Item);
    }
  }
  if (LoadTemplate(Format->IndexHTMLFileName())) {
    CreateIndex();
    BuildIndexPage(UString());
  }
}

void THtmlPlanExport::CreateIndex() {
  const TVELHtmlPlanExportformat* const Format = HTMLFormat();
  if (Format == nullptr) {
    return;
  }
  FHtmlText.Add(u"<h1>");
  FHtmlText.Add(HTMLEscape(Format->PlanIndex().ÜberschriftText()));
  FHtmlText.Add(u"</h1>");
  FHtmlText.Add(u"<p>");
  FHtmlText.Add(u"<ul class=\"index\">");
  const std::int32_t CurrentWeek = CurrentPlanWeek();
  UString Key;
  for (std::int32_t I = 0; I < FAuswahl->Count(); ++I) {
    TVELStammobjekt& Element = *FAuswahl->GetItem(I);
    if (Format->IndexGrouped()) {
      // Only neighbours are compared, so members of a group must stand side by side in the
      // selection. With keys "055a", "055b", "066a" a group opens at the first element, goes on at
      // the second, and is closed and reopened at the third.
      if (!IsSameIndexGroup(Element, Key)) {
        if (I > 0) {
          FHtmlText.Add(u"</ul>");
          FHtmlText.Add(u"</li>");
        }
        FHtmlText.Add(u"<li>");
        FHtmlText.Add(u"<ul class=\"index-group\">");
      }
    } else if (I == 0) {
      // Without grouping the first element opens one list for all; the closing tags after the loop
      // serve this list as well as the last group.
      FHtmlText.Add(u"<li class=\"" + HTMLEscape(Element.ClassName()) + u"\">");
      FHtmlText.Add(u"<ul class=\"index-group\">");
    }
    FHtmlText.Add(u"<li class=\"" + HTMLEscape(Element.PublicClassName()) + u"\">");
    const UString Caption = HTMLEscape(GetCaption(&Element, 1, Format->NamePatternHeader()));
    const bool HasStartWeeks = !FStartIndex.empty();
    // An index past the end of FStartIndex counts as -1, the same as an element whose week bar
    // held no week.
    const std::int32_t StartWeek =
        HasStartWeeks && static_cast<std::size_t>(I) < FStartIndex.size() ? FStartIndex[I] : -1;
    // An element without a start week has no page to point to, so only its caption is written,
    // without a link.
    if (HasStartWeeks && StartWeek == -1) {
      FHtmlText.Add(Caption);
    } else {
      const std::int32_t Week = HasStartWeeks ? StartWeek : CurrentWeek;
      FHtmlText.Add(MakeLink(ReferenceText(GetPageReference(I, static_cast<std::uint8_t>(Week), 0)),
                             Caption, false));
    }
    FHtmlText.Add(u"</li>");
  }
  FHtmlText.Add(u"</ul>");
  FHtmlText.Add(u"</li>");
  FHtmlText.Add(u"</ul>");
  FHtmlText.Add(u"</p>");
  AddFooter();
}

// --- Timetable pages ---------------------------------------------------------------------------

void THtmlPlanExport::CreateHTTPSchedule(TVELPlanobjekt* S, TVELDateTime AStart,
                                         TVELDateTime AFinish, UStringView AHttpPath) {
  if (S == nullptr || HTMLFormat() == nullptr) {
    return;
  }
  // Every day and entry of the page asks for the longest span of the
  // changes and assignments: the request scans each once.
  const TVELAenderungsdauerScope Spans(FPlan);
  FHttpPath = UString(AHttpPath);
  FHttpLinks = true;
  FStartIndex.clear();
  FSerienBeginn = true;
  FCSSText.Clear();
  FHtmlText.Clear();
  DropPageText();
  FHtmlPage.Clear();
  FAuswahl->Clear();
  if (const TTesselDataList* const Source = ListOfKind(FPlan, *S)) {
    for (TTesselDataObject* const Item : *Source) {
      FAuswahl->Add(Item);
    }
  }
  // An object of no listed kind still gets its page.
  if (FAuswahl->IndexOf(S) < 0) {
    FAuswahl->Add(S);
  }
  // One entry per selected element, sized only after S is surely in the selection. BuildWeekBar
  // writes to the vector by index and skips an index beyond its size.
  FStartIndex.assign(static_cast<std::size_t>(FAuswahl->Count()), -1);
  FHtmlIndexDatei = GetOwnTypeLink();
  if (!LoadTemplate(HTMLFormat()->HTMLFileName())) {
    return;
  }
  // Only the dates count: 08:00 to 16:00 on one day is a day page, even when FAlleWochen is set.
  // FDaySchedule is not set here, yet the table and the grid go by it, so the caller must set it
  // to match the period.
  if (VELDateOf(AStart) == VELDateOf(AFinish)) {
    CreateDaySchedule(*S, AStart);
  } else if (FAlleWochen) {
    CreateSchedulePage(*S, 0, UString(), 0);
  } else {
    CreateWeekSchedule(*S, AStart, AFinish);
  }
}

void THtmlPlanExport::CreateDaySchedule(TVELPlanobjekt& S, TVELDateTime ADate) {
  FHtmlText.Clear();
  // A date of 0 means that no day was given; it takes the same way to the message page as a day
  // outside the plan's weeks.
  const std::int32_t Week = ADate == 0 ? 0 : GetPlanwoche(FPlan, ADate);
  if (Week <= 0 || Week > 255) {
    const TVELEinstellungen& Settings = FPlan.Einstellungen();
    ShowMessagePage(Format(LoadResString(SVELHtmlAusserhalbPlanungszeitraum),
                           {ShortDate(ADate), ShortDate(Settings.StundenplanZeitraumVon()),
                            ShortDate(Settings.StundenplanZeitraumBis())}));
    return;
  }
  // The time of day is cut off because the grid adds row times to this date.
  CreateSchedulePage(S, static_cast<std::uint8_t>(Week), UString(), VELDateOf(ADate));
}

void THtmlPlanExport::CreateWeekSchedule(TVELPlanobjekt& S, TVELDateTime AStart,
                                         TVELDateTime /*AFinish*/) {
  FHtmlText.Clear();
  const std::int32_t Week = GetWochenNummer(FPlan, AStart);
  // Clamping comes before the cast: a week of 256 would otherwise wrap to 0 and turn the page into
  // the one for all weeks.
  CreateSchedulePage(S, static_cast<std::uint8_t>(std::clamp(Week, 0, 255)), UString(), 0);
}

void THtmlPlanExport::CreateSchedulePage(TVELPlanobjekt& S, std::uint8_t Week,
                                         UStringView AFileName, TVELDate ADate) {
  const TVELHtmlPlanExportformat* const Format = HTMLFormat();
  if (Format == nullptr) {
    return;
  }
  const std::int32_t I = FAuswahl->IndexOf(&S);
  FHtmlText.Clear();
  // Both numbers become part of element ids, so they start anew with each page and must not be
  // reset within one.
  SupervisionID = 0;
  FCarouselCount = 0;
  FHtmlText.Add(u"<div class=\"schedule-container\">");
  FHtmlText.Add(u"<div class=\"row\">");
  FHtmlText.Add(u"<div class=\"col-xs-12 col-sm-12 col-lg-12\">");
  // The week bar and the week text belong to a page of one plan week; day pages and the page of
  // all weeks go without them.
  const bool WithWeek = !FDaySchedule && Week > 0;
  if (WithWeek) {
    FHtmlText.Add(u"<div id=\"weeksbar\" class=\"weeknav\">");
    BuildWeekBar(I, Week);
    FHtmlText.Add(u"</div>");
  }
  FHtmlText.Add(u"<h1 class=\"timetable-caption\">");
  UString Caption;
  // Students and teachers follow the name pattern for headings; the heading layout of the format
  // applies to the other kinds only.
  if (dynamic_cast<const TVELSchueler*>(&S) != nullptr ||
      dynamic_cast<const TVELLehrer*>(&S) != nullptr) {
    Caption = FormatPersonName(&S, Format->NamePatternHeader());
  } else {
    switch (Format->UeberschriftLayout()) {
    case TVELHtmlUeberschriftLayout::htKuerzel:
      Caption = S.Kuerzel();
      break;
    case TVELHtmlUeberschriftLayout::htBezeichnung:
      Caption = GetName(&S);
      break;
    default:
      Caption = GetKuerzelUndName(&S);
      break;
    }
  }
  FHtmlText.Add(HTMLEscape(Caption));
  if (WithWeek) {
    FHtmlText.Add(u" - <small>");
    FHtmlText.Add(HTMLEscape(GetWocheText(FPlan, Week)));
    FHtmlText.Add(u"</small>");
  }
  FHtmlText.Add(u"</h1>");
  if (Format->Zusatzinfos()) {
    const UString Details = GetObjektDetailsText(&S, Format->NamePatternCell());
    if (!Details.empty()) {
      FHtmlText.Add(u"<div class=\"details\">");
      FHtmlText.Add(HTMLEscape(Details));
      FHtmlText.Add(u"</div>");
    }
  }
  FHtmlText.Add(u"</div>");
  FHtmlText.Add(u"</div>");
  AddBemerkung();
  FHtmlText.Add(u"<div class=\"row\">");
  FHtmlText.Add(u"<div class=\"col-xs-12 col-sm-12 col-lg-12\">");
  TVELDateTime Reference = ADate;
  if (FDaySchedule) {
    FHtmlText.Add(u"<table class=\"timetable daytable\">");
  } else {
    FHtmlText.Add(u"<table class=\"timetable\">");
    TVELDateTime WeekEnd = 0;
    // Outside day mode the ADate parameter is not used: the grid hangs on the start of the plan
    // week, and CreateWeekSchedule passes 0 for the date.
    Reference = 0;
    GetPlanwochenZeitraum(FPlan, Week, Reference, WeekEnd);
  }
  AddScheduleGrid(S, Week, Reference);
  FHtmlText.Add(u"</table>");
  FHtmlText.Add(u"</div>");
  FHtmlText.Add(u"</div>");
  AddFooter();
  FHtmlText.Add(u"</div>");

  // The links to the page itself and its neighbours carry the plan week of FStart, not Week. On a
  // page of all weeks they carry 0, so the neighbours open without a week too.
  const std::int32_t W = Week > 0 ? GetPlanwoche(FPlan, FStart) : 0;
  const auto WeekByte = static_cast<std::uint8_t>(std::clamp(W, 0, 255));
  const UString Prev = GetPageReference(I - 1, WeekByte, 0);
  const UString Current = GetPageReference(I, WeekByte, 0);
  // An object outside the selection has a negative index. Without this test I + 1 would be 0 and
  // the first element would pass as its successor.
  const UString Next = I < 0 ? UString() : GetPageReference(I + 1, WeekByte, 0);
  BuildContentPage(AFileName, Prev, Next, Current, false);
}

void THtmlPlanExport::BuildWeekBar(std::int32_t Index, std::int32_t SelectedWeek) {
  FHtmlText.Add(LoadResString(SVELHtmlKalenderwochen) + u": ");
  const TVELEinstellungen& Settings = FPlan.Einstellungen();
  std::int32_t First = 0;
  std::int32_t Last = 0;
  if (FHttpLinks) {
    const TVELDateTime Today = FContext.Today();
    const TVELDateTime ValidFrom = Settings.GueltigVon();
    // The bar starts at FStart, but reaches back when today lies earlier: to today's week, or to
    // the start of validity if that is still ahead. With FStart in week 8, today in week 5 and
    // validity from week 3, it starts at 5.
    if (Today < FStart && Today < ValidFrom) {
      First = GetPlanwoche(FPlan, ValidFrom);
    } else if (Today < FStart) {
      First = GetPlanwoche(FPlan, Today);
    } else {
      First = GetPlanwoche(FPlan, FStart);
    }
    Last = GetPlanwoche(FPlan, Settings.GueltigBis());
  } else {
    First = GetPlanwoche(FPlan, FStart);
    Last = GetPlanwoche(FPlan, FFinish);
  }
  const bool Listed = Index >= 0 && static_cast<std::size_t>(Index) < FStartIndex.size();
  if (Listed) {
    // The entry is reset first and set again only inside the loop, so a bar with First beyond Last
    // leaves -1 and the element counts as having no week.
    FStartIndex[static_cast<std::size_t>(Index)] = -1;
  }
  for (std::int32_t W = First; W <= Last; ++W) {
    if (W == First && Listed) {
      FStartIndex[static_cast<std::size_t>(Index)] = W;
    }
    FHtmlText.Add(GetWeekButton(Index, W, SelectedWeek));
  }
}

UString THtmlPlanExport::GetWeekButton(std::int32_t Index, std::int32_t Week,
                                       std::int32_t SelectedWeek) {
  UStringView Class = u"week";
  // The current week is tested first, so a week that is both current and selected is marked as the
  // current one.
  if (Week == CurrentPlanWeek()) {
    Class = u"thisweek";
  } else if (Week == SelectedWeek) {
    Class = u"selweek";
  }
  // The reference takes a byte, so the week is bounded here, while the button's caption uses the
  // full number.
  const UString Reference =
      GetPageReference(Index, static_cast<std::uint8_t>(std::clamp(Week, 0, 255)), 0);
  return u"<input class=\"" + UString(Class) + u"\" type=\"button\" value=\"" +
         HTMLEscape(GetKalenderwocheText(FPlan, Week)) + u"\" onClick=\"window.location.href='" +
         ReferenceText(Reference) + u"'\">";
}

} // namespace velora
