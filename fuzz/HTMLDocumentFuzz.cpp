// The HTML document loader (`TTesselHTMLDocument`) from a stream and from
// text, and what a page template's reader asks of the tree: the text form,
// decoded texts and values, attributes and child elements by name.
//
// Options: bits 0-1 the encoding, bit 2 byte-order-mark detection, bits 3-5
// the trickle step, bit 6 the input's byte pairs as UTF-16 text for
// `LoadFromString` instead. Loading from a trickle gives the same tree and the
// same error as from the whole input.
#include "foundation/TesselHTML.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/TextEncodings.h"

#include <vector>

namespace velora::fuzz {
namespace {

// The text form, then everything decoded, walked without recursion.
UString Describe(const TTesselHTMLDocument& ADocument) {
  UString Result = ADocument.ToString();
  std::vector<const TTesselAbstractHTMLElement*> Pending{&ADocument};
  while (!Pending.empty()) {
    const TTesselAbstractHTMLElement* Element = Pending.back();
    Pending.pop_back();
    Result += u'<' + Element->Name();
    for (std::int32_t I = 0; I < Element->AttributeCount(); ++I) {
      Result += u' ' + Element->GetAttribute(I)->Value();
    }
    if (const TTesselHTMLAttribute* Id = Element->FindAttribute(u"id")) {
      Result += u"#" + Id->RawValue();
    }
    if (const TTesselHTMLElement* Body = Element->FindElement(u"body")) {
      Result += u"^" + Body->Name();
    }
    for (std::int32_t I = 0; I < Element->NodeCount(); ++I) {
      const TTesselHTMLNode* Node = Element->GetNode(I);
      if (const auto* Child = dynamic_cast<const TTesselAbstractHTMLElement*>(Node)) {
        Pending.push_back(Child);
      } else if (const auto* Text = dynamic_cast<const TTesselHTMLText*>(Node)) {
        Result += Text->Text();
      } else if (const auto* Comment = dynamic_cast<const TTesselHTMLComment*>(Node)) {
        Result += Comment->Text();
      }
    }
  }
  return Result;
}

UString Load(TStream& AStream, std::uint8_t AOptions) {
  TTesselHTMLDocument Document;
  const UString Error = GuardedMessage(
      [&] { Document.LoadFromStream(AStream, &EncodingOption(AOptions), (AOptions & 4) != 0); });
  return Describe(Document) + Error;
}

} // namespace
} // namespace velora::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  using namespace velora;
  using namespace velora::fuzz;
  const TInput Input = SplitOptions(AData, ASize);
  if (Input.Options & 0x40) {
    TTesselHTMLDocument Document;
    Guarded([&] { Document.LoadFromString(Utf16Text(Input.Data)); });
    Describe(Document);
    return 0;
  }
  TTrickleStream Whole(Input.Data, INT64_MAX);
  const UString Expected = Load(Whole, Input.Options);
  TTrickleStream Trickle(Input.Data, TrickleStep(Input.Options >> 3));
  Check(Load(Trickle, Input.Options) == Expected, "short reads change the document");
  return 0;
}
