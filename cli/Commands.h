#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "cli/Console.h"

namespace korvan::cli {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
// A batch stopped by a signal (Ctrl+C): what was complete is kept.
constexpr int kExitInterrupted = 130;

// What the program around the command line gives it.
struct CliEnvironment {
  // The project's sample movie (compressed or plain), for make-sample.
  std::vector<uint8_t> (*sampleMovie)(bool compressed) = nullptr;
  // The program itself, which batch starts as its workers.
  std::filesystem::path program;
  std::string version;
};

// Runs a command line (without the program's name) and returns its exit status: 0 done, 1 failed, 2 a
// usage error.
int RunCli(std::span<const std::string> args, Console& console, const CliEnvironment& environment);

}  // namespace korvan::cli
