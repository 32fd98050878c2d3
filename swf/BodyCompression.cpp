/*
 * Packs and unpacks what follows a movie's 8-byte file header, as plain bytes, zlib or raw LZMA.
 * CompressBody picks one path per method, and each path replaces the contents of out;
 * DecodeLzmaBody goes the other way for LZMA alone, filling a buffer of the stated length. Both
 * LZMA directions share the 9-byte prefix and the dictionary cap of DictionaryFor. No state is
 * kept between calls, so their order does not matter.
 */
#include "swf/BodyCompression.h"

#include <libdeflate.h>
#include <lzma.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace korvan {
namespace {

constexpr size_t kLzmaPropertyBytes = 5;
constexpr size_t kMaxLzmaRatio = 14400;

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

DecodeResult DecodeLzmaBody(std::span<const uint8_t> rest, uint32_t bodyLength, LargeBuffer& body) {
  if (rest.size() < kLzmaHeaderBytes) return DecodeResult::kDamaged;
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
  // With a null allocator the options are allocated with malloc, hence the plain free below, which
  // runs whether or not the decoder starts.
  if (lzma_properties_decode(&filters[0], nullptr, rest.data() + 4, kLzmaPropertyBytes) != LZMA_OK) {
    return DecodeResult::kDamaged;
  }
  auto* options = static_cast<lzma_options_lzma*>(filters[0].options);
  // The file can state a dictionary of nearly 4 GiB, so it is lowered before the decoder allocates
  // one.
  options->dict_size = DictionaryFor(options->dict_size, bodyLength);
  LzmaStream coder;
  const lzma_ret started = lzma_raw_decoder(&coder.stream, filters);
  std::free(options);  // the decoder keeps what it needs
  if (started != LZMA_OK) return DecodeResult::kDamaged;

  body.Allocate(bodyLength);
  lzma_stream& stream = coder.stream;
  const std::span<const uint8_t> packed = rest.subspan(kLzmaHeaderBytes);
  stream.next_in = packed.data();
  stream.avail_in = packed.size();
  stream.next_out = body.data();
  stream.avail_out = bodyLength;
  // Starting from LZMA_OK lets a stated length of 0 skip the loop and go straight to the probe.
  lzma_ret status = LZMA_OK;
  while (status == LZMA_OK && stream.avail_out > 0) status = lzma_code(&stream, LZMA_FINISH);

  DecodeResult result = DecodeResult::kDecoded;
  if (status == LZMA_STREAM_END) {
    // With 1000 bytes stated and 990 decoded, avail_out is still 10: the stream ended early.
    result = stream.avail_out == 0 ? DecodeResult::kDecoded : DecodeResult::kLengthMismatch;
  } else if (status == LZMA_OK) {
    // Every stated byte came out. The stream may end here, with or without its end marker; one byte of room
    // tells such a stream from one that goes on.
    uint8_t probe = 0;
    // The body is full by now, so output is pointed at a spare byte; anything landing there shows
    // that the stream is longer than stated.
    stream.next_out = &probe;
    stream.avail_out = 1;
    const lzma_ret after = lzma_code(&stream, LZMA_FINISH);
    if (stream.avail_out == 0) {
      result = DecodeResult::kLengthMismatch;
    } else if (after != LZMA_STREAM_END && after != LZMA_BUF_ERROR) {
      result = DecodeResult::kDamaged;
    }
  } else if (status == LZMA_BUF_ERROR) {
    result = DecodeResult::kLengthMismatch;  // the data ends before the stated length came out
  } else {
    result = DecodeResult::kDamaged;
  }
  // Drops a partly filled buffer, so the body is kept only together with kDecoded.
  if (result != DecodeResult::kDecoded) body.Release();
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

}  // namespace korvan
