/*
 * Checks typing and pasting end to end by firing real chords into a window run as a separate
 * process. The two sides talk through files in the window directory: the view is read for text and
 * focus, and the clear and quit marks are created here. Each check fires a chord, polls the view
 * and adds a row. The user's clipboard is saved before anything else and restored in finish, which
 * reports the rows and ends the process, so each path through run must end there.
 */
#include "daemon/fire/selftest.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "core/sys/file.h"
#include "core/sys/process.h"
#include "core/sys/replace.h"
#include "core/text/utf8.h"
#include "daemon/doctor/ioreg.h"
#include "daemon/base/version.h"
#include "daemon/base/exit.h"
#include "daemon/mac/bench.h"
#include "daemon/mac/inject.h"
#include "daemon/mac/pasteboard.h"
#include "daemon/mac/system_program.h"

namespace mac::selftest {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr const char* CLIPBOARD_MARK = "quillmar-selftest-clipboard";

void sleep_ms(int ms) { std::this_thread::sleep_for(milliseconds(ms)); }

void touch(const fs::path& path) {
  // A symbolic link at this path is refused, not followed. Failure is ignored: the mark is then
  // simply absent.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
}

std::string executable_path() {
  std::array<char, 4096> buf{};
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  return n > 0 ? std::string(buf.data(), static_cast<std::size_t>(n)) : std::string();
}

std::optional<fs::path> app_bundle(const fs::path& exe) {
  // Climbs to the nearest enclosing bundle: "/A/Q.app/Contents/MacOS/q" gives "/A/Q.app". A folder
  // named just ".app" does not count.
  for (fs::path p = exe.parent_path(); !p.empty() && p != p.root_path(); p = p.parent_path()) {
    std::string name = p.filename().string();
    if (name.size() > 4 && name.ends_with(".app")) return p;
  }
  return std::nullopt;
}

// Starts the window process; the launch error when it could not.
std::optional<std::string> launch_window(const std::string& window_dir) {
  std::string exe = executable_path();
  if (auto bundle = app_bundle(exe)) {
    constexpr auto OPEN_TIME_OUT = std::chrono::seconds(10);
    // The -n option asks for a new instance even if the application already runs, and what follows
    // --args reaches the new process. The time limit covers the open command, not the window's
    // life.
    auto run = run_program_waiting("open", {"-n", bundle->string(), "--args", "selftest-window", window_dir}, OPEN_TIME_OUT);
    if (!run) return fmt::format("open did not finish within {} s", OPEN_TIME_OUT.count());
    if (!run->started) return run->error;
    if (run->exit_code != 0) return fmt::format("open exited exit status: {}", run->exit_code);
    return std::nullopt;
  }
  sys::Command command;
  command.program = exe;
  command.args = {"selftest-window", window_dir};
  command.err = sys::Stdio::Inherit;
  auto child = sys::spawn(command);
  if (!child) return child.error();
  // Not waited for here, but reaped when it ends.
  std::thread([c = *child]() mutable {
    pthread_setname_np(pthread_self(), "qm-selftest-reap");
    (void)sys::wait(c);
  }).detach();
  return std::nullopt;
}

[[noreturn]] void finish(const std::string& dir, const std::vector<::doctor::CheckResult>& rows,
                         keys::PasteSnapshot& users_clipboard) {
  // Restored first, because the exit below leaves no later chance to do it.
  pasteboard::restore_snapshot(users_clipboard);
  touch(fs::path(dir) / "window" / "quit");
  bool all = true;
  for (const auto& row : rows) {
    all = all && row.passed;
    std::printf("%s\n", ::doctor::report_row(row).c_str());
  }
  std::error_code ec;
  fs::create_directories(dir, ec);
  fs::path results = fs::path(dir) / "results.md";
  (void)sys::replace_file(results.string(), ::doctor::selftest_report(rows, main_::VERSION),
                          {.new_mode = 0600, .follow_links = false});
  std::printf("%s \u2192 %s\n", all ? "selftest passed" : "selftest FAILED", results.c_str());
  main_::exit_from_thread(all ? 0 : 1);
}

}  // namespace

::doctor::View read_view(const std::string& window_dir) {
  // At most 1 MiB is read. A view that is missing or unreadable is parsed as empty text, so
  // callers can poll before the window has written one.
  auto text = sys::read_file((fs::path(window_dir) / "view").string(), 1 << 20);
  return ::doctor::parse_view(text ? *text : std::string());
}

bool screen_locked() {
  // A listing that fails or takes over 2 s counts as not locked.
  auto listing = run_program_bounded("ioreg", {"-n", "Root", "-d1"}, std::chrono::seconds(2));
  return listing && ::doctor::console_locked(utf8::lossy(*listing));
}

std::pair<std::string, double> fire_and_wait(const std::string& window_dir, const std::string& keys,
                                             const std::string& expected) {
  // The mark asks for the old text to be cleared, and its disappearance is the answer. The wait
  // ends after 1 s even without one.
  fs::path clear = fs::path(window_dir) / "clear";
  touch(clear);
  auto asked = Clock::now();
  std::error_code ec;
  while (fs::exists(clear, ec) && Clock::now() - asked < milliseconds(1000)) sleep_ms(10);
  sleep_ms(40);
  ::doctor::View view = read_view(window_dir);
  // Without focus the keys would land in another application, so the chord is not fired and the
  // placeholder text fails the comparison.
  if (!view.key) return {"<focus lost; not fired>", 0.0};
  bench::type_chord(keys);
  auto fired = Clock::now();
  for (;;) {
    view = read_view(window_dir);
    // Polling stops on a match or after 1.5 s, and the last view is returned either way, so a
    // failed row shows what did arrive.
    if (::doctor::without_trailing_newlines(view.text) == expected || Clock::now() - fired > milliseconds(1500)) break;
    sleep_ms(20);
  }
  // fire_chord stores this figure in the same process, so it is read only once the polling has
  // ended.
  double ms = static_cast<double>(inject::latency_probe().last_latency_ns.load()) / 1e6;
  return {view.text, ms};
}

void run(const std::string& dir) {
  using ::doctor::CheckResult;
  keys::PasteSnapshot users_clipboard = pasteboard::snapshot();
  const std::string window_dir = (fs::path(dir) / "window").string();
  std::error_code ec;
  // A view or mark left by an earlier run would otherwise be taken for this window's.
  fs::remove_all(window_dir, ec);
  fs::create_directories(window_dir, ec);
  sleep_ms(300);

  std::optional<std::string> launch_error = launch_window(window_dir);
  // The window gets 7 s to gain focus; the loop ends early once it has it.
  auto launched = Clock::now();
  while (!read_view(window_dir).key && Clock::now() - launched <= std::chrono::seconds(7)) sleep_ms(20);

  std::vector<CheckResult> rows;
  CheckResult own{"own window is key", read_view(window_dir).key, ""};
  // The causes go from most to least specific: a launch error explains a missing focus by itself,
  // and the lock is looked up only when focus is still absent.
  if (launch_error)
    own.detail = fmt::format("window process: {}", *launch_error);
  else if (!read_view(window_dir).key && screen_locked())
    own.detail = "screen is locked (nothing can take focus); unlock and rerun";
  else if (!read_view(window_dir).key)
    own.detail = "another app kept focus; nothing was typed";
  rows.push_back(own);
  // Does not return, so no chord is fired after a failed focus check.
  if (!own.passed) finish(dir, rows, users_clipboard);
  sleep_ms(200);

  auto typed = [&](const char* name, const char* keys, const std::string& expected) {
    auto [got, ms] = fire_and_wait(window_dir, keys, expected);
    // The comparison is exact: a trailing newline ends the polling in fire_and_wait but still
    // fails this row. The rich paste row below strips it first.
    rows.push_back({name, got == expected,
                    fmt::format("got {}, release\u2192first key {:.2f} ms in-process", ::doctor::quoted(got), ms)});
  };
  typed("tt \u2192 unicode text", "tt", "hello from quillmar \u2014 \u2713 \u00e9");
  typed("tn \u2192 {tab} and newline", "tn", "a\tb\nc");

  // A known text goes on the clipboard before the rich paste, so the last row can tell whether the
  // paste put it back.
  pasteboard::put_items({{"public.utf8-plain-text", CLIPBOARD_MARK}});
  const std::string rich = "bold and it";
  auto [got, ms] = fire_and_wait(window_dir, "tp", rich);
  (void)ms;
  rows.push_back({"tp \u2192 rich md paste", ::doctor::without_trailing_newlines(got) == rich,
                  fmt::format("got {}", ::doctor::quoted(got))});

  // The pasted text can show before the clipboard is restored, so the mark is looked for only
  // after a pause.
  sleep_ms(600);
  // A clipboard without text reads as empty and fails the row.
  std::string clipboard = pasteboard::text().value_or("");
  rows.push_back({"clipboard restored after paste", clipboard == CLIPBOARD_MARK,
                  fmt::format("clipboard {}", ::doctor::quoted(clipboard))});
  finish(dir, rows, users_clipboard);
}

void runner_thread(const std::string& dir) { run(dir); }

}  // namespace mac::selftest
