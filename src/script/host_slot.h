#pragma once
// A slot that owns one object of any type and knows which type it is. The
// runtime keeps the running world here: the script library cannot name the
// world's type (the world is built on top of it), so the world stores itself
// and asks for itself back by type.
//
//   vm.host.store(std::make_unique<World>(...));
//   World& world = vm.host.get<World>();   // stops the program when absent
//   std::unique_ptr<World> w = vm.host.take<World>();   // level travel

#include <memory>

#include "core/fatal.h"

namespace qv7::script {

class HostSlot {
 public:
  HostSlot() = default;
  HostSlot(HostSlot&&) noexcept = default;
  HostSlot& operator=(HostSlot&&) noexcept = default;
  HostSlot(const HostSlot&) = delete;
  HostSlot& operator=(const HostSlot&) = delete;

  bool empty() const { return object_ == nullptr; }

  // Takes ownership, releasing whatever the slot held before.
  template <class T>
  void store(std::unique_ptr<T> object) {
    if (!object) {
      clear();
      return;
    }
    object_ = Owned(object.release(), &destroy<T>);
    type_ = type_id<T>();
  }

  // The held object when it is a T, else null.
  template <class T>
  T* find() {
    return type_ == type_id<T>() && object_ ? static_cast<T*>(object_.get()) : nullptr;
  }

  // The held T; an empty slot or another type stops the program: every
  // caller runs only while a level is loaded.
  template <class T>
  T& get() {
    T* object = find<T>();
    if (object == nullptr) core::fatal("no world loaded");
    return *object;
  }

  // Moves the held T out and leaves the slot empty; null (and the slot
  // untouched) when it holds no T.
  template <class T>
  std::unique_ptr<T> take() {
    T* object = find<T>();
    if (object == nullptr) return nullptr;
    object_.release();
    type_ = nullptr;
    return std::unique_ptr<T>(object);
  }

  void clear() {
    object_.reset();
    type_ = nullptr;
  }

 private:
  using Deleter = void (*)(void*);
  using Owned = std::unique_ptr<void, Deleter>;
  using TypeId = const void*;

  template <class T>
  static void destroy(void* object) {
    delete static_cast<T*>(object);
  }
  // One address per type, the same in every translation unit.
  template <class T>
  static TypeId type_id() {
    static const char tag = 0;
    return &tag;
  }
  static void no_delete(void*) {}

  Owned object_{nullptr, &no_delete};
  TypeId type_ = nullptr;
};

}  // namespace qv7::script
