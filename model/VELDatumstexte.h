// The texts in which timetable pages, substitution lists and exports show
// dates, periods, durations, lesson weeks and lesson dates.
//
// Dates are formatted with the German settings (GermanFormatSettings: "Mo",
// "Januar", "dd.mm.yyyy"), never with the process locale. Patterns follow
// FormatDateTime: "dd" day, "mm" month (minutes after "hh"), "yyyy" year,
// "ddd" short day name. Patterns that come from the plan's settings or from a
// language file go through the type-checked Format and FormatDateTime only: a
// bad one raises EConvertError.
//
// Plain routines that only read the plan, under its read lock.
#pragma once

#include "foundation/TesselResources.h"
#include "model/VELTypes.h"

#include <cstdint>

namespace velora {

class TVELAbstrakterTermin;
class TVELPlan;
class TVELStammobjekt;
class TVELTermin;
class TVELZeitrahmen;

VELORA_RESOURCESTRING(SVELBis, u"bis");
// The short word after a number of days.
VELORA_RESOURCESTRING(SVELTage, u"T");
// Between hours and minutes of a duration.
VELORA_RESOURCESTRING(SVELStundenMinutenTrenner, u":");
VELORA_RESOURCESTRING(SVELWocheFormat, u"%d. Woche %d");
VELORA_RESOURCESTRING(SVELAlleWochen, u"Alle Wochen");
VELORA_RESOURCESTRING(SVELEinmalig, u"Einmalig");
VELORA_RESOURCESTRING(SVELJedeWoche, u"Jede Woche");
VELORA_RESOURCESTRING(SVELDieseWoche, u"Diese");
// Date patterns of a span's ends (FormatDateTime).
VELORA_RESOURCESTRING(SVELZeitraumDatum, u"dd.mm.yyyy ddd");
VELORA_RESOURCESTRING(SVELZeitraumDatumZeit, u"dd.mm.yyyy ddd hh:mm");

// --- Dates and times --------------------------------------------------------------------------

// "ddd dd.mm.yyyy"; empty for 0.
UString FormatDatum(TVELDateTime D);
// "hh:mm" when the hour or the minute is not 0, else empty.
UString FormatZeit(TVELDateTime D);
// "hh:mm" when D has a time of day, else empty.
UString FormatUhrzeit(TVELDateTime D);
// FormatDatum(AStart), and " bis " with FormatDatum(AEnde) when AEnde is later.
UString FormatDatumBis(TVELDateTime AStart, TVELDateTime AEnde);
// "dd.mm." with ADateOnly; "dd.mm. ddd" at midnight; otherwise
// "dd.mm. ddd " and the default frame's row name at D, with AWithTime and
// " hh:mm" after it.
UString FormatPlanDatum(const TVELPlan& APlan, bool ADateOnly, bool AWithTime, TVELDateTime D);
// The two times of day joined by "-".
UString FormatZeitspanne(TVELDateTime AStart, TVELDateTime AEnde);
// A span from date and time to date and time, each end only as far as it
// says something new: "07.09.2026 Mo 08:00-09:00", "07.09.2026 Mo" for the
// whole Monday.
UString FormatZeitraum(TVELDateTime AStart, TVELDateTime AEnde);
// The same without years: "07.09. Mo 08:00-09:00".
UString FormatKalenderZeitraum(TVELDateTime AStart, TVELDateTime AEnde);
// The span of an appointment with the row names of AnObject's time frame
// (none without object); a start without date shows AWeekday's short name.
UString FormatTerminZeitraum(const TVELStammobjekt* AnObject, TVELDay AWeekday, TVELDateTime AStart,
                             TVELDateTime AEnde);
// FormatTerminZeitraum of the appointment, AStart and AEnde standing in for
// its own times unless 0; a weekly appointment shows times of day only.
// Empty for an unscheduled appointment.
UString GetTerminZeitraumText(const TVELStammobjekt* AnObject,
                              const TVELAbstrakterTermin& AnAppointment, TVELDateTime AStart,
                              TVELDateTime AEnde);
// --- Durations --------------------------------------------------------------------------------

// The value with thousands separators and ADecimals decimals; up to three
// (without trailing zeros) when ADecimals < 1.
UString FormatZahl(std::int32_t ADecimals, double AValue);
// Minutes as lessons (AUnit 0), whole minutes (AUnit 2) or days, hours and
// minutes (any other AUnit, and lessons that do not come out whole when
// ARoundCheck asks for it, or when a lesson has no minutes). Minutes round
// half to even, as the platform's rounding did.
UString FormatMinuten(const TVELPlan& APlan, bool AEmptyForZero, std::int32_t AUnit,
                      double AMinutes, const TVELZeitrahmen* AFrame, std::int32_t ADecimals,
                      bool ARoundCheck);
UString FormatDauer(const TVELPlan& APlan, TVELDateTime AStart, TVELDateTime AEnde);
UString FormatLektionen(const TVELPlan& APlan, std::int32_t AUnit, double AUnits);
// The days from AStart to AEnde, both counted (at least 1), and "T".
UString FormatTage(TVELDateTime AStart, TVELDateTime AEnde);

// --- Weeks ------------------------------------------------------------------------------------

// The calendar week of plan week AWeek.
UString GetKalenderwocheText(const TVELPlan& APlan, std::int32_t AWeek);
// "<calendar week>. Woche <year>"; "Alle Wochen" for week 0.
UString GetWocheText(const TVELPlan& APlan, std::int32_t AWeek);
// The calendar weeks of the set, runs of three or more as "first-last":
// plan weeks 1, 2, 3, 5, 7, 8 give "36-38,40,42,43". Empty for the empty set
// and for every week.
UString GetWochenListeText(const TVELPlan& APlan, TVELWeeks AWeeks);
// "Einmalig" when the lesson does not repeat, "Jede Woche" for every week,
// else the week list of the effective weeks, with AWithPrefix put into the
// settings' WochenPrefix (taken as it is when that is empty).
UString GetWochenText(const TVELPlan& APlan, bool AReoccur, TVELWeeks AWeeks, bool AWithPrefix);
// D formatted with AFormat, its first "W" replaced by the calendar week.
UString FormatWochenDatum(const TVELTermin& ALesson, UStringView AFormat, TVELDateTime D);
} // namespace velora
