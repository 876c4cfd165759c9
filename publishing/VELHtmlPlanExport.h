// The timetable pages of the information server: the index page that lists
// the classes, teachers, rooms or subjects of a plan with a link to each
// timetable, and the timetable page of one plan object (class, teacher, room,
// subject or student) for one day, one plan week or all weeks, with its
// heading, week bar and navigation. The grid inside a timetable page (one
// column group per weekday, one row group per period of the object's time
// frame) is built by the members in VELHtmlPlanGrid.cpp.
//
// The "current" plan week is the plan week of today by the request's clock,
// never by the process clock, so the pages of one request agree with each
// other and with the request's other answers.
#pragma once

#include "publishing/VELHtmlExport.h"
#include "publishing/VELHtmlStundenplanformate.h"

#include <array>
#include <cstdint>
#include <vector>

namespace velora {

class TTesselDataObject;
class TTesselLongWordMatrix;
class TVELPlaneintrag;
class TVELPlanEintragListe;
class TVELZeitrahmen;

VELORA_RESOURCESTRING(SVELHtmlKalenderwochen, u"Kalenderwochen");
VELORA_RESOURCESTRING(SVELHtmlAusserhalbPlanungszeitraum,
                      u"Die angeforderte Woche f\u00FCr %s liegt au\u00DFerhalb des "
                      u"Planungszeitraums der Datei (%s bis %s).");

class THtmlPlanExport : public THtmlExport {
public:
  THtmlPlanExport(TVELPlan& APlan, const TVELExportContext& AContext);
  ~THtmlPlanExport() override;

  // The format of the request as a timetable format; nil when there is none
  // or it is of another kind.
  const TVELHtmlPlanExportformat* HTMLFormat() const noexcept {
    return HTMLFormatAs<TVELHtmlPlanExportformat>();
  }

  // The page shows all weeks.
  bool AlleWochen() const noexcept { return FAlleWochen; }
  void SetAlleWochen(bool AValue) noexcept { FAlleWochen = AValue; }
  // The page shows one day.
  bool DaySchedule() const noexcept { return FDaySchedule; }
  void SetDaySchedule(bool AValue) noexcept { FDaySchedule = AValue; }
  // The grid includes substitution information.
  bool Vertretungsplaninfos() const noexcept { return FVertretungsplaninfos; }
  void SetVertretungsplaninfos(bool AValue) noexcept { FVertretungsplaninfos = AValue; }
  bool SerienBeginn() const noexcept { return FSerienBeginn; }

  // --- Entry points -------------------------------------------------------------------------
  // The index page of the content type (classes, teachers, rooms or
  // subjects; empty for any other type). Nothing without a format.
  void CreateHTTPIndex(UStringView AHTTPPath = {});
  // The timetable page of S for the period: one day when start and finish
  // fall on the same day, else all weeks (AlleWochen) or the plan week of
  // the start. Nothing when S or the format is nil.
  void CreateHTTPSchedule(TVELPlanobjekt* S, TVELDateTime AStart, TVELDateTime AFinish,
                          UStringView AHttpPath = {});

  // The body of the index page.
  void CreateIndex();
  // The page of one day; outside the timetable period the message page.
  void CreateDaySchedule(TVELPlanobjekt& S, TVELDateTime ADate);
  // The page of the plan week that holds AStart.
  void CreateWeekSchedule(TVELPlanobjekt& S, TVELDateTime AStart, TVELDateTime AFinish);

  // --- Virtual operations -----------------------------------------------------------------
  void ReplaceCSSPlaceholders() override;
  void ReplaceTemplatePlaceholders(TStrings& AList) override;
  // File mode: the prefix, "C_", "T_", "R_", "F_" or "S_", the GUID text, the
  // date or the two-digit week, ".html"; empty beyond the selection.
  UString GetPageFileName(std::int32_t Index, std::uint8_t Week, TVELDate ADate) override;
  // The type link of the object's kind, "&id=" and its GUID text, and for a
  // week "&week=" with the week's signed offset from the current plan week;
  // empty beyond the selection.
  UString GetPageLink(std::int32_t Index, std::uint8_t Week) override;
  bool ExportToHTMLFiles() override { return false; }
  bool ExportToFiles(TVELPlan& APlan) override;

  // --- Index groups -------------------------------------------------------------------------
  // Builds the object's group key into AKey and tells whether it belongs to
  // the group of the previous key: classes by level and code (first three
  // characters), students by level and name (first three), everything else
  // by the first character of its code. False for an empty previous key.
  static bool IsSameIndexGroup(const TTesselDataObject& S, UString& AKey);

  // The plan week of today by the request's clock; 0 outside the period.
  std::int32_t CurrentPlanWeek() const;

protected:
  // The timetable page of S for a plan week (0: all weeks) or a day.
  void CreateSchedulePage(TVELPlanobjekt& S, std::uint8_t Week, UStringView AFileName,
                          TVELDate ADate);
  void BuildWeekBar(std::int32_t Index, std::int32_t SelectedWeek);
  UString GetWeekButton(std::int32_t Index, std::int32_t Week, std::int32_t SelectedWeek);
  // A page reference as it stands in an attribute.
  UString ReferenceText(const UString& AReference) const;

  // --- The grid (VELHtmlPlanGrid.cpp) -----------------------------------------------------
  // The rows and columns of the timetable of S for plan week AWeek (0: all
  // weeks) around the reference date, between the table tags the page
  // writes.
  void AddScheduleGrid(TVELPlanobjekt& S, std::uint8_t AWeek, TVELDateTime ADate);

  std::array<std::int32_t, 8> FMaxDayColSpan{};
  // Per element of the selection: the first plan week of its week bar, or -1.
  std::vector<std::int32_t> FStartIndex;
  bool FAlleWochen = false;
  bool FDaySchedule = false;
  bool FSerienBeginn = false;
  bool FVertretungsplaninfos = false;
  std::int32_t RowSpan = 0;
  std::int32_t ColSpan = 0;
  std::int32_t SupervisionID = 0;
  float CellHeight = 0;
  // The page's running number of carousels.
  std::int32_t FCarouselCount = 0;
  // The supervisions (or, without one, the supervision substitutions)
  // already shown on the page.
  std::vector<const TTesselDataObject*> AufsichtsLog;

private:
  struct TGridState;
  // One slot of one day: the normal cells or the carousel, and the filler
  // cells.
  void AddGridCell(TGridState& G, TVELPlanobjekt& S, std::int32_t ADayIndex, TVELDay ADay,
                   TVELDate ADate, std::int32_t ARow, std::int32_t ASlot);
  void AddNormalCells(TGridState& G, TVELPlanobjekt& S, TVELPlanEintragListe& AList,
                      std::int32_t ADayIndex, TVELDay ADay, std::int32_t ASlot,
                      std::int32_t AColumns, std::int32_t ACovered, TVELDateTime APrevEnd,
                      TVELDateTime ARowStart, TVELDateTime ARowEnd);
  void AddCarouselCell(TGridState& G, TVELPlanobjekt& S, TVELPlanEintragListe& AList, TVELDay ADay,
                       std::int32_t ASlot, TVELDateTime APrevEnd, TVELDateTime ARowStart);
  // The change row of an event cell, when the entry is changed and has a
  // change text.
  void AddChangeRow(const TVELPlanobjekt& S, const TVELPlaneintrag& AEntry, std::int32_t AColumns);
  // The message row or the content grid of an event cell.
  void AddEventContent(TGridState& G, const TVELPlanobjekt& S, const TVELPlaneintrag& AEntry,
                       std::int32_t AMessageColumns);
  void AddContentGrid(const TVELPlaneintrag& AEntry, std::uint8_t AWeek);
  // The supervision of a teacher in the window, once per page. ADay
  // velNoDay: looked up by dates.
  void AddSupervisionBox(const TVELPlanobjekt& S, std::int32_t ASpan, TVELDay ADay,
                         TVELDateTime AStart, TVELDateTime AEnd);
};

} // namespace velora
