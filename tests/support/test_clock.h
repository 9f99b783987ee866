// The clock a test process's timers, waits and time-outs read: it stands still until the test
// advances it, so due times are exact however busy the machine is. Installed at its first use and
// kept for the life of the process.
#pragma once

#include "core/sys/clock.h"

namespace qmtest {

inline sys::ManualClock& test_clock() {
  static sys::ManualClock* clock = [] {
    auto* c = new sys::ManualClock();
    sys::use_clock(*c);
    return c;
  }();
  return *clock;
}

}  // namespace qmtest
