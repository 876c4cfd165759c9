// The built program as the end-to-end tests start it: with the environment
// of the test's installation, a notify socket of its own that stands in for
// systemd's, a pid file and a discovery port of its own.
#pragma once

#include "host/HostTestSupport.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace velora::hosttest {

using namespace std::chrono_literals;

// A datagram socket that stands in for systemd's notification socket.
struct TNotifySocket {
  explicit TNotifySocket(std::string APath) : Path(std::move(APath)) {
    Handle = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un Address{};
    Address.sun_family = AF_UNIX;
    Path.copy(Address.sun_path, sizeof Address.sun_path - 1);
    EXPECT_EQ(::bind(Handle, reinterpret_cast<sockaddr*>(&Address), sizeof Address), 0);
  }
  ~TNotifySocket() { ::close(Handle); }
  // Messages until one holds AState, within ATimeout; whether it came.
  bool WaitFor(const std::string& AState, std::chrono::milliseconds ATimeout) {
    const auto Deadline = std::chrono::steady_clock::now() + ATimeout;
    while (std::chrono::steady_clock::now() < Deadline) {
      pollfd Poll{Handle, POLLIN, 0};
      if (::poll(&Poll, 1, 100) == 1) {
        char Buffer[4096];
        const ssize_t N = ::recv(Handle, Buffer, sizeof Buffer, 0);
        if (N > 0) {
          const std::string Message(Buffer, static_cast<std::size_t>(N));
          Received += Message + "|";
          if (("\n" + Message + "\n").find("\n" + AState + "\n") != std::string::npos) {
            return true;
          }
        }
      }
    }
    return false;
  }
  std::string Path;
  int Handle;
  std::string Received;
};

inline std::uint16_t FreeUDPPort() {
  const int Handle = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in Address{};
  Address.sin_family = AF_INET;
  Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t Length = sizeof Address;
  ::bind(Handle, reinterpret_cast<sockaddr*>(&Address), sizeof Address);
  ::getsockname(Handle, reinterpret_cast<sockaddr*>(&Address), &Length);
  ::close(Handle);
  return ntohs(Address.sin_port);
}

inline std::string ReadAll(const std::string& AFileName) {
  std::ifstream File(AFileName);
  std::stringstream Text;
  Text << File.rdbuf();
  return Text.str();
}

// The built program (or AProgram) with the environment of this process (the
// test installation's folders), a notify socket of its own and the arguments.
class TServerProcess {
public:
  TServerProcess(const THostInstallation& AnInstallation, const std::string& APidFile,
                 std::uint16_t ADiscoveryPort, std::string AProgram = VELORA_SERVER_PROGRAM)
      : Notify(AnInstallation.Root() + "/notify-" + std::to_string(++Starts)),
        Output(AnInstallation.Root() + "/output-" + std::to_string(Starts) + ".txt") {
    std::vector<std::string> Environment;
    for (char** P = environ; *P != nullptr; ++P) {
      if (std::string_view(*P).rfind("NOTIFY_SOCKET=", 0) != 0) {
        Environment.emplace_back(*P);
      }
    }
    Environment.push_back("NOTIFY_SOCKET=" + Notify.Path);
    std::vector<char*> Env;
    for (std::string& Entry : Environment) {
      Env.push_back(Entry.data());
    }
    Env.push_back(nullptr);
    std::string Program = std::move(AProgram);
    std::vector<std::string> Arguments = {Program, "--pid-file", APidFile, "--discovery-port",
                                          std::to_string(ADiscoveryPort)};
    std::vector<char*> Argv;
    for (std::string& Argument : Arguments) {
      Argv.push_back(Argument.data());
    }
    Argv.push_back(nullptr);
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_addopen(&Actions, 1, Output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_adddup2(&Actions, 1, 2);
    EXPECT_EQ(posix_spawn(&Pid, Program.c_str(), &Actions, nullptr, Argv.data(), Env.data()), 0);
    posix_spawn_file_actions_destroy(&Actions);
  }
  // However the test leaves, the program does not outlive it.
  ~TServerProcess() {
    if (Pid > 0) {
      ::kill(Pid, SIGKILL);
      ::waitpid(Pid, nullptr, 0);
    }
  }

  // SIGTERM, then the exit status once it ended (-1 when it did not within the bound).
  int Terminate() {
    if (::kill(Pid, SIGTERM) != 0) {
      return -1;
    }
    EXPECT_TRUE(Notify.WaitFor("STOPPING=1", 30s)) << Notify.Received;
    int Status = 0;
    const auto End = std::chrono::steady_clock::now() + 30s;
    pid_t Ended = 0;
    while ((Ended = ::waitpid(Pid, &Status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < End) {
      std::this_thread::sleep_for(20ms);
    }
    if (Ended != Pid) {
      return -1;
    }
    Pid = 0;
    return Status;
  }
  std::string Log() const { return ReadAll(Output); }

  TNotifySocket Notify;
  std::string Output;
  pid_t Pid = 0;
  static inline int Starts = 0;
};

} // namespace velora::hosttest
