// Folder, file, shell and busy-cursor helpers for the window and the run.
#pragma once

#include "support/folders.hpp"

#include <memory>
#include <string>

class QWidget;

namespace kestrawl {

// Creates the folder and every missing one above it; true when it exists afterwards.
// A text of 3 characters or fewer gives false at once. With askFirst the user is asked
// "The folder, %s, does not exist.  Would you like to create it?" (OK/Cancel); with
// warnOnFailure a failure shows "An error was encountered whilst trying to create the
// folder, %s.". Never throws.
bool ForceFolder(const std::string &folder, bool askFirst, bool warnOnFailure);

// True at once when the folder exists, else ForceFolder(folder, false, warnOnFailure).
bool EnsureFolder(const std::string &folder, bool warnOnFailure);

// Opens the target with the shell; a failure shows the warning "Error encountered
// launching your web browser". Never throws.
void ShellOpen(QWidget *owner, const std::string &target);

bool HasText(const std::string &text);

// Deletes the file if there is one: true when there was nothing to delete (an empty name,
// no such file, or a folder of that name) or the deletion succeeded. Never throws.
bool DeleteFileIfExists(const std::string &fileName);

// Shows the busy cursor from its making until it is destroyed, then restores the cursor
// that was in force when it was made.
class HourglassHandler {
public:
  HourglassHandler();
  ~HourglassHandler();
  HourglassHandler(const HourglassHandler &) = delete;
  HourglassHandler &operator=(const HourglassHandler &) = delete;

private:
  int savedCursor_;
};

// The busy cursor lasts until the last copy of the handle is released.
std::shared_ptr<HourglassHandler> ShowHourglass();

} // namespace kestrawl
