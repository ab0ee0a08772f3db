#include "sound/sound_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/fft.h"
#include "support/world_kit/demo_level.h"
#include "support/world_kit/listen_kit.h"
#include "world/level/tick_world.h"
#include "world/lib/play_camera.h"
#include "script/value_readers.h"
#include "world/lib/destroy.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::sound {
namespace {

using script::ObjId;
using testing::kBroken;
using testing::kHigh;
using testing::kLong;
using testing::kTone;
using testing::listen_play;
using testing::listen_sound;
using world::AudioEvent;
using Samples = std::vector<std::int16_t>;

constexpr std::size_t kSpectrumSize = 4096;
// 1500 Hz and 3000 Hz in a 4096-point transform at 48 kHz.
constexpr std::size_t kToneBin = 128;
constexpr std::size_t kHighBin = 256;
constexpr std::int32_t kQuarterTurn = 16384;

struct Listening {
  testing::KitWorld w = testing::listen_world();
  SoundPlayer player;
  core::Camera listener{};  // at the origin, facing +X (right is +Y)

  explicit Listening(SoundPlayerOptions options = {}) : player(open(options)) {}

  static SoundPlayer open(SoundPlayerOptions options) {
    core::Result<SoundPlayer, std::string> opened = SoundPlayer::open_loopback(options);
    if (!opened.ok()) ADD_FAILURE() << opened.error();
    return std::move(opened).value();
  }

  ObjId emitter(core::Vec3 at) {
    const ObjId thing = w.add_actor("Thing", "Thing" + std::to_string(w.world().actors.size()));
    w.set(thing, "Location", script::vector_value(at));
    return thing;
  }

  Samples tick(std::vector<AudioEvent> events = {}) {
    for (AudioEvent& event : events) EXPECT_TRUE(world::queue_audio_event(w.world().audio, std::move(event)));
    player.update(w.vm(), listener);
    return player.render_tick();
  }

  Samples ticks(std::size_t count) {
    Samples all;
    for (std::size_t i = 0; i < count; ++i) {
      const Samples one = tick();
      all.insert(all.end(), one.begin(), one.end());
    }
    return all;
  }
};

struct Peaks {
  int left = 0;
  int right = 0;
};

Peaks peaks(const Samples& mix) {
  Peaks p;
  for (std::size_t i = 0; i + 1 < mix.size(); i += 2) {
    p.left = std::max(p.left, std::abs(int{mix[i]}));
    p.right = std::max(p.right, std::abs(int{mix[i + 1]}));
  }
  return p;
}

// The last frame of the left channel that is not silent, plus one.
std::size_t heard_frames(const Samples& mix) {
  for (std::size_t frame = mix.size() / 2; frame > 0; --frame) {
    if (mix[2 * (frame - 1)] != 0) return frame;
  }
  return 0;
}

// Magnitudes of the left channel's first kSpectrumSize frames.
std::vector<double> spectrum(const Samples& mix) {
  std::vector<audio::Complex> x(kSpectrumSize);
  for (std::size_t i = 0; i < kSpectrumSize && 2 * i < mix.size(); ++i) x[i].re = mix[2 * i];
  audio::Fft(kSpectrumSize).transform(x);
  std::vector<double> out(kSpectrumSize / 2);
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = std::hypot(x[i].re, x[i].im);
  return out;
}

std::size_t peak_bin(const std::vector<double>& magnitudes) {
  return static_cast<std::size_t>(std::max_element(magnitudes.begin() + 1, magnitudes.end()) - magnitudes.begin());
}

// Whether the bin holds a tenth of the spectrum's peak or more.
bool sounds_at(const std::vector<double>& magnitudes, std::size_t bin) {
  return magnitudes[bin] >= 0.1 * magnitudes[peak_bin(magnitudes)];
}

AudioEvent play_event(AudioEvent::Play play) { return {std::move(play)}; }

TEST(SoundPlayer, AtTheListenerEachChannelCarriesTheVolume) {
  // Unpanned and unattenuated, wherever the command says the sound is:
  // peak 10000 at volume 0.5 is 5000 in both channels, frame for frame.
  const struct {
    const char* name;
    bool no_3d;
    bool attenuate;
  } cases[] = {{"no_3d", true, true}, {"attenuate off", false, false}, {"both", true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Listening l;
    AudioEvent::Play play = listen_play(kTone, std::nullopt, {0, 900, 0}, 0.5f, 200.0f);
    play.no_3d = c.no_3d;
    play.attenuate = c.attenuate;
    Samples mix = l.tick({play_event(play)});
    const Samples rest = l.ticks(15);
    mix.insert(mix.end(), rest.begin(), rest.end());
    EXPECT_EQ(peaks(mix).left, 5000);
    EXPECT_EQ(peaks(mix).right, 5000);
    EXPECT_EQ(heard_frames(mix), testing::kToneFrames);
    for (std::size_t i = 0; i < mix.size(); i += 2) ASSERT_EQ(mix[i], mix[i + 1]) << "frame " << i / 2;
  }
}

TEST(SoundPlayer, DistanceAttenuatesLinearlyToSilenceAtTheRadius) {
  // Straight to the right of the listener the whole gain goes right:
  // volume 1 times 1 - distance / radius. A radius of 0 or less, or none
  // that is a number, attenuates nothing.
  const struct {
    float distance;
    float radius;
    int right;
  } cases[] = {{100, 200, 5000},  {150, 200, 2500},  {50, 200, 7500},         {200, 200, 0},
               {300, 200, 0},     {5000, 0, 10000}, {5000, -1, 10000}, {5000, NAN, 10000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "distance " << c.distance << " radius " << c.radius);
    Listening l;
    const Samples mix = l.tick({play_event(listen_play(kLong, std::nullopt, {0, c.distance, 0}, 1.0f, c.radius))});
    EXPECT_NEAR(peaks(mix).right, c.right, 2);
    if (c.distance > 0) {
      EXPECT_LE(peaks(mix).left, 2);
    }
  }
}

TEST(SoundPlayer, ASoundToTheRightIsLouderOnTheRight) {
  // The listener's right turns with its yaw: facing +Y, right is -X.
  const struct {
    const char* name;
    std::int32_t yaw;
    core::Vec3 at;
    bool right_louder;
  } cases[] = {{"right, facing +X", 0, {0, 100, 0}, true},
               {"left, facing +X", 0, {0, -100, 0}, false},
               {"right, facing +Y", kQuarterTurn, {-100, 0, 0}, true},
               {"left, facing +Y", kQuarterTurn, {100, 0, 0}, false},
               {"right and ahead, listener moved", 0, {600, 200, 0}, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Listening l;
    l.listener.yaw = c.yaw;
    if (c.at.x == 600) l.listener.x = 500;
    const Peaks p = peaks(l.tick({play_event(listen_play(kLong, std::nullopt, c.at, 1.0f, 400.0f))}));
    EXPECT_EQ(p.right > p.left, c.right_louder) << p.left << " " << p.right;
    EXPECT_GT(std::max(p.left, p.right), 2000);
  }
}

TEST(SoundPlayer, PitchScalesTheLengthAndTheFrequency) {
  const struct {
    float pitch;
    std::size_t frames;
    std::size_t bin;
  } cases[] = {{1.0f, 12000, kToneBin}, {2.0f, 6000, kToneBin * 2}, {0.5f, 24000, kToneBin / 2}, {0.0f, 12000, kToneBin}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "pitch " << c.pitch);
    Listening l;
    AudioEvent::Play play = listen_play(kTone, std::nullopt, {}, 1.0f, 0.0f);
    play.no_3d = true;
    play.pitch = c.pitch;
    Samples mix = l.tick({play_event(play)});
    const Samples rest = l.ticks(35);
    mix.insert(mix.end(), rest.begin(), rest.end());
    EXPECT_NEAR(static_cast<double>(heard_frames(mix)), static_cast<double>(c.frames), 4.0);
    EXPECT_EQ(peak_bin(spectrum(mix)), c.bin);
  }
}

TEST(SoundPlayer, ASlotHoldsOneSoundUnlessTheNewOneMayNotOverride) {
  // Long (1500 Hz) plays in slot 1; a tick later High (3000 Hz) comes.
  const struct {
    const char* name;
    std::uint8_t first_slot;
    std::uint8_t slot;
    bool no_override;
    bool long_heard;
    bool high_heard;
  } cases[] = {{"same slot replaces", 1, 1, false, false, true},
               {"no_override is dropped", 1, 1, true, true, false},
               {"another slot plays beside", 1, 2, false, true, true},
               {"slot 0 is no slot", 0, 0, false, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Listening l;
    const ObjId thing = l.emitter({});
    AudioEvent::Play first = listen_play(kLong, thing, {}, 0.4f, 0.0f);
    first.slot = c.first_slot;
    first.no_3d = true;
    AudioEvent::Play second = listen_play(kHigh, thing, {}, 0.4f, 0.0f);
    second.slot = c.slot;
    second.no_3d = true;
    second.no_override = c.no_override;
    (void)l.tick({play_event(first)});
    (void)l.tick({play_event(second)});
    const std::vector<double> heard = spectrum(l.ticks(6));
    EXPECT_EQ(sounds_at(heard, kToneBin), c.long_heard);
    EXPECT_EQ(sounds_at(heard, kHighBin), c.high_heard);
  }
}

TEST(SoundPlayer, NoOverrideYieldsOnlyToASoundStillPlaying) {
  Listening l;
  const ObjId thing = l.emitter({});
  AudioEvent::Play first = listen_play(kTone, thing, {}, 0.4f, 0.0f);
  first.no_3d = true;
  (void)l.tick({play_event(first)});
  (void)l.ticks(16);  // the quarter second is over
  AudioEvent::Play second = listen_play(kHigh, thing, {}, 0.4f, 0.0f);
  second.no_3d = true;
  second.no_override = true;
  EXPECT_EQ(peak_bin(spectrum(l.tick({play_event(second)}))), kHighBin);
}

TEST(SoundPlayer, StopsEndASoundOnItsEmitter) {
  const struct {
    const char* name;
    bool same_emitter;
    bool same_sound;
    bool destroy;
    bool travel;
    bool silent;
  } cases[] = {{"Stop of that sound and emitter", true, true, false, false, true},
               {"Stop from another emitter", false, true, false, false, false},
               {"Stop of another sound", true, false, false, false, false},
               {"emitter destroyed", true, true, true, false, true},
               {"travel", true, true, false, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Listening l;
    const ObjId thing = l.emitter({0, 100, 0});
    const ObjId other = l.emitter({0, 100, 0});
    (void)l.tick({play_event(listen_play(kLong, thing, {}, 1.0f, 400.0f))});
    std::vector<AudioEvent> events;
    if (!c.destroy && !c.travel) {
      events.push_back({AudioEvent::Stop{listen_sound(c.same_sound ? kLong : kTone), c.same_emitter ? thing : other}});
    }
    if (c.destroy) {
      EXPECT_TRUE(world::destroy_actor(l.w.vm(), thing));
    }
    std::unique_ptr<world::World> old;
    if (c.travel) {
      old = l.w.detach_world();
      l.w.attach_fresh_world();
    }
    (void)l.tick(std::move(events));
    const Peaks after = peaks(l.ticks(2));
    EXPECT_EQ(after.right == 0, c.silent) << after.right;
    EXPECT_EQ(l.player.playing(), c.silent ? 0u : 1u);
  }
}

TEST(SoundPlayer, APlayOfADestroyedEmitterIsDropped) {
  Listening l;
  const ObjId thing = l.emitter({});
  EXPECT_TRUE(world::destroy_actor(l.w.vm(), thing));
  EXPECT_EQ(peaks(l.tick({play_event(listen_play(kLong, thing, {}, 1.0f, 0.0f))})).left, 0);
  EXPECT_EQ(l.player.playing(), 0u);
}

TEST(SoundPlayer, AMovingEmitterPansOverTheTicks) {
  // From 150 to the left to 150 to the right, 200 ahead, 50 every other
  // tick: OpenAL Soft glides a moved source's gains over the tick's mix, so
  // each place is measured on the tick after the move.
  Listening l;
  const ObjId thing = l.emitter({200, -150, 0});
  (void)l.tick({play_event(listen_play(kLong, thing, {}, 1.0f, 1000.0f))});
  std::vector<int> balance;
  for (float y = -150; y <= 150; y += 50) {
    l.w.set(thing, "Location", script::vector_value({200, y, 0}));
    (void)l.tick();
    const Peaks p = peaks(l.tick());
    balance.push_back(p.right - p.left);
  }
  EXPECT_LT(balance.front(), -1000);
  EXPECT_GT(balance.back(), 1000);
  EXPECT_NEAR(balance[3], 0, 2);  // straight ahead
  EXPECT_TRUE(std::is_sorted(balance.begin(), balance.end()));
}

TEST(SoundPlayer, ASoundWithoutEmitterStaysWhereItWasPlayed) {
  Listening l;
  (void)l.tick({play_event(listen_play(kLong, std::nullopt, {0, 100, 0}, 1.0f, 200.0f))});
  l.listener.x = 100;  // the listener walks off: it stays behind, to the right
  (void)l.tick();
  const Peaks p = peaks(l.tick());
  EXPECT_GT(p.right, 2 * p.left);
}

TEST(SoundPlayer, TheQuietestThenTheOldestYieldsAtTheBound) {
  // Unpanned tones in phase add up: the peak is 10000 times the sum of the
  // volumes that play.
  Listening l({.max_voices = 2});
  const auto unpanned = [](float volume) {
    AudioEvent::Play play = listen_play(kLong, std::nullopt, {}, volume, 0.0f);
    play.no_3d = true;
    return play_event(play);
  };
  const struct {
    float volume;
    int peak;
  } steps[] = {{0.1f, 1000}, {0.3f, 4000}, {0.2f, 5000}, {0.05f, 5000}, {0.4f, 7000}, {0.4f, 8000}};
  for (const auto& step : steps) {
    SCOPED_TRACE(::testing::Message() << "volume " << step.volume);
    EXPECT_NEAR(peaks(l.tick({unpanned(step.volume)})).left, step.peak, 3);
    EXPECT_LE(l.player.playing(), 2u);
  }
}

TEST(SoundPlayer, ASoundIsDecodedOnceAndAFailureSaidOnce) {
  Listening l;
  for (int i = 0; i < 3; ++i) {
    (void)l.tick({play_event(listen_play(kTone, std::nullopt, {}, 0.1f, 0.0f)),
                  play_event(listen_play(kBroken, std::nullopt, {}, 0.1f, 0.0f))});
  }
  EXPECT_EQ(l.player.decodes(), 2u);
  EXPECT_EQ(l.player.take_log_lines(),
            std::vector<std::string>{"sound: ListenTones#3 does not play: not a WAV file"});
}

TEST(SoundPlayer, TheLeastRecentlyPlayedDecodedSoundLeavesFirst) {
  // A quarter-second tone heard at the listener keeps 72000 bytes: its
  // samples and its stereo buffer. Room for two.
  constexpr std::uint64_t kTwoTones = 2 * 72000 + 1000;
  Listening l({.cache_bytes = kTwoTones});
  const struct {
    testing::ListenSound sound;
    std::uint64_t decodes;
  } plays[] = {{kTone, 1}, {kHigh, 2}, {kTone, 2}, {testing::kLow, 3}, {kTone, 3}, {kHigh, 4}};
  for (const auto& play : plays) {
    AudioEvent::Play command = listen_play(play.sound, std::nullopt, {}, 0.1f, 0.0f);
    command.no_3d = true;
    (void)l.tick({play_event(command)});
    EXPECT_EQ(l.player.decodes(), play.decodes) << "sound " << play.sound;
  }
}

TEST(SoundPlayer, MusicIsSilentSaidOnceAndItsHandlesKept) {
  Listening l;
  const Samples mix = l.tick({{AudioEvent::Music{"Theme", 1, 2.0f, true, false}},
                              {AudioEvent::Music{"Stab", 2, 0.0f, false, true}},
                              {AudioEvent::StopMusic{1, 3.0f}}});
  (void)l.tick({{AudioEvent::StopAllMusic{0.5f}}});
  EXPECT_EQ(peaks(mix).left, 0);
  EXPECT_EQ(l.player.take_log_lines(),
            std::vector<std::string>{"sound: music is silent (no decoder for the game's music)"});
  ASSERT_EQ(l.player.music().size(), 2u);
  EXPECT_EQ(l.player.music().at(1).song, "Theme");
  EXPECT_EQ(l.player.music().at(1).fade_in, 2.0f);
  EXPECT_EQ(l.player.music().at(1).fade_out, 3.0f);
  EXPECT_EQ(l.player.music().at(2).fade_out, 0.5f);
}

TEST(SoundPlayer, FollowLeavesTheQueueAndHearsWhatDrainHears) {
  const auto run = [](EventIntake intake, std::size_t& left_in_queue) {
    Listening l({.intake = intake});
    Samples mix = l.tick({play_event(listen_play(kTone, std::nullopt, {0, 50, 0}, 0.7f, 300.0f))});
    const Samples more = l.tick({play_event(listen_play(kHigh, std::nullopt, {0, -50, 0}, 0.7f, 300.0f))});
    mix.insert(mix.end(), more.begin(), more.end());
    left_in_queue = l.w.world().audio.events.size();
    return mix;
  };
  std::size_t followed = 0, drained = 0;
  EXPECT_EQ(run(EventIntake::Follow, followed), run(EventIntake::Drain, drained));
  EXPECT_EQ(followed, 2u);
  EXPECT_EQ(drained, 0u);
}

TEST(SoundPlayer, PausedItRendersSilenceAndResumesWhereItWas) {
  Listening l;
  AudioEvent::Play play = listen_play(kTone, std::nullopt, {}, 1.0f, 0.0f);
  play.no_3d = true;
  const Samples first = l.tick({play_event(play)});
  l.player.pause();
  EXPECT_TRUE(l.player.paused());
  AudioEvent::Play during = listen_play(kHigh, std::nullopt, {}, 1.0f, 0.0f);
  during.no_3d = true;
  EXPECT_EQ(peaks(l.tick({play_event(during)})).left, 0);  // played while paused: it waits
  EXPECT_EQ(peaks(l.ticks(2)).left, 0);
  l.player.resume();
  Samples mix = first;
  const Samples rest = l.ticks(20);
  mix.insert(mix.end(), rest.begin(), rest.end());
  // Both tones from here on: the first's rest and the second whole, which
  // ends a quarter second after the resume.
  EXPECT_EQ(heard_frames(mix), kFramesPerTick + testing::kToneFrames);
  EXPECT_TRUE(sounds_at(spectrum(rest), kToneBin));
  EXPECT_TRUE(sounds_at(spectrum(rest), kHighBin));
}

// Energy of each tick's mix: the sum of its squared samples, both channels.
std::vector<double> tick_energies(const Samples& mix) {
  std::vector<double> energies;
  const std::size_t tick_samples = std::size_t{kFramesPerTick} * kMixChannels;
  for (std::size_t at = 0; at + tick_samples <= mix.size(); at += tick_samples) {
    double sum = 0;
    for (std::size_t i = at; i < at + tick_samples; ++i) sum += static_cast<double>(mix[i]) * mix[i];
    energies.push_back(sum);
  }
  return energies;
}

TEST(SoundPlayer, TheDefaultDeviceOpensOrSaysWhyTheRunIsSilent) {
  // Machines differ: with a sound device the player runs as on the
  // loopback device (but renders nothing itself); without one it gives
  // the reason, and the line a run prints says so.
  core::Result<SoundPlayer, std::string> opened = SoundPlayer::open_default();
  if (!opened.ok()) {
    EXPECT_EQ(opened.error(), "no sound device");
    EXPECT_EQ(silent_line(opened.error()), "sound: the run is silent (no sound device)");
    return;
  }
  Listening l;
  SoundPlayer& player = opened.value();
  AudioEvent::Play play = listen_play(kTone, std::nullopt, {}, 0.1f, 0.0f);
  EXPECT_TRUE(world::queue_audio_event(l.w.world().audio, {play}));
  player.update(l.w.vm(), l.listener);
  EXPECT_EQ(player.playing(), 1u);
  EXPECT_TRUE(player.render_tick().empty());
  player.pause();
  player.resume();
  player.close();
  EXPECT_EQ(player.playing(), 0u);
}

TEST(SoundPlayer, TheDemoLevelIsHeardAtTheTicksItsScriptPlays) {
  // Two seconds of the demo map heard from the play camera, as
  // QV7_AUDIO_OUT hears it. The queue is left whole, as QV7_AUDIO_DEBUG
  // reports it after the run; each Play in it is heard from its tick on,
  // and nothing before the first.
  constexpr int kDemoTicks = 120;
  const std::vector<testing::DemoFile>& files = testing::shared_demo_game_files();
  testing::MemoryVm built = testing::memory_vm(files);
  ASSERT_TRUE(testing::load_demo_level(built, files).ok());
  script::Vm& vm = *built.vm;
  core::Result<SoundPlayer, std::string> opened = SoundPlayer::open_loopback({.intake = EventIntake::Follow});
  ASSERT_TRUE(opened.ok()) << opened.error();
  SoundPlayer player = std::move(opened).value();

  std::ostream nowhere(nullptr);
  std::vector<std::size_t> play_ticks;
  Samples mix;
  for (int t = 0; t < kDemoTicks; ++t) {
    const std::size_t queued = world::world_of(vm).audio.events.size();
    world::tick_world(vm, 1.0f / 60.0f);
    const std::vector<AudioEvent>& queue = world::world_of(vm).audio.events;
    for (std::size_t i = queued; i < queue.size(); ++i) {
      if (std::holds_alternative<AudioEvent::Play>(queue[i].command)) play_ticks.push_back(static_cast<std::size_t>(t));
    }
    const core::Result<core::Camera, std::string> camera = world::choose_play_camera(vm, nowhere);
    ASSERT_TRUE(camera.ok());
    player.update(vm, *camera);
    const Samples one = player.render_tick();
    mix.insert(mix.end(), one.begin(), one.end());
  }
  // The torch's crackle every 0.75 s and the lift's hum as it sets off
  // after a second's rest: three plays, all in the queue.
  const std::vector<AudioEvent> reported = world::take_audio_events(world::world_of(vm).audio);
  EXPECT_EQ(std::count_if(reported.begin(), reported.end(),
                          [](const AudioEvent& e) { return std::holds_alternative<AudioEvent::Play>(e.command); }),
            3);
  ASSERT_EQ(play_ticks.size(), 3u);
  const std::vector<double> energy = tick_energies(mix);
  for (std::size_t t = 0; t < play_ticks.front(); ++t) EXPECT_EQ(energy[t], 0.0) << "tick " << t;
  for (const std::size_t t : play_ticks) EXPECT_GT(energy[t], energy[t - 1]) << "tick " << t;
  // Between the first crackle's end (a fifth of a second) and the hum, silence.
  EXPECT_EQ(energy[play_ticks[1] - 1], 0.0);
}

}  // namespace
}  // namespace qv7::sound
