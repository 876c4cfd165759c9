// The timetable grid of a timetable page: the header with one column group
// per shown weekday, then per period row of the object's time frame and per
// unit of the row one table row, with the row heading, the cells of every
// day (normal cells side by side, stacked in one cell, or rotating in a
// carousel), and filler cells (empty or blocked) so that every row has the
// same number of columns. Teacher timetables show each break supervision once.
#include "publishing/VELHtmlPlanExport.h"

#include "dataobjects/TesselDataObjects.h"
#include "foundation/TesselFormat.h"
#include "foundation/TesselMatrix.h"
#include "foundation/TesselStrUtils.h"
#include "foundation/TesselSysDates.h"
#include "model/VELAenderung.h"
#include "model/VELAenderungssuche.h"
#include "model/VELAufsicht.h"
#include "model/VELDatumstexte.h"
#include "model/VELKlasse.h"
#include "model/VELLehrer.h"
#include "model/VELNachschlagen.h"
#include "model/VELPeriode.h"
#include "model/VELPlan.h"
#include "model/VELPlaneintrag.h"
#include "model/VELPlaneintragAufloesung.h"
#include "model/VELPlaneintragTexte.h"
#include "model/VELTermin.h"
#include "model/VELTexte.h"
#include "model/VELVeranstaltung.h"
#include "model/VELVertretung.h"
#include "model/VELZeitfunktionen.h"
#include "model/VELZeitpraeferenz.h"
#include "model/VELZeitrahmen.h"
#include "publishing/VELColors.h"
#include "publishing/VELPublishHelpers.h"
#include "publishing/VELStundenplanzellen.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace velora {

namespace {

// The eleven contents of a cell in their fixed order.
enum class TContent : std::uint8_t {
  Klasse,
  Lehrer,
  Raum,
  Fach,
  Periode,
  Woche,
  Veranstaltung,
  Block,
  Zeit,
  Titel,
  Bemerkung
};

// Item points into the format's own contents and is not owned; the pair is usable only as long as
// the format lives.
struct TContentItem {
  TContent Kind;
  const TVELHtmlPlanTermininhalt* Item;
};

// The order of this array is also the order of output: when two visible contents have the same row
// and column, AddContentGrid writes both, in this sequence.
std::array<TContentItem, 11> ContentsOf(const TVELHtmlPlanTermininhalte& AContents) {
  return {{{TContent::Klasse, &AContents.Klasse()},
           {TContent::Lehrer, &AContents.Lehrer()},
           {TContent::Raum, &AContents.Raum()},
           {TContent::Fach, &AContents.Fach()},
           {TContent::Periode, &AContents.Periode()},
           {TContent::Woche, &AContents.Woche()},
           {TContent::Veranstaltung, &AContents.Veranstaltung()},
           {TContent::Block, &AContents.Block()},
           {TContent::Zeit, &AContents.Zeit()},
           {TContent::Titel, &AContents.Titel()},
           {TContent::Bemerkung, &AContents.Bemerkung()}}};
}

UStringView ContentClass(TContent AKind) {
  switch (AKind) {
  case TContent::Klasse:
    return u"lesson-class";
  case TContent::Lehrer:
    return u"lesson-teacher";
  case TContent::Raum:
    return u"lesson-room";
  case TContent::Fach:
    return u"lesson-subject";
  case TContent::Periode:
    return u"lesson-period";
  case TContent::Woche:
    return u"lesson-weeks";
  case TContent::Veranstaltung:
    return u"lesson-id";
  case TContent::Block:
    return u"lesson-block";
  case TContent::Zeit:
    return u"lesson-time";
  case TContent::Titel:
    return u"lesson-title";
  case TContent::Bemerkung:
    return u"lesson-remark";
  }
  return u"";
}

// A content's row or column as it sizes the content grid. The positions come
// from the formats file: a cell has eleven contents, so a position beyond 63
// sizes no grid (such a content is not shown), and none can make the grid's
// size overflow or its rows run into the millions.
constexpr std::int32_t MaxContentPosition = 63;
constexpr std::int32_t MaxUnitsPerRow = 60;
// Only the upper end is cut. A position of 200 sizes the grid as 63, but AddContentGrid compares
// the uncut 200 with its row numbers, which end at 63, and so never finds it.
std::int32_t ContentPosition(std::int32_t APosition) {
  return std::min(APosition, MaxContentPosition);
}

// The leading space lets callers append the attribute directly to a tag name or to another
// attribute.
UString Attribute(UStringView AName, std::int32_t AValue) {
  return u" " + UString(AName) + u"=\"" + IntToStr(AValue) + u"\"";
}

// The day index (Monday 0 to Sunday 6) of a day of the format's day axis,
// which counts from Sunday.
std::int32_t AxisDayIndex(TTesselDayOfWeek ADay) {
  // Sunday is 0 on the axis and gives (0 + 6) % 7 = 6; Monday is 1 and gives 7 % 7 = 0. The result
  // can be added to the date of a Monday.
  return (static_cast<std::int32_t>(ADay) + 6) % 7;
}

// The weekday of a date; Monday for a date without weekday.
TVELDay WeekdayOf(TVELDateTime ADate) {
  // The range test comes before the cast, so the result is a real weekday and fits as an index
  // into FMaxDayColSpan.
  const std::int32_t Day = GetDay(ADate);
  return Day >= 1 && Day <= 7 ? static_cast<TVELDay>(Day) : TVELDay::velMonday;
}

// For an entry without a change the cast gets a null pointer and returns null, so the answer is
// false; IsRoomChange relies on the same.
bool IsMessage(const TVELPlaneintrag& AEntry) {
  return dynamic_cast<const TVELMitteilung*>(AEntry.Aenderung()) != nullptr;
}

bool IsRoomChange(const TVELPlaneintrag& AEntry) {
  return dynamic_cast<const TVELRaumaenderung*>(AEntry.Aenderung()) != nullptr;
}

// The highest row of the time frame in which a scheduled lesson of the
// object ends, plus 1 (1 without lessons).
std::int32_t LessonRowCount(const TVELPlanobjekt& AnObject, const TVELZeitrahmen* AFrame) {
  // Rows count from 0, so the highest index plus 1 is a count: a last lesson ending in row 5 needs
  // 6 rows.
  std::int32_t Result = 0;
  for (const TTesselDataObject* const Item : AnObject.Veranstaltungen()) {
    const auto* const Event = static_cast<const TVELVeranstaltung*>(Item);
    for (const TTesselDataObject* const LessonItem : Event->Termine()) {
      const auto* const Lesson = static_cast<const TVELTermin*>(LessonItem);
      // Lessons that are not scheduled are passed over and cannot lengthen the timetable.
      if (Lesson->Scheduled()) {
        Result = std::max(Result, GetTimeFrameRowForEnd(AFrame, Lesson->Ende()));
      }
    }
  }
  return Result + 1;
}

} // namespace

// The working state of one grid, made by AddScheduleGrid and handed by reference to the cell
// methods. It holds references and pointers to the format, the time frame and local objects, so it
// must not outlive that call.
struct THtmlPlanExport::TGridState {
  const TVELHtmlPlanExportformat& Format;
  const TVELZeitrahmen* Frame = nullptr;
  // Table rows written per period row; a slot number counts these units from the start of the time
  // frame.
  std::int32_t Units = 1;
  std::uint8_t Week = 0;
  // How entries at the same time are shown: 2 stacks them in one cell, 3 and 4 turn two or more
  // into a carousel, and the others place them side by side. In mode 1 cells get a rowspan of 1.
  std::int32_t Mode = 0;
  std::int32_t ChangeColumns = 1;
  // Free columns per day (row) and slot (column), written by AddNormalCells and read again when
  // the next slot of that day is filled.
  std::unique_ptr<TTesselLongWordMatrix> Matrix;
  // The plan's longest change and assignment durations, found once for all
  // the cells' searches.
  TVELDateTime LongestChange = -1;
  TVELDateTime LongestAssignment = -1;
  // What the days' entries are built with: the plan's IntegriereKlassen and
  // today by the process clock, read once for the page instead of at every
  // visibility and publishing test.
  TVELEintragOptionen Options;
  // Per shown day, from the first: its entries laid out, collected once for
  // the header and taken row by row by its cells, the date the collection
  // set and the day's columns.
  struct TDay {
    std::unique_ptr<TVELPlanEintragListe> Entries;
    TVELDateTime Date = 0;
    // The width of the day as the collection found it; the header cell spans this many columns.
    std::int32_t Columns = 1;
    // The rows each entry covers, taken once for all the day's rows.
    std::vector<TVELZeilenbereich> Rows;
  };
  std::vector<TDay> Days;
};

// Works in two passes. The header pass collects the entries of each day, since the column count
// must be known before the first tag of the body. The body pass then goes through the table rows
// and hands each day's slot to AddGridCell. The members it sets on the way, such as RowSpan,
// ColSpan and CellHeight, are read by the cell methods, so these work only inside this call.
void THtmlPlanExport::AddScheduleGrid(TVELPlanobjekt& S, std::uint8_t AWeek, TVELDateTime ADate) {
  const TVELHtmlPlanExportformat* const Format = HTMLFormat();
  if (Format == nullptr) {
    return;
  }
  const TVELHtmlPlanTermin& Termin = Format->Termin();
  // The page makes many entries, each with lists of its own that stamp
  // themselves when made or changed: one moment serves them all, so the
  // clock is read once (nothing on the page reads the stamps).
  const TTesselDataLoadScope Stamps;
  // The values are matched to the fields of TGridState by position, so a field added or moved
  // there must be added or moved here as well.
  TGridState G{*Format, nullptr, 1, 0, 0, 1, nullptr, -1, -1, {}, {}};
  G.Options.IntegriereKlassen = FPlan.IntegriereKlassen();
  G.Options.Heute = Date();
  G.Frame = S.Timeframe();
  // The units per row come from the plan file: fewer than one counts as one,
  // and more than 60 are none a page can show.
  G.Units = G.Frame != nullptr ? std::clamp(G.Frame->EinheitenProStd(), 1, MaxUnitsPerRow) : 1;
  G.Week = AWeek;
  G.Mode = Termin.Zeitgleiche();
  G.LongestChange = GetLaengsteAenderungsdauer(FPlan.Aenderungen());
  // The assignments' longest duration comes with their starts.
  const TVELZuweisungsstarts AssignmentStarts(FPlan);
  // Only the address is stored, so AssignmentStarts has to stay alive until the last cell is
  // written.
  G.Options.Zuweisungsstarts = &AssignmentStarts;
  // A negative value says that the starts yielded no longest duration; the assignments are then
  // searched directly.
  G.LongestAssignment = AssignmentStarts.Laengste() >= 0
                            ? AssignmentStarts.Laengste()
                            : GetLaengsteAenderungsdauer(FPlan.Zuweisungen());

  // Sizes.
  std::int32_t D0 = 0;
  std::int32_t D1 = -1;
  if (FDaySchedule) {
    // Both ends are the same day, as an offset from Monday: a Wednesday is weekday 3, gives 2, and
    // Monday + 2 leads back to it.
    D0 = D1 = static_cast<std::int32_t>(WeekdayOf(ADate)) - 1;
  } else {
    D0 = AxisDayIndex(Format->Tagesachse().ErsterTag());
    D1 = AxisDayIndex(Format->Tagesachse().LetzterTag());
  }
  // The axis does not wrap round the week. From Sunday (6) to Friday (4) the sum is 4 - 6 + 1 =
  // -1, which is raised to 0: the grid then has no day columns.
  const std::int32_t DayCount = std::max(0, D1 - D0 + 1);
  const TVELDate Monday = GetMontag(ADate);

  // Without a time frame this is 0 and so is Rows below. The body loop, which uses G.Frame without
  // a test, then has no pass.
  const std::int32_t FrameRows = G.Frame != nullptr ? G.Frame->Zeilen().Count() : 0;
  std::int32_t Rows = LessonRowCount(S, G.Frame);
  if (const auto* const Class = dynamic_cast<const TVELKlasse*>(&S)) {
    if (Class->IntegrierteKlasse() != nullptr) {
      // A class with an integrated class needs room for the lessons of both, so the longer of the
      // two timetables decides.
      const std::int32_t Integrated = LessonRowCount(*Class->IntegrierteKlasse(), G.Frame);
      if (Integrated >= Rows) {
        Rows = Integrated;
      }
    }
  }
  const TVELHtmlPlanZeitachse& Axis = Format->Zeitachse();
  // The order of the limits matters: the minimum beats the maximum, and the time frame beats both.
  // With 6 lesson rows, a maximum of 10, a minimum of 8 and a frame of 7 rows, the value goes 6,
  // 8, 7.
  Rows = std::min(Rows, Axis.PositionBisMax());
  Rows = std::max(Rows, Axis.PositionBisMin());
  Rows = std::max(0, std::min(Rows, FrameRows));

  const auto Contents = ContentsOf(Termin.Inhalte());
  // Starting at -1 makes RowSpan and ColSpan 0 when no content is visible, and AddContentGrid then
  // writes nothing.
  std::int32_t MaxZeile = -1;
  std::int32_t MaxSpalte = -1;
  std::int32_t AllSpalte = 0;
  for (const TContentItem& Content : Contents) {
    AllSpalte = std::max(AllSpalte, ContentPosition(Content.Item->Spalte()));
    if (Content.Item->Sichtbar()) {
      MaxZeile = std::max(MaxZeile, ContentPosition(Content.Item->Zeile()));
      MaxSpalte = std::max(MaxSpalte, ContentPosition(Content.Item->Spalte()));
    }
  }
  RowSpan = MaxZeile + 1;
  ColSpan = MaxSpalte + 1;
  // Hidden contents count here too. With visible contents up to column 1 and a hidden one in
  // column 3, ColSpan is 2 but the change row spans 4 columns.
  G.ChangeColumns = AllSpalte + 1;
  // Heights in single precision; a font without size adds nothing to them.
  const float FontSize = static_cast<float>(Termin.Schriftart().Size);
  // Step is the share of 4 units in the font size. Size 8 gives 0.5, and three content rows then
  // give 1.5 * 3 + 0.5 = 5, the height in em that AddCarouselCell multiplies by its rows.
  const float Step = FontSize > 0 ? 4.0F / FontSize : 0.0F;
  CellHeight = (Step + 1.0F) * static_cast<float>(RowSpan) + Step;

  G.Matrix = std::make_unique<TTesselLongWordMatrix>(DayCount, G.Units * Rows);
  // Supervisions are shown once per page, so the log must be empty before the first cell.
  AufsichtsLog.clear();
  // Weekdays are used as the index as they are, 1 to 7, so place 0 of the eight stays unused.
  FMaxDayColSpan.fill(0);

  // Header.
  FHtmlText.Add(u"<thead>");
  FHtmlText.Add(u"<tr>");
  FHtmlText.Add(u"<!-- Row 0 Column 1 -->");
  FHtmlText.Add(u"<th>");
  FHtmlText.Add(u"&nbsp;");
  FHtmlText.Add(u"</th>");
  const bool ShortNames = Format->Tagesachse().Format() == u"dd";
  for (std::int32_t D = D0; D <= D1; ++D) {
    // The reference is good for this pass only, because the next emplace_back may move the
    // elements of the vector.
    TGridState::TDay& Entries = G.Days.emplace_back();
    Entries.Entries = std::make_unique<TVELPlanEintragListe>(true);
    Entries.Date = Monday + D;
    const TVELDay Day = WeekdayOf(Entries.Date);
    std::int32_t Columns = 1;
    CollectScheduleDay(S, AWeek, static_cast<std::int32_t>(Day), FVertretungsplaninfos, true,
                       G.Mode, Entries.Date, Columns, *Entries.Entries, G.LongestChange,
                       G.LongestAssignment, &G.Options);
    Entries.Columns = Columns;
    Entries.Rows = GetScheduleRows(S, *Entries.Entries);
    // Kept by weekday as well, because AddNormalCells measures the filler cells of a slot against
    // this width.
    FMaxDayColSpan[static_cast<std::size_t>(Day)] = Columns;
    // The label is built from the column's own calendar day, as Entries.Date was handed to the
    // collection and may hold another value by now.
    const TVELDate DayDate = Monday + D;
    FHtmlText.Add(u"<!-- " + GetShortDayName(Day) + u" -->");
    UString Label;
    // A grid of all weeks stands for no particular date, so its columns are headed by day names
    // alone.
    if (AWeek == 0) {
      Label = ShortNames ? GetShortDayName(Day) : GetLongDayName(Day);
    } else {
      Label = FormatDateTime(ShortNames ? u"ddd dd.mm.yy" : u"dddd dd.mm.yyyy", DayDate,
                             GermanFormatSettings());
    }
    FHtmlText.Add(u"<th colspan=\"" + IntToStr(Columns) + u"\">");
    FHtmlText.Add(u"<div class=\"day\">");
    FHtmlText.Add(HTMLEscape(Label));
    FHtmlText.Add(u"</div>");
    FHtmlText.Add(u"</th>");
  }
  FHtmlText.Add(u"</tr>");
  FHtmlText.Add(u"</thead>");

  // Body.
  std::int32_t Counter = 0;
  // PositionVon counts from 1, rows from 0: position 3 starts at row 2, and a position of 0 or
  // less starts at the first row.
  for (std::int32_t R = std::max(0, Axis.PositionVon() - 1); R < Rows; ++R) {
    const auto* const FrameRow = G.Frame->Zeilen().GetItem(R);
    for (std::int32_t U = 0; U < G.Units; ++U) {
      // Slots are numbered from the start of the frame, even when the first rows are not shown.
      // With 2 units per row, unit 1 of row 3 is slot 7. Entries carry the same numbering in
      // TopIndex.
      const std::int32_t Slot = R * G.Units + U;
      FHtmlText.Add(u"<tr scope=\"row\">");
      // The row heading is written with the first unit only and reaches over the others by its
      // rowspan, so later units must not write a heading cell.
      if (U == 0) {
        ++Counter;
        FHtmlText.Add(u"<!-- Row " + IntToStr(Counter) + u" Col 1 -->");
        FHtmlText.Add(G.Units == 1
                          ? UString(u"<th class=\"first\">")
                          : u"<th class=\"first\"" + Attribute(u"rowspan", G.Units) + u">");
        FHtmlText.Add(u"<table class=\"first-table\">");
        FHtmlText.Add(u"<tr>");
        using enum TVELHtmlPlanZeitachsenFormat;
        // Position and time are separate cells of a small inner table; a combined format passes
        // two of the three tests below and gets both.
        const TVELHtmlPlanZeitachsenFormat AxisFormat = Axis.Format();
        const UString Start = FormatZeit(FrameRow->Start());
        if (AxisFormat == zlfPos || AxisFormat == zlfPosAnfangszeit ||
            AxisFormat == zlfPosZeitraum) {
          FHtmlText.Add(u"<th>");
          FHtmlText.Add(u"<div class=\"position\">");
          FHtmlText.Add(HTMLEscape(FrameRow->Bezeichnung()));
          FHtmlText.Add(u"</div>");
          FHtmlText.Add(u"</th>");
        }
        if (AxisFormat == zlfAnfangszeit || AxisFormat == zlfPosAnfangszeit) {
          FHtmlText.Add(u"<th>");
          FHtmlText.Add(Start);
          FHtmlText.Add(u"</th>");
        }
        if (AxisFormat == zlfZeitraum || AxisFormat == zlfPosZeitraum) {
          FHtmlText.Add(u"<th>");
          FHtmlText.Add(Start + u"<br>" + FormatZeit(FrameRow->Ende()));
          FHtmlText.Add(u"</th>");
        }
        FHtmlText.Add(u"</tr>");
        FHtmlText.Add(u"</table>");
        FHtmlText.Add(u"</th>");
      }
      for (std::int32_t D = D0; D <= D1; ++D) {
        const TVELDate Date = Monday + D;
        // D - D0 is the place of the day in G.Days, which the header filled in the same order.
        AddGridCell(G, S, D - D0, WeekdayOf(Date), Date, R, Slot);
      }
      FHtmlText.Add(u"</tr>");
    }
  }
  G.Matrix.reset();
  // The log holds plain pointers to objects of the plan and is emptied so that none stay behind
  // after the page.
  AufsichtsLog.clear();
}

// Takes the entries of one slot out of the day's collection and decides between a carousel and
// normal cells. Rows have to be asked for from top to bottom, because AddNormalCells looks at the
// result of the slot above.
void THtmlPlanExport::AddGridCell(TGridState& G, TVELPlanobjekt& S, std::int32_t ADayIndex,
                                  TVELDay ADay, TVELDate ADate, std::int32_t ARow,
                                  std::int32_t ASlot) {
  FHtmlText.Add(u"<!-- " + GetShortDayName(ADay) + u" " + IntToStr(ASlot + 1) + u" -->");
  const TVELHtmlPlanTermin& Termin = G.Format.Termin();
  const TGridState::TDay& Day = G.Days[static_cast<std::size_t>(ADayIndex)];
  TVELPlanEintragListe List(true);
  TVELDateTime SlotDate = Day.Date;
  const std::int32_t Columns = Day.Columns;
  std::int32_t Covered = 0;
  TakeScheduleRow(S, G.Week, static_cast<std::int32_t>(ADay), ASlot, true,
                  Termin.KeineSchatteneintraege(), G.Mode, *Day.Entries, SlotDate, Covered, List,
                  G.LongestChange, &Day.Rows);
  // Without a layout (mode 4) every entry of the slot holds the slot's times:
  // it starts in this slot.
  if (G.Mode == 4) {
    for (std::int32_t I = 0; I < List.Count(); ++I) {
      List.GetItem(I)->SetTopIndex(ASlot);
    }
  }
  // The supervision window begins where the previous row ends, so it takes in the break before
  // this row; the first row reaches back to the start of the day.
  const TVELDateTime PrevEnd = ARow == 0 ? ADate : ADate + GetTimeFrameRowEnd(G.Frame, ARow - 1);
  const TVELDateTime RowStart = ADate + GetTimeFrameRowStart(G.Frame, ARow);
  const TVELDateTime RowEnd = ADate + GetTimeFrameRowEnd(G.Frame, ARow);
  // A single entry needs no rotation, so modes 3 and 4 use the normal cell for it.
  if (List.Count() >= 2 && (G.Mode == 3 || G.Mode == 4)) {
    AddCarouselCell(G, S, List, ADay, ASlot, PrevEnd, RowStart);
  } else {
    AddNormalCells(G, S, List, ADayIndex, ADay, ASlot, Columns, Covered, PrevEnd, RowStart, RowEnd);
  }
}

// Writes the entries of a slot from left to right and counts in Used the columns they take,
// including those held by a cell from a slot above. What is left of the day's width is then filled
// with blocked or empty cells, so that the table rows stay equally wide.
void THtmlPlanExport::AddNormalCells(TGridState& G, TVELPlanobjekt& S, TVELPlanEintragListe& AList,
                                     std::int32_t ADayIndex, TVELDay ADay, std::int32_t ASlot,
                                     std::int32_t AColumns, std::int32_t ACovered,
                                     TVELDateTime APrevEnd, TVELDateTime ARowStart,
                                     TVELDateTime ARowEnd) {
  const TVELHtmlPlanTermin& Termin = G.Format.Termin();
  const bool IsTeacher = dynamic_cast<const TVELLehrer*>(&S) != nullptr;
  // A grid of all weeks finds supervisions by weekday; a grid with real dates passes no day and
  // searches by the time window.
  const TVELDay BoxDay = G.Week == 0 ? ADay : TVELDay::velNoDay;
  std::int32_t Used = 0;
  // Span keeps the width of the last entry after the loop, and the filler cells below hand it on
  // to AddSupervisionBox.
  std::int32_t Span = 1;
  for (std::int32_t I = 0; I < AList.Count(); ++I) {
    TVELPlaneintrag& E = *AList.GetItem(I);
    const bool Message = IsMessage(E);
    const bool RoomChange = IsRoomChange(E);
    const TColor Color =
        Termin.FarbeAusPlan() ? GetPlaneintragBackground(E, Termin.Farbe(), true) : Termin.Farbe();
    Span = 1;
    // An entry with nothing beside it takes the full width, so it borders the next day just like
    // the entry in the last column.
    const bool LastColumn = I + 1 == AColumns || E.SidebySide() == 1;
    UString Classes = LastColumn ? UString(u"lastcol") : UString();
    if (Message) {
      Classes = JoinNonEmpty(Classes, u"message", u", ");
    }
    if (RoomChange) {
      Classes = JoinNonEmpty(Classes, u"roomchange", u", ");
    }
    UString Opening = u"<td";
    if (!Classes.empty()) {
      Opening += u" class=\"" + Classes + u"\"";
    }
    // A room change gets no colours of its own in the tag, which leaves its look to the class
    // roomchange.
    if (!RoomChange) {
      const TColor Background = Message ? TColor{0xFFFF} : Color;
      Opening += StyleAttribute(
          CSSDeclaration(u"color", ColorToCSS(GetContrastTextColor(Background, clBlack)), u"") +
          CSSDeclaration(u"background", ColorToCSS(Background), u""));
    }
    const UString Container =
        u"<div class=\"event-container\" " + TimeRangeTitle(E.Start(), E.Finish()) + u">";

    bool Shown = false;
    if (G.Mode == 2) {
      // Only the first stacked entry opens the outer cell and its table, and only the last one
      // closes them, so every entry in between must add complete rows.
      if (I == 0) {
        // The stacked entries stand in one cell: the cell, its container and
        // the table of the entries, closed in the reverse order.
        FHtmlText.Add(Opening + u">");
        FHtmlText.Add(Container);
        FHtmlText.Add(u"<table style=\"width:100%; border:0\">");
      }
      FHtmlText.Add(u"<tr>");
      FHtmlText.Add(u"<td class=\"event\">");
      Shown = true;
      Used = 1;
      Span = 1;
    } else if (E.SidebySide() == 1 && AColumns > 1) {
      // The cell is written in the slot where the entry starts; its rowspan holds the place in the
      // slots below.
      if (E.TopIndex() == ASlot) {
        Shown = true;
        Span = AColumns;
        const std::int32_t H =
            G.Mode == 1 ? 1 : GetTimeFrameRowCount(G.Frame, E.Start(), E.Finish());
        FHtmlText.Add(Opening + Attribute(u"colspan", AColumns) + Attribute(u"rowspan", H) + u">");
        Used = AColumns;
      } else if (G.Mode == 0 || G.Mode == 3) {
        // Nothing is written here, but the cell from above still fills the width. Counting it
        // keeps filler cells from pushing the row wider.
        Used = AColumns;
      }
    } else {
      // In mode 1 an entry gets a cell in each slot that lists it, one row high. In the other
      // modes only the starting slot writes a cell, as high as the rows the entry covers.
      if (E.TopIndex() == ASlot || G.Mode == 1) {
        Shown = true;
        Span = AColumns;
        // The end is taken one minute earlier, 60 of the 86400 seconds of a day, before the rows
        // are counted: an entry ending at 09:35 is measured up to 09:34.
        const std::int32_t H =
            G.Mode == 1 ? 1 : GetTimeFrameRowCount(G.Frame, E.Start(), E.Finish() - 60.0 / 86400.0);
        FHtmlText.Add(Opening + Attribute(u"rowspan", H) + u">");
        Used = I + 1;
      } else if (G.Mode == 0 || G.Mode == 3) {
        Used = I + 1;
      }
    }
    // The box must come after the opening tag of the cell and before the entry's container, and
    // only the first entry of the slot carries it.
    if (I == 0 && Shown && IsTeacher) {
      AddSupervisionBox(S, Span, BoxDay, APrevEnd, ARowEnd);
    }
    if (Shown) {
      FHtmlText.Add(Container);
      FHtmlText.Add(LastColumn ? UString(u"<table class=\"eventcell lastcol\">")
                               : UString(u"<table class=\"eventcell\">"));
      AddChangeRow(S, E, G.ChangeColumns);
      AddEventContent(G, S, E, Span);
      FHtmlText.Add(u"</table>");
      FHtmlText.Add(u"</div>");
      FHtmlText.Add(u"</td>");
      if (G.Mode == 2) {
        FHtmlText.Add(u"</tr>");
        if (I + 1 == AList.Count()) {
          FHtmlText.Add(u"</table>");
          FHtmlText.Add(u"</div>");
          FHtmlText.Add(u"</td>");
        }
      }
    }
  }

  // Modes 0 and 1 also count the columns reported as covered. With a day width of 4, one column
  // used and two covered, one stays free.
  if (G.Mode < 2) {
    Used += ACovered;
  }
  std::int32_t Free = FMaxDayColSpan[static_cast<std::size_t>(ADay)] - Used;
  TTesselLongWordMatrix& Matrix = *G.Matrix;
  const bool RowInside = ADayIndex >= 0 && ADayIndex < Matrix.RowCount();
  // With covered columns, a slot may not have more room than the slot above had, since cells
  // reaching down still stand in the row. This needs the slots of a day in ascending order.
  if (ACovered > 0 && RowInside && ASlot >= 1 && ASlot - 1 < Matrix.ColCount()) {
    Free = std::min(Free, static_cast<std::int32_t>(Matrix.GetValue(ADayIndex, ASlot - 1)));
  }
  // Negative values are raised to 0 before storing, because the matrix holds unsigned numbers and
  // -1 would come back as no sensible count.
  Free = std::max(Free, 0);
  if (RowInside && ASlot >= 0 && ASlot < Matrix.ColCount()) {
    Matrix.SetValue(ADayIndex, ASlot, static_cast<std::uint32_t>(Free));
  }
  if (Free <= 0) {
    return;
  }

  // The search is skipped altogether when the format hides blocked times; otherwise it goes by the
  // dated start and end of the row, not by weekday.
  const TVELAbstraktePraeferenz* const Preference =
      Termin.SperrungenSichtbar()
          ? FindZeitpraeferenz(&S, TVELDay::velNoDay, 0, nullptr, ARowStart, ARowEnd)
          : nullptr;
  if (Preference != nullptr && Preference->Typ() > 0) {
    const UString Caption = HTMLEscape(GetPraeferenzText(Preference, false));
    // Each free column gets a cell of its own instead of one wide cell, and the last one carries
    // the mark for the border of the day.
    for (std::int32_t I = 0; I < Free; ++I) {
      FHtmlText.Add(I + 1 == Free ? UString(u"<td class=\"blocked-cell lastcol\">")
                                  : UString(u"<td class=\"blocked-cell\">"));
      // Called for each blocked cell, yet a supervision appears once, since AufsichtsLog turns
      // down repeats. The window ends at the start of the row, so it covers the break before it.
      if (IsTeacher) {
        AddSupervisionBox(S, Span, BoxDay, APrevEnd, ARowStart);
      }
      FHtmlText.Add(u"<div class=\"blocked-text\">");
      FHtmlText.Add(Caption);
      FHtmlText.Add(u"</div>");
      FHtmlText.Add(u"</td>");
    }
    return;
  }
  for (std::int32_t I = 0; I < Free; ++I) {
    FHtmlText.Add(I + 1 == Free ? UString(u"<td class=\"lastcol\">") : UString(u"<td>"));
    if (IsTeacher) {
      // With weekdays the window stops at the start of the row; with real dates it runs on to the
      // end of the row.
      if (G.Week == 0) {
        AddSupervisionBox(S, Span, ADay, APrevEnd, ARowStart);
      } else {
        AddSupervisionBox(S, Span, TVELDay::velNoDay, APrevEnd, ARowEnd);
      }
    }
    FHtmlText.Add(u"&nbsp;");
    FHtmlText.Add(u"</td>");
  }
}

// Puts the entries that start in this slot into one cell as items of a carousel. The cell is
// opened by the first of them, so a slot in which none starts writes nothing at all.
void THtmlPlanExport::AddCarouselCell(TGridState& G, TVELPlanobjekt& S, TVELPlanEintragListe& AList,
                                      TVELDay ADay, std::int32_t ASlot, TVELDateTime APrevEnd,
                                      TVELDateTime ARowStart) {
  const bool IsTeacher = dynamic_cast<const TVELLehrer*>(&S) != nullptr;
  std::int32_t N = 0;
  bool Opened = false;
  for (std::int32_t I = 0; I < AList.Count(); ++I) {
    const TVELPlaneintrag& E = *AList.GetItem(I);
    // Entries from an earlier slot are already in the carousel above. In mode 4 AddGridCell has
    // set every TopIndex to this slot, so none is passed over.
    if (E.TopIndex() != ASlot) {
      continue;
    }
    const std::int32_t H = GetTimeFrameRowCount(G.Frame, E.Start(), E.Finish());
    // The first entry written opens the cell and is the active item.
    const bool First = !Opened;
    if (First) {
      Opened = true;
      // The number ties the indicators below to this carousel by its id and must differ from the
      // others on the page.
      N = ++FCarouselCount;
      FHtmlText.Add(u"<td class=\"lastcol\" colspan=\"1\"" + Attribute(u"rowspan", H) + u">");
      // Rowspan and height both come from the first entry. Two rows with a CellHeight of 5 make 10
      // em, whatever the later items would need.
      const float Height = static_cast<float>(H) * CellHeight;
      FHtmlText.Add(HTMLTagWithIdClass(u"div", u"carousel slide",
                                       u"style=\"height: " + FloatToCSS(Height) +
                                           u"em;\" data-ride=\"carousel\"",
                                       u"carousel" + IntToStr(N)));
      FHtmlText.Add(u"<div class=\"carousel-inner\">");
    }
    FHtmlText.Add(First ? UString(u"<div class=\"item active\">")
                        : UString(u"<div class=\"item\">"));
    FHtmlText.Add(u"<div class=\"event-container\" " + TimeRangeTitle(E.Start(), E.Finish()) +
                  u">");
    if (First && IsTeacher) {
      AddSupervisionBox(S, 1, G.Week == 0 ? ADay : TVELDay::velNoDay, APrevEnd, ARowStart);
    }
    FHtmlText.Add(u"<table class=\"eventcell\">");
    AddChangeRow(S, E, ColSpan);
    AddEventContent(G, S, E, ColSpan);
    FHtmlText.Add(u"</table>");
    FHtmlText.Add(u"</div>");
    FHtmlText.Add(u"</div>");
  }
  // Nothing was opened, so the closing tags and the indicators must be left out too.
  if (!Opened) {
    return;
  }
  FHtmlText.Add(u"</div>");
  FHtmlText.Add(u"<ol class=\"carousel-indicators\">");
  for (std::int32_t I = 0; I < AList.Count(); ++I) {
    FHtmlText.Add(Format(I == 0 ? UStringView(u"<li data-target=\"#carousel%d\" "
                                              u"data-slide-to=\"%d\" class=\"active\"></li>")
                                : UStringView(u"<li data-target=\"#carousel%d\" "
                                              u"data-slide-to=\"%d\"></li>"),
                         {N, I}));
  }
  FHtmlText.Add(u"</ol>");
  FHtmlText.Add(u"</div>");
  FHtmlText.Add(u"</td>");
}

void THtmlPlanExport::AddChangeRow(const TVELPlanobjekt& S, const TVELPlaneintrag& AEntry,
                                   std::int32_t AColumns) {
  TColor Color = VELNoColor;
  TColor TextColor = clBlack;
  UString Text;
  // False means that the entry has no change to show; colours and text are used only after a true
  // answer.
  if (!GetChangeColor(&S, AEntry, false, FContext.Colors(), FContext.Clock(), Color, TextColor,
                      Text)) {
    return;
  }
  FHtmlText.Add(u"<tr>");
  FHtmlText.Add(u"<td style=\"background:" + ColorToCSS(Color) + u"\"" +
                Attribute(u"colspan", AColumns) + u" width=\"100%\">");
  FHtmlText.Add(u"<label style=\"color:" + ColorToCSS(TextColor) + u";\">");
  FHtmlText.Add(HTMLEscape(Text));
  FHtmlText.Add(u"</label>");
  FHtmlText.Add(u"</td>");
  FHtmlText.Add(u"</tr>");
}

void THtmlPlanExport::AddEventContent(TGridState& G, const TVELPlanobjekt& /*S*/,
                                      const TVELPlaneintrag& AEntry, std::int32_t AMessageColumns) {
  const auto* const Message = dynamic_cast<const TVELMitteilung*>(AEntry.Aenderung());
  // A message without text falls through to the normal contents, so the cell does not stay blank.
  if (Message != nullptr && !Message->Mitteilung().empty()) {
    FHtmlText.Add(u"<tr>");
    FHtmlText.Add(u"<td" + Attribute(u"colspan", AMessageColumns) + u" width=\"100%\">");
    FHtmlText.Add(HTMLEscape(Message->Mitteilung()));
    FHtmlText.Add(u"</td>");
    FHtmlText.Add(u"</tr>");
    return;
  }
  AddContentGrid(AEntry, G.Week);
}

void THtmlPlanExport::AddContentGrid(const TVELPlaneintrag& AEntry, std::uint8_t AWeek) {
  const TVELHtmlPlanExportformat* const Format = HTMLFormat();
  // RowSpan and ColSpan come from AddScheduleGrid; at 0 no content is visible and the cell has no
  // rows to write.
  if (Format == nullptr || RowSpan <= 0 || ColSpan <= 0) {
    return;
  }
  const TVELHtmlPlanTermininhalte& Inhalte = Format->Termin().Inhalte();
  const auto Contents = ContentsOf(Inhalte);
  const TVELTermin* const Lesson = AEntry.Termin();
  // Gives the text of one content and reports through AWritten whether it gets a cell at all. An
  // empty text with AWritten true still makes an empty cell.
  const auto Text = [&](TContent AKind, bool& AWritten) -> UString {
    AWritten = true;
    switch (AKind) {
    case TContent::Klasse:
      return GetKlassenText(
          AEntry, Inhalte.Klasse().Format() == TVELHtmlPlanKlasseninhaltformat::kifKuerzel ? 1 : 0);
    case TContent::Lehrer:
      return GetLehrerText(
          AEntry, Inhalte.Lehrer().Format() == TVELHtmlPlanLehrerinhaltformat::lifKuerzel ? 1 : 0,
          Format->NamePatternCell());
    case TContent::Raum:
      return GetRaeumeText(
          AEntry, Inhalte.Raum().Format() == TVELHtmlPlanRauminhaltformat::rifKuerzel ? 1 : 0);
    case TContent::Fach:
      return GetFaecherText(
          AEntry, Inhalte.Fach().Format() == TVELHtmlPlanFachinhaltformat::fifKuerzel ? 1 : 0);
    case TContent::Periode:
      // An entry without a lesson drops this cell, while a lesson without a period keeps an empty
      // one; the contents Woche and Veranstaltung also need a lesson.
      AWritten = Lesson != nullptr;
      return Lesson != nullptr && Lesson->GetPeriode() != nullptr ? Lesson->GetPeriode()->Kuerzel()
                                                                  : UString();
    case TContent::Woche:
      AWritten = Lesson != nullptr;
      return Lesson != nullptr ? GetPeriodWeeksText(*Lesson, AWeek == 0) : UString();
    case TContent::Veranstaltung:
      AWritten = Lesson != nullptr;
      return Lesson != nullptr && Lesson->Veranstaltung() != nullptr
                 ? Lesson->Veranstaltung()->VeranstaltungsNr()
                 : UString();
    case TContent::Block:
      return GetPlaneintragIntern(AEntry);
    case TContent::Zeit:
      return FormatZeitspanne(AEntry.Start(), AEntry.Finish());
    case TContent::Titel:
      return GetPlaneintragInfo(AEntry);
    case TContent::Bemerkung:
      return GetPlaneintragBemerkung(AEntry);
    }
    return UString();
  };
  for (std::int32_t Y = 0; Y < RowSpan; ++Y) {
    FHtmlText.Add(u"<tr>");
    // X only sets the order within a row. A position without content writes no cell, so contents
    // in columns 0 and 2 end up as first and second cell.
    for (std::int32_t X = 0; X < ColSpan; ++X) {
      for (const TContentItem& Content : Contents) {
        if (!Content.Item->Sichtbar() || Content.Item->Zeile() != Y ||
            Content.Item->Spalte() != X) {
          continue;
        }
        bool Written = true;
        const UString Value = Text(Content.Kind, Written);
        if (!Written) {
          continue;
        }
        FHtmlText.Add(u"<td>");
        FHtmlText.Add(u"<div class=\"" + UString(ContentClass(Content.Kind)) + u"\">");
        FHtmlText.Add(HTMLEscape(Value));
        FHtmlText.Add(u"</div>");
        FHtmlText.Add(u"</td>");
      }
    }
    FHtmlText.Add(u"</tr>");
  }
}

void THtmlPlanExport::AddSupervisionBox(const TVELPlanobjekt& S, std::int32_t ASpan, TVELDay ADay,
                                        TVELDateTime AStart, TVELDateTime AEnd) {
  // The cast to the format of single teacher timetables limits the box to such pages; with another
  // format nothing is written, even for a teacher.
  const auto* const Format = HTMLFormatAs<TVELHtmlLehrerEinzelplanExportformat>();
  const auto* const Teacher = dynamic_cast<const TVELLehrer*>(&S);
  if (Format == nullptr || Teacher == nullptr || !Format->Aufsichten().Sichtbar()) {
    return;
  }
  TVELFehlzeit* Absence = nullptr;
  TVELAufsichtsVertretung* Substitution = nullptr;
  TVELAufsicht* Supervision = nullptr;
  if (!FindSupervisionInfo(*Teacher, static_cast<std::int32_t>(ADay), FVertretungsplaninfos,
                           Absence, Substitution, Supervision, AStart, AEnd)) {
    return;
  }
  // The supervision itself is the key when there is one, so it is recognised again even if a later
  // window finds it with another substitution. The cast gives both branches a common pointer type.
  const TTesselDataObject* const Key =
      Supervision != nullptr ? static_cast<const TTesselDataObject*>(Supervision) : Substitution;
  // An absence alone gives no key and no box.
  if (Key == nullptr ||
      std::find(AufsichtsLog.begin(), AufsichtsLog.end(), Key) != AufsichtsLog.end()) {
    return;
  }
  // Logged before the text is written, so the overlapping windows of later cells find the entry
  // and stay silent.
  AufsichtsLog.push_back(Key);
  const UString Text = HTMLEscape(GetSupervisionText(&S, Supervision, Substitution, true, Absence));
  // Only a box in a wider cell gets a numbered id, such as "super1"; the count goes up for these
  // boxes alone and starts anew with each page.
  if (ASpan == 1) {
    FHtmlText.Add(u"<div class=\"super\">" + Text + u"</div>");
  } else {
    ++SupervisionID;
    FHtmlText.Add(u"<div id=\"super" + IntToStr(SupervisionID) + u"\" class=\"super\">" + Text +
                  u"</div>");
  }
}

} // namespace velora
