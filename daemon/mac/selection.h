// Copying the front application's selection and pasting rich output, both through the
// application's own shortcuts (command-C, command-V) while the user's clipboard is kept: it comes
// back whenever the pasteboard still holds what was written for us, and never over a newer copy
// of the user's.
#pragma once

#include <optional>
#include <string>

#include "core/output.h"
#include "core/result.h"
#include "daemon/msg/app_class.h"

namespace mac::worker {

inline constexpr const char* POST_FAILED = "could not post key events (post-event access missing?)";
inline constexpr const char* NO_FRONT_APP = "no application in front to paste into";
inline constexpr const char* ENDING = "quillmar is quitting";

// The selection as plain text; none when the copy did not change the pasteboard within 150 ms or
// left no plain text. An error when the command-C keys could not be posted.
qm::Result<std::optional<std::string>> copy_selection();

// Offers the payload in the representations the class can use, posts command-V and restores the
// clipboard after 200 ms (1 s with a picture). Errors: nothing to offer, no front application, the
// keys could not be posted (the clipboard is then restored at once).
qm::Result<void> rich_paste(const output::RichPayload& payload, keys::AppClass app_class);

}  // namespace mac::worker
