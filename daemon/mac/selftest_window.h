// The self-test's window process (`selftest-window DIR/window`): a regular application with one
// text window and an Edit menu's Paste, whose text the runner reads through the exchange folder.
#pragma once

#include <string>

namespace mac::selftest {

[[noreturn]] void run_window(const std::string& window_dir);

}  // namespace mac::selftest
