/*
 * Implements scheduled lessons and the list that keeps them in time order. A lesson has no pointer
 * to its event: it finds it by going from its owning list to that list's owner, and takes subject,
 * classes and students from there. Times exist twice, regular and alternative, and the plan
 * decides which pair the getters return. Teachers, rooms and resources are listed by reference,
 * and changes to them also update what those objects know about the event, so that bookkeeping
 * must run before the list changes. Freeing a lesson first withdraws it from the plan, then drops
 * its lists.
 */
#include "model/VELTermin.h"

#include "foundation/TesselStrUtils.h"
#include "model/VELAenderung.h"
#include "model/VELAenderungenEntfernen.h"
#include "model/VELFach.h"
#include "model/VELKlasse.h"
#include "model/VELLehrer.h"
#include "model/VELPeriode.h"
#include "model/VELPlan.h"
#include "model/VELRaum.h"
#include "model/VELRelease.h"
#include "model/VELRessource.h"
#include "model/VELSchueler.h"
#include "model/VELTeam.h"
#include "model/VELVeranstaltung.h"

#include <cmath>

namespace velora {

TVELDay VELDayOfOrdinal(std::int32_t AnOrdinal) noexcept {
  // Guards the cast against stored numbers outside the enumeration. Ordinals from 0 up to that of
  // velSunday become the day itself; -1 or a number above that range gives velNoDay.
  return AnOrdinal >= 0 && AnOrdinal <= static_cast<std::int32_t>(TVELDay::velSunday)
             ? static_cast<TVELDay>(AnOrdinal)
             : TVELDay::velNoDay;
}

namespace {

// The codes of a list's master objects joined by ", ".
UString CodesOf(const TTesselDataList& AList) {
  UString Result;
  for (std::int32_t I = 0; I < AList.Count(); ++I) {
    const auto* const Item = dynamic_cast<const TVELStammobjekt*>(AList.GetItem(I));
    // Items that are not master objects have no code to show and are passed over.
    if (Item == nullptr) {
      continue;
    }
    // The separator depends on text already collected, not on the index. Skipped items or an empty
    // first code therefore leave no leading comma: an empty code followed by "A" gives "A".
    if (!Result.empty()) {
      Result += u", ";
    }
    Result += Item->Kuerzel();
  }
  return Result;
}

} // namespace

// --- TVELAbstrakterTermin -------------------------------------------------------------------

bool TVELAbstrakterTermin::UsesAlternativeTiming() const noexcept {
  // Asked at every read of the times: the plan by the framework's class test.
  const TVELPlan* const OwnPlan = Plan();
  // A lesson outside a plan has nobody to ask and uses its regular times.
  return OwnPlan != nullptr && OwnPlan->AlternativeTiming();
}

TVELDateTime TVELAbstrakterTermin::Start() const noexcept {
  // Because the choice is made at reading time, switching the plan moves its lessons at once
  // without touching a stored value. Start, Ende and Wochentag all ask the same question, so they
  // cannot mix the two timings within one plan state.
  return UsesAlternativeTiming() ? FAltStart : FStart;
}

void TVELAbstrakterTermin::SetStart(TVELDateTime AValue) {
  // Writes the regular start whichever timing the plan uses; the comparison is also with the
  // regular field, not with what Start returns.
  VELSetValue(*this, FStart, AValue);
}

TVELDateTime TVELAbstrakterTermin::Ende() const noexcept {
  return UsesAlternativeTiming() ? FAltEnde : FEnde;
}

void TVELAbstrakterTermin::SetEnde(TVELDateTime AValue) {
  VELSetValue(*this, FEnde, AValue);
}

TVELDay TVELAbstrakterTermin::Wochentag() const noexcept {
  // The weekday is kept as a number so that it can be stored directly; an unknown number reads as
  // no day.
  return VELDayOfOrdinal(UsesAlternativeTiming() ? FAltWochentag : FWochentag);
}

void TVELAbstrakterTermin::SetWochentag(TVELDay AValue) {
  VELSetValue(*this, FWochentag, static_cast<std::int32_t>(AValue));
}

void TVELAbstrakterTermin::SetGID(UStringView AValue) {
  VELSetText(*this, FGID, AValue);
}

void TVELAbstrakterTermin::SetOID(UStringView AValue) {
  VELSetText(*this, FOID, AValue);
}

void TVELAbstrakterTermin::SetExtern(bool AValue) {
  VELSetValue(*this, FExtern, AValue);
}

bool TVELAbstrakterTermin::AltTiming() const noexcept {
  // An alternative weekday of 0 means that no alternative timing is set, whatever the other two
  // fields hold. Otherwise one difference is enough: with equal weekdays and ends, regular start
  // 0.25 and alternative start 0.5 give true.
  return FAltWochentag != 0 &&
         (FWochentag != FAltWochentag || FStart != FAltStart || FEnde != FAltEnde);
}

void TVELAbstrakterTermin::ClearSchedule() {
  // Clears the regular timing through the setters and leaves the alternative fields alone.
  SetEnde(0);
  SetStart(0);
  SetWochentag(TVELDay::velNoDay);
}

void TVELAbstrakterTermin::Sort() {
  // The order belongs to the list, so the lesson asks its owner to sort all of its lessons. With
  // no owner, or an owner of another kind, nothing happens.
  if (auto* const List = dynamic_cast<TVELTerminliste*>(Owner())) {
    List->SortTermine();
  }
}

void TVELAbstrakterTermin::Assign(const TTesselObject* AnObject) {
  if (AnObject == nullptr || !AnObject->Is<TVELAbstrakterTermin>()) {
    return;
  }
  const auto* const Source = static_cast<const TVELAbstrakterTermin*>(AnObject);
  SetExtern(Source->FExtern);
  // The getters are used on purpose of taking the timing in force at the source. If its plan uses
  // alternative timing, with a regular start of 0.25 and an alternative one of 0.5, this lesson's
  // regular start becomes 0.5.
  SetEnde(Source->Ende());
  SetStart(Source->Start());
  SetWochentag(Source->Wochentag());
  // The alternative fields and the GID are copied directly, without a call to Change.
  FAltEnde = Source->FAltEnde;
  FAltStart = Source->FAltStart;
  FAltWochentag = Source->FAltWochentag;
  FGID = Source->FGID;
}

void TVELAbstrakterTermin::DefineDataProperties(TTesselDataProperties& P) {
  inherited::DefineDataProperties(P);
  using R = TVELStoredRows<TVELAbstrakterTermin>;
  // The rows bind to the fields, not to the getters, so both timings are saved as they are,
  // independently of which one the plan is using.
  static constexpr TVELStoredRow<TVELAbstrakterTermin> Rows[] = {
      R::DateTime<&TVELAbstrakterTermin::FAltStart>(u"AltStart"),
      R::DateTime<&TVELAbstrakterTermin::FAltEnde>(u"AltEnd"),
      R::LongInt<&TVELAbstrakterTermin::FAltWochentag>(u"AltWeekday"),
      R::DateTime<&TVELAbstrakterTermin::FStart>(u"Start"),
      R::DateTime<&TVELAbstrakterTermin::FEnde>(u"End"),
      R::LongInt<&TVELAbstrakterTermin::FWochentag>(u"Weekday"),
      R::Boolean<&TVELAbstrakterTermin::FExtern>(u"External"),
      R::String<&TVELAbstrakterTermin::FGID>(u"GID"),
      R::String<&TVELAbstrakterTermin::FOID>(u"OID"),
  };
  VELStoreRows(*this, P, Rows);
}

void TVELAbstrakterTermin::InitProperties() {
  // Zero in the times and weekdays is the unscheduled starting state; a zero alternative weekday
  // also makes AltTiming answer false.
  inherited::InitProperties();
  FExtern = false;
  FGID.clear();
  FOID.clear();
  TerminTag = 0;
  FStart = FEnde = FAltStart = FAltEnde = 0;
  FWochentag = FAltWochentag = 0;
  OrgStart = OrgEnde = OriginalStart = OriginalEnde = 0;
  OrgWochentag = OriginalWochentag = TVELDay::velNoDay;
}

// --- TVELTermin -----------------------------------------------------------------------------

void TVELTermin::SetAttribute(TVELTerminattribute AValue) {
  // The set is kept as its bits, which lets the "Attributes" row store it as one byte.
  VELSetValue(*this, FAttribute, AValue.Bits());
}

void TVELTermin::SetBemerkung(UStringView AValue) {
  VELSetText(*this, FBemerkung, AValue);
}

void TVELTermin::SetBlockID(UStringView AValue) {
  // The plan's molecules group lessons by their block ids; they follow the
  // lesson through the plan, which keeps them.
  VELSetText(*this, FBlockID, AValue);
}

void TVELTermin::SetIntern(UStringView AValue) {
  VELSetText(*this, FIntern, AValue);
}

void TVELTermin::SetJoker(const TTesselDataList& AList) {
  VELAssignList(*FJoker, AList);
}

void TVELTermin::SetRaeume(const TTesselDataList& AList) {
  // Needs both the old and the new rooms, so it must run before the list is overwritten.
  // Afterwards the old rooms could no longer be found to withdraw the event from them. The teacher
  // and resource setters follow the same order.
  ReplacePlanobjektReferences(this, *FRaeume, AList);
  VELAssignList(*FRaeume, AList);
}

void TVELTermin::SetLehrer(const TTesselDataList& AList) {
  ReplacePlanobjektReferences(this, *FLehrer, AList);
  VELAssignList(*FLehrer, AList);
}

void TVELTermin::SetRessourcen(const TTesselDataList& AList) {
  ReplacePlanobjektReferences(this, *FRessourcen, AList);
  VELAssignList(*FRessourcen, AList);
}

std::int32_t TVELTermin::Schiene() const noexcept {
  const TVELVeranstaltung* const Event = Veranstaltung();
  // The value comes from the event and is 0 for a lesson without one.
  return Event != nullptr ? Event->Schiene() : 0;
}

void TVELTermin::SetSchiene(std::int32_t AValue) {
  VELSetValue(*this, FSchiene, AValue);
}

void TVELTermin::SetSollDauer(float AValue) {
  VELSetValue(*this, FSollDauer, AValue);
}

void TVELTermin::SetPeriode(TVELPeriode* AValue) {
  VELSetValue(*this, FPeriode, AValue);
}

void TVELTermin::SetWochen(TVELWeeks AValue) {
  VELSetValue(*this, FWochen, AValue);
}

TVELVeranstaltung* TVELTermin::Veranstaltung() const noexcept {
  // The framework's class test: asked for whenever a lesson is placed or read.
  const TTesselDataAbstractObject* const List = Owner();
  // Two steps lead to the event: the owner must be a lesson list, and that list must belong to an
  // event. A lesson in a list owned by something else, or in no list, has no event.
  if (List == nullptr || !List->Is<TVELTerminliste>()) {
    return nullptr;
  }
  TTesselDataAbstractObject* const Event = List->Owner();
  return Event != nullptr && Event->Is<TVELVeranstaltung>() ? static_cast<TVELVeranstaltung*>(Event)
                                                            : nullptr;
}

void TVELTermin::SetVeranstaltung(TVELVeranstaltung* AValue) {
  // Membership in the event's list is what links the two, so changing the event means moving the
  // lesson between lists. Null only detaches it.
  TVELVeranstaltung* const Current = Veranstaltung();
  if (Current == AValue) {
    return;
  }
  if (Current != nullptr) {
    // Under a storage the extracted lesson goes into the storage's care, as
    // a replayed creation that no list holds yet; without one it is the
    // caller's.
    Current->Termine().Extract(this);
    if (Storage() == nullptr) {
      SetOwner(nullptr);
    }
  }
  // The membership test keeps the lesson from being entered twice.
  if (AValue != nullptr && !AValue->Termine().Contains(this)) {
    AValue->Termine().Add(this);
  }
}

TVELFach* TVELTermin::Fach() const noexcept {
  const TVELVeranstaltung* const Event = Veranstaltung();
  return Event != nullptr ? Event->Fach() : nullptr;
}

TVELKlassenliste* TVELTermin::Klassen() const noexcept {
  const TVELVeranstaltung* const Event = Veranstaltung();
  // Returns the event's own list, not a copy, so changes made through the pointer affect the whole
  // event. Callers have to expect null for a lesson without an event.
  return Event != nullptr ? &Event->Klassen() : nullptr;
}

TVELSchuelerliste* TVELTermin::Schueler() const noexcept {
  const TVELVeranstaltung* const Event = Veranstaltung();
  return Event != nullptr ? &Event->Schueler() : nullptr;
}

TVELRaumtyp* TVELTermin::Raumtyp() const noexcept {
  const TVELVeranstaltung* const Event = Veranstaltung();
  return Event != nullptr ? Event->Raumtyp() : nullptr;
}

TVELBlock* TVELTermin::Block() const noexcept {
  const TVELVeranstaltung* const Event = Veranstaltung();
  return Event != nullptr ? Event->Block() : nullptr;
}

TVELZeitraum* TVELTermin::Zeitraum() const noexcept {
  const TVELVeranstaltung* const Event = Veranstaltung();
  return Event != nullptr ? Event->Zeitraum() : nullptr;
}

bool TVELTermin::IgnoreRoom() const noexcept {
  const TVELVeranstaltung* const Event = Veranstaltung();
  return Event != nullptr && Event->IgnoreRoom();
}

TVELZeitrahmen* TVELTermin::Zeitrahmen() const noexcept {
  // The plan's default applies only where there is no event. An event's answer is passed on as it
  // is, even if it is null.
  if (const TVELVeranstaltung* const Event = Veranstaltung()) {
    return Event->Zeitrahmen();
  }
  const TVELPlan* const OwnPlan = Plan();
  return OwnPlan != nullptr ? OwnPlan->DefaultZeitrahmen() : nullptr;
}

TVELPeriode* TVELTermin::GetPeriode() const noexcept {
  // A period set on the lesson takes precedence over that of its event.
  if (FPeriode != nullptr) {
    return FPeriode;
  }
  const TVELVeranstaltung* const Event = Veranstaltung();
  return Event != nullptr ? Event->Periode() : nullptr;
}

TVELWeeks TVELTermin::Weeks() const noexcept {
  // The most specific source wins: the lesson's own period, then its own weeks, then the event's
  // weeks. A lesson with a period ignores its own week set even if that is filled, and one with
  // none of these and no event runs in all weeks.
  if (FPeriode != nullptr) {
    return FPeriode->Wochen();
  }
  // An empty set means not specified here, rather than never.
  if (!FWochen.IsEmpty()) {
    return FWochen;
  }
  const TVELVeranstaltung* const Event = Veranstaltung();
  return Event != nullptr ? Event->Weeks() : TVELWeeks::All();
}

UString TVELTermin::KursBemerkung() const {
  const TVELVeranstaltung* const Event = Veranstaltung();
  // The event's remark comes first. "Lab" on the event and "bring apron" on the lesson give "Lab.
  // bring apron".
  return JoinNonEmpty(Event != nullptr ? UStringView(Event->Bemerkung()) : UStringView(),
                      FBemerkung, u". ");
}

UString TVELTermin::Raum() const {
  return CodesOf(*FRaeume);
}

bool TVELTermin::Reoccur() const {
  const TVELVeranstaltung* const Event = Veranstaltung();
  return Event != nullptr && Event->Reoccur();
}

void TVELTermin::Clear(TTesselDataList& AValues) {
  // The list is still needed to know which objects to update, so it is emptied only after the
  // references have been withdrawn.
  RemovePlanobjektReferences(this, &AValues);
  AValues.Clear();
}

void TVELTermin::ClearRoom(TVELPlanobjekt* AValue) {
  // The object gives up the event on this lesson's account first, then leaves the room list.
  // ClearTeacher does the same for teachers.
  RemovePlanobjektReference(this, AValue);
  FRaeume->Remove(AValue);
}

void TVELTermin::ClearTeacher(TVELPlanobjekt* AValue) {
  RemovePlanobjektReference(this, AValue);
  FLehrer->Remove(AValue);
}

void TVELTermin::ClearLehrer() {
  FLehrer->Clear();
}

void TVELTermin::ClearRaeume() {
  FRaeume->Clear();
}

void TVELTermin::Assign(const TTesselObject* AnObject) {
  // As in the other classes, a null or foreign source changes nothing.
  if (AnObject == nullptr || !AnObject->Is<TVELTermin>()) {
    return;
  }
  inherited::Assign(AnObject);
  const auto* const Source = static_cast<const TVELTermin*>(AnObject);
  SetAttribute(Source->Attribute());
  SetBemerkung(Source->FBemerkung);
  SetBlockID(Source->FBlockID);
  SetIntern(Source->FIntern);
  SetJoker(*Source->FJoker);
  // These setters also update the references held by the named objects, which copying the lists
  // directly would skip.
  SetRaeume(*Source->FRaeume);
  SetRessourcen(*Source->FRessourcen);
  SetLehrer(*Source->FLehrer);
  SetSchiene(Source->Schiene());
  // The lesson's own period is copied, not the result of GetPeriode. Otherwise a period merely
  // inherited from the source's event would become fixed on the copy. The weeks below are taken
  // from the field for the same reason.
  SetPeriode(Source->FPeriode);
  SetSollDauer(Source->FSollDauer);
  SetWochen(Source->FWochen);
}

UString TVELTermin::GetDisplayName() const {
  const UString Word = LoadResString(SVELTerminClassName);
  const TVELVeranstaltung* const Event = Veranstaltung();
  // Without an event the bare word is the name, even if teachers or rooms are set.
  if (Event == nullptr) {
    return Word;
  }
  // The event's classes and subject, the block id, teachers and rooms.
  UString Caption = JoinNonEmpty(
      CodesOf(Event->Klassen()),
      Event->Fach() != nullptr ? UStringView(Event->Fach()->Kuerzel()) : UStringView(), u", ");
  // Empty parts bring no stray commas. Classes 5a and 5b, subject M, no block id, teacher Mu and
  // room 101 give "5a, 5b, M, Mu, 101" after the word and the colon.
  Caption = JoinNonEmpty(Caption, FBlockID, u", ");
  Caption = JoinNonEmpty(Caption, CodesOf(*FLehrer), u", ");
  Caption = JoinNonEmpty(Caption, CodesOf(*FRaeume), u", ");
  return Word + u": " + Caption;
}

void TVELTermin::StoreWeeks(TVELTermin& Self, TTesselDataProperties& P,
                            const TVELStoredRow<TVELTermin>& Row) {
  if (P.IsReading()) {
    // A form without the value yields an empty text and so no weeks, which makes Weeks fall back
    // to the event.
    Self.FWochen = TextToWeeks(P.Reader()->ReadString(Row.Tag, u""));
  } else {
    P.Writer()->WriteString(Row.Tag, WeeksToText(Self.FWochen));
  }
}

void TVELTermin::DefineDataProperties(TTesselDataProperties& P) {
  inherited::DefineDataProperties(P);
  using R = TVELStoredRows<TVELTermin>;
  // The lists and the period are stored from the lesson's own fields; what it takes from its
  // event, such as subject and classes, has no row here.
  static constexpr TVELStoredRow<TVELTermin> Rows[] = {
      R::Byte<&TVELTermin::FAttribute>(u"Attributes", TVELStoredMode::smAlways),
      R::String<&TVELTermin::FBemerkung>(u"Comment"),
      R::String<&TVELTermin::FBlockID>(u"Block"),
      R::String<&TVELTermin::FIntern>(u"Internal"),
      R::DataList<&TVELTermin::FJoker>(u"Wildcard"),
      R::DataList<&TVELTermin::FRaeume>(u"Rooms"),
      R::DataList<&TVELTermin::FLehrer>(u"Teacher"),
      R::DataList<&TVELTermin::FRessourcen>(u"Resources"),
      R::LongInt<&TVELTermin::FSchiene>(u"Focus"),
      R::DataObjectRef<&TVELTermin::FPeriode>(u"Period"),
      R::Single<&TVELTermin::FSollDauer>(u"SetDuration", TVELStoredMode::smRequired),
      // Always 56 characters; a text of another length reads as no weeks.
      R::Hook(u"Weeks", TVELValueKind::vkString, &TVELTermin::StoreWeeks),
  };
  VELStoreRows(*this, P, Rows);
}

void TVELTermin::InitProperties() {
  inherited::InitProperties();
  FAttribute = 0;
  FBemerkung.clear();
  FBlockID.clear();
  FIntern.clear();
  // False means that these lists do not own their items: teams, rooms, teachers and resources live
  // elsewhere in the plan, and dropping a list must not free them.
  FJoker = TVELTeamsliste::Create(this, false);
  FRaeume = TVELRaumliste::Create(this, false);
  FLehrer = TVELLehrerliste::Create(this, false);
  FRessourcen = TVELRessourcenliste::Create(this, false);
  FSchiene = 0;
  FSollDauer = 0;
  FPeriode = nullptr;
  FWochen = TVELWeeks();
  Molecule = nullptr;
  TerminTag = 0;
}

void TVELTermin::ReleaseReferences() {
  const TVELPlan* const OwnPlan = Plan();
  // While the whole plan is being cleared the objects on the other side go as well, so there is
  // nothing worth updating, and touching them could reach objects already gone.
  if (OwnPlan == nullptr || OwnPlan->State().Contains(TTesselDataStorageState::dssClearing)) {
    return;
  }
  // A freed lesson leaves every molecule.
  if (TVELMoleculeList* const Molecules = OwnPlan->MoleculesOrNil()) {
    Molecules->Forget(*this);
  }
  Molecule = nullptr;
  // Only the objects the lesson names can hold its event on the lesson's
  // account: each loses the event unless the event or another lesson still
  // names it.
  // A lesson freed with its event: the event's release has withdrawn it.
  if (TVELVeranstaltung* const Event = Veranstaltung(); Event != nullptr && !Event->Releasing()) {
    RemovePlanobjektReferences(this, &Event->Klassen());
    RemovePlanobjektReferences(this, FLehrer.get());
    RemovePlanobjektReferences(this, FRaeume.get());
    RemovePlanobjektReference(this, Event->Fach());
    RemovePlanobjektReferences(this, FRessourcen.get());
    RemovePlanobjektReferences(this, &Event->Schueler());
  }
  // The changes of the lesson go (with the substitutions mirroring them),
  // then its assignments; every other change lets go of the lesson. Inside a
  // list operation's body nothing is journaled: during play-back this
  // release runs on each side.
  if (TVELPlan* const Releasing = ReleasingPlan(*this)) {
    // Changes belonging to the lesson are deleted before the remaining ones are cleared, so the
    // last two calls meet only entries that survive and must no longer point here.
    DeleteTerminAenderungen(this);
    DeleteItemsWhere(Releasing->Zuweisungen(), [this](TTesselDataObject* Item) {
      return static_cast<TVELAenderung*>(Item)->Termin() == this;
    });
    ClearAenderungTermin(Releasing->Aenderungen(), this);
    ClearAenderungTermin(Releasing->Zuweisungen(), this);
  }
}

void TVELTermin::FreeProperties() {
  // Has to come first, since the release reads the teacher, room and resource lists that the next
  // lines drop.
  ReleaseReferences();
  FLehrer.reset();
  FJoker.reset();
  FRaeume.reset();
  FRessourcen.reset();
  FPeriode = nullptr;
  Molecule = nullptr;
  inherited::FreeProperties();
}

// --- TVELTerminliste ------------------------------------------------------------------------

TVELTermin* TVELTerminliste::GetItem(std::int32_t Index) const {
  return VELCheckedItem<TVELTermin>(TTesselDataList::GetItem(Index));
}

const TTesselDataClass& TVELTerminliste::ItemDataClass() const noexcept {
  return TVELTermin::StaticDataClass();
}

UString TVELTerminliste::GetListDisplayName() const {
  return LoadResString(SVELTerminlisteName);
}

std::int32_t TVELTerminliste::PositionOf(const TTesselDataObject* AnItem) const {
  std::int32_t Position = -1;
  // During SortTermine the prepared map answers, because the list itself is being rearranged and
  // IndexOf would be slow and report shifting places. Outside a sort the current index is used.
  if (FSortPositions != nullptr) {
    const auto It = FSortPositions->find(AnItem);
    Position = It != FSortPositions->end() ? It->second : -1;
  } else {
    Position = IndexOf(AnItem);
  }
  // An unknown item is ranked behind those of a list of ordinary length. Against an item at
  // position 3 the difference is 3 - 9999 = -9996, so the known one comes first; two unknown items
  // compare as equal.
  return Position == -1 ? 9999 : Position;
}

namespace {

// A lesson's slot key in whole milliseconds: the start plus the weekday as
// whole days.
std::int64_t SlotKey(const TVELTermin& ATermin) {
  const double Key =
      ATermin.Start() + static_cast<double>(static_cast<std::int32_t>(ATermin.Wochentag()));
  // Rounding makes equal slots compare equal even when the floating-point sums differ in their
  // last digits. Weekday ordinal 1 with a start of 0.25 gives 1.25 * 86400000 = 108000000.
  return std::llround(Key * 86400000.0);
}

} // namespace

std::int32_t TVELTerminliste::CompareItems(const TTesselDataObject* Item1,
                                           const TTesselDataObject* Item2) const {
  // The fallback for ties is the position before sorting, so lessons with no order between them
  // keep the one they had.
  const std::int32_t Default = PositionOf(Item1) - PositionOf(Item2);
  // The framework's class test: sorting compares often.
  const auto* const T1 =
      Item1 != nullptr && Item1->Is<TVELTermin>() ? static_cast<const TVELTermin*>(Item1) : nullptr;
  const auto* const T2 =
      Item2 != nullptr && Item2->Is<TVELTermin>() ? static_cast<const TVELTermin*>(Item2) : nullptr;
  if (T1 == nullptr || T2 == nullptr) {
    return Default;
  }
  const bool Scheduled1 = T1->Scheduled();
  const bool Scheduled2 = T2->Scheduled();
  // Scheduled lessons come before unscheduled ones, and two unscheduled ones keep their order.
  // This has to be settled before the keys are compared, since an unscheduled lesson has no
  // meaningful slot.
  if (!Scheduled1 && !Scheduled2) {
    return Default;
  }
  if (!Scheduled1) {
    return 1;
  }
  if (!Scheduled2) {
    return -1;
  }
  const std::int64_t Key1 = SlotKey(*T1);
  const std::int64_t Key2 = SlotKey(*T2);
  if (Key1 == Key2) {
    return Default;
  }
  // The 64-bit keys are compared rather than subtracted, as a difference could be too large for
  // the 32-bit result.
  return Key1 < Key2 ? -1 : 1;
}

void TVELTerminliste::InstallComparer() {
  // The function captures this list by pointer, so it may not be used beyond the list's life. Sort
  // reaches CompareItems through it, which makes the order depend on this call having been made.
  SetOnCompare(
      [this](TTesselAbstractList*, TTesselObject* A, TTesselObject* B, std::int32_t& Result) {
        // Items of another kind become null here, and CompareItems then ranks them by the fallback
        // position alone.
        const auto DataObject = [](const TTesselObject* AnItem) -> const TTesselDataObject* {
          return AnItem != nullptr && AnItem->Is<TTesselDataObject>()
                     ? static_cast<const TTesselDataObject*>(AnItem)
                     : nullptr;
        };
        Result = CompareItems(DataObject(A), DataObject(B));
      });
}

void TVELTerminliste::SortTermine() {
  std::unordered_map<const TTesselDataObject*, std::int32_t> Positions;
  Positions.reserve(static_cast<std::size_t>(Count()));
  for (std::int32_t I = 0; I < Count(); ++I) {
    // The base lookup is called directly, so an item of another class gets a position instead of
    // raising EInvalidCast. If an item occurs twice, emplace keeps its first position.
    Positions.emplace(TTesselDataList::GetItem(I), I);
  }
  // The member points to a local map, so it is valid only until this function ends. For lessons A,
  // B and C with A unscheduled and B and C in the same slot, the map holds 0, 1 and 2, and the
  // result is B, C, A.
  FSortPositions = &Positions;
  try {
    Sort();
  } catch (...) {
    // Also needed when sorting fails: a pointer left behind would lead the next comparison into a
    // destroyed map.
    FSortPositions = nullptr;
    throw;
  }
  FSortPositions = nullptr;
}

void TVELTerminliste::RemoveItem(TVELTermin* T2) {
  if (T2 == nullptr) {
    return;
  }
  // Must be read before the removal, because the lesson finds its event through the list it is
  // about to leave.
  TVELVeranstaltung* const Event = T2->Veranstaltung();
  Remove(T2);
  // An event stays as long as it has another lesson; removing one of two ends here.
  if (Event == nullptr || !Event->Termine().IsEmpty()) {
    return;
  }
  // The event goes last: it owns this list.
  if (auto* const Events = dynamic_cast<TVELVeranstaltungsliste*>(Event->Owner());
      Events != nullptr && Events->ItemOwner() && Event->Plan() != nullptr) {
    // This can destroy the event and with it this list, so no member may be used after this line.
    Events->Remove(Event);
  }
}

} // namespace velora
