/*
 * Loads movies, exports, renders or describes them, and reports each outcome as records with JSON
 * lines through a JobSink. RunJobShare does one share of one movie: share 0 reports the movie and
 * settles how many shares there are, and an export then gives each share every n-th step of one
 * common plan. InProcessRun queues these shares for its threads, gathers their records under one
 * mutex, and hands finished movies to the caller in the order of the jobs. A share count of 0
 * means that it is not settled yet, and share 0 must then call Split before it returns.
 */
#include "cli/Jobs.h"

#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_set>

#include "avm2/AbcMovie.h"
#include "cli/MovieFacts.h"
#include "cli/MovieLoad.h"
#include "core/Json.h"
#include "core/SafeFile.h"
#include "core/Sha256.h"
#include "core/TextLog.h"
#include "export/CharacterNames.h"
#include "export/Dependencies.h"
#include "export/ExportDispatch.h"
#include "export/MovieExport.h"
#include "export/SvgRaster.h"
#include "svg/FrameSvg.h"
#include "swf/DisplayListTags.h"
#include "swf/SwfDocument.h"
#include "swf/vector/TextTags.h"

namespace korvan::cli {
namespace {

// A share loads the movie anew: work of fewer steps than this a share is not worth splitting.
constexpr size_t kStepsPerShare = 32;

// The memory the system could give without swapping: what it has free and the caches it would drop
// (MemAvailable); after an export of gigabytes the free memory alone is little more than nothing.
uint64_t AvailableMemory() {
  std::FILE* info = std::fopen("/proc/meminfo", "r");
  if (info != nullptr) {
    char line[256];
    unsigned long long kilobytes = 0;
    while (std::fgets(line, sizeof line, info) != nullptr) {
      // sscanf returns 1 only for the line that matches the label and holds a number, so the other
      // lines are passed over.
      if (std::sscanf(line, "MemAvailable: %llu kB", &kilobytes) == 1) break;
    }
    std::fclose(info);
    if (kilobytes > 0) return static_cast<uint64_t>(kilobytes) << 10;
  }
  // Used when /proc/meminfo cannot be read or lacks the value: the free physical pages alone. A
  // result of 0 means unknown, and SplitCount then sets no limit by memory.
  const long pages = ::sysconf(_SC_AVPHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  return pages > 0 && pageSize > 0 ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize) : 0;
}

// How many shares a movie's work is worth: one for every kStepsPerShare steps, at most maxShares, and no
// more copies of the movie than fit in a quarter of the memory available (a load takes about 2.5 times
// the body and 64 MB).
uint32_t SplitCount(size_t steps, uint64_t bodyBytes, uint32_t maxShares) {
  // With 1000 steps and maxShares 8 this is min(8, 31) = 8.
  uint64_t shares = std::min<uint64_t>(maxShares, steps / kStepsPerShare);
  if (const uint64_t available = AvailableMemory(); available > 0) {
    // A body of 100 MB counts as 364 MB a copy. With 8 GB available a quarter is 2048 MB, which
    // holds 5 copies, so 8 shares become 5.
    const uint64_t perCopy = bodyBytes * 3 + (uint64_t{64} << 20);
    shares = std::min<uint64_t>(shares, available / 4 / perCopy);
  }
  // Few steps or little memory can bring the count to 0, but the movie still needs one share to do
  // its work.
  return static_cast<uint32_t>(std::max<uint64_t>(shares, 1));
}

// Shortens a path only when it lies under pathsRelativeTo: with /out, /out/a/b.svg is shown as
// a/b.svg. A path that would start with "..", or that has no relative form, is shown whole. The
// comparison is lexical and does not touch the disk.
std::string ShownPath(const std::filesystem::path& path, const JobRequest& request) {
  if (request.pathsRelativeTo.empty()) return path.string();
  const std::filesystem::path relative = path.lexically_relative(request.pathsRelativeTo);
  if (relative.empty() || *relative.begin() == "..") return path.string();
  return relative.string();
}

// The reason of an export's failure sentence that does not name its file: what follows the last ": ".
std::string FailureReason(const std::string& failure) {
  // "Cannot write a.svg: no space" gives "no space". A sentence without ": " is its own reason.
  const size_t colon = failure.rfind(": ");
  return colon == std::string::npos ? failure : failure.substr(colon + 2);
}

// The members every file line starts with: what it is and where it comes from.
struct FileOrigin {
  const char* kind = "";
  // For a single exported frame this is the sprite's id, with 0 for the movie's main timeline.
  uint16_t id = 0;
  // False leaves "id" out of the line, as for whole frames, logs and ActionScript 3 files.
  bool hasId = true;
  uint32_t frame = 0;  // a frame's number, else 0
  // Not owned. Null leaves the "tag" object out of the line.
  const Tag* tag = nullptr;
  std::string label;  // a frame's label
  // The ids of the characters the file needs, filled in only when a manifest is asked for.
  std::vector<uint16_t> dependsOn;
  // An ActionScript 3 file: what it defines, the characters SYMBOLCLASS gives that class, its scripts.
  const AbcSourceFile* source = nullptr;
  std::vector<uint16_t> characters;
};

// A source that defines nothing is a "script", whatever its definition field holds, so defines is
// tested before the kind.
const char* DefinitionKindName(const AbcSourceFile& source) {
  if (!source.defines) return "script";
  switch (source.definition.kind) {
    case AbcDefinitionKind::kClass:
      return "class";
    case AbcDefinitionKind::kFunction:
      return "function";
    case AbcDefinitionKind::kVariable:
      return "variable";
    case AbcDefinitionKind::kConstant:
      return "constant";
  }
  return "";
}

// Returns the writer with its object still open: the caller adds the status and its own members,
// then calls EndObject and Take. Optional members are left out rather than written empty.
JsonWriter StartFileLine(const MovieJob& job, const FileOrigin& origin, const CharacterNames* names) {
  JsonWriter json;
  json.BeginObject().Field("type", "file").Field("movie", job.label).Field("kind", origin.kind);
  if (origin.hasId) json.UIntField("id", origin.id);
  if (origin.frame != 0) json.UIntField("frame", origin.frame);
  if (!origin.label.empty()) json.Field("label", origin.label);
  // An exported frame of a sprite carries the sprite's id, but the names belong to the character
  // and not to the frame, so a frame number keeps them off the line.
  if (names != nullptr && origin.id != 0 && origin.frame == 0) AppendNames(json, names->Of(origin.id));
  if (origin.source != nullptr) {
    json.Field("definitionKind", DefinitionKindName(*origin.source));
    if (origin.source->defines) json.Field("definition", AbcQualifiedName(origin.source->definition));
    if (!origin.characters.empty()) {
      json.Key("characters").BeginArray();
      for (const uint16_t id : origin.characters) json.UInt(id);
      json.EndArray();
    }
    json.Key("scripts").BeginArray();
    for (const uint32_t script : origin.source->initialisers) json.UInt(script);
    json.EndArray();
  }
  if (origin.tag != nullptr) {
    json.Key("tag")
        .BeginObject()
        .UIntField("code", origin.tag->code)
        .Field("name", TagName(origin.tag->code))
        .UIntField("offset", origin.tag->fileOffset)
        .EndObject();
  }
  return json;
}

// Builds the record of a file that is already on its path, since the size and the hash are read
// back from there. The step number is what the in-process run later sorts by.
FileRecord WrittenRecord(const MovieJob& job, const JobRequest& request, const FileOrigin& origin,
                         const CharacterNames* names, const std::filesystem::path& path,
                         const std::vector<std::string>& notes, uint32_t step) {
  FileRecord record;
  record.step = step;
  record.status = 'w';
  record.path = ShownPath(path, request);
  std::error_code error;
  record.bytes = std::filesystem::file_size(path, error);
  // On an error file_size returns the largest value of its type, which must not reach the record.
  if (error) record.bytes = 0;
  JsonWriter json = StartFileLine(job, origin, names);
  json.Field("path", record.path).UIntField("bytes", record.bytes);
  // The hash and the dependencies are added only for a manifest. A file that cannot be hashed gets
  // no "sha256" member, and its record is still made.
  if (request.manifest) {
    std::string hex;
    if (Sha256OfFile(path, hex)) json.Field("sha256", hex);
    json.Key("dependsOn").BeginArray();
    for (const uint16_t id : origin.dependsOn) json.UInt(id);
    json.EndArray();
  }
  json.Field("status", "written");
  if (!notes.empty()) {
    json.Key("notes").BeginArray();
    for (const std::string& note : notes) json.String(note);
    json.EndArray();
  }
  record.json = json.EndObject().Take();
  return record;
}

// Status 'f' is written as "failed" and any other as "skipped". The short reason goes in the
// record and the longer text in its JSON line; there is no path or size to give.
FileRecord UnwrittenRecord(const MovieJob& job, const FileOrigin& origin, const CharacterNames* names,
                           char status, const std::string& reason, const std::string& text, uint32_t step) {
  FileRecord record;
  record.step = step;
  record.status = status;
  record.reason = reason;
  JsonWriter json = StartFileLine(job, origin, names);
  json.Field("status", status == 'f' ? "failed" : "skipped").Field("reason", text);
  record.json = json.EndObject().Take();
  return record;
}

// A step whose kind has no name is reported as "character", so the "kind" member is not empty.
const char* StepKindName(const ExportStep& step) {
  const char* name = KindName(step.kind);
  return *name != '\0' ? name : "character";
}

// Hands the sink what one step of an export did, read from how the report grew.
// Said once for a movie, however many of its shares meet the full disk.
constexpr std::string_view kFullDisk = "The disk is full: the export writes no more files.";

// The sizes and counters of the report just before a step. The report keeps growing over a share's
// steps, so what lies past the mark belongs to the step: with written at 5 before and 7 after,
// entries 5 and 6 are its files.
struct ReportMark {
  size_t written = 0;
  size_t failures = 0;
  size_t skipped = 0;
  uint64_t leftOut = 0;
  uint64_t fullDisk = 0;
  explicit ReportMark(const ExportReport& report)
      : written(report.written.size()),
        failures(report.failures.size()),
        skipped(report.skipped.size()),
        leftOut(report.filesLeftOut),
        fullDisk(report.filesLeftOutFullDisk) {}
};

// Turns one step's growth of the report into sink calls. Written files and ordinary failures each
// get a record; a full disk, a ceiling, or a step that left only notes adds one record more. A
// step that added nothing to the report leaves no line.
void RecordStep(const MovieJob& job, const JobRequest& request, const FileOrigin& origin,
                const CharacterNames* names, const ExportReport& report, const ReportMark& before,
                uint32_t step, JobSink& sink) {
  std::vector<std::string> notes;
  for (size_t i = before.skipped; i < report.skipped.size(); ++i) {
    // The ceiling's note is kept out of the step's notes, since it speaks for the whole export and
    // is handled further down.
    if (i != report.leftOutNote) notes.push_back(report.skipped[i]);
  }
  for (const std::string& note : notes) sink.Note(note);
  for (size_t i = before.written; i < report.written.size(); ++i) {
    sink.File(WrittenRecord(job, request, origin, names, report.written[i], notes, step));
  }
  for (size_t i = before.failures; i < report.failures.size(); ++i) {
    // The full disk's entry is turned into the fixed kFullDisk sentence below, so that the sink
    // can recognise it when several shares report it.
    if (i == report.fullDiskNote) continue;  // below
    sink.Failure(report.failures[i]);
    sink.File(UnwrittenRecord(job, origin, names, 'f', FailureReason(report.failures[i]), report.failures[i],
                              step));
  }
  if (report.filesLeftOutFullDisk > before.fullDisk) {
    // After a full disk the export's files are not written: said once, and recorded for each file.
    if (report.fullDiskNote >= before.failures) sink.Failure(std::string(kFullDisk));
    sink.File(UnwrittenRecord(job, origin, names, 'f', "the disk is full", report.failures[report.fullDiskNote],
                              step));
  } else if (report.filesLeftOut > before.leftOut) {
    // The ceiling's note is said once for the whole export, and rewritten with each file it leaves out.
    static constexpr std::string_view kCeiling = "the export keeps to its ceilings";
    const std::string& note = report.skipped[report.leftOutNote];
    const size_t at = note.find(kCeiling);
    // The reason starts at the ceiling phrase and drops the text before it. A note without the
    // phrase is used whole.
    const std::string reason = at == std::string::npos ? note : note.substr(at);
    sink.File(UnwrittenRecord(job, origin, names, 's', "the export's ceilings", reason, step));
  } else if (report.written.size() == before.written && report.failures.size() == before.failures &&
             !notes.empty()) {
    // The step wrote nothing and failed at nothing, so its notes, joined with "; ", say why there
    // is no file.
    std::string reason;
    for (const std::string& note : notes) reason += (reason.empty() ? "" : "; ") + note;
    sink.File(UnwrittenRecord(job, origin, names, 's', "nothing to write", reason, step));
  }
}

// The ids of the static and editable texts among the movie's top-level tags, in tag order. An id
// of 0 is left out.
std::vector<uint16_t> TextIds(const SwfDocument& doc) {
  std::vector<uint16_t> ids;
  for (const TagPtr& tag : doc.tags) {
    if (tag->code == kDEFINETEXT || tag->code == kDEFINETEXT2 || tag->code == kDEFINEEDITTEXT) {
      if (const uint16_t id = CharacterIdOf(*tag)) ids.push_back(id);
    }
  }
  return ids;
}

// Describes the characters that counted accepts, to help a user who gave a wrong id. Sprites 4, 7
// and 12 give "the movie has 3 sprites (ids 4 to 12)": the lowest and highest id, not an unbroken
// range.
std::string CharacterCount(const SwfDocument& doc, const char* what, bool (*counted)(const Tag&)) {
  uint64_t count = 0;
  uint32_t first = 0;
  uint32_t last = 0;
  // Starts at 1 because 0 is not used as a character's id here. The counter is wider than an id,
  // so it can step past 65535 without wrapping.
  for (uint32_t id = 1; id < kDictionarySize; ++id) {
    const Tag* tag = doc.dictionary[static_cast<uint16_t>(id)];
    if (tag == nullptr || !counted(*tag)) continue;
    if (count++ == 0) first = id;
    last = id;
  }
  if (count == 0) return std::string("the movie has no ") + what + "s";
  return "the movie has " + Grouped(count) + " " + what + (count == 1 ? "" : "s") +
         (count == 1 ? " (id " + std::to_string(first) + ")"
                     : " (ids " + std::to_string(first) + " to " + std::to_string(last) + ")");
}

bool AnyCharacter(const Tag&) {
  return true;
}
bool IsSprite(const Tag& tag) {
  return tag.code == kDEFINESPRITE;
}

// Sprite 0 stands for the main timeline: "the movie has 1 frame", but "sprite 5 has 12 frames".
std::string FrameCount(unsigned frames, uint16_t sprite) {
  return (sprite == 0 ? std::string("the movie has ") : "sprite " + std::to_string(sprite) + " has ") +
         Grouped(frames) + (frames == 1 ? " frame" : " frames");
}

// Does one share of an export. When shares is 0, this is share 0 with the count still open, and
// each way out has to pass a Split first. The other shares find their steps by index, so each of
// them must plan the same list from its own copy of the movie.
void RunExportSteps(const MovieJob& job, const JobRequest& request, const SwfDocument& doc, uint64_t bodyBytes,
                    uint32_t share, uint32_t shares, uint32_t maxShares, JobSink& sink) {
  const ExportChoice& choice = request.exportChoice;
  std::optional<CharacterNames> names;
  // The names serve two ends: the names of the files when asked for, and the manifest's lines.
  // Only the first puts them into the report.
  if (choice.names || request.manifest) names.emplace(doc);
  const CharacterNames* shownNames = names ? &*names : nullptr;
  ExportReport report;
  report.movieFolder = job.folder;
  if (choice.names) report.names = shownNames;
  DependencyIndex index(doc);

  if (choice.frameMovie) {
    // A single frame is one piece of work, so share 0 does it and there is nothing for other
    // shares.
    if (share != 0) return;
    if (shares == 0) sink.Split(1);
    const uint32_t n = *choice.frameMovie;
    const uint16_t spriteId = choice.frameMovieSprite;
    // The cast also gives null for an id that belongs to a character other than a sprite, so both
    // cases end in the same failure.
    const auto* sprite =
        spriteId != 0 ? dynamic_cast<const DefineSpriteTag*>(doc.dictionary[spriteId]) : nullptr;
    if (spriteId != 0 && sprite == nullptr) {
      sink.Failure("no sprite has the id " + std::to_string(spriteId) + ": " +
                   CharacterCount(doc, "sprite", IsSprite));
      return;
    }
    const unsigned frames = doc.FrameCountOf(spriteId);
    if (n > frames) {
      sink.Failure("frame " + std::to_string(n) + " does not exist: " + FrameCount(frames, spriteId));
      return;
    }
    FileOrigin origin;
    origin.kind = "frame";
    origin.id = spriteId;
    origin.frame = n;
    // Walks the chosen timeline, the sprite's or the movie's, up to frame n to find the characters
    // the frame uses.
    if (request.manifest) origin.dependsOn = StageWalk(*doc.TagListOf(spriteId)).Advance(n);
    const ReportMark before(report);
    if (sprite != nullptr) {
      ExportSpriteMovie(doc, *sprite, n, &report, &index);
    } else {
      ExportFrameMovie(doc, n, &report);
    }
    RecordStep(job, request, origin, shownNames, report, before, 0, sink);
    sink.Progress(1, 1);
    return;
  }

  std::vector<ExportStep> steps;
  if (choice.id) {
    const Tag* tag = doc.dictionary[*choice.id];
    if (tag == nullptr) {
      if (share == 0 && shares == 0) sink.Split(1);
      if (share == 0) {
        sink.Failure("no character has the id " + std::to_string(*choice.id) + ": " +
                     CharacterCount(doc, "character", AnyCharacter));
      }
      return;
    }
    // A character whose tag has no export kind still becomes a step, marked kNoneKind, and
    // StepKindName supplies a name where KindName has none.
    const std::optional<ResourceKind> kind = KindOfCode(tag->code);
    steps.push_back(
        {ExportStep::kResource, static_cast<uint8_t>(kind ? *kind : kNoneKind), *choice.id, 0, tag});
  } else if (choice.kinds.empty()) {
    steps = PlanExport(doc, kAllKinds);
  } else {
    // The plans are joined in the order the kinds were given, and a step's place in the joined
    // list becomes its number.
    for (const int kind : choice.kinds) {
      std::vector<ExportStep> more = PlanExport(doc, kind);
      steps.insert(steps.end(), more.begin(), more.end());
    }
  }
  // The steps can be counted only once they are planned. Splitting before any of them runs lets
  // other threads start on their shares while this one does its own.
  if (shares == 0) {
    shares = SplitCount(steps.size(), bodyBytes, maxShares);
    sink.Split(shares);
  }
  report.shareOf = shares;
  ExportWalk walk(doc, choice.options);
  StageWalk stages(doc.tags);
  // The number of steps this share will do, rounded up. Ten steps in three shares give 4, 3 and 3:
  // steps 0, 3, 6, 9, then 1, 4, 7, then 2, 5, 8. The test keeps the unsigned subtraction from
  // wrapping when there are fewer steps than shares.
  const uint64_t mine = steps.size() > share ? (steps.size() - share + shares - 1) / shares : 0;
  uint64_t done = 0;
  for (size_t i = share; i < steps.size(); i += shares) {
    const ExportStep& step = steps[i];
    FileOrigin origin;
    origin.kind = StepKindName(step);
    origin.id = step.id;
    origin.tag = step.tag;
    if (step.action == ExportStep::kAbcFile) {
      // An ActionScript 3 file is not a character, so the line names its definition and scripts
      // instead of an id.
      origin.hasId = false;
      const AbcMovie& abc = AbcMovieOf(doc);
      // An index past the end leaves source null, and StartFileLine then writes the line without
      // those members.
      if (step.file < abc.files.size()) {
        origin.source = &abc.files[step.file];
        if (shownNames != nullptr && origin.source->defines) {
          origin.characters = shownNames->CharactersOfClass(AbcQualifiedName(origin.source->definition));
        }
      }
    }
    if (step.action == ExportStep::kFrame) {
      origin.hasId = false;
      origin.frame = step.frame;
      // Timeline 0 is the movie's own; a frame without a label leaves the member out.
      if (const FrameLabelTag* label = doc.FindLabel(0, static_cast<uint16_t>(step.frame)))
        origin.label = label->name;
    }
    // Scripts, stream sounds and ActionScript 3 files get an empty list. The file with all texts
    // depends on each text character, and a frame on what the stage walk finds there.
    if (request.manifest) {
      switch (step.action) {
        case ExportStep::kResource:
          if (step.tag != nullptr) origin.dependsOn = UsedCharacters(*step.tag, index);
          break;
        case ExportStep::kFrame:
          origin.dependsOn = stages.Advance(step.frame);
          break;
        case ExportStep::kAllTexts:
          origin.dependsOn = TextIds(doc);
          break;
        case ExportStep::kScript:
        case ExportStep::kStreamSound:
        case ExportStep::kAbcFile:
          break;
      }
    }
    // Must be taken right before Run: a mark from an earlier step would report that step's files a
    // second time.
    const ReportMark before(report);
    walk.Run(step, &report);
    // The number is the step's index in the whole plan and not in the share, so sorting on it
    // brings the files of all shares back into plan order.
    RecordStep(job, request, origin, shownNames, report, before, static_cast<uint32_t>(i), sink);
    sink.Progress(++done, mine);
  }
}

// The files of one share of an export reach the disk together, once its steps are done: what the disk did not
// take then is a failure of the movie.
void RunExport(const MovieJob& job, const JobRequest& request, const SwfDocument& doc, uint64_t bodyBytes,
               uint32_t share, uint32_t shares, uint32_t maxShares, JobSink& sink) {
  // Opened before the first step and finished after the last, so that it spans all the files the
  // share writes.
  OutputBatch flushed;
  RunExportSteps(job, request, doc, bodyBytes, share, shares, maxShares, sink);
  std::string error;
  // By now the steps have sent their file records, so this failure is told of the movie and not of
  // one file.
  if (!flushed.Finish(&error)) sink.Failure("the export is not whole: " + error);
}

// Draws frame 1 of the main timeline. The picture is made as SVG text in memory and then either
// written as it is or turned into a PNG. Whatever was left out of the drawing goes to the sink as
// notes and into the file's record.
void RunRender(const MovieJob& job, const JobRequest& request, const SwfDocument& doc, JobSink& sink) {
  FileOrigin origin;
  origin.kind = "frame";
  origin.hasId = false;
  origin.frame = 1;
  if (doc.framesRead == 0) {
    sink.Note("the movie has no frames: frame 1 is drawn from its tags all the same");
  }
  if (request.manifest) origin.dependsOn = StageWalk(doc.tags).Advance(1);
  if (const FrameLabelTag* label = doc.FindLabel(0, 1)) origin.label = label->name;
  std::string svg;
  DrawingReport drawn;
  WriteFrameSvg(doc, 0, 1, svg, 1.0, &drawn);
  std::vector<std::string> notes;
  for (const std::string& note : drawn.leftOut) notes.push_back(note);
  if (drawn.empty) notes.emplace_back("nothing is drawn in frame 1: the picture shows the stage alone");
  ExportReport report;
  report.movieFolder = job.folder;
  std::filesystem::path path;
  std::string error;
  // written carries the outcome from here on: a later stage runs only if the one before it
  // succeeded, and error holds the reason of the one that failed.
  bool written = MakeExportPath(doc, "frame", 1, request.renderPng ? "png" : "svg", path, &error, &report);
  std::string note;
  if (written && request.renderPng) {
    written = RenderSvgToPng(svg, path, &error, &note);
  } else if (written) {
    TextLog out;
    written = out.OpenFile(path, &error, OutputMode::kWhole);
    if (written) {
      out.Write(svg);
      // Write is not checked by itself; the outcome of the writing is taken from Close.
      written = out.Close();
      if (!written) error = out.Error();
    }
  }
  if (!note.empty()) notes.push_back(note);
  for (const std::string& text : notes) sink.Note(text);
  if (!written) {
    sink.Failure("Cannot draw " + path.string() + ": " + error);
    sink.File(UnwrittenRecord(job, origin, nullptr, 'f', FailureReason(error), error, 0));
    return;
  }
  sink.File(WrittenRecord(job, request, origin, nullptr, path, notes, 0));
}

// Gives the logs written during the load their own file records. A log that is not there is passed
// over without a record and uses up no step number.
void RecordLogs(const MovieJob& job, const JobRequest& request, const SwfDocument& doc, JobSink& sink) {
  // Without an assigned folder, the logs are looked for in the one derived from the movie's path.
  const std::filesystem::path folder = job.folder.empty() ? MovieFolderOf(doc.path) : job.folder;
  uint32_t step = 0;
  for (const char* name : {"info.txt", "actions.txt"}) {
    const std::filesystem::path path = folder / name;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) continue;
    FileOrigin origin;
    origin.kind = "log";
    origin.hasId = false;
    sink.File(WrittenRecord(job, request, origin, nullptr, path, {}, step++));
  }
}

std::string InfoText(const SwfDocument& doc, const std::filesystem::path& path) {
  const Rect& r = doc.frameRect;
  char line[512];
  std::string text;
  const auto add = [&](int n) {
    // snprintf returns the length it wanted to write, which may exceed the buffer. At most 511
    // characters are taken, and a negative result adds nothing.
    if (n > 0) text.append(line, std::min(static_cast<size_t>(n), sizeof line - 1));
  };
  // Added directly and not through the 512-byte buffer, so a long path is not cut.
  text += "File: " + path.string() + "\n";
  add(std::snprintf(line, sizeof line, "Version: %u\n", doc.version));
  add(std::snprintf(line, sizeof line, "Compression: %s (%c%c%c)\n", CompressionName(doc.BodyCompression()),
                    doc.signature[0], doc.signature[1], doc.signature[2]));
  add(std::snprintf(line, sizeof line, "File length: %u bytes\n", doc.fileLength));
  add(std::snprintf(line, sizeof line, "Frame rectangle: x %d to %d, y %d to %d twips (%.2f x %.2f pixels)\n",
                    r.xMin, r.xMax, r.yMin, r.yMax, TwipsToPixels(r.xMax - r.xMin),
                    TwipsToPixels(r.yMax - r.yMin)));
  add(std::snprintf(line, sizeof line, "Frame rate: %.2f frames per second\n",
                    Fixed8ToDouble(doc.frameRate)));
  add(std::snprintf(line, sizeof line, "Frame count: %u (%u counted)\n", doc.frameCount, doc.framesRead));
  add(std::snprintf(line, sizeof line, "Tags: %llu\n", static_cast<unsigned long long>(TagsOf(doc))));
  return text + ActionScriptLines(doc);
}

}  // namespace

// Writes the command and its choices as one line of text, so that equal choices give equal text.
// Rendering to PNG without logs gives "render png"; an export of kinds 1 and 2 starts with "export
// kinds,1,2".
std::string JobRequest::Fingerprint() const {
  const ExportChoice& c = exportChoice;
  const ExportOptions& o = c.options;
  std::string text = command == kExport ? "export" : command == kRender ? "render" : "info";
  if (command == kExport) {
    text += " kinds";
    // The order counts: kinds 1,2 and kinds 2,1 give different text.
    for (const int kind : c.kinds) text += "," + std::to_string(kind);
    if (c.id) text += " id " + std::to_string(*c.id);
    if (c.frameMovie)
      text += " frame-movie " + std::to_string(*c.frameMovie) + "/" + std::to_string(c.frameMovieSprite);
    // These values carry no names and are told apart by position alone, so changing their order
    // changes the text for the same choices.
    for (const unsigned value :
         {unsigned{o.shapes}, unsigned{o.images}, unsigned{o.texts}, unsigned{o.frames}, unsigned{o.sounds},
          unsigned{o.textEncoding}, unsigned{o.scripts}, unsigned{o.morphs}}) {
      text += " " + std::to_string(value);
    }
    if (c.names) text += " names";
  }
  if (command == kRender) text += renderPng ? " png" : " svg";
  if (logs)
    text += std::string(" logs ") + (actionsStyle == ScriptStyle::kStructured ? "structured" : "stored");
  return text;
}

// Loads the movie into a document of its own, so shares have no document in common. Share 0 also
// sends the movie's record, ahead of any file record. A render or info request needs share 0
// alone.
void RunJobShare(const MovieJob& job, const JobRequest& request, uint32_t share, uint32_t shares,
                 uint32_t maxShares, JobSink& sink, Console* console) {
  SwfDocument doc;
  LoadChoice choice;
  // Only the first share writes the logs: the others load the same movie again.
  choice.logs = share == 0 && request.logs;
  choice.logFolder = job.folder;
  choice.actionsStyle = request.actionsStyle;
  // One hash of the movie is enough, so only the share that sends the movie's record takes it.
  choice.hashMovie = request.manifest && share == 0;
  // Only share 0 gets the console, so that several loads of one movie do not draw over each
  // other's progress.
  const LoadOutcome outcome = LoadMovie(doc, job.path, choice, share == 0 ? console : nullptr);
  if (share == 0) {
    MovieRecord record;
    record.loaded = outcome.loaded;
    record.error = outcome.error;
    record.reason = outcome.reason;
    record.notes = outcome.notes;
    // Logs that were not asked for count as whole, so that they are not taken for a failure.
    record.logsWhole = !choice.logs || outcome.logsWhole;
    JsonWriter json;
    json.BeginObject().Field("type", "movie").Field("movie", job.label).Field("path", job.path.string());
    json.Field("status", outcome.loaded ? "loaded" : "failed");
    if (!outcome.loaded) json.Field("reason", outcome.reason);
    // A failed load still gives the size if it got far enough to know it; a loaded movie gives it
    // in any case.
    if (outcome.fileBytes != 0 || outcome.loaded) json.UIntField("bytes", outcome.fileBytes);
    if (!outcome.sha256.empty()) json.Field("sha256", outcome.sha256);
    if (outcome.loaded) {
      const CharacterNames names(doc);
      AppendMovieFacts(json, doc, names);
      if (!job.folder.empty()) json.Field("folder", ShownPath(job.folder, request));
      json.Key("notes").BeginArray();
      for (const std::string& note : outcome.notes) json.String(note);
      json.EndArray();
      if (request.command == JobRequest::kInfo) record.infoText = InfoText(doc, job.path);
    }
    record.json = json.EndObject().Take();
    sink.Movie(std::move(record));
  }
  if (!outcome.loaded) {
    // A failed load also has to settle the count: the run holds a movie complete only when its
    // finished shares equal the number given to Split.
    if (shares == 0) sink.Split(1);
    return;
  }
  switch (request.command) {
    case JobRequest::kExport:
      // The file length from the document is the body size from which SplitCount estimates the
      // memory of a copy.
      RunExport(job, request, doc, doc.fileLength, share, shares, maxShares, sink);
      break;
    case JobRequest::kRender:
      if (shares == 0) sink.Split(1);
      if (share == 0) RunRender(job, request, doc, sink);
      break;
    case JobRequest::kInfo:
      if (shares == 0) sink.Split(1);
      if (share == 0 && choice.logs) RecordLogs(job, request, doc, sink);
      break;
  }
}

// Gives each job an output folder of its own below root. The order of the jobs matters: the first
// of several equal names keeps it, and later ones get a number, as in x, x-2, x-3.
void AssignFolders(std::vector<MovieJob>& jobs, const std::vector<std::filesystem::path>& parents,
                   const std::filesystem::path& root) {
  std::unordered_set<std::string> taken;
  for (size_t i = 0; i < jobs.size(); ++i) {
    // parents may be shorter than jobs; a job without an entry goes directly under root.
    const std::filesystem::path parent = root / (i < parents.size() ? parents[i] : std::filesystem::path());
    const std::string name = MovieFolderOf(jobs[i].path.filename()).filename().string();
    std::filesystem::path folder = parent / name;
    // insert reports false for a folder that is already taken, which makes the loop try the next
    // number. The normal form is compared, so a/./x and a/x count as the same folder.
    for (unsigned n = 2; !taken.insert(folder.lexically_normal().string()).second; ++n) {
      folder = parent / (name + "-" + std::to_string(n));
    }
    jobs[i].folder = folder;
  }
}

unsigned DefaultJobs() {
  // hardware_concurrency may return 0 when the number is not known.
  return std::max(1u, std::thread::hardware_concurrency());
}

namespace {

// The movies' work on threads: a queue of shares, the shares a split adds going first, and each movie's
// result gathered under one lock.
class InProcessRun {
 public:
  // Keeps references to the jobs, the request and the console, which must outlive the run. At
  // least one thread is kept, or no worker would ever complete a movie and Run would wait for
  // good.
  InProcessRun(const std::vector<MovieJob>& jobs, const JobRequest& request, unsigned threads,
               Console& console)
      : jobs_(jobs),
        request_(request),
        threads_(std::max(1u, threads)),
        console_(console),
        results_(jobs.size()),
        complete_(jobs.size(), false),
        stepsDone_(jobs.size(), 0),
        stepsTotal_(jobs.size(), 0) {
    // Each movie starts as its share 0 with an open count; the other shares join the queue through
    // Split.
    for (size_t i = 0; i < jobs.size(); ++i) queue_.push_back(Task{i, 0, 0});
  }

  // Starts the workers and hands over the results on the calling thread, in job order: a movie
  // that is complete early waits for those before it. done is called without the lock, so the
  // workers go on meanwhile.
  void Run(const std::function<void(size_t, MovieResult&)>& done) {
    std::vector<std::thread> workers;
    for (unsigned i = 0; i < threads_; ++i) workers.emplace_back([this] { Work(); });
    ProgressMeter meter(console_, Label(), jobs_.size() == 1 ? "items" : "movies");
    size_t next = 0;
    while (next < jobs_.size()) {
      std::unique_lock<std::mutex> lock(mutex_);
      // Wakes at least every 100 ms even if no movie completes, so that the progress line can be
      // redrawn.
      movieDone_.wait_for(lock, std::chrono::milliseconds(100), [&] { return complete_[next]; });
      if (!complete_[next]) {
        // While the one movie loads, its load shows its own progress.
        if (jobs_.size() == 1 && stepsTotal_[0] > 0) {
          // The total grows as the shares start, because each one adds its own steps with its
          // first Progress call.
          meter.SetTotal(stepsTotal_[0]);
          meter.Update(stepsDone_[0]);
        } else if (jobs_.size() > 1) {
          meter.SetTotal(jobs_.size());
          meter.Update(moviesDone_);
        }
        continue;
      }
      // All shares of this movie have finished, so nothing writes to its result any more and it
      // can be moved out.
      MovieResult result = std::move(results_[next]);
      lock.unlock();
      // Shares deliver their files interleaved. Sorting by step restores the plan's order, and the
      // stable sort keeps the files of one step in the order they were written.
      std::stable_sort(result.files.begin(), result.files.end(),
                       [](const FileRecord& a, const FileRecord& b) { return a.step < b.step; });
      meter.Finish();
      done(next, result);
      ++next;
    }
    // The workers leave by themselves once the queue is empty and no share is running.
    for (std::thread& worker : workers) worker.join();
  }

 private:
  // shares is 0 for a movie's first task and the settled count for those that Split adds.
  struct Task {
    size_t movie;
    uint32_t share;
    uint32_t shares;
  };

  // Carries one share's reports into its movie's result. Each method takes the run's mutex, so
  // none may be called by a thread that already holds it.
  class Sink final : public JobSink {
   public:
    Sink(InProcessRun& run, size_t movie) : run_(run), movie_(movie) {}
    void Split(uint32_t shares) override {
      const std::lock_guard<std::mutex> lock(run_.mutex_);
      run_.results_[movie_].shares = shares;
      // Share 0 is already running, so only the others are queued. Pushing them to the front in
      // reverse leaves them in order: for 3 shares, 2 goes in and then 1, ahead of movies not yet
      // started.
      for (uint32_t s = shares; s-- > 1;) run_.queue_.push_front(Task{movie_, s, shares});
      run_.workAvailable_.notify_all();
    }
    void Movie(MovieRecord record) override {
      const std::lock_guard<std::mutex> lock(run_.mutex_);
      run_.results_[movie_].movie = std::move(record);
    }
    void File(FileRecord record) override {
      const std::lock_guard<std::mutex> lock(run_.mutex_);
      run_.results_[movie_].files.push_back(std::move(record));
    }
    void Note(std::string text) override {
      const std::lock_guard<std::mutex> lock(run_.mutex_);
      run_.results_[movie_].notes.push_back(std::move(text));
    }
    void Failure(std::string text) override {
      const std::lock_guard<std::mutex> lock(run_.mutex_);
      std::vector<std::string>& failures = run_.results_[movie_].failures;
      // Only the full disk's sentence is kept once a movie; other failures are kept even if their
      // text repeats.
      if (text == kFullDisk && std::find(failures.begin(), failures.end(), text) != failures.end()) return;
      failures.push_back(std::move(text));
    }
    void Progress(uint64_t done, uint64_t total) override {
      const std::lock_guard<std::mutex> lock(run_.mutex_);
      // The share reports its own running figures, so only the difference is added to the movie's
      // sums: going from 4 to 5 adds 1, and an unchanged total adds 0.
      run_.stepsDone_[movie_] += done - done_;
      run_.stepsTotal_[movie_] += total - total_;
      done_ = done;
      total_ = total;
    }

   private:
    InProcessRun& run_;
    size_t movie_;
    uint64_t done_ = 0;
    uint64_t total_ = 0;
  };

  std::string Label() const {
    const char* verb = request_.command == JobRequest::kExport   ? "export"
                       : request_.command == JobRequest::kRender ? "render"
                                                                 : "info";
    return jobs_.size() == 1 ? std::string(verb) + " " + jobs_[0].path.filename().string() : verb;
  }

  // A worker's loop: take a task, run it without the lock, then count it as finished.
  void Work() {
    for (;;) {
      Task task{};
      {
        std::unique_lock<std::mutex> lock(mutex_);
        // An empty queue alone does not end the work, as a running share 0 may still split. A
        // worker leaves only when nothing is queued and nothing runs.
        workAvailable_.wait(lock, [&] { return !queue_.empty() || running_ == 0; });
        if (queue_.empty()) {
          workAvailable_.notify_all();
          return;
        }
        task = queue_.front();
        queue_.pop_front();
        // Counted under the same lock as the pop. In between, another worker could see an empty
        // queue with nothing running and leave too early.
        ++running_;
      }
      Sink sink(*this, task.movie);
      // The number of threads is also the most shares a movie may have. The console is passed only
      // for a single movie, whose load then shows its own progress.
      RunJobShare(jobs_[task.movie], request_, task.share, task.shares, threads_, sink,
                  jobs_.size() == 1 ? &console_ : nullptr);
      const std::lock_guard<std::mutex> lock(mutex_);
      --running_;
      MovieResult& result = results_[task.movie];
      // shares was set by Split during share 0, which comes before any other share of the movie is
      // queued.
      if (++result.sharesDone == result.shares) {
        complete_[task.movie] = true;
        ++moviesDone_;
        movieDone_.notify_all();
      }
      // Sleeping workers must look again even if nothing was queued, because running_ may have
      // just reached 0.
      workAvailable_.notify_all();
    }
  }

  const std::vector<MovieJob>& jobs_;
  const JobRequest& request_;
  unsigned threads_;
  Console& console_;
  std::mutex mutex_;
  std::condition_variable workAvailable_;
  std::condition_variable movieDone_;
  std::deque<Task> queue_;
  // Tasks taken from the queue and not yet finished.
  size_t running_ = 0;
  size_t moviesDone_ = 0;
  std::vector<MovieResult> results_;
  // vector<bool> packs neighbouring flags into one word, so even flags of different movies may be
  // touched only under mutex_.
  std::vector<bool> complete_;
  // Sums over the shares of each movie, kept up by Sink::Progress.
  std::vector<uint64_t> stepsDone_;
  std::vector<uint64_t> stepsTotal_;
};

}  // namespace

// Returns only after done has been called for each job and the threads have ended.
void RunJobsInProcess(const std::vector<MovieJob>& jobs, const JobRequest& request, unsigned threads,
                      Console& console, const std::function<void(size_t, MovieResult&)>& done) {
  InProcessRun run(jobs, request, threads, console);
  run.Run(done);
}

}  // namespace korvan::cli
