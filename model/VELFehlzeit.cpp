/*
 * Holds absences of teachers, classes and rooms and keeps the objects that refer to them
 * consistent. Setters for the absent object first exchange the plan object's reference, then store
 * the new pointer and call Change, which stamps the modification time. On tear-down FreeProperties
 * calls the virtual ReleaseReferences, which looks up the releasing plan and removes the pointers
 * to the absence found there, before the fields go. Sorting reads only the start and the code of
 * whatever Objekt() returns, so each kind of absence takes part by overriding that one method.
 */
#include "model/VELFehlzeit.h"

#include "foundation/TesselSysDates.h"
#include "foundation/TesselText.h"
#include "model/VELAenderung.h"
#include "model/VELAnrechnung.h"
#include "model/VELKalender.h"
#include "model/VELKlasse.h"
#include "model/VELLehrer.h"
#include "model/VELPlan.h"
#include "model/VELRaum.h"
#include "model/VELRelease.h"
#include "model/VELSchueler.h"
#include "model/VELTermin.h"
#include "model/VELVeranstaltung.h"

namespace velora {

namespace {

// The release steps in their order.
void ReleaseFehlzeitIn(TVELPlan& APlan, TVELFehlzeit& AFehlzeit) {
  // All three lists are searched, whatever kind the absence is, because clients add absences to a
  // plan object's list themselves and the current fields need not tell where a reference sits.
  RemovePlanobjektReferences(&AFehlzeit, &APlan.Klassen());
  RemovePlanobjektReferences(&AFehlzeit, &APlan.Lehrer());
  RemovePlanobjektReferences(&AFehlzeit, &APlan.Raeume());
  // The absent object itself may be on its way out of its plan list (its
  // release deletes its absences): it lets go of the absence all the same.
  RemovePlanobjektReference(&AFehlzeit, AFehlzeit.Objekt());
  // Objekt() yields only the unusable room, so the replacement room needs its own step in case it
  // is no longer in the plan's room list either.
  if (AFehlzeit.Is<TVELRaumfehlzeit>()) {
    RemovePlanobjektReference(&AFehlzeit, static_cast<TVELRaumfehlzeit&>(AFehlzeit).NeuerRaum());
  }
  TVELAnrechnungsliste& Totals = APlan.Anrechnungen();
  for (std::int32_t I = 0; I < Totals.Count(); ++I) {
    // The total itself stays in the list and loses only its pointer, which would otherwise refer
    // to a freed absence.
    if (Totals.GetItem(I)->Fehlzeit() == &AFehlzeit) {
      Totals.GetItem(I)->SetFehlzeit(nullptr);
    }
  }
  // The assignments are changes too.
  for (TVELAenderungsliste* Changes :
       {&APlan.Aenderungen(), static_cast<TVELAenderungsliste*>(&APlan.Zuweisungen())}) {
    // Both lists are walked through their common type TVELAenderungsliste; the cast above gives
    // the braced list a single element type.
    for (std::int32_t I = 0; I < Changes->Count(); ++I) {
      if (Changes->GetItem(I)->Fehlzeit() == &AFehlzeit) {
        Changes->GetItem(I)->SetFehlzeit(nullptr);
      }
    }
  }
}

// Clears the back pointers of teacher absences that name this class absence. The plan's list mixes
// all kinds, so the dynamic_cast skips class and room absences. The teacher absences themselves
// remain in the plan, since a teacher can still be away without the class absence.
void ReleaseKlassenFehlzeitIn(TVELPlan& APlan, const TVELKlassenfehlzeit& AFehlzeit) {
  TVELFehlzeitenliste& Absences = APlan.Fehlzeiten();
  for (std::int32_t I = 0; I < Absences.Count(); ++I) {
    auto* Teacher = dynamic_cast<TVELLehrerfehlzeit*>(Absences.GetItem(I));
    if (Teacher != nullptr && Teacher->KlassenFehlzeit() == &AFehlzeit) {
      Teacher->SetKlassenFehlzeit(nullptr);
    }
  }
}

} // namespace

// --- TVELFehlzeitenliste -------------------------------------------------------------------

TVELDataObject* TVELFehlzeitenliste::GetItem(std::int32_t Index) const {
  return VELCheckedItem<TVELFehlzeit>(TTesselDataList::GetItem(Index));
}

// The same lookup as GetItem, but typed as an absence, which spares callers a cast.
TVELFehlzeit* TVELFehlzeitenliste::GetFehlzeit(std::int32_t Index) const {
  return VELCheckedItem<TVELFehlzeit>(TTesselDataList::GetItem(Index));
}

const TTesselDataClass& TVELFehlzeitenliste::ItemDataClass() const noexcept {
  return TVELFehlzeit::StaticDataClass();
}

UString TVELFehlzeitenliste::GetListDisplayName() const {
  return UString(u"Liste der Fehlzeiten");
}

// --- TVELFehlzeit ---------------------------------------------------------------------------

void TVELFehlzeit::SetStart(TVELDateTime AValue) {
  VELSetValue(*this, FStart, AValue);
}

void TVELFehlzeit::SetEnde(TVELDateTime AValue) {
  VELSetValue(*this, FEnde, AValue);
}

void TVELFehlzeit::SetBemerkung(UStringView AValue) {
  VELSetText(*this, FBemerkung, AValue);
}

void TVELFehlzeit::SetTermin(TVELKalendereintrag* AValue) {
  VELSetValue(*this, FTermin, AValue);
}

void TVELFehlzeit::SetModified(TVELDateTime AValue) {
  // Setting the value already held does nothing, so no change is journaled for it.
  if (FModified != AValue) {
    FModified = AValue;
    // Journaled as it stands: the own Change would stamp over the value.
    inherited::Change();
  }
}

void TVELFehlzeit::SetNotPublic(bool AValue) {
  VELSetValue(*this, FNotPublic, AValue);
}

void TVELFehlzeit::Change() {
  // Stamped first, so the inherited Change already runs with the new time in place.
  FModified = Now();
  inherited::Change();
}

// Modified is left out of the copy. A client that wants to keep the source's time must call
// SetModified after Assign; called before, its value would be overwritten by the stamps of the
// setters that follow.
void TVELFehlzeit::Assign(const TTesselObject* AnObject) {
  if (AnObject == nullptr || !AnObject->Is<TVELFehlzeit>()) {
    return;
  }
  inherited::Assign(AnObject);
  const auto* Source = static_cast<const TVELFehlzeit*>(AnObject);
  SetTermin(Source->FTermin);
  SetBemerkung(Source->FBemerkung);
  SetStart(Source->FStart);
  SetEnde(Source->FEnde);
  SetNotPublic(Source->FNotPublic);
}

void TVELFehlzeit::AfterPlayback(TTesselDataOperationKind /*Kind*/, TTesselDataList* /*AList*/) {}

void TVELFehlzeit::DefineDataProperties(TTesselDataProperties& P) {
  inherited::DefineDataProperties(P);
  using R = TVELStoredRows<TVELFehlzeit>;
  static constexpr TVELStoredRow<TVELFehlzeit> Rows[] = {
      R::DateTime<&TVELFehlzeit::FStart>(u"Start"),
      R::DateTime<&TVELFehlzeit::FEnde>(u"End"),
      R::String<&TVELFehlzeit::FBemerkung>(u"Comment"),
      R::DataObjectRef<&TVELFehlzeit::FTermin>(u"CalendarEvent"),
      R::DateTime<&TVELFehlzeit::FModified>(u"Modified"),
      R::Boolean<&TVELFehlzeit::FNotPublic>(u"NotPublic"),
  };
  VELStoreRows(*this, P, Rows);
}

void TVELFehlzeit::InitProperties() {
  inherited::InitProperties();
  FStart = 0;
  FEnde = 0;
  // Written directly, like the other fields here: going through Change would give a new absence a
  // modification time before anyone has edited it.
  FModified = 0;
  FBemerkung.clear();
  FTermin = nullptr;
  FNotPublic = false;
}

void TVELFehlzeit::FreeProperties() {
  // Must come first, because the release still reads the plan link and fields such as the teacher
  // or room. The call is virtual, so it reaches the class absence's override only while the object
  // still has its derived type; a call from the base destructor would miss it.
  ReleaseReferences();
  FTermin = nullptr;
  inherited::FreeProperties();
}

void TVELFehlzeit::ReleaseReferences() {
  // Inside a list operation's body nothing is journaled: during play-back
  // this release runs on each side.
  if (TVELPlan* OwnPlan = ReleasingPlan(*this)) {
    ReleaseFehlzeitIn(*OwnPlan, *this);
  }
}

// --- TVELLehrerfehlzeit ---------------------------------------------------------------------

void TVELLehrerfehlzeit::SetFehlgrund(TVELLehrerfehlgrund* AValue) {
  VELSetValue(*this, FFehlgrund, AValue);
}

void TVELLehrerfehlzeit::SetFehlgrundDetail(TVELLehrerfehlgrunddetail* AValue) {
  VELSetValue(*this, FFehlgrundDetail, AValue);
}

void TVELLehrerfehlzeit::SetKlassenFehlzeit(TVELKlassenfehlzeit* AValue) {
  VELSetValue(*this, FKlassenFehlzeit, AValue);
}

void TVELLehrerfehlzeit::SetLehrer(TVELLehrer* AValue) {
  if (FLehrer != AValue) {
    // The old teacher is known only from FLehrer, so the references are exchanged before the field
    // is overwritten. Change comes last and so sees the new teacher. Passing the current teacher
    // again skips all three steps and leaves Modified alone.
    ReplacePlanobjektReference(this, FLehrer, AValue);
    FLehrer = AValue;
    Change();
  }
}

void TVELLehrerfehlzeit::SetFreistellung(bool AValue) {
  VELSetValue(*this, FFreistellung, AValue);
}

void TVELLehrerfehlzeit::SetVerrechnung(bool AValue) {
  VELSetValue(*this, FVerrechnung, AValue);
}

void TVELLehrerfehlzeit::SetAnrechenStd(float AValue) {
  VELSetValue(*this, FAnrechenStd, AValue);
}

// Lets the release and the comparison reach the teacher without knowing the derived type.
TVELPlanobjekt* TVELLehrerfehlzeit::Objekt() const noexcept {
  return FLehrer;
}

void TVELLehrerfehlzeit::Assign(const TTesselObject* AnObject) {
  // Tested before the inherited part is copied: a class absence passed to a teacher absence
  // changes nothing at all, not even start or comment.
  if (AnObject == nullptr || !AnObject->Is<TVELLehrerfehlzeit>()) {
    return;
  }
  inherited::Assign(AnObject);
  const auto* Source = static_cast<const TVELLehrerfehlzeit*>(AnObject);
  SetFehlgrund(Source->FFehlgrund);
  SetFehlgrundDetail(Source->FFehlgrundDetail);
  // Copies the pointer, so source and copy then name the same class absence; when that one is
  // released, its loop over the plan clears both.
  SetKlassenFehlzeit(Source->FKlassenFehlzeit);
  SetLehrer(Source->FLehrer);
  SetVerrechnung(Source->FVerrechnung);
  SetAnrechenStd(Source->FAnrechenStd);
}

UString TVELLehrerfehlzeit::GetDisplayName() const {
  return LoadResString(SVELLehrerfehlzeitClassName);
}

void TVELLehrerfehlzeit::DefineDataProperties(TTesselDataProperties& P) {
  inherited::DefineDataProperties(P);
  using R = TVELStoredRows<TVELLehrerfehlzeit>;
  static constexpr TVELStoredRow<TVELLehrerfehlzeit> Rows[] = {
      R::DataObjectRef<&TVELLehrerfehlzeit::FFehlgrund>(u"AbsenceReason"),
      R::DataObjectRef<&TVELLehrerfehlzeit::FFehlgrundDetail>(u"TeacherAbsenceReasonDetail"),
      R::DataObjectRef<&TVELLehrerfehlzeit::FKlassenFehlzeit>(u"ClassAbsenceTime"),
      R::DataObjectRef<&TVELLehrerfehlzeit::FLehrer>(u"Teacher"),
      R::Boolean<&TVELLehrerfehlzeit::FFreistellung>(u"Exemption"),
      R::Boolean<&TVELLehrerfehlzeit::FVerrechnung>(u"Settlement"),
      R::Single<&TVELLehrerfehlzeit::FAnrechenStd>(u"LessonsSettled", TVELStoredMode::smRequired),
  };
  VELStoreRows(*this, P, Rows);
}

void TVELLehrerfehlzeit::InitProperties() {
  inherited::InitProperties();
  FFehlgrund = nullptr;
  FFehlgrundDetail = nullptr;
  FKlassenFehlzeit = nullptr;
  FLehrer = nullptr;
  FFreistellung = false;
  FVerrechnung = false;
  FAnrechenStd = 0;
}

// --- TVELKlassenfehlzeit --------------------------------------------------------------------

void TVELKlassenfehlzeit::SetFehlgrund(TVELKlassenfehlgrund* AValue) {
  VELSetValue(*this, FFehlgrund, AValue);
}

void TVELKlassenfehlzeit::SetKlasse(TVELKlasse* AValue) {
  // Kurs is not touched when the class changes. A caller that moves the absence to another class
  // has to set or clear the course itself.
  if (FKlasse != AValue) {
    ReplacePlanobjektReference(this, FKlasse, AValue);
    FKlasse = AValue;
    Change();
  }
}

void TVELKlassenfehlzeit::SetKurs(TVELVeranstaltung* AValue) {
  // Unlike the class, the course takes no part in the reference exchange, so a plain value change
  // is enough.
  VELSetValue(*this, FKurs, AValue);
}

TVELPlanobjekt* TVELKlassenfehlzeit::Objekt() const noexcept {
  return FKlasse;
}

void TVELKlassenfehlzeit::Assign(const TTesselObject* AnObject) {
  if (AnObject == nullptr || !AnObject->Is<TVELKlassenfehlzeit>()) {
    return;
  }
  // Teacher absences that name the source as their cause keep naming it; the copy starts without
  // any.
  inherited::Assign(AnObject);
  const auto* Source = static_cast<const TVELKlassenfehlzeit*>(AnObject);
  SetFehlgrund(Source->FFehlgrund);
  SetKlasse(Source->FKlasse);
  SetKurs(Source->FKurs);
}

UString TVELKlassenfehlzeit::GetDisplayName() const {
  return LoadResString(SVELKlassenfehlzeitClassName);
}

void TVELKlassenfehlzeit::DefineDataProperties(TTesselDataProperties& P) {
  inherited::DefineDataProperties(P);
  using R = TVELStoredRows<TVELKlassenfehlzeit>;
  static constexpr TVELStoredRow<TVELKlassenfehlzeit> Rows[] = {
      R::DataObjectRef<&TVELKlassenfehlzeit::FFehlgrund>(u"AbsenceReason"),
      R::DataObjectRef<&TVELKlassenfehlzeit::FKlasse>(u"Class"),
      R::DataObjectRef<&TVELKlassenfehlzeit::FKurs>(u"Event"),
  };
  VELStoreRows(*this, P, Rows);
}

void TVELKlassenfehlzeit::InitProperties() {
  inherited::InitProperties();
  FFehlgrund = nullptr;
  FKlasse = nullptr;
  FKurs = nullptr;
}

void TVELKlassenfehlzeit::ReleaseReferences() {
  // The general release runs first, then the step that only class absences need. Each asks for the
  // releasing plan on its own, so with no such plan both do nothing.
  inherited::ReleaseReferences();
  if (TVELPlan* OwnPlan = ReleasingPlan(*this)) {
    ReleaseKlassenFehlzeitIn(*OwnPlan, *this);
  }
}

// --- TVELRaumfehlzeit -----------------------------------------------------------------------

void TVELRaumfehlzeit::SetFehlgrund(TVELRaumfehlgrund* AValue) {
  VELSetValue(*this, FFehlgrund, AValue);
}

void TVELRaumfehlzeit::SetRaum(TVELRaum* AValue) {
  if (FRaum != AValue) {
    ReplacePlanobjektReference(this, FRaum, AValue);
    FRaum = AValue;
    Change();
  }
}

void TVELRaumfehlzeit::SetNeuerRaum(TVELRaum* AValue) {
  // The replacement room is handled like the unusable one, because it too can hold this absence in
  // its reference list. The two setters are independent: changing one room leaves the other as it
  // is.
  if (FNeuerRaum != AValue) {
    ReplacePlanobjektReference(this, FNeuerRaum, AValue);
    FNeuerRaum = AValue;
    Change();
  }
}

void TVELRaumfehlzeit::SetNichtVerfuegbar(bool AValue) {
  VELSetValue(*this, FNichtVerfuegbar, AValue);
}

TVELPlanobjekt* TVELRaumfehlzeit::Objekt() const noexcept {
  // The replacement room therefore has no influence on the sort order.
  return FRaum;
}

void TVELRaumfehlzeit::Assign(const TTesselObject* AnObject) {
  if (AnObject == nullptr || !AnObject->Is<TVELRaumfehlzeit>()) {
    return;
  }
  inherited::Assign(AnObject);
  const auto* Source = static_cast<const TVELRaumfehlzeit*>(AnObject);
  SetFehlgrund(Source->FFehlgrund);
  // Using the setters withdraws this absence from the rooms it named before the copy; writing the
  // fields directly would leave those references behind.
  SetRaum(Source->FRaum);
  SetNeuerRaum(Source->FNeuerRaum);
}

UString TVELRaumfehlzeit::GetDisplayName() const {
  return LoadResString(SVELRaumfehlzeitClassName);
}

void TVELRaumfehlzeit::DefineDataProperties(TTesselDataProperties& P) {
  inherited::DefineDataProperties(P);
  using R = TVELStoredRows<TVELRaumfehlzeit>;
  static constexpr TVELStoredRow<TVELRaumfehlzeit> Rows[] = {
      R::DataObjectRef<&TVELRaumfehlzeit::FFehlgrund>(u"AbsenceReason"),
      R::DataObjectRef<&TVELRaumfehlzeit::FNeuerRaum>(u"NewRoom"),
      R::DataObjectRef<&TVELRaumfehlzeit::FRaum>(u"Room"),
      R::Boolean<&TVELRaumfehlzeit::FNichtVerfuegbar>(u"NotAvailable"),
  };
  VELStoreRows(*this, P, Rows);
}

void TVELRaumfehlzeit::InitProperties() {
  inherited::InitProperties();
  FFehlgrund = nullptr;
  FRaum = nullptr;
  FNeuerRaum = nullptr;
  FNichtVerfuegbar = false;
}

// --- Order ----------------------------------------------------------------------------------

namespace {

// Whole milliseconds, so that values a rounding apart compare equal and the
// order stays transitive.
std::int64_t WholeMSecs(TVELDateTime AValue) {
  // A tolerance would not do instead: with 1 ms allowed, 0 equals 0.6 and 0.6 equals 1.2, yet 0
  // differs from 1.2. A start that cannot be converted counts as 0.
  std::int64_t Result = 0;
  return TryDateTimeToMSecs(AValue, Result) ? Result : 0;
}

UString ObjektKuerzel(const TVELFehlzeit& AFehlzeit) {
  // Objekt() is null for the base class and while no teacher, class or room is set, hence the test
  // before Kuerzel.
  const TVELPlanobjekt* Object = AFehlzeit.Objekt();
  return Object != nullptr ? Object->Kuerzel() : UString();
}

} // namespace

std::int32_t CompareFehlzeiten(const TVELFehlzeit& A, const TVELFehlzeit& B) {
  const std::int64_t StartA = WholeMSecs(A.Start());
  const std::int64_t StartB = WholeMSecs(B.Start());
  // Compared rather than subtracted, as the 64-bit difference may not fit the 32-bit result:
  // starts 4,294,967,296 ms apart, about 49.7 days, would narrow to 0 and look equal.
  if (StartA != StartB) {
    return StartA < StartB ? -1 : 1;
  }
  const int Codes = AnsiCompareText(ObjektKuerzel(A), ObjektKuerzel(B));
  // Reduces the collation result to -1, 0 or 1. Zero does not mean the same absence: two absences
  // of one teacher with the same start but different ends also compare equal, because Ende is not
  // considered.
  return Codes < 0 ? -1 : (Codes > 0 ? 1 : 0);
}

TTesselCompareEvent FehlzeitenCompareEvent() {
  // The handler captures nothing, so it depends on no object's lifetime and one handler can serve
  // several lists.
  return [](TTesselAbstractList*, TTesselObject* AnItem1, TTesselObject* AnItem2,
            std::int32_t& CompareResult) {
    const auto* A = dynamic_cast<const TVELFehlzeit*>(AnItem1);
    const auto* B = dynamic_cast<const TVELFehlzeit*>(AnItem2);
    // A foreign item is equal to every absence, even to two that differ from each other, so a
    // dependable order requires a list holding absences only.
    CompareResult = A != nullptr && B != nullptr ? CompareFehlzeiten(*A, *B) : 0;
  };
}

} // namespace velora
