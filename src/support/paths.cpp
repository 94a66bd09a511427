#include "support/paths.hpp"

#include "support/text_routines.hpp"

namespace kestrawl {
namespace {

size_t FileNameStart(const std::string &path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

} // namespace

std::string AddTrailingSlash(const std::string &path) {
  std::string result = TrimText(path);
  if (!result.empty() && result.back() != '/') result.push_back('/');
  return result;
}

std::string ExtractFilePath(const std::string &path) {
  return path.substr(0, FileNameStart(path));
}

std::string ExtractFileName(const std::string &path) {
  return path.substr(FileNameStart(path));
}

std::string ExtractFileExt(const std::string &path) {
  const std::string name = ExtractFileName(path);
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string ExtractFileBaseName(const std::string &path) {
  const std::string name = ExtractFileName(path);
  return name.substr(0, name.rfind('.'));
}

} // namespace kestrawl
