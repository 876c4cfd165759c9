// Start-up services of the user-interface units: the graphics library's start
// and stop around the program's lifetime, and the date formats that report
// page headers and footers offer.
//
// Qt needs no graphics library started beside it, so the start and the stop
// only keep the token the programs hand back. The report date formats are
// filled by a routine registered at start-up and called once, when the list is
// first asked for.
#pragma once

#include "foundation/TesselStringList.h"
#include "foundation/TesselText.h"

#include <array>
#include <cstdint>

namespace velora {

// Starts the graphics library (nothing to do here); the token is not zero.
std::uintptr_t StartupGdiPlus();
// Stops it again (nothing to do here).
void ShutdownGdiPlus(std::uintptr_t AToken);
// The token of the running program's start (0 before InitializeTesselGdiPlus).
std::uintptr_t GdiPlusToken();

// The nine date formats of report headers and footers, in their order.
inline constexpr std::array<UStringView, 9> ReportDateFormats{
    u"dd.MM.yyyy", u"dddd, dd. MMMM yyyy", u"dd.MM.yy", u"yyyy-MM-dd", u"d-MMM-yy",
    u"MMMM yyyy",  u"d MMMM yyyy",         u"MMMM yy",  u"MMM-yy"};

// Empties the list and adds the nine formats in order.
void FillReportDateFormats(TStrings& AList);

// What the report printing fills its list of date formats with.
using TReportDateFormatsFill = void (*)(TStrings& AList);
void RegisterReportDateFormatsFill(TReportDateFormatsFill AFill);
// The list of date formats, filled by the registered routine when first asked
// for (empty without one).
const TStrings& ReportPrintingDateFormats();

// The program's start and end: the graphics library's start (kept token) and
// the registration of FillReportDateFormats; then its stop.
void InitializeTesselGdiPlus();
void FinalizeTesselGdiPlus();

} // namespace velora
