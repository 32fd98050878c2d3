#include "export/SvgRaster.h"

#include <cairo.h>
#include <gio/gio.h>
#include <librsvg/rsvg.h>

#include <cmath>
#include <new>
#include <vector>

#include "core/SafeFile.h"

namespace korvan {
namespace {

constexpr double kMaxSide = 16384;

}  // namespace

struct SvgDrawing::Handle {
  RsvgHandle* rsvg = nullptr;
  ~Handle() {
    if (rsvg != nullptr) g_object_unref(rsvg);
  }
};

SvgDrawing::SvgDrawing() = default;
SvgDrawing::~SvgDrawing() = default;

bool SvgDrawing::Parse(const std::string& svg, std::string* error) {
  handle_.reset();
  width_ = height_ = 0;
  GInputStream* stream =
      g_memory_input_stream_new_from_data(svg.data(), static_cast<gssize>(svg.size()), nullptr);
  GError* gerror = nullptr;
  // Unlimited: a large shape's path data is longer than the parser's default limit for one attribute.
  RsvgHandle* rsvg = rsvg_handle_new_from_stream_sync(stream, nullptr, RSVG_HANDLE_FLAG_UNLIMITED, nullptr, &gerror);
  g_object_unref(stream);
  if (rsvg == nullptr) {
    if (error != nullptr) *error = gerror != nullptr ? gerror->message : "unknown error";
    if (gerror != nullptr) g_error_free(gerror);
    return false;
  }
  handle_ = std::make_unique<Handle>();
  handle_->rsvg = rsvg;
  double width = 0;
  double height = 0;
  if (rsvg_handle_get_intrinsic_size_in_pixels(rsvg, &width, &height) && width > 0 && height > 0) {
    width_ = width;
    height_ = height;
  }
  return true;
}

bool SvgDrawing::Draw(double scale, uint8_t* pixels, int width, int height, int stride, std::string* error) const {
  auto fail = [&](const std::string& why) {
    if (error != nullptr) *error = why;
    return false;
  };
  if (handle_ == nullptr) return fail("no document");
  cairo_surface_t* surface = cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, width, height, stride);
  cairo_t* cairo = cairo_create(surface);
  const RsvgRectangle viewport{0, 0, width_ * scale, height_ * scale};
  GError* gerror = nullptr;
  const bool drawn = rsvg_handle_render_document(handle_->rsvg, cairo, &viewport, &gerror);
  cairo_surface_flush(surface);
  cairo_destroy(cairo);
  cairo_surface_destroy(surface);
  if (!drawn) {
    const std::string why = gerror != nullptr ? gerror->message : "unknown error";
    if (gerror != nullptr) g_error_free(gerror);
    return fail(why);
  }
  return true;
}

bool RenderSvgToPng(const std::string& svg, const std::filesystem::path& png, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error != nullptr) *error = why;
    return false;
  };
  SvgDrawing drawing;
  std::string reason;
  if (!drawing.Parse(svg, &reason)) return fail("the SVG document does not parse: " + reason);
  if (drawing.Width() <= 0 || drawing.Height() <= 0) return fail("the SVG document has no size");
  const double width = std::ceil(drawing.Width());
  const double height = std::ceil(drawing.Height());
  if (!(width >= 1 && height >= 1)) return fail("the picture is empty");
  if (width > kMaxSide || height > kMaxSide) return fail("the picture is larger than 16384 pixels a side");
  const int w = static_cast<int>(width);
  const int h = static_cast<int>(height);
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, w);
  std::vector<uint8_t> pixels;
  try {
    pixels.assign(static_cast<size_t>(stride) * static_cast<size_t>(h), 0);
  } catch (const std::bad_alloc&) {
    return fail("no memory for the picture");
  }
  if (!drawing.Draw(1.0, pixels.data(), w, h, stride, &reason)) {
    return fail("the SVG document could not be rendered: " + reason);
  }
  // The file is written whole or not at all (a link at the path: its target, the file the user named).
  std::vector<uint8_t> bytes;
  auto append = [](void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::vector<uint8_t>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
  };
  cairo_surface_t* surface = cairo_image_surface_create_for_data(pixels.data(), CAIRO_FORMAT_ARGB32, w, h, stride);
  const cairo_status_t status = cairo_surface_write_to_png_stream(surface, append, &bytes);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) return fail("the picture could not be encoded as PNG");
  if (!WriteWholeFile(png, bytes.data(), bytes.size(), OutputMode::kWholeThroughLink, &reason)) return fail(reason);
  return true;
}

}  // namespace korvan
