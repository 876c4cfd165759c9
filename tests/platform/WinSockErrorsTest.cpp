/*
 * Pins down the translation of socket and resolver errors into WinSock codes and of those codes
 * into German messages. The first test goes from errno or an EAI value to a code and on to the
 * thread's last error; the second goes from a code to its text and to the exception that carries
 * it.
 */
#include "platform/WinSockErrors.h"
#include "platform/Win32Errors.h"

#include "foundation/TesselExceptions.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <netdb.h>

namespace velora::platform {
namespace {

TEST(WinSockErrors, ErrnoTable) {
  struct TCase {
    int Errno;
    std::uint32_t Code;
  };
  // Several errno values may share one code: EPIPE and ECONNRESET both mean a reset connection.
  // The last row shows the fallback, where an errno without a WinSock counterpart keeps its number
  // with ERRNO_CODE_BIT set.
  const TCase Cases[] = {
      {0, 0},
      {EINTR, WSAEINTR},
      {EACCES, WSAEACCES},
      {EINVAL, WSAEINVAL},
      {EMFILE, WSAEMFILE},
      {EAGAIN, WSAEWOULDBLOCK},
      {EINPROGRESS, WSAEINPROGRESS},
      // A closed or foreign handle is "no socket" to WinSock.
      {EBADF, WSAENOTSOCK},
      {ENOTSOCK, WSAENOTSOCK},
      {EMSGSIZE, WSAEMSGSIZE},
      {ENOPROTOOPT, WSAENOPROTOOPT},
      {EADDRINUSE, WSAEADDRINUSE},
      {EADDRNOTAVAIL, WSAEADDRNOTAVAIL},
      {ENETUNREACH, WSAENETUNREACH},
      {ECONNABORTED, WSAECONNABORTED},
      {ECONNRESET, WSAECONNRESET},
      {EPIPE, WSAECONNRESET},
      {ENOBUFS, WSAENOBUFS},
      {ENOTCONN, WSAENOTCONN},
      {ETIMEDOUT, WSAETIMEDOUT},
      {ECONNREFUSED, WSAECONNREFUSED},
      {EHOSTUNREACH, WSAEHOSTUNREACH},
      {EXDEV, ERRNO_CODE_BIT | EXDEV},
  };
  for (const TCase& Case : Cases) {
    EXPECT_EQ(MapSocketErrno(Case.Errno), Case.Code) << "errno " << Case.Errno;
  }
  // The resolver's EAI values are a numbering of their own, separate from errno, and so have their
  // own mapping.
  EXPECT_EQ(MapResolverError(EAI_NONAME), WSAHOST_NOT_FOUND);
  EXPECT_EQ(MapResolverError(EAI_AGAIN), WSATRY_AGAIN);
  EXPECT_EQ(MapResolverError(EAI_FAIL), WSANO_RECOVERY);

  errno = ECONNREFUSED;
  // The code is both returned and stored, so a caller can use either the result or GetLastError.
  EXPECT_EQ(SetLastErrorFromSocketErrno(), WSAECONNREFUSED);
  EXPECT_EQ(GetLastError(), WSAECONNREFUSED);
}

TEST(WinSockErrors, GermanSystemTexts) {
  EXPECT_EQ(SysErrorMessage(WSAECONNREFUSED),
            u"Es konnte keine Verbindung hergestellt werden, da der Zielcomputer die Verbindung "
            u"verweigerte.");
  EXPECT_EQ(SysErrorMessage(WSAHOST_NOT_FOUND), u"Der angegebene Host ist unbekannt.");
  // Every code of the range has its text; codes between them have none.
  for (std::uint32_t Code : {WSAEINTR, WSAEBADF, WSAEACCES, WSAEFAULT, WSAEINVAL, WSAEMFILE}) {
    EXPECT_FALSE(WinSockSysErrorMessage(Code).empty()) << Code;
  }
  // The codes from WSAEWOULDBLOCK to WSAEREMOTE follow one another without a gap, so a loop can
  // cover them; those outside that run are listed by name.
  for (std::uint32_t Code = WSAEWOULDBLOCK; Code <= WSAEREMOTE; ++Code) {
    EXPECT_FALSE(WinSockSysErrorMessage(Code).empty()) << Code;
  }
  for (std::uint32_t Code : {WSASYSNOTREADY, WSAVERNOTSUPPORTED, WSANOTINITIALISED, WSAEDISCON,
                             WSAHOST_NOT_FOUND, WSATRY_AGAIN, WSANO_RECOVERY, WSANO_DATA}) {
    EXPECT_FALSE(WinSockSysErrorMessage(Code).empty()) << Code;
  }
  // 10072 comes right after WSAEREMOTE. An empty text means that the code is not a WinSock one, as
  // with the Win32 code on the next line.
  EXPECT_TRUE(WinSockSysErrorMessage(10072).empty());
  EXPECT_TRUE(WinSockSysErrorMessage(ERROR_ACCESS_DENIED).empty());

  // A system error with a WinSock code carries the German text, cleaned.
  const ETesselWin32Error Error(WSAEADDRINUSE);
  // The message ends without a full stop, unlike the texts from SysErrorMessage above.
  EXPECT_EQ(Error.ErrorMsg(), u"Normalerweise darf jede Socketadresse (Protokoll, Netzwerkadresse "
                              u"oder Anschluss) nur jeweils einmal verwendet werden");
}

} // namespace
} // namespace velora::platform
