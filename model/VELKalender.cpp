/*
 * Implements calendar entries, tasks and the calendar that owns both in two lists. InitProperties
 * creates the lists and line lists that the accessors dereference, so it has to run before them;
 * FreeProperties drops them again, for an entry after the plan's references to it are cut. Assign
 * copies mainly through the setters, and one row table per class drives both reading and writing.
 * The calendar's release routines share ForEachEntry to walk entries and tasks and to clear
 * references in them.
 */
#include "model/VELKalender.h"

#include "foundation/TesselExceptions.h"
#include "foundation/TesselStrUtils.h"
#include "model/VELAenderung.h"
#include "model/VELFehlzeit.h"
#include "model/VELPlan.h"
#include "model/VELRelease.h"
#include "model/VELSchueler.h" // the class with its lists

namespace velora {

// --- TVELKalendereintrag ----------------------------------------------------------------------

void TVELKalendereintrag::SetGanztaegig(bool AValue) {
  VELSetValue(*this, FGanztaegig, AValue);
}

void TVELKalendereintrag::SetKategorie(TVELKalendereintragKategorie* AValue) {
  VELSetValue(*this, FKategorie, AValue);
}

void TVELKalendereintrag::SetAnzeige(UStringView AValue) {
  VELSetText(*this, FAnzeige, AValue);
}

void TVELKalendereintrag::SetBeschreibung(const TStrings& AValue) {
  // Compares addresses, not lines: the own list handed back is left alone, while a different list
  // with equal lines still leads to Assign and Change.
  if (&AValue != FBeschreibung.get()) {
    FBeschreibung->Assign(AValue);
    Change();
  }
}

void TVELKalendereintrag::SetPruefung(UStringView AValue) {
  VELSetText(*this, FPruefung, AValue);
}

void TVELKalendereintrag::SetBlock(UStringView AValue) {
  VELSetText(*this, FBlock, AValue);
}

void TVELKalendereintrag::SetTeilnehmer(const TTesselDataList& AList) {
  VELAssignList(*FTeilnehmer, AList);
}

void TVELKalendereintrag::SetRessourcen(const TTesselDataList& AList) {
  // The back-reference bookkeeping of the holders of resources; a calendar
  // entry is none of them, so it leaves the resources as they are.
  ReplacePlanobjektReferences(this, *FRessourcen, AList);
  // Has to come second: the call above needs the old references still in FRessourcen, beside the
  // new ones in AList.
  VELAssignList(*FRessourcen, AList);
}

void TVELKalendereintrag::SetRaum(TVELRaum* AValue) {
  VELSetValue(*this, FRaum, AValue);
}

void TVELKalendereintrag::SetKlasse(TVELKlasse* AValue) {
  VELSetValue(*this, FKlasse, AValue);
}

void TVELKalendereintrag::SetStufe(std::int32_t AValue) {
  // Tested before the field is touched, so a refused value leaves the old level in place. 0 and
  // 255 pass; -1 and 256 raise.
  if (AValue < 0 || AValue > MaxStufe) {
    throw EArgumentOutOfRangeException(SArgumentOutOfRange);
  }
  FStufe = AValue;
}

void TVELKalendereintrag::SetAdresse(const TStrings& AValue) {
  // The same identity test as in SetBeschreibung: equal lines in another list still count as a
  // change.
  if (&AValue != FAdresse.get()) {
    FAdresse->Assign(AValue);
    Change();
  }
}

void TVELKalendereintrag::SetErfuellt(TVELErfuellt AValue) {
  VELSetValue(*this, FErfuellt, AValue);
}

void TVELKalendereintrag::SetDauer(float AValue) {
  VELSetValue(*this, FDauer, AValue);
}

void TVELKalendereintrag::SetStatus(TVELKalenderEintragStatus AValue) {
  VELSetValue(*this, FStatus, AValue);
}

void TVELKalendereintrag::SetVisibility(TVELVisibility AValue) {
  VELSetValue(*this, FVisibility, AValue);
}

void TVELKalendereintrag::SetModified(TVELDateTime AValue) {
  VELSetValue(*this, FModified, AValue);
}

void TVELKalendereintrag::SetPrioritaet(std::int32_t AValue) {
  VELSetValue(*this, FPrioritaet, AValue);
}

void TVELKalendereintrag::SetUnterrichtsfrei(bool AValue) {
  VELSetValue(*this, FUnterrichtsfrei, AValue);
}

void TVELKalendereintrag::SetZeitkonto(TVELLehrerSollAenderungsSchluessel* AValue) {
  VELSetValue(*this, FZeitkonto, AValue);
}

UString TVELKalendereintrag::Ort() const {
  UString Rest;
  // Cuts the joined lines at the first carriage return: "Hall 2" followed by a line "Main Street"
  // gives "Hall 2". Rest takes the remainder because the call needs somewhere to put it; it is not
  // used.
  return SplitAtFirst(FAdresse->Text(), u"\r", Rest);
}

TVELKalender* TVELKalendereintrag::Kalender() const noexcept {
  // Climbs two steps, from the entry to its list and from the list to the calendar. A dynamic_cast
  // of null gives null, so an entry without an owner ends here too. Tasks are found the same way,
  // as their list is also created with the calendar as owner.
  const auto* List = dynamic_cast<const TTesselDataList*>(Owner());
  if (List == nullptr) {
    return nullptr;
  }
  return dynamic_cast<TVELKalender*>(List->Owner());
}

void TVELKalendereintrag::Assign(const TTesselObject* AnObject) {
  // A task passes as well, since it derives from the entry. Everything else returns before the
  // inherited part has changed anything.
  if (AnObject == nullptr || !AnObject->Is<TVELKalendereintrag>()) {
    return;
  }
  inherited::Assign(AnObject);
  const auto* Source = static_cast<const TVELKalendereintrag*>(AnObject);
  SetGanztaegig(Source->FGanztaegig);
  SetKategorie(Source->FKategorie);
  SetAnzeige(Source->FAnzeige);
  SetBeschreibung(*Source->FBeschreibung);
  SetTeilnehmer(*Source->FTeilnehmer);
  SetRessourcen(*Source->FRessourcen);
  SetRaum(Source->FRaum);
  SetKlasse(Source->FKlasse);
  // Goes round SetStufe and its range test: the source's level came from SetStufe, from the
  // one-byte row, from the 0 of InitProperties or from another such copy, so it is already in
  // range.
  FStufe = Source->FStufe;
  SetAdresse(*Source->FAdresse);
  SetErfuellt(Source->FErfuellt);
  SetDauer(Source->FDauer);
  SetStatus(Source->FStatus);
  SetVisibility(Source->FVisibility);
  SetPrioritaet(Source->FPrioritaet);
  SetUnterrichtsfrei(Source->FUnterrichtsfrei);
  SetZeitkonto(Source->FZeitkonto);
  SetPruefung(Source->FPruefung);
  SetBlock(Source->FBlock);
}

// The one point where an entry and a task differ in their display name: TVELAufgabe overrides this
// word, and GetDisplayName serves both.
const TResString& TVELKalendereintrag::DisplayNameWord() const noexcept {
  return SVELKalendereintragClassName;
}

UString TVELKalendereintrag::GetDisplayName() const {
  // With the display text "Trip" and "Station" as the first address line, an entry shows as
  // "Kalendereintrag: Trip, Station" and a task as "Aufgabe: Trip, Station".
  return LoadResString(DisplayNameWord()) + u": " + GetKalendereintragCaption(*this);
}

void TVELKalendereintrag::ReadOldLines(TStrings& ALines, TTesselDataProperties& P,
                                       UStringView ATag) {
  UString Text = P.Reader()->ReadString(ATag, u"");
  // The text is added as one item, and line breaks inside it are not split here. Add appends, so
  // the result is a single line only if the list is still as empty as InitProperties left it.
  if (!Text.empty()) {
    ALines.Add(std::move(Text));
  }
}

void TVELKalendereintrag::StoreBeschreibung(TVELKalendereintrag& Self, TTesselDataProperties& P,
                                            const TVELStoredRow<TVELKalendereintrag>& Row) {
  if (P.IsReading()) { // a Before row: only ever read
    ReadOldLines(*Self.FBeschreibung, P, Row.Tag);
  }
}

void TVELKalendereintrag::StoreAdresse(TVELKalendereintrag& Self, TTesselDataProperties& P,
                                       const TVELStoredRow<TVELKalendereintrag>& Row) {
  // ReadOldLines works through P.Reader(), so this path is entered for reading alone; the newer
  // row under the same tag does the writing.
  if (P.IsReading()) {
    ReadOldLines(*Self.FAdresse, P, Row.Tag);
  }
}

void TVELKalendereintrag::DefineDataProperties(TTesselDataProperties& P) {
  inherited::DefineDataProperties(P);
  using T = TVELKalendereintrag;
  using R = TVELStoredRows<T>;
  using M = TVELStoredMode;
  // Both gates of a tag use this one constant, so exactly one of its two rows applies to a form:
  // 6.0.139 takes the hook with the single text, 6.0.140 the string array. Separate constants
  // could drift apart and leave releases with both rows or with none.
  constexpr UStringView LinesRelease = u"6.0.140"; // lines before it were one text
  static constexpr TVELStoredRow<T> Rows[] = {
      R::Boolean<&T::FGanztaegig>(u"AllDay"),
      R::DataObjectRef<&T::FKategorie>(u"Category"),
      R::String<&T::FAnzeige>(u"Display"),
      R::Hook(u"Description", TVELValueKind::vkString, &T::StoreBeschreibung,
              TVELReleaseGate::Before(LinesRelease)),
      R::StringArray<&T::FBeschreibung>(u"Description", TVELReleaseGate::Since(LinesRelease)),
      R::String<&T::FPruefung>(u"Audit"),
      R::String<&T::FBlock>(u"Block"),
      R::DataList<&T::FTeilnehmer>(u"Member"),
      R::DataList<&T::FRessourcen>(u"Resources"),
      R::DataObjectRef<&T::FRaum>(u"Room"),
      R::DataObjectRef<&T::FKlasse>(u"Class"),
      R::Byte<&T::FStufe>(u"Level"),
      R::Hook(u"Address", TVELValueKind::vkString, &T::StoreAdresse,
              TVELReleaseGate::Before(LinesRelease)),
      R::StringArray<&T::FAdresse>(u"Address", TVELReleaseGate::Since(LinesRelease)),
      R::ShortInt<&T::FErfuellt>(u"Completed"),
      R::Single<&T::FDauer>(u"Duration", M::smAlways),
      R::ShortInt<&T::FStatus>(u"State"),
      R::ShortInt<&T::FVisibility>(u"Visibility"),
      R::DateTime<&T::FModified>(u"Modified"),
      R::LongInt<&T::FPrioritaet>(u"Priority"),
      // A new entry starts with false, a stored one without the element reads true.
      R::Boolean<&T::FUnterrichtsfrei>(u"FreePeriod", M::smUnlessDefault, true),
      R::DataObjectRef<&T::FZeitkonto>(u"TimeAccount"),
  };
  // The same table serves reading and writing, so a row added above takes effect in both
  // directions at once.
  VELStoreRows(*this, P, Rows);
}

void TVELKalendereintrag::InitProperties() {
  // The values below go straight into the fields, not through the setters, so a fresh entry
  // reports no Change for its defaults.
  inherited::InitProperties();
  FErfuellt = TVELErfuellt::velNotStarted;
  FDauer = 0;
  FPrioritaet = 0;
  FStatus = TVELKalenderEintragStatus::esBestaetigt;
  FGanztaegig = false;
  FVisibility = TVELVisibility::velPublic;
  // The stored row treats true as its default, so this false is written out as "FreePeriod", while
  // true is the value left out. Making the two agree would change what older forms without the
  // element mean.
  FUnterrichtsfrei = false;
  FKategorie = nullptr;
  FKlasse = nullptr;
  FZeitkonto = nullptr;
  FRaum = nullptr;
  FStufe = 0;
  FModified = 0;
  // The line lists must exist before any reading or copying: Beschreibung() and Adresse()
  // dereference them without a test, and so does Ort().
  FBeschreibung = std::make_unique<TStringList>();
  FAdresse = std::make_unique<TStringList>();
  FAnzeige.clear();
  FPruefung.clear();
  FBlock.clear();
  // The flag decides ownership: the participants belong to the entry and go with it, whereas the
  // resources below are references to objects of the plan that must outlive it.
  FTeilnehmer = TVELTeilnehmerListe::Create(this, true);
  FRessourcen = TVELRessourcenliste::Create(this, false);
}

void TVELKalendereintrag::FreeProperties() {
  // Absences that name the entry as their appointment let go of it, from the
  // last to the first. Inside a list operation's body (an owning list frees
  // the entry it deletes) nothing is journaled: the same clean-up runs on
  // each side when the deletion is played back.
  if (TVELPlan* const Plan = ReleasingPlan(*this)) {
    TVELFehlzeitenliste& Absences = Plan->Fehlzeiten();
    for (std::int32_t I = Absences.Count() - 1; I >= 0; --I) {
      // An item of another class gives null here and is passed over by the test below.
      auto* const Absence = dynamic_cast<TVELFehlzeit*>(Absences.GetItem(I));
      if (Absence != nullptr && Absence->Termin() == this) {
        // Goes through the setter and not the field, so the absence handles the loss of its
        // appointment like an ordinary change.
        Absence->SetTermin(nullptr);
      }
    }
    // The changes let go of the entry as their appointment.
    ClearAenderungTermin(Plan->Aenderungen(), this);
    // Changes and assignments sit in two separate lists of the plan, so both need the call; one
    // left out would keep a pointer to a freed entry.
    ClearAenderungTermin(Plan->Zuweisungen(), this);
  }
  // The owned parts go after the release above, so that code run by those setters still meets a
  // complete entry.
  FTeilnehmer.reset();
  FRessourcen.reset();
  FBeschreibung.reset();
  FAdresse.reset();
  inherited::FreeProperties();
}

const TResString& TVELAufgabe::DisplayNameWord() const noexcept {
  return SVELAufgabeClassName;
}

UString GetKalendereintragCaption(const TVELKalendereintrag& AnEntry) {
  // Ort() supplies the first address line alone, so further address lines never reach the caption.
  return JoinNonEmpty(AnEntry.Anzeige(), AnEntry.Ort(), u", ");
}

// --- Lists ------------------------------------------------------------------------------------

TVELKalendereintrag* TVELKalenderEintragList::GetItem(std::int32_t Index) const {
  // The qualified call reaches the base list; an unqualified one would call this override again
  // without end.
  return VELCheckedItem<TVELKalendereintrag>(TTesselDataList::GetItem(Index));
}

const TTesselDataClass& TVELKalenderEintragList::ItemDataClass() const noexcept {
  return TVELKalendereintrag::StaticDataClass();
}

namespace {

// The step from the generic items of the compare handler to an entry. Null is tested first, so Is
// is not called on it. Tasks pass, being entries.
const TVELKalendereintrag& AsEntry(TTesselObject* AnItem) {
  if (AnItem == nullptr || !AnItem->Is<TVELKalendereintrag>()) {
    throw EInvalidCast(SInvalidCast);
  }
  return *static_cast<const TVELKalendereintrag*>(AnItem);
}

} // namespace

void TVELKalenderEintragList::CompareItems(TTesselAbstractList* /*Sender*/, TTesselObject* AnItem1,
                                           TTesselObject* AnItem2, std::int32_t& CompareResult) {
  const TVELKalendereintrag& First = AsEntry(AnItem1);
  const TVELKalendereintrag& Second = AsEntry(AnItem2);
  // The start decides first; the description texts are fetched and compared only for entries that
  // begin at the same moment.
  CompareResult = VELCompareMoments(First.Start(), Second.Start());
  if (CompareResult == 0) {
    const int ByText = CompareStr(First.Beschreibung().Text(), Second.Beschreibung().Text());
    // CompareStr is used for its sign alone: a result of 7 becomes 1 and -7 becomes -1. Entries
    // with the same start and the same text stay equal at 0.
    CompareResult = ByText < 0 ? -1 : (ByText > 0 ? 1 : 0);
  }
}

UString TVELKalenderEintragList::GetListDisplayName() const {
  return u"Liste der Kalendereintr\u00E4ge";
}

TVELAufgabe* TVELAufgabenListe::GetItem(std::int32_t Index) const {
  // Narrower than the inherited check: a plain entry is refused here, although the base list would
  // accept it.
  return VELCheckedItem<TVELAufgabe>(TTesselDataList::GetItem(Index));
}

const TTesselDataClass& TVELAufgabenListe::ItemDataClass() const noexcept {
  return TVELAufgabe::StaticDataClass();
}

UString TVELAufgabenListe::GetListDisplayName() const {
  return u"Aufgabenliste";
}

// --- TVELKalender -----------------------------------------------------------------------------

void TVELKalender::SetEintraege(const TTesselDataList& AList) {
  VELAssignList(*FEintraege, AList);
}

void TVELKalender::SetAufgaben(const TTesselDataList& AList) {
  VELAssignList(*FAufgaben, AList);
}

void TVELKalender::SetWochenendeErsterTag(TVELDay AValue) {
  // Kept as a byte, not as the enum, so the stored row and the Ordinal accessor can carry a number
  // that VELDayOfOrdinal does not know.
  VELSetValue(*this, FWochenendeErsterTag, static_cast<std::uint8_t>(AValue));
}

void TVELKalender::SetWochenendeLetzterTag(TVELDay AValue) {
  VELSetValue(*this, FWochenendeLetzterTag, static_cast<std::uint8_t>(AValue));
}

void TVELKalender::Clear() {
  // The list objects stay and are merely emptied, so references from Eintraege() and Aufgaben()
  // remain valid.
  FEintraege->Clear();
  FAufgaben->Clear();
}

// The template body can stay in this source file because the class keeps it private and the
// release routines below are its users. A step may change an entry but must not add or remove
// items of the list being walked: the index moves on by one each time, so a removal would skip the
// next item.
template <class F> void TVELKalender::ForEachEntry(F AStep) {
  // The cast gives both pointers the same type, which the braced list needs. GetItem is virtual,
  // so the task list still checks its items as tasks.
  for (TVELKalenderEintragList* List :
       {FEintraege.get(), static_cast<TVELKalenderEintragList*>(FAufgaben.get())}) {
    for (std::int32_t I = 0; I < List->Count(); ++I) {
      AStep(*List->GetItem(I));
    }
  }
}

void TVELKalender::ReleaseKategorie(const TVELKalendereintragKategorie* AKey) {
  // Without this return, null would match each entry that has no category and send it through the
  // setter for nothing.
  if (AKey == nullptr) {
    return;
  }
  ForEachEntry([AKey](TVELKalendereintrag& Entry) {
    if (Entry.Kategorie() == AKey) {
      Entry.SetKategorie(nullptr);
    }
  });
}

// Works like ReleaseKategorie, with the time account compared by identity.
void TVELKalender::ReleaseZeitkonto(const TVELLehrerSollAenderungsSchluessel* AKey) {
  if (AKey == nullptr) {
    return;
  }
  ForEachEntry([AKey](TVELKalendereintrag& Entry) {
    if (Entry.Zeitkonto() == AKey) {
      Entry.SetZeitkonto(nullptr);
    }
  });
}

void TVELKalender::ReleaseRolle(const TVELRolle* AKey) {
  if (AKey == nullptr) {
    return;
  }
  // Roles hang on the participants and not on the entry itself, so the step hands the key on to
  // each participant list.
  ForEachEntry([AKey](TVELKalendereintrag& Entry) { Entry.Teilnehmer().ReleaseRolle(AKey); });
}

void TVELKalender::ReleaseStammobjekt(const TVELStammobjekt* AnObject) {
  // Null would otherwise equal every unset room and class below.
  if (AnObject == nullptr) {
    return;
  }
  // The checks are independent and not alternatives, because one object can stand in several
  // places of an entry, for example as its room and among its resources.
  ForEachEntry([AnObject](TVELKalendereintrag& Entry) {
    if (Entry.Raum() == AnObject) {
      Entry.SetRaum(nullptr);
    }
    if (Entry.Klasse() == AnObject) {
      Entry.SetKlasse(nullptr);
    }
    Entry.Ressourcen().Remove(AnObject);
    Entry.Teilnehmer().RemoveReference(AnObject);
  });
}

void TVELKalender::Assign(const TTesselObject* AnObject) {
  if (AnObject == nullptr || !AnObject->Is<TVELKalender>()) {
    return;
  }
  inherited::Assign(AnObject);
  const auto* Source = static_cast<const TVELKalender*>(AnObject);
  // The entries are handed over as a list, and the calendar keeps its own list object, so the
  // owner that Kalender() climbs to is unaffected.
  SetEintraege(*Source->FEintraege);
  SetAufgaben(*Source->FAufgaben);
  // The raw ordinals, as they stand.
  SetWochenendeErsterTag(static_cast<TVELDay>(Source->FWochenendeErsterTag));
  // The field is passed and not WochenendeLetzterTag(), which would turn an unknown ordinal into
  // velNoDay and lose it in the copy.
  SetWochenendeLetzterTag(static_cast<TVELDay>(Source->FWochenendeLetzterTag));
}

UString TVELKalender::GetDisplayName() const {
  return LoadResString(SVELKalenderClassName) + u": " + LoadResString(SVELHauptkalender);
}

void TVELKalender::DefineDataProperties(TTesselDataProperties& P) {
  inherited::DefineDataProperties(P);
  using R = TVELStoredRows<TVELKalender>;
  static constexpr TVELStoredRow<TVELKalender> Rows[] = {
      R::DataList<&TVELKalender::FEintraege>(u"Entries"),
      R::DataList<&TVELKalender::FAufgaben>(u"Tasks"),
      R::Byte<&TVELKalender::FWochenendeErsterTag>(u"WeekendFirstDay"),
      R::Byte<&TVELKalender::FWochenendeLetzterTag>(u"WeekendLastDay"),
  };
  VELStoreRows(*this, P, Rows);
}

void TVELKalender::InitProperties() {
  inherited::InitProperties();
  // Passing this as owner is what lets TVELKalendereintrag::Kalender() find its way back; true
  // makes the calendar the owner of the items.
  FEintraege = TVELKalenderEintragList::Create(this, true);
  FAufgaben = TVELAufgabenListe::Create(this, true);
  // Both ends start as velNoDay, so a new calendar names no weekend.
  FWochenendeErsterTag = static_cast<std::uint8_t>(TVELDay::velNoDay);
  FWochenendeLetzterTag = static_cast<std::uint8_t>(TVELDay::velNoDay);
}

void TVELKalender::FreeProperties() {
  // Dropping the owning lists frees their entries, whose own FreeProperties may still look for the
  // plan. The inherited part therefore has to go last.
  FEintraege.reset();
  FAufgaben.reset();
  inherited::FreeProperties();
}

} // namespace velora
