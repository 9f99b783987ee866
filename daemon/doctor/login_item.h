// Start at login as the Doctor and the `autostart` command speak of it: the four states of the
// main application's login item with their texts, and how a status the system cannot place is
// read from where the executable runs. Asking the system lives in daemon/mac/login_item.h.
#pragma once

#include <string_view>

#include "core/result.h"

namespace doctor {

enum class LoginItemStatus { Off, On, WaitingApproval, Unavailable };

// "off", "on", "registered, waiting for approval …" or "unavailable (run from quillmar.app)".
const char* login_item_text(LoginItemStatus status);

// True when the text is "app" in any ASCII case.
bool is_app_extension(std::string_view text);

// The service's status number: 0 off, 1 on, 2 waiting for approval. Any other number means the
// system does not know the application: it can still be registered (Off) when the executable runs
// from inside an application bundle (…/X.app/Contents/MacOS/exe), else it is Unavailable.
LoginItemStatus status_from_service(long code, std::string_view executable_path);

// The main application's status as the system's login-item service gives it; the service's error
// text on failure.
qm::Result<LoginItemStatus> login_item_status();

}  // namespace doctor
