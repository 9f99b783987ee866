// The daemon with a 1,000-chord configuration: the time from starting the process to the keyboard
// tap's start (the moment its outcome is logged), the worker's time for one reload, and the
// resident memory of the idle daemon.
#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "core/sys/process.h"
#include "daemon/state/state.h"
#include "daemon/worker/handle.h"

namespace {

namespace fs = std::filesystem;

std::string thousand_chords() {
  std::string text = "vars:\n  me: Ada\n  team: platform\nchords:\n";
  for (int i = 0; i < 1000; ++i) {
    std::string keys = "k" + std::to_string(i);
    switch (i % 4) {
      case 0: text += "  - keys: " + keys + "\n    text: \"hello ${me} " + std::to_string(i) + "\"\n"; break;
      case 1: text += "  - keys: " + keys + "\n    md: \"**bold** ${team} _" + std::to_string(i) + "_\"\n"; break;
      case 2: text += "  - keys: " + keys + "\n    text: \"${date:%Y-%m-%d} {tab} done\"\n    when: [Safari]\n"; break;
      default: text += "  - keys: " + keys + "\n    text: \"line one\\nline two ${clipboard}\"\n"; break;
    }
  }
  return text;
}

struct Home {
  fs::path path;
  Home() {
    std::string pattern = (fs::temp_directory_path() / "qm-bench-XXXXXX").string();
    path = ::mkdtemp(pattern.data());
    fs::create_directories(path / "cfg");
    std::ofstream(path / "cfg/quillmar.yml") << thousand_chords();
  }
  ~Home() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  std::string log() const {
    std::ifstream in(path / ".local/state/quillmar/quillmar.log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

double wall_now() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Starts the daemon on its own in-process desktop; gives the child and the wall time of the start.
sys::Child spawn_daemon(const Home& home) {
  sys::Command command;
  command.program = QM_DAEMON_BIN;
  command.args = {"run"};
  command.env_set = {{"HOME", home.path.string()},
                     {"QUILLMAR_CONFIG", (home.path / "cfg/quillmar.yml").string()},
                     {"QUILLMAR_DESKTOP", (home.path / "desktop").string()}};
  command.env_unset = {"USERPROFILE", "QUILLMAR_RESTART"};
  auto child = sys::spawn(command);
  return child ? *child : sys::Child{};
}

// The `ts` of the first `tap` record (the tap's outcome is sent the moment its start returns).
std::optional<double> tap_logged_at(const Home& home) {
  std::string log = home.log();
  std::size_t at = log.find(R"("ev":"tap","ts":)");
  if (at == std::string::npos) return std::nullopt;
  return std::strtod(log.c_str() + at + 16, nullptr);
}

void stop(sys::Child& child) {
  ::kill(child.pid, SIGKILL);
  sys::wait(child);
}

void BM_StartToTap(benchmark::State& state) {
  for (auto _ : state) {
    Home home;
    double started = wall_now();
    sys::Child child = spawn_daemon(home);
    std::optional<double> tap;
    for (int i = 0; i < 5000 && !(tap = tap_logged_at(home)); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stop(child);
    if (!tap) {
      state.SkipWithError("the daemon never reached its keyboard tap");
      return;
    }
    state.SetIterationTime(*tap - started);
  }
}
BENCHMARK(BM_StartToTap)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_IdleResidentMemory(benchmark::State& state) {
  for (auto _ : state) {
    Home home;
    sys::Child child = spawn_daemon(home);
    for (int i = 0; i < 5000 && !tap_logged_at(home); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::ifstream status("/proc/" + std::to_string(child.pid) + "/status");
    std::string line;
    double kb = 0;
    while (std::getline(status, line))
      if (line.starts_with("VmRSS:")) kb = std::strtod(line.c_str() + 6, nullptr);
    stop(child);
    state.counters["rss_mib"] = kb / 1024.0;
  }
}
BENCHMARK(BM_IdleResidentMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// The worker's handling of one Reload: load, vault, publish, log records, packs menu.
void BM_ReloadThousandChords(benchmark::State& state) {
  static Home* home = new Home();  // the State lives for the process, and so does its folder
  if (!state::initialised()) {
    auto loaded = state::load_config_file((home->path / "cfg/quillmar.yml").string());
    state::init((home->path / "cfg/quillmar.yml").string(), *loaded, std::nullopt,
                std::make_unique<vault::MemoryKeyStore>());
  }
  worker::WorkerContext context;
  for (auto _ : state) worker::handle_message(context, worker::msg::Reload{});
  if (state::get().current()->order.size() != 1000) state.SkipWithError("reload did not publish 1000 chords");
}
BENCHMARK(BM_ReloadThousandChords)->Unit(benchmark::kMillisecond);

}  // namespace
