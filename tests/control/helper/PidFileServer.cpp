// A stand-in for veloraServer as the pid-file service manager starts it:
//   velora_control_test_server --pid-file PATH
// holds PATH as the server does (TVELPidFile), tells systemd it is ready when
// it runs under it, and ends at SIGTERM. VELORA_TEST_SERVER_MODE changes that:
// "refuse" ends at once with exit code 1 (a refused start), "no-lock" waits
// two seconds without a pid file, "ignore-term" keeps running after SIGTERM.
#include "programs/host/VELPidFile.h"

#include <systemd/sd-daemon.h>

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3 || std::strcmp(argv[1], "--pid-file") != 0) {
    std::cerr << "usage: velora_control_test_server --pid-file PATH\n";
    return 2;
  }
  const char* ModeText = std::getenv("VELORA_TEST_SERVER_MODE");
  const std::string Mode = ModeText != nullptr ? ModeText : "";
  if (Mode == "refuse") {
    std::cerr << "start refused\n";
    return 1;
  }
  if (Mode == "no-lock") {
    ::sleep(2);
    return 0;
  }
  sigset_t Stop;
  sigemptyset(&Stop);
  sigaddset(&Stop, SIGTERM);
  sigaddset(&Stop, SIGINT);
  sigprocmask(SIG_BLOCK, &Stop, nullptr);
  std::optional<velora::TVELPidFile> PidFile;
  try {
    PidFile.emplace(argv[2]);
  } catch (const std::exception& E) {
    std::cerr << E.what() << "\n";
    return 1;
  }
  std::cout << "running as " << ::getpid() << std::endl;
  (void)sd_notify(0, "READY=1");
  for (;;) {
    int Signal = 0;
    sigwait(&Stop, &Signal);
    if (Mode != "ignore-term") {
      break;
    }
    std::cout << "signal " << Signal << " ignored" << std::endl;
  }
  (void)sd_notify(0, "STOPPING=1");
  std::cout << "stopped" << std::endl;
  return 0;
}
