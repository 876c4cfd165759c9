/*
 * Carries the arguments and results of remote calls between typed queues and their byte form. A
 * request or response reads and writes its own leading fields, then leaves the rest to ReadItems
 * or WriteItems of the queue it owns. Both sides meet in FItems, whose live part starts at FHead:
 * pushes append at the end, TakeFirst advances FHead, and every pop except PopQueue goes through
 * it. Reading replaces what the queue held and writing consumes it, so a message has to be filled
 * again before it is written again. The caps of a read come from the message's limits, which must
 * therefore be set before the read starts.
 */
#include "server/TesselRemoteMessages.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

namespace velora {

namespace {

using TV = TTesselValueType;

// Reads AByteCount bytes into the block that AResize(n) sizes to n bytes: at
// once where the source holds them, else growing as they arrive, so that a
// count the source cannot back costs no more than the bytes that came.
template <class F> void ReadBlock(TTesselReader& AReader, std::int64_t AByteCount, F AResize) {
  // With the bytes known to be there, one allocation of the final size is enough and the loop
  // below is skipped.
  if (AReader.HoldsBytes(AByteCount)) {
    AReader.ReadBytes(AResize(static_cast<std::size_t>(AByteCount)), AByteCount);
    return;
  }
  std::int64_t Done = 0;
  std::int64_t Piece = TTesselReader::ReadAheadSize;
  while (Done < AByteCount) {
    const std::int64_t N = std::min(Piece, AByteCount - Done);
    // Fetched anew in each round, because growing may move the block. AResize has to keep the
    // first Done bytes, since the read continues right behind them.
    std::uint8_t* Block = AResize(static_cast<std::size_t>(Done + N));
    AReader.ReadBytes(Block + Done, N);
    Done += N;
    // The next piece is as long as all that has arrived, so the block doubles: from a first piece
    // of P bytes the sizes run P, 2P, 4P and so on, until std::min cuts the last one to
    // AByteCount. Copying while growing thus stays in proportion to the total.
    Piece = Done;
  }
}

// A LongInt count of a String, Binary, bitmap or icon: negative fails the read,
// above AMax too; the bytes must be able to follow.
std::int64_t ReadCount(TTesselReader& AReader, std::int64_t AMax, std::int64_t AUnitSize) {
  const std::int32_t Count = AReader.ReadLongInt();
  if (Count < 0) {
    throw ETesselReaderError(SReaderError);
  }
  // Tested before the source is asked, so an oversized count is reported with both numbers even
  // when its bytes are missing as well.
  if (Count > AMax) {
    throw ETesselReaderError(SRemoteValueTooLarge, {static_cast<std::int64_t>(Count), AMax});
  }
  // AUnitSize is 64 bits wide, so the product cannot overflow: the largest LongInt count times 2
  // is just under 4 GiB.
  AReader.CheckAvailable(Count * AUnitSize);
  return Count;
}

// A stream being filled from a reader: its size grows without the bytes being
// cleared first, since the read overwrites them at once (a Binary of many
// megabytes would otherwise be written twice). A read that fails frees the
// stream, so the bytes not yet read are never seen.
class TReceivedStream final : public TTesselMemoryStream {
public:
  // FMemory is returned only after SetCapacity, which may have moved the block. The bytes between
  // the old and the new size are undefined until the caller has read into them.
  std::uint8_t* Grow(std::int64_t ASize) {
    if (ASize > FCapacity) {
      SetCapacity(ASize);
    }
    FSize = ASize;
    return FMemory;
  }
};

// A count of 0 yields an empty stream, not nullptr, unlike ReadGraphic.
std::unique_ptr<TTesselMemoryStream> ReadBinary(TTesselReader& AReader, std::int64_t AMax) {
  const std::int64_t Size = ReadCount(AReader, AMax, 1);
  auto Result = std::make_unique<TReceivedStream>();
  if (Size > 0) {
    ReadBlock(AReader, Size, [&Result](std::size_t ASize) {
      return Result->Grow(static_cast<std::int64_t>(ASize));
    });
  }
  return Result;
}

// A count of 0 stands for no graphic and yields nullptr. The graphic is created only once all its
// bytes are in, so a read that breaks off leaves none half filled. AClass decides whether the
// bytes become a bitmap or an icon; they are not examined here.
std::unique_ptr<TGraphic> ReadGraphic(TTesselReader& AReader, std::int64_t AMax,
                                      const TGraphicClass& AClass) {
  const std::int64_t Size = ReadCount(AReader, AMax, 1);
  if (Size == 0) {
    return nullptr;
  }
  std::vector<std::uint8_t> Image;
  ReadBlock(AReader, Size, [&Image](std::size_t ASize) {
    Image.resize(ASize);
    return Image.data();
  });
  std::unique_ptr<TGraphic> Result = AClass.Create();
  Result->SetImage(std::move(Image));
  return Result;
}

[[noreturn]] void InvalidCast() {
  throw EInvalidCast(SInvalidCast);
}

} // namespace

// The count is in UTF-16 units while ReadBlock works in bytes, so 3 units are read as 6 bytes and
// the callback turns 6 back into a length of 3. ReadBlock's first piece must have an even length,
// or the halving would leave the string one byte short of what is read into it.
UString ReadRemoteString(TTesselReader& AReader, std::int64_t AMaxLength) {
  const std::int64_t Count = ReadCount(AReader, AMaxLength, 2);
  UString Result;
  if (Count == 0) {
    return Result;
  }
  ReadBlock(AReader, Count * 2, [&Result](std::size_t ASize) {
    Result.resize(ASize / 2);
    return reinterpret_cast<std::uint8_t*>(Result.data());
  });
  // The units arrive with the low byte first. On a big-endian host the bytes 41 00 load as 0x4100,
  // and the swap makes that 0x0041.
  if constexpr (std::endian::native != std::endian::little) {
    for (char16_t& C : Result) {
      C = static_cast<char16_t>((C >> 8) | (C << 8));
    }
  }
  return Result;
}

// --- TTesselRemoteItem --------------------------------------------------------------------------

bool TTesselRemoteItem::IsOwner() const noexcept {
  // Decided by the alternative alone, not by the pointer in it: an item pushed with an empty
  // unique_ptr still counts as owner.
  return std::holds_alternative<std::unique_ptr<TTesselPersistent>>(FValue) ||
         std::holds_alternative<std::unique_ptr<TTesselMemoryStream>>(FValue) ||
         std::holds_alternative<std::unique_ptr<TGraphic>>(FValue);
}

// --- TTesselRemoteParamsQueue -------------------------------------------------------------------

VELORA_IMPLEMENT_CLASS(TTesselRemoteParamsQueue, TTesselPersistent)

TTesselRemoteParamsQueue::~TTesselRemoteParamsQueue() = default;

// Both fields must be reset together, since GetSize is their difference and would go below zero if
// FHead stayed behind.
void TTesselRemoteParamsQueue::Clear() noexcept {
  FItems.clear();
  FHead = 0;
}

// Owned and borrowed objects share one type code. Only the variant alternative keeps them apart,
// and PopObject, WriteItems and GiveUpObjects all rely on it.
void TTesselRemoteParamsQueue::PushObject(std::unique_ptr<TTesselPersistent> Value) {
  Emplace<std::unique_ptr<TTesselPersistent>>(TV::vtypeReference, std::move(Value));
}

// The object must stay alive until the item has been written or dropped, as the queue keeps
// nothing but the pointer.
void TTesselRemoteParamsQueue::PushObject(TTesselPersistent* Value) {
  Emplace<TTesselPersistent*>(TV::vtypeReference, Value);
}

void TTesselRemoteParamsQueue::PushBinary(std::unique_ptr<TTesselMemoryStream> Value) {
  Emplace<std::unique_ptr<TTesselMemoryStream>>(TV::vtypeBinary, std::move(Value));
}

void TTesselRemoteParamsQueue::PushBinary(TTesselMemoryStream* Value) {
  Emplace<TTesselMemoryStream*>(TV::vtypeBinary, Value);
}

// The class must be exactly TBitmap; a descendant is not taken. An item is pushed in either case,
// so the parameters behind it keep their position, and the caller can tell from Value whether the
// graphic was taken: it is then null.
void TTesselRemoteParamsQueue::PushBitmap(std::unique_ptr<TGraphic>& Value) {
  std::unique_ptr<TGraphic> Taken;
  if (Value != nullptr && &Value->ClassType() == &TBitmap::StaticClass()) {
    Taken = std::move(Value);
  }
  Emplace<std::unique_ptr<TGraphic>>(TV::vtypeBitmap, std::move(Taken));
}

// Same rule as PushBitmap, with TIcon as the exact class.
void TTesselRemoteParamsQueue::PushIcon(std::unique_ptr<TGraphic>& Value) {
  std::unique_ptr<TGraphic> Taken;
  if (Value != nullptr && &Value->ClassType() == &TIcon::StaticClass()) {
    Taken = std::move(Value);
  }
  Emplace<std::unique_ptr<TGraphic>>(TV::vtypeIcon, std::move(Taken));
}

void TTesselRemoteParamsQueue::PushBoolean(bool Value) {
  Emplace<bool>(TV::vtypeBoolean, Value);
}

void TTesselRemoteParamsQueue::PushChar(char16_t Value) {
  Emplace<char16_t>(TV::vtypeChar, Value);
}

void TTesselRemoteParamsQueue::PushSmallInt(std::int16_t Value) {
  Emplace<std::int16_t>(TV::vtypeSmallInt, Value);
}

void TTesselRemoteParamsQueue::PushShortInt(std::int8_t Value) {
  Emplace<std::int8_t>(TV::vtypeShortInt, Value);
}

void TTesselRemoteParamsQueue::PushLongInt(std::int32_t Value) {
  Emplace<std::int32_t>(TV::vtypeLongInt, Value);
}

void TTesselRemoteParamsQueue::PushInt64(std::int64_t Value) {
  Emplace<std::int64_t>(TV::vtypeInt64, Value);
}

void TTesselRemoteParamsQueue::PushByte(std::uint8_t Value) {
  Emplace<std::uint8_t>(TV::vtypeByte, Value);
}

void TTesselRemoteParamsQueue::PushWord(std::uint16_t Value) {
  Emplace<std::uint16_t>(TV::vtypeWord, Value);
}

void TTesselRemoteParamsQueue::PushLongWord(std::uint32_t Value) {
  Emplace<std::uint32_t>(TV::vtypeLongWord, Value);
}

void TTesselRemoteParamsQueue::PushSingle(float Value) {
  Emplace<float>(TV::vtypeSingle, Value);
}

void TTesselRemoteParamsQueue::PushDouble(double Value) {
  Emplace<double>(TV::vtypeDouble, Value);
}

// Converted to the ten-byte form at once, so WriteItems can emit it as it stands, whatever width
// long double has on this host.
void TTesselRemoteParamsQueue::PushExtended(long double Value) {
  Emplace<TExtended80>(TV::vtypeExtended, LongDoubleToExtended80(Value));
}

void TTesselRemoteParamsQueue::PushCurrency(TCurrency Value) {
  Emplace<TCurrency>(TV::vtypeCurrency, Value);
}

// The wrapper gives the date an alternative of its own; std::get by type works only while each
// type occurs once in the variant.
void TTesselRemoteParamsQueue::PushDateTime(TDateTime Value) {
  Emplace<TTesselRemoteDateTime>(TV::vtypeDateTime, TTesselRemoteDateTime{Value});
}

void TTesselRemoteParamsQueue::PushString(UString Value) {
  Emplace<UString>(TV::vtypeString, std::move(Value));
}

void TTesselRemoteParamsQueue::PushGuid(const TGUID& Value) {
  Emplace<TGUID>(TV::vtypeGuid, Value);
}

// The list leaves no mark of its own: it travels as a plain String item, so in a request the whole
// text, line ends included, has to fit MaxStringLength.
void TTesselRemoteParamsQueue::PushStringList(const TStrings& Value) {
  PushString(Value.Text());
}

void TTesselRemoteParamsQueue::PushQueue(TTesselRemoteParamsQueue& AQueue) {
  // Appending a queue to itself would never end, because the loop bound grows with each push.
  if (&AQueue == this) {
    return;
  }
  for (std::size_t I = AQueue.FHead; I < AQueue.FItems.size(); ++I) {
    FItems.push_back(std::move(AQueue.FItems[I]));
  }
  AQueue.Clear();
}

// Testing FItems.empty() is enough, because FHead never rests at the end of a filled vector: the
// pop that reaches the end clears both.
TTesselRemoteItem TTesselRemoteParamsQueue::TakeFirst() {
  if (FItems.empty()) {
    throw ETesselRemoteQueueError(SRemoteQueueEmpty);
  }
  TTesselRemoteItem Item = std::move(FItems[FHead]);
  ++FHead;
  // Popped slots are cut off once there are at least 64 of them and they make up at least half of
  // the vector. With 100 items the 64th pop erases 64 slots and shifts 36; with 1000 items it
  // first happens at the 500th pop. An erase thus never shifts more items than it removes, which
  // keeps the cost per pop constant on average.
  if (FHead == FItems.size()) {
    Clear();
  } else if (FHead >= 64 && FHead * 2 >= FItems.size()) {
    // A queue that is pushed and popped by turns does not grow without end.
    FItems.erase(FItems.begin(), FItems.begin() + static_cast<std::ptrdiff_t>(FHead));
    FHead = 0;
  }
  return Item;
}

// T must be the alternative that the push for AType stores; another T would end in
// std::bad_variant_access instead of EInvalidCast. References and Binary items have two
// alternatives under one code and therefore need their own pops.
template <class T> T TTesselRemoteParamsQueue::TakeValue(TTesselValueType AType) {
  // Out of the queue first: a mismatched item is freed, not left in place.
  TTesselRemoteItem Item = TakeFirst();
  // The code has to match exactly and no number is converted: a Word item popped as LongInt fails
  // even though its value would fit.
  if (Item.Type() != AType) {
    InvalidCast();
  }
  return std::move(std::get<T>(Item.Value()));
}

// Also the way to take out Single, Double, Extended and Currency items, which have no typed pop.
TTesselRemoteItem TTesselRemoteParamsQueue::PopAbstract() {
  return TakeFirst();
}

// The alternative decides whether the holder owns the object. For an empty object the holder is
// false and reports no ownership, whichever way the item was pushed.
TTesselRemoteHeld<TTesselPersistent> TTesselRemoteParamsQueue::PopObject() {
  TTesselRemoteItem Item = TakeFirst();
  if (Item.Type() != TV::vtypeReference) {
    InvalidCast();
  }
  if (auto* Owned = std::get_if<std::unique_ptr<TTesselPersistent>>(&Item.Value())) {
    return TTesselRemoteHeld<TTesselPersistent>(std::move(*Owned));
  }
  return TTesselRemoteHeld<TTesselPersistent>(std::get<TTesselPersistent*>(Item.Value()));
}

// Split by alternative as in PopObject. Streams that came from ReadItems are owned, so after a
// read Release hands the caller a stream.
TTesselRemoteHeld<TTesselMemoryStream> TTesselRemoteParamsQueue::PopBinary() {
  TTesselRemoteItem Item = TakeFirst();
  if (Item.Type() != TV::vtypeBinary) {
    InvalidCast();
  }
  if (auto* Owned = std::get_if<std::unique_ptr<TTesselMemoryStream>>(&Item.Value())) {
    return TTesselRemoteHeld<TTesselMemoryStream>(std::move(*Owned));
  }
  return TTesselRemoteHeld<TTesselMemoryStream>(std::get<TTesselMemoryStream*>(Item.Value()));
}

// Bitmaps and icons have the same C++ type, so only the type code keeps an icon from being popped
// here.
std::unique_ptr<TGraphic> TTesselRemoteParamsQueue::PopBitmap() {
  return TakeValue<std::unique_ptr<TGraphic>>(TV::vtypeBitmap);
}

std::unique_ptr<TGraphic> TTesselRemoteParamsQueue::PopIcon() {
  return TakeValue<std::unique_ptr<TGraphic>>(TV::vtypeIcon);
}

bool TTesselRemoteParamsQueue::PopBoolean() {
  return TakeValue<bool>(TV::vtypeBoolean);
}

char16_t TTesselRemoteParamsQueue::PopChar() {
  return TakeValue<char16_t>(TV::vtypeChar);
}

std::int16_t TTesselRemoteParamsQueue::PopSmallInt() {
  return TakeValue<std::int16_t>(TV::vtypeSmallInt);
}

std::int8_t TTesselRemoteParamsQueue::PopShortInt() {
  return TakeValue<std::int8_t>(TV::vtypeShortInt);
}

std::int32_t TTesselRemoteParamsQueue::PopLongInt() {
  return TakeValue<std::int32_t>(TV::vtypeLongInt);
}

std::int64_t TTesselRemoteParamsQueue::PopInt64() {
  return TakeValue<std::int64_t>(TV::vtypeInt64);
}

std::uint8_t TTesselRemoteParamsQueue::PopByte() {
  return TakeValue<std::uint8_t>(TV::vtypeByte);
}

std::uint16_t TTesselRemoteParamsQueue::PopWord() {
  return TakeValue<std::uint16_t>(TV::vtypeWord);
}

std::uint32_t TTesselRemoteParamsQueue::PopLongWord() {
  return TakeValue<std::uint32_t>(TV::vtypeLongWord);
}

TDateTime TTesselRemoteParamsQueue::PopDateTime() {
  return TakeValue<TTesselRemoteDateTime>(TV::vtypeDateTime).Value;
}

UString TTesselRemoteParamsQueue::PopString() {
  return TakeValue<UString>(TV::vtypeString);
}

TGUID TTesselRemoteParamsQueue::PopGuid() {
  return TakeValue<TGUID>(TV::vtypeGuid);
}

// Accepts any String item, whether it was pushed as a list or as a single string.
std::unique_ptr<TStringList> TTesselRemoteParamsQueue::PopStringList() {
  auto Result = std::make_unique<TStringList>();
  Result->SetText(PopString());
  return Result;
}

// Swaps the storage with a new queue instead of moving items, so the cost does not depend on their
// number. FHead has to go along, or popped slots would count as items again. An empty queue gives
// an empty result here, where the other pops throw.
std::unique_ptr<TTesselRemoteParamsQueue> TTesselRemoteParamsQueue::PopQueue() {
  auto Result = std::make_unique<TTesselRemoteParamsQueue>();
  Result->FItems.swap(FItems);
  std::swap(Result->FHead, FHead);
  return Result;
}

void TTesselRemoteParamsQueue::WriteProperties(TTesselObjectWriter& AWriter) const {
  WriteItems(AWriter);
}

void TTesselRemoteParamsQueue::ReadProperties(TTesselObjectReader& AReader) {
  ReadItems(AReader, TReadRules());
}

void TTesselRemoteParamsQueue::WriteItems(TTesselObjectWriter& AWriter) const {
  TTesselWriter& W = AWriter.Writer();
  // Written before the try block: if this fails, the queue still holds all its items.
  W.WriteLongInt(GetSize());
  // Each item leaves the queue once written, but all are freed only at the end:
  // a later item may refer to an object that an earlier one owns, and the
  // object writer knows objects by their address.
  std::size_t Written = FHead;
  // Written is the index of the item in progress, so after a failure that item is the first one
  // left. With FHead at 2 and a failure at index 3, slots 0 to 2 are erased, two popped and one
  // written, and the failed item moves to the front.
  try {
    for (; Written < FItems.size(); ++Written) {
      const TTesselRemoteItem& Item = FItems[Written];
      const TTesselRemoteValue& V = Item.Value();
      // Taken from the item and not from V.index(), since the index cannot tell a bitmap from an
      // icon and differs between owned and borrowed values of one code.
      W.WriteByte(static_cast<std::uint8_t>(Item.Type()));
      // The case numbers are positions in TTesselRemoteValue, not type codes: 0 and 1 are the
      // owned and the borrowed object, 2 and 3 the two kinds of stream. Whoever inserts or
      // reorders alternatives there must renumber the cases here.
      switch (V.index()) {
      case 0:
        AWriter.WriteObject(std::get<0>(V).get());
        break;
      case 1:
        AWriter.WriteObject(std::get<1>(V));
        break;
      case 2:
        W.WriteBinary(std::get<2>(V).get());
        break;
      case 3:
        W.WriteBinary(std::get<3>(V));
        break;
      case 4:
        W.WriteGraphic(std::get<4>(V).get());
        break;
      case 5:
        W.WriteBoolean(std::get<bool>(V));
        break;
      case 6:
        W.WriteChar(std::get<char16_t>(V));
        break;
      case 7:
        W.WriteSmallInt(std::get<std::int16_t>(V));
        break;
      case 8:
        W.WriteShortInt(std::get<std::int8_t>(V));
        break;
      case 9:
        W.WriteLongInt(std::get<std::int32_t>(V));
        break;
      case 10:
        W.WriteInt64(std::get<std::int64_t>(V));
        break;
      case 11:
        W.WriteByte(std::get<std::uint8_t>(V));
        break;
      case 12:
        W.WriteWord(std::get<std::uint16_t>(V));
        break;
      case 13:
        W.WriteLongWord(std::get<std::uint32_t>(V));
        break;
      case 14:
        W.WriteSingle(std::get<float>(V));
        break;
      case 15:
        W.WriteDouble(std::get<double>(V));
        break;
      case 16:
        // No count goes ahead of the bytes; ReadItems takes exactly ten in turn.
        W.WriteBytes(std::get<TExtended80>(V).data(), 10);
        break;
      case 17:
        W.WriteCurrency(std::get<TCurrency>(V));
        break;
      case 18:
        W.WriteDateTime(std::get<TTesselRemoteDateTime>(V).Value);
        break;
      case 19:
        W.WriteString(std::get<UString>(V));
        break;
      case 20:
        W.WriteGuid(std::get<TGUID>(V));
        break;
      default:
        break;
      }
    }
  } catch (...) {
    // What was written has left the queue.
    FItems.erase(FItems.begin(), FItems.begin() + static_cast<std::ptrdiff_t>(Written));
    FHead = 0;
    throw;
  }
  FItems.clear();
  FHead = 0;
}

void TTesselRemoteParamsQueue::ReadItems(TTesselObjectReader& AReader, const TReadRules& ARules) {
  Clear();
  TTesselReader& R = AReader.Reader();
  // Only bounds the loop and never reserves room in FItems, so a huge count allocates nothing by
  // itself.
  const std::int32_t Count = R.ReadLongInt();
  try {
    for (std::int32_t I = 0; I < Count; ++I) {
      // The top bit is dropped, so 0x85 and 0x05 both select code 5.
      const auto Type = static_cast<TV>(R.ReadByte() & 0x7F);
      switch (Type) {
      case TV::vtypeReference:
        if (!ARules.AcceptsObjects) {
          // Identity 0 is the nil object; any other would make the reader
          // create objects from outside input.
          if (R.ReadLongInt() != 0) {
            throw ETesselReaderError(SReaderError);
          }
          // Pushed as a borrowed null, which GiveUpObjects keeps among the plain items if a later
          // item fails.
          PushObject(nullptr);
        } else {
          TTesselPersistent* Object = nullptr;
          std::unique_ptr<TTesselPersistent> Owned = AReader.ReadObjectOrShared(Object);
          // The first occurrence makes its item the owner, and later ones only borrow. Whoever
          // pops the owning item must therefore keep the object alive as long as a later item that
          // points to it is in use.
          if (Owned != nullptr) {
            PushObject(std::move(Owned));
          } else {
            // A later occurrence of an object that an item (or an object read
            // before) owns already.
            PushObject(Object);
          }
        }
        break;
      case TV::vtypeBinary:
        PushBinary(ReadBinary(R, ARules.MaxBinarySize));
        break;
      case TV::vtypeBitmap:
        // Placed directly, because PushBitmap takes a caller's variable by reference and tests its
        // class, which ReadGraphic has already settled.
        Emplace<std::unique_ptr<TGraphic>>(
            Type, ReadGraphic(R, ARules.MaxBinarySize, TBitmap::StaticClass()));
        break;
      case TV::vtypeIcon:
        Emplace<std::unique_ptr<TGraphic>>(
            Type, ReadGraphic(R, ARules.MaxBinarySize, TIcon::StaticClass()));
        break;
      case TV::vtypeBoolean:
        PushBoolean(R.ReadBoolean());
        break;
      case TV::vtypeChar:
        PushChar(R.ReadChar());
        break;
      case TV::vtypeSmallInt:
        PushSmallInt(R.ReadSmallInt());
        break;
      case TV::vtypeShortInt:
        PushShortInt(R.ReadShortInt());
        break;
      case TV::vtypeLongInt:
        PushLongInt(R.ReadLongInt());
        break;
      case TV::vtypeInt64:
        PushInt64(R.ReadInt64());
        break;
      case TV::vtypeByte:
        PushByte(R.ReadByte());
        break;
      case TV::vtypeWord:
        PushWord(R.ReadWord());
        break;
      case TV::vtypeLongWord:
        PushLongWord(R.ReadLongWord());
        break;
      case TV::vtypeSingle:
        PushSingle(R.ReadSingle());
        break;
      case TV::vtypeDouble:
        PushDouble(R.ReadDouble());
        break;
      case TV::vtypeExtended: {
        TExtended80 Image;
        // Stored as read, without passing through long double, so the same ten bytes go out if the
        // item is written again.
        R.ReadBytes(Image.data(), 10);
        Emplace<TExtended80>(Type, Image);
        break;
      }
      case TV::vtypeCurrency:
        PushCurrency(R.ReadCurrency());
        break;
      case TV::vtypeDateTime:
        PushDateTime(R.ReadDateTime());
        break;
      case TV::vtypeString:
        PushString(ReadRemoteString(R, ARules.MaxStringLength));
        break;
      case TV::vtypeGuid:
        PushGuid(R.ReadGuid());
        break;
      // The round is used up without a push, so a count of 3 with one such code leaves two items
      // in the queue.
      default:
        // No value of this code is ever written: nothing to read, nothing to push.
        break;
      }
    }
  } catch (...) {
    GiveUpObjects(AReader);
    throw;
  }
}

// Drops the items that hold an object, owned or borrowed, and keeps the others in order. From an
// integer, an owned object, a borrowed pointer to it and a string, the integer stays at 0, the
// object goes to the reader, the pointer is dropped and the string moves from 3 to 1. Null objects
// of both kinds stay, as they refer to nothing.
void TTesselRemoteParamsQueue::GiveUpObjects(TTesselObjectReader& AReader) {
  // Compacted in place: nothing to allocate while a failure unwinds.
  std::size_t Kept = 0;
  for (std::size_t I = FHead; I < FItems.size(); ++I) {
    TTesselRemoteValue& V = FItems[I].Value();
    if (auto* Owned = std::get_if<std::unique_ptr<TTesselPersistent>>(&V)) {
      if (*Owned != nullptr) {
        // The reader frees it when the read ends, after what still refers to it.
        AReader.Discard(std::move(*Owned));
        continue;
      }
    } else if (auto* Shared = std::get_if<TTesselPersistent*>(&V)) {
      if (*Shared != nullptr) {
        continue;
      }
    }
    // Until the first item is dropped both indexes are equal, and moving an item onto itself could
    // lose its value.
    if (Kept != I) {
      FItems[Kept] = std::move(FItems[I]);
    }
    ++Kept;
  }
  FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(Kept), FItems.end());
  FHead = 0;
}

// --- TTesselRemoteRequest -----------------------------------------------------------------------

VELORA_IMPLEMENT_CLASS(TTesselRemoteRequest, TTesselPersistent)

TTesselRemoteRequest::TTesselRemoteRequest()
    : FParamsQueue(std::make_unique<TTesselRemoteParamsQueue>()) {}

// Delegates so that the queue exists here too: ParamsQueue, Clear and both byte methods
// dereference FParamsQueue without a test.
TTesselRemoteRequest::TTesselRemoteRequest(std::uint16_t AServiceID) : TTesselRemoteRequest() {
  FServiceID = AServiceID;
}

TTesselRemoteRequest::~TTesselRemoteRequest() = default;

void TTesselRemoteRequest::Clear() noexcept {
  FID = 0;
  FParamsQueue->Clear();
}

// Only the queue is used up. Both numbers stay, so writing the same request again sends them with
// an item count of 0.
void TTesselRemoteRequest::WriteProperties(TTesselObjectWriter& AWriter) const {
  AWriter.WriteWord(FServiceID);
  AWriter.WriteWord(FID);
  FParamsQueue->WriteItems(AWriter);
}

// Both numbers are taken over before the items are read, so they already hold the new values when
// the queue then fails.
void TTesselRemoteRequest::ReadProperties(TTesselObjectReader& AReader) {
  FServiceID = AReader.ReadWord();
  FID = AReader.ReadWord();
  TTesselRemoteParamsQueue::TReadRules Rules;
  Rules.AcceptsObjects = false;
  Rules.MaxStringLength = FLimits.MaxStringLength;
  Rules.MaxBinarySize = FLimits.MaxBinarySize;
  FParamsQueue->ReadItems(AReader, Rules);
}

// --- TTesselRemoteResponse ----------------------------------------------------------------------

VELORA_IMPLEMENT_CLASS(TTesselRemoteResponse, TTesselPersistent)

TTesselRemoteResponse::TTesselRemoteResponse()
    : FParamsQueue(std::make_unique<TTesselRemoteParamsQueue>()) {}

TTesselRemoteResponse::~TTesselRemoteResponse() = default;

void TTesselRemoteResponse::Clear() noexcept {
  FErrorCode = 0;
  FErrorMessage.clear();
  FParamsQueue->Clear();
}

void TTesselRemoteResponse::WriteProperties(TTesselObjectWriter& AWriter) const {
  AWriter.WriteWord(FErrorCode);
  // ReadProperties makes the same test. If the two differed, the reader would take the bytes of
  // the message for the item count, or the reverse. A message set while the code is 0 is not sent.
  if (FErrorCode != 0) {
    AWriter.WriteString(FErrorMessage);
  }
  FParamsQueue->WriteItems(AWriter);
}

namespace {

// Narrows the reader's class filter to the response classes for one read.
class TResponseClassScope {
public:
  explicit TResponseClassScope(TTesselObjectReader& AReader)
      : FReader(AReader), FOuter(AReader.ClassFilter()) {
    // The lambda keeps its own copy of the outer filter, so both have to agree: a registered class
    // that the outer filter refuses stays refused. An empty outer filter admits everything, which
    // leaves the registered classes as the only test.
    FReader.SetClassFilter([Outer = FOuter](const TTesselClass& AClass) {
      return RemoteResponseClasses().ContainsClass(AClass) && (!Outer || Outer(AClass));
    });
  }
  // Runs when the read throws as well, so the narrowed filter never outlasts the scope.
  ~TResponseClassScope() { FReader.SetClassFilter(std::move(FOuter)); }
  TResponseClassScope(const TResponseClassScope&) = delete;
  TResponseClassScope& operator=(const TResponseClassScope&) = delete;

private:
  TTesselObjectReader& FReader;
  std::function<bool(const TTesselClass&)> FOuter;
};

} // namespace

void TTesselRemoteResponse::ReadProperties(TTesselObjectReader& AReader) {
  FErrorCode = AReader.ReadWord();
  // An object used for a second read would otherwise keep the message of the first when the new
  // code is 0.
  FErrorMessage.clear();
  if (FErrorCode != 0) {
    // INT32_MAX is the largest count a LongInt can hold, so no cap applies here and only the
    // source's remaining bytes bound the message.
    FErrorMessage = ReadRemoteString(AReader.Reader(), INT32_MAX);
  }
  TTesselRemoteParamsQueue::TReadRules Rules;
  Rules.MaxBinarySize = FLimits.MaxBinarySize;
  // Needs a name: an unnamed temporary would be destroyed at the end of this statement, and
  // ReadItems would run with the outer filter.
  const TResponseClassScope Scope(AReader);
  FParamsQueue->ReadItems(AReader, Rules);
}

// --- TTesselRemoteResponseClasses ---------------------------------------------------------------

void TTesselRemoteResponseClasses::AddClass(const TTesselClass& AClass) {
  // Only the address is stored, so the class object must exist for as long as it is listed.
  if (!ContainsClass(AClass)) {
    FClasses.push_back(&AClass);
  }
}

void TTesselRemoteResponseClasses::RemoveClass(const TTesselClass& AClass) {
  // Does nothing for a class that is not listed.
  std::erase(FClasses, &AClass);
}

bool TTesselRemoteResponseClasses::ContainsClass(const TTesselClass& AClass) const noexcept {
  // Compares addresses and does not walk up to ancestors, so each class that a response may carry
  // has to be added itself.
  return std::find(FClasses.begin(), FClasses.end(), &AClass) != FClasses.end();
}

} // namespace velora
