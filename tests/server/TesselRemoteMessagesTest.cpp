/*
 * Checks the byte format and ownership rules of the remote message classes: the parameter queue,
 * the request and the response built around it. Expected bytes stand as hex text; Written turns a
 * message into bytes, ReadFrom turns bytes into a message, and the tests compare both directions
 * with the same text. Writing empties a queue, so a test pushes its values again for each message
 * it writes. The fixture registers the classes once for the suite, and after each test it requires
 * the count of living probes to be back at zero, which exposes a leaked or doubly freed object.
 */
#include "server/TesselRemoteMessages.h"

#include "foundation/AllocationTestSupport.h"
#include "foundation/TesselClassReg.h"
#include "foundation/TesselIO.h"
#include "server/VELServerRegistration.h"
#include "support/TestSupport.h"

#include <functional>
#include <string>

namespace velora {
namespace remotetest {

// A persistent object that counts its living instances and writes one LongInt.
class TRemoteProbe : public TTesselPersistent {
  VELORA_CLASS(TRemoteProbe, TTesselPersistent)
public:
  TRemoteProbe() { ++Alive; }
  explicit TRemoteProbe(std::int32_t AValue) : Value(AValue) { ++Alive; }
  ~TRemoteProbe() override { --Alive; }

  // The LongInt is the probe's whole content, so on the wire it is four bytes after the class
  // name: 42 becomes 2A 00 00 00. The read must take exactly what the write put out, or the items
  // behind it shift.
  void WriteProperties(TTesselObjectWriter& AWriter) const override { AWriter.WriteLongInt(Value); }
  void ReadProperties(TTesselObjectReader& AReader) override { Value = AReader.ReadLongInt(); }

  // Shared by the tests of the suite, so a test with a probe on its own stack counts from 1, not
  // from 0. Such locals are gone when the test body returns, before TearDown looks.
  static inline int Alive = 0;
  std::int32_t Value = 0;
};
VELORA_IMPLEMENT_CLASS(TRemoteProbe, TTesselPersistent)

// Registered as a class, but not for responses.
class TRemoteStranger : public TTesselPersistent {
  VELORA_CLASS(TRemoteStranger, TTesselPersistent)
public:
  // No properties are written, so an object of this class ends on the wire with its class name.
  void WriteProperties(TTesselObjectWriter&) const override {}
  void ReadProperties(TTesselObjectReader&) override {}
};
VELORA_IMPLEMENT_CLASS(TRemoteStranger, TTesselPersistent)

using TBytes = std::vector<std::uint8_t>;

// A stream that cannot tell how many bytes remain, as a socket cannot.
class TUnknownLengthStream : public TReadOnlyMemoryStream {
public:
  using TReadOnlyMemoryStream::TReadOnlyMemoryStream;
  // With -1 the reader cannot compare a count with the bytes left and has to find the end by
  // reading. The cases for sockets depend on this.
  std::int64_t Remaining() override { return -1; }
};

// Returns the message's properties without a class name in front. The message is changed by it: a
// queue, also that of a request or response, is empty afterwards.
TBytes Written(TTesselPersistent& AMessage) {
  TTesselMemoryStream Stream;
  {
    TTesselStreamWriter Writer(Stream, 4096);
    Writer.WriteObjectProperties(&AMessage);
    // The writer holds up to 4096 bytes back; without the flush the stream's memory could lack the
    // end of the message.
    Writer.FlushBuffer();
  }
  return TBytes(Stream.Memory(), Stream.Memory() + Stream.GetSize());
}

// Reads the message from the bytes; returns how many of them the read took.
std::int64_t ReadFrom(TTesselPersistent& AMessage, const TBytes& ABytes,
                      bool AUnknownLength = false) {
  TUnknownLengthStream Unknown(ABytes.data(), static_cast<std::int64_t>(ABytes.size()));
  TReadOnlyMemoryStream Known(ABytes.data(), static_cast<std::int64_t>(ABytes.size()));
  // Both streams view the same bytes and only the chosen one is read. The cast gives both branches
  // the type TStream, so that the result binds as a reference and keeps the overridden Remaining.
  TStream& Stream = AUnknownLength ? static_cast<TStream&>(Unknown) : Known;
  {
    TTesselStreamReader Reader(Stream, 4096);
    Reader.ReadObjectProperties(&AMessage);
  }
  // Taken after the reader's scope has ended. The reader may buffer more than it uses, yet the
  // tests count used bytes only: with a zero count and five more bytes behind it, the position
  // must be 8 of 13.
  return Stream.Position();
}

TBytes Concat(std::initializer_list<TBytes> AParts) {
  TBytes Result;
  for (const TBytes& Part : AParts) {
    Result.insert(Result.end(), Part.begin(), Part.end());
  }
  return Result;
}

// The sixteen bytes all differ, so any swap shows. The first three fields travel with their low
// byte first, the last eight bytes in their order: 33 22 11 00, 55 44, 77 66, then 88 to FF.
const TGUID SampleGuid{
    0x00112233, 0x4455, 0x6677, {0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}};

// The stream is not rewound after the write. The Binary case still expects its three bytes on the
// wire, so sending must not depend on the position.
std::unique_ptr<TTesselMemoryStream> StreamOf(const TBytes& ABytes) {
  auto Stream = std::make_unique<TTesselMemoryStream>();
  Stream->WriteBuffer(ABytes.data(), static_cast<std::int64_t>(ABytes.size()));
  return Stream;
}

// Returns the base type because PushBitmap and PushIcon take a reference to such a pointer and
// empty it only when they accept the graphic. The bytes need not form a real picture; the tests
// expect them back unchanged.
template <class T> std::unique_ptr<TGraphic> GraphicOf(const TBytes& ABytes) {
  std::unique_ptr<TGraphic> Graphic = std::make_unique<T>();
  Graphic->SetImage(ABytes);
  return Graphic;
}

class RemoteMessagesTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    RegisterVELRemoteClasses();
    ClassRegistry().AddClass(TRemoteProbe::StaticClass());
    ClassRegistry().AddClass(TRemoteStranger::StaticClass());
    // Only the probe may be created by a response. The stranger is known to the class registry but
    // left out here, and the test of the response classes needs that difference.
    RemoteResponseClasses().AddClass(TRemoteProbe::StaticClass());
  }
  // Reads the count once the locals of the test are destroyed. Above zero an object was never
  // freed, below zero one was freed more often than it was constructed.
  void TearDown() override { EXPECT_EQ(TRemoteProbe::Alive, 0) << "an object leaked or was lost"; }
};

// --- Every type code: queue, request and response bytes --------------------------------------

struct TItemCase {
  const char* Name;
  // Called four times for a case, once for the queue, once for the request and once for each of
  // two responses, so it must create fresh values on each call.
  std::function<void(TTesselRemoteParamsQueue&)> Push;
  // The item: type byte, then the value bytes.
  const char* Bytes;
  // Pops the item read back and checks it.
  std::function<void(TTesselRemoteParamsQueue&)> Check;
  // False where a request may be written with the item but does not read it back. That is so for
  // an object with content; the nil object passes in both directions.
  bool InRequests = true;
};

const std::vector<TItemCase>& ItemCases() {
  static const std::vector<TItemCase> Cases = {
      {"Object", [](auto& Q) { Q.PushObject(std::make_unique<TRemoteProbe>(42)); },
       // identity 1, class name "TRemoteProbe", the probe's LongInt
       "00 01 00 00 00 0C 00 00 00 54 00 52 00 65 00 6D 00 6F 00 74 00 65 00 50 00 72 00 "
       "6F 00 62 00 65 00 2A 00 00 00",
       [](auto& Q) {
         // The reader created this object, so the popped holder owns it and frees it at the end of
         // the check.
         TTesselRemoteHeld<TTesselPersistent> Held = Q.PopObject();
         ASSERT_TRUE(Held.IsOwner());
         EXPECT_EQ(static_cast<TRemoteProbe*>(Held.Get())->Value, 42);
       },
       false},
      {"NilObject", [](auto& Q) { Q.PushObject(nullptr); }, "00 00 00 00 00",
       [](auto& Q) {
         EXPECT_EQ(Q.PopObject().Get(), nullptr);
       }},
      {"Binary", [](auto& Q) { Q.PushBinary(StreamOf(hex("AA BB CC"))); },
       "01 03 00 00 00 AA BB CC",
       [](auto& Q) {
         TTesselRemoteHeld<TTesselMemoryStream> Held = Q.PopBinary();
         ASSERT_TRUE(Held.IsOwner());
         EXPECT_EQ(TBytes(Held->Memory(), Held->Memory() + Held->GetSize()), hex("AA BB CC"));
         // A received stream stands at its start, ready to be read without a rewind.
         EXPECT_EQ(Held->GetPosition(), 0);
       }},
      {"Bitmap",
       [](auto& Q) {
         auto G = GraphicOf<TBitmap>(hex("42 4D 01"));
         Q.PushBitmap(G);
       },
       "02 03 00 00 00 42 4D 01",
       [](auto& Q) {
         std::unique_ptr<TGraphic> G = Q.PopBitmap();
         ASSERT_NE(G, nullptr);
         EXPECT_EQ(&G->ClassType(), &TBitmap::StaticClass());
         EXPECT_EQ(G->Image(), hex("42 4D 01"));
       }},
      {"NoBitmap",
       [](auto& Q) {
         std::unique_ptr<TGraphic> None;
         Q.PushBitmap(None);
       },
       "02 00 00 00 00",
       [](auto& Q) {
         EXPECT_EQ(Q.PopBitmap(), nullptr);
       }},
      {"Icon",
       [](auto& Q) {
         auto G = GraphicOf<TIcon>(hex("00 00 01 00"));
         Q.PushIcon(G);
       },
       "03 04 00 00 00 00 00 01 00",
       [](auto& Q) {
         std::unique_ptr<TGraphic> G = Q.PopIcon();
         ASSERT_NE(G, nullptr);
         EXPECT_EQ(&G->ClassType(), &TIcon::StaticClass());
         EXPECT_EQ(G->Image(), hex("00 00 01 00"));
       }},
      {"Boolean", [](auto& Q) { Q.PushBoolean(true); }, "04 01",
       [](auto& Q) {
         EXPECT_TRUE(Q.PopBoolean());
       }},
      {"Char", [](auto& Q) { Q.PushChar(u'\u00C4'); }, "05 C4 00",
       [](auto& Q) {
         EXPECT_EQ(Q.PopChar(), u'\u00C4');
       }},
      {"SmallInt", [](auto& Q) { Q.PushSmallInt(-2); }, "06 FE FF",
       [](auto& Q) {
         EXPECT_EQ(Q.PopSmallInt(), -2);
       }},
      {"ShortInt", [](auto& Q) { Q.PushShortInt(-3); }, "07 FD",
       [](auto& Q) {
         EXPECT_EQ(Q.PopShortInt(), -3);
       }},
      {"LongInt", [](auto& Q) { Q.PushLongInt(-5); }, "08 FB FF FF FF",
       [](auto& Q) {
         EXPECT_EQ(Q.PopLongInt(), -5);
       }},
      {"Int64", [](auto& Q) { Q.PushInt64(0x0102030405060708); }, "09 08 07 06 05 04 03 02 01",
       [](auto& Q) {
         EXPECT_EQ(Q.PopInt64(), 0x0102030405060708);
       }},
      {"Byte", [](auto& Q) { Q.PushByte(0xAB); }, "0A AB",
       [](auto& Q) {
         EXPECT_EQ(Q.PopByte(), 0xAB);
       }},
      {"Word", [](auto& Q) { Q.PushWord(0x1234); }, "0B 34 12",
       [](auto& Q) {
         EXPECT_EQ(Q.PopWord(), 0x1234);
       }},
      {"LongWord", [](auto& Q) { Q.PushLongWord(0xDEADBEEF); }, "0C EF BE AD DE",
       [](auto& Q) {
         EXPECT_EQ(Q.PopLongWord(), 0xDEADBEEFu);
       }},
      {"Single", [](auto& Q) { Q.PushSingle(1.0f); }, "0D 00 00 80 3F",
       [](auto& Q) {
         TTesselRemoteItem Item = Q.PopAbstract();
         EXPECT_EQ(Item.Type(), TTesselValueType::vtypeSingle);
         // The value is a variant; std::get throws if it holds another alternative, so this also
         // checks how the item is stored, not only its type code.
         EXPECT_EQ(std::get<float>(Item.Value()), 1.0f);
       }},
      {"Double", [](auto& Q) { Q.PushDouble(-2.5); }, "0E 00 00 00 00 00 00 04 C0",
       [](auto& Q) {
         TTesselRemoteItem Item = Q.PopAbstract();
         EXPECT_EQ(Item.Type(), TTesselValueType::vtypeDouble);
         EXPECT_EQ(std::get<double>(Item.Value()), -2.5);
       }},
      {"Extended", [](auto& Q) { Q.PushExtended(1.0L); }, "0F 00 00 00 00 00 00 00 80 FF 3F",
       [](auto& Q) {
         TTesselRemoteItem Item = Q.PopAbstract();
         EXPECT_EQ(Item.Type(), TTesselValueType::vtypeExtended);
         // The ten bytes are the 80-bit format with the low byte first: the mantissa 80 00 00 00
         // 00 00 00 00 with its explicit leading one, then the exponent 3FFF, which makes 1.0.
         EXPECT_EQ(Extended80ToLongDouble(std::get<TExtended80>(Item.Value())), 1.0L);
       }},
      {"Currency", [](auto& Q) { Q.PushCurrency(TCurrency::FromScaled(15000)); },
       "10 98 3A 00 00 00 00 00 00",
       [](auto& Q) {
         TTesselRemoteItem Item = Q.PopAbstract();
         EXPECT_EQ(Item.Type(), TTesselValueType::vtypeCurrency);
         // The wire carries the scaled integer, not a floating value: 15000 is 0x3A98, hence 98 3A
         // and six zero bytes.
         EXPECT_EQ(std::get<TCurrency>(Item.Value()).Scaled(), 15000);
       }},
      {"DateTime", [](auto& Q) { Q.PushDateTime(2.5); }, "11 00 00 00 00 00 00 04 40",
       [](auto& Q) {
         // The eight bytes are those of a Double of 2.5; only the type code 11 instead of 0E tells
         // the two apart, and the typed pop insists on it.
         EXPECT_EQ(Q.PopDateTime(), 2.5);
       }},
      {"String", [](auto& Q) { Q.PushString(u"a\u00DF"); }, "12 02 00 00 00 61 00 DF 00",
       [](auto& Q) {
         // The count is in UTF-16 units, not bytes: 2 here, followed by four bytes.
         EXPECT_EQ(Q.PopString(), u"a\u00DF");
       }},
      {"EmptyString", [](auto& Q) { Q.PushString(u""); }, "12 00 00 00 00",
       [](auto& Q) {
         EXPECT_EQ(Q.PopString(), u"");
       }},
      {"Guid", [](auto& Q) { Q.PushGuid(SampleGuid); },
       "14 33 22 11 00 55 44 77 66 88 99 AA BB CC DD EE FF",
       [](auto& Q) {
         EXPECT_EQ(Q.PopGuid(), SampleGuid);
       }},
  };
  return Cases;
}

// Each case runs through a bare queue, a request and two responses. The item's bytes must be the
// same in all of them; only the header in front of the queue differs.
TEST_F(RemoteMessagesTest, EveryTypeCodeHasItsBytesInQueuesRequestsAndResponses) {
  for (const TItemCase& Case : ItemCases()) {
    SCOPED_TRACE(Case.Name);
    const TBytes Item = hex(Case.Bytes);
    // A queue is a LongInt count followed by its items, so one item has 01 00 00 00 in front.
    const TBytes OneItem = Concat({hex("01 00 00 00"), Item});

    TTesselRemoteParamsQueue Queue;
    Case.Push(Queue);
    EXPECT_EQ(ToHex(Written(Queue)), ToHex(OneItem));
    EXPECT_EQ(Queue.Size(), 0);
    TTesselRemoteParamsQueue QueueRead;
    EXPECT_EQ(ReadFrom(QueueRead, OneItem), static_cast<std::int64_t>(OneItem.size()));
    ASSERT_EQ(QueueRead.Size(), 1);
    Case.Check(QueueRead);

    // Both numbers are chosen so that their low-byte-first form reads 01 02 03 04; a swapped field
    // or byte order would break the row.
    TTesselRemoteRequest Request(0x0201);
    Request.SetID(0x0403);
    Case.Push(Request.ParamsQueue());
    const TBytes RequestBytes = Concat({hex("01 02 03 04"), OneItem});
    EXPECT_EQ(ToHex(Written(Request)), ToHex(RequestBytes));
    if (Case.InRequests) {
      TTesselRemoteRequest RequestRead;
      ReadFrom(RequestRead, RequestBytes);
      EXPECT_EQ(RequestRead.ServiceID(), 0x0201);
      EXPECT_EQ(RequestRead.ID(), 0x0403);
      ASSERT_EQ(RequestRead.ParamsQueue().Size(), 1);
      Case.Check(RequestRead.ParamsQueue());
    }

    // The error message is on the wire only with a code other than 0. Code 2 gives 02 00, the
    // length 1 and 45 00 for "E"; code 0 goes straight to the queue, and the reader ends with an
    // empty message.
    for (const std::uint16_t Code : {0, 2}) {
      TTesselRemoteResponse Response;
      Response.SetErrorCode(Code);
      Response.SetErrorMessage(u"E");
      Case.Push(Response.ParamsQueue());
      const TBytes ResponseBytes = Code == 0 ? Concat({hex("00 00"), OneItem})
                                             : Concat({hex("02 00 01 00 00 00 45 00"), OneItem});
      EXPECT_EQ(ToHex(Written(Response)), ToHex(ResponseBytes));
      TTesselRemoteResponse ResponseRead;
      ReadFrom(ResponseRead, ResponseBytes);
      EXPECT_EQ(ResponseRead.ErrorCode(), Code);
      EXPECT_EQ(ResponseRead.ErrorMessage(), Code == 0 ? u"" : u"E");
      ASSERT_EQ(ResponseRead.ParamsQueue().Size(), 1);
      Case.Check(ResponseRead.ParamsQueue());
    }
  }
}

TEST_F(RemoteMessagesTest, EncodingsOfTheWholeMessages) {
  TTesselRemoteParamsQueue Empty;
  EXPECT_EQ(ToHex(Written(Empty)), "00 00 00 00");

  TTesselRemoteParamsQueue Two;
  Two.PushLongInt(5);
  Two.PushString(u"a");
  EXPECT_EQ(ToHex(Written(Two)), ToHex(hex("02 00 00 00 08 05 00 00 00 12 01 00 00 00 61 00")));

  // A response written once is empty: the second time it is the count 0.
  TTesselRemoteResponse Response;
  Response.SetErrorMessage(u"not sent with code 0");
  Response.ParamsQueue().PushBoolean(false);
  EXPECT_EQ(ToHex(Written(Response)), "00 00 01 00 00 00 04 00");
  EXPECT_EQ(Response.ParamsQueue().Size(), 0);
  EXPECT_EQ(ToHex(Written(Response)), "00 00 00 00 00 00");

  TTesselRemoteRequest Request;
  EXPECT_EQ(Request.ServiceID(), 0);
  EXPECT_EQ(Request.ID(), 0);
  EXPECT_EQ(ToHex(Written(Request)), "00 00 00 00 00 00 00 00");
}

// The first occurrence carries identity 1, the class name and the properties, the second only
// identity 1. On reading, both items point to one object and only the first owns it; two owners
// would free it twice.
TEST_F(RemoteMessagesTest, AnObjectTwiceInOneMessageTravelsOnceAndReadsBackOwnedOnce) {
  TRemoteProbe Probe(7);
  TTesselRemoteResponse Response;
  Response.ParamsQueue().PushObject(&Probe);
  Response.ParamsQueue().PushObject(&Probe);
  const TBytes Bytes = Written(Response);
  EXPECT_EQ(ToHex(Bytes), ToHex(hex("00 00 02 00 00 00 "
                                    "00 01 00 00 00 0C 00 00 00 54 00 52 00 65 00 6D 00 6F 00 74 "
                                    "00 65 00 50 00 72 00 6F 00 62 00 65 00 07 00 00 00 "
                                    "00 01 00 00 00")));

  TTesselRemoteResponse Read;
  ReadFrom(Read, Bytes);
  ASSERT_EQ(Read.ParamsQueue().Size(), 2);
  TTesselRemoteHeld<TTesselPersistent> First = Read.ParamsQueue().PopObject();
  TTesselRemoteHeld<TTesselPersistent> Second = Read.ParamsQueue().PopObject();
  EXPECT_TRUE(First.IsOwner());
  EXPECT_FALSE(Second.IsOwner());
  EXPECT_EQ(First.Get(), Second.Get());
  EXPECT_EQ(static_cast<TRemoteProbe*>(First.Get())->Value, 7);
}

// --- Reading rules ----------------------------------------------------------------------------

struct TReadCase {
  const char* Name;
  const char* Queue;  // the queue's bytes, after the request's ServiceID and ID
  std::int64_t Taken; // bytes of the queue the read takes
  std::function<void(TTesselRemoteParamsQueue&)> Check;
};

// The high bit is masked off, so 92 is read as 12, a String. Codes without a value take one byte
// and one slot of the count: with count 3, the bytes 15, 7F and 0A 09 leave a single Byte in the
// queue. With count 2, 15 and 16 use up the count and 0A 09 stays unread.
TEST_F(RemoteMessagesTest, ReadingRulesOfTheQueue) {
  const TReadCase Cases[] = {
      {"ZeroCountReadsNothingMore", "00 00 00 00 08 05 00 00 00", 4,
       [](auto& Q) {
         EXPECT_EQ(Q.Size(), 0);
       }},
      {"NegativeCountIsEmpty", "FF FF FF FF 08 05 00 00 00", 4,
       [](auto& Q) {
         EXPECT_EQ(Q.Size(), 0);
       }},
      {"HighBitOfTheTypeByteIgnored", "01 00 00 00 92 01 00 00 00 61 00", 11,
       [](auto& Q) {
         EXPECT_EQ(Q.PopString(), u"a");
       }},
      {"Code19ReadsNothingButTakesASlot", "02 00 00 00 13 12 01 00 00 00 61 00", 12,
       [](auto& Q) {
         ASSERT_EQ(Q.Size(), 1);
         EXPECT_EQ(Q.PopString(), u"a");
       }},
      {"Codes21To127LikeWise", "03 00 00 00 15 7F 0A 09", 8,
       [](auto& Q) {
         ASSERT_EQ(Q.Size(), 1);
         EXPECT_EQ(Q.PopByte(), 9);
       }},
      {"UnknownCodesCanUseUpTheCount", "02 00 00 00 15 16 0A 09", 6,
       [](auto& Q) {
         EXPECT_EQ(Q.Size(), 0);
       }},
      {"NilObjectInARequest", "01 00 00 00 80 00 00 00 00", 9,
       [](auto& Q) {
         EXPECT_EQ(Q.PopObject().Get(), nullptr);
       }},
  };
  for (const TReadCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const TBytes Bytes = Concat({hex("05 00 06 00"), hex(Case.Queue)});
    TTesselRemoteRequest Request;
    Request.ParamsQueue().PushLongInt(1); // cleared by the read
    // The added 4 are the bytes of ServiceID and ID, which Taken leaves out.
    EXPECT_EQ(ReadFrom(Request, Bytes), 4 + Case.Taken);
    EXPECT_EQ(Request.ServiceID(), 5);
    EXPECT_EQ(Request.ID(), 6);
    Case.Check(Request.ParamsQueue());
  }
}

struct TRefusedCase {
  const char* Name;
  const char* Queue;
  // The expected message; empty for the reader's own.
  std::u16string Message;
  bool UnknownLength = false;
};

TEST_F(RemoteMessagesTest, ARequestRefusesWhatWouldAllocateFromOutsideInput) {
  const std::u16string TooLong =
      u"Ein Wert der Nachricht ist gr\u00F6\u00DFer als erlaubt (5 von h\u00F6chstens 4).";
  const std::u16string TooBig =
      u"Ein Wert der Nachricht ist gr\u00F6\u00DFer als erlaubt (9 von h\u00F6chstens 8).";
  const TRefusedCase Cases[] = {
      {"NegativeStringCount", "01 00 00 00 12 FF FF FF FF", u""},
      {"NegativeBinaryCount", "01 00 00 00 01 FE FF FF FF", u""},
      {"NegativeBitmapCount", "01 00 00 00 02 FE FF FF FF", u""},
      {"AnObject", "01 00 00 00 00 01 00 00 00 0C 00 00 00", u""},
      {"AStringAboveTheCap", "01 00 00 00 12 05 00 00 00 61 00 62 00 63 00 64 00 65 00", TooLong},
      {"ABinaryAboveTheCap", "01 00 00 00 01 09 00 00 00 01 02 03 04 05 06 07 08 09", TooBig},
      {"AnIconAboveTheCap", "01 00 00 00 03 09 00 00 00 01 02 03 04 05 06 07 08 09", TooBig},
      {"AStringCountBeyondTheBytes", "01 00 00 00 12 03 00 00 00 61 00", u""},
      {"ABinaryCountBeyondTheBytes", "01 00 00 00 01 07 00 00 00 61 00", u""},
      {"AStringCountBeyondTheBytesOfASocket", "01 00 00 00 12 03 00 00 00 61 00", u"", true},
  };
  // Small caps let a few bytes exceed them. The String cap counts units and the Binary cap counts
  // bytes; the latter holds for pictures too, as the icon case shows.
  TTesselRemoteLimits Limits;
  Limits.MaxStringLength = 4;
  Limits.MaxBinarySize = 8;
  for (const TRefusedCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TTesselRemoteRequest Request;
    Request.SetLimits(Limits);
    // Caught by hand because the message matters: a value above a cap has a text with both
    // numbers, while other refusals give the reader's general one. Any other exception type fails
    // the test.
    try {
      ReadFrom(Request, Concat({hex("01 00 01 00"), hex(Case.Queue)}), Case.UnknownLength);
      ADD_FAILURE() << "read";
    } catch (const ETesselReaderError& E) {
      EXPECT_EQ(E.Message(), Case.Message.empty() ? LoadResString(SReaderError) : Case.Message);
    }
    // The refused item must not remain in the queue half read.
    EXPECT_EQ(Request.ParamsQueue().Size(), 0);
  }

  // At the caps themselves the values read.
  TTesselRemoteRequest AtTheCaps;
  // The caps are inclusive: four units and eight bytes still pass.
  AtTheCaps.SetLimits(Limits);
  ReadFrom(AtTheCaps, hex("01 00 01 00 02 00 00 00 12 04 00 00 00 61 00 62 00 63 00 64 00 "
                          "01 08 00 00 00 01 02 03 04 05 06 07 08"));
  EXPECT_EQ(AtTheCaps.ParamsQueue().PopString(), u"abcd");
  EXPECT_EQ(AtTheCaps.ParamsQueue().PopBinary()->GetSize(), 8);
}

TEST_F(RemoteMessagesTest, TheDefaultCapsAndWhatAHostileCountCosts) {
  TTesselRemoteRequest Request;
  EXPECT_EQ(Request.Limits().MaxStringLength, 65536);
  EXPECT_EQ(Request.Limits().MaxBinarySize, std::int64_t{256} * 1024 * 1024);
  // A String of 64 Ki units reads; one unit more is refused before its bytes.
  TBytes AtCap = hex("00 00 00 00 01 00 00 00 12 00 00 01 00");
  // The count 00 00 01 00 is 65536 units, so 131072 bytes have to follow.
  AtCap.resize(AtCap.size() + 2 * 65536, 0x41);
  ReadFrom(Request, AtCap);
  EXPECT_EQ(Request.ParamsQueue().PopString().size(), 65536u);
  EXPECT_THROW(ReadFrom(Request, hex("00 00 00 00 01 00 00 00 12 01 00 01 00")),
               ETesselReaderError);

  // From a socket a Binary count of 200 MiB backed by ten bytes costs little.
  TTesselRemoteResponse Response;
  // The count 00 00 80 0C is 0x0C800000, or 200 MiB, with only ten bytes behind it.
  const TBytes Hostile = hex("00 00 01 00 00 00 01 00 00 80 0C 00 01 02 03 04 05 06 07 08 09");
  const std::size_t Largest = LargestAllocationDuring(
      [&] { EXPECT_THROW(ReadFrom(Response, Hostile, true), ETesselReaderError); });
  // The stream cannot say that the bytes are missing, so memory has to grow with what arrives.
  // Reserving the whole count first would exceed this bound of 1 MiB by far.
  EXPECT_LT(Largest, 1u << 20);
}

TEST_F(RemoteMessagesTest, AFailedReadKeepsThePlainItemsReadSoFar) {
  TTesselRemoteRequest Request;
  // Three items are announced, and the third is a LongInt with one of its four bytes. The two
  // complete ones stay in the queue.
  EXPECT_THROW(
      ReadFrom(Request, hex("00 00 00 00 03 00 00 00 08 07 00 00 00 12 01 00 00 00 61 00 08 01")),
      ETesselReaderError);
  ASSERT_EQ(Request.ParamsQueue().Size(), 2);
  EXPECT_EQ(Request.ParamsQueue().PopLongInt(), 7);
  EXPECT_EQ(Request.ParamsQueue().PopString(), u"a");

  // Objects it read go back to the reader, which frees them with the read.
  TTesselRemoteResponse Response;
  EXPECT_THROW(ReadFrom(Response, hex("00 00 03 00 00 00 "
                                      "00 01 00 00 00 0C 00 00 00 54 00 52 00 65 00 6D 00 6F 00 "
                                      "74 00 65 00 50 00 72 00 6F 00 62 00 65 00 07 00 00 00 "
                                      "0A 05 08 01")),
               ETesselReaderError);
  // The probe was complete before the third item failed, yet it must leave the queue together with
  // the reader. Otherwise the queue would hold a pointer to a freed object; only the Byte remains.
  EXPECT_EQ(TRemoteProbe::Alive, 0);
  ASSERT_EQ(Response.ParamsQueue().Size(), 1);
  EXPECT_EQ(Response.ParamsQueue().PopByte(), 5);
}

TEST_F(RemoteMessagesTest, AResponseCreatesOnlyTheClassesRegisteredForResponses) {
  // "TRemoteStranger", registered as a class but not for responses.
  const TBytes Bytes =
      hex("00 00 01 00 00 00 00 01 00 00 00 0F 00 00 00 54 00 52 00 65 00 6D 00 6F 00 74 00 65 00 "
          "53 00 74 00 72 00 61 00 6E 00 67 00 65 00 72 00");
  TTesselRemoteResponse Response;
  try {
    ReadFrom(Response, Bytes);
    ADD_FAILURE() << "read";
  } catch (const ETesselPersistentError& E) {
    EXPECT_EQ(E.Message(), u"Klasse \"TRemoteStranger\" wurde nicht registriert.");
  }
  // A plain queue reads any registered class.
  TTesselRemoteParamsQueue Queue;
  // Skipping the two bytes of the error code leaves a plain queue, starting at its count.
  ReadFrom(Queue, TBytes(Bytes.begin() + 2, Bytes.end()));
  // The holder is a temporary that lives to the end of the statement, so the pointer is valid for
  // the cast and the object is freed right after.
  EXPECT_NE(dynamic_cast<TRemoteStranger*>(Queue.PopObject().Get()), nullptr);

  RemoteResponseClasses().AddClass(TRemoteStranger::StaticClass());
  ReadFrom(Response, Bytes);
  EXPECT_EQ(Response.ParamsQueue().Size(), 1);
  // The list of response classes outlives this test; left in, the stranger would be accepted in
  // later tests as well.
  RemoteResponseClasses().RemoveClass(TRemoteStranger::StaticClass());
  EXPECT_FALSE(RemoteResponseClasses().ContainsClass(TRemoteStranger::StaticClass()));
}

// --- Pops, casts and ownership ----------------------------------------------------------------

TEST_F(RemoteMessagesTest, ATypedPopOfAnotherTypeTakesTheItemOutAndFreesIt) {
  TTesselRemoteParamsQueue Queue;
  Queue.PushByte(1);
  Queue.PushObject(std::make_unique<TRemoteProbe>());
  Queue.PushDouble(1.0);
  Queue.PushLongInt(3);
  EXPECT_THROW(Queue.PopWord(), EInvalidCast);
  EXPECT_EQ(Queue.Size(), 3);
  EXPECT_THROW(Queue.PopString(), EInvalidCast);
  // The mismatched item owned its probe, so the probe must be gone once the exception is out.
  EXPECT_EQ(TRemoteProbe::Alive, 0);
  EXPECT_THROW(Queue.PopDateTime(), EInvalidCast); // a Double is no date-time
  EXPECT_EQ(Queue.PopLongInt(), 3);
  // An empty queue raises its own error type, distinct from the cast error of a wrong type.
  EXPECT_THROW(Queue.PopLongInt(), ETesselRemoteQueueError);
  EXPECT_THROW(Queue.PopAbstract(), ETesselRemoteQueueError);
}

TEST_F(RemoteMessagesTest, OwnedItemsFreeTheirValuesBorrowedOnesLeaveThem) {
  TRemoteProbe Borrowed;
  TTesselMemoryStream BorrowedStream;
  {
    TTesselRemoteParamsQueue Queue;
    Queue.PushObject(std::make_unique<TRemoteProbe>());
    Queue.PushObject(&Borrowed);
    Queue.PushBinary(&BorrowedStream);
    Queue.PushBinary(StreamOf(hex("01")));
    // One borrowed probe on the stack and one owned by the queue.
    EXPECT_EQ(TRemoteProbe::Alive, 2);
    TTesselRemoteItem First = Queue.PopAbstract();
    EXPECT_EQ(First.Type(), TTesselValueType::vtypeReference);
    EXPECT_TRUE(First.IsOwner());
    TTesselRemoteHeld<TTesselPersistent> Second = Queue.PopObject();
    EXPECT_FALSE(Second.IsOwner());
    // A borrowed value has no ownership to give away, so Release returns null while Get still
    // shows the object. Returning the pointer would lead to the deletion of a stack object.
    EXPECT_EQ(Second.Release(), nullptr);
    EXPECT_EQ(Second.Get(), &Borrowed);
    TTesselRemoteHeld<TTesselMemoryStream> Stream = Queue.PopBinary();
    EXPECT_FALSE(Stream.IsOwner());
    EXPECT_EQ(Stream.Get(), &BorrowedStream);
    EXPECT_TRUE(Queue.PopBinary().IsOwner());
  }
  // The owned probe went with First at the end of the block; the borrowed one is untouched.
  EXPECT_EQ(TRemoteProbe::Alive, 1);
  TTesselRemoteParamsQueue Queue;
  Queue.PushObject(std::make_unique<TRemoteProbe>());
  // Release hands the object over, so it survives the temporary holder and the count stays at 2
  // until Mine is reset.
  std::unique_ptr<TTesselPersistent> Mine = Queue.PopObject().Release();
  EXPECT_EQ(TRemoteProbe::Alive, 2);
  Mine.reset();
  Queue.PushObject(std::make_unique<TRemoteProbe>());
  Queue.Clear();
  EXPECT_EQ(TRemoteProbe::Alive, 1);
}

TEST_F(RemoteMessagesTest, AGraphicOfTheOtherClassIsNotTaken) {
  TTesselRemoteParamsQueue Queue;
  std::unique_ptr<TGraphic> Icon = GraphicOf<TIcon>(hex("01"));
  // An icon offered as a bitmap stays with the caller, but an item is pushed all the same: it pops
  // as an empty bitmap. The number and order of the parameters therefore stay intact.
  Queue.PushBitmap(Icon);
  ASSERT_NE(Icon, nullptr);
  Queue.PushIcon(Icon);
  EXPECT_EQ(Icon, nullptr);
  EXPECT_EQ(Queue.PopBitmap(), nullptr);
  EXPECT_NE(Queue.PopIcon(), nullptr);
}

TEST_F(RemoteMessagesTest, StringListsTravelAsOneStringWithCRLFAfterEachLine) {
  TStringList Lines;
  Lines.Add(u"a");
  Lines.Add(u"b");
  TTesselRemoteParamsQueue Queue;
  Queue.PushStringList(Lines);
  Queue.PushStringList(Lines);
  Queue.PushStringList(TStringList());
  EXPECT_EQ(Queue.PopString(), u"a\r\nb\r\n");
  std::unique_ptr<TStringList> Back = Queue.PopStringList();
  // The CRLF after the last line ends that line and does not open a third, empty one.
  ASSERT_EQ(Back->Count(), 2);
  EXPECT_EQ((*Back)[1], u"b");
  EXPECT_EQ(Queue.PopString(), u"");
}

TEST_F(RemoteMessagesTest, QueuesMoveWholeWithOrderAndOwnership) {
  TRemoteProbe Borrowed;
  TTesselRemoteParamsQueue Source;
  Source.PushLongInt(1);
  Source.PushObject(std::make_unique<TRemoteProbe>(2));
  Source.PushObject(&Borrowed);
  TTesselRemoteParamsQueue Target;
  Target.PushString(u"first");
  // Appends behind what Target already holds and leaves Source empty; the items keep their owner
  // flags, so the lent probe stays lent.
  Target.PushQueue(Source);
  EXPECT_EQ(Source.Size(), 0);
  // Takes the remaining items as a new queue, not just the next one.
  std::unique_ptr<TTesselRemoteParamsQueue> Popped = Target.PopQueue();
  EXPECT_EQ(Target.Size(), 0);
  ASSERT_EQ(Popped->Size(), 4);
  EXPECT_EQ(Popped->PopString(), u"first");
  EXPECT_EQ(Popped->PopLongInt(), 1);
  EXPECT_TRUE(Popped->PopObject().IsOwner());
  EXPECT_FALSE(Popped->PopObject().IsOwner());
}

TEST_F(RemoteMessagesTest, ClearAndTheErrorState) {
  TTesselRemoteRequest Request(9);
  Request.SetID(4);
  Request.ParamsQueue().PushBoolean(true);
  // Resets the ID and the parameters but keeps the ServiceID, unlike the response, whose code,
  // message and parameters are all reset.
  Request.Clear();
  EXPECT_EQ(Request.ServiceID(), 9);
  EXPECT_EQ(Request.ID(), 0);
  EXPECT_EQ(Request.ParamsQueue().Size(), 0);

  TTesselRemoteResponse Response;
  EXPECT_TRUE(Response.HasNoError());
  Response.SetErrorCode(3);
  Response.SetErrorMessage(u"x");
  Response.ParamsQueue().PushBoolean(true);
  EXPECT_TRUE(Response.HasError());
  EXPECT_FALSE(Response.HasNoError());
  Response.Clear();
  EXPECT_EQ(Response.ErrorCode(), 0);
  EXPECT_EQ(Response.ErrorMessage(), u"");
  EXPECT_EQ(Response.ParamsQueue().Size(), 0);
}

TEST_F(RemoteMessagesTest, TheMessageClassesAreRegisteredAndReadByName) {
  for (const char16_t* Name :
       {u"TTesselRemoteParamsQueue", u"TTesselRemoteRequest", u"TTesselRemoteResponse"}) {
    EXPECT_NE(ClassRegistry().GetClass(Name), nullptr) << ToUtf8(Name);
  }
  TTesselRemoteRequest Request(3);
  Request.ParamsQueue().PushWord(8);
  TTesselMemoryStream Stream;
  {
    TTesselStreamWriter Writer(Stream, 0);
    // Unlike WriteObjectProperties in Written, this puts the class name in front, and ReadObject
    // needs it to create the right class.
    Writer.WriteObject(&Request);
  }
  // The same stream serves for reading, so it has to go back to the start first.
  Stream.SetPosition(0);
  TTesselStreamReader Reader(Stream, 0);
  std::unique_ptr<TTesselPersistent> Read = Reader.ReadObject();
  auto* ReadRequest = dynamic_cast<TTesselRemoteRequest*>(Read.get());
  ASSERT_NE(ReadRequest, nullptr);
  EXPECT_EQ(ReadRequest->ServiceID(), 3);
  EXPECT_EQ(ReadRequest->ParamsQueue().PopWord(), 8);
}

} // namespace remotetest
} // namespace velora
