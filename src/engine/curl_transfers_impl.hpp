// The inside of CurlTransferService, shared by the files that build it: curl_transfers.cpp
// (the multi handle, its sockets and timers, outcomes and the service's own calls),
// curl_transfer_setup.cpp (the options and headers of a request) and curl_transfer_answer.cpp
// (what the library's callbacks do with an answer's headers and body). Not for other units.
#pragma once

#include "engine/curl_transfers.hpp"
#include "engine/partial_files.hpp"
#include "engine/rate_limit.hpp"
#include "support/file_writer.hpp"

#include <curl/curl.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kestrawl {

namespace curl_transfer {
char Lower(char c);
// A part of an address as the library reads it (its scheme, its host), in lower case; empty
// when it has none.
std::string AddressPart(const std::string &address, CURLUPart which);
} // namespace curl_transfer

struct CurlTransferService::Impl {
  // One transfer from its start until the run commits or cancels it; the callbacks fill in
  // what its answer has shown so far.
  struct Transfer {
    Impl *impl = nullptr;
    TransferId id = 0;
    TransferRequest request;
    CURL *easy = nullptr;
    curl_slist *headers = nullptr;
    curl_slist *otherHostHeaders = nullptr; // what a host other than the address's is sent
    std::string url;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    AtomicFileWriter writer;
    bool writerOpen = false;

    std::string statusLine;
    int64_t contentLength = -1;
    std::string contentType;
    std::string retryAfter;
    std::string etag;
    std::string lastModified;
    std::string contentRange;
    std::string contentEncoding;
    // The bytes of the partial file the body continues (0: from the start).
    int64_t offset = 0;
    bool bodyBegun = false;       // the final answer is a 2xx one (or a 416 that completes)
    bool completeByRange = false; // 416: the partial file holds the whole file already
    bool startAgain = false;      // the answer to the range asked for cannot be used
    bool dropBody = false;        // the system download's body of an error it reads itself
    PartialBegun partialBegun;
    bool location = false;     // the answer so far has a Location header
    bool finalHeaders = false; // the client has the headers of the final (non-1xx) answer
    bool success = false;      // that answer is a 2xx one
    bool begun = false;        // OnWorkBegin was sent to the listener
    bool anyByte = false;
    bool pageChecked = false;
    int64_t received = 0;
    int64_t dropped = 0;
    std::string failure; // our own reason for stopping the transfer
    bool writeFailed = false;
    bool overLimit = false; // a bound on the body or the disk's room stopped it
    // The system download's redirections so far, followed by the service itself so that the
    // extra headers go only to the address's own host.
    int redirects = 0;
    bool tooManyRedirects = false;
    bool redirectBody = false; // the body coming is that of a redirection: not the file
    bool stalled = false;
    bool connected = false; // the stall clock runs from the moment the request goes out
    int64_t lastActivity = 0;

    bool ended = false;
    TransferOutcome outcome;

    explicit Transfer(const TransferRequest &r) : request(r), writer(r.fileName) {}
    bool client() const { return request.backEnd == TransferBackEnd::Client; }
  };

  EventLoop &loop;
  TransferTimeouts timeouts;
  DiskReserve reserve;
  CURLM *multi = nullptr;
  CURLSH *cookies = nullptr;
  RequestHeaders requestHeaders{UserAgent, {}, {}, false, {}};
  // The cookies loaded from a file, which each system download starts with.
  std::vector<std::string> loadedCookies;
  std::unique_ptr<LoopTimer> curlTimer;
  std::unique_ptr<LoopTimer> stallTimer;
  // The bandwidth cap, which holds transfers back while the run is over it.
  std::unique_ptr<RateGate> gate;
  // The watch of every socket the library has asked about, kept for the next time a socket of
  // that number is watched: a kept connection is put aside and taken up again at every
  // transfer, and a watch costs more to make anew than to keep.
  struct Socket {
    std::unique_ptr<SocketWatch> watch;
    bool read = false;
    bool write = false;
    // Put aside with its connection: its read watch stays on, since switching it off and on
    // again for every transfer wakes the loop twice, and only tells of the server closing
    // the connection, on which it goes off (OnSocketReady).
    bool parked = false;
    // A connection's socket, which the library closes through OnCloseSocket; other sockets
    // (a name lookup's) are closed without a word, so their watches go off when put aside.
    bool connection = false;
    void Watch(bool r, bool w) {
      if (r != read || w != write) watch->Watch(r, w);
      read = r;
      write = w;
    }
  };
  std::map<curl_socket_t, Socket> sockets;
  std::map<TransferId, std::unique_ptr<Transfer>> transfers;
  TransferId nextId = 1;
  TransferListener *listener = nullptr;

  // Progress heard in the library's callbacks, told to the listener once the library has
  // returned: the listener may paint, handle events or start and cancel transfers, none of
  // which may happen inside the library.
  struct ProgressEvent {
    enum Kind { Begin, Work, Partial } kind;
    TransferId id;
    int64_t value;
  };
  std::vector<ProgressEvent> progress;
  // Library handles that could not be taken off the multi handle when they were done with;
  // tried again after the next action.
  std::vector<CURL *> leftHandles;

  explicit Impl(EventLoop &l) : loop(l) {}

  void Configure(Transfer &t);
  void ConfigureProtocol(Transfer &t);
  void ConfigureHeaders(Transfer &t);
  void EndNow(Transfer &t, const std::string &failure, int32_t systemCode);
  void Finish(Transfer &t, CURLcode result);
  bool FollowRedirection(Transfer &t);
  void Release(Transfer &t);
  void MakeOutcome(Transfer &t, CURLcode result);
  bool OpenWriter(Transfer &t);
  bool WithinLimits(Transfer &t, size_t length);
  bool RejectsPage(Transfer &t);
  bool BeginBody(Transfer &t, long code);
  bool KeepsPartial(const Transfer &t) const;
  void OnSocketReady(curl_socket_t socket, bool readable, bool writable);
  void OnCurlTimer();
  void AfterAction(CURLMcode actionResult);
  void TellProgress();
  void FailUnderWay(const std::string &failure);
  void TakeOff(CURL *easy);
  void ArmStallTimer();
  void OnStallTimer();
  void Touch(Transfer &t) { t.lastActivity = loop.NowMs(); }
  // Tells the listener; an error it throws ends the transfer with the error's message, since
  // it must not pass through the library.
  template <class Event> bool Notify(Transfer &t, Event &&event);

  static int OnSocket(CURL *, curl_socket_t socket, int what, void *user, void *);
  static curl_socket_t OnOpenSocket(void *user, curlsocktype purpose, curl_sockaddr *address);
  static int OnCloseSocket(void *user, curl_socket_t socket);
  static int OnTimer(CURLM *, long timeoutMs, void *user);
  static size_t OnHeader(char *data, size_t size, size_t count, void *user);
  static size_t OnBody(char *data, size_t size, size_t count, void *user);
  static int OnRequestReady(void *user, char *, char *, int, int);
};

// Defined here, since every file of the service calls it.
template <class Event> bool CurlTransferService::Impl::Notify(Transfer &t, Event &&event) {
  if (listener == nullptr) return true;
  try {
    event(*listener);
    return true;
  } catch (const std::exception &error) {
    if (t.failure.empty()) t.failure = error.what();
  } catch (...) {
    if (t.failure.empty()) t.failure = kUnknownErrorText;
  }
  return false;
}

} // namespace kestrawl
