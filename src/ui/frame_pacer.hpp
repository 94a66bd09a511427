// Holds a window's painting, and the layout of its controls, to at most once a frame while it
// is switched on (during a run, which changes the window many times a frame when its items
// are quick: every caption that changes asks for the layout of its group and of the window
// to be done again). What is asked for sooner is held back and done, at the next handling of
// events, once the frame is due: the layouts first, then the paint.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <vector>

class QWidget;

namespace kestrawl {

class FramePacer : public QObject {
  Q_OBJECT
public:
  static constexpr int kFrameMilliseconds = 16;

  // beforePaint runs before each paint of the window, so that what is kept back for the next
  // frame (the run log's new lines) reaches the screen with it.
  FramePacer(QWidget &window, std::function<void()> beforePaint);
  ~FramePacer() override;
  FramePacer(const FramePacer &) = delete;
  FramePacer &operator=(const FramePacer &) = delete;

  // Switched on, the next paint is let through at once; switched off, every paint and
  // layout is, and what was held back is done at once (beforePaint included).
  void SetOn(bool on);
  // True when a paint now keeps to one a frame (always while switched off).
  bool FrameDue() const;
  // Paints the widget, and whatever else in the window waits to be painted, now: for a
  // widget that must be seen while no events are handled. The caller checks FrameDue.
  void PaintNow(QWidget &widget);
  // A paint within a frame even when nothing in the window asks for one (beforePaint has
  // something to show).
  void RequestFrame();
  // How long until the next frame is due; 0 when it is.
  int MillisecondsToFrame() const;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void StartFrame();
  void DoHeldLayouts();
  void MakeHeldPaint();
  void SendUpdateRequest();

  QWidget &window_;
  std::function<void()> beforePaint_;
  // Widgets of the window whose layout waits for the next frame.
  std::vector<QPointer<QWidget>> layoutsToDo_;
  bool layingOut_ = false;
  bool on_ = false;
  bool paintingNow_ = false;
  // Since the last paint let through while switched on; invalid before the first.
  QElapsedTimer lastFrame_;
  // Makes the paint held back, or asked for by RequestFrame, when its frame is due.
  QTimer heldPaint_;
};

} // namespace kestrawl
