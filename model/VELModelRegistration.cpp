#include "model/VELModelRegistration.h"

#include "model/VELSchluessel.h"

// Registration order of the data class registry; the first class registered
// under a public name keeps it, so the order is behaviour. Each class is added
// in its place below (as DataClassRegistry().AddClass<T>()) when it is built:
//
// Key classes, first:
//   TVELBildungsgang, TVELDienststelle, TVELFachschwerpunkt, TVELFachstatus,
//   TVELFehlgrund, TVELKalendereintragKategorie, TVELKlassenfehlgrund,
//   TVELKlassenmerkmal, TVELUnterrichtsart, TVELLehrbereich,
//   TVELLehrerfehlgrund, TVELLehrerfehlgrunddetail,
//   TVELLehrerSollAenderungsgrund, TVELLehrerSollAenderungsArt,
//   TVELLehrerSollAenderungsSchluessel, TVELLehrertyp, TVELProfil,
//   TVELRaumfehlgrund, TVELRaumtyp, TVELRessourcenkategorie,
//   TVELRessourcenmerkmal, TVELRolle, TVELSchulform (keeps "SchoolType"),
//   TVELSchulstelle, TVELSchultyp (shares "SchoolType"; the first stands),
//   TVELSchulzweig, TVELSperrungskategorie, TVELUnterrichtsart (a second time,
//   without effect), TVELUnterrichtsform, TVELVeranstaltungskategorie,
//   TVELVeranstaltungsmerkmal, TVELVertretungsentfall,
//   TVELVertretungslehrerart, TVELVertretungsqualitaet, TVELVerzeichnisse,
//   TVELZeitpraeferenzkategorie.
// Then the classes of the plan, in this order (with their public names):
//    1 TVELAenderung "TVELAenderung" (its class name)
//    2 TVELAnrechnung "Total"
//    3 TVELAufgabe "Task"
//    4 TVELAufsicht "Supervision"
//    5 TVELAufsichtsbereich "SupervisionArea"
//    6 TVELAufsichtsVertretung "SupervisionStandIn"
//    7 TVELAusstattung "equipment"
//    8 TVELAutomatikparameter "AutomaticModeParameters"
//    9 TVELBesitzer "Owner"
//   10 TVELGebaeude "Building"
//   11 TVELBlockInfo "BlockInfo"
//   12 TVELBlock "Block"
//   13 TVELEinstellungen "Settings"
//   14 TVELFach "Subject"
//   15 TVELFachkombinationEintrag "SubjectCombinationItem"
//   16 TVELFachkombination "SubjectCombination"
//   17 TVELKalender "Calendar"
//   18 TVELKalendereintrag "CalendarEvent"
//   19 TVELKlasse "Class"
//   20 TVELKlassenfehlzeit "ClassAbsenceTime"
//   21 TVELKurswahl "CourseSelection"
//   22 TVELLehrer "Teacher"
//   23 TVELLehrerfach "TeacherSubject"
//   24 TVELLehrerfehlzeit "TeacherAbsenceTime"
//   25 TVELLehrerSollAenderung "TeacherSetChange"
//   26 TVELMitteilung "Message"
//   27 TVELPeriode "Period"
//   28 TVELPositionsschema "PositionScheme"
//   29 TVELRaum "Room"
//   30 TVELRaumaenderung "RoomChange"
//   31 TVELRaumfehlzeit "RoomUnavailableTime"
//   32 TVELRessource "Resource"
//   33 TVELRessourcenvorgabe "SpecifiedResource"
//   34 TVELSchueler "Student"
//   35 TVELSperrung "BlockedTime"
//   36 TVELStundentafel "LessonsTable"
//   37 TVELStundentafelEintrag "LessonsTableEntry"
//   38 TVELTeam "Group"
//   39 TVELTeilnehmer "Member"
//   40 TVELTermin "Time"
//   41 TVELTermininhalt "LessonContent"
//   42 TVELTermininhalte "LessonLayout"
//   43 TVELVeranstaltung "Event"
//   44 TVELVertretung "Stand-in"
//   45 TVELZeitpraeferenz "TimePreference"
//   46 TVELZeitrahmen "TimeFrame"
//   47 TVELZeitrahmenmarkierung "TimeFrameMarking"
//   48 TVELZeitrahmenzeile "TimeFrameRow"
//   49 TVELZeitraum "TimeWindow"
//   50 TVELZusatzunterricht "AdditionalLesson"
//   51 TVELZuweisung "Assignment"
//
// The base classes (TVELDataObject ... TVELPlanobjektliste, TVELAbstrakterTermin,
// TVELZusatzAenderung, TVELFehlzeit, TVELAbstraktePraeferenz), the list classes
// and the plan itself are never stored under a name of their own and are not
// registered.

#include "model/VELAenderung.h"
#include "model/VELAnrechnung.h"
#include "model/VELAufsicht.h"
#include "model/VELAufsichtsbereich.h"
#include "model/VELBesitzer.h"
#include "model/VELBlock.h"
#include "model/VELBlockInfo.h"
#include "model/VELEinstellungen.h"
#include "model/VELFach.h"
#include "model/VELFachkombination.h"
#include "model/VELFehlzeit.h"
#include "model/VELGebaeude.h"
#include "model/VELKalender.h"
#include "model/VELKlasse.h"
#include "model/VELLehrer.h"
#include "model/VELPeriode.h"
#include "model/VELPlan.h"
#include "model/VELRaum.h"
#include "model/VELRessource.h"
#include "model/VELRessourcenvorgabe.h"
#include "model/VELSchueler.h"
#include "model/VELStundentafel.h"
#include "model/VELTeam.h"
#include "model/VELTermin.h"
#include "model/VELVeranstaltung.h"
#include "model/VELVertretung.h"
#include "model/VELZeitpraeferenz.h"
#include "model/VELZeitrahmen.h"
#include "model/VELZeitraum.h"

namespace velora {

void RegisterVELModelClasses() {
  // Key classes.
  TTesselDataClassRegistry& Registry = DataClassRegistry();
  Registry.AddClass<TVELBildungsgang>();
  Registry.AddClass<TVELDienststelle>();
  Registry.AddClass<TVELFachschwerpunkt>();
  Registry.AddClass<TVELFachstatus>();
  Registry.AddClass<TVELFehlgrund>();
  Registry.AddClass<TVELKalendereintragKategorie>();
  Registry.AddClass<TVELKlassenfehlgrund>();
  Registry.AddClass<TVELKlassenmerkmal>();
  Registry.AddClass<TVELUnterrichtsart>();
  Registry.AddClass<TVELLehrbereich>();
  Registry.AddClass<TVELLehrerfehlgrund>();
  Registry.AddClass<TVELLehrerfehlgrunddetail>();
  Registry.AddClass<TVELLehrerSollAenderungsgrund>();
  Registry.AddClass<TVELLehrerSollAenderungsArt>();
  Registry.AddClass<TVELLehrerSollAenderungsSchluessel>();
  Registry.AddClass<TVELLehrertyp>();
  Registry.AddClass<TVELProfil>();
  Registry.AddClass<TVELRaumfehlgrund>();
  Registry.AddClass<TVELRaumtyp>();
  Registry.AddClass<TVELRessourcenkategorie>();
  Registry.AddClass<TVELRessourcenmerkmal>();
  Registry.AddClass<TVELRolle>();
  Registry.AddClass<TVELSchulform>();
  Registry.AddClass<TVELSchulstelle>();
  // Shares "SchoolType" with TVELSchulform, which keeps the name; readers
  // create a TVELSchultyp where the place expects one.
  Registry.AddClass<TVELSchultyp>();
  Registry.AddClass<TVELSchulzweig>();
  Registry.AddClass<TVELSperrungskategorie>();
  Registry.AddClass<TVELUnterrichtsart>(); // a second time, without effect
  Registry.AddClass<TVELUnterrichtsform>();
  Registry.AddClass<TVELVeranstaltungskategorie>();
  Registry.AddClass<TVELVeranstaltungsmerkmal>();
  Registry.AddClass<TVELVertretungsentfall>();
  Registry.AddClass<TVELVertretungslehrerart>();
  Registry.AddClass<TVELVertretungsqualitaet>();
  Registry.AddClass<TVELVerzeichnisse>();
  Registry.AddClass<TVELZeitpraeferenzkategorie>();

  // Classes of the plan.
  DataClassRegistry().AddClass<TVELAenderung>();              // 1
  DataClassRegistry().AddClass<TVELAnrechnung>();             // 2
  DataClassRegistry().AddClass<TVELAufgabe>();                // 3
  DataClassRegistry().AddClass<TVELAufsicht>();               // 4
  DataClassRegistry().AddClass<TVELAufsichtsbereich>();       // 5
  DataClassRegistry().AddClass<TVELAufsichtsVertretung>();    // 6
  DataClassRegistry().AddClass<TVELAusstattung>();            // 7
  DataClassRegistry().AddClass<TVELAutomatikparameter>();     // 8
  DataClassRegistry().AddClass<TVELBesitzer>();               // 9
  DataClassRegistry().AddClass<TVELGebaeude>();               // 10
  DataClassRegistry().AddClass<TVELBlockInfo>();              // 11
  DataClassRegistry().AddClass<TVELBlock>();                  // 12
  DataClassRegistry().AddClass<TVELEinstellungen>();          // 13
  DataClassRegistry().AddClass<TVELFach>();                   // 14
  DataClassRegistry().AddClass<TVELFachkombinationEintrag>(); // 15
  DataClassRegistry().AddClass<TVELFachkombination>();        // 16
  DataClassRegistry().AddClass<TVELKalender>();               // 17
  DataClassRegistry().AddClass<TVELKalendereintrag>();        // 18
  DataClassRegistry().AddClass<TVELKlasse>();                 // 19
  DataClassRegistry().AddClass<TVELKlassenfehlzeit>();        // 20
  DataClassRegistry().AddClass<TVELKurswahl>();               // 21
  DataClassRegistry().AddClass<TVELLehrer>();                 // 22
  DataClassRegistry().AddClass<TVELLehrerfach>();             // 23
  DataClassRegistry().AddClass<TVELLehrerfehlzeit>();         // 24
  DataClassRegistry().AddClass<TVELLehrerSollAenderung>();    // 25
  DataClassRegistry().AddClass<TVELMitteilung>();             // 26
  DataClassRegistry().AddClass<TVELPeriode>();                // 27
  DataClassRegistry().AddClass<TVELPositionsschema>();        // 28
  DataClassRegistry().AddClass<TVELRaum>();                   // 29
  DataClassRegistry().AddClass<TVELRaumaenderung>();          // 30
  DataClassRegistry().AddClass<TVELRaumfehlzeit>();           // 31
  DataClassRegistry().AddClass<TVELRessource>();              // 32
  DataClassRegistry().AddClass<TVELRessourcenvorgabe>();      // 33
  DataClassRegistry().AddClass<TVELSchueler>();               // 34
  DataClassRegistry().AddClass<TVELSperrung>();               // 35
  DataClassRegistry().AddClass<TVELStundentafel>();           // 36
  DataClassRegistry().AddClass<TVELStundentafelEintrag>();    // 37
  DataClassRegistry().AddClass<TVELTeam>();                   // 38
  DataClassRegistry().AddClass<TVELTeilnehmer>();             // 39
  DataClassRegistry().AddClass<TVELTermin>();                 // 40
  DataClassRegistry().AddClass<TVELTermininhalt>();           // 41
  DataClassRegistry().AddClass<TVELTermininhalte>();          // 42
  DataClassRegistry().AddClass<TVELVeranstaltung>();          // 43
  DataClassRegistry().AddClass<TVELVertretung>();             // 44
  DataClassRegistry().AddClass<TVELZeitpraeferenz>();         // 45
  DataClassRegistry().AddClass<TVELZeitrahmen>();             // 46
  DataClassRegistry().AddClass<TVELZeitrahmenmarkierung>();   // 47
  DataClassRegistry().AddClass<TVELZeitrahmenzeile>();        // 48
  DataClassRegistry().AddClass<TVELZeitraum>();               // 49
  DataClassRegistry().AddClass<TVELZusatzunterricht>();       // 50
  DataClassRegistry().AddClass<TVELZuweisung>();              // 51

  // The plan itself is never stored under a name; the background saver
  // copies it through a fresh instance of its class.
  RegisterDataStorageClass<TVELPlan>();
}

} // namespace velora
