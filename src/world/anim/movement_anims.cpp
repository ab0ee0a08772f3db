/*
 * Picks what a pawn's turning and moving channels play, and how much they should weigh, from its
 * yaw, velocity, acceleration and physics mode. For an actor that qualifies and has an animation
 * set, the update sets up its channels the first time, raises script events when posture or
 * physics changed, then fades the channels out, mixes the moving directions or turns on the spot.
 * Sequences start through play_anim; targets, rates and frames are then written straight to the
 * channels, whose weights move elsewhere. What must last from one step to the next sits in the
 * pawn's ActorAnimState. Script code runs inside the events, so state is looked up again after
 * them.
 */
#include "world/anim/movement_anims.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <string>

#include "anim/skeleton.h"
#include "core/mat4.h"
#include "script/objects.h"
#include "script/value_readers.h"
#include "script/vm.h"
#include "world/anim/anim_set_lookup.h"
#include "world/anim/anim_state.h"
#include "world/anim/anim_tick.h"
#include "world/anim/play_anim.h"
#include "world/collision/sweep_tests.h"
#include "world/level/tick_classes.h"
#include "world/lib/property_access.h"
#include "world/lib/rotator_units.h"
#include "world/lib/static_array.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"
#include "world/physics/physics_dispatch.h"

namespace qv7::world {

using script::ObjId;
using script::Value;

namespace {

constexpr std::size_t kTurnRightChannel = 2;
constexpr std::size_t kTurnLeftChannel = 3;
constexpr std::size_t kForwardChannel = 4;   // along the facing direction
constexpr std::size_t kBackwardChannel = 5;  // against it
constexpr std::size_t kSideChannel = 6;      // along the side axis
constexpr std::size_t kOtherSideChannel = 7;
// Element i of MovementAnims plays on channel kForwardChannel + i, so the four move channels must
// stay consecutive and in the order of the array.
constexpr std::uint32_t kMovementAnimCount = 4;

// A blend shorter than this would be a jump.
constexpr float kShortestBlendChange = 0.02f;
// The set-up's channels tween into their sequences over this long.
constexpr float kSetupTween = 0.1f;
// Yaw speeds are measured over at least this step, so that a tiny step
// does not make a small turn look fast.
constexpr float kShortestYawStep = 1.0f / 240.0f;
// A pawn moves at 5 units per second or more, with some acceleration.
constexpr float kMovingSpeedSquared = 25.0f;
constexpr float kMovingAccelSquared = 1e-6f;
// A strafe bias only counts for a clearly sideways move.
constexpr float kStrafeBiasSideSquared = 0.1f;
// Keeps the feet of a walking pawn moving when its WalkingPct is 0 or negative.
constexpr float kSlowestWalkingPct = 0.05f;
// BaseMovementRate is a divisor of the play rate; this floor rules out a division by 0.
constexpr float kLowestBaseMovementRate = 1.0f;
// Turning on the spot plays above this yaw speed (units per second), at
// the sequence's rate times the speed over a quarter turn per second.
constexpr float kTurnYawSpeed = 1000.0f;
constexpr float kTurnRateScale = 1.0f / 16384.0f;
// Keeps a yaw within one turn, 0 to 65535; on a negative yaw the mask wraps too, so -1 becomes
// 65535.
constexpr std::int32_t kYawLowBits = 0xFFFF;

constexpr std::array<std::size_t, 2> kTurnGroup = {kTurnRightChannel, kTurnLeftChannel};
constexpr std::array<std::size_t, 4> kMoveGroup = {kForwardChannel, kBackwardChannel, kSideChannel,
                                                   kOtherSideChannel};
// The turn group and the move group together, for the times when no locomotion should show.
constexpr std::array<std::size_t, 6> kLocomotionGroup = {kTurnRightChannel, kTurnLeftChannel, kForwardChannel,
                                                         kBackwardChannel,  kSideChannel,     kOtherSideChannel};

float pawn_number(script::Vm& vm, ObjId pawn, script::NameText name) {
  return script::arg_float(property_ref(vm, pawn, name));
}
bool pawn_truth(script::Vm& vm, ObjId pawn, script::NameText name) {
  return script::arg_bool(property_ref(vm, pawn, name));
}
script::Name pawn_name(script::Vm& vm, ObjId pawn, script::NameText name) {
  return script::arg_name(property_ref(vm, pawn, name));
}
std::int32_t pawn_yaw(script::Vm& vm, ObjId pawn) { return get_int_vector_property(vm, pawn, "Rotation").yaw; }

// The pawn's channel, made with its defaults when missing. Only valid
// until the registry next changes.
AnimChannel& locomotion_channel(script::Vm& vm, ObjId pawn, std::size_t number) {
  return *anim_state_mut(vm, pawn, number);
}

// Every channel of the group heads for weight 0; once all of them got
// there (as the last advance left them) they hold still at frame 0.
template <std::size_t N>
void fade_group_out(script::Vm& vm, ObjId pawn, const std::array<std::size_t, N>& group, float blend_rate) {
  bool all_out = true;
  for (const std::size_t number : group) {
    AnimChannel& channel = locomotion_channel(vm, pawn, number);
    channel.blend_target = 0.0f;
    channel.blend_rate = blend_rate;
    // One channel that still has weight keeps the whole group running, so the visible sequences
    // play on while they fade instead of freezing in mid-step.
    all_out = all_out && channel.blend_alpha <= 0.0f;
  }
  if (!all_out) return;
  for (const std::size_t number : group) {
    AnimChannel& channel = locomotion_channel(vm, pawn, number);
    channel.frame = 0.0f;
    channel.rate = 0.0f;
  }
}

// The sequence the set has under the name, none for "None" or a name it
// lacks.
std::optional<std::size_t> movement_sequence(script::Vm& vm, const anim::AnimSet& set, script::Name name) {
  if (name == script::kNoneName) return std::nullopt;
  return anim::find_name_ci(set, vm.db.name_text_or_bad(name));
}

// The channel's sequence when it exists and lies inside the set.
std::optional<std::size_t> sequence_in_set(script::Vm& vm, ObjId pawn, std::size_t number, const anim::AnimSet& set) {
  // Looks the state up without making a channel, unlike locomotion_channel. The index is checked
  // against the set because a channel may still hold one from a set the actor had before.
  const ActorAnimState* state = find_anim_state(world_of(vm), pawn);
  if (!state || number >= state->channels.size()) return std::nullopt;
  const std::optional<std::size_t> sequence = state->channels[number].sequence;
  if (!sequence || *sequence >= set.sequences.size()) return std::nullopt;
  return sequence;
}

// Read from the pawn's properties anew on each update, so a script that swaps its names is
// followed on the next step.
struct MovementNames {
  std::vector<script::Name> moves;  // kMovementAnimCount of them
  script::Name turn_right;
  script::Name turn_left;
};

// The channels start looping their sequences, silent and without weight;
// only the forward channel raises notifies (footsteps, say).
void set_up_locomotion(script::Vm& vm, ObjId pawn, const MovementNames& names) {
  const std::pair<std::size_t, script::Name> channels[] = {
      {kTurnRightChannel, names.turn_right}, {kTurnLeftChannel, names.turn_left},
      {kForwardChannel, names.moves[0]},     {kBackwardChannel, names.moves[1]},
      {kSideChannel, names.moves[2]},        {kOtherSideChannel, names.moves[3]},
  };
  // Every channel is touched even when its name is None or its sequence is missing, so channels 2
  // to 7 exist afterwards with weight 0. The weight fields are written after play_anim, which
  // leaves them alone.
  for (const auto& [number, name] : channels) {
    if (name != script::kNoneName) (void)play_anim(vm, pawn, name, 1.0f, kSetupTween, number, true);
    AnimChannel& channel = locomotion_channel(vm, pawn, number);
    channel.blend_alpha = 0.0f;
    channel.blend_target = 0.0f;
    channel.keep_blend = true;
    channel.notify_disabled = number != kForwardChannel;
  }
  ActorAnimState& state = world_of(vm).anim.states[pawn];
  state.last_yaw = static_cast<float>(pawn_yaw(vm, pawn));
  // Recording the present mode means that the event check right after the set-up sees no change of
  // physics. Crouching and walking are not recorded here, so they can still raise ChangeAnimation
  // in that first check.
  state.last_physics = physics_mode(vm, pawn);
  state.movement_ready = true;
  state.last_walking_physics = state.last_physics == kPhysWalking;
}

// The events of a change of posture or physics mode, and the bookkeeping
// that notices the next one.
void raise_locomotion_events(script::Vm& vm, ObjId pawn, std::uint8_t physics, bool crouched, bool walking,
                             core::Vec3 velocity) {
  const ActorAnimState& before = world_of(vm).anim.states[pawn];
  // Copied out before any event runs, since script code may change the registry that the reference
  // points into.
  const std::uint8_t last_physics = before.last_physics;
  const bool was_walking_physics = before.last_walking_physics;
  if (crouched != before.last_crouched || walking != before.last_walking) (void)call_event(vm, pawn, "ChangeAnimation");
  // Taking off counts as a jump only from walking and with upward speed: a velocity.z of 300 after
  // walking raises PlayJump, while stepping off a ledge with velocity.z at 0 or below raises
  // PlayFalling.
  if (physics == kPhysFalling && last_physics != kPhysFalling) {
    (void)call_event(vm, pawn,
                     velocity.z > 0.0f && was_walking_physics ? script::NameText("PlayJump")
                                                              : script::NameText("PlayFalling"));
  } else if (last_physics == kPhysFalling && physics != kPhysFalling) {
    // The landing event gets the vertical speed read before any event of this step, and comes
    // before ChangeAnimation. Leaving a fall for another mode, swimming for instance, raises
    // ChangeAnimation alone.
    if (physics == kPhysWalking) (void)call_event(vm, pawn, "PlayLandingAnimation", {Value::of_float(velocity.z)});
    (void)call_event(vm, pawn, "ChangeAnimation");
  } else if (physics != last_physics) {
    (void)call_event(vm, pawn, "ChangeAnimation");
  }
  // Stores the values this step was judged by, not what the events may have set meanwhile, so a
  // change made by a script is noticed on the next step.
  ActorAnimState& after = world_of(vm).anim.states[pawn];
  after.last_physics = physics;
  after.last_walking_physics = physics == kPhysWalking;
  after.last_crouched = crouched;
  after.last_walking = walking;
}

void animate_moving(script::Vm& vm, ObjId pawn, const anim::AnimSet& set, const MovementNames& names,
                    core::Vec3 acceleration, bool walking, float blend_rate, float blend_time) {
  fade_group_out(vm, pawn, kTurnGroup, blend_rate);
  // Lets animate_standing notice the first step after the pawn stops.
  world_of(vm).anim.states[pawn].was_moving = true;

  const float theta = static_cast<float>(pawn_yaw(vm, pawn)) * core::kRadiansPerRotatorUnit;
  const core::Vec3 facing{std::cos(theta), std::sin(theta), 0.0f};
  // A quarter turn from the facing direction in the ground plane: at yaw 0 the pawn faces (1, 0,
  // 0) and this axis is (0, -1, 0).
  const core::Vec3 side_axis = normalize_or_zero({std::sin(theta), -std::cos(theta), 0.0f});
  // The direction comes from the acceleration, not the velocity, so the animation follows where
  // the pawn is trying to go even while it still slides another way.
  const core::Vec3 heading = normalize_or_zero(acceleration);
  const float fwd = core::vec_dot(facing, heading);
  const float side = core::vec_dot(side_axis, heading);

  // Squaring gives the sideways share of the heading whatever its sign. The bias then moves it
  // towards 1: at 45 degrees the share is 0.5, and a bias of 0.4 makes it 0.5 + 0.5 * 0.4 = 0.7. A
  // purely sideways move has no forward part and takes no bias.
  float side_weight = side * side;
  if (fwd != 0.0f && side * side > kStrafeBiasSideSquared) {
    const float bias = pawn_number(vm, pawn,
                                   fwd > 0.0f ? script::NameText("ForwardStrafeBias") : script::NameText("BackwardStrafeBias"));
    side_weight = side * side + (1.0f - side * side) * bias;
  }
  side_weight = std::min(side_weight, 1.0f);
  // The forward or backward channel gets full weight for any part along the facing direction; how
  // much the sideways sequence shows is left to side_weight.
  const float forward_weight = fwd != 0.0f ? 1.0f : 0.0f;
  // One channel of each opposite pair is chosen and the other heads for 0, so forward and backward
  // are never both raised.
  const std::size_t cf = fwd >= 0.0f ? kForwardChannel : kBackwardChannel;
  const std::size_t cf_other = cf == kForwardChannel ? kBackwardChannel : kForwardChannel;
  const std::size_t cs = side >= 0.0f ? kSideChannel : kOtherSideChannel;
  const std::size_t cs_other = cs == kSideChannel ? kOtherSideChannel : kSideChannel;

  for (std::uint32_t i = 0; i < kMovementAnimCount; ++i) {
    const std::size_t number = kForwardChannel + i;
    const std::optional<std::size_t> wanted = movement_sequence(vm, set, names.moves[i]);
    // Only a changed sequence is started again; starting one on each step would put it back to
    // frame 0. This comes before the rates are read below, so that they belong to the new
    // sequences.
    if (wanted && sequence_in_set(vm, pawn, number, set) != wanted) {
      (void)play_anim(vm, pawn, names.moves[i], 1.0f, blend_time, number, true);
    }
  }

  float speed = pawn_number(vm, pawn, "GroundSpeed");
  if (walking) speed *= std::max(pawn_number(vm, pawn, "WalkingPct"), kSlowestWalkingPct);
  const float base = std::max(pawn_number(vm, pawn, "BaseMovementRate"), kLowestBaseMovementRate);
  const World& world = world_of(vm);
  float sum = 0.0f;
  int count = 0;
  if (fwd != 0.0f) {
    sum += channel_sequence_rate(set.sequences, world, pawn, cf);
    ++count;
  }
  if (side != 0.0f) {
    sum += channel_sequence_rate(set.sequences, world, pawn, cs);
    ++count;
  }
  // Scales the mean rate of the chosen sequences by the pawn's speed over the speed they were made
  // for. With GroundSpeed 440, WalkingPct 0.5, BaseMovementRate 220 and sequence rates of 30 and
  // 20, a walking pawn gets 220 / 220 * 50 / 2 = 25. A heading with no part on either axis leaves
  // count at 0, and the rate too.
  const float movement_rate = count == 0 ? 0.0f : speed / base * sum / static_cast<float>(count);

  const std::pair<std::size_t, float> targets[] = {{cf, forward_weight}, {cf_other, 0.0f}, {cs, side_weight}, {cs_other, 0.0f}};
  for (const auto& [number, target] : targets) {
    AnimChannel& channel = locomotion_channel(vm, pawn, number);
    channel.blend_target = target;
    channel.blend_rate = blend_rate;
  }

  // The other directions follow the forward channel's phase, so that feet
  // land together whatever the mix.
  float phase = 0.0f;
  // The forward channel leads even when the pawn moves another way and its weight is 0, which is
  // why all four channels are kept playing at one rate below.
  if (const std::optional<std::size_t> lead = sequence_in_set(vm, pawn, kForwardChannel, set)) {
    phase = locomotion_channel(vm, pawn, kForwardChannel).frame / static_cast<float>(set.sequences[*lead].frames);
  }
  for (const std::size_t number : kMoveGroup) {
    const std::optional<std::size_t> sequence = sequence_in_set(vm, pawn, number, set);
    AnimChannel& channel = locomotion_channel(vm, pawn, number);
    channel.rate = movement_rate;
    channel.playing = true;
    if (number != kForwardChannel && sequence) {
      // The phase is a fraction of the sequence, so lengths may differ: frame 15 of 30 on the
      // forward channel puts a sequence of 20 frames at frame 10.
      channel.frame = phase * static_cast<float>(set.sequences[*sequence].frames);
    }
  }
}

void animate_standing(script::Vm& vm, ObjId pawn, const anim::AnimSet& set, const MovementNames& names,
                      std::uint8_t physics, float blend_rate, float yaw_step) {
  // ChangeAnimation is raised once for each stop, as the flag is cleared before the script runs.
  if (world_of(vm).anim.states[pawn].was_moving) {
    world_of(vm).anim.states[pawn].was_moving = false;
    (void)call_event(vm, pawn, "ChangeAnimation");
  }
  fade_group_out(vm, pawn, kMoveGroup, blend_rate);

  // The yaw is compared on the circle: a step across 0 is a small turn.
  const auto yaw16 = static_cast<float>(pawn_yaw(vm, pawn) & kYawLowBits);
  ActorAnimState& state = world_of(vm).anim.states[pawn];
  // With yaws kept to one turn, going from 65500 to 20 gives -65480, and adding a full turn makes
  // it the 56 units really turned.
  float delta = yaw16 - state.last_yaw;
  constexpr auto half_turn = static_cast<float>(kHalfTurn);
  constexpr auto full_turn = static_cast<float>(kFullTurn);
  if (delta > half_turn) {
    delta -= full_turn;
  } else if (delta < -half_turn) {
    delta += full_turn;
  }
  // Stored before the physics test, so that a pawn which starts walking again is not charged with
  // the yaw it gained while standing in another mode.
  state.last_yaw = yaw16;
  if (physics != kPhysWalking && physics != kPhysSwimming) return;

  const float yaw_speed = delta / yaw_step;
  const struct {
    std::size_t number;
    script::Name name;
    bool turning;
  } turns[] = {{kTurnRightChannel, names.turn_right, yaw_speed > kTurnYawSpeed},
               {kTurnLeftChannel, names.turn_left, yaw_speed < -kTurnYawSpeed}};
  for (const auto& turn : turns) {
    if (turn.name != script::kNoneName && turn.turning) {
      const std::optional<std::size_t> wanted = movement_sequence(vm, set, turn.name);
      const ActorAnimState* now = find_anim_state(world_of(vm), pawn);
      // Compared field by field: GCC 12 takes an optional made by a
      // conditional expression for uninitialised once this is inlined.
      const bool has_channel = now && turn.number < now->channels.size();
      // A pawn without the channel plays nothing there, which matches only when nothing is wanted.
      const bool same = has_channel ? wanted == now->channels[turn.number].sequence : !wanted.has_value();
      // No tween is asked for, since the channel comes in through its rising weight.
      if (!same) (void)play_anim(vm, pawn, turn.name, 1.0f, 0.0f, turn.number, true);
      const float sequence_rate = channel_sequence_rate(set.sequences, world_of(vm), pawn, turn.number);
      AnimChannel& channel = locomotion_channel(vm, pawn, turn.number);
      channel.blend_target = 1.0f;
      channel.blend_rate = blend_rate;
      // Replaces the rate that play_anim set, so the feet keep up with the turn: at 8192 units per
      // second the sequence runs at half its own rate.
      channel.rate = sequence_rate * std::fabs(yaw_speed) * kTurnRateScale;
      channel.playing = true;
    } else {
      AnimChannel& channel = locomotion_channel(vm, pawn, turn.number);
      channel.blend_target = 0.0f;
      channel.blend_rate = blend_rate;
      // The sequence runs on until it has faded out, then waits at frame 0, where the next turn in
      // this direction picks it up.
      if (channel.blend_alpha <= 0.0f) {
        channel.frame = 0.0f;
        channel.rate = 0.0f;
      }
    }
  }
}

// Whether the engine chooses this actor's locomotion. `world` is the
// attached World, fetched afresh by the caller after any script code.
bool drives_locomotion(script::Vm& vm, const World& world, ObjId actor) {
  const script::ScriptObject& object = vm.db.objects.at(actor);
  if (!object.class_entry || object.destroyed) return false;
  // The class is asked first, so the two flags are read only from pawns.
  if (!class_question(vm, world, &World::pawn_class_cache, *object.class_entry, kPawnClassName)) return false;
  return pawn_truth(vm, actor, "bPhysicsAnimUpdate") && !pawn_truth(vm, actor, "bTearOff");
}

void update_pawn_locomotion(script::Vm& vm, ObjId pawn, anim::SharedAnimSet set, float yaw_step) {
  const float blend_time = std::max(pawn_number(vm, pawn, "BlendChangeTime"), kShortestBlendChange);
  // Weight per second: a BlendChangeTime of 0.25 gives 4, and the floor on the time keeps this at
  // 50 or less.
  const float blend_rate = 1.0f / blend_time;
  const MovementNames names{collect_movement_anims(vm, pawn, 0, kMovementAnimCount),
                            pawn_name(vm, pawn, "TurnRightAnim"), pawn_name(vm, pawn, "TurnLeftAnim")};
  // Must come before the events, which compare against the state recorded by the set-up.
  if (!world_of(vm).anim.states[pawn].movement_ready) set_up_locomotion(vm, pawn, names);

  const std::uint8_t physics = physics_mode(vm, pawn);
  const bool walking = pawn_truth(vm, pawn, "bIsWalking");
  const core::Vec3 velocity = get_float_vector_property(vm, pawn, "Velocity");
  raise_locomotion_events(vm, pawn, physics, pawn_truth(vm, pawn, "bIsCrouched"), walking, velocity);
  // The events may have linked another mesh or animation.
  set = actor_anim_data(vm, pawn);
  if (!set) return;

  // Falling, or a blend start that lies in the future, leaves the body to the other channels.
  // was_moving is not touched, so a pawn that stops during this time still gets its
  // ChangeAnimation once it stands.
  if (physics == kPhysFalling || pawn_number(vm, pawn, "MovementBlendStartTime") > world_of(vm).clock) {
    fade_group_out(vm, pawn, kLocomotionGroup, blend_rate);
    return;
  }
  const core::Vec3 acceleration =
      get_float_vector_property(vm, pawn, "Acceleration") + get_float_vector_property(vm, pawn, "ConstantAcceleration");
  // Only horizontal speed counts, and both tests must hold: a pawn pushed along or sliding to a
  // stop without acceleration is animated as standing.
  const bool moving = velocity.x * velocity.x + velocity.y * velocity.y >= kMovingSpeedSquared &&
                      core::vec_dot(acceleration, acceleration) > kMovingAccelSquared;
  if (moving) {
    animate_moving(vm, pawn, *set, names, acceleration, walking, blend_rate, blend_time);
  } else {
    animate_standing(vm, pawn, *set, names, physics, blend_rate, yaw_step);
  }
}

}  // namespace

std::vector<script::Name> collect_movement_anims(script::Vm& vm, ObjId actor, std::uint32_t start, std::uint32_t end) {
  std::vector<script::Name> names;
  const StaticArraySlot array = find_static_array(vm, actor, "MovementAnims");
  for (std::uint32_t i = start; i < end; ++i) {
    // One name is added for each index, None included, so the result always has end - start names
    // and callers may index it without a check; an empty range gives an empty list.
    names.push_back(script::arg_name(static_array_element(vm, actor, array, i)));
  }
  return names;
}

void update_pawn_movement_anims(script::Vm& vm, float seconds) {
  (void)world_of(vm);
  const std::optional<script::EntryIndex> pawn_class = vm.db.find_class_by_name("Pawn");
  if (!pawn_class) return;
  // A turn of 4 units in a step of 0.001 seconds would read as 4000 units per second; over 1/240
  // second it is 960, below the turning threshold.
  const float yaw_step = std::max(seconds, kShortestYawStep);
  // A copy, because the events raised in the loop may spawn or remove actors and so change the
  // World's list.
  const std::vector<ObjId> actors = world_of(vm).actors;
  const World* world = &world_of(vm);
  for (const ObjId actor : actors) {
    if (!drives_locomotion(vm, *world, actor)) continue;
    anim::SharedAnimSet set = actor_anim_data(vm, actor);
    if (set) update_pawn_locomotion(vm, actor, std::move(set), yaw_step);
    world = &world_of(vm);
  }
}

}  // namespace qv7::world
