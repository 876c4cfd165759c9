// The storage component: a form's store of user settings between runs, and the
// links that name which properties of which components a form keeps.
//
// `TTesselStorage` chooses a preferences store (TesselPreferences.h): the
// registry store below "Software\<StoragePath>" of HKEY_CURRENT_USER or
// HKEY_LOCAL_MACHINE, or an XML file "<folder>/<StoragePath>.pref" (the user's
// application-data folder, or the common program files folder for the whole
// machine; "\" in StoragePath separates folders there). Values are addressed by
// a key below that place and a value name.
//
// While inactive there is no store: reads give their defaults and writes do
// nothing. Every write reaches the medium at once (an XML file is replaced
// atomically); errors of the store pass out of the operation that caused them.
//
// Property paths (`ReadProperty`/`WriteProperty`) name a Qt property of an
// object by its QMetaObject name, compared with ASCII case folding ("Caption"
// finds "caption"), "\" between the names: every name but the last must be a
// property holding a QObject (the path continues on it) or the font property
// (the path continues on the QFont: Name, Size, Style, Color). How a property is
// stored follows its kind:
//
//   int, uint, short, ushort, signed/unsigned char  Integer
//   char, QChar, char16_t                           Char
//   enumerations, bool                              String: the value's name
//   floating-point                                  Float
//   flags (sets)                                    String: member names, "," between
//   QStringList                                     String: its comma text
//   QVariant                                        text as String, date as DateTime,
//                                                   ordinal as Integer (read back as int)
//   QString                                         String
//
// Other kinds (64-bit integers, records such as QRect, pointers) are skipped,
// and so is a path that names no such property.
//
// Used by the user-interface thread only.
#pragma once

#include "foundation/TesselExceptions.h"
#include "foundation/TesselPreferences.h"
#include "foundation/TesselStringList.h"
#include "foundation/TesselText.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <memory>
#include <vector>

namespace velora {

enum class TTesselStorageLocation : std::uint8_t { cslRegistry, cslXML };
enum class TTesselStorageType : std::uint8_t { cstSystem, cstUser };

// The comma text of a string list: items joined by ",", an item quoted in
// double quotes (inner quotes doubled) when it holds a blank, a control
// character, a comma or a quote; a single empty item gives "".
UString StringsToCommaText(const TStrings& AStrings);
// Replaces the items by those of a comma text: items end at a comma or, unless
// quoted, at a blank; blanks between items are skipped; a comma at the very end
// gives a last empty item; a zero unit ends the text.
void CommaTextToStrings(UStringView AText, TStrings& AStrings);

class TTesselStorage : public QObject {
  Q_OBJECT

public:
  explicit TTesselStorage(QObject* AOwner = nullptr);
  ~TTesselStorage() override;

  bool Active() const noexcept { return FActive; }
  // Activating makes the store; deactivating frees it.
  void SetActive(bool AValue);
  const UString& CustomXMLFile() const noexcept { return FCustomXMLFile; }
  void SetCustomXMLFile(UStringView AValue);
  TTesselStorageLocation Location() const noexcept { return FLocation; }
  void SetLocation(TTesselStorageLocation AValue);
  // "Halden Systems\MyModule" on creation; leading and trailing "\" and "/" are
  // removed when it is set.
  const UString& StoragePath() const noexcept { return FStoragePath; }
  void SetStoragePath(UStringView AValue);
  TTesselStorageType StorageType() const noexcept { return FStorageType; }
  void SetStorageType(TTesselStorageType AValue);

  // Makes the store anew, as once the form holding the component is built.
  void Loaded();

  // The store while active, else nullptr; owned by the component.
  TTesselAbstractPreferences* Store() const noexcept { return FStorage.get(); }
  // What is put in front of every key ("Software\<StoragePath>\" for the
  // registry, empty for an XML file).
  const UString& StorageKeyPrefix() const noexcept { return FStorageKeyPrefix; }
  // The XML file the store uses (for cslXML, also while inactive).
  UString XMLFileName() const;

  // Typed reads: the default when inactive, when the key or the value is missing.
  std::int32_t ReadBinary(UStringView Key, UStringView Name, void* Buffer, std::int32_t BufSize);
  bool ReadBoolean(UStringView Key, UStringView Name, bool DefaultValue);
  char16_t ReadChar(UStringView Key, UStringView Name, char16_t DefaultValue);
  double ReadFloat(UStringView Key, UStringView Name, double DefaultValue);
  TCurrency ReadCurrency(UStringView Key, UStringView Name, TCurrency DefaultValue);
  std::int32_t ReadInteger(UStringView Key, UStringView Name, std::int32_t DefaultValue);
  TDateTime ReadDateTime(UStringView Key, UStringView Name, TDateTime DefaultValue);
  UString ReadString(UStringView Key, UStringView Name, UStringView DefaultValue);
  TGUID ReadGuid(UStringView Key, UStringView Name, const TGUID& DefaultValue);
  TColor ReadColor(UStringView Key, UStringView Name, TColor DefaultValue);
  // AFont unchanged when nothing is stored.
  TFont& ReadFont(UStringView Key, UStringView Name, TFont& AFont);

  // Typed writes: the key is created; nothing happens while inactive or when
  // the key cannot be opened.
  void WriteBinary(UStringView Key, UStringView Name, const void* Data, std::int32_t DataSize);
  void WriteBoolean(UStringView Key, UStringView Name, bool Value);
  void WriteChar(UStringView Key, UStringView Name, char16_t Value);
  void WriteFloat(UStringView Key, UStringView Name, double Value);
  void WriteCurrency(UStringView Key, UStringView Name, TCurrency Value);
  void WriteInteger(UStringView Key, UStringView Name, std::int32_t Value);
  void WriteDateTime(UStringView Key, UStringView Name, TDateTime Value);
  void WriteString(UStringView Key, UStringView Name, UStringView Value);
  void WriteGuid(UStringView Key, UStringView Name, const TGUID& Value);
  void WriteColor(UStringView Key, UStringView Name, TColor Value);
  void WriteFont(UStringView Key, UStringView Name, const TFont& AFont);

  // The property of AComponent named by the path, read from (written to) Key
  // and Name, the current value serving as the default. A stored text that is
  // no value of an enumeration or flags type raises EPropertyConvertError.
  void ReadProperty(UStringView Key, UStringView Name, QObject* AComponent,
                    UStringView APropertyPath);
  void WriteProperty(UStringView Key, UStringView Name, QObject* AComponent,
                     UStringView APropertyPath);

private:
  class TKeyScope;
  void UpdateStorage();

  bool FActive = false;
  UString FCustomXMLFile;
  TTesselStorageLocation FLocation = TTesselStorageLocation::cslRegistry;
  UString FStoragePath = u"Halden Systems\\MyModule";
  TTesselStorageType FStorageType = TTesselStorageType::cstUser;
  std::unique_ptr<TTesselAbstractPreferences> FStorage;
  UString FStorageKeyPrefix;
};

// --- Property saver links ---------------------------------------------------------------

class TTesselPropertyLink {
public:
  TTesselPropertyLink() = default;
  TTesselPropertyLink(const TTesselPropertyLink&) = delete;
  TTesselPropertyLink& operator=(const TTesselPropertyLink&) = delete;

  // The property path inside the linked component ("Font\Name").
  const UString& Path() const noexcept { return FPath; }
  void SetPath(UStringView AValue) { FPath = UString(AValue); }
  // The sub-key below the form's storage key.
  const UString& StoredKey() const noexcept { return FStoredKey; }
  void SetStoredKey(UStringView AValue) { FStoredKey = UString(AValue); }
  const UString& StoredName() const noexcept { return FStoredName; }
  void SetStoredName(UStringView AValue) { FStoredName = UString(AValue); }
  // StoredKey and StoredName joined by "\" when both are non-empty.
  UString StoredPath() const;

  void Assign(const TTesselPropertyLink& ASource);

private:
  UString FPath;
  UString FStoredKey;
  UString FStoredName;
};

class TTesselPropertyLinks {
public:
  TTesselPropertyLinks() = default;
  TTesselPropertyLinks(const TTesselPropertyLinks&) = delete;
  TTesselPropertyLinks& operator=(const TTesselPropertyLinks&) = delete;

  // A new link at the end, owned by the collection.
  TTesselPropertyLink& Add();
  TTesselPropertyLink& Add(UStringView APath, UStringView AStoredKey, UStringView AStoredName);
  std::int32_t Count() const noexcept { return static_cast<std::int32_t>(FItems.size()); }
  // An index outside 0..Count-1 raises EArgumentOutOfRangeException.
  TTesselPropertyLink& Items(std::int32_t AIndex) const;
  void Delete(std::int32_t AIndex);
  void Clear() noexcept { FItems.clear(); }
  // The first link whose Path equals APath with ASCII case folding; nullptr when none.
  TTesselPropertyLink* FindProperty(UStringView APath) const;
  // Copies of the source's links replace the links.
  void Assign(const TTesselPropertyLinks& ASource);

private:
  std::vector<std::unique_ptr<TTesselPropertyLink>> FItems;
};

class TTesselComponentLink {
public:
  TTesselComponentLink() = default;
  TTesselComponentLink(const TTesselComponentLink&) = delete;
  TTesselComponentLink& operator=(const TTesselComponentLink&) = delete;

  // Not owned; nullptr once the component is freed.
  QObject* Component() const noexcept { return FComponent.data(); }
  void SetComponent(QObject* AComponent) noexcept { FComponent = AComponent; }
  TTesselPropertyLinks& Properties() noexcept { return FProperties; }
  const TTesselPropertyLinks& Properties() const noexcept { return FProperties; }
  // Copies the links.
  void SetProperties(const TTesselPropertyLinks& AValue) { FProperties.Assign(AValue); }

  void Assign(const TTesselComponentLink& ASource);

private:
  QPointer<QObject> FComponent;
  TTesselPropertyLinks FProperties;
};

class TTesselComponentLinks {
public:
  TTesselComponentLinks() = default;
  TTesselComponentLinks(const TTesselComponentLinks&) = delete;
  TTesselComponentLinks& operator=(const TTesselComponentLinks&) = delete;

  TTesselComponentLink& Add();
  TTesselComponentLink& Add(QObject* AComponent);
  std::int32_t Count() const noexcept { return static_cast<std::int32_t>(FItems.size()); }
  // An index outside 0..Count-1 raises EArgumentOutOfRangeException.
  TTesselComponentLink& Items(std::int32_t AIndex) const;
  void Clear() noexcept { FItems.clear(); }
  // The first link to that very component; nullptr when none (or for nullptr).
  TTesselComponentLink* FindComponent(const QObject* AComponent) const;
  // The property link of that component's link; nullptr when either is missing.
  TTesselPropertyLink* FindProperty(const QObject* AComponent, UStringView APath) const;
  // Frees the first link to that component.
  void RemoveComponent(const QObject* AComponent);
  void Assign(const TTesselComponentLinks& ASource);

private:
  std::vector<std::unique_ptr<TTesselComponentLink>> FItems;
};

} // namespace velora
