#include "model/VELPlan.h"

#include "foundation/TesselStrUtils.h"
#include "model/VELAenderungssucheLeser.h"
#include "model/VELMigration.h"

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <typeinfo>

namespace velora {

namespace {

std::mutex& InstalledProductVersionGuard() {
  static std::mutex Guard;
  return Guard;
}

UString& InstalledProductVersionText() {
  static UString Text;
  return Text;
}

// Sets a flag for a scope and a value when it ends, however it ends.
class TFlagGuard {
public:
  TFlagGuard(bool& AFlag, bool AtEnd) noexcept : FFlag(AFlag), FAtEnd(AtEnd) {}
  ~TFlagGuard() { FFlag = FAtEnd; }
  TFlagGuard(const TFlagGuard&) = delete;
  TFlagGuard& operator=(const TFlagGuard&) = delete;

private:
  bool& FFlag;
  bool FAtEnd;
};

// IsInOrder of a list whose comparer is one of the plan's own: the same
// comparisons of the same neighbours, without a call through the handler
// and a class test per item. Every page request checks the order of the
// plan's changes and events; their items are of a handful of types, so the
// class test is answered once per type. AsItem gives what the handler's
// cast gives, ACompare what the handler answers for two items.
template <class TItem, std::size_t PrefetchBytes, class TAsItem, class TCompare,
          class TPrefetchParts>
bool ItemsInOrder(const TTesselDataList& AList, TAsItem AsItem, TCompare ACompare,
                  TPrefetchParts APrefetchParts) {
  const std::int32_t Count = AList.Count();
  if (Count < 2) {
    return true;
  }
  // The items lie apart in memory and are read once each, from their first
  // PrefetchBytes (about the size of a change or an event): the reads of the
  // items a few places ahead are started early. A hint only.
  constexpr std::int32_t Ahead = 8;
  const auto Prefetch = [&AList](std::int32_t AnIndex) {
    const char* const Item = reinterpret_cast<const char*>(AList.TTesselDataList::GetItem(AnIndex));
    for (std::size_t Offset = 0; Offset < PrefetchBytes; Offset += 64) {
      __builtin_prefetch(Item + Offset);
    }
  };
  for (std::int32_t I = 0; I < std::min(Ahead, Count); ++I) {
    Prefetch(I);
  }
  const TItem* Prev = AsItem(AList.TTesselDataList::GetItem(0));
  for (std::int32_t I = 1; I < Count; ++I) {
    if (I + Ahead < Count) {
      Prefetch(I + Ahead);
    }
    // What the item refers to, once the item itself has had time to arrive.
    if (I + Ahead / 2 < Count) {
      APrefetchParts(AList.TTesselDataList::GetItem(I + Ahead / 2));
    }
    const TItem* const Item = AsItem(AList.TTesselDataList::GetItem(I));
    if (Prev != nullptr && Item != nullptr && ACompare(*Prev, *Item) > 0) {
      return false;
    }
    Prev = Item;
  }
  return true;
}

// Whether the list stands in the order of its comparer. The comparers the
// plan installs for its changes, assignments and events are known by their
// type (each a lambda without state); a list with any other comparer is
// checked by its own IsInOrder.
bool ListInOrder(const TTesselDataList& AList, const TTesselCompareEvent& APlanCompare,
                 bool AnEventList) {
  const TTesselCompareEvent& Installed = AList.OnCompare();
  if (!Installed || Installed.target_type() != APlanCompare.target_type()) {
    return AList.IsInOrder();
  }
  if (AnEventList) {
    // The plan's comparer takes the items as events without a test.
    return ItemsInOrder<TVELVeranstaltung, 14 * 64>(
        AList, [](TTesselDataObject* AnItem) { return static_cast<TVELVeranstaltung*>(AnItem); },
        [](const TVELVeranstaltung& A, const TVELVeranstaltung& B) {
          return TVELVeranstaltungsliste::CompareItems(A, B);
        },
        [](TTesselDataObject* AnItem) {
          // The key starts with the codes of the event's classes.
          const char* const Classes = reinterpret_cast<const char*>(
              &static_cast<const TVELVeranstaltung*>(AnItem)->Klassen());
          __builtin_prefetch(Classes);
          __builtin_prefetch(Classes + 64);
          __builtin_prefetch(Classes + 128);
        });
  }
  TVELKindMemo Kinds;
  const auto AsAenderung = [&Kinds](TTesselDataObject* AnItem) -> const TVELAenderung* {
    const bool IsAenderung = AnItem != nullptr && Kinds.Answer(typeid(*AnItem), [&] {
      return dynamic_cast<const TVELAenderung*>(AnItem) != nullptr;
    });
    return IsAenderung ? static_cast<const TVELAenderung*>(AnItem) : nullptr;
  };
  return ItemsInOrder<TVELAenderung, 8 * 64>(AList, AsAenderung,
                                     [](const TVELAenderung& A, const TVELAenderung& B) {
                                       return CompareAenderungen(A, B);
                                     },
                                     [](TTesselDataObject*) {});
}

} // namespace

void SetVELInstalledProductVersion(UStringView AVersion) {
  const std::lock_guard<std::mutex> Lock(InstalledProductVersionGuard());
  InstalledProductVersionText() = UString(AVersion);
}

UString VELInstalledProductVersion() {
  const std::lock_guard<std::mutex> Lock(InstalledProductVersionGuard());
  return InstalledProductVersionText();
}

// --- Set-up and tear-down ---------------------------------------------------------------------

void TVELPlan::InitProperties() {
  inherited::InitProperties();
  FLoading = false;
  FAlternativeTiming = false;
  FLogModification = true;
  FIntegriereKlassen = false;
  FDataformatVersion = VELCurrentDataformatRelease;
  FProductVersion = VELInstalledProductVersion();
  FInternalVersion.clear();
  FLogging = false;
  FTeams = TVELTeamsliste::Create(this, true);
  FAenderungen = TVELAenderungsliste::Create(this, true);
  FAnrechnungen = TVELAnrechnungsliste::Create(this, true);
  FAufsichtsbereiche = TVELAufsichtsbereichsliste::Create(this, true);
  FAutomatik = TVELAutomatikparameter::Create(this);
  FGebaeude = TVELGebaeudeliste::Create(this, true);
  FBesitzer = TVELBesitzer::Create(this);
  FBlockungen = TVELBlockliste::Create(this, true);
  FEinstellungen = TVELEinstellungen::Create(this);
  FFaecher = TVELFachliste::Create(this, true);
  FFehlzeiten = TVELFehlzeitenliste::Create(this, true);
  FKalender = TVELKalender::Create(this);
  FKlassen = TVELKlassenliste::Create(this, true);
  FLehrer = TVELLehrerliste::Create(this, true);
  FPerioden = TVELPeriodenliste::Create(this, true);
  FRaeume = TVELRaumliste::Create(this, true);
  FRessourcen = TVELRessourcenliste::Create(this, true);
  FZeitpraeferenzvorlagen = TVELAbstraktePraeferenzenliste::Create(this, true);
  FSchueler = TVELSchuelerliste::Create(this, true);
  FStundentafeln = TVELStundentafelliste::Create(this, true);
  FVeranstaltungen = TVELVeranstaltungsliste::Create(this, true);
  FVerzeichnisse = TVELVerzeichnisse::Create(this);
  FZeitrahmen = TVELZeitrahmenliste::Create(this, true);
  FZeitraeume = TVELZeitraumliste::Create(this, true);
  FZuweisungen = TVELZuweisungsliste::Create(this, true);
  FMolecules = std::make_unique<TVELMoleculeList>(*this);
  InitObjectEvents();
}

std::vector<TVELPlan::TSortedList> TVELPlan::SortedLists() const {
  // The order in which InitObjectEvents and reading switch them.
  return {
      {FVeranstaltungen.get(),
       [](TTesselAbstractList*, TTesselObject* A, TTesselObject* B, std::int32_t& Result) {
         Result = TVELVeranstaltungsliste::CompareItems(*static_cast<TVELVeranstaltung*>(A),
                                                        *static_cast<TVELVeranstaltung*>(B));
       }},
      {FAenderungen.get(), AenderungenCompareEvent()},
      {FFehlzeiten.get(), FehlzeitenCompareEvent()},
      {&FKalender->Eintraege(), &TVELKalenderEintragList::CompareItems},
      {FAnrechnungen.get(), &TVELAnrechnungsliste::CompareItems},
      {FZuweisungen.get(), AenderungenCompareEvent()},
  };
}

void TVELPlan::InitObjectEvents() {
  for (const TSortedList& Entry : SortedLists()) {
    Entry.List->SetOnCompare(Entry.Compare);
  }
  SetListsSorted(true);
}

void TVELPlan::SetListsSorted(bool ASorted) {
  for (const TSortedList& Entry : SortedLists()) {
    Entry.List->SetSorted(ASorted);
  }
}

void TVELPlan::SetAutomatik(TTesselDataPtr<TVELAutomatikparameter> AValue) {
  if (AValue == nullptr) {
    throw EArgumentException(UString(u"TVELPlan.Automatik"));
  }
  if (AValue.get() == FAutomatik.get()) {
    (void)AValue.release();
    return;
  }
  AValue->SetOwner(this);
  FAutomatik = std::move(AValue);
}

void TVELPlan::ResetProperties() {
  inherited::ResetProperties();
  FDataformatVersion = VELCurrentDataformatRelease;
  FProductVersion = VELInstalledProductVersion();
  // The storage clears under dssClearing, where no release runs; emptying
  // the plan is no edit of it, so nothing is journaled either.
  const TTesselDataChangeLogLock LogLock(ChangeLog());
  FAenderungen->InternalClear();
  FAnrechnungen->InternalClear();
  FAufsichtsbereiche->InternalClear();
  FGebaeude->InternalClear();
  FBlockungen->InternalClear();
  FEinstellungen->Clear();
  FFaecher->InternalClear();
  FFehlzeiten->InternalClear();
  FKalender->Clear();
  FKlassen->InternalClear();
  FLehrer->InternalClear();
  FPerioden->InternalClear();
  FRaeume->InternalClear();
  FRessourcen->InternalClear();
  FTeams->InternalClear();
  FZeitpraeferenzvorlagen->InternalClear();
  FSchueler->InternalClear();
  FStundentafeln->InternalClear();
  FVeranstaltungen->InternalClear();
  FVerzeichnisse->Clear();
  FZeitrahmen->InternalClear();
  FZeitraeume->InternalClear();
  FZuweisungen->InternalClear();
  FMolecules->Clear();
}

void TVELPlan::FreeProperties() {
  // Each content is taken out of its field before it is freed, so the
  // releases of the objects freed with it find it gone.
  const auto Free = [](auto& AField) {
    auto Held = std::move(AField);
    Held.reset();
  };
  Free(FAenderungen);
  Free(FAnrechnungen);
  Free(FAufsichtsbereiche);
  Free(FAutomatik);
  Free(FGebaeude);
  Free(FBesitzer);
  Free(FBlockungen);
  Free(FEinstellungen);
  Free(FFaecher);
  Free(FFehlzeiten);
  Free(FKalender);
  Free(FKlassen);
  Free(FLehrer);
  Free(FPerioden);
  Free(FRaeume);
  Free(FRessourcen);
  Free(FTeams);
  Free(FZeitpraeferenzvorlagen);
  Free(FSchueler);
  Free(FStundentafeln);
  Free(FVeranstaltungen);
  Free(FVerzeichnisse);
  Free(FZeitrahmen);
  Free(FZeitraeume);
  Free(FZuweisungen);
  Free(FMolecules);
  inherited::FreeProperties();
}

// --- Stored form ------------------------------------------------------------------------------

void TVELPlan::ReadProperties(TTesselDataObjectReader& AReader) {
  FLogging = false;
  const TFlagGuard LoggingAfter(FLogging, true);
  inherited::ReadProperties(AReader);
}

void TVELPlan::DefineDataProperties(TTesselDataProperties& P) {
  inherited::DefineDataProperties(P);
  if (P.IsReading()) {
    TTesselDataObjectReader& Reader = *P.Reader();
    // Items arrive in file order; each sorted list is sorted once at the end.
    SetListsSorted(false);
    FDataformatVersion = Reader.ReadString(u"DataformatRelease", u"");
    if (FDataformatVersion == VELAliasDataformatRelease) {
      FDataformatVersion = VELCurrentDataformatRelease;
    }
    if (CompareVersions(VELCurrentDataformatRelease, FDataformatVersion) < 0) {
      throw EDataFormatError(SVELNeuesDatenformat,
                             {FDataformatVersion, UString(VELCurrentDataformatRelease)});
    }
    FProductVersion = Reader.ReadString(u"ProductRelease", u"");
    FInternalVersion = Reader.ReadString(u"InternalRelease", u"");
  } else {
    TTesselDataObjectWriter& Writer = *P.Writer();
    Writer.WriteString(u"DataformatRelease", VELCurrentDataformatRelease);
    Writer.WriteString(u"ProductRelease", VELInstalledProductVersion());
    Writer.WriteString(u"InternalRelease", FInternalVersion);
  }
  P.DataList(u"Groups", *FTeams);
  P.DataList(u"Changes", *FAenderungen);
  P.DataList(u"Totals", *FAnrechnungen);
  P.DataList(u"SupervisionAreas", *FAufsichtsbereiche);
  P.DataObject(u"AutomaticScheduling", FAutomatik);
  P.DataList(u"Building", *FGebaeude);
  P.DataObject(u"Owner", FBesitzer);
  P.DataList(u"Blocks", *FBlockungen);
  P.DataObject(u"Settings", FEinstellungen);
  P.DataList(u"Subjects", *FFaecher);
  P.DataList(u"AbsenceTimes", *FFehlzeiten);
  P.DataObject(u"Calendar", FKalender);
  P.DataList(u"Classes", *FKlassen);
  P.DataList(u"Teacher", *FLehrer);
  P.DataList(u"Periods", *FPerioden);
  P.DataList(u"Rooms", *FRaeume);
  P.DataList(u"Resources", *FRessourcen);
  P.DataList(u"TimePreferenceTemplates", *FZeitpraeferenzvorlagen);
  P.DataList(u"Students", *FSchueler);
  P.DataList(u"LessonsTable", *FStundentafeln);
  P.DataList(u"Events", *FVeranstaltungen);
  P.DataObject(u"Directories", FVerzeichnisse);
  P.DataList(u"TimeWindowList", *FZeitraeume);
  P.DataList(u"TimeFrame", *FZeitrahmen);
  P.DataList(u"AssignmentList", *FZuweisungen);
  if (P.IsReading()) {
    Migrate();
    // The comparers again: reading may have replaced the calendar, and with
    // it the entry list, by the file's object.
    InitObjectEvents();
    FMolecules->Update();
    FDataformatVersion = VELCurrentDataformatRelease;
  }
}

void TVELPlan::Migrate() {
  const auto OlderThan = [this](UStringView ARelease) {
    return CompareVersions(FDataformatVersion, ARelease) < 0;
  };
  if (OlderThan(u"6.0.135")) {
    NumberBlocksByKursart(*this);
  }
  if (OlderThan(u"6.0.90")) {
    ResetBlockRings(*this);
  }
  if (OlderThan(u"6.0.103")) {
    for (std::int32_t I = 0; I < FVeranstaltungen->Count(); ++I) {
      TVELSchuelerliste& Students = FVeranstaltungen->GetVeranstaltung(I)->Schueler();
      if (!Students.IsEmpty()) {
        SortSchuelerliste(Students, 1, true);
      }
    }
  }
  if (OlderThan(u"6.0.105")) {
    ResetBlockRings(*this);
  }
  if (OlderThan(u"6.0.135")) {
    FixBlockLevels(*this);
  }
}

// --- Sorted lists -----------------------------------------------------------------------------

void TVELPlan::SortLists() {
  // The calendar's entries come second here, fourth when switching.
  const std::vector<TSortedList> Lists = SortedLists();
  for (const std::size_t I : {0U, 3U, 1U, 2U, 4U, 5U}) {
    const TSortedList& Entry = Lists[I];
    const bool InOrder = I == 0 || I == 1 || I == 5
                             ? ListInOrder(*Entry.List, Entry.Compare, I == 0)
                             : Entry.List->IsInOrder();
    if (!InOrder) {
      Entry.List->Sort();
      // The items' order is content too (pages list them in it), though
      // no Change() reports it.
      NoteContentChange();
    }
  }
}

bool TVELPlan::ListsInOrder() const {
  for (const TSortedList& Entry : SortedLists()) {
    if (!Entry.List->IsInOrder()) {
      return false;
    }
  }
  return true;
}

bool TVELPlan::Playback(const TTesselDataChangeLog& AChangeLog, UStringView AUserName) {
  const bool Applied = AChangeLog.Playback(*this, AUserName);
  if (Applied) {
    SortLists();
  }
  return Applied;
}

} // namespace velora
