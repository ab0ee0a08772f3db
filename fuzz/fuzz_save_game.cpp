// Save games, in two modes chosen by the first input byte.
//
// Slot files (first byte 'Q', as every slot file's magic begins): any bytes
// must parse to a save or to nothing without a fault, and a save that
// parses must serialise to bytes that parse back to the same save
// (compared as bytes, so NaN floats count as equal to themselves).
//
// Save trees (any other first byte): the bytes after it build a save of
// every value tag and reference sub-tag, nested structs and arrays, and
// texts of any bytes. The writer must refuse it exactly when a text is not
// valid UTF-8 or a value nests deeper than the reader follows; otherwise
// its bytes must read back to the same save.
//
// With QV7_FUZZ_SEEDS=<dir> set, writes a few saves and trees there as the
// seed corpus before fuzzing starts.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/text.h"
#include "fuzz_seeds.h"
#include "fuzz_values.h"
#include "world/save/save_format.h"

using namespace qv7;

namespace {

constexpr std::uint8_t kSlotFileMode = 'Q';
constexpr std::size_t kMaxTreeList = 4;
constexpr std::size_t kMaxTreeRecords = 3;

world::SavedValue saved(world::SavedValue::Payload payload) { return {std::move(payload)}; }

// Builds a save from fuzz bytes, noting what should make the writer refuse
// it and whether a float is NaN (which a save's equality cannot see as
// equal to itself).
class SaveTreeBuilder {
 public:
  explicit SaveTreeBuilder(fuzzing::InputReader& in) : in_(in) {}

  world::SaveGame save() {
    world::SaveGame s;
    s.map_name = text();
    s.clock = f32();
    s.spawn_counter = in_.raw<std::uint32_t>();
    s.player_name = text();
    s.world_info_values = list(1);
    for (std::size_t n = in_.byte() % (kMaxTreeRecords + 1); n > 0; --n) s.actors.push_back(actor());
    for (std::size_t n = in_.byte() % (kMaxTreeRecords + 1); n > 0; --n) {
      world::SavedObject object;
      object.class_name = text();
      object.values = list(1);
      s.objects.push_back(std::move(object));
    }
    return s;
  }

  bool refusable() const { return invalid_text || too_deep; }
  bool invalid_text = false;
  bool too_deep = false;
  bool has_nan = false;

 private:
  std::string text() {
    std::string t = in_.text();
    if (!core::is_valid_utf8(t)) invalid_text = true;
    return t;
  }
  float f32() {
    const float f = in_.raw<float>();
    if (std::isnan(f)) has_nan = true;
    return f;
  }
  bool flag() { return (in_.byte() & 1) != 0; }

  world::SavedObjectRef ref() {
    switch (in_.byte() % (world::kSavedRefKindMax + 1)) {
      case 0: return world::SavedObjectRef::none();
      case 1: return world::SavedObjectRef::actor(text());
      case 2: {
        std::string package = text();
        return world::SavedObjectRef::package(std::move(package), in_.raw<std::uint32_t>());
      }
      case 3: return world::SavedObjectRef::unsaveable();
      default: return world::SavedObjectRef::saved(in_.raw<std::uint32_t>());
    }
  }

  // `level` as the writer counts it: 1 for a value directly in a saved list.
  world::SavedValue value(int level) {
    if (level > world::kMaxSavedValueNesting) too_deep = true;
    switch (in_.byte() % (world::kSavedValueTagMax + 1)) {
      case 0: return saved(std::monostate{});
      case 1: return saved(in_.byte());
      case 2: return saved(in_.raw<std::int32_t>());
      case 3: return saved(flag());
      case 4: return saved(f32());
      case 5: return saved(world::SavedName{text()});
      case 6: return saved(text());
      case 7: return saved(ref());
      case 8: return saved(world::SavedStruct{list(level + 1)});
      case 9: return saved(world::SavedArray{list(level + 1)});
      default: {
        world::SavedObjectRef object = ref();
        return saved(world::SavedDelegate{std::move(object), text()});
      }
    }
  }

  // Deeper than one level past the limit proves nothing more.
  world::SavedValueList list(int level) {
    world::SavedValueList values;
    if (level > world::kMaxSavedValueNesting + 1) return values;
    for (std::size_t n = in_.byte() % (kMaxTreeList + 1); n > 0; --n) values.push_back(value(level));
    return values;
  }

  world::SavedActor actor() {
    world::SavedActor a;
    a.name = text();
    a.class_name = text();
    a.values = list(1);
    if (flag()) a.state = text();
    if (flag()) {
      std::string entry = text();
      a.state_code = world::SavedStateCode{std::move(entry), in_.raw<std::uint32_t>()};
    }
    if (flag()) a.sleep = f32();
    if (flag()) {
      const float rate = f32();
      const float left = f32();
      a.timer = world::Timer{rate, left, flag()};
    }
    if (flag()) {
      std::string sequence = text();
      const float frame = f32();
      const float rate = f32();
      a.anim = world::SavedAnim{std::move(sequence), frame, rate, flag()};
    }
    return a;
  }

  fuzzing::InputReader& in_;
};

std::vector<world::SaveGame> seed_saves() {
  world::SaveGame empty;
  world::SaveGame full;
  full.map_name = "Map";
  full.clock = 2.5f;
  full.spawn_counter = 9;
  full.player_name = "Player0";
  full.world_info_values = {saved(std::monostate{}), saved(std::uint8_t{3})};
  world::SavedActor actor;
  actor.name = "Player0";
  actor.class_name = "Pawn";
  actor.values = {
      saved(true),
      saved(std::int32_t{-4}),
      saved(0.5f),
      saved(world::SavedName{"Idle"}),
      saved(std::string("text")),
      saved(world::SavedStruct{{saved(1.0f), saved(2.0f), saved(3.0f)}}),
      saved(world::SavedArray{{saved(world::SavedObjectRef::package("Map", 4)),
                               saved(world::SavedObjectRef::saved(0)),
                               saved(world::SavedObjectRef::unsaveable())}}),
      saved(world::SavedDelegate{world::SavedObjectRef::actor("Player0"), "OnHit"}),
  };
  actor.state = "Walking";
  actor.state_code = world::SavedStateCode{"Walking", 3};
  actor.sleep = 1.0f;
  actor.timer = world::Timer{2.0f, 1.0f, true};
  actor.anim = world::SavedAnim{"Run", 3.0f, 1.0f, true};
  full.actors.push_back(actor);
  full.objects.push_back(world::SavedObject{"Action", {saved(std::int32_t{1})}});
  return {empty, full};
}

// Tree inputs: a mode byte, then a few texts and nested lists.
std::vector<std::vector<std::uint8_t>> seed_trees() {
  return {
      {0x01},
      {0x01, 3, 'M', 0xC3, 0xA9, 0, 0, 0x80, 0x3F, 1, 0, 0, 0, 1, 'P', 2, 8, 2, 6, 2, 0xC0, 0x80, 9, 1, 10,
       1, 1, 'A', 1, 'F', 1, 1, 'A', 1, 'C', 1, 5, 3, 0xEF, 0xBF, 0xBD, 1, 1, 'S'},
  };
}

void write_save_seeds() {
  const std::optional<std::filesystem::path> dir = fuzzing::seed_folder();
  if (!dir) return;
  int index = 0;
  for (const world::SaveGame& save : seed_saves()) {
    const world::SavedBytes bytes = world::serialise_save_game(save);
    if (!bytes) std::abort();
    fuzzing::write_seed(*dir, "save" + std::to_string(index++), *bytes);
  }
  index = 0;
  for (const std::vector<std::uint8_t>& tree : seed_trees()) {
    fuzzing::write_seed(*dir, "tree" + std::to_string(index++), tree);
  }
}

void check_slot_file(const std::uint8_t* data, std::size_t size) {
  const std::optional<world::SaveGame> save = world::parse_save_game({data, size});
  if (!save) return;
  // Whatever parsed nests within the limit and holds valid texts, so it can
  // be written again.
  const world::SavedBytes bytes = world::serialise_save_game(*save);
  if (!bytes) std::abort();
  const std::optional<world::SaveGame> again = world::parse_save_game(*bytes);
  if (!again) std::abort();
  const world::SavedBytes rewritten = world::serialise_save_game(*again);
  if (!rewritten || *rewritten != *bytes) std::abort();
}

void check_save_tree(const std::uint8_t* data, std::size_t size) {
  fuzzing::InputReader in(data, size);
  SaveTreeBuilder builder(in);
  const world::SaveGame save = builder.save();
  const world::SavedBytes bytes = world::serialise_save_game(save);
  if (!bytes) {
    if (!builder.refusable()) std::abort();
    // Only a nesting fault can make the reason anything but the text's.
    if (!builder.too_deep && !bytes.error().ends_with(" holds text that is not valid UTF-8")) std::abort();
    return;
  }
  if (builder.refusable()) std::abort();
  const std::optional<world::SaveGame> back = world::parse_save_game(*bytes);
  if (!back) std::abort();
  if (!builder.has_nan && !(*back == save)) std::abort();
  const world::SavedBytes rewritten = world::serialise_save_game(*back);
  if (!rewritten || *rewritten != *bytes) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  write_save_seeds();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  if (data[0] == kSlotFileMode) {
    check_slot_file(data, size);
  } else {
    check_save_tree(data + 1, size - 1);
  }
  return 0;
}
