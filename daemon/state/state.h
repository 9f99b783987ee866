// State: the daemon's process-wide shared state, built once by `state::init` after the
// configuration is loaded and before any daemon thread starts, and never destroyed. The current
// configuration is an immutable snapshot swapped atomically (readers never lock); every mutable
// part sits behind its own mutex and is held only for a copy or a small update.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/config/config.h"
#include "core/subject/typed.h"
#include "core/sys/channel.h"
#include "core/vault/key_store.h"
#include "core/vault/vault.h"
#include "daemon/keys/tap_state.h"
#include "daemon/msg/overlay.h"
#include "daemon/config/config_file.h"
#include "daemon/msg/worker.h"

namespace state {

// A value and the mutex that guards it.
template <class T>
struct Guarded {
  std::mutex mutex;
  T value{};
};

// The overlay's pending message and whether a paint job is already queued.
struct OverlaySlot {
  std::mutex mutex;
  std::optional<overlay::OverlayMsg> pending;
  std::atomic<bool> posted{false};
};

struct State {
  sys::Sender<worker::WorkerMsg> worker_tx;
  std::unique_ptr<vault::KeyStore> key_store;
  Guarded<keys::TapState> tap;
  OverlaySlot overlay_pending;
  std::string config_path;
  std::atomic<ConfigPtr> config;
  Guarded<std::optional<std::string>> last_error;
  Guarded<std::shared_ptr<const vault::Vault>> vault;
  Guarded<subject::TypedText> typed;
  std::atomic<bool> overlay_enabled{true};

  // A snapshot of the current configuration, valid for as long as it is held.
  ConfigPtr current() const { return config.load(std::memory_order_acquire); }
};

// Builds the State from the start-up load (the configuration and its load error) and gives the
// worker channel's receiving end. The program hands the login keychain as the key store; tests
// hand their own.
sys::Receiver<worker::WorkerMsg> init(const std::string& config_path, ConfigPtr config,
                                      std::optional<std::string> error, std::unique_ptr<vault::KeyStore> key_store);

// Creates the configuration file from the starter text when nothing exists at the configuration
// path (never through a dangling link); gives the path. Called by the worker and the main thread,
// so it never waits for the configuration's lock: while a command holds it, nothing is written here.
std::string write_default_config();

// The State; stops the program when `init` has not run.
State& get();

// Whether `init` has run.
bool initialised();

// The tap's super modifiers for a configuration's `super:` setting.
config::Mods super_mods(const config::Config& config);

// Brings the tap's super modifiers and save key, and `overlay_enabled`, in line with `config`.
void apply_settings(State& state, const config::Config& config);

}  // namespace state
