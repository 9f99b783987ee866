/*
 * Builds the shared State, publishes it through an atomic pointer and hands it out by reference.
 * Start-up first installs an empty configuration, then loads the vault, and only then applies and
 * publishes the real configuration. Settings that other threads need without reading the
 * configuration are copied into the tap state and an atomic flag.
 */
#include "daemon/state/state.h"

#include <cstdio>
#include <cstdlib>

#include "core/config/build.h"
#include "daemon/config/packs.h"
#include "daemon/log/send.h"
#include "daemon/state/ui_links.h"
#include "daemon/state/vault_state.h"

namespace state {
namespace {

// Filled once, never freed: threads may still read it while the process exits.
std::atomic<State*> slot{nullptr};

}  // namespace

config::Mods super_mods(const config::Config& config) {
  return config::parse_super(config.super);
}

// Copies the settings out of the configuration. The two tap fields change under one lock, so a
// reader holding it never sees a new super with an old save key. For example, save key 's' (115)
// is kept, while 'é' (233) becomes '='.
void apply_settings(State& state, const config::Config& config) {
  {
    std::lock_guard lock(state.tap.mutex);
    state.tap.value.super = super_mods(config);
    // The tap compares one byte; a save key outside ASCII cannot come from a key event as one.
    state.tap.value.save_key = config.save_key < 0x80 ? static_cast<std::uint8_t>(config.save_key) : '=';
  }
  state.overlay_enabled.store(config.feedback != config::Feedback::Off);
}

sys::Receiver<worker::WorkerMsg> init(const std::string& config_path, ConfigPtr config,
                                      std::optional<std::string> error, std::unique_ptr<vault::KeyStore> key_store) {
  auto [tx, rx] = sys::channel<worker::WorkerMsg>();
  if (error) log_::send(log_::Error{"config", *error});
  // Stands in until the real configuration is stored, so `current()` never gives null; a default
  // Config serves if even this text fails to build.
  auto empty = parse_config_text("chords: []");
  ConfigPtr empty_config = empty ? std::move(empty).value() : std::make_shared<const config::Config>();

  auto* fresh = new State();
  fresh->worker_tx = std::move(tx);
  fresh->key_store = std::move(key_store);
  fresh->config_path = config_path;
  fresh->config.store(empty_config);
  fresh->last_error.value = std::move(error);
  fresh->typed.value.text.reserve(800);
  apply_settings(*fresh, *empty_config);
  State* expected = nullptr;
  // The State is filled before this exchange makes it visible. If the slot is already taken, the
  // new object is dropped and the existing one is used below.
  if (!slot.compare_exchange_strong(expected, fresh)) delete fresh;
  State& state = *slot.load();

  // Goes through `get()`, so it must come after the slot is filled; it also needs the key store
  // and the configuration path.
  reload_vault();
  // Must precede the store below, which moves `config` away.
  apply_settings(state, *config);
  state.config.store(std::move(config), std::memory_order_release);
  link_desktop_ui();
  return std::move(rx);
}

// The acquire load pairs with the exchange in `init`, so a thread that sees the pointer also sees
// the filled fields.
State& get() {
  State* s = slot.load(std::memory_order_acquire);
  if (!s) {
    std::fputs("shared state initialised\n", stderr);
    std::abort();
  }
  return *s;
}

bool initialised() { return slot.load(std::memory_order_acquire) != nullptr; }

// Gives the path whether or not a file was written.
std::string write_default_config() {
  std::string path = get().config_path;
  write_starter_if_missing(path, false);
  return path;
}

}  // namespace state
