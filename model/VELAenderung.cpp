/*
 * Implements the changes of a plan: their setters, the reading and writing of their forms, their
 * release and the order of their lists. Edits go through the setters, while InitProperties and the
 * form readers put values straight into the fields. The DefineDataProperties overrides call the
 * inherited one first, then store their own rows, and convert what older releases stored
 * differently only after that, so a conversion works on values already read. A change that is
 * freed first detaches itself from the other changes and the totals of its plan. The lists check
 * the class of an item at each access, and CompareAenderungen gives the order that the compare
 * handler passes on.
 */
#include "model/VELAenderung.h"

#include "foundation/TesselExceptions.h"
#include "foundation/TesselStrUtils.h"
#include "foundation/TesselSysDates.h"
#include "model/VELAenderungssucheLeser.h"
#include "model/VELAnrechnung.h"
#include "model/VELAufsicht.h"
#include "model/VELFach.h"
#include "model/VELFehlzeit.h"
#include "model/VELPlan.h"
#include "model/VELRelease.h"
#include "model/VELSchueler.h"
#include "model/VELTermin.h"

#include <cmath>
#include <typeinfo>

namespace velora {

namespace {

// The order of the two tests matters: the reader is asked for only while P is reading.
bool IsXMLReader(const TTesselDataProperties& P) {
  return P.IsReading() && dynamic_cast<TTesselDataObjectXMLReader*>(P.Reader()) != nullptr;
}

// Strictly older: a form of exactly ARelease compares as 0 and gets no conversion.
bool OlderThan(const TTesselDataProperties& P, UStringView ARelease) {
  return VELCompareReleases(VELFormRelease(P), ARelease) < 0;
}

// The items of AFrom that AList lacks, appended as a reader appends (no
// journal: this runs while the object is read).
void MergeRead(TTesselDataList& AList, const TTesselDataList& AFrom) {
  // Items already present keep their place, and an item that AFrom holds twice is added once,
  // since Contains sees the first addition. AList [a, b] merged with [b, c, c] becomes [a, b, c].
  for (TTesselDataObject* Item : AFrom) {
    if (!AList.Contains(Item)) {
      AList.InternalAdd(Item);
    }
  }
}

// Whole milliseconds, so that values a rounding apart compare equal and the
// order stays transitive.
std::int64_t WholeMSecs(TVELDateTime AValue) {
  // A value that cannot be converted counts as 0, so such values are equal to each other and the
  // comparison still gets a definite answer.
  std::int64_t Result = 0;
  return TryDateTimeToMSecs(AValue, Result) ? Result : 0;
}

// The release steps in their order.
void ReleaseAenderungIn(TVELPlan& APlan, const TVELAenderung& AChange) {
  // The assignments are changes too.
  for (TVELAenderungsliste* Changes :
       {&APlan.Aenderungen(), static_cast<TVELAenderungsliste*>(&APlan.Zuweisungen())}) {
    // Only the reference is cleared, through the setter so that it counts as an edit; the items
    // stay in their list, so the index remains valid.
    for (std::int32_t I = 0; I < Changes->Count(); ++I) {
      if (Changes->GetItem(I)->SpiegelAenderung() == &AChange) {
        Changes->GetItem(I)->SetSpiegelAenderung(nullptr);
      }
    }
  }
  // The totals themselves stay in the plan; they only lose the name of the change about to go.
  TVELAnrechnungsliste& Totals = APlan.Anrechnungen();
  for (std::int32_t I = 0; I < Totals.Count(); ++I) {
    if (Totals.GetItem(I)->Aenderung() == &AChange) {
      Totals.GetItem(I)->SetAenderung(nullptr);
    }
  }
}

} // namespace

// --- TVELAenderung --------------------------------------------------------------------------

void TVELAenderung::SetATermin(TVELAbstrakterTermin* AValue) {
  VELSetValue(*this, FATermin, AValue);
}

// The class test comes before the static_cast, which checks nothing itself. For a calendar entry
// both this and Aufsicht give nil, although ATermin is set.
TVELTermin* TVELAenderung::Termin() const noexcept {
  return FATermin != nullptr && FATermin->Is<TVELTermin>() ? static_cast<TVELTermin*>(FATermin)
                                                           : nullptr;
}

TVELAufsicht* TVELAenderung::Aufsicht() const noexcept {
  return FATermin != nullptr && FATermin->Is<TVELAufsicht>() ? static_cast<TVELAufsicht*>(FATermin)
                                                             : nullptr;
}

void TVELAenderung::SetInformation(UStringView AValue) {
  VELSetText(*this, FInformation, AValue);
}

void TVELAenderung::SetMitteilung(UStringView AValue) {
  VELSetText(*this, FMitteilung, AValue);
}

void TVELAenderung::SetBemerkung(UStringView AValue) {
  VELSetText(*this, FBemerkung, AValue);
}

void TVELAenderung::SetStart(TVELDateTime AValue) {
  VELSetValue(*this, FStart, AValue);
}

void TVELAenderung::SetEnde(TVELDateTime AValue) {
  VELSetValue(*this, FEnde, AValue);
}

void TVELAenderung::SetAenderungsstatus(TVELAenderungsStatus AValue) {
  VELSetValue(*this, FAenderungsstatus, AValue);
}

void TVELAenderung::SetNotPublic(bool AValue) {
  VELSetValue(*this, FNotPublic, AValue);
}

void TVELAenderung::SetSpiegelAenderung(TVELAenderung* AValue) {
  VELSetValue(*this, FSpiegelAenderung, AValue);
}

void TVELAenderung::SetVerrechneteStd(float AValue) {
  VELSetValue(*this, FVerrechneteStd, AValue);
}

void TVELAenderung::SetVertretungsentfall(TVELVertretungsentfall* AValue) {
  VELSetValue(*this, FVertretungsentfall, AValue);
}

void TVELAenderung::SetFehlgrund(TVELFehlgrund* AValue) {
  VELSetValue(*this, FFehlgrund, AValue);
}

// The contents go into the list the change already has. FNeu itself is not replaced, so a
// reference obtained from Neu() stays valid until FreeProperties; SetOriginal and SetFehlend work
// alike.
void TVELAenderung::SetNeu(const TTesselDataList& AList) {
  VELAssignList(*FNeu, AList);
}

void TVELAenderung::SetOriginal(const TTesselDataList& AList) {
  VELAssignList(*FOriginal, AList);
}

void TVELAenderung::SetFehlend(const TTesselDataList& AList) {
  VELAssignList(*FFehlend, AList);
}

void TVELAenderung::SetNeuesFach(TVELFach* AValue) {
  VELSetValue(*this, FNeuesFach, AValue);
}

void TVELAenderung::SetOriginalFach(TVELFach* AValue) {
  VELSetValue(*this, FOriginalFach, AValue);
}

void TVELAenderung::SetFehlzeit(TVELFehlzeit* AValue) {
  VELSetValue(*this, FFehlzeit, AValue);
}

void TVELAenderung::SetModified(TVELDateTime AValue) {
  // Setting the value already held does nothing, so it leaves no journal entry either.
  if (FModified != AValue) {
    FModified = AValue;
    // Journaled as it stands: the own Change would stamp over the value.
    inherited::Change();
  }
}

// The own flag wins over the absence, and both win over the stored status. With aePublished stored
// and a non-public absence the answer is aeNotPublicAbsence; the field is untouched, so
// aePublished shows again once the absence is public.
TVELAenderungsStatus TVELAenderung::Status() const noexcept {
  if (FNotPublic) {
    return TVELAenderungsStatus::aeNotPublic;
  }
  if (FFehlzeit != nullptr && FFehlzeit->NotPublic()) {
    return TVELAenderungsStatus::aeNotPublicAbsence;
  }
  return FAenderungsstatus;
}

// Looks at the two flags only, so it can differ from Status: a stored aeNotPublic with both flags
// off makes Status answer aeNotPublic, while this answers false.
bool TVELAenderung::IsNotPublic() const noexcept {
  return FNotPublic || (FFehlzeit != nullptr && FFehlzeit->NotPublic());
}

// Compares by identity, so a change that concerns another appointment is left alone and gets no
// edit.
void TVELAenderung::ClearTermin(const TVELAbstrakterTermin* ATermin) {
  if (ATermin != nullptr && FATermin == ATermin) {
    SetATermin(nullptr);
  }
}

// The field is stamped directly and before the inherited call, so whatever that call does already
// finds the new time. Going through SetModified would run the inherited Change a second time.
// Outside a plan, or in one that does not log, FModified keeps its value.
void TVELAenderung::Change() {
  const TVELPlan* OwnPlan = Plan();
  if (OwnPlan != nullptr && OwnPlan->LogModification()) {
    // The moment Changed takes too: within a load the load's one reading of
    // the clock (the form's Modified, read after the lists, replaces it).
    FModified = TTesselDataLoadScope::Stamp();
  }
  inherited::Change();
}

// A nil source or one of another class changes nothing. References are copied as they are: the
// copy names the same mirror change as the source, but that change is not made to point back at
// the copy.
void TVELAenderung::Assign(const TTesselObject* AnObject) {
  if (AnObject == nullptr || !AnObject->Is<TVELAenderung>()) {
    return;
  }
  inherited::Assign(AnObject);
  const auto* Source = static_cast<const TVELAenderung*>(AnObject);
  SetATermin(Source->FATermin);
  SetFehlgrund(Source->FFehlgrund);
  SetInformation(Source->FInformation);
  SetMitteilung(Source->FMitteilung);
  SetBemerkung(Source->FBemerkung);
  SetEnde(Source->FEnde);
  SetStart(Source->FStart);
  SetAenderungsstatus(Source->FAenderungsstatus);
  SetNotPublic(Source->FNotPublic);
  SetSpiegelAenderung(Source->FSpiegelAenderung);
  SetVerrechneteStd(Source->FVerrechneteStd);
  SetVertretungsentfall(Source->FVertretungsentfall);
  SetNeu(*Source->FNeu);
  SetNeuesFach(Source->FNeuesFach);
  SetOriginal(*Source->FOriginal);
  SetOriginalFach(Source->FOriginalFach);
  SetFehlend(*Source->FFehlend);
  SetFehlzeit(Source->FFehlzeit);
}

void TVELAenderung::AfterPlayback(TTesselDataOperationKind /*Kind*/, TTesselDataList* /*AList*/) {}

void TVELAenderung::DefineDataProperties(TTesselDataProperties& P) {
  inherited::DefineDataProperties(P);
  using R = TVELStoredRows<TVELAenderung>;
  // Modified has to stay behind the lists: reading them can stamp FModified, and the stored value
  // must then replace that stamp.
  static constexpr TVELStoredRow<TVELAenderung> Rows[] = {
      R::DataObjectRef<&TVELAenderung::FATermin>(u"Time"),
      R::String<&TVELAenderung::FInformation>(u"Information"),
      R::String<&TVELAenderung::FMitteilung>(u"Message"),
      R::String<&TVELAenderung::FBemerkung>(u"Comment"),
      R::DateTime<&TVELAenderung::FEnde>(u"End"),
      R::DateTime<&TVELAenderung::FStart>(u"Start"),
      R::Byte<&TVELAenderung::FAenderungsstatus>(u"State"),
      R::Boolean<&TVELAenderung::FNotPublic>(u"NotPublic"),
      R::DataObjectRef<&TVELAenderung::FSpiegelAenderung>(u"MirrorChange"),
      R::Single<&TVELAenderung::FVerrechneteStd>(u"LessonsSettled"),
      R::DataObjectRef<&TVELAenderung::FVertretungsentfall>(u"SkipStandInReason"),
      R::DataObjectRef<&TVELAenderung::FFehlgrund>(u"AbsenceReason"),
      R::DataList<&TVELAenderung::FNeu>(u"New"),
      R::DataObjectRef<&TVELAenderung::FNeuesFach>(u"Subject"),
      R::DataList<&TVELAenderung::FOriginal>(u"Original"),
      R::DataObjectRef<&TVELAenderung::FOriginalFach>(u"OriginalSubject"),
      R::DataList<&TVELAenderung::FFehlend>(u"Absent"),
      R::DataObjectRef<&TVELAenderung::FFehlzeit>(u"AbsenceTime"),
      R::DateTime<&TVELAenderung::FModified>(u"Modified"),
  };
  VELStoreRows(*this, P, Rows);
  // The conversions below are for reading only; writing must leave the fields as they are.
  if (!P.IsReading()) {
    return;
  }
  // Older forms counted the status from "finished"; before 6.0.127 the
  // not-public status did not mean the flag. A form older than 6.0.53 is
  // older than 6.0.127 too: a current form asks once.
  const UString Release = VELFormRelease(P);
  if (VELCompareReleases(Release, u"6.0.127") < 0) {
    // The raise must come before the test for aeNotPublic, which expects today's ordinals. A form
    // of 6.0.50 that stores 2 gets 3, aeNotPublic, and then also loses the flag; in a form of
    // 6.0.100 a stored 2 stays aePublished.
    if (VELCompareReleases(Release, u"6.0.53") < 0) {
      FAenderungsstatus =
          static_cast<TVELAenderungsStatus>(static_cast<std::uint8_t>(FAenderungsstatus) + 1);
    }
    // Only the flag is cleared. The stored status remains aeNotPublic, so Status still reports it.
    if (FAenderungsstatus == TVELAenderungsStatus::aeNotPublic) {
      FNotPublic = false;
    }
  }
}

// Sets the fields without the setters, so a new object causes no edit and no stamp. The three
// lists must exist before anything else uses the change, because Neu, Original, Fehlend and their
// setters dereference them unchecked.
void TVELAenderung::InitProperties() {
  inherited::InitProperties();
  FATermin = nullptr;
  FInformation.clear();
  FMitteilung.clear();
  FBemerkung.clear();
  FEnde = 0;
  FStart = 0;
  FAenderungsstatus = TVELAenderungsStatus::aeOpen;
  FNotPublic = false;
  FSpiegelAenderung = nullptr;
  FVerrechneteStd = 0;
  FVertretungsentfall = nullptr;
  FFehlgrund = nullptr;
  FNeu = TVELPlanobjektliste::Create(this, false);
  FNeuesFach = nullptr;
  FOriginal = TVELPlanobjektliste::Create(this, false);
  FOriginalFach = nullptr;
  FFehlend = TVELPlanobjektliste::Create(this, false);
  FFehlzeit = nullptr;
  FModified = 0;
}

// The references are released first, while the change is still whole and its plan can be found
// from it; the inherited tear-down comes last.
void TVELAenderung::FreeProperties() {
  ReleaseReferences();
  FFehlend.reset();
  FOriginal.reset();
  FNeu.reset();
  inherited::FreeProperties();
}

// Without a plan to release from, for instance while the whole plan is being cleared, the walk
// through all changes, assignments and totals is skipped.
void TVELAenderung::ReleaseReferences() {
  // Inside a list operation's body nothing is journaled: during play-back
  // this release runs on each side.
  if (TVELPlan* OwnPlan = ReleasingPlan(*this)) {
    ReleaseAenderungIn(*OwnPlan, *this);
  }
}

// --- TVELZusatzAenderung --------------------------------------------------------------------

void TVELZusatzAenderung::Assign(const TTesselObject* AnObject) {
  // Narrower than the inherited test: a change that is not additive is turned away here, before
  // the inherited Assign could copy its common part.
  if (AnObject == nullptr || !AnObject->Is<TVELZusatzAenderung>()) {
    return;
  }
  inherited::Assign(AnObject);
}

void TVELZusatzAenderung::DefineDataProperties(TTesselDataProperties& P) {
  inherited::DefineDataProperties(P);
  // Writing ends here too, since IsXMLReader is false for it. A form of 6.0.114 itself no longer
  // counts as old.
  if (!IsXMLReader(P) || !OlderThan(P, u"6.0.114")) {
    return;
  }
  // The object lists of old files; read into a list of their own each, then
  // merged into Neu in this order.
  for (const UStringView Tag : {UStringView(u"Teacher"), UStringView(u"Classes"),
                                UStringView(u"Rooms"), UStringView(u"Resources")}) {
    // The inherited rows have already filled Neu from "New", and merging keeps those items. An
    // object listed under two of the tags ends up in Neu once.
    TTesselDataPtr<TVELPlanobjektliste> Old = TVELPlanobjektliste::Create(this, false);
    P.DataList(Tag, *Old);
    MergeRead(Neu(), *Old);
  }
}

void TVELZusatzAenderung::InitProperties() {
  // The inherited call sets aeOpen, so aeFinished has to be set after it. A status read from a
  // form later replaces this start value.
  inherited::InitProperties();
  InitAenderungsstatus(TVELAenderungsStatus::aeFinished);
}

// --- TVELMitteilung -------------------------------------------------------------------------

void TVELMitteilung::SetAlleKlassen(bool AValue) {
  VELSetValue(*this, FAlleKlassen, AValue);
}

void TVELMitteilung::SetAlleLehrer(bool AValue) {
  VELSetValue(*this, FAlleLehrer, AValue);
}

bool TVELMitteilung::Ganztaegig() const noexcept {
  // The whole part of a time value is the day and the fraction the time of day. A span from
  // 45000.0 to 45001.0 is all-day; a start of 45000.5 truncates to 45000 and makes the answer
  // false.
  return Start() == std::trunc(Start()) && Ende() == std::trunc(Ende());
}

void TVELMitteilung::Assign(const TTesselObject* AnObject) {
  if (AnObject == nullptr || !AnObject->Is<TVELMitteilung>()) {
    return;
  }
  inherited::Assign(AnObject);
  const auto* Source = static_cast<const TVELMitteilung*>(AnObject);
  SetAlleKlassen(Source->FAlleKlassen);
  SetAlleLehrer(Source->FAlleLehrer);
}

UString TVELMitteilung::GetDisplayName() const {
  return LoadResString(SVELMitteilungClassName);
}

void TVELMitteilung::DefineDataProperties(TTesselDataProperties& P) {
  inherited::DefineDataProperties(P);
  using R = TVELStoredRows<TVELMitteilung>;
  static constexpr TVELStoredRow<TVELMitteilung> Rows[] = {
      R::Boolean<&TVELMitteilung::FAlleKlassen>(u"AllClasses"),
      R::Boolean<&TVELMitteilung::FAlleLehrer>(u"AllTeachers"),
  };
  VELStoreRows(*this, P, Rows);
}

void TVELMitteilung::InitProperties() {
  inherited::InitProperties();
  FAlleKlassen = false;
  FAlleLehrer = false;
}

// --- TVELZusatzunterricht -------------------------------------------------------------------

void TVELZusatzunterricht::SetEntfaellt(bool AValue) {
  VELSetValue(*this, FEntfaellt, AValue);
}

void TVELZusatzunterricht::SetKursart(TVELUnterrichtsart* AValue) {
  VELSetValue(*this, FKursart, AValue);
}

void TVELZusatzunterricht::SetKursNr(std::int32_t AValue) {
  // Checked before anything is stored, so a refused number leaves the lesson unchanged. 200 would
  // be written as the byte 0xC8 and come back as -56; 127 is the highest number that survives.
  if (AValue < -128 || AValue > 127) {
    throw EArgumentOutOfRangeException(u"KursNr");
  }
  VELSetValue(*this, FKursNr, AValue);
}

// Only the first participant decides. Its time frame is returned whatever it is; the plan's
// default serves just an empty list, and without a plan the result is nil.
TVELZeitrahmen* TVELZusatzunterricht::Zeitrahmen() const {
  if (!Original().IsEmpty()) {
    return Original().GetItem(0)->Timeframe();
  }
  const TVELPlan* OwnPlan = Plan();
  return OwnPlan != nullptr ? OwnPlan->DefaultZeitrahmen() : nullptr;
}

void TVELZusatzunterricht::Assign(const TTesselObject* AnObject) {
  if (AnObject == nullptr || !AnObject->Is<TVELZusatzunterricht>()) {
    return;
  }
  inherited::Assign(AnObject);
  const auto* Source = static_cast<const TVELZusatzunterricht*>(AnObject);
  SetEntfaellt(Source->FEntfaellt);
  SetKursNr(Source->FKursNr);
  SetKursart(Source->FKursart);
}

UString TVELZusatzunterricht::GetDisplayName() const {
  return LoadResString(SVELZusatzunterrichtClassName);
}

void TVELZusatzunterricht::StoreKursNr(TVELZusatzunterricht& Self, TTesselDataProperties& P,
                                       const TVELStoredRow<TVELZusatzunterricht>& Row) {
  // The low byte as a signed value; -1 is the default of the form.
  if (P.IsReading()) {
    // Goes straight into the field, without an edit; the range check of the setter is not needed,
    // as a signed byte is always within it.
    Self.FKursNr = P.Reader()->ReadShortInt(Row.Tag, -1);
  } else {
    // The mask keeps the sign through the cast: -1 becomes 255 and then -1 again.
    P.Writer()->WriteShortInt(Row.Tag, static_cast<std::int8_t>(Self.FKursNr & 0xFF), -1);
  }
}

void TVELZusatzunterricht::ReadOldStudents(TVELZusatzunterricht& Self, TTesselDataProperties& P,
                                           const TVELStoredRow<TVELZusatzunterricht>& Row) {
  // Nothing is written under this tag; the hook serves old forms only.
  if (!P.IsReading()) {
    return;
  }
  // Read into a list of its own, so that what the inherited rows put into Neu is kept. The
  // students reach Original only by the move at the end of DefineDataProperties, which covers
  // these older forms as well.
  TTesselDataPtr<TVELSchuelerliste> Students = TVELSchuelerliste::Create(&Self, false);
  P.DataList(Row.Tag, *Students);
  MergeRead(Self.Neu(), *Students);
}

void TVELZusatzunterricht::DefineDataProperties(TTesselDataProperties& P) {
  inherited::DefineDataProperties(P);
  using R = TVELStoredRows<TVELZusatzunterricht>;
  static constexpr TVELStoredRow<TVELZusatzunterricht> Rows[] = {
      R::Hook(u"Student", TVELValueKind::vkDataList, &TVELZusatzunterricht::ReadOldStudents,
              TVELReleaseGate::Before(u"6.0.114")),
      R::Boolean<&TVELZusatzunterricht::FEntfaellt>(u"NoStand-In", TVELStoredMode::smAlways),
      R::DataObjectRef<&TVELZusatzunterricht::FKursart>(u"LessonType"),
      R::Hook(u"CourseNo", TVELValueKind::vkShortInt, &TVELZusatzunterricht::StoreKursNr),
  };
  VELStoreRows(*this, P, Rows);
  // Before 6.0.144 the participants stood in Neu.
  if (P.IsReading() && OlderThan(P, u"6.0.144")) {
    // Must follow all reading into Neu. If an old XML form gave Neu the teacher t and then the
    // student s, Original receives both. Without the clearing they would stand in both lists, as
    // participants and as new objects.
    MergeRead(Original(), Neu());
    Neu().InternalClear();
  }
}

void TVELZusatzunterricht::InitProperties() {
  inherited::InitProperties();
  FEntfaellt = false;
  // A new lesson starts with 0, whereas one read from a form without "CourseNo" gets -1.
  FKursNr = 0;
  FKursart = nullptr;
}

// --- TVELZuweisung --------------------------------------------------------------------------

UString TVELZuweisung::GetDisplayName() const {
  return LoadResString(SVELZuweisungClassName);
}

// --- Lists ----------------------------------------------------------------------------------

namespace {

// VELCheckedItem with the class test answered once per kind of item.
template <class T> T* CheckedChange(TTesselDataObject* AnItem) {
  // One memo per item class and thread, so it needs no lock. The nil test must precede typeid,
  // which throws for a dereferenced null pointer. Nil and items of a wrong class go on to
  // VELCheckedItem, which deals with the failure.
  thread_local TVELKindMemo Kinds;
  if (AnItem != nullptr && Kinds.Answer(typeid(*AnItem), [&] { return AnItem->Is<T>(); })) {
    return static_cast<T*>(AnItem);
  }
  return VELCheckedItem<T>(AnItem);
}

} // namespace

TVELAenderung* TVELAenderungsliste::GetItem(std::int32_t Index) const {
  return CheckedChange<TVELAenderung>(TTesselDataList::GetItem(Index));
}

const TTesselDataClass& TVELAenderungsliste::ItemDataClass() const noexcept {
  return TVELAenderung::StaticDataClass();
}

UString TVELAenderungsliste::GetListDisplayName() const {
  return u"Liste der \u00C4nderungen";
}

// Overrides the base list's access, so code that walks assignments as a TVELAenderungsliste, as
// the release of a change does, also gets the narrower class check.
TVELZuweisung* TVELZuweisungsliste::GetItem(std::int32_t Index) const {
  return CheckedChange<TVELZuweisung>(TTesselDataList::GetItem(Index));
}

const TTesselDataClass& TVELZuweisungsliste::ItemDataClass() const noexcept {
  return TVELZuweisung::StaticDataClass();
}

UString TVELZuweisungsliste::GetListDisplayName() const {
  return u"Liste der Zuweisungen";
}

// --- Order ----------------------------------------------------------------------------------

std::int32_t CompareAenderungen(const TVELAenderung& A, const TVELAenderung& B) {
  // Equal values are equal in whole milliseconds too; the plan's order is
  // checked at every page request, and most neighbours share their times.
  if (A.Start() != B.Start()) {
    // Two starts 1e-10 days apart, less than a hundredth of a millisecond, normally give the same
    // count; the order is then decided by the end, not by the rounding.
    const std::int64_t StartA = WholeMSecs(A.Start());
    const std::int64_t StartB = WholeMSecs(B.Start());
    if (StartA != StartB) {
      return StartA < StartB ? -1 : 1;
    }
  }
  if (A.Ende() != B.Ende()) {
    const std::int64_t EndeA = WholeMSecs(A.Ende());
    const std::int64_t EndeB = WholeMSecs(B.Ende());
    if (EndeA != EndeB) {
      return EndeA < EndeB ? -1 : 1;
    }
  }
  // The features are compared, not subtracted, as the difference of two 32-bit values can
  // overflow.
  const std::int32_t MerkmalA = A.SortMerkmal();
  const std::int32_t MerkmalB = B.SortMerkmal();
  if (MerkmalA != MerkmalB) {
    return MerkmalA < MerkmalB ? -1 : 1;
  }
  // The IDs in the order of their texts: fixed-width hexadecimal fields in
  // the field order, so comparing the fields gives that order without
  // writing the texts.
  const auto Order = A.ID() <=> B.ID();
  // The last key: 0 is returned only when the IDs are equal too, so changes with different IDs
  // have a fixed order wherever they stood before sorting.
  return Order < 0 ? -1 : (Order > 0 ? 1 : 0);
}

namespace {

// The change an item is, nil for anything else: what dynamic_cast answers,
// kept per dynamic type, since its order is checked at every page request.
const TVELAenderung* AsAenderung(const TTesselObject* AnItem) {
  // The answer depends on the dynamic type alone, which is why it can be kept per type. Unlike
  // CheckedChange this gives nil for a foreign item and does not raise.
  thread_local TVELKindMemo Kinds;
  const bool IsAenderung = AnItem != nullptr && Kinds.Answer(typeid(*AnItem), [&] {
    return dynamic_cast<const TVELAenderung*>(AnItem) != nullptr;
  });
  return IsAenderung ? static_cast<const TVELAenderung*>(AnItem) : nullptr;
}

} // namespace

// The handler captures nothing and ignores the list it is given, so one serves any list. A pair in
// which either item is nil or no change compares as equal.
TTesselCompareEvent AenderungenCompareEvent() {
  return [](TTesselAbstractList*, TTesselObject* AnItem1, TTesselObject* AnItem2,
            std::int32_t& CompareResult) {
    const TVELAenderung* const A = AsAenderung(AnItem1);
    const TVELAenderung* const B = AsAenderung(AnItem2);
    CompareResult = A != nullptr && B != nullptr ? CompareAenderungen(*A, *B) : 0;
  };
}

void ClearAenderungTermin(TVELAenderungsliste& AList, const TVELAbstrakterTermin* ATermin) {
  if (ATermin == nullptr) {
    return;
  }
  for (std::int32_t I = 0; I < AList.Count(); ++I) {
    // ClearTermin is virtual, so each kind of change can drop further references of its own. The
    // change itself stays in the list.
    AList.GetItem(I)->ClearTermin(ATermin);
  }
}

} // namespace velora
