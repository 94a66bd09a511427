// What the fuzz targets share: a check that stops the run with a message the fuzzer keeps with
// the crashing input, and a scratch folder of the process's own for the targets that ask the
// file system about names.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>

namespace kestrawl::fuzz {

// Printable form of a text with arbitrary bytes, for the failure messages.
inline std::string Shown(std::string_view text) {
  std::string shown = "'";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte >= 127 || c == '\\' || c == '\'') {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      shown += escaped;
    } else {
      shown += c;
    }
  }
  return shown + "'";
}

[[noreturn]] inline void Fail(const char *condition, const std::string &detail, const char *file,
                              int line) {
  std::fprintf(stderr, "%s:%d: property broken: %s\n%s\n", file, line, condition, detail.c_str());
  std::abort();
}

// FUZZ_CHECK(condition, detail): detail is only built when the condition fails.
#define FUZZ_CHECK(condition, detail)                                                              \
  do {                                                                                             \
    if (!(condition)) ::kestrawl::fuzz::Fail(#condition, (detail), __FILE__, __LINE__);            \
  } while (false)

// A folder for this process alone, made at the first call and removed with everything in it
// when the process ends normally (libFuzzer often ends with _Exit, so scripts/fuzz gives each
// run a base folder of its own in KESTRAWL_FUZZ_SCRATCH and removes that). Without one it lies
// in memory (/dev/shm) where there is such a folder: the targets make and remove files for
// every input.
inline const std::filesystem::path &ScratchRoot() {
  static const std::filesystem::path root = [] {
    std::error_code error;
    const char *given = std::getenv("KESTRAWL_FUZZ_SCRATCH");
    const std::filesystem::path base =
        given != nullptr && *given != '\0'     ? std::filesystem::path(given)
        : access("/dev/shm", W_OK | X_OK) == 0 ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path(error);
    std::string pattern = (base / "kestrawl-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(ScratchRoot(), ignored);
    });
    return std::filesystem::path(pattern);
  }();
  return root;
}

// A fresh, empty folder below the scratch root with the given single-component name; the
// folder of the previous call is removed first, so each input starts clean.
inline std::filesystem::path FreshFolder(const std::string &name) {
  static std::filesystem::path previous;
  std::error_code ignored;
  if (!previous.empty()) std::filesystem::remove_all(previous, ignored);
  previous = ScratchRoot() / name;
  std::filesystem::remove_all(previous, ignored);
  std::filesystem::create_directory(previous);
  return previous;
}

// A text usable as one component of a path inside the scratch folder: no "/" and no NUL byte,
// not "." or "..", not empty, at most maxLength bytes. With asFolderText, nothing at its end
// that the folder text rule (AddTrailingSlash) takes away: no blank (bytes 0 to 32). A final
// backslash stays: it is part of the folder's name, as the run makes the folder.
inline std::string AsComponent(const std::string &text, size_t maxLength, const char *fallback,
                               bool asFolderText = false) {
  std::string component;
  for (const char c : text) {
    if (c != '/' && c != '\0' && component.size() < maxLength) component += c;
  }
  while (asFolderText && !component.empty() &&
         static_cast<unsigned char>(component.back()) <= 32) {
    component.pop_back();
  }
  if (component.empty() || component == "." || component == "..") component = fallback;
  return component;
}

} // namespace kestrawl::fuzz
