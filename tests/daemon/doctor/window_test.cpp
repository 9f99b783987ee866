// The Doctor window inside the daemon's process, on its own in-process desktop: it opens with the
// missing permission as its one step, turns ready by itself once it is granted, and its Try it
// window reports the chord's text arriving.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "core/vault/key_store.h"
#include "daemon/doctor/window.h"

#include "daemon/fire/try_it.h"
#include "daemon/state/state.h"
#include "desktop/application.h"
#include "desktop/apps.h"
#include "desktop/run_loop.h"
#include "desktop/system.h"
#include "tests/support/daemon.h"

namespace {

using namespace std::chrono_literals;

std::optional<int> window_titled(const std::string& title) {
  for (const auto& w : desktop::all_windows())
    if (w.title == title) return w.id;
  return std::nullopt;
}

bool has(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

std::vector<std::string> button_labels(int window) {
  std::vector<std::string> labels;
  for (const auto& b : desktop::window_buttons(window)) labels.push_back(b.label);
  return labels;
}

// The label of the button Return presses; empty when none.
std::string default_label(int window) {
  auto tag = desktop::window_default_button(window);
  for (const auto& b : desktop::window_buttons(window))
    if (tag == b.tag) return b.label;
  return "";
}

std::optional<int> tag_of(int window, const std::string& label) {
  for (const auto& b : desktop::window_buttons(window))
    if (b.label == label) return b.tag;
  return std::nullopt;
}

// Runs the main queue until `done` holds or 6 s have passed.
bool pump_until(const std::function<bool()>& done) {
  for (int i = 0; i < 120; ++i) {
    if (done()) return true;
    desktop::main_loop().run_for(50ms);
  }
  return done();
}

TEST(DoctorWindow, OpensWithTheMissingStepTurnsReadyByItselfAndTriesAChord) {
  qmtest::TempDir dir;
  ::setenv("QUILLMAR_DESKTOP", (dir / "desktop").c_str(), 1);
  std::string config = dir.write("quillmar.yml", "super: cmd+alt\nchords:\n  - keys: t\n    text: \"quillmar works\"\n");
  auto loaded = state::load_config_file(config);
  ASSERT_TRUE(loaded);
  auto messages = state::init(config, *loaded, std::nullopt, std::make_unique<vault::MemoryKeyStore>());
  mac::doctor::set_try_it_render(worker::render_for_try_it);

  // Opened with Accessibility missing: one step left, Return on its button.
  desktop::set_permission(desktop::Permission::Accessibility, false);
  mac::doctor::open_window();
  std::optional<int> doctor;
  ASSERT_TRUE(pump_until([&] { return (doctor = window_titled("quillmar \u2014 Doctor")).has_value(); }));
  auto labels = desktop::window_labels(*doctor);
  ASSERT_FALSE(labels.empty());
  EXPECT_EQ(labels[0], "1 step left");
  EXPECT_TRUE(has(labels, "Required"));
  EXPECT_TRUE(has(labels, "Optional"));
  EXPECT_EQ(default_label(*doctor), "Grant\u2026");
  EXPECT_FALSE(has(button_labels(*doctor), "Try it"));
  EXPECT_TRUE(has(button_labels(*doctor), "Turn on"));  // start at login is off
  EXPECT_TRUE(has(button_labels(*doctor), "Close"));

  // Granted while the window is open: the refresh shows it ready, with Return on Try it.
  desktop::set_permission(desktop::Permission::Accessibility, true);
  EXPECT_TRUE(pump_until([&] { return desktop::window_labels(*doctor)[0] == "quillmar is ready"; }));
  EXPECT_EQ(default_label(*doctor), "Try it");

  ASSERT_TRUE(desktop::press_window_button(*doctor, tag_of(*doctor, "Try it").value_or(-1)));
  std::optional<int> try_it;
  ASSERT_TRUE(pump_until([&] { return (try_it = window_titled("quillmar \u2014 Try it")).has_value(); }));
  auto try_labels = desktop::window_labels(*try_it);
  ASSERT_EQ(try_labels.size(), 2u);
  EXPECT_EQ(try_labels[0],
            "1. Click in the box below.\n2. Hold \u2325\u2318 and type t.\n3. Release \u2325\u2318.  Expected: quillmar "
            "works");
  desktop::insert_window_text(*try_it, "quillmar works");
  EXPECT_TRUE(pump_until([&] {
    return desktop::window_labels(*try_it).back() == "\u2713 It works. Chords type into any app the same way.";
  }));

  ASSERT_TRUE(desktop::press_window_button(*doctor, tag_of(*doctor, "Close").value_or(-1)));
  EXPECT_TRUE(pump_until([&] { return !desktop::is_visible(*doctor); }));
  ::unsetenv("QUILLMAR_DESKTOP");
}

}  // namespace
