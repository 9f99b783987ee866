// The desktop broker: one process that holds the shared desktop and serves the processes of the
// program that connect to it over a Unix socket in the desktop folder. Only processes of the same
// user are served.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace desktop::broker {

// Serves for the rest of the process on the calling (main) thread; gives an error text when it
// cannot start (another broker answers, or the socket cannot be made).
std::string serve();

// Answers the requests in a stream of bytes as the broker answers a connection of process `pid`,
// writing nothing anywhere, then lets the process go (the fuzz target's way in). Requests whose op
// `skip` names are answered with an error unhandled.
void serve_stream(int pid, std::string_view bytes, const std::function<bool(const std::string&)>& skip);

}  // namespace desktop::broker
