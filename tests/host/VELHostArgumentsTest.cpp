// The command line of veloraServer: what runs, and what is answered instead.
#include "programs/host/VELHostProgram.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace velora {
namespace {

TEST(HostArguments, EachCommandLineGivesItsCommandAndExitCode) {
  struct TCase {
    std::vector<std::string_view> Arguments;
    TVELHostCommand Command;
    int ExitCode;
    // Searched for as a part of the answer. An empty text is found in any answer, so the run cases
    // rely on the check for an empty answer further down.
    const char* Text; // in the answer (standard error, or output for help)
    // This and the port are compared for hcRun only; in the other rows they are mere filler.
    std::string PidFile;
    std::uint16_t DiscoveryPort;
  };
  // Options take their value from the next argument or after "=". The service and window switches
  // are recognised bare, with "/" or with "-", in upper or lower case, but only as whole words:
  // "/guix" is refused. Port 0 is accepted, while 65536, one more than 16 bits hold, and "12a"
  // with its trailing letter are not. A missing or empty pid file name is refused, as is a value
  // for --help.
  const TCase Cases[] = {
      {{}, TVELHostCommand::hcRun, 0, "", "", 8102},
      {{"--pid-file", "/run/velora.pid"}, TVELHostCommand::hcRun, 0, "", "/run/velora.pid", 8102},
      {{"--pid-file=/tmp/a.pid", "--discovery-port", "9000"},
       TVELHostCommand::hcRun,
       0,
       "",
       "/tmp/a.pid",
       9000},
      {{"--discovery-port=0"}, TVELHostCommand::hcRun, 0, "", "", 0},
      {{"--help"}, TVELHostCommand::hcHelp, 0, "Aufruf: veloraServer", "", 8102},
      {{"INSTALL"},
       TVELHostCommand::hcServiceSwitch,
       2,
       "systemctl enable --now veloraServer",
       "",
       8102},
      {{"/uninstall"}, TVELHostCommand::hcServiceSwitch, 2, "systemctl disable --now", "", 8102},
      {{"-Silent"}, TVELHostCommand::hcServiceSwitch, 2, "Der Schalter \"-Silent\"", "", 8102},
      {{"/gui"}, TVELHostCommand::hcWindow, 2, "Das Statusfenster (\"/gui\") ist", "", 8102},
      {{"-GUI"},
       TVELHostCommand::hcWindow,
       2,
       "nicht verf\xC3\xBC"
       "gbar",
       "",
       8102},
      {{"GUI"}, TVELHostCommand::hcWindow, 2, "Statusfenster", "", 8102},
      {{"--pid-file"}, TVELHostCommand::hcBadArguments, 2, "\"--pid-file\"", "", 8102},
      {{"--pid-file="}, TVELHostCommand::hcBadArguments, 2, "\"--pid-file=\"", "", 8102},
      {{"--discovery-port", "65536"}, TVELHostCommand::hcBadArguments, 2, "Aufruf:", "", 8102},
      {{"--discovery-port", "12a"}, TVELHostCommand::hcBadArguments, 2, "Unbekannt", "", 8102},
      {{"--verbose"}, TVELHostCommand::hcBadArguments, 2, "\"--verbose\"", "", 8102},
      {{"/guix"}, TVELHostCommand::hcBadArguments, 2, "\"/guix\"", "", 8102},
      {{"--help=yes"}, TVELHostCommand::hcBadArguments, 2, "\"--help=yes\"", "", 8102},
  };
  for (const TCase& Case : Cases) {
    // Joins the arguments into the trace text, so a failure shows the command line it belongs to.
    std::string Line;
    for (const std::string_view Argument : Case.Arguments) {
      Line += std::string(Argument) + " ";
    }
    SCOPED_TRACE(Line);
    const TVELHostArguments Parsed = ParseHostArguments(Case.Arguments);
    EXPECT_EQ(Parsed.Command, Case.Command);
    std::ostringstream Out;
    std::ostringstream Err;
    EXPECT_EQ(AnswerHostArguments(Parsed, Out, Err), Case.ExitCode);
    // Both streams are searched together, because help and refusals are written to different ones.
    const std::string Answer = Out.str() + Err.str();
    EXPECT_NE(Answer.find(Case.Text), std::string::npos) << Answer;
    // A command line that runs the server must print nothing, and only here do the parsed values
    // matter.
    if (Case.Command == TVELHostCommand::hcRun) {
      EXPECT_EQ(Answer, "");
      EXPECT_EQ(Parsed.PidFile, Case.PidFile);
      EXPECT_EQ(Parsed.DiscoveryPort, Case.DiscoveryPort);
    } else if (Case.Command != TVELHostCommand::hcHelp) {
      EXPECT_EQ(Out.str(), "") << "refusals go to standard error";
    }
  }
}

// The answer to INSTALL names the folder the build installs the unit into,
// where systemd can mask it, and warns off the administrator's folder.
TEST(HostArguments, TheInstallAnswerNamesTheBuildsUnitFolder) {
  std::ostringstream Out;
  std::ostringstream Err;
  // The temporary vector lives until the end of the whole statement, so the arguments are still
  // valid while the answer is written. The exit code is left to the table above.
  AnswerHostArguments(ParseHostArguments(std::vector<std::string_view>{"/INSTALL"}), Out, Err);
  const std::string Answer = Err.str();
  // The folder comes from the build's constant, so the expected text follows a changed install
  // location.
  EXPECT_NE(Answer.find(std::string("nach ") + VELSystemdUnitFolder + " kopieren"),
            std::string::npos)
      << Answer;
  // rfind from position 0 can match only at the start: it gives 0 for a path below /etc/ and npos
  // for one such as /usr/lib/systemd/system. Masking puts a link of the unit's name into
  // /etc/systemd/system, which a unit file already there would block.
  EXPECT_NE(std::string(VELSystemdUnitFolder).rfind("/etc/", 0), 0U);
  EXPECT_NE(Answer.find("nicht nach /etc/systemd/system"), std::string::npos) << Answer;
}

} // namespace
} // namespace velora
