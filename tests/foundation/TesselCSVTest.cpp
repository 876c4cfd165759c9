#include "foundation/TesselCSV.h"
#include "support/TestSupport.h"

#include <functional>
#include <vector>

namespace velora {
namespace {

using TLines = std::vector<std::vector<UString>>;

struct TOptions {
  bool AllowComments = false;
  bool IgnoreQuotes = false;
  char16_t Separator = u';';
};

TLines ReadAllLines(TStream& AStream, const TOptions& AOptions = {}) {
  TTesselCSVReader R(AStream, &TEncoding::UTF8());
  R.SetAllowComments(AOptions.AllowComments);
  R.SetIgnoreQuotes(AOptions.IgnoreQuotes);
  R.SetSeparator(AOptions.Separator);
  TLines Lines;
  std::unique_ptr<TStringList> Line;
  while (R.ReadLine(Line)) {
    std::vector<UString> Fields;
    for (std::int32_t I = 0; I < Line->Count(); ++I) {
      Fields.push_back(Line->Get(I));
    }
    Lines.push_back(Fields);
  }
  EXPECT_EQ(Line, nullptr);
  return Lines;
}

TLines ReadAllLines(UStringView AText, const TOptions& AOptions = {}) {
  TMemoryStream S;
  const std::string Bytes = ToUtf8(AText);
  S.WriteBuffer(Bytes.data(), static_cast<std::int64_t>(Bytes.size()));
  S.SetPosition(0);
  return ReadAllLines(S, AOptions);
}

TEST(CSVReader, SplitsLinesIntoFields) {
  const TOptions Comments{true, false, u';'};
  struct TCase {
    UString Text;
    TLines Lines;
    TOptions Options = {};
  } Cases[] = {
      {u"a;b;c", {{u"a", u"b", u"c"}}},
      {u"a;;c", {{u"a", u"", u"c"}}},
      {u"a;b;", {{u"a", u"b"}}}, // no empty last field after a separator
      {u";b", {{u"", u"b"}}},
      {u"\"x;y\";z", {{u"x;y", u"z"}}},
      {u"\"a\"\"b\"", {{u"a\"b"}}},
      {u"\"a\" ;b", {{u"a", u"b"}}},
      {u"\"a\r\nb\";c\r\nd", {{u"a\r\nb", u"c"}, {u"d"}}},
      {u"\"\";x", {{u"", u"x"}}},
      {u"\"open", {{u"open"}}}, // the stream ends the quote
      // Blanks: leading ones dropped, trailing ones kept, controls become blanks
      // outside quotes and stay inside them.
      {u"  a b \t;c", {{u"a b  ", u"c"}}},
      {u"\"\ta\"", {{u"\ta"}}},
      {u"\x14x\x15", {{u"x\x15"}}}, // below 21 is a blank, 21 is not
      // Lines without fields are skipped.
      {u"a\r\n\r\n  \r\n\nb\r\n", {{u"a"}, {u"b"}}},
      {u"#c\r\na", {{u"#c"}, {u"a"}}},
      {u"#c;d\r\n  # indented\r\na #x;b", {{u"a #x", u"b"}}, Comments},
      {u"a; # rest\r\nb", {{u"a"}, {u"b"}}, Comments},
      // A quoted field in front of a comment is kept, at a line end as at the end.
      {u"\"a\" #c\r\n\"b\" #c", {{u"a"}, {u"b"}}, Comments},
      {u"a\"b;\"", {{u"a\"b", u"\""}}, {false, true, u';'}},
      {u"a\tb;c", {{u"a", u"b;c"}}, {false, false, u'\t'}},
      {u"", {}},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(ReadAllLines(C.Text, C.Options), C.Lines) << ToUtf8(C.Text);
  }
}

TEST(CSVReader, ErrorsNameTheLine) {
  struct TCase {
    UString Text;
    UString Message;
  } Cases[] = {
      {u"ab\"c", u"Falsches CSV-Format: Fehlendes Begrenzungszeichen am Feldanfang in Zeile 0."},
      {u"\"a\"b",
       u"Falsches CSV-Format: Fehlendes Trennzeichen nach Begrenzungszeichen in Zeile 0."},
      {u"\"a\" b", u"Falsches CSV-Format: Fehlendes Trennzeichen in Zeile 0."},
      {u"\"a\" \"", u"Falsches CSV-Format: Fehlendes Trennzeichen in Zeile 0."},
      // The number counts the lines delivered before, not the skipped ones.
      {u"x\r\n\r\n\r\ny;\"a\"b",
       u"Falsches CSV-Format: Fehlendes Trennzeichen nach Begrenzungszeichen in Zeile 1."},
  };
  for (const auto& C : Cases) {
    try {
      ReadAllLines(C.Text);
      ADD_FAILURE() << "no error for " << ToUtf8(C.Text);
    } catch (const ETesselCSVReaderError& E) {
      EXPECT_EQ(E.Message(), C.Message) << ToUtf8(C.Text);
    }
  }
}

TEST(CSVReader, ComesWithTheTextReadersEncoding) {
  TMemoryStream S;
  S.WriteBuffer("\xFF\xFE"
                "a\0;\0\xE4\0",
                8);
  S.SetPosition(0);
  TTesselCSVReader R(S, true);
  EXPECT_EQ(&R.Encoding(), &TEncoding::Unicode());
  std::unique_ptr<TStringList> Line;
  ASSERT_TRUE(R.ReadLine(Line));
  EXPECT_EQ(Line->Text(), u"a\r\n\u00E4\r\n");
  EXPECT_FALSE(R.ReadLine(Line));
  EXPECT_EQ(Line, nullptr);
}

UString Written(const std::function<void(TTesselCSVWriter&)>& AWrite) {
  TMemoryStream S;
  {
    TTesselCSVWriter W(S, &TEncoding::UTF8());
    AWrite(W);
  }
  return FromUtf8(std::string_view(reinterpret_cast<const char*>(S.Memory()),
                                   static_cast<std::size_t>(S.GetSize())));
}

TEST(CSVWriter, QuotesOnlyWhereNeeded) {
  struct TCase {
    std::vector<UString> Values;
    UString Expected;
    bool ForceQuotes = false;
    bool NoEmptyQuotes = false;
  } Cases[] = {
      {{u"a", u"b;c", u"d\"e"}, u"a;\"b;c\";\"d\"\"e\""},
      {{u"a\r\nb", u"x\ry", u"\n"}, u"\"a\r\nb\";\"x\ry\";\"\n\""},
      {{u"", u"b", u""}, u";b;"},
      {{u"a", u"", u"b\"c"}, u"\"a\";\"\";\"b\"\"c\"", true},
      {{u"a", u""}, u"\"a\";", true, true},
      {{u"a b ", u"x#y"}, u"a b ;x#y"},
      // Values the reader would change when bare: a leading blank or comment
      // character, a control character.
      {{u" a", u"#b", u"c\td", u"\x01"}, u"\" a\";\"#b\";\"c\td\";\"\x01\""},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(Written([&](TTesselCSVWriter& W) {
                W.SetForceQuotes(C.ForceQuotes);
                W.SetNoEmptyQuotes(C.NoEmptyQuotes);
                for (const auto& V : C.Values) {
                  W.WriteValue(V);
                }
              }),
              C.Expected)
        << ToUtf8(C.Expected);
  }
}

TEST(CSVWriter, LinesAndComments) {
  TStringList Line;
  Line.Add(u"a");
  Line.Add(u"b");
  EXPECT_EQ(Written([&](TTesselCSVWriter& W) {
              W.WriteLine(&Line);
              W.WriteLine(&Line);
              W.WriteLine(nullptr); // nothing at all
              W.WriteLine();
            }),
            u"a;b\r\na;b");
  EXPECT_EQ(Written([&](TTesselCSVWriter& W) {
              W.WriteValues(&Line);
              W.WriteValues(nullptr);
              W.WriteValue(u"c");
            }),
            u"a;b;c");
  EXPECT_EQ(Written([&](TTesselCSVWriter& W) {
              W.WriteValue(u"x");
              W.WriteComment(u"note");
              W.WriteValue(u"y");
            }),
            u"x\r\n#note\r\ny");
  EXPECT_EQ(Written([&](TTesselCSVWriter& W) {
              W.SetSeparator(u',');
              W.SetComment(u'!');
              W.WriteComment(u"n");
              W.WriteValue(u"1,5");
              W.WriteValue(u"!");
            }),
            u"!n\r\n\"1,5\",\"!\"");
}

TEST(CSV, WhatIsWrittenReadsBack) {
  const TLines Lines = {{u"plain", u"with;separator", u"with \"quotes\""},
                        {u"  leading", u"trailing  ", u"\ttab", u"#hash"},
                        {u"multi\r\nline", u"", u"\u00E4\u20AC\U0001F600"}};
  TMemoryStream S;
  {
    TTesselCSVWriter W(S, &TEncoding::UTF8(), true);
    W.WriteComment(u"header");
    for (const auto& L : Lines) {
      for (const auto& V : L) {
        W.WriteValue(V);
      }
      W.WriteLine();
    }
  }
  S.SetPosition(0);
  TTesselCSVReader R(S, true);
  R.SetAllowComments(true);
  TLines Read;
  std::unique_ptr<TStringList> Line;
  while (R.ReadLine(Line)) {
    Read.emplace_back();
    for (std::int32_t I = 0; I < Line->Count(); ++I) {
      Read.back().push_back(Line->Get(I));
    }
  }
  EXPECT_EQ(Read, Lines);
}

} // namespace
} // namespace velora
