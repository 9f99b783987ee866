#include <algorithm>
#include <fmt/format.h>

#include "core/text/utf8.h"
#include "daemon/cli/add.h"
#include "daemon/cli/dispatch.h"
#include "daemon/cli/edit_commands.h"
#include "daemon/cli/edit_inputs.h"
#include "daemon/agent/insert.h"
#include "daemon/edit/chord_block.h"
#include "daemon/edit/flow_item.h"
#include "daemon/edit/lines.h"
#include "daemon/edit/scalar.h"
#include "daemon/edit/secret.h"
#include "daemon/config/write.h"
#include "daemon/config/config_file.h"

namespace cli {
namespace {

constexpr const char* BODY_OPTIONS[] = {"text", "md", "table", "file", "run"};
const std::vector<std::string> BODY_KEYS = {"text", "md", "table", "file", "run", "image", "action", "diagram"};

std::string apps_value(const std::vector<std::string>& apps) {
  std::string out;
  for (const std::string& app : apps) out += (out.empty() ? "" : ", ") + edit::quote_value(app);
  return "[" + out + "]";
}

// The key of a line inside an item: the trimmed line up to its first ":", without leading "- ".
std::string_view line_key(std::string_view line) {
  std::string_view key = utf8::trim(line);
  key = key.substr(0, key.find(':'));
  while (key.starts_with("- ")) key.remove_prefix(2);
  return key;
}

bool is_body_key(std::string_view key) { return std::find(BODY_KEYS.begin(), BODY_KEYS.end(), key) != BODY_KEYS.end(); }

// The lines of a block item with its body (and, when new apps are given, its apps) swapped for
// the new lines, placed where the old body stood; every other line of the item stays.
std::vector<std::string> swap_block_body(const std::vector<std::string>& item, const std::vector<std::string>& apps,
                                         std::string_view kind, std::string_view body) {
  std::size_t body_indent = edit::indentation(item.front()) + 2;
  std::vector<std::string> kept{item.front()};
  std::optional<std::size_t> body_at;
  for (std::size_t i = 1; i < item.size();) {
    const std::string& line = item[i];
    std::string_view key = line_key(line);
    bool drop = edit::indentation(line) == body_indent && !utf8::trim(line).starts_with("#") &&
                (is_body_key(key) || (key == "apps" && !apps.empty()));
    if (!drop) {
      kept.push_back(line);
      ++i;
      continue;
    }
    if (!body_at && is_body_key(key)) body_at = kept.size();
    // the line's continuation: a block scalar or a list below it
    for (++i; i < item.size() && (edit::is_blank(item[i]) || edit::indentation(item[i]) > body_indent); ++i) {}
  }
  std::string pad(body_indent, ' ');
  std::vector<std::string> fresh;
  if (!apps.empty()) fresh.push_back(fmt::format("{}apps: {}", pad, apps_value(apps)));
  fresh.push_back(fmt::format("{}{}: {}", pad, kind, edit::quote_value(body)));
  kept.insert(kept.begin() + static_cast<std::ptrdiff_t>(body_at.value_or(kept.size())), fresh.begin(), fresh.end());
  return kept;
}

// A one-line flow item keeps its conditions, group and form: only its body (and, with new apps,
// its apps) changes. One that does not close on its line becomes a block item.
std::vector<std::string> swap_flow_body(const std::string& line, const agent::NewChord& chord) {
  if (auto flow = edit::split_flow_item(line)) {
    std::vector<std::string> drop = BODY_KEYS;
    std::vector<std::string> replacement;
    if (!chord.apps.empty()) {
      drop.push_back("apps");
      replacement.push_back("apps: " + apps_value(chord.apps));
    }
    replacement.push_back(fmt::format("{}: {}", chord.kind, edit::quote_value(chord.body)));
    return {edit::rewrite_flow_item(*flow, drop, replacement)};
  }
  std::vector<std::string> rendered = edit::owned_lines(agent::insert_chord("chords:\n", chord));
  std::vector<std::string> out;
  for (std::size_t i = 1; i < rendered.size(); ++i) out.push_back(edit::indent_line(rendered[i], edit::indentation(line)));
  return out;
}

}  // namespace

qm::Result<CommandReply> set_command(const std::string& config_path, const std::string& keys, const CliArgs& args) {
  std::string kind;
  std::string body;
  int kinds = 0;
  for (const char* name : BODY_OPTIONS) {
    if (auto value = first_option(args, fmt::format("--{}", name))) {
      ++kinds;
      kind = name;
      body = *value;
    }
  }
  if (kinds != 1) return qm::fail("set needs exactly one of --text, --md, --table, --file, --run");
  body = unescape_body(body);
  // A file: body names a path, never a secret value.
  if (kind != "file") {
    if (auto guarded = edit::refuse_secret_body(body); !guarded) return qm::fail(guarded.error());
  }

  auto writing = begin_writing(config_path);
  if (!writing) return qm::fail(writing.error());
  std::optional<std::string> existing = find_chord_rows(*writing->config, keys);
  const char* action = existing ? "update" : "add";
  std::string target = existing ? *existing : resolve_target_path(config_path, first_option(args, "--in"));
  if (!is_config_file(*writing->config, target))
    return qm::fail(fmt::format("{} is not part of the config; create it with `quillmar pack new NAME`", target));

  auto text = read_text_file(target);
  if (!text) return qm::fail(text.error());
  agent::NewChord chord{keys, kind, body, when_values(args)};
  std::vector<std::string> lines = edit::owned_lines(*text);
  std::string new_text;
  if (std::optional<edit::ChordBlock> block = edit::find_chord_block(lines, keys); !block) {
    new_text = agent::insert_chord(*text, chord);
  } else {
    auto first = lines.begin() + static_cast<std::ptrdiff_t>(block->first);
    auto end = lines.begin() + static_cast<std::ptrdiff_t>(block->end);
    std::vector<std::string> item = block->flow ? swap_flow_body(*first, chord)
                                                : swap_block_body({first, end}, chord.apps, kind, body);
    std::vector<std::string> out(lines.begin(), first);
    out.insert(out.end(), item.begin(), item.end());
    out.insert(out.end(), end, lines.end());
    new_text = edit::join_lines(out, true);
  }

  auto committed = edit::commit_write(writing->lock, config_path, target, *text, new_text, "cli", fmt::format("{} chord {}", action, keys));
  if (!committed) return qm::fail(committed.error());
  CommandReply reply;
  reply.warning = committed->unrecorded;
  reply.json = {{"ok", true}, {"set", keys}, {"action", action}, {"file", target}, {"chords", committed->config->order.size()}};
  reply.text = fmt::format("{} super+{} in {}", existing ? "updated" : "added", keys, target);
  return reply;
}

}  // namespace cli
