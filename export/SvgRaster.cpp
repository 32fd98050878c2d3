/*
 * Renders SVG text to pixels through a drawing module loaded at run time, and saves the result as
 * PNG. SvgDrawing holds one parsed document: Parse has to succeed before Draw can paint it into a
 * buffer that the caller owns. RenderSvgToPng runs the whole path: it looks for the module,
 * parses, picks a scale within the output limits, draws, converts the pixels, encodes and writes.
 */
#include "export/SvgRaster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "core/OutputLimits.h"
#include "core/SafeFile.h"
#include "export/RsvgModule.h"
#include "svg/SvgBitmaps.h"

namespace korvan {
namespace {

// The note in RenderSvgToPng spells this number out in its text, so both must change together.
constexpr double kMaxSide = 16384;

const RsvgModule* Drawing(std::string* problem) {
  std::string reason;
  const auto* module = static_cast<const RsvgModule*>(LoadModule(kRsvgModule, kRsvgInterface, &reason));
  if (module == nullptr && problem != nullptr) *problem = "the drawing module is missing (" + reason + ")";
  return module;
}

}  // namespace

// Returns the given scale, or a smaller one that keeps the picture within the pixel ceiling and
// the longest side; it never enlarges. Area grows with the square of the scale, hence the root:
// under a ceiling of 1,000,000 pixels, 4000 x 1000 at scale 1 gets 0.5 and becomes 2000 x 500.
double FittedPictureScale(double width, double height, double scale) {
  // Written as a negated test so that a NaN also ends here, and the divisions below never see a
  // zero side.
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

// Drawing fills the string only when the module cannot be loaded, so an empty result means that
// drawing is available.
std::string SvgDrawingProblem() {
  std::string problem;
  Drawing(&problem);
  return problem;
}

// Owns the parsed document and gives it back to the module that made it. The module pointer is
// only borrowed.
struct SvgDrawing::Handle {
  const RsvgModule* module = nullptr;
  void* document = nullptr;
  ~Handle() {
    if (document != nullptr) module->release(document);
  }
};

// Defined here, below Handle, because deleting a Handle needs its complete type.
SvgDrawing::SvgDrawing() = default;
SvgDrawing::~SvgDrawing() = default;

bool SvgDrawing::Parse(const std::string& svg, std::string* error) {
  // The earlier document goes first, so after a failed Parse the object is empty and Draw answers
  // "no document" instead of painting the old one.
  handle_.reset();
  width_ = height_ = 0;
  const RsvgModule* module = Drawing(error);
  if (module == nullptr) return false;
  void* document = module->parse(svg.data(), svg.size(), &width_, &height_, error);
  if (document == nullptr) return false;
  handle_ = std::make_unique<Handle>();
  handle_->module = module;
  handle_->document = document;
  return true;
}

bool SvgDrawing::Draw(double scale, uint8_t* pixels, int width, int height, int stride,
                      std::string* error) const {
  if (handle_ == nullptr) {
    if (error != nullptr) *error = "no document";
    return false;
  }
  return handle_->module->draw(handle_->document, width_ * scale, height_ * scale, pixels, width, height,
                               stride, error);
}

bool RenderSvgToPng(const std::string& svg, const std::filesystem::path& png, std::string* error,
                    std::string* note) {
  auto fail = [&](const std::string& why) {
    if (error != nullptr) *error = why;
    return false;
  };
  // Asked before parsing so that a missing module is reported as such, and not as a document that
  // does not parse.
  if (std::string problem = SvgDrawingProblem(); !problem.empty()) return fail(problem);
  SvgDrawing drawing;
  std::string reason;
  if (!drawing.Parse(svg, &reason)) return fail("the SVG document does not parse: " + reason);
  if (drawing.Width() <= 0 || drawing.Height() <= 0) return fail("the SVG document has no size");
  const double scale = FittedPictureScale(drawing.Width(), drawing.Height(), 1.0);
  // Rounding up keeps the partly covered last column and row, and the floor of 1 keeps a tiny
  // drawing from vanishing: 100.2 becomes 101, and 0.3 becomes 1.
  const double width = std::max(1.0, std::ceil(drawing.Width() * scale));
  const double height = std::max(1.0, std::ceil(drawing.Height() * scale));
  if (scale < 1.0 && note != nullptr) {
    *note = "the picture is drawn at " + std::to_string(static_cast<long>(width)) + " x " +
            std::to_string(static_cast<long>(height)) + " pixels, within the ceiling of " +
            std::to_string(CurrentOutputLimits().picturePixels) + " pixels and 16384 a side";
  }
  const int w = static_cast<int>(width);
  const int h = static_cast<int>(height);
  const int stride = w * 4;  // packed rows, as cairo lays out 32-bit pixels and the PNG encoder takes them
  std::vector<uint8_t> pixels;
  try {
    // Zero bytes are fully transparent pixels, so whatever the drawing leaves untouched stays
    // transparent.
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
      // The whole word is copied out before its bytes are overwritten, which is what makes the
      // conversion in place possible; memcpy also avoids reading the bytes through a pointer of
      // another type.
      std::memcpy(&argb, p, 4);
      const uint32_t a = argb >> 24;
      const uint32_t rgb[3] = {(argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF};
      for (int i = 0; i < 3; ++i) {
        // Adding half of alpha rounds to the nearest value: a channel of 64 at alpha 128 gives
        // (16320 + 64) / 128 = 128. Alpha 0 is handled apart to avoid dividing by zero, and the
        // minimum caps a channel larger than its alpha, which would otherwise wrap in the byte.
        p[i] = a == 0 ? 0 : static_cast<uint8_t>(std::min<uint32_t>(255, (rgb[i] * 255 + a / 2) / a));
      }
      p[3] = static_cast<uint8_t>(a);
    }
  }
  // An empty result is the encoder's sign of failure, so it is caught before a file is touched.
  const std::vector<uint8_t> bytes = EncodePng(static_cast<uint32_t>(w), static_cast<uint32_t>(h), pixels);
  if (bytes.empty()) return fail("the picture could not be encoded as PNG");
  if (!WriteWholeFile(png, bytes.data(), bytes.size(), OutputMode::kWholeThroughLink, &reason))
    return fail(reason);
  return true;
}

}  // namespace korvan
