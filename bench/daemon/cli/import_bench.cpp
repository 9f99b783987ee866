// `import` of a large file: every accepted chord is written in one pass over the configuration's
// text and looked up once among the existing keys, so the import grows linearly with the chords
// added (compare the 2,000 and 16,000 chord runs; each chord re-inserted into the whole text made
// 20,000 chords take half a minute).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "daemon/cli/edit_commands.h"

namespace {

namespace fs = std::filesystem;

void write(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

void BM_ImportCsv(benchmark::State& state) {
  std::string tmpl = (fs::temp_directory_path() / "qm-import-bench-XXXXXX").string();
  fs::path dir = ::mkdtemp(tmpl.data());
  std::string csv = "keys,text\n";
  for (std::int64_t i = 0; i < state.range(0); ++i) csv += "k" + std::to_string(i) + ",text number " + std::to_string(i) + "\n";
  write(dir / "big.csv", csv);
  const std::string config = (dir / "quillmar.yml").string();
  for (auto _ : state) {
    state.PauseTiming();
    write(config, "chords:\n  - keys: ab\n    text: x\n");
    std::error_code ignored;
    fs::remove_all(dir / ".history", ignored);
    state.ResumeTiming();
    auto imported = cli::import_command(config, "csv", (dir / "big.csv").string(), cli::CliArgs{});
    if (!imported) {
      state.SkipWithError(imported.error().c_str());
      break;
    }
  }
  state.SetComplexityN(state.range(0));
  std::error_code ec;
  fs::remove_all(dir, ec);
}
BENCHMARK(BM_ImportCsv)->Arg(2000)->Arg(16000)->Complexity()->Unit(benchmark::kMillisecond);

}  // namespace
