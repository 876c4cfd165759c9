/*
 * Keeps the settings of HTML export formats and loads them from a file. Tables of rows describe
 * the properties, and the base format object walks its rows to initialise, store, copy and free
 * the fields, so that a derived class mainly supplies a table. A storage object holds the list of
 * formats together with a format version, which must be read before the list because the formats
 * consult it. Loading builds a complete new storage and swaps it in as the current snapshot;
 * readers take their own snapshot and search it by class and key.
 */
#include "publishing/VELHtmlExportformate.h"

#include "foundation/TesselFilePath.h"
#include "foundation/TesselFormat.h"
#include "foundation/TesselLists.h"
#include "foundation/TesselLogs.h"
#include "publishing/VELHtmlListenformate.h"
#include "publishing/VELHtmlStundenplanformate.h"
#include "publishing/VELPublishHelpers.h"

#include <exception>
#include <utility>

namespace velora {

// --- Stored rows ------------------------------------------------------------------------------------

namespace detail {

// All integer-like kinds travel as 64-bit values, so one row type can serve them; the kind selects
// the reader call. No default is passed here, so a missing tag is left to the reader's own
// handling.
std::int64_t ReadFormatInteger(TTesselDataObjectReader& AReader, TVELFormatKind AKind,
                               UStringView ATag) {
  switch (AKind) {
  case TVELFormatKind::fkBoolean:
    return AReader.ReadBoolean(ATag) ? 1 : 0;
  case TVELFormatKind::fkByte:
    return AReader.ReadByte(ATag);
  case TVELFormatKind::fkColor:
    return AReader.ReadVclColor(ATag);
  // Any kind not named above is read as a 32-bit integer. A new kind that needs another stored
  // form must get its own case in all four switches, or reading and writing no longer match.
  default:
    return AReader.ReadLongInt(ATag);
  }
}

// The default is converted to the type of the kind before the reader sees it: any non-zero value
// becomes true for a Boolean, and a byte keeps only the low eight bits. Defaults therefore have to
// fit their kind.
std::int64_t ReadFormatInteger(TTesselDataObjectReader& AReader, TVELFormatKind AKind,
                               UStringView ATag, std::int64_t ADefault) {
  switch (AKind) {
  case TVELFormatKind::fkBoolean:
    return AReader.ReadBoolean(ATag, ADefault != 0) ? 1 : 0;
  case TVELFormatKind::fkByte:
    return AReader.ReadByte(ATag, static_cast<std::uint8_t>(ADefault));
  case TVELFormatKind::fkColor:
    return AReader.ReadVclColor(ATag, static_cast<TColor>(ADefault));
  default:
    return AReader.ReadLongInt(ATag, static_cast<std::int32_t>(ADefault));
  }
}

// Counterpart of the reading switch, and its cases must stay in step with it. A Boolean is reduced
// to zero or non-zero, so a field value of 2 is written as true and comes back as 1.
void WriteFormatInteger(TTesselDataObjectWriter& AWriter, TVELFormatKind AKind, UStringView ATag,
                        std::int64_t AValue) {
  switch (AKind) {
  case TVELFormatKind::fkBoolean:
    AWriter.WriteBoolean(ATag, AValue != 0);
    break;
  case TVELFormatKind::fkByte:
    AWriter.WriteByte(ATag, static_cast<std::uint8_t>(AValue));
    break;
  case TVELFormatKind::fkColor:
    AWriter.WriteVclColor(ATag, static_cast<TColor>(AValue));
    break;
  default:
    AWriter.WriteLongInt(ATag, static_cast<std::int32_t>(AValue));
    break;
  }
}

// Value and default pass through the same conversion, so the writer gets both in one type. For a
// Boolean, value 2 and default 1 both arrive as true and count as equal.
void WriteFormatInteger(TTesselDataObjectWriter& AWriter, TVELFormatKind AKind, UStringView ATag,
                        std::int64_t AValue, std::int64_t ADefault) {
  switch (AKind) {
  case TVELFormatKind::fkBoolean:
    AWriter.WriteBoolean(ATag, AValue != 0, ADefault != 0);
    break;
  case TVELFormatKind::fkByte:
    AWriter.WriteByte(ATag, static_cast<std::uint8_t>(AValue), static_cast<std::uint8_t>(ADefault));
    break;
  case TVELFormatKind::fkColor:
    AWriter.WriteVclColor(ATag, static_cast<TColor>(AValue), static_cast<TColor>(ADefault));
    break;
  default:
    AWriter.WriteLongInt(ATag, static_cast<std::int32_t>(AValue),
                         static_cast<std::int32_t>(ADefault));
    break;
  }
}

void AdoptFormatPart(TTesselDataAbstractObject* APart, TTesselDataObject& AHolder) noexcept {
  // The readers make an object they create anew the storage's; it is its
  // holder's part like the one the initialisation made.
  if (APart != nullptr) {
    APart->SetOwner(&AHolder);
  }
}

} // namespace detail

// The result holds pointers into the tables, not copies, so the rows behind both arguments must
// outlive it. Base rows come first: walking forwards handles inherited properties before own ones,
// and walking backwards does the reverse. Duplicate tags are not filtered out.
TVELFormatRowList JoinFormatRows(const TVELFormatRowList& ABase,
                                 std::span<const TVELFormatRow> AOwn) {
  TVELFormatRowList Rows;
  Rows.reserve(ABase.size() + AOwn.size());
  Rows.insert(Rows.end(), ABase.begin(), ABase.end());
  // Must iterate by reference: the address of a by-value loop variable would dangle after each
  // pass.
  for (const TVELFormatRow& Row : AOwn) {
    Rows.push_back(&Row);
  }
  return Rows;
}

// --- TVELHtmlFormatObject ---------------------------------------------------------------------------

const TVELFormatRowList& TVELHtmlFormatObject::ClassRows() {
  // The root of the row tables contributes nothing. The list is static because callers receive a
  // reference to it.
  static const TVELFormatRowList Rows;
  return Rows;
}

// Linear search with an exact comparison of the tag. If a tag occurs twice, the first row wins,
// which in a joined list is the base class's row; an unknown tag gives null, so callers have to
// check.
const TVELFormatRow* TVELHtmlFormatObject::FindRow(UStringView ATag) const {
  for (const TVELFormatRow* Row : Rows()) {
    if (Row->Tag == ATag) {
      return Row;
    }
  }
  return nullptr;
}

void TVELHtmlFormatObject::Assign(const TTesselObject* ASource) {
  if (ASource == this) {
    return;
  }
  // Copying by rows needs exactly the same class on both sides, because the accessors of this
  // object's rows are applied to the source as well. Null, and even a derived or base class of
  // this one, goes to the inherited method instead.
  if (ASource == nullptr || &ASource->ClassType() != &ClassType()) {
    inherited::Assign(ASource);
    return;
  }
  const auto& Source = static_cast<const TTesselDataObject&>(*ASource);
  for (const TVELFormatRow* Row : Rows()) {
    Row->Access->Copy(*this, Source);
  }
}

// One walk serves both reading and writing, since the properties object knows the direction. The
// order of the rows is thus the order in which the tags are handled, after those of the inherited
// class.
void TVELHtmlFormatObject::DefineDataProperties(TTesselDataProperties& AProperties) {
  inherited::DefineDataProperties(AProperties);
  for (const TVELFormatRow* Row : Rows()) {
    Row->Access->Store(*this, AProperties, *Row);
  }
}

// Gives each field the initial value from its row. This value applies to new objects and may
// differ from the one used when a tag is absent from a file.
void TVELHtmlFormatObject::InitProperties() {
  inherited::InitProperties();
  for (const TVELFormatRow* Row : Rows()) {
    Row->Access->Init(*this, *Row);
  }
}

// Undoes the initialisation in the opposite order: the last row is freed first, and the inherited
// part goes after all rows.
void TVELHtmlFormatObject::FreeProperties() {
  const TVELFormatRowList& All = Rows();
  for (auto It = All.rbegin(); It != All.rend(); ++It) {
    (*It)->Access->Free(*this);
  }
  inherited::FreeProperties();
}

// --- TVELHtmlExportformat ---------------------------------------------------------------------------

std::span<const TVELFormatRow> TVELHtmlExportformat::OwnRows() {
  using T = TVELHtmlExportformat;
  using R = TVELFormatRows<T>;
  // Each row gives the tag, the initial value, the value for an absent tag and the rule for
  // leaving the tag out. These are independent: IndexGrouped starts as false, yet an absent tag
  // means true and true is what gets omitted, so a new object writes its false explicitly.
  // Changing an absent value changes the meaning of files that already lack the tag. The table is
  // static so that the row addresses stay valid after the span is returned.
  static constexpr TVELFormatRow Rows[] = {
      R::Color<&T::FBgColor>(u"BgColor", 16448255, AbsentIs(16448255), Always),
      R::Boolean<&T::FIndexGrouped>(u"IndexGrouped", false, AbsentIs(true), OmittedWhen(true)),
      R::Boolean<&T::FCreateEmptyContent>(u"CreateEmptyContent", false, AbsentIs(false),
                                          OmittedWhen(false)),
      R::String<&T::FCSSFileName>(u"CSSTemplate", Literal(u""), AbsentText(u"velora.main.css"),
                                  OmittedWhenText(u"")),
      R::Boolean<&T::FCustomButton>(u"CustomButton", true, AbsentIs(true), OmittedWhen(true)),
      R::String<&T::FCustomButtonText>(u"CustomButtonText", Resource(SVELHtmlHerstellerName),
                                       AbsentText(u""), OmittedWhenText(u"")),
      R::String<&T::FCustomButtonTarget>(u"CustomButtonTarget",
                                         Resource(SVELHtmlHerstellerAdresse), AbsentText(u""),
                                         OmittedWhenText(u"")),
      R::String<&T::FFilePrefix>(u"FilePrefix", Literal(u""), AbsentText(u""),
                                 OmittedWhenText(u"")),
      R::String<&T::FHTMLFileName>(u"HTMLTemplate", Literal(VELHtmlContentTemplate),
                                   AbsentText(VELHtmlContentTemplate), OmittedWhenText(u"")),
      R::String<&T::FIndexHTMLFileName>(u"IndexHTMLTemplate", Literal(u"velora.index.main.html"),
                                        AbsentText(u"velora.index.main.html"),
                                        OmittedWhenText(u"")),
      R::Boolean<&T::FIndexButton>(u"IndexButton", true, AbsentIs(true), OmittedWhen(true)),
      R::String<&T::FIndexButtonText>(u"IndexButtonText", Resource(SVELHtmlIndex),
                                      AbsentText(u""), OmittedWhenText(u"")),
      R::Byte<&T::FIndexContent>(u"IndexContent", 0, AbsentIs(0), OmittedWhen(0)),
      R::Byte<&T::FHTMLTemplateType>(u"HTMLTemplateType", 0, AbsentIs(0), OmittedWhen(0)),
      R::String<&T::FKey>(u"Key", Literal(u""), Required, Always),
      R::String<&T::FName>(u"Name", Literal(u""), Required, Always),
      R::String<&T::FNamePatternHeader>(u"NamePatternHeader", Literal(u""), AbsentText(u""),
                                        Always),
      R::String<&T::FNamePatternCell>(u"NamePatternCell", Literal(u""), AbsentText(u""), Always),
      R::Boolean<&T::FNextButton>(u"NextButton", true, AbsentIs(true), OmittedWhen(true)),
      R::String<&T::FNextButtonText>(u"NextButtonText", Resource(SVELHtmlNaechster),
                                     AbsentText(u""), OmittedWhenText(u"")),
      R::Byte<&T::FPlanContent>(u"PlanContent", 0, AbsentIs(0), OmittedWhen(0)),
      R::Boolean<&T::FPrevButton>(u"PrevButton", true, AbsentIs(true), OmittedWhen(true)),
      R::String<&T::FPrevButtonText>(u"PrevButtonText", Resource(SVELHtmlVorheriger),
                                     AbsentText(u""), OmittedWhenText(u"")),
      R::Color<&T::FRahmenfarbe>(u"FrameColor", 12632256, AbsentIs(12632256),
                                 OmittedWhen(12632256)),
      R::Boolean<&T::FTargetDir>(u"TargetDir", false, AbsentIs(true), Always),
      R::String<&T::FTargetPath>(u"TargetPath", Literal(u""), AbsentText(u""),
                                 OmittedWhenText(u"")),
      R::Byte<&T::FUeberschriftLayout>(u"HeaderLayout", 0, AbsentIs(0), OmittedWhen(0)),
      R::Boolean<&T::FUseHTMLFile>(u"UseHTMLTemplate", true, AbsentIs(true), OmittedWhen(true)),
      R::Boolean<&T::FUseSandbox>(u"UseSandbox", true, AbsentIs(true), OmittedWhen(true)),
      R::Boolean<&T::FClearExportFolder>(u"ClearExportFolder", false, AbsentIs(false),
                                         OmittedWhen(false)),
      R::Boolean<&T::FArt>(u"Category", true, AbsentIs(true), OmittedWhen(true)),
      R::Boolean<&T::FInformation>(u"Information", true, AbsentIs(true), OmittedWhen(true)),
      R::Boolean<&T::FMitteilung>(u"Message", true, AbsentIs(true), OmittedWhen(true)),
  };
  return Rows;
}

// Change is called only when the text really differs, so assigning the present name again has no
// side effect.
void TVELHtmlExportformat::SetName(UStringView AValue) {
  if (FName != AValue) {
    FName.assign(AValue);
    Change();
  }
}

// Moves formats from files without a version to the current content template. This runs after the
// inherited read, when the template name is known, and relies on the storage having read its
// version before its list. A file that states a version keeps the old template name if it contains
// it.
void TVELHtmlExportformat::ReadProperties(TTesselDataObjectReader& AReader) {
  inherited::ReadProperties(AReader);
  const TTesselDataStorage* const Storage = AReader.Storage();
  // The order of the tests matters: the reader may have no storage, and the cast is valid only
  // once the class has been checked.
  if (Storage != nullptr && Storage->Is<TVELHtmlExportformate>() &&
      static_cast<const TVELHtmlExportformate*>(Storage)->DataformatVersion().empty() &&
      HTMLFileName() == VELHtmlOldContentTemplate) {
    SetHTMLFileName(VELHtmlContentTemplate);
  }
}

// --- TVELHtmlExportformatliste ----------------------------------------------------------------------

TVELHtmlExportformat* TVELHtmlExportformatliste::GetItem(std::int32_t Index) const {
  // The qualified call reaches the base list's method; an unqualified one would call this method
  // again without end.
  TTesselDataObject* const Item = TTesselDataList::GetItem(Index);
  // A null item is passed on as null, while an item of a foreign class raises an exception. The
  // static cast below depends on this check.
  if (Item != nullptr && !Item->Is<TVELHtmlExportformat>()) {
    throw EInvalidCast(u"Das Element ist kein HTML-Exportformat.");
  }
  return static_cast<TVELHtmlExportformat*>(Item);
}

const TTesselDataClass& TVELHtmlExportformatliste::ItemDataClass() const noexcept {
  return TVELHtmlExportformat::StaticDataClass();
}

// --- TVELHtmlExportformate --------------------------------------------------------------------------

TVELHtmlExportformate::TVELHtmlExportformate(UString AFileName)
    : FDefaultFileName(std::move(AFileName)) {}

// A new storage carries the current release from the start, so only a file read without a version
// can make it empty. The list has to exist before DefineDataProperties runs, which dereferences
// it.
void TVELHtmlExportformate::InitProperties() {
  inherited::InitProperties();
  FDataformatVersion = VELHtmlExportformateRelease;
  FFormate = TVELHtmlExportformatliste::Create(this, true);
}

// Returns to the state of a new storage but keeps the list object and only empties it. The null
// test covers a reset while no list exists.
void TVELHtmlExportformate::ResetProperties() {
  inherited::ResetProperties();
  FDataformatVersion = VELHtmlExportformateRelease;
  if (FFormate != nullptr) {
    FFormate->InternalClear();
  }
}

// The list is moved out of the field first, so the field no longer refers to it while its items
// are being destroyed. It also goes before the inherited part, on which it was built.
void TVELHtmlExportformate::FreeProperties() {
  auto Held = std::move(FFormate);
  Held.reset();
  inherited::FreeProperties();
}

void TVELHtmlExportformate::DefineDataProperties(TTesselDataProperties& AProperties) {
  inherited::DefineDataProperties(AProperties);
  if (AProperties.IsReading()) {
    // A missing tag yields an empty version, replacing the current release set at initialisation.
    // That empty text is what marks an old file for TVELHtmlExportformat::ReadProperties, so this
    // line has to stay ahead of the list.
    FDataformatVersion = AProperties.Reader()->ReadString(u"DataformatRelease", u"");
  } else {
    // Writes the current release and not the version that was read: a file loaded without a
    // version and then saved is no longer treated as old.
    AProperties.Writer()->WriteString(u"DataformatRelease", VELHtmlExportformateRelease);
  }
  AProperties.DataList(u"Formate", *FFormate);
}

// --- Loading -----------------------------------------------------------------------------------------

TVELHtmlExportformateSnapshot LoadHtmlExportformateFile(UStringView AFileName) {
  // Load errors derived from Exception or std::exception do not reach the caller, who gets a
  // storage either way. The file name is given at creation because LoadFromFile takes none.
  TTesselDataPtr<TVELHtmlExportformate> Storage = TVELHtmlExportformate::Create(UString(AFileName));
  UString Message;
  try {
    Storage->LoadFromFile();
    return TVELHtmlExportformateSnapshot(std::move(Storage));
  } catch (const Exception& E) {
    Message = E.Message();
  } catch (const std::exception& E) {
    Message = FromUtf8(E.what());
  }
  // Whatever the failed load left is dropped.
  Storage.reset();
  LogManager().AddEntry(
      TTesselLogEventType::letWarning,
      Format(u"The HTML formats file \"%s\" could not be loaded; no formats are used: %s",
             {TTesselFilePath::GetFullPath(AFileName), Message}),
      VELPublishingLogNamespace);
  // A fresh storage replaces the failed one, so no half-read formats become visible. It carries
  // the same file name, which lets a later LoadHtmlExportformate try the same file again.
  return TVELHtmlExportformateSnapshot(TVELHtmlExportformate::Create(UString(AFileName)));
}

// Starts with an empty storage that knows its file name but has read nothing, so Get has a storage
// to hand out before the first load.
TVELCurrentHtmlExportformate::TVELCurrentHtmlExportformate(UStringView AFileName)
    : FCurrent(TVELHtmlExportformate::Create(UString(AFileName))) {}

// The lock covers just the copying of the snapshot. The caller's copy keeps its storage alive, so
// a load that finishes meanwhile does not disturb a request already running; a request should call
// Get once and keep the result, or it may see two different states.
TVELHtmlExportformateSnapshot TVELCurrentHtmlExportformate::Get() const {
  const std::lock_guard<std::mutex> Guard(FCurrentLock);
  return FCurrent;
}

void TVELCurrentHtmlExportformate::LoadHtmlExportformate() {
  // Two locks are in play: this one lets one load run at a time, while FCurrentLock guards only
  // the exchange. Readers therefore do not wait for the file. The load lock is always taken first;
  // the opposite order could deadlock.
  const std::lock_guard<std::mutex> Guard(FLoadLock);
  // The name is copied because the snapshot returned by Get lasts only until the end of this
  // statement.
  const UString FileName = Get()->FileName();
  Publish(LoadHtmlExportformateFile(FileName));
}

void TVELCurrentHtmlExportformate::ReloadHtmlExportformate(UStringView AFileName) {
  const std::lock_guard<std::mutex> Guard(FLoadLock);
  // The same name means nothing to do, even if the file has changed on disk; LoadHtmlExportformate
  // is the way to read it again. Testing under the load lock means that of two callers asking for
  // the same new file, the second finds it already current and does not load it twice.
  if (Get()->FileName() == AFileName) {
    return;
  }
  Publish(LoadHtmlExportformateFile(AFileName));
}

// Both callers hold FLoadLock, which keeps an earlier load from being published over a later one.
void TVELCurrentHtmlExportformate::Publish(TVELHtmlExportformateSnapshot AStorage) {
  TVELHtmlExportformateSnapshot Replaced;
  {
    const std::lock_guard<std::mutex> Guard(FCurrentLock);
    Replaced = std::move(FCurrent);
    FCurrent = std::move(AStorage);
  }
  // The replaced storage goes here when no request holds it any more, after
  // the lock: freeing a document takes its time.
}

// --- Look-up -----------------------------------------------------------------------------------------

const TVELHtmlExportformat* FindHtmlExportformat(const TVELHtmlExportformate& AFormate,
                                                 UStringView AAppName,
                                                 const TTesselDataClass& AFormatClass) {
  // Prefers the format whose key matches, ignoring case, and otherwise falls back to the last one
  // of the class. With keys A and B of the wanted class, "a" finds A and "C" gives B. Null means
  // that the list has no format of this class. The result points into the storage, so the caller
  // must hold its snapshot while using it.
  const TVELHtmlExportformatliste& Formate = AFormate.Formate();
  const TVELHtmlExportformat* Last = nullptr;
  for (std::int32_t I = 0; I < Formate.Count(); ++I) {
    const TVELHtmlExportformat* const Format = Formate.GetItem(I);
    // Compares class identity, so a format of a derived class is skipped as well.
    if (&Format->DataClassType() != &AFormatClass) {
      continue;
    }
    if (SameText(Format->Key(), AAppName)) {
      return Format;
    }
    Last = Format;
  }
  return Last;
}

// --- Registration ------------------------------------------------------------------------------------

void RegisterVELHtmlExportformateClasses() {
  // Bound as a reference, so the classes reach the registry itself and not a local copy. The
  // entries cover parts such as titles, columns and axes as well as whole formats; the common base
  // TVELHtmlExportformat is not added here.
  TTesselDataClassRegistry& Registry = DataClassRegistry();
  Registry.AddClass<TVELHtmlIndex>();
  Registry.AddClass<TVELHtmlPlanAufsichten>();
  Registry.AddClass<TVELHtmlPlanBemerkung>();
  Registry.AddClass<TVELHtmlPlanExportformat>();
  Registry.AddClass<TVELHtmlPlanTermininhalt>();
  Registry.AddClass<TVELHtmlPlanKlasseninhalt>();
  Registry.AddClass<TVELHtmlPlanLehrerinhalt>();
  Registry.AddClass<TVELHtmlPlanRauminhalt>();
  Registry.AddClass<TVELHtmlPlanFachinhalt>();
  Registry.AddClass<TVELHtmlPlanTermininhalte>();
  Registry.AddClass<TVELHtmlPlanTermin>();
  Registry.AddClass<TVELHtmlPlanTitel>();
  Registry.AddClass<TVELHtmlPlanInfos>();
  Registry.AddClass<TVELHtmlPlanTagesachse>();
  Registry.AddClass<TVELHtmlPlanZeitachse>();
  Registry.AddClass<TVELHtmlPlanTrennlinie>();
  Registry.AddClass<TVELHtmlKlassenEinzelplanExportformat>();
  Registry.AddClass<TVELHtmlLehrerEinzelplanExportformat>();
  Registry.AddClass<TVELHtmlRaumEinzelplanExportformat>();
  Registry.AddClass<TVELHtmlFachEinzelplanExportformat>();
  Registry.AddClass<TVELHtmlSchuelerEinzelplanExportformat>();
  Registry.AddClass<TVELHtmlAufsichtsplaninhalt>();
  Registry.AddClass<TVELHtmlAufsichtsplanExportformat>();
  Registry.AddClass<TVELHtmlVertretungslisteTitel>();
  Registry.AddClass<TVELHtmlVertretungslisteInfos>();
  Registry.AddClass<TVELHtmlVertretungslisteSpalte>();
  Registry.AddClass<TVELHtmlVertretungslisteTabelle>();
  Registry.AddClass<TVELHtmlZeitkontoTitel>();
  Registry.AddClass<TVELHtmlZeitkontoSpalte>();
  Registry.AddClass<TVELHtmlZeitkontoTabelle>();
  Registry.AddClass<TVELHtmlKalenderExportformat>();
  Registry.AddClass<TVELHtmlKlassenVertretungslisteExportformat>();
  Registry.AddClass<TVELHtmlLehrerVertretungslisteExportformat>();
  Registry.AddClass<TVELHtmlTagesvertretungslisteNachKlassenExportformat>();
  Registry.AddClass<TVELHtmlTagesvertretungslisteNachLehrerExportformat>();
  Registry.AddClass<TVELHtmlTagesvertretungslisteNachStundenExportformat>();
  Registry.AddClass<TVELHtmlVertretungslehrerlisteExportformat>();
  Registry.AddClass<TVELHtmlAenderungsabrechnungExportformat>();
  Registry.AddClass<TVELHtmlZeitkontoExportformat>();
  Registry.AddClass<TVELHtmlSammelExportformat>();
  Registry.AddClass<TVELHtmlGesamtExportformat>();
}

} // namespace velora
