#include <gtest/gtest.h>

#include <zlib.h>

#include <functional>
#include <map>

#include "actionscript/Decompiler.h"
#include "swf/DisplayListTags.h"
#include "swf/SwfDocument.h"
#include "tests/TestSupport.h"

namespace korvan {
namespace {

// Every real movie loads or fails cleanly; every loaded one saved and loaded again holds the same records
// (the same tag codes and, for records kept as read, the same body bytes), and a second save gives the
// same bytes as the first.
TEST(Corpus, LoadSaveReload) {
  const std::vector<std::filesystem::path> movies = test::CorpusMovies();
  if (movies.empty()) GTEST_SKIP() << "the shared corpus (../shared/corpus) is absent: nothing to check";
  size_t loadedCount = 0;
  std::map<LoadError, size_t> failures;
  for (const auto& moviePath : movies) {
    SCOPED_TRACE(moviePath.filename().string());
    const std::vector<uint8_t> file = test::ReadFile(moviePath);
    SwfDocument doc;
    doc.ownsTags = true;
    std::string info;
    TextLog log;
    log.AttachString(&info);
    const uint32_t count = doc.LoadFromMemory(file, &log, nullptr);
    if (count == 0) {
      ++failures[doc.loadError];
      continue;
    }
    ++loadedCount;
    EXPECT_EQ(doc.tags.back()->code, kEND);
    const std::vector<uint8_t> saved = doc.SaveToMemory();
    SwfDocument again;
    ASSERT_EQ(again.LoadFromMemory(saved, nullptr, nullptr), count);
    EXPECT_TRUE(SameTagList(doc.tags, again.tags));
    EXPECT_EQ(again.SaveToMemory(), saved);
  }
  std::printf("corpus: %zu movies, %zu loaded", movies.size(), loadedCount);
  for (const auto& [error, n] : failures) std::printf(", %zu failed (%s)", n, DescribeLoadError(error));
  std::printf("\n");
  // The only movies the loader may refuse are the LZMA-compressed ones.
  for (const auto& [error, n] : failures) EXPECT_EQ(error, LoadError::kUnsupported);
}

}  // namespace
}  // namespace korvan

namespace korvan {
namespace {

struct RawTag {
  uint16_t code = 0;
  std::vector<uint8_t> body;
};

// The tags of a movie in file order, sprites' own tags after their sprite, read from the bytes alone.
void WalkRaw(const uint8_t* data, size_t size, std::vector<RawTag>& out, int depth) {
  size_t at = 0;
  while (at + 2 <= size) {
    const uint16_t word = static_cast<uint16_t>(data[at] | (data[at + 1] << 8));
    at += 2;
    size_t length = word & 63u;
    if (length == 63) {
      if (at + 4 > size) return;
      length = data[at] | (data[at + 1] << 8) | (data[at + 2] << 16) | (size_t{data[at + 3]} << 24);
      at += 4;
    }
    length = std::min(length, size - at);
    RawTag tag{static_cast<uint16_t>(word >> 6), std::vector<uint8_t>(data + at, data + at + length)};
    out.push_back(tag);
    if (tag.code == kDEFINESPRITE && length >= 4 && depth < kMaxSpriteDepth) {
      WalkRaw(data + at + 4, length - 4, out, depth + 1);
    }
    at += length;
    if (tag.code == kEND) return;
  }
}

std::vector<RawTag> RawTags(const std::vector<uint8_t>& file) {
  std::vector<uint8_t> body(file.begin() + 8, file.end());
  if (file[0] == 'C') {
    const uint32_t length = uint32_t{file[4]} | (uint32_t{file[5]} << 8) | (uint32_t{file[6]} << 16) | (uint32_t{file[7]} << 24);
    body.assign(length - 8, 0);
    uLongf produced = static_cast<uLongf>(body.size());
    uncompress(body.data(), &produced, file.data() + 8, static_cast<uLong>(file.size() - 8));
  }
  BitBuffer header;
  header.Init(body.size(), body.data());
  Rect rect;
  ReadRect(header, rect);
  const size_t start = header.BytePos() + 4;
  std::vector<RawTag> tags;
  if (start < body.size()) WalkRaw(body.data() + start, body.size() - start, tags, 0);
  return tags;
}

const char* FamilyOf(uint16_t code) {
  switch (code) {
    case 0: case 1: case 4: case 5: case 9: case 26: case 28: case 43: case 56: return "display list";
    case 39: return "sprites";
    case 12: case 59: return "actions";
    case 7: case 17: case 23: case 34: return "buttons";
    case 6: case 8: case 20: case 21: case 35: case 36: return "bitmaps";
    case 14: case 15: case 19: case 60: case 61: return "sound and video";
    case 2: case 22: case 32: return "shapes";
    case 46: return "morph shapes";
    case 10: case 13: case 48: case 62: return "fonts";
    case 11: case 33: case 37: return "texts";
    default: return "kept as read";
  }
}

// Every script of every movie decompiles in both styles; count the lists whose text shows no parse error
// and no "???". The structured style leaves no block open, and the operands missing in either style stay
// few (the ones left are values the bytecode carries across a structure, or a string that reads "???").
TEST(Corpus, Decompiles) {
  const std::vector<std::filesystem::path> movies = test::CorpusMovies();
  if (movies.empty()) GTEST_SKIP() << "the shared corpus (../shared/corpus) is absent: nothing to check";
  size_t lists = 0;
  size_t clean = 0;
  size_t parseErrors = 0;
  size_t unknowns = 0;
  DecompileStats asStored;
  DecompileStats structured;
  for (const auto& moviePath : movies) {
    SwfDocument doc;
    if (doc.LoadFromMemory(test::ReadFile(moviePath), nullptr, nullptr) == 0) continue;
    ForEachActionList(doc.tags, [&](const ActionList& list) {
      if (list.actions.empty()) return;
      std::string text;
      TextLog log;
      log.AttachString(&text);
      DecompileActions(list, 0, log, ScriptStyle::kAsStored, &asStored);
      log.Close();
      ++lists;
      const bool parseError = text.find("PARSE ERROR") != std::string::npos;
      const bool unknown = text.find("???") != std::string::npos;
      parseErrors += parseError;
      unknowns += unknown;
      clean += !parseError && !unknown;
      std::string source;
      TextLog sourceLog;
      sourceLog.AttachString(&source);
      DecompileActions(list, 0, sourceLog, ScriptStyle::kStructured, &structured);
      sourceLog.Close();
    });
  }
  std::printf("action lists: %zu, with no parse error and no \"???\": %zu (%.1f%%); with a parse error: %zu; "
              "with \"???\": %zu\n",
              lists, clean, lists == 0 ? 0.0 : 100.0 * static_cast<double>(clean) / static_cast<double>(lists),
              parseErrors, unknowns);
  std::printf("missing operands: as stored %zu, structured %zu; structured: unclosed blocks %zu, gotos %zu\n",
              asStored.unknowns, structured.unknowns, structured.unclosedBlocks, structured.unstructuredJumps);
  EXPECT_GT(lists, 0u);
  EXPECT_LT(asStored.unknowns, 50u);
  EXPECT_LT(structured.unknowns, 50u);
  EXPECT_EQ(structured.unclosedBlocks, 0u);
}

// How many saved tag bodies are byte for byte the bodies read, by tag family.
TEST(Corpus, SavedBodiesByFamily) {
  const std::vector<std::filesystem::path> movies = test::CorpusMovies();
  if (movies.empty()) GTEST_SKIP() << "the shared corpus (../shared/corpus) is absent: nothing to check";
  std::map<std::string, std::pair<size_t, size_t>> identical;  // family -> (identical, total)
  std::map<uint16_t, size_t> differingCodes;
  size_t malformed = 0;
  size_t unpaired = 0;
  for (const auto& moviePath : movies) {
    const std::vector<uint8_t> file = test::ReadFile(moviePath);
    SwfDocument doc;
    if (doc.LoadFromMemory(file, nullptr, nullptr) == 0) continue;
    std::function<void(const TagList&)> countMalformed = [&](const TagList& list) {
      for (const TagPtr& tag : list) {
        if (tag->malformed) ++malformed;
        if (const auto* sprite = dynamic_cast<const DefineSpriteTag*>(tag.get())) countMalformed(sprite->spriteTags);
      }
    };
    countMalformed(doc.tags);
    const std::vector<RawTag> before = RawTags(file);
    const std::vector<RawTag> after = RawTags(doc.SaveToMemory());
    if (before.size() != after.size()) {
      ++unpaired;  // an END was added, or a list was cut at its capacity
      continue;
    }
    for (size_t i = 0; i < before.size(); ++i) {
      auto& [same, total] = identical[FamilyOf(before[i].code)];
      ++total;
      if (before[i].body == after[i].body) {
        ++same;
      } else {
        ++differingCodes[before[i].code];
      }
    }
  }
  std::printf("saved bodies identical to the bodies read, by family:\n");
  for (const auto& [family, counts] : identical) {
    std::printf("  %-16s %6zu of %6zu (%.1f%%)\n", family.c_str(), counts.first, counts.second,
                100.0 * static_cast<double>(counts.first) / static_cast<double>(counts.second));
  }
  std::printf("differing tags by code:");
  for (const auto& [code, n] : differingCodes) std::printf(" %s %zu,", TagName(code).c_str(), n);
  std::printf("\nmovies whose tag sequence changed (an END added): %zu; tags kept as malformed: %zu\n", unpaired,
              malformed);
}

}  // namespace
}  // namespace korvan
