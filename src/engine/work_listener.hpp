// The progress events of the HTTP client's transfers (`OnWorkBegin`, `OnWork`, `OnWorkEnd`).
#pragma once

#include <cstdint>

namespace kestrawl {

// A begun progress is always ended, also when its transfer fails or is cancelled.
class HttpWorkListener {
public:
  virtual ~HttpWorkListener() = default;
  // The body of a successful answer begins: its announced length, 0 when it gives none.
  virtual void OnWorkBegin(int64_t aWorkCountMax) = 0;
  // Bytes of the body received so far.
  virtual void OnWork(int64_t aWorkCount) = 0;
  virtual void OnWorkEnd() = 0;
  // After OnWorkBegin, when the body continues a partial file of `at` bytes: the counts then
  // include those bytes; total is the whole file's length, -1 when unknown.
  virtual void OnResumed(int64_t /*at*/, int64_t /*total*/) {}
  // The transfer broke or failed and is asked for again (attempt of most) in waitSeconds.
  virtual void OnRetry(int32_t /*attempt*/, int32_t /*most*/, int64_t /*waitSeconds*/) {}
};

} // namespace kestrawl
