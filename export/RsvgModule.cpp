// The drawing module (RsvgModule.h): librsvg and cairo.

#include "export/RsvgModule.h"

#include <cairo.h>
#include <gio/gio.h>
#include <librsvg/rsvg.h>

namespace korvan {
namespace {

// The handle returned carries one reference, which the caller gives back through Release.
void* Parse(const char* svg, size_t size, double* width, double* height, std::string* error) {
  *width = *height = 0;
  // The stream borrows the bytes, with no function to free them, so svg must stay valid until the
  // synchronous parse below returns.
  GInputStream* stream = g_memory_input_stream_new_from_data(svg, static_cast<gssize>(size), nullptr);
  GError* gerror = nullptr;
  // Unlimited: a large shape's path data is longer than the parser's default limit for one attribute.
  RsvgHandle* rsvg =
      rsvg_handle_new_from_stream_sync(stream, nullptr, RSVG_HANDLE_FLAG_UNLIMITED, nullptr, &gerror);
  g_object_unref(stream);
  if (rsvg == nullptr) {
    if (error != nullptr) *error = gerror != nullptr ? gerror->message : "unknown error";
    if (gerror != nullptr) g_error_free(gerror);
    return nullptr;
  }
  double w = 0;
  double h = 0;
  // A size counts only when both sides are positive; otherwise the caller sees the 0 x 0 set at
  // the start.
  if (rsvg_handle_get_intrinsic_size_in_pixels(rsvg, &w, &h) && w > 0 && h > 0) {
    *width = w;
    *height = h;
  }
  return rsvg;
}

bool Draw(void* document, double width, double height, uint8_t* pixels, int w, int h, int stride,
          std::string* error) {
  // Cairo draws straight into the caller's pixels and does not clear them first, so what they held
  // shows through where the document is transparent.
  cairo_surface_t* surface = cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, w, h, stride);
  cairo_t* cairo = cairo_create(surface);
  const RsvgRectangle viewport{0, 0, width, height};
  GError* gerror = nullptr;
  const bool drawn =
      rsvg_handle_render_document(static_cast<RsvgHandle*>(document), cairo, &viewport, &gerror);
  // Pending drawing must reach the pixels before the caller reads them.
  cairo_surface_flush(surface);
  cairo_destroy(cairo);
  cairo_surface_destroy(surface);
  if (!drawn) {
    if (error != nullptr) *error = gerror != nullptr ? gerror->message : "unknown error";
    if (gerror != nullptr) g_error_free(gerror);
  }
  return drawn;
}

void Release(void* document) {
  g_object_unref(document);
}

const RsvgModule kModule{ModuleHeader{kRsvgInterface}, Parse, Draw, Release};

}  // namespace
}  // namespace korvan

// C linkage keeps the symbol's name unmangled, so it can be looked up by that name.
extern "C" __attribute__((visibility("default"))) const void* korvan_svg_raster_entry() {
  return &korvan::kModule;
}
