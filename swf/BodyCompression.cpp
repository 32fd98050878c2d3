#include "swf/BodyCompression.h"

#include <libdeflate.h>
#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace korvan {
namespace {

constexpr size_t kLzmaPropertyBytes = 5;
constexpr size_t kMaxLzmaRatio = 14400;
// Deflate cannot pack more than about 1032 bytes into one.
constexpr size_t kMaxDeflateRatio = 1032;

// The level of zlib and LZMA compression on save: the smallest files both libraries make in reasonable time.
constexpr int kDeflateLevel = 9;
constexpr uint32_t kLzmaPreset = 6;

// A dictionary larger than the body never helps: no match reaches further back than the body's start.
uint32_t DictionaryFor(uint32_t stated, size_t bodyLength) {
  // The floor keeps a tiny body from asking for a dictionary smaller than the encoder accepts. A
  // stated 8 MiB becomes 100,000 for a 100,000-byte body, but 4096 for a 10-byte one.
  const size_t room = std::max<size_t>(bodyLength, LZMA_DICT_SIZE_MIN);
  return static_cast<uint32_t>(std::min<size_t>(stated, room));
}

// Ties lzma_end to scope, so each early return below releases the coder's memory. Copying is
// deleted because two copies would free the same internal state.
class LzmaStream {
 public:
  LzmaStream() = default;
  ~LzmaStream() { lzma_end(&stream); }
  LzmaStream(const LzmaStream&) = delete;
  LzmaStream& operator=(const LzmaStream&) = delete;
  lzma_stream stream = LZMA_STREAM_INIT;
};

bool CompressZlib(std::span<const uint8_t> body, std::vector<uint8_t>& out) {
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(kDeflateLevel);
  if (compressor == nullptr) return false;
  // Sized for the worst case, since libdeflate gives 0 instead of a partial result when the output
  // does not fit; the surplus is cut off afterwards.
  out.resize(libdeflate_zlib_compress_bound(compressor, body.size()));
  const size_t packed = libdeflate_zlib_compress(compressor, body.data(), body.size(), out.data(), out.size());
  libdeflate_free_compressor(compressor);
  out.resize(packed);
  return packed != 0;
}

bool CompressLzma(std::span<const uint8_t> body, std::vector<uint8_t>& out) {
  lzma_options_lzma options;
  if (lzma_lzma_preset(&options, kLzmaPreset)) return false;
  // Must come before the property bytes are encoded and the encoder is built, so that the file
  // states the dictionary size the stream was made with.
  options.dict_size = DictionaryFor(options.dict_size, body.size());
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  uint8_t properties[kLzmaPropertyBytes];
  if (lzma_properties_encode(filters, properties) != LZMA_OK) return false;
  LzmaStream coder;
  if (lzma_raw_encoder(&coder.stream, filters) != LZMA_OK) return false;

  // Bytes 0 to 3 stay zero until the packed length is known; the properties take bytes 4 to 8.
  out.assign(kLzmaHeaderBytes, 0);
  std::memcpy(out.data() + 4, properties, kLzmaPropertyBytes);
  // LZMA never grows data by more than a little: room for the body and a margin, grown if ever needed.
  out.resize(kLzmaHeaderBytes + body.size() + body.size() / 16 + 4096);
  lzma_stream& stream = coder.stream;
  stream.next_in = body.data();
  stream.avail_in = body.size();
  stream.next_out = out.data() + kLzmaHeaderBytes;
  stream.avail_out = out.size() - kLzmaHeaderBytes;
  for (;;) {
    const lzma_ret status = lzma_code(&stream, LZMA_FINISH);
    if (status == LZMA_STREAM_END) break;
    if (status != LZMA_OK) return false;
    // The resize may move the buffer, so next_out is set again from the new data pointer. A full
    // output means the old size is exactly where writing goes on.
    if (stream.avail_out == 0) {
      const size_t used = out.size();
      out.resize(used + used / 2);
      stream.next_out = out.data() + used;
      stream.avail_out = out.size() - used;
    }
  }
  const size_t packed = static_cast<size_t>(stream.total_out);
  out.resize(kLzmaHeaderBytes + packed);
  // Stored low byte first: 0x00012345 becomes 45 23 01 00. A length beyond 32 bits is held at
  // UINT32_MAX instead of wrapping round.
  const uint32_t packedLength = static_cast<uint32_t>(std::min<size_t>(packed, UINT32_MAX));
  for (int k = 0; k < 4; ++k) out[static_cast<size_t>(k)] = static_cast<uint8_t>(packedLength >> (8 * k));
  return true;
}

// The most compressed bytes worth reading for a body of capacity bytes: deflate never expands data by more
// than a few bytes per 16 KiB block, so anything beyond this bound is trailing junk.
size_t MaxPackedLength(uint32_t capacity) {
  return size_t{capacity} + capacity / 64 + 4096;
}

// Inflates a zlib stream, fed in pieces, into at most capacity bytes at body, and tells how far it came.
class BodyInflater {
 public:
  BodyInflater(uint32_t capacity, uint8_t* body) : capacity_(capacity) {
    if (inflateInit(&stream_) != Z_OK) {
      state_ = State::kFailed;
      return;
    }
    initialised_ = true;
    stream_.next_out = body;
    stream_.avail_out = capacity;
  }
  ~BodyInflater() {
    if (initialised_) inflateEnd(&stream_);
  }
  BodyInflater(const BodyInflater&) = delete;
  BodyInflater& operator=(const BodyInflater&) = delete;

  void Feed(std::span<const uint8_t> chunk) {
    stream_.next_in = const_cast<Bytef*>(chunk.data());
    stream_.avail_in = static_cast<uInt>(chunk.size());
    while (state_ == State::kRunning && stream_.avail_in > 0) {
      if (stream_.avail_out == 0) {
        // The capacity is filled but the stream goes on: one byte of room tells a stream that only has its
        // checksum left from one whose body is longer.
        if (stream_.total_out > capacity_) {
          state_ = State::kTooLong;
          break;
        }
        stream_.next_out = &probe_;
        stream_.avail_out = 1;
      }
      const uInt inBefore = stream_.avail_in;
      const uInt outBefore = stream_.avail_out;
      const int status = inflate(&stream_, Z_NO_FLUSH);
      if (status == Z_BUF_ERROR && stream_.avail_in == inBefore && stream_.avail_out == outBefore) {
        state_ = State::kFailed;  // zlib can make no progress with input and room both there
      } else if (status == Z_STREAM_END) {
        state_ = State::kEnded;
      } else if (status != Z_OK && status != Z_BUF_ERROR) {
        state_ = State::kFailed;
      } else if (stream_.total_out > capacity_) {
        state_ = State::kTooLong;
      }
    }
  }

  // The bytes of the body that came out (the probe byte is not one of them).
  size_t Decoded() const { return std::min<size_t>(stream_.total_out, capacity_); }

  DecodeResult Finish() const {
    if (stream_.total_out > capacity_) return DecodeResult::kTooLong;  // the probe byte came out
    switch (state_) {
      case State::kFailed:
        return Decoded() == 0 ? DecodeResult::kUndecodable : DecodeResult::kDamaged;
      case State::kTooLong:
        return DecodeResult::kTooLong;
      case State::kEnded:
      case State::kRunning:
        // A stream cut off after the capacity is filled lacks only its checksum.
        if (Decoded() == capacity_) return DecodeResult::kDecoded;
        return Decoded() == 0 ? DecodeResult::kUndecodable : DecodeResult::kEndsEarly;
    }
    return DecodeResult::kUndecodable;
  }

 private:
  enum class State { kRunning, kEnded, kFailed, kTooLong };
  uint32_t capacity_;
  z_stream stream_{};
  bool initialised_ = false;
  State state_ = State::kRunning;
  uint8_t probe_ = 0;
};

}  // namespace

Compression CompressionOfSignature(char first) {
  if (first == 'C') return Compression::kZlib;
  if (first == 'Z') return Compression::kLzma;
  return Compression::kNone;
}

char SignatureLetter(Compression compression) {
  switch (compression) {
    case Compression::kZlib:
      return 'C';
    case Compression::kLzma:
      return 'Z';
    case Compression::kNone:
      break;
  }
  // Reached for kNone. With no default label in the switch, a compiler can warn when an enumerator
  // is added and not handled.
  return 'F';
}

const char* CompressionName(Compression compression) {
  switch (compression) {
    case Compression::kZlib:
      return "zlib";
    case Compression::kLzma:
      return "LZMA";
    case Compression::kNone:
      break;
  }
  return "none";
}

// The added 4096 gives very short streams some room: 10 packed bytes allow 148,096.
size_t MaxLzmaDecodedFrom(size_t packedBytes) { return packedBytes * kMaxLzmaRatio + 4096; }

size_t MaxInflatedFrom(size_t packedBytes) {
  return packedBytes * kMaxDeflateRatio + 1024;
}

DecodeResult DecodeZlibBody(std::span<const uint8_t> packed, uint32_t capacity, LargeBuffer& body) {
  packed = packed.first(std::min(packed.size(), MaxPackedLength(capacity)));
  body.Allocate(capacity);
  if (libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor()) {
    size_t produced = 0;
    const libdeflate_result result = libdeflate_zlib_decompress_ex(decompressor, packed.data(), packed.size(),
                                                                   body.data(), capacity, nullptr, &produced);
    libdeflate_free_decompressor(decompressor);
    // A whole stream, its checksum checked: it filled the capacity or ended before.
    if (result == LIBDEFLATE_SUCCESS && produced == capacity) return DecodeResult::kDecoded;
    if (result == LIBDEFLATE_SUCCESS && produced > 0) {
      body.Shrink(produced);
      return DecodeResult::kEndsEarly;
    }
  }
  BodyInflater inflater(capacity, body.data());
  inflater.Feed(packed);
  const DecodeResult result = inflater.Finish();
  if (result == DecodeResult::kUndecodable || result == DecodeResult::kTooLong) {
    body.Release();
  } else {
    body.Shrink(inflater.Decoded());
  }
  return result;
}

DecodeResult DecodeLzmaBody(std::span<const uint8_t> rest, uint32_t capacity, LargeBuffer& body) {
  if (rest.size() < kLzmaHeaderBytes) return DecodeResult::kUndecodable;
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
  if (lzma_properties_decode(&filters[0], nullptr, rest.data() + 4, kLzmaPropertyBytes) != LZMA_OK) {
    return DecodeResult::kUndecodable;
  }
  auto* options = static_cast<lzma_options_lzma*>(filters[0].options);
  options->dict_size = DictionaryFor(options->dict_size, capacity);
  LzmaStream coder;
  const lzma_ret started = lzma_raw_decoder(&coder.stream, filters);
  std::free(options);  // the decoder keeps what it needs
  if (started != LZMA_OK) return DecodeResult::kUndecodable;

  body.Allocate(capacity);
  lzma_stream& stream = coder.stream;
  const std::span<const uint8_t> packed = rest.subspan(kLzmaHeaderBytes);
  stream.next_in = packed.data();
  stream.avail_in = packed.size();
  stream.next_out = body.data();
  stream.avail_out = capacity;
  lzma_ret status = LZMA_OK;
  while (status == LZMA_OK && stream.avail_out > 0) status = lzma_code(&stream, LZMA_FINISH);
  const size_t decoded = capacity - stream.avail_out;

  DecodeResult result = DecodeResult::kDecoded;
  if (status == LZMA_OK) {
    // The capacity is filled. The stream may end here, with or without its end marker; one byte of room
    // tells such a stream from one that goes on.
    uint8_t probe = 0;
    stream.next_out = &probe;
    stream.avail_out = 1;
    const lzma_ret after = lzma_code(&stream, LZMA_FINISH);
    if (stream.avail_out == 0) {
      result = DecodeResult::kTooLong;
    } else if (after != LZMA_STREAM_END && after != LZMA_BUF_ERROR) {
      result = DecodeResult::kDamaged;
    }
  } else if (status == LZMA_STREAM_END || status == LZMA_BUF_ERROR) {
    // The end marker came before the capacity was filled, or the data ran out.
    result = decoded == capacity ? DecodeResult::kDecoded : DecodeResult::kEndsEarly;
  } else {
    result = DecodeResult::kDamaged;
  }
  if (decoded == 0 && result != DecodeResult::kDecoded) result = DecodeResult::kUndecodable;
  if (result == DecodeResult::kUndecodable || result == DecodeResult::kTooLong) {
    body.Release();
  } else {
    body.Shrink(decoded);
  }
  return result;
}

// After false, out may hold a half-built result and should not be used.
bool CompressBody(std::span<const uint8_t> body, Compression compression, std::vector<uint8_t>& out) {
  switch (compression) {
    case Compression::kZlib:
      return CompressZlib(body, out);
    case Compression::kLzma:
      return CompressLzma(body, out);
    case Compression::kNone:
      break;
  }
  out.assign(body.begin(), body.end());
  return true;
}

std::vector<std::pair<std::string, std::string>> CompressionLibraryVersions() {
  return {
      {"zlib", zlibVersion()}, {"libdeflate", LIBDEFLATE_VERSION_STRING}, {"liblzma", lzma_version_string()}};
}

}  // namespace korvan
