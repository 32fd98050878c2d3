#include "svg/SvgVideo.h"

#include <algorithm>
#include <cmath>

#include "svg/SvgBitmaps.h"
#include "svg/SvgStyles.h"
#include "svg/SvgWriter.h"
#include "swf/SoundVideoTags.h"
#include "swf/SwfDocument.h"
#include "swf/VideoStream.h"

namespace korvan {

const VideoPictures::Decoded& VideoPictures::DecodedAt(SvgWriter& svg, const DefineVideoStreamTag& stream,
                                                       uint16_t ratio) {
  if (decoded_.stream == &stream && decoded_.ratio == ratio) return decoded_;
  decoded_ = Decoded{};
  decoded_.stream = &stream;
  decoded_.ratio = ratio;
  if (svg.document() != nullptr) {
    const VideoFrames frames(*svg.document(), stream);
    decoded_.framesHeld = frames.Count();
    decoded_.picture = frames.PictureAt(ratio, pixelBudget_);
    if (!decoded_.picture && frames.Count() > 0 && svg.videoProblem.empty())
      svg.videoProblem = VideoDecodingProblem();
  }
  return decoded_;
}

void VideoPictures::Draw(SvgWriter& svg, const DefineVideoStreamTag& stream, uint16_t ratio,
                         const Paint& paint) {
  const Decoded& decoded = DecodedAt(svg, stream, ratio);
  if (!decoded.picture) return;
  const VideoPicture& picture = *decoded.picture;
  std::string& out = svg.text();
  if (paint.silhouette) {
    out += "<rect width=\"" + std::to_string(stream.width) + "\" height=\"" + std::to_string(stream.height) +
           "\" style=\"fill: #FFFFFF;\"/>\n";
    return;
  }
  const bool smoothed = svg.document()->version >= 8 ? stream.smoothing != 0 : decoded.framesHeld == 1;
  // The picture's pixels to the stream's space in twips, and on to the pixels of the drawing.
  const Affine pixels{stream.width * 20.0 / picture.width, 0, 0, stream.height * 20.0 / picture.height, 0, 0};
  const Affine shown = paint.device.Of(pixels);
  // What is written: the image (its key among those written, its pixels), its size in the stream's space
  // (output units) and where it goes.
  std::string variant;
  std::vector<uint8_t> sampled;
  uint32_t imageWidth = picture.width;
  uint32_t imageHeight = picture.height;
  double width = stream.width;
  double height = stream.height;
  std::string transform;
  const auto axisAligned = [](const Affine& m) { return std::abs(m.b) < 1e-9 && std::abs(m.c) < 1e-9; };
  if (!smoothed && shown.Magnification() < 1 - 1e-6 && axisAligned(paint.device) && axisAligned(shown)) {
    // Unsmoothed and shown smaller, a player shows the picture's pixel under the centre of each pixel of the
    // drawing; viewers smooth every image they shrink, so the pixels sampled are written. A centre exactly on
    // the border of two picture pixels shows the earlier one, as the player's pictures at half size show.
    const Affine& d = paint.device;
    const double x0 = std::min(shown.tx, shown.tx + shown.a * picture.width);
    const double x1 = std::max(shown.tx, shown.tx + shown.a * picture.width);
    const double y0 = std::min(shown.ty, shown.ty + shown.d * picture.height);
    const double y1 = std::max(shown.ty, shown.ty + shown.d * picture.height);
    const double i0 = std::ceil(x0 - 0.5);
    const double j0 = std::ceil(y0 - 0.5);
    const double columns = std::ceil(x1 - 0.5) - i0;
    const double rows = std::ceil(y1 - 0.5) - j0;
    if (columns < 1 || rows < 1) return;  // no pixel's centre falls on it
    imageWidth = static_cast<uint32_t>(columns);
    imageHeight = static_cast<uint32_t>(rows);
    sampled.resize(static_cast<size_t>(imageWidth) * imageHeight * 4);
    std::vector<uint32_t> sourceColumn(imageWidth);
    for (uint32_t i = 0; i < imageWidth; ++i) {
      const double x = std::ceil((i0 + i + 0.5 - shown.tx) / shown.a) - 1;
      sourceColumn[i] = static_cast<uint32_t>(std::clamp(x, 0.0, picture.width - 1.0));
    }
    for (uint32_t j = 0; j < imageHeight; ++j) {
      const double y = std::ceil((j0 + j + 0.5 - shown.ty) / shown.d) - 1;
      const auto row = static_cast<size_t>(std::clamp(y, 0.0, picture.height - 1.0));
      for (uint32_t i = 0; i < imageWidth; ++i) {
        std::copy_n(picture.rgba.data() + (row * picture.width + sourceColumn[i]) * 4, 4,
                    sampled.data() + (static_cast<size_t>(j) * imageWidth + i) * 4);
      }
    }
    // Pixels of the drawing to output units of the stream's space (twips / 20).
    width = imageWidth / (20 * std::abs(d.a));
    height = imageHeight / (20 * std::abs(d.d));
    transform = " transform=\"matrix(";
    AppendFixed(transform, d.a < 0 ? -1 : 1, 0);
    transform += ",0,0,";
    AppendFixed(transform, d.d < 0 ? -1 : 1, 0);
    transform += ',';
    AppendFixed(transform, (i0 - d.tx) / (20 * d.a), 6);
    transform += ',';
    AppendFixed(transform, (j0 - d.ty) / (20 * d.d), 6);
    transform += ")\"";
    for (double v : {i0, j0, d.a, d.d, d.tx, d.ty, shown.a, shown.d, shown.tx, shown.ty}) {
      variant += std::to_string(v) + ',';
    }
  } else if (!smoothed) {
    // Shown magnified, each pixel is written as a square of pixels, as for bitmaps.
    const unsigned blocks = BlocksForMagnified(picture.width, picture.height, shown.Magnification());
    if (blocks > 1) {
      sampled = EnlargedPixels(picture.rgba, picture.width, picture.height, blocks);
      imageWidth *= blocks;
      imageHeight *= blocks;
      variant = "x" + std::to_string(blocks);
    }
    // Shown at its own size, the picture lies on the pixels of the drawing, as players sample it.
    const Affine placed = PixelAlignedBitmap(pixels, paint.device);
    if (placed.tx != 0 || placed.ty != 0) {
      transform = " transform=\"translate(";
      AppendTwips(transform, placed.tx);
      transform += ',';
      AppendTwips(transform, placed.ty);
      transform += ")\"";
    }
  }
  const auto key = std::make_tuple(&stream, ratio, variant);
  auto image = images_.find(key);
  if (image == images_.end()) {
    EncodedImage png;
    png.width = imageWidth;
    png.height = imageHeight;
    png.bytes = EncodePng(png.width, png.height, sampled.empty() ? picture.rgba : sampled);
    if (!svg.Fits(png.bytes.size() / 3 * 4 + 256)) return;
    std::string id = svg.NewId("video");
    out += "<defs><image id=\"" + id + "\" width=\"";
    AppendFixed(out, width, 4);
    out += "\" height=\"";
    AppendFixed(out, height, 4);
    out += "\" preserveAspectRatio=\"none\" xlink:href=\"" + DataUri(png) + "\"/></defs>\n";
    image = images_.emplace(key, std::move(id)).first;
  }
  const std::string effect = svg.ColorEffect(out, paint.color, -1, -1, width + 2, height + 2);
  out += "<use xlink:href=\"#" + image->second + "\"" + transform;
  if (!smoothed) out += " image-rendering=\"pixelated\"";
  out += effect + "/>\n";
}

}  // namespace korvan
