// What the transfers need of the program's event loop: sockets to watch, timers, a clock, and
// a wait that handles events until something happens. The desktop program and the command
// line both drive it with their own loop; the engine never blocks on the network itself.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace kestrawl {

// A single-shot timer; starting it again moves its time.
class LoopTimer {
public:
  virtual ~LoopTimer() = default;
  virtual void Start(int64_t milliseconds) = 0;
  virtual void Stop() = 0;
};

// Tells when one socket can be read or written. Destroying it stops the watch, also from
// within its own callback.
class SocketWatch {
public:
  virtual ~SocketWatch() = default;
  virtual void Watch(bool read, bool write) = 0;
};

class EventLoop {
public:
  static constexpr int64_t kNoDeadline = -1;

  virtual ~EventLoop() = default;

  virtual std::unique_ptr<LoopTimer> MakeTimer(std::function<void()> onTimeout) = 0;
  virtual std::unique_ptr<SocketWatch>
  WatchSocket(int socket, std::function<void(bool readable, bool writable)> onReady) = 0;
  // A steady clock in milliseconds, for deadlines and for the waits.
  virtual int64_t NowMs() = 0;
  // Seconds since 1970 by the wall clock (for dates that servers send).
  virtual int64_t UnixTimeSeconds() = 0;
  // Handles events until Wake() is called or the deadline (NowMs) comes; a Wake() that came
  // since the last wait ended ends the next one at once.
  virtual void Wait(int64_t deadlineMs) = 0;
  virtual void Wake() = 0;
};

} // namespace kestrawl
