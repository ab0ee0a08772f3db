// The script's text conversions and every primitive cast over arbitrary
// bytes: texts reach them from packages, save games and the console.
//
// With QV7_FUZZ_SEEDS=<dir> set, writes texts of each form the casts read
// (numbers, vectors, rotators, booleans, names) there as seeds.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/text.h"
#include "fuzz_seeds.h"
#include "script/casts.h"
#include "script/script_text.h"
#include "script/value.h"

namespace {

struct Objects final : qv7::script::ObjectNamer {
  std::string object_name(qv7::script::ObjId) const override { return "Obj"; }
};

void write_script_text_seeds(const std::filesystem::path& dir) {
  const std::vector<std::string_view> texts = {
      "42", "  -17xyz", "0x1F", "3.25e2", "-.5", "1e39", "nan", "2147483648",
      "1,2,3", "(X=1.5,Y=-2,Z=3e1)", "Pitch=1 Yaw=2 Roll=3", "16384,-32768,65535",
      "True", "false", "None", "Engine.Actor", "\xC3\xA9t\xC3\xA9", ""};
  qv7::fuzzing::write_text_seeds(dir, "text", texts);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const auto dir = qv7::fuzzing::seed_folder()) write_script_text_seeds(*dir);
  return 0;
}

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
