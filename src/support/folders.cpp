#include "support/folders.hpp"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace kestrawl {

bool SafeDirectoryExists(const std::string &folder) {
  // Linux has no critical-error boxes to keep away; an error while looking is simply a
  // folder that is not there.
  std::error_code error;
  return !folder.empty() && std::filesystem::is_directory(folder, error);
}

bool TooShortToMake(const std::string &folder) {
  return folder.size() <= 3;
}

bool CreateFolderTree(const std::string &folder) {
  try {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return !error && SafeDirectoryExists(folder);
  } catch (...) {
    return false;
  }
}

bool EnsureFolderQuietly(const std::string &folder) {
  if (SafeDirectoryExists(folder)) return true;
  return !TooShortToMake(folder) && CreateFolderTree(folder);
}

bool FolderTakesFiles(const std::string &folder, std::string &reason) {
  try {
    std::string name = folder;
    if (!name.empty() && name.back() != '/') name += '/';
    name += ".kestrawl-XXXXXX";
    std::vector<char> path(name.begin(), name.end());
    path.push_back('\0');
    const int fd = mkstemp(path.data());
    if (fd < 0) {
      reason = std::generic_category().message(errno);
      return false;
    }
    close(fd);
    unlink(path.data());
    return true;
  } catch (...) {
    reason = "Out of memory";
    return false;
  }
}

} // namespace kestrawl
