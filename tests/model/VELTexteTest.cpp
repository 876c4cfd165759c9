#include "PlanTestSupport.h"

#include "model/VELTexte.h"
#include "model/VELVertretung.h"

#include <gtest/gtest.h>

namespace velora::modeltest {
namespace {

class VELTexteTest : public ModelTest {
protected:
  VELTexteTest() : Plan(TVELPlan::Create()) {}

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
  EXPECT_EQ(ConcatColon(u"", u""), u": ");
  EXPECT_EQ(ConcatColon(u"Raum", u"R1"), u"Raum: R1");
  EXPECT_EQ(GetAnrede(TVELGeschlecht::gMaennlich), u"Herr");
  EXPECT_EQ(GetAnrede(TVELGeschlecht::gWeiblich), u"Frau");
  EXPECT_EQ(GetAnrede(TVELGeschlecht::gUnbekannt), u"");

  const auto Named = Key<TVELLehrerfehlgrund>(u"K", u"Krank");
  const auto Unnamed = Key<TVELLehrerfehlgrund>(u"DR");
  EXPECT_EQ(GetSchluesselBezeichnung(Named.get()), u"Krank");
  EXPECT_EQ(GetSchluesselBezeichnung(Unnamed.get()), u"DR");
  EXPECT_EQ(GetSchluesselBezeichnung(nullptr), u"");
  EXPECT_EQ(GetSchluesselKuerzel(Named.get()), u"K");
  EXPECT_EQ(GetKuerzel(nullptr), u"");
  EXPECT_EQ(GetGUIDText(nullptr), u"");
  EXPECT_EQ(GetGUIDText(Named.get()), GUIDToText(Named->ID()));
}

TEST_F(VELTexteTest, CustomLabelsReplaceDefaultsOnlyWhereTheLineExists) {
  EXPECT_EQ(GetPlanBezeichnung(Plan.get(), 12, u"Klassenleitung"), u"Klassenleitung");
  TStringList Labels;
  for (int I = 0; I < 13; ++I) {
    Labels.Add(I == 12 ? UString(u"Tutorat") : UString());
  }
  Plan->Einstellungen().SetBezeichnungen(Labels);
  EXPECT_EQ(GetPlanBezeichnung(Plan.get(), 12, u"Klassenleitung"), u"Tutorat");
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
    EXPECT_EQ(GetCaption(C.Object), C.Mode1);
  }
  // A pattern fills in a teacher's caption, and a student's person name.
  EXPECT_EQ(GetCaption(Mei, 1, u"[Surname]"), u"Meier");
  EXPECT_EQ(GetCaption(Lea, 1, u"[Surname]"), u"Berg, Lea (5a)");
  EXPECT_EQ(FormatPersonName(Lea, u"[Surname]"), u"Berg");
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
    T->SetTitel(C.Title);
    EXPECT_EQ(FormatLehrerName(T, C.Pattern), C.Expected) << ToUtf8(C.Pattern);
  }
  EXPECT_EQ(FormatLehrerName(T, u"[GUID]"), GUIDToText(T->ID()));

  TVELSchueler* const S = Student(u"S1", u"Berg");
  S->SetSchuelerNr(u"123");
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
  const Case Cases[] = {
      {0, u"AB, CD, EF"}, {5, u"AB, CD..."},      {2, u"AB..."},
      {6, u"AB, CD..."},  {10, u"AB, CD, EF..."}, {11, u"AB, CD, EF"},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(GetListText(List, 1, u"", C.Max), C.Expected) << C.Max;
  }
  TVELPlanobjektliste& Mixed = Event()->Lehrer();
  TTesselDataPtr<TVELPlanobjektliste> Objects = TVELPlanobjektliste::Create(Plan.get(), false);
  Objects->Add(Class(u"5a"));
  Objects->Add(Teacher(u"MEI"));
  Objects->Add(Class(u"5b"));
  EXPECT_EQ(GetListText(*Objects, 1, u"", 0, &TVELKlasse::StaticClass()), u"5a, 5b");
  EXPECT_EQ(GetListText(*Objects, 1, u"", 0, &TVELLehrer::StaticClass()), u"MEI");
  EXPECT_EQ(GetListText(Mixed), u"");
}

TEST_F(VELTexteTest, SubjectAndCourseTexts) {
  TVELFach* const De = AddMaster<TVELFach>(Plan->Faecher(), *Plan, u"De");
  De->SetBezeichnung(u"Deutsch");
  const auto GK = Key<TVELUnterrichtsart>(u"GK");
  const auto LK = Key<TVELUnterrichtsart>(u"LK");
  const auto AG = Key<TVELUnterrichtsart>(u"AG");
  TVELEinstellungen& Settings = Plan->Einstellungen();
  Settings.SetStandardUnterrichtsart(GK.get());
  Settings.SetLKUnterrichtsart2(LK.get());
  struct Case {
    const TVELUnterrichtsart* Type;
    std::int32_t Number;
    bool Lower, Upper;
    const char16_t* Expected;
  };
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

  Settings.SetStandardKursartLowerCase(true);
  TVELVeranstaltung* const E = Event();
  E->SetFach(De);
  E->SetUnterrichtsart(GK.get());
  E->SetKursNr(2);
  E->SetExtern(u"*");
  E->Klassen().Add(Class(u"5a"));
  E->Klassen().Add(Class(u"5b"));
  EXPECT_EQ(GetVeranstaltungText(E), u"de2*");
  EXPECT_EQ(GetVeranstaltungFachText(E, true), u"de2*");
  EXPECT_EQ(GetVeranstaltungFachText(E, false), u"Deutsch");
  EXPECT_EQ(GetVeranstaltungKlassenText(E), u"5a, 5b, de2*");
  TVELTermin* const Lesson = AddTo<TVELTermin>(E->Termine(), *Plan);
  EXPECT_EQ(GetTerminFachText(Lesson, true), u"de2*");
  EXPECT_EQ(GetTerminFachText(Lesson, false), u"Deutsch");
  EXPECT_EQ(GetVeranstaltungKlassenText(Event()), u"");
}

TEST_F(VELTexteTest, AbsenceTexts) {
  TVELLehrer* const Mei = Teacher(u"MEI");
  TVELKlasse* const Klasse = Class(u"5a");
  const auto Krank = Key<TVELLehrerfehlgrund>(u"K", u"Krank");
  const auto Ausflug = Key<TVELKlassenfehlgrund>(u"AF");
  TVELKlassenfehlzeit* const ClassAbsence = AddTo<TVELKlassenfehlzeit>(Plan->Fehlzeiten(), *Plan);
  ClassAbsence->SetKlasse(Klasse);
  ClassAbsence->SetFehlgrund(Ausflug.get());
  TVELLehrerfehlzeit* const TeacherAbsence = AddTo<TVELLehrerfehlzeit>(Plan->Fehlzeiten(), *Plan);
  TeacherAbsence->SetLehrer(Mei);
  TeacherAbsence->SetFehlgrund(Krank.get());

  EXPECT_EQ(GetFehlzeitObjekt(TeacherAbsence), Mei);
  EXPECT_EQ(GetFehlzeitObjekt(ClassAbsence), Klasse);
  EXPECT_EQ(GetFehlzeitObjekt(Mei), nullptr);
  EXPECT_EQ(GetFehlgrundKuerzel(TeacherAbsence), u"K");
  EXPECT_EQ(GetFehlgrundAnzeige(TeacherAbsence), u"K");
  EXPECT_EQ(GetFehlzeitText(TeacherAbsence, false), u"Krank");
  EXPECT_EQ(GetFehlzeitText(TeacherAbsence, true), u"MEI Krank");
  EXPECT_EQ(GetFehlzeitText(ClassAbsence, true), u"5a AF");
  EXPECT_EQ(GetFehlzeitText(Mei, true), u"");
  TeacherAbsence->SetKlassenFehlzeit(ClassAbsence);
  EXPECT_EQ(GetFehlzeitText(TeacherAbsence, true), u"MEI Krank, 5a fehlt");

  Plan->Einstellungen().SetFehlgruendeAnzeigen(TVELPublishAbsences::paAbsent);
  EXPECT_EQ(GetFehlgrundAnzeige(TeacherAbsence), u"abwesend");
  EXPECT_EQ(GetFehlgrundAnzeige(ClassAbsence), u"AF");
}

TEST_F(VELTexteTest, GapReasonsOfSubstitutions) {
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
    EXPECT_EQ(GetFehlstellengrundName(I), Names[I]) << int(I);
  }
  TTesselDataPtr<TVELVertretung> Substitution = TVELVertretung::Create(Plan.get());
  Substitution->SetFehlstellengrund(TVELFehlstellengrund::vaVerschoben);
  EXPECT_EQ(GetFehlstellengrundText(Substitution.get(), u""), u"Verschoben");
  EXPECT_EQ(GetFehlstellengrundText(Substitution.get(), u"schon da"), u"schon da");
  TTesselDataPtr<TVELRaumaenderung> RoomChange = TVELRaumaenderung::Create(Plan.get());
  EXPECT_EQ(GetFehlstellengrundText(RoomChange.get(), u"schon da"), u"");

  // The reason key first, then the absence, then the gap reason.
  EXPECT_EQ(GetVertretungsgrundText(Substitution.get()), u"Verschoben");
  TVELLehrerfehlzeit* const Absence = AddTo<TVELLehrerfehlzeit>(Plan->Fehlzeiten(), *Plan);
  const auto Krank = Key<TVELLehrerfehlgrund>(u"K", u"Krank");
  Absence->SetFehlgrund(Krank.get());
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
  AddMaster<TVELRessource>(Plan->Ressourcen(), *Plan, u"Beamer")->SetRaum(Room);
  TVELSchueler* const Lea = Student(u"S1", u"Berg", u"Lea");
  Lea->SetTutor(Mei);
  Lea->SetSchuelerNr(u"77");
  struct Case {
    const TTesselDataObject* Object;
    const char16_t *Pattern, *Expected;
  };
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
  EXPECT_EQ(GetObjektDetailsText(Room, u""),
            u"Stammraum: 5b, 5c | Verantwortlich: SCH | Ressourcen: Beamer");
}

} // namespace
} // namespace velora::modeltest
