// What reaches the disk: only regular files are loaded, saves and exports replace a file only when whole,
// a write cut short leaves nothing behind, links planted in the way are replaced rather than followed, and
// nothing goes outside the movie's folder.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "actionscript/Decompiler.h"
#include "core/SafeFile.h"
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

std::vector<std::string> Entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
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

// Once a write meets a full disk, an export writes no more files and says so once, with a count; an
// export begun after it (the disk freed) writes again.
TEST(Safety, AnExportStopsAtAFullDisk) {
  test::TempDir dir;
  test::WriteFile(dir / "movie.swf", test::FamiliesMovie());
  SwfDocument doc;
  AttachDecompiler(doc);
  ASSERT_NE(doc.Load(dir / "movie.swf"), 0u);
  ExportReport stopped;
  NoteWriteFailure(ENOSPC);  // as a file of this export written to a full disk
  NoteWriteFailure(EACCES);  // not a full disk: counts for nothing
  ExportAllOfKind(doc, kAllKinds, &stopped);
  EXPECT_TRUE(stopped.written.empty());
  ASSERT_EQ(stopped.failures.size(), 1u);
  EXPECT_GT(stopped.filesLeftOutFullDisk, 1u);
  EXPECT_EQ(stopped.failures[0],
            std::to_string(stopped.filesLeftOutFullDisk) + " files were not written: the disk is full");

  ExportReport later;
  ExportAllOfKind(doc, kAllKinds, &later);
  EXPECT_EQ(later.written.size(), stopped.filesLeftOutFullDisk);
  EXPECT_TRUE(later.failures.empty());
}

// Whole files, once through an unnamed temporary file (where the file system has them) and once through
// the named one every other file system gets; each way flushed to the disk by itself (kWhole) and in a
// batch that flushes its files together (kWholeFlushedAtEnd): every guarantee holds in both.
class WholeFile : public ::testing::TestWithParam<std::tuple<bool, bool>> {
 protected:
  void SetUp() override {
    AllowUnnamedTemporaries(Unnamed());
    if (Unnamed() && !HasUnnamedFiles(dir.path())) GTEST_SKIP() << "no O_TMPFILE in " << dir.path();
    if (Batched()) batch.emplace();
  }
  void TearDown() override {
    AllowUnnamedTemporaries(true);
    std::string error;
    if (batch) {
      EXPECT_TRUE(batch->Finish(&error)) << error;
    }
  }

  static bool Unnamed() { return std::get<0>(GetParam()); }
  static bool Batched() { return std::get<1>(GetParam()); }
  static OutputMode Whole() { return Batched() ? OutputMode::kWholeFlushedAtEnd : OutputMode::kWhole; }

  static bool HasUnnamedFiles(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
    return fd >= 0 && fs::is_directory("/proc/self/fd");
  }

  test::TempDir dir;
  std::optional<OutputBatch> batch;
};

mode_t ModeOf(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

bool WriteText(const fs::path& path, const std::string& text, OutputMode mode, std::string* error = nullptr) {
  return WriteWholeFile(path, text.data(), text.size(), mode, error);
}

// The id of a process that has exited and been reaped.
pid_t GoneProcess() {
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

TEST_P(WholeFile, AWriterKilledPartWayLeavesNothingBehind) {
  test::WriteFile(dir / "out.svg", {'o', 'l', 'd'});
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    SafeFile file;
    if (!file.Open(dir / "out.svg", Whole(), nullptr)) _exit(1);
    const std::vector<char> bytes(1 << 16, 'x');
    file.Write(bytes.data(), bytes.size());
    file.Flush();
    kill(getpid(), SIGKILL);
    _exit(2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  EXPECT_EQ(test::ReadText(dir / "out.svg"), "old");
  if (Unnamed()) {
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"out.svg"});
  } else {
    // The named temporary file outlives its writer until the next whole file written into the folder.
    const std::vector<std::string> left = Entries(dir.path());
    ASSERT_EQ(left.size(), 2u);
    EXPECT_TRUE(left[0].starts_with(".out.svg." + std::to_string(child) + ".") && left[0].ends_with(".tmp"))
        << left[0];
    ASSERT_TRUE(WriteText(dir / "next.svg", "next", Whole()));
    EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"next.svg", "out.svg"}));
  }
}

TEST_P(WholeFile, NothingIsInPlaceUntilTheFileIsWhole) {
  test::WriteFile(dir / "out.svg", {'o', 'l', 'd'});
  SafeFile file;
  ASSERT_TRUE(file.Open(dir / "out.svg", Whole(), nullptr));
  ASSERT_TRUE(file.Write("new", 3));
  file.Flush();
  EXPECT_EQ(test::ReadText(dir / "out.svg"), "old");
  EXPECT_EQ(Entries(dir.path()).size(), Unnamed() ? 1u : 2u) << "an unnamed file has no name while written";
  std::string error;
  ASSERT_TRUE(file.Commit(&error)) << error;
  EXPECT_EQ(test::ReadText(dir / "out.svg"), "new");
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"out.svg"});
}

TEST_P(WholeFile, AFileReplacedKeepsItsPermissionsAndANewOneFollowsTheUmask) {
  test::WriteFile(dir / "kept.txt", {'o', 'l', 'd'});
  fs::permissions(dir / "kept.txt", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const mode_t savedMask = umask(027);
  EXPECT_TRUE(WriteText(dir / "kept.txt", "new", Whole()));
  EXPECT_TRUE(WriteText(dir / "fresh.txt", "new", Whole()));
  umask(savedMask);
  EXPECT_EQ(ModeOf(dir / "kept.txt"), 0640u);
  EXPECT_EQ(ModeOf(dir / "fresh.txt"), 0640u);  // 666 under the umask 027
  EXPECT_EQ(test::ReadText(dir / "kept.txt"), "new");
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"fresh.txt", "kept.txt"}));
}

TEST_P(WholeFile, ALinkIsReplacedOrFollowedAsTheModeSays) {
  test::WriteFile(dir / "victim.txt", {'k', 'e', 'e', 'p'});
  test::WriteFile(dir / "target.txt", {'o', 'l', 'd'});
  fs::permissions(dir / "target.txt", fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink("victim.txt", dir / "planted.txt");
  fs::create_symlink("target.txt", dir / "chosen.txt");
  EXPECT_TRUE(WriteText(dir / "planted.txt", "new", Whole()));
  EXPECT_TRUE(WriteText(dir / "chosen.txt", "new", OutputMode::kWholeThroughLink));
  EXPECT_FALSE(fs::is_symlink(dir / "planted.txt"));
  EXPECT_EQ(test::ReadText(dir / "planted.txt"), "new");
  EXPECT_EQ(test::ReadText(dir / "victim.txt"), "keep");
  EXPECT_TRUE(fs::is_symlink(dir / "chosen.txt"));
  EXPECT_EQ(test::ReadText(dir / "target.txt"), "new");
  EXPECT_EQ(ModeOf(dir / "target.txt"), 0600u);
  EXPECT_EQ(Entries(dir.path()).size(), 4u);
}

TEST_P(WholeFile, WhatAppearsAtTheDestinationWhileWritingIsReplacedOrRefused) {
  SafeFile late;
  ASSERT_TRUE(late.Open(dir / "late.txt", Whole(), nullptr));
  late.Write("new", 3);
  test::WriteFile(dir / "late.txt", {'o', 'l', 'd'});
  std::string error;
  EXPECT_TRUE(late.Commit(&error)) << error;
  EXPECT_EQ(test::ReadText(dir / "late.txt"), "new");

  SafeFile blocked;
  ASSERT_TRUE(blocked.Open(dir / "blocked", Whole(), nullptr));
  blocked.Write("new", 3);
  fs::create_directory(dir / "blocked");
  EXPECT_FALSE(blocked.Commit(&error));
  EXPECT_NE(error.find("Is a directory"), std::string::npos) << error;
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"blocked", "late.txt"}));
}

TEST_P(WholeFile, AFolderOrAFullDiskLeavesTheDestinationAsItWas) {
  fs::create_directory(dir / "folder");
  std::string error;
  EXPECT_FALSE(WriteText(dir / "folder", "new", Whole(), &error));
  EXPECT_NE(error.find("Is a directory"), std::string::npos) << error;

  test::WriteFile(dir / "out.bin", {'o', 'l', 'd'});
  {
    FileSizeLimit limit(16);
    EXPECT_FALSE(WriteText(dir / "out.bin", std::string(1000, 'x'), Whole(), &error));
  }
  EXPECT_NE(error.find("out.bin: File too large"), std::string::npos) << error;
  EXPECT_EQ(test::ReadText(dir / "out.bin"), "old");
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"folder", "out.bin"}));
}

TEST_P(WholeFile, OnlyTheTemporariesOfGoneWritersAreRemovedOnceAFolder) {
  const std::string gone = std::to_string(GoneProcess());
  const std::string alive = std::to_string(getpid());
  test::WriteFile(dir / "victim.txt", {'k', 'e', 'e', 'p'});
  const std::vector<std::string> stale = {".movie.svg." + gone + ".3.tmp", ".a.b." + gone + ".0.tmp"};
  const std::vector<std::string> others = {
      ".movie.svg." + alive + ".4.tmp",  // a writer still at work
      "movie.svg." + gone + ".7.tmp",    // not hidden
      ".movie.svg." + gone + ".7.tmp~", ".movie.svg." + gone + ".7.temp", ".movie.svg." + gone + ".x.tmp",
      ".movie.svg." + gone + ".07.tmp",  // never written with a leading zero
      ".movie.svg.+" + gone + ".7.tmp",
      ".movie.svg." + gone + ".tmp",  // no counter
      ".." + gone + ".7.tmp",         // no name
  };
  for (const std::string& name : stale) test::WriteFile(dir / name, {'x'});
  for (const std::string& name : others) test::WriteFile(dir / name, {'x'});
  fs::create_symlink("victim.txt", dir / (".link." + gone + ".5.tmp"));
  fs::create_directory(dir / (".folder." + gone + ".6.tmp"));

  ASSERT_TRUE(WriteText(dir / "new.svg", "new", Whole()));
  for (const std::string& name : stale) EXPECT_FALSE(fs::exists(fs::symlink_status(dir / name))) << name;
  for (const std::string& name : others) EXPECT_TRUE(fs::exists(dir / name)) << name;
  EXPECT_TRUE(fs::is_symlink(dir / (".link." + gone + ".5.tmp")));
  EXPECT_TRUE(fs::is_directory(dir / (".folder." + gone + ".6.tmp")));
  EXPECT_EQ(test::ReadText(dir / "victim.txt"), "keep");
  EXPECT_EQ(Entries(dir.path()).size(), others.size() + 4);

  // The folder has been read once in this process; it is not read again for every file written into it.
  test::WriteFile(dir / (".later." + gone + ".8.tmp"), {'x'});
  ASSERT_TRUE(WriteText(dir / "again.svg", "again", Whole()));
  EXPECT_TRUE(fs::exists(dir / (".later." + gone + ".8.tmp")));
}

std::string TemporaryKind(const ::testing::TestParamInfo<std::tuple<bool, bool>>& param) {
  return std::string(std::get<0>(param.param) ? "Unnamed" : "Named") +
         (std::get<1>(param.param) ? "FlushedAtEnd" : "FlushedEach");
}

INSTANTIATE_TEST_SUITE_P(Temporaries, WholeFile, ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         TemporaryKind);

// A batch opened inside another joins it: its Finish leaves the flush to the outer one. Files of the
// other whole modes written in a batch are flushed by themselves.
TEST(OutputBatch, NestedBatchesFlushOnceAtTheOutermost) {
  test::TempDir dir;
  OutputBatch outer;
  {
    OutputBatch inner;
    ASSERT_TRUE(WriteText(dir / "a.txt", "a", OutputMode::kWholeFlushedAtEnd));
    ASSERT_TRUE(WriteText(dir / "b.txt", "b", OutputMode::kWhole));
    std::string error;
    EXPECT_TRUE(inner.Finish(&error)) << error;
  }
  ASSERT_TRUE(WriteText(dir / "c.txt", "c", OutputMode::kWholeFlushedAtEnd));
  std::string error;
  EXPECT_TRUE(outer.Finish(&error)) << error;
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
  EXPECT_EQ(test::ReadText(dir / "c.txt"), "c");
}

}  // namespace
}  // namespace korvan
