// The change, state and day information texts of entries filled by hand.
#include "PlanBuilder.h"

#include "model/VELAufsicht.h"
#include "model/VELFehlzeit.h"
#include "model/VELPlaneintrag.h"
#include "model/VELPlaneintragTexte.h"
#include "model/VELVertretung.h"

#include <gtest/gtest.h>

namespace velora::modeltest {
namespace {

using VA = TVELFehlstellengrund;
using VM = TVELVertretungsmerkmal;
using VLM = TVELVertretungslehrermerkmal;
using ST = TVELAenderungsStatus;

// Entries here are filled by hand and never resolved, so the text functions see just the lists,
// flags and changes that a test sets. Two double lessons serve as source and target: Math on
// Monday in rows 1-2 and German on Tuesday in rows 1-2.
class VELPlaneintragAenderungstexteTest : public ModelTest {
protected:
  VELPlaneintragAenderungstexteTest() {
    B.Period(Ymd(2026, 9, 2), Ymd(2027, 1, 29)).SchoolWeek(TVELDay::velMonday, TVELDay::velFriday);
    B.Rows({{u"1", u"08:00", u"08:45"}, {u"2", u"08:50", u"09:35"}, {u"3", u"09:55", u"10:40"}});
    Math = B.Event({.Subject = u"M", .Classes = {u"5a"}, .Teachers = {u"MUE"}, .Rooms = {u"R1"}});
    // Row index 0 with a length of 2 covers 08:00 to 09:35, which the texts print as "Mo 1-2".
    Lesson = B.Lesson(*Math, TVELDay::velMonday, 0, {}, 2);
    German = B.Event({.Subject = u"D", .Classes = {u"5a"}, .Teachers = {u"SCH"}});
    GermanDouble = B.Lesson(*German, TVELDay::velTuesday, 0, {}, 2);
  }

  // The entry of the lesson on Monday with the change.
  TVELPlaneintrag& EntryWith(TVELAenderung* AChange, TVELTermin* ALesson = nullptr) {
    // Each call destroys the entry of the call before, so a reference returned earlier dangles
    // from here on. Long and Short read whichever entry was built last.
    Entry = std::make_unique<TVELPlaneintrag>();
    // The lesson of the entry is independent of the lesson of the change: with the default
    // argument the entry has none, even if the change names one.
    Entry->SetTermin(ALesson);
    Entry->SetStart(At(Monday, u"08:00"));
    Entry->SetFinish(At(Monday, u"09:35"));
    // Without a change the list stays empty instead of holding a null item, which is the state
    // NoChangeGivesNoTexts needs.
    if (AChange != nullptr) {
      Entry->Aenderungen().Add(AChange);
    }
    return *Entry;
  }
  TVELVertretung* Sub(bool AWithLesson) {
    // The substitution spans the same 08:00 to 09:35 as the entry, with or without the lesson, so
    // a test can vary the link to the lesson alone.
    return B.Change(AWithLesson ? Lesson : nullptr, At(Monday, u"08:00"), At(Monday, u"09:35"));
  }
  UString Long(const TVELPlanobjekt* AnObject = nullptr) const {
    // The fourth argument selects the short form and the fifth the name of a cancellation key
    // instead of its code. Tests that need the name call GetAenderungText directly.
    return GetAenderungText(B.Plan(), *Entry, AnObject, false, false);
  }
  UString Short() const { return GetAenderungText(B.Plan(), *Entry, nullptr, true, false); }

  TPlanBuilder B;
  TVELVeranstaltung* Math = nullptr;
  TVELVeranstaltung* German = nullptr;
  TVELTermin* Lesson = nullptr;
  TVELTermin* GermanDouble = nullptr;
  // Declared after the builder, so the entry is destroyed before the plan whose objects it refers
  // to.
  std::unique_ptr<TVELPlaneintrag> Entry;
  const TVELDate Monday = Ymd(2026, 9, 7);
  const TVELDate Tuesday = Ymd(2026, 9, 8);
};

TEST_F(VELPlaneintragAenderungstexteTest, NoChangeGivesNoTexts) {
  TVELPlaneintrag& E = EntryWith(nullptr, Lesson);
  // A missing class alone must not produce a text: the flag and the list are both set, yet all
  // four functions return an empty string because the entry has no change.
  E.SetKlasseFehlt(true);
  E.FehlendeKlassen().Add(B.Class(u"5a"));
  EXPECT_EQ(Long(), u"");
  EXPECT_EQ(GetAenderungStatusText(B.Plan(), E, nullptr), u"");
  EXPECT_EQ(GetVertretungslisteStatusText(B.Plan(), E, nullptr, false), u"");
  EXPECT_EQ(GetAenderungStatusCaption(E, B.Teacher(u"MUE")), u"");
}

TEST_F(VELPlaneintragAenderungstexteTest, SubstitutionTexts) {
  struct Case {
    bool WithLesson;
    VA Grund;
    VM Merkmal;
    // Decides the rows without a lesson. With vaFehlstelle and vmVorgezogen an open status hides
    // the move and gives "Fehlstelle", while aeFinished gives "Von 08.09. Di 1-2 verschoben". With
    // aeClosed the feature still counts: vmKein gives "Fehlstelle", vmAenderung "Zusätzlich".
    ST Status;
    // These tell the three vaLehrerRaumTausch rows apart: both set gives "Lehrer/Raumtausch", the
    // first alone "Lehrertausch", the second alone "Raumtausch".
    bool TauschLehrer, TauschRaum;
    // The last two rows differ in this field alone: vlmZusaetzlich gives "Zusatzlehrer", and
    // without it the text falls back to "Fehlend: MUE".
    VLM LehrerMerkmal;
    // The kind of the new objects picks the text of a vmAenderung row: a teacher with a room gives
    // "Vertreten", a room alone "Raumänderung", and a class alone leaves "Fehlend: MUE". The brace
    // list initializes this member directly, so its array lives as long as Cases; copied out of a
    // temporary Case it would dangle.
    std::initializer_list<TVELPlanobjekt*> Neu;
    const char16_t* Long;
    // Differs from the long text just for moves and exchanges that have a lesson, where date and
    // rows are dropped. The moves without a lesson keep "Von 08.09. Di 1-2 verschoben" in the
    // short form too.
    const char16_t* Short;
  };
  TVELPlanobjekt* const Sch = B.Teacher(u"SCH");
  TVELPlanobjekt* const R2 = B.Room(u"R2");
  TVELPlanobjekt* const C5b = B.Class(u"5b");
  const ST Open = ST::aeOpen;
  const VLM None = VLM::vlmKein;
  // Reason and feature work together, so neither can be tested alone: vaTausch reads "Getauscht
  // mit 08.09. Di 1-2" with vmKein but "Auf 08.09. Di 1-2 getauscht" with vmWeggezogen, and
  // vmVorgezogen gives a move text even with vaKein.
  const Case Cases[] = {
      {true,
       VA::vaKein,
       VM::vmFaelltAus,
       Open,
       false,
       false,
       None,
       {},
       u"F\u00E4llt aus",
       u"F\u00E4llt aus"},
      {false,
       VA::vaFehlstelle,
       VM::vmVorgezogen,
       Open,
       false,
       false,
       None,
       {},
       u"Fehlstelle",
       u"Fehlstelle"},
      {false,
       VA::vaFehlstelle,
       VM::vmVorgezogen,
       ST::aeFinished,
       false,
       false,
       None,
       {},
       u"Von 08.09. Di 1-2 verschoben",
       u"Von 08.09. Di 1-2 verschoben"},
      {false,
       VA::vaFehlstelle,
       VM::vmWeggezogen,
       ST::aePublished,
       false,
       false,
       None,
       {},
       u"Auf 08.09. Di 1-2 getauscht",
       u"Auf 08.09. Di 1-2 getauscht"},
      {false,
       VA::vaFehlstelle,
       VM::vmKein,
       ST::aeClosed,
       false,
       false,
       None,
       {},
       u"Fehlstelle",
       u"Fehlstelle"},
      {false,
       VA::vaFehlstelle,
       VM::vmAenderung,
       ST::aeClosed,
       false,
       false,
       None,
       {},
       u"Zus\u00E4tzlich",
       u"Zus\u00E4tzlich"},
      {true,
       VA::vaTausch,
       VM::vmWeggezogen,
       Open,
       false,
       false,
       None,
       {},
       u"Auf 08.09. Di 1-2 getauscht",
       u"Anstatt"},
      {true,
       VA::vaTausch,
       VM::vmKein,
       Open,
       false,
       false,
       None,
       {},
       u"Getauscht mit 08.09. Di 1-2",
       u"Getauscht"},
      {true,
       VA::vaVerschoben,
       VM::vmKein,
       Open,
       false,
       false,
       None,
       {},
       u"Von 07.09. Mo 1-2 verschoben",
       u"Verschoben"},
      {true,
       VA::vaWeggezogen,
       VM::vmKein,
       Open,
       false,
       false,
       None,
       {},
       u"Auf 08.09. Di 1-2 verschoben",
       u"Weggezogen"},
      {true,
       VA::vaLehrerRaumTausch,
       VM::vmKein,
       Open,
       true,
       true,
       None,
       {},
       u"Lehrer/Raumtausch mit 08.09. Di 1-2 D",
       u"Lehrer-Raum-Tausch"},
      {true,
       VA::vaLehrerRaumTausch,
       VM::vmKein,
       Open,
       true,
       false,
       None,
       {},
       u"Lehrertausch mit 08.09. Di 1-2 D",
       u"Lehrer-Tausch"},
      {true,
       VA::vaLehrerRaumTausch,
       VM::vmKein,
       Open,
       false,
       true,
       None,
       {},
       u"Raumtausch mit 08.09. Di 1-2 D",
       u"Raum-Tausch"},
      {true,
       VA::vaKein,
       VM::vmVorgezogen,
       Open,
       false,
       false,
       None,
       {},
       u"Von 08.09. Di 1-2 verschoben",
       u"Verschoben"},
      {true,
       VA::vaKein,
       VM::vmKlasseFehlt,
       Open,
       false,
       false,
       None,
       {},
       u"Klasse fehlt",
       u"Klasse fehlt"},
      {true,
       VA::vaKein,
       VM::vmKlasseFrei,
       Open,
       false,
       false,
       None,
       {},
       u"Klasse frei",
       u"Klasse frei"},
      {true,
       VA::vaKein,
       VM::vmEntfaellt,
       Open,
       false,
       false,
       None,
       {},
       u"Keine Vertretung",
       u"Keine Vertretung"},
      {true,
       VA::vaLehrerFehlzeit,
       VM::vmAenderung,
       Open,
       false,
       false,
       None,
       {},
       u"Lehrer fehlt",
       u"Lehrer fehlt"},
      {true,
       VA::vaKein,
       VM::vmAenderung,
       Open,
       false,
       false,
       None,
       {Sch, R2},
       u"Vertreten",
       u"Vertreten"},
      {true,
       VA::vaKein,
       VM::vmAenderung,
       Open,
       false,
       false,
       None,
       {R2},
       u"Raum\u00E4nderung",
       u"Raum\u00E4nderung"},
      {true,
       VA::vaKein,
       VM::vmAenderung,
       Open,
       false,
       false,
       None,
       {C5b},
       u"Fehlend: MUE",
       u"Fehlend: MUE"},
      {true,
       VA::vaKein,
       VM::vmKein,
       Open,
       false,
       false,
       VLM::vlmZusaetzlich,
       {},
       u"Zusatzlehrer",
       u"Zusatzlehrer"},
      {true,
       VA::vaKein,
       VM::vmKein,
       Open,
       false,
       false,
       None,
       {},
       u"Fehlend: MUE",
       u"Fehlend: MUE"},
  };
  for (const Case& C : Cases) {
    TVELVertretung* const V = Sub(C.WithLesson);
    V->SetFehlstellengrund(C.Grund);
    V->SetVertretungsmerkmal(C.Merkmal);
    V->SetAenderungsstatus(C.Status);
    V->SetTauschTerminLehrer(C.TauschLehrer);
    V->SetTauschTerminRaum(C.TauschRaum);
    V->SetVertretungslehrermerkmal(C.LehrerMerkmal);
    // Every row gets the German lesson as its target, so "Fällt aus" or "Klasse frei" also show
    // that a target alone makes no move text. The vaVerschoben row with a lesson names 07.09. Mo
    // 1-2, the time of the change itself, not the target.
    V->SetNeuerTermin(GermanDouble);
    V->SetNeuesTerminDatum(At(Tuesday, u"08:00"));
    for (TVELPlanobjekt* const Object : C.Neu) {
      V->Neu().Add(Object);
    }
    TVELPlaneintrag& E = EntryWith(V, C.WithLesson ? Lesson : nullptr);
    // MUE is missing in every row, yet the name appears just where no more specific text applies,
    // as in the last row.
    E.FehlendeLehrer().Add(B.Teacher(u"MUE"));
    // The rows have no names, so a failure prints reason and feature as numbers. Some rows share a
    // pair, such as the two with vaFehlstelle and vmVorgezogen, and then the expected text tells
    // them apart.
    EXPECT_EQ(Long(), C.Long) << static_cast<int>(C.Grund) << "/" << static_cast<int>(C.Merkmal);
    EXPECT_EQ(Short(), C.Short) << static_cast<int>(C.Grund) << "/" << static_cast<int>(C.Merkmal);
  }
}

TEST_F(VELPlaneintragAenderungstexteTest,
       ATranslatedPatternOfTheWrongKindRaisesTheConversionError) {
  TVELVertretung* const V = Sub(true);
  V->SetFehlstellengrund(VA::vaVerschoben);
  EntryWith(V, Lesson);
  // The lookup is shared by the whole process, so the previous one is kept and put back; otherwise
  // later tests would format with the broken pattern.
  const TResStringLookup Previous = GetResStringLookup();
  SetResStringLookup([](const TResString& AResString) -> UString {
    // Compares the address, not the text, so exactly this one resource string is replaced and the
    // others keep their own text.
    if (&AResString == &SVELAenderungVonVerschoben) {
      return u"Von %d verschoben";
    }
    return UString(AResString.Text);
  });
  // The pattern asks for a number where the text function passes a string, and the error must
  // reach the caller. EXPECT_THROW lets the test go on even when it fails, so the lookup below is
  // restored in either case.
  EXPECT_THROW(Long(), EConvertError);
  SetResStringLookup(Previous);
  EXPECT_EQ(Long(), u"Von 07.09. Mo 1-2 verschoben");
}

TEST_F(VELPlaneintragAenderungstexteTest, SubstitutionTextsAsSeenFromAnObject) {
  TVELLehrerfehlzeit* const Ill = B.TeacherAbsence(u"MUE", Monday, Monday + 1);
  // One change reads differently by viewer: for the absent teacher and the class the lesson is
  // substituted, while for SCH it is an extra lesson in the plan.
  TVELVertretung* const V = Sub(true);
  V->SetVertretungsmerkmal(VM::vmAenderung);
  V->SetFehlstellengrund(VA::vaLehrerFehlzeit);
  V->SetFehlzeit(Ill);
  V->Neu().Add(B.Teacher(u"SCH"));
  EntryWith(V, Lesson);
  EXPECT_EQ(Long(B.Teacher(u"MUE")), u"Vertreten");       // the missing teacher
  EXPECT_EQ(Long(B.Teacher(u"SCH")), u"Zus\u00E4tzlich"); // the substitute
  EXPECT_EQ(Long(B.Class(u"5a")), u"Vertreten");

  // A released lesson while the release is open names the released classes.
  TVELVertretung* const Released = Sub(true);
  Released->SetFehlstellengrund(VA::vaFreigestellt);
  Released->Fehlend().Add(B.Class(u"5a"));
  EntryWith(Released, Lesson);
  EXPECT_EQ(Long(), u"Freigestellt: 5a");

  // A cancellation key: its name with ANamen, else its code.
  TVELVertretungsentfall* const Key = AddMaster<TVELVertretungsentfall>(
      B.Plan().Verzeichnisse().Vertretungsentfaelle(), B.Plan(), u"AF");
  Key->SetBezeichnung(u"Ausfall");
  TVELVertretung* const Skipped = Sub(true);
  // The key overrides the text that the other fields would give; without it a bare Sub with a
  // lesson has no text at all, as the state test shows.
  Skipped->SetVertretungsentfall(Key);
  TVELPlaneintrag& E = EntryWith(Skipped, Lesson);
  EXPECT_EQ(GetAenderungText(B.Plan(), E, nullptr, false, true), u"Ausfall");
  EXPECT_EQ(Long(), u"AF");

  // A missing class bound to a course is a missing course.
  TVELKlassenfehlzeit* const Trip = B.ClassAbsence(u"5a", Monday, Monday + 1);
  // With the same feature vmKlasseFehlt, an absence not bound to a course reads "Klasse fehlt", as
  // in the table of SubstitutionTexts.
  Trip->SetKurs(Math);
  TVELVertretung* const Course = Sub(true);
  Course->SetVertretungsmerkmal(VM::vmKlasseFehlt);
  Course->SetFehlzeit(Trip);
  EntryWith(Course, Lesson);
  EXPECT_EQ(Long(), u"Kurs fehlt");
}

TEST_F(VELPlaneintragAenderungstexteTest, TextsOfTheOtherChanges) {
  const TVELDateTime From = At(Monday, u"08:00");
  const TVELDateTime To = At(Monday, u"09:35");
  TVELMitteilung* const Message = B.Change<TVELMitteilung>(nullptr, Monday, Monday + 1);
  Message->SetInformation(u"Ausflug");
  TVELZuweisung* const Booking = B.Change<TVELZuweisung>(Lesson, From, To);

  // Without a new subject the information serves as the text, here "AG". The lessons built by
  // Extra have the subject D and fall back to "Zusatzunterricht" or to a text about their absence.
  TVELZusatzunterricht* const NoSubject = B.Change<TVELZusatzunterricht>(nullptr, From, To);
  NoSubject->SetInformation(u"AG");
  const auto Extra = [&](TVELFehlzeit* AnAbsence, ST AStatus) {
    TVELZusatzunterricht* const X = B.Change<TVELZusatzunterricht>(nullptr, From, To);
    X->SetNeuesFach(B.Subject(u"D"));
    X->SetAenderungsstatus(AStatus);
    X->SetFehlzeit(AnAbsence);
    return X;
  };
  TVELRaumfehlzeit* const Closed = B.RoomAbsence(u"R1", From, To);
  // The flag separates a room that is not available from one that is merely absent: Closed gives
  // "Raum nicht verfügbar" for both kinds of change, while Busy gives "Raumänderung" for an
  // additional lesson and "Raum fehlt" for a room change.
  Closed->SetNichtVerfuegbar(true);
  TVELRaumfehlzeit* const Busy = B.RoomAbsence(u"R2", From, To);

  TVELAufsichtsVertretung* const Covered =
      B.Change<TVELAufsichtsVertretung>(nullptr, From, To, {B.Teacher(u"SCH")});
  // Three supervision states are covered: a substitute gives "Aufsicht geändert", a conflict
  // "Keine Vertretung", and neither of them "Aufsicht fehlt".
  TVELAufsichtsVertretung* const Conflict = B.Change<TVELAufsichtsVertretung>(nullptr, From, To);
  Conflict->SetKonflikt(true);

  TVELRaumaenderung* const NewRoom = B.Change<TVELRaumaenderung>(Lesson, From, To, {B.Room(u"R2")});
  TVELRaumaenderung* const Dropped = B.Change<TVELRaumaenderung>(Lesson, From, To);
  Dropped->SetEntfaellt(true);
  TVELRaumaenderung* const Unavailable = B.Change<TVELRaumaenderung>(Lesson, From, To);
  Unavailable->SetFehlzeit(Closed);
  TVELRaumaenderung* const Lacking = B.Change<TVELRaumaenderung>(Lesson, From, To);
  Lacking->SetFehlzeit(Busy);

  struct Case {
    TVELAenderung* Change;
    const char16_t* Expected;
  };
  // Building the table also creates the absences of MUE and 5b, before the first row is checked.
  // The absence of 5a must not be among them, since it would turn the room changes of the Math
  // lesson into "Fällt aus".
  const Case Cases[] = {
      {Message, u"Ausflug"},
      {Booking, u"Zuweisung"},
      {NoSubject, u"AG"},
      {Extra(nullptr, ST::aeFinished), u"Zusatzunterricht"},
      {Extra(nullptr, ST::aeOpen), u"Zusatzunterricht"},
      {Extra(B.TeacherAbsence(u"MUE", From, To), ST::aeOpen), u"Fehlend: MUE"},
      {Extra(Closed, ST::aeOpen), u"Raum nicht verf\u00FCgbar"},
      {Extra(Busy, ST::aeOpen), u"Raum\u00E4nderung"},
      {Extra(B.ClassAbsence(u"5b", From, To), ST::aeOpen), u"Fehlend: 5b"},
      {Covered, u"Aufsicht ge\u00E4ndert"},
      {Conflict, u"Keine Vertretung"},
      {B.Change<TVELAufsichtsVertretung>(nullptr, From, To), u"Aufsicht fehlt"},
      {NewRoom, u"Raum\u00E4nderung"},
      {Dropped, u"Ersatzraum entf\u00E4llt"},
      {Unavailable, u"Raum nicht verf\u00FCgbar"},
      {Lacking, u"Raum fehlt"},
  };
  for (const Case& C : Cases) {
    // The entry has no lesson here, so any text that depends on one has to reach it through the
    // change.
    EntryWith(C.Change);
    EXPECT_EQ(Long(), C.Expected);
  }

  // A room change of a lesson whose classes are all absent: the lesson falls out.
  B.ClassAbsence(u"5a", Monday, Monday + 1);
  // The same change gave "Raum fehlt" above. 5a is the only class of the Math lesson, so its
  // absence for the whole day outranks the missing room.
  EntryWith(Lacking);
  EXPECT_EQ(Long(), u"F\u00E4llt aus");
}

TEST_F(VELPlaneintragAenderungstexteTest, StateTextsMarkChangedCellsAndAbsenceReasons) {
  // A change without text of its own in a cell whose classes are all absent.
  TVELPlaneintrag& E = EntryWith(Sub(true), Lesson);
  EXPECT_EQ(GetAenderungStatusText(B.Plan(), E, nullptr), u"");
  // Set by hand, as nothing resolves the entry. The flag makes a change without text count as
  // "Geändert" in the cell texts, while the text for the substitution list stays empty.
  E.SetKlasseFehlt(true);
  EXPECT_EQ(GetAenderungStatusText(B.Plan(), E, nullptr), u"Ge\u00E4ndert");
  EXPECT_EQ(GetAenderungStatusCaption(E, B.Teacher(u"MUE")), u"Ge\u00E4ndert");
  EXPECT_EQ(GetVertretungslisteStatusText(B.Plan(), E, nullptr, false), u"");

  // A teacher absence with its reason in the caption.
  TVELLehrerfehlzeit* const Ill = B.TeacherAbsence(u"MUE", Monday, Monday + 1);
  TVELLehrerfehlgrund* const Reason =
      AddMaster<TVELLehrerfehlgrund>(B.Plan().Verzeichnisse().Lehrerfehlgruende(), B.Plan(), u"K");
  Reason->SetBezeichnung(u"Krank");
  Ill->SetFehlgrund(Reason);
  TVELVertretung* const V = Sub(true);
  V->SetFehlzeit(Ill);
  // This call destroys the entry behind E, which must not be used from here on.
  TVELPlaneintrag& F = EntryWith(V, Lesson);
  F.FehlendeLehrer().Add(B.Teacher(u"MUE"));
  EXPECT_EQ(GetAenderungStatusText(B.Plan(), F, nullptr), u"Fehlend: MUE");
  // The prefix needs this switch, and the display mode sets its wording: paAbsent gives the
  // neutral "Abwesend", paAll the name "Krank" of the reason rather than its code "K". The
  // substitution list leaves the prefix out.
  B.Settings().SetFehlgrundInCaption(true);
  B.Settings().SetFehlgruendeAnzeigen(TVELPublishAbsences::paAbsent);
  EXPECT_EQ(GetAenderungStatusText(B.Plan(), F, nullptr), u"Abwesend: Fehlend: MUE");
  B.Settings().SetFehlgruendeAnzeigen(TVELPublishAbsences::paAll);
  EXPECT_EQ(GetAenderungStatusText(B.Plan(), F, nullptr), u"Krank: Fehlend: MUE");
  EXPECT_EQ(GetVertretungslisteStatusText(B.Plan(), F, nullptr, true), u"Fehlend: MUE");
}

TEST_F(VELPlaneintragAenderungstexteTest, DayInformationListsPublicAbsencesAndAllDayMessages) {
  B.TeacherAbsence(u"MUE", Monday, Monday + 1);
  // Covers exactly the second row and is therefore shown as "(2)", while an absence from midnight
  // to midnight is shown as "ganztags".
  B.TeacherAbsence(u"SCH", At(Monday, u"08:50"), At(Monday, u"09:35"));
  B.TeacherAbsence(u"ABC", Monday, Monday + 1)->SetNotPublic(true);
  B.TeacherAbsence(u"XYZ", Tuesday, Tuesday + 1); // another day
  B.ClassAbsence(u"5a", At(Monday, u"08:00"), At(Monday, u"09:35"));
  // Bound to a course, the absence is listed under the course: its class 5a and subject M give
  // "5a: M", and 5b does not appear.
  B.ClassAbsence(u"5b", Monday, Monday + 1)->SetKurs(Math);
  // An all-day message of one day starts and ends on that date.
  TVELMitteilung* const Message = B.Change<TVELMitteilung>(nullptr, Monday, Monday);
  Message->SetInformation(u"Ausflug");
  // The special characters must pass unchanged into the plain text and be escaped in the HTML
  // text.
  Message->SetMitteilung(u"Bus <7:30> & \"Bahn\" 'ab'");
  B.Change<TVELMitteilung>(nullptr, At(Monday, u"08:00"), At(Monday, u"09:00"))
      ->SetInformation(u"not all day");

  UString Absences;
  UString Messages;
  // The two output strings receive the parts, and the result joins them with a line break. ABC is
  // left out as not public, XYZ as absent on another day, and the message from 08:00 to 09:00 as
  // not lasting all day.
  const UString Text = GetTagesinformation(B.Plan(), nullptr, true, Monday, Monday + 1, true, false,
                                           u"Lehrer", u"Klassen", {}, &Absences, &Messages);
  EXPECT_EQ(Absences, u"Lehrer: MUE (ganztags), SCH (2)\r\nKlassen: 5a (1-2), 5a: M (ganztags)");
  EXPECT_EQ(Messages, u"Ausflug: Bus <7:30> & \"Bahn\" 'ab'");
  EXPECT_EQ(Text, Absences + u"\r\n" + Messages);

  // The third argument is false in this call, and the teachers' line is gone although MUE and SCH
  // are absent. The label is escaped like the message, so a caller passes it as plain text.
  const UString Html = GetTagesinformation(B.Plan(), nullptr, false, Monday, Monday + 1, true, true,
                                           u"L", u"K<&>", {});
  EXPECT_EQ(Html, u"K&lt;&amp;&gt;: 5a (1-2), 5a: M (ganztags)<br>"
                  u"Ausflug: Bus &lt;7:30&gt; &amp; &quot;Bahn&quot; &#39;ab&#39;");

  // XYZ is absent on this day, but with the teachers left out and no message nothing remains, and
  // then no label or line break may be left over either.
  EXPECT_EQ(
      GetTagesinformation(B.Plan(), nullptr, false, Tuesday, Tuesday + 1, false, false, u"L", u"K"),
      u"");
}

} // namespace
} // namespace velora::modeltest
