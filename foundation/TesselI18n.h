// Translation of the system's texts at run time.
//
// The translation manager holds a dictionary from the 32-bit hash of a German
// text to its translation. Once the process-wide manager is set up
// (`InitializeTesselI18n`), every `LoadResString` of every thread passes through
// it; forms translate their text properties through a walker over the
// properties of a user-interface toolkit (`TTesselI18nWalker`).
//
// The dictionary is stored as a language file (".lng"), an INI text next to the
// executable, named after it with the language and ".lng":
//
//     [Dictionary]
//     1A2B3C4D=Translated text with a line break\nand a backslash \\ in it
//
// Keys are the unsigned form of the hash in 8 upper-case hexadecimal digits.
// Files are read in the encoding their byte-order mark names; without one as
// UTF-8 when the bytes are valid UTF-8, else in the ANSI code page. They are
// written in UTF-8 with a byte-order mark and CR LF line breaks. Lines that
// cannot be read are skipped and reported through the log hook, the rest of the
// file is still read. A translation whose format directives do not consume the
// same arguments as the German text is kept in the file but never used.
//
// The complete list of a program's texts comes from the resource-string table
// that the build gathers from the declarations (`AllResourceStrings`) and from
// the program's forms; program files carry no string tables or form resources
// here to extract them from.
//
// Readers take no lock: every change builds a new dictionary and publishes it
// with one atomic pointer swap; a reader pins the table it found in a hazard
// slot of its thread, and a replaced table is freed once no slot holds it (at a
// later change, at the latest when the manager goes). The translated text handed
// out is a copy.
//
// Lock order: the dictionary's critical section serialises the changes (load,
// clear, merge, save) and is the innermost lock; nothing is called while it is
// held (no walker, no log hook, no resource-string load).
#pragma once

#include "foundation/TesselExceptions.h"
#include "foundation/TesselResources.h"
#include "foundation/TesselSyncObjs.h"
#include "foundation/TesselText.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace velora {

VELORA_RESOURCESTRING(SLanguageFileTooLarge, u"Die Sprachdatei \"%s\" ist zu gro\u00DF.");
VELORA_RESOURCESTRING(SLanguageFileBadLine,
                      u"Sprachdatei \"%s\", Zeile %d: ung\u00FCltiger Eintrag \u00FCbersprungen.");
VELORA_RESOURCESTRING(SLanguageFileFormatMismatch,
                      u"Sprachdatei \"%s\", Zeile %d: \u00DCbersetzung ignoriert, ihre "
                      u"Formatangaben weichen vom deutschen Text ab.");
VELORA_RESOURCESTRING(STranslationFormatMismatch,
                      u"\u00DCbersetzung %s von \"%s\" ignoriert, ihre Formatangaben weichen "
                      u"vom deutschen Text ab.");

VELORA_DECLARE_EXCEPTION(ETesselI18nError, ETesselException);

// Every resource string of the folders the build scans, in file order.
std::span<const TResString> AllResourceStrings() noexcept;

// Bob Jenkins' lookup3 hash, byte-oriented little-endian form (hashlittle).
std::uint32_t HashLittle(const void* AKey, std::size_t ALength, std::uint32_t AnInitVal) noexcept;

// Whether a translation may stand for a text used as a `Format` pattern: both
// consume the same arguments (by index) with the same kind of value (integer for
// d u x and "*", text for s, float for f e g n m, pointer for p), and both are
// valid up to the same point. Width, precision, alignment and the order of the
// directives may differ.
bool SameFormatSpecifiers(UStringView AText, UStringView ATranslation);

// Where the translation reports what it skipped and ignored. Until the log
// manager sets it (nullptr restores this), messages go to standard error.
using TI18nLogHook = void (*)(UStringView AMessage);
void SetI18nLogHook(TI18nLogHook AHook);

// --- Walking the objects of a user-interface toolkit ---------------------------------

// An object of the toolkit, opaque to the translation.
using TI18nHandle = void*;

enum class TI18nObjectKind : std::uint8_t {
  okObject,     // any other object with properties
  okCollection, // its items are translated on their own
  okComponent,  // owns components; never followed through a property
  okImage,      // an image component: never translated
  okPicture,    // a picture value: never followed
};

enum class TI18nPropertyKind : std::uint8_t { pkText, pkObject };

struct TI18nProperty {
  UString Name;
  TI18nPropertyKind Kind = TI18nPropertyKind::pkText;
  bool Published = true;  // else public
  std::uintptr_t Tag = 0; // the walker's own reference to the property
};

// What the translation needs to know of the toolkit's objects. The walker of the
// control program adapts the Qt objects; it is used on the user-interface thread.
class TTesselI18nWalker {
public:
  virtual ~TTesselI18nWalker() = default;

  virtual TI18nObjectKind GetKind(TI18nHandle AnObject) = 0;
  // The readable text and object properties of the object's class, inherited ones
  // included. The whole text of a string list (each line followed by CR LF) is the
  // text property "Strings".
  virtual void GetProperties(TI18nHandle AnObject, std::vector<TI18nProperty>& AProperties) = 0;
  virtual UString GetText(TI18nHandle AnObject, const TI18nProperty& AProperty) = 0;
  virtual void SetText(TI18nHandle AnObject, const TI18nProperty& AProperty,
                       const UString& AValue) = 0;
  // nullptr when the property holds no object.
  virtual TI18nHandle GetObject(TI18nHandle AnObject, const TI18nProperty& AProperty) = 0;
  virtual void GetCollectionItems(TI18nHandle ACollection, std::vector<TI18nHandle>& AItems) = 0;
  virtual void GetOwnedComponents(TI18nHandle AComponent,
                                  std::vector<TI18nHandle>& AComponents) = 0;
  // Empty for a component without a name.
  virtual UString GetComponentName(TI18nHandle AComponent) = 0;
};

// --- The translation manager ------------------------------------------------------------

class TTesselI18nManager {
public:
  TTesselI18nManager() = default;
  // No other thread may still read through the manager.
  ~TTesselI18nManager();
  TTesselI18nManager(const TTesselI18nManager&) = delete;
  TTesselI18nManager& operator=(const TTesselI18nManager&) = delete;

  // lookup3 (hashlittle, initial value 0) over the text's UTF-16LE code units, as
  // a signed 32-bit number; texts differing only in case have different keys.
  static std::int32_t GetStringHash(UStringView AValue) noexcept;
  // Backslash to two backslashes, then CR LF, LF CR, LF and CR each to "\n".
  static UString EscapeString(UStringView AValue);
  // One pass from left to right: "\\" gives a backslash, "\n" CR LF, any other
  // backslash stays with what follows it. So every text escaped comes back, with
  // its line breaks as CR LF.
  static UString UnEscapeString(UStringView AValue);
  // Whether a dotted property path ends with one of the translatable property
  // names (exact comparison, so "SubTitle" counts as "Title").
  static bool IsTranslatablePath(UStringView APath) noexcept;
  // The language file next to the executable: its path with the extension
  // replaced by the language, "." and "lng". A language containing "/" raises
  // ETesselUnsafePathError.
  static UString GetLanguageFileName(UStringView ALanguage);

  // Empties the dictionary.
  void ClearStrings();
  // Replaces the dictionary by the section "Dictionary" of the file (a later line
  // with the same key wins). A missing file gives an empty dictionary; a file that
  // cannot be read raises (ETesselWin32Error, ETesselI18nError when it is too
  // large) and leaves the dictionary as it was.
  void LoadStrings(UStringView AFileName);
  // Writes the section "Dictionary" with every entry whose text is not empty, in
  // ascending order of the keys, and nothing else. The file is replaced as a whole
  // only once the new one is written; failures raise ETesselWin32Error.
  void SaveStrings(UStringView AFileName);
  // Makes the dictionary hold exactly the texts of the program: every resource
  // string, and with a walker the translatable texts of the given forms (walked
  // over their published properties, as created, before any translation). New
  // texts get themselves as translation, translations present are kept, entries
  // of texts no longer in the program are removed. The dictionary changes only
  // once everything is collected.
  void ExtractAndMergeStrings();
  void ExtractAndMergeStrings(TTesselI18nWalker& AWalker, std::span<const TI18nHandle> AForms);
  // The merge step alone, for the texts given.
  void MergeStrings(std::span<const UString> ATexts);
  // Translates the object and everything reachable from it: text properties whose
  // path ends with a translatable name, objects behind object properties (but not
  // behind "ItemObject", nor components and pictures), collection items, and the
  // named components the object owns that are not images. Public properties take
  // part only with IncludePublicMembers.
  void TranslateStrings(TTesselI18nWalker& AWalker, TI18nHandle AnObject,
                        bool IncludePublicMembers);

  // The usable translation of a German text; false leaves ATranslation alone.
  bool TryTranslate(UStringView AText, UString& ATranslation);
  // The translation, or the text itself.
  UString Translate(UStringView AText);

  std::int32_t Count();
  // The stored text of a key, used or not.
  bool TryGetString(std::int32_t AKey, UString& AValue);

private:
  enum class TEntryState : std::uint8_t { esUnchecked, esUsable, esIgnored };
  struct TEntry {
    TEntry(UString AText, TEntryState AState) : Text(std::move(AText)), State(AState) {}
    // Copies and moves are made while a dictionary is built, before readers see it.
    TEntry(const TEntry& AnOther)
        : Text(AnOther.Text), State(AnOther.State.load(std::memory_order_relaxed)) {}
    TEntry(TEntry&& AnOther) noexcept
        : Text(std::move(AnOther.Text)), State(AnOther.State.load(std::memory_order_relaxed)) {}
    TEntry& operator=(TEntry&& AnOther) noexcept {
      Text = std::move(AnOther.Text);
      State.store(AnOther.State.load(std::memory_order_relaxed), std::memory_order_relaxed);
      return *this;
    }
    TEntry& operator=(const TEntry&) = delete;

    UString Text;
    // Whether the translation fits its German text; found out at loading when the
    // German text is a known resource string, else at its first use, by the reader
    // that first gets there (the only change a published dictionary sees).
    mutable std::atomic<TEntryState> State;
  };
  using TDictionary = std::unordered_map<std::int32_t, TEntry>;
  using TRetired = std::vector<std::unique_ptr<const TDictionary>>;
  class TTableReader;
  class TTextVisitor;

  // Makes ADictionary the one readers find (an empty one as nullptr) and moves the
  // replaced dictionaries that no reader holds any more to AFreed, to be freed
  // outside the lock. FDictionaryCS held.
  void Publish(TDictionary&& ADictionary, TRetired& AFreed);

  void Walk(TTesselI18nWalker& AWalker, TI18nHandle AnObject, bool IncludePublicMembers,
            const UString& APrefix, TTextVisitor& AVisitor);
  void WalkObjects(TTesselI18nWalker& AWalker, std::span<const TI18nHandle> AnObjects,
                   bool IncludePublicMembers, TTextVisitor& AVisitor);

  // The published dictionary, never changed while published (but for the entry
  // states); nullptr when empty. Owned by the manager.
  std::atomic<const TDictionary*> FDictionary{nullptr};
  // Replaced dictionaries some reader still held at the last change.
  TRetired FRetired;
  TTesselCriticalSection FDictionaryCS; // serialises the changes; guards FRetired
  // The objects the running walk has visited; the user-interface thread's only.
  std::unordered_set<TI18nHandle> FCachedObjects;
};

// The process-wide manager: created at start-up (after the units it builds on,
// before the language file is read), from then on the translator of every
// resource string; freed when the program ends, after the other threads.
void InitializeTesselI18n();
void FinalizeTesselI18n();
// nullptr outside the two.
TTesselI18nManager* I18nManager() noexcept;

} // namespace velora
