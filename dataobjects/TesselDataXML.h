// The XML form of data storages: the file form of every document.
//
// Each property is a child element named by its tag whose text is the value;
// objects, references and lists are elements with attributes and children.
// Values equal to their default are left out, and the reader finds properties
// by name, so the form tolerates added and missing properties.
//
//   <?xml version="1.0" encoding="utf-8" standalone="yes"?>
//   <Storage>
//     <Changed>2024-03-01T13:05:09.007Z</Changed>
//     <FileVersion>3</FileVersion>
//     <Items>
//       <Items>
//         <Item Class="Room" ID="{...}">
//           <Name>R 1</Name>
//         </Item>
//       </Items>
//     </Items>
//     <Partner Class="Room" ID="{...}" />
//   </Storage>
//
// UTF-8 with a byte-order mark, two spaces of indentation per level, LF line
// breaks. The storage's own GUID and the GUIDs of lists are not part of the
// form (lists read from XML keep the GUIDs they were made with).
//
// Value texts: integers in decimal; Booleans 0 or 1; floating-point numbers
// with "." and 15 significant digits, in fixed notation from 0.0001 up to 15
// digits before the point, else as "1E-5", "1.5E20" (NAN, INF and -INF for the
// special values; "," is read as "." too); Comp and Currency as such numbers;
// date-times "yyyy-mm-ddThh:nn:ss.zzzZ" of the local clock value (the "Z" is a
// fixed letter, no conversion to UTC; a zone suffix is ignored when reading),
// dates "yyyy-mm-dd", times "hh:nn:ss.zzzZ"; GUIDs braced with upper-case
// digits; integer arrays and matrices as their delimited texts; string arrays
// as comma-separated entries, quoted where they hold blanks, control
// characters, commas or quotes; brushes, fonts and pens as elements with one
// child per part; pictures as an element with the attribute "Size" and the
// bytes in Base64.
//
// Texts are kept exactly, blanks and line breaks included. Beyond the five
// predefined entities, the writer escapes CR as "&#13;" (XML's end-of-line
// handling would turn CR LF into LF) and every other control character below
// U+0020 except TAB and LF, U+0000 included, as a decimal character reference
// "&#N;"; attribute values escape TAB, LF and CR as well. XML 1.0 has no place
// for those control characters at all, so strict XML 1.0 parsers refuse a
// document holding one; the reader decodes any character reference. Lone
// surrogates become U+FFFD, since UTF-8 cannot carry them.
//
// Reading outside input: the document is refused before parsing when it is
// larger than the limit, elements nested deeper than the limit are refused,
// and a picture's "Size" must match what its Base64 text holds. Objects are
// resolved against the reader's storage as the binary form resolves them
// (TesselDataObjects.h), so a read that fails anywhere leaves every object with
// exactly one owner.
#pragma once

#include "dataobjects/TesselDataStorage.h"
#include "foundation/TesselStreams.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace pugi {
class xml_document;
class xml_node;
struct xml_node_struct;
} // namespace pugi

namespace velora {

class TTesselReadArena;

VELORA_RESOURCESTRING(SDataXMLTagExpected,
                      u"Knoten %s konnte nicht gelesen werden: XML-Tag \"%s\" erwartet.");
VELORA_RESOURCESTRING(SDataXMLAttributeExpected,
                      u"Knoten %s konnte nicht gelesen werden: XML-Attribut \"%s\" erwartet.");
VELORA_RESOURCESTRING(SDataXMLTooLarge,
                      u"Das XML-Dokument ist gr\u00F6\u00DFer als die erlaubten %d Bytes.");
VELORA_RESOURCESTRING(SDataXMLTooDeep, u"Knoten %s konnte nicht gelesen werden: Die "
                                       u"Verschachtelung ist tiefer als %d Ebenen.");
VELORA_RESOURCESTRING(SDataXMLGraphicSize,
                      u"Knoten %s konnte nicht gelesen werden: Das Bild enth\u00E4lt %d Bytes, "
                      u"angegeben sind %d.");
VELORA_RESOURCESTRING(SDataXMLParseError,
                      u"Das XML-Dokument kann nicht gelesen werden: %s (Byte %d).");

// A text that is no well-formed XML document.
VELORA_DECLARE_EXCEPTION(ETesselXMLParseError, ETesselException);

// What the reader accepts from outside.
struct TTesselDataXMLLimits {
  static constexpr std::int64_t DefaultMaxInputSize = std::int64_t{1} << 30; // 1 GiB
  static constexpr std::int32_t DefaultMaxDepth = 1000;

  // Bytes of the document; a larger one is refused before it is parsed.
  std::int64_t MaxInputSize = DefaultMaxInputSize;
  // Levels of elements below the root that the reader enters (objects, lists
  // and their "Items", brushes, fonts, pens).
  std::int32_t MaxDepth = DefaultMaxDepth;
};

class TTesselDataObjectXMLWriter : public TTesselDataObjectWriter {
public:
  // A new document with its declaration and the root "Storage", which
  // receives the first properties. The stream stays the caller's; nothing
  // reaches it before Finish. The recursive flag plays no part here: lists
  // always carry their items.
  TTesselDataObjectXMLWriter(TTesselDataStorage* AStorage, TStream& AStream, bool DoRecursive);
  // Finishes the document when Finish has not run, unless the writer is freed
  // while an error passes (a document cut short is not written); a failure
  // then is reported through the cleanup error handler.
  ~TTesselDataObjectXMLWriter() override;

  // Writes the whole document to the stream (once; later calls do nothing).
  // A failed write raises the stream's error.
  void Finish();

  void WriteBoolean(UStringView TagName, bool Value) override;
  void WriteBoolean(UStringView TagName, bool Value, bool DefaultValue) override;
  void WriteByte(UStringView TagName, std::uint8_t Value) override;
  void WriteByte(UStringView TagName, std::uint8_t Value, std::uint8_t DefaultValue) override;
  void WriteComp(UStringView TagName, std::int64_t Value) override;
  void WriteComp(UStringView TagName, std::int64_t Value, std::int64_t DefaultValue) override;
  void WriteCurrency(UStringView TagName, TCurrency Value) override;
  void WriteCurrency(UStringView TagName, TCurrency Value, TCurrency DefaultValue) override;
  void WriteDateTime(UStringView TagName, TDateTime Value) override;
  void WriteDateTime(UStringView TagName, TDateTime Value, TDateTime DefaultValue) override;
  void WriteDate(UStringView TagName, TDateTime Value) override;
  void WriteDate(UStringView TagName, TDateTime Value, TDateTime DefaultValue) override;
  // Nothing for an empty list; else the list's properties and "Items".
  void WriteDataList(UStringView TagName, const TTesselDataList& AList) override;
  // Nothing for nil.
  void WriteDataObject(UStringView TagName, const TTesselDataObject* AnObject) override;
  // Nothing for nil.
  void WriteDataObjectRef(UStringView TagName, const TTesselDataObject* AnObject) override;
  void WriteDouble(UStringView TagName, double Value) override;
  void WriteDouble(UStringView TagName, double Value, double DefaultValue) override;
  void WriteExtended(UStringView TagName, long double Value) override;
  void WriteExtended(UStringView TagName, long double Value, long double DefaultValue) override;
  void WriteGuid(UStringView TagName, const TGUID& Value) override;
  void WriteGuid(UStringView TagName, const TGUID& Value, const TGUID& DefaultValue) override;
  void WriteInt64(UStringView TagName, std::int64_t Value) override;
  void WriteInt64(UStringView TagName, std::int64_t Value, std::int64_t DefaultValue) override;
  void WriteIntegerArray(UStringView TagName, const TTesselIntegerArray& AnArray) override;
  void WriteLongInt(UStringView TagName, std::int32_t Value) override;
  void WriteLongInt(UStringView TagName, std::int32_t Value, std::int32_t DefaultValue) override;
  void WriteLongWord(UStringView TagName, std::uint32_t Value) override;
  void WriteLongWord(UStringView TagName, std::uint32_t Value, std::uint32_t DefaultValue) override;
  void WriteShortInt(UStringView TagName, std::int8_t Value) override;
  void WriteShortInt(UStringView TagName, std::int8_t Value, std::int8_t DefaultValue) override;
  void WriteLongWordMatrix(UStringView TagName, const TTesselLongWordMatrix& AMatrix) override;
  void WriteSingle(UStringView TagName, float Value) override;
  void WriteSingle(UStringView TagName, float Value, float DefaultValue) override;
  void WriteSmallInt(UStringView TagName, std::int16_t Value) override;
  void WriteSmallInt(UStringView TagName, std::int16_t Value, std::int16_t DefaultValue) override;
  void WriteString(UStringView TagName, UStringView Value) override;
  void WriteString(UStringView TagName, UStringView Value, UStringView DefaultValue) override;
  void WriteStringArray(UStringView TagName, const TStrings& AnArray) override;
  void WriteTime(UStringView TagName, TDateTime Value) override;
  void WriteTime(UStringView TagName, TDateTime Value, TDateTime DefaultValue) override;
  void WriteTimeSpan(UStringView TagName, TTesselTimeSpan Value) override;
  void WriteTimeSpan(UStringView TagName, TTesselTimeSpan Value,
                     TTesselTimeSpan DefaultValue) override;
  void WriteWord(UStringView TagName, std::uint16_t Value) override;
  void WriteWord(UStringView TagName, std::uint16_t Value, std::uint16_t DefaultValue) override;
  void WriteVclBrush(UStringView TagName, const TBrush& ABrush) override;
  void WriteVclColor(UStringView TagName, TColor Value) override;
  void WriteVclColor(UStringView TagName, TColor Value, TColor DefaultValue) override;
  void WriteVclFont(UStringView TagName, const TFont& AFont) override;
  void WriteVclGraphic(UStringView TagName, const TGraphic* AGraphic) override;
  void WriteVclPen(UStringView TagName, const TPen& APen) override;

  // For classes that keep elements they read without knowing them: the
  // element's whole form (one element, well formed, its texts escaped), on a
  // line of its own at the cursor, as it is.
  void WriteKeptElement(UStringView AnElement);

private:
  // The document is text from the start: elements are opened and closed in
  // order, the indentation is that of their depth, and a start tag stays
  // open until the element gets content (an element without any ends in
  // " />").
  void CloseStartTag();
  void Indent();
  // Opens an element below the current one; attributes may follow until
  // content or the element's end.
  void OpenElement(UStringView TagName);
  void AddAttribute(const char* AName, std::string_view AValue);
  void CloseElement();
  // A whole element whose content is AText (already escaped), "<T />" when empty.
  void AddTextElement(UStringView TagName, std::string_view AText);
  void AddObjectElement(UStringView TagName, const TTesselDataObject& AnObject, bool Whole);

  // Starts a new piece of the text when the current one is full, so the
  // text never moves as it grows.
  void NextPieceIfFull();

  TStream* FXMLStream;
  std::vector<std::string> FXMLPieces; // the document so far: full pieces,
  std::string FXMLText;                // then the current one
  // The open elements from the root down: their names, and whether the start
  // tag of the innermost one still waits for its ">".
  std::vector<std::string> FOpenNames;
  std::size_t FOpenCount = 0;
  bool FStartTagOpen = false;
  bool FFinished = false;
  int FUncaughtExceptions; // those in flight when the writer was made
  std::string FName;       // scratch: the current tag in UTF-8
  std::string FText;       // scratch: the current text, escaped
};

class TTesselDataObjectXMLReader : public TTesselDataObjectReader {
public:
  // Reads the whole stream from its position and parses it (the encoding from
  // the byte-order mark or the declaration); the root element becomes the
  // cursor, whatever its name. A document above ALimits.MaxInputSize raises
  // ETesselDataObjectReaderError before anything is parsed; a text that is no
  // well-formed document raises ETesselXMLParseError.
  TTesselDataObjectXMLReader(TTesselDataStorage* AStorage, TStream& AStream, bool DoRecursive,
                             const TTesselDataXMLLimits& ALimits = TTesselDataXMLLimits());
  ~TTesselDataObjectXMLReader() override;

  using TTesselDataObjectReader::ReadDataObject;
  using TTesselDataObjectReader::ReadDataObjectRef;

  // For classes that read elements of older documents: whether the cursor
  // element has a child element of that name, the cursor element itself, and
  // its path ("/Storage/Items/Item").
  bool HasElement(UStringView TagName) const;
  pugi::xml_node Cursor() const;
  UString CursorPath() const;
  const TTesselDataXMLLimits& Limits() const noexcept { return FLimits; }

  // Every plain read raises ETesselDataObjectReaderError ("Knoten %s konnte
  // nicht gelesen werden: XML-Tag "%s" erwartet.") when the cursor element
  // has no child of that name; the default reads return the default. Texts
  // that are no number, date or GUID raise EConvertError.
  bool ReadBoolean(UStringView TagName) override;
  bool ReadBoolean(UStringView TagName, bool DefaultValue) override;
  std::uint8_t ReadByte(UStringView TagName) override;
  std::uint8_t ReadByte(UStringView TagName, std::uint8_t DefaultValue) override;
  std::int64_t ReadComp(UStringView TagName) override;
  std::int64_t ReadComp(UStringView TagName, std::int64_t DefaultValue) override;
  TCurrency ReadCurrency(UStringView TagName) override;
  TCurrency ReadCurrency(UStringView TagName, TCurrency DefaultValue) override;
  // The list is cleared (journaled, but a loading storage's change log is
  // locked); without the element it is reset, else it reads its properties
  // and takes every "Item" of the element's "Items", in document order.
  TTesselDataList& ReadDataList(UStringView TagName, TTesselDataList& AList) override;
  TTesselDataPtr<TTesselDataObject> ReadDataObject(UStringView TagName,
                                                   TTesselDataPtr<TTesselDataObject> AnObject,
                                                   const TTesselDataClass& AExpected) override;
  TTesselDataObject* ReadDataObjectRef(UStringView TagName,
                                       const TTesselDataClass& AExpected) override;
  TDateTime ReadDate(UStringView TagName) override;
  TDateTime ReadDate(UStringView TagName, TDateTime DefaultValue) override;
  TDateTime ReadDateTime(UStringView TagName) override;
  TDateTime ReadDateTime(UStringView TagName, TDateTime DefaultValue) override;
  double ReadDouble(UStringView TagName) override;
  double ReadDouble(UStringView TagName, double DefaultValue) override;
  long double ReadExtended(UStringView TagName) override;
  long double ReadExtended(UStringView TagName, long double DefaultValue) override;
  TGUID ReadGuid(UStringView TagName) override;
  TGUID ReadGuid(UStringView TagName, const TGUID& DefaultValue) override;
  std::int64_t ReadInt64(UStringView TagName) override;
  std::int64_t ReadInt64(UStringView TagName, std::int64_t DefaultValue) override;
  // Without the element the array is cleared.
  TTesselIntegerArray& ReadIntegerArray(UStringView TagName, TTesselIntegerArray& AnArray) override;
  std::int32_t ReadLongInt(UStringView TagName) override;
  std::int32_t ReadLongInt(UStringView TagName, std::int32_t DefaultValue) override;
  std::uint32_t ReadLongWord(UStringView TagName) override;
  std::uint32_t ReadLongWord(UStringView TagName, std::uint32_t DefaultValue) override;
  std::int8_t ReadShortInt(UStringView TagName) override;
  std::int8_t ReadShortInt(UStringView TagName, std::int8_t DefaultValue) override;
  // Without the element the matrix becomes 0 x 0.
  TTesselLongWordMatrix& ReadLongWordMatrix(UStringView TagName,
                                            TTesselLongWordMatrix& AMatrix) override;
  float ReadSingle(UStringView TagName) override;
  float ReadSingle(UStringView TagName, float DefaultValue) override;
  std::int16_t ReadSmallInt(UStringView TagName) override;
  std::int16_t ReadSmallInt(UStringView TagName, std::int16_t DefaultValue) override;
  UString ReadString(UStringView TagName) override;
  UString ReadString(UStringView TagName, UStringView DefaultValue) override;
  // Without the element the list is cleared.
  TStrings& ReadStringArray(UStringView TagName, TStrings& AnArray) override;
  TDateTime ReadTime(UStringView TagName) override;
  TDateTime ReadTime(UStringView TagName, TDateTime DefaultValue) override;
  TTesselTimeSpan ReadTimeSpan(UStringView TagName) override;
  TTesselTimeSpan ReadTimeSpan(UStringView TagName, TTesselTimeSpan DefaultValue) override;
  std::uint16_t ReadWord(UStringView TagName) override;
  std::uint16_t ReadWord(UStringView TagName, std::uint16_t DefaultValue) override;
  // ABrush, AFont and APen when the element is missing; its parts are required.
  TBrush ReadVclBrush(UStringView TagName, const TBrush& ABrush) override;
  TColor ReadVclColor(UStringView TagName) override;
  TColor ReadVclColor(UStringView TagName, TColor DefaultValue) override;
  TFont ReadVclFont(UStringView TagName, const TFont& AFont) override;
  std::unique_ptr<TGraphic> ReadVclGraphic(UStringView TagName, const TGraphicClass& AGraphicClass,
                                           std::unique_ptr<TGraphic> AGraphic) override;
  TPen ReadVclPen(UStringView TagName, const TPen& APen) override;

private:
  class TScope;

  pugi::xml_node_struct* FindChild(UStringView TagName) const;
  // The child or the tag error.
  pugi::xml_node_struct* RequireChild(UStringView TagName) const;
  // The text of the element's whole content, entities decoded, in UTF-8; a
  // view into the document or into FText, valid until the next read.
  std::string_view ValueOf(pugi::xml_node_struct* AElement);
  std::string_view AttributeValue(pugi::xml_node_struct* AElement, const char* AName,
                                  pugi::xml_node_struct* APathElement);
  std::int32_t LongIntOf(pugi::xml_node_struct* AElement);
  std::int64_t Int64Of(pugi::xml_node_struct* AElement);
  std::uint32_t LongWordOf(pugi::xml_node_struct* AElement);
  template <class T> T FloatOf(pugi::xml_node_struct* AElement);
  TDateTime DateOf(pugi::xml_node_struct* AElement);
  // FastISODate, answered from the text read last when it is the same.
  bool KnownDate(std::string_view AText, TDateTime& AValue);
  TDateTime DateTimeOf(pugi::xml_node_struct* AElement);
  TDateTime TimeOf(pugi::xml_node_struct* AElement);
  UString TextOf(pugi::xml_node_struct* AElement);
  // A class attribute's text in UTF-16 (valid until eight other texts have
  // been asked for).
  const UString& ClassNameOf(std::string_view AText);
  // RequireClass(name, AExpected) for the name ClassNameOf gave last, kept
  // with the name while the place's class and the class registry stay the
  // same (a list's items mostly share one class, and their references a few).
  const TTesselDataClass& ClassOfName(const TTesselDataClass& AExpected);
  // The ID attribute's GUID of an element: the one parsed ahead for it when
  // there is one, else parsed now.
  TGUID IDOf(pugi::xml_node_struct* AElement);
  // The whole object or the reference an element holds; the cursor is the
  // element's parent.
  TTesselDataPtr<TTesselDataObject> ReadObjectElement(pugi::xml_node_struct* AElement,
                                                      TTesselDataPtr<TTesselDataObject> AnObject,
                                                      const TTesselDataClass& AExpected);
  TTesselDataObject* ReadReferenceElement(pugi::xml_node_struct* AElement,
                                          const TTesselDataClass& AExpected);
  // Checks an object registered under the stored ID against the stored class
  // name and the class the caller expects, by AFoundClass, the object's data
  // class from the registry (so the object itself need not be reached).
  TTesselDataObject* CheckFound(TTesselDataAbstractObject* AFound,
                                const TTesselDataClass& AFoundClass, UStringView AClassName,
                                const TGUID& AnID, const TTesselDataClass& AExpected) const;
  // The object registered under AnID with its data class, or nil.
  TTesselDataAbstractObject* FindRegistered(const TGUID& AnID,
                                            const TTesselDataClass*& AClass) const;

  // The named children of an element in document order, with their name
  // lengths: an object reads a property per child and looks for the ones it
  // left out, so its children are listed once, not walked in the document
  // for every read. One per depth, reused.
  //
  // Only the first child of each name is listed (the one child(name) finds),
  // with a key of its name; a mask of those keys turns most questions for a
  // property that was left out away at once. Properties are asked for in the
  // order they are written, so a search starts after the child found last.
  struct TChildIndex {
    struct TChild {
      std::uint64_t Key;
      const char* Name;
      std::size_t Length;
      pugi::xml_node_struct* Node;
    };
    pugi::xml_node_struct* Element = nullptr; // whose children these are
    std::vector<TChild> Children;
    std::array<std::uint64_t, 4> Mask{}; // bit (key % 256) of every listed name
    std::size_t Next = 0;                // where the next search starts
  };
  TChildIndex& ChildIndex() const;
  TChildIndex& MakeChildIndex() const;
  // What FindChild's fast path leaves open: other tags, or a listed ASCII tag
  // that did not match at once.
  pugi::xml_node_struct* FindChildElse(UStringView TagName, TChildIndex& Index) const;

  // The text and tree of a large document (before the document: it must
  // outlive it), or nil.
  std::unique_ptr<TTesselReadArena> FArena;
  std::unique_ptr<pugi::xml_document> FXMLDocument;
  pugi::xml_node_struct* FXMLCursor = nullptr;
  mutable std::vector<TChildIndex> FChildIndexes;
  TTesselDataXMLLimits FLimits;
  std::int32_t FDepth = 0;
  mutable std::string FName; // scratch: the current tag in UTF-8
  std::string FText;         // scratch: decoded texts
  // The class names read lately (objects and the references among their
  // properties take turns), each with the class ClassOfName found for it
  // last, for which place and registry.
  struct TClassName {
    std::string Text; // in the document
    UString Name;
    const TTesselDataClass* Found = nullptr;
    const TTesselDataClass* FoundFor = nullptr;
    std::uint64_t FoundGeneration = 0;
  };
  std::array<TClassName, 8> FClassNames;
  std::size_t FNextClassName = 0; // the one replaced next
  TClassName* FLastClassName = &FClassNames[0];
  // The date and date-time texts read last with their values: the stamps of
  // a document's objects mostly share their dates, often whole. Two of each,
  // since an object's stamps and its own dates take turns.
  template <std::size_t N> struct TKnownDates {
    struct TEntry {
      std::array<char, N> Text{};
      TDateTime Value = 0;
      bool Valid = false;
    };
    std::array<TEntry, 2> Entries{};
    std::size_t Older = 0; // the one a new text replaces
    // AText's value when it is one of the two (AText has N bytes).
    bool Find(const char* AText, TDateTime& AValue) noexcept {
      for (std::size_t I = 0; I < Entries.size(); ++I) {
        const TEntry& E = Entries[I];
        if (E.Valid && std::memcmp(AText, E.Text.data(), N) == 0) {
          AValue = E.Value;
          Older = 1 - I;
          return true;
        }
      }
      return false;
    }
    void Keep(const char* AText, TDateTime AValue) noexcept {
      TEntry& E = Entries[Older];
      std::memcpy(E.Text.data(), AText, N);
      E.Value = AValue;
      E.Valid = true;
      Older = 1 - Older;
    }
  };
  TKnownDates<10> FLastDates;
  TKnownDates<24> FLastDateTimes;
  // A list's items are read in document order, and the registry entries of
  // their IDs are fetched a few items ahead (each a cache miss in a large
  // document): the IDs parsed there, by element, wait here for their items.
  struct TAheadID {
    pugi::xml_node_struct* Element = nullptr;
    TGUID ID;
  };
  static constexpr std::size_t AheadCount = 8;
  std::array<TAheadID, AheadCount> FAhead{};
  // The item elements of the lists being read, outermost first: each list
  // walks its "Items" once (a long one is no longer in the cache for a second
  // walk) and drops its own at the end.
  std::vector<pugi::xml_node_struct*> FItemNodes;
};

// The whole storage in the XML form: its WriteProperties into the root
// element, then the document to the stream.
void SaveStorageToXMLStream(const TTesselDataStorage& AStorage, TStream& AStream);
// Parses the stream; then, under locked change tracking and the change log's
// lock, clears the storage and reads its properties from the root element.
// Modified stays as it was. A document that cannot be parsed leaves the
// storage untouched; a read that fails later leaves what was read so far.
void LoadStorageFromXMLStream(TTesselDataStorage& AStorage, TStream& AStream,
                              const TTesselDataXMLLimits& ALimits = TTesselDataXMLLimits());

} // namespace velora
