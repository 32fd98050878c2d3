// Writes the ABC file of every DOABC and DOABC2 tag of the movies in a folder into another folder,
// MOVIE_N.abc, for the abc fuzz target to start from (scripts/fuzz.sh runs it on the shared corpus).
//   extract_abc MOVIE_FOLDER OUT_FOLDER

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "avm2/AbcCache.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: extract_abc MOVIE_FOLDER OUT_FOLDER\n");
    return 2;
  }
  const std::filesystem::path out = argv[2];
  std::filesystem::create_directories(out);
  size_t written = 0;
  for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
    if (!entry.is_regular_file() || entry.path().extension() != ".swf") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    korvan::SwfDocument doc;
    if (doc.LoadFromMemory(bytes, nullptr, nullptr) == 0) continue;
    size_t n = 0;
    for (const korvan::DoAbcTag* tag : korvan::DoAbcTagsOf(doc)) {
      const std::filesystem::path file =
          out / (entry.path().stem().string() + "_" + std::to_string(n++) + ".abc");
      std::ofstream(file, std::ios::binary)
          .write(reinterpret_cast<const char*>(tag->AbcData.data()),
                 static_cast<std::streamsize>(tag->AbcData.size()));
      ++written;
    }
  }
  std::printf("%zu ABC files\n", written);
  return 0;
}
