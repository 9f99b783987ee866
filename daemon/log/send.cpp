#include "daemon/log/send.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string_view>

#include <fmt/format.h>

namespace log_ {
namespace {

// Never destroyed: threads may still send while the process exits.
std::atomic<sys::Sender<LogRecord>*> slot{nullptr};
// Warnings that found the channel full since the last summary.
std::atomic<std::uint64_t> dropped_warnings{0};

// Records queued and records the writer is done with. The senders only count; a process about to
// end sleeps on `WrittenWait` (never destroyed) until the writer has caught up.
std::atomic<std::uint64_t> queued{0};
std::atomic<std::uint64_t> written{0};

struct WrittenWait {
  std::mutex mutex;
  std::condition_variable done;
};

WrittenWait& written_wait() {
  static auto* w = new WrittenWait();
  return *w;
}

bool is_warning(const LogRecord& record) {
  const auto* detail = std::get_if<Detail>(&record);
  return detail && std::string_view(detail->ev) == "config_warning";
}

sys::SendStatus put(sys::Sender<LogRecord>& sender, LogRecord record, bool keep) {
  auto status = keep ? sender.try_send_past(std::move(record), KEPT_ROOM) : sender.try_send(std::move(record));
  if (status == sys::SendStatus::Sent) queued.fetch_add(1);
  return status;
}

}  // namespace

bool must_keep(const LogRecord& record) {
  if (std::holds_alternative<Error>(record)) return true;
  if (const auto* detail = std::get_if<Detail>(&record)) {
    std::string_view ev = detail->ev;
    return ev == "start" || ev == "stop" || ev == "reload";
  }
  if (const auto* expand = std::get_if<Expand>(&record)) return !expand->ok;
  const auto& run = std::get<Run>(record);
  return !run.code || *run.code != 0;
}

bool install_sender(sys::Sender<LogRecord> sender) {
  auto* fresh = new sys::Sender<LogRecord>(std::move(sender));
  sys::Sender<LogRecord>* expected = nullptr;
  if (slot.compare_exchange_strong(expected, fresh)) return true;
  delete fresh;
  return false;
}

void send(LogRecord record) {
  auto* sender = slot.load(std::memory_order_acquire);
  if (!sender) return;
  bool keep = must_keep(record);
  // The summary goes ahead of the record, so it stands before the reload that follows warnings.
  if (std::uint64_t dropped = dropped_warnings.exchange(0)) {
    LogRecord summary = Detail{"config_warning", fmt::format("{} more warnings not logged (the log was full)", dropped)};
    if (put(*sender, std::move(summary), keep) == sys::SendStatus::Full) dropped_warnings.fetch_add(dropped);
  }
  bool warning = is_warning(record);
  if (put(*sender, std::move(record), keep) == sys::SendStatus::Full && warning) dropped_warnings.fetch_add(1);
}

void send_panic(const std::string& description) { send(Error{"panic", description}); }

bool wait_written(std::chrono::milliseconds limit) {
  const std::uint64_t target = queued.load();
  WrittenWait& w = written_wait();
  std::unique_lock lock(w.mutex);
  return w.done.wait_for(lock, limit, [&] { return written.load() >= target; });
}

void note_written() {
  written.fetch_add(1);
  WrittenWait& w = written_wait();
  // Taken between a waiter's test and its sleep, so its wake-up is never missed.
  { std::lock_guard lock(w.mutex); }
  w.done.notify_all();
}

}  // namespace log_
