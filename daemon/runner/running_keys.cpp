/*
 * Guards one process-wide set of key strings with its mutex, taken afresh by each call.
 */
#include "daemon/runner/running_keys.h"

namespace runner {

RunningKeys& running_keys() {
  static RunningKeys* set = new RunningKeys;
  return *set;
}

bool claim_keys(const std::string& keys) {
  RunningKeys& set = running_keys();
  std::lock_guard lock(set.mutex);
  // Test and insert share one lock, so of two simultaneous claims only one gets true.
  return set.keys.insert(keys).second;
}

void release_keys(const std::string& keys) {
  RunningKeys& set = running_keys();
  std::lock_guard lock(set.mutex);
  set.keys.erase(keys);
}

bool keys_running(const std::string& keys) {
  RunningKeys& set = running_keys();
  std::lock_guard lock(set.mutex);
  return set.keys.contains(keys);
}

}  // namespace runner
