// Any bytes as a configuration, loaded, built and every chord evaluated with a context that
// answers everything: compiling and evaluating must end with a value or an error, never crash,
// leak or hang.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

#include "core/config/build.h"
#include "core/config/load.h"
#include "core/config/render.h"

namespace {

// Created once and never removed: the process ends with the fuzzing run.
const std::string& scratch_folder() {
  static const std::string* folder = [] {
    char pattern[] = "/tmp/qm-fuzz-build-XXXXXX";
    auto* made = new std::string(::mkdtemp(pattern) != nullptr ? pattern : "/tmp");
    std::ofstream(*made + "/f.txt") << "hi ${selection}{enter}${x}";
    std::ofstream(*made + "/t.csv") << "a,b\n1,${clipboard}\n";
    std::ofstream(*made + "/d.mmd") << "graph LR\n A-->B\n";
    std::ofstream(*made + "/i.svg") << "<svg/>";
    return made;
  }();
  return *folder;
}

struct AnswerAll : template_::Context {
  std::optional<std::string> env(const std::string& name) override { return name; }
  std::optional<std::string> clipboard() override { return std::string("a,b\n1,2"); }
  template_::LocalTime now() override { return template_::local_time(0); }
  std::optional<std::string> input(const std::string& prompt) override { return prompt; }
  std::optional<template_::Captured> capture(bool last) override { return template_::Captured{last, "one two"}; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& folder = scratch_folder();
  config::ConfigLoader loader;
  loader.home = folder;
  std::string path = folder + "/quillmar.yml";
  if (!config::load_text(loader, std::string_view(reinterpret_cast<const char*>(data), size), path).ok()) return 0;
  auto built = config::build(std::move(loader), path);
  if (!built.ok()) {
    (void)built.error().message();
    return 0;
  }
  AnswerAll context;
  for (const std::string& keys : built->order) {
    const config::Chord* chord = config::find_chord(*built, keys);
    (void)config::body_has_secret(*chord);
    auto out = config::render_chord(nullptr, *chord, context);
    if (!out.ok()) (void)out.error().message();
    for (const config::ChordContext& branch : chord->contexts) (void)config::render_chord(nullptr, branch.chord, context);
  }
  return 0;
}
