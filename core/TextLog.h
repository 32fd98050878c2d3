#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/SafeFile.h"

namespace korvan {

// A text output that ends every line with CR LF on every platform, so a file is byte for byte the same
// wherever it was written. It writes to a file, to a string (tests, fuzzing) or nowhere (closed).
class TextLog {
 public:
  TextLog() = default;
  TextLog(const TextLog&) = delete;
  TextLog& operator=(const TextLog&) = delete;
  ~TextLog() { Close(); }

  // Replaces an existing file (a symbolic link there is replaced, never followed). kReplace writes into the
  // file as the text comes, kWhole puts the file in place only when Close succeeds (SafeFile.h). On failure
  // the log stays closed and error says why.
  bool OpenFile(const std::filesystem::path& path, std::string* error, OutputMode mode = OutputMode::kReplace);
  void AttachString(std::string* target);
  // False when anything written since the log was opened failed to reach it; Error then says why. (Text
  // left out past the limit is the caller's to report: LimitReached.)
  bool Close();
  bool IsOpen() const { return file_.IsOpen() || string_ != nullptr; }
  // The first reason the text is not whole, once Close has returned false.
  const std::string& Error() const { return error_; }

  // At most this many bytes are written; past it, text is left out and LimitReached turns true.
  void SetLimit(uint64_t bytes) { limit_ = bytes; }
  bool LimitReached() const { return limitReached_; }
  // Writes the last words of a log whose limit is reached (whatever the limit), after which it takes no
  // more text.
  void Seal(std::string_view note);
  uint64_t BytesWritten() const { return accepted_; }

  // Each "\n" becomes "\r\n".
  void Write(std::string_view text);
  // Text already in its written form (line ends as CR LF), appended as it stands.
  void WriteRaw(std::string_view text);
  void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void Flush();
  // Flushes when the last flush is more than kFlushInterval ago: a log followed while a long load runs
  // stays close to the tag being read, without a write for every line.
  void FlushIfDue();

  static constexpr std::chrono::milliseconds kFlushInterval{100};

 private:
  void Emit(std::string_view text);
  // False once the limit is reached: the text is then left out. A piece that starts below the limit is
  // written whole, so the limit may be passed by one piece.
  bool Accept() {
    if (accepted_ < limit_ && !sealed_) return true;
    limitReached_ = true;
    return false;
  }

  SafeFile file_;
  std::string* string_ = nullptr;
  std::string pending_;
  std::string error_;
  uint64_t limit_ = UINT64_MAX;
  uint64_t accepted_ = 0;
  bool limitReached_ = false;
  bool sealed_ = false;
  unsigned callsSinceClock_ = 0;
  std::chrono::steady_clock::time_point lastFlush_ = std::chrono::steady_clock::now();
};

}  // namespace korvan
