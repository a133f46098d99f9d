#include "player/core/playback_engine.h"

#include <cstring>
#include <system_error>

#include "player/platform/pacer.h"
#include "player/platform/thread_priority.h"

namespace tamblor::core {
namespace {

// Steps nearer together than this are made together: after a Tick that asks for less (but not
// for "at once"), the next call comes this long after the last one, and makes every step due by
// then. A file of dense writes (PCM) thus wakes the thread at most once a millisecond, as the
// 1 ms timer of the original design did, and its writes go out in one transfer a millisecond.
constexpr double kFinestStepUs = 1000.0;
// Elapsed times below one microsecond are left to accumulate.
constexpr double kMinElapsedUs = 1.0;

bool Running(RunState state) {
  return (static_cast<std::uint8_t>(state) & 3) != 0;
}
bool Ticking(RunState state) {
  return (static_cast<std::uint8_t>(state) & 2) != 0;
}
bool Active(RunState state) {
  return state == RunState::Paused || state == RunState::Playing;
}

// The engine's three calls into the player.
double TickPlayer(const PlayerSlot& driver, double elapsed_ms) {
  return CallTick(driver, elapsed_ms);
}
void DescribePlayerStatus(const PlayerSlot& driver, char* text) {
  CallDescribe(driver, DescribeStatus, text);
}
void StopPlayer(const PlayerSlot& driver) {
  CallStop(driver);
}

void CopyText(std::array<char, kStatusLineSize>& line, const char* text) {
  std::strncpy(line.data(), text, line.size() - 1);
  line.back() = '\0';
}

}  // namespace

PlaybackEngine::PlaybackEngine(PlayerSlot& driver)
    : driver_(driver), own_pacer_(std::make_unique<platform::MonotonicPacer>()), pacer_(*own_pacer_) {}

PlaybackEngine::PlaybackEngine(PlayerSlot& driver, platform::Pacer& pacer) : driver_(driver), pacer_(pacer) {}

PlaybackEngine::~PlaybackEngine() {
  StopRequest();
  if (thread_.joinable()) thread_.join();
}

RunState PlaybackEngine::state() const {
  return state_.load();
}

void PlaybackEngine::FileAccepted() {
  state_.store(RunState::Stopped);
}

bool PlaybackEngine::Play(bool non_reset, const std::function<bool()>& prepare) {
  const RunState before = state_.load();
  if (before != RunState::Stopped && !Active(before)) return false;
  if (before != RunState::Stopped && !non_reset) StopRequest();
  // A stop that waited on a stalled Tick silences the chips before the song starts again.
  FinishStop();

  bool start_thread = false;
  {
    std::lock_guard guard(driver_lock_);
    if (prepare && !prepare()) return false;
    PublishStatus();
    // Under the lock: a thread that ends now has either ended already (state 0, a new thread
    // follows) or will tick the song just started.
    start_thread = state_.exchange(RunState::Playing) == RunState::Stopped;
    if (!start_thread) ++restarts_;
  }
  if (!start_thread) {
    pacer_.Wake();  // the restarted song's first step is due now
    return true;
  }

  // A thread that ended by itself has set state 0 and is on its way out.
  if (thread_.joinable()) thread_.join();
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    state_.store(RunState::Stopped);
    return true;  // the status refresh shows "[STOP]"
  }
  platform::RequestRealtimePriority(thread_);
  return true;
}

bool PlaybackEngine::Reposition(const std::function<void()>& reposition) {
  {
    std::lock_guard guard(driver_lock_);
    // Under the lock: a song that ends does so inside a Tick, in the same hold of the lock.
    if (!Active(state_.load())) return false;
    reposition();
    PublishStatus();
    ++restarts_;
  }
  pacer_.Wake();
  return true;
}

void PlaybackEngine::Pause() {
  RunState s = state_.load();
  // Compare-and-swap, so that a song ending at this moment (state 0) is not turned into a
  // pause that no thread serves.
  for (;;) {
    if (s == RunState::Playing) {
      if (state_.compare_exchange_weak(s, RunState::Paused)) break;
    } else if (s == RunState::Paused) {
      if (state_.compare_exchange_weak(s, RunState::Playing)) break;
    } else {
      return;
    }
  }
  pacer_.Wake();
}

void PlaybackEngine::StopRequest() {
  StopRequest(std::chrono::milliseconds::max());
}

bool PlaybackEngine::StopRequest(std::chrono::milliseconds patience) {
  RunState s = state_.load();
  bool requested = false;
  // Compare-and-swap: if the thread has just ended by itself (state 0), a 4 written over that
  // would be waited on for ever.
  while (Active(s) && !(requested = state_.compare_exchange_weak(s, RunState::StopRequested))) {
  }
  std::unique_lock guard(end_lock_);
  if (requested) {
    stop_under_way_ = true;
    pacer_.Wake();
  }
  if (!stop_under_way_) return true;
  auto ended = [this] { return state_.load() == RunState::Stopped; };
  if (patience == std::chrono::milliseconds::max()) {
    ended_.wait(guard, ended);
  } else if (!ended_.wait_for(guard, patience, ended)) {
    return false;
  }
  guard.unlock();
  FinishStop();
  return true;
}

void PlaybackEngine::FinishStop() {
  {
    std::lock_guard guard(end_lock_);
    if (!stop_under_way_) return;
    stop_under_way_ = false;
  }
  if (thread_.joinable()) thread_.join();
  StopPlayer(driver_);
}

StatusUpdate PlaybackEngine::RefreshStatus(std::array<char, kStatusLineSize>& line) {
  const RunState s = state_.load();
  if (s == RunState::Stopped) {
    FinishStop();  // a stop that had to wait for a stalled Tick
    CopyText(line, "[STOP]");
    return StatusUpdate::Stopped;
  }
  if (s == RunState::StopRequested) {
    CopyText(line, "[STOPPING]");
    return StatusUpdate::Updated;
  }
  if (!Active(s)) return StatusUpdate::Unchanged;

  line[0] = s == RunState::Playing ? '>' : '@';
  line[1] = ' ';
  static_assert(kStatusLineSize - 2 == kStatusTextSize);
  {
    // Between two Ticks the text is made here, fresh; during one (a long write to a stalled
    // board holds the driver), the text of the last Tick is shown and the next one is asked to
    // make it. Never blocks the caller.
    std::unique_lock driver(driver_lock_, std::try_to_lock);
    if (driver.owns_lock()) {
      PublishStatus();
    } else {
      status_wanted_.store(true, std::memory_order_relaxed);
    }
    std::lock_guard guard(status_lock_);
    std::memcpy(line.data() + 2, status_.data(), status_.size());
  }
  line.back() = '\0';
  return StatusUpdate::Updated;
}

void PlaybackEngine::PublishStatus() {
  std::array<char, kStatusTextSize> text{};  // an empty Describe writes nothing
  DescribePlayerStatus(driver_, text.data());
  text.back() = '\0';
  std::lock_guard guard(status_lock_);
  status_ = text;
}

void PlaybackEngine::SetStopped() {
  {
    std::lock_guard guard(end_lock_);
    state_.store(RunState::Stopped);
  }
  ended_.notify_all();
}

double PlaybackEngine::LockedTick(Countdown& c) {
  std::lock_guard guard(driver_lock_);
  if (restarts_.load() != c.restarts_seen) {
    // The song was started again ("NonReset"): its time begins now, as on a new thread, and none
    // of the old song's countdown is charged to it.
    c.restarts_seen = restarts_.load();
    c.given = 0.0;
    c.remaining = 0.0;
    c.last_mark = pacer_.Now();
  }
  const double result = TickPlayer(driver_, (c.given - c.remaining) * 0.001);
  // The status text is made when it is read, not after every Tick (formatting it was most of a
  // light song's Tick), unless a reader found the driver busy.
  if (status_wanted_.exchange(false, std::memory_order_relaxed)) PublishStatus();
  if (result < 0) SetStopped();
  return result;
}

void PlaybackEngine::Run() {
  platform::UsePreciseWakeUps();
  Countdown c;
  c.last_mark = pacer_.Now();
  c.restarts_seen = restarts_.load();
  for (;;) {
    pacer_.DiscardWake();
    const RunState s = state_.load();
    if (!Running(s)) break;
    if (!Ticking(s)) {
      // Paused until a resume, a restart or a stop wakes the thread; none of the pause is counted.
      pacer_.SleepUntil(platform::kNoDeadline);
      c.last_mark = pacer_.Now();
      continue;
    }

    const double result = LockedTick(c) * 1000.0;
    if (result < 0) return;  // the song is over; LockedTick has set state 0
    c.given = result > 0 && result < kFinestStepUs ? kFinestStepUs : result;
    c.remaining = c.given;
    WaitForTick(c);
  }
  std::lock_guard guard(driver_lock_);
  SetStopped();
}

// The countdown is slept to its end, on time: the step is due then. A change of the run state or
// a restart of the song ends the wait at once. The time is measured at least once, so that a
// Tick that asks to be called again at once receives the time it took.
void PlaybackEngine::WaitForTick(Countdown& c) {
  do {
    if (c.remaining > 0) pacer_.SleepUntilOnTime(c.last_mark + c.remaining);
    const double now = pacer_.Now();
    const double elapsed = now - c.last_mark;
    if (elapsed >= kMinElapsedUs) {
      c.remaining -= elapsed;
      c.last_mark = now;
    }
  } while (c.remaining > 0 && state_.load() == RunState::Playing && restarts_.load() == c.restarts_seen);
}

}  // namespace tamblor::core
