// Preferences: a small hierarchical key/value store with one interface and two
// stores, an XML file and the registry.
//
// Keys form a path of names; each key holds named values of a few kinds. Names
// match without regard to case (ASCII letters only).
//
// The XML file form (shared with the registry store, platform/RegistryStore.h):
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <Preferences>
//     <Logs>
//       <TextLog>
//         <Entry Name="FileName" Value="server.log" />
//         <Entry Name="Icon">AAEC</Entry>
//       </TextLog>
//     </Logs>
//   </Preferences>
//
// The root element is the top key (a loaded file keeps its own root, whatever
// its name); a key is a child element named after it; a value is an "Entry"
// with its "Name" and, for all kinds but binary data, its text in "Value";
// binary data is the Base64 text of the bytes as the element's content. A key
// name that is no plain XML name (blanks, umlauts, "Entry") is written as
// <Key Name="..."> so the file stays well-formed; both forms are read.
//
// Value texts: integers and colours in decimal, Booleans "1" or "0" (read as an
// integer, true when its low 8 bits are not zero), a character as a text of one
// character, floating-point numbers and currency amounts with "." as decimal
// separator (read with "." or ","), date-times as "yyyy-mm-ddThh:nn:ss.zzzZ" of
// the local clock time (the "Z" marks no conversion to UTC; a zone suffix is
// ignored when reading), GUIDs braced with upper-case digits, fonts as the font
// text (TesselStrUtils.h). Texts end at a zero character.
//
// A store is used by one thread. Two XML stores on one file do not see each
// other's unsaved changes; the last one saved wins.
#pragma once

#include "foundation/TesselClasses.h"
#include "foundation/TesselExceptions.h"
#include "foundation/TesselGuid.h"
#include "foundation/TesselRegistry.h"
#include "foundation/TesselStreams.h"
#include "foundation/TesselStringList.h"
#include "foundation/TesselSysDates.h"
#include "platform/Graphics.h"

#include <cstdint>
#include <memory>

namespace velora {

VELORA_RESOURCESTRING(SPreferencesReadError,
                      u"Die Einstellungsdatei \"%s\" kann nicht gelesen werden: %s");
VELORA_RESOURCESTRING(SPreferencesParseError,
                      u"Die Einstellungsdatei \"%s\" ist keine g\u00FCltige XML-Datei: %s");
VELORA_RESOURCESTRING(SPreferencesWriteError,
                      u"Die Einstellungsdatei \"%s\" kann nicht geschrieben werden: %s");
VELORA_RESOURCESTRING(SPreferencesNotAFile, u"keine gew\u00F6hnliche Datei");
VELORA_RESOURCESTRING(SPreferencesTooLarge, u"die Datei ist gr\u00F6\u00DFer als %d Bytes");

// A preferences file that cannot be read, parsed or written.
VELORA_DECLARE_EXCEPTION(ETesselPreferencesError, ETesselException);

class TTesselAbstractPreferences {
public:
  TTesselAbstractPreferences() = default;
  TTesselAbstractPreferences(const TTesselAbstractPreferences&) = delete;
  TTesselAbstractPreferences& operator=(const TTesselAbstractPreferences&) = delete;
  virtual ~TTesselAbstractPreferences() = default;

  // Writes pending changes to the store's medium.
  virtual void FlushBuffer() {}
  // Back to the root key.
  virtual void CloseKey() = 0;
  // Creates the key without changing the current key.
  virtual bool CreateKey(UStringView Key) = 0;
  // Removes the key with everything below it; false when it is missing.
  virtual bool DeleteKey(UStringView Key) = 0;
  virtual bool DeleteValue(UStringView Name) = 0;
  // Makes the key current, creating missing parts when CanCreate; false when it
  // does not exist and may not be created.
  virtual bool OpenKey(UStringView Key, bool CanCreate) = 0;
  virtual bool HasSubKeys() = 0;
  virtual bool KeyExists(UStringView Key) = 0;
  virtual bool ValueExists(UStringView Name) = 0;
  // The current key's sub-key and value names; the list is cleared first.
  virtual void GetKeyNames(TStrings& Strings) = 0;
  virtual void GetValueNames(TStrings& Strings) = 0;

  // Fills at most DataSize bytes and returns the number of bytes stored (0 when
  // the value is missing).
  virtual std::int32_t ReadBinary(UStringView Name, void* Data, std::int32_t DataSize) = 0;
  virtual bool ReadBoolean(UStringView Name, bool DefaultValue) = 0;
  virtual char16_t ReadChar(UStringView Name, char16_t DefaultValue) = 0;
  virtual double ReadFloat(UStringView Name, double DefaultValue) = 0;
  virtual TCurrency ReadCurrency(UStringView Name, TCurrency DefaultValue) = 0;
  virtual std::int32_t ReadInteger(UStringView Name, std::int32_t DefaultValue) = 0;
  virtual TDateTime ReadDateTime(UStringView Name, TDateTime DefaultValue) = 0;
  virtual UString ReadString(UStringView Name, UStringView DefaultValue) = 0;
  virtual TGUID ReadGuid(UStringView Name, const TGUID& DefaultValue) = 0;
  // As ReadInteger.
  virtual TColor ReadColor(UStringView Name, TColor DefaultValue);
  // Applies the stored font text to AFont (parts that are missing leave the
  // font's property unchanged) and returns it; AFont unchanged when missing.
  virtual TFont& ReadFont(UStringView Name, TFont& AFont);

  // Writing a missing value creates it.
  virtual void WriteBinary(UStringView Name, const void* Data, std::int32_t DataSize) = 0;
  virtual void WriteBoolean(UStringView Name, bool Value) = 0;
  virtual void WriteChar(UStringView Name, char16_t Value) = 0;
  virtual void WriteFloat(UStringView Name, double Value) = 0;
  virtual void WriteCurrency(UStringView Name, TCurrency Value) = 0;
  virtual void WriteInteger(UStringView Name, std::int32_t Value) = 0;
  virtual void WriteDateTime(UStringView Name, TDateTime Value) = 0;
  virtual void WriteString(UStringView Name, UStringView Value) = 0;
  virtual void WriteGuid(UStringView Name, const TGUID& Value) = 0;
  // As WriteInteger.
  virtual void WriteColor(UStringView Name, TColor Value);
  // As WriteString of the font text.
  virtual void WriteFont(UStringView Name, const TFont& AFont);
};

// Preferences in an XML file.
//
// Key texts: empty means the root; a text starting with "\" or "/" is taken
// from the root, any other from the current key; "\" and "/" both separate
// parts, empty parts are skipped.
//
// Reads: a missing entry, or one without "Value" (binary data), gives the
// default, and so does an empty text for every kind but String. Integer,
// Boolean, Float, Currency and DateTime texts that cannot be converted raise
// EConvertError; Char and Guid fall back to the default.
class TTesselXMLPreferences : public TTesselAbstractPreferences {
public:
  // The largest file a store loads.
  static constexpr std::int64_t MaxFileSize = platform::MaxPreferencesFileSize;

  // A new document with the root "Preferences"; unless NewFile, an existing
  // file of that name is loaded into it (a missing file is no error). Raises
  // ETesselPreferencesError for a file that exists but cannot be read, is no
  // well-formed XML or holds more than AMaxFileSize bytes; a limit outside
  // 0..MaxFileSize raises EArgumentOutOfRangeException. An empty name gives a
  // store that is never saved. Nothing is written unless a change is made.
  explicit TTesselXMLPreferences(UStringView AFileName, bool NewFile = false,
                                 std::int64_t AMaxFileSize = MaxFileSize);
  // Saves pending changes. A failure cannot leave a destructor: it is reported
  // to the cleanup error handler (TesselClasses.h); call FlushBuffer first to
  // see it as an exception.
  ~TTesselXMLPreferences() override;

  // The key text given to the last successful OpenKey, empty at the root.
  const UString& CurrentKey() const noexcept { return FCurrentKey; }
  const UString& FileName() const noexcept { return FFileName; }
  // A new stream holding the document as written to a file (UTF-8).
  std::unique_ptr<TMemoryStream> AsStream() const;

  // When something changed and FileName is not empty, the document replaces
  // the file (atomically) and the change mark is cleared; a failure raises
  // ETesselPreferencesError and leaves the mark set.
  void FlushBuffer() override;
  void CloseKey() override;
  bool CreateKey(UStringView Key) override;
  // The root cannot be deleted (false). When the current key was inside the
  // removed key, the root becomes current.
  bool DeleteKey(UStringView Key) override;
  bool DeleteValue(UStringView Name) override;
  bool OpenKey(UStringView Key, bool CanCreate) override;
  // True when the current key has any child element, values included.
  bool HasSubKeys() override;
  bool KeyExists(UStringView Key) override;
  bool ValueExists(UStringView Name) override;
  void GetKeyNames(TStrings& Strings) override;
  void GetValueNames(TStrings& Strings) override;

  std::int32_t ReadBinary(UStringView Name, void* Data, std::int32_t DataSize) override;
  bool ReadBoolean(UStringView Name, bool DefaultValue) override;
  char16_t ReadChar(UStringView Name, char16_t DefaultValue) override;
  double ReadFloat(UStringView Name, double DefaultValue) override;
  TCurrency ReadCurrency(UStringView Name, TCurrency DefaultValue) override;
  std::int32_t ReadInteger(UStringView Name, std::int32_t DefaultValue) override;
  TDateTime ReadDateTime(UStringView Name, TDateTime DefaultValue) override;
  UString ReadString(UStringView Name, UStringView DefaultValue) override;
  TGUID ReadGuid(UStringView Name, const TGUID& DefaultValue) override;

  // A negative DataSize raises EArgumentOutOfRangeException.
  void WriteBinary(UStringView Name, const void* Data, std::int32_t DataSize) override;
  void WriteBoolean(UStringView Name, bool Value) override;
  void WriteChar(UStringView Name, char16_t Value) override;
  void WriteFloat(UStringView Name, double Value) override;
  void WriteCurrency(UStringView Name, TCurrency Value) override;
  void WriteInteger(UStringView Name, std::int32_t Value) override;
  void WriteDateTime(UStringView Name, TDateTime Value) override;
  void WriteString(UStringView Name, UStringView Value) override;
  void WriteGuid(UStringView Name, const TGUID& Value) override;

private:
  struct TXMLDocument;
  // The "Value" text of an entry of the current key; false when the entry or
  // its attribute is missing.
  bool ValueText(UStringView Name, UString& AText);
  // A non-empty "Value" text; false for a missing or empty one.
  bool NonEmptyValueText(UStringView Name, UString& AText);
  void WriteText(UStringView Name, UStringView AText);

  UString FCurrentKey;
  UString FFileName;
  bool FModified = false;
  std::unique_ptr<TXMLDocument> FXMLDocument; // also holds the current key's element
};

// Preferences in the registry (TesselRegistry.h). Reads fall back to the
// default on any failure of the registry (missing value, wrong kind, no
// access, unreadable store), except ReadBinary; writes and ReadBinary raise
// ERegistryException. Stored kinds: integers, colours and Booleans (0 or 1) as
// integer values; strings, characters, GUIDs (braced) and fonts (font text) as
// string values; floating-point numbers, date-times and currency amounts as
// 8-byte binary values; binary data as binary values.
class TTesselRegistryPreferences : public TTesselAbstractPreferences {
public:
  // RootKey is a predefined key such as HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE;
  // Access holds for every key the store opens.
  TTesselRegistryPreferences(HKEY RootKey, std::uint32_t Access);
  ~TTesselRegistryPreferences() override;

  // The registry's current path.
  UString CurrentKey() const;

  void CloseKey() override;
  bool CreateKey(UStringView Key) override;
  bool DeleteKey(UStringView Key) override;
  bool DeleteValue(UStringView Name) override;
  bool OpenKey(UStringView Key, bool CanCreate) override;
  bool HasSubKeys() override;
  bool KeyExists(UStringView Key) override;
  bool ValueExists(UStringView Name) override;
  void GetKeyNames(TStrings& Strings) override;
  void GetValueNames(TStrings& Strings) override;

  std::int32_t ReadBinary(UStringView Name, void* Data, std::int32_t DataSize) override;
  bool ReadBoolean(UStringView Name, bool DefaultValue) override;
  char16_t ReadChar(UStringView Name, char16_t DefaultValue) override;
  double ReadFloat(UStringView Name, double DefaultValue) override;
  TCurrency ReadCurrency(UStringView Name, TCurrency DefaultValue) override;
  std::int32_t ReadInteger(UStringView Name, std::int32_t DefaultValue) override;
  TDateTime ReadDateTime(UStringView Name, TDateTime DefaultValue) override;
  UString ReadString(UStringView Name, UStringView DefaultValue) override;
  TGUID ReadGuid(UStringView Name, const TGUID& DefaultValue) override;

  void WriteBinary(UStringView Name, const void* Data, std::int32_t DataSize) override;
  void WriteBoolean(UStringView Name, bool Value) override;
  void WriteChar(UStringView Name, char16_t Value) override;
  void WriteFloat(UStringView Name, double Value) override;
  void WriteCurrency(UStringView Name, TCurrency Value) override;
  void WriteInteger(UStringView Name, std::int32_t Value) override;
  void WriteDateTime(UStringView Name, TDateTime Value) override;
  void WriteString(UStringView Name, UStringView Value) override;
  void WriteGuid(UStringView Name, const TGUID& Value) override;

private:
  std::unique_ptr<TRegistry> FRegistry;
};

} // namespace velora
