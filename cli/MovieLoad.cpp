/*
 * Reads a movie file into memory, has a SwfDocument parse it, and turns the result into sentences
 * and flags for a command. LoadMovie goes through fixed stages: read, hash, open the logs, parse,
 * report; a failed read or parse returns early with `loaded` still false. During a large load a
 * LoadTicker thread polls the LoadWatch that the document was given, and it must be joined before
 * that watch goes away. HasMovieSignature stands apart and reads just three bytes.
 */
#include "cli/MovieLoad.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "core/SafeFile.h"
#include "core/Sha256.h"
#include "core/TextLog.h"

namespace korvan::cli {
namespace {

// Meant for modes already known not to be regular; what is no folder, pipe or device, such as a
// socket, ends as kNotRegular.
LoadError KindOfFile(mode_t mode) {
  if (S_ISDIR(mode)) return LoadError::kFolder;
  if (S_ISFIFO(mode)) return LoadError::kPipe;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return LoadError::kDevice;
  return LoadError::kNotRegular;
}

// The one place the command line reads a movie file: regular files only, refused from what stat says before
// they are opened (a FIFO without a writer would block the open), then read whole.
LoadError ReadMovieFile(const std::filesystem::path& path, std::vector<uint8_t>& bytes) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return LoadError::kCannotOpen;
  if (!S_ISREG(info.st_mode)) return KindOfFile(info.st_mode);
  // O_NONBLOCK keeps the open from hanging if the path has become a FIFO since the stat, O_NOCTTY
  // keeps a terminal from becoming the controlling one, and O_CLOEXEC keeps the descriptor out of
  // programs started later.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return LoadError::kCannotOpen;
  // Asks again about the file actually opened, since the path may name another one by now. The
  // size used below comes from this call.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return LoadError::kNotRegular;
  }
  // No movie needs more: a body holds at most 512 MiB, and a compressed one is no larger than what it decodes
  // to (a file past it could only be cut short). A huge file given by mistake costs no more.
  constexpr uint64_t kMostRead = uint64_t{1} << 30;
  bytes.resize(static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(std::max<off_t>(info.st_size, 0)), kMostRead)));
  size_t at = 0;
  while (at < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + at, bytes.size() - at);
    // A signal that interrupts the read is no failure, so the same read is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return LoadError::kCannotOpen;
    }
    if (n == 0) break;
    at += static_cast<size_t>(n);
  }
  // Drops the tail that was never filled when the file ended before its stated size; otherwise
  // zeros would be parsed and hashed as part of the movie.
  bytes.resize(at);
  ::close(fd);
  return LoadError::kNone;
}

// Draws the progress of a load from another thread while it runs, for movies that take long to load.
class LoadTicker {
 public:
  LoadTicker(Console& console, const std::string& name, LoadWatch& watch)
      : meter_(console, "load " + name, "MB"), watch_(watch), thread_([this] { Run(); }) {}
  // Setting the flag under the mutex means Run cannot miss it between its test and its wait. The
  // join comes before Finish so that two threads never use the meter at once.
  ~LoadTicker() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    wake_.notify_one();
    thread_.join();
    meter_.Finish();
  }
  LoadTicker(const LoadTicker&) = delete;
  LoadTicker& operator=(const LoadTicker&) = delete;

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    // A timeout returns false and redraws, about ten times a second; done_ returns true and ends
    // the loop. The flag is tested before the first wait, so a load that is already over draws
    // nothing.
    while (!wake_.wait_for(lock, std::chrono::milliseconds(100), [this] { return done_; })) {
      // Read anew each round, so a total set after the thread started is picked up. Relaxed order
      // is enough because the figures are only displayed.
      meter_.SetTotal(watch_.bodyBytes.load(std::memory_order_relaxed));
      meter_.Update(watch_.bodyBytesRead.load(std::memory_order_relaxed));
    }
  }

  ProgressMeter meter_;
  LoadWatch& watch_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  // Declared last because members are initialised in this order: the thread uses the meter, mutex
  // and flag as soon as it starts.
  std::thread thread_;
};

// Movies smaller than this load in well under a second.
constexpr size_t kTickedFrom = size_t{8} << 20;

}  // namespace

bool HasMovieSignature(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  char head[3] = {};
  struct stat info {};
  const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  const ssize_t n = regular ? ::read(fd, head, sizeof head) : 0;
  ::close(fd);
  // Testing n first makes a file of under three bytes, a failed read and a path that is no regular
  // file all give false.
  return n == 3 && (head[0] == 'F' || head[0] == 'C' || head[0] == 'Z') && head[1] == 'W' && head[2] == 'S';
}

LoadOutcome LoadMovie(SwfDocument& doc, const std::filesystem::path& path, const LoadChoice& choice,
                      Console* console) {
  LoadOutcome outcome;
  std::vector<uint8_t> bytes;
  doc.ownsTags = true;
  if (const LoadError error = ReadMovieFile(path, bytes); error != LoadError::kNone) {
    outcome.reason = DescribeLoadError(error);
    if (IsNotAFile(error)) {
      outcome.error = "Cannot open " + path.string() + ": " + outcome.reason + ".";
    } else {
      outcome.error =
          path.filename().string() + " is not a valid Macromedia Flash file.\n(" + outcome.reason + ")";
    }
    return outcome;
  }
  outcome.fileBytes = bytes.size();
  // Hashes the file as stored, still compressed if it was. This comes before the parse, so a movie
  // that is read but fails to load still has its size and hash in the outcome.
  if (choice.hashMovie) outcome.sha256 = Sha256Hex(bytes);

  TextLog info;
  TextLog actions;
  // A log that cannot be opened does not stop the load; the reason waits here and becomes a note
  // once the movie has loaded.
  std::string logError;
  if (choice.logs) {
    AttachDecompiler(doc, choice.actionsStyle);
    const std::filesystem::path folder = choice.logFolder.empty() ? MovieFolderOf(path) : choice.logFolder;
    bool made = false;
    if (choice.logFolder.empty()) {
      made = MakeMovieFolder(path, "", &logError);
    } else {
      std::error_code ignored;
      // The error is ignored here because MakeOwnFolder, which needs the parent, then fails and
      // gives the reason.
      if (!folder.parent_path().empty()) std::filesystem::create_directories(folder.parent_path(), ignored);
      made = MakeOwnFolder(folder, &logError);
    }
    if (made && info.OpenFile(folder / "info.txt", &logError))
      actions.OpenFile(folder / "actions.txt", &logError);
  } else {
    doc.actionListHook = nullptr;
  }

  LoadWatch watch;
  doc.watch = &watch;
  uint32_t count = 0;
  {
    // The block ends the ticker, joining its thread, before the watch is detached and before the
    // caller can print anything.
    std::optional<LoadTicker> ticker;
    if (console != nullptr && console->ShowsProgress() && bytes.size() >= kTickedFrom) {
      ticker.emplace(*console, path.filename().string(), watch);
    }
    count = doc.LoadFromMemory(bytes, choice.logs ? &info : nullptr, choice.logs ? &actions : nullptr);
  }
  // The watch is a local variable, so the document must not keep a pointer to it after the return.
  doc.watch = nullptr;
  if (count == 0) {
    outcome.reason = DescribeLoadError(doc.loadError);
    outcome.error =
        path.filename().string() + " is not a valid Macromedia Flash file.\n(" + outcome.reason + ")";
    return outcome;
  }
  doc.path = path;
  doc.logError = logError;
  outcome.loaded = true;
  if (!doc.logError.empty()) outcome.notes.push_back("No log was written: " + doc.logError);
  if (!doc.logIncomplete.empty()) outcome.notes.push_back("The log is incomplete: " + doc.logIncomplete);
  for (const std::string& note : doc.loadNotes) outcome.notes.push_back(note);
  // False also when no logs were asked for, so it is no sign of failure without choice.logs.
  outcome.logsWhole = choice.logs && doc.logError.empty() && doc.logIncomplete.empty();
  return outcome;
}

}  // namespace korvan::cli
