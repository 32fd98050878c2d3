#pragma once

#include <cstdint>
#include <vector>

namespace korvan {

// A small movie of the project's own: a background colour, two shapes, a two-frame sprite placing one
// of them, a frame label, a script, and two frames. Built byte by byte from the file format, so it does
// not depend on the document's writer.
std::vector<uint8_t> BuildSampleMovie(bool compressed);

// Appends a tag as the file holds it: the short header, or the long one for bodies of 63 bytes or more
// (or when asked).
void AppendTagBytes(std::vector<uint8_t>& out, uint16_t code, const std::vector<uint8_t>& body,
                    bool longForm = false);

}  // namespace korvan
