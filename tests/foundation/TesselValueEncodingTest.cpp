/*
 * Pins the byte format that the stream writer and reader share, and how both behave on short,
 * oversized or aborted transfers. A table pairs each value kind with its expected bytes; the
 * values are encoded through several buffer sizes, compared, then decoded until the source is used
 * up. Small hand-made readers and writers stand in for destinations that fill up, sources of
 * unknown length and sources that report progress, while allocation counters show that a false
 * count costs little memory. The last tests cover the 80-bit float conversions and scaled currency
 * amounts.
 */
#include "AllocationTestSupport.h"
#include "foundation/TesselClasses.h"
#include "foundation/TesselIO.h"
#include "foundation/TesselStringList.h"
#include "support/TestSupport.h"

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <random>

namespace velora {
namespace {

// Copies the whole content from the first byte, whatever the stream's position is.
std::vector<std::uint8_t> Bytes(TCustomMemoryStream& S) {
  return std::vector<std::uint8_t>(S.Memory(), S.Memory() + S.GetSize());
}

// The bytes one write produces through an adapter with the given buffer size.
std::vector<std::uint8_t> Encode(const std::function<void(TTesselWriter&)>& AWrite,
                                 std::int32_t ABufferSize = 0) {
  TMemoryStream S;
  {
    // The inner scope ends the adapter before the bytes are copied. FlushBuffer must come first,
    // since up to ABufferSize bytes may still wait in the adapter.
    TTesselStreamWriter W(S, ABufferSize);
    AWrite(W);
    W.FlushBuffer();
  }
  return Bytes(S);
}

// The bytes count upwards in reading order, so the encoded form shows which fields are turned
// round.
const TGUID SampleGuid{
    0x00112233, 0x4455, 0x6677, {0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}};

// Check must read exactly what Write wrote: the round-trip test also asserts that nothing is left
// over.
struct TValueCase {
  const char* Name;
  std::function<void(TTesselWriter&)> Write;
  const char* Hex;
  std::function<void(TTesselReader&)> Check;
};

const std::vector<TValueCase>& ValueCases() {
  // Built on the first call and then shared; the cases hold no state between runs, so one table
  // serves each buffer size.
  static const std::vector<TValueCase> Cases = {
      {"Boolean",
       [](TTesselWriter& W) {
         W.WriteBoolean(true);
         W.WriteBoolean(false);
       },
       "01 00",
       [](TTesselReader& R) {
         EXPECT_TRUE(R.ReadBoolean());
         EXPECT_FALSE(R.ReadBoolean());
       }},
      {"Char", [](TTesselWriter& W) { W.WriteChar(u'\u00E4'); }, "E4 00",
       [](TTesselReader& R) {
         EXPECT_EQ(R.ReadChar(), u'\u00E4');
       }},
      {"ShortInt", [](TTesselWriter& W) { W.WriteShortInt(-2); }, "FE",
       [](TTesselReader& R) {
         EXPECT_EQ(R.ReadShortInt(), -2);
       }},
      {"Byte", [](TTesselWriter& W) { W.WriteByte(0xAB); }, "AB",
       [](TTesselReader& R) {
         EXPECT_EQ(R.ReadByte(), 0xAB);
       }},
      {"SmallInt", [](TTesselWriter& W) { W.WriteSmallInt(-2); }, "FE FF",
       [](TTesselReader& R) {
         EXPECT_EQ(R.ReadSmallInt(), -2);
       }},
      {"Word", [](TTesselWriter& W) { W.WriteWord(0x1234); }, "34 12",
       [](TTesselReader& R) {
         EXPECT_EQ(R.ReadWord(), 0x1234);
       }},
      {"LongInt", [](TTesselWriter& W) { W.WriteLongInt(-2); }, "FE FF FF FF",
       [](TTesselReader& R) {
         EXPECT_EQ(R.ReadLongInt(), -2);
       }},
      {"LongWord", [](TTesselWriter& W) { W.WriteLongWord(0x12345678); }, "78 56 34 12",
       [](TTesselReader& R) {
         EXPECT_EQ(R.ReadLongWord(), 0x12345678u);
       }},
      {"Int64", [](TTesselWriter& W) { W.WriteInt64(-0x0102030405060708); },
       "F8 F8 F9 FA FB FC FD FE",
       [](TTesselReader& R) {
         // Two's complement, low byte first: 08 becomes F7 + 1 = F8, 07 becomes F8, and so on up
         // to FE for 01.
         EXPECT_EQ(R.ReadInt64(), -0x0102030405060708);
       }},
      {"Single", [](TTesselWriter& W) { W.WriteSingle(1.0f); }, "00 00 80 3F",
       [](TTesselReader& R) {
         EXPECT_EQ(R.ReadSingle(), 1.0f);
       }},
      {"Double", [](TTesselWriter& W) { W.WriteDouble(-2.5); }, "00 00 00 00 00 00 04 C0",
       [](TTesselReader& R) {
         // -2.5 is -1.25 * 2^1, the bit pattern C004000000000000, stored low byte first.
         EXPECT_EQ(R.ReadDouble(), -2.5);
       }},
      {"Extended", [](TTesselWriter& W) { W.WriteExtended(1.0L); }, "00 00 00 00 00 00 00 80 FF 3F",
       [](TTesselReader& R) {
         // Ten bytes: an eight-byte significand whose top bit is the explicit integer bit, then
         // sign and exponent, 3FFF for 2^0.
         EXPECT_EQ(R.ReadExtended(), 1.0L);
       }},
      {"Comp", [](TTesselWriter& W) { W.WriteComp(-2); }, "FE FF FF FF FF FF FF FF",
       [](TTesselReader& R) {
         EXPECT_EQ(R.ReadComp(), -2);
       }},
      {"Currency", [](TTesselWriter& W) { W.WriteCurrency(TCurrency::FromDouble(1.5)); },
       "98 3A 00 00 00 00 00 00",
       [](TTesselReader& R) {
         // Currency travels as a 64-bit integer in units of 1/10000: 1.5 * 10000 = 15000 = 0x3A98.
         EXPECT_EQ(R.ReadCurrency().Scaled(), 15000);
       }},
      {"DateTime", [](TTesselWriter& W) { W.WriteDateTime(2.5); }, "00 00 00 00 00 00 04 40",
       [](TTesselReader& R) {
         // A date-time has the same eight bytes as a double of that value.
         EXPECT_EQ(R.ReadDateTime(), 2.5);
       }},
      {"Color", [](TTesselWriter& W) { W.WriteColor(clWindowText); }, "08 00 00 FF",
       [](TTesselReader& R) {
         EXPECT_EQ(R.ReadColor(), clWindowText);
       }},
      {"String", [](TTesselWriter& W) { W.WriteString(u"Tag"); }, "03 00 00 00 54 00 61 00 67 00",
       [](TTesselReader& R) {
         // The four-byte count gives code units, not bytes: 3 here, followed by six bytes of
         // UTF-16, low byte first.
         EXPECT_EQ(R.ReadString(), u"Tag");
       }},
      {"EmptyString", [](TTesselWriter& W) { W.WriteString(u""); }, "00 00 00 00",
       [](TTesselReader& R) {
         EXPECT_EQ(R.ReadString(), u"");
       }},
      // Outside the basic plane: two code units.
      {"SurrogatePair", [](TTesselWriter& W) { W.WriteString(u"\U0001F600"); },
       "02 00 00 00 3D D8 00 DE",
       [](TTesselReader& R) {
         EXPECT_EQ(R.ReadString(), u"\U0001F600");
       }},
      {"AnsiString",
       [](TTesselWriter& W) {
         // The literal is split because a hex escape takes every hex digit that follows; unsplit,
         // the b would become part of it.
         W.WriteAnsiString("\xE4"
                           "b");
       },
       "02 00 00 00 E4 62",
       [](TTesselReader& R) {
         EXPECT_EQ(AnsiToUnicode(R.ReadAnsiString()), u"\u00E4b");
       }},
      {"Utf8String", [](TTesselWriter& W) { W.WriteUtf8String("\xC3\xA4"); }, "02 00 00 00 C3 A4",
       [](TTesselReader& R) {
         // Here the count gives bytes, so one character that needs two of them is stored with
         // count 2.
         EXPECT_EQ(R.ReadUtf8String(), "\xC3\xA4");
       }},
      {"EmptyUtf8String", [](TTesselWriter& W) { W.WriteUtf8String(""); }, "00 00 00 00",
       [](TTesselReader& R) {
         EXPECT_EQ(R.ReadUtf8String(), "");
       }},
      {"Signature",
       [](TTesselWriter& W) {
         // A signature is written without a count, so the empty one adds no byte and the reader
         // has to know the expected text.
         W.WriteSignature("VEL");
         W.WriteSignature("");
       },
       "56 45 4C",
       [](TTesselReader& R) {
         EXPECT_TRUE(R.ReadSignature("VEL"));
         EXPECT_TRUE(R.ReadSignature(""));
       }},
      {"Guid", [](TTesselWriter& W) { W.WriteGuid(SampleGuid); },
       "33 22 11 00 55 44 77 66 88 99 AA BB CC DD EE FF",
       [](TTesselReader& R) {
         // The first three fields are stored low byte first, the eight bytes of D4 in their own
         // order.
         EXPECT_EQ(R.ReadGuid(), SampleGuid);
       }},
      {"Strings",
       [](TTesselWriter& W) {
         // The list is stored as one counted text with CR LF after each line, the last included:
         // a, CR, LF, b, CR, LF make 6 code units.
         TStringList L;
         L.Add(u"a");
         L.Add(u"b");
         W.WriteStrings(L);
       },
       "06 00 00 00 61 00 0D 00 0A 00 62 00 0D 00 0A 00",
       [](TTesselReader& R) {
         TStringList L;
         // The old entry has to vanish: reading replaces the list's content instead of appending,
         // hence the count of 2 below.
         L.Add(u"old");
         EXPECT_EQ(&R.ReadStrings(L), &L);
         ASSERT_EQ(L.Count(), 2);
         EXPECT_EQ(L[0], u"a");
         EXPECT_EQ(L[1], u"b");
       }},
      {"Binary",
       [](TTesselWriter& W) {
         TTesselMemoryStream S;
         S.WriteBuffer("\x01\x02\x03", 3); // the position does not matter
         W.WriteBinary(&S);
         W.WriteBinary(nullptr);
       },
       "03 00 00 00 01 02 03 00 00 00 00",
       [](TTesselReader& R) {
         const auto S = R.ReadBinary();
         EXPECT_EQ(ToHex(Bytes(*S)), "01 02 03");
         EXPECT_EQ(S->GetPosition(), 0);
         // A null stream was written as count 0 and comes back as an empty stream, not as null.
         EXPECT_EQ(R.ReadBinary()->GetSize(), 0);
       }},
      {"Graphic",
       [](TTesselWriter& W) {
         TIcon Icon;
         Icon.SetImage({0x00, 0x00, 0x01, 0x00});
         W.WriteGraphic(&Icon);
         W.WriteGraphic(nullptr);
       },
       "04 00 00 00 00 00 01 00 00 00 00 00",
       [](TTesselReader& R) {
         // The stored form is a count and the image bytes without any class, so the caller names
         // the class to create.
         const auto G = R.ReadGraphic(TIcon::StaticClass());
         ASSERT_NE(G, nullptr);
         EXPECT_EQ(&G->ClassType(), &TIcon::StaticClass());
         EXPECT_EQ(ToHex(G->Image()), "00 00 01 00");
         // Unlike a binary block, a graphic with count 0 is read back as null.
         EXPECT_EQ(R.ReadGraphic(TBitmap::StaticClass()), nullptr);
       }},
      {"Brush",
       [](TTesselWriter& W) {
         W.WriteBrush({0x0000FF, TBrushStyle::bsCross});
       },
       "FF 00 00 00 06",
       [](TTesselReader& R) {
         // Four bytes of colour, then the style in a single byte.
         EXPECT_EQ(R.ReadBrush(), (TBrush{0x0000FF, TBrushStyle::bsCross}));
       }},
      {"Pen",
       [](TTesselWriter& W) {
         W.WritePen({0x00FF00, TPenMode::pmXor, TPenStyle::psDot, 3});
       },
       "00 FF 00 00 0E 02 03 00 00 00",
       [](TTesselReader& R) {
         // Four bytes of colour, one each for mode (0E) and style (02), then the width as a
         // four-byte integer.
         EXPECT_EQ(R.ReadPen(), (TPen{0x00FF00, TPenMode::pmXor, TPenStyle::psDot, 3}));
       }},
      {"Font",
       [](TTesselWriter& W) {
         // After the counted name come four bytes of colour, four of size and one byte for the
         // style set: the two styles occupy bits 0 and 2, 1 + 4 = 5.
         W.WriteFont({u"Arial", 0x000080, 10, {TFontStyle::fsBold, TFontStyle::fsUnderline}});
       },
       "05 00 00 00 41 00 72 00 69 00 61 00 6C 00 80 00 00 00 0A 00 00 00 05",
       [](TTesselReader& R) {
         EXPECT_EQ(R.ReadFont(),
                   (TFont{u"Arial", 0x000080, 10, {TFontStyle::fsBold, TFontStyle::fsUnderline}}));
       }},
  };
  return Cases;
}

// Every value kind, written and read back through unbuffered, tiny and
// standard buffers: the bytes are the same, and the reader ends at the end.
TEST(ValueEncoding, GoldenBytesAndRoundTrips) {
  for (const TValueCase& C : ValueCases()) {
    // 0 means no buffer, 3 is smaller than many single values, which must then cross buffer
    // borders, and 4096 holds any of these cases whole.
    for (const std::int32_t BufferSize : {0, 3, 4096}) {
      SCOPED_TRACE(std::string(C.Name) + " buffer " + std::to_string(BufferSize));
      const std::vector<std::uint8_t> Written = Encode(C.Write, BufferSize);
      // Passing the expected text through hex and ToHex brings both sides into the same notation.
      EXPECT_EQ(ToHex(Written), ToHex(hex(C.Hex)));
      TReadOnlyMemoryStream S(Written.data(), static_cast<std::int64_t>(Written.size()));
      TTesselStreamReader R(S, BufferSize);
      C.Check(R);
      // Catches a reader that takes too few bytes, which the value comparison alone would miss.
      EXPECT_FALSE(R.CanRead());
    }
  }
}

TEST(ValueEncoding, ReaderTakesAnyNonZeroByteAsTrue) {
  // The writer produces only 01 and 00 in the table above, so these bytes need a test of their
  // own.
  const auto In = hex("02 FF");
  TReadOnlyMemoryStream S(In.data(), 2);
  TTesselStreamReader R(S, 0);
  EXPECT_TRUE(R.ReadBoolean());
  EXPECT_TRUE(R.ReadBoolean());
}

TEST(ValueEncoding, NegativeCountIsEmptyTextAndConsumesOnlyTheCount) {
  // The count is -5 (FB FF FF FF), followed by one code unit, the letter A.
  const auto In = hex("FB FF FF FF 41 00");
  for (const std::int32_t BufferSize : {0, 4096}) {
    TReadOnlyMemoryStream S(In.data(), static_cast<std::int64_t>(In.size()));
    TTesselStreamReader R(S, BufferSize);
    EXPECT_EQ(R.ReadString(), u"");
    // Position counts what the caller has consumed, so it is 4 even when a large buffer has
    // already fetched all six bytes.
    EXPECT_EQ(R.Position(), 4);
    EXPECT_EQ(R.ReadChar(), u'A');
  }
  // Now the source ends right after the count: an attempt to fetch any text would raise.
  TReadOnlyMemoryStream S(In.data(), 4);
  TTesselStreamReader R(S, 0);
  EXPECT_EQ(R.ReadUtf8String(), "");
}

TEST(ValueEncoding, ShortReadsRaise) {
  struct TShort {
    const char* Hex;
    std::function<void(TTesselReader&)> Read;
  };
  // Each input ends inside a value. The fixed-size ones stop early, such as 7 of 8 bytes for the
  // double; the counted ones announce more than follows.
  const std::vector<TShort> Cases = {
      {"01 02 03",
       [](TTesselReader& R) {
         R.ReadLongInt();
       }},
      {"",
       [](TTesselReader& R) {
         R.ReadByte();
       }},
      {"00 00 00 00 00 00 80",
       [](TTesselReader& R) {
         R.ReadDouble();
       }},
      {"00 00 00 00 00 00 00 80 FF",
       [](TTesselReader& R) {
         R.ReadExtended();
       }},
      {"33 22 11 00 55 44 77 66",
       [](TTesselReader& R) {
         R.ReadGuid();
       }},
      // The count promises more code units than remain.
      {"03 00 00 00 54 00 61 00",
       [](TTesselReader& R) {
         R.ReadString();
       }},
      {"05 00 00 00 01 02",
       [](TTesselReader& R) {
         R.ReadBinary();
       }},
      {"02 00 00 00 C3",
       [](TTesselReader& R) {
         R.ReadAnsiString();
       }},
      {"05 00 00 00 41 00 72 00 69 00 61 00 6C 00 80 00",
       [](TTesselReader& R) {
         // The name is complete, but only two of the four colour bytes follow, so the error comes
         // from a later field of the record.
         R.ReadFont();
       }},
      {"FF 00 00 00",
       [](TTesselReader& R) {
         // The colour is whole and only the style byte is missing.
         R.ReadBrush();
       }},
  };
  for (const TShort& C : Cases) {
    for (const std::int32_t BufferSize : {0, 4096}) {
      SCOPED_TRACE(std::string(C.Hex) + " buffer " + std::to_string(BufferSize));
      const auto In = hex(C.Hex);
      TReadOnlyMemoryStream S(In.data(), static_cast<std::int64_t>(In.size()));
      TTesselStreamReader R(S, BufferSize);
      try {
        // The message is compared as well, so the exception is caught by hand; one of an unrelated
        // type escapes and fails the test.
        C.Read(R);
        ADD_FAILURE() << "no error";
      } catch (const ETesselReaderError& E) {
        EXPECT_EQ(E.Message(), u"Es konnten nicht alle Daten gelesen werden.");
      }
    }
  }
}

TEST(ValueEncoding, SignatureOfADatagram) {
  const std::string Expected("VELORA-DISCOVER", 15);
  const std::string Other("VELORA-DISCOVEX", 15);
  {
    TReadOnlyMemoryStream S(Other.data(), 15);
    TTesselStreamReader R(S, 0);
    // A wrong signature is an ordinary false result, and its 15 bytes count as consumed.
    EXPECT_FALSE(R.ReadSignature(Expected));
    EXPECT_EQ(R.Position(), 15);
  }
  TReadOnlyMemoryStream S(Expected.data(), 10);
  TTesselStreamReader R(S, 0);
  // The ten bytes present all match, yet a signature cut short raises instead of returning false.
  EXPECT_THROW(R.ReadSignature(Expected), ETesselReaderError);
}

// A writer whose destination stops taking bytes after a limit.
class TLimitedWriter : public TTesselWriter {
public:
  explicit TLimitedWriter(std::int32_t ALimit) : FLeft(ALimit) {}
  std::int32_t Write(const void* ABuf, std::int32_t ACount) override {
    // Once the limit is used up, N is 0. The shortfall is reported only through the returned
    // count; raising the error is left to the base class.
    const std::int32_t N = std::min(ACount, FLeft);
    Taken.insert(Taken.end(), static_cast<const std::uint8_t*>(ABuf),
                 static_cast<const std::uint8_t*>(ABuf) + N);
    FLeft -= N;
    return N;
  }
  std::vector<std::uint8_t> Taken;

private:
  std::int32_t FLeft;
};

TEST(ValueEncoding, ShortWritesRaiseAndKeepWhatWasTaken) {
  // Each of these values needs more than the six bytes granted below.
  const std::vector<std::function<void(TTesselWriter&)>> Writes = {
      [](TTesselWriter& W) { W.WriteInt64(1); },
      [](TTesselWriter& W) { W.WriteString(u"Tag"); },
      [](TTesselWriter& W) { W.WriteExtended(1.0L); },
      [](TTesselWriter& W) {
        TTesselMemoryStream S(16);
        W.WriteBinary(&S);
      },
  };
  for (const auto& Write : Writes) {
    // The limit falls at different places: inside the eight bytes of the integer, but for the
    // string after its count and one code unit (4 + 2).
    TLimitedWriter W(6);
    try {
      Write(W);
      ADD_FAILURE() << "no error";
    } catch (const ETesselWriterError& E) {
      EXPECT_EQ(E.Message(), u"Es konnten nicht alle Daten geschrieben werden.");
    }
    // What went out before the error stays out: the writer does not take back a partly written
    // value.
    EXPECT_EQ(W.Taken.size(), 6u);
  }
}

// --- Counts from outside ----------------------------------------------------------------

// A source of unknown length (as a socket is) that would supply zeros without end.
class TEndlessReader : public TTesselReader {
public:
  bool CanRead() override { return true; }
  std::int32_t Read(void* ABuf, std::int32_t ACount) override {
    // Requested adds up what was asked for, which lets a test prove that no payload was requested
    // after the count.
    Requested += ACount;
    std::memset(ABuf, 0, static_cast<std::size_t>(ACount));
    // True when the first read asks for exactly four bytes, the count. It must be asked for in one
    // piece, because all four bytes are copied to ABuf.
    if (Requested == 4) {
      std::memcpy(ABuf, &Count, 4);
    }
    return ACount;
  }
  // The largest 32-bit count. As UTF-16 code units it means 4,294,967,294 bytes, which no longer
  // fits 32 bits, so the size has to be computed in a wider type.
  std::int32_t Count = 0x7FFFFFFF;
  std::int64_t Requested = 0;
};

// Every read of a counted text or block.
std::vector<std::pair<const char*, std::function<void(TTesselReader&)>>> CountedReads() {
  // Font belongs here because it starts with a counted name. Each read begins with its count,
  // which the tests below rely on when they place one at the front.
  return {
      {"String",
       [](TTesselReader& R) {
         R.ReadString();
       }},
      {"AnsiString",
       [](TTesselReader& R) {
         R.ReadAnsiString();
       }},
      {"Utf8String",
       [](TTesselReader& R) {
         R.ReadUtf8String();
       }},
      {"Binary",
       [](TTesselReader& R) {
         R.ReadBinary();
       }},
      {"Graphic",
       [](TTesselReader& R) {
         R.ReadGraphic(TBitmap::StaticClass());
       }},
      {"Strings",
       [](TTesselReader& R) {
         TStringList L;
         R.ReadStrings(L);
       }},
      {"Font",
       [](TTesselReader& R) {
         R.ReadFont();
       }},
  };
}

TEST(ValueEncoding, HostileCountsRaiseBeforeAllocating) {
  for (const auto& Case : CountedReads()) {
    SCOPED_TRACE(Case.first);
    const auto& Read = Case.second; // not a structured binding: clang 14 cannot capture those
    // Known length: the count is checked against what the stream still holds.
    const auto In = hex("FF FF FF 7F 41 00 42 00 43 00");
    // The count promises 0x7FFFFFFF units while six bytes remain; buffered or not, the reader has
    // to notice this before it reserves memory.
    for (const std::int32_t BufferSize : {0, 4096}) {
      TReadOnlyMemoryStream S(In.data(), static_cast<std::int64_t>(In.size()));
      TTesselStreamReader R(S, BufferSize);
      const std::size_t Largest =
          LargestAllocationDuring([&] { EXPECT_THROW(Read(R), ETesselReaderError); });
      // The bound of 1 MiB leaves room for the exception and the test framework, but not for a
      // block of the promised size.
      EXPECT_LT(Largest, 1u << 20);
      EXPECT_EQ(R.Position(), 4); // nothing taken beyond the count
    }
    // Unknown length: the cap holds.
    TEndlessReader R;
    const std::size_t Largest =
        LargestAllocationDuring([&] { EXPECT_THROW(Read(R), ETesselReaderError); });
    EXPECT_LT(Largest, 1u << 20);
    // Only the count was requested: the refusal comes before the first payload byte.
    EXPECT_EQ(R.Requested, 4);
  }
}

// A source that cannot tell its length (as a decompression stream), over bytes
// that end where they end.
class TUnknownLengthReader : public TTesselReader {
public:
  // Takes over the bytes, so a temporary can be passed in without outliving its source.
  explicit TUnknownLengthReader(std::vector<std::uint8_t> AData) : FData(std::move(AData)) {}
  bool CanRead() override { return FPosition < FData.size(); }
  std::int32_t Read(void* ABuf, std::int32_t ACount) override {
    // Near the end N shrinks to what is left, and at the end to 0; a short result is how this
    // reader reports the end of its data. ACount must not be negative, as the cast would make it
    // huge.
    const std::size_t N = std::min(static_cast<std::size_t>(ACount), FData.size() - FPosition);
    std::memcpy(ABuf, FData.data() + FPosition, N);
    FPosition += N;
    return static_cast<std::int32_t>(N);
  }

private:
  std::vector<std::uint8_t> FData;
  std::size_t FPosition = 0;
};

TEST(ValueEncoding, BlocksOfUnknownLengthGrowAsTheBytesArrive) {
  // A count within the cap (200 MB of text) followed by a few bytes only: the
  // read fails having allocated about what came, not what the count promised.
  std::vector<std::uint8_t> Short = hex("00 E1 F5 05"); // 100,000,000
  // 1000 payload bytes follow the count, so the first pieces of a block may arrive before the
  // source runs dry.
  Short.resize(Short.size() + 1000, 0x41);
  for (const auto& Case : CountedReads()) {
    SCOPED_TRACE(Case.first);
    const auto& Read = Case.second; // not a structured binding: clang 14 cannot capture those
    // Created outside the measured part, so that its copy of the data is not counted.
    TUnknownLengthReader R(Short);
    // The total is measured, not the largest single request, so that many medium-sized allocations
    // cannot slip under the bound.
    const TAllocations Cost = AllocationsDuring([&] { EXPECT_THROW(Read(R), ETesselReaderError); });
    EXPECT_LT(Cost.Total, std::size_t{1} << 20);
  }

  // Blocks many pieces long come back whole.
  UString Text(300000, u'\0');
  // The repeating pattern reveals a lost, doubled or swapped piece. Its period of 26, like the 251
  // used below, does not divide a piece size that is a power of two.
  for (std::size_t I = 0; I < Text.size(); ++I) {
    Text[I] = static_cast<char16_t>(u'a' + I % 26);
  }
  // An odd length, so the last piece is a partial one for any even piece size.
  std::string Bytes(200001, '\0');
  for (std::size_t I = 0; I < Bytes.size(); ++I) {
    Bytes[I] = static_cast<char>(I % 251);
  }
  // Three blocks stand one behind the other, so a read that takes too much or too little also
  // spoils the next one.
  TUnknownLengthReader R(Encode([&](TTesselWriter& W) {
    W.WriteString(Text);
    W.WriteAnsiString(Bytes);
    TTesselMemoryStream Block;
    Block.WriteBuffer(Bytes.data(), static_cast<std::int64_t>(Bytes.size()));
    W.WriteBinary(&Block);
  }));
  EXPECT_EQ(R.ReadString(), Text);
  EXPECT_EQ(R.ReadAnsiString(), Bytes);
  const std::unique_ptr<TTesselMemoryStream> Block = R.ReadBinary();
  ASSERT_EQ(Block->GetSize(), static_cast<std::int64_t>(Bytes.size()));
  EXPECT_EQ(std::memcmp(Block->Memory(), Bytes.data(), Bytes.size()), 0);
  EXPECT_EQ(Block->GetPosition(), 0);
  EXPECT_FALSE(R.CanRead());
}

TEST(ValueEncoding, CapAppliesOnlyWhereTheLengthIsUnknown) {
  TEndlessReader R;
  // 1000 code units make 2000 bytes: the cap is measured in bytes, and a block exactly as large as
  // the cap is accepted.
  R.Count = 1000;
  R.SetMaxBlockSize(1999);
  EXPECT_THROW(R.ReadString(), ETesselReaderError); // 2000 bytes
  // Back to 0, since the reader hands out the count only when the running total reaches 4.
  R.Requested = 0;
  R.SetMaxBlockSize(2000);
  EXPECT_EQ(R.ReadString().size(), 1000u);

  // A known source may hold more than the cap.
  TTesselMemoryStream S;
  {
    TTesselStreamWriter W(S, 4096);
    W.WriteString(UString(3000, u'x'));
    W.FlushBuffer();
  }
  // Writing left the position at the end, so the stream has to be rewound before reading.
  S.SetPosition(0);
  TTesselStreamReader Reader(S, 4096);
  // The 6000 bytes of text exceed both this cap and the buffer. The stream knows its length, so
  // the count is checked against that and the cap is not applied.
  Reader.SetMaxBlockSize(16);
  EXPECT_EQ(Reader.ReadString(), UString(3000, u'x'));
}

// --- Progress ------------------------------------------------------------------------------

class TProgressWriter : public TTesselWriter {
public:
  std::int32_t Write(const void*, std::int32_t ACount) override {
    // The total of 100 is an arbitrary number that the test looks for in the handler.
    DoProgress(100, ACount);
    return ACount;
  }
};

class TProgressReader : public TTesselReader {
public:
  bool CanRead() override { return true; }
  std::int32_t Read(void* ABuf, std::int32_t ACount) override {
    // Progress is reported before the buffer is filled, so an abort leaves ABuf untouched.
    DoProgress(100, ACount);
    std::memset(ABuf, 0, static_cast<std::size_t>(ACount));
    return ACount;
  }
};

TEST(ValueEncoding, ProgressHandlerSeesTheNumbersAndMayAbort) {
  TProgressWriter W;
  W.WriteLongInt(1); // no handler: nothing happens
  TTesselObject* Sender = nullptr;
  std::int64_t Size = 0;
  std::int64_t Done = 0;
  W.SetOnProgress([&](TTesselObject* ASender, std::int64_t ASize, std::int64_t ADone, bool& Abort) {
    Sender = ASender;
    Size = ASize;
    Done = ADone;
    // The flag arrives as false; a handler that leaves it alone lets the transfer continue.
    EXPECT_FALSE(Abort);
  });
  W.WriteInt64(1);
  EXPECT_EQ(Sender, &W);
  EXPECT_EQ(Size, 100);
  // Eight is the byte count of the one Write call that carries the integer.
  EXPECT_EQ(Done, 8);
  // Replaces the first handler, so the captured numbers are not updated any more.
  W.SetOnProgress([](TTesselObject*, std::int64_t, std::int64_t, bool& Abort) { Abort = true; });
  try {
    W.WriteLongInt(1);
    ADD_FAILURE() << "no abort";
  } catch (const ETesselStreamAbort& E) {
    EXPECT_EQ(E.Message(), u"Datentransfer wurde vorzeitig abgebrochen.");
  }

  TProgressReader R;
  R.SetOnProgress([](TTesselObject*, std::int64_t, std::int64_t, bool& Abort) { Abort = true; });
  EXPECT_THROW(R.ReadByte(), ETesselStreamAbort);
}

// --- Extended and Currency ------------------------------------------------------------------

std::string ExtHex(double AValue) {
  const TExtended80 E = DoubleToExtended80(AValue);
  return ToHex(E.data(), E.size());
}

TEST(Extended, GoldenBytes) {
  const double Inf = std::numeric_limits<double>::infinity();
  // The exponent is biased by 16383 = 0x3FFF, and the sign is the top bit of the last byte. So
  // -2.0 = -1 * 2^1 has exponent 0x4000 and ends in 00 C0.
  EXPECT_EQ(ExtHex(1.0), "00 00 00 00 00 00 00 80 FF 3F");
  EXPECT_EQ(ExtHex(-2.0), "00 00 00 00 00 00 00 80 00 C0");
  EXPECT_EQ(ExtHex(0.0), "00 00 00 00 00 00 00 00 00 00");
  EXPECT_EQ(ExtHex(-0.0), "00 00 00 00 00 00 00 00 00 80");
  EXPECT_EQ(ExtHex(Inf), "00 00 00 00 00 00 00 80 FF 7F");
  EXPECT_EQ(ExtHex(-Inf), "00 00 00 00 00 00 00 80 FF FF");
  EXPECT_EQ(ExtHex(std::numeric_limits<double>::quiet_NaN()), "00 00 00 00 00 00 00 C0 FF 7F");
  // The smallest double denormal, 2^-1074, is a normal extended value.
  EXPECT_EQ(ExtHex(std::numeric_limits<double>::denorm_min()), "00 00 00 00 00 00 00 80 CD 3B");
  // The 53-bit significand 1999999999999A is shifted left by 11 to CCCCCCCCCCCCD000. Widening
  // keeps the double's own rounding error; it does not compute 0.1 anew.
  EXPECT_EQ(ExtHex(0.1), "00 D0 CC CC CC CC CC CC FB 3F");
  const TExtended80 L = LongDoubleToExtended80(1.0L);
  EXPECT_EQ(ToHex(L.data(), L.size()), "00 00 00 00 00 00 00 80 FF 3F");
}

TEST(Extended, DoublesRoundTripExactly) {
  const double Values[] = {0.0,
                           -0.0,
                           1.0,
                           -1.5,
                           3.141592653589793,
                           1e300,
                           -1e-300,
                           std::numeric_limits<double>::min(),
                           std::numeric_limits<double>::denorm_min(),
                           -std::numeric_limits<double>::denorm_min() * 12345,
                           std::numeric_limits<double>::max(),
                           -std::numeric_limits<double>::infinity()};
  for (const double V : Values) {
    SCOPED_TRACE(V);
    const double Back = Extended80ToDouble(DoubleToExtended80(V));
    // The bits are compared because == would accept 0.0 for -0.0.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(Back), std::bit_cast<std::uint64_t>(V));
    // The second route goes through the host's long double, into which V is widened without loss.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(
                  static_cast<double>(Extended80ToLongDouble(LongDoubleToExtended80(V)))),
              std::bit_cast<std::uint64_t>(V));
  }
  const double NaN =
      Extended80ToDouble(DoubleToExtended80(std::numeric_limits<double>::quiet_NaN()));
  // Only the kind of value is checked; the payload bits of a NaN are not part of this test.
  EXPECT_TRUE(std::isnan(NaN));
  EXPECT_TRUE(std::isnan(Extended80ToLongDouble(LongDoubleToExtended80(NAN))));
}

// AHex lists at most ten bytes in stored order, low byte first; more would run past the end of the
// array, fewer leave the rest zero.
TExtended80 Ext(const char* AHex) {
  const auto B = hex(AHex);
  TExtended80 E{};
  std::copy(B.begin(), B.end(), E.begin());
  return E;
}

TEST(Extended, NarrowingToDoubleRoundsToNearestEven) {
  struct TCase {
    const char* Hex;
    double Expected;
  };
  const double DMin = std::numeric_limits<double>::denorm_min();
  // A double keeps 53 of the 64 significand bits, so in the normal range the low 11 are rounded
  // off. 0x400 is exactly half of 2^11, 0x401 lies above it, and 0xC00 is a half on top of an odd
  // last bit.
  const TCase Cases[] = {
      // 1 + 2^-53, exactly between 1 and the next double: to even.
      {"00 04 00 00 00 00 00 80 FF 3F", 1.0},
      // A little above the half: up.
      {"01 04 00 00 00 00 00 80 FF 3F", std::nextafter(1.0, 2.0)},
      // 1 + 3 * 2^-53: between two doubles, the upper one is even.
      {"00 0C 00 00 00 00 00 80 FF 3F", 1.0 + 4 * std::ldexp(1.0, -53)},
      // 2 - 2^-63 carries into the exponent.
      {"FF FF FF FF FF FF FF FF FF 3F", 2.0},
      // The largest extended value is far beyond the double range.
      {"FF FF FF FF FF FF FF FF FE 7F", std::numeric_limits<double>::infinity()},
      // 2^-1075, half the smallest denormal: to even (zero); 1.5 * 2^-1074 up to 2 * 2^-1074.
      {"00 00 00 00 00 00 00 80 CC 3B", 0.0},
      {"01 00 00 00 00 00 00 80 CC 3B", DMin},
      {"00 00 00 00 00 00 00 C0 CD 3B", 2 * DMin},
      {"00 00 00 00 00 00 00 80 00 00", 0.0}, // pseudo-denormal 2^-16382
      {"00 00 00 00 00 00 00 00 FF 3F", std::numeric_limits<double>::quiet_NaN()}, // unnormal
      {"00 00 00 00 00 00 00 00 FF 7F", std::numeric_limits<double>::quiet_NaN()}, // pseudo-inf
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Hex);
    const double D = Extended80ToDouble(Ext(C.Hex));
    // A NaN is unequal even to itself, so it needs its own check; the wide conversion has to
    // refuse these patterns too.
    if (std::isnan(C.Expected)) {
      EXPECT_TRUE(std::isnan(D));
      EXPECT_TRUE(std::isnan(Extended80ToLongDouble(Ext(C.Hex))));
    } else {
      EXPECT_EQ(D, C.Expected);
    }
  }
}

#if defined(__x86_64__) || defined(__i386__)
// Where long double is the x87 type, the host's own conversions are the reference.
TEST(Extended, AgreesWithTheX87) {
  // Stops the build where long double has another format on this processor, since the byte copies
  // below assume the 80-bit one.
  static_assert(std::numeric_limits<long double>::digits == 64);
  // The fixed seed gives the same patterns on each run, so a failure can be repeated.
  std::mt19937_64 Random(20240611);
  for (int I = 0; I < 200000; ++I) {
    const std::uint64_t Bits = Random();
    const double D = std::bit_cast<double>(Bits);
    long double L = D;
    TExtended80 Host{};
    // Only ten bytes carry the value; the rest of a long double is padding and must stay out of
    // the comparison.
    std::memcpy(Host.data(), &L, 10);
    // Random bits give a NaN about once in 2048 draws, roughly 100 times here. Those are left out,
    // so no NaN payload is compared byte for byte.
    if (!std::isnan(D)) {
      ASSERT_EQ(DoubleToExtended80(D), Host) << Bits;
      ASSERT_EQ(LongDoubleToExtended80(L), Host) << Bits;
    }
    // Random extended patterns, exponents spread over the whole range.
    TExtended80 E{};
    const std::uint64_t Sig = Random();
    // 16 random bits: the sign on top and all 15 exponent bits below.
    const auto Top = static_cast<std::uint16_t>(Random());
    for (int B = 0; B < 8; ++B) {
      E[static_cast<std::size_t>(B)] = static_cast<std::uint8_t>(Sig >> (8 * B));
    }
    E[8] = static_cast<std::uint8_t>(Top);
    E[9] = static_cast<std::uint8_t>(Top >> 8);
    long double HostValue;
    std::memcpy(&HostValue, E.data(), 10);
    const double Narrow = static_cast<double>(HostValue);
    // Only about one exponent in sixteen belongs to a normal double, so the loop mostly exercises
    // overflow, underflow and invalid patterns.
    const double Mine = Extended80ToDouble(E);
    if (std::isnan(Narrow)) {
      ASSERT_TRUE(std::isnan(Mine)) << ToHex(E.data(), 10);
    } else {
      ASSERT_EQ(std::bit_cast<std::uint64_t>(Mine), std::bit_cast<std::uint64_t>(Narrow))
          << ToHex(E.data(), 10);
      const long double Wide = Extended80ToLongDouble(E);
      ASSERT_TRUE(Wide == HostValue) << ToHex(E.data(), 10);
      // Canonical patterns (integer bit set exactly when the exponent is not 0)
      // come back byte for byte.
      if (((Top & 0x7FFF) != 0) == ((Sig >> 63) != 0)) {
        // A pseudo-denormal (exponent 0 with the integer bit set) has the same value as the
        // pattern with exponent 1, so its bytes need not survive. Unnormals were already handled
        // as NaN above.
        ASSERT_EQ(LongDoubleToExtended80(Wide), E) << ToHex(E.data(), 10);
      }
    }
  }
}
#endif

TEST(Currency, ScaledAmounts) {
  EXPECT_EQ(TCurrency::FromDouble(1.5).Scaled(), 15000);
  // Rounded to the nearest unit: 12345.6 gives 12346, and -12345.4 below gives -12345, where
  // rounding down would give -12346.
  EXPECT_EQ(TCurrency::FromDouble(1.23456).Scaled(), 12346);
  EXPECT_EQ(TCurrency::FromDouble(-1.23454).Scaled(), -12345);
  // Close to the 64-bit limit of 9223372036854775807. Doubles of this size are 1024 apart and
  // cannot hold this result, so a plain double multiplication would miss it.
  EXPECT_EQ(TCurrency::FromDouble(922337203685477.0).Scaled(), 9223372036854770000);
  EXPECT_EQ(TCurrency::FromScaled(-15000).ToDouble(), -1.5);
  // An amount outside the 64-bit range raises and is not clamped; a NaN is refused in the same
  // way.
  EXPECT_THROW(TCurrency::FromDouble(1e300), EArgumentOutOfRangeException);
  EXPECT_THROW(TCurrency::FromDouble(std::numeric_limits<double>::quiet_NaN()),
               EArgumentOutOfRangeException);
  // The smallest negative amount, -0.0001, is the integer -1 and so has all 64 bits set.
  EXPECT_EQ(ToHex(Encode([](TTesselWriter& W) { W.WriteCurrency(TCurrency::FromScaled(-1)); })),
            "FF FF FF FF FF FF FF FF");
}

} // namespace
} // namespace velora
