#include "desktop/image.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cmath>

namespace desktop {

namespace {

cairo_status_t append_png(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::optional<std::string> render_svg_to_png(std::string_view svg) {
  GError* error = nullptr;
  RsvgHandle* handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &error);
  if (!handle) {
    if (error) g_error_free(error);
    return std::nullopt;
  }
  gdouble width = 0, height = 0;
  if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &width, &height) || width <= 0 || height <= 0 ||
      width > 16384 || height > 16384) {
    g_object_unref(handle);
    return std::nullopt;
  }
  auto w = static_cast<int>(std::ceil(width));
  auto h = static_cast<int>(std::ceil(height));
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(surface);
  RsvgRectangle viewport{0, 0, static_cast<double>(w), static_cast<double>(h)};
  bool ok = rsvg_handle_render_document(handle, cr, &viewport, &error);
  if (error) g_error_free(error);
  std::optional<std::string> png;
  if (ok) {
    std::string bytes;
    if (cairo_surface_write_to_png_stream(surface, append_png, &bytes) == CAIRO_STATUS_SUCCESS) png = std::move(bytes);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  g_object_unref(handle);
  return png;
}

}  // namespace desktop
