// Tables keyed by object identity for the work of one request: values by a
// few pointers (or pointer-sized numbers), and a set of pointers. Both keep
// their slots in one array with open addressing: a collection or an export
// asks them some hundred thousand times, where a node-based table spent
// more on the look-up (a division, a node per key) than on what it found.
// A key is never removed (the set is only emptied as a whole); a table
// lives as long as the request.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace velora {

namespace detail {
template <std::size_t N>
std::size_t PointerKeyHash(const std::array<std::uintptr_t, N>& AKey) noexcept {
  std::uint64_t H = 0x9E3779B97F4A7C15u;
  for (const std::uintptr_t Part : AKey) {
    H = (H ^ Part) * 0xFF51AFD7ED558CCDu;
    H ^= H >> 32;
  }
  return static_cast<std::size_t>(H);
}
} // namespace detail

template <class T> std::uintptr_t VELPointerKey(const T* APointer) noexcept {
  return reinterpret_cast<std::uintptr_t>(APointer);
}

// Values by keys of N parts; a new key's value is value-initialised.
template <class TValue, std::size_t N = 1> class TVELPointerTable {
public:
  using TKey = std::array<std::uintptr_t, N>;

  // The value of AKey, made when the key is new. The reference lasts until
  // the next call of operator[].
  TValue& operator[](const TKey& AKey) {
    if ((FCount + 1) * 2 > FSlots.size()) {
      Grow();
    }
    TSlot& Slot = FSlots[SlotOf(AKey)];
    if (!Slot.Used) {
      Slot.Used = true;
      Slot.Key = AKey;
      ++FCount;
    }
    return Slot.Value;
  }
  // The value of AKey; nil when the key is not in the table.
  const TValue* Find(const TKey& AKey) const noexcept {
    if (FSlots.empty()) {
      return nullptr;
    }
    const TSlot& Slot = FSlots[SlotOf(AKey)];
    return Slot.Used ? &Slot.Value : nullptr;
  }
  std::size_t size() const noexcept { return FCount; }

private:
  struct TSlot {
    TKey Key{};
    TValue Value{};
    bool Used = false;
  };

  // The slot holding AKey, else the free slot where it goes.
  std::size_t SlotOf(const TKey& AKey) const noexcept {
    const std::size_t Mask = FSlots.size() - 1;
    std::size_t I = detail::PointerKeyHash(AKey) & Mask;
    while (FSlots[I].Used && FSlots[I].Key != AKey) {
      I = (I + 1) & Mask;
    }
    return I;
  }
  void Grow() {
    std::vector<TSlot> Old = std::move(FSlots);
    FSlots = std::vector<TSlot>(Old.empty() ? 64 : Old.size() * 2);
    for (TSlot& Slot : Old) {
      if (Slot.Used) {
        FSlots[SlotOf(Slot.Key)] = std::move(Slot);
      }
    }
  }

  std::vector<TSlot> FSlots;
  std::size_t FCount = 0;
};

// A set of pointers other than nil (nil is never in it and cannot be added),
// with the names of the standard set it replaces.
class TVELPointerSet {
public:
  // Adds APointer; false when it was in the set already.
  bool insert(const void* APointer) {
    if (APointer == nullptr) {
      return false;
    }
    if ((FCount + 1) * 2 > FSlots.size()) {
      Grow();
    }
    const void*& Slot = FSlots[SlotOf(APointer)];
    if (Slot != nullptr) {
      return false;
    }
    Slot = APointer;
    ++FCount;
    return true;
  }
  bool contains(const void* APointer) const noexcept {
    return APointer != nullptr && !FSlots.empty() && FSlots[SlotOf(APointer)] != nullptr;
  }
  std::size_t size() const noexcept { return FCount; }
  bool empty() const noexcept { return FCount == 0; }
  void clear() noexcept {
    FSlots.clear();
    FCount = 0;
  }

private:
  std::size_t SlotOf(const void* APointer) const noexcept {
    const std::size_t Mask = FSlots.size() - 1;
    std::size_t I = detail::PointerKeyHash(std::array{VELPointerKey(APointer)}) & Mask;
    while (FSlots[I] != nullptr && FSlots[I] != APointer) {
      I = (I + 1) & Mask;
    }
    return I;
  }
  void Grow() {
    std::vector<const void*> Old = std::move(FSlots);
    FSlots.assign(Old.empty() ? 64 : Old.size() * 2, nullptr);
    for (const void* const Pointer : Old) {
      if (Pointer != nullptr) {
        FSlots[SlotOf(Pointer)] = Pointer;
      }
    }
  }

  std::vector<const void*> FSlots;
  std::size_t FCount = 0;
};

} // namespace velora
