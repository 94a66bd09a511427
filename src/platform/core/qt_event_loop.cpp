#include "platform/core/qt_event_loop.hpp"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <limits>
#include <utility>

namespace kestrawl {
namespace {

int TimerInterval(int64_t milliseconds) {
  return static_cast<int>(std::clamp<int64_t>(milliseconds, 0, std::numeric_limits<int>::max()));
}

class QtTimer final : public LoopTimer {
public:
  explicit QtTimer(std::function<void()> onTimeout) {
    timer_.setSingleShot(true);
    // The library's timers and the run's waits are short and exact; the coarse default would
    // let them drift by up to a twentieth.
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, std::move(onTimeout));
  }
  void Start(int64_t milliseconds) override { timer_.start(TimerInterval(milliseconds)); }
  void Stop() override { timer_.stop(); }

private:
  QTimer timer_;
};

// Two notifiers, for reading and for writing. They are deleted later, not at once: the watch
// may end from within a notifier's own signal, and a new socket may take the same number
// meanwhile, which is why a notifier that goes is switched off first.
class QtSocketWatch final : public SocketWatch {
public:
  QtSocketWatch(int socket, std::function<void(bool, bool)> onReady)
      : read_(new QSocketNotifier(socket, QSocketNotifier::Read)),
        write_(new QSocketNotifier(socket, QSocketNotifier::Write)) {
    read_->setEnabled(false);
    write_->setEnabled(false);
    // The callback is copied into each connection, which Qt keeps alive while it runs.
    QObject::connect(read_, &QSocketNotifier::activated, read_,
                     [onReady] { onReady(true, false); });
    QObject::connect(write_, &QSocketNotifier::activated, write_,
                     [onReady] { onReady(false, true); });
  }
  ~QtSocketWatch() override {
    for (QSocketNotifier *notifier : {read_, write_}) {
      notifier->setEnabled(false);
      notifier->disconnect();
      notifier->deleteLater();
    }
  }
  QtSocketWatch(const QtSocketWatch &) = delete;
  QtSocketWatch &operator=(const QtSocketWatch &) = delete;

  void Watch(bool read, bool write) override {
    read_->setEnabled(read);
    write_->setEnabled(write);
  }

private:
  QSocketNotifier *read_;
  QSocketNotifier *write_;
};

} // namespace

std::unique_ptr<LoopTimer> QtEventLoop::MakeTimer(std::function<void()> onTimeout) {
  return std::make_unique<QtTimer>(std::move(onTimeout));
}

std::unique_ptr<SocketWatch>
QtEventLoop::WatchSocket(int socket, std::function<void(bool readable, bool writable)> onReady) {
  return std::make_unique<QtSocketWatch>(socket, std::move(onReady));
}

int64_t QtEventLoop::NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int64_t QtEventLoop::UnixTimeSeconds() {
  return QDateTime::currentSecsSinceEpoch();
}

void QtEventLoop::Wait(int64_t deadlineMs) {
  if (std::exchange(woken_, false)) return;
  const auto handle = [this, deadlineMs] { HandleEventsUntilWoken(deadlineMs); };
  if (wrapper_) {
    wrapper_(handle);
  } else {
    handle();
  }
  woken_ = false;
}

void QtEventLoop::HandleEventsUntilWoken(int64_t deadlineMs) {
  const bool timed = deadlineMs != kNoDeadline;
  const int64_t left = timed ? deadlineMs - NowMs() : 0;
  if (timed && left <= 0) {
    QCoreApplication::processEvents();
    return;
  }
  QEventLoop loop;
  QTimer deadline;
  deadline.setSingleShot(true);
  deadline.setTimerType(Qt::PreciseTimer);
  QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
  if (timed) deadline.start(TimerInterval(left));
  QEventLoop *outer = std::exchange(waiting_, &loop);
  const int ended = loop.exec();
  waiting_ = outer;
  if (ended >= 0 || woken_) return;
  // The application is quitting and starts no event loop any more: wait for events one
  // batch at a time instead, until the deadline or a wake.
  const QDeadlineTimer until =
      timed ? QDeadlineTimer(left) : QDeadlineTimer(QDeadlineTimer::Forever);
  while (!woken_ && !until.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
}

void QtEventLoop::Wake() {
  woken_ = true;
  if (waiting_ != nullptr) waiting_->quit();
}

} // namespace kestrawl
