// Appointments: the model objects that occupy a slot of the week.
//
//   TVELAbstrakterTermin  weekday, start and end, with an alternative slot
//                         that the whole plan can switch to, two transient
//                         copies of the slot and three identification fields;
//                         the base of lessons, supervisions and calendar
//                         entries, never stored by itself
//   TVELTermin            "Time": one scheduled lesson of an event; it takes
//                         subject, classes and students from its event and
//                         has its own rooms, teachers, resources and weeks
//   TVELTerminliste       an event's lessons (owned, kept in slot order)
//
// A lesson lives in its event's Termine; its setters keep the back-references
// of the rooms, teachers and resources it names (their Veranstaltungen)
// current, and freeing it withdraws them.
#pragma once

#include "model/VELDataObjects.h"
#include "model/VELRaum.h"
#include "model/VELRessource.h"
#include "model/VELTeam.h"

#include <cstdint>
#include <unordered_map>

namespace velora {

class TVELBlock;
class TVELFach;
class TVELKlassenliste;
class TVELLehrerliste;
class TVELPeriode;
class TVELRaumliste;
class TVELRaumtyp;
class TVELSchuelerliste;
class TVELTeamsliste;
class TVELVeranstaltung;
class TVELZeitraum;
class TVELZeitrahmen;
class TVELMolecule;

VELORA_RESOURCESTRING(SVELTerminClassName, u"Termin");
VELORA_RESOURCESTRING(SVELTerminlisteName, u"Liste der Termine");

// A set of the elements of an enumeration whose ordinals are the bit numbers
// of one stored integer. Bits beyond the enumeration that a file carries are
// kept, so that they are written back as they were read.
template <class TEnum, class TBits> class TVELSetOf {
public:
  using TStored = TBits;
  constexpr TVELSetOf() = default;
  constexpr TVELSetOf(std::initializer_list<TEnum> AElements) {
    for (const TEnum E : AElements) {
      Include(E);
    }
  }
  static constexpr TVELSetOf FromBits(TBits ABits) noexcept {
    TVELSetOf Result;
    Result.FBits = ABits;
    return Result;
  }
  constexpr TBits Bits() const noexcept { return FBits; }
  constexpr bool Contains(TEnum E) const noexcept {
    return ((FBits >> static_cast<unsigned>(E)) & 1u) != 0;
  }
  constexpr void Include(TEnum E) noexcept {
    FBits = static_cast<TBits>(FBits | (TBits{1} << static_cast<unsigned>(E)));
  }
  constexpr void Exclude(TEnum E) noexcept {
    FBits = static_cast<TBits>(FBits & ~(TBits{1} << static_cast<unsigned>(E)));
  }
  constexpr bool IsEmpty() const noexcept { return FBits == 0; }
  friend constexpr bool operator==(TVELSetOf, TVELSetOf) = default;

private:
  TBits FBits = 0;
};

// The weekday of a stored ordinal; velNoDay for an ordinal outside 0..7
// (files and the wire may carry any number; the raw value is kept).
TVELDay VELDayOfOrdinal(std::int32_t AnOrdinal) noexcept;

// --- Appointment base ------------------------------------------------------------------------

class TVELAbstrakterTermin : public TVELBasisObject {
  VELORA_DATA_CLASS(TVELAbstrakterTermin, TVELBasisObject, u"TVELAbstrakterTermin",
                    u"TVELAbstrakterTermin")
public:
  // The slot. Read: the alternative slot when the plan the appointment
  // belongs to uses alternative timing, else the stored one.
  TVELDateTime Start() const noexcept;
  void SetStart(TVELDateTime AValue);
  TVELDateTime Ende() const noexcept;
  void SetEnde(TVELDateTime AValue);
  TVELDay Wochentag() const noexcept;
  void SetWochentag(TVELDay AValue);
  // The stored slot, whatever the plan's timing.
  TVELDateTime StoredStart() const noexcept { return FStart; }
  TVELDateTime StoredEnde() const noexcept { return FEnde; }
  TVELDay StoredWochentag() const noexcept { return VELDayOfOrdinal(FWochentag); }
  // The stored weekday ordinals as read (possibly outside 0..7).
  std::int32_t WochentagOrdinal() const noexcept { return FWochentag; }
  std::int32_t AltWochentagOrdinal() const noexcept { return FAltWochentag; }

  // The alternative slot; read and written directly.
  TVELDateTime AltStart() const noexcept { return FAltStart; }
  void SetAltStart(TVELDateTime AValue) noexcept { FAltStart = AValue; }
  TVELDateTime AltEnde() const noexcept { return FAltEnde; }
  void SetAltEnde(TVELDateTime AValue) noexcept { FAltEnde = AValue; }
  TVELDay AltWochentag() const noexcept { return VELDayOfOrdinal(FAltWochentag); }
  void SetAltWochentag(TVELDay AValue) noexcept {
    FAltWochentag = static_cast<std::int32_t>(AValue);
  }

  // Transient copies of a slot for the planning code: neither stored, nor
  // copied, nor journaled.
  TVELDateTime OrgStart = 0;
  TVELDateTime OrgEnde = 0;
  TVELDay OrgWochentag = TVELDay::velNoDay;
  TVELDateTime OriginalStart = 0;
  TVELDateTime OriginalEnde = 0;
  TVELDay OriginalWochentag = TVELDay::velNoDay;
  // The appointment's own transient mark (apart from the data object's Tag).
  std::int32_t TerminTag = 0;

  const UString& GID() const noexcept { return FGID; }
  void SetGID(UStringView AValue);
  const UString& OID() const noexcept { return FOID; }
  void SetOID(UStringView AValue);
  bool Extern() const noexcept { return FExtern; }
  void SetExtern(bool AValue);

  // The stored start is not 0.
  bool Scheduled() const noexcept { return FStart != 0; }
  // An alternative weekday is set and the alternative slot differs from the
  // stored one.
  bool AltTiming() const noexcept;
  // Ende 0, Start 0, Wochentag velNoDay, in this order, through the setters.
  void ClearSchedule();
  // Re-sorts the lesson list that holds the appointment (not journaled).
  void Sort();

  // Whether the appointment repeats every week.
  virtual bool Reoccur() const = 0;

  // From an appointment: Extern, then Ende, Start and Wochentag as the
  // source reads them (its plan's timing applies), through the setters; then
  // AltEnde, AltStart, AltWochentag and GID directly.
  void Assign(const TTesselObject* AnObject) override;
  // "AltStart", "AltEnd", "AltWeekday", "Start", "End", "Weekday" (the
  // stored slot), "External", "GID", "OID".
  void DefineDataProperties(TTesselDataProperties& P) override;

protected:
  void InitProperties() override;
  // Whether the plan the appointment belongs to shows the alternative slots.
  bool UsesAlternativeTiming() const noexcept;

private:
  TVELDateTime FStart = 0;
  TVELDateTime FEnde = 0;
  std::int32_t FWochentag = 0;
  TVELDateTime FAltStart = 0;
  TVELDateTime FAltEnde = 0;
  std::int32_t FAltWochentag = 0;
  UString FGID;
  UString FOID;
  bool FExtern = false;
};

// --- Lesson ---------------------------------------------------------------------------------

enum class TVELTerminattribut : std::uint8_t {
  tmFix = 0,
  tmRaumFix = 1,
  tmNichtTeilbar = 2,
  tmVonAutomatikErzeugt = 3,
  tmNew = 4,
  tmPauseZaehlt = 5
};
using TVELTerminattribute = TVELSetOf<TVELTerminattribut, std::uint8_t>;

class TVELTerminliste;

class TVELTermin : public TVELAbstrakterTermin {
  VELORA_DATA_CLASS(TVELTermin, TVELAbstrakterTermin, u"Time", SVELTerminClassName)
public:
  TVELTerminattribute Attribute() const noexcept {
    return TVELTerminattribute::FromBits(FAttribute);
  }
  void SetAttribute(TVELTerminattribute AValue);
  const UString& Bemerkung() const noexcept { return FBemerkung; }
  void SetBemerkung(UStringView AValue);
  const UString& BlockID() const noexcept { return FBlockID; }
  void SetBlockID(UStringView AValue);
  const UString& Intern() const noexcept { return FIntern; }
  void SetIntern(UStringView AValue);
  // Reference lists owned by the lesson.
  TVELTeamsliste& Joker() const noexcept { return *FJoker; }
  TVELRaumliste& Raeume() const noexcept { return *FRaeume; }
  TVELLehrerliste& Lehrer() const noexcept { return *FLehrer; }
  TVELRessourcenliste& Ressourcen() const noexcept { return *FRessourcen; }
  // Joker takes the contents; the other three also move the lesson's
  // back-references from the objects it stops naming to those it names.
  void SetJoker(const TTesselDataList& AList);
  void SetRaeume(const TTesselDataList& AList);
  void SetLehrer(const TTesselDataList& AList);
  void SetRessourcen(const TTesselDataList& AList);
  // The event's track (0 without event); the setter writes the lesson's own.
  std::int32_t Schiene() const noexcept;
  std::int32_t EigeneSchiene() const noexcept { return FSchiene; }
  void SetSchiene(std::int32_t AValue);
  float SollDauer() const noexcept { return FSollDauer; }
  void SetSollDauer(float AValue);
  // The lesson's own period; nil when the event's applies.
  TVELPeriode* Periode() const noexcept { return FPeriode; }
  void SetPeriode(TVELPeriode* AValue);
  // The lesson's own weeks (empty: the event's).
  TVELWeeks Wochen() const noexcept { return FWochen; }
  void SetWochen(TVELWeeks AValue);

  // The event whose lesson list holds the lesson; nil when none. The setter
  // moves the lesson there (nil: out of its event, into the storage's care).
  TVELVeranstaltung* Veranstaltung() const noexcept;
  void SetVeranstaltung(TVELVeranstaltung* AValue);

  // The event's; nil without event.
  TVELFach* Fach() const noexcept;
  TVELKlassenliste* Klassen() const noexcept;
  TVELSchuelerliste* Schueler() const noexcept;
  TVELRaumtyp* Raumtyp() const noexcept;
  TVELBlock* Block() const noexcept;
  TVELZeitraum* Zeitraum() const noexcept;
  bool IgnoreRoom() const noexcept;
  // The event's time frame; without event the plan's default frame.
  TVELZeitrahmen* Zeitrahmen() const noexcept;
  // The own period, else the event's; nil for neither.
  TVELPeriode* GetPeriode() const noexcept;
  // The weeks that apply: the own period's, else the own weeks when not
  // empty, else the event's.
  TVELWeeks Weeks() const noexcept;
  // The event's comment and the lesson's joined by ". " (where not empty).
  UString KursBemerkung() const;
  // The rooms' codes joined by ", ".
  UString Raum() const;

  // The event's Reoccur; false without event.
  bool Reoccur() const override;

  // Withdraws the lesson from every object of AValues, then clears AValues.
  void Clear(TTesselDataList& AValues);
  void ClearRoom(TVELPlanobjekt* AValue);
  void ClearTeacher(TVELPlanobjekt* AValue);
  // Empty the list without touching the back-references.
  void ClearLehrer();
  void ClearRaeume();

  // The group of coupled lessons the lesson belongs to; kept by the plan's
  // molecules.
  TVELMolecule* Molecule = nullptr;

  // From a lesson: the appointment part, then through the setters Attribute,
  // Bemerkung, BlockID, Intern, Joker, Raeume, Ressourcen, Lehrer, Schiene
  // (as the source reads it), Periode, SollDauer, Wochen.
  void Assign(const TTesselObject* AnObject) override;
  // "Termin", with an event ": " and the caption of the lesson.
  UString GetDisplayName() const override;
  // After the appointment's rows: "Attributes", "Comment", "Block",
  // "Internal", "Wildcard", "Rooms", "Teacher", "Resources", "Focus",
  // "Period", "SetDuration" (required), "Weeks" (56 characters, always).
  void DefineDataProperties(TTesselDataProperties& P) override;

protected:
  void InitProperties() override;
  // Outside a plan being cleared, first withdraws the lesson from every
  // object of the plan and drops what refers to it (changes, assignments).
  void FreeProperties() override;

private:
  static void StoreWeeks(TVELTermin& Self, TTesselDataProperties& P,
                         const TVELStoredRow<TVELTermin>& Row);
  // The lesson's references in the objects of the plan are withdrawn, it
  // leaves every molecule, its assignments are deleted and every other
  // change and assignment lets go of it.
  void ReleaseReferences();

  std::uint8_t FAttribute = 0;
  UString FBemerkung;
  UString FBlockID;
  UString FIntern;
  TTesselDataPtr<TVELTeamsliste> FJoker;
  TTesselDataPtr<TVELRaumliste> FRaeume;
  TTesselDataPtr<TVELLehrerliste> FLehrer;
  TTesselDataPtr<TVELRessourcenliste> FRessourcen;
  std::int32_t FSchiene = 0;
  float FSollDauer = 0;
  TVELPeriode* FPeriode = nullptr;
  TVELWeeks FWochen;
};

// An event's lessons: owned, and kept in slot order (scheduled lessons by
// weekday and start, then the unscheduled ones, each group in list order).
class TVELTerminliste : public TVELDataList {
  VELORA_DATA_CLASS(TVELTerminliste, TVELDataList, u"TVELTerminliste", SVELTerminlisteName)
public:
  // Raises EInvalidCast for an item that is no lesson.
  TVELTermin* GetItem(std::int32_t Index) const override;
  const TTesselDataClass& ItemDataClass() const noexcept override;

  // The order of the list: negative, 0 or positive as Item1 sorts before,
  // with or after Item2. Unscheduled lessons keep their list order after
  // every scheduled one; scheduled ones sort by weekday and start (whole
  // milliseconds), equal slots keeping their list order.
  std::int32_t CompareItems(const TTesselDataObject* Item1, const TTesselDataObject* Item2) const;
  // Installs CompareItems as the list's comparer.
  void InstallComparer();
  // Sorts the list by CompareItems (not journaled). The list order the
  // comparer falls back on is taken before the first item moves.
  void SortTermine();

  // Removes the lesson (freed, the list owns it); when its event has no
  // lesson left, the event is then removed from the plan's events as the
  // last step (this list goes with it).
  void RemoveItem(TVELTermin* T2);

protected:
  UString GetListDisplayName() const override;

private:
  std::int32_t PositionOf(const TTesselDataObject* AnItem) const;

  // The positions of the items while SortTermine runs.
  const std::unordered_map<const TTesselDataObject*, std::int32_t>* FSortPositions = nullptr;
};

} // namespace velora

// The teachers come last: they hold their supervisions, which are
// appointments of this header.
#include "model/VELLehrer.h"
