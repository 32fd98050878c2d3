// The window's logic driven through a fake platform that records what it is asked to do and runs the
// worker inline.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <deque>
#include <map>

#include "avm2/AbcCache.h"
#include "avm2/AbcMovie.h"
#include "core/OutputLimits.h"
#include "svg/FrameSvg.h"
#include "swf/DisplayListTags.h"
#include "swf/TagInfo.h"
#include "tests/FakePlatform.h"
#include "tests/TestSupport.h"
#include "ui/MainWindow.h"

namespace korvan::ui {
namespace {

using test::Hex;
using test::TagBytes;

// The commands that are grayed while no movie is loaded and enabled after a load.
constexpr int kDocumentCommands[] = {kCmdClose, kCmdSave, kCmdSaveAs, kCmdView, kCmdResourcesSave,
                                     kCmdSaveTextScript, kCmdSaveAll};

// One shape (id 1); a sprite (id 2) of 3 frames whose second is labelled intro; stream sound blocks; a
// script; a background colour; 5 top-level frames. RECT 0..11010 x 0..8000 twips, 24.5 fps.
std::vector<uint8_t> ExampleMovie() {
  // The RECT starts with 01111, so its four fields have 15 bits each: 11010 needs 14 and a sign
  // bit. 5 + 4 * 15 = 65 bits fill 9 bytes. The rate 80 18 is the little-endian 8.8 number 0x1880,
  // 24.5, and 05 00 is the frame count. These 13 bytes come into the offsets expected later.
  std::vector<uint8_t> body = Hex("78 00 05 60 40 00 0f a0 00  80 18  05 00");
  // Tests refer to these by position, 0 to 11. Frame 1 is tags 0 to 5, frame 2 is tags 6 and 7,
  // frames 3 to 5 are the SHOWFRAMEs at 8, 9 and 10, and END is 11. Inserting a tag shifts the
  // expected indexes, offsets and tag counts.
  const std::vector<std::vector<uint8_t>> tags = {
      TagBytes(kSETBACKGROUNDCOLOR, Hex("ff 66 00")),
      TagBytes(kDEFINESHAPE, Hex("01 00 00 00 00 00 00")),
      TagBytes(kDEFINESPRITE, Hex("02 00 03 00  40 00  c6 0a 69 6e 74 72 6f 00  40 00  40 00  00 00")),
      TagBytes(kSOUNDSTREAMBLOCK, Hex("01 02")),
      TagBytes(kDOACTION, Hex("07 00")),
      TagBytes(kSHOWFRAME, {}),
      TagBytes(kPLACEOBJECT2, Hex("06 01 00 01 00 00")),
      TagBytes(kSHOWFRAME, {}),
      TagBytes(kSHOWFRAME, {}),
      TagBytes(kSHOWFRAME, {}),
      TagBytes(kSHOWFRAME, {}),
      TagBytes(kEND, {}),
  };
  for (const auto& tag : tags) body.insert(body.end(), tag.begin(), tag.end());
  return test::MakeMovie(body);
}

// The order of the members matters. The window is built from platform and doc, so both must be
// declared before it; destruction runs the other way, with the window first and the folder last.
struct Window {
  test::TempDir dir;
  FakePlatform platform;
  SwfDocument doc;
  MainWindow window{platform, doc};
};

// Writes the movie into a fresh folder and loads it, so the window has finished loading on return.
// A failed load is not reported here; it shows in platform.errors. The struct stays on the heap
// because the window was built with platform and doc at their addresses. Exports go to a folder
// named after the file, "m" for the default name.
std::unique_ptr<Window> Opened(const std::vector<uint8_t>& movie, const std::string& name = "m.swf") {
  auto w = std::make_unique<Window>();
  test::WriteFile(w->dir / name, movie);
  w->window.Start((w->dir / name).string());
  return w;
}

TEST(MainWindow, StartsEmptyWithCommandsGrayed) {
  Window w;
  w.window.Start("");
  EXPECT_EQ(w.platform.title, "KORVAN");
  for (int id : kDocumentCommands) EXPECT_FALSE(w.platform.commandEnabled[id]) << id;
  // The eleven categories stand in the tree even without a movie, each with its count in the
  // caption. Their order is part of what is checked.
  EXPECT_EQ(w.platform.Children(kNoItem),
            (std::vector<std::string>{"Shape (0)", "Image (0)", "Morph (0)", "Font (0)", "Text (0)", "Sound (0)",
                                      "Button (0)", "Sprite (0)", "Video (0)", "Frame (0)", "Script (0)"}));
  EXPECT_TRUE(w.doc.ownsTags);
  // Commands that need a movie do nothing without one.
  for (int id : {kCmdSave, kCmdSaveAs, kCmdClose, kCmdSaveAll, kCmdResourcesSave, kCmdSaveTextScript}) {
    // A command can arrive although its menu entry is gray, by a shortcut for instance. Each must
    // return without a message and without touching a document that is not there.
    w.window.OnCommand(id);
  }
  EXPECT_TRUE(w.platform.errors.empty());
  EXPECT_FALSE(w.platform.saveAnswer.has_value());
}

// A character the movie names carries its class (or export) name in its caption and its Tag Info.
TEST(MainWindow, CaptionsCarryTheNamesAMovieGives) {
  auto w = Opened(test::NamedMovie());
  FakePlatform& p = w->platform;
  EXPECT_EQ(p.Children(w->window.CategoryItem(kShapeKind)),
            (std::vector<std::string>{"Shape 00001 (hero shape/../x)  "}));
  const ItemHandle sprite = p.Find(w->window.CategoryItem(kSpriteKind), "Sprite 00002 (game.Player)  ");
  ASSERT_NE(sprite, kNoItem);
  EXPECT_EQ(w->window.ItemNumber(sprite), 2);
  w->window.OnTreeSelectionChanged(sprite);
  EXPECT_NE(p.fields[kTagInfoField].find("Class: game.Player\nInstance names: player1\n"), std::string::npos)
      << p.fields[kTagInfoField];
}

TEST(MainWindow, LoadBuildsTheTree) {
  auto w = Opened(ExampleMovie());
  FakePlatform& p = w->platform;
  // The count is of the top-level tags, END included. The five tags inside the sprite are not
  // added to it.
  EXPECT_EQ(p.title, "KORVAN - m.swf (12 tags)");
  for (int id : kDocumentCommands) EXPECT_TRUE(p.commandEnabled[id]) << id;
  // The one sound is the stream block, not a DEFINESOUND, and the one script is the movie's
  // DOACTION. The three frames of the sprite are not part of Frame (5).
  EXPECT_EQ(p.Children(kNoItem),
            (std::vector<std::string>{"Shape (1)", "Image (0)", "Morph (0)", "Font (0)", "Text (0)", "Sound (1)",
                                      "Button (0)", "Sprite (1)", "Video (0)", "Frame (5)", "Script (1)"}));
  EXPECT_EQ(p.Children(w->window.CategoryItem(kShapeKind)), (std::vector<std::string>{"Shape 00001  "}));
  // Streamed sound and frame scripts have no character id of their own. They are numbered by the
  // timeline that holds them, 0 with "(Movie)" for the main one.
  EXPECT_EQ(p.Children(w->window.CategoryItem(kSoundKind)), (std::vector<std::string>{"Sound 00000  (Movie)"}));
  EXPECT_EQ(p.Children(w->window.CategoryItem(kScriptKind)), (std::vector<std::string>{"Script 00000  (Movie)"}));
  const ItemHandle sprite = p.Find(w->window.CategoryItem(kSpriteKind), "Sprite 00002  ");
  ASSERT_NE(sprite, kNoItem);
  // A sprite's frames hang below its own item. A label follows its frame number in quotes, so a
  // lookup of this frame has to include it.
  EXPECT_EQ(p.Children(sprite),
            (std::vector<std::string>{"Frame 00001", "Frame 00002  \"intro\"", "Frame 00003"}));
  EXPECT_EQ(p.Children(w->window.CategoryItem(kFrameKind)),
            (std::vector<std::string>{"Frame 00001", "Frame 00002", "Frame 00003", "Frame 00004", "Frame 00005"}));
  EXPECT_EQ(w->window.Counter(kFrameKind), 5u);
}

TEST(MainWindow, AnActionScript3MovieWithADamagedAbcFileSaysSo) {
  // Version 9, FILEATTRIBUTES saying ActionScript 3; a DEFINESHAPE4 (both RECTs and the styles empty),
  // DEFINEFONT3 and DEFINEBITSJPEG4 and a DEFINEMORPHSHAPE2; its bytecode (DOABC2) and classes.
  const auto movie = test::MovieOf(
      {
          TagBytes(kFILEATTRIBUTES, Hex("08 00 00 00")),
          TagBytes(kDEFINESHAPE4, Hex("01 00  00 00  00  00 00  00  00")),
          TagBytes(kDEFINEFONT3, Hex("02 00 04 01 01 46 00 00 00 00")),
          TagBytes(kDEFINEBITSJPEG4, Hex("03 00 00 00 00 00 00 00")),
          TagBytes(kDEFINEMORPHSHAPE2, Hex("04 00 00 00 00 00 00 04 00 00 00 00 00 00 00 00 00")),
          TagBytes(kDOABC2, Hex("01 00 00 00 00 10 00 2e 00")),
          TagBytes(kSYMBOLCLASS, Hex("01 00 00 00 4d 61 69 6e 00")),
          TagBytes(kSHOWFRAME, {}),
      },
      9);
  auto w = Opened(movie);
  FakePlatform& p = w->platform;
  EXPECT_EQ(p.title, "KORVAN - m.swf (9 tags)");
  EXPECT_EQ(p.Children(kNoItem),
            (std::vector<std::string>{"Shape (1)", "Image (1)", "Morph (1)", "Font (1)", "Text (0)", "Sound (0)",
                                      "Button (0)", "Sprite (0)", "Video (0)", "Frame (1)", "Script (0)"}));
  // The ABC file holds its version alone: the load says so, and the actions log says what it held.
  EXPECT_EQ(p.errors,
            (std::vector<std::string>{
                "Load: The ActionScript 3 of DOABC2 is damaged, in 1 place, first the int pool 0 (the "
                "bytes end inside it): the Script category shows what could be read."}));
  EXPECT_NE(
      test::ReadText(w->dir / "m" / "actions.txt").find("// DOABC2: ActionScript 3, ABC 46.16: 0 classes"),
      std::string::npos);
  EXPECT_NE(test::ReadText(w->dir / "m" / "info.txt").find(": 82"), std::string::npos);
  // Every resource is exported, or said to be skipped; nothing fails.
  ExportReport report;
  ExportAllOfKind(w->doc, kAllKinds, &report, ExportOptions{});
  EXPECT_TRUE(report.failures.empty());
  EXPECT_FALSE(report.skipped.empty());
}

// The Script category lists a movie's ActionScript 3 by package and class, beside its ActionScript 1/2.
TEST(MainWindow, TheScriptCategoryListsActionScript3ByPackageAndClass) {
  auto w = Opened(test::GameMovie(true));
  FakePlatform& p = w->platform;
  EXPECT_TRUE(p.errors.empty());
  const ItemHandle scripts = w->window.CategoryItem(kScriptKind);
  // The movie's timeline script and the two classes.
  EXPECT_EQ(p.items[scripts].caption, "Script (3)");
  EXPECT_EQ(p.Children(scripts), (std::vector<std::string>{"Script 00000  (Movie)", "package game"}));
  const ItemHandle game = p.Find(scripts, "package game");
  EXPECT_EQ(p.Children(game), (std::vector<std::string>{"class Player  (Sprite 00002)", "class Unit",
                                                        "script 0 initialiser", "script 1 initialiser"}));
  // The sprite keeps its class in its caption.
  EXPECT_NE(p.Find(w->window.CategoryItem(kSpriteKind), "Sprite 00002 (game.Player)  "), kNoItem);

  // A class shows its declarations, its Tag Info what it is and the DOABC it comes from.
  const AbcMovie& abc = AbcMovieOf(w->doc);
  w->window.OnTreeSelectionChanged(p.Find(game, "class Player  (Sprite 00002)"));
  std::string declarations;
  PrintAbcDefinition(AbcFileOf(w->doc, *abc.tags[0]), abc.files[1].definition, declarations);
  EXPECT_EQ(p.preview.kind, Preview::Kind::kText);
  EXPECT_EQ(p.preview.text, declarations);
  const std::string& info = p.fields[kTagInfoField];
  EXPECT_EQ(
      info.substr(0, info.find("Offset: ")),
      "Class: game.Player\nExtends: game.Unit\nCharacters: Sprite 00002\nScript code of script 1\n"
      "File: as3/game/Player.as\n\n"
      "Tag: DOABC2 \"frame1\"\nName: frame1\nFlags: 1 (lazy initialize)\nActionScript 3 bytecode: 258 bytes\n"
      "ABC version: 46.16\nClasses: 2\nMethods: 7\nMethod bodies: 7\nScripts: 2\nCode: 48 bytes\n")
      << info;
  EXPECT_EQ(p.fields[kRawBytesField].rfind("Tag DOABC2, Offset: 0x", 0), 0u) << p.fields[kRawBytesField];

  // A script shows its initialiser; a package what it holds.
  w->window.OnTreeSelectionChanged(p.Find(game, "script 1 initialiser"));
  EXPECT_EQ(p.preview.text.rfind("// script 1 of DOABC2 \"frame1\": its initialiser (method 6); it defines "
                                 "game.Player\n// written in as3/game/Player.as\n// method 6",
                                 0),
            0u)
      << p.preview.text;
  EXPECT_EQ(p.fields[kTagInfoField].rfind("Script: 1 of DOABC2 \"frame1\"\nScript code of script 1\n", 0),
            0u);
  w->window.OnTreeSelectionChanged(game);
  EXPECT_EQ(p.fields[kTagInfoField], "Package: game\nDefinitions: 2\n");
  EXPECT_EQ(p.preview.text, "package game\n\nclass game.Unit\nclass game.Player\n");
  // Double-clicking a package opens it.
  w->window.OnTreeActivated();
  EXPECT_EQ(p.toggled[game], 1);

  // The DOABC in the frame's tag list says what its ABC file holds.
  w->window.OnTreeSelectionChanged(p.Find(w->window.CategoryItem(kFrameKind), "Frame 00001"));
  p.listSelection = 2;
  w->window.OnTagListSelectionChanged();
  EXPECT_NE(p.fields[kTagInfoField].find("Name: frame1\nFlags: 1 (lazy initialize)\nActionScript 3 bytecode: "
                                         "258 bytes\nABC version: 46.16\nClasses: 2\n"),
            std::string::npos)
      << p.fields[kTagInfoField];
}

// The filter finds class names, the methods a class declares and the strings its code holds.
TEST(MainWindow, TheFilterFindsActionScript3Names) {
  auto w = Opened(test::GameMovie(true));
  FakePlatform& p = w->platform;
  const ItemHandle scripts = w->window.CategoryItem(kScriptKind);
  const ItemHandle game = p.Find(scripts, "package game");
  const std::vector<std::string> all = {"class Player  (Sprite 00002)", "class Unit", "script 0 initialiser",
                                        "script 1 initialiser"};
  struct Case {
    const char* query;
    std::vector<std::string> scripts, game;
  };
  const Case cases[] = {
      {"", {"Script 00000  (Movie)", "package game"}, all},
      {"jump", {"package game"}, {"class Player  (Sprite 00002)"}},  // a method
      {"OUCH", {"package game"}, {"class Player  (Sprite 00002)"}},  // a string its code pushes
      {"player", {"package game"}, {"class Player  (Sprite 00002)", "script 1 initialiser"}},  // a class
      {"game", {"package game"}, all},  // a package shows what it holds
      {"stop", {"Script 00000  (Movie)"}, {}},
  };
  for (const Case& c : cases) {
    w->window.OnFilterChanged(c.query);
    EXPECT_EQ(p.Shown(scripts), c.scripts) << c.query;
    EXPECT_EQ(p.Shown(game), c.game) << c.query;
  }
}

// Save on a class writes its .as file and opens it; on a package, its classes; on the category, every
// script of the movie, both kinds.
TEST(MainWindow, SaveWritesActionScript3Files) {
  auto w = Opened(test::GameMovie(true));
  FakePlatform& p = w->platform;
  const ItemHandle scripts = w->window.CategoryItem(kScriptKind);
  const ItemHandle game = p.Find(scripts, "package game");
  w->window.OnTreeSelectionChanged(p.Find(game, "class Player  (Sprite 00002)"));
  w->window.OnTreeActivated();
  const std::filesystem::path player = w->dir / "m" / "as3" / "game" / "Player.as";
  EXPECT_EQ(p.opened, std::vector<std::filesystem::path>{player});
  std::string source;
  PrintAbcSourceFile(w->doc, AbcMovieOf(w->doc).files[1], false, source);
  EXPECT_EQ(test::ReadText(player), source);
  w->window.OnTreeSelectionChanged(game);
  w->window.OnCommand(kCmdResourcesSave);
  EXPECT_EQ(p.infos.back(), "Export: 2 files written into " + (w->dir / "m").string() +
                                ":\nas3/game/Unit.as\nas3/game/Player.as");
  w->window.OnTreeSelectionChanged(scripts);
  w->window.OnCommand(kCmdResourcesSave);
  EXPECT_EQ(p.infos.back(), "Export: 3 files written into " + (w->dir / "m").string() +
                                ":\nscript/m_script_00000.txt\nas3/game/Unit.as\nas3/game/Player.as");
  EXPECT_TRUE(p.errors.empty());
}

TEST(MainWindow, AnInvalidFileSaysSo) {
  auto w = Opened({'h', 'e', 'l', 'l', 'o'}, "x.txt");
  // Five bytes are fewer than the 8-byte file header. The message names the file without its
  // folder, and the title falls back to the bare program name instead of staying at the loading
  // text.
  EXPECT_EQ(w->platform.errors, (std::vector<std::string>{"Invalid File: x.txt is not a valid Macromedia Flash file."}));
  EXPECT_EQ(w->platform.title, "KORVAN");
  EXPECT_FALSE(w->platform.commandEnabled[kCmdSave]);
}

TEST(MainWindow, AFolderOrAPipeIsRefusedWithItsOwnMessage) {
  Window w;
  // Opening a FIFO for reading waits until something opens it for writing, and nothing does here.
  // The kind of file therefore has to be found out before it is opened.
  ASSERT_EQ(mkfifo((w.dir / "pipe.swf").c_str(), 0600), 0);
  w.window.Start((w.dir / "pipe.swf").string());  // the worker runs inline: a blocking open would hang here
  ASSERT_EQ(w.platform.errors.size(), 1u);
  // rfind with position 0 can match only at the start, so this compares the beginning of the
  // message and leaves the rest free. Other tests here use the same form.
  EXPECT_EQ(w.platform.errors[0].rfind("Open: Cannot open pipe.swf: it is a pipe (FIFO)", 0), 0u) << w.platform.errors[0];
  // A dropped path goes through the same check as one given at the start. The first message is
  // still in errors, so the new one is the second.
  w.window.OnFilesDropped(w.dir.path());
  ASSERT_EQ(w.platform.errors.size(), 2u);
  EXPECT_NE(w.platform.errors[1].find("it is a folder"), std::string::npos) << w.platform.errors[1];
}

TEST(MainWindow, ALoadSaysWhatItsLogsLeftOut) {
  Window w;
  const std::vector<uint8_t> movie = ExampleMovie();
  test::WriteFile(w.dir / "m.swf", movie);
  // The limits are set whole, from the file size and the size of the uncompressed body, which are
  // equal for this movie. One ceiling is then lowered, all before Start, because the load works
  // under the limits the document has by then.
  w.doc.limits = LoadLimits::For(movie.size(), movie.size());
  w.doc.limits->infoLogBytes = 10;
  w.window.Start((w.dir / "m.swf").string());
  // A full log does not fail the load: all 12 tags are there, and the shortened log is reported
  // once the movie is shown.
  EXPECT_EQ(w.platform.title, "KORVAN - m.swf (12 tags)");
  EXPECT_EQ(w.platform.errors,
            (std::vector<std::string>{
                "Load: The parse log info.txt reached its ceiling of 10 bytes: the rest of it is left out."}));
}

TEST(MainWindow, ALoadSaysWhatItKeptUnparsedOrFoundDamaged) {
  // RECT 0..11000 x 0..8000, 12 fps, one frame, SHOWFRAME, END: 17 bytes, stated as 23.
  const std::vector<uint8_t> body = test::Hex("78 00 05 5f 00 00 0f a0 00  00 0c  01 00  40 00  00 00");
  struct Case {
    const char* name;
    std::vector<uint8_t> movie;
    const char* title;
    const char* error;
  };
  const Case cases[] = {
      {"a list too long to parse", test::MovieOf({test::OverlongTags()}), "KORVAN - m.swf (175001 tags)",
       "Load: The movie's tag list is too long to parse: its tags from the 175000th on, 1 of them, are kept "
       "as they are, unparsed, and saved back unchanged."},
      {"an LZMA body shorter than stated", test::MakeMovie(body, 'Z', 31), "KORVAN - m.swf (2 tags)",
       "Load: The movie is damaged: its LZMA body ends after 17 of the 23 bytes its header states."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto w = Opened(c.movie);
    EXPECT_EQ(w->platform.title, c.title);
    EXPECT_EQ(w->platform.errors, std::vector<std::string>{c.error});
  }
}

TEST(MainWindow, SelectionShowsFramesAndTags) {
  auto w = Opened(ExampleMovie());
  FakePlatform& p = w->platform;
  const ItemHandle frame2 = p.Find(w->window.CategoryItem(kFrameKind), "Frame 00002");
  // Frame 2 is tags 6 and 7, the placement and the SHOWFRAME that ends it.
  w->window.OnTreeSelectionChanged(frame2);
  EXPECT_EQ(p.list, (std::vector<std::string>{"PLACEOBJECT2", "SHOWFRAME"}));
  // The window reads the selected index back from the platform, so it is set before the
  // notification. Entry 0 is the PLACEOBJECT2: flags 06, depth 1, character 1 and an empty matrix.
  p.listSelection = 0;
  w->window.OnTagListSelectionChanged();
  EXPECT_EQ(w->window.ListCharacterId(), 1);
  EXPECT_NE(p.fields[kTagInfoField].find("Character ID: 1\nDepth: 1\n"), std::string::npos);

  EXPECT_EQ(p.fields[kRawBytesField].rfind("Tag PLACEOBJECT2, Offset: 0x", 0), 0u) << p.fields[kRawBytesField];

  // The shape's details and bytes: DEFINESHAPE (code 2, 7 bytes: 2 << 6 | 7 = 0x87) after the 8-byte file
  // header, the 13 bytes of RECT, rate and count, and the 5 of SETBACKGROUNDCOLOR: offset 26.
  w->window.OnTreeSelectionChanged(p.Find(w->window.CategoryItem(kShapeKind), "Shape 00001  "));
  // The tag list belongs to frames. Selecting a resource must clear what the frame before it had
  // put there.
  EXPECT_TRUE(p.list.empty());
  EXPECT_EQ(p.fields[kTagInfoField],
            "Character ID: 1\nBounds: 0.00, 0.00 to 0.00, 0.00 px (0.00 x 0.00)\nEdges: 0\nFill styles: 0\n"
            "Line styles: 0\nOffset: 0x0000001A, 9 bytes (2-byte header)\n");
  // Offset and length cover the whole tag, 2 header bytes and 7 of body. The row of the dump keeps
  // its width when it is not full, so the text column stays aligned, and a byte that is not
  // printable, such as 87, becomes a dot.
  EXPECT_EQ(p.fields[kRawBytesField],
            "Tag DEFINESHAPE, Offset: 0x0000001A, 9 bytes (2-byte header)\n\n"
            "0000001A  87 00 01 00 00 00 00 00  00                       .........\n");

  const ItemHandle sprite = p.Find(w->window.CategoryItem(kSpriteKind), "Sprite 00002  ");
  w->window.OnTreeSelectionChanged(p.Find(sprite, "Frame 00002  \"intro\""));
  EXPECT_EQ(p.list, (std::vector<std::string>{"FRAMELABEL", "SHOWFRAME"}));

  // A category is no tag, so the list and the details of the previous selection are both cleared.
  w->window.OnTreeSelectionChanged(w->window.CategoryItem(kShapeKind));
  EXPECT_TRUE(p.list.empty());
  EXPECT_EQ(p.fields[kTagInfoField], "");
}

TEST(MainWindow, FirstTagOfFrame) {
  auto w = Opened(ExampleMovie());
  // List 0 is the movie and frames count from 1, so frame 0 has no answer.
  EXPECT_EQ(w->window.FirstTagOfFrame(0, 0), std::nullopt);
  EXPECT_EQ(w->window.FirstTagOfFrame(0, 1), 0u);
  // A frame starts just after the SHOWFRAME before it. That of frame 1 is tag 5, so frame 2 starts
  // at tag 6.
  EXPECT_EQ(w->window.FirstTagOfFrame(0, 2), 6u);
  EXPECT_EQ(w->window.FirstTagOfFrame(0, 5), 10u);
  EXPECT_EQ(w->window.FirstTagOfFrame(0, 6), 11u);  // the END after the last SHOWFRAME
  // Tag 11 was the last one, so no tag is left for a seventh frame to start at.
  EXPECT_EQ(w->window.FirstTagOfFrame(0, 7), std::nullopt);
  // A sprite is addressed by its id, and the result is a position in the sprite's own list:
  // SHOWFRAME 0, FRAMELABEL 1, SHOWFRAME 2, then 3 for frame 3.
  EXPECT_EQ(w->window.FirstTagOfFrame(2, 3), 3u);
  // No sprite has the id 9, which gives no value instead of falling back to the movie.
  EXPECT_EQ(w->window.FirstTagOfFrame(9, 1), std::nullopt);
}

TEST(MainWindow, HeaderPanel) {
  auto w = Opened(ExampleMovie());
  FakePlatform& p = w->platform;
  EXPECT_EQ(p.fields[kVersionField], "6");
  EXPECT_EQ(p.fields[kCompressionField], "Uncompressed");
  EXPECT_EQ(p.fields[kFrameRateField], "24.50");
  EXPECT_EQ(p.fields[kFrameCountField], "5");
  // 11010 / 20 is 550.5, shown as 550. The box therefore holds less than the document does, which
  // matters when the movie is saved.
  EXPECT_EQ(p.fields[kXMaxField], "550");  // 11010 twips
  EXPECT_EQ(p.fields[kYMaxField], "400");
  EXPECT_EQ(p.fields[kBackgroundField], "#FF6600");

  // A box that holds no whole number stops the save and says which.
  p.fields[kYMaxField] = "abc";
  w->window.OnCommand(kCmdSave);
  ASSERT_EQ(p.errors.size(), 1u);
  EXPECT_EQ(p.errors[0].rfind("Save: YMax must be a whole number of pixels", 0), 0u) << p.errors[0];
  // The refused box leaves the document as it was: 8000 twips, not the 0 that ReadLong gives for
  // "abc".
  EXPECT_EQ(w->doc.frameRect.yMax, 8000);
  // Unedited boxes keep their exact twips; an edited one is converted; #12 changes red alone.
  p.fields[kYMaxField] = " 0";
  p.fields[kBackgroundField] = "#12";
  w->window.OnCommand(kCmdSave);
  // Still the one error from the refused save, so this save went through. The leading blank in "
  // 0" is allowed.
  EXPECT_EQ(p.errors.size(), 1u);
  // Converting the shown 550 would give 11000 and cut half a pixel off the movie at each save. The
  // box must be compared with what was shown, and only a changed one written back.
  EXPECT_EQ(w->doc.frameRect.xMax, 11010);
  EXPECT_EQ(w->doc.frameRect.yMax, 0);
  SwfDocument saved;
  // Reads the file back, because the values must have reached the disk and not just the document
  // in memory. Save writes over the movie that was opened.
  ASSERT_NE(saved.LoadFromMemory(test::ReadFile(w->dir / "m.swf"), nullptr, nullptr), 0u);
  EXPECT_EQ(saved.frameRect.xMax, 11010);
  EXPECT_EQ(saved.frameRect.yMax, 0);
  // "#12" gives the red byte only. Green 66 and blue 00 come from the colour the movie already
  // had.
  EXPECT_EQ(dynamic_cast<const SetBackgroundColorTag&>(*saved.backgroundTag).color, (Color{0x12, 0x66, 0x00, 255}));
}

TEST(MainWindow, NoBackgroundShowsAnEmptyColourBox) {
  auto first = Opened(ExampleMovie());
  EXPECT_EQ(first->platform.fields[kBackgroundField], "#FF6600");
  test::WriteFile(first->dir / "plain.swf", test::MovieOf({}));
  // Loads a second movie into the same window, so the colour of the first would still be in the
  // box if it were not emptied. The new movie is a lone END, hence one tag.
  first->window.OnFilesDropped(first->dir / "plain.swf");
  EXPECT_EQ(first->platform.fields[kBackgroundField], "");
  EXPECT_EQ(first->platform.title, "KORVAN - plain.swf (1 tags)");
}

TEST(MainWindow, HeaderFieldRules) {
  std::array<uint8_t, 3> colour = {1, 2, 3};
  ScanColour("#00ff00", colour);
  EXPECT_EQ(colour, (std::array<uint8_t, 3>{0, 255, 0}));
  ScanColour("00ff00", colour);  // without '#' nothing changes
  EXPECT_EQ(colour, (std::array<uint8_t, 3>{0, 255, 0}));
  // Red takes the single digit before the x and becomes 1. Reading ends there, so green and blue
  // keep 255 and 0.
  ScanColour("#1x", colour);
  EXPECT_EQ(colour, (std::array<uint8_t, 3>{1, 255, 0}));
  // Leading blanks are skipped and reading ends at the first character that is not a digit. Text
  // without a number gives 0, which cannot be told from a typed 0, so the save needs IsWholeNumber
  // as well.
  EXPECT_EQ(ReadLong("  -25px"), -25);
  EXPECT_EQ(ReadLong("abc"), 0);
  // -25 / 20 is -1.25 and is cut towards zero. Rounding down would give -2.
  EXPECT_EQ(TwipsToShownPixels(-25), -1);
  // Blanks on either side and a sign are allowed, and up to nine digits. Ten are refused, so the
  // number always fits a 32-bit integer.
  for (const char* whole : {"0", " 550", "-25 ", "+7", "123456789"}) EXPECT_TRUE(IsWholeNumber(whole)) << whole;
  for (const char* other : {"", " ", "-", "abc", "5.5", "12px", "1234567890"}) EXPECT_FALSE(IsWholeNumber(other)) << other;
  // An empty box is valid because a movie may have no background colour. A # with fewer than six
  // digits is valid too, since ScanColour leaves the missing channels alone.
  for (const char* text : {"", "#", "#12", "#FF6600", "#ff6600"}) EXPECT_TRUE(IsColourText(text)) << text;
  for (const char* other : {"FF6600", "#FF66001", "#GG0000"}) EXPECT_FALSE(IsColourText(other)) << other;
}

TEST(MainWindow, SaveAsByFilter) {
  auto w = Opened(ExampleMovie());
  FakePlatform& p = w->platform;
  // The second value is the type chosen in the dialog, counted from 1: 1 is the plain movie, 2 the
  // SSWF script. A name without an extension gets that of its type, so "out" becomes out.swf.
  p.saveAnswer = SaveChoice{w->dir / "out", 1};
  w->window.OnCommand(kCmdSaveAs);
  EXPECT_EQ(p.saveInitial, w->dir / "m.swf");  // the movie's name, not its folder's
  EXPECT_TRUE(std::filesystem::exists(w->dir / "out.swf"));
  // An extension the user typed is kept, even one that does not belong to the type.
  p.saveAnswer = SaveChoice{w->dir / "out.bin", 1};
  w->window.OnCommand(kCmdSaveAs);
  EXPECT_TRUE(std::filesystem::exists(w->dir / "out.bin"));
  p.saveAnswer = SaveChoice{w->dir / "script", 2};
  w->window.OnCommand(kCmdSaveAs);
  const std::string script = test::ReadText(w->dir / "script.sswf");
  // Checks the beginning and the end, so a script cut off halfway would be noticed. The last four
  // characters are a CR, an LF, the brace and the semicolon.
  EXPECT_EQ(script.rfind("screen_width=", 0), 0u);
  EXPECT_EQ(script.substr(script.size() - 4), "\r\n};");
  EXPECT_TRUE(p.errors.empty());
  // The folder "no" does not exist and is not created, so the file cannot be opened for writing.
  // The movie type is tried the same way below.
  p.saveAnswer = SaveChoice{w->dir / "no" / "where.sswf", 2};
  w->window.OnCommand(kCmdSaveAs);
  ASSERT_EQ(p.errors.size(), 1u);  // a script that cannot be written is reported
  EXPECT_NE(p.errors[0].find("SSWF"), std::string::npos);
  p.saveAnswer = SaveChoice{w->dir / "no" / "where.swf", 1};
  w->window.OnCommand(kCmdSaveAs);
  EXPECT_EQ(p.errors.size(), 2u);  // a file that cannot be written is reported
  // The compressed movie types write the signature of their compression.
  for (const auto& [filter, signature] : {std::pair{kSaveZlibMovie, 'C'}, std::pair{kSaveLzmaMovie, 'Z'}}) {
    const auto name = std::string("packed-") + signature;
    p.saveAnswer = SaveChoice{w->dir / name, filter};
    w->window.OnCommand(kCmdSaveAs);
    const std::vector<uint8_t> bytes = test::ReadFile(w->dir / (name + ".swf"));
    ASSERT_FALSE(bytes.empty());
    // The first byte of the file names the compression: C for zlib, Z for LZMA. Loading the file
    // again shows that the body really is packed that way and that no tag was lost.
    EXPECT_EQ(bytes[0], signature);
    SwfDocument again;
    EXPECT_EQ(again.LoadFromMemory(bytes, nullptr, nullptr), w->doc.tagCount());
  }
  EXPECT_EQ(p.errors.size(), 2u);
  EXPECT_EQ(std::size(kSaveFilters), 4u);
}

TEST(MainWindow, HeaderPanelSaysTheCompression) {
  EXPECT_STREQ(CompressionCaption(Compression::kZlib), "ZLIB Compressed");
  EXPECT_STREQ(CompressionCaption(Compression::kLzma), "LZMA Compressed");
  EXPECT_STREQ(CompressionCaption(Compression::kNone), "Uncompressed");
  const std::vector<uint8_t> plain = ExampleMovie();
  // The first 8 bytes are the file header, which is not compressed. MakeMovie takes the body
  // behind it and puts a header with the given signature in front.
  auto w = Opened(test::MakeMovie(std::vector<uint8_t>(plain.begin() + 8, plain.end()), 'Z'));
  EXPECT_EQ(w->platform.fields[kCompressionField], "LZMA Compressed");
}

TEST(MainWindow, CommandsOnALoadedMovie) {
  auto w = Opened(ExampleMovie());
  FakePlatform& p = w->platform;
  // Resources, Save on the Script item writes the movie's script file and opens it.
  w->window.OnTreeSelectionChanged(p.Find(w->window.CategoryItem(kScriptKind), "Script 00000  (Movie)"));
  w->window.OnTreeActivated();
  ASSERT_EQ(p.opened.size(), 1u);
  // An export goes to a folder named after the movie, a subfolder for the kind, and a file made of
  // the movie's name, the kind and the number in five digits. The number is 0 because the script
  // is the movie's own.
  EXPECT_EQ(p.opened[0], w->dir / "m" / "script" / "m_script_00000.txt");
  // A shape goes out as its standalone movie, which is opened.
  w->window.OnTreeSelectionChanged(p.Find(w->window.CategoryItem(kShapeKind), "Shape 00001  "));
  w->window.OnCommand(kCmdResourcesSave);
  EXPECT_TRUE(p.errors.empty());
  ASSERT_EQ(p.opened.size(), 2u);
  EXPECT_EQ(p.opened[1], w->dir / "m" / "shape" / "m_shape_00001.swf");
  EXPECT_TRUE(p.infos.empty());  // one file, opened: nothing to say
  // With the SVG type, the same command writes the shape's SVG document.
  p.optionsAnswer = OptionIndexes{1, 0, 0, 0, 0, 0};
  // The first of the indexes is the shape type. The choice stays in force, so the same command on
  // the same selection now writes a different file.
  w->window.OnCommand(kCmdOptions);
  w->window.OnCommand(kCmdResourcesSave);
  EXPECT_TRUE(p.errors.empty());
  ASSERT_EQ(p.opened.size(), 3u);
  EXPECT_EQ(p.opened[2], w->dir / "m" / "shape" / "m_shape_00001.svg");
  // A right click on a category offers Save All.
  w->window.OnTreeRightClick(w->window.CategoryItem(kShapeKind));
  // The caption depends on the item under the pointer, which here is not the selected one. The
  // menu answers with its command, as popupChooses is still true.
  EXPECT_EQ(p.popupCaption, "&Save All");
  w->window.OnTreeRightClick(p.Find(w->window.CategoryItem(kShapeKind), "Shape 00001  "));
  EXPECT_EQ(p.popupCaption, "&Save");
  // Activating a category exports nothing.
  const size_t errors = p.errors.size();
  w->window.OnTreeSelectionChanged(w->window.CategoryItem(kFrameKind));
  // Only a change in the number of errors is looked at, so messages from the steps before do not
  // matter here.
  w->window.OnTreeActivated();
  EXPECT_EQ(p.errors.size(), errors);

  w->window.OnCommand(kCmdView);
  // Looks at the last opened path only, since earlier steps may have opened any number of files.
  EXPECT_EQ(p.opened.back(), w->dir / "m.swf");
  w->window.OnCommand(kCmdContents);
  EXPECT_EQ(p.opened.back(), std::filesystem::path("/opt/korvan/bin/korvan.txt"));
  w->window.OnCommand(kCmdAbout);
  EXPECT_EQ(p.aboutShown, 1);

  w->window.OnCommand(kCmdClose);
  EXPECT_EQ(p.title, "KORVAN");
  EXPECT_FALSE(w->doc.loaded);
  EXPECT_FALSE(p.commandEnabled[kCmdSave]);
  // Closing removes the resources but keeps the categories, so CategoryItem still returns a usable
  // item. The header boxes are emptied as well.
  EXPECT_EQ(p.Children(w->window.CategoryItem(kShapeKind)).size(), 0u);
  EXPECT_EQ(p.fields[kXMaxField], "");
  w->window.OnCommand(kCmdExit);
  EXPECT_TRUE(p.quit);
}

TEST(MainWindow, Options) {
  Window w;
  w.window.Start("");
  w.platform.optionsAnswer = std::nullopt;
  w.window.OnCommand(kCmdOptions);
  // The four types' first choices (SWF, BMP, SWF, SWF), stored sounds, UTF-16, and scripts structured.
  EXPECT_EQ(w.platform.optionsShown, (OptionIndexes{0, 0, 0, 0, 0, 0, 1}));
  // Shape, image, text, frame, then the sound type, the text encoding and the script style.
  w.platform.optionsAnswer = OptionIndexes{1, 2, 1, 1, 1, 1, 1};
  w.window.OnCommand(kCmdOptions);
  EXPECT_EQ(w.window.Options(), (ExportOptions{1, 2, 1, 1, 1, 1, 1}));
  w.platform.optionsAnswer = std::nullopt;  // Cancel changes nothing
  w.window.OnCommand(kCmdOptions);
  EXPECT_EQ(w.platform.optionsShown, (OptionIndexes{1, 2, 1, 1, 1, 1, 1}));
  EXPECT_EQ(w.window.Options(), (ExportOptions{1, 2, 1, 1, 1, 1, 1}));
}

TEST(MainWindow, SoundItemsAndTheTextScript) {
  auto w = Opened(ExampleMovie());
  FakePlatform& p = w->platform;
  // The movie's stream sound: no stream head, so its block is taken as MP3 less its 4 header bytes (it
  // has 2: the file is empty).
  w->window.OnTreeSelectionChanged(p.Find(w->window.CategoryItem(kSoundKind), "Sound 00000  (Movie)"));
  w->window.OnTreeActivated();
  ASSERT_EQ(p.opened.size(), 1u);
  EXPECT_EQ(p.opened[0], w->dir / "m" / "sound" / "m_sound_00000.mp3");
  EXPECT_TRUE(p.errors.empty());
  // Save Text Script writes the all-texts file (a movie without texts: its byte-order mark) and opens it.
  w->window.OnCommand(kCmdSaveTextScript);
  ASSERT_EQ(p.opened.size(), 2u);
  EXPECT_EQ(p.opened[1], w->dir / "m" / "text" / "m_text_00000.txt");
  // ff fe is the byte-order mark of UTF-16, low byte first. A movie without texts still gives a
  // file that can be opened, and no error.
  EXPECT_EQ(test::ReadFile(p.opened[1]), Hex("ff fe"));
  EXPECT_TRUE(p.errors.empty());
}

TEST(MainWindow, ASecondLoadWhileOneRunsIsRefused) {
  Window w;
  test::WriteFile(w.dir / "a.swf", ExampleMovie());
  test::WriteFile(w.dir / "b.swf", ExampleMovie());
  // The load now stays unfinished until the test runs it. Start with an empty path queues nothing,
  // which the single entry in pending confirms below.
  w.platform.deferWorker = true;
  w.window.Start("");
  w.window.OnFilesDropped(w.dir / "a.swf");
  EXPECT_TRUE(w.window.IsLoading());
  EXPECT_EQ(w.platform.title, "KORVAN - (Loading)");
  w.window.OnFilesDropped(w.dir / "b.swf");
  ASSERT_EQ(w.platform.errors.size(), 1u);
  EXPECT_NE(w.platform.errors[0].find("still loading a.swf"), std::string::npos);
  // The refused file must not be queued behind the first, or it would replace that movie as soon
  // as the load had finished.
  EXPECT_EQ(w.platform.pending.size(), 1u);
  // The document is being filled while a load runs, so a command that reads or writes it has to
  // wait.
  w.window.OnCommand(kCmdSave);  // nothing happens while loading
  w.platform.pending.front()();
  EXPECT_FALSE(w.window.IsLoading());
  EXPECT_EQ(w.platform.title, "KORVAN - a.swf (12 tags)");
}

// A shape of one straight edge, a 1 x 1 lossless bitmap with alpha, a sound, a font and a sprite.
std::vector<uint8_t> ResourcesMovie() {
  // Each definition is as small as its layout allows, so the expected details can be worked out by
  // hand. MovieOf adds the file header and the END. The font without glyphs and the morph shape
  // without edges are there for the previews.
  return test::MovieOf({
      // Shape 3: RECT of 6-bit fields 0, 20, 0, 20 (00110 000000 010100 000000 010100 = 30 0a 00 a0); no
      // styles; one straight edge of 7-bit deltas 20, 20 (1 1 0101 1 0010100 0010100), then the end record.
      TagBytes(kDEFINESHAPE, Hex("03 00  30 0a 00 a0  00 00 00  d6 50 a0 00")),
      // Bitmap 10: format 5, 1 x 1; the zlib data is one stored block of the pixel ff 11 22 33 (alpha, red,
      // green, blue), its Adler-32 04 aa 01 66.
      TagBytes(kDEFINEBITSLOSSLESS2, Hex("0a 00 05 01 00 01 00  78 01 01 04 00 fb ff ff 11 22 33 04 aa 01 66")),
      // Sound 4: format 3 (uncompressed, little-endian), 44 kHz, 16-bit, stereo (3 << 4 | 3 << 2 | 2 | 1 =
      // 3f); 4410 samples (3a 11 00 00); one 4-byte sample frame of data.
      TagBytes(kDEFINESOUND, Hex("04 00 3f 3a 11 00 00  01 00 02 00")),
      // Font 2 named F, no glyphs.
      TagBytes(kDEFINEFONT3, Hex("02 00 04 01 01 46 00 00 00 00")),
      // Sprite 5 of 2 frames: SHOWFRAME, SHOWFRAME, END.
      TagBytes(kDEFINESPRITE, Hex("05 00 02 00  40 00  40 00  00 00")),
      // Morph shape 6, empty: both RECTs of 0-bit fields, the offset 4 to the end edges (the two style
      // counts, the start edges' bit widths and end record), then the end edges alike.
      TagBytes(kDEFINEMORPHSHAPE, Hex("06 00  00  00  04 00 00 00  00 00  00 00  00 00")),
      TagBytes(kSHOWFRAME, {}),
  });
}

TEST(MainWindow, TagInfoDetailsByKind) {
  auto w = Opened(ResourcesMovie());
  FakePlatform& p = w->platform;
  struct Case {
    ResourceKind kind;
    const char* caption;
    const char* details;  // the lines after the first
  };
  // The sound lasts 4410 / 44100 = 0.1 s by its stated sample count, although its data is a single
  // 4-byte sample frame: the two lines come from different fields. The shape's 20 twips are 1 px,
  // and the sprite's 3 tags include its END.
  const Case cases[] = {
      {kShapeKind, "Shape 00003  ",
       "Bounds: 0.00, 0.00 to 1.00, 1.00 px (1.00 x 1.00)\nEdges: 1\nFill styles: 0\nLine styles: 0\n"},
      {kImageKind, "Image 00010  ", "Size: 1 x 1 px\nFormat: 32-bit (lossless)\nAlpha: yes\n"},
      {kSoundKind, "Sound 00004  ",
       "Format: uncompressed\nRate: 44100 Hz\nSize: 16-bit\nChannels: 2 (stereo)\nSamples: 4410\n"
       "Duration: 0.100 s\nData: 4 bytes\n"},
      {kFontKind, "Font 00002  ", "Glyphs: 0\nName: F\n"},
      {kSpriteKind, "Sprite 00005  ", "Frames: 2\nTags: 3\n"},
  };
  for (const Case& c : cases) {
    w->window.OnTreeSelectionChanged(p.Find(w->window.CategoryItem(c.kind), c.caption));
    const std::string& text = p.fields[kTagInfoField];
    const size_t firstBreak = text.find('\n');
    ASSERT_NE(firstBreak, std::string::npos) << c.caption;
    // The first line is checked against the item that is now selected, so a lookup that found
    // nothing would show up here too.
    EXPECT_EQ(text.substr(0, firstBreak), "Character ID: " + std::to_string(w->window.ItemNumber(w->window.SelectedItem())));
    const size_t offset = text.find("Offset: 0x");
    ASSERT_NE(offset, std::string::npos) << c.caption;
    // Compares what lies between the first line and the offset. The offset depends on the sizes of
    // all tags before this one and is left out, so the movie can grow without a change to the
    // table.
    EXPECT_EQ(text.substr(firstBreak + 1, offset - firstBreak - 1), c.details) << c.caption;
  }
}

TEST(MainWindow, PreviewsByKind) {
  auto w = Opened(ResourcesMovie());
  FakePlatform& p = w->platform;
  w->window.OnTreeSelectionChanged(p.Find(w->window.CategoryItem(kImageKind), "Image 00010  "));
  EXPECT_EQ(p.preview.kind, Preview::Kind::kImage);
  EXPECT_EQ(p.preview.argb, (std::vector<uint32_t>{0xFF112233u}));
  w->window.OnTreeSelectionChanged(p.Find(w->window.CategoryItem(kSoundKind), "Sound 00004  "));
  EXPECT_EQ(p.preview.kind, Preview::Kind::kSound);
  EXPECT_NE(p.preview.text.find("Rate: 44100 Hz"), std::string::npos);
  std::vector<uint8_t> wav;
  std::string error;
  ASSERT_TRUE(p.preview.makeWav);
  EXPECT_TRUE(p.preview.makeWav(wav, error)) << error;
  EXPECT_EQ(wav.size(), 44u + 4u);  // a WAV header and the one sample frame
  // Drawings are the export's SVG documents: the shape's edge is in its path.
  w->window.OnTreeSelectionChanged(p.Find(w->window.CategoryItem(kShapeKind), "Shape 00003  "));
  EXPECT_EQ(p.preview.kind, Preview::Kind::kVector);
  std::string exported;
  ASSERT_TRUE(WriteCharacterSvg(w->doc, 3, 1, exported));
  ASSERT_TRUE(p.preview.makeSvg);
  EXPECT_EQ(p.preview.makeSvg(), exported);
  w->window.OnTreeSelectionChanged(p.Find(w->window.CategoryItem(kSpriteKind), "Sprite 00005  "));
  EXPECT_EQ(p.preview.kind, Preview::Kind::kVector);
  w->window.OnTreeSelectionChanged(p.Find(w->window.CategoryItem(kFrameKind), "Frame 00001"));
  EXPECT_EQ(p.preview.kind, Preview::Kind::kVector);
  ASSERT_TRUE(WriteFrameSvg(w->doc, 0, 1, exported));
  ASSERT_TRUE(p.preview.makeSvg);
  EXPECT_EQ(p.preview.makeSvg(), exported);
  // The preview keeps to the drawing's ceilings as the export does, and tells what it left out.
  {
    OutputLimits limits;
    limits.svgElements = 1;
    const ScopedOutputLimits lowered(limits);
    DrawingReport report;
    ASSERT_TRUE(WriteCharacterSvg(w->doc, 3, 1, exported, 1.0, &report));
    w->window.OnTreeSelectionChanged(p.Find(w->window.CategoryItem(kShapeKind), "Shape 00003  "));
    ASSERT_NE(p.preview.drawn, nullptr);
    EXPECT_EQ(p.preview.makeSvg(), exported);
    EXPECT_FALSE(p.preview.drawn->leftOut.empty());
    EXPECT_EQ(p.preview.drawn->leftOut, report.leftOut);
  }
  // A morph shape is drawn at the slider's ratio, keeping the view's zoom.
  w->window.OnTreeSelectionChanged(p.Find(w->window.CategoryItem(kMorphKind), "Morph 00006  "));
  EXPECT_EQ(p.preview.kind, Preview::Kind::kVector);
  EXPECT_TRUE(p.preview.morph);
  EXPECT_FALSE(p.preview.keepView);
  w->window.OnMorphRatio(32768);
  EXPECT_EQ(p.preview.ratio, 32768);
  EXPECT_TRUE(p.preview.keepView);
  ASSERT_TRUE(WriteMorphSvg(w->doc, 6, 32768, exported));
  EXPECT_EQ(p.preview.makeSvg(), exported);
  // A font without outlines says so.
  w->window.OnTreeSelectionChanged(p.Find(w->window.CategoryItem(kFontKind), "Font 00002  "));
  EXPECT_EQ(p.preview.kind, Preview::Kind::kNone);
  EXPECT_EQ(p.preview.text, "The font holds no glyph outlines.");

  auto m = Opened(ExampleMovie());
  FakePlatform& q = m->platform;
  m->window.OnTreeSelectionChanged(q.Find(m->window.CategoryItem(kScriptKind), "Script 00000  (Movie)"));
  EXPECT_EQ(q.preview.kind, Preview::Kind::kText);
  EXPECT_NE(q.preview.text.find("stop();"), std::string::npos) << q.preview.text;
  EXPECT_EQ(q.preview.text.find('\r'), std::string::npos);
  // Another script style in Options shows the script again, in that style.
  q.preview = Preview{};
  q.optionsAnswer = OptionIndexes{0, 0, 0, 0, 0, 0, 1};
  m->window.OnCommand(kCmdOptions);
  EXPECT_EQ(q.preview.kind, Preview::Kind::kText);
  EXPECT_NE(q.preview.text.find("stop();"), std::string::npos) << q.preview.text;
  m->window.OnTreeSelectionChanged(q.Find(m->window.CategoryItem(kSoundKind), "Sound 00000  (Movie)"));
  EXPECT_EQ(q.preview.kind, Preview::Kind::kSound);
  EXPECT_NE(q.preview.text.find("Stream blocks: 1\nData: 2 bytes\n"), std::string::npos) << q.preview.text;
  // A category shows nothing.
  m->window.OnTreeSelectionChanged(m->window.CategoryItem(kScriptKind));
  EXPECT_EQ(q.preview.kind, Preview::Kind::kNone);
}

TEST(MainWindow, FilterAndGoToId) {
  auto w = Opened(ExampleMovie());
  FakePlatform& p = w->platform;
  // These handles are taken once and used for every query, which works because filtering hides
  // rows and never rebuilds the tree.
  const ItemHandle sprites = w->window.CategoryItem(kSpriteKind);
  const ItemHandle sprite = p.Find(sprites, "Sprite 00002  ");
  struct Case {
    const char* query;
    std::vector<std::string> shapes, spriteItems, spriteFrames, frames, scripts;
  };
  const std::vector<std::string> allFrames = {"Frame 00001", "Frame 00002", "Frame 00003", "Frame 00004", "Frame 00005"};
  const std::vector<std::string> spriteFrames = {"Frame 00001", "Frame 00002  \"intro\"", "Frame 00003"};
  // A match on a child keeps its parent in view but not its siblings: "intro" leaves the sprite
  // with one frame. A match on the sprite itself keeps all its frames, as with "2", which is its
  // id. Case and outer blanks do not count, and "2" is compared as a number, so it does not find
  // every caption with a 2 in it.
  const Case cases[] = {
      {"", {"Shape 00001  "}, {"Sprite 00002  "}, spriteFrames, allFrames, {"Script 00000  (Movie)"}},
      {"intro", {}, {"Sprite 00002  "}, {"Frame 00002  \"intro\""}, {}, {}},        // a frame label
      {"STOP", {}, {}, {}, {}, {"Script 00000  (Movie)"}},                           // a script's text
      {"defineshape", {"Shape 00001  "}, {}, {}, {}, {}},                              // a tag name
      {"2", {}, {"Sprite 00002  "}, spriteFrames, {"Frame 00002"}, {}},                // an id (or a frame)
      {"  sprite ", {}, {"Sprite 00002  "}, spriteFrames, {}, {}},                     // a caption
  };
  for (const Case& c : cases) {
    // Each query is applied to the whole tree and not to what the last one left, since there is no
    // reset between the cases.
    w->window.OnFilterChanged(c.query);
    EXPECT_EQ(p.Shown(w->window.CategoryItem(kShapeKind)), c.shapes) << c.query;
    EXPECT_EQ(p.Shown(sprites), c.spriteItems) << c.query;
    EXPECT_EQ(p.Shown(sprite), c.spriteFrames) << c.query;
    EXPECT_EQ(p.Shown(w->window.CategoryItem(kFrameKind)), c.frames) << c.query;
    EXPECT_EQ(p.Shown(w->window.CategoryItem(kScriptKind)), c.scripts) << c.query;
  }

  // Go to ID selects the resource (shown again when the filter hid it) and describes it.
  w->window.OnFilterChanged("stop");
  p.fields[kGoToIdField] = "2";
  w->window.OnCommand(kCmdGoToId);
  // Both sides must agree: the platform was told to select the row, and the window's own selection
  // follows without a notification from the platform.
  EXPECT_EQ(p.selected, sprite);
  EXPECT_EQ(w->window.SelectedItem(), sprite);
  EXPECT_FALSE(w->window.IsFilteredOut(sprite));
  EXPECT_EQ(p.fields[kTagInfoField].rfind("Character ID: 2\nFrames: 3\n", 0), 0u);
  p.fields[kGoToIdField] = "99";
  w->window.OnCommand(kCmdGoToId);
  // An id that is well formed but not in the tree is information. Text that is not an id at all is
  // an error, as the next case shows.
  EXPECT_EQ(p.infos.back(), "Go to ID: No resource in the tree has the character id 99.");
  p.fields[kGoToIdField] = "x";
  w->window.OnCommand(kCmdGoToId);
  EXPECT_EQ(p.errors.back(), "Go to ID: Type a character id from 1 to 65535.");
}

TEST(MainWindow, MendedHabits) {
  auto w = Opened(ExampleMovie());
  FakePlatform& p = w->platform;
  EXPECT_EQ(p.recent, (std::vector<std::filesystem::path>{w->dir / "m.swf"}));
  // Double-clicking a sprite opens it; nothing is exported.
  const ItemHandle sprite = p.Find(w->window.CategoryItem(kSpriteKind), "Sprite 00002  ");
  w->window.OnTreeSelectionChanged(sprite);
  w->window.OnTreeActivated();
  // Activating a sprite only opens or closes its row. The missing sprite folder shows that no
  // export was begun.
  EXPECT_EQ(p.toggled[sprite], 1);
  EXPECT_TRUE(p.opened.empty());
  EXPECT_TRUE(p.infos.empty());
  EXPECT_FALSE(std::filesystem::exists(w->dir / "m" / "sprite"));
  // Saving a category says how many files it wrote, and where, as information.
  w->window.OnTreeSelectionChanged(w->window.CategoryItem(kScriptKind));
  w->window.OnCommand(kCmdResourcesSave);
  ASSERT_EQ(p.infos.size(), 1u);
  // The folder is named once and the files are given relative to it. One file is written as "1
  // file", not "1 files".
  EXPECT_EQ(p.infos[0], "Export: 1 file written into " + (w->dir / "m").string() + ":\nscript/m_script_00000.txt")
      << p.infos[0];
  EXPECT_TRUE(p.errors.empty());
  EXPECT_EQ(GroupedCount(52296), "52,296");
  EXPECT_EQ(GroupedCount(999), "999");
  EXPECT_EQ(GroupedCount(1000000), "1,000,000");
  // F5 loads the movie again.
  w->window.OnCommand(kCmdReload);
  EXPECT_EQ(p.title, "KORVAN - m.swf (12 tags)");
  // A reload counts as another load and reports the path again. The fake keeps repeats, so the
  // second entry shows that the file really was read a second time.
  EXPECT_EQ(p.recent.size(), 2u);
}

TEST(MainWindow, SaveOverACompressedMovieKeepsItsCompression) {
  const std::vector<uint8_t> plain = ExampleMovie();
  auto w = Opened(test::MakeMovie(std::vector<uint8_t>(plain.begin() + 8, plain.end()), 'C'));
  w->window.OnCommand(kCmdSave);
  EXPECT_TRUE(w->platform.errors.empty());
  const std::vector<uint8_t> saved = test::ReadFile(w->dir / "m.swf");
  ASSERT_FALSE(saved.empty());
  // Save has no type to choose, so it must take the compression from the loaded movie. Writing it
  // plain would change the file's format without the user having asked.
  EXPECT_EQ(saved[0], 'C');
  SwfDocument again;
  EXPECT_EQ(again.LoadFromMemory(saved, nullptr, nullptr), 12u);
  EXPECT_EQ(w->platform.fields[kCompressionField], "ZLIB Compressed");
}

TEST(MainWindow, AMissingFileHasItsOwnMessage) {
  Window w;
  w.window.Start((w.dir / "gone.swf").string());
  // A path that leads nowhere is reported as such and not as an invalid Flash file, which would
  // send the user looking in the wrong place.
  EXPECT_EQ(w.platform.errors, (std::vector<std::string>{"Open: Cannot open gone.swf: there is no such file."}));
  EXPECT_EQ(w.platform.title, "KORVAN");
}

TEST(MainWindow, ACancelledLoadLeavesTheWindowUsable) {
  Window w;
  test::WriteFile(w.dir / "a.swf", ExampleMovie());
  w.platform.deferWorker = true;
  w.window.Start("");
  w.window.OnFilesDropped(w.dir / "a.swf");
  w.window.OnWorkerTick();
  EXPECT_EQ(w.platform.progress, (std::pair<uint64_t, uint64_t>{0, 1}));  // the body is not decoded yet
  w.window.OnCommand(kCmdCancelLoad);
  w.platform.pending.front()();
  w.platform.pending.pop_front();
  EXPECT_FALSE(w.window.IsLoading());
  EXPECT_FALSE(w.doc.loaded);
  EXPECT_EQ(w.doc.loadError, LoadError::kCancelled);
  EXPECT_EQ(w.platform.title, "KORVAN");
  EXPECT_TRUE(w.platform.errors.empty());
  EXPECT_EQ(w.platform.progress.second, 0u);  // the progress is hidden
  EXPECT_FALSE(w.platform.commandEnabled[kCmdSave]);
  // The next load runs whole.
  w.window.OnFilesDropped(w.dir / "a.swf");
  w.platform.pending.front()();
  EXPECT_EQ(w.platform.title, "KORVAN - a.swf (12 tags)");
}

TEST(MainWindow, SaveAllRunsEveryStepOnTheWorkerWithItsProgress) {
  auto w = Opened(test::ShapesMovie(5));
  FakePlatform& p = w->platform;
  const ItemHandle shape = p.Find(w->window.CategoryItem(kShapeKind), "Shape 00002  ");
  ASSERT_NE(shape, kNoItem);
  w->window.OnTreeSelectionChanged(shape);
  EXPECT_EQ(p.preview.kind, Preview::Kind::kVector);
  p.deferWorker = true;
  w->window.OnCommand(kCmdSaveAll);
  ASSERT_EQ(p.pending.size(), 1u);
  EXPECT_TRUE(w->window.IsExporting());
  // Nothing but the export reads the document until it ends: the document commands are grayed, the preview
  // (whose drawing is made from the document when shown) is held, and a selection, a filter, another export
  // or a load do nothing.
  for (int id : kDocumentCommands) EXPECT_FALSE(p.commandEnabled[id]) << id;
  EXPECT_TRUE(p.previewHeld);
  EXPECT_EQ(p.preview.kind, Preview::Kind::kVector);
  w->window.OnTreeSelectionChanged(p.Find(w->window.CategoryItem(kShapeKind), "Shape 00004  "));
  EXPECT_EQ(p.fields[kTagInfoField], "");
  EXPECT_EQ(p.preview.kind, Preview::Kind::kNone);
  w->window.OnFilterChanged("00003");
  EXPECT_EQ(p.Shown(w->window.CategoryItem(kShapeKind)).size(), 5u);
  w->window.OnCommand(kCmdSaveAll);
  w->window.OnCommand(kCmdResourcesSave);
  w->window.OnFilesDropped(w->dir / "m.swf");
  EXPECT_EQ(p.pending.size(), 1u);
  ASSERT_EQ(p.errors.size(), 1u);
  EXPECT_EQ(p.errors[0].rfind("Exporting: KORVAN is still exporting from m.swf.", 0), 0u) << p.errors[0];
  w->window.OnWorkerTick();
  EXPECT_EQ(p.exportProgress, (FakePlatform::ExportProgress{0, 5, "0 of 5: Shape 00001"}));

  // Each step's progress, as the platform's ticks would show it between the steps.
  std::vector<FakePlatform::ExportProgress> shown;
  w->window.SetExportStepHook([&](size_t) {
    w->window.OnWorkerTick();
    shown.push_back(p.exportProgress);
  });
  p.pending.front()();
  EXPECT_EQ(shown,
            (std::vector<FakePlatform::ExportProgress>{{1, 5, "1 of 5: Shape 00002"},
                                                       {2, 5, "2 of 5: Shape 00003"},
                                                       {3, 5, "3 of 5: Shape 00004"},
                                                       {4, 5, "4 of 5: Shape 00005"},
                                                       {5, 5, "5 of 5: flushing the files to the disk"}}));
  EXPECT_FALSE(w->window.IsExporting());
  EXPECT_EQ(p.exportProgress.total, 0u);  // hidden
  for (int id : kDocumentCommands) EXPECT_TRUE(p.commandEnabled[id]) << id;
  ASSERT_EQ(p.infos.size(), 1u);
  EXPECT_EQ(p.infos[0], "Export: 5 files written into " + (w->dir / "m").string() +
                            ":\nshape/m_shape_00001.swf\nshape/m_shape_00002.swf\nshape/m_shape_00003.swf"
                            "\nshape/m_shape_00004.swf\nshape/m_shape_00005.swf");
  for (int id = 1; id <= 5; ++id) {
    EXPECT_TRUE(
        std::filesystem::exists(w->dir / "m" / "shape" / ("m_shape_0000" + std::to_string(id) + ".swf")));
  }
  // The selection made meanwhile is shown, and the filter typed meanwhile applies.
  EXPECT_FALSE(p.previewHeld);
  EXPECT_EQ(p.preview.kind, Preview::Kind::kVector);
  EXPECT_EQ(p.fields[kTagInfoField].rfind("Character ID: 4\n", 0), 0u) << p.fields[kTagInfoField];
  EXPECT_EQ(p.Shown(w->window.CategoryItem(kShapeKind)), (std::vector<std::string>{"Shape 00003  "}));
}

TEST(MainWindow, CancelStopsAnExportAtItsNextStep) {
  auto w = Opened(test::ShapesMovie(5));
  FakePlatform& p = w->platform;
  w->window.SetExportStepHook([&](size_t done) {
    if (done == 2) w->window.OnCommand(kCmdCancelExport);
  });
  w->window.OnCommand(kCmdSaveAll);
  EXPECT_FALSE(w->window.IsExporting());
  for (int id : kDocumentCommands) EXPECT_TRUE(p.commandEnabled[id]) << id;
  ASSERT_EQ(p.infos.size(), 1u);
  EXPECT_EQ(p.infos[0],
            "Export: Cancelled after 2 of 5 items: the other 3 were not exported.\n\n2 files written into " +
                (w->dir / "m").string() + ":\nshape/m_shape_00001.swf\nshape/m_shape_00002.swf");
  EXPECT_FALSE(std::filesystem::exists(w->dir / "m" / "shape" / "m_shape_00003.swf"));

  // One item cancelled before its step: nothing written, nothing opened.
  w->window.SetExportStepHook(nullptr);
  p.deferWorker = true;
  w->window.OnTreeSelectionChanged(p.Find(w->window.CategoryItem(kShapeKind), "Shape 00004  "));
  w->window.OnCommand(kCmdResourcesSave);
  w->window.OnCommand(kCmdCancelExport);
  p.pending.front()();
  p.pending.pop_front();
  EXPECT_EQ(p.infos.back(),
            "Export: Cancelled after 0 of 1 item: the last one was not exported.\n\nNo file was written.");
  EXPECT_TRUE(p.opened.empty());

  // Closing the window cancels the export, which then says nothing.
  w->window.OnCommand(kCmdSaveAll);
  w->window.OnClose();
  p.pending.front()();
  EXPECT_FALSE(w->window.IsExporting());
  EXPECT_EQ(p.infos.size(), 2u);
  EXPECT_FALSE(std::filesystem::exists(w->dir / "m" / "shape" / "m_shape_00003.swf"));
}

TEST(MainWindow, ASpriteFrameIsExportedByItsItem) {
  auto w = Opened(ExampleMovie());
  FakePlatform& p = w->platform;
  const ItemHandle sprite = p.Find(w->window.CategoryItem(kSpriteKind), "Sprite 00002  ");
  w->window.OnTreeSelectionChanged(p.Find(sprite, "Frame 00002  \"intro\""));
  w->window.OnCommand(kCmdResourcesSave);
  EXPECT_TRUE(p.errors.empty()) << p.errors[0];
  EXPECT_EQ(p.opened,
            (std::vector<std::filesystem::path>{w->dir / "m" / "frame" / "m_sprite_00002_frame_00002.swf"}));
}

TEST(TagInfoText, Table) {
  const auto movie = test::MovieOf({
      TagBytes(kDEFINESHAPE, Hex("05 00 00 00 00 00 00")),
      TagBytes(kDEFINEBITSLOSSLESS2, Hex("09 00 05 01 00 01 00")),
      // move depth 3 with a matrix of translation (200, -40) twips: 0 0 01001 | 200 | -40 in 9 bits
      TagBytes(kPLACEOBJECT2, Hex("05 03 00 12 c8 ec 00")),
      // PLACEOBJECT with a colour transform of multipliers -256, 128, 256 (10 bits) and no add terms
      TagBytes(kPLACEOBJECT, Hex("01 00 02 00 00 6b 00 20 10 00")),
      TagBytes(kSETBACKGROUNDCOLOR, Hex("ff 00 00")),
      TagBytes(kFRAMELABEL, Hex("69 6e 74 72 6f 00")),
      TagBytes(kSHOWFRAME, {}),
  });
  SwfDocument doc;
  ASSERT_NE(doc.LoadFromMemory(movie, nullptr, nullptr), 0u);
  struct Case {
    const char* name;
    int32_t list;
    uint32_t index;
    uint16_t result;
    const char* text;
    uint16_t frame;
    const char* label;
  };
  // The result is the character id, or 0 for a tag without one. The label belongs to the whole
  // frame, so the shape has it although FRAMELABEL comes five tags later. Looking up by character
  // id gives no frame, as does the END after the last SHOWFRAME. 200 and -40 twips are 10.00 and
  // -2.00 px, and the multipliers are divided by 256: -256 is -1.000.
  const Case cases[] = {
      {"shape", 0, 0, 5, "Character ID: 5", 1, "intro"},
      {"lossless2 by id", kByCharacterId, 9, 9, "Character ID: 9", 0, ""},
      {"moving placement", 0, 2, 0,
       "Depth: 3\nMove\nMatrix:\n[\t1.000\t0.000\t]\n[\t0.000\t1.000\t]\n[\t10.00\t-2.00\t]\n", 1, "intro"},
      {"colour transform", 0, 3, 1,
       "Character ID: 1\nDepth: 2\nMatrix:\n[\t1.000\t0.000\t]\n[\t0.000\t1.000\t]\n[\t0.00\t0.00\t]\n"
       "CXFORM:\nR*-1.000+0, G*0.500+0, B*1.000+0)\n",
       1, "intro"},
      {"background", 0, 4, 0, "RGB(255, 0, 0)", 1, "intro"},
      {"label", 0, 5, 0, "Label: \"intro\"\n", 1, "intro"},
      {"showframe", 0, 6, 0, "Frame: 1\n", 1, "intro"},
      {"the END after the last frame", 0, 7, 0, "", 0, ""},
  };
  for (const Case& c : cases) {
    TagInfo info;
    EXPECT_EQ(DescribeTag(doc, c.list, c.index, info), c.result) << c.name;
    EXPECT_EQ(info.text, c.text) << c.name;
    EXPECT_EQ(info.frameNumber, c.frame) << c.name;
    EXPECT_EQ(info.frameLabel, c.label) << c.name;
  }
  TagInfo none;
  EXPECT_EQ(DescribeTag(doc, 0, 8, none), 0);  // a position equal to the tag count
  EXPECT_TRUE(none.name.empty());
  // 70000 does not fit the 16 bits of a character id. It has to be refused as it is and not cut
  // down to 4464, which could be another character.
  EXPECT_EQ(DescribeTag(doc, kByCharacterId, 70000, none), 0);
  // Character 5 exists but is a shape, so it has no tag list to look into.
  EXPECT_EQ(DescribeTag(doc, 5, 0, none), 0);  // a list that is not a sprite
}

TEST(TagInfoText, LaterTags) {
  const auto movie = test::MovieOf(
      {
          TagBytes(kFILEATTRIBUTES, Hex("19 00 00 00")),  // metadata, ActionScript 3, network
          TagBytes(kDEFINEBINARYDATA, Hex("05 00 00 00 00 00 de ad")),
          // Place character 3 at depth 2 as class "Mc", multiply, cached, hidden, on a background.
          TagBytes(kPLACEOBJECT3, Hex("02 6e 02 00 4d 63 00 03 00 03 01 00 11 22 33 ff")),
          // Move depth 3 with a blur filter (x and y 2.0, 3 passes).
          TagBytes(kPLACEOBJECT3, Hex("01 01 03 00 01 01 00 00 02 00 00 00 02 00 18")),
          TagBytes(kSYMBOLCLASS, Hex("01 00 05 00 44 61 74 61 00")),
          TagBytes(kDOABC2, Hex("01 00 00 00 66 00 10 00 2e 00")),
          TagBytes(kCSMTEXTSETTINGS, Hex("08 00 48 00 00 80 3f 00 00 00 c0 00")),
          TagBytes(kDEFINEFONTNAME, Hex("03 00 41 72 69 61 6c 00 28 63 29 00")),
          TagBytes(kDEFINESCENEANDFRAMELABELDATA, Hex("01 00 53 31 00 01 04 65 6e 64 00")),
          // 10,000,000,000 ms after 1970 is 1970-04-26 17:46:40 UTC.
          TagBytes(kPRODUCTINFO, Hex("03 00 00 00 06 00 00 00 03 02 d2 04 00 00 00 00 00 00 00 e4 0b 54 02 00 00 00")),
          TagBytes(kSHOWFRAME, {}),
      },
      9);
  SwfDocument doc;
  ASSERT_NE(doc.LoadFromMemory(movie, nullptr, nullptr), 0u);
  struct Case {
    uint32_t index;
    uint16_t result;
    const char* name;
    const char* text;
  };
  // 19 is 0x10 + 0x08 + 0x01: metadata, ActionScript 3, network. Scene and label frames are stored
  // from 0 and shown from 1, so 04 is frame 5. 00 00 80 3f and 00 00 00 c0 are the little-endian
  // floats 1 and -2. SYMBOLCLASS names character 5 in its text but returns 0, because the id
  // belongs to an entry and not to the tag.
  const Case cases[] = {
      {0, 0, "FILEATTRIBUTES",
       "ActionScript 3: yes\nHas metadata: yes\nUse network: yes\nUse GPU: no\nUse direct blit: no\n"},
      {1, 5, "DEFINEBINARYDATA", "Character ID: 5"},
      {2, 3, "PLACEOBJECT3",
       "Character ID: 3\nDepth: 2\nClass: Mc\nBlend mode: multiply\nCache as bitmap: yes\nVisible: no\n"
       "Background: RGBA(17, 34, 51, 255)\n"},
      {3, 0, "PLACEOBJECT3", "Depth: 3\nMove\nFilters: 1 (blur)\n"},
      {4, 0, "SYMBOLCLASS", "Character ID 5: Data\n"},
      {5, 0, "DOABC2", "Name: f\nFlags: 1 (lazy initialize)\nActionScript 3 bytecode: 4 bytes\n"},
      {6, 8, "CSMTEXTSETTINGS",
       "Character ID: 8\nRenderer: advanced anti-aliasing\nGrid fit: pixel\nThickness: 1\nSharpness: -2\n"},
      {7, 3, "DEFINEFONTNAME", "Character ID: 3\nName: Arial\nCopyright: (c)\n"},
      {8, 0, "DEFINESCENEANDFRAMELABELDATA", "Scene at frame 1: S1\nLabel at frame 5: end\n"},
      {9, 0, "PRODUCTINFO", "Product: 3, edition 6\nVersion: 3.2, build 1234\nCompiled: 1970-04-26 17:46:40 UTC\n"},
  };
  for (const Case& c : cases) {
    // A new TagInfo for each tag, so no text or name from the one before can pass for the result
    // of this one.
    TagInfo info;
    EXPECT_EQ(DescribeTag(doc, 0, c.index, info), c.result) << c.index;
    EXPECT_EQ(info.name, c.name) << c.index;
    EXPECT_EQ(info.text, c.text) << c.index;
  }
}

}  // namespace
}  // namespace korvan::ui
