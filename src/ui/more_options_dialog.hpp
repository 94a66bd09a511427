// The More Options dialog: the options a run uses less often than those of the main window's
// Options group, a page per concern. OK checks every page and stays open, on the page of the
// first value that is wrong and with a message naming it, while anything is wrong; Cancel
// changes nothing.
//
// Adding an option: a field of MoreOptions (engine/more_options.hpp) with the design value
// that changes nothing, its line in the settings store (platform/core/more_options_store.cpp),
// its control here (SetValues, Values, and a check in btnOKClick when it can be mistyped), and
// its spelling on the command line.
#pragma once

#include "engine/more_options.hpp"

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Ui {
class dlgMoreOptions;
}

namespace kestrawl {

class TdlgMoreOptions : public QDialog {
  Q_OBJECT
public:
  explicit TdlgMoreOptions(QWidget *owner);
  ~TdlgMoreOptions() override;
  TdlgMoreOptions(const TdlgMoreOptions &) = delete;
  TdlgMoreOptions &operator=(const TdlgMoreOptions &) = delete;

  void SetValues(const MoreOptions &values);
  // The values the controls show; a control whose text cannot be read keeps the value it was
  // given (btnOKClick does not let such a text through).
  MoreOptions Values() const;

  // The file dialog of spdCaFileClick: given the file shown, the chosen file, or nothing
  // when cancelled. Replaceable so that tests never block on a real dialog.
  using FileDialog =
      std::function<std::optional<std::string>(QWidget *owner, const std::string &current)>;
  void SetFileDialog(FileDialog dialog);

  void btnOKClick();
  void spdCaFileClick();

private:
  // The first value that cannot be read: its message, and the control to show it in.
  struct Mistake {
    std::string message;
    QWidget *control;
  };
  std::optional<Mistake> FirstMistake() const;

  std::unique_ptr<Ui::dlgMoreOptions> ui_;
  MoreOptions given_;
  FileDialog fileDialog_;
};

} // namespace kestrawl
