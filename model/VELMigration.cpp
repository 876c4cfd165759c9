/*
 * Keeps the block ids of a plan's events and lessons consistent with the rings that link the
 * events of a block, and builds sort keys for object lists. An event carries the plain block id,
 * its lessons carry that id plus a dot and their position, and BlockNext leads from one event of a
 * block to the next. Renumbering therefore handles the lessons first and the event last, and the
 * rings are rebuilt by clearing and setting the event ids again. Collecting the lessons of a block
 * follows the ring where the ids agree and otherwise walks the whole plan.
 */
#include "model/VELMigration.h"

#include "foundation/TesselStrUtils.h"
#include "model/VELAufsichtsbereich.h"
#include "model/VELPeriode.h"
#include "model/VELPlan.h"
#include "model/VELRessource.h"
#include "model/VELStundentafel.h"
#include "model/VELTexte.h"

#include <unordered_map>
#include <unordered_set>

namespace velora {

namespace {

// Count is read anew on each pass while the index moves on regardless, so a visitor that removed
// the current event would make the walk skip the next one.
template <class F> void ForEachEvent(const TVELPlan& APlan, F&& AVisit) {
  TVELVeranstaltungsliste& Events = APlan.Veranstaltungen();
  for (std::int32_t I = 0; I < Events.Count(); ++I) {
    AVisit(*Events.GetVeranstaltung(I));
  }
}

// The number leads the sort key and is compared as text, so it has to stay a single digit: a kind
// 10 would land between 1 and 2. Kinds not listed get 0 and come first in ascending order.
std::int32_t KindNumber(const TTesselDataObject& AnObject) {
  if (AnObject.Is<TVELKlasse>()) {
    return 1;
  }
  if (AnObject.Is<TVELLehrer>()) {
    return 2;
  }
  if (AnObject.Is<TVELRaum>()) {
    return 3;
  }
  if (AnObject.Is<TVELFach>()) {
    return 4;
  }
  if (AnObject.Is<TVELSchueler>()) {
    return 5;
  }
  if (AnObject.Is<TVELRessource>()) {
    return 6;
  }
  return 0;
}

UString TeamCode(const TVELTeam* ATeam) {
  return ATeam != nullptr ? ATeam->Kuerzel() : UString();
}

// The team part of a sort key: one team's code, or the codes of a team list.
UString TeamText(const TTesselDataObject& AnObject) {
  if (const auto* const Class = dynamic_cast<const TVELKlasse*>(&AnObject)) {
    return TeamCode(Class->Team());
  }
  if (const auto* const Teacher = dynamic_cast<const TVELLehrer*>(&AnObject)) {
    return GetListText(Teacher->Teams());
  }
  if (const auto* const Room = dynamic_cast<const TVELRaum*>(&AnObject)) {
    return GetListText(Room->Teams());
  }
  if (const auto* const Subject = dynamic_cast<const TVELFach*>(&AnObject)) {
    return GetListText(Subject->Teams());
  }
  if (const auto* const Area = dynamic_cast<const TVELAufsichtsbereich*>(&AnObject)) {
    return GetListText(Area->Teams());
  }
  if (const auto* const Table = dynamic_cast<const TVELStundentafel*>(&AnObject)) {
    return TeamCode(Table->Team());
  }
  if (const auto* const Period = dynamic_cast<const TVELPeriode*>(&AnObject)) {
    return TeamCode(Period->Team());
  }
  if (const auto* const Resource = dynamic_cast<const TVELRessource*>(&AnObject)) {
    return TeamCode(Resource->Team());
  }
  // Kinds without a branch above, students among them, yield an empty text, so in mode 5 they are
  // ordered by their code alone.
  return UString();
}

// The key is the kind digit, the text chosen by AMode, then the code to separate equal texts. A
// teacher with the code MEI gets "2MEIMEI" in mode 2.
UString SortKey(const TTesselDataObject& AnObject, std::int32_t AMode) {
  const auto* const Student = dynamic_cast<const TVELSchueler*>(&AnObject);
  UString Text;
  switch (AMode) {
  case 0: {
    const auto* const Master = dynamic_cast<const TVELStammobjekt*>(&AnObject);
    // Padding with zeros to twelve digits makes the text order match the number order: 9 sorts
    // before 10. Objects that are no TVELStammobjekt count as 0.
    Text = Format(u"%.12d", {Master != nullptr ? Master->QuorinID() : 0});
    break;
  }
  case 2:
    Text = GetKuerzel(&AnObject);
    break;
  case 3:
    Text = GetName(&AnObject);
    break;
  case 4:
    Text = Student != nullptr ? GetKuerzel(Student->Klasse()) : UString();
    break;
  case 5:
    Text = TeamText(AnObject);
    break;
  case 6:
    Text = Student != nullptr ? GetKuerzel(Student->Tutor()) : UString();
    break;
  // Mode 1 and unknown modes sort by personal name; objects that are neither teacher nor student
  // keep an empty text here.
  default:
    if (const auto* const Teacher = dynamic_cast<const TVELLehrer*>(&AnObject)) {
      Text = GetLehrerName(Teacher, false);
    } else if (Student != nullptr) {
      Text = GetSchuelerName(Student, true);
    }
    break;
  }
  return IntToStr(KindNumber(AnObject)) + Text + GetKuerzel(&AnObject);
}

} // namespace

std::int32_t IndexOfBlockID(const TVELPlan& APlan, UStringView ABlockID) {
  return FindBlockVeranstaltung(APlan.Veranstaltungen(), ABlockID);
}

// Without AForce a lesson changes only if its prefix equals the event's present id. With event id
// "A" and new id "B", the third lesson "A.3" becomes "B.3" while "X.1" stays. The number comes
// from the lesson's place in the event, not from its old id.
void RenumberTerminBlockID(TVELTermin& ALesson, UStringView ANewID, bool AForce) {
  const TVELVeranstaltung* const Event = ALesson.Veranstaltung();
  if (Event == nullptr) {
    return;
  }
  UString Prefix;
  SplitAtLast(ALesson.BlockID(), u".", Prefix);
  if (!AForce && Prefix != Event->BlockID()) {
    return;
  }
  if (ANewID.empty()) {
    ALesson.SetBlockID(u"");
  } else {
    ALesson.SetBlockID(UString(ANewID) + u"." + IntToStr(Event->Termine().IndexOf(&ALesson) + 1));
  }
}

void SetVeranstaltungBlockID(TVELVeranstaltung* AnEvent, UStringView ANewID, bool AForce) {
  if (AnEvent == nullptr || (!AForce && AnEvent->BlockID() == ANewID)) {
    return;
  }
  TVELTerminliste& Lessons = AnEvent->Termine();
  for (std::int32_t I = 0; I < Lessons.Count(); ++I) {
    RenumberTerminBlockID(*Lessons.GetItem(I), ANewID, AForce);
  }
  // Set last, because the lessons above are matched against the event's old id.
  AnEvent->SetBlockID(ANewID);
}

void RebuildBlockRings(TVELPlan& APlan) {
  ForEachEvent(APlan, [](TVELVeranstaltung& E) {
    if (E.BlockID().empty()) {
      return;
    }
    const UString ID = E.BlockID();
    // Leaving the block takes the event out of its ring; setting the id
    // again numbers the lessons that have no prefix yet and appends the
    // event to the ring of the first event that carries the id.
    E.SetBlockID(u"");
    // The event's id is empty at this point, so a lesson already numbered "A.2" does not match and
    // keeps its id; forcing would renumber it by position.
    SetVeranstaltungBlockID(&E, ID, false);
  });
}

// The links are cut in a separate full pass, so the rebuild meets no old link on a later event.
// This also unlinks events without a block id, which the rebuild skips.
void ResetBlockRings(TVELPlan& APlan) {
  ForEachEvent(APlan, [](TVELVeranstaltung& E) { E.SetBlockNext(nullptr); });
  RebuildBlockRings(APlan);
}

void SetBlockBand(TVELPlan& APlan, TVELBlock& ABlock, std::int32_t ABand) {
  ABlock.SetBand(ABand);
  ForEachEvent(APlan, [&ABlock, ABand](TVELVeranstaltung& E) {
    if (E.BlockID() == ABlock.Name()) {
      E.SetBand(ABand);
    }
  });
}

// Bands count from 1 in the order in which the course types first appear: types L, G, L give bands
// 1, 2, 1. Blocks without a type share one band.
void NumberBlocksByKursart(TVELPlan& APlan) {
  std::vector<const TVELUnterrichtsart*> Types;
  TVELBlockliste& Blocks = APlan.Blockungen();
  for (std::int32_t I = 0; I < Blocks.Count(); ++I) {
    TVELBlock* const Block = Blocks.GetItem(I);
    std::size_t Position = 0;
    while (Position < Types.size() && Types[Position] != Block->Art()) {
      ++Position;
    }
    if (Position == Types.size()) {
      Types.push_back(Block->Art());
    }
    SetBlockBand(APlan, *Block, static_cast<std::int32_t>(Position + 1));
  }
}

void FixBlockLevels(TVELPlan& APlan) {
  TVELBlockliste& Blocks = APlan.Blockungen();
  std::int32_t I = 0;
  while (I < Blocks.Count()) {
    TVELBlock* const Block = Blocks.GetItem(I);
    const TVELKlasse* const Klasse = Block->Klasse();
    if (Klasse == nullptr) {
      Blocks.Delete(I);
      continue;
    }
    if (Klasse->Stufe() != 0) {
      Block->SetStufe(Klasse->Stufe());
    } else if (Klasse->Kuerzel().find(u"11") != UString::npos) {
      Block->SetStufe(11);
    } else if (Klasse->Kuerzel().find(u"12") != UString::npos) {
      Block->SetStufe(12);
    } else if (Klasse->Kuerzel().find(u"13") != UString::npos) {
      Block->SetStufe(13);
    }
    ++I;
  }
}

void SortSchuelerliste(TTesselDataList& AList, std::int32_t AMode, bool AAscending) {
  // Each key is built once; the comparison looks it up by object identity.
  std::unordered_map<const TTesselDataObject*, UString> Keys;
  for (std::int32_t I = 0; I < AList.Count(); ++I) {
    const TTesselDataObject* const Item = AList.GetItem(I);
    if (Item != nullptr) {
      Keys.emplace(Item, SortKey(*Item, AMode));
    }
  }
  AList.Sort([&Keys, AAscending](TTesselDataObject* A, TTesselDataObject* B) -> std::int32_t {
    // A null item has no key, and the lookup adds an empty one for it. Descending order reverses
    // the whole key, the kind digit included.
    const std::int32_t Order = AnsiCompareText(Keys[A], Keys[B]);
    return AAscending ? Order : -Order;
  });
}

void ResetTerminTags(TVELPlan& APlan) {
  ForEachEvent(APlan, [](TVELVeranstaltung& E) {
    for (std::int32_t I = 0; I < E.Termine().Count(); ++I) {
      E.Termine().GetItem(I)->TerminTag = 0;
    }
  });
}

// The given lesson comes first, followed by those with exactly the same id, so "A.2" gathers the
// lessons numbered 2 across block A. Without an event the result is empty; without an id it holds
// only the lesson itself.
std::vector<TVELTermin*> GetBlockTermine(TVELTermin& ATermin) {
  std::vector<TVELTermin*> Result;
  TVELVeranstaltung* const Own = ATermin.Veranstaltung();
  if (Own == nullptr) {
    return Result;
  }
  Result.push_back(&ATermin);
  const UString& ID = ATermin.BlockID();
  if (ID.empty()) {
    return Result;
  }
  const auto Collect = [&Result, &ATermin, &ID](const TVELVeranstaltung& E) {
    for (std::int32_t I = 0; I < E.Termine().Count(); ++I) {
      TVELTermin* const Lesson = E.Termine().GetItem(I);
      if (Lesson != &ATermin && Lesson->BlockID() == ID) {
        Result.push_back(Lesson);
      }
    }
  };
  UString Rest;
  const UString Prefix = SplitAtFirst(ID, u".", Rest);
  TVELPlan* const Plan = ATermin.Plan();
  // The ring is used only if the lesson's prefix is its own event's id; a differing prefix
  // requires the search through all events. Without a plan the bound of 1 limits the walk to the
  // lesson's own event.
  if (Prefix == Own->BlockID() || Plan == nullptr) {
    const std::int32_t Bound = Plan != nullptr ? Plan->Veranstaltungen().Count() : 1;
    // A ring read broken from a file may loop back to a later member: each
    // event is visited once, and never more events than the plan has.
    std::unordered_set<const TVELVeranstaltung*> Visited;
    for (const TVELVeranstaltung* E = Own;
         E != nullptr && static_cast<std::int32_t>(Visited.size()) < Bound &&
         Visited.insert(E).second;
         E = E->BlockNext()) {
      Collect(*E);
    }
  } else {
    ForEachEvent(*Plan, Collect);
  }
  return Result;
}

// The list is emptied even when there is no lesson or event to collect from, and it stays unsorted
// afterwards.
void CollectBlockTermine(TVELTermin* ATermin, TVELTerminliste& AList) {
  AList.Clear();
  if (ATermin == nullptr || ATermin->Veranstaltung() == nullptr) {
    return;
  }
  // The lessons stay in walk order: the lesson itself first.
  AList.SetSorted(false);
  AList.SetOnCompare(nullptr);
  for (TVELTermin* const Lesson : GetBlockTermine(*ATermin)) {
    AList.Add(Lesson);
  }
}

} // namespace velora
