// The entry's handlers of the diagnostic words: `doctor`, `autostart on|off|status`,
// `selftest-window DIR` and `chord KEYS`. Each gets the configuration path and the whole command
// line and gives the exit code, or nothing when the line is not a form of its command (a usage
// error).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace main_ {

std::optional<int> doctor_command(const std::string& config_path, const std::vector<std::string>& args);
std::optional<int> autostart_command(const std::string& config_path, const std::vector<std::string>& args);
// The self-test's window process; never returns.
std::optional<int> selftest_window_command(const std::string& config_path, const std::vector<std::string>& args);
std::optional<int> chord_command(const std::string& config_path, const std::vector<std::string>& args);

inline constexpr const char* NO_DAEMON_FOR_CHORD = "no quillmar daemon is running; start it before sending a chord";

}  // namespace main_
