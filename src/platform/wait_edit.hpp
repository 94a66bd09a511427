// The field of the wait between requests: a spin edit whose text may also be a range of
// milliseconds, "500-1500", each wait drawn from it (engine/wait_range.hpp). A single number
// reads exactly as in any spin edit; the arrows move a range as a whole.
#pragma once

#include "engine/wait_range.hpp"
#include "platform/spin_edit.hpp"

namespace kestrawl {

class WaitEdit : public SpinEdit {
  Q_OBJECT

public:
  explicit WaitEdit(QWidget *parent = nullptr);

  // The wait the text asks for, kept within the bounds (ReadWaitText).
  WaitRange Range() const;
  // Shows the range ("750" for a single number).
  void SetRange(const WaitRange &range);
  // The text asks for a range rather than one number.
  bool HoldsRange() const;

  void stepBy(int steps) override;
  // Wide enough for a range of the longest numbers within the bounds.
  QSize sizeHint() const override;

protected:
  StepEnabled stepEnabled() const override;
};

} // namespace kestrawl
