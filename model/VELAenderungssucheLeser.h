// The item access of the walks over a plan's Aenderungen and Zuweisungen,
// which every timetable request runs per lesson: an item of a kind the list
// already gave is taken as it is; any other goes through the list's own
// GetItem, which raises EInvalidCast for what the list may not give. The walk
// thus sees what GetItem gives, and fails where GetItem fails.
#pragma once

#include "model/VELAenderung.h"

#include <cstdint>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace velora {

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
