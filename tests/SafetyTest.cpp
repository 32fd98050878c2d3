// What reaches the disk: only regular files are loaded, saves and exports replace a file only when whole,
// links planted in the way are replaced rather than followed, and nothing goes outside the movie's folder.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "actionscript/Decompiler.h"
#include "export/ExportDispatch.h"
#include "export/ScriptFiles.h"
#include "swf/SwfDocument.h"
#include "tests/TestSupport.h"

namespace korvan {
namespace {

namespace fs = std::filesystem;
using test::Hex;
using test::TagBytes;

// While it lives, files this process writes stop growing at `bytes` (the write fails with EFBIG, as a full
// disk fails with ENOSPC): a failing writer that needs no special file system.
class FileSizeLimit {
 public:
  // The order matters: SIGXFSZ is ignored before the limit drops, since its default action ends
  // the process instead of letting the write fail. Only the soft limit is lowered; the hard one
  // stays, so the destructor may raise it again without privileges. The limit holds for the whole
  // process, so keep the object's scope to the call under test.
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    oldHandler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  // Undone in reverse, so the signal is still ignored for as long as the low limit is in force.
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, oldHandler_);
  }
  // A copy would restore the limit and the handler a second time, possibly in the middle of
  // another object's life.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  sighandler_t oldHandler_ = SIG_DFL;
};

// A movie with one DOACTION (02 03: code 12, length 2) holding a STOP (07) and the list's end (00).
std::vector<uint8_t> ScriptedMovie() { return test::MovieOf({TagBytes(kDOACTION, Hex("07 00"))}); }

// Lists one level only, names starting with a dot included, so a hidden temporary file would be
// counted too. The order is unspecified; callers look at the number of names, not their sequence.
std::vector<std::string> Entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  return names;
}

// The folder is normally the file name without its extension. The whole name plus "_files" is used
// where that would be the movie's own name ("movie", ".swf") or a dot name: "...swf" would give
// "..", and /m/.. lies outside the movie's folder. "x." only ends in a dot and is an ordinary
// name.
TEST(Safety, DotNamesKeepOutputsInTheMoviesFolder) {
  struct Case {
    const char* file;
    const char* folder;
    const char* stem;
  };
  const Case cases[] = {
      {"intro.swf", "intro", "intro"},
      {"my.intro.swf", "my.intro", "my.intro"},
      {"movie", "movie_files", "movie"},
      {".swf", ".swf_files", ".swf"},
      {"..swf", "..swf_files", "..swf"},     // the stem would be "."
      {"...swf", "...swf_files", "...swf"},  // the stem would be ".."
      {"x..swf", "x.", "x."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MovieFolderOf(fs::path("/m") / c.file), fs::path("/m") / c.folder) << c.file;
    EXPECT_EQ(MovieStem(fs::path("/m") / c.file), c.stem) << c.file;
  }

  // The same rule on disk: the movie sits one level down, so a log folder of ".." would put
  // info.txt into the temporary folder itself, where the last check looks for it.
  test::TempDir dir;
  fs::create_directory(dir / "a");
  test::WriteFile(dir.path() / "a" / "...swf", ScriptedMovie());
  SwfDocument doc;
  ASSERT_NE(doc.Load(dir.path() / "a" / "...swf"), 0u);
  EXPECT_TRUE(fs::is_regular_file(dir.path() / "a" / "...swf_files" / "info.txt"));
  EXPECT_FALSE(fs::exists(dir / "info.txt"));
}

TEST(Safety, OnlyRegularFilesAreLoaded) {
  test::TempDir dir;
  fs::create_directory(dir / "folder");
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  test::WriteFile(dir / "movie.swf", ScriptedMovie());
  struct Case {
    fs::path path;
    LoadError error;
  };
  const Case cases[] = {
      {dir / "folder", LoadError::kFolder},
      {dir / "fifo", LoadError::kPipe},  // opened for reading, a FIFO without a writer would block
      {"/dev/null", LoadError::kDevice},
  };
  // A proper movie is loaded first, so that each refused load can be seen to leave it in place.
  SwfDocument doc;
  ASSERT_NE(doc.Load(dir / "movie.swf"), 0u);
  for (const Case& c : cases) {
    EXPECT_EQ(doc.Load(c.path), 0u) << c.path;
    EXPECT_EQ(doc.loadError, c.error) << c.path;
    EXPECT_TRUE(IsNotAFile(doc.loadError));
    EXPECT_TRUE(doc.loaded) << "the movie loaded before stays";
  }
  // A refused load must not create a log folder either; for a name without an extension that would
  // be "fifo_files".
  EXPECT_FALSE(fs::exists(dir / "fifo_files"));
}

// The link is planted where Load writes its log. Writing through it would overwrite "keep" in the
// victim file, so the log must end up as a new regular file under the link's name.
TEST(Safety, LogsReplaceALinkRatherThanWriteThroughIt) {
  test::TempDir dir;
  test::WriteFile(dir / "movie.swf", ScriptedMovie());
  test::WriteFile(dir / "victim.txt", {'k', 'e', 'e', 'p'});
  fs::create_directory(dir / "movie");
  fs::create_symlink(dir / "victim.txt", dir.path() / "movie" / "info.txt");
  SwfDocument doc;
  ASSERT_NE(doc.Load(dir / "movie.swf"), 0u);
  EXPECT_EQ(test::ReadText(dir / "victim.txt"), "keep");
  EXPECT_FALSE(fs::is_symlink(dir.path() / "movie" / "info.txt"));
  EXPECT_NE(test::ReadText(dir.path() / "movie" / "info.txt").find("DOACTION"), std::string::npos);
}

// Here the folder itself is the link, and replacing info.txt inside it would still write
// elsewhere. The movie loads all the same; only the log is given up, with the reason in logError.
TEST(Safety, AMovieFolderThatIsALinkGetsNoLog) {
  test::TempDir dir;
  test::WriteFile(dir / "movie.swf", ScriptedMovie());
  fs::create_directory(dir / "elsewhere");
  fs::create_directory_symlink(dir / "elsewhere", dir / "movie");
  SwfDocument doc;
  ASSERT_NE(doc.Load(dir / "movie.swf"), 0u);
  EXPECT_NE(doc.logError.find("symbolic link"), std::string::npos) << doc.logError;
  EXPECT_TRUE(Entries(dir / "elsewhere").empty());
}

TEST(Safety, ExportsReplaceALinkAndRefuseALinkedFolder) {
  test::TempDir dir;
  test::WriteFile(dir / "movie.swf", ScriptedMovie());
  test::WriteFile(dir / "victim.txt", {'k', 'e', 'e', 'p'});
  SwfDocument doc;
  AttachDecompiler(doc);
  ASSERT_NE(doc.Load(dir / "movie.swf"), 0u);

  const fs::path script = dir.path() / "movie" / "script" / "movie_script_00000.txt";
  // Creates a single level, so it depends on Load having already made the "movie" folder for its
  // log.
  fs::create_directory(script.parent_path());
  fs::create_symlink(dir / "victim.txt", script);
  ExportReport report;
  EXPECT_TRUE(ExportScript(doc, 0, &report));
  EXPECT_EQ(test::ReadText(dir / "victim.txt"), "keep");
  EXPECT_FALSE(fs::is_symlink(script));
  EXPECT_NE(test::ReadText(script).find("stop();"), std::string::npos);
  EXPECT_EQ(Entries(script.parent_path()).size(), 1u) << "no temporary file is left behind";

  // Second half: the same path, but now the script folder is the link. The export must fail with
  // one reported reason and leave the link's target empty.
  fs::remove_all(script.parent_path());
  fs::create_directory(dir / "elsewhere");
  fs::create_directory_symlink(dir / "elsewhere", script.parent_path());
  ExportReport refused;
  EXPECT_FALSE(ExportScript(doc, 0, &refused));
  ASSERT_EQ(refused.failures.size(), 1u);
  EXPECT_NE(refused.failures[0].find("symbolic link"), std::string::npos) << refused.failures[0];
  EXPECT_TRUE(Entries(dir / "elsewhere").empty());
}

// The save goes over the very file that was loaded, so a writer that truncated it first would
// destroy the only copy. The limit ends with the inner block, before the results are checked.
TEST(Safety, AFailedSaveLeavesTheDestinationUntouched) {
  test::TempDir dir;
  const std::vector<uint8_t> original = test::FamiliesMovie();
  test::WriteFile(dir / "movie.swf", original);
  SwfDocument doc;
  ASSERT_NE(doc.Load(dir / "movie.swf"), 0u);
  std::string error;
  {
    FileSizeLimit limit(64);  // the saved movie is larger
    EXPECT_FALSE(doc.Save(dir / "movie.swf", &error));
  }
  EXPECT_NE(error.find("File too large"), std::string::npos) << error;
  EXPECT_EQ(test::ReadFile(dir / "movie.swf"), original);
  EXPECT_EQ(Entries(dir.path()).size(), 2u) << "the movie and its log folder, no temporary file";
}

// Unlike logs and exports, a save follows the link. The movie is made with the signature 'C' and
// saved with 'F', so the first byte shows that real.swf was rewritten; a new file put in place of
// the link would leave 'C' there.
TEST(Safety, ASaveOverALinkUpdatesItsTargetAndKeepsTheLink) {
  test::TempDir dir;
  test::WriteFile(dir / "real.swf", test::MakeMovie(Hex("00  00 0c  01 00  00 00"), 'C'));
  fs::create_symlink(dir / "real.swf", dir / "link.swf");
  SwfDocument doc;
  ASSERT_NE(doc.Load(dir / "link.swf"), 0u);
  ASSERT_TRUE(doc.Save(dir / "link.swf"));
  EXPECT_TRUE(fs::is_symlink(dir / "link.swf"));
  EXPECT_EQ(test::ReadFile(dir / "real.swf")[0], 'F');
}

// A log that can't be written in full doesn't fail the load. It is reported in logIncomplete, with
// the file and the reason, while logError stays empty. The movie is written before the limit
// starts, since the limit would apply to that write as well.
TEST(Safety, ALogCutShortByTheDiskIsIncomplete) {
  test::TempDir dir;
  test::WriteFile(dir / "movie.swf", test::FamiliesMovie());
  SwfDocument doc;
  {
    FileSizeLimit limit(100);  // the parse log of this movie is longer
    ASSERT_NE(doc.Load(dir / "movie.swf"), 0u);
  }
  EXPECT_TRUE(doc.logError.empty());
  EXPECT_NE(doc.logIncomplete.find("info.txt: File too large"), std::string::npos) << doc.logIncomplete;
}

// The file name is built from the id, 7 padded to 00007, so exporting all three sprites would
// write the same file three times. The report must list it once.
TEST(Safety, ExportAllExportsEachIdOnce) {
  // Three DEFINESPRITE tags that all define id 7 (07 00, one frame 01 00), each holding a DOACTION with a
  // STOP (02 03 07 00), a SHOWFRAME (40 00) and an END (00 00).
  const std::vector<uint8_t> sprite = TagBytes(kDEFINESPRITE, Hex("07 00 01 00  02 03 07 00  40 00  00 00"));
  test::TempDir dir;
  test::WriteFile(dir / "movie.swf", test::MovieOf({sprite, sprite, sprite}));
  SwfDocument doc;
  AttachDecompiler(doc);
  ASSERT_NE(doc.Load(dir / "movie.swf"), 0u);
  ExportReport report;
  ExportAllOfKind(doc, kScriptKind, &report);
  ASSERT_EQ(report.written.size(), 1u);
  EXPECT_EQ(report.written[0].filename(), "movie_script_00007.txt");
}

}  // namespace
}  // namespace korvan
