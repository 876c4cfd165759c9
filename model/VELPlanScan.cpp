#include "model/VELPlanScan.h"

#include <unordered_set>

namespace velora {

namespace {

// A writer that writes nothing and walks what it is given.
class TScanWriter final : public TTesselDataObjectWriter {
public:
  TScanWriter(TTesselDataStorage& AStorage, const TVELScanObjectVisit& AnObject,
              const TVELScanReferenceVisit& AReference)
      : TTesselDataObjectWriter(&AStorage, true), FObject(AnObject), FReference(AReference) {}

  void Scan(const TTesselDataAbstractObject& ANode) {
    if (!FVisited.insert(&ANode).second) {
      return;
    }
    if (FObject) {
      FObject(ANode);
    }
    const TTesselDataAbstractObject* const Outer = FCurrent;
    FCurrent = &ANode;
    ANode.WriteProperties(*this);
    FCurrent = Outer;
  }

  void WriteDataList(UStringView TagName, const TTesselDataList& AList) override {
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

  void WriteBoolean(UStringView, bool) override {}
  void WriteBoolean(UStringView, bool, bool) override {}
  void WriteByte(UStringView, std::uint8_t) override {}
  void WriteByte(UStringView, std::uint8_t, std::uint8_t) override {}
  void WriteComp(UStringView, std::int64_t) override {}
  void WriteComp(UStringView, std::int64_t, std::int64_t) override {}
  void WriteCurrency(UStringView, TCurrency) override {}
  void WriteCurrency(UStringView, TCurrency, TCurrency) override {}
  void WriteDateTime(UStringView, TDateTime) override {}
  void WriteDateTime(UStringView, TDateTime, TDateTime) override {}
  void WriteDate(UStringView, TDateTime) override {}
  void WriteDate(UStringView, TDateTime, TDateTime) override {}
  void WriteDouble(UStringView, double) override {}
  void WriteDouble(UStringView, double, double) override {}
  void WriteExtended(UStringView, long double) override {}
  void WriteExtended(UStringView, long double, long double) override {}
  void WriteGuid(UStringView, const TGUID&) override {}
  void WriteGuid(UStringView, const TGUID&, const TGUID&) override {}
  void WriteInt64(UStringView, std::int64_t) override {}
  void WriteInt64(UStringView, std::int64_t, std::int64_t) override {}
  void WriteIntegerArray(UStringView, const TTesselIntegerArray&) override {}
  void WriteLongInt(UStringView, std::int32_t) override {}
  void WriteLongInt(UStringView, std::int32_t, std::int32_t) override {}
  void WriteLongWord(UStringView, std::uint32_t) override {}
  void WriteLongWord(UStringView, std::uint32_t, std::uint32_t) override {}
  void WriteShortInt(UStringView, std::int8_t) override {}
  void WriteShortInt(UStringView, std::int8_t, std::int8_t) override {}
  void WriteLongWordMatrix(UStringView, const TTesselLongWordMatrix&) override {}
  void WriteSingle(UStringView, float) override {}
  void WriteSingle(UStringView, float, float) override {}
  void WriteSmallInt(UStringView, std::int16_t) override {}
  void WriteSmallInt(UStringView, std::int16_t, std::int16_t) override {}
  void WriteString(UStringView, UStringView) override {}
  void WriteString(UStringView, UStringView, UStringView) override {}
  void WriteStringArray(UStringView, const TStrings&) override {}
  void WriteTime(UStringView, TDateTime) override {}
  void WriteTime(UStringView, TDateTime, TDateTime) override {}
  void WriteTimeSpan(UStringView, TTesselTimeSpan) override {}
  void WriteTimeSpan(UStringView, TTesselTimeSpan, TTesselTimeSpan) override {}
  void WriteWord(UStringView, std::uint16_t) override {}
  void WriteWord(UStringView, std::uint16_t, std::uint16_t) override {}
  void WriteVclBrush(UStringView, const TBrush&) override {}
  void WriteVclColor(UStringView, TColor) override {}
  void WriteVclColor(UStringView, TColor, TColor) override {}
  void WriteVclFont(UStringView, const TFont&) override {}
  void WriteVclGraphic(UStringView, const TGraphic*) override {}
  void WriteVclPen(UStringView, const TPen&) override {}

private:
  const TVELScanObjectVisit& FObject;
  const TVELScanReferenceVisit& FReference;
  std::unordered_set<const TTesselDataAbstractObject*> FVisited;
  const TTesselDataAbstractObject* FCurrent = nullptr;
};

} // namespace

void ScanDataStorage(const TTesselDataStorage& AStorage, const TVELScanObjectVisit& AnObject,
                     const TVELScanReferenceVisit& AReference) {
  TScanWriter Scanner(const_cast<TTesselDataStorage&>(AStorage), AnObject, AReference);
  Scanner.Scan(AStorage);
  AStorage.ForEachHeldObject(
      [&Scanner](const TTesselDataAbstractObject* AHeld) { Scanner.Scan(*AHeld); });
}

} // namespace velora
