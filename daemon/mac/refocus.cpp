/*
 * Activates a process and polls every 5 ms until it is in front. A timeout is not reported: the
 * final 60 ms pause follows either way, so the caller may wait about 560 ms.
 */
#include "daemon/mac/refocus.h"

#include <chrono>
#include <thread>

#include "desktop/apps.h"

namespace mac::app {

void refocus(int pid) {
  desktop::activate(pid);
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  while (std::chrono::steady_clock::now() < until) {
    auto front = desktop::front_app();
    if (front && front->pid == pid) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
}

}  // namespace mac::app
