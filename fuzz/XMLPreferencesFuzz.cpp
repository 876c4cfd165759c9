// The XML preferences file (`TTesselXMLPreferences`): loading, walking every
// key, reading every value as every kind, and saving.
//
// A loaded file saves to a document that loads and saves to the same bytes
// again.
#include "foundation/TesselPreferences.h"
#include "fuzz/FuzzSupport.h"

#include <vector>

namespace velora::fuzz {
namespace {

// Keys below this depth are not walked: the walk is the program's, not the store's.
constexpr int MaxWalkDepth = 32;

void ReadValues(TTesselXMLPreferences& APreferences) {
  TStringList Names;
  APreferences.GetValueNames(Names);
  for (std::int32_t I = 0; I < Names.Count(); ++I) {
    const UString& Name = Names[I];
    APreferences.ValueExists(Name);
    APreferences.ReadString(Name, u"default");
    APreferences.ReadChar(Name, u'?');
    APreferences.ReadGuid(Name, TGUID{});
    std::uint8_t Buffer[64];
    Guarded([&] { APreferences.ReadBinary(Name, Buffer, sizeof(Buffer)); });
    Guarded([&] { APreferences.ReadInteger(Name, 0); });
    Guarded([&] { APreferences.ReadBoolean(Name, false); });
    Guarded([&] { APreferences.ReadFloat(Name, 0); });
    Guarded([&] { APreferences.ReadCurrency(Name, TCurrency()); });
    Guarded([&] { APreferences.ReadDateTime(Name, 0); });
    Guarded([&] { APreferences.ReadColor(Name, 0); });
    TFont Font;
    Guarded([&] { APreferences.ReadFont(Name, Font); });
  }
}

void Walk(TTesselXMLPreferences& APreferences, const UString& AKey, int ADepth) {
  if (!APreferences.OpenKey(AKey, false)) {
    return;
  }
  APreferences.HasSubKeys();
  ReadValues(APreferences);
  if (ADepth >= MaxWalkDepth) {
    return;
  }
  TStringList Keys;
  APreferences.GetKeyNames(Keys);
  for (std::int32_t I = 0; I < Keys.Count(); ++I) {
    const UString Key = AKey + u"\\" + Keys[I];
    APreferences.KeyExists(Key);
    Walk(APreferences, Key, ADepth + 1);
  }
}

std::vector<std::uint8_t> Saved(const TTesselXMLPreferences& APreferences) {
  const std::unique_ptr<TMemoryStream> Stream = APreferences.AsStream();
  return std::vector<std::uint8_t>(Stream->Memory(), Stream->Memory() + Stream->GetSize());
}

} // namespace
} // namespace velora::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  using namespace velora;
  using namespace velora::fuzz;
  const UString File = WriteScratchFile("fuzz.xml", TBytes(AData, ASize));
  std::unique_ptr<TTesselXMLPreferences> Preferences;
  if (!Guarded([&] { Preferences = std::make_unique<TTesselXMLPreferences>(File); })) {
    return 0;
  }
  Walk(*Preferences, UString(), 0);
  const std::vector<std::uint8_t> First = Saved(*Preferences);
  const UString Again = WriteScratchFile("again.xml", First);
  std::unique_ptr<TTesselXMLPreferences> Reloaded;
  const UString Error =
      GuardedMessage([&] { Reloaded = std::make_unique<TTesselXMLPreferences>(Again); });
  if (!Error.empty()) {
    std::fprintf(stderr, "%s\n", ToUtf8(Error).c_str());
    Fail("a saved preferences document does not load");
  }
  Check(Saved(*Reloaded) == First, "a saved preferences document saves otherwise");
  // A change is saved to the file and reads back.
  Preferences->OpenKey(u"\\Fuzz", true);
  Preferences->WriteString(u"Changed", u"yes");
  Preferences->FlushBuffer();
  TTesselXMLPreferences Changed(File);
  Check(Changed.OpenKey(u"\\Fuzz", false) && Changed.ReadString(u"Changed", u"") == u"yes",
        "a saved change does not read back");
  return 0;
}
