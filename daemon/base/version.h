// The program's version, as `--version` prints it and the event log records it at start.
#pragma once

namespace main_ {

inline constexpr const char* VERSION = "0.0.1";

}  // namespace main_
