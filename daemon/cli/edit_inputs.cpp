/*
 * Gathers what an edit needs before it writes: begin_writing takes the lock and loads the
 * configuration, and the other functions work on that configuration or on plain paths.
 */
#include "daemon/cli/edit_inputs.h"

#include <algorithm>
#include <ctime>
#include <fmt/format.h>
#include <sys/stat.h>

#include "core/config/file_text.h"
#include "daemon/cli/dispatch.h"
#include "daemon/agent/rows.h"
#include "daemon/config/write.h"

namespace cli {

qm::Result<Writing> begin_writing(const std::string& config_path, bool load_error_first) {
  auto lock = edit::lock_config(config_path);
  if (!lock && !load_error_first) return qm::fail(lock.error());
  // With `load_error_first` the load runs even without the lock, so that its error can win; the
  // check after it still keeps a Writing from being returned unlocked.
  auto loaded = state::load_config_file(config_path);
  if (!loaded) return qm::fail(not_loaded(loaded.error()));
  if (!lock) return qm::fail(lock.error());
  return Writing{std::move(*lock), std::move(*loaded)};
}

qm::Result<std::string> read_text_file(const std::string& path) {
  auto text = config::read_text_file(path);
  if (!text) return qm::fail(fmt::format("{}: {}", path, text.error()));
  return std::move(*text);
}

std::string today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  // Ten characters and the terminator fit; a result that did not fit would make strftime return 0
  // and the date empty.
  char out[16];
  std::size_t n = std::strftime(out, sizeof out, "%Y-%m-%d", &local);
  return std::string(out, n);
}

std::optional<std::string> find_chord_rows(const config::Config& config, std::string_view keys) {
  for (const agent::ListRow& row : agent::rows_with_keys(config, keys)) {
    struct stat st {};
    if (::stat(row.file.c_str(), &st) == 0) return row.file;
  }
  return std::nullopt;
}

bool is_config_file(const config::Config& config, const std::string& path) {
  return std::any_of(config.config_files.begin(), config.config_files.end(),
                     [&](const std::string& file) { return same_file(file, path); });
}

}  // namespace cli
