// Every registered world native, and the natives the level load registers
// beside them (sound, particles, canvas, interaction, GUI, save slots,
// persistent store, animation), called on a small world with argument
// lists decoded from the input: any length, any kind of value, any object
// of the table (destroyed ones, classes and non-actors included) or none.
// The world holds an Emitter whose sub-emitters' settings the input writes
// too. After each input's calls the animation steps of a tick run
// (channels, locomotion, attachments), then a particle tick and the
// particles' sprites, so what the calls left behind is advanced too. No
// call may fault, whatever it answers.
//
// The input is a run of calls: a row byte (which native, or one past them:
// a sub-emitter setting), a caller byte (none or one of the world's
// objects), a count byte, then the values. For a setting, the caller byte
// picks the sub-emitter, the count byte the property and the first value
// is written to it.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "fuzz_seeds.h"
#include "fuzz_values.h"
#include "script/vm.h"
#include "support/collision_geometry.h"
#include "support/particle_classes.h"
#include "support/world_kit/anim_kit.h"
#include "support/world_kit/canvas_kit.h"
#include "support/world_kit/gui_kit.h"
#include "support/world_kit/natives_kit.h"
#include "support/world_kit/particle_kit.h"
#include "world/anim/anim_tick.h"
#include "world/canvas/canvas_natives.h"
#include "world/collision/collision_world.h"
#include "world/gui/gui_natives.h"
#include "world/lib/static_array.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"
#include "world/natives/anim_natives.h"
#include "world/natives/interaction_natives.h"
#include "world/natives/particle_natives.h"
#include "world/natives/persistent_store.h"
#include "world/natives/save_slot_natives.h"
#include "world/natives/sound_natives.h"
#include "world/natives/world_natives.h"
#include "world/particles/emitter_tick.h"
#include "world/particles/particle_sprites.h"

using namespace qv7;
using fuzzing::decode_value;
using fuzzing::InputReader;

namespace {

// Natives spawn, copy and intern: a fresh world now and then keeps the
// tables small for the whole run.
constexpr int kInputsPerWorld = 256;
constexpr std::size_t kMaxCallsPerInput = 16;
constexpr std::size_t kMaxArgs = 8;

// Console commands may save games and settings: they go to a scratch folder
// of this process, never to the working folder.
const std::filesystem::path& scratch_folder() {
  static const std::filesystem::path folder = [] {
    std::filesystem::path made =
        std::filesystem::temp_directory_path() / fmt::format("qv7-fuzz-natives-{}", ::getpid());
    std::filesystem::create_directories(made);
    return made;
  }();
  return folder;
}

// The sub-emitter settings the input may write: every property of
// ParticleEmitter.
const std::vector<testing::PropertySpec>& sub_emitter_settings() {
  static const std::vector<testing::PropertySpec> settings = testing::sub_emitter_properties({}, {});
  return settings;
}
constexpr float kFuzzTick = 1.0f / 60.0f;
// The camera the sprites face.
constexpr core::Vec3 kSpriteRight{0.0f, 1.0f, 0.0f};
constexpr core::Vec3 kSpriteUp{0.0f, 0.0f, 1.0f};

struct NativesWorld {
  testing::KitWorld w;
  std::vector<script::ObjId> sub_emitters;
};

NativesWorld natives_world() {
  testing::ActorKit parts = testing::natives_kit_parts();
  testing::add_particle_kit_classes(parts);
  testing::add_sticks_package(parts.kit);
  testing::add_locomotion_properties(parts.kit, parts.pawn);
  const testing::CanvasClasses canvas_classes = testing::add_canvas_classes(parts.kit);
  testing::add_kit_fonts(parts.kit);
  testing::add_gui_classes(parts.kit, canvas_classes);
  testing::KitWorld w = testing::build_natives_world(parts);
  w.packages().root = scratch_folder();
  w.world().config.system_dir = scratch_folder();
  w.world().config.language = "int";
  w.world().collision = world::new_collision_world(
      testing::share(testing::bsp_block_grid(0, 0, 256, 2, 1, {false, true})));
  const char* classes[] = {"Thing", "Pawn", "HopletPawn", "Controller", "PlayerController", "Mover"};
  float x = 16.0f;
  for (const char* cls : classes) {
    const script::ObjId a = w.add_actor(cls, fmt::format("{}A", cls));
    testing::place_cylinder(w, a, {x, 64.0f, 64.0f}, 20.0f, 30.0f);
    x += 40.0f;
  }
  // Figures whose mesh has an animation set: a pawn whose locomotion the
  // tick chooses, and a thing.
  const script::ObjId figure = testing::add_stick_actor(w, "Pawn", "FigurePawn");
  w.set(figure, "bPhysicsAnimUpdate", script::Value::of_bool(true));
  w.set(figure, "TurnRightAnim", script::Value::of_name(w.vm().db.intern_name("Wave")));
  const world::StaticArraySlot moves = world::find_static_array(w.vm(), figure, "MovementAnims");
  world::set_static_array_element(w.vm(), figure, moves, 0, script::Value::of_name(w.vm().db.intern_name("Walk")));
  testing::add_stick_actor(w, "Thing", "FigureThing");
  // A canvas drawing with a bitmap font, so the text natives lay out glyphs.
  const script::ObjId canvas = w.add_object("Canvas", "CanvasA");
  w.set(canvas, "Font", script::Value::of_object(testing::kit_object(w, "KitFonts.Spaced")));
  w.set(canvas, "ClipX", script::Value::of_float(640.0f));
  // A controller with a page holding a button, for the GUI natives.
  const script::ObjId controller = w.add_object("GUIController", "ControllerA");
  w.world().gui_controller = controller;
  const script::ObjId page = w.add_object("GUIPage", "PageA");
  const script::ObjId button = w.add_object("GUIButton", "ButtonA");
  w.set(page, "Controls", script::Value::of_array({script::Value::of_object(button)}));
  w.set(controller, "MenuStack", script::Value::of_array({script::Value::of_object(page)}));
  std::vector<script::ObjId> subs = {testing::add_sub_emitter(w, "SpriteEmitter", "Flame"),
                                     testing::add_sub_emitter(w, "BeamEmitter", "Ray")};
  // Both spawn from the start, so every run has particles to draw.
  for (const script::ObjId sub : subs) {
    w.set(sub, "InitialParticlesPerSecond", script::Value::of_float(120.0f));
    w.set(sub, "LifetimeRange", testing::range_value(0.2f, 0.6f));
    w.set(sub, "BeamDistanceRange", testing::range_value(10.0f, 40.0f));
  }
  const script::ObjId emitter = testing::add_emitter(w, {subs[0], subs[1]}, "EmitterA");
  testing::place_cylinder(w, emitter, {x, 64.0f, 64.0f}, 20.0f, 30.0f);
  return {std::move(w), std::move(subs)};
}

// The animation steps of one tick.
void tick_animation(script::Vm& vm) {
  const std::vector<script::ObjId> actors = world::world_of(vm).actors;
  for (const script::ObjId actor : actors) {
    if (!vm.db.objects.at(actor).destroyed) world::process_anim_notifies(vm, actor, kFuzzTick);
  }
  world::update_pawn_movement_anims(vm, kFuzzTick);
  world::update_attachments(vm);
}

// The level load's natives other than the table's, after the table's rows.
constexpr script::NativeFn kLevelNatives[] = {
    world::native_play_sound,         world::native_play_owned_sound,  world::native_stop_sound,
    world::native_get_sound_duration, world::native_play_music,        world::native_stop_music,
    world::native_stop_all_music,     world::native_find_current_music, world::native_interaction_initialize,
    world::native_interaction_project, world::native_save_game_exists, world::native_delete_save_game,
    world::native_store_find_slot,    world::native_store_create_slot,  world::native_emitter_kill,
    world::native_particle_emitter_trigger, world::native_particle_emitter_spawn_particle,
    // The canvas natives but CreateNativeFont, which rasterises system fonts.
    world::native_canvas_text_size,   world::native_canvas_draw_text,  world::native_canvas_draw_text_clipped,
    world::native_canvas_draw_text_justified, world::native_canvas_draw_tile,
    world::native_canvas_draw_tile_stretched, world::native_canvas_draw_tile_scaled,
    world::native_canvas_draw_tile_justified, world::native_canvas_wrap_string_to_array,
    world::native_gui_initialize_controls, world::native_gui_get_style, world::native_gui_get_menu_font,
    world::native_gui_get_font,       world::native_gui_actual_left,   world::native_gui_actual_top,
    world::native_gui_actual_width,   world::native_gui_actual_height, world::native_gui_style_draw,
    world::native_gui_style_draw_text, world::native_gui_get_current_res,
    world::native_gui_get_main_menu_class, world::native_gui_get_language, world::native_gui_need_qnf_font,
};

std::size_t native_count() {
  return world::world_native_table().size() + std::size(kLevelNatives) + world::anim_native_table().size();
}
// The rows: every native, then the sub-emitter setting.
std::size_t row_count() { return native_count() + 1; }

void write_world_natives_seeds() {
  const auto seeds = fuzzing::seed_folder();
  if (!seeds) return;
  for (std::size_t row = 0; row < row_count(); ++row) {
    // Caller 3 (an actor), three arguments: a class object, a float, a vector.
    const std::vector<std::uint8_t> bytes = {static_cast<std::uint8_t>(row), 3, 3, 7, 0, 2,
                                             4, 0, 0, 0x80, 0x43, 8, 1, 3, 4, 0, 0, 0x80,
                                             0x3f, 1, 9, 2, 0};
    fuzzing::write_seed(*seeds, fmt::format("row{}", row), bytes);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  write_world_natives_seeds();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::optional<NativesWorld> made;
  static int inputs = 0;
  if (!made || ++inputs % kInputsPerWorld == 0) made.emplace(natives_world());
  testing::KitWorld* world = &made->w;
  script::Vm& vm = world->vm();
  const std::span<const world::WorldNativeRow> table = world::world_native_table();

  InputReader in(data, size);
  for (std::size_t call = 0; call < kMaxCallsPerInput && !in.done(); ++call) {
    const std::size_t pick_native = in.byte() % row_count();
    std::optional<script::ObjId> self;
    if (const std::uint8_t pick = in.byte(); pick != 0) {
      // The runtime only ever calls natives on objects that exist.
      self = script::ObjId{static_cast<std::uint32_t>(pick % vm.db.objects.size())};
    }
    std::vector<script::Value> args;
    const std::size_t count = in.byte() % (kMaxArgs + 1);
    for (std::size_t i = 0; i < count; ++i) args.push_back(decode_value(vm, in, 0));
    if (pick_native == native_count()) {
      const script::ObjId sub = made->sub_emitters[self.value_or(script::ObjId{}).index % made->sub_emitters.size()];
      const std::vector<testing::PropertySpec>& settings = sub_emitter_settings();
      world->set(sub, settings[count % settings.size()].name, args.empty() ? script::Value() : args[0]);
    } else if (pick_native >= table.size() + std::size(kLevelNatives)) {
      (void)world::anim_native_table()[pick_native - table.size() - std::size(kLevelNatives)].fn(vm, self, args);
    } else if (pick_native >= table.size()) {
      (void)kLevelNatives[pick_native - table.size()](vm, self, args);
    } else if (const world::WorldNativeRow& row = table[pick_native]; row.kind == world::WorldNativeKind::Iterator) {
      (void)row.iterator(vm, self, args);
    } else {
      (void)row.plain(vm, self, args);
    }
    // A travel or save asked for is left to a driver that never comes, and
    // the tiles to a frame that never draws.
    world->world().pending_travel.reset();
    world->world().tiles.clear();
  }
  tick_animation(vm);
  ++world->world().frame_count;
  world::tick_emitters(vm, kFuzzTick);
  (void)world::refresh_emitter_actors(vm);
  (void)world::collect_particle_sprites(vm, kSpriteRight, kSpriteUp);
  return 0;
}
