// Copying the front application's selection and pasting rich output, both through the
// application's own shortcuts (command-C, command-V) while the user's clipboard is kept: it comes
// back whenever the pasteboard still holds what was written for us, and never over a newer copy
// of the user's.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/output.h"
#include "core/result.h"
#include "daemon/msg/paste_snapshot.h"
#include "daemon/msg/paste_types.h"

namespace mac::worker {

inline constexpr const char* POST_FAILED = "could not post key events (post-event access missing?)";
inline constexpr const char* NO_FRONT_APP = "no application in front to paste into";
inline constexpr const char* ENDING = "quillmar is quitting";

// The selection as plain text; none when the copy did not change the pasteboard within 150 ms or
// left no plain text. An error when the command-C keys could not be posted.
qm::Result<std::optional<std::string>> copy_selection();

// The platform's side of a rich paste (rich_paste in keys/paste_offer.h): writes the offer over
// the user's clipboard (kept from the parked snapshot when nothing changed since it was parked),
// posts command-V and restores the clipboard after `delay_ms`; the offer's bytes are moved onto the
// pasteboard, not copied. Errors: no front application, the keys could not be posted (the
// clipboard is then restored at once).
qm::Result<void> paste_offer(std::vector<keys::TypedBytes> offer, int delay_ms,
                             std::optional<keys::ParkedSnapshot> parked);

// The PNG of an SVG (pasteboard::render_png), the last one rendered kept for an equal SVG text.
std::optional<std::string> cached_png(const std::string& svg);

// The front window's title holds "Excalidraw" (read within 100 ms).
bool excalidraw_in_front();

}  // namespace mac::worker
