#include <fmt/format.h>

#include "core/text/utf8.h"
#include "daemon/cli/dispatch.h"
#include "daemon/cli/edit_commands.h"
#include "daemon/cli/edit_inputs.h"
#include "daemon/agent/insert.h"
#include "daemon/edit/chord_block.h"
#include "daemon/edit/lines.h"
#include "daemon/config/write.h"
#include "daemon/config/config_file.h"

namespace cli {
namespace {

// The first line with the keys value swapped: the old value (quoted, or bare up to a blank, "#",
// "," or "}") goes, the blanks before it and everything after it stay. None when the line has no
// "keys:" or its quoted value does not close.
std::optional<std::string> with_new_keys(std::string_view line, std::string_view new_keys) {
  std::size_t at = line.find("keys:");
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view after = line.substr(0, at + 5);
  std::string_view rest = line.substr(at + 5);
  std::string_view value = utf8::trim_start(rest);
  std::string_view gap = rest.substr(0, rest.size() - value.size());
  std::size_t old_end;
  if (!value.empty() && (value.front() == '"' || value.front() == '\'')) {
    std::size_t close = value.find(value.front(), 1);
    if (close == std::string_view::npos) return std::nullopt;
    old_end = close + 1;
  } else {
    old_end = std::min(value.find_first_of(" #,}"), value.size());
  }
  return fmt::format("{}{}{}{}", after, gap, agent::scalar(new_keys), value.substr(old_end));
}

}  // namespace

qm::Result<CommandReply> rename_command(const std::string& config_path, const std::string& old_keys,
                                        const std::string& new_keys) {
  auto writing = begin_writing(config_path);
  if (!writing) return qm::fail(writing.error());
  if (config::find_chord(*writing->config, new_keys)) return qm::fail(fmt::format("keys '{}' are already used", new_keys));
  std::optional<std::string> file = find_chord_rows(*writing->config, old_keys);
  if (!file) return qm::fail(fmt::format("no chord '{}'", old_keys));
  auto text = read_text_file(*file);
  if (!text) return qm::fail(text.error());
  std::vector<std::string> lines = edit::owned_lines(*text);
  const std::string not_an_item = fmt::format("chord '{}' is not written as a list item", old_keys);
  std::optional<edit::ChordBlock> block = edit::find_chord_block(lines, old_keys);
  if (!block) return qm::fail(not_an_item);
  std::optional<std::string> first = with_new_keys(lines[block->first], new_keys);
  if (!first) return qm::fail(not_an_item);
  lines[block->first] = std::move(*first);

  auto committed = edit::commit_write(writing->lock, config_path, *file, *text, edit::join_lines(lines, true), "cli",
                                      fmt::format("rename chord {} -> {}", old_keys, new_keys));
  if (!committed) return qm::fail(committed.error());
  CommandReply reply;
  reply.warning = committed->unrecorded;
  reply.json = {{"ok", true}, {"renamed", old_keys}, {"to", new_keys}, {"file", *file}};
  reply.text = fmt::format("renamed super+{} to super+{}", old_keys, new_keys);
  return reply;
}

}  // namespace cli
