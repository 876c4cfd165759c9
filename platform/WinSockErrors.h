// WinSock error codes on Linux.
//
// The sockets report failures by the WinSock codes (10048 address in use, 10061
// connection refused, ...) as the system always did; socket calls on Linux
// report errno, so this unit maps errno (and the resolver's EAI_* codes) to
// those codes. The codes share the per-thread last error of Win32Errors.h, as
// WinSock's last error shared the thread's last error.
#pragma once

#include <cstdint>
#include <string>

namespace velora::platform {

inline constexpr std::uint32_t WSAEINTR = 10004;
inline constexpr std::uint32_t WSAEBADF = 10009;
inline constexpr std::uint32_t WSAEACCES = 10013;
inline constexpr std::uint32_t WSAEFAULT = 10014;
inline constexpr std::uint32_t WSAEINVAL = 10022;
inline constexpr std::uint32_t WSAEMFILE = 10024;
inline constexpr std::uint32_t WSAEWOULDBLOCK = 10035;
inline constexpr std::uint32_t WSAEINPROGRESS = 10036;
inline constexpr std::uint32_t WSAEALREADY = 10037;
inline constexpr std::uint32_t WSAENOTSOCK = 10038;
inline constexpr std::uint32_t WSAEDESTADDRREQ = 10039;
inline constexpr std::uint32_t WSAEMSGSIZE = 10040;
inline constexpr std::uint32_t WSAEPROTOTYPE = 10041;
inline constexpr std::uint32_t WSAENOPROTOOPT = 10042;
inline constexpr std::uint32_t WSAEPROTONOSUPPORT = 10043;
inline constexpr std::uint32_t WSAESOCKTNOSUPPORT = 10044;
inline constexpr std::uint32_t WSAEOPNOTSUPP = 10045;
inline constexpr std::uint32_t WSAEPFNOSUPPORT = 10046;
inline constexpr std::uint32_t WSAEAFNOSUPPORT = 10047;
inline constexpr std::uint32_t WSAEADDRINUSE = 10048;
inline constexpr std::uint32_t WSAEADDRNOTAVAIL = 10049;
inline constexpr std::uint32_t WSAENETDOWN = 10050;
inline constexpr std::uint32_t WSAENETUNREACH = 10051;
inline constexpr std::uint32_t WSAENETRESET = 10052;
inline constexpr std::uint32_t WSAECONNABORTED = 10053;
inline constexpr std::uint32_t WSAECONNRESET = 10054;
inline constexpr std::uint32_t WSAENOBUFS = 10055;
inline constexpr std::uint32_t WSAEISCONN = 10056;
inline constexpr std::uint32_t WSAENOTCONN = 10057;
inline constexpr std::uint32_t WSAESHUTDOWN = 10058;
inline constexpr std::uint32_t WSAETOOMANYREFS = 10059;
inline constexpr std::uint32_t WSAETIMEDOUT = 10060;
inline constexpr std::uint32_t WSAECONNREFUSED = 10061;
inline constexpr std::uint32_t WSAELOOP = 10062;
inline constexpr std::uint32_t WSAENAMETOOLONG = 10063;
inline constexpr std::uint32_t WSAEHOSTDOWN = 10064;
inline constexpr std::uint32_t WSAEHOSTUNREACH = 10065;
inline constexpr std::uint32_t WSAENOTEMPTY = 10066;
inline constexpr std::uint32_t WSAEPROCLIM = 10067;
inline constexpr std::uint32_t WSAEUSERS = 10068;
inline constexpr std::uint32_t WSAEDQUOT = 10069;
inline constexpr std::uint32_t WSAESTALE = 10070;
inline constexpr std::uint32_t WSAEREMOTE = 10071;
inline constexpr std::uint32_t WSASYSNOTREADY = 10091;
inline constexpr std::uint32_t WSAVERNOTSUPPORTED = 10092;
inline constexpr std::uint32_t WSANOTINITIALISED = 10093;
inline constexpr std::uint32_t WSAEDISCON = 10101;
inline constexpr std::uint32_t WSAHOST_NOT_FOUND = 11001;
inline constexpr std::uint32_t WSATRY_AGAIN = 11002;
inline constexpr std::uint32_t WSANO_RECOVERY = 11003;
inline constexpr std::uint32_t WSANO_DATA = 11004;

// The WinSock code for the errno of a failed socket call. errno values without
// a WinSock counterpart are reported as ERRNO_CODE_BIT plus errno.
std::uint32_t MapSocketErrno(int AnErrno);
// The WinSock code for a getaddrinfo/getnameinfo result (EAI_*); 0 for 0.
std::uint32_t MapResolverError(int AnEaiCode);
// Sets the thread's last error from errno by MapSocketErrno and returns it.
std::uint32_t SetLastErrorFromSocketErrno();

// The system's German message for a WinSock code; empty for any other code.
// SysErrorMessage (Win32Errors.h) answers with it for these codes.
std::u16string WinSockSysErrorMessage(std::uint32_t ACode);

} // namespace velora::platform
