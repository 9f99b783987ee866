/*
 * Runs a mode's body on a named, detached thread. Nothing joins that thread, so each body holds
 * its own copy of the count or folder it works on, and a failed start ends the process with code
 * 1.
 */
#include "daemon/main/mode_threads.h"

#include <cstdio>
#include <pthread.h>
#include <thread>

#include "daemon/doctor/bench.h"
#include "daemon/doctor/bench_stats.h"
#include "daemon/fire/selftest.h"
#include "daemon/base/exit.h"
#include "daemon/state/state.h"

namespace main_ {
namespace {

// The mode's thread ends the process; a thread that cannot start is fatal.
void start(const char* name, std::function<void()> body) {
  try {
    std::thread([name, body = std::move(body)] {
      // The closure keeps only the pointer, so `name` must outlive the call, as the literals below
      // do. Linux refuses names longer than 15 characters.
      pthread_setname_np(pthread_self(), name);
      body();
    }).detach();
  } catch (const std::exception&) {
    std::fputs("failed to spawn thread\n", stderr);
    exit_from_thread(1);
  }
}

}  // namespace

void start_bench_thread(std::uint64_t count) {
  start("qm-bench", [count] {
    mac::bench::BenchLinks links;
    links.publish_config = [](state::ConfigPtr config) {
      state::State& s = state::get();
      // Settings go in before the pointer is published: a thread that loads the new configuration
      // with acquire order then sees them too.
      state::apply_settings(s, *config);
      s.config.store(std::move(config), std::memory_order_release);
    };
    links.set_overlay = [](bool on) { state::get().overlay_enabled.store(on); };
    links.long_text = doctor::bench_long_text();
    links.stats = doctor::bench_stats;
    mac::bench::run(count, links);
  });
}

void start_selftest_thread(const std::string& folder) {
  start("qm-selftest", [folder] { mac::selftest::runner_thread(folder); });
}

}  // namespace main_
