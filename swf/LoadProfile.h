#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "swf/Tag.h"

namespace korvan {

// Where a load's time and memory went, for the load benchmark. A load given one fills it; without one the
// load reads no clock for it.
struct LoadProfile {
  struct Row {
    uint64_t count = 0;
    uint64_t nanoseconds = 0;
    int64_t bytes = 0;  // heap in use after minus before, when liveBytes is given
  };
  // Tag bodies read, by codec family; a sprite's row leaves out its nested tags, which count in theirs.
  std::array<Row, kTagFamilyCount> read{};
  Row inflate;    // reading the file and inflating the body
  Row log;        // formatting the parse log's lines
  Row decompile;  // the action-list hook, on the logs' thread
  Row logWrite;   // writing both logs, on the logs' thread (the hook's time included)
  Row finish;     // waiting for the logs' thread once the walk is done
  Row walk;       // the whole tag walk
  // The heap in use, when the caller counts it.
  size_t (*liveBytes)() = nullptr;

  static uint64_t Now() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
  }
  int64_t LiveBytes() const { return liveBytes != nullptr ? static_cast<int64_t>(liveBytes()) : 0; }
};

}  // namespace korvan
