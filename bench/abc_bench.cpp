// ABC throughput: every ABC file of the shared corpus (DOABC and DOABC2 tags) read into records until a
// second has passed, then every method body disassembled and every file printed as declarations until a
// second has passed. Reports bytes of ABC per second read, bytes of code per second disassembled, and first
// what the corpus holds: movies with ABC, ABC files, classes, methods, bodies, instructions, and every
// damaged part with its reason.
//
//   abc_bench [CORPUS_FOLDER]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "avm2/AbcCache.h"
#include "avm2/AbcCode.h"
#include "avm2/AbcDeclarations.h"
#include "avm2/AbcDisassembly.h"

namespace {

// Counts the processor time of all the process's threads together, so time spent waiting for a
// busy machine stays out. Only the difference between two calls is of use.
double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The document is held by pointer, so its address stays the same when the vector grows and moves
// its elements. The tags are looked up in that document and passed along with it to AbcFileOf, so
// the two must stay together.
struct Movie {
  std::string name;
  std::unique_ptr<korvan::SwfDocument> doc;
  std::vector<const korvan::DoAbcTag*> tags;
};

}  // namespace

// Loads everything first, then makes one untimed pass for the totals, then runs three timed loops.
// The loops' rates are computed from abcBytes, codeBytes and instructions of that pass, so it has
// to come first.
int main(int argc, char** argv) {
  const std::filesystem::path corpus = argc > 1 ? argv[1] : "../shared/corpus";
  if (!std::filesystem::is_directory(corpus)) {
    std::fprintf(stderr, "no corpus at %s\n", corpus.string().c_str());
    return 1;
  }
  std::vector<std::filesystem::path> paths;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    // Subfolders are not entered, and the extension must match in case: "a.SWF" is passed over.
    if (entry.is_regular_file() && entry.path().extension() == ".swf") paths.push_back(entry.path());
  }
  // Directory order is unspecified; sorting makes the order of work, and the choice between equals
  // below, repeatable.
  std::sort(paths.begin(), paths.end());
  std::vector<Movie> movies;
  for (const auto& path : paths) {
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses round the first iterator are needed: without them the line would
    // declare a function.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto doc = std::make_unique<korvan::SwfDocument>();
    if (doc->LoadFromMemory(bytes, nullptr, nullptr) == 0) continue;
    std::vector<const korvan::DoAbcTag*> tags = korvan::DoAbcTagsOf(*doc);
    if (tags.empty()) continue;
    movies.push_back({path.filename().string(), std::move(doc), std::move(tags)});
  }

  size_t files = 0, abcBytes = 0, classes = 0, methods = 0, bodies = 0, codeBytes = 0, instructions = 0;
  size_t damagedFiles = 0, damagedCode = 0, nonMinimal = 0, roundTrips = 0, definitions = 0;
  std::map<std::string, size_t> reasons;
  std::string largestName;
  size_t largestClasses = 0;
  for (const Movie& movie : movies) {
    size_t movieClasses = 0;
    for (const korvan::DoAbcTag* tag : movie.tags) {
      ++files;
      abcBytes += tag->AbcData.size();
      const korvan::AbcFile& file = korvan::AbcFileOf(*movie.doc, *tag);
      classes += file.instances.size();
      movieClasses += file.instances.size();
      methods += file.methods.size();
      bodies += file.bodies.size();
      definitions += korvan::ListAbcDefinitions(file).size();
      nonMinimal += file.nonMinimal;
      // Counts a file only if writing its records again gives exactly the tag's bytes.
      if (korvan::WriteAbcFile(file) == tag->AbcData) ++roundTrips;
      if (file.damageCount > 0) {
        ++damagedFiles;
        for (const korvan::AbcDamage& damage : file.damage) {
          // A file adds one to damagedFiles but one here for each listed damage, so these counts
          // can sum to more than the damaged files.
          ++reasons[std::string(korvan::AbcPartName(damage.part)) + ": " +
                    korvan::AbcDamageKindName(damage.kind)];
        }
      }
      for (const korvan::AbcMethodBody& body : file.bodies) {
        codeBytes += body.code.size();
        const korvan::AbcCode code = korvan::DecodeCode(body.code.span());
        // Instructions decoded from a damaged body count too.
        instructions += code.instructions.size();
        if (code.damage != korvan::AbcCodeDamage::kNone) ++damagedCode;
      }
    }
    // On a tie the first movie in path order stays; if there are no classes at all, the name stays
    // empty.
    if (movieClasses > largestClasses) {
      largestClasses = movieClasses;
      largestName = movie.name;
    }
  }
  std::printf(
      "movies with ABC %zu, ABC files %zu (%zu bytes), classes %zu, definitions %zu, methods %zu, "
      "bodies %zu (%zu bytes of code, %zu instructions)\n",
      movies.size(), files, abcBytes, classes, definitions, methods, bodies, codeBytes, instructions);
  std::printf(
      "written back byte for byte %zu of %zu; not minimal encodings %zu; damaged files %zu, bodies "
      "whose code does not decode %zu\n",
      roundTrips, files, nonMinimal, damagedFiles, damagedCode);
  for (const auto& [reason, count] : reasons) std::printf("  damage: %s x%zu\n", reason.c_str(), count);
  std::printf("most classes: %s (%zu)\n", largestName.c_str(), largestClasses);
  // With nothing to read, the loops would only spin for a second each.
  if (files == 0) return 0;

  size_t rounds = 0;
  double start = CpuSeconds();
  double elapsed = 0;
  // The clock is read only after a whole round, so at least one is completed and elapsed ends at
  // 1.0 or more, safe to divide by. Rounds of 0.3 s over 40 MB stop after the fourth, at 1.2 s:
  // 160 MB / 1.2 s = 133.3 MB per second, 300 ms a round.
  while (elapsed < 1.0) {
    for (const Movie& movie : movies) {
      for (const korvan::DoAbcTag* tag : movie.tags) {
        const korvan::AbcFile file = korvan::ReadAbcFile(tag->AbcData.span());
        // The limit is the sum over all files, so one file exceeding it means this reading
        // disagrees with the first pass. The test also makes the loop use what it read.
        if (file.bodies.size() > bodies) return 1;
      }
    }
    ++rounds;
    elapsed = CpuSeconds() - start;
  }
  std::printf("read: %zu rounds, %.1f MB of ABC per second (%.2f ms a round)\n", rounds,
              static_cast<double>(abcBytes * rounds) / elapsed / 1e6,
              elapsed * 1e3 / static_cast<double>(rounds));

  rounds = 0;
  size_t textBytes = 0;
  start = CpuSeconds();
  elapsed = 0;
  while (elapsed < 1.0) {
    // Reset each round, so the figure printed is one round's text, while the input bytes are
    // multiplied by the rounds.
    textBytes = 0;
    for (const Movie& movie : movies) {
      for (const korvan::DoAbcTag* tag : movie.tags) {
        textBytes += korvan::DisassembleAbcFile(korvan::AbcFileOf(*movie.doc, *tag)).size();
      }
    }
    ++rounds;
    elapsed = CpuSeconds() - start;
  }
  std::printf(
      "disassembly: %zu rounds, %.1f MB of code per second, %.1f M instructions per second, %.1f MB "
      "of text a round\n",
      rounds, static_cast<double>(codeBytes * rounds) / elapsed / 1e6,
      static_cast<double>(instructions * rounds) / elapsed / 1e6, static_cast<double>(textBytes) / 1e6);

  rounds = 0;
  start = CpuSeconds();
  elapsed = 0;
  while (elapsed < 1.0) {
    textBytes = 0;
    for (const Movie& movie : movies) {
      for (const korvan::DoAbcTag* tag : movie.tags) {
        textBytes += korvan::PrintAbcDeclarations(korvan::AbcFileOf(*movie.doc, *tag)).size();
      }
    }
    ++rounds;
    elapsed = CpuSeconds() - start;
  }
  // The rate is over whole ABC files, whereas the disassembly's is over method code alone, so the
  // two MB figures don't compare directly.
  std::printf("declarations: %zu rounds, %.1f MB of ABC per second, %.1f MB of text a round\n", rounds,
              static_cast<double>(abcBytes * rounds) / elapsed / 1e6, static_cast<double>(textBytes) / 1e6);
  return 0;
}
