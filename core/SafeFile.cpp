/*
 * Writes an output file through a C stream and turns a failed step into a false result with its
 * reason. Open chooses the destination and creates the file, Write or Stream fills it, and Commit
 * checks it, closes it and renames a temporary file into place. The first failure after opening
 * stays in error_, which stops later writes and makes Commit return false. Abandon is the cleanup
 * shared by Open, Attach, Commit and the destructor.
 */
#include "core/SafeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace korvan {
namespace {

std::string Reason(int errorNumber) { return std::strerror(errorNumber); }

// The file a link at path leads to (relative targets are read from the link's folder), or path itself.
std::filesystem::path ThroughLinks(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::path target = path;
  // Stops after 40 hops, so links that point at each other cannot loop forever. A dangling link
  // ends at its missing target, which is then the file to create.
  for (int hop = 0; hop < 40 && std::filesystem::is_symlink(target, error); ++hop) {
    const std::filesystem::path next = std::filesystem::read_symlink(target, error);
    if (error) break;
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
  return target;
}

// A name for a temporary file beside the destination: hidden, and unlike any name an output uses.
std::filesystem::path TemporaryBeside(const std::filesystem::path& destination, unsigned attempt) {
  // The process id keeps two running programs apart, the counter two files of one program. For
  // clip.swf in process 4711 the first name is .clip.swf.4711.0.tmp.
  static std::atomic<unsigned> counter{0};
  const unsigned n = counter.fetch_add(1) + attempt;
  return destination.parent_path() /
         ("." + destination.filename().string() + "." + std::to_string(getpid()) + "." + std::to_string(n) + ".tmp");
}

}  // namespace

SafeFile::~SafeFile() { Abandon(); }

void SafeFile::Fail(const std::string& what, int errorNumber) {
  if (error_.empty()) error_ = what + ": " + Reason(errorNumber);
}

// Without a temporary file, as in kReplace, what was written so far stays at the destination. Both
// fields are cleared, so a second call does nothing.
void SafeFile::Abandon() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

bool SafeFile::Open(const std::filesystem::path& path, OutputMode mode, std::string* error) {
  Abandon();
  error_.clear();
  mode_ = mode;
  destination_ = mode == OutputMode::kWholeThroughLink ? ThroughLinks(path) : path;
  struct stat info {};
  const bool exists = ::lstat(destination_.c_str(), &info) == 0;
  if (exists && S_ISDIR(info.st_mode)) {
    if (error != nullptr) *error = destination_.string() + ": " + Reason(EISDIR);
    return false;
  }
  if (mode == OutputMode::kReplace) {
    // The old file or link goes first; O_EXCL then makes sure the file written is the one created here.
    if (exists && ::unlink(destination_.c_str()) != 0 && errno != ENOENT) {
      if (error != nullptr) *error = destination_.string() + ": " + Reason(errno);
      return false;
    }
    return Attach(::open(destination_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666), error);
  }
  int fd = -1;
  // Only a name already taken (EEXIST) is worth another try; a missing or read-only folder would
  // fail the same way again.
  for (unsigned attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary_ = TemporaryBeside(destination_, attempt);
    fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  // Nothing was created here, so Abandon must find no name to unlink: after EEXIST the name
  // belongs to another file.
  if (fd < 0) temporary_.clear();
  // A file replaced keeps its permissions.
  if (fd >= 0 && exists && S_ISREG(info.st_mode)) ::fchmod(fd, info.st_mode & 07777);
  return Attach(fd, error);
}

bool SafeFile::Attach(int fd, std::string* error) {
  if (fd >= 0) file_ = ::fdopen(fd, "wb");
  if (file_ == nullptr) {
    // Saved before close and Abandon, both of which can change errno.
    const int openErrno = errno;
    if (fd >= 0) ::close(fd);
    Abandon();
    if (error != nullptr) *error = destination_.string() + ": " + Reason(openErrno);
    return false;
  }
  return true;
}

bool SafeFile::Write(const void* data, size_t size) {
  if (file_ == nullptr || !error_.empty()) return false;
  if (size > 0 && std::fwrite(data, 1, size, file_) != size) {
    Fail(destination_.string(), errno);
    return false;
  }
  return true;
}

void SafeFile::Flush() {
  if (file_ != nullptr && error_.empty() && std::fflush(file_) != 0) Fail(destination_.string(), errno);
}

bool SafeFile::Commit(std::string* error) {
  if (file_ == nullptr && error_.empty()) Fail(destination_.string(), EBADF);
  // The stream is flushed before fsync, which sees only what has been handed to the system.
  if (file_ != nullptr && error_.empty()) {
    // Whatever was written through Stream counts too.
    if (std::fflush(file_) != 0 || std::ferror(file_) != 0) Fail(destination_.string(), errno != 0 ? errno : EIO);
    // The logs need not survive a crash of the machine; a whole file is on the disk before it replaces one.
    if (error_.empty() && mode_ != OutputMode::kReplace && ::fsync(fileno(file_)) != 0) {
      Fail(destination_.string(), errno);
    }
    // fclose can report a last write error, and the stream is gone either way, so file_ is cleared
    // regardless.
    if (std::fclose(file_) != 0) Fail(destination_.string(), errno);
    file_ = nullptr;
  }
  if (error_.empty() && !temporary_.empty()) {
    if (::rename(temporary_.c_str(), destination_.c_str()) != 0) {
      Fail(destination_.string(), errno);
    } else {
      temporary_.clear();
      // Syncing the folder puts the rename itself on the disk; the file's own fsync covers only
      // the file.
      const int folder = ::open(destination_.parent_path().empty() ? "." : destination_.parent_path().c_str(),
                                O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
      }
    }
  }
  const bool ok = error_.empty();
  if (!ok && error != nullptr) *error = error_;
  Abandon();
  return ok;
}

bool WriteWholeFile(const std::filesystem::path& path, const void* data, size_t size, OutputMode mode,
                    std::string* error) {
  SafeFile file;
  if (!file.Open(path, mode, error)) return false;
  // The result can be dropped, because a failure stays in the object and Commit returns it.
  file.Write(data, size);
  return file.Commit(error);
}

bool MakeOwnFolder(const std::filesystem::path& folder, std::string* error) {
  // Tries mkdir before looking, so nothing can slip in between a check and the creation.
  if (::mkdir(folder.c_str(), 0777) == 0) return true;
  const int mkdirErrno = errno;
  struct stat info {};
  if (mkdirErrno == EEXIST && ::lstat(folder.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return true;
    if (error != nullptr) {
      *error = folder.string() + (S_ISLNK(info.st_mode) ? ": is a symbolic link, which outputs never go through"
                                                         : ": is a file, not a folder");
    }
    return false;
  }
  if (error != nullptr) *error = folder.string() + ": " + Reason(mkdirErrno);
  return false;
}

}  // namespace korvan
