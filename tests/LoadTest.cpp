/*
 * Checks what loading a movie leaves behind: the returned tag count, the error code, the loaded
 * flag, the path and the log files. Small movies are built as a header plus tag bytes, wrapped
 * plain, zlib- or LZMA-compressed, and in some cases damaged or given a wrong stated length. Most
 * tests write them to a temporary folder and load them by path, and the last one loads from
 * memory. A count of 0 means failure, which stays unambiguous because even a movie with nothing
 * but END counts 1.
 */
#include <gtest/gtest.h>

#include "swf/SwfDocument.h"
#include "tests/TestSupport.h"

namespace korvan {
namespace {

using test::Hex;
using test::MakeMovie;
using test::TempDir;
using test::WriteFile;

// RECT 0..11000 x 0..8000 twips (550 x 400 pixels), 12 fps, 1 frame.
const char* const kHeader550 = "78 00 05 5f 00 00 0f a0 00  00 0c  01 00";

// Puts the 13 header bytes in front of the tags, so the first tag starts at byte 21 of the
// uncompressed file once the 8-byte file header is added.
std::vector<uint8_t> Body(const char* tags) {
  std::vector<uint8_t> body = Hex(kHeader550);
  const std::vector<uint8_t> rest = Hex(tags);
  body.insert(body.end(), rest.begin(), rest.end());
  return body;
}

// SETBACKGROUNDCOLOR (9 << 6 | 3 = 0x0243), SHOWFRAME, END
const char* const kOneFrame = "43 02 ff 00 00  40 00  00 00";

// The deflate data itself stays complete, so the loader can still produce every byte the header
// states; the table expects such a file to load.
std::vector<uint8_t> CompressedWithoutChecksum(const std::vector<uint8_t>& body) {
  std::vector<uint8_t> file = MakeMovie(body, 'C');
  file.resize(file.size() - 4);  // drop the stream's Adler-32
  return file;
}

std::vector<uint8_t> CompressedWithCorruptData(const std::vector<uint8_t>& body) {
  std::vector<uint8_t> file = MakeMovie(body, 'C');
  // Starting at 10 keeps the 8-byte file header and the two zlib header bytes intact, so the
  // failure comes from the compressed data and not from a refused header. XOR with a nonzero value
  // changes every byte it touches.
  for (size_t i = 10; i < file.size(); ++i) file[i] = static_cast<uint8_t>(file[i] ^ 0x5A);
  return file;
}

TEST(Load, Outcomes) {
  const std::vector<uint8_t> body = Body(kOneFrame);
  // The stated file length counts the 8-byte header and the uncompressed body: 22 + 8 = 30 here.
  // The cases shift it by one or more to make it disagree with the data.
  const auto length = static_cast<int64_t>(body.size()) + 8;
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    uint32_t tags;  // 0: the load fails
    LoadError error;
  };
  // The outcomes differ by format. A plain file may state more than it holds (130 against 30
  // bytes) and still load, while a compressed one must inflate to exactly the stated size, so one
  // byte either way is a mismatch. Compressed data that merely runs out is also a length mismatch;
  // kInflateFailed is for data or LZMA properties the decoder cannot use.
  const Case cases[] = {
      {"plain", MakeMovie(body), 3, LoadError::kNone},
      {"compressed", MakeMovie(body, 'C'), 3, LoadError::kNone},
      {"any first byte but C is plain", MakeMovie(body, 'X'), 3, LoadError::kNone},
      {"compressed stream without its checksum", CompressedWithoutChecksum(body), 3, LoadError::kNone},
      {"plain file shorter than stated", MakeMovie(body, 'F', length + 100), 3, LoadError::kNone},
      {"signature FWX", [&] { auto f = MakeMovie(body); f[2] = 'X'; return f; }(), 0, LoadError::kNotSwf},
      {"four bytes", Hex("46 57 53 06"), 0, LoadError::kNotSwf},
      {"empty file", {}, 0, LoadError::kNotSwf},
      {"file length below 8", MakeMovie(body, 'F', 7), 0, LoadError::kBadLength},
      {"file length too large", MakeMovie(body, 'F', 0xFFFFFFFF), 0, LoadError::kTooLarge},
      {"compressed file length too large", MakeMovie(body, 'C', 0xFFFFFFFF), 0, LoadError::kTooLarge},
      {"compressed one byte short", MakeMovie(body, 'C', length + 1), 0, LoadError::kLengthMismatch},
      {"compressed one byte long", MakeMovie(body, 'C', length - 1), 0, LoadError::kLengthMismatch},
      {"compressed corrupt", CompressedWithCorruptData(body), 0, LoadError::kInflateFailed},
      {"compressed cut in half", [&] { auto f = MakeMovie(body, 'C'); f.resize(14); return f; }(), 0,
       LoadError::kLengthMismatch},
      {"LZMA", MakeMovie(body, 'Z'), 3, LoadError::kNone},
      {"LZMA one byte short", MakeMovie(body, 'Z', length + 1), 0, LoadError::kLengthMismatch},
      {"LZMA one byte long", MakeMovie(body, 'Z', length - 1), 0, LoadError::kLengthMismatch},
      {"LZMA file length too large", MakeMovie(body, 'Z', 0xFFFFFFFF), 0, LoadError::kTooLarge},
      {"LZMA file length below 8", MakeMovie(body, 'Z', 1), 0, LoadError::kBadLength},
      // Properties byte 225 and above name no literal, position and state widths.
      {"LZMA properties invalid", [&] { auto f = MakeMovie(body, 'Z'); f[12] = 0xFF; return f; }(), 0,
       LoadError::kInflateFailed},
      {"LZMA header cut short", [&] { auto f = MakeMovie(body, 'Z'); f.resize(15); return f; }(), 0,
       LoadError::kInflateFailed},
      {"LZMA cut in half", [&] { auto f = MakeMovie(body, 'Z'); f.resize(f.size() / 2); return f; }(), 0,
       LoadError::kLengthMismatch},
      {"LZMA claim beyond what the data can hold", MakeMovie(body, 'Z', 500'000'000), 0,
       LoadError::kLengthMismatch},
      // 500 MB claimed by a few dozen compressed bytes: refused before anything that size is allocated.
      {"compressed claim beyond what the data can hold", MakeMovie(body, 'C', 500'000'000), 0,
       LoadError::kLengthMismatch},
  };
  TempDir dir;
  for (const Case& c : cases) {
    const auto moviePath = dir / "movie.swf";
    WriteFile(moviePath, c.file);
    // A fresh document for each case, so a failed load cannot pass or fail on what the previous
    // case left in it.
    SwfDocument doc;
    doc.ownsTags = true;
    EXPECT_EQ(doc.Load(moviePath), c.tags) << c.name;
    EXPECT_EQ(doc.loadError, c.error) << c.name;
    EXPECT_EQ(doc.loaded, c.tags != 0) << c.name;
    if (c.tags != 0) {
      // The leading 15 is the bit width of each coordinate, from the top five bits of 0x78
      // (01111). Five bits and four 15-bit values make 65 bits, hence a RECT of 9 bytes.
      EXPECT_EQ(doc.frameRect, (Rect{15, 0, 11000, 0, 8000})) << c.name;
      EXPECT_EQ(doc.tags.back()->code, kEND) << c.name;
    } else {
      EXPECT_TRUE(doc.tags.empty()) << c.name;
    }
  }
}

TEST(Load, ASecondLoadReplacesTheFirstUnlessItCannotOpen) {
  TempDir dir;
  WriteFile(dir / "a.swf", MakeMovie(Body(kOneFrame)));
  WriteFile(dir / "b.swf", MakeMovie(Body("00 00")));
  // This file opens but has the signature FWX, so it fails after the old movie was given up,
  // unlike the missing file, which fails before.
  WriteFile(dir / "bad.swf", Hex("46 57 58 06 10 00 00 00"));
  SwfDocument doc;
  ASSERT_EQ(doc.Load(dir / "a.swf"), 3u);
  EXPECT_EQ(doc.Load(dir / "missing.swf"), 0u);
  EXPECT_TRUE(doc.loaded);  // a file that cannot be opened leaves the movie loaded
  EXPECT_EQ(doc.tagCount(), 3u);
  EXPECT_EQ(doc.path, dir / "a.swf");
  EXPECT_EQ(doc.Load(dir / "b.swf"), 1u);  // a top level of just END
  // The second movie has no SETBACKGROUNDCOLOR, so a pointer still set here would refer to a tag
  // of the first movie.
  EXPECT_EQ(doc.backgroundTag, nullptr);
  EXPECT_EQ(doc.Load(dir / "bad.swf"), 0u);
  EXPECT_FALSE(doc.loaded);  // the previous movie is gone, and the new path is kept
  EXPECT_EQ(doc.tagCount(), 0u);
  EXPECT_EQ(doc.path, dir / "bad.swf");
}

TEST(Load, MovieFolderComesFromTheFileNameOnly) {
  struct Case {
    const char* movie;
    const char* folder;
  };
  // The extension is taken off the last path component. When there is none to take off, _files is
  // appended, as the folder would otherwise have the same path as the movie file and could not be
  // created.
  const Case cases[] = {
      {"movies/intro.swf", "movies/intro"},
      {"a.b/movie", "a.b/movie_files"},  // a dot in a folder name is not an extension
      {"x.tar.swf", "x.tar"},
      {".swf", ".swf_files"},  // a name that is all extension cannot become its own folder
      {"movie", "movie_files"},
  };
  for (const Case& c : cases) EXPECT_EQ(MovieFolderOf(c.movie), std::filesystem::path(c.folder)) << c.movie;
}

TEST(Load, WritesLogsBesideTheMovie) {
  TempDir dir;
  std::filesystem::create_directories(dir / "a.b");
  WriteFile(dir / "a.b" / "movie", MakeMovie(Body(kOneFrame)));
  SwfDocument doc;
  // The movie has no actions, yet actions.txt is expected below just like info.txt.
  ASSERT_EQ(doc.Load(dir / "a.b" / "movie"), 3u);
  EXPECT_TRUE(doc.logError.empty()) << doc.logError;
  EXPECT_TRUE(std::filesystem::is_regular_file(dir / "a.b" / "movie_files" / "info.txt"));
  EXPECT_TRUE(std::filesystem::is_regular_file(dir / "a.b" / "movie_files" / "actions.txt"));
}

TEST(Load, ALogThatCannotBeWrittenDoesNotFailTheLoad) {
  TempDir dir;
  WriteFile(dir / "movie.swf", MakeMovie(Body(kOneFrame)));
  WriteFile(dir / "movie", {});  // a file stands where the log folder would go
  SwfDocument doc;
  EXPECT_EQ(doc.Load(dir / "movie.swf"), 3u);
  EXPECT_TRUE(doc.loaded);
  // The count and the loaded flag look the same as after a full success, so logError is the only
  // sign a caller gets.
  EXPECT_FALSE(doc.logError.empty());
}

TEST(Load, FromMemoryWithLogsInStrings) {
  std::string info;
  TextLog log;
  log.AttachString(&info);
  SwfDocument doc;
  EXPECT_EQ(doc.LoadFromMemory(MakeMovie(Body(kOneFrame), 'C'), &log, nullptr), 3u);
  // The offset is in hex and counts uncompressed bytes even though the file is compressed: 8 + 13
  // = 21 = 0x15.
  EXPECT_NE(info.find("00000015: SETBACKGROUNDCOLOR"), std::string::npos) << info;
}

}  // namespace
}  // namespace korvan
