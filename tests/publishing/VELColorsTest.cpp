/*
 * Checks the colour arithmetic and the choice of colours for plan pages: shades, conversion to
 * hue, luminance and saturation, text contrast, the XML colours file, and the colours of lessons,
 * entries and changes. Plain cases run tables of inputs against fixed results. The file cases
 * share a temporary folder, paths and a log capture; a case puts its file there, or leaves it out,
 * before it loads. The plan cases share a built plan with one fully assigned lesson and one that
 * has only a subject, and settings made on that plan stay in force for the rest of a case.
 */
#include "publishing/VELColors.h"

#include "model/VELPlaneintrag.h"
#include "model/VELPlaneintragTexte.h"
#include "model/VELZeitraum.h"

#include "TestClock.h"
#include "model/PlanBuilder.h"
#include "support/LogCapture.h"
#include "support/ScopedEnvironment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace velora {
namespace {

using namespace velora::modeltest;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// --- Shades -----------------------------------------------------------------------------------

TEST(VELColorsTest, ShadesOfThePublishedColours) {
  struct Case {
    TColor Color;
    int Luminance;
    TColor Expected;
  };
  // Colours hold blue in the high byte, so 0x0000FF is red. Luminance runs from 0 to 240 and the
  // amount is added to it: the grey has 120, less 50 leaves 70, and 70 * 255 / 240 cut to a whole
  // number is 74, or 0x4A. Red also has 120, so -200 and 200 run past the ends and are held there,
  // giving black and white.
  const Case Cases[] = {
      {15850445, -50, 14327930}, // the header background: #CDDBF1 to #7AA0DA
      {8454143, -50, 0x15FFFF},  // a message: #FFFF80 to #FFFF15
      {5737262, -50, 0x253C13},  // a room change: #2E8B57 to #133C25
      {0x0000FF, 0, 0x0000FF},
      {0x808080, -50, 0x4A4A4A}, // a grey stays grey
      {0x0000FF, -200, 0x000000},
      {0x0000FF, 200, 0xFFFFFF},
      {VELWindowColor, -50, 0xC9C9C9}, // a system colour by its default (white)
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(GetShadowColor(C.Color, C.Luminance), C.Expected) << C.Color << " " << C.Luminance;
  }
  // The default header background must stay the shade of the default background from the first
  // row.
  EXPECT_EQ(TVELColors().HeaderBgColor, 14327930);
}

TEST(VELColorsTest, HLSOfThePrimaries) {
  struct Case {
    TColor Color;
    int Hue, Luminance, Saturation;
  };
  // White and black have no hue of their own and both report 160, the same number as blue; only
  // the saturation of 0 tells them apart.
  const Case Cases[] = {
      {0x0000FF, 0, 120, 240},   {0x00FF00, 80, 120, 240}, {0xFF0000, 160, 120, 240},
      {0xFFFFFF, 160, 240, 0},   {0x000000, 160, 0, 0},    {0x00FFFF, 40, 120, 240},
  };
  for (const Case& C : Cases) {
    const TVELHLS HLS = ColorRGBToHLS(C.Color);
    EXPECT_EQ(HLS.Hue, C.Hue) << C.Color;
    EXPECT_EQ(HLS.Luminance, C.Luminance) << C.Color;
    EXPECT_EQ(HLS.Saturation, C.Saturation) << C.Color;
    EXPECT_EQ(ColorHLSToRGB(HLS), C.Color) << C.Color;
  }
}

TEST(VELColorsTest, ContrastTakesTheStoredBytes) {
  // The limit lies at about 6: one step less green, 0x90 to 0x8F, takes the sum from 6.01 to 5.98
  // and flips the text from the given dark colour to white. GetContrastTextColor reads the bytes
  // of a system colour as they stand, whereas GetShadowColor first turns VELWindowColor into
  // white.
  const std::pair<TColor, TColor> Cases[] = {
      {5666849, clWhite},      // the supervision colour, brightness about 3.67
      {15850445, 0x123456},    // the background, about 8.53
      {clWhite, 0x123456},     {clBlack, clWhite},
      {0x00FFFF, 0x123456},    // yellow
      {0xFF0000, clWhite},     // blue
      {0x0090FF, 0x123456},    // 2.49 + 3.52 = 6.01
      {0x008FFF, clWhite},     // 2.49 + 3.49 = 5.98
      {VELWindowColor, clWhite}, // not converted: its bytes are dark
  };
  for (const auto& [Color, Expected] : Cases) {
    EXPECT_EQ(GetContrastTextColor(Color, 0x123456), Expected) << Color;
  }
}

TEST(VELColorsTest, DarkerColourAndDefault) {
  // Black and the two values that stand for no colour come back unchanged, where GetShadowColor
  // would turn VELWindowColor into 0xC9C9C9.
  for (const TColor Kept : {0, VELNoColor, VELWindowColor}) {
    EXPECT_EQ(GetDarkerColor(Kept, -50), Kept);
  }
  EXPECT_EQ(GetDarkerColor(8454143, -50), 0x15FFFF);
  EXPECT_EQ(ColorOrDefault(VELNoColor, 7), 7);
  EXPECT_EQ(ColorOrDefault(VELWindowColor, 7), 7);
  // Zero is black, a real colour, and must not be taken for an unset one. Nor is each system
  // colour replaced: clWindowText stays.
  EXPECT_EQ(ColorOrDefault(0, 7), 0);
  EXPECT_EQ(ColorOrDefault(clWindowText, 7), clWindowText);
}

// --- The colours file ---------------------------------------------------------------------------

TEST(VELColorsTest, DefaultsInTheOrderOfTheFile) {
  const TVELColors Defaults;
  std::vector<std::pair<std::string, TColor>> Values;
  // Each key pairs an element name with a pointer to the member it fills. The vector keeps the
  // order of the keys, so a moved key fails the comparison as well as a changed default.
  for (const TVELColorKey& Key : VELColorKeys()) {
    Values.emplace_back(ToUtf8(Key.Key), Defaults.*Key.Field);
  }
  const std::vector<std::pair<std::string, TColor>> Expected = {
      {"backgroundColor", 15850445},      {"eventColor", 0xFFFFFF},
      {"supervisionColor", 5666849},      {"supervisionChangeColor", 3937500},
      {"lessonChangeColor", 3937500},     {"headerBgColor", 14327930},
      {"roomChangeColor", 5737262},       {"messageColor", 8454143},
      {"additionalLessonColor", 16737792}, {"absenceColor", 3937500},
      {"todayColor", 9424127},            {"todayHeaderColor", 12741377},
  };
  EXPECT_EQ(Values, Expected);
}

class VELColorsFileTest : public ::testing::Test {
protected:
  VELColorsFileTest() {
    RegisterTesselDataObjectsClasses();
    // Only the path is set here; no file exists until a case calls Write, which the case without a
    // file relies on.
    Paths.ColorsFile = FromUtf8(Folder.Path() + "/velora.colors");
  }

  void Write(const std::string& AText) const {
    // The unnamed stream closes at the end of the statement, so the text is on disk before the
    // next LoadColors.
    std::ofstream(ToUtf8(Paths.ColorsFile), std::ios::binary | std::ios::trunc) << AText;
  }
  std::string Read() const {
    std::ifstream In(ToUtf8(Paths.ColorsFile), std::ios::binary);
    std::ostringstream Text;
    Text << In.rdbuf();
    return Text.str();
  }

  TTempFolder Folder;
  TVELInstallationPaths Paths;
  TLogCapture Log{VELPublishingLogNamespace};
};

TEST_F(VELColorsFileTest, AFileWithOneKeyChangesThatColourOnly) {
  Write("<?xml version=\"1.0\"?><Storage><additionalLessonColor>255</additionalLessonColor>"
        "</Storage>");
  TVELColors Expected;
  Expected.AdditionalLessonColor = 255;
  EXPECT_EQ(LoadColors(Paths), Expected);
  EXPECT_THAT(Log.Entries(), IsEmpty());
}

TEST_F(VELColorsFileTest, AFileThatFailsToLoadGivesEveryDefaultAndIsLogged) {
  // The first text breaks off inside an element; the second is well formed but has a word where a
  // number belongs. Its eventColor of 1 is valid and comes first, yet must not survive: a file
  // counts as a whole or not at all.
  for (const std::string& Text :
       {std::string("<?xml version=\"1.0\"?><Storage><backgroundColor>12"),
        std::string("<?xml version=\"1.0\"?><Storage><eventColor>1</eventColor>"
                    "<todayColor>hell</todayColor></Storage>")}) {
    Write(Text);
    EXPECT_EQ(LoadColors(Paths), TVELColors()) << Text;
  }
  const std::vector<std::string> Entries = Log.Entries();
  // One entry per failed load, in the order of the loads, so the second belongs to the text with
  // the bad value.
  ASSERT_EQ(Entries.size(), 2u);
  for (const std::string& Entry : Entries) {
    EXPECT_THAT(Entry, HasSubstr("WARNING: The colours file \"" + ToUtf8(Paths.ColorsFile) +
                                 "\" could not be loaded; the default colours are used: "));
  }
  // The reader's message comes last.
  EXPECT_THAT(Entries[1], HasSubstr("hell"));
}

TEST_F(VELColorsFileTest, NoFileGivesTheDefaultsSilently) {
  EXPECT_EQ(LoadColors(Paths), TVELColors());
  EXPECT_THAT(Log.Entries(), IsEmpty());
}

TEST_F(VELColorsFileTest, EveryColourIsWrittenAndReadBack) {
  TVELColors Colors;
  std::int32_t Value = 1;
  // The fields get different numbers, 1, 2, 3 and so on, so a value read back into the wrong field
  // shows. TodayColor is then replaced to show that a value standing for no colour survives the
  // round trip too.
  for (const TVELColorKey& Key : VELColorKeys()) {
    Colors.*Key.Field = Value++;
  }
  Colors.TodayColor = VELWindowColor;
  const auto Storage = TVELColorsStorage::Create(Paths);
  EXPECT_EQ(Storage->FileName(), Paths.ColorsFile);
  Storage->SetColors(Colors);
  EXPECT_TRUE(Storage->Modified());
  Storage->SaveToFile();
  EXPECT_EQ(LoadColors(Paths), Colors);

  // Always written, even a default, in the order of the keys.
  const auto Defaults = TVELColorsStorage::Create(Paths);
  // This storage was created while the file still held the other colours, yet it saves the
  // defaults: Create does not read the file, and SaveToFile writes without a prior SetColors.
  Defaults->SaveToFile();
  const std::string Saved = Read();
  std::size_t Last = 0;
  for (const TVELColorKey& Key : VELColorKeys()) {
    const std::size_t At = Saved.find("<" + ToUtf8(Key.Key) + ">");
    ASSERT_NE(At, std::string::npos) << ToUtf8(Key.Key);
    EXPECT_GT(At, Last) << ToUtf8(Key.Key);
    Last = At;
  }
  EXPECT_THAT(Saved, HasSubstr("<headerBgColor>14327930</headerBgColor>"));
  EXPECT_EQ(LoadColors(Paths), TVELColors());
}

// --- Plan colours --------------------------------------------------------------------------------

constexpr TColor Default = 0x333333;
// All these colours differ, so a result tells which object it came from.
constexpr TColor SubjectColor = 0x0000AA;
constexpr TColor ClassColor = 0x00AA00;
constexpr TColor TeacherColor = 0xAA0000;
constexpr TColor RoomColor = 0x111111;
constexpr TColor WindowColor = 0x222222;

class VELPlanColorsTest : public ModelTest {
protected:
  VELPlanColorsTest() {
    B.Rows({{u"1", u"08:00", u"08:45"}});
    TVELVeranstaltung* const Math = B.Event(
        {.Subject = u"M", .Classes = {u"5a"}, .Teachers = {u"MUE"}, .Rooms = {u"R1"}});
    Lesson = B.Lesson(*Math, TVELDay::velMonday, 0);
    Math->SetZeitraum(B.Window(u"Q1", Ymd(2027, 1, 1), Ymd(2027, 3, 1)));
    B.Subject(u"M")->SetFarbe(SubjectColor);
    B.Class(u"5a")->SetFarbe(ClassColor);
    B.Teacher(u"MUE")->SetFarbe(TeacherColor);
    B.Room(u"R1")->SetFarbe(RoomColor);
    // This second call with the same name and dates must yield the window already set on the
    // lesson's event; otherwise mode 5 would not find the colour.
    B.Window(u"Q1", Ymd(2027, 1, 1), Ymd(2027, 3, 1))->SetFarbe(WindowColor);
    // The same subject, but nobody, no room, no class and no time window.
    Bare = B.Lesson(*B.Event({.Subject = u"M"}), TVELDay::velTuesday, 0);
  }

  TColor ColorIn(int AMode, bool ABackground, const TVELTermin* ALesson) {
    // Both settings are written on each call, so the order of calls does not matter, but they stay
    // in the plan afterwards.
    B.Settings().SetTerminfarbe(AMode);
    B.Subject(u"M")->SetHintergrundfarbe(ABackground);
    return GetTerminColor(ALesson, Default);
  }

  TPlanBuilder B;
  TVELTermin* Lesson = nullptr;
  TVELTermin* Bare = nullptr;
};

TEST_F(VELPlanColorsTest, TerminColorByMode) {
  struct Case {
    int Mode;
    TColor Plain;      // the subject does not colour the background
    TColor Background; // it does
    TColor BarePlain, BareBackground;
  };
  // Modes 1 to 5 take the colour of the subject, class, teacher, room and time window. A subject
  // that colours the background wins in modes 2, 3 and 4, and also in 6 and -1, which otherwise
  // give the default; modes 0 and 5 ignore it. The Bare columns show the fallback when the mode's
  // object is absent.
  const Case Cases[] = {
      {0, Default, Default, Default, Default},
      {1, SubjectColor, SubjectColor, SubjectColor, SubjectColor},
      {2, ClassColor, SubjectColor, Default, SubjectColor},
      {3, TeacherColor, SubjectColor, Default, SubjectColor},
      {4, RoomColor, SubjectColor, Default, SubjectColor},
      {5, WindowColor, WindowColor, Default, Default},
      {6, Default, SubjectColor, Default, SubjectColor},
      {-1, Default, SubjectColor, Default, SubjectColor},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(ColorIn(C.Mode, false, Lesson), C.Plain) << C.Mode;
    EXPECT_EQ(ColorIn(C.Mode, true, Lesson), C.Background) << C.Mode;
    EXPECT_EQ(ColorIn(C.Mode, false, Bare), C.BarePlain) << C.Mode;
    EXPECT_EQ(ColorIn(C.Mode, true, Bare), C.BareBackground) << C.Mode;
  }
}

TEST_F(VELPlanColorsTest, ColoursThatStandForNoneGiveTheDefault) {
  B.Class(u"5a")->SetFarbe(VELNoColor);
  EXPECT_EQ(ColorIn(2, false, Lesson), Default);
  B.Subject(u"M")->SetFarbe(VELWindowColor);
  EXPECT_EQ(ColorIn(1, false, Lesson), Default);
  // A subject colour that stands for none lets the object's own colour through.
  EXPECT_EQ(ColorIn(3, true, Lesson), TeacherColor);
  // A null lesson or subject is allowed and yields the default passed in.
  EXPECT_EQ(GetTerminColor(nullptr, Default), Default);
  EXPECT_EQ(GetFachColor(nullptr, Default), Default);
  EXPECT_EQ(GetFachBackgroundColor(nullptr, Default), Default);
}

TEST_F(VELPlanColorsTest, EntryColours) {
  B.Settings().SetTerminfarbe(2);
  TVELPlaneintrag Entry;
  EXPECT_EQ(GetPlaneintragColor(Entry, Default), Default);
  Entry.SetTermin(Lesson);
  EXPECT_EQ(GetPlaneintragColor(Entry, Default), ClassColor);
  // The last argument decides whether the lesson's colour serves as background. A missing teacher
  // overrides either choice with white.
  EXPECT_EQ(GetPlaneintragBackground(Entry, Default, true), ClassColor);
  EXPECT_EQ(GetPlaneintragBackground(Entry, Default, false), Default);
  Entry.FehlendeLehrer().Add(B.Teacher(u"MUE"));
  EXPECT_EQ(GetPlaneintragBackground(Entry, Default, true), clWhite);
  EXPECT_EQ(GetPlaneintragBackground(Entry, Default, false), clWhite);
}

TEST_F(VELPlanColorsTest, ChangeColorBranches) {
  const TVELColors Colors;
  // In UTC it is still 3 February, so a comparison with the UTC date would take the Yesterday rows
  // for today's and miss the Today rows.
  const TTestClock Clock(TestLateEveningUtc); // 2027-02-04 00:30 here
  const TVELDate Today = Ymd(2027, 2, 4);
  const TVELDate Yesterday = Ymd(2027, 2, 3);
  TVELLehrer* const Teacher = B.Teacher(u"MUE");
  const TVELDateTime Start = At(Ymd(2027, 2, 1), u"08:00");
  const TVELDateTime End = At(Ymd(2027, 2, 1), u"08:45");

  struct Case {
    const char* Name;
    TVELAenderung* Change;
    TVELDate Modified;
    TColor Expected;
  };
  // The rows fix the precedence: a message keeps its own shade even when modified today, today
  // beats the room change, and the rest, a missing teacher without any change included, share one
  // colour. Today + 0.375 is 09:00, so the day of the modification counts and not its time.
  const Case Cases[] = {
      {"message", B.Change<TVELMitteilung>(nullptr, Start, End), Today, 0x15FFFF},
      {"today", B.Change(Lesson, Start, End, {B.Teacher(u"SCH")}, {Teacher}), Today + 0.375,
       8721863},
      {"room change", B.Change<TVELRaumaenderung>(Lesson, Start, End), Yesterday, 0x253C13},
      {"room change today", B.Change<TVELRaumaenderung>(Lesson, Start, End), Today, 8721863},
      {"other", B.Change(Lesson, Start, End, {B.Teacher(u"SCH")}, {Teacher}), Yesterday,
       2493838},
      {"missing only", nullptr, 0, 2493838},
  };
  for (const Case& C : Cases) {
    TVELPlaneintrag Entry;
    Entry.SetTermin(Lesson);
    Entry.SetModified(C.Modified);
    if (C.Change != nullptr) {
      Entry.Aenderungen().Add(C.Change);
    } else {
      Entry.FehlendeLehrer().Add(Teacher);
    }
    for (const bool Kurz : {true, false}) {
      // Start values that the call must overwrite; a leftover would show as 1 or as the old text.
      TColor Color = 1;
      TColor TextColor = 1;
      UString Text = u"vorher";
      const bool Result =
          GetChangeColor(Teacher, Entry, Kurz, Colors, Clock, Color, TextColor, Text);
      EXPECT_EQ(Color, C.Expected) << C.Name;
      EXPECT_EQ(TextColor, GetContrastTextColor(C.Expected, clBlack)) << C.Name;
      EXPECT_EQ(Text, Kurz ? GetAenderungStatusCaption(Entry, Teacher)
                           : GetAenderungStatusText(B.Plan(), Entry, Teacher))
          << C.Name;
      EXPECT_EQ(Result, !Text.empty()) << C.Name;
    }
  }
  // The room change colour is the colours' one, darkened.
  TVELColors Black;
  // Zero comes through the darkening unchanged, and black takes white text. The call also accepts
  // a null teacher.
  Black.RoomChangeColor = 0;
  TVELPlaneintrag Entry;
  Entry.Aenderungen().Add(B.Change<TVELRaumaenderung>(Lesson, Start, End));
  TColor Color = 1;
  TColor TextColor = 1;
  UString Text;
  GetChangeColor(nullptr, Entry, false, Black, Clock, Color, TextColor, Text);
  EXPECT_EQ(Color, 0);
  EXPECT_EQ(TextColor, clWhite);
}

TEST_F(VELPlanColorsTest, AnUnchangedEntryHasNoChangeColour) {
  TVELPlaneintrag Entry;
  Entry.SetTermin(Lesson);
  TColor Color = 1;
  TColor TextColor = 1;
  UString Text = u"vorher";
  EXPECT_FALSE(GetChangeColor(B.Teacher(u"MUE"), Entry, true, TVELColors(),
                              TTestClock(TestMorningUtc), Color, TextColor, Text));
  // Without a change the colour becomes VELNoColor and the text is emptied, but the text colour
  // keeps what the caller put there, so it has no meaning in this case.
  EXPECT_EQ(Color, VELNoColor);
  EXPECT_EQ(TextColor, 1);
  EXPECT_EQ(Text, u"");
}

TEST_F(VELPlanColorsTest, TheChangeTextIsFilled) {
  TVELLehrer* const Teacher = B.Teacher(u"MUE");
  TVELPlaneintrag Entry;
  Entry.SetTermin(Lesson);
  Entry.Aenderungen().Add(B.Change(Lesson, At(Ymd(2027, 2, 1), u"08:00"),
                                   At(Ymd(2027, 2, 1), u"08:45"), {B.Teacher(u"SCH")}, {Teacher}));
  // With the missing and the new teacher in the entry's lists the text must be filled.
  // ChangeColorBranches leaves that open, as it compares the result only with whether the text is
  // empty.
  Entry.FehlendeLehrer().Add(Teacher);
  Entry.NeueLehrer().Add(B.Teacher(u"SCH"));
  TColor Color = 0;
  TColor TextColor = 0;
  UString Text;
  EXPECT_TRUE(GetChangeColor(Teacher, Entry, false, TVELColors(), TTestClock(TestMorningUtc),
                             Color, TextColor, Text));
  EXPECT_FALSE(Text.empty());
  EXPECT_EQ(TextColor, clWhite); // #8E0D26 is dark
}

} // namespace
} // namespace velora
