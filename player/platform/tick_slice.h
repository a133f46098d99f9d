// How much of a backlog one Tick of a player may work off before it returns to the playback
// thread: a number of items (VGM commands, Velk steps) and a time on the monotonic clock. A file
// that asks for more writes than the boards can take makes every USB write wait while the link
// drains; without a bound on time as well as count, one Tick could then hold the thread for
// seconds, and the stop request, a pause or a song end by time would wait for it.
//
// The clock is read every kClockEvery items, so an item costs a counter and a compare; the slice's
// time counts from the first reading, so a Tick of a few items (most of them) never reads the
// clock, and a slice may run kClockEvery items longer than its time. Each slice ends on the item
// that spends it; what the player still owes goes into the next Tick.
#pragma once

#include <chrono>
#include <cstdint>

namespace tamblor::platform {

// A slice plus the write it ends on and the flush of what is pending stays well within 100 ms
// even on a link that drains its 64 KB buffer in about 70 ms.
inline constexpr std::chrono::milliseconds kTickSliceTime{10};

class TickSlice {
 public:
  static constexpr std::uint32_t kClockEvery = 16;

  // max_time zero: a bound by count alone (an export in virtual time, which must come out the
  // same however fast the machine is).
  TickSlice(std::uint32_t max_items, std::chrono::steady_clock::duration max_time)
      : max_items_(max_items), max_time_(max_time) {}

  // Counts one item done; true once the slice is spent.
  bool Spent() {
    ++items_;
    if (items_ >= max_items_) return true;
    return items_ % kClockEvery == 0 && TimeIsUp();
  }
  // Counts a run of n items done at once (stream writes); true once the slice is spent.
  bool Spent(std::uint32_t n) {
    items_ += n;
    if (items_ >= max_items_) return true;
    return TimeIsUp();
  }

 private:
  bool TimeIsUp() {
    if (max_time_.count() <= 0) return false;
    const auto now = std::chrono::steady_clock::now();
    if (deadline_ == std::chrono::steady_clock::time_point{}) deadline_ = now + max_time_;
    return now >= deadline_;
  }

  std::uint32_t items_ = 0;
  std::uint32_t max_items_;
  std::chrono::steady_clock::duration max_time_;
  std::chrono::steady_clock::time_point deadline_{};  // set at the first reading
};

}  // namespace tamblor::platform
