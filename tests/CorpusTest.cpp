#include <gtest/gtest.h>
#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <functional>
#include <map>

#include "actionscript/Decompiler.h"
#include "swf/DisplayListTags.h"
#include "swf/SwfDocument.h"
#include "swf/TagIo.h"
#include "tests/TestSupport.h"

namespace korvan {
namespace {

// Every real movie loads or fails cleanly; every loaded one saved with its records written anew and loaded
// again holds the same records (the same tag codes and, for records kept as read, the same body bytes), and
// a second save gives the same bytes as the first. A compressed movie saved with its own compression reads
// back the same.
TEST(Corpus, LoadSaveReload) {
  const std::vector<std::filesystem::path> movies = test::CorpusMovies();
  if (movies.empty()) GTEST_SKIP() << "the shared corpus (../shared/corpus) is absent: nothing to check";
  size_t loadedCount = 0;
  std::map<std::string, size_t> compressions;
  std::map<LoadError, size_t> failures;
  std::vector<std::string> refused;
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
      refused.push_back(moviePath.filename().string());
      continue;
    }
    ++loadedCount;
    ++compressions[CompressionName(doc.BodyCompression())];
    EXPECT_EQ(doc.tags.back()->code, kEND);
    const std::vector<uint8_t> saved = doc.SaveToMemory(Compression::kNone, SaveEncoding::kReencoded);
    SwfDocument again;
    ASSERT_EQ(again.LoadFromMemory(saved, nullptr, nullptr), count);
    EXPECT_TRUE(SameTagList(doc.tags, again.tags));
    EXPECT_EQ(again.SaveToMemory(Compression::kNone, SaveEncoding::kReencoded), saved);
    if (doc.BodyCompression() != Compression::kNone) {
      const std::vector<uint8_t> packed = doc.SaveToMemory(doc.BodyCompression());
      ASSERT_FALSE(packed.empty());
      EXPECT_EQ(packed[0], static_cast<uint8_t>(file[0]));
      SwfDocument unpacked;
      ASSERT_EQ(unpacked.LoadFromMemory(packed, nullptr, nullptr), count);
      EXPECT_TRUE(SameTagList(doc.tags, unpacked.tags));
    }
  }
  std::printf("corpus: %zu movies, %zu loaded (", movies.size(), loadedCount);
  for (const auto& [name, n] : compressions) std::printf(" %s %zu", name.c_str(), n);
  std::printf(" )");
  for (const auto& [error, n] : failures) std::printf(", %zu failed (%s)", n, DescribeLoadError(error));
  std::printf("\n");
  // Every movie loads, the two LZMA movies damaged on purpose too: their headers state a file length of
  // 4 GiB and of 1 byte, and their streams end after 43 bytes.
  EXPECT_EQ(refused, std::vector<std::string>{});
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
      length = size_t{data[at]} | (size_t{data[at + 1]} << 8) | (size_t{data[at + 2]} << 16) |
               (size_t{data[at + 3]} << 24);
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

// An LZMA body through liblzma's .lzma decoder: properties, the 8-byte uncompressed length, the stream.
void DecodeLzma(const std::vector<uint8_t>& file, std::vector<uint8_t>& body) {
  if (file.size() < 17) return;
  std::vector<uint8_t> alone(file.begin() + 12, file.begin() + 17);
  const uint64_t length = body.size();
  for (int shift = 0; shift < 64; shift += 8) alone.push_back(static_cast<uint8_t>(length >> shift));
  alone.insert(alone.end(), file.begin() + 17, file.end());
  lzma_stream stream = LZMA_STREAM_INIT;
  if (lzma_alone_decoder(&stream, UINT64_MAX) != LZMA_OK) return;
  stream.next_in = alone.data();
  stream.avail_in = alone.size();
  stream.next_out = body.data();
  stream.avail_out = body.size();
  if (lzma_code(&stream, LZMA_FINISH) != LZMA_STREAM_END) body.clear();
  lzma_end(&stream);
}

uint32_t StatedLength(const std::vector<uint8_t>& file) {
  return uint32_t{file[4]} | (uint32_t{file[5]} << 8) | (uint32_t{file[6]} << 16) | (uint32_t{file[7]} << 24);
}

// The body of a movie file after its 8-byte header, decoded by zlib or liblzma themselves; empty when it
// is not whole.
std::vector<uint8_t> UncompressedBody(const std::vector<uint8_t>& file) {
  const uint32_t length = StatedLength(file);
  if (length < 8 || length - 8 > kMaxBodyLength) return {};
  std::vector<uint8_t> body(length - 8, 0);
  if (file[0] == 'C') {
    uLongf produced = static_cast<uLongf>(body.size());
    const int status =
        uncompress(body.data(), &produced, file.data() + 8, static_cast<uLong>(file.size() - 8));
    if (status != Z_OK || produced != body.size()) body.clear();
  } else if (file[0] == 'Z') {
    DecodeLzma(file, body);
  } else if (file.size() - 8 >= body.size()) {
    std::copy_n(file.begin() + 8, body.size(), body.begin());
  } else {
    body.clear();
  }
  return body;
}

std::vector<RawTag> RawTags(const std::vector<uint8_t>& file) {
  std::vector<uint8_t> body(file.begin() + 8, file.end());
  if (file[0] == 'C' || file[0] == 'Z') body = UncompressedBody(file);
  BitBuffer header;
  header.Init(body.size(), body.data());
  Rect rect;
  ReadRect(header, rect);
  const size_t start = header.BytePos() + 4;
  std::vector<RawTag> tags;
  if (start < body.size()) WalkRaw(body.data() + start, body.size() - start, tags, 0);
  return tags;
}

// A movie saved as it was loaded is the movie: its uncompressed body byte for byte, after a plain header
// with the version and file length it states. Only the movies damaged on purpose (their streams end
// early) cannot be.
TEST(Corpus, APlainSaveIsTheUncompressedMovieByteForByte) {
  const std::vector<std::filesystem::path> movies = test::CorpusMovies();
  if (movies.empty()) GTEST_SKIP() << "the shared corpus (../shared/corpus) is absent: nothing to check";
  size_t same = 0;
  std::vector<std::string> damaged;
  for (const auto& moviePath : movies) {
    SCOPED_TRACE(moviePath.filename().string());
    const std::vector<uint8_t> file = test::ReadFile(moviePath);
    SwfDocument doc;
    ASSERT_NE(doc.LoadFromMemory(file, nullptr, nullptr), 0u);
    const std::vector<uint8_t> body = UncompressedBody(file);
    if (body.empty()) {
      damaged.push_back(moviePath.filename().string());
      continue;
    }
    std::vector<uint8_t> expected = {'F', 'W', 'S', file[3], file[4], file[5], file[6], file[7]};
    expected.insert(expected.end(), body.begin(), body.end());
    const std::vector<uint8_t> saved = doc.SaveToMemory();
    if (saved == expected) {
      ++same;
      continue;
    }
    ADD_FAILURE()
        << "saved " << saved.size() << " bytes, " << expected.size() << " expected; first difference at "
        << (std::mismatch(saved.begin() + 8, saved.end(), expected.begin() + 8, expected.end()).first -
            saved.begin());
  }
  std::printf("corpus: %zu movies saved byte for byte, %zu damaged\n", same, damaged.size());
  EXPECT_EQ(same + damaged.size(), movies.size());
  EXPECT_LE(damaged.size(), 2u);
}

// The family of a code as the code table has it; sprites apart, and codes kept as read (generic records).
std::string FamilyOfCode(uint16_t code) {
  if (code == kDEFINESPRITE) return "sprites";
  const TagPtr record = NewTagRecord(code);
  if (dynamic_cast<const GenericTag*>(record.get()) != nullptr) return "kept as read";
  return FamilyName(FamilyOf(code));
}

// The codes of Flash 7 and later, and the earlier ones that were kept as read before they had codecs.
bool IsLaterCode(uint16_t code) {
  const bool later = code == kPRODUCTINFO || code == kIMPORTASSETS || code == kENABLEDEBUGGER ||
                     code == kDEBUGID || (code >= kENABLEDEBUGGER2 && code <= kDEFINEFONT4);
  return later && FamilyOfCode(code) != "kept as read";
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

// How many tag bodies written anew by their writers (a save with --reencode) are byte for byte the bodies
// read, by tag family.
TEST(Corpus, SavedBodiesByFamily) {
  const std::vector<std::filesystem::path> movies = test::CorpusMovies();
  if (movies.empty()) GTEST_SKIP() << "the shared corpus (../shared/corpus) is absent: nothing to check";
  std::map<std::string, std::pair<size_t, size_t>> identical;  // family -> (identical, total)
  std::map<uint16_t, std::pair<size_t, size_t>> laterCodes;    // code -> (identical, total)
  std::map<uint16_t, size_t> differingCodes;
  size_t malformed = 0;
  size_t unpaired = 0;
  for (const auto& moviePath : movies) {
    const std::vector<uint8_t> file = test::ReadFile(moviePath);
    SwfDocument doc;
    if (doc.LoadFromMemory(file, nullptr, nullptr) == 0) continue;
    // RawTags decodes a body to the length its header states: a header that states none a movie could
    // have (the two LZMA movies damaged on purpose) leaves the movie to LoadSaveReload.
    const uint32_t stated =
        uint32_t{file[4]} | (uint32_t{file[5]} << 8) | (uint32_t{file[6]} << 16) | (uint32_t{file[7]} << 24);
    if (stated < 8 || stated - 8 > kMaxBodyLength) continue;
    std::function<void(const TagList&)> countMalformed = [&](const TagList& list) {
      for (const TagPtr& tag : list) {
        if (tag->malformed) ++malformed;
        if (const auto* sprite = dynamic_cast<const DefineSpriteTag*>(tag.get())) countMalformed(sprite->spriteTags);
      }
    };
    countMalformed(doc.tags);
    const std::vector<RawTag> before = RawTags(file);
    const std::vector<RawTag> after = RawTags(doc.SaveToMemory(Compression::kNone, SaveEncoding::kReencoded));
    // The tags pair up in order, but for the END records the load added where a list had none.
    size_t j = 0;
    bool paired = true;
    for (size_t i = 0; i < before.size() && paired; ++i, ++j) {
      while (j < after.size() && after[j].code != before[i].code && after[j].code == kEND) ++j;
      if (j >= after.size() || after[j].code != before[i].code) {
        paired = false;
        break;
      }
      auto& [same, total] = identical[FamilyOfCode(before[i].code)];
      ++total;
      const bool sameBody = before[i].body == after[j].body;
      if (sameBody) {
        ++same;
      } else {
        ++differingCodes[before[i].code];
      }
      if (IsLaterCode(before[i].code)) {
        auto& [laterSame, laterTotal] = laterCodes[before[i].code];
        ++laterTotal;
        laterSame += sameBody;
      }
    }
    if (!paired) ++unpaired;  // a list was cut at its capacity
  }
  std::printf("saved bodies identical to the bodies read, by family:\n");
  for (const auto& [family, counts] : identical) {
    std::printf("  %-16s %6zu of %6zu (%.1f%%)\n", family.c_str(), counts.first, counts.second,
                100.0 * static_cast<double>(counts.first) / static_cast<double>(counts.second));
  }
  std::printf("saved bodies identical to the bodies read, tags of Flash 7 and later (and earlier ones new to "
              "typed records):\n");
  for (const auto& [code, counts] : laterCodes) {
    std::printf("  %3u %-30s %6zu of %6zu (%.1f%%)\n", code, TagName(code).c_str(), counts.first, counts.second,
                100.0 * static_cast<double>(counts.first) / static_cast<double>(counts.second));
  }
  std::printf("differing tags by code:");
  for (const auto& [code, n] : differingCodes) std::printf(" %s %zu,", TagName(code).c_str(), n);
  std::printf("\nmovies whose tags could not be paired after the ENDs the load added: %zu; tags kept as "
              "malformed: %zu\n", unpaired, malformed);
}

}  // namespace
}  // namespace korvan
