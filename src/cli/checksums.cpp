/*
 * Turns digests and names into list lines and back, and checks files against a list. ChecksumLine
 * escapes a name, and WriteChecksums joins those lines into one text handed to
 * WriteFileAtomically. ReadChecksumLine undoes the escaping, and VerifyChecksums reads a list line
 * by line through it, hashes each named file, prints one verdict per file on out and then totals
 * on err. NameInList and VerifyChecksums both take the list's folder to be the text up to its last
 * slash, so a name one writes relative to that folder resolves to the same file in the other.
 */
#include "cli/checksums.hpp"

#include "cli/cli_options.hpp"
#include "support/file_writer.hpp"
#include "support/sha256.hpp"
#include "support/shown_text.hpp"

#include <fstream>
#include <sstream>
#include <unistd.h>

namespace kestrawl::cli {
namespace {

// Accepts exactly 64 characters, each a hex digit of either case; ReadChecksumLine lowercases the
// digest only after this check.
bool IsHexDigest(const std::string &text) {
  if (text.size() != 64) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
      return false;
    }
  }
  return true;
}

// Loops because write may take only part of the text. An error or a zero return ends the loop
// quietly, and nothing reports it.
void WriteAll(int fd, const std::string &text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
    if (wrote <= 0) return;
    done += static_cast<size_t>(wrote);
  }
}

// Plural(1, "line is", "lines are") gives "1 line is"; Plural(3, ...) gives "3 lines are".
std::string Plural(int count, const char *one, const char *many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

} // namespace

// A backslash is doubled and a line break becomes \n. The line gets a leading backslash only when
// one of these occurred, so other names are written exactly as they are. Example: the name a\b
// gives "\<digest>  a\\b".
std::string ChecksumLine(const ChecksumEntry &entry) {
  std::string name;
  bool escaped = false;
  for (const char c : entry.name) {
    if (c == '\\') {
      name += "\\\\";
      escaped = true;
    } else if (c == '\n') {
      name += "\\n";
      escaped = true;
    } else {
      name += c;
    }
  }
  // Two spaces separate the digest from the name, so ReadChecksumLine finds the name at offset 66.
  return (escaped ? "\\" : "") + entry.sha256 + "  " + name + "\n";
}

std::optional<ChecksumEntry> ReadChecksumLine(const std::string &line) {
  std::string text = line;
  // Drops a trailing carriage return so that lists with CRLF line ends still read.
  if (!text.empty() && text.back() == '\r') text.pop_back();
  const bool escaped = !text.empty() && text.front() == '\\';
  if (escaped) text.erase(0, 1);
  // After any leading backslash, a line needs 64 digest characters, a space, a space or '*', and
  // at least one name character. That makes 67 the shortest line accepted.
  if (text.size() < 67 || text[64] != ' ' || (text[65] != ' ' && text[65] != '*')) {
    return std::nullopt;
  }
  ChecksumEntry entry{text.substr(0, 64), {}};
  if (!IsHexDigest(entry.sha256)) return std::nullopt;
  // Lowercases the digest so that the comparison in VerifyChecksums does not depend on how the
  // list spelled its hex digits.
  for (char &c : entry.sha256) c = c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c;
  const std::string name = text.substr(66);
  for (size_t i = 0; i < name.size(); ++i) {
    // Only in escaped lines does a backslash take the next character, with 'n' meaning a line
    // break and anything else, such as a second backslash, kept as written. A lone backslash at
    // the end is kept as it is.
    if (escaped && name[i] == '\\' && i + 1 < name.size()) {
      entry.name += name[i + 1] == 'n' ? '\n' : name[i + 1];
      ++i;
    } else {
      entry.name += name[i];
    }
  }
  return entry;
}

// Example: for the list out/sums.txt, the file out/a/b.jpg gives a/b.jpg. A file outside out/, or
// the folder text itself, is returned unchanged. A list name without a slash gives an empty
// folder, so every name stays as given.
std::string NameInList(const std::string &fileName, const std::string &listFile) {
  const size_t slash = listFile.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : listFile.substr(0, slash + 1);
  if (!folder.empty() && fileName.starts_with(folder) && fileName.size() > folder.size()) {
    return fileName.substr(folder.size());
  }
  return fileName;
}

bool WriteChecksums(const std::string &listFile, const std::vector<ChecksumEntry> &entries,
                    std::string &errorText) {
  std::string text;
  // The whole list is built in memory and passed on in one call, so there is no partial write per
  // entry.
  for (const ChecksumEntry &entry : entries) text += ChecksumLine(entry);
  return WriteFileAtomically(listFile, text, errorText);
}

int VerifyChecksums(const std::string &listFile, int out, int err) {
  const std::string prefix = std::string(kProgramName) + ": ";
  std::ifstream list(listFile, std::ios::binary);
  if (!list) {
    WriteAll(err, prefix + ShownText(listFile) + ": cannot be read\n");
    return 1;
  }
  // Uses the same folder rule as NameInList, so the relative names written there resolve to the
  // same files here.
  const size_t slash = listFile.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : listFile.substr(0, slash + 1);
  int checked = 0, mismatched = 0, unreadable = 0, badLines = 0;
  std::string line;
  while (std::getline(list, line)) {
    // Blank lines are skipped and are not counted as badly formatted.
    if (line.empty()) continue;
    const std::optional<ChecksumEntry> entry = ReadChecksumLine(line);
    if (!entry) {
      ++badLines;
      continue;
    }
    ++checked;
    // A name starting with '/' is used as it stands. Any other name is joined to the list's
    // folder, not to the current directory.
    const std::string file = entry->name.starts_with('/') ? entry->name : folder + entry->name;
    const std::string digest = Sha256OfFile(file);
    const std::string shown = ShownText(entry->name);
    // An empty digest is taken to mean that the file could not be opened or read.
    if (digest.empty()) {
      ++unreadable;
      WriteAll(out, shown + ": FAILED open or read\n");
    } else if (digest != entry->sha256) {
      ++mismatched;
      WriteAll(out, shown + ": FAILED\n");
    } else {
      WriteAll(out, shown + ": OK\n");
    }
  }
  if (badLines > 0) {
    WriteAll(err, prefix + "WARNING: " + Plural(badLines, "line is", "lines are") +
                      " improperly formatted\n");
  }
  if (unreadable > 0) {
    WriteAll(err, prefix + "WARNING: " + Plural(unreadable, "listed file", "listed files") +
                      " could not be read\n");
  }
  if (mismatched > 0) {
    WriteAll(err, prefix + "WARNING: " +
                      Plural(mismatched, "computed checksum did", "computed checksums did") +
                      " NOT match\n");
  }
  // A list with no readable entry at all is itself an error, reported after the warnings and with
  // status 1.
  if (checked == 0) {
    WriteAll(err, prefix + ShownText(listFile) + ": no properly formatted checksum lines found\n");
    return 1;
  }
  // Badly formatted lines alone leave the status at 0 once at least one entry was checked.
  return mismatched > 0 || unreadable > 0 ? 1 : 0;
}

} // namespace kestrawl::cli
