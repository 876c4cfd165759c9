// The systemd manager of the service controller against a real systemd: a
// user manager of its own (systemd --user on a private runtime folder and
// home), with a Type=notify unit that runs the server stand-in. The unit lies
// where the user manager keeps the units of installed software
// ($XDG_DATA_HOME/systemd/user), as the installed server's lies in
// /usr/local/lib/systemd/system or the distribution's unit folder: the
// administrator's folder ($XDG_CONFIG_HOME/systemd/user, /etc/systemd/system)
// is where masks go, and a unit whose file lies there cannot be masked. Where
// systemd is not PID 1 the manager runs in a mount namespace of its own in
// which /run/systemd/system exists, which needs root; elsewhere the cases are
// skipped, saying why.
#include "control/MainForm.h"
#include "control/TesselServiceCtrl.h"

#include "gui/GuiTestSupport.h"
#include "platform/ServiceControlPidFile.h"
#include "platform/ServiceControlSystemd.h"
#include "platform/Win32Errors.h"
#include "server/VELServerConfiguration.h"
#include "support/ScopedEnvironment.h"

#include <QComboBox>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace velora {
namespace {

namespace p = platform;
using namespace std::chrono_literals;
using SST = TTesselServiceStartType;
using SS = TTesselServiceStatus;

std::string ReadAll(const std::string& AFileName) {
  std::ifstream File(AFileName);
  std::stringstream Text;
  Text << File.rdbuf();
  return Text.str();
}

bool Executable(const std::string& AFileName) {
  return ::access(AFileName.c_str(), X_OK) == 0;
}

// systemd --user below ARoot; Reason says why it could not be started.
class TUserManager {
public:
  TUserManager(const std::string& ARoot, const std::string& AUnitText)
      : Runtime(ARoot + "/runtime"), Home(ARoot + "/home"), Log(ARoot + "/systemd.log") {
    std::string Systemd;
    for (const char* Candidate : {"/lib/systemd/systemd", "/usr/lib/systemd/systemd"}) {
      if (Executable(Candidate)) {
        Systemd = Candidate;
        break;
      }
    }
    if (Systemd.empty()) {
      Reason = "systemd is not installed";
      return;
    }
    std::vector<std::string> Arguments;
    if (::access("/run/systemd/system", F_OK) == 0) {
      Arguments = {Systemd, "--user"};
    } else if (::geteuid() == 0 && Executable("/usr/bin/unshare")) {
      // A mount namespace of its own, where /run tells that systemd runs.
      Arguments = {"/usr/bin/unshare",
                   "-m",
                   "/bin/sh",
                   "-c",
                   "mount --make-rprivate / && mount -t tmpfs tmpfs /run && "
                   "mkdir -p /run/systemd/system && exec \"$0\" --user",
                   Systemd};
    } else {
      Reason = "systemd is not PID 1 here, and without root no mount namespace can pretend it is";
      return;
    }
    std::filesystem::create_directories(Runtime);
    ::chmod(Runtime.c_str(), 0700);
    std::filesystem::create_directories(Home + "/.local/share/systemd/user");
    std::ofstream(Home + "/.local/share/systemd/user/veloraServer.service") << AUnitText;

    std::vector<std::string> Environment = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin",
                                            "HOME=" + Home,
                                            "XDG_RUNTIME_DIR=" + Runtime,
                                            "XDG_CONFIG_HOME=" + Home + "/.config",
                                            "XDG_DATA_HOME=" + Home + "/.local/share",
                                            "SYSTEMD_LOG_TARGET=console",
                                            "LANG=C.UTF-8"};
    for (const char* Keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TZ"}) {
      if (const char* Value = std::getenv(Keep)) {
        Environment.push_back(std::string(Keep) + "=" + Value);
      }
    }
    std::vector<char*> Argv;
    for (std::string& A : Arguments) {
      Argv.push_back(A.data());
    }
    Argv.push_back(nullptr);
    std::vector<char*> Envp;
    for (std::string& E : Environment) {
      Envp.push_back(E.data());
    }
    Envp.push_back(nullptr);
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_addopen(&Actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&Actions, 1, Log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&Actions, 1, 2);
    const int Error = ::posix_spawn(&Pid, Argv[0], &Actions, nullptr, Argv.data(), Envp.data());
    posix_spawn_file_actions_destroy(&Actions);
    if (Error != 0) {
      Pid = 0;
      Reason = "systemd could not be started: " + std::string(std::strerror(Error));
      return;
    }
    const auto Deadline = std::chrono::steady_clock::now() + 20s;
    while (::access((Runtime + "/systemd/private").c_str(), F_OK) != 0) {
      int Status = 0;
      if (::waitpid(Pid, &Status, WNOHANG) == Pid) {
        Pid = 0;
        Reason = "systemd --user ended at once: " + ReadAll(Log);
        return;
      }
      if (std::chrono::steady_clock::now() >= Deadline) {
        Reason = "systemd --user did not open its socket within 20 s: " + ReadAll(Log);
        return;
      }
      std::this_thread::sleep_for(20ms);
    }
  }
  TUserManager(const TUserManager&) = delete;
  TUserManager& operator=(const TUserManager&) = delete;
  // The manager stops its units as it ends.
  ~TUserManager() {
    if (Pid <= 0) {
      return;
    }
    ::kill(Pid, SIGTERM);
    const auto Deadline = std::chrono::steady_clock::now() + 20s;
    while (::waitpid(Pid, nullptr, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() >= Deadline) {
        ::kill(Pid, SIGKILL);
        ::waitpid(Pid, nullptr, 0);
        break;
      }
      std::this_thread::sleep_for(20ms);
    }
  }

  std::string Runtime;
  std::string Home;
  std::string Log;
  std::string Reason;
  pid_t Pid = 0;
};

template <class F> std::uint32_t CodeOf(F&& ACall) {
  try {
    ACall();
  } catch (const ETesselServiceManagerError& E) {
    return E.ErrorCode();
  }
  return 0;
}

// A Type=notify unit that runs the server stand-in with its pid file.
std::string NotifyUnit(const std::string& AProgram, const std::string& APidFile) {
  return "[Unit]\n"
         "Description=Velora test server\n"
         "[Service]\n"
         "Type=notify\n"
         "NotifyAccess=main\n"
         "ExecStart=" +
         AProgram + " --pid-file " + APidFile +
         "\n"
         "TimeoutStartSec=60\n"
         "TimeoutStopSec=60\n"
         "[Install]\n"
         "WantedBy=default.target\n";
}

// The service control manager over the user manager that Manager runs, for
// as long as it lives.
class TUserManagerControl {
public:
  explicit TUserManagerControl(const TUserManager& AManager) {
    FEnvironment.Set("XDG_RUNTIME_DIR", AManager.Runtime);
    FEnvironment.Set("DBUS_SESSION_BUS_ADDRESS", nullptr);
    p::TSystemdServiceOptions Options;
    Options.UserManager = true;
    Control = p::CreateSystemdServiceControl(std::move(Options));
  }

  std::shared_ptr<p::TServiceControl> Control;

private:
  TScopedEnvironment FEnvironment;
};

TEST(RealSystemdServiceControl, ANotifyUnitIsStartedStoppedEnabledAndMasked) {
  const TTempFolder Folder;
  const std::string PidFile = Folder.Path() + "/unit.pid";
  const std::string Program = VELORA_TEST_SERVER_PROGRAM;
  const TUserManager Manager(Folder.Path(), NotifyUnit(Program, PidFile));
  if (!Manager.Reason.empty()) {
    GTEST_SKIP() << Manager.Reason;
  }
  const TUserManagerControl User(Manager);
  const std::shared_ptr<p::TServiceControl>& Control = User.Control;
  auto Service = [&] {
    return TTesselServiceManager(u"veloraServerService", u"", Control);
  };

  TTesselServiceManager M = Service();
  M.QueryService();
  EXPECT_EQ(M.DisplayName(), u"Velora test server");
  EXPECT_EQ(M.BinaryPath(), FromUtf8(Program + " --pid-file " + PidFile));
  EXPECT_EQ(M.StartType(), SST::sstManual);
  EXPECT_EQ(M.GetCurrentStatus(), SS::ssStopped);

  M.StartService();
  EXPECT_EQ(M.GetCurrentStatus(), SS::ssRunning) << ReadAll(Manager.Log);
  EXPECT_EQ(p::ProbePidFile(PidFile).State, p::TPidFileState::pfsRunning);
  EXPECT_EQ(CodeOf([&] { M.StartService(); }), p::ERROR_SERVICE_ALREADY_RUNNING);

  M.ChangeStartType(SST::sstAuto);
  TTesselServiceManager Enabled = Service();
  Enabled.QueryService();
  EXPECT_EQ(Enabled.StartType(), SST::sstAuto);

  M.StopService();
  EXPECT_EQ(M.GetCurrentStatus(), SS::ssStopped);
  EXPECT_EQ(p::ProbePidFile(PidFile).State, p::TPidFileState::pfsStopped);
  EXPECT_EQ(CodeOf([&] { M.StopService(); }), p::ERROR_SERVICE_NOT_ACTIVE);

  M.ChangeStartType(SST::sstDisabled);
  TTesselServiceManager Masked = Service();
  Masked.QueryService();
  EXPECT_EQ(Masked.StartType(), SST::sstDisabled);
  EXPECT_EQ(CodeOf([&] { Masked.StartService(); }), p::ERROR_SERVICE_DISABLED);

  M.ChangeStartType(SST::sstManual);
  TTesselServiceManager Manual = Service();
  Manual.QueryService();
  EXPECT_EQ(Manual.StartType(), SST::sstManual);
  EXPECT_EQ(Manual.DisplayName(), u"Velora test server");
  Manual.StartService();
  EXPECT_EQ(Manual.GetCurrentStatus(), SS::ssRunning);
  Manual.StopService();
  EXPECT_EQ(Manual.GetCurrentStatus(), SS::ssStopped);

  TTesselServiceManager Ghost(u"veloraGhost", u"", Control);
  EXPECT_EQ(CodeOf([&] { Ghost.QueryService(); }), p::ERROR_SERVICE_DOES_NOT_EXIST);
  EXPECT_EQ(Ghost.GetCurrentStatus(), SS::ssUnknown);
}

// The settings form's start types, each set from each other one by OK and
// read back by the next form that opens: Automatisch, Manuell, Deaktiviert.
TEST(RealSystemdServiceControl, EveryStartTypeTheFormOffersIsSetFromEveryOtherAndReadBack) {
  TestApplication();
  const TTempFolder Folder;
  const TUserManager Manager(Folder.Path(),
                             NotifyUnit(VELORA_TEST_SERVER_PROGRAM, Folder.Path() + "/unit.pid"));
  if (!Manager.Reason.empty()) {
    GTEST_SKIP() << Manager.Reason;
  }
  const TUserManagerControl User(Manager);
  TVELInstallationPaths Paths;
  Paths.ServerConfigurationFile = FromUtf8(Folder.Path() + "/common/veloraServer.cfg");
  Paths.ServerOptionsFile = FromUtf8(Folder.Path() + "/user/veloraServer.opt");
  Paths.ServerWorkspaceFolder = u"/srv/velora/data";

  // Combo box indexes: 0 Automatisch, 1 Manuell (a new unit's), 2 Deaktiviert;
  // the walk takes each of the six changes once.
  const int Walk[] = {1, 0, 2, 1, 2, 0, 1};
  for (std::size_t Step = 0; Step < std::size(Walk); ++Step) {
    SCOPED_TRACE(Step);
    TTesselDataPtr<TVELServerConfiguration> Configuration = LoadServerConfiguration(Paths);
    TTesselDataPtr<TVELServerOptions> Options = LoadServerOptions(Paths);
    TMainFormContext Context;
    Context.Configuration = Configuration.get();
    Context.Options = Options.get();
    Context.ServiceControl = User.Control;
    TMsgBoxScript Script;
    TMainForm Form(std::move(Context));
    Form.show();
    EXPECT_EQ(Form.ServiceStartTypeComboBox->currentIndex(), Walk[Step]);
    EXPECT_TRUE(Form.ServiceStartTypeComboBox->isEnabled());
    if (Step + 1 == std::size(Walk)) {
      EXPECT_TRUE(Script.Boxes.empty());
      break;
    }
    Form.ServiceStartTypeComboBox->setCurrentIndex(Walk[Step + 1]);
    Form.OkButtonClick();
    for (const TShownBox& Box : Script.Boxes) {
      ADD_FAILURE() << Box.Text.toStdString() << "\n" << ReadAll(Manager.Log);
    }
    EXPECT_FALSE(Form.isVisible());
  }
}

} // namespace
} // namespace velora
