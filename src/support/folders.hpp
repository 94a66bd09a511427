// Looking for folders and making them, without asking or telling anyone: the rules under the
// window's folder helpers, which the command line uses on their own.
#pragma once

#include <string>

namespace kestrawl {

// True when a folder of that name exists (a file of that name is not one).
bool SafeDirectoryExists(const std::string &folder);

// A folder text of 3 characters or fewer is never made: it can only be a drive root (or
// shorter), which is there or not.
bool TooShortToMake(const std::string &folder);

// Creates the folder and every missing one above it; true when the folder exists afterwards.
// Never throws.
bool CreateFolderTree(const std::string &folder);

// True at once when the folder exists; else, unless the text is too short to make, creates
// it: the window's EnsureFolder without its warning.
bool EnsureFolderQuietly(const std::string &folder);

// True when a new file can be made in the folder, found by making a hidden empty file there
// and removing it again; false with the system's reason ("Permission denied", "Read-only file
// system", "No space left on device") otherwise. Never throws.
bool FolderTakesFiles(const std::string &folder, std::string &reason);

} // namespace kestrawl
