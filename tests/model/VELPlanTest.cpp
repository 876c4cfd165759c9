/*
 * Checks the plan as a storage: which data format releases it loads, what a failed load leaves
 * behind, what saving writes, what clearing resets, and whether both saved forms bring back the
 * same plan. A second group of tests follows the order of the sorted lists through loading,
 * insertion, SortLists and play-back. It does so by moving the key of an item already in its list,
 * which leaves the item where it is until something sorts. Tests use the plan of the fixture or
 * create their own, and compare with a second plan loaded from the saved form where a round trip
 * matters.
 */
#include "PlanAppointmentsSupport.h"

#include "dataobjects/TesselDataChangeLog.h"

#include <functional>
#include <string>
#include <vector>

namespace velora::modeltest {
namespace {

class VELPlanTest : public ModelTest {
protected:
  VELPlanTest() {
    // Comes before the plan is created, as a fresh plan already reports this product version.
    SetVELInstalledProductVersion(u"6.0.173.12");
    Plan = TVELPlan::Create();
  }
  // The version is set by a free function and not on the plan, so it would otherwise outlast the
  // fixture and reach later tests of the same process.
  ~VELPlanTest() override { SetVELInstalledProductVersion(u""); }

  // A file with the given release element (none for nil) and one class.
  static std::string FileOfRelease(const char* ARelease) {
    // Null leaves the element out, while an empty text still writes it with nothing inside. The
    // gate test needs both, as they are different files to the reader.
    std::string Body;
    if (ARelease != nullptr) {
      Body += std::string("  <DataformatRelease>") + ARelease + "</DataformatRelease>\n";
    }
    Body += "  <Classes>\n    <Items>\n"
            "      <Item Class=\"Class\" ID=\"{5A000000-0000-0000-0000-000000000001}\">\n"
            "        <CID />\n        <Code>5a</Code>\n      </Item>\n    </Items>\n"
            "  </Classes>\n";
    return Document(Body);
  }

  // The storage's own load, which keeps the plan as it was when it fails.
  static void LoadPlanXML(TVELPlan& APlan, const std::string& AText) {
    // The stream gets the address and size of the text, so AText has to outlive the load. A
    // temporary passed by the caller does, since it lives until the call is over.
    TReadOnlyMemoryStream Stream(AText.data(), static_cast<std::int64_t>(AText.size()));
    APlan.LoadFromXMLStream(Stream);
  }

  TTesselDataPtr<TVELPlan> Plan;
};

// --- Release gate ---------------------------------------------------------------------------

struct TGateCase {
  const char* Release; // nil: no element
  bool Loads;
};

TEST_F(VELPlanTest, TheDataFormatReleaseDecidesWhetherAFileLoads) {
  const TGateCase Cases[] = {
      {"6.0.173", true}, {"7.0.163", true},  {"6.0.17", true},     {"6.0.90", true},
      {"", true},        {nullptr, true},    {"6.0.174", false},   {"6.1", false},
      {"7", false},      {"7.0.164", false}, {"6.0.173.1", false},
  };
  for (const TGateCase& Case : Cases) {
    SCOPED_TRACE(Case.Release != nullptr ? Case.Release : "(none)");
    TTesselDataPtr<TVELPlan> P = TVELPlan::Create();
    if (Case.Loads) {
      LoadXML(*P, FileOfRelease(Case.Release));
      EXPECT_EQ(P->Klassen().Count(), 1);
      // The plan reports the current release and not that of the file, so even a file of 6.0.17
      // ends up as 6.0.173.
      EXPECT_EQ(P->DataformatVersion(), u"6.0.173");
      // Logging has to be on after a load, and after a refused one too, as the other branch
      // checks.
      EXPECT_TRUE(P->Logging());
    } else {
      // Caught by hand instead of with EXPECT_THROW, because the message is checked as well.
      // ADD_FAILURE reports a load that goes through.
      try {
        LoadXML(*P, FileOfRelease(Case.Release));
        ADD_FAILURE() << "loaded";
      } catch (const EDataFormatError& E) {
        // The release is converted without a check for null, so a refused case must always name
        // one. The cases with null or empty text are among those that load.
        EXPECT_EQ(E.Message(), Format(LoadResString(SVELNeuesDatenformat),
                                      {FromUtf8(Case.Release), u"6.0.173"}));
      }
      EXPECT_EQ(P->Klassen().Count(), 0);
      EXPECT_TRUE(P->Logging());
    }
  }
}

TEST_F(VELPlanTest, AFailedLoadLeavesThePlanAsItWas) {
  LoadPlanXML(*Plan, FileOfRelease("6.0.173"));
  // Set so that the flag has a value a failed load could lose; the check below expects it to be
  // still true.
  Plan->SetModified(true);
  EXPECT_THROW(LoadPlanXML(*Plan, FileOfRelease("6.0.174")), EDataFormatError);
  ASSERT_EQ(Plan->Klassen().Count(), 1);
  EXPECT_EQ(Plan->Klassen().GetItem(0)->Kuerzel(), u"5a");
  EXPECT_TRUE(Plan->Modified());
  EXPECT_EQ(Plan->DataformatVersion(), u"6.0.173");
  EXPECT_TRUE(Plan->Logging());
  // A reader error after the gate (a class without its code) likewise.
  const std::string Broken = Document("  <DataformatRelease>6.0.150</DataformatRelease>\n"
                                      "  <Classes>\n    <Items>\n      <Item Class=\"Class\" "
                                      "ID=\"{5A000000-0000-0000-0000-000000000002}\">\n"
                                      "        <CID />\n      </Item>\n    </Items>\n"
                                      "  </Classes>\n");
  // Release 6.0.150 passes the gate, so this failure comes only while the contents are being read.
  // The class of the first load must be there all the same.
  EXPECT_ANY_THROW(LoadPlanXML(*Plan, Broken));
  ASSERT_EQ(Plan->Klassen().Count(), 1);
  EXPECT_EQ(Plan->DataformatVersion(), u"6.0.173");
}

// --- Versions written -------------------------------------------------------------------------

TEST_F(VELPlanTest, SavingWritesTheCurrentReleaseAndTheInstalledProductVersion) {
  // Each value differs from what saving would write by itself, so the checks can tell a kept value
  // from a replaced one. 7.0.163 is used as a release that loads without being the current one.
  const std::string File = Document("  <DataformatRelease>7.0.163</DataformatRelease>\n"
                                    "  <ProductRelease>5.9</ProductRelease>\n"
                                    "  <InternalRelease>build 7</InternalRelease>\n");
  LoadXML(*Plan, File);
  EXPECT_EQ(Plan->ProductVersion(), u"5.9");
  EXPECT_EQ(Plan->InternalVersion(), u"build 7");
  const std::string Saved = SavedXML(*Plan);
  // Of the three versions only the internal one comes from the file. The data format and product
  // releases are replaced on saving by the current and the installed one.
  EXPECT_NE(Saved.find("<DataformatRelease>6.0.173</DataformatRelease>"), std::string::npos);
  EXPECT_NE(Saved.find("<ProductRelease>6.0.173.12</ProductRelease>"), std::string::npos);
  EXPECT_NE(Saved.find("<InternalRelease>build 7</InternalRelease>"), std::string::npos);
  // An empty internal release is written back as it is, as an element.
  TTesselDataPtr<TVELPlan> Fresh = TVELPlan::Create();
  EXPECT_EQ(Fresh->ProductVersion(), u"6.0.173.12");
  EXPECT_NE(SavedXML(*Fresh).find("<InternalRelease />"), std::string::npos);
}

TEST_F(VELPlanTest, AnEmptyPlanWritesItsReleasesAndEmbeddedObjectsButNoEmptyList) {
  const std::string Saved = SavedXML(*Plan);
  // Elements of the root: "\n  <" and the tag.
  const auto At = [&Saved](const std::string& ATag) {
    // The line break and the indent of exactly two blanks keep deeper elements of the same name
    // from matching. The tag is matched as a prefix: without a closing bracket it also finds an
    // element with attributes or the short form, as for InternalRelease.
    return Saved.find("\n  <" + ATag);
  };
  for (const char* Tag : {"DataformatRelease>", "ProductRelease>", "InternalRelease",
                          "AutomaticScheduling", "Owner", "Settings", "Calendar", "Directories"}) {
    EXPECT_NE(At(Tag), std::string::npos) << Tag;
  }
  for (const char* Tag :
       {"Groups", "Changes", "Totals", "SupervisionAreas", "Building", "Subjects", "AbsenceTimes",
        "Classes", "Teacher", "Periods", "Rooms", "Resources", "Students", "LessonsTable",
        "TimeWindowList", "TimeFrame", "AssignmentList"}) {
    EXPECT_EQ(At(Tag), std::string::npos) << Tag;
  }
  // The order of the contents.
  EXPECT_LT(At("InternalRelease"), At("AutomaticScheduling"));
  // A missing tag on the right would pass here, since npos is the largest value of its type. The
  // presence checks above rule that out.
  EXPECT_LT(At("AutomaticScheduling"), At("Owner"));
  EXPECT_LT(At("Owner"), At("Settings"));
  EXPECT_LT(At("Settings"), At("Calendar"));
  EXPECT_LT(At("Calendar"), At("Directories"));
}

// --- Reset --------------------------------------------------------------------------------------

TEST_F(VELPlanTest, ClearingEmptiesThePlanButKeepsOwnerAndSchedulingAndJournalsNothing) {
  AddAppointments(*Plan, BuildRichPlan(*Plan));
  Plan->SetInternalVersion(u"intern");
  // An older release is set on purpose: after the clearance it must be 6.0.173 again, whereas the
  // internal version keeps its text.
  Plan->SetDataformatVersion(u"6.0.100");
  Plan->ChangeLog().Activate();
  // The address is kept to show that the scheduling object stays the same instance, so that
  // references to it remain good after Clear.
  TVELAutomatikparameter* const Automatik = &Plan->Automatik();
  Plan->Clear();
  EXPECT_TRUE(Plan->ChangeLog().IsEmpty());
  EXPECT_EQ(Plan->Klassen().Count(), 0);
  EXPECT_EQ(Plan->Lehrer().Count(), 0);
  EXPECT_EQ(Plan->Fehlzeiten().Count(), 0);
  EXPECT_EQ(Plan->Anrechnungen().Count(), 0);
  EXPECT_EQ(Plan->Aenderungen().Count(), 0);
  EXPECT_EQ(Plan->Zuweisungen().Count(), 0);
  EXPECT_EQ(Plan->Kalender().Eintraege().Count(), 0);
  EXPECT_EQ(Plan->Kalender().Aufgaben().Count(), 0);
  EXPECT_EQ(Plan->Veranstaltungen().Count(), 0);
  EXPECT_EQ(Plan->Ressourcen().Count(), 0);
  EXPECT_EQ(Plan->Zeitrahmen().Count(), 0);
  for (std::size_t I = 0; I < TVELVerzeichnisse::TableCount; ++I) {
    EXPECT_EQ(Plan->Verzeichnisse().Table(I).Count(), 0);
  }
  // The settings stay but must not point to a lesson type any more, as the key tables have been
  // emptied.
  EXPECT_EQ(Plan->Einstellungen().StandardUnterrichtsart(), nullptr);
  // The owner was filled in by the rich plan, so finding the value again shows that Clear passed
  // it over.
  EXPECT_EQ(Plan->Besitzer().Email(), u"schule@example.org");
  EXPECT_EQ(&Plan->Automatik(), Automatik);
  EXPECT_EQ(Plan->InternalVersion(), u"intern");
  EXPECT_EQ(Plan->DataformatVersion(), u"6.0.173");
  EXPECT_EQ(Plan->HeldObjectCount(), 0);
}

// --- Round trips --------------------------------------------------------------------------------

TEST_F(VELPlanTest, ARichPlanRoundTripsIdenticallyInBothForms) {
  AddAppointments(*Plan, BuildRichPlan(*Plan));
  ASSERT_EQ(AuditText(*Plan), "");
  // Keys changed after insertion leave a sorted list out of order until it
  // is sorted; a loaded plan is in order.
  Plan->SortLists();
  const std::string XML = SavedXML(*Plan);
  const std::vector<std::uint8_t> Binary = SavedBinary(*Plan);

  TTesselDataPtr<TVELPlan> FromXML = TVELPlan::Create();
  LoadXML(*FromXML, XML);
  // FirstDifference is expected to be empty for equal texts; on failure it keeps the report to the
  // place where they part.
  EXPECT_EQ(FirstDifference(SavedXML(*FromXML), XML), "");
  EXPECT_EQ(AuditText(*FromXML), "");

  TTesselDataPtr<TVELPlan> FromBinary = TVELPlan::Create();
  LoadBinary(*FromBinary, Binary);
  EXPECT_EQ(SavedBinary(*FromBinary), Binary);
  // A field left out by both the binary writer and the binary reader would slip through the line
  // above. Comparing the XML form with that of the original plan uncovers it.
  EXPECT_EQ(FirstDifference(SavedXML(*FromBinary), XML), "");
  EXPECT_EQ(AuditText(*FromBinary), "");
  EXPECT_EQ(FromBinary->HeldObjectCount(), 0);
}

// --- Sorted lists -------------------------------------------------------------------------------

// The starts of the plan's absences in list order.
std::vector<double> AbsenceStarts(const TVELPlan& APlan) {
  std::vector<double> Result;
  for (TTesselDataObject* Item : APlan.Fehlzeiten()) {
    Result.push_back(static_cast<TVELFehlzeit*>(Item)->Start());
  }
  return Result;
}

TEST_F(VELPlanTest, LoadingSortsTheSortedListsAndKeepsTheOthersInFileOrder) {
  TRichPlan R = BuildRichPlan(*Plan);
  Plan->SortLists();
  // Out of order in the list (a start moved after insertion) and in the file.
  R.Klassenfehlzeit->SetStart(46010.25);
  R.Klassenfehlzeit->SetEnde(46010.5);
  // Puts class 5b before 5a. This list is not a sorted one, so the file order has to survive the
  // load, unlike that of the absences.
  Plan->Klassen().Move(0, 1);
  // Setting a start does not move the item: the class's absence stays at index 0 although its
  // start is now the latest. If this did not hold, the load would have nothing to sort.
  ASSERT_EQ(AbsenceStarts(*Plan), (std::vector<double>{46010.25, 46001.25, 46002.25}));
  TTesselDataPtr<TVELPlan> Loaded = TVELPlan::Create();
  LoadXML(*Loaded, SavedXML(*Plan));
  EXPECT_EQ(AbsenceStarts(*Loaded), (std::vector<double>{46001.25, 46002.25, 46010.25}));
  EXPECT_TRUE(Loaded->Fehlzeiten().Sorted());
  EXPECT_TRUE(Loaded->Anrechnungen().Sorted());
  EXPECT_EQ(Loaded->Klassen().GetItem(0)->Kuerzel(), u"5b");
  EXPECT_EQ(Loaded->Klassen().GetItem(1)->Kuerzel(), u"5a");
}

// The starts of a list of changes or calendar entries, in list order.
template <class T> std::vector<double> StartsOf(const TTesselDataList& AList) {
  std::vector<double> Result;
  for (TTesselDataObject* Item : AList) {
    // The cast is unchecked, so T must be a base or the class of every item in the list. Changes
    // and assignments are both read as TVELAenderung.
    Result.push_back(static_cast<T*>(Item)->Start());
  }
  return Result;
}

// A new item of class T with the start given, then added: a sorted list
// puts it at its place.
template <class T, class L> void AddStarting(TVELPlan& APlan, L& AList, double AStart) {
  TTesselDataPtr<T> Item = T::Create(&APlan);
  // The start has to be set before the item is added, because the list takes the place from it.
  // After release the list owns the item.
  Item->SetStart(AStart);
  AList.Add(Item.release());
}

TEST_F(VELPlanTest, ChangesAssignmentsAndCalendarEntriesAreSortedWhenLoadedAndInserted) {
  struct TListCase {
    const char* Name;
    // Gives the list as its base class, so that the same steps serve all three cases. The lambdas
    // spell out the reference as return type, as they would otherwise return by value.
    std::function<TTesselDataList&(TVELPlan&)> List;
    std::function<void(TVELPlan&, double)> Add;
    std::function<std::vector<double>(const TTesselDataList&)> Starts;
  };
  const TListCase Cases[] = {
      {"changes", [](TVELPlan& P) -> TTesselDataList& { return P.Aenderungen(); },
       [](TVELPlan& P, double S) { AddStarting<TVELVertretung>(P, P.Aenderungen(), S); },
       StartsOf<TVELAenderung>},
      {"assignments", [](TVELPlan& P) -> TTesselDataList& { return P.Zuweisungen(); },
       [](TVELPlan& P, double S) { AddStarting<TVELZuweisung>(P, P.Zuweisungen(), S); },
       StartsOf<TVELAenderung>},
      {"calendar entries", [](TVELPlan& P) -> TTesselDataList& { return P.Kalender().Eintraege(); },
       [](TVELPlan& P, double S) {
         AddStarting<TVELKalendereintrag>(P, P.Kalender().Eintraege(), S);
       },
       StartsOf<TVELKalendereintrag>},
  };
  for (const TListCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TTesselDataPtr<TVELPlan> P = TVELPlan::Create();
    // Written out of order.
    Case.List(*P).SetSorted(false);
    // With sorting off the items stay in the order in which they are added, so the file holds
    // 46003, 46001, 46002. Any order found after loading is then the work of the load.
    for (const double Start : {46003.0, 46001.0, 46002.0}) {
      Case.Add(*P, Start);
    }
    TTesselDataPtr<TVELPlan> Loaded = TVELPlan::Create();
    LoadXML(*Loaded, SavedXML(*P));
    // Sorting was off in the plan that was saved, yet it is on in the loaded one: the setting
    // belongs to the plan and does not follow from the file.
    EXPECT_TRUE(Case.List(*Loaded).Sorted());
    EXPECT_EQ(Case.Starts(Case.List(*Loaded)), (std::vector<double>{46001.0, 46002.0, 46003.0}));
    // A new item finds its place.
    Case.Add(*Loaded, 46001.5);
    // 46001.5 lands at index 1, between 46001 and 46002, without a call of SortLists.
    EXPECT_EQ(Case.Starts(Case.List(*Loaded)),
              (std::vector<double>{46001.0, 46001.5, 46002.0, 46003.0}));
  }
}

TEST_F(VELPlanTest, SortListsLeavesSortedListsAsTheyAre) {
  // Absences that compare equal: a sort could exchange them, SortLists must not.
  std::vector<TVELFehlzeit*> Equal;
  for (int I = 0; I < 9; ++I) {
    // AddTo hands back an item that is already in the list, with its start and end still to be
    // set, so the list must not sort while the items are being filled.
    Plan->Fehlzeiten().SetSorted(false);
    TVELLehrerfehlzeit* const F = AddTo<TVELLehrerfehlzeit>(Plan->Fehlzeiten(), *Plan);
    F->SetStart(46000);
    F->SetEnde(46001);
    Equal.push_back(F);
  }
  Plan->Fehlzeiten().SetSorted(true);
  // The order is read after sorting has been switched on, as that step may itself rearrange equal
  // items. SortLists is measured against this order, not against that of insertion.
  std::vector<TVELFehlzeit*> Order;
  for (TTesselDataObject* Item : Plan->Fehlzeiten()) {
    Order.push_back(static_cast<TVELFehlzeit*>(Item));
  }
  Plan->SortLists();
  for (std::size_t I = 0; I < Order.size(); ++I) {
    // Compared by address, because equal starts could not reveal an exchange.
    EXPECT_EQ(Plan->Fehlzeiten().GetItem(static_cast<std::int32_t>(I)), Order[I]);
  }
  EXPECT_TRUE(Plan->ListsInOrder());
  // One out of place is put right.
  Order.front()->SetStart(46005);
  // ListsInOrder only reports: the moved item stays at the front until SortLists is called.
  EXPECT_FALSE(Plan->ListsInOrder());
  Plan->SortLists();
  // 46005 is later than the 46000 of the other eight, so the item goes from index 0 to the last of
  // nine places, index 8.
  EXPECT_EQ(Plan->Fehlzeiten().GetItem(8), Order.front());
  EXPECT_TRUE(Plan->ListsInOrder());
}

// The starts of a list of changes in list order.
std::vector<double> ChangeStarts(const TTesselDataList& AList) {
  std::vector<double> Result;
  for (TTesselDataObject* Item : AList) {
    Result.push_back(static_cast<TVELAenderung*>(Item)->Start());
  }
  return Result;
}

TEST_F(VELPlanTest, SortListsPutsAChangedKeyRightInEveryKindOfChangeList) {
  // Several kinds in one list, the one out of place among them.
  for (const bool Assignments : {false, true}) {
    SCOPED_TRACE(Assignments ? "assignments" : "changes");
    TTesselDataPtr<TVELPlan> P = TVELPlan::Create();
    TVELAenderungsliste& List = Assignments ? P->Zuweisungen() : P->Aenderungen();
    std::vector<TVELAenderung*> Items;
    // Takes each kind of change through the pointer to the base class. The raw pointer is kept
    // before release, so that a test step can still reach the item once the list owns it.
    const auto Add = [&](TTesselDataPtr<TVELAenderung> AnItem, double AStart) {
      AnItem->SetStart(AStart);
      AnItem->SetEnde(AStart + 0.1);
      Items.push_back(AnItem.get());
      List.Add(AnItem.release());
    };
    // Starts run from 46001 to 46006. In the list of changes, indexes 0 and 3 are substitutions, 1
    // and 4 room changes, 2 and 5 messages; the other list holds assignments alone.
    for (int I = 0; I < 6; ++I) {
      if (Assignments) {
        Add(TVELZuweisung::Create(P.get()), 46001 + I);
      } else if (I % 3 == 0) {
        Add(TVELVertretung::Create(P.get()), 46001 + I);
      } else if (I % 3 == 1) {
        Add(TVELRaumaenderung::Create(P.get()), 46001 + I);
      } else {
        Add(TVELMitteilung::Create(P.get()), 46001 + I);
      }
    }
    P->SortLists();
    EXPECT_EQ(List.GetItem(0), Items[0]);
    // The item leaves 46002 at index 1 and belongs between 46004 and 46005, which is index 3. Its
    // end follows in the next line, as the old one, 46002.1, would lie before the new start.
    Items[1]->SetStart(46004.5);
    Items[1]->SetEnde(46004.6);
    EXPECT_FALSE(P->ListsInOrder());
    P->SortLists();
    EXPECT_EQ(ChangeStarts(List),
              (std::vector<double>{46001, 46003, 46004, 46004.5, 46005, 46006}));
    EXPECT_TRUE(P->ListsInOrder());
  }
}

TEST_F(VELPlanTest, SortListsPutsAnEventWithAChangedSubjectRight) {
  std::vector<TVELVeranstaltung*> Events;
  std::vector<TVELFach*> Subjects;
  for (const char16_t* Code : {u"A", u"B", u"C", u"D"}) {
    TTesselDataPtr<TVELFach> Subject = TVELFach::Create(Plan.get());
    Subject->SetKuerzel(Code);
    Subjects.push_back(Subject.get());
    Plan->Faecher().Add(Subject.release());
  }
  for (int I = 0; I < 3; ++I) {
    TTesselDataPtr<TVELVeranstaltung> Event = TVELVeranstaltung::Create(Plan.get());
    // The subject is what the event is sorted by here, so the key lies in another object. Subject
    // D stays unused at first, to be the later place for an event.
    Event->SetFach(Subjects[static_cast<std::size_t>(I)]);
    Events.push_back(Event.get());
    Plan->Veranstaltungen().Add(Event.release());
  }
  Plan->SortLists();
  ASSERT_EQ(Plan->Veranstaltungen().GetItem(0), Events[0]);
  // The codes in list order are now D, B, C. Sorted they are B, C, D, which puts the second event
  // first and this one at index 2.
  Events[0]->SetFach(Subjects[3]);
  EXPECT_FALSE(Plan->ListsInOrder());
  Plan->SortLists();
  EXPECT_EQ(Plan->Veranstaltungen().GetItem(0), Events[1]);
  EXPECT_EQ(Plan->Veranstaltungen().GetItem(2), Events[0]);
  EXPECT_TRUE(Plan->ListsInOrder());
}

TEST_F(VELPlanTest, SortListsOrdersAListByTheComparerItHolds) {
  // Another comparer than the plan's: its order counts, not the plan's.
  for (const double Start : {46001.0, 46002.0, 46003.0}) {
    TTesselDataPtr<TVELVertretung> Change = TVELVertretung::Create(Plan.get());
    Change->SetStart(Start);
    Plan->Aenderungen().Add(Change.release());
  }
  Plan->Aenderungen().SetOnCompare(
      [](TTesselAbstractList*, TTesselObject* A, TTesselObject* B, std::int32_t& Result) {
        // The result goes back through the reference parameter. The negated sign turns the plan's
        // own order round.
        Result = -CompareAenderungen(*static_cast<TVELAenderung*>(A),
                                     *static_cast<TVELAenderung*>(B));
      });
  Plan->SortLists();
  // The changes were added in ascending order, which the plan's own comparer would keep. The
  // descending order therefore shows that SortLists asked the list for its comparer.
  EXPECT_EQ(ChangeStarts(Plan->Aenderungen()), (std::vector<double>{46003.0, 46002.0, 46001.0}));
}

TEST_F(VELPlanTest, APlayBackSortsTheSortedListsAgain) {
  TRichPlan R = BuildRichPlan(*Plan);
  Plan->SortLists();
  TTesselDataPtr<TVELPlan> Copy = TVELPlan::Create();
  LoadBinary(*Copy, SavedBinary(*Plan));
  // Switched on after the copy was taken, so the log holds just the two changes that follow.
  Plan->ChangeLog().Activate();
  R.Klassenfehlzeit->SetStart(46010.25);
  R.Klassenfehlzeit->SetEnde(46010.5);
  // The origin is left unsorted, with the moved absence still in front. The order found in the
  // copy can therefore not have been taken over from it.
  ASSERT_EQ(AbsenceStarts(*Plan).front(), 46010.25);
  ASSERT_TRUE(Copy->Playback(Plan->ChangeLog(), u"Client"));
  EXPECT_EQ(AbsenceStarts(*Copy), (std::vector<double>{46001.25, 46002.25, 46010.25}));
  EXPECT_EQ(AuditText(*Copy), "");
}

// --- Registration ---------------------------------------------------------------------------

TEST_F(VELPlanTest, SharedPublicNamesKeepTheirFirstClass) {
  // Looking up a public name must go on giving this very class object, compared by address.
  // Registering another class under either name must not change the answer.
  EXPECT_EQ(DataClassRegistry().GetClass(u"LessonType"), &TVELUnterrichtsart::StaticDataClass());
  EXPECT_EQ(DataClassRegistry().GetClass(u"SchoolType"), &TVELSchulform::StaticDataClass());
  // The lookup goes by class and not by public name; without a factory it would give null.
  EXPECT_NE(FindDataStorageFactory(TVELPlan::StaticClass()), nullptr);
}

} // namespace
} // namespace velora::modeltest
