/*
 * Fills a policy manager from a fixed table built at compile time. Each row of the table holds a
 * policy's name, caption, group and default, and a view of one of the value lists above it, which
 * several rows can share. Captions and value texts are held as pointers to resource strings, so no
 * text is chosen until registration walks the table and loads each one. Registration goes from row
 * to policy and from the row's list to that policy's values, keeping the written order. The table
 * is constant, so the only state changed is that of the manager passed in.
 */
#include "server/VELRemotePolicies.h"

#include "server/TesselRemoteWorkspace.h"

#include <iterator>
#include <span>

namespace velora {

namespace {

// One choice a policy offers. The number has a meaning only within its own list: 2 is "Erlaubt" in
// StandardValues but a team restriction in Values18, so a number must be read together with the
// policy it belongs to.
struct TPolicyValue {
  // Unique within a list, though neither contiguous in position nor sorted in every list. Changing
  // a number here changes which choice an already assigned number selects.
  std::int32_t Value;
  // Points to the resource string rather than holding its text, which keeps the tables constexpr
  // while the language is still open.
  const TResString* Text;
};

// One policy as it is handed to the manager. It owns nothing: the name views a literal, and the
// caption and values refer to objects of static lifetime, so rows can be constants.
struct TPolicyRow {
  // Passed twice on registration, as the policy's name and as its parent. It is no unique key:
  // "velora.Document.Open" is in rows 7 and 11, told apart by their group.
  UStringView Name;
  // Not unique either: rows 22 and 52 share "Schüler bearbeiten", and rows 49 and 56 share
  // "Fehlzeiten bearbeiten". Only name and group together tell such rows apart.
  const TResString* Caption;
  std::int32_t Group;
  // Must be one of the numbers in Values, not a position in it. In row 60 the 2 means "Ja" because
  // Values59 pairs 2 with that text.
  std::int32_t Default;
  // A span lets lists of 2 to 14 entries fit one row type. It only refers to the list, which
  // therefore has to be defined before Catalogue and live as long as it does.
  std::span<const TPolicyValue> Values;
};

// clang-format off
constexpr TPolicyValue StandardValues[] = {{1, &SPolicyValueNichterlaubt}, {2, &SPolicyValueErlaubt}};
// The number after "Values" is that of the first catalogue row using the list. Here 3 stands
// before 2, so full permission is listed ahead of the team restriction; the numbers mean the same
// as in Values18.
constexpr TPolicyValue Values17[] = {{1, &SPolicyValueNichterlaubt}, {3, &SPolicyValueErlaubt}, {2, &SPolicyValueNurTeamKlassen}};
// The usual three steps: 1 forbids, 2 limits to the team, 3 allows. Lists of this shape stay
// separate because the text of value 2 names what is limited, here the teachers.
constexpr TPolicyValue Values18[] = {{1, &SPolicyValueNichterlaubt}, {2, &SPolicyValueNurTeamLehrer}, {3, &SPolicyValueErlaubt}};
constexpr TPolicyValue Values20[] = {{1, &SPolicyValueNichterlaubt}, {2, &SPolicyValueNurTeamRaeume}, {3, &SPolicyValueErlaubt}};
constexpr TPolicyValue Values21[] = {{1, &SPolicyValueNichterlaubt}, {2, &SPolicyValueNurTeamFaecher}, {3, &SPolicyValueErlaubt}};
constexpr TPolicyValue Values25[] = {{1, &SPolicyValueNichterlaubt}, {2, &SPolicyValueNurTeamRessourcen}, {3, &SPolicyValueErlaubt}};
constexpr TPolicyValue Values26[] = {{1, &SPolicyValueNichterlaubt}, {2, &SPolicyValueNurTeamPerioden}, {3, &SPolicyValueErlaubt}};
constexpr TPolicyValue Values27[] = {{1, &SPolicyValueNichterlaubt}, {2, &SPolicyValueNurTeamAufsichtsbereiche}, {3, &SPolicyValueErlaubt}};
constexpr TPolicyValue Values28[] = {{1, &SPolicyValueNichterlaubt}, {2, &SPolicyValueNurTeamStundentafeln}, {3, &SPolicyValueErlaubt}};
// An extra step for one's own events moves the others up: 3 is the team limit and 4 is everything,
// whereas 3 in the three-step lists is already unrestricted.
constexpr TPolicyValue Values42[] = {{1, &SPolicyValueNichterlaubt}, {2, &SPolicyValueNurmeine}, {3, &SPolicyValueNurTeamVeranstaltungen}, {4, &SPolicyValueAlle}};
constexpr TPolicyValue Values45[] = {{1, &SPolicyValueNichterlaubt}, {2, &SPolicyValueNurTeamAufsichten}, {3, &SPolicyValueErlaubt}};
// The team text names no kind of object, so rows 47 and 49 can share the list for substitutions
// and absences.
constexpr TPolicyValue Values47[] = {{1, &SPolicyValueNichterlaubt}, {2, &SPolicyValueNurTeam}, {3, &SPolicyValueAlle}};
// Shared by rows 53, 54 and 56. Absences are thus graded differently in two places: "Alle" is 3
// for velora.EditAbsences (Values47) but 4 for veloraOvrin.EditAbsences.
constexpr TPolicyValue Values53[] = {{1, &SPolicyValueNichterlaubt}, {2, &SPolicyValueNurmeine}, {3, &SPolicyValueNurTeam}, {4, &SPolicyValueAlle}};
// Same numbers as Values53; only the wording of value 2 differs, so the two lists cannot be merged
// without changing a displayed text.
constexpr TPolicyValue Values55[] = {{1, &SPolicyValueNichterlaubt}, {2, &SPolicyValueNurmeiner}, {3, &SPolicyValueNurTeam}, {4, &SPolicyValueAlle}};
// Each step includes the one before: 2 permits HTML export, 3 permits XML as well as HTML.
constexpr TPolicyValue Values57[] = {{1, &SPolicyValueNichterlaubt}, {2, &SPolicyValueHTMLexportierenerlaubt}, {3, &SPolicyValueXMLundHTMLexportierenerlaubt}};
// Value 14 stands between 5 and 6 so that both teacher choices appear together. Position and
// number part there: the sixth entry is 14 and the seventh is 6, so an index must not be used as a
// value.
constexpr TPolicyValue Values58[] = {{1, &SPolicyValueNichterlaubt}, {2, &SPolicyValueGastKeineLehrerSchuelerplaeneerlaubt}, {3, &SPolicyValueSchuelerEigenerPlanerlaubt}, {4, &SPolicyValueKlasseEigenerPlanerlaubt}, {5, &SPolicyValueLehrerEigenerPlaneigeneVertretungenerlau}, {14, &SPolicyValueLehrerEigenerPlanalleVertretungenerlaubt}, {6, &SPolicyValueTeamAlleTeamplaeneerlaubt}, {7, &SPolicyValueTeammasterAlleTeamplaeneerlaubt}, {8, &SPolicyValueMitarbeiterKeineLehrerplaeneerlaubt}, {9, &SPolicyValueMasterAllePlaeneerlaubt}, {10, &SPolicyValueGastVertretungslisteerlaubt}, {11, &SPolicyValueGastVertretungslisteRaumplaeneerlaubt}, {12, &SPolicyValueGastVertretungslisteRaumKlassenplaeneerl}, {13, &SPolicyValueGastVertretungslisteRaumKlassenLehrerpla}};
// A yes/no question with the numbering of StandardValues. Row 59 starts at 1, "Nein", and row 60
// at 2, "Ja".
constexpr TPolicyValue Values59[] = {{1, &SPolicyValueNein}, {2, &SPolicyValueJa}};
// Here 1 is a real choice, the summary, and not a prohibition; code that treats 1 as "forbidden"
// for every policy would misread row 62.
constexpr TPolicyValue Values62[] = {{1, &SPolicyValueZusammenfassung}, {2, &SPolicyValueNeueAenderungenausweisen}, {3, &SPolicyValueHeutigeAenderungenausweisen}, {4, &SPolicyValueDetails}};

// Rows are name, caption, group, default, values. The groups ascend from 1 to 11, and the group 1
// document rows have to stay ahead of their namesakes in group 2, since lookup by name depends on
// it. The trailing numbers give the row's position and are kept by hand: inserting a row shifts
// those after it and the ValuesN names that follow them.
constexpr TPolicyRow Catalogue[] = {
    {u"velora.Folder.CreateSubFolders", &SPolicyPlanordnererstellen, 1, 1, StandardValues}, // 1
    {u"velora.Folder.Config", &SPolicyPlanordnerkonfigurieren, 1, 1, StandardValues}, // 2
    {u"velora.Folder.Delete", &SPolicyPlanordnerloeschen, 1, 1, StandardValues}, // 3
    {u"velora.Folder.CreateDocuments", &SPolicyPlandateienerzeugen, 1, 1, StandardValues}, // 4
    {u"velora.Document.Delete", &SPolicyPlandateienloeschen, 1, 1, StandardValues}, // 5
    {u"velora.Document.Config", &SPolicyPlandateienkonfigurieren, 1, 1, StandardValues}, // 6
    {u"velora.Document.Open", &SPolicyPlandateienoeffnen, 1, 1, StandardValues}, // 7
    {u"velora.Document.Edit", &SPolicyPlandateienbearbeiten, 1, 1, StandardValues}, // 8
    {u"velora.Document.Delete", &SPolicyPlandateiloeschen, 2, 1, StandardValues}, // 9
    {u"velora.Document.Config", &SPolicyPlandateikonfigurieren, 2, 1, StandardValues}, // 10
    {u"velora.Document.Open", &SPolicyPlandateioeffnen, 2, 1, StandardValues}, // 11
    {u"velora.Document.Edit", &SPolicyPlandateibearbeiten, 2, 1, StandardValues}, // 12
    {u"velora.Login", &SPolicyVeloraLoginerlauben, 3, 1, StandardValues}, // 13
    {u"veloraOvrin.Login", &SPolicyVeloraOVRINLoginerlauben, 3, 1, StandardValues}, // 14
    {u"veloraDunmar.Login", &SPolicyVeloraDUNMARLoginerlauben, 3, 1, StandardValues}, // 15
    {u"velora.EditKeys", &SPolicySchluesselverzeichnissebearbeiten, 4, 1, StandardValues}, // 16
    {u"velora.EditClasses", &SPolicyKlassenbearbeiten, 4, 1, Values17}, // 17
    {u"velora.EditTeachers", &SPolicyLehrerbearbeiten, 4, 1, Values18}, // 18
    {u"velora.EditTeacherSetChanges", &SPolicyLehrerSollbearbeiten, 4, 1, StandardValues}, // 19
    {u"velora.EditRooms", &SPolicyRaeumebearbeiten, 4, 1, Values20}, // 20
    {u"velora.EditSubjects", &SPolicyFaecherbearbeiten, 4, 1, Values21}, // 21
    {u"velora.EditStudents", &SPolicySchuelerbearbeiten, 4, 1, StandardValues}, // 22
    {u"velora.EditBuildings", &SPolicyGebaeudebearbeiten, 4, 1, StandardValues}, // 23
    {u"velora.EditTeams", &SPolicyTeamsbearbeiten, 4, 1, StandardValues}, // 24
    {u"velora.EditResources", &SPolicyRessourcenbearbeiten, 4, 1, Values25}, // 25
    {u"velora.EditPeriods", &SPolicyPeriodenbearbeiten, 4, 1, Values26}, // 26
    {u"velora.EditSupervisionAreas", &SPolicyAufsichtbereichebearbeiten, 4, 1, Values27}, // 27
    {u"velora.EditLessonsTables", &SPolicyStundentafelnbearbeiten, 4, 1, Values28}, // 28
    {u"velora.EditFilePreferences", &SPolicyDateiEigenschaftenbearbeiten, 4, 1, StandardValues}, // 29
    {u"velora.EditTimeFrames", &SPolicyZeitrahmenbearbeiten, 4, 1, StandardValues}, // 30
    {u"velora.Import", &SPolicyDatenimportieren, 4, 1, StandardValues}, // 31
    {u"velora.Export", &SPolicyDatenexportieren, 4, 1, StandardValues}, // 32
    {u"velora.ShowOverviews", &SPolicyUebersichtenanzeigen, 4, 1, StandardValues}, // 33
    {u"velora.EditCalendarEvents", &SPolicyKalenderereignissebearbeiten, 5, 1, StandardValues}, // 34
    {u"velora.EditCalendarEventsAsFree", &SPolicyKalenderereignisseunterrichtsfreisetzen, 5, 1, StandardValues}, // 35
    {u"velora.EditCalendarTasks", &SPolicyKalenderaufgabenbearbeiten, 5, 1, StandardValues}, // 36
    {u"velora.CalendarImport", &SPolicyKalenderimportieren, 5, 1, StandardValues}, // 37
    {u"velora.CalendarExport", &SPolicyKalenderexportieren, 5, 1, StandardValues}, // 38
    {u"velora.CalendarOutlookSyn", &SPolicyKalendermitOutlooksynchronisieren, 5, 1, StandardValues}, // 39
    {u"velora.CalendarGoogleSync", &SPolicyKalendermitGooglesynchronisieren, 5, 1, StandardValues}, // 40
    {u"velora.TimeTablePlanner", &SPolicyAnsichtStundenplananzeigen, 6, 1, StandardValues}, // 41
    {u"velora.EditTimeTableEvents", &SPolicyVeranstaltungenbearbeiten, 6, 1, Values42}, // 42
    {u"velora.EditTimePreferences", &SPolicyZeitpraeferenzenbearbeiten, 6, 1, StandardValues}, // 43
    {u"velora.StartTimeTableAutomatic", &SPolicyAutomatikstarten, 6, 1, StandardValues}, // 44
    {u"velora.EditSupervisions", &SPolicyAufsichtenbearbeiten, 6, 1, Values45}, // 45
    {u"velora.StandInPlanner", &SPolicyAnsichtVertretungsplananzeigen, 7, 1, StandardValues}, // 46
    {u"velora.EditStandIns", &SPolicyVertretungenbearbeiten, 7, 1, Values47}, // 47
    {u"velora.EditStandInPreferences", &SPolicyVertretungseinstellungenbearbeiten, 7, 1, StandardValues}, // 48
    {u"velora.EditAbsences", &SPolicyFehlzeitenbearbeiten, 7, 1, Values47}, // 49
    {u"velora.CoursePlanner", &SPolicyAnsichtKursplananzeigen, 8, 1, StandardValues}, // 50
    {u"velora.EditCourses", &SPolicyKursebearbeiten, 8, 1, StandardValues}, // 51
    {u"velora.EditCourseStudents", &SPolicySchuelerbearbeiten, 8, 1, StandardValues}, // 52
    {u"veloraOvrin.EditResources", &SPolicyRessourcenbearbeiten, 9, 1, Values53}, // 53
    {u"veloraOvrin.EditRooms", &SPolicyRaumundRessourcenbuchungen, 9, 1, Values53}, // 54
    {u"veloraOvrin.EditAdditionalLessons", &SPolicyZusatzunterrichtbearbeiten, 9, 1, Values55}, // 55
    {u"veloraOvrin.EditAbsences", &SPolicyFehlzeitenbearbeiten, 9, 1, Values53}, // 56
    {u"veloraPL.AccessPLData", &SPolicyDatenexportieren, 10, 1, Values57}, // 57
    {u"veloraPL.Timetables", &SPolicyStundenplaeneanzeigen, 10, 1, Values58}, // 58
    {u"veloraPL.LogButton", &SPolicyVeloraKITRANLogoutLoginanzeigen, 10, 1, Values59}, // 59
    {u"veloraPL.TeacherNames", &SPolicyVeloraKITRANARVELLehrernamenanzeigen, 10, 2, Values59}, // 60
    {u"veloraArvel.ReceiveChangeMessages", &SPolicyAenderungsmitteilungenempfangen, 11, 1, StandardValues}, // 61
    {u"veloraArvel.ChangeMessageContent", &SPolicyAenderungsmitteilungsinhalt, 11, 1, Values62}, // 62
    {u"veloraArvel.ChangeReminder", &SPolicyAenderungserinnerungempfangen, 11, 1, StandardValues}, // 63
};
// clang-format on

} // namespace

// Takes two nested passes, rows outside and values inside. Row 17, for example, becomes one policy
// in group 4 with default 1, followed by its values 1, 3 and 2.
void RegisterRemotePolicies(TTesselRemoteWorkspacePolicyManager& AManager) {
  for (const TPolicyRow& Row : Catalogue) {
    // The values are added through the returned pointer and not by looking the name up again: for
    // row 9 a lookup would find row 5, and the values would land on the wrong policy.
    TTesselRemoteWorkspacePolicy* const Policy = AManager.Policies().Add(
        Row.Name, LoadResString(*Row.Caption), Row.Name, Row.Group, Row.Default);
    for (const TPolicyValue& Value : Row.Values) {
      // The number and its text go in together and in list order, so the manager receives the
      // sequence 5, 14, 6 of Values58 unchanged.
      Policy->PolicyValues().Add(Value.Value, LoadResString(*Value.Text));
    }
  }
}

// Counts the table and not a manager's contents, so the result is the same before and after
// registration. It follows the table by itself when a row is added.
std::int32_t RemotePolicyCount() noexcept {
  return static_cast<std::int32_t>(std::size(Catalogue));
}

} // namespace velora
