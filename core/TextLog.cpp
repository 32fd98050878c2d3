/*
 * Collects text in pending_ and passes it on in pieces to a file or a string. Write and WriteRaw
 * ask Accept whether the limit still lets text in, Printf formats and goes through Write, and
 * Flush hands the pending text to Emit, which picks the target. File failures stay in file_ until
 * Close commits it. Opening or attaching closes the previous target first.
 */
#include "core/TextLog.h"

#include <cstdarg>
#include <cstring>
#include <string>

namespace korvan {

bool TextLog::OpenFile(const std::filesystem::path& path, std::string* error, OutputMode mode) {
  Close();
  return file_.Open(path, mode, error);
}

void TextLog::AttachString(std::string* target) {
  Close();
  string_ = target;
}

bool TextLog::Close() {
  // Flushes while the target is still set, or the pending text would be lost. The limit is reset
  // below, so SetLimit has to follow OpenFile or AttachString.
  Flush();
  error_.clear();
  bool ok = true;
  if (file_.IsOpen() && !file_.Commit(&error_)) ok = false;
  string_ = nullptr;
  limit_ = UINT64_MAX;
  accepted_ = 0;
  limitReached_ = false;
  sealed_ = false;
  return ok;
}

void TextLog::Write(std::string_view text) {
  if (!IsOpen() || !Accept()) return;
  const size_t before = pending_.size();
  size_t start = 0;
  for (size_t nl = text.find('\n'); nl != std::string_view::npos; nl = text.find('\n', start)) {
    pending_.append(text.substr(start, nl - start));
    pending_.append("\r\n");
    start = nl + 1;
  }
  pending_.append(text.substr(start));
  // Counts the written form: "a\nb" adds 4 bytes, not 3.
  accepted_ += pending_.size() - before;
  if (pending_.size() >= 1 << 16) Flush();
}

void TextLog::WriteRaw(std::string_view text) {
  if (!IsOpen() || !Accept()) return;
  accepted_ += text.size();
  if (text.size() >= 1 << 16) {
    // A large piece goes out as it is, without a copy into the pending text.
    Flush();
    // The flush before this keeps earlier text ahead of the large piece.
    Emit(text);
    return;
  }
  pending_.append(text);
  if (pending_.size() >= 1 << 16) Flush();
}

void TextLog::Seal(std::string_view note) {
  if (!IsOpen()) return;
  // Seal and limit are lifted just for the note, which Accept would otherwise drop.
  sealed_ = false;
  limitReached_ = false;
  const uint64_t limit = limit_;
  limit_ = UINT64_MAX;
  Write(note);
  limit_ = limit;
  sealed_ = true;
  limitReached_ = true;
}

void TextLog::Printf(const char* format, ...) {
  if (!IsOpen()) return;
  char small[512];
  va_list args;
  va_start(args, format);
  // The first vsnprintf uses up args, so a second pass needs its own copy.
  va_list copy;
  va_copy(copy, args);
  const int needed = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (needed < 0) {
    va_end(copy);
    return;
  }
  if (static_cast<size_t>(needed) < sizeof small) {
    va_end(copy);
    Write(std::string_view(small, static_cast<size_t>(needed)));
    return;
  }
  // One extra byte for the terminator: 511 characters still fit the small buffer, 512 land here.
  std::string large(static_cast<size_t>(needed) + 1, '\0');
  std::vsnprintf(large.data(), large.size(), format, copy);
  va_end(copy);
  large.resize(static_cast<size_t>(needed));
  Write(large);
}

void TextLog::FlushIfDue() {
  // Reading the clock costs more than formatting a line: look at it every 64 calls.
  if (pending_.empty() || ++callsSinceClock_ < 64) return;
  callsSinceClock_ = 0;
  if (std::chrono::steady_clock::now() - lastFlush_ >= kFlushInterval) Flush();
}

void TextLog::Flush() {
  lastFlush_ = std::chrono::steady_clock::now();
  if (pending_.empty()) return;
  Emit(pending_);
  pending_.clear();
}

void TextLog::Emit(std::string_view text) {
  if (file_.IsOpen()) {
    file_.Write(text.data(), text.size());  // a failure is kept for Close
    file_.Flush();
  } else if (string_ != nullptr) {
    string_->append(text);
  }
}

}  // namespace korvan
