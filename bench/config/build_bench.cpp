// Loading and building a generated configuration of text chords with variables and `when:`
// conditions (targets: 1,000 chords within 10 ms, 10,000 within 100 ms), and evaluating a
// prepared text chord (2 µs) and a 20-row table chord filled at firing time (200 µs).
#include <benchmark/benchmark.h>

#include <string>

#include "core/config/build.h"
#include "core/config/load.h"
#include "core/config/render.h"

namespace {

std::string generated_config(int chords) {
  std::string text = "vars:\n";
  for (int i = 0; i < 50; ++i) text += "  v" + std::to_string(i) + ": \"value ${v" + std::to_string(i + 1) + "}\"\n";
  text += "  v50: end\n";
  text += "chords:\n";
  for (int i = 0; i < chords; ++i) {
    text += "  - keys: k" + std::to_string(i) + "\n";
    text += "    text: \"hello ${v" + std::to_string(i % 50) + "} {tab}" + std::to_string(i) + "\"\n";
    text += "    when: [Safari, {title: \"*report*\"}, example.com/docs]\n";
  }
  return text;
}

void BM_LoadAndBuild(benchmark::State& state) {
  const std::string text = generated_config(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    config::ConfigLoader loader;
    auto loaded = config::load_text(loader, text, "/nonexistent/quillmar.yml");
    if (!loaded.ok()) state.SkipWithError(loaded.error().message().c_str());
    auto built = config::build(std::move(loader), "/nonexistent/quillmar.yml");
    if (!built.ok()) state.SkipWithError(built.error().message().c_str());
    benchmark::DoNotOptimize(built);
  }
}
BENCHMARK(BM_LoadAndBuild)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

struct BenchContext : template_::Context {
  std::optional<std::string> env(const std::string&) override { return std::nullopt; }
  std::optional<std::string> clipboard() override { return std::string("cell"); }
  template_::LocalTime now() override { return template_::local_time(0); }
  std::optional<std::string> input(const std::string&) override { return std::nullopt; }
  std::optional<template_::Captured> capture(bool) override { return std::nullopt; }
};

config::Config built_config(const std::string& text) {
  config::ConfigLoader loader;
  (void)config::load_text(loader, text, "/nonexistent/quillmar.yml");
  auto built = config::build(std::move(loader), "/nonexistent/quillmar.yml");
  return built.ok() ? std::move(built).value() : config::Config{};
}

void BM_RenderPreparedText(benchmark::State& state) {
  config::Config config = built_config("vars: {who: world}\nchords:\n  - {keys: t, text: 'Hello ${who},{enter}see you{tab}soon'}\n");
  const config::Chord& chord = config.chords.at("t");
  BenchContext context;
  for (auto _ : state) {
    auto out = config::render_chord(nullptr, chord, context);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_RenderPreparedText)->Unit(benchmark::kMicrosecond);

void BM_RenderTable20Rows(benchmark::State& state) {
  std::string table = "name,role,place,note";
  for (int i = 0; i < 19; ++i) table += "{enter}person " + std::to_string(i) + ",${clipboard},town " + std::to_string(i) + ",\"a, b\"";
  config::Config config = built_config("chords:\n  - keys: t\n    table: '" + table + "'\n");
  const config::Chord& chord = config.chords.at("t");
  BenchContext context;
  for (auto _ : state) {
    auto out = config::render_chord(nullptr, chord, context);
    if (!out.ok()) state.SkipWithError(out.error().message().c_str());
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_RenderTable20Rows)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// The build alone, the loading done outside the measured time.
void BM_BuildOnly(benchmark::State& state) {
  const std::string text = generated_config(static_cast<int>(state.range(0)));
  config::ConfigLoader loaded;
  (void)config::load_text(loaded, text, "/nonexistent/quillmar.yml");
  for (auto _ : state) {
    state.PauseTiming();
    config::ConfigLoader loader = loaded;
    state.ResumeTiming();
    auto built = config::build(std::move(loader), "/nonexistent/quillmar.yml");
    benchmark::DoNotOptimize(built);
  }
}
BENCHMARK(BM_BuildOnly)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
