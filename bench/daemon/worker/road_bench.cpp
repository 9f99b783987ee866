// The whole road of a chord in one process on the simulated desktop, from the hardware release of
// the super modifiers to the first key event the daemon posts: the tap's callback, the worker,
// finding and evaluating the chord, and posting. Reports the median and 95th percentile of the
// latency, for a 12-character and a 200-character text chord and a rich (markdown) paste, and the
// time until the whole output is in the window. Across processes the same road is measured by
// tools/qm-road-probe against `quillmar-desktop serve` and a running daemon: from the probe's
// hardware release to the first key reaching its tap, and the daemon's own part of it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <functional>
#include <sstream>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/sys/process.h"
#include "daemon/log/send.h"
#include "daemon/main/keyboard_tap.h"
#include "daemon/mac/desktop_session.h"
#include "daemon/mac/inject.h"
#include "daemon/state/state.h"
#include "daemon/worker/loop.h"
#include "desktop/apps.h"
#include "desktop/broker/client.h"
#include "desktop/keyboard.h"
#include "desktop/keymap.h"
#include "desktop/pasteboard.h"
#include "desktop/run_loop.h"

namespace {

using namespace std::chrono_literals;

constexpr std::uint64_t SUPER = desktop::kFlagCommand | desktop::kFlagAlternate;
const std::string TWELVE = "twelve chars";
const std::string LONG(200, 'x');

std::string bench_folder() {
  static std::string folder = [] {
    auto dir = std::filesystem::temp_directory_path() / ("qm-road-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    static std::string made = dir.string();
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(made, ignored);
    });
    return made;
  }();
  return folder;
}

// The daemon's state, worker and keyboard tap in this process, once.
bool start_road() {
  static bool started = [] {
    if (desktop::broker::client()) return false;
    std::string path = bench_folder() + "/quillmar.yml";
    std::ofstream(path) << "chords:\n"
                           "  - keys: tw\n"
                           "    text: \"" + TWELVE + "\"\n"
                           "  - keys: lg\n"
                           "    text: \"" + LONG + "\"\n"
                           "  - keys: md\n"
                           "    md: \"**bold** text here\"\n";
    auto loaded = state::load_config_file(path);
    if (!loaded) return false;
    worker::start_worker(state::init(path, *loaded, std::nullopt, std::make_unique<vault::MemoryKeyStore>()));
    main_::link_keyboard_tap();
    return !main_::start_keyboard_tap();
  }();
  return started;
}

bool serve_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    desktop::main_loop().run_for(1ms, 0ms);
  }
  return true;
}

std::uint64_t nanos(worker::Instant t) { return t.secs * 1000000000ull + t.nanos; }

void road(benchmark::State& state, const std::string& keys, const std::string& expected) {
  if (!start_road()) {
    state.SkipWithError("in-process only: the daemon's state could not be built here");
    return;
  }
  int window = desktop::open_window({"com.apple.TextEdit", "", "Bench", "", "", ""});
  std::vector<double> first_us, done_us;
  auto& probe = mac::inject::latency_probe();
  for (auto _ : state) {
    desktop::set_window_text(window, "");
    desktop::hold_flags(SUPER);
    for (char c : keys) {
      auto stroke = desktop::key_for(static_cast<char32_t>(c));
      desktop::press_hardware_key(stroke->keycode, true);
      desktop::press_hardware_key(stroke->keycode, false);
    }
    // A person holds super a moment after the last key: the chord start's work (the pasteboard
    // snapshot on the main queue) is done by then.
    serve_until([] { return false; }, 20ms);
    worker::Instant released = mac::inject::now_instant();
    auto start = std::chrono::steady_clock::now();
    desktop::hold_flags(0);
    bool done = serve_until([&] { return desktop::window_text(window) == expected; });
    auto end = std::chrono::steady_clock::now();
    if (!done) {
      state.SkipWithError("the output did not arrive");
      break;
    }
    std::optional<worker::Instant> first;
    {
      std::lock_guard lock(probe.mutex);
      first = probe.first_post;
    }
    if (first) first_us.push_back(static_cast<double>(nanos(*first) - nanos(released)) / 1e3);
    done_us.push_back(std::chrono::duration<double, std::micro>(end - start).count());
  }
  desktop::close_window(window);
  auto pct = [](std::vector<double> v, double p) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(static_cast<double>(v.size()) * p))];
  };
  state.counters["first_key_p50_us"] = pct(first_us, 0.50);
  state.counters["first_key_p95_us"] = pct(first_us, 0.95);
  state.counters["all_output_p50_us"] = pct(done_us, 0.50);
}

void BM_RoadTwelveCharacters(benchmark::State& state) { road(state, "tw", TWELVE); }
void BM_RoadTwoHundredCharacters(benchmark::State& state) { road(state, "lg", LONG); }
void BM_RoadRichPaste(benchmark::State& state) { road(state, "md", "**bold** text here"); }
BENCHMARK(BM_RoadTwelveCharacters)->Iterations(300)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RoadTwoHundredCharacters)->Iterations(100)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RoadRichPaste)->Iterations(100)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Across processes: the broker, `quillmar-daemon run` and the probe are separate programs.
void BM_RoadAcrossProcesses(benchmark::State& state) {
  std::string folder = bench_folder() + "/shared";
  std::string home = folder + "/home";
  std::filesystem::create_directories(home);
  std::string config = folder + "/quillmar.yml";
  std::ofstream(config) << "chords:\n  - keys: tw\n    text: \"" + TWELVE + "\"\n";
  std::vector<std::pair<std::string, std::string>> env{
      {"HOME", home}, {"QUILLMAR_DESKTOP", folder + "/desktop"}, {"QUILLMAR_CONFIG", config}};
  sys::Command serve{QM_DESKTOP_BIN, {"serve"}, env};
  auto broker = sys::spawn(serve);
  std::this_thread::sleep_for(300ms);
  sys::Command run{QM_DAEMON_BIN, {"run"}, env};
  auto daemon = sys::spawn(run);
  std::this_thread::sleep_for(1500ms);
  std::vector<double> micros;
  int misses = 0;
  for (auto _ : state) {
    sys::Command probe{QM_BINARY_DIR "/qm-road-probe", {"tw", TWELVE, "200"}, env};
    auto ran = sys::run(probe, "", 120s);
    if (!ran || ran->status.code != 0) {
      state.SkipWithError(ran ? ("probe failed: " + ran->err).c_str() : ran.error().c_str());
      break;
    }
    std::istringstream lines(ran->out);
    for (std::string word; lines >> word;) {
      if (word == "miss") ++misses;
      else micros.push_back(std::stod(word));
    }
  }
  if (daemon) sys::kill_and_reap(*daemon);
  if (broker) sys::kill_and_reap(*broker);
  // The daemon's own measure of each chord: from its tap's callback for the release to its first
  // posted key (the `ms` of its expand records).
  std::vector<double> inside;
  std::ifstream log(home + "/.local/state/quillmar/quillmar.log");
  for (std::string line; std::getline(log, line);) {
    auto record = nlohmann::json::parse(line, nullptr, false);
    if (record.is_object() && record.value("ev", "") == "expand") inside.push_back(record.value("ms", 0.0) * 1000);
  }
  std::sort(inside.begin(), inside.end());
  if (!inside.empty()) state.counters["daemon_side_p50_us"] = inside[inside.size() / 2];
  std::sort(micros.begin(), micros.end());
  if (!micros.empty()) {
    state.counters["first_key_p50_us"] = micros[micros.size() / 2];
    state.counters["first_key_p95_us"] = micros[micros.size() * 95 / 100];
  }
  state.counters["missed_rounds"] = misses;
}
BENCHMARK(BM_RoadAcrossProcesses)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
