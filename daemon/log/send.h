// The event log's channel: one process-wide slot holding the sending end of a bounded channel of
// 64 records. Only the normal daemon run installs it; everywhere else records are dropped.
// Sending never waits, so the keyboard tap's callback and the panic hook may send. A burst (a
// configuration with hundreds of warnings) must not cost the records that matter: the daemon's
// start and stop, each reload and every failure have room of their own past the 64, and warnings
// that find no room are counted and written as one record with their number.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "core/sys/channel.h"
#include "daemon/log/record.h"

namespace log_ {

inline constexpr std::size_t CHANNEL_CAPACITY = 64;
// Places past the capacity for the records that are kept.
inline constexpr std::size_t KEPT_ROOM = 1024;

// The start, stop and reload records and every failure: sent into the kept room.
bool must_keep(const LogRecord& record);

// Sets the slot; only the first call has an effect (the slot is set at most once and never
// emptied). Gives false when it was already set.
bool install_sender(sys::Sender<LogRecord> sender);

// Hands the record to the writer; dropped when the slot is empty, the channel is full (for kept
// records: their room too) or the writer is gone. Before the next record that finds room, dropped
// warnings go as one `config_warning` record "{} more warnings not logged (the log was full)".
void send(LogRecord record);

// Sends `description` as the error record `panic` (the panic hook's report).
void send_panic(const std::string& description);

// For a process about to end, whose records still in the channel would go with it: waits until
// the writer has written every record sent before the call, at most `limit`. False when it has
// not by then.
bool wait_written(std::chrono::milliseconds limit);
// The writer's side: one record taken from the channel has been written (or given up on).
void note_written();

}  // namespace log_
