/*
 * Builds the HTML pages of the substitution lists: index pages, lists per class or teacher, and
 * daily lists, either as saved files or as one page answered over HTTP. The format's class decides
 * the list kind, and the kind decides which objects, filters, sort order and page names apply. The
 * builders keep the current page's entries in FVertretungen and those of the page after it in
 * FSpare, so a page knows its successor before it is written. AddListPage records caption, caption
 * index and, for files, the link, then writes the body; the file indexes read those records, so
 * they have to come after the list pages. FHttpLinks switches between the two modes and is set by
 * the HTTP entry points.
 */
#include "publishing/VELHtmlVlisteExport.h"

#include "dataobjects/TesselDataObjects.h"
#include "foundation/TesselFilePath.h"
#include "foundation/TesselFormat.h"
#include "foundation/TesselStrUtils.h"
#include "foundation/TesselSysDates.h"
#include "model/VELAenderung.h"
#include "model/VELAenderungssuche.h"
#include "model/VELDatenfunktionen.h"
#include "model/VELDatumstexte.h"
#include "model/VELKlasse.h"
#include "model/VELLehrer.h"
#include "model/VELPlan.h"
#include "model/VELPlaneintragTexte.h"
#include "model/VELRaum.h"
#include "model/VELSchluessel.h"
#include "model/VELTexte.h"
#include "model/VELVertretung.h"
#include "model/VELZeitfunktionen.h"
#include "publishing/VELPublishHelpers.h"
#include "publishing/VELVertretungslisten.h"

#include <algorithm>
#include <cmath>

namespace velora {

namespace {

// The page builders write a row with a column inside it and close the pair with two DivClosing
// lines. Whoever adds or removes an opening has to keep that balance, as nothing checks the
// nesting.
constexpr UStringView ColumnOpening = u"<div class=\"col-xs-12 col-sm-12 col-lg-12\">";
constexpr UStringView RowOpening = u"<div class=\"row\">";
constexpr UStringView DivClosing = u"</div>";

// The whole days from the day of AFrom to the day of ATo, within what a
// day count can hold.
std::int32_t DaysBetween(TVELDateTime AFrom, TVELDateTime ATo) {
  // Both ends are cut to their day first, so times of day don't count; rounding then removes
  // floating-point noise. Monday evening to Friday morning gives 4.
  const double Days = std::round(VELDateOf(ATo) - VELDateOf(AFrom));
  // Written as a negated comparison so that a NaN lands here too: each comparison with NaN is
  // false. Together with the upper limit below this keeps the cast to 32 bits defined, and leaves
  // room for callers to add 1.
  if (!(Days > -1e9)) {
    return -1000000000;
  }
  return static_cast<std::int32_t>(std::min(Days, 1e9));
}

// The texts of the objects of one class in a change's list.
UString ObjectsText(const TTesselDataList& AList, const TTesselClass& AClass, std::int32_t AMode,
                    UStringView APattern = {}) {
  return GetListText(AList, AMode, APattern, 0, &AClass);
}

// Every entry of AFrom into ATo, in order; AFrom lets go of them.
void MoveEntries(TVELPlanEintragListe& AFrom, TVELPlanEintragListe& ATo) {
  // The entries are added to ATo before AFrom is cleared, since afterwards AFrom no longer reaches
  // them. ATo is not emptied here; the builders clear it themselves before the call.
  for (std::int32_t I = 0; I < AFrom.Count(); ++I) {
    ATo.Add(AFrom.GetItem(I));
  }
  AFrom.Clear(false);
}

} // namespace

// --- Unit routines -----------------------------------------------------------------------------

TVELVlisteKind VlisteKindOf(const TVELHtmlExportformat* AFormat) {
  using enum TVELVlisteKind;
  // The casts also succeed for classes derived from a tested one, so such a format gets its base's
  // kind unless an earlier test matches. A null format, or one of another class, gives vlNone.
  if (AFormat == nullptr) {
    return vlNone;
  }
  if (dynamic_cast<const TVELHtmlKlassenVertretungslisteExportformat*>(AFormat) != nullptr) {
    return vlKlassen;
  }
  if (dynamic_cast<const TVELHtmlLehrerVertretungslisteExportformat*>(AFormat) != nullptr) {
    return vlLehrer;
  }
  if (dynamic_cast<const TVELHtmlVertretungslehrerlisteExportformat*>(AFormat) != nullptr) {
    return vlVertretungslehrer;
  }
  if (dynamic_cast<const TVELHtmlTagesvertretungslisteNachKlassenExportformat*>(AFormat) !=
      nullptr) {
    return vlTagNachKlassen;
  }
  if (dynamic_cast<const TVELHtmlTagesvertretungslisteNachLehrerExportformat*>(AFormat) !=
      nullptr) {
    return vlTagNachLehrern;
  }
  if (dynamic_cast<const TVELHtmlTagesvertretungslisteNachStundenExportformat*>(AFormat) !=
      nullptr) {
    return vlTagNachStunden;
  }
  return vlNone;
}

// The word names the list type in the links of HTTP mode, where GetListTypeLink passes it on. A
// change here changes the addresses of the pages. vlNone has the empty text.
UString VlisteTypeWord(TVELVlisteKind AKind) {
  using enum TVELVlisteKind;
  switch (AKind) {
  case vlKlassen:
    return u"classsubst";
  case vlLehrer:
    return u"teachersubst";
  case vlVertretungslehrer:
    return u"substteacher";
  case vlTagNachKlassen:
    return u"daysubstclass";
  case vlTagNachLehrern:
    return u"daysubstteacher";
  case vlTagNachStunden:
    return u"daysubsthour";
  case vlNone:
    break;
  }
  return UString();
}

// --- THtmlVlisteExport -------------------------------------------------------------------------

THtmlVlisteExport::THtmlVlisteExport(TVELPlan& APlan, const TVELExportContext& AContext)
    : THtmlExport(APlan, AContext), FTeamliste(TVELTeamsliste::Create(nullptr, false)) {}

THtmlVlisteExport::~THtmlVlisteExport() = default;

// Daily and object lists exclude each other, but vlNone is neither, so a false answer here does
// not imply an object list.
bool THtmlVlisteExport::IsDailyList() const noexcept {
  const TVELVlisteKind K = Kind();
  return K == TVELVlisteKind::vlTagNachKlassen || K == TVELVlisteKind::vlTagNachLehrern ||
         K == TVELVlisteKind::vlTagNachStunden;
}

// The kinds whose pages stand for one class or teacher each. For them a caption index is a
// position in FAuswahl, whereas for daily lists it is a number of days after FStart.
bool THtmlVlisteExport::IsObjectList() const noexcept {
  const TVELVlisteKind K = Kind();
  return K == TVELVlisteKind::vlKlassen || K == TVELVlisteKind::vlLehrer ||
         K == TVELVlisteKind::vlVertretungslehrer;
}

// --- Entry points ------------------------------------------------------------------------------

void THtmlVlisteExport::CreateHTTPIndex(UStringView AHTTPPath) {
  SetHttpPath(UString(AHTTPPath));
  FHttpLinks = true;
  // The exporter can be used for several requests, so the texts of the one before are dropped
  // before the template is loaded.
  FCSSText.Clear();
  FHtmlText.Clear();
  DropPageText();
  FHtmlPage.Clear();
  const TVELHtmlVertretungslisteExportformat* const Format = HTMLFormat();
  if (Format == nullptr || !LoadTemplate(Format->IndexHTMLFileName(), true)) {
    return;
  }
  // The selection is rebuilt on each request, because links and neighbours are worked out from
  // positions in it. It stays empty for daily lists, which have no objects to choose from.
  FAuswahl->Clear();
  const TVELVlisteKind K = Kind();
  const TTesselDataList* Objects = nullptr;
  if (K == TVELVlisteKind::vlKlassen) {
    Objects = &FPlan.Klassen();
  } else if (K == TVELVlisteKind::vlLehrer || K == TVELVlisteKind::vlVertretungslehrer) {
    // Both teacher kinds choose from the same list of teachers; they differ only later, in the
    // entries collected for each.
    Objects = &FPlan.Lehrer();
  }
  if (Objects != nullptr) {
    for (std::int32_t I = 0; I < Objects->Count(); ++I) {
      auto* const Object = dynamic_cast<TVELPlanobjekt*>(Objects->GetItem(I));
      // Unavailable objects and those outside the teams get no index line. As CreateHTTPList takes
      // its neighbours from this selection, they are skipped when paging from one object to the
      // next as well.
      if (Object != nullptr && !Object->NichtVerfuegbar() &&
          IsInAnyTeam(*Object, FTeamliste.get())) {
        FAuswahl->Add(Object);
      }
    }
  }
  CreateIndex();
  BuildContentPage(UStringView(), UStringView(), UStringView(), UStringView(), false);
}

// Answers one list page. For an object list S is the class or teacher to show; a daily list
// ignores it. The neighbour links have to be fetched first, since they depend on the full
// selection, which is then replaced by S alone.
void THtmlVlisteExport::CreateHTTPList(TVELPlanobjekt* S, UStringView AHttpPath) {
  if (HTMLFormat() == nullptr) {
    return;
  }
  const bool ObjectList = IsObjectList();
  UString Prev;
  UString Next;
  UString Current;
  if (ObjectList) {
    // The index's selection gives the neighbours; its page is not kept.
    CreateHTTPIndex(UStringView());
    const std::int32_t I = S != nullptr ? FAuswahl->IndexOf(S) : -1;
    Prev = GetListObjectLink(I - 1);
    Next = GetListObjectLink(I + 1);
    Current = GetListObjectLink(I);
  }
  // CreateHTTPIndex has left its own texts, and an empty HTTP path, behind. All of it is set anew
  // here, or the index would stand before the list.
  FCSSText.Clear();
  FHtmlText.Clear();
  // An object list's index page kept as text is not this page's start.
  DropPageText();
  FHtmlPage.Clear();
  SetHttpPath(UString(AHttpPath));
  FHttpLinks = true;
  // Every day and object of the list asks for the longest span of the
  // changes: the request scans them once.
  const TVELAenderungsdauerScope Spans(FPlan);
  // The lists' entries each have lists of their own that stamp themselves
  // when made or changed: one moment serves them all, so the clock is read
  // once (nothing on the page reads the stamps).
  const TTesselDataLoadScope Stamps;
  FPlan.SortLists();
  if (!LoadTemplate(HTMLFormat()->HTMLFileName(), true)) {
    return;
  }
  FAuswahl->Clear();
  if (ObjectList) {
    if (S != nullptr) {
      FAuswahl->Add(S);
    }
    BuildObjectLists(S);
  } else {
    // A daily list covers all classes; BuildDailyLists narrows them down by the teams.
    FAuswahl->AddAll(FPlan.Klassen());
    BuildDailyLists();
    // AddListPage has set this to the list type's link. It is emptied before the page is put
    // together, so a daily list goes without it while an object list keeps it.
    FHtmlIndexDatei.clear();
  }
  BuildContentPage(UStringView(), Prev, Next, Current, false);
}

// For vlNone neither branch applies and no index text is added.
void THtmlVlisteExport::CreateIndex() {
  if (IsDailyList()) {
    CreateMonthIndex();
  } else if (IsObjectList()) {
    CreateObjectIndex();
  }
}

// --- Links, names and captions -------------------------------------------------------------------

UString THtmlVlisteExport::GetListTypeLink() const {
  return GetTypeLink(VlisteTypeWord(Kind()));
}

// Index is a position in the current FAuswahl, so the link is only meaningful while the selection
// it was counted in still stands. An index out of range is allowed and gives an empty text, which
// callers rely on at both ends of the list.
UString THtmlVlisteExport::GetListObjectLink(std::int32_t Index) const {
  if (Index < 0 || Index >= FAuswahl->Count()) {
    return UString();
  }
  return GetListTypeLink() + u"&id=" + ObjectIDText(*FAuswahl->GetItem(Index));
}

// Page counts from 0, but the names of daily lists count from 1: page 0 asks for number 1. For
// object lists the name is made from an object of the selection, and a page outside it gives an
// empty name.
UString THtmlVlisteExport::GetListPageFileName(std::int32_t Page) const {
  using enum TVELVlisteKind;
  const TVELVlisteKind K = Kind();
  switch (K) {
  case vlTagNachKlassen:
    return GetDailyListFileName(THtmlDailyListKind::dlByClasses, Page + 1);
  case vlTagNachLehrern:
    return GetDailyListFileName(THtmlDailyListKind::dlByTeachers, Page + 1);
  case vlTagNachStunden:
    return GetDailyListFileName(THtmlDailyListKind::dlByPeriods, Page + 1);
  case vlKlassen:
  case vlLehrer:
  case vlVertretungslehrer: {
    if (Page < 0 || Page >= FAuswahl->Count()) {
      return UString();
    }
    const THtmlObjectListKind ObjectKind = K == vlKlassen  ? THtmlObjectListKind::olClass
                                           : K == vlLehrer ? THtmlObjectListKind::olTeacher
                                                           : THtmlObjectListKind::olSubstituteTeacher;
    return GetObjectListFileName(ObjectKind, *FAuswahl->GetItem(Page));
  }
  case vlNone:
    break;
  }
  return UString();
}

// The index has two meanings: for an object list it selects the object whose code is the caption,
// for a daily list it is the distance in days from FStart. With FStart on a Monday, index 2 gives
// the Wednesday and its date.
UString THtmlVlisteExport::GetDayCaption(std::int32_t CaptionIndex) const {
  if (IsObjectList()) {
    if (CaptionIndex < 0 || CaptionIndex >= FAuswahl->Count()) {
      return UString();
    }
    return GetKuerzel(FAuswahl->GetItem(CaptionIndex));
  }
  const TVELDateTime D = FStart + CaptionIndex;
  const TVELDate Today = VELDateOf(FContext.Now());
  const TFormatSettings& Settings = GermanFormatSettings();
  UString Day;
  const TVELHtmlVertretungslisteExportformat* const Format = HTMLFormat();
  // Today is a whole day, so the comparison can only match when FStart has no time of day. The
  // special words replace the weekday alone; the date still follows.
  if (Format != nullptr && Format->HeuteMorgen() && D == Today) {
    Day = LoadResString(SVELVlisteHeute);
  } else if (Format != nullptr && Format->HeuteMorgen() && D == Today + 1) {
    Day = LoadResString(SVELVlisteMorgen);
  } else {
    Day = FormatDateTime(u"dddd", D, Settings);
  }
  return JoinNonEmpty(Day, FormatDateTime(u"dd.mm.yyyy", D, Settings), u" ");
}

// The caption of a page that covers the whole period, used by AddListPage when the content is not
// grouped.
UString THtmlVlisteExport::GetPeriodCaption() const {
  const TFormatSettings& Settings = GermanFormatSettings();
  return FormatDateTime(u"dd.mm.yyyy", FStart, Settings) + u" - " +
         FormatDateTime(u"dd.mm.yyyy", FFinish, Settings);
}

// --- Index pages -------------------------------------------------------------------------------

void THtmlVlisteExport::CreateObjectIndex() {
  const TVELHtmlVertretungslisteExportformat* const Format = HTMLFormat();
  if (Format == nullptr) {
    return;
  }
  FHtmlText.Add(UString(RowOpening));
  FHtmlText.Add(UString(ColumnOpening));
  FHtmlText.Add(u"<h1>");
  FHtmlText.Add(HTMLEscape(Format->TabellenIndex().ÜberschriftText()));
  FHtmlText.Add(u"</h1>");
  FHtmlText.Add(u"<ul class=\"index\">");
  FHtmlText.Add(u"<li>");
  FHtmlText.Add(Kind() == TVELVlisteKind::vlKlassen ? u"<ul class=\"index-group classes\">"
                                                     : u"<ul class=\"index-group teacher\">");
  // In HTTP mode the lines come straight from the selection. In file mode they come from the
  // captions and links recorded by AddListPage, so only objects that really got a page are listed.
  if (FHttpLinks) {
    for (std::int32_t I = 0; I < FAuswahl->Count(); ++I) {
      FHtmlText.Add(u"<li>");
      FHtmlText.Add(MakeLink(
          GetListObjectLink(I),
          HTMLEscape(GetCaption(FAuswahl->GetItem(I), 1, Format->NamePatternHeader())), false));
      FHtmlText.Add(u"</li>");
    }
  } else {
    // Captions and links belong together by position; the double bound stops at the shorter list.
    for (std::int32_t I = 0; I < FCaptions.Count() && I < FLinks.Count(); ++I) {
      FHtmlText.Add(u"<li>");
      FHtmlText.Add(MakeLink(HTMLEscape(FLinks[I]), HTMLEscape(FCaptions[I]), false));
      FHtmlText.Add(u"</li>");
    }
  }
  FHtmlText.Add(u"</ul>");
  FHtmlText.Add(u"</li>");
  FHtmlText.Add(u"</ul>");
  FHtmlText.Add(UString(DivClosing));
  FHtmlText.Add(UString(DivClosing));
  AddFooter();
}

// Writes the index of a daily list: calendar sheets when each day has its own page, otherwise a
// plain list of the recorded pages. Like the file branch of CreateObjectIndex it needs the records
// made by AddListPage.
void THtmlVlisteExport::CreateMonthIndex() {
  const TVELHtmlVertretungslisteExportformat* const Format = HTMLFormat();
  if (Format == nullptr) {
    return;
  }
  FHtmlText.Add(u"<div class=\"schedule-container\">");
  FHtmlText.Add(UString(RowOpening));
  FHtmlText.Add(UString(ColumnOpening));
  FHtmlText.Add(u"<h1>");
  FHtmlText.Add(HTMLEscape(Format->TabellenIndex().ÜberschriftText()));
  FHtmlText.Add(u"</h1>");
  if (Format->IndexGrouped()) {
    std::uint16_t Year = 0;
    std::uint16_t Month = 0;
    std::uint16_t Day = 0;
    DecodeDate(FStart, Year, Month, Day);
    // Starting at the first of the month gives whole sheets even if the period begins in the
    // middle of one. A period from 20 January to 3 March gives three sheets: January, February and
    // March.
    TVELDate MonthStart = EncodeDate(Year, Month, 1);
    const TVELDate Last = VELDateOf(FFinish);
    while (MonthStart <= Last) {
      const TVELDate NextMonth = IncMonth(MonthStart, 1);
      // The end is the day before the next month's first, which gets the length of each month
      // right, leap years included.
      AddMonthBlock(MonthStart, NextMonth - 1);
      MonthStart = NextMonth;
    }
    FHtmlText.Add(u"<div class=\"ifooter\">");
    FHtmlText.Add(u"<div class=\"ilegend\">");
    FHtmlText.Add(u"<input class=\"day\" type=\"button\"> Informationen vorhanden");
    FHtmlText.Add(UString(DivClosing));
    FHtmlText.Add(UString(DivClosing));
  } else {
    FHtmlText.Add(u"<ul class=\"day-index\">");
    for (std::int32_t I = 0; I < FCaptions.Count() && I < FLinks.Count(); ++I) {
      FHtmlText.Add(u"<li>");
      FHtmlText.Add(MakeLink(
          HTMLEscape(FLinks[I]),
          FormatDateTime(u"dd.mm.yyyy dddd", FStart + CaptionIndex(I), GermanFormatSettings()),
          false));
      FHtmlText.Add(u"</li>");
    }
    FHtmlText.Add(u"</ul>");
  }
  FHtmlText.Add(UString(DivClosing));
  FHtmlText.Add(UString(DivClosing));
  AddFooter();
  FHtmlText.Add(UString(DivClosing));
}

// Draws one month as rows of seven cells, Monday to Sunday. MonthStart and MonthEnd are the first
// and last day of the same month.
void THtmlVlisteExport::AddMonthBlock(TVELDate MonthStart, TVELDate MonthEnd) {
  const TFormatSettings& Settings = GermanFormatSettings();
  FHtmlText.Add(u"<div class=\"month-container\">");
  FHtmlText.Add(u"<h1>" + FormatDateTime(u"yyyy-mmm", MonthStart, Settings) + u"</h1>");
  FHtmlText.Add(u"<ul class=\"month\">");
  FHtmlText.Add(u"<li>");
  FHtmlText.Add(u"<ul class=\"month-header\">");
  for (std::uint8_t D = 1; D <= 7; ++D) {
    const UString Name = GetShortDayName(static_cast<TVELDay>(D));
    FHtmlText.Add(u"<li><div class=\"iday\">" + Name.substr(0, 1) + u"</div></li>");
  }
  FHtmlText.Add(u"</ul>");
  FHtmlText.Add(u"</li>");
  FHtmlText.Add(u"<li>");
  FHtmlText.Add(u"<ul class=\"month-group\">");
  const TVELDate Today = VELDateOf(FContext.Now());
  // The grid is widened to full weeks so that each day stands under its weekday. A month of 30
  // days that starts on a Wednesday gets 2 blank cells before and 3 after it, 35 in all.
  const TVELDate First = GetMontag(MonthStart);
  const TVELDate Last = GetMontag(MonthEnd) + 6;
  for (TVELDate T = First; T <= Last; T += 1) {
    const UString Number = FormatDateTime(u"d", T, Settings);
    // The order of the tests decides the cell. Weekends are tested before links, so a weekend day
    // is never clickable, even when a page was made for it. Days before FStart are shown as past,
    // and days after the period find no link and end as plain weekdays.
    if (T < MonthStart || T > MonthEnd) {
      FHtmlText.Add(u"<li>&nbsp;</li>");
    } else if (IsWochenende(FPlan, T)) {
      FHtmlText.Add(u"<li><div class=\"iweekend\">" + Number + u"</div></li>");
    } else if (T < FStart) {
      FHtmlText.Add(u"<li><div class=\"ipastday\">" + Number + u"</div></li>");
    } else if (const UString Link = FindDayLink(T); !Link.empty()) {
      // Only a day with a page can be marked as today, because the mark is a class of its button.
      FHtmlText.Add(u"<li><input class=\"" + UString(T == Today ? u"day today" : u"day") +
                    u"\" type=\"button\" value=\"" + Number +
                    u"\" onClick=\"window.location.href='" + HTMLEscape(Link) + u"'\"></li>");
    } else {
      FHtmlText.Add(u"<li><div class=\"iweekday\">" + Number + u"</div></li>");
    }
  }
  FHtmlText.Add(u"</ul>");
  FHtmlText.Add(u"</li>");
  FHtmlText.Add(u"</ul>");
  FHtmlText.Add(UString(DivClosing));
}

// Finds the page of a day by the caption indexes, read as days after FStart. They have to be
// ascending, as BuildDailyLists makes them, and FStart has to be a whole day for the equality to
// match.
UString THtmlVlisteExport::FindDayLink(TVELDate ADate) const {
  for (std::int32_t I = 0; I < FCaptions.Count(); ++I) {
    const TVELDateTime D = FStart + CaptionIndex(I);
    if (D == ADate) {
      // HTTP mode records captions without links, hence the check: a caption without a link counts
      // as no page.
      return I < FLinks.Count() ? FLinks[I] : UString();
    }
    // Past the day looked for, no later page can match. With pages at offsets 0 and 3, a search
    // for offset 2 stops at the second page and returns an empty text.
    if (D > ADate) {
      break;
    }
  }
  return UString();
}

// --- List pages --------------------------------------------------------------------------------

bool THtmlVlisteExport::WithSupervisions() const {
  const TVELHtmlVertretungslisteExportformat* const Format = HTMLFormat();
  if (Format == nullptr) {
    return false;
  }
  // A class list never shows supervisions.
  return Kind() != TVELVlisteKind::vlKlassen && Format->Tabelle().Aufsichten();
}

bool THtmlVlisteExport::WithClassAbsences() const {
  const TVELHtmlVertretungslisteExportformat* const Format = HTMLFormat();
  return Format != nullptr && Format->Tabelle().Klassenausfall();
}

// Makes the pages of a daily list, one per day when grouped, else one for the whole period.
// FAuswahl has to hold the classes already. Each pass writes the page of Cur and has the entries
// of the following page ready in FSpare, so that no day is collected twice and the link to the
// next page is known in time.
void THtmlVlisteExport::BuildDailyLists() {
  const TVELHtmlVertretungslisteExportformat* const Format = HTMLFormat();
  if (Format == nullptr) {
    return;
  }
  FSpare.Clear();
  const bool Grouped = Format->ContentGrouped();
  const bool Supervisions = Format->Tabelle().Aufsichten();
  const bool ClassAbsences = Format->Tabelle().Klassenausfall();
  // Both ends count, hence the 1: Monday to Friday is 4 days apart but spans 5.
  const std::int32_t Span = Grouped ? 1 : DaysBetween(FStart, FFinish) + 1;
  const TVELVlisteKind K = Kind();
  // The classes of the teams, found once for every day's search.
  const TVELVertretungslistenObjekte Objects(*FAuswahl, FTeamliste.get());
  TVELDateTime Cur = FStart;
  std::int32_t PrevIndex = -1;
  std::int32_t Offset = 0;
  std::int32_t Page = 0;
  while (Cur < FFinish + 1) {
    // On the first pass nothing has been carried over yet. Later the list is empty only when the
    // next day was chosen although it has no entries, and collecting again then does no harm.
    if (FVertretungen.Count() == 0) {
      CollectSubstitutionEntries(FPlan, Objects, FVertretungen, Cur, VELDateOf(Cur + Span), true,
                                 ClassAbsences, Supervisions, nullptr);
    }
    std::int32_t N = 0;
    std::int32_t NextIndex = 0;
    if (Grouped) {
      // N is the distance in days from Cur to the next day that gets a page, and 0 if there is
      // none; the entries of that day are left in FSpare. Days in between are passed over without
      // a page.
      N = FindNextSubstitutionDay(FPlan, Objects, FSpare, Supervisions, ClassAbsences,
                                  Format->CreateEmptyContent(), FFinish, Cur);
      NextIndex = N > 0 ? Offset + N : 0;
    }
    // A day without entries still gets a page when the format asks for empty content, and in HTTP
    // mode, where the reader must see some answer. The filters below run after this test, so a
    // page can also become empty through them; BuildListBody then writes the note that there are
    // no changes.
    if (Format->CreateEmptyContent() || FHttpLinks || FVertretungen.Count() > 0) {
      RemoveWholeDayMessages(FVertretungen);
      if (!ClassAbsences) {
        RemoveMissingClassEntries(FVertretungen);
      }
      if (K == TVELVlisteKind::vlTagNachKlassen) {
        RemoveChangesWithoutClasses(FVertretungen);
      }
      // Splitting comes before sorting, so that the parts of an entry that covers several rows are
      // sorted to their own places among the others.
      SplitPlaneintraegeByRows(FPlan, FVertretungen);
      if (K == TVELVlisteKind::vlTagNachKlassen) {
        FVertretungen.SortKlasseDateTime();
      } else if (K == TVELVlisteKind::vlTagNachLehrern) {
        FVertretungen.SortVertreterDateTime();
      } else {
        FVertretungen.SortDateTime();
      }
      if (Grouped) {
        AddListPage(nullptr, Page, Cur, Cur, Offset, PrevIndex, NextIndex);
      } else {
        // A single page has no neighbours. AddListPage takes a previous index below 0 and a next
        // index below 1 as none, and both values are.
        AddListPage(nullptr, Page, FStart, FFinish, Offset, -9, -9);
      }
      ++Page;
    }
    PrevIndex = Offset;
    if (N > 0) {
      FVertretungen.Clear();
      MoveEntries(FSpare, FVertretungen);
      Offset = NextIndex;
      // Counted from FStart rather than from Cur, so the day and the caption index cannot drift
      // apart. From offset 1 with N = 3, Offset becomes 4 and Cur the fifth day.
      Cur = VELDateOf(FStart) + Offset;
    } else {
      // With FFinish a whole day this is exactly the loop's limit and ends it.
      Cur = VELDateOf(FFinish) + 1;
    }
  }
  // Both builders read entries left in FVertretungen as already collected for their first page, so
  // nothing may remain in it after a run.
  FVertretungen.Clear();
  FSpare.Clear();
}

// Collects and filters the entries of one object. It serves the first object of BuildObjectLists
// as well as the search for the next one, so AList may be either shared list. The period's end is
// passed as the day after FFinish.
void THtmlVlisteExport::CollectObjectEntries(TVELStammobjekt& AnObject,
                                             TVELPlanEintragListe& AList, bool AClassTeams) {
  const bool ClassAbsences = WithClassAbsences();
  CollectObjectSubstitutionEntries(AnObject, AList, FStart, FFinish + 1, true, ClassAbsences,
                                   WithSupervisions(), FTeamliste.get(), nullptr);
  if (AClassTeams) {
    FilterEntriesByClassTeams(AList, FTeamliste.get());
  }
  const auto* const Object = dynamic_cast<const TVELPlanobjekt*>(&AnObject);
  // Teacher lists and substitute teacher lists run over the same objects but drop different
  // entries, and only the latter filter by the teachers' teams. A kind that is no object list
  // leaves at once, without the last filter.
  switch (Kind()) {
  case TVELVlisteKind::vlKlassen:
    RemoveEntriesOfObject(0, Object, AList);
    break;
  case TVELVlisteKind::vlLehrer:
    RemoveEntriesOfObject(1, Object, AList);
    break;
  case TVELVlisteKind::vlVertretungslehrer:
    FilterEntriesByTeacherTeams(AList, FTeamliste.get());
    RemoveEntriesOfObject(2, Object, AList);
    break;
  default:
    return;
  }
  if (!ClassAbsences) {
    RemoveMissingClassEntries(AList);
  }
}

// Makes one page per object of FAuswahl. With S given, only its page is written; null writes them
// all. As in BuildDailyLists, the entries of the next object are found before the current page is
// written and then moved over.
void THtmlVlisteExport::BuildObjectLists(TVELPlanobjekt* S) {
  const TVELHtmlVertretungslisteExportformat* const Format = HTMLFormat();
  if (Format == nullptr) {
    return;
  }
  FSpare.Clear();
  std::int32_t PrevIndex = -1;
  std::int32_t Page = 0;
  std::int32_t I = 0;
  while (I < FAuswahl->Count()) {
    TVELStammobjekt* const O = FAuswahl->GetItem(I);
    if (FVertretungen.Count() == 0) {
      CollectObjectEntries(*O, FVertretungen, false);
    }
    const std::int32_t NextIndex = FindNextListObject(I);
    if (FHttpLinks || Format->CreateEmptyContent() || FVertretungen.Count() > 0) {
      // Here splitting depends on the format's setting, unlike in the daily lists, which always
      // split.
      if (Format->Tabelle().DoppelstundenExpandieren()) {
        SplitPlaneintraegeByRows(FPlan, FVertretungen);
      }
      FVertretungen.SortDateTime();
      if (S == nullptr || O == S) {
        AddListPage(dynamic_cast<TVELPlanobjekt*>(O), Page, FStart, FFinish + 1, I, PrevIndex,
                    NextIndex);
      }
      PrevIndex = I;
      ++Page;
    }
    // A successor's index is at least 1, since the search starts behind the current object; -1
    // means there is none.
    if (NextIndex > 0) {
      FVertretungen.Clear();
      MoveEntries(FSpare, FVertretungen);
      I = NextIndex;
    } else {
      break;
    }
  }
  FVertretungen.Clear();
  FSpare.Clear();
  // If no body was written, for example because no object was asked for, the reader gets the note
  // on missing changes instead of a blank page.
  if (FHttpLinks && FHtmlText.Count() == 0) {
    AddNoChangesInfo();
  }
}

// Returns the next object that gets a page, or -1. Its entries stay in FSpare as a second result
// that the caller takes over. If only the third of three objects has entries, index 0 gives 2;
// with empty content wanted it gives 1 at once.
std::int32_t THtmlVlisteExport::FindNextListObject(std::int32_t Index) {
  const TVELHtmlVertretungslisteExportformat* const Format = HTMLFormat();
  if (Format == nullptr) {
    return -1;
  }
  for (std::int32_t J = Index + 1; J < FAuswahl->Count(); ++J) {
    // Each candidate starts with an empty list, or entries of a rejected object could end up on
    // the next one's page.
    FSpare.Clear();
    CollectObjectEntries(*FAuswahl->GetItem(J), FSpare, true);
    if (Format->CreateEmptyContent() || FSpare.Count() > 0) {
      return J;
    }
  }
  FSpare.Clear();
  return -1;
}

// Records a page and writes its body from FVertretungen. PrevIndex and NextIndex only tell whether
// there is a neighbour; the names of the neighbours are made from Page, which counts the pages and
// not the days or objects.
void THtmlVlisteExport::AddListPage(TVELPlanobjekt* S, std::int32_t Page, TVELDateTime From,
                                    TVELDateTime To, std::int32_t CaptionIndex,
                                    std::int32_t PrevIndex, std::int32_t NextIndex) {
  const TVELHtmlVertretungslisteExportformat* const Format = HTMLFormat();
  if (Format == nullptr) {
    return;
  }
  UString Prev;
  UString Next;
  UString Current;
  UString Target;
  if (FHttpLinks) {
    FHtmlIndexDatei = GetListTypeLink();
  } else {
    Current = GetListPageFileName(Page);
    // At the ends of the series the link leads to the page itself, so the buttons of the template
    // always have a target.
    Prev = PrevIndex < 0 ? Current : GetListPageFileName(Page - 1);
    Next = NextIndex < 1 ? Current : GetListPageFileName(Page + 1);
    FLinks.Add(Current);
    Target = TTesselFilePath::Combine(FHTMLExportFolder, Current);
  }
  // The caption has to be recorded before the body is built, because BuildListBody takes the last
  // caption as its heading. The caption index is added alongside, which keeps both lists in step.
  FCaptions.Add(Format->ContentGrouped() ? GetDayCaption(CaptionIndex) : GetPeriodCaption());
  FCaptionIndexes.push_back(CaptionIndex);
  BuildListBody(S, From, To);
  // With links the bodies go into one page, which the request puts together
  // once after the last of them; file mode makes and saves a page per body.
  if (!FHttpLinks) {
    BuildContentPage(Target, Prev, Next, Current, false);
  }
}

void THtmlVlisteExport::BuildListBody(TVELPlanobjekt* S, TVELDateTime From, TVELDateTime To) {
  const TVELHtmlVertretungslisteExportformat* const Format = HTMLFormat();
  if (Format == nullptr) {
    return;
  }
  // In file mode each page starts with an empty text. In HTTP mode the bodies of all days pile up
  // in it and become one page at the end.
  if (!FHttpLinks) {
    FHtmlText.Clear();
  }
  FHtmlText.Add(u"<div class=\"schedule-container\">");
  FHtmlText.Add(UString(RowOpening));
  FHtmlText.Add(UString(ColumnOpening));
  FHtmlText.Add(u"<h1 class=\"list-table-caption\">");
  FHtmlText.Add(FCaptions.Count() > 0 ? HTMLEscape(FCaptions[FCaptions.Count() - 1]) : UString());
  FHtmlText.Add(u"</h1>");

  const TVELHtmlVertretungslisteInfos& Infos = Format->Infos();
  // Writes the notes of a period: absent teachers and classes as a paragraph, messages in an info
  // box. A part without text leaves no empty element behind.
  const auto AddDayInformation = [&](const TVELPlanobjekt* AnObject, TVELDateTime AStart,
                                     TVELDateTime AEnde) {
    UString Missing;
    UString Messages;
    GetTagesinformation(FPlan, AnObject, Infos.FehlendeLehrer(), AStart, AEnde,
                        Infos.FehlendeKlassen(), true, Infos.FehlendeLehrerUeberschrift(),
                        Infos.FehlendeKlassenUeberschrift(), Format->NamePatternHeader(), &Missing,
                        &Messages);
    if (!Missing.empty()) {
      FHtmlText.Add(u"<p>");
      FHtmlText.Add(Missing);
      FHtmlText.Add(u"</p>");
    }
    if (!Messages.empty()) {
      AddInfoBox(Messages);
    }
  };
  // For daily lists To is the last day itself, so 1 is added to include it. Object lists ignore
  // From and To here and use the period of the export.
  if (IsDailyList()) {
    AddDayInformation(nullptr, From, To + 1);
  } else {
    FHtmlText.Add(u"<p>");
    FHtmlText.Add(HTMLEscape(FormatDatumBis(FStart, FFinish)));
    FHtmlText.Add(u"</p>");
    // The notes belong to a day, so an object list shows them only when its period is a single
    // day. From Monday to Tuesday they are left out.
    if (VELDateOf(FStart) == VELDateOf(FFinish)) {
      AddDayInformation(S, VELDateOf(FStart), FFinish + 1);
    }
  }

  FHtmlText.Add(UString(DivClosing));
  FHtmlText.Add(UString(DivClosing));
  AddBemerkung();
  FHtmlText.Add(UString(RowOpening));
  FHtmlText.Add(UString(ColumnOpening));
  if (FVertretungen.Count() == 0) {
    AddNoChangesInfo();
  } else {
    AddTable();
  }
  FHtmlText.Add(UString(DivClosing));
  FHtmlText.Add(UString(DivClosing));
  AddFooter();
  FHtmlText.Add(UString(DivClosing));
}

// --- The table ---------------------------------------------------------------------------------

void THtmlVlisteExport::AddTable() {
  FHtmlText.Add(u"<table class=\"list-table\">");
  AddTableHeader();
  FHtmlText.Add(u"<tbody>");
  FPrevStart = 0;
  // The remembered texts have to be reset for each table; otherwise the first row of a page could
  // be blanked because it repeats the last row of the page before.
  ResetPrevSpalte();
  for (std::int32_t I = 0; I < FVertretungen.Count(); ++I) {
    AddTableRow(I);
  }
  FHtmlText.Add(u"</tbody>");
  FHtmlText.Add(u"</table>");
}

// The length of FPrevSpalte is itself the setting: it says how many leading columns may be blanked
// when they repeat the row above. A setting of 5 with 3 columns keeps 3 texts; 0 or less keeps
// none, and each cell is written.
void THtmlVlisteExport::ResetPrevSpalte() {
  FPrevSpalte.Clear();
  const TVELHtmlVertretungslisteExportformat* const Format = HTMLFormat();
  if (Format == nullptr) {
    return;
  }
  // The count comes from the formats file; beyond the columns it changes
  // nothing, so no more texts are kept than there are columns.
  const std::int32_t Count = std::min(Format->Tabelle().GleicheInhalteNichtWiederholen(),
                                      Format->Tabelle().Spalten().Count());
  for (std::int32_t I = 0; I < Count; ++I) {
    FPrevSpalte.Add(UString());
  }
}

// The header has one cell per column of the format, in the same order in which AddTableRow writes
// the cells, so both have to walk the same column list.
void THtmlVlisteExport::AddTableHeader() {
  FHtmlText.Add(u"<thead>");
  FHtmlText.Add(u"<tr>");
  if (const TVELHtmlVertretungslisteExportformat* const Format = HTMLFormat()) {
    const TVELHtmlVertretungslisteSpalten& Columns = Format->Tabelle().Spalten();
    for (std::int32_t K = 0; K < Columns.Count(); ++K) {
      FHtmlText.Add(u"<th>");
      FHtmlText.Add(HTMLEscape(Columns.GetItem(K)->Überschrift()));
      FHtmlText.Add(u"</th>");
    }
  }
  FHtmlText.Add(u"</tr>");
  FHtmlText.Add(u"</thead>");
}

// The change of one entry, sorted by kind once per row, so that the columns of the row need no
// casts of their own. It holds plain pointers to the entry's change and must not outlive it. The
// kinds are bits because a class may match several tests: an extra lesson that is also a
// substitution would give 2 + 16 = 18. Which kind then wins is decided by the order of the tests
// in GetColumnText.
struct THtmlVlisteExport::TRowChange {
  enum : std::uint8_t {
    kMessage = 1,
    kExtra = 2,
    kRoomChange = 4,
    kSupervisionSubstitution = 8,
    kSubstitution = 16
  };
  // The kinds of a change, by its class.
  static std::uint8_t KindsOf(const TVELAenderung& AChange) {
    return static_cast<std::uint8_t>(
        (dynamic_cast<const TVELMitteilung*>(&AChange) != nullptr ? kMessage : 0) |
        (dynamic_cast<const TVELZusatzunterricht*>(&AChange) != nullptr ? kExtra : 0) |
        (dynamic_cast<const TVELRaumaenderung*>(&AChange) != nullptr ? kRoomChange : 0) |
        (dynamic_cast<const TVELAufsichtsVertretung*>(&AChange) != nullptr
             ? kSupervisionSubstitution
             : 0) |
        (dynamic_cast<const TVELVertretung*>(&AChange) != nullptr ? kSubstitution : 0));
  }

  // Works out the kinds itself, for callers without the cached answer. An entry without a change
  // gives null pointers and false flags throughout.
  explicit TRowChange(const TVELPlaneintrag& AnEntry)
      : TRowChange(AnEntry.Aenderung(),
                   AnEntry.Aenderung() != nullptr ? KindsOf(*AnEntry.Aenderung()) : 0) {}
  // AKinds: KindsOf the change (0 for none). The kinds are single bases of
  // the change's class, so the casts are the ones dynamic_cast gives.
  TRowChange(const TVELAenderung* AChange, std::uint8_t AKinds)
      : Change(AChange),
        Message((AKinds & kMessage) != 0 ? static_cast<const TVELMitteilung*>(AChange) : nullptr),
        Extra((AKinds & kExtra) != 0 ? static_cast<const TVELZusatzunterricht*>(AChange)
                                     : nullptr),
        RoomChange((AKinds & kRoomChange) != 0),
        SupervisionSubstitution((AKinds & kSupervisionSubstitution) != 0),
        Substitution((AKinds & kSubstitution) != 0 ? static_cast<const TVELVertretung*>(AChange)
                                                   : nullptr) {}

  const TVELAenderung* Change;
  const TVELMitteilung* Message;
  const TVELZusatzunterricht* Extra;
  // Flags are enough for these two kinds, as GetColumnText reads nothing from the change that is
  // special to them.
  bool RoomChange;
  bool SupervisionSubstitution;
  const TVELVertretung* Substitution;
};

// Writes one row and blanks leading cells that repeat the row above. Blanking stops at the first
// cell that differs. With three such columns, 5a, 3, R12 followed by 5a, 4, R12 shows a blank, 4
// and R12: the room is written again because it stands behind a change.
void THtmlVlisteExport::AddTableRow(std::int32_t Index) {
  const TVELHtmlVertretungslisteExportformat* const Format = HTMLFormat();
  if (Format == nullptr || Index < 0 || Index >= FVertretungen.Count()) {
    return;
  }
  const TVELHtmlVertretungslisteSpalten& Columns = Format->Tabelle().Spalten();
  if (Columns.Count() == 0) {
    return;
  }
  const TVELPlaneintrag& Entry = *FVertretungen.GetItem(Index);
  const TVELAenderung* const EntryChange = Entry.Aenderung();
  const TRowChange Change(EntryChange, EntryChange != nullptr ? ChangeKindsOf(*EntryChange) : 0);
  FHtmlText.Add(u"<tr>");
  bool Suppress = true;
  for (std::int32_t K = 0; K < Columns.Count(); ++K) {
    const TVELHtmlVertretungslisteSpalte& Column = *Columns.GetItem(K);
    const UString Text = GetColumnText(Entry, Change, Column.Inhalt());
    const bool Suppressible = K < FPrevSpalte.Count();
    if (Suppress) {
      // The count is tested first, so FPrevSpalte is never read beyond its end, and the first
      // column behind the limit ends the blanking for the row.
      Suppress = Suppressible && Text == FPrevSpalte[K];
    }
    // A width of 0 means that none is set, and the browser is left to size the column.
    if (Column.Breite() != 0) {
      FHtmlText.Add(u"<td " +
                    StyleAttribute(CSSDeclaration(u"width", IntToStr(Column.Breite()), u"px")) +
                    u">");
    } else {
      FHtmlText.Add(u"<td>");
    }
    if (Suppress) {
      FHtmlText.Add(u"&nbsp;");
    } else {
      FHtmlText.Add(HTMLEscape(Text));
      if (Suppressible) {
        // Only a written cell has to be remembered; a blanked one equals the stored text anyway.
        FPrevSpalte.Put(K, Text);
      }
    }
    FHtmlText.Add(u"</td>");
  }
  FHtmlText.Add(u"</tr>");
}

// The kinds depend on the class of the change alone, not on its values. typeid on the reference
// gives the actual class of the object, so the answer found for one change holds for all of that
// class.
std::uint8_t THtmlVlisteExport::ChangeKindsOf(const TVELAenderung& AChange) {
  return FChangeKinds.Answer(typeid(AChange), [&] { return TRowChange::KindsOf(AChange); });
}

// For single texts outside a table row; AddTableRow uses the other overload with the kinds it has
// looked up.
UString THtmlVlisteExport::GetColumnText(const TVELPlaneintrag& Entry,
                                         TVELVertretungslisteSpalteninhalt Inhalt) const {
  return GetColumnText(Entry, TRowChange(Entry), Inhalt);
}

// Gives the plain text of one cell; the caller escapes it. Columns that mean the same for each
// change are answered first, then the kinds in a fixed order: message, extra lesson, room change,
// supervision, everything else. Each kind answers finally, with an empty text for columns it
// doesn't fill, so a new column has to be added to every kind that should show it.
UString THtmlVlisteExport::GetColumnText(const TVELPlaneintrag& Entry, const TRowChange& AChange,
                                         TVELVertretungslisteSpalteninhalt Inhalt) const {
  using enum TVELVertretungslisteSpalteninhalt;
  const TFormatSettings& Settings = GermanFormatSettings();
  const TVELAenderung* const Change = AChange.Change;
  switch (Inhalt) {
  case siDatum:
    return VELDateOf(Entry.Start()) == VELDateOf(FPrevStart) ? UString()
                                                             : DateToStr(Entry.Start(), Settings);
  case siTag:
    return VELDateOf(Entry.Start()) == VELDateOf(FPrevStart)
               ? UString()
               : FormatDateTime(u"ddd", Entry.Start(), Settings);
  case siPos:
    return Entry.Start() == FPrevStart ? UString() : GetPlaneintragStundeText(FPlan, Entry);
  case siZeit:
    return FormatZeitspanne(Entry.Start(), Entry.Finish());
  case siMerkmal:
    return Change != nullptr ? Change->Mitteilung() : UString();
  case siInfo:
    return Change != nullptr ? Change->Information() : UString();
  case siBemerkung:
    return Change != nullptr ? Change->Bemerkung() : UString();
  case siStunden:
    return UString();
  default:
    break;
  }

  const TVELHtmlExportformat* const Format = FHTMLFormat;
  // Pattern is a reference, so its fallback has to be an object that lives on; the static empty
  // text also saves making one per cell. The pattern goes only to the long-name columns, which ask
  // with mode 0, while codes use mode 1.
  static const UString NoPattern;
  const UString& Pattern = Format != nullptr ? Format->NamePatternCell() : NoPattern;
  const TTesselClass& Rooms = TVELRaum::StaticClass();
  const TTesselClass& Classes = TVELKlasse::StaticClass();
  const TTesselClass& Teachers = TVELLehrer::StaticClass();

  // A message: its objects stand in the change's new list.
  if (const TVELMitteilung* const Message = AChange.Message) {
    switch (Inhalt) {
    case siFach:
    case siOFach:
      return LoadResString(SVELVlisteMitteilung);
    case siRaum:
    case siORaum:
      return ObjectsText(Message->Neu(), Rooms, 1);
    case siKlasse:
      return ObjectsText(Message->Neu(), Classes, 1);
    case siLehrerKuerzel:
    case siOLehrerKuerzel:
      return ObjectsText(Message->Neu(), Teachers, 1);
    case siLehrerLangname:
    case siOLehrerLangname:
      return ObjectsText(Message->Neu(), Teachers, 0, Pattern);
    default:
      return UString();
    }
  }
  // In an extra lesson the columns for the substitute and for the teacher show the same person,
  // and both subject columns show the new subject, taken from the change instead of the entry.
  if (const TVELZusatzunterricht* const Extra = AChange.Extra) {
    switch (Inhalt) {
    case siVLehrerKuerzel:
    case siLehrerKuerzel:
      return GetLehrerText(Entry, 1);
    case siVLehrerLangname:
    case siLehrerLangname:
      return GetLehrerText(Entry, 0, Pattern);
    case siFach:
    case siOFach:
      return GetFachKursText(Extra->NeuesFach(), Extra->Kursart(), Extra->KursNr());
    case siRaum:
      return GetRaeumeText(Entry, 1);
    case siKlasse:
      return GetKlassenText(Entry, 1);
    case siArt:
      return GetVertretungslisteStatusText(FPlan, Entry, nullptr, false);
    case siORaum:
      return ObjectsText(Extra->Original(), Rooms, 1);
    case siOLehrerKuerzel:
      return GetOriginalLehrerText(Entry, 1);
    case siOLehrerLangname:
      return GetOriginalLehrerText(Entry, 0, Pattern);
    default:
      return UString();
    }
  }
  // A room change fills the columns of the new room and subject, but leaves those of the
  // substitute and of the original teacher empty.
  if (AChange.RoomChange) {
    switch (Inhalt) {
    case siFach:
      return GetFaecherText(Entry, 1);
    case siRaum:
      return GetRaeumeText(Entry, 1);
    case siKlasse:
      return GetKlassenText(Entry, 1);
    case siFehlt:
      return GetFehlendText(Entry);
    case siArt:
      return GetVertretungslisteStatusText(FPlan, Entry, nullptr, false);
    case siLehrerKuerzel:
      return GetLehrerText(Entry, 1);
    case siLehrerLangname:
      return GetLehrerText(Entry, 0, Pattern);
    case siVFach:
      return GetVertretungFachText(Entry, 1);
    case siVRaum:
      return GetNeueRaeumeText(Entry, 1);
    default:
      return UString();
    }
  }
  // A supervision has no subject, so that column shows a fixed word, and the room column shows the
  // place of the supervision.
  if (AChange.SupervisionSubstitution) {
    switch (Inhalt) {
    case siVLehrerKuerzel:
      return GetNeueLehrerText(Entry, 1);
    case siVLehrerLangname:
      return GetNeueLehrerText(Entry, 0, Pattern);
    case siFach:
      return LoadResString(SVELVlisteAufsicht);
    case siRaum:
      return GetOrtText(Entry);
    case siFehlt:
      return GetFehlendText(Entry, Pattern);
    case siArt:
      return GetVertretungslisteStatusText(FPlan, Entry, nullptr, false);
    case siLehrerKuerzel:
      return GetLehrerText(Entry, 1);
    case siLehrerLangname:
      return GetLehrerText(Entry, 0, Pattern);
    case siOLehrerKuerzel:
      return GetOriginalLehrerText(Entry, 1);
    case siOLehrerLangname:
      return GetOriginalLehrerText(Entry, 0, Pattern);
    default:
      return UString();
    }
  }
  // Every other change, and an entry without one.
  const TVELVertretung* const Substitution = AChange.Substitution;
  // Entries without a change arrive here too, so Substitution can be null. The two columns that
  // read from it, quality and kind of substitute, then stay empty, while the others need only the
  // entry.
  switch (Inhalt) {
  case siVLehrerKuerzel:
    return GetNeueLehrerText(Entry, 1);
  case siVLehrerLangname:
    return GetNeueLehrerText(Entry, 0, Pattern);
  case siFach:
    return GetFaecherText(Entry, 1);
  case siRaum:
    return GetRaeumeText(Entry, 1);
  case siKlasse:
    return GetKlassenText(Entry, 1);
  case siFehlt:
    return GetFehlendText(Entry, Pattern);
  case siVQualität:
    return Substitution != nullptr ? GetSchluesselKuerzel(Substitution->Vertretungsqualitaet())
                                   : UString();
  case siArt:
    return GetVertretungslisteStatusText(FPlan, Entry, nullptr, false);
  case siLehrerKuerzel:
    return GetLehrerText(Entry, 1);
  case siLehrerLangname:
    return GetLehrerText(Entry, 0, Pattern);
  case siVFach:
    return GetVertretungFachText(Entry, 1);
  case siVRaum:
    return GetNeueRaeumeText(Entry, 1);
  case siOFach:
    return GetFachText(Entry, true);
  case siORaum:
    return GetOriginalRaeumeText(Entry, 1);
  case siOLehrerKuerzel:
    return GetOriginalLehrerText(Entry, 1);
  case siOLehrerLangname:
    return GetOriginalLehrerText(Entry, 0, Pattern);
  case siVLehrerArt:
    return Substitution != nullptr ? GetSchluesselKuerzel(Substitution->Vertretungslehrerart())
                                   : UString();
  default:
    return UString();
  }
}

// --- Virtual operations ------------------------------------------------------------------------

void THtmlVlisteExport::ReplaceCSSPlaceholders() {
  if (const TVELHtmlVertretungslisteExportformat* const Format = HTMLFormat()) {
    // The fonts are passed by position: title, information, table, remark. Without a format the
    // placeholders in the style text stay as they are.
    ReplaceFontPlaceholders(Format->Titel().Schriftart(), Format->Infos().Schriftart(),
                            Format->Tabelle().Schriftart(), Format->Bemerkung().Schriftart());
  }
}

void THtmlVlisteExport::ReplaceTemplatePlaceholders(TStrings& AList) {
  if (const TVELHtmlVertretungslisteExportformat* const Format = HTMLFormat()) {
    // Puts the format's number of rows per page into the template, where the page itself can make
    // use of it.
    ReplacePlaceholderInLines(AList, u"%MAXROWSPERPAGE%",
                              IntToStr(Format->Tabelle().MaxRowsPerPage()), UStringView());
  }
}

bool THtmlVlisteExport::ExportToFiles(TVELPlan& APlan) {
  THtmlVlisteExport Other(APlan, FContext);
  return false;
}

} // namespace velora
