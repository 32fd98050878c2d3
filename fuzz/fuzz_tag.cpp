// One tag body: the first two input bytes choose the tag code in their low 10 bits (little-endian) and the
// movie's version in their top bits (0x8000: version 5, else 0x4000: version 10, else version 6); the rest
// is the body. It is read with that code's codec, written,
// and the written body read again: the two records must be equal.

#include <vector>

#include "fuzz/FuzzTargets.h"
#include "swf/SwfDocument.h"

namespace {

std::vector<uint8_t> MovieWith(uint16_t code, const uint8_t* body, size_t length, uint8_t version) {
  std::vector<uint8_t> movie = {'F', 'W', 'S', version, 0, 0, 0, 0, 0x00, 0x00, 0x0C, 0x01, 0x00};
  const bool longForm = length >= 63 || code == korvan::kDEFINESPRITE;
  const auto word = static_cast<uint16_t>((size_t{code} << 6) | (longForm ? 63u : length));
  movie.push_back(static_cast<uint8_t>(word));
  movie.push_back(static_cast<uint8_t>(word >> 8));
  if (longForm) {
    for (int shift = 0; shift < 32; shift += 8) movie.push_back(static_cast<uint8_t>(length >> shift));
  }
  movie.insert(movie.end(), body, body + length);
  movie.push_back(0);
  movie.push_back(0);
  const auto fileLength = static_cast<uint32_t>(movie.size());
  for (int k = 0; k < 4; ++k) movie[4 + static_cast<size_t>(k)] = static_cast<uint8_t>(fileLength >> (8 * k));
  return movie;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const auto code = static_cast<uint16_t>((data[0] | (data[1] << 8)) & 0x3FF);
  const uint8_t version = (data[1] & 0x80) != 0 ? 5 : ((data[1] & 0x40) != 0 ? 10 : 6);
  if (code == korvan::kEND) return 0;

  korvan::SwfDocument doc;
  KORVAN_FUZZ_CHECK(doc.LoadFromMemory(MovieWith(code, data + 2, size - 2, version), nullptr, nullptr) != 0);
  korvan::Tag& tag = *doc.tags.front();
  KORVAN_FUZZ_CHECK(tag.code == code ||
                    (code == korvan::kDEFINEBITSLOSSLESS && tag.code == korvan::kDEFINEBITSLOSSLESS2));

  std::vector<uint8_t> written;
  doc.WriteTag(tag, written);
  korvan::SwfDocument again;
  const size_t headerBytes = (written[0] & 63) == 63 ? 6 : 2;
  KORVAN_FUZZ_CHECK(again.LoadFromMemory(MovieWith(tag.code, written.data() + headerBytes,
                                                   written.size() - headerBytes, version),
                                         nullptr, nullptr) != 0);
  KORVAN_FUZZ_CHECK(korvan::SameTag(tag, *again.tags.front()));
  return 0;
}
