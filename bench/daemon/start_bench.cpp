// The daemon with a 1,000-chord configuration: the time from starting the process to its keyboard
// tap running (its thread `qm-tap` is there), the worker's time for one reload, and the memory of
// the daemon at rest.
//
// At rest is after start-up has settled: the tap runs, the warm-up thread (and at a first run the
// Doctor's fact gathering) has ended, and the private figure has not moved for half a second.
// Counters, in MiB:
// - rss_mib: the resident set, most of it shared library pages.
// - private_mib: Private_Clean + Private_Dirty of smaps_rollup, the pages only the daemon maps.
//   On a desktop the system's image libraries are mapped by every application that draws, so this
//   process renders the same warm-up diagram before it starts the daemon: the pages the warm-up
//   touches in those libraries are shared, as they would be there, whatever else runs on the
//   machine. The daemon's own executable is mapped by no other process (unless a second daemon of
//   the same build runs) and counts in full.
// - alone_mib: private plus the shared pages of the files the daemon maps after it started (the
//   image libraries the warm-up opens, a font and the font cache): what private reads where no
//   other process maps those files.
// Two cases: a daemon that has run before (first_run:0), and the first run, where the Doctor
// window opens (first_run:1).
#include <benchmark/benchmark.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

#include "core/sys/process.h"
#include "daemon/main/run_daemon.h"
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

bool has_thread(int pid, std::string_view wanted) {
  std::error_code error;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (std::getline(comm, name) && name == wanted) return true;
  }
  return false;
}

// Whether the process has its tap thread: it is named the moment it starts, and the tap runs at
// once on the desktop stand-in.
bool tap_running(int pid) { return has_thread(pid, "qm-tap"); }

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

// What the dynamic loader maps when the daemon starts (the executable's libraries), by real path.
std::set<std::string> start_up_files() {
  sys::Command command;
  command.program = QM_DAEMON_BIN;
  command.env_set = {{"LD_TRACE_LOADED_OBJECTS", "1"}};
  std::set<std::string> files;
  auto ran = sys::run(command, "", std::chrono::seconds(20));
  if (!ran) return files;
  std::istringstream words(ran->out);
  for (std::string word; words >> word;) {
    std::error_code error;
    if (word.starts_with('/')) files.insert(fs::canonical(word, error).string());
  }
  return files;
}

double private_kb(int pid) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  double kb = 0;
  for (std::string line; std::getline(rollup, line);)
    if (line.starts_with("Private_Clean:") || line.starts_with("Private_Dirty:"))
      kb += std::strtod(line.c_str() + line.find(':') + 1, nullptr);
  return kb;
}

struct Memory {
  double rss_kb = 0;
  double private_kb = 0;
  double late_shared_kb = 0;  // shared pages of the files mapped after start, the executable aside
};

Memory read_memory(int pid, const std::set<std::string>& at_start) {
  Memory memory;
  const std::string proc = "/proc/" + std::to_string(pid);
  std::ifstream status(proc + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmRSS:")) memory.rss_kb = std::strtod(line.c_str() + 6, nullptr);
  memory.private_kb = private_kb(pid);
  std::error_code error;
  const std::string executable = fs::canonical(QM_DAEMON_BIN, error).string();
  std::ifstream smaps(proc + "/smaps");
  bool late = false;
  for (std::string line; std::getline(smaps, line);) {
    if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < line.find(' ')) {
      // A mapping's first line: "start-end perms offset device inode path"; a file's path starts with /.
      std::istringstream fields(line);
      std::string range, perms, offset, device, inode, path;
      fields >> range >> perms >> offset >> device >> inode >> path;
      late = path.starts_with('/') && path != executable && !at_start.contains(path);
    } else if (late && (line.starts_with("Shared_Clean:") || line.starts_with("Shared_Dirty:"))) {
      memory.late_shared_kb += std::strtod(line.c_str() + line.find(':') + 1, nullptr);
    }
  }
  return memory;
}

// Waits until the daemon is at rest (see the top of this file); false when it is not within 10 s.
bool wait_at_rest(int pid) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  double last = -1;
  int unchanged = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    bool starting = !tap_running(pid) || has_thread(pid, "qm-warm-up") || has_thread(pid, "qm-doctor-open");
    double now = private_kb(pid);
    unchanged = !starting && std::abs(now - last) <= 16 ? unchanged + 1 : 0;
    last = now;
    if (unchanged == 5) return true;
  }
  return false;
}

void BM_IdleMemory(benchmark::State& state) {
  const bool first_run = state.range(0) != 0;
  static const std::set<std::string>* at_start = new std::set<std::string>(start_up_files());
  static const bool warmed = (main_::warm_up_diagrams(), true);
  (void)warmed;
  for (auto _ : state) {
    Home home;
    if (!first_run) {
      // The mark the daemon leaves once its first run has shown the Doctor.
      fs::path folder = home.path / "Library/Application Support/quillmar";
      fs::create_directories(folder);
      std::ofstream(folder / "first-run-done");
    }
    sys::Child child = spawn_daemon(home);
    bool at_rest = wait_at_rest(child.pid);
    Memory memory = read_memory(child.pid, *at_start);
    stop(child);
    if (!at_rest) {
      state.SkipWithError("the daemon did not come to rest within 10 s");
      return;
    }
    state.counters["rss_mib"] = memory.rss_kb / 1024.0;
    state.counters["private_mib"] = memory.private_kb / 1024.0;
    state.counters["alone_mib"] = (memory.private_kb + memory.late_shared_kb) / 1024.0;
  }
}
BENCHMARK(BM_IdleMemory)->ArgName("first_run")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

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
