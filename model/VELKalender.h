// The plan's calendar: dated entries beside the weekly timetable, and tasks.
//
//   TVELKalendereintrag      an entry (an excursion, an exam, a day without
//                            lessons): a span, texts, a category, a room, a
//                            class, participants and resources
//   TVELAufgabe              a task: an entry with a completion state to
//                            follow; no values of its own
//   TVELKalenderEintragList  the calendar's entries, sorted by the plan with
//                            CompareItems
//   TVELAufgabenListe        the calendar's tasks, in the order given
//   TVELKalender             the plan's one calendar, owning both lists
//
// Setters store a new value and call Change only when it differs: texts
// exactly, numbers and date-times as numbers, references by identity. The
// level is a plain field: it is neither journaled nor compared.
//
// Completion, status and visibility keep the raw ordinal a file or a client
// gave, also one outside the known values, so that it is written back
// unchanged; code that looks anything up by them checks the range first. The
// weekend days of the calendar keep theirs too, and answer velNoDay for an
// unknown one.
//
// The release routines (ReleaseKategorie ... ReleaseStammobjekt) are the
// calendar's part of the clean-up when a key or a master object leaves the
// plan: they walk the entries, then the tasks, in index order, and clear
// through the setters and journaled list removals. The callers skip them
// while the plan is cleared.
#pragma once

#include "foundation/TesselStringList.h"
#include "model/VELAnrechnung.h"
#include "model/VELDataObjects.h"
#include "model/VELRaum.h"
#include "model/VELRessource.h"
#include "model/VELSchluessel.h"
#include "model/VELTermin.h"

#include <cstdint>
#include <memory>

namespace velora {

VELORA_RESOURCESTRING(SVELKalendereintragClassName, u"Kalendereintrag");
VELORA_RESOURCESTRING(SVELAufgabeClassName, u"Aufgabe");
VELORA_RESOURCESTRING(SVELKalenderClassName, u"Kalender");
VELORA_RESOURCESTRING(SVELHauptkalender, u"Hauptkalender");

class TVELKalender;
class TVELKlasse;

enum class TVELErfuellt : std::int8_t {
  velNotStarted = 0,
  vel25Complete = 1,
  vel50Complete = 2,
  vel75Complete = 3,
  velCompleted = 4,
  velCancelled = 5
};

enum class TVELKalenderEintragStatus : std::int8_t {
  esBestaetigt = 0,
  esVorlaeufig = 1,
  esAbgebrochen = 2
};

// Who may see an entry; the exports publish only velPublic entries.
enum class TVELVisibility : std::int8_t { velPublic = 0, velMembersOnly = 1 };

// --- Entry --------------------------------------------------------------------------------

class TVELKalendereintrag : public TVELAbstrakterTermin {
  VELORA_DATA_CLASS(TVELKalendereintrag, TVELAbstrakterTermin, u"CalendarEvent",
                    SVELKalendereintragClassName)
public:
  static constexpr std::int32_t MaxStufe = 255; // stored in one byte

  bool Ganztaegig() const noexcept { return FGanztaegig; }
  void SetGanztaegig(bool AValue);
  TVELKalendereintragKategorie* Kategorie() const noexcept { return FKategorie; }
  void SetKategorie(TVELKalendereintragKategorie* AValue);
  const UString& Anzeige() const noexcept { return FAnzeige; }
  void SetAnzeige(UStringView AValue);
  // Description lines.
  const TStrings& Beschreibung() const noexcept { return *FBeschreibung; }
  // The own lines take those of AValue, and Change follows; the own list
  // given back does nothing.
  void SetBeschreibung(const TStrings& AValue);
  // The exam text.
  const UString& Pruefung() const noexcept { return FPruefung; }
  void SetPruefung(UStringView AValue);
  const UString& Block() const noexcept { return FBlock; }
  void SetBlock(UStringView AValue);
  // Owned by the entry, owning its participants.
  TVELTeilnehmerListe& Teilnehmer() const noexcept { return *FTeilnehmer; }
  // The own list takes copies of the given list's participants.
  void SetTeilnehmer(const TTesselDataList& AList);
  // Owned by the entry; references to the plan's resources.
  TVELRessourcenliste& Ressourcen() const noexcept { return *FRessourcen; }
  void SetRessourcen(const TTesselDataList& AList);
  TVELRaum* Raum() const noexcept { return FRaum; }
  void SetRaum(TVELRaum* AValue);
  TVELKlasse* Klasse() const noexcept { return FKlasse; }
  void SetKlasse(TVELKlasse* AValue);
  // A plain field, not journaled. The stored form holds one byte, so values
  // outside 0..MaxStufe raise EArgumentOutOfRangeException instead of being
  // cut down on saving.
  std::int32_t Stufe() const noexcept { return FStufe; }
  void SetStufe(std::int32_t AValue);
  // Address lines.
  const TStrings& Adresse() const noexcept { return *FAdresse; }
  void SetAdresse(const TStrings& AValue);
  TVELErfuellt Erfuellt() const noexcept { return FErfuellt; }
  void SetErfuellt(TVELErfuellt AValue);
  float Dauer() const noexcept { return FDauer; }
  void SetDauer(float AValue);
  TVELKalenderEintragStatus Status() const noexcept { return FStatus; }
  void SetStatus(TVELKalenderEintragStatus AValue);
  TVELVisibility Visibility() const noexcept { return FVisibility; }
  void SetVisibility(TVELVisibility AValue);
  TVELDateTime Modified() const noexcept { return FModified; }
  void SetModified(TVELDateTime AValue);
  std::int32_t Prioritaet() const noexcept { return FPrioritaet; }
  void SetPrioritaet(std::int32_t AValue);
  // No lessons take place during the entry.
  bool Unterrichtsfrei() const noexcept { return FUnterrichtsfrei; }
  void SetUnterrichtsfrei(bool AValue);
  TVELLehrerSollAenderungsSchluessel* Zeitkonto() const noexcept { return FZeitkonto; }
  void SetZeitkonto(TVELLehrerSollAenderungsSchluessel* AValue);

  // The first line of the address; empty without one.
  UString Ort() const;
  // The calendar whose list holds the entry; nil elsewhere.
  TVELKalender* Kalender() const noexcept;
  // An entry never repeats weekly.
  bool Reoccur() const override { return false; }

  // From an entry or a task: the appointment part, then through the setters
  // Ganztaegig, Kategorie, Anzeige, Beschreibung, Teilnehmer, Ressourcen,
  // Raum, Klasse, Stufe (directly), Adresse, Erfuellt, Dauer, Status,
  // Visibility, Prioritaet, Unterrichtsfrei, Zeitkonto, Pruefung, Block.
  // Modified is not copied.
  void Assign(const TTesselObject* AnObject) override;
  // "Kalendereintrag: " and the caption (GetKalendereintragCaption).
  UString GetDisplayName() const override;
  // After the appointment's rows: "AllDay", "Category", "Display",
  // "Description", "Audit", "Block", "Member", "Resources", "Room", "Class",
  // "Level", "Address", "Completed", "Duration", "State", "Visibility",
  // "Modified", "Priority", "FreePeriod", "TimeAccount". A form older than
  // 6.0.140 holds "Description" and "Address" as one text each.
  void DefineDataProperties(TTesselDataProperties& P) override;

protected:
  void InitProperties() override;
  // In a plan that is not being cleared, the plan's absences whose
  // appointment is this entry get nil through their setter first; then the
  // changes and assignments let go of it as their appointment.
  void FreeProperties() override;
  // The word in front of the caption.
  virtual const TResString& DisplayNameWord() const noexcept;

private:
  static void StoreBeschreibung(TVELKalendereintrag& Self, TTesselDataProperties& P,
                                const TVELStoredRow<TVELKalendereintrag>& Row);
  static void StoreAdresse(TVELKalendereintrag& Self, TTesselDataProperties& P,
                           const TVELStoredRow<TVELKalendereintrag>& Row);
  // The one text of an old form, as the only line when not empty.
  static void ReadOldLines(TStrings& ALines, TTesselDataProperties& P, UStringView ATag);

  bool FGanztaegig = false;
  TVELKalendereintragKategorie* FKategorie = nullptr;
  UString FAnzeige;
  std::unique_ptr<TStringList> FBeschreibung;
  UString FPruefung;
  UString FBlock;
  TTesselDataPtr<TVELTeilnehmerListe> FTeilnehmer;
  TTesselDataPtr<TVELRessourcenliste> FRessourcen;
  TVELRaum* FRaum = nullptr;
  TVELKlasse* FKlasse = nullptr;
  std::int32_t FStufe = 0;
  std::unique_ptr<TStringList> FAdresse;
  TVELErfuellt FErfuellt = TVELErfuellt::velNotStarted;
  float FDauer = 0;
  TVELKalenderEintragStatus FStatus = TVELKalenderEintragStatus::esBestaetigt;
  TVELVisibility FVisibility = TVELVisibility::velPublic;
  TVELDateTime FModified = 0;
  std::int32_t FPrioritaet = 0;
  bool FUnterrichtsfrei = false;
  TVELLehrerSollAenderungsSchluessel* FZeitkonto = nullptr;
};

class TVELAufgabe : public TVELKalendereintrag {
  VELORA_DATA_CLASS(TVELAufgabe, TVELKalendereintrag, u"Task", SVELAufgabeClassName)
protected:
  // "Aufgabe".
  const TResString& DisplayNameWord() const noexcept override;
};

// The display text of an entry or a task and the first line of its address,
// joined by ", " when both are there, else the one that is.
UString GetKalendereintragCaption(const TVELKalendereintrag& AnEntry);

// --- Lists ----------------------------------------------------------------------------------

class TVELKalenderEintragList : public TVELDataList {
  VELORA_DATA_CLASS(TVELKalenderEintragList, TVELDataList, u"TVELKalenderEintragList",
                    u"Liste der Kalendereintr\u00E4ge")
public:
  // Raises EInvalidCast for an item that is no entry.
  TVELKalendereintrag* GetItem(std::int32_t Index) const override;
  const TTesselDataClass& ItemDataClass() const noexcept override;

  // The order of the calendar's entries (the list's compare handler): by
  // Start, the appointment's accessor (VELCompareMoments), then by the whole
  // description texts, ordinal and case-sensitive. Items of another class
  // raise EInvalidCast.
  static void CompareItems(TTesselAbstractList* Sender, TTesselObject* AnItem1,
                           TTesselObject* AnItem2, std::int32_t& CompareResult);

protected:
  UString GetListDisplayName() const override;
};

class TVELAufgabenListe : public TVELKalenderEintragList {
  VELORA_DATA_CLASS(TVELAufgabenListe, TVELKalenderEintragList, u"TVELAufgabenListe",
                    u"Aufgabenliste")
public:
  // Raises EInvalidCast for an item that is no task.
  TVELAufgabe* GetItem(std::int32_t Index) const override;
  const TTesselDataClass& ItemDataClass() const noexcept override;

protected:
  UString GetListDisplayName() const override;
};

// --- Calendar -------------------------------------------------------------------------------

class TVELKalender : public TVELBasisObject {
  VELORA_DATA_CLASS(TVELKalender, TVELBasisObject, u"Calendar", SVELKalenderClassName)
public:
  TVELKalenderEintragList& Eintraege() const noexcept { return *FEintraege; }
  void SetEintraege(const TTesselDataList& AList);
  TVELAufgabenListe& Aufgaben() const noexcept { return *FAufgaben; }
  void SetAufgaben(const TTesselDataList& AList);
  // The weekend days; an ordinal outside the weekdays (as a file may hold)
  // gives velNoDay here and is kept as it is in the Ordinal accessors.
  TVELDay WochenendeErsterTag() const noexcept { return VELDayOfOrdinal(FWochenendeErsterTag); }
  void SetWochenendeErsterTag(TVELDay AValue);
  std::uint8_t WochenendeErsterTagOrdinal() const noexcept { return FWochenendeErsterTag; }
  TVELDay WochenendeLetzterTag() const noexcept { return VELDayOfOrdinal(FWochenendeLetzterTag); }
  void SetWochenendeLetzterTag(TVELDay AValue);
  std::uint8_t WochenendeLetzterTagOrdinal() const noexcept { return FWochenendeLetzterTag; }

  // Empties the entries, then the tasks.
  void Clear();

  // Clean-up when a key or a master object leaves the plan, over the entries
  // and then the tasks: the category, the time account or the participants'
  // role that is AKey gets nil; for a master object, a room or class
  // reference to it gets nil, it leaves the resources, and the participants
  // that stand for it are removed. Nothing for nil.
  void ReleaseKategorie(const TVELKalendereintragKategorie* AKey);
  void ReleaseZeitkonto(const TVELLehrerSollAenderungsSchluessel* AKey);
  void ReleaseRolle(const TVELRolle* AKey);
  void ReleaseStammobjekt(const TVELStammobjekt* AnObject);

  // From a calendar: the TVELDataObject part, then through the setters
  // Eintraege, Aufgaben, WochenendeErsterTag, WochenendeLetzterTag.
  void Assign(const TTesselObject* AnObject) override;
  // "Kalender: Hauptkalender".
  UString GetDisplayName() const override;
  // "Entries", "Tasks", "WeekendFirstDay", "WeekendLastDay".
  void DefineDataProperties(TTesselDataProperties& P) override;

protected:
  void InitProperties() override;
  void FreeProperties() override;

private:
  // Every entry, then every task, in index order.
  template <class F> void ForEachEntry(F AStep);

  TTesselDataPtr<TVELKalenderEintragList> FEintraege;
  TTesselDataPtr<TVELAufgabenListe> FAufgaben;
  std::uint8_t FWochenendeErsterTag = 0;
  std::uint8_t FWochenendeLetzterTag = 0;
};

} // namespace velora
