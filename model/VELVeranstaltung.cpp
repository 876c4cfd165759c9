/*
 * Implements the teaching event: its setters, the values derived from period, classes and plan,
 * its stored form, and its release from the plan. Events with the same block id are linked through
 * BlockNext into a ring, which SetBlockID and the release keep closed by way of the ring routines.
 * The event list orders events by block index and then by a text key that is read piece by piece.
 * InitProperties has to run before anything else, since the setters work on the lists it creates,
 * and FreeProperties detaches the event from the plan before those lists go.
 */
#include "model/VELVeranstaltung.h"

#include "foundation/TesselFormat.h"
#include "foundation/TesselLogs.h"
#include "foundation/TesselStrUtils.h"
#include "model/VELBlock.h"
#include "model/VELFach.h"
#include "model/VELFehlzeit.h"
#include "model/VELKalender.h"
#include "model/VELKlasse.h"
#include "model/VELLehrer.h"
#include "model/VELPeriode.h"
#include "model/VELPlan.h"
#include "model/VELRaum.h"
#include "model/VELRelease.h"
#include "model/VELRessource.h"
#include "model/VELRessourcenvorgabe.h"
#include "model/VELSchluessel.h"
#include "model/VELSchueler.h"
#include "model/VELStundentafel.h"
#include "model/VELTeam.h"
#include "model/VELZeitpraeferenz.h"
#include "model/VELZeitraum.h"

#include <algorithm>

namespace velora {

namespace {

// The separator depends on the text so far, not on the position: the codes "", "5a" and "" give
// "5a, ". TEventKeyReader repeats this exact rule, so a change here must be made there as well.
UString CodesOf(const TTesselDataList& AList) {
  UString Result;
  for (std::int32_t I = 0; I < AList.Count(); ++I) {
    const auto* const Item = dynamic_cast<const TVELStammobjekt*>(AList.GetItem(I));
    if (Item == nullptr) {
      continue;
    }
    if (!Result.empty()) {
      Result += u", ";
    }
    Result += Item->Kuerzel();
  }
  return Result;
}

// The event text: the subject's code with the course number when above 0,
// then the event's Extern text.
UString EventText(const TVELVeranstaltung& AnEvent) {
  UString Subject;
  if (AnEvent.Fach() != nullptr) {
    Subject = AnEvent.Fach()->Kuerzel();
    // The number follows the code without a blank: code "D" and course 2 give "D2", and with the
    // Extern text "x" the result is "D2 x".
    if (AnEvent.KursNr() > 0) {
      Subject += IntToStr(AnEvent.KursNr());
    }
  }
  return JoinNonEmpty(Subject, AnEvent.Extern(), u" ");
}

// Reads off CodesOf(Klassen) + EventText piece by piece, so that two keys
// compare ordinally as the joined strings do.
class TEventKeyReader {
public:
  // The reader keeps references to the event and its class list and views of their texts, so the
  // event must outlive it and stay unchanged while it is read.
  explicit TEventKeyReader(const TVELVeranstaltung& AnEvent) noexcept
      : FEvent(AnEvent), FClasses(AnEvent.Klassen()) {}

  // What is left of the current piece, the next pieces taken in until one
  // is not empty; empty at the end of the key.
  UStringView Rest() {
    // A step may yield an empty piece or none at all, hence a loop and not a single call. The
    // position is then still at the end of the old piece, which makes the loop go on to the next
    // step.
    while (FPos >= FPiece.size()) {
      if (!NextPiece()) {
        return {};
      }
    }
    return FPiece.substr(FPos);
  }
  // The count must not exceed the length of the last Rest.
  void Skip(std::size_t ACount) noexcept { FPos += ACount; }

private:
  enum class TStep : std::uint8_t { Codes, Subject, Course, Space, Extern, Done };

  void Take(UStringView APiece) noexcept {
    FPiece = APiece;
    FPos = 0;
  }

  // Moves on by one step or one class code; true means "look again", not that there is text. False
  // comes only after the Extern text, when the key is used up.
  bool NextPiece() {
    switch (FStep) {
    case TStep::Codes:
      // The code whose separator was handed out by the previous call. Separator and code are two
      // pieces, because no joined string is built.
      if (FCodeDue) {
        FCodeDue = false;
        Take(FPendingCode);
        return true;
      }
      while (FClass < FClasses.Count()) {
        // The class list gives classes only (its GetItem raises for anything
        // else): no class test is left to make.
        const TVELStammobjekt* const Item = FClasses.GetItem(FClass++);
        if (Item == nullptr) {
          continue;
        }
        if (!FCodesEmpty) {
          // The separator goes before every code once the codes so far are
          // not empty, even before an empty one.
          FCodeDue = true;
          FPendingCode = Item->Kuerzel();
          Take(u", ");
          return true;
        }
        // Stays true while the codes are empty, so a leading empty code brings no separator, as in
        // CodesOf.
        FCodesEmpty = Item->Kuerzel().empty();
        Take(Item->Kuerzel());
        return true;
      }
      FStep = TStep::Subject;
      return true;
    case TStep::Subject:
      FStep = TStep::Course;
      if (FEvent.Fach() != nullptr) {
        FSubjectEmpty = FEvent.Fach()->Kuerzel().empty();
        Take(FEvent.Fach()->Kuerzel());
      }
      return true;
    case TStep::Course:
      FStep = TStep::Space;
      if (FEvent.Fach() != nullptr && FEvent.KursNr() > 0) {
        std::uint32_t Value = static_cast<std::uint32_t>(FEvent.KursNr());
        std::size_t Start = sizeof(FDigits) / sizeof(FDigits[0]);
        // The digits are written from the end of the buffer backwards: 305 puts "5", then "0",
        // then "3" in front. Ten digits are the most a 32-bit number needs, so twelve places
        // suffice.
        do {
          FDigits[--Start] = static_cast<char16_t>(u'0' + Value % 10);
          Value /= 10;
        } while (Value != 0);
        // A course number makes the subject part non-empty even when the subject's code is empty,
        // so the blank before the Extern text is due.
        FSubjectEmpty = false;
        Take(UStringView(FDigits + Start, sizeof(FDigits) / sizeof(FDigits[0]) - Start));
      }
      return true;
    case TStep::Space:
      FStep = TStep::Extern;
      // The rule of JoinNonEmpty in EventText: the blank appears only between two non-empty parts.
      if (!FSubjectEmpty && !FEvent.Extern().empty()) {
        Take(u" ");
      }
      return true;
    case TStep::Extern:
      FStep = TStep::Done;
      Take(FEvent.Extern());
      return true;
    case TStep::Done:
      return false;
    }
    return false;
  }

  const TVELVeranstaltung& FEvent;
  const TVELKlassenliste& FClasses;
  // A view into the event's texts, a literal or FDigits, never a text of its own.
  UStringView FPiece;
  std::size_t FPos = 0;
  std::int32_t FClass = 0;
  TStep FStep = TStep::Codes;
  bool FCodesEmpty = true;
  bool FCodeDue = false;
  bool FSubjectEmpty = true;
  UStringView FPendingCode;
  // Holds the course number while FPiece points into it; a copied reader would go on viewing the
  // buffer of the original.
  char16_t FDigits[12] = {};
};

// Nil when the event's owner is not an event list; the callers then work without neighbours.
TVELVeranstaltungsliste* ListOf(const TVELVeranstaltung& AnEvent) {
  return dynamic_cast<TVELVeranstaltungsliste*>(AnEvent.Owner());
}

void LogRingRepair(const TVELVeranstaltung& AnEvent) {
  LogManager().AddEntry(TTesselLogEventType::letWarning,
                        Format(LoadResString(SVELBlockRingRepaired), {AnEvent.DisplayName()}),
                        VELModelLogNamespace);
}

// The ring member whose BlockNext is AnEvent, walking from AnEvent's
// BlockNext at most ACount steps; nil when the walk meets nil or gives up.
TVELVeranstaltung* RingPredecessor(const TVELVeranstaltung& AnEvent, std::int32_t ACount) {
  TVELVeranstaltung* Member = AnEvent.BlockNext();
  // The limit ends a walk caught in a loop that does not contain the event. In a ring A, B, C the
  // predecessor of A is found at the second member visited, C; an event that points to itself is
  // its own predecessor.
  for (std::int32_t Step = 0; Member != nullptr && Step < ACount; ++Step) {
    if (Member->BlockNext() == &AnEvent) {
      return Member;
    }
    Member = Member->BlockNext();
  }
  return nullptr;
}

// Every event of the list whose BlockNext is AnEvent gets ANext.
void LinkPredecessors(const TVELVeranstaltungsliste* AnEvents, const TVELVeranstaltung& AnEvent,
                      TVELVeranstaltung* ANext) {
  if (AnEvents == nullptr) {
    return;
  }
  for (std::int32_t I = 0; I < AnEvents->Count(); ++I) {
    TVELVeranstaltung* const Other = AnEvents->GetVeranstaltung(I);
    // The search goes on after a hit, because in a damaged ring several events may point to the
    // same one. The event's own link is left to the caller.
    if (Other != &AnEvent && Other->BlockNext() == &AnEvent) {
      Other->SetBlockNext(ANext);
    }
  }
}

} // namespace

// --- Block rings ----------------------------------------------------------------------------

std::int32_t FindBlockVeranstaltung(const TVELVeranstaltungsliste& AEvents, UStringView ABlockID) {
  // The empty id means "no block". Without this test all events outside blocks would count as
  // members of one block.
  if (ABlockID.empty()) {
    return -1;
  }
  for (std::int32_t I = 0; I < AEvents.Count(); ++I) {
    if (AEvents.GetVeranstaltung(I)->BlockID() == ABlockID) {
      return I;
    }
  }
  return -1;
}

// Changes the links alone; the caller sets the block id afterwards. Taking B out of the ring A, B,
// C links A to C. Taking B out of a ring of two leaves A pointing to itself, which is one of the
// two forms of a block with a single event; the other is a nil link.
void MoveToBlockRing(TVELVeranstaltung& AnEvent, UStringView ANewBlockID) {
  TVELVeranstaltungsliste* const Events = ListOf(AnEvent);
  // No ring within the list has more members than the list has events, so this bounds the walks.
  const std::int32_t Bound = Events != nullptr ? Events->Count() : 1;
  // Out of the old ring.
  if (TVELVeranstaltung* const Next = AnEvent.BlockNext(); Next != nullptr && Next != &AnEvent) {
    if (TVELVeranstaltung* const Before = RingPredecessor(AnEvent, Bound)) {
      Before->SetBlockNext(Next);
    } else {
      // The ring does not come back: whatever points to the event is linked
      // past it.
      LogRingRepair(AnEvent);
      LinkPredecessors(Events, AnEvent, Next);
    }
  }
  // Into the new one, before its first event.
  const std::int32_t Index =
      Events != nullptr ? FindBlockVeranstaltung(*Events, ANewBlockID) : std::int32_t{-1};
  TVELVeranstaltung* const First = Index >= 0 ? Events->GetVeranstaltung(Index) : nullptr;
  // No other event carries the new id, or the id is empty: the event stands alone with a nil link.
  if (First == nullptr || First == &AnEvent) {
    AnEvent.SetBlockNext(nullptr);
    return;
  }
  // Inserting before the first event means finding the last one, whose link leads back to the
  // first. A first event that points to itself is its own predecessor.
  TVELVeranstaltung* Before = First->BlockNext() == First ? First : RingPredecessor(*First, Bound);
  if (Before == nullptr) {
    // A ring that does not return to its first event, or a first event
    // outside any ring: the ring is closed through the event. A first event
    // that is alone in its block (nil, as it joined) is no broken ring.
    if (First->BlockNext() != nullptr) {
      LogRingRepair(*First);
    }
    Before = First;
    // Prefers an event that already points to the first one, so that its link is redirected and
    // not left as a second way in. The moved event is passed over, as its link still has the old
    // value here.
    for (std::int32_t I = 0; I < Events->Count(); ++I) {
      TVELVeranstaltung* const Other = Events->GetVeranstaltung(I);
      if (Other != &AnEvent && Other->BlockNext() == First) {
        Before = Other;
        break;
      }
    }
  }
  // With a single first event F, the event points to F and F to the event: a ring of two.
  AnEvent.SetBlockNext(First);
  Before->SetBlockNext(&AnEvent);
}

// --- TVELVeranstaltungsliste ----------------------------------------------------------------

TVELVeranstaltung* TVELVeranstaltungsliste::GetVeranstaltung(std::int32_t Index) const {
  return VELCheckedItem<TVELVeranstaltung>(TTesselDataList::GetItem(Index));
}

const TTesselDataClass& TVELVeranstaltungsliste::ItemDataClass() const noexcept {
  return TVELVeranstaltung::StaticDataClass();
}

UString TVELVeranstaltungsliste::GetListDisplayName() const {
  return u"Liste der Veranstaltungen";
}

std::int32_t TVELVeranstaltungsliste::CompareItems(const TVELVeranstaltung& AnItem1,
                                                   const TVELVeranstaltung& AnItem2) {
  // Computed in 64 bits, since the difference of two 32-bit indexes may not fit 32 bits:
  // 2147483647 minus -1 would overflow.
  const std::int64_t Difference =
      static_cast<std::int64_t>(AnItem1.BlockIndex()) - AnItem2.BlockIndex();
  if (Difference != 0) {
    return Difference < 0 ? -1 : 1;
  }
  // The keys (class codes, then the event text) are compared as they are
  // read off, without building them: the sorted lists' order check compares
  // every neighbour pair.
  TEventKeyReader Key1(AnItem1);
  TEventKeyReader Key2(AnItem2);
  // The pieces of the two keys need not end at the same place, so each round compares the length
  // both have left and moves both on by it. With "5a" and "D" against "5a", ", " and "5b", the
  // first round finds "5a" equal and the second compares "D" with ",".
  for (;;) {
    const UStringView Rest1 = Key1.Rest();
    const UStringView Rest2 = Key2.Rest();
    // Rest is empty only at the end of a key, so here one key is a beginning of the other and the
    // shorter one sorts first. Two different events with the same index and key compare as 0.
    if (Rest1.empty() || Rest2.empty()) {
      return Rest1.empty() ? (Rest2.empty() ? 0 : -1) : 1;
    }
    const std::size_t Common = std::min(Rest1.size(), Rest2.size());
    const int Result = Rest1.substr(0, Common).compare(Rest2.substr(0, Common));
    if (Result != 0) {
      return Result < 0 ? -1 : 1;
    }
    Key1.Skip(Common);
    Key2.Skip(Common);
  }
}

// The list hands over untyped objects, so the classes are tested first; a nil object or one of
// another class counts as equal to its neighbour.
void TVELVeranstaltungsliste::InstallComparer() {
  SetOnCompare([](TTesselAbstractList*, TTesselObject* A, TTesselObject* B, std::int32_t& Result) {
    const auto* const E1 = dynamic_cast<const TVELVeranstaltung*>(A);
    const auto* const E2 = dynamic_cast<const TVELVeranstaltung*>(B);
    Result = E1 != nullptr && E2 != nullptr ? CompareItems(*E1, *E2) : 0;
  });
}

// --- TVELVeranstaltung: lists -------------------------------------------------------------------

void TVELVeranstaltung::SetKlassen(const TTesselDataList& AList) {
  // Must come before the assignment: it needs the old list next to the new one, and afterwards the
  // old members would be gone. SetLehrer keeps the same order.
  ReplacePlanobjektReferences(this, *FKlassen, AList);
  VELAssignList(*FKlassen, AList);
  // The molecules of the event's lessons take the new classes in.
  if (TVELPlan* const OwnPlan = Plan();
      OwnPlan != nullptr && OwnPlan->MoleculesOrNil() != nullptr) {
    // Runs after the assignment, so that the update sees the new classes. A plan that has no
    // molecules is left alone.
    OwnPlan->Molecules().Update(*this);
  }
}

void TVELVeranstaltung::SetLehrer(const TTesselDataList& AList) {
  ReplacePlanobjektReferences(this, *FLehrer, AList);
  VELAssignList(*FLehrer, AList);
}

// The list setters from here on pass the list to VELAssignList and exchange no references
// themselves; among the setters, those for classes, teachers and subject do that.
void TVELVeranstaltung::SetTermine(const TTesselDataList& AList) {
  VELAssignList(*FTermine, AList);
}

void TVELVeranstaltung::SetJoker(const TTesselDataList& AList) {
  VELAssignList(*FJoker, AList);
}

void TVELVeranstaltung::SetRaeume(const TTesselDataList& AList) {
  VELAssignList(*FRaeume, AList);
}

void TVELVeranstaltung::SetRessourcen(const TTesselDataList& AList) {
  VELAssignList(*FRessourcen, AList);
}

void TVELVeranstaltung::SetSchueler(const TTesselDataList& AList) {
  VELAssignList(*FSchueler, AList);
}

void TVELVeranstaltung::SetRessourcenvorgaben(const TTesselDataList& AList) {
  VELAssignList(*FRessourcenvorgaben, AList);
}

void TVELVeranstaltung::SetZeitpraeferenzen(const TTesselDataList& AList) {
  VELAssignList(*FZeitpraeferenzen, AList);
}

// Copies into the array the event already has; the caller keeps its own.
void TVELVeranstaltung::SetJahresverteilung(const TTesselIntegerArray& AnArray) {
  FJahresverteilung->Assign(&AnArray);
}

// --- TVELVeranstaltung: values ------------------------------------------------------------------

void TVELVeranstaltung::SetDoppelstundenMin(std::int32_t AValue) {
  VELSetValue(*this, FDoppelstundenMin, AValue);
}

void TVELVeranstaltung::SetDoppelstundenMax(std::int32_t AValue) {
  VELSetValue(*this, FDoppelstundenMax, AValue);
}

void TVELVeranstaltung::SetBand(std::int32_t AValue) {
  VELSetValue(*this, FBand, AValue);
}

void TVELVeranstaltung::SetBlock(TVELBlock* AValue) {
  VELSetValue(*this, FBlock, AValue);
}

void TVELVeranstaltung::SetBlockID(UStringView AValue) {
  if (FBlockID == AValue) {
    return;
  }
  // The ring is changed while FBlockID still has the old value. With the new id already set, the
  // search for the block's first event could find this event itself, and it would be left alone
  // instead of joining. An empty value takes the event out of its block.
  MoveToBlockRing(*this, AValue);
  FBlockID = UString(AValue);
  Change();
}

// Sets the id without touching any ring. The caller has to see to it that the BlockNext links fit
// the id.
void TVELVeranstaltung::SetBlockIdent(UStringView AValue) {
  VELSetText(*this, FBlockID, AValue);
}

void TVELVeranstaltung::SetBlockIndex(std::int32_t AValue) {
  VELSetValue(*this, FBlockIndex, AValue);
}

// Sets this one link only. Keeping the ring closed is up to the caller, as in MoveToBlockRing,
// which always changes the neighbours too.
void TVELVeranstaltung::SetBlockNext(TVELVeranstaltung* AValue) {
  VELSetValue(*this, FBlockNext, AValue);
}

void TVELVeranstaltung::SetReoccur(bool AValue) {
  VELSetValue(*this, FReoccur, AValue);
}

void TVELVeranstaltung::SetInfo(UStringView AValue) {
  VELSetText(*this, FInfo, AValue);
}

void TVELVeranstaltung::SetPeriode(TVELPeriode* AValue) {
  if (FPeriode == AValue) {
    return;
  }
  FPeriode = AValue;
  // The weeks are copied at this moment. Clearing the period later keeps the weeks of the last
  // one, so the event does not fall back to its earlier weeks.
  if (AValue != nullptr) {
    FWochen = AValue->Wochen();
  }
  Change();
}

void TVELVeranstaltung::SetBemerkung(UStringView AValue) {
  VELSetText(*this, FBemerkung, AValue);
}

void TVELVeranstaltung::SetFach(TVELFach* AValue) {
  if (FFach == AValue) {
    return;
  }
  // The old subject is still in FFach here, which lets the reference move from the old subject to
  // the new one.
  ReplacePlanobjektReference(this, FFach, AValue);
  FFach = AValue;
  Change();
}

void TVELVeranstaltung::SetGruppe(UStringView AValue) {
  VELSetText(*this, FGruppe, AValue);
}

void TVELVeranstaltung::SetSchiene(std::int32_t AValue) {
  VELSetValue(*this, FSchiene, AValue);
}

void TVELVeranstaltung::SetWochen(TVELWeeks AValue) {
  VELSetValue(*this, FWochen, AValue);
}

void TVELVeranstaltung::SetAttribute(UStringView AValue) {
  VELSetText(*this, FAttribute, AValue);
}

// With the attribute set and a period given, the period's factor hides the stored one, which
// SetKlassenfaktor still changes. Without a period the stored factor counts even when the
// attribute is set.
float TVELVeranstaltung::Klassenfaktor() const noexcept {
  if (Veranstaltungsattribute().Contains(TVELVeranstaltungsattribut::vmFaktorAutomBerechnen) &&
      FPeriode != nullptr) {
    return FPeriode->Faktor();
  }
  return FKlassenfaktor;
}

void TVELVeranstaltung::SetKlassenfaktor(float AValue) {
  VELSetValue(*this, FKlassenfaktor, AValue);
}

// Goes through Klassenfaktor and not its field, so both rules combine. With both attributes set,
// as in a new event, and a period of factor 0.5, class and teacher factor are both 0.5 although
// both fields hold 1.0.
float TVELVeranstaltung::Lehrerfaktor() const noexcept {
  if (Veranstaltungsattribute().Contains(TVELVeranstaltungsattribut::vmGleicherFaktor)) {
    return Klassenfaktor();
  }
  return FLehrerfaktor;
}

void TVELVeranstaltung::SetLehrerfaktor(float AValue) {
  VELSetValue(*this, FLehrerfaktor, AValue);
}

void TVELVeranstaltung::SetEckStdPosition(TVELEckStdPosition AValue) {
  VELSetValue(*this, FEckStdPosition, AValue);
}

// Negative numbers raise before anything changes; 0 stands for no course number. Assign writes the
// field past this check.
void TVELVeranstaltung::SetKursNr(std::int32_t AValue) {
  if (AValue < 0) {
    throw EArgumentOutOfRangeException(SArgumentOutOfRange);
  }
  VELSetValue(*this, FKursNr, AValue);
}

void TVELVeranstaltung::SetDifferenzierung(UStringView AValue) {
  VELSetText(*this, FDifferenzierung, AValue);
}

void TVELVeranstaltung::SetEigeneKategorie(TVELVeranstaltungskategorie* AValue) {
  VELSetValue(*this, FEigeneKategorie, AValue);
}

void TVELVeranstaltung::SetMerkmal(TVELVeranstaltungsmerkmal* AValue) {
  VELSetValue(*this, FMerkmal, AValue);
}

void TVELVeranstaltung::SetUnterrichtsart(TVELUnterrichtsart* AValue) {
  if (FUnterrichtsart == AValue) {
    return;
  }
  // The course selections of the event's students for its subject follow.
  for (std::int32_t S = 0; S < FSchueler->Count(); ++S) {
    const TVELKurswahlliste& Kurswahlen = FSchueler->GetItem(S)->Kurswahlen();
    for (std::int32_t K = 0; K < Kurswahlen.Count(); ++K) {
      TVELKurswahl* const Kurswahl = Kurswahlen.GetItem(K);
      // Compares with the old lesson type, so FUnterrichtsart may be overwritten only after the
      // loop. Selections of the same subject with another lesson type keep theirs.
      if (Kurswahl->Fach() == FFach && Kurswahl->Unterrichtsart() == FUnterrichtsart) {
        Kurswahl->SetUnterrichtsart(AValue);
      }
    }
  }
  FUnterrichtsart = AValue;
  Change();
}

void TVELVeranstaltung::SetUnterrichtsform(TVELUnterrichtsform* AValue) {
  VELSetValue(*this, FUnterrichtsform, AValue);
}

void TVELVeranstaltung::SetVeranstaltungsattribute(TVELVeranstaltungsattribute AValue) {
  // The attributes are kept as their bits, the form in which the stored row reads and writes them.
  VELSetValue(*this, FVeranstaltungsattribute, AValue.Bits());
}

void TVELVeranstaltung::SetVeranstaltungsNr(UStringView AValue) {
  VELSetText(*this, FVeranstaltungsNr, AValue);
}

void TVELVeranstaltung::SetLink(UStringView AValue) {
  VELSetText(*this, FLink, AValue);
}

void TVELVeranstaltung::SetExtern(UStringView AValue) {
  VELSetText(*this, FExtern, AValue);
}

void TVELVeranstaltung::SetIntern(UStringView AValue) {
  VELSetText(*this, FIntern, AValue);
}

void TVELVeranstaltung::SetMaxSchuelerAnzahl(std::int32_t AValue) {
  VELSetValue(*this, FMaxSchuelerAnzahl, AValue);
}

void TVELVeranstaltung::SetMinSchuelerAnzahl(std::int32_t AValue) {
  VELSetValue(*this, FMinSchuelerAnzahl, AValue);
}

void TVELVeranstaltung::SetRaum(UStringView AValue) {
  VELSetText(*this, FRaum, AValue);
}

void TVELVeranstaltung::SetRaumtyp(TVELRaumtyp* AValue) {
  VELSetValue(*this, FRaumtyp, AValue);
}

void TVELVeranstaltung::SetSchulform(TVELSchulform* AValue) {
  VELSetValue(*this, FSchulform, AValue);
}

void TVELVeranstaltung::SetSchuelerAnzahl(std::int32_t AValue) {
  VELSetValue(*this, FSchuelerAnzahl, AValue);
}

void TVELVeranstaltung::SetMyFachfolge(std::int32_t AValue) {
  VELSetValue(*this, FMyFachfolge, AValue);
}

void TVELVeranstaltung::SetFachstatus(TVELFachstatus* AValue) {
  VELSetValue(*this, FFachstatus, AValue);
}

void TVELVeranstaltung::SetFachschwerpunkt(TVELFachschwerpunkt* AValue) {
  VELSetValue(*this, FFachschwerpunkt, AValue);
}

void TVELVeranstaltung::SetZeitraum(TVELZeitraum* AValue) {
  VELSetValue(*this, FZeitraum, AValue);
}

void TVELVeranstaltung::SetTagesposition(TVELTagesposition AValue) {
  VELSetValue(*this, FTagesposition, AValue);
}

void TVELVeranstaltung::SetGueltigeTage(TVELDays AValue) {
  VELSetValue(*this, FGueltigeTage, AValue);
}

void TVELVeranstaltung::SetGueltigVon(TVELDate AValue) {
  VELSetValue(*this, FGueltigVon, AValue);
}

void TVELVeranstaltung::SetGueltigBis(TVELDate AValue) {
  VELSetValue(*this, FGueltigBis, AValue);
}

void TVELVeranstaltung::SetProvider(std::uint16_t AValue) {
  VELSetValue(*this, FProvider, AValue);
}

// --- TVELVeranstaltung: derived -----------------------------------------------------------------

TVELWeeks TVELVeranstaltung::Weeks() const noexcept {
  const TVELWeeks Result = FPeriode != nullptr ? FPeriode->Wochen() : FWochen;
  return Result.IsEmpty() ? TVELWeeks::All() : Result;
}

// The first class decides, also when it has no time frame; the plan's default is used only for an
// event without classes.
TVELZeitrahmen* TVELVeranstaltung::Zeitrahmen() const noexcept {
  if (!FKlassen->IsEmpty()) {
    return FKlassen->GetItem(0)->Timeframe();
  }
  const TVELPlan* const OwnPlan = Plan();
  return OwnPlan != nullptr ? OwnPlan->DefaultZeitrahmen() : nullptr;
}

// The room named in FRaum wins over the room list. When a name is set but there is no plan or the
// plan has no contents, the result is nil and not the first room of the list.
TVELRaum* TVELVeranstaltung::DefaultRoom() const {
  if (IgnoreRoom()) {
    return nullptr;
  }
  if (FRaum.empty()) {
    return FRaeume->IsEmpty() ? nullptr : FRaeume->GetItem(0);
  }
  const TVELPlan* const OwnPlan = Plan();
  if (OwnPlan == nullptr || !OwnPlan->HasContents()) {
    return nullptr;
  }
  return static_cast<TVELRaum*>(OwnPlan->Raeume().Find(FRaum, false, true, nullptr));
}

// The block is looked up by id in the given list, not taken from FBlock. The event's own band
// serves when it has no id or the list has no such block.
std::int32_t TVELVeranstaltung::GetBlockBand(const TVELBlockliste& ABlocks) const {
  if (!FBlockID.empty()) {
    if (const TVELBlock* const Found = ABlocks.FindBlock(FBlockID)) {
      return Found->Band();
    }
  }
  return FBand;
}

TVELVeranstaltungskategorie* TVELVeranstaltung::Kategorie() const {
  if (!FKlassen->IsEmpty()) {
    if (const TVELStundentafel* const Table = FKlassen->GetItem(0)->Stundentafel()) {
      const TVELStundentafelEintragsliste& Entries = Table->Eintraege();
      for (std::int32_t I = 0; I < Entries.Count(); ++I) {
        const TVELStundentafelEintrag* const Entry = Entries.GetItem(I);
        // Subject, form and type must all be the same objects; two nil values match as well.
        if (Entry->Fach() == FFach && Entry->Unterrichtsform() == FUnterrichtsform &&
            Entry->Unterrichtsart() == FUnterrichtsart) {
          if (Entry->Veranstaltungskategorie() != nullptr) {
            return Entry->Veranstaltungskategorie();
          }
          // The first matching entry is the last one looked at. If it has no category, the event's
          // own is used, even when a later entry would match too.
          break;
        }
      }
    }
  }
  return FEigeneKategorie;
}

std::int32_t TVELVeranstaltung::Fachfolge() const noexcept {
  // 0 means that the event has no order of its own and takes its subject's.
  if (FMyFachfolge != 0 || FFach == nullptr) {
    return FMyFachfolge;
  }
  return FFach->Fachfolge();
}

void TVELVeranstaltung::Clear(TTesselDataList& AValues) {
  // The references are removed while the list still names its members; after Clear there would be
  // nothing left to go through.
  RemovePlanobjektReferences(this, &AValues);
  AValues.Clear();
}

void TVELVeranstaltung::ClearRoom(TVELPlanobjekt* AValue) {
  RemovePlanobjektReference(this, AValue);
  FRaeume->Remove(AValue);
}

// Drops the reference and the list entry together, as ClearRoom does for a room, so that neither
// side keeps naming the other.
void TVELVeranstaltung::ClearTeacher(TVELPlanobjekt* AValue) {
  RemovePlanobjektReference(this, AValue);
  FLehrer->Remove(AValue);
}

// --- TVELVeranstaltung: object ------------------------------------------------------------------

void TVELVeranstaltung::Assign(const TTesselObject* AnObject) {
  if (AnObject == nullptr || !AnObject->Is<TVELVeranstaltung>()) {
    return;
  }
  const auto* const S = static_cast<const TVELVeranstaltung*>(AnObject);
  SetTermine(*S->FTermine);
  SetBand(S->FBand);
  SetBlock(S->FBlock);
  SetBlockNext(S->FBlockNext);
  SetBlockIndex(S->FBlockIndex);
  SetDoppelstundenMin(S->FDoppelstundenMin);
  SetDoppelstundenMax(S->FDoppelstundenMax);
  SetReoccur(S->FReoccur);
  SetKlassen(*S->FKlassen);
  SetInfo(S->FInfo);
  SetJahresverteilung(*S->FJahresverteilung);
  // Has to come before SetWochen below: setting a period overwrites the weeks with the period's,
  // and the source's own weeks would be lost.
  SetPeriode(S->FPeriode);
  SetBemerkung(S->FBemerkung);
  SetFach(S->FFach);
  SetGruppe(S->FGruppe);
  SetLehrer(*S->FLehrer);
  SetSchiene(S->FSchiene);
  SetWochen(S->FWochen);
  SetAttribute(S->FAttribute);
  SetDifferenzierung(S->FDifferenzierung);
  SetEckStdPosition(S->FEckStdPosition);
  SetMyFachfolge(S->FMyFachfolge);
  SetFachstatus(S->FFachstatus);
  SetFachschwerpunkt(S->FFachschwerpunkt);
  SetGueltigeTage(S->FGueltigeTage);
  SetGueltigVon(S->FGueltigVon);
  SetGueltigBis(S->FGueltigBis);
  SetLink(S->FLink);
  SetExtern(S->FExtern);
  SetIntern(S->FIntern);
  SetEigeneKategorie(S->FEigeneKategorie);
  // Takes the factor in effect, not the stored one: a source with a stored 1.0 and a period factor
  // of 0.5 gives this event a stored 0.5. The teacher factor is taken the same way.
  SetKlassenfaktor(S->Klassenfaktor());
  // The source's number as it is (an old file's -1 included).
  VELSetValue(*this, FKursNr, S->FKursNr);
  SetLehrerfaktor(S->Lehrerfaktor());
  SetMaxSchuelerAnzahl(S->FMaxSchuelerAnzahl);
  SetMerkmal(S->FMerkmal);
  SetMinSchuelerAnzahl(S->FMinSchuelerAnzahl);
  SetProvider(S->FProvider);
  SetRaum(S->FRaum);
  SetRaumtyp(S->FRaumtyp);
  SetRaeume(*S->FRaeume);
  SetJoker(*S->FJoker);
  SetRessourcen(*S->FRessourcen);
  SetRessourcenvorgaben(*S->FRessourcenvorgaben);
  SetSchueler(*S->FSchueler);
  SetSchuelerAnzahl(S->FSchuelerAnzahl);
  SetSchulform(S->FSchulform);
  // Comes after SetFach and SetSchueler, so the course selections that follow the change are those
  // of the newly assigned students for the new subject.
  SetUnterrichtsart(S->FUnterrichtsart);
  SetUnterrichtsform(S->FUnterrichtsform);
  SetVeranstaltungsattribute(S->Veranstaltungsattribute());
  SetVeranstaltungsNr(S->FVeranstaltungsNr);
  SetZeitpraeferenzen(*S->FZeitpraeferenzen);
  SetZeitraum(S->FZeitraum);
  SetTagesposition(S->FTagesposition);
}

// For classes 5a and 5b, subject D, course 2 and Extern "x" the text after the class name and
// colon is "5a, 5b, D2 x". The sort key, by contrast, has no separator between the classes and the
// event text.
UString TVELVeranstaltung::GetDisplayName() const {
  return LoadResString(SVELVeranstaltungClassName) + u": " +
         JoinNonEmpty(CodesOf(*FKlassen), EventText(*this), u", ");
}

void TVELVeranstaltung::StoreWeeks(TVELVeranstaltung& Self, TTesselDataProperties& P,
                                   const TVELStoredRow<TVELVeranstaltung>& Row) {
  if (P.IsReading()) {
    // A form without the tag gives the empty text and so the empty set, which Weeks reads as all
    // weeks. Written are the event's own weeks, not those of its period.
    Self.FWochen = TextToWeeks(P.Reader()->ReadString(Row.Tag, u""));
  } else {
    P.Writer()->WriteString(Row.Tag, WeeksToText(Self.FWochen));
  }
}

void TVELVeranstaltung::StoreProvider(TVELVeranstaltung& Self, TTesselDataProperties& P,
                                      const TVELStoredRow<TVELVeranstaltung>& Row) {
  if (P.IsReading()) {
    // The current value is passed as the default, which is what keeps it when the tag is absent.
    Self.FProvider = P.Reader()->ReadWord(Row.Tag, Self.FProvider);
  } else {
    P.Writer()->WriteWord(Row.Tag, Self.FProvider);
  }
}

void TVELVeranstaltung::StoreGueltigeTage(TVELVeranstaltung& Self, TTesselDataProperties& P,
                                          const TVELStoredRow<TVELVeranstaltung>& Row) {
  if (P.IsReading()) {
    const std::uint8_t Bits = P.Reader()->ReadByte(Row.Tag, 0);
    TVELDays Days;
    // Bit n is the day of ordinal n, so 6 (bits 1 and 2) gives Monday and Tuesday. Bit 0,
    // velNoDay, is carried over as well, so that writing gives back the byte that was read.
    for (unsigned Bit = 0; Bit < 8; ++Bit) {
      if (((Bits >> Bit) & 1u) != 0) {
        Days.Include(static_cast<TVELDay>(Bit));
      }
    }
    Self.FGueltigeTage = Days;
  } else {
    P.Writer()->WriteByte(Row.Tag, Self.FGueltigeTage.Bits(), 0);
  }
}

void TVELVeranstaltung::DefineDataProperties(TTesselDataProperties& P) {
  inherited::DefineDataProperties(P);
  using R = TVELStoredRows<TVELVeranstaltung>;
  using V = TVELVeranstaltung;
  constexpr TVELStoredMode UnlessDefault = TVELStoredMode::smUnlessDefault;
  constexpr TVELStoredMode Always = TVELStoredMode::smAlways;
  // The tags are part of the stored format: renaming one cuts off existing data. The defaults
  // given for Reoccur, ClassFactor and TeacherFactor are the values InitProperties sets; change
  // them in both places or in neither.
  static constexpr TVELStoredRow<TVELVeranstaltung> Rows[] = {
      R::DataList<&V::FTermine>(u"Times"),
      R::LongInt<&V::FDoppelstundenMin>(u"DoubleBlocksMin"),
      R::LongInt<&V::FDoppelstundenMax>(u"DoubleBlocksMax"),
      R::LongInt<&V::FBand>(u"Band"),
      R::DataObjectRef<&V::FBlock>(u"Block"),
      R::String<&V::FBlockID>(u"BlockID"),
      R::LongInt<&V::FBlockIndex>(u"BlockIndex"),
      R::DataObjectRef<&V::FBlockNext>(u"BlockNext"),
      R::Boolean<&V::FReoccur>(u"Reoccur", UnlessDefault, true),
      R::DataList<&V::FKlassen>(u"Classes"),
      R::String<&V::FInfo>(u"Title"),
      // Always written; a form without it empties the array.
      R::IntegerArray<&V::FJahresverteilung>(u"WeeklyLessons"),
      R::DataObjectRef<&V::FPeriode>(u"Period"),
      R::String<&V::FBemerkung>(u"Comments"),
      R::DataObjectRef<&V::FFach>(u"Subject"),
      R::String<&V::FGruppe>(u"Group"),
      R::DataList<&V::FLehrer>(u"Teacher"),
      R::LongInt<&V::FSchiene>(u"Focus"),
      R::Hook(u"Weeks", TVELValueKind::vkString, &V::StoreWeeks),
      R::String<&V::FAttribute>(u"Attributes"),
      R::Single<&V::FKlassenfaktor>(u"ClassFactor", UnlessDefault, 1.0f),
      R::Byte<&V::FEckStdPosition>(u"BasicHourItem", Always),
      R::LongInt<&V::FKursNr>(u"CourseNo"),
      R::String<&V::FDifferenzierung>(u"Differentiation"),
      R::DataObjectRef<&V::FEigeneKategorie>(u"Category"),
      R::DataObjectRef<&V::FMerkmal>(u"Feature"),
      R::DataObjectRef<&V::FUnterrichtsart>(u"LessonType"),
      R::DataObjectRef<&V::FUnterrichtsform>(u"LessonForm"),
      R::Word<&V::FVeranstaltungsattribute>(u"EventAttributes"),
      R::String<&V::FVeranstaltungsNr>(u"EventNo"),
      R::String<&V::FLink>(u"Href"),
      R::String<&V::FExtern>(u"External"),
      R::String<&V::FIntern>(u"Internal"),
      R::LongInt<&V::FMaxSchuelerAnzahl>(u"MaxStudentsCount"),
      R::LongInt<&V::FMinSchuelerAnzahl>(u"MinStudentsCount"),
      R::DataList<&V::FRaeume>(u"Rooms"),
      R::DataList<&V::FJoker>(u"Wildcard"),
      R::DataList<&V::FRessourcen>(u"Resources"),
      R::DataList<&V::FRessourcenvorgaben>(u"SpecifiedResources"),
      R::String<&V::FRaum>(u"Room"),
      R::DataObjectRef<&V::FRaumtyp>(u"RoomType"),
      R::DataList<&V::FSchueler>(u"Student"),
      R::DataObjectRef<&V::FSchulform>(u"SchoolType"),
      R::LongInt<&V::FSchuelerAnzahl>(u"StudentsCount"),
      R::LongInt<&V::FMyFachfolge>(u"SubjectOrder"),
      R::DataObjectRef<&V::FFachstatus>(u"SubjectStatus"),
      R::DataObjectRef<&V::FFachschwerpunkt>(u"SubjectTopicArea"),
      R::Single<&V::FLehrerfaktor>(u"TeacherFactor", UnlessDefault, 1.0f),
      R::DataList<&V::FZeitpraeferenzen>(u"TimePreferences"),
      R::DataObjectRef<&V::FZeitraum>(u"TimeWindow"),
      R::Byte<&V::FTagesposition>(u"DayPos", Always),
      R::Hook(u"DaysValid", TVELValueKind::vkByte, &V::StoreGueltigeTage),
      R::DateTime<&V::FGueltigVon>(u"ValidFrom"),
      R::DateTime<&V::FGueltigBis>(u"ValidTo"),
      // Always written; a form without it keeps the current value.
      R::Hook(u"Provider", TVELValueKind::vkWord, &V::StoreProvider),
  };
  VELStoreRows(*this, P, Rows);
}

void TVELVeranstaltung::ReadProperties(TTesselDataObjectReader& AReader) {
  // Comes first, because the corrections below test the attributes and the course number just
  // read.
  inherited::ReadProperties(AReader);
  const TTesselDataStorage* const ReadInto = AReader.Storage();
  const auto* const Model = dynamic_cast<const TVELDataStorage*>(ReadInto);
  // A storage that is no TVELDataStorage has no release to ask for and counts as current, so
  // neither correction applies.
  const UString Release =
      Model != nullptr ? Model->DataformatRelease() : UString(VELCurrentDataformatRelease);
  // Releases before these named the default group and "no course" otherwise.
  if (VELCompareReleases(Release, u"6.0.101") < 0 &&
      !Veranstaltungsattribute().Contains(TVELVeranstaltungsattribut::vmRaumAuto)) {
    // Replaces whatever group was read, as long as the event lacks the vmRaumAuto attribute.
    FGruppe = u"G";
  }
  // Turns the old mark -1 into today's 0. Other negative numbers stay as read.
  if (VELCompareReleases(Release, u"6.0.165") < 0 && FKursNr == -1) {
    SetKursNr(0);
  }
}

void TVELVeranstaltung::InitProperties() {
  inherited::InitProperties();
  FTermine = TVELTerminliste::Create(this, true);
  // The comparer is installed before sorting is switched on, so the list has its order from the
  // start.
  FTermine->InstallComparer();
  FTermine->SetSorted(true);
  FKlassen = TVELKlassenliste::Create(this, false);
  FLehrer = TVELLehrerliste::Create(this, false);
  FJoker = TVELTeamsliste::Create(this, false);
  FRaeume = TVELRaumliste::Create(this, false);
  FRessourcen = TVELRessourcenliste::Create(this, false);
  FSchueler = TVELSchuelerliste::Create(this, false);
  FRessourcenvorgaben = TVELRessourcenvorgaben::Create(this, true);
  FZeitpraeferenzen = TVELZeitPraeferenzenliste::Create(this, true);
  FJahresverteilung = std::make_unique<TTesselIntegerArray>();
  FReoccur = true;
  FKlassenfaktor = 1.0f;
  FLehrerfaktor = 1.0f;
  // With these defaults a new event takes its class factor from its period, once it has one, and
  // its teacher factor from the class factor.
  FVeranstaltungsattribute =
      TVELVeranstaltungsattribute{TVELVeranstaltungsattribut::vmFaktorAutomBerechnen,
                                  TVELVeranstaltungsattribut::vmGleicherFaktor,
                                  TVELVeranstaltungsattribut::vmZuweisungBlockUnabhaengig}
          .Bits();
  FEckStdPosition = TVELEckStdPosition::espKeineAngabe;
  FTagesposition = TVELTagesposition::dpGanztags;
  FDoppelstundenMin = FDoppelstundenMax = FBand = FBlockIndex = 0;
  FBlock = nullptr;
  FBlockID.clear();
  FBlockNext = nullptr;
  FInfo.clear();
  FPeriode = nullptr;
  FBemerkung.clear();
  FFach = nullptr;
  FGruppe.clear();
  FSchiene = 0;
  // The empty set, which Weeks reports as all weeks, so a new event without a period takes place
  // in every week.
  FWochen = TVELWeeks();
  FAttribute.clear();
  FKursNr = 0;
  FDifferenzierung.clear();
  FEigeneKategorie = nullptr;
  FMerkmal = nullptr;
  FUnterrichtsart = nullptr;
  FUnterrichtsform = nullptr;
  FVeranstaltungsNr.clear();
  FLink.clear();
  FExtern.clear();
  FIntern.clear();
  FMaxSchuelerAnzahl = FMinSchuelerAnzahl = 0;
  FRaum.clear();
  FRaumtyp = nullptr;
  FSchulform = nullptr;
  FSchuelerAnzahl = 0;
  FMyFachfolge = 0;
  FFachstatus = nullptr;
  FFachschwerpunkt = nullptr;
  FZeitraum = nullptr;
  FGueltigeTage = TVELDays();
  FGueltigVon = FGueltigBis = 0;
  FProvider = 0;
  // These four values are neither among the stored rows nor copied by Assign; they start at zero
  // after loading too.
  VeranstaltungTag = Temperature = BlockBand = 0;
  Optimum = 0;
  FReleasing = false;
}

void TVELVeranstaltung::ReleaseReferences() {
  const TVELPlan* const OwnPlan = Plan();
  // While the whole plan is being cleared, the partners of the event go as well, and detaching it
  // from each of them would be wasted work. Without a plan there is nothing to detach from.
  if (OwnPlan == nullptr || OwnPlan->State().Contains(TTesselDataStorageState::dssClearing)) {
    return;
  }
  // Set before the first reference is removed and not reset here; InitProperties is what clears
  // it.
  FReleasing = true;
  // Every object of the plan loses the event, whatever its back-references
  // say (a file may list an event the object is not named by).
  if (OwnPlan->HasContents()) {
    RemovePlanobjektReferences(this, &OwnPlan->Klassen());
    RemovePlanobjektReferences(this, &OwnPlan->Lehrer());
    RemovePlanobjektReferences(this, &OwnPlan->Raeume());
    RemovePlanobjektReferences(this, &OwnPlan->Faecher());
    RemovePlanobjektReferences(this, &OwnPlan->Schueler());
    RemovePlanobjektReferences(this, &OwnPlan->Ressourcen());
  }
  // The course selections placed in the event.
  if (OwnPlan->HasContents()) {
    const TVELSchuelerliste& Students = OwnPlan->Schueler();
    for (std::int32_t S = 0; S < Students.Count(); ++S) {
      const TVELKurswahlliste& Choices = Students.GetItem(S)->Kurswahlen();
      for (std::int32_t K = 0; K < Choices.Count(); ++K) {
        // All students of the plan are searched, not just those in FSchueler, so a selection is
        // also cleared when its student is not in the event's list.
        if (Choices.GetItem(K)->Kurs() == this) {
          Choices.GetItem(K)->SetKurs(nullptr);
        }
      }
    }
  }
  if (TVELPlan* const Releasing = ReleasingPlan(*this)) {
    // The class absences of the course keep the class only.
    TVELFehlzeitenliste& Absences = Releasing->Fehlzeiten();
    // Counting down keeps the indexes still to come valid, should an absence leave the list while
    // its course is cleared.
    for (std::int32_t I = Absences.Count() - 1; I >= 0; --I) {
      if (Absences.GetItem(I)->Is<TVELKlassenfehlzeit>()) {
        auto& Absence = *static_cast<TVELKlassenfehlzeit*>(Absences.GetItem(I));
        if (Absence.Kurs() == this) {
          Absence.SetKurs(nullptr);
        }
      }
    }
  }
  // The ring closes around the event.
  LinkPredecessors(ListOf(*this), *this, FBlockNext == this ? nullptr : FBlockNext);
  if (TVELPlan* const Releasing = ReleasingPlan(*this)) {
    // Entries and tasks: the event leaves the resources and the participants.
    // Inside a list operation's body nothing is journaled: during play-back
    // this release runs on each side.
    TVELKalender& Calendar = Releasing->Kalender();
    // The task list is cast to the type of the entry list so that one loop can serve both.
    for (TVELKalenderEintragList* List :
         {&Calendar.Eintraege(), static_cast<TVELKalenderEintragList*>(&Calendar.Aufgaben())}) {
      for (std::int32_t I = 0; I < List->Count(); ++I) {
        RemoveFromList(List->GetItem(I)->Ressourcen(), this);
        List->GetItem(I)->Teilnehmer().RemoveReference(this);
      }
    }
  }
}

void TVELVeranstaltung::FreeProperties() {
  // Has to be first: it needs the owner list, the plan and the event's links, and objects must
  // stop naming the event before its lists are gone. The inherited part goes last, the reverse of
  // InitProperties.
  ReleaseReferences();
  FJahresverteilung.reset();
  FTermine.reset();
  FKlassen.reset();
  FLehrer.reset();
  FJoker.reset();
  FRaeume.reset();
  FRessourcen.reset();
  FRessourcenvorgaben.reset();
  FZeitpraeferenzen.reset();
  FSchueler.reset();
  inherited::FreeProperties();
}

} // namespace velora
