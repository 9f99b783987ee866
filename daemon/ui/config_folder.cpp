#include "daemon/ui/config_folder.h"

#include <filesystem>
#include <system_error>

#include "core/config/file_text.h"
#include "core/sys/lock.h"
#include "core/sys/replace.h"
#include "core/text/utf8.h"
#include "daemon/main/starter_config.h"

namespace ui {
namespace {

bool exists_at(const std::filesystem::path& path) {
  std::error_code error;
  // A dangling link counts as something: it is left alone, never written through.
  return std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found;
}

}  // namespace

std::optional<std::string> adopt_folder(const std::string& folder, const std::string& current_config,
                                        const std::string& choice_file) {
  std::filesystem::path target = std::filesystem::path(folder) / "quillmar.yml";
  if (!exists_at(target)) {
    auto current = config::read_text_file(current_config);
    std::string text = current ? *current : std::string(main_::STARTER_CONFIG);
    // Under the new file's lock, so that a command writing it at the same time is not overwritten.
    auto lock = sys::FileLock::acquire(target.string());
    if (!lock) return "cannot write quillmar.yml in that folder";
    if (!exists_at(target) && !sys::replace_file(target.string(), text))
      return "cannot write quillmar.yml in that folder";
  }
  std::error_code ignored;
  std::filesystem::path parent = std::filesystem::path(choice_file).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent, ignored);
  if (!sys::replace_file(choice_file, utf8::lossy(folder))) return "cannot save the folder choice";
  return std::nullopt;
}

}  // namespace ui
