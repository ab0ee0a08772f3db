#pragma once
// The thirty animation natives of class Actor: what the game's script sees
// of animation. They start, loop, tween, stop and wait for sequences on
// numbered channels, ask what a channel plays, move and blend channels,
// turn and read bones, hang actors on bones, relink meshes and animations
// and add notifies.
//
// Shared conventions. Arguments are read by position and never beyond the
// list: a name from a Name value (anything else is "None"), an integer or a
// number with the script's readers, a channel as the integer reading with
// negative numbers taken as 0. A native called without an object, or on an
// actor without the state, channel, animation set or sequence it needs, or
// with fewer arguments than its required leading ones, answers its neutral
// result (false, Empty, "None", 0) and changes nothing; a channel number of
// kMaxAnimChannels or more creates nothing. None of them raises a script
// error, except that without a World each fails its call with "no world
// loaded". A channel whose sequence lies outside the actor's current set
// (the set changed under it) reads as a channel without a sequence.

#include <span>
#include <string_view>

#include "world/natives/native_support.h"

namespace qv7::world {

// Playing and querying.
// PlayAnim / LoopAnim(sequence, rate, tween time, channel): the sequence
// started once or looping; rate 1.0 when absent or Empty, tween time raised
// to at least 0 (NaN gives 0). Bool: whether it started.
QV7_WORLD_NATIVE(native_play_anim);
QV7_WORLD_NATIVE(native_loop_anim);
// TweenAnim(sequence, tween time, channel): tweens into the sequence's first
// frame and ends when the tween completes (after at least 0.0001 s).
QV7_WORLD_NATIVE(native_tween_anim);
// FinishAnim(channel), latent: the caller waits (the named wait "anim")
// until the channel's sequence ends, watching its own channel, or its
// pawn's when it has no animation state. The channel stops looping. A
// channel that is not playing makes no wait.
QV7_WORLD_NATIVE(native_finish_anim);
// IsAnimating(channel): the channel's playing flag.
QV7_WORLD_NATIVE(native_is_animating);
// StopAnimating(): every channel stops advancing; nothing else changes and
// FinishAnim waits stay.
QV7_WORLD_NATIVE(native_stop_animating);
// HasAnim(sequence): whether the actor's set has it (any letter case).
QV7_WORLD_NATIVE(native_has_anim);
// GetAnimParams(channel, out sequence, out frame, out rate): with four
// arguments or more and a sequence on the channel, its name, frame and rate
// each divided by the frame count (1 below two frames).
QV7_WORLD_NATIVE(native_get_anim_params);
// GetAnimSequence(channel): the sequence's Name, "None" without one.
QV7_WORLD_NATIVE(native_get_anim_sequence);
// GetAnimRate(channel): the script's rate while the channel plays, else 0.
QV7_WORLD_NATIVE(native_get_anim_rate);
// GetAnimTime(channel): the frame as a fraction of the sequence, in [0, 1].
QV7_WORLD_NATIVE(native_get_anim_time);
// GetAnimFrame(channel): the raw frame; needs no animation set.
QV7_WORLD_NATIVE(native_get_anim_frame);
// GetAnimNumFrames(sequence): its frame count, 0 without it.
QV7_WORLD_NATIVE(native_get_anim_num_frames);

// Timing, blending and notification switches.
// SetAnimTime(time, channel): frame := time × frame count, not clamped.
QV7_WORLD_NATIVE(native_set_anim_time);
// SetAnimRate(rate, channel): rate := rate × the sequence's own rate; 1.0
// only when no argument at all is passed.
QV7_WORLD_NATIVE(native_set_anim_rate);
// SetAnimFrame(frame, channel, unit flag): 1 or more is a frame number
// (capped at the frame count); below 1 a fraction of the sequence, or a
// frame number when the flag reads exactly 1. No lower clamp.
QV7_WORLD_NATIVE(native_set_anim_frame);
// AnimBlendParams(stage, alpha, blend-in time, blend-out time, bone): the
// channel's weight target, rate (1 / time; at once when the time is 0 or
// less) and blend bone (a Name other than "None" in the fifth argument,
// lower-cased); the channel keeps its weights when it ends.
QV7_WORLD_NATIVE(native_anim_blend_params);
// AnimBlendToAlpha(stage, alpha, time): the same, leaving the blend bone.
QV7_WORLD_NATIVE(native_anim_blend_to_alpha);
// EnableChannelNotify(channel, switch): notifies and AnimEnd on or off.
QV7_WORLD_NATIVE(native_enable_channel_notify);
// GetNotifyChannel(): the channel whose notify was raised last, 0 before.
QV7_WORLD_NATIVE(native_get_notify_channel);

// Bones and attachment.
// AttachToBone(attachment, bone): hangs the attachment on the caller's
// bone (Base, the World's base targets, AttachmentBone as given, the
// attachment table with the lower-cased bone) and places it at once. Fails
// (false, nothing changed) for a bone the caller's mesh lacks and for an
// attachment that is the caller itself or one of the actors the caller
// hangs from, which would make it chase its own bone.
QV7_WORLD_NATIVE(native_attach_to_bone);
// DetachFromBone(attachment): takes it off whatever bone it hangs on,
// whoever calls; clears Base and AttachmentBone only when it hung on one.
QV7_WORLD_NATIVE(native_detach_from_bone);
// GetBoneCoords(bone): the bone's origin and unit axes in the world; the
// actor's own transform for a bone its pose lacks, identity axes at the
// origin without an actor or a bone argument.
QV7_WORLD_NATIVE(native_get_bone_coords);
// GetBoneRotation(bone): the bone's world rotation, (0, 0, 0) without it.
QV7_WORLD_NATIVE(native_get_bone_rotation);
// SetBoneRotation(bone, rotation, _, alpha): replaces the bone's rotation
// override; a zero rotation or an alpha of 0 or less only removes it.
QV7_WORLD_NATIVE(native_set_bone_rotation);

// Mesh and animation linking and notifies.
// LinkMesh(mesh, keep animation): sets Mesh; without the keep flag the
// actor's channels and animation set are dropped (FinishAnim waits stay).
QV7_WORLD_NATIVE(native_link_mesh);
// LinkSkelAnim(animation): the animation's set becomes the actor's; none
// clears it, so the next use resolves the set from the Mesh again.
QV7_WORLD_NATIVE(native_link_skel_anim);
// AddNotify(animation, sequence, frame, function): a notify of the set's
// sequence at the frame's fraction (clamped to [0, 1]); one within 0.0001
// for the same function is kept instead. Works without a calling object.
QV7_WORLD_NATIVE(native_add_notify);
// GetAnimObjectByName(sequence): the animation object the actor's set was
// loaded from, when the set has that sequence; None otherwise.
QV7_WORLD_NATIVE(native_get_anim_object_by_name);

// One registration: the full name and its handler.
struct AnimNativeRow {
  std::string_view name;
  script::NativeFn fn = nullptr;
};
// The thirty, in registration order; AddNotifyObj is the shared no-op.
std::span<const AnimNativeRow> anim_native_table();

// Registers the table's rows in order.
void register_anim_natives(script::Vm& vm);

}  // namespace qv7::world
