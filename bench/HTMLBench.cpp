// Parsing a 1 MiB HTML page template into a document tree, beside a raw scan
// of the same bytes for '<' (memchr) and their decoding into UTF-16.
//
// The template is a substitution plan page as the publishing layer fills:
// a head with meta data, styles and a script that compares with '<', then
// table rows with attributes, German texts with umlauts, character
// references, comments and line breaks. Every case counts the template's
// UTF-8 bytes, so the rates compare directly.
#include "foundation/TesselHTML.h"
#include "foundation/TesselStreams.h"
#include "foundation/TesselText.h"
#include "foundation/TesselTextIO.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

namespace velora {
namespace {

constexpr std::size_t TemplateBytes = std::size_t{1} << 20;

const std::string& TemplateUtf8() {
  static const std::string Text = [] {
    std::string S =
        "<!DOCTYPE html>\r\n<html lang=\"de\">\r\n<head>\r\n<meta charset=\"utf-8\">\r\n"
        "<title>Vertretungsplan &ndash; Woche 37</title>\r\n"
        "<link rel=\"stylesheet\" href=\"plan.css\">\r\n"
        "<script>\r\nfunction markiere(z) { if (z.length < 3 && z[0] <= \"9\") "
        "{ return \"<b>\" + z + \"</b>\"; } return z; }\r\n</script>\r\n</head>\r\n"
        "<body class=\"plan\"\r\n      data-stand=\"Stand: 08.09.2025 07:45\">\r\n";
    static const char* const Teachers[] = {"M\303\274ller", "Wei\303\237",   "Sch\303\244fer",
                                           "Becker",        "K\303\266hler", "Hoffmann"};
    static const char* const Subjects[] = {"Mathematik", "Deutsch", "Englisch", "Physik",
                                           "Erdkunde",   "Sport",   "Musik"};
    std::size_t Row = 0;
    while (S.size() < TemplateBytes - 1024) {
      if (Row % 40 == 0) {
        S +=
            "<!-- Klasse " + std::to_string(Row / 40 + 5) +
            "a -->\r\n"
            "<h2 id=\"k" +
            std::to_string(Row) + "\">Klasse " + std::to_string(Row / 40 + 5) +
            "a</h2>\r\n<table class=\"vertretung\" border=\"1\" cellpadding=\"2\">\r\n"
            "<tr><th>Stunde</th><th>Fach</th><th>Raum</th><th>Lehrer</th><th>Hinweis</th></tr>\r\n";
      }
      S +=
          "<tr class=\"" + std::string(Row % 2 ? "odd" : "even") + "\"><td>" +
          std::to_string(Row % 8 + 1) + ".</td><td>" + Subjects[Row % 7] + "</td><td nowrap>R " +
          std::to_string(100 + Row % 37) + "</td><td>" + Teachers[Row % 6] + " &rarr; " +
          Teachers[(Row + 1) % 6] +
          "</td><td>Aufgaben f&uuml;r die Stunde<br>\r\nbitte im Sekretariat abholen</td></tr>\r\n";
      if (Row % 40 == 39) {
        S += "</table>\r\n";
      }
      ++Row;
    }
    S += "</table>\r\n</body>\r\n</html>\r\n";
    S.append(TemplateBytes - S.size(), ' ');
    return S;
  }();
  return Text;
}

const UString& TemplateText() {
  static const UString Text = FromUtf8(TemplateUtf8());
  return Text;
}

void SetRate(benchmark::State& AState) {
  AState.SetBytesProcessed(static_cast<std::int64_t>(AState.iterations()) *
                           static_cast<std::int64_t>(TemplateUtf8().size()));
}

// The limit of any tokenizer: finding the '<' in the bytes.
void BM_Baseline_ByteScan(benchmark::State& AState) {
  const std::string& Bytes = TemplateUtf8();
  for (auto _ : AState) {
    std::size_t Count = 0;
    const char* P = Bytes.data();
    const char* const End = P + Bytes.size();
    while ((P = static_cast<const char*>(std::memchr(P, '<', static_cast<std::size_t>(End - P)))) !=
           nullptr) {
      ++Count;
      ++P;
    }
    benchmark::DoNotOptimize(Count);
  }
  SetRate(AState);
}
BENCHMARK(BM_Baseline_ByteScan);

// What reading the bytes as text costs before any tokenizing.
void BM_Baseline_DecodeUtf8(benchmark::State& AState) {
  for (auto _ : AState) {
    UString Text = FromUtf8(TemplateUtf8());
    benchmark::DoNotOptimize(Text.data());
  }
  SetRate(AState);
}
BENCHMARK(BM_Baseline_DecodeUtf8);

void BM_LoadFromString(benchmark::State& AState) {
  const UString& Text = TemplateText();
  for (auto _ : AState) {
    TTesselHTMLDocument D;
    D.LoadFromString(Text);
    benchmark::DoNotOptimize(D.NodeCount());
  }
  SetRate(AState);
}
BENCHMARK(BM_LoadFromString);

// Through the text reader, as a template file is read.
void BM_LoadFromStreamUtf8(benchmark::State& AState) {
  const std::string& Bytes = TemplateUtf8();
  for (auto _ : AState) {
    TReadOnlyMemoryStream S(Bytes.data(), static_cast<std::int64_t>(Bytes.size()));
    TTesselHTMLDocument D;
    D.LoadFromStream(S, &TEncoding::UTF8(), true);
    benchmark::DoNotOptimize(D.NodeCount());
  }
  SetRate(AState);
}
BENCHMARK(BM_LoadFromStreamUtf8);

// The tokens alone, without the tree: script mode is switched as the tree
// building does it.
void BM_TokenizeOnly(benchmark::State& AState) {
  const UString& Text = TemplateText();
  for (auto _ : AState) {
    TTesselHTMLTokenizer T(Text);
    std::size_t Count = 0;
    bool InScriptTag = false;
    while (T.GetNextToken()) {
      ++Count;
      if (T.CurrentTagState() == 5 && (T.CurrentState() == 2 || T.CurrentState() == 5)) {
        InScriptTag = SameText(T.CurrentToken(), u"script");
      }
      if (T.CurrentState() == 5) {
        T.SetScriptMode(InScriptTag && !T.SelfClosed());
      } else if (T.CurrentState() == 6) {
        T.SetScriptMode(false);
      }
    }
    benchmark::DoNotOptimize(Count);
  }
  SetRate(AState);
}
BENCHMARK(BM_TokenizeOnly);

void BM_ToString(benchmark::State& AState) {
  TTesselHTMLDocument D;
  D.LoadFromString(TemplateText());
  for (auto _ : AState) {
    UString Text = D.ToString();
    benchmark::DoNotOptimize(Text.data());
  }
  SetRate(AState);
}
BENCHMARK(BM_ToString);

} // namespace
} // namespace velora
