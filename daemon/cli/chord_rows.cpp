#include "daemon/cli/chord_rows.h"

#include "daemon/cli/dispatch.h"

namespace cli {

json::Array rows_to_json(const std::vector<agent::ListRow>& rows) {
  json::Array out;
  for (const agent::ListRow& row : rows) {
    json::Array where(row.where.begin(), row.where.end());
    json::Object object{{"keys", row.keys},   {"kind", row.kind},     {"where", where},          {"file", row.file},
                        {"line", row.line},   {"secret", row.secret}, {"preview", row.preview}};
    if (!row.contexts.empty()) {
      json::Array contexts;
      for (const agent::ContextRow& context : row.contexts) {
        json::Array when(context.when.begin(), context.when.end());
        contexts.emplace_back(json::Object{{"when", when},
                                           {"kind", context.kind},
                                           {"line", context.line},
                                           {"secret", context.secret},
                                           {"preview", context.preview}});
      }
      object["contexts"] = contexts;
    }
    out.emplace_back(object);
  }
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
    auto chord = config.chords.find(keys);
    if (chord != config.chords.end() && chord->second.kind == config::ChordKind::Run) return true;
  }
  return false;
}

}  // namespace cli
