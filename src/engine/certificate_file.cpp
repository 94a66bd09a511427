#include "engine/certificate_file.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string_view>
#include <sys/stat.h>

namespace kestrawl {
namespace {

constexpr std::string_view kPemCertificate = "-----BEGIN CERTIFICATE-----";
// A bundle of every authority a system knows is well under a MiB; a file that shows no
// certificate in this many bytes is not one, and is not read to its end on the window's thread.
constexpr int64_t kMostBytesLookedAt = int64_t{64} << 20;

std::string SystemReason(int fallback) {
  return std::strerror(errno != 0 ? errno : fallback);
}

} // namespace

std::string CertificateFileFault(const std::string &fileName) {
  if (fileName.empty()) return {};
  const std::string named = "The certificate file " + fileName;
  // A pipe would hold the opening until something writes to it, and a device may never end.
  struct stat info {};
  if (stat(fileName.c_str(), &info) != 0) return named + " cannot be read: " + SystemReason(ENOENT);
  if (S_ISDIR(info.st_mode)) return named + " cannot be read: " + std::strerror(EISDIR);
  if (!S_ISREG(info.st_mode)) return named + " is not a plain file";
  errno = 0;
  std::ifstream file(fileName, std::ios::binary);
  if (!file) return named + " cannot be read: " + SystemReason(ENOENT);
  // Read in pieces, each searched with the end of the one before it, until a certificate
  // shows: a bundle of a system's authorities need not be read whole.
  std::string window;
  char piece[64 * 1024];
  int64_t lookedAt = 0;
  while (lookedAt < kMostBytesLookedAt && (file.read(piece, sizeof piece) || file.gcount() > 0)) {
    lookedAt += file.gcount();
    window.append(piece, static_cast<size_t>(file.gcount()));
    if (window.find(kPemCertificate) != std::string::npos) return {};
    window.erase(0, window.size() - std::min(window.size(), kPemCertificate.size()));
  }
  if (file.bad()) return named + " cannot be read: " + SystemReason(EIO);
  return named + " holds no certificate in PEM form (" + std::string(kPemCertificate) + ")";
}

} // namespace kestrawl
