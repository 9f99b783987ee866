// Everything that changes what the running daemon does reaches the worker thread as one WorkerMsg:
// the keyboard tap's chord and save messages, the menu's actions, the unlock passphrase, reload
// requests, the end of a `run:` action and whether the keyboard tap started.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "daemon/msg/key_buffer.h"
#include "daemon/msg/run_result.h"

namespace worker {

// The status menu's actions, by their fixed codes.
enum class UiAction : std::uint64_t {
  Pause = 0,
  Edit = 1,
  Reload = 2,
  Errors = 3,
  OpenLog = 4,
  OpenPacks = 5,
  TogglePack = 6,
  Permissions = 7,
  SetSuper = 8,
  ChooseConfigFolder = 9,
  UnlockSecrets = 10,
  LockSecrets = 11,
  Quit = 12,
};

// A monotonic instant (uptime clock): whole seconds and nanoseconds.
struct Instant {
  std::uint64_t secs = 0;
  std::uint32_t nanos = 0;
};

namespace msg {
struct ChordStart {};
struct ChordPreview {
  keys::KeyBuffer keys;
};
struct ChordFire {
  Instant released_at;
  config::Mods mods;
  keys::KeyBuffer keys;
};
struct SaveBegin {
  config::Mods mods;
};
struct SaveKeys {
  keys::KeyBuffer keys;
};
struct SaveCommit {
  keys::KeyBuffer keys;
};
struct SaveCancel {};
struct Ui {
  std::uint64_t kind = 0;  // a UiAction code
  std::string arg;
};
struct Unlock {
  std::string passphrase;  // wiped by the handler after use
};
struct Reload {};
struct RunFinished {
  runner::RunResult result;
};
struct TapStarted {
  std::optional<std::string> error;  // none when the tap runs
};
}  // namespace msg

// The variants in their fixed order (the index is the variant's number).
using WorkerMsg = std::variant<msg::ChordStart, msg::ChordPreview, msg::ChordFire, msg::SaveBegin,
                               msg::SaveKeys, msg::SaveCommit, msg::SaveCancel, msg::Ui, msg::Unlock,
                               msg::Reload, msg::RunFinished, msg::TapStarted>;

}  // namespace worker
