#include "support/desktop/folder_helpers.hpp"

#include "platform/message_dlg.hpp"
#include "platform/screen_cursor.hpp"
#include "platform/shell.hpp"

#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace kestrawl {
namespace {

// A failure to create the folder; it never leaves ForceFolder.
class EError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// A box that cannot even be shown leaves the helper's answer standing. The folder text is
// put in as it stands, so a "%" in it is just a character.
void ShowWarning(std::string_view before, std::string_view folder = {},
                 std::string_view after = {}) noexcept {
  try {
    std::string text(before);
    text.append(folder).append(after);
    MessageDlg(text, TMsgDlgType::mtWarning, mbOK);
  } catch (...) {
    // Nothing is left to tell the user with.
  }
}

} // namespace

bool ForceFolder(const std::string &folder, bool askFirst, bool warnOnFailure) {
  if (TooShortToMake(folder)) return false;
  try {
    // Asking whether to create a folder that is already there would tell the user
    // something untrue; there is nothing to create.
    if (SafeDirectoryExists(folder)) return true;
    if (askFirst) {
      const std::string question =
          "The folder, " + folder + ", does not exist.  Would you like to create it?";
      // Only a plain yes creates the folder: Cancel, a closed box or no answer at all do not.
      if (MessageDlg(question, TMsgDlgType::mtInformation, mbOK | mbCancel) != mrOk) return false;
    }
    if (!CreateFolderTree(folder)) throw EError("Directory not created");
    return true;
  } catch (...) {
    if (warnOnFailure) {
      ShowWarning("An error was encountered whilst trying to create the folder, ", folder, ".");
    }
    return false;
  }
}

bool EnsureFolder(const std::string &folder, bool warnOnFailure) {
  if (!warnOnFailure) return EnsureFolderQuietly(folder);
  return SafeDirectoryExists(folder) || ForceFolder(folder, false, true);
}

void ShellOpen([[maybe_unused]] QWidget *owner, const std::string &target) {
  bool opened = false;
  try {
    opened = ShellExecuteOpen(target);
  } catch (...) {
    // An error during the call is a failure like any other.
  }
  if (!opened) ShowWarning("Error encountered launching your web browser");
}

bool HasText(const std::string &text) {
  return !text.empty();
}

bool DeleteFileIfExists(const std::string &fileName) {
  if (fileName.empty()) return true;
  try {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(fileName, error);
    if (status.type() == std::filesystem::file_type::not_found) return true;
    // Anything else that cannot be looked at may well be there still.
    if (error) return false;
    if (std::filesystem::is_directory(status)) return true;
    std::filesystem::remove(fileName, error);
    return !error;
  } catch (...) {
    return false;
  }
}

HourglassHandler::HourglassHandler() : savedCursor_(ScreenCursor()) {
  SetScreenCursor(crHourGlass);
}

HourglassHandler::~HourglassHandler() {
  SetScreenCursor(static_cast<TCursor>(savedCursor_));
}

std::shared_ptr<HourglassHandler> ShowHourglass() {
  return std::make_shared<HourglassHandler>();
}

} // namespace kestrawl
