// Drawing a 50-node flowchart: parsing with layout, then the SVG and the drawing-tool JSON.
#include <benchmark/benchmark.h>

#include <string>

#include "core/diagram/excalidraw.h"
#include "core/diagram/mermaid.h"
#include "core/diagram/svg.h"

namespace {

// 50 nodes of every shape in a branching flow with labelled and plain links.
std::string fifty_nodes() {
  std::string src = "flowchart TD\n";
  const char* open[] = {"[", "(", "((", "{"};
  const char* close[] = {"]", ")", "))", "}"};
  for (int i = 0; i < 50; ++i) {
    int k = i % 4;
    src += "N" + std::to_string(i) + open[k] + "Step number " + std::to_string(i) + close[k] + "\n";
  }
  for (int i = 1; i < 50; ++i) {
    src += "N" + std::to_string((i - 1) / 2) + (i % 3 == 0 ? " -->|case " + std::to_string(i) + "| " : " --> ") + "N" +
           std::to_string(i) + "\n";
  }
  return src;
}

void BM_DiagramParse50(benchmark::State& state) {
  std::string src = fifty_nodes();
  for (auto _ : state) benchmark::DoNotOptimize(diagram::parse_mermaid("mermaid", src));
}
BENCHMARK(BM_DiagramParse50);

void BM_DiagramSvg50(benchmark::State& state) {
  auto g = diagram::parse_mermaid("mermaid", fifty_nodes());
  for (auto _ : state) benchmark::DoNotOptimize(diagram::to_svg(*g));
}
BENCHMARK(BM_DiagramSvg50);

void BM_DiagramExcalidraw50(benchmark::State& state) {
  auto g = diagram::parse_mermaid("mermaid", fifty_nodes());
  for (auto _ : state) benchmark::DoNotOptimize(diagram::to_excalidraw(*g));
}
BENCHMARK(BM_DiagramExcalidraw50);

// What a diagram chord costs at load: parse, lay out and draw both forms.
void BM_DiagramAll50(benchmark::State& state) {
  std::string src = fifty_nodes();
  for (auto _ : state) {
    auto g = diagram::parse_mermaid("mermaid", src);
    benchmark::DoNotOptimize(diagram::to_svg(*g));
    benchmark::DoNotOptimize(diagram::to_excalidraw(*g));
  }
}
BENCHMARK(BM_DiagramAll50);

}  // namespace
