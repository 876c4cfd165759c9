// What veloraServerControlHelper reads on standard input before it writes
// anything (ReadCheckedHelperInput): the bounded read, the configuration's XML
// form and the settings form's checks.
//
// Promises: a refusal is one of the system's exceptions, never another; an
// input over the limit is refused; an accepted configuration, written in the
// XML form the helper's save and the settings form use, is accepted again
// with the same values and written to the same bytes.
#include "control/helper/VELConfigurationHelper.h"
#include "foundation/TesselStreams.h"
#include "fuzz/FixedClock.h"
#include "fuzz/FuzzSupport.h"

#include <sstream>
#include <string>

namespace velora::fuzz {
namespace {

TVELInstallationPaths HelperPaths() {
  TVELInstallationPaths Paths;
  // Only named: the reader writes nothing.
  Paths.ServerConfigurationFile = u"/nonexistent/veloraServer.cfg";
  Paths.ServerWorkspaceFolder = u"/srv/velora/data";
  Paths.HTMLFormatsFile = u"/var/lib/velora/velora.hfm";
  Paths.HTMLFolder = u"/var/lib/velora/HTML";
  return Paths;
}

std::string XMLForm(const TVELServerConfiguration& AConfiguration) {
  TMemoryStream Stream;
  AConfiguration.SaveToXMLStream(Stream);
  return std::string(reinterpret_cast<const char*>(Stream.Memory()),
                     static_cast<std::size_t>(Stream.Size()));
}

bool SameValues(const TVELServerConfiguration& A, const TVELServerConfiguration& B) {
  return A.DataFolder() == B.DataFolder() && A.HTMLFormatsFile() == B.HTMLFormatsFile() &&
         A.HTMLFolder() == B.HTMLFolder() && A.LocalHost() == B.LocalHost() &&
         A.LocalPort() == B.LocalPort() && A.MessageCSSFile() == B.MessageCSSFile() &&
         A.RemoveBackupAfter() == B.RemoveBackupAfter() && A.SaveBackup() == B.SaveBackup() &&
         A.SendHTML() == B.SendHTML() && A.SendReminder() == B.SendReminder() &&
         A.SendReminderAtStartOfDay() == B.SendReminderAtStartOfDay() &&
         A.SensitiveForFileChanges() == B.SensitiveForFileChanges();
}

} // namespace
} // namespace velora::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  velora::fuzz::InstallFixedClock();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  using namespace velora;
  using namespace velora::fuzz;
  static const TVELInstallationPaths Paths = HelperPaths();
  std::istringstream Input(std::string(reinterpret_cast<const char*>(AData), ASize));
  TTesselDataPtr<TVELServerConfiguration> Configuration;
  if (!Guarded([&] { Configuration = ReadCheckedHelperInput(Input, Paths); })) {
    return 0;
  }
  Check(ASize <= VELHelperMaxInput, "an input over the limit was accepted");
  Check(CheckServerConfiguration(*Configuration).empty(), "an accepted configuration is refused");
  const std::string First = XMLForm(*Configuration);
  std::istringstream Again(First);
  TTesselDataPtr<TVELServerConfiguration> Reread;
  if (!Guarded([&] { Reread = ReadCheckedHelperInput(Again, Paths); })) {
    Fail("the written form of an accepted configuration is refused");
  }
  Check(SameValues(*Configuration, *Reread), "the written form reads other values");
  Check(XMLForm(*Reread) == First, "the written form is written otherwise");
  return 0;
}
