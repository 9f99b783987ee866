/*
 * Sorts applications by exact, case-sensitive comparison with fixed identifiers, so one that is
 * not listed counts as an ordinary application.
 */
#include "desktop/app_behaviour.h"

#include <algorithm>
#include <array>

namespace desktop {

bool is_terminal_app(std::string_view bundle_id) {
  // The size is written out: an entry more without raising it does not compile, and a size too
  // large leaves empty entries.
  static constexpr std::array<std::string_view, 10> terminals = {
      "com.apple.Terminal",   "com.googlecode.iterm2", "com.mitchellh.ghostty", "com.github.wez.wezterm",
      "org.alacritty",        "io.alacritty",          "net.kovidgoyal.kitty",  "dev.warp.Warp-Stable",
      "co.zeit.hyper",        "com.microsoft.VSCode"};
  return std::find(terminals.begin(), terminals.end(), bundle_id) != terminals.end();
}

bool takes_one_unit_per_event(std::string_view bundle_id) {
  return bundle_id == "com.microsoft.Excel" || bundle_id == "dev.zed.Zed" || bundle_id == "dev.zed.Zed-Preview";
}

}  // namespace desktop
