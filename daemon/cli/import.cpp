/*
 * Converts a file in a named foreign format into text chords and adds them to one file of the
 * configuration. The source is read and converted before begin_writing, so a bad format name or
 * unreadable file fails without the configuration being opened for writing. Chords that pass the
 * checks are collected and handed to append_chords in one call, while refused ones become notes in
 * the reply rather than errors.
 */
#include <fmt/format.h>

#include "core/config/file_text.h"
#include "core/import/import.h"
#include "daemon/cli/add.h"
#include "daemon/cli/dispatch.h"
#include "daemon/cli/edit_commands.h"
#include "daemon/cli/edit_inputs.h"
#include "daemon/agent/rows.h"
#include "daemon/edit/secret.h"
#include "daemon/config/write.h"
#include "daemon/config/config_file.h"
#include "daemon/config/paths.h"

namespace cli {

qm::Result<CommandReply> import_command(const std::string& config_path, const std::string& format,
                                        const std::string& file, const CliArgs& args) {
  std::optional<import_::ImportFormat> parsed = import_::parse_format_name(format);
  if (!parsed) return qm::fail(fmt::format("unknown format '{}'", format));
  // Read like the loader reads an import: regular files only, bounded, UTF-8.
  auto source = config::read_text_file(state::expand_tilde(file));
  if (!source) return qm::fail(fmt::format("{}: {}", file, source.error()));
  std::string_view text = *source;
  // A UTF-8 byte order mark is three bytes long; left in place it would count as part of the first
  // line given to the converter.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  import_::ImportResult converted = import_::import_chords(*parsed, text, first_option(args, "--prefix"));
  // The converter's own notes come first; the loop below appends one for each chord it refuses.
  std::vector<std::string> skipped = converted.notes;

  auto writing = begin_writing(config_path);
  if (!writing) return qm::fail(writing.error());
  std::string target = resolve_target_path(config_path, first_option(args, "--file"));
  if (!is_config_file(*writing->config, target))
    return qm::fail(fmt::format("{} is not part of the config; create it with `quillmar pack new NAME`", target));

  std::vector<agent::NewChord> accepted;
  json::Array added;
  for (const import_::ImportedChord& chord : converted.chords) {
    const std::string& keys = chord.keys;
    const std::string& body = chord.text;
    if (writing->config->chords.contains(keys)) {
      skipped.push_back(fmt::format("'{}': keys already used (kept yours)", keys));
    } else if (!edit::refuse_secret_body(body)) {
      // The note names only the keys, so the suspected secret is not repeated in the reply.
      skipped.push_back(fmt::format("'{}': looks like a secret, not imported", keys));
    } else {
      accepted.push_back(agent::NewChord{keys, "text", body, {}});
      added.push_back(keys);
    }
  }

  // Holds when nothing is accepted: no write takes place, and the reply still succeeds with
  // "imported 0 chords" and the unchanged total. After a commit it is replaced by the count from
  // the newly loaded configuration.
  std::size_t total = writing->config->order.size();
  CommandReply reply;
  if (!accepted.empty()) {
    auto committed = append_chords(writing->lock, config_path, target, accepted, "import");
    if (!committed) return qm::fail(committed.error());
    total = committed->config->order.size();
    reply.warning = committed->unrecorded;
  }

  reply.text = fmt::format("imported {} chords into {} ({} total)", accepted.size(), target, total);
  json::Array skipped_json;
  for (const std::string& note : skipped) {
    reply.text += "\nskipped " + note;
    skipped_json.push_back(note);
  }
  json::Array suggested(converted.suggested_keys.begin(), converted.suggested_keys.end());
  reply.json = {{"ok", true}, {"added", added}, {"file", target}, {"skipped", skipped_json}, {"suggested_keys", suggested}};
  return reply;
}

}  // namespace cli
