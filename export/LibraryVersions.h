#pragma once

#include <string>
#include <utility>
#include <vector>

namespace korvan {

// The libraries a load and an export use (compression, fonts, images, sounds) with their versions, as
// name and version pairs: what `korvan-cli --version` lists.
std::vector<std::pair<std::string, std::string>> ExportLibraryVersions();

}  // namespace korvan
