/*
 * Writes a chord's body into the configuration, updating the chord where it already is or adding
 * it when absent. The options are reduced to one kind and one body before begin_writing is called.
 * Then the target file is chosen, its text edited by set_text, and the result compared with the
 * original and passed to commit_write with the lock. A failed check returns before the commit.
 */
#include <fmt/format.h>

#include "daemon/cli/add.h"
#include "daemon/cli/dispatch.h"
#include "daemon/cli/edit_commands.h"
#include "daemon/cli/edit_inputs.h"
#include "daemon/cli/line_edits.h"
#include "daemon/edit/secret.h"
#include "daemon/edit/values.h"
#include "daemon/config/write.h"
#include "daemon/config/config_file.h"

namespace cli {
namespace {

// Each name serves as the option, with "--" in front, and as the chord's kind.
constexpr const char* BODY_OPTIONS[] = {"text", "md", "table", "file", "run"};

}  // namespace

qm::Result<CommandReply> set_command(const std::string& config_path, const std::string& keys, const CliArgs& args) {
  std::string kind;
  std::string body;
  int kinds = 0;
  // Counts different options, not repeats: --text with --md gives 2 and is refused, as is 0 when
  // none is given.
  for (const char* name : BODY_OPTIONS) {
    if (auto value = first_option(args, fmt::format("--{}", name))) {
      ++kinds;
      kind = name;
      body = *value;
    }
  }
  if (kinds != 1) return qm::fail("set needs exactly one of --text, --md, --table, --file, --run");
  // Done before the secret check, so that it judges the text handed to set_text.
  body = unescape_body(body);
  // A file: body names a path, never a secret value.
  if (kind != "file") {
    if (auto guarded = edit::refuse_secret_body(body); !guarded) return qm::fail(guarded.error());
  }

  auto writing = begin_writing(config_path);
  if (!writing) return qm::fail(writing.error());
  std::optional<std::string> existing = find_chord_rows(*writing->config, keys);
  const char* action = existing ? "update" : "add";
  // --in matters only for a new chord; an existing one stays in its file.
  std::string target = existing ? *existing : resolve_target_path(config_path, first_option(args, "--in"));
  if (!is_config_file(*writing->config, target))
    return qm::fail(fmt::format("{} is not part of the config; create it with `quillmar pack new NAME`", target));

  auto text = read_text_file(target);
  if (!text) return qm::fail(text.error());
  agent::NewChord chord{keys, kind, body, when_values(args)};
  std::string new_text = set_text(*text, chord);
  // The item keeps everything but its body (and, with --when, its apps).
  edit::EditScope scope{{keys}, {}, {"keys", "text", "md", "table", "file", "run", "image", "action", "diagram"}};
  // Without --when, a change to the apps is outside the scope.
  if (!chord.apps.empty()) scope.own_changes.push_back("apps");
  if (auto only = edit::refuse_changes_elsewhere(*text, new_text, scope, target); !only) return qm::fail(only.error());

  auto committed = edit::commit_write(writing->lock, config_path, target, *text, new_text, "cli", fmt::format("{} chord {}", action, keys));
  if (!committed) return qm::fail(committed.error());
  CommandReply reply;
  reply.warning = committed->unrecorded;
  reply.json = {{"ok", true}, {"set", keys}, {"action", action}, {"file", target}, {"chords", committed->config->order.size()}};
  reply.text = fmt::format("{} super+{} in {}", existing ? "updated" : "added", keys, target);
  return reply;
}

}  // namespace cli
