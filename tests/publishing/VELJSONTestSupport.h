// A small school for the JSON export's tests, its request context, and
// reading the document back through the foundation's parser.
//
// The school: the timetable period from Monday 7 September 2026 to Friday
// 30 July 2027 (plan week 1 begins on 7 September, week 22 on 1 February),
// valid from 1 September 2026 to 31 July 2027, Monday to Friday, three rows.
// Mathematics for 5a (MUE in R1) on Mondays in the first row, English for 5b
// (SCH in R2) on Tuesdays in the second. The context's clock stands at
// Wednesday 3 February 2027, 10:15 in Berlin.
#pragma once

#include "TestClock.h"
#include "model/PlanBuilder.h"

#include "foundation/TesselJSON.h"
#include "model/VELKalender.h"
#include "model/VELPlan.h"
#include "model/VELSchueler.h"
#include "publishing/VELExportContext.h"
#include "publishing/VELJSONExport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace velora::jsontest {

using namespace velora::modeltest;
using enum TVELDay;

inline const TVELDate Sep7 = Ymd(2026, 9, 7);
inline const TVELDate Feb1 = Ymd(2027, 2, 1);

inline TVELExportContext TestContext(const TTesselClock& AClock) {
  return TVELExportContext(TVELColors(), TVELSiteInfo(), AClock,
                           {u"Version 6.0.173.1", u"6.0.173", u"DE", u"6.0.173", u"DE"},
                           {u"/srv/velora/html"});
}

// Gives every object of the plan that the document can name an ID of its
// own, the same on every run: the plan, the key tables, the master lists,
// events with their lessons, supervisions, changes, assignments, absences
// and calendar entries, in that order.
inline void NumberObjects(TVELPlan& APlan) {
  int N = 0;
  const auto Next = [&N]() {
    return PlanId(++N);
  };
  APlan.SetID(Next());
  for (std::size_t I = 0; I < TVELVerzeichnisse::TableCount; ++I) {
    for (TTesselDataObject* Item : APlan.Verzeichnisse().Table(I)) {
      Item->SetID(Next());
    }
  }
  for (TTesselDataList* List : std::initializer_list<TTesselDataList*>{
           &APlan.Teams(), &APlan.Gebaeude(), &APlan.Lehrer(), &APlan.Klassen(), &APlan.Raeume(),
           &APlan.Faecher(), &APlan.Ressourcen(), &APlan.Schueler(), &APlan.Perioden(),
           &APlan.Zeitrahmen()}) {
    for (TTesselDataObject* Item : *List) {
      Item->SetID(Next());
    }
  }
  for (TTesselDataObject* Item : APlan.Veranstaltungen()) {
    Item->SetID(Next());
    for (TTesselDataObject* Lesson : static_cast<TVELVeranstaltung*>(Item)->Termine()) {
      Lesson->SetID(Next());
    }
  }
  for (TTesselDataObject* Item : APlan.Aufsichtsbereiche()) {
    Item->SetID(Next());
    for (TTesselDataObject* Supervision : static_cast<TVELAufsichtsbereich*>(Item)->Aufsichten()) {
      Supervision->SetID(Next());
    }
  }
  for (TTesselDataList* List : std::initializer_list<TTesselDataList*>{
           &APlan.Aenderungen(), &APlan.Zuweisungen(), &APlan.Fehlzeiten(),
           &APlan.Kalender().Eintraege()}) {
    for (TTesselDataObject* Item : *List) {
      Item->SetID(Next());
    }
  }
  APlan.SortLists();
}

struct TSchool {
  TSchool() {
    B.Period(Sep7, Ymd(2027, 7, 30)).SchoolWeek(velMonday, velFriday);
    B.Validity(Ymd(2026, 9, 1), Ymd(2027, 7, 31));
    B.Rows({{u"1", u"08:00", u"08:45"}, {u"2", u"08:50", u"09:35"}, {u"3", u"09:55", u"10:40"}});
    Math = B.Event({.Subject = u"M", .Classes = {u"5a"}, .Teachers = {u"MUE"}, .Rooms = {u"R1"}});
    MathMonday = B.Lesson(*Math, velMonday, 0);
    English =
        B.Event({.Subject = u"E", .Classes = {u"5b"}, .Teachers = {u"SCH"}, .Rooms = {u"R2"}});
    EnglishTuesday = B.Lesson(*English, velTuesday, 1);
  }

  TVELPlan& Plan() const { return B.Plan(); }

  TVELSchueler* Student(UStringView ACode, UStringView AClass) {
    TVELSchueler* const Result = AddMaster<TVELSchueler>(Plan().Schueler(), Plan(), ACode);
    Result->SetKlasse(B.Class(AClass));
    return Result;
  }
  // A closed substitution of the lesson on [AStart, AEnde).
  TVELVertretung* StandIn(TVELTermin* ALesson, TVELDateTime AStart, TVELDateTime AEnde,
                          UStringView ASubstitute, UStringView AMissing) {
    TVELVertretung* const Change =
        B.Change(ALesson, AStart, AEnde, {B.Teacher(ASubstitute)}, {B.Teacher(AMissing)});
    Change->SetAenderungsstatus(TVELAenderungsStatus::aeFinished);
    return Change;
  }
  // A closed message on [AStart, AEnde) for the objects.
  TVELMitteilung* Message(TVELDateTime AStart, TVELDateTime AEnde,
                          std::initializer_list<TVELPlanobjekt*> AFor) {
    TVELMitteilung* const Change = B.Change<TVELMitteilung>(nullptr, AStart, AEnde, AFor);
    Change->SetAenderungsstatus(TVELAenderungsStatus::aeFinished);
    return Change;
  }

  mutable TPlanBuilder B;
  TVELVeranstaltung* Math = nullptr;
  TVELTermin* MathMonday = nullptr;
  TVELVeranstaltung* English = nullptr;
  TVELTermin* EnglishTuesday = nullptr;
};

// The document of an exporter as one JSON object: its text in braces,
// parsed back; fails the test when it does not parse.
inline std::unique_ptr<TTesselJSONObject> Parsed(UStringView AText) {
  std::unique_ptr<TTesselJSONValue> Value = TTesselJSONObject::ParseJSONValue(AText);
  auto* const Object = dynamic_cast<TTesselJSONObject*>(Value.get());
  if (Object == nullptr) {
    ADD_FAILURE() << "not a JSON object: " << ToUtf8(AText).substr(0, 2000);
    return std::make_unique<TTesselJSONObject>();
  }
  Value.release();
  return std::unique_ptr<TTesselJSONObject>(Object);
}

// A member's value by a path of names; nil when a step is missing.
inline TTesselJSONValue* ValueAt(const TTesselJSONObject& AnObject,
                                 std::initializer_list<UStringView> APath) {
  const TTesselJSONObject* Current = &AnObject;
  TTesselJSONValue* Value = nullptr;
  for (const UStringView Name : APath) {
    if (Current == nullptr) {
      return nullptr;
    }
    const TTesselJSONPair* const Pair = Current->Get(Name);
    if (Pair == nullptr) {
      return nullptr;
    }
    Value = Pair->JsonValue().get();
    Current = dynamic_cast<const TTesselJSONObject*>(Value);
  }
  return Value;
}
inline TTesselJSONArray* ArrayAt(const TTesselJSONObject& AnObject,
                                 std::initializer_list<UStringView> APath) {
  return dynamic_cast<TTesselJSONArray*>(ValueAt(AnObject, APath));
}
inline TTesselJSONObject* ObjectAt(const TTesselJSONObject& AnObject,
                                   std::initializer_list<UStringView> APath) {
  return dynamic_cast<TTesselJSONObject*>(ValueAt(AnObject, APath));
}
// The text of a string or number member ("" when missing), as UTF-8.
inline std::string TextAt(const TTesselJSONObject& AnObject,
                          std::initializer_list<UStringView> APath) {
  const TTesselJSONValue* const Value = ValueAt(AnObject, APath);
  if (const auto* const Number = dynamic_cast<const TTesselJSONNumber*>(Value)) {
    return ToUtf8(Number->ToString());
  }
  return Value != nullptr ? ToUtf8(Value->Value()) : std::string();
}
// The array's elements as texts (objects as their text form).
inline std::vector<std::string> Texts(const TTesselJSONArray* AnArray) {
  std::vector<std::string> Result;
  for (int I = 0; AnArray != nullptr && I < AnArray->Size(); ++I) {
    const TTesselJSONValue* const Element = AnArray->Get(I);
    if (dynamic_cast<const TTesselJSONString*>(Element) != nullptr &&
        dynamic_cast<const TTesselJSONNumber*>(Element) == nullptr) {
      Result.push_back(ToUtf8(Element->Value()));
    } else {
      Result.push_back(ToUtf8(Element->ToString()));
    }
  }
  return Result;
}
// The members named AName of an object, in order (a display schedule holds
// one "lessonTimes" per pass).
inline std::vector<TTesselJSONArray*> ArraysNamed(const TTesselJSONObject& AnObject,
                                                  UStringView AName) {
  std::vector<TTesselJSONArray*> Result;
  for (int I = 0; I < AnObject.Size(); ++I) {
    const TTesselJSONPair* const Pair = AnObject.Get(I);
    if (Pair->JsonString()->Value() == AName) {
      Result.push_back(dynamic_cast<TTesselJSONArray*>(Pair->JsonValue().get()));
    }
  }
  return Result;
}
// Element I of an array as an object; nil when it is none.
inline TTesselJSONObject* Element(const TTesselJSONArray* AnArray, int AIndex) {
  TTesselJSONObject* Result = nullptr;
  if (AnArray != nullptr) {
    AnArray->Get(AIndex, Result);
  }
  return Result;
}

} // namespace velora::jsontest
