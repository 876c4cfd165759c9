// Helpers of the tests of the substitution-list and calendar pages: formats
// made in memory and handed out as the snapshot a request holds, keys of
// the plan's key tables, the templates of these cases, and keeping every
// page a case builds under the build folder (VELORA_TEST_PAGES/lists) to be
// opened in a browser.
#pragma once

#include "HtmlFormateTestSupport.h"
#include "PagePlaceholders.h"
#include "VELJSONTestSupport.h"

#include "foundation/TesselStringList.h"
#include "model/VELPlan.h"
#include "model/VELSchluessel.h"
#include "publishing/VELExportContext.h"
#include "publishing/VELHtmlExportformate.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace velora::listtest {

// The templates: content and index pages whose navigation line shows the
// buttons and targets, and whose body tag carries the rows per page and the
// page time.
inline const std::string TemplateRoot = std::string(VELORA_TEST_DATA) + "/html/lists";

// Keeps a page; no page holds a placeholder.
inline void KeepPage(const std::string& AName, UStringView AText) {
  pagetest::ExpectNoPlaceholders(AText);
  const std::filesystem::path Folder = std::filesystem::path(VELORA_TEST_PAGES) / "lists";
  std::filesystem::create_directories(Folder);
  std::ofstream(Folder / AName, std::ios::binary) << ToUtf8(AText);
}

// The request context of the cases: the templates above and the clock at
// Wednesday 3 February 2027, 10:15 in Berlin.
inline TVELExportContext ListContext(const TTesselClock& AClock,
                                     const std::string& AHTMLFolder = TemplateRoot) {
  return TVELExportContext(TVELColors(), TVELSiteInfo(), AClock,
                           {u"Version 6.0.173.1", u"6.0.173", u"DE", u"6.0.173", u"DE"},
                           {FromUtf8(AHTMLFolder)});
}

// Formats made in memory.
class TFormats {
public:
  TFormats() : FStorage(TVELHtmlExportformate::Create(UString())) {}

  template <class T> T& Add() {
    TGUID ID;
    NewGuid(ID);
    auto* const Format =
        static_cast<T*>(T::StaticDataClass().Create(FStorage.get(), ID).release());
    FStorage->Formate().Add(Format);
    return *Format;
  }
  TVELHtmlExportformateSnapshot Snapshot() {
    if (FSnapshot == nullptr) {
      FSnapshot = TVELHtmlExportformateSnapshot(std::move(FStorage));
    }
    return FSnapshot;
  }

private:
  TTesselDataPtr<TVELHtmlExportformate> FStorage;
  TVELHtmlExportformateSnapshot FSnapshot;
};

// A new key of class T with the code in the plan's key table of its class.
template <class T> T* AddKey(TVELPlan& APlan, UStringView ACode) {
  for (std::size_t I = 0; I < TVELVerzeichnisse::TableCount; ++I) {
    TVELSchluesselverzeichnis& Table = APlan.Verzeichnisse().Table(I);
    if (&Table.ItemDataClass() != &T::StaticDataClass()) {
      continue;
    }
    TGUID ID;
    NewGuid(ID);
    auto* const Key = static_cast<T*>(Table.ItemDataClass().Create(&APlan, ID).release());
    Key->SetKuerzel(ACode);
    Table.Add(Key);
    return Key;
  }
  ADD_FAILURE() << "no key table of the class";
  return nullptr;
}

// The lines of a list, for messages of failed comparisons.
inline std::string Lines(const TStrings& AList) {
  return ToUtf8(AList.Text());
}

} // namespace velora::listtest
