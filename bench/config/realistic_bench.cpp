// Loading and building realistic configurations (bench_config::realistic_config) of 1k, 10k and
// 100k chords, beside libyaml's bare event parse of the same text as the floor; 100k chords in
// 1,000 include files against 5; and, through the real executable, the peak RSS of `check` and the
// time of `list --json` against `check` on the same file.
// Targets: 10k ≤ 50 ms and ≤ 2× the event parse; 1k ≤ 6 ms; 1,000 includes ≤ 1.5× 5 files; growth
// linear; peak RSS of check ≤ 10 MB at 1k and ≤ 25 MB at 10k; list --json ≤ 2× check.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <yaml.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/config/generated.h"
#include "core/config/build.h"
#include "core/config/load.h"

extern char** environ;

namespace {

using bench_config::ConfigFolder;

void load_and_build(benchmark::State& state, const std::string& path) {
  config::ConfigLoader loader;
  auto loaded = config::load_file(loader, path);
  if (!loaded.ok()) {
    state.SkipWithError(loaded.error().message().c_str());
    return;
  }
  auto built = config::build(std::move(loader), path);
  if (!built.ok()) state.SkipWithError(built.error().message().c_str());
  benchmark::DoNotOptimize(built);
}

void BM_RealisticLoadBuild(benchmark::State& state) {
  ConfigFolder folder;
  std::string path = folder.write_config(static_cast<int>(state.range(0)), 1);
  for (auto _ : state) load_and_build(state, path);
  state.counters["us_per_chord"] = benchmark::Counter(
      static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RealisticLoadBuild)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// libyaml alone: every event of the same text parsed and dropped, nothing built.
void BM_YamlEventParseFloor(benchmark::State& state) {
  const std::string text = bench_config::realistic_config(static_cast<int>(state.range(0)));
  for (auto _ : state) {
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
}
BENCHMARK(BM_YamlEventParseFloor)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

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

// Runs the daemon with these arguments, its output thrown away; its own peak RSS from wait4.
Child run_daemon(const std::vector<std::string>& args, const std::string& config) {
  std::vector<std::string> env_text{"QUILLMAR_CONFIG=" + config, "HOME=" + std::filesystem::path(config).parent_path().string(),
                                    "TZ=UTC"};
  std::vector<char*> env;
  for (auto& e : env_text) env.push_back(e.data());
  env.push_back(nullptr);
  std::string bin = daemon_bin();
  std::vector<std::string> words{bin};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  Child child;
  auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, bin.c_str(), &actions, nullptr, argv.data(), env.data()) != 0) return child;
  posix_spawn_file_actions_destroy(&actions);
  struct rusage usage {};
  ::wait4(pid, &child.status, 0, &usage);
  child.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  child.max_rss_kb = usage.ru_maxrss;
  return child;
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
