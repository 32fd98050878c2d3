#pragma once

#include <string>
#include <vector>

#include "svg/SvgStyles.h"
#include "swf/FilterRecords.h"

namespace korvan {

// How far, in stage pixels, the surface filters can draw beyond what they filter (blurs and offsets).
double FilterReach(const std::vector<Filter>& filters);

// The primitives of an SVG filter that applies the surface filters of a placement in order, each to the
// result of the one before, as players do: in the user space of the document's root, where their blur
// sizes and distances are stage pixels whatever the placement's own transform. Shadow, glow and bevel
// colours go through color, the colour transform that applies to what is filtered. Empty when no filter
// changes anything (zero blurs, an identity matrix, zero strengths). The filter element around them is
// AppendFilterOpening's, over what is filtered grown by FilterReach.
std::string SurfaceFilterPrimitives(const std::vector<Filter>& filters, const ColorTransform& color);

}  // namespace korvan
