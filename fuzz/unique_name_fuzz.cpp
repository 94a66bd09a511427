// MakeUniqueFileName against a small real folder: the folder's name and the names already in
// it (files, folders and links that lead nowhere) come from the input, as do the wanted name,
// the style and the digit count. The answer is empty or names nothing but a folder, keeps the
// folder part exactly and adds no other, keeps the extension, and is the wanted name itself
// exactly when that is free and the digit count is 0.

#include "fuzz_support.hpp"
#include "support/unique_file_name.hpp"

#include <fuzzer/FuzzedDataProvider.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using kestrawl::fuzz::Shown;

// Taken by anything but a folder (a link that leads nowhere is taken).
bool Taken(const std::string &name) {
  std::error_code error;
  const fs::file_status own = fs::symlink_status(name, error);
  if (error || !fs::exists(own)) return false;
  return !fs::is_directory(fs::status(name, error));
}

void Make(const fs::path &entry, int kind) {
  std::error_code ignored;
  switch (kind) {
  case 0: {
    const int fd = open(entry.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) close(fd);
    break;
  }
  case 1:
    fs::create_directory(entry, ignored);
    break;
  default:
    fs::create_symlink("nowhere", entry, ignored);
    break;
  }
}

// The extension as the rule defines it: from the last dot of the file-name part, or empty.
std::string Extension(const std::string &fileName) {
  const size_t dot = fileName.rfind('.');
  return dot == std::string::npos ? std::string() : fileName.substr(dot);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzedDataProvider input(data, size);
  const fs::path folder = kestrawl::fuzz::FreshFolder(
      kestrawl::fuzz::AsComponent(input.ConsumeRandomLengthString(20), 20, "d"));

  std::string style;
  switch (input.ConsumeIntegralInRange(0, 5)) {
  case 0:
  case 1:
    style = "("; // what the URL-list run uses
    break;
  case 2:
    style = "[";
    break;
  case 3:
    style = "_";
    break;
  case 4:
    break;
  default: // any text that is no path of its own
    for (const char c : input.ConsumeRandomLengthString(3)) {
      if (c != '/' && c != '\0') style += c;
    }
  }
  int32_t digitCount = 0;
  switch (input.ConsumeIntegralInRange(0, 5)) {
  case 0:
    digitCount = input.ConsumeIntegral<int32_t>();
    break;
  case 1:
    digitCount = input.ConsumeIntegralInRange(-2, 4);
    break;
  default:
    break;
  }

  const std::string wanted =
      kestrawl::fuzz::AsComponent(input.ConsumeRandomLengthString(24), 24, "pic.jpg");
  const std::string wantedName = (folder / wanted).string();
  if (input.ConsumeBool()) Make(wantedName, input.ConsumeIntegralInRange(0, 2));
  const int others = input.ConsumeIntegralInRange(0, 4);
  for (int i = 0; i < others && input.remaining_bytes() > 0; ++i) {
    const int kind = input.ConsumeIntegralInRange(0, 2);
    Make(folder / kestrawl::fuzz::AsComponent(input.ConsumeRandomLengthString(24), 24, "x"), kind);
  }

  const bool wantedFree = !Taken(wantedName);
  const std::string result = kestrawl::MakeUniqueFileName(wantedName, style, digitCount);
  const std::string what = "folder " + Shown(folder.filename().string()) + ", wanted " +
                           Shown(wanted) + (wantedFree ? " (free)" : " (taken)") + ", style " +
                           Shown(style) + ", digits " + std::to_string(digitCount) + ": " +
                           Shown(result);

  if (digitCount > kestrawl::kMostUniqueDigits) {
    FUZZ_CHECK(result.empty(), what);
    return 0;
  }
  if (digitCount == 0 && wantedFree) FUZZ_CHECK(result == wantedName, what);
  if (result.empty()) return 0;
  FUZZ_CHECK(digitCount == 0 || result != wantedName, what);
  FUZZ_CHECK(!Taken(result), what + " is taken");
  const std::string folderPart = folder.string() + "/";
  FUZZ_CHECK(result.starts_with(folderPart) &&
                 result.find('/', folderPart.size()) == std::string::npos,
             what + " leaves the folder");
  FUZZ_CHECK(result.ends_with(Extension(wanted)), what + " loses the extension");
  return 0;
}
