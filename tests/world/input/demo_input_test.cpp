// The demo game's bindings end to end, on a copy of the game folder written
// for the test (the settings file goes to its System folder): keys reach
// DemoPlayerController's PlayerTick through the input pass, exec commands
// run once per press, and console settings last to the next load.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/file_io.h"
#include "core/game_config.h"
#include "script/objects.h"
#include "script/value_readers.h"
#include "script/vm.h"
#include "support/demo_game.h"
#include "support/temp_dir.h"
#include "support/world_kit/demo_level.h"
#include "world/input/input_bindings.h"
#include "world/level/tick_world.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"
#include "world/save/console_executor.h"

namespace qv7::world {
namespace {

constexpr float kDemoInputFrame = 1.0f / 60.0f;

class DemoInput : public ::testing::Test {
 protected:
  void load() {
    built_ = testing::demo_folder_vm(dir_.path());
    const script::SResult<void> loaded = testing::load_folder_level(built_, dir_.path(), testing::kDemoMapPackage);
    ASSERT_TRUE(loaded.ok()) << loaded.error().text();
    ASSERT_TRUE(world_of(vm()).player_controller);
  }
  script::Vm& vm() { return *built_.vm; }
  InputState& input() { return world_of(vm()).input; }
  script::ObjId pc() { return *world_of(vm()).player_controller; }
  float number(std::string_view property) { return script::arg_float(get_property(vm(), pc(), property)); }
  int whole(std::string_view property) { return script::arg_int(get_property(vm(), pc(), property)); }
  void tick() { tick_world(vm(), kDemoInputFrame); }
  std::ptrdiff_t log_count(std::string_view line) {
    return std::count(vm().script_log.begin(), vm().script_log.end(), line);
  }
  std::string settings_file() {
    const auto bytes = core::read_file_bytes(dir_.path() / "System" / core::kSettingsFileName, core::kMaxIniFileBytes);
    return bytes.ok() ? std::string(bytes.value().begin(), bytes.value().end()) : std::string();
  }

  testing::TempDir dir_;
  testing::MemoryVm built_;
};

TEST_F(DemoInput, KeysReachThePlayerAndSettingsLastToTheNextLoad) {
  load();
  EXPECT_EQ(binding_for_key(input(), "Space"), "Axis aUp Speed=300");  // User.ini over Default.ini
  EXPECT_EQ(binding_for_key(input(), "Tab"), "");                     // unbound by User.ini

  // Held W: the forward axis during PlayerTick, zero after it.
  press_key(input(), "W");
  tick();
  EXPECT_FLOAT_EQ(number("SeenBaseY"), 6000.0f);
  EXPECT_EQ(number("aBaseY"), 0.0f);
  release_key(input(), "W");

  // A click between two ticks: the fire button for one tick, Fire once.
  press_key(input(), "LeftMouse");
  release_key(input(), "LeftMouse");
  tick();
  EXPECT_EQ(whole("SeenFire"), 1);
  tick();
  EXPECT_EQ(whole("SeenFire"), 0);
  EXPECT_EQ(whole("FireCalls"), 1);

  // F1 held over two ticks: DemoStatus once, with its exec line.
  const std::string status_line = "exec: DemoStatus on " + script::object_name(vm().db, pc()) + " -> Empty";
  press_key(input(), "F1");
  tick();
  tick();
  EXPECT_EQ(whole("StatusCalls"), 1);
  EXPECT_EQ(log_count(status_line), 1);

  input().mouse_delta = {1.0f, 0.0f};
  tick();
  const float default_step = number("SeenMouseX");
  EXPECT_FLOAT_EQ(default_step, 0.2f * 6.0f / kDemoInputFrame);

  ASSERT_TRUE(execute_console_command(vm(), "set input F3 DemoStatus").ok());
  ASSERT_TRUE(execute_console_command(vm(), "set PlayerInput MouseSensitivity 6").ok());
  const std::string saved = settings_file();
  EXPECT_NE(saved.find("F3=DemoStatus"), std::string::npos) << saved;
  EXPECT_NE(saved.find("PlayerInput.MouseSensitivity=6"), std::string::npos) << saved;

  load();
  press_key(input(), "F3");
  input().mouse_delta = {1.0f, 0.0f};
  tick();
  EXPECT_EQ(whole("StatusCalls"), 1);
  EXPECT_FLOAT_EQ(number("SeenMouseX"), 2.0f * default_step);
}

}  // namespace
}  // namespace qv7::world
