// The transfer service on libcurl's multi interface, driven by the program's event loop: every
// socket a transfer uses is watched by the loop and every timer the library asks for is a
// loop timer, so transfers go on while the window handles its events, and several can run at
// once. Each body streams into a temporary file beside its destination.
//
// The two back-ends:
//   Client          the program's HTTP client (`IdHTTP1`): the Accept value "text/html, */*"
//                   and the User-Agent and Referer set (by design the client's own User-Agent
//                   and no Referer), cookies kept in memory and shared by all its transfers, no
//                   proxy, no redirection followed; a final status outside 2xx fails with its
//                   status line ("HTTP/1.1 404 Not Found"); progress reported to the listener.
//   SystemDownload  the system download (`URLDownloadToFile`): follows up to MaxRedirections
//                   redirections, honours the proxy environment variables, unpacks compressed
//                   answers, keeps cookies only along one chain of redirections, and reports a
//                   code (systemCode) with the error text "Unknown Error":
//                     INET_E_INVALID_URL         the address cannot be used
//                     INET_E_RESOURCE_NOT_FOUND  name lookup or connection failed, or 404 / 410
//                     INET_E_CONNECTION_TIMEOUT  no connection, or nothing received, in time
//                     INET_E_REDIRECT_FAILED     too many redirections
//                     INET_E_DOWNLOAD_FAILURE    any other status outside 2xx, or a broken body
//                     E_FAIL                     the file cannot be created or written
//                     E_OUTOFMEMORY
// The listener hears of a transfer's progress once the library has returned from the work that
// brought it, never from inside the library's callbacks: what it does there (paint, handle
// events, start or cancel transfers) cannot reach into the library from inside itself. Every
// answer of the library's multi interface is looked at; one that fails the whole interface
// ends every transfer under way with "The HTTP client failed: " and the library's message.
// Connections are kept and reused across transfers of both. Both give up on a server that
// does not connect, stops sending, or sends too slowly, within the time-outs (their texts for
// the client: ConnectTimeoutText, StallTimeoutText, LowSpeedText; the system download gives
// LowSpeedText too). Both bound what a body may write: the request's maxFileSize
// (FileTooLargeText), the room left on the disk (DiskReserve), and for the system download,
// which unpacks compressed answers, kInflateRatio (kInflatedBodyText); the system download
// reports these with its codes and these texts. No bound leaves any part of a file behind.
// The bandwidth cap a request brings (limitRate) holds all transfers together to that many
// bytes a second (engine/rate_limit.hpp).
// Over https both offer HTTP/2 and wait for the connection to their host that is being made:
// where the server takes HTTP/2, transfers to one host share one connection, a stream each;
// otherwise each has its HTTP/1.1 connection as before. Plain http is HTTP/1.1 unless a
// request asks for HTTP/2 from the first byte (http2PriorKnowledge); libcurl 7.88 fails the
// second stream on such a reused connection, so each of those transfers has one of its own.
// Certificates are always checked; a request's caFile replaces the library's bundle of
// certificate authorities.
#pragma once

#include "engine/event_loop.hpp"
#include "engine/transfer_service.hpp"
#include "support/file_writer.hpp"
#include "support/transfer_timeouts.hpp"

#include <memory>
#include <string>
#include <vector>

namespace kestrawl {

class CurlTransferService final : public TransferService {
public:
  static constexpr const char *Accept = "text/html, */*";
  static constexpr const char *UserAgent = kDesignUserAgent;
  // What the system download calls itself unless it is given another User-Agent.
  static constexpr const char *SystemUserAgent = "Mozilla/5.0 (X11; Linux x86_64) Kestrawl";

  // Without limits of its own, the service takes the program's (ProgramTransferTimeouts).
  explicit CurlTransferService(EventLoop &loop,
                               const TransferTimeouts &timeouts = ProgramTransferTimeouts());
  // Cancels whatever is still under way.
  ~CurlTransferService() override;
  CurlTransferService(const CurlTransferService &) = delete;
  CurlTransferService &operator=(const CurlTransferService &) = delete;

  void SetTimeouts(const TransferTimeouts &timeouts);
  // The room every transfer leaves on the disk (by design the smaller of 1 GiB and 5% of the
  // volume): a body that would eat into it fails.
  void SetDiskReserve(const DiskReserve &reserve);
  const TransferTimeouts &timeouts() const;

  TransferId Start(const TransferRequest &request) override;
  const TransferOutcome *Outcome(TransferId id) override;
  bool Commit(TransferId id, std::string &errorText) override;
  void Cancel(TransferId id) override;
  void Keep(TransferId id) override;
  void Rename(TransferId id, const std::string &fileName) override;
  void SetListener(TransferListener *listener) override;
  void SetRequestHeaders(const RequestHeaders &headers) override;
  void AddCookies(const std::vector<std::string> &lines) override;
  void Wait(int64_t deadlineMs) override;
  void Wake() override;
  int64_t NowMs() override;
  int64_t UnixTimeSeconds() override;

  // Transfers started and not yet ended.
  size_t InFlight() const;

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

} // namespace kestrawl
