/*
 * Checks a stream's codec id and size first, so that a refused stream does not load the video
 * module, then has the module open the decoder. Both public functions reach the module through
 * CodecModule.
 */
#include "swf/VideoDecoder.h"

#include "swf/VideoCodec.h"

namespace korvan {
namespace {

const VideoCodecModule* CodecModule(std::string* problem) {
  return static_cast<const VideoCodecModule*>(LoadModule(kVideoCodecModule, kVideoCodecInterface, problem));
}

}  // namespace

std::string VideoDecodingProblem() {
  std::string problem;
  if (CodecModule(&problem) != nullptr) return {};
  return "the video module is missing (" + problem + ")";
}

std::unique_ptr<VideoDecoder> OpenVideoDecoder(const VideoStreamFormat& format) {
  const bool known = format.codecId >= kSorensonH263 && format.codecId <= kScreenVideo2;
  if (!known || format.width == 0 || format.height == 0 ||
      static_cast<uint64_t>(format.width) * format.height > kMaxVideoPixels) {
    return nullptr;
  }
  const VideoCodecModule* module = CodecModule(nullptr);
  if (module == nullptr) return nullptr;
  // Takes ownership of the raw pointer; null from open becomes an empty result.
  return std::unique_ptr<VideoDecoder>(module->open(format));
}

}  // namespace korvan
