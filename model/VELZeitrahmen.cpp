/*
 * Models the grid of a school day: a frame with its lesson counts and options, which owns a list
 * of rows, a list of colour markings and a list of position schemes. InitProperties creates the
 * lists and the start values, after which setters, Assign and DefineDataProperties can rely on the
 * lists being there; FreeProperties takes them down again. Simple values go through VELSetValue or
 * VELSetText, while lists and the position array are refilled in place and never exchanged. Each
 * item class repeats the same pattern of setters, Assign, stored form and start values, so a new
 * field has to be added at each of these places.
 */
#include "model/VELZeitrahmen.h"

#include "foundation/TesselFormat.h"

#include <algorithm>
#include <limits>

namespace velora {

// --- TVELZeitrahmenzeile ----------------------------------------------------------------------

void TVELZeitrahmenzeile::SetBezeichnung(UStringView AValue) {
  VELSetText(*this, FBezeichnung, AValue);
}

void TVELZeitrahmenzeile::SetDoppelStd(bool AValue) {
  VELSetValue(*this, FDoppelStd, AValue);
}

void TVELZeitrahmenzeile::SetEnde(TVELTime AValue) {
  VELSetValue(*this, FEnde, AValue);
}

void TVELZeitrahmenzeile::SetStart(TVELTime AValue) {
  VELSetValue(*this, FStart, AValue);
}

void TVELZeitrahmenzeile::SetTrennlinienfarbe(std::int32_t AValue) {
  VELSetValue(*this, FTrennlinienfarbe, AValue);
}

void TVELZeitrahmenzeile::Assign(const TTesselObject* AnObject) {
  // A null source or one of another class is ignored and the row keeps its values. Unlike the
  // preferences, this Assign does not call the inherited one: the five values below are all it
  // copies.
  if (AnObject == nullptr || !AnObject->Is<TVELZeitrahmenzeile>()) {
    return;
  }
  const auto* Source = static_cast<const TVELZeitrahmenzeile*>(AnObject);
  SetBezeichnung(Source->FBezeichnung);
  SetDoppelStd(Source->FDoppelStd);
  // The end is set before the start, so between these two calls the row has the new end with the
  // old start. Neither setter checks the pair, which is why the order does no harm to the result.
  SetEnde(Source->FEnde);
  SetStart(Source->FStart);
  SetTrennlinienfarbe(Source->FTrennlinienfarbe);
}

UString TVELZeitrahmenzeile::GetDisplayName() const {
  return Format(LoadResString(SVELZeitrahmenzeileDisplayName), {FBezeichnung});
}

void TVELZeitrahmenzeile::DefineDataProperties(TTesselDataProperties& P) {
  inherited::DefineDataProperties(P);
  using R = TVELStoredRows<TVELZeitrahmenzeile>;
  // The separator colour is left out of the stored form while it is VELNoColor, the value
  // InitProperties also sets. Keep the two equal, or a row stored without a colour would read
  // differently from a new one.
  static constexpr TVELStoredRow<TVELZeitrahmenzeile> Rows[] = {
      R::String<&TVELZeitrahmenzeile::FBezeichnung>(u"Name"),
      R::Boolean<&TVELZeitrahmenzeile::FDoppelStd>(u"DoubleLesson"),
      R::DateTime<&TVELZeitrahmenzeile::FStart>(u"Start"),
      R::DateTime<&TVELZeitrahmenzeile::FEnde>(u"End"),
      R::LongInt<&TVELZeitrahmenzeile::FTrennlinienfarbe>(
          u"SeparatorLineColor", TVELStoredMode::smUnlessDefault, VELNoColor),
  };
  VELStoreRows(*this, P, Rows);
}

// A new row starts and ends at 0, so it has no length until both times are set.
void TVELZeitrahmenzeile::InitProperties() {
  inherited::InitProperties();
  FBezeichnung.clear();
  FDoppelStd = false;
  FEnde = 0;
  FStart = 0;
  FTrennlinienfarbe = VELNoColor;
}

// --- TVELZeitrahmenmarkierung -----------------------------------------------------------------

void TVELZeitrahmenmarkierung::SetFarbe(std::int32_t AValue) {
  VELSetValue(*this, FFarbe, AValue);
}

void TVELZeitrahmenmarkierung::SetUnterzeile(std::int32_t AValue) {
  VELSetValue(*this, FUnterzeile, AValue);
}

void TVELZeitrahmenmarkierung::SetZeile(std::int32_t AValue) {
  VELSetValue(*this, FZeile, AValue);
}

void TVELZeitrahmenmarkierung::Assign(const TTesselObject* AnObject) {
  // Same contract as for the rows: a source that is null or no marking changes nothing.
  if (AnObject == nullptr || !AnObject->Is<TVELZeitrahmenmarkierung>()) {
    return;
  }
  const auto* Source = static_cast<const TVELZeitrahmenmarkierung*>(AnObject);
  SetFarbe(Source->FFarbe);
  SetUnterzeile(Source->FUnterzeile);
  SetZeile(Source->FZeile);
}

UString TVELZeitrahmenmarkierung::GetDisplayName() const {
  return LoadResString(SVELZeitrahmenmarkierungDisplayName);
}

void TVELZeitrahmenmarkierung::DefineDataProperties(TTesselDataProperties& P) {
  inherited::DefineDataProperties(P);
  using R = TVELStoredRows<TVELZeitrahmenmarkierung>;
  // Row and subline are required entries, unlike the colour, which is dropped when it equals its
  // default. Together they say where the marking sits, so a stored marking carries both, even when
  // they are 0.
  static constexpr TVELStoredRow<TVELZeitrahmenmarkierung> Rows[] = {
      R::LongInt<&TVELZeitrahmenmarkierung::FFarbe>(u"Color", TVELStoredMode::smUnlessDefault,
                                                    VELNoColor),
      R::LongInt<&TVELZeitrahmenmarkierung::FZeile>(u"Row", TVELStoredMode::smRequired),
      R::LongInt<&TVELZeitrahmenmarkierung::FUnterzeile>(u"Subline", TVELStoredMode::smRequired),
  };
  VELStoreRows(*this, P, Rows);
}

void TVELZeitrahmenmarkierung::InitProperties() {
  inherited::InitProperties();
  FFarbe = VELNoColor;
  FUnterzeile = 0;
  FZeile = 0;
}

// --- TVELPositionsschema ----------------------------------------------------------------------

void TVELPositionsschema::SetDauer(std::int32_t AValue) {
  VELSetValue(*this, FDauer, AValue);
}

// Copies the contents into the array this scheme owns; the caller keeps AValue. As the array is
// altered in place and no field is replaced, VELSetValue has no part in it and Change() is called
// here, even if the new contents equal the old ones.
void TVELPositionsschema::SetPositionen(const TTesselIntegerArray& AValue) {
  FPositionen->Assign(&AValue);
  Change();
}

void TVELPositionsschema::Assign(const TTesselObject* AnObject) {
  if (AnObject == nullptr || !AnObject->Is<TVELPositionsschema>()) {
    return;
  }
  const auto* Source = static_cast<const TVELPositionsschema*>(AnObject);
  SetDauer(Source->FDauer);
  // Passes the array by reference to the setter, which copies it, so the two schemes never share
  // one array.
  SetPositionen(*Source->FPositionen);
}

UString TVELPositionsschema::GetDisplayName() const {
  return Format(LoadResString(SVELPositionsschemaDisplayName), {FDauer});
}

void TVELPositionsschema::DefineDataProperties(TTesselDataProperties& P) {
  inherited::DefineDataProperties(P);
  using R = TVELStoredRows<TVELPositionsschema>;
  static constexpr TVELStoredRow<TVELPositionsschema> Rows[] = {
      R::LongInt<&TVELPositionsschema::FDauer>(u"Duration", TVELStoredMode::smUnlessDefault, 2),
      R::IntegerArray<&TVELPositionsschema::FPositionen>(u"Positions"),
  };
  VELStoreRows(*this, P, Rows);
}

// Creates the position array, so it has to run before SetPositionen or Assign, which use the
// pointer without a test. The duration starts at 90, which is not the stored form's default of 2,
// so a new scheme writes its duration out.
void TVELPositionsschema::InitProperties() {
  inherited::InitProperties();
  FDauer = 90;
  FPositionen = std::make_unique<TTesselIntegerArray>();
}

// Leaves FPositionen null, so the setter and Assign must not be used afterwards. The own part goes
// first and the inherited part last, the reverse of InitProperties.
void TVELPositionsschema::FreeProperties() {
  FPositionen.reset();
  inherited::FreeProperties();
}

// --- Lists ------------------------------------------------------------------------------------

TVELZeitrahmenzeile* TVELZeitrahmenzeilenliste::GetItem(std::int32_t Index) const {
  // The base class has to be named in this call: this GetItem hides the inherited one, and an
  // unqualified call would call itself without end. The other lists in this file do the same.
  return VELCheckedItem<TVELZeitrahmenzeile>(TTesselDataList::GetItem(Index));
}

const TTesselDataClass& TVELZeitrahmenzeilenliste::ItemDataClass() const noexcept {
  return TVELZeitrahmenzeile::StaticDataClass();
}

UString TVELZeitrahmenzeilenliste::GetListDisplayName() const {
  return u"Liste der Zeilen";
}

TVELZeitrahmenmarkierung* TVELZeitrahmenmarkierungsliste::GetItem(std::int32_t Index) const {
  return VELCheckedItem<TVELZeitrahmenmarkierung>(TTesselDataList::GetItem(Index));
}

const TTesselDataClass& TVELZeitrahmenmarkierungsliste::ItemDataClass() const noexcept {
  return TVELZeitrahmenmarkierung::StaticDataClass();
}

UString TVELZeitrahmenmarkierungsliste::GetListDisplayName() const {
  return u"Liste der Markierungen";
}

TVELPositionsschema* TVELPositionsschemata::GetItem(std::int32_t Index) const {
  return VELCheckedItem<TVELPositionsschema>(TTesselDataList::GetItem(Index));
}

const TTesselDataClass& TVELPositionsschemata::ItemDataClass() const noexcept {
  return TVELPositionsschema::StaticDataClass();
}

UString TVELPositionsschemata::GetListDisplayName() const {
  return LoadResString(SVELPositionsschemataDisplayName);
}

// --- TVELZeitrahmen ---------------------------------------------------------------------------

void TVELZeitrahmen::SetBemerkung(UStringView AValue) {
  VELSetText(*this, FBemerkung, AValue);
}

void TVELZeitrahmen::SetEinheitenProStd(std::int32_t AValue) {
  VELSetValue(*this, FEinheitenProStd, AValue);
}

void TVELZeitrahmen::SetDefaultStdSichtbar(std::int32_t AValue) {
  VELSetValue(*this, FDefaultStdSichtbar, AValue);
}

void TVELZeitrahmen::SetKuerzel(UStringView AValue) {
  VELSetText(*this, FKuerzel, AValue);
}

// Fills the existing list instead of replacing it, so the frame keeps its own list object and a
// pointer to it stays valid. The list setters for rows and position schemes work the same way.
void TVELZeitrahmen::SetMarkierungen(const TVELZeitrahmenmarkierungsliste& AList) {
  FMarkierungen->Assign(&AList);
}

void TVELZeitrahmen::SetMinutenProStd(std::int32_t AValue) {
  VELSetValue(*this, FMinutenProStd, AValue);
}

// Changes the count only. It neither adds nor removes entries in FZeilen, so the lessons per day
// and the number of rows can differ, and code that goes by this count must also check that the row
// exists.
void TVELZeitrahmen::SetStdProTag(std::int32_t AValue) {
  VELSetValue(*this, FStdProTag, AValue);
}

void TVELZeitrahmen::SetVormittagBisStd(std::int32_t AValue) {
  VELSetValue(*this, FVormittagBisStd, AValue);
}

void TVELZeitrahmen::SetZeilen(const TVELZeitrahmenzeilenliste& AList) {
  FZeilen->Assign(&AList);
}

void TVELZeitrahmen::SetPositionsschemata(const TVELPositionsschemata& AList) {
  FPositionsschemata->Assign(&AList);
}

void TVELZeitrahmen::SetBookAdaptive(bool AValue) {
  VELSetValue(*this, FBookAdaptive, AValue);
}

void TVELZeitrahmen::SetTerminPassgenau(bool AValue) {
  VELSetValue(*this, FTerminPassgenau, AValue);
}

void TVELZeitrahmen::SetKeinePauseInTermin(bool AValue) {
  VELSetValue(*this, FKeinePauseInTermin, AValue);
}

void TVELZeitrahmen::SetDoppelStdPosBeachten(bool AValue) {
  VELSetValue(*this, FDoppelStdPosBeachten, AValue);
}

// Lessons per day times minutes per lesson, without the breaks between rows: 10 lessons of 45
// minutes give 450.
std::int32_t TVELZeitrahmen::MinutenProTag() const noexcept {
  // Multiplied in 64 bits, since two large counts from a file would overflow 32 bits: 100000 times
  // 100000 is 10000000000, which the clamp below turns into 2147483647.
  const std::int64_t Product =
      static_cast<std::int64_t>(FStdProTag) * static_cast<std::int64_t>(FMinutenProStd);
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      Product, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// Minutes per lesson divided by units per lesson: 45 minutes in 2 units give 22.5, and 0 or -3
// units count as 1 and give 45.
float TVELZeitrahmen::MinutenProEinheit() const noexcept {
  // A count read from a file may be 0 or negative; it must not divide.
  const std::int32_t Einheiten = std::max<std::int32_t>(FEinheitenProStd, 1);
  // The division is done in double, as an integer division would cut 22.5 to 22.
  return static_cast<float>(static_cast<double>(FMinutenProStd) / Einheiten);
}

// Empties the three lists but keeps the list objects and all simple values, so it does not bring
// the frame back to the state InitProperties sets.
void TVELZeitrahmen::Clear() {
  FMarkierungen->Clear();
  FZeilen->Clear();
  FPositionsschemata->Clear();
}

// Copies the simple values through their setters and the lists by content, so the frame still owns
// its own three lists afterwards. A null source or one of another class leaves it unchanged.
void TVELZeitrahmen::Assign(const TTesselObject* AnObject) {
  if (AnObject == nullptr || !AnObject->Is<TVELZeitrahmen>()) {
    return;
  }
  const auto* Source = static_cast<const TVELZeitrahmen*>(AnObject);
  SetBemerkung(Source->FBemerkung);
  SetEinheitenProStd(Source->FEinheitenProStd);
  SetDefaultStdSichtbar(Source->FDefaultStdSichtbar);
  SetKuerzel(Source->FKuerzel);
  SetMarkierungen(*Source->FMarkierungen);
  SetMinutenProStd(Source->FMinutenProStd);
  SetStdProTag(Source->FStdProTag);
  SetVormittagBisStd(Source->FVormittagBisStd);
  SetZeilen(*Source->FZeilen);
  SetPositionsschemata(*Source->FPositionsschemata);
  SetBookAdaptive(Source->FBookAdaptive);
  SetKeinePauseInTermin(Source->FKeinePauseInTermin);
  SetTerminPassgenau(Source->FTerminPassgenau);
  SetDoppelStdPosBeachten(Source->FDoppelStdPosBeachten);
}

UString TVELZeitrahmen::GetDisplayName() const {
  return Format(LoadResString(SVELZeitrahmenDisplayName), {FKuerzel});
}

// Several keys differ from the field they hold: "Code" is FKuerzel, "Name" is FBemerkung,
// "FirstHour" is FDefaultStdSichtbar and "Positions" is the list of position schemes.
void TVELZeitrahmen::DefineDataProperties(TTesselDataProperties& P) {
  inherited::DefineDataProperties(P);
  using R = TVELStoredRows<TVELZeitrahmen>;
  constexpr TVELStoredMode Required = TVELStoredMode::smRequired;
  constexpr TVELStoredMode UnlessDefault = TVELStoredMode::smUnlessDefault;
  // "DoubleLessonsPos" defaults to true in the form while a new frame starts
  // with false: a new frame writes false, a frame stored without it reads true.
  static constexpr TVELStoredRow<TVELZeitrahmen> Rows[] = {
      R::String<&TVELZeitrahmen::FKuerzel>(u"Code", Required),
      R::String<&TVELZeitrahmen::FBemerkung>(u"Name"),
      R::LongInt<&TVELZeitrahmen::FStdProTag>(u"LessonsPerDay", Required),
      R::LongInt<&TVELZeitrahmen::FMinutenProStd>(u"MinutesPerHour", Required),
      R::LongInt<&TVELZeitrahmen::FEinheitenProStd>(u"UnitsPerHour", Required),
      R::LongInt<&TVELZeitrahmen::FDefaultStdSichtbar>(u"FirstHour", Required),
      R::LongInt<&TVELZeitrahmen::FVormittagBisStd>(u"MorningLessonTo", Required),
      R::DataList<&TVELZeitrahmen::FZeilen>(u"Rows"),
      R::DataList<&TVELZeitrahmen::FMarkierungen>(u"Markings"),
      R::DataList<&TVELZeitrahmen::FPositionsschemata>(u"Positions"),
      R::Boolean<&TVELZeitrahmen::FBookAdaptive>(u"BookAdaptive", UnlessDefault, true),
      R::Boolean<&TVELZeitrahmen::FKeinePauseInTermin>(u"NoGapInLesson"),
      R::Boolean<&TVELZeitrahmen::FTerminPassgenau>(u"LessonFitsSlot"),
      R::Boolean<&TVELZeitrahmen::FDoppelStdPosBeachten>(u"DoubleLessonsPos", UnlessDefault, true),
  };
  VELStoreRows(*this, P, Rows);
}

// Sets up a frame of 10 lessons of 45 minutes with one unit each, but adds no rows to go with
// them. The lists are created with this frame as their first argument and must exist before Clear,
// Assign or a list setter runs, as none of these tests for null.
void TVELZeitrahmen::InitProperties() {
  inherited::InitProperties();
  FBemerkung.clear();
  FEinheitenProStd = 1;
  FDefaultStdSichtbar = 10;
  FKuerzel.clear();
  FMarkierungen = TVELZeitrahmenmarkierungsliste::Create(this, true);
  FMinutenProStd = 45;
  FStdProTag = 10;
  FVormittagBisStd = 6;
  FZeilen = TVELZeitrahmenzeilenliste::Create(this, true);
  FPositionsschemata = TVELPositionsschemata::Create(this, true);
  FBookAdaptive = true;
  FTerminPassgenau = false;
  FKeinePauseInTermin = false;
  FDoppelStdPosBeachten = false;
}

void TVELZeitrahmen::FreeProperties() {
  // Runs while the three lists still exist; they are dropped only after it, and the inherited part
  // comes last. From then on the list fields are null and the methods that use them must not be
  // called.
  ReleaseReferences();
  // reset() clears each field before its list goes.
  FMarkierungen.reset();
  FZeilen.reset();
  FPositionsschemata.reset();
  inherited::FreeProperties();
}

// --- TVELZeitrahmenliste ----------------------------------------------------------------------

TVELZeitrahmen* TVELZeitrahmenliste::GetItem(std::int32_t Index) const {
  return VELCheckedItem<TVELZeitrahmen>(TTesselDataList::GetItem(Index));
}

const TTesselDataClass& TVELZeitrahmenliste::ItemDataClass() const noexcept {
  return TVELZeitrahmen::StaticDataClass();
}

// Searches from the front and returns the first frame whose code equals AKuerzel, or nullptr when
// there is none. Nothing here keeps codes unique, so with duplicates the list order decides. The
// result points to the frame in the list and not to a copy, so changes made through it change the
// listed frame.
TVELZeitrahmen* TVELZeitrahmenliste::FindKuerzel(UStringView AKuerzel) const {
  for (std::int32_t I = 0; I < Count(); ++I) {
    TVELZeitrahmen* Frame = GetItem(I);
    if (Frame->Kuerzel() == AKuerzel) {
      return Frame;
    }
  }
  return nullptr;
}

UString TVELZeitrahmenliste::GetListDisplayName() const {
  return u"Liste der Zeitrahmen";
}

} // namespace velora
