#pragma once

#include <filesystem>
#include <string>

namespace korvan {

// Renders an SVG document with librsvg into a PNG file of the document's width and height (rounded up to
// whole pixels), on a transparent ground. False, with error set, when the document does not parse, is
// empty or larger than 16384 pixels a side, or the file cannot be written.
bool RenderSvgToPng(const std::string& svg, const std::filesystem::path& png, std::string* error);

}  // namespace korvan
