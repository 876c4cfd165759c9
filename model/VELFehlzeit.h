// Absences: spans of time in which a teacher, a class or a room is not
// available.
//
//   TVELFehlzeit        the common part: span, comment, calendar entry, the
//                       not-public flag and the time of the last modification,
//                       which the absence stamps itself on every change
//   TVELLehrerfehlzeit  a teacher's absence, with its reasons and the class
//                       absence that caused it
//   TVELKlassenfehlzeit a class's absence (or of one course of the class)
//   TVELRaumfehlzeit    a room that cannot be used, with a replacement room
//
// Absences live in the plan's owning, sorted list; every plan object keeps a
// sorted reference list of its own (TVELPlanobjekt::Fehlzeiten). Both sort by
// CompareFehlzeiten. Changing the absent object withdraws the absence from the
// old object's list; adding it to the new object's list is the client's edit.
//
// Freeing an absence from a plan that is not being cleared withdraws it from
// the classes, teachers and rooms and clears the references of changes (and,
// for a class absence, of the teacher absences it caused); see
// ReleaseReferences.
#pragma once

#include "model/VELDataObjects.h"
#include "model/VELSchluessel.h"

#include <cstdint>

namespace velora {

VELORA_RESOURCESTRING(SVELFehlzeitClassName, u"Fehlzeit");
VELORA_RESOURCESTRING(SVELLehrerfehlzeitClassName, u"Lehrerfehlzeit");
VELORA_RESOURCESTRING(SVELKlassenfehlzeitClassName, u"Klassenfehlzeit");
VELORA_RESOURCESTRING(SVELRaumfehlzeitClassName, u"Raumfehlzeit");

class TVELKalendereintrag;
class TVELKlasse;
class TVELKlassenfehlzeit;
class TVELLehrer;
class TVELRaum;
class TVELVeranstaltung;

class TVELFehlzeit : public TVELBasisObject {
  VELORA_DATA_CLASS(TVELFehlzeit, TVELBasisObject, u"TVELFehlzeit", SVELFehlzeitClassName)
public:
  TVELDateTime Start() const noexcept { return FStart; }
  void SetStart(TVELDateTime AValue);
  TVELDateTime Ende() const noexcept { return FEnde; }
  void SetEnde(TVELDateTime AValue);
  const UString& Bemerkung() const noexcept { return FBemerkung; }
  void SetBemerkung(UStringView AValue);
  // The calendar entry the absence belongs to.
  TVELKalendereintrag* Termin() const noexcept { return FTermin; }
  void SetTermin(TVELKalendereintrag* AValue);
  // Local time of the last change.
  TVELDateTime Modified() const noexcept { return FModified; }
  // Stores the value given (a client that copies an absence keeps its time);
  // the change is journaled without a new stamp.
  void SetModified(TVELDateTime AValue);
  bool NotPublic() const noexcept { return FNotPublic; }
  void SetNotPublic(bool AValue);

  // The absent teacher, class or room; nil here and when none is set.
  virtual TVELPlanobjekt* Objekt() const noexcept { return nullptr; }

  // Stamps Modified with the current local time (also while the storage
  // locks change tracking), then the inherited Change.
  void Change() override;
  // From an absence: the TVELDataObject part, then through the setters
  // Termin, Bemerkung, Start, Ende, NotPublic; the copy's Modified is the time
  // of the copy.
  void Assign(const TTesselObject* AnObject) override;
  // Nothing: an overlap with another absence of the same object is allowed.
  void AfterPlayback(TTesselDataOperationKind Kind, TTesselDataList* AList) override;
  // "Start", "End", "Comment", "CalendarEvent", "Modified", "NotPublic".
  void DefineDataProperties(TTesselDataProperties& P) override;

protected:
  void InitProperties() override;
  // ReleaseReferences, then the inherited tear-down.
  void FreeProperties() override;
  // When the absence is in a plan that is not being cleared, each step
  // journaled like any edit: the absence leaves the Fehlzeiten of every
  // class, teacher and room; the totals and changes that name it lose it.
  // Inside a list operation's body nothing is journaled: during play-back
  // the same release runs on each side.
  virtual void ReleaseReferences();

private:
  TVELDateTime FStart = 0;
  TVELDateTime FEnde = 0;
  UString FBemerkung;
  TVELKalendereintrag* FTermin = nullptr;
  TVELDateTime FModified = 0;
  bool FNotPublic = false;
};

class TVELLehrerfehlzeit : public TVELFehlzeit {
  VELORA_DATA_CLASS(TVELLehrerfehlzeit, TVELFehlzeit, u"TeacherAbsenceTime",
                    SVELLehrerfehlzeitClassName)
public:
  TVELLehrerfehlgrund* Fehlgrund() const noexcept { return FFehlgrund; }
  void SetFehlgrund(TVELLehrerfehlgrund* AValue);
  TVELLehrerfehlgrunddetail* FehlgrundDetail() const noexcept { return FFehlgrundDetail; }
  void SetFehlgrundDetail(TVELLehrerfehlgrunddetail* AValue);
  // The class absence that caused this one.
  TVELKlassenfehlzeit* KlassenFehlzeit() const noexcept { return FKlassenFehlzeit; }
  void SetKlassenFehlzeit(TVELKlassenfehlzeit* AValue);
  TVELLehrer* Lehrer() const noexcept { return FLehrer; }
  // The old teacher loses the absence from its Fehlzeiten.
  void SetLehrer(TVELLehrer* AValue);
  bool Freistellung() const noexcept { return FFreistellung; }
  void SetFreistellung(bool AValue);
  bool Verrechnung() const noexcept { return FVerrechnung; }
  void SetVerrechnung(bool AValue);
  // Lessons credited.
  float AnrechenStd() const noexcept { return FAnrechenStd; }
  void SetAnrechenStd(float AValue);

  TVELPlanobjekt* Objekt() const noexcept override;

  // From a teacher absence: the absence part, then through the setters
  // Fehlgrund, FehlgrundDetail, KlassenFehlzeit, Lehrer, Verrechnung,
  // AnrechenStd (Freistellung is not copied).
  void Assign(const TTesselObject* AnObject) override;
  UString GetDisplayName() const override;
  // After the absence's rows: "AbsenceReason", "TeacherAbsenceReasonDetail",
  // "ClassAbsenceTime", "Teacher", "Exemption", "Settlement",
  // "LessonsSettled" (required).
  void DefineDataProperties(TTesselDataProperties& P) override;

protected:
  void InitProperties() override;

private:
  TVELLehrerfehlgrund* FFehlgrund = nullptr;
  TVELLehrerfehlgrunddetail* FFehlgrundDetail = nullptr;
  TVELKlassenfehlzeit* FKlassenFehlzeit = nullptr;
  TVELLehrer* FLehrer = nullptr;
  bool FFreistellung = false;
  bool FVerrechnung = false;
  float FAnrechenStd = 0;
};

class TVELKlassenfehlzeit : public TVELFehlzeit {
  VELORA_DATA_CLASS(TVELKlassenfehlzeit, TVELFehlzeit, u"ClassAbsenceTime",
                    SVELKlassenfehlzeitClassName)
public:
  TVELKlassenfehlgrund* Fehlgrund() const noexcept { return FFehlgrund; }
  void SetFehlgrund(TVELKlassenfehlgrund* AValue);
  TVELKlasse* Klasse() const noexcept { return FKlasse; }
  // The old class loses the absence from its Fehlzeiten.
  void SetKlasse(TVELKlasse* AValue);
  // The course concerned; nil for the whole class.
  TVELVeranstaltung* Kurs() const noexcept { return FKurs; }
  void SetKurs(TVELVeranstaltung* AValue);

  TVELPlanobjekt* Objekt() const noexcept override;

  // From a class absence: the absence part, then Fehlgrund, Klasse, Kurs.
  void Assign(const TTesselObject* AnObject) override;
  UString GetDisplayName() const override;
  // After the absence's rows: "AbsenceReason", "Class", "Event".
  void DefineDataProperties(TTesselDataProperties& P) override;

protected:
  void InitProperties() override;
  // The absence's release, then every teacher absence of the plan that this
  // one caused loses its KlassenFehlzeit.
  void ReleaseReferences() override;

private:
  TVELKlassenfehlgrund* FFehlgrund = nullptr;
  TVELKlasse* FKlasse = nullptr;
  TVELVeranstaltung* FKurs = nullptr;
};

class TVELRaumfehlzeit : public TVELFehlzeit {
  VELORA_DATA_CLASS(TVELRaumfehlzeit, TVELFehlzeit, u"RoomUnavailableTime",
                    SVELRaumfehlzeitClassName)
public:
  TVELRaumfehlgrund* Fehlgrund() const noexcept { return FFehlgrund; }
  void SetFehlgrund(TVELRaumfehlgrund* AValue);
  TVELRaum* Raum() const noexcept { return FRaum; }
  // The old room loses the absence from its Fehlzeiten (so does NeuerRaum's).
  void SetRaum(TVELRaum* AValue);
  // The room to use instead.
  TVELRaum* NeuerRaum() const noexcept { return FNeuerRaum; }
  void SetNeuerRaum(TVELRaum* AValue);
  bool NichtVerfuegbar() const noexcept { return FNichtVerfuegbar; }
  void SetNichtVerfuegbar(bool AValue);

  TVELPlanobjekt* Objekt() const noexcept override;

  // From a room absence: the absence part, then Fehlgrund, Raum, NeuerRaum
  // (NichtVerfuegbar is not copied).
  void Assign(const TTesselObject* AnObject) override;
  UString GetDisplayName() const override;
  // After the absence's rows: "AbsenceReason", "NewRoom", "Room",
  // "NotAvailable".
  void DefineDataProperties(TTesselDataProperties& P) override;

protected:
  void InitProperties() override;

private:
  TVELRaumfehlgrund* FFehlgrund = nullptr;
  TVELRaum* FRaum = nullptr;
  TVELRaum* FNeuerRaum = nullptr;
  bool FNichtVerfuegbar = false;
};

// The order of absences: Start (in whole milliseconds), then the code of the
// absent object, German collation ignoring case (an absence without object
// has the empty code and comes first). Negative, zero or positive.
std::int32_t CompareFehlzeiten(const TVELFehlzeit& A, const TVELFehlzeit& B);
// The compare handler of a list of absences (CompareFehlzeiten; items that
// are no absences compare equal).
TTesselCompareEvent FehlzeitenCompareEvent();

} // namespace velora
