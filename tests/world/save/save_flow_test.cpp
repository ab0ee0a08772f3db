/*
 * Drives process_save_queue, which turns a script's request on the player controller into a slot
 * file on disk. Each test sets up a fresh world over a temporary folder, puts the request into the
 * controller's properties, runs the queue and then looks at the folder, the logs and the
 * controller. The request is nothing but those properties, so clearing them is what keeps a later
 * run from saving again.
 */
#include "world/save/save_flow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "script/vm.h"
#include "support/temp_dir.h"
#include "support/world_kit/world_kit.h"
#include "world/lib/world.h"

namespace qv7::world {
namespace {

namespace fs = std::filesystem;
using script::ObjId;
using script::Value;
using testing::KitWorld;
using testing::TempDir;
using testing::WorldKit;
using T = testing::PropertyType;

// The tests set these properties by name, so the spellings here and there must agree. PreSaveGame
// is declared on the actor base class, which is why it is hooked as Actor.PreSaveGame.
KitWorld controller_world() {
  WorldKit kit;
  const testing::ObjRef controller = kit.add_class({.name = "Controller"});
  kit.add_property(controller, {.name = "bQueuedToSaveGame", .type = T::Bool});
  kit.add_property(controller, {.name = "iSaveSlotID", .type = T::Int});
  kit.add_property(controller, {.name = "AdditionalSaveGameCommand", .type = T::Str});
  kit.add_event(kit.actor, "PreSaveGame");
  return kit.build();
}

// Member order matters: the controller is made by the world, and the folder comes first so that it
// is destroyed after the world whose packages root points to it.
struct QueueFixture {
  TempDir dir;
  KitWorld w = controller_world();
  ObjId controller = w.add_actor("Controller", "Controller0");
  QueueFixture() {
    w.packages().root = dir.path();
    w.world().player_controller = controller;
  }
  // Checks only that the file exists, for example Save/Save4.usa for slot 4.
  bool slot_written(std::int32_t slot) const {
    return fs::exists(dir.path() / "Save" / ("Save" + std::to_string(slot) + ".usa"));
  }
};

// A Float request does not count even at 1.0, while a non-zero Int does. A Float slot loses its
// fraction towards zero, so 3.7 gives 3 and -2.5 gives -2, and a Str slot gives 0 whatever number
// it spells.
TEST(SaveQueue, TheRequestIsReadAsTruthAndTheSlotAsAWholeNumber) {
  const struct {
    const char* name;
    Value queued;
    Value slot;
    std::optional<std::int32_t> written;
  } cases[] = {
      {"Int 1", Value::of_int(1), Value::of_int(4), 4},
      {"Float 1.0 is never true", Value::of_float(1.0f), Value::of_int(4), std::nullopt},
      {"Byte 0", Value::of_byte(0), Value::of_int(4), std::nullopt},
      {"Float 3.7", Value::of_bool(true), Value::of_float(3.7f), 3},
      {"Float -2.5", Value::of_bool(true), Value::of_float(-2.5f), -2},
      {"Str", Value::of_bool(true), Value::of_str("5"), 0},
      {"Byte", Value::of_bool(true), Value::of_byte(6), 6},
  };
  for (const auto& c : cases) {
    QueueFixture f;
    f.w.set(f.controller, "bQueuedToSaveGame", c.queued);
    f.w.set(f.controller, "iSaveSlotID", c.slot);
    process_save_queue(f.w.vm());
    // Probing several slots also catches a save in the wrong one: file 5 would appear if the Str
    // were parsed. An empty expected slot equals no number, so those rows want none of these
    // files.
    for (const std::int32_t slot : {-2, 0, 3, 4, 5, 6}) {
      EXPECT_EQ(f.slot_written(slot), c.written == slot) << c.name << " slot " << slot;
    }
  }
}

TEST(SaveQueue, PreSaveGameSeesTheRequestTakenAndTheCommandRunsAfterTheWrite) {
  QueueFixture f;
  f.w.set(f.controller, "bQueuedToSaveGame", Value::of_bool(true));
  f.w.set(f.controller, "iSaveSlotID", Value::of_int(1));
  f.w.set(f.controller, "AdditionalSaveGameCommand", Value::of_str("SAVEGAME 8"));
  std::vector<std::string> seen;
  // Records the flag and the command as a script would see them during the save. Both are already
  // cleared by then, so the queue has to hold on to the command itself to run it after the write.
  f.w.on("Actor.PreSaveGame",
         {.run = [&](script::Vm&, std::optional<ObjId>, std::span<Value>) {
           seen.push_back(fmt::format("{} '{}'", f.w.get(f.controller, "bQueuedToSaveGame").as_bool(),
                                      f.w.get(f.controller, "AdditionalSaveGameCommand").as_str()));
           return script::NativeResult(Value());
         }});
  process_save_queue(f.w.vm());
  // Once for the queued save, once for the command's.
  EXPECT_EQ(seen, (std::vector<std::string>{"false ''", "false ''"}));
  EXPECT_EQ(f.w.vm().script_log, (std::vector<std::string>{
                                     "engine: saved game to slot 1 (1 actors, 0 objects)",
                                     "engine: saved game to slot 8 (1 actors, 0 objects)"}));

  // The request was taken: the next tick saves nothing.
  process_save_queue(f.w.vm());
  EXPECT_EQ(f.w.vm().script_log.size(), 2u);
}

// The script's request is taken whether the save is written or not; the
// World keeps why the latest one was not, for the runner, until a queued
// save is written.
TEST(SaveQueue, ASaveThatCannotBeWrittenIsTakenAndKeptAsTheQueuesFailure) {
  QueueFixture f;
  // A plain file with the folder's name makes every path below it fail.
  f.dir.write("Save", "a file where the folder should be");
  f.w.set(f.controller, "iSaveSlotID", Value::of_int(2));
  f.w.set(f.controller, "bQueuedToSaveGame", Value::of_bool(true));
  process_save_queue(f.w.vm());
  EXPECT_FALSE(f.w.get(f.controller, "bQueuedToSaveGame").as_bool());
  const std::string failure = (f.dir.path() / "Save" / "Save2.usa").string() + ": Not a directory";
  ASSERT_TRUE(f.w.world().queued_save_failure);
  EXPECT_EQ(f.w.world().queued_save_failure->text(), failure);
  EXPECT_EQ(f.w.world().error_log, std::vector<std::string>{"save: slot 2 not written: " + failure});

  fs::remove(f.dir.path() / "Save");
  // The slot still holds 2, but the flag must be raised again because the failed attempt used it
  // up.
  f.w.set(f.controller, "bQueuedToSaveGame", Value::of_bool(true));
  process_save_queue(f.w.vm());
  EXPECT_TRUE(f.slot_written(2));
  EXPECT_FALSE(f.w.world().queued_save_failure);
}

TEST(SaveQueue, NothingWithoutAPlayerController) {
  QueueFixture f;
  f.w.set(f.controller, "bQueuedToSaveGame", Value::of_bool(true));
  f.w.world().player_controller.reset();
  process_save_queue(f.w.vm());
  EXPECT_FALSE(f.slot_written(0));
  EXPECT_TRUE(f.w.get(f.controller, "bQueuedToSaveGame").as_bool());
}

}  // namespace
}  // namespace qv7::world
