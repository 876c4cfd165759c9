/*
 * Shades colours, stores the published ones and picks the cell colours of a timetable.
 * GetShadowColor is a round trip in integer arithmetic: to hue, luminance and saturation, a
 * luminance step, and back. LoadColors fills a TVELColorsStorage through the table of VELColorKeys
 * and hands out a plain copy, so readers share no state with the storage. The plan colour rules
 * pass a fallback colour down from entry to lesson to subject, class, teacher, room or time
 * window. Changed entries leave that path: their background is white, and GetChangeColor chooses
 * their colour and text.
 */
#include "publishing/VELColors.h"

#include "foundation/TesselFilePath.h"
#include "foundation/TesselFormat.h"
#include "foundation/TesselLogs.h"
#include "model/VELAenderung.h"
#include "model/VELAenderungssuche.h"
#include "model/VELEinstellungen.h"
#include "model/VELFach.h"
#include "model/VELKlasse.h"
#include "model/VELLehrer.h"
#include "model/VELPlan.h"
#include "model/VELPlaneintrag.h"
#include "model/VELPlaneintragTexte.h"
#include "model/VELRaum.h"
#include "model/VELTermin.h"
#include "model/VELVeranstaltung.h"
#include "model/VELZeitraum.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>

namespace velora {

namespace {

// Divisible by 12, so the sector bounds 40, 80, 120 and 160 and the rounding term 20 used below
// are exact integers.
constexpr int HLSMax = 240;
constexpr int RGBMax = 255;
// The hue of a grey.
constexpr int UndefinedHue = HLSMax * 2 / 3;

// The fixed colours of changed cells.
constexpr TColor MessageChangeBase = 8454143; // #FFFF80
// Red sits in the low byte, so the hex digits read backwards: 8721863 is 8515C7, which is #C71585
// in web order.
constexpr TColor TodayChangeColor = 8721863;  // #C71585
constexpr TColor OtherChangeColor = 2493838;  // #8E0D26
constexpr int ChangeShade = -50;

int RedOf(std::uint32_t AColor) {
  return static_cast<int>(AColor & 0xFF);
}
int GreenOf(std::uint32_t AColor) {
  return static_cast<int>((AColor >> 8) & 0xFF);
}
int BlueOf(std::uint32_t AColor) {
  return static_cast<int>((AColor >> 16) & 0xFF);
}

// One of red, green or blue (on the 0..240 scale) from the two magic values
// and a hue, which may lie a third of the circle outside 0..240.
int HueToRGB(int N1, int N2, int AHue) {
  // Callers pass a hue of 0..239 shifted by 80 either way, so -80..319 arrives here and a single
  // wrap is enough.
  if (AHue < 0) {
    AHue += HLSMax;
  }
  if (AHue > HLSMax) {
    AHue -= HLSMax;
  }
  // The first sixth of the circle climbs from N1 to N2, and the last branch before N1 falls back
  // the same way. Adding 20 before dividing by 40 rounds to nearest.
  if (AHue < HLSMax / 6) {
    return N1 + ((N2 - N1) * AHue + HLSMax / 12) / (HLSMax / 6);
  }
  if (AHue < HLSMax / 2) {
    return N2;
  }
  if (AHue < HLSMax * 2 / 3) {
    return N1 + ((N2 - N1) * (HLSMax * 2 / 3 - AHue) + HLSMax / 12) / (HLSMax / 6);
  }
  return N1;
}

int ToByte(int AValue) {
  // Rounds to nearest: 120 gives (30600 + 120) / 240 = 128.
  return std::clamp((AValue * RGBMax + HLSMax / 2) / HLSMax, 0, RGBMax);
}

// The colour of an object of the lesson by the lesson colour modes 2 to 4:
// the subject's when it colours the background, else the object's own.
TColor ObjectColor(const TVELTermin* ALesson, const TVELPlanobjekt* AnObject, TColor ADefault) {
  // The object's own colour goes in as the subject's fallback, so it also applies when the subject
  // has no usable colour. The outer call catches an object without one.
  return ColorOrDefault(GetFachBackgroundColor(ALesson, AnObject->Farbe()), ADefault);
}

void LogLoadFailure(UStringView AWhat, UStringView AFileName, UStringView AMessage,
                    UStringView AFallback) {
  LogManager().AddEntry(TTesselLogEventType::letWarning,
                        Format(u"The %s \"%s\" could not be loaded; %s: %s",
                               {AWhat, TTesselFilePath::GetFullPath(AFileName), AFallback, AMessage}),
                        VELPublishingLogNamespace);
}

} // namespace

// --- Shades -------------------------------------------------------------------------------------

TVELHLS ColorRGBToHLS(TColor AColor) {
  const auto RGB = static_cast<std::uint32_t>(AColor);
  const int R = RedOf(RGB);
  const int G = GreenOf(RGB);
  const int B = BlueOf(RGB);
  const int Max = std::max({R, G, B});
  const int Min = std::min({R, G, B});
  TVELHLS Result;
  // The mean of the largest and smallest channel on the 0..240 scale: #CDDBF1 has 241 and 205, so
  // (446 * 240 + 255) / 510 = 210.
  Result.Luminance = ((Max + Min) * HLSMax + RGBMax) / (2 * RGBMax);
  // Greys must leave here: Delta would be a zero divisor below, and so would Max + Min for black.
  if (Max == Min) {
    Result.Hue = UndefinedHue;
    return Result;
  }
  const int Delta = Max - Min;
  if (Result.Luminance <= HLSMax / 2) {
    Result.Saturation = (Delta * HLSMax + (Max + Min) / 2) / (Max + Min);
  } else {
    Result.Saturation =
        (Delta * HLSMax + (2 * RGBMax - Max - Min) / 2) / (2 * RGBMax - Max - Min);
  }
  // How far each channel lies below the maximum, as 0..40. For #CDDBF1 red gives 40, green 24 and
  // blue 0; blue is the maximum, so the hue is 160 + 24 - 40 = 144.
  const int RDelta = ((Max - R) * (HLSMax / 6) + Delta / 2) / Delta;
  const int GDelta = ((Max - G) * (HLSMax / 6) + Delta / 2) / Delta;
  const int BDelta = ((Max - B) * (HLSMax / 6) + Delta / 2) / Delta;
  if (R == Max) {
    Result.Hue = BDelta - GDelta;
  } else if (G == Max) {
    Result.Hue = HLSMax / 3 + RDelta - BDelta;
  } else {
    Result.Hue = HLSMax * 2 / 3 + GDelta - RDelta;
  }
  // The red sector is centred on 0, so a red with more blue than green comes out negative: -10
  // becomes 230.
  if (Result.Hue < 0) {
    Result.Hue += HLSMax;
  }
  if (Result.Hue > HLSMax) {
    Result.Hue -= HLSMax;
  }
  return Result;
}

TColor ColorHLSToRGB(TVELHLS AValue) {
  // The remainder of a negative number is negative in C++, hence the second step: -10 becomes 230,
  // and 240 becomes 0.
  const int Hue = ((AValue.Hue % HLSMax) + HLSMax) % HLSMax;
  const int Lum = std::clamp(AValue.Luminance, 0, HLSMax);
  const int Sat = std::clamp(AValue.Saturation, 0, HLSMax);
  int R = 0;
  int G = 0;
  int B = 0;
  if (Sat == 0) {
    // Without saturation the hue has no effect. This division truncates, unlike ToByte: luminance
    // 120 gives 127.
    R = G = B = std::clamp(Lum * RGBMax / HLSMax, 0, RGBMax);
  } else {
    // The highest and lowest channel values, with Lum as their mean. Hue 144, luminance 160 and
    // saturation 135 give 205 and 115; HueToRGB then yields 115, 151 and 205, which ToByte turns
    // into 122, 160 and 218 (#7AA0DA).
    const int Magic2 = Lum <= HLSMax / 2 ? (Lum * (HLSMax + Sat) + HLSMax / 2) / HLSMax
                                         : Lum + Sat - (Lum * Sat + HLSMax / 2) / HLSMax;
    const int Magic1 = 2 * Lum - Magic2;
    R = ToByte(HueToRGB(Magic1, Magic2, Hue + HLSMax / 3));
    G = ToByte(HueToRGB(Magic1, Magic2, Hue));
    B = ToByte(HueToRGB(Magic1, Magic2, Hue - HLSMax / 3));
  }
  return static_cast<TColor>(static_cast<std::uint32_t>(R) | static_cast<std::uint32_t>(G) << 8 |
                             static_cast<std::uint32_t>(B) << 16);
}

TColor GetShadowColor(TColor AColor, int ALuminance) {
  TVELHLS HLS = ColorRGBToHLS(ColorToRGB(AColor));
  // The sum may leave 0..240; ColorHLSToRGB limits it, so darkening an already dark colour ends at
  // black.
  HLS.Luminance += ALuminance;
  return ColorHLSToRGB(HLS);
}

// --- The published colours ------------------------------------------------------------------------

std::span<const TVELColorKey> VELColorKeys() {
  using C = TVELColors;
  // Static, because the returned span points into this table after the call ends. Reading and
  // writing both walk it, so a new colour needs just one entry here.
  static constexpr TVELColorKey Keys[] = {
      {u"backgroundColor", &C::BackgroundColor},
      {u"eventColor", &C::EventColor},
      {u"supervisionColor", &C::SupervisionColor},
      {u"supervisionChangeColor", &C::SupervisionChangeColor},
      {u"lessonChangeColor", &C::LessonChangeColor},
      {u"headerBgColor", &C::HeaderBgColor},
      {u"roomChangeColor", &C::RoomChangeColor},
      {u"messageColor", &C::MessageColor},
      {u"additionalLessonColor", &C::AdditionalLessonColor},
      {u"absenceColor", &C::AbsenceColor},
      {u"todayColor", &C::TodayColor},
      {u"todayHeaderColor", &C::TodayHeaderColor},
  };
  return Keys;
}

TVELColorsStorage::TVELColorsStorage() : TVELColorsStorage(InstallationPaths()) {}

TVELColorsStorage::TVELColorsStorage(const TVELInstallationPaths& APaths)
    : FDefaultFileName(APaths.ColorsFile) {}

void TVELColorsStorage::SetColors(const TVELColors& AValue) {
  // Setting equal colours does not mark the storage as changed.
  if (FColors != AValue) {
    FColors = AValue;
    Change();
  }
}

void TVELColorsStorage::DefineDataProperties(TTesselDataProperties& AProperties) {
  inherited::DefineDataProperties(AProperties);
  for (const TVELColorKey& Key : VELColorKeys()) {
    TColor& Field = FColors.*Key.Field;
    if (AProperties.IsReading()) {
      Field = AProperties.Reader()->ReadLongInt(Key.Key, Field);
    } else {
      AProperties.Writer()->WriteLongInt(Key.Key, Field);
    }
  }
}

TVELColors LoadColors(const TVELInstallationPaths& APaths) {
  const TTesselDataPtr<TVELColorsStorage> Storage = TVELColorsStorage::Create(APaths);
  UString Message;
  try {
    Storage->LoadFromFile();
    return Storage->Colors();
  } catch (const Exception& E) {
    Message = E.Message();
  } catch (const std::exception& E) {
    Message = FromUtf8(E.what());
  }
  LogLoadFailure(u"colours file", Storage->FileName(), Message, u"the default colours are used");
  // A fresh value instead of the storage's, which may already hold some keys read before the
  // failure.
  return TVELColors();
}

// --- Plan colours -----------------------------------------------------------------------------------

TColor GetContrastTextColor(TColor AColor, TColor ATextColor) {
  const auto Value = static_cast<std::uint32_t>(AColor);
  const float Brightness = static_cast<float>(RedOf(Value)) / 256.0f * 2.5f +
                           static_cast<float>(GreenOf(Value)) / 256.0f * 6.25f +
                           static_cast<float>(BlueOf(Value)) / 256.0f * 1.25f;
  return Brightness < 6.0f ? clWhite : ATextColor;
}

TColor GetDarkerColor(TColor AColor, int ALuminance) {
  // The two markers must come through unshaded, or a later ColorOrDefault could not recognise
  // them.
  if (AColor == 0 || AColor == VELNoColor || AColor == VELWindowColor) {
    return AColor;
  }
  return GetShadowColor(AColor, ALuminance);
}

TColor ColorOrDefault(TColor AColor, TColor ADefault) {
  return AColor == VELNoColor || AColor == VELWindowColor ? ADefault : AColor;
}

TColor GetFachColor(const TVELTermin* ALesson, TColor ADefault) {
  const TVELVeranstaltung* const Event = ALesson != nullptr ? ALesson->Veranstaltung() : nullptr;
  const TVELFach* const Subject = Event != nullptr ? Event->Fach() : nullptr;
  if (Subject == nullptr) {
    return ADefault;
  }
  return ColorOrDefault(Subject->Farbe(), ADefault);
}

TColor GetFachBackgroundColor(const TVELTermin* ALesson, TColor ADefault) {
  const TVELVeranstaltung* const Event = ALesson != nullptr ? ALesson->Veranstaltung() : nullptr;
  const TVELFach* const Subject = Event != nullptr ? Event->Fach() : nullptr;
  if (Subject == nullptr || !Subject->Hintergrundfarbe()) {
    return ADefault;
  }
  return ColorOrDefault(Subject->Farbe(), ADefault);
}

TColor GetTerminColor(const TVELTermin* ALesson, TColor ADefault) {
  const TVELPlan* const Plan = ALesson != nullptr ? ALesson->Plan() : nullptr;
  if (Plan == nullptr) {
    return ADefault;
  }
  // Computed before the event is looked at, which is fine because the call copes with a missing
  // event or subject.
  const TColor F = GetFachBackgroundColor(ALesson, ADefault);
  const TVELVeranstaltung* const Event = ALesson->Veranstaltung();
  switch (Plan->Einstellungen().Terminfarbe()) {
  case 0:
    return ADefault;
  case 1:
    return GetFachColor(ALesson, ADefault);
  case 2:
    // Classes come from the event, while teachers and rooms below come from the lesson itself.
    // Only the first of each list counts.
    if (Event != nullptr && !Event->Klassen().IsEmpty()) {
      return ObjectColor(ALesson, Event->Klassen().GetItem(0), ADefault);
    }
    return F;
  case 3:
    if (!ALesson->Lehrer().IsEmpty()) {
      return ObjectColor(ALesson, ALesson->Lehrer().GetItem(0), ADefault);
    }
    return F;
  case 4:
    if (!ALesson->Raeume().IsEmpty()) {
      return ObjectColor(ALesson, ALesson->Raeume().GetItem(0), ADefault);
    }
    return F;
  case 5:
    // Here a subject that colours the background has no say, unlike in modes 2 to 4.
    if (Event != nullptr && Event->Zeitraum() != nullptr) {
      return ColorOrDefault(Event->Zeitraum()->Farbe(), ADefault);
    }
    return ADefault;
  default:
    return F;
  }
}

TColor GetPlaneintragColor(const TVELPlaneintrag& AEntry, TColor ADefault) {
  if (AEntry.Termin() == nullptr) {
    return ADefault;
  }
  return GetTerminColor(AEntry.Termin(), ADefault);
}

TColor GetPlaneintragBackground(const TVELPlaneintrag& AEntry, TColor ADefault, bool AUseColors) {
  if (AEntry.Geaendert()) {
    return clWhite;
  }
  return AUseColors ? GetPlaneintragColor(AEntry, ADefault) : ADefault;
}

bool GetChangeColor(const TVELPlanobjekt* AnObject, const TVELPlaneintrag& AEntry, bool AKurz,
                    const TVELColors& AColors, const TTesselClock& AClock, TColor& AColor,
                    TColor& ATextColor, UString& AText) {
  // Both outputs are reset before the early return, so nothing from a previous cell remains in
  // them.
  AText.clear();
  AColor = VELNoColor;
  if (!AEntry.Geaendert()) {
    return false;
  }
  const TVELAenderung* const Change = AEntry.Aenderung();
  // The order of these tests decides: a message modified today keeps the message colour, and a
  // room change made today gets today's.
  if (Change != nullptr && Change->Is<TVELMitteilung>()) {
    AColor = ColorOrDefault(GetDarkerColor(MessageChangeBase, ChangeShade), VELNoColor);
  } else if (std::trunc(AEntry.Modified()) == std::trunc(LocalNow(AClock))) {
    AColor = TodayChangeColor;
  } else if (IsRaumaenderung(Change)) {
    // A configured colour that is either marker ends as VELNoColor, since GetDarkerColor passes it
    // on unshaded.
    AColor = ColorOrDefault(GetDarkerColor(AColors.RoomChangeColor, ChangeShade), VELNoColor);
  } else {
    AColor = OtherChangeColor;
  }
  if (AKurz) {
    AText = GetAenderungStatusCaption(AEntry, AnObject);
  } else {
    // Without an object or a change to supply a plan the text stays empty, and the result is
    // false.
    const TVELPlan* Plan = AnObject != nullptr ? AnObject->Plan() : nullptr;
    if (Plan == nullptr && Change != nullptr) {
      Plan = Change->Plan();
    }
    if (Plan != nullptr) {
      AText = GetAenderungStatusText(*Plan, AEntry, AnObject);
    }
  }
  ATextColor = GetContrastTextColor(AColor, clBlack);
  // The colours are already set even when this is false, so callers must go by the result and not
  // by AColor.
  return !AText.empty();
}

} // namespace velora
