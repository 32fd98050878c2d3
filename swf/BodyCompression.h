#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/LargeBuffer.h"

namespace korvan {

// How a movie's body is stored after its 8-byte file header: as it is ("FWS"), zlib-compressed ("CWS") or
// LZMA-compressed ("ZWS").
enum class Compression : uint8_t { kNone, kZlib, kLzma };

// 'C' zlib, 'Z' LZMA; any other first signature byte means the body is stored as it is.
Compression CompressionOfSignature(char first);
// 'F', 'C' or 'Z'.
char SignatureLetter(Compression compression);
// "none", "zlib" or "LZMA".
const char* CompressionName(Compression compression);

// A "ZWS" file holds after its 8-byte header a 4-byte compressed length, the 5 property bytes of the LZMA
// stream (its literal and position widths and its dictionary size) and the raw LZMA stream. The
// compressed length counts the stream without the property bytes.
constexpr size_t kLzmaHeaderBytes = 9;

// The most an LZMA stream of packedBytes bytes can decode to. An LZMA match codes at most 273 bytes with
// about 14 well-predicted binary decisions of some 0.02 bits each, so a byte of stream decodes to some
// 7,100 bytes at the very most; twice that leaves a margin. A header that claims more is lying.
size_t MaxLzmaDecodedFrom(size_t packedBytes);

enum class DecodeResult {
  kDecoded,
  kDamaged,         // the properties are invalid or the stream is corrupt
  kLengthMismatch,  // the stream ends before the stated length, or goes on after it
};

// Decodes the LZMA stream of a "ZWS" file (rest: the bytes after the 8-byte header) into exactly
// bodyLength bytes, which body is made to hold. The stream may end with an end marker or without one
// right after the last stated byte; its compressed length field is not needed and not checked. Memory
// beyond the body is bounded by the body's length: a larger dictionary than the body is never made.
DecodeResult DecodeLzmaBody(std::span<const uint8_t> rest, uint32_t bodyLength, LargeBuffer& body);

// The bytes that follow the 8-byte file header for a body stored with the given compression: the body
// itself, a zlib stream, or the "ZWS" layout above (stream with an end marker). False when the
// compressor fails (out of memory).
bool CompressBody(std::span<const uint8_t> body, Compression compression, std::vector<uint8_t>& out);

}  // namespace korvan
