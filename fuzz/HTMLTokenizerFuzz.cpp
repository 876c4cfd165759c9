// The HTML tokenizer (`TTesselHTMLTokenizer`) on a text reader and on text in
// memory, switching to script mode after a script start tag as the document
// does.
//
// Options: bits 0-1 the encoding, bit 2 byte-order-mark detection, bits 3-5
// the trickle step. The tokens, and where an error is raised, are the same
// from the whole input, from a trickle of it, and from the decoded text.
#include "foundation/TesselHTML.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/TextEncodings.h"

namespace velora::fuzz {
namespace {

UString Tokens(TTesselHTMLTokenizer& ATokenizer) {
  UString Result;
  UString TagName;
  try {
    bool More = true;
    while (More) {
      More = ATokenizer.GetNextToken();
      const std::int32_t State = ATokenizer.CurrentState();
      const std::int32_t TagState = ATokenizer.CurrentTagState();
      Result += static_cast<char16_t>(u'0' + State);
      Result += static_cast<char16_t>(u'a' + TagState);
      Result += ATokenizer.SelfClosed() ? u"/" : u"";
      Result += ATokenizer.CurrentToken();
      Result += u'\x1F';
      if ((State == 2 || State == 5) && TagState == 1) {
        TagName = ATokenizer.CurrentToken();
      }
      if (State == 5 && SameText(TagName, u"script") && !ATokenizer.SelfClosed()) {
        ATokenizer.SetScriptMode(true);
      } else if (State == 6) {
        ATokenizer.SetScriptMode(false);
      }
    }
  } catch (const ETesselHTMLError& E) {
    Result += u"!" + E.Message() + u"@" + IntToStr(E.Line()) + u":" + IntToStr(E.Column()) + u":" +
              IntToStr(E.Offset());
  }
  return Result;
}

UString TokensOfStream(TStream& AStream, std::uint8_t AOptions) {
  TTesselTextReader Reader(AStream, &EncodingOption(AOptions), (AOptions & 4) != 0);
  TTesselHTMLTokenizer Tokenizer(Reader);
  return Tokens(Tokenizer);
}

} // namespace
} // namespace velora::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  using namespace velora;
  using namespace velora::fuzz;
  const TInput Input = SplitOptions(AData, ASize);
  TTrickleStream Whole(Input.Data, INT64_MAX);
  const UString Expected = TokensOfStream(Whole, Input.Options);
  TTrickleStream Trickle(Input.Data, TrickleStep(Input.Options >> 3));
  Check(TokensOfStream(Trickle, Input.Options) == Expected, "short reads change the tokens");

  UString Text;
  {
    TTrickleStream Stream(Input.Data, INT64_MAX);
    TTesselTextReader Reader(Stream, &EncodingOption(Input.Options), (Input.Options & 4) != 0);
    char16_t C;
    while (Reader.Read(C)) {
      Text += C;
    }
  }
  TTesselHTMLTokenizer InMemory{UStringView(Text)};
  Check(Tokens(InMemory) == Expected, "text in memory gives other tokens than its stream");
  return 0;
}
