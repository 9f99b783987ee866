/*
 * Lists, shows and writes back recorded versions of the configuration's files. The commands that
 * list, restore or undo take the configuration's lock, look for hand edits and only then read the
 * log, so that what they act on is up to date; showing an entry just reads. Restore and undo
 * differ only in the hash they choose: both end in restore_version, which checks the hash and the
 * target before it commits. The log is treated as oldest first, so searches for the latest entry
 * run from its end.
 */
#include "daemon/cli/history_commands.h"

#include <algorithm>
#include <fmt/format.h>
#include <sys/stat.h>

#include "core/config/file_text.h"
#include "core/text/utf8.h"
#include "daemon/cli/dispatch.h"
#include "daemon/cli/edit_inputs.h"
#include "daemon/config/write.h"
#include "daemon/history/diff.h"
#include "daemon/history/hand_edits.h"
#include "daemon/history/record.h"
#include "daemon/config/config_file.h"
#include "daemon/config/tracked_files.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

// An optional "+" and decimal digits that fit 64 bits.
std::optional<std::uint64_t> parse_unsigned(std::string_view text) {
  if (text.starts_with("+")) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so `n` cannot wrap: 18446744073709551615 passes, while the same
    // number ending in 6 is refused at its last digit.
    if (n > (UINT64_MAX - digit) / 10) return std::nullopt;
    n = n * 10 + digit;
  }
  return n;
}

// Width is measured with utf8::count instead of bytes, so names with accents still line up. Text
// already at or over the width is returned whole, never cut.
std::string pad(std::string_view text, std::size_t width) {
  std::string out(text);
  for (std::size_t n = utf8::count(text); n < width; ++n) out += ' ';
  return out;
}

// Hand edits are looked for under the configuration's lock, so a command's write in progress is
// never taken for one.
history::History opened_with_hand_edits(const std::string& config_path, const sys::FileLock&) {
  history::History store = history::open(config_path);
  history::check_hand_edits(store, config_path, state::tracked_files);
  return store;
}

// The files a restore may write: those inside the configuration folder (the main file, its packs
// whether switched on or off), judged on the path with every link and ".." resolved, so that no
// stored name leads outside, and the files the configuration reads from elsewhere (an include
// outside the folder). The history's own store and the vault are never written back.
bool belongs_to_config(const history::History& store, const std::string& config_path, const std::string& target) {
  std::error_code ec;
  // The weak form accepts a path whose last parts do not exist, which a restore needs when the
  // file is gone.
  const fs::path real = fs::weakly_canonical(target, ec);
  if (ec || history::is_vault_path(real)) return false;
  // A configuration given as a bare file name has an empty base, which stands for the working
  // folder.
  const fs::path folder = fs::canonical(store.base.empty() ? fs::path(".") : store.base, ec);
  if (!ec) {
    auto inside = real.begin();
    bool under = true;
    // Compares whole components, not characters: with the folder /a/conf, /a/conf/packs/x.yml is
    // inside but /a/conf2/x.yml is not, although the strings share a prefix.
    for (const fs::path& part : folder) {
      if (inside == real.end() || *inside != part) {
        under = false;
        break;
      }
      ++inside;
    }
    // The folder itself leaves no component over and is refused, as is anything whose next
    // component is `.history`.
    if (under) return inside != real.end() && *inside != ".history";
  }
  // Reached when the target lies outside the folder or the folder could not be resolved; then only
  // a file the configuration reads now is accepted.
  const std::vector<fs::path> read = state::tracked_files(config_path);
  return std::any_of(read.begin(), read.end(), [&](const fs::path& file) { return same_file(file.string(), target); });
}

}  // namespace

qm::Result<CommandReply> history_command(const std::string& config_path, const CliArgs& args) {
  // Parsed before the lock is taken, so a bad number fails without waiting on or touching
  // anything.
  std::uint64_t n = 50;
  if (auto value = first_option(args, "-n")) {
    auto parsed = parse_unsigned(*value);
    if (!parsed) return qm::fail(fmt::format("-n {}: not a number", *value));
    n = *parsed;
  }
  auto lock = edit::lock_config(config_path);
  if (!lock) return qm::fail(lock.error());
  history::History store = opened_with_hand_edits(config_path, *lock);
  std::optional<std::string> name;
  // Converted by the same relative_name that restore uses, because entries are matched by exact
  // comparison with their stored name.
  if (auto file = first_option(args, "--file")) name = history::relative_name(store.base, resolve_target_path(config_path, file));

  auto read = history::read_entries(store.root);
  if (!read) return qm::fail(read.error());
  std::vector<history::Entry>& entries = *read;
  if (name) std::erase_if(entries, [&](const history::Entry& e) { return e.file != *name; });
  // Runs after the filter by file, so `-n` counts matching entries. With 120 left and n = 50 the
  // first 70 go and the latest 50 stay in log order; `-n 0` leaves none. The cast is in range
  // because n is below the size here.
  if (entries.size() > n) entries.erase(entries.begin(), entries.end() - static_cast<std::ptrdiff_t>(n));

  CommandReply reply;
  json::Array list;
  for (const history::Entry& e : entries) {
    if (!list.empty()) reply.text += '\n';
    reply.text += fmt::format("#{} {}  {} {} {}", pad(std::to_string(e.id), 5), e.at, pad(e.source, 10), pad(e.file, 22), e.summary);
    list.emplace_back(history::entry_to_json(e));
  }
  reply.json = {{"ok", true}, {"entries", list}};
  return reply;
}

// Leading "#" signs are dropped, so an id can be pasted as the list prints it: "12" and "#12" find
// the same entry. The messages differ for text that is no number and for a number no entry has.
qm::Result<history::Entry> parse_history_id(const std::filesystem::path& root, const std::string& text) {
  std::string_view digits = text;
  while (digits.starts_with("#")) digits.remove_prefix(1);
  std::optional<std::uint64_t> id = parse_unsigned(digits);
  if (!id) return qm::fail(fmt::format("'{}' is not a history id (see `quillmar history`)", text));
  auto entries = history::read_entries(root);
  if (!entries) return qm::fail(entries.error());
  for (history::Entry& e : *entries) {
    if (e.id == *id) return std::move(e);
  }
  return qm::fail(fmt::format("no history entry #{}", *id));
}

// Takes no lock and does not look for hand edits, so it shows only what the log already holds.
qm::Result<CommandReply> show_command(const std::string& config_path, const std::string& id) {
  history::History store = history::open(config_path);
  auto entry = parse_history_id(store.root, id);
  if (!entry) return qm::fail(entry.error());
  const history::Entry& e = *entry;
  CommandReply reply;
  reply.text = fmt::format("#{} {} {} {}: {}", e.id, e.at, e.source, e.file, e.summary);
  json::Array diff;
  // An empty `after_hash` marks a change to a secret: there is no snapshot to compare, and the
  // JSON `diff` stays an empty array.
  if (e.after_hash.empty()) {
    reply.text += "\n(secret change: values are never stored)";
  } else {
    auto before = history::read_snapshot(store.root, e.before_hash);
    if (!before) return qm::fail(before.error());
    auto after = history::read_snapshot(store.root, e.after_hash);
    if (!after) return qm::fail(after.error());
    reply.text += '\n';
    bool first = true;
    // A version in which the file did not exist counts as empty text, so a creation is shown as a
    // diff against nothing.
    for (std::string& line : history::line_diff(before->value_or(""), after->value_or(""))) {
      // Lines starting with a space are unchanged context; dropping them leaves the changes alone
      // in both the text and the JSON.
      if (line.starts_with(" ")) continue;
      if (!first) reply.text += '\n';
      first = false;
      reply.text += line;
      diff.push_back(std::move(line));
    }
  }
  reply.json = {{"ok", true}, {"diff", diff}, {"entry", history::entry_to_json(e)}};
  return reply;
}

qm::Result<CommandReply> restore_command(const std::string& config_path, const std::string& id,
                                         const std::optional<std::string>& file) {
  auto lock = edit::lock_config(config_path);
  if (!lock) return qm::fail(lock.error());
  history::History store = opened_with_hand_edits(config_path, *lock);
  auto entry = parse_history_id(store.root, id);
  if (!entry) return qm::fail(entry.error());
  history::Entry chosen = *entry;
  if (file) {
    std::string name = history::relative_name(store.base, resolve_target_path(config_path, file));
    auto read = history::read_entries(store.root);
    if (!read) return qm::fail(read.error());
    const std::vector<history::Entry>& entries = *read;
    // Picks the file's state as of that entry, which may come from an earlier one: if #3 and #7
    // changed a.yml and #5 another file, `restore 5 --file a.yml` takes #3.
    auto found = std::find_if(entries.rbegin(), entries.rend(),
                              [&](const history::Entry& e) { return e.id <= entry->id && e.file == name; });
    if (found == entries.rend()) return qm::fail(fmt::format("no recorded version of {} at #{}", name, entry->id));
    chosen = *found;
  }
  if (chosen.after_hash.empty()) return qm::fail("secret changes cannot be restored (values are never stored)");
  return restore_version(*lock, config_path, store, chosen.file, chosen.after_hash,
                         fmt::format("restore {} to #{}", chosen.file, chosen.id));
}

qm::Result<CommandReply> undo_command(const std::string& config_path) {
  auto lock = edit::lock_config(config_path);
  if (!lock) return qm::fail(lock.error());
  history::History store = opened_with_hand_edits(config_path, *lock);
  auto read = history::read_entries(store.root);
  if (!read) return qm::fail(read.error());
  const std::vector<history::Entry>& entries = *read;
  // Secret changes are passed over, since they have no stored version to go back to. The entry's
  // `before_hash` is used, where restore uses `after_hash`.
  auto newest = std::find_if(entries.rbegin(), entries.rend(), [](const history::Entry& e) { return !e.after_hash.empty(); });
  if (newest == entries.rend()) return qm::fail("nothing to undo");
  return restore_version(*lock, config_path, store, newest->file, newest->before_hash,
                         fmt::format("undo #{} ({})", newest->id, newest->summary));
}

// The last step of both restore and undo. The caller must hold the configuration's lock and pass
// the history opened under it; `file` is a name as stored in an entry, and `summary` becomes the
// text of the new change.
qm::Result<CommandReply> restore_version(const sys::FileLock& held, const std::string& config_path,
                                         const history::History& history,
                                         const std::string& file, const std::string& hash,
                                         const std::string& summary) {
  // The hash names a file under objects/: nothing but a hash may.
  if (!hash.empty() && !history::is_hash(hash)) return qm::fail(fmt::format("'{}' is not a snapshot hash", hash));
  auto version = history::read_snapshot(history.root, hash);
  if (!version) return qm::fail(version.error());
  if (!*version) return qm::fail("that version is \"file did not exist\"; nothing is ever deleted, so it is not restored");

  // An absolute stored name is used as it is; any other is taken from the history's base folder.
  std::string target = file.starts_with("/") ? file : (history.base / file).string();
  if (!belongs_to_config(history, config_path, target))
    return qm::fail(fmt::format("{} is not part of the config, so it is not restored", file));
  // A file that is gone is written anew; one that exists but cannot be read is left alone, since a
  // rollback could not put its content back.
  std::optional<std::string> current;
  if (auto text = config::read_text_file(target)) {
    current = std::move(*text);
  } else if (struct stat st {}; ::lstat(target.c_str(), &st) == 0) {
    // lstat does not follow links, so a link that points to nothing counts as existing and is
    // refused too.
    return qm::fail(fmt::format("{}: {}", target, text.error()));
  }
  // An absent file never equals a version, not even an empty one, so it is still written.
  if (current == **version) return qm::fail(fmt::format("{} is already at that version", file));

  // A change written meanwhile is recorded as a hand edit first; the version is written all the same.
  const std::string& wanted = **version;
  // The callback ignores the text it is given because the restored version does not depend on what
  // the file holds now.
  auto committed = edit::commit_write(held, config_path, target, current, wanted, "restore", summary,
                                      [&](const std::optional<std::string>&) -> qm::Result<std::string> { return wanted; });
  if (!committed) return qm::fail(committed.error());
  CommandReply reply;
  // The file has been written but has no history entry, so the command still succeeds: the reason
  // goes into `warning`, and the JSON has no `entry` id.
  if (committed->unrecorded) {
    reply.json = {{"ok", true}, {"file", file}, {"summary", summary}};
    reply.text = fmt::format("{}: wrote {}", summary, file);
    reply.warning = committed->unrecorded;
    return reply;
  }
  reply.json = {{"ok", true}, {"entry", committed->entry.id}, {"file", file}, {"summary", summary}};
  reply.text = fmt::format("{}: wrote {} (recorded as #{})", summary, file, committed->entry.id);
  return reply;
}

}  // namespace cli
