// The playback thread: its pacing, pause, stop and end, and the calls the front end makes while
// it runs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numeric>
#include <string>

#include "tests/core/engine_test_player.h"

namespace tamblor::core {
namespace {

using test::CountdownPlayer;
using test::FakePacer;
using test::WaitFor;

struct EngineThreads : ::testing::Test {
  bool Start(PlaybackEngine& engine, bool non_reset = false) {
    return engine.Play(non_reset, [this] { return player.Start(0).code() == 0; });
  }
  bool Ended(PlaybackEngine& engine) {
    return WaitFor([&] { return engine.state() == RunState::Stopped; });
  }
  CountdownPlayer player;
  PlayerSlot driver{&player};
};

double Sum(const std::vector<double>& v) {
  return std::accumulate(v.begin(), v.end(), 0.0);
}

TEST_F(EngineThreads, SleepsToTheDueTimeOnly) {
  // The clock starts a quarter millisecond off any grid. Tick(0) makes the first step at once;
  // the thread then sleeps to the moment the next step is due and calls Tick then. That is its
  // only wake-up a step, and every step lands exactly on its 10 ms mark.
  FakePacer clock(250.0);
  player.clock = &clock;
  player.steps_to_play = 100;
  PlaybackEngine engine(driver, clock);
  engine.FileAccepted();
  ASSERT_TRUE(Start(engine));
  ASSERT_TRUE(Ended(engine));

  ASSERT_EQ(player.elapsed.size(), 100u) << "one Tick a step";
  for (std::size_t i = 0; i < player.elapsed.size(); ++i)
    EXPECT_NEAR(player.elapsed[i], i == 0 ? 0.0 : 10.0, 1e-9) << "Tick " << i;

  ASSERT_EQ(player.step_times.size(), 100u);
  for (std::size_t k = 0; k < 100; ++k)
    ASSERT_NEAR(player.step_times[k], 250.0 + 10000.0 * k, 1e-6) << "step " << k;

  const std::vector<FakePacer::Nap> naps = clock.naps();
  ASSERT_EQ(naps.size(), 99u) << "one wake-up a step";
  for (std::size_t i = 0; i < naps.size(); ++i) {
    EXPECT_NEAR(naps[i].deadline_us, 250.0 + 10000.0 * static_cast<double>(i + 1), 1e-6) << "sleep " << i;
    EXPECT_FALSE(naps[i].woken) << "sleep " << i;
  }
  // The song ended by itself: no Stop.
  EXPECT_EQ(player.stops, 0);
}

TEST_F(EngineThreads, StepsNearerThanAMillisecondAreMadeTogetherOnceAMillisecond) {
  // Steps every 0.25 ms, as dense PCM writes: the thread sleeps a whole millisecond after each
  // call and then makes the four steps that fell due, none early and none a millisecond late.
  FakePacer clock;
  player.clock = &clock;
  player.period_ms = 0.25;
  player.steps_to_play = 40;
  PlaybackEngine engine(driver, clock);
  engine.FileAccepted();
  ASSERT_TRUE(Start(engine));
  ASSERT_TRUE(Ended(engine));

  ASSERT_EQ(player.step_times.size(), 40u);
  for (std::size_t k = 0; k < 40; ++k) {
    const double due = 250.0 * static_cast<double>(k);
    EXPECT_GE(player.step_times[k], due - 1e-6) << "step " << k;
    EXPECT_LT(player.step_times[k], due + 1000.0) << "step " << k;
  }
  const std::vector<FakePacer::Nap> naps = clock.naps();
  ASSERT_EQ(naps.size(), 10u);
  for (std::size_t i = 0; i < naps.size(); ++i)
    EXPECT_NEAR(naps[i].deadline_us, 1000.0 * static_cast<double>(i + 1), 1e-6) << "sleep " << i;
  EXPECT_NEAR(Sum(player.elapsed), 10.0, 1e-6)
      << "the clock's time at the last call, handed to the song once";
}

TEST_F(EngineThreads, ATickHeldUpByTheBoardIsCaughtUpAndTheSongKeepsItsTime) {
  // The fifth step's Tick takes 35 ms, as one whose write waits on a full link: the next Tick
  // receives the real elapsed time, the three steps that fell due meanwhile are made at once, and
  // from the next one on every step is back on its 10 ms mark.
  FakePacer clock;
  player.clock = &clock;
  player.steps_to_play = 12;
  player.on_step = [&](int step) {
    if (step == 5) clock.Advance(35000.0);
  };
  PlaybackEngine engine(driver, clock);
  engine.FileAccepted();
  ASSERT_TRUE(Start(engine));
  ASSERT_TRUE(Ended(engine));

  const std::vector<double> expected = {0,     10000, 20000, 30000, 40000,  75000,
                                        75000, 75000, 80000, 90000, 100000, 110000};
  ASSERT_EQ(player.step_times.size(), expected.size());
  for (std::size_t k = 0; k < expected.size(); ++k)
    EXPECT_NEAR(player.step_times[k], expected[k], 1e-6) << "step " << k;
  EXPECT_NEAR(Sum(player.elapsed), 110.0 + 0.0, 1e-6) << "every microsecond handed to the song once";
}

TEST_F(EngineThreads, TenSecondsOfPauseAreNotCounted) {
  FakePacer clock;
  player.clock = &clock;
  player.steps_to_play = 6;
  PlaybackEngine engine(driver, clock);
  std::size_t ticks_before_pause = 0;
  player.on_step = [&](int step) {
    if (step == 3) {
      ticks_before_pause = player.elapsed.size();
      engine.Pause();
    }
  };
  engine.FileAccepted();
  ASSERT_TRUE(Start(engine));
  // Paused, the thread sleeps without a deadline; ten seconds go by.
  ASSERT_TRUE(clock.WaitAsleep());
  const double paused_at = clock.Now();
  clock.Advance(10e6);
  engine.Pause();
  ASSERT_TRUE(Ended(engine));

  // Six steps of 10 ms: the song's clock says 50 ms from the first step to the last, whatever
  // the wall clock did meanwhile.
  EXPECT_NEAR(Sum(player.elapsed), 50.0, 1e-6);
  // The first Tick after the pause gets only what was consumed before it.
  ASSERT_GT(player.elapsed.size(), ticks_before_pause);
  EXPECT_LT(player.elapsed[ticks_before_pause], 10.0);
  EXPECT_NEAR(player.step_times.back() - player.step_times.front() - 10e6, 50000.0, 1e-6);
  // The pause was one sleep, ended by the resume.
  const std::vector<FakePacer::Nap> naps = clock.naps();
  const auto pause =
      std::find_if(naps.begin(), naps.end(), [](const auto& n) { return std::isinf(n.deadline_us); });
  ASSERT_NE(pause, naps.end());
  EXPECT_EQ(pause->from_us, paused_at);
  EXPECT_TRUE(pause->woken);
  EXPECT_EQ(std::count_if(naps.begin(), naps.end(), [](const auto& n) { return std::isinf(n.deadline_us); }),
            1);
}

TEST_F(EngineThreads, PauseResumeStopAndRestartWakeTheSleepingThreadAtOnce) {
  // The clock stands still while the thread sleeps towards its next call, 10 ms ahead; each
  // control must end that sleep without the clock moving, and the thread must act on it.
  struct Case {
    const char* what;
    std::function<void(PlaybackEngine&)> act;
    std::function<bool(PlaybackEngine&)> done;  // what the woken thread has then done
  };
  const int ticks_at_first_sleep = 1;
  const std::vector<Case> cases = {
      {"pause", [this](PlaybackEngine& e) { e.Pause(); },
       [this](PlaybackEngine& e) { return e.state() == RunState::Paused; }},
      {"stop", [this](PlaybackEngine& e) { e.StopRequest(); },
       [this](PlaybackEngine& e) { return e.state() == RunState::Stopped && player.stops == 1; }},
      {"restart (NonReset)",
       [this](PlaybackEngine& e) { e.Play(true, [this] { return player.Start(0).code() == 0; }); },
       [this](PlaybackEngine&) { return player.starts == 2 && player.ticks > ticks_at_first_sleep; }},
  };
  for (const Case& c : cases) {
    player.Reset();
    FakePacer clock;
    clock.Hold(true);
    PlaybackEngine engine(driver, clock);
    engine.FileAccepted();
    ASSERT_TRUE(Start(engine));
    ASSERT_TRUE(clock.WaitAsleep()) << c.what;
    ASSERT_EQ(player.ticks, ticks_at_first_sleep) << c.what;
    c.act(engine);
    EXPECT_TRUE(WaitFor([&] { return !clock.naps().empty() && c.done(engine); })) << c.what;
    const std::vector<FakePacer::Nap> naps = clock.naps();
    ASSERT_FALSE(naps.empty()) << c.what;
    EXPECT_TRUE(naps.front().woken) << c.what;
    EXPECT_EQ(naps.front().until_us, 0.0) << c.what << ": woken without the clock moving";
    EXPECT_EQ(naps.front().deadline_us, 10000.0) << c.what;
    if (c.what == std::string("pause")) {
      // Resumed, the paused thread calls Tick at once.
      ASSERT_TRUE(clock.WaitAsleep());
      const int ticks = player.ticks;
      engine.Pause();
      EXPECT_TRUE(WaitFor([&] { return player.ticks > ticks; }));
      EXPECT_EQ(clock.Now(), 0.0);
    }
    clock.Hold(false);
    engine.StopRequest();
  }
}

TEST_F(EngineThreads, StatusAndStopNeverWaitBehindAStalledTick) {
  // The third step's Tick hangs, as one whose USB write is stalled: the status refresh still
  // answers at once, with the text made before the stall; a stop waits only its patience, shows
  // "[STOPPING]", and completes, with the player's Stop, once the Tick returns.
  std::atomic<bool> in_stall{false}, released{false};
  player.period_ms = 1.0;
  player.on_step = [&](int step) {
    std::snprintf(player.status, kStatusTextSize, "step %d", step);
    if (step == 3) {
      in_stall = true;
      while (!released) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  PlaybackEngine engine(driver);
  engine.FileAccepted();
  ASSERT_TRUE(Start(engine));
  ASSERT_TRUE(WaitFor([&] { return in_stall.load(); }));

  std::array<char, kStatusLineSize> line{};
  ASSERT_EQ(engine.RefreshStatus(line), StatusUpdate::Updated);
  EXPECT_THAT(std::string(line.data()), testing::AnyOf("> song 0", "> step 1", "> step 2"));
  EXPECT_FALSE(engine.StopRequest(std::chrono::milliseconds(20)));
  EXPECT_EQ(engine.state(), RunState::StopRequested);
  ASSERT_EQ(engine.RefreshStatus(line), StatusUpdate::Updated);
  EXPECT_STREQ(line.data(), "[STOPPING]");
  EXPECT_FALSE(engine.Play(false, [] { return true; })) << "Play does nothing while stopping";
  EXPECT_EQ(player.stops, 0);

  released = true;
  ASSERT_TRUE(Ended(engine));
  EXPECT_EQ(player.ticks, 3) << "no Tick after the stalled one";
  EXPECT_EQ(engine.RefreshStatus(line), StatusUpdate::Stopped);
  EXPECT_STREQ(line.data(), "[STOP]");
  EXPECT_EQ(player.stops, 1);
  engine.StopRequest();
  EXPECT_EQ(player.stops, 1);
}

TEST_F(EngineThreads, TickEndingPlaybackShowsStopAndALaterStopDoesNothing) {
  player.steps_to_play = 1;
  PlaybackEngine engine(driver);
  engine.FileAccepted();
  ASSERT_TRUE(Start(engine));
  ASSERT_TRUE(Ended(engine));
  std::array<char, kStatusLineSize> line{};
  EXPECT_EQ(engine.RefreshStatus(line), StatusUpdate::Stopped);
  EXPECT_STREQ(line.data(), "[STOP]");
  engine.StopRequest();
  EXPECT_EQ(player.stops, 0);
  EXPECT_EQ(player.ticks, 1);
}

TEST_F(EngineThreads, EmptyTickEndsPlayback) {
  PlaybackEngine engine(driver);
  engine.FileAccepted();
  ASSERT_TRUE(engine.Play(false, [this] {
    player.Start(0);
    driver.player = nullptr;  // an empty slot from here on
    return true;
  }));
  EXPECT_TRUE(Ended(engine));
}

TEST_F(EngineThreads, PlayWhilePausedRestartsOnANewThreadOrResumesTheSameOne) {
  struct Case {
    bool non_reset;
    int stops;
    bool new_thread;
  };
  for (const Case c : {Case{false, 1, true}, Case{true, 0, false}}) {
    player.Reset();
    FakePacer clock;
    PlaybackEngine engine(driver, clock);
    engine.FileAccepted();
    // Paused from inside the fifth step, so that the fake clock cannot run far ahead.
    bool paused_once = false;
    player.on_step = [&](int step) {
      if (step == 5 && !paused_once) {
        paused_once = true;
        engine.Pause();
      }
    };
    ASSERT_TRUE(Start(engine));
    // The thread has seen the pause once it sleeps without a deadline.
    ASSERT_TRUE(clock.WaitAsleep());
    ASSERT_EQ(engine.state(), RunState::Paused);
    const int ticks_at_pause = player.ticks;

    ASSERT_TRUE(Start(engine, c.non_reset));
    EXPECT_EQ(engine.state(), RunState::Playing);
    ASSERT_TRUE(WaitFor([&] { return player.ticks > ticks_at_pause + 5; }));
    engine.StopRequest();
    EXPECT_EQ(engine.state(), RunState::Stopped);

    EXPECT_EQ(player.stops, c.stops + 1) << "non_reset " << c.non_reset;
    EXPECT_EQ(player.starts, 2);
    EXPECT_EQ(player.threads, c.new_thread ? 2 : 1) << "non_reset " << c.non_reset;
    // A new thread's first Tick receives 0 ms.
    if (c.new_thread) {
      EXPECT_EQ(player.elapsed[ticks_at_pause], 0.0);
    }
  }
}

// A player that loads only files that exist, for the reload of a file deleted meanwhile.
class LoadsIfPresent final : public CountdownPlayer {
 public:
  Result Load(const char* path) override {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return Status::CannotOpen;
    std::fclose(f);
    return {};
  }
};

TEST_F(EngineThreads, ReloadOfADeletedFileStartsNothing) {
  const std::string file = (std::filesystem::path(TAMBLOR_BINARY_DIR) / "engine_reload_test.bin").string();
  {
    std::FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  LoadsIfPresent present;
  Player* const players[] = {&present, &present};
  ASSERT_EQ(DispatchFile(driver, file.c_str(), players), &present);
  present.steps_to_play = 1;
  PlaybackEngine engine(driver);
  engine.FileAccepted();
  auto reload_and_start = [&] {
    CallUnload(driver);
    if (!DispatchFile(driver, file.c_str(), players)) return false;
    return present.Start(0).code() == 0;
  };
  ASSERT_TRUE(engine.Play(false, reload_and_start));
  ASSERT_TRUE(Ended(engine));
  const int ticks = present.ticks;

  std::filesystem::remove(file);
  EXPECT_FALSE(engine.Play(false, reload_and_start));
  EXPECT_EQ(engine.state(), RunState::Stopped);
  EXPECT_EQ(present.starts, 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(present.ticks, ticks);
}

TEST_F(EngineThreads, StatusLineCarriesThePlayersTextBehindItsPrefix) {
  std::memset(player.status, 'x', kStatusTextSize - 1);
  player.status[kStatusTextSize - 1] = '\0';
  PlaybackEngine engine(driver);
  engine.FileAccepted();
  ASSERT_TRUE(Start(engine));
  std::array<char, kStatusLineSize> line{};
  ASSERT_EQ(engine.RefreshStatus(line), StatusUpdate::Updated);
  EXPECT_EQ(std::string(line.data()), "> " + std::string(97, 'x'));
  engine.Pause();
  ASSERT_EQ(engine.RefreshStatus(line), StatusUpdate::Updated);
  EXPECT_EQ(std::string(line.data()), "@ " + std::string(97, 'x'));

  // An empty Describe leaves the prefix alone (its text is taken when the song starts again).
  engine.WithDriverLock([&] { player.describes_nothing = true; });
  ASSERT_TRUE(Start(engine, true));
  engine.Pause();
  ASSERT_EQ(engine.RefreshStatus(line), StatusUpdate::Updated);
  EXPECT_STREQ(line.data(), "@ ");
  engine.StopRequest();
  EXPECT_EQ(player.stops, 1);
}

TEST_F(EngineThreads, FrontEndCallsNeverOverlapATick) {
  // Real clock: restarts with "NonReset", status refreshes and stop requests on this thread
  // while the playback thread ticks every millisecond. The player's state is plain memory; the
  // engine's lock is all that keeps the two threads apart.
  player.period_ms = 1.0;
  PlaybackEngine engine(driver);
  engine.FileAccepted();
  std::array<char, kStatusLineSize> line{};
  for (int round = 0; round < 5; ++round) {
    ASSERT_TRUE(Start(engine));
    for (int i = 0; i < 20; ++i) {
      ASSERT_TRUE(Start(engine, true));
      engine.RefreshStatus(line);
      if (i % 7 == 3) engine.Pause();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    engine.StopRequest();
    ASSERT_EQ(engine.state(), RunState::Stopped);
  }
  EXPECT_EQ(player.overlaps, 0);
  EXPECT_EQ(player.stops, 5);
  EXPECT_GT(player.ticks, 0);
}

TEST_F(EngineThreads, ControlsRacingTheSongsEndNeverLeaveAStateNoThreadServes) {
  // The song ends at its first Tick while Pause or Play arrive: each must see either the
  // running thread or its end, never set a state that the stop request would wait on for ever.
  player.steps_to_play = 1;
  PlaybackEngine engine(driver);
  engine.FileAccepted();
  for (int i = 0; i < 300; ++i) {
    const int ticks = player.ticks;
    ASSERT_TRUE(Start(engine));
    while (player.ticks == ticks) {
    }
    if (i % 2 == 0)
      engine.Pause();
    else
      Start(engine, true);
    engine.StopRequest();
    ASSERT_TRUE(Ended(engine)) << "round " << i;
  }
}

}  // namespace
}  // namespace tamblor::core
