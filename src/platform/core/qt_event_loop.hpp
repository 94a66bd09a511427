// The program's event loop as the transfers need it (EventLoop): socket notifiers and timers
// of Qt, and a wait that runs a nested event loop, so that the window paints, moves and
// answers its user while the run waits for a transfer. Qt Core only: the command line uses it
// too.
#pragma once

#include "engine/event_loop.hpp"

#include <functional>

class QEventLoop;

namespace kestrawl {

class QtEventLoop final : public EventLoop {
public:
  // Runs the handling of events of a wait; the window puts its own guard around it, so that
  // what the user does in the meantime counts as the user's own commands.
  using WaitWrapper = std::function<void(const std::function<void()> &handleEvents)>;

  QtEventLoop() = default;
  QtEventLoop(const QtEventLoop &) = delete;
  QtEventLoop &operator=(const QtEventLoop &) = delete;

  void SetWaitWrapper(WaitWrapper wrapper) { wrapper_ = std::move(wrapper); }

  std::unique_ptr<LoopTimer> MakeTimer(std::function<void()> onTimeout) override;
  std::unique_ptr<SocketWatch>
  WatchSocket(int socket, std::function<void(bool readable, bool writable)> onReady) override;
  int64_t NowMs() override;
  int64_t UnixTimeSeconds() override;
  void Wait(int64_t deadlineMs) override;
  void Wake() override;

private:
  void HandleEventsUntilWoken(int64_t deadlineMs);

  WaitWrapper wrapper_;
  QEventLoop *waiting_ = nullptr;
  bool woken_ = false;
};

} // namespace kestrawl
