/*
 * Turns dates, spans, durations and week sets into German display text. Dates pass through Fmt,
 * which pins the German settings, so the machine's locale plays no part. Spans are built one end
 * at a time and put together with JoinNonEmpty, which drops the separator when an end has nothing
 * new to say. FormatDauer and FormatLektionen both come down to FormatMinuten, and GetWochenText
 * builds on GetWochenListeText, which takes its numbers from GetKalenderwocheText. Nothing is kept
 * between calls.
 */
#include "model/VELDatumstexte.h"

#include "foundation/TesselStrUtils.h"
#include "model/VELEinstellungen.h"
#include "model/VELPlan.h"
#include "model/VELTermin.h"
#include "model/VELZeitfunktionen.h"
#include "model/VELZeitrahmen.h"

#include <cmath>

namespace velora {

namespace {

// The German settings: dates never follow the process locale.
UString Fmt(UStringView APattern, TVELDateTime D) {
  return FormatDateTime(APattern, D, GermanFormatSettings());
}

UString IntText(std::int64_t AValue) {
  return Format(u"%d", {AValue});
}

// Half to even, as the platform's Round did.
double RoundHalfEven(double AValue) {
  // nearbyint follows the current floating-point rounding mode, so ties go to even only while that
  // is at its default: 2.5 gives 2 and 3.5 gives 4.
  return std::nearbyint(AValue);
}

bool SameDate(TVELDateTime A, TVELDateTime B) {
  return VELDateOf(A) == VELDateOf(B);
}

// The span texts of FormatZeitraum and FormatKalenderZeitraum.
UString SpanText(TVELDateTime AStart, TVELDateTime AEnde, UStringView ADate,
                 UStringView ADateTime) {
  const UString StartPart = Fmt(IsMidnight(AStart) ? ADate : ADateTime, AStart);
  UString EndPart;
  // An end at midnight is exclusive, so the day before it is the last one shown: Monday 00:00 to
  // Wednesday 00:00 ends with Tuesday. If that day is the start's own, as for Monday 00:00 to
  // Tuesday 00:00, the end stays empty.
  if (IsMidnight(AEnde) && !SameDate(AEnde - 1, AStart)) {
    EndPart = Fmt(ADate, AEnde - 1);
  } else if (!IsMidnight(AEnde) && SameDate(AEnde, AStart)) {
    EndPart = Fmt(u"hh:mm", AEnde);
  } else if (IsMidnight(AEnde) || SameDate(AEnde, AStart)) {
    // Midnight after the start's day: the start's date says it all.
  } else {
    EndPart = Fmt(ADateTime, AEnde);
  }
  return JoinNonEmpty(StartPart, EndPart, u"-");
}

} // namespace

// --- Dates and times
// --------------------------------------------------------------------------

UString FormatDatum(TVELDateTime D) {
  return D == 0 ? UString() : Fmt(u"ddd dd.mm.yyyy", D);
}

UString FormatZeit(TVELDateTime D) {
  return IsMidnight(D) ? UString() : Fmt(u"hh:mm", D);
}

UString FormatUhrzeit(TVELDateTime D) {
  return VELHasTimeOfDay(D) ? Fmt(u"hh:mm", D) : UString();
}

UString FormatDatumBis(TVELDateTime AStart, TVELDateTime AEnde) {
  UString Result = FormatDatum(AStart);
  if (AEnde > AStart) {
    Result += u" " + LoadResString(SVELBis) + u" " + FormatDatum(AEnde);
  }
  return Result;
}

UString FormatPlanDatum(const TVELPlan& APlan, bool ADateOnly, bool AWithTime, TVELDateTime D) {
  if (ADateOnly) {
    return Fmt(u"dd.mm.", D);
  }
  // Midnight stands for a day without a time, so no frame row is looked up and AWithTime has no
  // effect.
  if (IsMidnight(D)) {
    return Fmt(u"dd.mm. ddd", D);
  }
  UString Result = Fmt(u"dd.mm. ddd ", D) + GetTimeFrameRowName(APlan.DefaultZeitrahmen(), D);
  if (AWithTime) {
    Result = JoinNonEmpty(Result, Fmt(u"hh:mm", D), u" ");
  }
  return Result;
}

// When just one of the two has a time of day, it stands alone without the dash.
UString FormatZeitspanne(TVELDateTime AStart, TVELDateTime AEnde) {
  return JoinNonEmpty(FormatUhrzeit(AStart), FormatUhrzeit(AEnde), u"-");
}

UString FormatZeitraum(TVELDateTime AStart, TVELDateTime AEnde) {
  return SpanText(AStart, AEnde, LoadResString(SVELZeitraumDatum),
                  LoadResString(SVELZeitraumDatumZeit));
}

UString FormatKalenderZeitraum(TVELDateTime AStart, TVELDateTime AEnde) {
  return SpanText(AStart, AEnde, u"dd.mm. ddd", u"dd.mm. ddd hh:mm");
}

UString FormatTerminZeitraum(const TVELStammobjekt* AnObject, TVELDay AWeekday, TVELDateTime AStart,
                             TVELDateTime AEnde) {
  if (AStart == 0) {
    return UString();
  }
  const UString RowName =
      AnObject != nullptr ? GetTimeFrameRowName(AnObject->Timeframe(), AStart) : UString();
  UString Result;
  if (!VELHasTimeOfDay(AStart)) {
    Result = JoinNonEmpty(Fmt(u"dd.mm. ddd", AStart), RowName, u"-");
  } else if (AWeekday != TVELDay::velNoDay) {
    // A start that is only a time of day, as GetTerminZeitraumText passes for weekly appointments,
    // has date 0. Formatting that would print a day unrelated to the appointment, so AWeekday
    // supplies the name.
    const UString Day =
        VELDateOf(AStart) != 0 ? Fmt(u"dd.mm. ddd", AStart) : GetShortDayName(AWeekday);
    Result = JoinNonEmpty(Day, RowName, u"-") + u" " + Fmt(u"hh:mm", AStart);
  } else {
    Result = JoinNonEmpty(Fmt(u"ddd", AStart), RowName, u"-") + u" " + Fmt(u"hh:mm", AStart);
  }
  if (VELHasTimeOfDay(AEnde)) {
    Result = JoinNonEmpty(Result, Fmt(u"hh:mm", AEnde), u"-");
  }
  return Result;
}

UString GetTerminZeitraumText(const TVELStammobjekt* AnObject,
                              const TVELAbstrakterTermin& AnAppointment, TVELDateTime AStart,
                              TVELDateTime AEnde) {
  if (!AnAppointment.Scheduled()) {
    return UString();
  }
  TVELDateTime Start = AStart != 0 ? AStart : AnAppointment.Start();
  TVELDateTime Ende = AEnde != 0 ? AEnde : AnAppointment.Ende();
  if (AnAppointment.Reoccur()) {
    // Dropping the date makes FormatTerminZeitraum name the weekday; a date would point to just
    // one of the repeated occurrences. Times given by the caller are cut in the same way.
    Start = VELTimeOf(Start);
    Ende = VELTimeOf(Ende);
  }
  return FormatTerminZeitraum(AnObject, AnAppointment.Wochentag(), Start, Ende);
}

// --- Durations
// --------------------------------------------------------------------------------

UString FormatZahl(std::int32_t ADecimals, double AValue) {
  const TFormatSettings& Settings = GermanFormatSettings();
  if (ADecimals >= 1) {
    return FloatToStrF(AValue, TFloatFormat::ffNumber, 18, ADecimals, Settings);
  }
  // "#,##0.###": up to three decimals, without trailing zeros.
  UString Text = FloatToStrF(AValue, TFloatFormat::ffNumber, 18, 3, Settings);
  // The separator test keeps the loop off whole numbers, where it would turn 100 into 1. 1234.5
  // comes as "1.234,500" and leaves as "1.234,5"; 2 comes as "2,000" and leaves as "2".
  if (Text.find(Settings.DecimalSeparator) != UString::npos) {
    while (!Text.empty() && Text.back() == u'0') {
      Text.pop_back();
    }
    if (!Text.empty() && Text.back() == Settings.DecimalSeparator) {
      Text.pop_back();
    }
  }
  // A small negative value such as -0.0001 can round to "-0,000", which the stripping above cuts
  // down to "-0".
  if (Text == u"-0") {
    Text = u"0";
  }
  return Text;
}

UString FormatMinuten(const TVELPlan& APlan, bool AEmptyForZero, std::int32_t AUnit,
                      double AMinutes, const TVELZeitrahmen* AFrame, std::int32_t ADecimals,
                      bool ARoundCheck) {
  // Zero is settled before the unit is looked at, so it reads as a plain number and not as "0:00".
  if (AMinutes == 0) {
    return AEmptyForZero ? UString() : FormatZahl(ADecimals, 0);
  }
  if (AUnit == 2) {
    return IntText(static_cast<std::int64_t>(RoundHalfEven(AMinutes)));
  }
  if (AUnit == 0) {
    const double PerLesson =
        AFrame != nullptr ? AFrame->MinutenProStd() : APlan.Einstellungen().MinProDefaultStd();
    // Without minutes per lesson (a file may hold 0) the hours form follows.
    if (PerLesson > 0) {
      const double Units = AMinutes / PerLesson;
      const bool Whole = Units == std::trunc(Units);
      // With ARoundCheck, whole minutes that do not fill whole lessons go on to the hours form: at
      // 45 minutes a lesson, 90 gives "2" but 60 gives "1:00". Fractional minutes stay with
      // lessons, so 22.5 gives "0,5".
      if (!(ARoundCheck && !Whole && AMinutes == std::trunc(AMinutes))) {
        return FormatZahl(ADecimals, Units);
      }
    }
  }
  const auto M = static_cast<std::int64_t>(RoundHalfEven(AMinutes));
  // 1500 minutes split into 1 day and a rest of 60, shown as "1T 1:00"; exactly 1440 leaves no
  // rest and gives "1T".
  const std::int64_t Days = M < 1440 ? 0 : M / 1440;
  const std::int64_t Rest = M < 1440 ? M : M % 1440;
  const std::int64_t Hours = Rest / 60;
  const std::int64_t Mins = Rest % 60;
  UString Result;
  if (Days != 0) {
    Result = IntText(Days) + LoadResString(SVELTage);
  }
  if (Hours != 0 || Mins != 0) {
    Result = JoinNonEmpty(Result, IntText(Hours), u" ");
    Result =
        JoinNonEmpty(Result, Format(u"%.2d", {Mins}), LoadResString(SVELStundenMinutenTrenner));
  }
  return Result;
}

UString FormatDauer(const TVELPlan& APlan, TVELDateTime AStart, TVELDateTime AEnde) {
  return FormatMinuten(APlan, false, 0, GetMinutesBetween(AStart, AEnde), nullptr, 0, true);
}

UString FormatLektionen(const TVELPlan& APlan, std::int32_t AUnit, double AUnits) {
  // The check is off here, so one and a third lessons stay a decimal number instead of turning
  // into hours.
  return FormatMinuten(APlan, false, AUnit, LektionenToMinutes(APlan, AUnits), nullptr,
                       APlan.Einstellungen().Nachkommastellen(), false);
}

UString FormatTage(TVELDateTime AStart, TVELDateTime AEnde) {
  std::int64_t StartMSecs = 0, EndMSecs = 0;
  std::int64_t Days = 0;
  if (TryDateTimeToMSecs(AStart, StartMSecs) && TryDateTimeToMSecs(AEnde, EndMSecs)) {
    // The absolute difference makes the order of the two dates irrelevant. From 07.09. 00:00 to
    // 09.09. 00:00 it is 2, shown as "3T". A date that cannot be converted leaves Days at 0 and
    // gives "1T".
    Days = std::llabs(EndMSecs - StartMSecs) / MSecsPerDay;
  }
  return IntText(Days + 1) + LoadResString(SVELTage);
}

// --- Weeks
// ------------------------------------------------------------------------------------

UString GetKalenderwocheText(const TVELPlan& APlan, std::int32_t AWeek) {
  return IntText(GetKalenderwoche(AWeek, APlan.Einstellungen().StundenplanZeitraumVon()));
}

UString GetWocheText(const TVELPlan& APlan, std::int32_t AWeek) {
  if (AWeek == 0) {
    return LoadResString(SVELAlleWochen);
  }
  return Format(LoadResString(SVELWocheFormat),
                {GetKalenderwoche(AWeek, APlan.Einstellungen().StundenplanZeitraumVon()),
                 GetPlanwochenJahr(APlan, AWeek)});
}

UString GetWochenListeText(const TVELPlan& APlan, TVELWeeks AWeeks) {
  UString Result;
  if (AWeeks.IsEmpty() || AWeeks == TVELWeeks::All()) {
    return Result;
  }
  // A set holds weeks up to 56 only, however long the period.
  const std::int32_t Last = std::min(GetPlanwochenAnzahl(APlan), TVELWeeks::MaxNumber);
  for (std::int32_t N = 1; N <= Last; ++N) {
    if (!AWeeks.Contains(N)) {
      continue;
    }
    // Starts a run. At N = 1 the result is still empty, so week 0 is not looked up.
    if (Result.empty() || !AWeeks.Contains(N - 1)) {
      Result = JoinNonEmpty(Result, GetKalenderwocheText(APlan, N), u",");
    } else if (N != Last && AWeeks.Contains(N + 1)) {
      // Inside a run.
    } else if (N == 2 || !AWeeks.Contains(N - 2)) {
      // A run of two ends with a comma: for weeks 7 and 8, week 6 is absent. N == 2 is tested
      // first, again to keep week 0 out of the lookup.
      Result = JoinNonEmpty(Result, GetKalenderwocheText(APlan, N), u",");
    } else {
      // A longer run ends with a dash: at week 3 of 1, 2, 3, week 1 is in the set and week 2 was
      // passed over.
      Result = JoinNonEmpty(Result, GetKalenderwocheText(APlan, N), u"-");
    }
  }
  return Result;
}

UString GetWochenText(const TVELPlan& APlan, bool AReoccur, TVELWeeks AWeeks, bool AWithPrefix) {
  if (!AReoccur) {
    return LoadResString(SVELEinmalig);
  }
  if (IsJedeWoche(APlan, AWeeks)) {
    return LoadResString(SVELJedeWoche);
  }
  const UString List = GetWochenListeText(APlan, GetEffektiveWochen(APlan, AWeeks));
  const UString& Prefix = APlan.Einstellungen().WochenPrefix();
  if (AWithPrefix && !Prefix.empty()) {
    // The prefix is a Format pattern with the list as its one text argument: "[KW %s]" and "36-38"
    // give "[KW 36-38]".
    return Format(Prefix, {List});
  }
  return List;
}

UString FormatWochenDatum(const TVELTermin& ALesson, UStringView AFormat, TVELDateTime D) {
  UString Pattern(AFormat);
  const std::size_t W = Pattern.find(u'W');
  if (W != UString::npos) {
    const TVELPlan* const Plan = ALesson.Plan();
    const UString Week =
        Plan != nullptr ? GetKalenderwocheText(*Plan, GetWochenNummer(*Plan, D)) : UString();
    // The number goes in before the date is formatted, so the remaining pattern letters still
    // work. A second "W" stays as it is, and without a plan the first one is just removed.
    Pattern.replace(W, 1, Week);
  }
  return Fmt(Pattern, D);
}

} // namespace velora
