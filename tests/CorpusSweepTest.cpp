// Every output command on every movie of the shared corpus, in this process, into a temporary folder: the
// sanitizer builds run it to reach, on real movies, what each command's own tests reach on small ones. A
// finding aborts the test (the sanitizers halt on the first).
//
// One sweep makes the calls the command line makes; the other drives the window's logic, opening the
// movies one after another into one document. Movies go smallest first (then by name), each through every
// command, so that a sweep cut short by its time budget has still reached every command on many movies.
// The budget of each sweep is KORVAN_SWEEP_SECONDS (240 by default; 0 for none); each says how far it got.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "actionscript/Decompiler.h"
#include "core/TextLog.h"
#include "export/ExportDispatch.h"
#include "export/MovieExport.h"
#include "export/SswfExport.h"
#include "export/SvgRaster.h"
#include "svg/FrameSvg.h"
#include "swf/DisplayListTags.h"
#include "swf/SwfDocument.h"
#include "swf/TagDump.h"
#include "swf/TagInfo.h"
#include "tests/FakePlatform.h"
#include "tests/TestSupport.h"
#include "ui/MainWindow.h"

namespace korvan {
namespace {

using ui::FakePlatform;
using ui::ItemHandle;
using ui::kNoItem;
using ui::kCmdReload;
using ui::MainWindow;
using Clock = std::chrono::steady_clock;

double SweepBudgetSeconds() {
  const char* text = std::getenv("KORVAN_SWEEP_SECONDS");
  if (text == nullptr || *text == '\0') return 240;
  char* end = nullptr;
  const double seconds = std::strtod(text, &end);
  return *end == '\0' && seconds >= 0 ? seconds : 240;
}

// The time each command took over the sweep, and how often it ran.
class CommandClock {
 public:
  template <class Fn>
  void Run(const char* command, Fn&& fn) {
    const Clock::time_point start = Clock::now();
    fn();
    Entry& entry = entries_[command];
    ++entry.calls;
    entry.seconds += std::chrono::duration<double>(Clock::now() - start).count();
  }
  size_t Calls() const {
    size_t calls = 0;
    for (const auto& [command, entry] : entries_) calls += entry.calls;
    return calls;
  }
  void Print() const {
    for (const auto& [command, entry] : entries_) {
      std::printf("  %-28s %7zu calls %8.1f s\n", command.c_str(), entry.calls, entry.seconds);
    }
  }

 private:
  struct Entry {
    size_t calls = 0;
    double seconds = 0;
  };
  std::map<std::string, Entry> entries_;
};

// The timelines of a movie: the movie's own (0) and each sprite's, with its frame count.
std::vector<std::pair<uint16_t, uint16_t>> Timelines(const SwfDocument& doc) {
  std::vector<std::pair<uint16_t, uint16_t>> timelines{{0, doc.framesRead}};
  for (uint32_t id = 1; id < kDictionarySize; ++id) {
    if (const auto* sprite = dynamic_cast<const DefineSpriteTag*>(doc.dictionary[static_cast<uint16_t>(id)])) {
      timelines.emplace_back(sprite->characterId, sprite->frameCount);
    }
  }
  return timelines;
}

std::vector<uint16_t> CharacterIds(const SwfDocument& doc) {
  std::vector<uint16_t> ids;
  for (uint32_t id = 1; id < kDictionarySize; ++id) {
    if (doc.dictionary[static_cast<uint16_t>(id)] != nullptr) ids.push_back(static_cast<uint16_t>(id));
  }
  return ids;
}

// The three option sets that between them give every file type of every kind (scripts in all three styles).
std::vector<ExportOptions> OptionSets() {
  ExportOptions stored;  // shapes, texts and frames as movies, images as BMP, sounds as stored, UTF-16
  ExportOptions other;
  other.shapes = 1;  // SVG
  other.images = 1;  // PCX
  other.texts = 1;   // TXT
  other.frames = 1;  // SVG
  other.sounds = 1;  // WAV
  other.textEncoding = 1;  // UTF-8
  other.scripts = 1;       // structured
  ExportOptions third;
  third.images = 2;   // PNG
  third.texts = 1;    // TXT in UTF-16
  third.scripts = 2;  // p-code
  return {stored, other, third};
}

// What the sweep found that is not a sanitizer's report: outputs that should always be written.
struct Findings {
  std::vector<std::string> failures;
  void Note(const std::string& movie, const std::string& what) { failures.push_back(movie + ": " + what); }
};

void SweepMovie(const std::filesystem::path& source, CommandClock& clock, Findings& findings) {
  const std::string name = source.filename().string();
  test::TempDir dir;
  const std::filesystem::path movie = dir / name;
  std::filesystem::copy_file(source, movie);

  // info (the logs beside the movie, scripts as stored), then the same document loaded again with
  // structured scripts, as F5 in the window loads a movie again.
  SwfDocument doc;
  doc.ownsTags = true;
  uint32_t tags = 0;
  clock.Run("load (info)", [&] {
    AttachDecompiler(doc, ScriptStyle::kAsStored);
    tags = doc.Load(movie);
  });
  clock.Run("load again (structured)", [&] {
    AttachDecompiler(doc, ScriptStyle::kStructured);
    tags = doc.Load(movie);
  });
  if (tags == 0) return;  // not a movie: the load is all there is to run

  clock.Run("save", [&] {
    std::string error;
    for (Compression compression : {Compression::kNone, Compression::kZlib, Compression::kLzma}) {
      const std::filesystem::path out = dir / ("saved_" + std::to_string(static_cast<int>(compression)) + ".swf");
      if (!doc.Save(out, &error, compression)) findings.Note(name, "save: " + error);
    }
  });
  clock.Run("save sswf", [&] {
    std::string error;
    if (!WriteSswfFile(doc, dir / "saved.sswf", &error)) findings.Note(name, "sswf: " + error);
  });
  clock.Run("dump", [&] { EXPECT_FALSE(DumpDocument(doc).empty()); });

  const std::vector<uint16_t> ids = CharacterIds(doc);
  const auto timelines = Timelines(doc);
  clock.Run("describe", [&] {
    TagInfo info;
    for (const auto& [timeline, frames] : timelines) {
      const uint32_t count = doc.TagCountOf(timeline);
      for (uint32_t i = 0; i < count; ++i) DescribeTag(doc, timeline, i, info);
    }
    for (uint16_t id : ids) DescribeTag(doc, kByCharacterId, id, info);
  });

  // export: every kind in each option set (scripts in each style), then each character by its id.
  const std::vector<ExportOptions> sets = OptionSets();
  for (size_t s = 0; s < sets.size(); ++s) {
    for (int kind = 0; kind < kResourceKindCount; ++kind) {
      // The third set differs from the first only in images, texts and scripts.
      if (s == 2 && kind != kImageKind && kind != kTextKind && kind != kScriptKind) continue;
      const std::string command = std::string("export ") + KindName(kind);
      clock.Run(command.c_str(), [&] {
        ExportReport report;
        ExportAllOfKind(doc, kind, &report, sets[s]);
      });
    }
  }
  clock.Run("export --id", [&] {
    ExportReport report;
    for (uint16_t id : ids) ExportResource(doc, id, &report);
  });
  clock.Run("export --frame-movie", [&] {
    ExportReport report;
    for (const auto& [timeline, frames] : timelines) {
      const unsigned last = std::max<unsigned>(frames, 1);
      if (timeline == 0) {
        ExportFrameMovie(doc, 1, &report);
        ExportFrameMovie(doc, last, &report);
      } else if (const auto* sprite = dynamic_cast<const DefineSpriteTag*>(doc.dictionary[timeline])) {
        ExportSpriteMovie(doc, *sprite, 1, &report);
        ExportSpriteMovie(doc, *sprite, last, &report);
      }
    }
  });

  // render: frame 1, a frame in the middle and the last of the movie, as SVG and PNG; frames 1 and 2 of
  // each sprite and every character alone as SVG, the first character that draws as PNG too.
  clock.Run("render frame svg+png", [&] {
    const unsigned last = std::max<unsigned>(doc.framesRead, 1);
    for (unsigned n : {1u, last / 2 + 1, last}) {
      std::string svg;
      if (!WriteFrameSvg(doc, 0, n, svg)) findings.Note(name, "frame " + std::to_string(n) + " draws nothing");
      std::string error;
      RenderSvgToPng(svg, dir / "frame.png", &error);
    }
  });
  clock.Run("render sprite svg", [&] {
    for (const auto& [timeline, frames] : timelines) {
      if (timeline == 0) continue;
      for (unsigned n : {1u, 2u}) {
        std::string svg;
        WriteFrameSvg(doc, timeline, n, svg);
      }
    }
  });
  clock.Run("render character svg+png", [&] {
    bool drawn = false;
    for (uint16_t id : ids) {
      std::string svg;
      if (!WriteCharacterSvg(doc, id, 1, svg) || drawn) continue;
      drawn = true;
      std::string error;
      RenderSvgToPng(svg, dir / "character.png", &error);
    }
  });
}

// The window with one movie opened after another: every item of the tree selected (its preview and Tag
// Info), every tag of the list it shows selected, a morph shape's slider moved, the filter typed and
// cleared, and the movie loaded again (F5).
class WindowSweep {
 public:
  WindowSweep() {
    doc_.ownsTags = true;
    window_.Start("");
  }
  void Open(const std::filesystem::path& source, CommandClock& clock) {
    test::TempDir dir;
    const std::filesystem::path movie = dir / source.filename();
    std::filesystem::copy_file(source, movie);
    clock.Run("window open", [&] { window_.OnOpenPath(movie); });
    if (!doc_.loaded) return;
    clock.Run("window select every item", [&] {
      const std::vector<ItemHandle> items = platform_.order;
      for (ItemHandle item : items) {
        if (platform_.ItemParent(item) == kNoItem) continue;
        window_.OnTreeSelectionChanged(item);
        Show(platform_.preview);
        if (platform_.ItemParent(item) == window_.CategoryItem(kMorphKind)) {
          window_.OnMorphRatio(32768);
          Show(platform_.preview);
        }
        // The tags of a frame or sprite, at most the first 64.
        for (size_t i = 0; i < platform_.list.size() && i < 64; ++i) {
          platform_.listSelection = static_cast<int>(i);
          window_.OnTagListSelectionChanged();
        }
        platform_.listSelection = -1;
      }
    });
    clock.Run("window filter", [&] {
      window_.OnFilterChanged("a");
      window_.OnFilterChanged("");
    });
    clock.Run("window reload", [&] { window_.OnCommand(kCmdReload); });
  }

 private:
  // What the window does with a preview when its pane is in view and Play is pressed.
  static void Show(const ui::Preview& preview) {
    if (preview.makeSvg) preview.makeSvg();
    if (preview.makeWav) {
      std::vector<uint8_t> wav;
      std::string error;
      preview.makeWav(wav, error);
    }
  }

  FakePlatform platform_;
  SwfDocument doc_;
  MainWindow window_{platform_, doc_};
};

// Runs sweep on each movie, smallest first, until the time budget runs out; prints how far it got.
template <class Sweep>
size_t SweepCorpus(const char* title, Sweep&& sweep, CommandClock& clock) {
  std::vector<std::filesystem::path> movies = test::CorpusMovies();
  std::stable_sort(movies.begin(), movies.end(), [](const auto& a, const auto& b) {
    return std::filesystem::file_size(a) < std::filesystem::file_size(b);
  });
  const double budget = SweepBudgetSeconds();
  const Clock::time_point start = Clock::now();
  auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
  size_t visited = 0;
  for (const auto& movie : movies) {
    if (budget > 0 && elapsed() >= budget) break;
    sweep(movie);
    ++visited;
  }
  const std::string limit = budget > 0 ? std::to_string(static_cast<int>(budget)) + " s" : "none";
  std::printf("%s: %zu of %zu movies, %zu commands in %.1f s (budget %s)\n", title, visited, movies.size(),
              clock.Calls(), elapsed(), limit.c_str());
  if (visited < movies.size()) {
    std::printf("  stopped at the time budget: the next movie was %s (%zu bytes), %zu left\n",
                movies[visited].filename().string().c_str(),
                static_cast<size_t>(std::filesystem::file_size(movies[visited])), movies.size() - visited);
  }
  clock.Print();
  return visited;
}

TEST(CorpusSweep, EveryOutputCommandOnEveryMovie) {
  if (test::CorpusMovies().empty()) GTEST_SKIP() << "the shared corpus (../shared/corpus) is absent: no movie to sweep";
  CommandClock clock;
  Findings findings;
  const size_t visited =
      SweepCorpus("corpus sweep", [&](const std::filesystem::path& movie) { SweepMovie(movie, clock, findings); }, clock);
  EXPECT_GT(visited, 0u);
  EXPECT_EQ(findings.failures, std::vector<std::string>{});
}

TEST(CorpusSweep, TheWindowOpensEveryMovieAndShowsEveryItem) {
  if (test::CorpusMovies().empty()) GTEST_SKIP() << "the shared corpus (../shared/corpus) is absent: no movie to sweep";
  CommandClock clock;
  WindowSweep window;
  const size_t visited =
      SweepCorpus("window sweep", [&](const std::filesystem::path& movie) { window.Open(movie, clock); }, clock);
  EXPECT_GT(visited, 0u);
}

}  // namespace
}  // namespace korvan
