// Documents and helpers the model tests build on.
#pragma once

#include "dataobjects/TesselDataBinary.h"
#include "dataobjects/TesselDataXML.h"
#include "foundation/TesselStreams.h"
#include "model/VELDataObjects.h"
#include "model/VELModelRegistration.h"
#include "model/VELPlan.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velora::modeltest {

inline constexpr const char* XMLHead =
    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n";

// The whole document around the root's content.
inline std::string Document(const std::string& ABody) {
  if (ABody.empty()) {
    return std::string(XMLHead) + "<Storage />\n";
  }
  return std::string(XMLHead) + "<Storage>\n" + ABody + "</Storage>\n";
}

inline std::string TextOf(TCustomMemoryStream& AStream) {
  return std::string(reinterpret_cast<const char*>(AStream.Memory()),
                     static_cast<std::size_t>(AStream.GetSize()));
}

inline std::vector<std::uint8_t> BytesOf(TCustomMemoryStream& AStream) {
  return std::vector<std::uint8_t>(AStream.Memory(), AStream.Memory() + AStream.GetSize());
}

inline std::string SavedXML(const TTesselDataStorage& AStorage) {
  TMemoryStream Stream;
  SaveStorageToXMLStream(AStorage, Stream);
  return TextOf(Stream);
}

inline void LoadXML(TTesselDataStorage& AStorage, const std::string& AText) {
  TReadOnlyMemoryStream Stream(AText.data(), static_cast<std::int64_t>(AText.size()));
  LoadStorageFromXMLStream(AStorage, Stream);
}

inline std::vector<std::uint8_t> SavedBinary(const TTesselDataStorage& AStorage) {
  TMemoryStream Stream;
  SaveStorageToBinaryStream(AStorage, Stream);
  return BytesOf(Stream);
}

inline void LoadBinary(TTesselDataStorage& AStorage, const std::vector<std::uint8_t>& ABytes) {
  TReadOnlyMemoryStream Stream(ABytes.data(), static_cast<std::int64_t>(ABytes.size()));
  LoadStorageFromBinaryStream(AStorage, Stream);
}

// Reads an object's properties from the children of a document's root, as
// the object would read them from its own element (the reader's storage
// decides the release).
inline void ReadPropertiesFromXML(TTesselDataAbstractObject& AnObject, TTesselDataStorage* AStorage,
                                  const std::string& ABody) {
  const std::string Text = Document(ABody);
  TReadOnlyMemoryStream Stream(Text.data(), static_cast<std::int64_t>(Text.size()));
  TTesselDataObjectXMLReader Reader(AStorage, Stream, true);
  AnObject.ReadProperties(Reader);
}

// An object's properties in the binary form.
inline std::vector<std::uint8_t> WrittenBinary(const TTesselDataAbstractObject& AnObject,
                                               TTesselDataStorage* AStorage) {
  TMemoryStream Stream;
  {
    TTesselDataObjectBinWriter Writer(AStorage, Stream, true);
    AnObject.WriteProperties(Writer);
  }
  return BytesOf(Stream);
}

inline void ReadPropertiesFromBinary(TTesselDataAbstractObject& AnObject,
                                     TTesselDataStorage* AStorage,
                                     const std::vector<std::uint8_t>& ABytes) {
  TReadOnlyMemoryStream Stream(ABytes.data(), static_cast<std::int64_t>(ABytes.size()));
  TTesselDataObjectBinReader Reader(AStorage, Stream, true);
  AnObject.ReadProperties(Reader);
  EXPECT_EQ(Stream.Position(), Stream.Size()) << "the form was not read to its end";
}

// A model document with an owning list of any model objects and an owning
// list of master objects; it reads in the release it is told.
class TTestModelStorage : public TVELDataStorage {
  VELORA_DATA_CLASS(TTestModelStorage, TVELDataStorage, u"TestModelStorage", u"Testdokument")
public:
  TTesselDataPtr<TVELDataList> Items;
  TTesselDataPtr<TVELStammobjektliste> Masters;
  UString Release = VELCurrentDataformatRelease;

  UString DataformatRelease() const override { return Release; }
  void DefineDataProperties(TTesselDataProperties& P) override {
    inherited::DefineDataProperties(P);
    P.DataList(u"Items", *Items);
    P.DataList(u"Masters", *Masters);
  }
  // Freshly made objects carry the clock's stamps and raise FileVersion;
  // golden forms want neither. AnObject's own lists are cleared as well.
  static void ClearStamps(TTesselDataAbstractObject& AnObject) {
    AnObject.SetCreated(0);
    AnObject.SetChanged(0);
  }
  void ClearStamps() {
    ClearStamps(*this);
    SetFileVersion(0);
    for (TTesselDataList* List : {static_cast<TTesselDataList*>(Items.get()),
                                  static_cast<TTesselDataList*>(Masters.get())}) {
      ClearStamps(*List);
      for (TTesselDataObject* Item : *List) {
        ClearStamps(*Item);
      }
    }
  }

protected:
  void InitProperties() override {
    inherited::InitProperties();
    Items = TVELDataList::Create(this, true);
    Masters = TVELStammobjektliste::Create(this, true);
  }
  void ResetProperties() override {
    inherited::ResetProperties();
    Items->InternalClear();
    Masters->InternalClear();
  }
  void FreeProperties() override {
    Masters.reset();
    Items.reset();
    inherited::FreeProperties();
  }
};

// A master object of its own kind, so that lists of master objects can be
// filled before the concrete classes exist.
class TTestMaster : public TVELStammobjekt {
  VELORA_DATA_CLASS(TTestMaster, TVELStammobjekt, u"TestMaster", u"Teststammobjekt")
};

class TTestPlanobjekt : public TVELPlanobjekt {
  VELORA_DATA_CLASS(TTestPlanobjekt, TVELPlanobjekt, u"TestPlanobjekt", u"Testplanobjekt")
};

inline void RegisterModelTestClasses() {
  RegisterTesselDataObjectsClasses();
  RegisterTesselDataChangeLogClasses();
  RegisterVELModelClasses();
  DataClassRegistry().AddClass<TTestMaster>();
  DataClassRegistry().AddClass<TTestPlanobjekt>();
}

class ModelTest : public ::testing::Test {
protected:
  ModelTest() { RegisterModelTestClasses(); }
};

} // namespace velora::modeltest
