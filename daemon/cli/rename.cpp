/*
 * Renames one chord by editing the text of the file that holds it. The text is read after
 * begin_writing, rewritten by rename_text, compared with the original, and handed to commit_write
 * together with the lock from begin_writing. A step that fails returns its error at once, before
 * anything is committed.
 */
#include <fmt/format.h>

#include "daemon/cli/dispatch.h"
#include "daemon/cli/edit_commands.h"
#include "daemon/cli/edit_inputs.h"
#include "daemon/cli/line_edits.h"
#include "daemon/edit/values.h"
#include "daemon/config/write.h"
#include "daemon/config/config_file.h"

namespace cli {
qm::Result<CommandReply> rename_command(const std::string& config_path, const std::string& old_keys,
                                        const std::string& new_keys) {
  auto writing = begin_writing(config_path);
  if (!writing) return qm::fail(writing.error());
  // Checked before the old keys: when the new ones are taken and the old ones do not exist, the
  // message is about the new ones.
  if (config::find_chord(*writing->config, new_keys)) return qm::fail(fmt::format("keys '{}' are already used", new_keys));
  std::optional<std::string> file = find_chord_rows(*writing->config, old_keys);
  if (!file) return qm::fail(fmt::format("no chord '{}'", old_keys));
  auto text = read_text_file(*file);
  if (!text) return qm::fail(text.error());
  auto new_text = rename_text(*text, old_keys, new_keys);
  if (!new_text) return qm::fail(new_text.error());
  // Both names are in scope, since the old chord vanishes and the new one appears.
  if (auto only = edit::refuse_changes_elsewhere(*text, *new_text, {{old_keys, new_keys}, {}}, *file); !only)
    return qm::fail(only.error());

  auto committed = edit::commit_write(writing->lock, config_path, *file, *text, *new_text, "cli",
                                      fmt::format("rename chord {} -> {}", old_keys, new_keys));
  if (!committed) return qm::fail(committed.error());
  CommandReply reply;
  reply.warning = committed->unrecorded;
  reply.json = {{"ok", true}, {"renamed", old_keys}, {"to", new_keys}, {"file", *file}};
  reply.text = fmt::format("renamed super+{} to super+{}", old_keys, new_keys);
  return reply;
}

}  // namespace cli
