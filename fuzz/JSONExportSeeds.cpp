// Writes the seed corpus of JSONExportFuzz: a small school's plan in the
// spring of 2024, around the fuzz programs' fixed clock (master data with
// teams and a building, a student with her course, weekly lessons, a
// substitution for an absent teacher, a room change, a message over three
// days, a supervision, a calendar entry), made with our own writers in the
// XML, binary and compressed forms, behind option bytes that ask for each of
// the four requests and for several content kinds.
// Usage: JSONExportSeeds <folder>.
#include "fuzz/FixedClock.h"

#include "dataobjects/TesselDataBinary.h"
#include "dataobjects/TesselDataXML.h"
#include "foundation/TesselStringList.h"
#include "foundation/TesselSysDates.h"
#include "model/VELAufsicht.h"
#include "model/VELAufsichtsbereich.h"
#include "model/VELKalender.h"
#include "model/VELModelRegistration.h"
#include "model/VELPlan.h"
#include "model/VELVertretung.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

using namespace velora;

std::uint32_t NextIndex = 0;
TGUID NextGuid() {
  return TGUID{0x5EED3000 + ++NextIndex, 0x0005, 0x0006, {8, 7, 6, 5, 4, 3, 2, 1}};
}

template <class T> T* Add(TTesselDataList& AList, TTesselDataStorage& AStorage) {
  auto Item = T::Create(&AStorage, NextGuid());
  T* Result = Item.get();
  AList.Add(Item.release());
  return Result;
}
template <class T> T* Master(TTesselDataList& AList, TVELPlan& APlan, UStringView ACode) {
  T* const Result = Add<T>(AList, APlan);
  Result->SetKuerzel(ACode);
  return Result;
}

TVELTime Hm(int AHour, int AMinute) {
  return EncodeTime(static_cast<std::uint16_t>(AHour), static_cast<std::uint16_t>(AMinute), 0, 0);
}

TVELTermin* Lesson(TVELPlan& P, TVELVeranstaltung& AnEvent, TVELDay ADay, int ARow) {
  auto* const L = Add<TVELTermin>(AnEvent.Termine(), P);
  L->SetWochentag(ADay);
  L->SetStart(Hm(8 + ARow, 0));
  L->SetEnde(Hm(8 + ARow, 45));
  L->SetLehrer(AnEvent.Lehrer());
  L->SetRaeume(AnEvent.Raeume());
  return L;
}

void Fill(TVELPlan& P) {
  const TVELDate Monday = EncodeDate(2024, 1, 29);
  TVELEinstellungen& Settings = P.Einstellungen();
  Settings.SetStundenplanZeitraumVon(EncodeDate(2024, 1, 8));
  Settings.SetStundenplanZeitraumBis(EncodeDate(2024, 7, 26));
  Settings.SetGueltigVon(EncodeDate(2024, 1, 8));
  Settings.SetGueltigBis(EncodeDate(2024, 7, 26));
  Settings.SetStundenplantitel(u"Plan 2024 \"Fr\u00FChjahr\"");
  TVELZeitrahmen& Frame = Settings.Zeitrahmen();
  for (int R = 0; R < 3; ++R) {
    auto* const Row = Add<TVELZeitrahmenzeile>(Frame.Zeilen(), P);
    Row->SetBezeichnung(std::u16string(1, static_cast<char16_t>(u'1' + R)));
    Row->SetStart(Hm(8 + R, 0));
    Row->SetEnde(Hm(8 + R, 45));
  }
  Frame.SetStdProTag(3);
  P.Besitzer().SetDisplayName(u"Schule am See");
  P.Besitzer().SetStadt(u"Seestadt");

  auto* const Ill = Master<TVELLehrerfehlgrund>(P.Verzeichnisse().Lehrerfehlgruende(), P, u"KR");
  auto* const Team = Master<TVELTeam>(P.Teams(), P, u"T1");
  auto* const Building = Master<TVELGebaeude>(P.Gebaeude(), P, u"B1");
  auto* const Mue = Master<TVELLehrer>(P.Lehrer(), P, u"MUE");
  Mue->SetNachname(u"M\u00FCller");
  Mue->Teams().Add(Team);
  auto* const Sch = Master<TVELLehrer>(P.Lehrer(), P, u"SCH");
  auto* const Class = Master<TVELKlasse>(P.Klassen(), P, u"5a");
  Class->SetTeam(Team);
  auto* const Room = Master<TVELRaum>(P.Raeume(), P, u"R1");
  Room->SetGebaeude(Building);
  auto* const Other = Master<TVELRaum>(P.Raeume(), P, u"R2");
  auto* const Math = Master<TVELFach>(P.Faecher(), P, u"M");
  auto* const Music = Master<TVELFach>(P.Faecher(), P, u"MU");
  auto* const Anna = Master<TVELSchueler>(P.Schueler(), P, u"S1");
  Anna->SetKlasse(Class);
  Anna->SetNachname(u"Ahrens");

  auto* const Event = Add<TVELVeranstaltung>(P.Veranstaltungen(), P);
  Event->SetFach(Math);
  Event->Klassen().Add(Class);
  Event->Lehrer().Add(Mue);
  Event->Raeume().Add(Room);
  Event->SetInfo(u"Raum \"A\"\r\n\tTafel");
  TVELTermin* const MathMonday = Lesson(P, *Event, TVELDay::velMonday, 0);
  TVELTermin* const MathFriday = Lesson(P, *Event, TVELDay::velFriday, 1);
  auto* const Choir = Add<TVELVeranstaltung>(P.Veranstaltungen(), P);
  Choir->SetFach(Music);
  Choir->Klassen().Add(Class);
  Choir->Lehrer().Add(Sch);
  Choir->Schueler().Add(Anna);
  Lesson(P, *Choir, TVELDay::velThursday, 2);

  auto* const Absence = Add<TVELLehrerfehlzeit>(P.Fehlzeiten(), P);
  Absence->SetStart(Monday);
  Absence->SetEnde(Monday + 1);
  Absence->SetLehrer(Mue);
  Absence->SetFehlgrund(Ill);
  Mue->Fehlzeiten().Add(Absence);

  auto* const Substitution = TVELVertretung::Create(&P, NextGuid()).release();
  Substitution->SetATermin(MathMonday);
  Substitution->SetStart(Monday + Hm(8, 0));
  Substitution->SetEnde(Monday + Hm(8, 45));
  Substitution->Neu().Add(Sch);
  Substitution->Fehlend().Add(Mue);
  Substitution->SetFehlzeit(Absence);
  Substitution->SetAenderungsstatus(TVELAenderungsStatus::aeFinished);
  P.Aenderungen().Add(Substitution);
  auto* const RoomChange = TVELRaumaenderung::Create(&P, NextGuid()).release();
  RoomChange->SetATermin(MathFriday);
  RoomChange->SetStart(Monday + 4 + Hm(9, 0));
  RoomChange->SetEnde(Monday + 4 + Hm(9, 45));
  RoomChange->Neu().Add(Other);
  RoomChange->SetAenderungsstatus(TVELAenderungsStatus::aeFinished);
  P.Aenderungen().Add(RoomChange);
  auto* const Message = TVELMitteilung::Create(&P, NextGuid()).release();
  Message->SetStart(Monday + Hm(8, 0));
  Message->SetEnde(Monday + 3);
  Message->Neu().Add(Class);
  Message->SetInformation(u"Projekttage");
  Message->SetAenderungsstatus(TVELAenderungsStatus::aeFinished);
  P.Aenderungen().Add(Message);

  auto* const Area = Master<TVELAufsichtsbereich>(P.Aufsichtsbereiche(), P, u"HOF");
  auto* const Supervision = Add<TVELAufsicht>(Area->Aufsichten(), P);
  Supervision->SetLehrer(Mue);
  Supervision->SetWochentag(TVELDay::velMonday);
  Supervision->SetStart(Hm(9, 45));
  Supervision->SetEnde(Hm(9, 55));
  Mue->Aufsichten().Add(Supervision);

  auto* const Hike = TVELKalendereintrag::Create(&P, NextGuid()).release();
  Hike->SetStart(Monday + 2);
  Hike->SetEnde(Monday + 3);
  Hike->SetGanztaegig(true);
  Hike->SetUnterrichtsfrei(true);
  Hike->SetAnzeige(u"Wandertag");
  TStringList Lines;
  Lines.Add(u"Treffpunkt 8 Uhr");
  Hike->SetBeschreibung(Lines);
  P.Kalender().Eintraege().Add(Hike);
  auto* const Member = Add<TVELTeilnehmer>(Hike->Teilnehmer(), P);
  Member->SetDataObject(Class);
  P.SortLists();
}

void Write(const std::string& AFolder, const std::string& AName, std::uint8_t AOptions,
           TTesselMemoryStream& AStream) {
  std::ofstream File(AFolder + "/" + AName, std::ios::binary | std::ios::trunc);
  File.put(static_cast<char>(AOptions));
  File.write(reinterpret_cast<const char*>(AStream.Memory()),
             static_cast<std::streamsize>(AStream.GetSize()));
  if (!File) {
    std::fprintf(stderr, "cannot write %s\n", AName.c_str());
    std::exit(1);
  }
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: JSONExportSeeds <folder>\n");
    return 2;
  }
  fuzz::InstallFixedClock();
  RegisterTesselDataObjectsClasses();
  RegisterTesselDataChangeLogClasses();
  RegisterVELModelClasses();
  const std::string Folder = argv[1];
  TTesselDataPtr<TVELPlan> Plan = TVELPlan::Create();
  Fill(*Plan);

  TTesselMemoryStream XML;
  SaveStorageToXMLStream(*Plan, XML);
  TTesselMemoryStream Binary;
  SaveStorageToBinaryStream(*Plan, Binary);
  TTesselMemoryStream Zipped;
  SaveStorageToZipStream(*Plan, Zipped);
  // Content kinds in bits 2 to 5, the request in bits 6 and 7.
  constexpr std::uint8_t All = 0x0F << 2;
  constexpr std::uint8_t LessonsAndChanges = 0x03 << 2;
  constexpr std::uint8_t Changes = 0x02 << 2;
  constexpr std::uint8_t Calendar = 0x04 << 2;
  Write(Folder, "admin-all-xml", 0 | All | 0 << 6, XML);
  Write(Folder, "class-all-binary", 1 | All | 1 << 6, Binary);
  Write(Folder, "student-lessons-xml", 0 | LessonsAndChanges | 2 << 6, XML);
  Write(Folder, "guest-changes-compressed", 2 | Changes | 3 << 6, Zipped);
  Write(Folder, "admin-calendar-binary", 1 | Calendar | 0 << 6, Binary);
  return 0;
}
