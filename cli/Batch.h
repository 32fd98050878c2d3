#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "cli/Console.h"
#include "cli/Jobs.h"

namespace korvan::cli {

struct CliEnvironment;

// What `korvan-cli batch` was asked to do.
struct BatchRequest {
  std::vector<std::filesystem::path> inputs;  // folders and movies
  std::filesystem::path output;
  JobRequest job;
  unsigned jobs = 1;
  uint32_t shard = 0;  // 1 to shards; 0: the whole collection
  uint32_t shards = 0;
  bool json = false;
  bool retryFailed = false;
  // This process is a worker of another batch: it takes its movies on stdin and answers on stdout.
  bool worker = false;
  // The command's own arguments, which the workers are started with.
  std::vector<std::string> arguments;
};

int RunBatch(const BatchRequest& request, Console& console, const CliEnvironment& environment);

// A file found in the folders given.
struct CollectionFile {
  std::filesystem::path path;
  // Its path below the folder it was found in ('/' between the parts), led by that folder's name when
  // several inputs are given: the same on every machine that holds the collection, what the manifest calls
  // the movie and what its share is chosen by.
  std::string id;
  bool movie = false;       // it starts with a movie's signature
  bool namedMovie = false;  // its name ends with .swf
  uint64_t size = 0;
  int64_t modified = 0;  // nanoseconds since the epoch
};

// Every regular file under the inputs (a folder's files, recursively, without following links to folders;
// the output folder left out), in the order of their ids. Inputs that do not exist are named in missing.
std::vector<CollectionFile> FindCollection(const std::vector<std::filesystem::path>& inputs,
                                           const std::filesystem::path& output,
                                           std::vector<std::string>& missing);

// The share (0 to shares - 1) a movie belongs to, by a hash of its id: the same wherever and whenever it
// is computed, so that shards run anywhere, with no coordinator, take each movie exactly once.
uint32_t ShareOf(std::string_view id, uint32_t shares);

}  // namespace korvan::cli
