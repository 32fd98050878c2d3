#include "export/SvgRaster.h"

#include <cairo.h>
#include <gio/gio.h>
#include <librsvg/rsvg.h>

#include <cmath>
#include <vector>

#include "core/SafeFile.h"

namespace korvan {
namespace {

constexpr double kMaxSide = 16384;

// Owners of the library objects, released in reverse order of making.
struct Resources {
  GInputStream* stream = nullptr;
  RsvgHandle* handle = nullptr;
  cairo_surface_t* surface = nullptr;
  cairo_t* cairo = nullptr;
  GError* gerror = nullptr;
  ~Resources() {
    if (cairo != nullptr) cairo_destroy(cairo);
    if (surface != nullptr) cairo_surface_destroy(surface);
    if (handle != nullptr) g_object_unref(handle);
    if (stream != nullptr) g_object_unref(stream);
    if (gerror != nullptr) g_error_free(gerror);
  }
  std::string Message(const char* what) const {
    return gerror != nullptr ? std::string(what) + ": " + gerror->message : std::string(what);
  }
};

}  // namespace

bool RenderSvgToPng(const std::string& svg, const std::filesystem::path& png, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error != nullptr) *error = why;
    return false;
  };
  Resources r;
  r.stream = g_memory_input_stream_new_from_data(svg.data(), static_cast<gssize>(svg.size()), nullptr);
  // Unlimited: a large shape's path data is longer than the parser's default limit for one attribute.
  r.handle = rsvg_handle_new_from_stream_sync(r.stream, nullptr, RSVG_HANDLE_FLAG_UNLIMITED, nullptr, &r.gerror);
  if (r.handle == nullptr) return fail(r.Message("the SVG document does not parse"));
  double width = 0;
  double height = 0;
  if (!rsvg_handle_get_intrinsic_size_in_pixels(r.handle, &width, &height)) return fail("the SVG document has no size");
  width = std::ceil(width);
  height = std::ceil(height);
  if (!(width >= 1 && height >= 1)) return fail("the picture is empty");
  if (width > kMaxSide || height > kMaxSide) return fail("the picture is larger than 16384 pixels a side");
  r.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width), static_cast<int>(height));
  if (cairo_surface_status(r.surface) != CAIRO_STATUS_SUCCESS) return fail("no memory for the picture");
  r.cairo = cairo_create(r.surface);
  const RsvgRectangle viewport{0, 0, width, height};
  if (!rsvg_handle_render_document(r.handle, r.cairo, &viewport, &r.gerror)) {
    return fail(r.Message("the SVG document could not be rendered"));
  }
  cairo_surface_flush(r.surface);
  // The file is written whole or not at all (a link at the path: its target, the file the user named).
  std::vector<uint8_t> bytes;
  auto append = [](void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::vector<uint8_t>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
  };
  if (cairo_surface_write_to_png_stream(r.surface, append, &bytes) != CAIRO_STATUS_SUCCESS) {
    return fail("the picture could not be encoded as PNG");
  }
  std::string reason;
  if (!WriteWholeFile(png, bytes.data(), bytes.size(), OutputMode::kWholeThroughLink, &reason)) return fail(reason);
  return true;
}

}  // namespace korvan
