// What a rich paste puts on the pasteboard: the representations of a payload that the front
// application can use, in the order they are written, and how long the application gets to read
// them before the user's clipboard comes back.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/output.h"
#include "core/result.h"
#include "daemon/keys/app_class.h"
#include "daemon/msg/paste_types.h"

namespace keys {

inline constexpr const char* NOTHING_TO_PASTE = "nothing this app can paste (picture into a terminal?)";

// Renders SVG bytes to PNG bytes, none when it cannot.
using PngRenderer = std::function<std::optional<std::string>(const std::string& svg)>;

// The offer, in order: PNG (the payload's, else the SVG rendered), SVG, TSV, HTML, RTF for every
// class but Terminal, then plain text (the plain field, else the TSV) for every class. In a window
// of the drawing tool (`excalidraw_window`) a payload with drawing data offers only that, as plain
// text. `render` is asked only when there is SVG but no PNG.
std::vector<TypedBytes> build_offer(const output::RichPayload& payload, AppClass app_class, bool excalidraw_window,
                                    const PngRenderer& render);

// A picture takes the application longer to read: 1000 ms with PNG or SVG offered, else 200 ms.
int restore_delay_ms(const std::vector<TypedBytes>& offer);

}  // namespace keys

namespace mac::worker {

// Offers the payload in the representations the class can use, posts command-V and restores the
// clipboard after 200 ms (1 s with a picture). Errors: nothing to offer, no front application, the
// keys could not be posted (the clipboard is then restored at once). The offer is built here; the
// pasteboard's side is mac/selection.h's paste_offer.
qm::Result<void> rich_paste(const output::RichPayload& payload, keys::AppClass app_class);

}  // namespace mac::worker
