/*
 * Times synthetic chords from the release to the first key the daemon sends back. A detached sink
 * thread catches the output and shares its state with the trials: a trial clears the arrival time,
 * arms the sink, releases the chord and polls until an arrival or a timeout. The run must have the
 * sink started and the bench configuration published before the first trial. It goes through the
 * scenarios in table order, with the overlay flag set before each, and ends the process itself.
 */
#include "daemon/doctor/bench.h"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "core/sys/channel.h"
#include "daemon/base/exit.h"
#include "daemon/base/panic.h"
#include "daemon/config/sample_configs.h"
#include "daemon/mac/bench.h"
#include "daemon/mac/inject.h"
#include "daemon/mac/pasteboard.h"

namespace mac::bench {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;

struct Scenario {
  const char* name;
  const char* keys;
  bool overlay;
  bool pastes;
};
constexpr Scenario SCENARIOS[] = {
    {"type 12 chars, overlay on", "kb", true, false},
    {"type 12 chars, overlay off", "kb", false, false},
    {"type 200 chars, overlay off", "kl", false, false},
    {"paste rich (md), overlay off", "kp", false, true},
    {"type 200 chars, overlay on", "kl", true, false},
};

// Both lists are in milliseconds. A missed trial adds to neither, so the statistics cover only the
// trials whose output arrived.
struct Samples {
  std::vector<double> os;
  std::vector<double> in_process;
  std::uint64_t missed = 0;
};

// Runs one press and release and adds either one value to each list or one to the missed count.
void trial(const Scenario& scenario, Samples& samples) {
  Sink& s = sink();
  const std::int64_t count_before = scenario.pastes ? pasteboard::change_count() : 0;
  post_chord_press(scenario.keys);
  std::this_thread::sleep_for(milliseconds(30));
  {
    // Cleared before the sink is armed, so that an arrival left from an earlier trial cannot end
    // this one at once.
    std::lock_guard lock(s.mutex);
    s.arrival.reset();
  }
  s.armed.store(true);
  const auto t0 = Clock::now();
  post_chord_release();
  for (;;) {
    std::unique_lock lock(s.mutex);
    if (s.arrival) {
      Clock::time_point arrival = *s.arrival;
      lock.unlock();
      // The firing records its latency right after its first post: give it the time to.
      std::this_thread::sleep_for(milliseconds(60));
      // The probe holds nanoseconds: 2,500,000 becomes 2.5 ms.
      samples.in_process.push_back(static_cast<double>(inject::latency_probe().last_latency_ns.load()) / 1e6);
      samples.os.push_back(ms_between(t0, arrival));
      break;
    }
    lock.unlock();
    // The arrival time is stamped by the sink, not by this loop, so the 50 µs polling step adds
    // nothing to the measured value.
    if (Clock::now() - t0 > milliseconds(500)) {
      s.armed.store(false);
      ++samples.missed;
      break;
    }
    std::this_thread::sleep_for(microseconds(50));
  }
  // A paste writes the pasteboard and puts the clipboard back later: the next trial waits for that
  // restore, so that no trial's paste lands on another's clipboard.
  if (scenario.pastes) {
    const auto waited = Clock::now();
    // Two changes are awaited, the paste's own write and the restore: from a count of 40 the loop
    // runs until 42. The 1.5 s limit keeps a restore that does not come from stalling the run.
    while (pasteboard::change_count() < count_before + 2 && Clock::now() - waited < milliseconds(1500))
      std::this_thread::sleep_for(milliseconds(5));
  }
  std::this_thread::sleep_for(milliseconds(40));
}

}  // namespace

void run(std::uint64_t count, const BenchLinks& links) {
  keys::PasteSnapshot users_clipboard = pasteboard::snapshot();
  auto [tx, rx] = sys::oneshot<std::optional<std::string>>();
  try {
    main_::spawn_thread("qm-bench-sink", [tx = std::move(tx)]() mutable { sink_tap_thread(std::move(tx)); }).detach();
  } catch (const std::exception&) {
    std::fputs("failed to spawn thread\n", stderr);
    main_::exit_from_thread(2);
  }
  auto started = rx.recv();
  // Two layers of failure: no answer came from the sink thread at all, or the answer holds an
  // error text. An empty optional is the sign that the tap is running.
  if (!started || *started) {
    std::string error = started ? **started : started.error();
    std::fputs(fmt::format("bench: {}\n", error).c_str(), stderr);
    main_::exit_from_thread(2);
  }
  std::this_thread::sleep_for(milliseconds(200));

  std::string text(main_::BENCH_CONFIG);
  // The search starts again from the beginning after each replacement, so the long text must not
  // contain the placeholder itself, or the loop would not end.
  for (auto at = text.find("LONG"); at != std::string::npos; at = text.find("LONG"))
    text.replace(at, 4, links.long_text);
  if (auto config = state::parse_config_text(text)) links.publish_config(*config);

  std::fputs("release\u2192first key: from the chord's release to the first key of its output (a text or the paste "
             "shortcut; the modifier key-ups before it are not counted)\n",
             stdout);
  for (const Scenario& scenario : SCENARIOS) {
    links.set_overlay(scenario.overlay);
    Samples samples;
    for (std::uint64_t i = 0; i < count; ++i) trial(scenario, samples);
    std::fputs(fmt::format("{:32} release\u2192first key (OS, end-to-end): {} | in-process: {} | missed {}\n",
                           scenario.name, links.stats(samples.os), links.stats(samples.in_process),
                           samples.missed)
                   .c_str(),
               stdout);
    std::fflush(stdout);
  }
  links.set_overlay(true);
  // At most 30 caption samples are taken: a count of 200 gives 30, a count of 10 gives 10.
  std::fputs(fmt::format("{:32} key\u2192caption drawn: {}\n", "overlay frame",
                         links.stats(collect_overlay_samples(std::min<std::uint64_t>(count, 30))))
                 .c_str(),
             stdout);
  std::fputs(fmt::format("injected events swallowed by bench sink: {}\n", sink().swallowed.load()).c_str(), stdout);
  pasteboard::restore_snapshot(users_clipboard);
  main_::exit_from_thread(0);
}

}  // namespace mac::bench
