// The self-test: the daemon, running on its sample configuration, fires synthetic chords at a
// window of a second process of the same program (`selftest-window DIR/window`) and compares what
// arrives there. The two processes talk only through small files in the exchange folder: the
// window process writes `view` (key flag and text) every 20 ms, the runner asks with `clear`
// and `quit`.
#pragma once

#include <string>
#include <utility>

#include "daemon/doctor/selftest_report.h"

namespace mac::selftest {

// The runner; always ends the process (exit code 0 when every check passed, else 1). The user's
// clipboard is put back before it ends, whatever the outcome.
[[noreturn]] void run(const std::string& dir);
// The thread body the self-test mode starts.
[[noreturn]] void runner_thread(const std::string& dir);

// The last text read from the window and the in-process latency in milliseconds.
std::pair<std::string, double> fire_and_wait(const std::string& window_dir, const std::string& keys,
                                             const std::string& expected);
::doctor::View read_view(const std::string& window_dir);
bool screen_locked();

}  // namespace mac::selftest
