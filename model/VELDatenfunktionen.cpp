/*
 * Answers membership questions about plan objects (statistics, team, building), selects objects
 * from lists, and builds comma-separated code texts. The team tests rest on IsInTeam, which finds
 * the object's concrete class by casts and compares teams in the way that class stores them; the
 * list variants repeat that test per item. A null team or building means "no restriction" for a
 * single object but "no hit" for the AnyObject and AnyImGebaeude searches, so the two groups are
 * not interchangeable. The text routines walk the plan's lists, collect codes in a vector and hand
 * it to JoinCodes. Nothing is cached between calls, so results follow the current state of the
 * objects.
 */
#include "model/VELDatenfunktionen.h"

#include "model/VELAufsichtsbereich.h"
#include "model/VELFach.h"
#include "model/VELKlasse.h"
#include "model/VELLehrer.h"
#include "model/VELPeriode.h"
#include "model/VELPlan.h"
#include "model/VELRaum.h"
#include "model/VELRessource.h"
#include "model/VELStundentafel.h"
#include "model/VELTeam.h"
#include "model/VELTermin.h"
#include "model/VELTexte.h"
#include "model/VELVeranstaltung.h"

#include <unordered_set>
#include <vector>

namespace velora {

namespace {

// A team list holds the team: the same GUID.
bool HoldsTeam(const TVELTeamsliste& ATeams, const TVELTeam& ATeam) {
  for (TTesselDataObject* Item : ATeams) {
    // Compares IDs rather than addresses, so a separate team object with the same GUID still
    // matches.
    if (Item->ID() == ATeam.ID()) {
      return true;
    }
  }
  return false;
}

// The separator goes in only once Result has text: "A" and "B" give "A, B". An empty code at the
// front therefore leaves no separator, while one in the middle does ("A", "", "B" gives "A, , B").
UString JoinCodes(const std::vector<UString>& ACodes) {
  UString Result;
  for (const UString& Code : ACodes) {
    if (!Result.empty()) {
      Result += u", ";
    }
    Result += Code;
  }
  return Result;
}

// Items that are not a TVELStammobjekt are skipped, so ATest gets a valid reference and mixed
// lists are allowed. An empty list gives false.
template <class TTest> bool AnyObject(const TTesselDataList& AList, TTest ATest) {
  for (TTesselDataObject* Item : AList) {
    const auto* const Object = dynamic_cast<const TVELStammobjekt*>(Item);
    if (Object != nullptr && ATest(*Object)) {
      return true;
    }
  }
  return false;
}

} // namespace

// --- Statistics -------------------------------------------------------------------------------

bool IsStatistikKlasse(const TVELKlasse& AClass) {
  return !AClass.NichtVerfuegbar() && !AClass.KeineStatistik();
}

bool HatStatistikKlassen(const TVELVeranstaltung& AnEvent) {
  const TVELKlassenliste& Classes = AnEvent.Klassen();
  if (Classes.IsEmpty()) {
    return true;
  }
  // One counting class is enough; the result is false only when the list has classes and none of
  // them counts.
  for (TTesselDataObject* Item : Classes) {
    if (IsStatistikKlasse(*static_cast<const TVELKlasse*>(Item))) {
      return true;
    }
  }
  return false;
}

bool IsStatistikVeranstaltung(const TVELVeranstaltung& AnEvent) {
  const TVELFach* const Subject = AnEvent.Fach();
  // This exit comes before the other checks, so an event without subject counts even if it carries
  // vmIgnoriereStatistik or its classes are excluded.
  if (Subject == nullptr) {
    return true;
  }
  return !Subject->KeineStatistik() &&
         !AnEvent.Veranstaltungsattribute().Contains(
             TVELVeranstaltungsattribut::vmIgnoriereStatistik) &&
         HatStatistikKlassen(AnEvent);
}

// AFull has an effect only when AWithClasses is false; the class text ignores it.
UString GetVeranstaltungCaption(const TVELVeranstaltung* AnEvent, bool AWithClasses, bool AFull) {
  if (AnEvent == nullptr) {
    return {};
  }
  return AWithClasses ? GetVeranstaltungKlassenText(AnEvent)
                      : GetVeranstaltungFachText(AnEvent, AFull);
}

TVELVeranstaltungskategorie* GetVeranstaltungskategorie(const TVELKlasse& AClass,
                                                        const TVELVeranstaltung& AnEvent) {
  const TVELStundentafel* const Table = AClass.Stundentafel();
  if (Table == nullptr) {
    return nullptr;
  }
  for (TTesselDataObject* Item : Table->Eintraege()) {
    const auto* const Entry = static_cast<const TVELStundentafelEintrag*>(Item);
    // Subject, form and type must agree together. The search ends at the first such entry, so a
    // later duplicate with another category is not considered.
    if (Entry->Fach() == AnEvent.Fach() && Entry->Unterrichtsform() == AnEvent.Unterrichtsform() &&
        Entry->Unterrichtsart() == AnEvent.Unterrichtsart()) {
      return Entry->Veranstaltungskategorie();
    }
  }
  return nullptr;
}

// --- Teams and buildings ----------------------------------------------------------------------

bool IsInTeam(const TVELStammobjekt& AnObject, const TVELTeam* ATeam) {
  // A null team acts as "no filter" and accepts objects of every class, including those for which
  // the end of the function returns false.
  if (ATeam == nullptr) {
    return true;
  }
  if (const auto* Class = dynamic_cast<const TVELKlasse*>(&AnObject)) {
    // Classes, periods, lessons tables and resources hold a single team and are matched by
    // address; the classes with a team list go through HoldsTeam and are matched by ID. A second
    // team object with an equal ID would thus match a teacher but not a class.
    return Class->Team() == ATeam;
  }
  if (const auto* Teacher = dynamic_cast<const TVELLehrer*>(&AnObject)) {
    return HoldsTeam(Teacher->Teams(), *ATeam);
  }
  if (const auto* Room = dynamic_cast<const TVELRaum*>(&AnObject)) {
    return HoldsTeam(Room->Teams(), *ATeam);
  }
  if (const auto* Area = dynamic_cast<const TVELAufsichtsbereich*>(&AnObject)) {
    return HoldsTeam(Area->Teams(), *ATeam);
  }
  if (const auto* Subject = dynamic_cast<const TVELFach*>(&AnObject)) {
    return HoldsTeam(Subject->Teams(), *ATeam);
  }
  if (const auto* Periode = dynamic_cast<const TVELPeriode*>(&AnObject)) {
    return Periode->Team() == ATeam;
  }
  if (const auto* Table = dynamic_cast<const TVELStundentafel*>(&AnObject)) {
    return Table->Team() == ATeam;
  }
  if (const auto* Resource = dynamic_cast<const TVELRessource*>(&AnObject)) {
    return Resource->Team() == ATeam;
  }
  if (const auto* Team = dynamic_cast<const TVELTeam*>(&AnObject)) {
    return Team == ATeam;
  }
  return false;
}

bool IsInTeamReduced(const TVELStammobjekt& AnObject, const TVELTeam* ATeam) {
  // The class check comes before the null-team rule of IsInTeam, so with a null team a class gives
  // true but a room, resource, lessons table or team still gives false.
  if (AnObject.Is<TVELKlasse>() || AnObject.Is<TVELLehrer>() ||
      AnObject.Is<TVELAufsichtsbereich>() || AnObject.Is<TVELFach>() ||
      AnObject.Is<TVELPeriode>()) {
    return IsInTeam(AnObject, ATeam);
  }
  return false;
}

bool AnyObjectInTeam(const TTesselDataList& AList, const TVELTeam* ATeam) {
  // The null check is needed because IsInTeam accepts everything for a null team; without it a
  // non-empty list would report a hit.
  return ATeam != nullptr &&
         AnyObject(AList, [ATeam](const TVELStammobjekt& O) { return IsInTeam(O, ATeam); });
}

bool AnyObjectInTeamReduced(const TTesselDataList& AList, const TVELTeam* ATeam) {
  return ATeam != nullptr &&
         AnyObject(AList, [ATeam](const TVELStammobjekt& O) { return IsInTeamReduced(O, ATeam); });
}

bool AnyInTeams(const TTesselDataList* AList, const TVELTeamsliste* ATeams) {
  // A missing object list counts as a match, but an existing empty one does not: with at least one
  // team given, the loop below finds nothing in it and the result is false.
  if (AList == nullptr || ATeams == nullptr || ATeams->IsEmpty()) {
    return true;
  }
  for (TTesselDataObject* Item : *ATeams) {
    if (AnyObjectInTeam(*AList, static_cast<const TVELTeam*>(Item))) {
      return true;
    }
  }
  return false;
}

bool IsInAnyTeam(const TVELStammobjekt& AnObject, const TVELTeamsliste* ATeams) {
  if (ATeams == nullptr || ATeams->IsEmpty()) {
    return true;
  }
  // An object in several of the teams is accepted at the first one, so FilterByTeams adds it once
  // per occurrence in its source list.
  for (TTesselDataObject* Item : *ATeams) {
    if (IsInTeam(AnObject, static_cast<const TVELTeam*>(Item))) {
      return true;
    }
  }
  return false;
}

TTesselDataPtr<TVELStammobjektliste> FilterByTeams(const TTesselDataList& AList,
                                                   const TVELTeamsliste* ATeams) {
  // The result is created as non-owning because its items still belong elsewhere; they must
  // outlive the returned list.
  TTesselDataPtr<TVELStammobjektliste> Result = TVELStammobjektliste::Create(nullptr, false);
  for (TTesselDataObject* Item : AList) {
    auto* const Object = dynamic_cast<TVELStammobjekt*>(Item);
    // Items that are not a TVELStammobjekt drop out even when no team list restricts the result.
    if (Object != nullptr && IsInAnyTeam(*Object, ATeams)) {
      Result->Add(Object);
    }
  }
  return Result;
}

bool AnyKlasseInTeam(const TVELTermin& ALesson, const TVELTeam* ATeam) {
  const TVELKlassenliste* const Classes = ALesson.Klassen();
  // A lesson without a class list gives false, and so does a null team, through AnyObjectInTeam.
  return Classes != nullptr && AnyObjectInTeam(*Classes, ATeam);
}

bool IsImGebaeude(const TVELDataObject& AnObject, const TVELGebaeude* ABuilding) {
  if (ABuilding == nullptr) {
    return true;
  }
  if (const auto* Class = dynamic_cast<const TVELKlasse*>(&AnObject)) {
    return Class->Gebaeude() == ABuilding;
  }
  if (const auto* Room = dynamic_cast<const TVELRaum*>(&AnObject)) {
    return Room->Gebaeude() == ABuilding;
  }
  return false;
}

bool AnyImGebaeude(const TTesselDataList& AList, const TVELGebaeude* ABuilding) {
  // Opposite to IsImGebaeude, which returns true for a null building; without this exit a list
  // with one suitable object would count as a hit.
  if (ABuilding == nullptr) {
    return false;
  }
  for (TTesselDataObject* Item : AList) {
    const auto* const Object = dynamic_cast<const TVELDataObject*>(Item);
    if (Object != nullptr && IsImGebaeude(*Object, ABuilding)) {
      return true;
    }
  }
  return false;
}

// --- Other ------------------------------------------------------------------------------------

bool TracksMatch(std::int32_t A, std::int32_t B) {
  // 5 matches every value, and 6 does not even match itself: (3, 3) and (5, 6) are true, (6, 6)
  // and (2, 3) are false.
  return (A == B && A != 6) || A == 5 || B == 5;
}

void AddObjekteOfClass(const TTesselDataList& ASource, TTesselDataList& ATarget,
                       const TTesselClass* AClass) {
  for (TTesselDataObject* Item : ASource) {
    // InheritsFrom also accepts descendants of AClass, not just the exact class. The same test
    // decides in FindFirstOfClass.
    if (AClass == nullptr || Item->InheritsFrom(*AClass)) {
      ATarget.Add(Item);
    }
  }
}

TTesselObject* FindFirstOfClass(const TTesselDataList& AList, const TTesselClass* AClass) {
  for (TTesselDataObject* Item : AList) {
    if (AClass == nullptr || Item->InheritsFrom(*AClass)) {
      return Item;
    }
  }
  return nullptr;
}

// --- Texts ------------------------------------------------------------------------------------

UString GetTerminRessourcenText(const TVELTermin& ALesson) {
  std::vector<UString> Codes;
  std::unordered_set<const TTesselDataObject*> Seen;
  const auto Take = [&](const TTesselDataObject* AnItem, UStringView ASuffix) {
    // The first call for a resource wins and fixes its suffix; later calls with the same object
    // add nothing. Identity is the address, so two resources with equal codes both appear.
    if (Seen.insert(AnItem).second) {
      Codes.push_back(static_cast<const TVELRessource*>(AnItem)->Kuerzel() + UString(ASuffix));
    }
  };
  // The room-bound resources must come first. If R stands in a room of the lesson and is also
  // assigned to the lesson, the text shows "R#"; with the loops swapped it would show "R" and lose
  // the mark.
  if (const TVELPlan* const Plan = ALesson.Plan()) {
    for (TTesselDataObject* Item : Plan->Ressourcen()) {
      const TVELRaum* const Room = static_cast<const TVELRessource*>(Item)->Raum();
      // Resources without a room are passed over here and can still be added by the loops below,
      // then without "#".
      if (Room != nullptr && ALesson.Raeume().IndexOf(Room) >= 0) {
        Take(Item, u"#");
      }
    }
  }
  for (TTesselDataObject* Item : ALesson.Ressourcen()) {
    Take(Item, u"");
  }
  if (const TVELVeranstaltung* const Event = ALesson.Veranstaltung()) {
    for (TTesselDataObject* Item : Event->Ressourcen()) {
      Take(Item, u"");
    }
  }
  return JoinCodes(Codes);
}

UString GetKlassenleitungText(const TVELLehrer& ATeacher) {
  std::vector<UString> Codes;
  if (const TVELPlan* const Plan = ATeacher.Plan()) {
    for (TTesselDataObject* Item : Plan->Klassen()) {
      const auto* const Class = static_cast<const TVELKlasse*>(Item);
      // Two independent checks, so a teacher entered in both positions of class 5A yields "5A,
      // 5A(2)".
      if (Class->Lehrer1() == &ATeacher) {
        Codes.push_back(Class->Kuerzel());
      }
      if (Class->Lehrer2() == &ATeacher) {
        Codes.push_back(Class->Kuerzel() + u"(2)");
      }
    }
  }
  return JoinCodes(Codes);
}

UString GetVerantwortungText(const TVELLehrer& ATeacher) {
  std::vector<UString> Codes;
  // A teacher without a plan gives an empty text, as do the two room texts below for a room
  // without one.
  if (const TVELPlan* const Plan = ATeacher.Plan()) {
    for (TTesselDataObject* Item : Plan->Raeume()) {
      const auto* const Room = static_cast<const TVELRaum*>(Item);
      if (Room->Lehrer() == &ATeacher) {
        Codes.push_back(Room->Kuerzel());
      }
    }
  }
  return JoinCodes(Codes);
}

UString GetKlassenraumText(const TVELRaum& ARoom) {
  std::vector<UString> Codes;
  if (const TVELPlan* const Plan = ARoom.Plan()) {
    for (TTesselDataObject* Item : Plan->Klassen()) {
      const auto* const Class = static_cast<const TVELKlasse*>(Item);
      // Matches by address, so ARoom must be the plan's own room object; a copy of it would find
      // no classes.
      if (Class->Raum() == &ARoom) {
        Codes.push_back(Class->Kuerzel());
      }
    }
  }
  return JoinCodes(Codes);
}

UString GetRaumRessourcenText(const TVELRaum& ARoom) {
  std::vector<UString> Codes;
  if (const TVELPlan* const Plan = ARoom.Plan()) {
    for (TTesselDataObject* Item : Plan->Ressourcen()) {
      const auto* const Resource = static_cast<const TVELRessource*>(Item);
      // Looks at the resource's own room and adds the plain code, without the "#" that
      // GetTerminRessourcenText appends for such resources.
      if (Resource->Raum() == &ARoom) {
        Codes.push_back(Resource->Kuerzel());
      }
    }
  }
  return JoinCodes(Codes);
}

} // namespace velora
