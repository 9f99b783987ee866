/*
 * Answers the two read-only queries on chords: a listing, optionally narrowed to one app, and an
 * explanation of one key combination. Both load the configuration afresh and take no write lock.
 * The listing pulls rows one at a time, while the explanation gathers its matching rows first
 * because it uses them twice.
 */
#include <fmt/format.h>

#include <utility>

#include "daemon/cli/chord_rows.h"
#include "daemon/cli/commands.h"
#include "daemon/cli/dispatch.h"
#include "daemon/config/config_file.h"

namespace cli {

qm::Result<CommandReply> list_command(const std::string& config_path, const CliArgs& args) {
  std::optional<std::string> app = first_option(args, "--app");
  auto loaded = state::load_config_file(config_path);
  if (!loaded) return qm::fail(not_loaded(loaded.error()));
  agent::FileCache cache;
  std::size_t position = 0;
  CommandReply reply;
  reply.json.emplace("ok", true);
  if (args.json) {
    // Each row goes straight into the reply's text, laid out as the whole object would print:
    // a listing of many chords keeps neither its rows nor a tree of them.
    std::string& out = reply.json_text;
    out = "{\n  \"chords\": [";
    bool any = false;
    while (auto row = agent::next_row_for_app(position, **loaded, cache, app)) {
      out += any ? ",\n    " : "\n    ";
      any = true;
      json::append_pretty(out, row_to_json(std::move(*row)), 2);
    }
    // With no rows the bracket closes on the same line, giving "chords": []; after at least one
    // row it goes on its own line.
    out += any ? "\n  ],\n  \"ok\": true\n}" : "],\n  \"ok\": true\n}";
    return reply;
  }
  while (auto row = agent::next_row_for_app(position, **loaded, cache, app)) {
    if (!reply.text.empty()) reply.text += '\n';
    reply.text += agent::list_text(*row);
  }
  return reply;
}

qm::Result<CommandReply> explain_command(const std::string& config_path, const CliArgs& args) {
  // The caller must have checked that a second positional argument is present; nothing here does.
  const std::string& keys = args.positional[1];
  auto loaded = state::load_config_file(config_path);
  if (!loaded) return qm::fail(not_loaded(loaded.error()));
  std::vector<agent::ListRow> rows = agent::rows_with_keys(**loaded, keys);

  CommandReply reply;
  // Unknown keys are no failure: the reply stays ok, with this text and an empty "bindings" list.
  if (rows.empty()) reply.text = fmt::format("no chord '{}'", keys);
  for (const agent::ListRow& row : rows) {
    if (!reply.text.empty()) reply.text += '\n';
    reply.text += agent::explain_text(row);
  }
  reply.json = {{"ok", true}, {"keys", keys}};
  // Moves the rows away, so it has to follow the loop that reads them for the text.
  reply.json.emplace("bindings", rows_to_json(std::move(rows)));
  return reply;
}

}  // namespace cli
