#include "engine/rate_limit.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace kestrawl {
namespace {

// The library takes no smaller receive buffer.
constexpr long kSmallestBuffer = 1024;

} // namespace

void TokenBucket::SetRate(int64_t bytesPerSecond, int64_t nowMs) {
  Refill(nowMs);
  rate_ = std::max<int64_t>(bytesPerSecond, 0);
}

void TokenBucket::Refill(int64_t nowMs) {
  if (nowMs > lastMs_ && rate_ > 0) {
    const double most = std::max(static_cast<double>(rate_) / 10.0, 1.0);
    tokens_ = std::min(most, tokens_ + static_cast<double>(rate_) *
                                           static_cast<double>(nowMs - lastMs_) / 1000.0);
  }
  lastMs_ = std::max(lastMs_, nowMs);
}

void TokenBucket::Take(int64_t bytes, int64_t nowMs) {
  Refill(nowMs);
  if (rate_ > 0) tokens_ -= static_cast<double>(bytes);
}

int64_t TokenBucket::WaitMs(int64_t nowMs) {
  Refill(nowMs);
  if (rate_ <= 0 || tokens_ >= 0) return 0;
  return std::max<int64_t>(
      1, static_cast<int64_t>(std::ceil(-tokens_ * 1000.0 / static_cast<double>(rate_))));
}

RateGate::RateGate(EventLoop &loop, std::function<void()> afterResume)
    : loop_(loop), afterResume_(std::move(afterResume)),
      timer_(loop.MakeTimer([this] { OnTimer(); })) {}

RateGate::~RateGate() {
  timer_->Stop();
}

void RateGate::SetRate(int64_t bytesPerSecond) {
  if (bytesPerSecond == bucket_.Rate()) return;
  bucket_.SetRate(bytesPerSecond, loop_.NowMs());
  // Lifted or changed, the cap lets the held transfers go as soon as it allows.
  if (!held_.empty()) timer_->Start(bucket_.WaitMs(loop_.NowMs()));
}

bool RateGate::Admit(CURL *easy, size_t length) {
  if (!Limited()) return true;
  const int64_t now = loop_.NowMs();
  const int64_t wait = bucket_.WaitMs(now);
  if (wait > 0) {
    if (std::find(held_.begin(), held_.end(), easy) == held_.end()) held_.push_back(easy);
    timer_->Start(wait);
    return false;
  }
  bucket_.Take(static_cast<int64_t>(length), now);
  return true;
}

void RateGate::Forget(CURL *easy) {
  std::erase(held_, easy);
}

long RateGate::BufferSize(long largest) const {
  if (!Limited()) return largest;
  return static_cast<long>(std::clamp<int64_t>(bucket_.Rate() / 8, kSmallestBuffer, largest));
}

void RateGate::OnTimer() {
  const int64_t wait = bucket_.WaitMs(loop_.NowMs());
  if (wait > 0) {
    timer_->Start(wait);
    return;
  }
  // Let go in the order they were held; one the library brings bytes for at once may be held
  // again, and waits for the next turn.
  for (CURL *easy : std::exchange(held_, {})) curl_easy_pause(easy, CURLPAUSE_CONT);
  if (afterResume_) afterResume_();
}

} // namespace kestrawl
