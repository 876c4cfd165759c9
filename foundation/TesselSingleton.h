// The singleton rule of the foundation: one process-wide instance per class,
// created by its accessor on first use; constructing a second one raises
// ETesselSingletonError naming the class. Freeing the instance clears the
// reference, so a later accessor call creates a new one.
#pragma once

#include "foundation/TesselExceptions.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace velora {

template <class T> class TTesselSingleton {
public:
  TTesselSingleton(const TTesselSingleton&) = delete;
  TTesselSingleton& operator=(const TTesselSingleton&) = delete;

  // The instance, created on first use.
  static T& Instance() {
    // Readers after start-up take the fast path without a lock.
    if (T* Ready = FInstance.load(std::memory_order_acquire)) {
      return *Ready;
    }
    std::lock_guard Lock(Mutex());
    if (FInstance.load(std::memory_order_relaxed) == nullptr) {
      Owned() = std::make_unique<T>();
    }
    return *FInstance.load(std::memory_order_relaxed);
  }
  static bool HasInstance() noexcept { return FInstance.load() != nullptr; }
  // Frees the instance the accessor created (the unit's shutdown).
  static void FreeInstance() {
    std::unique_ptr<T> Old;
    {
      std::lock_guard Lock(Mutex());
      Old = std::move(Owned());
    }
  }

protected:
  explicit TTesselSingleton(UStringView AClassName) {
    T* Expected = nullptr;
    if (!FInstance.compare_exchange_strong(Expected, static_cast<T*>(this))) {
      throw ETesselSingletonError(SSingletonError, {AClassName});
    }
  }
  ~TTesselSingleton() {
    T* Self = static_cast<T*>(this);
    FInstance.compare_exchange_strong(Self, nullptr);
  }

private:
  static std::recursive_mutex& Mutex() {
    static std::recursive_mutex M;
    return M;
  }
  static std::unique_ptr<T>& Owned() {
    static std::unique_ptr<T> P;
    return P;
  }
  static inline std::atomic<T*> FInstance{nullptr};
};

} // namespace velora
