#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "actionscript/Decompiler.h"
#include "cli/Console.h"
#include "swf/SwfDocument.h"

namespace korvan::cli {

// How a command loads its movie. Commands that only read write no logs; info writes them (its job), and any
// command with --logs.
struct LoadChoice {
  bool logs = false;
  // The folder the logs go to; empty: the movie's folder beside it (MovieFolderOf).
  std::filesystem::path logFolder;
  ScriptStyle actionsStyle = ScriptStyle::kAsStored;  // how actions.txt reads
  bool hashMovie = false;                             // fill LoadOutcome::sha256
};

struct LoadOutcome {
  bool loaded = false;
  // For stderr: why the movie did not load, one or two lines.
  std::string error;
  // The reason alone, the same for every movie that fails alike: what summaries count.
  std::string reason;
  // For stderr: logs that could not be written and what the load left out or found damaged.
  std::vector<std::string> notes;
  bool logsWhole = false;  // the logs were asked for and written whole
  uint64_t fileBytes = 0;
  std::string sha256;
};

// Loads a movie file for a command. A path that names no regular file is refused before anything is read.
// Shows the load's progress on the console when it takes long.
LoadOutcome LoadMovie(SwfDocument& doc, const std::filesystem::path& path, const LoadChoice& choice,
                      Console* console = nullptr);

// Whether the first bytes of a file are a movie's signature ("FWS", "CWS" or "ZWS"); false for a file
// that cannot be read.
bool HasMovieSignature(const std::filesystem::path& path);

}  // namespace korvan::cli
