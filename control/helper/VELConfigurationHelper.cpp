/*
 * Reads a server configuration from a stream, checks it and saves it over the installation's file,
 * reporting failure as text and an exit code. RunConfigurationHelper drives the chain:
 * ReadCheckedHelperInput takes the bytes, ReadHelperConfiguration parses them, and
 * CheckServerConfiguration returns a reason or an empty text. A refusal travels as an exception,
 * so a bad input ends the run before the file is touched.
 */
#include "control/helper/VELConfigurationHelper.h"

#include "foundation/TesselExceptions.h"
#include "foundation/TesselFormat.h"
#include "foundation/TesselStreams.h"

#include <sys/stat.h>
#include <unistd.h>

#include <istream>
#include <ostream>

namespace velora {

bool IsIPv4Literal(UStringView AText) noexcept {
  int Parts = 0;
  std::size_t I = 0;
  while (true) {
    int Value = 0;
    std::size_t Digits = 0;
    while (I < AText.size() && AText[I] >= u'0' && AText[I] <= u'9') {
      Value = Value * 10 + (AText[I] - u'0');
      ++I;
      // Stopping at the fourth digit keeps Value at 9999 or less, so long digit runs cannot
      // overflow it. "001" passes as 1, "0001" does not.
      if (++Digits > 3) {
        return false;
      }
    }
    // No digits means an empty text, a leading dot or two dots in a row.
    if (Digits == 0 || Value > 255) {
      return false;
    }
    ++Parts;
    if (I == AText.size()) {
      return Parts == 4;
    }
    // "1.2.3.4." fails here on its last dot; "1.2.3." goes round again and fails for want of
    // digits.
    if (AText[I] != u'.' || Parts == 4) {
      return false;
    }
    ++I;
  }
}

bool IsAbsoluteLinuxPath(UStringView AText) noexcept {
  return !AText.empty() && AText.front() == u'/' && AText.find(u'\\') == UStringView::npos;
}

// The tests run in order and the first failure is the one reported, so a bad address hides a bad
// port.
UString CheckServerConfiguration(const TVELServerConfiguration& AConfiguration) {
  const UString& Host = AConfiguration.LocalHost();
  if (Host != TVELServerConfiguration::DefaultLocalHost && !IsIPv4Literal(Host)) {
    return Format(u"Die IP-Adresse \"%s\" ist ung\u00FCltig.", {Host});
  }
  if (AConfiguration.LocalPort() == 0) {
    return u"Die Port-Nummer 0 ist ung\u00FCltig. Erlaubt sind 1 bis 65535.";
  }
  if (!IsAbsoluteLinuxPath(AConfiguration.DataFolder())) {
    return Format(u"Der Datenordner \"%s\" ist kein absoluter Pfad.",
                  {AConfiguration.DataFolder()});
  }
  if (AConfiguration.RemoveBackupAfter() < 0) {
    return u"Die Anzahl der Tage darf nicht negativ sein.";
  }
  return {};
}

TTesselDataPtr<TVELServerConfiguration>
ReadHelperConfiguration(std::string_view AnInput, const TVELInstallationPaths& APaths) {
  if (AnInput.size() > VELHelperMaxInput) {
    throw ETesselException(u"Die Konfiguration ist zu gro\u00DF.");
  }
  TTesselDataPtr<TVELServerConfiguration> Configuration = TVELServerConfiguration::Create(APaths);
  TMemoryStream Stream;
  Stream.WriteBuffer(AnInput.data(), static_cast<std::int64_t>(AnInput.size()));
  // Writing left the position at the end; without the rewind the load would find nothing to read.
  Stream.SetPosition(0);
  Configuration->LoadFromXMLStream(Stream);
  return Configuration;
}

TTesselDataPtr<TVELServerConfiguration> ReadCheckedHelperInput(std::istream& AnInput,
                                                               const TVELInstallationPaths& APaths) {
  // One byte more than allowed tells a too large input from one that fits.
  std::string Input(VELHelperMaxInput + 1, '\0');
  AnInput.read(Input.data(), static_cast<std::streamsize>(Input.size()));
  // Cuts the buffer to the bytes that came, or the zero padding would reach the XML parser. A full
  // buffer of 65537 bytes stays over the limit and is refused next.
  Input.resize(static_cast<std::size_t>(AnInput.gcount()));
  TTesselDataPtr<TVELServerConfiguration> Configuration = ReadHelperConfiguration(Input, APaths);
  const UString Refused = CheckServerConfiguration(*Configuration);
  if (!Refused.empty()) {
    throw ETesselException(Refused);
  }
  return Configuration;
}

int RunConfigurationHelper(std::istream& AnInput, std::ostream& AnErrors,
                           const TVELInstallationPaths& APaths) {
  try {
    const TTesselDataPtr<TVELServerConfiguration> Configuration =
        ReadCheckedHelperInput(AnInput, APaths);
    const std::string FileName = ToUtf8(APaths.ServerConfigurationFile);
    struct stat Old {};
    // Must come before the save, which replaces the file and with it the owner and mode to
    // restore. Where stat fails, nothing is restored.
    const bool Existed = ::stat(FileName.c_str(), &Old) == 0;
    Configuration->SaveToFile(APaths.ServerConfigurationFile);
    // The save put a new file in place: it gets the old one's owner and mode.
    if (Existed && (::chown(FileName.c_str(), Old.st_uid, Old.st_gid) != 0 ||
                    ::chmod(FileName.c_str(), Old.st_mode & 07777) != 0)) {
      AnErrors << "veloraServerControlHelper: owner or mode of " << FileName
               << " could not be kept\n";
      // The new content is already in place here; 1 tells only that owner or mode was lost.
      return 1;
    }
    return 0;
  } catch (const Exception& E) {
    AnErrors << ToUtf8(E.Message()) << '\n';
  } catch (const std::exception& E) {
    AnErrors << E.what() << '\n';
  }
  return 1;
}

} // namespace velora
