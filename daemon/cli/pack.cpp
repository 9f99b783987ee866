/*
 * Creates a new, empty pack file beside the main configuration and makes the configuration include
 * it. The steps run under the lock from begin_writing: create the pack, commit the include line,
 * then record the pack in the history. A failure before the include is committed deletes the pack
 * again; a failure to record it afterwards only adds a warning, as both files are already in
 * place.
 */
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/config/file_text.h"
#include "core/sys/create.h"
#include "core/sys/errno_text.h"
#include "daemon/cli/dispatch.h"
#include "daemon/cli/edit_commands.h"
#include "daemon/cli/edit_inputs.h"
#include "daemon/config/write.h"
#include "daemon/history/record.h"
#include "daemon/history/store.h"
#include "daemon/save/include_list.h"
#include "daemon/config/config_file.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

// Letters, digits, "-" and "_" only: a name is one file name under packs/, never a path, and
// holds nothing that could end the include line it is written on.
bool is_pack_name(std::string_view name) {
  // Explicit ASCII ranges keep the answer independent of the locale. "work-2" passes; "", "..",
  // "a/b" and "work.yml" do not.
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

}  // namespace

// A disabled entry counts as absent, so pack_new_command goes on to enable it. Names are compared
// as exact strings.
bool find_enabled_include(const std::vector<save::IncludeEntry>& entries, std::string_view name) {
  return std::any_of(entries.begin(), entries.end(),
                     [&](const save::IncludeEntry& entry) { return entry.enabled && entry.name == name; });
}

std::string pack_not_included_error(std::string_view error) { return fmt::format("pack not included: {}", error); }

qm::Result<CommandReply> pack_new_command(const std::string& config_path, const std::string& name) {
  if (!is_pack_name(name)) return qm::fail("pack names use a-z 0-9 - _");
  auto writing = begin_writing(config_path);
  if (!writing) return qm::fail(writing.error());

  std::string relative = fmt::format("packs/{}.yml", name);
  fs::path folder = fs::path(config_path).parent_path();
  // A bare file name such as "main.yml" has no parent path; the pack then becomes
  // "./packs/NAME.yml", while the include entry stays "packs/NAME.yml".
  if (folder.empty()) folder = ".";
  std::string pack = (folder / relative).string();
  struct stat st {};
  // lstat does not follow links, so even a link whose target is gone counts as existing.
  if (::lstat(pack.c_str(), &st) == 0) return qm::fail(fmt::format("{} already exists", pack));
  std::error_code ec;
  fs::create_directories(folder / "packs", ec);
  if (ec) return qm::fail(sys::errno_text(ec.value()));
  std::string header = fmt::format("# quillmar pack: {}\n# Chords here load with the main config (include:).\nchords:\n", name);
  // Exclusively: a file (or a link) that appeared since the check above is never overwritten.
  if (auto created = sys::create_file(pack, header); !created) {
    if (created.error() == EEXIST) return qm::fail(fmt::format("{} already exists", pack));
    return qm::fail(sys::errno_text(created.error()));
  }

  // The pack holds nothing of the user's yet: when it cannot be included it goes again, so that
  // the command can simply be run once more.
  auto drop_pack = [&](const std::string& error) {
    ::unlink(pack.c_str());
    // Only the file is taken back; a packs folder created above stays.
    return qm::fail(error);
  };
  CommandReply reply;
  auto main_text = config::read_text_file(config_path);
  if (!main_text) return drop_pack(main_text.error());
  // Works on the text it is given instead of capturing main_text, so commit_write can apply it to
  // another reading of the file. Text that already includes the pack comes back unchanged, so
  // applying it twice adds no second entry.
  auto included = [&](const std::optional<std::string>& text) -> qm::Result<std::string> {
    if (!text) return qm::fail(fmt::format("{}: No such file or directory", config_path));
    if (find_enabled_include(save::read_include_list(*text), relative)) return *text;
    return save::set_include_entry(*text, relative, true);
  };
  // The main file may already name this pack, for example after its file was deleted by hand. It
  // is then left unwritten.
  if (!find_enabled_include(save::read_include_list(*main_text), relative)) {
    auto committed = edit::commit_write(writing->lock, config_path, config_path, *main_text, *included(*main_text), "cli",
                                        fmt::format("include pack {}", name), included);
    if (!committed) return drop_pack(pack_not_included_error(committed.error()));
    reply.warning = committed->unrecorded;
  }
  // Recorded only once the include stands, so a pack that was dropped leaves no entry. The nullopt
  // says there was no earlier version.
  auto recorded = history::record_change(history::open(config_path), pack, std::nullopt, header, "cli",
                                         fmt::format("new pack {}", name));
  // The reply carries one warning, and one from the include commit takes precedence.
  if (!recorded && !reply.warning)
    reply.warning = fmt::format("{} was created, but the history could not record it: {}", pack, recorded.error());

  reply.json = {{"ok", true}, {"pack", name}, {"file", pack}, {"include", relative}};
  reply.text = fmt::format("created {} and included it; add chords with --file {}", pack, relative);
  return reply;
}

}  // namespace cli
