/*
 * Carries out three kinds of change to an appointment: substitutions, supervision substitutions
 * and room changes. What replaces the regular teacher or room is kept in the inherited list Neu,
 * what is missing in Fehlend, and the look-ups search these lists on each call instead of caching
 * a result. Setters pass through VELSetValue, while reading and its conversions write to the
 * fields directly. Each class streams itself by running the inherited rows first and then its own
 * row table, whose hooks bring elements of old XML forms into the present lists. Only the
 * substitution has a further step after its rows, which derives present values from old ones.
 */
#include "model/VELVertretung.h"

#include "foundation/TesselStrUtils.h"
#include "model/VELAufsicht.h"
#include "model/VELLehrer.h"
#include "model/VELRaum.h"
#include "model/VELTermin.h"

#include <cmath>

namespace velora {

namespace {

// Guards every old-form hook below. IsReading is tested first, so the reader is not asked for
// while writing; with any reader other than the XML one the hooks leave the object unchanged.
bool IsXMLReader(const TTesselDataProperties& P) {
  return P.IsReading() && dynamic_cast<TTesselDataObjectXMLReader*>(P.Reader()) != nullptr;
}

// The first item of the list when it is a T; nil otherwise.
template <class T> T* FirstOf(const TTesselDataList& AList) {
  if (AList.IsEmpty()) {
    return nullptr;
  }
  TTesselDataObject* Item = AList.GetItem(0);
  // Only item 0 counts: with a room first and a teacher second, asking for a teacher gives nil,
  // whereas FirstOfClass would find it.
  return Item->Is<T>() ? static_cast<T*>(Item) : nullptr;
}

// The first T of the list; nil when it holds none.
template <class T> T* FirstOfClass(const TTesselDataList& AList) {
  for (TTesselDataObject* Item : AList) {
    if (Item->Is<T>()) {
      return static_cast<T*>(Item);
    }
  }
  return nullptr;
}

// A reference of an old XML form, appended to Neu as the reader appends.
template <class TRef, class TSelf>
TRef* ReadOldRefIntoNeu(TSelf& Self, TTesselDataProperties& P, UStringView ATag) {
  TRef* Ref = P.Reader()->template ReadDataObjectRef<TRef>(ATag);
  // A reference that yields nil adds no entry, so Neu gets no empty item. The caller receives the
  // nil too and can tell that nothing was read.
  if (Ref != nullptr) {
    Self.Neu().InternalAdd(Ref);
  }
  return Ref;
}

// The time of day of a date value: 45000.75 gives 0.75. Because trunc cuts towards zero, a
// negative value keeps its sign, so -1.25 gives -0.25.
double Frac(double AValue) {
  return AValue - std::trunc(AValue);
}

} // namespace

// --- TVELVertretung -------------------------------------------------------------------------

void TVELVertretung::SetFuellen(bool AValue) {
  VELSetValue(*this, FFuellen, AValue);
}

void TVELVertretung::SetFehlstellengrund(TVELFehlstellengrund AValue) {
  VELSetValue(*this, FFehlstellengrund, AValue);
}

void TVELVertretung::SetVertretungsmerkmal(TVELVertretungsmerkmal AValue) {
  VELSetValue(*this, FVertretungsmerkmal, AValue);
}

void TVELVertretung::SetVerrechnungsart(TVELVerrechnungsart AValue) {
  VELSetValue(*this, FVerrechnungsart, AValue);
}

void TVELVertretung::SetKonflikt(bool AValue) {
  VELSetValue(*this, FKonflikt, AValue);
}

void TVELVertretung::SetNeuerTermin(TVELTermin* AValue) {
  VELSetValue(*this, FNeuerTermin, AValue);
}

void TVELVertretung::SetNeuesTerminDatum(TVELDateTime AValue) {
  VELSetValue(*this, FNeuesTerminDatum, AValue);
}

void TVELVertretung::SetTauschTermin(TVELTermin* AValue) {
  VELSetValue(*this, FTauschTermin, AValue);
}

void TVELVertretung::SetTauschTerminLehrer(bool AValue) {
  VELSetValue(*this, FTauschTerminLehrer, AValue);
}

void TVELVertretung::SetTauschTerminRaum(bool AValue) {
  VELSetValue(*this, FTauschTerminRaum, AValue);
}

void TVELVertretung::SetVertretungslehrermerkmal(TVELVertretungslehrermerkmal AValue) {
  VELSetValue(*this, FVertretungslehrermerkmal, AValue);
}

void TVELVertretung::SetVertretungsqualitaet(TVELVertretungsqualitaet* AValue) {
  VELSetValue(*this, FVertretungsqualitaet, AValue);
}

void TVELVertretung::SetVertretungslehrerart(TVELVertretungslehrerart* AValue) {
  VELSetValue(*this, FVertretungslehrerart, AValue);
}

UString TVELVertretung::GetFehlstellengrund() const {
  switch (FFehlstellengrund) {
  case TVELFehlstellengrund::vaLehrerFehlzeit:
    return LoadResString(SVELFehlstellengrundLehrerFehlzeit);
  case TVELFehlstellengrund::vaKlassenFehlzeit:
    return LoadResString(SVELFehlstellengrundKlassenFehlzeit);
  case TVELFehlstellengrund::vaRaumFehlzeit:
    return LoadResString(SVELFehlstellengrundRaumFehlzeit);
  case TVELFehlstellengrund::vaVerschoben:
    return LoadResString(SVELFehlstellengrundVerschoben);
  case TVELFehlstellengrund::vaFreigestellt:
    return LoadResString(SVELFehlstellengrundFreigestellt);
  case TVELFehlstellengrund::vaFehlstelle:
    return LoadResString(SVELFehlstellengrundFehlstelle);
  // Reached by vaKein, vaWeggezogen, vaLehrerRaumTausch, vaTausch and vaPruefung, and by a raw
  // ordinal from a file such as 200, so callers must cope with an empty text.
  default:
    return UString();
  }
}

UString TVELVertretung::GetVertretungsmerkmal() const {
  switch (FVertretungsmerkmal) {
  case TVELVertretungsmerkmal::vmAenderung:
    return LoadResString(SVELVertretungsmerkmalAenderung);
  case TVELVertretungsmerkmal::vmVorgezogen:
    return LoadResString(SVELVertretungsmerkmalVorgezogen);
  case TVELVertretungsmerkmal::vmZusaetzlich:
    return LoadResString(SVELVertretungsmerkmalZusaetzlich);
  case TVELVertretungsmerkmal::vmFaelltAus:
    return LoadResString(SVELVertretungsmerkmalFaelltAus);
  case TVELVertretungsmerkmal::vmKlasseFrei:
    return LoadResString(SVELVertretungsmerkmalKlasseFrei);
  case TVELVertretungsmerkmal::vmWeggezogen:
    return LoadResString(SVELVertretungsmerkmalWeggezogen);
  case TVELVertretungsmerkmal::vmKlasseFehlt:
    return LoadResString(SVELVertretungsmerkmalKlasseFehlt);
  // The three exchange features, vmKein and vmEntfaellt have no text and end here together with
  // unknown ordinals.
  default:
    return UString();
  }
}

TVELDateTime TVELVertretung::NeuStart() const noexcept {
  // A date of 0 means that no new date is set, so 0 can't serve as a real start. Without an
  // appointment a stored date is ignored as well.
  return Termin() != nullptr && FNeuesTerminDatum != 0 ? FNeuesTerminDatum : 0;
}

TVELDateTime TVELVertretung::NeuEnde() const noexcept {
  if (Termin() == nullptr || FNeuesTerminDatum == 0) {
    return 0;
  }
  // The outer Frac drops the day carry. A new start of 45000.9375 with a duration of 0.125 adds up
  // to 1.0625 days, leaves 0.0625 and gives 45000.0625, which lies before the start. Code that
  // compares or subtracts times therefore needs NeuEndeImTag.
  return std::trunc(FNeuesTerminDatum) + Frac(Frac(FNeuesTerminDatum) + Ende() - Start());
}

TVELDateTime TVELVertretung::NeuEndeImTag() const noexcept {
  if (Termin() == nullptr || FNeuesTerminDatum == 0) {
    return 0;
  }
  const TVELDateTime Day = std::trunc(FNeuesTerminDatum);
  const TVELDateTime Unwrapped = FNeuesTerminDatum + (Ende() - Start());
  // With the same start of 45000.9375 and duration of 0.125 the sum is 45001.0625, which is cut to
  // 45001. An end exactly at midnight is kept, since it equals Day + 1.
  return Unwrapped > Day + 1 ? Day + 1 : Unwrapped;
}

TVELLehrer* TVELVertretung::Vertreter() const {
  // Neu can hold teachers and rooms side by side, so the whole list is searched and a room in
  // front does not hide the teacher. With several teachers the list order decides.
  return FirstOfClass<TVELLehrer>(Neu());
}

TVELLehrer* TVELVertretung::Fehlender() const {
  return FirstOfClass<TVELLehrer>(Fehlend());
}

void TVELVertretung::ClearTermin(const TVELAbstrakterTermin* ATermin) {
  inherited::ClearTermin(ATermin);
  // Without this return a nil argument would match every unset reference below and run its setter
  // for nothing.
  if (ATermin == nullptr) {
    return;
  }
  // Both sides are compared as the common base type, because the argument may be any kind of
  // appointment. FNeuesTerminDatum is not touched here, so NeuStart does not depend on whether
  // FNeuerTermin is still set.
  if (static_cast<const TVELAbstrakterTermin*>(FNeuerTermin) == ATermin) {
    SetNeuerTermin(nullptr);
  }
  if (static_cast<const TVELAbstrakterTermin*>(FTauschTermin) == ATermin) {
    SetTauschTermin(nullptr);
  }
}

void TVELVertretung::Assign(const TTesselObject* AnObject) {
  // Both type tests matter: an object that is no change leaves everything as it was, while a
  // change of another kind still hands over the inherited part before the second test stops.
  // FAlterLehrer is not copied, since it has a meaning only during reading.
  if (AnObject == nullptr || !AnObject->Is<TVELAenderung>()) {
    return;
  }
  inherited::Assign(AnObject);
  if (!AnObject->Is<TVELVertretung>()) {
    return;
  }
  const auto* Source = static_cast<const TVELVertretung*>(AnObject);
  SetFuellen(Source->FFuellen);
  SetVertretungsmerkmal(Source->FVertretungsmerkmal);
  SetFehlstellengrund(Source->FFehlstellengrund);
  SetVerrechnungsart(Source->FVerrechnungsart);
  SetKonflikt(Source->FKonflikt);
  SetNeuerTermin(Source->FNeuerTermin);
  SetNeuesTerminDatum(Source->FNeuesTerminDatum);
  SetTauschTermin(Source->FTauschTermin);
  SetTauschTerminLehrer(Source->FTauschTerminLehrer);
  SetTauschTerminRaum(Source->FTauschTerminRaum);
  SetVertretungslehrermerkmal(Source->FVertretungslehrermerkmal);
  SetVertretungsqualitaet(Source->FVertretungsqualitaet);
  SetVertretungslehrerart(Source->FVertretungslehrerart);
}

UString TVELVertretung::GetDisplayName() const {
  return LoadResString(SVELVertretungClassName);
}

void TVELVertretung::ReadOldTeacher(TVELVertretung& Self, TTesselDataProperties& P,
                                    const TVELStoredRow<TVELVertretung>& Row) {
  if (IsXMLReader(P)) {
    // The teacher goes to two places: into Neu for good, and into FAlterLehrer so that
    // ConvertOldForm can see that the form named one.
    Self.FAlterLehrer = ReadOldRefIntoNeu<TVELLehrer>(Self, P, Row.Tag);
  }
}

void TVELVertretung::ReadOldRoom(TVELVertretung& Self, TTesselDataProperties& P,
                                 const TVELStoredRow<TVELVertretung>& Row) {
  if (IsXMLReader(P)) {
    // The returned room is dropped, because the later conversion asks only about the teacher.
    ReadOldRefIntoNeu<TVELRaum>(Self, P, Row.Tag);
  }
}

void TVELVertretung::ReadOldGapObjects(TVELVertretung& Self, TTesselDataProperties& P,
                                       const TVELStoredRow<TVELVertretung>& Row) {
  if (!IsXMLReader(P)) {
    return;
  }
  // The old list is read into a temporary one and its items are then appended singly, so entries
  // that Fehlend already holds stay in place.
  TTesselDataPtr<TVELPlanobjektliste> Gaps = TVELPlanobjektliste::Create(&Self, false);
  P.DataList(Row.Tag, *Gaps);
  for (TTesselDataObject* Item : *Gaps) {
    Self.Fehlend().InternalAdd(Item);
  }
}

void TVELVertretung::DefineDataProperties(TTesselDataProperties& P) {
  inherited::DefineDataProperties(P);
  // Must come before the rows run. An object that is read a second time would otherwise keep the
  // teacher of the earlier form and have its feature changed by ConvertOldForm.
  if (P.IsReading()) {
    FAlterLehrer = nullptr;
  }
  using R = TVELStoredRows<TVELVertretung>;
  constexpr TVELReleaseGate Old = TVELReleaseGate::Before(u"6.0.114");
  // The texts are the element names in stored files, so changing one makes existing data
  // unreadable under it. The Byte rows store enum ordinals: new enumerators belong at the end of
  // their type, as inserting one would shift the meaning of stored values.
  static constexpr TVELStoredRow<TVELVertretung> Rows[] = {
      R::Hook(u"Teacher", TVELValueKind::vkDataObjectRef, &TVELVertretung::ReadOldTeacher, Old),
      R::Hook(u"Room", TVELValueKind::vkDataObjectRef, &TVELVertretung::ReadOldRoom, Old),
      R::Boolean<&TVELVertretung::FFuellen>(u"Fill"),
      R::Byte<&TVELVertretung::FFehlstellengrund>(u"GapReason"),
      R::Hook(u"GapObjects", TVELValueKind::vkDataList, &TVELVertretung::ReadOldGapObjects, Old),
      R::Byte<&TVELVertretung::FVertretungsmerkmal>(u"StandInFeature"),
      R::Byte<&TVELVertretung::FVerrechnungsart>(u"SettlementType"),
      R::Boolean<&TVELVertretung::FKonflikt>(u"Conflict"),
      R::DataObjectRef<&TVELVertretung::FNeuerTermin>(u"NewTime"),
      R::DateTime<&TVELVertretung::FNeuesTerminDatum>(u"NewTimeDate"),
      R::DataObjectRef<&TVELVertretung::FTauschTermin>(u"MovedTime"),
      R::Boolean<&TVELVertretung::FTauschTerminLehrer>(u"ChangeTeacher"),
      R::Boolean<&TVELVertretung::FTauschTerminRaum>(u"ChangeRoom"),
      R::Byte<&TVELVertretung::FVertretungslehrermerkmal>(u"StandInTeacherFeature"),
      R::DataObjectRef<&TVELVertretung::FVertretungsqualitaet>(u"StandInQuality"),
      R::DataObjectRef<&TVELVertretung::FVertretungslehrerart>(u"StandInTeacherType"),
  };
  VELStoreRows(*this, P, Rows);
  // The conversion compares several fields with each other and therefore has to wait until all
  // rows have been read. Writing skips it.
  if (P.IsReading()) {
    ConvertOldForm(P);
  }
}

// Expects freshly read fields and corrects them in place, without setters. The steps build on each
// other: the first block may replace the feature that the second one then examines.
void TVELVertretung::ConvertOldForm(TTesselDataProperties& P) {
  const UString Release = VELFormRelease(P);
  if (Release.empty()) {
    // Forms without a release knew more teacher features than there are now.
    if (static_cast<std::uint8_t>(FVertretungslehrermerkmal) >
        static_cast<std::uint8_t>(TVELVertretungslehrermerkmal::vlmMehrfach)) {
      // The limit is vlmMehrfach with ordinal 4: a stored 4 stays, a stored 5 becomes
      // vlmZusaetzlich and also forces the feature to vmAenderung. An enumerator added behind
      // vlmMehrfach would be caught by this test too.
      FVertretungslehrermerkmal = TVELVertretungslehrermerkmal::vlmZusaetzlich;
      FVertretungsmerkmal = TVELVertretungsmerkmal::vmAenderung;
    }
    // A named teacher outweighs the stored feature, whatever it was. A vmLehrerTausch read from
    // such a form becomes vmAenderung here and so sets no exchange flag below.
    if (FAlterLehrer != nullptr) {
      FVertretungsmerkmal = TVELVertretungsmerkmal::vmAenderung;
    }
  }
  if (VELCompareReleases(Release, u"6.0.120") < 0) {
    // The exchange flags came with 6.0.120; older forms told them by the
    // feature alone.
    const TVELVertretungsmerkmal M = FVertretungsmerkmal;
    // vmLehrerRaumTausch meets both this test and the next and sets both flags; vmLehrerTausch
    // sets only the teacher flag, vmRaumTausch only the room flag. Flags that were read as true
    // are never cleared.
    if (M == TVELVertretungsmerkmal::vmLehrerRaumTausch ||
        M == TVELVertretungsmerkmal::vmLehrerTausch) {
      FTauschTerminLehrer = true;
    }
    if (M == TVELVertretungsmerkmal::vmLehrerRaumTausch ||
        M == TVELVertretungsmerkmal::vmRaumTausch) {
      FTauschTerminRaum = true;
    }
    // The opposite direction: M is vmKein, so the tests above set nothing and a true flag can only
    // come from the file. One flag is enough to give vmLehrerRaumTausch, and the other flag stays
    // false.
    if ((FTauschTerminLehrer || FTauschTerminRaum) && M == TVELVertretungsmerkmal::vmKein) {
      FVertretungsmerkmal = TVELVertretungsmerkmal::vmLehrerRaumTausch;
    }
  }
}

// Repeats the initial values of the class declaration. A new stored field needs its line here as
// well as in Assign and in the row table, or it will be missed by one of these paths.
void TVELVertretung::InitProperties() {
  inherited::InitProperties();
  FFuellen = false;
  FFehlstellengrund = TVELFehlstellengrund::vaKein;
  FVertretungsmerkmal = TVELVertretungsmerkmal::vmKein;
  FVerrechnungsart = TVELVerrechnungsart::vaKeine;
  FKonflikt = false;
  FNeuerTermin = nullptr;
  FNeuesTerminDatum = 0;
  FTauschTermin = nullptr;
  FTauschTerminLehrer = false;
  FTauschTerminRaum = false;
  FVertretungslehrermerkmal = TVELVertretungslehrermerkmal::vlmKein;
  FVertretungsqualitaet = nullptr;
  FVertretungslehrerart = nullptr;
  FAlterLehrer = nullptr;
}

// --- TVELAufsichtsVertretung ----------------------------------------------------------------

TVELLehrer* TVELAufsichtsVertretung::Lehrer() const {
  // Stricter than Vertreter of the substitution: a teacher behind another object is not found, so
  // the order of Neu matters here.
  return FirstOf<TVELLehrer>(Neu());
}

void TVELAufsichtsVertretung::SetKonflikt(bool AValue) {
  VELSetValue(*this, FKonflikt, AValue);
}

void TVELAufsichtsVertretung::SetKeineVertretung(bool AValue) {
  VELSetValue(*this, FKeineVertretung, AValue);
}

void TVELAufsichtsVertretung::Assign(const TTesselObject* AnObject) {
  // A change of any other kind is refused as a whole, so not even the inherited part is copied.
  // TVELVertretung accepts that part from every change.
  if (AnObject == nullptr || !AnObject->Is<TVELAufsichtsVertretung>()) {
    return;
  }
  inherited::Assign(AnObject);
  SetKonflikt(static_cast<const TVELAufsichtsVertretung*>(AnObject)->FKonflikt);
}

UString TVELAufsichtsVertretung::GetDisplayName() const {
  return LoadResString(SVELAufsichtsVertretungClassName);
}

void TVELAufsichtsVertretung::ReadOldTeacher(TVELAufsichtsVertretung& Self,
                                             TTesselDataProperties& P,
                                             const TVELStoredRow<TVELAufsichtsVertretung>& Row) {
  if (IsXMLReader(P)) {
    // No conversion follows in this class, so the teacher need not be remembered beyond its entry
    // in Neu.
    ReadOldRefIntoNeu<TVELLehrer>(Self, P, Row.Tag);
  }
}

void TVELAufsichtsVertretung::ReadOldSupervision(
    TVELAufsichtsVertretung& Self, TTesselDataProperties& P,
    const TVELStoredRow<TVELAufsichtsVertretung>& Row) {
  if (IsXMLReader(P)) {
    // Straight into the field, as reading does: no setter, no Change.
    TVELAufsicht* Supervision = P.Reader()->ReadDataObjectRef<TVELAufsicht>(Row.Tag);
    // When the element yields nothing, the appointment that the inherited rows may have set is
    // kept rather than overwritten with nil.
    if (Supervision != nullptr) {
      Self.AssignReadTermin(Supervision);
    }
  }
}

void TVELAufsichtsVertretung::DefineDataProperties(TTesselDataProperties& P) {
  inherited::DefineDataProperties(P);
  using R = TVELStoredRows<TVELAufsichtsVertretung>;
  constexpr TVELReleaseGate Old = TVELReleaseGate::Before(u"6.0.114");
  static constexpr TVELStoredRow<TVELAufsichtsVertretung> Rows[] = {
      R::Hook(u"Teacher", TVELValueKind::vkDataObjectRef, &TVELAufsichtsVertretung::ReadOldTeacher,
              Old),
      R::Boolean<&TVELAufsichtsVertretung::FKonflikt>(u"Conflict"),
      R::Boolean<&TVELAufsichtsVertretung::FKeineVertretung>(u"NoStand-In"),
      R::Hook(u"Supervision", TVELValueKind::vkDataObjectRef,
              &TVELAufsichtsVertretung::ReadOldSupervision, Old),
  };
  VELStoreRows(*this, P, Rows);
}

void TVELAufsichtsVertretung::InitProperties() {
  inherited::InitProperties();
  FKonflikt = false;
  FKeineVertretung = false;
}

// --- TVELRaumaenderung ----------------------------------------------------------------------

TVELRaum* TVELRaumaenderung::Raum() const {
  // Since only the first object is examined, a room appended by ReadOldRoom is returned only if
  // Neu was empty before.
  return FirstOf<TVELRaum>(Neu());
}

void TVELRaumaenderung::SetKonflikt(bool AValue) {
  VELSetValue(*this, FKonflikt, AValue);
}

void TVELRaumaenderung::SetEntfaellt(bool AValue) {
  VELSetValue(*this, FEntfaellt, AValue);
}

void TVELRaumaenderung::Assign(const TTesselObject* AnObject) {
  // Needs another room change as its source; for nil or any other class the object keeps all its
  // values, including the inherited ones.
  if (AnObject == nullptr || !AnObject->Is<TVELRaumaenderung>()) {
    return;
  }
  inherited::Assign(AnObject);
  const auto* Source = static_cast<const TVELRaumaenderung*>(AnObject);
  SetKonflikt(Source->FKonflikt);
  SetEntfaellt(Source->FEntfaellt);
}

UString TVELRaumaenderung::GetDisplayName() const {
  return LoadResString(SVELRaumaenderungClassName);
}

void TVELRaumaenderung::ReadOldRoom(TVELRaumaenderung& Self, TTesselDataProperties& P,
                                    const TVELStoredRow<TVELRaumaenderung>& Row) {
  if (IsXMLReader(P)) {
    ReadOldRefIntoNeu<TVELRaum>(Self, P, Row.Tag);
  }
}

void TVELRaumaenderung::DefineDataProperties(TTesselDataProperties& P) {
  inherited::DefineDataProperties(P);
  using R = TVELStoredRows<TVELRaumaenderung>;
  // The single hook is limited to old releases, while both flags have no gate. The inherited rows
  // have already run at this point, so an old room lands behind whatever they put into Neu.
  static constexpr TVELStoredRow<TVELRaumaenderung> Rows[] = {
      R::Hook(u"Room", TVELValueKind::vkDataObjectRef, &TVELRaumaenderung::ReadOldRoom,
              TVELReleaseGate::Before(u"6.0.114")),
      R::Boolean<&TVELRaumaenderung::FKonflikt>(u"Conflict"),
      R::Boolean<&TVELRaumaenderung::FEntfaellt>(u"NoStand-In"),
  };
  VELStoreRows(*this, P, Rows);
}

void TVELRaumaenderung::InitProperties() {
  inherited::InitProperties();
  FKonflikt = false;
  FEntfaellt = false;
}

} // namespace velora
