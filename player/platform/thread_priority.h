// The playback thread asks for real-time scheduling so that other work on the machine does not
// delay its wake-ups. Without the privilege (no CAP_SYS_NICE, no rtprio limit) it plays on at
// normal priority: the request never fails playback and says nothing.
#pragma once

#include <thread>

namespace tamblor::platform {

// Asks for SCHED_FIFO for thread. Returns true when granted; callers may ignore the result.
bool RequestRealtimePriority(std::thread& thread);

}  // namespace tamblor::platform
