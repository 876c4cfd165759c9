// The XML export of every plan the plan reader accepts (the XML form), with
// the kinds, data types, week mode and object the input chooses, over the
// first week of the plan's validity.
//
// Input: three option bytes, then the plan's XML form. Bytes 0 and 1 (low
// first) are the XML types by their bits (bits 0-10); bits 11 and 12 choose
// the object (0 none, 1 the first class, 2 the first teacher, 3 the first
// room). Byte 2: bits 0-6 the data types, bit 7 the weekly lessons.
//
// Promises: the export of a plan that reads raises none of the standard
// library's exceptions, its document parses with pugixml and the same
// export again gives the same document.
#include "fuzz/FixedClock.h"
#include "fuzz/FuzzSupport.h"

#include "dataobjects/TesselDataXML.h"
#include "model/VELKlasse.h"
#include "model/VELLehrer.h"
#include "model/VELModelRegistration.h"
#include "model/VELPlan.h"
#include "model/VELRaum.h"
#include "publishing/VELXMLExport.h"

#include <pugixml.hpp>

#include <cmath>
#include <cstdio>
#include <string>

namespace velora::fuzz {
namespace {

constexpr std::int64_t MaxInput = 1 << 20;

TVELPlanobjekt* FirstOf(const TTesselDataList& AList) {
  return AList.IsEmpty() ? nullptr : static_cast<TVELPlanobjekt*>(AList.GetItem(0));
}

UString Export(TVELPlan& APlan, std::uint16_t ATypes, std::uint8_t AData) {
  static const TFixedClock Clock;
  TVELXMLExportContext Context;
  Context.Clock = &Clock;
  Context.ProductVersion = u"6.0.173.2";
  Context.ServerProductVersion = u"6.0.173.1";
  TVELXMLExport E(APlan, Context);
  E.XMLTypes = TVELXMLTypes::FromBits(static_cast<std::uint16_t>(ATypes & 0x07FF));
  E.DataTypes = TVELDataTypes::FromBits(static_cast<std::uint8_t>(AData & 0x7F));
  E.AlleWochen = (AData & 0x80) != 0;
  const TVELDateTime From = APlan.Einstellungen().GueltigVon();
  // A validity far out of the calendar's range: a fixed week instead.
  E.Start = std::isfinite(From) && std::fabs(From) < 3000000 ? std::floor(From) : 46279;
  E.Finish = E.Start + 6;
  switch ((ATypes >> 11) & 3) {
  case 1:
    E.Planobjekt = FirstOf(APlan.Klassen());
    break;
  case 2:
    E.Planobjekt = FirstOf(APlan.Lehrer());
    break;
  case 3:
    E.Planobjekt = FirstOf(APlan.Raeume());
    break;
  default:
    break;
  }
  for (const TTesselDataList* const List :
       {static_cast<const TTesselDataList*>(&APlan.Klassen()),
        static_cast<const TTesselDataList*>(&APlan.Lehrer())}) {
    for (std::int32_t I = 0; I < List->Count(); ++I) {
      E.Auswahl().Add(List->GetItem(I));
    }
  }
  E.CreateXMLText();
  return E.XMLText();
}

} // namespace
} // namespace velora::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  velora::fuzz::InstallFixedClock();
  velora::RegisterTesselDataObjectsClasses();
  velora::RegisterTesselDataChangeLogClasses();
  velora::RegisterVELModelClasses();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  using namespace velora;
  using namespace velora::fuzz;
  if (ASize < 3 || static_cast<std::int64_t>(ASize) > MaxInput) {
    return 0;
  }
  const auto Types = static_cast<std::uint16_t>(AData[0] | AData[1] << 8);
  const std::uint8_t Data = AData[2];
  TTesselDataPtr<TVELPlan> Plan = TVELPlan::Create();
  TReadOnlyMemoryStream Stream(AData + 3, static_cast<std::int64_t>(ASize - 3));
  TTesselDataXMLLimits Limits;
  Limits.MaxInputSize = MaxInput;
  if (!Guarded([&] { LoadStorageFromXMLStream(*Plan, Stream, Limits); })) {
    return 0;
  }
  UString Document;
  if (!Guarded([&] { Document = Export(*Plan, Types, Data); })) {
    return 0;
  }
  const std::string Text = ToUtf8(Document);
  pugi::xml_document Parsed;
  const pugi::xml_parse_result Result = Parsed.load_string(Text.c_str());
  if (!Result) {
    std::fprintf(stderr, "%s at %td\n", Result.description(), Result.offset);
  }
  Check(static_cast<bool>(Result), "the document does not parse");
  Check(!Parsed.child("velora").empty(), "the document has no root");
  UString Again;
  Check(Guarded([&] { Again = Export(*Plan, Types, Data); }) && Again == Document,
        "the same export gives another document");
  return 0;
}
