// Language files (`TTesselI18nManager::LoadStrings`): the dictionary read from
// the file, every resource string translated through it (which checks the
// format directives of the translations), and the dictionary saved again.
#include "foundation/TesselI18n.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // What the loader skips is reported per line; not wanted here.
  velora::SetI18nLogHook([](velora::UStringView) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  using namespace velora;
  using namespace velora::fuzz;
  const UString File = WriteScratchFile("fuzz.ENG.lng", TBytes(AData, ASize));
  TTesselI18nManager Manager;
  if (!Guarded([&] { Manager.LoadStrings(File); })) {
    Check(Manager.Count() == 0, "a file that cannot be read leaves the dictionary as it was");
    return 0;
  }
  const std::int32_t Count = Manager.Count();
  for (const TResString& Resource : AllResourceStrings()) {
    Manager.Translate(Resource.Text);
  }
  Check(Manager.Count() == Count, "translating changes the dictionary");
  const UString Saved = FromUtf8((ScratchFolder() / "saved.lng").string());
  Manager.SaveStrings(Saved);
  TTesselI18nManager Reloaded;
  Reloaded.LoadStrings(Saved);
  Check(Reloaded.Count() <= Count, "a saved dictionary reads back with more entries");
  return 0;
}
