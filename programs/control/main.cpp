// veloraServerControl: the administrator's settings form for the server of
// this machine.
//
//   veloraServerControl [--user-manager] [--pid-file PATH] [--server-program PATH]
//
// The switches choose how the server's service is controlled (systemd's
// system manager unless told otherwise); Qt's own switches are taken as well.
// With VELORA_CONTROL_EXIT_ON_SHOW set (not empty) the program ends as soon as
// its form has been shown, for measuring its start-up.
#include "control/AbstractForm.h"
#include "control/MainForm.h"
#include "control/TesselServiceCtrl.h"
#include "foundation/TesselAllocator.h"
#include "foundation/TesselExceptions.h"
#include "foundation/TesselI18n.h"
#include "gui/TesselMsgBox.h"
#include "gui/TesselQtText.h"
#include "platform/HostInfo.h"
#include "platform/ServiceControl.h"
#include "server/VELPaths.h"
#include "server/VELServerConfiguration.h"

#include <QApplication>
#include <QTimer>

#include <cstdlib>

#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace velora;

UString MessageOf(const std::exception& E) {
  const auto* Own = dynamic_cast<const Exception*>(&E);
  return Own != nullptr ? Own->Message() : FromUtf8(E.what());
}

int RunForm(const TServiceControlArguments& Parsed);

int Run(int argc, char** argv) {
  // Qt takes its own switches out of argv; ours are what is left.
  QApplication Application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Velora 6 Server"));
  QApplication::setApplicationDisplayName(QStringLiteral("Velora 6 Server"));

  std::vector<std::string_view> Arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const TServiceControlArguments Parsed = ParseServiceControlArguments(Arguments);
  if (!Parsed.BadArgument.empty() || !Parsed.Rest.empty()) {
    const std::string Wrong = !Parsed.BadArgument.empty()
                                  ? "missing value of " + Parsed.BadArgument
                                  : "unknown argument " + Parsed.Rest.front();
    std::cerr << "veloraServerControl: " << Wrong
              << "\nusage: veloraServerControl [--user-manager] [--pid-file PATH] "
                 "[--server-program PATH]\n";
    return 2;
  }
  try {
    return RunForm(Parsed);
  } catch (const std::exception& E) {
    // The paths or settings could not be read: there is no form to show.
    ShowErrorBox(MessageOf(E));
    return 1;
  }
}

int RunForm(const TServiceControlArguments& Parsed) {
  const std::string ProgramFile = platform::ExecutablePath();
  platform::SetServiceControl(CreateServiceControl(Parsed, ProgramFile));

  // The start-up order of the settings: paths, configuration, translation,
  // options, then the language file the options name.
  const TVELInstallationPaths& Paths = InstallationPaths();
  TTesselDataPtr<TVELServerConfiguration> Configuration = LoadServerConfiguration(Paths);
  InitializeTesselI18n();
  TTesselDataPtr<TVELServerOptions> Options = LoadServerOptions(Paths);
  LoadLanguageFile(*Options, FromUtf8(ProgramFile), *I18nManager());

  // The Help buttons of message boxes open the same documentation.
  SetManualURL(VELManualURL());
  int Result;
  {
    TImagesModule Images;
    TMainFormContext Context;
    Context.Configuration = Configuration.get();
    Context.Options = Options.get();
    Context.ServerProductVersion = Paths.ServerProductVersion;
    TMainForm MainForm(std::move(Context));
    SetMainForm(&MainForm);
    MainForm.show();
    // Measuring the start-up (bench/ControlStartupBench.cpp): the form has
    // been shown, the program ends as soon as its event loop runs.
    if (const char* Exit = std::getenv("VELORA_CONTROL_EXIT_ON_SHOW");
        Exit != nullptr && *Exit != '\0') {
      QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    }
    Result = QApplication::exec();
    SetMainForm(nullptr);
  }
  FinalizeTesselI18n();
  return Result;
}

} // namespace

int main(int argc, char** argv) {
  velora::ConfigureProcessAllocator();
  try {
    return Run(argc, argv);
  } catch (const std::exception& E) {
    std::cerr << "veloraServerControl: " << E.what() << '\n';
    return 1;
  }
}
