#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "core/TextLog.h"
#include "swf/ActionRecords.h"
#include "swf/LoadProfile.h"
#include "swf/SwfDocument.h"
#include "swf/TagIo.h"

namespace korvan {

// The two logs of a load. The walk hands over the parse log's text and every action list it reads; they
// are written, and the lists given to the action-list hook (the decompiler), in the order handed over.
// Once a load has handed over enough, that work moves to a thread of its own, so that the walk and the
// decompiler run side by side; a small movie's logs are written when the walk is done, on its thread.
//
// Each log has a ceiling of bytes (infoLimit, actionsLimit): the parse log is cut there and the actions log
// takes no further script, each with a last line that says so. The work handed over waits in a queue of a
// few batches: a walk that runs ahead of the disk or the decompiler waits for them rather than piling up
// text in memory.
class LoadLogs final : public ActionListSink {
 public:
  LoadLogs(TextLog* info, TextLog* actions, ActionListHook hook, AbcTagHook abcHook, LoadProfile* profile,
           uint64_t infoLimit = UINT64_MAX, uint64_t actionsLimit = UINT64_MAX);
  ~LoadLogs();
  LoadLogs(const LoadLogs&) = delete;
  LoadLogs& operator=(const LoadLogs&) = delete;

  bool WritesInfo() const { return info_ != nullptr; }
  // Text already in its written form (lines end with CR LF).
  void WriteRaw(std::string_view text) {
    if (infoFull_) return;
    pending_.text.append(text);
    if (pending_.text.size() >= kHandOverBytes) HandOver();
  }
  // The line that opens a frame: "\r\n\r\n" PREFIX "*** Frame N ***\r\n".
  void WriteFrameLine(const char* prefix, unsigned long frame);
  // Formatted text; each "\n" becomes "\r\n".
  void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Hands over when the last hand-over is long ago: a log followed while a long load runs stays close to
  // the tag being read.
  void HandOverIfDue();
  void Receive(const ActionList& list) override;
  void ReceiveAbc(const DoAbcTag& tag) override;
  // Writes what is left and waits until both logs have everything.
  void Finish();
  // What the logs left out at their ceilings, one sentence each; complete once Finish has returned.
  std::vector<std::string> Notes() const;

 private:
  struct Batch {
    std::string text;
    std::vector<ActionList> lists;
    // The DOABC tags handed over, each with the number of lists handed over before it.
    std::vector<std::pair<size_t, const DoAbcTag*>> abcs;
  };
  static constexpr size_t kHandOverBytes = size_t{1} << 16;
  static constexpr size_t kHandOverLists = 256;
  static constexpr size_t kMaxQueuedBatches = 16;
  static constexpr uint64_t kActionsSlack = 8192;

  void HandOver();
  // Cuts the pending text at the parse log's ceiling, with a last line that says so.
  void CutAtInfoLimit();
  void Write(Batch& batch);
  // Seals the actions log once it has reached its ceiling, with a last line that says so.
  void CheckActionsLimit();
  void Run();

  TextLog* info_;
  TextLog* actions_;
  ActionListHook hook_;
  AbcTagHook abcHook_;
  LoadProfile* profile_;
  uint64_t infoLimit_;
  uint64_t actionsLimit_;
  uint64_t infoHanded_ = 0;  // parse log bytes handed over so far
  bool infoFull_ = false;
  std::string infoNote_;
  bool actionsFull_ = false;  // on the logs' thread
  std::string actionsNote_;
  Batch pending_;
  unsigned callsSinceClock_ = 0;
  uint64_t lastHandOver_ = 0;

  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable room_;
  std::deque<Batch> queue_;
  std::vector<std::string> spareTexts_;  // written batches' text buffers, for the next batches
  bool done_ = false;
  bool finished_ = false;
  std::thread thread_;
};

}  // namespace korvan
