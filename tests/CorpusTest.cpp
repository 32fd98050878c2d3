#include <gtest/gtest.h>

#include <map>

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
