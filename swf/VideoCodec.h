#pragma once

#include "core/Module.h"
#include "swf/VideoDecoder.h"

namespace korvan {

// The video module, korvan_video_codec: the decoders of libavcodec behind VideoDecoder. Only
// OpenVideoDecoder loads it (on the first video drawn), so that the program starts without libavcodec and
// the libraries it pulls in.
inline constexpr const char* kVideoCodecModule = "korvan_video_codec";
inline constexpr unsigned kVideoCodecInterface = 1;

struct VideoCodecModule {
  ModuleHeader header{kVideoCodecInterface};
  // A decoder for a format OpenVideoDecoder accepts (a known codec within kMaxVideoPixels), or null when
  // the library cannot open one. The caller owns it.
  VideoDecoder* (*open)(const VideoStreamFormat& format) = nullptr;
};

}  // namespace korvan
