// The playback engine: plays the loaded file in real time on a thread of its own, driven by the
// run state that the front end and the playback thread share.
//
//   run state      value  set by
//   NoFile         255    start-up
//   Stopped        0      a file accepted; the playback thread at its end
//   Paused         1      Pause
//   Playing        3      Play
//   StopRequested  4      the stop request
//
// The thread runs while (state & 3) != 0 and calls Tick only while bit 1 is set. Between two
// Ticks it sleeps until the next one is due; every change of the run state wakes it at once.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "player/core/player_driver.h"

namespace tamblor::platform {
class Pacer;
}

namespace tamblor::core {

enum class RunState : std::uint8_t {
  Stopped = 0,
  Paused = 1,
  Playing = 3,
  StopRequested = 4,
  NoFile = 255,
};

inline constexpr std::size_t kStatusLineSize = 100;  // two prefix characters + 97 + terminator

// What the 50 ms status refresh did with the status line.
enum class StatusUpdate {
  Unchanged,  // leave the line as it is
  Updated,    // the line holds new text
  Stopped,    // the line is "[STOP]"; the refresh timer stops
};

class PlaybackEngine {
 public:
  explicit PlaybackEngine(PlayerSlot& driver);
  // The same on a pacer of the caller's (tests run the thread on a clock of their own).
  PlaybackEngine(PlayerSlot& driver, platform::Pacer& pacer);
  // Makes the stop request, so no playback thread outlives the engine.
  ~PlaybackEngine();
  PlaybackEngine(const PlaybackEngine&) = delete;
  PlaybackEngine& operator=(const PlaybackEngine&) = delete;

  RunState state() const;
  // A file was opened and accepted: the caller made the stop request first; state := Stopped.
  void FileAccepted();

  // Play. prepare runs the front end's share (Reload, Describe, Start with the song number)
  // under the driver lock, so that with non_reset it never overlaps a Tick; it returns false when
  // nothing is to be started (a failed reload). Returns true when playback runs afterwards and
  // the status refresh should be (re)started.
  bool Play(bool non_reset, const std::function<bool()>& prepare);
  // Playing becomes Paused, Paused becomes Playing; any other state is left alone.
  void Pause();
  // A song playing or paused is moved on the running thread (a seek): reposition runs under the
  // driver lock, and the thread counts the song's time afresh from its next Tick, as after a
  // restart; the run state stays. In any other state nothing is run and the result is false.
  bool Reposition(const std::function<void()>& reposition);
  // In state Paused or Playing: state := StopRequested, wait until the thread has set Stopped,
  // then the driver's Stop. A stop already under way (see below) is waited for and finished.
  // Otherwise nothing.
  void StopRequest();
  // The same, waiting at most patience for the thread (a Tick whose USB write is stalled can take
  // up to the link's time-out). Returns false when the thread is still running: the stop is then
  // under way, the status line says "[STOPPING]", and the next refresh that finds the thread
  // ended finishes it with the driver's Stop.
  bool StopRequest(std::chrono::milliseconds patience);

  // The 50 ms refresh: builds the status line ("[STOP]", "[STOPPING]", or "@ " or "> " and the
  // player's status as the playback thread last published it). Never waits for a Tick.
  StatusUpdate RefreshStatus(std::array<char, kStatusLineSize>& line);

  // Runs fn with the driver lock held (the calls a front end makes on the driver while a
  // playback thread may be ticking).
  template <typename Fn>
  auto WithDriverLock(Fn&& fn) {
    std::lock_guard guard(driver_lock_);
    return fn();
  }

 private:
  void Run();
  // The playback thread's clock, all in microseconds.
  struct Countdown {
    double given = 0.0;      // the wait the last Tick asked for
    double remaining = 0.0;  // what is left of it; given - remaining is the time consumed since
    double last_mark = 0.0;  // the time up to which remaining has been counted down
    std::uint32_t restarts_seen = 0;
  };
  // Tick under the driver lock with the time consumed since the last one (and the status text,
  // where a reader asked for it); a negative result ends playback (state := Stopped) in the same hold of the
  // lock, so that a Play with "NonReset" sees either the running thread or its end.
  double LockedTick(Countdown& c);
  // Sleeps until the next Tick is due.
  void WaitForTick(Countdown& c);
  // Copies the player's status text into the snapshot; called with the driver lock held.
  void PublishStatus();
  // The playback thread's last act: state := Stopped, and the stop request is told.
  void SetStopped();
  // The driver's Stop, once the thread of a stop request has ended.
  void FinishStop();

  PlayerSlot& driver_;
  std::unique_ptr<platform::Pacer> own_pacer_;
  platform::Pacer& pacer_;
  std::atomic<RunState> state_{RunState::NoFile};
  // Counts the restarts of a song on the running thread ("NonReset"), so that a sleeping thread
  // knows it was woken for one.
  std::atomic<std::uint32_t> restarts_{0};
  std::mutex driver_lock_;
  std::thread thread_;

  // The thread's end, for the stop request to wait on.
  std::mutex end_lock_;
  std::condition_variable ended_;
  // A stop request whose thread has not ended yet (the window's Stop during a stalled write).
  bool stop_under_way_ = false;

  // The player's status text as last made: by a status read between Ticks, or by the Tick
  // after a read that found the driver busy (status_wanted_).
  std::mutex status_lock_;
  std::array<char, kStatusTextSize> status_{};
  std::atomic<bool> status_wanted_{false};
};

}  // namespace tamblor::core
