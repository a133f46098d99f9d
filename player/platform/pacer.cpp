#include "player/platform/pacer.h"

#include <time.h>

#include <cerrno>
#include <cmath>
#include <cstdint>

namespace tamblor::platform {
namespace {

constexpr std::int64_t kNsPerUs = 1000;
constexpr std::int64_t kNsPerMs = 1000 * 1000;
constexpr std::int64_t kNsPerS = 1000 * 1000 * 1000;

std::int64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * kNsPerS + ts.tv_nsec;
}

// Sleeps until the monotonic clock reads deadline_ns; a signal does not cut the sleep short.
void SleepUntil(std::int64_t deadline_ns) {
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(deadline_ns / kNsPerS);
  ts.tv_nsec = static_cast<long>(deadline_ns % kNsPerS);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

class MonotonicPacer final : public Pacer {
 public:
  double Now() override { return static_cast<double>(MonotonicNs()) / kNsPerUs; }

  void WaitTick(double remaining_us) override {
    const std::int64_t now = MonotonicNs();
    const std::int64_t next_ms = (now / kNsPerMs + 1) * kNsPerMs;
    std::int64_t deadline = next_ms;
    if (remaining_us > 0 && remaining_us < 1000.0) {
      const std::int64_t due = now + static_cast<std::int64_t>(std::ceil(remaining_us * kNsPerUs));
      if (due < deadline) deadline = due;
    }
    SleepUntil(deadline);
  }

  void Sleep(double us) override {
    if (us <= 0) return;
    SleepUntil(MonotonicNs() + static_cast<std::int64_t>(us * kNsPerUs));
  }
};

}  // namespace

Pacer& SystemPacer() {
  static MonotonicPacer pacer;
  return pacer;
}

}  // namespace tamblor::platform
