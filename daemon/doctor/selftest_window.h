// The self-test's window process (`selftest-window DIR/window`): the window of
// daemon/mac/selftest_window.h, whose text a worker thread hands to the runner through the
// exchange folder (`view` written every 20 ms, emptied on `clear`, ended by `quit`).
#pragma once

#include <string>

namespace mac::selftest {

[[noreturn]] void run_window(const std::string& window_dir);

// The window process's worker thread; ends the process on `quit` or 120 s after it started.
[[noreturn]] void window_worker(const std::string& window_dir);

}  // namespace mac::selftest
