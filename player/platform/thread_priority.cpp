#include "player/platform/thread_priority.h"

#include <pthread.h>
#include <sched.h>

namespace tamblor::platform {

// A low real-time priority: above every normal thread, below the kernel's own real-time work.
// The playback thread sleeps between its short Ticks, so it cannot starve the machine.
constexpr int kPlaybackPriority = 10;

bool RequestRealtimePriority(std::thread& thread) {
  if (!thread.joinable()) return false;
  sched_param param{};
  const int lowest = sched_get_priority_min(SCHED_FIFO);
  const int highest = sched_get_priority_max(SCHED_FIFO);
  param.sched_priority = kPlaybackPriority < lowest ? lowest : kPlaybackPriority > highest ? highest : kPlaybackPriority;
  return pthread_setschedparam(thread.native_handle(), SCHED_FIFO, &param) == 0;
}

}  // namespace tamblor::platform
