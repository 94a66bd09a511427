#include "preview/u_preview.hpp"

#include "lumaren/lumaren_io.hpp"
#include "lumaren/lumaren_view.hpp"
#include "platform/beep.hpp"
#include "preview/preview_glyphs.hpp"
#include "preview/preview_placement.hpp"
#include "support/desktop/folder_helpers.hpp"
#include "support/paths.hpp"

#include "ui_u_preview.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QToolButton>
#include <algorithm>

namespace kestrawl {

namespace {

constexpr Qt::WindowFlags kToolWindowWithCloseBox =
    Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

std::unique_ptr<Ui::dlgPreview> MakeForm(QWidget *form) {
  auto ui = std::make_unique<Ui::dlgPreview>();
  ui->setupUi(form);
  return ui;
}

QSize PrimaryScreenSize() {
  const QScreen *screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->geometry().size() : QSize();
}

} // namespace

TdlgPreview::TdlgPreview(QWidget *owner)
    : QWidget(owner, kToolWindowWithCloseBox), ui_(MakeForm(this)), lmPreview(ui_->lmPreview),
      spdDelete(ui_->spdDelete), spdPrevious(ui_->spdPrevious), spdNext(ui_->spdNext),
      spdPlaceholder(ui_->spdPlaceholder) {
  FormCreate();
}

TdlgPreview::~TdlgPreview() = default;

void TdlgPreview::FormCreate() {
  // The designed place, used until a stored placement is applied on show.
  move(100, 100);
  spdPrevious->setIcon(PreviewGlyphIcon(PreviewGlyph::Previous));
  spdNext->setIcon(PreviewGlyphIcon(PreviewGlyph::Next));
  spdDelete->setIcon(PreviewGlyphIcon(PreviewGlyph::Delete));
  spdPlaceholder->setIcon(PreviewGlyphIcon(PreviewGlyph::Placeholder));
  for (QToolButton *button : {spdPrevious, spdNext, spdDelete, spdPlaceholder}) {
    button->setAutoRaise(true);
  }
  connect(spdNext, &QToolButton::clicked, this, &TdlgPreview::spdNextClick);
  connect(spdPrevious, &QToolButton::clicked, this, &TdlgPreview::spdPreviousClick);
  connect(spdDelete, &QToolButton::clicked, this, &TdlgPreview::spdDeleteClick);
  connect(spdPlaceholder, &QToolButton::clicked, this, &TdlgPreview::spdPlaceholderClick);
  FormResize();
}

void TdlgPreview::FormShow() {
  const QSize screen = PrimaryScreenSize();
  // The place is set in one move: a hidden window does not read back the position it was
  // just given, so a second move would take a wrong value for the edge it keeps.
  QPoint place = pos();
  pendingOuterWidth_ = PreviewWidth > 0 && PreviewWidth < screen.width() ? PreviewWidth : 0;
  pendingOuterHeight_ = PreviewHeight > 0 && PreviewHeight < screen.height() ? PreviewHeight : 0;
  ApplyOuterSize();
  // The allowance is added on purpose: a window left up to 49 pixels past the right or
  // bottom edge of the screen comes back there.
  if (PreviewLeft > 0 && PreviewLeft < screen.width() + 50) place.setX(PreviewLeft);
  if (PreviewTop > 0 && PreviewTop < screen.height() + 50) place.setY(PreviewTop);
  if (place != pos()) move(place);
}

// The stored size is the outer one, frame included, while resize() takes the client size.
// Until the window manager has told the frame's size it counts as none; the size is then
// corrected once the frame is known, so that the window does not grow by its frame each
// time it is stored and applied again.
void TdlgPreview::ApplyOuterSize() {
  if (pendingOuterWidth_ <= 0 && pendingOuterHeight_ <= 0) return;
  const QSize frame = frameGeometry().size() - size();
  const int clientWidth = pendingOuterWidth_ > 0 ? pendingOuterWidth_ - frame.width() : width();
  const int clientHeight =
      pendingOuterHeight_ > 0 ? pendingOuterHeight_ - frame.height() : height();
  if (!frame.isNull()) pendingOuterWidth_ = pendingOuterHeight_ = 0;
  resize(std::max(clientWidth, 1), std::max(clientHeight, 1));
}

void TdlgPreview::FormClose() {
  StorePlacement();
}

void TdlgPreview::FormResize() {
  const int clientWidth = width();
  const int clientHeight = height();
  lmPreview->setGeometry(0, 0, clientWidth, clientHeight);
  const int top = clientHeight - spdDelete->height() - 3;
  const int deleteLeft = clientWidth - spdDelete->width() - 3;
  const int nextLeft = deleteLeft - spdNext->width() - 1;
  const int previousLeft = nextLeft - spdPrevious->width() - 1;
  spdDelete->move(deleteLeft, top);
  spdNext->move(nextLeft, top);
  spdPrevious->move(previousLeft, top);
  // Set apart from the three buttons of the list.
  spdPlaceholder->move(previousLeft - spdPlaceholder->width() - 4, top);
}

void TdlgPreview::StorePlacement() {
  const QRect outer = frameGeometry();
  PreviewWidth = outer.width();
  PreviewHeight = outer.height();
  PreviewLeft = outer.left();
  PreviewTop = outer.top();
}

void TdlgPreview::AddFile(const std::string &fileName) noexcept {
  try {
    if (IsKnownImageFile(fileName)) FFileList.push_back(fileName);
    FFileIndex = static_cast<int32_t>(FFileList.size()) - 1;
    ShowCurrentFile();
  } catch (...) {
    // A file that cannot be listed or shown is passed over without a word.
  }
}

void TdlgPreview::ShowCurrentFile() noexcept {
  try {
    if (FFileIndex >= 0) {
      if (static_cast<size_t>(FFileIndex) >= FFileList.size()) return;
      const std::string &entry = FFileList[static_cast<size_t>(FFileIndex)];
      // The name is taken before the load so that what is named is always what the list
      // holds, whatever the load does.
      FCurrentFile = entry;
      lmPreview->IO().LoadFromFileSized(entry, lmPreview->width(), lmPreview->height());
      setWindowTitle(QString::fromStdString("Preview - " + ExtractFileName(entry)));
    } else {
      lmPreview->Clear();
      FCurrentFile.clear();
      setWindowTitle(QStringLiteral("Preview"));
    }
  } catch (...) {
    // As above: the window keeps what was already set.
  }
}

void TdlgPreview::spdNextClick() noexcept {
  if (FFileIndex < static_cast<int32_t>(FFileList.size()) - 1) {
    ++FFileIndex;
    ShowCurrentFile();
  } else {
    MessageBeep();
  }
}

void TdlgPreview::spdPreviousClick() noexcept {
  if (FFileIndex > 0) {
    --FFileIndex;
    ShowCurrentFile();
  } else {
    MessageBeep();
  }
}

void TdlgPreview::spdDeleteClick() noexcept {
  if (FCurrentFile.empty() || FFileIndex < 0 ||
      static_cast<size_t>(FFileIndex) >= FFileList.size()) {
    MessageBeep();
    return;
  }
  // Nothing is asked and a failure is not reported: the entry leaves the list either way.
  DeleteFileIfExists(FCurrentFile);
  FCurrentFile.clear();
  FFileList.erase(FFileList.begin() + FFileIndex);
  FFileIndex = std::min(FFileIndex, static_cast<int32_t>(FFileList.size()) - 1);
  ShowCurrentFile();
}

void TdlgPreview::SetPlaceholderCommand(PlaceholderCommand command) {
  placeholderCommand_ = std::move(command);
  spdPlaceholder->setVisible(static_cast<bool>(placeholderCommand_));
}

void TdlgPreview::spdPlaceholderClick() noexcept {
  if (!placeholderCommand_ || FCurrentFile.empty()) {
    MessageBeep();
    return;
  }
  try {
    placeholderCommand_(FCurrentFile);
  } catch (...) {
    // The owner has said what went wrong; the list stays as it was.
  }
}

void TdlgPreview::RemoveFiles(const std::vector<std::string> &files) noexcept {
  int32_t index = 0;
  std::vector<std::string> kept;
  for (size_t i = 0; i < FFileList.size(); ++i) {
    if (std::find(files.begin(), files.end(), FFileList[i]) != files.end()) continue;
    if (static_cast<int32_t>(i) < FFileIndex) ++index;
    kept.push_back(FFileList[i]);
  }
  if (kept.size() == FFileList.size()) return;
  FFileList = std::move(kept);
  FFileIndex = std::min(index, static_cast<int32_t>(FFileList.size()) - 1);
  FCurrentFile.clear();
  ShowCurrentFile();
}

void TdlgPreview::setVisible(bool visible) {
  // Before Qt shows the window, so that the placement is in force when it appears, and
  // while the position still reads as it was set.
  if (visible && isHidden()) FormShow();
  QWidget::setVisible(visible);
}

void TdlgPreview::closeEvent(QCloseEvent *event) {
  FormClose();
  // A window with an owner is only hidden by its close box; it lives on with its list.
  event->accept();
}

void TdlgPreview::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  if (pendingOuterWidth_ > 0 || pendingOuterHeight_ > 0) {
    if (frameGeometry().size() != size()) ApplyOuterSize();
  }
  FormResize();
}

void TdlgPreview::moveEvent(QMoveEvent *event) {
  QWidget::moveEvent(event);
  if (pendingOuterWidth_ > 0 || pendingOuterHeight_ > 0) {
    if (frameGeometry().size() != size()) ApplyOuterSize();
  }
}

} // namespace kestrawl
