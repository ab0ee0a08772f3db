#include "view/live.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/debug_fmt.h"
#include "core/env.h"
#include "core/float_text.h"
#include "core/interrupt_cleanup.h"
#include "core/number_parse.h"
#include "core/numeric.h"
#include "core/output_path.h"
#include "core/png_writer.h"
#include "core/vec3_text.h"
#include "render/readback.h"
#include "render/swapchain.h"
#include "script/objects.h"
#include "script/value_readers.h"
#include "sound/mix_file.h"
#include "sound/mix_file_path.h"
#include "sound/sound_player.h"
#include "view/live_frame.h"
#include "view/live_input.h"
#include "view/live_window.h"
#include "view/play_switches.h"
#include "world/gui/gui_mouse.h"
#include "world/level/tick_world.h"
#include "world/level/travel.h"
#include "world/lib/error_report.h"
#include "world/lib/property_access.h"
#include "world/lib/scripted_actions.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::view {
namespace {

constexpr std::string_view kFixedSwitch = "QV7_LIVE_FIXED";
constexpr std::string_view kFramesSwitch = "QV7_LIVE_FRAMES";
constexpr std::string_view kShotSwitch = "QV7_LIVE_SHOT";
constexpr std::string_view kTimesSwitch = "QV7_LIVE_TIMES";
// How long a minimised window sleeps between looks at its events.
constexpr uint32_t kMinimisedWaitMs = 100;

using Clock = std::chrono::steady_clock;

float ms_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<float, std::milli>(to - from).count();
}

// The wall clock's ticks: time since the last look goes into the debt, and
// each due tick pays kPlayTickSeconds of it.
class TickClock {
 public:
  void restart() {
    last_ = Clock::now();
    debt_ = 0.0;
  }
  uint32_t due() {
    const Clock::time_point now = Clock::now();
    debt_ += std::chrono::duration<double>(now - last_).count();
    last_ = now;
    const double step = kPlayTickSeconds;
    uint32_t ticks = 0;
    while (debt_ >= step && ticks < kMaxCatchUpTicks) {
      debt_ -= step;
      ++ticks;
    }
    // What a slow frame could not pay is forgiven: the game slows down.
    if (ticks == kMaxCatchUpTicks) debt_ = std::min(debt_, step);
    return ticks;
  }
  // Whole milliseconds until the next tick is due, at least 1.
  uint32_t ms_to_next() const {
    const double left = static_cast<double>(kPlayTickSeconds) - debt_;
    return static_cast<uint32_t>(std::clamp(left * 1000.0, 1.0, 1000.0));
  }

 private:
  Clock::time_point last_ = Clock::now();
  double debt_ = 0.0;
};

// One frame's costs, in milliseconds.
struct FrameSample {
  float total = 0.0f;
  float ticks = 0.0f;
  float actors = 0.0f;
  float overlay = 0.0f;
  float record = 0.0f;
  float present = 0.0f;
};

float percentile(std::vector<float> values, double fraction) {
  if (values.empty()) return 0.0f;
  std::sort(values.begin(), values.end());
  const auto at = static_cast<size_t>(std::ceil(fraction * static_cast<double>(values.size()))) - 1;
  return values[std::min(at, values.size() - 1)];
}

void print_times(const std::vector<FrameSample>& samples, std::ostream& err) {
  const auto column = [&](float FrameSample::*member) {
    std::vector<float> values;
    values.reserve(samples.size());
    for (const FrameSample& sample : samples) values.push_back(sample.*member);
    return values;
  };
  const auto fixed = [](float ms) { return core::float_fixed(ms, 2); };
  const std::vector<float> totals = column(&FrameSample::total);
  err << fmt::format("live times: {} frames, median {} ms, 99th percentile {} ms\n", samples.size(),
                     fixed(percentile(totals, 0.5)), fixed(percentile(totals, 0.99)));
  err << fmt::format("live times (median ms): ticks {}, actors {}, HUD and particles {}, record {}, present {}\n",
                     fixed(percentile(column(&FrameSample::ticks), 0.5)),
                     fixed(percentile(column(&FrameSample::actors), 0.5)),
                     fixed(percentile(column(&FrameSample::overlay), 0.5)),
                     fixed(percentile(column(&FrameSample::record), 0.5)),
                     fixed(percentile(column(&FrameSample::present), 0.5)));
}

std::string describe_object(script::Vm& vm, std::optional<script::ObjId> object) {
  return object ? script::object_name(vm.db, *object) : std::string("none");
}

// Why a run ended, as its report says.
enum class LiveEnd : uint8_t {
  kRunning,
  kClosed,
  kDestroyed,
  kDisplayLost,
  kGameExit,
  kFrames,
  kSeconds,
  kInterrupted
};

std::string end_text(LiveEnd end, int signal_number) {
  switch (end) {
    case LiveEnd::kClosed:
      return "the window closed";
    case LiveEnd::kDestroyed:
      return "the window destroyed";
    case LiveEnd::kDisplayLost:
      return "the display lost";
    case LiveEnd::kGameExit:
      return "the game's exit";
    case LiveEnd::kFrames:
      return "QV7_LIVE_FRAMES";
    case LiveEnd::kSeconds:
      return "its seconds";
    case LiveEnd::kInterrupted:
      return fmt::format("an interrupt ({})", core::interrupt_signal_name(signal_number));
    case LiveEnd::kRunning:
      break;
  }
  return "running";
}

// Everything a run holds between frames. The per-tick step (tick()) is the
// one place the game advances, and the place an observer of ticks hangs on.
class LiveSession {
 public:
  LiveSession(const LiveCommand& command, PlayRun& run, const ViewHooks& hooks, LiveWindow& window,
              SharedGpu gpu, render::Swapchain swapchain, bool mix_file)
      : command_(command),
        run_(run),
        hooks_(hooks),
        window_(window),
        gpu_(std::move(gpu)),
        swapchain_(std::move(swapchain)),
        frames_(std::make_unique<LiveFrames>(run, gpu_, cuts_)),
        fixed_(core::env_present(kFixedSwitch)),
        frame_limit_(core::env_u32(kFramesSwitch)),
        shot_(core::env_text(kShotSwitch)),
        timed_(core::env_present(kTimesSwitch)),
        trigger_tick_(world::trigger_tick_from_env()),
        mix_file_(mix_file) {
    asked_size_ = window.drawable_size();
    if (timed_) samples_.reserve(kMaxTimedFrames);
  }

  core::Result<void, std::string> run() {
    world::press_held_keys(run_.vm);
    open_sound();
    clock_.restart();
    {
      // Ctrl-C (or SIGTERM, SIGHUP) while the game runs ends the run as a
      // close does, its shot and mix written; every wait of a frame is
      // short, so the loop sees it within a frame. A second one ends the
      // process, and so does the first when a frame stuck in the driver
      // keeps the loop from it for core::kSecondsToStop.
      const core::InterruptsEndTheRun interrupts;
      while (end_ == LiveEnd::kRunning) {
        if (const int signal_number = core::interrupt_signal()) {
          end_ = LiveEnd::kInterrupted;
          interrupt_ = signal_number;
          break;
        }
        if (frame_limit_ && frames_presented_ >= *frame_limit_) {
          end_ = LiveEnd::kFrames;
          break;
        }
        QV7_TRY_VOID(frame());
      }
    }
    if (sound_) sound_->close();
    world::report_level_script_errors(world::world_of(run_.vm), run_.err);
    if (shot_) {
      if (std::optional<render::Swapchain::PresentedImage> image = swapchain_.presented_image()) {
        QV7_TRY_VOID(core::write_png(*shot_, image->width, image->height, image->rgba));
      } else {
        return core::Err(fmt::format("no frame was presented for {}", kShotSwitch));
      }
    }
    if (timed_) print_times(samples_, run_.err);
    return {};
  }

  void report(std::ostream& out) {
    script::Vm& vm = run_.vm;
    out << fmt::format("live: {} frames, {} ticks, {} s of game time, ended by {}\n", frames_presented_, ticks_,
                       core::float_fixed(static_cast<float>(ticks_) * kPlayTickSeconds, 2), end_text(end_, interrupt_));
    std::optional<script::ObjId> pawn;
    std::vector<int32_t> aim;
    if (const std::optional<script::ObjId> controller = world::world_of(vm).player_controller) {
      pawn = script::arg_object(world::property_ref(vm, *controller, "Pawn"));
      const script::Value& rotation = world::property_ref(vm, *controller, "Rotation");
      if (rotation.is(script::ValueTag::Struct)) {
        for (size_t i = 0; i < rotation.member_count(); ++i) aim.push_back(script::arg_int(rotation.member(i)));
      }
    }
    if (pawn) {
      const core::Vec3 at = script::arg_vector(world::property_ref(vm, *pawn, "Location"));
      out << fmt::format("live pawn: {} at {}\n", describe_object(vm, pawn), core::vec3_debug(at));
    } else {
      out << "live pawn: none\n";
    }
    out << fmt::format("live aim: {}\n", core::debug_string(aim));
    const core::Camera& camera = frames_->camera();
    out << fmt::format("live view: rotation {} at {}\n",
                       core::debug_string(std::vector<int32_t>{camera.pitch, camera.yaw, camera.roll}),
                       core::vec3_debug({camera.x, camera.y, camera.z}));
    out << fmt::format("live input: {} key events, mouse moved ({}, {})\n", input_keys_,
                       core::float_plain(static_cast<float>(mouse_x_)), core::float_plain(static_cast<float>(mouse_y_)));
    out << fmt::format("live page: {}\n", describe_object(vm, world::top_menu_page(vm)));
    out << fmt::format("live window: {}x{}, swapchain made {} times, paused {} times\n", swapchain_.width(),
                       swapchain_.height(), swapchain_.generation(), pauses_);
  }

 private:
  // The speakers, once the level is up. No device is no error: the run
  // says once that it is silent and goes on. Beside a QV7_AUDIO_OUT file
  // the queue is read, not drained, so the world runs as play runs it.
  void open_sound() {
    const sound::EventIntake intake = mix_file_ ? sound::EventIntake::Follow : sound::EventIntake::Drain;
    core::Result<sound::SoundPlayer, std::string> opened = hooks_.live_sound({.intake = intake});
    if (!opened.ok()) {
      run_.err << sound::silent_line(opened.error()) << '\n';
      return;
    }
    sound_.emplace(std::move(opened).value());
  }

  // The tick's sound commands, heard from where the window's eyes are. The
  // file's mix says the same lines, so they are said once.
  void hear_tick() {
    if (!sound_) return;
    sound_->update(run_.vm, frames_->camera());
    std::vector<std::string> lines = sound_->take_log_lines();
    if (mix_file_) return;
    for (const std::string& line : lines) run_.err << line << '\n';
  }

  // One tick of the game with the action switches of play, a level change
  // it asked for, what is heard of it, and the observer's look at it.
  core::Result<void, std::string> tick() {
    script::Vm& vm = run_.vm;
    run_tick_switches(vm, static_cast<uint32_t>(std::min<uint64_t>(ticks_, UINT32_MAX)), trigger_tick_);
    run_ticks(vm, 1);
    ++ticks_;
    if (const std::optional<std::string> url = world::take_pending_travel(vm)) {
      world::report_level_script_errors(world::world_of(vm), run_.err);
      auto travelled = world::travel_to(vm, *url);
      if (!travelled) return core::Err(travelled.error().text());
      run_.map = std::move(travelled).value();
      run_.err << fmt::format("travelled to {}\n", run_.map->name);
      window_.set_title(fmt::format("qv7 live: {}", run_.map->name));
      frames_.reset();
      frames_ = std::make_unique<LiveFrames>(run_, gpu_, cuts_);
    }
    hear_tick();
    if (hooks_.live_tick) hooks_.live_tick(LiveTick{vm, frames_->camera(), ticks_, paused_});
    if (world::world_of(vm).exit_requested) end_ = LiveEnd::kGameExit;
    if (command_.seconds && static_cast<float>(ticks_) * kPlayTickSeconds >= *command_.seconds) {
      end_ = LiveEnd::kSeconds;
    }
    return {};
  }

  core::Result<void, std::string> frame() {
    const Clock::time_point started = Clock::now();
    const LiveEvents events = pump_live_events(run_.vm, window_);
    input_keys_ += events.keys;
    mouse_x_ += events.mouse_x;
    mouse_y_ += events.mouse_y;
    if (events.quit) {
      end_ = LiveEnd::kClosed;
      return {};
    }
    if (const std::optional<std::string> warning = window_.take_window_system_warning()) {
      run_.err << "warning: " << *warning << '\n';
    }
    if (window_gone()) return {};
    const bool was_paused = paused_;
    paused_ = window_.minimised();
    if (paused_ != was_paused) {
      if (paused_) ++pauses_;
      if (sound_ && paused_) sound_->pause();
      if (sound_ && !paused_) sound_->resume();
      // The observer hears of the pause and of the way back, ticks or not.
      if (hooks_.live_tick) hooks_.live_tick(LiveTick{run_.vm, frames_->camera(), ticks_, paused_});
    }
    if (paused_) {
      // Nothing is drawn, and the game waits for the window to come back.
      wait_for_live_event(kMinimisedWaitMs);
      clock_.restart();
      return {};
    }
    // The picture follows the window: a new size makes the swapchain again.
    // The driver may settle on another size than the window's; it is asked
    // once per size the window takes, not again every frame.
    const core::ImageSize drawable = window_.drawable_size();
    if (drawable != asked_size_) {
      asked_size_ = drawable;
      if (drawable.width != swapchain_.width() || drawable.height != swapchain_.height()) {
        swapchain_.recreate(drawable.width, drawable.height);
      }
    }
    if (swapchain_.width() == 0) {
      wait_for_live_event(kMinimisedWaitMs);
      return {};
    }

    const uint32_t due = fixed_ ? 1 : clock_.due();
    if (due == 0 && shown_tick_ == ticks_ && shown_generation_ == swapchain_.generation()) {
      // The window shows this tick already: drawing it again would show the
      // same picture. Wait for the next tick (or an event) instead, so that
      // a display that does not pace its presentations costs no more than
      // one that does.
      wait_for_live_event(clock_.ms_to_next());
      return {};
    }
    for (uint32_t i = 0; i < due && end_ == LiveEnd::kRunning; ++i) QV7_TRY_VOID(tick());
    if (end_ != LiveEnd::kRunning) return {};
    const Clock::time_point ticked = Clock::now();

    const uint32_t width = swapchain_.width();
    const uint32_t height = swapchain_.height();
    const render::RenderTargetsInUse in_use = render::use_render_targets(*gpu_, width, height);
    std::vector<render::CommandBuffer> commands =
        frames_->record(width, height, in_use.targets.color_view, in_use.targets.depth_view);
    const Clock::time_point recorded = Clock::now();
    const bool shown = swapchain_.present(std::move(commands), in_use.targets.color, shot_.has_value());
    const Clock::time_point presented = Clock::now();
    if (shown) {
      if (frames_presented_ == 0) window_.set_title(fmt::format("qv7 live: {}", run_.map->name));
      ++frames_presented_;
      shown_tick_ = ticks_;
      shown_generation_ = swapchain_.generation();
    } else if (!window_gone()) {
      asked_size_ = window_.drawable_size();
      swapchain_.recreate(asked_size_.width, asked_size_.height);
    }
    if (timed_ && samples_.size() < kMaxTimedFrames) {
      const LiveFrameTimes& parts = frames_->times();
      samples_.push_back({.total = ms_between(started, presented),
                          .ticks = ms_between(started, ticked),
                          .actors = parts.actors_ms,
                          .overlay = parts.overlay_ms,
                          .record = ms_between(ticked, recorded) - parts.actors_ms - parts.overlay_ms,
                          .present = ms_between(recorded, presented)});
    }
    return {};
  }

  // A window that another program destroyed, or a display whose
  // connection broke, ends the run as a close does; so does a surface the
  // GPU lost, which is how a destroyed window shows there first.
  bool window_gone() {
    // A surface lost on the GPU's side may be the whole display: ask it.
    if (window_.display_lost() || (swapchain_.lost() && !window_.display_answers())) {
      end_ = LiveEnd::kDisplayLost;
    } else if (window_.destroyed() || swapchain_.lost()) {
      end_ = LiveEnd::kDestroyed;
    }
    return end_ != LiveEnd::kRunning;
  }

  const LiveCommand& command_;
  PlayRun& run_;
  const ViewHooks& hooks_;
  LiveWindow& window_;
  SharedGpu gpu_;
  render::Swapchain swapchain_;
  FrameCutWarnings cuts_;  // for the whole run, across travels
  std::unique_ptr<LiveFrames> frames_;
  const bool fixed_;
  const std::optional<uint32_t> frame_limit_;
  const std::optional<std::string> shot_;
  const bool timed_;
  const uint32_t trigger_tick_;
  const bool mix_file_;  // QV7_AUDIO_OUT is being written
  std::optional<sound::SoundPlayer> sound_;
  TickClock clock_;
  std::vector<FrameSample> samples_;
  uint64_t input_keys_ = 0;
  double mouse_x_ = 0.0;
  double mouse_y_ = 0.0;
  uint64_t ticks_ = 0;
  uint64_t frames_presented_ = 0;
  // The tick and the swapchain the window shows, once a frame is up.
  std::optional<uint64_t> shown_tick_;
  uint32_t shown_generation_ = 0;
  core::ImageSize asked_size_;  // the window's size the swapchain was last made for
  bool paused_ = false;
  uint64_t pauses_ = 0;
  LiveEnd end_ = LiveEnd::kRunning;
  int interrupt_ = 0;  // the signal, once one ended the run
};

core::Result<SharedGpu, std::string> open_window_gpu(const LiveWindow& window, const ViewHooks& hooks) {
  render::DeviceOptions options = hooks.live_device_options();
  options.surface_extensions = window.surface_extensions();
  if (options.surface_extensions.empty()) {
    return core::Err(std::string("live: the window system names no Vulkan surface extensions"));
  }
  options.make_surface = [&window](VkInstance instance) { return window.make_surface(instance); };
  auto gpu = render::presentable_gpu_new(options);
  if (!gpu) {
    // Only a device that presents will do; say where one can be had.
    return core::Err(fmt::format("{} (lavapipe presents to any X display, xvfb-run's included)", gpu.error()));
  }
  return std::make_shared<render::Gpu>(std::move(gpu).value());
}

}  // namespace

std::optional<float> live_seconds_argument(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  const std::optional<float> seconds = core::parse_f32(*text);
  if (!seconds || !std::isfinite(*seconds) || *seconds <= 0.0f) return std::nullopt;
  return seconds;
}

core::Result<void, std::string> run_live(const LiveCommand& command, std::ostream& out, std::ostream& err,
                                         const ViewHooks& hooks) {
  std::vector<core::NamedOutput> outputs;
  if (std::optional<std::string> shot = core::env_text(kShotSwitch)) {
    outputs.push_back({std::string(kShotSwitch), std::move(*shot)});
  }
  QV7_TRY(const std::vector<core::NamedOutput> checked, sound::check_outputs_and_mix(std::move(outputs)));
  return with_started_level(
      command.game_folder, command.map, checked, err,
      [&](package::PackageSet& packages, assets::Loader& loader, script::Vm& vm,
          package::SharedPackage map) -> core::Result<void, std::string> {
        const PlayCommand play{command.game_folder, command.map, std::string(), 0};
        PlayRun run{play, packages, loader, vm, std::move(map), err, hooks.gpu_source};
        // The title names the map once the first frame is up; until then it
        // says the level is still being made ready.
        const core::ImageSize size = frame_size_from_env();
        if (size.width < 1 || size.width > render::kMaxTextureSide || size.height < 1 ||
            size.height > render::kMaxTextureSide) {
          return core::Err(fmt::format("image size {}x{} is not supported", size.width, size.height));
        }
        QV7_TRY(LiveWindow window, LiveWindow::open(fmt::format("qv7 live: {} (loading)", run.map->name), size));
        QV7_TRY(const SharedGpu gpu, open_window_gpu(window, hooks));
        const core::ImageSize drawable = window.drawable_size();
        QV7_TRY(render::Swapchain swapchain, render::Swapchain::create(*gpu, drawable.width, drawable.height));
        // QV7_AUDIO_OUT: the mix of every tick the run makes, heard from the
        // play camera of each tick, as play writes it.
        std::optional<sound::MixFileRun> mix = sound::MixFileRun::from_env(err);
        std::optional<world::ScopedTickObserver> mixing;
        if (mix) mixing.emplace([&mix, &err](script::Vm& ticked) { mix->after_tick(ticked, err); });
        LiveSession session(command, run, hooks, window, gpu, std::move(swapchain), mix.has_value());
        core::Result<void, std::string> ran = session.run();
        if (mix) {
          mixing.reset();
          core::Result<void, std::string> written = mix->finish();
          if (ran.ok() && !written.ok()) return written;
        }
        if (!ran.ok()) return ran;
        session.report(out);
        return {};
      });
}

}  // namespace qv7::view
