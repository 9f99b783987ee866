// The desktop's side of the Doctor's fixes: a permission asked for with its settings pane, the
// system's `open` for a URL or a path, a file shown in the Finder. Which fix does what, in the
// app and on the command line, is daemon/doctor/fix.h.
#pragma once

#include <string>

namespace mac::doctor {

enum class Permission { Accessibility, InputMonitoring, ScreenRecording };

// Asks for the permission and opens its pane in the privacy settings.
void request_permission(Permission permission);

// Hands a URL or a path to the system's `open`, not waited for.
void open(const std::string& argument);

// Shows the file selected in its folder.
void reveal(const std::string& path);

}  // namespace mac::doctor
