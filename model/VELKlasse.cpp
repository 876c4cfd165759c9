/*
 * Holds the master data of a school class: references to other plan objects, limits for its
 * lessons, and two lists, one of owned block infos and one of referenced students. All setters but
 * those for the two lists go through the helpers VELSetValue and VELSetText, and Assign uses the
 * same setters, so a copy behaves like a series of single edits. InitProperties must run first,
 * since the list setters and Assign dereference lists created there. A single row table stores and
 * loads the values, and FreeProperties releases references before the lists go.
 */
#include "model/VELKlasse.h"

#include "foundation/TesselFormat.h"
#include "foundation/TesselText.h"
#include "model/VELGebaeude.h"
#include "model/VELLehrer.h"
#include "model/VELPeriode.h"
#include "model/VELRaum.h"
#include "model/VELSchluessel.h"
#include "model/VELSchueler.h"
#include "model/VELStundentafel.h"
#include "model/VELTeam.h"
#include "model/VELZeitraum.h"

namespace velora {

// --- TVELKlasse -------------------------------------------------------------------------------

void TVELKlasse::SetAssoziierteKlasse(TVELKlasse* AValue) {
  // Stores a bare pointer to another class, compared by identity. The class does not own what its
  // references name, and FreeProperties deletes none of them.
  VELSetValue(*this, FAssoziierteKlasse, AValue);
}

void TVELKlasse::SetGebaeude(TVELGebaeude* AValue) {
  VELSetValue(*this, FGebaeude, AValue);
}

void TVELKlasse::SetBildungsgang(TVELBildungsgang* AValue) {
  VELSetValue(*this, FBildungsgang, AValue);
}

void TVELKlasse::SetBlockInfos(const TTesselDataList& AList) {
  // The contents go into the list made by InitProperties; the list object itself is not exchanged.
  // That list was created as owner of its items, unlike the student list.
  FBlockInfos->Assign(&AList);
}

void TVELKlasse::SetFaktor(float AValue) {
  VELSetValue(*this, FFaktor, AValue);
}

void TVELKlasse::SetIntegrierteKlasse(TVELKlasse* AValue) {
  VELSetValue(*this, FIntegrierteKlasse, AValue);
}

void TVELKlasse::SetJahressummen(bool AValue) {
  VELSetValue(*this, FJahressummen, AValue);
}

void TVELKlasse::SetKlassenmerkmal(TVELKlassenmerkmal* AValue) {
  VELSetValue(*this, FKlassenmerkmal, AValue);
}

void TVELKlasse::SetKursmerkmal(TVELVeranstaltungsmerkmal* AValue) {
  VELSetValue(*this, FKursmerkmal, AValue);
}

void TVELKlasse::SetLehrer1(TVELLehrer* AValue) {
  VELSetValue(*this, FLehrer1, AValue);
}

void TVELKlasse::SetLehrer2(TVELLehrer* AValue) {
  VELSetValue(*this, FLehrer2, AValue);
}

void TVELKlasse::SetMaxStdAnzahl(std::int32_t AValue) {
  VELSetValue(*this, FMaxStdAnzahl, AValue);
}

void TVELKlasse::SetMaxSpringStdAnzahl(std::int32_t AValue) {
  VELSetValue(*this, FMaxSpringStdAnzahl, AValue);
}

void TVELKlasse::SetAttribute(UStringView AValue) {
  VELSetText(*this, FAttribute, AValue);
}

void TVELKlasse::SetMinStdAnzahl(std::int32_t AValue) {
  VELSetValue(*this, FMinStdAnzahl, AValue);
}

void TVELKlasse::SetMittagspauseDauer(std::int32_t AValue) {
  VELSetValue(*this, FMittagspauseDauer, AValue);
}

void TVELKlasse::SetMittagspauseMaxStd(std::int32_t AValue) {
  VELSetValue(*this, FMittagspauseMaxStd, AValue);
}

void TVELKlasse::SetMittagspauseMinStd(std::int32_t AValue) {
  VELSetValue(*this, FMittagspauseMinStd, AValue);
}

void TVELKlasse::SetModus(TVELKlassenmodus AValue) {
  VELSetValue(*this, FModus, AValue);
}

void TVELKlasse::SetPeriode(TVELPeriode* AValue) {
  VELSetValue(*this, FPeriode, AValue);
}

void TVELKlasse::SetRaum(TVELRaum* AValue) {
  VELSetValue(*this, FRaum, AValue);
}

void TVELKlasse::SetSchueler(const TTesselDataList& AList) {
  // Also fills the existing list, but this one was created without ownership, so it refers to
  // students that live elsewhere and must outlive their place here.
  FSchueler->Assign(&AList);
}

void TVELKlasse::SetSchuelerAnzahl(std::int32_t AValue) {
  // A number of its own, not derived from FSchueler: filling the student list does not update it
  // here, and a count can be kept without any students listed.
  VELSetValue(*this, FSchuelerAnzahl, AValue);
}

void TVELKlasse::SetSchulform(TVELSchulform* AValue) {
  VELSetValue(*this, FSchulform, AValue);
}

void TVELKlasse::SetSchulnummer(UStringView AValue) {
  VELSetText(*this, FSchulnummer, AValue);
}

void TVELKlasse::SetSchulstelle(TVELSchulstelle* AValue) {
  VELSetValue(*this, FSchulstelle, AValue);
}

void TVELKlasse::SetStufe(TVELKlassenstufe AValue) {
  VELSetValue(*this, FStufe, AValue);
}

void TVELKlasse::SetStundentafel(TVELStundentafel* AValue) {
  VELSetValue(*this, FStundentafel, AValue);
}

void TVELKlasse::SetTagesabstand(TVELTagesabstand AValue) {
  VELSetValue(*this, FTagesabstand, AValue);
}

void TVELKlasse::SetTeam(TVELTeam* AValue) {
  VELSetValue(*this, FTeam, AValue);
}

void TVELKlasse::SetUsername(UStringView AValue) {
  VELSetText(*this, FUsername, AValue);
}

void TVELKlasse::SetWochentage(std::int32_t AValue) {
  VELSetValue(*this, FWochentage, AValue);
}

void TVELKlasse::SetStartJahr(std::int32_t AValue) {
  // The start year is kept in FJahr and stored as "ALevelStartYear", so a search for the setter's
  // name will not lead to the field or the tag.
  VELSetValue(*this, FJahr, AValue);
}

void TVELKlasse::SetHalbjahr(std::int32_t AValue) {
  VELSetValue(*this, FHalbjahr, AValue);
}

void TVELKlasse::SetDauer(std::int32_t AValue) {
  VELSetValue(*this, FDauer, AValue);
}

void TVELKlasse::SetFachwahlskript(UStringView AValue) {
  VELSetText(*this, FFachwahlskript, AValue);
}

void TVELKlasse::SetVerordnungstyp(UStringView AValue) {
  VELSetText(*this, FVerordnungstyp, AValue);
}

void TVELKlasse::SetZeitraumStart(TVELDate AValue) {
  VELSetValue(*this, FZeitraumStart, AValue);
}

void TVELKlasse::SetZeitraumEnde(TVELDate AValue) {
  VELSetValue(*this, FZeitraumEnde, AValue);
}

void TVELKlasse::SetZeitraum(TVELZeitraum* AValue) {
  // Stores the reference alone. The dates in FZeitraumStart and FZeitraumEnde are separate values
  // that this setter does not fill in, which is why Assign and the stored rows handle all three.
  VELSetValue(*this, FZeitraum, AValue);
}

void TVELKlasse::Assign(const TTesselObject* AnObject) {
  // Anything but a class is refused before the inherited part is copied, so a wrong source cannot
  // leave a half-copied object.
  if (AnObject == nullptr || !AnObject->Is<TVELKlasse>()) {
    return;
  }
  inherited::Assign(AnObject);
  const auto* Source = static_cast<const TVELKlasse*>(AnObject);
  // From here on each value passes through its setter. References are copied as pointers, so
  // afterwards both classes name the same team, teachers and rooms. A field added to the class
  // needs a line here as well as a row in DefineDataProperties and a default in InitProperties.
  SetTeam(Source->FTeam);
  SetAssoziierteKlasse(Source->FAssoziierteKlasse);
  SetAttribute(Source->FAttribute);
  SetBildungsgang(Source->FBildungsgang);
  SetDauer(Source->FDauer);
  SetFachwahlskript(Source->FFachwahlskript);
  SetFaktor(Source->FFaktor);
  SetStartJahr(Source->FJahr);
  SetHalbjahr(Source->FHalbjahr);
  SetGebaeude(Source->FGebaeude);
  // Dereferences the source's list, so the source must be past InitProperties and not yet past
  // FreeProperties; the same holds for the students below.
  SetBlockInfos(*Source->FBlockInfos);
  SetIntegrierteKlasse(Source->FIntegrierteKlasse);
  SetKlassenmerkmal(Source->FKlassenmerkmal);
  SetKursmerkmal(Source->FKursmerkmal);
  SetJahressummen(Source->FJahressummen);
  SetLehrer1(Source->FLehrer1);
  SetLehrer2(Source->FLehrer2);
  SetMittagspauseDauer(Source->FMittagspauseDauer);
  SetMittagspauseMaxStd(Source->FMittagspauseMaxStd);
  SetMittagspauseMinStd(Source->FMittagspauseMinStd);
  SetMaxSpringStdAnzahl(Source->FMaxSpringStdAnzahl);
  SetMaxStdAnzahl(Source->FMaxStdAnzahl);
  SetMinStdAnzahl(Source->FMinStdAnzahl);
  SetModus(Source->FModus);
  SetPeriode(Source->FPeriode);
  SetRaum(Source->FRaum);
  SetSchueler(*Source->FSchueler);
  // Copied separately, because the count does not follow from the student list copied just before.
  SetSchuelerAnzahl(Source->FSchuelerAnzahl);
  SetSchulform(Source->FSchulform);
  SetSchulnummer(Source->FSchulnummer);
  SetSchulstelle(Source->FSchulstelle);
  SetStufe(Source->FStufe);
  SetStundentafel(Source->FStundentafel);
  SetTagesabstand(Source->FTagesabstand);
  SetVerordnungstyp(Source->FVerordnungstyp);
  SetUsername(Source->FUsername);
  SetWochentage(Source->FWochentage);
  SetZeitraum(Source->FZeitraum);
  SetZeitraumStart(Source->FZeitraumStart);
  SetZeitraumEnde(Source->FZeitraumEnde);
}

UString TVELKlasse::GetDisplayName() const {
  // The short name fills the single placeholder of the resource text, so a replacement text has to
  // keep exactly that one.
  return Format(LoadResString(SVELKlasseDisplayName), {Kuerzel()});
}

void TVELKlasse::StoreBildungsgangAgain(TVELKlasse& Self, TTesselDataProperties& P,
                                        const TVELStoredRow<TVELKlasse>& Row) {
  // The same field under the same tag a second time: the XML reader finds
  // the first element again, the binary form has a second value in place.
  P.DataObjectRef(Row.Tag, Self.FBildungsgang);
}

void TVELKlasse::DefineDataProperties(TTesselDataProperties& P) {
  inherited::DefineDataProperties(P);
  using R = TVELStoredRows<TVELKlasse>;
  // For rows whose usual value is not zero or empty. A factor of 1.0 is left out on writing, and a
  // missing "Factor" reads as 1.0, while 0.5 is written. Changing such a default would therefore
  // change the meaning of forms already stored without the element.
  constexpr TVELStoredMode UnlessDefault = TVELStoredMode::smUnlessDefault;
  // The order of the rows is part of the binary form, where the repeated
  // "ProfessionalTrainingCourse" has a value at its own place after "Building". Moving or dropping
  // a row, the repeated one included, would put later values out of step with forms already
  // written.
  static constexpr TVELStoredRow<TVELKlasse> Rows[] = {
      R::Boolean<&TVELKlasse::FJahressummen>(u"AnnualTotals"),
      R::DataObjectRef<&TVELKlasse::FAssoziierteKlasse>(u"AssociatedClass"),
      R::String<&TVELKlasse::FAttribute>(u"Attributes"),
      R::DataObjectRef<&TVELKlasse::FBildungsgang>(u"ProfessionalTrainingCourse"),
      R::LongInt<&TVELKlasse::FDauer>(u"Duration"),
      R::String<&TVELKlasse::FFachwahlskript>(u"ALevelScript"),
      R::Single<&TVELKlasse::FFaktor>(u"Factor", UnlessDefault, 1.0f),
      R::LongInt<&TVELKlasse::FJahr>(u"ALevelStartYear"),
      R::LongInt<&TVELKlasse::FHalbjahr>(u"ALevelSemester"),
      R::DataObjectRef<&TVELKlasse::FGebaeude>(u"Building"),
      R::Hook(u"ProfessionalTrainingCourse", TVELValueKind::vkDataObjectRef,
              &TVELKlasse::StoreBildungsgangAgain),
      R::DataList<&TVELKlasse::FBlockInfos>(u"BlockInfos"),
      R::DataObjectRef<&TVELKlasse::FKlassenmerkmal>(u"ClassFeature"),
      R::DataObjectRef<&TVELKlasse::FKursmerkmal>(u"EventFeature"),
      R::DataObjectRef<&TVELKlasse::FTeam>(u"Group"),
      R::DataObjectRef<&TVELKlasse::FIntegrierteKlasse>(u"IntegratedClass"),
      // The signed byte as a 32-bit value; read back into the byte.
      R::LongInt<&TVELKlasse::FStufe>(u"Level", UnlessDefault, VELKeineStufe),
      R::LongInt<&TVELKlasse::FMittagspauseDauer>(u"LengthOfLunchBreak"),
      R::LongInt<&TVELKlasse::FMittagspauseMaxStd>(u"LunchBreakMax"),
      R::LongInt<&TVELKlasse::FMittagspauseMinStd>(u"LunchBreakMin"),
      R::LongInt<&TVELKlasse::FMaxSpringStdAnzahl>(u"MaxLeapLessonsCount"),
      R::LongInt<&TVELKlasse::FMaxStdAnzahl>(u"MaxLessonsCount"),
      R::LongInt<&TVELKlasse::FMinStdAnzahl>(u"MinHoursCount"),
      R::Byte<&TVELKlasse::FModus>(u"ClassMode"),
      R::DataObjectRef<&TVELKlasse::FPeriode>(u"Period"),
      R::DataObjectRef<&TVELKlasse::FRaum>(u"Room"),
      R::DataObjectRef<&TVELKlasse::FSchulform>(u"SchoolType"),
      R::String<&TVELKlasse::FSchulnummer>(u"SchoolNumber"),
      R::DataObjectRef<&TVELKlasse::FSchulstelle>(u"SchoolSite"),
      R::DataList<&TVELKlasse::FSchueler>(u"Students"),
      R::LongInt<&TVELKlasse::FSchuelerAnzahl>(u"StudentsCount"),
      R::DataObjectRef<&TVELKlasse::FStundentafel>(u"LessonsTable"),
      R::LongInt<&TVELKlasse::FTagesabstand>(u"WorkdaysBetween"),
      R::DataObjectRef<&TVELKlasse::FLehrer1>(u"Teacher1"),
      R::DataObjectRef<&TVELKlasse::FLehrer2>(u"Teacher2"),
      R::String<&TVELKlasse::FVerordnungstyp>(u"Verordnungstyp"),
      R::String<&TVELKlasse::FUsername>(u"Username"),
      R::LongInt<&TVELKlasse::FWochentage>(u"Weekdays"),
      R::DataObjectRef<&TVELKlasse::FZeitraum>(u"TimeWindow"),
      R::Date<&TVELKlasse::FZeitraumStart>(u"ValidFrom"),
      R::Date<&TVELKlasse::FZeitraumEnde>(u"ValidTo"),
  };
  // One call for both directions: P decides whether the rows read into the fields or write from
  // them.
  VELStoreRows(*this, P, Rows);
}

void TVELKlasse::InitProperties() {
  // The base part is set up first. The assignments below bypass the setters, so no Change is
  // raised while the object is still being built.
  inherited::InitProperties();
  // The references start as null, which the setters compare against: giving null to a fresh class
  // is then no difference.
  FTeam = nullptr;
  FAssoziierteKlasse = nullptr;
  FGebaeude = nullptr;
  FBildungsgang = nullptr;
  FIntegrierteKlasse = nullptr;
  FKlassenmerkmal = nullptr;
  FKursmerkmal = nullptr;
  FLehrer1 = nullptr;
  FLehrer2 = nullptr;
  FPeriode = nullptr;
  FRaum = nullptr;
  FSchulform = nullptr;
  FSchulstelle = nullptr;
  FStundentafel = nullptr;
  FZeitraum = nullptr;
  FTagesabstand = TVELTagesabstand::velDefault;
  // Created with this class as owner of the list, and with the list owning its items (true), so
  // the block infos are freed along with it.
  FBlockInfos = TVELBlockInfoListe::Create(this, true);
  FFachwahlskript.clear();
  FVerordnungstyp.clear();
  FAttribute.clear();
  FSchulnummer.clear();
  FUsername.clear();
  // Matches the default of the "Factor" row, so an untouched class writes no factor. The two
  // values have to be changed together.
  FFaktor = 1.0f;
  FJahr = 0;
  FHalbjahr = 0;
  FDauer = 0;
  FSchuelerAnzahl = 0;
  FWochentage = 0;
  FMaxStdAnzahl = 0;
  FMaxSpringStdAnzahl = 0;
  FMinStdAnzahl = 0;
  FMittagspauseDauer = 0;
  FMittagspauseMaxStd = 0;
  FMittagspauseMinStd = 0;
  FJahressummen = false;
  FModus = TVELKlassenmodus::cmClass;
  // Here false means that the list merely refers to the students; dropping the class must not
  // delete them.
  FSchueler = TVELSchuelerliste::Create(this, false);
  // Zero would not do as the resting value: the "Level" row names VELKeineStufe as its default, so
  // a class without a level is stored without the element.
  FStufe = VELKeineStufe;
  FZeitraumStart = 0;
  FZeitraumEnde = 0;
}

void TVELKlasse::FreeProperties() {
  // Runs first, while both lists and the base part still exist, so the clean-up meets a complete
  // class.
  ReleaseReferences();
  FBlockInfos.reset();
  // Lets go of the list alone; the students in it are not owned and live on, whereas the reset
  // above takes the block infos with it.
  FSchueler.reset();
  inherited::FreeProperties();
}

// --- TVELKlassenliste -------------------------------------------------------------------------

TVELKlasse* TVELKlassenliste::GetItem(std::int32_t Index) const {
  // Names the base method explicitly, since a plain GetItem would call this override again. The
  // helper then checks the item's class before handing it out typed.
  return VELCheckedItem<TVELKlasse>(TTesselDataList::GetItem(Index));
}

const TTesselDataClass& TVELKlassenliste::ItemDataClass() const noexcept {
  return TVELKlasse::StaticDataClass();
}

TVELKlasse* TVELKlassenliste::FindUser(UStringView AUserName, bool CaseSensitive,
                                       const TVELKlasse* ExcludeObject) const {
  // The search itself is shared: the pointer to the Username accessor tells it which text to
  // compare. ExcludeObject lets a caller ask whether another class already uses a name, without
  // the one being edited counting as a match.
  return FindItemOfUser(*this, &TVELKlasse::Username, AUserName, CaseSensitive, ExcludeObject);
}

UString TVELKlassenliste::GetListDisplayName() const {
  return u"Klassenliste";
}

} // namespace velora
