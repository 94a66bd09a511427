// The desktop shell's "open": a local folder or document, or a web address.
#pragma once

#include <string>
#include <vector>

class QUrl;

namespace kestrawl {

// Asks the desktop to open the target; false when it refuses. A target that is not a web
// address is taken as a local path.
bool ShellExecuteOpen(const std::string &target);

// What the desktop is asked to open: a text that begins with a scheme and "://" as it
// stands, anything else as a local path made absolute; an empty text gives an empty URL.
QUrl ShellTargetUrl(const std::string &target);

// While one of these lives, ShellExecuteOpen opens nothing: it records each target and
// answers with the given result.
class RecordedShell {
public:
  explicit RecordedShell(bool result = true);
  ~RecordedShell();
  RecordedShell(const RecordedShell &) = delete;
  RecordedShell &operator=(const RecordedShell &) = delete;

  const std::vector<std::string> &Opened() const { return opened_; }

private:
  friend bool ShellExecuteOpen(const std::string &);
  bool result_;
  std::vector<std::string> opened_;
  RecordedShell *previous_;
};

} // namespace kestrawl
