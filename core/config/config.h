// Config: the result of one configuration load — the settings, the variables as written, the
// user's chords (disabled ones kept) and the built-in shape chords for the keys left free, the
// warnings and the files read. Immutable once built and shared by snapshot. Secrets are not part
// of it: whether the vault is open is the daemon's state, handed to evaluation per chord.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/config/chord.h"
#include "core/config/key_map.h"
#include "core/config/settings.h"

namespace config {

struct Config {
  ClipPathSettings clipboard_path;
  std::optional<std::vector<std::string>> super;  // trimmed, lower-cased; none: "auto" or missing
  char32_t save_key = U'=';
  InjectMode inject = InjectMode::Auto;
  Feedback feedback = Feedback::On;
  LogLevel log = LogLevel::Info;
  std::vector<std::string> order;  // the user's chords' keys in load order; its size is the chord count
  std::vector<std::string> warnings;
  std::vector<std::string> files;
  std::vector<std::string> config_files;  // the main file and its includes: files commands may append to
  std::vector<std::pair<std::string, std::string>> vars;  // as written
  KeyMap<Chord> chords;
  KeyMap<Chord> builtins;  // keys no user chord uses
};

// The user's chord with these keys, else the built-in one, else null.
const Chord* find_chord(const Config& config, const std::string& keys);

}  // namespace config
