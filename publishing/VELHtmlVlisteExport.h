// The substitution-list pages of the information server: the changed
// lessons of one class, of one teacher and of one substitute teacher, the
// daily lists of all changes by classes, by teachers or by periods, and the
// index page of each of these six kinds (a list of classes or teachers, or a
// month calendar).
//
// The kind follows from the class of the format (a class test, so that
// descendants count too). One generator serves one request, as every page
// generator does (VELHtmlExport.h): the handler sets the period, the teams,
// the credentials and the format, calls CreateHTTPIndex or CreateHTTPList
// and answers with the text of HtmlPage.
//
// A list page is the frame of each body (caption, period, day information,
// notes) and the table of its entries: one row per entry, one cell per
// column of the format's table, with the option of leaving equal leading
// cells of consecutive rows blank. Every text from the plan or the formats
// file is escaped where it enters the page; the model's day information
// comes in its HTML form, escaped already.
#pragma once

#include "foundation/TesselResources.h"
#include "foundation/TesselStringList.h"
#include "model/VELAenderungssucheLeser.h"
#include "model/VELPlaneintrag.h"
#include "model/VELTeam.h"
#include "publishing/VELHtmlExport.h"
#include "publishing/VELHtmlListenformate.h"

#include <cstdint>
#include <vector>

namespace velora {

VELORA_RESOURCESTRING(SVELVlisteHeute, u"Heute");
VELORA_RESOURCESTRING(SVELVlisteMorgen, u"Morgen");
VELORA_RESOURCESTRING(SVELVlisteMitteilung, u"Mitteilung");
VELORA_RESOURCESTRING(SVELVlisteAufsicht, u"Aufsicht");

// The six list kinds; vlNone for a format of any other class.
enum class TVELVlisteKind : std::uint8_t {
  vlNone,
  vlKlassen,           // the changes of one class
  vlLehrer,            // the changes of one teacher
  vlVertretungslehrer, // the substitutions of one substitute teacher
  vlTagNachKlassen,    // daily list by classes
  vlTagNachLehrern,    // daily list by teachers
  vlTagNachStunden     // daily list by periods
};

// The kind of a format by its class; vlNone for nil.
TVELVlisteKind VlisteKindOf(const TVELHtmlExportformat* AFormat);
// The type word of the kind in links ("classsubst", ...); empty for vlNone.
UString VlisteTypeWord(TVELVlisteKind AKind);

class THtmlVlisteExport : public THtmlExport {
public:
  THtmlVlisteExport(TVELPlan& APlan, const TVELExportContext& AContext);
  ~THtmlVlisteExport() override;

  // --- Request fields -----------------------------------------------------------------------
  // The period of the lists is the base's Start and Finish: Start the
  // request's start with its time of day, Finish a day.
  // The format as the substitution-list format it is; nil for none or a
  // format of any other class.
  const TVELHtmlVertretungslisteExportformat* HTMLFormat() const noexcept {
    return HTMLFormatAs<TVELHtmlVertretungslisteExportformat>();
  }
  TVELVlisteKind Kind() const noexcept { return VlisteKindOf(FHTMLFormat); }
  bool IsDailyList() const noexcept;
  bool IsObjectList() const noexcept;
  bool AlleWochen() const noexcept { return FAlleWochen; }
  void SetAlleWochen(bool AValue) noexcept { FAlleWochen = AValue; }
  // The teams that restrict the objects and entries of the lists (the teams
  // stay the plan's); empty: no restriction.
  TVELTeamsliste& Teamliste() const noexcept { return *FTeamliste; }
  std::int32_t IndexColCount() const noexcept { return FIndexColCount; }
  bool Vertretungsplaninfos() const noexcept { return FVertretungsplaninfos; }
  void SetVertretungsplaninfos(bool AValue) noexcept { FVertretungsplaninfos = AValue; }
  // The caption of every list body built, in order, and beside each its
  // caption index (a day offset from Start or a selection index).
  const TStringList& Captions() const noexcept { return FCaptions; }
  std::int32_t CaptionIndex(std::int32_t AIndex) const { return FCaptionIndexes.at(AIndex); }
  // The file of every page built in file mode.
  const TStringList& Links() const noexcept { return FLinks; }
  // The entries of the list page being built; owns them.
  TVELPlanEintragListe& Vertretungen() noexcept { return FVertretungen; }
  // The last texts of the columns whose repetition is suppressed.
  const TStringList& PrevSpalte() const noexcept { return FPrevSpalte; }
  TVELDateTime PrevStart() const noexcept { return FPrevStart; }

  // --- Entry points -------------------------------------------------------------------------
  // The index page of the list kind.
  void CreateHTTPIndex(UStringView AHTTPPath);
  // A list page: of the class or teacher S for the object lists (nil: the
  // no-changes box), of all classes for the daily lists (S is ignored).
  void CreateHTTPList(TVELPlanobjekt* S, UStringView AHttpPath);
  // The body of the index page: the month index of the daily lists, the
  // object index of the object lists.
  void CreateIndex();

  // --- Links, names and captions -----------------------------------------------------------
  // The type link of the list kind.
  UString GetListTypeLink() const;
  // The link of selection element Index; empty outside the selection.
  UString GetListObjectLink(std::int32_t Index) const;
  // File mode: the prefix and the page's name (the page number Page + 1 of
  // a daily list, the GUID text of selection element Page of an object
  // list); empty for an object list's page beyond the selection.
  UString GetListPageFileName(std::int32_t Page) const;
  // Object lists: the code of selection element CaptionIndex. Daily lists:
  // the day Start + CaptionIndex, "Heute" or "Morgen" with HeuteMorgen, else
  // its weekday name, then its date.
  UString GetDayCaption(std::int32_t CaptionIndex) const;
  // "dd.mm.yyyy - dd.mm.yyyy" of Start and Finish.
  UString GetPeriodCaption() const;

  // --- Index pages --------------------------------------------------------------------------
  void CreateObjectIndex();
  void CreateMonthIndex();
  // The calendar block of one month, in whole weeks from Monday to Sunday.
  void AddMonthBlock(TVELDate MonthStart, TVELDate MonthEnd);
  // The link of the page built for ADate (file mode only); empty for none.
  UString FindDayLink(TVELDate ADate) const;

  // --- List pages ---------------------------------------------------------------------------
  void BuildDailyLists();
  void BuildObjectLists(TVELPlanobjekt* S);
  // The first selection element after Index that makes a page (one with
  // entries, or any with CreateEmptyContent); its entries are left in the
  // spare list. -1 when there is none.
  std::int32_t FindNextListObject(std::int32_t Index);
  void AddListPage(TVELPlanobjekt* S, std::int32_t Page, TVELDateTime From, TVELDateTime To,
                   std::int32_t CaptionIndex, std::int32_t PrevIndex, std::int32_t NextIndex);
  void BuildListBody(TVELPlanobjekt* S, TVELDateTime From, TVELDateTime To);

  // --- The table ----------------------------------------------------------------------------
  // The table of Vertretungen (when it holds entries).
  void AddTable();
  // One empty text per suppressible leading column (the format's count,
  // at most the number of columns).
  void ResetPrevSpalte();
  void AddTableHeader();
  // The row of entry Index of Vertretungen; nothing without columns.
  void AddTableRow(std::int32_t Index);
  // The plain text of one cell (the row escapes it).
  UString GetColumnText(const TVELPlaneintrag& Entry, TVELVertretungslisteSpalteninhalt Inhalt) const;

  // --- Virtual operations -----------------------------------------------------------------
  // The twenty font placeholders from Titel, Infos, Tabelle and Bemerkung.
  void ReplaceCSSPlaceholders() override;
  // %MAXROWSPERPAGE% by the table's MaxRowsPerPage.
  void ReplaceTemplatePlaceholders(TStrings& AList) override;
  bool ExportToFiles(TVELPlan& APlan) override;

private:
  // The change of a row and its kind, found once for all the row's cells.
  struct TRowChange;
  // The kinds of the change types the rows met, tested once per type (a
  // bit per kind of TRowChange): a page has hundreds of rows, of a handful
  // of change types.
  std::uint8_t ChangeKindsOf(const TVELAenderung& AChange);
  UString GetColumnText(const TVELPlaneintrag& Entry, const TRowChange& AChange,
                        TVELVertretungslisteSpalteninhalt Inhalt) const;
  // The entries of an object for its list into AList, with the filters of
  // the list kind; with AClassTeams only those of classes in the teams (the
  // look-ahead for the next object filters so, the object's own page not).
  void CollectObjectEntries(TVELStammobjekt& AnObject, TVELPlanEintragListe& AList,
                            bool AClassTeams);
  bool WithSupervisions() const;
  bool WithClassAbsences() const;

  bool FAlleWochen = false;
  TTesselDataPtr<TVELTeamsliste> FTeamliste;
  std::int32_t FIndexColCount = 2;
  TStringList FCaptions;
  std::vector<std::int32_t> FCaptionIndexes;
  TStringList FLinks;
  bool FVertretungsplaninfos = false;
  TVELDateTime FPrevStart = 0;
  TStringList FPrevSpalte;
  TVELPlanEintragListe FVertretungen{true};
  // The entries of the next page while the current one is built.
  TVELPlanEintragListe FSpare{true};
  TVELTypeMemo<std::uint8_t> FChangeKinds;
};

} // namespace velora
