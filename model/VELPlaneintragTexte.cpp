// The column texts of plan entries: objects, subjects, kind numbers, remark,
// information, block and period texts. The change, state and day texts,
// which ask the change look-ups, are in VELPlaneintragAenderungstexte.cpp.
#include "model/VELPlaneintragTexte.h"

#include "foundation/TesselStrUtils.h"
#include "model/VELAufsicht.h"
#include "model/VELAufsichtsbereich.h"
#include "model/VELDatenfunktionen.h"
#include "model/VELPlan.h"
#include "model/VELPlaneintrag.h"
#include "model/VELRessource.h"
#include "model/VELTexte.h"
#include "model/VELVeranstaltung.h"
#include "model/VELVertretung.h"
#include "model/VELZeitfunktionen.h"

namespace velora {

namespace {

// The captions of the items of AList that neither list holds, joined with
// ", ".
UString WeitereText(const TTesselDataList& AList, const TTesselDataList& AOhne1,
                    const TTesselDataList& AOhne2, std::int32_t AMode, UStringView APattern) {
  UString Result;
  for (std::int32_t I = 0; I < AList.Count(); ++I) {
    const TTesselDataObject* const Item = AList.GetItem(I);
    // The two exclusion lists may be the same list, as the room columns pass when they have just
    // one list to leave out. Items are visited in list order, so the text keeps the order of
    // AList.
    if (Item == nullptr || AOhne1.Contains(Item) || AOhne2.Contains(Item)) {
      continue;
    }
    // The first caption arrives while Result is still empty, so the separator is placed between
    // captions and not in front of them.
    Result = JoinNonEmpty(Result, GetCaption(Item, AMode, APattern), ListSeparator());
  }
  return Result;
}

// "+" and the new objects, the missing ones in parentheses after a blank,
// then the further current ones after ", ".
UString SpaltenText(const TTesselDataList& ACurrent, const TTesselDataList& ANew,
                    const TTesselDataList& AMissing, std::int32_t AMode, UStringView APattern) {
  // With current objects A and B, new object B and missing object C the text grows in three steps:
  // "+B", then "+B (C)", then "+B (C), A".
  UString Result;
  if (ANew.Count() > 0) {
    Result = u"+" + GetListText(ANew, AMode, APattern);
  }
  // The count has to be tested before the parentheses are added: an empty list would otherwise
  // give "()", which is no longer an empty text and would be joined in.
  if (AMissing.Count() > 0) {
    Result = JoinNonEmpty(Result, u"(" + GetListText(AMissing, AMode, APattern) + u")", u" ");
  }
  // The new objects can also stand in the current list, so both lists already written are excluded
  // here; otherwise B of the example would be shown twice.
  return JoinNonEmpty(Result, WeitereText(ACurrent, ANew, AMissing, AMode, APattern),
                      ListSeparator());
}

// The caption of a lesson in a subject column: the event's full text in
// code mode, the subject's name in name mode.
UString TerminCaption(const TVELTermin* ALesson, std::int32_t AMode) {
  // Mode 0 passes false, every other mode true.
  return GetTerminFachText(ALesson, AMode != 0);
}

// Accepts nil because an entry need not have a lesson; callers can chain the look-up without
// testing first.
TVELVeranstaltung* EventOf(const TVELTermin* ALesson) {
  return ALesson != nullptr ? ALesson->Veranstaltung() : nullptr;
}

TVELFach* SubjectOf(const TVELTermin* ALesson) {
  return ALesson != nullptr ? ALesson->Fach() : nullptr;
}

// The substitution's new lesson when it has an event, else nil.
TVELTermin* NeuerTerminMitVeranstaltung(const TVELPlaneintrag& AEntry) {
  const TVELVertretung* const Substitution = AEntry.Vertretung();
  // EventOf gives nil both for a missing new lesson and for one without an event, so this one test
  // covers both. Callers rely on it: a lesson returned from here has an event that can be
  // dereferenced.
  if (Substitution == nullptr || EventOf(Substitution->NeuerTermin()) == nullptr) {
    return nullptr;
  }
  return Substitution->NeuerTermin();
}

} // namespace

// --- Object columns ------------------------------------------------------------------------------

UString GetKlassenText(const TVELPlaneintrag& AEntry, std::int32_t AMode) {
  return SpaltenText(AEntry.Klassen(), AEntry.NeueKlassen(), AEntry.FehlendeKlassen(), AMode, {});
}

UString GetLehrerText(const TVELPlaneintrag& AEntry, std::int32_t AMode, UStringView APattern) {
  return SpaltenText(AEntry.Lehrer(), AEntry.NeueLehrer(), AEntry.FehlendeLehrer(), AMode,
                     APattern);
}

// Lists the new teachers alone and without the leading "+", unlike the full teacher column.
UString GetNeueLehrerText(const TVELPlaneintrag& AEntry, std::int32_t AMode, UStringView APattern) {
  return GetListText(AEntry.NeueLehrer(), AMode, APattern);
}

UString GetOriginalLehrerText(const TVELPlaneintrag& AEntry, std::int32_t AMode,
                              UStringView APattern) {
  // Rebuilds the staffing before the change: first the missing teachers, then the current ones
  // that are not new. With current B and C, new B and missing A the result is "A, C". Excluding
  // the missing list from the second part keeps a teacher found in both lists from appearing
  // twice.
  return JoinNonEmpty(
      GetListText(AEntry.FehlendeLehrer(), AMode, APattern),
      WeitereText(AEntry.Lehrer(), AEntry.NeueLehrer(), AEntry.FehlendeLehrer(), AMode, APattern),
      ListSeparator());
}

UString GetRaeumeText(const TVELPlaneintrag& AEntry, std::int32_t AMode) {
  const TVELRaumliste& New = AEntry.NeueRaeume();
  const TVELRaumliste& Missing = AEntry.FehlendeRaeume();
  UString Result;
  if (New.Count() > 0) {
    // With missing rooms R1 and R2, new room R2 and current rooms R2 and R4 the column reads "+R2
    // (R1), R4": R2 came back, so it is shown only as new.
    Result = u"+" + GetListText(New, AMode);
  }
  // A missing room that the change brings back in is not shown as missing.
  const UString Gone = WeitereText(Missing, New, New, AMode, {});
  // The filtered text is tested and not the count of Missing, because all missing rooms may have
  // come back, and then no parentheses may be written.
  if (!Gone.empty()) {
    Result = JoinNonEmpty(Result, u"(" + Gone + u")", u" ");
  }
  // The full missing list can be excluded here although some of its rooms came back: those are in
  // New and are left out on that ground anyway.
  return JoinNonEmpty(Result, WeitereText(AEntry.Raeume(), New, Missing, AMode, {}),
                      ListSeparator());
}

UString GetNeueRaeumeText(const TVELPlaneintrag& AEntry, std::int32_t AMode) {
  return GetListText(AEntry.NeueRaeume(), AMode);
}

UString GetOriginalRaeumeText(const TVELPlaneintrag& AEntry, std::int32_t AMode) {
  const TVELRaumliste& New = AEntry.NeueRaeume();
  // Current rooms that are not new come first, then the missing ones; the second call excludes the
  // current list so that a room in both is named once. With current R1 and R2, new R2 and missing
  // R3 the result is "R1, R3".
  return JoinNonEmpty(WeitereText(AEntry.Raeume(), New, New, AMode, {}),
                      WeitereText(AEntry.FehlendeRaeume(), New, AEntry.Raeume(), AMode, {}),
                      ListSeparator());
}

TTesselDataPtr<TVELGebaeudeliste> GetGebaeudeListe(const TTesselDataList& ARooms) {
  TTesselDataPtr<TVELGebaeudeliste> Result = TVELGebaeudeliste::Create(nullptr, false);
  for (std::int32_t I = 0; I < ARooms.Count(); ++I) {
    const TTesselDataObject* const Item = ARooms.GetItem(I);
    // The list is typed for general data objects, so the class is checked before the cast; nil and
    // items that are not rooms are skipped.
    if (Item != nullptr && Item->Is<TVELRaum>()) {
      Result->Merge(static_cast<const TVELRaum*>(Item)->Gebaeude());
    }
  }
  return Result;
}

UString GetGebaeudeText(const TVELPlaneintrag& AEntry, std::int32_t AMode) {
  // Kept as the exports know it: each building's caption replaces the text,
  // so with rooms in several buildings only the last one's remains (the XML
  // export prints it as its single "Building" element).
  const TTesselDataPtr<TVELGebaeudeliste> Buildings = GetGebaeudeListe(AEntry.Raeume());
  UString Result;
  for (std::int32_t I = 0; I < Buildings->Count(); ++I) {
    Result = GetCaption(Buildings->GetItem(I), AMode);
  }
  return Result;
}

UString GetOrtText(const TVELPlaneintrag& AEntry) {
  // A supervision takes precedence: its area is the place, and the entry's rooms are not looked
  // at.
  if (AEntry.Aufsicht() != nullptr) {
    return GetKuerzel(AEntry.Aufsicht()->Aufsichtsbereich());
  }
  return GetRaeumeText(AEntry, 1);
}

UString GetRessourcenText(const TVELPlaneintrag& AEntry) {
  UString Result;
  if (AEntry.Termin() != nullptr) {
    Result = GetTerminRessourcenText(*AEntry.Termin());
  }
  // Not an alternative to the lesson above: an entry with both a lesson and an assignment shows
  // the resources of both.
  if (AEntry.Zuweisung() != nullptr) {
    Result = JoinNonEmpty(
        Result, GetListText(AEntry.Zuweisung()->Neu(), 1, {}, 0, &TVELRessource::StaticClass()),
        ListSeparator());
  }
  return Result;
}

// Order is teachers, classes, rooms. The pattern applies to the teachers only, which are written
// in mode 0, while classes and rooms use mode 1.
UString GetFehlendText(const TVELPlaneintrag& AEntry, UStringView APattern) {
  UString Result = GetListText(AEntry.FehlendeLehrer(), 0, APattern);
  Result = JoinNonEmpty(Result, GetListText(AEntry.FehlendeKlassen(), 1), ListSeparator());
  return JoinNonEmpty(Result, GetListText(AEntry.FehlendeRaeume(), 1), ListSeparator());
}

// --- Subject columns ---------------------------------------------------------------------------

UString GetFachText(const TVELPlaneintrag& AEntry, bool AFlag) {
  // SubjectOf covers both a missing lesson and a lesson without a subject; either way the column
  // stays empty and GetTerminFachText is not asked.
  if (SubjectOf(AEntry.Termin()) == nullptr) {
    return {};
  }
  return GetTerminFachText(AEntry.Termin(), AFlag);
}

UString GetFaecherText(const TVELPlaneintrag& AEntry, std::int32_t AMode) {
  const TVELAenderung* const Change = AEntry.Aenderung();
  const TVELVertretung* const Substitution = AEntry.Vertretung();
  const TVELFachliste& New = AEntry.NeueFaecher();
  const TVELFachliste& Missing = AEntry.FehlendeFaecher();
  // A substitution that brings in another lesson but no new subject shows the caption of the
  // entry's own lesson and ends here, so missing and compressed subjects play no part in that
  // case.
  if (Substitution != nullptr && Substitution->NeuerTermin() != nullptr && New.Count() == 0) {
    return TerminCaption(AEntry.Termin(), AMode);
  }
  UString Result;
  // Changes other than substitutions carry their subject themselves, so the text starts with it,
  // without a "+".
  if (Change != nullptr && Substitution == nullptr) {
    Result = GetCaption(Change->NeuesFach(), AMode);
  }
  // This event supplies the teaching type and course number for a single new subject. A
  // substitution's new lesson goes before the entry's lesson, since the new subject then belongs
  // to that lesson's course.
  const TVELVeranstaltung* const Event =
      Substitution != nullptr && Substitution->NeuerTermin() != nullptr
          ? EventOf(Substitution->NeuerTermin())
          : EventOf(AEntry.Termin());
  // Only a single new subject can be combined with the one event's course data; several are
  // written as a plain list. Without an event the short code has to do.
  if (New.Count() == 1) {
    const TVELFach* const Subject = New.GetItem(0);
    Result += u"+";
    Result += Event != nullptr ? GetFachKursText(Subject, Event->Unterrichtsart(), Event->KursNr())
                               : GetKuerzel(Subject);
  } else if (New.Count() > 1) {
    Result += u"+" + GetListText(New, AMode);
  }
  const TVELVeranstaltung* const LessonEvent = EventOf(AEntry.Termin());
  const TVELFach* const LessonSubject = SubjectOf(AEntry.Termin());
  if (Missing.Count() > 0) {
    // Only the first missing subject is compared. If it is the lesson's own, the event's text,
    // which can name the course, stands in the parentheses. The nil test keeps a lesson without a
    // subject from matching an empty list item.
    const UString Gone = LessonSubject != nullptr && Missing.GetItem(0) == LessonSubject
                             ? GetVeranstaltungFachText(LessonEvent, true)
                             : GetListText(Missing, AMode);
    Result = JoinNonEmpty(Result, u"(" + Gone + u")", u" ");
  }
  const TVELTerminliste& Compressed = AEntry.Compressed();
  if (Compressed.Count() == 0) {
    // An unaffected own subject goes in front: lesson subject S with new subject T gives S, a
    // blank, then "+T". If S is among the missing ones it already stands in the parentheses and is
    // not repeated, giving "+T (S)".
    if (LessonSubject != nullptr && !New.Contains(LessonSubject) &&
        !Missing.Contains(LessonSubject)) {
      Result = JoinNonEmpty(GetVeranstaltungFachText(LessonEvent, AMode != 0), Result, u" ");
    }
    return Result;
  }
  // For a compressed entry the subjects come from the compressed lessons instead of the entry's
  // own lesson, and they follow the changes after the list separator. Each lesson adds its own
  // event's text, even when two share a subject.
  for (std::int32_t I = 0; I < Compressed.Count(); ++I) {
    const TVELTermin* const Lesson = Compressed.GetItem(I);
    const TVELFach* const Subject = SubjectOf(Lesson);
    if (Subject != nullptr && !New.Contains(Subject) && !Missing.Contains(Subject)) {
      Result =
          JoinNonEmpty(Result, GetVeranstaltungFachText(EventOf(Lesson), true), ListSeparator());
    }
  }
  return Result;
}

UString GetVertretungFachText(const TVELPlaneintrag& AEntry, std::int32_t AMode) {
  if (AEntry.Termin() != nullptr) {
    const TVELVertretung* const Substitution = AEntry.Vertretung();
    // Order of precedence for an entry with a lesson: the substitution's new subject, then its new
    // lesson, then the entry's own lesson.
    if (Substitution != nullptr && Substitution->NeuesFach() != nullptr) {
      return GetCaption(Substitution->NeuesFach(), AMode);
    }
    // A vaLehrerRaumTausch substitution is excluded although it has a new lesson; it falls through
    // to the subject of the entry's own lesson.
    if (Substitution != nullptr && Substitution->NeuerTermin() != nullptr &&
        Substitution->Fehlstellengrund() != TVELFehlstellengrund::vaLehrerRaumTausch) {
      const TVELTermin* const NewLesson = Substitution->NeuerTermin();
      const TVELFach* const OwnSubject = SubjectOf(Substitution->Termin());
      // The comparison is with the substitution's own lesson. If the subject really changes, the
      // text is built with the flag true whatever the mode; if it stays the same or there was
      // none, AMode decides.
      if (OwnSubject != nullptr && SubjectOf(NewLesson) != OwnSubject) {
        return GetTerminFachText(NewLesson, true);
      }
      return TerminCaption(NewLesson, AMode);
    }
    return SubjectOf(AEntry.Termin()) != nullptr ? TerminCaption(AEntry.Termin(), AMode)
                                                 : UString();
  }
  const TVELFachliste& New = AEntry.NeueFaecher();
  const TVELFachliste& Missing = AEntry.FehlendeFaecher();
  // Without a lesson the new subjects come first, then the current ones that are neither new nor
  // missing; missing subjects are not shown. With current S and T, new T and missing U the result
  // is "T, S".
  if (New.Count() > 0 || Missing.Count() > 0) {
    return JoinNonEmpty(GetListText(New, AMode),
                        WeitereText(AEntry.Faecher(), New, Missing, AMode, {}), ListSeparator());
  }
  return GetListText(AEntry.Faecher(), AMode);
}

UString GetFachOderAufsichtText(const TVELPlaneintrag& AEntry, std::int32_t AMode) {
  if (AEntry.Aufsicht() != nullptr) {
    return LoadResString(SVELArtAufsicht);
  }
  return GetFaecherText(AEntry, AMode);
}

// --- Kind numbers, remark, information, block and period ---------------------------------------

std::int32_t GetAenderungArt(const TVELAenderung* AChange) {
  // The classes are tested in turn and the first match wins, so the order matters if a class is
  // added that is derived from another one here. Nil and whatever matches no test end as
  // VELArtSonstige.
  if (AChange == nullptr) {
    return VELArtSonstige;
  }
  if (AChange->Is<TVELZuweisung>()) {
    return VELArtZuweisung;
  }
  if (AChange->Is<TVELZusatzunterricht>()) {
    return AChange->NeuesFach() == nullptr ? VELArtZusatzOhneFach : VELArtZusatzunterricht;
  }
  if (AChange->Is<TVELMitteilung>()) {
    return VELArtMitteilung;
  }
  if (AChange->Is<TVELAufsichtsVertretung>()) {
    return VELArtAufsichtsvertretung;
  }
  if (AChange->Is<TVELRaumaenderung>()) {
    return VELArtRaumaenderung;
  }
  if (AChange->Is<TVELVertretung>()) {
    const auto* const Substitution = static_cast<const TVELVertretung*>(AChange);
    const TVELFehlstellengrund Grund = Substitution->Fehlstellengrund();
    const TVELVertretungsmerkmal Merkmal = Substitution->Vertretungsmerkmal();
    // Both conditions are needed: a vaFehlstelle substitution that does have a lesson is not a
    // VELArtFehlstelle and ends as VELArtSonstige.
    if (Substitution->Termin() == nullptr && Grund == TVELFehlstellengrund::vaFehlstelle) {
      return VELArtFehlstelle;
    }
    // A release counts as such only when nothing replaces the lesson, that is with vmKein or
    // vmEntfaellt; with any other mark it ends as VELArtSonstige.
    if (Substitution->Termin() != nullptr && Grund == TVELFehlstellengrund::vaFreigestellt &&
        (Merkmal == TVELVertretungsmerkmal::vmKein ||
         Merkmal == TVELVertretungsmerkmal::vmEntfaellt)) {
      return VELArtFreistellung;
    }
  }
  return VELArtSonstige;
}

UString GetPlaneintragBemerkung(const TVELPlaneintrag& AEntry) {
  UString Result = AEntry.Termin() != nullptr ? AEntry.Termin()->KursBemerkung() : UString();
  // The new lesson's remark is added to the own lesson's, whereas the information and internal
  // texts below take the new lesson's in place of the own one.
  if (const TVELTermin* const NewLesson = NeuerTerminMitVeranstaltung(AEntry)) {
    Result = JoinNonEmpty(Result, NewLesson->KursBemerkung(), u". ");
  }
  return Result;
}

UString GetPlaneintragInfo(const TVELPlaneintrag& AEntry) {
  // The event is used without a nil test because the helper returns only lessons that have one.
  if (const TVELTermin* const NewLesson = NeuerTerminMitVeranstaltung(AEntry)) {
    return NewLesson->Veranstaltung()->Info();
  }
  const TVELVeranstaltung* const Event = EventOf(AEntry.Termin());
  return Event != nullptr ? Event->Info() : UString();
}

UString GetPlaneintragIntern(const TVELPlaneintrag& AEntry) {
  // The new lesson's text is final even when it is empty; there is no fallback to the own lesson.
  if (const TVELTermin* const NewLesson = NeuerTerminMitVeranstaltung(AEntry)) {
    return NewLesson->Intern();
  }
  return AEntry.Termin() != nullptr ? AEntry.Termin()->Intern() : UString();
}

UString GetPlaneintragBlockID(const TVELPlaneintrag& AEntry) {
  const TVELTermin* const NewLesson = NeuerTerminMitVeranstaltung(AEntry);
  // Here an empty block ID does fall back to the own lesson's, so a new lesson outside any block
  // keeps the entry in its original block.
  if (NewLesson != nullptr && !NewLesson->BlockID().empty()) {
    return NewLesson->BlockID();
  }
  return AEntry.Termin() != nullptr ? AEntry.Termin()->BlockID() : UString();
}

TVELZeitrahmen* GetPlaneintragZeitrahmen(const TVELPlan& APlan, const TVELPlaneintrag& AEntry) {
  if (AEntry.Aufsicht() != nullptr) {
    return AEntry.Aufsicht()->Zeitrahmen();
  }
  // The lists are tried in this order, and missing classes are included so that an entry with no
  // class left can still find a class's frame. The casts give the braced list a single element
  // type, without which the loop would not compile.
  for (const TVELPlanobjektliste* const List :
       {static_cast<const TVELPlanobjektliste*>(&AEntry.Klassen()),
        static_cast<const TVELPlanobjektliste*>(&AEntry.FehlendeKlassen()),
        static_cast<const TVELPlanobjektliste*>(&AEntry.Lehrer())}) {
    if (List->Count() > 0) {
      // Only the first object of each list is asked; if it has no frame, the search goes on with
      // the next list and finally the plan's default.
      if (TVELZeitrahmen* const Frame = List->GetItem(0)->Timeframe()) {
        return Frame;
      }
    }
  }
  return APlan.DefaultZeitrahmen();
}

UString GetPlaneintragStundeText(const TVELPlan& APlan, const TVELPlaneintrag& AEntry) {
  const TVELAenderung* const Change = AEntry.Aenderung();
  // An all-day message belongs to no period, so its column stays empty. The class test must come
  // first, as the cast relies on it.
  if (Change != nullptr && Change->Is<TVELMitteilung>() &&
      static_cast<const TVELMitteilung*>(Change)->Ganztaegig()) {
    return {};
  }
  // Only the start time is passed, so an entry that runs over several periods is named by where it
  // begins.
  return GetTimeFrameRowName(GetPlaneintragZeitrahmen(APlan, AEntry), AEntry.Start());
}

} // namespace velora
