// The event log's channel: one process-wide slot holding the sending end of a bounded channel of
// 64 records. Only the normal daemon run installs it; everywhere else records are dropped.
// Sending never waits, so the keyboard tap's callback and the panic hook may send.
#pragma once

#include <cstddef>

#include "core/sys/channel.h"
#include "daemon/log/record.h"

namespace log_ {

inline constexpr std::size_t CHANNEL_CAPACITY = 64;

// Sets the slot; only the first call has an effect (the slot is set at most once and never
// emptied). Gives false when it was already set.
bool install_sender(sys::Sender<LogRecord> sender);

// Hands the record to the writer; dropped when the slot is empty, the channel is full or the
// writer is gone.
void send(LogRecord record);

}  // namespace log_
