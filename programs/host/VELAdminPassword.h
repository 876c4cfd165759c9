// Where the server program takes the initial password of the default
// administrator from, in this order:
//   1. the systemd credential "admin-password" ($CREDENTIALS_DIRECTORY, see
//      LoadCredential= in the unit), read as it is;
//   2. the password file: the file the machine-wide setting
//      "AdminPasswordFile" of the server's registry key names, else
//      "veloraServer.admin" in the server's common product folder. Only the
//      service account may read it: a file that is no regular file, belongs
//      to another account or can be read or written by group or others is
//      refused (EVELAdminPasswordError), and so the start.
// A missing file gives no password (no administrator is made). Either file
// holds the password on its first line (UTF-8; a trailing CR LF or LF is
// not part of it). The password itself never reaches a log.
#pragma once

#include "foundation/TesselExceptions.h"
#include "foundation/TesselResources.h"
#include "server/TesselRemoteWorkspaceOperations.h"
#include "server/VELPaths.h"

#include <string>

namespace velora {

VELORA_RESOURCESTRING(SAdminPasswordFileUnsafe,
                      u"Die Kennwortdatei \"%s\" des Administrators wird nicht verwendet: Sie "
                      u"ist keine gew\u00F6hnliche Datei, geh\u00F6rt nicht dem Benutzerkonto "
                      u"des Servers oder ist f\u00FCr andere Benutzer zug\u00E4nglich.");
VELORA_RESOURCESTRING(SAdminPasswordFileError,
                      u"Die Kennwortdatei \"%s\" des Administrators kann nicht gelesen oder "
                      u"angelegt werden: %s");
VELORA_RESOURCESTRING(SAdminPasswordFileMade,
                      u"Das Kennwort des Benutzers \"admin\" steht in der Datei \"%s\".");

VELORA_DECLARE_EXCEPTION(EVELAdminPasswordError, ETesselException);

// The credential's name.
inline constexpr char VELAdminPasswordCredential[] = "admin-password";
// The registry value that names the password file.
inline constexpr char16_t VELAdminPasswordFileValue[] = u"AdminPasswordFile";
// The password file's name in the common product folder.
inline constexpr char16_t VELAdminPasswordFileName[] = u"veloraServer.admin";

class TVELHostAdminPassword final : public TVELAdminPasswordSource {
public:
  explicit TVELHostAdminPassword(const TVELInstallationPaths& APaths);

  // The credential's file when systemd handed one over, else empty.
  static std::string CredentialFile();
  // The password file (see the top).
  const UString& FileName() const noexcept { return FFileName; }

  // Reads as the top says; raises EVELAdminPasswordError.
  UString AdminPassword() const override;

  // For a first start: when there is no credential and no password file, a
  // file with a new random password (20 letters and digits) is made with
  // mode 0600 (its folder too). Whether it made one.
  bool MakePasswordFileWhenMissing() const;

private:
  UString FFileName;
};

// A random password of ALength letters and digits.
UString RandomPassword(std::size_t ALength);

} // namespace velora
