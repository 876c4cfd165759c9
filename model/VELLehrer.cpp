/*
 * Holds a teacher's plan data together with two kinds of dependent record: subjects with a level
 * range, and changes carrying a validity period and a lesson count. Values enter through setters
 * built on shared helpers, through Assign, or through DefineDataProperties, where one table of
 * rows serves both reading and writing. InitProperties creates a teacher's four lists, and the
 * list setters, Assign and the table work on those same list objects until FreeProperties drops
 * them. A new stored teacher field therefore has to be considered in its setter, Assign, the row
 * table and InitProperties alike.
 */
#include "model/VELLehrer.h"

#include "dataobjects/TesselDataXML.h"
#include "foundation/TesselFormat.h"
#include "foundation/TesselStrUtils.h"
#include "model/VELFach.h"
#include "model/VELRaum.h"
#include "model/VELRessourcenvorgabe.h"

namespace velora {

// --- TVELLehrerfach -------------------------------------------------------------------------

void TVELLehrerfach::SetStufeVon(std::int32_t AValue) {
  // The two ends of the level range are not compared here, so they can be set in either order.
  // Moving 5 to 10 up to 11 to 13 may set 11 first, which leaves 11 to 10 in between; a check in
  // this setter would refuse that step.
  VELSetValue(*this, FStufeVon, AValue);
}

void TVELLehrerfach::SetStufeBis(std::int32_t AValue) {
  VELSetValue(*this, FStufeBis, AValue);
}

void TVELLehrerfach::SetFach(TVELFach* AValue) {
  // Only the pointer is stored, so the entry refers to the same subject object as its other users.
  VELSetValue(*this, FFach, AValue);
}

// A null pointer or an object of another type leaves this entry as it was, with no error. The type
// test has to come before the static_cast, which checks nothing itself.
void TVELLehrerfach::Assign(const TTesselObject* AnObject) {
  if (AnObject == nullptr || !AnObject->Is<TVELLehrerfach>()) {
    return;
  }
  const auto* Source = static_cast<const TVELLehrerfach*>(AnObject);
  // Copies into the fields directly instead of through the setters, so these three lines raise no
  // change notice of their own.
  FStufeVon = Source->FStufeVon;
  FStufeBis = Source->FStufeBis;
  FFach = Source->FFach;
}

UString TVELLehrerfach::GetDisplayName() const {
  // The subject is optional: without one the name is built from the SVELUnbenannt text, so an
  // entry fresh from InitProperties can already be displayed.
  return Format(LoadResString(SVELLehrerfachDisplayName),
                {FFach != nullptr ? FFach->Kuerzel() : LoadResString(SVELUnbenannt)});
}

void TVELLehrerfach::DefineDataProperties(TTesselDataProperties& P) {
  inherited::DefineDataProperties(P);
  using R = TVELStoredRows<TVELLehrerfach>;
  // Each row ties a field, given as a template argument, to the tag it is stored under. Renaming a
  // field leaves the stored form alone; changing a tag changes it, and data written under the
  // former tag no longer matches.
  static constexpr TVELStoredRow<TVELLehrerfach> Rows[] = {
      R::LongInt<&TVELLehrerfach::FStufeVon>(u"LevelFrom"),
      R::LongInt<&TVELLehrerfach::FStufeBis>(u"LevelTo"),
      R::DataObjectRef<&TVELLehrerfach::FFach>(u"Subject"),
  };
  VELStoreRows(*this, P, Rows);
}

void TVELLehrerfach::InitProperties() {
  inherited::InitProperties();
  FStufeVon = 0;
  FStufeBis = 0;
  FFach = nullptr;
}

TVELLehrerfach* TVELLehrerfachliste::GetItem(std::int32_t Index) const {
  // The base class is named explicitly because GetItem is virtual: an unqualified call would come
  // straight back here and recurse without end. The result is then checked against the item type,
  // so callers get a typed pointer without casting.
  return VELCheckedItem<TVELLehrerfach>(TTesselDataList::GetItem(Index));
}

const TTesselDataClass& TVELLehrerfachliste::ItemDataClass() const noexcept {
  return TVELLehrerfach::StaticDataClass();
}

UString TVELLehrerfachliste::GetListDisplayName() const {
  return u"Lehrerfachliste";
}

// --- TVELLehrerSollAenderung ----------------------------------------------------------------

void TVELLehrerSollAenderung::SetAnDienststelle(bool AValue) {
  VELSetValue(*this, FAnDienststelle, AValue);
}

void TVELLehrerSollAenderung::SetAenderungsgrund(TVELLehrerSollAenderungsgrund* AValue) {
  VELSetValue(*this, FAenderungsgrund, AValue);
}

void TVELLehrerSollAenderung::SetAusDrittsystem(bool AValue) {
  VELSetValue(*this, FAusDrittsystem, AValue);
}

void TVELLehrerSollAenderung::SetBemerkung(UStringView AValue) {
  VELSetText(*this, FBemerkung, AValue);
}

void TVELLehrerSollAenderung::SetDienststelle(TVELDienststelle* AValue) {
  VELSetValue(*this, FDienststelle, AValue);
}

void TVELLehrerSollAenderung::SetGueltigVon(TVELDate AValue) {
  VELSetValue(*this, FGueltigVon, AValue);
}

void TVELLehrerSollAenderung::SetGueltigBis(TVELDate AValue) {
  VELSetValue(*this, FGueltigBis, AValue);
}

void TVELLehrerSollAenderung::SetSchultyp(TVELSchultyp* AValue) {
  VELSetValue(*this, FSchultyp, AValue);
}

void TVELLehrerSollAenderung::SetSchulzweig(TVELSchulzweig* AValue) {
  VELSetValue(*this, FSchulzweig, AValue);
}

void TVELLehrerSollAenderung::SetSollArt1(TVELLehrerSollAenderungsArt* AValue) {
  VELSetValue(*this, FSollArt1, AValue);
}

void TVELLehrerSollAenderung::SetSollArt2(TVELLehrerSollAenderungsArt* AValue) {
  VELSetValue(*this, FSollArt2, AValue);
}

void TVELLehrerSollAenderung::SetSollSchluessel(TVELLehrerSollAenderungsSchluessel* AValue) {
  VELSetValue(*this, FSollSchluessel, AValue);
}

void TVELLehrerSollAenderung::SetStdAnzahl(float AValue) {
  VELSetValue(*this, FStdAnzahl, AValue);
}

void TVELLehrerSollAenderung::Assign(const TTesselObject* AnObject) {
  // Null and foreign objects are ignored silently, as with the subject entries. References are
  // taken over as pointers, so both records afterwards name the same reason, site and key objects.
  if (AnObject == nullptr || !AnObject->Is<TVELLehrerSollAenderung>()) {
    return;
  }
  const auto* Source = static_cast<const TVELLehrerSollAenderung*>(AnObject);
  SetAnDienststelle(Source->FAnDienststelle);
  SetAenderungsgrund(Source->FAenderungsgrund);
  SetAusDrittsystem(Source->FAusDrittsystem);
  SetBemerkung(Source->FBemerkung);
  SetDienststelle(Source->FDienststelle);
  SetGueltigVon(Source->FGueltigVon);
  SetGueltigBis(Source->FGueltigBis);
  FSchultyp = Source->FSchultyp;
  FSchulzweig = Source->FSchulzweig;
  FSollArt1 = Source->FSollArt1;
  FSollArt2 = Source->FSollArt2;
  SetSollSchluessel(Source->FSollSchluessel);
  SetStdAnzahl(Source->FStdAnzahl);
}

UString TVELLehrerSollAenderung::GetDisplayName() const {
  // Every record of this type shows the same text, the class name; neither the key nor the dates
  // go into it. Code that has to tell two records apart must look at their fields.
  return LoadResString(SVELLehrerSollAenderungClassName);
}

void TVELLehrerSollAenderung::DefineDataProperties(TTesselDataProperties& P) {
  inherited::DefineDataProperties(P);
  using R = TVELStoredRows<TVELLehrerSollAenderung>;
  // Several tags do not mirror the field names: "Key" holds FSollSchluessel, "LessonsCount" holds
  // FStdAnzahl, and the two "SetChangeType" tags hold FSollArt1 and FSollArt2. Search by tag when
  // tracing a stored value back to its field.
  static constexpr TVELStoredRow<TVELLehrerSollAenderung> Rows[] = {
      R::Boolean<&TVELLehrerSollAenderung::FAnDienststelle>(u"AtSite",
                                                            TVELStoredMode::smUnlessDefault, true),
      R::DataObjectRef<&TVELLehrerSollAenderung::FAenderungsgrund>(u"ChangeReason"),
      R::Boolean<&TVELLehrerSollAenderung::FAusDrittsystem>(u"ExternalSystem"),
      R::String<&TVELLehrerSollAenderung::FBemerkung>(u"Comments"),
      R::DataObjectRef<&TVELLehrerSollAenderung::FDienststelle>(u"Site"),
      R::Date<&TVELLehrerSollAenderung::FGueltigVon>(u"ValidFrom"),
      R::Date<&TVELLehrerSollAenderung::FGueltigBis>(u"ValidTo"),
      // A "SchoolType" entry is read as a TVELSchultyp here, though the name
      // stays with TVELSchulform everywhere else.
      R::DataObjectRef<&TVELLehrerSollAenderung::FSchultyp>(u"SchoolType"),
      R::DataObjectRef<&TVELLehrerSollAenderung::FSchulzweig>(u"SchoolBranch"),
      R::DataObjectRef<&TVELLehrerSollAenderung::FSollArt1>(u"SetChangeType1"),
      R::DataObjectRef<&TVELLehrerSollAenderung::FSollArt2>(u"SetChangeType2"),
      R::DataObjectRef<&TVELLehrerSollAenderung::FSollSchluessel>(u"Key"),
      R::Single<&TVELLehrerSollAenderung::FStdAnzahl>(u"LessonsCount", TVELStoredMode::smRequired),
  };
  VELStoreRows(*this, P, Rows);
}

void TVELLehrerSollAenderung::InitProperties() {
  inherited::InitProperties();
  FAnDienststelle = false;
  FAenderungsgrund = nullptr;
  FAusDrittsystem = false;
  FBemerkung.clear();
  FDienststelle = nullptr;
  FGueltigVon = 0;
  FGueltigBis = 0;
  FSollSchluessel = nullptr;
  FStdAnzahl = 0;
  FSollArt1 = nullptr;
  FSollArt2 = nullptr;
}

TVELLehrerSollAenderung* TVELLehrerSollAenderungsListe::GetItem(std::int32_t Index) const {
  return VELCheckedItem<TVELLehrerSollAenderung>(TTesselDataList::GetItem(Index));
}

const TTesselDataClass& TVELLehrerSollAenderungsListe::ItemDataClass() const noexcept {
  return TVELLehrerSollAenderung::StaticDataClass();
}

UString TVELLehrerSollAenderungsListe::GetListDisplayName() const {
  // The umlaut is written as an escape, so the text does not depend on the encoding the compiler
  // assumes for this source.
  return u"Lehrer-Soll-\u00C4nderungsliste";
}

// --- TVELLehrer -----------------------------------------------------------------------------

void TVELLehrer::SetTeams(const TTesselDataList& AList) {
  // Fills the existing list instead of replacing it, so a reference to the list obtained earlier
  // stays valid. The list is dereferenced without a null check, which limits this and the other
  // list setters to the time between InitProperties and FreeProperties.
  VELAssignList(*FTeams, AList);
}

void TVELLehrer::SetAufsichten(const TTesselDataList& AList) {
  VELAssignList(*FAufsichten, AList);
}

void TVELLehrer::SetAustritt(TVELDate AValue) {
  VELSetValue(*this, FAustritt, AValue);
}

void TVELLehrer::SetEintritt(TVELDate AValue) {
  VELSetValue(*this, FEintritt, AValue);
}

void TVELLehrer::SetEmail(UStringView AValue) {
  VELSetText(*this, FEmail, AValue);
}

void TVELLehrer::SetFaecher(const TTesselDataList& AList) {
  VELAssignList(*FFaecher, AList);
}

void TVELLehrer::SetGeschlecht(TVELGeschlecht AValue) {
  VELSetValue(*this, FGeschlecht, AValue);
}

void TVELLehrer::SetGebDatum(TVELDate AValue) {
  VELSetValue(*this, FGebDatum, AValue);
}

void TVELLehrer::SetLehrerSoll(const TTesselDataList& AList) {
  VELAssignList(*FLehrersoll, AList);
}

void TVELLehrer::SetLehrertyp(TVELLehrertyp* AValue) {
  VELSetValue(*this, FLehrertyp, AValue);
}

void TVELLehrer::SetMittagspauseDauer(std::int32_t AValue) {
  // The lunch break, lesson and supervision limits are stored independently; no setter compares a
  // minimum with its maximum. Assign relies on this when it sets MaxStdAnzahl before MinStdAnzahl.
  VELSetValue(*this, FMittagspauseDauer, AValue);
}

void TVELLehrer::SetMittagspauseMaxStd(std::int32_t AValue) {
  VELSetValue(*this, FMittagspauseMaxStd, AValue);
}

void TVELLehrer::SetMittagspauseMinStd(std::int32_t AValue) {
  VELSetValue(*this, FMittagspauseMinStd, AValue);
}

void TVELLehrer::SetMaxSpringStdAnzahl(std::int32_t AValue) {
  VELSetValue(*this, FMaxSpringStdAnzahl, AValue);
}

void TVELLehrer::SetMaxStdAnzahl(std::int32_t AValue) {
  VELSetValue(*this, FMaxStdAnzahl, AValue);
}

void TVELLehrer::SetMinStdAnzahl(std::int32_t AValue) {
  VELSetValue(*this, FMinStdAnzahl, AValue);
}

void TVELLehrer::SetMaxAufsichtsAnzahl(std::int32_t AValue) {
  VELSetValue(*this, FMaxAufsichtsAnzahl, AValue);
}

void TVELLehrer::SetMaxAufsichtsDauer(std::int32_t AValue) {
  VELSetValue(*this, FMaxAufsichtsDauer, AValue);
}

void TVELLehrer::SetMittelname(UStringView AValue) {
  VELSetText(*this, FMittelname, AValue);
}

void TVELLehrer::SetNachname(UStringView AValue) {
  VELSetText(*this, FNachname, AValue);
}

void TVELLehrer::SetPersonalnummer(UStringView AValue) {
  VELSetText(*this, FPersonalnummer, AValue);
}

void TVELLehrer::SetRaum(TVELRaum* AValue) {
  VELSetValue(*this, FRaum, AValue);
}

void TVELLehrer::SetSchulnummer(UStringView AValue) {
  VELSetText(*this, FSchulnummer, AValue);
}

// Null removes the symbol. Otherwise the teacher keeps a TBitmap of its own and takes over only
// the image of the given graphic, so the caller's pointer is not retained. Passing the teacher's
// own symbol skips the copy and goes straight to Change.
void TVELLehrer::SetSymbol(const TGraphic* AValue) {
  if (AValue == nullptr) {
    FSymbol.reset();
  } else if (AValue != FSymbol.get()) {
    // A bitmap takes only a bitmap's file form.
    if (&AValue->ClassType() != &TBitmap::StaticClass()) {
      // The class test compares addresses and so demands exactly TBitmap; a derived class is
      // refused too. It throws before anything is touched, leaving the former symbol in place and
      // sending no change notice.
      throw EInvalidCast(SInvalidCast);
    }
    if (FSymbol == nullptr) {
      // Created on first use only; a later symbol reuses the same bitmap object and replaces just
      // its image.
      FSymbol = TBitmap::StaticClass().Create();
    }
    FSymbol->SetImage(AValue->Image());
  }
  // Unlike the setters built on VELSetValue, this one compares no contents: Change is called even
  // when null meets an already empty symbol.
  Change();
}

void TVELLehrer::SetTitel(UStringView AValue) {
  VELSetText(*this, FTitel, AValue);
}

void TVELLehrer::SetVorname(UStringView AValue) {
  VELSetText(*this, FVorname, AValue);
}

void TVELLehrer::SetVertretungseinschraenkung(std::int32_t AValue) {
  VELSetValue(*this, FVertretungseinschraenkung, AValue);
}

void TVELLehrer::SetMinWochentage(std::int32_t AValue) {
  VELSetValue(*this, FMinWochentage, AValue);
}

void TVELLehrer::SetMaxWochentage(std::int32_t AValue) {
  VELSetValue(*this, FMaxWochentage, AValue);
}

void TVELLehrer::SetTelefon(UStringView AValue) {
  VELSetText(*this, FTelefon, AValue);
}

void TVELLehrer::SetUsername(UStringView AValue) {
  VELSetText(*this, FUsername, AValue);
}

void TVELLehrer::Assign(const TTesselObject* AnObject) {
  if (AnObject == nullptr || !AnObject->Is<TVELLehrer>()) {
    return;
  }
  // The base part is copied first, then the teacher's own values through the setters. Since
  // SetSymbol notifies every time, assigning from a teacher reports at least one change even if
  // both are equal.
  inherited::Assign(AnObject);
  const auto* Source = static_cast<const TVELLehrer*>(AnObject);
  SetTeams(*Source->FTeams);
  SetAufsichten(*Source->FAufsichten);
  SetAustritt(Source->FAustritt);
  SetEintritt(Source->FEintritt);
  SetEmail(Source->FEmail);
  SetFaecher(*Source->FFaecher);
  SetGeschlecht(Source->FGeschlecht);
  SetGebDatum(Source->FGebDatum);
  // Copied through its accessors, not a field, and it has no row of its own in this class's table.
  SetKeineAufsicht(Source->KeineAufsicht());
  SetLehrerSoll(*Source->FLehrersoll);
  SetLehrertyp(Source->FLehrertyp);
  SetMaxAufsichtsAnzahl(Source->FMaxAufsichtsAnzahl);
  SetMaxAufsichtsDauer(Source->FMaxAufsichtsDauer);
  SetMaxSpringStdAnzahl(Source->FMaxSpringStdAnzahl);
  SetMaxStdAnzahl(Source->FMaxStdAnzahl);
  SetMinStdAnzahl(Source->FMinStdAnzahl);
  SetMittagspauseDauer(Source->FMittagspauseDauer);
  SetMittagspauseMaxStd(Source->FMittagspauseMaxStd);
  SetMittagspauseMinStd(Source->FMittagspauseMinStd);
  SetMittelname(Source->FMittelname);
  SetNachname(Source->FNachname);
  SetPersonalnummer(Source->FPersonalnummer);
  SetRaum(Source->FRaum);
  SetSchulnummer(Source->FSchulnummer);
  SetSymbol(Source->FSymbol.get());
  SetTelefon(Source->FTelefon);
  SetTitel(Source->FTitel);
  SetUsername(Source->FUsername);
  SetVertretungseinschraenkung(Source->FVertretungseinschraenkung);
  SetVorname(Source->FVorname);
  SetMaxWochentage(Source->FMaxWochentage);
  SetMinWochentage(Source->FMinWochentage);
}

UString TVELLehrer::GetDisplayName() const {
  // Built from Kuerzel alone, so changing the first name or surname does not alter the displayed
  // name.
  return Format(LoadResString(SVELLehrerDisplayName), {Kuerzel()});
}

// Serves both directions for a text whose present value acts as the default on reading. With "123"
// in the field, an entry without the element leaves "123", while one holding "456" replaces it.
// The field is written directly, without the setter.
void TVELLehrer::StoreKeptText(UString& AField, TTesselDataProperties& P, UStringView ATag) {
  if (P.IsReading()) {
    // A missing element keeps what the object holds.
    AField = P.Reader()->ReadString(ATag, AField);
  } else {
    P.Writer()->WriteString(ATag, AField, UStringView());
  }
}

// Static with an explicit Self, so that the row table can hold it as a plain function pointer
// while it still reaches the private field. The tag comes from the row, which keeps it in one
// place.
void TVELLehrer::StoreEmail(TVELLehrer& Self, TTesselDataProperties& P,
                            const TVELStoredRow<TVELLehrer>& Row) {
  StoreKeptText(Self.FEmail, P, Row.Tag);
}

void TVELLehrer::StoreTelefon(TVELLehrer& Self, TTesselDataProperties& P,
                              const TVELStoredRow<TVELLehrer>& Row) {
  StoreKeptText(Self.FTelefon, P, Row.Tag);
}

void TVELLehrer::StoreSymbol(TVELLehrer& Self, TTesselDataProperties& P,
                             const TVELStoredRow<TVELLehrer>& Row) {
  if (P.IsReading()) {
    // The present bitmap is moved into the reader and the field takes whatever comes back, so
    // FSymbol must not be used until the call has returned.
    Self.FSymbol =
        P.Reader()->ReadVclGraphic(Row.Tag, TBitmap::StaticClass(), std::move(Self.FSymbol));
  } else if (Self.FSymbol != nullptr ||
             dynamic_cast<TTesselDataObjectXMLWriter*>(P.Writer()) == nullptr) {
    // Without a symbol the XML form simply omits the element. Any other writer still gets the
    // call, with a null graphic, so that the entry is present there whether or not a symbol
    // exists.
    P.Writer()->WriteVclGraphic(Row.Tag, Self.FSymbol.get());
  }
}

void TVELLehrer::DefineDataProperties(TTesselDataProperties& P) {
  inherited::DefineDataProperties(P);
  using R = TVELStoredRows<TVELLehrer>;
  using M = TVELStoredMode;
  // Email, Phone and Symbol use hooks because they need their own handling on reading or writing;
  // the other rows name their field directly. Mind the similar supervision tags:
  // "MaxSupervisionsCount" is FMaxAufsichtsAnzahl, while "MaxSupervisions" is FMaxAufsichtsDauer.
  static constexpr TVELStoredRow<TVELLehrer> Rows[] = {
      R::DataList<&TVELLehrer::FTeams>(u"Groups"),
      R::DataList<&TVELLehrer::FAufsichten>(u"SupervisionList"),
      R::Date<&TVELLehrer::FAustritt>(u"Finish"),
      R::Date<&TVELLehrer::FEintritt>(u"Start"),
      R::Hook(u"Email", TVELValueKind::vkString, &TVELLehrer::StoreEmail),
      R::DataList<&TVELLehrer::FFaecher>(u"Subjects"),
      R::Byte<&TVELLehrer::FGeschlecht>(u"Gender", M::smRequired),
      R::Date<&TVELLehrer::FGebDatum>(u"DateOfBirth"),
      R::DataList<&TVELLehrer::FLehrersoll>(u"SetChanges"),
      R::DataObjectRef<&TVELLehrer::FLehrertyp>(u"TeacherType"),
      R::LongInt<&TVELLehrer::FMaxAufsichtsAnzahl>(u"MaxSupervisionsCount"),
      R::LongInt<&TVELLehrer::FMaxAufsichtsDauer>(u"MaxSupervisions"),
      R::LongInt<&TVELLehrer::FMaxSpringStdAnzahl>(u"MaxLeapLessonsCount"),
      R::LongInt<&TVELLehrer::FMaxStdAnzahl>(u"MaxLessonsCount"),
      R::LongInt<&TVELLehrer::FMinStdAnzahl>(u"MinHoursCount"),
      R::LongInt<&TVELLehrer::FMittagspauseDauer>(u"LengthOfLunchBreak"),
      R::LongInt<&TVELLehrer::FMittagspauseMaxStd>(u"LunchBreakMax"),
      R::LongInt<&TVELLehrer::FMittagspauseMinStd>(u"LunchBreakMin"),
      R::String<&TVELLehrer::FMittelname>(u"MiddleName"),
      R::String<&TVELLehrer::FNachname>(u"Surname"),
      R::String<&TVELLehrer::FPersonalnummer>(u"PersonalID"),
      R::DataObjectRef<&TVELLehrer::FRaum>(u"Room"),
      R::String<&TVELLehrer::FSchulnummer>(u"SchoolNumber"),
      R::Hook(u"Symbol", TVELValueKind::vkGraphic, &TVELLehrer::StoreSymbol),
      R::Hook(u"Phone", TVELValueKind::vkString, &TVELLehrer::StoreTelefon),
      R::String<&TVELLehrer::FTitel>(u"Title"),
      R::String<&TVELLehrer::FUsername>(u"Username"),
      R::LongInt<&TVELLehrer::FVertretungseinschraenkung>(u"Stand-InRestriction"),
      R::String<&TVELLehrer::FVorname>(u"FirstName"),
      R::LongInt<&TVELLehrer::FMaxWochentage>(u"MaxFreeWeekdays"),
      R::LongInt<&TVELLehrer::FMinWochentage>(u"Weekdays"),
  };
  VELStoreRows(*this, P, Rows);
}

void TVELLehrer::InitProperties() {
  inherited::InitProperties();
  // The lists must exist before any list setter, Assign or the row table is used. Teams and
  // supervisions are created with false, subject entries and FLehrersoll with true; keep that
  // difference when adding or moving a list.
  FTeams = TVELTeamsliste::Create(this, false);
  FAufsichten = TVELAufsichtsliste::Create(this, false);
  FFaecher = TVELLehrerfachliste::Create(this, true);
  FLehrersoll = TVELLehrerSollAenderungsListe::Create(this, true);
  FAustritt = 0;
  FEintritt = 0;
  FGebDatum = 0;
  FGeschlecht = TVELGeschlecht::gUnbekannt;
  FLehrertyp = nullptr;
  FRaum = nullptr;
  FSymbol.reset();
  FEmail.clear();
  FMittelname.clear();
  FNachname.clear();
  FPersonalnummer.clear();
  FSchulnummer.clear();
  FTitel.clear();
  FVorname.clear();
  FTelefon.clear();
  FUsername.clear();
  FMittagspauseDauer = 0;
  FMittagspauseMaxStd = 0;
  FMittagspauseMinStd = 0;
  FMaxSpringStdAnzahl = 0;
  FMaxStdAnzahl = 0;
  FMinStdAnzahl = 0;
  FMaxAufsichtsAnzahl = 0;
  FMaxAufsichtsDauer = 0;
  FVertretungseinschraenkung = 0;
  FMinWochentage = 0;
  FMaxWochentage = 0;
  // From here on come values that are reset but neither copied by Assign nor listed in the row
  // table, so a copied teacher does not receive them from its source.
  FSoll = 0;
  FIst = 0;
  AnrechenStdPositivJahr = 0;
  AnrechenStdNegativJahr = 0;
  AnrechenStdPositivMonat = 0;
  AnrechenStdNegativMonat = 0;
}

void TVELLehrer::FreeProperties() {
  // Runs first, while the teacher's lists and base part are still intact. The inherited call comes
  // last, mirroring InitProperties, where the base part is set up first.
  ReleaseReferences();
  FTeams.reset();
  FAufsichten.reset();
  FLehrersoll.reset();
  FFaecher.reset();
  FSymbol.reset();
  inherited::FreeProperties();
}

// --- TVELLehrerliste ------------------------------------------------------------------------

TVELLehrer* TVELLehrerliste::GetItem(std::int32_t Index) const {
  return VELCheckedItem<TVELLehrer>(TTesselDataList::GetItem(Index));
}

const TTesselDataClass& TVELLehrerliste::ItemDataClass() const noexcept {
  return TVELLehrer::StaticDataClass();
}

TVELLehrer* TVELLehrerliste::FindUser(UStringView AUserName, bool CaseSensitive,
                                      const TVELLehrer* ExcludeObject) const {
  // Handing over the Username getter tells the shared search which text to compare. Pass the
  // teacher being edited as ExcludeObject to learn whether someone else has the name; otherwise
  // its own entry could be the match.
  return FindItemOfUser(*this, &TVELLehrer::Username, AUserName, CaseSensitive, ExcludeObject);
}

UString TVELLehrerliste::GetListDisplayName() const {
  return u"Lehrerliste";
}

} // namespace velora
