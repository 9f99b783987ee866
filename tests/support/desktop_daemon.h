// The real daemon on a shared desktop of its own, driven as a person would: windows opened, keys
// typed and chords fired with the desktop's control tool, menu items clicked and dialogs answered,
// and what the windows, the clipboard, the menu and the overlay show read back with it.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/daemon.h"
#include "tests/support/running.h"

namespace qmtest {

class DaemonOnDesktop : public ::testing::Test {
 protected:
  // The environment of every process of the test: its HOME, desktop and configuration.
  std::vector<std::pair<std::string, std::string>> env() const;
  // Starts `quillmar-daemon run` and waits until its keyboard tap is enabled; false when it is not.
  bool start();
  // One control-tool command run to its end; gives its standard output.
  std::string tool(std::vector<std::string> args) const;
  std::string show() const { return tool({"show"}); }
  // Waits until `show` holds `text`.
  bool shows(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
  // Opens a window in front; gives its id.
  std::string open_window(const std::string& bundle, const std::string& title) const;
  std::string text(const std::string& window) const { return tool({"text", window}); }
  // Waits until the window's text is `expected`; false with the text left as it was.
  bool text_becomes(const std::string& window, const std::string& expected,
                    std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
  // Types on the hardware keyboard without modifiers.
  void type(const std::string& keys) const { tool({"type", keys}); }
  // Holds the super modifiers (cmd+alt), types the keys and lets go.
  void fire(const std::string& keys) const;
  // A command of the same program with the same HOME, desktop and configuration, run to its end.
  Outcome command(std::vector<std::string> args) const;

  TempDir home;
  Broker broker{home / "desktop"};
  std::string config = home / "cfg/quillmar.yml";
  std::unique_ptr<Background> daemon;
};

}  // namespace qmtest
