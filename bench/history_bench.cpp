// History store and line diff speed: recording a change with a 50 KB snapshot, reading a log of
// 10,000 entries, and diffing 10,000-line files that differ in 10 places.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "daemon/history/diff.h"
#include "daemon/history/entry.h"
#include "daemon/history/record.h"
#include "daemon/history/store.h"

namespace {

namespace fs = std::filesystem;

struct ScratchDir {
  fs::path path;
  explicit ScratchDir(const fs::path& under = fs::temp_directory_path()) {
    std::string tmpl = (under / "qm-history-bench-XXXXXX").string();
    path = ::mkdtemp(tmpl.data());
  }
  ~ScratchDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// About 50 KB of configuration-like text; `version` makes every call's bytes different.
std::string config_text(std::uint64_t version) {
  std::string text = "# version " + std::to_string(version) + "\nchords:\n";
  for (int i = 0; text.size() < 50 * 1024; ++i) {
    text += "  - keys: k" + std::to_string(i) + "\n    text: \"expansion number " + std::to_string(i) + "\"\n";
  }
  return text;
}

// Argument 0: the temporary folder on disk, where flushing each snapshot waits for the device.
// Argument 1: a memory file system (/dev/shm), which shows the cost without that wait.
void BM_RecordChange50KB(benchmark::State& state) {
  ScratchDir dir(state.range(0) == 0 ? fs::temp_directory_path() : fs::path("/dev/shm"));
  const history::History h{dir.path / ".history", dir.path, history::default_cap_mib << 20};
  const fs::path file = dir.path / "quillmar.yml";
  std::string before = config_text(0);
  std::uint64_t version = 1;
  for (auto _ : state) {
    state.PauseTiming();
    std::string after = config_text(version++);
    state.ResumeTiming();
    auto r = history::record_change(h, file, before, after, "cli", "set ab");
    if (!r.ok()) state.SkipWithError(r.error().c_str());
    before = std::move(after);
  }
}
BENCHMARK(BM_RecordChange50KB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(300);

void BM_AppendEntry(benchmark::State& state) {
  ScratchDir dir;
  const fs::path root = dir.path / ".history";
  const std::string hash = history::sha256_hex("x");
  for (auto _ : state) {
    auto r = history::append_entry(root, history::Entry{0, "", "quillmar.yml", "cli", "set ab", hash, hash});
    if (!r.ok()) state.SkipWithError(r.error().c_str());
  }
}
BENCHMARK(BM_AppendEntry)->Unit(benchmark::kMicrosecond);

void BM_ReadEntries10000(benchmark::State& state) {
  ScratchDir dir;
  fs::create_directories(dir.path / ".history");
  {
    std::ofstream log(dir.path / ".history/history.ndjson", std::ios::binary);
    for (std::uint64_t id = 1; id <= 10000; ++id) {
      history::Entry e{id, "2026-03-01T10:00:00+01:00", id % 3 ? "quillmar.yml" : "packs/work.yml",
                       id % 2 ? "cli" : "hand-edit", "set " + std::to_string(id) + " text of the chord",
                       history::sha256_hex(std::to_string(id)), history::sha256_hex(std::to_string(id + 1))};
      log << history::entry_line(e) << '\n';
    }
  }
  for (auto _ : state) {
    std::vector<history::Entry> entries = history::read_entries(dir.path / ".history").value();
    if (entries.size() != 10000) state.SkipWithError("wrong entry count");
    benchmark::DoNotOptimize(entries);
  }
}
BENCHMARK(BM_ReadEntries10000)->Unit(benchmark::kMillisecond);

// Two 10,000-line files with 10 changed lines, spread over `spread` lines in the middle.
void BM_LineDiff10000Lines10Changes(benchmark::State& state) {
  const auto spread = static_cast<int>(state.range(0));
  std::string old_text;
  std::string new_text;
  const int first = 5000 - spread / 2;
  for (int i = 0; i < 10000; ++i) {
    std::string line = "  - keys: k" + std::to_string(i) + "  text: \"line " + std::to_string(i) + "\"\n";
    old_text += line;
    bool changed = i >= first && (i - first) % (spread / 10) == 0 && (i - first) / (spread / 10) < 10;
    new_text += changed ? "  - keys: changed " + std::to_string(i) + "\n" : line;
  }
  for (auto _ : state) benchmark::DoNotOptimize(history::line_diff(old_text, new_text));
}
BENCHMARK(BM_LineDiff10000Lines10Changes)->Arg(9000)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

