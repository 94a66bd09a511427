// The destination names made from an address: BuildListFileName (the last part of a URL-list
// address, made unique in a real folder), ExtractURLExtension and BuildSequenceFileName.
//
// Whatever the address holds, a name stays directly inside the destination folder (compared
// after normalising both, and as the system reads the name, that is up to a NUL byte), names
// no existing file, and a second item of the same address gets another name once the first
// is written. The folder's own name comes from the input too, so that brackets and numbers in
// the folder meet those of the file name, and a final "\" (part of the folder's name, not a
// separator) meets the folder text rule.

#include "engine/file_naming.hpp"
#include "engine/url_template.hpp"
#include "support/address_parts.hpp"
#include "fuzz_support.hpp"

#include <fuzzer/FuzzedDataProvider.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using kestrawl::fuzz::Shown;

// The name as the system reads it: up to the first NUL byte.
std::string AsSystemReadsIt(const std::string &name) {
  return name.substr(0, name.find('\0'));
}

// True when the name, normalised, is an entry directly inside the folder, or the folder
// itself (a name with no file part, which no write can succeed on).
bool StaysInFolder(const std::string &name, const fs::path &folder) {
  const fs::path normal = fs::path(AsSystemReadsIt(name)).lexically_normal();
  const fs::path home = folder.lexically_normal();
  if (normal == home || normal == home / "") return true;
  const std::string file = normal.filename().string();
  return normal.parent_path() == home && !file.empty() && file != "." && file != "..";
}

// Taken by something that is not a folder, as the system sees the name.
bool NamesAFile(const std::string &name) {
  std::error_code error;
  const std::string seen = AsSystemReadsIt(name);
  const fs::file_status own = fs::symlink_status(seen, error);
  if (error || !fs::exists(own)) return false;
  return !fs::is_directory(fs::status(seen, error));
}

// Creates the file as the download would; false when the system refuses the name.
bool CreateFile(const std::string &name) {
  if (name.find('\0') != std::string::npos) return false;
  const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  close(fd);
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzedDataProvider input(data, size);
  const fs::path folder = kestrawl::fuzz::FreshFolder(
      kestrawl::fuzz::AsComponent(input.ConsumeRandomLengthString(24), 24, "dest", true));
  // The prefix is the user's own text: any bytes but a folder separator or a NUL byte ("." and
  // ".." included).
  std::string prefix;
  for (const char c : input.ConsumeRandomLengthString(12)) {
    if (c != '/' && c != '\0') prefix += c;
  }
  // The folder as it may be typed: blanks around it, with or without the final "/".
  std::string folderText = folder.string();
  if (input.ConsumeBool()) folderText += '/';
  if (input.ConsumeBool()) folderText = " \t" + folderText + "\r\n";
  const int existing = input.ConsumeIntegralInRange(0, 3);
  for (int i = 0; i < existing; ++i) {
    CreateFile(
        (folder / kestrawl::fuzz::AsComponent(input.ConsumeRandomLengthString(16), 16, "taken"))
            .string());
  }

  kestrawl::SequenceNameSettings settings;
  settings.destFolder = folderText;
  settings.filePrefix = prefix;
  settings.alphabet = input.ConsumeIntegralInRange<int32_t>(-1, 5);
  settings.chk1 = input.ConsumeBool();
  settings.chk2 = input.ConsumeBool();
  const bool userWidths = input.ConsumeBool();
  settings.digitCount1 =
      userWidths ? input.ConsumeIntegralInRange(1, 30) : input.ConsumeIntegral<int32_t>();
  settings.digitCount2 =
      userWidths ? input.ConsumeIntegralInRange(1, 30) : input.ConsumeIntegral<int32_t>();
  const auto value1 = input.ConsumeIntegral<int32_t>();
  const auto value2 = input.ConsumeIntegral<int32_t>();
  const std::string line = input.ConsumeRemainingBytesAsString();
  const std::string address = kestrawl::GetListURL(line);
  const std::string what =
      "folder " + Shown(folderText) + ", prefix " + Shown(prefix) + ", address " + Shown(address);

  // The list line: no blank left at either end, and nothing but blanks removed.
  FUZZ_CHECK(address.empty() || (static_cast<unsigned char>(address.front()) > 32 &&
                                 static_cast<unsigned char>(address.back()) > 32),
             "line " + Shown(line));
  FUZZ_CHECK(line.find(address) != std::string::npos, "line " + Shown(line));

  // The extension never leads anywhere: no separator, no drive, no NUL; one dot, in front.
  const std::string extension = kestrawl::ExtractURLExtension(address);
  FUZZ_CHECK(extension.find_first_of(std::string("/\\:\0", 4)) == std::string::npos,
             what + ": extension " + Shown(extension));
  FUZZ_CHECK(extension.empty() || (extension.front() == '.' && address.ends_with(extension) &&
                                   std::count(extension.begin(), extension.end(), '.') == 1),
             what + ": extension " + Shown(extension));

  const std::string sequenceName =
      kestrawl::BuildSequenceFileName(settings, value1, value2, extension);
  const std::string sequenceWhat = what + ", alphabet " + std::to_string(settings.alphabet) +
                                   ", widths " + std::to_string(settings.digitCount1) + "/" +
                                   std::to_string(settings.digitCount2) + ", values " +
                                   std::to_string(value1) + "/" + std::to_string(value2) + ": " +
                                   Shown(sequenceName);
  if (!settings.chk1 && !settings.chk2) {
    FUZZ_CHECK(sequenceName.empty(), sequenceWhat);
  } else if (!sequenceName.empty()) {
    FUZZ_CHECK(sequenceName.starts_with(folder.string() + "/"), sequenceWhat);
    FUZZ_CHECK(sequenceName.size() <= kestrawl::kMaxFileNameLength, sequenceWhat);
    FUZZ_CHECK(StaysInFolder(sequenceName, folder), sequenceWhat);
  } else {
    // The widths a user can set always give a name, unless the address makes it too long.
    FUZZ_CHECK(!userWidths || folder.string().size() + prefix.size() + extension.size() + 160 >
                                  kestrawl::kMaxFileNameLength,
               sequenceWhat);
  }

  if (address.empty()) return 0; // an empty line is skipped, never named
  // The last part as the rule states it: after the last "/", "\" or ":" of the address without
  // its user information (a password never becomes a name), without NUL bytes, and nothing
  // for "." and "..".
  const std::string named = kestrawl::WithoutUserInfo(address);
  std::string lastPart = named.substr(named.find_last_of("/\\:") + 1);
  lastPart.erase(std::remove(lastPart.begin(), lastPart.end(), '\0'), lastPart.end());
  if (lastPart == "." || lastPart == "..") lastPart.clear();
  const std::string plainName = folder.string() + "/" + prefix + lastPart;
  for (int item = 1; item <= 2; ++item) {
    const bool plainFree = !NamesAFile(plainName);
    const std::string name = kestrawl::BuildListFileName(folderText, prefix, address);
    const std::string itemWhat = what + ", item " + std::to_string(item) + ": " + Shown(name);
    if (prefix + lastPart == "..") { // the folder above is no name for a file
      FUZZ_CHECK(name.empty(), itemWhat);
      break;
    }
    if (plainFree) FUZZ_CHECK(name == plainName, itemWhat + ", expected " + Shown(plainName));
    // Empty is the defined answer when the number to continue is past the last one tried
    // ('pic (20000000).jpg' taken); the item then fails to be written, and nothing else.
    if (name.empty()) break;
    FUZZ_CHECK(name.starts_with(folder.string() + "/"), itemWhat);
    FUZZ_CHECK(name.find('\0') == std::string::npos, itemWhat);
    FUZZ_CHECK(StaysInFolder(name, folder), itemWhat);
    FUZZ_CHECK(!NamesAFile(name), itemWhat + " names an existing file");
    // The next item of the same address must not land on this one's file.
    if (!CreateFile(name)) break;
  }
  return 0;
}
