// The whole road of a chord in one process on the simulated desktop: hardware key events for
// super and the keys go in, the keyboard tap and the worker thread do their parts, and the front
// window ends up holding the chord's output. One daemon state serves every test (it is built once
// per process), with one configuration that holds every chord the tests fire.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>
#include <unistd.h>

#include "core/vault/crypto.h"
#include "core/vault/key_store.h"
#include "core/vault/secret_bytes.h"
#include "core/vault/vault.h"
#include "daemon/log/send.h"
#include "daemon/log/writer.h"
#include "daemon/main/keyboard_tap.h"
#include "daemon/mac/desktop_session.h"
#include "daemon/mac/inject.h"
#include "daemon/mac/pasteboard.h"
#include "daemon/state/overlay_show.h"
#include "daemon/state/state.h"
#include "daemon/worker/loop.h"
#include "desktop/apps.h"
#include "desktop/dialogs.h"
#include "desktop/system.h"
#include "desktop/event.h"
#include "desktop/keyboard.h"
#include "desktop/keymap.h"
#include "desktop/overlay_panel.h"
#include "desktop/pasteboard.h"
#include "desktop/run_loop.h"
#include "tests/support/daemon.h"
#include "tests/support/main_queue.h"
#include "tests/support/test_clock.h"

namespace {

using namespace std::chrono_literals;

constexpr std::uint64_t SUPER = desktop::kFlagCommand | desktop::kFlagAlternate;

std::string config_text(const std::string& dir) {
  return "chords:\n"
         "  - keys: tt\n"
         "    text: \"one\\ttwo\\nthree\"\n"
         "  - keys: md\n"
         "    md: \"**bold** and *soft*\"\n"
         "  - keys: up\n"
         "    text: \"[${selection}]\"\n"
         "  - keys: cx\n"
         "    contexts:\n"
         "      - when: {app: com.apple.Terminal}\n"
         "        text: in terminal\n"
         "      - when: {site: example.com}\n"
         "        text: on example\n"
         "      - default: true\n"
         "        text: elsewhere\n"
         "  - keys: pw\n"
         "    text: \"${secret:token}\\n\"\n"
         "  - keys: rs\n"
         "    run: \"ulk write " + dir + "/ran ok\"\n"
         "  - keys: rf\n"
         "    run: \"ulk err broken exit 3\"\n"
         "  - keys: rt\n"
         "    run: \"ulk sleep 5000\"\n"
         "    timeout_ms: 300\n"
         "  - keys: in\n"
         "    text: \"Hi ${input:Name}, ${input:Name}!\"\n"
         "  - keys: cv\n"
         "    text: \"<${clip}>\"\n"
         "vars:\n"
         "  clip: \"${clipboard}\"\n";
}

struct Road {
  qmtest::TempDir dir;
  std::string config_path = dir / "quillmar.yml";
  sys::Receiver<log_::LogRecord> log;
};

// Builds the daemon's state, starts the worker and the keyboard tap, once per process.
Road& road() {
  static Road* r = [] {
    qmtest::test_clock();
    // The daemon's state lives for the process, so its folder goes only when the process ends.
    auto* road = new Road();
    static std::string folder = road->dir.path();
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    });
    ::setenv("QUILLMAR_DESKTOP", (road->dir / "desktop").c_str(), 1);
    mac::app::join_desktop();
    std::string bin = road->dir.mkdir("bin");
    EXPECT_EQ(::symlink(QM_BINARY_DIR "/qm-ulk-stub", (bin + "/ulk").c_str()), 0);
    ::setenv("PATH", bin.c_str(), 1);

    auto [tx, rx] = sys::bounded<log_::LogRecord>(log_::CHANNEL_CAPACITY);
    log_::install_sender(std::move(tx));
    road->log = std::move(rx);

    // A vault holding the secret "token", its key kept as after an unlock.
    auto created = vault::create("correct horse battery");
    auto sealed = vault::seal(created->key, vault::bytes_of("token"), vault::bytes_of(std::string("s3cr\"t")));
    created->file.entries["token"] = vault::Entry{1, *sealed};
    vault::set_path(*created, road->dir / "secrets.qmv");
    EXPECT_TRUE(vault::save(*created).ok());
    auto store = std::make_unique<vault::MemoryKeyStore>();
    EXPECT_TRUE(store->set(vault::key_store_account(road->dir / "secrets.qmv"), created->key.span()).ok());

    road->dir.write("quillmar.yml", config_text(road->dir.path()));
    auto loaded = state::load_config_file(road->config_path);
    EXPECT_TRUE(loaded) << loaded.error();
    worker::start_worker(state::init(road->config_path, *loaded, std::nullopt, std::move(store)));
    main_::link_keyboard_tap();
    EXPECT_EQ(main_::start_keyboard_tap(), std::nullopt);
    return road;
  }();
  return *r;
}

// Serves the main queue until `done` holds or the limit passes. The daemon's clock moves on by
// 5 ms whenever a thread waits on it, but only once every key posted so far has been routed: a
// paste's clipboard restore (200 ms) or a copy's wait for the selection (150 ms) never runs out
// while its command-V or command-C is still on the way, however busy the machine.
bool serve_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    desktop::main_loop().run_for(5ms, 1ms);
    desktop::flush_events();
    if (qmtest::test_clock().waiting() > 0) qmtest::test_clock().advance(5ms);
  }
  return true;
}

// Types the keys on the hardware keyboard, then waits until they have passed the taps. The
// keyboard tap only try-locks the chord state and lets a key pass untouched while another thread
// holds it: a test that went on to read that state, or to serve the main queue (whose menu painting
// reads it), while its keys were still on their way would now and then break its own chord.
void type_keys(const std::string& keys, std::uint64_t flags = 0) {
  if (flags) desktop::hold_flags(flags);
  for (char c : keys) {
    auto stroke = desktop::key_for(static_cast<char32_t>(c));
    desktop::press_hardware_key(stroke->keycode, true);
    desktop::press_hardware_key(stroke->keycode, false);
  }
  if (flags) desktop::hold_flags(0);
  desktop::flush_events();
}

// Holds super, types the keys and releases super.
void chord(const std::string& keys) { type_keys(keys, SUPER); }

void press_return() {
  desktop::press_hardware_key(36, true);
  desktop::press_hardware_key(36, false);
  desktop::flush_events();
}

std::vector<log_::LogRecord> drain_log() {
  std::vector<log_::LogRecord> records;
  while (auto record = road().log.try_recv()) records.push_back(std::move(*record));
  return records;
}

// The event log's lines without their time stamp.
std::vector<std::string> log_lines() {
  std::vector<std::string> lines;
  for (const auto& record : drain_log()) {
    std::string line = log_::format_line(record, 0.0);
    lines.push_back(line.substr(0, line.find(",\"ts\"")) + "}");
  }
  return lines;
}

// Serves the main queue until a log line holds `needle`; gives that line (empty when none came).
// The record of a chord is written after its output reached the window, so an earlier test's may
// still come in after this test has started: a test looks for the record of its own keys.
std::string wait_for_log(const std::string& needle, std::chrono::milliseconds limit = 5s) {
  std::string found;
  serve_until(
      [&] {
        for (const std::string& line : log_lines())
          if (found.empty() && line.find(needle) != std::string::npos) found = line;
        return !found.empty();
      },
      limit);
  return found;
}

class RoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    road();
    threads_ = qmtest::thread_count();
    drain_log();
    overlay::take_pending();
    desktop::set_clipboard_text("user clip");
  }
  void TearDown() override {
    for (int w : windows_) desktop::close_window(w);
    // What the test started (clipboard restores, actions) ends before the next test looks.
    EXPECT_TRUE(serve_until([&] { return qmtest::thread_count() <= threads_; }))
        << qmtest::thread_count() << " threads, " << threads_ << " at the start";
  }
  std::size_t threads_ = 0;
  int open(const std::string& bundle, const std::string& title, const std::string& text = "", const std::string& url = "") {
    int w = desktop::open_window({bundle, "", title, "", url, text});
    windows_.push_back(w);
    return w;
  }
  int open_browser(const std::string& bundle, const std::string& title, const std::string& url) {
    desktop::WindowSpec spec{bundle, "", title, "", "", ""};
    spec.web_areas = {desktop::WebArea{url, 800, 600}};
    int w = desktop::open_window(spec);
    windows_.push_back(w);
    return w;
  }
  std::string text_of(int w) { return desktop::window_text(w).value_or("<no window>"); }
  // Fires the chord and waits until the window holds `want`; gives what it holds then.
  std::string fire_into(int w, const std::string& keys, const std::string& want) {
    chord(keys);
    serve_until([&] { return text_of(w) == want; });
    return text_of(w);
  }
  // Super and the save key, then the new keys typed and Return.
  void save_with_keys(const std::string& keys) {
    chord("=");
    EXPECT_TRUE(serve_until(capturing)) << "the save key did not start capturing keys";
    type_keys(keys);
    press_return();
  }
  // Whether the tap captures the keys of a chord to save.
  static bool capturing() {
    state::State& st = state::get();
    std::lock_guard lock(st.tap.mutex);
    return st.tap.value.capture.has_value();
  }
  std::vector<int> windows_;
};

TEST_F(RoadTest, TypedTextWithTabsAndLineFeeds) {
  int w = open("com.apple.TextEdit", "Notes");
  EXPECT_EQ(fire_into(w, "tt", "one\ttwo\nthree"), "one\ttwo\nthree");
  std::vector<std::string> lines;
  serve_until([&] {
    for (std::string& line : log_lines()) lines.push_back(std::move(line));
    return !lines.empty();
  });
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("\"ev\":\"expand\""), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("\"path\":\"type\""), std::string::npos) << lines[0];
  EXPECT_EQ(desktop::pasteboard_plain_text(desktop::pasteboard_items()), "user clip");
}

TEST_F(RoadTest, MarkdownPastedRichThenTheClipboardComesBack) {
  int w = open("com.apple.TextEdit", "Notes");
  mac::inject::latency_probe().last_latency_ns = 0;
  // While the paste is on the pasteboard it offers HTML beside the plain text.
  std::optional<std::string> html;
  chord("md");
  serve_until([&] {
    for (const auto& item : desktop::pasteboard_items())
      if (const std::string* h = item.find("public.html")) html = *h;
    return text_of(w) == "**bold** and *soft*";
  });
  EXPECT_EQ(text_of(w), "**bold** and *soft*");
  ASSERT_TRUE(html);
  EXPECT_NE(html->find("<strong>bold</strong>"), std::string::npos) << *html;
  EXPECT_NE(wait_for_log("\"path\":\"paste_rich\""), "");
  // The paste's command-V is its first key: the latency probe times it as it times typing.
  EXPECT_GT(mac::inject::latency_probe().last_latency_ns.load(), 0u);
  // The user's clipboard is back after the restore delay.
  EXPECT_TRUE(serve_until([] { return desktop::pasteboard_plain_text(desktop::pasteboard_items()) == "user clip"; }, 3s));
}

TEST_F(RoadTest, SelectionReplaced) {
  int w = open("com.apple.TextEdit", "Notes", "hello world");
  desktop::select_window_text(w, {6, 5});
  EXPECT_EQ(fire_into(w, "up", "hello [world]"), "hello [world]");
  EXPECT_TRUE(serve_until([] { return desktop::pasteboard_plain_text(desktop::pasteboard_items()) == "user clip"; }, 2s));
}

TEST_F(RoadTest, ContextsChooseByApplicationAndPage) {
  int term = open("com.apple.Terminal", "zsh");
  // submit presses Return in a terminal
  EXPECT_EQ(fire_into(term, "cx", "in terminal\n"), "in terminal\n");
  int page = open_browser("com.apple.Safari", "Example", "https://example.com/docs");
  EXPECT_EQ(fire_into(page, "cx", "on example"), "on example");
  int notes = open("com.apple.TextEdit", "Notes");
  EXPECT_EQ(fire_into(notes, "cx", "elsewhere"), "elsewhere");
}

// Secret output is typed even where long or multi-line text would be pasted, and never lands on
// the pasteboard.
TEST_F(RoadTest, SecretTypedNeverPasted) {
  int term = open("com.apple.Terminal", "zsh");
  std::int64_t before = desktop::pasteboard_change_count();
  EXPECT_EQ(fire_into(term, "pw", "s3cr\"t\n\n"), "s3cr\"t\n\n");
  EXPECT_EQ(desktop::pasteboard_change_count(), before);
  for (const auto& line : log_lines()) EXPECT_EQ(line.find("s3cr"), std::string::npos) << line;
}

TEST_F(RoadTest, RunChordsWithTheTestSidecar) {
  int w = open("com.apple.TextEdit", "Notes");
  struct Case {
    std::string keys;
    std::string log_part;
  };
  const Case cases[] = {
      {"rs", "\"code\":0"},
      {"rf", "\"outcome\":\"exit 3\""},
      {"rt", "\"outcome\":\"timed out\""},
  };
  for (const Case& c : cases) {
    chord(c.keys);
    std::string line = wait_for_log("\"ev\":\"run\"");
    EXPECT_NE(line.find("\"keys\":\"" + c.keys + "\""), std::string::npos) << line;
    EXPECT_NE(line.find(c.log_part), std::string::npos) << line;
    if (c.keys == "rf") {
      EXPECT_NE(line.find("\"stderr\":\"broken\""), std::string::npos) << line;
    }
  }
  EXPECT_EQ(qmtest::read_file(road().dir / "ran"), "ok");
  EXPECT_EQ(text_of(w), "");
}

TEST_F(RoadTest, MissGivesItsNotice) {
  int w = open("com.apple.TextEdit", "Notes");
  chord("zq");
  std::string line = wait_for_log("\"path\":\"none\"");  // a miss logs no keys
  EXPECT_NE(line.find("\"ok\":false"), std::string::npos) << line;
  EXPECT_NE(line.find("\"path\":\"none\""), std::string::npos) << line;
  EXPECT_EQ(text_of(w), "");
}

// Select, hold super, press the save key, release; type the new keys and Return: the chord is
// written into the configuration with its history entry and fires at once.
TEST_F(RoadTest, SavingAChordFromTheKeyboard) {
  int w = open("com.apple.TextEdit", "Notes", "Kind regards, Ada");
  desktop::select_window_text(w, {0, 17});
  chord("=");
  // The worker copies the selection and turns the tap to capturing the new keys.
  ASSERT_TRUE(serve_until(capturing));
  type_keys("kr");
  press_return();
  ASSERT_TRUE(serve_until([&] {
    return qmtest::read_file(road().config_path).find("- keys: kr") != std::string::npos;
  })) << qmtest::read_file(road().config_path);
  std::string written = qmtest::read_file(road().config_path);
  EXPECT_NE(written.find("  - keys: kr\n    text: \"Kind regards, Ada\"\n"), std::string::npos) << written;
  EXPECT_TRUE(serve_until([] {
    return qmtest::read_file(road().dir / ".history/history.ndjson").find("\"source\":\"save-chord\",\"summary\":\"save chord kr\"") != std::string::npos;
  })) << qmtest::read_file(road().dir / ".history/history.ndjson");
  // The typed keys went to the capture, not to the window.
  EXPECT_EQ(text_of(w), "Kind regards, Ada");
  // The worker has loaded the new chord (and is done with the chord state) before it is fired.
  EXPECT_NE(wait_for_log("\"ev\":\"reload\""), "");

  int fresh = open("com.apple.TextEdit", "Other");
  EXPECT_EQ(fire_into(fresh, "kr", "Kind regards, Ada"), "Kind regards, Ada");
}

// Keys that already name a chord ask first; a second Return replaces the item in place.
TEST_F(RoadTest, SavingOverAnExistingChordAsksFirst) {
  int w = open("com.apple.TextEdit", "Notes", "Best, Ada");
  desktop::select_window_text(w, {0, 9});
  save_with_keys("kr");
  // The capture holds "kr" until the first Return reaches the tap; asking starts an empty one.
  auto asking = [] {
    state::State& st = state::get();
    std::lock_guard lock(st.tap.mutex);
    return st.tap.value.capture.has_value() && st.tap.value.capture->len == 0;
  };
  // The first Return asked (the capture is on again); nothing is written yet.
  ASSERT_TRUE(serve_until(asking));
  EXPECT_EQ(qmtest::read_file(road().config_path).find("Best, Ada"), std::string::npos);
  // The tap lets a key pass untouched while the worker holds its state (it never waits on the
  // keyboard's behalf), so a Return that lands in that moment is pressed again, as a user would.
  auto written_now = [] { return qmtest::read_file(road().config_path).find("Best, Ada") != std::string::npos; };
  bool replaced = false;
  for (int attempt = 0; attempt < 5 && !replaced; ++attempt) {
    press_return();
    replaced = serve_until(written_now, 1s);
  }
  ASSERT_TRUE(replaced) << qmtest::read_file(road().config_path);
  std::string written = qmtest::read_file(road().config_path);
  EXPECT_EQ(written.find("Kind regards"), std::string::npos) << written;
  EXPECT_EQ(written.find("- keys: kr"), written.rfind("- keys: kr")) << written;
}

// Nine keys typed for a new chord: refused with a notice, nothing written.
TEST_F(RoadTest, SavingUnderTooManyKeysIsRefused) {
  int w = open("com.apple.TextEdit", "Notes", "some text");
  desktop::select_window_text(w, {0, 9});
  std::string before = qmtest::read_file(road().config_path);
  save_with_keys("abcdefghi");
  const std::string notice = "new keys: at most 8 letters or digits \u2014 nothing saved";
  EXPECT_TRUE(serve_until([&] {
    auto paints = desktop::overlay_paints();
    return !paints.empty() && paints.back().text == notice;
  })) << (desktop::overlay_paints().empty() ? "no overlay" : desktop::overlay_paints().back().text);
  EXPECT_EQ(qmtest::read_file(road().config_path), before);
  state::State& st = state::get();
  std::lock_guard lock(st.tap.mutex);
  EXPECT_FALSE(st.tap.value.capture.has_value());
}

TEST_F(RoadTest, PromptsAskedOnceAndCancelTypesNothing) {
  int w = open("com.apple.TextEdit", "Notes");
  desktop::queue_alert_answer({0, "Ada"});
  EXPECT_EQ(fire_into(w, "in", "Hi Ada, Ada!"), "Hi Ada, Ada!");
  // The first chord's record comes after its text: take it before the second chord.
  EXPECT_NE(wait_for_log("\"ev\":\"expand\",\"keys\":\"in\"").find("\"ok\":true"), std::string::npos);
  int other = open("com.apple.TextEdit", "Other");
  drain_log();
  desktop::queue_alert_answer({1, ""});
  chord("in");
  std::string line = wait_for_log("\"ev\":\"expand\",\"keys\":\"in\"");
  EXPECT_NE(line.find("\"ok\":false"), std::string::npos) << line;
  EXPECT_EQ(text_of(other), "");
}

// The clipboard reaches a placeholder that stands inside a variable.
TEST_F(RoadTest, ClipboardThroughAVariable) {
  int w = open("com.apple.TextEdit", "Notes");
  EXPECT_EQ(fire_into(w, "cv", "<user clip>"), "<user clip>");
}

// With Secure Input on, a chord holding a secret is refused before anything is read or typed.
TEST_F(RoadTest, SecretChordRefusedUnderSecureInput) {
  int w = open("com.apple.TextEdit", "Notes");
  desktop::set_secure_input(desktop::SecureInputHolder{4242, "Login"});
  keys::KeyBuffer keys;
  keys.push('p');
  keys.push('w');
  state::get().worker_tx.send(worker::msg::ChordFire{mac::inject::now_instant(), {}, keys});
  std::string line = wait_for_log("\"ev\":\"expand\",\"keys\":\"pw\"");
  desktop::set_secure_input(std::nullopt);
  EXPECT_NE(line.find("\"ok\":false"), std::string::npos) << line;
  EXPECT_NE(line.find("\"path\":\"error\""), std::string::npos) << line;
  EXPECT_EQ(text_of(w), "");
}

}  // namespace
