#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "actionscript/Decompiler.h"
#include "cli/Console.h"
#include "export/ExportOptions.h"

namespace korvan::cli {

// What `export` (and `batch` running export) writes of each movie.
struct ExportChoice {
  std::vector<int> kinds;              // the kinds' walks in this order; empty: every character, once each
  std::optional<uint16_t> id;          // one character
  std::optional<uint32_t> frameMovie;  // frame N as a standalone movie
  uint16_t frameMovieSprite = 0;       // of this sprite (0: the movie)
  ExportOptions options = kModernExportOptions;
  bool names = false;  // file names carry the names the movie gives characters
};

// The work done on each movie of a command: an export, a render of frame 1, or info (the movie's facts and
// its logs).
struct JobRequest {
  enum Command : uint8_t { kExport, kRender, kInfo };
  Command command = kExport;
  ExportChoice exportChoice;
  bool logs = false;  // write the movie's logs (info's job; any command's with --logs)
  ScriptStyle actionsStyle = ScriptStyle::kAsStored;
  bool renderPng = true;  // render: a PNG picture, or the SVG document
  // Records get what a manifest needs: each file's SHA-256 and dependencies, the movie's SHA-256.
  bool manifest = false;
  // When not empty, the paths records give are relative to this folder (a batch's output folder).
  std::filesystem::path pathsRelativeTo;

  // The choices that make a movie's results what they are, as text: results kept from an earlier run with
  // other choices are not this run's.
  std::string Fingerprint() const;
};

// One movie of a command: where it is, how the manifest names it, and where its files go.
struct MovieJob {
  std::filesystem::path path;
  std::string label;
  std::filesystem::path folder;  // empty: beside the movie (MovieFolderOf)
};

// One line of a manifest about a file written, skipped or failed, with what a summary counts.
struct FileRecord {
  uint32_t step = 0;   // the step of the movie's work that wrote it: the manifest's order
  char status = 'w';   // 'w' written, 's' skipped, 'f' failed
  std::string reason;  // skipped or failed: why, the same for every file alike
  std::string path;    // written: the file
  uint64_t bytes = 0;
  std::string json;
};

// The manifest's line about a movie, and what stderr says of its load.
struct MovieRecord {
  bool loaded = false;
  std::string error;   // for stderr, when it did not load
  std::string reason;  // the same for every movie that fails alike
  std::vector<std::string> notes;
  bool logsWhole = true;  // logs asked for (info) and written whole
  std::string json;
  std::string infoText;  // info: the lines `korvan-cli info` prints
};

// Receives what a share of a movie's work finds, as it goes.
class JobSink {
 public:
  virtual ~JobSink() = default;
  // Share 0 splits the work into this many shares (said before it starts on its own share).
  virtual void Split(uint32_t shares) = 0;
  // Share 0 only.
  virtual void Movie(MovieRecord record) = 0;
  virtual void File(FileRecord record) = 0;
  // What an export left out or wrote otherwise than asked, and what it could not write, as sentences.
  virtual void Note(std::string text) = 0;
  virtual void Failure(std::string text) = 0;
  // How far the share is: steps done of the share's steps.
  virtual void Progress(uint64_t done, uint64_t total) = 0;
};

// The work of share `share` of `shares` of a movie: every shares-th step from the share-th. Share 0 with
// shares 0 decides how many shares the work is worth (at most maxShares: each loads the movie anew, so a
// small movie is one share), tells the sink, and does its own.
void RunJobShare(const MovieJob& job, const JobRequest& request, uint32_t share, uint32_t shares,
                 uint32_t maxShares, JobSink& sink, Console* console);

// What one movie's work gave, gathered from its shares.
struct MovieResult {
  MovieRecord movie;
  std::vector<FileRecord> files;  // in step order
  std::vector<std::string> notes;
  std::vector<std::string> failures;
  uint32_t shares = 1;
  uint32_t sharesDone = 0;
};

// Runs the movies' work on threads in this process (each share loads its own copy of its movie), and hands
// each movie's result to done in the movies' order, on the calling thread, as soon as it and those before
// it are complete.
void RunJobsInProcess(const std::vector<MovieJob>& jobs, const JobRequest& request, unsigned threads,
                      Console& console, const std::function<void(size_t, MovieResult&)>& done);

// Gives each job its folder under root: root/PARENT/NAME, where PARENT is the job's own (parents[i], empty
// for none) and NAME the name of its movie's folder (MovieFolderOf). A folder a job before it took gets
// "-2", "-3", ... after its name, so that no two movies write into one folder.
void AssignFolders(std::vector<MovieJob>& jobs, const std::vector<std::filesystem::path>& parents,
                   const std::filesystem::path& root);

// The default number of workers: every core.
unsigned DefaultJobs();

}  // namespace korvan::cli
