// A plan with events and blocks for the tests of lessons, events, blocks,
// supervisions and the reference bookkeeping.
#pragma once

#include "MasterDataTestSupport.h"

#include "dataobjects/TesselDataChangeLog.h"
#include "model/VELAufsicht.h"
#include "model/VELBlock.h"
#include "model/VELPlan.h"
#include "model/VELTermin.h"
#include "model/VELVeranstaltung.h"
#include "model/VELZeitpraeferenz.h"

namespace velora::modeltest {

// A plan that keeps its events and blocks in lists of its own, beside the
// plan's master data.
class TTestPlan : public TVELPlan {
  VELORA_DATA_CLASS(TTestPlan, TVELPlan, u"TestPlan", u"Testplan")
public:
  // Both lists are made in InitProperties and exist until FreeProperties.
  TTesselDataPtr<TVELVeranstaltungsliste> Events;
  TTesselDataPtr<TVELBlockliste> Blocks;

  void DefineDataProperties(TTesselDataProperties& P) override {
    inherited::DefineDataProperties(P);
    // Dereferences the lists, so InitProperties must have run. The plan's own properties come
    // first, then events, then blocks.
    P.DataList(u"TestEvents", *Events);
    P.DataList(u"TestBlocks", *Blocks);
  }

protected:
  void InitProperties() override {
    inherited::InitProperties();
    // The second argument makes the list the owner of its objects.
    Events = TVELVeranstaltungsliste::Create(this, true);
    Blocks = TVELBlockliste::Create(this, true);
  }
  void ResetProperties() override {
    inherited::ResetProperties();
    // Empties the lists but keeps them, so references to the lists themselves stay good.
    Events->InternalClear();
    Blocks->InternalClear();
  }
  void FreeProperties() override {
    // In reverse to InitProperties: events and blocks go while the base plan's data still exists.
    Events.reset();
    Blocks.reset();
    inherited::FreeProperties();
  }
};

class AppointmentTest : public ModelTest {
protected:
  // The base fixture's constructor has run by now, so the model classes are registered before the
  // plan is made.
  AppointmentTest() { Plan = TTestPlan::Create(); }

  // Only T is named by the caller, L follows from the list. The plain pointer is taken before
  // release() and is good as long as the list keeps the object.
  template <class T, class L> T* AddTo(L& AList, UStringView ACode) {
    TTesselDataPtr<T> Object = T::Create(Plan.get());
    Object->SetKuerzel(ACode);
    T* Result = Object.get();
    AList.Add(Object.release());
    return Result;
  }
  TVELLehrer* AddTeacher(UStringView ACode) { return AddTo<TVELLehrer>(Plan->Lehrer(), ACode); }
  TVELRaum* AddRoom(UStringView ACode) { return AddTo<TVELRaum>(Plan->Raeume(), ACode); }
  TVELKlasse* AddClass(UStringView ACode) { return AddTo<TVELKlasse>(Plan->Klassen(), ACode); }
  TVELFach* AddSubject(UStringView ACode) { return AddTo<TVELFach>(Plan->Faecher(), ACode); }

  // Takes the plan as an argument so that a test can also fill a second one.
  TVELVeranstaltung* AddEvent(TTestPlan& APlan) {
    TTesselDataPtr<TVELVeranstaltung> Event = TVELVeranstaltung::Create(&APlan);
    TVELVeranstaltung* Result = Event.get();
    APlan.Events->Add(Event.release());
    return Result;
  }
  TVELVeranstaltung* AddEvent() { return AddEvent(*Plan); }

  static TVELTermin* AddLesson(TVELVeranstaltung& AnEvent) {
    // Made in the event's own storage, so it suits an event of whichever plan.
    TTesselDataPtr<TVELTermin> Lesson = TVELTermin::Create(AnEvent.Storage());
    TVELTermin* Result = Lesson.get();
    AnEvent.Termine().Add(Lesson.release());
    return Result;
  }

  // Plays the plan's change log back into ATarget (a copy made before).
  void PlayBackInto(TVELPlan& ATarget) {
    TTesselDataChangeLog Travelled(u"Bert");
    TMemoryStream Stream;
    Plan->ChangeLog().SaveToStream(Stream);
    // Saving leaves the position at the end; without the step back there would be nothing to load.
    Stream.SetPosition(0);
    Travelled.LoadFromStream(Stream);
    ASSERT_TRUE(Travelled.Playback(ATarget, u"Bert"));
  }

  // The events in an object's back-reference list, by ID.
  static std::vector<TGUID> EventsOf(const TVELPlanobjekt& AnObject) {
    std::vector<TGUID> Result;
    // Keeps the list's order and its repeats: an event entered twice gives two IDs.
    for (TTesselDataObject* Item : AnObject.Veranstaltungen()) {
      Result.push_back(Item->ID());
    }
    return Result;
  }

  // Meant for comparing two readings, as filling the plan raises the number too.
  std::int64_t Changes() const { return Plan->FileVersion(); }

  TTesselDataPtr<TTestPlan> Plan;
};

} // namespace velora::modeltest
