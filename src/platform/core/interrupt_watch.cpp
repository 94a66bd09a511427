/*
 * Turns SIGINT, SIGTERM and SIGHUP into event-loop callbacks through a self-pipe. The constructor
 * makes a non-blocking pipe, points the signal handler at its write end through a global, and
 * watches the read end with a QSocketNotifier whose activation drains the pipe. The earlier
 * handlers are saved and put back in the destructor, before the notifier and the pipe go.
 */
#include "platform/core/interrupt_watch.hpp"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iterator>
#include <stdexcept>
#include <unistd.h>

namespace kestrawl {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
int gWriteEnd = -1;
// Holds the earlier handlers in the same order as kSignals.
struct sigaction gEarlier[std::size(kSignals)];

extern "C" void WriteSignal(int signal) {
  // Saved because a write inside the handler can change errno under the code it interrupted.
  const int savedErrno = errno;
  const auto byte = static_cast<unsigned char>(signal);
  // A full pipe already holds a signal to handle; one more adds nothing.
  [[maybe_unused]] const ssize_t wrote = ::write(gWriteEnd, &byte, 1);
  errno = savedErrno;
}

} // namespace

InterruptWatch::InterruptWatch(std::function<void(int signal)> onSignal)
    : onSignal_(std::move(onSignal)) {
  if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw std::runtime_error("cannot watch for Ctrl-C and SIGTERM: no pipe");
  }
  // Kept global because the signal handler has no way to reach this object.
  gWriteEnd = pipe_[1];
  struct sigaction action = {};
  action.sa_handler = WriteSignal;
  sigemptyset(&action.sa_mask);
  // Reads and writes of the program's own go on after the handler.
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &action, &gEarlier[i]);

  notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                   [this] { Drain(); });
}

InterruptWatch::~InterruptWatch() {
  for (size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &gEarlier[i], nullptr);
  notifier_.reset();
  gWriteEnd = -1;
  ::close(pipe_[0]);
  ::close(pipe_[1]);
}

int InterruptWatch::FirstSignal() {
  Drain();
  return first_;
}

void InterruptWatch::Drain() {
  unsigned char arrived[64];
  ssize_t got = 0;
  // The read end is non-blocking, so the loop ends on -1 once the pipe is empty instead of
  // waiting. first_ keeps only the first signal ever seen.
  while ((got = ::read(pipe_[0], arrived, sizeof arrived)) > 0) {
    for (ssize_t i = 0; i < got; ++i) {
      if (first_ == 0) first_ = arrived[i];
      if (onSignal_) onSignal_(arrived[i]);
    }
  }
}

} // namespace kestrawl
