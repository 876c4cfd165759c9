// The storage the data-object benchmarks measure: 100 000 objects of a few
// plain values each, with a reference to the predecessor; a second list
// refers to every tenth object.
#pragma once

#include "dataobjects/TesselDataObjects.h"
#include "dataobjects/TesselDataStorage.h"
#include "foundation/TesselText.h"

namespace velora::bench {

constexpr int ObjectCount = 100000;

class TBenchItem : public TTesselDataObject {
  VELORA_DATA_CLASS(TBenchItem, TTesselDataObject, u"BenchItem", u"Messobjekt")
public:
  UString Name;
  std::int32_t Value = 0;
  double Weight = 0;
  TDateTime Since = 0;
  // A plain pointer that owns nothing: the objects belong to Items, and this only points back at
  // the one made before it. The first object keeps nullptr.
  TBenchItem* Partner = nullptr;

  void DefineDataProperties(TTesselDataProperties& P) override {
    inherited::DefineDataProperties(P);
    P.String(u"Name", Name, u"");
    P.LongInt(u"Value", Value, 0);
    P.Double(u"Weight", Weight, 0);
    P.DateTime(u"Since", Since, 0);
    P.DataObjectRef(u"Partner", Partner);
  }
};

class TBenchStorage : public TTesselDataStorage {
  VELORA_DATA_CLASS(TBenchStorage, TTesselDataStorage, u"BenchStorage", u"Messdaten")
public:
  TTesselDataPtr<TTesselDataList> Items;
  TTesselDataPtr<TTesselDataList> Refs;

  void DefineDataProperties(TTesselDataProperties& P) override {
    inherited::DefineDataProperties(P);
    P.DataList(u"Items", *Items);
    P.DataList(u"Refs", *Refs);
  }

protected:
  void InitProperties() override {
    inherited::InitProperties();
    Items = TTesselDataList::Create(this, true);
    // Made with false where Items is made with true: Items owns its objects, while this list only
    // points at some of them.
    Refs = TTesselDataList::Create(this, false);
  }
  void ResetProperties() override {
    inherited::ResetProperties();
    // The list of references is emptied first, so that it holds no pointer to an object that
    // clearing Items frees.
    Refs->InternalClear();
    Items->InternalClear();
  }
  void FreeProperties() override {
    // The same order as in ResetProperties, references before owners, and both lists go before the
    // base class frees its own part.
    Refs.reset();
    Items.reset();
    inherited::FreeProperties();
  }
};

// The classes registered, and a storage of ObjectCount items.
inline TTesselDataPtr<TBenchStorage> MakeBenchStorage() {
  RegisterTesselDataObjectsClasses();
  DataClassRegistry().AddClass<TBenchItem>();
  RegisterDataStorageClass<TBenchStorage>();
  auto Storage = TBenchStorage::Create();
  TBenchItem* Previous = nullptr;
  for (int I = 0; I < ObjectCount; ++I) {
    TTesselDataPtr<TBenchItem> Item = TBenchItem::Create(Storage.get());
    Item->Name = u"Objekt " + IntToStr(I);
    // Runs from -1000 to 698993 and never meets the property's default of 0, as 1000 is no
    // multiple of 7.
    Item->Value = I * 7 - 1000;
    Item->Weight = I * 0.125;
    // The divisor is a double on purpose: integer division would give 1440 objects in a row the
    // same value.
    Item->Since = 45000.0 + I / 1440.0;
    Item->Partner = Previous;
    // Taken before release() below, which leaves Item empty; the pointer also serves Refs and the
    // next object's Partner.
    Previous = Item.get();
    Storage->Items->Add(Item.release());
    // True for 0, 10, ... 99990, which puts 10 000 entries into Refs.
    if (I % 10 == 0) {
      Storage->Refs->Add(Previous);
    }
  }
  return Storage;
}

} // namespace velora::bench
