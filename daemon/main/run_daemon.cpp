#include "daemon/main/run_daemon.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <pthread.h>
#include <thread>

#include "core/diagram/shapes.h"
#include "core/diagram/svg.h"
#include "daemon/log/send.h"
#include "daemon/log/text_log.h"
#include "daemon/log/writer.h"
#include "daemon/fire/try_it.h"
#include "daemon/mac/desktop_session.h"
#include "daemon/doctor/window.h"
#include "daemon/mac/keychain.h"
#include "daemon/doctor/legacy_autostart.h"
#include "daemon/mac/tap.h"
#include "daemon/mac/typed.h"
#include "daemon/mac/ui.h"
#include "daemon/main/config_watch.h"
#include "daemon/worker/end_daemon.h"
#include "daemon/main/keyboard_tap.h"
#include "daemon/base/memory.h"
#include "daemon/config/config_file.h"
#include "daemon/config/load_or_create.h"
#include "daemon/main/mode_threads.h"
#include "daemon/main/reload_signal.h"
#include "daemon/config/sample_configs.h"
#include "daemon/config/fingerprint.h"
#include "daemon/state/instance_lock.h"
#include "daemon/state/state.h"
#include "daemon/config/tracked_files.h"
#include "daemon/tapguard/guard.h"
#include "daemon/main/run.h"
#include "daemon/worker/loop.h"

namespace main_ {
namespace {

void print_err(const std::string& text) { std::fprintf(stderr, "quillmar: %s\n", text.c_str()); }

[[noreturn]] void exit_now(int code) {
  std::fflush(nullptr);
  std::_Exit(code);
}

state::LockOutcome take_lock() {
  state::LockOutcome outcome = state::lock_single_instance(state::pid_file_path());
  // A restarting daemon waits (about 3 s) for the old one to let go.
  if (std::getenv("QUILLMAR_RESTART")) {
    for (int i = 0; i < 60 && !std::holds_alternative<state::Acquired>(outcome); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      outcome = state::lock_single_instance(state::pid_file_path());
    }
  }
  return outcome;
}

void handle_lock(const state::LockOutcome& outcome, bool run_mode) {
  if (std::holds_alternative<state::Acquired>(outcome)) return;
  if (const auto* busy = std::get_if<state::Busy>(&outcome)) {
    if (run_mode) {
      if (busy->pid && *busy->pid > 0 && ::kill(*busy->pid, SIGUSR1) == 0)
        std::printf("quillmar is already running (pid %d); asked it to reload\n", *busy->pid);
      exit_now(0);
    }
    print_err(fmt::format("another quillmar is running{}; quit it first",
                          busy->pid ? fmt::format(" (pid {})", *busy->pid) : ""));
    exit_now(3);
  }
  std::string text =
      fmt::format("single-instance lock unavailable ({}); not starting", std::get<state::LockFailed>(outcome).text);
  print_err(text);
  log_::send(log_::Error{"instance", text});
  log_::wait_written(std::chrono::seconds(1));
  // A daemon that cannot start is a failure, also in the normal run.
  exit_now(run_mode ? 1 : 3);
}

StartConfig load_for(const std::string& config_path, const DaemonMode& mode) {
  if (std::holds_alternative<Run>(mode)) {
    StartConfig start = load_or_create_config(config_path);
    if (start.error) print_err(*start.error);
    return start;
  }
  std::string_view sample = std::holds_alternative<Bench>(mode) ? BENCH_CONFIG : SELFTEST_CONFIG;
  auto parsed = state::parse_config_text(std::string(sample));
  if (!parsed) {
    print_err(parsed.error());
    std::abort();  // a sample that does not load is a defect of the program
  }
  return {std::move(parsed).value(), std::nullopt};
}

void start_quiet(const char* name, void (*body)()) {
  try {
    std::thread([name, body] {
      pthread_setname_np(pthread_self(), name);
      try {
        body();
      } catch (...) {
        // both bodies ignore their failures
      }
    }).detach();
  } catch (const std::exception&) {
  }
}

}  // namespace

void warm_up_diagrams() {
  auto graph = diagram::shape_graph("circle", "qm", {}, std::nullopt);
  if (!graph) return;
  std::string svg = diagram::to_svg(*graph);
  mac::app::render_png(svg);
  // The last of the start-up's one-off work: the configuration's load and this render leave freed
  // pages behind in several arenas.
  give_back_free_memory();
}

void legacy_autostart_cleanup() { doctor::remove_legacy_autostart(); }

void run_daemon(const std::string& config_path, const DaemonMode& mode) {
  const bool run_mode = std::holds_alternative<Run>(mode);
  keep_heap_tops_small();
  // Before the lock: a reload signal from a second instance must find a handler, never the
  // default action that would end a daemon still starting.
  install_sigusr1_flag();
  if (run_mode) log_::start_writer();

  handle_lock(take_lock(), run_mode);

  mac::app::join_desktop();
  if (run_mode) {
    // After the lock, so that a second instance never writes into the running one's daemon.log.
    log_::set_daemon_log_path(log_::default_daemon_log_path());
    // The run's first line says where its windows, taps and clipboard live (scripts/run reads it).
    log_::append_text("desktop", mac::app::which_desktop());
    mac::app::on_desktop_lost([](const std::string& why) { log_::append_text("desktop_lost", why); });
    tapguard::start_guard(mac::ui::refresh_async, mac::app::check_tap_health);
  }

  // The State holds the configuration the daemon runs on; a load made only to look at it (the
  // tracked files just below and in the watcher) must not stay behind as a second copy.
  state::keep_no_loaded_config();
  // Taken before the file is read, so that an edit made while the daemon starts is not lost; a file
  // that is missing now is the starter this run writes, which needs no reload.
  std::optional<std::uint64_t> read_as;
  if (run_mode && std::filesystem::exists(config_path))
    read_as = state::fingerprint_files(state::tracked_files(config_path));
  StartConfig start = load_for(config_path, mode);
  log_::log_start();
  sys::Receiver<worker::WorkerMsg> messages = state::init(config_path, std::move(start.config), start.error,
                                                                std::make_unique<mac::KeychainStore>());
  start_quiet("qm-warm-up", warm_up_diagrams);
  worker::start_worker(std::move(messages));

  if (!run_mode && !mac::app::access_granted()) mac::app::request_access();
  link_keyboard_tap();
  mac::app::observe_activation();

  std::optional<std::string> tap_error = start_keyboard_tap();
  if (tap_error) {
    log_::send(log_::Error{"tap", *tap_error});
    print_err(*tap_error);
    if (!run_mode) exit_now(2);
  }
  state::get().worker_tx.send(worker::msg::TapStarted{tap_error});

  if (const auto* bench = std::get_if<Bench>(&mode)) {
    start_bench_thread(bench->count);
  } else if (const auto* selftest = std::get_if<SelfTest>(&mode)) {
    start_selftest_thread(selftest->folder);
  } else {
    start_config_watcher(config_path, read_as);
    install_reload_signal(state::get().worker_tx);
    install_end_signals();
    start_quiet("qm-legacy-clean", legacy_autostart_cleanup);
  }
  mac::doctor::set_try_it_render(worker::render_for_try_it);
  ui::run();
}

}  // namespace main_
