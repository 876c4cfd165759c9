/*
 * Decides which rows of a stored-form table are read from a form of a given release.
 * VELFormRelease supplies the release, a gate turns one comparison into yes or no, and
 * VELGatesRead packs a whole table's answers into a bit mask. Comparisons and masks are kept in
 * per-thread tables of 64 slots; a slot holding another key is computed anew and overwritten.
 */
#include "model/VELStoredForm.h"

#include "foundation/TesselStrUtils.h"
#include "model/VELDataObjects.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace velora {

int VELCompareReleases(UStringView AFormRelease, UStringView AGateRelease) {
  struct TEntry {
    UString Form;
    UString Gate;
    int Result = 0;
    bool Valid = false;
  };
  // Gates name their releases by literals: the slot is chosen by where the
  // gate's text lies, the texts themselves decide whether the entry answers.
  thread_local std::array<TEntry, 64> Known;
  const auto Where = reinterpret_cast<std::uintptr_t>(AGateRelease.data());
  // The lowest address bit is dropped because char16_t text is two-byte aligned.
  TEntry& Entry = Known[((Where >> 1) ^ (Where >> 7) ^ AGateRelease.size()) % Known.size()];
  // Exact comparison, unit by unit, as whole blocks.
  const auto Same = [](const UString& AKept, UStringView AText) {
    return AKept.size() == AText.size() &&
           (AText.empty() ||
            std::memcmp(AKept.data(), AText.data(), AText.size() * sizeof(char16_t)) == 0);
  };
  if (!Entry.Valid || !Same(Entry.Gate, AGateRelease) || !Same(Entry.Form, AFormRelease)) {
    // Stays invalid during the refill, so an exception midway cannot leave old and new texts
    // paired with a wrong result.
    Entry.Valid = false;
    Entry.Result = CompareVersions(AFormRelease, AGateRelease);
    Entry.Form.assign(AFormRelease);
    Entry.Gate.assign(AGateRelease);
    Entry.Valid = true;
  }
  return Entry.Result;
}

std::uint64_t VELGatesRead(const void* ARowsData, std::size_t ACount, UStringView ARelease,
                           TVELReleaseGate (*AGateOf)(const void* ARowsData, std::size_t AnIndex)) {
  struct TEntry {
    const void* Rows = nullptr;
    std::size_t Count = 0;
    UString Release;
    std::uint64_t Reads = 0;
  };
  thread_local std::array<TEntry, 64> Known;
  const auto Where = reinterpret_cast<std::uintptr_t>(ARowsData);
  TEntry& Entry = Known[((Where >> 4) ^ (Where >> 10)) % Known.size()];
  if (Entry.Rows != ARowsData || Entry.Count != ACount || Entry.Release != ARelease) {
    std::uint64_t Reads = 0;
    for (std::size_t I = 0; I < ACount; ++I) {
      if (AGateOf(ARowsData, I).Reads(ARelease)) {
        // Ungated, Since(6.0.171) and Before(6.0.168) rows read from form 6.0.165 give bits 0 and
        // 2, a mask of 5. A count above 64 would overrun the shift.
        Reads |= std::uint64_t{1} << I;
      }
    }
    // Null marks the slot as unfilled; the address returns last, once the key and mask match.
    Entry.Rows = nullptr;
    Entry.Release.assign(ARelease);
    Entry.Count = ACount;
    Entry.Reads = Reads;
    Entry.Rows = ARowsData;
  }
  return Entry.Reads;
}

// A form of exactly the gate's release passes Since and fails Before.
bool TVELReleaseGate::Reads(UStringView AFormRelease) const {
  switch (FKind) {
  case TKind::rgSince:
    return VELCompareReleases(AFormRelease, FRelease) >= 0;
  case TKind::rgBefore:
    return VELCompareReleases(AFormRelease, FRelease) < 0;
  case TKind::rgNone:
    break;
  }
  return true;
}

UString VELFormRelease(const TTesselDataProperties& AProperties) {
  if (const TTesselDataObjectReader* Reader = AProperties.Reader(); Reader != nullptr) {
    // The framework's class test: every object that is read asks.
    if (const TTesselDataStorage* const Storage = Reader->Storage();
        Storage != nullptr && Storage->Is<TVELDataStorage>()) {
      // The cast relies on the Is test above.
      return static_cast<const TVELDataStorage*>(Storage)->DataformatRelease();
    }
  }
  return UString(VELCurrentDataformatRelease);
}

} // namespace velora
