// The user list of the desktop clients: users with their roles, in a storage
// of their own. The server carries it without using it: at start-up it
// registers the user class and makes one list that holds only "admin"; nothing
// reads or writes it afterwards.
//
// The storage has no default file: the clients' default is the server's users
// file, and this storage must never be loaded from or saved over it.
//
// The public class name of a user is the caption "Benutzer", a replaceable
// text. The class is registered under the fixed German name, which this
// program writes, and under the caption in the display language of the
// registration as well, so that files written under any language read.
//
// Objects belong to their storage and to the main thread; nothing locks.
#pragma once

#include "dataobjects/TesselDataStorage.h"
#include "foundation/TesselResources.h"
#include "model/VELDataObjects.h"

#include <cstdint>
#include <memory>

namespace velora {

class TVELPasswordProtection;

VELORA_RESOURCESTRING(SVELBenutzerClassName, u"Benutzer");
VELORA_RESOURCESTRING(SVELRolleMasterplaner, u"Masterplaner");
VELORA_RESOURCESTRING(SVELRolleKollegium, u"Kollegium");
VELORA_RESOURCESTRING(SVELRolleSchulleitung, u"Schulleitung");
VELORA_RESOURCESTRING(SVELRolleTerminplaner, u"Terminplaner");
VELORA_RESOURCESTRING(SVELRolleStundenplaner, u"Stundenplaner");
VELORA_RESOURCESTRING(SVELRolleGruppenStundenplaner, u"Team-Stundenplaner");
VELORA_RESOURCESTRING(SVELRolleVertretungsplaner, u"Vertretungsplaner");
VELORA_RESOURCESTRING(SVELRolleGruppenVertretungsplaner, u"Team-Vertretungsplaner");
VELORA_RESOURCESTRING(SVELRolleKursplaner, u"Kursplaner");
VELORA_RESOURCESTRING(SVELRollePersonal, u"Personal");
VELORA_RESOURCESTRING(SVELRolleGast, u"Gast");
VELORA_RESOURCESTRING(SVELRolleGruppenleiter, u"Teamleiter");
VELORA_RESOURCESTRING(SVELRollePersonalchef, u"Personalchef");
VELORA_RESOURCESTRING(SVELRolleRessourcenSelfService, u"Ressourcen-Self-Service");
VELORA_RESOURCESTRING(SVELRolleTeamRessourcenSelfService, u"Teamressourcen-Self-Service");
VELORA_RESOURCESTRING(SVELRolleRessourcenplaner, u"Ressourcenplaner");
VELORA_RESOURCESTRING(SVELRolleAufgabenplaner, u"Aufgabenplaner");

// The fixed public class name of a user.
inline constexpr char16_t VELBenutzerPublicClassName[] = u"Benutzer";

enum class TVELBenutzerrolle : std::uint8_t {
  brMasterplaner = 0,
  brKollegium,
  brSchulleitung,
  brTerminplaner,
  brStundenplaner,
  brGruppenStundenplaner,
  brVertretungsplaner,
  brGruppenVertretungsplaner,
  brKursplaner,
  brPersonal,
  brGast,
  brGruppenleiter,
  brPersonalchef,
  brRessourcenSelfService,
  brTeamRessourcenSelfService,
  brRessourcenplaner,
  brAufgabenplaner
};

inline constexpr int VELBenutzerrollenCount = 17;

// The caption of a role (a replaceable text).
UString BenutzerrolleCaption(TVELBenutzerrolle ARolle);

// A set of roles in 32 bits: bit n for the role of ordinal n. Bits above the
// last role, as a file may give them, are kept as they are.
class TVELBenutzerrollen {
public:
  constexpr TVELBenutzerrollen() = default;
  constexpr TVELBenutzerrollen(std::initializer_list<TVELBenutzerrolle> ARollen) {
    for (const TVELBenutzerrolle R : ARollen) {
      Include(R);
    }
  }
  static constexpr TVELBenutzerrollen FromBits(std::uint32_t ABits) noexcept {
    TVELBenutzerrollen Result;
    Result.FBits = ABits;
    return Result;
  }
  constexpr std::uint32_t Bits() const noexcept { return FBits; }
  constexpr bool Contains(TVELBenutzerrolle ARolle) const noexcept {
    return (FBits >> static_cast<unsigned>(ARolle)) & 1u;
  }
  constexpr void Include(TVELBenutzerrolle ARolle) noexcept {
    FBits |= 1u << static_cast<unsigned>(ARolle);
  }
  constexpr void Exclude(TVELBenutzerrolle ARolle) noexcept {
    FBits &= ~(1u << static_cast<unsigned>(ARolle));
  }
  constexpr bool IsEmpty() const noexcept { return FBits == 0; }
  friend constexpr bool operator==(TVELBenutzerrollen, TVELBenutzerrollen) = default;

private:
  std::uint32_t FBits = 0;
};

// --- User -----------------------------------------------------------------------------------

class TVELBenutzer : public TTesselDataObject {
  VELORA_DATA_CLASS(TVELBenutzer, TTesselDataObject, VELBenutzerPublicClassName,
                    SVELBenutzerClassName)
public:
  bool Aktiviert() const noexcept { return FAktiviert; }
  void SetAktiviert(bool AValue);
  const UString& EMail() const noexcept { return FEMail; }
  void SetEMail(UStringView AValue);
  // The teacher the user is linked to; the null GUID for none.
  const TGUID& LehrerID() const noexcept { return FLehrerID; }
  void SetLehrerID(const TGUID& AValue);
  const UString& LehrerKuerzel() const noexcept { return FLehrerKuerzel; }
  void SetLehrerKuerzel(UStringView AValue);
  // The client organisation; the null GUID for none.
  const TGUID& MandantID() const noexcept { return FMandantID; }
  void SetMandantID(const TGUID& AValue);
  const UString& MandantKuerzel() const noexcept { return FMandantKuerzel; }
  void SetMandantKuerzel(UStringView AValue);
  const UString& Name() const noexcept { return FName; }
  void SetName(UStringView AValue);
  const UString& Nachname() const noexcept { return FNachname; }
  void SetNachname(UStringView AValue);
  // The password as the user types it.
  const UString& Kennwort() const noexcept { return FKennwort; }
  void SetKennwort(UStringView AValue);
  TVELBenutzerrollen Rollen() const noexcept { return FRollen; }
  void SetRollen(TVELBenutzerrollen AValue);
  const UString& Vorname() const noexcept { return FVorname; }
  void SetVorname(UStringView AValue);

  // Whether the user is linked to a teacher.
  bool IsLehrer() const noexcept { return FLehrerID != TGUID(); }
  // The captions of the roles in the set, in role order, joined by ", ".
  UString RollenAsString() const;

  // From a user: every field through its setter.
  void Assign(const TTesselObject* AnObject) override;
  // The caption "Benutzer", a blank and the name in double quotes.
  UString GetDisplayName() const override;
  // "Name" (required), "Password" (as the workspace's passwords: complemented
  // in the binary form and change logs, protected under the list's key in
  // the XML form, a complemented value there still read),
  // "Surname", "Firstname", "Email", "Roles" (the role bits, required),
  // "TeacherID", "TeacherCode", "ClientID", "ClientCode", "Active" (required).
  void DefineDataProperties(TTesselDataProperties& P) override;

protected:
  void InitProperties() override;

private:
  class TRows;

  bool FAktiviert = true;
  UString FEMail;
  TGUID FLehrerID;
  UString FLehrerKuerzel;
  TGUID FMandantID;
  UString FMandantKuerzel;
  UString FName;
  UString FNachname;
  UString FKennwort;
  TVELBenutzerrollen FRollen{TVELBenutzerrolle::brMasterplaner};
  UString FVorname;
};

class TVELBenutzerliste : public TTesselDataList {
  VELORA_DATA_CLASS(TVELBenutzerliste, TTesselDataList, u"TVELBenutzerliste", u"Benutzerliste")
public:
  // Raises EInvalidCast for an item that is no user.
  TVELBenutzer* GetItem(std::int32_t Index) const override;
  const TTesselDataClass& ItemDataClass() const noexcept override;
};

// --- The list's storage ------------------------------------------------------------------------

class TVELBenutzerdaten : public TTesselDataStorage {
  VELORA_DATA_CLASS_BODY(TVELBenutzerdaten, TTesselDataStorage, u"TVELBenutzerdaten",
                         u"TVELBenutzerdaten")
public:
  // The owned user list.
  TVELBenutzerliste& Benutzer() const noexcept { return *FBenutzer; }

  // The key under which the XML form keeps passwords, as the users
  // workspace's (VELPasswordProtection.h); nil for none: a protected password
  // then fails the read, and a password fails a write of the XML form.
  const std::shared_ptr<const TVELPasswordProtection>& PasswordProtection() const noexcept {
    return FPasswordProtection;
  }
  void SetPasswordProtection(std::shared_ptr<const TVELPasswordProtection> AValue) {
    FPasswordProtection = std::move(AValue);
  }

  // The storage's own values, then "User" (the list).
  void DefineDataProperties(TTesselDataProperties& AProperties) override;

protected:
  TVELBenutzerdaten() = default;

  // The list with one user, "admin", with the roles {brMasterplaner}.
  void InitProperties() override;
  void FreeProperties() override;
  // Empties the list.
  void ResetProperties() override;
  // None: see the top.
  UString GetDefaultFileName() const override { return UString(); }

private:
  TTesselDataPtr<TVELBenutzerliste> FBenutzer;
  std::shared_ptr<const TVELPasswordProtection> FPasswordProtection;
};

// Start-up of the unit: registers the user class under its fixed public name
// and, when the display language of the moment gives the caption another
// text, under that text too.
void RegisterVELBenutzerClasses();

} // namespace velora
