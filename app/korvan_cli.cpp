// korvan-cli: the program's operations from a terminal, for batch work and for tests.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "actionscript/Decompiler.h"
#include "app/SampleMovie.h"
#include "core/OutputLimits.h"
#include "core/SafeFile.h"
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

namespace {

using korvan::LoadError;
using korvan::SwfDocument;

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

int Usage() {
  std::fputs(
      "usage: korvan-cli COMMAND ...\n"
      "  info MOVIE [--structured]\n"
      "                         load MOVIE (writing its logs) and print its header and tag count;\n"
      "                         --structured writes actions.txt as structured source\n"
      "  save MOVIE OUT.swf [--compress zlib|lzma] [--reencode]\n"
      "                         load MOVIE and save it as OUT.swf, uncompressed or compressed; its tags\n"
      "                         as they were read, unless --reencode writes each anew\n"
      "  save MOVIE OUT.sswf    load MOVIE and write its shapes as an SSWF text script\n"
      "  dump MOVIE             print every tag with its parsed fields as an indented tree\n"
      "  describe MOVIE [--list SPRITE] INDEX | --id ID\n"
      "                         the tag info of a tag by position (in the movie, or in a sprite's list)\n"
      "                         or of the tag that defines a character\n"
      "  scripts MOVIE [--structured]\n"
      "                         write the decompiled script files of the movie, its sprites and buttons\n"
      "                         (--structured: loops, switch, conditions and classes rebuilt)\n"
      "  export MOVIE [--kind KIND | --id ID | [--sprite ID] --frame-movie N] [--shape swf|svg]\n"
      "               [--image bmp|pcx|png] [--text swf|txt] [--frame swf|svg] [--sound stored|wav]\n"
      "               [--encoding utf16|utf8]\n"
      "                         export resources (all of them by default) into the movie's folder;\n"
      "                         KIND is shape, image, morph, font, text, sound, button, sprite, video,\n"
      "                         frame, script or all; shapes, morph shapes, fonts, texts, buttons,\n"
      "                         sprites and videos go out as standalone movies (SWF); --frame-movie\n"
      "                         writes frame N of the movie (or of a sprite) as a one-frame movie\n"
      "  render MOVIE OUT.svg|OUT.png [--frame N] [--sprite ID | --id ID] [--scale S]\n"
      "                         draw frame N (1 by default) of the movie or of a sprite, or one character\n"
      "                         (at frame N for a sprite), as an SVG document or a PNG picture of it\n"
      "  make-sample OUT.swf [--plain]\n"
      "                         write the project's small sample movie (compressed unless --plain)\n",
      stderr);
  return kExitUsage;
}

// Loads a movie the way the window does, telling the user what went wrong on stderr.
bool LoadMovie(SwfDocument& doc, const std::filesystem::path& moviePath,
               korvan::ScriptStyle style = korvan::ScriptStyle::kAsStored) {
  doc.ownsTags = true;
  korvan::AttachDecompiler(doc, style);
  if (doc.Load(moviePath) == 0) {
    if (korvan::IsNotAFile(doc.loadError)) {
      std::fprintf(stderr, "Cannot open %s: %s.\n", moviePath.string().c_str(),
                   korvan::DescribeLoadError(doc.loadError));
      return false;
    }
    std::fprintf(stderr, "%s is not a valid Macromedia Flash file.\n", moviePath.filename().string().c_str());
    std::fprintf(stderr, "(%s)\n", korvan::DescribeLoadError(doc.loadError));
    return false;
  }
  if (!doc.logError.empty()) std::fprintf(stderr, "No log was written: %s\n", doc.logError.c_str());
  if (!doc.logIncomplete.empty()) std::fprintf(stderr, "The log is incomplete: %s\n", doc.logIncomplete.c_str());
  for (const std::string& note : doc.loadNotes) std::fprintf(stderr, "%s\n", note.c_str());
  return true;
}

int Info(const std::filesystem::path& moviePath, korvan::ScriptStyle style) {
  SwfDocument doc;
  if (!LoadMovie(doc, moviePath, style)) return kExitFailure;
  const korvan::Rect& r = doc.frameRect;
  std::printf("File: %s\n", moviePath.string().c_str());
  std::printf("Version: %u\n", doc.version);
  std::printf("Compression: %s (%c%c%c)\n", korvan::CompressionName(doc.BodyCompression()), doc.signature[0],
              doc.signature[1], doc.signature[2]);
  std::printf("File length: %u bytes\n", doc.fileLength);
  std::printf("Frame rectangle: x %d to %d, y %d to %d twips (%.2f x %.2f pixels)\n", r.xMin, r.xMax, r.yMin,
              r.yMax, korvan::TwipsToPixels(r.xMax - r.xMin), korvan::TwipsToPixels(r.yMax - r.yMin));
  std::printf("Frame rate: %.2f frames per second\n", korvan::Fixed8ToDouble(doc.frameRate));
  std::printf("Frame count: %u (%u counted)\n", doc.frameCount, doc.framesRead);
  // Tags kept unparsed past a list's capacity are tags of the movie all the same.
  uint64_t tags = 0;
  for (const korvan::TagPtr& tag : doc.tags) {
    const auto* kept = tag->code == korvan::kUnparsedTagsCode ? dynamic_cast<const korvan::UnparsedTagsTag*>(tag.get()) : nullptr;
    tags += kept != nullptr ? kept->tagCount : 1;
  }
  std::printf("Tags: %llu\n", static_cast<unsigned long long>(tags));
  // Writing the logs is what info is for: logs that are not there whole fail it.
  if (!doc.logError.empty() || !doc.logIncomplete.empty()) return kExitFailure;
  std::printf("Logs: %s\n", korvan::MovieFolderOf(moviePath).string().c_str());
  return kExitOk;
}

// Players read zlib bodies from version 6 on and LZMA bodies from version 13 on.
uint8_t FirstVersionReading(korvan::Compression compression) {
  switch (compression) {
    case korvan::Compression::kZlib:
      return 6;
    case korvan::Compression::kLzma:
      return 13;
    case korvan::Compression::kNone:
      break;
  }
  return 1;
}

bool EndsWithSswf(const std::string& path) {
  std::string tail = path.size() >= 5 ? path.substr(path.size() - 5) : "";
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".sswf";
}

int SaveSswf(const std::filesystem::path& moviePath, const std::filesystem::path& outPath) {
  SwfDocument doc;
  if (!LoadMovie(doc, moviePath)) return kExitFailure;
  std::string error;
  if (!korvan::WriteSswfFile(doc, outPath, &error)) {
    std::fprintf(stderr, "Cannot write the SSWF script: %s\n", error.c_str());
    return kExitFailure;
  }
  std::printf("Wrote the SSWF script of %s to %s\n", moviePath.string().c_str(), outPath.string().c_str());
  return kExitOk;
}

int Save(std::vector<std::string> args) {
  // --reencode, after the file names: every record through its writer, none as the bytes it was read from.
  const auto reencode = std::find(args.begin() + 3, args.end(), "--reencode");
  const korvan::SaveEncoding encoding =
      reencode != args.end() ? korvan::SaveEncoding::kReencoded : korvan::SaveEncoding::kAsRead;
  if (reencode != args.end()) args.erase(reencode);
  if (args.size() == 3 && EndsWithSswf(args[2])) return SaveSswf(args[1], args[2]);
  korvan::Compression compression = korvan::Compression::kNone;
  if (args.size() == 5 && args[3] == "--compress" && args[4] == "zlib") {
    compression = korvan::Compression::kZlib;
  } else if (args.size() == 5 && args[3] == "--compress" && args[4] == "lzma") {
    compression = korvan::Compression::kLzma;
  } else if (args.size() != 3) {
    return Usage();
  }
  const std::filesystem::path outPath = args[2];
  SwfDocument doc;
  if (!LoadMovie(doc, args[1])) return kExitFailure;
  std::string error;
  if (!doc.Save(outPath, &error, compression, encoding)) {
    std::fprintf(stderr, "Cannot save the movie: %s\n", error.c_str());
    return kExitFailure;
  }
  std::printf("Saved %u tags to %s (%s)\n", doc.tagCount(), outPath.string().c_str(),
              compression == korvan::Compression::kNone ? "uncompressed" : korvan::CompressionName(compression));
  // The movie is saved as it is: its version is not raised to one that players read the compression in.
  if (doc.version < FirstVersionReading(compression)) {
    std::fprintf(stderr, "Note: players read %s-compressed movies from version %u on; this movie is version %u.\n",
                 korvan::CompressionName(compression), FirstVersionReading(compression), doc.version);
  }
  return kExitOk;
}

int Dump(const std::filesystem::path& moviePath) {
  SwfDocument doc;
  if (!LoadMovie(doc, moviePath)) return kExitFailure;
  const std::string text = korvan::DumpDocument(doc);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return kExitOk;
}

// Prints what an export wrote on stdout and what it could not write on stderr; false on any failure.
bool Report(const korvan::ExportReport& report) {
  for (const auto& path : report.written) std::printf("%s\n", path.string().c_str());
  for (const auto& note : korvan::SummarizedNotes(report.skipped)) std::fprintf(stderr, "skipped: %s\n", note.c_str());
  for (const auto& failure : report.failures) std::fprintf(stderr, "%s\n", failure.c_str());
  if (report.written.empty() && report.failures.empty()) std::fprintf(stderr, "No file was written.\n");
  return report.failures.empty();
}

int Scripts(const std::filesystem::path& moviePath, korvan::ScriptStyle style) {
  SwfDocument doc;
  if (!LoadMovie(doc, moviePath, style)) return kExitFailure;
  korvan::ExportReport report;
  korvan::ExportOptions options;
  options.scripts = static_cast<uint8_t>(style);
  korvan::ExportAllOfKind(doc, korvan::kScriptKind, &report, options);
  return Report(report) ? kExitOk : kExitFailure;
}

int Export(const std::vector<std::string>& args) {
  int kind = korvan::kAllKinds;
  long id = -1;
  long sprite = -1;
  long frameMovie = -1;
  korvan::ExportOptions options;
  auto choose = [](const std::string& value, std::initializer_list<const char*> names, uint8_t& out) {
    uint8_t i = 0;
    for (const char* name : names) {
      if (value == name) {
        out = i;
        return true;
      }
      ++i;
    }
    return false;
  };
  for (size_t i = 2; i < args.size(); i += 2) {
    if (i + 1 >= args.size()) return Usage();
    const std::string& flag = args[i];
    const std::string& value = args[i + 1];
    bool ok = true;
    if (flag == "--kind") {
      ok = value == "all";
      for (int k = 0; k < korvan::kResourceKindCount; ++k) {
        if (value == korvan::KindName(k)) {
          kind = k;
          ok = true;
        }
      }
    } else if (flag == "--id") {
      char* end = nullptr;
      id = std::strtol(value.c_str(), &end, 10);
      ok = *end == '\0' && id >= 1 && id <= 65535;
    } else if (flag == "--sprite") {
      char* end = nullptr;
      sprite = std::strtol(value.c_str(), &end, 10);
      ok = *end == '\0' && sprite >= 1 && sprite <= 65535;
    } else if (flag == "--frame-movie") {
      char* end = nullptr;
      frameMovie = std::strtol(value.c_str(), &end, 10);
      ok = *end == '\0' && frameMovie >= 1 && frameMovie <= 65535;
    } else if (flag == "--shape") {
      ok = choose(value, {"swf", "svg"}, options.shapes);
    } else if (flag == "--image") {
      ok = choose(value, {"bmp", "pcx", "png"}, options.images);
    } else if (flag == "--text") {
      ok = choose(value, {"swf", "txt"}, options.texts);
    } else if (flag == "--frame") {
      ok = choose(value, {"swf", "svg"}, options.frames);
    } else if (flag == "--sound") {
      ok = choose(value, {"stored", "wav"}, options.sounds);
    } else if (flag == "--encoding") {
      ok = choose(value, {"utf16", "utf8"}, options.textEncoding);
    } else {
      ok = false;
    }
    if (!ok) return Usage();
  }
  if ((sprite >= 0 && frameMovie < 0) || (frameMovie >= 0 && (id >= 0 || kind != korvan::kAllKinds))) {
    return Usage();
  }
  SwfDocument doc;
  if (!LoadMovie(doc, args[1])) return kExitFailure;
  korvan::ExportReport report;
  if (frameMovie >= 0) {
    const auto n = static_cast<unsigned>(frameMovie);
    if (sprite < 0) {
      korvan::ExportFrameMovie(doc, n, &report);
    } else if (const auto* spriteTag =
                   dynamic_cast<const korvan::DefineSpriteTag*>(doc.dictionary[static_cast<uint16_t>(sprite)])) {
      korvan::ExportSpriteMovie(doc, *spriteTag, n, &report);
    } else {
      std::fprintf(stderr, "No sprite has the id %ld.\n", sprite);
      return kExitFailure;
    }
  } else if (id >= 0) {
    if (korvan::ExportResource(doc, static_cast<uint16_t>(id), &report, options) == 0) {
      std::fprintf(stderr, "No character has the id %ld.\n", id);
      return kExitFailure;
    }
  } else {
    korvan::ExportAllOfKind(doc, kind, &report, options);
  }
  return Report(report) ? kExitOk : kExitFailure;
}

int Describe(const std::vector<std::string>& args) {
  long list = 0;
  long index = -1;
  bool byId = false;
  auto number = [](const std::string& text, long& out) {
    char* end = nullptr;
    out = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' && out >= 0;
  };
  for (size_t i = 2; i < args.size(); ++i) {
    if (args[i] == "--list" && i + 1 < args.size()) {
      if (!number(args[++i], list)) return Usage();
    } else if (args[i] == "--id" && i + 1 < args.size()) {
      if (!number(args[++i], index)) return Usage();
      byId = true;
    } else if (!number(args[i], index)) {
      return Usage();
    }
  }
  if (index < 0) return Usage();
  SwfDocument doc;
  if (!LoadMovie(doc, args[1])) return kExitFailure;
  korvan::TagInfo info;
  const uint16_t result = korvan::DescribeTag(doc, byId ? korvan::kByCharacterId : static_cast<int32_t>(list),
                                              static_cast<uint32_t>(std::min(index, 0xFFFFFFFFL)), info);
  if (info.name.empty()) {
    std::fprintf(stderr, "No such tag.\n");
    return kExitFailure;
  }
  std::printf("Name: %s\nCode: %u\nCharacter ID: %u\nFrame: %u\nLabel: %s\nRefers to: %u\nText:\n%s\n",
              info.name.c_str(), info.code, info.characterId, info.frameNumber, info.frameLabel.c_str(), result,
              info.text.c_str());
  return kExitOk;
}

// Loads a movie for drawing only: no logs are written beside it.
bool LoadQuietly(SwfDocument& doc, const std::filesystem::path& moviePath) {
  // Movies are read from regular files only, as every other command reads them.
  std::error_code code;
  const std::filesystem::file_type type = std::filesystem::status(moviePath, code).type();
  LoadError notAFile = LoadError::kNone;
  if (type == std::filesystem::file_type::directory) {
    notAFile = LoadError::kFolder;
  } else if (type == std::filesystem::file_type::fifo) {
    notAFile = LoadError::kPipe;
  } else if (type == std::filesystem::file_type::block || type == std::filesystem::file_type::character) {
    notAFile = LoadError::kDevice;
  } else if (type != std::filesystem::file_type::regular) {
    notAFile = type == std::filesystem::file_type::not_found || code ? LoadError::kCannotOpen : LoadError::kNotRegular;
  }
  if (notAFile != LoadError::kNone) {
    std::fprintf(stderr, "Cannot open %s: %s.\n", moviePath.string().c_str(), korvan::DescribeLoadError(notAFile));
    return false;
  }
  doc.ownsTags = true;
  const uint32_t tags = doc.LoadFromFile(moviePath, nullptr, nullptr);
  if (tags == 0 && (doc.loadError == LoadError::kCannotOpen || korvan::IsNotAFile(doc.loadError))) {
    std::fprintf(stderr, "Cannot read %s\n", moviePath.string().c_str());
    return false;
  }
  if (tags == 0) {
    std::fprintf(stderr, "%s is not a valid Macromedia Flash file.\n", moviePath.filename().string().c_str());
    std::fprintf(stderr, "(%s)\n", korvan::DescribeLoadError(doc.loadError));
    return false;
  }
  doc.path = moviePath;
  return true;
}

int Render(const std::vector<std::string>& args) {
  long frame = 1;
  long sprite = -1;
  long id = -1;
  double scale = 1.0;
  auto number = [](const std::string& text, long low, long high, long& out) {
    char* end = nullptr;
    out = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' && out >= low && out <= high;
  };
  for (size_t i = 3; i < args.size(); i += 2) {
    if (i + 1 >= args.size()) return Usage();
    const std::string& flag = args[i];
    const std::string& value = args[i + 1];
    bool ok;
    if (flag == "--frame") {
      ok = number(value, 1, 65535, frame);
    } else if (flag == "--sprite") {
      ok = number(value, 1, 65535, sprite);
    } else if (flag == "--id") {
      ok = number(value, 1, 65535, id);
    } else if (flag == "--scale") {
      char* end = nullptr;
      scale = std::strtod(value.c_str(), &end);
      ok = !value.empty() && *end == '\0' && scale > 0 && scale <= 100;
    } else {
      ok = false;
    }
    if (!ok) return Usage();
  }
  if (sprite >= 0 && id >= 0) return Usage();
  SwfDocument doc;
  if (!LoadQuietly(doc, args[1])) return kExitFailure;
  const std::filesystem::path out = args[2];
  std::string extension = out.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
  const bool png = extension == ".png";
  const auto n = static_cast<uint32_t>(frame);
  // A picture is drawn no larger than a picture may be: the drawing is made for the size it is drawn at.
  if (png) {
    std::optional<korvan::Rect> size = doc.frameRect;
    if (id >= 0) size = korvan::CharacterBounds(doc, static_cast<uint16_t>(id), n);
    if (size) {
      const double fitted = korvan::FittedPictureScale((static_cast<double>(size->xMax) - size->xMin) / 20,
                                                       (static_cast<double>(size->yMax) - size->yMin) / 20, scale);
      if (fitted < scale) {
        std::fprintf(stderr, "Note: drawn at scale %.4g instead of %.4g, within the ceiling of %llu pixels a picture and 16384 a side.\n",
                     fitted, scale, static_cast<unsigned long long>(korvan::CurrentOutputLimits().picturePixels));
        scale = fitted;
      }
    }
  }
  std::string svg;
  korvan::DrawingReport drawn;
  if (id >= 0) {
    if (!korvan::WriteCharacterSvg(doc, static_cast<uint16_t>(id), n, svg, scale, &drawn)) {
      std::fprintf(stderr, "No character that draws has the id %ld.\n", id);
      return kExitFailure;
    }
  } else if (!korvan::WriteFrameSvg(doc, static_cast<uint16_t>(std::max(sprite, 0L)), n, svg, scale, &drawn)) {
    std::fprintf(stderr, "No sprite has the id %ld.\n", sprite);
    return kExitFailure;
  }
  for (const std::string& note : drawn.leftOut) std::fprintf(stderr, "Note: %s.\n", note.c_str());
  if (drawn.empty) {
    if (id >= 0) {
      std::fprintf(stderr, "Character %ld draws nothing: the picture is empty.\n", id);
    } else if (sprite > 0) {
      std::fprintf(stderr, "Nothing is drawn in frame %ld of sprite %ld: the picture is empty.\n", frame, sprite);
    } else {
      std::fprintf(stderr, "Nothing is drawn in frame %ld: the picture shows the stage alone.\n", frame);
    }
  }
  std::string error;
  if (png) {
    std::string note;
    if (!korvan::RenderSvgToPng(svg, out, &error, &note)) {
      std::fprintf(stderr, "Cannot draw %s: %s\n", out.string().c_str(), error.c_str());
      return kExitFailure;
    }
    if (!note.empty()) std::fprintf(stderr, "Note: %s.\n", note.c_str());
  } else {
    korvan::TextLog file;
    if (!file.OpenFile(out, &error, korvan::OutputMode::kWholeThroughLink)) {
      std::fprintf(stderr, "Cannot write %s\n", error.c_str());
      return kExitFailure;
    }
    file.Write(svg);
    if (!file.Close()) {
      std::fprintf(stderr, "Cannot write %s\n", file.Error().c_str());
      return kExitFailure;
    }
  }
  return kExitOk;
}

int MakeSample(const std::filesystem::path& outPath, bool plain) {
  const std::vector<uint8_t> bytes = korvan::BuildSampleMovie(!plain);
  std::string error;
  if (!korvan::WriteWholeFile(outPath, bytes.data(), bytes.size(), korvan::OutputMode::kWholeThroughLink, &error)) {
    std::fprintf(stderr, "Cannot write %s\n", error.c_str());
    return kExitFailure;
  }
  std::printf("Wrote %s (%zu bytes)\n", outPath.string().c_str(), bytes.size());
  return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return Usage();
  const std::string& command = args[0];
  const auto styleOf = [&](size_t i) {
    return args.size() > i && args[i] == "--structured" ? korvan::ScriptStyle::kStructured
                                                        : korvan::ScriptStyle::kAsStored;
  };
  const bool styleArgument = args.size() == 3 && args[2] == "--structured";
  if (command == "info" && (args.size() == 2 || styleArgument)) return Info(args[1], styleOf(2));
  if (command == "save" && args.size() >= 3) return Save(args);
  if (command == "dump" && args.size() == 2) return Dump(args[1]);
  if (command == "describe" && args.size() >= 3) return Describe(args);
  if (command == "scripts" && (args.size() == 2 || styleArgument)) return Scripts(args[1], styleOf(2));
  if (command == "export" && args.size() >= 2) return Export(args);
  if (command == "render" && args.size() >= 3) return Render(args);
  if (command == "make-sample" && args.size() == 2) return MakeSample(args[1], false);
  if (command == "make-sample" && args.size() == 3 && args[2] == "--plain") return MakeSample(args[1], true);
  return Usage();
}
