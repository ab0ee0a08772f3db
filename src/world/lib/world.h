#pragma once
// World: the state of the one running level. The level's actors, the
// script-facing singletons, the side tables the engine keeps beside the
// script objects, the collision world, the 2D draw list, the sound queue,
// the error log, the configuration and the memo tables of the hot paths.
//
// Actor state proper (location, rotation, flags...) is not here: it lives in
// the actors' script objects and is reached through world/lib/property_access.h.
//
// The Vm owns the World in its host slot (world/lib/world_access.h). Never
// keep a reference into the World, or into one of its containers, across a
// call into script code: events re-enter natives that grow and shrink these
// tables, and travel replaces the World itself. Fetch it again with
// `world_of` after every such call.
//
// Each sub-system's record lives in that sub-system's own header.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/fast_hash.h"
#include "core/game_config.h"
#include "core/paged_map.h"
#include "package/package.h"
#include "script/ids.h"
#include "script/property_type.h"
#include "world/actors/collision_name_ids.h"
#include "world/actors/touch_state.h"
#include "world/anim/anim_registry.h"
#include "world/canvas/tile_command.h"
#include "world/collision/collision_world.h"
#include "world/fonts/font_glyphs.h"
#include "world/input/input_state.h"
#include "world/lib/audio_state.h"
#include "world/lib/query_grid.h"
#include "world/lib/tick_profile.h"
#include "world/lib/timer.h"
#include "world/lib/travel_state.h"
#include "world/nav/move_state.h"
#include "world/nav/path_graph.h"
#include "world/particles/emitter_instance.h"
#include "world/physics/ledge_glide.h"
#include "world/physics/pending_mount.h"
#include "world/physics/volume_shapes.h"
#include "world/save/save_error.h"

namespace qv7::world {

template <class T>
using ObjectMap = std::unordered_map<script::ObjId, T, script::IdHash>;
using ObjectSet = std::unordered_set<script::ObjId, script::IdHash>;
// A memo of one yes-or-no question per class, read for every actor every tick.
using ClassAnswers = core::PagedMap<script::EntryIndex, bool>;

// A new World has every list, map and set empty, every optional absent, the
// counters and the clock at zero and every flag false; the level load fills
// in the rest.
// Moved and destroyed out of line (world.cpp), so that the files that
// include this header do not each compile the code for every field.
struct World {
  World() = default;
  ~World();
  World(World&&);
  World& operator=(World&&);
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // Owning fields.
  package::SharedPackage map_package;
  std::vector<script::ObjId> actors;  // every live actor, in spawn order
  core::PagedMap<script::ObjId, Timer> timers;  // read for every ticked actor
  ObjectMap<float> opacity;  // the last SetOpacity of each actor; nothing draws with it yet
  std::optional<QueryGrid> query_grid;
  // Script errors of the events and functions the engine called; at most
  // kErrorLogCap lines (append through append_error_log).
  std::vector<std::string> error_log;
  core::GameConfig config;
  InputState input;
  CollisionWorld collision;
  TouchState touch;
  AnimRegistry anim;
  std::shared_ptr<const PathGraph> nav_graph;  // null until built
  ObjectMap<MoveState> move_states;
  std::vector<TileCommand> tiles;  // this frame's 2D draw list
  // The tiles refused since the list was last emptied, past its bound
  // (kMaxFrameTiles, world/canvas/tile_list.h); after a HUD pass, the pass's.
  std::uint64_t tiles_dropped = 0;
  // Fonts: every glyph table looked up (null for fonts that give none), the
  // TrueType fonts made at run time, the pixels of the textures made at run
  // time, and every TrueType load answer, failures included.
  ObjectMap<std::shared_ptr<const FontGlyphs>> font_glyphs;
  ObjectMap<std::shared_ptr<const NativeFont>> native_fonts;
  ObjectMap<RuntimeTexture> runtime_textures;
  std::unordered_map<FontLoadKey, FontLoad, FontLoadKeyHash> font_loads;
  // The options of the URL the level was entered with (empty after a fresh load).
  std::string entry_options;
  AudioState audio;
  std::vector<script::ObjId> movie_ended;  // movies that still owe MovieEnded
  std::unordered_map<EmitterKey, EmitterInstance, EmitterKeyHash> emitters;
  ObjectSet emitter_seen;
  ParticleCuts particle_cuts;
  ObjectMap<float> line_fill_timers;
  ClassAnswers controller_class_cache;
  std::optional<std::string> pending_travel;               // URL of a level change asked for
  bool exit_requested = false;  // the console's EXIT or QUIT: a live run ends, headless runs go on
  std::optional<std::vector<PhysicsVolumeShape>> volumes;  // collected on first use
  TravelState travel_state;  // the players this level was entered with
  ClassAnswers static_class_cache;
  core::PagedMap<script::EntryIndex, VolumeClassRecord> volume_class_cache;
  core::PagedMap<script::ObjId, PawnVolumeRecord> pawn_volume_cache;  // each pawn's last volume update
  ClassAnswers special_class_cache;
  ObjectMap<float> trade_waits;     // seconds waited in the vendor trade hook
  ObjectMap<float> throttle_carry;  // time skipped by the far throttle
  ObjectSet base_targets;           // every object that is some actor's Base
  TickProfile tick_profile;
  ClassAnswers shadow_class_cache;
  // Whether the class is, or descends from, Pawn; HopletDigableObject.
  ClassAnswers pawn_class_cache;
  ClassAnswers digable_class_cache;
  ClassProfile class_profile;
  // Actors whose destruction is under way: their Destroyed event is
  // running, so a nested destroy_actor of one of them is already done.
  ObjectSet destroying;
  // Actors destroyed since the latest tick began, whose values are released
  // when the next one begins (release_destroyed_actors).
  std::vector<script::ObjId> destroyed_unreleased;
  // The save slots written so far in the run, carried across travel
  // (claim_save_slot, world/save/save_slots.h).
  std::unordered_set<std::int32_t> save_slots_written;
  // Why the save queue's latest save was not written; none after one that
  // was (process_save_queue, world/save/save_flow.h).
  std::optional<SaveError> queued_save_failure;

  // Plain fields.
  std::optional<CollisionNameIds> collision_name_ids;
  ResolvedActorSlots resolved_actor_slots;
  std::optional<script::ObjId> level_info;
  std::optional<script::ObjId> game;
  std::optional<script::ObjId> player_controller;
  std::optional<script::ObjId> interaction_master;
  std::optional<script::ObjId> gui_controller;
  std::optional<script::ObjId> world_info;  // kept across travel
  std::optional<script::ObjId> canvas;
  std::optional<float> fly_saved_air_speed;  // the runner's flying switch
  PendingMount pending_mount;                // state kMountNone until a climb is accepted
  LedgeGlide ledge_glide;                    // inactive until a climb ends away from its top
  std::uint64_t frame_count = 0;
  // Tests set it to have every class question and slot set that the tick
  // keeps for later ticks answered afresh instead, to show the kept answers
  // change nothing.
  bool fresh_answers = false;
  std::uint64_t spawn_counter = 0;
  float clock = 0.0f;                  // game time, seconds
  script::EntryIndex actor_class = 0;  // the class "Actor"
  bool save_request_seen = false;
  bool loaded_from_save = false;
  bool base_targets_built = false;
  bool baked_sync_done = false;
};

}  // namespace qv7::world
