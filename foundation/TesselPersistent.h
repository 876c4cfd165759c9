// Persistent objects and object graphs.
//
// A persistent object writes its state as a sequence of values through a
// `TTesselObjectWriter` and reads it back through a `TTesselObjectReader`; by
// default by walking its published properties in catalogue order. The object
// writer adds identity: each object once (identity, class name, properties),
// later occurrences as the identity alone.
//
// Ownership when reading a graph: an object is created at the first occurrence
// of its identity, wherever that is. An owning place (a property that owns its
// object, an owning container) reads with `ReadObject`, which hands over a
// `std::unique_ptr`; a non-owning place reads with `ReadReference`. An object
// first met through a reference waits in the reader, unclaimed, until an owning
// read of its identity claims it; a second owning read of one identity is
// refused, so no stream can make two owners free one object. When the read ends
// (`Finish`), an object that no owner claimed fails the read: the reader frees
// every such object, so nothing read is left without an owner.
#pragma once

#include "foundation/TesselClasses.h"
#include "foundation/TesselRtti.h"

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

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
VELORA_RESOURCESTRING(SObjectWithoutOwner, u"Das Objekt %d hat im Datenstrom keinen Besitzer.");
VELORA_RESOURCESTRING(
    SObjectOwnsItself,
    u"Das Objekt %d ist im Datenstrom als Besitz eines Objekts angegeben, das es selbst besitzt.");
VELORA_RESOURCESTRING(SObjectReleased,
                      u"Das Objekt %d ist w\u00E4hrend des Lesens bereits freigegeben worden.");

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
  // classes involved must be registered, and every object the copy refers to
  // must be owned within it.
  std::unique_ptr<TTesselPersistent> Clone() const;

  // The properties-only form at the stream's position, through 4096-byte buffers;
  // after loading the stream stands right after the object's bytes. A failed
  // load leaves the object partly read, possibly referring to objects that the
  // failure freed: load it again or free it.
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
  // stream cannot exhaust the stack; the same bound holds for chains of owned
  // objects, which their destructors free recursively.
  static constexpr int MaxDepth = 1000;

  explicit TTesselObjectReader(TTesselReader& AReader) : FReader(&AReader) {}
  TTesselObjectReader(const TTesselObjectReader&) = delete;
  TTesselObjectReader& operator=(const TTesselObjectReader&) = delete;
  // Frees what no owner holds: unclaimed objects and those given up by a failed read.
  ~TTesselObjectReader() = default;

  TTesselReader& Reader() const noexcept { return *FReader; }

  // An owned object of the expected class (or nullptr for identity 0). The
  // stream's class name must be registered and derive from AExpected. An
  // identity read before through ReadReference and not yet owned is claimed:
  // the caller becomes its owner. One that has an owner already is refused.
  std::unique_ptr<TTesselPersistent>
  ReadObject(const TTesselClass& AExpected = TTesselPersistent::StaticClass());
  template <class T> std::unique_ptr<T> ReadObject() {
    return std::unique_ptr<T>(static_cast<T*>(ReadObject(T::StaticClass()).release()));
  }
  // For a place that may hold one object more than once (a list of values where
  // an object may stand twice): owns the object where ReadObject would, and
  // where ReadObject would refuse a second owner, only refers to the object
  // that already has one. AnObject is the object read (nullptr for identity 0);
  // the result holds it when this read became its owner, else it is empty.
  std::unique_ptr<TTesselPersistent>
  ReadObjectOrShared(TTesselPersistent*& AnObject,
                     const TTesselClass& AExpected = TTesselPersistent::StaticClass());
  // A non-owning reference (or nullptr for 0). At the identity's first
  // occurrence the object is created and read here; the reader holds it until
  // an owning read claims it.
  TTesselPersistent*
  ReadReference(const TTesselClass& AExpected = TTesselPersistent::StaticClass());

  // Reads the properties-only form into AnObject, or into a new instance of
  // AObjectClass when AnObject is nullptr; a new instance is returned owned.
  std::unique_ptr<TTesselPersistent> ReadObjectProperties(TTesselPersistent* AnObject,
                                                          const TTesselClass& AObjectClass);

  // Admits only the classes for which AFilter is true to be created from the
  // stream (none set: every registered class); a class it refuses fails the
  // read as an unregistered one does. For readers of messages that may carry
  // only certain classes; set before the read.
  void SetClassFilter(std::function<bool(const TTesselClass&)> AFilter) {
    FClassFilter = std::move(AFilter);
  }
  const std::function<bool(const TTesselClass&)>& ClassFilter() const noexcept {
    return FClassFilter;
  }

  // Ends a read: the whole stream, or one message of several objects. Every
  // object that a reference created must have been claimed by now; otherwise
  // the reader frees all objects that no owner holds, forgets every identity
  // and raises ETesselPersistentError naming the lowest unclaimed identity.
  // What was read may be used only once Finish has succeeded: until then a
  // reference may point to an object that Finish frees. Called between reads,
  // never from within ReadProperties.
  void Finish();

  // An object read through this reader is about to be freed by its owner:
  // later identities must resolve neither to it nor to what it owns.
  void Forget(const TTesselPersistent* AnObject);
  // An owner gives up an object it read because its read fails: the reader
  // keeps it until the read ends, so objects still being read inside it stay
  // valid while the failure unwinds. Never for an object other objects may
  // still refer to after a successful read.
  void Discard(std::unique_ptr<TTesselPersistent> AnObject);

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
  // One identity read. Owned objects are linked below their owner, so that
  // forgetting an object forgets what it owns, ownership cycles can be refused
  // and chains of owned objects measured.
  struct TEntry {
    TEntry(std::int32_t AIdentity, TTesselPersistent* AnObject)
        : Identity(AIdentity), Object(AnObject) {}
    std::int32_t Identity;
    TTesselPersistent* Object;
    // Set while no owner has claimed the object: the reader holds it.
    std::unique_ptr<TTesselPersistent> Unclaimed;
    // The object read through this reader that owns it; nullptr for one owned
    // by the caller of the outermost read, or unclaimed.
    TEntry* Owner = nullptr;
    TEntry* FirstOwned = nullptr;
    TEntry* NextOwned = nullptr;
    TEntry* PrevOwned = nullptr;
    // The longest chain of owned objects below it.
    int Height = 0;
    // Its properties are being read.
    bool Reading = false;
    // Freed by its owner while being read: kept until its read has unwound.
    bool Forgotten = false;
  };
  class TReadingScope;

  // Reads identity and, for a new one, class name; creates the instance.
  // With AShareOwned an owning read of an object that has its owner already
  // returns it without taking it.
  TTesselPersistent* ReadGraphObject(const TTesselClass& AExpected, bool AOwning,
                                     std::unique_ptr<TTesselPersistent>& ANew,
                                     bool AShareOwned = false);
  // Refuses AOwner as the owner of the object AIdentity (AClaimed when it is
  // read already) if that made an ownership cycle or too long a chain.
  void CheckOwner(const TEntry* AClaimed, std::int32_t AIdentity, int AHeight,
                  const TEntry* AOwner) const;
  void Link(TEntry& AEntry, TEntry* AOwner);
  void Unlink(TEntry& AEntry);
  void ForgetEntry(TEntry& AEntry);

  TTesselReader* FReader;
  std::function<bool(const TTesselClass&)> FClassFilter;
  std::unordered_map<std::int32_t, TEntry> FObjects;
  // Given up by a failed read; freed when the read ends.
  std::vector<std::unique_ptr<TTesselPersistent>> FDiscarded;
  std::size_t FUnclaimed = 0;
  // The object whose properties are being read: the owner of what an owning
  // read creates or claims.
  TEntry* FCurrent = nullptr;
  int FDepth = 0;
};

} // namespace velora
