#include <fmt/format.h>

#include "core/text/lines.h"
#include "core/text/utf8.h"
#include "daemon/cli/dispatch.h"
#include "daemon/cli/edit_commands.h"
#include "daemon/cli/edit_inputs.h"
#include "daemon/edit/chord_block.h"
#include "daemon/edit/lines.h"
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
  std::string date = today();
  std::vector<std::string_view> lines = lines::split(*text);
  std::optional<edit::ChordBlock> block = edit::find_chord_block(lines, keys);
  if (!block) return qm::fail(fmt::format("chord '{}' is not written as a list item in {}", keys, *file));

  std::size_t indent = edit::indentation(lines[block->first]);
  std::vector<std::string> out(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(block->first));
  out.push_back(fmt::format("{}# removed {} (quillmar rm {})", std::string(indent, ' '), date, keys));
  for (std::size_t i = block->first; i < block->end; ++i) {
    std::string_view line = lines[i];
    if (edit::is_blank(line)) {
      out.emplace_back(line);
      continue;
    }
    std::size_t n = std::min(edit::indentation(line), indent);
    out.push_back(fmt::format("{}# {}", line.substr(0, n), line.substr(n)));
  }
  out.insert(out.end(), lines.begin() + static_cast<std::ptrdiff_t>(block->end), lines.end());

  auto committed = edit::commit_write(writing->lock, config_path, *file, *text, edit::join_lines(out, true), "cli",
                                      fmt::format("remove chord {} (commented out)", keys));
  if (!committed) return qm::fail(committed.error());
  CommandReply reply;
  reply.warning = committed->unrecorded;
  reply.json = {{"ok", true}, {"removed", keys}, {"file", *file}};
  reply.text = fmt::format("commented out super+{} in {}", keys, *file);
  return reply;
}

}  // namespace cli
