// korvan-cli: the program's operations from a terminal, for batch work and for tests. The commands live in
// cli/; this is their main.

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/SampleMovie.h"
#include "cli/Commands.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  korvan::cli::Console console(stdout, stderr, ::isatty(STDERR_FILENO) != 0);
  korvan::cli::CliEnvironment environment;
  environment.sampleMovie = korvan::BuildSampleMovie;
  environment.version = KORVAN_VERSION;
  // A batch starts the program itself as its workers, wherever it was started from.
  std::error_code error;
  environment.program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) environment.program = std::filesystem::absolute(argv[0], error);
  return korvan::cli::RunCli(args, console, environment);
}
