// Loading a large configuration text: the YAML reader, the record readers and the loader's
// override bookkeeping, with every tenth chord a `file:` chord whose line is looked up.
#include <benchmark/benchmark.h>

#include <string>

#include "core/config/load.h"

namespace {

std::string big_config(int chords) {
  std::string text = "vars:\n";
  for (int i = 0; i < 200; ++i) text += "  v" + std::to_string(i) + ": value " + std::to_string(i) + "\n";
  text += "chords:\n";
  for (int i = 0; i < chords; ++i) {
    text += "  - keys: k" + std::to_string(i) + "\n";
    text += i % 10 == 0 ? "    file: notes/" + std::to_string(i) + ".txt\n" : "    text: \"hello ${v1} " + std::to_string(i) + "\"\n";
    text += "    when: [Safari, {title: \"*report*\"}]\n";
  }
  return text;
}

void BM_LoadText(benchmark::State& state) {
  const std::string text = big_config(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    config::ConfigLoader loader;
    auto r = config::load_text(loader, text, "/nonexistent/quillmar.yml");
    if (!r.ok()) state.SkipWithError(r.error().message().c_str());
    benchmark::DoNotOptimize(loader.chords.size());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LoadText)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
