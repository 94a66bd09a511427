// SHA-256 of a stream of bytes, fed piece by piece as they arrive, so that a body is hashed
// while it is written and never read a second time.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace kestrawl {

class Sha256 {
public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256 &) = delete;
  Sha256 &operator=(const Sha256 &) = delete;

  void Update(const void *data, size_t size);
  // The digest of everything fed so far, as 64 lower-case hexadecimal digits; the hash can be
  // fed further afterwards.
  std::string HexDigest() const;
  // Starts again as if nothing had been fed.
  void Reset();

private:
  struct State;
  std::unique_ptr<State> state_;
};

std::string Sha256Hex(std::string_view bytes);

// The digest of a whole file, or an empty text when it cannot be read.
std::string Sha256OfFile(const std::string &fileName);

} // namespace kestrawl
