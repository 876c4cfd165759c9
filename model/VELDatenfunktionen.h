// Which objects count for statistics, which belong to a team or a building,
// which event category an event has for a class, and the short code lists of
// resources, class leaderships, room responsibilities and class rooms.
//
// Plain routines that only read the plan (they fill only the lists they are
// given), under its read lock. Team and building tests visit lists in their
// order and stop at the first hit.
#pragma once

#include "model/VELDataObjects.h"
#include "model/VELTermin.h"

#include <cstdint>

namespace velora {

class TTesselDataList;
class TVELDataObject;
class TVELGebaeude;
class TVELKlasse;
class TVELLehrer;
class TVELPlanobjekt;
class TVELRaum;
class TVELStammobjekt;
class TVELStammobjektliste;
class TVELTeam;
class TVELTeamsliste;
class TVELTermin;
class TVELVeranstaltung;
class TVELVeranstaltungskategorie;

// The master-data kinds the exports select.
enum class TVELDataType : std::uint8_t {
  dtAlle = 0,
  dtKlassen = 1,
  dtLehrer = 2,
  dtRaeume = 3,
  dtFaecher = 4,
  dtSchueler = 5,
  dtRessourcen = 6
};
// The master-data kinds of one export, each by its ordinal's bit.
using TVELDataTypes = TVELSetOf<TVELDataType, std::uint8_t>;

// The content kinds the exports select: the index, lessons, changes,
// calendar entries, absences and the substitution lists by day (by lesson,
// class or teacher), by class, by teacher and of substitute teachers.
enum class TVELXMLType : std::uint8_t {
  xmlIndex = 0,
  xmlLessons = 1,
  xmlChanges = 2,
  xmlCalEvents = 3,
  xmlAbsences = 4,
  xmlTagesvertretungenNachStunden = 5,
  xmlTagesvertretungenNachKlassen = 6,
  xmlTagesvertretungenNachLehrern = 7,
  xmlKlassenvertretungen = 8,
  xmlLehrervertretungen = 9,
  xmlVertretungslehrer = 10
};
// The content kinds of one export, each by its ordinal's bit.
using TVELXMLTypes = TVELSetOf<TVELXMLType, std::uint16_t>;

// --- Statistics -------------------------------------------------------------------------------

// Available and not excluded from statistics.
bool IsStatistikKlasse(const TVELKlasse& AClass);
// No classes, or one that counts for statistics.
bool HatStatistikKlassen(const TVELVeranstaltung& AnEvent);
// Without subject always; else the subject and the event are not excluded
// from statistics and HatStatistikKlassen holds.
bool IsStatistikVeranstaltung(const TVELVeranstaltung& AnEvent);
// Empty for nil; with AWithClasses the class list and event text, else the
// subject text (full or the subject's name).
UString GetVeranstaltungCaption(const TVELVeranstaltung* AnEvent, bool AWithClasses, bool AFull);
// The category of the first entry of the class's lessons table with the
// event's subject, lesson form and lesson type; nil without one.
TVELVeranstaltungskategorie* GetVeranstaltungskategorie(const TVELKlasse& AClass,
                                                        const TVELVeranstaltung& AnEvent);

// --- Teams and buildings ----------------------------------------------------------------------

// True for a nil team. Classes, periods, lessons tables and resources by
// their Team, teachers, rooms, supervision areas and subjects by their Teams
// (same GUID), a team by being the team; nothing else is in a team.
bool IsInTeam(const TVELStammobjekt& AnObject, const TVELTeam* ATeam);
// IsInTeam for classes, teachers, supervision areas, subjects and periods;
// false for every other class.
bool IsInTeamReduced(const TVELStammobjekt& AnObject, const TVELTeam* ATeam);
// False for a nil team or an empty list; else some object is in the team.
bool AnyObjectInTeam(const TTesselDataList& AList, const TVELTeam* ATeam);
bool AnyObjectInTeamReduced(const TTesselDataList& AList, const TVELTeam* ATeam);
// True for a nil object list or a nil or empty team list; else some team
// holds some object.
bool AnyInTeams(const TTesselDataList* AList, const TVELTeamsliste* ATeams);
// True for a nil or empty team list; else some team holds the object.
bool IsInAnyTeam(const TVELStammobjekt& AnObject, const TVELTeamsliste* ATeams);
// A new list, not owning its items, of the objects of AList that are in one
// of the teams (all of them without team list), in order.
TTesselDataPtr<TVELStammobjektliste> FilterByTeams(const TTesselDataList& AList,
                                                   const TVELTeamsliste* ATeams);
// Some class of the lesson's event is in the team.
bool AnyKlasseInTeam(const TVELTermin& ALesson, const TVELTeam* ATeam);
// True for a nil building; a class or a room by its Gebaeude; nothing else.
bool IsImGebaeude(const TVELDataObject& AnObject, const TVELGebaeude* ABuilding);
// False for a nil building or an empty list; else some object is in it.
bool AnyImGebaeude(const TTesselDataList& AList, const TVELGebaeude* ABuilding);

// --- Other ------------------------------------------------------------------------------------

// Equal and not 6, or either is 5.
bool TracksMatch(std::int32_t A, std::int32_t B);
// Adds to ATarget (its Add) every object of ASource of the class (all
// without class).
void AddObjekteOfClass(const TTesselDataList& ASource, TTesselDataList& ATarget,
                       const TTesselClass* AClass);
// The first object of the list of the class (the first without class); nil
// when none.
TTesselObject* FindFirstOfClass(const TTesselDataList& AList, const TTesselClass* AClass);

// --- Texts (codes joined by ", ") ------------------------------------------------------------

// The plan's resources in one of the lesson's rooms (each followed by "#"),
// then the lesson's and its event's resources; each resource once.
UString GetTerminRessourcenText(const TVELTermin& ALesson);
// The classes the teacher leads: first class teacher by code, second class
// teacher by code and "(2)", in class order.
UString GetKlassenleitungText(const TVELLehrer& ATeacher);
// The rooms the teacher is responsible for.
UString GetVerantwortungText(const TVELLehrer& ATeacher);
// The classes whose class room the room is.
UString GetKlassenraumText(const TVELRaum& ARoom);
// The plan's resources in the room.
UString GetRaumRessourcenText(const TVELRaum& ARoom);

} // namespace velora
