// `list`'s walk over every chord of one configuration file: each file is indexed once, so the walk
// grows linearly with the number of chords (compare the 1,000 and 8,000 chord runs).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "daemon/agent/rows.h"
#include "daemon/config/config_file.h"

namespace {

namespace fs = std::filesystem;

void BM_ListEveryChord(benchmark::State& state) {
  std::string tmpl = (fs::temp_directory_path() / "qm-agent-bench-XXXXXX").string();
  fs::path dir = ::mkdtemp(tmpl.data());
  fs::path path = dir / "quillmar.yml";
  {
    std::ofstream out(path);
    out << "chords:\n";
    for (std::int64_t i = 0; i < state.range(0); ++i) out << "  - keys: k" << i << "\n    text: \"text " << i << "\"\n";
  }
  auto loaded = state::load_config_file(path.string());
  if (!loaded) {
    state.SkipWithError(loaded.error().c_str());
    return;
  }
  for (auto _ : state) {
    agent::FileCache cache;
    std::size_t position = 0;
    std::size_t rows = 0;
    while (auto row = agent::next_row_for_app(position, **loaded, cache, std::nullopt)) rows += row->line > 0;
    benchmark::DoNotOptimize(rows);
  }
  state.SetComplexityN(state.range(0));
  std::error_code ec;
  fs::remove_all(dir, ec);
}
BENCHMARK(BM_ListEveryChord)->Arg(1000)->Arg(8000)->Complexity()->Unit(benchmark::kMillisecond);

}  // namespace
