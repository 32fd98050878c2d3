#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "swf/Tag.h"

namespace korvan {

// The ceilings a load keeps to across the whole movie, however its sprites and scripts multiply what one
// list may hold. Each grows with the input and is bounded absolutely, far above what real movies need
// (the largest movie of the test corpus has 2,978 records, 1.3 MB of them, logs 22 times its file size
// and 0.5 MB of pixels). Past a ceiling the load goes on and says so once, in the parse log and in the
// document's loadNotes.
struct LoadLimits {
  // Records over all lists: a sprite whose list would pass it, with the lists being read, is kept unread,
  // byte for byte (the movie's own list, at most 175,000 tags, is always read, and may pass it by that).
  uint64_t records = 0;
  // Memory of the records, arena and heap: past it, tags are kept as read, unparsed, and no further
  // sprite's list is read. The load's peak stays below the body plus this plus a few MB of logs' and
  // decompiler's buffers.
  uint64_t recordBytes = 0;
  // Bytes of info.txt and of actions.txt: past them the log is cut there, with a note, and no further
  // script is decompiled.
  uint64_t infoLogBytes = 0;
  uint64_t actionsLogBytes = 0;
  // Lossless pixels that the document's records keep decoded (UnpackedData); DecodePixels keeps nothing.
  uint64_t decodedBitmapBytes = 0;

  // The ceilings for a movie file of fileBytes bytes whose uncompressed body holds bodyBytes.
  static LoadLimits For(uint64_t fileBytes, uint64_t bodyBytes);
};

// The lossless pixels a document's records keep decoded, against a ceiling; shared by the records of one
// load, which charge it when they keep their pixels.
struct PixelBudget {
  std::atomic<uint64_t> used{0};
  uint64_t ceiling = UINT64_MAX;
  // Takes bytes when they fit under the ceiling.
  bool Take(uint64_t bytes) {
    uint64_t now = used.load();
    do {
      if (now + bytes > ceiling) return false;
    } while (!used.compare_exchange_weak(now, now + bytes));
    return true;
  }
};

// The records a load made and the memory they hold, against the limits. The walk counts as it goes.
struct LoadBudget {
  LoadLimits limits;
  uint64_t records = 0;
  uint64_t heapBytes = 0;      // what records hold outside the arena (HeapBytesOf)
  // Kept free for the tags of the sprite lists being read, not read yet.
  uint64_t reservedRecords = 0;
  uint64_t reservedBytes = 0;
  bool recordsReached = false;
  bool bytesReached = false;
  PixelBudget* pixels = nullptr;  // given to the lossless bitmaps read
};

// A generous measure of a record's heap memory outside the arena: its vectors and long strings, with the
// allocator's overhead. The record must be of the type the code table names for its code.
size_t HeapBytesOf(const Tag& tag);

}  // namespace korvan
