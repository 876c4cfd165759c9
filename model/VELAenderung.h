// Changes: deviations from the regular timetable on a date.
//
//   TVELAenderung        the common part: the appointment concerned (a lesson,
//                        supervision or calendar entry), the span, the new,
//                        original and missing plan objects, subjects, texts,
//                        the publication status, the absence and reasons
//                        behind it and the mirror change of an exchange
//   TVELZusatzAenderung  the base of the additive changes; reads the object
//                        lists of old files into Neu
//   TVELMitteilung       a message
//   TVELZusatzunterricht an additional lesson (its participants in Original)
//   TVELZuweisung        an assignment
//   TVELAenderungsliste  the plan's changes and (TVELZuweisungsliste) its
//                        assignments, both sorted by CompareAenderungen
//
// Substitutions, supervision substitutions and room changes are in
// VELVertretung.h.
//
// Freeing a change from a plan that is not being cleared clears the mirror
// references of the plan's other changes and the totals that name it. When an
// appointment goes, ClearAenderungTermin takes it out of the changes.
#pragma once

#include "model/VELDataObjects.h"
#include "model/VELSchluessel.h"

#include <cstdint>

namespace velora {

VELORA_RESOURCESTRING(SVELAenderungClassName, u"\u00C4nderung");
VELORA_RESOURCESTRING(SVELMitteilungClassName, u"Mitteilung");
VELORA_RESOURCESTRING(SVELZusatzunterrichtClassName, u"Zusatzunterricht");
VELORA_RESOURCESTRING(SVELZuweisungClassName, u"Zuweisung");

class TVELAbstrakterTermin;
class TVELAufsicht;
class TVELFach;
class TVELFehlzeit;
class TVELTermin;
class TVELZeitrahmen;

// Stored as its ordinal in one byte; a value read from a file keeps its raw
// ordinal.
enum class TVELAenderungsStatus : std::uint8_t {
  aeOpen = 0,
  aeFinished = 1,
  aePublished = 2,
  aeNotPublic = 3,
  aeNotPublicAbsence = 4,
  aeInvalid = 5,
  aeClosed = 6,
  aeNotified = 7
};

class TVELAenderung : public TVELBasisObject {
  VELORA_DATA_CLASS(TVELAenderung, TVELBasisObject, u"TVELAenderung", SVELAenderungClassName)
public:
  // The appointment concerned: a lesson, a supervision or a calendar entry.
  TVELAbstrakterTermin* ATermin() const noexcept { return FATermin; }
  void SetATermin(TVELAbstrakterTermin* AValue);
  // ATermin when it is a lesson, respectively a supervision; else nil.
  TVELTermin* Termin() const noexcept;
  TVELAufsicht* Aufsicht() const noexcept;
  const UString& Information() const noexcept { return FInformation; }
  void SetInformation(UStringView AValue);
  const UString& Mitteilung() const noexcept { return FMitteilung; }
  void SetMitteilung(UStringView AValue);
  const UString& Bemerkung() const noexcept { return FBemerkung; }
  void SetBemerkung(UStringView AValue);
  TVELDateTime Start() const noexcept { return FStart; }
  void SetStart(TVELDateTime AValue);
  TVELDateTime Ende() const noexcept { return FEnde; }
  void SetEnde(TVELDateTime AValue);
  // The stored status; Status tells the effective one.
  TVELAenderungsStatus Aenderungsstatus() const noexcept { return FAenderungsstatus; }
  void SetAenderungsstatus(TVELAenderungsStatus AValue);
  bool NotPublic() const noexcept { return FNotPublic; }
  void SetNotPublic(bool AValue);
  // The other half of an exchange.
  TVELAenderung* SpiegelAenderung() const noexcept { return FSpiegelAenderung; }
  void SetSpiegelAenderung(TVELAenderung* AValue);
  float VerrechneteStd() const noexcept { return FVerrechneteStd; }
  void SetVerrechneteStd(float AValue);
  TVELVertretungsentfall* Vertretungsentfall() const noexcept { return FVertretungsentfall; }
  void SetVertretungsentfall(TVELVertretungsentfall* AValue);
  TVELFehlgrund* Fehlgrund() const noexcept { return FFehlgrund; }
  void SetFehlgrund(TVELFehlgrund* AValue);
  // New, original and missing plan objects (references); the setters take
  // over the contents of the given list.
  TVELPlanobjektliste& Neu() const noexcept { return *FNeu; }
  void SetNeu(const TTesselDataList& AList);
  TVELPlanobjektliste& Original() const noexcept { return *FOriginal; }
  void SetOriginal(const TTesselDataList& AList);
  TVELPlanobjektliste& Fehlend() const noexcept { return *FFehlend; }
  void SetFehlend(const TTesselDataList& AList);
  TVELFach* NeuesFach() const noexcept { return FNeuesFach; }
  void SetNeuesFach(TVELFach* AValue);
  TVELFach* OriginalFach() const noexcept { return FOriginalFach; }
  void SetOriginalFach(TVELFach* AValue);
  // The absence that caused the change.
  TVELFehlzeit* Fehlzeit() const noexcept { return FFehlzeit; }
  void SetFehlzeit(TVELFehlzeit* AValue);
  // Local time of the last change while the plan logs modifications.
  TVELDateTime Modified() const noexcept { return FModified; }
  // Stores the value given; the change is journaled without a new stamp.
  void SetModified(TVELDateTime AValue);

  // aeNotPublic when NotPublic, else aeNotPublicAbsence when the absence is
  // not public, else the stored status.
  virtual TVELAenderungsStatus Status() const noexcept;
  // NotPublic, or the absence is not public.
  bool IsNotPublic() const noexcept;
  // The third key of the order of changes: a substitution's feature, -1 for
  // every other change.
  virtual std::int32_t SortMerkmal() const noexcept { return -1; }
  // The appointment goes: every reference of the change to it becomes nil
  // through its setter.
  virtual void ClearTermin(const TVELAbstrakterTermin* ATermin);

  // Stamps Modified when the change is in a plan that logs modifications,
  // then the inherited Change.
  void Change() override;
  // From a change: the TVELDataObject part, then through the setters ATermin,
  // Fehlgrund, Information, Mitteilung, Bemerkung, Ende, Start,
  // Aenderungsstatus, NotPublic, SpiegelAenderung, VerrechneteStd,
  // Vertretungsentfall, Neu, NeuesFach, Original, OriginalFach, Fehlend,
  // Fehlzeit (Modified is not copied).
  void Assign(const TTesselObject* AnObject) override;
  // Nothing: changes are not checked after a play-back.
  void AfterPlayback(TTesselDataOperationKind Kind, TTesselDataList* AList) override;
  // "Time", "Information", "Message", "Comment", "End", "Start", "State",
  // "NotPublic", "MirrorChange", "LessonsSettled", "SkipStandInReason",
  // "AbsenceReason", "New", "Subject", "Original", "OriginalSubject",
  // "Absent", "AbsenceTime", "Modified"; reading a form older than 6.0.53
  // raises the status by one, older than 6.0.127 a status aeNotPublic clears
  // NotPublic.
  void DefineDataProperties(TTesselDataProperties& P) override;

protected:
  void InitProperties() override;
  // The status a new object starts with (no Change).
  void InitAenderungsstatus(TVELAenderungsStatus AValue) noexcept { FAenderungsstatus = AValue; }
  // For the readers of old forms: the appointment straight into the field.
  void AssignReadTermin(TVELAbstrakterTermin* AValue) noexcept { FATermin = AValue; }
  // ReleaseReferences, then the lists and the inherited tear-down.
  void FreeProperties() override;
  // When the change is in a plan that is not being cleared, each step
  // journaled like any edit: the plan's changes that mirror this one and the
  // totals that name it lose it. Inside a list operation's body nothing is
  // journaled: during play-back the same release runs on each side.
  void ReleaseReferences();

private:
  TVELAbstrakterTermin* FATermin = nullptr;
  UString FInformation;
  UString FMitteilung;
  UString FBemerkung;
  TVELDateTime FEnde = 0;
  TVELDateTime FStart = 0;
  TVELAenderungsStatus FAenderungsstatus = TVELAenderungsStatus::aeOpen;
  bool FNotPublic = false;
  TVELAenderung* FSpiegelAenderung = nullptr;
  float FVerrechneteStd = 0;
  TVELVertretungsentfall* FVertretungsentfall = nullptr;
  TVELFehlgrund* FFehlgrund = nullptr;
  TTesselDataPtr<TVELPlanobjektliste> FNeu;
  TVELFach* FNeuesFach = nullptr;
  TTesselDataPtr<TVELPlanobjektliste> FOriginal;
  TVELFach* FOriginalFach = nullptr;
  TTesselDataPtr<TVELPlanobjektliste> FFehlend;
  TVELFehlzeit* FFehlzeit = nullptr;
  TVELDateTime FModified = 0;
};

class TVELZusatzAenderung : public TVELAenderung {
  VELORA_DATA_CLASS(TVELZusatzAenderung, TVELAenderung, u"TVELZusatzAenderung",
                    SVELAenderungClassName)
public:
  // From an additive change: the change's Assign.
  void Assign(const TTesselObject* AnObject) override;
  // The change's rows; reading the XML form of a file older than 6.0.114
  // also reads "Teacher", "Classes", "Rooms" and "Resources" and merges each,
  // in this order, into Neu.
  void DefineDataProperties(TTesselDataProperties& P) override;

protected:
  // A new additive change is finished.
  void InitProperties() override;
};

class TVELMitteilung : public TVELZusatzAenderung {
  VELORA_DATA_CLASS(TVELMitteilung, TVELZusatzAenderung, u"Message", SVELMitteilungClassName)
public:
  bool AlleKlassen() const noexcept { return FAlleKlassen; }
  void SetAlleKlassen(bool AValue);
  bool AlleLehrer() const noexcept { return FAlleLehrer; }
  void SetAlleLehrer(bool AValue);
  // Start and end without time of day.
  bool Ganztaegig() const noexcept;

  void Assign(const TTesselObject* AnObject) override;
  UString GetDisplayName() const override;
  // After the additive change's rows: "AllClasses", "AllTeachers".
  void DefineDataProperties(TTesselDataProperties& P) override;

protected:
  void InitProperties() override;

private:
  bool FAlleKlassen = false;
  bool FAlleLehrer = false;
};

class TVELZusatzunterricht : public TVELZusatzAenderung {
  VELORA_DATA_CLASS(TVELZusatzunterricht, TVELZusatzAenderung, u"AdditionalLesson",
                    SVELZusatzunterrichtClassName)
public:
  bool Entfaellt() const noexcept { return FEntfaellt; }
  void SetEntfaellt(bool AValue);
  TVELUnterrichtsart* Kursart() const noexcept { return FKursart; }
  void SetKursart(TVELUnterrichtsart* AValue);
  // Stored in one signed byte: the setter refuses a value outside -128..127
  // with EArgumentOutOfRangeException instead of storing one that the file
  // would change.
  std::int32_t KursNr() const noexcept { return FKursNr; }
  void SetKursNr(std::int32_t AValue);
  // The participants: a second name of Original.
  TVELPlanobjektliste& Teilnehmer() const noexcept { return Original(); }
  // The first participant's time frame, else the plan's default frame.
  TVELZeitrahmen* Zeitrahmen() const;

  // From an additional lesson: the additive change's Assign, then Entfaellt,
  // KursNr, Kursart.
  void Assign(const TTesselObject* AnObject) override;
  UString GetDisplayName() const override;
  // After the additive change's rows: "NoStand-In" (always), "LessonType",
  // "CourseNo" (default -1). A form older than 6.0.114 also holds "Student"
  // (merged into Neu); before 6.0.144 the participants stood in Neu and are
  // moved into Original.
  void DefineDataProperties(TTesselDataProperties& P) override;

protected:
  void InitProperties() override;

private:
  static void StoreKursNr(TVELZusatzunterricht& Self, TTesselDataProperties& P,
                          const TVELStoredRow<TVELZusatzunterricht>& Row);
  static void ReadOldStudents(TVELZusatzunterricht& Self, TTesselDataProperties& P,
                              const TVELStoredRow<TVELZusatzunterricht>& Row);

  bool FEntfaellt = false;
  TVELUnterrichtsart* FKursart = nullptr;
  std::int32_t FKursNr = 0;
};

class TVELZuweisung : public TVELZusatzAenderung {
  VELORA_DATA_CLASS(TVELZuweisung, TVELZusatzAenderung, u"Assignment", SVELZuweisungClassName)
public:
  UString GetDisplayName() const override;
};

class TVELAenderungsliste : public TVELDataList {
  VELORA_DATA_CLASS(TVELAenderungsliste, TVELDataList, u"TVELAenderungsliste",
                    u"\u00C4nderungsliste")
public:
  // Raises EInvalidCast for an item that is no change.
  TVELAenderung* GetItem(std::int32_t Index) const override;
  const TTesselDataClass& ItemDataClass() const noexcept override;

protected:
  UString GetListDisplayName() const override;
};

class TVELZuweisungsliste : public TVELAenderungsliste {
  VELORA_DATA_CLASS(TVELZuweisungsliste, TVELAenderungsliste, u"TVELZuweisungsliste",
                    u"Zuweisungsliste")
public:
  // Raises EInvalidCast for an item that is no assignment.
  TVELZuweisung* GetItem(std::int32_t Index) const override;
  const TTesselDataClass& ItemDataClass() const noexcept override;

protected:
  UString GetListDisplayName() const override;
};

// The order of changes: Start, then Ende (both in whole milliseconds), then
// SortMerkmal, then the GUID texts (ordinal). A strict weak order.
std::int32_t CompareAenderungen(const TVELAenderung& A, const TVELAenderung& B);
// The compare handler of the lists of changes and assignments.
TTesselCompareEvent AenderungenCompareEvent();

// An appointment goes: every change of the list drops its references to it
// (ClearTermin: ATermin, and a substitution's NeuerTermin and TauschTermin),
// journaled edits. Called by the appointments' release; nothing for nil.
void ClearAenderungTermin(TVELAenderungsliste& AList, const TVELAbstrakterTermin* ATermin);

} // namespace velora
