// The one fixture for the real daemon on a shared desktop of its own: a fresh HOME, a broker serving
// a desktop folder under it, the daemon started in the background and driven as a person would
// (windows opened, keys typed and chords fired with the desktop's control tool, menu items clicked
// and dialogs answered), and what the windows, the clipboard, the menu and the overlay show read
// back with it. Nothing reaches the user's own desktop or HOME.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/sys/process.h"
#include "tests/support/daemon.h"
#include "tests/support/running.h"

namespace qmtest {

class DaemonOnDesktop : public ::testing::Test {
 protected:
  // The environment of every process of the test: its HOME, desktop and (unless `with_config` is
  // false: the default path under HOME) configuration.
  std::vector<std::pair<std::string, std::string>> env(bool with_config = true) const;
  // Starts the daemon's program with these arguments in the background, with env(with_config) and
  // `extra` on top; it is killed when the pointer goes.
  std::unique_ptr<Background> launch(std::vector<std::string> args = {"run"},
                                     std::vector<std::pair<std::string, std::string>> extra = {},
                                     bool with_config = true) const;
  // Starts `quillmar-daemon run` as `daemon` and waits until its keyboard tap is enabled and the
  // menu says it is active; false when that does not come.
  bool start(bool with_config = true);
  // Waits until the daemon's keyboard tap is enabled on the desktop: a chord fired then is seen.
  bool tap_runs(std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
  // Whether the process runs a thread of this name.
  static bool runs_thread(int pid, const std::string& name);

  // One control-tool command run to its end.
  sys::Captured tool_run(std::vector<std::string> args) const;
  // Its standard output.
  std::string tool(std::vector<std::string> args) const { return tool_run(std::move(args)).out; }
  std::string show() const { return tool({"show"}); }
  std::string programs() const { return tool({"show", "--programs"}); }
  // Waits until `show` holds `text`.
  bool shows(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
  // Opens a window in front; gives its id.
  std::string open_window(const std::string& bundle, const std::string& title) const;
  // The id `show` gives the window titled so; empty when there is none.
  std::string window_titled(const std::string& title) const;
  std::string text(const std::string& window) const { return tool({"text", window}); }
  // Waits until the window's text is `expected`; false with the text left as it was.
  bool text_becomes(const std::string& window, const std::string& expected,
                    std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
  // Types on the hardware keyboard without modifiers.
  void type(const std::string& keys) const { tool({"type", keys}); }
  // Holds the super modifiers (cmd+alt), types the keys and lets go.
  void fire(const std::string& keys) const;
  // A command of the same program with the same HOME, desktop and configuration, run to its end.
  Outcome command(std::vector<std::string> args, std::vector<std::pair<std::string, std::string>> extra = {}) const;

  TempDir home;
  Broker broker{home / "desktop"};
  std::string config = home / "cfg/quillmar.yml";
  std::unique_ptr<Background> daemon;
};

}  // namespace qmtest
