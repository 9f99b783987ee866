// The daemon with a 1,000-chord configuration: the time from starting the process to its keyboard
// tap running (its thread `qm-tap` is there), the worker's time for one reload, and the memory of
// the idle daemon: resident, and its private part (Private_Clean + Private_Dirty of smaps_rollup).
// Most of the resident pages are shared libraries (the diagram warm-up loads the image libraries)
// that every process using them shares; the private part is the daemon's own.
#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
};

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

// Whether the process has its tap thread: it is named the moment it starts, and the tap runs at
// once on the desktop stand-in.
bool tap_running(int pid) {
  std::error_code error;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (std::getline(comm, name) && name == "qm-tap") return true;
  }
  return false;
}

void stop(sys::Child& child) {
  ::kill(child.pid, SIGKILL);
  sys::wait(child);
}

void BM_StartToTap(benchmark::State& state) {
  for (auto _ : state) {
    Home home;
    auto started = std::chrono::steady_clock::now();
    sys::Child child = spawn_daemon(home);
    bool running = false;
    while (!(running = tap_running(child.pid)) && std::chrono::steady_clock::now() - started < std::chrono::seconds(5))
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    auto elapsed = std::chrono::steady_clock::now() - started;
    stop(child);
    if (!running) {
      state.SkipWithError("the daemon's keyboard tap never ran");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
  }
}
BENCHMARK(BM_StartToTap)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_IdleResidentMemory(benchmark::State& state) {
  for (auto _ : state) {
    Home home;
    sys::Child child = spawn_daemon(home);
    for (int i = 0; i < 5000 && !tap_running(child.pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::ifstream status("/proc/" + std::to_string(child.pid) + "/status");
    std::string line;
    double kb = 0;
    while (std::getline(status, line))
      if (line.starts_with("VmRSS:")) kb = std::strtod(line.c_str() + 6, nullptr);
    std::ifstream rollup("/proc/" + std::to_string(child.pid) + "/smaps_rollup");
    double private_kb = 0;
    while (std::getline(rollup, line))
      if (line.starts_with("Private_Clean:") || line.starts_with("Private_Dirty:"))
        private_kb += std::strtod(line.c_str() + line.find(':') + 1, nullptr);
    stop(child);
    state.counters["rss_mib"] = kb / 1024.0;
    state.counters["private_mib"] = private_kb / 1024.0;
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
