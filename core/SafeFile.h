#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace korvan {

// How an output file treats what is already at its path.
enum class OutputMode {
  // Written straight into a new file at the path, so that a reader can follow it while it grows (the
  // load's logs). Whatever was at the path, a file or a symbolic link, is removed first; a link is never
  // followed to its target.
  kReplace,
  // Written into a temporary file beside the path, which replaces the path only once every byte has been
  // written and flushed to the disk (saved movies, exported files). Until then, and after any failure,
  // what was at the path is untouched. A symbolic link at the path is replaced, not followed.
  // The temporary file has no name where the file system allows (O_TMPFILE), so a writer killed part way
  // leaves nothing; elsewhere it is named `.NAME.PID.N.tmp`, and one left by a process that is gone is
  // removed by the next whole file written into its folder (each folder is looked at once a process).
  kWhole,
  // As kWhole, but a symbolic link at the path is followed: its target is the file replaced, in the
  // target's folder, and the link stays (a movie saved over the file the user chose).
  kWholeThroughLink,
  // As kWhole, but written while an OutputBatch is open on the thread (the files of an export): the file is
  // put in place as soon as it is whole without waiting for the disk, and the batch flushes every file it
  // holds to the disk once, when it finishes. Outside a batch it is flushed as kWhole is.
  kWholeFlushedAtEnd,
};

// The whole files (kWholeFlushedAtEnd) that one operation writes, flushed to the disk together when it
// finishes rather than one by one: ten thousand files exported wait for the disk once, not twenty thousand
// times (each file and its folder). A batch opened while another is open on the thread joins it: the
// outermost one flushes. What the disk failed to take (a full disk whose space is found missing only when
// the data goes to it) is reported by Finish; a failure of the writes themselves is still reported for the
// file it hits, and a file given up still leaves its destination as it was.
class OutputBatch {
 public:
  OutputBatch();
  // Finishes the batch when that was not done, the reason of a failure then lost.
  ~OutputBatch();
  OutputBatch(const OutputBatch&) = delete;
  OutputBatch& operator=(const OutputBatch&) = delete;

  // Flushes to the disk every file written in the batch so far (syncfs of each file system written), which
  // then holds nothing. False, with the reason, when the disk did not take them all (syncfs reports the
  // write-back errors of its file system from Linux 5.8 on); true at once for a batch that joined another.
  bool Finish(std::string* error);

 private:
  friend class SafeFile;
  // The batch that whole files of this thread join, null without one.
  static OutputBatch* Current();
  // Takes in the file system of a folder (an O_PATH descriptor) before a file is written into it; false when
  // it cannot be flushed later, and the file is then flushed by itself.
  bool Watch(int folder);

  bool outermost_ = false;
  // The file systems written, each with a folder of it open for syncfs: its errors since that opening are
  // what Finish reports.
  std::vector<std::pair<uint64_t, int>> systems_;
};

// A file being written, by one of the modes above. Every failure is kept: Commit reports the first.
class SafeFile {
 public:
  SafeFile() = default;
  SafeFile(const SafeFile&) = delete;
  SafeFile& operator=(const SafeFile&) = delete;
  // Abandons a file not committed: a temporary file is removed, the destination left as it was.
  ~SafeFile();

  // False, with the reason in error, when the file cannot be created (the path is a folder, the folder is
  // missing or read-only).
  bool Open(const std::filesystem::path& path, OutputMode mode, std::string* error);
  bool IsOpen() const { return file_ != nullptr; }
  // False once anything written has failed to reach the file; the reason is kept for Commit.
  bool Write(const void* data, size_t size);
  // Hands what was written to the system, so that a reader of the file sees it.
  void Flush();
  // The file as a C stream, for writers that take one (libpng); Commit checks what went through it.
  std::FILE* Stream() const { return file_; }
  // Gives up the file: a temporary file is removed, the destination left as it was.
  void Abandon();
  // Flushes the file to the disk (kWholeFlushedAtEnd in a batch: to the system only), closes it and, for
  // the whole modes, puts it in place. False, with the first reason anything failed, when the file is not
  // there whole; the destination is then as it was (kReplace: the file holds what was written before the
  // failure).
  bool Commit(std::string* error);

  const std::filesystem::path& Destination() const { return destination_; }

 private:
  void Fail(const std::string& what, int errorNumber);
  bool Attach(int fd, std::string* error);
  int OpenTemporary();
  void PutInPlace(int unnamed);
  void SyncFolder() const;

  std::FILE* file_ = nullptr;
  OutputMode mode_ = OutputMode::kReplace;
  std::filesystem::path destination_;
  // The whole modes: the destination's folder (O_PATH), in which every name below is created or renamed,
  // so that a folder swapped for a link while the file is written does not redirect it.
  int folder_ = -1;
  // The file being written has no name yet (O_TMPFILE); it gets one only once whole.
  bool unnamed_ = false;
  // Its flush to the disk is left to the batch it was written in (kWholeFlushedAtEnd).
  bool flushedLater_ = false;
  // The name, in folder_, of a temporary file that exists and is ours to remove.
  std::string temporary_;
  std::string error_;
};

// How many writes, flushes and folders have failed since the program started because their file system was
// full (ENOSPC, EDQUOT): an export stops at the first of its own. NoteWriteFailure counts a failure of a
// write by its errno (the files of this header count theirs).
uint64_t FullDiskFailures();
void NoteWriteFailure(int errorNumber);

// Whole files use unnamed temporary files where the file system has them (the default). Tests turn this
// off to exercise the named temporary files the other file systems get.
void AllowUnnamedTemporaries(bool allowed);

// Writes bytes as a whole file (kWhole, kWholeThroughLink or kWholeFlushedAtEnd). False, with the reason,
// on any failure; the destination is then as it was.
bool WriteWholeFile(const std::filesystem::path& path, const void* data, size_t size, OutputMode mode,
                    std::string* error);

// Makes folder (one level, its parent must exist) or accepts it when it is already a folder. A symbolic
// link or anything else in its place is refused: outputs never go where a planted link points.
bool MakeOwnFolder(const std::filesystem::path& folder, std::string* error);

}  // namespace korvan
