// The front application as the keyboard layer asks about it: its process, its bundle identifier,
// its focused window's title and the page its browser window shows, each Accessibility read bounded
// by the caller's deadline; and the permission requests.
#pragma once

#include <optional>
#include <string>

#include "core/subject.h"
#include "daemon/msg/worker.h"

namespace mac::app {

std::optional<int> frontmost_pid();
// Empty when there is no front application or it has no identifier.
std::string front_bundle_id();

// Asks for listen-event access, then post-event access, where either is missing; never waits for
// the user's answer.
void request_access();

// The messaging time-out for an Accessibility read: the time left before the deadline, at most
// 50 ms; none when no time is left (the read is then not made).
std::optional<int> ax_timeout_ms(::worker::Instant deadline, ::worker::Instant now);

// The focused window's title of the process, none when empty, unreadable or past the deadline.
std::optional<std::string> focused_window_title(int pid, ::worker::Instant deadline);

// The deadline `ms` milliseconds from now.
::worker::Instant deadline_in(int ms);

// What a chord's conditions need of the front application: the title when `want_title`, the page
// address (known browsers only) when `want_url`. `secret` chords never take a cached address.
subject::Subject read_subject(bool want_title, bool want_url, bool secret, ::worker::Instant deadline);

}  // namespace mac::app
