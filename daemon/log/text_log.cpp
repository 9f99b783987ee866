/*
 * Writes diagnostics to a file on the calling thread, without a queue: append_text builds the
 * line, makes the folder, rotates and then appends. The path is published once through an atomic
 * pointer, and failures of the file steps are not reported.
 */
#include "daemon/log/text_log.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <fmt/format.h>

#include "core/config/home.h"
#include "daemon/log/rotate.h"

namespace log_ {
namespace {

// Set once and never freed: any thread may read it while the process exits.
std::atomic<const std::string*> path_slot{nullptr};

}  // namespace

std::string default_daemon_log_path() {
  std::string home = config::home_dir().value_or("/");
  if (home.empty() || home.back() != '/') home += '/';
  return home + "Library/Logs/quillmar/daemon.log";
}

void set_daemon_log_path(std::string path) {
  auto* fresh = new std::string(std::move(path));
  const std::string* expected = nullptr;
  // The string that loses was never visible to another thread, so it can be deleted at once.
  if (!path_slot.compare_exchange_strong(expected, fresh)) delete fresh;
}

std::string text_line(std::string_view local_time, std::string_view event, std::string_view detail) {
  std::string line = fmt::format("{} {} {}", local_time, event, detail);
  // An empty detail leaves the separating space at the end, and this takes it off too.
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\n' || line.back() == '\r'))
    line.pop_back();
  return line;
}

std::string local_time_now() {
  auto now = std::chrono::system_clock::now();
  std::time_t secs = std::chrono::system_clock::to_time_t(now);
  auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  // The remainder is negative for a time before the epoch; -250 becomes 750, which keeps the field
  // at three digits.
  if (millis < 0) millis += 1000;
  std::tm local{};
  ::localtime_r(&secs, &local);
  char date[32], zone[8];
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  std::strftime(zone, sizeof zone, "%z", &local);
  return fmt::format("{}.{:03}{}", date, millis, zone);
}

void append_text(std::string_view event, std::string_view detail) {
  const std::string* path = path_slot.load(std::memory_order_acquire);
  if (!path) return;
  // The line feed is added last because text_line would trim it.
  std::string line = text_line(local_time_now(), event, detail) + "\n";
  create_log_folder(*path);
  rotate_if_full(*path, TEXT_LOG_LIMIT);
  append_line(*path, line);
}

}  // namespace log_
