// The system's exclamation sound for a command that has nothing to do, and a counting
// stand-in so that tests can check for it without sounding it.
#pragma once

namespace kestrawl {

// Sounds the exclamation beep.
void MessageBeep();

// While one of these lives, MessageBeep sounds nothing and is counted here instead.
// Instances nest; the newest one counts.
class CountedBeeps {
public:
  CountedBeeps();
  ~CountedBeeps();
  CountedBeeps(const CountedBeeps &) = delete;
  CountedBeeps &operator=(const CountedBeeps &) = delete;

  int Count() const { return count_; }

private:
  friend void MessageBeep();
  int count_ = 0;
  CountedBeeps *previous_;
};

} // namespace kestrawl
