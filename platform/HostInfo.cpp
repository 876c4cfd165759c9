/*
 * Asks libc, /proc and os-release about the machine, the account and the process, and answers a
 * failure with an empty text, an empty list, false or a fallback number. The computer name is
 * built in a chain: LocalComputerName takes what LocalHostName gives, which comes from an
 * installed function or from gethostname, and NetBIOSName shortens it. Both address functions pass
 * their results through DottedText and AddOnce, so neither list holds an empty text or a
 * duplicate. The pointer to the host name function is the one piece of state kept between calls;
 * the other facts are asked afresh.
 */
#include "platform/HostInfo.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>
#include <vector>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace velora::platform {

namespace {

std::string DottedText(const in_addr& AAddress) {
  char Buffer[INET_ADDRSTRLEN] = {};
  if (inet_ntop(AF_INET, &AAddress, Buffer, sizeof(Buffer)) == nullptr) {
    return {};
  }
  return Buffer;
}

// Drops an empty text, so an address that DottedText could not convert adds nothing; a duplicate
// keeps its first place.
void AddOnce(std::vector<std::string>& AList, std::string AText) {
  if (!AText.empty() && std::find(AList.begin(), AList.end(), AText) == AList.end()) {
    AList.push_back(std::move(AText));
  }
}

std::string EnvText(const char* AName) {
  const char* Value = std::getenv(AName);
  return Value != nullptr ? std::string(Value) : std::string();
}

// The value of a KEY=value line of os-release, quotes removed.
std::string OsReleaseValue(std::string_view ALine, std::string_view AKey) {
  // The length test comes first so that the index of the '=' stays inside the line. The '=' must
  // follow the key at once: for PRETTY_NAME, a line PRETTY_NAME_X=1 is refused.
  if (ALine.size() <= AKey.size() || ALine.substr(0, AKey.size()) != AKey ||
      ALine[AKey.size()] != '=') {
    return {};
  }
  std::string_view Value = ALine.substr(AKey.size() + 1);
  // At least two characters are needed, else a lone quote would count as both the opening and the
  // closing one. Escapes inside the quotes stay as written.
  if (Value.size() >= 2 && (Value.front() == '"' || Value.front() == '\'') &&
      Value.back() == Value.front()) {
    Value = Value.substr(1, Value.size() - 2);
  }
  return std::string(Value);
}

} // namespace

std::string CurrentFolder() {
  std::vector<char> Buffer(4096);
  while (getcwd(Buffer.data(), Buffer.size()) == nullptr) {
    // Only a buffer that is too small is worth another try; sizes double from 4096 and the last
    // one tried is 65536.
    if (errno != ERANGE || Buffer.size() >= (1u << 16)) {
      return {};
    }
    Buffer.resize(Buffer.size() * 2);
  }
  return Buffer.data();
}

std::string ExecutablePath() {
  std::string Buffer(256, '\0');
  for (;;) {
    const ssize_t N = readlink("/proc/self/exe", Buffer.data(), Buffer.size());
    if (N < 0) {
      return {};
    }
    // readlink neither ends the text with a null nor reports a cut, so a completely filled buffer
    // may hold a shortened path; only a shorter result is accepted.
    if (static_cast<std::size_t>(N) < Buffer.size()) {
      Buffer.resize(static_cast<std::size_t>(N));
      return Buffer;
    }
    if (Buffer.size() >= 1u << 16) {
      return {};
    }
    Buffer.resize(Buffer.size() * 2);
  }
}

std::string LocalUserName() {
  long Size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> Buffer(Size > 0 ? static_cast<std::size_t>(Size) : 16384);
  passwd Entry{};
  passwd* Found = nullptr;
  // An unknown user gives 0 with Found null, so both are tested. The name lies in Buffer and is
  // copied into the result before Buffer goes.
  if (getpwuid_r(geteuid(), &Entry, Buffer.data(), Buffer.size(), &Found) == 0 &&
      Found != nullptr && Found->pw_name != nullptr && *Found->pw_name != '\0') {
    return Found->pw_name;
  }
  std::string Name = EnvText("USER");
  return Name.empty() ? EnvText("LOGNAME") : Name;
}

namespace {

std::string SystemHostName() {
  // Zeroed and offered one byte short, so the text is terminated even when the name is cut.
  char Buffer[256] = {};
  if (gethostname(Buffer, sizeof(Buffer) - 1) != 0) {
    return {};
  }
  return Buffer;
}

std::atomic<THostNameSource> GHostNameSource{nullptr};

// The UTF-16 code units of the UTF-8 sequence that ALead begins: two for a
// character beyond the basic plane, else one (a stray byte counts as one).
std::size_t UnitsOfSequence(unsigned char ALead, std::size_t& ABytes) {
  if (ALead >= 0xF0 && ALead < 0xF8) {
    ABytes = 4;
    return 2;
  }
  ABytes = ALead >= 0xE0 && ALead < 0xF0 ? 3 : ALead >= 0xC0 && ALead < 0xE0 ? 2 : 1;
  return 1;
}

} // namespace

void SetHostNameSource(THostNameSource ASource) {
  GHostNameSource.store(ASource);
}

std::string LocalHostName() {
  const THostNameSource Source = GHostNameSource.load();
  return Source != nullptr ? Source() : SystemHostName();
}

std::string NetBIOSName(std::string_view AHostName) {
  constexpr std::size_t MaxUnits = 15;
  const std::string_view Label = AHostName.substr(0, AHostName.find('.'));
  std::string Result;
  std::size_t Units = 0;
  std::size_t I = 0;
  while (I < Label.size()) {
    std::size_t Bytes = 1;
    const std::size_t Count = UnitsOfSequence(static_cast<unsigned char>(Label[I]), Bytes);
    // A character is taken whole or not at all: with 14 units used, one that needs two would make
    // 16, so the name ends at 14.
    if (Units + Count > MaxUnits) {
      break;
    }
    Units += Count;
    // A sequence cut off by the end of the label yields fewer bytes than announced, which is why
    // the index moves by the size really taken.
    const std::string_view Sequence = Label.substr(I, Bytes);
    for (const char C : Sequence) {
      Result.push_back(C >= 'a' && C <= 'z' ? static_cast<char>(C - 'a' + 'A') : C);
    }
    I += Sequence.size();
  }
  return Result;
}

std::string LocalComputerName() {
  return NetBIOSName(LocalHostName());
}

std::vector<std::string> LocalIPv4Addresses() {
  std::vector<std::string> Outer;
  std::vector<std::string> Loopback;
  ifaddrs* List = nullptr;
  if (getifaddrs(&List) != 0) {
    return {};
  }
  for (const ifaddrs* A = List; A != nullptr; A = A->ifa_next) {
    if (A->ifa_addr == nullptr || A->ifa_addr->sa_family != AF_INET ||
        (A->ifa_flags & IFF_UP) == 0) {
      continue;
    }
    const auto* Address = reinterpret_cast<const sockaddr_in*>(A->ifa_addr);
    AddOnce((A->ifa_flags & IFF_LOOPBACK) != 0 ? Loopback : Outer, DottedText(Address->sin_addr));
  }
  freeifaddrs(List);
  // Loopback addresses wait in their own list so that they follow the others whatever the order of
  // the interfaces.
  for (std::string& Text : Loopback) {
    AddOnce(Outer, std::move(Text));
  }
  return Outer;
}

bool ResolveIPv4(const std::string& AHostName, std::vector<std::string>& AAddresses) {
  AAddresses.clear();
  addrinfo Hints{};
  Hints.ai_family = AF_INET;
  // Without a socket type the resolver would list each address once per type.
  Hints.ai_socktype = SOCK_STREAM;
  addrinfo* List = nullptr;
  if (AHostName.empty() || getaddrinfo(AHostName.c_str(), nullptr, &Hints, &List) != 0) {
    return false;
  }
  for (const addrinfo* A = List; A != nullptr; A = A->ai_next) {
    if (A->ai_family == AF_INET && A->ai_addr != nullptr) {
      AddOnce(AAddresses, DottedText(reinterpret_cast<const sockaddr_in*>(A->ai_addr)->sin_addr));
    }
  }
  freeaddrinfo(List);
  return !AAddresses.empty();
}

std::uint32_t PageSize() {
  const long Size = sysconf(_SC_PAGESIZE);
  return Size > 0 ? static_cast<std::uint32_t>(Size) : 4096;
}

std::uint32_t OnlineProcessors() {
  const long Count = sysconf(_SC_NPROCESSORS_ONLN);
  return Count > 0 ? static_cast<std::uint32_t>(Count) : 1;
}

std::string MachineName() {
  utsname Name{};
  return uname(&Name) == 0 ? std::string(Name.machine) : std::string();
}

std::string OperatingSystemName() {
  for (const char* File : {"/etc/os-release", "/usr/lib/os-release"}) {
    // A file that cannot be opened gives no lines, so the search moves on to the next one, and
    // then to uname.
    std::ifstream In(File);
    std::string Line;
    while (std::getline(In, Line)) {
      std::string Value = OsReleaseValue(Line, "PRETTY_NAME");
      if (!Value.empty()) {
        return Value;
      }
    }
  }
  utsname Name{};
  if (uname(&Name) != 0) {
    return {};
  }
  return std::string(Name.sysname) + " " + Name.release;
}

bool FileSystemId(const std::string& APath, std::uint32_t& AId) {
  struct statvfs Info {};
  if (APath.empty() || statvfs(APath.c_str(), &Info) != 0) {
    return false;
  }
  // Keeps the low 32 bits of the identifier.
  AId = static_cast<std::uint32_t>(Info.f_fsid);
  return true;
}

} // namespace velora::platform
