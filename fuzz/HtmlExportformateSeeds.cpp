// Writes the seed corpus of HtmlExportformateFuzz: formats files made by our
// storage writer, one per format class (its element objects whole, so every
// element class is in one of them), one with every class and a collection
// referring to others, and one without "DataformatRelease" holding the old
// content template. Every identity is fixed, so the seeds come out the same
// in every run.
//
// SeedWriters runs it as HtmlExportformateSeeds <folder> [<fixture>]: with a second argument
// it also writes the small formats file the tests read (tests/data/formats/
// velora.hfm).
#include "foundation/TesselStreams.h"
#include "fuzz/FixedClock.h"
#include "model/VELModelRegistration.h"
#include "publishing/VELHtmlExportformate.h"
#include "publishing/VELHtmlListenformate.h"
#include "publishing/VELHtmlStundenplanformate.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace velora;

std::uint32_t NextIndex = 0;
TGUID NextGuid() {
  return TGUID{0x5EED4000 + ++NextIndex, 0x0005, 0x0006, {8, 7, 6, 5, 4, 3, 2, 1}};
}

// The object and every element object and column below it get fixed
// identities.
void FixIDs(TTesselDataObject& AnObject) {
  AnObject.SetID(NextGuid());
  if (!AnObject.Is<TVELHtmlFormatObject>()) {
    return;
  }
  auto& Object = static_cast<TVELHtmlFormatObject&>(AnObject);
  for (const TVELFormatRow* Row : Object.Rows()) {
    if (Row->Kind == TVELFormatKind::fkObject) {
      FixIDs(*static_cast<TTesselDataObject*>(Row->Access->Part(Object)));
    } else if (Row->Kind == TVELFormatKind::fkList) {
      auto* const List = static_cast<TTesselDataList*>(Row->Access->Part(Object));
      if (List->ItemOwner()) {
        for (std::int32_t I = 0; I < List->Count(); ++I) {
          FixIDs(*List->GetItem(I));
        }
      }
    }
  }
}

TVELHtmlExportformat& Add(TVELHtmlExportformate& AStorage, UStringView AClass, UStringView AKey,
                          UStringView AName) {
  TGUID ID = NextGuid();
  auto* const Format = static_cast<TVELHtmlExportformat*>(
      DataClassRegistry().GetClass(AClass)->Create(&AStorage, ID).release());
  AStorage.Formate().Add(Format);
  FixIDs(*Format);
  Format->SetKey(UString(AKey));
  Format->SetName(AName);
  return *Format;
}

// AWithoutRelease: the file as older programs wrote it, without
// "DataformatRelease" (our writer always writes it).
void Write(const std::string& AFileName, const TTesselDataStorage& AStorage,
           bool AWithoutRelease) {
  TTesselMemoryStream Stream;
  AStorage.SaveToXMLStream(Stream);
  std::string Text(reinterpret_cast<const char*>(Stream.Memory()),
                   static_cast<std::size_t>(Stream.GetSize()));
  if (AWithoutRelease) {
    const std::string Release = "<DataformatRelease>6.0.173</DataformatRelease>";
    const std::size_t At = Text.find(Release);
    if (At == std::string::npos) {
      std::fprintf(stderr, "no release element in the formats file\n");
      std::exit(1);
    }
    Text.erase(At, Release.size());
  }
  std::ofstream File(AFileName, std::ios::binary | std::ios::trunc);
  File.write(Text.data(), static_cast<std::streamsize>(Text.size()));
  if (!File) {
    std::fprintf(stderr, "cannot write %s\n", AFileName.c_str());
    std::exit(1);
  }
}

void Seed(const std::string& AFileName, const std::function<void(TVELHtmlExportformate&)>& AFill,
          bool AWithoutRelease = false) {
  NextIndex = 0;
  const auto Storage = TVELHtmlExportformate::Create(UString(u"velora.hfm"));
  Storage->SetID(NextGuid());
  AFill(*Storage);
  Write(AFileName, *Storage, AWithoutRelease);
}

// The class name as a plain file name (its umlaut spelt out).
std::string FileNameOf(UStringView AClass) {
  std::string Name;
  for (const char16_t C : AClass) {
    if (C == u'\u00C4') {
      Name += "Ae";
    } else {
      Name.push_back(static_cast<char>(C));
    }
  }
  return Name;
}

const UStringView FormatClasses[] = {
    u"TVELHtmlPlanExportformat",
    u"HTMLKlassenEinzelplan",
    u"HTMLLehrerEinzelplan",
    u"HTMLRaumEinzelplan",
    u"HTMLFachEinzelplan",
    u"HTMLSchuelerEinzelplan",
    u"HTMLAufsichtsplan",
    u"HTMLKalender",
    u"HTMLKlassenvertretungsliste",
    u"HTMLLehrervertretungsliste",
    u"HTMLTagesvertretungslisteNachKlassen",
    u"HTMLTagesvertretungslisteNachLehrer",
    u"HTMLTagesvertretungslisteNachStunden",
    u"HTMLVertretungslehrerliste",
    u"HTML\u00C4nderungsabrechnung",
    u"HTMLLehrerZeitkonto",
    u"HTMLSammelexportformat",
    u"HTMLPlan",
};

// The fixture of the tests: a class timetable, a class substitution list
// with three columns, a calendar, a collection of the first two, a teacher
// timetable, the daily list by classes and the overall page.
void Fixture(TVELHtmlExportformate& S) {
  auto& Klassen = static_cast<TVELHtmlKlassenEinzelplanExportformat&>(
      Add(S, u"HTMLKlassenEinzelplan", u"VE", u"Klassenpl\u00E4ne"));
  Klassen.SetBgColor(0xF0F0F0);
  Klassen.SetIndexGrouped(true);
  Klassen.Termin().SetBreite(240);
  auto& Liste = static_cast<TVELHtmlKlassenVertretungslisteExportformat&>(
      Add(S, u"HTMLKlassenvertretungsliste", u"VE", u"Vertretungen & Hinweise"));
  TVELHtmlVertretungslisteSpalten& Columns = Liste.Tabelle().Spalten();
  while (Columns.Count() > 3) {
    Columns.Delete(Columns.Count() - 1);
  }
  Columns.GetItem(2)->SetÜberschrift(u"Vertretung");
  Liste.SetHeuteMorgen(true);
  Add(S, u"HTMLKalender", u"PL", u"Kalender");
  auto& Sammlung =
      static_cast<TVELHtmlSammelExportformat&>(Add(S, u"HTMLSammelexportformat", u"VE", u"Alle"));
  Sammlung.Formate().Add(&Klassen);
  Sammlung.Formate().Add(&Liste);
  // After the collection, so that the formats before keep their places and
  // identities: a teacher timetable, the daily list by classes and the
  // overall page on its own template.
  Add(S, u"HTMLLehrerEinzelplan", u"VE", u"Lehrerpl\u00E4ne");
  Add(S, u"HTMLTagesvertretungslisteNachKlassen", u"VE", u"Vertretungen nach Klassen");
  Add(S, u"HTMLPlan", u"VE", u"Gesamtplan").SetHTMLFileName(u"velora.plan.main.html");
}

} // namespace

int HtmlExportformateSeedsMain(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: HtmlExportformateSeeds <folder> [<fixture>]\n");
    return 2;
  }
  fuzz::InstallFixedClock();
  RegisterTesselDataObjectsClasses();
  RegisterVELModelClasses();
  RegisterVELHtmlExportformateClasses();
  const std::string Folder = argv[1];
  Seed(Folder + "/empty", [](TVELHtmlExportformate&) {});
  for (const UStringView Class : FormatClasses) {
    Seed(Folder + "/format-" + FileNameOf(Class),
         [&](TVELHtmlExportformate& S) { Add(S, Class, u"VE", u"Format"); });
  }
  Seed(Folder + "/every-class", [](TVELHtmlExportformate& S) {
    std::vector<TVELHtmlExportformat*> Made;
    for (const UStringView Class : FormatClasses) {
      Made.push_back(&Add(S, Class, Class, u"<Format> & \u00DCbersicht"));
    }
    auto& Collection = static_cast<TVELHtmlSammelExportformat&>(
        Add(S, u"HTMLSammelexportformat", u"ALLE", u"Sammlung"));
    Collection.Formate().Add(Made[1]);
    Collection.Formate().Add(Made[8]);
    Collection.Formate().Add(&Collection);
  });
  Seed(
      Folder + "/old-release",
      [](TVELHtmlExportformate& S) {
        Add(S, u"HTMLKalender", u"VE", u"Alt").SetHTMLFileName(VELHtmlOldContentTemplate);
      },
      true);
  if (argc == 3) {
    Seed(argv[2], Fixture);
  }
  return 0;
}
