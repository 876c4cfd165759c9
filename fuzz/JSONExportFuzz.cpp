// The JSON export of a plan (TVELJSONExport and the answer around it) over
// every plan the plan reader accepts: the export runs to its end or stops
// with one of the system's exceptions, its answer is one JSON object that
// the foundation's parser reads back, with "about", "result" and the user
// part, and the plan is left as it was read.
//
// Input: one option byte, then the plan. Bits 0 and 1 pick the plan's form
// (0 XML, 1 binary, 2 compressed binary, 3 like 1); bits 2 to 5 the content
// kinds (lessons, changes, calendar entries, absences); bits 6 and 7 the
// request: 0 an administrator, 1 the first class named without user data,
// 2 the first student and the first class as two accounts, 3 a guest with
// the substitution list for the first teacher.
#include "fuzz/FixedClock.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/PlanFormsFuzzSupport.h"

#include "dataobjects/TesselDataBinary.h"
#include "dataobjects/TesselDataXML.h"
#include "foundation/TesselJSON.h"
#include "model/VELModelRegistration.h"
#include "model/VELPlan.h"
#include "publishing/VELExportContext.h"
#include "publishing/VELJSONExportCache.h"
#include "publishing/VELJSONUserData.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  using namespace velora;
  using namespace velora::fuzz;
  if (ASize == 0 || static_cast<std::int64_t>(ASize) > PlanMaxInput) {
    return 0;
  }
  InstallFixedClock();
  static const bool Registered = [] {
    RegisterTesselDataObjectsClasses();
    RegisterTesselDataChangeLogClasses();
    RegisterVELModelClasses();
    return true;
  }();
  (void)Registered;
  const TInput Input = SplitOptions(AData, ASize);
  TTesselDataPtr<TVELPlan> Plan = TVELPlan::Create();
  if (!Guarded([&] { ReadPlanForm(*Plan, Input.Data, Input.Options & 3); })) {
    return 0;
  }
  // Reading sorts the sorted lists; a plan whose order cannot be made (its
  // comparers disagree with themselves) is no export's to judge.
  if (!Plan->ListsInOrder()) {
    return 0;
  }

  TVELXMLTypes Types;
  const TVELXMLType Kinds[] = {TVELXMLType::xmlLessons, TVELXMLType::xmlChanges,
                               TVELXMLType::xmlCalEvents, TVELXMLType::xmlAbsences};
  for (int I = 0; I < 4; ++I) {
    if ((Input.Options >> (2 + I)) & 1) {
      Types.Include(Kinds[I]);
    }
  }
  TVELJSONUserData User;
  TVELPlanobjekt* Object = nullptr;
  switch (Input.Options >> 6) {
  case 0:
    User.Add(nullptr, 9);
    break;
  case 1:
    Object = First(Plan->Klassen());
    break;
  case 2:
    User.Add(First(Plan->Schueler()), 3);
    User.Add(First(Plan->Klassen()), 4);
    User.LogButtonPolicy = 2;
    break;
  default:
    User.Add(First(Plan->Lehrer()), 10);
    User.TeacherNamesPolicy = 1;
    break;
  }

  static const TFixedClock Clock;
  const TVELExportContext Context(TVELColors(), TVELSiteInfo(), Clock,
                                  {u"Version 6.0.173.0", u"6.0.173", u"DE", u"6.0.173", u"DE"},
                                  {u"html"});
  const std::string Before = BinaryImage(*Plan);
  UString Answer;
  const TGUID Document = Plan->ID();
  const bool Built = Guarded([&] {
    Answer = GetJSONAnswer(*Plan, Document, Context, User, Object, Types, {TVELDataType::dtAlle}, 0,
                           0, nullptr);
  });
  Check(BinaryImage(*Plan) == Before, "an export changed the plan");
  if (!Built) {
    return 0;
  }
  std::unique_ptr<TTesselJSONValue> Back;
  Check(Guarded([&] { Back = TTesselJSONObject::ParseJSONValue(UStringView(Answer)); }) &&
            Back != nullptr,
        "the answer is no JSON");
  const auto* const Root = dynamic_cast<const TTesselJSONObject*>(Back.get());
  Check(Root != nullptr && Root->Size() == 3 && Root->Get(u"about") != nullptr &&
            Root->Get(u"result") != nullptr &&
            (Root->Get(u"user") != nullptr || Root->Get(u"users") != nullptr),
        "the answer lacks one of its parts");
  return 0;
}
