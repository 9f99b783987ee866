/*
 * Turns SVG or TIFF bytes held in memory into PNG bytes, through library functions looked up at
 * run time. Both converters first fetch one shared table of function pointers, which the first
 * call fills, and give none when it is incomplete. They then decode, encode into a string and
 * release what they took on each way out. Failures give none without a reason, since the
 * libraries' error texts are freed unread.
 */
#include "desktop/image.h"

#include <cairo.h>
#include <dlfcn.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <librsvg/rsvg.h>

#include <cmath>

namespace desktop {

namespace {

// The SVG and bitmap stack (librsvg with cairo, gdk-pixbuf and GLib beneath it) is most of a
// process's start-up memory and relocation work, and the command-line tool never draws: it is
// opened on the first image and kept for the life of the process.
struct ImageLibrary {
  // decltype takes the signature from the header without using the function, so these fields add
  // no link-time need for the library.
  decltype(&::rsvg_handle_new_from_data) new_from_data = nullptr;
  decltype(&::rsvg_handle_get_intrinsic_size_in_pixels) intrinsic_size = nullptr;
  decltype(&::rsvg_handle_render_document) render_document = nullptr;
  decltype(&::cairo_image_surface_create) surface_create = nullptr;
  decltype(&::cairo_create) context_create = nullptr;
  decltype(&::cairo_surface_write_to_png_stream) write_png = nullptr;
  decltype(&::cairo_destroy) context_destroy = nullptr;
  decltype(&::cairo_surface_destroy) surface_destroy = nullptr;
  decltype(&::gdk_pixbuf_loader_new_with_type) loader_new = nullptr;
  decltype(&::gdk_pixbuf_loader_write) loader_write = nullptr;
  decltype(&::gdk_pixbuf_loader_close) loader_close = nullptr;
  decltype(&::gdk_pixbuf_loader_get_pixbuf) loader_pixbuf = nullptr;
  decltype(&::gdk_pixbuf_save_to_buffer) save_to_buffer = nullptr;
  decltype(&::g_object_unref) object_unref = nullptr;
  decltype(&::g_error_free) error_free = nullptr;
  decltype(&::g_free) free = nullptr;
  // True only when every pointer above was found; until it is checked, none of them may be called.
  bool ok = false;
};

// F is deduced from the field passed in, so each symbol is cast to the signature its field
// declares.
template <typename F>
bool find(void* handle, const char* name, F& into) {
  into = reinterpret_cast<F>(::dlsym(handle, name));
  return into != nullptr;
}

ImageLibrary open_image_library() {
  ImageLibrary lib;
  // The library's dependencies (cairo, gdk-pixbuf, GObject, GLib) come with it and dlsym on its
  // handle searches them too.
  void* handle = ::dlopen("librsvg-2.so.2", RTLD_NOW | RTLD_LOCAL);
  if (!handle) return lib;
  // The chain stops at the first missing symbol, leaving the later fields null and ok false.
  lib.ok = find(handle, "rsvg_handle_new_from_data", lib.new_from_data) &&
           find(handle, "rsvg_handle_get_intrinsic_size_in_pixels", lib.intrinsic_size) &&
           find(handle, "rsvg_handle_render_document", lib.render_document) &&
           find(handle, "cairo_image_surface_create", lib.surface_create) &&
           find(handle, "cairo_create", lib.context_create) &&
           find(handle, "cairo_surface_write_to_png_stream", lib.write_png) &&
           find(handle, "cairo_destroy", lib.context_destroy) &&
           find(handle, "cairo_surface_destroy", lib.surface_destroy) &&
           find(handle, "gdk_pixbuf_loader_new_with_type", lib.loader_new) &&
           find(handle, "gdk_pixbuf_loader_write", lib.loader_write) &&
           find(handle, "gdk_pixbuf_loader_close", lib.loader_close) &&
           find(handle, "gdk_pixbuf_loader_get_pixbuf", lib.loader_pixbuf) &&
           find(handle, "gdk_pixbuf_save_to_buffer", lib.save_to_buffer) &&
           find(handle, "g_object_unref", lib.object_unref) && find(handle, "g_error_free", lib.error_free) &&
           find(handle, "g_free", lib.free);
  return lib;
}

// Never destroyed: the library stays open until the process ends.
const ImageLibrary& image_library() {
  // Initialised once even when threads race here. A failed opening is kept as well, so later calls
  // give none without trying again.
  static const ImageLibrary* lib = new ImageLibrary(open_image_library());
  return *lib;
}

// cairo hands over the PNG in pieces, so each call appends to the string behind closure.
cairo_status_t append_png(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::optional<std::string> render_svg_to_png(std::string_view svg) {
  const ImageLibrary& lib = image_library();
  if (!lib.ok) return std::nullopt;
  GError* error = nullptr;
  RsvgHandle* handle = lib.new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &error);
  if (!handle) {
    if (error) lib.error_free(error);
    return std::nullopt;
  }
  gdouble width = 0, height = 0;
  // Checked before anything is allocated: at 4 bytes a pixel, the largest size let through, 16384
  // by 16384, already takes 1 GiB.
  if (!lib.intrinsic_size(handle, &width, &height) || width <= 0 || height <= 0 || width > 16384 ||
      height > 16384) {
    lib.object_unref(handle);
    return std::nullopt;
  }
  // Rounding up keeps a fractional edge and never gives 0: 10.2 becomes 11 and 0.3 becomes 1.
  auto w = static_cast<int>(std::ceil(width));
  auto h = static_cast<int>(std::ceil(height));
  // cairo gives an error object rather than null when it can't allocate, so a failure here shows
  // up as a bad status later, at the latest when the PNG is written.
  cairo_surface_t* surface = lib.surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = lib.context_create(surface);
  RsvgRectangle viewport{0, 0, static_cast<double>(w), static_cast<double>(h)};
  bool ok = lib.render_document(handle, cr, &viewport, &error);
  if (error) lib.error_free(error);
  std::optional<std::string> png;
  if (ok) {
    std::string bytes;
    // bytes may hold part of an image when writing fails, so it is moved out only on success.
    if (lib.write_png(surface, append_png, &bytes) == CAIRO_STATUS_SUCCESS) png = std::move(bytes);
  }
  lib.context_destroy(cr);
  lib.surface_destroy(surface);
  lib.object_unref(handle);
  return png;
}

std::optional<std::string> tiff_to_png(std::string_view tiff) {
  const ImageLibrary& lib = image_library();
  if (!lib.ok) return std::nullopt;
  GError* error = nullptr;
  GdkPixbufLoader* loader = lib.loader_new("tiff", &error);
  if (!loader) {
    if (error) lib.error_free(error);
    return std::nullopt;
  }
  bool ok = lib.loader_write(loader, reinterpret_cast<const guchar*>(tiff.data()), tiff.size(), &error);
  // Close stands first in the && so that it runs even after a failed write, as a loader must be
  // closed before its last reference goes. After such a failure error may be set already, and GLib
  // wants an empty one, hence the null.
  ok = lib.loader_close(loader, ok ? &error : nullptr) && ok;
  if (error) lib.error_free(error);
  // The pointer was just freed perhaps; cleared, it can serve the save below and isn't freed
  // twice.
  error = nullptr;
  std::optional<std::string> png;
  GdkPixbuf* pixbuf = ok ? lib.loader_pixbuf(loader) : nullptr;  // owned by the loader
  gchar* buffer = nullptr;
  gsize size = 0;
  // The null after &error ends the list of option names and values, here empty.
  if (pixbuf && lib.save_to_buffer(pixbuf, &buffer, &size, "png", &error, nullptr)) {
    // Copied by size, because PNG data contains zero bytes; the buffer is GLib's and goes back
    // through g_free.
    png = std::string(buffer, size);
    lib.free(buffer);
  }
  if (error) lib.error_free(error);
  // This may free the pixbuf too, so it has to come after the save.
  lib.object_unref(loader);
  return png;
}

}  // namespace desktop
