#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "swf/SwfDocument.h"
#include "swf/Tag.h"
#include "tests/TestSupport.h"

namespace korvan {
namespace {

struct CliRun {
  int exitCode = -1;
  std::string output;  // stdout and stderr together
};

// Runs a shell command line (standard error joined to standard output).
CliRun RunShell(const std::string& command) {
  CliRun run;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
  const int status = ::pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

CliRun RunCli(const std::string& arguments) {
  return RunShell(std::string("'") + KORVAN_CLI + "' " + arguments + " 2>&1");
}

std::string Quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

TEST(Cli, InfoOnTheSampleMovie) {
  test::TempDir dir;
  ASSERT_EQ(RunCli("make-sample " + Quoted(dir / "sample.swf")).exitCode, 0);
  const CliRun info = RunCli("info " + Quoted(dir / "sample.swf"));
  EXPECT_EQ(info.exitCode, 0) << info.output;
  for (const char* line : {"Version: 6", "Compression: zlib (CWS)", "File length: 198 bytes",
                           "x 0 to 8000, y 0 to 6000 twips (400.00 x 300.00 pixels)", "Frame rate: 12.00",
                           "Frame count: 2", "Tags: 11"}) {
    EXPECT_NE(info.output.find(line), std::string::npos) << line << "\n" << info.output;
  }
  EXPECT_TRUE(std::filesystem::is_regular_file(dir / "sample" / "info.txt"));
  EXPECT_TRUE(std::filesystem::is_regular_file(dir / "sample" / "actions.txt"));
}

// What a load kept unparsed or found damaged is said on stderr; the movie still loads, and a save keeps it.
TEST(Cli, InfoSaysWhatTheLoadKeptUnparsedOrFoundDamaged) {
  // RECT 0..11000 x 0..8000, 12 fps, one frame, SHOWFRAME, END: 17 bytes, stated as 23.
  const std::vector<uint8_t> body = test::Hex("78 00 05 5f 00 00 0f a0 00  00 0c  01 00  40 00  00 00");
  struct Case {
    const char* name;
    std::vector<uint8_t> movie;
    const char* tags;
    const char* note;
  };
  const Case cases[] = {
      {"a list too long to parse", test::MovieOf({test::OverlongTags()}), "Tags: 175001",
       "The movie's tag list is too long to parse: its tags from the 175000th on, 1 of them, are kept as "
       "they are, unparsed, and saved back unchanged."},
      {"an LZMA body shorter than stated", test::MakeMovie(body, 'Z', 31), "Tags: 2",
       "The movie is damaged: its LZMA body ends after 17 of the 23 bytes its header states."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    test::WriteFile(dir / "movie.swf", c.movie);
    const CliRun info = RunCli("info " + Quoted(dir / "movie.swf"));
    EXPECT_EQ(info.exitCode, 0) << info.output;
    EXPECT_NE(info.output.find(c.tags), std::string::npos) << info.output;
    EXPECT_NE(info.output.find(c.note), std::string::npos) << info.output;
  }
}

TEST(Cli, SaveWritesAPlainMovie) {
  test::TempDir dir;
  ASSERT_EQ(RunCli("make-sample " + Quoted(dir / "sample.swf")).exitCode, 0);
  ASSERT_EQ(RunCli("make-sample " + Quoted(dir / "plain.swf") + " --plain").exitCode, 0);
  const CliRun save = RunCli("save " + Quoted(dir / "sample.swf") + " " + Quoted(dir / "out.swf"));
  EXPECT_EQ(save.exitCode, 0) << save.output;
  EXPECT_EQ(test::ReadFile(dir / "out.swf"), test::ReadFile(dir / "plain.swf"));
  const CliRun blocked = RunCli("save " + Quoted(dir / "sample.swf") + " " + Quoted(dir / "no" / "out.swf"));
  EXPECT_EQ(blocked.exitCode, 1);
  EXPECT_NE(blocked.output.find("Cannot save the movie"), std::string::npos) << blocked.output;
}

// save writes the movie as it was read, unless --reencode (after the file names, with or without a
// compression) asks for every record written anew.
TEST(Cli, SaveKeepsTheMovieAsReadUnlessToldToReencode) {
  test::TempDir dir;
  // RECT 0..11000 x 0..8000, 12 fps, one frame; code 200 with 3 bytes in the long form (200 << 6 | 63); END.
  const char* const header = "78 00 05 5f 00 00 0f a0 00  00 0c  01 00";
  const std::vector<uint8_t> movie =
      test::MakeMovie(test::Hex(std::string(header) + "3f 32 03 00 00 00 01 02 03 00 00"));
  const std::vector<uint8_t> reencoded =
      test::MakeMovie(test::Hex(std::string(header) + "03 32 01 02 03 00 00"));
  test::WriteFile(dir / "in.swf", movie);
  struct Case {
    const char* arguments;
    const std::vector<uint8_t>& uncompressed;
  };
  const Case cases[] = {
      {"", movie},
      {" --reencode", reencoded},
      {" --compress zlib --reencode", reencoded},
      {" --reencode --compress lzma", reencoded},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const CliRun save =
        RunCli("save " + Quoted(dir / "in.swf") + " " + Quoted(dir / "out.swf") + c.arguments);
    ASSERT_EQ(save.exitCode, 0) << save.output;
    SwfDocument out;
    ASSERT_NE(out.LoadFromMemory(test::ReadFile(dir / "out.swf"), nullptr, nullptr), 0u);
    EXPECT_EQ(out.SaveToMemory(), c.uncompressed);
  }
}

TEST(Cli, RenderDrawsAFrameAsSvgOrPng) {
  test::TempDir dir;
  ASSERT_EQ(RunCli("make-sample " + Quoted(dir / "sample.swf")).exitCode, 0);
  const CliRun svg = RunCli("render " + Quoted(dir / "sample.swf") + " " + Quoted(dir / "one.svg"));
  EXPECT_EQ(svg.exitCode, 0) << svg.output;
  const std::string text = test::ReadText(dir / "one.svg");
  EXPECT_NE(text.find("xmlns=\"http://www.w3.org/2000/svg\""), std::string::npos) << text;
  // The sample's stage is 400 x 300 pixels; the PNG is drawn at twice that.
  const CliRun png = RunCli("render " + Quoted(dir / "sample.swf") + " " + Quoted(dir / "two.png") + " --frame 2 --scale 2");
  EXPECT_EQ(png.exitCode, 0) << png.output;
  const std::vector<uint8_t> bytes = test::ReadFile(dir / "two.png");
  ASSERT_GE(bytes.size(), 24u);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4), (std::vector<uint8_t>{0x89, 'P', 'N', 'G'}));
  EXPECT_EQ(bytes[16] << 24 | bytes[17] << 16 | bytes[18] << 8 | bytes[19], 800);
  EXPECT_EQ(bytes[20] << 24 | bytes[21] << 16 | bytes[22] << 8 | bytes[23], 600);
  // Rendering loads the movie without writing its logs.
  EXPECT_FALSE(std::filesystem::exists(dir / "sample"));
  EXPECT_EQ(RunCli("render " + Quoted(dir / "sample.swf") + " " + Quoted(dir / "x.svg") + " --sprite 1").exitCode, 1);
  EXPECT_EQ(RunCli("render " + Quoted(dir / "sample.swf") + " " + Quoted(dir / "x.svg") + " --id 999").exitCode, 1);
  EXPECT_EQ(RunCli("render " + Quoted(dir / "sample.swf") + " " + Quoted(dir / "x.svg") + " --id 1 --sprite 3").exitCode, 2);
  const CliRun shape = RunCli("render " + Quoted(dir / "sample.swf") + " " + Quoted(dir / "shape.svg") + " --id 1");
  EXPECT_EQ(shape.exitCode, 0) << shape.output;
}

// A movie that draws nothing (a stage of no size, no objects) is an empty picture, said so, not a failure.
TEST(Cli, RenderOfNothingIsAnEmptyPicture) {
  test::TempDir dir;
  test::WriteFile(dir / "empty.swf", test::MovieOf({test::TagBytes(kSHOWFRAME, {})}));
  for (const char* out : {"e.svg", "e.png"}) {
    const CliRun run = RunCli("render " + Quoted(dir / "empty.swf") + " " + Quoted(dir / out));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Nothing is drawn in frame 1"), std::string::npos) << run.output;
  }
  const std::vector<uint8_t> png = test::ReadFile(dir / "e.png");
  ASSERT_GE(png.size(), 24u);
  EXPECT_EQ(png[19], 1);  // one pixel wide
  EXPECT_EQ(png[23], 1);  // and high
}

TEST(Cli, SaveCompressesOnRequestAndInfoSaysHow) {
  test::TempDir dir;
  ASSERT_EQ(RunCli("make-sample " + Quoted(dir / "plain.swf") + " --plain").exitCode, 0);
  struct Case {
    const char* option;
    char signature;
    const char* info;
  };
  const Case cases[] = {{"--compress lzma", 'Z', "Compression: LZMA (ZWS)"},
                        {"--compress zlib", 'C', "Compression: zlib (CWS)"},
                        {"", 'F', "Compression: none (FWS)"}};
  for (const Case& c : cases) {
    const auto out = dir / (std::string("out-") + c.signature + ".swf");
    const CliRun save = RunCli("save " + Quoted(dir / "plain.swf") + " " + Quoted(out) + " " + c.option);
    EXPECT_EQ(save.exitCode, 0) << save.output;
    const std::vector<uint8_t> bytes = test::ReadFile(out);
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(bytes[0], c.signature);
    const CliRun info = RunCli("info " + Quoted(out));
    EXPECT_NE(info.output.find(c.info), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("File length: 198 bytes"), std::string::npos) << info.output;
  }
  // The sample is version 6: players read LZMA movies only from version 13 on, and the save says so.
  EXPECT_NE(RunCli("save " + Quoted(dir / "plain.swf") + " " + Quoted(dir / "z.swf") + " --compress lzma")
                .output.find("from version 13 on"),
            std::string::npos);
  EXPECT_EQ(RunCli("save " + Quoted(dir / "plain.swf") + " " + Quoted(dir / "x.swf") + " --compress rar").exitCode,
            2);
}

TEST(Cli, InvalidFilesAndUsage) {
  test::TempDir dir;
  test::WriteFile(dir / "x.txt", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'});
  const CliRun invalid = RunCli("info " + Quoted(dir / "x.txt"));
  EXPECT_EQ(invalid.exitCode, 1);
  EXPECT_NE(invalid.output.find("x.txt is not a valid Macromedia Flash file."), std::string::npos) << invalid.output;
  const CliRun missing = RunCli("info " + Quoted(dir / "missing.swf"));
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.output.find("missing.swf is not a valid Macromedia Flash file."), std::string::npos);
  EXPECT_EQ(RunCli("").exitCode, 2);
  EXPECT_EQ(RunCli("info").exitCode, 2);
  EXPECT_EQ(RunCli("frobnicate x").exitCode, 2);
}

TEST(Cli, ScriptsDumpAndExport) {
  test::TempDir dir;
  ASSERT_EQ(RunCli("make-sample " + Quoted(dir / "sample.swf")).exitCode, 0);
  const CliRun scripts = RunCli("scripts " + Quoted(dir / "sample.swf"));
  EXPECT_EQ(scripts.exitCode, 0) << scripts.output;
  const auto script = dir / "sample" / "script" / "sample_script_00000.txt";
  EXPECT_NE(scripts.output.find(script.string()), std::string::npos) << scripts.output;
  EXPECT_EQ(test::ReadText(script), "//movie\r\n\r\n//frame 1 (DOACTION)\r\n\r\nstop();\r\n");
  EXPECT_EQ(test::ReadText(dir / "sample" / "actions.txt"), "stop();\r\n");

  const CliRun dump = RunCli("dump " + Quoted(dir / "sample.swf"));
  EXPECT_EQ(dump.exitCode, 0);
  EXPECT_NE(dump.output.find("[3] DEFINESPRITE"), std::string::npos) << dump.output;
  EXPECT_NE(dump.output.find("name: \"start\""), std::string::npos);

  const CliRun byId = RunCli("export " + Quoted(dir / "sample.swf") + " --id 1 --shape svg");
  EXPECT_EQ(byId.exitCode, 0) << byId.output;
  const auto shapeSvg = dir / "sample" / "shape" / "sample_shape_00001.svg";
  EXPECT_NE(byId.output.find(shapeSvg.string()), std::string::npos) << byId.output;
  EXPECT_NE(test::ReadText(shapeSvg).find("xmlns=\"http://www.w3.org/2000/svg\""), std::string::npos);
  EXPECT_EQ(RunCli("export " + Quoted(dir / "sample.swf") + " --id 77").exitCode, 1);
  const CliRun byKind = RunCli("export " + Quoted(dir / "sample.swf") + " --kind script");
  EXPECT_EQ(byKind.exitCode, 0);
  EXPECT_NE(byKind.output.find(script.string()), std::string::npos);
  const CliRun texts =
      RunCli("export " + Quoted(dir / "sample.swf") + " --kind text --sound wav --encoding utf8");
  EXPECT_EQ(texts.exitCode, 0) << texts.output;
  EXPECT_EQ(test::ReadFile(dir / "sample" / "text" / "sample_text_00000.txt"), test::Hex("ef bb bf"));
  for (const char* bad : {" --kind nothing", " --image gif", " --id 0", " --id", " --frame", " --sound mp3",
                          " --encoding latin1"}) {
    EXPECT_EQ(RunCli("export " + Quoted(dir / "sample.swf") + bad).exitCode, 2) << bad;
  }
}

TEST(Cli, StandaloneMoviesAndTheSswfScript) {
  test::TempDir dir;
  const std::string movie = Quoted(dir / "sample.swf");
  ASSERT_EQ(RunCli("make-sample " + movie + " --plain").exitCode, 0);
  const auto reloads = [](const std::filesystem::path& path) {
    SwfDocument doc;
    return doc.LoadFromMemory(test::ReadFile(path), nullptr, nullptr) > 0;
  };
  // The sample's shapes 1 and 2, sprite 3 placing shape 1, and two frames.
  const CliRun shape = RunCli("export " + movie + " --id 1 --shape swf");
  EXPECT_EQ(shape.exitCode, 0) << shape.output;
  EXPECT_TRUE(reloads(dir / "sample" / "shape" / "sample_shape_00001.swf"));
  const CliRun sprites = RunCli("export " + movie + " --kind sprite");
  EXPECT_EQ(sprites.exitCode, 0) << sprites.output;
  EXPECT_TRUE(reloads(dir / "sample" / "sprite" / "sample_sprite_00003.swf"));
  const CliRun frame = RunCli("export " + movie + " --frame-movie 2");
  EXPECT_EQ(frame.exitCode, 0) << frame.output;
  EXPECT_TRUE(reloads(dir / "sample" / "frame" / "sample_frame_00002.swf"));
  EXPECT_EQ(RunCli("export " + movie + " --sprite 3 --frame-movie 1").exitCode, 0);
  EXPECT_EQ(RunCli("export " + movie + " --sprite 2 --frame-movie 1").exitCode, 1);  // shape 2 is no sprite
  for (const char* bad : {" --frame-movie 0", " --sprite 3", " --id 1 --frame-movie 1"}) {
    EXPECT_EQ(RunCli("export " + movie + bad).exitCode, 2) << bad;
  }
  const CliRun sswf = RunCli("save " + movie + " " + Quoted(dir / "shapes.SSWF"));
  EXPECT_EQ(sswf.exitCode, 0) << sswf.output;
  const std::string script = test::ReadText(dir / "shapes.SSWF");
  EXPECT_NE(script.find("shape \"shape_00002\" {\r\n"), std::string::npos) << script;
  EXPECT_NE(script.find("place object {id: shape_00001;"), std::string::npos) << script;
}

TEST(Cli, SaysWhenNoLogWasWritten) {
  test::TempDir dir;
  ASSERT_EQ(RunCli("make-sample " + Quoted(dir / "sample.swf")).exitCode, 0);
  test::WriteFile(dir / "sample", {});  // a file where the log folder would go
  const CliRun info = RunCli("info " + Quoted(dir / "sample.swf"));
  EXPECT_EQ(info.exitCode, 1);  // writing the logs is what info is for
  EXPECT_NE(info.output.find("No log was written"), std::string::npos) << info.output;
  EXPECT_EQ(info.output.find("Logs:"), std::string::npos) << info.output;
}

TEST(Cli, RefusesPipesAndFoldersAtOnce) {
  test::TempDir dir;
  // A movie piped through /dev/stdin is a pipe: refused, and no folder is made for it.
  const CliRun piped = RunShell("printf 'FWS' | '" + std::string(KORVAN_CLI) + "' info /dev/stdin 2>&1");
  EXPECT_EQ(piped.exitCode, 1);
  EXPECT_NE(piped.output.find("Cannot open /dev/stdin: it is a pipe (FIFO)"), std::string::npos) << piped.output;
  EXPECT_FALSE(std::filesystem::exists("/dev/stdin_files"));
  const CliRun folder = RunCli("info " + Quoted(dir.path()));
  EXPECT_EQ(folder.exitCode, 1);
  EXPECT_NE(folder.output.find("it is a folder"), std::string::npos) << folder.output;
}

TEST(Cli, AFullDiskNeitherLosesTheMovieNorPassesForALog) {
  test::TempDir dir;
  // A kept tag of code 200 with 1,000 bytes, and 100 SHOWFRAMEs: the movie and its parse log both pass
  // 512 bytes.
  std::vector<std::vector<uint8_t>> tags(100, test::TagBytes(1, {}));
  tags.push_back(test::TagBytes(200, std::vector<uint8_t>(1000, 0x41)));
  test::WriteFile(dir / "sample.swf", test::MovieOf(tags));
  const std::vector<uint8_t> original = test::ReadFile(dir / "sample.swf");
  // ulimit -f counts blocks of 512 bytes: the logs and the saved movie stop growing at 512 bytes.
  const std::string limited = "ulimit -f 1; trap '' XFSZ; '" + std::string(KORVAN_CLI) + "' ";
  const CliRun save = RunShell(limited + "save " + Quoted(dir / "sample.swf") + " " + Quoted(dir / "sample.swf") + " 2>&1");
  EXPECT_EQ(save.exitCode, 1);
  EXPECT_NE(save.output.find("Cannot save the movie"), std::string::npos) << save.output;
  EXPECT_EQ(test::ReadFile(dir / "sample.swf"), original);
  const CliRun info = RunShell(limited + "info " + Quoted(dir / "sample.swf") + " 2>&1");
  EXPECT_EQ(info.exitCode, 1);
  EXPECT_NE(info.output.find("The log is incomplete: "), std::string::npos) << info.output;
  EXPECT_EQ(info.output.find("Logs:"), std::string::npos) << info.output;
}

}  // namespace
}  // namespace korvan
