/*
 * Runs a command over a whole collection of movies in several worker processes and keeps each
 * movie's results, so that a later run can take them up again. The batch process finds the movies,
 * gives each an output folder and a state file, and hands out shares of work over pipes; the same
 * program, started as a worker, answers with one-line messages. Once all shares of a movie are in,
 * its results are sorted and written to its state file. The manifest is put together from those
 * files at the end, and the summary from the heads kept in memory.
 */
#include "cli/Batch.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>

#include "cli/Commands.h"
#include "cli/MovieLoad.h"
#include "core/Json.h"
#include "core/SafeFile.h"
#include "core/Sha256.h"
#include "export/CharacterNames.h"
#include "export/ExportNaming.h"

// Handed to posix_spawn, so that workers run with the batch's own environment.
extern char** environ;

namespace korvan::cli {
namespace {

// ---- the messages between a batch and its workers ----
//
// One line each, fields separated by a blank. Paths, names and reasons may hold any byte and go as
// hexadecimal; a JSON line holds no line end and goes last, as it is.
//   to a worker:   J TASK SHARE SHARES MAXSHARES PATH LABEL FOLDER
//   from a worker: S TASK SHARES                  the movie's work is split into SHARES shares
//                  M TASK LOADED REASON JSON      the movie's line (share 0)
//                  F TASK STEP STATUS BYTES REASON JSON
//                  D TASK                         the share is done

std::string Hex(std::string_view bytes) {
  // Empty text becomes "-", since an empty field would be hard to tell from a missing one; '-' is
  // no hexadecimal digit, so the two cannot be confused. "a b" becomes "612062", which holds no
  // blank.
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex = bytes.empty() ? "-" : "";
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  return hex;
}

std::string Unhex(std::string_view hex) {
  if (hex == "-") return {};
  // Knows lower-case digits only, which is what Hex writes.
  const auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes += static_cast<char>(digit(hex[i]) << 4 | digit(hex[i + 1]));
  return bytes;
}

// The first count blank-separated fields of a line and, when rest is given, what follows them.
std::vector<std::string_view> Fields(std::string_view line, size_t count, std::string_view* rest = nullptr) {
  // Two blanks in a row give an empty field between them. After the last field, at stands one past
  // the end of the line, which ends the loop and leaves rest empty. For "M 7 1 - {...}" and a
  // count of 4, rest is the JSON with its own blanks untouched.
  std::vector<std::string_view> fields;
  size_t at = 0;
  while (fields.size() < count && at <= line.size()) {
    const size_t blank = std::min(line.find(' ', at), line.size());
    fields.push_back(line.substr(at, blank - at));
    at = blank + 1;
  }
  if (rest != nullptr) *rest = at <= line.size() ? line.substr(at) : std::string_view();
  return fields;
}

// Stops at the first character that is no digit and gives 0 for empty text, so a damaged field
// reads as a number instead of raising an error.
uint64_t Number(std::string_view text) {
  uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') break;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return value;
}

// What a worker sends for one share of one task.
class PipeSink final : public JobSink {
 public:
  explicit PipeSink(uint64_t task) : task_(std::to_string(task)) {}
  void Split(uint32_t shares) override { Send("S " + task_ + " " + std::to_string(shares)); }
  void Movie(MovieRecord record) override {
    Send("M " + task_ + " " + (record.loaded ? "1 " : "0 ") + Hex(record.reason) + " " + record.json);
  }
  void File(FileRecord record) override {
    Send("F " + task_ + " " + std::to_string(record.step) + " " + record.status + " " +
         std::to_string(record.bytes) + " " + Hex(record.reason) + " " + record.json);
  }
  // Notes, failures and progress are dropped here: stdout carries the messages to the batch, and
  // other text would be mixed in with them.
  void Note(std::string) override {}
  void Failure(std::string) override {}
  void Progress(uint64_t, uint64_t) override {}
  void Done() {
    Send("D " + task_);
    // A piped stdout is held in a buffer, so without the flush the batch would wait for a "D" that
    // never left this process, while the worker waited for its next job.
    std::fflush(stdout);
  }

 private:
  // The line end is what separates messages, so a line must not contain one; that is why free text
  // goes through Hex first.
  static void Send(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
  }
  std::string task_;
};

// Works through jobs one after another until its stdin ends. The batch closes that pipe to dismiss
// a worker, which makes getline fail and the process return normally.
int RunWorker(const BatchRequest& request) {
  std::string line;
  while (std::getline(std::cin, line)) {
    std::string_view rest;
    const std::vector<std::string_view> f = Fields(line, 8, &rest);
    if (f.size() < 8 || f[0] != "J") continue;
    const uint64_t task = Number(f[1]);
    MovieJob job{Unhex(f[5]), Unhex(f[6]), Unhex(f[7])};
    PipeSink sink(task);
    // Fields 2 to 4 are the share, the number of shares and the most shares allowed. A movie's
    // first job carries 0 as the number of shares, because share 0 is the one that reports it.
    RunJobShare(job, request.job, static_cast<uint32_t>(Number(f[2])), static_cast<uint32_t>(Number(f[3])),
                static_cast<uint32_t>(Number(f[4])), sink, nullptr);
    sink.Done();
  }
  return kExitOk;
}

// ---- the collection ----

std::string IdOf(const std::filesystem::path& relative) {
  return relative.generic_string();
}

bool EndsWithSwf(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  // Only ASCII letters are lowered, so ".SWF" and ".Swf" match in any locale.
  for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return extension == ".swf";
}

void AddFile(const std::filesystem::path& path, const std::string& id, std::vector<CollectionFile>& files) {
  struct stat info {};
  // stat follows symbolic links, so a link to a movie counts as a movie. Whatever cannot be
  // examined or is no regular file is passed over without a message.
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
  CollectionFile file;
  file.path = path;
  file.id = id;
  file.size = static_cast<uint64_t>(info.st_size);
  // The modification time in nanoseconds, which goes into the fingerprint and tells a changed file
  // from the one a state was made from.
  file.modified = static_cast<int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
  file.movie = HasMovieSignature(path);
  file.namedMovie = EndsWithSwf(path);
  files.push_back(std::move(file));
}

// ---- a movie's results, kept in OUT/.korvan/ ----

// The first line of a movie's results: what they were made from and what they hold, so that a rerun knows
// them complete, and its summary counts them, without reading the manifest's lines.
struct StateHead {
  std::string fingerprint;
  bool loaded = false;
  std::string movieReason;
  uint64_t written = 0, skipped = 0, failed = 0, bytes = 0;
  // Hex text holds neither a blank nor a colon, so a reason and its count can share one field of
  // the head line, as "f6162:3" for the reason "ab" seen three times.
  std::map<std::string, uint64_t> failures;  // file failures by reason
  std::map<std::string, uint64_t> skips;     // skipped files by reason

  std::string Text() const {
    std::string text = "korvan-batch-state 1 " + fingerprint + " " + (loaded ? "1" : "0") + " " +
                       Hex(movieReason) + " " + std::to_string(written) + " " + std::to_string(skipped) +
                       " " + std::to_string(failed) + " " + std::to_string(bytes);
    for (const auto& [reason, count] : failures) text += " f" + Hex(reason) + ":" + std::to_string(count);
    for (const auto& [reason, count] : skips) text += " s" + Hex(reason) + ":" + std::to_string(count);
    return text;
  }
  // The counterpart of Text. Anything but a complete head of format 1 gives nothing, the empty
  // line of an absent state file included, and the movie is then done again.
  static std::optional<StateHead> Read(std::string_view line) {
    std::string_view rest;
    const std::vector<std::string_view> f = Fields(line, 9, &rest);
    if (f.size() < 9 || f[0] != "korvan-batch-state" || f[1] != "1") return std::nullopt;
    StateHead head;
    head.fingerprint = f[2];
    head.loaded = f[3] == "1";
    head.movieReason = Unhex(f[4]);
    head.written = Number(f[5]);
    head.skipped = Number(f[6]);
    head.failed = Number(f[7]);
    head.bytes = Number(f[8]);
    // The nine fixed fields are followed by any number of reason entries. An entry without a colon
    // is passed over, and a reason that appears twice has its counts added up.
    while (!rest.empty()) {
      const size_t blank = std::min(rest.find(' '), rest.size());
      const std::string_view entry = rest.substr(0, blank);
      rest.remove_prefix(std::min(blank + 1, rest.size()));
      const size_t colon = entry.find(':');
      if (entry.size() < 2 || colon == std::string_view::npos) continue;
      auto& counts = entry[0] == 'f' ? head.failures : head.skips;
      counts[Unhex(entry.substr(1, colon - 1))] += Number(entry.substr(colon + 1));
    }
    return head;
  }
};

// One movie of the batch and what its shares have brought so far.
struct BatchMovie {
  CollectionFile file;
  MovieJob job;
  std::filesystem::path state;
  std::string fingerprint;
  bool complete = false;
  bool resumed = false;
  // The work in progress.
  uint32_t shares = 0;  // 0 until share 0 says
  // Counts shares that ended either way, by a "D" message or by the death of their worker; the
  // movie is complete when it reaches shares.
  uint32_t sharesDone = 0;
  bool loaded = false;
  std::string reason;
  std::string movieLine;
  std::vector<FileRecord> files;
  std::string crash;  // why a share's worker stopped, when one did
  StateHead head;     // of complete results
};

// Covers whatever would make old results wrong: the job's choices, the file's size and time, and
// the folder the output goes to. The file's content is not read, so a rerun over a large
// collection stays quick.
std::string FingerprintOf(const BatchRequest& request, const BatchMovie& movie) {
  const std::string text = request.job.Fingerprint() + "|" + std::to_string(movie.file.size) + "|" +
                           std::to_string(movie.file.modified) + "|" + movie.job.folder.string();
  return Sha256Hex(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()))
      .substr(0, 32);
}

// A file that cannot be opened gives an empty line, which StateHead::Read turns down.
std::string ReadFirstLine(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  std::getline(in, line);
  return line;
}

// The manifest's line of a movie that failed as a whole, with the reason.
std::string FailedMovieLine(const BatchMovie& movie, const std::string& reason) {
  JsonWriter json;
  json.BeginObject()
      .Field("type", "movie")
      .Field("movie", movie.job.label)
      .Field("path", movie.job.path.string())
      .Field("status", "failed")
      .Field("reason", reason)
      .UIntField("bytes", movie.file.size)
      .EndObject();
  return json.Take();
}

// A movie's results as its state file holds them: the head, then its lines of the manifest.
std::string StateText(BatchMovie& movie, std::string& lines) {
  // Shares run side by side, so their files arrive interleaved. Sorting by step gives the manifest
  // the same order however the work was split, and files of one step keep the order they came in.
  std::stable_sort(movie.files.begin(), movie.files.end(),
                   [](const FileRecord& a, const FileRecord& b) { return a.step < b.step; });
  StateHead& head = movie.head;
  head = StateHead{};
  head.fingerprint = movie.fingerprint;
  // A crash in any share makes the whole movie count as not loaded, even when share 0 had reported
  // it as loaded, so a run with retryFailed takes it up again.
  head.loaded = movie.loaded && movie.crash.empty();
  head.movieReason = !movie.crash.empty() ? movie.crash : movie.reason;
  for (const FileRecord& file : movie.files) {
    if (file.status == 'w') {
      ++head.written;
      head.bytes += file.bytes;
    } else if (file.status == 's') {
      ++head.skipped;
      ++head.skips[file.reason];
    } else {
      ++head.failed;
      ++head.failures[file.reason];
    }
  }
  if (!movie.crash.empty()) {
    // The movie's own line says why there are no (or not all) results.
    lines = FailedMovieLine(movie, movie.crash) + "\n";
  } else {
    lines = movie.movieLine + "\n";
  }
  // Files reported before a crash are listed too, after the line that tells of the failure.
  for (const FileRecord& file : movie.files) lines += file.json + "\n";
  return head.Text() + "\n" + lines;
}

// The manifest's lines of a state file.
std::string StateLines(const std::filesystem::path& state) {
  std::ifstream in(state, std::ios::binary);
  std::string head;
  std::getline(in, head);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string SignalReason(int status) {
  if (WIFSIGNALED(status)) {
    const int signal = WTERMSIG(status);
    return "it stopped its worker (signal " + std::to_string(signal) + ": " + strsignal(signal) + ")";
  }
  return "it stopped its worker (exit status " +
         std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")";
}

// A signal handler may do very little, so it only stores the number in a type made for that; the
// loop in Run looks at it on each round.
volatile sig_atomic_t gStopSignal = 0;
void OnStopSignal(int signal) {
  gStopSignal = signal;
}

// A worker process, fed one share at a time.
struct Worker {
  pid_t pid = -1;
  int input = -1;   // its stdin
  int output = -1;  // its stdout
  // Bytes read but not yet handled: the start of a message whose line end has not arrived.
  std::string buffer;
  // An index into tasks_, empty while the worker is idle.
  std::optional<size_t> task;  // the task it works on
  bool Alive() const { return pid > 0; }
};

// One share of one movie, with the movie as an index into movies_. A shares value of 0 means that
// the split is not known yet, which holds for share 0 as it is first queued.
struct Task {
  size_t movie;
  uint32_t share;
  uint32_t shares;
};

// The batch process's side of the work, in a single thread. Run fills the queue and loops: Assign
// gives an idle worker a task, Read collects its output, and Handle files each message under the
// movie of the worker's task. A share ends in ShareDone, whether by its "D" message or through
// WorkerGone, and the last share of a movie leads to Complete. The references are kept, not
// copied, so the request, console and environment must outlive the object.
class BatchRun {
 public:
  BatchRun(const BatchRequest& request, Console& console, const CliEnvironment& environment)
      : request_(request), console_(console), environment_(environment) {}

  int Run();

 private:
  bool StartWorker(Worker& worker);
  void StopWorker(Worker& worker);
  void Assign(Worker& worker);
  void Read(Worker& worker);
  void Handle(Worker& worker, std::string_view line);
  void WorkerGone(Worker& worker);
  void ShareDone(size_t movie);
  void Complete(size_t movie);
  bool WriteManifest(std::string* error);
  std::string SummaryJson(double seconds) const;
  std::string SummaryText(double seconds) const;

  const BatchRequest& request_;
  Console& console_;
  const CliEnvironment& environment_;
  std::filesystem::path out_;
  std::vector<BatchMovie> movies_;  // this run's share of the collection, in id order
  std::deque<Task> queue_;
  // Entries are added and never removed, so the number sent to a worker stays a valid index for
  // the whole run.
  std::vector<Task> tasks_;  // by task number
  std::vector<Worker> workers_;
  uint64_t notMovies_ = 0;
  uint64_t done_ = 0;  // movies complete, resumed ones included
  // Weighed against tasksFinished_ to tell a few movies that crash their worker from workers that
  // cannot get anything done.
  uint64_t workerDeaths_ = 0;
  uint64_t tasksFinished_ = 0;
  // Set by a stop signal to the batch or to one of its workers, and also when no worker can be
  // kept running. Assign hands out nothing after that.
  bool interrupted_ = false;
  bool failedToWrite_ = false;
  std::vector<std::string> missing_;
};

bool BatchRun::StartWorker(Worker& worker) {
  int toWorker[2];
  int fromWorker[2];
  // Close-on-exec keeps these ends out of workers started later. If another worker held a copy of
  // this one's stdin pipe, closing it here would not end the input, and StopWorker would wait for
  // ever.
  if (::pipe2(toWorker, O_CLOEXEC) != 0) return false;
  if (::pipe2(fromWorker, O_CLOEXEC) != 0) {
    ::close(toWorker[0]);
    ::close(toWorker[1]);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copies made as descriptors 0 and 1 do not inherit close-on-exec, so only they survive into
  // the worker.
  posix_spawn_file_actions_adddup2(&actions, toWorker[0], 0);
  posix_spawn_file_actions_adddup2(&actions, fromWorker[1], 1);
  // The batch's own arguments are passed on, so that the worker arrives at the same choices by
  // parsing them itself; a job line then needs only the movie, its label and its folder.
  std::vector<std::string> args = {environment_.program.string(), "batch", "--worker", "--quiet"};
  args.insert(args.end(), request_.arguments.begin(), request_.arguments.end());
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned =
      ::posix_spawn(&pid, environment_.program.c_str(), &actions, nullptr, argv.data(), environ);
  // The worker's ends are closed here as well. As long as the batch held the writing end of the
  // worker's stdout, a read from it would never report the end when the worker dies.
  posix_spawn_file_actions_destroy(&actions);
  ::close(toWorker[0]);
  ::close(fromWorker[1]);
  if (spawned != 0) {
    ::close(toWorker[1]);
    ::close(fromWorker[0]);
    // posix_spawn returns its error rather than setting errno, and the closes above may have
    // changed errno, which Run reads for its message.
    errno = spawned;
    return false;
  }
  // Starts from a fresh record, so that half a message left by a dead worker in this slot is not
  // joined to the new one's output.
  worker = Worker{};
  worker.pid = pid;
  worker.input = toWorker[1];
  worker.output = fromWorker[0];
  return true;
}

// The order matters: closing the input is what tells an idle worker to leave, and only then can
// waitpid return. For a slot with no worker, nothing happens.
void BatchRun::StopWorker(Worker& worker) {
  if (worker.input >= 0) ::close(worker.input);
  if (worker.output >= 0) ::close(worker.output);
  worker.input = worker.output = -1;
  if (worker.pid > 0) {
    int status = 0;
    ::waitpid(worker.pid, &status, 0);
  }
  worker.pid = -1;
}

void BatchRun::Assign(Worker& worker) {
  if (worker.task || queue_.empty() || interrupted_) return;
  const Task task = queue_.front();
  queue_.pop_front();
  // The task's number is its place in tasks_, taken just before it is added there.
  worker.task = tasks_.size();
  tasks_.push_back(task);
  const MovieJob& job = movies_[task.movie].job;
  // The number of worker slots goes along as the most shares worth making of one movie.
  const std::string line = "J " + std::to_string(*worker.task) + " " + std::to_string(task.share) + " " +
                           std::to_string(task.shares) + " " + std::to_string(workers_.size()) + " " +
                           Hex(job.path.string()) + " " + Hex(job.label) + " " + Hex(job.folder.string()) +
                           "\n";
  size_t at = 0;
  while (at < line.size()) {
    // A write to a pipe may take only part of the line, so it is repeated from where it stopped.
    // If the worker has died, its task stays set, and WorkerGone later puts the failure down to
    // that movie.
    const ssize_t n = ::write(worker.input, line.data() + at, line.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the worker is gone: its end of the pipe says so when read
    at += static_cast<size_t>(n);
  }
}

void BatchRun::Handle(Worker& worker, std::string_view line) {
  // A worker has one task at a time, so the task comes from the worker's record and the number in
  // the message is not looked at.
  if (line.empty() || !worker.task) return;
  const Task& task = tasks_[*worker.task];
  BatchMovie& movie = movies_[task.movie];
  std::string_view rest;
  switch (line[0]) {
    case 'S': {
      const std::vector<std::string_view> f = Fields(line, 3);
      if (f.size() < 3) return;
      // At least 1, since with 0 the movie would look as if its split were still unknown.
      movie.shares = std::max<uint32_t>(1, static_cast<uint32_t>(Number(f[2])));
      // The other shares go first, while the rest of the collection waits.
      for (uint32_t s = movie.shares; s-- > 1;) queue_.push_front(Task{task.movie, s, movie.shares});
      break;
    }
    case 'M': {
      const std::vector<std::string_view> f = Fields(line, 4, &rest);
      if (f.size() < 4) return;
      movie.loaded = f[2] == "1";
      movie.reason = Unhex(f[3]);
      // Copied out of the view, which points into the worker's buffer and is gone once Read trims
      // it.
      movie.movieLine = rest;
      break;
    }
    case 'F': {
      const std::vector<std::string_view> f = Fields(line, 6, &rest);
      if (f.size() < 6 || f[3].empty()) return;
      FileRecord record;
      record.step = static_cast<uint32_t>(Number(f[2]));
      record.status = f[3][0];
      record.bytes = Number(f[4]);
      record.reason = Unhex(f[5]);
      record.json = rest;
      movie.files.push_back(std::move(record));
      break;
    }
    case 'D':
      // The worker becomes idle here and gets its next task on the following round of Run's loop.
      worker.task.reset();
      ++tasksFinished_;
      ShareDone(task.movie);
      break;
    default:
      break;
  }
}

void BatchRun::Read(Worker& worker) {
  char chunk[65536];
  const ssize_t n = ::read(worker.output, chunk, sizeof chunk);
  // Nothing to read after all; the next poll tries again.
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n <= 0) {
    WorkerGone(worker);
    return;
  }
  // One read may bring several messages or end in the middle of one. Whole lines are handled at
  // once, and what follows the last line end waits for the next read.
  worker.buffer.append(chunk, static_cast<size_t>(n));
  size_t start = 0;
  for (size_t end; (end = worker.buffer.find('\n', start)) != std::string::npos; start = end + 1) {
    Handle(worker, std::string_view(worker.buffer).substr(start, end - start));
  }
  worker.buffer.erase(0, start);
}

// Called when the worker's output ends, which in the main loop means that it died, since a worker
// leaves by itself only when its input is closed. The wait collects its exit status, and the empty
// pid lets Run start another in its slot.
void BatchRun::WorkerGone(Worker& worker) {
  ::close(worker.input);
  ::close(worker.output);
  worker.input = worker.output = -1;
  int status = 0;
  ::waitpid(worker.pid, &status, 0);
  worker.pid = -1;
  ++workerDeaths_;
  const bool stopped = WIFSIGNALED(status) && (WTERMSIG(status) == SIGINT || WTERMSIG(status) == SIGTERM ||
                                               WTERMSIG(status) == SIGHUP);
  if (stopped) {
    // Ctrl+C or a scheduler's stop reaches the workers with the batch: the run ends, and what was not
    // complete is done by the next one.
    interrupted_ = true;
    return;
  }
  if (worker.task) {
    const Task& task = tasks_[*worker.task];
    BatchMovie& movie = movies_[task.movie];
    // The first crash of a movie gives its reason; later ones in other shares do not replace it.
    if (movie.crash.empty()) movie.crash = SignalReason(status);
    // The worker died before saying how the movie splits, so no other share was queued and this
    // one is all there is.
    if (movie.shares == 0) movie.shares = 1;
    worker.task.reset();
    ShareDone(task.movie);
  }
}

void BatchRun::ShareDone(size_t index) {
  BatchMovie& movie = movies_[index];
  // A share that ended without an "S" message counts as the movie's only one.
  if (movie.shares == 0) movie.shares = 1;
  // Other shares are still queued or running, and the movie stays open until they end, even after
  // a crash.
  if (++movie.sharesDone < movie.shares) return;
  // A movie whose worker stopped keeps no shares still queued.
  if (!movie.crash.empty()) {
    std::erase_if(queue_, [&](const Task& task) { return task.movie == index; });
  }
  Complete(index);
}

void BatchRun::Complete(size_t index) {
  BatchMovie& movie = movies_[index];
  std::string lines;
  const std::string text = StateText(movie, lines);
  // Written whole or not at all: an interrupted run leaves no results, and the movie is done again.
  std::string error;
  // A state that cannot be written does not stop the batch: the movie still counts as complete,
  // and failedToWrite_ turns the exit status into a failure.
  if (!WriteWholeFile(movie.state, text.data(), text.size(), OutputMode::kWhole, &error)) {
    console_.Error("Cannot keep the results of " + movie.job.label + ": " + error);
    failedToWrite_ = true;
  }
  movie.complete = true;
  ++done_;
  if (!movie.head.loaded) console_.Note(movie.job.label + ": " + movie.head.movieReason);
  // These lines go out in the order movies finish, while the manifest keeps the order of ids.
  if (request_.json) console_.Out(lines);
  // The lines are in the state file now, so their memory is given back; across a large collection
  // only the heads stay.
  movie.files.clear();
  movie.files.shrink_to_fit();
  movie.movieLine.clear();
}

bool BatchRun::WriteManifest(std::string* error) {
  // Each shard writes files of its own name, such as manifest-2-of-8.jsonl, so shards may share an
  // output folder.
  const std::string suffix =
      request_.shards > 0 ? "-" + std::to_string(request_.shard) + "-of-" + std::to_string(request_.shards)
                          : "";
  SafeFile manifest;
  if (!manifest.Open(out_ / ("manifest" + suffix + ".jsonl"), OutputMode::kWhole, error)) return false;
  // Goes by movies_, which is in id order, so the manifest does not depend on which worker
  // finished first. Lines are read back one state file at a time, and movies that an interruption
  // left undone are absent.
  for (const BatchMovie& movie : movies_) {
    if (!movie.complete) continue;
    const std::string lines = StateLines(movie.state);
    manifest.Write(lines.data(), lines.size());
  }
  return manifest.Commit(error);
}

// Adds up the heads of the complete movies, resumed or new. Movie failures, file failures and
// skipped files are counted by reason separately, and the maps list the reasons in sorted order.
std::string BatchRun::SummaryJson(double seconds) const {
  uint64_t resumed = 0, loaded = 0, failed = 0, written = 0, skipped = 0, fileFailures = 0, bytes = 0;
  std::map<std::string, uint64_t> movieReasons, fileReasons, skipReasons;
  for (const BatchMovie& movie : movies_) {
    if (!movie.complete) continue;
    // The flag adds 0 or 1.
    resumed += movie.resumed;
    const StateHead& head = movie.head;
    if (head.loaded) {
      ++loaded;
    } else {
      ++failed;
      ++movieReasons[head.movieReason];
    }
    written += head.written;
    skipped += head.skipped;
    fileFailures += head.failed;
    bytes += head.bytes;
    for (const auto& [reason, count] : head.failures) fileReasons[reason] += count;
    for (const auto& [reason, count] : head.skips) skipReasons[reason] += count;
  }
  JsonWriter json;
  json.BeginObject().Field("type", "summary");
  json.Field("command", request_.job.command == JobRequest::kExport   ? "export"
                        : request_.job.command == JobRequest::kRender ? "render"
                                                                      : "info");
  json.Key("shard");
  if (request_.shards > 0) {
    json.String(std::to_string(request_.shard) + "/" + std::to_string(request_.shards));
  } else {
    json.Null();
  }
  json.UIntField("movies", movies_.size())
      .UIntField("complete", done_)
      .UIntField("resumed", resumed)
      .UIntField("loaded", loaded)
      .UIntField("failed", failed)
      .UIntField("notMovies", notMovies_);
  json.Key("files")
      .BeginObject()
      .UIntField("written", written)
      .UIntField("skipped", skipped)
      .UIntField("failed", fileFailures)
      .UIntField("bytes", bytes)
      .EndObject();
  const auto reasons = [&](const char* key, const std::map<std::string, uint64_t>& counts) {
    json.Key(key).BeginObject();
    for (const auto& [reason, count] : counts) json.UIntField(reason, count);
    json.EndObject();
  };
  reasons("movieFailures", movieReasons);
  reasons("fileFailures", fileReasons);
  reasons("skipped", skipReasons);
  // Rounded to milliseconds: 12.34567 becomes 12.346.
  json.DoubleField("seconds", std::round(seconds * 1000) / 1000).UIntField("jobs", request_.jobs);
  json.Field("interrupted", interrupted_);
  return json.EndObject().Take();
}

std::string BatchRun::SummaryText(double seconds) const {
  uint64_t resumed = 0, loaded = 0, failed = 0, written = 0, skipped = 0, fileFailures = 0, bytes = 0;
  std::map<std::string, uint64_t> reasons;
  for (const BatchMovie& movie : movies_) {
    if (!movie.complete) continue;
    resumed += movie.resumed;
    const StateHead& head = movie.head;
    if (head.loaded) {
      ++loaded;
    } else {
      ++failed;
      // The prefixes keep apart a movie failure and a file failure that give the same reason,
      // since both go into one map here.
      ++reasons["movie: " + head.movieReason];
    }
    written += head.written;
    skipped += head.skipped;
    fileFailures += head.failed;
    bytes += head.bytes;
    for (const auto& [reason, count] : head.failures) reasons["file: " + reason] += count;
  }
  char time[32];
  std::snprintf(time, sizeof time, "%.1f s", seconds);
  std::string text = std::string(interrupted_ ? "Interrupted: " : "") + Grouped(done_) + " of " +
                     Grouped(movies_.size()) + " movies complete (" + Grouped(resumed) +
                     " from an earlier run) in " + time + " on " + std::to_string(request_.jobs) +
                     (request_.jobs == 1 ? " worker" : " workers") + ": " + Grouped(loaded) + " loaded, " +
                     Grouped(failed) + " failed";
  if (notMovies_ > 0) text += "; " + Grouped(notMovies_) + " other files are no movies";
  text += "\nFiles: " + Grouped(written) + " written (" + Grouped(bytes) + " bytes), " + Grouped(skipped) +
          " skipped, " + Grouped(fileFailures) + " failed\n";
  if (!reasons.empty()) {
    text += "Failures by reason:\n";
    for (const auto& [reason, count] : reasons)
      text += "  " + Grouped(count) + "  " + DisplayName(reason, 300) + "\n";
  }
  return text;
}

// Sets up the movies, settles those that need no worker, runs the loop over the rest and writes
// the manifest and summary. These two are written after an interruption as well, with what is
// complete by then.
int BatchRun::Run() {
  const auto start = std::chrono::steady_clock::now();
  out_ = std::filesystem::absolute(request_.output);
  std::error_code code;
  // The error code is not looked at, because the two MakeOwnFolder calls decide whether the
  // folders can be used.
  std::filesystem::create_directories(out_ / ".korvan", code);
  std::string error;
  if (!MakeOwnFolder(out_, &error) || !MakeOwnFolder(out_ / ".korvan", &error)) {
    console_.Error("Cannot make the output folder: " + error);
    return kExitFailure;
  }
  // A missing input is reported and the rest of the collection still runs, but the exit status
  // will be a failure.
  std::vector<CollectionFile> files = FindCollection(request_.inputs, out_, missing_);
  for (const std::string& input : missing_)
    console_.Error("Cannot open " + input + ": there is no such file or folder.");
  // Every movie of the collection gets its folder, whatever the share: the folders are the same in every
  // shard.
  std::vector<MovieJob> jobs;
  std::vector<std::filesystem::path> parents;
  std::vector<CollectionFile> movies;
  for (CollectionFile& file : files) {
    // A file counts as a movie by its signature or its name. One with only the name goes on, to be
    // listed as a failure; one with neither is just counted.
    if (!file.movie && !file.namedMovie) {
      ++notMovies_;
      continue;
    }
    // The three vectors run in step: the same index is the same movie in each, which the loop
    // after AssignFolders relies on.
    jobs.push_back(MovieJob{file.path, file.id, {}});
    parents.push_back(std::filesystem::path(file.id).parent_path());
    movies.push_back(std::move(file));
  }
  AssignFolders(jobs, parents, out_);
  for (size_t i = 0; i < movies.size(); ++i) {
    // Shards are numbered from 1 and shares from 0, so shard 3 of 8 takes the movies whose share
    // is 2. With shards at 0 the collection is not divided.
    if (request_.shards > 0 && ShareOf(movies[i].id, request_.shards) != request_.shard - 1) continue;
    BatchMovie movie;
    movie.file = std::move(movies[i]);
    movie.job = std::move(jobs[i]);
    // The key comes from the id and not from the fingerprint, so a movie that has changed replaces
    // its old state instead of leaving it behind. The hash keeps apart movies of the same name in
    // different folders.
    const std::string key =
        FileNamePart(movie.job.path.stem().string(), 40) + "-" +
        Sha256Hex(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(movie.file.id.data()),
                                           movie.file.id.size()))
            .substr(0, 16);
    movie.state = out_ / ".korvan" / (key + ".state");
    movie.fingerprint = FingerprintOf(request_, movie);
    movies_.push_back(std::move(movie));
  }

  // A rerun keeps the results that are complete and made with the same choices from the same file.
  std::vector<size_t> pending;
  for (size_t i = 0; i < movies_.size(); ++i) {
    BatchMovie& movie = movies_[i];
    const std::optional<StateHead> head = StateHead::Read(ReadFirstLine(movie.state));
    // Skipped files are no failures, so they do not make retryFailed repeat a movie.
    const bool failures = head && (!head->loaded || head->failed > 0);
    if (head && head->fingerprint == movie.fingerprint && !(request_.retryFailed && failures)) {
      movie.head = *head;
      movie.complete = movie.resumed = true;
      ++done_;
      // Resumed movies are reported too, so the JSON output covers them as well as the new ones.
      if (request_.json) console_.Out(StateLines(movie.state));
      continue;
    }
    if (!movie.file.movie) {
      // Named like a movie, but without a movie's signature: a failure the manifest lists, done here.
      movie.loaded = false;
      movie.reason = "it is not a movie: it does not start with FWS, CWS or ZWS";
      movie.movieLine = FailedMovieLine(movie, movie.reason);
      // One share that is never queued: the movie is finished on the spot, without a worker.
      movie.shares = 1;
      Complete(i);
      continue;
    }
    pending.push_back(i);
  }
  // The largest movies first, so that the long ones do not finish last, alone.
  std::stable_sort(pending.begin(), pending.end(),
                   [&](size_t a, size_t b) { return movies_[a].file.size > movies_[b].file.size; });
  // Each movie starts with share 0 alone; its worker's "S" message brings the others into the
  // queue.
  for (const size_t i : pending) queue_.push_back(Task{i, 0, 0});

  // No restart flag is set, so a stop signal breaks off a waiting poll and the loop sees it at
  // once.
  struct sigaction stop {};
  stop.sa_handler = OnStopSignal;
  sigemptyset(&stop.sa_mask);
  struct sigaction oldInt {
  }, oldTerm{}, oldHup{}, oldPipe{};
  sigaction(SIGINT, &stop, &oldInt);
  sigaction(SIGTERM, &stop, &oldTerm);
  sigaction(SIGHUP, &stop, &oldHup);
  // Writing to a worker that has died would otherwise end the batch by SIGPIPE; ignored, it
  // becomes a write error that Assign deals with.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &oldPipe);
  gStopSignal = 0;

  // Workers start as there is work for them: a movie split into shares keeps them all busy.
  workers_.resize(request_.jobs);
  ProgressMeter meter(console_, "batch", "movies", movies_.size());
  while (!interrupted_) {
    if (gStopSignal != 0) {
      interrupted_ = true;
      break;
    }
    bool busy = false;
    for (Worker& worker : workers_) {
      if (!worker.Alive() && !queue_.empty()) {
        // A worker that stopped (on a movie that crashes it) is replaced, unless workers keep stopping
        // without getting anything done.
        if (workerDeaths_ > 2 * workers_.size() + tasksFinished_) continue;
        if (!StartWorker(worker)) {
          console_.Error("Cannot start a worker: " + std::string(std::strerror(errno)));
          continue;
        }
      }
      if (worker.Alive()) Assign(worker);
      // A worker with a task keeps the loop alive even when the queue is empty, as its movie may
      // still split into more shares.
      busy = busy || worker.task.has_value();
    }
    if (!busy && queue_.empty()) break;
    // Work is queued but no worker could be given any, so waiting longer would change nothing.
    if (!busy) {
      console_.Error("The workers keep stopping: the batch ends here.");
      interrupted_ = true;
      break;
    }
    std::vector<pollfd> fds;
    std::vector<Worker*> polled;
    for (Worker& worker : workers_) {
      if (!worker.Alive()) continue;
      // The list is built anew each round, since workers come and go. The pointers next to it stay
      // valid because workers_ keeps its size during the loop.
      fds.push_back(pollfd{worker.output, POLLIN, 0});
      polled.push_back(&worker);
    }
    // The limit of 100 ms keeps the progress display moving while workers are silent.
    const int ready = ::poll(fds.data(), fds.size(), 100);
    if (ready > 0) {
      for (size_t i = 0; i < fds.size(); ++i) {
        // Any event leads to a read, not only POLLIN: a dead worker may show as a hang-up alone,
        // and the read that returns 0 is what leads to WorkerGone.
        if (fds[i].revents != 0) Read(*polled[i]);
      }
    }
    meter.Update(done_);
  }
  meter.Finish();
  for (Worker& worker : workers_) {
    // After an interruption a worker may be deep in a long share and would notice the closed pipe
    // only at its end, so it is told to stop before the wait.
    if (worker.Alive() && interrupted_) ::kill(worker.pid, SIGTERM);
    StopWorker(worker);
  }
  // The former handlers come back only after all workers have been waited for, so a second stop
  // signal does not cut the cleanup short.
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGTERM, &oldTerm, nullptr);
  sigaction(SIGHUP, &oldHup, nullptr);
  sigaction(SIGPIPE, &oldPipe, nullptr);

  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WriteManifest(&error)) {
    console_.Error("Cannot write the manifest: " + error);
    failedToWrite_ = true;
  }
  const std::string suffix =
      request_.shards > 0 ? "-" + std::to_string(request_.shard) + "-of-" + std::to_string(request_.shards)
                          : "";
  const std::string summary = SummaryJson(seconds) + "\n";
  if (!WriteWholeFile(out_ / ("summary" + suffix + ".json"), summary.data(), summary.size(),
                      OutputMode::kWhole, &error)) {
    console_.Error("Cannot write the summary: " + error);
    failedToWrite_ = true;
  }
  if (request_.json) {
    console_.Out(summary);
  } else {
    console_.Out(SummaryText(seconds) + "Manifest: " + (out_ / ("manifest" + suffix + ".jsonl")).string() +
                 "\n");
  }
  // Only a signal that reached the batch itself gives this status; a run that ended because its
  // workers stopped is a plain failure.
  if (interrupted_ && gStopSignal != 0) return kExitInterrupted;
  bool failures = failedToWrite_ || !missing_.empty() || interrupted_;
  // A movie that was never completed still has its default head, with loaded false, and so counts
  // as a failure too.
  for (const BatchMovie& movie : movies_) failures = failures || !movie.head.loaded || movie.head.failed > 0;
  return failures ? kExitFailure : kExitOk;
}

}  // namespace

std::vector<CollectionFile> FindCollection(const std::vector<std::filesystem::path>& inputs,
                                           const std::filesystem::path& output,
                                           std::vector<std::string>& missing) {
  std::vector<CollectionFile> files;
  std::error_code code;
  // The weak form also resolves a path whose last parts do not exist yet; both sides of the
  // comparison below go through it, so links and relative paths do not hide the output folder.
  const std::filesystem::path outputFolder = std::filesystem::weakly_canonical(output, code);
  for (const std::filesystem::path& input : inputs) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(input, error);
    if (error || !std::filesystem::exists(status)) {
      missing.push_back(input.string());
      continue;
    }
    // With several inputs, each id starts with its input's own name, as in "games/a.swf", which
    // keeps equal paths under different folders apart. A single input needs no such lead.
    const std::string lead = inputs.size() > 1 ? input.lexically_normal().filename().string() : std::string();
    if (!std::filesystem::is_directory(status)) {
      AddFile(input, input.filename().string(), files);
      continue;
    }
    const auto options = std::filesystem::directory_options::skip_permission_denied;
    for (auto it = std::filesystem::recursive_directory_iterator(input, options, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
      std::error_code entryError;
      if (it->is_directory(entryError)) {
        // The batch's own output is never taken for part of the collection.
        if (std::filesystem::weakly_canonical(it->path(), entryError) == outputFolder)
          it.disable_recursion_pending();
        continue;
      }
      // Relative to the input, so that a collection moved elsewhere keeps its ids, and with them
      // its shards and the names of its state files.
      const std::filesystem::path relative = it->path().lexically_relative(input);
      const std::string id = lead.empty() ? IdOf(relative) : lead + "/" + IdOf(relative);
      AddFile(it->path(), id, files);
    }
  }
  // Directories are walked in no particular order; sorting makes each run see the same one and
  // puts equal ids side by side for the numbering below.
  std::stable_sort(files.begin(), files.end(),
                   [](const CollectionFile& a, const CollectionFile& b) { return a.id < b.id; });
  // The same id twice (the same file given twice, or two folders of one name) would share results.
  for (size_t first = 0; first < files.size();) {
    size_t end = first + 1;
    while (end < files.size() && files[end].id == files[first].id) ++end;
    // The first keeps its id and the others are numbered from 2: "a.swf", "a.swf (2)", "a.swf
    // (3)".
    for (size_t i = first + 1; i < end; ++i) files[i].id += " (" + std::to_string(i - first + 1) + ")";
    first = end;
  }
  return files;
}

// Depends on nothing but the id and the number of shares, so shards running apart agree on who
// takes a movie without talking to each other. Adding movies to the collection does not move the
// others to another shard.
uint32_t ShareOf(std::string_view id, uint32_t shares) {
  if (shares <= 1) return 0;
  Sha256 hash;
  hash.Update(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(id.data()), id.size()));
  const std::array<uint8_t, 32> digest = hash.Finish();
  uint64_t value = 0;
  // The first 8 bytes are read with the highest first, which gives the same value on machines of
  // either byte order. A value of 13 among 5 shares gives share 3.
  for (size_t i = 0; i < 8; ++i) value = value << 8 | digest[i];
  return static_cast<uint32_t>(value % shares);
}

int RunBatch(const BatchRequest& request, Console& console, const CliEnvironment& environment) {
  // The same command serves both sides; a worker takes its jobs from stdin and needs neither the
  // console nor the environment.
  if (request.worker) return RunWorker(request);
  BatchRun run(request, console, environment);
  return run.Run();
}

}  // namespace korvan::cli
