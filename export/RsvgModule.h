#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/Module.h"

namespace korvan {

// The drawing module, korvan_svg_raster: librsvg behind SvgDrawing (SvgRaster.h), loaded on the first
// document drawn, so that a program starts without librsvg, cairo, pango and glib.
inline constexpr const char* kRsvgModule = "korvan_svg_raster";
inline constexpr unsigned kRsvgInterface = 1;

struct RsvgModule {
  ModuleHeader header{kRsvgInterface};
  // A parsed document, its own size in pixels (0 x 0 when it states none), or null with librsvg's reason.
  void* (*parse)(const char* svg, size_t size, double* width, double* height, std::string* error) = nullptr;
  // Draws a document into a viewport of width x height pixels at the origin of premultiplied ARGB32
  // pixels (cairo's layout) of w x h, rows stride bytes apart.
  bool (*draw)(void* document, double width, double height, uint8_t* pixels, int w, int h, int stride,
               std::string* error) = nullptr;
  void (*release)(void* document) = nullptr;
};

}  // namespace korvan
