// Where the sidecar `ulk` is and what version it reports. The sidecar ships next to the daemon's
// executable; a copy on PATH serves where there is no bundle. Only absolute PATH entries count,
// so the folder the daemon happens to run in can never supply the program it starts.
#pragma once

#include <optional>
#include <string>

#include "core/result.h"

namespace runner {

inline constexpr const char* SIDECAR_NAME = "ulk";
inline constexpr const char* SIDECAR_NOT_FOUND = "ulk not found (bundle or PATH)";

// The first executable regular file named `ulk`: beside the running executable, then in each
// absolute PATH entry in order.
std::optional<std::string> find_sidecar();

// The same search over given places (the executable's folder, the PATH value).
std::optional<std::string> find_sidecar_in(const std::optional<std::string>& exe_dir,
                                           const std::optional<std::string>& path_var);

struct SidecarVersion {
  std::string path;
  std::string version;  // its standard output, trimmed
};

// How long `ulk --version` may take, in seconds.
inline constexpr int VERSION_WAIT_S = 2;
inline constexpr const char* SIDECAR_SILENT = "{} did not answer --version within {} s";

// Runs `ulk --version` in the environment of a run, waiting at most VERSION_WAIT_S; the exit
// status is not looked at, and what a sidecar stopped at the time-out printed still counts.
// Errors: not found, the system's text when it cannot be started, or SIDECAR_SILENT when it was
// stopped at the time-out without printing anything.
qm::Result<SidecarVersion> sidecar_version();

// What every run of the sidecar gets on top of the daemon's environment.
inline constexpr const char* SIDECAR_ENV_NAME = "ULK_NO_SKILL_AUTOINSTALL";
inline constexpr const char* SIDECAR_ENV_VALUE = "1";

}  // namespace runner
