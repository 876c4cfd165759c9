// Windows error codes on Linux.
//
// The system reports failures by the Windows error codes (2 file not found, 5
// access denied, 32 sharing violation, ...) and their system texts, and some of
// its retries test for those codes. Linux calls report errno; this unit maps
// errno to the code the system reports and keeps a per-thread "last error".
#pragma once

#include <cstdint>
#include <string>

namespace velora::platform {

inline constexpr std::uint32_t ERROR_SUCCESS = 0;
inline constexpr std::uint32_t ERROR_INVALID_FUNCTION = 1;
inline constexpr std::uint32_t ERROR_FILE_NOT_FOUND = 2;
inline constexpr std::uint32_t ERROR_PATH_NOT_FOUND = 3;
inline constexpr std::uint32_t ERROR_TOO_MANY_OPEN_FILES = 4;
inline constexpr std::uint32_t ERROR_ACCESS_DENIED = 5;
inline constexpr std::uint32_t ERROR_INVALID_HANDLE = 6;
inline constexpr std::uint32_t ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr std::uint32_t ERROR_INVALID_DATA = 13;
inline constexpr std::uint32_t ERROR_NOT_SAME_DEVICE = 17;
inline constexpr std::uint32_t ERROR_WRITE_PROTECT = 19;
inline constexpr std::uint32_t ERROR_SHARING_VIOLATION = 32;
inline constexpr std::uint32_t ERROR_LOCK_VIOLATION = 33;
inline constexpr std::uint32_t ERROR_HANDLE_EOF = 38;
inline constexpr std::uint32_t ERROR_NOT_SUPPORTED = 50;
inline constexpr std::uint32_t ERROR_FILE_EXISTS = 80;
inline constexpr std::uint32_t ERROR_INVALID_PARAMETER = 87;
inline constexpr std::uint32_t ERROR_BROKEN_PIPE = 109;
inline constexpr std::uint32_t ERROR_DISK_FULL = 112;
inline constexpr std::uint32_t ERROR_DIR_NOT_EMPTY = 145;
inline constexpr std::uint32_t ERROR_BUSY = 170;
inline constexpr std::uint32_t ERROR_ALREADY_EXISTS = 183;
inline constexpr std::uint32_t ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr std::uint32_t ERROR_DIRECTORY = 267;
inline constexpr std::uint32_t ERROR_OPERATION_ABORTED = 995;
// The service control manager's codes.
inline constexpr std::uint32_t ERROR_SERVICE_REQUEST_TIMEOUT = 1053;
inline constexpr std::uint32_t ERROR_SERVICE_ALREADY_RUNNING = 1056;
inline constexpr std::uint32_t ERROR_SERVICE_DISABLED = 1058;
inline constexpr std::uint32_t ERROR_SERVICE_DOES_NOT_EXIST = 1060;
inline constexpr std::uint32_t ERROR_SERVICE_NOT_ACTIVE = 1062;
inline constexpr std::uint32_t ERROR_SERVICE_EXISTS = 1073;
inline constexpr std::uint32_t RPC_S_SERVER_UNAVAILABLE = 1722;
inline constexpr std::uint32_t ERROR_CANT_RESOLVE_FILENAME = 1921;
inline constexpr std::uint32_t ERROR_TIMEOUT = 1460;
inline constexpr std::uint32_t ERROR_REQUEST_ABORTED = 1235;

// errno values without a Windows counterpart are reported as this bit plus errno
// (the "customer" range of Windows codes), with the Linux text.
inline constexpr std::uint32_t ERRNO_CODE_BIT = 0x20000000u;

std::uint32_t MapErrno(int AnErrno);

// The code for a call on APath that failed with AnErrno. Windows tells a
// missing file from a missing folder where Linux reports ENOENT for both: a name
// missing in a folder that is there is ERROR_FILE_NOT_FOUND; a folder of the
// path that is not there (or is no folder) is ERROR_PATH_NOT_FOUND, as is a
// file where a folder should be (ENOTDIR). Any other errno as MapErrno. Looks
// at the disk only for ENOENT; errno is kept.
std::uint32_t MapPathErrno(int AnErrno, const std::string& APath);
// The same for a rename or link of ASource to ATarget, which report ENOENT for
// a missing source and for a missing folder of the target alike: a source that
// is not there decides by its own path, else the target's path decides.
std::uint32_t MapRenameErrno(int AnErrno, const std::string& ASource, const std::string& ATarget);

// The calling thread's last error; platform calls that fail set it.
std::uint32_t GetLastError();
void SetLastError(std::uint32_t ACode);
// Sets the last error from errno and returns it.
std::uint32_t SetLastErrorFromErrno();

// The system's message for a code, in UTF-16 (German, as the system's default
// language), the WinSock codes of WinSockErrors.h included; empty for a code the
// system has no text for.
std::u16string SysErrorMessage(std::uint32_t ACode);

} // namespace velora::platform
