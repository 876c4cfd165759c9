// Writes the seed corpus of XMLExportFuzz: a small school's plan with
// lessons, a supervision, an absence and changes of every kind the
// substitution lists show, in the XML form our writer makes, behind the
// three option bytes of each export (every kind, the lessons of a class and
// of a teacher, the weekly lessons, each substitution section alone).
// Usage: XMLExportSeeds <folder>.
#include "dataobjects/TesselDataXML.h"
#include "foundation/TesselStreams.h"
#include "fuzz/FixedClock.h"
#include "model/VELAenderung.h"
#include "model/VELAufsicht.h"
#include "model/VELAufsichtsbereich.h"
#include "model/VELEinstellungen.h"
#include "model/VELFach.h"
#include "model/VELFehlzeit.h"
#include "model/VELKlasse.h"
#include "model/VELLehrer.h"
#include "model/VELModelRegistration.h"
#include "model/VELPlan.h"
#include "model/VELRaum.h"
#include "model/VELSchueler.h"
#include "model/VELTermin.h"
#include "model/VELVeranstaltung.h"
#include "model/VELVertretung.h"
#include "model/VELZeitrahmen.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

using namespace velora;

std::uint32_t NextIndex = 0;
TGUID NextGuid() {
  return TGUID{0x5EED5000 + ++NextIndex, 0x0007, 0x0008, {8, 7, 6, 5, 4, 3, 2, 1}};
}

template <class T> T* Add(TTesselDataList& AList, TTesselDataStorage& AStorage) {
  auto Item = T::Create(&AStorage, NextGuid());
  T* Result = Item.get();
  AList.Add(Item.release());
  return Result;
}

template <class T> T* Master(TTesselDataList& AList, TVELPlan& P, UStringView ACode) {
  T* const Object = Add<T>(AList, P);
  Object->SetKuerzel(ACode);
  return Object;
}

TDateTime Hm(int AHour, int AMinute) {
  return EncodeTime(AHour, AMinute, 0, 0);
}

TVELTermin* Lesson(TVELPlan& P, TVELFach* ASubject, std::initializer_list<TVELKlasse*> AClasses,
                   TVELLehrer* ATeacher, TVELRaum* ARoom, TVELDay ADay, TDateTime AStart,
                   TDateTime AEnde) {
  auto* const Event = Add<TVELVeranstaltung>(P.Veranstaltungen(), P);
  Event->SetReoccur(true);
  Event->SetFach(ASubject);
  for (TVELKlasse* const Class : AClasses) {
    Event->Klassen().Add(Class);
  }
  Event->Lehrer().Add(ATeacher);
  Event->Raeume().Add(ARoom);
  auto* const Result = Add<TVELTermin>(Event->Termine(), P);
  Result->SetLehrer(Event->Lehrer());
  Result->SetRaeume(Event->Raeume());
  Result->SetWochentag(ADay);
  Result->SetStart(AStart);
  Result->SetEnde(AEnde);
  return Result;
}

template <class T>
T* Change(TVELPlan& P, TVELAbstrakterTermin* AnAppointment, TDateTime AStart, TDateTime AEnde,
          std::initializer_list<TVELPlanobjekt*> ANeu,
          std::initializer_list<TVELPlanobjekt*> AFehlend = {}) {
  auto Made = T::Create(&P, NextGuid());
  Made->SetATermin(AnAppointment);
  Made->SetStart(AStart);
  Made->SetEnde(AEnde);
  for (TVELPlanobjekt* const Object : ANeu) {
    Made->Neu().Add(Object);
  }
  for (TVELPlanobjekt* const Object : AFehlend) {
    Made->Fehlend().Add(Object);
  }
  Made->SetAenderungsstatus(TVELAenderungsStatus::aeFinished);
  T* const Result = Made.get();
  P.Aenderungen().Add(Made.release());
  return Result;
}

void Fill(TVELPlan& P) {
  TVELEinstellungen& S = P.Einstellungen();
  S.SetStundenplanZeitraumVon(EncodeDate(2026, 9, 2));
  S.SetStundenplanZeitraumBis(EncodeDate(2027, 1, 29));
  S.SetGueltigVon(EncodeDate(2026, 9, 14));
  S.SetGueltigBis(EncodeDate(2027, 1, 29));
  S.SetWochenstart(TVELDay::velMonday);
  S.SetWochenende(TVELDay::velFriday);
  TVELZeitrahmen& Frame = S.Zeitrahmen();
  const int Rows[][4] = {{8, 0, 8, 45}, {8, 50, 9, 35}, {9, 55, 10, 40}};
  for (int I = 0; I < 3; ++I) {
    auto* const Row = Add<TVELZeitrahmenzeile>(Frame.Zeilen(), P);
    Row->SetBezeichnung(FromUtf8(std::to_string(I + 1)));
    Row->SetStart(Hm(Rows[I][0], Rows[I][1]));
    Row->SetEnde(Hm(Rows[I][2], Rows[I][3]));
  }
  Frame.SetStdProTag(3);
  P.Besitzer().SetName1(u"Gymnasium am See & Co.");
  P.Besitzer().SetStadt(u"Seedorf");

  TVELKlasse* const A = Master<TVELKlasse>(P.Klassen(), P, u"5a");
  TVELKlasse* const B = Master<TVELKlasse>(P.Klassen(), P, u"5b");
  TVELLehrer* const Mue = Master<TVELLehrer>(P.Lehrer(), P, u"MUE");
  TVELLehrer* const Sch = Master<TVELLehrer>(P.Lehrer(), P, u"SCH");
  TVELLehrer* const Kol = Master<TVELLehrer>(P.Lehrer(), P, u"KOL");
  TVELRaum* const R1 = Master<TVELRaum>(P.Raeume(), P, u"R1");
  TVELRaum* const R2 = Master<TVELRaum>(P.Raeume(), P, u"R2");
  TVELFach* const M = Master<TVELFach>(P.Faecher(), P, u"M");
  TVELFach* const D = Master<TVELFach>(P.Faecher(), P, u"D");
  auto* const Anna = Master<TVELSchueler>(P.Schueler(), P, u"ANNA");
  Anna->SetSchuelerNr(u"1001");
  Anna->SetKlasse(A);

  TVELTermin* const Math = Lesson(P, M, {A}, Mue, R1, TVELDay::velMonday, Hm(8, 0), Hm(8, 45));
  TVELTermin* const German = Lesson(P, D, {B}, Sch, R2, TVELDay::velMonday, Hm(8, 50), Hm(9, 35));
  Lesson(P, M, {A, B}, Kol, R2, TVELDay::velTuesday, Hm(9, 55), Hm(10, 40));

  auto* const Yard = Master<TVELAufsichtsbereich>(P.Aufsichtsbereiche(), P, u"Hof");
  auto* const Supervision = Add<TVELAufsicht>(Yard->Aufsichten(), P);
  Supervision->SetLehrer(Mue);
  Supervision->SetWochentag(TVELDay::velMonday);
  Supervision->SetStart(Hm(9, 35));
  Supervision->SetEnde(Hm(9, 55));
  Mue->Aufsichten().Add(Supervision);

  const TDateTime Monday = EncodeDate(2026, 9, 14);
  auto Absence = TVELLehrerfehlzeit::Create(&P, NextGuid());
  Absence->SetStart(Monday);
  Absence->SetEnde(Monday + 1);
  Absence->SetLehrer(Mue);
  TVELLehrerfehlzeit* const Away = Absence.get();
  P.Fehlzeiten().Add(Absence.release());
  Mue->Fehlzeiten().Add(Away);

  auto* const StandIn =
      Change<TVELVertretung>(P, Math, Monday + Hm(8, 0), Monday + Hm(8, 45), {Kol}, {Mue});
  StandIn->SetFehlzeit(Away);
  StandIn->SetMitteilung(u"Bitte S. 12 & 13\r\nund S. 14");
  Change<TVELRaumaenderung>(P, German, Monday + Hm(8, 50), Monday + Hm(9, 35), {R1}, {R2});
  Change<TVELAufsichtsVertretung>(P, Supervision, Monday + Hm(9, 35), Monday + Hm(9, 55), {Sch});
  Change<TVELMitteilung>(P, nullptr, Monday + 1, Monday + 1, {A})->SetInformation(u"Wandertag");
  Change<TVELMitteilung>(P, nullptr, Monday + 3 + Hm(10, 0), Monday + 3 + Hm(11, 0), {B, Sch})
      ->SetInformation(u"Elternabend");
  Change<TVELZusatzunterricht>(P, nullptr, Monday + 2 + Hm(8, 0), Monday + 2 + Hm(8, 45),
                               {B, Kol, R1})
      ->SetNeuesFach(M);
  P.SortLists();
}

void Write(const std::string& AFolder, const std::string& AName, std::uint16_t ATypes,
           std::uint8_t AData, const std::string& APlan) {
  std::ofstream File(AFolder + "/" + AName, std::ios::binary | std::ios::trunc);
  File.put(static_cast<char>(ATypes & 0xFF));
  File.put(static_cast<char>(ATypes >> 8));
  File.put(static_cast<char>(AData));
  File.write(APlan.data(), static_cast<std::streamsize>(APlan.size()));
  if (!File) {
    std::fprintf(stderr, "cannot write %s\n", AName.c_str());
    std::exit(1);
  }
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: XMLExportSeeds <folder>\n");
    return 2;
  }
  fuzz::InstallFixedClock();
  RegisterTesselDataObjectsClasses();
  RegisterTesselDataChangeLogClasses();
  RegisterVELModelClasses();
  TTesselDataPtr<TVELPlan> Plan = TVELPlan::Create();
  Fill(*Plan);
  TTesselMemoryStream Stream;
  SaveStorageToXMLStream(*Plan, Stream);
  const std::string Text(reinterpret_cast<const char*>(Stream.Memory()),
                         static_cast<std::size_t>(Stream.GetSize()));
  const std::string Folder = argv[1];
  constexpr std::uint16_t Lessons = 1u << 1;
  // Every kind, every data type.
  Write(Folder, "everything", 0x07FF, 0x7F, Text);
  Write(Folder, "lessons-of-a-class", Lessons | 1u << 11, 0, Text);
  Write(Folder, "lessons-of-a-teacher", Lessons | 2u << 11, 0, Text);
  Write(Folder, "weekly-lessons", Lessons | 1u << 4, 0x80 | 0x04, Text);
  const char* const Sections[] = {"daysubsthour", "daysubstclass", "daysubstteacher",
                                  "classsubst",   "teachersubst",  "substteacher"};
  for (int I = 0; I < 6; ++I) {
    Write(Folder, Sections[I], static_cast<std::uint16_t>(1u << (5 + I)), 0, Text);
  }
  Write(Folder, "absences-and-changes", 1u << 2 | 1u << 4, 0, Text);
  return 0;
}
