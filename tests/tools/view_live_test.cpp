// qv7-view live in a real window: each test starts its own Xvfb, runs the
// command in the test's thread with the Khronos validation layer on (any
// message fails the test) and drives the window from a second thread with
// xdotool, as a user's keyboard and mouse would. Every check reads the
// report the run prints at its end, or what the per-tick observer saw.
// No run opens the machine's sound device: the in-process runs are given
// none, and the one run of the built program is told to find none.
// Without Xvfb or xdotool the tests skip.

#include <gtest/gtest.h>
#include <signal.h>

#include <SDL_mouse.h>
#include <SDL_scancode.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "live_display.h"
#include "render/gpu_fixture.h"
#include "script/objects.h"
#include "script/value_readers.h"
#include "support/demo_game.h"
#include "support/demo_game_gui.h"
#include "support/demo_game_view.h"
#include "support/scoped_env.h"
#include "support/thread_signals.h"
#include "tool_harness.h"
#include "view/live_keys.h"
#include "view/play.h"
#include "view/view_main.h"
#include "world/gui/gui_model.h"
#include "world/gui/gui_mouse.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::view {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::ToolOutcome;

constexpr std::optional<std::string> kLiveUnset = std::nullopt;
// The title the window has once its first frame is up (it says "loading"
// before), so input sent after it meets a laid-out menu and a captured
// mouse.
constexpr const char* kWindowTitle = "^qv7 live: Demo$";

// Waits for the live window, runs the xdotool command line that `commands`
// writes for it and, with `then_close`, asks the window to close (even when
// the commands failed, so the run ends either way).
enum class ThenClose : bool { no, yes };
testing::Driver drive_window(std::function<std::string(const std::string& window)> commands,
                             ThenClose then_close = ThenClose::yes) {
  return testing::Driver({[commands = std::move(commands), then_close] {
    const std::optional<std::string> window = testing::wait_for_window(kWindowTitle);
    if (!window) return false;
    const bool sent = std::system(commands(*window).c_str()) == 0;
    if (then_close == ThenClose::no) return sent;
    return testing::request_close(*window) && sent;
  }});
}
constexpr const char* kSilentLine = "sound: the run is silent (no sound device)";

// The value of the report line that starts with `prefix`, or "(missing)".
std::string report_value(const std::string& out, const std::string& prefix) {
  const std::vector<std::string> lines = testing::lines_starting(out, prefix);
  return lines.size() == 1 ? lines[0].substr(prefix.size()) : "(missing)";
}

// The x of the pawn line's Vec3, NaN when it does not read.
float pawn_x(const std::string& out) {
  std::smatch match;
  const std::string line = report_value(out, "live pawn: ");
  if (!std::regex_search(line, match, std::regex(R"(Vec3\(([-0-9.e]+),)"))) return NAN;
  return std::stof(match[1]);
}

// A demo game copy per test, a display per test, the switches of other
// tests out of the way, and the validation layer's messages collected.
class LiveWindowTest : public testing::DemoGameCopy {
 protected:
  void SetUp() override {
    if (!testing::find_program("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    std::string why;
    display_ = testing::VirtualDisplay::start(why);
    if (!display_) GTEST_SKIP() << why;
    render::gpu_test::prepare_gpu_environment();
    render::gpu_test::begin_validated_test();
  }
  void TearDown() override {
    if (!display_) return;
    render::gpu_test::end_validated_test();
    for (const std::string& message : messages_) ADD_FAILURE() << "validation: " << message;
  }

  ViewHooks validated_live() {
    ViewHooks hooks = testing::validated_gpu();
    hooks.live_device_options = [this] {
      render::DeviceOptions options;
      options.validation = true;
      options.on_validation_message = [this](std::string_view message) { messages_.emplace_back(message); };
      return options;
    };
    hooks.live_sound = [](sound::SoundPlayerOptions) -> core::Result<sound::SoundPlayer, std::string> {
      return core::Err(std::string("no sound device"));
    };
    return hooks;
  }

  ToolOutcome live(const std::vector<std::string>& extra, const ViewHooks& hooks) {
    std::vector<std::string> args = {"live", game().string(), "Demo"};
    args.insert(args.end(), extra.begin(), extra.end());
    return testing::run_viewer(args, hooks);
  }

  // The copy starts on its map without the front-end menu (which opens
  // only on the configured local map), so the mouse is the player's.
  void without_start_menu() {
    const fs::path ini = game() / "System" / "Default.ini";
    std::string text = testing::read_text(ini);
    const std::string from = "LocalMap=Demo.unr";
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, from.size(), "LocalMap=Hall.unr");
    std::ofstream(ini, std::ios::binary) << text;
  }

  std::unique_ptr<testing::VirtualDisplay> display_;
  std::vector<std::string> messages_;
  ScopedEnv no_hold_{"QV7_HOLD", kLiveUnset};
  ScopedEnv no_trigger_{"QV7_TRIGGER", kLiveUnset};
  ScopedEnv no_triggers_{"QV7_TRIGGERS", kLiveUnset};
  ScopedEnv no_walk_{"QV7_WALK", kLiveUnset};
  ScopedEnv no_view_class_{"QV7_VIEW_CLASS", kLiveUnset};
  ScopedEnv no_view_cam_{"QV7_VIEW_CAM", kLiveUnset};
  ScopedEnv no_fixed_{"QV7_LIVE_FIXED", kLiveUnset};
  ScopedEnv no_frames_{"QV7_LIVE_FRAMES", kLiveUnset};
  ScopedEnv no_shot_{"QV7_LIVE_SHOT", kLiveUnset};
  ScopedEnv no_times_{"QV7_LIVE_TIMES", kLiveUnset};
  ScopedEnv no_audio_out_{"QV7_AUDIO_OUT", kLiveUnset};
  ScopedEnv small_{"QV7_SIZE", "320x180"};
};

// A fixed run of N frames presents what play renders after N ticks, pixel
// for pixel, with and without the action switches.
TEST_F(LiveWindowTest, AFixedRunPresentsThePlayPictureOfTheSameTicks) {
  struct Case {
    const char* name;
    std::optional<std::string> hold;
    std::optional<std::string> triggers;
  };
  const Case cases[] = {
      {"no switches", kLiveUnset, kLiveUnset},
      {"held key and a trigger", "w", "Lift@3"},
  };
  const fs::path shot = game().parent_path() / "live.png";
  const fs::path played = game().parent_path() / "play.png";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv hold("QV7_HOLD", c.hold);
    ScopedEnv triggers("QV7_TRIGGERS", c.triggers);
    ScopedEnv fixed("QV7_LIVE_FIXED", "1");
    ScopedEnv frames("QV7_LIVE_FRAMES", "8");
    ScopedEnv shot_switch("QV7_LIVE_SHOT", shot.string());
    const ToolOutcome o = live({}, validated_live());
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(report_value(o.out, "live: "), "8 frames, 8 ticks, 0.13 s of game time, ended by QV7_LIVE_FRAMES");
    EXPECT_EQ(report_value(o.out, "live window: "), "320x180, swapchain made 1 times, paused 0 times");
    const ToolOutcome p =
        testing::run_viewer({"play", game().string(), "Demo", played.string(), "8"}, testing::validated_gpu());
    ASSERT_EQ(p.code, 0) << p.err;
    const testing::Image a = testing::read_png(shot);
    const testing::Image b = testing::read_png(played);
    EXPECT_EQ(a.width, 320u);
    EXPECT_EQ(a.height, 180u);
    EXPECT_TRUE(a.rgba == b.rgba) << "the presented frame differs from the play frame";
  }
}

// The built program on a machine without sound (OpenAL told of a back end
// that is not there): one line says the run is silent and it goes on, and
// its QV7_AUDIO_OUT file is the mix play writes after the same ticks, the
// torch's first crackle (at 0.75 s) in it.
TEST_F(LiveWindowTest, AFixedRunWithoutASoundDeviceIsSilentAndWritesThePlayMix) {
  constexpr size_t kWavHeader = 44;
  constexpr size_t kBytesPerTick = 800 * 2 * 2;
  constexpr size_t kFirstCrackleTick = 45;
  ScopedEnv no_device("ALSOFT_DRIVERS", "none-such");
  // Under the leak checker, the program's window system and driver keep
  // allocations to its end (the in-process tests suppress them by library;
  // here the driver is unloaded first, so they have no library to match).
  // What the program itself allocates is leak-checked in the in-process runs.
  const char* asan = std::getenv("ASAN_OPTIONS");
  ScopedEnv program_leaks("ASAN_OPTIONS", std::string(asan ? asan : "") + ":detect_leaks=0");
  ScopedEnv size("QV7_SIZE", "64x36");
  const fs::path folder = game().parent_path();
  const std::string frames = "48";
  std::string live_wav;
  {
    ScopedEnv fixed("QV7_LIVE_FIXED", "1");
    ScopedEnv limit("QV7_LIVE_FRAMES", frames);
    ScopedEnv out("QV7_AUDIO_OUT", (folder / "live.wav").string());
    const ToolOutcome o = testing::run_program(QV7_VIEW_PROGRAM, {"live", game().string(), "Demo"}, folder / "streams");
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(testing::count_lines_with(testing::text_lines(o.err), kSilentLine), 1u) << o.err;
    EXPECT_EQ(report_value(o.out, "live: "), "48 frames, 48 ticks, 0.80 s of game time, ended by QV7_LIVE_FRAMES");
    live_wav = testing::read_text(folder / "live.wav");
  }
  ScopedEnv out("QV7_AUDIO_OUT", (folder / "play.wav").string());
  const ToolOutcome p = testing::run_viewer({"play", game().string(), "Demo", (folder / "play.png").string(), frames},
                                            testing::validated_gpu());
  ASSERT_EQ(p.code, 0) << p.err;
  ASSERT_EQ(live_wav.size(), kWavHeader + 48 * kBytesPerTick);
  EXPECT_TRUE(live_wav == testing::read_text(folder / "play.wav")) << "live's mix differs from play's";
  const auto silent = [&](size_t from_tick, size_t to_tick) {
    const size_t end = kWavHeader + to_tick * kBytesPerTick;
    return std::all_of(live_wav.begin() + static_cast<std::ptrdiff_t>(kWavHeader + from_tick * kBytesPerTick),
                       live_wav.begin() + static_cast<std::ptrdiff_t>(end), [](char c) { return c == 0; });
  };
  EXPECT_TRUE(silent(0, kFirstCrackleTick));
  EXPECT_FALSE(silent(kFirstCrackleTick, 48));
}

// The built program's live run with the shot and the mix its case names,
// and what it must leave when it ends in order: exit code 0, a report
// ended by `ended_by` (a regular expression), the shot of a frame and the
// mix of every tick run.
struct LiveProgramRun {
  testing::StartedProgram started;
  fs::path shot, mix, out, err;
};

LiveProgramRun start_live_program(const fs::path& folder, const std::string& game, const std::string& label,
                                  const std::vector<std::string>& extra = {}) {
  LiveProgramRun run{{}, folder / (label + ".png"), folder / (label + ".wav"), folder / "live.out",
                     folder / "live.err"};
  std::vector<std::string> args{"live", game, "Demo"};
  args.insert(args.end(), extra.begin(), extra.end());
  // The program's driver and window system keep allocations to its end
  // (see the run without a sound device above).
  const char* asan = std::getenv("ASAN_OPTIONS");
  run.started = testing::start_program(QV7_VIEW_PROGRAM, args, run.out, run.err,
                                       {{"ALSOFT_DRIVERS", "none-such"},
                                        {"QV7_LIVE_SHOT", run.shot.string()},
                                        {"QV7_AUDIO_OUT", run.mix.string()},
                                        {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":detect_leaks=0"}});
  return run;
}

void expect_ended_in_order(const LiveProgramRun& run, int code, const std::string& ended_by) {
  constexpr size_t kWavHeader = 44;
  constexpr size_t kBytesPerTick = 800 * 2 * 2;
  const std::string errors = testing::read_text(run.err);
  EXPECT_EQ(code, 0) << errors;
  EXPECT_EQ(errors.find("error:"), std::string::npos) << errors;
  std::smatch counts;
  const std::string first = report_value(testing::read_text(run.out), "live: ");
  ASSERT_TRUE(std::regex_match(first, counts, std::regex(R"((\d+) frames, (\d+) ticks, .* ended by )" + ended_by)))
      << first;
  EXPECT_EQ(testing::read_png(run.shot).width, 320u);
  EXPECT_EQ(fs::file_size(run.mix), kWavHeader + std::stoul(counts[2]) * kBytesPerTick);
}

// Ctrl-C (or SIGTERM) on the built program ends the run as a close does:
// the report says it was interrupted and by what, the exit code is 0, and
// the shot and the mix of every tick run are written whole. Until then no
// thread but the program's signal thread takes the signals.
TEST_F(LiveWindowTest, AnInterruptEndsTheRunInOrderAndSaysSo) {
  struct Case {
    int signal_number;
    const char* name;
  };
  for (const Case c : {Case{SIGINT, "SIGINT"}, Case{SIGTERM, "SIGTERM"}}) {
    SCOPED_TRACE(c.name);
    const LiveProgramRun run = start_live_program(game().parent_path(), game().string(), c.name);
    ASSERT_GE(run.started.pid, 0);
    // The title loses its "(loading)" once the run's loop is up.
    const bool up = testing::wait_for_window(kWindowTitle).has_value();
    // The threads of the GPU driver and the window system have the signals
    // blocked: only the program's signal thread takes them.
    const std::vector<testing::ThreadSignals> threads =
        up ? testing::thread_signals(run.started.pid) : std::vector<testing::ThreadSignals>{};
    ::kill(run.started.pid, up ? c.signal_number : SIGKILL);
    const int code = testing::wait_for_program(run.started);
    ASSERT_TRUE(up) << "no live window";
    EXPECT_GT(threads.size(), 2u);
    EXPECT_EQ(testing::threads_open_to_interrupts(threads), std::vector<std::string>{});
    expect_ended_in_order(run, code, R"(an interrupt \()" + std::string(c.name) + R"(\))");
  }
}

// A window that another program destroys, or a display server that goes
// away under the run, ends the built program's run as a close does: the
// report says which, the exit code is 0, the shot and the mix of every tick
// run are written whole, and nothing of the window system's own error
// printing (or a crash on the dead connection) ends the process first.
TEST_F(LiveWindowTest, ALostWindowOrDisplayEndsTheRunInOrderAndSaysSo) {
  struct Case {
    const char* name;
    const char* ended_by;
  };
  // The display's case comes last: it ends this test's server.
  for (const Case c : {Case{"destroyed", "the window destroyed"}, Case{"display", "the display lost"}}) {
    SCOPED_TRACE(c.name);
    const LiveProgramRun run = start_live_program(game().parent_path(), game().string(), c.name, {"60"});
    ASSERT_GE(run.started.pid, 0);
    const std::optional<std::string> window = testing::wait_for_window(kWindowTitle);
    bool lost = false;
    if (window && std::string_view(c.name) == "destroyed") lost = testing::destroy_window(*window);
    if (window && std::string_view(c.name) == "display") {
      display_->end_server();
      lost = true;
    }
    if (!lost) ::kill(run.started.pid, SIGKILL);
    const int code = testing::wait_for_program(run.started);
    ASSERT_TRUE(lost) << "no live window, or it could not be destroyed";
    EXPECT_EQ(testing::read_text(run.err).find("X Error"), std::string::npos) << testing::read_text(run.err);
    expect_ended_in_order(run, code, c.ended_by);
  }
}

// On the wall clock, keys held through xdotool walk the pawn and the
// captured mouse's motion turns the player's view (right is a growing yaw,
// toward the user a falling pitch, 38.4 rotator units a pixel, less what
// each tick's whole units leave); closing the window ends the run with 0.
TEST_F(LiveWindowTest, KeysWalkThePawnAndTheMouseTurnsTheViewUntilTheWindowCloses) {
  without_start_menu();
  float most_mouse_x = 0.0f;
  ViewHooks hooks = validated_live();
  hooks.live_tick = [&](const LiveTick& tick) {
    const std::optional<script::ObjId> controller = world::world_of(tick.vm).player_controller;
    if (!controller) return;
    const float seen = script::arg_float(world::property_ref(tick.vm, *controller, "SeenMouseX"));
    if (std::abs(seen) > std::abs(most_mouse_x)) most_mouse_x = seen;
  };
  testing::Driver driver = drive_window([](const std::string& window) {
    // The pointer in the window gives it the keyboard (no window manager).
    return "xdotool mousemove --window " + window +
           " 40 40 && sleep 0.3 && xdotool keydown w && sleep 0.6 && xdotool keyup w && "
           "xdotool mousemove_relative -- 120 0 && sleep 0.3 && xdotool mousemove_relative -- 0 30 && sleep 0.3";
  });
  const ToolOutcome o = live({}, hooks);
  EXPECT_TRUE(driver.join().empty());
  ASSERT_EQ(o.code, 0) << o.err;
  std::smatch counts;
  const std::string first = report_value(o.out, "live: ");
  ASSERT_TRUE(std::regex_match(first, counts, std::regex(R"((\d+) frames, (\d+) ticks, .* ended by the window closed)")))
      << first;
  // A frame shows a tick not shown before: never more frames than ticks
  // (and the first, before any).
  EXPECT_LE(std::stoul(counts[1]), std::stoul(counts[2]) + 1) << first;
  EXPECT_GT(pawn_x(o.out), -440.0f) << o.out;  // W walks along +x from the start spot
  EXPECT_EQ(report_value(o.out, "live input: ").substr(0, 2), "2 ") << o.out;
  EXPECT_NE(report_value(o.out, "live input: ").find("mouse moved (120, -30)"), std::string::npos) << o.out;
  EXPECT_EQ(report_value(o.out, "live page: "), "none");
  EXPECT_GT(most_mouse_x, 0.0f);
  std::smatch aim;
  const std::string aim_line = report_value(o.out, "live aim: ");
  ASSERT_TRUE(std::regex_match(aim_line, aim, std::regex(R"(\[(-?\d+), (-?\d+), 0\])"))) << aim_line;
  const int pitch = std::stoi(aim[1]);
  const int yaw = std::stoi(aim[2]);
  EXPECT_TRUE(yaw > 4600 && yaw <= 4608) << aim_line;      // 120 pixels right
  EXPECT_TRUE(pitch < -1144 && pitch >= -1152) << aim_line;  // 30 pixels toward the user
  // The game's camera looks along the controller's rotation.
  EXPECT_EQ(report_value(o.out, "live view: ").rfind("rotation " + aim_line + " at ", 0), 0u) << o.out;
}

// Button middles on a 640 x 360 canvas: x at 0.86 of the width, Start's
// y at 0.12 of the height plus half its 32 pixels, Quit's at 0.34; the
// exit page's Yes at (0.425, 0.52). The volume slider runs from x 480 to
// 620 at y 89.
constexpr const char* kMenuSize = "640x360";
std::string move_to(const std::string& window, int x, int y) {
  return "xdotool mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) + " && sleep 0.3";
}
std::string click_at(const std::string& window, int x, int y) {
  return move_to(window, x, y) + " && xdotool click 1 && sleep 0.3";
}
// The slider spans 480 to 620.8 on the 640 by 360 window, 20 high, so its
// thumb travels 120.8 pixels and sits at 50 around 550.4. Pressed on the
// thumb, the drag moves it 40 pixels right (some 33 units, within the
// range), then on to the window's right edge, past its end of 100, and
// back to 590, where it lets go.
std::string drag_slider_past_its_end_and_back(const std::string& window) {
  return move_to(window, 550, 89) + " && xdotool mousedown 1 && sleep 0.3 && " + move_to(window, 590, 89) +
         " && " + move_to(window, 635, 89) + " && " + move_to(window, 590, 89) + " && xdotool mouseup 1 && sleep 0.3";
}

// How far the middle of a pressed slider's thumb, as the engine draws it
// (a square of the slider's height over its width less that height), lies
// from the GUI's pointer; none unless the slider is pressed and its value
// within its range.
std::optional<float> pressed_thumb_off_pointer(script::Vm& vm, script::ObjId slider) {
  if (script::arg_byte(world::get_property(vm, slider, "MenuState")) != world::kMenuStatePressed) return std::nullopt;
  const float min = script::arg_float(world::get_property(vm, slider, "MinValue"));
  const float max = script::arg_float(world::get_property(vm, slider, "MaxValue"));
  const float value = script::arg_float(world::get_property(vm, slider, "Value"));
  if (!(min < value && value < max)) return std::nullopt;
  const std::array<float, 4> b = world::stored_bounds(vm, slider);
  const float height = b[3] - b[1];
  const float middle = b[0] + (value - min) / (max - min) * (b[2] - b[0] - height) + height / 2.0f;
  const float pointer = script::arg_float(world::get_property(vm, *world::world_of(vm).gui_controller, "MouseX"));
  return std::abs(middle - pointer);
}
std::string click_start(const std::string& window) { return click_at(window, 550, 59); }
std::string click_quit_then_yes(const std::string& window) {
  return click_at(window, 550, 138) + " && " + click_at(window, 272, 188);
}

// The three numbers of the first Vec3(...) in `text`; none when it does
// not read.
std::optional<std::array<float, 3>> vec3_in(const std::string& text) {
  std::smatch match;
  if (!std::regex_search(text, match, std::regex(R"(Vec3\(([-0-9.e]+), ([-0-9.e]+), ([-0-9.e]+)\))"))) {
    return std::nullopt;
  }
  return std::array<float, 3>{std::stof(match[1]), std::stof(match[2]), std::stof(match[3])};
}

// The share of pixels whose colour differs between two images of one size.
double share_of_changed_pixels(const testing::Image& a, const testing::Image& b) {
  constexpr size_t kChannels = 4;
  if (a.width != b.width || a.height != b.height || a.rgba.size() != b.rgba.size() || a.rgba.empty()) return 0.0;
  size_t changed = 0;
  for (size_t i = 0; i < a.rgba.size(); i += kChannels) {
    if (!std::equal(a.rgba.begin() + static_cast<std::ptrdiff_t>(i),
                    a.rgba.begin() + static_cast<std::ptrdiff_t>(i + kChannels - 1),
                    b.rgba.begin() + static_cast<std::ptrdiff_t>(i))) {
      ++changed;
    }
  }
  return static_cast<double>(changed) / static_cast<double>(a.rgba.size() / kChannels);
}

// On the demo map the front-end menu is up and the game's view stands at
// the controller's fixed spot. Start closes the menu and gives the game
// the mouse and the player's own view: from the pawn's eyes, walking with
// W, turning with the mouse (120 pixels right, as on the hall). The last
// frame is another picture than the front end's.
TEST_F(LiveWindowTest, StartGivesTheGameTheMouseAndThePlayersOwnView) {
  ScopedEnv size("QV7_SIZE", kMenuSize);
  const fs::path shot = game().parent_path() / "live.png";
  const fs::path front_end = game().parent_path() / "play.png";
  ScopedEnv shot_switch("QV7_LIVE_SHOT", shot.string());
  std::optional<core::Camera> menu_view;       // the last view with the menu up
  std::optional<core::Camera> first_own_view;  // the first other view once it is gone
  core::Camera last_view;
  size_t start_clicks = 0;
  ViewHooks hooks = validated_live();
  hooks.live_tick = [&](const LiveTick& tick) {
    start_clicks = testing::count_lines_with(tick.vm.script_log, testing::demo::kStartClickedLine);
    // The listener is the last drawn frame's view: none before the first.
    if (tick.tick < 2) return;
    if (world::top_menu_page(tick.vm)) {
      if (!first_own_view) menu_view = tick.listener;
    } else if (!first_own_view && menu_view && tick.listener != *menu_view) {
      first_own_view = tick.listener;
    }
    last_view = tick.listener;
  };
  testing::Driver driver = drive_window([](const std::string& window) {
    return click_start(window) +
           " && xdotool keydown w && sleep 1 && xdotool keyup w && sleep 0.3 && "
           "xdotool mousemove_relative -- 120 0 && sleep 0.3";
  });
  const ToolOutcome o = live({}, hooks);
  EXPECT_TRUE(driver.join().empty());
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_NE(report_value(o.out, "live: ").find("ended by the window closed"), std::string::npos) << o.out;
  EXPECT_EQ(report_value(o.out, "live page: "), "none");
  EXPECT_EQ(start_clicks, 1u);
  ASSERT_TRUE(menu_view && first_own_view);
  EXPECT_EQ(*menu_view, (core::Camera{.x = 0.0f, .y = 0.0f, .z = 200.0f}));

  // The view ends where the pawn's eyes are, having walked with it.
  const std::optional<std::array<float, 3>> pawn = vec3_in(report_value(o.out, "live pawn: "));
  const std::optional<std::array<float, 3>> view = vec3_in(report_value(o.out, "live view: "));
  ASSERT_TRUE(pawn && view) << o.out;
  EXPECT_GT((*pawn)[0], -440.0f + 100.0f) << o.out;
  EXPECT_EQ((*view)[0], (*pawn)[0]);
  EXPECT_EQ((*view)[1], (*pawn)[1]);
  EXPECT_EQ((*view)[2], (*pawn)[2] + testing::demo::kEyeHeight);
  EXPECT_LT(first_own_view->x, -400.0f);  // at the start spot, -440
  EXPECT_GT(last_view.x - first_own_view->x, 100.0f);

  // The mouse is the game's: it turned the aim, and the view with it.
  EXPECT_NE(report_value(o.out, "live input: ").find("mouse moved (120, 0)"), std::string::npos) << o.out;
  std::smatch aim;
  const std::string aim_line = report_value(o.out, "live aim: ");
  ASSERT_TRUE(std::regex_match(aim_line, aim, std::regex(R"(\[0, (-?\d+), 0\])"))) << aim_line;
  const int yaw = std::stoi(aim[1]);
  EXPECT_TRUE(yaw > 4600 && yaw <= 4608) << aim_line;
  EXPECT_EQ(report_value(o.out, "live view: ").rfind("rotation " + aim_line + " at ", 0), 0u) << o.out;

  const ToolOutcome p =
      testing::run_viewer({"play", game().string(), "Demo", front_end.string(), "60"}, testing::validated_gpu());
  ASSERT_EQ(p.code, 0) << p.err;
  EXPECT_GT(share_of_changed_pixels(testing::read_png(shot), testing::read_png(front_end)), 0.5);
}

// Start closes the menu, Escape opens it again (the pointer is free and
// clicks land on its buttons; the real mouse drags its slider, whose thumb
// stays under the pointer, stops at its end, is under the pointer again
// once it comes back, and stores where it is let go), and Quit, then Yes,
// is the game's exit, which ends the run with 0.
TEST_F(LiveWindowTest, EscapeBringsTheMenuBackAndQuitThenYesEndsTheRun) {
  ScopedEnv size("QV7_SIZE", kMenuSize);
  size_t start_clicks = 0;
  // The pages seen over the run, each once in a row: none for no page.
  std::vector<std::string> pages;
  float most_volume = 0.0f;
  // Ticks with the slider pressed and dragged within its range, those of
  // them after it reached its end, and the farthest its thumb was from the
  // pointer then.
  size_t dragged_ticks = 0;
  size_t back_from_end_ticks = 0;
  float most_thumb_off = 0.0f;
  ViewHooks hooks = validated_live();
  hooks.live_tick = [&](const LiveTick& tick) {
    start_clicks = testing::count_lines_with(tick.vm.script_log, testing::demo::kStartClickedLine);
    const std::optional<script::ObjId> page = world::top_menu_page(tick.vm);
    const std::optional<script::EntryIndex> cls = page ? tick.vm.db.objects.at(*page).class_entry : std::nullopt;
    const std::string name = cls ? script::class_entry_name(tick.vm.db, *cls) : "none";
    if (pages.empty() || pages.back() != name) pages.push_back(name);
    if (name != testing::demo::kFrontendPage) return;
    if (const std::optional<script::ObjId> slider = script::arg_object(world::get_property(tick.vm, *page, "MySlider"))) {
      most_volume = std::max(most_volume, script::arg_float(world::get_property(tick.vm, *slider, "Value")));
      if (const std::optional<float> off = pressed_thumb_off_pointer(tick.vm, *slider)) {
        const float value = script::arg_float(world::get_property(tick.vm, *slider, "Value"));
        if (value > testing::demo::kSliderStart) ++dragged_ticks;
        if (most_volume == testing::demo::kSliderMax) ++back_from_end_ticks;
        most_thumb_off = std::max(most_thumb_off, *off);
      }
    }
  };
  testing::Driver driver = drive_window(
      [](const std::string& window) {
        return click_start(window) + " && xdotool key Escape && sleep 0.3 && " +
               drag_slider_past_its_end_and_back(window) + " && " + click_quit_then_yes(window);
      },
      ThenClose::no);
  // The seconds end a run whose exit went unheard.
  const ToolOutcome o = live({"10"}, hooks);
  EXPECT_TRUE(driver.join().empty());
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(start_clicks, 1u);
  const std::vector<std::string> expected = {std::string(testing::demo::kFrontendPage), "none",
                                             std::string(testing::demo::kFrontendPage),
                                             std::string(testing::demo::kExitPage)};
  EXPECT_EQ(pages, expected);
  EXPECT_NE(report_value(o.out, "live: ").find("ended by the game's exit"), std::string::npos) << o.out;
  EXPECT_NE(report_value(o.out, "live page: ").find(testing::demo::kExitPage), std::string::npos) << o.out;
  EXPECT_EQ(testing::count_lines_with(testing::text_lines(o.err), kSilentLine), 1u) << o.err;
  EXPECT_EQ(most_volume, testing::demo::kSliderMax);
  EXPECT_GT(dragged_ticks, 0u);
  EXPECT_GT(back_from_end_ticks, 0u);
  // Pressed 0.4 pixels left of the thumb's middle, and so it stays, past
  // the end and back.
  EXPECT_LT(most_thumb_off, 0.5f);
  // Let go 40 pixels right of the press: 50 + 40 * 100 / 120.8.
  EXPECT_EQ(testing::read_text(game() / "System" / "qv7-settings.ini"), "[demomenu]\nVolume=83.112579\n\n");
}

// The picture follows the window's size (the swapchain is made again), a
// window taken off the screen pauses the game until it is back, and the
// run goes on to its close.
TEST_F(LiveWindowTest, ResizingRemakesTheSwapchainAndHidingPauses) {
  std::vector<bool> pauses;  // what the observer heard of pausing, in order
  uint64_t last_tick = 0;
  bool ticked_while_paused = false;
  ViewHooks hooks = validated_live();
  hooks.live_tick = [&](const LiveTick& tick) {
    if (tick.tick == last_tick) {
      pauses.push_back(tick.paused);
    } else if (!pauses.empty() && pauses.back()) {
      ticked_while_paused = true;
    }
    last_tick = tick.tick;
  };
  testing::Driver driver = drive_window([](const std::string& w) {
    return "sleep 0.3 && xdotool windowsize " + w + " 400 240 && sleep 0.5 && xdotool windowunmap --sync " + w +
           " && sleep 0.5 && xdotool windowmap --sync " + w + " && sleep 0.5";
  });
  const ToolOutcome o = live({}, hooks);
  EXPECT_TRUE(driver.join().empty());
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_NE(report_value(o.out, "live: ").find("ended by the window closed"), std::string::npos) << o.out;
  std::smatch match;
  const std::string window = report_value(o.out, "live window: ");
  ASSERT_TRUE(std::regex_match(window, match, std::regex(R"(400x240, swapchain made (\d+) times, paused 1 times)")))
      << window;
  EXPECT_GE(std::stoi(match[1]), 2);
  EXPECT_EQ(pauses, (std::vector<bool>{true, false}));
  EXPECT_FALSE(ticked_while_paused);
}

// SDL's keys land on the names the bindings use, runs counted in the
// bindings' order (SDL counts the digit row 1..9, 0), pairs of modifier
// keys on one name, and keys without a name on none.
TEST(LiveKeys, ScancodesAndButtonsNameTheBoundKeys) {
  const struct {
    int scancode;
    std::string_view name;
  } keys[] = {
      {SDL_SCANCODE_A, "a"},          {SDL_SCANCODE_W, "w"},          {SDL_SCANCODE_Z, "z"},
      {SDL_SCANCODE_1, "1"},          {SDL_SCANCODE_9, "9"},          {SDL_SCANCODE_0, "0"},
      {SDL_SCANCODE_KP_1, "numpad1"}, {SDL_SCANCODE_KP_0, "numpad0"}, {SDL_SCANCODE_F1, "f1"},
      {SDL_SCANCODE_F12, "f12"},      {SDL_SCANCODE_F13, "f13"},      {SDL_SCANCODE_F24, "f24"},
      {SDL_SCANCODE_LSHIFT, "shift"}, {SDL_SCANCODE_RSHIFT, "shift"}, {SDL_SCANCODE_RCTRL, "ctrl"},
      {SDL_SCANCODE_LALT, "alt"},     {SDL_SCANCODE_SPACE, "space"},  {SDL_SCANCODE_ESCAPE, "escape"},
      {SDL_SCANCODE_RETURN, "enter"}, {SDL_SCANCODE_KP_ENTER, "enter"}, {SDL_SCANCODE_UP, "up"},
      {SDL_SCANCODE_LEFT, "left"},    {SDL_SCANCODE_GRAVE, "tilde"},  {SDL_SCANCODE_CAPSLOCK, "capslock"},
      {SDL_SCANCODE_APOSTROPHE, "singlequote"}, {SDL_SCANCODE_LGUI, ""}, {SDL_SCANCODE_UNKNOWN, ""},
  };
  for (const auto& key : keys) {
    EXPECT_EQ(bound_key_name(key_code_of_scancode(key.scancode)), key.name) << key.scancode;
  }
  EXPECT_EQ(bound_key_name(key_code_of_mouse_button(SDL_BUTTON_LEFT)), "leftmouse");
  EXPECT_EQ(bound_key_name(key_code_of_mouse_button(SDL_BUTTON_RIGHT)), "rightmouse");
  EXPECT_EQ(bound_key_name(key_code_of_mouse_button(SDL_BUTTON_MIDDLE)), "middlemouse");
  EXPECT_EQ(bound_key_name(key_code_of_mouse_button(SDL_BUTTON_X1)), "");
  EXPECT_EQ(bound_key_name(key_code_of_wheel(1)), "mousewheelup");
  EXPECT_EQ(bound_key_name(key_code_of_wheel(-2)), "mousewheeldown");
  EXPECT_EQ(bound_key_name(key_code_of_wheel(0)), "");
}

// Without a display, or with one that cannot be opened, the command ends
// at once with one line saying how to run it; a size play refuses ends it the same way; a live without its map
// prints the live usage.
TEST(LiveWithoutDisplay, EndsWithOneErrorLineNamingAVirtualDisplay) {
  ScopedEnv display("DISPLAY", kLiveUnset);
  ScopedEnv wayland("WAYLAND_DISPLAY", kLiveUnset);
  testing::TempDir dir;
  std::string error;
  const fs::path game = dir.path() / "demo-game";
  ASSERT_TRUE(testing::write_demo_game(game, &error)) << error;
  const ToolOutcome o = testing::run_viewer({"live", game.string(), "Demo"});
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.out, "");
  const std::vector<std::string> lines = testing::text_lines(o.err);
  ASSERT_EQ(lines.size(), 1u) << o.err;
  EXPECT_EQ(lines[0].rfind("error: live needs a display", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("xvfb-run"), std::string::npos);

  {
    // A size play refuses is refused before any window would open.
    ScopedEnv size("QV7_SIZE", "9000x10");
    const ToolOutcome sized = testing::run_viewer({"live", game.string(), "Demo"});
    EXPECT_EQ(sized.code, 1);
    EXPECT_EQ(sized.err, "error: image size 9000x10 is not supported\n");
  }

  {
    // A display that is named but cannot be opened gets one line naming
    // it, and no stand-in that shows no window (SDL's offscreen driver).
    ScopedEnv unopenable("DISPLAY", ":65000");
    const ToolOutcome none = testing::run_viewer({"live", game.string(), "Demo"});
    EXPECT_EQ(none.code, 1);
    EXPECT_EQ(none.out, "");
    const std::vector<std::string> none_lines = testing::text_lines(none.err);
    ASSERT_EQ(none_lines.size(), 1u) << none.err;
    EXPECT_EQ(none_lines[0].rfind("error: live needs a display, and DISPLAY=:65000 cannot be opened: ", 0), 0u)
        << none_lines[0];
    EXPECT_NE(none_lines[0].find("xvfb-run"), std::string::npos);
  }

  const ToolOutcome usage = testing::run_viewer({"live", game.string()});
  EXPECT_EQ(usage.code, 2);
  EXPECT_EQ(usage.err, kLiveUsage);
}

}  // namespace
}  // namespace qv7::view
