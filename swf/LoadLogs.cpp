/*
 * Gathers a load's parse log text and action scripts into a pending batch on the walk's thread and
 * writes the batches out in order. HandOver moves the batch into a queue that one writer thread
 * empties; when that thread was never started, Finish writes the batch itself. The pending batch
 * and the parse log's ceiling belong to the walk, the actions log's ceiling to whichever thread
 * runs Write, and mutex_ guards only queue_, spareTexts_ and done_. Finish must run before the
 * logs are closed or the handed-over tags are destroyed.
 */
#include "swf/LoadLogs.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace korvan {

// A log that is null or not open is dropped here, as is an actions log without a hook, so Write
// needs to test only the pointers.
LoadLogs::LoadLogs(TextLog* info, TextLog* actions, ActionListHook hook, AbcTagHook abcHook,
                   LoadProfile* profile, uint64_t infoLimit, uint64_t actionsLimit)
    : info_(info != nullptr && info->IsOpen() ? info : nullptr),
      actions_(actions != nullptr && actions->IsOpen() && hook != nullptr ? actions : nullptr),
      hook_(hook),
      abcHook_(abcHook),
      profile_(profile),
      infoLimit_(infoLimit),
      actionsLimit_(actionsLimit),
      lastHandOver_(LoadProfile::Now()) {
  pending_.text.reserve(kHandOverBytes + 1024);
  // The decompiler stops once a piece of text has passed the limit: the room of the longest piece (a line
  // is cut at 2,047 bytes) and of the last line keeps the file within its ceiling.
  if (actions_ != nullptr) actions_->SetLimit(actionsLimit_ > kActionsSlack ? actionsLimit_ - kActionsSlack : 0);
}

LoadLogs::~LoadLogs() { Finish(); }

void LoadLogs::Printf(const char* format, ...) {
  if (info_ == nullptr || infoFull_) return;
  char small[512];
  va_list args;
  va_start(args, format);
  const int needed = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (needed < 0) return;
  std::string large;
  std::string_view text(small, static_cast<size_t>(needed));
  // vsnprintf returns the full length without the NUL, so a result of 512 already means that small
  // was cut, at 511 characters. Formatting again needs a fresh va_start, because the first call
  // used up args.
  if (static_cast<size_t>(needed) >= sizeof small) {
    large.resize(static_cast<size_t>(needed) + 1);
    va_start(args, format);
    std::vsnprintf(large.data(), large.size(), format, args);
    va_end(args);
    large.resize(static_cast<size_t>(needed));
    text = large;
  }
  for (char c : text) {
    if (c == '\n') pending_.text.push_back('\r');
    pending_.text.push_back(c);
  }
  if (pending_.text.size() >= kHandOverBytes) HandOver();
}

void LoadLogs::WriteFrameLine(const char* prefix, unsigned long frame) {
  if (infoFull_) return;
  // Formatted by hand: a movie writes one for every frame of every timeline.
  char digits[24];
  size_t n = 0;
  // The loop tests at its end so that frame 0 still gives a digit. Digits come out lowest first,
  // 120 as 0, 2, 1, and are appended backwards.
  do {
    digits[n++] = static_cast<char>('0' + frame % 10);
    frame /= 10;
  } while (frame != 0);
  std::string& text = pending_.text;
  text.append("\r\n\r\n");
  text.append(prefix);
  text.append("*** Frame ");
  while (n > 0) text.push_back(digits[--n]);
  text.append(" ***\r\n");
  if (text.size() >= kHandOverBytes) HandOver();
}

void LoadLogs::HandOverIfDue() {
  // Reading the clock costs more than formatting a line: look at it every 64 calls.
  if (++callsSinceClock_ < 64) return;
  callsSinceClock_ = 0;
  if (LoadProfile::Now() - lastHandOver_ >= 100'000'000u) HandOver();
}

void LoadLogs::Receive(const ActionList& list) {
  if (actions_ == nullptr) return;
  pending_.lists.push_back(list);
  if (pending_.lists.size() + pending_.abcs.size() >= kHandOverLists) HandOver();
}

void LoadLogs::ReceiveAbc(const DoAbcTag& tag) {
  if (actions_ == nullptr || abcHook_ == nullptr) return;
  // The number counts the lists of this batch, not of the whole load. Only the tag's address is
  // kept, so the tag must live until Finish has returned.
  pending_.abcs.emplace_back(pending_.lists.size(), &tag);
  if (pending_.lists.size() + pending_.abcs.size() >= kHandOverLists) HandOver();
}

void LoadLogs::CutAtInfoLimit() {
  if (infoFull_ || infoHanded_ + pending_.text.size() <= infoLimit_) return;
  infoFull_ = true;
  infoNote_ = "The parse log info.txt reached its ceiling of " + std::to_string(infoLimit_) +
              " bytes: the rest of it is left out";
  // The last line counts in the ceiling.
  const std::string last = "\r\n[" + infoNote_ + "]\r\n";
  // With a ceiling of 1000, 850 bytes handed over and 200 pending, the last line takes 90 bytes:
  // room is 60, and 850 + 60 + 90 gives 1000.
  const uint64_t room = infoLimit_ - std::min(infoLimit_, infoHanded_ + last.size());
  pending_.text.resize(static_cast<size_t>(std::min<uint64_t>(room, pending_.text.size())));
  pending_.text += last;
}

void LoadLogs::HandOver() {
  lastHandOver_ = LoadProfile::Now();
  // The cut comes before the count, since it adds the pending text to infoHanded_ itself.
  CutAtInfoLimit();
  infoHanded_ += pending_.text.size();
  if (pending_.text.empty() && pending_.lists.empty() && pending_.abcs.empty()) return;
  if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
  {
    std::unique_lock<std::mutex> lock(mutex_);
    room_.wait(lock, [this] { return queue_.size() < kMaxQueuedBatches; });
    queue_.push_back(std::move(pending_));
  }
  ready_.notify_one();
  // The move leaves the batch's contents unspecified, so it is replaced before it is filled again.
  pending_ = Batch{};
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!spareTexts_.empty()) {
      pending_.text = std::move(spareTexts_.back());
      spareTexts_.pop_back();
    }
  }
  pending_.text.reserve(kHandOverBytes + 1024);
}

void LoadLogs::Write(Batch& batch) {
  const uint64_t start = profile_ != nullptr ? LoadProfile::Now() : 0;
  if (info_ != nullptr && !batch.text.empty()) {
    info_->WriteRaw(batch.text);
    info_->Flush();
  }
  if (actions_ != nullptr && (!batch.lists.empty() || !batch.abcs.empty()) && !actionsFull_) {
    const uint64_t hookStart = profile_ != nullptr ? LoadProfile::Now() : 0;
    size_t abc = 0;
    // One turn more than there are lists, for tags that came after the last one. For list A, tag
    // T, list B, T is stored with 1: turn 0 gives A, turn 1 gives T and then B.
    for (size_t i = 0; i <= batch.lists.size() && !actionsFull_; ++i) {
      // The DOABC tags that came before this list, then the list.
      while (abc < batch.abcs.size() && batch.abcs[abc].first <= i && !actionsFull_) {
        abcHook_(*batch.abcs[abc++].second, *actions_);
        CheckActionsLimit();
      }
      if (i == batch.lists.size() || actionsFull_) break;
      hook_(batch.lists[i], *actions_);
      CheckActionsLimit();
    }
    actions_->Flush();
    if (profile_ != nullptr) {
      profile_->decompile.count += batch.lists.size();
      profile_->decompile.nanoseconds += LoadProfile::Now() - hookStart;
    }
  }
  if (profile_ != nullptr) {
    ++profile_->logWrite.count;
    profile_->logWrite.nanoseconds += LoadProfile::Now() - start;
  }
}

void LoadLogs::CheckActionsLimit() {
  if (!actions_->LimitReached()) return;
  actionsFull_ = true;
  actionsNote_ = "The actions log actions.txt reached its ceiling of " + std::to_string(actionsLimit_) +
                 " bytes: the later scripts are not decompiled";
  actions_->Seal("\n/*" + actionsNote_ + "*/\n");
}

void LoadLogs::Run() {
  for (;;) {
    Batch batch;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      ready_.wait(lock, [this] { return done_ || !queue_.empty(); });
      // done_ alone does not end the thread: batches still queued are written first.
      if (queue_.empty()) return;
      batch = std::move(queue_.front());
      queue_.pop_front();
    }
    room_.notify_one();
    // The mutex is not held here, so the walk can queue further batches during a slow write.
    Write(batch);
    batch.text.clear();
    std::lock_guard<std::mutex> lock(mutex_);
    if (spareTexts_.size() < 4) spareTexts_.push_back(std::move(batch.text));
  }
}

void LoadLogs::Finish() {
  if (finished_) return;
  finished_ = true;
  if (thread_.joinable()) {
    // The last batch must be queued before done_ is set, or the thread could find the queue empty
    // and return without it.
    HandOver();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    ready_.notify_one();
    thread_.join();
  } else {
    CutAtInfoLimit();
    Write(pending_);
    pending_ = Batch{};
  }
}

std::vector<std::string> LoadLogs::Notes() const {
  std::vector<std::string> notes;
  if (!infoNote_.empty()) notes.push_back(infoNote_);
  // Write sets actionsNote_ without the mutex; the join in Finish is what makes it readable here.
  if (!actionsNote_.empty()) notes.push_back(actionsNote_);
  return notes;
}

}  // namespace korvan
