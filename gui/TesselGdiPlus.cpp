/*
 * Keeps the start-up token and a list of report date formats that is filled on demand and outlives
 * FinalizeTesselGdiPlus, which clears only the token.
 */
#include "gui/TesselGdiPlus.h"

namespace velora {

namespace {

std::uintptr_t GToken = 0;
TReportDateFormatsFill GFill = nullptr;

struct TDateFormatList {
  TStringList List;
  bool Filled = false;
};

TDateFormatList& DateFormatList() {
  static TDateFormatList List;
  return List;
}

} // namespace

std::uintptr_t StartupGdiPlus() { return 1; }

void ShutdownGdiPlus(std::uintptr_t) {}

std::uintptr_t GdiPlusToken() { return GToken; }

void FillReportDateFormats(TStrings& AList) {
  AList.Clear();
  for (const UStringView Format : ReportDateFormats) {
    AList.Add(UString(Format));
  }
}

void RegisterReportDateFormatsFill(TReportDateFormatsFill AFill) {
  GFill = AFill;
  // Marks the shared list stale: the next request refills it in place, so references handed out
  // earlier see the new content.
  DateFormatList().Filled = false;
}

const TStrings& ReportPrintingDateFormats() {
  TDateFormatList& Formats = DateFormatList();
  if (!Formats.Filled) {
    // Set before the fill, so a nested request from inside the routine gets the list as it stands
    // instead of recursing.
    Formats.Filled = true;
    Formats.List.Clear();
    if (GFill != nullptr) {
      GFill(Formats.List);
    }
  }
  return Formats.List;
}

void InitializeTesselGdiPlus() {
  if (GToken == 0) {
    GToken = StartupGdiPlus();
  }
  RegisterReportDateFormatsFill(&FillReportDateFormats);
}

void FinalizeTesselGdiPlus() {
  if (GToken != 0) {
    ShutdownGdiPlus(GToken);
    GToken = 0;
  }
}

} // namespace velora
