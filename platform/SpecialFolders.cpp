/*
 * Finds folders on Linux for Windows CSIDL numbers, the temporary folder and the installation
 * prefix. A number is looked up in a table for its override variable; a usable override wins,
 * otherwise a default is built from the home folder, an XDG variable, a fixed path or the
 * executable's place. Nothing is cached, so a changed environment shows in the next call. An empty
 * string stands for "no folder" throughout and is passed on rather than extended into a wrong
 * path.
 */
#include "platform/SpecialFolders.h"

#include "platform/HostInfo.h"

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace velora::platform {

namespace {

std::string EnvText(const char* AName) {
  const char* Value = std::getenv(AName);
  return Value != nullptr ? std::string(Value) : std::string();
}

// Without trailing "/" (the root stays "/").
std::string WithoutTrailingSlash(std::string APath) {
  while (APath.size() > 1 && APath.back() == '/') {
    APath.pop_back();
  }
  return APath;
}

// "/opt/velora" gives "/opt", "/velora" gives "/", and a name without a slash gives an empty
// string.
std::string ParentOf(const std::string& APath) {
  const std::size_t P = APath.find_last_of('/');
  if (P == std::string::npos) {
    return {};
  }
  return P == 0 ? std::string("/") : APath.substr(0, P);
}

// An override as an absolute path; empty when unset.
std::string Override(const char* AVariable) {
  std::string Value = EnvText(AVariable);
  if (Value.empty()) {
    return {};
  }
  // In the current folder "/srv/x" the value "data/" gives "/srv/x/data". If the current folder
  // cannot be read the override counts as unset. The root is replaced by nothing, so the result is
  // "/data" and not "//data".
  if (Value.front() != '/') {
    const std::string Current = CurrentFolder();
    if (Current.empty()) {
      return {};
    }
    Value = (Current == "/" ? std::string() : Current) + "/" + Value;
  }
  return WithoutTrailingSlash(std::move(Value));
}

// Takes HOME when it is absolute, else the entry of the effective user in the user database; empty
// when neither gives an absolute path.
std::string HomeFolder() {
  std::string Home = EnvText("HOME");
  if (!Home.empty() && Home.front() == '/') {
    return WithoutTrailingSlash(std::move(Home));
  }
  long Size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf returns -1 when the system names no limit, hence the fixed size.
  std::vector<char> Buffer(Size > 0 ? static_cast<std::size_t>(Size) : 16384);
  passwd Entry{};
  passwd* Found = nullptr;
  // A return of 0 with Found still null means that the user has no entry. pw_dir points into
  // Buffer, so it is copied into a string before the buffer goes.
  if (getpwuid_r(geteuid(), &Entry, Buffer.data(), Buffer.size(), &Found) == 0 &&
      Found != nullptr && Found->pw_dir != nullptr && Found->pw_dir[0] == '/') {
    return WithoutTrailingSlash(Found->pw_dir);
  }
  return {};
}

std::string BelowHome(std::string_view ASubFolder) {
  const std::string Home = HomeFolder();
  if (Home.empty()) {
    return {};
  }
  return (Home == "/" ? std::string() : Home) + "/" + std::string(ASubFolder);
}

// An XDG base folder: the variable when it holds an absolute path, else the
// fallback below the home folder.
std::string XdgFolder(const char* AVariable, std::string_view AFallback) {
  std::string Value = EnvText(AVariable);
  if (!Value.empty() && Value.front() == '/') {
    return WithoutTrailingSlash(std::move(Value));
  }
  return BelowHome(AFallback);
}

struct TFolder {
  int Csidl;
  const char* Variable;
};

// This table decides which numbers are known. A new case in DefaultFolder also needs a row here,
// since SpecialFolderPath gives up on a number without a variable.
constexpr TFolder Folders[] = {
    {CSIDL_PROGRAMS, "VELORA_PROGRAMS_DIR"},
    {CSIDL_PERSONAL, "VELORA_PERSONAL_DIR"},
    {CSIDL_FAVORITES, "VELORA_FAVORITES_DIR"},
    {CSIDL_STARTUP, "VELORA_STARTUP_DIR"},
    {CSIDL_RECENT, "VELORA_RECENT_DIR"},
    {CSIDL_SENDTO, "VELORA_SENDTO_DIR"},
    {CSIDL_STARTMENU, "VELORA_STARTMENU_DIR"},
    {CSIDL_DESKTOPDIRECTORY, "VELORA_DESKTOP_DIR"},
    {CSIDL_FONTS, "VELORA_FONTS_DIR"},
    {CSIDL_TEMPLATES, "VELORA_TEMPLATES_DIR"},
    {CSIDL_COMMON_STARTMENU, "VELORA_COMMON_STARTMENU_DIR"},
    {CSIDL_COMMON_PROGRAMS, "VELORA_COMMON_PROGRAMS_DIR"},
    {CSIDL_COMMON_STARTUP, "VELORA_COMMON_STARTUP_DIR"},
    {CSIDL_COMMON_DESKTOPDIRECTORY, "VELORA_COMMON_DESKTOP_DIR"},
    {CSIDL_APPDATA, "VELORA_APPDATA_DIR"},
    {CSIDL_COMMON_FAVORITES, "VELORA_COMMON_FAVORITES_DIR"},
    {CSIDL_INTERNET_CACHE, "VELORA_INTERNET_CACHE_DIR"},
    {CSIDL_COOKIES, "VELORA_COOKIES_DIR"},
    {CSIDL_HISTORY, "VELORA_HISTORY_DIR"},
    {CSIDL_COMMON_APPDATA, "VELORA_COMMON_APPDATA_DIR"},
    {CSIDL_PROGRAM_FILES, "VELORA_PROGRAM_FILES_DIR"},
    {CSIDL_PROGRAM_FILES_COMMON, "VELORA_PROGRAM_FILES_COMMON_DIR"},
    {CSIDL_COMMON_TEMPLATES, "VELORA_COMMON_TEMPLATES_DIR"},
    {CSIDL_COMMON_DOCUMENTS, "VELORA_COMMON_DOCUMENTS_DIR"},
};

std::string DefaultFolder(int ACsidl) {
  switch (ACsidl) {
  case CSIDL_PERSONAL:
    return BelowHome("Documents");
  case CSIDL_DESKTOPDIRECTORY:
    return BelowHome("Desktop");
  case CSIDL_FONTS:
    return "/usr/share/fonts";
  case CSIDL_TEMPLATES:
    return BelowHome("Templates");
  case CSIDL_APPDATA:
    return XdgFolder("XDG_CONFIG_HOME", ".config");
  case CSIDL_INTERNET_CACHE:
    return XdgFolder("XDG_CACHE_HOME", ".cache");
  case CSIDL_COMMON_APPDATA:
    return "/var/lib";
  case CSIDL_COMMON_DOCUMENTS:
    return "/srv";
  case CSIDL_PROGRAM_FILES:
    return InstallationPrefix();
  case CSIDL_PROGRAM_FILES_COMMON: {
    const std::string Prefix = InstallationPrefix();
    // "/usr" gives "/usr/share" and "/" gives "/share"; an unknown prefix stays empty, so that it
    // does not turn into "/share" as well.
    return Prefix.empty() ? Prefix : (Prefix == "/" ? std::string() : Prefix) + "/share";
  }
  default:
    return {};
  }
}

} // namespace

const char* SpecialFolderVariable(int ACsidl) {
  for (const TFolder& F : Folders) {
    if (F.Csidl == ACsidl) {
      return F.Variable;
    }
  }
  return nullptr;
}

std::string SpecialFolderPath(int ACsidl) {
  const char* Variable = SpecialFolderVariable(ACsidl);
  if (Variable == nullptr) {
    return {};
  }
  std::string Path = Override(Variable);
  return Path.empty() ? DefaultFolder(ACsidl) : Path;
}

// A relative TMPDIR is ignored, unlike a relative override.
std::string TempFolderPath() {
  std::string Path = Override("VELORA_TEMP_DIR");
  if (Path.empty()) {
    Path = EnvText("TMPDIR");
    Path = (!Path.empty() && Path.front() == '/') ? WithoutTrailingSlash(std::move(Path))
                                                  : std::string("/tmp");
  }
  // Path cannot be empty here, so back() is valid. The root already ends in a slash and does not
  // get a second one.
  if (Path.back() != '/') {
    Path.push_back('/');
  }
  return Path;
}

std::string InstallationPrefix() {
  const std::string Exe = ExecutablePath();
  if (Exe.empty()) {
    return {};
  }
  const std::string Folder = ParentOf(Exe);
  const std::size_t P = Folder.find_last_of('/');
  // Compares the whole last part of the path, so "/opt/sbin" does not match. For "/bin/x" the
  // folder is "/bin" and the prefix "/".
  if (P != std::string::npos && Folder.compare(P + 1, std::string::npos, "bin") == 0) {
    return ParentOf(Folder);
  }
  return Folder;
}

} // namespace velora::platform
