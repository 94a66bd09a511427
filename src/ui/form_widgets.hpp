// Two label kinds the main window needs beyond QLabel: one that acts on a click (the maker's
// link, the paused banner) and one that cuts its text with an ellipsis (the last error).
#pragma once

#include <QLabel>

namespace kestrawl {

// Emits Click for a left click released on it; when it takes keyboard focus, Enter, Return
// and Space act as a click too, and a focus frame shows where the focus is.
class ClickLabel : public QLabel {
  Q_OBJECT
public:
  explicit ClickLabel(QWidget *parent = nullptr);

  void setVisible(bool visible) override;

signals:
  void Click();
  // Emitted before the label is shown and after it is hidden, so that whatever gives way to
  // it does so before the layout first counts it, and takes the room back only once it has
  // gone.
  void ShowingChanged(bool showing);

protected:
  void mouseReleaseEvent(QMouseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void paintEvent(QPaintEvent *event) override;
};

// Shows as much of its text as fits, with "…" at the end when cut; text() stays whole. It
// asks for no width of its own, so a long text never widens the window.
class ElidedLabel : public QLabel {
  Q_OBJECT
public:
  explicit ElidedLabel(QWidget *parent = nullptr);

  QSize minimumSizeHint() const override;
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent *event) override;
};

} // namespace kestrawl
