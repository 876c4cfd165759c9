// The change, state and day information texts of plan entries; they ask the
// change and absence look-ups.
#include "model/VELPlaneintragTexte.h"

#include "foundation/TesselFormat.h"
#include "foundation/TesselStrUtils.h"
#include "model/VELAenderungssuche.h"
#include "model/VELDatumstexte.h"
#include "model/VELEinstellungen.h"
#include "model/VELFehlzeit.h"
#include "model/VELNachschlagen.h"
#include "model/VELPlan.h"
#include "model/VELPlaneintrag.h"
#include "model/VELTexte.h"
#include "model/VELVeranstaltung.h"
#include "model/VELVertretung.h"
#include "model/VELZeitfunktionen.h"
#include "model/VELZeitrahmen.h"

namespace velora {

namespace {

using VM = TVELVertretungsmerkmal;
using VA = TVELFehlstellengrund;

// Looks the text up on each call and keeps no copy, so two texts compared with each other, as in
// StatusText, both come from the same kind of look-up.
UString Res(const TResString& AText) {
  return LoadResString(AText);
}

// A text from the language file with one "%s": filled through the checked
// Format, so a translated pattern with other placeholders raises the
// conversion error instead of reading what is not there.
UString Fill(const TResString& APattern, UStringView AValue) {
  return Format(LoadResString(APattern), {AValue});
}

// The time description of a moved or exchanged lesson starting at AD: the
// plan date with the first period, and "-" and the last period when the
// lesson ends in a later row.
UString ZeitText(const TVELPlan& APlan, const TVELPlaneintrag& AEntry,
                 const TVELPlanobjekt* AnObject, const TVELVertretung& V, TVELDateTime AD) {
  // The length comes from the lesson on the other side of the move when there is one, else from
  // the change's own lesson. Only a change with neither falls back to its own Start and Ende.
  const TVELTermin* const Lesson = V.NeuerTermin() != nullptr ? V.NeuerTermin() : V.Termin();
  TVELDateTime Length = 0;
  if (Lesson != nullptr) {
    Length = Lesson->Ende() - Lesson->Start();
    const TVELDateTime EntryLength = AEntry.Finish() - AEntry.Start();
    // A cell may show just part of a lesson, so the shorter length counts. With a lesson of 90
    // minutes, a cell of 45 and AD at 10:00, the described span ends at 10:45, not 11:30.
    if (EntryLength < Length) {
      Length = EntryLength;
    }
  } else {
    Length = V.Ende() - V.Start();
  }
  const TVELDateTime Ende = AD + Length;
  UString Result = FormatPlanDatum(APlan, false, false, AD);
  // Row numbers mean something only within one frame, so first and last row are both looked up in
  // the frame chosen here: the object's, else that of the entry's lesson, else the plan's default.
  const TVELZeitrahmen* Frame = AnObject != nullptr ? AnObject->Timeframe() : nullptr;
  if (Frame == nullptr && AEntry.Termin() != nullptr) {
    Frame = GetTerminZeitrahmen(AEntry.Termin());
  }
  if (Frame == nullptr) {
    Frame = APlan.DefaultZeitrahmen();
  }
  // Times count in days, so a minute is 1/1440. The end is looked up one minute early to stay
  // inside the lesson: 10:45 is searched as 10:44 and cannot count for a period that begins at
  // 10:45.
  constexpr TVELDateTime OneMinute = 1.0 / (24 * 60);
  const std::int32_t LastRow = GetTimeFrameRowForEnd(Frame, Ende - OneMinute);
  // A lesson that ends in its first row gets no range. Row 0 can never be a later row than the
  // start, and a negative result names no row, so both are left out as well.
  if (LastRow > 0 && LastRow != GetTimeFrameRow(Frame, AD)) {
    Result += u"-" + GetTimeFrameRowNameByIndex(Frame, LastRow);
  }
  return Result;
}

// "Fehlend: " and the codes of the entry's missing classes, teachers and
// rooms; empty when nothing is missing.
UString FehlendText(const TVELPlaneintrag& AEntry) {
  UString Codes = GetListText(AEntry.FehlendeKlassen(), 1);
  Codes = JoinNonEmpty(Codes, GetListText(AEntry.FehlendeLehrer(), 1), ListSeparator());
  Codes = JoinNonEmpty(Codes, GetListText(AEntry.FehlendeRaeume(), 1), ListSeparator());
  return Codes.empty() ? UString() : Fill(SVELAenderungFehlend, Codes);
}

// True when the list holds an object of AClass or of a class derived from it; nil items are passed
// over and an empty list gives false.
bool HoldsObjectOf(const TTesselDataList& AList, const TTesselClass& AClass) {
  for (std::int32_t I = 0; I < AList.Count(); ++I) {
    const TTesselDataObject* const Item = AList.GetItem(I);
    if (Item != nullptr && Item->InheritsFrom(AClass)) {
      return true;
    }
  }
  return false;
}

// Any status other than these three counts as still open for a vacancy without lesson, which then
// shows only the vacancy caption.
bool IsErledigt(TVELAenderungsStatus AStatus) {
  return AStatus == TVELAenderungsStatus::aeFinished ||
         AStatus == TVELAenderungsStatus::aePublished || AStatus == TVELAenderungsStatus::aeClosed;
}

// Long: APattern filled with the time text; short: AShort.
UString LangKurz(bool AKurz, const TResString& APattern, const TResString& AShort,
                 const TVELPlan& APlan, const TVELPlaneintrag& AEntry,
                 const TVELPlanobjekt* AnObject, const TVELVertretung& V, TVELDateTime AD) {
  // The short form returns before the time text is built, so the entry, the object, V and AD
  // matter for the long form only.
  if (AKurz) {
    return Res(AShort);
  }
  return Fill(APattern, ZeitText(APlan, AEntry, AnObject, V, AD));
}

// The checks run from the most specific state to the most general and the first match wins, so
// their order is part of the result. A change with both a cancellation key and an exchange reason
// shows the key. Moving a branch changes the texts of changes that match more than one.
UString VertretungText(const TVELPlan& APlan, const TVELPlaneintrag& AEntry,
                       const TVELPlanobjekt* AnObject, bool AKurz, bool ANamen,
                       const TVELVertretung& V) {
  const bool HasLesson = V.Termin() != nullptr;
  const VM Merkmal = V.Vertretungsmerkmal();
  const VA Grund = V.Fehlstellengrund();
  const TVELDateTime NewDate = V.NeuesTerminDatum();
  // A cancellation key overrides all reasons and characteristics below, but only for a change with
  // a lesson. ANamen picks the key's full designation instead of its code.
  if (HasLesson && V.Vertretungsentfall() != nullptr) {
    return ANamen ? GetSchluesselBezeichnung(V.Vertretungsentfall())
                  : GetSchluesselKuerzel(V.Vertretungsentfall());
  }
  if (HasLesson && Merkmal == VM::vmFaelltAus) {
    return Res(SVELVertretungsmerkmalFaelltAus);
  }
  // A vacancy without lesson is settled completely in this block, as every path returns. Once it
  // is finished, published or closed, the characteristic decides the text; AKurz has no effect
  // here.
  if (!HasLesson && Grund == VA::vaFehlstelle) {
    if (!IsErledigt(V.Status())) {
      return Res(SVELLueckeFehlstelle);
    }
    switch (Merkmal) {
    case VM::vmVorgezogen:
      return Fill(SVELAenderungVonVerschoben, ZeitText(APlan, AEntry, AnObject, V, NewDate));
    case VM::vmWeggezogen:
      return Fill(SVELAenderungAufGetauscht, ZeitText(APlan, AEntry, AnObject, V, NewDate));
    // A finished vacancy without a characteristic reads the same as an open one.
    case VM::vmKein:
      return Res(SVELLueckeFehlstelle);
    default:
      return Res(SVELVertretungsmerkmalZusaetzlich);
    }
  }
  // Only an open release is named here, followed by the codes of what V lists as missing. One that
  // is no longer open runs on to the checks below and is described by what was done about it.
  if (HasLesson && Grund == VA::vaFreigestellt && IsOffeneAenderung(&V)) {
    return JoinNonEmpty(Res(SVELLueckeFreigestellt), GetListText(V.Fehlend(), 1), u": ");
  }
  // An exchange needs no lesson on V. Only vmWeggezogen gets the wording for the place given away;
  // every other characteristic gets the one for an exchange partner.
  if (Grund == VA::vaTausch) {
    if (Merkmal == VM::vmWeggezogen) {
      return LangKurz(AKurz, SVELAenderungAufGetauscht, SVELAenderungAnstatt, APlan, AEntry,
                      AnObject, V, NewDate);
    }
    return LangKurz(AKurz, SVELAenderungGetauschtMit, SVELAenderungGetauscht, APlan, AEntry,
                    AnObject, V, NewDate);
  }
  // This branch describes the time from V's own Start, while the neighbouring branches start from
  // NeuesTerminDatum. Swapping the two would name the other end of the move.
  if (HasLesson && Grund == VA::vaVerschoben) {
    return LangKurz(AKurz, SVELAenderungVonVerschoben, SVELLueckeVerschoben, APlan, AEntry,
                    AnObject, V, V.Start());
  }
  if (HasLesson && Grund == VA::vaWeggezogen) {
    return LangKurz(AKurz, SVELAenderungAufVerschoben, SVELLueckeWeggezogen, APlan, AEntry,
                    AnObject, V, NewDate);
  }
  // With neither the teacher nor the room flag set there is nothing to name as exchanged, and the
  // change falls through to the characteristics below.
  if (HasLesson && Grund == VA::vaLehrerRaumTausch &&
      (V.TauschTerminLehrer() || V.TauschTerminRaum())) {
    const bool Both = V.TauschTerminLehrer() && V.TauschTerminRaum();
    // The three-way choice tests both flags first, since a change that swaps teacher and room
    // would otherwise be reported as a teacher swap alone.
    const TResString& Long = Both                     ? SVELAenderungLehrerRaumtauschMit
                             : V.TauschTerminLehrer() ? SVELAenderungLehrertauschMit
                                                      : SVELAenderungRaumtauschMit;
    const TResString& Short = Both                     ? SVELLueckeLehrerRaumTausch
                              : V.TauschTerminLehrer() ? SVELAenderungLehrerTausch
                                                       : SVELAenderungRaumTausch;
    if (AKurz) {
      return Res(Short);
    }
    // These captions are joined by blanks and not filled through a placeholder: caption, time
    // text, then the subject text of the lesson exchanged with.
    return Res(Long) + u" " + ZeitText(APlan, AEntry, AnObject, V, NewDate) + u" " +
           GetTerminFachText(V.NeuerTermin(), true);
  }
  // Reached for a brought-forward lesson whose reason did not already decide the text above. It
  // needs the other lesson but not one of its own.
  if (Merkmal == VM::vmVorgezogen && V.NeuerTermin() != nullptr) {
    return LangKurz(AKurz, SVELAenderungVonVerschoben, SVELLueckeVerschoben, APlan, AEntry,
                    AnObject, V, NewDate);
  }
  if (HasLesson && Merkmal == VM::vmKlasseFehlt) {
    // The cast gives nil both for a change without absence and for an absence of another kind;
    // either way the class wording is used. Only a class absence tied to a course gets the course
    // wording.
    const auto* const ClassAbsence = dynamic_cast<const TVELKlassenfehlzeit*>(V.Fehlzeit());
    return ClassAbsence != nullptr && ClassAbsence->Kurs() != nullptr ? Res(SVELAenderungKursFehlt)
                                                                      : Res(SVELLueckeKlasseFehlt);
  }
  if (HasLesson && Merkmal == VM::vmKlasseFrei) {
    return Res(SVELVertretungsmerkmalKlasseFrei);
  }
  if (HasLesson && Merkmal == VM::vmEntfaellt) {
    return Res(SVELAenderungKeineVertretung);
  }
  // The text depends on who is looking: the same change can read as substituted in the plan of the
  // missing teacher and as additional in the plan of the teacher who steps in. Without a plan
  // object only the contents of the change decide.
  if (Merkmal == VM::vmAenderung) {
    if (AnObject != nullptr && IsFehlendesObjekt(AnObject, &V)) {
      return Res(SVELAenderungVertreten);
    }
    if (AnObject != nullptr && AnObject->Is<TVELLehrer>() && IsObjektInAenderung(AnObject, &V)) {
      return Res(SVELVertretungsmerkmalZusaetzlich);
    }
    // Nothing is brought in, so either the subject alone changed or the name of the reason has to
    // serve as text.
    if (V.Neu().Count() == 0) {
      return V.NeuesFach() != nullptr ? Res(SVELAenderungFachaenderung)
                                      : GetFehlstellengrundName(static_cast<std::uint8_t>(Grund));
    }
    // Teachers are tested before rooms, so a change that brings in both is shown as a substitution
    // and not as a room change.
    if (HoldsObjectOf(V.Neu(), TVELLehrer::StaticClass())) {
      return Res(SVELAenderungVertreten);
    }
    if (HoldsObjectOf(V.Neu(), TVELRaum::StaticClass())) {
      return Res(SVELTitelRaumaenderung);
    }
    return FehlendText(AEntry);
  }
  if (HasLesson && V.Vertretungslehrermerkmal() == TVELVertretungslehrermerkmal::vlmZusaetzlich &&
      Grund == VA::vaKein) {
    return Res(SVELAenderungZusatzlehrer);
  }
  // This may be empty, and callers have to expect that: StatusText uses an empty result as the
  // sign that the cell may need its replacement text.
  return FehlendText(AEntry);
}

// Without a new subject the free text of Information is all there is to show, even when it is
// empty. The absence behind the lesson is examined only while the status is open; afterwards the
// plain title is used.
UString ZusatzunterrichtText(const TVELZusatzunterricht& AnExtra) {
  if (AnExtra.NeuesFach() == nullptr) {
    return AnExtra.Information();
  }
  if (AnExtra.Vertretungsentfall() != nullptr) {
    return GetSchluesselKuerzel(AnExtra.Vertretungsentfall());
  }
  if (AnExtra.Status() != TVELAenderungsStatus::aeOpen) {
    return Res(SVELTitelZusatzunterricht);
  }
  const TVELFehlzeit* const Absence = AnExtra.Fehlzeit();
  if (const auto* const Teacher = dynamic_cast<const TVELLehrerfehlzeit*>(Absence)) {
    return Fill(SVELAenderungFehlend, GetKuerzel(Teacher->Lehrer()));
  }
  if (const auto* const Room = dynamic_cast<const TVELRaumfehlzeit*>(Absence)) {
    return Room->NichtVerfuegbar() ? Res(SVELLueckeRaumNichtVerfuegbar)
                                   : Res(SVELTitelRaumaenderung);
  }
  if (const auto* const Class = dynamic_cast<const TVELKlassenfehlzeit*>(Absence)) {
    return Fill(SVELAenderungFehlend, GetKuerzel(Class->Klasse()));
  }
  return Res(SVELTitelZusatzunterricht);
}

// A teacher already entered outranks a cancellation key, and the key outranks the conflict flag.
// Only when none of them is set is the supervision shown as uncovered.
UString AufsichtsVertretungText(const TVELAufsichtsVertretung& AChange) {
  if (AChange.Lehrer() != nullptr) {
    return Res(SVELAenderungAufsichtGeaendert);
  }
  if (AChange.Vertretungsentfall() != nullptr) {
    return GetSchluesselKuerzel(AChange.Vertretungsentfall());
  }
  if (AChange.Konflikt()) {
    return Res(SVELAenderungKeineVertretung);
  }
  return Res(SVELAenderungAufsichtFehlt);
}

// The outcome comes before the cause: a replacement room, then a cancellation key, then the
// dropped replacement. Only a change without any of these is explained by the unavailable room or
// the absent classes.
UString RaumaenderungText(const TVELRaumaenderung& AChange) {
  if (AChange.Raum() != nullptr) {
    return Res(SVELTitelRaumaenderung);
  }
  if (AChange.Vertretungsentfall() != nullptr) {
    return GetSchluesselKuerzel(AChange.Vertretungsentfall());
  }
  if (AChange.Entfaellt()) {
    return Res(SVELAenderungErsatzraumEntfaellt);
  }
  if (const auto* const Room = dynamic_cast<const TVELRaumfehlzeit*>(AChange.Fehlzeit());
      Room != nullptr && Room->NichtVerfuegbar()) {
    return Res(SVELLueckeRaumNichtVerfuegbar);
  }
  if (IsAenderungKlassenAbwesend(&AChange)) {
    return Res(SVELVertretungsmerkmalFaelltAus);
  }
  return Res(SVELAenderungRaumFehlt);
}

// The state text; AGeaendert stands where a changed cell whose classes are
// all absent has no text of its own.
UString StatusText(const TVELPlan& APlan, const TVELPlaneintrag& AEntry,
                   const TVELPlanobjekt* AnObject, bool ANamen, bool AOhneGrund,
                   const UString& AGeaendert) {
  // Without a change the result is empty at once, so a cell that merely has an absence gets no
  // reason prefix either.
  const TVELAenderung* const Change = AEntry.Aenderung();
  if (Change == nullptr) {
    return {};
  }
  // The long form is always requested, so moved and exchanged lessons carry their times in both
  // state texts.
  UString Result = GetAenderungText(APlan, AEntry, AnObject, false, ANamen);
  // An open caption says little when all classes are away, so it is replaced just like an empty
  // text. For the substitution list AGeaendert is empty, which removes the open caption
  // altogether.
  if ((Result.empty() || Result == Res(SVELStatusOffen)) && AEntry.Geaendert() &&
      AEntry.KlasseFehlt()) {
    Result = AGeaendert;
  }
  const TVELEinstellungen& Settings = APlan.Einstellungen();
  const auto* const Absence = dynamic_cast<const TVELLehrerfehlzeit*>(Change->Fehlzeit());
  // Only teacher absences are prefixed, and only if the settings ask for it and the caller allows
  // it. Under paAbsent the general word for absent stands in, so the actual reason does not appear
  // in the plan.
  if (Settings.FehlgrundInCaption() && !AOhneGrund && Absence != nullptr) {
    if (Settings.FehlgruendeAnzeigen() == TVELPublishAbsences::paAbsent) {
      Result = JoinNonEmpty(Res(SVELStatusAbwesend), Result, u": ");
    } else {
      Result = JoinNonEmpty(GetFehlzeitText(Absence, false), Result, u": ");
    }
  }
  return Result;
}

// The period range of an absence in the object's frame: one row "(n)", the
// whole day "(ganztags)", else "(first-last)"; nothing for a frame without
// rows.
UString StundenText(const TVELPlanobjekt& AnObject, const TVELFehlzeit& AnAbsence,
                    TVELDateTime AStart, TVELDateTime AEnde) {
  const TVELZeitrahmen* const Frame = AnObject.Timeframe();
  const std::int32_t RowCount = Frame != nullptr ? Frame->Zeilen().Count() : 0;
  if (RowCount == 0) {
    return {};
  }
  // An absence that began before the span's first day, or has no time of day, counts from the
  // first row. Its start time is used only when it falls within the span: for a span of Tuesday,
  // an absence since Monday 10:00 starts at row 0.
  const std::int32_t First =
      VELDateOf(AnAbsence.Start()) >= VELDateOf(AStart) && VELHasTimeOfDay(AnAbsence.Start())
          ? GetTimeFrameRow(Frame, AnAbsence.Start())
          : 0;
  // The mirror case: an absence lasting beyond the span's last day, or ending without a time of
  // day, runs to the last row.
  const std::int32_t Last =
      VELDateOf(AEnde) >= VELDateOf(AnAbsence.Ende()) && VELHasTimeOfDay(AnAbsence.Ende())
          ? GetTimeFrameRowForEnd(Frame, AnAbsence.Ende())
          : RowCount - 1;
  // This test comes before the whole-day test, so a frame with a single row shows that row's name
  // and not the whole-day caption.
  if (First == Last) {
    return Format(u"(%s)", {GetTimeFrameRowNameByIndex(Frame, First)});
  }
  if (First == 0 && Last == RowCount - 1) {
    return u"(" + Res(SVELGanztags) + u")";
  }
  return Format(u"(%s-%s)", {GetTimeFrameRowNameByIndex(Frame, First),
                             GetTimeFrameRowNameByIndex(Frame, Last)});
}

UString FehlzeitInfoText(const TVELPlanobjekt& AnObject, const TVELFehlzeit& AnAbsence,
                         TVELDateTime AStart, TVELDateTime AEnde, UStringView APattern) {
  UString Result;
  const auto* const ClassAbsence = dynamic_cast<const TVELKlassenfehlzeit*>(&AnAbsence);
  // An absence tied to a course concerns only part of a class, so the course and its classes are
  // named instead of AnObject's caption.
  if (ClassAbsence != nullptr && ClassAbsence->Kurs() != nullptr) {
    Result = JoinNonEmpty(GetListText(ClassAbsence->Kurs()->Klassen(), 1),
                          GetVeranstaltungText(ClassAbsence->Kurs()), u": ");
  } else {
    Result = GetCaption(&AnObject, 1, APattern);
  }
  return JoinNonEmpty(Result, StundenText(AnObject, AnAbsence, AStart, AEnde), u" ");
}

// The public absences of the list's objects over the span, each object's
// absences one after the other, joined with ", ", after the label; each
// text escaped for markup when AHtml.
UString FehlzeitenText(const TTesselDataList& AnObjects, TVELDateTime AStart, TVELDateTime AEnde,
                       bool AHtml, UStringView ALabel, UStringView APattern) {
  UString Items;
  // The list holds references only and is handed over anew for each object. Absences of the
  // previous object must not remain in it, or they would be listed again under the next one.
  const TTesselDataPtr<TVELFehlzeitenliste> Absences = TVELFehlzeitenliste::Create(nullptr, false);
  for (std::int32_t I = 0; I < AnObjects.Count(); ++I) {
    const auto* const Object = dynamic_cast<const TVELPlanobjekt*>(AnObjects.GetItem(I));
    if (Object == nullptr ||
        !GetObjektFehlzeiten(Object, nullptr, true, AStart, AEnde, *Absences)) {
      continue;
    }
    for (std::int32_t J = 0; J < Absences->Count(); ++J) {
      const UString Text =
          FehlzeitInfoText(*Object, *Absences->GetFehlzeit(J), AStart, AEnde, APattern);
      // Each text is escaped by itself before joining, so nothing is escaped twice.
      Items = JoinNonEmpty(Items, AHtml ? HTMLEscape(Text) : Text, ListSeparator());
    }
  }
  // No label without items: the empty result lets the caller's join drop the whole block together
  // with its separator.
  if (Items.empty()) {
    return {};
  }
  return (AHtml ? HTMLEscape(ALabel) : UString(ALabel)) + u": " + Items;
}

} // namespace

// Picks the text by the kind of the entry's first change; further changes are not looked at. Each
// cast relies on the Is test directly before it. AKurz and ANamen reach substitutions only, and a
// kind not listed gives an empty text.
UString GetAenderungText(const TVELPlan& APlan, const TVELPlaneintrag& AEntry,
                         const TVELPlanobjekt* AnObject, bool AKurz, bool ANamen) {
  const TVELAenderung* const Change = AEntry.Aenderung();
  if (Change == nullptr) {
    return {};
  }
  if (Change->Is<TVELVertretung>()) {
    return VertretungText(APlan, AEntry, AnObject, AKurz, ANamen,
                          static_cast<const TVELVertretung&>(*Change));
  }
  if (Change->Is<TVELZuweisung>()) {
    return Res(SVELTitelZuweisung);
  }
  if (Change->Is<TVELZusatzunterricht>()) {
    return ZusatzunterrichtText(static_cast<const TVELZusatzunterricht&>(*Change));
  }
  if (Change->Is<TVELMitteilung>()) {
    return Change->Information();
  }
  if (Change->Is<TVELAufsichtsVertretung>()) {
    return AufsichtsVertretungText(static_cast<const TVELAufsichtsVertretung&>(*Change));
  }
  if (Change->Is<TVELRaumaenderung>()) {
    return RaumaenderungText(static_cast<const TVELRaumaenderung&>(*Change));
  }
  return {};
}

UString GetAenderungStatusText(const TVELPlan& APlan, const TVELPlaneintrag& AEntry,
                               const TVELPlanobjekt* AnObject) {
  return StatusText(APlan, AEntry, AnObject, false, false, Res(SVELStatusGeaendert));
}

UString GetVertretungslisteStatusText(const TVELPlan& APlan, const TVELPlaneintrag& AEntry,
                                      const TVELPlanobjekt* AnObject, bool AOhneGrund) {
  return StatusText(APlan, AEntry, AnObject, true, AOhneGrund, UString());
}

// The plan is taken from the object, so without an object the caption is empty even when the entry
// has a change.
UString GetAenderungStatusCaption(const TVELPlaneintrag& AEntry, const TVELPlanobjekt* AnObject) {
  const TVELPlan* const Plan = AnObject != nullptr ? AnObject->Plan() : nullptr;
  return Plan != nullptr ? GetAenderungStatusText(*Plan, AEntry, AnObject) : UString();
}

// Builds two blocks, absences (teachers before classes) and messages, and returns them joined.
// With AHtml the labels and texts are escaped while the line break between blocks stays markup.
UString GetTagesinformation(const TVELPlan& APlan, const TVELPlanobjekt* AnObject, bool ATeachers,
                            TVELDateTime AStart, TVELDateTime AEnde, bool AClasses, bool AHtml,
                            UStringView ATeacherLabel, UStringView AClassLabel,
                            UStringView APattern, UString* AAbsences, UString* AMessages) {
  const UStringView Separator = AHtml ? UStringView(u"<br>") : UStringView(u"\r\n");
  UString Absences;
  if (ATeachers) {
    Absences = FehlzeitenText(APlan.Lehrer(), AStart, AEnde, AHtml, ATeacherLabel, APattern);
  }
  if (AClasses) {
    Absences = JoinNonEmpty(
        Absences, FehlzeitenText(APlan.Klassen(), AStart, AEnde, AHtml, AClassLabel, APattern),
        Separator);
  }
  UString Messages;
  const TTesselDataPtr<TVELAenderungsliste> List = TVELAenderungsliste::Create(nullptr, false);
  if (GetTagesMitteilungen(APlan, AnObject, *List, AStart, AEnde)) {
    for (std::int32_t I = 0; I < List->Count(); ++I) {
      const TVELAenderung* const Message = List->GetItem(I);
      const UString Text = JoinNonEmpty(Message->Information(), Message->Mitteilung(), u": ");
      Messages = JoinNonEmpty(Messages, AHtml ? HTMLEscape(Text) : Text, Separator);
    }
  }
  // The joined text has to be built before the two parts are moved out below, as a moved-from
  // string no longer has dependable contents.
  UString Result = JoinNonEmpty(Absences, Messages, Separator);
  // Both parts are optional for the caller. A given target is always overwritten, with an empty
  // text when there was nothing to report.
  if (AAbsences != nullptr) {
    *AAbsences = std::move(Absences);
  }
  if (AMessages != nullptr) {
    *AMessages = std::move(Messages);
  }
  return Result;
}

} // namespace velora
