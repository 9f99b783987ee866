// Loading and building realistic configurations (bench_config::realistic_config) of 1k, 10k and
// 100k chords, beside libyaml's bare event parse of the same text as the floor; 100k chords in
// 1,000 include files against 5; and, through the real executable, the peak RSS of `check` and the
// time of `list --json` against `check` on the same file.
// Targets: 10k ≤ 50 ms and ≤ 2× the event parse; 1k ≤ 6 ms; 1,000 includes ≤ 1.5× 5 files; growth
// linear; peak RSS of check ≤ 10 MB at 1k and ≤ 25 MB at 10k; list --json ≤ 2× check.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <yaml.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/config/generated.h"
#include "core/config/build.h"
#include "core/config/load.h"

namespace {

using bench_config::ConfigFolder;

// One load and build. The daemon keeps the configuration it built and never tears the last one
// down, so the caller destroys the result outside the measured time.
qm::Result<config::Config, config::ConfigError> load_and_build(const std::string& path) {
  config::ConfigLoader loader;
  auto loaded = config::load_file(loader, path);
  if (!loaded.ok()) return qm::fail(std::move(loaded).error());
  return config::build(std::move(loader), path);
}

void load_and_build(benchmark::State& state, const std::string& path) {
  auto built = load_and_build(path);
  if (!built.ok()) state.SkipWithError(built.error().message().c_str());
  benchmark::DoNotOptimize(built);
  state.PauseTiming();
  { auto gone = std::move(built); }
  state.ResumeTiming();
}

// 100,000 chords pass the 4 MiB cap on one file, so they are written as ten packs of 10,000.
void BM_RealisticLoadBuild(benchmark::State& state) {
  ConfigFolder folder;
  int chords = static_cast<int>(state.range(0));
  std::string path = folder.write_config(chords, std::max(1, chords / 10000));
  for (auto _ : state) load_and_build(state, path);
  state.counters["us_per_chord"] = benchmark::Counter(
      static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RealisticLoadBuild)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// libyaml alone: every event of the text parsed and dropped, nothing built.
void parse_events(benchmark::State& state, const std::string& text) {
  yaml_parser_t parser;
  yaml_parser_initialize(&parser);
  yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  yaml_event_t event;
  bool done = false;
  while (!done) {
    if (!yaml_parser_parse(&parser, &event)) {
      state.SkipWithError("libyaml failed");
      break;
    }
    done = event.type == YAML_STREAM_END_EVENT;
    yaml_event_delete(&event);
  }
  yaml_parser_delete(&parser);
}

void BM_YamlEventParseFloor(benchmark::State& state) {
  const std::string text = bench_config::realistic_config(static_cast<int>(state.range(0)));
  for (auto _ : state) parse_events(state, text);
}
BENCHMARK(BM_YamlEventParseFloor)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The two above, alternated within one run: a machine whose speed drifts (shared cores, changing
// clocks) moves both sides of the ratio together, so the ratio is the figure to trust.
void BM_LoadBuildOverParse(benchmark::State& state) {
  ConfigFolder folder;
  int chords = static_cast<int>(state.range(0));
  std::string path = folder.write_config(chords, 1);
  const std::string text = bench_config::realistic_config(chords);
  std::vector<double> load_ms;
  std::vector<double> parse_ms;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    auto built = load_and_build(path);
    auto middle = std::chrono::steady_clock::now();
    state.PauseTiming();
    if (!built.ok()) state.SkipWithError(built.error().message().c_str());
    { auto gone = std::move(built); }
    auto parse_start = std::chrono::steady_clock::now();
    parse_events(state, text);
    auto parse_end = std::chrono::steady_clock::now();
    state.ResumeTiming();
    load_ms.push_back(std::chrono::duration<double, std::milli>(middle - start).count());
    parse_ms.push_back(std::chrono::duration<double, std::milli>(parse_end - parse_start).count());
  }
  auto median = [](std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  if (load_ms.empty()) return;
  double load = median(load_ms);
  double parse = median(parse_ms);
  state.counters["load_build_ms"] = load;
  state.counters["event_parse_ms"] = parse;
  state.counters["ratio"] = parse > 0 ? load / parse : 0;
}
BENCHMARK(BM_LoadBuildOverParse)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(2);

// 100,000 chords spread over this many include files.
void BM_IncludeFiles(benchmark::State& state) {
  ConfigFolder folder;
  std::string path = folder.write_config(100000, static_cast<int>(state.range(0)));
  for (auto _ : state) load_and_build(state, path);
}
BENCHMARK(BM_IncludeFiles)->Arg(5)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);

std::string daemon_bin() {
  return (std::filesystem::path(QM_DESKTOP_BIN).parent_path() / "quillmar-daemon").string();
}

struct Child {
  long max_rss_kb = 0;
  double seconds = 0;
  int status = -1;
};

// A process's peak RSS as wait4 reports it includes the memory of whatever it was started from
// (Linux carries the old image's peak across exec). So children are started by a helper forked
// before the benchmarks run, while this process is still small, and it reports what wait4 says.
class Spawner {
 public:
  Spawner() {
    int request[2];
    int reply[2];
    if (::pipe2(request, O_CLOEXEC) != 0 || ::pipe2(reply, O_CLOEXEC) != 0) return;
    pid_t pid = ::fork();
    if (pid == 0) {
      ::close(request[1]);
      ::close(reply[0]);
      serve(request[0], reply[1]);
    }
    ::close(request[0]);
    ::close(reply[1]);
    to_helper_ = request[1];
    from_helper_ = reply[0];
  }

  // Runs `bin` with `args` and `env`, its standard output thrown away.
  Child run(const std::vector<std::string>& words) {
    Child child;
    if (to_helper_ < 0) return child;
    std::string message;
    for (const std::string& w : words) message += w + '\0';
    std::uint32_t size = static_cast<std::uint32_t>(message.size());
    if (!write_all(to_helper_, &size, sizeof size) || !write_all(to_helper_, message.data(), message.size())) return child;
    read_all(from_helper_, &child, sizeof child);
    return child;
  }

 private:
  static bool write_all(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
      ssize_t n = ::write(fd, p, size);
      if (n <= 0) return false;
      p += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }
  static bool read_all(int fd, void* data, std::size_t size) {
    char* p = static_cast<char*>(data);
    while (size > 0) {
      ssize_t n = ::read(fd, p, size);
      if (n <= 0) return false;
      p += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }

  // The request is the program, its arguments, then "--", then the environment, NUL-separated.
  [[noreturn]] static void serve(int in, int out) {
    for (;;) {
      std::uint32_t size = 0;
      if (!read_all(in, &size, sizeof size)) ::_exit(0);
      std::string message(size, '\0');
      if (!read_all(in, message.data(), size)) ::_exit(0);
      std::vector<char*> argv;
      std::vector<char*> envp;
      bool in_env = false;
      for (std::size_t at = 0; at < message.size();) {
        char* word = message.data() + at;
        at += std::strlen(word) + 1;
        if (!in_env && std::strcmp(word, "--") == 0) {
          in_env = true;
          continue;
        }
        (in_env ? envp : argv).push_back(word);
      }
      argv.push_back(nullptr);
      envp.push_back(nullptr);
      Child child;
      auto start = std::chrono::steady_clock::now();
      pid_t pid = ::fork();
      if (pid == 0) {
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
      }
      struct rusage usage {};
      if (pid > 0) ::wait4(pid, &child.status, 0, &usage);
      child.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      child.max_rss_kb = usage.ru_maxrss;
      write_all(out, &child, sizeof child);
    }
  }

  int to_helper_ = -1;
  int from_helper_ = -1;
};

Spawner spawner;

// Runs the daemon with these arguments on this configuration file.
Child run_daemon(const std::vector<std::string>& args, const std::string& config) {
  std::vector<std::string> words{daemon_bin()};
  words.insert(words.end(), args.begin(), args.end());
  words.push_back("--");
  words.push_back("QUILLMAR_CONFIG=" + config);
  words.push_back("HOME=" + std::filesystem::path(config).parent_path().string());
  words.push_back("TZ=UTC");
  return spawner.run(words);
}

void BM_CheckPeakRss(benchmark::State& state) {
  ConfigFolder folder;
  std::string path = folder.write_config(static_cast<int>(state.range(0)), 1);
  long rss = 0;
  for (auto _ : state) {
    Child child = run_daemon({"check"}, path);
    if (child.status != 0) state.SkipWithError("check failed");
    rss = std::max(rss, child.max_rss_kb);
  }
  state.counters["peak_rss_MB"] = static_cast<double>(rss) / 1024.0;
}
BENCHMARK(BM_CheckPeakRss)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

// `list --json` and `check` of one file of 20,000 chords, each as a whole process.
void BM_ListJsonVsCheck(benchmark::State& state) {
  ConfigFolder folder;
  std::string path = folder.write_config(20000, 1);
  double list = 0;
  double check = 0;
  for (auto _ : state) {
    Child c = run_daemon({"check"}, path);
    Child l = run_daemon({"list", "--json"}, path);
    if (c.status != 0 || l.status != 0) state.SkipWithError("check or list failed");
    check += c.seconds;
    list += l.seconds;
  }
  state.counters["check_ms"] = check * 1000 / static_cast<double>(state.iterations());
  state.counters["list_json_ms"] = list * 1000 / static_cast<double>(state.iterations());
  state.counters["ratio"] = check > 0 ? list / check : 0;
}
BENCHMARK(BM_ListJsonVsCheck)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
