// Parsing and expanding a typical 200-character chord text: keys, a delay, a variable, a prompt,
// the clipboard, an environment variable and two dates. Expansion should stay well under 5 µs.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "core/template/expand.h"
#include "core/template/expand_vars.h"
#include "core/template/parse.h"

namespace {

const std::string kTemplate =
    "Hi ${input:Name},{enter}{enter}thanks for the note about ${clipboard}. I will reply by "
    "${date:%A %d %B} at the latest.{tab}Best regards,{enter}${signature}{delay:50} "
    "(sent ${date:%H:%M} from ${HOSTNAME})";

// Fixed answers keep the real clipboard, prompts and environment out of the timing; only now()
// calls on to real code.
class BenchContext : public template_::Context {
 public:
  std::optional<std::string> env(const std::string&) override { return std::string("workstation"); }
  std::optional<std::string> clipboard() override { return std::string("the quarterly numbers"); }
  template_::LocalTime now() override { return template_::local_now(); }
  std::optional<std::string> input(const std::string&) override { return std::string("Sam"); }
  std::optional<template_::Captured> capture(bool) override { return std::nullopt; }
};

// Does the load-time half: parses the template and expands its variables, leaving for
// BM_TemplateExpand what is resolved on firing.
template_::Segments stage_one() {
  template_::VarSegments vars{{"signature", *template_::parse("Ann Example{enter}Example Ltd", true)}};
  template_::VarSegments cache;
  std::vector<std::string> stack;
  return *template_::expand_vars(*template_::parse(kTemplate, true), vars, stack, cache);
}

void BM_TemplateParse(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(template_::parse(kTemplate, true));
  state.SetLabel(std::to_string(kTemplate.size()) + " bytes");
}
BENCHMARK(BM_TemplateParse);

void BM_TemplateExpandVars(benchmark::State& state) {
  // Both parses happen before the loop, so the figure covers variable expansion alone.
  template_::VarSegments vars{{"signature", *template_::parse("Ann Example{enter}Example Ltd", true)}};
  auto parsed = *template_::parse(kTemplate, true);
  for (auto _ : state) {
    // New cache and stack each round, so that no round starts with what an earlier one left in
    // them and looks cheaper than it is.
    template_::VarSegments cache;
    std::vector<std::string> stack;
    benchmark::DoNotOptimize(template_::expand_vars(parsed, vars, stack, cache));
  }
}
BENCHMARK(BM_TemplateExpandVars);

// Firing time: every remaining segment expanded and the texts joined.
void BM_TemplateExpand(benchmark::State& state) {
  ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  const template_::Segments segments = stage_one();
  // TZ holds a fixed rule before the loop reads the local time, so the dates are converted in the
  // same zone whatever machine runs this.
  BenchContext context;
  for (auto _ : state) {
    std::string out;
    // Room for 256 bytes up front, so a typical result is joined without growing the string again.
    out.reserve(256);
    for (const auto& segment : segments) {
      auto text = template_::expand_segment(nullptr, segment, context);
      if (!text) state.SkipWithError(text.error().message().c_str());
      out += *text;
    }
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_TemplateExpand);

}  // namespace
