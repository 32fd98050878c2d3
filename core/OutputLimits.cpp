/*
 * Keeps one process-wide set of output ceilings, which For scales to a movie.
 */
#include "core/OutputLimits.h"

#include <algorithm>

namespace korvan {
namespace {

OutputLimits gLimits;

}  // namespace

OutputLimits OutputLimits::For(uint64_t bodyBytes) const {
  OutputLimits limits = *this;
  // With the defaults, a 100 MiB body gives fileBytes 1,600 MiB and exportBytes its 64 GiB cap.
  limits.fileBytes = std::max(fileBytes, std::min<uint64_t>(bodyBytes * 16, uint64_t{4} << 30));
  limits.exportBytes = std::max(exportBytes, std::min<uint64_t>(bodyBytes * 2048, uint64_t{64} << 30));
  return limits;
}

const OutputLimits& CurrentOutputLimits() { return gLimits; }

ScopedOutputLimits::ScopedOutputLimits(const OutputLimits& limits) : previous_(gLimits) { gLimits = limits; }

// Nested scopes must end in reverse order.
ScopedOutputLimits::~ScopedOutputLimits() { gLimits = previous_; }

}  // namespace korvan
