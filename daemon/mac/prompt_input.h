// The `${input}` prompt: a modal alert with a text field on the main queue. The worker waits for
// the answer on a channel, never on the main thread itself, and afterwards gives the front back
// to the application the chord was fired into.
#pragma once

#include <optional>
#include <string>

#include "core/sys/channel.h"

namespace mac::ui {

// Posts the prompt to the main queue without waiting; the answer (none: Cancel) comes back over
// `reply`. Called on the main thread it answers none at once: a modal run there would wait on itself.
void prompt_input(sys::OneshotSender<std::optional<std::string>> reply, std::string prompt);

// Brings the process back to the front and waits (at most 500 ms, then 60 ms more) until it is.
void refocus(int pid);

}  // namespace mac::ui
