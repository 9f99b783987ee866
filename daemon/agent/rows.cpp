/*
 * Turns loaded chords into rows: conditions become texts, the body becomes a preview, and the line
 * number comes from an index of the chord's source file. rows_with_keys and next_row_for_app both
 * walk config.order, look each entry up in config.chords and pass what they choose to chord_row.
 * The FileCache handed along lets the rows of one walk share those indexes.
 */
#include "daemon/agent/rows.h"

#include <fmt/format.h>

#include "core/config/file_text.h"
#include "core/config/render.h"

namespace agent {
namespace {

const config::ChordLines& file_lines(FileCache& cache, const std::string& path) {
  auto found = cache.find(path);
  if (found != cache.end()) return found->second.lines;
  auto text = config::read_text_file(path);
  // The entry is built inside its map node because its index points into its own text. Map nodes
  // stay put when others are added, so the returned reference remains valid. A failed read is
  // stored as an empty text and is not tried again.
  return cache.try_emplace(path, text ? std::move(*text) : std::string()).first->second.lines;
}

// Site and title conditions cannot be judged from an application's name, so they never exclude.
bool may_fire_in(const std::vector<when::When>& conditions, const std::string& app) {
  // An empty list gives false here although no conditions means everywhere, so callers must test
  // for empty first.
  for (const when::When& condition : conditions) {
    if (condition.kind != when::When::Kind::App || when::app_matches(condition.pattern, app)) return true;
  }
  return false;
}

bool passes_app_filter(const config::Chord& chord, const std::string& app) {
  if (!chord.when.empty() && !may_fire_in(chord.when, app)) return false;
  if (chord.contexts.empty()) return true;
  for (const config::ChordContext& context : chord.contexts) {
    // One branch that may fire is enough to keep the chord.
    if (context.is_default || context.when.empty() || may_fire_in(context.when, app)) return true;
  }
  return false;
}

}  // namespace

std::vector<std::string> describe_when(const std::vector<when::When>& conditions) {
  if (conditions.empty()) return {"everywhere"};
  std::vector<std::string> out;
  for (const when::When& condition : conditions) {
    switch (condition.kind) {
      case when::When::Kind::App: out.push_back(condition.pattern); break;
      case when::When::Kind::Site: out.push_back(fmt::format("site {}{}", condition.host, condition.path)); break;
      case when::When::Kind::Title: out.push_back(fmt::format("title \"{}\"", condition.pattern)); break;
    }
  }
  return out;
}

ListRow chord_row(const config::Chord& chord, FileCache& cache) {
  ListRow row;
  row.keys = chord.keys;
  row.kind = config::chord_kind_name(chord.kind);
  row.where = describe_when(chord.when);
  row.file = chord.source_path;
  row.line = file_lines(cache, chord.source_path).chord_line(chord.keys);
  row.secret = chord.sensitive;
  row.preview = preview(chord.body_text);
  for (const config::ChordContext& context : chord.contexts) {
    row.contexts.push_back(ContextRow{context.is_default ? std::vector<std::string>{"default"} : describe_when(context.when),
                                      config::chord_kind_name(context.chord.kind), context.line,
                                      config::body_has_secret(context.chord), preview(context.chord.body_text)});
  }
  return row;
}

std::vector<ListRow> rows_with_keys(const config::Config& config, std::string_view keys) {
  std::vector<ListRow> rows;
  FileCache cache;
  for (const std::string& k : config.order) {
    if (k != keys) continue;
    auto chord = config.chords.find(k);
    if (chord != config.chords.end()) rows.push_back(chord_row(chord->second, cache));
  }
  return rows;
}

std::optional<ListRow> next_row_for_app(std::size_t& position, const config::Config& config, FileCache& cache,
                                        const std::optional<std::string>& app) {
  while (position < config.order.size()) {
    // The position moves on before the checks, so the next call resumes after the chord returned.
    // From position 2, if entry 2 is filtered out and entry 3 fits, the caller gets entry 3 and
    // position 4.
    auto chord = config.chords.find(config.order[position++]);
    if (chord == config.chords.end()) continue;
    if (app && !passes_app_filter(chord->second, *app)) continue;
    return chord_row(chord->second, cache);
  }
  return std::nullopt;
}

}  // namespace agent
