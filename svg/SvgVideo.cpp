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
namespace {

// An unsmoothed picture shown magnified has each pixel written as a square of blocks x blocks pixels, so
// that a viewer's smoothing blurs only the squares' seams (as for bitmaps), within a file of 4 Mi pixels.
unsigned BlocksFor(const VideoPicture& picture, double magnification) {
  if (!(magnification >= 1.5)) return 1;
  constexpr double kMaxFilePixels = 4 << 20;
  const double room = std::sqrt(kMaxFilePixels / (static_cast<double>(picture.width) * picture.height));
  return static_cast<unsigned>(std::clamp(std::min(std::ceil(2 * magnification), std::floor(room)), 1.0, 32.0));
}

std::vector<uint8_t> Enlarged(const VideoPicture& picture, unsigned blocks) {
  const size_t width = static_cast<size_t>(picture.width) * blocks;
  std::vector<uint8_t> rgba(width * picture.height * blocks * 4);
  for (size_t y = 0; y < static_cast<size_t>(picture.height) * blocks; ++y) {
    const uint8_t* row = picture.rgba.data() + y / blocks * picture.width * 4;
    uint8_t* out = rgba.data() + y * width * 4;
    for (size_t x = 0; x < width; ++x) std::copy_n(row + x / blocks * 4, 4, out + x * 4);
  }
  return rgba;
}

}  // namespace

const VideoPictures::Decoded& VideoPictures::DecodedAt(SvgWriter& svg, const DefineVideoStreamTag& stream,
                                                      uint16_t ratio) {
  const auto key = std::make_pair(&stream, ratio);
  if (auto found = decoded_.find(key); found != decoded_.end()) return found->second;
  Decoded decoded;
  if (svg.document() != nullptr) {
    const VideoFrames frames(*svg.document(), stream);
    decoded.framesHeld = frames.Count();
    decoded.picture = frames.PictureAt(ratio);
  }
  return decoded_.emplace(key, std::move(decoded)).first->second;
}

void VideoPictures::Draw(SvgWriter& svg, const DefineVideoStreamTag& stream, uint16_t ratio, const Paint& paint) {
  const Decoded& decoded = DecodedAt(svg, stream, ratio);
  if (!decoded.picture) return;
  const VideoPicture& picture = *decoded.picture;
  std::string& out = svg.text();
  ++svg.drawnObjects;
  if (paint.silhouette) {
    out += "<rect width=\"" + std::to_string(stream.width) + "\" height=\"" + std::to_string(stream.height) +
           "\" style=\"fill: #FFFFFF;\"/>\n";
    return;
  }
  const bool smoothed = svg.document()->version >= 8 ? stream.smoothing != 0 : decoded.framesHeld == 1;
  // The picture's pixels to the stream's space in twips.
  const Affine pixels{stream.width * 20.0 / picture.width, 0, 0, stream.height * 20.0 / picture.height, 0, 0};
  const unsigned blocks = smoothed ? 1 : BlocksFor(picture, paint.device.Of(pixels).Magnification());
  const auto key = std::make_tuple(&stream, ratio, blocks);
  auto image = images_.find(key);
  if (image == images_.end()) {
    EncodedImage png;
    png.width = picture.width * blocks;
    png.height = picture.height * blocks;
    png.bytes = EncodePng(png.width, png.height, blocks > 1 ? Enlarged(picture, blocks) : picture.rgba);
    std::string id = svg.NewId("video");
    out += "<defs><image id=\"" + id + "\" width=\"" + std::to_string(stream.width) + "\" height=\"" +
           std::to_string(stream.height) + "\" preserveAspectRatio=\"none\" xlink:href=\"" + DataUri(png) +
           "\"/></defs>\n";
    image = images_.emplace(key, std::move(id)).first;
  }
  std::string effect;
  if (paint.color.IsOpacityOnly() && !paint.color.IsIdentity()) {
    effect = " opacity=\"";
    AppendFixed(effect, std::min(1.0, paint.color.mult[3]), 4);
    effect += "\"";
  } else if (!paint.color.IsIdentity()) {
    const std::string filter = svg.NewId("color_transform");
    AppendColorTransformFilter(out, paint.color, filter, -1, -1, stream.width + 2.0, stream.height + 2.0);
    effect = " filter=\"url(#" + filter + ")\"";
  }
  out += "<use xlink:href=\"#" + image->second + "\"";
  // Unsmoothed and shown at its own size, the picture lies on the pixels of the drawing, as players sample it.
  if (!smoothed) {
    const Affine placed = PixelAlignedBitmap(pixels, paint.device);
    if (placed.tx != 0 || placed.ty != 0) {
      out += " transform=\"translate(";
      AppendTwips(out, placed.tx);
      out += ',';
      AppendTwips(out, placed.ty);
      out += ")\"";
    }
    out += " image-rendering=\"pixelated\"";
  }
  out += effect + "/>\n";
}

}  // namespace korvan
