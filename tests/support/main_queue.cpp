#include "tests/support/main_queue.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "desktop/run_loop.h"

namespace qmtest {

std::size_t thread_count() {
  // A sanitizer starts a helper thread of its own with the process's first thread: let that happen
  // before anything is counted.
  static const bool helpers_started = [] {
    std::thread([] {}).join();
    return true;
  }();
  (void)helpers_started;
  std::size_t threads = 0;
  std::error_code gone;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", gone)) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (!name.starts_with("qm-desk-") && name != "qm-timer" && name != "qm-caret") ++threads;
  }
  return threads;
}

bool serve_main_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return done();
    desktop::main_loop().run_for(std::chrono::milliseconds(2), std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace qmtest
