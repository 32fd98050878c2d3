#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace korvan {

// SHA-256 (FIPS 180-4), fed in pieces of any size: what the manifests give as a file's fingerprint.
class Sha256 {
 public:
  Sha256();
  void Update(std::span<const uint8_t> bytes);
  // The digest of everything fed so far; the object must not be fed afterwards.
  std::array<uint8_t, 32> Finish();

 private:
  void Block(const uint8_t* block);

  std::array<uint32_t, 8> state_;
  std::array<uint8_t, 64> pending_{};
  size_t pendingBytes_ = 0;
  uint64_t totalBytes_ = 0;
};

// The digest as 64 lower-case hexadecimal digits.
std::string HexDigest(const std::array<uint8_t, 32>& digest);
std::string Sha256Hex(std::span<const uint8_t> bytes);
// The digest of a file's bytes as hexadecimal digits; false, with the reason in error, when it cannot be
// read.
bool Sha256OfFile(const std::filesystem::path& path, std::string& hex, std::string* error = nullptr);

}  // namespace korvan
