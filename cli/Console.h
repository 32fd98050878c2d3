#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace korvan::cli {

// The command line's two outputs: results on stdout, errors and notes on stderr, and a progress line on
// stderr when stderr is a terminal. Lines written while a progress line shows clear it first, so the two
// never mix. Safe to use from several threads.
class Console {
 public:
  Console(std::FILE* out, std::FILE* err, bool errIsTerminal);

  void Out(std::string_view text);
  // A line on stderr (the "\n" is added): errors always, notes unless quiet.
  void Error(std::string_view line);
  void Note(std::string_view line);

  void SetQuiet(bool quiet) { quiet_ = quiet; }
  bool Quiet() const { return quiet_; }
  // Whether progress lines are shown: stderr is a terminal and the user did not ask for quiet.
  bool ShowsProgress() const { return errIsTerminal_ && !quiet_; }
  // Shows line as the progress line, in place of the one before; cut to the terminal's width.
  void Progress(std::string_view line);
  void ClearProgress();

 private:
  void ClearProgressLocked();

  std::FILE* out_;
  std::FILE* err_;
  bool errIsTerminal_;
  bool quiet_ = false;
  bool progressShown_ = false;
  std::mutex mutex_;
};

// "1,234,567".
std::string Grouped(uint64_t count);

// The progress line of one piece of work: "export big.swf: 1,234 of 46,153 items, 2,100/s, 21 s left".
// Shown only for work that has taken a second already, and redrawn at most ten times a second. The rate is
// that of the last ten seconds, so that a slow start (a load) does not stretch the time left.
class ProgressMeter {
 public:
  using Clock = std::chrono::steady_clock;
  ProgressMeter(Console& console, std::string label, std::string unit, uint64_t total = 0);
  ~ProgressMeter();
  ProgressMeter(const ProgressMeter&) = delete;
  ProgressMeter& operator=(const ProgressMeter&) = delete;

  void SetTotal(uint64_t total) { total_ = total; }
  void Update(uint64_t done);
  // Removes the line for good.
  void Finish();

 private:
  Console& console_;
  std::string label_;
  std::string unit_;
  uint64_t total_;
  Clock::time_point start_ = Clock::now();
  Clock::time_point lastDrawn_{};
  // How far the work was when drawn, over the last ten seconds: the window the rate is taken over.
  std::deque<std::pair<Clock::time_point, uint64_t>> samples_;
  bool finished_ = false;
};

// The text of a progress line: label, how far, the rate (units a second; 0: not known yet) and the time
// left at that rate (when the total is known). Bytes are shown in MB when unit is "MB".
std::string FormatProgress(std::string_view label, std::string_view unit, uint64_t done, uint64_t total,
                           double rate);

}  // namespace korvan::cli
