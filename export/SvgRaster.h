#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace korvan {

// An SVG document parsed by librsvg, ready to be drawn at any scale. Every picture the program makes of
// an SVG document (PNG files, the window's previews) is drawn through this one class.
class SvgDrawing {
 public:
  SvgDrawing();
  ~SvgDrawing();
  SvgDrawing(const SvgDrawing&) = delete;
  SvgDrawing& operator=(const SvgDrawing&) = delete;

  // False, with error set to librsvg's reason, when the document does not parse (or SvgDrawingProblem's
  // when nothing can be drawn).
  bool Parse(const std::string& svg, std::string* error);
  // The document's own size in pixels; 0 x 0 when it states none.
  double Width() const { return width_; }
  double Height() const { return height_; }

  // Draws the document at scale times its own size into premultiplied ARGB32 pixels (native-endian
  // 0xAARRGGBB words: cairo's layout, and Qt's Format_ARGB32_Premultiplied) that the caller owns and has
  // cleared. False, with error set, when librsvg cannot draw it.
  bool Draw(double scale, uint8_t* pixels, int width, int height, int stride, std::string* error) const;

 private:
  struct Handle;
  std::unique_ptr<Handle> handle_;
  double width_ = 0;
  double height_ = 0;
};

// Why no SVG document can be drawn in this run ("the drawing module is missing (REASON)"); empty when the
// drawing module is there. Loads the module when it is not loaded yet.
std::string SvgDrawingProblem();

// The scale at which a picture of width x height pixels (times scale) keeps within the ceiling of a
// picture's pixels (OutputLimits::picturePixels) and 16384 pixels a side: scale itself when it does.
double FittedPictureScale(double width, double height, double scale);

// Renders an SVG document into a PNG file of the document's width and height (rounded up to whole
// pixels), on a transparent ground; a document larger than a picture may be (FittedPictureScale) is drawn
// smaller, and note then says so. False, with error set, when the document does not parse or has no size,
// or the file cannot be written.
bool RenderSvgToPng(const std::string& svg, const std::filesystem::path& png, std::string* error,
                    std::string* note = nullptr);

}  // namespace korvan
