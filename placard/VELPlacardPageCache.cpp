/*
 * Keeps finished pages in a list ordered by use, with a hash index whose keys are views into the
 * list entries' own strings, and a running byte total. A lookup moves its entry to the front under
 * the lock, looks at the templates with the lock released, and takes the lock again to drop the
 * entry if they changed. An insertion replaces an entry of the same key, then evicts from the back
 * until the new page fits.
 */
#include "placard/VELPlacardPageCache.h"

#include "server/TesselRemoteLockOrder.h"

#include <utility>

namespace velora {

TVELPlacardPageCache::TVELPlacardPageCache(std::size_t AMaxBytes) : FMaxBytes(AMaxBytes) {}

TVELPlacardPageCache::TPage TVELPlacardPageCache::Find(const std::string& AKey) {
  TPage Page;
  std::shared_ptr<const TVELTemplateUse> Use;
  {
    const TTesselOrderedSectionGuard Guard(FCriticalSection, TTesselLockLevel::lolAnswerCache);
    const auto Found = FIndex.find(AKey);
    if (Found == FIndex.end()) {
      return nullptr;
    }
    // splice relinks the node in place, so the iterators and key views in the index stay valid.
    FEntries.splice(FEntries.begin(), FEntries, Found->second);
    Page = Found->second->Page;
    Use = Found->second->Use;
  }
  if (Use->Unchanged()) {
    FHits.fetch_add(1, std::memory_order_relaxed);
    return Page;
  }
  const TTesselOrderedSectionGuard Guard(FCriticalSection, TTesselLockLevel::lolAnswerCache);
  // Looked up anew, as the entry may have gone while the lock was free.
  const auto Found = FIndex.find(AKey);
  // Unless another request put a new page there meanwhile.
  if (Found != FIndex.end() && Found->second->Page == Page) {
    Drop(Found->second);
  }
  return nullptr;
}

void TVELPlacardPageCache::Add(std::string AKey, TPage APage, TVELTemplateUse AUse,
                               TVELHtmlExportformateSnapshot AFormate) {
  const std::size_t Bytes = AKey.size() + APage->size() * sizeof(char16_t);
  if (Bytes > FMaxBytes / 4) {
    return;
  }
  auto Use = std::make_shared<const TVELTemplateUse>(std::move(AUse));
  // What is dropped is freed outside the lock.
  TEntries Dropped;
  {
    const TTesselOrderedSectionGuard Guard(FCriticalSection, TTesselLockLevel::lolAnswerCache);
    if (const auto Found = FIndex.find(AKey); Found != FIndex.end()) {
      const TEntries::iterator Old = Found->second;
      // The index goes first: its key is a view into the node.
      FIndex.erase(Found);
      FBytes -= Old->Bytes;
      Dropped.splice(Dropped.end(), FEntries, Old);
    }
    while (!FEntries.empty() && FBytes + Bytes > FMaxBytes) {
      const auto Oldest = std::prev(FEntries.end());
      FIndex.erase(Oldest->Key);
      FBytes -= Oldest->Bytes;
      Dropped.splice(Dropped.end(), FEntries, Oldest);
    }
    FEntries.push_front(
        {std::move(AKey), std::move(APage), std::move(Use), std::move(AFormate), Bytes});
    // The view must be of the stored key, as AKey has been moved from.
    FIndex.emplace(FEntries.front().Key, FEntries.begin());
    FBytes += Bytes;
  }
}

void TVELPlacardPageCache::Drop(TEntries::iterator AnEntry) {
  FIndex.erase(AnEntry->Key);
  FBytes -= AnEntry->Bytes;
  FEntries.erase(AnEntry);
}

std::size_t TVELPlacardPageCache::Count() const {
  const TTesselOrderedSectionGuard Guard(FCriticalSection, TTesselLockLevel::lolAnswerCache);
  return FEntries.size();
}

std::size_t TVELPlacardPageCache::Bytes() const {
  const TTesselOrderedSectionGuard Guard(FCriticalSection, TTesselLockLevel::lolAnswerCache);
  return FBytes;
}

std::uint64_t TVELPlacardPageCache::Hits() const {
  return FHits.load(std::memory_order_relaxed);
}

} // namespace velora
