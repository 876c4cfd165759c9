// A whole timetable document (TVELPlan) in every form it reaches the server
// in: the XML form, the binary form and its compressed stream, in the
// data-format release the document states (the seeds carry several), so the
// release gates, the migrations and the sorting after a read are reached.
// Optionally a change log follows the document and is played back into it.
//
// Input: one option byte, then the document. Bits 0 and 1 pick the form (0
// XML, 1 binary, 2 compressed binary, 3 like 1). With bit 2 set, the
// document is preceded by its length (four bytes, little-endian) and the
// bytes after it are a change log in its binary form.
//
// A document that reads leaves no reference to an object outside the plan,
// writes a form that reads again to the same bytes, and frees cleanly. A
// change log that plays back leaves the plan as sound; one that is refused
// leaves it byte for byte as it was.
#include "fuzz/FixedClock.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/PlanFormsFuzzSupport.h"

#include "dataobjects/TesselDataBinary.h"
#include "dataobjects/TesselDataChangeLog.h"
#include "dataobjects/TesselDataXML.h"
#include "model/VELModelRegistration.h"
#include "model/VELPlan.h"
#include "tests/model/PlanAudit.h"

#include <cstdio>
#include <string>

namespace velora::fuzz {
namespace {

constexpr std::int64_t MaxInput = PlanMaxInput;

std::string Written(const TTesselDataStorage& AStorage, bool AsXML) {
  TTesselMemoryStream Stream;
  if (AsXML) {
    SaveStorageToXMLStream(AStorage, Stream);
  } else {
    SaveStorageToBinaryStream(AStorage, Stream);
  }
  return std::string(reinterpret_cast<const char*>(Stream.Memory()),
                     static_cast<std::size_t>(Stream.GetSize()));
}

void CheckSound(const TVELPlan& APlan) {
  for (const std::string& Finding : modeltest::AuditReferences(APlan)) {
    std::fprintf(stderr, "%s\n", Finding.c_str());
  }
  Check(modeltest::AuditReferences(APlan).empty(), "the plan refers to objects not in it");
}

// Written in the form read (the compressed one as the plain binary form),
// read again, written again: the same bytes.
void CheckRoundTrip(const TVELPlan& APlan, int AForm) {
  const bool AsXML = AForm == 0;
  const std::string Once = Written(APlan, AsXML);
  TTesselDataPtr<TVELPlan> Again = TVELPlan::Create();
  const TBytes OnceBytes(reinterpret_cast<const std::uint8_t*>(Once.data()), Once.size());
  const UString Error = GuardedMessage([&] { ReadPlanForm(*Again, OnceBytes, AsXML ? 0 : 1); });
  if (!Error.empty()) {
    std::fprintf(stderr, "%s\n", ToUtf8(Error).c_str());
    Fail("a written plan does not read");
  }
  Check(Written(*Again, AsXML) == Once, "a written plan reads back to other bytes");
}

void PlayBack(TVELPlan& APlan, TBytes ALog) {
  TTesselDataChangeLog Log;
  Log.SetInflatedSizeLimit(MaxInput);
  Log.SetOperationLimit(10000);
  TReadOnlyMemoryStream Stream(ALog.data(), static_cast<std::int64_t>(ALog.size()));
  if (!Guarded([&] { Log.LoadFromStream(Stream); })) {
    return;
  }
  const std::string Before = Written(APlan, false);
  const bool Played = Guarded([&] { APlan.Playback(Log, u"Fuzz"); });
  if (!Played) {
    Check(Written(APlan, false) == Before, "a refused play-back changed the plan");
  }
}

} // namespace
} // namespace velora::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  using namespace velora;
  using namespace velora::fuzz;
  if (ASize == 0 || static_cast<std::int64_t>(ASize) > MaxInput) {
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
  const int Form = Input.Options & 3;
  TBytes Document = Input.Data;
  TBytes LogBytes;
  if ((Input.Options & 4) != 0) {
    if (Document.size() < 4) {
      return 0;
    }
    const std::size_t Length = std::size_t{Document[0]} | std::size_t{Document[1]} << 8 |
                               std::size_t{Document[2]} << 16 | std::size_t{Document[3]} << 24;
    if (Length > Document.size() - 4) {
      return 0;
    }
    LogBytes = Document.subspan(4 + Length);
    Document = Document.subspan(4, Length);
  }

  TTesselDataPtr<TVELPlan> Plan = TVELPlan::Create();
  if (Guarded([&] { ReadPlanForm(*Plan, Document, Form); })) {
    CheckSound(*Plan);
    CheckRoundTrip(*Plan, Form);
    if ((Input.Options & 4) != 0) {
      PlayBack(*Plan, LogBytes);
      CheckSound(*Plan);
      CheckRoundTrip(*Plan, Form);
    }
  }
  Plan->Clear();
  Check(Plan->HeldObjectCount() == 0, "the plan holds objects after Clear");
  return 0;
}
