#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <vector>

#include "core/Sha256.h"
#include "swf/SwfDocument.h"
#include "swf/Tag.h"
#include "tests/TestSupport.h"

namespace korvan {
namespace {

struct CliRun {
  int exitCode = -1;
  std::string output;  // stdout, then stderr (or both together)
  std::string error;   // stderr, when kept apart
};

// Runs a shell command line (standard error joined to standard output).
CliRun RunShell(const std::string& command) {
  CliRun run;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
  // The output has been read to its end by now, so the child is not cut off by a closed pipe.
  // pclose waits for it and returns a wait status, not an exit code, which is why the macros must
  // unpack it.
  const int status = ::pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// The program's path is quoted here, but the arguments are passed as they are so that the shell
// splits them into words. Any path among them has to go through Quoted first.
CliRun RunCli(const std::string& arguments) {
  return RunShell(std::string("'") + KORVAN_CLI + "' " + arguments + " 2>&1");
}

// Runs the command line with stdout and stderr kept apart.
CliRun RunCliApart(const std::string& arguments, const std::filesystem::path& scratch) {
  const std::filesystem::path err = scratch / "stderr.txt";
  CliRun run = RunShell(std::string("'") + KORVAN_CLI + "' " + arguments + " 2>'" + err.string() + "'");
  run.error = test::ReadText(err);
  std::filesystem::remove(err);
  return run;
}

std::string Quoted(const std::filesystem::path& path) {
  return "'" + path.string() + "'";
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = std::min(text.find('\n', at), text.size());
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// A member of a manifest line: the text of a string (the manifest's paths and names hold no escapes here),
// the digits of a number, or the inside of an array; empty when the line has no such member.
std::string Member(const std::string& line, const std::string& key) {
  const std::string lead = "\"" + key + "\":";
  const size_t at = line.find(lead);
  if (at == std::string::npos) return {};
  const size_t start = at + lead.size();
  if (line[start] == '"') return line.substr(start + 1, line.find('"', start + 1) - start - 1);
  if (line[start] == '[') return line.substr(start + 1, line.find(']', start) - start - 1);
  return line.substr(start, line.find_first_of(",}", start) - start);
}

std::vector<std::string> RegularFilesUnder(const std::filesystem::path& folder) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files.push_back(entry.path().lexically_relative(folder).string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Every command line's exit status and the words that tell what it did: its usage, its errors (one line
// naming the argument and what it takes), the conventions every command shares.
TEST(Cli, CommandLines) {
  test::TempDir dir;
  const std::string movie = Quoted(dir / "sample.swf");
  ASSERT_EQ(RunCli("make-sample " + movie).exitCode, 0);
  test::WriteFile(dir / "-dash.swf", test::ReadFile(dir / "sample.swf"));
  test::WriteFile(dir / "empty.swf", test::MovieOf({test::TagBytes(kSHOWFRAME, {})}));
  enum Stream { kOut, kErr };
  struct Case {
    std::string arguments;
    int status;
    Stream stream;
    std::vector<std::string> words;
  };
  const std::string svg = " " + Quoted(dir / "x.svg");
  const std::vector<Case> cases = {
      {"", 2, kErr, {"usage: korvan-cli COMMAND", "export"}},
      {"--help",
       0,
       kOut,
       {"Commands:", "info", "dump", "describe", "export", "scripts", "render", "save", "batch",
        "make-sample", "Exit status"}},
      {"-h", 0, kOut, {"Commands:"}},
      {"help export", 0, kOut, {"usage: korvan-cli export MOVIE..."}},
      {"--version", 0, kOut, {"korvan-cli 0.", "zlib", "libpng", "librsvg", "libavcodec"}},
      {"frobnicate x", 2, kErr, {"korvan-cli: unknown command 'frobnicate': use info, dump"}},
      {"info --help", 0, kOut, {"usage: korvan-cli info MOVIE...", "--json"}},
      {"dump --help", 0, kOut, {"usage: korvan-cli dump MOVIE"}},
      {"describe --help", 0, kOut, {"usage: korvan-cli describe MOVIE INDEX"}},
      {"export --help",
       0,
       kOut,
       {"usage: korvan-cli export", "--all", "--names", "--json", "--morph svg|swf"}},
      {"scripts --help", 0, kOut, {"usage: korvan-cli scripts"}},
      {"render --help", 0, kOut, {"usage: korvan-cli render"}},
      {"save --help", 0, kOut, {"usage: korvan-cli save", "--reencode"}},
      {"batch --help", 0, kOut, {"usage: korvan-cli batch", "--shard I/N", "manifest.jsonl"}},
      {"make-sample --help", 0, kOut, {"usage: korvan-cli make-sample"}},
      {"export --frobnicate --help", 0, kOut, {"usage: korvan-cli export"}},  // help wins
      {"info", 2, kErr, {"korvan-cli info: name a movie"}},
      {"dump " + movie + " " + movie, 2, kErr, {"korvan-cli dump: name one movie"}},
      {"info " + Quoted(dir / "missing.swf"), 1, kErr, {"missing.swf is not a valid Macromedia Flash file."}},
      {"export " + movie + " --frobnicate", 2, kErr, {"unknown option '--frobnicate': use --all, --kind"}},
      {"export " + movie + " --kind sounds",
       2,
       kErr,
       {"korvan-cli export: unknown kind 'sounds': use shape, image, morph, font, text, sound, button, "
        "sprite, "
        "video, frame, script or all"}},
      {"export " + movie + " --kind shape,nothing", 2, kErr, {"unknown kind 'nothing'"}},
      {"export " + movie + " --image gif", 2, kErr, {"unknown image type 'gif': use png, bmp or pcx"}},
      {"export " + movie + " --sound mp3", 2, kErr, {"unknown sound type 'mp3': use wav or stored"}},
      {"export " + movie + " --encoding latin1",
       2,
       kErr,
       {"unknown encoding type 'latin1': use utf8 or utf16"}},
      {"export " + movie + " --text doc", 2, kErr, {"use svg, txt or swf"}},
      {"export " + movie + " --id 0", 2, kErr, {"bad id '0': use a character id from 1 to 65535"}},
      {"export " + movie + " --id", 2, kErr, {"--id needs a value: use a character id from 1 to 65535"}},
      {"export " + movie + " --frame-movie 0",
       2,
       kErr,
       {"bad frame-movie '0': use a frame number from 1 to 65535"}},
      {"export " + movie + " --sprite 3", 2, kErr, {"--sprite goes with --frame-movie N"}},
      {"export " + movie + " --id 1 --frame-movie 1", 2, kErr, {"--frame-movie goes with neither"}},
      {"export " + movie + " --all --id 1", 2, kErr, {"--id goes with neither --kind nor --all"}},
      {"export " + movie + " -j 0", 2, kErr, {"bad number of jobs '0'"}},
      {"export " + movie + " --id 77 -o " + Quoted(dir / "o"),
       1,
       kErr,
       {"no character has the id 77: the movie has 3 characters (ids 1 to 3)"}},
      {"export " + movie + " --frame-movie 9 -o " + Quoted(dir / "o"),
       1,
       kErr,
       {"frame 9 does not exist: the movie has 2 frames"}},
      {"export " + movie + " --sprite 2 --frame-movie 1 -o " + Quoted(dir / "o"),
       1,
       kErr,
       {"no sprite has the id 2: the movie has 1 sprite (id 3)"}},
      {"export --kind shape " + movie + " -o " + Quoted(dir / "o"),
       0,
       kOut,
       {"sample_shape_00001.svg"}},  // options first
      {"export -o " + Quoted(dir / "o") + " -- " + Quoted(dir / "-dash.swf"),
       0,
       kOut,
       {"-dash_shape_00001.svg"}},
      {"render " + movie + " " + Quoted(dir / "x.jpg"),
       2,
       kErr,
       {"korvan-cli render: cannot tell the format of '",
        "x.jpg': name the output .svg (an SVG document) or .png"}},
      {"render " + movie + svg + " --frame 0",
       2,
       kErr,
       {"bad frame '0': use a frame number from 1 to 65535"}},
      {"render " + movie + svg + " --frame 999",
       1,
       kErr,
       {"frame 999 does not exist: the movie has 2 frames"}},
      {"render " + movie + svg + " --sprite 3 --frame 12",
       1,
       kErr,
       {"frame 12 does not exist: sprite 3 has 2 frames"}},
      {"render " + movie + svg + " --scale abc", 2, kErr, {"bad scale 'abc': use a number from 0.01 to 100"}},
      {"render " + movie + svg + " --id 1 --sprite 3", 2, kErr, {"--sprite and --id"}},
      {"render " + movie + svg + " --sprite 1", 1, kErr, {"no sprite has the id 1: the movie has 1 sprite"}},
      {"render " + movie + svg + " --id 999",
       1,
       kErr,
       {"no character has the id 999: the movie defines 3 characters"}},
      {"render " + Quoted(dir / "empty.swf") + svg, 0, kErr, {"Nothing is drawn in frame 1"}},
      {"save " + movie + " " + Quoted(dir / "x.swf") + " --compress rar",
       2,
       kErr,
       {"unknown compression 'rar': use zlib or lzma"}},
      {"describe " + movie + " 99",
       1,
       kErr,
       {"no tag at position 99: the movie's list holds 11 tags (0 to 10)"}},
      {"describe " + movie + " abc", 2, kErr, {"bad tag position 'abc'"}},
      {"describe " + movie + " --id 77", 1, kErr, {"no character has the id 77"}},
      {"describe " + movie + " --id 3", 0, kOut, {"Name: DEFINESPRITE", "Frames: 2", "Offset: 0x"}},
      {"describe " + movie + " --id 3 --json", 0, kOut, {"{\"name\":\"DEFINESPRITE\"", "\"Frames\":\"2\""}},
      {"batch", 2, kErr, {"korvan-cli batch: name the folders or movies"}},
      {"batch " + Quoted(dir.path()) + " --shard 0/3", 2, kErr, {"bad shard '0/3': use I/N"}},
      {"batch " + Quoted(dir.path()) + " --shard 4/3", 2, kErr, {"bad shard '4/3'"}},
      {"batch " + Quoted(dir.path()) + " --command fly",
       2,
       kErr,
       {"unknown command 'fly' to run: use export, render or info"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const CliRun run = RunCliApart(c.arguments, dir.path());
    EXPECT_EQ(run.exitCode, c.status) << run.output << run.error;
    const std::string& text = c.stream == kOut ? run.output : run.error;
    for (const std::string& word : c.words)
      EXPECT_NE(text.find(word), std::string::npos) << word << "\n" << text;
    // A usage error is one line.
    if (c.status == 2 && !c.arguments.empty()) {
      EXPECT_EQ(Lines(run.error).size(), 1u) << run.error;
    }
  }
  // make-sample --help writes no file named --help; --quiet leaves the notes out.
  EXPECT_FALSE(std::filesystem::exists(dir / "--help"));
  const CliRun quiet = RunCliApart("render " + Quoted(dir / "empty.swf") + svg + " --quiet", dir.path());
  EXPECT_EQ(quiet.exitCode, 0);
  EXPECT_EQ(quiet.error, "");
  // Commands that only read write no logs: no folder was made beside the sample.
  EXPECT_FALSE(std::filesystem::exists(dir / "sample")) << "logs written by a command that only reads";
}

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
  // With -o the logs go to DIR/STEM.
  EXPECT_EQ(RunCli("info " + Quoted(dir / "sample.swf") + " -o " + Quoted(dir / "logs")).exitCode, 0);
  EXPECT_TRUE(std::filesystem::is_regular_file(dir / "logs" / "sample" / "info.txt"));
}

// info --json: one line a movie with what an archivist sorts a collection by, and no logs.
TEST(Cli, InfoAsJson) {
  test::TempDir dir;
  test::WriteFile(dir / "families.swf", test::FamiliesMovie());
  test::WriteFile(dir / "modern.swf", test::ModernMovie());
  test::WriteFile(dir / "named.swf", test::NamedMovie());
  const CliRun run = RunCliApart("info --json " + Quoted(dir / "families.swf") + " " +
                                     Quoted(dir / "modern.swf") + " " + Quoted(dir / "named.swf"),
                                 dir.path());
  EXPECT_EQ(run.exitCode, 0) << run.error;
  const std::vector<std::string> lines = Lines(run.output);
  ASSERT_EQ(lines.size(), 3u) << run.output;
  for (const char* member :
       {"\"type\":\"movie\"", "\"status\":\"loaded\"", "\"sha256\":", "\"version\":6",
        "\"actionScript\":\"1/2\"", "\"counts\":{\"shape\":2,\"image\":2,\"morph\":1,\"font\":2",
        "\"sprite\":1", "\"damagedTags\":", "\"ceilingsReached\":[]"}) {
    EXPECT_NE(lines[0].find(member), std::string::npos) << member << "\n" << lines[0];
  }
  for (const char* member : {"\"version\":10", "\"actionScript\":\"3\"",
                             "\"fileAttributes\":{\"actionScript3\":true", "\"doAbc\":1"}) {
    EXPECT_NE(lines[1].find(member), std::string::npos) << member << "\n" << lines[1];
  }
  EXPECT_NE(lines[2].find("\"actionScript\":\"none\""), std::string::npos) << lines[2];
  EXPECT_EQ(RegularFilesUnder(dir.path()),
            (std::vector<std::string>{"families.swf", "modern.swf", "named.swf"}));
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
    const CliRun json = RunCli("info --json " + Quoted(dir / "movie.swf"));
    EXPECT_NE(json.output.find(c.note), std::string::npos) << json.output;
  }
}

TEST(Cli, SaveWritesAPlainMovie) {
  test::TempDir dir;
  ASSERT_EQ(RunCli("make-sample " + Quoted(dir / "sample.swf")).exitCode, 0);
  ASSERT_EQ(RunCli("make-sample " + Quoted(dir / "plain.swf") + " --plain").exitCode, 0);
  const CliRun save = RunCli("save " + Quoted(dir / "sample.swf") + " " + Quoted(dir / "out.swf"));
  EXPECT_EQ(save.exitCode, 0) << save.output;
  EXPECT_EQ(test::ReadFile(dir / "out.swf"), test::ReadFile(dir / "plain.swf"));
  EXPECT_EQ(
      RunCli("save " + Quoted(dir / "sample.swf") + " " + Quoted(dir / "again.swf") + " --reencode").exitCode,
      0);
  EXPECT_EQ(test::ReadFile(dir / "again.swf"), test::ReadFile(dir / "plain.swf"));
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
  const CliRun png =
      RunCli("render " + Quoted(dir / "sample.swf") + " " + Quoted(dir / "two.PNG") + " --frame 2 --scale 2");
  EXPECT_EQ(png.exitCode, 0) << png.output;
  const std::vector<uint8_t> bytes = test::ReadFile(dir / "two.PNG");
  ASSERT_GE(bytes.size(), 24u);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4),
            (std::vector<uint8_t>{0x89, 'P', 'N', 'G'}));
  EXPECT_EQ(bytes[16] << 24 | bytes[17] << 16 | bytes[18] << 8 | bytes[19], 800);
  EXPECT_EQ(bytes[20] << 24 | bytes[21] << 16 | bytes[22] << 8 | bytes[23], 600);
  // Rendering loads the movie without writing its logs.
  EXPECT_FALSE(std::filesystem::exists(dir / "sample"));
  const CliRun shape =
      RunCli("render " + Quoted(dir / "sample.swf") + " " + Quoted(dir / "shape.svg") + " --id 1");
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
}

TEST(Cli, InvalidFiles) {
  test::TempDir dir;
  test::WriteFile(dir / "x.txt", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'});
  const CliRun invalid = RunCli("info " + Quoted(dir / "x.txt"));
  EXPECT_EQ(invalid.exitCode, 1);
  EXPECT_NE(invalid.output.find("x.txt is not a valid Macromedia Flash file."), std::string::npos)
      << invalid.output;
  // An export of several movies reports the one that does not load and goes on with the others.
  ASSERT_EQ(RunCli("make-sample " + Quoted(dir / "sample.swf")).exitCode, 0);
  const CliRun both = RunCli("export " + Quoted(dir / "x.txt") + " " + Quoted(dir / "sample.swf") + " -o " +
                             Quoted(dir / "out") + " --kind shape");
  EXPECT_EQ(both.exitCode, 1);
  EXPECT_NE(both.output.find("x.txt is not a valid Macromedia Flash file."), std::string::npos)
      << both.output;
  EXPECT_TRUE(std::filesystem::is_regular_file(dir / "out" / "sample" / "shape" / "sample_shape_00001.svg"));
}

TEST(Cli, ScriptsDumpAndExport) {
  test::TempDir dir;
  ASSERT_EQ(RunCli("make-sample " + Quoted(dir / "sample.swf")).exitCode, 0);
  const CliRun scripts = RunCli("scripts " + Quoted(dir / "sample.swf"));
  EXPECT_EQ(scripts.exitCode, 0) << scripts.output;
  const auto script = dir / "sample" / "script" / "sample_script_00000.txt";
  EXPECT_NE(scripts.output.find(script.string()), std::string::npos) << scripts.output;
  // Structured by default: it shows the trace the actions as stored leave out.
  EXPECT_EQ(test::ReadText(script),
            "//movie\r\n\r\n//frame 1 (DOACTION)\r\n\r\ntrace(\"Hello from KORVAN\");\r\nstop();\r\n");
  EXPECT_EQ(RunCli("scripts " + Quoted(dir / "sample.swf") + " --script stored").exitCode, 0);
  EXPECT_EQ(test::ReadText(script), "//movie\r\n\r\n//frame 1 (DOACTION)\r\n\r\nstop();\r\n");
  // Writing the logs is info's job, and any command's with --logs.
  EXPECT_FALSE(std::filesystem::exists(dir / "sample" / "actions.txt"));
  EXPECT_EQ(RunCli("scripts " + Quoted(dir / "sample.swf") + " --logs").exitCode, 0);
  EXPECT_EQ(test::ReadText(dir / "sample" / "actions.txt"), "stop();\r\n");

  const CliRun dump = RunCli("dump " + Quoted(dir / "sample.swf"));
  EXPECT_EQ(dump.exitCode, 0);
  EXPECT_NE(dump.output.find("[3] DEFINESPRITE"), std::string::npos) << dump.output;
  EXPECT_NE(dump.output.find("name: \"start\""), std::string::npos);

  const CliRun byId = RunCli("export " + Quoted(dir / "sample.swf") + " --id 1");
  EXPECT_EQ(byId.exitCode, 0) << byId.output;
  const auto shapeSvg = dir / "sample" / "shape" / "sample_shape_00001.svg";
  EXPECT_NE(byId.output.find(shapeSvg.string()), std::string::npos) << byId.output;
  EXPECT_NE(test::ReadText(shapeSvg).find("xmlns=\"http://www.w3.org/2000/svg\""), std::string::npos);
  const CliRun byKind = RunCli("export " + Quoted(dir / "sample.swf") + " --kind script");
  EXPECT_EQ(byKind.exitCode, 0);
  EXPECT_NE(byKind.output.find(script.string()), std::string::npos);
  // The earlier formats stay selectable: the file of every text in UTF-16 here.
  const CliRun texts = RunCli("export " + Quoted(dir / "sample.swf") + " --kind text --encoding utf16");
  EXPECT_EQ(texts.exitCode, 0) << texts.output;
  EXPECT_EQ(test::ReadFile(dir / "sample" / "text" / "sample_text_00000.txt"), test::Hex("ff fe"));
}

// A movie of ActionScript 3 (and a DOACTION): what info says, the files scripts writes, the manifest.
TEST(Cli, ActionScript3) {
  test::TempDir dir;
  test::WriteFile(dir / "game.swf", test::GameMovie(true));
  test::WriteFile(dir / "only.swf", test::GameMovie(false));
  const std::string game = Quoted(dir / "game.swf");

  const CliRun info = RunCliApart("info " + game, dir.path());
  EXPECT_EQ(info.exitCode, 0) << info.error;
  EXPECT_NE(info.output.find("Tags: 7\nActionScript: 3 (FILEATTRIBUTES), and 1/2 in its action tags\n"
                             "ABC: 1 file, 2 classes, 7 methods, 7 method bodies, 2 scripts\n"),
            std::string::npos)
      << info.output;
  const std::string actions = test::ReadText(dir / "game" / "actions.txt");
  EXPECT_NE(
      actions.find("\r\n// DOABC2 \"frame1\": ActionScript 3, ABC 46.16: 2 classes, 7 methods, 7 bodies, "
                   "48 bytes of code; classes game.Unit, game.Player; korvan-cli scripts writes them as .as "
                   "files into the movie's as3 folder\r\nstop();\r\n"),
      std::string::npos)
      << actions;
  const CliRun json = RunCliApart("info --json " + game, dir.path());
  for (const char* member :
       {"\"actionScript\":\"3\"", "\"doAbc\":1",
        "\"abc\":{\"files\":1,\"classes\":2,\"methods\":7,\"bodies\":7,\"scripts\":2,\"definitions\":2,"
        "\"damagedFiles\":0}",
        "\"script\":3}"}) {
    EXPECT_NE(json.output.find(member), std::string::npos) << member << "\n" << json.output;
  }
  // A damaged ABC file is named, with where its damage starts.
  std::vector<uint8_t> cut = test::Hex(test::kGameAbc);
  cut.resize(cut.size() - 20);
  std::vector<uint8_t> damaged = test::Hex("00 00 00 00  00");
  damaged.insert(damaged.end(), cut.begin(), cut.end());
  test::WriteFile(dir / "damaged.swf", test::MovieOf({test::TagBytes(kDOABC2, damaged)}, 10));
  const CliRun broken = RunCliApart("info " + Quoted(dir / "damaged.swf"), dir.path());
  EXPECT_NE(
      broken.output.find("ActionScript: 3 (its DOABC tags; its FILEATTRIBUTES does not say ActionScript 3)\n"
                         "ABC: 1 file, 2 classes, 7 methods, 7 method bodies, 2 scripts\n"
                         "Damaged ABC: DOABC2: ABC 46.16: 2 classes, 7 methods, 7 bodies, 33 bytes of code; "
                         "damaged in 1 place, first the method body 6: the bytes end inside it\n"),
      std::string::npos)
      << broken.output;
  // describe on the DOABC (the third tag) says what its ABC file holds.
  const CliRun describe = RunCli("describe " + game + " 2");
  EXPECT_NE(describe.output.find("ABC version: 46.16\nClasses: 2\nMethods: 7\n"), std::string::npos)
      << describe.output;

  // scripts writes each class at its package's path, and the movie's ActionScript 1/2 beside them.
  struct Case {
    const char* options;
    std::vector<std::string> files;
  };
  const Case cases[] = {
      {"", {"as3/game/Player.as", "as3/game/Unit.as", "script/game_script_00000.txt"}},
      {" --pcode", {"as3/game/Player.pcode", "as3/game/Unit.pcode", "script/game_script_00000.pcode"}},
  };
  for (const Case& c : cases) {
    const std::filesystem::path out = dir / (std::string("out") + c.options);
    const CliRun scripts = RunCliApart("scripts " + game + c.options + " -o " + Quoted(out), dir.path());
    EXPECT_EQ(scripts.exitCode, 0) << scripts.error;
    EXPECT_EQ(RegularFilesUnder(out / "game"), c.files) << c.options;
    EXPECT_EQ(Lines(scripts.output).size(), 3u) << scripts.output;
  }
  const std::string player = test::ReadText(dir / "out" / "game" / "as3" / "game" / "Player.as");
  EXPECT_EQ(player.rfind("package game\n{\n   public class Player extends Unit\n", 0), 0u) << player;
  EXPECT_NE(player.find("\n// script 1 of DOABC2 \"frame1\": its initialiser (method 6)\n"),
            std::string::npos);
  const std::filesystem::path pcode = dir / "out --pcode" / "game";
  EXPECT_NE(test::ReadText(pcode / "as3" / "game" / "Player.pcode").find("\n// method jump\n"),
            std::string::npos);
  EXPECT_EQ(test::ReadText(pcode / "script" / "game_script_00000.pcode"),
            "//movie\r\n\r\n//frame 1 (DOACTION)\r\n\r\n0000  stop\r\n");
  // A movie of ActionScript 3 alone writes its classes.
  const CliRun only = RunCliApart("scripts " + Quoted(dir / "only.swf"), dir.path());
  EXPECT_EQ(only.exitCode, 0) << only.error;
  EXPECT_EQ(only.error.find("No file was written"), std::string::npos) << only.error;
  EXPECT_EQ(RegularFilesUnder(dir / "only"),
            (std::vector<std::string>{"as3/game/Player.as", "as3/game/Unit.as"}));

  // The manifest lists each file with its definition, the characters of its class and its scripts.
  const CliRun manifest =
      RunCliApart("export --all --json " + game + " -o " + Quoted(dir / "all"), dir.path());
  EXPECT_EQ(manifest.exitCode, 0) << manifest.error;
  std::vector<std::string> as3;
  for (const std::string& line : Lines(manifest.output)) {
    if (line.find("/as3/") != std::string::npos) as3.push_back(line);
  }
  ASSERT_EQ(as3.size(), 2u) << manifest.output;
  struct Line {
    const char* definition;
    const char* characters;
    const char* scripts;
    const char* path;
  };
  const Line expected[] = {{"game.Unit", "", "0", "as3/game/Unit.as"},
                           {"game.Player", "2", "1", "as3/game/Player.as"}};
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(Member(as3[i], "kind"), "script") << as3[i];
    EXPECT_EQ(Member(as3[i], "definitionKind"), "class") << as3[i];
    EXPECT_EQ(Member(as3[i], "definition"), expected[i].definition) << as3[i];
    EXPECT_EQ(Member(as3[i], "characters"), expected[i].characters) << as3[i];
    EXPECT_EQ(Member(as3[i], "scripts"), expected[i].scripts) << as3[i];
    EXPECT_EQ(Member(as3[i], "status"), "written") << as3[i];
    EXPECT_NE(as3[i].find("\"tag\":{\"code\":82,\"name\":\"DOABC2\""), std::string::npos) << as3[i];
    const std::string path = Member(as3[i], "path");
    EXPECT_EQ(path.substr(path.size() - std::string(expected[i].path).size()), expected[i].path);
    EXPECT_TRUE(std::filesystem::is_regular_file(path)) << path;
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
  EXPECT_TRUE(reloads(dir / "sample" / "frame" / "sample_sprite_00003_frame_00001.swf"));
  const CliRun sswf = RunCli("save " + movie + " " + Quoted(dir / "shapes.SSWF"));
  EXPECT_EQ(sswf.exitCode, 0) << sswf.output;
  const std::string script = test::ReadText(dir / "shapes.SSWF");
  EXPECT_NE(script.find("shape \"shape_00002\" {\r\n"), std::string::npos) << script;
  EXPECT_NE(script.find("place object {id: shape_00001;"), std::string::npos) << script;
}

// export --all with the command line's defaults writes every kind in the format a user expects of it.
TEST(Cli, ExportAllOfAMovieOfEveryFamily) {
  test::TempDir dir;
  test::WriteFile(dir / "fam.swf", test::FamiliesMovie());
  const CliRun run = RunCli("export " + Quoted(dir / "fam.swf") + " --all -o " + Quoted(dir / "out"));
  EXPECT_EQ(run.exitCode, 0) << run.output;
  // Each kind's folder, file by file: SVG drawings, JPEG data as it is and lossless images as PNG, fonts,
  // buttons, sprites and videos as standalone movies, the text file of every text, stored sounds where
  // they do not decode (this one's MP3 data holds no frame), the frames, the scripts of the movie and its
  // buttons. The sprite is the one character this movie names (EXPORTASSETS "a"): without --names its file
  // carries its id alone.
  const std::vector<std::string> expected = {
      "button/fam_button_00012.swf", "button/fam_button_00013.swf", "font/fam_font_00005.swf",
      "font/fam_font_00006.swf",     "frame/fam_frame_00001.svg",   "frame/fam_frame_00002.svg",
      "image/fam_image_00001.jpg",   "image/fam_image_00009.png",   "morph/fam_morph_00004.svg",
      "script/fam_script_00000.txt", "script/fam_script_00012.txt", "script/fam_script_00013.txt",
      "shape/fam_shape_00002.svg",   "shape/fam_shape_00003.svg",   "sound/fam_sound_00000.mp3",
      "sound/fam_sound_00010.mp3",   "sprite/fam_sprite_00014.swf", "text/fam_text_00000.txt",
      "text/fam_text_00007.svg",     "video/fam_video_00011.swf"};
  EXPECT_EQ(RegularFilesUnder(dir / "out" / "fam"), expected);
  for (const char* svg : {"shape/fam_shape_00002.svg", "morph/fam_morph_00004.svg", "text/fam_text_00007.svg",
                          "frame/fam_frame_00002.svg"}) {
    EXPECT_EQ(test::ReadText(dir / "out" / "fam" / svg).rfind("<?xml", 0), 0u) << svg;
  }
  const std::vector<uint8_t> png = test::ReadFile(dir / "out" / "fam" / "image" / "fam_image_00009.png");
  ASSERT_GE(png.size(), 4u);
  EXPECT_EQ(std::vector<uint8_t>(png.begin(), png.begin() + 4), (std::vector<uint8_t>{0x89, 'P', 'N', 'G'}));
  // UTF-8 with its byte-order mark.
  EXPECT_EQ(test::ReadText(dir / "out" / "fam" / "text" / "fam_text_00000.txt").rfind("\xEF\xBB\xBF", 0), 0u);
  for (const char* movie :
       {"font/fam_font_00005.swf", "sprite/fam_sprite_00014.swf", "video/fam_video_00011.swf"}) {
    SwfDocument doc;
    EXPECT_GT(doc.LoadFromMemory(test::ReadFile(dir / "out" / "fam" / movie), nullptr, nullptr), 0u) << movie;
  }
  EXPECT_NE(test::ReadText(dir / "out" / "fam" / "script" / "fam_script_00000.txt").find("//movie"),
            std::string::npos);
  // What could not be written as asked is said: the sound stays stored data.
  EXPECT_NE(run.output.find("skipped: sound 10: no WAV file"), std::string::npos) << run.output;
  // Kinds given again add to those before.
  const CliRun two =
      RunCli("export " + Quoted(dir / "fam.swf") + " --kind image --kind sound -o " + Quoted(dir / "two"));
  EXPECT_EQ(two.exitCode, 0) << two.output;
  EXPECT_TRUE(std::filesystem::is_regular_file(dir / "two" / "fam" / "image" / "fam_image_00009.png"));
  EXPECT_TRUE(std::filesystem::is_regular_file(dir / "two" / "fam" / "sound" / "fam_sound_00010.mp3"));
  // The earlier formats, chosen by their options.
  const CliRun old = RunCli("export " + Quoted(dir / "fam.swf") +
                            " --kind shape,image,text --shape swf --image bmp "
                            "--text txt -o " +
                            Quoted(dir / "old"));
  EXPECT_EQ(old.exitCode, 0) << old.output;
  for (const char* file :
       {"shape/fam_shape_00002.swf", "image/fam_image_00009.bmp", "text/fam_text_00007.txt"}) {
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "old" / "fam" / file)) << file;
  }
}

// The manifest lists every file written once, with its size and SHA-256 as on disk, and dependencies that
// are characters of the movie.
TEST(Cli, ManifestMatchesTheFilesOnDisk) {
  test::TempDir dir;
  test::WriteFile(dir / "fam.swf", test::FamiliesMovie());
  const CliRun run = RunCliApart(
      "export " + Quoted(dir / "fam.swf") + " --all --json -j 3 -o " + Quoted(dir / "out"), dir.path());
  EXPECT_EQ(run.exitCode, 0) << run.error;
  SwfDocument doc;
  ASSERT_GT(doc.LoadFromMemory(test::FamiliesMovie(), nullptr, nullptr), 0u);
  const std::vector<std::string> lines = Lines(run.output);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(Member(lines[0], "type"), "movie");
  EXPECT_EQ(Member(lines[0], "sha256"), Sha256Hex(test::FamiliesMovie()));
  std::map<std::string, int> listed;
  std::set<std::string> kinds;
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    SCOPED_TRACE(line);
    EXPECT_EQ(Member(line, "type"), "file");
    EXPECT_EQ(Member(line, "movie"), (dir / "fam.swf").string());
    kinds.insert(Member(line, "kind"));
    if (Member(line, "status") != "written") continue;
    const std::string path = Member(line, "path");
    ++listed[std::filesystem::path(path).lexically_relative(dir / "out" / "fam").string()];
    EXPECT_EQ(Member(line, "bytes"), std::to_string(std::filesystem::file_size(path)));
    std::string hex;
    ASSERT_TRUE(Sha256OfFile(path, hex));
    EXPECT_EQ(Member(line, "sha256"), hex);
    const std::string ids = Member(line, "dependsOn");
    for (size_t at = 0; at < ids.size();) {
      const size_t comma = std::min(ids.find(',', at), ids.size());
      const unsigned long id = std::stoul(ids.substr(at, comma - at));
      EXPECT_NE(doc.dictionary[static_cast<uint16_t>(id)], nullptr) << "depends on " << id;
      at = comma + 1;
    }
  }
  std::map<std::string, int> onDisk;
  for (const std::string& file : RegularFilesUnder(dir / "out" / "fam")) onDisk[file] = 1;
  EXPECT_EQ(listed, onDisk);
  EXPECT_EQ(kinds, (std::set<std::string>{"shape", "image", "morph", "font", "text", "sound", "button",
                                          "sprite", "video", "frame", "script"}));
  // The text's file depends on its fonts, the sprite's on what it places, a frame's on its stage.
  EXPECT_NE(run.output.find("\"kind\":\"text\",\"id\":7,\"tag\":{\"code\":11"), std::string::npos);
  EXPECT_NE(run.output.find("\"frame\":2,\"tag\":{\"code\":1,\"name\":\"SHOWFRAME\""), std::string::npos);
}

// The names a movie gives its characters, in the manifest, describe and (asked for) the file names, made
// safe.
TEST(Cli, NamesOfCharacters) {
  test::TempDir dir;
  test::WriteFile(dir / "named.swf", test::NamedMovie());
  const CliRun run = RunCliApart(
      "export " + Quoted(dir / "named.swf") + " --kind shape,sprite --names --json -o " + Quoted(dir / "out"),
      dir.path());
  EXPECT_EQ(run.exitCode, 0) << run.error;
  EXPECT_EQ(RegularFilesUnder(dir / "out" / "named"),
            (std::vector<std::string>{"shape/named_shape_00001_hero_shape_._x.svg",
                                      "sprite/named_sprite_00002_game.Player.swf"}));
  EXPECT_NE(run.output.find("\"names\":{\"export\":[\"hero shape/../x\"]}"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("\"names\":{\"class\":[\"game.Player\"],\"instance\":[\"player1\"]}"),
            std::string::npos)
      << run.output;
  const CliRun describe = RunCli("describe " + Quoted(dir / "named.swf") + " --id 2");
  EXPECT_EQ(describe.exitCode, 0) << describe.output;
  EXPECT_NE(describe.output.find("Class: game.Player\nInstance names: player1\nFrames: 1\n"),
            std::string::npos)
      << describe.output;
}

struct Collection {
  test::TempDir dir;
  std::filesystem::path root;
  Collection() : root(dir / "movies") {
    std::filesystem::create_directories(root / "sub" / "deeper");
    EXPECT_EQ(RunCli("make-sample " + Quoted(root / "sample.swf")).exitCode, 0);
    test::WriteFile(root / "sub" / "named.data", test::NamedMovie());  // a movie by its signature
    test::WriteFile(root / "sub" / "deeper" / "fam.swf", test::FamiliesMovie());
    test::WriteFile(root / "broken.swf",
                    test::Hex("46 57 53 06 ff ff ff ff 00"));  // a signature, then nothing
    test::WriteFile(root / "fake.swf", {'n', 'o', 't', ' ', 'a', ' ', 'm', 'o', 'v', 'i', 'e'});
    test::WriteFile(root / "notes.txt", {'h', 'e', 'l', 'l', 'o'});
  }
};

// A batch finds movies by their signature, never stops on one that fails, and lists each in its manifest.
TEST(Cli, BatchOverAFolderWithABrokenFileAndANonMovie) {
  Collection c;
  const std::filesystem::path out = c.dir / "out";
  const CliRun run = RunCliApart("batch " + Quoted(c.root) + " -o " + Quoted(out) + " -j 2", c.dir.path());
  EXPECT_EQ(run.exitCode, 1) << run.output << run.error;  // two movies failed
  EXPECT_NE(run.output.find("5 of 5 movies complete"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("3 loaded, 2 failed; 1 other files are no movies"), std::string::npos)
      << run.output;
  const std::vector<std::string> lines = Lines(test::ReadText(out / "manifest.jsonl"));
  std::vector<std::string> movies;
  std::map<std::string, std::string> status;
  for (const std::string& line : lines) {
    if (Member(line, "type") != "movie") continue;
    movies.push_back(Member(line, "movie"));
    status[Member(line, "movie")] = Member(line, "status");
  }
  // In the order of their paths below the folder given.
  EXPECT_EQ(movies, (std::vector<std::string>{"broken.swf", "fake.swf", "sample.swf", "sub/deeper/fam.swf",
                                              "sub/named.data"}));
  EXPECT_EQ(status["broken.swf"], "failed");
  EXPECT_EQ(status["fake.swf"], "failed");
  EXPECT_EQ(status["sub/named.data"], "loaded");
  EXPECT_NE(test::ReadText(out / "manifest.jsonl").find("it is not a movie: it does not start with FWS"),
            std::string::npos);
  // Each movie's files below OUT, in the folders below the folder given; the manifest's paths are relative
  // to OUT.
  EXPECT_TRUE(
      std::filesystem::is_regular_file(out / "sub" / "deeper" / "fam" / "shape" / "fam_shape_00002.svg"));
  EXPECT_NE(
      test::ReadText(out / "manifest.jsonl").find("\"path\":\"sub/deeper/fam/shape/fam_shape_00002.svg\""),
      std::string::npos);
  const std::string summary = test::ReadText(out / "summary.json");
  for (const char* member :
       {"\"movies\":5", "\"loaded\":3", "\"failed\":2", "\"notMovies\":1",
        "\"movieFailures\":{\"it is not a movie: it does not start with FWS, CWS or ZWS\":1,"}) {
    EXPECT_NE(summary.find(member), std::string::npos) << member << "\n" << summary;
  }
  // The other commands of a batch.
  const CliRun render =
      RunCli("batch " + Quoted(c.root) + " --command render -o " + Quoted(c.dir / "pictures"));
  EXPECT_EQ(render.exitCode, 1) << render.output;
  const std::vector<uint8_t> picture =
      test::ReadFile(c.dir / "pictures" / "sample" / "frame" / "sample_frame_00001.png");
  ASSERT_GE(picture.size(), 4u);
  EXPECT_EQ(picture[1], 'P');
  const CliRun info = RunCli("batch " + Quoted(c.root) + " --command info -o " + Quoted(c.dir / "logs"));
  EXPECT_TRUE(std::filesystem::is_regular_file(c.dir / "logs" / "sample" / "info.txt")) << info.output;
}

// Shards chosen by a hash of each movie's path are disjoint and together the whole collection, wherever
// they run; each writes its own manifest, and a run over the whole collection afterwards merges them.
TEST(Cli, BatchShardsAreDisjointAndWhole) {
  test::TempDir dir;
  const std::filesystem::path root = dir / "movies";
  std::filesystem::create_directories(root / "a" / "b");
  const std::vector<uint8_t> sample = test::MovieOf({test::TagBytes(kSHOWFRAME, {})});
  for (int i = 0; i < 24; ++i) {
    test::WriteFile(root /
                        (i % 3 == 0   ? ""
                         : i % 3 == 1 ? "a"
                                      : "a/b") /
                        ("m" + std::to_string(i) + ".swf"),
                    sample);
  }
  const std::filesystem::path out = dir / "out";
  std::set<std::string> all;
  for (int shard = 1; shard <= 4; ++shard) {
    const std::string name = std::to_string(shard) + "-of-4";
    const CliRun run = RunCli("batch " + Quoted(root) + " --command info -j 2 --shard " +
                              std::to_string(shard) + "/4 -o " + Quoted(out));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    std::set<std::string> mine;
    for (const std::string& line : Lines(test::ReadText(out / ("manifest-" + name + ".jsonl")))) {
      if (Member(line, "type") == "movie") mine.insert(Member(line, "movie"));
    }
    EXPECT_FALSE(mine.empty()) << name;  // 24 movies in 4 shares: none is empty but by a rare chance
    for (const std::string& movie : mine) EXPECT_TRUE(all.insert(movie).second) << movie << " in two shards";
    EXPECT_NE(test::ReadText(out / ("summary-" + name + ".json"))
                  .find("\"shard\":\"" + std::to_string(shard) + "/4\""),
              std::string::npos);
  }
  EXPECT_EQ(all.size(), 24u);
  // The whole collection after its shards: every movie's results are complete already.
  const CliRun whole = RunCli("batch " + Quoted(root) + " --command info -o " + Quoted(out));
  EXPECT_EQ(whole.exitCode, 0) << whole.output;
  EXPECT_NE(whole.output.find("24 of 24 movies complete (24 from an earlier run)"), std::string::npos)
      << whole.output;
  std::set<std::string> merged;
  for (const std::string& line : Lines(test::ReadText(out / "manifest.jsonl"))) {
    if (Member(line, "type") == "movie") merged.insert(Member(line, "movie"));
  }
  EXPECT_EQ(merged, all);
}

// A rerun does again only what is not complete: a movie whose results are missing, one that changed, one
// added; the others' results and files are left as they are.
TEST(Cli, BatchResumes) {
  Collection c;
  const std::filesystem::path out = c.dir / "out";
  const std::string batch = "batch " + Quoted(c.root) + " -o " + Quoted(out) + " --kind shape,sprite";
  ASSERT_EQ(RunCli(batch).exitCode, 1);
  const std::filesystem::path kept = out / "sample" / "shape" / "sample_shape_00001.svg";
  const auto keptTime = std::filesystem::last_write_time(kept);
  std::vector<std::filesystem::path> states;
  for (const auto& entry : std::filesystem::directory_iterator(out / ".korvan"))
    states.push_back(entry.path());
  ASSERT_EQ(states.size(), 5u);
  // The results of fam.swf are lost, named.data changes and a movie is added.
  for (const std::filesystem::path& state : states) {
    if (state.filename().string().rfind("fam-", 0) == 0) std::filesystem::remove(state);
  }
  test::WriteFile(c.root / "sub" / "named.data", test::FamiliesMovie());
  ASSERT_EQ(RunCli("make-sample " + Quoted(c.root / "added.swf")).exitCode, 0);
  const CliRun again = RunCli(batch);
  EXPECT_NE(again.output.find("6 of 6 movies complete (3 from an earlier run)"), std::string::npos)
      << again.output;
  EXPECT_EQ(std::filesystem::last_write_time(kept), keptTime);
  EXPECT_TRUE(
      std::filesystem::is_regular_file(out / "sub" / "deeper" / "fam" / "shape" / "fam_shape_00002.svg"));
  EXPECT_TRUE(std::filesystem::is_regular_file(out / "sub" / "named" / "shape" / "named_shape_00002.svg"));
  EXPECT_TRUE(std::filesystem::is_regular_file(out / "added" / "shape" / "added_shape_00001.svg"));
  size_t movies = 0;
  for (const std::string& line : Lines(test::ReadText(out / "manifest.jsonl")))
    movies += Member(line, "type") == "movie";
  EXPECT_EQ(movies, 6u);
  // Other choices are other results; --retry-failed does the failed movies again.
  EXPECT_NE(RunCli(batch + " --shape swf").output.find("(0 from an earlier run)"), std::string::npos);
  EXPECT_NE(RunCli(batch + " --shape swf --retry-failed").output.find("(4 from an earlier run)"),
            std::string::npos);
}

TEST(Cli, SaysWhenNoLogWasWritten) {
  test::TempDir dir;
  ASSERT_EQ(RunCli("make-sample " + Quoted(dir / "sample.swf")).exitCode, 0);
  test::WriteFile(dir / "sample", {});  // a file where the log folder would go
  const CliRun info = RunCli("info " + Quoted(dir / "sample.swf"));
  EXPECT_EQ(info.exitCode, 1);  // writing the logs is what info is for
  EXPECT_NE(info.output.find("No log was written"), std::string::npos) << info.output;
  EXPECT_EQ(info.output.find("Logs:"), std::string::npos) << info.output;
  // A command that only reads does not mind: it writes no logs.
  EXPECT_EQ(RunCli("dump " + Quoted(dir / "sample.swf")).exitCode, 0);
}

TEST(Cli, RefusesPipesAndFoldersAtOnce) {
  test::TempDir dir;
  // A movie piped through /dev/stdin is a pipe: refused, and no folder is made for it.
  const CliRun piped = RunShell("printf 'FWS' | '" + std::string(KORVAN_CLI) + "' info /dev/stdin 2>&1");
  EXPECT_EQ(piped.exitCode, 1);
  EXPECT_NE(piped.output.find("Cannot open /dev/stdin: it is a pipe (FIFO)"), std::string::npos)
      << piped.output;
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
  const CliRun save =
      RunShell(limited + "save " + Quoted(dir / "sample.swf") + " " + Quoted(dir / "sample.swf") + " 2>&1");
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
