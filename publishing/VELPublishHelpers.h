// Small pieces of HTML and CSS text that the page generators, the JSON export
// and the information server's request handler put together. Every routine
// takes text and returns new text; none keeps state.
#pragma once

#include "foundation/TesselText.h"

namespace velora {

// A link to AAddress with ACaption, opened in a new window when ANewWindow;
// the caption alone when there is no address.
UString MakeLink(UStringView AAddress, UStringView ACaption, bool ANewWindow);

} // namespace velora
