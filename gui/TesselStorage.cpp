/*
 * Stores typed values and Qt properties in the registry or an XML file, under a key and a name.
 * UpdateStorage creates the store; while inactive there is none, so reads return the caller's
 * default and writes do nothing. Each typed access opens its key through TKeyScope, and writes
 * flush before the key closes. ReadProperty and WriteProperty resolve a backslash path to a
 * property or font part; TPropertyTransfer then converts it and calls those typed methods with the
 * current value as default. The link classes at the end keep lists that relate component
 * properties to stored keys and names.
 */
#include "gui/TesselStorage.h"

#include "foundation/TesselFileSystem.h"
#include "foundation/TesselFilePath.h"
#include "foundation/TesselRtti.h"
#include "foundation/TesselStrUtils.h"
#include "foundation/TesselSystemInfo.h"
#include "gui/TesselQtText.h"

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QMetaEnum>
#include <QMetaProperty>
#include <QPalette>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <cmath>
#include <cstring>

namespace velora {

// --- Comma text ------------------------------------------------------------------------

UString StringsToCommaText(const TStrings& AStrings) {
  // An empty list also gives an empty text, so a single empty item needs the explicit pair of
  // quotes to be told apart when read back.
  if (AStrings.Count() == 1 && AStrings[0].empty()) {
    return u"\"\"";
  }
  UString Result;
  for (std::int32_t I = 0; I < AStrings.Count(); ++I) {
    const UString& Item = AStrings[I];
    bool Quote = false;
    for (const char16_t C : Item) {
      // Every unit up to the blank counts, because CommaTextToStrings ends an unquoted item at any
      // of them.
      if (C <= u' ' || C == u'"' || C == u',') {
        Quote = true;
        break;
      }
    }
    if (I > 0) {
      Result.push_back(u',');
    }
    if (Quote) {
      Result.push_back(u'"');
      for (const char16_t C : Item) {
        Result.push_back(C);
        if (C == u'"') {
          Result.push_back(u'"');
        }
      }
      Result.push_back(u'"');
    } else {
      Result += Item;
    }
  }
  return Result;
}

// Reads what StringsToCommaText writes, and also text with blanks around the commas. An unquoted
// blank separates items just as a comma does, so the text a b gives two items. The list is cleared
// first, so former items do not remain.
void CommaTextToStrings(UStringView AText, TStrings& AStrings) {
  AStrings.Clear();
  // A zero unit ends the text.
  AText = AText.substr(0, AText.find(u'\0'));
  std::size_t P = 0;
  const std::size_t N = AText.size();
  auto SkipBlanks = [&] {
    while (P < N && AText[P] >= 1 && AText[P] <= u' ') {
      ++P;
    }
  };
  SkipBlanks();
  while (P < N) {
    UString Item;
    if (AText[P] == u'"') {
      ++P;
      while (P < N) {
        if (AText[P] == u'"') {
          // Two quotes in a row stand for one quote inside the item; a single one closes it. If
          // the closing quote is missing, the item runs to the end of the text.
          if (P + 1 < N && AText[P + 1] == u'"') {
            Item.push_back(u'"');
            P += 2;
            continue;
          }
          ++P;
          break;
        }
        Item.push_back(AText[P++]);
      }
    } else {
      while (P < N && AText[P] > u' ' && AText[P] != u',') {
        Item.push_back(AText[P++]);
      }
    }
    AStrings.Add(std::move(Item));
    SkipBlanks();
    if (P < N && AText[P] == u',') {
      // A comma as the last character announces one more, empty item that the outer loop would not
      // reach. The text a, gives a and an empty item, as StringsToCommaText writes them.
      if (P + 1 == N) {
        AStrings.Add(UString());
      }
      ++P;
      SkipBlanks();
    }
  }
}

// --- The component -----------------------------------------------------------------------

// Opens the key prefix and Key; the key is closed again when the scope ends.
class TTesselStorage::TKeyScope {
public:
  // Without a store, or when OpenKey fails, the scope stays closed. Readers pass false for
  // ACanCreate so that a mere query leaves no new key behind; writers pass true.
  TKeyScope(TTesselStorage& AStorage, UStringView AKey, bool ACanCreate) : FStorage(AStorage) {
    if (FStorage.FStorage) {
      FOpen = FStorage.FStorage->OpenKey(FStorage.FStorageKeyPrefix + UString(AKey), ACanCreate);
    }
  }
  // Closes only what this scope opened. The store must not be replaced while a scope lives, since
  // the key is closed on the store that is current at that moment.
  ~TKeyScope() {
    if (FOpen) {
      FStorage.FStorage->CloseKey();
    }
  }
  TKeyScope(const TKeyScope&) = delete;
  TKeyScope& operator=(const TKeyScope&) = delete;

  bool Open() const noexcept { return FOpen; }
  // Valid only while Open() is true, as it dereferences the store without a test.
  TTesselAbstractPreferences& Store() const noexcept { return *FStorage.FStorage; }
  // The write reaches the medium.
  void Written() const { FStorage.FStorage->FlushBuffer(); }

private:
  TTesselStorage& FStorage;
  bool FOpen = false;
};

TTesselStorage::TTesselStorage(QObject* AOwner) : QObject(AOwner) {}

TTesselStorage::~TTesselStorage() = default;

// Unlike the other setters this one rebuilds in both directions: switching off must drop the
// store, and switching on must create it from the settings made meanwhile.
void TTesselStorage::SetActive(bool AValue) {
  if (FActive != AValue) {
    FActive = AValue;
    UpdateStorage();
  }
}

// This setter and those below only record the value while inactive; SetActive or Loaded then
// builds the store once from the final settings.
void TTesselStorage::SetCustomXMLFile(UStringView AValue) {
  if (FCustomXMLFile != AValue) {
    FCustomXMLFile = UString(AValue);
    if (FActive) {
      UpdateStorage();
    }
  }
}

void TTesselStorage::SetLocation(TTesselStorageLocation AValue) {
  if (FLocation != AValue) {
    FLocation = AValue;
    if (FActive) {
      UpdateStorage();
    }
  }
}

void TTesselStorage::SetStoragePath(UStringView AValue) {
  UString Value = TrimChars(AValue, u"\\/");
  if (FStoragePath != Value) {
    FStoragePath = std::move(Value);
    if (FActive) {
      UpdateStorage();
    }
  }
}

void TTesselStorage::SetStorageType(TTesselStorageType AValue) {
  if (FStorageType != AValue) {
    FStorageType = AValue;
    if (FActive) {
      UpdateStorage();
    }
  }
}

void TTesselStorage::Loaded() { UpdateStorage(); }

// A custom file name wins over everything and is used as it stands. Otherwise the storage path
// becomes a path below the user's or the common folder: Suite\Tool gives Suite/Tool.pref there.
UString TTesselStorage::XMLFileName() const {
  if (!FCustomXMLFile.empty()) {
    return FCustomXMLFile;
  }
  const UString Folder = FStorageType == TTesselStorageType::cstUser
                             ? TTesselSystemInfo::GetAppDataFolder()
                             : TTesselSystemInfo::GetProgramFilesCommonFolder();
  return TTesselFilePath::Combine(Folder, ReplaceAll(FStoragePath, u"\\", u"/")) + u".pref";
}

// Rebuilds the store from the current settings. The old store and prefix go first, so an inactive
// component is left without either and a new store never meets the old prefix.
void TTesselStorage::UpdateStorage() {
  FStorage.reset();
  FStorageKeyPrefix.clear();
  if (!FActive) {
    return;
  }
  if (FLocation == TTesselStorageLocation::cslRegistry) {
    FStorage = std::make_unique<TTesselRegistryPreferences>(
        FStorageType == TTesselStorageType::cstUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE,
        KEY_ALL_ACCESS);
    // Keys are appended directly to the prefix, hence the closing backslash: with the path
    // Suite\Tool the key Main opens Software\Suite\Tool\Main. For the XML file the prefix stays
    // empty, because there the path is already in the file name.
    FStorageKeyPrefix = u"Software\\" + FStoragePath + u"\\";
  } else {
    const UString FileName = XMLFileName();
    // The folder is created before the preferences object gets the file name, so that the file has
    // a place to go.
    TTesselFileSystem::ForceDirectory(TTesselFilePath::GetDirectoryName(FileName));
    FStorage = std::make_unique<TTesselXMLPreferences>(FileName);
  }
}

// Returns 0 and leaves the buffer untouched when the key cannot be opened. The readers below
// follow the same pattern but return the caller's default.
std::int32_t TTesselStorage::ReadBinary(UStringView Key, UStringView Name, void* Buffer,
                                        std::int32_t BufSize) {
  const TKeyScope Scope(*this, Key, false);
  return Scope.Open() ? Scope.Store().ReadBinary(Name, Buffer, BufSize) : 0;
}

bool TTesselStorage::ReadBoolean(UStringView Key, UStringView Name, bool DefaultValue) {
  const TKeyScope Scope(*this, Key, false);
  return Scope.Open() ? Scope.Store().ReadBoolean(Name, DefaultValue) : DefaultValue;
}

char16_t TTesselStorage::ReadChar(UStringView Key, UStringView Name, char16_t DefaultValue) {
  const TKeyScope Scope(*this, Key, false);
  return Scope.Open() ? Scope.Store().ReadChar(Name, DefaultValue) : DefaultValue;
}

double TTesselStorage::ReadFloat(UStringView Key, UStringView Name, double DefaultValue) {
  const TKeyScope Scope(*this, Key, false);
  return Scope.Open() ? Scope.Store().ReadFloat(Name, DefaultValue) : DefaultValue;
}

TCurrency TTesselStorage::ReadCurrency(UStringView Key, UStringView Name, TCurrency DefaultValue) {
  const TKeyScope Scope(*this, Key, false);
  return Scope.Open() ? Scope.Store().ReadCurrency(Name, DefaultValue) : DefaultValue;
}

std::int32_t TTesselStorage::ReadInteger(UStringView Key, UStringView Name,
                                         std::int32_t DefaultValue) {
  const TKeyScope Scope(*this, Key, false);
  return Scope.Open() ? Scope.Store().ReadInteger(Name, DefaultValue) : DefaultValue;
}

TDateTime TTesselStorage::ReadDateTime(UStringView Key, UStringView Name, TDateTime DefaultValue) {
  const TKeyScope Scope(*this, Key, false);
  return Scope.Open() ? Scope.Store().ReadDateTime(Name, DefaultValue) : DefaultValue;
}

UString TTesselStorage::ReadString(UStringView Key, UStringView Name, UStringView DefaultValue) {
  const TKeyScope Scope(*this, Key, false);
  // Both branches give an owned string, so the result does not depend on the lifetime of the view
  // passed as default.
  return Scope.Open() ? Scope.Store().ReadString(Name, DefaultValue) : UString(DefaultValue);
}

TGUID TTesselStorage::ReadGuid(UStringView Key, UStringView Name, const TGUID& DefaultValue) {
  const TKeyScope Scope(*this, Key, false);
  return Scope.Open() ? Scope.Store().ReadGuid(Name, DefaultValue) : DefaultValue;
}

TColor TTesselStorage::ReadColor(UStringView Key, UStringView Name, TColor DefaultValue) {
  const TKeyScope Scope(*this, Key, false);
  return Scope.Open() ? Scope.Store().ReadColor(Name, DefaultValue) : DefaultValue;
}

// AFont is the default and the target at once; when the key cannot be opened, it comes back
// unchanged.
TFont& TTesselStorage::ReadFont(UStringView Key, UStringView Name, TFont& AFont) {
  const TKeyScope Scope(*this, Key, false);
  return Scope.Open() ? Scope.Store().ReadFont(Name, AFont) : AFont;
}

// Creates the key if it is missing, writes and flushes while the key is still open. If the key
// cannot be opened the value is dropped without an error. The other writers work the same way.
void TTesselStorage::WriteBinary(UStringView Key, UStringView Name, const void* Data,
                                 std::int32_t DataSize) {
  const TKeyScope Scope(*this, Key, true);
  if (Scope.Open()) {
    Scope.Store().WriteBinary(Name, Data, DataSize);
    Scope.Written();
  }
}

void TTesselStorage::WriteBoolean(UStringView Key, UStringView Name, bool Value) {
  const TKeyScope Scope(*this, Key, true);
  if (Scope.Open()) {
    Scope.Store().WriteBoolean(Name, Value);
    Scope.Written();
  }
}

void TTesselStorage::WriteChar(UStringView Key, UStringView Name, char16_t Value) {
  const TKeyScope Scope(*this, Key, true);
  if (Scope.Open()) {
    Scope.Store().WriteChar(Name, Value);
    Scope.Written();
  }
}

void TTesselStorage::WriteFloat(UStringView Key, UStringView Name, double Value) {
  const TKeyScope Scope(*this, Key, true);
  if (Scope.Open()) {
    Scope.Store().WriteFloat(Name, Value);
    Scope.Written();
  }
}

void TTesselStorage::WriteCurrency(UStringView Key, UStringView Name, TCurrency Value) {
  const TKeyScope Scope(*this, Key, true);
  if (Scope.Open()) {
    Scope.Store().WriteCurrency(Name, Value);
    Scope.Written();
  }
}

void TTesselStorage::WriteInteger(UStringView Key, UStringView Name, std::int32_t Value) {
  const TKeyScope Scope(*this, Key, true);
  if (Scope.Open()) {
    Scope.Store().WriteInteger(Name, Value);
    Scope.Written();
  }
}

void TTesselStorage::WriteDateTime(UStringView Key, UStringView Name, TDateTime Value) {
  const TKeyScope Scope(*this, Key, true);
  if (Scope.Open()) {
    Scope.Store().WriteDateTime(Name, Value);
    Scope.Written();
  }
}

void TTesselStorage::WriteString(UStringView Key, UStringView Name, UStringView Value) {
  const TKeyScope Scope(*this, Key, true);
  if (Scope.Open()) {
    Scope.Store().WriteString(Name, Value);
    Scope.Written();
  }
}

void TTesselStorage::WriteGuid(UStringView Key, UStringView Name, const TGUID& Value) {
  const TKeyScope Scope(*this, Key, true);
  if (Scope.Open()) {
    Scope.Store().WriteGuid(Name, Value);
    Scope.Written();
  }
}

void TTesselStorage::WriteColor(UStringView Key, UStringView Name, TColor Value) {
  const TKeyScope Scope(*this, Key, true);
  if (Scope.Open()) {
    Scope.Store().WriteColor(Name, Value);
    Scope.Written();
  }
}

void TTesselStorage::WriteFont(UStringView Key, UStringView Name, const TFont& AFont) {
  const TKeyScope Scope(*this, Key, true);
  if (Scope.Open()) {
    Scope.Store().WriteFont(Name, AFont);
    Scope.Written();
  }
}

// --- Property paths ----------------------------------------------------------------------

namespace {

// fpNone marks a target that is the whole property; the other values select the piece of a font
// that is transferred.
enum class TFontPart : std::uint8_t { fpNone, fpName, fpSize, fpStyle, fpColor };

// The property a path names: a property of Object, or a part of the QFont that
// the property holds.
struct TPropertyTarget {
  QObject* Object = nullptr;
  QMetaProperty Property;
  TFontPart FontPart = TFontPart::fpNone;
};

// Searches in meta-object order, base class properties first, and compares with SameText instead
// of using Qt's own lookup. The first match wins; −1 means there is none.
int FindPropertyIndex(const QMetaObject& AMeta, UStringView AName) {
  for (int I = 0; I < AMeta.propertyCount(); ++I) {
    if (SameText(FromQString(QString::fromLatin1(AMeta.property(I).name())), AName)) {
      return I;
    }
  }
  return -1;
}

TFontPart FontPartOf(UStringView AName) {
  if (SameText(AName, u"Name")) {
    return TFontPart::fpName;
  }
  if (SameText(AName, u"Size")) {
    return TFontPart::fpSize;
  }
  if (SameText(AName, u"Style")) {
    return TFontPart::fpStyle;
  }
  if (SameText(AName, u"Color")) {
    return TFontPart::fpColor;
  }
  return TFontPart::fpNone;
}

// Walks the path one name at a time through properties that hold QObject pointers. The last name
// is the target; after a QFont property exactly one more name may follow, as in Font\Size. Returns
// false for an unknown or unreadable property, a null pointer on the way or a step into any other
// type.
bool Resolve(QObject* AComponent, UStringView APath, TPropertyTarget& ATarget) {
  QObject* Current = AComponent;
  UStringView Rest = APath;
  while (Current != nullptr) {
    const std::size_t Slash = Rest.find(u'\\');
    const UStringView Head = Rest.substr(0, Slash);
    const int Index = FindPropertyIndex(*Current->metaObject(), Head);
    if (Index < 0) {
      return false;
    }
    const QMetaProperty Property = Current->metaObject()->property(Index);
    if (!Property.isReadable()) {
      return false;
    }
    if (Slash == UStringView::npos) {
      ATarget.Object = Current;
      ATarget.Property = Property;
      return true;
    }
    Rest = Rest.substr(Slash + 1);
    if (Property.metaType() == QMetaType::fromType<QFont>()) {
      // The parts of a font have no parts themselves, so a path such as Font\Size\X is refused.
      if (Rest.find(u'\\') != UStringView::npos) {
        return false;
      }
      ATarget.Object = Current;
      ATarget.Property = Property;
      ATarget.FontPart = FontPartOf(Rest);
      return ATarget.FontPart != TFontPart::fpNone;
    }
    if (!(Property.metaType().flags() & QMetaType::PointerToQObject)) {
      return false;
    }
    // The next name is looked up in the object the property holds now. If it holds none, the loop
    // ends and the path counts as unresolved.
    Current = Property.read(Current).value<QObject*>();
  }
  return false;
}

[[noreturn]] void RaiseConvertError(UStringView AText) {
  throw EPropertyConvertError(SPropertyConvertError, {AText});
}

// The ordinal of an enumeration or flags value, by the size of its type.
std::int64_t OrdinalOf(const QVariant& AValue) {
  const void* Data = AValue.constData();
  // The bytes are copied into an integer of the same width, because the variant holds an
  // enumeration type that cannot be named here. The smaller widths are sign-extended, so a
  // one-byte 0xFF gives −1; sizes not listed are read as four bytes.
  switch (AValue.metaType().sizeOf()) {
  case 1: {
    std::int8_t V;
    std::memcpy(&V, Data, 1);
    return V;
  }
  case 2: {
    std::int16_t V;
    std::memcpy(&V, Data, 2);
    return V;
  }
  case 8: {
    std::int64_t V;
    std::memcpy(&V, Data, 8);
    return V;
  }
  default: {
    std::int32_t V;
    std::memcpy(&V, Data, 4);
    return V;
  }
  }
}

// The reverse of OrdinalOf. QVariant copies as many bytes from the address as the type is wide, so
// the local must have exactly that width; a wider value is truncated to it.
QVariant FromOrdinal(QMetaType AType, std::int64_t AValue) {
  switch (AType.sizeOf()) {
  case 1: {
    const auto V = static_cast<std::int8_t>(AValue);
    return QVariant(AType, &V);
  }
  case 2: {
    const auto V = static_cast<std::int16_t>(AValue);
    return QVariant(AType, &V);
  }
  case 8: {
    const std::int64_t V = AValue;
    return QVariant(AType, &V);
  }
  default: {
    const auto V = static_cast<std::int32_t>(AValue);
    return QVariant(AType, &V);
  }
  }
}

bool IsSingleBit(int AValue) {
  const auto U = static_cast<unsigned>(AValue);
  // Subtracting one flips the lowest set bit and everything below it: 4 & 3 is 0, so 4 is a single
  // bit, while 6 & 5 leaves 4. Zero is excluded separately.
  return U != 0 && (U & (U - 1)) == 0;
}

// Member names in ascending order of their bits, "," between them.
UString FlagsText(const QMetaEnum& AEnum, std::int64_t AValue) {
  std::vector<std::pair<unsigned, UString>> Members;
  for (int I = 0; I < AEnum.keyCount(); ++I) {
    const int Bit = AEnum.value(I);
    // Names for combinations and for zero are passed over, since their bits are already covered by
    // the single names. Qt::AlignCenter, for example, appears as AlignVCenter and AlignHCenter.
    if (IsSingleBit(Bit) && (static_cast<unsigned>(AValue) & static_cast<unsigned>(Bit)) != 0) {
      Members.emplace_back(static_cast<unsigned>(Bit),
                           FromQString(QString::fromLatin1(AEnum.key(I))));
    }
  }
  // The sort is stable, so among names of equal value the one declared first comes first and is
  // the one the loop below keeps. Qt::Alignment 0x21 gives AlignLeft,AlignTop; AlignLeading has
  // the same bit as AlignLeft and is left out.
  std::stable_sort(Members.begin(), Members.end(),
                   [](const auto& A, const auto& B) { return A.first < B.first; });
  UString Result;
  unsigned Seen = 0;
  for (const auto& [Bit, Name] : Members) {
    if ((Seen & Bit) != 0) {
      continue; // a second name of the same bit
    }
    Seen |= Bit;
    if (!Result.empty()) {
      Result.push_back(u',');
    }
    Result += Name;
  }
  return Result;
}

// Throws EPropertyConvertError for an unknown name. The callers convert before they write, so the
// property then keeps its value.
int EnumKeyValue(const QMetaEnum& AEnum, UStringView AName) {
  for (int I = 0; I < AEnum.keyCount(); ++I) {
    if (SameText(FromQString(QString::fromLatin1(AEnum.key(I))), AName)) {
      return AEnum.value(I);
    }
  }
  RaiseConvertError(AName);
}

// The set text read as StringToSet reads it: blanks and an opening bracket
// skipped, names ending at ",", a blank or "]".
std::int64_t FlagsValue(const QMetaEnum& AEnum, UStringView AText) {
  auto IsStop = [](char16_t C) { return C == u',' || C == u' ' || C == u']'; };
  std::size_t P = 0;
  while (P < AText.size() && (AText[P] == u'[' || AText[P] == u' ')) {
    ++P;
  }
  unsigned Bits = 0;
  // Each round cuts out one name and skips the separators after it; an empty name means the end.
  // Empty text and [] therefore give 0. Names of combinations are accepted too, as every key's
  // value is simply added to the bits.
  for (;;) {
    const std::size_t Start = P;
    while (P < AText.size() && !IsStop(AText[P])) {
      ++P;
    }
    const UStringView Name = AText.substr(Start, P - Start);
    while (P < AText.size() && IsStop(AText[P])) {
      ++P;
    }
    if (Name.empty()) {
      break;
    }
    Bits |= static_cast<unsigned>(EnumKeyValue(AEnum, Name));
  }
  return static_cast<std::int32_t>(Bits);
}

// Accepts just the two words that the transfer writes; other stored text raises the conversion
// error.
bool BooleanValue(UStringView AText) {
  if (SameText(AText, u"True")) {
    return true;
  }
  if (SameText(AText, u"False")) {
    return false;
  }
  RaiseConvertError(AText);
}

const QDate& DateTimeBase() {
  // Day zero of TDateTime. Both conversions below count from this date, so they must share it.
  static const QDate Base(1899, 12, 30);
  return Base;
}

TDateTime ToDateTime(const QDateTime& AValue) {
  const double Days = static_cast<double>(DateTimeBase().daysTo(AValue.date()));
  const double Time = AValue.time().isValid()
                          ? AValue.time().msecsSinceStartOfDay() / 86400000.0
                          : 0.0;
  // In a TDateTime before the base date the fraction still counts forward from midnight, so it is
  // subtracted. 1900-01-01 12:00 is 2.5, and 1899-12-29 06:00 is −1.25, not −0.75.
  return Days >= 0 ? Days + Time : Days - Time;
}

QDateTime ToQDateTime(TDateTime AValue) {
  // NaN and infinity cannot be converted to whole days, so they become the base date at midnight.
  if (!std::isfinite(AValue)) {
    AValue = 0;
  }
  const double Days = std::trunc(AValue);
  // The absolute value undoes the sign rule of ToDateTime: −1.25 gives day −1 and the fraction
  // 0.25, which is 06:00 on 1899-12-29.
  const double Fraction = std::fabs(AValue - Days);
  auto MSecs = static_cast<int>(std::llround(Fraction * 86400000.0));
  // Rounding can lift a fraction just below 1 to a full 86400000 milliseconds, which is no valid
  // time of day. The last millisecond of the same day is taken instead.
  if (MSecs >= 86400000) {
    MSecs = 86399999;
  }
  return QDateTime(DateTimeBase().addDays(static_cast<qint64>(Days)),
                   QTime::fromMSecsSinceStartOfDay(MSecs));
}

// Puts red in the lowest byte, so red 1, green 2, blue 3 gives 0x030201. The alpha value is not
// kept.
TColor ToTColor(const QColor& AColor) {
  return static_cast<TColor>(static_cast<std::uint32_t>(AColor.red()) |
                             (static_cast<std::uint32_t>(AColor.green()) << 8) |
                             (static_cast<std::uint32_t>(AColor.blue()) << 16));
}

// Describes the set of font styles for SetToString and StringToSet. Element is declared first and
// is static because Set keeps a pointer to it. The order of the names fixes the bit numbers and
// must agree with FontStyleBits.
const TTesselTypeInfo& FontStyleSet() {
  static const TTesselTypeInfo Element = [] {
    TTesselTypeInfo T;
    T.Kind = TTypeKind::tkEnumeration;
    T.Name = u"TFontStyle";
    T.MinValue = 0;
    T.MaxValue = 3;
    T.EnumNames = {u"fsBold", u"fsItalic", u"fsUnderline", u"fsStrikeOut"};
    return T;
  }();
  static const TTesselTypeInfo Set = [] {
    TTesselTypeInfo T;
    T.Kind = TTypeKind::tkSet;
    T.Name = u"TFontStyles";
    T.ElementType = &Element;
    return T;
  }();
  return Set;
}

std::uint32_t FontStyleBits(const QFont& AFont) {
  // Bit 0 is fsBold, bit 1 fsItalic, bit 2 fsUnderline and bit 3 fsStrikeOut; a bold underlined
  // font gives 1 + 4 = 5.
  return (AFont.bold() ? 1u : 0u) | (AFont.italic() ? 2u : 0u) | (AFont.underline() ? 4u : 0u) |
         (AFont.strikeOut() ? 8u : 0u);
}

// Moves one property between its object and the storage, in the direction given by FReading. Key
// and name are held as views, so the object may live no longer than the strings passed in; the
// callers use it as a temporary. When reading, the current value serves as default, so a missing
// entry leaves the property at the value it has.
class TPropertyTransfer {
public:
  TPropertyTransfer(TTesselStorage& AStorage, UStringView AKey, UStringView AName, bool AReading)
      : FStorage(AStorage), FKey(AKey), FName(AName), FReading(AReading) {}

  void Run(const TPropertyTarget& T) {
    // Font parts come first, because a QFont property as a whole is not stored by the code below.
    if (T.FontPart != TFontPart::fpNone) {
      Font(T);
      return;
    }
    const QMetaProperty& P = T.Property;
    // Only reading needs a writable property; writing stores the value of a read-only one as well.
    if (FReading && !P.isWritable()) {
      return;
    }
    const QVariant Current = P.read(T.Object);
    // Enumerations and flags are stored by name, not by number, so stored values survive a
    // renumbering of the members. They are handled here because their type ids are not among the
    // built-in ones that Value switches on.
    if (P.isEnumType()) {
      const QMetaEnum E = P.enumerator();
      const std::int64_t Ordinal = OrdinalOf(Current);
      if (P.isFlagType()) {
        const UString Text = FlagsText(E, Ordinal);
        if (FReading) {
          const UString Stored = FStorage.ReadString(FKey, FName, Text);
          P.write(T.Object, FromOrdinal(P.metaType(), FlagsValue(E, Stored)));
        } else {
          FStorage.WriteString(FKey, FName, Text);
        }
      } else {
        const char* Key = E.valueToKey(static_cast<int>(Ordinal));
        const UString Text = Key ? FromQString(QString::fromLatin1(Key)) : UString();
        if (FReading) {
          const UString Stored = FStorage.ReadString(FKey, FName, Text);
          P.write(T.Object, FromOrdinal(P.metaType(), EnumKeyValue(E, Stored)));
        } else {
          FStorage.WriteString(FKey, FName, Text);
        }
      }
      return;
    }
    // The declared type decides, not the type of the value just read: a QVariant property must
    // reach Variant whatever it holds at the moment.
    Value(T, P.metaType().id(), Current);
  }

private:
  void Value(const TPropertyTarget& T, int ATypeId, const QVariant& Current) {
    const QMetaProperty& P = T.Property;
    switch (ATypeId) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::SChar:
    case QMetaType::UChar:
      Integer(T, Current.toInt());
      return;
    case QMetaType::UInt:
      // The 32 bits are kept and only their sign changes: 4294967295 is stored as −1, and Integer
      // casts it back to unsigned when reading.
      Integer(T, static_cast<std::int32_t>(Current.toUInt()));
      return;
    case QMetaType::Char:
    case QMetaType::QChar:
    case QMetaType::Char16: {
      const char16_t C = ATypeId == QMetaType::Char
                             ? static_cast<char16_t>(static_cast<unsigned char>(Current.value<char>()))
                             : static_cast<char16_t>(Current.value<QChar>().unicode());
      if (FReading) {
        const char16_t Stored = FStorage.ReadChar(FKey, FName, C);
        if (ATypeId == QMetaType::Char) {
          // A stored unit above 0xFF does not fit into a char; the property then keeps its value.
          if (Stored <= 0xFF) {
            P.write(T.Object, QVariant::fromValue(static_cast<char>(Stored)));
          }
        } else if (ATypeId == QMetaType::QChar) {
          P.write(T.Object, QVariant::fromValue(QChar(Stored)));
        } else {
          P.write(T.Object, QVariant::fromValue(Stored));
        }
      } else {
        FStorage.WriteChar(FKey, FName, C);
      }
      return;
    }
    case QMetaType::Bool: {
      // Stored as a word through ReadString and WriteString, not through the storage's own Boolean
      // methods, so the two forms are not interchangeable.
      const UString Text = Current.toBool() ? u"True" : u"False";
      if (FReading) {
        P.write(T.Object, QVariant(BooleanValue(FStorage.ReadString(FKey, FName, Text))));
      } else {
        FStorage.WriteString(FKey, FName, Text);
      }
      return;
    }
    case QMetaType::Double:
    case QMetaType::Float:
      if (FReading) {
        QVariant Stored(FStorage.ReadFloat(FKey, FName, Current.toDouble()));
        // The storage delivers a double; for a float property the value is brought to that type
        // before it is written.
        Stored.convert(P.metaType());
        P.write(T.Object, Stored);
      } else {
        FStorage.WriteFloat(FKey, FName, Current.toDouble());
      }
      return;
    case QMetaType::QString:
      if (FReading) {
        P.write(T.Object, ToQString(FStorage.ReadString(FKey, FName, FromQString(Current.toString()))));
      } else {
        FStorage.WriteString(FKey, FName, FromQString(Current.toString()));
      }
      return;
    case QMetaType::QStringList: {
      TStringList Lines;
      for (const QString& Line : Current.toStringList()) {
        Lines.Add(FromQString(Line));
      }
      const UString Text = StringsToCommaText(Lines);
      if (FReading) {
        // The same list is used for the default and for the result. That works because the default
        // has already been turned into text and CommaTextToStrings clears the list before filling
        // it.
        CommaTextToStrings(FStorage.ReadString(FKey, FName, Text), Lines);
        QStringList Stored;
        for (std::int32_t I = 0; I < Lines.Count(); ++I) {
          Stored.append(ToQString(Lines[I]));
        }
        P.write(T.Object, Stored);
      } else {
        FStorage.WriteString(FKey, FName, Text);
      }
      return;
    }
    case QMetaType::QVariant:
      Variant(T, Current);
      return;
    default:
      return; // 64-bit integers, records, pointers: not stored
    }
  }

  // Serves the integer types up to 32 bits. The stored number is converted to the property's own
  // type before writing, with unsigned int going through a cast so that a negative stored value
  // regains its upper range.
  void Integer(const TPropertyTarget& T, std::int32_t ACurrent) {
    const QMetaProperty& P = T.Property;
    if (FReading) {
      const std::int32_t Stored = FStorage.ReadInteger(FKey, FName, ACurrent);
      QVariant Value = P.metaType().id() == QMetaType::UInt
                           ? QVariant(static_cast<unsigned>(Stored))
                           : QVariant(Stored);
      Value.convert(P.metaType());
      P.write(T.Object, Value);
    } else {
      FStorage.WriteInteger(FKey, FName, ACurrent);
    }
  }

  // The type the variant holds now chooses the stored form, in both directions. An empty variant
  // gives no hint of what to read, so it is skipped and stays empty even if a value is stored.
  void Variant(const TPropertyTarget& T, const QVariant& AHolder) {
    const QVariant Current = AHolder.metaType().id() == QMetaType::QVariant
                                 ? AHolder.value<QVariant>()
                                 : AHolder;
    const QMetaProperty& P = T.Property;
    switch (Current.metaType().id()) {
    case QMetaType::QString:
      if (FReading) {
        P.write(T.Object, QVariant::fromValue(QVariant(ToQString(
                              FStorage.ReadString(FKey, FName, FromQString(Current.toString()))))));
      } else {
        FStorage.WriteString(FKey, FName, FromQString(Current.toString()));
      }
      return;
    case QMetaType::QDate:
    case QMetaType::QDateTime: {
      const bool DateOnly = Current.metaType().id() == QMetaType::QDate;
      // A plain date is stored as midnight of that day; when it is read back the time is dropped,
      // so the variant holds a date again.
      const QDateTime Value =
          DateOnly ? QDateTime(Current.toDate(), QTime(0, 0)) : Current.toDateTime();
      if (FReading) {
        const QDateTime Stored = ToQDateTime(FStorage.ReadDateTime(FKey, FName, ToDateTime(Value)));
        P.write(T.Object, DateOnly ? QVariant::fromValue(QVariant(Stored.date()))
                                   : QVariant::fromValue(QVariant(Stored)));
      } else {
        FStorage.WriteDateTime(FKey, FName, ToDateTime(Value));
      }
      return;
    }
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::QChar: {
      // These types share one stored form, a 32-bit integer. After reading, the variant holds an
      // int, whichever of them it held before.
      const std::int32_t Value = Current.metaType().id() == QMetaType::QChar
                                     ? Current.value<QChar>().unicode()
                                     : static_cast<std::int32_t>(Current.toUInt());
      if (FReading) {
        P.write(T.Object, QVariant::fromValue(QVariant(FStorage.ReadInteger(FKey, FName, Value))));
      } else {
        FStorage.WriteInteger(FKey, FName, Value);
      }
      return;
    }
    default:
      return; // empty and other variants are skipped
    }
  }

  // Reads the whole font, changes the one part asked for and writes the font back at the end, so
  // the other parts stay as they are.
  void Font(const TPropertyTarget& T) {
    QFont F = T.Property.read(T.Object).value<QFont>();
    auto* Widget = qobject_cast<QWidget*>(T.Object);
    switch (T.FontPart) {
    case TFontPart::fpName:
      if (FReading) {
        F.setFamily(ToQString(FStorage.ReadString(FKey, FName, FromQString(F.family()))));
      } else {
        FStorage.WriteString(FKey, FName, FromQString(F.family()));
      }
      break;
    case TFontPart::fpSize:
      if (FReading) {
        const std::int32_t Size = FStorage.ReadInteger(FKey, FName, F.pointSize());
        // pointSize() is −1 for a font whose size was set in pixels, and that is what gets stored.
        // Such a value must not reach setPointSize, so the current size stays.
        if (Size > 0) {
          F.setPointSize(Size);
        }
      } else {
        FStorage.WriteInteger(FKey, FName, F.pointSize());
      }
      break;
    case TFontPart::fpStyle: {
      const UString Text = SetToString(FontStyleSet(), FontStyleBits(F), false);
      if (FReading) {
        const std::uint32_t Bits = StringToSet(FontStyleSet(), FStorage.ReadString(FKey, FName, Text));
        F.setBold((Bits & 1u) != 0);
        F.setItalic((Bits & 2u) != 0);
        F.setUnderline((Bits & 4u) != 0);
        F.setStrikeOut((Bits & 8u) != 0);
      } else {
        FStorage.WriteString(FKey, FName, Text);
      }
      break;
    }
    case TFontPart::fpColor: {
      // The font's colour is the widget's text colour here.
      if (Widget == nullptr) {
        // Only widgets have a palette to take the colour from; for other objects nothing is read
        // or stored.
        return;
      }
      const TColor Color = ToTColor(Widget->palette().color(Widget->foregroundRole()));
      if (FReading) {
        const TColor Stored = FStorage.ReadColor(FKey, FName, Color);
        // Negative values are system colours, which carry an index instead of red, green and blue,
        // so they are not applied.
        if (Stored >= 0) {
          QPalette Palette = Widget->palette();
          Palette.setColor(Widget->foregroundRole(),
                           QColor(Stored & 0xFF, (Stored >> 8) & 0xFF, (Stored >> 16) & 0xFF));
          Widget->setPalette(Palette);
        }
      } else {
        FStorage.WriteColor(FKey, FName, Color);
      }
      // The colour went into the palette and the font itself is unchanged, so the write at the end
      // is skipped.
      return;
    }
    case TFontPart::fpNone:
      return;
    }
    // The test in Run is not reached for font parts, so the check that the property can be written
    // is made here.
    if (FReading && T.Property.isWritable()) {
      T.Property.write(T.Object, F);
    }
  }

  TTesselStorage& FStorage;
  UStringView FKey;
  UStringView FName;
  bool FReading;
};

} // namespace

// Does nothing for a null component or a path that does not resolve. Stored text that fits no
// enumeration name or Boolean word raises EPropertyConvertError.
void TTesselStorage::ReadProperty(UStringView Key, UStringView Name, QObject* AComponent,
                                  UStringView APropertyPath) {
  TPropertyTarget Target;
  if (AComponent != nullptr && Resolve(AComponent, APropertyPath, Target)) {
    TPropertyTransfer(*this, Key, Name, true).Run(Target);
  }
}

void TTesselStorage::WriteProperty(UStringView Key, UStringView Name, QObject* AComponent,
                                   UStringView APropertyPath) {
  TPropertyTarget Target;
  if (AComponent != nullptr && Resolve(AComponent, APropertyPath, Target)) {
    TPropertyTransfer(*this, Key, Name, false).Run(Target);
  }
}

// --- Links ---------------------------------------------------------------------------------

namespace {
[[noreturn]] void RaiseIndexError(std::int32_t AIndex) {
  throw EArgumentOutOfRangeException(SListIndexError, {AIndex});
}
} // namespace

// Key and name joined by a backslash; the join goes through JoinNonEmpty so that an empty half
// need not leave a stray separator.
UString TTesselPropertyLink::StoredPath() const {
  return JoinNonEmpty(FStoredKey, FStoredName, u"\\");
}

void TTesselPropertyLink::Assign(const TTesselPropertyLink& ASource) {
  FPath = ASource.FPath;
  FStoredKey = ASource.FStoredKey;
  FStoredName = ASource.FStoredName;
}

// The list owns each link through its own allocation, so the returned reference stays valid while
// more links are added. It ends when the link is deleted or the list is assigned to.
TTesselPropertyLink& TTesselPropertyLinks::Add() {
  FItems.push_back(std::make_unique<TTesselPropertyLink>());
  return *FItems.back();
}

TTesselPropertyLink& TTesselPropertyLinks::Add(UStringView APath, UStringView AStoredKey,
                                               UStringView AStoredName) {
  TTesselPropertyLink& Link = Add();
  Link.SetPath(APath);
  Link.SetStoredKey(AStoredKey);
  Link.SetStoredName(AStoredName);
  return Link;
}

TTesselPropertyLink& TTesselPropertyLinks::Items(std::int32_t AIndex) const {
  // The index runs from 0 to Count() − 1; anything else raises EArgumentOutOfRangeException, as in
  // Delete.
  if (AIndex < 0 || AIndex >= Count()) {
    RaiseIndexError(AIndex);
  }
  return *FItems[static_cast<std::size_t>(AIndex)];
}

void TTesselPropertyLinks::Delete(std::int32_t AIndex) {
  if (AIndex < 0 || AIndex >= Count()) {
    RaiseIndexError(AIndex);
  }
  FItems.erase(FItems.begin() + AIndex);
}

// Compares with SameText and returns the first match, or null. Adding does not check for
// duplicates, so a later link with the same path is not found here.
TTesselPropertyLink* TTesselPropertyLinks::FindProperty(UStringView APath) const {
  for (const auto& Item : FItems) {
    if (SameText(Item->Path(), APath)) {
      return Item.get();
    }
  }
  return nullptr;
}

void TTesselPropertyLinks::Assign(const TTesselPropertyLinks& ASource) {
  // Assigning a list to itself would only rebuild it and invalidate the references handed out.
  if (&ASource == this) {
    return;
  }
  // The copies are built in a separate vector and moved in at the end, so if a copy throws, the
  // list keeps its former content. Links obtained from the list before are gone afterwards.
  std::vector<std::unique_ptr<TTesselPropertyLink>> Items;
  for (const auto& Item : ASource.FItems) {
    Items.push_back(std::make_unique<TTesselPropertyLink>());
    Items.back()->Assign(*Item);
  }
  FItems = std::move(Items);
}

// Both links refer to the same component afterwards; the property links are copied, so later
// changes to one list do not touch the other.
void TTesselComponentLink::Assign(const TTesselComponentLink& ASource) {
  FComponent = ASource.FComponent;
  FProperties.Assign(ASource.FProperties);
}

TTesselComponentLink& TTesselComponentLinks::Add() {
  FItems.push_back(std::make_unique<TTesselComponentLink>());
  return *FItems.back();
}

TTesselComponentLink& TTesselComponentLinks::Add(QObject* AComponent) {
  TTesselComponentLink& Link = Add();
  Link.SetComponent(AComponent);
  return Link;
}

TTesselComponentLink& TTesselComponentLinks::Items(std::int32_t AIndex) const {
  if (AIndex < 0 || AIndex >= Count()) {
    RaiseIndexError(AIndex);
  }
  return *FItems[static_cast<std::size_t>(AIndex)];
}

TTesselComponentLink* TTesselComponentLinks::FindComponent(const QObject* AComponent) const {
  // A link added without a component holds null, so without this test a search for null would
  // return such a link.
  if (AComponent == nullptr) {
    return nullptr;
  }
  for (const auto& Item : FItems) {
    if (Item->Component() == AComponent) {
      return Item.get();
    }
  }
  return nullptr;
}

// Searches only the first link of the component; null means that either the component or the path
// is not linked.
TTesselPropertyLink* TTesselComponentLinks::FindProperty(const QObject* AComponent,
                                                         UStringView APath) const {
  TTesselComponentLink* Link = FindComponent(AComponent);
  return Link ? Link->Properties().FindProperty(APath) : nullptr;
}

void TTesselComponentLinks::RemoveComponent(const QObject* AComponent) {
  if (AComponent == nullptr) {
    return;
  }
  for (auto It = FItems.begin(); It != FItems.end(); ++It) {
    if ((*It)->Component() == AComponent) {
      FItems.erase(It);
      // Returns at once, because erasing invalidates the iterator. One call therefore removes one
      // link, the first for this component, together with its property links.
      return;
    }
  }
}

void TTesselComponentLinks::Assign(const TTesselComponentLinks& ASource) {
  if (&ASource == this) {
    return;
  }
  // Built aside and then moved in, as for the property links: a failure on the way leaves the old
  // list in place.
  std::vector<std::unique_ptr<TTesselComponentLink>> Items;
  for (const auto& Item : ASource.FItems) {
    Items.push_back(std::make_unique<TTesselComponentLink>());
    Items.back()->Assign(*Item);
  }
  FItems = std::move(Items);
}

} // namespace velora
