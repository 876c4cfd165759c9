// Persistent objects and object graphs.
//
// A persistent object writes its state as a sequence of values through a
// `TTesselObjectWriter` and reads it back through a `TTesselObjectReader`; by
// default by walking its published properties in catalogue order. The object
// writer adds identity: each object once (identity, class name, properties),
// later occurrences as the identity alone.
//
// Ownership when reading a graph: an owning place (a property that owns its
// object, an owning container) takes the object with `ReadObject`, which hands
// over a `std::unique_ptr`. A second owning read of the same identity is refused,
// so a stream that names one object twice as owned cannot cause a double free.
// A non-owning place uses `ReadReference`, which resolves only identities already
// read (back-references such as an object referring to itself or its owner), so
// nothing read from a stream is left without an owner.
#pragma once

#include "foundation/TesselClasses.h"
#include "foundation/TesselRtti.h"

#include <memory>
#include <unordered_map>

namespace velora {

VELORA_RESOURCESTRING(SPropertyNotSupported,
                      u"Serialisierung der Eigenschaft \"%s\" wird nicht unterst\u00FCtzt.");
VELORA_RESOURCESTRING(SNoClassName, u"Kein Klassenname gefunden.");
VELORA_RESOURCESTRING(SClassNotRegistered, u"Klasse \"%s\" wurde nicht registriert.");
VELORA_RESOURCESTRING(SNilInstance, u"Objektinstanz darf nicht NIL sein.");
VELORA_RESOURCESTRING(
    SClassNotExpected,
    u"Klasse \"%s\" ist an dieser Stelle nicht zul\u00E4ssig (erwartet: \"%s\").");
VELORA_RESOURCESTRING(SObjectOwnedTwice,
                      u"Das Objekt %d ist im Datenstrom mehrfach als Besitz angegeben.");
VELORA_RESOURCESTRING(SObjectsTooDeep,
                      u"Die Objekte im Datenstrom sind tiefer als %d Ebenen verschachtelt.");
VELORA_RESOURCESTRING(SUnknownReference,
                      u"Der Objektverweis %d verweist auf kein zuvor gelesenes Objekt.");

class TTesselObjectWriter;
class TTesselObjectReader;

class TTesselPersistent : public TTesselObject {
  VELORA_CLASS(TTesselPersistent, TTesselObject)
public:
  // Reads the object's state; the default walks the published properties.
  virtual void ReadProperties(TTesselObjectReader& AReader);
  // Writes the object's state; the default walks the published properties.
  virtual void WriteProperties(TTesselObjectWriter& AWriter) const;

  // A deep copy made by writing the object graph and reading it back; the
  // classes involved must be registered.
  std::unique_ptr<TTesselPersistent> Clone() const;

  // The properties-only form at the stream's position, through 4096-byte buffers;
  // after loading the stream stands right after the object's bytes.
  void SaveToStream(TStream& AStream) const;
  void LoadFromStream(TStream& AStream);
  // The same form as one zlib stream (default level, 15 window bits).
  void SaveToZipStream(TStream& AStream) const;
  void LoadFromZipStream(TStream& AStream);
};

class TTesselObjectWriter {
public:
  explicit TTesselObjectWriter(TTesselWriter& AWriter) : FWriter(&AWriter) {}
  TTesselObjectWriter(const TTesselObjectWriter&) = delete;
  TTesselObjectWriter& operator=(const TTesselObjectWriter&) = delete;

  TTesselWriter& Writer() const noexcept { return *FWriter; }

  // Identity, then at the first occurrence the class name and the properties.
  void WriteObject(const TTesselPersistent* AnObject);
  // Properties only; the object does not join the written instances.
  void WriteObjectProperties(const TTesselPersistent* AnObject);

  void WriteBinary(const TCustomMemoryStream* AStream) { FWriter->WriteBinary(AStream); }
  void WriteBinary(const void* ABuffer, std::int32_t ASize);
  void WriteGraphic(const TGraphic* AGraphic) { FWriter->WriteGraphic(AGraphic); }
  void WriteBoolean(bool Value) { FWriter->WriteBoolean(Value); }
  void WriteChar(char16_t Value) { FWriter->WriteChar(Value); }
  void WriteSingle(float Value) { FWriter->WriteSingle(Value); }
  void WriteDouble(double Value) { FWriter->WriteDouble(Value); }
  void WriteExtended(long double Value) { FWriter->WriteExtended(Value); }
  void WriteComp(std::int64_t Value) { FWriter->WriteComp(Value); }
  void WriteCurrency(TCurrency Value) { FWriter->WriteCurrency(Value); }
  void WriteByte(std::uint8_t Value) { FWriter->WriteByte(Value); }
  void WriteWord(std::uint16_t Value) { FWriter->WriteWord(Value); }
  void WriteLongWord(std::uint32_t Value) { FWriter->WriteLongWord(Value); }
  void WriteShortInt(std::int8_t Value) { FWriter->WriteShortInt(Value); }
  void WriteSmallInt(std::int16_t Value) { FWriter->WriteSmallInt(Value); }
  void WriteLongInt(std::int32_t Value) { FWriter->WriteLongInt(Value); }
  void WriteInt64(std::int64_t Value) { FWriter->WriteInt64(Value); }
  void WriteDateTime(double Value) { FWriter->WriteDateTime(Value); }
  void WriteString(UStringView Value) { FWriter->WriteString(Value); }
  void WriteUtf8String(std::string_view Value) { FWriter->WriteUtf8String(Value); }
  void WriteAnsiString(std::string_view Value) { FWriter->WriteAnsiString(Value); }
  void WriteGuid(const TGUID& Value) { FWriter->WriteGuid(Value); }

private:
  TTesselWriter* FWriter;
  // Identities are handed out in order, so equal graphs give equal bytes.
  std::unordered_map<const TTesselPersistent*, std::int32_t> FWritten;
  std::int32_t FNextIdentity = 1;
};

class TTesselObjectReader {
public:
  // Objects nested deeper than this in one stream are refused, so a hostile
  // stream cannot exhaust the stack.
  static constexpr int MaxDepth = 1000;

  explicit TTesselObjectReader(TTesselReader& AReader) : FReader(&AReader) {}
  TTesselObjectReader(const TTesselObjectReader&) = delete;
  TTesselObjectReader& operator=(const TTesselObjectReader&) = delete;

  TTesselReader& Reader() const noexcept { return *FReader; }

  // An owned object of the expected class (or nullptr for identity 0). The
  // stream's class name must be registered and derive from AExpected.
  std::unique_ptr<TTesselPersistent>
  ReadObject(const TTesselClass& AExpected = TTesselPersistent::StaticClass());
  template <class T> std::unique_ptr<T> ReadObject() {
    return std::unique_ptr<T>(static_cast<T*>(ReadObject(T::StaticClass()).release()));
  }
  // A non-owning reference to an object already read (or nullptr for 0).
  TTesselPersistent*
  ReadReference(const TTesselClass& AExpected = TTesselPersistent::StaticClass());

  // Reads the properties-only form into AnObject, or into a new instance of
  // AObjectClass when AnObject is nullptr; a new instance is returned owned.
  std::unique_ptr<TTesselPersistent> ReadObjectProperties(TTesselPersistent* AnObject,
                                                          const TTesselClass& AObjectClass);
  // An object read through this reader is about to be freed by its owner:
  // later identities must resolve neither to it nor to what was read inside it.
  void Forget(const TTesselPersistent* AnObject);

  std::unique_ptr<TTesselMemoryStream> ReadBinary() { return FReader->ReadBinary(); }
  // The size, then that many bytes (none for a size of 0 or below).
  std::int32_t ReadBinary(std::unique_ptr<std::uint8_t[]>& ABuffer);
  std::unique_ptr<TGraphic> ReadGraphic(const TGraphicClass& AGraphicClass) {
    return FReader->ReadGraphic(AGraphicClass);
  }
  bool ReadBoolean() { return FReader->ReadBoolean(); }
  char16_t ReadChar() { return FReader->ReadChar(); }
  float ReadSingle() { return FReader->ReadSingle(); }
  double ReadDouble() { return FReader->ReadDouble(); }
  long double ReadExtended() { return FReader->ReadExtended(); }
  std::int64_t ReadComp() { return FReader->ReadComp(); }
  TCurrency ReadCurrency() { return FReader->ReadCurrency(); }
  std::uint8_t ReadByte() { return FReader->ReadByte(); }
  std::uint16_t ReadWord() { return FReader->ReadWord(); }
  std::uint32_t ReadLongWord() { return FReader->ReadLongWord(); }
  std::int8_t ReadShortInt() { return FReader->ReadShortInt(); }
  std::int16_t ReadSmallInt() { return FReader->ReadSmallInt(); }
  std::int32_t ReadLongInt() { return FReader->ReadLongInt(); }
  std::int64_t ReadInt64() { return FReader->ReadInt64(); }
  double ReadDateTime() { return FReader->ReadDateTime(); }
  UString ReadString() { return FReader->ReadString(); }
  std::string ReadUtf8String() { return FReader->ReadUtf8String(); }
  std::string ReadAnsiString() { return FReader->ReadAnsiString(); }
  TGUID ReadGuid() { return FReader->ReadGuid(); }

private:
  // Reads identity and, for a new one, class name; creates the instance.
  TTesselPersistent* ReadGraphObject(const TTesselClass& AExpected, bool AOwning,
                                     std::unique_ptr<TTesselPersistent>& ANew);

  TTesselReader* FReader;
  struct TEntry {
    TTesselPersistent* Object;
    // Read sequence: the objects recorded while this one's properties were
    // read have numbers in (First, Last]; they live and die with it.
    std::uint64_t First;
    std::uint64_t Last;
  };
  void ForgetRange(std::uint64_t AFirst, std::uint64_t ALast);

  // Every object in here has been handed to its one owner.
  std::unordered_map<std::int32_t, TEntry> FObjects;
  std::uint64_t FSequence = 0;
  int FDepth = 0;
};

} // namespace velora
