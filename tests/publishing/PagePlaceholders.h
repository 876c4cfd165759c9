// The placeholders of page templates that the page generators fill, and the
// check that a finished page holds none of them.
#pragma once

#include "foundation/TesselStrUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace velora::pagetest {

// "%NOW" stands for "%NOW%" and for "%NOW", a pattern and "%".
inline constexpr std::string_view PagePlaceholders[] = {
    "%NOW",         "%TIME%",        "%AUTHOR%",         "%CREATOR%",      "%HOMEPAGE%",
    "%SITENAME1%",  "%SITENAME2%",   "%SITENAME3%",      "%SITESTREET%",   "%SITECODE%",
    "%SITECITY%",   "%HOME%",        "%MAXROWSPERPAGE%", "%NEXTPAGETIME%", "%FOOT%",
    "%HOMEBUTTON%", "%INDEXBUTTON%", "%INDEX%",          "%PREVBUTTON%",   "%PREV%",
    "%NEXTBUTTON%", "%NEXT%",        "%MASTHEAD%",
};

// The placeholders the page holds, A-Z folded, in the order of the list.
inline std::vector<std::string> PlaceholdersIn(UStringView APage) {
  std::string Text = ToUtf8(APage);
  for (char& C : Text) {
    if (C >= 'a' && C <= 'z') {
      C = static_cast<char>(C - 'a' + 'A');
    }
  }
  std::vector<std::string> Found;
  for (const std::string_view Placeholder : PagePlaceholders) {
    if (Text.find(Placeholder) != std::string::npos) {
      Found.emplace_back(Placeholder);
    }
  }
  return Found;
}

inline void ExpectNoPlaceholders(UStringView APage) {
  EXPECT_EQ(PlaceholdersIn(APage), std::vector<std::string>()) << ToUtf8(APage);
}

} // namespace velora::pagetest
