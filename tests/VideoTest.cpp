// Embedded video: pictures decoded from VIDEOFRAME data and drawn in frames. A hand-made screen video
// stream gives known pixels; a damaged frame gives none and draws nothing; the deblocking filter and the
// colour conversion are checked against the Ruffle player's own figures; the corpus's colour-conversion
// movies against pixels of the player's pictures of them.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "svg/FrameSvg.h"
#include "swf/DisplayListTags.h"
#include "swf/SoundVideoTags.h"
#include "swf/SwfDocument.h"
#include "swf/VideoDecoder.h"
#include "swf/VideoStream.h"
#include "tests/TestSupport.h"
#include "ui/Preview.h"

namespace korvan {
namespace {

using test::Hex;

// A screen video key frame of 2 x 2 pixels: red, white / blue, green.
const char* const kScreenKeyFrame =
    "00 02  00 02   # block width 16 (0 + 1) x 16, image width 2; block height 16, image height 2\n"
    "00 17          # the one block's data: 23 bytes of zlib\n"
    "78 01          # zlib header (0x7801 = 31 x 991), no dictionary\n"
    "01 0C 00 F3 FF # deflate: the last block, stored, 12 bytes (and their complement)\n"
    "FF 00 00  00 FF 00   # BGR rows from the bottom up: blue, green\n"
    "00 00 FF  FF FF FF   # red, white\n"
    "1D EE 05 FB    # Adler-32: a = 1 + the byte sum = 1531, b = the sum of a after each byte = 7662\n";
// The next frame: the block has no data, so it keeps its pixels (an inter frame).
const char* const kScreenInterFrame = "00 02 00 02  00 00";

VideoStreamFormat ScreenFormat() {
  VideoStreamFormat format;
  format.codecId = kScreenVideo;
  format.width = 2;
  format.height = 2;
  return format;
}

void ExpectScreenPicture(const std::optional<VideoPicture>& picture) {
  ASSERT_TRUE(picture.has_value());
  ASSERT_EQ(picture->width, 2u);
  ASSERT_EQ(picture->height, 2u);
  const std::vector<uint8_t> expected = {255, 0, 0,   255, 255, 255, 255, 255,   // red, white
                                         0,   0, 255, 255, 0,   255, 0,   255};  // blue, green
  EXPECT_EQ(picture->rgba, expected);
}

TEST(VideoDecoder, ScreenVideoKeyFrameGivesItsPixelsAndAnInterFrameKeepsThem) {
  // Movies hold screen video frames with and without the byte an FLV video tag starts with (frame type 1 or
  // 2, codec 3).
  for (const std::string prefix : {"", "13 "}) {
    SCOPED_TRACE("prefix '" + prefix + "'");
    std::unique_ptr<VideoDecoder> decoder = OpenVideoDecoder(ScreenFormat());
    ASSERT_NE(decoder, nullptr);
    const std::vector<uint8_t> key = Hex(prefix + kScreenKeyFrame);
    EXPECT_TRUE(IsVideoKeyFrame(ScreenFormat(), key));
    EXPECT_TRUE(decoder->Decode(key));
    ExpectScreenPicture(decoder->Picture());
    const std::vector<uint8_t> inter = Hex((prefix.empty() ? "" : "23 ") + std::string(kScreenInterFrame));
    EXPECT_FALSE(IsVideoKeyFrame(ScreenFormat(), inter));
    EXPECT_TRUE(decoder->Decode(inter));
    ExpectScreenPicture(decoder->Picture());
  }
}

TEST(VideoDecoder, DamagedFramesGiveNoPicture) {
  struct Case {
    const char* name;
    uint8_t codec;
    const char* hex;
  };
  const Case cases[] = {
      {"H.263 without a picture start code", kSorensonH263, "12 34 56 78 9A BC DE F0"},
      {"H.263 header cut short", kSorensonH263, "00 00 84 00"},
      {"H.263 picture whose blocks are noise", kSorensonH263,
       "00 00 84 00 10 10 11 26 FF FF FF FF FF FF FF FF"},
      {"screen video whose block runs past the end", kScreenVideo, "00 02 00 02 00 17 78 01 01"},
      {"VP6 of one byte", kVp6, "00"},
      {"VP6 with alpha whose offset points past the end", kVp6Alpha, "FF FF FF 00 30 01 47"},
      {"an empty frame", kVp6, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VideoStreamFormat format;
    format.codecId = c.codec;
    format.width = 16;
    format.height = 16;
    std::unique_ptr<VideoDecoder> decoder = OpenVideoDecoder(format);
    ASSERT_NE(decoder, nullptr);
    EXPECT_FALSE(decoder->Decode(Hex(c.hex)));
    EXPECT_FALSE(decoder->Picture().has_value());
  }
  // No decoder for codecs without one, nor for pictures past the limit.
  EXPECT_EQ(OpenVideoDecoder({1, 16, 16, 0}), nullptr);
  EXPECT_EQ(OpenVideoDecoder({kVp6, 65535, 65535, 0}), nullptr);
}

TEST(VideoDecoder, Bt601ConversionAsThePlayerConverts) {
  // The figures of the Ruffle player's own tests: limited-range luma 16..235 to full range.
  struct Case {
    uint8_t y, u, v;
    std::array<uint8_t, 3> rgb;
  };
  const Case cases[] = {
      {16, 128, 128, {0, 0, 0}},        {17, 128, 128, {1, 1, 1}},        {0, 128, 128, {0, 0, 0}},
      {235, 128, 128, {255, 255, 255}}, {234, 128, 128, {254, 254, 254}}, {255, 128, 128, {255, 255, 255}},
      {125, 128, 128, {127, 127, 127}}, {126, 128, 128, {128, 128, 128}},
  };
  for (const Case& c : cases) {
    std::array<uint8_t, 3> rgb{};
    Bt601ToRgb(c.y, c.u, c.v, rgb.data());
    EXPECT_EQ(rgb, c.rgb) << int(c.y) << ',' << int(c.u) << ',' << int(c.v);
  }
}

TEST(VideoDecoder, DeblockingFilterAsThePlayerFilters) {
  // A plane of 9 columns and 10 rows with one horizontal block edge between rows 7 and 8; the samples A, B
  // (rows 6, 7) and C, D (rows 8, 9) of every column are filtered with strength 1 (quantizer 2). The
  // player's figures: (0, 0, 4, 4) becomes (0, 1, 3, 4). Where the difference is negative its rounding
  // shows: (4 - 16 + 0 - 0) / 8 is -2 rounded down in the runs of 8 columns, which is too steep for strength
  // 1, and -1 rounded towards zero in the 9th column, which moves B and C by one.
  struct Case {
    std::array<uint8_t, 4> in;
    std::array<uint8_t, 4> first8, ninth;
  };
  const Case cases[] = {
      {{0, 0, 4, 4}, {0, 1, 3, 4}, {0, 1, 3, 4}},
      {{4, 4, 0, 0}, {4, 4, 0, 0}, {4, 3, 1, 0}},
      {{9, 9, 9, 9}, {9, 9, 9, 9}, {9, 9, 9, 9}},
  };
  for (const Case& c : cases) {
    constexpr size_t kWidth = 9;
    std::vector<uint8_t> plane(kWidth * 10, 0);
    for (size_t x = 0; x < kWidth; ++x) {
      for (size_t i = 0; i < 4; ++i) plane[(6 + i) * kWidth + x] = c.in[i];
    }
    DeblockSorensonPlane(plane.data(), kWidth, 10, kWidth, 2);
    for (size_t x = 0; x < kWidth; ++x) {
      std::array<uint8_t, 4> out{};
      for (size_t i = 0; i < 4; ++i) out[i] = plane[(6 + i) * kWidth + x];
      EXPECT_EQ(out, x < 8 ? c.first8 : c.ninth) << "column " << x;
    }
  }
}

// --- frames ---

struct VideoMovie {
  SwfDocument doc;
  VideoMovie(uint8_t codec, uint16_t width, uint16_t height,
             const std::vector<std::vector<uint8_t>>& frames) {
    doc.ownsTags = true;
    doc.version = 8;
    doc.frameRect = {0, 0, 2000, 0, 2000};
    auto stream = std::make_unique<DefineVideoStreamTag>();
    stream->characterId = 1;
    stream->numFrames = static_cast<uint16_t>(frames.size());
    stream->width = width;
    stream->height = height;
    stream->codecId = codec;
    EXPECT_NE(doc.AddTag(stream.release()), 0u);
    auto place = std::make_unique<PlaceObject2Tag>();
    place->hasCharacter = 1;
    place->depth = 1;
    place->characterId = 1;
    EXPECT_NE(doc.AddTag(place.release()), 0u);
    for (size_t i = 0; i < frames.size(); ++i) {
      auto frame = std::make_unique<VideoFrameTag>();
      frame->streamId = 1;
      frame->frameNum = static_cast<uint16_t>(i);
      frame->data = Bytes(frames[i]);
      EXPECT_NE(doc.AddTag(frame.release()), 0u);
    }
    EXPECT_NE(doc.AddTag(new ShowFrameTag), 0u);
  }
  const DefineVideoStreamTag& Stream() const {
    return *dynamic_cast<const DefineVideoStreamTag*>(doc.dictionary[1]);
  }
  std::string Frame() {
    std::string svg;
    EXPECT_TRUE(WriteFrameSvg(doc, 0, 1, svg));
    return svg;
  }
};

TEST(VideoFrames, RatioSelectsTheFrameDecodedFromTheKeyFrameBeforeIt) {
  VideoMovie movie(kScreenVideo, 2, 2, {Hex(kScreenKeyFrame), Hex(kScreenInterFrame)});
  const VideoFrames frames(movie.doc, movie.Stream());
  EXPECT_EQ(frames.Count(), 2u);
  uint64_t budget = 100;
  ExpectScreenPicture(frames.PictureAt(0, budget));
  EXPECT_EQ(budget, 96u);  // one frame of 2 x 2 pixels decoded
  // Frame 1 builds on frame 0, and ratio 3 is frame 1 again (3 modulo the stream's 2 frames): each decodes
  // frames 0 and 1.
  ExpectScreenPicture(frames.PictureAt(1, budget));
  ExpectScreenPicture(frames.PictureAt(3, budget));
  EXPECT_EQ(budget, 80u);
  // A spent budget decodes nothing more.
  budget = 0;
  EXPECT_FALSE(frames.PictureAt(0, budget).has_value());
  // The frame draws the picture as an image at the stream's size, with the player's unsmoothed pixels.
  const std::string svg = movie.Frame();
  EXPECT_NE(
      svg.find("<image id=\"video_00000001\" width=\"2.0000\" height=\"2.0000\" preserveAspectRatio=\"none\" "
               "xlink:href=\"data:image/png;base64,"),
      std::string::npos)
      << svg;
  EXPECT_NE(svg.find("<use xlink:href=\"#video_00000001\" image-rendering=\"pixelated\"/>"),
            std::string::npos)
      << svg;
  // The window previews the stream as the export draws it.
  const ui::Preview preview = ui::CharacterPreview(movie.doc, 1);
  EXPECT_EQ(preview.kind, ui::Preview::Kind::kVector);
  std::string exported;
  ASSERT_TRUE(WriteCharacterSvg(movie.doc, 1, 1, exported));
  ASSERT_TRUE(preview.makeSvg);
  EXPECT_EQ(preview.makeSvg(), exported);
}

TEST(VideoFrames, AStreamWhoseFramesDoNotDecodeDrawsNothing) {
  VideoMovie movie(kSorensonH263, 16, 16, {Hex("00 00 84 00 10 10 11 26 FF FF FF FF FF FF FF FF")});
  uint64_t budget = 1000;
  EXPECT_FALSE(VideoFrames(movie.doc, movie.Stream()).PictureAt(0, budget).has_value());
  const std::string svg = movie.Frame();
  EXPECT_EQ(svg.find("<image"), std::string::npos) << svg;
  EXPECT_EQ(svg.find("<use"), std::string::npos) << svg;
}

TEST(VideoFrames, AStreamDefinedWithIdZeroIsPlacedAsPlayersPlaceIt) {
  // Some movies define their video as character 0 (the corpus's colour-conversion tests do); players place it
  // like any other character.
  const std::vector<uint8_t> file = test::MovieOf({
      test::TagBytes(kDEFINEVIDEOSTREAM, Hex("00 00  01 00  02 00  02 00   # id 0, 1 frame, 2 x 2\n"
                                             "00  03                    # no flags, screen video")),
      test::TagBytes(kPLACEOBJECT2, Hex("02  01 00  00 00   # a character (0) at depth 1")),
      test::TagBytes(kVIDEOFRAME, Hex(std::string("00 00  00 00   # stream 0, frame 0\n") + kScreenKeyFrame)),
      test::TagBytes(kSHOWFRAME, {}),
  });
  SwfDocument doc;
  ASSERT_NE(doc.LoadFromMemory(file, nullptr, nullptr), 0u);
  std::string svg;
  ASSERT_TRUE(WriteFrameSvg(doc, 0, 1, svg));
  EXPECT_NE(svg.find("<use xlink:href=\"#video_"), std::string::npos) << svg;
}

// Video is decoded by a module loaded on first use: without it (KORVAN_MODULES names the only folder
// looked in), or with a file in its place that does not load, a frame draws without the picture and says
// why; a PNG picture, which needs the drawing module too, is refused with the reason.
TEST(VideoModule, AMissingModuleIsSaidAndTheFrameDrawsWithoutThePicture) {
  test::TempDir dir;
  VideoMovie movie(kScreenVideo, 2, 2, {Hex(kScreenKeyFrame)});
  movie.doc.signature = {'F', 'W', 'S'};
  test::WriteFile(dir / "video.swf", movie.doc.SaveToMemory());
  std::filesystem::create_directory(dir / "empty");
  std::filesystem::create_directory(dir / "broken");
  test::WriteFile(dir / "broken" / "korvan_video_codec.so", Hex("7f 45 4c 46  00 00"));
  struct Case {
    const char* name;
    std::string modules;  // KORVAN_MODULES; empty: the program's own
    const char* output;
    int exitCode;
    const char* said;  // on stderr; empty: nothing
  };
  const Case cases[] = {
      {"found", "", "out.svg", 0, ""},
      {"missing", (dir / "empty").string(), "out.svg", 0,
       "Note: video cannot be decoded: the video module is missing (korvan_video_codec.so is not in "},
      {"broken", (dir / "broken").string(), "out.svg", 0,
       "Note: video cannot be decoded: the video module is missing ("},
      {"no drawing module", (dir / "empty").string(), "out.png", 1, "the drawing module is missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir / c.output);
    const std::string command = (c.modules.empty() ? "" : "KORVAN_MODULES='" + c.modules + "' ") + "'" +
                                KORVAN_CLI + "' render '" + (dir / "video.swf").string() + "' '" +
                                (dir / c.output).string() + "' 2>&1";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string said;
    char buffer[4096];
    for (size_t n = 0; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) said.append(buffer, n);
    const int status = ::pclose(pipe);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, c.exitCode) << said;
    if (*c.said == '\0') {
      EXPECT_EQ(said, "");
    } else {
      EXPECT_NE(said.find(c.said), std::string::npos) << said;
    }
    if (c.exitCode == 0) {
      const bool picture = test::ReadText(dir / c.output).find("<image id=\"video_") != std::string::npos;
      EXPECT_EQ(picture, c.modules.empty());
    }
  }
}

// The colour-conversion movies of the corpus show one picture, coded once with H.263 and once with VP6; the
// player's picture of each has these colours at these pixels (the picture is placed at the stage's origin at
// its own size).
TEST(VideoCorpus, ColourConversionPicturesHaveThePlayersColours) {
  const std::filesystem::path corpus = test::CorpusDir();
  if (corpus.empty()) GTEST_SKIP() << "the shared corpus (../shared/corpus) is absent: nothing to check";
  struct Pixel {
    uint32_t x, y;
    std::array<uint8_t, 3> rgb;
  };
  struct Case {
    const char* movie;
    std::vector<Pixel> pixels;
  };
  const Case cases[] = {
      {"ruffle--visual--video--colorconversion--h263.swf",
       {{160, 140, {255, 235, 135}},
        {224, 140, {124, 142, 254}},
        {288, 300, {13, 255, 2}},
        {352, 300, {253, 0, 0}}}},
      {"ruffle--visual--video--colorconversion--vp6.swf",
       {{160, 140, {48, 48, 48}}, {224, 300, {158, 158, 158}}, {300, 220, {72, 241, 0}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.movie);
    SwfDocument doc;
    ASSERT_NE(doc.LoadFromMemory(test::ReadFile(corpus / c.movie), nullptr, nullptr), 0u);
    const DefineVideoStreamTag* stream = nullptr;
    for (const TagPtr& tag : doc.tags) {
      if (stream == nullptr) stream = dynamic_cast<const DefineVideoStreamTag*>(tag.get());
    }
    ASSERT_NE(stream, nullptr);
    uint64_t budget = 1 << 20;
    const std::optional<VideoPicture> picture = VideoFrames(doc, *stream).PictureAt(0, budget);
    ASSERT_TRUE(picture.has_value());
    ASSERT_EQ(picture->width, 640u);
    ASSERT_EQ(picture->height, 480u);
    for (const Pixel& p : c.pixels) {
      const uint8_t* at = picture->rgba.data() + (static_cast<size_t>(p.y) * picture->width + p.x) * 4;
      EXPECT_EQ((std::array<uint8_t, 3>{at[0], at[1], at[2]}), p.rgb) << p.x << ',' << p.y;
    }
  }
}

}  // namespace
}  // namespace korvan
