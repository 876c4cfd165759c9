// Data classes the data-object tests build their documents from.
#pragma once

#include "dataobjects/TesselDataBinary.h"
#include "dataobjects/TesselDataChangeLog.h"
#include "dataobjects/TesselDataObjects.h"
#include "dataobjects/TesselDataStorage.h"
#include "foundation/TesselContainers.h"
#include "foundation/TesselMatrix.h"
#include "foundation/TesselStringList.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velora::datatest {

// Counts the items alive, so ownership faults show as a wrong count.
inline int AliveItems = 0;

class TTestItem : public TTesselDataObject {
  VELORA_DATA_CLASS(TTestItem, TTesselDataObject, u"TestItem", u"Testobjekt")
public:
  ~TTestItem() override { --AliveItems; }

  UString Name;
  std::int32_t Value = 0;

  void DefineDataProperties(TTesselDataProperties& P) override {
    inherited::DefineDataProperties(P);
    P.String(u"Name", Name, u"");
    P.LongInt(u"Value", Value, 0);
  }
  void Assign(const TTesselObject* AnObject) override {
    if (AnObject != nullptr && AnObject->Is<TTestItem>()) {
      const auto* Other = static_cast<const TTestItem*>(AnObject);
      Name = Other->Name;
      Value = Other->Value;
    }
  }

protected:
  void InitProperties() override {
    inherited::InitProperties();
    ++AliveItems;
  }
};

// Another class, for the tests of wrong classes in a stream.
class TOtherItem : public TTesselDataObject {
  VELORA_DATA_CLASS(TOtherItem, TTesselDataObject, u"OtherItem", u"Anderes Objekt")
public:
  ~TOtherItem() override { --AliveItems; }

protected:
  void InitProperties() override {
    inherited::InitProperties();
    ++AliveItems;
  }
};

// An object that owns a list of items and refers to another object.
class TTestParent : public TTesselDataObject {
  VELORA_DATA_CLASS(TTestParent, TTesselDataObject, u"TestParent", u"Elternobjekt")
public:
  TTesselDataPtr<TTesselDataList> Children;
  TTestItem* Partner = nullptr;
  UString Title;

  void DefineDataProperties(TTesselDataProperties& P) override {
    inherited::DefineDataProperties(P);
    P.String(u"Title", Title, u"");
    P.DataList(u"Children", *Children);
    P.DataObjectRef(u"Partner", Partner);
  }

protected:
  void InitProperties() override {
    inherited::InitProperties();
    Children = TTesselDataList::Create(this, true);
  }
  void FreeProperties() override {
    Children.reset();
    inherited::FreeProperties();
  }
};

// The document of the tests: an owning list, a reference list, an owned
// single object and a reference.
class TTestStorage : public TTesselDataStorage {
  VELORA_DATA_CLASS(TTestStorage, TTesselDataStorage, u"TestStorage", u"Testdatenbestand")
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
  TTestItem* Item(std::int32_t Index) const {
    return static_cast<TTestItem*>(Items->GetItem(Index));
  }
  // A new item with that name, added to Items.
  TTestItem* AddItem(UStringView AName, std::int32_t AValue = 0) {
    TTesselDataPtr<TTestItem> New = TTestItem::Create(this);
    New->Name = UString(AName);
    New->Value = AValue;
    TTestItem* Result = New.get();
    Items->Add(New.release());
    return Result;
  }

protected:
  void InitProperties() override {
    inherited::InitProperties();
    Items = TTesselDataList::Create(this, true);
    Refs = TTesselDataList::Create(this, false);
  }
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

// Registers the test classes once (the first registration of a name stands).
inline void RegisterTestClasses() {
  RegisterTesselDataObjectsClasses();
  DataClassRegistry().AddClass<TTestItem>();
  DataClassRegistry().AddClass<TOtherItem>();
  DataClassRegistry().AddClass<TTestParent>();
}

// The names of a list's items, joined by "," ("#" for other classes).
inline std::string Names(const TTesselDataList& AList) {
  std::string Result;
  for (TTesselDataObject* Item : AList) {
    if (!Result.empty()) {
      Result += ",";
    }
    const auto* Named = dynamic_cast<const TTestItem*>(Item);
    Result += Named != nullptr ? ToUtf8(Named->Name) : "#";
  }
  return Result;
}

// Every test starts with the classes registered and ends with every item freed.
class DataTest : public ::testing::Test {
protected:
  DataTest() {
    RegisterTestClasses();
    AliveItems = 0;
  }
  ~DataTest() override { EXPECT_EQ(AliveItems, 0) << "items leaked or freed twice"; }
};

} // namespace velora::datatest
