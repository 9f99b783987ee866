// Rendering a 1,000-cell table (100 rows × 10 columns) to HTML, RTF and tab-separated text, its
// drawing, and a whole pipe over comma-separated text, as a chord pasting a table would.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "core/diagram/excalidraw.h"
#include "core/pipe/markdown.h"
#include "core/pipe/rtf.h"
#include "core/pipe/run.h"
#include "core/pipe/table.h"
#include "core/pipe/table_drawing.h"
#include "core/pipe/tsv.h"

namespace {

// Row 0 is the header, "column 0" to "column 9"; the other cells read like "cell 7 é 3". The
// accented letter takes two bytes in UTF-8, so the renderers are measured on text that is not
// plain ASCII.
pipe_::Rows thousand_cells() {
  pipe_::Rows rows;
  for (int r = 0; r < 100; ++r) {
    pipe_::Row row;
    for (int c = 0; c < 10; ++c) row.push_back(r == 0 ? fmt::format("column {}", c) : fmt::format("cell {} é {}", r, c));
    rows.push_back(std::move(row));
  }
  return rows;
}

void BM_TableRenderRows(benchmark::State& state) {
  auto rows = thousand_cells();
  // The rows are built before the loop, so only rendering is timed; DoNotOptimize keeps the unused
  // result from being optimised away.
  for (auto _ : state) benchmark::DoNotOptimize(pipe_::render_rows(rows));
}
BENCHMARK(BM_TableRenderRows);

void BM_TableDrawing(benchmark::State& state) {
  auto rows = thousand_cells();
  // Times two steps together: the graph made from the rows and its conversion by to_excalidraw.
  for (auto _ : state) benchmark::DoNotOptimize(diagram::to_excalidraw(pipe_::table_graph(rows)));
}
BENCHMARK(BM_TableDrawing);

void BM_TableRtf(benchmark::State& state) {
  auto rows = thousand_cells();
  for (auto _ : state) benchmark::DoNotOptimize(pipe_::rows_rtf(rows, 10));
}
BENCHMARK(BM_TableRtf);

void BM_TableTsv(benchmark::State& state) {
  auto rows = thousand_cells();
  for (auto _ : state) benchmark::DoNotOptimize(pipe_::rows_tsv(rows, 10));
}
BENCHMARK(BM_TableTsv);

void BM_PipeCsvTableWithDrawing(benchmark::State& state) {
  std::string text;
  for (const auto& row : thousand_cells()) {
    // The cells hold no comma, quote or line break, so joining them needs no quoting.
    for (std::size_t c = 0; c < row.size(); ++c) text += (c ? "," : "") + row[c];
    text += "\n";
  }
  // The stage is picked by its position in FILTERS, so reordering that table changes what is
  // measured.
  std::vector<const pipe_::Filter*> stages{&pipe_::FILTERS[4]};
  for (auto _ : state) benchmark::DoNotOptimize(pipe_::run(text, stages));
}
BENCHMARK(BM_PipeCsvTableWithDrawing);

void BM_MarkdownTable(benchmark::State& state) {
  // The table becomes Markdown text once, outside the loop; only rendering that text is timed.
  auto md = pipe_::md(pipe_::Value{pipe_::Value::Rows{thousand_cells()}});
  std::string text = std::get<pipe_::Value::Markdown>(md->v).text;
  for (auto _ : state) benchmark::DoNotOptimize(pipe_::render_markdown(text));
}
BENCHMARK(BM_MarkdownTable);

}  // namespace
