/*
 * Provides two QLabel kinds. ClickLabel turns a left-button release inside itself, or Enter,
 * Return or Space, into Click, and reports showing changes around the base call. ElidedLabel
 * paints its text cut to its width.
 */
#include "ui/form_widgets.hpp"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

namespace kestrawl {

ClickLabel::ClickLabel(QWidget *parent) : QLabel(parent) {}

void ClickLabel::setVisible(bool visible) {
  // The state flips only when the label is hidden and is asked to show, or the reverse; a repeated
  // call emits nothing.
  const bool changes = isHidden() == visible;
  if (changes && visible) emit ShowingChanged(true);
  QLabel::setVisible(visible);
  if (changes && !visible) emit ShowingChanged(false);
}

void ClickLabel::mouseReleaseEvent(QMouseEvent *event) {
  // A press dragged off the label and released outside it is passed to QLabel instead of clicking.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    emit Click();
    return;
  }
  QLabel::mouseReleaseEvent(event);
}

void ClickLabel::keyPressEvent(QKeyEvent *event) {
  switch (event->key()) {
  case Qt::Key_Return:
  case Qt::Key_Enter:
  case Qt::Key_Space:
    emit Click();
    return;
  default:
    QLabel::keyPressEvent(event);
  }
}

void ClickLabel::paintEvent(QPaintEvent *event) {
  QLabel::paintEvent(event);
  if (!hasFocus()) return;
  QPainter painter(this);
  QStyleOptionFocusRect frame;
  frame.initFrom(this);
  frame.backgroundColor = palette().color(backgroundRole());
  style()->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, &painter, this);
}

ElidedLabel::ElidedLabel(QWidget *parent) : QLabel(parent) {}

QSize ElidedLabel::minimumSizeHint() const {
  const QSize hint = QLabel::minimumSizeHint();
  // Eight average characters wide whatever the text, so a long text cannot widen the layout.
  return {fontMetrics().averageCharWidth() * 8, hint.height()};
}

QSize ElidedLabel::sizeHint() const {
  return {minimumSizeHint().width(), QLabel::sizeHint().height()};
}

void ElidedLabel::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
  // Cut to the width left after the margins on both sides.
  const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
  style()->drawItemText(&painter, area, QStyle::visualAlignment(layoutDirection(), alignment()),
                        palette(), isEnabled(), shown, foregroundRole());
}

} // namespace kestrawl
