// korvan-cli: the program's operations from a terminal, for batch work and for tests.

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "actionscript/Decompiler.h"
#include "app/SampleMovie.h"
#include "swf/SwfDocument.h"
#include "swf/TagDump.h"

namespace {

using korvan::SwfDocument;

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

int Usage() {
  std::fputs(
      "usage: korvan-cli COMMAND ...\n"
      "  info MOVIE             load MOVIE (writing its logs) and print its header and tag count\n"
      "  save MOVIE OUT.swf     load MOVIE and save it uncompressed as OUT.swf\n"
      "  dump MOVIE             print every tag with its parsed fields as an indented tree\n"
      "  make-sample OUT.swf [--plain]\n"
      "                         write the project's small sample movie (compressed unless --plain)\n",
      stderr);
  return kExitUsage;
}

// Loads a movie the way the window does, telling the user what went wrong on stderr.
bool LoadMovie(SwfDocument& doc, const std::filesystem::path& moviePath) {
  doc.ownsTags = true;
  korvan::AttachDecompiler(doc);
  if (doc.Load(moviePath) == 0) {
    std::fprintf(stderr, "%s is not a valid Macromedia Flash file.\n", moviePath.filename().string().c_str());
    std::fprintf(stderr, "(%s)\n", korvan::DescribeLoadError(doc.loadError));
    return false;
  }
  if (!doc.logError.empty()) std::fprintf(stderr, "No log was written: %s\n", doc.logError.c_str());
  return true;
}

int Info(const std::filesystem::path& moviePath) {
  SwfDocument doc;
  if (!LoadMovie(doc, moviePath)) return kExitFailure;
  const korvan::Rect& r = doc.frameRect;
  std::printf("File: %s\n", moviePath.string().c_str());
  std::printf("Version: %u\n", doc.version);
  std::printf("Compression: %s\n", doc.IsCompressed() ? "zlib (CWS)" : "none (FWS)");
  std::printf("File length: %u bytes\n", doc.fileLength);
  std::printf("Frame rectangle: x %d to %d, y %d to %d twips (%.2f x %.2f pixels)\n", r.xMin, r.xMax, r.yMin,
              r.yMax, korvan::TwipsToPixels(r.xMax - r.xMin), korvan::TwipsToPixels(r.yMax - r.yMin));
  std::printf("Frame rate: %.2f frames per second\n", korvan::Fixed8ToDouble(doc.frameRate));
  std::printf("Frame count: %u (%u counted)\n", doc.frameCount, doc.framesRead);
  std::printf("Tags: %u\n", doc.tagCount());
  if (doc.logError.empty()) std::printf("Logs: %s\n", korvan::MovieFolderOf(moviePath).string().c_str());
  return kExitOk;
}

int Save(const std::filesystem::path& moviePath, const std::filesystem::path& outPath) {
  SwfDocument doc;
  if (!LoadMovie(doc, moviePath)) return kExitFailure;
  std::string error;
  if (!doc.Save(outPath, &error)) {
    std::fprintf(stderr, "Cannot save the movie: %s\n", error.c_str());
    return kExitFailure;
  }
  std::printf("Saved %u tags to %s\n", doc.tagCount(), outPath.string().c_str());
  return kExitOk;
}

int Dump(const std::filesystem::path& moviePath) {
  SwfDocument doc;
  if (!LoadMovie(doc, moviePath)) return kExitFailure;
  const std::string text = korvan::DumpDocument(doc);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return kExitOk;
}

int MakeSample(const std::filesystem::path& outPath, bool plain) {
  const std::vector<uint8_t> bytes = korvan::BuildSampleMovie(!plain);
  std::FILE* file = std::fopen(outPath.c_str(), "wb");
  if (file == nullptr) {
    std::fprintf(stderr, "Cannot create %s: %s\n", outPath.string().c_str(), std::strerror(errno));
    return kExitFailure;
  }
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  if (std::fclose(file) != 0 || !ok) {
    std::fprintf(stderr, "Cannot write %s\n", outPath.string().c_str());
    return kExitFailure;
  }
  std::printf("Wrote %s (%zu bytes)\n", outPath.string().c_str(), bytes.size());
  return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return Usage();
  const std::string& command = args[0];
  if (command == "info" && args.size() == 2) return Info(args[1]);
  if (command == "save" && args.size() == 3) return Save(args[1], args[2]);
  if (command == "dump" && args.size() == 2) return Dump(args[1]);
  if (command == "make-sample" && args.size() == 2) return MakeSample(args[1], false);
  if (command == "make-sample" && args.size() == 3 && args[2] == "--plain") return MakeSample(args[1], true);
  return Usage();
}
