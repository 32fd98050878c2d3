#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "svg/SvgStyles.h"
#include "swf/FilterRecords.h"

namespace korvan {

// How far, in stage pixels, the surface filters can draw beyond what they filter (blurs and offsets).
double FilterReach(std::span<const Filter> filters);

// The primitives of an SVG filter that applies the surface filters of a placement in order, each to the
// result of the one before, as players do: in the user space of the document's root, where their blur
// sizes and distances are stage pixels whatever the placement's own transform. Shadow, glow and bevel
// colours go through color, the colour transform that applies to what is filtered. Empty when no filter
// changes anything (zero blurs, an identity matrix, zero strengths). The filter element around them is
// AppendFilterOpening's, over what is filtered grown by FilterReach.
// cost, when given, gets what the primitives ask of a renderer.
struct FilterCost {
  double perPixel = 0;    // estimated nanoseconds for each pixel of the filter's region (DrawingCost)
  size_t primitives = 0;  // results a renderer keeps, each a picture of the region, until the filter ends
};
std::string SurfaceFilterPrimitives(std::span<const Filter> filters, const ColorTransform& color,
                                    FilterCost* cost = nullptr);

}  // namespace korvan
