/*
 * A SpinEdit that also accepts a millisecond range as its text. When the text parses as a span
 * (ParseWaitSpan), Range, stepping and the enabled arrows act on both ends together. Otherwise
 * every call defers to the plain spin edit behaviour. Each read parses the current text again, so
 * the text is the only state.
 */
#include "platform/wait_edit.hpp"

#include <QFontMetrics>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <algorithm>

namespace kestrawl {

WaitEdit::WaitEdit(QWidget *parent) : SpinEdit(parent) {}

WaitRange WaitEdit::Range() const {
  // Value can be outside the bounds if typed, so it is clamped here too.
  if (!HoldsRange()) return WaitRange::Exactly(std::clamp(Value(), Lower(), Upper()));
  // Parsed again; HoldsRange has already made sure the value is present.
  const std::optional<WaitRange> span = ParseWaitSpan(text().toStdString());
  return {std::clamp(span->lowMs, Lower(), Upper()), std::clamp(span->highMs, Lower(), Upper())};
}

void WaitEdit::SetRange(const WaitRange &range) {
  // A single number goes through SetValue and is clamped to the bounds; range text is shown as
  // given.
  if (!range.IsRange()) {
    SetValue(range.lowMs);
    return;
  }
  lineEdit()->setText(QString::fromStdString(WaitRangeText(range)));
}

bool WaitEdit::HoldsRange() const {
  return ParseWaitSpan(text().toStdString()).has_value();
}

void WaitEdit::stepBy(int steps) {
  if (!HoldsRange()) {
    SpinEdit::stepBy(steps);
    return;
  }
  const WaitRange range = Range();
  // Bounds 0..2000 and range 500-1500: steps 1 gives 501-1501; steps -600 is held to -500, giving
  // 0-1000, so the width of the range never changes.
  const int64_t shift =
      std::clamp<int64_t>(steps, int64_t{Lower()} - range.lowMs, int64_t{Upper()} - range.highMs);
  SetRange({static_cast<int32_t>(range.lowMs + shift), static_cast<int32_t>(range.highMs + shift)});
  selectAll();
}

QAbstractSpinBox::StepEnabled WaitEdit::stepEnabled() const {
  // A single number follows the spin edit's own rules, read-only included.
  if (!HoldsRange()) return SpinEdit::stepEnabled();
  if (isReadOnly()) return StepNone;
  const WaitRange range = Range();
  StepEnabled enabled = StepNone;
  if (range.highMs < Upper()) enabled |= StepUpEnabled;
  if (range.lowMs > Lower()) enabled |= StepDownEnabled;
  return enabled;
}

QSize WaitEdit::sizeHint() const {
  ensurePolished();
  // Upper written twice, as for an unbounded field: "2147483647-2147483647".
  const QString widest = QString::number(Upper()) + u'-' + QString::number(Upper());
  // Room for the blinking text cursor.
  const int width = fontMetrics().horizontalAdvance(widest) + 2;
  QStyleOptionSpinBox option;
  initStyleOption(&option);
  return style()->sizeFromContents(QStyle::CT_SpinBox, &option,
                                   QSize(width, lineEdit()->sizeHint().height()), this);
}

} // namespace kestrawl
