#include "export/SvgRaster.h"

#include <cairo.h>
#include <gio/gio.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "core/OutputLimits.h"
#include "core/SafeFile.h"
#include "svg/SvgBitmaps.h"

namespace korvan {
namespace {

constexpr double kMaxSide = 16384;

}  // namespace

double FittedPictureScale(double width, double height, double scale) {
  if (!(width > 0 && height > 0 && scale > 0)) return scale;
  const double pixels = static_cast<double>(CurrentOutputLimits().picturePixels);
  double fitted = scale;
  if (width * scale * height * scale > pixels) fitted = std::sqrt(pixels / (width * height));
  fitted = std::min({fitted, kMaxSide / width, kMaxSide / height});
  // Rounded up to whole pixels, the picture must still fit.
  while (fitted < scale && (std::ceil(width * fitted) * std::ceil(height * fitted) > pixels ||
                            std::ceil(width * fitted) > kMaxSide || std::ceil(height * fitted) > kMaxSide)) {
    fitted *= 0.999;
  }
  return fitted;
}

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

bool RenderSvgToPng(const std::string& svg, const std::filesystem::path& png, std::string* error,
                    std::string* note) {
  auto fail = [&](const std::string& why) {
    if (error != nullptr) *error = why;
    return false;
  };
  SvgDrawing drawing;
  std::string reason;
  if (!drawing.Parse(svg, &reason)) return fail("the SVG document does not parse: " + reason);
  if (drawing.Width() <= 0 || drawing.Height() <= 0) return fail("the SVG document has no size");
  const double scale = FittedPictureScale(drawing.Width(), drawing.Height(), 1.0);
  const double width = std::max(1.0, std::ceil(drawing.Width() * scale));
  const double height = std::max(1.0, std::ceil(drawing.Height() * scale));
  if (scale < 1.0 && note != nullptr) {
    *note = "the picture is drawn at " + std::to_string(static_cast<long>(width)) + " x " +
            std::to_string(static_cast<long>(height)) + " pixels, within the ceiling of " +
            std::to_string(CurrentOutputLimits().picturePixels) + " pixels and 16384 a side";
  }
  const int w = static_cast<int>(width);
  const int h = static_cast<int>(height);
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, w);
  std::vector<uint8_t> pixels;
  try {
    pixels.assign(static_cast<size_t>(stride) * static_cast<size_t>(h), 0);
  } catch (const std::bad_alloc&) {
    return fail("no memory for the picture");
  }
  if (!drawing.Draw(scale, pixels.data(), w, h, stride, &reason)) {
    return fail("the SVG document could not be rendered: " + reason);
  }
  // Cairo's premultiplied native-endian words to straight RGBA, in place (both are four bytes a pixel), for
  // the project's PNG encoder: a faster compression level than cairo's own writer, and no alpha channel
  // when every pixel is opaque.
  for (int y = 0; y < h; ++y) {
    uint8_t* row = pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(stride);
    for (int x = 0; x < w; ++x) {
      uint8_t* p = row + static_cast<size_t>(x) * 4;
      uint32_t argb = 0;
      std::memcpy(&argb, p, 4);
      const uint32_t a = argb >> 24;
      const uint32_t rgb[3] = {(argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF};
      for (int i = 0; i < 3; ++i) {
        p[i] = a == 0 ? 0 : static_cast<uint8_t>(std::min<uint32_t>(255, (rgb[i] * 255 + a / 2) / a));
      }
      p[3] = static_cast<uint8_t>(a);
    }
  }
  // The encoder takes packed rows.
  const size_t rowBytes = static_cast<size_t>(w) * 4;
  if (static_cast<size_t>(stride) != rowBytes) {
    for (int y = 1; y < h; ++y) {
      std::memmove(pixels.data() + static_cast<size_t>(y) * rowBytes,
                   pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(stride), rowBytes);
    }
  }
  const std::vector<uint8_t> bytes = EncodePng(static_cast<uint32_t>(w), static_cast<uint32_t>(h), pixels);
  if (bytes.empty()) return fail("the picture could not be encoded as PNG");
  if (!WriteWholeFile(png, bytes.data(), bytes.size(), OutputMode::kWholeThroughLink, &reason)) return fail(reason);
  return true;
}

std::vector<std::pair<std::string, std::string>> RasterLibraryVersions() {
  return {{"librsvg", std::to_string(rsvg_major_version) + "." + std::to_string(rsvg_minor_version) + "." +
                          std::to_string(rsvg_micro_version)},
          {"cairo", cairo_version_string()}};
}

}  // namespace korvan
