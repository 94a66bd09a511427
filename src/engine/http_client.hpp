// The program's HTTP client (`IdHTTP1`): one connection-keeping client for the main window's
// whole life. It sends the fixed Accept and User-Agent values, keeps cookies in memory only,
// follows no redirection, treats every final status outside 2xx as a failure named by its
// status line, and reports the progress of a body to one listener.
#pragma once

#include "support/transfer_timeouts.hpp"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace kestrawl {

// The client's progress events (`OnWorkBegin`, `OnWork`, `OnWorkEnd`), called on the thread
// that runs Get while it runs. A begun progress is always ended, also when the transfer fails.
class HttpWorkListener {
public:
  virtual ~HttpWorkListener() = default;
  // The body of a successful answer begins: its announced length, 0 when it gives none.
  virtual void OnWorkBegin(int64_t aWorkCountMax) = 0;
  // Bytes of the body received so far.
  virtual void OnWork(int64_t aWorkCount) = 0;
  virtual void OnWorkEnd() = 0;
};

// A failed Get: what() is the message the item log shows.
class HttpError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class HttpClient {
public:
  static constexpr const char *Accept = "text/html, */*";
  static constexpr const char *UserAgent = "Mozilla/3.0 (compatible; Indy Library)";

  // Without limits of its own, the client takes the program's (ProgramTransferTimeouts).
  explicit HttpClient(const TransferTimeouts &timeouts = ProgramTransferTimeouts());
  ~HttpClient();
  HttpClient(const HttpClient &) = delete;
  HttpClient &operator=(const HttpClient &) = delete;

  // The listener is not owned; nullptr (the start) reports nothing.
  void SetWorkListener(HttpWorkListener *listener);
  void SetTimeouts(const TransferTimeouts &timeouts);
  const TransferTimeouts &timeouts() const;

  // Fetches the address (http or https) and puts the whole body of a 2xx answer into body,
  // which it empties first. Throws HttpError on any failure:
  //   a final status outside 2xx      the status line as sent, e.g. "HTTP/1.1 404 Not Found"
  //   lookup, connection, TLS, read   the transfer library's own message
  //   no connection in time           ConnectTimeoutText(timeouts())
  //   nothing received for too long   StallTimeoutText(timeouts())
  //   the body does not fit in memory "Out of memory"
  // An exception thrown by the listener ends the transfer and comes out of Get unchanged.
  void Get(const std::string &address, std::string &body);

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

} // namespace kestrawl
