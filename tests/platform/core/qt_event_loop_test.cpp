// The program's event loop as the transfers use it: its waits end at their deadline or at a
// wake and handle events meanwhile, its timers fire once, and its socket watches report what a
// socket is ready for, also when they end from within their own report.

#include "platform/core/qt_event_loop.hpp"

#include <QTimer>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <memory>

namespace kestrawl {
namespace {

// Both ends of a connected pair of sockets, closed at the end of the test.
struct SocketPair {
  SocketPair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0); }
  ~SocketPair() {
    close(ends[0]);
    close(ends[1]);
  }
  int ends[2] = {-1, -1};
};

TEST(QtEventLoop, AWaitEndsAtItsDeadlineAndHandlesEventsMeanwhile) {
  QtEventLoop loop;
  int ticks = 0;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
  tick.start(5);
  const int64_t start = loop.NowMs();
  loop.Wait(start + 100);
  EXPECT_GE(loop.NowMs() - start, 100);
  EXPECT_GE(ticks, 3) << "events were handled while it waited";
}

TEST(QtEventLoop, AWakeEndsTheWaitUnderWayOrTheNextOne) {
  QtEventLoop loop;
  QTimer::singleShot(10, [&loop] { loop.Wake(); });
  const int64_t start = loop.NowMs();
  loop.Wait(EventLoop::kNoDeadline);
  EXPECT_LT(loop.NowMs() - start, 5000);

  loop.Wake();
  const int64_t again = loop.NowMs();
  loop.Wait(again + 5000);
  EXPECT_LT(loop.NowMs() - again, 1000) << "a wake before the wait ends it at once";
}

TEST(QtEventLoop, AWaitRunsWithinTheWrapperItIsGiven) {
  QtEventLoop loop;
  int wrapped = 0;
  bool timerInside = false;
  loop.SetWaitWrapper([&](const std::function<void()> &handleEvents) {
    ++wrapped;
    handleEvents();
    --wrapped;
  });
  QTimer::singleShot(1, [&] { timerInside = wrapped == 1; });
  loop.Wait(loop.NowMs() + 50);
  EXPECT_TRUE(timerInside);
}

TEST(QtEventLoop, ATimerFiresOnceAndCanBeMovedOrStopped) {
  QtEventLoop loop;
  int fired = 0;
  std::unique_ptr<LoopTimer> timer = loop.MakeTimer([&fired] { ++fired; });
  timer->Start(5);
  loop.Wait(loop.NowMs() + 60);
  EXPECT_EQ(fired, 1);
  timer->Start(5);
  timer->Stop();
  loop.Wait(loop.NowMs() + 30);
  EXPECT_EQ(fired, 1);
}

TEST(QtEventLoop, ASocketWatchReportsReadingAndWriting) {
  QtEventLoop loop;
  SocketPair pair;
  int readable = 0;
  int writable = 0;
  std::unique_ptr<SocketWatch> watch = loop.WatchSocket(pair.ends[0], [&](bool r, bool w) {
    readable += r ? 1 : 0;
    writable += w ? 1 : 0;
    if (w) loop.Wake();
  });
  watch->Watch(false, true);
  loop.Wait(loop.NowMs() + 1000);
  EXPECT_GE(writable, 1);
  EXPECT_EQ(readable, 0);

  watch->Watch(true, false);
  writable = 0;
  loop.Wait(loop.NowMs() + 30);
  EXPECT_EQ(readable, 0) << "nothing to read yet";
  ASSERT_EQ(write(pair.ends[1], "x", 1), 1);
  // Reading leaves the byte there; the watch ends from within its own report.
  watch->Watch(true, false);
  std::unique_ptr<SocketWatch> *self = &watch;
  std::unique_ptr<SocketWatch> ending = loop.WatchSocket(pair.ends[0], [&](bool, bool) {
    self->reset();
    loop.Wake();
  });
  watch.reset();
  watch = std::move(ending);
  watch->Watch(true, false);
  loop.Wait(loop.NowMs() + 1000);
  EXPECT_EQ(watch, nullptr);
  EXPECT_EQ(writable, 0);
}

} // namespace
} // namespace kestrawl
