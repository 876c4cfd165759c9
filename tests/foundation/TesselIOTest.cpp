/*
 * Checks the buffered stream writer and reader against in-memory streams, comparing what the
 * caller sees with what reaches the stream beneath. A recording stream under the writer tells held
 * bytes from passed-on ones by the sizes of its writes, and can provoke short or raising writes.
 * For the reader the source bytes equal their offsets, so a value also tells where it came from.
 * Adapters stand in inner scopes where the effect of their destructor is checked.
 */
#include "foundation/TesselIO.h"
#include "support/TestSupport.h"

#include <numeric>
#include <string>

namespace velora {
namespace {

// A memory stream that records the size of every write it is given, and can
// be told to take fewer bytes (or to raise) from some point on.
class TRecordingStream : public TMemoryStream {
public:
  // The requested size is noted before raising or clipping, so Writes also counts attempts that
  // fail: with Limit 3, a request for 8 is recorded as 8 while 3 bytes are stored.
  std::int64_t Write(const void* ABuffer, std::int64_t ACount) override {
    Writes.push_back(ACount);
    if (Raise) {
      throw EStreamError(u"disk gone");
    }
    return TMemoryStream::Write(ABuffer, std::min(ACount, Limit));
  }
  std::vector<std::int64_t> Writes;
  std::int64_t Limit = INT64_MAX;
  bool Raise = false;
};

TEST(StreamWriter, HoldsBytesUntilTheBufferIsFull) {
  TRecordingStream S;
  {
    TTesselStreamWriter W(S, 4);
    W.WriteSignature("abc");
    EXPECT_EQ(S.Size(), 0);
    EXPECT_EQ(W.Position(), 3);
    W.WriteByte('d'); // the buffer is full: out it goes
    EXPECT_EQ(S.Writes, std::vector<std::int64_t>{4});
    W.WriteWord(0x6665);
    EXPECT_EQ(S.Size(), 4);
  } // destroying writes out the partial buffer
  EXPECT_EQ(S.Writes, (std::vector<std::int64_t>{4, 2}));
  EXPECT_EQ(ToHex(S.Memory(), 6), "61 62 63 64 65 66");
}

TEST(StreamWriter, LargeWritesPassInPiecesOfTheBufferSize) {
  TRecordingStream S;
  std::vector<std::uint8_t> Data(10);
  std::iota(Data.begin(), Data.end(), std::uint8_t{1});
  TTesselStreamWriter W(S, 4);
  // One held byte plus ten makes eleven: the buffer fills with 00 to 03 and goes out, then 04 to
  // 07, and 08 to 0A stay held until the flush.
  W.WriteByte(0);
  EXPECT_EQ(W.Write(Data.data(), 10), 10);
  EXPECT_EQ(S.Writes, (std::vector<std::int64_t>{4, 4}));
  W.FlushBuffer();
  EXPECT_EQ(S.Writes, (std::vector<std::int64_t>{4, 4, 3}));
  W.FlushBuffer(); // nothing held: nothing written
  EXPECT_EQ(S.Writes.size(), 3u);
  EXPECT_EQ(ToHex(S.Memory(), 11), "00 01 02 03 04 05 06 07 08 09 0A");
  EXPECT_EQ(W.Write(Data.data(), 0), 0);
}

TEST(StreamWriter, UnbufferedPassesEveryWriteOn) {
  TRecordingStream S;
  TTesselStreamWriter W(S, 0);
  // The text goes out as two writes: a 4-byte length, then two UTF-16 units of 2 bytes.
  W.WriteString(u"ab");
  EXPECT_EQ(S.Writes, (std::vector<std::int64_t>{4, 4}));
  EXPECT_EQ(W.Position(), 8);
  EXPECT_EQ(&W.BaseStream(), &S);
}

TEST(StreamWriter, SettingThePositionWritesOutFirst) {
  TRecordingStream S;
  TTesselStreamWriter W(S, 4096);
  W.WriteLongInt(0);
  W.WriteLongInt(2);
  // The eight held bytes must reach the stream before the seek, or they would land at the wrong
  // offset. The next value then replaces the first four.
  W.SetPosition(0);
  W.WriteLongInt(1);
  W.FlushBuffer();
  EXPECT_EQ(ToHex(S.Memory(), 8), "01 00 00 00 02 00 00 00");
  EXPECT_EQ(W.Position(), 4);
}

TEST(StreamWriter, ShortFlushRaisesAndDropsTheHeldBytes) {
  TRecordingStream S;
  S.Limit = 3;
  TTesselStreamWriter W(S, 4096);
  // Eight bytes are asked for and three taken. The buffer is dropped whole, since a retry from its
  // start would store 01 02 03 twice.
  W.WriteInt64(0x0807060504030201);
  try {
    W.FlushBuffer();
    ADD_FAILURE() << "no error";
  } catch (const ETesselStreamWriterError& E) {
    EXPECT_EQ(E.Message(), u"Es konnten nicht alle Daten geschrieben werden.");
  }
  EXPECT_EQ(ToHex(S.Memory(), 3), "01 02 03"); // what was taken stays
  W.FlushBuffer();                             // nothing is written a second time
  EXPECT_EQ(S.Writes.size(), 1u);
}

// The handler is passed without an object, so its list is static too and has to be cleared before
// use.
struct TCleanupErrors {
  static inline std::vector<std::string> Reports;
  static void Note(std::string_view AContext, std::string_view AMessage) noexcept {
    Reports.push_back(std::string(AContext) + ": " + std::string(AMessage));
  }
};

TEST(StreamWriter, DestructorNeverThrowsButReports) {
  TCleanupErrors::Reports.clear();
  // The handler is shared state. It is put back before the ASSERT below, which returns from the
  // test on failure and would skip the restore.
  const TTesselCleanupErrorHandler Old = GetCleanupErrorHandler();
  SetCleanupErrorHandler(&TCleanupErrors::Note);
  {
    TRecordingStream S;
    S.Limit = 1;
    auto W = std::make_unique<TTesselStreamWriter>(S, 16);
    W->WriteLongInt(7);
    EXPECT_NO_THROW(W.reset());
    // From here on a write of whatever size raises, so the last writer would add a third report if
    // it called Write at all.
    S.Raise = true;
    W = std::make_unique<TTesselStreamWriter>(S, 16);
    W->WriteLongInt(7);
    EXPECT_NO_THROW(W.reset());
    // Nothing held: nothing to report.
    W = std::make_unique<TTesselStreamWriter>(S, 16);
    EXPECT_NO_THROW(W.reset());
  }
  SetCleanupErrorHandler(Old);
  ASSERT_EQ(TCleanupErrors::Reports.size(), 2u);
  EXPECT_EQ(TCleanupErrors::Reports[0],
            "TTesselStreamWriter: Es konnten nicht alle Daten geschrieben werden.");
  EXPECT_EQ(TCleanupErrors::Reports[1], "TTesselStreamWriter: disk gone");
}

std::vector<std::uint8_t> Sequence(std::size_t ACount) {
  std::vector<std::uint8_t> Data(ACount);
  std::iota(Data.begin(), Data.end(), std::uint8_t{0});
  return Data;
}

TEST(StreamReader, DestroyingLeavesTheStreamAfterTheLastByteHandedOut) {
  const auto Data = Sequence(100);
  TReadOnlyMemoryStream S(Data.data(), 100);
  {
    // The first read pulls in the whole 100 bytes and leaves 90 held; the destructor gives these
    // back by moving the stream to 10.
    TTesselStreamReader R(S, 4096);
    std::uint8_t Buf[10];
    R.ReadBytes(Buf, 10);
    EXPECT_EQ(S.Position(), 100); // read ahead
    EXPECT_EQ(R.Position(), 10);
    EXPECT_TRUE(R.Available(90));
    EXPECT_FALSE(R.Available(91));
    EXPECT_EQ(R.RemainingBytes(), 90);
  }
  EXPECT_EQ(S.Position(), 10);
}

TEST(StreamReader, ReadsAcrossRefillsAndStopsAtTheEnd) {
  const auto Data = Sequence(10);
  TReadOnlyMemoryStream S(Data.data(), 10);
  TTesselStreamReader R(S, 4);
  EXPECT_EQ(R.ReadByte(), 0);
  // Bytes 1 to 3 are left from the first fill and byte 4 comes from the next; lowest byte first
  // gives 0x04030201.
  EXPECT_EQ(R.ReadLongInt(), 0x04030201); // crosses the buffer's end
  std::uint8_t Buf[10] = {};
  EXPECT_EQ(R.Read(Buf, 10), 5); // what is left, then a refill yields nothing
  EXPECT_EQ(ToHex(Buf, 5), "05 06 07 08 09");
  EXPECT_EQ(R.Read(Buf, 1), 0);
  EXPECT_FALSE(R.CanRead());
  EXPECT_EQ(R.Read(Buf, 0), 0);
}

TEST(StreamReader, PositionAndFlush) {
  const auto Data = Sequence(20);
  TReadOnlyMemoryStream S(Data.data(), 20);
  TTesselStreamReader R(S, 8);
  R.ReadWord();
  // 15 lies outside the bytes 0 to 7 held so far, so they are of no use. After the next read the
  // stream is ahead of the reader again, until FlushBuffer moves it back to 16.
  R.SetPosition(15);
  EXPECT_EQ(R.ReadByte(), 15);
  EXPECT_EQ(R.Position(), 16);
  R.FlushBuffer();
  EXPECT_EQ(S.Position(), 16);
  EXPECT_EQ(R.ReadByte(), 16);
  EXPECT_TRUE(R.CanRead());
  EXPECT_EQ(&R.BaseStream(), &S);

  TReadOnlyMemoryStream U(Data.data(), 20);
  // With size 0 nothing is read ahead, so the stream stands where the reader does and the flush
  // has nothing to undo.
  TTesselStreamReader Unbuffered(U, 0);
  EXPECT_EQ(Unbuffered.ReadWord(), 0x0100);
  EXPECT_EQ(U.Position(), 2);
  EXPECT_EQ(Unbuffered.RemainingBytes(), 18);
  Unbuffered.FlushBuffer();
  EXPECT_EQ(U.Position(), 2);
}

// A stream that cannot tell its length, as a decompression stream.
class TUnknownLengthStream : public TReadOnlyMemoryStream {
public:
  using TReadOnlyMemoryStream::TReadOnlyMemoryStream;
  std::int64_t Remaining() override { return -1; }
};

TEST(StreamReader, UnknownLengthFallsBackToTheCap) {
  const auto In = hex("10 00 00 00 41 00");
  TUnknownLengthStream S(In.data(), static_cast<std::int64_t>(In.size()));
  TTesselStreamReader R(S, 4096);
  EXPECT_EQ(R.RemainingBytes(), -1);
  R.SetMaxBlockSize(64);
  EXPECT_THROW(R.ReadString(), ETesselReaderError); // within the cap, but short
  R.SetPosition(0);
  // The length is read again from the start. Position 4 afterwards shows that the refusal comes
  // after the length and before the characters.
  R.SetMaxBlockSize(16);
  EXPECT_THROW(R.ReadString(), ETesselReaderError);
  EXPECT_EQ(R.Position(), 4);
}

// Objects are saved and loaded through 4096-byte adapters: values of every
// size, many buffers long, come back in order.
TEST(StreamAdapters, ManyValuesThroughStandardBuffers) {
  TMemoryStream S;
  const UString Long(3000, u'\u00DF');
  {
    TTesselStreamWriter W(S, 4096);
    for (int I = 0; I < 2000; ++I) {
      W.WriteLongInt(I);
      // A long string takes 6000 bytes and must span buffers; the short lengths, 0 to 6, shift the
      // values against the buffer edges.
      W.WriteString(I % 100 == 0 ? Long : UString(static_cast<std::size_t>(I % 7), u'a'));
      W.WriteDouble(I * 0.5);
      W.WriteBoolean(I % 2 == 0);
    }
    W.FlushBuffer();
  }
  S.SetPosition(0);
  TTesselStreamReader R(S, 4096);
  for (int I = 0; I < 2000; ++I) {
    ASSERT_EQ(R.ReadLongInt(), I);
    ASSERT_EQ(R.ReadString(), I % 100 == 0 ? Long : UString(static_cast<std::size_t>(I % 7), u'a'));
    ASSERT_EQ(R.ReadDouble(), I * 0.5);
    ASSERT_EQ(R.ReadBoolean(), I % 2 == 0);
  }
  EXPECT_FALSE(R.CanRead());
}

} // namespace
} // namespace velora
