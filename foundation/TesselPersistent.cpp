/*
 * Turns persistent objects into a flat run of values and rebuilds them, walking the property
 * catalogue in the same order both ways. Clone and the stream methods put an object writer or
 * reader on top of a value writer or reader; the property walk calls back into it for nested
 * objects, so control recurses through the graph. When reading, ReadGraphObject keeps an entry per
 * identity in FObjects, linked into ownership trees, while FCurrent points to the entry whose
 * properties are being read. A read ends with Finish, and an object freed before that goes through
 * Forget first, so that no identity resolves to it.
 */
#include "foundation/TesselPersistent.h"

#include "foundation/TesselClassReg.h"
#include "foundation/TesselIO.h"
#include "foundation/TesselZLib.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace velora {

VELORA_IMPLEMENT_CLASS(TTesselPersistent, TTesselObject)

namespace {

// Counts one level of nesting while an object's properties are read.
class TDepthGuard {
public:
  // With MaxDepth at 1000, the 1000th nested level is let in and the 1001st throws. The count is
  // taken back before the throw because the destructor does not run for an object whose
  // constructor failed; without that FDepth would stay one too high and Finish would refuse to
  // run.
  explicit TDepthGuard(int& ADepth) : FDepth(ADepth) {
    if (++FDepth > TTesselObjectReader::MaxDepth) {
      --FDepth;
      throw ETesselPersistentError(SObjectsTooDeep, {TTesselObjectReader::MaxDepth});
    }
  }
  ~TDepthGuard() { --FDepth; }
  TDepthGuard(const TDepthGuard&) = delete;
  TDepthGuard& operator=(const TDepthGuard&) = delete;

private:
  int& FDepth;
};

[[noreturn]] void NotSupported(const TTesselPropInfo& P) {
  throw ETesselPersistentError(SPropertyNotSupported, {P.Name});
}

// Both walks check this before they cast the result of GetObj down to TTesselPersistent; the
// static_cast there is valid only because of it.
bool IsPersistentClass(const TTesselPropInfo& P) {
  return P.Type->ClassType != nullptr &&
         P.Type->ClassType->InheritsFrom(TTesselPersistent::StaticClass());
}

} // namespace

// --- The default property walk -------------------------------------------------------------

void TTesselPersistent::WriteProperties(TTesselObjectWriter& AWriter) const {
  // The walk only reads through the getters.
  TTesselObject& Self = const_cast<TTesselPersistent&>(*this);
  // Neither property names nor a count are written, so the catalogue order and the value widths
  // are the format. Adding, removing or reordering a published property, or changing its type,
  // shifts everything after it for data already stored.
  const TTesselPropertyCatalogue& Props = PropertiesOf(ClassType());
  for (std::size_t I = 0; I < Props.Count(); ++I) {
    const TTesselPropInfo& P = Props[I];
    const TTesselTypeInfo& T = *P.Type;
    switch (T.Kind) {
    case TTypeKind::tkInteger: {
      if (!P.GetOrd) {
        NotSupported(P);
      }
      // The getter delivers every ordinal as 64 bits; the casts below cut it to the declared
      // width. ReadProperties picks its reads by the same OrdType, so the two switches have to
      // change together.
      const std::int64_t V = P.GetOrd(Self);
      switch (T.OrdType) {
      case TOrdType::otSByte:
        AWriter.WriteShortInt(static_cast<std::int8_t>(V));
        break;
      case TOrdType::otUByte:
        AWriter.WriteByte(static_cast<std::uint8_t>(V));
        break;
      case TOrdType::otSWord:
        AWriter.WriteSmallInt(static_cast<std::int16_t>(V));
        break;
      case TOrdType::otUWord:
        AWriter.WriteWord(static_cast<std::uint16_t>(V));
        break;
      case TOrdType::otSLong:
        AWriter.WriteLongInt(static_cast<std::int32_t>(V));
        break;
      case TOrdType::otULong:
        AWriter.WriteLongWord(static_cast<std::uint32_t>(V));
        break;
      }
      break;
    }
    case TTypeKind::tkChar:
    case TTypeKind::tkWChar:
      if (!P.GetOrd) {
        NotSupported(P);
      }
      AWriter.WriteChar(static_cast<char16_t>(P.GetOrd(Self)));
      break;
    case TTypeKind::tkEnumeration:
      if (!P.GetOrd) {
        NotSupported(P);
      }
      // Stored as text, which EnumValue turns back into the ordinal on reading. Renaming an
      // enumerator therefore makes stored data unreadable, while a changed ordinal does no harm.
      AWriter.WriteString(EnumName(T, P.GetOrd(Self)));
      break;
    case TTypeKind::tkFloat: {
      if (!P.GetFloat) {
        NotSupported(P);
      }
      const long double V = P.GetFloat(Self);
      switch (T.FloatType) {
      case TFloatType::ftSingle:
        AWriter.WriteSingle(static_cast<float>(V));
        break;
      case TFloatType::ftDouble:
        AWriter.WriteDouble(static_cast<double>(V));
        break;
      case TFloatType::ftExtended:
        AWriter.WriteExtended(V);
        break;
      case TFloatType::ftComp:
        // llround goes to the nearest integer with halves away from zero: 2.5 is stored as 3 and
        // -2.5 as -3.
        AWriter.WriteComp(static_cast<std::int64_t>(std::llround(V)));
        break;
      case TFloatType::ftCurr:
        // Currency travels as an integer count of ten-thousandths, so 1.25 is 12500. GetCurr
        // supplies these units directly and is preferred, since it avoids the way through floating
        // point.
        AWriter.WriteCurrency(
            TCurrency::FromScaled(P.GetCurr ? P.GetCurr(Self) : detail::CurrencyUnits(V)));
        break;
      }
      break;
    }
    case TTypeKind::tkSet:
      if (!P.GetOrd) {
        NotSupported(P);
      }
      AWriter.WriteString(SetToString(T, static_cast<std::uint32_t>(P.GetOrd(Self)), false));
      break;
    case TTypeKind::tkClass: {
      if (!IsPersistentClass(P) || !P.GetObj) {
        NotSupported(P);
      }
      const auto* Held = static_cast<const TTesselPersistent*>(P.GetObj(Self));
      // The presence of a setter decides the form: with one, the identity form that allows null
      // and shared objects; without one, the bare properties of an object that has to exist
      // already. ReadProperties makes the same choice from the same field. OwnsObject does not
      // influence what is written.
      if (P.SetObj) {
        AWriter.WriteObject(Held);
      } else {
        AWriter.WriteObjectProperties(Held);
      }
      break;
    }
    case TTypeKind::tkWString:
    case TTypeKind::tkUString:
      if (!P.GetStr) {
        NotSupported(P);
      }
      AWriter.WriteString(P.GetStr(Self));
      break;
    case TTypeKind::tkInt64:
      if (!P.GetOrd) {
        NotSupported(P);
      }
      AWriter.WriteInt64(P.GetOrd(Self));
      break;
    default:
      NotSupported(P);
    }
  }
}

void TTesselPersistent::ReadProperties(TTesselObjectReader& AReader) {
  const TTesselPropertyCatalogue& Props = PropertiesOf(ClassType());
  for (std::size_t I = 0; I < Props.Count(); ++I) {
    const TTesselPropInfo& P = Props[I];
    const TTesselTypeInfo& T = *P.Type;
    // A value without a place to store it is read and dropped.
    auto StoreOrd = [&](std::int64_t AValue) {
      if (P.SetOrd) {
        P.SetOrd(*this, AValue);
      }
    };
    switch (T.Kind) {
    case TTypeKind::tkInteger:
      switch (T.OrdType) {
      case TOrdType::otSByte:
        StoreOrd(AReader.ReadShortInt());
        break;
      case TOrdType::otUByte:
        StoreOrd(AReader.ReadByte());
        break;
      case TOrdType::otSWord:
        StoreOrd(AReader.ReadSmallInt());
        break;
      case TOrdType::otUWord:
        StoreOrd(AReader.ReadWord());
        break;
      case TOrdType::otSLong:
        StoreOrd(AReader.ReadLongInt());
        break;
      case TOrdType::otULong:
        StoreOrd(AReader.ReadLongWord());
        break;
      }
      break;
    case TTypeKind::tkChar: {
      const char16_t C = AReader.ReadChar();
      // Only the low byte reaches a narrow character property: a stored 0x0141 arrives as 0x41.
      StoreOrd(C & 0xFF);
      break;
    }
    case TTypeKind::tkWChar:
      StoreOrd(AReader.ReadChar());
      break;
    case TTypeKind::tkEnumeration: {
      const UString Name = AReader.ReadString();
      const std::int32_t V = EnumValue(T, Name);
      // A negative result means the name is not part of the enumeration. The read fails here even
      // when the property has no setter.
      if (V < 0) {
        throw EPropertyConvertError(SPropertyConvertError, {Name});
      }
      StoreOrd(V);
      break;
    }
    case TTypeKind::tkFloat: {
      long double V = 0;
      switch (T.FloatType) {
      case TFloatType::ftSingle:
        V = AReader.ReadSingle();
        break;
      case TFloatType::ftDouble:
        V = AReader.ReadDouble();
        break;
      case TFloatType::ftExtended:
        V = AReader.ReadExtended();
        break;
      case TFloatType::ftComp:
        V = static_cast<long double>(AReader.ReadComp());
        break;
      case TFloatType::ftCurr: {
        const std::int64_t Units = AReader.ReadCurrency().Scaled();
        if (P.SetCurr) {
          P.SetCurr(*this, Units);
          // This continues the loop over the properties, not the switch, so SetFloat below is not
          // called as well once the exact units are stored.
          continue;
        }
        V = static_cast<long double>(Units) / 10000.0L;
        break;
      }
      }
      if (P.SetFloat) {
        P.SetFloat(*this, V);
      }
      break;
    }
    case TTypeKind::tkSet:
      StoreOrd(StringToSet(T, AReader.ReadString()));
      break;
    case TTypeKind::tkClass: {
      if (!IsPersistentClass(P) || !P.GetObj) {
        NotSupported(P);
      }
      TTesselObject* Held = P.GetObj(*this);
      // Without a setter the object cannot be replaced, so the one already held is filled in place
      // and has to be there beforehand.
      if (!P.SetObj) {
        if (Held == nullptr) {
          throw ETesselPersistentError(SNilInstance);
        }
        AReader.ReadObjectProperties(static_cast<TTesselPersistent*>(Held), *T.ClassType);
      } else if (!P.OwnsObject) {
        TTesselPersistent* Ref = AReader.ReadReference(*T.ClassType);
        P.SetObj(*this, Ref);
      } else {
        // The held object stays in place when reading fails.
        std::unique_ptr<TTesselPersistent> Read = AReader.ReadObject(*T.ClassType);
        // The order matters. The setter runs while Read still owns the new object, so a throwing
        // setter does not leak it; only then is ownership given up. The old object is forgotten
        // before it is deleted, because its entry and those of the objects it owns would otherwise
        // keep pointing to freed memory. Identity 0 takes the same path: the property becomes null
        // and the old object is freed.
        if (Read.get() != Held) {
          P.SetObj(*this, Read.get());
          Read.release();
          if (Held != nullptr) {
            AReader.Forget(static_cast<TTesselPersistent*>(Held));
            delete Held;
          }
        }
      }
      break;
    }
    case TTypeKind::tkWString:
    case TTypeKind::tkUString: {
      const UString V = AReader.ReadString();
      if (P.SetStr) {
        P.SetStr(*this, V);
      }
      break;
    }
    case TTypeKind::tkInt64:
      StoreOrd(AReader.ReadInt64());
      break;
    default:
      NotSupported(P);
    }
  }
}

// --- Copies, streams --------------------------------------------------------------------------

std::unique_ptr<TTesselPersistent> TTesselPersistent::Clone() const {
  TTesselMemoryStream Stream;
  {
    TTesselStreamWriter Writer(Stream, 0);
    TTesselObjectWriter ObjectWriter(Writer);
    ObjectWriter.WriteObject(this);
    Writer.FlushBuffer();
  }
  Stream.SetPosition(0);
  TTesselStreamReader Reader(Stream, 0);
  TTesselObjectReader ObjectReader(Reader);
  std::unique_ptr<TTesselPersistent> Copy = ObjectReader.ReadObject(ClassType());
  // References are written as whole objects when they come first, so a reference to something
  // outside the graph is read as an extra object that nobody claims. Finish then throws, and Copy
  // is freed as the call unwinds.
  ObjectReader.Finish();
  return Copy;
}

void TTesselPersistent::SaveToStream(TStream& AStream) const {
  TTesselStreamWriter Writer(AStream, 4096);
  TTesselObjectWriter ObjectWriter(Writer);
  // The root is written without an identity and is not entered in FWritten. A property further
  // down that points back to it is thus written as a separate object with its own identity.
  WriteProperties(ObjectWriter);
  Writer.FlushBuffer();
}

void TTesselPersistent::LoadFromStream(TStream& AStream) {
  TTesselStreamReader Reader(AStream, 4096);
  TTesselObjectReader ObjectReader(Reader);
  ReadProperties(ObjectReader);
  ObjectReader.Finish();
  // The reader sets the stream back behind the last byte it handed out.
}

void TTesselPersistent::SaveToZipStream(TStream& AStream) const {
  TTesselZCompressionStream Zip(AStream, TTesselZCompressionStream::DefaultLevel);
  {
    // The inner block ends both writers before Finish runs, so nothing can write to Zip after it
    // has been finished.
    TTesselStreamWriter Writer(Zip, 0);
    TTesselObjectWriter ObjectWriter(Writer);
    WriteProperties(ObjectWriter);
  }
  Zip.Finish();
}

void TTesselPersistent::LoadFromZipStream(TStream& AStream) {
  TTesselZDecompressionStream Zip(AStream);
  TTesselStreamReader Reader(Zip, 0);
  TTesselObjectReader ObjectReader(Reader);
  ReadProperties(ObjectReader);
  ObjectReader.Finish();
}

// --- Object writer ------------------------------------------------------------------------------

void TTesselObjectWriter::WriteObject(const TTesselPersistent* AnObject) {
  if (AnObject == nullptr) {
    FWriter->WriteLongInt(0);
    return;
  }
  // The object is entered before its properties are written, which is what ends cycles. If A owns
  // B and B refers to A, the output is 1, A's class name, then 2, B's class name, then 1 alone.
  // The iterator is used only before WriteProperties, as nested inserts may rehash the map and
  // invalidate it.
  const auto [It, IsNew] = FWritten.try_emplace(AnObject, FNextIdentity);
  FWriter->WriteLongInt(It->second);
  if (!IsNew) {
    return;
  }
  ++FNextIdentity;
  FWriter->WriteString(AnObject->ClassName());
  AnObject->WriteProperties(*this);
}

void TTesselObjectWriter::WriteObjectProperties(const TTesselPersistent* AnObject) {
  if (AnObject == nullptr) {
    throw ETesselPersistentError(SNilInstance);
  }
  AnObject->WriteProperties(*this);
}

void TTesselObjectWriter::WriteBinary(const void* ABuffer, std::int32_t ASize) {
  // The size goes out even when it is zero or negative, and no bytes follow then; ReadBinary
  // relies on the same rule.
  FWriter->WriteLongInt(ASize);
  if (ASize > 0) {
    FWriter->WriteBytes(ABuffer, ASize);
  }
}

// --- Object reader -------------------------------------------------------------------------------

// Marks an entry as being read and makes it the owner of what is read meanwhile.
class TTesselObjectReader::TReadingScope {
public:
  // Holding a reference to the entry and a pointer to the outer one across nested reads works
  // because an unordered_map keeps its elements in place when it grows, and because ForgetEntry
  // does not erase entries marked as Reading.
  TReadingScope(TTesselObjectReader& AReader, TEntry& AEntry)
      : FReader(AReader), FEntry(AEntry), FOuter(AReader.FCurrent) {
    FEntry.Reading = true;
    FReader.FCurrent = &FEntry;
  }
  ~TReadingScope() {
    FReader.FCurrent = FOuter;
    FEntry.Reading = false;
    // Erasing comes last, since FEntry is gone afterwards. This completes what ForgetEntry put off
    // for an entry still being read.
    if (FEntry.Forgotten) {
      FReader.FObjects.erase(FEntry.Identity);
    }
  }
  TReadingScope(const TReadingScope&) = delete;
  TReadingScope& operator=(const TReadingScope&) = delete;

private:
  TTesselObjectReader& FReader;
  TEntry& FEntry;
  TEntry* FOuter;
};

TTesselPersistent* TTesselObjectReader::ReadGraphObject(const TTesselClass& AExpected, bool AOwning,
                                                        std::unique_ptr<TTesselPersistent>& ANew,
                                                        bool AShareOwned) {
  const std::int32_t Identity = FReader->ReadLongInt();
  if (Identity == 0) {
    return nullptr;
  }
  const auto Found = FObjects.find(Identity);
  // A known identity is not followed by a class name or properties, so nothing more is read from
  // the stream here. The object may still be in the middle of its own read when the graph has a
  // cycle.
  if (Found != FObjects.end()) {
    TEntry& Entry = Found->second;
    if (Entry.Forgotten) {
      throw ETesselPersistentError(SObjectReleased, {Identity});
    }
    TTesselPersistent* Object = Entry.Object;
    if (!Object->InheritsFrom(AExpected)) {
      throw ETesselPersistentError(SClassNotExpected, {Object->ClassName(), AExpected.Name});
    }
    if (AOwning) {
      // Every object has one owner; a second owning occurrence would free it twice.
      if (Entry.Unclaimed == nullptr) {
        if (AShareOwned) {
          return Object;
        }
        throw ETesselPersistentError(SObjectOwnedTwice, {Identity});
      }
      // The check comes before any change: if it throws, the object is still unclaimed and the
      // reader still holds it. Entry.Height counts because the object may already own a chain of
      // its own that now moves below the new owner.
      CheckOwner(&Entry, Identity, Entry.Height, FCurrent);
      Link(Entry, FCurrent);
      ANew = std::move(Entry.Unclaimed);
      --FUnclaimed;
    }
    return Object;
  }
  const UString Name = FReader->ReadString();
  if (Name.empty()) {
    throw ETesselPersistentError(SNoClassName);
  }
  const TTesselClass* Class = ClassRegistry().GetClass(Name);
  // Registration, filter and ancestry are all checked before Create, so the constructor of a
  // refused class does not run.
  if (Class == nullptr || (FClassFilter && !FClassFilter(*Class))) {
    throw ETesselPersistentError(SClassNotRegistered, {Name});
  }
  if (!Class->InheritsFrom(AExpected) || !Class->InheritsFrom(TTesselPersistent::StaticClass())) {
    throw ETesselPersistentError(SClassNotExpected, {Name, AExpected.Name});
  }
  if (AOwning) {
    CheckOwner(nullptr, Identity, 0, FCurrent);
  }
  std::unique_ptr<TTesselPersistent> Made(
      static_cast<TTesselPersistent*>(Class->Create().release()));
  TTesselPersistent* const Object = Made.get();
  // Recorded before its properties are read, so references back to it resolve.
  TEntry& Entry = FObjects.try_emplace(Identity, Identity, Object).first->second;
  // An owned object stays in Made until the read succeeds. A referenced one moves into its entry
  // at once, so that an owning place inside its own properties can find it; Made is then empty,
  // and so is ANew at the end.
  if (AOwning) {
    Link(Entry, FCurrent);
  } else {
    Entry.Unclaimed = std::move(Made);
    ++FUnclaimed;
  }
  try {
    const TDepthGuard Guard(FDepth);
    const TReadingScope Scope(*this, Entry);
    Object->ReadProperties(*this);
  } catch (...) {
    // A half-read object of an owning read has no owner now; it may own objects
    // whose own reads are still unwinding, so it lives until the read ends.
    if (Made != nullptr) {
      Discard(std::move(Made));
    }
    throw;
  }
  ANew = std::move(Made);
  return Object;
}

void TTesselObjectReader::CheckOwner(const TEntry* AClaimed, std::int32_t AIdentity, int AHeight,
                                     const TEntry* AOwner) const {
  // The object's place in its owner's chain: 1 for one the caller owns.
  int Level = 1;
  // Walks from the proposed owner to the top. Suppose a reference creates 5, 5 owns 6, and 6
  // claims 5: the walk starts at 6, reaches 5 and is refused. For the depth, an owner with one
  // owner above it gives Level 3; if the claimed object has Height 2, the chain is 5 long.
  // AClaimed is null for a new object, which cannot close a cycle.
  for (const TEntry* E = AOwner; E != nullptr; E = E->Owner) {
    if (E == AClaimed) {
      throw ETesselPersistentError(SObjectOwnsItself, {AIdentity});
    }
    if (E->Forgotten) {
      throw ETesselPersistentError(SObjectReleased, {E->Identity});
    }
    ++Level;
  }
  if (Level + AHeight > MaxDepth) {
    throw ETesselPersistentError(SObjectsTooDeep, {MaxDepth});
  }
}

void TTesselObjectReader::Link(TEntry& AEntry, TEntry* AOwner) {
  if (AOwner == nullptr) {
    return;
  }
  AEntry.Owner = AOwner;
  AEntry.PrevOwned = nullptr;
  AEntry.NextOwned = AOwner->FirstOwned;
  if (AEntry.NextOwned != nullptr) {
    AEntry.NextOwned->PrevOwned = &AEntry;
  }
  AOwner->FirstOwned = &AEntry;
  int Height = AEntry.Height + 1;
  // An owner is always at least one higher than what it owns, so the climb can stop at the first
  // entry that is high enough already. Linking an entry of Height 2 below an owner of Height 1
  // raises that owner to 3, and the next one up to 4 if it was lower.
  for (TEntry* E = AOwner; E != nullptr && E->Height < Height; E = E->Owner, ++Height) {
    E->Height = Height;
  }
}

void TTesselObjectReader::Unlink(TEntry& AEntry) {
  // An entry without a predecessor is the first in its owner's list, so the owner's head has to
  // move on instead. Heights further up are not lowered; after an unlink they are upper bounds.
  if (AEntry.PrevOwned != nullptr) {
    AEntry.PrevOwned->NextOwned = AEntry.NextOwned;
  } else if (AEntry.Owner != nullptr) {
    AEntry.Owner->FirstOwned = AEntry.NextOwned;
  }
  if (AEntry.NextOwned != nullptr) {
    AEntry.NextOwned->PrevOwned = AEntry.PrevOwned;
  }
  AEntry.Owner = nullptr;
  AEntry.PrevOwned = nullptr;
  AEntry.NextOwned = nullptr;
}

std::unique_ptr<TTesselPersistent> TTesselObjectReader::ReadObject(const TTesselClass& AExpected) {
  std::unique_ptr<TTesselPersistent> New;
  // The returned pointer can be ignored: an owning read without sharing either fills New, throws,
  // or has met identity 0 and leaves New empty.
  ReadGraphObject(AExpected, true, New);
  return New;
}

std::unique_ptr<TTesselPersistent>
TTesselObjectReader::ReadObjectOrShared(TTesselPersistent*& AnObject,
                                        const TTesselClass& AExpected) {
  std::unique_ptr<TTesselPersistent> New;
  AnObject = ReadGraphObject(AExpected, true, New, true);
  return New;
}

TTesselPersistent* TTesselObjectReader::ReadReference(const TTesselClass& AExpected) {
  std::unique_ptr<TTesselPersistent> New;
  return ReadGraphObject(AExpected, false, New);
}

std::unique_ptr<TTesselPersistent>
TTesselObjectReader::ReadObjectProperties(TTesselPersistent* AnObject,
                                          const TTesselClass& AObjectClass) {
  std::unique_ptr<TTesselPersistent> New;
  if (AnObject == nullptr) {
    if (!AObjectClass.InheritsFrom(TTesselPersistent::StaticClass())) {
      throw ETesselPersistentError(SClassNotExpected,
                                   {AObjectClass.Name, TTesselPersistent::StaticClass().Name});
    }
    New.reset(static_cast<TTesselPersistent*>(AObjectClass.Create().release()));
    AnObject = New.get();
  }
  try {
    // Only the nesting is counted. The object has no identity and gets no entry, so FCurrent stays
    // as it is and whatever this object owns is linked below the enclosing entry.
    const TDepthGuard Guard(FDepth);
    AnObject->ReadProperties(*this);
  } catch (...) {
    // Only an instance made here is discarded; one passed in stays with its owner, partly read.
    if (New != nullptr) {
      Discard(std::move(New));
    }
    throw;
  }
  return New;
}

void TTesselObjectReader::Finish() {
  if (FDepth != 0) {
    // The objects being read would lose their entries under them.
    throw std::logic_error("object reader finished inside a read");
  }
  // On this path the entries are kept, so identities read so far still resolve in a later read
  // through the same reader.
  if (FUnclaimed == 0 && FDiscarded.empty()) {
    return;
  }
  const bool Unowned = FUnclaimed != 0;
  std::int32_t First = 0;
  std::vector<std::unique_ptr<TTesselPersistent>> Free = std::move(FDiscarded);
  FDiscarded.clear();
  for (auto& [Identity, Entry] : FObjects) {
    if (Entry.Unclaimed != nullptr) {
      // The map has no order, so the smallest identity is searched for to keep the error message
      // the same on every run. Zero can stand for "none yet" because identity 0 never gets an
      // entry.
      if (First == 0 || Identity < First) {
        First = Identity;
      }
      Free.push_back(std::move(Entry.Unclaimed));
    }
  }
  // What is freed here may be referred to from anything read before: no
  // identity of this read resolves any more.
  FObjects.clear();
  FUnclaimed = 0;
  Free.clear();
  if (Unowned) {
    throw ETesselPersistentError(SObjectWithoutOwner, {First});
  }
}

void TTesselObjectReader::Forget(const TTesselPersistent* AnObject) {
  if (AnObject == nullptr) {
    return;
  }
  for (auto& [Identity, Entry] : FObjects) {
    // Entries are found by address. A forgotten one is passed over because its object may be freed
    // already and the address in use again. The loop has to be left right after ForgetEntry, which
    // may erase the element it stands on.
    if (Entry.Object == AnObject && !Entry.Forgotten) {
      ForgetEntry(Entry);
      return;
    }
  }
}

void TTesselObjectReader::ForgetEntry(TEntry& AEntry) {
  if (AEntry.Unclaimed != nullptr) {
    // The caller frees it, as it says.
    (void)AEntry.Unclaimed.release();
    --FUnclaimed;
  }
  Unlink(AEntry);
  // The entry and everything it owns, without recursion: chains may be long.
  std::vector<TEntry*> Owned{&AEntry};
  // The vector serves as its own queue and is indexed because push_back may move its storage. If A
  // owns B and then C, and B owns D, it grows to A, C, B, D, as Link inserts at the front.
  // Everything is collected before the first erase, which would cut the links being followed.
  for (std::size_t I = 0; I < Owned.size(); ++I) {
    for (TEntry* E = Owned[I]->FirstOwned; E != nullptr; E = E->NextOwned) {
      Owned.push_back(E);
    }
  }
  for (TEntry* E : Owned) {
    // A TReadingScope still refers to this entry, so it stays for now. Its links are cleared
    // because the neighbours may be erased in this same loop, and until the scope ends its
    // identity is answered with SObjectReleased.
    if (E->Reading) {
      // Its read is still unwinding and clears the entry when done.
      E->Forgotten = true;
      E->Owner = nullptr;
      E->FirstOwned = nullptr;
      E->NextOwned = nullptr;
      E->PrevOwned = nullptr;
    } else {
      FObjects.erase(E->Identity);
    }
  }
}

void TTesselObjectReader::Discard(std::unique_ptr<TTesselPersistent> AnObject) {
  if (AnObject != nullptr) {
    FDiscarded.push_back(std::move(AnObject));
  }
}

std::int32_t TTesselObjectReader::ReadBinary(std::unique_ptr<std::uint8_t[]>& ABuffer) {
  ABuffer.reset();
  const std::int32_t Size = FReader->ReadLongInt();
  if (Size > 0) {
    // A block that cannot be there in full is this reader's own error.
    try {
      FReader->CheckAvailable(Size);
      std::unique_ptr<std::uint8_t[]> Block;
      std::size_t Held = 0;
      // Each call returns a block of the requested size with the bytes read so far copied over:
      // asked for 4096 and then 10000, the second call copies 4096. ABuffer receives the block
      // only after the whole read, so it stays empty on failure.
      FReader->ReadSized(static_cast<std::size_t>(Size), [&Block, &Held](std::size_t ASize) {
        auto Grown = std::make_unique_for_overwrite<std::uint8_t[]>(ASize);
        if (Held > 0) {
          std::memcpy(Grown.get(), Block.get(), Held);
        }
        Block = std::move(Grown);
        Held = ASize;
        return Block.get();
      });
      ABuffer = std::move(Block);
    } catch (const ETesselReaderError&) {
      throw ETesselPersistentError(SReaderError);
    }
  }
  return Size;
}

// --- Entry points on the value writer and reader -------------------------------------------------

void TTesselWriter::WriteObject(TTesselPersistent* AnObject) {
  // Each call starts with a fresh object writer, so identities begin at 1 again and an object
  // written by two calls is written in full twice. ReadObject below matches this with a fresh
  // object reader for each call.
  TTesselObjectWriter ObjectWriter(*this);
  ObjectWriter.WriteObject(AnObject);
}

void TTesselWriter::WriteObjectProperties(TTesselPersistent* AnObject) {
  TTesselObjectWriter ObjectWriter(*this);
  ObjectWriter.WriteObjectProperties(AnObject);
}

std::unique_ptr<TTesselPersistent> TTesselReader::ReadObject() {
  TTesselObjectReader ObjectReader(*this);
  std::unique_ptr<TTesselPersistent> Result = ObjectReader.ReadObject();
  ObjectReader.Finish();
  return Result;
}

void TTesselReader::ReadObjectProperties(TTesselPersistent* AnObject) {
  // Checked here because the object's own class is asked for below, and because the object reader
  // would answer null by creating an instance that this method has no way to return.
  if (AnObject == nullptr) {
    throw ETesselPersistentError(SNilInstance);
  }
  TTesselObjectReader ObjectReader(*this);
  ObjectReader.ReadObjectProperties(AnObject, AnObject->ClassType());
  ObjectReader.Finish();
}

} // namespace velora
