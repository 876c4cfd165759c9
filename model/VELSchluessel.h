// Key tables: the short lists of coded entries that users keep themselves and
// that other objects of a plan refer to (reasons of absences and
// cancellations, kinds of lessons, school forms, room types, categories of
// resources, calendar entries, blocks and time preferences, the keys of the
// teachers' target-hour accounting).
//
//   TVELSchluessel             an entry: code, key text, name, validity, the
//                              identifier in the school-administration product
//   TVELFarbSchluessel         an entry with a colour
//   the key classes            one per table, from one table (VELORA_VEL_KEYS)
//   TVELSchluesselverzeichnis  one table; it takes only entries of its class
//   TVELVerzeichnisse          the plan's 34 tables, stored as "Directories"
//
// TVELSchulform and TVELSchultyp are stored under one public name,
// "SchoolType", as the peers write them. The first registered (TVELSchulform)
// keeps the name for every look-up by name alone; a reader filling a place
// that expects a TVELSchultyp (its table, a reference declared so) creates a
// TVELSchultyp (TTesselDataClassRegistry::GetClass with the expected class).
//
// Entries are freed with their table. The references other objects hold to
// an entry are cleared by the classes that hold them.
//
// No locks of their own: look-ups run under the plan storage's read lock,
// changes under its write lock.
#pragma once

#include "model/VELDataObjects.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace velora {

// Display names of the entries; %s is the entry's code.
VELORA_RESOURCESTRING(SVELFehlgrundName, u"Fehlgrund \"%s\"");
VELORA_RESOURCESTRING(SVELBildungsgangName, u"Bildungsgang \"%s\"");
VELORA_RESOURCESTRING(SVELDienststelleName, u"Dienststelle \"%s\"");
VELORA_RESOURCESTRING(SVELFachschwerpunktName, u"Fachschwerpunkt \"%s\"");
VELORA_RESOURCESTRING(SVELFachstatusName, u"Fachstatus \"%s\"");
VELORA_RESOURCESTRING(SVELKalendereintragKategorieName, u"Kalendereintragkategorie \"%s\"");
VELORA_RESOURCESTRING(SVELKlassenfehlgrundName, u"Klassenfehlgrund \"%s\"");
VELORA_RESOURCESTRING(SVELKlassenmerkmalName, u"Klassenmerkmal \"%s\"");
VELORA_RESOURCESTRING(SVELLehrbereichName, u"Lehrbereich \"%s\"");
VELORA_RESOURCESTRING(SVELLehrerfehlgrundName, u"Lehrerfehlgrund \"%s\"");
VELORA_RESOURCESTRING(SVELLehrerfehlgrunddetailName, u"Lehrerfehlgrunddetails  \"%s\"");
VELORA_RESOURCESTRING(SVELLehrerSollAenderungsgrundName, u"Lehrer-Soll-\u00C4nderungsgrund \"%s\"");
VELORA_RESOURCESTRING(SVELLehrerSollAenderungsArtName, u"Lehrer-Soll-\u00C4nderungsart \"%s\"");
VELORA_RESOURCESTRING(SVELLehrerSollAenderungsSchluesselName,
                      u"Lehrer-Soll-\u00C4nderungsschl\u00FCssel \"%s\"");
VELORA_RESOURCESTRING(SVELLehrertypName, u"Lehrertyp \"%s\"");
VELORA_RESOURCESTRING(SVELProfilName, u"Profil \"%s\"");
VELORA_RESOURCESTRING(SVELRaumfehlgrundName, u"Raumfehlgrund \"%s\"");
VELORA_RESOURCESTRING(SVELRaumtypName, u"Raumtyp \"%s\"");
VELORA_RESOURCESTRING(SVELRessourcenkategorieName, u"Ressourcenkategorie \"%s\"");
VELORA_RESOURCESTRING(SVELRessourcenmerkmalName, u"Ressourcenmerkmal \"%s\"");
VELORA_RESOURCESTRING(SVELRolleName, u"Rolle \"%s\"");
VELORA_RESOURCESTRING(SVELSchulformName, u"Schulform \"%s\"");
VELORA_RESOURCESTRING(SVELSchulstelleName, u"Schulstelle \"%s\"");
VELORA_RESOURCESTRING(SVELSchultypName, u"Schultyp \"%s\"");
VELORA_RESOURCESTRING(SVELSchulzweigName, u"Schulzweig \"%s\"");
VELORA_RESOURCESTRING(SVELSperrungskategorieName, u"Sperrungskategorie \"%s\"");
VELORA_RESOURCESTRING(SVELUnterrichtsartName, u"Unterrichtsart \"%s\"");
VELORA_RESOURCESTRING(SVELUnterrichtsformName, u"Unterrichtsform \"%s\"");
VELORA_RESOURCESTRING(SVELVeranstaltungskategorieName, u"Veranstaltungskategorie \"%s\"");
VELORA_RESOURCESTRING(SVELVeranstaltungsmerkmalName, u"Veranstaltungsmerkmal \"%s\"");
VELORA_RESOURCESTRING(SVELVertretungsentfallName, u"Vertretungsentfallgrund \"%s\"");
VELORA_RESOURCESTRING(SVELVertretungslehrerartName, u"Vertretungslehrerart \"%s\"");
VELORA_RESOURCESTRING(SVELVertretungsqualitaetName, u"Vertretungsqualitaet \"%s\"");
VELORA_RESOURCESTRING(SVELZeitpraeferenzkategorieName, u"Zeitpr\u00E4ferenzkategorie \"%s\"");

VELORA_RESOURCESTRING(SVELSchluesselverzeichnisse, u"Schl\u00FCsselverzeichnisse");
VELORA_RESOURCESTRING(SVELSchluesselFremdeKlasse,
                      u"%s kann nicht in ein Schl\u00FCsselverzeichnis der Klasse %s "
                      u"eingef\u00FCgt werden.");

// --- Entries ----------------------------------------------------------------------------------

class TVELSchluessel : public TVELDataObject {
  VELORA_DATA_CLASS(TVELSchluessel, TVELDataObject, u"TVELSchluessel", u"Schl\u00FCssel")
public:
  const UString& Bezeichnung() const noexcept { return FBezeichnung; }
  void SetBezeichnung(UStringView AValue);
  // Last day of validity; 0 for open.
  TVELDate GueltigBis() const noexcept { return FGueltigBis; }
  void SetGueltigBis(TVELDate AValue);
  // First day of validity; 0 for open.
  TVELDate GueltigVon() const noexcept { return FGueltigVon; }
  void SetGueltigVon(TVELDate AValue);
  const UString& Kuerzel() const noexcept { return FKuerzel; }
  void SetKuerzel(UStringView AValue);
  // The key an outside system gives the entry.
  const UString& Schluessel() const noexcept { return FSchluessel; }
  void SetSchluessel(UStringView AValue);
  // The identifier in the school-administration product; 0 for none.
  std::int32_t QuorinID() const noexcept { return FQuorinID; }
  void SetQuorinID(std::int32_t AValue);

  // The display text of the entry's class with its code.
  UString GetDisplayName() const override;
  // From a TVELSchluessel (of any key class): the TVELDataObject part, then
  // through the setters Bezeichnung, Kuerzel, GueltigBis, GueltigVon,
  // QuorinID, Schluessel.
  void Assign(const TTesselObject* AnObject) override;
  // "Code" (required), "Key", "Name", "ValidFrom", "ValidTo", "QuorinID".
  void DefineDataProperties(TTesselDataProperties& P) override;

  // Lets go of everything in the plan that points to this object (the
  // plan-wide releases, VELRelease.cpp); called first by FreeProperties.
  // Nothing outside a plan or while the plan is cleared.
  void ReleaseReferences();
protected:
  void FreeProperties() override;
  void InitProperties() override;
  // The display text of the key class, "%s" standing for the code.
  virtual const TResString& DisplayNameText() const noexcept = 0;

private:
  UString FBezeichnung;
  TVELDate FGueltigBis = 0;
  TVELDate FGueltigVon = 0;
  UString FKuerzel;
  UString FSchluessel;
  std::int32_t FQuorinID = 0;
};

// An entry with a colour.
class TVELFarbSchluessel : public TVELSchluessel {
  VELORA_DATA_CLASS(TVELFarbSchluessel, TVELSchluessel, u"TVELFarbSchluessel",
                    u"Farbschl\u00FCssel")
public:
  // A colour value; VELNoColor for none.
  std::int32_t Farbe() const noexcept { return FFarbe; }
  void SetFarbe(std::int32_t AValue);

  // From a TVELFarbSchluessel: the TVELSchluessel part, then Farbe.
  void Assign(const TTesselObject* AnObject) override;
  // "Color", default VELNoColor.
  void DefineDataProperties(TTesselDataProperties& P) override;

protected:
  void InitProperties() override;

private:
  std::int32_t FFarbe = VELNoColor;
};

// The own members of the three key classes that have any (implemented in
// VELSchluessel.cpp like those of any class).
//
// TVELLehrerfehlgrund: Verrechnen, whether the absence is settled; stored as
// "Settlement" (default false); Assign takes it from a TVELLehrerfehlgrund.
#define VELORA_VEL_LEHRERFEHLGRUND_MEMBERS                                                         \
  bool Verrechnen() const noexcept {                                                               \
    return FVerrechnen;                                                                            \
  }                                                                                                \
  void SetVerrechnen(bool AValue);                                                                 \
  void Assign(const TTesselObject* AnObject) override;                                             \
  void DefineDataProperties(TTesselDataProperties& P) override;                                    \
                                                                                                   \
protected:                                                                                         \
  void InitProperties() override;                                                                  \
                                                                                                   \
private:                                                                                           \
  bool FVerrechnen = false;

// TVELLehrerSollAenderungsSchluessel: a key of the target-hour accounting,
// Faktor ("Factor"), Kategorie ("Category") and Operator ("Operator"), all
// three required in the stored form; Assign takes them from a key of its class.
#define VELORA_VEL_SOLLSCHLUESSEL_MEMBERS                                                          \
  double Faktor() const noexcept {                                                                 \
    return FFaktor;                                                                                \
  }                                                                                                \
  void SetFaktor(double AValue);                                                                   \
  std::int32_t Kategorie() const noexcept {                                                        \
    return FKategorie;                                                                             \
  }                                                                                                \
  void SetKategorie(std::int32_t AValue);                                                          \
  const UString& Operator() const noexcept {                                                       \
    return FOperator;                                                                              \
  }                                                                                                \
  void SetOperator(UStringView AValue);                                                            \
  void Assign(const TTesselObject* AnObject) override;                                             \
  void DefineDataProperties(TTesselDataProperties& P) override;                                    \
                                                                                                   \
protected:                                                                                         \
  void InitProperties() override;                                                                  \
                                                                                                   \
private:                                                                                           \
  double FFaktor = 0;                                                                              \
  std::int32_t FKategorie = 0;                                                                     \
  UString FOperator;

// TVELRessourcenkategorie: two counters for the callers that tally resources
// per category; transient (neither stored nor copied, no Change).
#define VELORA_VEL_RESSOURCENKATEGORIE_MEMBERS                                                     \
  std::int32_t ResGeplant() const noexcept {                                                       \
    return FResGeplant;                                                                            \
  }                                                                                                \
  void SetResGeplant(std::int32_t AValue) noexcept {                                               \
    FResGeplant = AValue;                                                                          \
  }                                                                                                \
  std::int32_t ResAnzahl() const noexcept {                                                        \
    return FResAnzahl;                                                                             \
  }                                                                                                \
  void SetResAnzahl(std::int32_t AValue) noexcept {                                                \
    FResAnzahl = AValue;                                                                           \
  }                                                                                                \
                                                                                                   \
private:                                                                                           \
  std::int32_t FResGeplant = 0;                                                                    \
  std::int32_t FResAnzahl = 0;

// The key classes and their tables, in the order of the tables of
// TVELVerzeichnisse (which puts every base before the classes derived from
// it). Columns: class, base, public name (stored with every entry and the
// key of the data class registry), display class name, display name, the
// TVELVerzeichnisse property that holds the entries, its tag, own members.
// The tag of table 24 is "SchulTypes" (table 22's "SchoolTypes"), that of
// table 30 "EventFeature", in the singular.
#define VELORA_VEL_KEYS(X)                                                                         \
  X(TVELFehlgrund, TVELFarbSchluessel, u"AbsenceReason", u"Fehlgrund", SVELFehlgrundName,          \
    Ausfallgruende, u"AbsenceReasons", )                                                           \
  X(TVELBildungsgang, TVELSchluessel, u"ProfessionalTrainingCourse", u"Bildungsgang",              \
    SVELBildungsgangName, Bildungsgaenge, u"ProfessionalTrainingCourses", )                        \
  X(TVELDienststelle, TVELSchluessel, u"Site", u"Dienststelle", SVELDienststelleName,              \
    Dienststellen, u"Sites", )                                                                     \
  X(TVELFachschwerpunkt, TVELSchluessel, u"SubjectTopicArea", u"Fachschwerpunkt",                  \
    SVELFachschwerpunktName, Fachschwerpunkte, u"SubjectTopicAreas", )                             \
  X(TVELFachstatus, TVELFarbSchluessel, u"SubjectStatus", u"Fachstatus", SVELFachstatusName,       \
    Fachstatus, u"SubjectStatus", )                                                                \
  X(TVELKalendereintragKategorie, TVELFarbSchluessel, u"CalendarEventCategory",                    \
    u"Kalendereintragkategorie", SVELKalendereintragKategorieName, Kalendereintragkategorien,      \
    u"CalendarEventCategories", )                                                                  \
  X(TVELKlassenfehlgrund, TVELFehlgrund, u"ClassAbsenceReason", u"Klassenfehlgrund",               \
    SVELKlassenfehlgrundName, Klassenfehlgruende, u"ClassAbsenceReasons", )                        \
  X(TVELKlassenmerkmal, TVELSchluessel, u"ClassFeature", u"Klassenmerkmal",                        \
    SVELKlassenmerkmalName, Klassenmerkmale, u"ClassFeatures", )                                   \
  X(TVELLehrbereich, TVELSchluessel, u"TeachingArea", u"Lehrbereich", SVELLehrbereichName,         \
    Lehrbereiche, u"TeachingAreas", )                                                              \
  X(TVELLehrerfehlgrund, TVELFehlgrund, u"TeacherAbsenceReason", u"Lehrerfehlgrund",               \
    SVELLehrerfehlgrundName, Lehrerfehlgruende, u"TeacherAbsenceReasons",                          \
    VELORA_VEL_LEHRERFEHLGRUND_MEMBERS)                                                            \
  X(TVELLehrerfehlgrunddetail, TVELSchluessel, u"TeacherAbsenceReasonDetails",                     \
    u"Lehrerfehlgrunddetails", SVELLehrerfehlgrunddetailName, LehrerfehlgrundDetails,              \
    u"TeacherAbsenceReasonDetails", )                                                              \
  X(TVELLehrerSollAenderungsgrund, TVELSchluessel, u"TeacherSetChangeReason",                      \
    u"Lehrer-Soll-\u00C4nderungsgrund", SVELLehrerSollAenderungsgrundName,                         \
    LehrerSollAenderungsgruende, u"TeacherSetChangeReasons", )                                     \
  X(TVELLehrerSollAenderungsArt, TVELSchluessel, u"TeacherSetChangeType",                          \
    u"Lehrer-Soll-\u00C4nderungsart", SVELLehrerSollAenderungsArtName, LehrerSollArten,            \
    u"TeacherSetTypes", )                                                                          \
  X(TVELLehrerSollAenderungsSchluessel, TVELSchluessel, u"TeacherSetChangeKey",                    \
    u"Lehrer-Soll-\u00C4nderungsschl\u00FCssel", SVELLehrerSollAenderungsSchluesselName,           \
    LehrerSollSchluessel, u"TeacherSetKey", VELORA_VEL_SOLLSCHLUESSEL_MEMBERS)                     \
  X(TVELLehrertyp, TVELSchluessel, u"TeacherType", u"Lehrertyp", SVELLehrertypName, Lehrertypen,   \
    u"TeacherTypes", )                                                                             \
  X(TVELProfil, TVELSchluessel, u"Profile", u"Profil", SVELProfilName, Profile, u"Profiles", )     \
  X(TVELRaumfehlgrund, TVELFehlgrund, u"RoomUnavailableReason", u"Raumfehlgrund",                  \
    SVELRaumfehlgrundName, Raumfehlgruende, u"RoomUnavailableReasons", )                           \
  X(TVELRaumtyp, TVELSchluessel, u"RoomType", u"Raumtyp", SVELRaumtypName, Raumtypen,              \
    u"RoomTypes", )                                                                                \
  X(TVELRessourcenkategorie, TVELSchluessel, u"ResourceCategory", u"Ressourcenkategorie",          \
    SVELRessourcenkategorieName, Ressourcenkategorien, u"ResourceCategories",                      \
    VELORA_VEL_RESSOURCENKATEGORIE_MEMBERS)                                                        \
  X(TVELRessourcenmerkmal, TVELSchluessel, u"ResourceFeature", u"Ressourcenmerkmal",               \
    SVELRessourcenmerkmalName, Ressourcenmerkmale, u"ResourceFeatures", )                          \
  X(TVELRolle, TVELSchluessel, u"Role", u"Rolle", SVELRolleName, Rollen, u"Roles", )               \
  X(TVELSchulform, TVELSchluessel, u"SchoolType", u"Schulform", SVELSchulformName, Schulformen,    \
    u"SchoolTypes", )                                                                              \
  X(TVELSchulstelle, TVELSchluessel, u"SchoolSite", u"Schulstelle", SVELSchulstelleName,           \
    Schulstellen, u"SchoolSites", )                                                                \
  X(TVELSchultyp, TVELSchluessel, u"SchoolType", u"Schultyp", SVELSchultypName, Schultypen,        \
    u"SchulTypes", )                                                                               \
  X(TVELSchulzweig, TVELSchluessel, u"SchoolBranch", u"Schulzweig", SVELSchulzweigName,            \
    Schulzweige, u"SchoolBranches", )                                                              \
  X(TVELSperrungskategorie, TVELFarbSchluessel, u"BlockCategory", u"Sperrungskategorie",           \
    SVELSperrungskategorieName, Sperrungskategorien, u"BlockCategories", )                         \
  X(TVELUnterrichtsart, TVELSchluessel, u"LessonType", u"Unterrichtsart", SVELUnterrichtsartName,  \
    Unterrichtsarten, u"LessonTypes", )                                                            \
  X(TVELUnterrichtsform, TVELSchluessel, u"LessonForm", u"Unterrichtsform",                        \
    SVELUnterrichtsformName, Unterrichtsformen, u"LessonForms", )                                  \
  X(TVELVeranstaltungskategorie, TVELSchluessel, u"EventCategory", u"Veranstaltungskategorie",     \
    SVELVeranstaltungskategorieName, Veranstaltungskategorien, u"EventCategories", )               \
  X(TVELVeranstaltungsmerkmal, TVELSchluessel, u"EventFeature", u"Veranstaltungsmerkmal",          \
    SVELVeranstaltungsmerkmalName, Veranstaltungsmerkmale, u"EventFeature", )                      \
  X(TVELVertretungsentfall, TVELSchluessel, u"SkipStandInReason", u"Vertretungsentfallgrund",      \
    SVELVertretungsentfallName, Vertretungsentfaelle, u"SkipStandInReasons", )                     \
  X(TVELVertretungslehrerart, TVELSchluessel, u"StandInTeacherType", u"Vertretungslehrerart",      \
    SVELVertretungslehrerartName, Vertretungslehrerarten, u"StandInTeacherTypes", )                \
  X(TVELVertretungsqualitaet, TVELSchluessel, u"StandInQuality", u"Vertretungsqualitaet",          \
    SVELVertretungsqualitaetName, Vertretungsqualitaeten, u"StandInQualities", )                   \
  X(TVELZeitpraeferenzkategorie, TVELFarbSchluessel, u"TimePreferenceCategory",                    \
    u"Zeitpr\u00E4ferenzkategorie", SVELZeitpraeferenzkategorieName, Zeitpraeferenzkategorien,     \
    u"TimePreferenceCategories", )

#define VELORA_VEL_KEY_CLASS_(AName, AParent, APublicName, AClassText, ADisplayName, AProperty,    \
                              ATag, AMembers)                                                      \
  class AName : public AParent {                                                                   \
    VELORA_DATA_CLASS(AName, AParent, APublicName, AClassText)                                     \
  protected:                                                                                       \
    const TResString& DisplayNameText() const noexcept override { return ADisplayName; }           \
                                                                                                   \
  public:                                                                                          \
    AMembers                                                                                       \
  };
VELORA_VEL_KEYS(VELORA_VEL_KEY_CLASS_)
#undef VELORA_VEL_KEY_CLASS_

// --- Tables -----------------------------------------------------------------------------------

// One key table; it owns its entries. Look-ups walk the table in index order,
// return the first match and compare exactly (case and blanks count).
class TVELSchluesselverzeichnis : public TVELDataList {
  VELORA_DATA_CLASS(TVELSchluesselverzeichnis, TVELDataList, u"TVELSchluesselverzeichnis",
                    u"Schl\u00FCsselverzeichnis")
public:
  // Raises EInvalidCast for an item that is no key entry.
  TVELSchluessel* GetItem(std::int32_t Index) const override;
  // The class of the table's entries (TVELSchluessel until the owner names
  // one). The readers create the class of this name that it expects, and
  // refuse an object of another class.
  const TTesselDataClass& ItemDataClass() const noexcept override { return *FItemClass; }
  void SetItemDataClass(const TTesselDataClass& AClass) noexcept { FItemClass = &AClass; }

  TVELSchluessel* FindKuerzel(UStringView AKuerzel) const;
  TVELSchluessel* FindSchluessel(UStringView ASchluessel) const;
  TVELSchluessel* FindBezeichnung(UStringView ABezeichnung) const;
  TVELSchluessel* FindQuorinID(std::int32_t AQuorinID) const;
  // TVELDataList::FindCustomID, checked to be a key entry.
  TVELSchluessel* FindCustomID(UStringView ACustomID) const;

  // A replayed insertion of an entry that is not of the table's item class
  // (or a class derived from it) raises ETesselDataConflict
  // (ctSemanticConflict) before the table changes, and the play-back is
  // rolled back.
  void BeforeListPlayback(TTesselDataOperationKind Kind, TTesselDataObject* AnItem) override;

protected:
  // "Schlüsselverzeichnis", a fixed text.
  UString GetListDisplayName() const override;

private:
  const TTesselDataClass* FItemClass = &TVELSchluessel::StaticDataClass();
};

// The 34 key tables of a plan, each holding the entries of one key class.
class TVELVerzeichnisse : public TVELDataObject {
  VELORA_DATA_CLASS(TVELVerzeichnisse, TVELDataObject, u"Directories", SVELSchluesselverzeichnisse)
public:
  static constexpr std::size_t TableCount = 34;

  // The tables by property. A setter replaces the contents of the own table
  // by those of the given list (list Assign); the table itself stays.
#define VELORA_VEL_KEY_TABLE_(AName, AParent, APublicName, AClassText, ADisplayName, AProperty,    \
                              ATag, AMembers)                                                      \
  TVELSchluesselverzeichnis& AProperty() const noexcept {                                          \
    return *F##AProperty;                                                                          \
  }                                                                                                \
  void Set##AProperty(const TTesselDataList& AList);
  VELORA_VEL_KEYS(VELORA_VEL_KEY_TABLE_)
#undef VELORA_VEL_KEY_TABLE_

  // The tables in table order, from 0.
  TVELSchluesselverzeichnis& Table(std::size_t AIndex) const;
  // Clears every table in table order (journaled; the entries are freed).
  void Clear();

  // "Schlüsselverzeichnisse".
  UString GetDisplayName() const override;
  // From a TVELVerzeichnisse: the TVELDataObject part, then each table takes
  // over the contents of the source's table, in table order.
  void Assign(const TTesselObject* AnObject) override;
  // The tables in table order under their tags, each a list of whole entries.
  void DefineDataProperties(TTesselDataProperties& P) override;

protected:
  // Creates the tables in table order, each owning its entries.
  void InitProperties() override;
  // Frees the tables, with their entries, in table order.
  void FreeProperties() override;

private:
  using TTableField = TTesselDataPtr<TVELSchluesselverzeichnis> TVELVerzeichnisse::*;
  static const std::array<TTableField, TableCount> FTableFields;

#define VELORA_VEL_KEY_FIELD_(AName, AParent, APublicName, AClassText, ADisplayName, AProperty,    \
                              ATag, AMembers)                                                      \
  TTesselDataPtr<TVELSchluesselverzeichnis> F##AProperty;
  VELORA_VEL_KEYS(VELORA_VEL_KEY_FIELD_)
#undef VELORA_VEL_KEY_FIELD_
};

} // namespace velora
