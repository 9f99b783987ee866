#include <fmt/format.h>

#include "core/text/utf8.h"
#include "daemon/cli/add.h"
#include "daemon/cli/dispatch.h"
#include "daemon/cli/edit_commands.h"
#include "daemon/cli/edit_inputs.h"
#include "daemon/agent/insert.h"
#include "daemon/edit/lines.h"
#include "daemon/edit/scalar.h"
#include "daemon/edit/secret.h"
#include "daemon/edit/vars_block.h"
#include "daemon/config/write.h"
#include "daemon/config/config_file.h"

namespace cli {
namespace {

// The indentation of the block's first entry (not blank, not a comment); 2 when it has none.
std::size_t entry_indentation(const std::vector<std::string>& lines, const edit::VarsBlock& block) {
  for (std::size_t i = block.start + 1; i < block.end; ++i) {
    if (!edit::is_blank(lines[i]) && !utf8::trim(lines[i]).starts_with("#")) return edit::indentation(lines[i]);
  }
  return 2;
}

}  // namespace

qm::Result<CommandReply> var_set_command(const std::string& config_path, const std::string& name,
                                         const std::string& value) {
  if (auto guarded = edit::refuse_secret_body(value); !guarded) return qm::fail(guarded.error());
  auto writing = begin_writing(config_path);
  if (!writing) return qm::fail(writing.error());
  auto text = read_text_file(config_path);
  if (!text) return qm::fail(text.error());
  std::string quoted = edit::quote_value(unescape_body(value));
  std::vector<std::string> lines = edit::owned_lines(*text);
  auto block = edit::find_vars_block(lines);
  if (!block) return qm::fail(block.error());

  std::string new_text;
  if (*block) {
    std::string line = fmt::format("{}{}: {}", std::string(entry_indentation(lines, **block), ' '),
                                   agent::scalar(name), quoted);
    if (auto at = edit::find_var_line(lines, **block, name)) {
      lines[*at] = std::move(line);
    } else {
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>((*block)->end), std::move(line));
    }
    new_text = edit::join_lines(lines, true);
  } else {
    new_text = *text;
    if (!new_text.empty() && new_text.back() != '\n') new_text += '\n';
    new_text += fmt::format("vars:\n  {}: {}\n", agent::scalar(name), quoted);
  }

  auto committed = edit::commit_write(writing->lock, config_path, config_path, *text, new_text, "cli", fmt::format("set var {}", name));
  if (!committed) return qm::fail(committed.error());
  CommandReply reply;
  reply.json = {{"ok", true}, {"var", name}};
  reply.warning = committed->unrecorded;
  reply.text = fmt::format("set ${{{}}}", name);
  return reply;
}

qm::Result<CommandReply> var_rm_command(const std::string& config_path, const std::string& name) {
  auto writing = begin_writing(config_path);
  if (!writing) return qm::fail(writing.error());
  auto text = read_text_file(config_path);
  if (!text) return qm::fail(text.error());
  std::string date = today();
  std::vector<std::string> lines = edit::owned_lines(*text);
  const std::string missing = fmt::format("no var '{}' under vars: in {}", name, config_path);
  auto block = edit::find_vars_block(lines);
  // An inline vars: is no block to comment a line out of.
  if (!block || !*block) return qm::fail(missing);
  std::optional<std::size_t> at = edit::find_var_line(lines, **block, name);
  if (!at) return qm::fail(missing);

  std::string pad(edit::indentation(lines[*at]), ' ');
  lines[*at] = fmt::format("{}# {}", pad, utf8::trim_start(lines[*at]));
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*at),
               fmt::format("{}# removed {} (quillmar var rm {})", pad, date, name));

  auto committed = edit::commit_write(writing->lock, config_path, config_path, *text, edit::join_lines(lines, true), "cli",
                                      fmt::format("remove var {} (commented out)", name));
  if (!committed) return qm::fail(committed.error());
  CommandReply reply;
  reply.json = {{"ok", true}, {"removed_var", name}};
  reply.warning = committed->unrecorded;
  reply.text = fmt::format("commented out var {}", name);
  return reply;
}

}  // namespace cli
