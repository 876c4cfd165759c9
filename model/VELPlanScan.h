// A walk over everything a storage holds, as its stored form sees it: the
// storage, every object and list it owns down the tree, and the objects in
// its custody, each once; and every reference any of them holds (a single
// reference or an item of a list of references).
//
// The walk drives each object's DefineDataProperties through a writer that
// writes nothing, so it follows exactly what is stored and needs no list of
// classes. A referenced object is reported as the pointer the holder keeps
// and is never touched, so a walk can find references to freed objects.
#pragma once

#include "dataobjects/TesselDataStorage.h"

#include <functional>

namespace velora {

struct TVELScannedReference {
  // The object or list that holds the reference.
  const TTesselDataAbstractObject* Holder;
  // The tag of the reference, or of the list that holds it.
  UStringView Tag;
  // The object referred to, as the holder keeps it (not reached by the walk).
  const TTesselDataObject* Target;
  // For an item of a list of references, the class the list's items must
  // be of; nil for a single reference.
  const TTesselDataClass* ItemClass;
};

using TVELScanObjectVisit = std::function<void(const TTesselDataAbstractObject&)>;
using TVELScanReferenceVisit = std::function<void(const TVELScannedReference&)>;

// Visits every owned node (AnObject, may be nil) and every reference
// (AReference, may be nil) of the storage. The visitors must not change the
// storage.
void ScanDataStorage(const TTesselDataStorage& AStorage, const TVELScanObjectVisit& AnObject,
                     const TVELScanReferenceVisit& AReference);

} // namespace velora
