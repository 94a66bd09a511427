// Ctrl-C (SIGINT), SIGTERM (logout, shutdown) and a closed terminal (SIGHUP) as events of the
// program's event loop: the signal handler only writes the signal's number into a pipe, and a
// socket notifier on the pipe's other end hands it to the program, which then ends its run as
// an abort would, from the event loop, where the run can do it safely. The command line and
// the window both use it.
#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

namespace kestrawl {

class InterruptWatch {
public:
  // Installs the handlers; onSignal runs at each signal that arrives while the event loop
  // handles events. Only one watch may exist at a time.
  explicit InterruptWatch(std::function<void(int signal)> onSignal);
  // Puts the earlier handlers back.
  ~InterruptWatch();
  InterruptWatch(const InterruptWatch &) = delete;
  InterruptWatch &operator=(const InterruptWatch &) = delete;

  // The first signal that arrived, 0 while none has. A signal that came but has not been
  // handled by the event loop yet counts too.
  int FirstSignal();

private:
  void Drain();

  std::function<void(int)> onSignal_;
  int pipe_[2] = {-1, -1};
  std::unique_ptr<QSocketNotifier> notifier_;
  int first_ = 0;
};

} // namespace kestrawl
