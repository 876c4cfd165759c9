// Plan files as they are kept in tests/data/plans: one small plan read in
// every data-format release just below and at each gate, with the facts
// each release must give after loading; and one small plan with one of every
// content in the XML and in the binary form, which loads and saves to the
// same bytes.
#include "PlanTestSupport.h"

#include "foundation/TesselSysDates.h"

#include "model/VELBlock.h"
#include "model/VELSchueler.h"
#include "model/VELTeam.h"
#include "model/VELVeranstaltung.h"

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
