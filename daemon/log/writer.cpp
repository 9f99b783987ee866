/*
 * Takes records from the log channel on one background thread and appends each as a JSON line to
 * the event log. start_writer claims the sender slot before it starts the thread, so a second call
 * fails without putting a second writer on the file. A record's time stamp is the moment it is
 * written, not the moment it was sent.
 */
#include "daemon/log/writer.h"

#include <chrono>
#include <cmath>
#include <type_traits>

#include "core/config/home.h"
#include "core/json/write.h"
#include "daemon/log/rotate.h"
#include "daemon/log/send.h"
#include "daemon/base/version.h"
#include "daemon/base/panic.h"

namespace log_ {
namespace {

// Milliseconds to three decimals, halves away from zero.
double round_ms(double ms) { return std::round(ms * 1000.0) / 1000.0; }

// The time stamp is left out here, as format_line adds it to whichever kind comes back.
json::Object object_of(const LogRecord& record) {
  return std::visit(
      [](const auto& r) -> json::Object {
        using T = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<T, Detail>) {
          return {{"detail", r.detail}, {"ev", r.ev}};
        } else if constexpr (std::is_same_v<T, Expand>) {
          return {{"app", r.app}, {"chars", r.chars}, {"ev", "expand"}, {"keys", r.keys},
                  {"ms", round_ms(r.ms)}, {"ok", r.ok}, {"path", r.path}};
        } else if constexpr (std::is_same_v<T, Error>) {
          return {{"error", r.error}, {"ev", r.ev}};
        } else {
          // A run without an exit code keeps the null and counts as not ok; code 0 gives ok true,
          // code 1 false.
          json::Object object{{"code", nullptr}, {"ev", "run"}, {"keys", r.keys}, {"ms", round_ms(r.ms)},
                              {"ok", r.code.has_value() && *r.code == 0}, {"outcome", r.outcome},
                              {"stderr", r.stderr_text}};
          if (r.code) object["code"].v = static_cast<std::int64_t>(*r.code);
          return object;
        }
      },
      record);
}

}  // namespace

std::string json_log_path() {
  std::string home = config::home_dir().value_or("/");
  if (home.empty() || home.back() != '/') home += '/';
  return home + ".local/state/quillmar/quillmar.log";
}

std::string format_line(const LogRecord& record, double ts) {
  json::Object object = object_of(record);
  object.emplace("ts", ts);
  return json::write(json::Value(std::move(object)));
}

double wall_seconds() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  if (since.count() < 0) return 0.0;
  // Whole seconds and the rest are converted apart, because a present-day nanosecond count is too
  // large for a double to hold exactly: 1500000000 ns gives 1 + 0.5.
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  return static_cast<double>(ns / 1000000000) + static_cast<double>(ns % 1000000000) / 1e9;
}

void writer_loop(sys::Receiver<LogRecord> records) {
  const std::string path = json_log_path();
  create_log_folder(path);
  for (;;) {
    auto record = records.recv();
    if (!record) return;
    std::string line = format_line(*record, wall_seconds());
    line += '\n';
    rotate_if_full(path, JSON_LOG_LIMIT);
    append_line(path, line);  // a failure loses this record only
    // Counted after a failed append as well: wait_written compares totals, so a record left out
    // would keep a waiter there until its limit.
    note_written();
  }
}

void writer_thread(sys::Receiver<LogRecord> records) { writer_loop(std::move(records)); }

void log_start() { send(Detail{"start", main_::VERSION}); }

bool start_writer() {
  auto [tx, rx] = sys::bounded<LogRecord>(CHANNEL_CAPACITY);
  if (!install_sender(std::move(tx))) return false;
  // The shared pointer keeps the lambda copyable whether or not the receiver is. The thread moves
  // the receiver out, so the lambda must run only once.
  auto receiver = std::make_shared<sys::Receiver<LogRecord>>(std::move(rx));
  main_::spawn_thread("qm-log", [receiver] { writer_thread(std::move(*receiver)); }).detach();
  return true;
}

}  // namespace log_
