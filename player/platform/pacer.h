// The playback thread's sense of time: a monotonic microsecond clock and the 1 ms pacing the
// thread sleeps on between two Ticks.
//
// The player was designed around a 1 ms periodic timer that signals an event the thread waits
// on. Here the thread sleeps to an absolute deadline instead: the next whole millisecond of the
// monotonic clock, or the moment the waiting time runs out if that comes first. The thread thus
// still wakes about every millisecond to look at the run state, and its last wake-up before a
// Tick is due lands on the due time itself rather than anywhere within the following
// millisecond.
#pragma once

namespace tamblor::platform {

class Pacer {
 public:
  virtual ~Pacer() = default;
  // Microseconds on a monotonic clock (the origin is arbitrary).
  virtual double Now() = 0;
  // Sleeps until the next whole millisecond or until remaining_us from now, whichever is first.
  virtual void WaitTick(double remaining_us) = 0;
  // Sleeps about us microseconds (the paused thread's poll).
  virtual void Sleep(double us) = 0;
};

// The pacer on the system's monotonic clock (clock_nanosleep with absolute deadlines).
Pacer& SystemPacer();

}  // namespace tamblor::platform
