// Totals and participants.
//
//   TVELAnrechnung        a total: lesson hours credited to a teacher for a
//                         span, optionally from an absence or a change
//   TVELAnrechnungsliste  the plan's totals, sorted by CompareItems
//   TVELTeilnehmer        a participant of a calendar entry: a person, a
//                         group or a master object, with a role and a span
//   TVELTeilnehmerListe   the participants of one calendar entry (owned by it,
//                         owning them)
//
// Setters store a new value and call Change only when it differs: texts
// exactly, numbers and date-times as numbers, the GUID by its 16 bytes,
// references by identity. Reading assigns the fields directly.
//
// The kind of a participant keeps the raw ordinal a file or a client gave,
// also one outside the known kinds, so that it is written back unchanged.
#pragma once

#include "model/VELDataObjects.h"
#include "model/VELLehrer.h"
#include "model/VELSchluessel.h"

#include <cstdint>

namespace velora {

VELORA_RESOURCESTRING(SVELAnrechnungClassName, u"Anrechnung");
VELORA_RESOURCESTRING(SVELTeilnehmerClassName, u"Teilnehmer");
VELORA_RESOURCESTRING(SVELTeilnehmerDisplayName, u"Teilnehmer \"%s\"");

class TVELAenderung;
class TVELFehlzeit;

// -1, 0 or 1 as A lies before, at or after B, both taken to the whole
// millisecond on a straight time line (days before 1899-12-30 included), so
// that values a rounding apart count as one moment and the order is strict
// and weak. Values outside the time line (NaN, out of range) come first.
std::int32_t VELCompareMoments(TVELDateTime A, TVELDateTime B);

// --- Total ------------------------------------------------------------------------------------

class TVELAnrechnung : public TVELBasisObject {
  VELORA_DATA_CLASS(TVELAnrechnung, TVELBasisObject, u"Total", SVELAnrechnungClassName)
public:
  TVELDateTime Start() const noexcept { return FStart; }
  void SetStart(TVELDateTime AValue);
  TVELDateTime Ende() const noexcept { return FEnde; }
  void SetEnde(TVELDateTime AValue);
  const UString& Bemerkung() const noexcept { return FBemerkung; }
  void SetBemerkung(UStringView AValue);
  // Lesson hours; stored as a double, held as a single.
  float Stunden() const noexcept { return FStunden; }
  void SetStunden(float AValue);
  TVELLehrer* Lehrer() const noexcept { return FLehrer; }
  void SetLehrer(TVELLehrer* AValue);
  TVELFehlzeit* Fehlzeit() const noexcept { return FFehlzeit; }
  void SetFehlzeit(TVELFehlzeit* AValue);
  TVELAenderung* Aenderung() const noexcept { return FAenderung; }
  void SetAenderung(TVELAenderung* AValue);

  // From a total: the TVELDataObject part, then through the setters Start,
  // Ende, Bemerkung, Stunden, Lehrer, Fehlzeit, Aenderung.
  void Assign(const TTesselObject* AnObject) override;
  // "Start", "End", "Comment" (unless default), "Lessons" (required),
  // "Teacher", "AbsenceTime", "Change".
  void DefineDataProperties(TTesselDataProperties& P) override;

protected:
  void InitProperties() override;

private:
  TVELDateTime FStart = 0;
  TVELDateTime FEnde = 0;
  UString FBemerkung;
  float FStunden = 0;
  TVELLehrer* FLehrer = nullptr;
  TVELFehlzeit* FFehlzeit = nullptr;
  TVELAenderung* FAenderung = nullptr;
};

class TVELAnrechnungsliste : public TVELDataList {
  VELORA_DATA_CLASS(TVELAnrechnungsliste, TVELDataList, u"TVELAnrechnungsliste",
                    u"Anrechnungsliste")
public:
  // Raises EInvalidCast for an item that is no total.
  TVELAnrechnung* GetItem(std::int32_t Index) const override;
  const TTesselDataClass& ItemDataClass() const noexcept override;

  // The order of the plan's totals (the list's compare handler): by Start
  // (VELCompareMoments), then by the teachers' codes folding A-Z, a total
  // without teacher counting as the empty code. Items of another class raise
  // EInvalidCast.
  static void CompareItems(TTesselAbstractList* Sender, TTesselObject* AnItem1,
                           TTesselObject* AnItem2, std::int32_t& CompareResult);

  // For the release of a teacher: every total of the list whose Lehrer is
  // ATeacher gets nil through its setter (journaled). Nothing for nil.
  void ReleaseLehrer(const TVELLehrer* ATeacher);

protected:
  UString GetListDisplayName() const override;
};

// --- Participant ------------------------------------------------------------------------------

enum class TVELTeilnehmerArt : std::uint8_t {
  tnPerson = 0,
  tnGruppe = 1,
  tnLehrer = 2,
  tnSchueler = 3,
  tnRaum = 4,
  tnRessource = 5,
  tnKurs = 6
};

class TVELTeilnehmer : public TVELBasisObject {
  VELORA_DATA_CLASS(TVELTeilnehmer, TVELBasisObject, u"Member", SVELTeilnehmerClassName)
public:
  TVELTeilnehmerArt Art() const noexcept { return FArt; }
  void SetArt(TVELTeilnehmerArt AValue);
  const UString& Name() const noexcept { return FName; }
  void SetName(UStringView AValue);
  const UString& Beschreibung() const noexcept { return FBeschreibung; }
  void SetBeschreibung(UStringView AValue);
  const UString& Email() const noexcept { return FEmail; }
  void SetEmail(UStringView AValue);
  // The model object the participant stands for; nil for a free person or
  // group.
  TVELDataObject* DataObject() const noexcept { return FDataObject; }
  void SetDataObject(TVELDataObject* AValue);
  const TGUID& DataObjectID() const noexcept { return FDataObjectID; }
  void SetDataObjectID(const TGUID& AValue);
  TVELRolle* Rolle() const noexcept { return FRolle; }
  void SetRolle(TVELRolle* AValue);
  // The span of the participation.
  TVELDateTime Start() const noexcept { return FStart; }
  void SetStart(TVELDateTime AValue);
  TVELDateTime Ende() const noexcept { return FEnde; }
  void SetEnde(TVELDateTime AValue);

  // From a participant, through the setters: Art, Name, Beschreibung, Email,
  // DataObject, DataObjectID, Rolle, Start, Ende. The custom identifier is
  // not copied.
  void Assign(const TTesselObject* AnObject) override;
  // "Teilnehmer "<Name>"".
  UString GetDisplayName() const override;
  // "Type" (always), "Name" (required), "Description", "Email",
  // "DataObject", "DataObjectID", "Role", "Start", "End".
  void DefineDataProperties(TTesselDataProperties& P) override;

protected:
  void InitProperties() override;

private:
  static void StoreDataObjectID(TVELTeilnehmer& Self, TTesselDataProperties& P,
                                const TVELStoredRow<TVELTeilnehmer>& Row);

  TVELTeilnehmerArt FArt = TVELTeilnehmerArt::tnPerson;
  UString FName;
  UString FBeschreibung;
  UString FEmail;
  TVELDataObject* FDataObject = nullptr;
  TGUID FDataObjectID;
  TVELRolle* FRolle = nullptr;
  TVELDateTime FStart = 0;
  TVELDateTime FEnde = 0;
};

class TVELTeilnehmerListe : public TVELDataList {
  VELORA_DATA_CLASS(TVELTeilnehmerListe, TVELDataList, u"TVELTeilnehmerListe", u"Teilnehmerliste")
public:
  // Raises EInvalidCast for an item that is no participant.
  TVELTeilnehmer* GetItem(std::int32_t Index) const override;
  const TTesselDataClass& ItemDataClass() const noexcept override;

  // Removes (journaled; the list frees them) every participant that stands
  // for AnObject, neighbours too; the others keep their order. Nothing for
  // nil.
  void RemoveReference(const TTesselDataObject* AnObject);
  // Every participant whose role is ARole gets nil through its setter.
  void ReleaseRolle(const TVELRolle* ARole);

protected:
  UString GetListDisplayName() const override;
};

} // namespace velora
