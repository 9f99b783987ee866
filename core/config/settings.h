// The values of the configuration's settings, each with the word that selects it in the file; the
// first value of each enumeration is its default.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/config/escape_mode.h"
#include "core/template/segment.h"

namespace config {

// How output goes into the front application.
enum class InjectMode : std::uint8_t { Auto, Type, Paste };
// How much the overlay shows.
enum class Feedback : std::uint8_t { On, Minimal, Off };
// The `log:` setting: validated and kept.
enum class LogLevel : std::uint8_t { Info, Debug, Off };
// What separates several typed paths.
enum class MultiMode : std::uint8_t { Space, Newline };

// The settings of the built-in `action: clipboard_path`.
struct ClipPathSettings {
  std::string folder;           // "~" already replaced by the home folder
  template_::Segments name;     // the file-name template, variables substituted
  EscapeMode escape = EscapeMode::Auto;
  MultiMode multi = MultiMode::Space;
};

// The modifiers a chord is held with, in this order.
struct Mods {
  bool cmd = false;
  bool alt = false;
  bool ctrl = false;
  bool shift = false;
  bool operator==(const Mods&) const = default;
};

}  // namespace config
