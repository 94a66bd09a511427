#include "engine/file_naming.hpp"

#include "support/address_parts.hpp"
#include "support/paths.hpp"
#include "support/unique_file_name.hpp"

#include <string_view>

namespace kestrawl {

std::string BuildSequenceFileName(const SequenceNameSettings &settings, int32_t value1,
                                  int32_t value2, const std::string &extension) {
  if (!settings.chk1 && !settings.chk2) return {};
  // A value text wider than any file name is never made.
  constexpr auto kWidest = static_cast<int32_t>(kMaxFileNameLength + 1);
  if (settings.digitCount1 > kWidest || (settings.chk2 && settings.digitCount2 > kWidest)) {
    return {};
  }
  const std::string folder = AddTrailingSlash(settings.destFolder);
  std::string name = folder + settings.filePrefix +
                     SequenceValueToText(value1, settings.digitCount1, settings.alphabet);
  // Each part is appended on its own, after its separator: GCC 12 at -O3 takes "_" + text for
  // an overlapping copy (a false -Wrestrict).
  if (settings.chk2) {
    name += '_';
    name += SequenceValueToText(value2, settings.digitCount2, settings.alphabet);
  }
  // Both letter cases among the digits: the decimal values keep names apart on file systems
  // that ignore case.
  if (settings.alphabet == atAllAlphabet || settings.alphabet == atAlphaNum) {
    name += '_';
    name += std::to_string(value1);
    if (settings.chk2) {
      name += '_';
      name += std::to_string(value2);
    }
  }
  name += extension;
  if (name.size() > kMaxFileNameLength || name == folder + "..") return {};
  return name;
}

std::string ListFileNameBeforeUnique(const std::string &destFolder, const std::string &filePrefix,
                                     const std::string &address, const std::string &folderName) {
  // The user information ("user:password@") is never part of a name: a password must not
  // end up in a folder listing.
  const std::string named = WithoutUserInfo(address);
  std::string lastPart = named.substr(named.find_last_of("/\\:") + 1);
  if (lastPart.empty() && named.ends_with('/')) lastPart = folderName;
  // No file name can hold a NUL byte: the system would read the name only up to it, so that
  // '..' followed by a NUL would name the parent folder.
  std::erase(lastPart, '\0');
  if (lastPart == "." || lastPart == "..") lastPart.clear();
  if (filePrefix + lastPart == "..") return {}; // the folder above: no name for a file
  return AddTrailingSlash(destFolder) + filePrefix + lastPart;
}

std::string BuildListFileName(const std::string &destFolder, const std::string &filePrefix,
                              const std::string &address, const NameTaken &alsoTaken,
                              const std::string &folderName) {
  const std::string name = ListFileNameBeforeUnique(destFolder, filePrefix, address, folderName);
  if (name.empty()) return {};
  return MakeUniqueFileName(name, "(", 0, alsoTaken);
}

std::string ExtractURLExtension(const std::string &addressGiven) {
  const std::string address = WithoutUserInfo(addressGiven);
  const size_t dot = address.rfind('.');
  static constexpr std::string_view kNoFileName("/\\:\0", 4);
  if (dot == std::string::npos || address.find_first_of(kNoFileName, dot) != std::string::npos) {
    return {};
  }
  return address.substr(dot);
}

} // namespace kestrawl
