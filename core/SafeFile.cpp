#include "core/SafeFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string_view>
#include <system_error>

namespace korvan {
namespace {

std::atomic<bool> unnamedAllowed{true};

std::string Reason(int errorNumber) { return std::strerror(errorNumber); }

std::atomic<uint64_t> fullDiskFailures{0};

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

std::filesystem::path FolderOf(const std::filesystem::path& path) {
  return path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
}

// A name for a temporary file beside the destination: hidden, and unlike any name an output uses.
std::string TemporaryName(const std::filesystem::path& destination, unsigned attempt) {
  static std::atomic<unsigned> counter{0};
  const unsigned n = counter.fetch_add(1) + attempt;
  return "." + destination.filename().string() + "." + std::to_string(getpid()) + "." + std::to_string(n) +
         ".tmp";
}

// A number as std::to_string writes it: decimal digits only, no leading zero.
bool ParseDecimal(std::string_view text, unsigned long long* value) {
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return false;
  const char* end = text.data() + text.size();
  const std::from_chars_result result = std::from_chars(text.data(), end, *value);
  return result.ec == std::errc() && result.ptr == end;
}

// The process that made a temporary file named by TemporaryName, or 0 when name is not such a name.
pid_t WriterOf(std::string_view name) {
  constexpr std::string_view kSuffix = ".tmp";
  if (name.size() <= kSuffix.size() + 1 || name[0] != '.' || !name.ends_with(kSuffix)) return 0;
  name.remove_prefix(1);
  name.remove_suffix(kSuffix.size());
  const size_t counterDot = name.rfind('.');
  unsigned long long counter = 0;
  if (counterDot == std::string_view::npos || !ParseDecimal(name.substr(counterDot + 1), &counter) ||
      counter > UINT_MAX) {
    return 0;
  }
  name = name.substr(0, counterDot);
  const size_t pidDot = name.rfind('.');
  unsigned long long pid = 0;
  // pidDot 0 would leave the destination's name empty.
  if (pidDot == std::string_view::npos || pidDot == 0 || !ParseDecimal(name.substr(pidDot + 1), &pid) ||
      pid == 0 || pid > INT_MAX) {
    return 0;
  }
  return static_cast<pid_t>(pid);
}

// Removes the named temporary files left in a folder by processes that are gone (killed while writing
// on a file system without unnamed files, or between the two steps of PutInPlace). Each folder is read
// once a process: a folder that receives ten thousand exports is not read ten thousand times.
void RemoveStaleTemporaries(int folder, const std::filesystem::path& folderPath) {
  static std::mutex mutex;
  static std::set<std::string> scanned;
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(folderPath, error);
  const std::lock_guard<std::mutex> lock(mutex);
  if (!scanned.insert((error ? folderPath : absolute).lexically_normal().string()).second) return;
  const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  DIR* entries = ::fdopendir(listing);
  if (entries == nullptr) {
    ::close(listing);
    return;
  }
  while (const dirent* entry = ::readdir(entries)) {
    const pid_t writer = WriterOf(entry->d_name);
    struct stat info {};
    // A link or a folder under such a name is not ours, and a link is never followed.
    if (writer == 0 || ::fstatat(listing, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(info.st_mode)) {
      continue;
    }
    // A writer that is alive (ourselves included), or that we may not signal, may still be writing.
    if (::kill(writer, 0) == -1 && errno == ESRCH) ::unlinkat(listing, entry->d_name, 0);
  }
  ::closedir(entries);
}

std::string SelfFd(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Gives an unnamed file a name in folder (linkat refuses a name that exists). The file is reached through
// /proc; without it, through the descriptor itself, which the kernel allows only with CAP_DAC_READ_SEARCH.
int LinkUnnamed(int fd, int folder, const std::string& name) {
  if (::linkat(AT_FDCWD, SelfFd(fd).c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  const int procErrno = errno;
  if (procErrno != ENOENT) return -1;
  if (::linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
  errno = procErrno;
  return -1;
}

}  // namespace

void AllowUnnamedTemporaries(bool allowed) { unnamedAllowed = allowed; }

namespace {

thread_local OutputBatch* currentBatch = nullptr;

}  // namespace

OutputBatch::OutputBatch() {
  if (currentBatch == nullptr) {
    currentBatch = this;
    outermost_ = true;
  }
}

OutputBatch::~OutputBatch() {
  Finish(nullptr);
  if (outermost_) currentBatch = nullptr;
}

OutputBatch* OutputBatch::Current() {
  return currentBatch;
}

bool OutputBatch::Watch(int folder) {
  struct stat info {};
  if (::fstat(folder, &info) != 0) return false;
  for (const auto& system : systems_) {
    if (system.first == info.st_dev) return true;
  }
  // syncfs takes a descriptor opened for reading (not O_PATH).
  const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return false;
  systems_.emplace_back(info.st_dev, listing);
  return true;
}

bool OutputBatch::Finish(std::string* error) {
  int failure = 0;
  for (const auto& system : systems_) {
    if (::syncfs(system.second) != 0 && failure == 0) {
      failure = errno;
      NoteWriteFailure(failure);
    }
    ::close(system.second);
  }
  systems_.clear();
  if (failure == 0) return true;
  if (error != nullptr) *error = "the files written did not all reach the disk: " + Reason(failure);
  return false;
}

SafeFile::~SafeFile() { Abandon(); }

void SafeFile::Fail(const std::string& what, int errorNumber) {
  NoteWriteFailure(errorNumber);
  if (error_.empty()) error_ = what + ": " + Reason(errorNumber);
}

void NoteWriteFailure(int errorNumber) {
  if (errorNumber == ENOSPC || errorNumber == EDQUOT) fullDiskFailures.fetch_add(1, std::memory_order_relaxed);
}

uint64_t FullDiskFailures() { return fullDiskFailures.load(std::memory_order_relaxed); }

void SafeFile::Abandon() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  if (!temporary_.empty()) ::unlinkat(folder_, temporary_.c_str(), 0);
  temporary_.clear();
  if (folder_ >= 0) ::close(folder_);
  folder_ = -1;
  unnamed_ = false;
  flushedLater_ = false;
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
  folder_ = ::open(FolderOf(destination_).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder_ < 0) return Attach(-1, error);
  RemoveStaleTemporaries(folder_, FolderOf(destination_));
  // Taken in before a byte is written, so that the batch's flush reports what the disk fails to take of it.
  OutputBatch* batch = OutputBatch::Current();
  flushedLater_ = mode == OutputMode::kWholeFlushedAtEnd && batch != nullptr && batch->Watch(folder_);
  const int fd = OpenTemporary();
  // A file replaced keeps its permissions.
  if (fd >= 0 && exists && S_ISREG(info.st_mode)) ::fchmod(fd, info.st_mode & 07777);
  return Attach(fd, error);
}

// The file the bytes go to: unnamed where the file system has such files and /proc can link them, named
// otherwise. The choice is made before a byte is written: an unnamed file that cannot be linked would be
// lost with everything written into it.
int SafeFile::OpenTemporary() {
  if (unnamedAllowed) {
    // As for any file created, the umask applies to the mode.
    const int fd = ::openat(folder_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    struct stat linkable {};
    if (fd >= 0 && ::stat(SelfFd(fd).c_str(), &linkable) == 0) {
      unnamed_ = true;
      return fd;
    }
    if (fd >= 0) {
      ::close(fd);
    } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      // No permission, no space: a named file would fail the same way.
      return -1;
    }
  }
  int fd = -1;
  for (unsigned attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary_ = TemporaryName(destination_, attempt);
    fd = ::openat(folder_, temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) temporary_.clear();
  return fd;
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
  int unnamed = -1;
  if (file_ != nullptr && error_.empty()) {
    // Whatever was written through Stream counts too.
    if (std::fflush(file_) != 0 || std::ferror(file_) != 0) Fail(destination_.string(), errno != 0 ? errno : EIO);
    // The logs need not survive a crash of the machine; a whole file is on the disk before it replaces one,
    // unless its batch flushes it with the others.
    if (error_.empty() && mode_ != OutputMode::kReplace && !flushedLater_ && ::fsync(fileno(file_)) != 0) {
      Fail(destination_.string(), errno);
    }
    // The stream is closed, and its last error known, before the file is put in place; an unnamed file is
    // then reached through a descriptor of its own.
    if (error_.empty() && unnamed_ && (unnamed = ::fcntl(fileno(file_), F_DUPFD_CLOEXEC, 0)) < 0) {
      Fail(destination_.string(), errno);
    }
    if (std::fclose(file_) != 0) Fail(destination_.string(), errno);
    file_ = nullptr;
  }
  if (error_.empty() && mode_ != OutputMode::kReplace) PutInPlace(unnamed);
  if (unnamed >= 0) ::close(unnamed);
  const bool ok = error_.empty();
  if (!ok && error != nullptr) *error = error_;
  Abandon();
  return ok;
}

void SafeFile::PutInPlace(int unnamed) {
  const std::string name = destination_.filename().string();
  if (unnamed_) {
    // Where nothing is in the way, the file appears under its name whole, in one step.
    if (LinkUnnamed(unnamed, folder_, name) == 0) {
      SyncFolder();
      return;
    }
    if (errno != EEXIST) {
      Fail(destination_.string(), errno);
      return;
    }
    // linkat replaces nothing: the file takes a name of its own for the moment it is renamed over what is
    // there (a file, a link replaced rather than followed, or one that appeared since Open).
    for (unsigned attempt = 0; attempt < 100 && temporary_.empty(); ++attempt) {
      const std::string candidate = TemporaryName(destination_, attempt);
      if (LinkUnnamed(unnamed, folder_, candidate) == 0) {
        temporary_ = candidate;
      } else if (errno != EEXIST) {
        break;
      }
    }
    if (temporary_.empty()) {
      Fail(destination_.string(), errno);
      return;
    }
  }
  if (::renameat(folder_, temporary_.c_str(), folder_, name.c_str()) != 0) {
    Fail(destination_.string(), errno);
    return;
  }
  temporary_.clear();
  SyncFolder();
}

// The name given to the file is on the disk too (with the batch's flush, for a file flushed later).
void SafeFile::SyncFolder() const {
  if (flushedLater_) return;
  const int listing = ::openat(folder_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing >= 0) {
    ::fsync(listing);
    ::close(listing);
  }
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
  NoteWriteFailure(mkdirErrno);
  if (error != nullptr) *error = folder.string() + ": " + Reason(mkdirErrno);
  return false;
}

}  // namespace korvan
