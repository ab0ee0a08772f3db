#pragma once
// The play command's scripted input: keys held for the whole run, Trigger
// events sent to tagged actors at chosen ticks, an actor walked toward a
// point, and after the main loop the HUD, menu and click phases. Every
// switch is read afresh where it acts; a malformed value does nothing and
// says nothing.
//
//   QV7_HOLD=w,shift             keys held from before the first tick
//   QV7_TRIGGER=Door1            Trigger before tick QV7_TRIGGER_AT (60)
//   QV7_TRIGGERS=Door1@3,Lift@3  Trigger each tag before its tick
//   QV7_WALK=Pawn0:100,200,50>400,200@5
//   QV7_SHOW_HUD, QV7_HUD_COUNTS, QV7_OPEN_MENU=<class>, QV7_CLICK=512,384;...

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "core/result.h"
#include "core/switch_text.h"
#include "view/play.h"

namespace qv7::script {
class Vm;
}

namespace qv7::view {

// Ticks run after the HUD items fade in, after a menu opens, and after each
// click.
inline constexpr uint32_t kHudPhaseTicks = 30;
inline constexpr uint32_t kMenuPhaseTicks = 10;
inline constexpr uint32_t kClickTicks = 30;
// The canvas and image size when QV7_SIZE does not give one.
inline constexpr core::ImageSize kDefaultFrameSize{1280, 720};

// `count` world ticks of kPlayTickSeconds, with no travel check.
void run_ticks(script::Vm& vm, uint32_t count);

// Sends Trigger(pawn, pawn) to every actor whose Tag is the name of `tag`
// (interned: the name table's comparison decides), in actor-list order. The
// pawn is the player controller's Pawn object, else an Object naming none.
void trigger_tag(script::Vm& vm, std::string_view tag);

// Before main-loop tick `i`: QV7_TRIGGER when `i` is the trigger tick, the
// QV7_TRIGGERS items of tick `i`, then QV7_WALK.
void run_tick_switches(script::Vm& vm, uint32_t i, uint32_t trigger_tick);

// QV7_SIZE, else kDefaultFrameSize.
core::ImageSize frame_size_from_env();

// QV7_SHOW_HUD: DoFadeIn on each HUD item (with QV7_HUD_COUNTS, a line per
// item), then kHudPhaseTicks ticks. Nothing without a player controller, a
// HUD or a HudItems array.
void hud_phase(script::Vm& vm, std::ostream& err);

// QV7_OPEN_MENU: opens that menu class, then kMenuPhaseTicks ticks.
void menu_phase(script::Vm& vm, std::ostream& err);

// QV7_CLICK: per ";" item, one HUD pass at the frame size, a click when the
// item holds two numbers, and kClickTicks ticks; the only place a pending
// travel is carried out (the map becomes the new level's, and
// `run.command.ticks` more ticks follow). A failing travel ends the command.
core::Result<void, std::string> click_phase(PlayRun& run);

// The world ticks the play command runs when no click travels: the main
// loop's, those of the phases its switches ask for (the HUD phase's even
// where the level has no HUD items) and the soak's frames. The length a
// QV7_AUDIO_OUT device or FIFO is told before the first tick.
uint64_t planned_play_ticks(const PlayCommand& command);

}  // namespace qv7::view
