// Any bytes as the main configuration file, loaded for real: includes and imports resolve against
// a scratch folder holding a few files to reach. Loading must end with a loader or an error,
// never crash, leak or hang; the lines the load notes for the main file's chords are those a full
// line index of the text gives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "core/config/lines.h"
#include "core/config/load.h"

namespace {

// Created once and never removed: the process ends with the fuzzing run.
const std::string& scratch_folder() {
  static const std::string* folder = [] {
    char pattern[] = "/tmp/qm-fuzz-load-XXXXXX";
    auto* made = new std::string(::mkdtemp(pattern) != nullptr ? pattern : "/tmp");
    std::ofstream(*made + "/a.yml") << "include: [b.yml]\nvars: {x: 1}\nchords: [{keys: a, text: x}]\n";
    std::ofstream(*made + "/b.yml") << "chords:\n  - keys: b\n    file: f.txt\n  - keys: c\n    contexts: [{when: x}]\n";
    std::ofstream(*made + "/loop.yml") << "include: [loop.yml]\n";
    std::ofstream(*made + "/s.csv") << "keys,text\nab,hi\n";
    std::ofstream(*made + "/s.md") << "## a\nbody\n";
    return made;
  }();
  return *folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& folder = scratch_folder();
  config::ConfigLoader loader;
  loader.home = folder;
  auto result = config::load_text(loader, std::string_view(reinterpret_cast<const char*>(data), size),
                                  folder + "/quillmar.yml");
  if (!result.ok()) {
    (void)result.error().message();
    return 0;
  }
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  const config::ChordLines lines(text);
  for (const config::LoadedChord& chord : loader.chords) {
    if (chord.source != 0) continue;  // the main file's own chords
    const config::RawChord& raw = chord.raw;
    if ((raw.file || raw.pipe) && chord.body_line != lines.body_line(raw.keys, raw.file ? "file:" : "pipe:")) std::abort();
    if (!raw.contexts.empty() && (chord.context_lines == nullptr || *chord.context_lines != lines.context_lines(raw.keys))) {
      std::abort();
    }
  }
  return 0;
}
