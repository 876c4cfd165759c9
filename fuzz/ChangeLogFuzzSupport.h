// The document the change-log fuzz target plays logs back into, and that its
// seed generator journals the seed logs on: the same GUIDs every run, so the
// seeds name objects the target has.
#pragma once

#include "dataobjects/TesselDataBinary.h"
#include "dataobjects/TesselDataChangeLog.h"
#include "dataobjects/TesselDataObjects.h"
#include "dataobjects/TesselDataStorage.h"

#include <cstdint>

namespace velora::fuzz {

// Builds a small document with a fixed object graph: an owning list of items, a list that only
// refers to some of them, one owned object and one plain reference. Each item has two values, a
// reference to another item and an owning child list. MakeFuzzStorage registers the classes first,
// then creates the objects and links them.
class TFuzzItem : public TTesselDataObject {
  VELORA_DATA_CLASS(TFuzzItem, TTesselDataObject, u"FuzzItem", u"Fuzz-Objekt")
public:
  UString Name;
  std::int32_t Value = 0;
  TFuzzItem* Partner = nullptr;
  TTesselDataPtr<TTesselDataList> Children;

  void DefineDataProperties(TTesselDataProperties& P) override {
    inherited::DefineDataProperties(P);
    P.String(u"Name", Name, u"");
    P.LongInt(u"Value", Value, 0);
    P.DataObjectRef(u"Partner", Partner);
    P.DataList(u"Children", *Children);
  }

protected:
  void InitProperties() override {
    inherited::InitProperties();
    Children = TTesselDataList::Create(this, true);
  }
  void FreeProperties() override {
    Partner = nullptr;
    Children.reset();
    inherited::FreeProperties();
  }
};

class TFuzzStorage : public TTesselDataStorage {
  VELORA_DATA_CLASS(TFuzzStorage, TTesselDataStorage, u"FuzzStorage", u"Fuzz-Bestand")
public:
  TTesselDataPtr<TTesselDataList> Items;
  TTesselDataPtr<TTesselDataList> Refs;
  TTesselDataPtr<TTesselDataObject> Single;
  TTesselDataObject* Ref = nullptr;

  void DefineDataProperties(TTesselDataProperties& P) override {
    inherited::DefineDataProperties(P);
    P.DataList(u"Items", *Items);
    P.DataList(u"Refs", *Refs);
    P.DataObject(u"Single", Single);
    P.DataObjectRef(u"Ref", Ref);
  }
  TFuzzItem* Item(std::int32_t Index) const {
    // The cast is unchecked, so the entry at Index must be a TFuzzItem.
    return static_cast<TFuzzItem*>(Items->GetItem(Index));
  }

protected:
  void InitProperties() override {
    inherited::InitProperties();
    Items = TTesselDataList::Create(this, true);
    Refs = TTesselDataList::Create(this, false);
  }
  // References go before the objects they point to. The two lists are emptied but kept, because
  // DefineDataProperties dereferences them.
  void ResetProperties() override {
    inherited::ResetProperties();
    Ref = nullptr;
    Refs->InternalClear();
    Items->InternalClear();
    Single.reset();
  }
  void FreeProperties() override {
    Ref = nullptr;
    Single.reset();
    Refs.reset();
    Items.reset();
    inherited::FreeProperties();
  }
};

// Only the first field varies: index 100 (0x64) gives 0xF0220064. Every object and list of one
// document therefore needs an index of its own.
inline TGUID FuzzGuid(std::uint32_t AIndex) {
  return TGUID{0xF0220000u + AIndex, 0x0001, 0x0002, {1, 2, 3, 4, 5, 6, 7, 8}};
}

inline void RegisterFuzzClasses() {
  // A function-local static is initialised once, so later calls, one per fuzz input, register
  // nothing again.
  static const bool Done = [] {
    RegisterTesselDataObjectsClasses();
    RegisterTesselDataChangeLogClasses();
    DataClassRegistry().AddClass<TFuzzItem>();
    return true;
  }();
  static_cast<void>(Done);
}

// Four items (the last owns a child), references to two of them, one owned
// single object; every GUID fixed.
inline TTesselDataPtr<TFuzzStorage> MakeFuzzStorage() {
  RegisterFuzzClasses();
  auto Storage = TFuzzStorage::Create();
  Storage->Items->SetID(FuzzGuid(100));
  Storage->Refs->SetID(FuzzGuid(101));
  for (std::uint32_t I = 0; I < 4; ++I) {
    auto Item = TFuzzItem::Create(Storage.get(), FuzzGuid(I));
    // Child lists get fixed IDs too, offset by 200 from their item: item 3 has list 203, and the
    // child with index 10 has list 210.
    Item->Children->SetID(FuzzGuid(200 + I));
    Item->Name = u"item";
    Item->Value = static_cast<std::int32_t>(I);
    Storage->Items->Add(Item.release());
  }
  auto Child = TFuzzItem::Create(Storage.get(), FuzzGuid(10));
  Child->Children->SetID(FuzzGuid(210));
  Storage->Item(3)->Children->Add(Child.release());
  // Links are set only after the loop, when the items they point to exist.
  Storage->Item(0)->Partner = Storage->Item(1);
  Storage->Refs->Add(Storage->Item(1));
  Storage->Refs->Add(Storage->Item(2));
  auto Single = TFuzzItem::Create(Storage.get(), FuzzGuid(20));
  Single->Children->SetID(FuzzGuid(220));
  Storage->Single = std::move(Single);
  Storage->Ref = Storage->Item(2);
  // Comes last, after all the building steps: the fuzz target aborts if the document counts as
  // modified after a refused play-back, so it has to start out unmodified.
  Storage->SetModified(false);
  return Storage;
}

} // namespace velora::fuzz
