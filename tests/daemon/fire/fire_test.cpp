/*
 * Runs fire_chord against windows of the in-process desktop, with its three outside effects
 * (overlay, tooltip and performer) replaced by recording hooks. A firing looks up the keys, checks
 * the chord's conditions against the front window, releases held modifiers, calls the performer,
 * and turns the result into overlay messages and a log record. Tests open the window they need
 * with front() before calling fire(), since the target is not passed in. The latency probe is
 * shared by all firings, so tests that read it depend on the order of their calls.
 */
#include "daemon/fire/fire.h"

#include <gtest/gtest.h>

#include "daemon/log/send.h"
#include "daemon/mac/inject.h"
#include "daemon/config/config_file.h"
#include "desktop/apps.h"
#include "desktop/run_loop.h"
#include "tests/daemon/mac/recorder.h"

namespace {

using Lines = std::vector<std::string>;

// One chord for each way of choosing a body: ab has no condition, ti has a condition and no
// fallback, so it can fail to apply, and cx falls back to its default branch.
const char* CONFIG =
    "chords:\n"
    "  - keys: ab\n"
    "    text: plain\n"
    "  - keys: ti\n"
    "    when: {title: Notes}\n"
    "    text: titled\n"
    "  - keys: cx\n"
    "    contexts:\n"
    "      - when: {app: com.apple.Terminal}\n"
    "        text: in terminal\n"
    "      - default: true\n"
    "        text: elsewhere\n";

// What one firing did, in call order. An empty list means that the hook was not called.
struct Fired {
  Lines overlay;
  Lines tooltip;
  Lines performed;  // "body_text class"
};

class Fire : public ::testing::Test {
 protected:
  void SetUp() override {
    auto loaded = state::parse_config_text(CONFIG);
    ASSERT_TRUE(loaded) << loaded.error();
    config_ = *loaded;
  }
  void TearDown() override {
    for (int w : windows_) desktop::close_window(w);
  }
  // Opens a window, which becomes the front one; later calls put theirs in front of it.
  void front(const char* bundle, const char* title) { windows_.push_back(desktop::open_window({bundle, "", title, "", "", ""})); }

  // Fires `keys`; the performer records what it got and runs `act`.
  Fired fire(const std::string& keys, bool overflow = false, config::Mods mods = {},
             std::function<qm::Result<mac::worker::Performed>()> act = nullptr) {
    Fired f;
    mac::worker::FireHooks hooks;
    hooks.overlay = [&](const overlay::OverlayMsg& message) {
      f.overlay.push_back(std::visit(
          [](const auto& m) -> std::string {
            using M = std::decay_t<decltype(m)>;
            // The branches must be if constexpr, because the lambda is compiled for every message
            // type and not every one has keys or text.
            if constexpr (std::is_same_v<M, overlay::msg::Hide>) return "Hide";
            if constexpr (std::is_same_v<M, overlay::msg::Done>) return "Done";
            if constexpr (std::is_same_v<M, overlay::msg::NoChord>) return "NoChord:" + m.keys;
            if constexpr (std::is_same_v<M, overlay::msg::Running>) return "Running:" + m.keys;
            if constexpr (std::is_same_v<M, overlay::msg::Notice>) return "Notice:" + m.text;
            // A message not named above still leaves an entry, so an unexpected one fails the
            // comparison instead of going unseen.
            return "other";
          },
          message));
    };
    hooks.tooltip = [&](const std::string& text) { f.tooltip.push_back(text); };
    // Stands in for the real output step: nothing is typed unless act does it.
    hooks.perform = [&](const config::ReadyBody& ready, keys::AppClass cls) -> qm::Result<mac::worker::Performed> {
      // Records the body that was chosen and the class as a number, such as "plain 3" for an
      // editor or "in terminal 0" for Terminal.
      f.performed.push_back(ready.chord->body_text + " " + std::to_string(static_cast<int>(cls)));
      if (act) return act();
      return mac::worker::Performed{5, "type"};
    };
    // The symbols are the label put before the keys in a failure message, as in "⌥⌘ ab: boom".
    mac::worker::fire_chord(*config_, keys, overflow, mods, mac::inject::now_instant(), "⌥⌘", hooks);
    return f;
  }
  state::ConfigPtr config_;
  std::vector<int> windows_;
};

TEST_F(Fire, FindingAndChoosing) {
  front("com.apple.TextEdit", "Notes");
  struct Case {
    const char* name;
    std::string keys;
    bool overflow;
    Lines overlay;
    Lines performed;
  };
  // Overflow wins over a match: ab is a valid chord, yet with the flag set it is reported as
  // unknown and the performer is not called.
  const Case cases[] = {
      {"no keys only hides", "", false, {"Hide"}, {}},
      {"unknown keys", "zz", false, {"NoChord:zz"}, {}},
      {"overflow, even when eight keys form a chord", "ab", true, {"NoChord:ab"}, {}},
      {"a plain chord into an editor (class Other)", "ab", false, {"Done"}, {"plain 3"}},
      {"a title condition that matches", "ti", false, {"Done"}, {"titled 3"}},
      {"contexts: the default branch", "cx", false, {"Done"}, {"elsewhere 3"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto f = fire(c.keys, c.overflow);
    EXPECT_EQ(f.overlay, c.overlay);
    EXPECT_EQ(f.performed, c.performed);
  }
  // The title is now zsh, so ti exists but does not apply. The overlay says so in brackets, which
  // sets it apart from unknown keys, while cx switches to its Terminal branch.
  front("com.apple.Terminal", "zsh");
  auto f = fire("ti");
  EXPECT_EQ(f.overlay, Lines{"NoChord:ti (not in this app)"});
  EXPECT_TRUE(f.performed.empty());
  EXPECT_EQ(fire("cx").performed, Lines{"in terminal 0"});
  // The typing chunk is chosen anew for each firing: 1 for Excel and 20 for the editor. Going back
  // to the editor shows that Excel's value does not stick.
  front("com.microsoft.Excel", "Book1");
  fire("ab");
  EXPECT_EQ(mac::inject::latency_probe().chunk.load(), 1u);
  front("com.apple.TextEdit", "Notes");
  fire("ab");
  EXPECT_EQ(mac::inject::latency_probe().chunk.load(), 20u);
}

TEST_F(Fire, OutcomesOfThePerformer) {
  front("com.apple.TextEdit", "Notes");
  // An error from the performer reaches both the tooltip and the overlay, with the same text.
  auto failed = fire("ab", false, {}, [] { return qm::Result<mac::worker::Performed>(qm::fail("boom")); });
  EXPECT_EQ(failed.tooltip, Lines{"⌥⌘ ab: boom"});
  EXPECT_EQ(failed.overlay, Lines{"Notice:⌥⌘ ab: boom"});
  // From here on the performer succeeds, and its method name alone decides the overlay: no_subject
  // becomes a NoChord message, run shows Running, and run_busy shows nothing.
  auto nothing = fire("ab", false, {}, [] { return qm::Result<mac::worker::Performed>(mac::worker::Performed{0, "no_subject"}); });
  EXPECT_EQ(nothing.overlay, Lines{"NoChord:ab (nothing selected)"});
  auto running = fire("ab", false, {}, [] { return qm::Result<mac::worker::Performed>(mac::worker::Performed{0, "run"}); });
  EXPECT_EQ(running.overlay, Lines{"Running:ab"});
  auto busy = fire("ab", false, {}, [] { return qm::Result<mac::worker::Performed>(mac::worker::Performed{0, "run_busy"}); });
  EXPECT_TRUE(busy.overlay.empty());
}

TEST_F(Fire, TheEventLogNamesHowTheOutputWent) {
  // The test keeps the receiving end, so it can read what each firing logs.
  auto [tx, rx] = sys::bounded<log_::LogRecord>(log_::CHANNEL_CAPACITY);
  ASSERT_TRUE(log_::install_sender(std::move(tx)));
  front("com.apple.TextEdit", "Notes");
  struct Row {
    const char* method;
    const char* logged;  // none: no expand record
  };
  const Row rows[] = {{"type", "type"},           {"paste", "paste"},     {"paste_rich", "paste_rich"},
                      {"clipboard_path", "clipboard_path"}, {"run", nullptr}, {"run_busy", nullptr},
                      {"no_subject", nullptr}};
  for (const Row& row : rows) {
    fire("ab", false, {}, [&] { return qm::Result<mac::worker::Performed>(mac::worker::Performed{7, row.method}); });
    // try_recv does not wait, so the record must already be queued when fire returns. Taking it in
    // every round also keeps one row's record from being read as the next row's.
    auto record = rx.try_recv();
    if (!row.logged) {
      EXPECT_FALSE(record) << row.method;
      continue;
    }
    ASSERT_TRUE(record && std::holds_alternative<log_::Expand>(*record)) << row.method;
    const auto& expand = std::get<log_::Expand>(*record);
    EXPECT_EQ(std::string(expand.path), row.logged);
    EXPECT_TRUE(expand.ok);
    EXPECT_EQ(expand.chars, 7u);
    EXPECT_EQ(expand.keys, "ab");
  }
}

TEST_F(Fire, HeldModifiersLetGoFirstAndTheProbeTimesTheFirstKey) {
  front("com.apple.TextEdit", "Notes");
  testing_keys::EventRecorder recorder;
  auto& probe = mac::inject::latency_probe();
  // Cleared first, so a value above 0 afterwards can only come from this firing.
  probe.last_latency_ns = 0;
  fire("ab", false, config::Mods{true, true, false, true}, [] {
    // Typing inside the performer puts the key after the releases, which fire_chord posts before
    // calling it.
    mac::inject::type_text("x");
    return qm::Result<mac::worker::Performed>(mac::worker::Performed{1, "type"});
  });
  // Command and option come up before the output; shift stays down.
  EXPECT_EQ(recorder.take_described(), (Lines{"^55", "^58", "v0'x'", "^0'x'"}));
  // Kept to compare with the next firing, which posts key releases but types nothing. The value
  // must not move, so releases do not count as the first key.
  auto measured = probe.last_latency_ns.load();
  EXPECT_GT(measured, 0u);
  fire("ab", false, config::Mods{true, false, true, false});  // posts only the releases
  EXPECT_EQ(recorder.take_described(), (Lines{"^55", "^59"}));
  EXPECT_EQ(probe.last_latency_ns.load(), measured);
  // A firing that typed nothing must not leave the probe armed, or a later, unrelated key would be
  // timed against it.
  EXPECT_FALSE(probe.armed.load());
}

}  // namespace
