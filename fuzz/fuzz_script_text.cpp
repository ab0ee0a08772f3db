// The script's text conversions and every primitive cast over arbitrary
// bytes: texts reach them from packages, save games and the console.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/text.h"
#include "script/casts.h"
#include "script/script_text.h"
#include "script/value.h"

namespace {

struct Objects final : qv7::script::ObjectNamer {
  std::string object_name(qv7::script::ObjId) const override { return "Obj"; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qv7::script;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)str_to_int(text);
  (void)str_to_float(text);
  (void)qv7::core::trim_white(text);
  const std::size_t chars = text_chars(text).size();
  (void)first_chars(text, chars / 2);

  static const NameTable names;
  static const Objects objects;
  for (unsigned code = 0x39; code <= 0x5A; ++code) {
    auto r = cast_primitive(names, objects, static_cast<std::uint8_t>(code),
                            Value::of_str(std::string(text)));
    if (r.ok() && r.value().is(ValueTag::Struct)) {
      (void)cast_primitive(names, objects, 0x58, r.value());
      (void)cast_primitive(names, objects, 0x39, r.value());
      (void)cast_primitive(names, objects, 0x50, r.value());
    }
  }
  return 0;
}
