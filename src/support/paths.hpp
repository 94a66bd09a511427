// Splitting and joining file paths in the Linux convention: "/" is the only separator and
// there are no drives.
#pragma once

#include <string>

namespace kestrawl {

// The path trimmed of blanks at both ends, with a "/" appended unless the trimmed path is
// empty or already ends in "/". A final "\" is part of the last folder's name, as the system
// reads it, so it gets its "/" too: "pics\" names the folder "pics\", not "pics".
std::string AddTrailingSlash(const std::string &path);

// The folder part: everything up to and including the last "/"; empty when there is none.
std::string ExtractFilePath(const std::string &path);

// The file-name part: everything after the last "/".
std::string ExtractFileName(const std::string &path);

// The extension: the file-name part from its last "." to its end, dot included; empty when
// the file-name part has no dot.
std::string ExtractFileExt(const std::string &path);

// The file-name part without its extension ('/a.b/file.tar.gz' gives 'file.tar').
std::string ExtractFileBaseName(const std::string &path);

} // namespace kestrawl
