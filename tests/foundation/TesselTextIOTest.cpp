/*
 * Checks the encodings and the text reader and writer on memory streams, with bytes written as hex
 * so that each one is visible. Reader tests turn bytes into a stream, read it by character or by
 * line, and compare the text, the chosen encoding or the stream position. The reader's result must
 * not depend on how the stream cuts its reads, and invalid UTF-8 must turn into U+FFFD as in the
 * converter. Writer tests look at the bytes that reached the stream, in some cases only after the
 * writer is destroyed or flushed, because it can hold text back.
 */
#include "foundation/TesselTextIO.h"
#include "foundation/TesselStringList.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <vector>

namespace velora {
namespace {

// A memory stream over fixed bytes.
struct TBytesStream : TMemoryStream {
  explicit TBytesStream(const std::vector<std::uint8_t>& ABytes) {
    // An empty vector may have a null data pointer, so nothing is written then.
    if (!ABytes.empty()) {
      WriteBuffer(ABytes.data(), static_cast<std::int64_t>(ABytes.size()));
    }
    // Writing leaves the position at the end, where a reader would find nothing.
    SetPosition(0);
  }
  explicit TBytesStream(std::string_view ABytes) {
    WriteBuffer(ABytes.data(), static_cast<std::int64_t>(ABytes.size()));
    SetPosition(0);
  }
};

// Hands out at most a few bytes per read (1, 2, ..., 5, 1, ...), so that every
// sequence gets cut somewhere between two reads.
struct TDribbleStream : TBytesStream {
  using TBytesStream::TBytesStream;
  // The step runs 1, 2, 3, 4, 5 and then 1 again, since 5 % 5 + 1 is 1. The smaller of step and
  // request is read, so a short count here does not mean the end of the stream.
  std::int64_t Read(void* ABuffer, std::int64_t ACount) override {
    Step = Step % 5 + 1;
    return TBytesStream::Read(ABuffer, std::min<std::int64_t>(ACount, Step));
  }
  std::int64_t Step = 0;
};

// Collects UTF-16 units until Read reports the end. A character beyond the Basic Multilingual
// Plane takes two turns of the loop.
UString ReadAll(TTesselTextReader& R) {
  UString Result;
  char16_t C;
  while (R.Read(C)) {
    Result.push_back(C);
  }
  return Result;
}

// Takes the whole content from the start, wherever the stream position is.
std::string Bytes(const TCustomMemoryStream& S) {
  return ToHex(S.Memory(), static_cast<std::size_t>(S.GetSize()));
}

TEST(Encoding, ConvertsBothWays) {
  struct TCase {
    // A reference, so the rows use the shared encoding objects themselves and not copies.
    const TEncoding& Encoding;
    UString Text;
    const char* Bytes;
  } Cases[] = {
      {TEncoding::ANSI(), u"A\u20AC\u00E4\u0178", "41 80 E4 9F"},
      {TEncoding::UTF8(), u"A\u00E4\u20AC\U0001F600", "41 C3 A4 E2 82 AC F0 9F 98 80"},
      {TEncoding::Unicode(), u"A\u20AC", "41 00 AC 20"},
      {TEncoding::BigEndianUnicode(), u"A\u20AC", "00 41 20 AC"},
  };
  for (const auto& C : Cases) {
    // The string only serves as a byte container. UTF-16 output contains zero bytes, so the size
    // has to go along with the pointer.
    const std::string B = C.Encoding.GetBytes(C.Text);
    EXPECT_EQ(ToHex(B.data(), B.size()), C.Bytes) << C.Encoding.CodePage();
    // The same row is now used backwards: its bytes must decode to its text.
    const auto Raw = hex(C.Bytes);
    EXPECT_EQ(C.Encoding.GetString(
                  std::string_view(reinterpret_cast<const char*>(Raw.data()), Raw.size())),
              C.Text);
  }
  // What the code page lacks becomes '?'.
  EXPECT_EQ(TEncoding::ANSI().GetBytes(u"\u0100x"), "?x");
  EXPECT_TRUE(TEncoding::ANSI().IsSingleByte());
  EXPECT_FALSE(TEncoding::UTF8().IsSingleByte());
  EXPECT_EQ(TEncoding::UTF8().CodePage(), 65001u);
}

// The number of U+FFFD marks matters. E2 82 is a proper beginning cut short, so E2 82 41 gives one
// mark and then A. In ED A0 80 the A0 may not follow ED, so no sequence begins and each of the
// three bytes gets its own mark.
TEST(TextReader, DecodesEachEncoding) {
  struct TCase {
    const TEncoding* Encoding;
    const char* Bytes;
    UString Chars;
  } Cases[] = {
      {nullptr, "41 80 E4", u"A\u20AC\u00E4"}, // ANSI by default
      {&TEncoding::UTF8(), "41 C3 A4 E2 82 AC", u"A\u00E4\u20AC"},
      // Beyond the Basic Multilingual Plane: the two surrogates.
      {&TEncoding::UTF8(), "F0 9F 98 80 41",
       u"\xD83D\xDE00"
       u"A"},
      // Invalid bytes give U+FFFD and lose nothing behind them.
      {&TEncoding::UTF8(), "41 FF 42",
       u"A\uFFFD"
       u"B"},
      {&TEncoding::UTF8(), "80 41",
       u"\uFFFD"
       u"A"},
      {&TEncoding::UTF8(), "E2 82 41",
       u"\uFFFD"
       u"A"},
      {&TEncoding::UTF8(), "ED A0 80", u"\uFFFD\uFFFD\uFFFD"}, // no lone surrogates
      {&TEncoding::UTF8(), "41 E2 82", u"A\uFFFD"},            // cut at the end
      {&TEncoding::Unicode(), "41 00 AC 20", u"A\u20AC"},
      {&TEncoding::Unicode(), "41 00 42", u"A"}, // the odd last byte gives false
      {&TEncoding::BigEndianUnicode(), "00 41 20 AC", u"A\u20AC"},
  };
  for (const auto& C : Cases) {
    TBytesStream S(hex(C.Bytes));
    TTesselTextReader R(S, C.Encoding);
    EXPECT_EQ(ReadAll(R), C.Chars) << C.Bytes;
    char16_t Ch = u'x';
    // Reading on after the end must keep giving false.
    EXPECT_FALSE(R.Read(Ch)) << C.Bytes;
  }
}

// Bytes fetched while looking for a mark must not get lost when there is none: EF BB alone comes
// back as two ANSI characters. A mark that is found overrides the given encoding and is not part
// of the text.
TEST(TextReader, DetectsByteOrderMarks) {
  struct TCase {
    const TEncoding* Given;
    bool Detect;
    const char* Bytes;
    const TEncoding& Expected;
    UString Chars;
  } Cases[] = {
      {nullptr, true, "FF FE 41 00", TEncoding::Unicode(), u"A"},
      {nullptr, true, "FE FF 00 41", TEncoding::BigEndianUnicode(), u"A"},
      {nullptr, true, "EF BB BF C3 A4", TEncoding::UTF8(), u"\u00E4"},
      {&TEncoding::Unicode(), true, "EF BB BF 41", TEncoding::UTF8(), u"A"},
      // No mark: the given encoding, from the first byte on.
      {&TEncoding::UTF8(), true, "41 42", TEncoding::UTF8(), u"AB"},
      {nullptr, true, "41", TEncoding::ANSI(), u"A"},
      {nullptr, true, "", TEncoding::ANSI(), u""},
      {nullptr, true, "EF BB", TEncoding::ANSI(), u"\u00EF\u00BB"}, // half a mark
      // Without detection the mark is text.
      {nullptr, false, "FF FE 41", TEncoding::ANSI(),
       u"\u00FF\u00FE"
       u"A"},
  };
  for (const auto& C : Cases) {
    TBytesStream S(hex(C.Bytes));
    TTesselTextReader R(S, C.Given, C.Detect);
    // Compares addresses, since each encoding is one shared object.
    EXPECT_EQ(&R.Encoding(), &C.Expected) << C.Bytes;
    EXPECT_EQ(ReadAll(R), C.Chars) << C.Bytes;
  }
}

// With CR LF as the break, either character alone also ends a line, and a run of them counts as
// one break. A break of its own, such as a semicolon, leaves CR LF in the text, and an empty break
// makes the whole text one line.
TEST(TextReader, ReadLineSkipsRunsOfBreaks) {
  struct TCase {
    const char* Text;
    UString LineBreak;
    std::vector<UString> Lines;
  } Cases[] = {
      {"a\r\n\r\nb", u"\r\n", {u"a", u"b"}},        {"\n\na\rb\n", u"\r\n", {u"a", u"b"}},
      {"one line", u"\r\n", {u"one line"}},         {"", u"\r\n", {}},
      {"a;b;;c\r\n", u";", {u"a", u"b", u"c\r\n"}}, {"a\r\nb", u"", {u"a\r\nb"}},
  };
  for (const auto& C : Cases) {
    TBytesStream S{std::string_view(C.Text)};
    TTesselTextReader R(S);
    R.SetLineBreak(C.LineBreak);
    std::vector<UString> Lines;
    // Blank lines are skipped and never returned, so an empty result can only mean the end.
    for (UString L = R.ReadLine(); !L.empty(); L = R.ReadLine()) {
      Lines.push_back(L);
    }
    EXPECT_EQ(Lines, C.Lines) << C.Text;
    EXPECT_EQ(R.ReadLine(), u"");
  }
}

// Reading stops at the first character that does not fit, and that character is already consumed
// and returned: ABc against abc gives just A. On a match without regard to case the text comes
// back as it stands in the stream. An empty search text gives false and reads nothing.
TEST(TextReader, TryReadStrAndText) {
  struct TCase {
    const char* Text;
    UString Str;
    bool IgnoreCase;
    bool Result;
    UString Read;
  } Cases[] = {
      {"abc", u"abc", false, true, u"abc"},        {"abx", u"abc", false, false, u"abx"},
      {"ab", u"abc", false, false, u"ab"},         {"abc", u"", false, false, u""},
      {"ABc", u"abc", false, false, u"A"},         {"ABc", u"abC", true, true, u"ABc"},
      {"\xC4", u"\u00E4", true, false, u"\u00C4"}, // only ASCII letters fold
  };
  for (const auto& C : Cases) {
    TBytesStream S{std::string_view(C.Text)};
    TTesselTextReader R(S);
    // Old content shows whether the output is cleared even if no character is read.
    UString Read = u"stale";
    EXPECT_EQ(C.IgnoreCase ? R.TryReadText(C.Str, Read) : R.TryReadStr(C.Str, Read), C.Result)
        << C.Text;
    EXPECT_EQ(Read, C.Read) << C.Text;
  }
}

// A text long enough for several blocks, with every kind of sequence (and
// invalid bytes) landing on block and read boundaries.
std::string MixedUtf8(std::size_t ALines) {
  std::string Text;
  // The e after the sharp s is written as an escape, because a plain e would be taken as a further
  // hex digit of \x9F.
  const char* Pieces[] = {"Stra\xC3\x9F\x65 ", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "x\xFFy",
                          "\xE2\x82",          "plain text "};
  for (std::size_t I = 0; I < ALines; ++I) {
    for (std::size_t K = 0; K <= I % 7; ++K) {
      Text += Pieces[(I + K) % 6];
    }
    Text += (I % 3 == 0) ? "\r\n" : "\n";
  }
  return Text;
}

TEST(TextReader, DecodesAcrossBlocksAsInOnePiece) {
  const std::string Text = MixedUtf8(3000);
  const UString Expected = FromUtf8(Text);
  {
    TDribbleStream S(Text);
    TTesselTextReader R(S, &TEncoding::UTF8()); // unbuffered: a few bytes a block
    EXPECT_EQ(ReadAll(R), Expected);
  }
  {
    // A fresh stream, as the first pass has used up the other one.
    TDribbleStream S(Text);
    TTesselTextReader R(S, &TEncoding::UTF8());
    std::vector<UString> Lines;
    for (UString L = R.ReadLine(); !L.empty(); L = R.ReadLine()) {
      Lines.push_back(L);
    }
    // The string list splits the converted text in its own way and serves as the second opinion on
    // the lines.
    TStringList Whole;
    Whole.SetText(Expected);
    // Ends the test on a difference, since the loop below uses one index for both lists.
    ASSERT_EQ(Lines.size(), static_cast<std::size_t>(Whole.Count()));
    for (std::size_t I = 0; I < Lines.size(); ++I) {
      ASSERT_EQ(Lines[I], Whole[static_cast<std::int32_t>(I)]) << I;
    }
  }
}

// Every run of three bytes from the interesting ones (lead bytes, the edges of
// the continuation ranges, invalid ones), between ASCII runs of changing length
// so that the sixteen-byte steps meet them everywhere: decoded in blocks just as
// the converter decodes the whole.
TEST(TextReader, DecodesUtf8ExactlyAsTheConverter) {
  const std::uint8_t Interesting[] = {0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF,
                                      0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xEC, 0xED,
                                      0xEE, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
  std::string Text;
  std::size_t Pad = 0;
  for (const auto A : Interesting) {
    for (const auto B : Interesting) {
      for (const auto C : Interesting) {
        Text += static_cast<char>(A);
        Text += static_cast<char>(B);
        Text += static_cast<char>(C);
        Text.append(Pad, 'x');
        // The gap grows from 0 to 17 letters and starts over, so some gaps are longer than a
        // sixteen-byte step and the triples keep shifting against it.
        Pad = (Pad + 1) % 18;
      }
    }
  }
  TBytesStream S(Text);
  TTesselTextReader R(S, &TEncoding::UTF8());
  EXPECT_EQ(ReadAll(R), FromUtf8(Text));
}

// Whoever reads the stream after the reader must find the next byte in place. In the first row the
// line takes 2 + 1 + 3 bytes and its break one more, which gives 7. A genuine U+FFFD counts as its
// three bytes EF BF BD, unlike a mark that stands for one invalid byte.
TEST(TextReader, LeavesTheStreamBehindTheLastCharacter) {
  struct TCase {
    const TEncoding* Encoding;
    const char* Bytes;
    int Reads; // characters read, or -1 for one ReadLine
    std::int64_t Position;
  } Cases[] = {
      {&TEncoding::UTF8(), "C3 A4 FF E2 82 AC 0A 52 45 53 54", -1, 7},
      {&TEncoding::UTF8(), "E2 82 41 42", 2, 3},
      {&TEncoding::UTF8(), "EF BF BD 41", 1, 3},
      // A character of two surrogates is not half read.
      {&TEncoding::UTF8(), "F0 9F 98 80 41", 1, 0},
      {&TEncoding::UTF8(), "F0 9F 98 80 41", 2, 4},
      {&TEncoding::Unicode(), "41 00 42 00 43 00", 1, 2},
      {nullptr, "41 42 43", 2, 2},
      {&TEncoding::Unicode(), "41 00 42", 2, 2}, // the odd byte stays unread
  };
  for (const auto& C : Cases) {
    TBytesStream S(hex(C.Bytes));
    {
      // The reader gets its own block, so that the position is checked after its destruction.
      TTesselTextReader R(S, C.Encoding);
      if (C.Reads < 0) {
        R.ReadLine();
      } else {
        char16_t Ch;
        for (int I = 0; I < C.Reads; ++I) {
          // The result is ignored on purpose: in the last row the second read fails, and the
          // position must still be right.
          R.Read(Ch);
        }
      }
    }
    EXPECT_EQ(S.Position(), C.Position) << C.Bytes << " after " << C.Reads;
  }
}

TEST(TextReader, ByteOrderMarkLaterInTheStream) {
  TBytesStream S(hex("41 0A FF FE 42 00"));
  TTesselTextReader R(S);
  EXPECT_EQ(R.ReadLine(), u"A");
  // The first line took 41 0A as ANSI, so the mark is next in the stream. From here on 42 00 has
  // to be read as one UTF-16 character, even if the reader had already fetched those bytes.
  R.TryReadBOM();
  EXPECT_EQ(&R.Encoding(), &TEncoding::Unicode());
  EXPECT_EQ(ReadAll(R), u"B");
}

// WriteLine only notes that a break is due, and the next text that is not empty writes it. Several
// due breaks become one, empty texts do not trigger it, and no break is left at the end.
TEST(TextWriter, LineBreakOnlyInFrontOfTheNextText) {
  TMemoryStream S;
  {
    TTesselTextWriter W(S);
    W.WriteLine(u"a");
    W.WriteLine(u"");
    W.WriteLine();
    W.Write(u"");
    W.WriteLine(u"b");
  }
  EXPECT_EQ(Bytes(S), "61 0D 0A 62");
}

TEST(TextWriter, EncodingsAndMarks) {
  struct TCase {
    const TEncoding* Encoding;
    const char* Bytes;
  } Cases[] = {
      {nullptr, "E4 0D 0A 80"}, // ANSI has no mark
      {&TEncoding::UTF8(), "EF BB BF C3 A4 0D 0A E2 82 AC"},
      {&TEncoding::Unicode(), "FF FE E4 00 0D 00 0A 00 AC 20"},
      {&TEncoding::BigEndianUnicode(), "FE FF 00 E4 00 0D 00 0A 20 AC"},
  };
  for (const auto& C : Cases) {
    TMemoryStream S;
    {
      // The longest row has 10 bytes and fits into the buffer of 64, so the end of this block must
      // bring the bytes into the stream.
      TTesselTextWriter W(S, C.Encoding, true, 64);
      W.WriteLine(u"\u00E4");
      W.Write(u"\u20AC");
    }
    EXPECT_EQ(Bytes(S), C.Bytes);
    // And the reader finds its way back through the mark.
    S.SetPosition(0);
    // Without a given encoding the reader depends on the mark. In the ANSI row there is none, and
    // its default applies.
    TTesselTextReader R(S, nullptr, true);
    EXPECT_EQ(R.ReadLine(), u"\u00E4");
    EXPECT_EQ(R.ReadLine(), u"\u20AC");
  }
}

TEST(TextWriter, OwnLineBreakAndBuffering) {
  TMemoryStream S;
  // The writer is declared after the stream and so is destroyed before it, while the stream can
  // still take bytes.
  TTesselTextWriter W(S, &TEncoding::UTF8(), false, 1024);
  W.SetLineBreak(u"\n");
  W.WriteLine(u"x");
  W.Write(u"y");
  EXPECT_EQ(S.GetSize(), 0); // held by the stream writer
  W.FlushBuffer();
  EXPECT_EQ(Bytes(S), "78 0A 79");
}

// Takes at most two bytes per write.
struct TShortStream : TMemoryStream {
  // Returns the smaller count as well, which is how the caller can notice that something is left
  // over.
  std::int64_t Write(const void* ABuffer, std::int64_t ACount) override {
    return TMemoryStream::Write(ABuffer, std::min<std::int64_t>(ACount, 2));
  }
};

TEST(TextWriter, AShortWriteRaises) {
  TShortStream S;
  TTesselTextWriter W(S);
  // Three bytes are offered and two are taken. The writer has to raise an error and not drop the
  // third in silence.
  EXPECT_THROW(W.Write(u"abc"), ETesselWriterError);
}

} // namespace
} // namespace velora
