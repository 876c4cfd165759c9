// Plan files as they are kept in tests/data/plans: one small plan read in
// every data-format release just below and at each gate, with the facts
// each release must give after loading; one small plan with one of every
// content in the XML and in the binary form, which loads and saves to the
// same bytes; and one small plan, in both forms, whose settings hold their
// default frame under the identity of a frame of the plan's list.
#include "PlanTestSupport.h"

#include "foundation/TesselSysDates.h"

#include "model/VELAufsichtsbereich.h"
#include "model/VELBlock.h"
#include "model/VELKlasse.h"
#include "model/VELSchueler.h"
#include "model/VELTeam.h"
#include "model/VELVeranstaltung.h"
#include "model/VELZeitrahmen.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace velora::modeltest {
namespace {

std::string PlanFile(const std::string& AName) {
  std::ifstream File(std::string(VELORA_TEST_DATA) + "/plans/" + AName, std::ios::binary);
  EXPECT_TRUE(File.good()) << AName;
  return std::string((std::istreambuf_iterator<char>(File)), std::istreambuf_iterator<char>());
}

std::string Replaced(std::string AText, const std::string& AFrom, const std::string& ATo) {
  const std::size_t At = AText.find(AFrom);
  EXPECT_NE(At, std::string::npos) << AFrom;
  if (At != std::string::npos) {
    AText.replace(At, AFrom.size(), ATo);
  }
  return AText;
}

template <class TList> std::string Codes(const TList& AList) {
  std::string Result;
  for (std::int32_t I = 0; I < AList.Count(); ++I) {
    Result += (I > 0 ? "," : "") + ToUtf8(AList.GetItem(I)->Kuerzel());
  }
  return Result;
}

// Each block as name:level:band.
std::string Blocks(const TVELPlan& APlan) {
  std::string Result;
  for (std::int32_t I = 0; I < APlan.Blockungen().Count(); ++I) {
    const auto* Block = static_cast<const TVELBlock*>(APlan.Blockungen().GetItem(I));
    Result += (I > 0 ? "," : "") + ToUtf8(Block->Name()) + ":" + std::to_string(Block->Stufe()) +
              ":" + std::to_string(Block->Band());
  }
  return Result;
}

void WriteFile(const std::string& AName, const std::string& ABytes) {
  std::ofstream(std::string(VELORA_TEST_DATA) + "/plans/" + AName, std::ios::binary)
      .write(ABytes.data(), static_cast<std::streamsize>(ABytes.size()));
}

std::string TextOfBytes(const std::vector<std::uint8_t>& ABytes) {
  return std::string(ABytes.begin(), ABytes.end());
}

// The fixed identities of shared-frame.xml and shared-frame.bin.
const TGUID SharedFrameID = StringToGUID(u"{5F000000-0000-0000-0000-000000000001}");
const TGUID SharedRowID = StringToGUID(u"{5F000000-0000-0000-0000-000000000002}");
const TGUID OtherFrameID = StringToGUID(u"{5F000000-0000-0000-0000-000000000003}");

class VELPlanFilesTest : public ModelTest {
protected:
  VELPlanFilesTest() { SetVELInstalledProductVersion(u"6.0.173.12"); }
  ~VELPlanFilesTest() override { SetVELInstalledProductVersion(u""); }
};

// What a release must give after loading release-gates.xml.
struct TReleaseFacts {
  const char* Release;
  const char* RoomTeams;     // "Groups" from 6.0.168 on, the single "Group" before
  const char16_t* RoomLevel; // "Level" from 6.0.171 on
  std::int32_t KursNr;       // "no course" (-1) read as 0 before 6.0.165
  const char16_t* Gruppe;    // the default group "G" before 6.0.101
  const char* Students;      // sorted by name before 6.0.103
  const char* Blocks;        // numbered by lesson type and levelled before 6.0.135
};

TEST_F(VELPlanFilesTest, EachReleaseReadsItsRowsAndRunsTheMigrationsBelowIt) {
  // The class states no level (-1), which its block takes over; only level 0
  // falls back to the grade in the class code.
  constexpr const char* Migrated = "B1:-1:1";
  constexpr const char* AsStored = "B1:4:0,B2:4:0";
  const TReleaseFacts Cases[] = {
      {"6.0.89", "T1", u"", 0, u"G", "S2,S1", Migrated},
      {"6.0.90", "T1", u"", 0, u"G", "S2,S1", Migrated},
      {"6.0.100", "T1", u"", 0, u"G", "S2,S1", Migrated},
      {"6.0.101", "T1", u"", 0, u"X", "S2,S1", Migrated},
      {"6.0.102", "T1", u"", 0, u"X", "S2,S1", Migrated},
      {"6.0.103", "T1", u"", 0, u"X", "S1,S2", Migrated},
      {"6.0.134", "T1", u"", 0, u"X", "S1,S2", Migrated},
      {"6.0.135", "T1", u"", 0, u"X", "S1,S2", AsStored},
      {"6.0.164", "T1", u"", 0, u"X", "S1,S2", AsStored},
      {"6.0.165", "T1", u"", -1, u"X", "S1,S2", AsStored},
      {"6.0.167", "T1", u"", -1, u"X", "S1,S2", AsStored},
      {"6.0.168", "T2", u"", -1, u"X", "S1,S2", AsStored},
      {"6.0.170", "T2", u"", -1, u"X", "S1,S2", AsStored},
      {"6.0.171", "T2", u"EG", -1, u"X", "S1,S2", AsStored},
      {"6.0.173", "T2", u"EG", -1, u"X", "S1,S2", AsStored},
      {"7.0.163", "T2", u"EG", -1, u"X", "S1,S2", AsStored},
  };
  const std::string Template = PlanFile("release-gates.xml");
  for (const TReleaseFacts& Case : Cases) {
    SCOPED_TRACE(Case.Release);
    TTesselDataPtr<TVELPlan> Plan = TVELPlan::Create();
    LoadXML(*Plan, Replaced(Template, "@RELEASE@", Case.Release));
    EXPECT_EQ(Plan->DataformatVersion(), u"6.0.173");
    EXPECT_EQ(Plan->ProductVersion(), u"6.0.100.3");
    ASSERT_EQ(Plan->Raeume().Count(), 1);
    EXPECT_EQ(Codes(Plan->Raeume().GetItem(0)->Teams()), Case.RoomTeams);
    EXPECT_EQ(Plan->Raeume().GetItem(0)->Ebene(), Case.RoomLevel);
    ASSERT_EQ(Plan->Veranstaltungen().Count(), 1);
    const TVELVeranstaltung* Event = Plan->Veranstaltungen().GetVeranstaltung(0);
    EXPECT_EQ(Event->KursNr(), Case.KursNr);
    EXPECT_EQ(Event->Gruppe(), Case.Gruppe);
    EXPECT_EQ(Codes(Event->Schueler()), Case.Students);
    EXPECT_EQ(Blocks(*Plan), Case.Blocks);
    EXPECT_EQ(AuditText(*Plan), "");
    // Saved, it is a plan of the current release that reads back the same.
    const std::string Saved = SavedXML(*Plan);
    EXPECT_NE(Saved.find("<DataformatRelease>6.0.173</DataformatRelease>"), std::string::npos);
    TTesselDataPtr<TVELPlan> Again = TVELPlan::Create();
    LoadXML(*Again, Saved);
    EXPECT_EQ(FirstDifference(SavedXML(*Again), Saved), "");
  }
}

// A plan with one of every content, in both forms: loading and saving gives
// the file's bytes again, and either form loads to the same plan.
TEST_F(VELPlanFilesTest, TheWholePlanLoadsAndSavesToTheSameBytes) {
  const std::string XML = PlanFile("whole-plan.xml");
  const std::string BinaryText = PlanFile("whole-plan.bin");
  const std::vector<std::uint8_t> Binary(BinaryText.begin(), BinaryText.end());
  ASSERT_FALSE(XML.empty());
  ASSERT_FALSE(Binary.empty());

  TTesselDataPtr<TVELPlan> FromXML = TVELPlan::Create();
  LoadXML(*FromXML, XML);
  EXPECT_EQ(FirstDifference(SavedXML(*FromXML), XML), "");
  EXPECT_EQ(AuditText(*FromXML), "");

  TTesselDataPtr<TVELPlan> FromBinary = TVELPlan::Create();
  LoadBinary(*FromBinary, Binary);
  EXPECT_EQ(SavedBinary(*FromBinary), Binary);
  EXPECT_EQ(AuditText(*FromBinary), "");

  EXPECT_EQ(FirstDifference(SavedXML(*FromBinary), XML), "");

  // Every content of the rich plan holds something (it has no events yet).
  const std::string Tags[] = {
      "Groups",       "Totals",         "SupervisionAreas", "AutomaticScheduling",
      "Building",     "Owner",          "Settings",         "Subjects",
      "AbsenceTimes", "Classes",        "Teacher",          "Periods",
      "Rooms",        "Resources",      "Students",         "LessonsTable",
      "Directories",  "TimeWindowList", "TimeFrame"};
  for (const std::string& Tag : Tags) {
    EXPECT_NE(XML.find("\n  <" + Tag), std::string::npos) << Tag;
  }
}

// Older programs held the plan's default frame and a frame of its list as
// one object and so stored it twice under one identity; a supervision area,
// read before the settings, and a class, read after them, refer to it. The
// plan loads from either form, and from an XML document that has the
// settings after the list: the settings keep a frame of their own with the
// same contents, the list's frame keeps the identity and what refers to it,
// and saving writes the file again.
TEST_F(VELPlanFilesTest, APlanWhoseSettingsShareAFrameOfTheListLoadsAndSavesTheSame) {
  const std::string XML = PlanFile("shared-frame.xml");
  const std::string BinaryText = PlanFile("shared-frame.bin");
  ASSERT_FALSE(XML.empty());
  ASSERT_FALSE(BinaryText.empty());
  // The same document with the settings after the list of frames.
  const std::size_t SettingsAt = XML.find("\n  <Settings ");
  const std::size_t SettingsEnd = XML.find("\n  </Settings>\n");
  const std::size_t ListEnd = XML.find("\n  </TimeFrame>\n");
  ASSERT_NE(SettingsAt, std::string::npos);
  ASSERT_NE(SettingsEnd, std::string::npos);
  ASSERT_NE(ListEnd, std::string::npos);
  ASSERT_LT(SettingsEnd, ListEnd);
  const std::size_t BlockEnd = SettingsEnd + std::string("\n  </Settings>").size();
  const std::size_t ListBlockEnd = ListEnd + std::string("\n  </TimeFrame>").size();
  const std::string Moved = XML.substr(0, SettingsAt) + XML.substr(BlockEnd, ListBlockEnd - BlockEnd) +
                            XML.substr(SettingsAt, BlockEnd - SettingsAt) +
                            XML.substr(ListBlockEnd);
  ASSERT_EQ(Moved.size(), XML.size());

  struct TCase {
    const char* Name;
    const std::string* Text;
    bool Binary;
  };
  const TCase Cases[] = {{"XML", &XML, false},
                         {"XML, settings after the list", &Moved, false},
                         {"binary", &BinaryText, true}};
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TTesselDataPtr<TVELPlan> Plan = TVELPlan::Create();
    const std::vector<std::uint8_t> Bytes(Case.Text->begin(), Case.Text->end());
    if (Case.Binary) {
      LoadBinary(*Plan, Bytes);
    } else {
      LoadXML(*Plan, *Case.Text);
    }
    ASSERT_EQ(Plan->Zeitrahmen().Count(), 2);
    auto* const Listed = static_cast<TVELZeitrahmen*>(Plan->Zeitrahmen().GetItem(0));
    const TVELZeitrahmen& Own = Plan->Einstellungen().Zeitrahmen();
    EXPECT_EQ(Listed->ID(), SharedFrameID);
    EXPECT_EQ(Plan->ObjectRegistry().GetObject(SharedFrameID), Listed);
    EXPECT_NE(&Own, Listed);
    EXPECT_EQ(Own.ID(), SharedFrameID);
    EXPECT_EQ(Own.Owner(), &Plan->Einstellungen());
    EXPECT_EQ(Plan->DefaultZeitrahmen(), &Own);
    for (const TVELZeitrahmen* Frame : {&Own, static_cast<const TVELZeitrahmen*>(Listed)}) {
      EXPECT_EQ(Frame->Kuerzel(), u"Haupt");
      EXPECT_EQ(Frame->StdProTag(), 6);
      ASSERT_EQ(Frame->Zeilen().Count(), 1);
      EXPECT_EQ(Frame->Zeilen().GetItem(0)->ID(), SharedRowID);
      EXPECT_EQ(Frame->Zeilen().GetItem(0)->Bezeichnung(), u"1.");
    }
    EXPECT_NE(Own.Zeilen().GetItem(0), Listed->Zeilen().GetItem(0));
    EXPECT_EQ(Plan->ObjectRegistry().GetObject(SharedRowID), Listed->Zeilen().GetItem(0));
    ASSERT_EQ(Plan->Aufsichtsbereiche().Count(), 1);
    EXPECT_EQ(static_cast<TVELAufsichtsbereich*>(Plan->Aufsichtsbereiche().GetItem(0))->Zeitrahmen(),
              Listed);
    ASSERT_EQ(Plan->Klassen().Count(), 1);
    EXPECT_EQ(Plan->Klassen().GetItem(0)->Zeitrahmen(), Listed);
    EXPECT_EQ(AuditText(*Plan), "");
    // Saved, it is the file again, and that loads the same way.
    if (Case.Binary) {
      EXPECT_EQ(TextOfBytes(SavedBinary(*Plan)), BinaryText);
    } else {
      EXPECT_EQ(FirstDifference(SavedXML(*Plan), XML), "");
    }
    Listed->SetKuerzel(u"Neu");
    EXPECT_EQ(Own.Kuerzel(), u"Haupt") << "nothing is shared";
  }
}

// How shared-frame.xml and shared-frame.bin were made (run explicitly like
// the writer below): two frames in the list, the settings' frame given the
// first one's contents and every identity in it, a supervision area and a
// class naming that frame.
TEST_F(VELPlanFilesTest, DISABLED_WritesTheSharedFramePlanFiles) {
  class TStillClock final : public TTesselClock {
  public:
    std::int64_t UtcMilliseconds() const override { return 1765000000000; }
  } Clock;
  SetClock(&Clock);
  TTesselDataPtr<TVELPlan> Plan = TVELPlan::Create();
  auto Frame = TVELZeitrahmen::Create(Plan.get(), SharedFrameID);
  TVELZeitrahmen* const Shared = Frame.get();
  Plan->Zeitrahmen().Add(Frame.release());
  Shared->SetKuerzel(u"Haupt");
  Shared->SetStdProTag(6);
  auto Row = TVELZeitrahmenzeile::Create(Plan.get(), SharedRowID);
  Row->SetBezeichnung(u"1.");
  Row->SetStart(8.0 / 24);
  Row->SetEnde(8.75 / 24);
  Shared->Zeilen().Add(Row.release());
  auto Second = TVELZeitrahmen::Create(Plan.get(), OtherFrameID);
  Second->SetKuerzel(u"Oberstufe");
  Plan->Zeitrahmen().Add(Second.release());
  // The settings' frame: the same contents under the same identities, which
  // the registry keeps for the list's objects.
  TVELZeitrahmen& Held = Plan->Einstellungen().Zeitrahmen();
  Plan->Einstellungen().SetZeitrahmen(*Shared);
  Held.SetID(Shared->ID());
  Held.Zeilen().SetID(Shared->Zeilen().ID());
  Held.Markierungen().SetID(Shared->Markierungen().ID());
  Held.Positionsschemata().SetID(Shared->Positionsschemata().ID());
  Held.Zeilen().GetItem(0)->SetID(SharedRowID);
  TVELAufsichtsbereich* const Area =
      AddMaster<TVELAufsichtsbereich>(Plan->Aufsichtsbereiche(), *Plan, u"Hof");
  Area->SetZeitrahmen(Shared);
  TVELKlasse* const Klasse = AddMaster<TVELKlasse>(Plan->Klassen(), *Plan, u"5a");
  Klasse->SetZeitrahmen(Shared);
  SetClock(nullptr);
  WriteFile("shared-frame.xml", SavedXML(*Plan));
  WriteFile("shared-frame.bin", TextOfBytes(SavedBinary(*Plan)));
}

// How whole-plan.xml and whole-plan.bin were made (run it explicitly with
// --gtest_also_run_disabled_tests to make them again, after a content is
// added): the rich plan of the plan tests, stamped at a fixed moment.
TEST_F(VELPlanFilesTest, DISABLED_WritesTheWholePlanFiles) {
  class TStillClock final : public TTesselClock {
  public:
    std::int64_t UtcMilliseconds() const override { return 1765000000000; }
  } Clock;
  SetClock(&Clock);
  TTesselDataPtr<TVELPlan> Plan = TVELPlan::Create();
  BuildRichPlan(*Plan);
  Plan->SortLists();
  SetClock(nullptr);
  const std::string XML = SavedXML(*Plan);
  const std::vector<std::uint8_t> Binary = SavedBinary(*Plan);
  std::ofstream(std::string(VELORA_TEST_DATA) + "/plans/whole-plan.xml", std::ios::binary) << XML;
  std::ofstream(std::string(VELORA_TEST_DATA) + "/plans/whole-plan.bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(Binary.data()),
             static_cast<std::streamsize>(Binary.size()));
}

} // namespace
} // namespace velora::modeltest
