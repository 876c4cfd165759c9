// The item access of the backward walks over a plan's Zuweisungen, which
// every timetable request runs per lesson: an item of a kind already found to
// be an assignment is taken as it is; any other goes through the list's own
// GetItem, which raises EInvalidCast for what is no assignment. The walk
// thus sees what GetItem gives, and fails where GetItem fails.
#pragma once

#include "model/VELAenderung.h"

#include <cstdint>
#include <typeinfo>

namespace velora {

class TVELZuweisungsLeser {
public:
  explicit TVELZuweisungsLeser(const TVELZuweisungsliste& AList) noexcept : FList(AList) {}

  TVELZuweisung* Get(std::int32_t Index) {
    TTesselDataObject* const Item = FList.TTesselDataList::GetItem(Index);
    if (Item != nullptr && &typeid(*Item) == FKnown) {
      return static_cast<TVELZuweisung*>(Item);
    }
    TVELZuweisung* const Result = FList.GetItem(Index);
    FKnown = Result != nullptr ? &typeid(*Result) : nullptr;
    return Result;
  }

private:
  const TVELZuweisungsliste& FList;
  const std::type_info* FKnown = nullptr;
};

} // namespace velora
