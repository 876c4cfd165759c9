/*
 * Keeps the credited lesson totals and the participants of calendar entries, with the lists that
 * hold them. Edits pass through setters built on VELSetValue and VELSetText, and Assign copies
 * through those same setters, while InitProperties writes the defaults straight into the fields.
 * For storage, each item class lists its fields in a constant row table that VELStoreRows applies
 * to the object. The lists check the class of an item on access, order totals by moment and then
 * teacher code, and cut their links to a teacher, a role or a model object when that object goes
 * away.
 */
#include "model/VELAnrechnung.h"

#include "foundation/TesselFormat.h"
#include "foundation/TesselSysDates.h"
#include "model/VELAenderung.h"
#include "model/VELFehlzeit.h"

#include <cmath>

namespace velora {

// Compares whole milliseconds as integers, so tiny floating-point differences vanish: 1.0 and
// 1.000000001 days are under a tenth of a millisecond apart, land on the same count and give 0. A
// value that cannot be converted is ranked by the branches below, which keeps the result usable
// for sorting whatever the input.
std::int32_t VELCompareMoments(TVELDateTime A, TVELDateTime B) {
  std::int64_t AMSecs = 0;
  std::int64_t BMSecs = 0;
  const bool AOnLine = TryDateTimeToMSecs(A, AMSecs);
  const bool BOnLine = TryDateTimeToMSecs(B, BMSecs);
  if (!AOnLine || !BOnLine) {
    if (AOnLine != BOnLine) {
      // Exactly one value converts, and the other one sorts first. With a valid A and a NaN B the
      // result is 1.
      return AOnLine ? 1 : -1;
    }
    // Both off the line: NaN first, then by value.
    const bool ANaN = std::isnan(A);
    const bool BNaN = std::isnan(B);
    // NaN needs its own rank because every < and > against it is false. The plain comparison below
    // would call it equal to any other value off the line, and sorting needs equality to be
    // transitive. Two NaNs give 0, and a NaN against an infinity comes first.
    if (ANaN || BNaN) {
      return ANaN == BNaN ? 0 : (ANaN ? -1 : 1);
    }
    // Only numbers are left here, so negative infinity against positive infinity gives -1.
    return A < B ? -1 : (A > B ? 1 : 0);
  }
  return AMSecs < BMSecs ? -1 : (AMSecs > BMSecs ? 1 : 0);
}

// --- TVELAnrechnung ---------------------------------------------------------------------------

void TVELAnrechnung::SetStart(TVELDateTime AValue) {
  VELSetValue(*this, FStart, AValue);
}

void TVELAnrechnung::SetEnde(TVELDateTime AValue) {
  VELSetValue(*this, FEnde, AValue);
}

void TVELAnrechnung::SetBemerkung(UStringView AValue) {
  VELSetText(*this, FBemerkung, AValue);
}

void TVELAnrechnung::SetStunden(float AValue) {
  VELSetValue(*this, FStunden, AValue);
}

void TVELAnrechnung::SetLehrer(TVELLehrer* AValue) {
  VELSetValue(*this, FLehrer, AValue);
}

void TVELAnrechnung::SetFehlzeit(TVELFehlzeit* AValue) {
  VELSetValue(*this, FFehlzeit, AValue);
}

void TVELAnrechnung::SetAenderung(TVELAenderung* AValue) {
  VELSetValue(*this, FAenderung, AValue);
}

// A null or an object of another class leaves this total untouched, without an error. The links to
// teacher, absence and change are copied as pointers, so afterwards both totals refer to the same
// objects.
void TVELAnrechnung::Assign(const TTesselObject* AnObject) {
  if (AnObject == nullptr || !AnObject->Is<TVELAnrechnung>()) {
    return;
  }
  inherited::Assign(AnObject);
  const auto* Source = static_cast<const TVELAnrechnung*>(AnObject);
  SetStart(Source->FStart);
  SetEnde(Source->FEnde);
  SetBemerkung(Source->FBemerkung);
  SetStunden(Source->FStunden);
  SetLehrer(Source->FLehrer);
  SetFehlzeit(Source->FFehlzeit);
  SetAenderung(Source->FAenderung);
}

void TVELAnrechnung::DefineDataProperties(TTesselDataProperties& P) {
  inherited::DefineDataProperties(P);
  using R = TVELStoredRows<TVELAnrechnung>;
  // One table serves every instance, since the rows name members and not addresses. The quoted
  // names are the stored keys, so renaming one changes the stored form.
  static constexpr TVELStoredRow<TVELAnrechnung> Rows[] = {
      R::DateTime<&TVELAnrechnung::FStart>(u"Start"),
      R::DateTime<&TVELAnrechnung::FEnde>(u"End"),
      R::String<&TVELAnrechnung::FBemerkung>(u"Comment"),
      R::Double<&TVELAnrechnung::FStunden>(u"Lessons", TVELStoredMode::smRequired),
      R::DataObjectRef<&TVELAnrechnung::FLehrer>(u"Teacher"),
      R::DataObjectRef<&TVELAnrechnung::FFehlzeit>(u"AbsenceTime"),
      R::DataObjectRef<&TVELAnrechnung::FAenderung>(u"Change"),
  };
  VELStoreRows(*this, P, Rows);
}

// Writes the fields directly, so going back to the defaults does not pass through the setters. A
// field added to the class needs its default here too, or a reset would leave its old value.
void TVELAnrechnung::InitProperties() {
  inherited::InitProperties();
  FStart = 0;
  FEnde = 0;
  FStunden = 0;
  FBemerkung.clear();
  FLehrer = nullptr;
  FFehlzeit = nullptr;
  FAenderung = nullptr;
}

// --- TVELAnrechnungsliste ---------------------------------------------------------------------

TVELAnrechnung* TVELAnrechnungsliste::GetItem(std::int32_t Index) const {
  // The base class is named explicitly because a plain GetItem call would come back to this
  // override and recurse.
  return VELCheckedItem<TVELAnrechnung>(TTesselDataList::GetItem(Index));
}

const TTesselDataClass& TVELAnrechnungsliste::ItemDataClass() const noexcept {
  return TVELAnrechnung::StaticDataClass();
}

namespace {

// The compare handler receives bare objects, so the class is tested before the cast. A null item
// raises the error too.
const TVELAnrechnung& AsAnrechnung(TTesselObject* AnItem) {
  if (AnItem == nullptr || !AnItem->Is<TVELAnrechnung>()) {
    throw EInvalidCast(SInvalidCast);
  }
  return *static_cast<const TVELAnrechnung*>(AnItem);
}

// Returns a view and not a copy, so the result must not outlive the teacher's code. A missing
// teacher gives an empty view, which spares the comparison a special case.
UStringView TeacherCode(const TVELAnrechnung& ATotal) {
  return ATotal.Lehrer() == nullptr ? UStringView() : UStringView(ATotal.Lehrer()->Kuerzel());
}

} // namespace

void TVELAnrechnungsliste::CompareItems(TTesselAbstractList* /*Sender*/, TTesselObject* AnItem1,
                                        TTesselObject* AnItem2, std::int32_t& CompareResult) {
  const TVELAnrechnung& First = AsAnrechnung(AnItem1);
  const TVELAnrechnung& Second = AsAnrechnung(AnItem2);
  CompareResult = VELCompareMoments(First.Start(), Second.Start());
  if (CompareResult == 0) {
    const int ByCode = CompareText(TeacherCode(First), TeacherCode(Second));
    // Reduces whatever sign CompareText gives to -1, 0 or 1. For equal starts, codes "AB" and "CD"
    // give -1; equal codes leave 0, as there is no further key.
    CompareResult = ByCode < 0 ? -1 : (ByCode > 0 ? 1 : 0);
  }
}

void TVELAnrechnungsliste::ReleaseLehrer(const TVELLehrer* ATeacher) {
  if (ATeacher == nullptr) {
    return;
  }
  // Clearing a link removes no item, so the index can advance on every pass. A cleared total
  // compares with the empty code from then on.
  for (std::int32_t I = 0; I < Count(); ++I) {
    TVELAnrechnung* Total = GetItem(I);
    if (Total->Lehrer() == ATeacher) {
      Total->SetLehrer(nullptr);
    }
  }
}

UString TVELAnrechnungsliste::GetListDisplayName() const {
  return u"Anrechnungsliste";
}

// --- TVELTeilnehmer ---------------------------------------------------------------------------

void TVELTeilnehmer::SetArt(TVELTeilnehmerArt AValue) {
  VELSetValue(*this, FArt, AValue);
}

void TVELTeilnehmer::SetName(UStringView AValue) {
  VELSetText(*this, FName, AValue);
}

void TVELTeilnehmer::SetBeschreibung(UStringView AValue) {
  VELSetText(*this, FBeschreibung, AValue);
}

void TVELTeilnehmer::SetEmail(UStringView AValue) {
  VELSetText(*this, FEmail, AValue);
}

void TVELTeilnehmer::SetDataObject(TVELDataObject* AValue) {
  VELSetValue(*this, FDataObject, AValue);
}

void TVELTeilnehmer::SetDataObjectID(const TGUID& AValue) {
  VELSetValue(*this, FDataObjectID, AValue);
}

void TVELTeilnehmer::SetRolle(TVELRolle* AValue) {
  VELSetValue(*this, FRolle, AValue);
}

void TVELTeilnehmer::SetStart(TVELDateTime AValue) {
  VELSetValue(*this, FStart, AValue);
}

void TVELTeilnehmer::SetEnde(TVELDateTime AValue) {
  VELSetValue(*this, FEnde, AValue);
}

// Does not call inherited::Assign, unlike the total above, so what the base class would copy keeps
// its present value here.
void TVELTeilnehmer::Assign(const TTesselObject* AnObject) {
  if (AnObject == nullptr || !AnObject->Is<TVELTeilnehmer>()) {
    return;
  }
  const auto* Source = static_cast<const TVELTeilnehmer*>(AnObject);
  SetArt(Source->FArt);
  SetName(Source->FName);
  SetBeschreibung(Source->FBeschreibung);
  SetEmail(Source->FEmail);
  SetDataObject(Source->FDataObject);
  SetDataObjectID(Source->FDataObjectID);
  SetRolle(Source->FRolle);
  SetStart(Source->FStart);
  SetEnde(Source->FEnde);
}

UString TVELTeilnehmer::GetDisplayName() const {
  return Format(LoadResString(SVELTeilnehmerDisplayName), {FName});
}

// A static member, so that the row table can hold it as a plain function pointer while it still
// reaches the private field. The TGUID() passed along equals the default set in InitProperties.
void TVELTeilnehmer::StoreDataObjectID(TVELTeilnehmer& Self, TTesselDataProperties& P,
                                       const TVELStoredRow<TVELTeilnehmer>& Row) {
  P.Guid(Row.Tag, Self.FDataObjectID, TGUID());
}

void TVELTeilnehmer::DefineDataProperties(TTesselDataProperties& P) {
  inherited::DefineDataProperties(P);
  using R = TVELStoredRows<TVELTeilnehmer>;
  using M = TVELStoredMode;
  static constexpr TVELStoredRow<TVELTeilnehmer> Rows[] = {
      R::Byte<&TVELTeilnehmer::FArt>(u"Type", M::smAlways),
      R::String<&TVELTeilnehmer::FName>(u"Name", M::smRequired),
      R::String<&TVELTeilnehmer::FBeschreibung>(u"Description"),
      R::String<&TVELTeilnehmer::FEmail>(u"Email"),
      R::DataObjectRef<&TVELTeilnehmer::FDataObject>(u"DataObject"),
      // A GUID: the row kinds have none of their own.
      R::Hook(u"DataObjectID", TVELValueKind::vkString, &TVELTeilnehmer::StoreDataObjectID),
      R::DataObjectRef<&TVELTeilnehmer::FRolle>(u"Role"),
      R::DateTime<&TVELTeilnehmer::FStart>(u"Start"),
      R::DateTime<&TVELTeilnehmer::FEnde>(u"End"),
  };
  VELStoreRows(*this, P, Rows);
}

void TVELTeilnehmer::InitProperties() {
  inherited::InitProperties();
  FArt = TVELTeilnehmerArt::tnPerson;
  FName.clear();
  FBeschreibung.clear();
  FEmail.clear();
  FDataObject = nullptr;
  FDataObjectID = TGUID();
  FRolle = nullptr;
  FStart = 0;
  FEnde = 0;
}

// --- TVELTeilnehmerListe ----------------------------------------------------------------------

TVELTeilnehmer* TVELTeilnehmerListe::GetItem(std::int32_t Index) const {
  return VELCheckedItem<TVELTeilnehmer>(TTesselDataList::GetItem(Index));
}

const TTesselDataClass& TVELTeilnehmerListe::ItemDataClass() const noexcept {
  return TVELTeilnehmer::StaticDataClass();
}

void TVELTeilnehmerListe::RemoveReference(const TTesselDataObject* AnObject) {
  // This guard matters: free persons and groups have no DataObject, so a null argument would match
  // and delete all of them.
  if (AnObject == nullptr) {
    return;
  }
  std::int32_t I = 0;
  // Count is read anew on each pass because Delete shrinks the list. With matches at 1 and 2,
  // deleting 1 moves the second match to 1, where the unchanged index finds it. The match is by
  // DataObject pointer; DataObjectID is not looked at.
  while (I < Count()) {
    if (GetItem(I)->DataObject() == AnObject) {
      Delete(I); // the next participant moved up to I
    } else {
      ++I;
    }
  }
}

void TVELTeilnehmerListe::ReleaseRolle(const TVELRolle* ARole) {
  if (ARole == nullptr) {
    return;
  }
  // The participants stay in the list and lose only the role, so a simple forward loop is enough.
  for (std::int32_t I = 0; I < Count(); ++I) {
    TVELTeilnehmer* Member = GetItem(I);
    if (Member->Rolle() == ARole) {
      Member->SetRolle(nullptr);
    }
  }
}

UString TVELTeilnehmerListe::GetListDisplayName() const {
  return u"Teilnehmerliste";
}

} // namespace velora
