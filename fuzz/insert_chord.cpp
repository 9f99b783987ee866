// Appending a chord item to any configuration text: the first input line is the keys (bytes as
// they come), the rest the text. The item must add exactly its own lines after the chords block
// (nothing in the keys or body may start a YAML line of its own), leave every original line in
// place, and the keys must read back from YAML as the same text whether written bare or quoted.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/text/utf8.h"
#include "core/yaml/read.h"
#include "daemon/cli/insert.h"

namespace {

std::size_t count_lines(std::string_view text) {
  std::size_t n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

bool yaml_printable(std::string_view text) {
  if (!utf8::is_valid(text)) return false;
  for (std::size_t pos = 0; pos < text.size();) {
    char32_t cp = utf8::next(text, pos);
    if (cp == 0x7f || (cp >= 0x80 && cp <= 0x9f) || (cp >= 0xd800 && cp <= 0xdfff) || cp == 0xfffe || cp == 0xffff)
      return false;
  }
  return true;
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
  std::size_t at = result.find(item);
  check(at != std::string::npos);
  std::string without = result.substr(0, at) + result.substr(at + item.size());
  // Nothing lost: the original text, plus at most a line feed and a "chords:" line.
  check(without.starts_with(text) || without.starts_with(std::string(text) + "\n"));
  check(without.size() <= text.size() + 1 + std::string_view("chords:\n").size());

  // Keys a YAML file can hold at all (valid UTF-8 without DEL and C1 controls, which quoting leaves
  // as they are) read back unchanged.
  if (yaml_printable(keys)) {
    auto read = yaml::read_document("k: " + agent::scalar(keys) + "\n");
    check(read.ok());
    const yaml::Value& doc = *read;
    check(doc.kind == yaml::Value::Kind::Mapping && doc.entries.size() == 1);
    const yaml::Value& value = doc.entries[0].second;
    check(value.kind == yaml::Value::Kind::Text && value.text == keys);
  }
  return 0;
}
