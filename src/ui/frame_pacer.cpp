#include "ui/frame_pacer.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QScopedValueRollback>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace kestrawl {

FramePacer::FramePacer(QWidget &window, std::function<void()> beforePaint)
    : window_(window), beforePaint_(std::move(beforePaint)) {
  heldPaint_.setSingleShot(true);
  heldPaint_.setTimerType(Qt::PreciseTimer);
  connect(&heldPaint_, &QTimer::timeout, this, &FramePacer::MakeHeldPaint);
}

FramePacer::~FramePacer() {
  if (on_) QCoreApplication::instance()->removeEventFilter(this);
}

// Every paint of the window's widgets, an immediate repaint included, starts with an update
// request to the window; a layout request reaches the widget's layout before the widget's
// own event filters see it. Only the application's filters see both first, so the pacer is
// one of them while it is on.
void FramePacer::SetOn(bool on) {
  if (on == on_) return;
  on_ = on;
  lastFrame_.invalidate();
  if (on) {
    QCoreApplication::instance()->installEventFilter(this);
    return;
  }
  QCoreApplication::instance()->removeEventFilter(this);
  heldPaint_.stop();
  // The window paints what was held back now. A held update request must be made good in
  // any case: until one reaches the window, it asks for no other paint.
  StartFrame();
  SendUpdateRequest();
}

void FramePacer::SendUpdateRequest() {
  QEvent request(QEvent::UpdateRequest);
  QCoreApplication::sendEvent(&window_, &request);
}

bool FramePacer::FrameDue() const {
  return !on_ || !lastFrame_.isValid() || lastFrame_.elapsed() >= kFrameMilliseconds;
}

int FramePacer::MillisecondsToFrame() const {
  if (FrameDue()) return 0;
  return static_cast<int>(std::max<qint64>(kFrameMilliseconds - lastFrame_.elapsed(), 0));
}

void FramePacer::DoHeldLayouts() {
  const QScopedValueRollback<bool> layingOut(layingOut_, true);
  for (const QPointer<QWidget> &widget : std::exchange(layoutsToDo_, {})) {
    if (!widget) continue;
    QEvent request(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(widget, &request);
  }
  // A group laid out anew asks for the window's layout in turn.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

void FramePacer::StartFrame() {
  if (on_) lastFrame_.restart();
  DoHeldLayouts();
  beforePaint_();
}

void FramePacer::PaintNow(QWidget &widget) {
  StartFrame();
  const QScopedValueRollback<bool> now(paintingNow_, true);
  widget.repaint();
}

void FramePacer::RequestFrame() {
  if (!heldPaint_.isActive()) heldPaint_.start(MillisecondsToFrame());
}

void FramePacer::MakeHeldPaint() {
  if (!on_) return;
  if (!FrameDue()) {
    heldPaint_.start(MillisecondsToFrame());
    return;
  }
  SendUpdateRequest();
}

bool FramePacer::eventFilter(QObject *watched, QEvent *event) {
  if (!on_) return false;
  if (event->type() == QEvent::LayoutRequest) {
    if (layingOut_ || FrameDue() || !watched->isWidgetType()) return false;
    auto *widget = static_cast<QWidget *>(watched);
    if (widget->window() != &window_) return false;
    if (std::find(layoutsToDo_.begin(), layoutsToDo_.end(), widget) == layoutsToDo_.end()) {
      layoutsToDo_.emplace_back(widget);
    }
    RequestFrame();
    return true;
  }
  if (watched != &window_ || event->type() != QEvent::UpdateRequest || paintingNow_) return false;
  if (!FrameDue()) {
    RequestFrame();
    return true;
  }
  heldPaint_.stop();
  StartFrame();
  return false;
}

} // namespace kestrawl
