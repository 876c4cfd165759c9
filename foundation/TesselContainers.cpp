/*
 * Implements the growable integer array, the last-in-first-out and first-in-first-out containers,
 * and a map from names to boxed values together with its locked counterpart. Stack and queue share
 * one design: both take objects from the end of a linked list, and just the end where Push inserts
 * differs. The property list wraps a plain value in a box object, stores it in a hash map that
 * owns it, and checks the box's class again on the way out. The synchronized list holds one
 * property list and runs calls on it inside a critical section, while Lock and Unlock let a caller
 * join several calls into one step. The four persistent containers stream themselves through
 * WriteProperties and ReadProperties, whose order of fields must match.
 */
#include "foundation/TesselContainers.h"

#include "foundation/TesselCSV.h"
#include "foundation/TesselClassReg.h"

#include <algorithm>
#include <string>
#include <utility>

namespace velora {

// The second argument must be the real base class: it becomes the descriptor's Parent, on which
// the Is<> checks that guard the static_casts below depend.
VELORA_IMPLEMENT_CLASS(TTesselIntegerArray, TTesselPersistent)
VELORA_IMPLEMENT_CLASS(TTesselStack, TTesselPersistent)
VELORA_IMPLEMENT_CLASS(TTesselQueue, TTesselPersistent)
VELORA_IMPLEMENT_CLASS(TTesselSynchronizedPropertyList, TTesselObject)

// --- Integer array -------------------------------------------------------------------------------

TTesselIntegerArray::TTesselIntegerArray(std::int32_t InitialCapacity) {
  // The array is still empty here, so a capacity of 0 is accepted, while a negative one or one
  // above MaxCapacity raises ETesselIntegerArrayError.
  SetCapacity(InitialCapacity);
}

TTesselIntegerArray::~TTesselIntegerArray() {
  FValues.clear();
  FCapacity = 0;
}

// Always throws, so the code after a failed range check in the callers is never reached with a bad
// index.
void TTesselIntegerArray::IndexError(std::int32_t Index) {
  throw ETesselIntegerArrayError(SListIndexError, {Index});
}

void TTesselIntegerArray::Insert(std::int32_t Index, std::int32_t Value) {
  if (Index < 0 || Index > GetCount()) {
    IndexError(Index);
  }
  // FCapacity is the array's own number, kept apart from the vector's capacity. It has to grow
  // before the insertion, so that the count never exceeds it; SetCapacity and the streamed form
  // both insist on that.
  if (GetCount() == FCapacity) {
    Grow();
  }
  // An index equal to the count is allowed and appends. After ReadProperties the vector may have
  // less room than FCapacity says; it then enlarges its block by itself.
  FValues.insert(FValues.begin() + Index, Value);
}

// Later values move down by one place and FCapacity stays as it is, so deleting gives no memory
// back; Clear does.
void TTesselIntegerArray::Delete(std::int32_t Index) {
  if (Index < 0 || Index >= GetCount()) {
    IndexError(Index);
  }
  FValues.erase(FValues.begin() + Index);
}

std::int32_t TTesselIntegerArray::GetValue(std::int32_t Index) const {
  if (Index < 0 || Index >= GetCount()) {
    IndexError(Index);
  }
  return FValues[static_cast<std::size_t>(Index)];
}

void TTesselIntegerArray::SetValue(std::int32_t Index, std::int32_t V) {
  if (Index < 0 || Index >= GetCount()) {
    IndexError(Index);
  }
  FValues[static_cast<std::size_t>(Index)] = V;
}

void TTesselIntegerArray::Fill(std::int32_t Value) {
  std::fill(FValues.begin(), FValues.end(), Value);
}

// Scans from the front, so of several equal values the first is found: in 5, 7, 5 the search for 5
// gives 0, where LastIndexOf gives 2. Both give -1 when the value is absent.
std::int32_t TTesselIntegerArray::IndexOf(std::int32_t Value) const {
  const auto It = std::find(FValues.begin(), FValues.end(), Value);
  return It == FValues.end() ? -1 : static_cast<std::int32_t>(It - FValues.begin());
}

std::int32_t TTesselIntegerArray::LastIndexOf(std::int32_t Value) const {
  for (std::int32_t I = GetCount() - 1; I >= 0; --I) {
    if (FValues[static_cast<std::size_t>(I)] == Value) {
      return I;
    }
  }
  return -1;
}

void TTesselIntegerArray::Clear() {
  // The values have to go first, because SetCapacity refuses a capacity below the count. With a
  // count of 0 it accepts 0 and releases the block.
  FValues.clear();
  SetCapacity(0);
}

// A null object or one of another class leaves the array unchanged and raises nothing. The
// source's capacity is not copied: this array starts again from capacity 0 and grows as the values
// are added.
void TTesselIntegerArray::Assign(const TTesselObject* AnObject) {
  // Clearing first would empty the source when it is the array itself.
  if (AnObject == this || AnObject == nullptr || !AnObject->Is<TTesselIntegerArray>()) {
    return;
  }
  const auto& Source = static_cast<const TTesselIntegerArray&>(*AnObject);
  Clear();
  for (const std::int32_t V : Source.FValues) {
    Add(V);
  }
}

// Small arrays grow by fixed steps, larger ones by a quarter. Starting from 0 the capacities are
// 4, 8, 12, 28, 44, 60, 76, 95, 118: 60 still gets 16 more, 76 gets 76 / 4 = 19, and 95 gets 23.
// The quarter is at least 16, since it applies from 65 on, so each call makes room.
void TTesselIntegerArray::Grow() {
  std::int32_t Delta = 0;
  if (FCapacity <= 8) {
    Delta = 4;
  } else if (FCapacity <= 64) {
    Delta = 16;
  } else {
    Delta = FCapacity / 4;
  }
  SetCapacity(FCapacity + Delta);
}

// Never cuts values off: a capacity below the count raises, which also covers negative numbers. An
// unchanged capacity returns early without moving the values.
void TTesselIntegerArray::SetCapacity(std::int32_t NewCapacity) {
  if (NewCapacity < GetCount() || NewCapacity > MaxCapacity) {
    throw ETesselIntegerArrayError(SListCapacityError, {NewCapacity});
  }
  if (NewCapacity == FCapacity) {
    return;
  }
  // The new block is filled aside, so if the allocation fails the array keeps its values and its
  // capacity.
  std::vector<std::int32_t> Block;
  if (NewCapacity > 0) {
    Block.reserve(static_cast<std::size_t>(NewCapacity));
    Block.assign(FValues.begin(), FValues.end());
  }
  // Block now holds the old memory and frees it on return. FCapacity changes last, once nothing
  // more can fail.
  FValues.swap(Block);
  FCapacity = NewCapacity;
}

namespace {

// The fields as one line of the CSV form: ";" between them, UTF-8 without a
// byte-order mark, no line end.
template <class F> UString DelimitedLine(F AWriteFields) {
  TMemoryStream Stream;
  {
    // The inner scope ends the writer's life before the stream is read, so that whatever its
    // destructor still writes out is part of the text.
    TTesselCSVWriter Writer(Stream, &TEncoding::UTF8());
    AWriteFields(Writer);
  }
  return FromUtf8(std::string_view(reinterpret_cast<const char*>(Stream.Memory()),
                                   static_cast<std::size_t>(Stream.GetSize())));
}

// The first line of fields of the text, nullptr when it has none.
std::unique_ptr<TStringList> FirstDelimitedLine(UStringView AText) {
  // Kept in a local declared before the stream and the reader, so that the bytes outlive both.
  const std::string Bytes = ToUtf8(AText);
  TReadOnlyMemoryStream Stream(Bytes.data(), static_cast<std::int64_t>(Bytes.size()));
  std::unique_ptr<TStringList> Line;
  TTesselCSVReader Reader(Stream, &TEncoding::UTF8());
  // One call only: any further lines in the text are ignored. Line stays nullptr if the reader
  // supplies none.
  Reader.ReadLine(Line);
  return Line;
}

} // namespace

UString TTesselIntegerArray::GetAsDelimitedText() const {
  // An empty array gives an empty text, which SetAsDelimitedText turns back into an empty array.
  if (FValues.empty()) {
    return UString();
  }
  return DelimitedLine([this](TTesselCSVWriter& AWriter) {
    for (const std::int32_t V : FValues) {
      AWriter.WriteValue(IntToStr(V));
    }
  });
}

// An empty text clears the array, whereas a text in which the reader finds no line leaves it
// unchanged.
void TTesselIntegerArray::SetAsDelimitedText(UStringView AValue) {
  if (AValue.empty()) {
    Clear();
    return;
  }
  const std::unique_ptr<TStringList> Line = FirstDelimitedLine(AValue);
  if (Line == nullptr) {
    return;
  }
  // All fields are converted before the array is touched, so an exception from StrToInt at a later
  // field leaves the old values in place.
  std::vector<std::int32_t> Values;
  Values.reserve(static_cast<std::size_t>(Line->Count()));
  for (std::int32_t I = 0; I < Line->Count(); ++I) {
    Values.push_back(StrToInt(Line->Get(I)));
  }
  Clear();
  for (const std::int32_t V : Values) {
    Add(V);
  }
}

void TTesselIntegerArray::WriteProperties(TTesselObjectWriter& AWriter) const {
  // The order is capacity, count, values, as ReadProperties expects it. The capacity is written
  // even though it may exceed the count, so it survives the round trip.
  AWriter.WriteLongInt(FCapacity);
  AWriter.WriteLongInt(GetCount());
  for (const std::int32_t V : FValues) {
    AWriter.WriteLongInt(V);
  }
}

void TTesselIntegerArray::ReadProperties(TTesselObjectReader& AReader) {
  const std::int32_t NewCapacity = AReader.ReadLongInt();
  const std::int32_t NewCount = AReader.ReadLongInt();
  // The capacity is checked first because the count is then measured against it: a capacity of 8
  // with a count of 9 is refused, 8 with 8 is accepted.
  if (NewCapacity < 0 || NewCapacity > MaxCapacity) {
    throw ETesselIntegerArrayError(SListCapacityError, {NewCapacity});
  }
  if (NewCount < 0 || NewCount > NewCapacity) {
    throw ETesselIntegerArrayError(SIntegerArrayCountInvalid, {NewCount, NewCapacity});
  }
  // Each value takes 4 bytes, so a count of 1000 requires 4000 more. The product is formed in 64
  // bits because a large count times 4 would overflow 32.
  AReader.Reader().CheckAvailable(std::int64_t{NewCount} * 4);
  // Room for the values read only: the stored capacity is kept as a number,
  // and from a source of unknown length the room grows as the values arrive.
  std::vector<std::int32_t> Values;
  // From a source that cannot tell its length this reserves at most 64 * 1024 / 4 = 16384 values
  // ahead; push_back enlarges the vector beyond that.
  Values.reserve(AReader.Reader().ReservableCount(NewCount, 4));
  for (std::int32_t I = 0; I < NewCount; ++I) {
    Values.push_back(AReader.ReadLongInt());
  }
  // Values and capacity are taken over together, after the last read. If reading breaks off
  // earlier, the array is as it was before.
  FValues.swap(Values);
  FCapacity = NewCapacity;
}

// --- Stack ---------------------------------------------------------------------------------------

TTesselStack::TTesselStack() : FList(std::make_unique<TTesselLinkedList>()) {}

TTesselStack::~TTesselStack() = default;

TTesselObject* TTesselStack::Push(TTesselObject* AnObject) {
  // By index, so that a sorted order or a duplicates policy read from a stream
  // cannot put the object anywhere but on top.
  FList->Insert(FList->Count(), AnObject);
  return AnObject;
}

TTesselObject* TTesselStack::Pop() {
  const std::int32_t N = FList->Count();
  // The object is returned to the caller, so the list must give it up without freeing it; that is
  // what the false asks for. An empty stack gives nullptr, and index -1 is never passed on.
  return N == 0 ? nullptr : FList->Delete(N - 1, false);
}

// Looks at the end of the list from which Pop takes, so it shows the object the next Pop would
// return and leaves it there.
TTesselObject* TTesselStack::Peek() const {
  return FList->Last();
}

TTesselObject* TTesselStack::Remove(TTesselObject* AnObject, bool FreeObject) {
  return FList->Remove(AnObject, FreeObject);
}

void TTesselStack::WriteProperties(TTesselObjectWriter& AWriter) const {
  // Just the list's properties are written, so ReadProperties names the class TTesselLinkedList
  // itself and fills the list that already exists.
  AWriter.WriteObjectProperties(FList.get());
}

void TTesselStack::ReadProperties(TTesselObjectReader& AReader) {
  AReader.ReadObjectProperties(FList.get(), TTesselLinkedList::StaticClass());
}

// --- Queue ---------------------------------------------------------------------------------------

TTesselQueue::TTesselQueue() : FList(std::make_unique<TTesselLinkedList>()) {}

TTesselQueue::~TTesselQueue() = default;

// New objects enter at index 0 and Pop takes from the end, so the oldest leaves first. Inserting
// by index keeps this order independent of any sorting the list may have.
TTesselObject* TTesselQueue::Push(TTesselObject* AnObject) {
  FList->Insert(0, AnObject);
  return AnObject;
}

// Takes the object that has waited longest, without freeing it; an empty queue gives nullptr.
TTesselObject* TTesselQueue::Pop() {
  const std::int32_t N = FList->Count();
  return N == 0 ? nullptr : FList->Delete(N - 1, false);
}

TTesselObject* TTesselQueue::Peek() const {
  return FList->Last();
}

TTesselObject* TTesselQueue::Next() {
  // An empty queue stays empty: pushing the nil Pop gives would add an entry.
  if (FList->Count() == 0) {
    return nullptr;
  }
  // Moves the oldest object to the newest place and returns it, so repeated calls go round the
  // queue. After pushing 1, 2, 3 the list is 3, 2, 1; Next returns 1 and leaves 1, 3, 2, and the
  // following call returns 2.
  return Push(Pop());
}

TTesselObject* TTesselQueue::Remove(TTesselObject* AnObject, bool FreeObject) {
  return FList->Remove(AnObject, FreeObject);
}

void TTesselQueue::WriteProperties(TTesselObjectWriter& AWriter) const {
  AWriter.WriteObjectProperties(FList.get());
}

void TTesselQueue::ReadProperties(TTesselObjectReader& AReader) {
  AReader.ReadObjectProperties(FList.get(), TTesselLinkedList::StaticClass());
}

// --- Property list -------------------------------------------------------------------------------

VELORA_IMPLEMENT_CLASS(TTesselPropertyList, TTesselPersistent)

// The default map owns its key boxes and its values.
TTesselPropertyList::TTesselPropertyList() : FProperties(std::make_unique<TTesselHashMap>()) {}

TTesselPropertyList::~TTesselPropertyList() = default;

// Stores the box under the name and frees the one it replaces, so pointers got from GetItem for
// that name are dead afterwards.
void TTesselPropertyList::Add(UStringView Name, std::unique_ptr<TTesselType> Value) {
  // The map gets the raw pointer while Value still owns the box: if Put throws, the box is freed
  // here. Ownership is released only after Put has returned.
  TTesselObject* Replaced = FProperties->Put(Name, Value.get());
  TTesselType* Stored = Value.release();
  // The replaced box has no other owner.
  if (Replaced != Stored) {
    delete Replaced;
  }
}

// The typed Add methods differ just in the box class they create. That class decides which getter
// accepts the value later, so a value added with AddSmallInt is meant to be read with
// GetAsSmallInt. Adding an existing name replaces its box, even by one of another type.
void TTesselPropertyList::AddBoolean(UStringView Name, bool Value) {
  Add(Name, std::make_unique<TTesselBoolean>(Value));
}
void TTesselPropertyList::AddChar(UStringView Name, char16_t Value) {
  Add(Name, std::make_unique<TTesselChar>(Value));
}
void TTesselPropertyList::AddSmallInt(UStringView Name, std::int16_t Value) {
  Add(Name, std::make_unique<TTesselSmallInt>(Value));
}
void TTesselPropertyList::AddShortInt(UStringView Name, std::int8_t Value) {
  Add(Name, std::make_unique<TTesselShortInt>(Value));
}
void TTesselPropertyList::AddLongInt(UStringView Name, std::int32_t Value) {
  Add(Name, std::make_unique<TTesselLongInt>(Value));
}
void TTesselPropertyList::AddInt64(UStringView Name, std::int64_t Value) {
  Add(Name, std::make_unique<TTesselInt64>(Value));
}
void TTesselPropertyList::AddByte(UStringView Name, std::uint8_t Value) {
  Add(Name, std::make_unique<TTesselByte>(Value));
}
void TTesselPropertyList::AddWord(UStringView Name, std::uint16_t Value) {
  Add(Name, std::make_unique<TTesselWord>(Value));
}
void TTesselPropertyList::AddLongWord(UStringView Name, std::uint32_t Value) {
  Add(Name, std::make_unique<TTesselLongWord>(Value));
}
void TTesselPropertyList::AddSingle(UStringView Name, float Value) {
  Add(Name, std::make_unique<TTesselSingle>(Value));
}
void TTesselPropertyList::AddDouble(UStringView Name, double Value) {
  Add(Name, std::make_unique<TTesselDouble>(Value));
}
void TTesselPropertyList::AddExtended(UStringView Name, long double Value) {
  Add(Name, std::make_unique<TTesselExtended>(Value));
}
void TTesselPropertyList::AddCurrency(UStringView Name, TCurrency Value) {
  Add(Name, std::make_unique<TTesselCurrency>(Value));
}
void TTesselPropertyList::AddDateTime(UStringView Name, double Value) {
  Add(Name, std::make_unique<TesselTypes::TTesselDateTime>(Value));
}
// The box gets a string of its own, so the caller's text need not outlive the call.
void TTesselPropertyList::AddString(UStringView Name, UStringView Value) {
  Add(Name, std::make_unique<TTesselString>(UString(Value)));
}
void TTesselPropertyList::AddGuid(UStringView Name, const TGUID& Value) {
  Add(Name, std::make_unique<TTesselGuid>(Value));
}
void TTesselPropertyList::AddObject(UStringView Name, TTesselObject* Value, bool IsOwner) {
  Add(Name, std::make_unique<TTesselReference>(Value, IsOwner));
}
void TTesselPropertyList::AddStream(UStringView Name, TTesselMemoryStream* Value) {
  Add(Name, std::make_unique<TTesselBinary>(Value));
}

bool TTesselPropertyList::Exists(UStringView Name) const {
  return FProperties->ContainsKey(Name);
}

void TTesselPropertyList::Remove(UStringView Name) {
  FProperties->Remove(Name, true);
}

void TTesselPropertyList::Clear() {
  FProperties->Clear(true);
}

// Gives a pointer to the box in the map, which keeps ownership. It is valid until the name is
// replaced or removed or the list is cleared. A nullptr from the map is passed on, and BoxOf turns
// it into an error.
TTesselType* TTesselPropertyList::GetItem(UStringView Name) const {
  TTesselObject* Item = FProperties->Get(Name);
  // Add takes boxes only; a stream may have named any persistent class.
  if (Item != nullptr && !Item->Is<TTesselType>()) {
    throw EInvalidCast(SInvalidCast);
  }
  return static_cast<TTesselType*>(Item);
}

// The common path of the typed getters. A name without a box raises EPropertyError, and a box that
// is neither a B nor derived from it raises EInvalidCast; values are not converted between types.
template <class B> const B& TTesselPropertyList::BoxOf(UStringView Name) const {
  const TTesselType* Item = GetItem(Name);
  if (Item == nullptr) {
    throw EPropertyError(SPropertyError, {Name});
  }
  if (!Item->Is<B>()) {
    throw EInvalidCast(SInvalidCast);
  }
  // static_cast checks nothing at run time, so the two tests above must come first.
  return static_cast<const B&>(*Item);
}

bool TTesselPropertyList::GetAsBoolean(UStringView Name) const {
  return BoxOf<TTesselBoolean>(Name).GetValue();
}
std::uint8_t TTesselPropertyList::GetAsByte(UStringView Name) const {
  return BoxOf<TTesselByte>(Name).GetValue();
}
char16_t TTesselPropertyList::GetAsChar(UStringView Name) const {
  return BoxOf<TTesselChar>(Name).GetValue();
}
double TTesselPropertyList::GetAsDateTime(UStringView Name) const {
  return BoxOf<TesselTypes::TTesselDateTime>(Name).GetValue();
}
TGUID TTesselPropertyList::GetAsGuid(UStringView Name) const {
  return BoxOf<TTesselGuid>(Name).GetValue();
}
std::int64_t TTesselPropertyList::GetAsInt64(UStringView Name) const {
  return BoxOf<TTesselInt64>(Name).GetValue();
}
std::int32_t TTesselPropertyList::GetAsLongInt(UStringView Name) const {
  return BoxOf<TTesselLongInt>(Name).GetValue();
}
std::uint32_t TTesselPropertyList::GetAsLongWord(UStringView Name) const {
  return BoxOf<TTesselLongWord>(Name).GetValue();
}
std::int8_t TTesselPropertyList::GetAsShortInt(UStringView Name) const {
  return BoxOf<TTesselShortInt>(Name).GetValue();
}
std::int16_t TTesselPropertyList::GetAsSmallInt(UStringView Name) const {
  return BoxOf<TTesselSmallInt>(Name).GetValue();
}
// Returns a copy of the text, which stays valid when the box goes. GetAsObject and GetAsBinary
// instead return the pointer that their box gives out.
UString TTesselPropertyList::GetAsString(UStringView Name) const {
  return BoxOf<TTesselString>(Name).GetValue();
}
std::uint16_t TTesselPropertyList::GetAsWord(UStringView Name) const {
  return BoxOf<TTesselWord>(Name).GetValue();
}
TTesselObject* TTesselPropertyList::GetAsObject(UStringView Name) const {
  return BoxOf<TTesselReference>(Name).GetValue();
}
TTesselMemoryStream* TTesselPropertyList::GetAsBinary(UStringView Name) const {
  return BoxOf<TTesselBinary>(Name).GetStream();
}

void TTesselPropertyList::WriteProperties(TTesselObjectWriter& AWriter) const {
  AWriter.WriteObjectProperties(FProperties.get());
}

void TTesselPropertyList::ReadProperties(TTesselObjectReader& AReader) {
  // The map keeps what it read even when it fails part way, so every object
  // the reader made has its owner; GetItem checks the class of each value.
  AReader.ReadObjectProperties(FProperties.get(), TTesselHashMap::StaticClass());
}

// --- Synchronized property list ------------------------------------------------------------------

TTesselSynchronizedPropertyList::TTesselSynchronizedPropertyList()
    : FList(std::make_unique<TTesselPropertyList>()) {}

TTesselSynchronizedPropertyList::~TTesselSynchronizedPropertyList() {
  // Waits until a thread inside the section has left it before the list is destroyed. The guard
  // ends with this body, before the members are destroyed, so the section still exists when it is
  // left.
  const TTesselCriticalSectionGuard Guard(FCriticalSection);
  FList.reset();
}

// Calls the function with the section held and leaves the section on return as well as on an
// exception. The plain auto return type drops references, so a result is handed back by value, and
// it is made before the guard ends.
template <class F> auto TTesselSynchronizedPropertyList::Locked(F AFunction) const {
  const TTesselCriticalSectionGuard Guard(FCriticalSection);
  return AFunction(*FList);
}

void TTesselSynchronizedPropertyList::Add(UStringView Name, std::unique_ptr<TTesselType> Value) {
  // Capturing by reference is enough, as Locked calls the function before it returns. The box is
  // moved on inside the section.
  Locked([&](TTesselPropertyList& L) { L.Add(Name, std::move(Value)); });
}

// Each generated method forwards to the method of the same name in a single locked call, so
// storing the new box and deleting the replaced one appear to other threads as one step.
#define VELORA_SYNCHRONIZED_ADD(AName, AType)                                                      \
  void TTesselSynchronizedPropertyList::AName(UStringView Name, AType Value) {                     \
    Locked([&](TTesselPropertyList& L) { L.AName(Name, Value); });                                 \
  }
VELORA_SYNCHRONIZED_ADD(AddBoolean, bool)
VELORA_SYNCHRONIZED_ADD(AddChar, char16_t)
VELORA_SYNCHRONIZED_ADD(AddSmallInt, std::int16_t)
VELORA_SYNCHRONIZED_ADD(AddShortInt, std::int8_t)
VELORA_SYNCHRONIZED_ADD(AddLongInt, std::int32_t)
VELORA_SYNCHRONIZED_ADD(AddInt64, std::int64_t)
VELORA_SYNCHRONIZED_ADD(AddByte, std::uint8_t)
VELORA_SYNCHRONIZED_ADD(AddWord, std::uint16_t)
VELORA_SYNCHRONIZED_ADD(AddLongWord, std::uint32_t)
VELORA_SYNCHRONIZED_ADD(AddSingle, float)
VELORA_SYNCHRONIZED_ADD(AddDouble, double)
VELORA_SYNCHRONIZED_ADD(AddExtended, long double)
VELORA_SYNCHRONIZED_ADD(AddCurrency, TCurrency)
VELORA_SYNCHRONIZED_ADD(AddDateTime, double)
VELORA_SYNCHRONIZED_ADD(AddString, UStringView)
VELORA_SYNCHRONIZED_ADD(AddGuid, const TGUID&)
VELORA_SYNCHRONIZED_ADD(AddStream, TTesselMemoryStream*)
#undef VELORA_SYNCHRONIZED_ADD

void TTesselSynchronizedPropertyList::AddObject(UStringView Name, TTesselObject* Value,
                                                bool IsOwner) {
  // Written out because the macro above handles one value parameter and this method has two.
  Locked([&](TTesselPropertyList& L) { L.AddObject(Name, Value, IsOwner); });
}

bool TTesselSynchronizedPropertyList::Exists(UStringView Name) const {
  // The answer holds only for the moment the section is held. To test a name and then act on the
  // result, call Lock and use the list it returns for both.
  return Locked([&](TTesselPropertyList& L) { return L.Exists(Name); });
}

void TTesselSynchronizedPropertyList::Remove(UStringView Name) {
  Locked([&](TTesselPropertyList& L) { L.Remove(Name); });
}

void TTesselSynchronizedPropertyList::Clear() {
  Locked([&](TTesselPropertyList& L) { L.Clear(); });
}

TTesselType* TTesselSynchronizedPropertyList::GetItem(UStringView Name) const {
  return Locked([&](TTesselPropertyList& L) { return L.GetItem(Name); });
}

// The value is copied out before the section is left: once it is left, another
// thread may replace the box and so free it.
#define VELORA_SYNCHRONIZED_GET(AName, AType)                                                      \
  AType TTesselSynchronizedPropertyList::AName(UStringView Name) const {                           \
    return Locked([&](TTesselPropertyList& L) { return L.AName(Name); });                          \
  }
// The getters listed here return complete values, including the string as a UString of its own.
// GetAsObject and GetAsBinary, which give out pointers, are not among them.
VELORA_SYNCHRONIZED_GET(GetAsBoolean, bool)
VELORA_SYNCHRONIZED_GET(GetAsByte, std::uint8_t)
VELORA_SYNCHRONIZED_GET(GetAsChar, char16_t)
VELORA_SYNCHRONIZED_GET(GetAsDateTime, double)
VELORA_SYNCHRONIZED_GET(GetAsGuid, TGUID)
VELORA_SYNCHRONIZED_GET(GetAsInt64, std::int64_t)
VELORA_SYNCHRONIZED_GET(GetAsLongInt, std::int32_t)
VELORA_SYNCHRONIZED_GET(GetAsLongWord, std::uint32_t)
VELORA_SYNCHRONIZED_GET(GetAsShortInt, std::int8_t)
VELORA_SYNCHRONIZED_GET(GetAsSmallInt, std::int16_t)
VELORA_SYNCHRONIZED_GET(GetAsString, UString)
VELORA_SYNCHRONIZED_GET(GetAsWord, std::uint16_t)
#undef VELORA_SYNCHRONIZED_GET

std::int32_t TTesselSynchronizedPropertyList::GetCount() const {
  return Locked([](TTesselPropertyList& L) { return L.Count(); });
}

// Enters the section and leaves it held on return, so that a series of calls on the returned list,
// such as Exists and then GetAsLongInt, runs undisturbed. No guard is involved: each Lock needs
// its own Unlock, also when an exception passes in between, and the reference should not be used
// after it.
TTesselPropertyList& TTesselSynchronizedPropertyList::Lock() {
  FCriticalSection.Enter();
  return *FList;
}

void TTesselSynchronizedPropertyList::Unlock() {
  FCriticalSection.Leave();
}

TTesselPropertyList* TTesselSynchronizedPropertyList::Extract() const {
  // Gives the address only: FList keeps the list and destroys it with this object, so the caller
  // must not delete it.
  return Locked([](TTesselPropertyList& L) { return &L; });
}

// Registers the four classes that derive from TTesselPersistent. The synchronized list derives
// from TTesselObject directly and has no property streaming here, so it is left out.
void RegisterTesselContainersClasses() {
  ClassRegistry().AddClass(TTesselIntegerArray::StaticClass());
  ClassRegistry().AddClass(TTesselStack::StaticClass());
  ClassRegistry().AddClass(TTesselQueue::StaticClass());
  ClassRegistry().AddClass(TTesselPropertyList::StaticClass());
}

} // namespace velora
