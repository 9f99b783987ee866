// YAML packs: the configuration's own chord items under `chords:`; each text or markdown chord
// becomes a text chord, everything else about it is dropped.
#include <fmt/format.h>

#include "core/config/read.h"
#include "core/io/import_item.h"
#include "core/yaml/read.h"
#include "core/yaml/typed.h"

namespace io {

namespace {

bool has_key(const yaml::Value& map, std::string_view name) {
  for (const auto& [key, value] : map.entries)
    if (yaml::untag(key).is_scalar() && yaml::scalar_text(key) == name) return true;
  return false;
}

// A configuration file may leave `keys:` out (its compiler names the problem); an imported pack
// must give every chord its keys.
std::optional<yaml::Error> keyless_chord(std::string_view text) {
  auto doc = yaml::read_document(text);
  if (!doc) return std::nullopt;
  const yaml::Value& top = yaml::untag(*doc);
  if (top.kind != yaml::Value::Kind::Mapping) return std::nullopt;
  for (const auto& [key, value] : top.entries) {
    if (!yaml::untag(key).is_scalar() || yaml::scalar_text(key) != "chords") continue;
    const yaml::Value& list = yaml::untag(value);
    if (list.kind != yaml::Value::Kind::Sequence) return std::nullopt;
    for (std::size_t i = 0; i < list.items.size(); ++i) {
      const yaml::Value& item = yaml::untag(list.items[i]);
      if (item.kind != yaml::Value::Kind::Mapping || !has_key(item, "keys"))
        return yaml::error_at(item, "missing field `keys`", yaml::index_place("chords", i));
    }
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

ImportReading read_pack(std::string_view text) {
  ImportReading out;
  auto pack = config::read_pack(text);
  if (!pack) {
    out.notes.push_back(fmt::format("not a quillmar pack: {}", pack.error()));
    return out;
  }
  if (auto keyless = keyless_chord(text)) {
    out.notes.push_back(fmt::format("not a quillmar pack: {}", yaml::format_error(*keyless)));
    return out;
  }
  for (std::size_t i = 0; i < pack->chords.size(); ++i) {
    config::RawChord& chord = pack->chords[i];
    ImportItem item;
    item.text = chord.text ? std::move(*chord.text) : chord.md ? std::move(*chord.md) : "";
    item.keys = std::move(chord.keys);
    item.group = std::move(chord.group);
    item.origin = fmt::format("chord {}", i + 1);
    out.items.push_back(std::move(item));
  }
  return out;
}

}  // namespace io
