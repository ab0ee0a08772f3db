/*
 * Tries to make the player's pawn climb, one candidate place after another. The plan is parsed
 * once, and mount_test_tick then gets the same plan on every tick: it waits until the player is
 * ready, builds the list of places, and gives each place a trial of a fixed number of ticks. A
 * trial moves the pawn there, turns it, holds the walk key and watches the pawn's state name.
 * Progress between ticks lives in the plan, as the object that does the work is built anew on each
 * call.
 */
#include "run/mount_scenario.h"

#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "core/debug_fmt.h"
#include "core/env.h"
#include "core/float_text.h"
#include "core/number_parse.h"
#include "core/switch_text.h"
#include "core/text.h"
#include "core/vec3_text.h"
#include "run/scenario_values.h"
#include "script/class_db.h"
#include "script/value_debug.h"
#include "script/value_readers.h"
#include "script/vm.h"
#include "world/collision/actor_readings.h"
#include "world/input/input_bindings.h"
#include "world/lib/name_match.h"
#include "world/lib/player.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"
#include "world/physics/movement_primitives.h"

namespace qv7::run {
namespace {

using core::Vec3;
using script::ObjId;
using script::Value;
using world::TraceHit;

// Done covers both ends of the trials, a climb seen through to its last tick and a list with no
// places left, so only the printed lines tell them apart.
constexpr std::uint32_t kExitDone = 0;
constexpr std::uint32_t kExitNoClass = 2;
constexpr std::uint32_t kExitMissing = 3;

constexpr std::uint32_t kDefaultTrial = 60;
constexpr std::uint32_t kDefaultWalk = 40;
// The pawn stands on its place, already turned, for trial ticks 0 to 4 before the key goes down.
constexpr std::uint32_t kWalkPressTick = 5;
constexpr std::uint32_t kLogTick = 30;
constexpr std::uint32_t kFineFirst = 80;
constexpr std::uint32_t kFineLast = 110;
constexpr std::uint32_t kReportEvery = 10;
constexpr std::uint32_t kReportFrom = 40;
constexpr std::uint64_t kTryLineEvery = 10;
constexpr std::size_t kListedPlaces = 40;
constexpr std::size_t kLogLines = 5;

constexpr std::string_view kMountWaitState = "PlayerWalking";
// Searched for in the lower-cased state name, so it has to be lower case itself.
constexpr std::string_view kClimbStatePart = "mount";
constexpr std::string_view kWalkKey = "W";

constexpr float kMiddleReach = 600.0f;
constexpr float kProfileRise = 120.0f;
constexpr float kProfileDrop = 80.0f;
// Thirteen samples 10 units apart reach from 0 to 120 units ahead.
constexpr int kProfileSteps = 13;
constexpr float kProfileStep = 10.0f;
constexpr float kFloorReach = 300.0f;

Vec3 place_location(const ClimbPlace& p) { return {p.x, p.y, p.z}; }

// The hit actor's index, none for level geometry.
std::optional<std::uint32_t> hit_actor(const TraceHit& hit) {
  if (hit.kind != world::kHitActor) return std::nullopt;
  return hit.actor.index;
}

// "None", or "Some((a, b))" in the diagnostic forms.
template <class B>
std::string optional_pair(const TraceHit& hit, float a, const B& b) {
  if (!hit.hit()) return "None";
  return core::debug_string(std::optional<std::pair<float, B>>(std::pair<float, B>(a, b)));
}

// The places with only place K kept, when QV7_MOUNT_ONLY names one.
void keep_only_place(std::vector<ClimbPlace>& places) {
  const std::optional<std::string> text = core::env_text(kMountOnlySwitch);
  const std::optional<std::uint64_t> only = text ? core::parse_u64(*text) : std::nullopt;
  // Without a readable number the whole list stays.
  if (!only) return;
  std::vector<ClimbPlace> kept;
  // The number counts from 0, so 1 keeps the second place. A number past the end leaves no places,
  // and the first trial tick then ends the run with "no climb in 0 tries".
  if (*only < places.size()) kept.push_back(places[*only]);
  places = std::move(kept);
}

// The scenario's work for a single tick. It keeps references to the plan and the probes, so it
// must not outlive the call that made it, and anything the next tick needs has to go into the
// plan. run_trial relies on the places set_up found and on the trial_start its caller stores.
class MountTick {
 public:
  MountTick(script::Vm& vm, MountTestPlan& plan, std::uint32_t t, std::ostream& out, const ClimbProbes& probes,
            ObjId controller, ObjId pawn)
      : vm_(vm), plan_(plan), t_(t), out_(out), probes_(probes), controller_(controller), pawn_(pawn) {}

  // Finds the places; an exit code when the target is missing.
  std::optional<std::uint32_t> set_up() {
    if (!plan_.target) return set_up_volume();
    // A name may begin with "=" too: the point form is the one that has no
    // volume number.
    if (plan_.volume_number == kMountPointForm) {
      set_up_point();
      return std::nullopt;
    }
    return set_up_named();
  }

  // Splits the ticks since trial_start into the trial n and the tick k within it. With a length of
  // 60 and a start at tick 100, tick 225 gives d 125, n 2 and k 5, the tick on which the third
  // place's walk begins.
  std::optional<std::uint32_t> run_trial() {
    const std::uint32_t length = mount_trial();
    const std::uint32_t d = t_ - plan_.trial_start;
    const std::uint64_t n = d / length;
    const std::uint32_t k = d % length;
    if (n >= plan_.places.size()) {
      out_ << fmt::format("mount: no climb in {} tries\n", plan_.places.size());
      return kExitDone;
    }
    const ClimbPlace place = plan_.places[n];
    if (k == 0) start_trial(n, place);
    // With the walk switch present, walk equals the trial length, which k never reaches, so the
    // pawn is turned on every tick and the key is not released. Otherwise the key is held from
    // tick 5 to tick 40.
    const std::uint32_t walk = core::env_present(kMountWalkSwitch) ? length : kDefaultWalk;
    // Repeated on each tick of the walk, so a heading the world tick has changed is put back to
    // the place's yaw.
    if (k < walk) turn_to(place.yaw);
    world::InputState& input = world::world_of(vm_).input;
    if (k == kWalkPressTick) world::press_key(input, kWalkKey);
    if (k == walk) world::release_key(input, kWalkKey);
    const bool fine = core::env_present(kMountFineSwitch) && k >= kFineFirst && k <= kFineLast;
    // The regular reports fall on k = 9, 19 and so on. A trial of 60 ticks prints them from the
    // first, any other length only from 49; the fine switch adds every tick from 80 to 110.
    if (fine || (k % kReportEvery == kReportEvery - 1 && (k >= kReportFrom || length == kDefaultTrial))) {
      report_pawn(k);
    }
    // In the driver's table the world tick comes after this step, so the state watched here is
    // what earlier ticks led to, not the input set just above.
    return watch_climb(n, k, length, place);
  }

 private:
  std::optional<std::uint32_t> set_up_volume() {
    const std::vector<ObjId> volumes = actors_of_class(vm_, kMountVolumeClass);
    // Volumes are numbered from 0: with 3 in the level, 2 is the last number accepted.
    if (plan_.volume_number >= volumes.size()) {
      out_ << fmt::format("mount: no volume #{} ({} in the level)\n", plan_.volume_number, volumes.size());
      return kExitMissing;
    }
    const ObjId volume = volumes[plan_.volume_number];
    const Vec3 at = world::actor_vector(vm_, volume, "Location");
    plan_.places = scan_climb_places(vm_, pawn_, volume, at, probes_);
    out_ << fmt::format("mount: starting at tick {}: volume at {}, {} places to try\n", t_, at, plan_.places.size());
    return std::nullopt;
  }

  void set_up_point() {
    // The target is the "=x,y,z" text parse_mount_test put together; the first character is
    // dropped, and a coordinate that is not there counts as 0.
    const std::vector<float> xyz = core::parse_f32_list(std::string_view(*plan_.target).substr(1), ',');
    auto coordinate = [&](std::size_t i) { return i < xyz.size() ? xyz[i] : 0.0f; };
    const Vec3 point{coordinate(0), coordinate(1), coordinate(2)};
    plan_.places = scan_climb_places(vm_, pawn_, std::nullopt, point, probes_);
    keep_only_place(plan_.places);
    out_ << fmt::format("mount: scanning around {}: {} climbable places\n", point, plan_.places.size());
    // Runs after the filter: the numbers listed are those QV7_MOUNT_ONLY takes only while it is
    // unset, since a single kept place is listed as 0.
    for (std::size_t i = 0; i < plan_.places.size() && i < kListedPlaces; ++i) {
      const ClimbPlace& p = plan_.places[i];
      out_ << fmt::format("mount: place {}: {} yaw {}\n", i, place_location(p), p.yaw);
    }
  }

  std::optional<std::uint32_t> set_up_named() {
    const std::string& name = *plan_.target;
    std::optional<ObjId> actor;
    const std::vector<ObjId> actors = world::world_of(vm_).actors;
    for (const ObjId candidate : actors) {
      // The leading dot makes the match cover the whole last part of the name, so "Wall1" does not
      // find "BigWall1". The first match in the world's actor order is taken.
      if (world::name_ends_with("." + name, vm_, candidate)) {
        actor = candidate;
        break;
      }
    }
    if (!actor) {
      out_ << fmt::format("mount: no actor named {}\n", name);
      return kExitMissing;
    }
    const Vec3 at = world::actor_vector(vm_, *actor, "Location");
    plan_.places = probe_climb_place(vm_, pawn_, at, probes_);
    keep_only_place(plan_.places);
    // A line from 600 units above the actor to 600 below, for the log only; the places to try do
    // not depend on it.
    const TraceHit middle = probes_.trace({at.x, at.y, at.z + kMiddleReach}, {at.x, at.y, at.z - kMiddleReach}, {});
    out_ << fmt::format("mount: down through the middle: {}\n", optional_pair(middle, middle.location.z, hit_actor(middle)));
    if (!plan_.places.empty()) out_ << fmt::format("mount: first standing place z {}\n", core::float_plain(plan_.places[0].z));
    out_ << fmt::format("mount: starting at tick {}: {} at {}, {} places to try\n", t_, name, at, plan_.places.size());
    return std::nullopt;
  }

  // Logs the shape of the ground in the direction the pawn will walk. Each sample is traced from
  // 120 units above the place to 80 below it, once as a bare line and once with the pawn's size,
  // so a gap too narrow for the pawn shows as a difference between the two.
  void print_profile(const ClimbPlace& place) {
    const float angle = yaw_radians(place.yaw);
    const Vec3 extent = world::collision_size(vm_, pawn_);
    for (int i = 0; i < kProfileSteps; ++i) {
      const float ahead = static_cast<float>(i) * kProfileStep;
      const float x = place.x + ahead * std::cos(angle);
      const float y = place.y + ahead * std::sin(angle);
      const Vec3 top{x, y, place.z + kProfileRise};
      const Vec3 bottom{x, y, place.z - kProfileDrop};
      const TraceHit line = probes_.trace(top, bottom, {});
      // This hit is the position of the cylinder's centre, so the height of the floor is the hit
      // less extent.z: a centre at 150 with an extent.z of 40 means a floor at 110.
      const TraceHit cylinder = probes_.trace(top, bottom, extent);
      out_ << fmt::format("mount: ahead {:3}: line top {}  cylinder floor {}\n", i * static_cast<int>(kProfileStep),
                          optional_pair(line, line.location.z, line.normal.z),
                          optional_pair(cylinder, cylinder.location.z - extent.z, cylinder.normal.z));
    }
  }

  void start_trial(std::uint64_t n, const ClimbPlace& place) {
    if (core::env_present(kMountProfileSwitch)) print_profile(place);
    // Clears the speed left over from the trial before, which would otherwise carry the pawn off
    // its new place.
    world::set_property(vm_, pawn_, "Velocity", script::vector_value({0, 0, 0}));
    (void)world::call_event(vm_, pawn_, "SetLocation", {script::vector_value(place_location(place))});
    // Only tries 0, 10, 20 and so on are announced, to keep a long list readable.
    if (n % kTryLineEvery == 0) {
      out_ << fmt::format("mount: try {}: pawn to {} facing yaw {}\n", n, place_location(place), place.yaw);
    }
  }

  // The view, the controller and the pawn all face the place's yaw.
  void turn_to(std::int32_t yaw) {
    const Value rotation = Value::rotator(0, yaw, 0);
    // Both camera rotations get the same value, so neither keeps an older heading. Without a
    // camera only the controller and the pawn are turned.
    if (const std::optional<ObjId> camera = world::actor_object(vm_, controller_, "Camera")) {
      world::set_property(vm_, *camera, "rDestRotation", rotation);
      world::set_property(vm_, *camera, "rCurrRotation", rotation);
    }
    world::set_property(vm_, controller_, "Rotation", rotation);
    world::set_property(vm_, pawn_, "Rotation", rotation);
  }

  void report_pawn(std::uint32_t k) {
    const Vec3 at = world::actor_vector(vm_, pawn_, "Location");
    const Vec3 extent = world::collision_size(vm_, pawn_);
    // Traced with the pawn's own size, so the difference in z is how far the pawn could drop: from
    // 150 with a hit at 148 it is 2.
    const TraceHit below = probes_.trace(at, {at.x, at.y, at.z - kFloorReach}, extent);
    out_ << fmt::format("mount:   floor below (distance, actor) {} cylinder {}\n",
                        optional_pair(below, at.z - below.location.z, hit_actor(below)), extent);
    out_ << fmt::format("mount:   k={} at {} rot {} accel {} phys {}\n", k, world::actor_vector(vm_, pawn_, "Location"),
                        fmt::join(integer_list(world::get_property(vm_, pawn_, "Rotation")), ","),
                        world::actor_vector(vm_, pawn_, "Acceleration"),
                        property_debug_text(vm_, pawn_, "Physics"));
  }

  // A climb does not end the run when it is first seen. Each tick in a climb state prints a line,
  // and the run ends only if the pawn is still in one on the trial's last tick, k 59 of 60. If it
  // has left that state by then, the next place gets its turn.
  std::optional<std::uint32_t> watch_climb(std::uint64_t n, std::uint32_t k, std::uint32_t length,
                                           const ClimbPlace& place) {
    const std::string state = state_name_text(vm_, pawn_);
    if (core::ascii_lower(state).find(kClimbStatePart) == std::string::npos) return std::nullopt;
    out_ << fmt::format("mount: try {} k={}: CLIMB state {}, from {} yaw {}, now at {}\n", n, k, state,
                        place_location(place), place.yaw, world::actor_vector(vm_, pawn_, "Location"));
    // The logs are printed on one tick of the trial only, and only if the pawn is climbing on it.
    if (k == kLogTick) {
      print_newest("mount: script error: {}\n", world::world_of(vm_).error_log);
      print_newest("mount: warning: {}\n", vm_.script_log);
    }
    if (k == length - 1) return kExitDone;
    return std::nullopt;
  }

  // Prints up to five lines, the newest first: a log of 3 lines gives the indexes 2, 1 and 0. The
  // size test in the loop also keeps the unsigned index from wrapping on a short or empty log.
  void print_newest(fmt::format_string<const std::string&> form, const std::vector<std::string>& log) {
    for (std::size_t i = 0; i < kLogLines && i < log.size(); ++i) out_ << fmt::format(form, log[log.size() - 1 - i]);
  }

  script::Vm& vm_;
  MountTestPlan& plan_;
  std::uint32_t t_;
  std::ostream& out_;
  const ClimbProbes& probes_;
  ObjId controller_;
  ObjId pawn_;
};

}  // namespace

// Reads one of three forms, told apart by the first character: "@" and an actor name, "=" and a
// point, or a bare volume number, each with a start tick. Text that does not fit its form gives no
// plan, and the scenario is then left out without a message.
std::optional<MountTestPlan> parse_mount_test(std::string_view text) {
  if (text.empty()) return std::nullopt;
  MountTestPlan plan;
  if (text.front() == '@') {
    const std::optional<core::AtTick> named = core::parse_value_at_tick(text.substr(1));
    if (!named) return std::nullopt;
    plan.target = std::string(named->value);
    plan.start_tick = named->tick;
    return plan;
  }
  if (text.front() == '=') {
    const std::optional<core::AtTick> point = core::parse_value_at_tick(text.substr(1));
    if (!point) return std::nullopt;
    const std::vector<float> xyz = core::parse_f32_list(point->value, ',');
    // Fewer than three numbers are refused here; any after the third are ignored.
    if (xyz.size() < 3) return std::nullopt;
    // Written back as text with its "=", the form set_up_point reads again when the scenario
    // starts.
    plan.target = fmt::format("={},{},{}", core::float_plain(xyz[0]), core::float_plain(xyz[1]),
                              core::float_plain(xyz[2]));
    plan.volume_number = kMountPointForm;
    plan.start_tick = point->tick;
    return plan;
  }
  const std::optional<core::AtTick> numbered = core::parse_value_at_tick(text);
  if (!numbered) return std::nullopt;
  const std::optional<std::uint64_t> volume = core::parse_u64(numbered->value);
  if (!volume) return std::nullopt;
  plan.volume_number = *volume;
  plan.start_tick = numbered->tick;
  return plan;
}

std::optional<MountTestPlan> mount_test_from_env() {
  const std::optional<std::string> text = core::env_text(kMountTestSwitch);
  if (!text) return std::nullopt;
  return parse_mount_test(*text);
}

std::uint32_t mount_trial() {
  // A trial of no ticks would divide by zero: 0 counts as unset.
  const std::uint32_t length = core::env_u32(kMountTrialSwitch).value_or(kDefaultTrial);
  return length == 0 ? kDefaultTrial : length;
}

// Called on every tick, and returns none for as long as the run should go on. Phase 0 waits and
// then sets up; phase 1 runs the trials.
std::optional<std::uint32_t> mount_test_tick(script::Vm& vm, MountTestPlan& plan, std::uint32_t t, std::ostream& out,
                                             const ClimbProbes& probes) {
  if (t < plan.start_tick) return std::nullopt;
  const std::optional<ObjId> pawn = world::player_pawn(vm);
  // Before the set-up a missing pawn only delays the start. Afterwards the trials are still
  // counted from t, so ticks without a pawn use up the current trial.
  if (!pawn) return std::nullopt;
  const std::optional<ObjId> controller = world::world_of(vm).player_controller;
  if (!vm.db.find_class_by_name(kMountVolumeClass)) {
    // Said in words: the exit code alone reads like a usage error.
    out << fmt::format("mount: the game has no class {}\n", kMountVolumeClass);
    return kExitNoClass;
  }
  MountTick tick(vm, plan, t, out, probes, *controller, *pawn);
  if (plan.phase == 0) {
    if (state_name_text(vm, *controller) != kMountWaitState) {
      // Puts the start off by one tick for each tick the controller is not in the waiting state: a
      // start at 50 that is not ready on tick 50 becomes 51.
      ++plan.start_tick;
      return std::nullopt;
    }
    if (const std::optional<std::uint32_t> code = tick.set_up()) return code;
    plan.phase = 1;
    // The first trial starts on this same tick: t equals trial_start, so run_trial below sees
    // trial 0 at k 0 and moves the pawn at once.
    plan.trial_start = t;
  }
  return tick.run_trial();
}

}  // namespace qv7::run
