// The preview window uPreview: a tool window that shows the image files a run hands it,
// keeps them in a list to step through, and deletes the one on view at a click. Its owner may
// give it a command on the file on view, Mark as Placeholder (spdPlaceholder), whose button
// shows only then.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QToolButton;

namespace Ui {
class dlgPreview;
}

namespace kestrawl {

class TLumarenView;

class TdlgPreview : public QWidget {
  Q_OBJECT
  // First, as the control fields below are taken from it.
  std::unique_ptr<Ui::dlgPreview> ui_;

public:
  // A tool window owned by owner (the main window), so it never outlives it. It starts
  // hidden, with an empty list and caption "Preview".
  explicit TdlgPreview(QWidget *owner);
  ~TdlgPreview() override;
  TdlgPreview(const TdlgPreview &) = delete;
  TdlgPreview &operator=(const TdlgPreview &) = delete;

  // Adds the file if it is of a known image type, makes the newest entry current and shows
  // it. Never throws.
  void AddFile(const std::string &fileName) noexcept;
  // Loads and shows the current entry, or empties the viewer. Never throws.
  void ShowCurrentFile() noexcept;
  // Copies the window's outer size and position into the preview placement variables.
  void StorePlacement();

  const std::vector<std::string> &FileList() const { return FFileList; }
  int32_t FileIndex() const { return FFileIndex; }
  const std::string &CurrentFile() const { return FCurrentFile; }

  // The controls, by their form names.
  TLumarenView *lmPreview;
  QToolButton *spdDelete;
  QToolButton *spdPrevious;
  QToolButton *spdNext;
  QToolButton *spdPlaceholder;

  void spdNextClick() noexcept;
  void spdPreviousClick() noexcept;
  void spdDeleteClick() noexcept;
  // Hands the file on view to the placeholder command.
  void spdPlaceholderClick() noexcept;

  // Marks the file as a placeholder; the files it deletes, then or later, come back through
  // RemoveFiles.
  using PlaceholderCommand = std::function<void(const std::string &file)>;
  void SetPlaceholderCommand(PlaceholderCommand command);
  // Takes files that are gone off the list; the entry on view stays current when it is kept,
  // or its place goes to the one after.
  void RemoveFiles(const std::vector<std::string> &files) noexcept;

  // Showing a hidden window runs FormShow first, as the window comes up.
  void setVisible(bool visible) override;

protected:
  void closeEvent(QCloseEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void moveEvent(QMoveEvent *event) override;

private:
  void FormCreate();
  void FormShow();
  void FormClose();
  void FormResize();
  void ApplyOuterSize();

  PlaceholderCommand placeholderCommand_;
  std::string FCurrentFile;
  std::vector<std::string> FFileList;
  int32_t FFileIndex = -1;
  // An outer size from the stored placement that still waits for the window manager to
  // tell the frame's size, so that it can be turned into a client size (0: none waits).
  int32_t pendingOuterWidth_ = 0;
  int32_t pendingOuterHeight_ = 0;
};

} // namespace kestrawl
