/*
 * Loads OpenAL Soft with dlopen on first need and keeps its functions in one static table.
 * find_openal() tells whether it can be used; oal() relies on that and calls core::fatal
 * otherwise.
 */
#include "sound/openal_library.h"

#include <dlfcn.h>

#include "core/fatal.h"

namespace qv7::sound {

const OpenalLibrary* find_openal() {
  // The initialiser runs once, even with several threads, so a failed load is remembered and not
  // tried again.
  static const OpenalLibrary* library = []() -> const OpenalLibrary* {
    void* handle = dlopen("libopenal.so.1", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return nullptr;
    static OpenalLibrary found;
    bool complete = true;
#define QV7_OPENAL_FIND(name, type)                                 \
  found.name = reinterpret_cast<type>(dlsym(handle, #name));       \
  complete = complete && found.name != nullptr;
    QV7_OPENAL_FUNCTIONS(QV7_OPENAL_FIND)
#undef QV7_OPENAL_FIND
    return complete ? &found : nullptr;
  }();
  return library;
}

const OpenalLibrary& oal() {
  const OpenalLibrary* library = find_openal();
  if (library == nullptr) core::fatal("OpenAL Soft used before a device opened");
  return *library;
}

}  // namespace qv7::sound
