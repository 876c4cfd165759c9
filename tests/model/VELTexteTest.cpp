/*
 * Checks the texts that the model puts together for people to read, from names and captions to
 * absences, substitutions, messages and time preferences. The first fixture needs just a bare
 * plan, into which its helpers put teachers, students and classes. The second works on a plan with
 * a period, a school week, rows and one Monday lesson, because its texts carry dates and times.
 * Many tests run a table of cases against literal texts; where a span or duration is part of the
 * text, the expected value is put together with the formatting function for it. Objects and
 * settings are changed step by step within a test, so later expectations rest on the earlier
 * steps.
 */
#include "PlanBuilder.h"

#include "model/VELAnrechnung.h"
#include "model/VELAufsicht.h"
#include "model/VELDatumstexte.h"
#include "model/VELTexte.h"
#include "model/VELVertretung.h"
#include "model/VELZeitpraeferenz.h"

#include <gtest/gtest.h>

namespace velora::modeltest {
namespace {

// Objects made by Teacher, Student, Class and Event go into the plan's own lists and come back as
// raw pointers. Key hands out an owning pointer instead, so a test must hold that one as long as
// it uses the object.
class VELTexteTest : public ModelTest {
protected:
  VELTexteTest() : Plan(TVELPlan::Create()) {}

  // The three name setters run on each call, so a part that is left out is set to an empty text.
  // The name tests rely on this to get teachers without a surname or first name.
  TVELLehrer* Teacher(UStringView ACode, UStringView ASurname = {}, UStringView AFirst = {},
                      UStringView AMiddle = {}) {
    TVELLehrer* const Result = AddMaster<TVELLehrer>(Plan->Lehrer(), *Plan, ACode);
    Result->SetNachname(ASurname);
    Result->SetVorname(AFirst);
    Result->SetMittelname(AMiddle);
    return Result;
  }
  TVELSchueler* Student(UStringView ACode, UStringView ASurname = {}, UStringView AFirst = {}) {
    TVELSchueler* const Result = AddMaster<TVELSchueler>(Plan->Schueler(), *Plan, ACode);
    Result->SetNachname(ASurname);
    Result->SetVorname(AFirst);
    return Result;
  }
  TVELKlasse* Class(UStringView ACode) {
    return AddMaster<TVELKlasse>(Plan->Klassen(), *Plan, ACode);
  }
  TVELVeranstaltung* Event() { return AddTo<TVELVeranstaltung>(Plan->Veranstaltungen(), *Plan); }
  // Creates a key object for the plan but puts it in no list; the returned pointer is what the
  // test holds it by. Without AName the name is empty, which is how tests reach the fallback to
  // the code.
  template <class T> TTesselDataPtr<T> Key(UStringView ACode, UStringView AName = {}) {
    TTesselDataPtr<T> Result = T::Create(Plan.get());
    Result->SetKuerzel(ACode);
    Result->SetBezeichnung(AName);
    return Result;
  }

  TTesselDataPtr<TVELPlan> Plan;
};

TEST_F(VELTexteTest, BasicTexts) {
  EXPECT_EQ(ListSeparator(), u", ");
  // The separator comes even when both sides are empty; ConcatColon does not drop it.
  EXPECT_EQ(ConcatColon(u"", u""), u": ");
  EXPECT_EQ(ConcatColon(u"Raum", u"R1"), u"Raum: R1");
  EXPECT_EQ(GetAnrede(TVELGeschlecht::gMaennlich), u"Herr");
  EXPECT_EQ(GetAnrede(TVELGeschlecht::gWeiblich), u"Frau");
  EXPECT_EQ(GetAnrede(TVELGeschlecht::gUnbekannt), u"");

  const auto Named = Key<TVELLehrerfehlgrund>(u"K", u"Krank");
  const auto Unnamed = Key<TVELLehrerfehlgrund>(u"DR");
  EXPECT_EQ(GetSchluesselBezeichnung(Named.get()), u"Krank");
  // A key without a name shows its code, so DR stands where a name would be.
  EXPECT_EQ(GetSchluesselBezeichnung(Unnamed.get()), u"DR");
  // Null gives an empty text here and in the code and GUID texts below, so an unset reference
  // needs no check before the call.
  EXPECT_EQ(GetSchluesselBezeichnung(nullptr), u"");
  EXPECT_EQ(GetSchluesselKuerzel(Named.get()), u"K");
  EXPECT_EQ(GetKuerzel(nullptr), u"");
  EXPECT_EQ(GetGUIDText(nullptr), u"");
  EXPECT_EQ(GetGUIDText(Named.get()), GUIDToText(Named->ID()));
}

TEST_F(VELTexteTest, CustomLabelsReplaceDefaultsOnlyWhereTheLineExists) {
  EXPECT_EQ(GetPlanBezeichnung(Plan.get(), 12, u"Klassenleitung"), u"Klassenleitung");
  TStringList Labels;
  // Thirteen lines, index 0 to 12: the custom label sits on the last one, so 12 is found and 13
  // lies just past the end.
  for (int I = 0; I < 13; ++I) {
    Labels.Add(I == 12 ? UString(u"Tutorat") : UString());
  }
  Plan->Einstellungen().SetBezeichnungen(Labels);
  EXPECT_EQ(GetPlanBezeichnung(Plan.get(), 12, u"Klassenleitung"), u"Tutorat");
  // An index past the end, a negative index and a missing plan each lead back to the default
  // handed in.
  EXPECT_EQ(GetPlanBezeichnung(Plan.get(), 13, u"Klassenraum"), u"Klassenraum");
  EXPECT_EQ(GetPlanBezeichnung(Plan.get(), -1, u"X"), u"X");
  EXPECT_EQ(GetPlanBezeichnung(nullptr, 0, u"X"), u"X");
}

TEST_F(VELTexteTest, TeacherNames) {
  struct Case {
    const char16_t *Surname, *First, *Middle;
    bool WithCode;
    const char16_t* Expected;
  };
  // The comma stands only between a surname and a first or middle name: Meier with just Lena gives
  // "Meier, Lena", Anna alone gives "Anna". The code is put in brackets behind a name; when no
  // name part is set it becomes the whole text, without brackets, whether or not it was asked for.
  const Case Cases[] = {
      {u"Meier", u"Anna", u"", false, u"Meier, Anna"},
      {u"Meier", u"Anna", u"", true, u"Meier, Anna (MEI)"},
      {u"Meier", u"Anna", u"Lena", false, u"Meier, Anna Lena"},
      {u"Meier", u"", u"Lena", false, u"Meier, Lena"},
      {u"", u"Anna", u"", false, u"Anna"},
      {u"", u"", u"", false, u"MEI"},
      {u"", u"", u"", true, u"MEI"},
  };
  for (const Case& C : Cases) {
    TVELLehrer* const T = Teacher(u"MEI", C.Surname, C.First, C.Middle);
    EXPECT_EQ(GetLehrerName(T, C.WithCode), C.Expected) << ToUtf8(C.Expected);
  }
  EXPECT_EQ(GetLehrerName(nullptr, true), u"");
}

TEST_F(VELTexteTest, StudentNamesAndCaptionsOfEveryKind) {
  TVELKlasse* const Klasse = Class(u"5a");
  Klasse->SetBezeichnung(u"Klasse 5a");
  TVELSchueler* const Nameless = Student(u"S0");
  // With neither a name nor a class, the placeholder appears although the class was asked for.
  // Once the class is set, it replaces the placeholder and stands alone in brackets; asking
  // without the class brings the placeholder back.
  EXPECT_EQ(GetSchuelerName(Nameless, true), u"?-N.N.");
  Nameless->SetKlasse(Klasse);
  EXPECT_EQ(GetSchuelerName(Nameless, true), u"(5a)");
  EXPECT_EQ(GetSchuelerName(Nameless, false), u"?-N.N.");
  TVELSchueler* const Lea = Student(u"S1", u"Berg", u"Lea");
  Lea->SetKlasse(Klasse);
  EXPECT_EQ(GetSchuelerName(Lea, true), u"Berg, Lea (5a)");

  TVELLehrer* const Mei = Teacher(u"MEI", u"Meier", u"Anna");
  TVELRaum* const Room = AddMaster<TVELRaum>(Plan->Raeume(), *Plan, u"R1");
  struct Case {
    const TTesselDataObject* Object;
    const char16_t *Name, *CodeAndName, *Mode0, *Mode1;
  };
  // The two short caption modes differ for the class: mode 0 gives its name, mode 1 its code. A
  // teacher shows the code in both, a student the name with the class. The room has no name, so
  // GetName stays empty while the other texts fall back to R1, without a dangling dash.
  const Case Cases[] = {
      {Mei, u"Meier, Anna", u"MEI - Meier, Anna", u"MEI", u"MEI"},
      {Lea, u"Berg, Lea", u"S1 - Berg, Lea", u"Berg, Lea (5a)", u"Berg, Lea (5a)"},
      {Klasse, u"Klasse 5a", u"5a - Klasse 5a", u"Klasse 5a", u"5a"},
      {Room, u"", u"R1", u"R1", u"R1"},
      {nullptr, u"", u"", u"", u""},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(GetName(C.Object), C.Name);
    EXPECT_EQ(GetKuerzelUndName(C.Object), C.CodeAndName);
    EXPECT_EQ(GetKurzCaption(C.Object, 0), C.Mode0);
    EXPECT_EQ(GetKurzCaption(C.Object, 1), C.Mode1);
    // Without a mode, GetCaption gives the same text as the short caption in mode 1.
    EXPECT_EQ(GetCaption(C.Object), C.Mode1);
  }
  // A pattern fills in a teacher's caption, and a student's person name.
  EXPECT_EQ(GetCaption(Mei, 1, u"[Surname]"), u"Meier");
  // The student's caption ignores the pattern and keeps the full name with the class;
  // FormatPersonName is the call that applies it.
  EXPECT_EQ(GetCaption(Lea, 1, u"[Surname]"), u"Berg, Lea (5a)");
  EXPECT_EQ(FormatPersonName(Lea, u"[Surname]"), u"Berg");
  // An empty pattern gives the teacher's code. A class is no person, so below its code comes back
  // whatever the pattern says.
  EXPECT_EQ(FormatPersonName(Mei, u""), u"MEI");
  EXPECT_EQ(FormatPersonName(Klasse, u"[Surname]"), u"5a");
}

TEST_F(VELTexteTest, NamePatterns) {
  TVELLehrer* const T = Teacher(u"MEI", u"Meier", u"Anna", u"Lena");
  T->SetGeschlecht(TVELGeschlecht::gWeiblich);
  T->SetPersonalnummer(u"4711");
  struct Case {
    const char16_t *Title, *Pattern, *Expected;
  };
  // Placeholders match in upper or lower case, and the value keeps its own spelling: [SURNAME]
  // gives "Meier", not "MEIER". The ones ending in 1 give an initial with a full stop, so Lena
  // becomes "L.".
  const Case Cases[] = {
      {u"", u"[Title] [Surname]", u"Meier"},
      {u"Dr.", u"[Title] [Surname]", u"Dr. Meier"},
      {u"", u"[salutation] [firstname1] [SURNAME]", u"Frau A. Meier"},
      {u"", u"[Surname], [Firstname] [Middlename1] ([Key], [PersonNr])",
       u"Meier, Anna L. (MEI, 4711)"},
      {u"", u"[Middlename]/[Middlename1]", u"Lena/L."},
      // Blanks are trimmed right after the title, before the other parts.
      {u"", u" [Surname] ", u"Meier"},
      {u"", u"[Surname] [Title]", u"Meier"},
  };
  for (const Case& C : Cases) {
    // The same teacher serves all rows, so the title must be set anew for each, also to empty;
    // otherwise "Dr." from the second row would carry over.
    T->SetTitel(C.Title);
    EXPECT_EQ(FormatLehrerName(T, C.Pattern), C.Expected) << ToUtf8(C.Pattern);
  }
  EXPECT_EQ(FormatLehrerName(T, u"[GUID]"), GUIDToText(T->ID()));

  TVELSchueler* const S = Student(u"S1", u"Berg");
  S->SetSchuelerNr(u"123");
  // For a student, [Key] gives the student number 123 and not the code S1. The blank at the end
  // stays: when the empty title is filled in and the text trimmed, [Firstname1] still stands
  // behind that blank, and it turns empty only afterwards.
  EXPECT_EQ(FormatSchuelerName(S, u"[Key]-[PersonNr] [Firstname1][Title]"), u"123-123 ");
  EXPECT_EQ(FormatSchuelerName(S, u"[Salutation]"), u"");
  EXPECT_EQ(FormatLehrerName(nullptr, u"[Key]"), u"");
}

TEST_F(VELTexteTest, ListTextsCutAfterReachingTheMaximumAndFilterByClass) {
  TVELPlanobjektliste& List = Event()->Klassen();
  List.Add(Class(u"AB"));
  List.Add(Class(u"CD"));
  List.Add(Class(u"EF"));
  struct Case {
    std::int32_t Max;
    const char16_t* Expected;
  };
  // The maximum is checked after an entry has been added, so the result can be longer than it.
  // With 5, "AB" has 2 characters and the list goes on; "AB, CD" has 6, so it stops there and adds
  // the dots. With 10 the full text reaches the maximum exactly and gets dots though no entry is
  // left out; with 11 it stays below. 0 means no limit.
  const Case Cases[] = {
      {0, u"AB, CD, EF"}, {5, u"AB, CD..."},      {2, u"AB..."},
      {6, u"AB, CD..."},  {10, u"AB, CD, EF..."}, {11, u"AB, CD, EF"},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(GetListText(List, 1, u"", C.Max), C.Expected) << C.Max;
  }
  TVELPlanobjektliste& Mixed = Event()->Lehrer();
  // A separate list that holds two kinds of objects, with the teacher between the classes. The
  // filter must leave the teacher out without leaving an extra separator behind.
  TTesselDataPtr<TVELPlanobjektliste> Objects = TVELPlanobjektliste::Create(Plan.get(), false);
  Objects->Add(Class(u"5a"));
  Objects->Add(Teacher(u"MEI"));
  Objects->Add(Class(u"5b"));
  EXPECT_EQ(GetListText(*Objects, 1, u"", 0, &TVELKlasse::StaticClass()), u"5a, 5b");
  EXPECT_EQ(GetListText(*Objects, 1, u"", 0, &TVELLehrer::StaticClass()), u"MEI");
  // The event's own teacher list is still empty, and an empty list gives an empty text.
  EXPECT_EQ(GetListText(Mixed), u"");
}

TEST_F(VELTexteTest, SubjectAndCourseTexts) {
  TVELFach* const De = AddMaster<TVELFach>(Plan->Faecher(), *Plan, u"De");
  De->SetBezeichnung(u"Deutsch");
  const auto GK = Key<TVELUnterrichtsart>(u"GK");
  const auto LK = Key<TVELUnterrichtsart>(u"LK");
  const auto AG = Key<TVELUnterrichtsart>(u"AG");
  TVELEinstellungen& Settings = Plan->Einstellungen();
  // GK becomes the standard type and LK the second LK type; AG is neither. The cases below depend
  // on this split.
  Settings.SetStandardUnterrichtsart(GK.get());
  Settings.SetLKUnterrichtsart2(LK.get());
  struct Case {
    const TVELUnterrichtsart* Type;
    std::int32_t Number;
    bool Lower, Upper;
    const char16_t* Expected;
  };
  // The lower-case switch acts on the standard type, the upper-case switch on LK. AG keeps "De3"
  // with both switches on, although it is not the standard type either. A course number of 0 or -1
  // is left out, and without a type the subject's code stays as it is written.
  const Case Cases[] = {
      {GK.get(), 2, true, true, u"de2"},  {GK.get(), 0, true, true, u"de"},
      {GK.get(), 2, false, true, u"De2"}, {LK.get(), 1, true, true, u"DE1"},
      {LK.get(), 1, true, false, u"De1"}, {AG.get(), 3, true, true, u"De3"},
      {nullptr, -1, true, true, u"De"},
  };
  for (const Case& C : Cases) {
    Settings.SetStandardKursartLowerCase(C.Lower);
    Settings.SetNonStandardKursartUpperCase(C.Upper);
    EXPECT_EQ(GetFachKursText(De, C.Type, C.Number), C.Expected) << ToUtf8(C.Expected);
  }
  EXPECT_EQ(GetFachKursText(nullptr, GK.get(), 2), u"");

  // Set again so that the texts below do not depend on which row of the table came last.
  Settings.SetStandardKursartLowerCase(true);
  TVELVeranstaltung* const E = Event();
  E->SetFach(De);
  E->SetUnterrichtsart(GK.get());
  E->SetKursNr(2);
  // The external mark is appended to the course text without a blank: de, 2 and * give "de2*". The
  // long form of the subject, "Deutsch", shows neither number nor mark.
  E->SetExtern(u"*");
  E->Klassen().Add(Class(u"5a"));
  E->Klassen().Add(Class(u"5b"));
  EXPECT_EQ(GetVeranstaltungText(E), u"de2*");
  EXPECT_EQ(GetVeranstaltungFachText(E, true), u"de2*");
  EXPECT_EQ(GetVeranstaltungFachText(E, false), u"Deutsch");
  EXPECT_EQ(GetVeranstaltungKlassenText(E), u"5a, 5b, de2*");
  // Nothing is set on the lesson itself, so both of its texts must come from the event that holds
  // it.
  TVELTermin* const Lesson = AddTo<TVELTermin>(E->Termine(), *Plan);
  EXPECT_EQ(GetTerminFachText(Lesson, true), u"de2*");
  EXPECT_EQ(GetTerminFachText(Lesson, false), u"Deutsch");
  EXPECT_EQ(GetVeranstaltungKlassenText(Event()), u"");
}

TEST_F(VELTexteTest, AbsenceTexts) {
  TVELLehrer* const Mei = Teacher(u"MEI");
  TVELKlasse* const Klasse = Class(u"5a");
  const auto Krank = Key<TVELLehrerfehlgrund>(u"K", u"Krank");
  // This reason has no name, so the class absence below shows its code AF where the teacher's
  // absence shows "Krank".
  const auto Ausflug = Key<TVELKlassenfehlgrund>(u"AF");
  TVELKlassenfehlzeit* const ClassAbsence = AddTo<TVELKlassenfehlzeit>(Plan->Fehlzeiten(), *Plan);
  ClassAbsence->SetKlasse(Klasse);
  ClassAbsence->SetFehlgrund(Ausflug.get());
  TVELLehrerfehlzeit* const TeacherAbsence = AddTo<TVELLehrerfehlzeit>(Plan->Fehlzeiten(), *Plan);
  TeacherAbsence->SetLehrer(Mei);
  TeacherAbsence->SetFehlgrund(Krank.get());

  EXPECT_EQ(GetFehlzeitObjekt(TeacherAbsence), Mei);
  EXPECT_EQ(GetFehlzeitObjekt(ClassAbsence), Klasse);
  // An object of another kind is no error: a teacher passed as an absence gives null, and further
  // down an empty text.
  EXPECT_EQ(GetFehlzeitObjekt(Mei), nullptr);
  EXPECT_EQ(GetFehlgrundKuerzel(TeacherAbsence), u"K");
  EXPECT_EQ(GetFehlgrundAnzeige(TeacherAbsence), u"K");
  EXPECT_EQ(GetFehlzeitText(TeacherAbsence, false), u"Krank");
  EXPECT_EQ(GetFehlzeitText(TeacherAbsence, true), u"MEI Krank");
  EXPECT_EQ(GetFehlzeitText(ClassAbsence, true), u"5a AF");
  EXPECT_EQ(GetFehlzeitText(Mei, true), u"");
  // Linking the class absence adds a second part to the teacher's text, naming the absent class.
  TeacherAbsence->SetKlassenFehlzeit(ClassAbsence);
  EXPECT_EQ(GetFehlzeitText(TeacherAbsence, true), u"MEI Krank, 5a fehlt");

  // The setting hides the teacher's reason behind a general word; the class absence still shows
  // its own code.
  Plan->Einstellungen().SetFehlgruendeAnzeigen(TVELPublishAbsences::paAbsent);
  EXPECT_EQ(GetFehlgrundAnzeige(TeacherAbsence), u"abwesend");
  EXPECT_EQ(GetFehlgrundAnzeige(ClassAbsence), u"AF");
}

TEST_F(VELTexteTest, GapReasonsOfSubstitutions) {
  // The position in this table is the number passed to GetFehlstellengrundName, so the order of
  // the lines matters. 0, 10 and 11 have no text.
  const char16_t* const Names[] = {u"",
                                   u"Lehrer fehlt",
                                   u"Klasse fehlt",
                                   u"Raum nicht verf\u00FCgbar",
                                   u"Weggezogen",
                                   u"Verschoben",
                                   u"Freigestellt",
                                   u"Fehlstelle",
                                   u"Lehrer-Raum-Tausch",
                                   u"Termin-Tausch",
                                   u"",
                                   u""};
  for (std::uint8_t I = 0; I < std::size(Names); ++I) {
    // The cast makes a failure print the number; a std::uint8_t would be written to the stream as
    // a character.
    EXPECT_EQ(GetFehlstellengrundName(I), Names[I]) << int(I);
  }
  TTesselDataPtr<TVELVertretung> Substitution = TVELVertretung::Create(Plan.get());
  Substitution->SetFehlstellengrund(TVELFehlstellengrund::vaVerschoben);
  EXPECT_EQ(GetFehlstellengrundText(Substitution.get(), u""), u"Verschoben");
  // A text handed in wins over the gap reason, which is used when that text is empty. For a room
  // change the result is empty even with a text handed in.
  EXPECT_EQ(GetFehlstellengrundText(Substitution.get(), u"schon da"), u"schon da");
  TTesselDataPtr<TVELRaumaenderung> RoomChange = TVELRaumaenderung::Create(Plan.get());
  EXPECT_EQ(GetFehlstellengrundText(RoomChange.get(), u"schon da"), u"");

  // The reason key first, then the absence, then the gap reason.
  EXPECT_EQ(GetVertretungsgrundText(Substitution.get()), u"Verschoben");
  TVELLehrerfehlzeit* const Absence = AddTo<TVELLehrerfehlzeit>(Plan->Fehlzeiten(), *Plan);
  const auto Krank = Key<TVELLehrerfehlgrund>(u"K", u"Krank");
  Absence->SetFehlgrund(Krank.get());
  // The gap reason stays set while the absence is added, and both stay set when the key follows.
  // The text moves from "Verschoben" to "Krank" to "FB", so each step shows that the new source
  // outranks those before it.
  Substitution->SetFehlzeit(Absence);
  EXPECT_EQ(GetVertretungsgrundText(Substitution.get()), u"Krank");
  const auto Fortbildung = Key<TVELFehlgrund>(u"FB");
  Substitution->SetFehlgrund(Fortbildung.get());
  EXPECT_EQ(GetVertretungsgrundText(Substitution.get()), u"FB");
  EXPECT_EQ(GetVertretungsgrundText(RoomChange.get()), u"");
}

TEST_F(VELTexteTest, DetailsLinesOfEveryKind) {
  TVELLehrer* const Mei = Teacher(u"MEI", u"Meier", u"Anna");
  TVELLehrer* const Sch = Teacher(u"SCH", u"Schulz");
  TVELRaum* const Room = AddMaster<TVELRaum>(Plan->Raeume(), *Plan, u"R1");
  // A class with a second teacher but no first one: its line keeps the empty first place, as "|
  // SCH", so the reader can tell that SCH is the second.
  TVELKlasse* const OnlySecond = Class(u"5a");
  OnlySecond->SetLehrer2(Sch);
  TVELKlasse* const Both = Class(u"5b");
  Both->SetLehrer1(Mei);
  Both->SetLehrer2(Sch);
  Both->SetRaum(Room);
  TVELKlasse* const RoomOnly = Class(u"5c");
  RoomOnly->SetRaum(Room);
  Mei->SetRaum(Room);
  Mei->SetSchulnummer(u"123");
  Room->SetLehrer(Sch);
  // The resource points to the room, not the other way round. The room's line has to find it, like
  // the classes that use the room, by looking at the objects that refer to it.
  AddMaster<TVELRessource>(Plan->Ressourcen(), *Plan, u"Beamer")->SetRaum(Room);
  TVELSchueler* const Lea = Student(u"S1", u"Berg", u"Lea");
  Lea->SetTutor(Mei);
  Lea->SetSchuelerNr(u"77");
  struct Case {
    const TTesselDataObject* Object;
    const char16_t *Pattern, *Expected;
  };
  // A teacher's line lists the classes led, with (2) where the teacher is the second one: SCH gets
  // "5a(2), 5b(2)", MEI just "5b". The pattern shapes the names of persons, here the class
  // teachers and the tutor. Parts without a value are dropped with their label, so a class with
  // nothing set gives an empty text.
  const Case Cases[] = {
      {OnlySecond, u"", u"Klassenleitung: | SCH"},
      {Both, u"[Surname]", u"Klassenleitung: Meier | Schulz | Klassenraum: R1"},
      {RoomOnly, u"", u"Klassenraum: R1"},
      {Mei, u"", u"Raum: R1 | Schule: 123 | Klassenleitung: 5b"},
      {Sch, u"", u"Klassenleitung: 5a(2), 5b(2) | Verantwortlich: R1"},
      {Room, u"", u"Klassenraum: 5b, 5c | Verantwortlich: SCH | Ressourcen: Beamer"},
      {Lea, u"[Firstname] [Surname]", u"Tutor: Anna Meier | Personen-Nr.: 77"},
      {Class(u"6a"), u"", u""},
      {nullptr, u"", u""},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(GetObjektDetailsText(C.Object, C.Pattern), C.Expected) << ToUtf8(C.Expected);
  }
  // The custom labels 12 and 13 rename the class teachers and the class room.
  TStringList Labels;
  for (const char16_t* const Line :
       {u"", u"", u"", u"", u"", u"", u"", u"", u"", u"", u"", u"", u"Tutoren", u"Stammraum"}) {
    Labels.Add(Line);
  }
  Plan->Einstellungen().SetBezeichnungen(Labels);
  EXPECT_EQ(GetObjektDetailsText(Both, u""), u"Tutoren: MEI | SCH | Stammraum: R1");
  // Label 13 also heads the room's list of classes, while the labels for the responsible teacher
  // and the resources stay as they were.
  EXPECT_EQ(GetObjektDetailsText(Room, u""),
            u"Stammraum: 5b, 5c | Verantwortlich: SCH | Ressourcen: Beamer");
}

// --- Texts with dates and times ------------------------------------------------------------------

class VELTexteZeitTest : public ModelTest {
protected:
  // The lesson lies in the first row, 08:00 to 08:45 on Mondays, and From is the start of that row
  // on Monday 7 September. The block ID is set on this lesson alone, so texts of other lessons
  // must not show it.
  VELTexteZeitTest() {
    B.Period(Ymd(2026, 9, 2), Ymd(2027, 1, 29)).SchoolWeek(TVELDay::velMonday, TVELDay::velFriday);
    B.Rows({{u"1", u"08:00", u"08:45"}, {u"2", u"08:50", u"09:35"}, {u"3", u"09:55", u"10:40"}});
    Math = B.Event(
        {.Subject = u"M", .Classes = {u"5a", u"5b"}, .Teachers = {u"MUE"}, .Rooms = {u"R1"}});
    Monday = B.Lesson(*Math, TVELDay::velMonday, 0);
    Monday->SetBlockID(u"B.1");
  }
  // Makes a change of any kind and keeps it in Owned, outside the plan's lists. The returned
  // pointer refers to the object and not to its place in the vector, so it stays valid when later
  // calls make the vector grow. The cast down is correct because the object was created as a T
  // just before.
  template <class T> T* Change() {
    Owned.push_back(T::Create(&B.Plan()));
    return static_cast<T*>(Owned.back().get());
  }
  // Keeps the order of the arguments. The tests rely on this, as texts such as "5b, 5a" follow the
  // order in which objects of one kind were added.
  static void AddAll(TTesselDataList& AList, std::initializer_list<TVELPlanobjekt*> AnObjects) {
    for (TVELPlanobjekt* const Object : AnObjects) {
      AList.Add(Object);
    }
  }

  TPlanBuilder B;
  TVELVeranstaltung* Math = nullptr;
  TVELTermin* Monday = nullptr;
  // Declared after B and therefore destroyed before it, so these pointers are released while the
  // plan still exists.
  std::vector<TTesselDataPtr<TTesselDataObject>> Owned;
  const TVELDateTime From = At(Ymd(2026, 9, 7), u"08:00");
  const TVELDateTime To = At(Ymd(2026, 9, 9), u"12:00");
};

TEST_F(VELTexteZeitTest, LessonTextsPutTheTimeInFront) {
  const UString Plain = u"M / 5a, 5b > B.1 > MUE > R1";
  EXPECT_EQ(GetTerminText(B.Class(u"5a"), Monday, false, 0), Plain);
  EXPECT_EQ(GetTerminText(B.Class(u"5a"), Monday, true, 0),
            GetTerminZeitraumText(B.Class(u"5a"), *Monday, 0, 0) + u" > " + Plain);
  // A lesson without a time gets no time part even when one is asked for, and no separator is left
  // in front.
  TVELTermin* const Unscheduled = B.Unscheduled(*Math);
  EXPECT_EQ(GetTerminText(B.Class(u"5a"), Unscheduled, true, 0), u"M / 5a, 5b > MUE > R1");
  EXPECT_EQ(GetTerminText(nullptr, nullptr, true, 0), u"");
}

TEST_F(VELTexteZeitTest, AbsenceTitlesAndShortTexts) {
  TVELLehrerfehlzeit* const Teacher = B.TeacherAbsence(u"MUE", From, To);
  TTesselDataPtr<TVELLehrerfehlgrund> Krank = TVELLehrerfehlgrund::Create(&B.Plan());
  Krank->SetKuerzel(u"K");
  Teacher->SetFehlgrund(Krank.get());
  TVELRaumfehlzeit* const Room = B.RoomAbsence(u"R1", From, To);
  TVELKlassenfehlzeit* const Class = B.ClassAbsence(u"5a", From, To);
  // Built with the formatting function itself, so these tests check how the parts are joined and
  // not how a date is written.
  const UString Span = FormatZeitraum(From, To);
  EXPECT_EQ(GetFehlzeitTitel(Teacher), u"Lehrer-Fehlzeit MUE: " + Span);
  EXPECT_EQ(GetFehlzeitTitel(Class), u"Klassen-Fehlzeit 5a: " + Span);
  // The absence of a room is titled as a room change, unlike those of teachers and classes. In the
  // short text the reason follows the code when there is one, as in "MUE K"; the room has none.
  EXPECT_EQ(GetFehlzeitTitel(Room), u"Raum\u00E4nderung R1: " + Span);
  EXPECT_EQ(GetFehlzeitKurzText(Teacher), u"MUE K, " + Span);
  EXPECT_EQ(GetFehlzeitKurzText(Room), u"R1, " + Span);
  EXPECT_EQ(GetFehlzeitTitel(Monday), u"");
  EXPECT_EQ(GetFehlzeitKurzText(nullptr), u"");
}

TEST_F(VELTexteZeitTest, ChangeTitlesNameTheKindAndSpan) {
  const UString Span = FormatZeitraum(From, To);
  TVELVertretung* const WithLesson = Change<TVELVertretung>();
  WithLesson->SetATermin(Monday);
  TVELVertretung* const WithNewLesson = Change<TVELVertretung>();
  // A lesson set by SetATermin and one set by SetNeuerTermin lead to the same title.
  WithNewLesson->SetNeuerTermin(Monday);
  TVELVertretung* const Bare = Change<TVELVertretung>();
  TVELVertretung* const Gap = Change<TVELVertretung>();
  // Missing objects without a lesson turn the title into a gap that names them in the order added.
  // Bare has neither, so just the kind remains.
  AddAll(Gap->Fehlend(), {B.Teacher(u"MUE"), B.Class(u"5a")});
  struct Case {
    TVELAenderung* Change;
    UString Expected;
  };
  const UString LessonText = GetTerminText(B.Class(u"5a"), Monday, true, 0);
  const Case Cases[] = {
      {WithLesson, u"\u00C4nderung " + LessonText},
      {WithNewLesson, u"\u00C4nderung " + LessonText},
      {Bare, u"\u00C4nderung"},
      {Gap, u"Fehlstelle MUE, 5a"},
      {Change<TVELZusatzunterricht>(), u"Zusatzunterricht: " + Span},
      {Change<TVELRaumaenderung>(), u"Raum\u00E4nderung: " + Span},
      {Change<TVELAufsichtsVertretung>(), u"Aufsichts\u00E4nderung: " + Span},
      {Change<TVELZuweisung>(), u"Zuweisung: " + Span},
      {Change<TVELMitteilung>(), u"Mitteilung: " + Span},
  };
  for (const Case& C : Cases) {
    // The two changes with a lesson get no span of their own, as their expected text is built with
    // 0 for the date. Bare and Gap do get one, and their titles must still leave it out.
    if (C.Change != WithLesson && C.Change != WithNewLesson) {
      C.Change->SetStart(From);
      C.Change->SetEnde(To);
    }
    EXPECT_EQ(GetAenderungTitel(B.Class(u"5a"), C.Change), C.Expected) << ToUtf8(C.Expected);
  }
  EXPECT_EQ(GetAenderungTitel(nullptr, nullptr), u"");
}

TEST_F(VELTexteZeitTest, ChangeDescriptions) {
  TVELRaumaenderung* const RoomChange = Change<TVELRaumaenderung>();
  RoomChange->SetATermin(Monday);
  EXPECT_EQ(GetAenderungBeschreibung(B.Class(u"5a"), RoomChange, From),
            GetTerminText(B.Class(u"5a"), Monday, true, From));

  TVELVertretung* const Gap = Change<TVELVertretung>();
  Gap->SetFehlstellengrund(TVELFehlstellengrund::vaFehlstelle);
  Gap->SetStart(From);
  AddAll(Gap->Fehlend(), {B.Teacher(u"MUE")});
  EXPECT_EQ(GetAenderungBeschreibung(nullptr, Gap, 0), u"07.09. Montag 08:00 > Fehlstelle MUE");
  // The same change with another gap reason has nothing to describe: it has no lesson, and the
  // missing teacher is named just for a real gap.
  Gap->SetFehlstellengrund(TVELFehlstellengrund::vaVerschoben);
  EXPECT_EQ(GetAenderungBeschreibung(nullptr, Gap, 0), u"");

  TVELAufsicht* const Supervision =
      B.Supervision(u"Hof", u"MUE", TVELDay::velMonday, u"09:35", u"09:55");
  TVELAufsichtsVertretung* const Cover = Change<TVELAufsichtsVertretung>();
  Cover->SetATermin(Supervision);
  // The cover has no text of its own here; it shows that of the supervision it refers to.
  EXPECT_EQ(GetAenderungBeschreibung(nullptr, Cover, 0), GetAufsichtText(Supervision));
  EXPECT_EQ(GetAufsichtText(Supervision),
            GetTerminZeitraumText(B.Area(u"Hof"), *Supervision, Supervision->Start(), 0) +
                u" > MUE > MUE, Hof");
}

TEST_F(VELTexteZeitTest, MessageExtraLessonAssignmentAndCreditTexts) {
  const UString Span = FormatZeitraum(From, To);
  TVELMitteilung* const Message = Change<TVELMitteilung>();
  Message->SetInformation(u"Ausflug");
  Message->SetStart(From);
  Message->SetEnde(To);
  // Added in mixed order on purpose: the text puts classes before teachers, keeps 5b before 5a as
  // added, and leaves the room out.
  AddAll(Message->Neu(), {B.Teacher(u"MUE"), B.Class(u"5b"), B.Room(u"R1"), B.Class(u"5a")});
  EXPECT_EQ(GetMitteilungText(Message), u"Ausflug, " + Span + u", 5b, 5a, MUE");
  // The two flags replace the names, although the classes and the teacher are still in the list.
  Message->SetAlleKlassen(true);
  Message->SetAlleLehrer(true);
  EXPECT_EQ(GetMitteilungText(Message), u"Ausflug, " + Span + u", alle Klassen, alle Lehrer");

  TVELZusatzunterricht* const Extra = Change<TVELZusatzunterricht>();
  Extra->SetInformation(u"AG");
  AddAll(Extra->Neu(), {B.Room(u"R2")});
  AddAll(Extra->Fehlend(), {B.Class(u"5b")});
  // 5b and R2 already appear as the missing class and the new room, so the rest names just 5a and
  // MUE: "AG+R2 (5b), 5a, MUE".
  AddAll(Extra->Original(), {B.Class(u"5a"), B.Class(u"5b"), B.Room(u"R2"), B.Teacher(u"MUE")});
  EXPECT_EQ(GetZusatzunterrichtText(Extra, 1), u"AG+R2 (5b), 5a, MUE");
  // Until now the change had no start, and its text began with the information. With a span, the
  // time goes in front and the rest stays the same.
  Extra->SetStart(From);
  Extra->SetEnde(From + Hm(u"00:45"));
  EXPECT_EQ(GetZusatzunterrichtText(Extra, 1),
            FormatTerminZeitraum(B.Teacher(u"MUE"), TVELDay::velNoDay, From, From + Hm(u"00:45")) +
                u", AG+R2 (5b), 5a, MUE");

  TVELZuweisung* const Assignment = Change<TVELZuweisung>();
  Assignment->SetStart(From);
  Assignment->SetEnde(To);
  // Added in the reverse of the expected order: the text sorts by kind, with classes first, then
  // teachers, rooms and resources.
  AddAll(Assignment->Neu(),
         {B.Resource(u"Beamer"), B.Room(u"R1"), B.Teacher(u"MUE"), B.Class(u"5a")});
  EXPECT_EQ(GetZuweisungText(Assignment), u"Zuweisung: " + Span + u", 5a, MUE, R1, Beamer");

  TVELAnrechnung* const Credit = Change<TVELAnrechnung>();
  Credit->SetStart(From);
  Credit->SetEnde(To);
  Credit->SetLehrer(B.Teacher(u"MUE"));
  Credit->SetStunden(2);
  EXPECT_EQ(GetAnrechnungText(Credit), Span + u", MUE, " + FormatLektionen(B.Plan(), 0, 2));
}

TEST_F(VELTexteZeitTest, PreferenceTexts) {
  TVELLehrer* const Teacher = B.Teacher(u"MUE");
  TTesselDataPtr<TVELZeitpraeferenzkategorie> Category =
      TVELZeitpraeferenzkategorie::Create(&B.Plan());
  Category->SetKuerzel(u"KAT");
  struct Case {
    std::int32_t Type;
    bool System, Weekly, WholeDay;
    const char16_t *Name, *Short;
  };
  // A in front marks a preference created by the system, E behind one that does not recur: type 3
  // with both gives "Ax3E". Type 0 shows no A although it is created by the system, and -2 appears
  // without its sign. A name follows after a blank.
  const Case Cases[] = {
      {-2, false, true, true, u"", u"_2"},          {0, true, true, true, u"", u"_0"},
      {1, false, false, true, u"frei", u"XE frei"}, {1, true, true, true, u"", u"AX"},
      {3, true, false, false, u"", u"Ax3E"},        {4, false, true, false, u"Sport", u"x4 Sport"},
  };
  for (const Case& C : Cases) {
    TVELZeitpraeferenz* const P = AddTo<TVELZeitpraeferenz>(Teacher->Zeitpraeferenzen(), B.Plan());
    P->SetTyp(C.Type);
    P->SetSystemCreated(C.System);
    P->SetReoccur(C.Weekly);
    P->SetGanztaegig(C.WholeDay);
    P->SetName(C.Name);
    P->SetStart(At(Ymd(2026, 9, 7), u"08:00"));
    P->SetEnde(At(Ymd(2026, 9, 8), u"10:00"));
    // The weekday is stored apart from the start. It must fit the date here, a Monday, since the
    // expected texts use "Mo" both with and without the date.
    P->SetWochenstart(TVELDay::velMonday);
    EXPECT_EQ(GetPraeferenzText(P, true), C.Short);
    UString When;
    // A recurring preference names the weekday alone, a single one its date. Whole days are
    // counted in days; otherwise the start time and the duration follow.
    if (C.Weekly) {
      When = C.WholeDay ? u"Mo, " + FormatTage(P->Start(), P->Ende())
                        : u"Mo 08:00, " + FormatDauer(B.Plan(), P->Start(), P->Ende());
    } else {
      When = C.WholeDay ? u"07.09.2026, " + FormatTage(P->Start(), P->Ende())
                        : u"07.09.2026 Mo 08:00, " + FormatDauer(B.Plan(), P->Start(), P->Ende());
    }
    EXPECT_EQ(GetPraeferenzText(P, false), UString(C.Short) + u", MUE, " + When) << C.Type;
    // Category and team are added after the first check, so the same preference shows the text
    // without them and then with both at its end.
    P->SetKategorie(Category.get());
    P->SetTeam(B.Team(u"T1"));
    EXPECT_EQ(GetPraeferenzText(P, false), UString(C.Short) + u", MUE, " + When + u", KAT, T1");
  }
  // An event's preference names the event with its classes.
  TVELZeitpraeferenz* const OfEvent = AddTo<TVELZeitpraeferenz>(Math->Zeitpraeferenzen(), B.Plan());
  OfEvent->SetTyp(1);
  OfEvent->SetReoccur(true);
  OfEvent->SetGanztaegig(true);
  OfEvent->SetWochenstart(TVELDay::velFriday);
  // No start or end was set, so the comparison stops after the weekday: the 18 characters are
  // exactly those of the expected text, and the duration behind them is left open.
  EXPECT_EQ(GetPraeferenzText(OfEvent, false).substr(0, 18), u"X, 5a, 5b, M, Fr, ");
  EXPECT_EQ(GetPraeferenzText(nullptr, false), u"");
}

} // namespace
} // namespace velora::modeltest
