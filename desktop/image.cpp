#include "desktop/image.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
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

std::optional<std::string> tiff_to_png(std::string_view tiff) {
  GError* error = nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("tiff", &error);
  if (!loader) {
    if (error) g_error_free(error);
    return std::nullopt;
  }
  bool ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(tiff.data()), tiff.size(), &error);
  ok = gdk_pixbuf_loader_close(loader, ok ? &error : nullptr) && ok;
  if (error) g_error_free(error);
  error = nullptr;
  std::optional<std::string> png;
  GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;  // owned by the loader
  gchar* buffer = nullptr;
  gsize size = 0;
  if (pixbuf && gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", &error, nullptr)) {
    png = std::string(buffer, size);
    g_free(buffer);
  }
  if (error) g_error_free(error);
  g_object_unref(loader);
  return png;
}

}  // namespace desktop
