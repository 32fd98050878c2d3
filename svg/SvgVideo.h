#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>

#include "swf/VideoDecoder.h"

namespace korvan {

class SvgWriter;
struct DefineVideoStreamTag;
struct Paint;

// The pictures of embedded video streams in one SVG document: each frame shown is decoded once and written
// once, as an image definition holding a PNG data URI, and used wherever it is placed.
class VideoPictures {
 public:
  // Draws the frame a placement of the stream shows at ratio, stretched over the stream's width x height
  // pixels (20 twips each) from the origin of its own space, as players draw it: smoothed when the stream
  // asks for it (movies of version 8 and later) or, in older movies, when the movie holds a single frame of
  // it. Nothing when no frame up to it decodes.
  void Draw(SvgWriter& svg, const DefineVideoStreamTag& stream, uint16_t ratio, const Paint& paint);

 private:
  // The last picture decoded (one only: pictures may be large), for the next placement of the same frame.
  struct Decoded {
    const DefineVideoStreamTag* stream = nullptr;
    uint16_t ratio = 0;
    std::optional<VideoPicture> picture;
    size_t framesHeld = 0;
  };
  const Decoded& DecodedAt(SvgWriter& svg, const DefineVideoStreamTag& stream, uint16_t ratio);

  Decoded decoded_;
  // The pixels the document's pictures may still decode, all streams together: some minutes of a large
  // video, and a bound on what a hostile movie can ask for.
  uint64_t pixelBudget_ = uint64_t{1} << 31;
  // Image definitions written so far: stream, ratio and how the pixels were written, with their ids.
  std::map<std::tuple<const DefineVideoStreamTag*, uint16_t, std::string>, std::string> images_;
};

}  // namespace korvan
