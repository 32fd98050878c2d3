#include <gtest/gtest.h>

#include "actionscript/Decompiler.h"
#include "actionscript/ScriptExport.h"
#include "export/ExportDispatch.h"
#include "export/ExportNaming.h"
#include "export/ScriptFiles.h"
#include "swf/SwfDocument.h"
#include "tests/TestSupport.h"

namespace korvan {
namespace {

using test::Hex;
using test::TagBytes;

// Drops a CR only when an LF follows, so CR LF becomes LF, while a lone CR or one at the very end
// stays and would make a comparison fail.
std::string Plain(std::string text) {
  std::string plain;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) plain.push_back(text[i]);
  }
  return plain;
}

TEST(ExportNaming, Paths) {
  struct Case {
    const char* movie;
    const char* kind;
    unsigned long number;
    const char* extension;
    const char* path;
  };
  // The folder is the movie's path without its last extension, so my.intro.swf gives my.intro. A
  // movie with no extension gets _files added, because a folder cannot share the movie's own path.
  // Numbers are padded to five digits, and longer ones such as 123456 are kept whole.
  const Case cases[] = {
      {"films/intro.swf", "shape", 12, "swf", "films/intro/shape/intro_shape_00012.swf"},
      {"my.intro.swf", "shape", 12, "svg", "my.intro/shape/my.intro_shape_00012.svg"},
      {"movie", "script", 0, "txt", "movie_files/script/movie_script_00000.txt"},
      {"a.b/c.swf", "frame", 123456, "svg", "a.b/c/frame/c_frame_123456.svg"},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    SwfDocument doc;
    doc.path = dir / c.movie;
    std::filesystem::path out;
    EXPECT_TRUE(MakeExportPath(doc, c.kind, c.number, c.extension, out)) << c.movie;
    EXPECT_EQ(out, dir / c.path) << c.movie;
    EXPECT_TRUE(std::filesystem::is_directory(out.parent_path())) << c.movie;
  }
}

TEST(ExportNaming, Options) {
  ExportOptions options;
  EXPECT_EQ(SetExportOption(options, kImageKind, 0x102), 2);  // the low 8 bits
  EXPECT_EQ(GetExportOption(options, kImageKind), 2);
  EXPECT_EQ(SetExportOption(options, kShapeKind, 1), 1);
  EXPECT_EQ(SetExportOption(options, kTextKind, 1), 1);
  EXPECT_EQ(SetExportOption(options, kFrameKind, 1), 1);
  EXPECT_EQ(SetExportOption(options, kMorphKind, 1), 0);  // a kind without an option
  EXPECT_EQ(GetExportOption(options, kMorphKind), 0);
  EXPECT_EQ(options, (ExportOptions{1, 2, 1, 1}));
  EXPECT_EQ(SetExportOption(options, kSoundKind, 1), 1);  // the sound type: 1 is WAV
  EXPECT_EQ(GetExportOption(options, kSoundKind), 1);
  EXPECT_EQ(options, (ExportOptions{1, 2, 1, 1, 1, 0}));
  EXPECT_EQ(SetExportOption(options, kScriptKind, 1), 1);  // the script style: 1 is structured
  EXPECT_EQ(options, (ExportOptions{1, 2, 1, 1, 1, 0, 1}));
}

// A movie whose scripts stand in every place a script can: frames, clip events, buttons, a sprite.
std::vector<uint8_t> ScriptedMovie() {
  return test::MovieOf({
      TagBytes(kDOACTION, Hex("07 00")),  // frame 1: stop
      TagBytes(kSHOWFRAME, {}),
      // PLACEOBJECT2 with clip actions for load and enterFrame (byte 1: ... enterFrame 0x02, load 0x01)
      TagBytes(kPLACEOBJECT2, Hex("82 01 00 02 00 00 00 03 00 00 00 03 00 00 00 02 00 00 00 06 00 00 00 00 00")),
      TagBytes(kSHOWFRAME, {}),
      TagBytes(kDOACTION, Hex("06 00")),  // frame 3: play
      TagBytes(kDOINITACTION, Hex("05 00 07 00")),
      // DEFINEBUTTON2 5: release (0x08) and press (0x04); then key 13; then key 65
      TagBytes(kDEFINEBUTTON2, Hex("05 00 00 0a 00 01 02 00 01 00 00 28 00 "
                                   "06 00 0c 00 07 00  06 00 00 1a 06 00  00 00 00 82 06 00")),
      TagBytes(kDEFINEBUTTON, Hex("06 00 00 00")),                 // no actions: no file
      TagBytes(kDEFINEBUTTON2, Hex("08 00 00 00 00 00")),          // no conditions: no file
      TagBytes(kDEFINEBUTTON, Hex("09 00 00 07 00")),               // stop
      TagBytes(kDEFINESPRITE, Hex("0a 00 01 00 02 03 07 00 40 00 00 00")),  // DOACTION stop, SHOWFRAME, END
  });
}

// dir is declared first and so destroyed last, outliving the document loaded from it.
struct Loaded {
  test::TempDir dir;
  SwfDocument doc;
};

std::unique_ptr<Loaded> LoadScripted() {
  auto loaded = std::make_unique<Loaded>();
  test::WriteFile(loaded->dir / "m.swf", ScriptedMovie());
  // Attached before loading: the log test finds actions.txt straight after this function, with no
  // export call.
  AttachDecompiler(loaded->doc);
  EXPECT_NE(loaded->doc.Load(loaded->dir / "m.swf"), 0u);
  return loaded;
}

TEST(ScriptExport, Layouts) {
  auto loaded = LoadScripted();
  ExportReport report;
  ExportAllOfKind(loaded->doc, kScriptKind, &report);
  EXPECT_TRUE(report.failures.empty());
  const auto folder = loaded->dir / "m" / "script";
  // Characters with scripts come in tag order, and the movie's own file, numbered 0, comes last.
  // Buttons 6 and 8 leave no entry.
  const std::vector<std::filesystem::path> expected = {
      folder / "m_script_00005.txt", folder / "m_script_00009.txt", folder / "m_script_00010.txt",
      folder / "m_script_00000.txt"};
  EXPECT_EQ(report.written, expected);
  EXPECT_EQ(Plain(test::ReadText(folder / "m_script_00000.txt")),
            "//movie\n"
            "\n//frame 1 (DOACTION)\n\nstop();\n"
            "\n//frame 2 (PLACEOBJECT2)\n\n\nonClipEvent(enterFrame,load)\n{\n\tplay();\n}\n"
            "\n//frame 3 (DOACTION)\n\nplay();\n"
            "\n//frame 3 (DOINITACTION)\n\nstop();\n");
  // The key sits above the lowest bit of the condition's high byte: 0x1a >> 1 is 13, printed as
  // enter, and 0x82 >> 1 is 65, printed as A. The low byte 0x0c is 0x08 | 0x04, hence
  // release,press.
  EXPECT_EQ(Plain(test::ReadText(folder / "m_script_00005.txt")),
            "//button 5 (DEFINEBUTTON2)\n"
            "\non(release,press)\n{\n\tstop();\n}\n"
            "\non(keyPress \"enter\")\n{\n\tplay();\n}\n"
            "\non(keyPress \"A\")\n{\n\tplay();\n}\n");
  EXPECT_EQ(Plain(test::ReadText(folder / "m_script_00009.txt")), "//button 9 (DEFINEBUTTON)\n\nstop();\n");
  // Frames count from 1 again inside the sprite, although two SHOWFRAME tags precede it in the
  // movie.
  EXPECT_EQ(Plain(test::ReadText(folder / "m_script_00010.txt")),
            "//sprite 10\n\n//frame 1 (DOACTION)\n\nstop();\n");
  EXPECT_FALSE(HasScripts(loaded->doc, 6));
  EXPECT_FALSE(HasScripts(loaded->doc, 8));
  // No tag in the movie defines a character 2, so an unknown id counts as having no scripts.
  EXPECT_FALSE(HasScripts(loaded->doc, 2));
}

TEST(ScriptExport, ActionsLogHoldsEveryListInOrder) {
  auto loaded = LoadScripted();
  // The lists stand in tag order without headings: frame 1, the clip event, frame 3, the init
  // action, three from button 5, button 9, then the sprite.
  EXPECT_EQ(Plain(test::ReadText(loaded->dir / "m" / "actions.txt")),
            "stop();\n" "play();\n" "play();\n" "stop();\n" "stop();\n" "play();\n" "play();\n" "stop();\n"
            "stop();\n");
}

TEST(ScriptExport, NoFileWithoutScriptsAndAFailureReported) {
  test::TempDir dir;
  // Clip events alone do not make the movie's script file.
  test::WriteFile(dir / "c.swf", test::MovieOf({TagBytes(kPLACEOBJECT2, Hex("82 01 00 02 00 00 00 01 00 00 00 "
                                                                              "01 00 00 00 02 00 00 00 07 00 00 00 00 00"))}));
  SwfDocument doc;
  ASSERT_NE(doc.Load(dir / "c.swf"), 0u);
  ExportReport report;
  // Having nothing to write counts as success, and the script folder is not even created.
  EXPECT_TRUE(ExportScript(doc, 0, &report));
  EXPECT_TRUE(report.written.empty());
  EXPECT_FALSE(std::filesystem::exists(dir / "c" / "script"));

  // A file stands where the script folder would go: the export says so and writes nothing.
  auto loaded = LoadScripted();
  // LoadScripted gives a fresh directory, so no script folder exists yet to stand in the way of
  // this file.
  test::WriteFile(loaded->dir / "m" / "script", {});
  ExportReport blocked;
  EXPECT_FALSE(ExportScript(loaded->doc, 0, &blocked));
  EXPECT_TRUE(blocked.written.empty());
  EXPECT_EQ(blocked.failures.size(), 1u);
}

}  // namespace
}  // namespace korvan
