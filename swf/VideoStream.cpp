#include "swf/VideoStream.h"

#include <algorithm>
#include <memory>

#include "swf/DisplayListTags.h"
#include "swf/SoundVideoTags.h"
#include "swf/SwfDocument.h"

namespace korvan {
namespace {

// Sprites hold no sprites in a well-formed movie; a hostile one may nest its lists this deep at most.
constexpr int kMaxListDepth = 8;

void CollectFrames(const TagList& tags, uint16_t streamId,
                   std::map<uint32_t, std::span<const uint8_t>>& frames, int depth) {
  for (const TagPtr& tag : tags) {
    if (const auto* frame = dynamic_cast<const VideoFrameTag*>(tag.get())) {
      if (frame->streamId == streamId) frames[frame->frameNum] = frame->data.span();
    } else if (const auto* sprite = dynamic_cast<const DefineSpriteTag*>(tag.get())) {
      if (depth < kMaxListDepth) CollectFrames(sprite->spriteTags, streamId, frames, depth + 1);
    }
  }
}

}  // namespace

VideoStreamFormat FormatOf(const DefineVideoStreamTag& stream) {
  VideoStreamFormat format;
  format.codecId = stream.codecId;
  format.width = stream.width;
  format.height = stream.height;
  // The flags byte holds 4 reserved bits, a 3-bit deblocking mode and the smoothing bit; the record keeps the
  // mode's high bit as the lowest of its reserved bits.
  format.deblocking = static_cast<uint8_t>((stream.videoReserved & 1u) << 2 | (stream.deblocking & 3u));
  return format;
}

VideoFrames::VideoFrames(const SwfDocument& doc, const DefineVideoStreamTag& stream)
    : format_(FormatOf(stream)), numFrames_(stream.numFrames) {
  CollectFrames(doc.tags, stream.characterId, frames_, 0);
}

std::optional<VideoPicture> VideoFrames::PictureAt(uint32_t ratio, uint64_t& pixelBudget) const {
  std::unique_ptr<VideoDecoder> decoder = OpenVideoDecoder(format_);
  if (decoder == nullptr) return std::nullopt;
  const uint32_t target = numFrames_ > 0 ? ratio % numFrames_ : 0;
  // Decoding starts at the nearest key frame at or before the target; the stream's first frame when none is.
  uint32_t start = 0;
  for (auto it = frames_.upper_bound(target); it != frames_.begin();) {
    --it;
    if (IsVideoKeyFrame(format_, it->second)) {
      start = it->first;
      break;
    }
  }
  for (auto it = frames_.lower_bound(start); it != frames_.end() && it->first <= target && pixelBudget > 0;
       ++it) {
    const uint64_t before = decoder->DecodedPixels();
    decoder->Decode(it->second);
    pixelBudget -= std::min(pixelBudget, decoder->DecodedPixels() - before);
  }
  return decoder->Picture();
}

}  // namespace korvan
