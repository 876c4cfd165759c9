// The published colours and the colour rules of timetable cells.
//
//   TVELColors         the twelve display colours of published plans, a plain
//                      value: the exporters of a request read the one their
//                      request was given, nothing is shared or changed
//   TVELColorsStorage  the colours file ("velora.colors"): a data storage in
//                      the XML form whose twelve values are integers under
//                      their keys; the server only reads it
//   LoadColors         the start-up: the file of the installation paths, or
//                      the defaults when it is missing or fails to load
//
// Plan colours are plain routines on the platform's colour values (red in the
// low byte, then green and blue; VELNoColor, VELWindowColor and the other
// system colours as in VELPublishHelpers.h).
#pragma once

#include "dataobjects/TesselDataStorage.h"
#include "foundation/TesselSysDates.h"
#include "foundation/TesselText.h"
#include "model/VELDataObjects.h"
#include "platform/Graphics.h"
#include "publishing/VELPublishHelpers.h"
#include "server/VELPaths.h"

#include <span>

namespace velora {

class TVELPlaneintrag;
class TVELPlanobjekt;
class TVELTermin;

// --- Shades -------------------------------------------------------------------------------------

// Hue, luminance and saturation on the scale 0..240 (hue 160 for greys), by
// the classic integer conversion; only the low three bytes of the colour count.
struct TVELHLS {
  int Hue = 0;
  int Luminance = 0;
  int Saturation = 0;
};
TVELHLS ColorRGBToHLS(TColor AColor);
// The RGB colour of HLS values (hue taken modulo 240, luminance and saturation
// limited to 0..240).
TColor ColorHLSToRGB(TVELHLS AValue);
// The colour (ColorToRGB) with ALuminance added to its luminance: a negative
// amount gives a darker shade. GetShadowColor(15850445, -50) is 14327930
// (#7AA0DA).
TColor GetShadowColor(TColor AColor, int ALuminance);

// --- The published colours ------------------------------------------------------------------------

struct TVELColors {
  TColor BackgroundColor = 15850445; // #CDDBF1
  TColor EventColor = clWhite;
  TColor SupervisionColor = 5666849;       // #217856
  TColor SupervisionChangeColor = 3937500; // #DC143C
  TColor LessonChangeColor = 3937500;
  TColor HeaderBgColor = GetShadowColor(15850445, -50); // #7AA0DA
  TColor RoomChangeColor = 5737262;        // #2E8B57
  TColor MessageColor = 8454143;           // #FFFF80
  TColor AdditionalLessonColor = 16737792; // #0066FF
  TColor AbsenceColor = 3937500;
  TColor TodayColor = 9424127;        // #FFCC8F
  TColor TodayHeaderColor = 12741377; // #016BC2

  friend bool operator==(const TVELColors&, const TVELColors&) = default;
};

// One stored colour: its key in the file and its field.
struct TVELColorKey {
  UStringView Key;
  TColor TVELColors::*Field;
};
// The twelve keys in the order of the file: "backgroundColor", "eventColor",
// "supervisionColor", "supervisionChangeColor", "lessonChangeColor",
// "headerBgColor", "roomChangeColor", "messageColor", "additionalLessonColor",
// "absenceColor", "todayColor", "todayHeaderColor".
std::span<const TVELColorKey> VELColorKeys();

class TVELColorsStorage : public TTesselDataStorage {
  VELORA_DATA_CLASS_BODY(TVELColorsStorage, TTesselDataStorage, u"TVELColors", u"TVELColors")
public:
  const TVELColors& Colors() const noexcept { return FColors; }
  // Change (Modified) when the colours differ.
  void SetColors(const TVELColors& AValue);

  // The storage's own values, then the twelve colours as LongInt under their
  // keys (VELColorKeys), always written; reading takes the value the storage
  // holds for a missing key, so a file that lacks a colour keeps it.
  void DefineDataProperties(TTesselDataProperties& AProperties) override;

protected:
  // With the process-wide installation paths.
  TVELColorsStorage();
  // The file is the paths' ColorsFile.
  explicit TVELColorsStorage(const TVELInstallationPaths& APaths);

  UString GetDefaultFileName() const override { return FDefaultFileName; }

private:
  UString FDefaultFileName;
  TVELColors FColors;
};

// The colours of the paths' ColorsFile. A missing file gives the defaults; so
// does a file that fails to load, and then the file and the reader's message
// are logged as a warning in VELPublishingLogNamespace.
TVELColors LoadColors(const TVELInstallationPaths& APaths);

// --- Plan colours -----------------------------------------------------------------------------------

// White when the colour is dark, else ATextColor. Dark: with red r, green g
// and blue b of the value as stored (a system colour is not converted),
// r / 256 * 2.5 + g / 256 * 6.25 + b / 256 * 1.25 in single precision is
// below 6.
TColor GetContrastTextColor(TColor AColor, TColor ATextColor);
// The colour unchanged when it is 0, VELNoColor or VELWindowColor, else
// GetShadowColor(AColor, ALuminance).
TColor GetDarkerColor(TColor AColor, int ALuminance);
// The colour unless it is VELNoColor or VELWindowColor, then ADefault.
TColor ColorOrDefault(TColor AColor, TColor ADefault);
// ColorOrDefault of the colour of the subject of the lesson's event; ADefault
// without lesson, event or subject.
TColor GetFachColor(const TVELTermin* ALesson, TColor ADefault);
// GetFachColor when the subject colours the background (Hintergrundfarbe),
// else ADefault.
TColor GetFachBackgroundColor(const TVELTermin* ALesson, TColor ADefault);
// The lesson's colour by its plan's lesson colour mode (Terminfarbe), where F
// is GetFachBackgroundColor(ALesson, ADefault):
//   0  ADefault
//   1  GetFachColor
//   2  with classes of the event: ColorOrDefault(GetFachBackgroundColor(
//      lesson, colour of the first class), ADefault); without classes F
//   3  the same with the lesson's first teacher
//   4  the same with the lesson's first room
//   5  ColorOrDefault of the colour of the event's time window and ADefault;
//      ADefault without a window
//   any other mode: F.
// So a subject that colours the background wins over the class, teacher or
// room colour. A lesson outside a plan gives ADefault.
TColor GetTerminColor(const TVELTermin* ALesson, TColor ADefault);
// GetTerminColor of the entry's lesson; ADefault without one.
TColor GetPlaneintragColor(const TVELPlaneintrag& AEntry, TColor ADefault);
// White for a changed entry (Geaendert); else GetPlaneintragColor when
// AUseColors, else ADefault.
TColor GetPlaneintragBackground(const TVELPlaneintrag& AEntry, TColor ADefault, bool AUseColors);
// The colour and text of a changed cell. AText is emptied and AColor set to
// VELNoColor; an unchanged entry (Geaendert) then gives false and leaves
// ATextColor alone. For a changed one AColor is
//   a message:                  ColorOrDefault(GetDarkerColor(8454143, -50),
//                               VELNoColor), the fixed light yellow darkened
//                               (#FFFF15), whatever the colours say;
//   else modified today (by AClock, local date): 8721863 (#C71585);
//   else a room change:         ColorOrDefault(GetDarkerColor(
//                               AColors.RoomChangeColor, -50), VELNoColor);
//   else                        2493838 (#8E0D26);
// AText the change's state text for the object (GetAenderungStatusCaption
// when AKurz, else GetAenderungStatusText in the object's plan, or the
// change's plan without an object), ATextColor GetContrastTextColor(AColor,
// black). True when the text is not empty.
bool GetChangeColor(const TVELPlanobjekt* AnObject, const TVELPlaneintrag& AEntry, bool AKurz,
                    const TVELColors& AColors, const TTesselClock& AClock, TColor& AColor,
                    TColor& ATextColor, UString& AText);

} // namespace velora
