// The special folders of the system on Linux, by their Windows shell numbers.
//
// The system asks for folders such as "the account's application data" or "the
// common application data" by their CSIDL numbers. Here each number maps to an
// XDG or FHS location, and each can be redirected by an environment variable of
// its own, so that tests and the default run keep everything in folders of their
// own. An override that is set and non-empty wins; a relative override is taken
// relative to the current folder at the moment of the call.
//
//   CSIDL  environment variable              default
//    2     VELORA_PROGRAMS_DIR               (none)
//    5     VELORA_PERSONAL_DIR               $HOME/Documents
//    6     VELORA_FAVORITES_DIR              (none)
//    7     VELORA_STARTUP_DIR                (none)
//    8     VELORA_RECENT_DIR                 (none)
//    9     VELORA_SENDTO_DIR                 (none)
//   11     VELORA_STARTMENU_DIR              (none)
//   16     VELORA_DESKTOP_DIR                $HOME/Desktop
//   20     VELORA_FONTS_DIR                  /usr/share/fonts
//   21     VELORA_TEMPLATES_DIR              $HOME/Templates
//   22     VELORA_COMMON_STARTMENU_DIR       (none)
//   23     VELORA_COMMON_PROGRAMS_DIR        (none)
//   24     VELORA_COMMON_STARTUP_DIR         (none)
//   25     VELORA_COMMON_DESKTOP_DIR         (none)
//   26     VELORA_APPDATA_DIR                $XDG_CONFIG_HOME, else $HOME/.config
//   31     VELORA_COMMON_FAVORITES_DIR       (none)
//   32     VELORA_INTERNET_CACHE_DIR         $XDG_CACHE_HOME, else $HOME/.cache
//   33     VELORA_COOKIES_DIR                (none)
//   34     VELORA_HISTORY_DIR                (none)
//   35     VELORA_COMMON_APPDATA_DIR         /var/lib
//   38     VELORA_PROGRAM_FILES_DIR          the installation prefix (below)
//   43     VELORA_PROGRAM_FILES_COMMON_DIR   the installation prefix + "/share"
//   45     VELORA_COMMON_TEMPLATES_DIR       (none)
//   46     VELORA_COMMON_DOCUMENTS_DIR       /srv
//   temp   VELORA_TEMP_DIR                   $TMPDIR, else /tmp
//
// The installation prefix is the folder above the running executable when that
// lives in a folder named "bin" (/opt/velora/bin/veloraServer gives /opt/velora),
// else the executable's own folder (the installed /usr/lib/velora/veloraServer
// gives /usr/lib/velora). "(none)": the folder has no counterpart on
// Linux (menus, favourites, cookies, ...); without an override the result is
// empty, as for a folder the shell does not know. $HOME falls back to the
// account's home folder from the user database; relative XDG values are ignored,
// as the XDG rules say.
//
// Paths are UTF-8 (file names are bytes at the edge), without a trailing "/"
// except for the root itself; the folders are not created.
#pragma once

#include <string>

namespace velora::platform {

inline constexpr int CSIDL_PROGRAMS = 2;
inline constexpr int CSIDL_PERSONAL = 5;
inline constexpr int CSIDL_FAVORITES = 6;
inline constexpr int CSIDL_STARTUP = 7;
inline constexpr int CSIDL_RECENT = 8;
inline constexpr int CSIDL_SENDTO = 9;
inline constexpr int CSIDL_STARTMENU = 11;
inline constexpr int CSIDL_DESKTOPDIRECTORY = 16;
inline constexpr int CSIDL_FONTS = 20;
inline constexpr int CSIDL_TEMPLATES = 21;
inline constexpr int CSIDL_COMMON_STARTMENU = 22;
inline constexpr int CSIDL_COMMON_PROGRAMS = 23;
inline constexpr int CSIDL_COMMON_STARTUP = 24;
inline constexpr int CSIDL_COMMON_DESKTOPDIRECTORY = 25;
inline constexpr int CSIDL_APPDATA = 26;
inline constexpr int CSIDL_COMMON_FAVORITES = 31;
inline constexpr int CSIDL_INTERNET_CACHE = 32;
inline constexpr int CSIDL_COOKIES = 33;
inline constexpr int CSIDL_HISTORY = 34;
inline constexpr int CSIDL_COMMON_APPDATA = 35;
inline constexpr int CSIDL_PROGRAM_FILES = 38;
inline constexpr int CSIDL_PROGRAM_FILES_COMMON = 43;
inline constexpr int CSIDL_COMMON_TEMPLATES = 45;
inline constexpr int CSIDL_COMMON_DOCUMENTS = 46;

// The folder of a CSIDL number; empty for an unknown number and for a folder
// that has no counterpart here and no override.
std::string SpecialFolderPath(int ACsidl);
// The name of the environment variable that overrides a CSIDL number's folder;
// nullptr for an unknown number.
const char* SpecialFolderVariable(int ACsidl);

// The temporary folder, with its trailing "/".
std::string TempFolderPath();

// The installation prefix as described above; empty when the executable's path
// cannot be read.
std::string InstallationPrefix();

} // namespace velora::platform
