// The desktop broker: one process that holds the shared desktop and serves the processes of the
// program that connect to it over a Unix socket in the desktop folder. Only processes of the same
// user are served.
#pragma once

#include <string>

namespace desktop::broker {

// Serves for the rest of the process on the calling (main) thread; gives an error text when it
// cannot start (another broker answers, or the socket cannot be made).
std::string serve();

}  // namespace desktop::broker
