#pragma once

#include <cstdint>
#include <vector>

namespace korvan {

// A small movie of the project's own: a background colour, two shapes, a two-frame sprite placing one
// of them, a frame label, a script, and two frames. Built byte by byte from the file format, so it does
// not depend on the document's writer.
std::vector<uint8_t> BuildSampleMovie(bool compressed);

}  // namespace korvan
