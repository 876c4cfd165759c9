// Writes the seed corpus of every fuzz program, each made by the foundation's
// own writers: MakeSeeds <folder> gives <folder>/<program>/<seed>. The seeds in
// fuzz/seeds/ are its output (scripts/fuzz.sh --make-seeds writes them there).
//
// Programs with options take them from a first byte (see each program); the
// seeds carry that byte in front of what the writers made. Only the RFC 822
// and WMI date texts are written out here, since the foundation reads those
// forms but never writes them.
#include "foundation/TesselBase64.h"
#include "foundation/TesselCSV.h"
#include "foundation/TesselClasses.h"
#include "foundation/TesselContainers.h"
#include "foundation/TesselDateTime.h"
#include "foundation/TesselFoundation.h"
#include "foundation/TesselHTML.h"
#include "foundation/TesselI18n.h"
#include "foundation/TesselIO.h"
#include "foundation/TesselJSON.h"
#include "foundation/TesselLists.h"
#include "foundation/TesselMaps.h"
#include "foundation/TesselMatrix.h"
#include "foundation/TesselPersistent.h"
#include "foundation/TesselPreferences.h"
#include "foundation/TesselStringList.h"
#include "foundation/TesselTextIO.h"
#include "foundation/TesselTypes.h"
#include "foundation/TesselUDPServer.h"
#include "foundation/TesselZLib.h"
#include "fuzz/FixedClock.h"
#include "fuzz/ValueReaderKinds.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace velora::fuzz {
namespace {

using TBytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// Shared by the value, object and preferences seeds. It is a constant, so a repeated run does not
// change the seeds through a newly made GUID.
constexpr TGUID SeedGuid{
    0x6B29FC40, 0xCA47, 0x1067, {0xB3, 0x1D, 0x00, 0xDD, 0x01, 0x06, 0x62, 0xDA}};

// Maps a program name and a seed name to a file below the root. Both Add methods end in the first
// one, so folder creation and error handling are in one place.
class TSeeds {
public:
  explicit TSeeds(fs::path ARoot) : FRoot(std::move(ARoot)) {}

  // A seed of the same name is replaced, but nothing is deleted: after renaming a seed, the old
  // file stays in the folder until it is removed by hand.
  void Add(const char* AProgram, const char* AName, const TBytes& ABytes) {
    const fs::path Folder = FRoot / AProgram;
    // Does nothing when the folder exists, so each Add can call it without asking first.
    fs::create_directories(Folder);
    std::ofstream Out(Folder / AName, std::ios::binary | std::ios::trunc);
    Out.write(reinterpret_cast<const char*>(ABytes.data()),
              static_cast<std::streamsize>(ABytes.size()));
    // Covers a failed open as well as a failed write. The exception passes through the seed
    // functions to main, which prints it and returns 1.
    if (!Out) {
      throw std::runtime_error("cannot write " + (Folder / AName).string());
    }
  }
  // The option byte, then the bytes.
  void Add(const char* AProgram, const char* AName, std::uint8_t AOptions, const TBytes& ABytes) {
    // The braces matter: they make a vector with one element, the option byte. With parentheses,
    // AOptions would be a length and give that many zero bytes. For options 0x10 and the text "a"
    // the file holds 0x10 0x61.
    TBytes Bytes{AOptions};
    Bytes.insert(Bytes.end(), ABytes.begin(), ABytes.end());
    Add(AProgram, AName, Bytes);
  }

private:
  fs::path FRoot;
};

// Copies from the start of the memory block to its size, so the stream's current position plays no
// part and need not be reset after writing.
TBytes BytesOf(const TCustomMemoryStream& AStream) {
  return TBytes(AStream.Memory(), AStream.Memory() + AStream.GetSize());
}

// One byte for each char, without a terminating zero. Text must already be in the encoding the
// seed needs.
TBytes BytesOf(std::string_view AText) {
  return TBytes(AText.begin(), AText.end());
}

// Low byte first, as JSONTextFuzz reads its input. U+00E4 becomes E4 00, and U+1D11E, stored as
// the pair D834 DD1E, becomes 34 D8 1E DD.
TBytes Utf16Bytes(UStringView AText) {
  TBytes Result;
  for (const char16_t C : AText) {
    Result.push_back(static_cast<std::uint8_t>(C & 0xFF));
    Result.push_back(static_cast<std::uint8_t>(C >> 8));
  }
  return Result;
}

// Binary mode keeps line ends as they are. A missing file gives an empty result without an error.
TBytes FileBytes(const fs::path& AFile) {
  std::ifstream In(AFile, std::ios::binary);
  return TBytes(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

// What the value writer writes through a stream writer.
TBytes Written(const std::function<void(TTesselWriter&)>& AWrite) {
  TTesselMemoryStream Stream;
  {
    // The inner block ends the writer's life before the stream is copied, so the copy is made when
    // nothing more can be written.
    TTesselStreamWriter Writer(Stream, 0);
    AWrite(Writer);
  }
  return BytesOf(Stream);
}

// The encodings in the order of the option bits (TextEncodings.h).
const TEncoding* const Encodings[] = {&TEncoding::ANSI(), &TEncoding::UTF8(), &TEncoding::Unicode(),
                                      &TEncoding::BigEndianUnicode()};
// Runs parallel to Encodings: the same index picks the encoding, its name and the low two option
// bits. Reordering one array alone would give seeds names that do not match their content.
const char* const EncodingNames[] = {"ansi", "utf8", "utf16le", "utf16be"};

// The text in the encoding, with its byte-order mark where it has one.
TBytes EncodedText(UStringView AText, int AnEncoding, bool DoWriteBOM) {
  TTesselMemoryStream Stream;
  {
    // AnEncoding is used as an index without a check and must be 0 to 3. As in Written, the writer
    // is gone before the bytes are copied.
    TTesselTextWriter Writer(Stream, Encodings[AnEncoding], DoWriteBOM);
    Writer.Write(AText);
  }
  return BytesOf(Stream);
}

// --- The binary value reader ----------------------------------------------------------------

void WriteKind(TTesselWriter& AWriter, TValueKind AKind) {
  // The kind goes first as a single byte, so a reader can tell from it which value follows.
  AWriter.WriteByte(static_cast<std::uint8_t>(AKind));
  // There is no default case: a kind added to the enumeration without a case here would write its
  // kind byte and no value after it.
  switch (AKind) {
  case TValueKind::Boolean:
    AWriter.WriteBoolean(true);
    break;
  case TValueKind::Char:
    AWriter.WriteChar(u'\u00E4');
    break;
  case TValueKind::ShortInt:
    AWriter.WriteShortInt(-5);
    break;
  case TValueKind::Byte:
    AWriter.WriteByte(200);
    break;
  case TValueKind::SmallInt:
    AWriter.WriteSmallInt(-1234);
    break;
  case TValueKind::Word:
    // Above 32767, so reading it as a signed 16-bit number would give -11215.
    AWriter.WriteWord(54321);
    break;
  case TValueKind::LongInt:
    AWriter.WriteLongInt(-123456789);
    break;
  case TValueKind::LongWord:
    // Above 2147483647, the largest signed 32-bit value, so a mix-up of signed and unsigned shows.
    AWriter.WriteLongWord(4000000000u);
    break;
  case TValueKind::Int64:
    AWriter.WriteInt64(-1234567890123LL);
    break;
  case TValueKind::Single:
    AWriter.WriteSingle(1.5f);
    break;
  case TValueKind::Double:
    AWriter.WriteDouble(-2.25);
    break;
  case TValueKind::Extended:
    AWriter.WriteExtended(3.14159265358979323846L);
    break;
  case TValueKind::Comp:
    AWriter.WriteComp(987654321);
    break;
  case TValueKind::Currency:
    AWriter.WriteCurrency(TCurrency::FromScaled(1234567));
    break;
  case TValueKind::DateTime:
    AWriter.WriteDateTime(45322.5453587963);
    // The whole part counts days, the fraction is the time: 0.5453587963 of 86400 seconds is 47119
    // seconds, or 13:05:19.
    break;
  case TValueKind::Color:
    AWriter.WriteColor(0x00FF8000);
    break;
  case TValueKind::String:
    // The last character lies outside the 16-bit range and takes two UTF-16 units, so units and
    // characters differ in number.
    AWriter.WriteString(u"Stundenplan f\u00FCr die 7a \U0001D11E");
    break;
  case TValueKind::AnsiString:
    // The literal is split in two because a hex escape takes in all hex digits that follow:
    // written together, the "e" would become part of \xDF and the value would not fit a char.
    AWriter.WriteAnsiString("Gr\xFC\xDF"
                            "e");
    break;
  case TValueKind::Utf8String:
    AWriter.WriteUtf8String("Wei\xC3\x9F");
    break;
  case TValueKind::Signature:
    AWriter.WriteSignature(ValueReaderSignature);
    break;
  case TValueKind::Guid:
    AWriter.WriteGuid(SeedGuid);
    break;
  case TValueKind::Strings: {
    TStringList Lines;
    Lines.Add(u"Mathematik");
    Lines.Add(u"Deutsch");
    AWriter.WriteStrings(Lines);
    break;
  }
  case TValueKind::Binary: {
    TTesselMemoryStream Block;
    // The length is given explicitly because the block starts with a zero byte, where a function
    // for C strings would already stop.
    Block.WriteBuffer("\x00\x01\x02\xFF", 4);
    AWriter.WriteBinary(&Block);
    break;
  }
  case TValueKind::Bitmap: {
    TBitmap Bitmap;
    Bitmap.SetImage({'B', 'M', 6, 0, 0, 0});
    AWriter.WriteGraphic(&Bitmap);
    break;
  }
  case TValueKind::Icon: {
    TIcon Icon;
    Icon.SetImage({0, 0, 1, 0});
    AWriter.WriteGraphic(&Icon);
    break;
  }
  case TValueKind::Brush:
    AWriter.WriteBrush(TBrush{0x00C0C0C0, TBrushStyle::bsClear});
    break;
  case TValueKind::Pen:
    AWriter.WritePen(TPen{0x000000FF, TPenMode::pmXor, TPenStyle::psDash, 3});
    break;
  case TValueKind::Font:
    AWriter.WriteFont(TFont{u"Arial", 0x00800000, 12, {TFontStyle::fsBold, TFontStyle::fsItalic}});
    break;
  }
}

void ValueReaderSeeds(TSeeds& ASeeds) {
  const TBytes AllKinds = Written([](TTesselWriter& W) {
    // Counts through the kinds by number, which relies on the enumeration running from 0 to
    // ValueKindCount - 1 without gaps. The same bytes then serve four seeds that differ only in
    // the option byte.
    for (int K = 0; K < ValueKindCount; ++K) {
      WriteKind(W, static_cast<TValueKind>(K));
    }
  });
  // Options: bits 0-2 buffer size (0, 1, 2, 7, 16, 64, 4096, 65536), 3-5 trickle, 6 unknown length.
  ASeeds.Add("ValueReaderFuzz", "all-kinds-unbuffered", 0x00, AllKinds);
  // 0x06 selects the buffer size at index 6, which is 4096, with no trickle and a known length.
  ASeeds.Add("ValueReaderFuzz", "all-kinds-buffered", 0x06, AllKinds);
  // Gives 0x0B: index 3, a buffer of 7 bytes, and trickle 1. An 8-byte value such as the Int64
  // cannot fit this buffer in one piece.
  ASeeds.Add("ValueReaderFuzz", "all-kinds-small-buffer-trickle", 0x03 | 1 << 3, AllKinds);
  // Gives 0x56: a buffer of 4096 bytes, trickle 2, and bit 6 for the unknown length.
  ASeeds.Add("ValueReaderFuzz", "all-kinds-unknown-length", 0x06 | 2 << 3 | 0x40, AllKinds);
  ASeeds.Add("ValueReaderFuzz", "texts", 0x04, Written([](TTesselWriter& W) {
               WriteKind(W, TValueKind::String);
               WriteKind(W, TValueKind::AnsiString);
               WriteKind(W, TValueKind::Utf8String);
               WriteKind(W, TValueKind::Strings);
               // The kind byte is written by hand here since WriteKind has a fixed text for
               // strings, and this seed needs an empty one at its end.
               W.WriteByte(static_cast<std::uint8_t>(TValueKind::String));
               W.WriteString(u"");
             }));
}

// --- The object reader ----------------------------------------------------------------------

TBytes ObjectGraph(const TTesselPersistent& AnObject) {
  // Three layers work together: the object writer turns the graph into values, the stream writer
  // buffers them, and the memory stream collects the bytes.
  TTesselMemoryStream Stream;
  {
    TTesselStreamWriter Writer(Stream, 4096);
    TTesselObjectWriter Objects(Writer);
    Objects.WriteObject(&AnObject);
    // This writer has a buffer of 4096 bytes, so a small graph may still lie in it completely.
    // Flushing moves it to the stream before the bytes are copied.
    Writer.FlushBuffer();
  }
  return BytesOf(Stream);
}

// One of every simple box that the object writer takes (not the UTF-8 text
// box), owned by the list.
void AddBoxes(TTesselAbstractList& AList) {
  // The list passed in must own its items, as the callers' lists do through their constructor
  // argument; nothing else here frees these boxes.
  AList.Add(new TTesselBoolean(true));
  AList.Add(new TTesselChar(u'\u00DF'));
  // Several values need the full width of their type: -300 does not fit 8 bits, 70000 not 16, and
  // -5000000000 not 32. A value cut to the next smaller size would come back changed.
  AList.Add(new TTesselSmallInt(-300));
  AList.Add(new TTesselShortInt(-7));
  AList.Add(new TTesselLongInt(70000));
  AList.Add(new TTesselInt64(-5000000000LL));
  AList.Add(new TTesselByte(255));
  AList.Add(new TTesselWord(65535));
  AList.Add(new TTesselLongWord(4000000000u));
  AList.Add(new TTesselSingle(0.5f));
  AList.Add(new TTesselDouble(1e100));
  AList.Add(new TTesselExtended(2.5L));
  AList.Add(new TTesselCurrency(TCurrency::FromScaled(-12345)));
  AList.Add(new TesselTypes::TTesselDateTime(45322.75));
  AList.Add(new TTesselString(u"Raum 2.11"));
  AList.Add(new TTesselGuid(SeedGuid));
}

// Each block builds its containers, writes them as one graph and lets them go. These seeds have no
// option byte: the file starts with the writer's own first byte.
void ObjectReaderSeeds(TSeeds& ASeeds) {
  const char* const P = "ObjectReaderFuzz";
  {
    TTesselArrayList List(true);
    AddBoxes(List);
    ASeeds.Add(P, "array-list-of-boxes", ObjectGraph(List));
  }
  {
    TTesselLinkedList List(true);
    AddBoxes(List);
    ASeeds.Add(P, "linked-list-of-boxes", ObjectGraph(List));
  }
  {
    TTesselHashMap Map;
    // One map with keys of three kinds: text, an integer and a GUID.
    Map.Put(u"Mathematik", new TTesselLongInt(4));
    Map.Put(7, new TTesselString(u"Deutsch"));
    Map.Put(SeedGuid, new TTesselDouble(2.5));
    // A container as a map value, so that reading the map leads to reading a list inside it.
    auto* Inner = new TTesselArrayList(true);
    Inner->Add(new TTesselString(u"R 104"));
    Map.Put(u"R\u00E4ume", Inner);
    ASeeds.Add(P, "hash-map", ObjectGraph(Map));
  }
  {
    TTesselHashSet Set;
    Set.Add(new TTesselString(u"7a"));
    Set.Add(new TTesselString(u"7b"));
    Set.Add(new TTesselLongInt(12));
    ASeeds.Add(P, "hash-set", ObjectGraph(Set));
  }
  {
    // The largest load factor: kept and written back, while the buckets grow
    // as for the default factor.
    const double Largest = std::numeric_limits<double>::max();
    TTesselHashMap Map(1, Largest);
    for (std::uint32_t K = 1; K <= 5; ++K) {
      // The keys are 16, 32, 48, 64 and 80. All of them leave remainder 0 when divided by 2, 4, 8
      // or 16.
      Map.Put(new TTesselLongWord(K * 16), new TTesselString(u"Raum"));
    }
    ASeeds.Add(P, "hash-map-huge-load-factor", ObjectGraph(Map));
    TTesselHashSet Set(1, Largest);
    for (std::uint32_t K = 1; K <= 5; ++K) {
      Set.Add(new TTesselLongWord(K * 16));
    }
    ASeeds.Add(P, "hash-set-huge-load-factor", ObjectGraph(Set));
  }
  {
    // Items owned once and referred to by a list that does not own them.
    TTesselArrayList Outer(true);
    // Ownership forms a tree: Outer owns both lists and Owner owns the text. Each object has just
    // one owner and is freed once.
    auto* Owner = new TTesselArrayList(true);
    auto* Shared = new TTesselString(u"geteilt");
    Owner->Add(Shared);
    // Must stay non-owning. With true, the text would have two owners, and so would the Owner
    // list.
    auto* Refs = new TTesselArrayList(false);
    Refs->Add(Shared);
    // Refers to a whole list, not just to a box, so shared containers occur in the seed too.
    Refs->Add(Owner);
    // Owner goes in ahead of Refs, so in list order the shared objects come before the list that
    // refers to them.
    Outer.Add(Owner);
    Outer.Add(Refs);
    ASeeds.Add(P, "shared-references", ObjectGraph(Outer));
  }
  {
    TTesselIntegerArray Array;
    for (const std::int32_t V : {1, -2, 300000, 0, 42}) {
      Array.Add(V);
    }
    ASeeds.Add(P, "integer-array", ObjectGraph(Array));
  }
  {
    TTesselStack Stack;
    Stack.Push(new TTesselLongInt(1));
    Stack.Push(new TTesselString(u"zwei"));
    ASeeds.Add(P, "stack", ObjectGraph(Stack));
    TTesselQueue Queue;
    Queue.Push(new TTesselLongInt(1));
    Queue.Push(new TTesselBoolean(false));
    ASeeds.Add(P, "queue", ObjectGraph(Queue));
  }
  {
    TTesselPropertyList Properties;
    // One property for each Add method used here, under a name of its own, so that a single seed
    // takes the reader through many value types.
    Properties.AddBoolean(u"Aktiv", true);
    Properties.AddChar(u"Zeichen", u'x');
    Properties.AddSmallInt(u"Klein", -2);
    Properties.AddShortInt(u"Kurz", 3);
    Properties.AddLongInt(u"Lang", 123456);
    // 1099511627776, which needs more than 32 bits.
    Properties.AddInt64(u"Gross", 1LL << 40);
    Properties.AddByte(u"Byte", 9);
    Properties.AddWord(u"Wort", 999);
    Properties.AddLongWord(u"Doppelwort", 99999);
    Properties.AddSingle(u"Einfach", 0.25f);
    Properties.AddDouble(u"Doppelt", -0.125);
    // A third has no exact binary form, so the stored bytes depend on the precision of long
    // double, while the 0.25 and -0.125 above are exact.
    Properties.AddExtended(u"Erweitert", 1.0L / 3);
    Properties.AddCurrency(u"Betrag", TCurrency::FromScaled(5000));
    Properties.AddDateTime(u"Stand", 45322.5);
    Properties.AddString(u"Name", u"Vertretungsplan");
    Properties.AddGuid(u"Kennung", SeedGuid);
    ASeeds.Add(P, "property-list", ObjectGraph(Properties));
  }
  {
    TTesselMatrix Matrix(3, 2);
    // Set before the first item goes in; the items are created with new and left to the matrix.
    Matrix.SetItemOwner(true);
    Matrix.SetItem(0, 0, new TTesselString(u"Mo 1"));
    // With indexes from 0, this is the last cell of the 3 by 2 matrix. Together with (0, 0) it
    // marks both ends, and the cells between them are never set.
    Matrix.SetItem(2, 1, new TTesselLongInt(5));
    ASeeds.Add(P, "matrix", ObjectGraph(Matrix));
    TTesselLongWordMatrix Numbers(2, 3);
    Numbers.SetValue(1, 2, 77);
    ASeeds.Add(P, "long-word-matrix", ObjectGraph(Numbers));
  }
  {
    TTesselArrayList Sorted(true);
    // Sorting is switched on while the list is still empty, so the texts that come in as c, a, b
    // are placed by the list itself.
    Sorted.SetSorted(true);
    for (const char16_t* Text : {u"c", u"a", u"b"}) {
      Sorted.Add(new TTesselString(Text));
    }
    ASeeds.Add(P, "sorted-list", ObjectGraph(Sorted));
  }
}

// --- zlib -----------------------------------------------------------------------------------

void ZLibSeeds(TSeeds& ASeeds) {
  // Both sentences share a long beginning, which gives the compressor a repetition to refer back
  // to.
  const std::string Text =
      ToUtf8(u"Vertretungsplan f\u00FCr Montag, 1. Stunde: Mathematik in R 104. "
             u"Vertretungsplan f\u00FCr Montag, 2. Stunde: Deutsch in R 2.11.");
  ASeeds.Add("ZLibFuzz", "text-level-1", BytesOf(ZCompress(Text, 1)));
  ASeeds.Add("ZLibFuzz", "text-level-9", BytesOf(ZCompress(Text, 9)));
  // Even empty input gives a complete zlib stream, with its header and checksum but no content.
  ASeeds.Add("ZLibFuzz", "empty", BytesOf(ZCompress("", 6)));
  TTesselArrayList List(true);
  AddBoxes(List);
  TTesselMemoryStream Zipped;
  // Compresses a whole object graph in one call, so this seed goes through the list's own zip form
  // and not through ZCompress.
  List.SaveToZipStream(Zipped);
  ASeeds.Add("ZLibFuzz", "object-zip-stream", BytesOf(Zipped));
}

// --- JSON -----------------------------------------------------------------------------------

std::unique_ptr<TTesselJSONObject> JSONDocument() {
  // Contains every kind of JSON value: object, array, text, number, true, false and null, with
  // nested and empty containers.
  auto Document = std::make_unique<TTesselJSONObject>();
  Document->AddPair(u"klasse", u"7a");
  Document->AddPair(u"stunden", 6);
  Document->AddPair(u"aktiv", true);
  Document->AddPair(u"leer", std::make_shared<TTesselJSONNull>());
  Document->AddPair(u"faktor", std::make_shared<TTesselJSONNumber>(-0.5));
  // The text form does not escape: the builder of a document escapes its texts.
  Document->AddPair(u"hinweis", u"Aufsicht \\\"gro\\u00DFe\\\" Pause\\n\\t\\\\");
  Document->AddPair(u"lehrer", u"M\u00FCller \U0001D11E");
  auto Lessons = std::make_shared<TTesselJSONArray>();
  Lessons->Add(u"Mathematik").Add(2).Add(1.25).Add(false);
  auto Room = std::make_shared<TTesselJSONObject>();
  Room->AddPair(u"raum", u"R 104");
  Lessons->Add(Room);
  Lessons->Add(std::make_shared<TTesselJSONArray>());
  Document->AddPair(u"plan", Lessons);
  return Document;
}

TBytes JSONBytes(const TTesselJSONAncestor& AValue) {
  // The estimate only has to be large enough. ToBytes returns the end of what it wrote, and the
  // resize cuts off the rest: with an estimate of 40 and an end of 31, the seed has 31 bytes.
  TBytes Bytes(AValue.EstimatedByteSize());
  Bytes.resize(AValue.ToBytes(Bytes, 0));
  return Bytes;
}

void JSONSeeds(TSeeds& ASeeds) {
  const std::unique_ptr<TTesselJSONObject> Document = JSONDocument();
  ASeeds.Add("JSONBytesFuzz", "document", JSONBytes(*Document));
  // The UTF-8 byte-order mark, put in front by hand; the JSON bytes after it are the same as in
  // the "document" seed.
  TBytes WithBOM{0xEF, 0xBB, 0xBF};
  const TBytes Bytes = JSONBytes(*Document);
  WithBOM.insert(WithBOM.end(), Bytes.begin(), Bytes.end());
  ASeeds.Add("JSONBytesFuzz", "document-bom", WithBOM);
  TTesselJSONArray Array(u"eins", u"zwei");
  ASeeds.Add("JSONBytesFuzz", "array", JSONBytes(Array));

  // No option byte says which encoding is meant, because JSONTextFuzz reads each input both as
  // UTF-16 and as UTF-8.
  ASeeds.Add("JSONTextFuzz", "document-utf16", Utf16Bytes(Document->ToString()));
  ASeeds.Add("JSONTextFuzz", "document-utf8", BytesOf(ToUtf8(Document->ToString())));
  ASeeds.Add("JSONTextFuzz", "array-utf16", Utf16Bytes(Array.ToString()));
}

// --- HTML -----------------------------------------------------------------------------------

void HTMLSeeds(TSeeds& ASeeds, const fs::path& ATestData) {
  // The page is parsed and then turned back into text, so the seeds carry the document's own
  // output and not a plain copy of the file.
  TTesselHTMLDocument Template;
  Template.LoadFromFile(FromUtf8((ATestData / "html" / "template.html").string()),
                        &TEncoding::UTF8(), true);
  const UString Text = Template.ToString();
  // Options: bits 0-1 encoding, bit 2 byte-order-mark detection, bits 3-5 trickle step.
  for (int E = 0; E < 4; ++E) {
    // Only the ANSI seed goes without a mark, as a single-byte encoding has none.
    const bool BOM = E >= 1;
    // The shift binds tighter than the bitwise or. For E = 2 this is 2 | 4 | 3 << 3, or 0x1E:
    // UTF-16 little-endian, mark detection on, trickle step 3.
    const auto Options = static_cast<std::uint8_t>(E | (BOM ? 4 : 0) | (E + 1) << 3);
    const std::string Name = std::string("template-") + EncodingNames[E];
    ASeeds.Add("HTMLTokenizerFuzz", Name.c_str(), Options, EncodedText(Text, E, BOM));
    ASeeds.Add("HTMLDocumentFuzz", Name.c_str(), Options, EncodedText(Text, E, BOM));
  }
  // Only bit 6 is set, and the text follows as bare UTF-16 with the low byte first and no mark.
  ASeeds.Add("HTMLDocumentFuzz", "template-string", 0x40, Utf16Bytes(Text));
  // A small page with what the tokenizer treats apart.
  TTesselHTMLDocument Small;
  // Holds an attribute without a value, a self-closing tag, a comment, a "<" inside a script that
  // starts no tag, an end tag with a space, and character references by name and by number.
  Small.LoadFromString(
      u"<p a=\"1\" b>x<br/><!-- c --><script>if (a<b) {}</script >&amp;&#x41;</p>");
  ASeeds.Add("HTMLTokenizerFuzz", "small", 0x01, EncodedText(Small.ToString(), 1, false));
  // The same page with option byte 0x11: UTF-8 again, but now with trickle step 2.
  ASeeds.Add("HTMLDocumentFuzz", "small", 0x01 | 2 << 3, EncodedText(Small.ToString(), 1, false));
}

// --- CSV ------------------------------------------------------------------------------------

void CSVSeeds(TSeeds& ASeeds) {
  // The fields hold what can upset a CSV reader: quotes, a line break, a leading space, a "#" at
  // the start and an empty field. "Deutsch; Kurs" contains the separator only in the file that
  // uses the semicolon.
  const std::vector<std::vector<UString>> Rows = {
      {u"Stunde", u"Fach", u"Raum", u"Lehrer"},
      {u"1", u"Mathematik", u"R 104", u"M\u00FCller"},
      {u"2", u"Deutsch; Kurs", u"", u"Wei\u00DF \"Junior\""},
      {u" 3", u"#Sport", u"Zeile 1\r\nZeile 2", u"\U0001D11E"},
  };
  constexpr char16_t Separators[] = {u';', u',', u'\t', u'|'};
  // Options: bits 0-1 encoding, 2 BOM detection, 3 comments, 4 quotes ignored,
  // 5-6 separator, 7 trickle.
  for (int E = 0; E < 4; ++E) {
    // Ties each encoding to a separator of its own: ANSI to the semicolon, UTF-8 to the comma,
    // little-endian UTF-16 to the tab and big-endian to the bar. Four files thus cover all of
    // both.
    const int S = E;
    const bool BOM = E >= 2;
    TTesselMemoryStream Stream;
    {
      TTesselCSVWriter Writer(Stream, Encodings[E], BOM);
      Writer.SetSeparator(Separators[S]);
      Writer.WriteComment(u" Vertretungen");
      for (const std::vector<UString>& Row : Rows) {
        for (const UString& Field : Row) {
          Writer.WriteValue(Field);
        }
        Writer.WriteLine();
      }
    }
    // The separator bits must match what SetSeparator got, or the fields would be split elsewhere.
    // For E = 3 the parts are 3, 4, 8, 96 and 128, together 0xEF.
    const auto Options = static_cast<std::uint8_t>(E | (BOM ? 4 : 0) | 8 | S << 5 | (E & 1) << 7);
    ASeeds.Add("CSVFuzz", (std::string("rows-") + EncodingNames[E]).c_str(), Options,
               BytesOf(Stream));
  }
  TTesselMemoryStream Quoted;
  {
    TTesselCSVWriter Writer(Quoted);
    // Even the plain "a" and the empty field are put in quotes, so the seed shows an empty quoted
    // field.
    Writer.SetForceQuotes(true);
    Writer.WriteValue(u"a");
    Writer.WriteValue(u"");
    Writer.WriteValue(u"b\"c");
    Writer.WriteLine();
  }
  ASeeds.Add("CSVFuzz", "forced-quotes", 0x00, BytesOf(Quoted));
  // The same bytes with bit 4 set: the reader now has to take the quotes as ordinary characters.
  ASeeds.Add("CSVFuzz", "forced-quotes-ignored", 0x10, BytesOf(Quoted));
}

// --- Text -----------------------------------------------------------------------------------

void TextReaderSeeds(TSeeds& ASeeds) {
  const UString Lines[] = {u"<?xml version=\"1.0\"?>", u"Vertretungsplan f\u00FCr Montag",
                           u"Aufsicht in der gro\u00DFen Pause", u"\U0001D11E \u20AC \u00A0"};
  // Options: bits 0-1 encoding, 2 BOM detection, 3-5 trickle, 6 unknown length, 7 lines.
  for (int E = 0; E < 4; ++E) {
    // Two files for each encoding, eight in all, so the mark is seen both present and absent.
    for (const bool BOM : {false, true}) {
      TTesselMemoryStream Stream;
      {
        TTesselTextWriter Writer(Stream, Encodings[E], BOM);
        for (const UString& Line : Lines) {
          Writer.WriteLine(Line);
        }
        // Changes the line break in the middle of the file: the last two lines end in LF, the
        // earlier ones in the writer's default.
        Writer.SetLineBreak(u"\n");
        Writer.WriteLine(u"LF");
        Writer.WriteLine(u"Ende");
      }
      // E * 2 + BOM runs from 0 to 7, so each of the eight files has its own trickle value. For E
      // = 1 with a mark the parts are 1, 4, 24, 0x80 and 0x40, together 0xDD.
      const auto Options = static_cast<std::uint8_t>(E | (BOM ? 4 : 0) | (E * 2 + BOM) % 8 << 3 |
                                                     (BOM ? 0x80 : 0) | (E == 1 ? 0x40 : 0));
      const std::string Name = std::string("lines-") + EncodingNames[E] + (BOM ? "-bom" : "");
      ASeeds.Add("TextReaderFuzz", Name.c_str(), Options, BytesOf(Stream));
    }
  }
}

// --- Preferences, language files, log configuration ---------------------------------------

TBytes PreferencesBytes(const std::function<void(TTesselXMLPreferences&)>& AWrite) {
  // AWrite fills the preferences in memory, and the XML is taken from AsStream, so no file needs
  // to be saved and read again.
  TTesselXMLPreferences Preferences(u"");
  AWrite(Preferences);
  return BytesOf(*Preferences.AsStream());
}

void PreferencesSeeds(TSeeds& ASeeds) {
  ASeeds.Add("XMLPreferencesFuzz", "every-kind", PreferencesBytes([](TTesselXMLPreferences& P) {
               // Opens the key for the writes below; they go to it until the next OpenKey.
               P.OpenKey(u"\\Server\\Netzwerk", true);
               P.WriteString(u"Host", u"plan-server");
               P.WriteInteger(u"Port", 8100);
               P.WriteBoolean(u"Aktiv", true);
               P.WriteChar(u"Trenner", u';');
               P.WriteFloat(u"Faktor", 1.25);
               P.WriteCurrency(u"Betrag", TCurrency::FromScaled(1234500));
               P.WriteDateTime(u"Stand", 45322.5453587963);
               P.WriteGuid(u"Kennung", SeedGuid);
               P.WriteColor(u"Farbe", 0x00FF8000);
               P.WriteFont(u"Schrift", TFont{u"Arial", 0, 10, {TFontStyle::fsBold}});
               const std::uint8_t Icon[] = {0, 1, 2, 3, 250, 251};
               P.WriteBinary(u"Icon", Icon, sizeof(Icon));
               P.OpenKey(u"\\Server\\Gr\u00FC\u00DFe und Entry", true);
               // Angle brackets, an ampersand and quotes have a meaning in XML, so this text must
               // be escaped to survive the way back.
               P.WriteString(u"Text", u"mit <Zeichen> & \"Anf\u00FChrung\"");
             }));
  ASeeds.Add("XMLPreferencesFuzz", "empty", PreferencesBytes([](TTesselXMLPreferences&) {}));

  // Builds both configurations. The text log and the namespaces are in each of them; AllSinks adds
  // the CSV, console and debugger logs.
  const auto LogConfig = [](bool AllSinks) {
    return PreferencesBytes([AllSinks](TTesselXMLPreferences& P) {
      P.OpenKey(u"\\Logs\\TextLog", true);
      // A relative name, which LogConfigFuzz places in its scratch folder.
      P.WriteString(u"FileName", u"server.log");
      P.WriteInteger(u"BufferLimit", 4096);
      P.WriteBoolean(u"ShowDebugInfo", true);
      P.WriteInteger(u"EntryLimit", 100);
      if (AllSinks) {
        P.OpenKey(u"\\Logs\\CSVLog", true);
        P.WriteString(u"FileName", u"server.csv");
        P.WriteInteger(u"EntryLimit", 0);
        P.OpenKey(u"\\Logs\\ConsoleLog", true);
        P.WriteBoolean(u"ShowDebugInfo", false);
        P.OpenKey(u"\\Logs\\DebuggerLog", true);
        P.WriteInteger(u"EntryLimit", 10);
      }
      P.OpenKey(u"\\Namespaces", true);
      P.WriteBoolean(u"Tessel.System.Sockets", true);
      P.WriteBoolean(u"Tessel.System.Remoting", false);
    });
  };
  ASeeds.Add("LogConfigFuzz", "text-log", LogConfig(false));
  ASeeds.Add("LogConfigFuzz", "all-sinks", LogConfig(true));
}

void LanguageFileSeeds(TSeeds& ASeeds, const fs::path& ATestData) {
  // The process number keeps two runs at the same time from sharing a folder, where one could
  // overwrite or remove the other's file.
  const fs::path Folder = fs::temp_directory_path() / ("velora-seeds-" + std::to_string(getpid()));
  fs::create_directories(Folder);
  const UString Saved = FromUtf8((Folder / "seed.lng").string());
  TTesselI18nManager Manager;
  Manager.LoadStrings(FromUtf8((ATestData / "i18n" / "english.lng").string()));
  Manager.SaveStrings(Saved);
  // Has to be read at this point, because the second SaveStrings below writes to the same file.
  ASeeds.Add("LanguageFileFuzz", "english", FileBytes(Folder / "seed.lng"));
  // Texts of the program with format directives, their own translations.
  Manager.ClearStrings();
  std::vector<UString> Texts;
  for (const TResString& Resource : AllResourceStrings()) {
    const UString Text = Resource.Text;
    // Takes the first twelve resource texts with a percent sign, in the order of the list, which
    // keeps the seed small.
    if (Text.find(u'%') != UString::npos && Texts.size() < 12) {
      Texts.push_back(Text);
    }
  }
  // A line break and a backslash inside one text: neither can stand unchanged in a format of one
  // entry per line with escapes.
  Texts.push_back(u"Zeile 1\r\nZeile 2 \\ Ende");
  Manager.MergeStrings(Texts);
  Manager.SaveStrings(Saved);
  ASeeds.Add("LanguageFileFuzz", "format-texts", FileBytes(Folder / "seed.lng"));
  fs::remove_all(Folder);
}

// --- Base64, dates, durations, discovery ------------------------------------------------------

void TextFormSeeds(TSeeds& ASeeds) {
  TBytes All;
  for (int B = 0; B < 256; ++B) {
    All.push_back(static_cast<std::uint8_t>(B));
  }
  ASeeds.Add("Base64Fuzz", "all-bytes", BytesOf(Base64Encode(All)));
  for (const std::size_t N : {1u, 2u, 3u}) {
    // Lengths 1, 2 and 3 give the three endings of Base64: two padding signs, one, and none.
    ASeeds.Add("Base64Fuzz", ("padding-" + std::to_string(N)).c_str(),
               BytesOf(Base64Encode(All.data() + 100, N)));
  }

  // Keeps the low byte of each character, so it is meant for text up to U+00FF; anything above
  // would be cut.
  const auto Latin = [](UStringView AText) {
    return TBytes(AText.begin(), AText.end());
  };
  const TDateTime Moment = 45322.5453587963; // 2024-01-31 13:05:18
  ASeeds.Add("DateTextFuzz", "date", Latin(DateToStr(Moment)));
  ASeeds.Add("DateTextFuzz", "time", Latin(TimeToStr(Moment)));
  ASeeds.Add("DateTextFuzz", "date-time", Latin(DateTimeToStr(Moment)));
  ASeeds.Add("DateTextFuzz", "short-year", Latin(FormatDateTime(u"d/m/yy h:nn", Moment)));
  ASeeds.Add("DateTextFuzz", "milliseconds", Latin(FormatDateTime(u"hh:nn:ss,zzz am/pm", Moment)));
  ASeeds.Add("DateTextFuzz", "record", Latin(TTesselDateTime(Moment).ToString()));
  // Read, never written, by the foundation.
  ASeeds.Add("DateTextFuzz", "rfc822", BytesOf("Wed, 31 Jan 2024 13:05:18 +0100"));
  ASeeds.Add("DateTextFuzz", "wmi", BytesOf("20240131130518.000000+060"));

  // Counted in milliseconds, these are zero, 1.5 seconds, two hours, and one day, one hour, one
  // minute, one second and one millisecond.
  for (const std::uint64_t Value :
       {std::uint64_t{0}, std::uint64_t{1500}, std::uint64_t{7200000}, std::uint64_t{90061001}}) {
    const TTesselTimeSpan Span(Value);
    for (const auto Form : {TTesselTimeSpanFormat::tsfInterval, TTesselTimeSpanFormat::tsfMinSec,
                            TTesselTimeSpanFormat::tsfMinSecMSec}) {
      const UString Text = Span.ToString(Form);
      // A form that gives no text for a value is left out, so there can be fewer than twelve of
      // these seeds.
      if (!Text.empty()) {
        const std::string Name =
            std::to_string(Value) + "-" + std::to_string(static_cast<int>(Form));
        ASeeds.Add("DurationTextFuzz", Name.c_str(), Latin(Text));
      }
    }
  }

  ASeeds.Add("ISOTextFuzz", "date", Latin(FormatISODate(Moment)));
  ASeeds.Add("ISOTextFuzz", "time", Latin(FormatISOTime(false, Moment)));
  ASeeds.Add("ISOTextFuzz", "time-zone", Latin(FormatISOTime(true, Moment)));
  ASeeds.Add("ISOTextFuzz", "date-time", Latin(FormatISODateTime(false, Moment)));
  ASeeds.Add("ISOTextFuzz", "date-time-zone", Latin(FormatISODateTime(true, Moment)));
  ASeeds.Add("ISOTextFuzz", "record", Latin(TTesselDate(Moment).ToISO8601()));

  // Signature, identifier and port are written in this order, and a reader must take them in the
  // same order, as nothing in the bytes names the fields.
  const auto Request = [](UStringView AnID, std::uint16_t APort) {
    return Written([&](TTesselWriter& W) {
      W.WriteSignature(DiscoveryRequestSignature);
      W.WriteString(AnID);
      W.WriteWord(APort);
    });
  };
  ASeeds.Add("DiscoveryRequestFuzz", "request", Request(u"velora6.Server", 40000));
  // Differs from the first request in the identifier alone, so both the matching and the
  // non-matching case can be reached.
  ASeeds.Add("DiscoveryRequestFuzz", "other-id", Request(u"velora6.Client", 40000));
}

} // namespace
} // namespace velora::fuzz

int main(int argc, char** argv) {
  using namespace velora;
  using namespace velora::fuzz;
  if (argc != 3) {
    std::fprintf(stderr, "usage: MakeSeeds <seed folder> <test data folder>\n");
    return 2;
  }
  try {
    // The set-up comes before the seed functions: the clock and the classes are in place before
    // the first object is built or written.
    InstallFixedClock();
    RegisterFoundationClasses();
    // The fixture's bad lines are meant; their report is not.
    SetI18nLogHook([](UStringView) {});
    TSeeds Seeds{fs::path(argv[1])};
    const fs::path TestData(argv[2]);
    // The seed functions share nothing but Seeds and the test data path, so their order is free.
    // The first exception ends the run, and seeds written up to then stay on disk.
    ValueReaderSeeds(Seeds);
    ObjectReaderSeeds(Seeds);
    ZLibSeeds(Seeds);
    JSONSeeds(Seeds);
    HTMLSeeds(Seeds, TestData);
    CSVSeeds(Seeds);
    TextReaderSeeds(Seeds);
    PreferencesSeeds(Seeds);
    LanguageFileSeeds(Seeds, TestData);
    TextFormSeeds(Seeds);
  } catch (const std::exception& E) {
    std::fprintf(stderr, "MakeSeeds: %s\n", E.what());
    return 1;
  }
  return 0;
}
