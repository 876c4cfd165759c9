/*
 * Saves an owner record to a site file, loads it again, and checks what comes back when the file
 * is good, broken or absent. Each test gets a fresh fixture with its own temporary folder, so no
 * site file exists until a test writes one, either through the storage or as raw text. Loading
 * then goes through LoadSiteInfo, and the captured log shows whether the load was silent. Broken
 * files must give an empty record plus a warning, while an absent file gives the same record
 * without one.
 */
#include "publishing/VELSiteInfo.h"

#include "model/VELModelRegistration.h"
#include "publishing/VELPublishHelpers.h"

#include "support/LogCapture.h"
#include "support/ScopedEnvironment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace velora {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

class VELSiteFileTest : public ::testing::Test {
protected:
  // The classes are registered before a test loads anything, since the site file names the class
  // of its record as text.
  VELSiteFileTest() {
    RegisterTesselDataObjectsClasses();
    RegisterVELModelClasses();
    Paths.SiteFile = FromUtf8(Folder.Path() + "/velora.site");
  }

  // The stream is a temporary that closes at the end of the statement, so the text is on disk
  // before the next load. Truncation lets one test write several files in turn.
  void Write(const std::string& AText) const {
    std::ofstream(ToUtf8(Paths.SiteFile), std::ios::binary | std::ios::trunc) << AText;
  }
  std::string Read() const {
    std::ifstream In(ToUtf8(Paths.SiteFile), std::ios::binary);
    std::ostringstream Text;
    Text << In.rdbuf();
    return Text.str();
  }
  // Looks at four fields only; Name2, Strasse, PLZ and Dienststelle are not covered.
  static bool IsEmptyRecord(const TVELBesitzer& ABesitzer) {
    return ABesitzer.Name1().empty() && ABesitzer.Stadt().empty() &&
           ABesitzer.Homepage().empty() && ABesitzer.Site().empty();
  }

  TTempFolder Folder;
  TVELInstallationPaths Paths;
  TLogCapture Log{VELPublishingLogNamespace};
};

TEST_F(VELSiteFileTest, TheOwnerRecordIsWrittenAndReadBack) {
  const auto Storage = TVELSiteStorage::Create(Paths);
  EXPECT_EQ(Storage->FileName(), Paths.SiteFile);
  TVELBesitzer& Owner = Storage->Besitzer();
  Owner.SetName1(u"Gymnasium am See");
  Owner.SetName2(u"Sekundarstufe I & II");
  Owner.SetStrasse(u"Seeweg 1");
  Owner.SetPLZ(u"12345");
  Owner.SetStadt(u"Seedorf");
  Owner.SetHomepage(u"https://gymnasium.example/");
  Owner.SetSite(u"Hauptstelle");
  Storage->SaveToFile();
  // Compared only up to the opening quote of the ID, so the test does not depend on its value.
  EXPECT_THAT(Read(), HasSubstr("<Owner Class=\"Owner\" ID=\""));

  const TVELSiteInfo Site = LoadSiteInfo(Paths);
  const TVELBesitzer& Loaded = Site.Besitzer();
  EXPECT_EQ(Loaded.Name1(), u"Gymnasium am See");
  EXPECT_EQ(Loaded.Name2(), u"Sekundarstufe I & II");
  EXPECT_EQ(Loaded.Strasse(), u"Seeweg 1");
  EXPECT_EQ(Loaded.PLZ(), u"12345");
  EXPECT_EQ(Loaded.Stadt(), u"Seedorf");
  EXPECT_EQ(Loaded.Homepage(), u"https://gymnasium.example/");
  EXPECT_EQ(Loaded.Site(), u"Hauptstelle");
  // Never set above, so it must come back empty and not pick up the value of Site.
  EXPECT_EQ(Loaded.Dienststelle(), u"");
  EXPECT_THAT(Log.Entries(), IsEmpty());
}

TEST_F(VELSiteFileTest, ASingleSiteElementIsTheSite) {
  // The site file is no plan document: its one "Site" is the site, whatever
  // the release.
  Write("<?xml version=\"1.0\"?><Storage><Owner Class=\"Owner\" "
        "ID=\"{6B29FC40-CA47-1067-B31D-00DD010662DA}\"><Name1>Schule</Name1>"
        "<City>Stadt</City><Site>Nebenstelle</Site></Owner></Storage>");
  const TVELSiteInfo Site = LoadSiteInfo(Paths);
  EXPECT_EQ(Site.Besitzer().Name1(), u"Schule");
  EXPECT_EQ(Site.Besitzer().Stadt(), u"Stadt");
  EXPECT_EQ(Site.Besitzer().Site(), u"Nebenstelle");
  EXPECT_EQ(Site.Besitzer().Dienststelle(), u"");
}

// Three ways to fail: XML that breaks off inside a tag, a record of class Teacher, and an Owner
// element without Class and ID. The last two contain a Name1, so an empty result shows that
// nothing half-read is kept.
TEST_F(VELSiteFileTest, AFileThatFailsToLoadGivesAnEmptyRecordAndIsLogged) {
  const std::string Files[] = {
      "<?xml version=\"1.0\"?><Storage><Owner Class=\"Owner\"",
      // A record of another class.
      "<?xml version=\"1.0\"?><Storage><Owner Class=\"Teacher\" "
      "ID=\"{6B29FC40-CA47-1067-B31D-00DD010662DA}\"><Name1>Schule</Name1></Owner></Storage>",
      "<?xml version=\"1.0\"?><Storage><Owner><Name1>Schule</Name1></Owner></Storage>",
  };
  for (const std::string& Text : Files) {
    Write(Text);
    EXPECT_TRUE(IsEmptyRecord(LoadSiteInfo(Paths).Besitzer())) << Text;
  }
  const std::vector<std::string> Entries = Log.Entries();
  // Exactly one warning per failed load. The assertion stops the test here if the number differs.
  ASSERT_EQ(Entries.size(), std::size(Files));
  const std::string Head = "WARNING: The site file \"" + ToUtf8(Paths.SiteFile) +
                           "\" could not be loaded; an empty owner record is used: ";
  for (const std::string& Entry : Entries) {
    // The reader's message follows.
    EXPECT_EQ(Entry.rfind(Head, 0), 0u) << Entry;
    EXPECT_GT(Entry.size(), Head.size()) << Entry;
  }
}

TEST_F(VELSiteFileTest, NoFileGivesAnEmptyRecordSilently) {
  EXPECT_TRUE(IsEmptyRecord(LoadSiteInfo(Paths).Besitzer()));
  EXPECT_TRUE(IsEmptyRecord(TVELSiteInfo().Besitzer()));
  EXPECT_THAT(Log.Entries(), IsEmpty());
}

TEST_F(VELSiteFileTest, ASiteInfoOutlivesTheStorageItWasMadeFrom) {
  auto Storage = TVELSiteStorage::Create(Paths);
  Storage->Besitzer().SetName1(u"Schule");
  // The name changes after this line and the storage is then destroyed, yet Site must still say
  // "Schule": it holds a record of its own. Copying a site info shares that record, hence the
  // equal addresses below.
  const TVELSiteInfo Site(Storage->Besitzer());
  const TVELSiteInfo Copy = Site;
  Storage->Besitzer().SetName1(u"Andere");
  Storage.reset();
  EXPECT_EQ(Site.Besitzer().Name1(), u"Schule");
  EXPECT_EQ(&Copy.Besitzer(), &Site.Besitzer());
}

} // namespace
} // namespace velora
