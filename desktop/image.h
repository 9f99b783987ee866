// Image rendering the platform's image classes would do: SVG text to PNG bytes at the image's own
// size, with librsvg and cairo, and TIFF to PNG with gdk-pixbuf.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace desktop {

// PNG bytes of the SVG, or none when it cannot be rendered.
std::optional<std::string> render_svg_to_png(std::string_view svg);

// PNG bytes of a TIFF image (what a bitmap image representation makes of the pasteboard's TIFF
// data), or none when it cannot be decoded.
std::optional<std::string> tiff_to_png(std::string_view tiff);

}  // namespace desktop
