// veloraServerControlHelper: writes the server configuration for a user who
// may not write its file, run through pkexec (polkit action
// programs/helper/org.velora.server-control-helper.policy.in).
//
// It takes no path and no other argument: the configuration's XML form
// (at most VELHelperMaxInput bytes) comes on standard input, is read into a
// configuration, checked as the settings form checks its entries, and saved
// in the installation's configuration file only, which keeps its owner and
// mode. Nothing of the input reaches a path or a command.
#pragma once

#include "foundation/TesselText.h"
#include "server/VELPaths.h"
#include "server/VELServerConfiguration.h"

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>

namespace velora {

inline constexpr std::size_t VELHelperMaxInput = 64 * 1024;

// Four decimal parts 0-255, nothing else ("10.1", "1.2.3.4 " and host names
// are refused).
bool IsIPv4Literal(UStringView AText) noexcept;
// An absolute Linux path: "/" first, no "\" (no Windows form).
bool IsAbsoluteLinuxPath(UStringView AText) noexcept;

// Why a configuration is refused; empty when it may be saved: the address
// "0.0.0.0" or an IPv4 literal, the port 1-65535, the data folder absolute,
// the backup days not negative.
UString CheckServerConfiguration(const TVELServerConfiguration& AConfiguration);

// Reads the configuration from the XML form; raises on a form that does not
// read (or one larger than VELHelperMaxInput).
TTesselDataPtr<TVELServerConfiguration>
ReadHelperConfiguration(std::string_view AnInput, const TVELInstallationPaths& APaths);

// The helper's input, read and checked before anything is written: at most
// VELHelperMaxInput bytes from AnInput, read as the configuration's XML form
// (ReadHelperConfiguration) and checked (CheckServerConfiguration). Raises
// ETesselException with the reason for an input the helper refuses.
TTesselDataPtr<TVELServerConfiguration> ReadCheckedHelperInput(std::istream& AnInput,
                                                               const TVELInstallationPaths& APaths);

// The whole helper after its arguments were checked: the input read, checked
// and saved to APaths' configuration file with the owner and mode that file
// had. 0 when saved; else the reason is written to AnErrors and 1 returned.
int RunConfigurationHelper(std::istream& AnInput, std::ostream& AnErrors,
                           const TVELInstallationPaths& APaths);

} // namespace velora
