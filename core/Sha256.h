#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

namespace korvan {

// SHA-256 (FIPS 180-4), fed in pieces of any size: what the manifests give as a file's fingerprint. It is
// nettle's, which uses the processor's SHA instructions where there are some (1.6 GB/s against 0.3 GB/s
// for plain C on the project's machines: a batch hashes every file it writes).
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void Update(std::span<const uint8_t> bytes);
  // The digest of everything fed so far; the object must not be fed afterwards.
  std::array<uint8_t, 32> Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The digest as 64 lower-case hexadecimal digits.
std::string HexDigest(const std::array<uint8_t, 32>& digest);
std::string Sha256Hex(std::span<const uint8_t> bytes);
// The digest of a file's bytes as hexadecimal digits; false, with the reason in error, when it cannot be
// read.
bool Sha256OfFile(const std::filesystem::path& path, std::string& hex, std::string* error = nullptr);

}  // namespace korvan
