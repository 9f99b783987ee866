// Image rendering the platform's image classes would do: SVG text to PNG bytes at the image's own
// size, with librsvg and cairo.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace desktop {

// PNG bytes of the SVG, or none when it cannot be rendered.
std::optional<std::string> render_svg_to_png(std::string_view svg);

}  // namespace desktop
