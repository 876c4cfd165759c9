// Saving the server configuration where the user may not write its file:
// veloraServerControlHelper, started by an elevation program (pkexec), gets
// the configuration's XML form on standard input and writes the file itself.
//
// The programs are started with an argument vector, never through a shell:
// the elevation program with the helper's full name as its one argument.
#pragma once

#include "foundation/TesselExceptions.h"
#include "foundation/TesselText.h"

#include <string>

namespace velora {

class TVELServerConfiguration;

VELORA_RESOURCESTRING(SHelperMissing,
                      u"Die Konfigurationsdatei \"%s\" darf nur mit Administratorrechten "
                      u"gespeichert werden, aber das Hilfsprogramm \"%s\" fehlt.");
VELORA_RESOURCESTRING(SHelperNotStarted,
                      u"Das Programm \"%s\" zum Speichern der Konfiguration konnte nicht "
                      u"gestartet werden: %s");
VELORA_RESOURCESTRING(SHelperRefused,
                      u"Die Berechtigung zum Speichern der Konfigurationsdatei \"%s\" wurde "
                      u"nicht erteilt.\r\n%s");
VELORA_RESOURCESTRING(SHelperFailed,
                      u"Die Konfigurationsdatei \"%s\" konnte nicht gespeichert werden "
                      u"(R\u00FCckgabewert %d).\r\n%s");

// The elevation program used when none is named.
inline constexpr char16_t VELElevationProgram[] = u"pkexec";
// The helper's file name, beside the control program unless the build names
// another place (VELORA_CONTROL_HELPER_PROGRAM).
inline constexpr char16_t VELHelperProgramName[] = u"veloraServerControlHelper";

// False only when the user is denied what a save needs: writing a new file
// into the file's folder (or, for a missing folder, into the nearest folder
// that exists). Other failures (a file where a folder should be, a read-only
// file system) count as writable, so the ordinary save reports them.
bool MayWriteFile(const std::string& AFileName);

// The helper this program uses: the build's setting, else the helper beside
// the running program.
UString DefaultHelperProgram();

// Runs AnElevation with AHelper as its one argument and writes AConfiguration's XML form to its
// standard input. Raises ETesselException with the programs' output when the
// helper is missing, the program cannot start, the elevation is refused
// (pkexec's exit codes 126 and 127) or the helper fails. AConfiguration is not
// changed, not even its Modified flag.
void SaveThroughHelper(const TVELServerConfiguration& AConfiguration, const UString& AHelper,
                       const UString& AnElevation);

} // namespace velora
