// The chords whose `run:` action is in progress. A key enters before its action's thread starts
// and leaves when the action has reported, so one chord never runs its sidecar twice at once.
#pragma once

#include <mutex>
#include <set>
#include <string>

namespace runner {

struct RunningKeys {
  std::mutex mutex;
  std::set<std::string, std::less<>> keys;
};

// Process-wide, created at the first use and never destroyed (a qm-run thread may end while the
// process exits).
RunningKeys& running_keys();

// Adds the keys; false when they are already running (nothing changes then).
bool claim_keys(const std::string& keys);
void release_keys(const std::string& keys);
bool keys_running(const std::string& keys);

}  // namespace runner
