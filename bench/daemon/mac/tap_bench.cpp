// The keyboard tap's callback for a key of a chord, in-process: the chord state try-locked, the key
// kept, the preview sent to the worker (a thread drains the channel, as the worker does), the event
// swallowed. Reports the median and 99th percentile of single calls and the heap allocations per
// call made on the calling thread (the worker channel's queue takes a new block now and then; the
// key-up, which sends nothing, shows the callback's own share).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <thread>
#include <vector>

#include "daemon/keys/recognise.h"
#include "daemon/mac/tap_callback.h"
#include "daemon/keys/tap_links.h"
#include "desktop/broker/client.h"
#include "desktop/event.h"

namespace {

thread_local bool g_counting = false;
thread_local std::uint64_t g_allocations = 0;

}  // namespace

// Counts allocations only on a thread that asked for it; everything else allocates as usual.
// (GCC takes free() in a replaced operator delete for a mismatch; here it is the pair's own.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  if (g_counting) ++g_allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

struct BenchShared {
  std::mutex tap_mutex;
  keys::TapState tap;
  std::mutex typed_mutex;
  subject::TypedText typed;
  std::atomic<bool> auto_paused{false};
  keys::TapCounters counters;
};

BenchShared& linked() {
  static BenchShared* s = [] {
    auto* shared = new BenchShared();
    auto [tx, rx] = sys::channel<worker::WorkerMsg>();
    // The worker's stand-in: takes every message as it comes.
    std::thread([rx = std::move(rx)]() mutable {
      while (rx.recv()) {
      }
    }).detach();
    mac::app::TapLinks links;
    links.worker_tx = std::move(tx);
    links.tap_mutex = &shared->tap_mutex;
    links.tap = &shared->tap;
    links.typed_mutex = &shared->typed_mutex;
    links.typed = &shared->typed;
    links.auto_paused = &shared->auto_paused;
    links.counters = &shared->counters;
    mac::app::set_tap_links(std::move(links));
    return shared;
  }();
  return *s;
}

// One event through the callback per iteration: the key-down of a chord key (kept, previewed to
// the worker, swallowed) or, with `key_up`, the key-up of a swallowed key (no message).
void run_callback(benchmark::State& state, bool key_up) {
  if (desktop::broker::client()) {
    state.SkipWithError("in-process only (this process already uses the shared desktop)");
    return;
  }
  auto& shared = linked();
  {
    std::lock_guard lock(shared.tap_mutex);
    shared.tap = keys::TapState{};
    shared.tap.chord_active = true;
  }
  desktop::Event event;
  event.type = key_up ? desktop::kKeyUp : desktop::kKeyDown;
  event.keycode = 0;  // a
  event.flags = keys::FLAG_CMD | keys::FLAG_ALT;
  event.text = u"a";
  std::vector<double> micros;
  micros.reserve(1 << 20);
  std::uint64_t calls = 0;
  g_allocations = 0;
  for (auto _ : state) {
    if (key_up) {
      std::lock_guard lock(shared.tap_mutex);
      shared.tap.held.set(0);
    }
    g_counting = true;
    auto start = std::chrono::steady_clock::now();
    auto passed = mac::app::tap_callback(event.type, event);
    auto end = std::chrono::steady_clock::now();
    g_counting = false;
    benchmark::DoNotOptimize(passed);
    ++calls;
    if (micros.size() < micros.capacity())
      micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    if ((calls & 7) == 0) {
      // Keep the chord from overflowing: a new chord every eight keys, as a user would.
      std::lock_guard lock(shared.tap_mutex);
      shared.tap.chord = keys::KeyBuffer{};
      shared.tap.held.reset();
    }
  }
  std::sort(micros.begin(), micros.end());
  if (!micros.empty()) {
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[micros.size() * 99 / 100];
  }
  state.counters["allocs_per_call"] = static_cast<double>(g_allocations) / static_cast<double>(calls ? calls : 1);
}

void BM_TapCallbackChordKey(benchmark::State& state) { run_callback(state, false); }
void BM_TapCallbackSwallowedKeyUp(benchmark::State& state) { run_callback(state, true); }
BENCHMARK(BM_TapCallbackChordKey)->Iterations(200000)->UseRealTime();
BENCHMARK(BM_TapCallbackSwallowedKeyUp)->Iterations(200000)->UseRealTime();

}  // namespace
