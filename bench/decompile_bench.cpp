// Decompile throughput: every action list of the shared corpus (or, without it, of a generated movie of
// scripts) decompiled into memory until a second has passed, in both styles (as stored, structured).
// Reports action bytes per second.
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
