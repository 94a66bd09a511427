// A progress bar holding a range from 0 to its maximum. The range is 64-bit, so the
// distance between any two 32-bit values fits; it is scaled for display. A negative
// maximum is refused with the error "TProgressBar property out of range".
#pragma once

#include <QProgressBar>
#include <cstdint>

namespace kestrawl {

class ProgressBar : public QProgressBar {
  Q_OBJECT
public:
  explicit ProgressBar(QWidget *parent = nullptr);

  int64_t Max() const { return max_; }
  int64_t Position() const { return position_; }
  // Throws std::runtime_error("TProgressBar property out of range") when negative.
  void SetMax(int64_t maximum);
  // Kept within 0..Max.
  void SetPosition(int64_t position);

private:
  void Show();
  int64_t max_ = 100;
  int64_t position_ = 0;
};

} // namespace kestrawl
