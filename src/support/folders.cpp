#include "support/folders.hpp"

#include <filesystem>
#include <system_error>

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

} // namespace kestrawl
