#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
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

// How decoding a compressed body went. Whatever the outcome, the body holds the bytes that came out, at
// most the capacity asked for, and is released when none did.
enum class DecodeResult {
  kDecoded,      // the capacity is filled; the stream ends there, or lacks only its end marker or checksum
  kEndsEarly,    // the stream, or the file, ends before the capacity is filled
  kDamaged,      // the stream is corrupt after the bytes that came out (or its checksum does not match)
  kUndecodable,  // invalid properties, or the stream gives no byte before it ends or is found corrupt
  kTooLong,      // the stream goes on after the capacity is filled
};

// The most a zlib stream of packedBytes bytes can inflate to: deflate packs at most some 1032 bytes in one.
size_t MaxInflatedFrom(size_t packedBytes);

// Inflates the zlib stream of a "CWS" file (packed: the bytes after the 8-byte header) into at most capacity
// bytes. libdeflate does it in one pass; a stream it does not take whole goes through zlib, which gives
// every byte that comes out before the stream ends or is found corrupt.
DecodeResult DecodeZlibBody(std::span<const uint8_t> packed, uint32_t capacity, LargeBuffer& body);

// Decodes the LZMA stream of a "ZWS" file (rest: the bytes after the 8-byte header) into at most capacity
// bytes. The stream may end with an end marker or without one right after its last byte; its compressed
// length field is not needed and not checked. Memory beyond the body is bounded by the capacity: a larger
// dictionary than that is never made.
DecodeResult DecodeLzmaBody(std::span<const uint8_t> rest, uint32_t capacity, LargeBuffer& body);

// The bytes that follow the 8-byte file header for a body stored with the given compression: the body
// itself, a zlib stream, or the "ZWS" layout above (stream with an end marker). False when the
// compressor fails (out of memory).
bool CompressBody(std::span<const uint8_t> body, Compression compression, std::vector<uint8_t>& out);

// The compression libraries the document reads and writes bodies with, and their versions.
std::vector<std::pair<std::string, std::string>> CompressionLibraryVersions();

}  // namespace korvan
