// The bandwidth cap of a run: one token bucket shared by every transfer under way. Bytes that
// arrive take tokens from it; while it is in debt every transfer that brings more is held
// (paused in the HTTP library) until the bucket has filled up again, so transfers that start
// or end simply share what there is. The bucket holds at most a tenth of a second's worth:
// after a quiet spell no burst carries the rate far past the cap.
#pragma once

#include "engine/event_loop.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

typedef void CURL;

namespace kestrawl {

class TokenBucket {
public:
  // Bytes a second; 0 sets no cap. The tokens kept so far stay.
  void SetRate(int64_t bytesPerSecond, int64_t nowMs);
  int64_t Rate() const { return rate_; }
  // The bytes that came at nowMs.
  void Take(int64_t bytes, int64_t nowMs);
  // Milliseconds from nowMs until more may come: 0 when it may come now.
  int64_t WaitMs(int64_t nowMs);

private:
  void Refill(int64_t nowMs);

  int64_t rate_ = 0;
  double tokens_ = 0;
  int64_t lastMs_ = 0;
};

// Holds and resumes the library's transfers to keep them, together, to the bucket's rate.
class RateGate {
public:
  // afterResume runs once held transfers have been let go again, outside the library.
  RateGate(EventLoop &loop, std::function<void()> afterResume);
  ~RateGate();
  RateGate(const RateGate &) = delete;
  RateGate &operator=(const RateGate &) = delete;

  // Bytes a second; 0 lets everything through. Transfers held stay held until their time.
  void SetRate(int64_t bytesPerSecond);
  bool Limited() const { return bucket_.Rate() > 0; }
  // From a transfer's write callback, with the bytes it brings: true when they may be taken
  // now (and they are counted), false when the transfer is held; its callback then answers
  // CURL_WRITEFUNC_PAUSE and the library brings the same bytes again once it is let go.
  bool Admit(CURL *easy, size_t length);
  // The transfer is done with: it is never resumed.
  void Forget(CURL *easy);
  // A receive buffer that keeps each hold short at the rate in force.
  long BufferSize(long largest) const;

private:
  void OnTimer();

  EventLoop &loop_;
  std::function<void()> afterResume_;
  TokenBucket bucket_;
  std::unique_ptr<LoopTimer> timer_;
  std::vector<CURL *> held_;
};

} // namespace kestrawl
