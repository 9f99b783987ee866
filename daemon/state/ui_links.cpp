#include "daemon/state/ui_links.h"

#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <system_error>

#include "core/sys/process.h"
#include "daemon/base/exit.h"
#include "daemon/config/paths.h"
#include "daemon/log/send.h"
#include "daemon/mac/ui.h"
#include "daemon/state/overlay_show.h"
#include "daemon/state/state.h"
#include "daemon/state/super_symbols.h"
#include "daemon/state/vault_state.h"
#include "daemon/tapguard/counters.h"
#include "daemon/ui/config_folder.h"

namespace state {
namespace {

bool vault_file_exists(const std::string& config_path) {
  std::error_code error;
  // Any failure of the check counts as missing.
  return std::filesystem::exists(std::filesystem::path(config_path).replace_filename("secrets.qmv"), error);
}

void menu_inputs(::ui::MenuInputs& inputs) {
  State& state = get();
  {
    std::lock_guard lock(state.tap.mutex);
    inputs.super = state.tap.value.super;
  }
  inputs.auto_paused = tapguard::auto_paused.load();
  inputs.vault_file = vault_file_exists(state.config_path);
  inputs.vault_unlocked = vault_unlocked();
}

std::optional<std::string> own_executable() {
  std::string path(4096, '\0');
  ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= path.size()) return std::nullopt;
  path.resize(static_cast<std::size_t>(n));
  return path;
}

// Body of the adopting thread: it either ends the process (the new daemon takes over) or ends
// itself after one tooltip report.
void adopt_config_folder(const std::string& folder) {
  pthread_setname_np(pthread_self(), "qm-adopt");
  State& state = get();
  if (auto problem = ::ui::adopt_folder(folder, state.config_path, state.current()->files, config_dir_file_path())) {
    mac::ui::set_tooltip(*problem);
    overlay::show(overlay::msg::Notice{*problem});
    return;
  }
  log_::send(log_::Detail{"config_dir", "changed"});
  if (auto program = own_executable()) {
    sys::Command command;
    command.program = *program;
    command.args = {"run"};
    command.env_set = {{"QUILLMAR_RESTART", "1"}};
    command.out = sys::Stdio::Inherit;
    command.err = sys::Stdio::Inherit;
    if (sys::spawn(command)) {
      // The new daemon waits for the single-instance lock that this exit lets go; the record of the
      // change is written before the process goes.
      log_::wait_written(std::chrono::seconds(1));
      main_::exit_from_thread(0);
    }
  }
  mac::ui::set_tooltip("folder saved \u2014 restart quillmar to use it");
}

}  // namespace

void link_desktop_ui() {
  mac::ui::DaemonLinks links;
  links.menu_inputs = menu_inputs;
  links.vault_unlocked = vault_unlocked;
  links.chord_count = [] { return get().current()->order.size(); };
  links.send_to_worker = [](worker::WorkerMsg message) { get().worker_tx.send(std::move(message)); };
  links.take_overlay = overlay::take_pending;
  links.super_symbols = [] { return super_symbols(*get().current()); };
  links.adopt_config_folder = adopt_config_folder;
  links.config_to_edit = write_default_config;
  mac::ui::link_daemon(links);
}

}  // namespace state
