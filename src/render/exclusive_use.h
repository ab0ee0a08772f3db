#pragma once
// The guard of a renderer cache that one call rewrites while it works with
// it. The renderer runs on one thread, so a second exclusive use while the
// first lasts can only come from re-entry (a render started from inside
// another render's recording step): a broken invariant that stops the
// program rather than letting two renders write one target.

#include <string>
#include <string_view>

#include "core/fatal.h"

namespace qv7::render {

class ExclusiveUse {
 public:
  // Held for as long as the cache is in use.
  class Lease {
   public:
    explicit Lease(ExclusiveUse& use) : use_(&use) {}
    Lease(Lease&& other) noexcept : use_(other.use_) { other.use_ = nullptr; }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    Lease& operator=(Lease&&) = delete;
    ~Lease() {
      if (use_ != nullptr) use_->taken_ = false;
    }

   private:
    ExclusiveUse* use_;
  };

  // `what` names the cache in the message of a second use.
  [[nodiscard]] Lease take(std::string_view what) {
    if (taken_) core::fatal(std::string(what) + " taken for exclusive use while already in use");
    taken_ = true;
    return Lease(*this);
  }

  bool taken() const { return taken_; }

 private:
  bool taken_ = false;
};

}  // namespace qv7::render
