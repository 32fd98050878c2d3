// Every bitmap, sound and text of the shared corpus exported: what is written opens (PNG with libpng,
// JPEG with libjpeg-turbo, GIF by its signature, WAV by its header), and what could not be written is
// said in the report.

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <map>

#include "export/ExportDispatch.h"
#include "swf/SwfDocument.h"
#include "tests/TestSupport.h"

namespace korvan {
namespace {

// The error manager must stay the first member: libjpeg hands the callbacks a pointer to it, and
// they cast that pointer back to the whole struct to reach the jump buffer and the counter.
struct JpegCheck {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  int warnings = 0;
};

// libjpeg does not expect error_exit to return, and its default ends the process. The jump goes
// back to the setjmp in JpegReads, which then yields 1.
[[noreturn]] void JpegFails(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegCheck*>(info->err)->jump, 1);
}
// Negative levels are warnings about damaged data that decoding survives. Levels from 0 up are
// trace messages and are dropped.
void JpegMessage(j_common_ptr info, int level) {
  if (level < 0) ++reinterpret_cast<JpegCheck*>(info->err)->warnings;
}

// Reads every scan line; false on a fatal error. Warnings (stray bytes between markers) are counted.
bool JpegReads(const std::vector<uint8_t>& bytes, int& warnings) {
  JpegCheck check;
  jpeg_decompress_struct info;
  // jpeg_std_error fills in the whole manager, so the two callbacks must be set after it or they
  // would be overwritten.
  info.err = jpeg_std_error(&check.manager);
  check.manager.error_exit = JpegFails;
  check.manager.emit_message = JpegMessage;
  jpeg_create_decompress(&info);
  // A fatal error in any call below lands here a second time. A jump runs no destructors, so
  // nothing that owns memory may be declared between this point and the end.
  if (setjmp(check.jump) != 0) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  jpeg_start_decompress(&info);
  // One row of samples: 100 pixels of 3 components need 300. It comes from the library's image
  // pool and is released with it, also after an error.
  JSAMPARRAY line =
      (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                info.output_width * static_cast<JDIMENSION>(info.output_components), 1);
  while (info.output_scanline < info.output_height) jpeg_read_scanlines(&info, line, 1);
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  // The caller's total grows only when the whole image was read.
  warnings += check.warnings;
  return true;
}

// Asking for RGBA makes libpng convert whatever the file holds. The format must be set before the
// buffer is sized, since PNG_IMAGE_SIZE depends on it: 2 x 2 pixels take 16 bytes.
bool PngReads(const std::filesystem::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return false;
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  return png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
}

// Expects the plain 44-byte header with the data size at offset 40. Both stated sizes must match
// the file, counting the pad byte after odd data: 5 data bytes give 44 + 5 + 1 = 50 bytes and a
// RIFF size of 42.
bool WavReads(const std::vector<uint8_t>& b) {
  if (b.size() < 44 || std::memcmp(b.data(), "RIFF", 4) != 0 ||
      std::memcmp(b.data() + 8, "WAVEfmt ", 8) != 0) {
    return false;
  }
  auto u32 = [&b](size_t at) {
    return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
  };
  const uint32_t data = u32(40);
  return u32(4) == b.size() - 8 && 44 + data + (data & 1) == b.size();
}

TEST(CorpusExport, EveryImageSoundAndTextIsWrittenAndOpens) {
  const std::vector<std::filesystem::path> movies = test::CorpusMovies();
  if (movies.empty()) GTEST_SKIP() << "the shared corpus (../shared/corpus) is absent: nothing to check";
  std::map<std::string, size_t> written;  // by extension
  std::vector<std::string> failures, notes, unreadable;
  int jpegWarnings = 0;
  for (const auto& moviePath : movies) {
    SwfDocument doc;
    doc.ownsTags = true;
    // A movie that does not load is passed over and not counted as a failure.
    if (doc.LoadFromMemory(test::ReadFile(moviePath), nullptr, nullptr) == 0) continue;
    test::TempDir dir;
    // The exports are placed by the document's path, so pointing it into the temporary folder
    // keeps them out of the corpus.
    doc.path = dir / moviePath.filename();
    // Each kind in each of its file types: images as PNG (JPEG with alpha too) and as PCX, sounds stored
    // and as WAV, texts one file each in UTF-16 and all in one in UTF-8.
    ExportReport report;
    ExportOptions options;
    options.texts = 1;
    options.images = 2;
    options.sounds = 1;
    ExportAllOfKind(doc, kImageKind, &report, options);
    ExportAllOfKind(doc, kSoundKind, &report, options);
    ExportAllOfKind(doc, kTextKind, &report, options);
    options.images = 1;
    options.sounds = 0;
    options.textEncoding = 1;
    ExportAllOfKind(doc, kImageKind, &report, options);
    ExportAllOfKind(doc, kSoundKind, &report, options);
    ExportAllOfKind(doc, kTextKind, &report, options);
    const std::string movie = moviePath.stem().string() + ": ";
    for (const std::string& f : report.failures) failures.push_back(movie + f);
    for (const std::string& n : report.skipped) notes.push_back(movie + n);
    for (const auto& path : report.written) {
      // Drops the leading dot. Each written path must have an extension, because substr(1) throws
      // on an empty string.
      const std::string extension = path.extension().string().substr(1);
      ++written[extension];
      // Types without a reader here, such as PCX and text, are counted but not opened.
      bool reads = true;
      if (extension == "png") {
        reads = PngReads(path);
      } else if (extension == "jpg") {
        reads = JpegReads(test::ReadFile(path), jpegWarnings);
      } else if (extension == "gif") {
        const std::vector<uint8_t> gif = test::ReadFile(path);
        // GIF87a and GIF89a share these four bytes.
        reads = gif.size() >= 6 && std::memcmp(gif.data(), "GIF8", 4) == 0;
      } else if (extension == "wav") {
        reads = WavReads(test::ReadFile(path));
      }
      if (!reads) unreadable.push_back(movie + path.filename().string());
    }
  }
  std::printf("corpus export: written");
  for (const auto& [extension, n] : written) std::printf(" %zu %s,", n, extension.c_str());
  std::printf(" %zu failures, %zu notes, %d JPEG warnings\n", failures.size(), notes.size(), jpegWarnings);
  // Failures and notes are only printed; the test fails on files that do not open or on a type
  // that was never written.
  for (const std::string& f : failures) std::printf("  failure: %s\n", f.c_str());
  for (size_t i = 0; i < notes.size() && i < 20; ++i) std::printf("  note: %s\n", notes[i].c_str());
  EXPECT_EQ(unreadable, std::vector<std::string>{});
  // Indexing a missing extension adds it with 0, so the check fails instead of throwing. The
  // counts are printed earlier, before such entries can appear.
  EXPECT_GT(written["png"], 0u);
  EXPECT_GT(written["jpg"], 0u);
  EXPECT_GT(written["wav"], 0u);
}

}  // namespace
}  // namespace korvan
