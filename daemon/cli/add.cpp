/*
 * Carries out the add command: it checks the options, takes the write lock, refuses a duplicate or
 * a file outside the configuration, and then appends the chord. append_chords does the writing for
 * one or several chords, and needs the lock to be held by its caller. The reply is built from the
 * configuration that the commit returns, so its line and count include the new chord.
 */
#include "daemon/cli/add.h"

#include <algorithm>
#include <fmt/format.h>

#include "daemon/cli/chord_rows.h"
#include "daemon/cli/commands.h"
#include "daemon/cli/dispatch.h"
#include "daemon/cli/edit_inputs.h"
#include "daemon/edit/secret.h"
#include "daemon/edit/values.h"
#include "daemon/config/write.h"
#include "core/config/file_text.h"

namespace cli {
namespace {

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement that contains the searched text
  // is not replaced again. The searched text must not be empty.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

}  // namespace

std::string unescape_body(std::string_view body) {
  std::string out;
  for (std::size_t i = 0; i < body.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept.
    if (body[i] != '\\' || i + 1 == body.size()) {
      out += body[i];
      continue;
    }
    char next = body[i + 1];
    // Pairs are read from left to right, so two backslashes followed by an n give one backslash
    // and the letter n, not a line feed.
    if (next == 'n') out += '\n';
    else if (next == 't') out += '\t';
    else if (next == '\\') out += '\\';
    else {
      // An unknown escape keeps its backslash: \d stays \d.
      out += '\\';
      out += next;
    }
    ++i;
  }
  return out;
}

std::vector<std::string> when_values(const CliArgs& args) {
  std::vector<std::string> values;
  for (const auto& [name, value] : args.options) {
    if (name == "--when") values.push_back(value);
  }
  return values;
}

// Makes two scopes comparable whatever their order or ASCII case: {"Foo", "bar"} becomes {"bar",
// "foo"}. Other letters keep their case, and duplicates stay.
std::vector<std::string> normalize_app_list(std::vector<std::string> apps) {
  for (std::string& app : apps) {
    for (char& c : app) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
  }
  std::sort(apps.begin(), apps.end());
  return apps;
}

qm::Result<edit::Committed> append_chords(const sys::FileLock& held, const std::string& config_path,
                                          const std::string& target, const std::vector<agent::NewChord>& chords,
                                          std::string_view source) {
  auto old_text = config::read_text_file(target);
  if (!old_text) return qm::fail(fmt::format("{}: {}", target, old_text.error()));
  // The edit is a function of the text because commit_write takes it as well as the result made
  // here. It reads no outer copy of the file, so it works on whatever text it is given.
  auto appended = [&](const std::optional<std::string>& text) -> qm::Result<std::string> {
    if (!text) return qm::fail(fmt::format("{}: No such file or directory", target));
    std::string added = agent::insert_chords(*text, chords);
    edit::EditScope scope;
    // Only the keys being added are put in the scope that the check for changes elsewhere
    // receives.
    for (const agent::NewChord& chord : chords) scope.chord_keys.push_back(chord.keys);
    if (auto only = edit::refuse_changes_elsewhere(*text, added, scope, target); !only) return qm::fail(only.error());
    return added;
  };
  auto new_text = appended(*old_text);
  // The shared edit check words its errors for changes, so they are reworded here for an addition.
  if (!new_text) return qm::fail(replace_all(new_text.error(), "not changed", "not added"));

  std::string summary;
  if (chords.size() == 1) {
    summary = fmt::format("add chord {}", chords[0].keys);
  } else {
    std::string keys;
    for (const agent::NewChord& chord : chords) keys += (keys.empty() ? "" : " ") + chord.keys;
    summary = fmt::format("{} {} chords: {}", source, chords.size(), keys);
  }
  auto committed = edit::commit_write(held, config_path, target, *old_text, *new_text, source, summary, appended);
  if (!committed) return qm::fail(replace_all(committed.error(), "not changed", "not added"));
  return committed;
}

qm::Result<CommandReply> add_command(const std::string& config_path, const CliArgs& args) {
  std::optional<std::string> keys = first_option(args, "--keys");
  if (!keys) return qm::fail("add needs --keys");
  std::string kind;
  std::string body;
  int bodies = 0;
  for (const char* option : {"--text", "--md", "--table"}) {
    if (auto value = first_option(args, option)) {
      ++bodies;
      // Skipping the two dashes turns "--md" into "md", the key under which render_chord writes
      // the body.
      kind = option + 2;
      body = *value;
    }
  }
  if (bodies != 1) return qm::fail("add needs exactly one of --text, --md, --table");
  // Unescaping comes before the secret check, so the check sees the body as it will be stored.
  body = unescape_body(body);
  if (auto guarded = edit::refuse_secret_body(body); !guarded) return qm::fail(guarded.error());

  // Held from the first read, so the duplicate check and the insertion see every earlier add.
  auto writing = begin_writing(config_path, true);
  if (!writing) return qm::fail(writing.error());
  std::vector<std::string> apps = when_values(args);
  // "everywhere" is what describe_when gives for a chord without conditions, so an add without
  // --when collides with such a chord. The apps list itself stays empty, and no apps line is
  // written.
  std::vector<std::string> scope = normalize_app_list(apps.empty() ? std::vector<std::string>{"everywhere"} : apps);
  for (const agent::ListRow& row : agent::rows_with_keys(*writing->config, *keys)) {
    // The whole scopes must be equal: a chord for "a" does not block the same keys for "a" and
    // "b".
    if (normalize_app_list(row.where) == scope)
      return qm::fail(fmt::format(
          "keys '{0}' already exist in that scope (see `quillmar explain {0}`); pick other keys or a --when scope",
          *keys));
  }

  std::string target = resolve_target_path(config_path, first_option(args, "--file"));
  bool part_of_config = std::any_of(writing->config->config_files.begin(), writing->config->config_files.end(),
                                    [&](const std::string& file) { return same_file(file, target); });
  if (!part_of_config)
    return qm::fail(fmt::format("{} is not part of the config; create it with `quillmar pack new NAME`", target));

  auto added = append_chords(writing->lock, config_path, target, {agent::NewChord{*keys, kind, body, apps}}, "cli");
  if (!added) return qm::fail(added.error());

  const config::Config& config = *added->config;
  auto row = first_row_in_file(agent::rows_with_keys(config, *keys), target);
  std::uint64_t line = row ? row->line : 0;
  CommandReply reply;
  reply.json = {{"ok", true}, {"added", *keys}, {"file", target}, {"line", line}, {"chords", config.order.size()}};
  reply.text = fmt::format("added super+{} to {} ({} chords)", *keys, target, config.order.size());
  reply.warning = added->unrecorded;
  return reply;
}

}  // namespace cli
