// An integer field with up and down arrows (step 1) that reads as a spin edit should: its
// value is its text read as an integer, or its lower bound when the text does not read as
// one; setting a value limits it to the bounds, and bounds 0..0 mean no limits (the whole
// signed 32-bit range). Screen readers get the value, the bounds in force and the step.
#pragma once

#include <QAbstractSpinBox>
#include <cstdint>

namespace kestrawl {

class SpinEdit : public QAbstractSpinBox {
  Q_OBJECT
  // Qt's accessible spin box answers the value interface from these properties, by name.
  Q_PROPERTY(int value READ Value WRITE SetValue)
  Q_PROPERTY(int minimum READ Lower)
  Q_PROPERTY(int maximum READ Upper)
  Q_PROPERTY(int stepSize READ StepSize CONSTANT)

public:
  explicit SpinEdit(QWidget *parent = nullptr);

  int32_t Value() const;
  void SetValue(int32_t value);
  int32_t MinValue() const { return min_; }
  int32_t MaxValue() const { return max_; }
  // Sets both bounds; the text is left as it stands.
  void SetBounds(int32_t minValue, int32_t maxValue);
  // The bounds in force: the whole 32-bit range for bounds 0..0.
  int32_t Lower() const;
  int32_t Upper() const;
  static constexpr int32_t StepSize() { return 1; }

  void stepBy(int steps) override;
  // Wide enough for the longest number within the bounds.
  QSize sizeHint() const override;

signals:
  // A mouse click in the text field.
  void Click();
  // The text changed, by the user or by code.
  void Changed();

protected:
  StepEnabled stepEnabled() const override;
  void mousePressEvent(QMouseEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  int32_t min_ = 0;
  int32_t max_ = 0;
};

} // namespace kestrawl
