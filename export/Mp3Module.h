#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Module.h"

namespace korvan {

// The MP3 module, korvan_mp3: libmpg123 behind the WAV export of MP3 sounds (SoundExport.h), loaded on the
// first MP3 sound decoded, so that a program starts without it.
inline constexpr const char* kMp3Module = "korvan_mp3";
inline constexpr unsigned kMp3Interface = 1;

struct Mp3Module {
  ModuleHeader header{kMp3Interface};
  // MP3 frames to signed 16-bit samples (channels interleaved) appended to pcm, at the rate and channels of
  // the first frame, stopping once pcm holds more than maxBytes. False, with the reason, when no frame
  // decodes.
  bool (*decode)(const uint8_t* frames, size_t size, size_t maxBytes, unsigned* rate, unsigned* channels,
                 std::vector<uint8_t>* pcm, std::string* error) = nullptr;
};

}  // namespace korvan
