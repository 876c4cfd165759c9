/*
 * Keeps, copies and stores the values of a preference window and builds the short text shown for
 * it. The setters hand their field to VELSetValue or VELSetText together with the object, and
 * Assign goes through the same helpers, so a copied value takes the same path as one set directly.
 * InitProperties gives the start values and DefineDataProperties names the same fields for the
 * stored form, so a new field belongs in Assign and in both of these. Weekdays stay raw bytes and
 * become TVELDay only when read. The two concrete classes differ here only in the title they put
 * before the shared text.
 */
#include "model/VELZeitpraeferenz.h"

#include "foundation/TesselStrUtils.h"
#include "model/VELSchluessel.h"
#include "model/VELTeam.h"

#include <cstdlib>

namespace velora {

namespace {

// Guards the cast from a stored byte to the enumeration: 0 to 7 map to their day, while 8 or 255
// give velNoDay instead of a value outside TVELDay.
TVELDay DayOf(std::uint8_t AnOrdinal) noexcept {
  return AnOrdinal <= static_cast<std::uint8_t>(TVELDay::velSunday)
             ? static_cast<TVELDay>(AnOrdinal)
             : TVELDay::velNoDay;
}

} // namespace

// --- TVELAbstraktePraeferenz ----------------------------------------------------------------

void TVELAbstraktePraeferenz::SetName(UStringView AValue) {
  VELSetText(*this, FName, AValue);
}

// No setter here compares one value with another, so start and end can be set in either order. A
// caller that needs the start before the end has to see to it.
void TVELAbstraktePraeferenz::SetStart(TVELDateTime AValue) {
  VELSetValue(*this, FStart, AValue);
}

void TVELAbstraktePraeferenz::SetEnde(TVELDateTime AValue) {
  VELSetValue(*this, FEnde, AValue);
}

void TVELAbstraktePraeferenz::SetTagesStart(TVELTime AValue) {
  VELSetValue(*this, FTagesStart, AValue);
}

void TVELAbstraktePraeferenz::SetTagesEnde(TVELTime AValue) {
  VELSetValue(*this, FTagesEnde, AValue);
}

// Only the returned value is filtered; the byte itself stays as it was, so WochenstartOrdinal
// still gives 9 where this gives velNoDay.
TVELDay TVELAbstraktePraeferenz::Wochenstart() const noexcept {
  return DayOf(FWochenstart);
}

void TVELAbstraktePraeferenz::SetWochenstart(TVELDay AValue) {
  VELSetValue(*this, FWochenstart, static_cast<std::uint8_t>(AValue));
}

TVELDay TVELAbstraktePraeferenz::Wochenende() const noexcept {
  return DayOf(FWochenende);
}

void TVELAbstraktePraeferenz::SetWochenende(TVELDay AValue) {
  VELSetValue(*this, FWochenende, static_cast<std::uint8_t>(AValue));
}

void TVELAbstraktePraeferenz::SetWert(float AValue) {
  VELSetValue(*this, FWert, AValue);
}

void TVELAbstraktePraeferenz::SetSchiene(std::int32_t AValue) {
  VELSetValue(*this, FSchiene, AValue);
}

void TVELAbstraktePraeferenz::SetTyp(std::int32_t AValue) {
  VELSetValue(*this, FTyp, AValue);
}

void TVELAbstraktePraeferenz::SetKategorie(TVELFarbSchluessel* AValue) {
  VELSetValue(*this, FKategorie, AValue);
}

void TVELAbstraktePraeferenz::SetTeam(TVELTeam* AValue) {
  VELSetValue(*this, FTeam, AValue);
}

void TVELAbstraktePraeferenz::SetReoccur(bool AValue) {
  VELSetValue(*this, FReoccur, AValue);
}

void TVELAbstraktePraeferenz::SetGanztaegig(bool AValue) {
  VELSetValue(*this, FGanztaegig, AValue);
}

void TVELAbstraktePraeferenz::SetSystemCreated(bool AValue) {
  VELSetValue(*this, FSystemCreated, AValue);
}

void TVELAbstraktePraeferenz::Assign(const TTesselObject* AnObject) {
  // A null or unrelated source leaves the object unchanged, without an error. The test asks for
  // the common base, so a blocked time can take its values from a time preference and the other
  // way round.
  if (AnObject == nullptr || !AnObject->Is<TVELAbstraktePraeferenz>()) {
    return;
  }
  inherited::Assign(AnObject);
  const auto* const S = static_cast<const TVELAbstraktePraeferenz*>(AnObject);
  SetName(S->FName);
  SetStart(S->FStart);
  SetEnde(S->FEnde);
  SetTagesStart(S->FTagesStart);
  SetTagesEnde(S->FTagesEnde);
  // The raw bytes are copied, not the results of Wochenstart() and Wochenende(), which would turn
  // an ordinal beyond Sunday into 0 and lose the stored value.
  VELSetValue(*this, FWochenstart, S->FWochenstart);
  VELSetValue(*this, FWochenende, S->FWochenende);
  SetWert(S->FWert);
  SetSchiene(S->FSchiene);
  SetTyp(S->FTyp);
  // Category and team are taken over as pointers, so source and copy refer to the same two
  // objects.
  SetKategorie(S->FKategorie);
  SetTeam(S->FTeam);
  SetReoccur(S->FReoccur);
  SetGanztaegig(S->FGanztaegig);
  SetSystemCreated(S->FSystemCreated);
}

void TVELAbstraktePraeferenz::DefineDataProperties(TTesselDataProperties& P) {
  inherited::DefineDataProperties(P);
  using R = TVELStoredRows<TVELAbstraktePraeferenz>;
  using A = TVELAbstraktePraeferenz;
  // The names are keys of the stored form and do not all follow the fields: "Focus" holds FSchiene
  // and "Weekend" holds the window's end weekday. Renaming a key would cut the link to data
  // already stored under it.
  static constexpr TVELStoredRow<TVELAbstraktePraeferenz> Rows[] = {
      R::String<&A::FName>(u"Name"),
      R::DateTime<&A::FStart>(u"Start"),
      R::DateTime<&A::FEnde>(u"End"),
      R::Time<&A::FTagesStart>(u"WeekdaysStart"),
      R::Time<&A::FTagesEnde>(u"WeekdaysEnd"),
      R::Byte<&A::FWochenstart>(u"WeekStart"),
      R::Byte<&A::FWochenende>(u"Weekend"),
      R::Single<&A::FWert>(u"Value"),
      R::LongInt<&A::FSchiene>(u"Focus"),
      R::LongInt<&A::FTyp>(u"Type", TVELStoredMode::smRequired),
      R::DataObjectRef<&A::FKategorie>(u"Category"),
      R::DataObjectRef<&A::FTeam>(u"Group"),
      R::Boolean<&A::FReoccur>(u"Reoccur", TVELStoredMode::smUnlessDefault, true),
      R::Boolean<&A::FGanztaegig>(u"AllDay"),
      R::Boolean<&A::FSystemCreated>(u"veloraCreated"),
  };
  VELStoreRows(*this, P, Rows);
}

void TVELAbstraktePraeferenz::InitProperties() {
  inherited::InitProperties();
  FName.clear();
  FStart = FEnde = FTagesStart = FTagesEnde = 0;
  FWochenstart = FWochenende = 0;
  FWert = 0;
  FSchiene = 0;
  FTyp = 1;
  FKategorie = nullptr;
  FTeam = nullptr;
  // Same value as the default given for "Reoccur" in the stored form. If the two drift apart, an
  // entry stored without the key reads differently from a new one.
  FReoccur = true;
  FGanztaegig = false;
  FSystemCreated = false;
}

UString TVELAbstraktePraeferenz::PraeferenzText() const {
  if (FTyp == 1) {
    return u"X";
  }
  if (FTyp > 1) {
    return u"x" + IntToStr(FTyp);
  }
  // Reached for types up to 0 only: 0 gives "_0" and -2 gives "_2". The value is widened first
  // because the absolute value of the smallest 32-bit integer does not fit in 32 bits.
  return u"_" + IntToStr(std::llabs(static_cast<long long>(FTyp)));
}

UString TVELZeitpraeferenz::GetDisplayName() const {
  return LoadResString(SVELZeitpraeferenzClassName) + u": " + PraeferenzText();
}

UString TVELSperrung::GetDisplayName() const {
  return LoadResString(SVELSperrungClassName) + u": " + PraeferenzText();
}

// --- Lists ------------------------------------------------------------------------------------

TVELAbstraktePraeferenz* TVELAbstraktePraeferenzenliste::GetPraeferenz(std::int32_t Index) const {
  return VELCheckedItem<TVELAbstraktePraeferenz>(TTesselDataList::GetItem(Index));
}

// The common base is the item class, as time preferences and blocked times share it.
const TTesselDataClass& TVELAbstraktePraeferenzenliste::ItemDataClass() const noexcept {
  return TVELAbstraktePraeferenz::StaticDataClass();
}

TVELZeitpraeferenz* TVELZeitPraeferenzenliste::GetZeitpraeferenz(std::int32_t Index) const {
  // Asks for a TVELZeitpraeferenz. TVELSperrung is a sibling and not a subclass, so code that
  // walks a mixed list needs an accessor typed to the common base.
  return VELCheckedItem<TVELZeitpraeferenz>(TTesselDataList::GetItem(Index));
}

UString TVELZeitPraeferenzenliste::GetListDisplayName() const {
  return u"Zeitpr\u00E4ferenzenliste";
}

} // namespace velora
