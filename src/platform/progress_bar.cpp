#include "platform/progress_bar.hpp"

#include "engine/run_window.hpp"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace kestrawl {

ProgressBar::ProgressBar(QWidget *parent) : QProgressBar(parent) {
  setTextVisible(false);
  Show();
}

void ProgressBar::SetMax(int64_t maximum) {
  if (maximum < 0) throw std::runtime_error(kBarRangeErrorText);
  max_ = maximum;
  position_ = std::min(position_, max_);
  Show();
}

void ProgressBar::SetPosition(int64_t position) {
  position_ = std::clamp<int64_t>(position, 0, max_);
  Show();
}

void ProgressBar::Show() {
  // QProgressBar counts in int: halve both ends until the maximum fits, which keeps the
  // bar's proportion. A maximum of 0 is shown as an empty bar, not as Qt's busy indicator.
  int64_t shownMax = max_;
  int64_t shownPosition = position_;
  while (shownMax > std::numeric_limits<int>::max()) {
    shownMax /= 2;
    shownPosition /= 2;
  }
  if (shownMax == 0) shownMax = 1;
  setRange(0, static_cast<int>(shownMax));
  setValue(static_cast<int>(shownPosition));
}

} // namespace kestrawl
