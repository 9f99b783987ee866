// Appending a chord item to any configuration text: the first input line is the keys (bytes as
// they come), the rest the text. The item must add exactly its own lines after the chords block
// (nothing in the keys or body may start a YAML line of its own), leave every original line in
// place (a block scalar ending the text without a line feed may get strip chomping), and the keys
// must read back from YAML as the same text whether written bare or quoted.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/text/utf8.h"
#include "core/yaml/read.h"
#include "daemon/agent/insert.h"
#include "daemon/edit/ending.h"

namespace {

std::size_t count_lines(std::string_view text) {
  std::size_t n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

void check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t cut = input.find('\n');
  std::string keys(input.substr(0, cut));
  std::string_view text = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);

  agent::NewChord chord{keys, "text", keys + "\n" + keys, {keys}};
  std::string item = agent::render_chord("  ", chord);
  check(count_lines(item) == 3);

  std::string result = agent::insert_chord(text, chord);
  // The item stands at the start of a line in the indentation of its block: try each place where
  // its first line could be, and keep one whose removal gives back the original text.
  std::string head = "- keys: " + agent::scalar(keys) + "\n";
  bool found = false;
  for (std::size_t at = result.find(head); at != std::string::npos && !found; at = result.find(head, at + 1)) {
    std::size_t line_start = result.rfind('\n', at == 0 ? 0 : at - 1);
    line_start = line_start == std::string::npos || at == 0 ? 0 : line_start + 1;
    std::string indent = result.substr(line_start, at - line_start);
    if (indent.find_first_not_of(" \t") != std::string::npos) continue;
    std::string placed = agent::render_chord(indent, chord);
    if (result.compare(line_start, placed.size(), placed) != 0) continue;
    std::string without = result.substr(0, line_start) + result.substr(line_start + placed.size());
    // Nothing lost: the original text, plus at most a line feed and a "chords:" line. A text that
    // ends without a line feed gets it the way that keeps its values (a block scalar at the end
    // given strip chomping).
    std::string base = edit::with_final_line_feed(text);
    found = (without.starts_with(text) || without.starts_with(base)) &&
            without.size() <= base.size() + 1 + std::string_view("chords:\n").size();
  }
  check(found);

  // Keys that are valid UTF-8 (the only text a configuration file holds) read back unchanged.
  if (utf8::is_valid(keys)) {
    auto read = yaml::read_document("k: " + agent::scalar(keys) + "\n");
    check(read.ok());
    const yaml::Value& doc = *read;
    check(doc.kind == yaml::Value::Kind::Mapping && doc.entries.size() == 1);
    const yaml::Value& value = doc.entries[0].second;
    check(value.kind == yaml::Value::Kind::Text && value.text == keys);
  }
  return 0;
}
