// The binary value reader (`TTesselReader` on a stream through
// `TTesselStreamReader`): every value kind of the binary forms.
//
// Input: an option byte, then a sequence of values, each after a byte that
// names its kind (the kind codes of ValueReaderKinds.h), as MakeSeeds writes
// them with `TTesselWriter`. Options: bits 0-2 the reader's buffer size, bits
// 3-5 the trickle step of the stream (buffered readers only: an unbuffered
// reader takes a short read as the end), bit 6 a stream that cannot tell what
// remains, with the reader's block limit lowered to 64 KiB as for a socket.
#include "foundation/TesselClasses.h"
#include "foundation/TesselIO.h"
#include "foundation/TesselStringList.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/ValueReaderKinds.h"
#include "platform/Graphics.h"

namespace velora::fuzz {
namespace {

void ReadValue(TTesselReader& AReader, TValueKind AKind) {
  switch (AKind) {
  case TValueKind::Boolean:
    AReader.ReadBoolean();
    break;
  case TValueKind::Char:
    AReader.ReadChar();
    break;
  case TValueKind::ShortInt:
    AReader.ReadShortInt();
    break;
  case TValueKind::Byte:
    AReader.ReadByte();
    break;
  case TValueKind::SmallInt:
    AReader.ReadSmallInt();
    break;
  case TValueKind::Word:
    AReader.ReadWord();
    break;
  case TValueKind::LongInt:
    AReader.ReadLongInt();
    break;
  case TValueKind::LongWord:
    AReader.ReadLongWord();
    break;
  case TValueKind::Int64:
    AReader.ReadInt64();
    break;
  case TValueKind::Single:
    AReader.ReadSingle();
    break;
  case TValueKind::Double:
    AReader.ReadDouble();
    break;
  case TValueKind::Extended:
    AReader.ReadExtended();
    break;
  case TValueKind::Comp:
    AReader.ReadComp();
    break;
  case TValueKind::Currency:
    AReader.ReadCurrency();
    break;
  case TValueKind::DateTime:
    AReader.ReadDateTime();
    break;
  case TValueKind::Color:
    AReader.ReadColor();
    break;
  case TValueKind::String:
    AReader.ReadString();
    break;
  case TValueKind::AnsiString:
    AReader.ReadAnsiString();
    break;
  case TValueKind::Utf8String:
    AReader.ReadUtf8String();
    break;
  case TValueKind::Signature:
    AReader.ReadSignature(ValueReaderSignature);
    break;
  case TValueKind::Guid:
    AReader.ReadGuid();
    break;
  case TValueKind::Strings: {
    TStringList Lines;
    AReader.ReadStrings(Lines);
    break;
  }
  case TValueKind::Binary:
    AReader.ReadBinary();
    break;
  case TValueKind::Bitmap:
    AReader.ReadGraphic(TBitmap::StaticClass());
    break;
  case TValueKind::Icon:
    AReader.ReadGraphic(TIcon::StaticClass());
    break;
  case TValueKind::Brush:
    AReader.ReadBrush();
    break;
  case TValueKind::Pen:
    AReader.ReadPen();
    break;
  case TValueKind::Font:
    AReader.ReadFont();
    break;
  }
}

} // namespace
} // namespace velora::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  using namespace velora;
  using namespace velora::fuzz;
  const TInput Input = SplitOptions(AData, ASize);
  constexpr std::int32_t BufferSizes[] = {0, 1, 2, 7, 16, 64, 4096, 65536};
  const std::int32_t BufferSize = BufferSizes[Input.Options & 7];
  const bool UnknownRemaining = (Input.Options & 0x40) != 0;
  TTrickleStream Stream(Input.Data, BufferSize > 0 ? TrickleStep(Input.Options >> 3) : INT64_MAX,
                        UnknownRemaining);
  TTesselStreamReader Reader(Stream, BufferSize);
  if (UnknownRemaining) {
    Reader.SetMaxBlockSize(65536);
  }
  Guarded([&] {
    while (Reader.CanRead()) {
      ReadValue(Reader, static_cast<TValueKind>(Reader.ReadByte() % ValueKindCount));
    }
  });
  return 0;
}
