// Loads a large compressed movie the way korvan-cli does (parse log and decompiled actions log written
// to disk) and compares the load with zlib inflating the same body alone.
//
//   load_bench [--tags N] [--runs N] [--keep PATH] [--movie PATH] [--corpus FOLDER]
//
// Without --movie it generates a movie of N tags (150,000 by default) of mixed kinds. Reports the median
// of several runs: wall time and process CPU time as ratios to uncompress() of the body into a fresh
// buffer, the peak heap in use during the load as a ratio to the body size, the allocations of one load
// and the time to destroy the document; then a phase table of one profiled load (ms and MB by phase and
// codec family). Targets: time at most 1.0x, peak heap at most 2.5x the body. With --corpus it loads every
// movie of a folder instead and compares each with inflating its body alone.

#include <malloc.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "actionscript/Decompiler.h"
#include "app/SampleMovie.h"
#include "core/BitBuffer.h"
#include "core/LargeBuffer.h"
#include "swf/LoadProfile.h"
#include "swf/SwfDocument.h"

namespace {

// Heap in use (with the large buffers the program maps apart from the heap), counted by thread in slots of their own cache line so that the load's threads do not
// contend on one counter; the peak is taken on every allocation as the sum of the slots.
struct alignas(64) Slot {
  std::atomic<int64_t> live{0};
  std::atomic<size_t> allocations{0};
};
constexpr int kSlots = 8;
Slot gSlots[kSlots];
std::atomic<int> gNextSlot{0};
alignas(64) std::atomic<size_t> gPeakBytes{0};

Slot& MySlot() {
  thread_local Slot& slot = gSlots[gNextSlot.fetch_add(1) % kSlots];
  return slot;
}

size_t LiveBytes() {
  int64_t total = static_cast<int64_t>(korvan::LargeBuffer::MappedBytes());
  for (const Slot& slot : gSlots) total += slot.live.load(std::memory_order_relaxed);
  return total > 0 ? static_cast<size_t>(total) : 0;
}

size_t Allocations() {
  size_t total = 0;
  for (const Slot& slot : gSlots) total += slot.allocations.load(std::memory_order_relaxed);
  return total;
}

void Track(void* p) {
  if (p == nullptr) return;
  Slot& slot = MySlot();
  slot.allocations.fetch_add(1, std::memory_order_relaxed);
  slot.live.fetch_add(static_cast<int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
  const size_t now = LiveBytes();
  if (now > gPeakBytes.load(std::memory_order_relaxed)) gPeakBytes.store(now, std::memory_order_relaxed);
}

void Untrack(void* p) {
  MySlot().live.fetch_sub(static_cast<int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
}

}  // namespace

void* operator new(size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  Track(p);
  return p;
}
void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  Untrack(p);
  std::free(p);
}
void operator delete(void* p, size_t) noexcept { operator delete(p); }
void* operator new(size_t size, std::align_val_t alignment) {
  void* p = std::aligned_alloc(static_cast<size_t>(alignment), (size + static_cast<size_t>(alignment) - 1) /
                                                                    static_cast<size_t>(alignment) *
                                                                    static_cast<size_t>(alignment));
  if (p == nullptr) throw std::bad_alloc();
  Track(p);
  return p;
}
void operator delete(void* p, std::align_val_t) noexcept { operator delete(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { operator delete(p); }

namespace {

using Clock = std::chrono::steady_clock;

std::vector<uint8_t> Flushed(const korvan::BitBuffer& b) {
  std::vector<uint8_t> bytes;
  b.FlushTo(bytes);
  return bytes;
}

// A DEFINESHAPE with one solid fill and a run of straight and curved edges.
std::vector<uint8_t> Shape(uint16_t id, int edges, std::mt19937& rng) {
  korvan::BitBuffer b;
  b.WriteU16(id);
  b.WriteBits(15, 5);
  for (int v : {0, 8000, 0, 8000}) b.WriteSignedBits(v, 15);
  b.AlignToByte();
  b.WriteU8(1);
  b.WriteU8(0);
  for (int i = 0; i < 3; ++i) b.WriteU8(static_cast<uint8_t>(rng()));
  b.WriteU8(0);  // no line styles
  b.WriteBits(1, 4);
  b.WriteBits(0, 4);
  b.WriteBits(0b00011, 6);  // style change: fill style 1, move to
  b.WriteBits(14, 5);
  b.WriteSignedBits(static_cast<int32_t>(rng() % 4000), 14);
  b.WriteSignedBits(static_cast<int32_t>(rng() % 4000), 14);
  b.WriteBits(1, 1);
  std::uniform_int_distribution<int32_t> delta(-400, 400);
  for (int e = 0; e < edges; ++e) {
    b.WriteBits(1, 1);
    if (e % 3 == 0) {
      b.WriteBits(0, 1);  // curved
      b.WriteBits(10 - 2, 4);
      for (int k = 0; k < 4; ++k) b.WriteSignedBits(delta(rng), 10);
    } else {
      b.WriteBits(1, 1);  // straight, general
      b.WriteBits(10 - 2, 4);
      b.WriteBits(1, 1);
      b.WriteSignedBits(delta(rng), 10);
      b.WriteSignedBits(delta(rng), 10);
    }
  }
  b.WriteBits(0, 6);
  b.AlignToByte();
  return Flushed(b);
}

std::vector<uint8_t> Place(uint16_t id, uint16_t depth, std::mt19937& rng) {
  korvan::BitBuffer b;
  b.WriteU8(0x06);
  b.WriteU16(depth);
  b.WriteU16(id);
  b.WriteBits(0, 2);
  b.WriteBits(14, 5);
  b.WriteSignedBits(static_cast<int32_t>(rng() % 8000), 14);
  b.WriteSignedBits(static_cast<int32_t>(rng() % 8000), 14);
  b.AlignToByte();
  return Flushed(b);
}

std::vector<uint8_t> Script(int statements) {
  std::vector<uint8_t> a;
  for (int i = 0; i < statements; ++i) {
    const std::string text = "message number " + std::to_string(i);
    const auto length = static_cast<uint16_t>(text.size() + 2);
    a.insert(a.end(), {0x96, static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8), 0});
    a.insert(a.end(), text.begin(), text.end());
    a.push_back(0);
    a.push_back(0x26);  // trace
  }
  a.push_back(0);
  return a;
}

// Image-like data: incompressible bytes, as JPEG data is.
std::vector<uint8_t> Jpeg(uint16_t id, size_t bytes, std::mt19937& rng) {
  std::vector<uint8_t> body = {static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8), 0xFF, 0xD8};
  for (size_t i = 0; i < bytes; ++i) body.push_back(static_cast<uint8_t>(rng()));
  body.push_back(0xFF);
  body.push_back(0xD9);
  return body;
}

// About 150,000 tags of mixed kinds: shapes, images, placements, frames, scripts, labels and sprites.
std::vector<uint8_t> BuildBody(size_t tagTarget) {
  std::mt19937 rng(12345);
  std::vector<uint8_t> body;
  korvan::BitBuffer header;
  header.WriteBits(15, 5);
  for (int v : {0, 11000, 0, 8000}) header.WriteSignedBits(v, 15);
  header.WriteU16(24 << 8);
  header.WriteU16(0);
  header.FlushTo(body);
  korvan::AppendTagBytes(body, 9, {0x20, 0x20, 0x20});
  size_t tags = 1;
  uint16_t nextId = 1;
  uint16_t frames = 0;
  while (tags < tagTarget) {
    const uint16_t id = nextId++;
    if (nextId == 0) nextId = 1;
    switch (tags % 10) {
      case 0:
      case 1:
      case 2:
        korvan::AppendTagBytes(body, 2, Shape(id, 20 + static_cast<int>(rng() % 60), rng));
        break;
      case 3:
        if (tags % 20 == 3) {
          korvan::AppendTagBytes(body, 21, Jpeg(id, 400 + rng() % 800, rng));
        } else {
          korvan::AppendTagBytes(body, 2, Shape(id, 10 + static_cast<int>(rng() % 30), rng));
        }
        break;
      case 4: {
        std::vector<uint8_t> sprite = {static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8), 3, 0};
        for (int f = 0; f < 3; ++f) {
          korvan::AppendTagBytes(sprite, 26, Place(1, 1, rng));
          korvan::AppendTagBytes(sprite, 1, {});
        }
        korvan::AppendTagBytes(sprite, 0, {});
        korvan::AppendTagBytes(body, 39, sprite, true);
        break;
      }
      case 5:
        korvan::AppendTagBytes(body, 12, Script(3 + static_cast<int>(rng() % 6)));
        break;
      case 6: {
        const std::string label = "frame" + std::to_string(frames);
        korvan::AppendTagBytes(body, 43, std::vector<uint8_t>(label.c_str(), label.c_str() + label.size() + 1));
        break;
      }
      case 7:
      case 8:
        korvan::AppendTagBytes(body, 26, Place(id, static_cast<uint16_t>(tags % 200), rng));
        break;
      default:
        korvan::AppendTagBytes(body, 1, {});
        ++frames;
        break;
    }
    ++tags;
  }
  korvan::AppendTagBytes(body, 0, {});
  return body;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

bool WriteMovie(const std::filesystem::path& path, size_t tagTarget) {
  std::vector<uint8_t> body = BuildBody(tagTarget);
  const auto bodyLength = static_cast<uint32_t>(body.size());
  uLongf packedLength = compressBound(bodyLength);
  std::vector<uint8_t> file(8 + packedLength);
  compress2(file.data() + 8, &packedLength, body.data(), bodyLength, 6);
  file.resize(8 + packedLength);
  const uint32_t fileLength = bodyLength + 8;
  std::memcpy(file.data(), "CWS\x06", 4);
  for (int k = 0; k < 4; ++k) file[4 + static_cast<size_t>(k)] = static_cast<uint8_t>(fileLength >> (8 * k));
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
  return std::fclose(f) == 0 && ok;
}

void PrintRow(const char* name, const korvan::LoadProfile::Row& row, bool bytes) {
  if (row.count == 0) return;
  std::printf("  %-26s %9llu %9.1f", name, static_cast<unsigned long long>(row.count),
              static_cast<double>(row.nanoseconds) / 1e6);
  if (bytes) std::printf(" %9.1f", static_cast<double>(row.bytes) / 1e6);
  std::printf("\n");
}

// Every movie of a folder loaded (logs on disk, decompiler attached) against zlib inflating its body alone
// (for "CWS" movies); prints the totals and the five slowest loads against their inflate.
int CorpusReport(const std::filesystem::path& folder, int runs) {
  struct Row {
    std::string name;
    double load = 0;
    double inflate = 0;
  };
  std::vector<Row> rows;
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "korvan-bench-corpus";
  std::filesystem::create_directories(dir);
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".swf") continue;
    const std::filesystem::path copy = dir / entry.path().filename();
    std::filesystem::copy_file(entry.path(), copy, std::filesystem::copy_options::overwrite_existing);
    std::vector<uint8_t> file(std::filesystem::file_size(copy));
    if (std::FILE* f = std::fopen(copy.c_str(), "rb")) {
      file.resize(std::fread(file.data(), 1, file.size(), f));
      std::fclose(f);
    }
    Row row{entry.path().filename().string()};
    std::vector<double> loads;
    std::vector<double> inflates;
    for (int r = 0; r < runs; ++r) {
      if (file.size() > 8 && file[0] == 'C') {
        const uint32_t length = (file[4] | (file[5] << 8) | (file[6] << 16) | (static_cast<uint32_t>(file[7]) << 24));
        uLongf out = length > 8 ? length - 8 : 0;
        std::unique_ptr<uint8_t[]> body(new uint8_t[out + 1]);
        const auto start = Clock::now();
        uncompress(body.get(), &out, file.data() + 8, static_cast<uLong>(file.size() - 8));
        inflates.push_back(Seconds(Clock::now() - start));
      }
      korvan::SwfDocument doc;
      korvan::AttachDecompiler(doc);
      const auto start = Clock::now();
      doc.Load(copy);
      loads.push_back(Seconds(Clock::now() - start));
    }
    row.load = Median(loads);
    row.inflate = inflates.empty() ? 0 : Median(inflates);
    rows.push_back(row);
  }
  std::filesystem::remove_all(dir);
  double load = 0;
  double compressedLoad = 0;
  double inflate = 0;
  for (const Row& row : rows) {
    load += row.load;
    if (row.inflate > 0) {
      compressedLoad += row.load;
      inflate += row.inflate;
    }
  }
  std::printf("%zu movies: all loads %.1f ms; the compressed ones' loads %.1f ms against %.1f ms of inflate alone "
              "(ratio %.2f)\n",
              rows.size(), load * 1e3, compressedLoad * 1e3, inflate * 1e3, inflate > 0 ? compressedLoad / inflate : 0);
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.load > b.load; });
  std::printf("slowest five loads:\n");
  for (size_t i = 0; i < rows.size() && i < 5; ++i) {
    std::printf("  %-50s load %7.2f ms, inflate alone %7.2f ms\n", rows[i].name.c_str(), rows[i].load * 1e3,
                rows[i].inflate * 1e3);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  size_t tagTarget = 150000;
  int runs = 7;
  std::filesystem::path keep;
  std::filesystem::path given;
  std::filesystem::path corpus;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--tags") tagTarget = std::strtoul(argv[i + 1], nullptr, 10);
    if (flag == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
    if (flag == "--keep") keep = argv[i + 1];
    if (flag == "--movie") given = argv[i + 1];
    if (flag == "--corpus") corpus = argv[i + 1];
  }
  if (!corpus.empty()) return CorpusReport(corpus, runs);

  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "korvan-bench";
  std::filesystem::create_directories(dir);
  std::filesystem::path moviePath = given;
  if (moviePath.empty()) {
    moviePath = keep.empty() ? dir / "large.swf" : keep;
    if (!WriteMovie(moviePath, tagTarget)) {
      std::perror("cannot write the bench movie");
      return 1;
    }
  } else {
    // The logs go beside the movie: work on a copy in the temporary folder.
    const std::filesystem::path copy = dir / moviePath.filename();
    std::filesystem::copy_file(moviePath, copy, std::filesystem::copy_options::overwrite_existing);
    moviePath = copy;
  }

  std::vector<uint8_t> file(std::filesystem::file_size(moviePath));
  {
    std::FILE* f = std::fopen(moviePath.c_str(), "rb");
    if (f == nullptr || std::fread(file.data(), 1, file.size(), f) != file.size()) return 1;
    std::fclose(f);
  }
  if (file.size() < 8 || file[0] != 'C') {
    std::fprintf(stderr, "the bench needs a zlib-compressed (CWS) movie\n");
    return 1;
  }
  const uint32_t bodyLength =
      (file[4] | (file[5] << 8) | (file[6] << 16) | (static_cast<uint32_t>(file[7]) << 24)) - 8u;

  // Each run inflates the body with zlib alone (into a new buffer, as any load must) and then loads the
  // movie, so that the two share whatever else the machine is doing; the ratios are the medians of the
  // runs' own ratios.
  std::vector<double> inflateWall;
  std::vector<double> inflateCpu;
  std::vector<double> loadWall;
  std::vector<double> loadCpu;
  std::vector<double> wallRatio;
  std::vector<double> cpuRatio;
  std::vector<double> destroy;
  size_t peakDuringLoad = 0;
  size_t heldAfterLoad = 0;
  size_t allocations = 0;
  uint32_t tags = 0;
  for (int r = 0; r < runs; ++r) {
    uLongf outLength = bodyLength;
    double cpu = CpuSeconds();
    auto start = Clock::now();
    {
      std::unique_ptr<uint8_t[]> fresh(new uint8_t[bodyLength]);
      uncompress(fresh.get(), &outLength, file.data() + 8, static_cast<uLong>(file.size() - 8));
    }
    inflateWall.push_back(Seconds(Clock::now() - start));
    inflateCpu.push_back(CpuSeconds() - cpu);

    auto* doc = new korvan::SwfDocument();
    doc->ownsTags = true;
    korvan::AttachDecompiler(*doc);
    const size_t baseline = LiveBytes();
    gPeakBytes.store(baseline);
    const size_t allocationsBefore = Allocations();
    cpu = CpuSeconds();
    start = Clock::now();
    tags = doc->Load(moviePath);
    loadWall.push_back(Seconds(Clock::now() - start));
    loadCpu.push_back(CpuSeconds() - cpu);
    wallRatio.push_back(loadWall.back() / inflateWall.back());
    cpuRatio.push_back(loadCpu.back() / inflateCpu.back());
    peakDuringLoad = std::max(peakDuringLoad, gPeakBytes.load() - baseline);
    heldAfterLoad = LiveBytes() - baseline;
    allocations = Allocations() - allocationsBefore;
    if (tags == 0) {
      std::fprintf(stderr, "the bench movie did not load: %s\n", korvan::DescribeLoadError(doc->loadError));
      return 1;
    }
    const auto destroyStart = Clock::now();
    delete doc;
    destroy.push_back(Seconds(Clock::now() - destroyStart));
  }
  std::vector<uint8_t>().swap(file);

  korvan::LoadProfile profile;
  profile.liveBytes = [] { return LiveBytes(); };
  {
    korvan::SwfDocument doc;
    korvan::AttachDecompiler(doc);
    doc.Load(moviePath, &profile);
  }

  const double inflate = Median(inflateWall);
  const double inflateCpuTime = Median(inflateCpu);
  std::printf("movie: %s, %u tags at the top level, body %.1f MB, compressed %.1f MB\n",
              moviePath.filename().c_str(), tags, bodyLength / 1e6,
              static_cast<double>(std::filesystem::file_size(moviePath)) / 1e6);
  std::printf("median of %d runs         wall ms   cpu ms\n", runs);
  std::printf("uncompress alone:        %8.1f %8.1f\n", inflate * 1e3, inflateCpuTime * 1e3);
  std::printf("load (logs on disk):     %8.1f %8.1f   ratio %.2f wall, %.2f cpu (target 1.0)\n",
              Median(loadWall) * 1e3, Median(loadCpu) * 1e3, Median(wallRatio), Median(cpuRatio));
  std::printf("peak heap during load:   %8.1f MB   ratio %.2f of the body (target 2.5)\n", peakDuringLoad / 1e6,
              static_cast<double>(peakDuringLoad) / bodyLength);
  std::printf("heap held after the load: %8.1f MB\n", heldAfterLoad / 1e6);
  std::printf("allocations in one load: %8zu\n", allocations);
  std::printf("destroying the document: %8.1f ms\n", Median(destroy) * 1e3);
  std::printf("phases of one profiled load    count        ms        MB\n");
  PrintRow("read file and inflate", profile.inflate, false);
  for (int f = 0; f < korvan::kTagFamilyCount; ++f) {
    const std::string name = std::string("read ") + korvan::FamilyName(static_cast<korvan::TagFamily>(f));
    PrintRow(name.c_str(), profile.read[static_cast<size_t>(f)], true);
  }
  PrintRow("parse log lines", profile.log, false);
  PrintRow("whole walk", profile.walk, false);
  PrintRow("logs thread: writing", profile.logWrite, false);
  PrintRow("logs thread: decompiling", profile.decompile, false);
  PrintRow("waiting for the logs", profile.finish, false);
  std::filesystem::remove_all(dir);
  return 0;
}
