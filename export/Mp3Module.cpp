// The MP3 module (Mp3Module.h): libmpg123.

#include "export/Mp3Module.h"

#include <mpg123.h>

#include <mutex>

namespace korvan {
namespace {

bool Decode(const uint8_t* frames, size_t size, size_t maxBytes, unsigned* rate, unsigned* channels,
            std::vector<uint8_t>* pcm, std::string* error) {
  // Runs the library's global setup once per process, and concurrent first calls wait for it to
  // finish.
  static std::once_flag started;
  std::call_once(started, [] { mpg123_init(); });
  int status = MPG123_OK;
  mpg123_handle* decoder = mpg123_new(nullptr, &status);
  if (decoder == nullptr) {
    *error = std::string("the MP3 decoder could not start: ") + mpg123_plain_strerror(status);
    return false;
  }
  mpg123_param(decoder, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
  // Clears the accepted output formats so that the loop below leaves signed 16-bit as the only
  // encoding, at every rate the library supports.
  mpg123_format_none(decoder);
  const long* rates = nullptr;
  size_t rateCount = 0;
  mpg123_rates(&rates, &rateCount);
  for (size_t i = 0; i < rateCount; ++i) {
    mpg123_format(decoder, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
  }
  mpg123_open_feed(decoder);
  // The whole input is fed at once, so when the decoder later asks for more data the stream is
  // used up and the loop ends.
  status = mpg123_feed(decoder, frames, size);
  std::vector<uint8_t> chunk(64 * 1024);
  bool formatKnown = false;
  while (status == MPG123_OK || status == MPG123_NEW_FORMAT) {
    size_t produced = 0;
    status = mpg123_read(decoder, chunk.data(), chunk.size(), &produced);
    if (status == MPG123_NEW_FORMAT) {
      long frameRate = 0;
      int frameChannels = 0;
      int encoding = 0;
      mpg123_getformat(decoder, &frameRate, &frameChannels, &encoding);
      // A stream whose frames change their rate or channels keeps the first ones.
      if (!formatKnown) {
        *rate = static_cast<unsigned>(frameRate);
        *channels = static_cast<unsigned>(frameChannels);
        formatKnown = true;
      }
    }
    pcm->insert(pcm->end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(produced));
    // Checked after the append, so pcm can pass the limit by up to one chunk: with maxBytes 100000
    // and pcm empty at first, two full chunks leave 131072 bytes.
    if (pcm->size() > maxBytes) break;
  }
  // The error text is read from the handle, so this must come before the delete.
  if (!formatKnown) *error = status == MPG123_ERR ? mpg123_strerror(decoder) : "it holds no MP3 frame";
  mpg123_delete(decoder);
  return formatKnown;
}

const Mp3Module kModule{ModuleHeader{kMp3Interface}, Decode};

}  // namespace
}  // namespace korvan

// C linkage keeps the symbol name unmangled, so it can be looked up by name.
extern "C" __attribute__((visibility("default"))) const void* korvan_mp3_entry() {
  return &korvan::kModule;
}
