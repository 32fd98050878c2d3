// Export of every bitmap, sound and text of the shared corpus: the movies are loaded first (not timed),
// then each pass exports the image, sound and text kinds of all of them into a scratch folder. Reports the
// time of each pass and what was written, by file type, with every failure and note.
//
//   export_bench [CORPUS_FOLDER] [--keep]     (--keep leaves the files in the scratch folder)

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "export/ExportDispatch.h"
#include "swf/SwfDocument.h"

namespace {

// Times the export of images, sounds and texts from a folder of movies under two sets of options,
// each held in a Pass with its printed name. The movies are loaded once, up front, and shared by
// both passes, so only the export calls fall between the clock readings. Every loaded document has
// its path pointed into a scratch folder, which is emptied before each pass. Results are gathered
// per movie, then merged and summed up after the clock has stopped.
struct Pass {
  const char* name;
  korvan::ExportOptions options;
};

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path corpus = "../shared/corpus";
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--keep") == 0) {
      keep = true;
    } else {
      corpus = argv[i];
    }
  }
  if (!std::filesystem::is_directory(corpus)) {
    std::fprintf(stderr, "no corpus folder at %s\n", corpus.string().c_str());
    return 1;
  }
  // The process id in the name keeps runs going on at the same time out of each other's folder,
  // which matters because each run deletes its own.
  const std::filesystem::path scratch =
      std::filesystem::temp_directory_path() / ("korvan-export-bench-" + std::to_string(::getpid()));
  std::vector<std::filesystem::path> paths;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    if (entry.path().extension() == ".swf") paths.push_back(entry.path());
  }
  std::vector<std::unique_ptr<korvan::SwfDocument>> docs;
  for (const auto& path : paths) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto doc = std::make_unique<korvan::SwfDocument>();
    doc->ownsTags = true;
    // A movie that does not load is left out of the run without ending it; the source line shows
    // the difference, found against loaded.
    if (doc->LoadFromMemory(bytes, nullptr, nullptr) == 0) continue;
    // Exports go into a folder derived from the movie's path, so this moves the output to the
    // scratch folder and keeps the corpus clear of it.
    doc->path = scratch / path.filename();
    docs.push_back(std::move(doc));
  }
  std::printf("source: %s, %zu movies, %zu loaded\n", corpus.string().c_str(), paths.size(), docs.size());

  Pass passes[2] = {{"BMP images, stored sounds, UTF-16 texts", {}},
                    {"PNG images, WAV sounds, UTF-8 texts", {}}};
  // Both passes write texts as text files. The numbers are positions in the option lists of the
  // command-line tool: image 2 is PNG, sound 1 is WAV and encoding 1 is UTF-8.
  for (Pass& pass : passes) pass.options.texts = 1;
  passes[1].options.images = 2;
  passes[1].options.sounds = 1;
  passes[1].options.textEncoding = 1;
  for (const Pass& pass : passes) {
    // Done before the clock starts, so both passes write into an empty place and the deletion is
    // not timed. With --keep, only the files of the second pass are left at the end.
    std::filesystem::remove_all(scratch);
    std::vector<korvan::ExportReport> reports(docs.size());
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    for (size_t i = 0; i < docs.size(); ++i) {
      for (int kind : {korvan::kImageKind, korvan::kSoundKind, korvan::kTextKind}) {
        korvan::ExportAllOfKind(*docs[i], kind, &reports[i], pass.options);
      }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // One report, each line led by its movie.
    korvan::ExportReport report;
    for (size_t i = 0; i < docs.size(); ++i) {
      const std::string movie = docs[i]->path.stem().string() + ": ";
      report.written.insert(report.written.end(), reports[i].written.begin(), reports[i].written.end());
      for (const auto& failure : reports[i].failures) report.failures.push_back(movie + failure);
      for (const auto& note : reports[i].skipped) report.skipped.push_back(movie + note);
    }
    std::map<std::string, size_t> byType;
    uintmax_t bytes = 0;
    for (const auto& path : report.written) {
      ++byType[path.extension().string()];
      std::error_code ignored;
      bytes += std::filesystem::file_size(path, ignored);
    }
    std::printf("\n%s: %.3f s, %zu files, %.1f MB\n ", pass.name, seconds, report.written.size(),
                static_cast<double>(bytes) / 1e6);
    for (const auto& [type, n] : byType) std::printf(" %s %zu", type.c_str(), n);
    std::printf("\n  %zu failures, %zu notes\n", report.failures.size(), report.skipped.size());
    for (const auto& failure : report.failures) std::printf("  failure: %s\n", failure.c_str());
    for (const auto& note : report.skipped) std::printf("  note: %s\n", note.c_str());
  }
  if (!keep) std::filesystem::remove_all(scratch);
  return 0;
}
