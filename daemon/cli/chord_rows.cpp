/*
 * Turns the agent's rows into JSON by moving their strings out, and answers two lookups over rows
 * and chords. The conversions take their argument by value, so a caller that needs its rows
 * afterwards passes a copy.
 */
#include "daemon/cli/chord_rows.h"

#include <iterator>
#include <utility>

#include "daemon/cli/dispatch.h"

namespace cli {

json::Object row_to_json(agent::ListRow row) {
  json::Object object;
  object.emplace("keys", std::move(row.keys));
  object.emplace("kind", std::move(row.kind));
  // Move iterators hand each string over to the JSON array; the row's own vector keeps its length
  // but its strings are left unspecified.
  object.emplace("where", json::Array(std::make_move_iterator(row.where.begin()), std::make_move_iterator(row.where.end())));
  object.emplace("file", std::move(row.file));
  object.emplace("line", row.line);
  object.emplace("secret", row.secret);
  object.emplace("preview", std::move(row.preview));
  if (!row.contexts.empty()) {
    json::Array contexts;
    contexts.reserve(row.contexts.size());
    for (agent::ContextRow& context : row.contexts) {
      json::Object entry;
      entry.emplace("when", json::Array(std::make_move_iterator(context.when.begin()),
                                        std::make_move_iterator(context.when.end())));
      entry.emplace("kind", std::move(context.kind));
      entry.emplace("line", context.line);
      entry.emplace("secret", context.secret);
      entry.emplace("preview", std::move(context.preview));
      contexts.emplace_back(std::move(entry));
    }
    object.emplace("contexts", std::move(contexts));
  }
  return object;
}

// Each row is moved on to row_to_json, so order and count stay as they were; no rows give an empty
// array.
json::Array rows_to_json(std::vector<agent::ListRow> rows) {
  json::Array out;
  out.reserve(rows.size());
  for (agent::ListRow& row : rows) out.emplace_back(row_to_json(std::move(row)));
  return out;
}

std::optional<agent::ListRow> first_row_in_file(const std::vector<agent::ListRow>& rows, const std::string& path) {
  for (const agent::ListRow& row : rows) {
    if (same_file(row.file, path)) return row;
  }
  return std::nullopt;
}

bool has_run_chords(const config::Config& config) {
  for (const std::string& keys : config.order) {
    // Keys listed in `order` without an entry in `chords` are skipped, not treated as an error.
    auto chord = config.chords.find(keys);
    if (chord != config.chords.end() && chord->second.kind == config::ChordKind::Run) return true;
  }
  return false;
}

}  // namespace cli
