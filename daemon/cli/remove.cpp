/*
 * Removes a chord by commenting out its lines in whichever configuration file holds it, so the old
 * text stays readable there. With the lock from begin_writing held, the file is found through the
 * loaded configuration, rm_text builds the new text, and commit_write stores it after a check.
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

qm::Result<CommandReply> rm_command(const std::string& config_path, const std::string& keys) {
  auto writing = begin_writing(config_path);
  if (!writing) return qm::fail(writing.error());
  std::optional<std::string> file = find_chord_rows(*writing->config, keys);
  if (!file) return qm::fail(fmt::format("no chord '{}'", keys));
  auto text = read_text_file(*file);
  if (!text) return qm::fail(text.error());
  auto new_text = rm_text(*text, keys, today(), *file);
  if (!new_text) return qm::fail(new_text.error());
  // Commenting lines out can alter how the lines around them are read; the write goes ahead only
  // if nothing but these keys changed.
  if (auto only = edit::refuse_changes_elsewhere(*text, *new_text, {{keys}, {}}, *file); !only) return qm::fail(only.error());

  auto committed = edit::commit_write(writing->lock, config_path, *file, *text, *new_text, "cli",
                                      fmt::format("remove chord {} (commented out)", keys));
  if (!committed) return qm::fail(committed.error());
  CommandReply reply;
  reply.warning = committed->unrecorded;
  reply.json = {{"ok", true}, {"removed", keys}, {"file", *file}};
  reply.text = fmt::format("commented out super+{} in {}", keys, *file);
  return reply;
}

}  // namespace cli
