// Writes the seed corpus of MasterDataFuzz: a small school's master data,
// with references between every kind of master object and the key tables,
// made with our own writers in each of the four forms, read in the current
// release and (XML) in an older one. SeedWriters runs it as MasterDataSeeds <folder>.
#include "fuzz/FixedClock.h"
#include "fuzz/MasterDataFuzzSupport.h"

#include "dataobjects/TesselDataBinary.h"
#include "dataobjects/TesselDataXML.h"
#include "foundation/TesselUtils.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using namespace velora;
using namespace velora::fuzz;

// Only the first field varies, so index 1 gives 0x5EED1001 there and distinct indexes give
// distinct GUIDs.
constexpr TGUID SeedGuid(std::uint32_t AIndex) {
  return TGUID{0x5EED1000 + AIndex, 0x0003, 0x0004, {8, 7, 6, 5, 4, 3, 2, 1}};
}

// Shared by everything that Fill creates, which sets it back to 0 at its start.
std::uint32_t NextIndex = 0;
// Increments before use, so the first object gets index 1 and index 0 is not handed out.
TGUID NextGuid() {
  return SeedGuid(++NextIndex);
}

// Looks only at entry 0 of each table, so the tables must be filled before this is called. Returns
// null when no table starts with a T.
template <class T> T* FirstKey(TVELVerzeichnisse& AKeys) {
  for (std::size_t I = 0; I < TVELVerzeichnisse::TableCount; ++I) {
    TVELSchluesselverzeichnis& Table = AKeys.Table(I);
    if (Table.Count() > 0 && Table.GetItem(0)->template Is<T>()) {
      return static_cast<T*>(Table.GetItem(0));
    }
  }
  return nullptr;
}

// The list takes the object over through release(); the returned pointer is a borrowed one, for
// setting properties and references afterwards. T is named by the caller, TList is deduced.
template <class T, class TList> T* Add(TList& AList, TTesselDataStorage& AStorage) {
  auto Item = T::Create(&AStorage, NextGuid());
  T* Result = Item.get();
  AList.Add(Item.release());
  return Result;
}

// Works from the referenced to the referring: key entries first, because FirstKey searches them,
// then the master objects in an order that has most targets ready. GUIDs follow the order of
// creation, so inserting an object in the middle changes the GUIDs of those after it and with them
// the seed bytes.
void Fill(TMasterDataFuzzStorage& S) {
  NextIndex = 0;
  TVELVerzeichnisse& Keys = *S.Directories;
  for (std::size_t T = 0; T < TVELVerzeichnisse::TableCount; ++T) {
    TVELSchluesselverzeichnis& Table = Keys.Table(T);
    for (int I = 0; I < 2; ++I) {
      // The entry class is known only to the table at run time, so it is created through
      // ItemDataClass and cast to the common key class for SetKuerzel.
      auto* Entry =
          static_cast<TVELSchluessel*>(Table.ItemDataClass().Create(&S, NextGuid()).release());
      // Table 0 gets K0-0 and K0-1, table 1 gets K1-0 and K1-1, so the short names are unique
      // across tables.
      Entry->SetKuerzel(u"K" + IntToStr(static_cast<std::int32_t>(T)) + u"-" + IntToStr(I));
      Table.Add(Entry);
    }
  }
  auto* Frame = Add<TVELZeitrahmen>(*S.Zeitrahmen, S);
  Frame->SetKuerzel(u"Standard");
  Frame->SetEinheitenProStd(2);
  auto* Team = Add<TVELTeam>(*S.Teams, S);
  Team->SetKuerzel(u"T1");
  Team->SetEmail(u"team@example.org");
  auto* Building = Add<TVELGebaeude>(*S.Gebaeude, S);
  Building->SetKuerzel(u"Haus A");
  Building->SetWegzeit(5);
  auto* Fach = Add<TVELFach>(*S.Faecher, S);
  Fach->SetKuerzel(u"Ma");
  // The ampersand and angle brackets have to be escaped in the XML form, which makes the reader
  // undo it.
  Fach->SetBezeichnung(u"Mathematik & Logik <1>");
  Fach->SetFachstatus(FirstKey<TVELFachstatus>(Keys));
  auto* Raum = Add<TVELRaum>(*S.Raeume, S);
  Raum->SetKuerzel(u"R101");
  Raum->SetGebaeude(Building);
  Raum->SetKapazitaet(30);
  Raum->SetRaumtyp(FirstKey<TVELRaumtyp>(Keys));
  Raum->Teams().Add(Team);
  auto* Raum2 = Add<TVELRaum>(*S.Raeume, S);
  Raum2->SetKuerzel(u"R102");
  Raum2->SetAlternative(Raum);
  Fach->Raeume().Add(Raum);
  auto* Lehrer = Add<TVELLehrer>(*S.Lehrer, S);
  Lehrer->SetKuerzel(u"MUE");
  Lehrer->SetVorname(u"J\u00FCrgen");
  Lehrer->SetNachname(u"M\u00FCller");
  Lehrer->Teams().Add(Team);
  // Set only now because the teacher did not exist when the room was made. Rooms are also declared
  // before teachers in DefineDataProperties.
  Raum->SetLehrer(Lehrer);
  auto* Klasse = Add<TVELKlasse>(*S.Klassen, S);
  Klasse->SetKuerzel(u"5a");
  Klasse->SetLehrer1(Lehrer);
  Klasse->SetGebaeude(Building);
  Klasse->SetBildungsgang(FirstKey<TVELBildungsgang>(Keys));
  auto* Klasse2 = Add<TVELKlasse>(*S.Klassen, S);
  Klasse2->SetKuerzel(u"5b");
  // A reference between two items of the same list, as with the alternative room above.
  Klasse2->SetAssoziierteKlasse(Klasse);
  for (int I = 0; I < 2; ++I) {
    auto* Student = Add<TVELSchueler>(*S.Schueler, S);
    Student->SetKuerzel(u"S" + IntToStr(I));
    Student->SetVorname(u"Vorname");
    Student->SetNachname(u"Nachname " + IntToStr(I));
    Student->SetKlasse(I == 0 ? Klasse : Klasse2);
    // Goes into the student's own list, not into one of the storage's; its subject and lesson type
    // still refer to objects held by the storage.
    auto* Wahl = Add<TVELKurswahl>(Student->Kurswahlen(), S);
    Wahl->SetFach(Fach);
    Wahl->SetStunden(3);
    Wahl->SetUnterrichtsart(FirstKey<TVELUnterrichtsart>(Keys));
  }
  auto* Area = Add<TVELAufsichtsbereich>(*S.Aufsichtsbereiche, S);
  Area->SetKuerzel(u"Hof");
  Area->Raeume().Add(Raum);
  Area->SetZeitrahmen(Frame);
  auto* Period = Add<TVELPeriode>(*S.Perioden, S);
  Period->SetKuerzel(u"HJ1");
  Period->SetStart(45000);
  Period->SetEnde(45180);
  Period->SetTeam(Team);
  auto* Window = Add<TVELZeitraum>(*S.Zeitraeume, S);
  Window->SetKuerzel(u"Q1");
  // Starts with the period and covers 90 of its 180 units.
  Window->SetStart(45000);
  Window->SetEnde(45090);
  auto* Table = Add<TVELStundentafel>(*S.Stundentafeln, S);
  Table->SetKuerzel(u"ST5");
}

// Puts the option byte in front of the document, the layout SplitOptions takes apart in the fuzz
// target. The stream keeps its failure state, so one check after both writes also covers a failed
// open; a failure ends the program with code 1.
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

// Copies with an explicit length, so zero bytes in the binary forms do not cut the result short.
std::string BytesOf(TTesselMemoryStream& AStream) {
  return std::string(reinterpret_cast<const char*>(AStream.Memory()),
                     static_cast<std::size_t>(AStream.GetSize()));
}

} // namespace

int MasterDataSeedsMain(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: MasterDataSeeds <folder>\n");
    return 2;
  }
  // The clock and the class registration come before the first storage, in the same order as in
  // the fuzz target.
  InstallFixedClock();
  RegisterMasterDataFuzzClasses();
  const std::string Folder = argv[1];
  auto Storage = TMasterDataFuzzStorage::Create();
  Fill(*Storage);

  TTesselMemoryStream XML;
  SaveStorageToXMLStream(*Storage, XML);
  Write(Folder, "school-xml", 0, BytesOf(XML));
  // The same bytes as school-xml, written in release 6.0.173; only the option byte differs. 1 << 2
  // is 4: form bits 0 for XML, release index 1 for 6.0.53.
  Write(Folder, "school-xml-6.0.53", 1 << 2, BytesOf(XML));
  // 3 << 2 is 12: again form 0, with release index 3 for 4.0.
  Write(Folder, "school-xml-4.0", 3 << 2, BytesOf(XML));
  TTesselMemoryStream Binary;
  SaveStorageToBinaryStream(*Storage, Binary);
  Write(Folder, "school-binary", 1, BytesOf(Binary));
  TTesselMemoryStream Zipped;
  SaveStorageToZipStream(*Storage, Zipped);
  Write(Folder, "school-compressed", 2, BytesOf(Zipped));

  const char* const Temp = std::getenv("TMPDIR");
  const std::string Archive = std::string(Temp != nullptr ? Temp : "/tmp") + "/school.zip";
  // SaveToZipFile takes a file name, so the archive takes a detour through a temporary file, which
  // is removed once its bytes are in memory.
  Storage->SaveToZipFile(FromUtf8(Archive));
  std::ifstream In(Archive, std::ios::binary);
  // The extra parentheses around the first argument keep this from being parsed as a function
  // declaration.
  const std::string ZipBytes((std::istreambuf_iterator<char>(In)),
                             std::istreambuf_iterator<char>());
  std::remove(Archive.c_str());
  Write(Folder, "school-zip", 3, ZipBytes);

  // Fill is not called here, so this seed holds the form of a storage whose lists and key tables
  // got no entries.
  auto Empty = TMasterDataFuzzStorage::Create();
  TTesselMemoryStream EmptyXML;
  SaveStorageToXMLStream(*Empty, EmptyXML);
  Write(Folder, "empty-xml", 0, BytesOf(EmptyXML));
  return 0;
}
