#include <gtest/gtest.h>
#include <lzma.h>
#include <zlib.h>

#include <algorithm>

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
  const auto length = static_cast<int64_t>(body.size()) + 8;  // 30: a body of 22 bytes
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    uint32_t tags;  // 0: the load fails
    LoadError error;
    const char* damage = nullptr;  // how the load note that the movie is damaged starts, when there is one
  };
  const Case cases[] = {
      {"plain", MakeMovie(body), 3, LoadError::kNone},
      {"compressed", MakeMovie(body, 'C'), 3, LoadError::kNone},
      {"any first byte but C is plain", MakeMovie(body, 'X'), 3, LoadError::kNone},
      {"compressed stream without its checksum", CompressedWithoutChecksum(body), 3, LoadError::kNone},
      {"plain file shorter than stated", MakeMovie(body, 'F', length + 100), 3, LoadError::kNone,
       "The movie is damaged: its body ends after 22 of the 122 bytes its header states."},
      {"signature FWX",
       [&] {
         auto f = MakeMovie(body);
         f[2] = 'X';
         return f;
       }(),
       0, LoadError::kNotSwf},
      {"four bytes", Hex("46 57 53 06"), 0, LoadError::kNotSwf},
      {"empty file", {}, 0, LoadError::kNotSwf},
      {"file length below 8", MakeMovie(body, 'F', 7), 0, LoadError::kBadLength},
      {"file length too large", MakeMovie(body, 'F', 0xFFFFFFFF), 0, LoadError::kTooLarge},
      // A compressed body is as long as its stream: a stated length that passes it is damage, not a refusal.
      {"compressed file length too large", MakeMovie(body, 'C', 0xFFFFFFFF), 3, LoadError::kNone,
       "The movie is damaged: its zlib body ends after 22 of the 4294967287 bytes its header states."},
      {"compressed file length below 8", MakeMovie(body, 'C', 1), 3, LoadError::kNone,
       "The movie is damaged: its header states a file length of 1, less than its own 8 bytes, and its zlib "
       "body holds 22 bytes."},
      {"compressed one byte short", MakeMovie(body, 'C', length + 1), 3, LoadError::kNone,
       "The movie is damaged: its zlib body ends after 22 of the 23 bytes its header states."},
      {"compressed one byte long", MakeMovie(body, 'C', length - 1), 0, LoadError::kLengthMismatch},
      // Python's zlib finds the first deflate block corrupt before it gives a byte.
      {"compressed corrupt", CompressedWithCorruptData(body), 0, LoadError::kInflateFailed},
      // Six bytes of the stream give the first three of the body (as Python's zlib finds): the RECT cut
      // short.
      {"compressed cut in half",
       [&] {
         auto f = MakeMovie(body, 'C');
         f.resize(14);
         return f;
       }(),
       1, LoadError::kNone,
       "The movie is damaged: its zlib body ends after 3 of the 22 bytes its header states."},
      {"compressed stream that gives nothing",
       [&] {
         auto f = MakeMovie(body, 'C');
         f.resize(10);
         return f;
       }(),
       0, LoadError::kInflateFailed},
      {"LZMA", MakeMovie(body, 'Z'), 3, LoadError::kNone},
      {"LZMA one byte short", MakeMovie(body, 'Z', length + 1), 3, LoadError::kNone,
       "The movie is damaged: its LZMA body ends after 22 of the 23 bytes its header states."},
      {"LZMA one byte long", MakeMovie(body, 'Z', length - 1), 0, LoadError::kLengthMismatch},
      {"LZMA file length too large", MakeMovie(body, 'Z', 0xFFFFFFFF), 3, LoadError::kNone,
       "The movie is damaged: its LZMA body ends after 22 of the 4294967287 bytes its header states."},
      {"LZMA file length below 8", MakeMovie(body, 'Z', 1), 3, LoadError::kNone,
       "The movie is damaged: its header states a file length of 1, less than its own 8 bytes, and its LZMA "
       "body holds 22 bytes."},
      // Properties byte 225 and above name no literal, position and state widths.
      {"LZMA properties invalid",
       [&] {
         auto f = MakeMovie(body, 'Z');
         f[12] = 0xFF;
         return f;
       }(),
       0, LoadError::kInflateFailed},
      {"LZMA header cut short",
       [&] {
         auto f = MakeMovie(body, 'Z');
         f.resize(15);
         return f;
       }(),
       0, LoadError::kInflateFailed},
      // A range coder's first byte is always 0: one that is not is corrupt before any byte.
      {"LZMA stream corrupt from its start",
       [&] {
         auto f = MakeMovie(body, 'Z');
         f[17] = 0xFF;
         return f;
       }(),
       0, LoadError::kInflateFailed},
      {"LZMA cut in half",
       [&] {
         auto f = MakeMovie(body, 'Z');
         f.resize(f.size() / 2);
         return f;
       }(),
       1, LoadError::kNone, "The movie is damaged: its LZMA body ends after "},
      {"LZMA claim beyond what the data can hold", MakeMovie(body, 'Z', 500'000'000), 3, LoadError::kNone,
       "The movie is damaged: its LZMA body ends after 22 of the 499999992 bytes its header states."},
      // 500 MB claimed by a few dozen compressed bytes: nothing that size is allocated, and the stream
      // decides.
      {"compressed claim beyond what the data can hold", MakeMovie(body, 'C', 500'000'000), 3,
       LoadError::kNone,
       "The movie is damaged: its zlib body ends after 22 of the 499999992 bytes its header states."},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto moviePath = dir / "movie.swf";
    WriteFile(moviePath, c.file);
    SwfDocument doc;
    doc.ownsTags = true;
    EXPECT_EQ(doc.Load(moviePath), c.tags);
    EXPECT_EQ(doc.loadError, c.error);
    EXPECT_EQ(doc.loaded, c.tags != 0);
    if (c.tags == 3) {
      EXPECT_EQ(doc.frameRect, (Rect{15, 0, 11000, 0, 8000}));
    }
    if (c.tags != 0) {
      EXPECT_EQ(doc.tags.back()->code, kEND);
    } else {
      EXPECT_TRUE(doc.tags.empty());
    }
    if (c.damage == nullptr) {
      EXPECT_TRUE(doc.loadNotes.empty());
    } else {
      ASSERT_EQ(doc.loadNotes.size(), 1u);
      EXPECT_EQ(doc.loadNotes[0].rfind(c.damage, 0), 0u) << doc.loadNotes[0];
    }
  }
}

// kHeader550, then 40 tags of an unlisted code (200 << 6 | 50 = 0x3232) with 50 bytes that neither zlib
// nor LZMA can shrink, then END: 13 + 40 x 52 + 2 = 2095 bytes.
std::vector<uint8_t> IncompressibleBody() {
  std::vector<uint8_t> body = Hex(kHeader550);
  uint32_t state = 1;
  for (int tag = 0; tag < 40; ++tag) {
    body.insert(body.end(), {0x32, 0x32});
    for (int i = 0; i < 50; ++i) {
      state = state * 1103515245u + 12345u;
      body.push_back(static_cast<uint8_t>(state >> 24));
    }
  }
  body.insert(body.end(), {0x00, 0x00});
  return body;
}

// The bytes a damaged stream gives before it stops, and whether it stops at corruption, found with the
// libraries alone: zlib's inflate for a "CWS" file, liblzma's .lzma decoder (the size left unknown) for a
// "ZWS" one.
struct Decoded {
  std::vector<uint8_t> bytes;
  bool corrupt = false;
};
Decoded DecodeAlone(const std::vector<uint8_t>& file) {
  std::vector<uint8_t> out(1 << 20);
  Decoded decoded;
  if (file[0] == 'C') {
    z_stream stream{};
    inflateInit(&stream);
    stream.next_in = const_cast<Bytef*>(file.data() + 8);
    stream.avail_in = static_cast<uInt>(file.size() - 8);
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    decoded.corrupt = inflate(&stream, Z_NO_FLUSH) == Z_DATA_ERROR;
    decoded.bytes.assign(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(stream.total_out));
    inflateEnd(&stream);
    return decoded;
  }
  std::vector<uint8_t> alone(file.begin() + 12, file.begin() + 17);  // the properties
  alone.insert(alone.end(), 8, 0xFF);
  alone.insert(alone.end(), file.begin() + 17, file.end());
  lzma_stream stream = LZMA_STREAM_INIT;
  if (lzma_alone_decoder(&stream, UINT64_MAX) != LZMA_OK) return decoded;
  stream.next_in = alone.data();
  stream.avail_in = alone.size();
  stream.next_out = out.data();
  stream.avail_out = out.size();
  decoded.corrupt = lzma_code(&stream, LZMA_RUN) == LZMA_DATA_ERROR;
  decoded.bytes.assign(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(stream.total_out));
  lzma_end(&stream);
  return decoded;
}

// A damaged compressed body loads the bytes it gives, as a plain file shorter than it states does: the
// tags they hold whole, the one they cut short as far as it goes, an END; the load says the movie is
// damaged, and a saved copy is a whole movie of the same tags.
TEST(Load, ADamagedCompressedBodyLoadsWhatItGives) {
  const std::vector<uint8_t> body = IncompressibleBody();
  ASSERT_EQ(body.size(), 2095u);
  SwfDocument whole;
  ASSERT_EQ(whole.LoadFromMemory(MakeMovie(body), nullptr, nullptr), 41u);
  auto cut = [](std::vector<uint8_t> file, size_t stream) {
    file.resize(stream + (file.size() - stream) / 2);
    return file;
  };
  auto corrupt = [](std::vector<uint8_t> file, size_t stream) {
    for (size_t i = stream + (file.size() - stream) / 2; i < file.size(); ++i) file[i] ^= 0x5A;
    return file;
  };
  struct Case {
    const char* name;
    char signature;
    std::vector<uint8_t> (*damage)(std::vector<uint8_t>, size_t);
  };
  const Case cases[] = {
      {"LZMA cut short", 'Z', cut},
      {"LZMA corrupt from half way", 'Z', corrupt},
      {"zlib cut short", 'C', cut},
      // Deflate stores bytes it cannot shrink as they are: only the checksum finds them changed.
      {"zlib corrupt from half way", 'C', corrupt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> file = c.damage(MakeMovie(body, c.signature), c.signature == 'Z' ? 17 : 8);
    const Decoded decoded = DecodeAlone(file);
    const size_t got = decoded.bytes.size();
    ASSERT_GT(got, 13u);
    ASSERT_LE(got, body.size());
    SwfDocument doc;
    std::string info;
    TextLog log;
    log.AttachString(&info);
    ASSERT_NE(doc.LoadFromMemory(file, &log, nullptr), 0u);
    log.Close();

    const std::string what = std::string("its ") + (c.signature == 'Z' ? "LZMA" : "zlib") + " body";
    const std::string count = std::to_string(got);
    const std::string damage = got == body.size()
                                   ? what + " gives all " + count + " bytes its header states, but its " +
                                         "stream is corrupt at its end: they may be damaged"
                                   : what + (decoded.corrupt ? " is corrupt after " : " ends after ") +
                                         count + " of the 2095 bytes its header states";
    EXPECT_EQ(doc.loadNotes, std::vector<std::string>{"The movie is damaged: " + damage + "."});
    EXPECT_NE(info.find("[the movie is damaged: " + damage + "; the tags are read from what it holds]"),
              std::string::npos);

    // The tags the bytes that came out right hold whole are the movie's first ones. A cut stream gives
    // only right bytes: then the tag they cut short follows, as far as it goes, and an END.
    const size_t right =
        static_cast<size_t>(std::mismatch(decoded.bytes.begin(), decoded.bytes.end(), body.begin()).first -
                            decoded.bytes.begin());
    EXPECT_EQ(right == got, !decoded.corrupt);
    const size_t wholeTags = std::min<size_t>((right - 13) / 52, 40);
    ASSERT_GT(doc.tags.size(), wholeTags);
    for (size_t i = 0; i < wholeTags; ++i) EXPECT_TRUE(SameTag(*doc.tags[i], *whole.tags[i])) << i;
    if (!decoded.corrupt) {
      const size_t cutTags = (right - 13) % 52 >= 2 ? 1 : 0;  // one byte of a header is no tag
      EXPECT_EQ(doc.tags.size(), wholeTags + cutTags + 1);
    }
    EXPECT_EQ(doc.tags.back()->code, kEND);
    SwfDocument again;
    ASSERT_EQ(again.LoadFromMemory(doc.SaveToMemory(), nullptr, nullptr), doc.tagCount());
    EXPECT_TRUE(again.loadNotes.empty());
    EXPECT_TRUE(SameTagList(again.tags, doc.tags));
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
