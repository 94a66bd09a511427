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
};

} // namespace kestrawl
