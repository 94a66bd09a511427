#include "engine/certificate_file.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string_view>

namespace kestrawl {
namespace {

constexpr std::string_view kPemCertificate = "-----BEGIN CERTIFICATE-----";

std::string SystemReason(int fallback) {
  return std::strerror(errno != 0 ? errno : fallback);
}

} // namespace

std::string CertificateFileFault(const std::string &fileName) {
  if (fileName.empty()) return {};
  const std::string named = "The certificate file " + fileName;
  errno = 0;
  std::ifstream file(fileName, std::ios::binary);
  if (!file) return named + " cannot be read: " + SystemReason(ENOENT);
  // Read in pieces, each searched with the end of the one before it, until a certificate
  // shows: a bundle of a system's authorities need not be read whole.
  std::string window;
  char piece[64 * 1024];
  while (file.read(piece, sizeof piece) || file.gcount() > 0) {
    window.append(piece, static_cast<size_t>(file.gcount()));
    if (window.find(kPemCertificate) != std::string::npos) return {};
    window.erase(0, window.size() - std::min(window.size(), kPemCertificate.size()));
  }
  if (file.bad()) return named + " cannot be read: " + SystemReason(EIO);
  return named + " holds no certificate in PEM form (" + std::string(kPemCertificate) + ")";
}

} // namespace kestrawl
