#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/BitBuffer.h"
#include "swf/Tag.h"

namespace korvan {

// Writes the code-and-length word (and, in the long form, the 32-bit length) and stores the word in
// rawHeader. The long form is used for bodies of 63 bytes or more and always for DEFINESPRITE.
// Returns 2 or 6.
size_t WriteTagHeader(Tag& tag, std::vector<uint8_t>& file);

// The end of every codec writer: the body now in output becomes the tag's length, then the header and
// the body go to the file. Returns the body length.
uint32_t FinishTag(Tag& tag, uint16_t code, const BitBuffer& output, std::vector<uint8_t>& file);

}  // namespace korvan
