#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/Arguments.h"
#include "cli/Batch.h"
#include "cli/Console.h"
#include "export/CharacterNames.h"
#include "export/ExportNaming.h"
#include "swf/SwfDocument.h"
#include "tests/TestSupport.h"

namespace korvan {
namespace {

// A name from a movie never steers a path and stays a name every common file system takes.
TEST(Naming, FileNamePartsAreSafe) {
  struct Case {
    std::string name;
    std::string part;
  };
  const std::vector<Case> cases = {
      {"game.Player", "game.Player"},
      {"hero shape/../x", "hero_shape_._x"},                 // no separator, no ".."
      {"..\\..\\windows", "_._windows"},                     // leading dots go
      {"a:b*c?d\"e<f>g|h", "a_b_c_d_e_f_g_h"},               // the characters Windows reserves
      {std::string("tab\there\x01\x7f", 10), "tab_here__"},  // control characters
      {"CON", "_CON"},                                       // device names
      {"com7.txt", "_com7.txt"},
      {"console", "console"},
      {"trailing. . ", "trailing"},
      {"...", ""},
      {"", ""},
      {"\xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x97\xA5\xE6\x9C\xAC"},  // UTF-8 is kept
      {"bad\xFF", "bad_"},                                       // bytes that are not UTF-8 are not
      {"gpj\xE2\x80\xAE.exe", "gpj_.exe"},                       // nor a turn of the text's direction
      {std::string(100, 'x'), std::string(64, 'x')},
      {std::string(63, 'x') + "\xC3\xA9", std::string(63, 'x')},  // cut on a character's boundary
  };
  for (const Case& c : cases) EXPECT_EQ(FileNamePart(c.name), c.part) << c.name;
  EXPECT_EQ(DisplayName("a\nb\xE2\x80\xAE"
                        "c"),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD"
            "c");
  EXPECT_EQ(DisplayName(std::string(200, 'n'), 10), "nnnnnnnnnn...");
}

TEST(Naming, CharacterNamesOfAMovie) {
  SwfDocument doc;
  ASSERT_GT(doc.LoadFromMemory(test::NamedMovie(), nullptr, nullptr), 0u);
  const CharacterNames names(doc);
  EXPECT_EQ(names.MainName(2), "game.Player");
  EXPECT_EQ(names.MainName(1), "hero shape/../x");
  EXPECT_EQ(names.MainName(3), "");
  ASSERT_NE(names.Of(2), nullptr);
  EXPECT_EQ(names.Of(2)->instances, (std::vector<std::string>{"player1"}));
  // With names asked for, only a character's file carries its name; the rest of the rule is unchanged.
  doc.path = "/m/named.swf";
  ExportReport report;
  report.movieFolder = test::TempDir().path() / "named";
  report.names = &names;
  std::filesystem::path path;
  ASSERT_TRUE(MakeExportPath(doc, "sprite", 2, "swf", path, nullptr, &report));
  EXPECT_EQ(path.filename(), "named_sprite_00002_game.Player.swf");
  ASSERT_TRUE(MakeExportPath(doc, "frame", 2, "svg", path, nullptr, &report));
  EXPECT_EQ(path.filename(), "named_frame_00002.svg");
  ASSERT_TRUE(MakeExportPath(doc, "shape", 3, "svg", path, nullptr, &report));
  EXPECT_EQ(path.filename(), "named_shape_00003.svg");
  std::filesystem::remove_all(report.movieFolder);
}

TEST(Arguments, OptionsAnywhereAndTheirForms) {
  const cli::OptionForm forms[] = {
      {"--kind", 0, "KIND", "shape or image"}, {"--output", 'o', "DIR", ""}, {"--json", 0, "", ""}};
  const std::vector<std::string> args = {"--kind=shape", "a.swf", "-o",     "out",
                                         "--json",       "--",    "--json", "-odd"};
  cli::ParsedArguments parsed;
  std::string error;
  ASSERT_TRUE(cli::ParseArguments(args, forms, parsed, error)) << error;
  EXPECT_EQ(parsed.positionals, (std::vector<std::string>{"a.swf", "--json", "-odd"}));
  EXPECT_EQ(parsed.Values("--kind"), (std::vector<std::string>{"shape"}));
  EXPECT_EQ(parsed.Last("--output"), "out");
  EXPECT_TRUE(parsed.Has("--json"));
  const std::vector<std::string> glued = {"-oout"};
  cli::ParsedArguments more;
  ASSERT_TRUE(cli::ParseArguments(glued, forms, more, error));
  EXPECT_EQ(more.Last("--output"), "out");
  for (const std::vector<std::string>& bad : {std::vector<std::string>{"--kind"}, {"--json=yes"}, {"-x"}}) {
    cli::ParsedArguments none;
    EXPECT_FALSE(cli::ParseArguments(bad, forms, none, error)) << bad[0];
  }
  EXPECT_EQ(cli::ParseWholeNumber("12", 1, 65535), 12u);
  EXPECT_FALSE(cli::ParseWholeNumber("0", 1, 65535));
  EXPECT_FALSE(cli::ParseWholeNumber("1e3", 1, 65535));
  EXPECT_FALSE(cli::ParseWholeNumber("-1", 0, 65535));
  EXPECT_EQ(cli::ParseDecimal("2.5", 0.01, 100), 2.5);
  EXPECT_FALSE(cli::ParseDecimal("abc", 0.01, 100));
  EXPECT_FALSE(cli::ParseDecimal("1e2", 0.01, 1000));
}

TEST(Progress, LinesSayHowFarHowFastAndHowLong) {
  EXPECT_EQ(cli::FormatProgress("export big.swf", "items", 1000, 46153, 500),
            "export big.swf: 1,000 of 46,153 items, 500/s, 1 min 31 s left");
  EXPECT_EQ(cli::FormatProgress("load big.swf", "MB", uint64_t{50} << 20, uint64_t{150} << 20, 50 << 20),
            "load big.swf: 50 of 150 MB, 50/s, 2 s left");
  EXPECT_EQ(cli::FormatProgress("export big.swf", "items", 10, 100, 0), "export big.swf: 10 of 100 items");
  EXPECT_EQ(cli::FormatProgress("batch", "movies", 0, 0, 0), "batch: 0 movies");
}

// A movie's share is a function of its path alone, the same in every build: shards run on machines with
// different builds agree.
TEST(Shards, AShareIsAHashOfThePath) {
  EXPECT_EQ(cli::ShareOf("anything", 1), 0u);
  std::vector<unsigned> counts(5, 0);
  for (int i = 0; i < 1000; ++i) {
    const std::string id = "folder/movie" + std::to_string(i) + ".swf";
    const uint32_t share = cli::ShareOf(id, 5);
    ASSERT_LT(share, 5u);
    EXPECT_EQ(cli::ShareOf(id, 5), share);
    ++counts[share];
  }
  for (const unsigned count : counts) EXPECT_GT(count, 150u);  // about 200 each
  // SHA-256 of "a.swf" starts with 040fdac6b51d0b84 (sha256sum): the share is that number modulo the count.
  EXPECT_EQ(cli::ShareOf("a.swf", 7), 0x040fdac6b51d0b84ull % 7);
}

}  // namespace
}  // namespace korvan
