// The document the XML fuzz target reads into and its seed writer writes:
// objects with a property of every value kind, an owning list whose items own
// lists of their own, a list of references, a single owned object and a
// reference.
#pragma once

#include "dataobjects/TesselDataXML.h"
#include "foundation/TesselContainers.h"
#include "foundation/TesselMatrix.h"
#include "foundation/TesselStringList.h"

#include <cstdint>
#include <memory>

namespace velora::fuzz {

// Defines a small object graph for the XML reader and writer: a storage that holds items, and
// items that hold further items to any depth. DefineDataProperties binds the fields to property
// names, and both reading and writing go through these bindings. Owned objects sit in owning lists
// or smart pointers, while references are raw pointers that free nothing. The lists must exist
// before the properties are defined, so InitProperties creates them and FreeProperties drops them.
// The item class has to be registered before a document is read.
class TXMLFuzzItem : public TTesselDataObject {
  VELORA_DATA_CLASS(TXMLFuzzItem, TTesselDataObject, u"XMLFuzzItem", u"Fuzz-Objekt")
public:
  // The scalar fields start with the same values that DefineDataProperties passes as defaults;
  // change both together.
  bool Flag = false;
  std::uint8_t Byte = 0;
  std::int8_t Short = 0;
  std::uint16_t Word = 0;
  std::int16_t Small = 0;
  std::uint32_t LongWord = 0;
  std::int32_t LongInt = 0;
  std::int64_t Int64 = 0;
  std::int64_t Comp = 0;
  TCurrency Currency;
  float Single = 0;
  double Double = 0;
  long double Extended = 0;
  // Three fields of one type, kept apart only by their property kinds: a value such as
  // 45352.5453125 has a day and a time (13:05:15), 45352 only a day and 0.75 only a time (18:00).
  TDateTime Moment = 0;
  TDateTime Day = 0;
  TDateTime Clock = 0;
  TTesselTimeSpan Span;
  UString Text;
  TGUID Guid;
  TColor Color = 0;
  TBrush Brush;
  TFont Font;
  TPen Pen;
  std::unique_ptr<TGraphic> Picture;
  TTesselIntegerArray Ints;
  TStringList Strings;
  TTesselLongWordMatrix Matrix;
  // Not owned; it may point to an item anywhere in the storage, even to an ancestor.
  TXMLFuzzItem* Partner = nullptr;
  TTesselDataPtr<TTesselDataList> Children;

  void DefineDataProperties(TTesselDataProperties& P) override {
    inherited::DefineDataProperties(P);
    P.Boolean(u"Flag", Flag, false);
    P.Byte(u"Byte", Byte, 0);
    P.ShortInt(u"Short", Short, 0);
    P.Word(u"Word", Word, 0);
    P.SmallInt(u"Small", Small, 0);
    P.LongWord(u"LongWord", LongWord, 0);
    P.LongInt(u"LongInt", LongInt, 0);
    P.Int64(u"Int64", Int64, 0);
    P.Comp(u"Comp", Comp, 0);
    P.Currency(u"Currency", Currency, TCurrency());
    P.Single(u"Single", Single, 0);
    P.Double(u"Double", Double, 0);
    P.Extended(u"Extended", Extended, 0);
    P.DateTime(u"Moment", Moment, 0);
    P.Date(u"Day", Day, 0);
    P.Time(u"Clock", Clock, 0);
    P.TimeSpan(u"Span", Span, TTesselTimeSpan());
    P.String(u"Text", Text, u"");
    P.Guid(u"Guid", Guid, TGUID{});
    P.VclColor(u"Color", Color, 0);
    P.VclBrush(u"Brush", Brush);
    P.VclFont(u"Font", Font);
    P.VclPen(u"Pen", Pen);
    // The field is a pointer to the base class TGraphic, so the concrete class is named here.
    P.VclGraphic(u"Picture", TBitmap::StaticClass(), Picture);
    P.IntegerArray(u"Ints", Ints);
    P.StringArray(u"Strings", Strings);
    P.LongWordMatrix(u"Matrix", Matrix);
    P.DataObjectRef(u"Partner", Partner);
    // Dereferences the list, so this must not run before InitProperties or after FreeProperties.
    P.DataList(u"Children", *Children);
  }

protected:
  void InitProperties() override {
    inherited::InitProperties();
    // The second argument makes the list own its items; the storage's Refs passes false.
    Children = TTesselDataList::Create(this, true);
  }
  void FreeProperties() override {
    Partner = nullptr;
    Children.reset();
    inherited::FreeProperties();
  }
};

// The root of the document. Items and Single own their objects, while Refs and Ref only point to
// objects held elsewhere in the storage.
class TXMLFuzzStorage : public TTesselDataStorage {
  VELORA_DATA_CLASS(TXMLFuzzStorage, TTesselDataStorage, u"XMLFuzzStorage", u"Fuzz-Bestand")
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

protected:
  void InitProperties() override {
    inherited::InitProperties();
    Items = TTesselDataList::Create(this, true);
    Refs = TTesselDataList::Create(this, false);
  }
  // Empties the lists but keeps the list objects, since DefineDataProperties dereferences them and
  // the storage can be filled again. References are dropped before the objects they name.
  void ResetProperties() override {
    inherited::ResetProperties();
    Ref = nullptr;
    Refs->InternalClear();
    Items->InternalClear();
    Single.reset();
  }
  // The references go before the objects they may name.
  void FreeProperties() override {
    Ref = nullptr;
    Refs.reset();
    Single.reset();
    Items.reset();
    inherited::FreeProperties();
  }
};

// The data classes of the document, registered once.
inline void RegisterXMLFuzzClasses() {
  // A static local is initialised once, so the fuzz target can call this for each input without
  // registering the class twice.
  static const bool Done = [] {
    RegisterTesselDataObjectsClasses();
    DataClassRegistry().AddClass<TXMLFuzzItem>();
    return true;
  }();
  (void)Done;
}

} // namespace velora::fuzz
