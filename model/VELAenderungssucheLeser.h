// The item access of the walks over a plan's Aenderungen and Zuweisungen,
// which every timetable request runs per lesson: an item of a kind the list
// already gave is taken as it is; any other goes through the list's own
// GetItem, which raises EInvalidCast for what the list may not give. The walk
// thus sees what GetItem gives, and fails where GetItem fails.
#pragma once

#include "model/VELAenderung.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace velora {

// A class test answered once per dynamic type: the plan's changes and
// assignments are walked by the thousand at every page request, and a list
// holds a handful of kinds. The last kinds are kept, the one found last is
// tried first; a test must depend on the item's type alone. TAnswer is what
// the test gives (a class test's bool, or a set of kinds).
template <class TAnswer> class TVELTypeMemo {
public:
  template <class TTest> TAnswer Answer(const std::type_info& AType, TTest&& ATest) {
    if (FKinds[FLast].Type == &AType) {
      return FKinds[FLast].Answer;
    }
    for (std::size_t I = 0; I < FKinds.size(); ++I) {
      if (FKinds[I].Type == &AType) {
        FLast = I;
        return FKinds[I].Answer;
      }
    }
    const TAnswer Result = ATest();
    FKinds[FNext] = {&AType, Result};
    FLast = FNext;
    FNext = (FNext + 1) % FKinds.size();
    return Result;
  }

private:
  struct TKind {
    const std::type_info* Type = nullptr;
    TAnswer Answer{};
  };
  std::array<TKind, 8> FKinds{};
  std::size_t FLast = 0;
  std::size_t FNext = 0;
};

using TVELKindMemo = TVELTypeMemo<bool>;

template <class TList> class TVELAenderungsLeser {
public:
  using TItem = std::remove_pointer_t<decltype(std::declval<const TList&>().GetItem(0))>;

  explicit TVELAenderungsLeser(const TList& AList) noexcept : FList(AList) {}

  TItem* Get(std::int32_t Index) {
    TTesselDataObject* const Item = FList.TTesselDataList::GetItem(Index);
    if (Item != nullptr && &typeid(*Item) == FKnown) {
      return static_cast<TItem*>(Item);
    }
    // The list's GetItem as it is bound: a list of changes held as a list of
    // changes may still be one of assignments.
    TItem* const Result = FList.GetItem(Index);
    FKnown = Result != nullptr ? &typeid(*Result) : nullptr;
    return Result;
  }

private:
  const TList& FList;
  const std::type_info* FKnown = nullptr;
};

using TVELZuweisungsLeser = TVELAenderungsLeser<TVELZuweisungsliste>;

} // namespace velora
