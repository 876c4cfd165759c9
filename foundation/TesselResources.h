// Resource strings: every user-visible German text is declared once, by name and
// built-in text, and read through `LoadResString` at the moment of use, so that
// the translation manager can replace it at run time.
#pragma once

#include "foundation/TesselText.h"

namespace velora {

struct TResString {
  const char* Name;     // the identifier, for diagnostics and language-file tools
  const char16_t* Text; // the built-in German text (CR LF where it has line breaks)
};

// The translation manager plugs in here; without it the German text is returned.
// The hook is called from every thread and must be thread-safe.
using TResStringLookup = UString (*)(const TResString& AResString);
void SetResStringLookup(TResStringLookup ALookup);
TResStringLookup GetResStringLookup();

UString LoadResString(const TResString& AResString);

} // namespace velora

#define VELORA_RESOURCESTRING(AName, AText)                                                        \
  inline constexpr ::velora::TResString AName {                                                    \
#AName, AText                                                                                  \
  }
