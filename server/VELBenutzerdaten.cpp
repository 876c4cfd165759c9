/*
 * Implements the user records, their list and the storage that owns the list, together with the
 * way their values are stored. A user's fields change through setters, while DefineDataProperties
 * describes them in one table of rows that serves reading and writing alike; TRows supplies the
 * two rows that need a conversion. For the password, TRows goes back to the storage to find the
 * key, so the key has to be set before protected passwords pass through the XML form. Registration
 * makes the user class known by name to the class registry.
 */
#include "server/VELBenutzerdaten.h"

#include "dataobjects/TesselDataXML.h"
#include "foundation/TesselFormat.h"
#include "foundation/TesselStrUtils.h"
#include "model/VELStoredForm.h"
#include "server/VELPasswordProtection.h"

#include <deque>
#include <memory>

namespace velora {

namespace {

// The role's ordinal is the index, so the table must keep the order of TVELBenutzerrolle and have
// an entry for each role. An entry missing at the end would be a null pointer, and nothing checks
// the range: only ordinals 0 to 16 are valid.
const TResString& RolleCaptionString(TVELBenutzerrolle ARolle) {
  static const TResString* const Captions[VELBenutzerrollenCount] = {
      &SVELRolleMasterplaner,
      &SVELRolleKollegium,
      &SVELRolleSchulleitung,
      &SVELRolleTerminplaner,
      &SVELRolleStundenplaner,
      &SVELRolleGruppenStundenplaner,
      &SVELRolleVertretungsplaner,
      &SVELRolleGruppenVertretungsplaner,
      &SVELRolleKursplaner,
      &SVELRollePersonal,
      &SVELRolleGast,
      &SVELRolleGruppenleiter,
      &SVELRollePersonalchef,
      &SVELRolleRessourcenSelfService,
      &SVELRolleTeamRessourcenSelfService,
      &SVELRolleRessourcenplaner,
      &SVELRolleAufgabenplaner,
  };
  return *Captions[static_cast<std::size_t>(ARolle)];
}

} // namespace

UString BenutzerrolleCaption(TVELBenutzerrolle ARolle) {
  // The text is loaded on each call and not cached, so a replaced text shows at the next call.
  return LoadResString(RolleCaptionString(ARolle));
}

// --- User -----------------------------------------------------------------------------------

class TVELBenutzer::TRows {
public:
  using TRow = TVELStoredRow<TVELBenutzer>;

  // The binary form and change logs: complemented. The XML form: protected
  // under the list's key; a value without the marker is the complemented
  // form of older files.
  static void Password(TVELBenutzer& Self, TTesselDataProperties& P, const TRow& Row) {
    // The key belongs to the storage, not to the user. In a storage of another type the cast gives
    // null, which counts as having no key.
    const TVELBenutzerdaten* const Data = dynamic_cast<const TVELBenutzerdaten*>(
        P.IsReading() ? P.Reader()->Storage() : P.Writer()->Storage());
    const TVELPasswordProtection* const Protection =
        Data == nullptr ? nullptr : Data->PasswordProtection().get();
    if (P.IsReading()) {
      TTesselDataObjectReader& Reader = *P.Reader();
      const UString Stored = Reader.ReadString(Row.Tag, u"");
      if (dynamic_cast<TTesselDataObjectXMLReader*>(&Reader) == nullptr ||
          !TVELPasswordProtection::IsProtected(Stored)) {
        // InvertChars serves both directions: it restores here what the binary branch below wrote
        // with it.
        Self.FKennwort = InvertChars(Stored);
        return;
      }
      if (Protection == nullptr) {
        throw EVELPasswordProtectionError(SPasswordNoKey, {Self.FName});
      }
      // The user's ID goes in with the value, just as it does with Protect below, so ID() must by
      // now be the one the password was written with.
      if (!Protection->Unprotect(Stored, Self.ID(), Self.FKennwort)) {
        // Whatever a failed Unprotect left in the field must not remain as a password.
        Self.FKennwort.clear();
        throw EVELPasswordProtectionError(SPasswordUnreadable, {Self.FName});
      }
      return;
    }
    TTesselDataObjectWriter& Writer = *P.Writer();
    if (dynamic_cast<TTesselDataObjectXMLWriter*>(&Writer) == nullptr) {
      Writer.WriteString(Row.Tag, InvertChars(Self.FKennwort), u"");
      return;
    }
    // Tested before the key, so users without a password can be written to XML even when no key is
    // set.
    if (Self.FKennwort.empty()) {
      return; // equal to the default
    }
    if (Protection == nullptr) {
      throw EVELPasswordProtectionError(SPasswordNoKeyToWrite, {Self.FName});
    }
    Writer.WriteString(Row.Tag, Protection->Protect(Self.FKennwort, Self.ID()), u"");
  }

  // The set travels as one signed 32-bit number: brMasterplaner (bit 0) and brKursplaner (bit 8)
  // give 257. The casts keep all 32 bits, so bit 31 makes the stored number negative and still
  // comes back unchanged.
  static void Roles(TVELBenutzer& Self, TTesselDataProperties& P, const TRow& Row) {
    if (P.IsReading()) {
      Self.FRollen = TVELBenutzerrollen::FromBits(
          static_cast<std::uint32_t>(P.Reader()->ReadLongInt(Row.Tag)));
    } else {
      P.Writer()->WriteLongInt(Row.Tag, static_cast<std::int32_t>(Self.FRollen.Bits()));
    }
  }
};

void TVELBenutzer::SetAktiviert(bool AValue) {
  VELSetValue(*this, FAktiviert, AValue);
}

void TVELBenutzer::SetEMail(UStringView AValue) {
  VELSetText(*this, FEMail, AValue);
}

// Leaves the teacher code alone; a caller that links or unlinks a teacher sets both.
void TVELBenutzer::SetLehrerID(const TGUID& AValue) {
  VELSetValue(*this, FLehrerID, AValue);
}

void TVELBenutzer::SetLehrerKuerzel(UStringView AValue) {
  VELSetText(*this, FLehrerKuerzel, AValue);
}

void TVELBenutzer::SetMandantID(const TGUID& AValue) {
  VELSetValue(*this, FMandantID, AValue);
}

void TVELBenutzer::SetMandantKuerzel(UStringView AValue) {
  VELSetText(*this, FMandantKuerzel, AValue);
}

void TVELBenutzer::SetName(UStringView AValue) {
  VELSetText(*this, FName, AValue);
}

void TVELBenutzer::SetNachname(UStringView AValue) {
  VELSetText(*this, FNachname, AValue);
}

// Takes the plain text. Complementing and protecting happen only in TRows::Password, which fills
// the field directly when it reads.
void TVELBenutzer::SetKennwort(UStringView AValue) {
  VELSetText(*this, FKennwort, AValue);
}

// Replaces the whole set. Rollen() returns a copy, so adding one role means taking the copy,
// calling Include on it and setting it here.
void TVELBenutzer::SetRollen(TVELBenutzerrollen AValue) {
  VELSetValue(*this, FRollen, AValue);
}

void TVELBenutzer::SetVorname(UStringView AValue) {
  VELSetText(*this, FVorname, AValue);
}

UString TVELBenutzer::RollenAsString() const {
  UString Result;
  // Walks the known ordinals only, so higher bits kept from a file add no text. With the default
  // texts, the bits 257 give "Masterplaner, Kursplaner"; an empty set gives an empty string.
  for (int I = 0; I < VELBenutzerrollenCount; ++I) {
    const auto Rolle = static_cast<TVELBenutzerrolle>(I);
    if (FRollen.Contains(Rolle)) {
      if (!Result.empty()) {
        Result += u", ";
      }
      Result += BenutzerrolleCaption(Rolle);
    }
  }
  return Result;
}

void TVELBenutzer::Assign(const TTesselObject* AnObject) {
  // Null or an object of another class leaves the user unchanged, without an error.
  if (AnObject == nullptr || !AnObject->Is<TVELBenutzer>()) {
    return;
  }
  const auto& Source = *static_cast<const TVELBenutzer*>(AnObject);
  // The ID is not among the values copied here, and a copied password is later protected under the
  // target's own ID. A new field needs a line here as well as in InitProperties and in the row
  // table.
  SetAktiviert(Source.FAktiviert);
  SetEMail(Source.FEMail);
  SetLehrerID(Source.FLehrerID);
  SetLehrerKuerzel(Source.FLehrerKuerzel);
  SetMandantID(Source.FMandantID);
  SetMandantKuerzel(Source.FMandantKuerzel);
  SetName(Source.FName);
  SetNachname(Source.FNachname);
  SetKennwort(Source.FKennwort);
  SetRollen(Source.FRollen);
  SetVorname(Source.FVorname);
}

UString TVELBenutzer::GetDisplayName() const {
  return LoadResString(SVELBenutzerClassName) + u" \"" + FName + u"\"";
}

void TVELBenutzer::DefineDataProperties(TTesselDataProperties& P) {
  inherited::DefineDataProperties(P);
  using T = TVELBenutzer;
  using R = TVELStoredRows<T>;
  constexpr TVELStoredMode Required = TVELStoredMode::smRequired;
  // Plain fields are bound straight to their members; the two hooks cover values whose stored form
  // differs from the member. Name stands ahead of Password, whose error messages quote it.
  static constexpr TVELStoredRow<T> Rows[] = {
      R::String<&T::FName>(u"Name", Required),
      R::Hook(u"Password", TVELValueKind::vkString, &TRows::Password),
      R::String<&T::FNachname>(u"Surname"),
      R::String<&T::FVorname>(u"Firstname"),
      R::String<&T::FEMail>(u"Email"),
      R::Hook(u"Roles", TVELValueKind::vkLongInt, &TRows::Roles),
      R::Guid<&T::FLehrerID>(u"TeacherID"),
      R::String<&T::FLehrerKuerzel>(u"TeacherCode"),
      R::Guid<&T::FMandantID>(u"ClientID"),
      R::String<&T::FMandantKuerzel>(u"ClientCode"),
      R::Boolean<&T::FAktiviert>(u"Active", Required),
  };
  VELStoreRows(*this, P, Rows);
}

void TVELBenutzer::InitProperties() {
  inherited::InitProperties();
  // These values match the member initialisers in the class and must change together with them. A
  // fresh user is active and holds exactly one role.
  FAktiviert = true;
  FEMail.clear();
  FLehrerID = TGUID();
  FLehrerKuerzel.clear();
  FMandantID = TGUID();
  FMandantKuerzel.clear();
  FName.clear();
  FNachname.clear();
  FKennwort.clear();
  FRollen = TVELBenutzerrollen{TVELBenutzerrolle::brMasterplaner};
  FVorname.clear();
}

TVELBenutzer* TVELBenutzerliste::GetItem(std::int32_t Index) const {
  return VELCheckedItem<TVELBenutzer>(TTesselDataList::GetItem(Index));
}

const TTesselDataClass& TVELBenutzerliste::ItemDataClass() const noexcept {
  return TVELBenutzer::StaticDataClass();
}

// --- The list's storage ------------------------------------------------------------------------

void TVELBenutzerdaten::InitProperties() {
  inherited::InitProperties();
  FBenutzer = TVELBenutzerliste::Create(this, true);
  // Part of the fresh storage, not a change of it.
  LockChangeTracking();
  try {
    // The smart pointer owns the user until release hands it to the list, so an exception in a
    // setter does not leak it.
    TTesselDataPtr<TVELBenutzer> Admin = TVELBenutzer::Create(this);
    Admin->SetName(u"admin");
    Admin->SetRollen(TVELBenutzerrollen{TVELBenutzerrolle::brMasterplaner});
    FBenutzer->Add(Admin.release());
  } catch (...) {
    // The lock must be undone on this path too, or the storage would stay locked against change
    // tracking.
    UnlockChangeTracking();
    throw;
  }
  UnlockChangeTracking();
}

void TVELBenutzerdaten::FreeProperties() {
  // The list goes before the inherited part, in the reverse order of InitProperties.
  FBenutzer.reset();
  inherited::FreeProperties();
}

void TVELBenutzerdaten::ResetProperties() {
  inherited::ResetProperties();
  // Only the items go: the list object stays, so references obtained from Benutzer() remain valid.
  // "admin" is not added again.
  FBenutzer->InternalClear();
}

void TVELBenutzerdaten::DefineDataProperties(TTesselDataProperties& AProperties) {
  inherited::DefineDataProperties(AProperties);
  AProperties.DataList(u"User", *FBenutzer);
}

// --- Registration -------------------------------------------------------------------------------

void RegisterVELBenutzerClasses() {
  TTesselDataClassRegistry& Registry = DataClassRegistry();
  // The fixed name is registered first, whatever the display language is.
  Registry.AddClass<TVELBenutzer>();
  const UString Caption = LoadResString(SVELBenutzerClassName);
  // Without a caption, or with one equal to the fixed name, there is nothing to add. The last test
  // covers a repeated call in the same language: a caption "User" gets its alias the first time
  // and is found the second time.
  if (Caption.empty() || Caption == VELBenutzerPublicClassName ||
      Registry.GetClass(Caption) != nullptr) {
    return;
  }
  // The descriptor under the caption lives as long as the process, as the
  // registry's entries do; each language met at a registration adds one.
  struct TAlias {
    UString Name;
    TTesselDataClass DataClass;
  };
  static std::deque<std::unique_ptr<TAlias>> Aliases;
  const TTesselDataClass& Own = TVELBenutzer::StaticDataClass();
  // Allocated on its own, so moving the pointer into Aliases leaves the descriptor and its name at
  // the same address.
  auto Alias = std::make_unique<TAlias>();
  Alias->Name = Caption;
  // Takes class, parent and factory from the user class, so the alias creates ordinary users. The
  // public name is filled in afterwards from Alias->Name, which must outlive the descriptor.
  Alias->DataClass = TTesselDataClass{Own.Class, UStringView(), Own.Parent, Own.Factory};
  Alias->DataClass.PublicClassName = Alias->Name;
  Registry.AddClass(Alias->DataClass);
  Aliases.push_back(std::move(Alias));
}

} // namespace velora
