// Key events through the simulated desktop: posted, passed through an active tap, delivered into a
// text view. In-process first; then the same road through the broker (this process connects for
// good, so the shared benchmarks come last). The latency benchmarks time each event on its own and
// report p50/p95 in microseconds; range(0) is the pause between events in microseconds (0: back to
// back, while the desktop's threads are still awake; 2000: each event finds them asleep, as typed
// keys do).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "desktop/apps.h"
#include "desktop/broker/client.h"
#include "desktop/event.h"
#include "desktop/folder.h"
#include "desktop/run_loop.h"

extern char** environ;

namespace {

using namespace desktop;
using Clock = std::chrono::steady_clock;

TapId start_pass_tap() {
  std::promise<TapId> made;
  std::thread([&made] {
    TapId id = create_tap(TapLocation::Session, TapPlacement::Head, TapOptions::Active,
                          event_mask_bit(kKeyDown) | event_mask_bit(kKeyUp),
                          [](std::uint32_t, const Event& e) -> std::optional<Event> { return e; });
    add_tap_to_current_run_loop(id);
    enable_tap(id, true);
    made.set_value(id);
    current_run_loop().run();
  }).detach();
  return made.get_future().get();
}

std::int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// p50 and p95 of the samples (nanoseconds) as counters in microseconds.
void report(benchmark::State& state, std::vector<double>& samples) {
  if (samples.empty()) return;
  std::sort(samples.begin(), samples.end());
  auto at = [&](double q) { return samples[std::min(samples.size() - 1, static_cast<std::size_t>(q * static_cast<double>(samples.size())))]; };
  state.counters["p50_us"] = at(0.50) / 1000.0;
  state.counters["p95_us"] = at(0.95) / 1000.0;
  state.counters["max_us"] = samples.back() / 1000.0;
}

// range(0) events are posted, then the desktop is flushed: 1 gives one event's latency, more
// the cost per event when keys come in a stream (as typed output does).
void run_events(benchmark::State& state) {
  int window = open_window({"com.example.bench", "", "Bench", "", "", ""});
  Event e;
  e.text = u"a";
  for (auto _ : state) {
    for (int i = 0; i < state.range(0); ++i) post_event(e, TapLocation::Hid);
    flush_events();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["per_event_us"] = benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                                                      benchmark::Counter::OneK::kIs1000);
  close_window(window);
}

TapId in_process_tap() {
  static TapId tap = start_pass_tap();
  return tap;
}

void BM_DesktopEventInProcess(benchmark::State& state) {
  in_process_tap();
  run_events(state);
}
BENCHMARK(BM_DesktopEventInProcess)->Arg(1)->Arg(100)->UseRealTime();

// In-process: one key posted, through the active tap, until its text is in the front window's
// text view (read as the window's text, polled without sleeping).
void BM_DesktopKeyToTextView(benchmark::State& state) {
  in_process_tap();
  int window = open_window({"com.example.bench", "", "Bench", "", "", ""});
  Event e;
  e.text = u"a";
  std::vector<double> samples;
  std::size_t length = 0;
  for (auto _ : state) {
    if (length >= 64) {
      set_window_text(window, "");
      length = 0;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(state.range(0)));
    auto start = Clock::now();
    post_event(e, TapLocation::Hid);
    // Looked at every microsecond or so: a tighter loop would fight the delivery for the windows' lock.
    while (window_text(window).value_or("").size() == length) {
      auto next = Clock::now() + std::chrono::microseconds(1);
      while (Clock::now() < next) {
      }
    }
    samples.push_back(static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count()));
    ++length;
  }
  report(state, samples);
  close_window(window);
}
BENCHMARK(BM_DesktopKeyToTextView)->Arg(0)->Arg(2000)->Iterations(3000)->UseRealTime();

// The yardstick of the broker's forwarding: one socket round trip with a thread hand-off on each
// side, as a forwarded tap callback needs at the least (the asker's reader wakes the asker; the
// answerer's reader hands the request to the thread that answers). 16 bytes each way.
void BM_SocketRoundTripWithHandOffs(benchmark::State& state) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
    state.SkipWithError("no socket pair");
    return;
  }
  // The answering side: its reader hands each request to a thread with a run loop, which answers.
  std::promise<std::shared_ptr<RunLoop>> made;
  std::thread([&made] {
    made.set_value(current_run_loop_shared());
    current_run_loop().run();
  }).detach();
  auto answerer = made.get_future().get();
  int answer_fd = fds[1];
  std::thread([answer_fd, answerer] {
    char request[16];
    while (::recv(answer_fd, request, sizeof request, MSG_WAITALL) == sizeof request)
      answerer->post([answer_fd, request = std::string(request, sizeof request)] { ::send(answer_fd, request.data(), request.size(), MSG_NOSIGNAL); });
  }).detach();
  // The asking side: its reader wakes the asker.
  std::mutex mutex;
  std::condition_variable cv;
  std::uint64_t answers = 0;
  int ask_fd = fds[0];
  std::thread([ask_fd, &mutex, &cv, &answers] {
    char answer[16];
    while (::recv(ask_fd, answer, sizeof answer, MSG_WAITALL) == sizeof answer) {
      std::lock_guard lock(mutex);
      ++answers;
      cv.notify_one();
    }
  }).detach();
  std::vector<double> samples;
  char request[16] = {};
  std::uint64_t asked = 0;
  for (auto _ : state) {
    std::this_thread::sleep_for(std::chrono::microseconds(state.range(0)));
    auto start = Clock::now();
    ::send(ask_fd, request, sizeof request, MSG_NOSIGNAL);
    ++asked;
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return answers == asked; });
    samples.push_back(static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count()));
  }
  report(state, samples);
  ::shutdown(fds[0], SHUT_RDWR);
  ::shutdown(fds[1], SHUT_RDWR);
  answerer->stop();
}
BENCHMARK(BM_SocketRoundTripWithHandOffs)->Arg(0)->Arg(2000)->Iterations(3000)->UseRealTime();

// A broker of its own for this process, connected for the rest of the run.
struct SharedDesktop {
  pid_t broker = 0;
  std::string folder;
  bool ok = false;

  SharedDesktop() {
    folder = (std::filesystem::temp_directory_path() / ("qm-bench-desktop-" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(folder);
    ::setenv("QUILLMAR_DESKTOP", folder.c_str(), 1);
    broker = spawn({QM_DESKTOP_BIN, "serve"}, nullptr);
    // Connect once the broker listens, so that the process never falls back on its own desktop.
    for (int i = 0; i < 1000 && !listening(); ++i) ::usleep(2000);
    ok = broker::connect(broker::Need::Required);
    std::atexit([] {
      broker::leave();  // the broker going away is then no loss to this process
      ::kill(shared().broker, SIGTERM);
      std::filesystem::remove_all(shared().folder);
    });
  }

  bool listening() const {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s/broker.sock", folder.c_str());
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return up;
  }

  // Starts a program with its standard error silenced and, when `out` is given, its standard
  // output on a pipe read through `out`.
  static pid_t spawn(std::vector<std::string> argv, FILE** out) {
    int fds[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (out && ::pipe2(fds, O_CLOEXEC) == 0) posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    else posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<char*> raw;
    for (auto& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, raw[0], &actions, nullptr, raw.data(), environ) != 0) pid = 0;
    posix_spawn_file_actions_destroy(&actions);
    if (fds[1] >= 0) {
      ::close(fds[1]);
      *out = ::fdopen(fds[0], "r");
    }
    return pid;
  }

  static SharedDesktop& shared() {
    static auto* d = new SharedDesktop();
    return *d;
  }
};

// Across processes: a key posted by this process reaches the active tap of another process (a
// probe that prints, from inside its tap callback, the nanoseconds since the post time carried in
// the event's user data). Each event waits for the previous one to have reached the tap.
void BM_DesktopKeyToTapInAnotherProcess(benchmark::State& state) {
  if (!SharedDesktop::shared().ok) {
    state.SkipWithError("no broker");
    return;
  }
  FILE* out = nullptr;
  pid_t probe = SharedDesktop::spawn({std::string(QM_BINARY_DIR) + "/desktop_probe", "latency", "0"}, &out);
  char line[64];
  if (!probe || !out || !std::fgets(line, sizeof line, out) || std::strncmp(line, "ready", 5) != 0) {
    state.SkipWithError("the probe did not start");
    return;
  }
  Event e;
  e.text = u"a";
  std::vector<double> samples;
  for (auto _ : state) {
    std::this_thread::sleep_for(std::chrono::microseconds(state.range(0)));
    e.user_data = now_ns();
    post_event(e, TapLocation::Hid);
    if (!std::fgets(line, sizeof line, out)) {
      state.SkipWithError("the probe ended");
      break;
    }
    samples.push_back(std::strtod(line, nullptr));
  }
  report(state, samples);
  ::kill(probe, SIGKILL);
  ::waitpid(probe, nullptr, 0);
  std::fclose(out);
  flush_events();
}
BENCHMARK(BM_DesktopKeyToTapInAnotherProcess)->Arg(0)->Arg(2000)->Iterations(3000)->UseRealTime();

void BM_DesktopEventThroughBroker(benchmark::State& state) {
  if (!SharedDesktop::shared().ok) {
    state.SkipWithError("no broker");
    return;
  }
  static TapId tap = start_pass_tap();
  (void)tap;
  run_events(state);
}
BENCHMARK(BM_DesktopEventThroughBroker)->Arg(1)->Arg(100)->UseRealTime();

}  // namespace
