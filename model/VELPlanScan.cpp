/*
 * Drives the storage's own writing code through a writer that keeps no output and turns its
 * callbacks into visits. Scan reports a node and has it write its properties, which calls back
 * into the three Write methods; these descend into owned objects and lists and report references
 * without following them. One visited set serves the whole walk, so an object met in the tree and
 * again in custody is reported once.
 */
#include "model/VELPlanScan.h"

#include <unordered_set>

namespace velora {

namespace {

// A writer that writes nothing and walks what it is given.
class TScanWriter final : public TTesselDataStructureWriter {
public:
  TScanWriter(TTesselDataStorage& AStorage, const TVELScanObjectVisit& AnObject,
              const TVELScanReferenceVisit& AReference)
      : TTesselDataStructureWriter(&AStorage), FObject(AnObject), FReference(AReference) {}

  void Scan(const TTesselDataAbstractObject& ANode) {
    if (!FVisited.insert(&ANode).second) {
      return;
    }
    if (FObject) {
      FObject(ANode);
    }
    const TTesselDataAbstractObject* const Outer = FCurrent;
    // Kept so that a reference written by this node is reported with it as holder. The outer node
    // is put back afterwards, since writing a nested object moves FCurrent.
    FCurrent = &ANode;
    ANode.WriteProperties(*this);
    FCurrent = Outer;
  }

  void WriteDataList(UStringView TagName, const TTesselDataList& AList) override {
    // Tested before Scan, which returns nothing to tell a repeated list from a new one; without it
    // a second meeting would report the list's references again.
    if (FVisited.count(&AList) != 0) {
      return;
    }
    Scan(AList);
    const TTesselDataAbstractObject* const Outer = FCurrent;
    FCurrent = &AList;
    for (std::int32_t I = 0; I < AList.Count(); ++I) {
      // The raw entry: a typed GetItem would reach the item to check its class.
      const TTesselDataObject* const Item = AList.TTesselDataList::GetItem(I);
      if (AList.ItemOwner()) {
        Scan(*Item);
      } else if (FReference) {
        FReference(TVELScannedReference{&AList, TagName, Item, &AList.ItemDataClass()});
      }
    }
    FCurrent = Outer;
  }
  void WriteDataObject(UStringView, const TTesselDataObject* AnObject) override {
    if (AnObject != nullptr) {
      Scan(*AnObject);
    }
  }
  void WriteDataObjectRef(UStringView TagName, const TTesselDataObject* AnObject) override {
    if (AnObject != nullptr && FReference) {
      FReference(TVELScannedReference{FCurrent, TagName, AnObject, nullptr});
    }
  }

private:
  const TVELScanObjectVisit& FObject;
  const TVELScanReferenceVisit& FReference;
  std::unordered_set<const TTesselDataAbstractObject*> FVisited;
  const TTesselDataAbstractObject* FCurrent = nullptr;
};

} // namespace

void ScanDataStorage(const TTesselDataStorage& AStorage, const TVELScanObjectVisit& AnObject,
                     const TVELScanReferenceVisit& AReference) {
  // The cast serves the base class, which takes a mutable storage. The scanner keeps references to
  // the two visitors, so it must not outlive this call.
  TScanWriter Scanner(const_cast<TTesselDataStorage&>(AStorage), AnObject, AReference);
  Scanner.Scan(AStorage);
  AStorage.ForEachHeldObject(
      [&Scanner](const TTesselDataAbstractObject* AHeld) { Scanner.Scan(*AHeld); });
}

} // namespace velora
