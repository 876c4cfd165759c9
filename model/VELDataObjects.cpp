/*
 * Provides the common behaviour of the plan's model objects and lists, saves and loads a storage
 * as XML inside a ZIP archive, and keeps back-references from plan objects to the events that use
 * them. When a setter or list hook names a plan object, AddPlanobjektReference makes that object
 * enter the event in its own list. When the name is dropped, RemovePlanobjektReference takes the
 * event out again unless another use found in the event still holds it. This bookkeeping needs a
 * holder that is already in a storage; for a detached one it does nothing.
 */
#include "model/VELDataObjects.h"

#include "foundation/TesselFilePath.h"
#include "foundation/TesselFileSystem.h"
#include "foundation/TesselLists.h"
#include "foundation/TesselStrUtils.h"
#include "foundation/TesselStreams.h"
#include "model/VELFach.h"
#include "model/VELFehlzeit.h"
#include "model/VELKlasse.h"
#include "model/VELLehrer.h"
#include "model/VELPlan.h"
#include "model/VELRaum.h"
#include "model/VELRessource.h"
#include "model/VELSchueler.h"
#include "model/VELTermin.h"
#include "model/VELVeranstaltung.h"
#include "model/VELZeitrahmen.h"

#include <zip.h>

#include <algorithm>
#include <memory>
#include <string>

namespace velora {

// --- TVELDataObject -------------------------------------------------------------------------

void TVELDataObject::SetCustomID(UStringView AValue) {
  if (FCustomID != AValue) {
    FCustomID = UString(AValue);
    Change();
  }
}

void TVELDataObject::Change() {
  // A change is passed on only from inside a storage whose tracking is not locked. Otherwise the
  // field keeps its new value but nobody is told.
  const TTesselDataStorage* OwnStorage = Storage();
  if (OwnStorage != nullptr && !OwnStorage->IsChangeTrackingLocked()) {
    inherited::Change();
  }
}

void TVELDataObject::Assign(const TTesselObject* AnObject) {
  if (AnObject == nullptr || !AnObject->Is<TVELDataObject>()) {
    return;
  }
  const auto* Source = static_cast<const TVELDataObject*>(AnObject);
  SetCustomID(Source->CustomID());
  TTesselDataStorage* OwnStorage = Storage();
  const TTesselDataStorage* SourceStorage = Source->Storage();
  // The file version belongs to the whole storage, not to this object. Assigning a single object
  // between two documents therefore gives the target document the source's version.
  if (OwnStorage != nullptr && SourceStorage != nullptr) {
    OwnStorage->SetFileVersion(SourceStorage->FileVersion());
  }
}

void TVELDataObject::DefineDataProperties(TTesselDataProperties& P) {
  inherited::DefineDataProperties(P);
  using R = TVELStoredRows<TVELDataObject>;
  // Written even when empty. Derived classes call this method first, so "CID" precedes their own
  // rows.
  static constexpr TVELStoredRow<TVELDataObject> Rows[] = {
      R::String<&TVELDataObject::FCustomID>(u"CID", TVELStoredMode::smAlways),
  };
  VELStoreRows(*this, P, Rows);
}

void TVELDataObject::InitProperties() {
  inherited::InitProperties();
  FCustomID.clear();
  FTag = 0;
}

// --- TVELDataList ---------------------------------------------------------------------------

TVELDataObject* TVELDataList::GetItem(std::int32_t Index) const {
  TTesselDataObject* Item = inherited::GetItem(Index);
  // static_cast checks nothing itself, so a foreign item has to be refused here before it is
  // returned under the wrong type.
  if (!Item->Is<TVELDataObject>()) {
    throw EInvalidCast(SInvalidCast);
  }
  return static_cast<TVELDataObject*>(Item);
}

// An empty ACustomID is not special: it finds the first item whose custom identifier is empty.
TVELDataObject* TVELDataList::FindCustomID(UStringView ACustomID) const {
  for (std::int32_t I = 0; I < Count(); ++I) {
    TVELDataObject* Item = GetItem(I);
    if (Item->CustomID() == ACustomID) {
      return Item;
    }
  }
  return nullptr;
}

const TTesselDataClass& TVELDataList::ItemDataClass() const noexcept {
  return TVELDataObject::StaticDataClass();
}

// --- TVELDataStorage: ZIP archives --------------------------------------------------------------

namespace {

// For a failed zip_open, when there is no archive to ask. The message belongs to Error, so it is
// converted into Result before zip_error_fini releases it.
UString ZipErrorText(int ACode) {
  zip_error_t Error;
  zip_error_init_with_code(&Error, ACode);
  UString Result = FromUtf8(zip_error_strerror(&Error));
  zip_error_fini(&Error);
  return Result;
}

UString ZipErrorText(zip_t* AnArchive) {
  return FromUtf8(zip_strerror(AnArchive));
}

// zip_discard closes an archive without writing it. Any exception thrown while the pointer still
// holds the archive thus abandons the pending changes.
struct TZipDiscard {
  void operator()(zip_t* AnArchive) const noexcept { zip_discard(AnArchive); }
};
struct TZipFileClose {
  void operator()(zip_file_t* AFile) const noexcept { zip_fclose(AFile); }
};

} // namespace

void TVELDataStorage::LoadFromZipFile(UStringView AZipFileName) {
  // An empty name, a missing file or a directory is no error: the storage simply stays as it is.
  // An archive without entries is treated the same way below.
  if (AZipFileName.empty() || !TTesselFileSystem::Exists(AZipFileName) ||
      TTesselFileSystem::IsDirectory(AZipFileName)) {
    return;
  }
  const std::string Path = ToUtf8(AZipFileName);
  int ErrorCode = 0;
  std::unique_ptr<zip_t, TZipDiscard> Archive(zip_open(Path.c_str(), ZIP_RDONLY, &ErrorCode));
  if (Archive == nullptr) {
    throw EVELZipError(SVELZipCannotOpen, {AZipFileName, ZipErrorText(ErrorCode)});
  }
  if (zip_get_num_entries(Archive.get(), 0) <= 0) {
    return;
  }
  zip_stat_t Stat;
  zip_stat_init(&Stat);
  // Only the first entry is looked at, whatever its name; further entries are ignored.
  if (zip_stat_index(Archive.get(), 0, 0, &Stat) != 0) {
    throw EVELZipError(SVELZipCannotRead, {UString(), AZipFileName, ZipErrorText(Archive.get())});
  }
  // libzip marks in Stat.valid which members it filled in, so the name and the size are used only
  // when their bit is set.
  const UString EntryName = (Stat.valid & ZIP_STAT_NAME) != 0 ? FromUtf8(Stat.name) : UString();
  // The stated size is refused before anything is inflated; what the entry
  // actually inflates to is counted as it arrives, since a size stated in an
  // archive from outside may lie.
  const auto Limit = static_cast<std::uint64_t>(std::max<std::int64_t>(FMaxZipEntrySize, 0));
  // A size equal to the limit passes. A negative FMaxZipEntrySize was raised to 0 before the cast;
  // -1 cast directly would become the largest 64-bit number and let everything through.
  if ((Stat.valid & ZIP_STAT_SIZE) != 0 && Stat.size > Limit) {
    throw EVELZipError(SVELZipEntryTooLarge, {EntryName, AZipFileName, FMaxZipEntrySize});
  }
  std::unique_ptr<zip_file_t, TZipFileClose> Entry(zip_fopen_index(Archive.get(), 0, 0));
  if (Entry == nullptr) {
    throw EVELZipError(SVELZipCannotRead, {EntryName, AZipFileName, ZipErrorText(Archive.get())});
  }
  TMemoryStream Content;
  // Reserving follows the limit test, so a stated size can never claim more memory than the limit
  // allows.
  if ((Stat.valid & ZIP_STAT_SIZE) != 0) {
    Content.SetCapacity(static_cast<std::int64_t>(Stat.size));
  }
  std::uint64_t Total = 0;
  std::vector<char> Buffer(64 * 1024);
  for (;;) {
    const zip_int64_t Read = zip_fread(Entry.get(), Buffer.data(), Buffer.size());
    if (Read < 0) {
      throw EVELZipError(SVELZipCannotRead,
                         {EntryName, AZipFileName, FromUtf8(zip_file_strerror(Entry.get()))});
    }
    if (Read == 0) {
      break;
    }
    Total += static_cast<std::uint64_t>(Read);
    // Tested before the write, so Content never grows past the limit. With a limit of 100000 and
    // full buffers of 65536 bytes, the first is stored; the second brings Total to 131072 and
    // raises.
    if (Total > Limit) {
      throw EVELZipError(SVELZipEntryTooLarge, {EntryName, AZipFileName, FMaxZipEntrySize});
    }
    Content.WriteBuffer(Buffer.data(), Read);
  }
  // The entry was opened from the archive and is closed before it. Both are closed before the XML
  // is read, so the file does not stay open during parsing. On an exception the reverse order of
  // declaration has the same effect.
  Entry.reset();
  Archive.reset();

  // Writing left the position at the end of the content.
  Content.SetPosition(0);
  TTesselDataXMLLimits Limits;
  Limits.MaxInputSize = FMaxZipEntrySize;
  LoadStorageFromXMLStream(*this, Content, Limits);
}

void TVELDataStorage::SaveToZipFile(UStringView AZipFileName) const {
  // The XML is built completely in memory before the archive is touched, so an error while writing
  // the storage cannot damage an existing file. libzip itself writes the file only in zip_close;
  // until then a failure just discards the archive.
  TMemoryStream Content;
  SaveStorageToXMLStream(*this, Content);

  const std::string Path = ToUtf8(AZipFileName);
  int ErrorCode = 0;
  std::unique_ptr<zip_t, TZipDiscard> Archive(
      zip_open(Path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &ErrorCode));
  if (Archive == nullptr) {
    throw EVELZipError(SVELZipCannotWrite, {AZipFileName, ZipErrorText(ErrorCode)});
  }
  // The source refers to Content, which outlives zip_close.
  zip_source_t* Source = zip_source_buffer(Archive.get(), Content.Memory(),
                                           static_cast<zip_uint64_t>(Content.GetSize()), 0);
  if (Source == nullptr) {
    throw EVELZipError(SVELZipCannotWrite, {AZipFileName, ZipErrorText(Archive.get())});
  }
  // The entry bears the archive's name without its extension: "Schule.zip" contains "Schule".
  // Loading goes by position, so a renamed archive can still be read.
  const std::string EntryName = ToUtf8(TTesselFilePath::GetFileNameWithoutExtension(AZipFileName));
  const zip_int64_t Index =
      zip_file_add(Archive.get(), EntryName.c_str(), Source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
  // zip_file_add takes over the source only when it succeeds. After a failure it must be freed
  // here; after success, freeing it would release it twice.
  if (Index < 0) {
    zip_source_free(Source);
    throw EVELZipError(SVELZipCannotWrite, {AZipFileName, ZipErrorText(Archive.get())});
  }
  // If setting the compression fails, zip_close is not called. In both failures the archive still
  // exists, so its error text can be read before the unique_ptr discards it.
  if (zip_set_file_compression(Archive.get(), static_cast<zip_uint64_t>(Index), ZIP_CM_DEFLATE,
                               9) != 0 ||
      zip_close(Archive.get()) != 0) {
    throw EVELZipError(SVELZipCannotWrite, {AZipFileName, ZipErrorText(Archive.get())});
  }
  static_cast<void>(Archive.release()); // zip_close freed it
}

// --- TVELBasisObject ------------------------------------------------------------------------

TVELPlan* TVELBasisObject::Plan() const noexcept {
  // The framework's class test: a change asks on every edit, a read many times.
  TTesselDataStorage* const S = Storage();
  // Null for an object outside any storage and for one in a storage that is not a plan, so callers
  // have to test the result.
  return S != nullptr && S->Is<TVELPlan>() ? static_cast<TVELPlan*>(S) : nullptr;
}

void TVELBasisObject::UpdateReference(TVELPlanobjekt* AnOld, TVELPlanobjekt* ANew) {
  // An unchanged reference must stop here: it would be added, which does nothing for an event
  // already listed, and then removed.
  if (Storage() == nullptr || AnOld == ANew) {
    return;
  }
  if (ANew != nullptr) {
    AddPlanobjektReference(this, ANew);
  }
  if (AnOld != nullptr) {
    RemovePlanobjektReference(this, AnOld);
  }
}

void TVELBasisObject::UpdateReferences(const TTesselDataList& AnOld, const TTesselDataList& ANew) {
  if (Storage() == nullptr) {
    return;
  }
  // With old {A, B} and new {B, C}, B and C are added and only A is removed. Adding B again is
  // harmless, because AddReference takes an event only once.
  for (std::int32_t I = 0; I < ANew.Count(); ++I) {
    AddPlanobjektReference(this, ANew.GetItem(I));
  }
  // When both arguments are the same list there is no record of what it held before, so only the
  // additions are made.
  if (&AnOld == &ANew) {
    return;
  }
  for (std::int32_t I = 0; I < AnOld.Count(); ++I) {
    TTesselDataObject* const Item = AnOld.GetItem(I);
    if (!ANew.Contains(Item)) {
      RemovePlanobjektReference(this, Item);
    }
  }
}

// --- TVELStammobjekt ------------------------------------------------------------------------

void TVELStammobjekt::SetKuerzel(UStringView AValue) {
  if (FKuerzel != AValue) {
    FKuerzel = UString(AValue);
    Change();
  }
}

void TVELStammobjekt::SetBezeichnung(UStringView AValue) {
  if (FBezeichnung != AValue) {
    FBezeichnung = UString(AValue);
    Change();
  }
}

void TVELStammobjekt::SetQuorinID(std::int32_t AValue) {
  if (FQuorinID != AValue) {
    FQuorinID = AValue;
    Change();
  }
}

void TVELStammobjekt::SetTavroID(UStringView AValue) {
  if (FTavroID != AValue) {
    FTavroID = UString(AValue);
    Change();
  }
}

// The fallback for objects without a timeframe of their own: the plan's default, or null outside a
// plan.
TVELZeitrahmen* TVELStammobjekt::Timeframe() const {
  const TVELPlan* OwnPlan = Plan();
  return OwnPlan != nullptr ? OwnPlan->DefaultZeitrahmen() : nullptr;
}

void TVELStammobjekt::Assign(const TTesselObject* AnObject) {
  if (AnObject == nullptr || !AnObject->Is<TVELStammobjekt>()) {
    return;
  }
  inherited::Assign(AnObject);
  const auto* Source = static_cast<const TVELStammobjekt*>(AnObject);
  FBezeichnung = Source->FBezeichnung;
  FKuerzel = Source->FKuerzel;
  FTavroID = Source->FTavroID;
  FQuorinID = Source->FQuorinID;
}

// Checks the code again after an operation from another copy has been played back. Two copies may
// each have added an object with the code "MA" without knowing of the other; the second to arrive
// then raises a conflict. An insertion is checked in the list it went into, a modification in the
// list that owns the object.
void TVELStammobjekt::AfterPlayback(TTesselDataOperationKind Kind, TTesselDataList* AList) {
  inherited::AfterPlayback(Kind, AList);
  const TVELStammobjektliste* List = nullptr;
  if (Kind == TTesselDataOperationKind::okInsertion) {
    List = dynamic_cast<const TVELStammobjektliste*>(AList);
    if (List != nullptr && !List->ItemOwner()) {
      List = nullptr; // references (an event's classes) are never checked
    }
  } else if (Kind == TTesselDataOperationKind::okModification) {
    List = dynamic_cast<const TVELStammobjektliste*>(Owner());
  }
  // The object itself is passed along so that its own code does not count as a duplicate.
  if (List != nullptr && !List->Validate(this, FKuerzel)) {
    throw ETesselDataConflict(TTesselDataConflictType::ctSemanticConflict, SVELKuerzelVorhanden,
                              {FKuerzel});
  }
}

void TVELStammobjekt::DefineDataProperties(TTesselDataProperties& P) {
  inherited::DefineDataProperties(P);
  using R = TVELStoredRows<TVELStammobjekt>;
  static constexpr TVELStoredRow<TVELStammobjekt> Rows[] = {
      R::String<&TVELStammobjekt::FKuerzel>(u"Code", TVELStoredMode::smRequired),
      R::String<&TVELStammobjekt::FBezeichnung>(u"Name"),
      R::String<&TVELStammobjekt::FTavroID>(u"TavroID"),
      R::LongInt<&TVELStammobjekt::FQuorinID>(u"QuorinID"),
  };
  VELStoreRows(*this, P, Rows);
}

void TVELStammobjekt::InitProperties() {
  inherited::InitProperties();
  FBezeichnung.clear();
  FTavroID.clear();
  FQuorinID = 0;
  FKuerzel.clear();
}

// --- TVELPlanobjekt -------------------------------------------------------------------------

void TVELPlanobjekt::SetBemerkung(UStringView AValue) {
  if (FBemerkung != AValue) {
    FBemerkung = UString(AValue);
    Change();
  }
}

void TVELPlanobjekt::SetFarbe(std::int32_t AValue) {
  VELSetValue(*this, FFarbe, AValue);
}

// The held list takes over the entries and remains the same object, so pointers to it stay valid.
// The same goes for the other list setters of this class.
void TVELPlanobjekt::SetVeranstaltungen(const TTesselDataList& AList) {
  VELAssignList(*FVeranstaltungen, AList);
}

void TVELPlanobjekt::SetVertretungsplanAenderung(TVELDateTime AValue) {
  VELSetValue(*this, FVertretungsplanAenderung, AValue);
}

void TVELPlanobjekt::SetZeitpraeferenzen(const TTesselDataList& AList) {
  VELAssignList(*FZeitpraeferenzen, AList);
}

void TVELPlanobjekt::SetNichtVerfuegbar(bool AValue) {
  VELSetValue(*this, FNichtVerfuegbar, AValue);
}

void TVELPlanobjekt::SetKeineStatistik(bool AValue) {
  VELSetValue(*this, FKeineStatistik, AValue);
}

void TVELPlanobjekt::SetKeinQuorinAbgleich(bool AValue) {
  VELSetValue(*this, FKeinQuorinAbgleich, AValue);
}

void TVELPlanobjekt::SetKeineAufsicht(bool AValue) {
  VELSetValue(*this, FKeineAufsicht, AValue);
}

void TVELPlanobjekt::SetFehlzeiten(const TTesselDataList& AList) {
  VELAssignList(*FFehlzeiten, AList);
}

void TVELPlanobjekt::SetZeitrahmen(TVELZeitrahmen* AValue) {
  VELSetValue(*this, FZeitrahmen, AValue);
}

// The object's own timeframe wins; without one the plan's default applies, and the result is null
// when there is neither.
TVELZeitrahmen* TVELPlanobjekt::Timeframe() const {
  return FZeitrahmen != nullptr ? FZeitrahmen : inherited::Timeframe();
}

// Takes an event or a lesson, and a lesson stands for its event. A lesson without an event adds
// nothing.
void TVELPlanobjekt::AddReference(TTesselDataObject* V) {
  TVELVeranstaltung* Event = nullptr;
  if (V == nullptr) {
    return;
  }
  if (V->Is<TVELVeranstaltung>()) {
    Event = static_cast<TVELVeranstaltung*>(V);
  } else if (V->Is<TVELTermin>()) {
    Event = static_cast<TVELTermin*>(V)->Veranstaltung();
  }
  // Each event is entered once, however many of its lessons name this object, so RemoveReference
  // must first make sure that no other use is left.
  if (Event != nullptr && !FVeranstaltungen->Contains(Event)) {
    FVeranstaltungen->Add(Event);
  }
}

namespace {

// Whether a lesson of the event names the object in one of its own lists
// (teachers, rooms, resources); classes, students and the subject a lesson
// only names through its event.
bool LessonNamesItself(const TVELVeranstaltung& AnEvent, const TTesselDataObject& AnObject) {
  const TVELTerminliste& Termine = AnEvent.Termine();
  for (std::int32_t I = 0; I < Termine.Count(); ++I) {
    const TVELTermin* const Termin = Termine.GetItem(I);
    if (Termin->Lehrer().Contains(&AnObject) || Termin->Raeume().Contains(&AnObject) ||
        Termin->Ressourcen().Contains(&AnObject)) {
      return true;
    }
  }
  return false;
}

} // namespace

void TVELPlanobjekt::RemoveReference(TTesselDataObject* V) {
  if (V == nullptr) {
    return;
  }
  if (V->Is<TVELVeranstaltung>()) {
    auto* const Event = static_cast<TVELVeranstaltung*>(V);
    // An event that drops the object from one of its own lists still takes
    // part through a lesson that names it; a freed event goes in any case.
    if (!Event->Releasing() && LessonNamesItself(*Event, *this)) {
      return;
    }
    FVeranstaltungen->Remove(Event);
  } else if (V->Is<TVELTermin>()) {
    auto* const Termin = static_cast<TVELTermin*>(V);
    TVELVeranstaltung* const Event = Termin->Veranstaltung();
    // The lesson is excluded because its list may still contain the object while the hook runs. If
    // lessons 1 and 2 both use a room, dropping it from lesson 1 finds lesson 2 and the event
    // stays; dropping it from lesson 2 as well finds nothing, and the event goes, provided its own
    // lists do not name the room.
    if (Event != nullptr && !VeranstaltungBetrifft(Event, this, Termin)) {
      FVeranstaltungen->Remove(Event);
    }
  } else if (FFehlzeiten->Contains(V)) {
    // Only absences stand in Fehlzeiten.
    FFehlzeiten->Remove(V);
  }
}

void TVELPlanobjekt::Assign(const TTesselObject* AnObject) {
  if (AnObject == nullptr || !AnObject->Is<TVELPlanobjekt>()) {
    return;
  }
  inherited::Assign(AnObject);
  const auto* Source = static_cast<const TVELPlanobjekt*>(AnObject);
  SetZeitrahmen(Source->FZeitrahmen);
  SetZeitpraeferenzen(*Source->FZeitpraeferenzen);
  SetFehlzeiten(*Source->FFehlzeiten);
  SetFarbe(Source->FFarbe);
  SetVeranstaltungen(*Source->FVeranstaltungen);
  SetBemerkung(Source->FBemerkung);
  SetVertretungsplanAenderung(Source->FVertretungsplanAenderung);
  SetKeineStatistik(Source->FKeineStatistik);
  SetKeinQuorinAbgleich(Source->FKeinQuorinAbgleich);
  SetNichtVerfuegbar(Source->FNichtVerfuegbar);
}

void TVELPlanobjekt::DefineDataProperties(TTesselDataProperties& P) {
  inherited::DefineDataProperties(P);
  using R = TVELStoredRows<TVELPlanobjekt>;
  // The default of "Color" matches the value set in InitProperties; change both together.
  static constexpr TVELStoredRow<TVELPlanobjekt> Rows[] = {
      R::DataList<&TVELPlanobjekt::FFehlzeiten>(u"AbsenceTimes"),
      R::LongInt<&TVELPlanobjekt::FFarbe>(u"Color", TVELStoredMode::smUnlessDefault, VELNoColor),
      R::DataList<&TVELPlanobjekt::FVeranstaltungen>(u"Events"),
      R::String<&TVELPlanobjekt::FBemerkung>(u"Comments"),
      R::DateTime<&TVELPlanobjekt::FVertretungsplanAenderung>(u"SubstitutionChange"),
      R::Boolean<&TVELPlanobjekt::FKeineStatistik>(u"NoStatistic"),
      R::Boolean<&TVELPlanobjekt::FKeinQuorinAbgleich>(u"NoQuorinExchange"),
      R::Boolean<&TVELPlanobjekt::FKeineAufsicht>(u"NoSupervision"),
      R::Boolean<&TVELPlanobjekt::FNichtVerfuegbar>(u"NotAvailable"),
      R::DataList<&TVELPlanobjekt::FZeitpraeferenzen>(u"TimePreferences"),
      R::DataObjectRef<&TVELPlanobjekt::FZeitrahmen>(u"TimeFrame"),
  };
  VELStoreRows(*this, P, Rows);
}

void TVELPlanobjekt::InitProperties() {
  inherited::InitProperties();
  FZeitrahmen = nullptr;
  // The time preferences belong to this object. Absences and events are only referred to, so
  // removing one from its list must not free it.
  FZeitpraeferenzen = TVELZeitPraeferenzenliste::Create(this, true);
  FFehlzeiten = TVELFehlzeitenliste::Create(this, false);
  // The comparison is set before sorting is switched on, so that the list is ordered by it from
  // the start.
  FFehlzeiten->SetOnCompare(FehlzeitenCompareEvent());
  FFehlzeiten->SetSorted(true);
  FFarbe = VELNoColor;
  FVeranstaltungen = TVELVeranstaltungsliste::Create(this, false);
  FBemerkung.clear();
  FVertretungsplanAenderung = 0;
  FNichtVerfuegbar = false;
  FKeineStatistik = false;
  FKeinQuorinAbgleich = false;
  FKeineAufsicht = false;
}

void TVELPlanobjekt::FreeProperties() {
  // The timeframe is only referred to and is not freed, unlike the three list objects, which go
  // before the base part is released.
  FZeitrahmen = nullptr;
  FZeitpraeferenzen.reset();
  FFehlzeiten.reset();
  FVeranstaltungen.reset();
  inherited::FreeProperties();
}

// --- TVELStammobjektliste -------------------------------------------------------------------

namespace {

// Removes spaces only; tabs and other white space stay. The searches by code below use it on both
// sides, so "M A" and "MA" are the same to them.
UString WithoutBlanks(UStringView AText) {
  return RemoveChars(AText, u" ");
}

bool SameCode(UStringView A, UStringView B, bool CaseSensitive) {
  return CaseSensitive ? A == B : SameText(A, B);
}

} // namespace

TVELStammobjekt* TVELStammobjektliste::GetItem(std::int32_t Index) const {
  TTesselDataObject* Item = TTesselDataList::GetItem(Index);
  if (!Item->Is<TVELStammobjekt>()) {
    throw EInvalidCast(SInvalidCast);
  }
  return static_cast<TVELStammobjekt*>(Item);
}

const TTesselDataClass& TVELStammobjektliste::ItemDataClass() const noexcept {
  return TVELStammobjekt::StaticDataClass();
}

TVELStammobjekt* TVELStammobjektliste::Find(const TGUID& AnID) const {
  TTesselDataObject* Item = TTesselDataList::Find(AnID);
  // Not finding the ID is a normal result, so null is let through and only a found item of a
  // foreign class raises.
  if (Item != nullptr && !Item->Is<TVELStammobjekt>()) {
    throw EInvalidCast(SInvalidCast);
  }
  return static_cast<TVELStammobjekt*>(Item);
}

// Returns the first match in list order. ExcludeObject lets a caller ask whether a code is taken
// by anyone but the object being edited.
TVELStammobjekt* TVELStammobjektliste::Find(UStringView EinKuerzel, bool Partial,
                                            bool CaseSensitive,
                                            const TVELStammobjekt* ExcludeObject) const {
  const UString Wanted = WithoutBlanks(EinKuerzel);
  for (std::int32_t I = 0; I < Count(); ++I) {
    TVELStammobjekt* Item = GetItem(I);
    if (Item == ExcludeObject) {
      continue;
    }
    UString Candidate = WithoutBlanks(Item->Kuerzel());
    // Cuts the candidate to the length of the wanted text: "Ma" finds "Mathe", but "Mathe" does
    // not find "Ma". With Partial set, an empty search text matches the first item that is not
    // excluded, since every candidate is cut to nothing.
    if (Partial && Candidate.size() > Wanted.size()) {
      Candidate.resize(Wanted.size());
    }
    if (SameCode(Candidate, Wanted, CaseSensitive)) {
      return Item;
    }
  }
  return nullptr;
}

bool TVELStammobjektliste::Contains(UStringView EinKuerzel, bool CaseSensitive,
                                    const TVELStammobjekt* ExcludeObject) const {
  return Find(EinKuerzel, false, CaseSensitive, ExcludeObject) != nullptr;
}

// Tries the plain code, then its web-encoded form, then the GUID text. Each is a full pass over
// the list, so a plain match late in the list still beats an encoded match near its start. The
// GUID comparison ignores case whatever CaseSensitive says.
TVELStammobjekt* TVELStammobjektliste::WebFind(UStringView EinKuerzel, bool CaseSensitive) const {
  const UString Wanted = WithoutBlanks(EinKuerzel);
  for (std::int32_t I = 0; I < Count(); ++I) {
    TVELStammobjekt* Item = GetItem(I);
    if (SameCode(WithoutBlanks(Item->Kuerzel()), Wanted, CaseSensitive)) {
      return Item;
    }
  }
  for (std::int32_t I = 0; I < Count(); ++I) {
    TVELStammobjekt* Item = GetItem(I);
    if (SameCode(WebEncode(WithoutBlanks(Item->Kuerzel())), Wanted, CaseSensitive)) {
      return Item;
    }
  }
  for (std::int32_t I = 0; I < Count(); ++I) {
    TVELStammobjekt* Item = GetItem(I);
    if (SameText(GetStammobjektGUIDText(*Item), Wanted)) {
      return Item;
    }
  }
  return nullptr;
}

// A new object has the ID 0, so searching for 0 finds the first item that was never given one.
TVELStammobjekt* TVELStammobjektliste::FindQuorinID(std::int32_t AQuorinID) const {
  for (std::int32_t I = 0; I < Count(); ++I) {
    TVELStammobjekt* Item = GetItem(I);
    if (Item->QuorinID() == AQuorinID) {
      return Item;
    }
  }
  return nullptr;
}

UString TVELStammobjektliste::GetUniqueKuerzel() const {
  const UString Prefix = LoadResString(SVELNeu);
  // Takes the lowest free number: with 1 and 3 in use the result ends in 2. Each item can block
  // only one number, so the loop ends after at most Count() + 1 attempts. Case and blanks are
  // ignored in the comparison.
  for (std::int64_t N = 1;; ++N) {
    UString Candidate = Prefix + IntToStr(N);
    if (!Contains(Candidate, false, nullptr)) {
      return Candidate;
    }
  }
}

// Whether S may bear NewName in this list. Stricter in matching than Find: blanks and case count,
// so "MA" and "ma" can stand side by side. An empty code is allowed any number of times.
bool TVELStammobjektliste::Validate(const TVELStammobjekt* S, UStringView NewName) const {
  if (NewName.empty()) {
    return true;
  }
  for (std::int32_t I = 0; I < Count(); ++I) {
    const TVELStammobjekt* Item = GetItem(I);
    if (Item != S && Item->Kuerzel() == NewName) {
      return false;
    }
  }
  return true;
}

void TVELStammobjektliste::ClearAll(const TTesselDataClass& AClass) {
  std::int32_t I = 0;
  while (I < Count()) {
    if (TTesselDataList::GetItem(I)->DataClassType().InheritsFrom(AClass)) {
      // The next item moves into position I, so the index advances only when nothing was deleted.
      // Otherwise the second of two adjacent matches would be skipped.
      Delete(I);
    } else {
      ++I;
    }
  }
}

namespace {

// The list's owner when it is a data object (the framework's class test: the
// hooks run for every list a document reads).
TTesselDataObject* HolderOf(const TTesselDataList& AList) noexcept {
  TTesselDataAbstractObject* const Owner = AList.Owner();
  return Owner != nullptr && Owner->Is<TTesselDataObject>() ? static_cast<TTesselDataObject*>(Owner)
                                                           : nullptr;
}

} // namespace

void TVELStammobjektliste::AfterInsert(std::int32_t Index) {
  inherited::AfterInsert(Index);
  // Runs once the item is in the list, so it can be fetched by its index. An owner that is neither
  // an event nor a lesson is passed on too, but AddPlanobjektReference ignores it.
  if (auto* const Holder = HolderOf(*this)) {
    AddPlanobjektReference(Holder, TTesselDataList::GetItem(Index));
  }
}

void TVELStammobjektliste::BeforeDelete(std::int32_t Index) {
  inherited::BeforeDelete(Index);
  // Has to happen before the deletion, while the index still leads to the item. The holder's list
  // therefore still names the object during this call, which RemoveReference allows for.
  if (auto* const Holder = HolderOf(*this)) {
    RemovePlanobjektReference(Holder, TTesselDataList::GetItem(Index));
  }
}

void TVELStammobjektliste::BeforeClear() {
  inherited::BeforeClear();
  // The references are released while the list is still filled; after clearing, nothing would tell
  // which objects to visit.
  if (auto* const Holder = HolderOf(*this)) {
    RemovePlanobjektReferences(Holder, this);
  }
}

TVELPlanobjekt* TVELPlanobjektliste::GetItem(std::int32_t Index) const {
  TTesselDataObject* Item = TTesselDataList::GetItem(Index);
  if (!Item->Is<TVELPlanobjekt>()) {
    throw EInvalidCast(SInvalidCast);
  }
  return static_cast<TVELPlanobjekt*>(Item);
}

const TTesselDataClass& TVELPlanobjektliste::ItemDataClass() const noexcept {
  return TVELPlanobjekt::StaticDataClass();
}

// --- Reference bookkeeping ------------------------------------------------------------------
//
// The calls below run from setters (journaled like any edit) and from the
// list hooks of TVELStammobjektliste; inside a list operation's body nothing
// is journaled, and a replayed list operation runs the same hooks on the
// receiving copy, so both copies keep the same back-references.

bool TerminBetrifft(const TVELTermin* ATermin, const TTesselDataObject* AnObject) {
  if (ATermin == nullptr || AnObject == nullptr) {
    return false;
  }
  const TVELVeranstaltung* const Event = ATermin->Veranstaltung();
  if (AnObject->Is<TVELKlasse>()) {
    return Event != nullptr && Event->Klassen().Contains(AnObject);
  }
  if (AnObject->Is<TVELLehrer>()) {
    return ATermin->Lehrer().Contains(AnObject);
  }
  if (AnObject->Is<TVELRaum>()) {
    return ATermin->Raeume().Contains(AnObject);
  }
  if (AnObject->Is<TVELSchueler>()) {
    return Event != nullptr && Event->Schueler().Contains(AnObject);
  }
  if (AnObject->Is<TVELFach>()) {
    return Event != nullptr && Event->Fach() != nullptr && Event->Fach()->Equals(AnObject);
  }
  if (AnObject->Is<TVELRessource>()) {
    return ATermin->Ressourcen().Contains(AnObject);
  }
  return false;
}

bool VeranstaltungBetrifft(const TVELVeranstaltung* AnEvent, const TTesselDataObject* AnObject,
                           const TVELTermin* AnExcluded) {
  if (AnEvent == nullptr || AnObject == nullptr) {
    return false;
  }
  // Resources are not asked for here, so one is found only through the lessons below.
  if ((AnEvent->Fach() != nullptr && AnEvent->Fach()->Equals(AnObject)) ||
      AnEvent->Klassen().Contains(AnObject) || AnEvent->Lehrer().Contains(AnObject) ||
      AnEvent->Raeume().Contains(AnObject) || AnEvent->Schueler().Contains(AnObject)) {
    return true;
  }
  const TVELTerminliste& Termine = AnEvent->Termine();
  for (std::int32_t I = 0; I < Termine.Count(); ++I) {
    const TVELTermin* const Termin = Termine.GetItem(I);
    // With AnExcluded null, every lesson counts.
    if (Termin != AnExcluded && TerminBetrifft(Termin, AnObject)) {
      return true;
    }
  }
  return false;
}

void AddPlanobjektReference(TTesselDataObject* AHolder, TTesselDataObject* AnObject) {
  // Items that are not plan objects are passed over silently, so the list hooks can hand over
  // whatever their list contains.
  if (AHolder == nullptr || AnObject == nullptr || AHolder->Storage() == nullptr ||
      !AnObject->Is<TVELPlanobjekt>()) {
    return;
  }
  auto* const Object = static_cast<TVELPlanobjekt*>(AnObject);
  if (AHolder->Is<TVELVeranstaltung>()) {
    Object->AddReference(AHolder);
  } else if (AHolder->Is<TVELTermin>()) {
    // Classes, teachers, rooms, subjects, students and resources: the plan
    // objects there are. The plan's molecules follow the lesson.
    Object->AddReference(AHolder);
    // A lesson may be in a storage that is not a plan, or in a plan without molecules; the update
    // then has nothing to do.
    if (TVELPlan* const OwnPlan = static_cast<TVELTermin*>(AHolder)->Plan();
        OwnPlan != nullptr && OwnPlan->MoleculesOrNil() != nullptr) {
      OwnPlan->Molecules().Update(*static_cast<TVELTermin*>(AHolder));
    }
  }
}

void RemovePlanobjektReference(TTesselDataObject* AHolder, TTesselDataObject* AnObject) {
  if (AHolder == nullptr || AnObject == nullptr || AHolder->Storage() == nullptr ||
      !AnObject->Is<TVELPlanobjekt>()) {
    return;
  }
  auto* const Object = static_cast<TVELPlanobjekt*>(AnObject);
  // Events and lessons take the same path, because RemoveReference tells them apart. Other holders
  // get through only for teachers, classes and rooms.
  if (AHolder->Is<TVELVeranstaltung>() || AHolder->Is<TVELTermin>()) {
    Object->RemoveReference(AHolder);
  } else if (AnObject->Is<TVELLehrer>() || AnObject->Is<TVELKlasse>() || AnObject->Is<TVELRaum>()) {
    // An absence leaves the object's Fehlzeiten (any other holder is not
    // found there).
    Object->RemoveReference(AHolder);
  }
}

void RemovePlanobjektReferences(TTesselDataObject* AHolder, const TTesselDataList* AList) {
  if (AHolder == nullptr || AHolder->Storage() == nullptr || AList == nullptr) {
    return;
  }
  // The calls change the back-references of the listed objects, not AList itself, so the index
  // stays valid.
  for (std::int32_t I = 0; I < AList->Count(); ++I) {
    RemovePlanobjektReference(AHolder, AList->GetItem(I));
  }
}

// The counterpart of TVELBasisObject::UpdateReference for any data object as holder. A null side
// leaves out its half: from null to X only adds, from X to null only removes.
void ReplacePlanobjektReference(TTesselDataObject* AHolder, TVELPlanobjekt* AnOld,
                                TVELPlanobjekt* ANew) {
  if (AHolder == nullptr || AHolder->Storage() == nullptr || AnOld == ANew) {
    return;
  }
  if (ANew != nullptr) {
    AddPlanobjektReference(AHolder, ANew);
  }
  if (AnOld != nullptr) {
    RemovePlanobjektReference(AHolder, AnOld);
  }
}

void ReplacePlanobjektReferences(TTesselDataObject* AHolder, const TTesselDataList& AnOld,
                                 const TTesselDataList& ANew) {
  // Holders that are not a TVELBasisObject are ignored; UpdateReferences makes the test for a
  // storage.
  if (AHolder == nullptr || !AHolder->Is<TVELBasisObject>()) {
    return;
  }
  static_cast<TVELBasisObject*>(AHolder)->UpdateReferences(AnOld, ANew);
}

// WebFind compares against this text in its last pass, so a change of format here also changes
// which texts find an object.
UString GetStammobjektGUIDText(const TVELStammobjekt& AnObject) {
  return GUIDToText(AnObject.ID());
}

void VELAssignList(TTesselDataList& AOwn, const TTesselDataList& AList) {
  // Assigning a list to itself changes nothing and is skipped, so Assign never meets a source that
  // is also its target.
  if (&AOwn != &AList) {
    AOwn.Assign(&AList);
  }
}

} // namespace velora
