/*
 * Turns a command line into work on Flash movies. RunCli finds the command's row in a static
 * table, parses the rest of the line against that row's options and calls its function with a
 * Context. Arguments are checked and converted before a movie is loaded, so a usage error
 * (kExitUsage) costs no load, while what goes wrong afterwards gives kExitFailure. Info, export
 * and scripts pass their movies to RunJobsInProcess and print from its callback; dump, describe,
 * render and save load one SwfDocument themselves; batch fills a BatchRequest for RunBatch.
 * Results leave through Console::Out, errors and notes through Error and Note.
 */
#include "cli/Commands.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>

#include "cli/Arguments.h"
#include "cli/Batch.h"
#include "cli/Jobs.h"
#include "cli/MovieFacts.h"
#include "cli/MovieLoad.h"
#include "core/Json.h"
#include "core/OutputLimits.h"
#include "core/SafeFile.h"
#include "core/TextLog.h"
#include "export/CharacterNames.h"
#include "export/ExportNaming.h"
#include "export/LibraryVersions.h"
#include "export/ResourceDetails.h"
#include "export/SswfExport.h"
#include "export/SvgRaster.h"
#include "svg/FrameSvg.h"
#include "swf/DisplayListTags.h"
#include "swf/SwfDocument.h"
#include "swf/TagDump.h"
#include "swf/TagInfo.h"

namespace korvan::cli {
namespace {

// What a command function gets beside its parsed arguments. The console and the environment are
// held by reference and the command's name is a view into the static table, so a Context is meant
// to live no longer than the RunCli call that builds it.
struct Context {
  Console& console;
  const CliEnvironment& environment;
  std::string_view command;
  std::vector<std::string> args;  // the command's own arguments, after its name

  // Prints and hands back the status in one step, so a command can return the call itself, and a
  // reading helper can store it in its status parameter and report failure to its caller.
  int UsageError(const std::string& text) const {
    console.Error("korvan-cli " + std::string(command) + ": " + text);
    return kExitUsage;
  }
  // A failure that is not the command line's fault: exit status 1.
  int Fail(const std::string& text) const {
    // Printed as given: unlike UsageError, no command name is put in front, so the text has to
    // make sense alone.
    console.Error(text);
    return kExitFailure;
  }
};

// One row of the command table. RunCli adds kCommonOptions to the options and kCommonHelp to the
// help, so a row holds just what is particular to its command.
struct CommandForm {
  std::string_view name;
  std::string_view summary;
  std::string_view help;  // the whole of `korvan-cli NAME --help`
  std::vector<OptionForm> options;
  // Called once the arguments have parsed; what it returns becomes the result of RunCli, so it
  // must be one of the exit statuses.
  int (*run)(const ParsedArguments& parsed, Context& context);
};

// The options every command takes.
const OptionForm kCommonOptions[] = {
    {"--help", 'h', "", ""},
    {"--quiet", 'q', "", ""},
    {"--logs", 0, "", ""},
};

// Plain text, not built from kCommonOptions: an option added to that table has to be written in
// here by hand as well.
constexpr std::string_view kCommonHelp =
    "Options of every command:\n"
    "  -h, --help            print this usage\n"
    "  -q, --quiet           leave out notes and the progress line (errors are still printed)\n"
    "  --logs                also write the movie's parse log (info.txt) and actions log (actions.txt)\n"
    "  --                    end the options: what follows is a movie even when it starts with '-'\n";

// A word's position is its kind's number, because ReadExportChoice casts the index it finds:
// "shape" is 0 and "sprite" is 7. The word "all" has to stay last, where its index equals
// kResourceKindCount, which is how it is told from a real kind.
constexpr std::string_view kKindWords[] = {"shape",  "image",  "morph", "font",  "text",   "sound",
                                           "button", "sprite", "video", "frame", "script", "all"};

// ---- reading values ----

std::optional<uint16_t> ReadId(const Context& context, const std::string& option, const std::string& text,
                               int& status) {
  // An empty result means the error is already printed and status holds what the command must
  // return; on success status is left alone. Zero is refused, which lets the callers use 0 for "no
  // sprite given". The substr(2) in the message drops the dashes, so "--id" reads as "bad id".
  const std::optional<uint64_t> id = ParseWholeNumber(text, 1, 65535);
  if (!id) {
    status =
        context.UsageError("bad " + option.substr(2) + " '" + text + "': use a character id from 1 to 65535");
    return std::nullopt;
  }
  // The range checked above fits 16 bits, so the cast loses nothing.
  return static_cast<uint16_t>(*id);
}

std::optional<uint32_t> ReadFrame(const Context& context, const std::string& option, const std::string& text,
                                  int& status) {
  // Frames count from 1 on the command line, so 0 is an error here and does not stand for the
  // first frame. Failure is reported as in ReadId: an empty result, with status set.
  const std::optional<uint64_t> n = ParseWholeNumber(text, 1, 65535);
  if (!n) {
    status =
        context.UsageError("bad " + option.substr(2) + " '" + text + "': use a frame number from 1 to 65535");
    return std::nullopt;
  }
  return static_cast<uint32_t>(*n);
}

// One of a list of words; the error names the option, the value and the words it takes.
bool ReadChoice(const Context& context, const ParsedArguments& parsed, std::string_view option,
                std::span<const std::string_view> words, std::span<const uint8_t> values, uint8_t& out,
                int& status) {
  // The two spans run in parallel: words[i] is what the user types and values[i] what is stored,
  // so they must be equally long and in the same order. For example "--text txt" is found at index
  // 1 of kText, and kTextValues[1] stores 1.
  const std::optional<std::string> value = parsed.Last(option);
  // An option that was not given counts as success and leaves out untouched, so the default
  // already in the options stays in force.
  if (!value) return true;
  const std::optional<size_t> chosen = ChooseWord(*value, words);
  if (!chosen) {
    status = context.UsageError("unknown " + std::string(option.substr(2)) + " type '" + *value + "': use " +
                                ListOfWords(words));
    return false;
  }
  out = values[*chosen];
  return true;
}

// --kind, --all, --id, --sprite, --frame-movie, the formats and --names, as export and batch take them.
bool ReadExportChoice(const Context& context, const ParsedArguments& parsed, ExportChoice& choice,
                      int& status) {
  ExportOptions& o = choice.options;
  // Each word list is paired with its values by index, and the order of the words is the order an
  // error lists them in. The numbers are not in that order: "--image pcx" is the third word but
  // stores 1, while "bmp", the second, stores 0. Moving a word without its value would silently
  // select another format.
  static constexpr std::string_view kShape[] = {"svg", "swf"};
  static constexpr uint8_t kShapeValues[] = {1, 0};
  static constexpr std::string_view kText[] = {"svg", "txt", "swf"};
  static constexpr uint8_t kTextValues[] = {2, 1, 0};
  static constexpr std::string_view kImage[] = {"png", "bmp", "pcx"};
  static constexpr uint8_t kImageValues[] = {2, 0, 1};
  static constexpr std::string_view kSound[] = {"wav", "stored"};
  static constexpr uint8_t kSoundValues[] = {1, 0};
  static constexpr std::string_view kEncoding[] = {"utf8", "utf16"};
  static constexpr uint8_t kEncodingValues[] = {1, 0};
  static constexpr std::string_view kScript[] = {"structured", "stored", "pcode"};
  static constexpr uint8_t kScriptValues[] = {1, 0, 2};
  // The chain stops at the first bad value, so one error is printed and status belongs to that
  // error.
  if (!ReadChoice(context, parsed, "--shape", kShape, kShapeValues, o.shapes, status) ||
      !ReadChoice(context, parsed, "--morph", kShape, kShapeValues, o.morphs, status) ||
      !ReadChoice(context, parsed, "--text", kText, kTextValues, o.texts, status) ||
      !ReadChoice(context, parsed, "--frame", kShape, kShapeValues, o.frames, status) ||
      !ReadChoice(context, parsed, "--image", kImage, kImageValues, o.images, status) ||
      !ReadChoice(context, parsed, "--sound", kSound, kSoundValues, o.sounds, status) ||
      !ReadChoice(context, parsed, "--encoding", kEncoding, kEncodingValues, o.textEncoding, status) ||
      !ReadChoice(context, parsed, "--script", kScript, kScriptValues, o.scripts, status)) {
    return false;
  }
  bool all = parsed.Has("--all");
  for (const std::string& list : parsed.Values("--kind")) {
    size_t at = 0;
    // Splits the list at its commas: "shape,font" gives "shape" from 0 to 5, then "font" from 6 to
    // the end, and at becomes 11, past the size of 10. The <= matters for an empty list or a
    // trailing comma: "shape," takes one more pass at 6, so the empty last word is looked up like
    // the others and not dropped unseen.
    while (at <= list.size()) {
      const size_t comma = std::min(list.find(',', at), list.size());
      const std::string word = list.substr(at, comma - at);
      at = comma + 1;
      const std::optional<size_t> kind = ChooseWord(word, kKindWords);
      if (!kind) {
        status = context.UsageError("unknown kind '" + word + "': use " + ListOfWords(kKindWords));
        return false;
      }
      // The word "all" just raises the flag, since later words must still be checked. A kind named
      // twice keeps its first place, so "font,shape,font" gives font, then shape, and the order of
      // the walks follows the user's order.
      if (*kind == kResourceKindCount) {
        all = true;
      } else if (std::find(choice.kinds.begin(), choice.kinds.end(), static_cast<int>(*kind)) ==
                 choice.kinds.end()) {
        choice.kinds.push_back(static_cast<int>(*kind));
      }
    }
  }
  // Replaces whatever was listed with every kind in numeric order, so "--kind font,all" neither
  // puts fonts first nor walks them twice.
  if (all) {
    choice.kinds.clear();
    for (int kind = 0; kind < kResourceKindCount; ++kind) choice.kinds.push_back(kind);
  }
  if (const std::optional<std::string> id = parsed.Last("--id")) {
    choice.id = ReadId(context, "--id", *id, status);
    if (!choice.id) return false;
  }
  // frameMovieSprite keeps 0 when the option is absent. ReadId never yields 0, which is why the
  // check further down can test the number itself to learn whether a sprite was named.
  if (const std::optional<std::string> sprite = parsed.Last("--sprite")) {
    const std::optional<uint16_t> spriteId = ReadId(context, "--sprite", *sprite, status);
    if (!spriteId) return false;
    choice.frameMovieSprite = *spriteId;
  }
  if (const std::optional<std::string> n = parsed.Last("--frame-movie")) {
    choice.frameMovie = ReadFrame(context, "--frame-movie", *n, status);
    if (!choice.frameMovie) return false;
  }
  const bool kinds = parsed.Has("--kind") || parsed.Has("--all");
  // A sprite alone selects nothing here: it only says whose frame --frame-movie counts in, and
  // without that frame number the request would be incomplete.
  if (choice.frameMovieSprite != 0 && !choice.frameMovie) {
    status = context.UsageError("--sprite goes with --frame-movie N: the sprite whose frame N is exported");
    return false;
  }
  // An id, a set of kinds and a single frame are three different selections, and no two may be
  // combined: "--id 5 --frame-movie 2" stops here, "--id 5 --all" at the next check. Both look at
  // the options given on the line, so kinds that a command sets afterwards, as RunScripts does, do
  // not trip them.
  if (choice.frameMovie && (choice.id || kinds)) {
    status = context.UsageError("--frame-movie goes with neither --id, --kind nor --all");
    return false;
  }
  if (choice.id && kinds) {
    status = context.UsageError("--id goes with neither --kind nor --all");
    return false;
  }
  choice.names = parsed.Has("--names");
  return true;
}

// An absent option is no error but gives DefaultJobs(). As with ReadId, an empty result means the
// usage error is printed and status is set, so callers return status at once.
std::optional<unsigned> ReadJobs(const Context& context, const ParsedArguments& parsed, int& status) {
  const std::optional<std::string> value = parsed.Last("--jobs");
  if (!value) return DefaultJobs();
  const std::optional<uint64_t> jobs = ParseWholeNumber(*value, 1, 1024);
  if (!jobs) {
    status = context.UsageError("bad number of jobs '" + *value + "': use a number from 1 to 1024");
    return std::nullopt;
  }
  return static_cast<unsigned>(*jobs);
}

// ---- printing what a movie's work gave ----

// What `export` prints of a movie: its load's errors and notes, the files written on stdout, what was
// passed over and what failed on stderr. False when anything failed.
bool PrintExport(Console& console, const MovieResult& result, bool json) {
  // The load decides the starting value, and failures are added at the end. Passed-over resources
  // are notes and do not make the result false, so a movie that had nothing to export still counts
  // as done.
  bool ok = result.movie.loaded;
  if (!result.movie.loaded) console.Error(result.movie.error);
  for (const std::string& note : result.movie.notes) console.Note(note);
  // Comes before the return for a movie that did not load, so that the manifest has a line for
  // that movie too. The movie's line leads its files' lines, and all are sent in one call, which
  // keeps one movie's lines together.
  if (json) {
    std::string lines = result.movie.json + "\n";
    for (const FileRecord& file : result.files) lines += file.json + "\n";
    console.Out(lines);
  }
  if (!result.movie.loaded) return false;
  if (!json) {
    std::string paths;
    for (const FileRecord& file : result.files) {
      // Only files with status 'w' were written; the list holds the others too, and printing their
      // paths would name files that this run did not produce.
      if (file.status == 'w') paths += file.path + "\n";
    }
    console.Out(paths);
  }
  for (const std::string& note : SummarizedNotes(result.notes)) console.Note("skipped: " + note);
  for (const std::string& failure : result.failures) console.Error(failure);
  // The closing note is for a movie that loaded but gave neither a file nor a failure. With a
  // failure present the errors already explain the missing files.
  const bool anyWritten = std::any_of(result.files.begin(), result.files.end(),
                                      [](const FileRecord& file) { return file.status == 'w'; });
  if (!anyWritten && result.failures.empty()) console.Note("No file was written.");
  return ok && result.failures.empty();
}

// The jobs keep the order of the movies on the command line, which RunInfo depends on when it
// looks a result's job up by index. Without --output no folder is assigned here, and an empty
// folder stands for the one beside the movie.
std::vector<MovieJob> JobsOf(const ParsedArguments& parsed) {
  std::vector<MovieJob> jobs;
  for (const std::string& movie : parsed.positionals) jobs.push_back(MovieJob{movie, movie, {}});
  if (const std::optional<std::string> out = parsed.Last("--output")) AssignFolders(jobs, {}, *out);
  return jobs;
}

// ---- commands ----

int RunInfo(const ParsedArguments& parsed, Context& context) {
  if (parsed.positionals.empty()) return context.UsageError("name a movie: korvan-cli info MOVIE...");
  const bool json = parsed.Has("--json");
  JobRequest request;
  request.command = JobRequest::kInfo;
  // Text output always asks for the logs; with --json they are written only when --logs is there
  // too.
  request.logs = !json || parsed.Has("--logs");
  request.actionsStyle = parsed.Has("--structured") ? ScriptStyle::kStructured : ScriptStyle::kAsStored;
  request.manifest = json;
  const std::vector<MovieJob> jobs = JobsOf(parsed);
  // A plain bool that the callback below changes, which requires that RunJobsInProcess does not
  // run the callback on two threads at once. Locking is needed here if that ever changes.
  bool ok = true;
  // jobs is a named variable, not a temporary, because the callback needs it as well: i is the
  // movie's place in it. A movie that does not load ends its own callback and clears ok, and the
  // others are still reported.
  RunJobsInProcess(jobs, request, DefaultJobs(), context.console, [&](size_t i, MovieResult& result) {
    const MovieRecord& movie = result.movie;
    if (!movie.loaded) {
      context.console.Error(movie.error);
      ok = false;
      if (json) context.console.Out(movie.json + "\n");
      return;
    }
    for (const std::string& note : movie.notes) context.console.Note(note);
    if (json) {
      context.console.Out(movie.json + "\n");
      return;
    }
    // The blank line goes before each movie but the first on the command line, so the output of a
    // single movie starts with its text.
    std::string text = (i > 0 ? "\n" : "") + movie.infoText;
    // Writing the logs is what info is for: logs that are not there whole fail it.
    if (movie.logsWhole) {
      // Works out where the logs went for the message: the folder assigned from --output when
      // there is one, otherwise the movie's own folder.
      const std::filesystem::path folder =
          jobs[i].folder.empty() ? MovieFolderOf(jobs[i].path) : jobs[i].folder;
      text += "Logs: " + folder.string() + "\n";
    } else {
      ok = false;
    }
    context.console.Out(text);
  });
  return ok ? kExitOk : kExitFailure;
}

// Loads the one movie a reading command names.
bool LoadForReading(const ParsedArguments& parsed, Context& context, SwfDocument& doc) {
  // Reads positionals[0] without a check, so a caller must have verified the number of arguments
  // first, as dump, describe, render and save do. When it returns false the error is already
  // printed, and the caller has only to return kExitFailure.
  LoadChoice choice;
  choice.logs = parsed.Has("--logs");
  const LoadOutcome outcome = LoadMovie(doc, parsed.positionals[0], choice, &context.console);
  if (!outcome.loaded) {
    context.console.Error(outcome.error);
    return false;
  }
  for (const std::string& note : outcome.notes) context.console.Note(note);
  return true;
}

int RunDump(const ParsedArguments& parsed, Context& context) {
  if (parsed.positionals.size() != 1) return context.UsageError("name one movie: korvan-cli dump MOVIE");
  SwfDocument doc;
  if (!LoadForReading(parsed, context, doc)) return kExitFailure;
  context.console.Out(DumpDocument(doc));
  return kExitOk;
}

// Finds one tag in either of two ways, by a position in a tag list or by the id of the character
// it defines, then prints the same facts as text or JSON. Whether id is set tells the two apart
// all the way down.
int RunDescribe(const ParsedArguments& parsed, Context& context) {
  const std::optional<std::string> idText = parsed.Last("--id");
  // With --id the tag is named by the option, so the movie is the one positional: "describe a.swf
  // --id 7". Without it the position is a second one: "describe a.swf 3".
  const size_t wanted = idText ? 1 : 2;
  if (parsed.positionals.size() != wanted) {
    return context.UsageError(
        "name a movie and a tag: korvan-cli describe MOVIE INDEX [--list SPRITE] | --id ID");
  }
  int status = kExitOk;
  std::optional<uint16_t> id;
  if (idText) {
    id = ReadId(context, "--id", *idText, status);
    if (!id) return status;
    if (parsed.Has("--list")) return context.UsageError("--list goes with an INDEX, not with --id");
  }
  // 0 is the movie's own list, as no sprite can have that id. It is also what remains with --id,
  // since --list was refused above in that case.
  uint32_t list = 0;
  if (const std::optional<std::string> sprite = parsed.Last("--list")) {
    const std::optional<uint64_t> value = ParseWholeNumber(*sprite, 0, 65535);
    if (!value) return context.UsageError("bad list '" + *sprite + "': use 0 (the movie) or a sprite's id");
    list = static_cast<uint32_t>(*value);
  }
  uint64_t index = 0;
  if (!id) {
    // The upper limit keeps the later cast of index to 32 bits exact. Whether the position exists
    // can be told only after the load, so that check comes further down.
    const std::optional<uint64_t> value = ParseWholeNumber(parsed.positionals[1], 0, 0xFFFFFFFFu);
    if (!value) {
      return context.UsageError("bad tag position '" + parsed.positionals[1] + "': use a number from 0 on");
    }
    index = *value;
  }
  SwfDocument doc;
  if (!LoadForReading(parsed, context, doc)) return kExitFailure;
  // After the null check that follows, either id is set and tags is null, or tags points to a real
  // list. The lines below choose by id and may dereference tags only in the second case.
  const TagList* tags = id ? nullptr : doc.TagListOf(static_cast<uint16_t>(list));
  if (!id && tags == nullptr) {
    return context.Fail("no sprite has the id " + std::to_string(list) +
                        ": the list is 0 (the movie) or a sprite's id");
  }
  if (!id && index >= tags->size()) {
    return context.Fail(
        "no tag at position " + std::to_string(index) + ": " +
        (list == 0 ? std::string("the movie's list") : "the list of sprite " + std::to_string(list)) +
        " holds " + Grouped(tags->size()) + " tags (0 to " + std::to_string(tags->size() - 1) + ")");
  }
  // A borrowed pointer: the document owns its tags, so tag is good only while doc lives and its
  // lists stay unchanged.
  const Tag* tag = id ? doc.dictionary[*id] : (*tags)[index].get();
  if (tag == nullptr) {
    // Counts the dictionary's filled places so that the error can say how many characters there
    // are. The loop starts at 1 because 0 is no character id, and i is wider than an id so that it
    // can pass the highest one and end.
    uint64_t characters = 0;
    for (uint32_t i = 1; i < kDictionarySize; ++i)
      characters += doc.dictionary[static_cast<uint16_t>(i)] != nullptr;
    return context.Fail("no character has the id " + std::to_string(*id) + ": the movie defines " +
                        Grouped(characters) + (characters == 1 ? " character" : " characters"));
  }
  TagInfo info;
  // The second argument says how to read the third: kByCharacterId makes it a character id, any
  // list number makes it a position in that list. Both were checked above. info is filled in, and
  // the id the tag refers to is returned.
  const uint16_t refersTo = DescribeTag(doc, id ? kByCharacterId : static_cast<int32_t>(list),
                                        id ? *id : static_cast<uint32_t>(index), info);
  const CharacterNames names(doc);
  // The Tag Info area shows a character's details after its description, and a tag of a frame's list its
  // place in the file.
  const std::string details = id ? ResourceDetails(doc, *tag, &names) : TagDetails(doc, *tag);
  if (parsed.Has("--json")) {
    JsonWriter json;
    json.BeginObject()
        .Field("name", info.name)
        .UIntField("code", info.code)
        .UIntField("characterId", info.characterId)
        .UIntField("frame", info.frameNumber)
        .Field("label", info.frameLabel)
        .UIntField("refersTo", refersTo)
        .UIntField("offset", tag->fileOffset)
        .UIntField("length", tag->length);
    AppendNames(json, names.Of(CharacterIdOf(*tag)));
    json.Field("text", info.text);
    json.Key("details").BeginObject();
    // The details exist as text first and are split into labels and values here, so the JSON
    // object and the plain output carry the same details and a new detail needs adding in one
    // place.
    for (const auto& [label, value] : DetailFields(details)) json.Field(label, value);
    json.EndObject().EndObject();
    context.console.Out(json.Text() + "\n");
    return kExitOk;
  }
  std::string text = "Name: " + info.name + "\nCode: " + std::to_string(info.code) +
                     "\nCharacter ID: " + std::to_string(info.characterId) +
                     "\nFrame: " + std::to_string(info.frameNumber) + "\nLabel: " + info.frameLabel +
                     "\nRefers to: " + std::to_string(refersTo) + "\nText:\n" + info.text;
  // The description may or may not end its last line. Ending it here makes the "\n" added next a
  // blank line before the details in both cases.
  if (!text.empty() && text.back() != '\n') text += '\n';
  text += "\n" + details;
  context.console.Out(text);
  return kExitOk;
}

// The shared part of export and scripts, which differ only in how they fill choice.
// context.command holds the name that was typed, so the usage error names the right one. The
// choice is taken by value and moved on into the request.
int RunExportLike(const ParsedArguments& parsed, Context& context, ExportChoice choice) {
  if (parsed.positionals.empty()) {
    return context.UsageError("name a movie: korvan-cli " + std::string(context.command) + " MOVIE...");
  }
  int status = kExitOk;
  const std::optional<unsigned> jobs = ReadJobs(context, parsed, status);
  if (!jobs) return status;
  JobRequest request;
  request.command = JobRequest::kExport;
  request.exportChoice = std::move(choice);
  request.logs = parsed.Has("--logs");
  const bool json = parsed.Has("--json");
  request.manifest = json;
  bool ok = true;
  RunJobsInProcess(JobsOf(parsed), request, *jobs, context.console, [&](size_t, MovieResult& result) {
    // PrintExport has to stand on the left of the &&. The other way round, the first movie that
    // failed would make ok false and the output of all the movies after it would be skipped.
    ok = PrintExport(context.console, result, json) && ok;
  });
  return ok ? kExitOk : kExitFailure;
}

int RunExport(const ParsedArguments& parsed, Context& context) {
  ExportChoice choice;
  int status = kExitOk;
  if (!ReadExportChoice(context, parsed, choice, status)) return status;
  return RunExportLike(parsed, context, std::move(choice));
}

int RunScripts(const ParsedArguments& parsed, Context& context) {
  ExportChoice choice;
  int status = kExitOk;
  if (!ReadExportChoice(context, parsed, choice, status)) return status;
  // Set after ReadExportChoice, so it replaces anything --kind or --all put there; scripts takes
  // those options because its row is built from the export options.
  choice.kinds = {kScriptKind};
  // --structured is what earlier versions asked for the structured style with; it is the default now.
  if (parsed.Has("--structured")) choice.options.scripts = 1;
  // The numbers are those of kScriptValues: 1 is structured and 2 is pcode. Both shorthands are
  // applied after --script was read and so override it, and --pcode, coming last, wins over
  // --structured as well.
  if (parsed.Has("--pcode")) choice.options.scripts = 2;
  return RunExportLike(parsed, context, std::move(choice));
}

// Returns the extension with its dot, so "OUT.PNG" gives ".png", and an empty string when there is
// none. A name that is nothing but ".svg" also has no extension to std::filesystem, so render
// refuses it as an output.
std::string LowerExtension(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  // tolower is undefined for negative values other than EOF, and char may be signed, so each byte
  // is widened through unsigned char first.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

// Draws to an SVG text first in every case; a PNG is then made from that text. The steps depend on
// their order: arguments, load, existence of the character and frame, scale, drawing, and the
// output file last, so that a request that fails earlier leaves the output path alone.
int RunRender(const ParsedArguments& parsed, Context& context) {
  if (parsed.positionals.size() != 2) {
    return context.UsageError("name a movie and the output: korvan-cli render MOVIE OUT.svg|OUT.png");
  }
  const std::filesystem::path out = parsed.positionals[1];
  const std::string extension = LowerExtension(out);
  if (extension != ".svg" && extension != ".png") {
    return context.UsageError("cannot tell the format of '" + out.string() +
                              "': name the output .svg (an SVG document) or .png (a PNG picture)");
  }
  const bool png = extension == ".png";
  int status = kExitOk;
  // Without options this is frame 1 of the movie at its own size: n counts from 1, and sprite 0
  // below stands for the movie's timeline.
  uint32_t n = 1;
  if (const std::optional<std::string> frame = parsed.Last("--frame")) {
    const std::optional<uint32_t> value = ReadFrame(context, "--frame", *frame, status);
    if (!value) return status;
    n = *value;
  }
  uint16_t sprite = 0;
  std::optional<uint16_t> id;
  if (const std::optional<std::string> text = parsed.Last("--sprite")) {
    const std::optional<uint16_t> value = ReadId(context, "--sprite", *text, status);
    if (!value) return status;
    sprite = *value;
  }
  if (const std::optional<std::string> text = parsed.Last("--id")) {
    id = ReadId(context, "--id", *text, status);
    if (!id) return status;
  }
  // Both options may name a sprite, but they frame the picture differently: --sprite draws on the
  // movie's stage, --id uses the character's bounds.
  if (sprite != 0 && id)
    return context.UsageError("--sprite and --id draw different things: give one of them");
  double scale = 1.0;
  if (const std::optional<std::string> text = parsed.Last("--scale")) {
    const std::optional<double> value = ParseDecimal(*text, 0.01, 100);
    if (!value) return context.UsageError("bad scale '" + *text + "': use a number from 0.01 to 100");
    scale = *value;
  }
  SwfDocument doc;
  if (!LoadForReading(parsed, context, doc)) return kExitFailure;
  // A frame that does not exist is an error, not the last frame drawn in its place.
  const uint16_t timeline = id ? *id : sprite;
  // timeline is 0 when neither option was given, and 0 is not looked up because it names no
  // character. Once the two checks below have passed, character is non-null whenever --id or
  // --sprite was used, and the rest of the function relies on that.
  const Tag* character = timeline != 0 ? doc.dictionary[timeline] : nullptr;
  if (id && character == nullptr) {
    uint64_t characters = 0;
    for (uint32_t i = 1; i < kDictionarySize; ++i)
      characters += doc.dictionary[static_cast<uint16_t>(i)] != nullptr;
    return context.Fail("no character has the id " + std::to_string(*id) + ": the movie defines " +
                        Grouped(characters) + (characters == 1 ? " character" : " characters"));
  }
  // The id must belong to a DefineSprite tag: a shape with the number given is refused here too.
  // The count in the error therefore covers sprites, not all characters.
  if (sprite != 0 && (character == nullptr || character->code != kDEFINESPRITE)) {
    uint64_t sprites = 0;
    for (uint32_t i = 1; i < kDictionarySize; ++i) {
      const Tag* tag = doc.dictionary[static_cast<uint16_t>(i)];
      sprites += tag != nullptr && tag->code == kDEFINESPRITE;
    }
    return context.Fail("no sprite has the id " + std::to_string(sprite) + ": the movie has " +
                        Grouped(sprites) + (sprites == 1 ? " sprite" : " sprites"));
  }
  // True for the movie, for --sprite, which was just checked, and for --id when that character is
  // itself a sprite. Any other character has no frame list to check n against.
  const bool hasFrames = !id || character->code == kDEFINESPRITE;
  if (hasFrames) {
    // A list without a SHOWFRAME shows its tags as one frame.
    const unsigned frames = std::max<unsigned>(doc.FrameCountOf(timeline), 1);
    if (n > frames) {
      return context.Fail("frame " + std::to_string(n) + " does not exist: " +
                          (timeline == 0 ? std::string("the movie") : "sprite " + std::to_string(timeline)) +
                          " has " + Grouped(frames) + (frames == 1 ? " frame" : " frames"));
    }
  } else if (parsed.Has("--frame") && n != 1) {
    // n is 1 both when --frame is absent and when it asks for frame 1, and either simply draws the
    // character; only a higher number is refused.
    return context.Fail("character " + std::to_string(*id) + " is no sprite: it has no frame " +
                        std::to_string(n));
  }
  // A picture is drawn no larger than a picture may be: the drawing is made for the size it is drawn at.
  if (png) {
    // Starts with the stage, which serves a frame of the movie and a frame of a sprite alike. For
    // --id the character's own bounds replace it, and when they are unknown the scale stays as
    // asked.
    std::optional<Rect> size = doc.frameRect;
    if (id) size = CharacterBounds(doc, *id, n);
    if (size) {
      // Bounds are in twips, 20 to a pixel, so a width of 11000 is 550 pixels; at scale 100 that
      // would be 55000 across, beyond the 16384 a side named below. The first operand is converted
      // before subtracting, so extreme bounds cannot overflow an integer.
      const double fitted = FittedPictureScale((static_cast<double>(size->xMax) - size->xMin) / 20,
                                               (static_cast<double>(size->yMax) - size->yMin) / 20, scale);
      if (fitted < scale) {
        context.console.Note("Note: drawn at scale " + std::to_string(fitted) + " instead of " +
                             std::to_string(scale) + ", within the ceiling of " +
                             std::to_string(CurrentOutputLimits().picturePixels) +
                             " pixels a picture and 16384 a side.");
        scale = fitted;
      }
    }
  }
  std::string svg;
  DrawingReport drawn;
  if (id) {
    // For a character that is a sprite n is the frame to draw; for other characters it is 1 by
    // now. The false result is a failure and no file is written, unlike a drawing that succeeds
    // but comes out empty, handled below.
    if (!WriteCharacterSvg(doc, *id, n, svg, scale, &drawn)) {
      return context.Fail("character " + std::to_string(*id) + " (" + TagName(character->code) +
                          ") draws nothing it could show");
    }
  } else {
    WriteFrameSvg(doc, sprite, n, svg, scale, &drawn);
  }
  for (const std::string& note : drawn.leftOut) context.console.Note("Note: " + note + ".");
  // An empty picture is only noted: the file is still written and the status stays 0. The three
  // texts follow what was asked for, a character, a sprite's frame or the movie's frame.
  if (drawn.empty) {
    if (id) {
      context.console.Note("Character " + std::to_string(*id) + " draws nothing: the picture is empty.");
    } else if (sprite != 0) {
      context.console.Note("Nothing is drawn in frame " + std::to_string(n) + " of sprite " +
                           std::to_string(sprite) + ": the picture is empty.");
    } else {
      context.console.Note("Nothing is drawn in frame " + std::to_string(n) +
                           ": the picture shows the stage alone.");
    }
  }
  std::string error;
  if (png) {
    std::string note;
    if (!RenderSvgToPng(svg, out, &error, &note))
      return context.Fail("Cannot draw " + out.string() + ": " + error);
    if (!note.empty()) context.console.Note("Note: " + note + ".");
  } else {
    TextLog file;
    if (!file.OpenFile(out, &error, OutputMode::kWholeThroughLink))
      return context.Fail("Cannot write " + error);
    file.Write(svg);
    // Write gives no result to check above, so this is where a failed write comes to light;
    // leaving the check out would report success for an incomplete file.
    if (!file.Close()) return context.Fail("Cannot write " + file.Error());
  }
  return kExitOk;
}

// Players read zlib bodies from version 6 on and LZMA bodies from version 13 on.
uint8_t FirstVersionReading(Compression compression) {
  // There is no default label, so a compiler that checks switches over enums can point here when a
  // new Compression value is added.
  switch (compression) {
    case Compression::kZlib:
      return 6;
    case Compression::kLzma:
      return 13;
    case Compression::kNone:
      break;
  }
  // An uncompressed body asks nothing of the version, so 1 keeps RunSave from printing its note
  // for movies of version 1 and up.
  return 1;
}

int RunSave(const ParsedArguments& parsed, Context& context) {
  if (parsed.positionals.size() != 2) {
    return context.UsageError("name a movie and the output: korvan-cli save MOVIE OUT.swf|OUT.sswf");
  }
  const std::filesystem::path out = parsed.positionals[1];
  // Only .sswf, in any case of letters, selects the script. Every other extension, or none, is
  // saved as a movie, so unlike render this command does not refuse an output it cannot tell the
  // format of.
  const bool sswf = LowerExtension(out) == ".sswf";
  Compression compression = Compression::kNone;
  if (const std::optional<std::string> value = parsed.Last("--compress")) {
    static constexpr std::string_view kWords[] = {"zlib", "lzma"};
    const std::optional<size_t> chosen = ChooseWord(*value, kWords);
    if (!chosen)
      return context.UsageError("unknown compression '" + *value + "': use " + ListOfWords(kWords));
    if (sswf) return context.UsageError("--compress is for movies: an SSWF script is text");
    // Relies on the order of kWords: index 0 is zlib, and the one other index is lzma. A third
    // word would need its own case here.
    compression = *chosen == 0 ? Compression::kZlib : Compression::kLzma;
  }
  // A movie is saved as it was read, every record that did not change as its bytes; --reencode writes every
  // record anew from its fields.
  const SaveEncoding encoding = parsed.Has("--reencode") ? SaveEncoding::kReencoded : SaveEncoding::kAsRead;
  SwfDocument doc;
  if (!LoadForReading(parsed, context, doc)) return kExitFailure;
  std::string error;
  if (sswf) {
    if (!WriteSswfFile(doc, out, &error)) return context.Fail("Cannot write the SSWF script: " + error);
    context.console.Out("Wrote the SSWF script of " + parsed.positionals[0] + " to " + out.string() + "\n");
    return kExitOk;
  }
  if (!doc.Save(out, &error, compression, encoding)) return context.Fail("Cannot save the movie: " + error);
  context.console.Out("Saved " + std::to_string(doc.tagCount()) + " tags to " + out.string() + " (" +
                      (compression == Compression::kNone ? "uncompressed" : CompressionName(compression)) +
                      ")\n");
  // The movie is saved as it is: its version is not raised to one that players read the compression in.
  if (doc.version < FirstVersionReading(compression)) {
    context.console.Note(std::string("Note: players read ") + CompressionName(compression) +
                         "-compressed movies from version " +
                         std::to_string(FirstVersionReading(compression)) + " on; this movie is version " +
                         std::to_string(doc.version) + ".");
  }
  return kExitOk;
}

int RunMakeSample(const ParsedArguments& parsed, Context& context) {
  if (parsed.positionals.size() != 1)
    return context.UsageError("name the movie to write: korvan-cli make-sample OUT.swf");
  // The host program supplies the function that builds the sample, and it may supply none; it has
  // to be tested before the call below.
  if (context.environment.sampleMovie == nullptr) return context.Fail("This program has no sample movie.");
  const std::filesystem::path out = parsed.positionals[0];
  // The argument asks for compression, so it is true unless --plain is given.
  const std::vector<uint8_t> bytes = context.environment.sampleMovie(!parsed.Has("--plain"));
  std::string error;
  if (!WriteWholeFile(out, bytes.data(), bytes.size(), OutputMode::kWholeThroughLink, &error)) {
    return context.Fail("Cannot write " + error);
  }
  context.console.Out("Wrote " + out.string() + " (" + std::to_string(bytes.size()) + " bytes)\n");
  return kExitOk;
}

// Only translates options into a BatchRequest; finding, sharing out and running the movies is left
// to RunBatch. Export's options are read whichever command is chosen, so a bad one is a usage
// error for render and info as well.
int RunBatchCommand(const ParsedArguments& parsed, Context& context) {
  BatchRequest request;
  int status = kExitOk;
  if (!ReadExportChoice(context, parsed, request.job.exportChoice, status)) return status;
  const std::optional<unsigned> jobs = ReadJobs(context, parsed, status);
  if (!jobs) return status;
  request.jobs = *jobs;
  if (const std::optional<std::string> command = parsed.Last("--command")) {
    static constexpr std::string_view kWords[] = {"export", "render", "info"};
    const std::optional<size_t> chosen = ChooseWord(*command, kWords);
    if (!chosen)
      return context.UsageError("unknown command '" + *command + "' to run: use " + ListOfWords(kWords));
    // The index is cast straight to the enum, so kWords must follow the numbering of
    // JobRequest::Command: export 0, render 1, info 2. Reordering either one alone would run the
    // wrong command.
    request.job.command = static_cast<JobRequest::Command>(*chosen);
  }
  if (const std::optional<std::string> format = parsed.Last("--format")) {
    static constexpr std::string_view kWords[] = {"png", "svg"};
    const std::optional<size_t> chosen = ChooseWord(*format, kWords);
    if (!chosen)
      return context.UsageError("unknown picture format '" + *format + "': use " + ListOfWords(kWords));
    request.job.renderPng = *chosen == 0;
  }
  if (const std::optional<std::string> shard = parsed.Last("--shard")) {
    const size_t slash = shard->find('/');
    const std::optional<uint64_t> count =
        slash == std::string::npos ? std::nullopt : ParseWholeNumber(shard->substr(slash + 1), 1, 1u << 20);
    const std::optional<uint64_t> index =
        count ? ParseWholeNumber(shard->substr(0, slash), 1, *count) : std::nullopt;
    if (!index) {
      return context.UsageError("bad shard '" + *shard + "': use I/N, the I-th of N shares (I from 1 to N)");
    }
    // index can hold a value only if count does, so both may be dereferenced. Without --shard the
    // two fields keep their 0, which means the whole collection.
    request.shard = static_cast<uint32_t>(*index);
    request.shards = static_cast<uint32_t>(*count);
  }
  if (parsed.positionals.empty())
    return context.UsageError("name the folders or movies: korvan-cli batch DIR|FILE...");
  for (const std::string& input : parsed.positionals) request.inputs.emplace_back(input);
  // Made absolute against the current folder at once, so that the output and the base of the
  // manifest's relative paths do not depend on what the current folder is later.
  request.output = std::filesystem::absolute(parsed.Last("--output").value_or("korvan-batch"));
  // The manifest names the files below its own folder, so that it stays true wherever the folder goes.
  request.job.pathsRelativeTo = request.output;
  // For info the logs are part of the result and are always written; export and render write them
  // only when asked.
  request.job.logs = request.job.command == JobRequest::kInfo || parsed.Has("--logs");
  request.job.actionsStyle = parsed.Has("--structured") ? ScriptStyle::kStructured : ScriptStyle::kAsStored;
  request.job.manifest = true;
  request.json = parsed.Has("--json");
  request.retryFailed = parsed.Has("--retry-failed");
  request.worker = parsed.Has("--worker");
  // The raw arguments, not the parsed ones, because the workers are started with them and parse
  // them again on their own.
  request.arguments = context.args;
  return RunBatch(request, context.console, context.environment);
}

// ---- the command table and the help ----

constexpr std::string_view kInfoHelp =
    "usage: korvan-cli info MOVIE... [--json] [--structured] [-o DIR]\n"
    "\n"
    "Loads each movie and prints its header, tag count and ActionScript (its version, and what its ABC "
    "files\n"
    "hold), and writes its parse log (info.txt) and the decompiled actions (actions.txt, with a line for "
    "each\n"
    "DOABC) into the movie's folder: beside the movie, named after it without its extension (intro.swf:\n"
    "intro/), or DIR/STEM/ with -o. Fails (status 1) when the logs are not written whole.\n"
    "\n"
    "  --json                one JSON object a movie on stdout: its header, ActionScript version and file\n"
    "                        attributes, what its ABC files hold, characters per kind, frames, scripts,\n"
    "                        damaged tags and the ceilings its load reached; no logs are written (unless\n"
    "                        --logs)\n"
    "  --structured          actions.txt as structured source instead of the actions as stored\n"
    "  -o, --output DIR      write the logs into DIR/STEM/\n";

constexpr std::string_view kDumpHelp =
    "usage: korvan-cli dump MOVIE\n"
    "\n"
    "Prints every tag of the movie with its parsed fields as an indented tree. Writes no logs (unless "
    "--logs).\n";

constexpr std::string_view kDescribeHelp =
    "usage: korvan-cli describe MOVIE INDEX [--list SPRITE] [--json]\n"
    "       korvan-cli describe MOVIE --id ID [--json]\n"
    "\n"
    "Prints what the window's Tag Info shows of one tag: the tag at position INDEX (from 0) of the movie's\n"
    "list or of a sprite's, or the tag that defines character ID, with the names the movie gives it and its\n"
    "details (bounds, sizes, formats, durations) and its place in the file.\n"
    "\n"
    "  --list SPRITE         INDEX counts in the list of this sprite (0: the movie's, the default)\n"
    "  --id ID               the tag that defines character ID\n"
    "  --json                the same as one JSON object\n";

// The words, ranges and defaults are typed out here: the lists in ReadExportChoice, kKindWords and
// the hints in ExportOptionForms have to be changed together with this text.
constexpr std::string_view kExportHelp =
    "usage: korvan-cli export MOVIE... [-o DIR] [--all | --kind KIND[,KIND...] | --id ID |\n"
    "                        [--sprite ID] --frame-movie N] [FORMATS] [--names] [--json] [-j N]\n"
    "\n"
    "Exports the resources of each movie into files named MOVIEFOLDER/KIND/STEM_KIND_NNNNN.EXT and lists "
    "them.\n"
    "MOVIEFOLDER is beside the movie, named after it without its extension (intro.swf: intro/), or "
    "DIR/STEM/\n"
    "with -o. Without --all, --kind, --id or --frame-movie, every character is exported once. A movie that\n"
    "does not load is reported and the others go on; the status is 1 when anything failed.\n"
    "\n"
    "What:\n"
    "  --all                 every kind: the characters, every frame of the movie, the scripts, the stream\n"
    "                        sounds and the file of every text\n"
    "  --kind KIND[,KIND...] the walks of these kinds, in this order (the option may be repeated): shape,\n"
    "                        image, morph, font, text, sound, button, sprite, video, frame, script or all\n"
    "  --id ID               the character with this id\n"
    "  --frame-movie N       frame N of the movie (or of the sprite --sprite ID) as a standalone movie\n"
    "\n"
    "Formats (the first one is the default):\n"
    "  --shape svg|swf       shapes: an SVG document, or a standalone movie\n"
    "  --morph svg|swf       morph shapes: the start shape as SVG, or a movie of the morph\n"
    "  --text svg|txt|swf    static texts: their glyph outlines as SVG, their text, or a movie\n"
    "  --frame svg|swf       frames: SVG, or a movie of the frame\n"
    "  --image png|bmp|pcx   lossless images (JPEG data stays JPEG; PNG and GIF data as they are)\n"
    "  --sound wav|stored    sounds: WAV where they decode (stored data otherwise, with a note), or the\n"
    "                        stored data\n"
    "  --encoding utf8|utf16 text files\n"
    "  --script structured|stored|pcode\n"
    "                        scripts: rebuilt loops, conditions and classes, the actions as stored, or\n"
    "                        p-code (ActionScript 3: declarations, or with pcode the disassembly)\n"
    "  Fonts, buttons, sprites and videos are standalone movies.\n"
    "\n"
    "Output:\n"
    "  -o, --output DIR      write each movie's files into DIR/STEM/\n"
    "  --names               end the file name of a character the movie names with that class or export\n"
    "                        name (game_sprite_00002_game.Player.swf), made safe for every file system\n"
    "  --json                print a manifest instead of the paths: one JSON object a line, the movie "
    "first,\n"
    "                        then each file written, skipped or failed (kind, id, names, tag, path, bytes,\n"
    "                        SHA-256, the ids it depends on, status and reason)\n"
    "  -j, --jobs N          work on N threads (default: every core); a large export is split into shares\n"
    "                        that each load the movie\n";

constexpr std::string_view kScriptsHelp =
    "usage: korvan-cli scripts MOVIE... [-o DIR] [--script structured|stored|pcode] [--pcode] [--names]\n"
    "                        [--json] [-j N]\n"
    "\n"
    "Writes the scripts of each movie, as `export --kind script` does: the decompiled ActionScript 1/2 of\n"
    "the movie, its sprites and its buttons (MOVIEFOLDER/script/STEM_script_NNNNN.txt), and every class,\n"
    "interface and package-level definition of its ActionScript 3 (MOVIEFOLDER/as3/PACKAGE/PATH/Class.as:\n"
    "its declarations, each method's body as disassembly, and the code of its script).\n"
    "\n"
    "  --script structured|stored|pcode\n"
    "                        rebuilt loops, switch, conditions and classes (the default), the actions as\n"
    "                        stored, or p-code (as --pcode)\n"
    "  --pcode               the disassembly instead: STEM_script_NNNNN.pcode for ActionScript 1/2, one\n"
    "                        action a line, and as3/PACKAGE/PATH/Class.pcode, every method of the class\n"
    "  -o, --output DIR      write into DIR/STEM/\n"
    "  --names, --json, -j N as for export\n";

// The range of --scale repeats the limits RunRender gives to ParseDecimal; neither is derived from
// the other.
constexpr std::string_view kRenderHelp =
    "usage: korvan-cli render MOVIE OUT.svg|OUT.png [--frame N] [--sprite ID | --id ID] [--scale S]\n"
    "\n"
    "Draws frame N of the movie or of a sprite, or one character alone, as an SVG document or as a PNG\n"
    "picture of it: the format is the output's extension (.svg or .png). Writes no logs.\n"
    "\n"
    "  --frame N             the frame, from 1 (the default); a sprite's frame with --sprite or --id\n"
    "  --sprite ID           a frame of this sprite, on a transparent stage of the movie's size\n"
    "  --id ID               this character alone, its bounds as the picture\n"
    "  --scale S             draw S times the size (0.01 to 100; PNG pictures keep to 16384 pixels a side)\n";

// The player versions named here repeat FirstVersionReading, which the note after a save uses.
constexpr std::string_view kSaveHelp =
    "usage: korvan-cli save MOVIE OUT.swf [--compress zlib|lzma] [--reencode]\n"
    "       korvan-cli save MOVIE OUT.sswf\n"
    "\n"
    "Saves the movie as OUT.swf, uncompressed or with its body compressed, or writes its shapes as an SSWF\n"
    "text script when OUT ends with .sswf.\n"
    "\n"
    "  --compress zlib|lzma  compress the body (players read zlib from version 6 on, LZMA from 13 on)\n"
    "  --reencode            write every record anew from its fields\n";

// --worker is in the command's option table but not in this text: batch processes started by
// another batch get it, not people.
constexpr std::string_view kBatchHelp =
    "usage: korvan-cli batch DIR|FILE... [-o OUT] [--command export|render|info] [-j N] [--shard I/N]\n"
    "                        [--json] [--retry-failed] [export's options]\n"
    "\n"
    "Finds the movies in the folders given (by their signature, not their name; a file named *.swf that is "
    "no\n"
    "movie is reported as a failure) and runs one command on each, on N worker processes. A movie that "
    "fails,\n"
    "even one that stops its worker, never stops the run. Writes into OUT (korvan-batch by default):\n"
    "  OUT/PATH/STEM/...     each movie's files, PATH its folder below the folder given\n"
    "  OUT/manifest.jsonl    one JSON object a line: each movie, then each of its files (as export --json;\n"
    "                        paths relative to OUT), the movies in the order of their paths\n"
    "  OUT/summary.json      movies, files, failures by reason, time (and the same on stdout)\n"
    "  OUT/.korvan/          each movie's results, written when complete: a rerun with the same choices\n"
    "                        skips the movies whose results are complete\n"
    "\n"
    "  --command CMD         export (the default, with export's options), render (frame 1 as a PNG\n"
    "                        picture; --format svg for SVG), or info (the movie's facts and its logs)\n"
    "  -o, --output OUT      the output folder\n"
    "  -j, --jobs N          worker processes (default: every core)\n"
    "  --shard I/N           take only the I-th of N shares of the movies (I from 1 to N), chosen by a hash\n"
    "                        of each movie's path below the folder given: the manifest and summary are\n"
    "                        OUT/manifest-I-of-N.jsonl and OUT/summary-I-of-N.json\n"
    "  --json                print the manifest's lines on stdout as the movies finish, then the summary\n"
    "  --retry-failed        redo the movies whose results hold a failure\n"
    "  --structured          info: actions.txt as structured source\n";

constexpr std::string_view kMakeSampleHelp =
    "usage: korvan-cli make-sample OUT.swf [--plain]\n"
    "\n"
    "Writes the project's small sample movie: two shapes, a sprite, a script and two frames.\n"
    "\n"
    "  --plain               uncompressed (zlib-compressed by default)\n";

// The options that export, scripts and batch share. An option ReadExportChoice or ReadJobs reads
// needs a row here. Rows whose value is read give it a name in the third place, and plain switches
// leave that empty; the second place is the short letter, or 0 for none. The list is built at the
// first call and lives until the program ends.
const std::vector<OptionForm>& ExportOptionForms() {
  static const std::vector<OptionForm> forms = {
      {"--all", 0, "", ""},
      {"--kind", 0, "KIND",
       "shape, image, morph, font, text, sound, button, sprite, video, frame, script or all"},
      {"--id", 0, "ID", "a character id from 1 to 65535"},
      {"--sprite", 0, "ID", "a sprite's id from 1 to 65535"},
      {"--frame-movie", 0, "N", "a frame number from 1 to 65535"},
      {"--shape", 0, "TYPE", "svg or swf"},
      {"--morph", 0, "TYPE", "svg or swf"},
      {"--text", 0, "TYPE", "svg, txt or swf"},
      {"--frame", 0, "TYPE", "svg or swf"},
      {"--image", 0, "TYPE", "png, bmp or pcx"},
      {"--sound", 0, "TYPE", "wav or stored"},
      {"--encoding", 0, "ENCODING", "utf8 or utf16"},
      {"--script", 0, "STYLE", "structured, stored or pcode"},
      {"--names", 0, "", ""},
      {"--output", 'o', "DIR", "a folder"},
      {"--json", 0, "", ""},
      {"--jobs", 'j', "N", "a number from 1 to 1024"},
  };
  return forms;
}

// Takes the list by value, so the rows are added to a copy and the static list of
// ExportOptionForms stays as it is for the other commands.
std::vector<OptionForm> With(std::vector<OptionForm> forms, std::initializer_list<OptionForm> more) {
  forms.insert(forms.end(), more.begin(), more.end());
  return forms;
}

// Built once and never changed, which matters because RunCli keeps a pointer to a row and Context
// a view of its name. The order of the rows is the order in the command list and in the error for
// an unknown command. A new command needs a help text, a function and a row here; the lookup,
// parsing and listing then pick it up.
const std::vector<CommandForm>& Commands() {
  static const std::vector<CommandForm> commands = {
      {"info",
       "print a movie's header and tag count and write its logs (or its facts as JSON)",
       kInfoHelp,
       {{"--json", 0, "", ""}, {"--structured", 0, "", ""}, {"--output", 'o', "DIR", "a folder"}},
       RunInfo},
      {"dump", "print every tag with its parsed fields as an indented tree", kDumpHelp, {}, RunDump},
      {"describe",
       "the Tag Info of one tag: details, names and place in the file",
       kDescribeHelp,
       {{"--list", 0, "SPRITE", "0 or a sprite's id"},
        {"--id", 0, "ID", "a character id"},
        {"--json", 0, "", ""}},
       RunDescribe},
      {"export", "export resources as SVG, PNG, WAV, text and standalone movies", kExportHelp,
       ExportOptionForms(), RunExport},
      {"scripts", "write the scripts of a movie, its sprites and buttons, and its ActionScript 3 classes",
       kScriptsHelp, With(ExportOptionForms(), {{"--structured", 0, "", ""}, {"--pcode", 0, "", ""}}),
       RunScripts},
      {"render",
       "draw a frame or a character as an SVG document or a PNG picture",
       kRenderHelp,
       {{"--frame", 0, "N", "a frame number from 1"},
        {"--sprite", 0, "ID", "a sprite's id"},
        {"--id", 0, "ID", "a character id"},
        {"--scale", 0, "S", "a number from 0.01 to 100"}},
       RunRender},
      {"save",
       "save the movie (optionally compressed) or its shapes as an SSWF script",
       kSaveHelp,
       {{"--compress", 0, "KIND", "zlib or lzma"}, {"--reencode", 0, "", ""}},
       RunSave},
      {"batch", "run export, render or info over whole folders of movies, with a manifest", kBatchHelp,
       With(ExportOptionForms(), {{"--command", 0, "CMD", "export, render or info"},
                                  {"--shard", 0, "I/N", "I/N, the I-th of N shares"},
                                  {"--format", 0, "FORMAT", "png or svg"},
                                  {"--retry-failed", 0, "", ""},
                                  {"--structured", 0, "", ""},
                                  {"--worker", 0, "", ""}}),
       RunBatchCommand},
      {"make-sample",
       "write the project's small sample movie",
       kMakeSampleHelp,
       {{"--plain", 0, "", ""}},
       RunMakeSample},
  };
  return commands;
}

std::string CommandList() {
  std::string text =
      "usage: korvan-cli COMMAND [ARGUMENTS] [OPTIONS]\n"
      "\n"
      "KORVAN opens Flash movies (SWF), exports their resources and saves them.\n"
      "\n"
      "Commands:\n";
  for (const CommandForm& command : Commands()) {
    std::string name(command.name);
    // Pads the name to a column of 14: "info" gets ten spaces and "make-sample" three. The size
    // plus 1 takes over from 14 letters on, so a long name pushes its summary right but never
    // touches it.
    name.resize(std::max<size_t>(name.size() + 1, 14), ' ');
    text += "  " + name + std::string(command.summary) + "\n";
  }
  text +=
      "\n"
      "  korvan-cli COMMAND --help   the usage and options of a command\n"
      "  korvan-cli --version        the version of korvan-cli and of the libraries it uses\n"
      "\n" +
      std::string(kCommonHelp) +
      "\n"
      "Exit status: 0 done, 1 something failed (said on stderr), 2 the command line was not understood.\n";
  return text;
}

std::string VersionText(const CliEnvironment& environment) {
  std::string text = "korvan-cli " + environment.version + "\n";
  std::vector<std::pair<std::string, std::string>> libraries = ExportLibraryVersions();
#ifdef KORVAN_AVCODEC_VERSION
  // Present only in builds where the macro is defined. It is the version known at compile time,
  // not one asked of the loaded library, hence the words "built against".
  libraries.emplace_back("libavcodec", std::string(KORVAN_AVCODEC_VERSION) + " (built against)");
#endif
  for (const auto& [name, version] : libraries) {
    std::string shown = "  " + name;
    // The two leading spaces count towards the 18, so "  libavcodec" at 12 gets six more. A longer
    // name still keeps one space before its version.
    shown.resize(std::max<size_t>(shown.size() + 1, 18), ' ');
    text += shown + version + "\n";
  }
  return text;
}

}  // namespace

// The order of the checks decides what wins: the global options, then the command's name, then a
// request for help, and only then the command's own arguments. With no arguments the command list
// is an error with the usage status; asked for by name, the same text goes to stdout with status
// 0.
int RunCli(std::span<const std::string> args, Console& console, const CliEnvironment& environment) {
  if (args.empty()) {
    console.Error(CommandList());
    return kExitUsage;
  }
  const std::string& first = args[0];
  if (first == "--help" || first == "-h") {
    console.Out(CommandList());
    return kExitOk;
  }
  if (first == "--version") {
    console.Out(VersionText(environment));
    return kExitOk;
  }
  std::string name = first;
  std::vector<std::string> rest(args.begin() + 1, args.end());
  if (first == "help") {
    if (rest.empty()) {
      console.Out(CommandList());
      return kExitOk;
    }
    // Rewrites "help export" as "export --help", so both spellings share the lookup, the error for
    // an unknown name and the printing below. The name is copied out before rest is replaced, and
    // anything typed after it is dropped.
    name = rest[0];
    rest = {"--help"};
  }
  const CommandForm* command = nullptr;
  for (const CommandForm& form : Commands()) {
    if (form.name == name) command = &form;
  }
  if (command == nullptr) {
    std::vector<std::string_view> names;
    for (const CommandForm& form : Commands()) names.push_back(form.name);
    console.Error("korvan-cli: unknown command '" + name + "': use " + ListOfWords(names) +
                  " (korvan-cli --help lists them)");
    return kExitUsage;
  }
  // Takes its own copy of the raw arguments, which RunBatchCommand passes on, while rest is still
  // used here for the help scan and the parsing.
  Context context{console, environment, command->name, rest};
  // Help wins over everything else on the line, so that a command never runs (nor complains of another
  // argument) when its usage is asked for.
  for (const std::string& arg : rest) {
    // After "--" a "-h" is a movie's name, so the scan ends there. It runs over the raw words and
    // does not know which are values of options: "export -o --help" prints the help.
    if (arg == "--") break;
    if (arg == "--help" || arg == "-h") {
      console.Out(std::string(command->help) + "\n" + std::string(kCommonHelp));
      return kExitOk;
    }
  }
  // A copy, since the common options are appended to it and the static table must not grow with
  // each call.
  std::vector<OptionForm> forms = command->options;
  forms.insert(forms.end(), std::begin(kCommonOptions), std::end(kCommonOptions));
  ParsedArguments parsed;
  std::string error;
  if (!ParseArguments(rest, forms, parsed, error)) return context.UsageError(error);
  // Set before the command runs, so that even its first note respects --quiet.
  console.SetQuiet(parsed.Has("--quiet"));
  return command->run(parsed, context);
}

}  // namespace korvan::cli
