/*
 * Asks the user for a line of text in a modal alert and sends the answer through a one-shot
 * channel, then lets the caller hand the front back by process id.
 */
#include "daemon/mac/prompt_input.h"

#include <chrono>
#include <memory>
#include <thread>

#include "desktop/apps.h"
#include "desktop/dialogs.h"
#include "desktop/run_loop.h"

namespace mac::ui {

void prompt_input(sys::OneshotSender<std::optional<std::string>> reply, std::string prompt) {
  if (desktop::is_main_thread()) {
    std::move(reply).send(std::nullopt);
    return;
  }
  // Shared ownership keeps the sender alive until the queued job runs, and lets the job's const
  // captures still move from it.
  auto slot = std::make_shared<sys::OneshotSender<std::optional<std::string>>>(std::move(reply));
  desktop::post_main([slot, prompt = std::move(prompt)] {
    desktop::activate(desktop::own_app().pid);
    desktop::Alert alert;
    alert.message = prompt.empty() ? "quillmar" : prompt;
    alert.buttons = {"OK", "Cancel"};
    alert.field = desktop::Alert::Field::Text;
    desktop::AlertAnswer answer = desktop::run_alert(alert);
    // Button 0 is OK, the first in the list. OK on an empty field sends an empty string, which
    // stays distinct from Cancel's none.
    std::move(*slot).send(answer.button == 0 ? std::optional<std::string>(answer.field_text) : std::nullopt);
  });
}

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

}  // namespace mac::ui
