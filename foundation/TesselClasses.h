// The object root of the system and its class descriptors.
//
// Every class that takes part in the run-time class system (the class registry,
// the object reader, `Clone`, the common-ancestor query) declares itself with
// `VELORA_CLASS(Name, Parent)` in its body and `VELORA_IMPLEMENT_CLASS(Name,
// Parent)` in its source file. That yields one static `TTesselClass` descriptor
// per class: its name as written in streams, its parent and a factory.
#pragma once

#include "foundation/TesselExceptions.h"
#include "foundation/TesselText.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <type_traits>

namespace velora {

class TTesselObject;
class TTesselPropertyList;

using TTesselFactory = std::unique_ptr<TTesselObject> (*)();

// The descriptor of one class: what the platform's class reference was.
struct TTesselClass {
  UStringView Name;
  const TTesselClass* Parent; // nullptr only for the root
  TTesselFactory Factory;     // nullptr for abstract classes
  // The class's own published properties (see TesselRtti.h); nullptr when it
  // declares none of its own.
  void (*DefineProperties)(TTesselPropertyList&) = nullptr;
  // The full catalogue, built on first use by PropertiesOf.
  mutable std::atomic<const TTesselPropertyList*> Catalogue{nullptr};

  bool InheritsFrom(const TTesselClass& AClass) const noexcept;
  bool IsAbstract() const noexcept { return Factory == nullptr; }
  // A new instance owned by the caller; raises for an abstract class.
  std::unique_ptr<TTesselObject> Create() const;
};

// The nearest class that both classes are or derive from.
const TTesselClass* CommonAncestorClass(const TTesselClass* AClass1, const TTesselClass* AClass2);

} // namespace velora

#define VELORA_WIDEN_(AText) u##AText
#define VELORA_WIDEN(AText) VELORA_WIDEN_(AText)

// In a class body: declares the descriptor of the class.
#define VELORA_CLASS(AName, AParent)                                                               \
public:                                                                                            \
  using inherited = AParent;                                                                       \
  static const ::velora::TTesselClass& StaticClass() noexcept;                                     \
  const ::velora::TTesselClass& ClassType() const noexcept override {                              \
    return StaticClass();                                                                          \
  }                                                                                                \
                                                                                                   \
private:

// In one source file: defines the descriptor. Classes that are abstract or have
// no default constructor get no factory.
#define VELORA_IMPLEMENT_CLASS(AName, AParent)                                                     \
  const ::velora::TTesselClass& AName::StaticClass() noexcept {                                    \
    static const ::velora::TTesselClass Descriptor{                                                \
        VELORA_WIDEN(#AName), &AParent::StaticClass(), ::velora::detail::FactoryFor<AName>(),      \
        ::velora::detail::OwnProperties<AName, AParent>()};                                        \
    return Descriptor;                                                                             \
  }

namespace velora {

namespace detail {
template <class T> constexpr TTesselFactory FactoryFor() {
  if constexpr (std::is_abstract_v<T> || !std::is_default_constructible_v<T>) {
    return nullptr;
  } else {
    return []() -> std::unique_ptr<TTesselObject> {
      return std::make_unique<T>();
    };
  }
}
// The class's DefineProperties when it declares one itself, not just inherits it.
template <class T, class P> void (*OwnProperties())(TTesselPropertyList&) {
  if (&T::DefineProperties == &P::DefineProperties) {
    return nullptr;
  }
  return &T::DefineProperties;
}
} // namespace detail

VELORA_RESOURCESTRING(SAbstractClassError,
                      u"Eine Instanz der abstrakten Klasse \"%s\" kann nicht erzeugt werden.");

// The root of the value, collection and persistent classes, of every data object
// and of the server's sessions and services.
class TTesselObject {
public:
  TTesselObject() = default;
  TTesselObject(const TTesselObject&) = delete;
  TTesselObject& operator=(const TTesselObject&) = delete;
  virtual ~TTesselObject() = default;

  static const TTesselClass& StaticClass() noexcept;
  virtual const TTesselClass& ClassType() const noexcept { return StaticClass(); }
  UStringView ClassName() const noexcept { return ClassType().Name; }
  bool InheritsFrom(const TTesselClass& AClass) const noexcept {
    return ClassType().InheritsFrom(AClass);
  }
  template <class T> bool Is() const noexcept { return InheritsFrom(T::StaticClass()); }
  // The root publishes no properties; classes that do declare their own.
  static void DefineProperties(TTesselPropertyList& /*AList*/) {}

  // Copies the contents of another object into this one; the root refuses.
  virtual void Assign(const TTesselObject* AnObject);
  // Orders this object against another; the root takes all objects as equal.
  virtual int Compare(const TTesselObject* AnObject) const;
  // Identity by default; value classes compare contents.
  virtual bool Equals(const TTesselObject* AnObject) const { return AnObject == this; }
  // Derived from identity by default; value classes hash what Equals compares.
  virtual std::int32_t GetHashCode() const;
};

// A class that only groups class-level operations; making an instance raises.
class TTesselStaticClass {
protected:
  [[noreturn]] explicit TTesselStaticClass(UStringView AClassName);
};

// In the body of a static class: its constructor raises with the class's name.
#define VELORA_STATIC_CLASS(AName)                                                                 \
public:                                                                                            \
  AName() : ::velora::TTesselStaticClass(VELORA_WIDEN(#AName)) {}                                  \
                                                                                                   \
private:

} // namespace velora
