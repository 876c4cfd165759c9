// The service host's information server: the formats file the configuration
// names, loaded at construction, and the handler on the storage service with
// the configuration's message style sheet.
#include "host/HostTestSupport.h"

#include "server/TesselRemoteStorageService.h"

#include <filesystem>

namespace velora::hosttest {
namespace {

TEST(ServiceHostPlacard, TheHandlerAnswersForTheStorageServiceWithTheConfiguredFiles) {
  THostInstallation Installation;
  const std::string Formats = Installation.Common() + "/formate.hfm";
  std::filesystem::copy_file(std::string(VELORA_TEST_DATA) + "/formats/velora.hfm", Formats);
  // The configuration has to be written before the host is made, as the formats are loaded in its
  // constructor. Start is not called in this test.
  Installation.WriteConfiguration([&](TVELServerConfiguration& C) {
    C.SetHTMLFormatsFile(FromUtf8(Formats));
    C.SetMessageCSSFile(u"https://css.example/m.css");
  });
  TVELServiceHost Host(Installation.Options());
  const TVELHtmlExportformateSnapshot Loaded = Host.HtmlExportformate().Get();
  EXPECT_EQ(ToUtf8(Loaded->FileName()), Formats);
  EXPECT_GT(Loaded->Formate().Count(), 0);
  EXPECT_EQ(ToUtf8(Host.PlacardHandler().Settings().HTMLFormatsFile), Formats);
  EXPECT_EQ(ToUtf8(Host.PlacardHandler().Settings().MessageCSSFile), "https://css.example/m.css");
  // The cast gives null both for an absent service and for one of another class, so the check
  // below covers either.
  const auto* Storage = dynamic_cast<TTesselRemoteStorageService*>(
      Host.Server().GetService(TTesselRemoteStorageService::ServiceNumber));
  ASSERT_NE(Storage, nullptr);
  // Compares addresses: the storage service must hold the host's own handler, not a second one
  // with equal settings.
  EXPECT_EQ(Storage->StorageCustomHandler(), &Host.PlacardHandler());
}

TEST(ServiceHostPlacard, AMissingFormatsFileLeavesNoFormatsAndTheServerStarts) {
  THostInstallation Installation;
  Installation.WriteConfiguration(
      [&](TVELServerConfiguration& C) { C.SetHTMLFormatsFile(u"/nonexistent/velora.hfm"); });
  TVELServiceHost Host(Installation.Options());
  // Get() is followed without a null check: after a failed load the host still has to hand out a
  // set of formats, with a count of 0.
  EXPECT_EQ(Host.HtmlExportformate().Get()->Formate().Count(), 0);
  Host.Start();
  EXPECT_TRUE(Host.Started());
}

} // namespace
} // namespace velora::hosttest
