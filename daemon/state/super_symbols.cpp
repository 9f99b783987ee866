/*
 * Parses the super setting and appends one symbol per modifier present; ctrl with cmd gives "⌃⌘",
 * no modifiers an empty string.
 */
#include "daemon/state/super_symbols.h"

#include "core/config/build.h"

namespace state {

std::string super_symbols(const config::Config& config) {
  config::Mods m = config::parse_super(config.super);
  std::string out;
  if (m.ctrl) out += "\u2303";
  if (m.alt) out += "\u2325";
  if (m.shift) out += "\u21e7";
  if (m.cmd) out += "\u2318";
  return out;
}

}  // namespace state
