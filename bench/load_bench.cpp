// Loads a large generated movie and compares the load with zlib inflating the same body alone.
//
//   load_bench [--tags N] [--runs N] [--keep PATH]
//
// Reports the best of several runs: the load time as a ratio to uncompress() of the body, and the peak
// heap in use during the load as a ratio to the body size. Targets: 1.5x and 3x.

#include <malloc.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "app/SampleMovie.h"
#include "core/BitBuffer.h"
#include "swf/SwfDocument.h"

namespace {

std::atomic<size_t> gLiveBytes{0};
std::atomic<size_t> gPeakBytes{0};

void Track(void* p) {
  if (p == nullptr) return;
  const size_t now = gLiveBytes.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
  size_t peak = gPeakBytes.load();
  while (now > peak && !gPeakBytes.compare_exchange_weak(peak, now)) {
  }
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
  gLiveBytes.fetch_sub(malloc_usable_size(p));
  std::free(p);
}
void operator delete(void* p, size_t) noexcept { operator delete(p); }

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

}  // namespace

int main(int argc, char** argv) {
  size_t tagTarget = 150000;
  int runs = 5;
  std::filesystem::path keep;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--tags") tagTarget = std::strtoul(argv[i + 1], nullptr, 10);
    if (flag == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
    if (flag == "--keep") keep = argv[i + 1];
  }

  std::vector<uint8_t> body = BuildBody(tagTarget);
  const auto bodyLength = static_cast<uint32_t>(body.size());
  uLongf packedLength = compressBound(bodyLength);
  std::vector<uint8_t> file(8 + packedLength);
  compress2(file.data() + 8, &packedLength, body.data(), bodyLength, 6);
  file.resize(8 + packedLength);
  const uint32_t fileLength = bodyLength + 8;
  std::memcpy(file.data(), "CWS\x06", 4);
  for (int k = 0; k < 4; ++k) file[4 + static_cast<size_t>(k)] = static_cast<uint8_t>(fileLength >> (8 * k));

  const std::filesystem::path dir =
      keep.empty() ? std::filesystem::temp_directory_path() / "korvan-bench" : keep.parent_path();
  std::filesystem::create_directories(dir);
  const std::filesystem::path moviePath = keep.empty() ? dir / "large.swf" : keep;
  {
    std::FILE* f = std::fopen(moviePath.c_str(), "wb");
    if (f == nullptr) {
      std::perror("cannot write the bench movie");
      return 1;
    }
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
  }

  // zlib alone: the body inflated into a new buffer, as any load must, and into one already in use.
  double inflateBest = 1e9;
  double inflateWarmBest = 1e9;
  std::vector<uint8_t> warm(bodyLength);
  for (int r = 0; r < runs; ++r) {
    uLongf outLength = bodyLength;
    auto start = Clock::now();
    {
      std::unique_ptr<uint8_t[]> fresh(new uint8_t[bodyLength]);
      uncompress(fresh.get(), &outLength, file.data() + 8, static_cast<uLong>(file.size() - 8));
    }
    inflateBest = std::min(inflateBest, Seconds(Clock::now() - start));
    outLength = bodyLength;
    start = Clock::now();
    uncompress(warm.data(), &outLength, file.data() + 8, static_cast<uLong>(file.size() - 8));
    inflateWarmBest = std::min(inflateWarmBest, Seconds(Clock::now() - start));
  }
  std::vector<uint8_t>().swap(warm);
  std::vector<uint8_t>().swap(file);
  std::vector<uint8_t>().swap(body);

  double loadBest = 1e9;
  double memoryLoadBest = 1e9;
  double stringLogBest = 1e9;
  size_t peakDuringLoad = 0;
  uint32_t tags = 0;
  for (int r = 0; r < runs; ++r) {
    auto doc = std::make_unique<korvan::SwfDocument>();
    doc->ownsTags = true;
    const size_t baseline = gLiveBytes.load();
    gPeakBytes.store(baseline);
    const auto start = Clock::now();
    tags = doc->Load(moviePath);
    loadBest = std::min(loadBest, Seconds(Clock::now() - start));
    peakDuringLoad = std::max(peakDuringLoad, gPeakBytes.load() - baseline);
    if (tags == 0) {
      std::fprintf(stderr, "the bench movie did not load: %s\n", korvan::DescribeLoadError(doc->loadError));
      return 1;
    }
  }
  {
    std::vector<uint8_t> bytes(std::filesystem::file_size(moviePath));
    std::FILE* f = std::fopen(moviePath.c_str(), "rb");
    if (f == nullptr || std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) return 1;
    std::fclose(f);
    for (int r = 0; r < runs; ++r) {
      auto doc = std::make_unique<korvan::SwfDocument>();
      auto start = Clock::now();
      doc->LoadFromMemory(bytes, nullptr, nullptr);
      memoryLoadBest = std::min(memoryLoadBest, Seconds(Clock::now() - start));
      doc = std::make_unique<korvan::SwfDocument>();
      std::string text;
      text.reserve(16 << 20);
      korvan::TextLog info;
      info.AttachString(&text);
      start = Clock::now();
      doc->LoadFromMemory(bytes, &info, nullptr);
      stringLogBest = std::min(stringLogBest, Seconds(Clock::now() - start));
    }
  }

  std::printf("movie: %u tags at the top level, body %.1f MB, compressed %.1f MB\n", tags, bodyLength / 1e6,
              static_cast<double>(std::filesystem::file_size(moviePath)) / 1e6);
  std::printf("uncompress alone:          %8.1f ms  (into a buffer already in use: %.1f ms)\n",
              inflateBest * 1e3, inflateWarmBest * 1e3);
  std::printf("load (file, logs on disk): %8.1f ms  ratio %.2f (target 1.5; %.2f to the warm buffer)\n",
              loadBest * 1e3, loadBest / inflateBest, loadBest / inflateWarmBest);
  std::printf("load from memory, no logs: %8.1f ms  ratio %.2f\n", memoryLoadBest * 1e3,
              memoryLoadBest / inflateBest);
  std::printf("load from memory, log into a string: %8.1f ms  ratio %.2f\n", stringLogBest * 1e3,
              stringLogBest / inflateBest);
  std::printf("peak heap during load:     %8.1f MB  ratio %.2f of the body (target 3)\n", peakDuringLoad / 1e6,
              static_cast<double>(peakDuringLoad) / bodyLength);
  if (keep.empty()) std::filesystem::remove_all(dir);
  return 0;
}
