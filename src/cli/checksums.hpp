// Lists of SHA-256 digests in the form `sha256sum` writes and `sha256sum -c` reads: one line
// "<64 hex digits>  <name>" per file, a name holding a backslash or a line break escaped and
// its line begun with a backslash. kestrawl-cli writes the files a run saved (--checksums)
// and checks a folder against such a list (--verify).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrawl::cli {

struct ChecksumEntry {
  std::string sha256;
  std::string name;
};

// One line of a list, with its line break.
std::string ChecksumLine(const ChecksumEntry &entry);
// A line of a list read back; nothing when it is not one ("*" before the name, binary mode
// in sha256sum's words, is read as well).
std::optional<ChecksumEntry> ReadChecksumLine(const std::string &line);

// The name a saved file has in a list written to listFile: relative to the list's folder
// when the file lies below it, else as it is.
std::string NameInList(const std::string &fileName, const std::string &listFile);

// Writes the list in one go (it replaces the file only once it is complete); false with the
// reason when it cannot.
bool WriteChecksums(const std::string &listFile, const std::vector<ChecksumEntry> &entries,
                    std::string &errorText);

// Checks each file the list names (a relative name from the list's own folder) and prints
// "NAME: OK", "NAME: FAILED" or "NAME: FAILED open or read" for each on out, then a warning
// on err for what did not match, was unreadable or could not be read as a line. 0 when every
// file matches, 1 otherwise (also when the list itself cannot be read or names no file).
int VerifyChecksums(const std::string &listFile, int out, int err);

} // namespace kestrawl::cli
