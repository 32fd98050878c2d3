// Decompile throughput: every action list of the shared corpus (or, without it, of a generated movie of
// scripts) decompiled into memory until a second has passed, in both styles (as stored, structured).
// Reports action bytes per second, and first what one round's text holds.
//
//   decompile_bench [CORPUS_FOLDER] [--structured]   (--structured: that style alone, for five seconds)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "actionscript/Decompiler.h"
#include "app/SampleMovie.h"
#include "swf/SwfDocument.h"

namespace {

// 2,000 DOACTION tags of assignments, calls, conditions and loops.
std::vector<uint8_t> GeneratedMovie() {
  std::vector<uint8_t> body = {0x00, 0x00, 0x0C, 0x01, 0x00};
  // push "x" 5, setVariable; push "a", not, if +6, push "f" 0, callFunction, pop; push 1 "o" "m" callMethod pop
  const std::vector<uint8_t> script = {
      0x96, 0x08, 0x00, 0x00, 0x78, 0x00, 0x07, 0x05, 0x00, 0x00, 0x00, 0x1D,  //
      0x96, 0x03, 0x00, 0x00, 0x61, 0x00, 0x12, 0x9D, 0x02, 0x00, 0x0B, 0x00,  //
      0x96, 0x08, 0x00, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x66, 0x00, 0x3D, 0x17,
      0x96, 0x0B, 0x00, 0x07, 0x01, 0x00, 0x00, 0x00, 0x00, 0x6F, 0x00, 0x00, 0x6D, 0x00, 0x52, 0x17, 0x00};
  for (int i = 0; i < 2000; ++i) korvan::AppendTagBytes(body, 12, script);
  korvan::AppendTagBytes(body, 0, {});
  std::vector<uint8_t> file = {'F', 'W', 'S', 6};
  const auto length = static_cast<uint32_t>(body.size() + 8);
  for (int shift = 0; shift < 32; shift += 8) file.push_back(static_cast<uint8_t>(length >> shift));
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

// CPU time of this process: on a busy machine a steadier measure than the wall clock.
double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// What one round shows: the decompiler's own counts of what it could not show, and how many of each
// construct the text holds (statements counted by how their lines begin).
void PrintFigures(const std::vector<const korvan::ActionList*>& lists, korvan::ScriptStyle style) {
  std::string text;
  korvan::TextLog log;
  log.AttachString(&text);
  korvan::DecompileStats stats;
  for (const korvan::ActionList* list : lists) korvan::DecompileActions(*list, 0, log, style, &stats);
  log.Close();
  size_t unknownTexts = 0;
  for (size_t at = text.find("???"); at != std::string::npos; at = text.find("???", at + 3)) ++unknownTexts;
  std::printf("%s: ??? %zu (counted by the decompiler %zu), unclosed blocks %zu, unstructured jumps %zu, "
              "statements dropped %zu, lines cut %zu\n",
              style == korvan::ScriptStyle::kAsStored ? "as stored" : "structured", unknownTexts, stats.unknowns,
              stats.unclosedBlocks, stats.unstructuredJumps, stats.droppedStatements, stats.cutLines);
  if (style != korvan::ScriptStyle::kStructured) return;
  struct Construct {
    const char* name;
    const char* start;
    size_t count;
  };
  // A start ending in a space or a parenthesis begins a line; any other is the whole line.
  Construct constructs[] = {{"while", "while (", 0},         {"do..while", "do", 0},     {"for", "for (", 0},
                            {"switch", "switch (", 0},      {"try", "try", 0},          {"with", "with (", 0},
                            {"tellTarget", "tellTarget (", 0}, {"class", "class ", 0}, {"break", "break;", 0},
                            {"continue", "continue;", 0},  {"else if", "else if (", 0}, {"goto", "// goto ", 0}};
  size_t forIn = 0;
  size_t conditional = 0;
  size_t logical = 0;
  size_t lineStart = 0;
  while (lineStart < text.size()) {
    size_t lineEnd = text.find('\n', lineStart);
    if (lineEnd == std::string::npos) lineEnd = text.size();
    size_t first = text.find_first_not_of("\t ", lineStart);
    if (first < lineEnd) {
      std::string_view line(text.data() + first, lineEnd - first);
      if (line.ends_with('\r')) line.remove_suffix(1);
      for (Construct& c : constructs) {
        const std::string_view start = c.start;
        c.count += start.ends_with(' ') || start.ends_with('(') ? line.starts_with(start) : line == start;
      }
      forIn += line.starts_with("for (") && line.find(" in ") != std::string_view::npos;
      conditional += line.find(" ? ") != std::string_view::npos;
      logical += line.find(" && ") != std::string_view::npos || line.find(" || ") != std::string_view::npos;
    }
    lineStart = lineEnd + 1;
  }
  std::printf("structured constructs:");
  for (const Construct& c : constructs) std::printf(" %s %zu,", c.name, c.count);
  std::printf(" (of the for: for..in %zu), lines with ?: %zu, lines with && or || %zu\n", forIn, conditional,
              logical);
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path corpus = "../shared/corpus";
  bool structuredOnly = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--structured") {
      structuredOnly = true;
    } else {
      corpus = argv[i];
    }
  }
  std::vector<std::unique_ptr<korvan::SwfDocument>> docs;
  auto load = [&](const std::vector<uint8_t>& bytes) {
    auto doc = std::make_unique<korvan::SwfDocument>();
    if (doc->LoadFromMemory(bytes, nullptr, nullptr) != 0) docs.push_back(std::move(doc));
  };
  std::string source = "a generated movie of 2,000 scripts";
  if (std::filesystem::is_directory(corpus)) {
    source = corpus.string();
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
      if (entry.path().extension() != ".swf") continue;
      std::ifstream in(entry.path(), std::ios::binary);
      load(std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    }
  } else {
    load(GeneratedMovie());
  }
  std::vector<const korvan::ActionList*> lists;
  size_t bytes = 0;
  for (const auto& doc : docs) {
    korvan::ForEachActionList(doc->tags, [&](const korvan::ActionList& list) {
      lists.push_back(&list);
      bytes += list.byteLength;
    });
  }
  using Clock = std::chrono::steady_clock;
  std::printf("source: %s\n%zu action lists, %zu action bytes\n", source.c_str(), lists.size(), bytes);
  for (const korvan::ScriptStyle style : {korvan::ScriptStyle::kAsStored, korvan::ScriptStyle::kStructured}) {
    if (structuredOnly && style == korvan::ScriptStyle::kAsStored) continue;
    PrintFigures(lists, style);
    const auto start = Clock::now();
    const double cpuStart = CpuSeconds();
    size_t rounds = 0;
    size_t textBytes = 0;
    do {
      std::string text;
      korvan::TextLog log;
      log.AttachString(&text);
      for (const korvan::ActionList* list : lists) korvan::DecompileActions(*list, 0, log, style);
      log.Close();
      textBytes = text.size();
      ++rounds;
    } while (Clock::now() - start < std::chrono::seconds(structuredOnly ? 5 : 1));
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = CpuSeconds() - cpuStart;
    const double megabytes = static_cast<double>(bytes) * static_cast<double>(rounds) / 1e6;
    std::printf("%-11s %zu bytes of text per round, %zu rounds, %.1f MB of actions per second (%.1f per CPU second)\n",
                style == korvan::ScriptStyle::kAsStored ? "as stored:" : "structured:", textBytes, rounds,
                megabytes / seconds, megabytes / cpu);
  }
  return 0;
}
