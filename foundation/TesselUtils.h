// Small utilities: GUID creation and test, 64-bit integers from two halves, the
// common ancestor of two classes and the nesting wait cursor.
#pragma once

#include "foundation/TesselClasses.h" // CommonAncestorClass lives with the class descriptors
#include "foundation/TesselGuid.h"
#include "foundation/TesselSingleton.h"

#include <cstdint>

namespace velora {

// Fills AGuid with a random (version 4, RFC 4122 variant) GUID from the
// system's random source and returns 0; on failure returns the non-zero error
// code and leaves AGuid unchanged.
int NewGuid(TGUID& AGuid);

// Whether all 16 bytes are 0.
constexpr bool IsNullGuid(const TGUID& AGuid) noexcept {
  return AGuid == GUID_NULL;
}

// AHi * 2^32 + ALo, the low half taken as unsigned.
constexpr std::int64_t MakeInt64(std::uint32_t ALo, std::int32_t AHi) noexcept {
  return static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(static_cast<std::uint32_t>(AHi)) << 32) | ALo);
}

// --- Wait cursor --------------------------------------------------------------

// Cursor codes of the user interface.
using TCursor = std::int16_t;
inline constexpr TCursor crDefault = 0;
inline constexpr TCursor crHourGlass = -11;

// The user interface's screen cursor. The GUI plugs an implementation in with
// SetScreenCursor; without one the wait cursor only counts.
class ITesselScreenCursor {
public:
  virtual ~ITesselScreenCursor() = default;
  virtual TCursor GetCursor() const = 0;
  virtual void SetCursor(TCursor ACursor) = 0;
};

// Plugs in the screen cursor (nullptr unplugs it) and returns the previous one.
// Not owned: the GUI unplugs it before destroying it.
ITesselScreenCursor* SetScreenCursor(ITesselScreenCursor* AScreenCursor) noexcept;
ITesselScreenCursor* GetScreenCursor() noexcept;

// The process-wide, nesting wait cursor: the first Start saves the screen
// cursor and shows the hourglass, the matching last Stop restores the saved
// one. Belongs to the user-interface thread.
class TTesselWaitCursor : public TTesselSingleton<TTesselWaitCursor> {
public:
  TTesselWaitCursor() : TTesselSingleton(u"TTesselWaitCursor") {}

  void Start();
  // Does nothing when not waiting.
  void Stop();

  // The nesting depth: 0 when not waiting.
  std::int32_t Count() const noexcept { return FCount; }

private:
  std::int32_t FCount = 0;
  TCursor FCursor = crHourGlass;
  TCursor FSavedCursor = crDefault;
};

// The wait cursor, created on first use.
inline TTesselWaitCursor& WaitCursor() {
  return TTesselWaitCursor::Instance();
}

} // namespace velora
