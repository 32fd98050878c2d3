#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace korvan {

// A text output that ends every line with CR LF on every platform, so a file is byte for byte the same
// wherever it was written. It writes to a file, to a string (tests, fuzzing) or nowhere (closed).
class TextLog {
 public:
  TextLog() = default;
  TextLog(const TextLog&) = delete;
  TextLog& operator=(const TextLog&) = delete;
  ~TextLog() { Close(); }

  // Replaces an existing file. On failure the log stays closed and error says why.
  bool OpenFile(const std::filesystem::path& path, std::string* error);
  void AttachString(std::string* target);
  // False when anything written to the file since it was opened failed to reach it.
  bool Close();
  bool IsOpen() const { return file_ != nullptr || string_ != nullptr; }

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

  std::FILE* file_ = nullptr;
  std::string* string_ = nullptr;
  std::string pending_;
  bool writeFailed_ = false;
  unsigned callsSinceClock_ = 0;
  std::chrono::steady_clock::time_point lastFlush_ = std::chrono::steady_clock::now();
};

}  // namespace korvan
