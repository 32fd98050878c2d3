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

// Reads items until a zero byte at an aligned cursor, which is consumed. A list that meets the end of its
// tag first, or grows past capacity, stops there and marks the buffer, as a damaged body does.
template <class Items, class ReadOne>
void ReadZeroEndedList(BitBuffer& in, Items& items, size_t capacity, ReadOne readOne) {
  items.clear();
  for (;;) {
    in.AlignToByte();
    if (in.Remaining() == 0 || items.size() >= capacity) {
      in.MarkOverrun();
      return;
    }
    if (in.PeekBits(8) == 0) {
      in.ReadU8();
      return;
    }
    readOne(items.emplace_back());
    if (in.overrun()) return;
  }
}

}  // namespace korvan
