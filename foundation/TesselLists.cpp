/*
 * Implements object containers over two stores, a growing block of pointers and a circular doubly
 * linked chain. The collection base does its bulk, search and stream work through iterators, and
 * the list base builds sorted insertion, sorting and moves on GetItem, Insert and Delete. The two
 * stores meet those bases from opposite sides: the array list's iterator calls the index
 * operations, while the linked list's index operations create an iterator and act through it. Add
 * consults the sorted flag and the duplicates policy; Insert puts an item where it is told. An
 * iterator's Remove needs a preceding Next or Previous.
 */
#include "foundation/TesselLists.h"

#include "foundation/TesselClassReg.h"

#include <cstring>
#include <typeinfo>
#include <utility>
#include <vector>

namespace velora {

VELORA_IMPLEMENT_CLASS(TTesselAbstractCollection, TTesselPersistent)
VELORA_IMPLEMENT_CLASS(TTesselAbstractSet, TTesselAbstractCollection)
VELORA_IMPLEMENT_CLASS(TTesselAbstractList, TTesselAbstractCollection)
VELORA_IMPLEMENT_CLASS(TTesselAbstractSequencedList, TTesselAbstractList)
VELORA_IMPLEMENT_CLASS(TTesselArrayList, TTesselAbstractList)
VELORA_IMPLEMENT_CLASS(TTesselLinkedList, TTesselAbstractSequencedList)

namespace {

// The items of a collection in its iteration order, taken before a bulk
// operation changes anything (the collection may be the one being changed).
std::vector<TTesselObject*> ItemsOf(TTesselAbstractCollection& ACollection) {
  // The vector holds plain references and owns nothing, so the items must stay alive in their
  // collection while the caller works through it.
  std::vector<TTesselObject*> Items;
  Items.reserve(static_cast<std::size_t>(ACollection.Count()));
  const auto It = ACollection.CreateIterator();
  while (It->HasNext()) {
    Items.push_back(It->Next());
  }
  return Items;
}

// Iterating reads only; the iterators are not const-aware.
std::unique_ptr<TTesselAbstractIterator> ReadingIterator(const TTesselAbstractCollection& AColl) {
  return const_cast<TTesselAbstractCollection&>(AColl).CreateIterator();
}

} // namespace

// --- Index-based list iterator ---------------------------------------------------------------

bool TTesselListIterator::HasNext() {
  return FNextIndex < FList->GetCount();
}

TTesselObject* TTesselListIterator::Next() {
  // The item is fetched before either index changes, so a range error from GetItem leaves the
  // cursor where it was.
  TTesselObject* Item = FList->GetItem(FNextIndex);
  FLastIndex = FNextIndex;
  ++FNextIndex;
  return Item;
}

TTesselObject* TTesselListIterator::Previous() {
  TTesselObject* Item = FList->GetItem(FNextIndex - 1);
  --FNextIndex;
  // After a step back the returned item lies at the cursor itself, so both indexes are equal.
  // Remove relies on this to tell the two directions apart.
  FLastIndex = FNextIndex;
  return Item;
}

TTesselObject* TTesselListIterator::Remove(bool FreeObject) {
  TTesselObject* Item = FList->Delete(FLastIndex, FreeObject);
  // Removing an item before the cursor shifts the rest down by one. After two calls of Next the
  // cursor is 2 and the last index 1, so the cursor becomes 1 and still faces the same item. After
  // Previous the indexes are equal, and the cursor already faces the follower.
  if (FLastIndex < FNextIndex) {
    --FNextIndex;
  }
  // With -1 here a second Remove without a step in between asks Delete for index -1, which the
  // array list answers with its index error.
  FLastIndex = -1;
  return Item;
}

void TTesselListIterator::Add(TTesselObject* AnItem) {
  FList->Insert(FNextIndex, AnItem);
  // The cursor moves past the new item, so the next call of Next returns what it would have
  // returned before, and repeated Adds keep their order.
  ++FNextIndex;
  FLastIndex = -1;
}

// --- Collection --------------------------------------------------------------------------------

void TTesselAbstractCollection::Clear(bool FreeObjects) {
  const auto It = CreateIterator();
  while (It->HasNext()) {
    // Next is called only for its effect: it marks the item that Remove then takes out.
    It->Next();
    It->Remove(FreeObjects);
  }
}

void TTesselAbstractCollection::Pack() {
  const auto It = CreateIterator();
  while (It->HasNext()) {
    if (It->Next() == nullptr) {
      It->Remove(FItemOwner);
    }
  }
}

bool TTesselAbstractCollection::AddAll(TTesselAbstractCollection* OtherItems) {
  if (OtherItems == nullptr) {
    return false;
  }
  bool Changed = false;
  // The snapshot matters when a list is added to itself. A, B becomes A, B, A, B; a live iterator
  // would keep meeting the items just appended and never reach the end. Afterwards both
  // collections hold the same references, so only one of them may own them.
  for (TTesselObject* Item : ItemsOf(*OtherItems)) {
    if (Add(Item)) {
      Changed = true;
    }
  }
  return Changed;
}

bool TTesselAbstractCollection::MoveAll(TTesselAbstractCollection* OtherItems) {
  // Moving a collection into itself would only drop its items.
  if (OtherItems == nullptr || OtherItems == this) {
    return false;
  }
  bool Changed = false;
  const auto It = OtherItems->CreateIterator();
  while (It->HasNext()) {
    // Add comes before Remove, so an item is briefly in both collections but never in neither. If
    // Add raises, the item is still in OtherItems.
    if (Add(It->Next())) {
      Changed = true;
      It->Remove(false);
    }
  }
  return Changed;
}

TTesselObject* TTesselAbstractCollection::Remove(TTesselObject* AnItem, bool FreeObject) {
  const auto It = CreateIterator();
  while (It->HasNext()) {
    // AnItem is the left operand, so its own Equals decides the match. A nil result does not tell
    // a missing item from a freed one or from a matched nil item.
    if (ItemsMatch(AnItem, It->Next())) {
      return It->Remove(FreeObject);
    }
  }
  return nullptr;
}

bool TTesselAbstractCollection::RemoveAll(TTesselAbstractCollection& OtherItems) {
  bool Changed = false;
  const auto It = CreateIterator();
  while (It->HasNext()) {
    if (OtherItems.Contains(It->Next())) {
      It->Remove(false);
      Changed = true;
    }
  }
  return Changed;
}

bool TTesselAbstractCollection::RetainAll(TTesselAbstractCollection& OtherItems) {
  bool Changed = false;
  const auto It = CreateIterator();
  while (It->HasNext()) {
    // The membership test is finished before Remove may free the item, since Contains has to call
    // Equals on it.
    if (!OtherItems.Contains(It->Next())) {
      It->Remove(FItemOwner);
      Changed = true;
    }
  }
  return Changed;
}

bool TTesselAbstractCollection::Contains(TTesselObject* AnItem) const {
  const auto It = ReadingIterator(*this);
  while (It->HasNext()) {
    if (ItemsMatch(AnItem, It->Next())) {
      return true;
    }
  }
  return false;
}

bool TTesselAbstractCollection::ContainsAll(TTesselAbstractCollection& OtherItems) const {
  const auto It = OtherItems.CreateIterator();
  while (It->HasNext()) {
    if (!Contains(It->Next())) {
      return false;
    }
  }
  return true;
}

std::vector<const TTesselPersistent*> TTesselAbstractCollection::WritableItems() const {
  std::vector<const TTesselPersistent*> Items;
  // The count is an upper bound, because nil items are skipped below.
  Items.reserve(static_cast<std::size_t>(GetCount()));
  const auto It = ReadingIterator(*this);
  while (It->HasNext()) {
    const TTesselObject* Item = It->Next();
    if (Item == nullptr) {
      continue;
    }
    if (!Item->Is<TTesselPersistent>()) {
      throw EInvalidCast(SInvalidCast);
    }
    Items.push_back(static_cast<const TTesselPersistent*>(Item));
  }
  return Items;
}

void TTesselAbstractCollection::WriteItems(
    TTesselObjectWriter& AWriter, const std::vector<const TTesselPersistent*>& AItems) const {
  TTesselPersistent::WriteProperties(AWriter);
  // The number written is that of the filtered items, not GetCount(). ReadProperties reads the
  // same sequence back: the inherited properties, the count, then one object per count.
  AWriter.WriteLongInt(static_cast<std::int32_t>(AItems.size()));
  for (const TTesselPersistent* Item : AItems) {
    AWriter.WriteObject(Item);
  }
}

void TTesselAbstractCollection::WriteProperties(TTesselObjectWriter& AWriter) const {
  WriteItems(AWriter, WritableItems());
}

void TTesselAbstractCollection::ReadProperties(TTesselObjectReader& AReader) {
  // The old items go before the properties are read. Those can change ItemOwner, and the old items
  // must be freed, or left alone, by the flag they were held under. A Sorted flag read next also
  // meets an empty list, so the items are placed by Add as they arrive.
  Clear();
  // Objects refused in an earlier read are freed here, as that stream no longer refers to them.
  FRefused.reset();
  TTesselPersistent::ReadProperties(AReader);
  const std::int32_t N = AReader.ReadLongInt();
  // A negative count is treated as an empty collection.
  if (N <= 0) {
    return;
  }
  // Every object takes at least its four identity bytes.
  AReader.Reader().CheckAvailable(std::int64_t{N} * 4);
  const TTesselClass& Expected = ItemClass();
  for (std::int32_t I = 0; I < N; ++I) {
    if (!FItemOwner) {
      // The result of Add is ignored because a refused reference has another owner, and nothing
      // needs to be kept or freed here.
      Add(AReader.ReadReference(Expected));
      continue;
    }
    std::unique_ptr<TTesselPersistent> Item = AReader.ReadObject(Expected);
    bool Added = false;
    // A refused object is not freed here: the reader can still hand it, or
    // what it holds, to later references of the stream.
    auto KeepAside = [&] {
      if (!FRefused) {
        FRefused = std::make_unique<std::vector<std::unique_ptr<TTesselPersistent>>>();
      }
      FRefused->push_back(std::move(Item));
    };
    try {
      // Add gets only the plain pointer while Item still owns the object. Ownership passes to the
      // collection with release() once Add has reported success, so a refusal or an exception
      // leaves exactly one owner.
      Added = Add(Item.get());
    } catch (...) {
      KeepAside();
      throw;
    }
    if (Added) {
      Item.release();
    } else if (Item != nullptr) {
      KeepAside();
    }
  }
}

// --- List --------------------------------------------------------------------------------------

void TTesselAbstractList::SetSorted(bool AValue) {
  if (AValue == FSorted) {
    return;
  }
  // A list already in order stays as it is: the sort would swap equal items,
  // and a document read back would then differ from the one written.
  if (AValue && !IsInOrder()) {
    Sort();
  }
  // The flag is set after the sort has finished. If a compare handler raises during the sort, the
  // list does not claim an order it lacks.
  FSorted = AValue;
}

bool TTesselAbstractList::IsInOrder() const {
  // Comparing neighbours is enough when the comparison is transitive. Equal neighbours count as
  // ordered, and a list of zero or one item never enters the loop.
  for (std::int32_t I = 1; I < GetCount(); ++I) {
    if (CompareItems(GetItem(I - 1), GetItem(I)) > 0) {
      return false;
    }
  }
  return true;
}

TTesselObject* TTesselAbstractList::First() const {
  return GetCount() == 0 ? nullptr : GetItem(0);
}

TTesselObject* TTesselAbstractList::Last() const {
  const std::int32_t N = GetCount();
  return N == 0 ? nullptr : GetItem(N - 1);
}

bool TTesselAbstractList::Add(TTesselObject* AnItem) {
  std::int32_t Index = 0;
  return Add(AnItem, Index);
}

bool TTesselAbstractList::Add(TTesselObject* AnItem, std::int32_t& Index) {
  // An unsorted list appends without any search, so the Duplicates policy has no effect on it. In
  // a sorted list the policy is asked only when the search met an equal item; with dupAccept the
  // new item goes in front of its equals.
  if (!FSorted) {
    Index = GetCount();
  } else if (FindInsertIndex(AnItem, Index)) {
    switch (FDuplicates) {
    case TDuplicates::dupIgnore:
      return false;
    case TDuplicates::dupError:
      throw ETesselCollectionError(SDuplicateItem);
    case TDuplicates::dupAccept:
      break;
    }
  }
  Insert(Index, AnItem);
  return true;
}

std::unique_ptr<TTesselObject> TTesselAbstractList::Extract(std::int32_t Index) {
  // The test comes before Delete, so a refused call leaves the list unchanged.
  if (!GetItemOwner()) {
    throw ETesselCollectionError(SIllegalCall);
  }
  return std::unique_ptr<TTesselObject>(Delete(Index, false));
}

std::int32_t TTesselAbstractList::IndexOf(TTesselObject* AnItem) const {
  // The iterator keeps its place between items. Fetching by index instead would make a linked list
  // walk its chain again for each position.
  const auto It = ReadingIterator(*this);
  for (std::int32_t I = 0; It->HasNext(); ++I) {
    if (ItemsMatch(AnItem, It->Next())) {
      return I;
    }
  }
  return -1;
}

std::int32_t TTesselAbstractList::LastIndexOf(TTesselObject* AnItem) const {
  const auto It = const_cast<TTesselAbstractList*>(this)->CreateListIterator(GetCount());
  while (It->HasPrevious()) {
    if (ItemsMatch(AnItem, It->Previous())) {
      // Previous has just stepped back over the match, so the cursor's next index is the index of
      // the matching item.
      return It->NextIndex();
    }
  }
  return -1;
}

void TTesselAbstractList::Exchange(std::int32_t FirstIndex, std::int32_t SecondIndex) {
  if (FirstIndex == SecondIndex) {
    return;
  }
  // Both items are read first, so a bad index raises before anything changes. Each Delete is
  // followed by an Insert at the same index, which keeps the other index valid: with A, B, C and
  // indexes 0 and 2 the list passes through C, B, C and ends as C, B, A.
  TTesselObject* FirstItem = GetItem(FirstIndex);
  TTesselObject* SecondItem = GetItem(SecondIndex);
  Delete(FirstIndex, false);
  Insert(FirstIndex, SecondItem);
  Delete(SecondIndex, false);
  Insert(SecondIndex, FirstItem);
}

bool TTesselAbstractList::InsertAll(std::int32_t Index, TTesselAbstractCollection* OtherItems) {
  if (OtherItems == nullptr) {
    return false;
  }
  bool Changed = false;
  for (TTesselObject* Item : ItemsOf(*OtherItems)) {
    Insert(Index++, Item);
    Changed = true;
  }
  return Changed;
}

void TTesselAbstractList::Move(std::int32_t CurIndex, std::int32_t NewIndex) {
  const std::int32_t N = GetCount();
  // The count is taken before this removal, so NewIndex equal to the old count means the end. In
  // A, B, C, Move(0, 2) leaves B, C and inserts A at 2, giving B, C, A. Move(0, 3) goes through
  // Add instead, which may sort the item in or refuse it as a duplicate.
  TTesselObject* Item = Delete(CurIndex, false);
  // The item goes back to where it was when it cannot be placed, so a move
  // never drops it.
  try {
    bool Placed = true;
    if (NewIndex == N) {
      Placed = Add(Item);
    } else {
      Insert(NewIndex, Item);
    }
    if (!Placed) {
      Insert(CurIndex, Item);
    }
  } catch (...) {
    Insert(CurIndex, Item);
    throw;
  }
}

namespace {

// The quicksort over [0, ACount - 1], reading items, comparing and exchanging
// through AList (the list's own operations, or its block where it has one).
// The recursion runs on a stack of pending right-hand ranges of our own: the
// same steps in the same order, but a bad partition sequence cannot exhaust
// the call stack.
template <class TAccess> void QuickSort(TAccess& AList, std::int32_t ACount) {
  // Both bounds are inclusive.
  struct TRange {
    std::int32_t L, R;
  };
  std::vector<TRange> Pending;
  Pending.push_back({0, ACount - 1});
  while (!Pending.empty()) {
    std::int32_t L = Pending.back().L;
    std::int32_t R = Pending.back().R;
    Pending.pop_back();
    for (;;) {
      std::int32_t I = L;
      std::int32_t J = R;
      // P is a position, not a saved item, so it must follow the pivot when an exchange moves it.
      // For 3, 1, 2 the pivot is the 1 at index 1; the scans stop at 0 and 1, the exchange gives
      // 1, 3, 2 and P becomes 0. The range 1 to 2 is then sorted to 1, 2, 3.
      std::int32_t P = (L + R) >> 1; // the pivot is re-read at P every time
      do {
        // Both scans stop at items equal to the pivot. The pivot thus halts them inside the range,
        // but equal items can be exchanged, so the sort does not keep their relative order.
        while (AList.Compare(AList.Item(I), AList.Item(P)) < 0) {
          ++I;
        }
        while (AList.Compare(AList.Item(J), AList.Item(P)) > 0) {
          --J;
        }
        if (I <= J) {
          AList.Exchange(I, J);
          if (P == I) {
            P = J;
          } else if (P == J) {
            P = I;
          }
          ++I;
          --J;
        }
      } while (I <= J);
      if (L < J) {
        // Sort (L, J) first, then go on with (I, R) as the loop would.
        if (I < R) {
          Pending.push_back({I, R});
        }
        R = J;
        continue;
      }
      L = I;
      if (I >= R) {
        break;
      }
    }
  }
}

// What the quicksort reads, compares and exchanges through.
template <class FItem, class FCompare, class FExchange> struct TSortAccess {
  FItem Item;
  FCompare Compare;
  FExchange Exchange;
};
// Clang 14 deduces no template arguments for aggregates.
template <class FItem, class FCompare, class FExchange>
TSortAccess(FItem, FCompare, FExchange) -> TSortAccess<FItem, FCompare, FExchange>;

} // namespace

void TTesselAbstractList::Sort() {
  const std::int32_t N = GetCount();
  // QuickSort reads items before it tests its range, so an empty list must not reach it.
  if (N <= 1) {
    return;
  }
  auto ListCompare = [this](TTesselObject* A, TTesselObject* B) {
    return CompareItems(A, B);
  };
  TTesselArrayList* const Array = SortArray();
  if (Array == nullptr) {
    // Without a block each access goes through GetItem and Exchange. In a linked list that is a
    // walk of up to half the chain per access.
    TSortAccess Access{[this](std::int32_t I) { return GetItem(I); }, ListCompare,
                       [this](std::int32_t I, std::int32_t J) {
                         Exchange(I, J);
                       }};
    QuickSort(Access, N);
    return;
  }
  // The array list's block, indexed and swapped as its GetItem and Exchange
  // do; an index outside the list still goes to them for their error. The
  // block is read afresh at every access, so a compare handler that changes
  // the list cannot leave the sort on a released block.
  auto Item = [Array](std::int32_t I) {
    return I >= 0 && I < Array->FCount ? Array->FItems[static_cast<std::size_t>(I)]
                                       : Array->GetItem(I);
  };
  auto Swap = [Array](std::int32_t I, std::int32_t J) {
    if (I >= 0 && J >= 0 && I < Array->FCount && J < Array->FCount) {
      std::swap(Array->FItems[static_cast<std::size_t>(I)],
                Array->FItems[static_cast<std::size_t>(J)]);
    } else {
      Array->Exchange(I, J);
    }
  };
  // A list of exactly this class compares as the base CompareItems does,
  // without the call through the class.
  if (typeid(*this) == typeid(TTesselArrayList) && !FOnCompare) {
    auto Compare = [](TTesselObject* A, TTesselObject* B) {
      if (A == nullptr || B == nullptr) {
        return (A != nullptr ? 1 : 0) - (B != nullptr ? 1 : 0);
      }
      return A->Compare(B);
    };
    TSortAccess Access{Item, Compare, Swap};
    QuickSort(Access, N);
  } else {
    TSortAccess Access{Item, ListCompare, Swap};
    QuickSort(Access, N);
  }
}

std::int32_t TTesselAbstractList::CompareItems(TTesselObject* AnItem1,
                                               TTesselObject* AnItem2) const {
  if (FOnCompare) {
    // Starting from 0 means that a handler which sets no result declares the two items equal. The
    // handler also receives nil items, since the nil rule below applies only without one.
    std::int32_t Result = 0;
    FOnCompare(const_cast<TTesselAbstractList*>(this), AnItem1, AnItem2, Result);
    return Result;
  }
  if (AnItem1 == nullptr || AnItem2 == nullptr) {
    return (AnItem1 != nullptr ? 1 : 0) - (AnItem2 != nullptr ? 1 : 0);
  }
  return AnItem1->Compare(AnItem2);
}

// Relies on the list being in CompareItems order. On an equal item dupAccept searches on to the
// left, and the other policies stop there. In 1, 3, 3, 5 a new 3 meets index 1 first; the search
// then tries index 0, finds 1 smaller and ends with Index 1, the first of the equals. Without a
// match Index is the first larger item, or the count.
bool TTesselAbstractList::FindInsertIndex(TTesselObject* AnItem, std::int32_t& Index) const {
  std::int32_t Lo = 0;
  std::int32_t Hi = GetCount() - 1;
  bool Found = false;
  while (Lo <= Hi) {
    const std::int32_t Mid = (Lo + Hi) >> 1;
    const std::int32_t C = CompareItems(GetItem(Mid), AnItem);
    if (C < 0) {
      Lo = Mid + 1;
    } else {
      Hi = Mid - 1;
      if (C == 0) {
        Found = true;
        // Hi is already Mid - 1, so Lo = Mid ends the loop and leaves Index on the equal item.
        if (FDuplicates != TDuplicates::dupAccept) {
          Lo = Mid;
        }
      }
    }
  }
  Index = Lo;
  return Found;
}

std::unique_ptr<TTesselAbstractIterator> TTesselAbstractList::CreateIterator() {
  return CreateListIterator(0);
}

std::unique_ptr<TTesselAbstractListIterator>
TTesselAbstractList::CreateListIterator(std::int32_t Index) {
  return std::make_unique<TTesselListIterator>(*this, Index);
}

void TTesselAbstractList::Assign(const TTesselObject* AnObject) {
  if (AnObject == this) {
    return;
  }
  if (AnObject == nullptr || !AnObject->Is<TTesselAbstractList>()) {
    TTesselAbstractCollection::Assign(AnObject); // raises the assign error
    return;
  }
  auto& Source =
      const_cast<TTesselAbstractList&>(static_cast<const TTesselAbstractList&>(*AnObject));
  // The copies go into a temporary list that owns them until they are all
  // made; only then does it trade contents with this list.
  std::unique_ptr<TTesselAbstractList> Temp = CreateEmptyList();
  // Owning the copies lets the temporary free them if a later Create, Assign or Add raises, before
  // this list has been touched.
  Temp->SetItemOwner(true);
  Temp->FDuplicates = FDuplicates;
  Temp->FSorted = FSorted;
  // The temporary sorts by this list's rules, including its handler and any CompareItems override.
  // Capturing this is sound because the temporary dies within Assign, and SwapItems trades items,
  // not handlers.
  Temp->FOnCompare = [this](TTesselAbstractList*, TTesselObject* AnItem1, TTesselObject* AnItem2,
                            std::int32_t& CompareResult) {
    CompareResult = CompareItems(AnItem1, AnItem2);
  };
  const auto It = Source.CreateIterator();
  while (It->HasNext()) {
    const TTesselObject* Item = It->Next();
    std::unique_ptr<TTesselObject> Copy;
    if (Item != nullptr) {
      Copy = Item->ClassType().Create();
      Copy->Assign(Item);
    }
    // A copy refused as a duplicate stays with Copy and is freed at the end of the pass. Nil items
    // are added as nil.
    if (Temp->Add(Copy.get())) {
      Copy.release();
    }
  }
  SwapItems(*Temp);
  // The old items leave with the temporary, freed as Clear() would free them.
  Temp->SetItemOwner(GetItemOwner());
}

void TTesselAbstractList::SwapItems(TTesselAbstractList& AOther) {
  std::vector<TTesselObject*> Mine;
  std::vector<TTesselObject*> Theirs;
  // Both vectors get their full size before the first Delete, so no allocation for them can fail
  // once items have left their lists.
  Mine.reserve(static_cast<std::size_t>(GetCount()));
  Theirs.reserve(static_cast<std::size_t>(AOther.GetCount()));
  while (GetCount() > 0) {
    // Taking from the end spares an array list from shifting its items. A, B, C is collected as C,
    // B, A, and the reverse walks below restore the order. Insert is used rather than Add so that
    // neither sorting nor the duplicates policy can alter the contents.
    Mine.push_back(Delete(GetCount() - 1, false));
  }
  while (AOther.GetCount() > 0) {
    Theirs.push_back(AOther.Delete(AOther.GetCount() - 1, false));
  }
  for (auto P = Theirs.rbegin(); P != Theirs.rend(); ++P) {
    Insert(GetCount(), *P);
  }
  for (auto P = Mine.rbegin(); P != Mine.rend(); ++P) {
    AOther.Insert(AOther.GetCount(), *P);
  }
}

std::unique_ptr<TTesselAbstractList> TTesselAbstractList::CreateEmptyList() const {
  // An abstract class cannot be instantiated, so an array list stands in, and SwapItems then has
  // to cope with two different kinds of list.
  if (ClassType().IsAbstract()) {
    return std::make_unique<TTesselArrayList>();
  }
  return std::unique_ptr<TTesselAbstractList>(
      static_cast<TTesselAbstractList*>(ClassType().Create().release()));
}

// --- Sequenced list ----------------------------------------------------------------------------

TTesselObject* TTesselAbstractSequencedList::GetItem(std::int32_t Index) const {
  // The cursor is placed before the item at Index and Next returns it. In the linked list an Index
  // equal to the count passes the iterator's range test, and Next then raises SElementNotFound.
  return const_cast<TTesselAbstractSequencedList*>(this)->CreateListIterator(Index)->Next();
}

TTesselObject* TTesselAbstractSequencedList::Delete(std::int32_t Index, bool FreeObject) {
  const auto It = CreateListIterator(Index);
  // Remove acts on the item last returned, so the iterator has to step over it first.
  It->Next();
  return It->Remove(FreeObject);
}

void TTesselAbstractSequencedList::Insert(std::int32_t Index, TTesselObject* AnItem) {
  CreateListIterator(Index)->Add(AnItem);
}

// --- Array list --------------------------------------------------------------------------------

TTesselArrayList::~TTesselArrayList() {
  TTesselArrayList::Clear(GetItemOwner());
}

void TTesselArrayList::IndexError(std::int32_t Index) {
  throw ETesselCollectionError(SListIndexError, {Index});
}

void TTesselArrayList::SetCapacity(std::int32_t ACapacity) {
  if (ACapacity < FCount || ACapacity > MaxListSize) {
    throw ETesselCollectionError(SListCapacityError, {ACapacity});
  }
  if (ACapacity == FCapacity) {
    return;
  }
  std::unique_ptr<TTesselObject*[]> Block;
  if (ACapacity > 0) {
    // The new slots are left uninitialised. Only slots below FCount are read, and Insert fills a
    // slot before counting it. The old block is replaced only after the copy, so a failed
    // allocation leaves the list intact.
    Block = std::make_unique_for_overwrite<TTesselObject*[]>(static_cast<std::size_t>(ACapacity));
    if (FCount > 0) {
      std::memcpy(Block.get(), FItems.get(),
                  sizeof(TTesselObject*) * static_cast<std::size_t>(FCount));
    }
  }
  FItems = std::move(Block);
  FCapacity = ACapacity;
}

void TTesselArrayList::Grow() {
  // From an empty list the capacity goes 4, 8, 12, 28, 44, 60, 76, then grows by a quarter, to 95.
  // Larger lists thus reallocate less often per item added.
  std::int32_t Delta = 4;
  if (FCapacity > 64) {
    Delta = FCapacity / 4;
  } else if (FCapacity > 8) {
    Delta = 16;
  }
  SetCapacity(FCapacity + Delta);
}

void TTesselArrayList::Clear(bool FreeObjects) {
  // Going down from the last index means that Delete has nothing to shift.
  for (std::int32_t I = FCount - 1; I >= 0; --I) {
    Delete(I, FreeObjects);
  }
  SetCapacity(0);
}

TTesselObject* TTesselArrayList::Remove(TTesselObject* AnItem, bool FreeObject) {
  const std::int32_t Index = IndexOf(AnItem);
  return Index == -1 ? nullptr : Delete(Index, FreeObject);
}

TTesselObject* TTesselArrayList::GetItem(std::int32_t Index) const {
  if (Index < 0 || Index >= FCount) {
    IndexError(Index);
  }
  return FItems[static_cast<std::size_t>(Index)];
}

void TTesselArrayList::SetItem(std::int32_t Index, TTesselObject* AnItem) {
  if (Index < 0 || Index >= FCount) {
    IndexError(Index);
  }
  FItems[static_cast<std::size_t>(Index)] = AnItem;
}

TTesselObject* TTesselArrayList::Delete(std::int32_t Index, bool FreeObject) {
  if (Index < 0 || Index >= FCount) {
    IndexError(Index);
  }
  TTesselObject*& Slot = FItems[static_cast<std::size_t>(Index)];
  TTesselObject* Item = Slot;
  // The slot is emptied before the item is freed, so code run by the item's destructor that reads
  // this position finds nil, not a half-destroyed object.
  Slot = nullptr;
  if (Item != nullptr && FreeObject) {
    delete Item;
    Item = nullptr;
  }
  --FCount;
  if (Index < FCount) {
    // FCount is already reduced here. Deleting index 1 of five items makes it 4 and moves the
    // three references from 2 to 4 down by one. The ranges overlap, hence memmove.
    std::memmove(&FItems[static_cast<std::size_t>(Index)],
                 &FItems[static_cast<std::size_t>(Index) + 1],
                 sizeof(TTesselObject*) * static_cast<std::size_t>(FCount - Index));
  }
  return Item;
}

void TTesselArrayList::Exchange(std::int32_t FirstIndex, std::int32_t SecondIndex) {
  if (FirstIndex < 0 || FirstIndex >= FCount) {
    IndexError(FirstIndex);
  }
  if (SecondIndex < 0 || SecondIndex >= FCount) {
    IndexError(SecondIndex);
  }
  std::swap(FItems[static_cast<std::size_t>(FirstIndex)],
            FItems[static_cast<std::size_t>(SecondIndex)]);
}

void TTesselArrayList::Insert(std::int32_t Index, TTesselObject* AnItem) {
  if (Index < 0 || Index > FCount) {
    IndexError(Index);
  }
  // Room is made before the shift, because the shift writes to slot FCount.
  if (FCount == FCapacity) {
    Grow();
  }
  if (Index < FCount) {
    std::memmove(&FItems[static_cast<std::size_t>(Index) + 1],
                 &FItems[static_cast<std::size_t>(Index)],
                 sizeof(TTesselObject*) * static_cast<std::size_t>(FCount - Index));
  }
  FItems[static_cast<std::size_t>(Index)] = AnItem;
  ++FCount;
}

TTesselArrayList* TTesselArrayList::SortArray() {
  return this;
}

void TTesselArrayList::SwapItems(TTesselAbstractList& AOther) {
  auto* Other = dynamic_cast<TTesselArrayList*>(&AOther);
  if (Other == nullptr) {
    TTesselAbstractList::SwapItems(AOther);
    return;
  }
  // Only the store changes hands; ownership, sorting, duplicates and the compare handler stay with
  // each list.
  std::swap(FItems, Other->FItems);
  std::swap(FCount, Other->FCount);
  std::swap(FCapacity, Other->FCapacity);
}

// --- Linked list -------------------------------------------------------------------------------

TTesselLinkedList::TTesselLinkedList() : TTesselLinkedList(true) {}

TTesselLinkedList::TTesselLinkedList(bool IsItemOwner)
    : TTesselAbstractSequencedList(IsItemOwner), FHeader(std::make_unique<TTesselListNode>()) {
  // An empty list is a sentinel linked to itself. Since no link in the chain is ever null, adding
  // and removing need no special case for the ends.
  FHeader->Next = FHeader.get();
  FHeader->Prev = FHeader.get();
}

TTesselLinkedList::~TTesselLinkedList() {
  // The chain is walked directly: no iterator is needed to take it apart.
  const bool FreeObjects = GetItemOwner();
  TTesselListNode* Node = FHeader->Next;
  while (Node != FHeader.get()) {
    // Each node is unlinked and uncounted before its item is freed, so the chain is consistent
    // whenever an item's destructor runs. FHeader owns just the sentinel; the other nodes are
    // plain pointers and have to be deleted here.
    TTesselListNode* Following = Node->Next;
    FHeader->Next = Following;
    Following->Prev = FHeader.get();
    --FCount;
    if (FreeObjects) {
      delete Node->Data;
    }
    delete Node;
    Node = Following;
  }
}

std::unique_ptr<TTesselAbstractListIterator>
TTesselLinkedList::CreateListIterator(std::int32_t Index) {
  return std::make_unique<TTesselLinkedListIterator>(*this, Index);
}

void TTesselLinkedList::SwapItems(TTesselAbstractList& AOther) {
  auto* Other = dynamic_cast<TTesselLinkedList*>(&AOther);
  if (Other == nullptr) {
    TTesselAbstractList::SwapItems(AOther);
    return;
  }
  // The end nodes of a chain point to its sentinel, so the sentinel must travel with them. It
  // lives on the heap, which lets an exchange of the two pointers move a whole chain without
  // touching a node.
  std::swap(FHeader, Other->FHeader);
  std::swap(FCount, Other->FCount);
}

TTesselLinkedListIterator::TTesselLinkedListIterator(TTesselLinkedList& ALinkedList,
                                                     std::int32_t Index)
    : FLinkedList(&ALinkedList), FLastReturnedNode(ALinkedList.FHeader.get()),
      FNextNode(ALinkedList.FHeader.get()) {
  const std::int32_t N = ALinkedList.FCount;
  if (Index < 0 || Index > N) {
    throw ETesselCollectionError(SListIndexError, {Index});
  }
  // With ten items, index 3 is reached by three steps forward from the first node, and index 8 by
  // two steps back from the sentinel, which stands for position 10. An Index equal to the count
  // takes no step and leaves the cursor on the sentinel.
  if (Index < N / 2) {
    FNextNode = FNextNode->Next;
    FNextIndex = 0;
    while (FNextIndex < Index) {
      FNextNode = FNextNode->Next;
      ++FNextIndex;
    }
  } else {
    FNextIndex = N;
    while (FNextIndex > Index) {
      FNextNode = FNextNode->Prev;
      --FNextIndex;
    }
  }
}

bool TTesselLinkedListIterator::HasNext() {
  return FNextIndex < FLinkedList->FCount;
}

TTesselObject* TTesselLinkedListIterator::Next() {
  if (FNextIndex >= FLinkedList->FCount) {
    throw ETesselCollectionError(SElementNotFound);
  }
  FLastReturnedNode = FNextNode;
  FNextNode = FNextNode->Next;
  ++FNextIndex;
  return FLastReturnedNode->Data;
}

TTesselObject* TTesselLinkedListIterator::Previous() {
  if (FNextIndex == 0) {
    throw ETesselCollectionError(SElementNotFound);
  }
  FNextNode = FNextNode->Prev;
  // Both pointers now name the same node, which is how Remove recognises a step back.
  FLastReturnedNode = FNextNode;
  --FNextIndex;
  return FLastReturnedNode->Data;
}

void TTesselLinkedListIterator::Add(TTesselObject* AnItem) {
  auto Node = std::make_unique<TTesselListNode>();
  Node->Data = AnItem;
  Node->Next = FNextNode;
  // The old predecessor is read here and used once more in the next line, before the last link
  // overwrites it. That last link also takes the node out of its owning pointer, after which
  // nothing can raise.
  Node->Prev = FNextNode->Prev;
  FNextNode->Prev->Next = Node.get();
  FNextNode->Prev = Node.release();
  ++FLinkedList->FCount;
  ++FNextIndex;
  // Resetting to the sentinel makes a Remove directly after Add raise SIllegalCall, as no item has
  // been returned since.
  FLastReturnedNode = FLinkedList->FHeader.get();
}

TTesselObject* TTesselLinkedListIterator::Remove(bool FreeObject) {
  TTesselListNode* const Header = FLinkedList->FHeader.get();
  if (FLastReturnedNode == Header) {
    throw ETesselCollectionError(SIllegalCall);
  }
  std::unique_ptr<TTesselListNode> Node(FLastReturnedNode);
  Node->Prev->Next = Node->Next;
  Node->Next->Prev = Node->Prev;
  --FLinkedList->FCount;
  // In A, B, C two calls of Next leave index 2 with B last returned; removing B lowers the index
  // to 1 and C stays next. After a Previous over B the cursor is on B itself, so it must leave the
  // node before that is freed, and index 1 already fits C.
  if (Node.get() == FNextNode) {
    FNextNode = Node->Next;
  } else {
    --FNextIndex;
  }
  FLastReturnedNode = Header;
  TTesselObject* Item = Node->Data;
  // The item is freed last, when the chain, the count and this iterator no longer refer to its
  // node.
  if (FreeObject) {
    delete Item;
    Item = nullptr;
  }
  return Item;
}

// --- Registration ------------------------------------------------------------------------------

void RegisterTesselListsClasses() {
  // Only the two instantiable lists are added; the bases still have pure virtual methods.
  ClassRegistry().AddClass(TTesselArrayList::StaticClass());
  ClassRegistry().AddClass(TTesselLinkedList::StaticClass());
}

} // namespace velora
