/*
 * A Qt spin box whose value lives only in its line edit's text: Value parses that text, and
 * SetValue clamps and writes it back. The bounds are kept in min_ and max_, and Lower and Upper
 * widen 0..0 to the full int32 range. The arrow logic (stepBy, stepEnabled) and the width hint
 * both read those effective bounds. Any text change, from the user or from code, emits Changed; a
 * left press in the text emits Click.
 */
#include "platform/spin_edit.hpp"

#include "support/integer_text.hpp"

#include <QEvent>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <algorithm>
#include <limits>

namespace kestrawl {

SpinEdit::SpinEdit(QWidget *parent) : QAbstractSpinBox(parent) {
  // Starts at "0" so that Value reads 0 before anything is set.
  lineEdit()->setText(QStringLiteral("0"));
  // Lets eventFilter see presses on the text field itself, which never reach mousePressEvent.
  lineEdit()->installEventFilter(this);
  connect(lineEdit(), &QLineEdit::textChanged, this, &SpinEdit::Changed);
}

// Falls back to min_, not Lower(), so text that does not parse reads as 0 when no bounds are set.
int32_t SpinEdit::Value() const {
  return StrToIntDef(lineEdit()->text().toStdString(), min_);
}

void SpinEdit::SetValue(int32_t value) {
  // With bounds 0..0 the value is written unclamped; with bounds 1..100, SetValue(250) shows
  // "100".
  if (min_ != 0 || max_ != 0) {
    if (value < min_) {
      value = min_;
    } else if (value > max_) {
      value = max_;
    }
  }
  lineEdit()->setText(QString::number(value));
}

void SpinEdit::SetBounds(int32_t minValue, int32_t maxValue) {
  min_ = minValue;
  max_ = maxValue;
  // The size hint depends on the bounds, so the layout must ask again.
  updateGeometry();
}

int32_t SpinEdit::Lower() const {
  return min_ == 0 && max_ == 0 ? std::numeric_limits<int32_t>::min() : min_;
}

int32_t SpinEdit::Upper() const {
  return min_ == 0 && max_ == 0 ? std::numeric_limits<int32_t>::max() : max_;
}

// With bounds -5..5 and value 4, stepBy(3) gives 7, which is clamped to 5.
void SpinEdit::stepBy(int steps) {
  // In 64 bits, so that a step past either end of the 32-bit range stops there instead of
  // coming round at the other end.
  const int64_t next = std::clamp<int64_t>(int64_t{Value()} + steps, Lower(), Upper());
  SetValue(static_cast<int32_t>(next));
  // The new number is selected so that typing replaces it.
  selectAll();
}

QAbstractSpinBox::StepEnabled SpinEdit::stepEnabled() const {
  if (isReadOnly()) return StepNone;
  const int32_t value = Value();
  StepEnabled enabled = StepNone;
  // At Upper the up arrow is greyed, and at Lower the down arrow; a value typed past a bound still
  // allows stepping back.
  if (value < Upper()) enabled |= StepUpEnabled;
  if (value > Lower()) enabled |= StepDownEnabled;
  return enabled;
}

QSize SpinEdit::sizeHint() const {
  ensurePolished();
  const QFontMetrics metrics(fontMetrics());
  int width = 0;
  // Both ends are measured because the lower one may be wider for its minus sign, as with
  // -2147483648 against 2147483647.
  for (const int32_t bound : {Lower(), Upper()}) {
    width = std::max(width, metrics.horizontalAdvance(QString::number(bound) + u' '));
  }
  // Room for the blinking text cursor.
  width += 2;
  QStyleOptionSpinBox option;
  initStyleOption(&option);
  // The style adds the frame and arrow buttons around the text area.
  return style()->sizeFromContents(QStyle::CT_SpinBox, &option,
                                   QSize(width, lineEdit()->sizeHint().height()), this);
}

void SpinEdit::mousePressEvent(QMouseEvent *event) {
  // Presses here land on the arrows; those in the text field reach the filter below.
  QAbstractSpinBox::mousePressEvent(event);
}

bool SpinEdit::eventFilter(QObject *watched, QEvent *event) {
  if (watched == lineEdit() && event->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
    // The event goes on to the base filter, so the line edit still receives the press.
    emit Click();
  }
  return QAbstractSpinBox::eventFilter(watched, event);
}

} // namespace kestrawl
