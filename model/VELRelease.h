// Releases of references: when an object of a plan is freed, what points to
// it lets go first (a reference is set to nil through its setter, a list
// loses the object, a dependent object is deleted), so that nothing of the
// plan is left pointing at a freed object.
//
// The releases of the master classes, key entries and time frames live
// here, where the whole plan is known; each class's ReleaseReferences (called
// first by its FreeProperties) is defined in VELRelease.cpp.
//
// Every step goes through setters and journaled list operations, like any
// edit. A release that a list operation's body causes (an owning list frees
// an item it deletes) runs inside that operation, where nothing is
// journaled: the same cascade runs on each side when the deletion is played
// back. While the plan is being cleared (dssClearing) nothing is released,
// since everything goes at once.
#pragma once

#include "model/VELDataObjects.h"

#include <cstdint>

namespace velora {

class TVELPlan;

// The plan whose objects must let go of AnObject: its storage when that is a
// plan that is not being cleared, else nil.
TVELPlan* ReleasingPlan(const TTesselDataAbstractObject& AnObject) noexcept;

// What every master object releases before the releases of its own class:
// the calendar's entries and tasks let go of it, it leaves the object lists
// of every change, and every molecule.
void ReleaseStammobjektReferences(TVELStammobjekt& AnObject);

// The object leaves the object lists of every assignment of the plan.
void ReleaseZuweisungen(const TVELPlan& APlan, const TVELStammobjekt& AnObject);

// Takes every occurrence of AnItem out of the list (journaled), in index
// order; an index advances only past an item that stays.
void RemoveFromList(TTesselDataList& AList, const TTesselDataObject* AnItem);

// Deletes, from the last index to the first, every item for which APredicate
// holds (journaled; an owning list frees it).
template <class TPredicate> void DeleteItemsWhere(TTesselDataList& AList, TPredicate APredicate) {
  for (std::int32_t I = AList.Count() - 1; I >= 0; --I) {
    if (I < AList.Count() && APredicate(AList.GetItem(I))) {
      AList.Delete(I);
    }
  }
}

} // namespace velora
