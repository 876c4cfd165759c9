/*
 * Keeps the state of one plan entry, derives its change, event, subject and lesson kind from it,
 * and sorts lists of such entries. An entry's lists are made when first filled, so the code here
 * goes through helpers that accept a list not made yet. Derived answers mostly start from the
 * first change in FAenderungen. Sorting has two routes that must agree: static compare handlers
 * that work on entries directly, and SortWithKeys, which compares kept keys and leaves the
 * matching handler installed as OnCompare. A new sort key therefore has to go into both.
 */
#include "model/VELPlaneintrag.h"

#include "dataobjects/TesselDataChangeLog.h"
#include "model/VELAufsicht.h"
#include "model/VELAufsichtsbereich.h"
#include "model/VELDatenfunktionen.h"
#include "model/VELEinstellungen.h"
#include "model/VELFehlzeit.h"
#include "model/VELNachschlagen.h"
#include "model/VELPlan.h"
#include "model/VELPlaneintragTexte.h"
#include "model/VELTexte.h"
#include "model/VELVeranstaltung.h"
#include "model/VELVertretung.h"
#include "model/VELZeitfunktionen.h"

#include <cmath>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace velora {

VELORA_IMPLEMENT_CLASS(TVELPlaneintrag, TTesselObject)
VELORA_IMPLEMENT_CLASS(TVELPlanEintragListe, TTesselArrayList)

namespace {

// The list's contents become exactly those of the other list (duplicates
// and order kept). The platform's Assign of reference lists keeps items by
// a test of their index, which is not a replacement.
void ReplaceContents(TTesselDataList& AOwn, const TTesselDataList& AList) {
  // Without this test, Clear would empty the source before AddAll reads it, and setting a list to
  // itself would lose its contents.
  if (&AOwn == &AList) {
    return;
  }
  AOwn.Clear();
  AOwn.AddAll(AList);
}

// The same for a list the entry may not have made yet: nothing to do when
// it has not and the other list is empty.
template <class T> void ReplaceContents(TTesselDataPtr<T>& AOwn, const TTesselDataList& AList) {
  if (AOwn == nullptr) {
    if (AList.IsEmpty()) {
      return;
    }
    // Made at the first non-empty assignment. Once made, a list stays, and a later empty
    // assignment goes through the replacement below and empties it.
    AOwn = T::Create(nullptr, false);
  }
  ReplaceContents(*AOwn, AList);
}

// Empties a list the entry has made.
template <class T> void ClearList(const TTesselDataPtr<T>& AList) {
  if (AList != nullptr) {
    AList->Clear();
  }
}

// The count of a list the entry may not have made yet.
template <class T> std::int32_t CountOf(const TTesselDataPtr<T>& AList) {
  return AList != nullptr ? AList->Count() : 0;
}

} // namespace

// --- TVELPlaneintrag ---------------------------------------------------------------------------

TVELPlaneintrag::TVELPlaneintrag() = default;

TVELPlaneintrag::~TVELPlaneintrag() = default;

// Like the setters that follow, this copies the contents into the entry's own list and does not
// take over the list passed in. Later changes to the caller's list therefore do not show in the
// entry.
void TVELPlaneintrag::SetCompressed(const TTesselDataList& AList) {
  ReplaceContents(FCompressed, AList);
}
void TVELPlaneintrag::SetKlassen(const TTesselDataList& AList) {
  ReplaceContents(FKlassen, AList);
}
void TVELPlaneintrag::SetFehlendeKlassen(const TTesselDataList& AList) {
  ReplaceContents(FFehlendeKlassen, AList);
}
void TVELPlaneintrag::SetNeueKlassen(const TTesselDataList& AList) {
  ReplaceContents(FNeueKlassen, AList);
}
void TVELPlaneintrag::SetLehrer(const TTesselDataList& AList) {
  ReplaceContents(FLehrer, AList);
}
void TVELPlaneintrag::SetFehlendeLehrer(const TTesselDataList& AList) {
  ReplaceContents(FFehlendeLehrer, AList);
}
void TVELPlaneintrag::SetNeueLehrer(const TTesselDataList& AList) {
  ReplaceContents(FNeueLehrer, AList);
}
void TVELPlaneintrag::SetFaecher(const TTesselDataList& AList) {
  ReplaceContents(FFaecher, AList);
}
void TVELPlaneintrag::SetSchueler(const TTesselDataList& AList) {
  ReplaceContents(FSchueler, AList);
}
void TVELPlaneintrag::SetFehlendeFaecher(const TTesselDataList& AList) {
  ReplaceContents(FFehlendeFaecher, AList);
}
void TVELPlaneintrag::SetNeueFaecher(const TTesselDataList& AList) {
  ReplaceContents(FNeueFaecher, AList);
}
void TVELPlaneintrag::SetRaeume(const TTesselDataList& AList) {
  ReplaceContents(FRaeume, AList);
}
void TVELPlaneintrag::SetFehlendeRaeume(const TTesselDataList& AList) {
  ReplaceContents(FFehlendeRaeume, AList);
}
void TVELPlaneintrag::SetNeueRaeume(const TTesselDataList& AList) {
  ReplaceContents(FNeueRaeume, AList);
}
void TVELPlaneintrag::SetAenderungen(const TTesselDataList& AList) {
  ReplaceContents(FAenderungen, AList);
}
void TVELPlaneintrag::SetFehlzeiten(const TTesselDataList& AList) {
  ReplaceContents(FFehlzeiten, AList);
}

void TVELPlaneintrag::Assign(const TTesselObject* AnObject) {
  // Nil, an object of another class and the entry itself are ignored without an error, so a caller
  // cannot tell from the call whether anything was copied.
  if (AnObject == nullptr || !AnObject->Is<TVELPlaneintrag>() || AnObject == this) {
    return;
  }
  const auto& Source = static_cast<const TVELPlaneintrag&>(*AnObject);
  // The lists go through the setters so that both entries keep separate lists holding the same
  // items. A list that is empty in the source also empties the one here, so nothing of the earlier
  // contents is mixed in.
  SetKlassen(Source.Klassen());
  SetLehrer(Source.Lehrer());
  SetFaecher(Source.Faecher());
  SetRaeume(Source.Raeume());
  SetSchueler(Source.Schueler());
  SetNeueRaeume(Source.NeueRaeume());
  SetNeueFaecher(Source.NeueFaecher());
  SetNeueKlassen(Source.NeueKlassen());
  SetNeueLehrer(Source.NeueLehrer());
  SetFehlendeFaecher(Source.FehlendeFaecher());
  SetFehlendeKlassen(Source.FehlendeKlassen());
  SetFehlendeLehrer(Source.FehlendeLehrer());
  SetFehlendeRaeume(Source.FehlendeRaeume());
  SetCompressed(Source.Compressed());
  SetAenderungen(Source.Aenderungen());
  SetFehlzeiten(Source.Fehlzeiten());
  FAufsicht = Source.FAufsicht;
  FTermin = Source.FTermin;
  FZuweisung = Source.FZuweisung;
  FStart = Source.FStart;
  FFinish = Source.FFinish;
  FBemerkung = Source.FBemerkung;
  FShadow = Source.FShadow;
  FMirror = Source.FMirror;
  FMissing = Source.FMissing;
  FKlasseFehlt = Source.FKlasseFehlt;
  FWochen = Source.FWochen;
  FWochenSortIndex = Source.FWochenSortIndex;
  FModified = Source.FModified;
  FSidebySide = Source.FSidebySide;
  FSidebyIndex = Source.FSidebyIndex;
  FTopIndex = Source.FTopIndex;
  // The copy belongs to the same plan object as the source, so Zeitrahmen and Lektionen work from
  // the same plan for both.
  FPlanobjekt = Source.FPlanobjekt;
}

// Lists already made are emptied and kept for reuse. FStart, FFinish and FPlanobjekt are not
// touched, so the entry keeps its place in time and Zeitrahmen still answers from the plan object.
void TVELPlaneintrag::Clear() {
  ClearList(FCompressed);
  ClearList(FFaecher);
  ClearList(FKlassen);
  ClearList(FLehrer);
  ClearList(FRaeume);
  ClearList(FSchueler);
  ClearList(FNeueFaecher);
  ClearList(FNeueRaeume);
  ClearList(FNeueLehrer);
  ClearList(FFehlendeFaecher);
  ClearList(FFehlendeKlassen);
  ClearList(FFehlendeLehrer);
  ClearList(FFehlendeRaeume);
  ClearList(FFehlzeiten);
  ClearList(FAenderungen);
  FZuweisung = nullptr;
  FAufsicht = nullptr;
  FTermin = nullptr;
  FShadow = false;
  FMirror = false;
  FMissing = false;
  FKlasseFehlt = false;
  FModified = 0;
  FBemerkung.clear();
  FSidebySide = 0;
  FSidebyIndex = 0;
  FWochen = TVELWeeks{};
  FWochenSortIndex = 0;
}

// Takes back what a change has put on the entry while the planned classes, teachers, subjects,
// rooms, FTermin and the times stay. Since FAenderungen is emptied, Aenderung and Vertretung
// return nil afterwards.
void TVELPlaneintrag::ResetAnderung() {
  ClearList(FNeueFaecher);
  ClearList(FNeueRaeume);
  ClearList(FNeueLehrer);
  ClearList(FFehlendeFaecher);
  ClearList(FFehlendeKlassen);
  ClearList(FFehlendeLehrer);
  ClearList(FFehlendeRaeume);
  ClearList(FFehlzeiten);
  ClearList(FAenderungen);
  FZuweisung = nullptr;
  FShadow = false;
  FChanges = false;
}

// The first change stands for the entry: Vertretung, Veranstaltung, Fach, Geaendert and LessonArt
// ask here and do not look at later ones. The order of FAenderungen therefore matters.
TVELAenderung* TVELPlaneintrag::Aenderung() const {
  return CountOf(FAenderungen) > 0 ? FAenderungen->GetItem(0) : nullptr;
}

TVELFehlzeit* TVELPlaneintrag::Fehlzeit() const {
  return CountOf(FFehlzeiten) > 0 ? FFehlzeiten->GetFehlzeit(0) : nullptr;
}

// Searches the whole list, unlike Aenderung, and compares absences by address. Changes that are
// not a TVELVertretung are passed over even if their absence matches. With nil it finds the first
// TVELVertretung that has no absence.
TVELAenderung* TVELPlaneintrag::GetAenderung(const TVELFehlzeit* AFehlzeit) const {
  for (std::int32_t I = 0; I < CountOf(FAenderungen); ++I) {
    TVELAenderung* const Change = FAenderungen->GetItem(I);
    if (Change->Is<TVELVertretung>() && Change->Fehlzeit() == AFehlzeit) {
      return Change;
    }
  }
  return nullptr;
}

// Looks at the first change alone. A TVELVertretung that stands second, behind another kind of
// change, is not found here, while GetAenderung can find it.
TVELVertretung* TVELPlaneintrag::Vertretung() const {
  TVELAenderung* const Change = Aenderung();
  return Change != nullptr && Change->Is<TVELVertretung>() ? static_cast<TVELVertretung*>(Change)
                                                           : nullptr;
}

TVELVeranstaltung* TVELPlaneintrag::Veranstaltung() const {
  // An entry with its own FTermin answers from it even when that has no event; the change's Termin
  // is asked only when FTermin is nil.
  if (FTermin != nullptr) {
    return FTermin->Veranstaltung();
  }
  const TVELAenderung* const Change = Aenderung();
  if (Change != nullptr && Change->Termin() != nullptr) {
    return Change->Termin()->Veranstaltung();
  }
  return nullptr;
}

// The sources are tried in order: the subject of an extra lesson, the first new subject, then the
// subject of the planned event. FFaecher is not consulted, so an entry that has subjects only
// there gives nil.
TVELFach* TVELPlaneintrag::Fach() const {
  const TVELAenderung* const Change = Aenderung();
  // An extra lesson ends the search even if it names no subject, so nil can come back from here
  // although FNeueFaecher is filled.
  if (Change != nullptr && Change->Is<TVELZusatzunterricht>()) {
    return Change->NeuesFach();
  }
  if (CountOf(FNeueFaecher) > 0) {
    return FNeueFaecher->GetItem(0);
  }
  if (FTermin != nullptr && FTermin->Veranstaltung() != nullptr) {
    return FTermin->Veranstaltung()->Fach();
  }
  return nullptr;
}

TVELZeitrahmen* TVELPlaneintrag::Zeitrahmen() const {
  // The plan object has precedence; the Termin's time frame serves entries that have no plan
  // object.
  if (FPlanobjekt != nullptr) {
    return FPlanobjekt->Timeframe();
  }
  return FTermin != nullptr ? GetTerminZeitrahmen(FTermin) : nullptr;
}

// Any one sign is enough: a missing class, teacher or room, the FKlasseFehlt flag, or a change in
// the list.
bool TVELPlaneintrag::Geaendert() const {
  return CountOf(FFehlendeKlassen) > 0 || CountOf(FFehlendeLehrer) > 0 ||
         CountOf(FFehlendeRaeume) > 0 || FKlasseFehlt || Aenderung() != nullptr;
}

bool TVELPlaneintrag::StatistikRelevant() const {
  const TVELVeranstaltung* const Event = Veranstaltung();
  // An entry without an event counts as relevant, so leaving something out of the statistics takes
  // an event that IsStatistikVeranstaltung rejects.
  return Event == nullptr || IsStatistikVeranstaltung(*Event);
}

// The length of the entry in lesson units, fractions kept. If GetTerminMinuten gives 90 and the
// plan sets 45 minutes per lesson, the result is 2; 60 minutes give about 1.33. Without a plan
// object or plan there is no setting to divide by, and the result is 0.
float TVELPlaneintrag::Lektionen() const {
  if (FPlanobjekt == nullptr) {
    return 0;
  }
  const TVELPlan* const Plan = FPlanobjekt->Plan();
  if (Plan == nullptr) {
    return 0;
  }
  const float PerLesson = Plan->Einstellungen().MinProDefaultStd();
  // A setting of 0 minutes from a file gives 0 units, not a division fault.
  if (!(PerLesson > 0)) {
    // The negated test also catches a negative setting and NaN, for which a plain "PerLesson <= 0"
    // would be false in the case of NaN and let it through.
    return 0;
  }
  const std::int32_t Minutes = GetTerminMinuten(FPlanobjekt->Zeitrahmen(), false, FStart, FFinish);
  // The cast comes before the division so that part lessons are not cut off.
  return static_cast<float>(Minutes) / PerLesson;
}

UString TVELPlaneintrag::LessonArt() const {
  // A supervision is named first, whatever changes the entry also carries. After that the class of
  // the first change decides, and an entry with neither gives an empty text.
  if (FAufsicht != nullptr) {
    return LoadResString(SVELArtAufsicht);
  }
  const TVELAenderung* const Change = Aenderung();
  if (Change == nullptr) {
    return {};
  }
  if (Change->Is<TVELZuweisung>()) {
    return LoadResString(SVELTitelZuweisung);
  }
  if (Change->Is<TVELMitteilung>()) {
    return LoadResString(SVELTitelMitteilung);
  }
  if (Change->Is<TVELAufsichtsVertretung>()) {
    return LoadResString(SVELArtAufsichtsvertretung);
  }
  if (Change->Is<TVELZusatzunterricht>()) {
    return LoadResString(SVELTitelZusatzunterricht);
  }
  if (Change->Is<TVELRaumaenderung>()) {
    return LoadResString(SVELTitelRaumaenderung);
  }
  // Past this test the change is known to be a TVELVertretung, which the static_cast in the switch
  // relies on.
  if (!Change->Is<TVELVertretung>()) {
    return {};
  }
  switch (static_cast<const TVELVertretung*>(Change)->Vertretungsmerkmal()) {
  case TVELVertretungsmerkmal::vmKein:
    return {};
  case TVELVertretungsmerkmal::vmZusaetzlich:
    // A substitution marked as additional gets the same text as a TVELZusatzunterricht, so readers
    // of the text cannot tell the two apart.
    return LoadResString(SVELTitelZusatzunterricht);
  case TVELVertretungsmerkmal::vmFaelltAus:
  case TVELVertretungsmerkmal::vmKlasseFrei:
  case TVELVertretungsmerkmal::vmEntfaellt:
    return LoadResString(SVELArtUnterrichtsausfall);
  case TVELVertretungsmerkmal::vmKlasseFehlt:
    return LoadResString(SVELLueckeKlasseFehlt);
  // Every mark not listed above, including one added to the enumeration later, is shown as a
  // general change.
  default:
    return LoadResString(SVELTitelAenderung);
  }
}

// --- TVELPlanEintragListe ----------------------------------------------------------------------

TVELPlaneintrag* TVELPlanEintragListe::GetItem(std::int32_t Index) const {
  // Hides the base method with a checked one. Nil or an object of another class raises
  // EInvalidCast, so callers here use the result without testing it.
  TTesselObject* const Item = TTesselArrayList::GetItem(Index);
  if (Item == nullptr || !Item->Is<TVELPlaneintrag>()) {
    throw EInvalidCast(SInvalidCast);
  }
  return static_cast<TVELPlaneintrag*>(Item);
}

// Compares by address, not by ID, and gives the first match or -1. With nil it finds the first
// entry that has no Termin.
std::int32_t TVELPlanEintragListe::FindTermin(const TVELTermin* ATermin) const {
  for (std::int32_t I = 0; I < Count(); ++I) {
    if (GetItem(I)->Termin() == ATermin) {
      return I;
    }
  }
  return -1;
}

namespace {

// The same check as GetItem, for the compare handlers, which receive plain objects from the list's
// sort. It raises before any key of a wrong object is read.
const TVELPlaneintrag& EntryOf(const TTesselObject* AnItem) {
  if (AnItem == nullptr || !AnItem->Is<TVELPlaneintrag>()) {
    throw EInvalidCast(SInvalidCast);
  }
  return static_cast<const TVELPlaneintrag&>(*AnItem);
}

template <class T> std::int32_t Sign(T A, T B) {
  // Needs only "less than" and does not subtract, so distant values cannot overflow into the wrong
  // sign.
  return A < B ? -1 : (B < A ? 1 : 0);
}

std::int32_t SignOf(int AValue) {
  // CompareText may return any positive or negative number; cutting it to -1, 0 or 1 gives text
  // keys the same range as Sign.
  return AValue < 0 ? -1 : (AValue > 0 ? 1 : 0);
}

std::int64_t WholeDays(TVELDateTime X) {
  return static_cast<std::int64_t>(VELDateOf(X));
}

// The time of day in whole milliseconds: values less than a millisecond
// apart compare equal.
std::int64_t DayMilliseconds(TVELDateTime X) {
  // The time is a fraction of a day, and a day has 86,400,000 milliseconds: 0.5 becomes
  // 43,200,000. Rounding hides the small floating-point differences between times computed in
  // different ways. Comparing rounded whole numbers also keeps equality transitive, which a
  // tolerance between two values would not.
  return std::llround(static_cast<double>(VELTimeOf(X)) * 86400000.0);
}

std::int32_t CompareZeit(TVELDateTime A, TVELDateTime B) {
  return Sign(DayMilliseconds(A), DayMilliseconds(B));
}

std::int32_t CompareDatumZeit(TVELDateTime A, TVELDateTime B) {
  // The day is compared apart from the time, so a time just before midnight that rounds up to
  // 86,400,000 still sorts within its own day.
  if (const std::int32_t R = Sign(WholeDays(A), WholeDays(B)); R != 0) {
    return R;
  }
  return CompareZeit(A, B);
}

std::int32_t CompareTexts(UStringView A, UStringView B) {
  return SignOf(CompareText(A, B));
}

UString KlassenText(const TVELPlaneintrag& E) {
  return GetListText(E.Klassen(), 1);
}

// The keys after the first one of ComparePlaneintraege.
std::int32_t CompareInhalt(const TVELPlaneintrag& A, const TVELPlaneintrag& B) {
  // Texts are built only once the cheaper keys before them tie. The overload for TEntryKeys must
  // walk the same keys in the same order, or SortDateTime would disagree with the handler it
  // installs.
  if (const std::int32_t R = Sign(A.WochenSortIndex(), B.WochenSortIndex()); R != 0) {
    return R;
  }
  if (A.Termin() != nullptr && B.Termin() != nullptr) {
    // Schiene belongs to the Termin, so it can be compared only when both entries have one;
    // otherwise the class texts decide next.
    if (const std::int32_t R = Sign(A.Termin()->Schiene(), B.Termin()->Schiene()); R != 0) {
      return R;
    }
  }
  if (const std::int32_t R = CompareTexts(KlassenText(A), KlassenText(B)); R != 0) {
    return R;
  }
  if (const std::int32_t R = CompareTexts(GetFaecherText(A, 1), GetFaecherText(B, 1)); R != 0) {
    return R;
  }
  if (const std::int32_t R = CompareTexts(GetLehrerText(A, 1), GetLehrerText(B, 1)); R != 0) {
    return R;
  }
  return CompareTexts(GetRaeumeText(A, 1), GetRaeumeText(B, 1));
}

// The position of the entry's first class among its plan's classes; 0
// without classes, -1 for a class outside a plan's list.
std::int32_t KlassenPosition(const TVELPlaneintrag& E) {
  // With these values, a class unknown to its plan (-1) sorts before an entry without classes (0),
  // and the latter ties with the plan's first class. CompareKlasseZeit separates such ties by
  // text.
  if (E.Klassen().Count() == 0) {
    return 0;
  }
  const TVELKlasse* const First = E.Klassen().GetItem(0);
  const TVELPlan* const Plan = First->Plan();
  return Plan != nullptr ? Plan->Klassen().IndexOf(First) : -1;
}

// KlassenPosition for the entries of one sort: each plan's classes are
// walked once into a table from ID to the first index of that ID, which is
// what IndexOf answers (it compares by ID, Equals).
class TKlassenPositionen {
public:
  // Has to return the same numbers as KlassenPosition in every case, including 0 and -1, because
  // SortKlasseDateTime leaves the handler built on that function in place.
  std::int32_t Position(const TVELPlaneintrag& E) {
    if (E.Klassen().Count() == 0) {
      return 0;
    }
    const TVELKlasse* const First = E.Klassen().GetItem(0);
    const TVELPlan* const Plan = First->Plan();
    if (Plan == nullptr) {
      return -1;
    }
    const TIndex& Index = IndexOf(*Plan);
    const auto Found = Index.find(First->ID());
    return Found != Index.end() ? Found->second : -1;
  }

private:
  using TIndex = std::unordered_map<TGUID, std::int32_t, TTesselGUIDHash>;

  const TIndex& IndexOf(const TVELPlan& APlan) {
    // Plans are told apart by address. The tables are not refreshed, so an object of this class
    // must not be kept beyond a sort or used while a plan's classes change.
    for (const auto& [Plan, Index] : FPlans) {
      if (Plan == &APlan) {
        return Index;
      }
    }
    // Adding another plan can move the tables in the vector. The reference is good until the next
    // such call, and Position finishes with it before that.
    TIndex& Index = FPlans.emplace_back(&APlan, TIndex()).second;
    const TVELKlassenliste& Klassen = APlan.Klassen();
    const std::int32_t Count = Klassen.Count();
    Index.reserve(static_cast<std::size_t>(Count));
    for (std::int32_t I = 0; I < Count; ++I) {
      if (const TVELKlasse* const Item = Klassen.GetItem(I); Item != nullptr) {
        // try_emplace leaves an existing ID alone, so the first index wins: IDs A, B, A give A the
        // index 0 and B the index 1, as a search from the front would.
        Index.try_emplace(Item->ID(), I);
      }
    }
    return Index;
  }

  std::vector<std::pair<const TVELPlan*, TIndex>> FPlans;
};

UString FachKuerzel(const TVELPlaneintrag& E) {
  // Takes the subject of the Termin, not the one from TVELPlaneintrag::Fach, so changes do not
  // affect this order. Entries without a Termin share the empty text and tie.
  return E.Termin() != nullptr ? GetKuerzel(E.Termin()->Fach()) : UString();
}

UString VertreterText(const TVELPlaneintrag& E) {
  // The new teachers stand for the entry if their text is not empty; otherwise the regular
  // teachers do. Both kinds thus sort together under one key.
  UString Text = GetNeueLehrerText(E, 1);
  return Text.empty() ? GetLehrerText(E, 1) : Text;
}

// The texts of an entry that the orders compare, each made at its first use
// and kept for the rest of one sort: the comparisons give what the handlers
// give, without writing the same texts again at every comparison.
class TEntryKeys {
public:
  // Day and time are worked out at once, while texts and position wait until a comparison needs
  // them. The entry is held by reference, so it must outlive the keys and stay unchanged during
  // the sort, or kept texts would be out of date.
  explicit TEntryKeys(const TVELPlaneintrag& AnEntry)
      : FEntry(AnEntry), FTag(WholeDays(AnEntry.Start())), FZeit(DayMilliseconds(AnEntry.Start())) {
  }

  const TVELPlaneintrag& Entry() const noexcept { return FEntry; }
  // The day and the time of day of Start, as CompareDatumZeit takes them.
  std::int64_t Tag() const noexcept { return FTag; }
  std::int64_t Zeit() const noexcept { return FZeit; }
  std::int32_t Position(TKlassenPositionen& APositions) {
    // An optional marks whether the position is known, since both 0 and -1 are real results. The
    // first answer is kept, so one sort must pass the same APositions throughout.
    if (!FPosition) {
      FPosition = APositions.Position(FEntry);
    }
    return *FPosition;
  }
  const UString& Klassen() {
    return Text(FKlassen, [this] { return KlassenText(FEntry); });
  }
  const UString& Faecher() {
    return Text(FFaecher, [this] { return GetFaecherText(FEntry, 1); });
  }
  const UString& Lehrer() {
    return Text(FLehrer, [this] { return GetLehrerText(FEntry, 1); });
  }
  const UString& Raeume() {
    return Text(FRaeume, [this] { return GetRaeumeText(FEntry, 1); });
  }
  const UString& NeueLehrerCodes() {
    return Text(FNeueLehrerCodes, [this] { return GetListText(FEntry.NeueLehrer(), 1); });
  }
  // Kept apart from Lehrer(), which is made by GetLehrerText. CompareTagLehrerZeit uses
  // GetListText, and the keyed sort has to compare the texts its handler would.
  const UString& LehrerCodes() {
    return Text(FLehrerCodes, [this] { return GetListText(FEntry.Lehrer(), 1); });
  }

private:
  template <class TMake> const UString& Text(std::optional<UString>& AText, TMake AMake) {
    // An empty text also counts as made and is not built again. The returned reference points into
    // this object and is good as long as the object stays where it is.
    if (!AText) {
      AText = AMake();
    }
    return *AText;
  }

  const TVELPlaneintrag& FEntry;
  std::int64_t FTag;
  std::int64_t FZeit;
  std::optional<std::int32_t> FPosition;
  std::optional<UString> FKlassen;
  std::optional<UString> FFaecher;
  std::optional<UString> FLehrer;
  std::optional<UString> FRaeume;
  std::optional<UString> FNeueLehrerCodes;
  std::optional<UString> FLehrerCodes;
};

// CompareDatumZeit on kept keys.
std::int32_t CompareDatumZeit(const TEntryKeys& A, const TEntryKeys& B) {
  // Does the same as the overload on dates, with the rounding already done in the constructor.
  const std::int32_t R = Sign(A.Tag(), B.Tag());
  return R != 0 ? R : Sign(A.Zeit(), B.Zeit());
}

// CompareInhalt on kept texts.
std::int32_t CompareInhalt(TEntryKeys& A, TEntryKeys& B) {
  const TVELPlaneintrag& EA = A.Entry();
  const TVELPlaneintrag& EB = B.Entry();
  // Read from the entry directly because these numbers cost nothing to fetch; only the texts
  // further down are worth keeping.
  if (const std::int32_t R = Sign(EA.WochenSortIndex(), EB.WochenSortIndex()); R != 0) {
    return R;
  }
  if (EA.Termin() != nullptr && EB.Termin() != nullptr) {
    if (const std::int32_t R = Sign(EA.Termin()->Schiene(), EB.Termin()->Schiene()); R != 0) {
      return R;
    }
  }
  if (const std::int32_t R = CompareTexts(A.Klassen(), B.Klassen()); R != 0) {
    return R;
  }
  if (const std::int32_t R = CompareTexts(A.Faecher(), B.Faecher()); R != 0) {
    return R;
  }
  if (const std::int32_t R = CompareTexts(A.Lehrer(), B.Lehrer()); R != 0) {
    return R;
  }
  return CompareTexts(A.Raeume(), B.Raeume());
}

using TCompareHandler = void (*)(TTesselAbstractList*, TTesselObject*, TTesselObject*,
                                 std::int32_t&);

// An entry's stand-in in the sort: its kept keys, and the entry.
class TSortItem : public TTesselObject {
public:
  // Both pointers are borrowed: Keys points into the vector in SortWithKeys, Item to the object in
  // the entry list.
  TEntryKeys* Keys = nullptr;
  TTesselObject* Item = nullptr;
};

// Sorts the list as AHandler orders it, the comparisons made by ACompare on
// the entries' kept keys; AHandler is the list's OnCompare afterwards, as
// when it sorts itself. A list holding anything but entries sorts through
// AHandler, which raises for it. The entries' stand-ins are sorted in a
// plain list, by the same quicksort, so the same comparisons give the same
// order: without a checked read of the entry list and a look-up of the keys
// at every step. The list takes the order only when the sort is complete.
template <class TCompare>
void SortWithKeys(TVELPlanEintragListe& AList, TCompareHandler AHandler, TCompare ACompare) {
  const std::int32_t Count = AList.Count();
  std::vector<TEntryKeys> Keys;
  // Lists of fewer than two items skip the keys and take the plain route below, as there is
  // nothing to gain from preparing them.
  bool Entries = Count >= 2;
  if (Entries) {
    Keys.reserve(static_cast<std::size_t>(Count));
    for (std::int32_t I = 0; I < Count; ++I) {
      // The qualified call reaches the unchecked base method. The list's own GetItem would raise
      // at a foreign object here, before the handler is installed.
      const TTesselObject* const Item = AList.TTesselArrayList::GetItem(I);
      if (Item == nullptr || !Item->Is<TVELPlaneintrag>()) {
        Entries = false;
        break;
      }
      Keys.emplace_back(static_cast<const TVELPlaneintrag&>(*Item));
    }
  }
  // Set before the routes part, so the list has the same OnCompare whether it is sorted with keys
  // or by itself.
  AList.SetOnCompare(AHandler);
  if (!Entries) {
    AList.Sort();
    return;
  }
  const auto Items = std::make_unique<TSortItem[]>(static_cast<std::size_t>(Count));
  TTesselArrayList Order(false);
  Order.SetCapacity(Count);
  for (std::int32_t I = 0; I < Count; ++I) {
    TSortItem& Item = Items[static_cast<std::size_t>(I)];
    // Addresses into Keys are taken only now that the vector is complete; another emplace_back
    // after this could leave them dangling.
    Item.Keys = &Keys[static_cast<std::size_t>(I)];
    Item.Item = AList.TTesselArrayList::GetItem(I);
    Order.Add(&Item);
  }
  Order.SetOnCompare([&ACompare](TTesselAbstractList*, TTesselObject* AnItem1,
                                 TTesselObject* AnItem2, std::int32_t& CompareResult) {
    CompareResult =
        ACompare(*static_cast<TSortItem*>(AnItem1)->Keys, *static_cast<TSortItem*>(AnItem2)->Keys);
  });
  Order.Sort();
  for (std::int32_t I = 0; I < Count; ++I) {
    AList.SetItem(I, static_cast<TSortItem*>(Order.GetItem(I))->Item);
  }
}

} // namespace

void TVELPlanEintragListe::ComparePlaneintraege(TTesselAbstractList* /*Sender*/,
                                                TTesselObject* AnItem1, TTesselObject* AnItem2,
                                                std::int32_t& CompareResult) {
  const TVELPlaneintrag& A = EntryOf(AnItem1);
  const TVELPlaneintrag& B = EntryOf(AnItem2);
  // Content decides only between entries that start on the same day at the same millisecond.
  CompareResult = CompareDatumZeit(A.Start(), B.Start());
  if (CompareResult == 0) {
    CompareResult = CompareInhalt(A, B);
  }
}

void TVELPlanEintragListe::ComparePlaneintraegeTag(TTesselAbstractList* /*Sender*/,
                                                   TTesselObject* AnItem1, TTesselObject* AnItem2,
                                                   std::int32_t& CompareResult) {
  const TVELPlaneintrag& A = EntryOf(AnItem1);
  const TVELPlaneintrag& B = EntryOf(AnItem2);
  // The date is left out, so entries of different days are mixed by time of day: 8:00 on Monday
  // and 8:00 on Tuesday tie here and go on to the content keys.
  CompareResult = CompareZeit(A.Start(), B.Start());
  if (CompareResult == 0) {
    CompareResult = CompareInhalt(A, B);
  }
}

void TVELPlanEintragListe::CompareKlasseZeit(TTesselAbstractList* /*Sender*/,
                                             TTesselObject* AnItem1, TTesselObject* AnItem2,
                                             std::int32_t& CompareResult) {
  const TVELPlaneintrag& A = EntryOf(AnItem1);
  const TVELPlaneintrag& B = EntryOf(AnItem2);
  // The position gives the plan's own class order, which need not be alphabetical. It covers the
  // first class alone, so the full text then separates entries that share that class but differ in
  // the others.
  CompareResult = Sign(KlassenPosition(A), KlassenPosition(B));
  if (CompareResult == 0) {
    CompareResult = CompareTexts(KlassenText(A), KlassenText(B));
  }
  if (CompareResult == 0) {
    CompareResult = CompareDatumZeit(A.Start(), B.Start());
  }
}

void TVELPlanEintragListe::CompareFach(TTesselAbstractList* /*Sender*/, TTesselObject* AnItem1,
                                       TTesselObject* AnItem2, std::int32_t& CompareResult) {
  CompareResult = CompareTexts(FachKuerzel(EntryOf(AnItem1)), FachKuerzel(EntryOf(AnItem2)));
}

void TVELPlanEintragListe::CompareTagKlasseZeit(TTesselAbstractList* /*Sender*/,
                                                TTesselObject* AnItem1, TTesselObject* AnItem2,
                                                std::int32_t& CompareResult) {
  const TVELPlaneintrag& A = EntryOf(AnItem1);
  const TVELPlaneintrag& B = EntryOf(AnItem2);
  CompareResult = Sign(WholeDays(A.Start()), WholeDays(B.Start()));
  if (CompareResult == 0) {
    // Classes are ordered by text here, not by their place in the plan, so a text "10a" comes
    // before "5a".
    CompareResult = CompareTexts(KlassenText(A), KlassenText(B));
  }
  if (CompareResult == 0) {
    CompareResult = CompareZeit(A.Start(), B.Start());
  }
}

void TVELPlanEintragListe::CompareTagLehrerZeit(TTesselAbstractList* /*Sender*/,
                                                TTesselObject* AnItem1, TTesselObject* AnItem2,
                                                std::int32_t& CompareResult) {
  const TVELPlaneintrag& A = EntryOf(AnItem1);
  const TVELPlaneintrag& B = EntryOf(AnItem2);
  CompareResult = Sign(WholeDays(A.Start()), WholeDays(B.Start()));
  if (CompareResult == 0) {
    // The new teachers come first as a key of their own, and the regular ones decide only when
    // those texts are equal. CompareVertreterZeit instead folds both into one text.
    CompareResult = CompareTexts(GetListText(A.NeueLehrer(), 1), GetListText(B.NeueLehrer(), 1));
  }
  if (CompareResult == 0) {
    CompareResult = CompareTexts(GetListText(A.Lehrer(), 1), GetListText(B.Lehrer(), 1));
  }
  if (CompareResult == 0) {
    CompareResult = CompareZeit(A.Start(), B.Start());
  }
}

void TVELPlanEintragListe::CompareVertreterZeit(TTesselAbstractList* /*Sender*/,
                                                TTesselObject* AnItem1, TTesselObject* AnItem2,
                                                std::int32_t& CompareResult) {
  const TVELPlaneintrag& A = EntryOf(AnItem1);
  const TVELPlaneintrag& B = EntryOf(AnItem2);
  // The person's text leads and the full date follows, so one teacher's entries stand together
  // across days.
  CompareResult = CompareTexts(VertreterText(A), VertreterText(B));
  if (CompareResult == 0) {
    CompareResult = CompareDatumZeit(A.Start(), B.Start());
  }
}

void TVELPlanEintragListe::CompareAufsichtWochentagZeit(TTesselAbstractList* /*Sender*/,
                                                        TTesselObject* AnItem1,
                                                        TTesselObject* AnItem2,
                                                        std::int32_t& CompareResult) {
  const TVELPlaneintrag& A = EntryOf(AnItem1);
  const TVELPlaneintrag& B = EntryOf(AnItem2);
  const bool BothSupervisions = A.Aufsicht() != nullptr && B.Aufsicht() != nullptr;
  CompareResult = 0;
  if (BothSupervisions) {
    CompareResult = CompareTexts(GetKuerzel(A.Aufsicht()->Aufsichtsbereich()),
                                 GetKuerzel(B.Aufsicht()->Aufsichtsbereich()));
  }
  if (CompareResult == 0) {
    // The whole date counts, not the weekday alone: 8:00 on two Mondays a week apart does not tie.
    // For two supervisions the area comes before this, and the teacher after it.
    CompareResult = CompareDatumZeit(A.Start(), B.Start());
  }
  if (CompareResult == 0 && BothSupervisions) {
    CompareResult =
        CompareTexts(GetKuerzel(A.Aufsicht()->Lehrer()), GetKuerzel(B.Aufsicht()->Lehrer()));
  }
}

void TVELPlanEintragListe::SortDateTime() {
  // The lambda repeats ComparePlaneintraege on kept keys; the two must be changed together.
  SortWithKeys(*this, &ComparePlaneintraege, [](TEntryKeys& A, TEntryKeys& B) {
    const std::int32_t R = CompareDatumZeit(A, B);
    return R != 0 ? R : CompareInhalt(A, B);
  });
}
void TVELPlanEintragListe::SortDay() {
  // Sorts through the handler itself, so the content texts are built anew at each comparison that
  // gets that far.
  SetOnCompare(&ComparePlaneintraegeTag);
  Sort();
}
void TVELPlanEintragListe::SortKlasseDateTime() {
  // Made afresh for this sort, so a class list changed since the last one is read again. It must
  // live until SortWithKeys returns, because the lambda refers to it.
  TKlassenPositionen Positions;
  SortWithKeys(*this, &CompareKlasseZeit, [&Positions](TEntryKeys& A, TEntryKeys& B) {
    std::int32_t R = Sign(A.Position(Positions), B.Position(Positions));
    if (R == 0) {
      R = CompareTexts(A.Klassen(), B.Klassen());
    }
    return R != 0 ? R : CompareDatumZeit(A, B);
  });
}
void TVELPlanEintragListe::SortFach() {
  // The subject is the sole key, and a quicksort does not keep the earlier order of equal items,
  // so entries of one subject may come out in any order among themselves.
  SetOnCompare(&CompareFach);
  Sort();
}
void TVELPlanEintragListe::SortTagKlasseZeit() {
  SetOnCompare(&CompareTagKlasseZeit);
  Sort();
}
void TVELPlanEintragListe::SortTagLehrerZeit() {
  // Day, new teachers, regular teachers and time follow the order in CompareTagLehrerZeit. Time
  // has to be compared apart from the day here, because the teachers stand between them.
  SortWithKeys(*this, &CompareTagLehrerZeit, [](TEntryKeys& A, TEntryKeys& B) {
    std::int32_t R = Sign(A.Tag(), B.Tag());
    if (R == 0) {
      R = CompareTexts(A.NeueLehrerCodes(), B.NeueLehrerCodes());
    }
    if (R == 0) {
      R = CompareTexts(A.LehrerCodes(), B.LehrerCodes());
    }
    return R != 0 ? R : Sign(A.Zeit(), B.Zeit());
  });
}
void TVELPlanEintragListe::SortVertreterDateTime() {
  SetOnCompare(&CompareVertreterZeit);
  Sort();
}
void TVELPlanEintragListe::SortAufsichtWochentagZeit() {
  // The handler stays installed after the sort, as with the other sorts here, so a later plain
  // Sort on the list repeats this order.
  SetOnCompare(&CompareAufsichtWochentagZeit);
  Sort();
}

} // namespace velora
