// The bases of every persistent class of the timetable model.
//
//   TVELDataObject        a data object with a custom identifier ("CID") and a
//                         transient mark; changes outside a storage, and while
//                         the storage locks change tracking, are silent
//   TVELDataList          a data list with typed access and FindCustomID
//   TVELDataStorage       a storage that tells the data-format release of the
//                         form read into it, and loads and saves through a
//                         ZIP archive
//   TVELBasisObject       the root of the timetable classes; knows its plan
//   TVELStammobjekt       a master object: code, name and the identifiers of
//                         outside systems; refuses a replayed duplicate code
//   TVELPlanobjekt        a scheduled master object: colour, comment, events,
//                         time preferences, absences, time frame
//   TVELStammobjektliste  a list of master objects with the look-ups by code,
//   TVELPlanobjektliste   identifier and web code
//
// Model classes declare their stored form as a table (VELStoredForm.h) in
// DefineDataProperties, after the rows of their base class. Assign does
// nothing unless the source is of the class that declares that Assign (or of
// a subclass). Setters store a new value and call Change only when it differs.
//
// Reference bookkeeping: every plan object lists the events that name it
// (Veranstaltungen), directly or through one of their lessons, and the
// absences that name it (Fehlzeiten). The setters of events, lessons and
// absences move these back-references (UpdateReference(s)), and the master
// lists that events and lessons own keep them through their list hooks, so
// that list operations replayed from a change log keep them as well: inside a
// list operation's body nothing is journaled, and play-back runs the same
// hooks on the receiving copy.
//
// No locks of their own: lookups run under the plan storage's read lock,
// changes under its write lock.
#pragma once

#include "dataobjects/TesselDataChangeLog.h"
#include "dataobjects/TesselDataObjects.h"
#include "dataobjects/TesselDataStorage.h"
#include "dataobjects/TesselDataXML.h"
#include "model/VELStoredForm.h"
#include "model/VELTypes.h"

#include <cstdint>

namespace velora {

VELORA_RESOURCESTRING(SVELKuerzelVorhanden, u"Das K\u00FCrzel \"%s\" ist bereits vorhanden.");
VELORA_RESOURCESTRING(SVELNeu, u"Neu");
VELORA_RESOURCESTRING(SVELZipCannotOpen,
                      u"Das ZIP-Archiv \"%s\" kann nicht ge\u00F6ffnet werden: %s");
VELORA_RESOURCESTRING(SVELZipCannotRead,
                      u"Der Eintrag \"%s\" des ZIP-Archivs \"%s\" kann nicht gelesen werden: %s");
VELORA_RESOURCESTRING(SVELZipCannotWrite,
                      u"Das ZIP-Archiv \"%s\" kann nicht geschrieben werden: %s");
VELORA_RESOURCESTRING(SVELZipEntryTooLarge,
                      u"Der Eintrag \"%s\" des ZIP-Archivs \"%s\" ist gr\u00F6\u00DFer als die "
                      u"erlaubten %d Bytes.");

// A ZIP archive that cannot be opened, read or written, or whose entry is
// larger than the storage accepts.
VELORA_DECLARE_EXCEPTION(EVELZipError, ETesselException);

class TVELPlan;
class TVELZeitrahmen;
class TVELStammobjektliste;
class TVELPlanobjekt;
class TVELTermin;
class TVELVeranstaltung;
class TVELAbstraktePraeferenz;
class TVELZeitpraeferenz;
class TVELFehlzeit;

// --- Data object ----------------------------------------------------------------------------

class TVELDataObject : public TTesselDataObject {
  VELORA_DATA_CLASS(TVELDataObject, TTesselDataObject, u"TVELDataObject", u"TVELDataObject")
public:
  // Free for transient marks of one operation (visited, sort helpers): never
  // stored, never journaled, 0 after InitProperties.
  std::int32_t Tag() const noexcept { return FTag; }
  void SetTag(std::int32_t AValue) noexcept { FTag = AValue; }
  // An identifier given by an outside system; stored as "CID".
  const UString& CustomID() const noexcept { return FCustomID; }
  void SetCustomID(UStringView AValue);
  // The object's hash code (from its GUID text).
  std::int32_t IDAsInteger() const { return GetHashCode(); }

  // The framework's Change only when the object is in a storage that does not
  // lock change tracking: objects outside a storage, and every change while a
  // storage loads, stay silent (no stamp, no journal).
  void Change() override;
  // From a TVELDataObject: CustomID through its setter, and when both objects
  // are in storages, this storage takes over the source storage's
  // FileVersion. Anything else is ignored.
  void Assign(const TTesselObject* AnObject) override;
  // "CID": always written (an empty identifier too), read with default empty.
  void DefineDataProperties(TTesselDataProperties& P) override;

protected:
  void InitProperties() override;

private:
  UString FCustomID;
  std::int32_t FTag = 0;
};

// --- Data list ------------------------------------------------------------------------------

class TVELDataList : public TTesselDataList {
  VELORA_DATA_CLASS(TVELDataList, TTesselDataList, u"TVELDataList", u"TVELDataList")
public:
  // Raises EInvalidCast for an item that is no TVELDataObject.
  TVELDataObject* GetItem(std::int32_t Index) const override;
  // The first item whose CustomID equals the text exactly; nil when none.
  TVELDataObject* FindCustomID(UStringView ACustomID) const;
  const TTesselDataClass& ItemDataClass() const noexcept override;
};

// --- Storage --------------------------------------------------------------------------------

class TVELDataStorage : public TTesselDataStorage {
  VELORA_DATA_CLASS(TVELDataStorage, TTesselDataStorage, u"TTesselDataStorage", u"TVELDataStorage")
public:
  // What LoadFromZipFile inflates at most: the XML reader's own input limit.
  static constexpr std::int64_t DefaultMaxZipEntrySize = TTesselDataXMLLimits::DefaultMaxInputSize;

  // The data-format release of the form being read into the storage: the
  // current release here; a plan that reads a file reports the file's, so the
  // release gates of the stored-form tables (VELStoredForm.h) follow it.
  virtual UString DataformatRelease() const { return UString(VELCurrentDataformatRelease); }

  // Nothing, and no error, for an empty name or a name without a file.
  // Otherwise the storage loads the XML form of the archive's first entry
  // (LoadStorageFromXMLStream: the storage is cleared first); an archive
  // without entries leaves it as it was, further entries are ignored. An
  // entry larger than MaxZipEntrySize is refused with EVELZipError before
  // the storage is touched; so is an archive that cannot be opened or read.
  void LoadFromZipFile(UStringView AZipFileName);
  // A new archive (an existing file is replaced) with one entry holding the
  // storage's XML form, deflated at level 9 and named after the archive's
  // file name without folder and extension. EVELZipError when it cannot be
  // written.
  void SaveToZipFile(UStringView AZipFileName) const;

  std::int64_t MaxZipEntrySize() const noexcept { return FMaxZipEntrySize; }
  void SetMaxZipEntrySize(std::int64_t AValue) noexcept { FMaxZipEntrySize = AValue; }

private:
  std::int64_t FMaxZipEntrySize = DefaultMaxZipEntrySize;
};

// --- Timetable objects ------------------------------------------------------------------------

class TVELBasisObject : public TVELDataObject {
  VELORA_DATA_CLASS(TVELBasisObject, TVELDataObject, u"TVELBasisObject", u"TVELBasisObject")
public:
  // The object's storage when it is a plan, else nil.
  TVELPlan* Plan() const noexcept;

  // For the setters of events, lessons, absences and calendar entries, before
  // they store the new value: nothing without storage or when both are the
  // same; else the new object gains this object's back-reference (when not
  // nil) and the old one loses it (when not nil).
  void UpdateReference(TVELPlanobjekt* AnOld, TVELPlanobjekt* ANew);
  // The same for list values: every object of ANew gains the back-reference,
  // every object of AnOld that ANew does not hold loses it.
  void UpdateReferences(const TTesselDataList& AnOld, const TTesselDataList& ANew);
};

// A master object: something with a code and a name that users pick from
// lists.
class TVELStammobjekt : public TVELBasisObject {
  VELORA_DATA_CLASS(TVELStammobjekt, TVELBasisObject, u"TVELStammobjekt", u"TVELStammobjekt")
public:
  const UString& Kuerzel() const noexcept { return FKuerzel; }
  void SetKuerzel(UStringView AValue);
  const UString& Bezeichnung() const noexcept { return FBezeichnung; }
  void SetBezeichnung(UStringView AValue);
  // The identifier in the school-administration product; 0 for none.
  std::int32_t QuorinID() const noexcept { return FQuorinID; }
  void SetQuorinID(std::int32_t AValue);
  const UString& TavroID() const noexcept { return FTavroID; }
  void SetTavroID(UStringView AValue);

  // The time frame that applies to the object: the default frame of the
  // plan's settings; nil outside a plan.
  virtual TVELZeitrahmen* Timeframe() const;

  // From a TVELStammobjekt: the TVELDataObject part, then code, name and both
  // identifiers copied directly, without Change.
  void Assign(const TTesselObject* AnObject) override;
  // A replayed insertion into an owning master list, or a replayed
  // modification of an object owned by a master list, that leaves the code
  // twice in that list raises ETesselDataConflict (ctSemanticConflict,
  // "Das Kürzel "%s" ist bereits vorhanden."), and the play-back is rolled
  // back. Other kinds, and lists of references, are not checked.
  void AfterPlayback(TTesselDataOperationKind Kind, TTesselDataList* AList) override;
  // "Code" (required), "Name", "TavroID", "QuorinID".
  void DefineDataProperties(TTesselDataProperties& P) override;

protected:
  void InitProperties() override;

private:
  UString FBezeichnung;
  UString FKuerzel;
  std::int32_t FQuorinID = 0;
  UString FTavroID;
};

// Events: the plan's own (owned), and the events that name a plan object
// (not owned). The typed access is defined with the event (VELVeranstaltung).
class TVELVeranstaltungsliste : public TVELDataList {
  VELORA_DATA_CLASS(TVELVeranstaltungsliste, TVELDataList, u"TVELVeranstaltungsliste",
                    u"Veranstaltungsliste")
public:
  // The event at an index; EInvalidCast for an item that is no event.
  TVELVeranstaltung* GetVeranstaltung(std::int32_t Index) const;
  const TTesselDataClass& ItemDataClass() const noexcept override;
  // The order of the plan's events: BlockIndex, then the class codes and the
  // event text compared ordinally.
  static std::int32_t CompareItems(const TVELVeranstaltung& AnItem1,
                                   const TVELVeranstaltung& AnItem2);
  // Installs CompareItems as the list's comparer.
  void InstallComparer();

protected:
  UString GetListDisplayName() const override;
};

// Time preferences and blocked times (owned by the list); the typed access
// is defined with them (VELZeitpraeferenz).
class TVELAbstraktePraeferenzenliste : public TVELDataList {
  VELORA_DATA_CLASS(TVELAbstraktePraeferenzenliste, TVELDataList, u"TVELAbstraktePraeferenzenliste",
                    u"Pr\u00E4ferenzenliste")
public:
  // EInvalidCast for an item that is no preference.
  TVELAbstraktePraeferenz* GetPraeferenz(std::int32_t Index) const;
  const TTesselDataClass& ItemDataClass() const noexcept override;
};

class TVELZeitPraeferenzenliste : public TVELAbstraktePraeferenzenliste {
  VELORA_DATA_CLASS(TVELZeitPraeferenzenliste, TVELAbstraktePraeferenzenliste,
                    u"TVELZeitPraeferenzenliste", u"Zeitpr\u00E4ferenzenliste")
public:
  // EInvalidCast for an item that is no time preference.
  TVELZeitpraeferenz* GetZeitpraeferenz(std::int32_t Index) const;

protected:
  UString GetListDisplayName() const override;
};

// Absences: the plan's own list (owning) and each plan object's list of the
// absences that name it (not owning), both sorted by the absences' order
// (FehlzeitenCompareEvent). The typed access is defined with the absences
// (VELFehlzeit).
class TVELFehlzeitenliste : public TVELDataList {
  VELORA_DATA_CLASS(TVELFehlzeitenliste, TVELDataList, u"TVELFehlzeitenliste",
                    u"Liste der Fehlzeiten")
public:
  // EInvalidCast for an item that is no absence.
  TVELDataObject* GetItem(std::int32_t Index) const override;
  TVELFehlzeit* GetFehlzeit(std::int32_t Index) const;
  const TTesselDataClass& ItemDataClass() const noexcept override;

protected:
  UString GetListDisplayName() const override;
};

inline constexpr std::int32_t VELNoColor = 0x1FFFFFFF;

// A master object that is scheduled.
class TVELPlanobjekt : public TVELStammobjekt {
  VELORA_DATA_CLASS(TVELPlanobjekt, TVELStammobjekt, u"TVELPlanobjekt", u"TVELPlanobjekt")
public:
  const UString& Bemerkung() const noexcept { return FBemerkung; }
  void SetBemerkung(UStringView AValue);
  // A colour value; VELNoColor for none.
  std::int32_t Farbe() const noexcept { return FFarbe; }
  void SetFarbe(std::int32_t AValue);
  // The events that name the object.
  TVELVeranstaltungsliste& Veranstaltungen() const noexcept { return *FVeranstaltungen; }
  // Takes over the contents of the given list (list Assign); the own list stays.
  void SetVeranstaltungen(const TTesselDataList& AList);
  // The last change of the object's substitution plan; 0 for none.
  TVELDateTime VertretungsplanAenderung() const noexcept { return FVertretungsplanAenderung; }
  void SetVertretungsplanAenderung(TVELDateTime AValue);
  TVELZeitPraeferenzenliste& Zeitpraeferenzen() const noexcept { return *FZeitpraeferenzen; }
  void SetZeitpraeferenzen(const TTesselDataList& AList);
  bool NichtVerfuegbar() const noexcept { return FNichtVerfuegbar; }
  void SetNichtVerfuegbar(bool AValue);
  bool KeineStatistik() const noexcept { return FKeineStatistik; }
  void SetKeineStatistik(bool AValue);
  bool KeinQuorinAbgleich() const noexcept { return FKeinQuorinAbgleich; }
  void SetKeinQuorinAbgleich(bool AValue);
  bool KeineAufsicht() const noexcept { return FKeineAufsicht; }
  void SetKeineAufsicht(bool AValue);
  TVELFehlzeitenliste& Fehlzeiten() const noexcept { return *FFehlzeiten; }
  void SetFehlzeiten(const TTesselDataList& AList);
  // The object's own frame; nil for the plan's default frame.
  TVELZeitrahmen* Zeitrahmen() const noexcept { return FZeitrahmen; }
  void SetZeitrahmen(TVELZeitrahmen* AValue);

  // The own frame when set, else the plan's default frame.
  TVELZeitrahmen* Timeframe() const override;

  // An event is listed in Veranstaltungen unless it is there; a lesson lists
  // its event. Anything else is ignored.
  void AddReference(TTesselDataObject* V);
  // An event leaves Veranstaltungen, unless it is alive and one of its
  // lessons still names the object itself; a lesson's event leaves it unless
  // the event still names the object otherwise (VeranstaltungBetrifft); an
  // absence leaves Fehlzeiten.
  void RemoveReference(TTesselDataObject* V);

  // From a TVELPlanobjekt: the TVELStammobjekt part, then through the
  // setters Zeitrahmen, Zeitpraeferenzen, Fehlzeiten, Farbe,
  // Veranstaltungen, Bemerkung, VertretungsplanAenderung, KeineStatistik,
  // KeinQuorinAbgleich, NichtVerfuegbar (KeineAufsicht is the teacher's to copy).
  void Assign(const TTesselObject* AnObject) override;
  void DefineDataProperties(TTesselDataProperties& P) override;

protected:
  void InitProperties() override;
  void FreeProperties() override;

private:
  UString FBemerkung;
  std::int32_t FFarbe = VELNoColor;
  TTesselDataPtr<TVELVeranstaltungsliste> FVeranstaltungen;
  TVELDateTime FVertretungsplanAenderung = 0;
  TTesselDataPtr<TVELZeitPraeferenzenliste> FZeitpraeferenzen;
  bool FNichtVerfuegbar = false;
  bool FKeineStatistik = false;
  bool FKeinQuorinAbgleich = false;
  bool FKeineAufsicht = false;
  TTesselDataPtr<TVELFehlzeitenliste> FFehlzeiten;
  TVELZeitrahmen* FZeitrahmen = nullptr;
};

// --- Master lists ------------------------------------------------------------------------------

// Look-ups walk the list in index order and return the first match.
//
// Codes: Find, Contains, WebFind and GetUniqueKuerzel compare codes with every
// blank removed, and without CaseSensitive they fold only A-Z (SameText);
// Validate compares exactly, blanks and case included. Clients rely on both:
// "5 a" finds "5a", yet both may stand in one list.
class TVELStammobjektliste : public TVELDataList {
  VELORA_DATA_CLASS(TVELStammobjektliste, TVELDataList, u"TVELStammobjektliste",
                    u"TVELStammobjektliste")
public:
  // Raises EInvalidCast for an item that is no TVELStammobjekt.
  TVELStammobjekt* GetItem(std::int32_t Index) const override;
  const TTesselDataClass& ItemDataClass() const noexcept override;

  // By GUID; EInvalidCast when the item found is no master object.
  TVELStammobjekt* Find(const TGUID& AnID) const;
  // The first item other than ExcludeObject whose code equals EinKuerzel;
  // with Partial the item's code is cut to the length of EinKuerzel first (a
  // prefix match, so an empty code matches every item).
  TVELStammobjekt* Find(UStringView EinKuerzel, bool Partial, bool CaseSensitive,
                        const TVELStammobjekt* ExcludeObject) const;
  bool Contains(UStringView EinKuerzel, bool CaseSensitive,
                const TVELStammobjekt* ExcludeObject) const;
  using TTesselDataList::Contains;
  // For codes from web requests, three passes over the list: the code, then
  // the web form of the code (WebEncode), each by the case rule; then the
  // GUID text (GetStammobjektGUIDText) folding A-Z whatever CaseSensitive says.
  TVELStammobjekt* WebFind(UStringView EinKuerzel, bool CaseSensitive) const;
  TVELStammobjekt* FindQuorinID(std::int32_t AQuorinID) const;
  // "Neu1", "Neu2", ...: the first that Contains does not find (folding A-Z).
  UString GetUniqueKuerzel() const;
  // True when NewName is empty or no item other than S has exactly that code.
  bool Validate(const TVELStammobjekt* S, UStringView NewName) const;
  // Removes (journaled; owned items freed) every item of AClass or a
  // subclass; the others keep their order.
  void ClearAll(const TTesselDataClass& AClass);

protected:
  // The bookkeeping of the list's owner: an inserted object gains the
  // owner's back-reference, a deleted one (and every one on clearing) loses
  // it. For lists the plan owns these do nothing.
  void AfterInsert(std::int32_t Index) override;
  void BeforeDelete(std::int32_t Index) override;
  void BeforeClear() override;
};

class TVELPlanobjektliste : public TVELStammobjektliste {
  VELORA_DATA_CLASS(TVELPlanobjektliste, TVELStammobjektliste, u"TVELPlanobjektliste",
                    u"TVELPlanobjektliste")
public:
  TVELPlanobjekt* GetItem(std::int32_t Index) const override;
  const TTesselDataClass& ItemDataClass() const noexcept override;
};

// --- Reference bookkeeping ------------------------------------------------------------------

// Whether the lesson names the object: a class or student through its
// event, the subject of its event, or a teacher, room or resource of its own.
// False for nil and for other objects. By ID.
bool TerminBetrifft(const TVELTermin* ATermin, const TTesselDataObject* AnObject);
// Whether the event names the object: its subject, or in its classes,
// teachers, rooms or students, or through one of its lessons other than
// AnExcluded.
bool VeranstaltungBetrifft(const TVELVeranstaltung* AnEvent, const TTesselDataObject* AnObject,
                           const TVELTermin* AnExcluded);
// The holder (an event or a lesson) gives the object its back-reference.
// Nothing for nil, without storage, or for other holders.
void AddPlanobjektReference(TTesselDataObject* AHolder, TTesselDataObject* AnObject);
// The holder (an event or lesson, the object a plan object; an absence, the
// object a teacher, class or room) withdraws the object's back-reference.
void RemovePlanobjektReference(TTesselDataObject* AHolder, TTesselDataObject* AnObject);
void RemovePlanobjektReferences(TTesselDataObject* AHolder, const TTesselDataList* AList);
// As UpdateReference: the new object gains, the old one loses, each when not
// nil, nothing when both are the same.
void ReplacePlanobjektReference(TTesselDataObject* AHolder, TVELPlanobjekt* AnOld,
                                TVELPlanobjekt* ANew);
// As UpdateReferences.
void ReplacePlanobjektReferences(TTesselDataObject* AHolder, const TTesselDataList& AnOld,
                                 const TTesselDataList& ANew);

// GUIDToText of the object's ID.
UString GetStammobjektGUIDText(const TVELStammobjekt& AnObject);

// Setters of the model: the value is stored and the change recorded only when
// it differs from the stored one.
template <class T, class V> void VELSetValue(T& AnObject, V& AField, const V& AValue) {
  if (AField != AValue) {
    AField = AValue;
    AnObject.Change();
  }
}
template <class T> void VELSetText(T& AnObject, UString& AField, UStringView AValue) {
  if (AField != AValue) {
    AField = UString(AValue);
    AnObject.Change();
  }
}

// The item as a TItem; an item of another class is an invalid cast.
template <class TItem> TItem* VELCheckedItem(TTesselDataObject* AnItem) {
  if (!AnItem->Is<TItem>()) {
    throw EInvalidCast(SInvalidCast);
  }
  return static_cast<TItem*>(AnItem);
}

// The own list takes over the contents of another one; a list given itself
// stays as it is (Assign would clear it first).
void VELAssignList(TTesselDataList& AOwn, const TTesselDataList& AList);

// The first item of AList other than AnExclude whose account name (AName)
// equals AUserName, exactly or folding A-Z only. An empty name finds none: it
// would match every object without an account, and the information server
// looks accounts up by it.
template <class TItem, class TList, class TName>
TItem* FindItemOfUser(const TList& AList, TName AName, UStringView AUserName, bool CaseSensitive,
                      const TItem* AnExclude) {
  if (AUserName.empty()) {
    return nullptr;
  }
  for (std::int32_t I = 0; I < AList.Count(); ++I) {
    TItem* const Item = AList.GetItem(I);
    if (Item != AnExclude &&
        (CaseSensitive ? (Item->*AName)() == AUserName : SameText((Item->*AName)(), AUserName))) {
      return Item;
    }
  }
  return nullptr;
}

} // namespace velora
