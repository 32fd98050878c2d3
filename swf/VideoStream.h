#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>

#include "swf/VideoDecoder.h"

namespace korvan {

class SwfDocument;
struct DefineVideoStreamTag;

// What a stream's DEFINEVIDEOSTREAM states about its pictures.
VideoStreamFormat FormatOf(const DefineVideoStreamTag& stream);

// The frames of one stream, wherever the movie holds them (its own list or a sprite's; of two frames with
// one number, the later), by frame number. Borrows the movie's bytes.
class VideoFrames {
 public:
  VideoFrames(const SwfDocument& doc, const DefineVideoStreamTag& stream);

  // How many frames the movie holds for the stream.
  size_t Count() const { return frames_.size(); }
  // The picture a video character shows when its placement's ratio is `ratio`: the stream's frame of that
  // number (counted modulo the frames the stream states), decoded from the nearest earlier key frame up to
  // it. A frame that is missing or does not decode leaves the picture before it shown; nothing when no frame
  // up to it decodes. Decoding stops, showing the picture reached, once it has spent pixelBudget (pixels of
  // frames decoded, which it counts down): a hostile movie may ask for many large frames.
  std::optional<VideoPicture> PictureAt(uint32_t ratio, uint64_t& pixelBudget) const;

 private:
  VideoStreamFormat format_;
  uint16_t numFrames_ = 0;
  std::map<uint32_t, std::span<const uint8_t>> frames_;
};

}  // namespace korvan
