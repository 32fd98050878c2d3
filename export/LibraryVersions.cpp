#include "export/LibraryVersions.h"

#include <png.h>
#include <zlib.h>

#include <cstdio>

#include "swf/BodyCompression.h"

// jpeglib.h needs the size types declared before it.
#include <jpeglib.h>

#define KORVAN_TEXT_OF(x) #x
#define KORVAN_TEXT(x) KORVAN_TEXT_OF(x)

namespace korvan {

std::vector<std::pair<std::string, std::string>> ExportLibraryVersions() {
  std::vector<std::pair<std::string, std::string>> versions = CompressionLibraryVersions();
  versions.emplace_back("libpng", png_get_libpng_ver(nullptr));
#ifdef LIBJPEG_TURBO_VERSION
  versions.emplace_back("libjpeg-turbo", KORVAN_TEXT(LIBJPEG_TURBO_VERSION));
#else
  versions.emplace_back("libjpeg", std::to_string(JPEG_LIB_VERSION));
#endif
  // The libraries of the modules loaded on first use, as they were built against.
  versions.emplace_back("libmpg123", KORVAN_MPG123_VERSION);
  versions.emplace_back("librsvg", KORVAN_RSVG_VERSION);
  versions.emplace_back("cairo", KORVAN_CAIRO_VERSION);
  versions.emplace_back("FreeType", KORVAN_FREETYPE_VERSION);
  versions.emplace_back("fontconfig", KORVAN_FONTCONFIG_VERSION);
  return versions;
}

}  // namespace korvan
