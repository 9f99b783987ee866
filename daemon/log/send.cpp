#include "daemon/log/send.h"

#include <atomic>

namespace log_ {
namespace {

// Never destroyed: threads may still send while the process exits.
std::atomic<sys::Sender<LogRecord>*> slot{nullptr};

}  // namespace

bool install_sender(sys::Sender<LogRecord> sender) {
  auto* fresh = new sys::Sender<LogRecord>(std::move(sender));
  sys::Sender<LogRecord>* expected = nullptr;
  if (slot.compare_exchange_strong(expected, fresh)) return true;
  delete fresh;
  return false;
}

void send(LogRecord record) {
  if (auto* sender = slot.load(std::memory_order_acquire)) sender->try_send(std::move(record));
}

}  // namespace log_
