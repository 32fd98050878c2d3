#pragma once

#include <string>
#include <vector>

#include "svg/SvgStyles.h"
#include "swf/FilterRecords.h"

namespace korvan {

// A rectangle in the user space of the document's root (stage pixels).
struct FilterArea {
  double x = 0, y = 0, width = 0, height = 0;
};

// How far, in stage pixels, the surface filters can draw beyond what they filter (blurs and offsets).
double FilterReach(const std::vector<Filter>& filters);

// Appends to out an SVG filter element, with the given id, that applies the surface filters of a placement
// in order, each to the result of the one before, as players do: in the user space of the document's root,
// where their blur sizes and distances are stage pixels whatever the placement's own transform. Shadow,
// glow and bevel colours go through color, the colour transform that applies to what is filtered. area is
// the filter region: what is filtered, grown by FilterReach. False, writing nothing, when no filter changes
// anything (zero blurs, an identity matrix, zero strengths).
bool AppendSurfaceFilter(std::string& out, const std::string& id, const std::vector<Filter>& filters,
                         const ColorTransform& color, const FilterArea& area);

}  // namespace korvan
