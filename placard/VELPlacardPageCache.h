// The pages the information server made, kept for the requests that ask for
// the same page again. A school's pages are asked for far more often than
// its plan changes: every student of a class, every screen in the hall,
// each refresh of a browser.
//
// A kept page is used again only when everything it was made from is the
// same, so that its bytes are the bytes a new build would give: the key
// holds the plan's content stamp, the request as the handler resolved it
// (kind, object, period, links, buttons, team, selection, format and formats
// snapshot), the clock to the minute and the process's date (pages show the
// time to the minute and take the day's changes); the entry holds the
// templates as they were read, looked at again on every use (one file
// status each). A page whose templates do not allow that (TVELTemplateUse::
// Reusable) is not kept.
//
// Bounded by the bytes of its pages; the least recently used go first. Lock
// order: the cache's lock (lolAnswerCache) is taken inside the document's,
// never together with the JSON cache's.
#pragma once

#include "foundation/TesselSyncObjs.h"
#include "foundation/TesselText.h"
#include "publishing/VELHtmlExport.h"
#include "publishing/VELHtmlExportformate.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>

namespace velora {

// The bytes of a page's key, field after field; texts with their length, so
// no two different sequences of fields give the same key.
class TVELPlacardPageKey {
public:
  template <class T> void Add(const T& AValue) {
    static_assert(std::is_trivially_copyable_v<T>);
    FBytes.append(reinterpret_cast<const char*>(&AValue), sizeof(T));
  }
  void Add(UStringView AText) {
    Add(AText.size());
    FBytes.append(reinterpret_cast<const char*>(AText.data()), AText.size() * sizeof(char16_t));
  }
  void Add(const UString& AText) { Add(UStringView(AText)); }
  std::string Take() noexcept { return std::move(FBytes); }

private:
  std::string FBytes;
};

class TVELPlacardPageCache {
public:
  using TPage = std::shared_ptr<const UString>;
  // 64 MiB of page text; a page of more than a quarter of that is not kept.
  static constexpr std::size_t DefaultMaxBytes = std::size_t{64} << 20;

  explicit TVELPlacardPageCache(std::size_t AMaxBytes = DefaultMaxBytes);
  TVELPlacardPageCache(const TVELPlacardPageCache&) = delete;
  TVELPlacardPageCache& operator=(const TVELPlacardPageCache&) = delete;

  // The page kept under AKey whose templates are as they were read; nil
  // when there is none (a page whose templates changed is dropped).
  TPage Find(const std::string& AKey);
  // Keeps APage under AKey, with the templates it was made from and the
  // formats snapshot its key refers to (held, so that no other snapshot can
  // take its address while the entry lives).
  void Add(std::string AKey, TPage APage, TVELTemplateUse AUse,
           TVELHtmlExportformateSnapshot AFormate);

  std::size_t Count() const;
  // The bytes of the pages kept.
  std::size_t Bytes() const;
  // How many Finds found a page.
  std::uint64_t Hits() const;

private:
  struct TEntry {
    std::string Key;
    TPage Page;
    // Shared, so that a Find looks at the files outside the lock.
    std::shared_ptr<const TVELTemplateUse> Use;
    TVELHtmlExportformateSnapshot Formate;
    std::size_t Bytes;
  };
  using TEntries = std::list<TEntry>;

  void Drop(TEntries::iterator AnEntry);

  const std::size_t FMaxBytes;
  mutable TTesselCriticalSection FCriticalSection;
  // Most recently used first.
  TEntries FEntries;
  std::unordered_map<std::string_view, TEntries::iterator> FIndex;
  std::size_t FBytes = 0;
  std::atomic<std::uint64_t> FHits{0};
};

} // namespace velora
