// Facts about the machine, the account and the running program, from Linux.
//
// Texts are UTF-8 as the system calls give them; every call that fails gives
// the empty text (or an empty list, or false) and never raises.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velora::platform {

// The full path of the running executable (/proc/self/exe).
std::string ExecutablePath();
// The current working folder; empty when it cannot be told.
std::string CurrentFolder();

// The account name of the effective user (user database, else $USER or $LOGNAME).
std::string LocalUserName();
// The machine's host name as the system gives it (the DNS host name, with a
// domain where one is configured); empty on failure.
std::string LocalHostName();
// The NetBIOS form of a host name: its first label, ASCII letters in upper
// case, cut to 15 UTF-16 code units (never inside a character).
std::string NetBIOSName(std::string_view AHostName);
// The machine's NetBIOS computer name: NetBIOSName(LocalHostName()).
std::string LocalComputerName();
// Where LocalHostName takes the name from; tests install their own. nullptr
// restores the system's. The function must be thread-safe.
using THostNameSource = std::string (*)();
void SetHostNameSource(THostNameSource ASource);

// The IPv4 addresses of the interfaces that are up, as dotted texts: those that
// are not loopback first, then the loopback ones, each once, in the order the
// kernel lists them.
std::vector<std::string> LocalIPv4Addresses();
// The IPv4 addresses a host name resolves to (a dotted text resolves to
// itself), each once, in the resolver's order. False when it does not resolve.
bool ResolveIPv4(const std::string& AHostName, std::vector<std::string>& AAddresses);

// The granularity of memory mappings (the page size).
std::uint32_t PageSize();
// The processors that are online.
std::uint32_t OnlineProcessors();
// The machine's hardware name as uname reports it ("x86_64", "aarch64", ...).
std::string MachineName();
// The system's product name: PRETTY_NAME of /etc/os-release, else the kernel's
// name and release ("Linux 6.1.0").
std::string OperatingSystemName();

// An identifier of the file system that holds APath (from statvfs); false when
// the path cannot be examined.
bool FileSystemId(const std::string& APath, std::uint32_t& AId);

} // namespace velora::platform
