#include "daemon/main/onboarding.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "core/sys/replace.h"
#include "daemon/mac/desktop_session.h"
#include "daemon/doctor/window.h"
#include "daemon/config/paths.h"

namespace ui {

void onboard() {
  if (std::getenv("QUILLMAR_NO_ONBOARDING") != nullptr) return;
  // The per-user state folder exists by now: the single-instance lock keeps its pid file there.
  std::string marker = state::join_path(state::home_dir(), "Library/Application Support/quillmar/first-run-done");
  struct stat st {};
  bool seen = ::lstat(marker.c_str(), &st) == 0;
  if (seen && mac::app::access_granted()) return;
  // The marker is rewritten while a permission is missing; failing to write it changes nothing.
  (void)sys::replace_file(marker, "", {.new_mode = 0600});
  mac::doctor::open_window();
}

}  // namespace ui
