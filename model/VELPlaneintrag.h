// Plan entries: one displayed cell of a timetable or substitution list.
//
//   TVELPlaneintrag      one lesson occurrence, supervision, change or class
//                        absence as seen from one plan object between Start
//                        and Finish: the objects taking part, those a change
//                        brings in and those that are missing, the changes
//                        and absences behind it, and the layout values of
//                        the caller's grid
//   TVELPlanEintragListe a list of entries with the display orders
//
// Entries are derived from a loaded plan on demand and never stored; every
// reference points into the plan and is valid only while the plan is not
// changed. The entry's lists hold references only: freeing an entry never
// frees a model object.
#pragma once

#include "foundation/TesselLists.h"
#include "foundation/TesselResources.h"
#include "foundation/TesselText.h"
#include "model/VELAenderung.h"
#include "model/VELFach.h"
#include "model/VELKlasse.h"
#include "model/VELLehrer.h"
#include "model/VELRaum.h"
#include "model/VELSchueler.h"
#include "model/VELTermin.h"
#include "model/VELTypes.h"

#include <cstdint>

namespace velora {

class TVELAufsicht;
class TVELFehlzeit;
class TVELPlanobjekt;
class TVELVeranstaltung;
class TVELVertretung;
class TVELZeitrahmen;
class TVELZuweisung;

// The kind captions of LessonArt that VELTexte.h does not have already.
VELORA_RESOURCESTRING(SVELArtAufsicht, u"Aufsicht");
VELORA_RESOURCESTRING(SVELArtAufsichtsvertretung, u"Aufsichtsvertretung");
VELORA_RESOURCESTRING(SVELArtUnterrichtsausfall, u"Unterrichtsausfall wegen");

class TVELPlaneintrag : public TTesselObject {
  VELORA_CLASS(TVELPlaneintrag, TTesselObject)
public:
  // Every list empty, every reference nil, flags false, times 0.
  TVELPlaneintrag();
  ~TVELPlaneintrag() override;

  // --- Properties -----------------------------------------------------------------------------
  TVELAufsicht* Aufsicht() const noexcept { return FAufsicht; }
  void SetAufsicht(TVELAufsicht* AValue) noexcept { FAufsicht = AValue; }
  // The lesson the cell shows.
  TVELTermin* Termin() const noexcept { return FTermin; }
  void SetTermin(TVELTermin* AValue) noexcept { FTermin = AValue; }
  // The entry's lists hold references. Each is made at its first use through
  // a non-const entry; read through a const entry, a list not made yet is an
  // empty list that all entries share (most of an entry's lists stay empty).
  // The objects taking part after the change is applied.
  TVELKlassenliste& Klassen() { return Made(FKlassen); }
  const TVELKlassenliste& Klassen() const { return Read(FKlassen); }
  TVELLehrerliste& Lehrer() { return Made(FLehrer); }
  const TVELLehrerliste& Lehrer() const { return Read(FLehrer); }
  TVELFachliste& Faecher() { return Made(FFaecher); }
  const TVELFachliste& Faecher() const { return Read(FFaecher); }
  TVELRaumliste& Raeume() { return Made(FRaeume); }
  const TVELRaumliste& Raeume() const { return Read(FRaeume); }
  // Filled for additional lessons only.
  TVELSchuelerliste& Schueler() { return Made(FSchueler); }
  const TVELSchuelerliste& Schueler() const { return Read(FSchueler); }
  // The objects the change brings in.
  TVELRaumliste& NeueRaeume() { return Made(FNeueRaeume); }
  const TVELRaumliste& NeueRaeume() const { return Read(FNeueRaeume); }
  TVELFachliste& NeueFaecher() { return Made(FNeueFaecher); }
  const TVELFachliste& NeueFaecher() const { return Read(FNeueFaecher); }
  TVELKlassenliste& NeueKlassen() { return Made(FNeueKlassen); }
  const TVELKlassenliste& NeueKlassen() const { return Read(FNeueKlassen); }
  TVELLehrerliste& NeueLehrer() { return Made(FNeueLehrer); }
  const TVELLehrerliste& NeueLehrer() const { return Read(FNeueLehrer); }
  // The objects that no longer take part (absent, released, replaced).
  TVELFachliste& FehlendeFaecher() { return Made(FFehlendeFaecher); }
  const TVELFachliste& FehlendeFaecher() const { return Read(FFehlendeFaecher); }
  TVELKlassenliste& FehlendeKlassen() { return Made(FFehlendeKlassen); }
  const TVELKlassenliste& FehlendeKlassen() const { return Read(FFehlendeKlassen); }
  TVELLehrerliste& FehlendeLehrer() { return Made(FFehlendeLehrer); }
  const TVELLehrerliste& FehlendeLehrer() const { return Read(FFehlendeLehrer); }
  TVELRaumliste& FehlendeRaeume() { return Made(FFehlendeRaeume); }
  const TVELRaumliste& FehlendeRaeume() const { return Read(FFehlendeRaeume); }
  // Further lessons a caller has merged into this cell.
  TVELTerminliste& Compressed() { return Made(FCompressed); }
  const TVELTerminliste& Compressed() const { return Read(FCompressed); }
  // The assignment that covers the cell.
  TVELZuweisung* Zuweisung() const noexcept { return FZuweisung; }
  void SetZuweisung(TVELZuweisung* AValue) noexcept { FZuweisung = AValue; }
  // The changes shown; the first one is the entry's change.
  TVELAenderungsliste& Aenderungen() { return Made(FAenderungen); }
  const TVELAenderungsliste& Aenderungen() const { return Read(FAenderungen); }
  // The absences that make objects of the cell missing.
  TVELFehlzeitenliste& Fehlzeiten() { return Made(FFehlzeiten); }
  const TVELFehlzeitenliste& Fehlzeiten() const { return Read(FFehlzeiten); }
  TVELDateTime Start() const noexcept { return FStart; }
  void SetStart(TVELDateTime AValue) noexcept { FStart = AValue; }
  TVELDateTime Finish() const noexcept { return FFinish; }
  void SetFinish(TVELDateTime AValue) noexcept { FFinish = AValue; }
  // The lesson's course remark.
  const UString& Bemerkung() const noexcept { return FBemerkung; }
  void SetBemerkung(UStringView AValue) { FBemerkung = AValue; }
  // A change, or a missing subject, class, teacher or room.
  bool Changes() const noexcept { return FChanges; }
  void SetChanges(bool AValue) noexcept { FChanges = AValue; }
  // The cell does not take place for the entry's plan object.
  bool Shadow() const noexcept { return FShadow; }
  void SetShadow(bool AValue) noexcept { FShadow = AValue; }
  // The empty place a moved-away lesson left behind.
  bool Mirror() const noexcept { return FMirror; }
  void SetMirror(bool AValue) noexcept { FMirror = AValue; }
  // A flag for callers.
  bool Missing() const noexcept { return FMissing; }
  void SetMissing(bool AValue) noexcept { FMissing = AValue; }
  // Every class of the cell is absent.
  bool KlasseFehlt() const noexcept { return FKlasseFehlt; }
  void SetKlasseFehlt(bool AValue) noexcept { FKlasseFehlt = AValue; }
  // The plan weeks the cell stands for.
  TVELWeeks Wochen() const noexcept { return FWochen; }
  void SetWochen(TVELWeeks AValue) noexcept { FWochen = AValue; }
  // The sort key of the event's week set (WeeksSortIndex).
  std::int32_t WochenSortIndex() const noexcept { return FWochenSortIndex; }
  void SetWochenSortIndex(std::int32_t AValue) noexcept { FWochenSortIndex = AValue; }
  // The latest modification of the change or absence shown.
  TVELDateTime Modified() const noexcept { return FModified; }
  void SetModified(TVELDateTime AValue) noexcept { FModified = AValue; }
  // Layout values of the caller's grid.
  std::int32_t SidebySide() const noexcept { return FSidebySide; }
  void SetSidebySide(std::int32_t AValue) noexcept { FSidebySide = AValue; }
  std::int32_t SidebyIndex() const noexcept { return FSidebyIndex; }
  void SetSidebyIndex(std::int32_t AValue) noexcept { FSidebyIndex = AValue; }
  std::int32_t TopIndex() const noexcept { return FTopIndex; }
  void SetTopIndex(std::int32_t AValue) noexcept { FTopIndex = AValue; }
  // The plan object from whose view the cell was built; nil for the whole plan.
  TVELPlanobjekt* Planobjekt() const noexcept { return FPlanobjekt; }
  void SetPlanobjekt(TVELPlanobjekt* AValue) noexcept { FPlanobjekt = AValue; }

  // The list setters replace the contents of the entry's own list by those
  // of the given list.
  void SetCompressed(const TTesselDataList& AList);
  void SetKlassen(const TTesselDataList& AList);
  void SetFehlendeKlassen(const TTesselDataList& AList);
  void SetNeueKlassen(const TTesselDataList& AList);
  void SetLehrer(const TTesselDataList& AList);
  void SetFehlendeLehrer(const TTesselDataList& AList);
  void SetNeueLehrer(const TTesselDataList& AList);
  void SetFaecher(const TTesselDataList& AList);
  void SetSchueler(const TTesselDataList& AList);
  void SetFehlendeFaecher(const TTesselDataList& AList);
  void SetNeueFaecher(const TTesselDataList& AList);
  void SetRaeume(const TTesselDataList& AList);
  void SetFehlendeRaeume(const TTesselDataList& AList);
  void SetNeueRaeume(const TTesselDataList& AList);
  void SetAenderungen(const TTesselDataList& AList);
  void SetFehlzeiten(const TTesselDataList& AList);

  // --- Operations -----------------------------------------------------------------------------
  // From an entry: every list by contents and every value but Changes.
  void Assign(const TTesselObject* AnObject) override;
  // Empties every list but NeueKlassen, drops the references and resets the
  // flags, Modified, Bemerkung, the weeks and the side-by-side values;
  // NeueKlassen, Changes, Start, Finish, TopIndex and Planobjekt stay.
  void Clear();
  // Takes the change out so that the entry shows the plain lesson: empties
  // the new lists but NeueKlassen, the missing lists, Fehlzeiten and
  // Aenderungen, drops Zuweisung, clears Shadow and Changes.
  void ResetAnderung();

  // The first change, respectively absence; nil when none.
  TVELAenderung* Aenderung() const;
  TVELFehlzeit* Fehlzeit() const;
  // The first substitution of Aenderungen caused by AFehlzeit; nil when none.
  TVELAenderung* GetAenderung(const TVELFehlzeit* AFehlzeit) const;
  // The change when it is a substitution, else nil.
  TVELVertretung* Vertretung() const;
  // The event of Termin, else of the change's lesson; nil when neither.
  TVELVeranstaltung* Veranstaltung() const;
  // An additional lesson's NeuesFach, else the first new subject, else the
  // subject of Termin's event; nil when none.
  TVELFach* Fach() const;
  // The plan object's frame (its own, else the default), else Termin's.
  TVELZeitrahmen* Zeitrahmen() const;
  // A missing class, teacher or room, KlasseFehlt, or a change (a missing
  // subject does not count).
  bool Geaendert() const;
  // True without event, else whether the event counts for statistics.
  bool StatistikRelevant() const;
  // The cell's lesson units: its minutes (net of breaks where the plan
  // object's own frame books adaptively) over the settings' minutes per
  // default lesson; 0 without plan object.
  float Lektionen() const;
  // The kind caption of the cell: "Aufsicht", the change's kind, or empty.
  UString LessonArt() const;

private:
  template <class T> static T& Made(TTesselDataPtr<T>& AList) {
    if (AList == nullptr) {
      AList = T::Create(nullptr, false);
    }
    return *AList;
  }
  template <class T> static const T& Read(const TTesselDataPtr<T>& AList) {
    if (AList != nullptr) {
      return *AList;
    }
    // Made once and never freed: entries may be read until the process ends.
    static const T* const Empty = T::Create(nullptr, false).release();
    return *Empty;
  }

  TVELAufsicht* FAufsicht = nullptr;
  TVELTermin* FTermin = nullptr;
  TTesselDataPtr<TVELKlassenliste> FKlassen;
  TTesselDataPtr<TVELLehrerliste> FLehrer;
  TTesselDataPtr<TVELFachliste> FFaecher;
  TTesselDataPtr<TVELRaumliste> FRaeume;
  TTesselDataPtr<TVELSchuelerliste> FSchueler;
  TTesselDataPtr<TVELRaumliste> FNeueRaeume;
  TTesselDataPtr<TVELFachliste> FNeueFaecher;
  TTesselDataPtr<TVELKlassenliste> FNeueKlassen;
  TTesselDataPtr<TVELLehrerliste> FNeueLehrer;
  TTesselDataPtr<TVELFachliste> FFehlendeFaecher;
  TTesselDataPtr<TVELKlassenliste> FFehlendeKlassen;
  TTesselDataPtr<TVELLehrerliste> FFehlendeLehrer;
  TTesselDataPtr<TVELRaumliste> FFehlendeRaeume;
  TTesselDataPtr<TVELTerminliste> FCompressed;
  TVELZuweisung* FZuweisung = nullptr;
  TTesselDataPtr<TVELAenderungsliste> FAenderungen;
  TTesselDataPtr<TVELFehlzeitenliste> FFehlzeiten;
  TVELDateTime FStart = 0;
  TVELDateTime FFinish = 0;
  UString FBemerkung;
  bool FChanges = false;
  bool FShadow = false;
  bool FMirror = false;
  bool FMissing = false;
  bool FKlasseFehlt = false;
  TVELWeeks FWochen{};
  std::int32_t FWochenSortIndex = 0;
  TVELDateTime FModified = 0;
  std::int32_t FSidebySide = 0;
  std::int32_t FSidebyIndex = 0;
  std::int32_t FTopIndex = 0;
  TVELPlanobjekt* FPlanobjekt = nullptr;
};

// A list of entries; whether it owns them is the creator's choice. Every
// sort installs its handler as OnCompare and runs the list's quicksort, so
// entries that compare equal keep no particular order. Text keys compare by
// CompareText; every key ascending, the next one used only on a tie.
class TVELPlanEintragListe : public TTesselArrayList {
  VELORA_CLASS(TVELPlanEintragListe, TTesselArrayList)
public:
  explicit TVELPlanEintragListe(bool IsItemOwner = true) : TTesselArrayList(IsItemOwner) {}

  // Raises EInvalidCast for an item that is no entry.
  TVELPlaneintrag* GetItem(std::int32_t Index) const override;
  // The index of the first entry whose Termin is ATermin; -1 when none.
  std::int32_t FindTermin(const TVELTermin* ATermin) const;

  // Start (date, then time of day, equal below a millisecond), week sort
  // index, the lessons' tracks (when both have a lesson), classes text, then
  // the subject, teacher and room column texts (codes).
  static void ComparePlaneintraege(TTesselAbstractList* Sender, TTesselObject* AnItem1,
                                   TTesselObject* AnItem2, std::int32_t& CompareResult);
  // As ComparePlaneintraege, but by the time of day of Start only.
  static void ComparePlaneintraegeTag(TTesselAbstractList* Sender, TTesselObject* AnItem1,
                                      TTesselObject* AnItem2, std::int32_t& CompareResult);
  // The first class's position in the plan's classes (0 without classes),
  // classes text, Start.
  static void CompareKlasseZeit(TTesselAbstractList* Sender, TTesselObject* AnItem1,
                                TTesselObject* AnItem2, std::int32_t& CompareResult);
  // The code of the subject of the lesson's event (empty without lesson).
  static void CompareFach(TTesselAbstractList* Sender, TTesselObject* AnItem1,
                          TTesselObject* AnItem2, std::int32_t& CompareResult);
  // The day of Start, classes text, time of day of Start.
  static void CompareTagKlasseZeit(TTesselAbstractList* Sender, TTesselObject* AnItem1,
                                   TTesselObject* AnItem2, std::int32_t& CompareResult);
  // The day of Start, codes of NeueLehrer, codes of Lehrer, time of day.
  static void CompareTagLehrerZeit(TTesselAbstractList* Sender, TTesselObject* AnItem1,
                                   TTesselObject* AnItem2, std::int32_t& CompareResult);
  // The new teachers' text (else the teacher column text), Start.
  static void CompareVertreterZeit(TTesselAbstractList* Sender, TTesselObject* AnItem1,
                                   TTesselObject* AnItem2, std::int32_t& CompareResult);
  // The supervision area's code (when both have a supervision), Start, the
  // supervising teacher's code (when both have a supervision).
  static void CompareAufsichtWochentagZeit(TTesselAbstractList* Sender, TTesselObject* AnItem1,
                                           TTesselObject* AnItem2, std::int32_t& CompareResult);

  void SortDateTime();
  void SortDay();
  void SortKlasseDateTime();
  void SortFach();
  void SortTagKlasseZeit();
  void SortTagLehrerZeit();
  void SortVertreterDateTime();
  void SortAufsichtWochentagZeit();

protected:
  // GetItem is checked, so the quicksort goes through it.
  TTesselArrayList* SortArray() override { return nullptr; }
};

} // namespace velora
