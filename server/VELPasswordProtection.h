// Protection of stored passwords at rest.
//
// The server must recover a user's clear password (the binary form that the
// desktop peers read carries it, and the information server's key check needs
// it), so the users file keeps it encrypted, not hashed: AES-256-GCM
// (OpenSSL libcrypto) under a random 256-bit key that lives in a key file
// outside the data folder (the installation path ServerPasswordKeyFile,
// VELPaths.h). The stored form is
//
//   "{VP1}" + Base64(nonce (12 bytes) || ciphertext || tag (16 bytes))
//
// of the password's UTF-16 code units (little-endian, so any unit survives),
// with the user's GUID (its 16 bytes in the order of the binary form) as the
// associated data: a value moved to another user does not authenticate.
// Every protection draws a fresh random nonce.
//
// The key file holds the 32 key bytes and nothing else. It is made with mode
// 0600 when it is missing; a key file that is no regular file, belongs to
// another account, can be read or written by the group or others, or does not
// hold exactly 32 bytes is refused with EVELPasswordProtectionError. Error
// messages never carry a password.
//
// An object is immutable once made and may be used from any thread.
#pragma once

#include "foundation/TesselExceptions.h"
#include "foundation/TesselGuid.h"
#include "foundation/TesselResources.h"
#include "foundation/TesselText.h"

#include <array>
#include <cstdint>
#include <memory>

namespace velora {

VELORA_RESOURCESTRING(SPasswordKeyFileMissing,
                      u"Die Schl\u00FCsseldatei \"%s\" f\u00FCr die Kennw\u00F6rter fehlt.");
VELORA_RESOURCESTRING(SPasswordKeyFileUnsafe,
                      u"Die Schl\u00FCsseldatei \"%s\" f\u00FCr die Kennw\u00F6rter wird nicht "
                      u"verwendet: Sie ist f\u00FCr andere Benutzer zug\u00E4nglich (Rechte %s; "
                      u"erlaubt sind nur Lesen und Schreiben f\u00FCr den Besitzer, 0600).");
VELORA_RESOURCESTRING(SPasswordKeyFileForeign,
                      u"Die Schl\u00FCsseldatei \"%s\" f\u00FCr die Kennw\u00F6rter wird nicht "
                      u"verwendet: Sie geh\u00F6rt nicht dem Benutzerkonto des Servers.");
VELORA_RESOURCESTRING(SPasswordKeyFileNotRegular,
                      u"Die Schl\u00FCsseldatei \"%s\" f\u00FCr die Kennw\u00F6rter ist keine "
                      u"gew\u00F6hnliche Datei.");
VELORA_RESOURCESTRING(SPasswordKeyFileSize,
                      u"Die Schl\u00FCsseldatei \"%s\" f\u00FCr die Kennw\u00F6rter enth\u00E4lt "
                      u"%d Bytes statt %d.");
VELORA_RESOURCESTRING(SPasswordKeyFileError,
                      u"Die Schl\u00FCsseldatei \"%s\" f\u00FCr die Kennw\u00F6rter kann nicht "
                      u"gelesen oder angelegt werden: %s");
VELORA_RESOURCESTRING(
    SPasswordNoKey, u"Das Kennwort des Benutzers \"%s\" ist gesch\u00FCtzt gespeichert, aber "
                    u"es ist keine Schl\u00FCsseldatei f\u00FCr die Kennw\u00F6rter eingerichtet.");
VELORA_RESOURCESTRING(SPasswordNoKeyToWrite,
                      u"Das Kennwort des Benutzers \"%s\" kann nicht gesch\u00FCtzt gespeichert "
                      u"werden: Es ist keine Schl\u00FCsseldatei f\u00FCr die Kennw\u00F6rter "
                      u"eingerichtet.");
VELORA_RESOURCESTRING(SPasswordUnreadable,
                      u"Das gesch\u00FCtzte Kennwort des Benutzers \"%s\" kann nicht "
                      u"entschl\u00FCsselt werden: Der Wert wurde ver\u00E4ndert oder mit einem "
                      u"anderen Schl\u00FCssel gesch\u00FCtzt.");
VELORA_RESOURCESTRING(SPasswordCryptoError,
                      u"Die Verschl\u00FCsselung der Kennw\u00F6rter ist fehlgeschlagen: %s");

// A key file that cannot be used, a protected value that does not
// authenticate, a protected value without a key.
VELORA_DECLARE_EXCEPTION(EVELPasswordProtectionError, ETesselException);

class TVELPasswordProtection {
public:
  static constexpr std::size_t KeySize = 32;
  static constexpr std::size_t NonceSize = 12;
  static constexpr std::size_t TagSize = 16;
  // The marker that begins a protected value.
  static constexpr char16_t Marker[] = u"{VP1}";

  explicit TVELPasswordProtection(const std::array<std::uint8_t, KeySize>& AKey) : FKey(AKey) {}
  ~TVELPasswordProtection();
  TVELPasswordProtection(const TVELPasswordProtection&) = delete;
  TVELPasswordProtection& operator=(const TVELPasswordProtection&) = delete;

  // The key of the key file; with DoCreate a missing file is made first (its
  // folder too) with a new random key and mode 0600. Refusals: see the top.
  static std::shared_ptr<const TVELPasswordProtection> OpenKeyFile(UStringView AFileName,
                                                                   bool DoCreate = true);

  // Whether AStored begins with the marker.
  static bool IsProtected(UStringView AStored) noexcept;
  // The protected form of APassword for the user of that ID.
  UString Protect(UStringView APassword, const TGUID& AnUserID) const;
  // The password of a protected form; false when it does not authenticate
  // (or is no well-formed protected value).
  bool Unprotect(UStringView AStored, const TGUID& AnUserID, UString& APassword) const;

private:
  std::array<std::uint8_t, KeySize> FKey;
};

} // namespace velora
