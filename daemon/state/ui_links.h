// What the desktop's menu, overlay panel and dialogs read of the State and ask of the daemon,
// handed to them (mac::ui::link_daemon) when the State is made.
#pragma once

namespace state {

// Links the painters and dialogs to the State; only the first call has an effect.
void link_desktop_ui();

}  // namespace state
