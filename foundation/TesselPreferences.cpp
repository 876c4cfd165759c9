/*
 * Implements one preferences interface twice, over an XML document held in memory and over the
 * Windows registry. The XML store loads its file in the constructor and then works on the document
 * tree, relative to a current element that OpenKey moves and CloseKey resets. Writes only mark the
 * store as modified; FlushBuffer, called at the latest by the destructor, turns the tree into text
 * and replaces the file. Typed XML values pass through ValueText and WriteText, binary data
 * through the element content. The registry store forwards to TRegistry and turns failed reads
 * into defaults, except for binary data.
 */
#include "foundation/TesselPreferences.h"

#include "foundation/TesselBase64.h"
#include "foundation/TesselDateTime.h"
#include "foundation/TesselFormat.h"
#include "foundation/TesselStrUtils.h"
#include "platform/RegistryStore.h"
#include "platform/Win32Errors.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace velora {

namespace {

using namespace platform::prefsxml;

// --- Number texts ------------------------------------------------------------------------

// The general text with "."; where its 15 digits do not give the value back,
// the 17 digits that do.
UString FloatText(double AValue) {
  const TFormatSettings& Invariant = InvariantFormatSettings();
  UString Text = FloatToStr(AValue, Invariant);
  double Back = 0;
  // 0.1 + 0.2 shows why the check is needed: 15 digits give "0.3", which reads back as a different
  // double, so 17 digits are written. NaN never equals itself and would always fail the
  // comparison, hence the test for finite values first.
  if (std::isfinite(AValue) && (!TryStrToFloat(Text, Back, Invariant) || Back != AValue)) {
    Text = FloatToStrF(AValue, TFloatFormat::ffGeneral, 17, 0, Invariant);
  }
  return Text;
}

// "." or "," as decimal separator; the texts the writer gives infinities and NaN.
bool TryParseFloat(UStringView AText, double& AValue) {
  // The order decides which separator is tried first: "1.5" is taken by the invariant format,
  // while "1,5" fails there and is read as 1.5 by the German one.
  if (TryStrToFloat(AText, AValue, InvariantFormatSettings()) ||
      TryStrToFloat(AText, AValue, GermanFormatSettings())) {
    return true;
  }
  const UString Text = Trim(AText);
  if (SameText(Text, u"NAN")) {
    AValue = std::numeric_limits<double>::quiet_NaN();
  } else if (SameText(Text, u"INF") || SameText(Text, u"+INF")) {
    AValue = std::numeric_limits<double>::infinity();
  } else if (SameText(Text, u"-INF")) {
    AValue = -std::numeric_limits<double>::infinity();
  } else {
    return false;
  }
  return true;
}

double ParseFloat(UStringView AText) {
  double Value = 0;
  if (!TryParseFloat(AText, Value)) {
    throw EConvertError(SInvalidFloat, {AText});
  }
  return Value;
}

// The exact amount with "." and without trailing zeros: "12.5", "-0.0001", "3".
UString CurrencyText(TCurrency AValue) {
  const std::int64_t Scaled = AValue.Scaled();
  const bool Negative = Scaled < 0;
  // Scaled counts ten-thousandths. The sign is removed in unsigned arithmetic because the smallest
  // 64-bit value has no positive counterpart, so a signed negation would overflow.
  const std::uint64_t Magnitude =
      Negative ? ~static_cast<std::uint64_t>(Scaled) + 1 : static_cast<std::uint64_t>(Scaled);
  UString Text = Negative ? UString(u"-") : UString();
  Text += UIntToStr(Magnitude / 10000);
  std::uint64_t Fraction = Magnitude % 10000;
  if (Fraction != 0) {
    int Digits = 4;
    // Digits counts the decimal places still needed while zeros are cut: for 0.05 the fraction 500
    // becomes 5 and Digits drops from 4 to 2.
    while (Fraction % 10 == 0) {
      Fraction /= 10;
      --Digits;
    }
    UString FractionText = UIntToStr(Fraction);
    // Puts back the leading zeros that the number lost: 5 with two places becomes "05", giving
    // "0.05" and not "0.5".
    FractionText.insert(0, static_cast<std::size_t>(Digits) - FractionText.size(), u'0');
    Text += u'.';
    Text += FractionText;
  }
  return Text;
}

// A plain decimal amount ("." or ",", at most four decimals) is taken exactly;
// anything else is converted as a floating-point text and rounded.
TCurrency ParseCurrency(UStringView AText) {
  const UString Text = Trim(AText);
  const std::size_t N = Text.size();
  std::size_t I = 0;
  const bool Negative = N > 0 && Text[0] == u'-';
  if (N > 0 && (Text[0] == u'-' || Text[0] == u'+')) {
    ++I;
  }
  auto Digit = [&](std::size_t At) {
    return At < N && Text[At] >= u'0' && Text[At] <= u'9';
  };
  std::uint64_t Whole = 0;
  std::size_t WholeDigits = 0;
  bool Overflow = false;
  for (; Digit(I); ++I, ++WholeDigits) {
    // Tested before the multiplication, so that Whole * 10 + 9 still fits. The flag stays set once
    // raised, because later digits continue with a wrapped value that must not be used.
    Overflow = Overflow || Whole > (std::numeric_limits<std::uint64_t>::max() - 9) / 10;
    Whole = Whole * 10 + static_cast<std::uint64_t>(Text[I] - u'0');
  }
  std::uint64_t Fraction = 0;
  std::size_t FractionDigits = 0;
  if (I < N && (Text[I] == u'.' || Text[I] == u',')) {
    // Fraction may wrap on a long run of digits. That does no harm, since more than four digits
    // are rejected below and the value is then unused.
    for (++I; Digit(I); ++I, ++FractionDigits) {
      Fraction = Fraction * 10 + static_cast<std::uint64_t>(Text[I] - u'0');
    }
  }
  // The whole text must be consumed and hold at least one digit. "12,5" gives Whole 12 and
  // Fraction 5, padded to 5000, so 125000 ten-thousandths. "5." and ".5" pass too; "1e3" or
  // "1.23456" goes on to the floating-point path.
  if (I == N && WholeDigits + FractionDigits > 0 && FractionDigits <= 4 && !Overflow) {
    for (std::size_t D = FractionDigits; D < 4; ++D) {
      Fraction *= 10;
    }
    const auto Max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    // The negative range reaches one unit further than the positive one, so the smallest amount
    // that CurrencyText can write is also read back exactly.
    const std::uint64_t Limit = Negative ? Max + 1 : Max;
    // The division keeps the test itself from overflowing: it holds exactly when Whole * 10000 +
    // Fraction is at most Limit. Fraction is below 10000 here, so the subtraction cannot go below
    // zero.
    if (Whole <= (Limit - Fraction) / 10000) {
      const std::uint64_t Magnitude = Whole * 10000 + Fraction;
      return TCurrency::FromScaled(Negative ? static_cast<std::int64_t>(~Magnitude + 1)
                                            : static_cast<std::int64_t>(Magnitude));
    }
  }
  // An amount outside the currency range is reported as EConvertError, so callers see one kind of
  // error for a text that is no number and for one that is too large.
  try {
    return TCurrency::FromDouble(ParseFloat(Text));
  } catch (const EArgumentOutOfRangeException&) {
    throw EConvertError(SInvalidFloat, {AText});
  }
}

// --- XML -------------------------------------------------------------------------------

// A name as the XML form holds it (a text ends at a zero character).
std::string Utf8Name(UStringView AName) {
  std::string Name = ToUtf8(AName);
  // pugixml takes names as zero-terminated strings. Cutting the name here makes the lookup compare
  // the same text that would be stored; otherwise a name with a zero character would not be found
  // again.
  Name.resize(std::strlen(Name.c_str()));
  return Name;
}

// Resolves a key text; with ACreated, missing parts are created.
pugi::xml_node ResolveKey(const pugi::xml_node& ARoot, const pugi::xml_node& ACurrent,
                          UStringView AKey, bool* ACreated) {
  // An empty key means the root even when another key is current, so OpenKey with an empty text
  // leads back to the top.
  if (AKey.empty()) {
    return ARoot;
  }
  pugi::xml_node Node = ACurrent;
  if (AKey.front() == u'\\' || AKey.front() == u'/') {
    Node = ARoot;
    AKey.remove_prefix(1);
  }
  while (!AKey.empty()) {
    // Takes one part per round. With "\Logs\TextLog" the walk starts at the root, steps to "Logs"
    // and then to "TextLog"; doubled or trailing separators produce empty parts that are skipped.
    const std::size_t P = AKey.find_first_of(u"\\/");
    const UStringView Part = AKey.substr(0, P);
    AKey = P == UStringView::npos ? UStringView() : AKey.substr(P + 1);
    if (Part.empty()) {
      continue;
    }
    const std::string Name = Utf8Name(Part);
    pugi::xml_node Found = FindKey(Node, Name);
    if (!Found) {
      // ACreated is both the permission to create and the result. It is only ever set to true
      // here, so the caller must initialise it to false. A null pointer makes the walk a pure
      // lookup that leaves the document as it is.
      if (ACreated == nullptr) {
        return {};
      }
      Found = AppendKey(Node, Name);
      *ACreated = true;
    }
    Node = Found;
  }
  return Node;
}

// The entry of that name, appended when there is none.
pugi::xml_node EntryToWrite(pugi::xml_node AKey, UStringView AName) {
  const std::string Name = Utf8Name(AName);
  pugi::xml_node Entry = FindEntry(AKey, Name);
  if (!Entry) {
    Entry = AKey.append_child("Entry");
    Entry.append_attribute("Name").set_value(Name.c_str());
  }
  return Entry;
}

// The size limit is a parameter so that the message names the limit the caller applied: the
// constructor passes its own, FlushBuffer relies on the default.
UString FileErrorText(const platform::TPreferencesFileError& AError,
                      std::int64_t AMaxFileSize = platform::MaxPreferencesFileSize) {
  using TKind = platform::TPreferencesFileError::TKind;
  switch (AError.Kind) {
  case TKind::fkNotRegular:
    return LoadResString(SPreferencesNotAFile);
  case TKind::fkTooLarge:
    return Format(LoadResString(SPreferencesTooLarge), {AMaxFileSize});
  case TKind::fkSystem:
  case TKind::fkNone:
    break;
  }
  // Other failures are described by the system's text for the error code; the text carried in
  // AError serves only when that comes out empty.
  UString Text = CleanSystemMessage(platform::SysErrorMessage(AError.Code));
  return Text.empty() ? FromUtf8(AError.Text) : Text;
}

} // namespace

// --- TTesselAbstractPreferences --------------------------------------------------------

TColor TTesselAbstractPreferences::ReadColor(UStringView Name, TColor DefaultValue) {
  return ReadInteger(Name, DefaultValue);
}

TFont& TTesselAbstractPreferences::ReadFont(UStringView Name, TFont& AFont) {
  // The empty default makes a missing value and a stored empty text look alike; both leave AFont
  // untouched. Because ReadString is virtual, the same code serves both stores.
  const UString Text = ReadString(Name, u"");
  if (!Text.empty()) {
    TextToFont(Text, AFont);
  }
  return AFont;
}

void TTesselAbstractPreferences::WriteColor(UStringView Name, TColor Value) {
  WriteInteger(Name, Value);
}

void TTesselAbstractPreferences::WriteFont(UStringView Name, const TFont& AFont) {
  WriteString(Name, FontToText(AFont));
}

// --- TTesselXMLPreferences -------------------------------------------------------------

struct TTesselXMLPreferences::TXMLDocument {
  // Document owns the tree, while Root and CurrentNode are plain handles into it. Code that
  // removes elements or resets the document must renew any handle that pointed there.
  pugi::xml_document Document;
  pugi::xml_node Root;
  pugi::xml_node CurrentNode;
};

TTesselXMLPreferences::TTesselXMLPreferences(UStringView AFileName, bool NewFile,
                                             std::int64_t AMaxFileSize)
    : FFileName(AFileName), FXMLDocument(std::make_unique<TXMLDocument>()) {
  // Checked before the file is touched, so a bad limit raises the same error whether or not the
  // file exists.
  if (AMaxFileSize < 0 || AMaxFileSize > MaxFileSize) {
    throw EArgumentOutOfRangeException(SArgumentOutOfRange);
  }
  TXMLDocument& D = *FXMLDocument;
  if (!NewFile && !FFileName.empty()) {
    std::string Text;
    platform::TPreferencesFileError Error;
    switch (platform::ReadPreferencesFile(ToUtf8(FFileName), Text, Error)) {
    case platform::TPreferencesFileRead::pfMissing:
      break;
    case platform::TPreferencesFileRead::pfFailed:
      throw ETesselPreferencesError(SPreferencesReadError,
                                    {FFileName, FileErrorText(Error, AMaxFileSize)});
    case platform::TPreferencesFileRead::pfRead: {
      // The read itself is bounded by MaxFileSize.
      if (static_cast<std::int64_t>(Text.size()) > AMaxFileSize) {
        // The read succeeded, so Error describes no failure yet. The kind is set by hand to make
        // FileErrorText choose the size message.
        Error.Kind = platform::TPreferencesFileError::TKind::fkTooLarge;
        throw ETesselPreferencesError(SPreferencesReadError,
                                      {FFileName, FileErrorText(Error, AMaxFileSize)});
      }
      std::string ParseError;
      if (!ParseDocument(Text, D.Document, ParseError)) {
        throw ETesselPreferencesError(SPreferencesParseError, {FFileName, FromUtf8(ParseError)});
      }
      D.Root = D.Document.document_element();
      break;
    }
    }
  }
  // Reached without a root for a new store, an empty file name or a missing file. The document is
  // reset first so that the new root is its only content.
  if (!D.Root) {
    D.Document.reset();
    D.Root = D.Document.append_child("Preferences");
  }
  // Adjusts the document without setting FModified, so loading a file does not by itself cause it
  // to be written again.
  NormaliseDeclaration(D.Document);
  D.CurrentNode = D.Root;
}

// An exception leaving a destructor would end the program, so everything is caught here.
// FlushBuffer is virtual, but at this point the call reaches this class's version, not an override
// in a derived class.
TTesselXMLPreferences::~TTesselXMLPreferences() {
  try {
    FlushBuffer();
  } catch (...) {
    ReportCleanupError("TTesselXMLPreferences");
  }
}

std::unique_ptr<TMemoryStream> TTesselXMLPreferences::AsStream() const {
  std::string Text;
  SaveDocument(FXMLDocument->Document, Text);
  auto Stream = std::make_unique<TMemoryStream>();
  Stream->WriteBuffer(Text.data(), static_cast<std::int64_t>(Text.size()));
  // Writing left the position at the end; it is moved back so that the caller reads from the first
  // byte.
  Stream->SetPosition(0);
  return Stream;
}

void TTesselXMLPreferences::FlushBuffer() {
  // Without a change nothing is written, so a store used only for reading leaves its file alone.
  if (!FModified || FFileName.empty()) {
    return;
  }
  std::string Text;
  platform::TPreferencesFileError Error;
  if (!SaveDocument(FXMLDocument->Document, Text)) {
    // SaveDocument reports failure only by its result, so the kind is filled in here;
    // WritePreferencesFile fills Error itself.
    Error.Kind = platform::TPreferencesFileError::TKind::fkTooLarge;
  } else if (platform::WritePreferencesFile(ToUtf8(FFileName), Text, 0666, Error)) {
    // Cleared only after the write succeeded. After a failure the mark stays set, and a later
    // FlushBuffer or the destructor tries again.
    FModified = false;
    return;
  }
  throw ETesselPreferencesError(SPreferencesWriteError, {FFileName, FileErrorText(Error)});
}

// CurrentNode and FCurrentKey describe the same position and must change together.
void TTesselXMLPreferences::CloseKey() {
  FXMLDocument->CurrentNode = FXMLDocument->Root;
  FCurrentKey.clear();
}

bool TTesselXMLPreferences::CreateKey(UStringView Key) {
  bool Created = false;
  const pugi::xml_node Node =
      ResolveKey(FXMLDocument->Root, FXMLDocument->CurrentNode, Key, &Created);
  // A new key is a change, or it would be lost unless a value followed it.
  FModified = FModified || Created;
  return !Node.empty();
}

bool TTesselXMLPreferences::DeleteKey(UStringView Key) {
  TXMLDocument& D = *FXMLDocument;
  const pugi::xml_node Node = ResolveKey(D.Root, D.CurrentNode, Key, nullptr);
  // Root is kept as a handle for the life of the store, so its element must not be removed. An
  // empty key or a lone separator resolves to the root and is refused here as well.
  if (!Node || Node == D.Root) {
    return false;
  }
  // Decided before the element goes: a handle into the removed subtree would dangle.
  const bool CurrentRemoved = IsWithin(D.CurrentNode, Node);
  RemoveNode(Node);
  FModified = true;
  if (CurrentRemoved) {
    CloseKey();
  }
  return true;
}

bool TTesselXMLPreferences::DeleteValue(UStringView Name) {
  const pugi::xml_node Entry = FindEntry(FXMLDocument->CurrentNode, Utf8Name(Name));
  if (!Entry) {
    return false;
  }
  RemoveNode(Entry);
  FModified = true;
  return true;
}

// The position changes only after the key was resolved, so a failed call leaves the current key
// and its text as they were.
bool TTesselXMLPreferences::OpenKey(UStringView Key, bool CanCreate) {
  bool Created = false;
  const pugi::xml_node Node = ResolveKey(FXMLDocument->Root, FXMLDocument->CurrentNode, Key,
                                         CanCreate ? &Created : nullptr);
  if (!Node) {
    return false;
  }
  FModified = FModified || Created;
  FXMLDocument->CurrentNode = Node;
  // Holds the text as given, not a full path: opening "Logs" and then "TextLog" leaves "TextLog".
  // The text is therefore no reliable way back to the key from elsewhere.
  FCurrentKey = UString(Key);
  return true;
}

// Comments and text in the file do not count, but entries do, so this can be true while
// GetKeyNames returns an empty list.
bool TTesselXMLPreferences::HasSubKeys() {
  return !FXMLDocument->CurrentNode
              .find_child(
                  [](const pugi::xml_node& Child) { return Child.type() == pugi::node_element; })
              .empty();
}

// Passing no creation flag keeps the test free of side effects. An empty key gives true, as it
// resolves to the root.
bool TTesselXMLPreferences::KeyExists(UStringView Key) {
  return !ResolveKey(FXMLDocument->Root, FXMLDocument->CurrentNode, Key, nullptr).empty();
}

// Also true for a binary entry, which has no "Value"; the typed reads still give their default for
// such an entry.
bool TTesselXMLPreferences::ValueExists(UStringView Name) {
  return !FindEntry(FXMLDocument->CurrentNode, Utf8Name(Name)).empty();
}

void TTesselXMLPreferences::GetKeyNames(TStrings& Strings) {
  Strings.Clear();
  for (pugi::xml_node Child = FXMLDocument->CurrentNode.first_child(); Child;
       Child = Child.next_sibling()) {
    if (IsKey(Child)) {
      // KeyName is asked instead of the element's own name, because a key whose name is not valid
      // in XML is stored under a substitute element.
      Strings.Add(FromUtf8(KeyName(Child)));
    }
  }
}

void TTesselXMLPreferences::GetValueNames(TStrings& Strings) {
  Strings.Clear();
  for (pugi::xml_node Child = FXMLDocument->CurrentNode.first_child(); Child;
       Child = Child.next_sibling()) {
    if (IsEntry(Child)) {
      // An entry without a "Name" attribute has nothing to list and is skipped.
      if (const pugi::xml_attribute Name = Child.attribute("Name")) {
        Strings.Add(FromUtf8(Name.value()));
      }
    }
  }
}

bool TTesselXMLPreferences::ValueText(UStringView Name, UString& AText) {
  const pugi::xml_node Entry = FindEntry(FXMLDocument->CurrentNode, Utf8Name(Name));
  // No check of Entry is needed: in pugixml a null node yields a null attribute, so a missing
  // entry and a missing "Value" end in the same test. AText is left unchanged in both cases.
  const pugi::xml_attribute Value = Entry.attribute("Value");
  if (!Value) {
    return false;
  }
  AText = FromUtf8(Value.value());
  return true;
}

// Keeps empty texts away from the converters, which would raise an error for them. ReadString uses
// ValueText directly, so a stored empty string is returned as such and not replaced by the
// default.
bool TTesselXMLPreferences::NonEmptyValueText(UStringView Name, UString& AText) {
  return ValueText(Name, AText) && !AText.empty();
}

// Returns the full stored size even when less was copied. With 10 bytes stored and a DataSize of
// 4, four bytes are copied and 10 is returned, so a first call with a null Data tells the size of
// the buffer needed.
std::int32_t TTesselXMLPreferences::ReadBinary(UStringView Name, void* Data,
                                               std::int32_t DataSize) {
  const pugi::xml_node Entry = FindEntry(FXMLDocument->CurrentNode, Utf8Name(Name));
  if (!Entry) {
    return 0;
  }
  // The file is at most 16 MiB, so the decoded bytes fit in 32 bits.
  const std::vector<std::uint8_t> Bytes = Base64Decode(std::string_view(Entry.text().get()));
  // A null buffer or a negative size counts as no room; a negative number cast to size_t would
  // otherwise become a huge one.
  const std::size_t Room = Data != nullptr && DataSize > 0 ? static_cast<std::size_t>(DataSize) : 0;
  const std::size_t Count = std::min(Bytes.size(), Room);
  if (Count > 0) {
    std::memcpy(Data, Bytes.data(), Count);
  }
  return static_cast<std::int32_t>(Bytes.size());
}

// Only the low byte decides: a stored 256 reads as false, 257 as true. The default travels through
// the same path as 1 or 0 and comes out unchanged.
bool TTesselXMLPreferences::ReadBoolean(UStringView Name, bool DefaultValue) {
  return (ReadInteger(Name, DefaultValue ? 1 : 0) & 0xFF) != 0;
}

// Takes the first UTF-16 unit and ignores the rest of a longer text.
char16_t TTesselXMLPreferences::ReadChar(UStringView Name, char16_t DefaultValue) {
  UString Text;
  return NonEmptyValueText(Name, Text) ? Text.front() : DefaultValue;
}

double TTesselXMLPreferences::ReadFloat(UStringView Name, double DefaultValue) {
  UString Text;
  return NonEmptyValueText(Name, Text) ? ParseFloat(Text) : DefaultValue;
}

TCurrency TTesselXMLPreferences::ReadCurrency(UStringView Name, TCurrency DefaultValue) {
  UString Text;
  return NonEmptyValueText(Name, Text) ? ParseCurrency(Text) : DefaultValue;
}

std::int32_t TTesselXMLPreferences::ReadInteger(UStringView Name, std::int32_t DefaultValue) {
  UString Text;
  return NonEmptyValueText(Name, Text) ? StrToInt(Text) : DefaultValue;
}

TDateTime TTesselXMLPreferences::ReadDateTime(UStringView Name, TDateTime DefaultValue) {
  UString Text;
  return NonEmptyValueText(Name, Text) ? ParseISODateTime(Text) : DefaultValue;
}

UString TTesselXMLPreferences::ReadString(UStringView Name, UStringView DefaultValue) {
  UString Text;
  return ValueText(Name, Text) ? Text : UString(DefaultValue);
}

// An empty text may go through here, since StringToGuidDef answers with the default for text that
// is no GUID.
TGUID TTesselXMLPreferences::ReadGuid(UStringView Name, const TGUID& DefaultValue) {
  UString Text;
  return ValueText(Name, Text) ? StringToGuidDef(Text, DefaultValue) : DefaultValue;
}

// All kinds except binary data are written here. The store is marked as modified even when the new
// text equals the old one.
void TTesselXMLPreferences::WriteText(UStringView Name, UStringView AText) {
  pugi::xml_node Entry = EntryToWrite(FXMLDocument->CurrentNode, Name);
  // Drops content left from an earlier WriteBinary under this name; otherwise ReadBinary would
  // still return the old bytes beside the new text.
  RemoveChildren(Entry);
  pugi::xml_attribute Value = Entry.attribute("Value");
  if (!Value) {
    Value = Entry.append_attribute("Value");
  }
  // set_value stops at the first zero character, so the stored text ends there.
  Value.set_value(ToUtf8(AText).c_str());
  FModified = true;
}

void TTesselXMLPreferences::WriteBinary(UStringView Name, const void* Data, std::int32_t DataSize) {
  // Checked before EntryToWrite, so a rejected call does not leave a new empty entry behind. A
  // null Data is accepted when DataSize is 0.
  if (DataSize < 0 || (Data == nullptr && DataSize > 0)) {
    throw EArgumentOutOfRangeException(SArgumentOutOfRange);
  }
  pugi::xml_node Entry = EntryToWrite(FXMLDocument->CurrentNode, Name);
  // The counterpart of the clean-up in WriteText: a remaining "Value" would make the typed reads
  // return the old text.
  Entry.remove_attribute("Value");
  RemoveChildren(Entry);
  // Zero bytes leave an entry without content. It exists for ValueExists, and ReadBinary returns 0
  // for it, as it does for a missing one.
  if (DataSize > 0) {
    Entry.append_child(pugi::node_pcdata)
        .set_value(Base64Encode(Data, static_cast<std::size_t>(DataSize)).c_str());
  }
  FModified = true;
}

void TTesselXMLPreferences::WriteBoolean(UStringView Name, bool Value) {
  WriteText(Name, Value ? u"1" : u"0");
}

void TTesselXMLPreferences::WriteChar(UStringView Name, char16_t Value) {
  WriteText(Name, UString(1, Value));
}

void TTesselXMLPreferences::WriteFloat(UStringView Name, double Value) {
  WriteText(Name, FloatText(Value));
}

// CurrencyText writes at most four decimals and no exponent, which is the form ParseCurrency takes
// exactly, so amounts survive a write and a read without rounding.
void TTesselXMLPreferences::WriteCurrency(UStringView Name, TCurrency Value) {
  WriteText(Name, CurrencyText(Value));
}

void TTesselXMLPreferences::WriteInteger(UStringView Name, std::int32_t Value) {
  WriteText(Name, IntToStr(Value));
}

void TTesselXMLPreferences::WriteDateTime(UStringView Name, TDateTime Value) {
  WriteText(Name, FormatISODateTime(false, Value));
}

void TTesselXMLPreferences::WriteString(UStringView Name, UStringView Value) {
  WriteText(Name, Value);
}

void TTesselXMLPreferences::WriteGuid(UStringView Name, const TGUID& Value) {
  WriteText(Name, GUIDToString(Value));
}

// --- TTesselRegistryPreferences --------------------------------------------------------

namespace {

// Any failure of the registry gives the default.
template <class ARead, class T> T ReadOrDefault(ARead&& Read, T ADefault) {
  // Only exceptions derived from Exception become the default; others, such as std::bad_alloc,
  // pass through. The result type comes from ADefault, so callers pass a UString and not a view.
  try {
    return Read();
  } catch (const Exception&) {
    return ADefault;
  }
}

} // namespace

TTesselRegistryPreferences::TTesselRegistryPreferences(HKEY RootKey, std::uint32_t Access)
    : FRegistry(std::make_unique<TRegistry>(RootKey, Access)) {}

// Nothing is pending at this point: writes go straight to FRegistry, and FlushBuffer stays the
// empty one of the base class.
TTesselRegistryPreferences::~TTesselRegistryPreferences() = default;

UString TTesselRegistryPreferences::CurrentKey() const {
  return FRegistry->CurrentPath();
}

void TTesselRegistryPreferences::CloseKey() {
  FRegistry->CloseKey();
}

bool TTesselRegistryPreferences::CreateKey(UStringView Key) {
  return FRegistry->CreateKey(Key);
}

bool TTesselRegistryPreferences::DeleteKey(UStringView Key) {
  return FRegistry->DeleteKey(Key);
}

bool TTesselRegistryPreferences::DeleteValue(UStringView Name) {
  return FRegistry->DeleteValue(Name);
}

bool TTesselRegistryPreferences::OpenKey(UStringView Key, bool CanCreate) {
  return FRegistry->OpenKey(Key, CanCreate);
}

bool TTesselRegistryPreferences::HasSubKeys() {
  return FRegistry->HasSubKeys();
}

bool TTesselRegistryPreferences::KeyExists(UStringView Key) {
  return FRegistry->KeyExists(Key);
}

bool TTesselRegistryPreferences::ValueExists(UStringView Name) {
  return FRegistry->ValueExists(Name);
}

void TTesselRegistryPreferences::GetKeyNames(TStrings& Strings) {
  FRegistry->GetKeyNames(Strings);
}

void TTesselRegistryPreferences::GetValueNames(TStrings& Strings) {
  FRegistry->GetValueNames(Strings);
}

std::int32_t TTesselRegistryPreferences::ReadBinary(UStringView Name, void* Data,
                                                    std::int32_t DataSize) {
  return FRegistry->ReadBinaryData(Name, Data, DataSize);
}

bool TTesselRegistryPreferences::ReadBoolean(UStringView Name, bool DefaultValue) {
  return ReadOrDefault([&] { return FRegistry->ReadBool(Name); }, DefaultValue);
}

char16_t TTesselRegistryPreferences::ReadChar(UStringView Name, char16_t DefaultValue) {
  // A failed read is turned into an empty text, so a missing value and a stored empty string both
  // lead to DefaultValue.
  const UString Text = ReadOrDefault([&] { return FRegistry->ReadString(Name); }, UString());
  return Text.empty() ? DefaultValue : Text.front();
}

double TTesselRegistryPreferences::ReadFloat(UStringView Name, double DefaultValue) {
  return ReadOrDefault([&] { return FRegistry->ReadFloat(Name); }, DefaultValue);
}

TCurrency TTesselRegistryPreferences::ReadCurrency(UStringView Name, TCurrency DefaultValue) {
  return ReadOrDefault([&] { return FRegistry->ReadCurrency(Name); }, DefaultValue);
}

std::int32_t TTesselRegistryPreferences::ReadInteger(UStringView Name, std::int32_t DefaultValue) {
  // The base class reads colours through this method, so a colour that cannot be read gives its
  // default as well.
  return ReadOrDefault([&] { return FRegistry->ReadInteger(Name); }, DefaultValue);
}

TDateTime TTesselRegistryPreferences::ReadDateTime(UStringView Name, TDateTime DefaultValue) {
  return ReadOrDefault([&] { return FRegistry->ReadDateTime(Name); }, DefaultValue);
}

UString TTesselRegistryPreferences::ReadString(UStringView Name, UStringView DefaultValue) {
  // Unlike ReadChar, a stored empty string is returned as it is; the default replaces only a
  // failed read.
  return ReadOrDefault([&] { return FRegistry->ReadString(Name); }, UString(DefaultValue));
}

TGUID TTesselRegistryPreferences::ReadGuid(UStringView Name, const TGUID& DefaultValue) {
  // The empty text from a failed read is no GUID, so StringToGuidDef covers both the failure and a
  // malformed text with the default.
  const UString Text = ReadOrDefault([&] { return FRegistry->ReadString(Name); }, UString());
  return StringToGuidDef(Text, DefaultValue);
}

void TTesselRegistryPreferences::WriteBinary(UStringView Name, const void* Data,
                                             std::int32_t DataSize) {
  FRegistry->WriteBinaryData(Name, Data, DataSize);
}

void TTesselRegistryPreferences::WriteBoolean(UStringView Name, bool Value) {
  FRegistry->WriteBool(Name, Value);
}

void TTesselRegistryPreferences::WriteChar(UStringView Name, char16_t Value) {
  // Stored as a one-character string because ReadChar fetches a string and takes its first
  // character.
  FRegistry->WriteString(Name, UString(1, Value));
}

void TTesselRegistryPreferences::WriteFloat(UStringView Name, double Value) {
  FRegistry->WriteFloat(Name, Value);
}

void TTesselRegistryPreferences::WriteCurrency(UStringView Name, TCurrency Value) {
  FRegistry->WriteCurrency(Name, Value);
}

void TTesselRegistryPreferences::WriteInteger(UStringView Name, std::int32_t Value) {
  FRegistry->WriteInteger(Name, Value);
}

void TTesselRegistryPreferences::WriteDateTime(UStringView Name, TDateTime Value) {
  FRegistry->WriteDateTime(Name, Value);
}

void TTesselRegistryPreferences::WriteString(UStringView Name, UStringView Value) {
  FRegistry->WriteString(Name, Value);
}

void TTesselRegistryPreferences::WriteGuid(UStringView Name, const TGUID& Value) {
  FRegistry->WriteString(Name, GUIDToString(Value));
}

} // namespace velora
