/*
 * Keeps a timetable's settings, tells the storage about changes to them and maps them to their
 * stored form. Changes come in through the setters, and the label list reports its own edits to
 * the settings unless its silence counter is raised. Resetting and reading write the fields
 * directly and so bypass that route. One table in DefineDataProperties serves reading and writing,
 * with hooks for the values that need conversion or are objects themselves. InitProperties creates
 * the two lists, the time frame and the appointment layout; it must have run before the other
 * methods, which use them without a null test.
 */
#include "model/VELEinstellungen.h"

#include "model/VELTypes.h"

namespace velora {

namespace {

// Counts a silent stretch of the labels' change event.
class TSilence {
public:
  // A counter instead of a flag lets silent stretches nest: the inner one ending takes it from 2
  // to 1, and the list stays quiet until the outer one ends too.
  explicit TSilence(std::int32_t& ACounter) : FCounter(ACounter) { ++FCounter; }
  // Running in the destructor, this also happens when the guarded work throws; otherwise the list
  // would stay silent for good.
  ~TSilence() { --FCounter; }
  // A copy would lower the counter without having raised it. That would leave it at -1, and
  // Changed reports at exactly 0 only.
  TSilence(const TSilence&) = delete;
  TSilence& operator=(const TSilence&) = delete;

private:
  std::int32_t& FCounter;
};

} // namespace

// --- TVELBezeichnungen ------------------------------------------------------------------------

void TVELBezeichnungen::Changed() {
  // The single gate for reports from the list to its settings. The edits below call it after the
  // base class has done its work, so the settings are told when the list already has its new
  // content.
  if (FSilent == 0) {
    FOwner.Change();
  }
}

void TVELBezeichnungen::Put(std::int32_t AIndex, UString AText) {
  TStringList::Put(AIndex, std::move(AText));
  Changed();
}

void TVELBezeichnungen::Insert(std::int32_t AIndex, UString AText) {
  TStringList::Insert(AIndex, std::move(AText));
  Changed();
}

void TVELBezeichnungen::Delete(std::int32_t AIndex) {
  TStringList::Delete(AIndex);
  Changed();
}

void TVELBezeichnungen::Clear() {
  TStringList::Clear();
  Changed();
}

std::int32_t TVELBezeichnungen::Add(UString AText) {
  // The index is kept so that the report can go out before the return.
  const std::int32_t Index = TStringList::Add(std::move(AText));
  Changed();
  return Index;
}

void TVELBezeichnungen::Assign(const TStrings& AStrings) {
  // Assigning the list to itself changes nothing, so nothing is recorded either.
  if (&AStrings == this) {
    return;
  }
  {
    // Replacing the content may run through the overridden Clear and Add, each of which would
    // report. With the counter raised, three new labels give one change and not up to four.
    const TSilence Silence(FSilent);
    TStringList::Assign(AStrings);
  }
  // Must stay outside the block above: inside it the counter is still raised and this report would
  // be swallowed.
  Changed();
}

void TVELBezeichnungen::SetText(UStringView AText) {
  {
    // The same pattern as in Assign: the list is refilled silently, and one report follows after
    // the block.
    const TSilence Silence(FSilent);
    TStringList::SetText(AText);
  }
  Changed();
}

// --- Setters ----------------------------------------------------------------------------------

void TVELEinstellungen::SetAenderungenFreigeben(bool AValue) {
  // The setters for plain values go this way, handing over the settings along with the field. Code
  // that writes a field directly, as ResetValues and the stored rows do, does not take part in the
  // recording.
  VELSetValue(*this, FAenderungenFreigeben, AValue);
}
void TVELEinstellungen::SetAutomWochenfaktor(bool AValue) {
  VELSetValue(*this, FAutomWochenfaktor, AValue);
}
void TVELEinstellungen::SetNoMessage(bool AValue) {
  VELSetValue(*this, FNoMessage, AValue);
}
void TVELEinstellungen::SetPublishDaysScope(std::int32_t AValue) {
  VELSetValue(*this, FPublishDaysScope, AValue);
}

void TVELEinstellungen::SetBemerkung(const TStrings& AValue) {
  // The whole text is compared first, so setting equal remarks records nothing. The remarks are a
  // plain string list that knows nothing of the settings, which is why the change is recorded here
  // by hand.
  if (AValue.Text() != FBemerkung->Text()) {
    FBemerkung->Assign(AValue);
    Change();
  }
}

void TVELEinstellungen::SetBezeichnungen(const TStrings& AValue) {
  // Equal labels must be caught here, because the list's Assign reports even if the new content is
  // the same as the old.
  if (AValue.Text() != FBezeichnungen->Text()) {
    FBezeichnungen->Assign(AValue); // records the one change
  }
}

void TVELEinstellungen::SetFachwahlSkript(UStringView AValue) {
  VELSetText(*this, FFachwahlSkript, AValue);
}
void TVELEinstellungen::SetGueltigVon(TVELDateTime AValue) {
  VELSetValue(*this, FGueltigVon, AValue);
}
void TVELEinstellungen::SetGueltigBis(TVELDateTime AValue) {
  VELSetValue(*this, FGueltigBis, AValue);
}
void TVELEinstellungen::SetWochenAusgenommen(TVELWeeks AValue) {
  VELSetValue(*this, FWochenAusgenommen, AValue);
}
void TVELEinstellungen::SetLehrerWertFaktoren(bool AValue) {
  VELSetValue(*this, FLehrerWertFaktoren, AValue);
}
void TVELEinstellungen::SetQuorinMandant(std::int32_t AValue) {
  VELSetValue(*this, FQuorinMandant, AValue);
}
void TVELEinstellungen::SetQuorinZeitraum(std::int32_t AValue) {
  VELSetValue(*this, FQuorinZeitraum, AValue);
}
void TVELEinstellungen::SetNachkommastellen(std::int8_t AValue) {
  // FormatLektionen passes this to FormatZahl, where a value below 1 means up to three decimals
  // without trailing zeros. With 0, one and a half lessons still read "1,5"; with 2 they read
  // "1,50".
  VELSetValue(*this, FNachkommastellen, AValue);
}
void TVELEinstellungen::SetStatistikkontrolle(TVELStatistikkontrolle AValue) {
  VELSetValue(*this, FStatistikkontrolle, AValue);
}
void TVELEinstellungen::SetMinProDefaultStd(float AValue) {
  // 0 is accepted: FormatMinuten divides by this value only when it is positive and shows hours
  // and minutes otherwise.
  VELSetValue(*this, FMinProDefaultStd, AValue);
}
void TVELEinstellungen::SetMinLKSchuelerAnzahl(std::int32_t AValue) {
  VELSetValue(*this, FMinLKSchuelerAnzahl, AValue);
}
void TVELEinstellungen::SetMaxLKSchuelerAnzahl(std::int32_t AValue) {
  VELSetValue(*this, FMaxLKSchuelerAnzahl, AValue);
}
void TVELEinstellungen::SetMinGKSchuelerAnzahl(std::int32_t AValue) {
  VELSetValue(*this, FMinGKSchuelerAnzahl, AValue);
}
void TVELEinstellungen::SetMaxGKSchuelerAnzahl(std::int32_t AValue) {
  VELSetValue(*this, FMaxGKSchuelerAnzahl, AValue);
}
void TVELEinstellungen::SetNonStandardKursartUpperCase(bool AValue) {
  VELSetValue(*this, FNonStandardKursartUpperCase, AValue);
}
void TVELEinstellungen::SetStandardKursartLowerCase(bool AValue) {
  VELSetValue(*this, FStandardKursartLowerCase, AValue);
}
void TVELEinstellungen::SetLKUnterrichtsart1(TVELUnterrichtsart* AValue) {
  // The lesson types are referred to and not owned. FreeProperties does not delete them, and they
  // are stored as references.
  VELSetValue(*this, FLKUnterrichtsart1, AValue);
}
void TVELEinstellungen::SetLKUnterrichtsart2(TVELUnterrichtsart* AValue) {
  VELSetValue(*this, FLKUnterrichtsart2, AValue);
}
void TVELEinstellungen::SetStandardUnterrichtsart(TVELUnterrichtsart* AValue) {
  VELSetValue(*this, FStandardUnterrichtsart, AValue);
}
void TVELEinstellungen::SetStatistikWochenAnzahl(float AValue) {
  VELSetValue(*this, FStatistikWochenAnzahl, AValue);
}
void TVELEinstellungen::SetStdAnzeige(TVELStundenanzeige AValue) {
  VELSetValue(*this, FStdAnzeige, AValue);
}
void TVELEinstellungen::SetStatistikArt(TVELStatistikArt AValue) {
  VELSetValue(*this, FStatistikArt, AValue);
}
void TVELEinstellungen::SetStundenplanAbschnitt(std::uint8_t AValue) {
  VELSetValue(*this, FStundenplanAbschnitt, AValue);
}
void TVELEinstellungen::SetStundenplanID(std::int32_t AValue) {
  VELSetValue(*this, FStundenplanID, AValue);
}
void TVELEinstellungen::SetStundenplantitel(UStringView AValue) {
  VELSetText(*this, FStundenplantitel, AValue);
}
void TVELEinstellungen::SetStundenplanvariante(std::int32_t AValue) {
  VELSetValue(*this, FStundenplanvariante, AValue);
}
void TVELEinstellungen::SetStundenplanZeitraumVon(TVELDate AValue) {
  // The week texts count plan weeks from this date, so moving it changes the calendar week shown
  // for the same plan week number.
  VELSetValue(*this, FStundenplanZeitraumVon, AValue);
}
void TVELEinstellungen::SetStundenplanZeitraumBis(TVELDate AValue) {
  VELSetValue(*this, FStundenplanZeitraumBis, AValue);
}

void TVELEinstellungen::SetTerminInhalte(const TVELTermininhalte& AValue) {
  // The held layout records its own changes (and those of its contents).
  if (&AValue != FTerminInhalte.get()) {
    // Copies the content into the layout already held, so the object stays the same and pointers
    // to it stay valid. The test above keeps it from being assigned to itself.
    FTerminInhalte->Assign(&AValue);
  }
}

void TVELEinstellungen::SetTerminfarbe(std::int32_t AValue) {
  VELSetValue(*this, FTerminfarbe, AValue);
}
void TVELEinstellungen::SetTerminfarbverlauf(std::int32_t AValue) {
  VELSetValue(*this, FTerminfarbverlauf, AValue);
}
void TVELEinstellungen::SetWochenende(TVELDay AValue) {
  VELSetValue(*this, FWochenende, AValue);
}
void TVELEinstellungen::SetWochenstart(TVELDay AValue) {
  VELSetValue(*this, FWochenstart, AValue);
}
void TVELEinstellungen::SetShowAlwaysTime(bool AValue) {
  VELSetValue(*this, FShowAlwaysTime, AValue);
}
void TVELEinstellungen::SetTeacherPrivacy(bool AValue) {
  VELSetValue(*this, FTeacherPrivacy, AValue);
}
void TVELEinstellungen::SetFehlgruendeAnzeigen(TVELPublishAbsences AValue) {
  VELSetValue(*this, FFehlgruendeAnzeigen, AValue);
}
void TVELEinstellungen::SetFehlgrundInCaption(bool AValue) {
  VELSetValue(*this, FFehlgrundInCaption, AValue);
}
void TVELEinstellungen::SetZeigeAufsichten(bool AValue) {
  VELSetValue(*this, FZeigeAufsichten, AValue);
}
void TVELEinstellungen::SetZeigeWochen(UStringView AValue) {
  VELSetText(*this, FZeigeWochen, AValue);
}
void TVELEinstellungen::SetWochenPrefix(UStringView AValue) {
  // Used by GetWochenText as a Format pattern with one text argument. Empty means that the week
  // list appears without any prefix; a pattern that does not fit raises its error there, when the
  // text is built.
  VELSetText(*this, FWochenPrefix, AValue);
}
void TVELEinstellungen::SetZeigeBemerkung(bool AValue) {
  VELSetValue(*this, FZeigeBemerkung, AValue);
}
void TVELEinstellungen::SetZeigeLehrersymbole(bool AValue) {
  VELSetValue(*this, FZeigeLehrersymbole, AValue);
}
void TVELEinstellungen::SetStandardDauerRechnen(bool AValue) {
  VELSetValue(*this, FStandardDauerRechnen, AValue);
}

void TVELEinstellungen::SetZeitrahmen(const TVELZeitrahmen& AValue) {
  // The held frame records its own changes (and those of its lists).
  if (&AValue != FZeitrahmen.get()) {
    // As with the layout, the held frame takes over the content and remains the same object. Its
    // owner therefore stays these settings, which KeepsCopyOf relies on.
    FZeitrahmen->Assign(&AValue);
  }
}

// --- Clear, Assign ----------------------------------------------------------------------------

void TVELEinstellungen::ResetValues() {
  // Direct writes, so a reset records no change. FLineWrap is left out because the callers differ:
  // Clear sets it to true, InitProperties to false. Only plain values are touched, so this can run
  // before the held objects exist.
  FAenderungenFreigeben = false;
  FPublishDaysScope = 0;
  FFachwahlSkript.clear();
  FGueltigVon = 0;
  FGueltigBis = 0;
  // Starts as the full set, not the empty one, and is stored under "LessonWeeks".
  FWochenAusgenommen = TVELWeeks::All();
  FLehrerWertFaktoren = false;
  FQuorinMandant = 0;
  FQuorinZeitraum = 0;
  FNachkommastellen = 0;
  FStatistikkontrolle = TVELStatistikkontrolle::skStandard;
  // With 45 minutes a lesson, FormatDauer shows a span of 90 minutes as "2". The row
  // "MinProDefaultLessons" names the same number as its default.
  FMinProDefaultStd = 45;
  FMinLKSchuelerAnzahl = 5;
  FMaxLKSchuelerAnzahl = 25;
  FMinGKSchuelerAnzahl = 5;
  FMaxGKSchuelerAnzahl = 25;
  FNonStandardKursartUpperCase = true;
  FStandardKursartLowerCase = true;
  FLKUnterrichtsart1 = nullptr;
  FLKUnterrichtsart2 = nullptr;
  FStandardUnterrichtsart = nullptr;
  FStatistikWochenAnzahl = 1;
  FStdAnzeige = TVELStundenanzeige::dtStdPosUndZeit;
  FStatistikArt = TVELStatistikArt::saTagesbezogen;
  FStundenplanAbschnitt = 0;
  // -1 and not 0 marks the initial state; the row "TimetableID" has the same -1 as its default, so
  // the two belong together.
  FStundenplanID = -1;
  FStundenplantitel.clear();
  FStundenplanvariante = 0;
  FStundenplanZeitraumVon = 0;
  FStundenplanZeitraumBis = 0;
  FTerminfarbe = 0;
  FTerminfarbverlauf = 0;
  FWochenende = TVELDay::velFriday;
  FWochenstart = TVELDay::velMonday;
  FShowAlwaysTime = false;
  FTeacherPrivacy = false;
  FFehlgruendeAnzeigen = TVELPublishAbsences::paAll;
  FFehlgrundInCaption = false;
  FNullWocheEinmalige = false;
  FZeigeAufsichten = true;
  FZeigeWochen = u"W";
  // For the week list "36-38" this gives "[KW 36-38]".
  FWochenPrefix = u"[KW %s]";
  FZeigeBemerkung = false;
  FZeigeLehrersymbole = true;
}

void TVELEinstellungen::Clear() {
  // Clearing goes past the setters and so records no change of its own. The time frame and the
  // layout are not touched and keep their content.
  ResetValues();
  FLineWrap = true;
  FBemerkung->Clear();
  // Lasts to the end of the method and so covers the next line, whose Clear would otherwise report
  // to the settings.
  const TSilence Silence(FBezeichnungen->FSilent);
  FBezeichnungen->Clear();
}

void TVELEinstellungen::Assign(const TTesselObject* AnObject) {
  // The TVELDataObject part (the custom identifier) is not copied.
  if (AnObject == nullptr || !AnObject->Is<TVELEinstellungen>()) {
    return;
  }
  const auto* Source = static_cast<const TVELEinstellungen*>(AnObject);
  // Values go through the setters, not through a plain copy of the fields, so that this object
  // records what changes in it.
  SetAenderungenFreigeben(Source->FAenderungenFreigeben);
  SetNoMessage(Source->FNoMessage);
  SetAutomWochenfaktor(Source->FAutomWochenfaktor);
  SetPublishDaysScope(Source->FPublishDaysScope);
  SetBemerkung(*Source->FBemerkung);
  SetBezeichnungen(*Source->FBezeichnungen);
  SetFachwahlSkript(Source->FFachwahlSkript);
  SetGueltigVon(Source->FGueltigVon);
  SetGueltigBis(Source->FGueltigBis);
  SetWochenAusgenommen(Source->FWochenAusgenommen);
  SetLehrerWertFaktoren(Source->FLehrerWertFaktoren);
  SetQuorinMandant(Source->FQuorinMandant);
  SetQuorinZeitraum(Source->FQuorinZeitraum);
  SetMinLKSchuelerAnzahl(Source->FMinLKSchuelerAnzahl);
  SetMaxLKSchuelerAnzahl(Source->FMaxLKSchuelerAnzahl);
  SetMinGKSchuelerAnzahl(Source->FMinGKSchuelerAnzahl);
  SetMaxGKSchuelerAnzahl(Source->FMaxGKSchuelerAnzahl);
  SetNonStandardKursartUpperCase(Source->FNonStandardKursartUpperCase);
  SetStandardKursartLowerCase(Source->FStandardKursartLowerCase);
  SetNachkommastellen(Source->FNachkommastellen);
  SetStatistikkontrolle(Source->FStatistikkontrolle);
  SetMinProDefaultStd(Source->FMinProDefaultStd);
  // The pointers are copied as they are: afterwards both settings refer to the same lesson type
  // objects.
  SetLKUnterrichtsart1(Source->FLKUnterrichtsart1);
  SetLKUnterrichtsart2(Source->FLKUnterrichtsart2);
  SetStandardUnterrichtsart(Source->FStandardUnterrichtsart);
  SetShowAlwaysTime(Source->FShowAlwaysTime);
  SetStatistikArt(Source->FStatistikArt);
  SetStatistikWochenAnzahl(Source->FStatistikWochenAnzahl);
  SetStdAnzeige(Source->FStdAnzeige);
  SetStundenplanAbschnitt(Source->FStundenplanAbschnitt);
  SetStundenplanID(Source->FStundenplanID);
  SetStundenplantitel(Source->FStundenplantitel);
  SetStundenplanvariante(Source->FStundenplanvariante);
  SetStundenplanZeitraumVon(Source->FStundenplanZeitraumVon);
  SetStundenplanZeitraumBis(Source->FStundenplanZeitraumBis);
  SetTeacherPrivacy(Source->FTeacherPrivacy);
  // Unlike the lesson types, the layout is copied by content, and so is the time frame at the end.
  // Each settings object keeps its own.
  SetTerminInhalte(*Source->FTerminInhalte);
  SetTerminfarbe(Source->FTerminfarbe);
  SetTerminfarbverlauf(Source->FTerminfarbverlauf);
  SetFehlgruendeAnzeigen(Source->FFehlgruendeAnzeigen);
  SetFehlgrundInCaption(Source->FFehlgrundInCaption);
  SetWochenende(Source->FWochenende);
  SetWochenstart(Source->FWochenstart);
  // These two are written directly, so a difference in them alone records nothing here.
  FLineWrap = Source->FLineWrap;
  FNullWocheEinmalige = Source->FNullWocheEinmalige;
  SetZeigeAufsichten(Source->FZeigeAufsichten);
  SetZeigeWochen(Source->FZeigeWochen);
  SetWochenPrefix(Source->FWochenPrefix);
  SetZeigeBemerkung(Source->FZeigeBemerkung);
  SetZeigeLehrersymbole(Source->FZeigeLehrersymbole);
  SetZeitrahmen(*Source->FZeitrahmen);
}

UString TVELEinstellungen::GetDisplayName() const {
  return LoadResString(SVELEinstellungenDisplayName);
}

// --- Stored form ------------------------------------------------------------------------------

void TVELEinstellungen::ReadProperties(TTesselDataObjectReader& AReader) {
  // The stored lines replace the labels without recording a change.
  const TSilence Silence(FBezeichnungen->FSilent);
  // The silence covers the whole inherited call, and with it the labels that AddOriginalNames
  // appends, each of which would report through Add.
  inherited::ReadProperties(AReader);
}

void TVELEinstellungen::StorePublishDaysScope(TVELEinstellungen& Self, TTesselDataProperties& P,
                                              const TRow& Row) {
  if (P.IsReading()) {
    // The current value goes along as the fallback, so a document without this entry leaves the
    // field as it was.
    Self.FPublishDaysScope = P.Reader()->ReadLongInt(Row.Tag, Self.FPublishDaysScope);
  } else {
    P.Writer()->WriteLongInt(Row.Tag, Self.FPublishDaysScope);
  }
}

void TVELEinstellungen::StoreWochenAusgenommen(TVELEinstellungen& Self, TTesselDataProperties& P,
                                               const TRow& Row) {
  if (P.IsReading()) {
    // The set is stored as text. TextToWeeks and WeeksToText must stay inverse to each other, or
    // the weeks would change on a save and reload.
    Self.FWochenAusgenommen = TextToWeeks(P.Reader()->ReadString(Row.Tag));
  } else {
    P.Writer()->WriteString(Row.Tag, WeeksToText(Self.FWochenAusgenommen));
  }
}

void TVELEinstellungen::StoreTerminInhalte(TVELEinstellungen& Self, TTesselDataProperties& P,
                                           const TRow& Row) {
  // Reading and writing both happen in the helper. While a read fills the layout, this field is
  // empty, which KeepsCopyOf has to allow for.
  VELStoreEmbedded(Self, P, Row.Tag, Self.FTerminInhalte);
}

void TVELEinstellungen::StoreFehlgruendeAnzeigen(TVELEinstellungen& Self, TTesselDataProperties& P,
                                                 const TRow& Row) {
  if (!P.IsReading()) {
    // The 0 here is the same default that the read below uses; changing one of them alone would
    // give a missing entry a different meaning.
    P.Writer()->WriteByte(Row.Tag, static_cast<std::uint8_t>(Self.FFehlgruendeAnzeigen), 0);
    return;
  }
  // Older documents know a third value, 2, which now means all.
  const std::uint8_t Value = P.Reader()->ReadByte(Row.Tag, 0);
  // Only 2 is translated; other bytes are cast unchanged, without a range check.
  Self.FFehlgruendeAnzeigen =
      Value == 2 ? TVELPublishAbsences::paAll : static_cast<TVELPublishAbsences>(Value);
}

void TVELEinstellungen::StoreKeptText(TVELEinstellungen& Self, TTesselDataProperties& P,
                                      const TRow& Row) {
  // Serves two rows and tells them apart by tag. Whatever is not "WeekFmt" lands in the prefix, so
  // a third row using this hook needs a branch of its own, and renaming the tag in the table means
  // renaming it here.
  UString& Field = Row.Tag == u"WeekFmt" ? Self.FZeigeWochen : Self.FWochenPrefix;
  if (P.IsReading()) {
    // The current text is the fallback, so a document without the entry keeps the initial "W" or
    // "[KW %s]" instead of ending up with an empty text.
    Field = P.Reader()->ReadString(Row.Tag, Field);
  } else {
    P.Writer()->WriteString(Row.Tag, Field);
  }
}

void TVELEinstellungen::StoreZeitrahmen(TVELEinstellungen& Self, TTesselDataProperties& P,
                                        const TRow& Row) {
  VELStoreEmbedded(Self, P, Row.Tag, Self.FZeitrahmen);
}

namespace {

// The held part handed over, a copy of it held in its place.
template <class T>
TTesselDataPtr<TTesselDataObject> HandOver(TVELEinstellungen& AHolder, TTesselDataPtr<T>& AField) {
  // The copy is made while the field still holds the part, so if copying throws, the settings have
  // lost nothing.
  TTesselDataPtr<TTesselDataObject> Copy = CopyOutsideRegistry(*AField);
  // The copy needs the settings as owner before it takes the part's place: KeepsCopyOf tests for
  // exactly that.
  Copy->SetOwner(&AHolder);
  // release gives up the part without deleting it, and the next line fills the gap. The caller
  // owns the returned part, and the field is not null when this returns.
  TTesselDataPtr<TTesselDataObject> Part(AField.release());
  // The cast relies on the copy having the same class as the part it was made from.
  AField.reset(static_cast<T*>(Copy.release()));
  return Part;
}

} // namespace

TTesselDataPtr<TTesselDataObject> TVELEinstellungen::ReleasePart(TTesselDataObject& APart) {
  // The part is recognised by address, not by class: another time frame goes on to the base class
  // like any unknown part.
  if (&APart == FZeitrahmen.get()) {
    return HandOver(*this, FZeitrahmen);
  }
  if (&APart == FTerminInhalte.get()) {
    return HandOver(*this, FTerminInhalte);
  }
  return inherited::ReleasePart(APart);
}

// Goes together with ReleasePart: the two classes accepted here are the ones it replaces by
// copies. A further part held in this way has to be added in both places.
bool TVELEinstellungen::KeepsCopyOf(const TTesselDataObject& APart) const {
  // By class: while a read fills a part, its field is empty. The settings
  // hold no other frames or layouts.
  return APart.Owner() == this &&
         (APart.Is<TVELZeitrahmen>() || APart.Is<TVELTermininhalte>());
}

void TVELEinstellungen::AddOriginalNames(TVELEinstellungen& Self, TTesselDataProperties& P,
                                         const TRow& /*Row*/) {
  // Writing needs nothing here, as the plain "Names" row already covers the whole list, including
  // labels added by an earlier read.
  if (P.IsReading()) {
    // The labels go to the end of the list, so the order of these three decides the index each one
    // gets.
    for (const TResString* Name : {&SVELOriginalLehrer, &SVELOriginalFach, &SVELOriginalRaum}) {
      Self.FBezeichnungen->Add(LoadResString(*Name));
    }
  }
}

void TVELEinstellungen::DefineDataProperties(TTesselDataProperties& P) {
  // The base class adds its own properties before the rows of this class.
  inherited::DefineDataProperties(P);
  using R = TVELStoredRows<TVELEinstellungen>;
  using S = TVELEinstellungen;
  using K = TVELValueKind;
  constexpr TVELStoredMode Always = TVELStoredMode::smAlways;
  constexpr TVELStoredMode Required = TVELStoredMode::smRequired;
  // For values whose row names a default of its own, such as 45 minutes a lesson or the timetable
  // ID -1.
  constexpr TVELStoredMode UnlessDefault = TVELStoredMode::smUnlessDefault;
  // Several form defaults differ from the initial values (AutoWeekfactor,
  // ShowSupervisions, ShowTeacherIcons): both are as the documents have them.
  static constexpr TVELStoredRow<TVELEinstellungen> Rows[] = {
      R::Boolean<&S::FAenderungenFreigeben>(u"ReleaseChanges", Always),
      R::Boolean<&S::FAutomWochenfaktor>(u"AutoWeekfactor", UnlessDefault, true),
      R::Boolean<&S::FNoMessage>(u"NoChangeMessage", Always),
      R::Hook(u"PublishDaysScope", K::vkLongInt, &S::StorePublishDaysScope),
      R::StringArray<&S::FBemerkung>(u"Comments"),
      R::StringArray<&S::FBezeichnungen>(u"Names"),
      R::String<&S::FFachwahlSkript>(u"ALevelScript"),
      R::Date<&S::FGueltigVon>(u"ValidFrom"),
      R::Date<&S::FGueltigBis>(u"ValidTo"),
      R::Hook(u"LessonWeeks", K::vkString, &S::StoreWochenAusgenommen),
      R::Boolean<&S::FLehrerWertFaktoren>(u"TeacherValueFactors"),
      R::LongInt<&S::FQuorinMandant>(u"QuorinClient", Required),
      R::LongInt<&S::FQuorinZeitraum>(u"QuorinTimePeriod", Required),
      R::ShortInt<&S::FNachkommastellen>(u"PlacesAfterDecimalPoint", Always),
      R::Byte<&S::FStatistikkontrolle>(u"StatisticsCheck", Required),
      R::Single<&S::FMinProDefaultStd>(u"MinProDefaultLessons", UnlessDefault, 45.0f),
      R::LongInt<&S::FMinLKSchuelerAnzahl>(u"MinLKStudentCount", Always, 5),
      R::LongInt<&S::FMaxLKSchuelerAnzahl>(u"MaxLKStudentCount", Always, 25),
      R::LongInt<&S::FMinGKSchuelerAnzahl>(u"MinGKStudentCount", Always, 5),
      R::LongInt<&S::FMaxGKSchuelerAnzahl>(u"MaxGKStudentCount", Always, 25),
      R::Boolean<&S::FNonStandardKursartUpperCase>(u"NonStandardCourseUpperCase", Always, true),
      R::Boolean<&S::FStandardKursartLowerCase>(u"StandardCourseLowerCase", Always, true),
      R::DataObjectRef<&S::FLKUnterrichtsart1>(u"LKLessonType1"),
      R::DataObjectRef<&S::FLKUnterrichtsart2>(u"LKLessonType2"),
      R::DataObjectRef<&S::FStandardUnterrichtsart>(u"LessonType"),
      R::Single<&S::FStatistikWochenAnzahl>(u"StatisticsWeeksCount", Required),
      R::Byte<&S::FStdAnzeige>(u"LessonsDisplay", Required),
      R::SmallInt<&S::FStundenplanAbschnitt>(u"PeriodSectionNr"),
      R::LongInt<&S::FStundenplanID>(u"TimetableID", UnlessDefault, -1),
      R::String<&S::FStundenplantitel>(u"TimetableTitle"),
      R::LongInt<&S::FStundenplanvariante>(u"TimetableVariant"),
      R::Date<&S::FStundenplanZeitraumVon>(u"TimetablePeriodFrom"),
      R::Date<&S::FStundenplanZeitraumBis>(u"TimetablePeriodTo"),
      R::Hook(u"LessonLayout", K::vkDataObject, &S::StoreTerminInhalte),
      R::LongInt<&S::FTerminfarbe>(u"TimeColor", Required),
      R::LongInt<&S::FTerminfarbverlauf>(u"TimeColorGradient", Required),
      R::Byte<&S::FWochenende>(u"Weekend", Required),
      R::Byte<&S::FWochenstart>(u"WeekStart", Required),
      R::Boolean<&S::FShowAlwaysTime>(u"ShowAlwaysTime", Always),
      R::Boolean<&S::FTeacherPrivacy>(u"TeacherPrivacy", Always),
      R::Byte<&S::FStatistikArt>(u"StatisticsType"),
      R::Hook(u"ShowAbsences", K::vkByte, &S::StoreFehlgruendeAnzeigen),
      R::Boolean<&S::FFehlgrundInCaption>(u"ShowAbsenceReason"),
      R::Boolean<&S::FLineWrap>(u"LineWrap"),
      R::Boolean<&S::FNullWocheEinmalige>(u"ZeroWeekNonReocurring"),
      R::Boolean<&S::FZeigeAufsichten>(u"ShowSupervisions"),
      R::Hook(u"WeekFmt", K::vkString, &S::StoreKeptText),
      R::Hook(u"WeekPrefix", K::vkString, &S::StoreKeptText, TVELReleaseGate::Since(u"6.0.172")),
      R::Boolean<&S::FZeigeBemerkung>(u"ShowComment"),
      R::Boolean<&S::FZeigeLehrersymbole>(u"ShowTeacherIcons"),
      R::Hook(u"TimeFrame", K::vkDataObject, &S::StoreZeitrahmen),
      R::Boolean<&S::FStandardDauerRechnen>(u"CalculateStandardLesson"),
      // Documents before 6.0.124 lack three labels that later ones have.
      R::Hook(u"Names", K::vkStringArray, &S::AddOriginalNames,
              TVELReleaseGate::Before(u"6.0.124")),
  };
  // The tags in the table are the document format: renaming one cuts existing documents off from
  // their value. "Names" appears twice on purpose, and the hook has to come after the plain row,
  // because reading the stored lines replaces the labels and would wipe out those already
  // appended.
  VELStoreRows(*this, P, Rows);
}

// --- Life ---------------------------------------------------------------------------------------

void TVELEinstellungen::InitProperties() {
  inherited::InitProperties();
  // Comes before the assignments below because it does not cover all of them, and it needs none of
  // the objects created further down. Clear could not stand here, since it uses both lists.
  ResetValues();
  FAutomWochenfaktor = true;
  FNoMessage = false;
  FLineWrap = false;
  FStandardDauerRechnen = false;
  FBemerkung = std::make_unique<TStringList>();
  // The label list receives the settings so that it can report edits to them, and it must not
  // outlive them.
  FBezeichnungen = std::make_unique<TVELBezeichnungen>(*this);
  // The layout and the frame get these settings as owner from the start; KeepsCopyOf recognises
  // them by it.
  FTerminInhalte = TVELTermininhalte::Create(this);
  FZeitrahmen = TVELZeitrahmen::Create(this);
  // The new frame's own setters: a settings object outside a storage
  // records nothing, and one made in a storage is new anyway.
  FZeitrahmen->SetKuerzel(LoadResString(SVELStandardZeitrahmen));
  FZeitrahmen->SetBemerkung(LoadResString(SVELHauptzeitrahmen));
}

void TVELEinstellungen::FreeProperties() {
  // reset() clears each field before its object goes.
  FBemerkung.reset();
  // The held objects refer back to the settings, so they go while the settings are still intact.
  // The lesson types are not among them, as they are not owned.
  FBezeichnungen.reset();
  FTerminInhalte.reset();
  FZeitrahmen.reset();
  // The base class comes last, the reverse of InitProperties.
  inherited::FreeProperties();
}

} // namespace velora
