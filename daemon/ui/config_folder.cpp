#include "daemon/ui/config_folder.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fmt/format.h>
#include <system_error>
#include <variant>

#include "core/config/file_text.h"
#include "core/sys/create.h"
#include "core/sys/file.h"
#include "core/sys/lock.h"
#include "core/sys/replace.h"
#include "core/text/utf8.h"
#include "core/vault/file.h"
#include "daemon/config/starter_config.h"
#include "daemon/config/config_file.h"
#include "daemon/config/packs.h"

namespace ui {
namespace {

namespace fs = std::filesystem;

bool exists_at(const fs::path& path) {
  std::error_code error;
  // A dangling link counts as something: it is left alone, never written through.
  return fs::symlink_status(path, error).type() != fs::file_type::not_found;
}

// One file that moves: its place inside the folder, its bytes and permission bits.
struct Copy {
  fs::path rel;
  std::string bytes;
  mode_t mode = 0666;
};

std::string left_behind(const fs::path& file, std::string_view why) {
  return fmt::format("config folder not changed: {} would be left behind ({})", utf8::lossy(file.string()), why);
}

// The place of `file` inside `folder`, when the loader reached it through the folder (an include
// named relative to it, or a pack): its path then starts with the folder's. None for a file named
// by an absolute path elsewhere, which the moved configuration still finds where it is.
std::optional<fs::path> inside(const fs::path& folder, const fs::path& file) {
  auto f = file.begin();
  for (auto part = folder.begin(); part != folder.end(); ++part, ++f) {
    if (part->empty()) continue;  // a trailing separator
    if (f == file.end() || *f != *part) return std::nullopt;
  }
  fs::path rel;
  for (; f != file.end(); ++f) rel /= *f;
  return rel.lexically_normal();
}

// The files that move besides the main file, as places inside `folder`; the first text names a
// file that cannot come along.
std::variant<std::vector<fs::path>, std::string> files_to_move(const fs::path& folder, const fs::path& main,
                                                                 const std::vector<std::string>& read_files) {
  std::vector<fs::path> places;
  auto add = [&](const fs::path& rel) {
    if (std::find(places.begin(), places.end(), rel) == places.end()) places.push_back(rel);
  };
  for (const std::string& name : read_files) {
    fs::path file = fs::absolute(name);
    if (file.lexically_normal() == main.lexically_normal()) continue;
    auto rel = inside(folder, file);
    if (!rel) continue;
    if (rel->empty() || rel->begin()->string() == "..")
      return left_behind(file.lexically_normal(), "it lies outside the configuration's folder");
    add(*rel);
  }
  std::error_code error;
  fs::directory_iterator entries(folder / "packs", error);
  if (!error) {
    while (auto pack = state::pack_entry(entries)) add(fs::path(*pack));
  }
  for (const char* name : {"env", "secrets.qmv"}) {
    if (exists_at(folder / name)) add(name);
  }
  return places;
}

// Creates the folders `file` needs under `root`, noting those it made (deepest last).
bool make_folders(const fs::path& root, const fs::path& rel, std::vector<fs::path>& made) {
  fs::path at = root;
  for (auto part = rel.begin(); part != rel.end() && std::next(part) != rel.end(); ++part) {
    at /= *part;
    std::error_code error;
    if (fs::create_directory(at, error)) made.push_back(at);
    else if (error) return false;
  }
  return true;
}

// Takes back what a copy that failed half-way made.
void remove_made(const std::vector<fs::path>& files, const std::vector<fs::path>& folders) {
  std::error_code ignored;
  for (const fs::path& file : files) fs::remove(file, ignored);
  for (auto it = folders.rbegin(); it != folders.rend(); ++it) fs::remove(*it, ignored);  // only when empty
}

// Copies the whole configuration into `target`'s folder; none when it is all there.
std::optional<std::string> move_configuration(const fs::path& target, const std::string& current_config,
                                              const std::vector<std::string>& running_files) {
  const fs::path destination = target.parent_path();
  Copy main{"quillmar.yml", std::string(main_::STARTER_CONFIG), 0666};
  std::vector<Copy> copies;
  if (auto file = sys::RegularFile::open(current_config)) {
    auto text = file->read(config::kMaxFileBytes);
    if (!text) return left_behind(current_config, sys::read_error_text(text.error()));
    main.bytes = std::move(*text);
    main.mode = file->metadata().st_mode & 0777;

    // The files a load of the file reads now; those the running configuration read when it does
    // not load.
    std::vector<std::string> read_files = running_files;
    if (auto loaded = state::load_config_file(current_config)) read_files = (*loaded)->files;
    fs::path main_path = fs::absolute(current_config);
    auto places = files_to_move(main_path.parent_path(), main_path, read_files);
    if (auto* problem = std::get_if<std::string>(&places)) return *problem;
    for (const fs::path& rel : std::get<std::vector<fs::path>>(places)) {
      fs::path from = main_path.parent_path() / rel;
      auto source = sys::RegularFile::open(from.string());
      // A file the running configuration read and that has gone since is no part of it now.
      if (!source && source.error().kind == sys::ReadError::Kind::System && source.error().code == ENOENT) continue;
      if (!source) return left_behind(from, sys::read_error_text(source.error()));
      auto bytes = source->read(vault::kMaxFileBytes);
      if (!bytes) return left_behind(from, sys::read_error_text(bytes.error()));
      fs::path to = destination / rel;
      if (exists_at(to)) {
        // The same bytes there already: nothing to copy. Anything else is never written over.
        auto there = sys::read_file(to.string(), bytes->size() + 1);
        if (there && *there == *bytes) continue;
        return left_behind(from, "the chosen folder holds a different one");
      }
      copies.push_back(Copy{rel, std::move(*bytes), static_cast<mode_t>(source->metadata().st_mode & 0777)});
    }
  }

  std::vector<fs::path> made_files;
  std::vector<fs::path> made_folders;
  for (const Copy& copy : copies) {
    fs::path to = destination / copy.rel;
    if (!make_folders(destination, copy.rel, made_folders) || !sys::create_file(to.string(), copy.bytes, copy.mode)) {
      remove_made(made_files, made_folders);
      return fmt::format("cannot write {} in that folder", utf8::lossy(copy.rel.string()));
    }
    made_files.push_back(to);
  }
  // The main file last: a folder holding a quillmar.yml is adopted as it is by the next choice, so it
  // must never be one that lacks its packs. Under its lock, so that a command writing it at the
  // same time is not overwritten.
  auto lock = sys::FileLock::acquire(target.string());
  if (!lock || !sys::create_file(target.string(), main.bytes, main.mode)) {
    remove_made(made_files, made_folders);
    return "cannot write quillmar.yml in that folder";
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> adopt_folder(const std::string& folder, const std::string& current_config,
                                        const std::vector<std::string>& running_files, const std::string& choice_file) {
  fs::path target = fs::path(folder) / "quillmar.yml";
  if (!exists_at(target)) {
    if (auto problem = move_configuration(target, current_config, running_files)) return problem;
  }
  std::error_code ignored;
  fs::path parent = fs::path(choice_file).parent_path();
  if (!parent.empty()) fs::create_directories(parent, ignored);
  if (!sys::replace_file(choice_file, utf8::lossy(folder))) return "cannot save the folder choice";
  return std::nullopt;
}

}  // namespace ui
