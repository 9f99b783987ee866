// Typing a 12-character text as key events, in-process: the time from the call to the first event
// posted (stamped by the latency probe, as when a chord is performed), median and 99th percentile.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "daemon/mac/inject.h"
#include "desktop/broker/client.h"
#include "desktop/event.h"
#include "desktop/run_loop.h"

namespace {

double micros_between(worker::Instant a, worker::Instant b) {
  auto ns = [](worker::Instant t) { return static_cast<double>(t.secs) * 1e9 + t.nanos; };
  return (ns(b) - ns(a)) / 1000.0;
}

void BM_TypeTwelveCharactersFirstEvent(benchmark::State& state) {
  if (desktop::broker::client()) {
    state.SkipWithError("in-process only (this process already uses the shared desktop)");
    return;
  }
  auto& probe = mac::inject::latency_probe();
  probe.chunk = 20;
  std::vector<double> first;
  first.reserve(1 << 16);
  for (auto _ : state) {
    {
      std::lock_guard lock(probe.mutex);
      probe.first_post.reset();
    }
    probe.armed = true;
    worker::Instant start = mac::inject::now_instant();
    mac::inject::type_text("hello world!");
    probe.armed = false;
    state.PauseTiming();
    {
      std::lock_guard lock(probe.mutex);
      if (probe.first_post && first.size() < first.capacity()) first.push_back(micros_between(start, *probe.first_post));
    }
    desktop::flush_events();  // the desktop routes the events before the next round
    state.ResumeTiming();
  }
  std::sort(first.begin(), first.end());
  if (!first.empty()) {
    state.counters["first_event_p50_us"] = first[first.size() / 2];
    state.counters["first_event_p99_us"] = first[first.size() * 99 / 100];
  }
}
BENCHMARK(BM_TypeTwelveCharactersFirstEvent)->Iterations(20000)->UseRealTime();

}  // namespace
