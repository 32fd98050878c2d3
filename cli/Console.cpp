/*
 * Console keeps stdout and stderr apart under one mutex and erases a drawn progress line before
 * other text goes out. FormatProgress builds the text of such a line from counts and a rate.
 * ProgressMeter decides when to redraw it, works out the rate from recent samples, and passes the
 * text to Console::Progress until Finish.
 */
#include "cli/Console.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cmath>

namespace korvan::cli {

Console::Console(std::FILE* out, std::FILE* err, bool errIsTerminal)
    : out_(out), err_(err), errIsTerminal_(errIsTerminal) {}

// The caller holds mutex_. The carriage return and the erase sequence wipe the terminal row, and
// nothing is written when no line is showing.
void Console::ClearProgressLocked() {
  if (!progressShown_) return;
  std::fputs("\r\x1b[K", err_);
  progressShown_ = false;
}

void Console::Out(std::string_view text) {
  const std::lock_guard<std::mutex> lock(mutex_);
  ClearProgressLocked();
  std::fwrite(text.data(), 1, text.size(), out_);
  // A line on stdout is seen before the progress line is drawn again.
  if (errIsTerminal_) std::fflush(out_);
}

void Console::Error(std::string_view line) {
  const std::lock_guard<std::mutex> lock(mutex_);
  ClearProgressLocked();
  std::fwrite(line.data(), 1, line.size(), err_);
  std::fputc('\n', err_);
}

// Takes no lock here: Error locks mutex_, which is not recursive.
void Console::Note(std::string_view line) {
  if (!quiet_) Error(line);
}

void Console::Progress(std::string_view line) {
  if (!ShowsProgress()) return;
  const std::lock_guard<std::mutex> lock(mutex_);
  // A line as wide as the terminal would wrap, and \r would then rewrite only its last row.
  winsize size{};
  // This width stays when the ioctl fails or reports 0 or 1 columns, so width - 1 below is at
  // least 1.
  size_t width = 80;
  if (::ioctl(fileno(err_), TIOCGWINSZ, &size) == 0 && size.ws_col > 1) width = size.ws_col;
  const std::string_view shown = line.substr(0, width - 1);
  std::fputs("\r\x1b[K", err_);
  std::fwrite(shown.data(), 1, shown.size(), err_);
  std::fflush(err_);
  progressShown_ = true;
}

void Console::ClearProgress() {
  const std::lock_guard<std::mutex> lock(mutex_);
  ClearProgressLocked();
  std::fflush(err_);
}

std::string Grouped(uint64_t count) {
  std::string digits = std::to_string(count);
  // Works from the right: 1234567 becomes 1234,567 and then 1,234,567. Three digits or fewer stay
  // as they are.
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, 1, ',');
  return digits;
}

namespace {

// Rounds up to whole seconds first, so 59.2 gives "1 min 0 s". From an hour on the seconds are
// dropped: 3725 gives "1 h 2 min".
std::string Duration(double seconds) {
  const auto whole = static_cast<uint64_t>(std::ceil(seconds));
  if (whole < 60) return std::to_string(whole) + " s";
  if (whole < 3600) return std::to_string(whole / 60) + " min " + std::to_string(whole % 60) + " s";
  return std::to_string(whole / 3600) + " h " + std::to_string(whole / 60 % 60) + " min";
}

}  // namespace

std::string FormatProgress(std::string_view label, std::string_view unit, uint64_t done, uint64_t total,
                           double rate) {
  const bool megabytes = unit == "MB";
  const auto amount = [&](uint64_t value) { return Grouped(megabytes ? value >> 20 : value); };
  std::string line(label);
  line += ": ";
  line += amount(done);
  if (total > 0) line += " of " + amount(total);
  line += " ";
  line += unit;
  if (rate > 0) {
    line += ", " + amount(static_cast<uint64_t>(rate)) + "/s";
    // Uses the raw counts, not the shifted megabytes, so the time left loses no precision.
    if (total > done) line += ", " + Duration(static_cast<double>(total - done) / rate) + " left";
  }
  return line;
}

ProgressMeter::ProgressMeter(Console& console, std::string label, std::string unit, uint64_t total)
    : console_(console), label_(std::move(label)), unit_(std::move(unit)), total_(total) {}

ProgressMeter::~ProgressMeter() {
  Finish();
}

void ProgressMeter::Update(uint64_t done) {
  if (finished_ || !console_.ShowsProgress()) return;
  const Clock::time_point now = Clock::now();
  if (now - start_ < std::chrono::seconds(1) || now - lastDrawn_ < std::chrono::milliseconds(100)) return;
  lastDrawn_ = now;
  samples_.emplace_back(now, done);
  while (samples_.size() > 2 && now - samples_[1].first > std::chrono::seconds(10)) samples_.pop_front();
  // Until there is a window to speak of, the rate is that since the start.
  const auto& [since, doneThen] =
      samples_.size() > 1 && now - samples_.front().first > std::chrono::seconds(2)
          ? samples_.front()
          : std::pair<Clock::time_point, uint64_t>(start_, 0);
  const double seconds = std::chrono::duration<double>(now - since).count();
  // A count that has not grown since the sample gives 0, which FormatProgress takes as no rate and
  // no time left.
  const double rate = seconds > 0 && done > doneThen ? static_cast<double>(done - doneThen) / seconds : 0;
  console_.Progress(FormatProgress(label_, unit_, done, total_, rate));
}

void ProgressMeter::Finish() {
  if (finished_) return;
  finished_ = true;
  // A meter that never drew leaves alone whatever progress line the console shows.
  if (lastDrawn_ != Clock::time_point{}) console_.ClearProgress();
}

}  // namespace korvan::cli
