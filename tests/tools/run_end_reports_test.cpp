// The end-of-run reports: the audio report with its debug forms.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "report_world.h"
#include "run/end_reports.h"
#include "support/world_kit/sound_kit.h"
#include "world/lib/audio_state.h"
#include "world/lib/world.h"

namespace qv7::run {
namespace {

using world::AudioEvent;
using world::SoundRef;

const SoundRef kBeep{std::string(testing::kKitSoundPackage), 0};
const SoundRef kDrum{std::string(testing::kKitSoundPackage), 1};
const SoundRef kLost{"Missing", 3};

AudioEvent play_event(const SoundRef& sound, std::string who) {
  AudioEvent::Play play;
  play.sound = sound;
  play.slot = 2;
  play.volume = 0.5f;
  play.pitch = 1;
  play.radius = 1600;
  play.who = std::move(who);
  return {play};
}

TEST(AudioReport, NoEventsIsOneLine) {
  ReportWorld r;
  std::ostringstream out;
  report_audio_events(r.vm(), out);
  EXPECT_EQ(out.str(), "audio: 0 events\n");
}

TEST(AudioReport, DebugFormsOfTheOtherCommands) {
  const struct {
    AudioEvent event;
    std::string text;
  } cases[] = {
      {{AudioEvent::Stop{kBeep, script::ObjId{7}}}, "Stop { sound: (\"KitSounds\", 0), emitter: Some(ObjId(7)) }"},
      {{AudioEvent::Stop{kLost, std::nullopt}}, "Stop { sound: (\"Missing\", 3), emitter: None }"},
      {{AudioEvent::Music{"Theme \"A\"", 3, 0, true, false}},
       "Music { song: \"Theme \\\"A\\\"\", handle: 3, fade_in: 0.0, looping: true, stab: false }"},
      {{AudioEvent::StopMusic{3, 2}}, "StopMusic { handle: 3, fade_out: 2.0 }"},
      {{AudioEvent::StopAllMusic{0.25f}}, "StopAllMusic { fade_out: 0.25 }"},
      {play_event(kDrum, "Lift0"),
       "Play { sound: (\"KitSounds\", 1), emitter: None, location: Vec3(0.0, 0.0, 0.0), slot: 2, volume: 0.5, "
       "pitch: 1.0, radius: 1600.0, no_override: false, attenuate: false, no_3d: false, who: \"Lift0\" }"},
  };
  for (const auto& c : cases) EXPECT_EQ(audio_event_debug(c.event), c.text);
}

// 50 events, 16 play keys: the key rows stop at 15 (equal counts in byte
// order), the event lines at 40, and the queue is empty afterwards.
TEST(AudioReport, CountsRowsAndEventLines) {
  ReportWorld r;
  std::vector<AudioEvent>& queue = r.world().audio.events;
  queue.push_back(play_event(kBeep, "Zed"));
  queue.push_back(play_event(kLost, "Amy"));
  queue.push_back({AudioEvent::StopMusic{3, 2}});
  for (int i = 0; i < 2; ++i) {
    queue.push_back(play_event(kLost, "Amy"));
    queue.push_back(play_event(kBeep, "Zed"));
  }
  for (int i = 0; i < 14; ++i) queue.push_back(play_event(kDrum, fmt::format("W{:02}", i)));
  while (queue.size() < 50) queue.push_back({AudioEvent::StopAllMusic{0}});
  std::ostringstream out;
  report_audio_events(r.vm(), out);
  EXPECT_TRUE(r.world().audio.events.empty());

  std::vector<std::string> lines;
  std::istringstream in(out.str());
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 1u + 15u + 40u);
  EXPECT_EQ(lines[0], "audio: 50 events");
  EXPECT_EQ(lines[1], "      3 x KitSounds.Beep by Zed");
  EXPECT_EQ(lines[2], "      3 x Missing#3 by Amy");
  EXPECT_EQ(lines[3], "      1 x KitSounds.Drum by W00");
  EXPECT_EQ(lines[15], "      1 x KitSounds.Drum by W12");
  EXPECT_EQ(lines[16], "  play KitSounds.Beep vol 0.5 pitch 1 radius 1600 slot 2 (Some(0.5) s)");
  EXPECT_EQ(lines[17], "  play  vol 0.5 pitch 1 radius 1600 slot 2 (None s)");
  EXPECT_EQ(lines[18], "  StopMusic { handle: 3, fade_out: 2.0 }");
  EXPECT_EQ(lines[24], "  play KitSounds.Drum vol 0.5 pitch 1 radius 1600 slot 2 (Some(0.26122448) s)");  // whole Bink frames
  EXPECT_EQ(lines.back(), "  StopAllMusic { fade_out: 0.0 }");
}

TEST(AudioReport, ObjectRefText) {
  ReportWorld r;
  EXPECT_EQ(object_ref_text(r.vm(), kDrum), "KitSounds.Drum");
  EXPECT_EQ(object_ref_text(r.vm(), kLost), "Missing#3");
  EXPECT_EQ(object_ref_text(r.vm(), SoundRef{std::string(testing::kKitSoundPackage), 99}), "KitSounds#99");
}

}  // namespace
}  // namespace qv7::run
