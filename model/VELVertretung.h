// The changes that replace something of a regular appointment on a date.
//
//   TVELVertretung          a substitution: a lesson gets a new teacher, room,
//                           subject or time, is cancelled or exchanged
//   TVELAufsichtsVertretung a supervision gets another teacher or none
//   TVELRaumaenderung       a lesson moves to another room
//
// The substitute teacher or the new room stand in Neu. Files older than
// 6.0.114 named them in elements of their own; reading the XML form of such a
// file appends them to Neu.
#pragma once

#include "model/VELAenderung.h"

#include <cstdint>

namespace velora {

VELORA_RESOURCESTRING(SVELVertretungClassName, u"Vertretung");
VELORA_RESOURCESTRING(SVELAufsichtsVertretungClassName, u"Aufsichtsvertretung");
VELORA_RESOURCESTRING(SVELRaumaenderungClassName, u"Raum\u00E4nderung");

VELORA_RESOURCESTRING(SVELFehlstellengrundLehrerFehlzeit, u"Lehrer-Fehlzeit");
VELORA_RESOURCESTRING(SVELFehlstellengrundKlassenFehlzeit, u"Klassen-Fehlzeit");
VELORA_RESOURCESTRING(SVELFehlstellengrundRaumFehlzeit, u"Raumfehlzeit");
VELORA_RESOURCESTRING(SVELFehlstellengrundVerschoben, u"Verschiebung");
VELORA_RESOURCESTRING(SVELFehlstellengrundFreigestellt, u"Freigestellt");
VELORA_RESOURCESTRING(SVELFehlstellengrundFehlstelle, u"Fehlstelle");

VELORA_RESOURCESTRING(SVELVertretungsmerkmalAenderung, u"\u00C4nderung");
VELORA_RESOURCESTRING(SVELVertretungsmerkmalVorgezogen, u"Verschoben von");
VELORA_RESOURCESTRING(SVELVertretungsmerkmalZusaetzlich, u"Zus\u00E4tzlich");
VELORA_RESOURCESTRING(SVELVertretungsmerkmalFaelltAus, u"F\u00E4llt aus");
VELORA_RESOURCESTRING(SVELVertretungsmerkmalKlasseFrei, u"Klasse frei");
VELORA_RESOURCESTRING(SVELVertretungsmerkmalWeggezogen, u"Verschoben auf");
VELORA_RESOURCESTRING(SVELVertretungsmerkmalKlasseFehlt, u"Klasse fehlt");

class TVELLehrer;
class TVELRaum;

// Stored as their ordinals in one byte each; a value read from a file keeps
// its raw ordinal, and every look-up by it checks the range.
enum class TVELFehlstellengrund : std::uint8_t {
  vaKein,
  vaLehrerFehlzeit,
  vaKlassenFehlzeit,
  vaRaumFehlzeit,
  vaWeggezogen,
  vaVerschoben,
  vaFreigestellt,
  vaFehlstelle,
  vaLehrerRaumTausch,
  vaTausch,
  vaPruefung
};

enum class TVELVertretungsmerkmal : std::uint8_t {
  vmKein,
  vmAenderung,
  vmLehrerRaumTausch,
  vmLehrerTausch,
  vmRaumTausch,
  vmVorgezogen,
  vmZusaetzlich,
  vmFaelltAus,
  vmKlasseFrei,
  vmEntfaellt,
  vmWeggezogen,
  vmKlasseFehlt
};

enum class TVELVerrechnungsart : std::uint8_t { vaKeine, vaAusfallstunde, vaVertretungsstunde };

enum class TVELVertretungslehrermerkmal : std::uint8_t {
  vlmKein,
  vlmVerschoben,
  vlmZusaetzlich,
  vlmFreigestellt,
  vlmMehrfach
};

class TVELVertretung : public TVELAenderung {
  VELORA_DATA_CLASS(TVELVertretung, TVELAenderung, u"Stand-in", SVELVertretungClassName)
public:
  bool Fuellen() const noexcept { return FFuellen; }
  void SetFuellen(bool AValue);
  TVELFehlstellengrund Fehlstellengrund() const noexcept { return FFehlstellengrund; }
  void SetFehlstellengrund(TVELFehlstellengrund AValue);
  TVELVertretungsmerkmal Vertretungsmerkmal() const noexcept { return FVertretungsmerkmal; }
  void SetVertretungsmerkmal(TVELVertretungsmerkmal AValue);
  TVELVerrechnungsart Verrechnungsart() const noexcept { return FVerrechnungsart; }
  void SetVerrechnungsart(TVELVerrechnungsart AValue);
  bool Konflikt() const noexcept { return FKonflikt; }
  void SetKonflikt(bool AValue);
  // The lesson that takes place instead (moved or exchanged).
  TVELTermin* NeuerTermin() const noexcept { return FNeuerTermin; }
  void SetNeuerTermin(TVELTermin* AValue);
  TVELDateTime NeuesTerminDatum() const noexcept { return FNeuesTerminDatum; }
  void SetNeuesTerminDatum(TVELDateTime AValue);
  // The lesson exchanged with this one.
  TVELTermin* TauschTermin() const noexcept { return FTauschTermin; }
  void SetTauschTermin(TVELTermin* AValue);
  bool TauschTerminLehrer() const noexcept { return FTauschTerminLehrer; }
  void SetTauschTerminLehrer(bool AValue);
  bool TauschTerminRaum() const noexcept { return FTauschTerminRaum; }
  void SetTauschTerminRaum(bool AValue);
  TVELVertretungslehrermerkmal Vertretungslehrermerkmal() const noexcept {
    return FVertretungslehrermerkmal;
  }
  void SetVertretungslehrermerkmal(TVELVertretungslehrermerkmal AValue);
  TVELVertretungsqualitaet* Vertretungsqualitaet() const noexcept { return FVertretungsqualitaet; }
  void SetVertretungsqualitaet(TVELVertretungsqualitaet* AValue);
  TVELVertretungslehrerart* Vertretungslehrerart() const noexcept { return FVertretungslehrerart; }
  void SetVertretungslehrerart(TVELVertretungslehrerart* AValue);

  // The texts of the gap reason and of the feature; empty for the values
  // without one and for ordinals outside the type.
  UString GetFehlstellengrund() const;
  UString GetVertretungsmerkmal() const;
  // For a change of a lesson with a new date: the new start, and the new end
  // (the new start's day at the new start's time plus the change's duration,
  // wrapped within the day: for display). Else 0.
  TVELDateTime NeuStart() const noexcept;
  TVELDateTime NeuEnde() const noexcept;
  // NeuEnde for overlap tests and durations: a span that runs past midnight
  // ends at the end of the new start's day instead of wrapping.
  TVELDateTime NeuEndeImTag() const noexcept;
  // The first teacher of Neu, respectively of Fehlend; nil when none.
  TVELLehrer* Vertreter() const;
  TVELLehrer* Fehlender() const;

  std::int32_t SortMerkmal() const noexcept override {
    return static_cast<std::int32_t>(FVertretungsmerkmal);
  }
  void ClearTermin(const TVELAbstrakterTermin* ATermin) override;

  // From any change: the change's Assign; from a substitution also, through
  // the setters, Fuellen, Vertretungsmerkmal, Fehlstellengrund,
  // Verrechnungsart, Konflikt, NeuerTermin, NeuesTerminDatum, TauschTermin,
  // TauschTerminLehrer, TauschTerminRaum, Vertretungslehrermerkmal,
  // Vertretungsqualitaet, Vertretungslehrerart.
  void Assign(const TTesselObject* AnObject) override;
  UString GetDisplayName() const override;
  // After the change's rows: "Fill", "GapReason", "StandInFeature",
  // "SettlementType", "Conflict", "NewTime", "NewTimeDate", "MovedTime",
  // "ChangeTeacher", "ChangeRoom", "StandInTeacherFeature", "StandInQuality",
  // "StandInTeacherType", and the conversions of older forms.
  void DefineDataProperties(TTesselDataProperties& P) override;

protected:
  void InitProperties() override;

private:
  static void ReadOldTeacher(TVELVertretung& Self, TTesselDataProperties& P,
                             const TVELStoredRow<TVELVertretung>& Row);
  static void ReadOldRoom(TVELVertretung& Self, TTesselDataProperties& P,
                          const TVELStoredRow<TVELVertretung>& Row);
  static void ReadOldGapObjects(TVELVertretung& Self, TTesselDataProperties& P,
                                const TVELStoredRow<TVELVertretung>& Row);
  void ConvertOldForm(TTesselDataProperties& P);

  bool FFuellen = false;
  TVELFehlstellengrund FFehlstellengrund = TVELFehlstellengrund::vaKein;
  TVELVertretungsmerkmal FVertretungsmerkmal = TVELVertretungsmerkmal::vmKein;
  TVELVerrechnungsart FVerrechnungsart = TVELVerrechnungsart::vaKeine;
  bool FKonflikt = false;
  TVELTermin* FNeuerTermin = nullptr;
  TVELDateTime FNeuesTerminDatum = 0;
  TVELTermin* FTauschTermin = nullptr;
  bool FTauschTerminLehrer = false;
  bool FTauschTerminRaum = false;
  TVELVertretungslehrermerkmal FVertretungslehrermerkmal = TVELVertretungslehrermerkmal::vlmKein;
  TVELVertretungsqualitaet* FVertretungsqualitaet = nullptr;
  TVELVertretungslehrerart* FVertretungslehrerart = nullptr;
  // The teacher of an old form, while it is read (the conversion asks for it).
  TVELLehrer* FAlterLehrer = nullptr;
};

class TVELAufsichtsVertretung : public TVELAenderung {
  VELORA_DATA_CLASS(TVELAufsichtsVertretung, TVELAenderung, u"SupervisionStandIn",
                    SVELAufsichtsVertretungClassName)
public:
  // The substitute: the first object of Neu when it is a teacher, else nil.
  TVELLehrer* Lehrer() const;
  bool Konflikt() const noexcept { return FKonflikt; }
  void SetKonflikt(bool AValue);
  bool KeineVertretung() const noexcept { return FKeineVertretung; }
  void SetKeineVertretung(bool AValue);

  // From a supervision substitution: the change's Assign, then Konflikt
  // (KeineVertretung is not copied).
  void Assign(const TTesselObject* AnObject) override;
  UString GetDisplayName() const override;
  // After the change's rows: "Conflict", "NoStand-In"; the XML form of a file
  // older than 6.0.114 also holds "Teacher" (appended to Neu) and
  // "Supervision" (the appointment).
  void DefineDataProperties(TTesselDataProperties& P) override;

protected:
  void InitProperties() override;

private:
  static void ReadOldTeacher(TVELAufsichtsVertretung& Self, TTesselDataProperties& P,
                             const TVELStoredRow<TVELAufsichtsVertretung>& Row);
  static void ReadOldSupervision(TVELAufsichtsVertretung& Self, TTesselDataProperties& P,
                                 const TVELStoredRow<TVELAufsichtsVertretung>& Row);

  bool FKonflikt = false;
  bool FKeineVertretung = false;
};

class TVELRaumaenderung : public TVELAenderung {
  VELORA_DATA_CLASS(TVELRaumaenderung, TVELAenderung, u"RoomChange", SVELRaumaenderungClassName)
public:
  // The new room: the first object of Neu when it is a room, else nil.
  TVELRaum* Raum() const;
  bool Konflikt() const noexcept { return FKonflikt; }
  void SetKonflikt(bool AValue);
  bool Entfaellt() const noexcept { return FEntfaellt; }
  void SetEntfaellt(bool AValue);

  // From a room change: the change's Assign, then Konflikt, Entfaellt.
  void Assign(const TTesselObject* AnObject) override;
  UString GetDisplayName() const override;
  // After the change's rows: "Conflict", "NoStand-In"; the XML form of a file
  // older than 6.0.114 also holds "Room" (appended to Neu).
  void DefineDataProperties(TTesselDataProperties& P) override;

protected:
  void InitProperties() override;

private:
  static void ReadOldRoom(TVELRaumaenderung& Self, TTesselDataProperties& P,
                          const TVELStoredRow<TVELRaumaenderung>& Row);

  bool FKonflikt = false;
  bool FEntfaellt = false;
};

} // namespace velora
