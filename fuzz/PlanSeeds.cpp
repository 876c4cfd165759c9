// Writes the seed corpus of PlanFuzz: a small school's plan (key tables,
// master data, events with lessons, absences, totals, settings and owner),
// made with our own writers in the three forms, the XML form also stating
// releases below the gates of the stored forms and migrations, and the
// binary form with change logs of our own after it: a change and freed
// master objects, an event of a block ring freed, a lesson freed, a lesson
// moved to another event and one of its own freed, the absences cleared;
// and the same school with its default frame stored under the identity of
// the frame of its list, as older programs stored plans, in the XML and the
// binary form.
// SeedWriters runs it as PlanSeeds <folder>.
#include "fuzz/FixedClock.h"

#include "dataobjects/TesselDataBinary.h"
#include "dataobjects/TesselDataChangeLog.h"
#include "dataobjects/TesselDataXML.h"
#include "foundation/TesselUtils.h"
#include "model/VELAnrechnung.h"
#include "model/VELFach.h"
#include "model/VELFehlzeit.h"
#include "model/VELGebaeude.h"
#include "model/VELKlasse.h"
#include "model/VELLehrer.h"
#include "model/VELModelRegistration.h"
#include "model/VELPlan.h"
#include "model/VELRaum.h"
#include "model/VELSchluessel.h"
#include "model/VELSchueler.h"
#include "model/VELTeam.h"
#include "model/VELTermin.h"
#include "model/VELVeranstaltung.h"
#include "model/VELZeitrahmen.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

using namespace velora;

std::uint32_t NextIndex = 0;
TGUID NextGuid() {
  return TGUID{0x5EED2000 + ++NextIndex, 0x0003, 0x0004, {8, 7, 6, 5, 4, 3, 2, 1}};
}

template <class T> T* Add(TTesselDataList& AList, TTesselDataStorage& AStorage) {
  auto Item = T::Create(&AStorage, NextGuid());
  T* Result = Item.get();
  AList.Add(Item.release());
  return Result;
}

template <class T> T* FirstKey(const TVELPlan& APlan) {
  for (std::size_t I = 0; I < TVELVerzeichnisse::TableCount; ++I) {
    TVELSchluesselverzeichnis& Table = APlan.Verzeichnisse().Table(I);
    if (&Table.ItemDataClass() == &T::StaticDataClass() && Table.Count() > 0) {
      return static_cast<T*>(Table.GetItem(0));
    }
  }
  return nullptr;
}

struct TSchool {
  TVELLehrer* Lehrer = nullptr;
  TVELKlasse* Klasse = nullptr;
  TVELRaum* Raum = nullptr;
  // Two events of one block ring, each with two lessons.
  TVELVeranstaltung* Events[2] = {};
};

TSchool Fill(TVELPlan& P) {
  NextIndex = 0;
  TSchool S;
  for (std::size_t T = 0; T < TVELVerzeichnisse::TableCount; ++T) {
    TVELSchluesselverzeichnis& Table = P.Verzeichnisse().Table(T);
    auto* Entry =
        static_cast<TVELSchluessel*>(Table.ItemDataClass().Create(&P, NextGuid()).release());
    Entry->SetKuerzel(u"K" + IntToStr(static_cast<std::int32_t>(T)));
    Table.Add(Entry);
  }
  auto* Frame = Add<TVELZeitrahmen>(P.Zeitrahmen(), P);
  Frame->SetKuerzel(u"Standard");
  Frame->SetStdProTag(6);
  auto* Team = Add<TVELTeam>(P.Teams(), P);
  Team->SetKuerzel(u"T1");
  auto* Building = Add<TVELGebaeude>(P.Gebaeude(), P);
  Building->SetKuerzel(u"Haus A");
  S.Raum = Add<TVELRaum>(P.Raeume(), P);
  S.Raum->SetKuerzel(u"R101");
  S.Raum->SetGebaeude(Building);
  S.Raum->Teams().Add(Team);
  S.Raum->SetRaumtyp(FirstKey<TVELRaumtyp>(P));
  auto* Fach = Add<TVELFach>(P.Faecher(), P);
  Fach->SetKuerzel(u"Ma");
  Fach->Raeume().Add(S.Raum);
  S.Lehrer = Add<TVELLehrer>(P.Lehrer(), P);
  S.Lehrer->SetKuerzel(u"MUE");
  S.Lehrer->SetRaum(S.Raum);
  S.Lehrer->Teams().Add(Team);
  S.Klasse = Add<TVELKlasse>(P.Klassen(), P);
  S.Klasse->SetKuerzel(u"5a");
  S.Klasse->SetLehrer1(S.Lehrer);
  S.Klasse->SetRaum(S.Raum);
  for (const char16_t* Code : {u"S2", u"S1"}) {
    auto* Student = Add<TVELSchueler>(P.Schueler(), P);
    Student->SetKuerzel(Code);
    Student->SetKlasse(S.Klasse);
  }
  for (int E = 0; E < 2; ++E) {
    auto* Event = Add<TVELVeranstaltung>(P.Veranstaltungen(), P);
    S.Events[E] = Event;
    Event->SetFach(Fach);
    Event->Klassen().Add(S.Klasse);
    Event->Lehrer().Add(S.Lehrer);
    Event->SetBlockID(u"B1");
    for (int L = 0; L < 2; ++L) {
      auto* Lesson = Add<TVELTermin>(Event->Termine(), P);
      Lesson->SetStart(0.33 + 0.04 * L);
      Lesson->SetEnde(0.36 + 0.04 * L);
      Lesson->Raeume().Add(S.Raum);
      Lesson->Lehrer().Add(S.Lehrer);
    }
  }
  auto* Absence = Add<TVELLehrerfehlzeit>(P.Fehlzeiten(), P);
  Absence->SetStart(46001.25);
  Absence->SetEnde(46001.5);
  Absence->SetLehrer(S.Lehrer);
  S.Lehrer->Fehlzeiten().Add(Absence);
  auto* Total = Add<TVELAnrechnung>(P.Anrechnungen(), P);
  Total->SetStart(46003);
  Total->SetLehrer(S.Lehrer);
  Total->SetStunden(2);
  P.Einstellungen().SetStandardUnterrichtsart(FirstKey<TVELUnterrichtsart>(P));
  P.Besitzer().SetEmail(u"schule@example.org");
  P.SortLists();
  return S;
}

// Older programs held the plan's default frame and a frame of its list as
// one object and so stored it twice under one identity: the settings' frame
// takes the contents of the list's first frame and every identity in it
// (which the registry keeps for the list's objects); the class names that
// frame.
void ShareDefaultFrame(TVELPlan& P, const TSchool& ASchool) {
  auto* Frame = static_cast<TVELZeitrahmen*>(P.Zeitrahmen().GetItem(0));
  auto* Row = Add<TVELZeitrahmenzeile>(Frame->Zeilen(), P);
  Row->SetBezeichnung(u"1.");
  Row->SetStart(8.0 / 24);
  Row->SetEnde(8.75 / 24);
  TVELZeitrahmen& Held = P.Einstellungen().Zeitrahmen();
  P.Einstellungen().SetZeitrahmen(*Frame);
  Held.SetID(Frame->ID());
  Held.Zeilen().SetID(Frame->Zeilen().ID());
  Held.Markierungen().SetID(Frame->Markierungen().ID());
  Held.Positionsschemata().SetID(Frame->Positionsschemata().ID());
  Held.Zeilen().GetItem(0)->SetID(Row->ID());
  ASchool.Klasse->SetZeitrahmen(Frame);
}

void Write(const std::string& AFolder, const std::string& AName, std::uint8_t AOptions,
           const std::string& ABytes) {
  std::ofstream File(AFolder + "/" + AName, std::ios::binary | std::ios::trunc);
  File.put(static_cast<char>(AOptions));
  File.write(ABytes.data(), static_cast<std::streamsize>(ABytes.size()));
  if (!File) {
    std::fprintf(stderr, "cannot write %s\n", AName.c_str());
    std::exit(1);
  }
}

std::string BytesOf(TTesselMemoryStream& AStream) {
  return std::string(reinterpret_cast<const char*>(AStream.Memory()),
                     static_cast<std::size_t>(AStream.GetSize()));
}

std::string LengthBytes(std::size_t ALength) {
  std::string Result(4, '\0');
  for (int I = 0; I < 4; ++I) {
    Result[static_cast<std::size_t>(I)] = static_cast<char>((ALength >> (8 * I)) & 0xFF);
  }
  return Result;
}

} // namespace

int PlanSeedsMain(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: PlanSeeds <folder>\n");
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
  const std::string Text = BytesOf(XML);
  Write(Folder, "school-xml", 0, Text);
  // The same document stating older releases: each reads the form of its
  // release and runs the migrations below it.
  const std::string Current = "<DataformatRelease>6.0.173</DataformatRelease>";
  const std::size_t At = Text.find(Current);
  if (At == std::string::npos) {
    std::fprintf(stderr, "no release element in the plan\n");
    return 1;
  }
  for (const char* Release : {"7.0.163", "6.0.170", "6.0.134", "6.0.104", "6.0.89", "6.0.52"}) {
    std::string Older = Text;
    Older.replace(At, Current.size(),
                  std::string("<DataformatRelease>") + Release + "</DataformatRelease>");
    Write(Folder, std::string("school-xml-") + Release, 0, Older);
  }
  TTesselMemoryStream Binary;
  SaveStorageToBinaryStream(*Plan, Binary);
  const std::string BinaryBytes = BytesOf(Binary);
  Write(Folder, "school-binary", 1, BinaryBytes);
  TTesselMemoryStream Zipped;
  SaveStorageToZipStream(*Plan, Zipped);
  Write(Folder, "school-compressed", 2, BytesOf(Zipped));

  // Edits journaled on a school of their own, each log after the document it
  // was made on (the plan's lists have identities of each plan's own).
  const auto PlaybackSeed = [&](const std::string& AName, auto AnEdit) {
    TTesselDataPtr<TVELPlan> Edited = TVELPlan::Create();
    const TSchool S = Fill(*Edited);
    TTesselMemoryStream Document;
    SaveStorageToBinaryStream(*Edited, Document);
    const std::string DocumentBytes = BytesOf(Document);
    Edited->ChangeLog().SetUserName(u"Seed");
    Edited->ChangeLog().Activate();
    AnEdit(*Edited, S);
    TTesselMemoryStream Log;
    Edited->ChangeLog().SaveToStream(Log);
    Write(Folder, AName, 1 | 4, LengthBytes(DocumentBytes.size()) + DocumentBytes + BytesOf(Log));
  };
  // A change, then the teacher and the room freed.
  PlaybackSeed("school-binary-playback", [](TVELPlan& P, const TSchool& S) {
    S.Klasse->SetKuerzel(u"5b");
    P.Lehrer().Remove(S.Lehrer);
    P.Raeume().Remove(S.Raum);
  });
  // An event of the block ring freed: the ring closes around it.
  PlaybackSeed("school-binary-playback-event",
               [](TVELPlan& P, const TSchool& S) { P.Veranstaltungen().Remove(S.Events[0]); });
  // A lesson freed: its objects let go of its event.
  PlaybackSeed("school-binary-playback-lesson",
               [](TVELPlan&, const TSchool& S) { S.Events[1]->Termine().Delete(0); });
  // A lesson moved to the other event, then one of that event's own freed.
  PlaybackSeed("school-binary-playback-move", [](TVELPlan&, const TSchool& S) {
    TTesselDataObject* const Moved = S.Events[0]->Termine().Extract(std::int32_t{0});
    S.Events[1]->Termine().Add(Moved);
    S.Events[1]->Termine().Delete(0);
  });
  // The absences cleared with their list.
  PlaybackSeed("school-binary-playback-clear",
               [](TVELPlan& P, const TSchool&) { P.Fehlzeiten().Clear(); });

  // The school once more, with a second team of the first team's GUID in the
  // plan's owning list: the GUID comes whole twice, which the reader refuses.
  TTesselDataPtr<TVELPlan> Twice = TVELPlan::Create();
  Fill(*Twice);
  auto Second = TVELTeam::Create(Twice.get(), Twice->Teams().GetItem(0)->ID());
  Second->SetKuerzel(u"T2");
  Twice->Teams().Add(Second.release());
  TTesselMemoryStream TwiceBinary;
  SaveStorageToBinaryStream(*Twice, TwiceBinary);
  Write(Folder, "dup-owned-binary", 1, BytesOf(TwiceBinary));

  TTesselDataPtr<TVELPlan> Shared = TVELPlan::Create();
  ShareDefaultFrame(*Shared, Fill(*Shared));
  TTesselMemoryStream SharedXML;
  SaveStorageToXMLStream(*Shared, SharedXML);
  Write(Folder, "school-shared-frame-xml", 0, BytesOf(SharedXML));
  TTesselMemoryStream SharedBinary;
  SaveStorageToBinaryStream(*Shared, SharedBinary);
  Write(Folder, "school-shared-frame-binary", 1, BytesOf(SharedBinary));

  TTesselDataPtr<TVELPlan> Empty = TVELPlan::Create();
  TTesselMemoryStream EmptyXML;
  SaveStorageToXMLStream(*Empty, EmptyXML);
  Write(Folder, "empty-xml", 0, BytesOf(EmptyXML));
  return 0;
}
