/*
 * Feeds bytes to nettle's SHA-256 and gives the digest raw or as hexadecimal text. Sha256Hex and
 * Sha256OfFile both run the same path: a fresh Sha256, Update for the bytes, Finish once, then
 * HexDigest.
 */
#include "core/Sha256.h"

#include <fcntl.h>
#include <nettle/sha2.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace korvan {

// Defined here so that the header needs no nettle include.
struct Sha256::State {
  sha256_ctx context;
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  sha256_init(&state_->context);
}

// Defaulted here, where State is complete, because unique_ptr must see the whole type to delete
// it.
Sha256::~Sha256() = default;

void Sha256::Update(std::span<const uint8_t> bytes) {
  // An empty span may hold a null pointer, so it is not passed on.
  if (!bytes.empty()) sha256_update(&state_->context, bytes.size(), bytes.data());
}

std::array<uint8_t, 32> Sha256::Finish() {
  std::array<uint8_t, 32> digest{};
  sha256_digest(&state_->context, digest.size(), digest.data());
  return digest;
}

std::string HexDigest(const std::array<uint8_t, 32>& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(64);
  for (const uint8_t byte : digest) {
    // High half first: 0xAF gives "a", then "f".
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  return hex;
}

std::string Sha256Hex(std::span<const uint8_t> bytes) {
  Sha256 hash;
  hash.Update(bytes);
  return HexDigest(hash.Finish());
}

bool Sha256OfFile(const std::filesystem::path& path, std::string& hex, std::string* error) {
  // O_NONBLOCK keeps open from waiting on a FIFO that has no writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    if (error != nullptr) *error = path.string() + ": " + std::strerror(errno);
    return false;
  }
  Sha256 hash;
  std::vector<uint8_t> buffer(size_t{1} << 18);
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      // The message is made before close, which may change errno.
      if (error != nullptr) *error = path.string() + ": " + std::strerror(errno);
      ::close(fd);
      return false;
    }
    hash.Update(std::span<const uint8_t>(buffer.data(), static_cast<size_t>(n)));
  }
  ::close(fd);
  hex = HexDigest(hash.Finish());
  return true;
}

}  // namespace korvan
