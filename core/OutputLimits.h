#pragma once

#include <cstdint>

namespace korvan {

// The ceilings every output keeps to, so that no movie, however small, makes a drawing, a picture or an
// export run away: a few hundred bytes of nested sprites can ask for billions of objects, and a few bytes
// of filters for hours of a renderer's time. Each is checked while the output is made, not afterwards;
// past one the output stays valid (a well-formed SVG document, a whole PNG file), what was left out is
// said once, and the command goes on with the rest. The largest drawing of the test corpus takes 4.4 MB
// of SVG text and its largest export 2.6 GB (587 frames of a 3.3 MB movie): far below them.
struct OutputLimits {
  // One SVG document: its text, its elements, and how deep its elements nest (renderers draw nested
  // groups by recursion: librsvg runs out of an 8 MB stack between 1,000 and 2,000 levels).
  uint64_t svgBytes = uint64_t{64} << 20;
  uint64_t svgElements = 250'000;
  uint32_t svgDepth = 256;
  // The work one SVG document asks of a renderer at its own size, estimated in nanoseconds of librsvg's
  // time on a current machine: fills over the pixels they cover, masks and filters over the picture, and
  // each filter primitive over the pixels of its region (see DrawingCost).
  double drawingWork = 8e9;
  // The pixels of one picture: a PNG file, a preview. A larger one is drawn at the largest scale that fits.
  uint64_t picturePixels = uint64_t{64} << 20;
  // One file, and the files of one export command together. Both grow with the movie's body beyond these
  // floors (by 16 and by 2,048 bytes for each byte of body), so that a large movie's own data always fits;
  // see For.
  uint64_t fileBytes = uint64_t{256} << 20;
  uint64_t exportBytes = uint64_t{512} << 20;

  // The ceilings for a movie whose uncompressed body holds bodyBytes.
  OutputLimits For(uint64_t bodyBytes) const;
};

// The ceilings in force: the defaults above, unless a test has lowered them.
const OutputLimits& CurrentOutputLimits();

// Puts other ceilings in force while it lives (tests reach them with small movies). Not for use while
// another thread makes an output.
class ScopedOutputLimits {
 public:
  explicit ScopedOutputLimits(const OutputLimits& limits);
  ~ScopedOutputLimits();
  ScopedOutputLimits(const ScopedOutputLimits&) = delete;
  ScopedOutputLimits& operator=(const ScopedOutputLimits&) = delete;

 private:
  OutputLimits previous_;
};

// Estimated nanoseconds of librsvg's time, by what is drawn, measured on this project's machines (a
// picture of one million pixels): the basis of OutputLimits::drawingWork.
namespace DrawingCost {
constexpr double kFillPerPixel = 0.3;          // a translucent fill or stroke, per pixel it covers
constexpr double kPicturePerPixel = 1.0;       // a bitmap or video picture, per pixel it covers
constexpr double kSamplePerPixel = 40.0;       // a bitmap sampled onto the picture and encoded, per pixel
constexpr double kMaskPerPixel = 8.0;          // a mask, per pixel of the whole picture
constexpr double kFilterPerPixel = 8.0;        // a filter element, per pixel of the whole picture
constexpr double kSimplePrimitive = 2.0;       // offset, composite, flood, merge: per pixel of the region
constexpr double kTransferPrimitive = 10.0;    // component transfer, colour matrix
constexpr double kGaussianPrimitive = 30.0;    // a Gaussian blur, whatever its deviation
constexpr double kConvolveBase = 20.0;         // a convolution, and per weight of its kernel:
constexpr double kConvolvePerWeight = 3.0;
}  // namespace DrawingCost

}  // namespace korvan
