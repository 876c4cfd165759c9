// Remote messages: the typed parameter queue of a service call, the request that
// names the service and method and carries one queue, and the response with its
// error code, message and queue. Their byte forms are the payload of the
// protocol's call command; clients and server share them.
//
// Wire forms (little-endian):
//   queue     LongInt count, then per item one type byte and the value bytes
//   request   Word ServiceID, Word ID, the queue
//   response  Word ErrorCode, String ErrorMessage only when ErrorCode <> 0, the queue
// The request and the response carry their queue directly: no identity and no
// class name of its own. One object writer (one object reader) serves a whole
// message, so an object that stands twice in one message travels once.
//
// Items. An item is its type code (`TTesselValueType`) and its value. Objects and
// memory streams are held either owned (`std::unique_ptr`, freed with the item)
// or borrowed (a plain pointer, left to its owner): the alternative of the value
// says which. Bitmaps and icons are their file bytes (`TGraphic`), never
// decoded. Writing a queue takes its items out one by one, so a written queue is
// empty.
//
// Reading outside input. A read clears the queue first. A count of 0 or less is
// the empty queue. Only the low seven bits of a type byte are the code; an
// unassigned code (19, 21..127) reads no value bytes but counts as an item. What
// is read is owned by the queue. A failed read keeps the plain items read so
// far; the objects it read go back to the object reader (they may refer to
// objects that the failure frees). Beyond the wire rules, nothing read is sized
// ahead of its bytes: a negative String or Binary count fails the read, counts
// are checked against what the source still holds, a request refuses objects
// (only identity 0 stands there) and caps its Strings, every Binary, bitmap and
// icon is capped, and a response creates only the classes registered for
// responses (`RemoteResponseClasses`).
//
// A queue, request or response belongs to one call on one thread; nothing here
// locks.
#pragma once

#include "foundation/TesselClassReg.h"
#include "foundation/TesselLists.h"
#include "foundation/TesselPersistent.h"
#include "foundation/TesselSingleton.h"
#include "foundation/TesselStringList.h"
#include "foundation/TesselSysDates.h"
#include "foundation/TesselTypes.h"

#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

namespace velora {

VELORA_RESOURCESTRING(SRemoteQueueEmpty, u"Die Parameterliste enth\u00E4lt keinen Wert mehr.");
VELORA_RESOURCESTRING(
    SRemoteValueTooLarge,
    u"Ein Wert der Nachricht ist gr\u00F6\u00DFer als erlaubt (%d von h\u00F6chstens %d).");

// Popping from an empty queue.
VELORA_DECLARE_EXCEPTION(ETesselRemoteQueueError, ETesselException);

// What one value of a message read from outside may make the reader allocate.
struct TTesselRemoteLimits {
  static constexpr std::int64_t DefaultMaxStringLength = 64 * 1024;
  static constexpr std::int64_t DefaultMaxBinarySize = std::int64_t{256} * 1024 * 1024;

  // UTF-16 code units of one String of a request (and of the login texts).
  std::int64_t MaxStringLength = DefaultMaxStringLength;
  // Bytes of one Binary, bitmap or icon item.
  std::int64_t MaxBinarySize = DefaultMaxBinarySize;
};

// A String of a message: LongInt count of UTF-16 code units, then the units. A
// negative count fails the read (ETesselReaderError); a count above AMaxLength
// too, before anything is allocated. Memory follows the bytes where the source
// cannot tell how many remain.
UString ReadRemoteString(TTesselReader& AReader, std::int64_t AMaxLength);

// An object or memory stream handed out of a queue: the holder's own when the
// item owned it, otherwise borrowed from whoever owns it.
template <class T> class TTesselRemoteHeld {
public:
  TTesselRemoteHeld() = default;
  explicit TTesselRemoteHeld(std::unique_ptr<T> AOwned) noexcept
      : FPointer(AOwned.get()), FOwned(std::move(AOwned)) {}
  explicit TTesselRemoteHeld(T* ABorrowed) noexcept : FPointer(ABorrowed) {}

  T* Get() const noexcept { return FPointer; }
  T* operator->() const noexcept { return FPointer; }
  explicit operator bool() const noexcept { return FPointer != nullptr; }
  bool IsOwner() const noexcept { return FOwned != nullptr; }
  // The owned object, now the caller's (nullptr for a borrowed one, which
  // stays reachable through Get).
  std::unique_ptr<T> Release() noexcept { return std::move(FOwned); }

private:
  T* FPointer = nullptr;
  std::unique_ptr<T> FOwned;
};

// The value of a date-time item (days since 1899-12-30), apart from a Double.
struct TTesselRemoteDateTime {
  TDateTime Value = 0;
};

// The value alternatives in the order of their type codes; objects and streams
// once owned and once borrowed, bitmaps and icons both as a graphic (nullptr:
// none), an Extended as its ten bytes (portable, and it keeps items small).
using TTesselRemoteValue =
    std::variant<std::unique_ptr<TTesselPersistent>, TTesselPersistent*,
                 std::unique_ptr<TTesselMemoryStream>, TTesselMemoryStream*,
                 std::unique_ptr<TGraphic>, bool, char16_t, std::int16_t, std::int8_t, std::int32_t,
                 std::int64_t, std::uint8_t, std::uint16_t, std::uint32_t, float, double,
                 TExtended80, TCurrency, TTesselRemoteDateTime, UString, TGUID>;

// One item of a parameter queue: its type code and its value, always matching
// (only the queue makes items).
class TTesselRemoteItem {
public:
  // Only the queue can make one.
  class TKey {
    friend class TTesselRemoteParamsQueue;
    TKey() = default;
  };
  template <class T, class... A>
  TTesselRemoteItem(TKey, TTesselValueType AType, std::in_place_type_t<T> AKind, A&&... AArgs)
      : FType(AType), FValue(AKind, std::forward<A>(AArgs)...) {}
  TTesselRemoteItem(TTesselRemoteItem&&) noexcept = default;
  TTesselRemoteItem& operator=(TTesselRemoteItem&&) noexcept = default;

  TTesselValueType Type() const noexcept { return FType; }
  const TTesselRemoteValue& Value() const noexcept { return FValue; }
  TTesselRemoteValue& Value() noexcept { return FValue; }
  // Whether the item frees its object or stream (graphics are always owned).
  bool IsOwner() const noexcept;

private:
  TTesselValueType FType;
  TTesselRemoteValue FValue;
};

// The typed first-in, first-out queue of a call's arguments or results.
class TTesselRemoteParamsQueue : public TTesselPersistent {
  VELORA_CLASS(TTesselRemoteParamsQueue, TTesselPersistent)
public:
  TTesselRemoteParamsQueue() = default;
  ~TTesselRemoteParamsQueue() override;

  std::int32_t GetSize() const noexcept { return static_cast<std::int32_t>(FItems.size() - FHead); }
  std::int32_t Size() const noexcept { return GetSize(); }
  // Frees every item (and what the items own).
  void Clear() noexcept;

  // --- Pushes: each appends one item --------------------------------------------------------

  // Owned: freed with the item. Borrowed: left to its owner.
  void PushObject(std::unique_ptr<TTesselPersistent> Value);
  void PushObject(TTesselPersistent* Value);
  void PushObject(std::nullptr_t) { PushObject(static_cast<TTesselPersistent*>(nullptr)); }
  void PushBinary(std::unique_ptr<TTesselMemoryStream> Value);
  void PushBinary(TTesselMemoryStream* Value);
  void PushBinary(std::nullptr_t) { PushBinary(static_cast<TTesselMemoryStream*>(nullptr)); }
  // Takes the graphic when it is a bitmap (an icon); any other graphic stays
  // with the caller and the item holds none.
  void PushBitmap(std::unique_ptr<TGraphic>& Value);
  void PushIcon(std::unique_ptr<TGraphic>& Value);
  void PushBoolean(bool Value);
  void PushChar(char16_t Value);
  void PushSmallInt(std::int16_t Value);
  void PushShortInt(std::int8_t Value);
  void PushLongInt(std::int32_t Value);
  void PushInt64(std::int64_t Value);
  void PushByte(std::uint8_t Value);
  void PushWord(std::uint16_t Value);
  void PushLongWord(std::uint32_t Value);
  void PushSingle(float Value);
  void PushDouble(double Value);
  void PushExtended(long double Value);
  void PushCurrency(TCurrency Value);
  void PushDateTime(TDateTime Value);
  void PushString(UString Value);
  void PushGuid(const TGUID& Value);
  // The list's text (every line followed by CR LF) as one String.
  void PushStringList(const TStrings& Value);
  // Moves every item of AQueue, in order and with its ownership, to the end of
  // this queue; AQueue is left empty.
  void PushQueue(TTesselRemoteParamsQueue& AQueue);

  // --- Pops: each takes the first item out ----------------------------------------------------
  //
  // An empty queue raises ETesselRemoteQueueError. A typed pop of another type
  // than the first item's takes the item out and frees it, then raises
  // EInvalidCast.

  // The item itself, now the caller's.
  TTesselRemoteItem PopAbstract();
  TTesselRemoteHeld<TTesselPersistent> PopObject();
  TTesselRemoteHeld<TTesselMemoryStream> PopBinary();
  // The graphic (nullptr for an item that holds none).
  std::unique_ptr<TGraphic> PopBitmap();
  std::unique_ptr<TGraphic> PopIcon();
  bool PopBoolean();
  char16_t PopChar();
  std::int16_t PopSmallInt();
  std::int8_t PopShortInt();
  std::int32_t PopLongInt();
  std::int64_t PopInt64();
  std::uint8_t PopByte();
  std::uint16_t PopWord();
  std::uint32_t PopLongWord();
  TDateTime PopDateTime();
  UString PopString();
  TGUID PopGuid();
  // A String item as the text of a new list.
  std::unique_ptr<TStringList> PopStringList();
  // A new queue with all items of this one, in order; this one is left empty.
  std::unique_ptr<TTesselRemoteParamsQueue> PopQueue();

  // --- Byte form ------------------------------------------------------------------------------

  // Writing takes every item out: the queue is empty afterwards.
  void WriteProperties(TTesselObjectWriter& AWriter) const override;
  // Any registered class, Strings checked against the source alone, Binary
  // items within the default cap.
  void ReadProperties(TTesselObjectReader& AReader) override;

private:
  friend class TTesselRemoteRequest;
  friend class TTesselRemoteResponse;

  // What one read accepts.
  struct TReadRules {
    bool AcceptsObjects = true;
    std::int64_t MaxStringLength = INT32_MAX;
    std::int64_t MaxBinarySize = TTesselRemoteLimits::DefaultMaxBinarySize;
  };

  void ReadItems(TTesselObjectReader& AReader, const TReadRules& ARules);
  void WriteItems(TTesselObjectWriter& AWriter) const;
  // After a failed read: the objects read go to the reader, the rest stays.
  void GiveUpObjects(TTesselObjectReader& AReader);
  template <class T, class... A> void Emplace(TTesselValueType AType, A&&... AArgs) {
    FItems.emplace_back(TTesselRemoteItem::TKey(), AType, std::in_place_type<T>,
                        std::forward<A>(AArgs)...);
  }
  TTesselRemoteItem TakeFirst();
  // Takes the first item out; its value when it is of AType, else EInvalidCast.
  template <class T> T TakeValue(TTesselValueType AType);

  // The items from FHead on, the first at FHead; those before it were popped
  // and hold nothing. Writing is const as the persistent protocol has it, yet
  // empties the queue. The block is kept for the next items.
  mutable std::vector<TTesselRemoteItem> FItems;
  mutable std::size_t FHead = 0;
};

// A call: service number, method number and the arguments.
class TTesselRemoteRequest : public TTesselPersistent {
  VELORA_CLASS(TTesselRemoteRequest, TTesselPersistent)
public:
  TTesselRemoteRequest();
  explicit TTesselRemoteRequest(std::uint16_t AServiceID);
  ~TTesselRemoteRequest() override;

  // The method number within the service.
  std::uint16_t ID() const noexcept { return FID; }
  void SetID(std::uint16_t AValue) noexcept { FID = AValue; }
  std::uint16_t ServiceID() const noexcept { return FServiceID; }
  void SetServiceID(std::uint16_t AValue) noexcept { FServiceID = AValue; }
  TTesselRemoteParamsQueue& ParamsQueue() const noexcept { return *FParamsQueue; }

  // The caps of a read (see TTesselRemoteLimits).
  const TTesselRemoteLimits& Limits() const noexcept { return FLimits; }
  void SetLimits(const TTesselRemoteLimits& AValue) noexcept { FLimits = AValue; }

  // ID 0 and an empty queue; ServiceID stays.
  void Clear() noexcept;

  void WriteProperties(TTesselObjectWriter& AWriter) const override;
  // A request carries no objects: an object item other than identity 0 fails
  // the read (ETesselReaderError), as does a String above the cap.
  void ReadProperties(TTesselObjectReader& AReader) override;

private:
  std::uint16_t FID = 0;
  std::unique_ptr<TTesselRemoteParamsQueue> FParamsQueue;
  std::uint16_t FServiceID = 0;
  TTesselRemoteLimits FLimits;
};

// The answer of a call: error code (0 = none), message and the results.
class TTesselRemoteResponse : public TTesselPersistent {
  VELORA_CLASS(TTesselRemoteResponse, TTesselPersistent)
public:
  TTesselRemoteResponse();
  ~TTesselRemoteResponse() override;

  std::uint16_t ErrorCode() const noexcept { return FErrorCode; }
  void SetErrorCode(std::uint16_t AValue) noexcept { FErrorCode = AValue; }
  const UString& ErrorMessage() const noexcept { return FErrorMessage; }
  void SetErrorMessage(UString AValue) { FErrorMessage = std::move(AValue); }
  TTesselRemoteParamsQueue& ParamsQueue() const noexcept { return *FParamsQueue; }
  bool HasError() const noexcept { return FErrorCode != 0; }
  bool HasNoError() const noexcept { return FErrorCode == 0; }

  // The Binary cap of a read (its String cap does not apply to responses).
  const TTesselRemoteLimits& Limits() const noexcept { return FLimits; }
  void SetLimits(const TTesselRemoteLimits& AValue) noexcept { FLimits = AValue; }

  // Code 0, no message, an empty queue.
  void Clear() noexcept;

  // The message only when the code is not 0.
  void WriteProperties(TTesselObjectWriter& AWriter) const override;
  // Objects only of the classes registered for responses (and admitted by a
  // filter the reader has already).
  void ReadProperties(TTesselObjectReader& AReader) override;

private:
  std::uint16_t FErrorCode = 0;
  UString FErrorMessage;
  std::unique_ptr<TTesselRemoteParamsQueue> FParamsQueue;
  TTesselRemoteLimits FLimits;
};

// The classes whose objects a response may carry: a client reading a response
// creates no other. Filled at start-up by the units of those classes (the
// class registry must know them too); exact classes, not their descendants.
class TTesselRemoteResponseClasses : public TTesselSingleton<TTesselRemoteResponseClasses> {
public:
  TTesselRemoteResponseClasses() : TTesselSingleton(u"TTesselRemoteResponseClasses") {}

  // A class already present is kept once.
  void AddClass(const TTesselClass& AClass);
  void RemoveClass(const TTesselClass& AClass);
  bool ContainsClass(const TTesselClass& AClass) const noexcept;
  std::size_t Count() const noexcept { return FClasses.size(); }

private:
  std::vector<const TTesselClass*> FClasses;
};

inline TTesselRemoteResponseClasses& RemoteResponseClasses() {
  return TTesselRemoteResponseClasses::Instance();
}

} // namespace velora
