/*
 * Sets a variable, or comments one out, by editing the text of the file at config_path itself.
 * Both commands read that text after begin_writing, edit it, and commit it with the lock they got
 * there. The edit is compared with the original first, and one that reaches beyond the named
 * variable is not committed.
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
qm::Result<CommandReply> var_set_command(const std::string& config_path, const std::string& name,
                                         const std::string& value) {
  // Comes before begin_writing, so a refused value never gets as far as the lock.
  if (auto guarded = edit::refuse_secret_body(value); !guarded) return qm::fail(guarded.error());
  auto writing = begin_writing(config_path);
  if (!writing) return qm::fail(writing.error());
  auto text = read_text_file(config_path);
  if (!text) return qm::fail(text.error());
  auto new_text = var_set_text(*text, name, unescape_body(value));
  if (!new_text) return qm::fail(new_text.error());
  // The empty list names no chord, so this variable is the whole scope.
  if (auto only = edit::refuse_changes_elsewhere(*text, *new_text, {{}, name}, config_path); !only)
    return qm::fail(only.error());

  // The path is given twice because the configuration and the file to write are the same here.
  auto committed = edit::commit_write(writing->lock, config_path, config_path, *text, *new_text, "cli", fmt::format("set var {}", name));
  if (!committed) return qm::fail(committed.error());
  CommandReply reply;
  reply.json = {{"ok", true}, {"var", name}};
  reply.warning = committed->unrecorded;
  // Doubled braces print as single ones: for `sig` the text is "set ${sig}".
  reply.text = fmt::format("set ${{{}}}", name);
  return reply;
}

qm::Result<CommandReply> var_rm_command(const std::string& config_path, const std::string& name) {
  auto writing = begin_writing(config_path);
  if (!writing) return qm::fail(writing.error());
  auto text = read_text_file(config_path);
  if (!text) return qm::fail(text.error());
  auto new_text = var_rm_text(*text, name, today(), config_path);
  if (!new_text) return qm::fail(new_text.error());
  if (auto only = edit::refuse_changes_elsewhere(*text, *new_text, {{}, name}, config_path); !only)
    return qm::fail(only.error());

  auto committed = edit::commit_write(writing->lock, config_path, config_path, *text, *new_text, "cli",
                                      fmt::format("remove var {} (commented out)", name));
  if (!committed) return qm::fail(committed.error());
  CommandReply reply;
  reply.json = {{"ok", true}, {"removed_var", name}};
  // The file is already written at this point, so a missing history record is a warning and not a
  // failure.
  reply.warning = committed->unrecorded;
  reply.text = fmt::format("commented out var {}", name);
  return reply;
}

}  // namespace cli
