// Helpers of the tests of the HTML formats file: a storage that holds one
// format or element object of any class, the written form as text, the
// form with an element taken out, and the values of an object as text.
#pragma once

#include "dataobjects/TesselDataObjects.h"
#include "dataobjects/TesselDataXML.h"
#include "foundation/TesselClasses.h"
#include "foundation/TesselStreams.h"
#include "foundation/TesselUtils.h"
#include "model/VELModelRegistration.h"
#include "publishing/VELHtmlExportformate.h"
#include "publishing/VELHtmlListenformate.h"
#include "publishing/VELHtmlStundenplanformate.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <fstream>
#include <sstream>
#include <string>

namespace velora::formattables {

// Lets tests make one object of a registered class, save it, alter the XML, load it again and
// compare values. Classes must be registered before TObjectStorage::Make can look one up by name.
// Saved and LoadText convert between the storage and text, WithoutChild and HasChild work on that
// text, and ValueText, Describe and SetDistinctValues walk the rows of an object through their
// access objects, so no class needs code of its own.
inline void RegisterFormatClasses() {
  RegisterTesselDataObjectsClasses();
  RegisterVELModelClasses();
  RegisterVELHtmlExportformateClasses();
}

// One object of any class under "Object".
class TObjectStorage : public TTesselDataStorage {
  VELORA_DATA_CLASS_BODY(TObjectStorage, TTesselDataStorage, u"TObjectStorage", u"TObjectStorage")
public:
  // The cast is unchecked, so only classes derived from TVELHtmlFormatObject belong in this
  // storage. Null while nothing is held.
  TVELHtmlFormatObject* Object() const { return static_cast<TVELHtmlFormatObject*>(FObject.get()); }
  // A new object of the registered class.
  TVELHtmlFormatObject& Make(UStringView AClassName) {
    const TTesselDataClass* const Class = DataClassRegistry().GetClass(AClassName);
    EXPECT_NE(Class, nullptr) << ToUtf8(AClassName);
    TGUID ID;
    NewGuid(ID);
    // Ownership passes from the created pointer to FObject. An object made earlier is destroyed
    // here, so references returned by a previous Make become invalid.
    FObject.reset(static_cast<TTesselDataObject*>(Class->Create(this, ID).release()));
    return *Object();
  }
  void DefineDataProperties(TTesselDataProperties& AProperties) override {
    inherited::DefineDataProperties(AProperties);
    // ObjectElement looks for this same name below "Storage"; the two must change together.
    AProperties.DataObject(u"Object", FObject);
  }

protected:
  TObjectStorage() = default;
  void FreeProperties() override {
    // Taken out of the member first, so that FObject no longer refers to the object while it is
    // being destroyed, and before the base class frees its own properties.
    auto Held = std::move(FObject);
    Held.reset();
    inherited::FreeProperties();
  }

private:
  TTesselDataPtr<TTesselDataObject> FObject;
};

inline std::string Saved(const TTesselDataStorage& AStorage) {
  TTesselMemoryStream Stream;
  SaveStorageToXMLStream(AStorage, Stream);
  // The length comes from the stream, as its memory need not end in a zero.
  return std::string(reinterpret_cast<const char*>(Stream.Memory()),
                     static_cast<std::size_t>(Stream.GetSize()));
}

// Loads the text into the storage the way files are loaded (a failure
// leaves it as it was and raises).
inline void LoadText(TTesselDataStorage& AStorage, const std::string& AText) {
  TReadOnlyMemoryStream Stream(AText.data(), static_cast<std::int64_t>(AText.size()));
  AStorage.LoadFromXMLStream(Stream);
}

inline void WriteFile(const std::string& AFileName, const std::string& AText) {
  // The temporary stream is closed at the end of this statement, so the file is complete when the
  // function returns. Binary mode keeps line ends as they are.
  std::ofstream(AFileName, std::ios::binary | std::ios::trunc) << AText;
}
inline std::string ReadFile(const std::string& AFileName) {
  std::ifstream In(AFileName, std::ios::binary);
  std::ostringstream Text;
  // A file that cannot be opened gives an empty text, just like an empty file.
  Text << In.rdbuf();
  return Text.str();
}

inline pugi::xml_node ObjectElement(pugi::xml_document& ADocument) {
  // A missing element gives a null node, on which further pugixml calls do nothing. The node is
  // only a handle and must not outlive the document.
  return ADocument.child("Storage").child("Object");
}

inline std::string DocumentText(const pugi::xml_document& ADocument) {
  std::ostringstream Text;
  // Layout and declaration are pugixml's own, so this text may differ from that of Saved even when
  // nothing was changed.
  ADocument.save(Text, "  ", pugi::format_default, pugi::encoding_utf8);
  return Text.str();
}

// The text of "Object" without its child ATag.
inline std::string WithoutChild(const std::string& AText, UStringView ATag) {
  pugi::xml_document Document;
  EXPECT_TRUE(Document.load_string(AText.c_str()));
  pugi::xml_node Object = ObjectElement(Document);
  // Removes the first child of that name; without one, the text is merely laid out anew.
  Object.remove_child(ToUtf8(ATag).c_str());
  return DocumentText(Document);
}

inline bool HasChild(const std::string& AText, UStringView ATag) {
  pugi::xml_document Document;
  EXPECT_TRUE(Document.load_string(AText.c_str()));
  // Tests whether the node exists, not whether it has content: an element with an empty value
  // still counts.
  return !ObjectElement(Document).child(ToUtf8(ATag).c_str()).empty();
}

inline UString FontText(const TFont& AFont) {
  // Size 14 with no styles gives "Segoe UI/14/0/-16777208", the form of Font14.
  return AFont.Name + u"/" + FromUtf8(std::to_string(AFont.Size)) + u"/" +
         FromUtf8(std::to_string(AFont.Style.Bits())) + u"/" +
         FromUtf8(std::to_string(AFont.Color));
}

// A row's value in the notation of the tables.
inline UString ValueText(const TVELHtmlFormatObject& AnObject, const TVELFormatRow& ARow) {
  switch (ARow.Kind) {
  case TVELFormatKind::fkObject:
    return UString(ARow.Access->Part(AnObject)->PublicClassName());
  case TVELFormatKind::fkList:
    return u"list:" + FromUtf8(std::to_string(
                          static_cast<const TTesselDataList*>(ARow.Access->Part(AnObject))->Count()));
  case TVELFormatKind::fkFont:
    return FontText(ARow.Access->Get(AnObject).Font);
  case TVELFormatKind::fkString:
    return ARow.Access->Get(AnObject).Text;
  // Booleans, bytes, integers and colours all keep their value in Integer.
  default:
    return FromUtf8(std::to_string(ARow.Access->Get(AnObject).Integer));
  }
}

// Every value of the object's tree, with the identities of its parts, one
// line each.
inline void Describe(const TTesselDataObject& AnObject, const std::string& APath,
                     std::string& AText) {
  // The identity is part of the line, so a part replaced by an equal new one shows up as a
  // difference.
  AText += APath + " " + ToUtf8(AnObject.PublicClassName()) + " " +
           ToUtf8(AnObject.IDAsString()) + "\n";
  if (!AnObject.Is<TVELHtmlFormatObject>()) {
    return;
  }
  const auto& Object = static_cast<const TVELHtmlFormatObject&>(AnObject);
  for (const TVELFormatRow* Row : Object.Rows()) {
    const std::string Path = APath + "/" + ToUtf8(Row->Tag);
    if (Row->Kind == TVELFormatKind::fkObject) {
      Describe(*static_cast<const TTesselDataObject*>(Row->Access->Part(Object)), Path, AText);
    } else if (Row->Kind == TVELFormatKind::fkList) {
      const auto* const List = static_cast<const TTesselDataList*>(Row->Access->Part(Object));
      for (std::int32_t I = 0; I < List->Count(); ++I) {
        const std::string ItemPath = Path + "[" + std::to_string(I) + "]";
        // Objects the list does not own are given by identity only, as their values belong to
        // another tree. An empty list adds no line.
        if (List->ItemOwner()) {
          Describe(*List->GetItem(I), ItemPath, AText);
        } else {
          AText += ItemPath + " -> " + ToUtf8(List->GetItem(I)->IDAsString()) + "\n";
        }
      }
    } else {
      AText += Path + " = " + ToUtf8(ValueText(Object, *Row)) + "\n";
    }
  }
}
inline std::string Describe(const TTesselDataObject& AnObject) {
  std::string Text;
  Describe(AnObject, "", Text);
  return Text;
}

// Every plain value of the tree set to one that differs from the initial one
// (ASalt varies them between objects); the columns of tables too.
inline void SetDistinctValues(TVELHtmlFormatObject& AnObject, std::int32_t ASalt) {
  for (const TVELFormatRow* Row : AnObject.Rows()) {
    if (Row->Kind == TVELFormatKind::fkObject) {
      // Each level down raises the salt by one: with 0 at the top, parts get 1 and their parts 2.
      SetDistinctValues(*static_cast<TVELHtmlFormatObject*>(Row->Access->Part(AnObject)),
                        ASalt + 1);
      continue;
    }
    if (Row->Kind == TVELFormatKind::fkList) {
      auto* const List = static_cast<TTesselDataList*>(Row->Access->Part(AnObject));
      if (List->ItemOwner()) {
        for (std::int32_t I = 0; I < List->Count(); ++I) {
          SetDistinctValues(*static_cast<TVELHtmlFormatObject*>(List->GetItem(I)), ASalt + I);
        }
      }
      continue;
    }
    // Starts from the current value, so a second call on the same object would turn Booleans back
    // to where they were.
    TVELFormatValue Value = Row->Access->Get(AnObject);
    switch (Row->Kind) {
    case TVELFormatKind::fkBoolean:
      Value.Integer = Value.Integer == 0 ? 1 : 0;
      break;
    case TVELFormatKind::fkByte:
      // Adds 1 to 5 for salts from 0 up and stays below 250, within a byte: 6 with salt 7 becomes
      // 9.
      Value.Integer = (Value.Integer + 1 + ASalt % 5) % 250;
      break;
    case TVELFormatKind::fkLongInt:
      Value.Integer += 7 + ASalt;
      break;
    case TVELFormatKind::fkColor:
      Value.Integer = 0x102030 + ASalt;
      break;
    case TVELFormatKind::fkString:
      // Umlauts, & and angle brackets make the text depend on correct encoding and escaping; the
      // tag keeps strings of one object apart.
      Value.Text = u"Wert \u00E4\u00DF & <" + UString(Row->Tag) + u"> " +
                   FromUtf8(std::to_string(ASalt));
      break;
    case TVELFormatKind::fkFont:
      Value.Font.Name = u"Arial \u00C4";
      // Gives 9 to 15. Even at 14 the font differs from the initial ones in name, style and
      // colour.
      Value.Font.Size = 9 + ASalt % 7;
      Value.Font.Style = TFontStyles::FromBits(5);
      Value.Font.Color = 255;
      break;
    default:
      break;
    }
    Row->Access->Set(AnObject, Value);
  }
}

} // namespace velora::formattables
