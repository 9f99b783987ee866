// Key events through the simulated desktop: posted, passed through an active tap, delivered into a
// text view. In-process first; then the same road through the broker (this process connects for
// good, so the shared benchmark comes last).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <thread>

#include "desktop/apps.h"
#include "desktop/broker/client.h"
#include "desktop/event.h"
#include "desktop/run_loop.h"

extern char** environ;

namespace {

using namespace desktop;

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

void BM_DesktopEventInProcess(benchmark::State& state) {
  static TapId tap = start_pass_tap();
  run_events(state);
  (void)tap;
}
BENCHMARK(BM_DesktopEventInProcess)->Arg(1)->Arg(100)->UseRealTime();

void BM_DesktopEventThroughBroker(benchmark::State& state) {
  static pid_t broker = [] {
    auto folder = std::filesystem::temp_directory_path() / ("qm-bench-desktop-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    ::setenv("QUILLMAR_DESKTOP", folder.c_str(), 1);
    std::string bin = std::string(QM_DESKTOP_BIN);
    char* argv[] = {bin.data(), const_cast<char*>("serve"), nullptr};
    pid_t pid = 0;
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn(&pid, argv[0], &quiet, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&quiet);
    static pid_t spawned = pid;
    std::atexit([] { ::kill(spawned, SIGTERM); });
    for (int i = 0; i < 500 && !broker::connect(); ++i) ::usleep(2000);
    start_pass_tap();
    return pid;
  }();
  (void)broker;
  if (!broker::client()) {
    state.SkipWithError("no broker");
    return;
  }
  run_events(state);
}
BENCHMARK(BM_DesktopEventThroughBroker)->Arg(1)->Arg(100)->UseRealTime();

}  // namespace
