#include "engine/curl_transfers.hpp"

#include "engine/error_identity.hpp"
#include "engine/partial_files.hpp"
#include "engine/rate_limit.hpp"
#include "engine/resume_answer.hpp"
#include "engine/system_download_codes.hpp"
#include "engine/web_page.hpp"
#include "support/address_parts.hpp"
#include "support/byte_size.hpp"
#include "support/file_writer.hpp"
#include "support/transfer_address.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

#include <sys/socket.h>
#include <unistd.h>

namespace kestrawl {
namespace {

// The body of a failure answer is read and dropped so the connection stays usable; one
// longer than this is not worth the wait, and the connection is given up instead.
constexpr int64_t kMaxDroppedBody = 256 * 1024;

// A body this long is worth a look at the room left on the disk before it comes.
constexpr int64_t kLargeBody = 16 * 1024 * 1024;

// Large reads mean fewer calls per megabyte for big files.
constexpr long kReceiveBufferSize = 512 * 1024;

const char *const kOutOfMemory = "Out of memory";

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return Lower(x) == Lower(y); });
}

// The value of a header line "Name: value" when its name is name (any letter case).
std::optional<std::string_view> HeaderValue(std::string_view line, std::string_view name) {
  if (line.size() <= name.size() || line[name.size()] != ':') return std::nullopt;
  for (size_t i = 0; i < name.size(); ++i) {
    if (Lower(line[i]) != Lower(name[i])) return std::nullopt;
  }
  std::string_view value = line.substr(name.size() + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && static_cast<unsigned char>(value.back()) <= ' ') value.remove_suffix(1);
  return value;
}

std::string_view WithoutLineEnd(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

// -1 when the value is not a plain decimal length.
int64_t ParseContentLength(std::string_view value) {
  int64_t length = -1;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
  if (error != std::errc() || end != value.data() + value.size() || length < 0) return -1;
  return length;
}

int32_t SystemCodeFor(CURLcode result, long status) {
  switch (result) {
  case CURLE_URL_MALFORMAT:
  case CURLE_UNSUPPORTED_PROTOCOL:
    return INET_E_INVALID_URL;
  case CURLE_COULDNT_RESOLVE_HOST:
  case CURLE_COULDNT_RESOLVE_PROXY:
  case CURLE_COULDNT_CONNECT:
    return INET_E_RESOURCE_NOT_FOUND;
  case CURLE_OPERATION_TIMEDOUT:
    return INET_E_CONNECTION_TIMEOUT;
  case CURLE_TOO_MANY_REDIRECTS:
    return INET_E_REDIRECT_FAILED;
  case CURLE_OUT_OF_MEMORY:
    return E_OUTOFMEMORY;
  case CURLE_HTTP_RETURNED_ERROR:
    return status == 404 || status == 410 ? INET_E_RESOURCE_NOT_FOUND : INET_E_DOWNLOAD_FAILURE;
  default:
    return INET_E_DOWNLOAD_FAILURE;
  }
}

// The failures that mean the connection broke: when no byte of an answer came before them,
// the server dropped the request (an overloaded one does).
bool IsBrokenConnection(CURLcode result) {
  return result == CURLE_RECV_ERROR || result == CURLE_SEND_ERROR || result == CURLE_GOT_NOTHING;
}

// Printable text and blanks only: no line break, no NUL, nothing that ends a header early.
bool IsSafeHeaderValue(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte == '\t' || (byte >= 0x20 && byte != 0x7f);
  });
}

bool IsConditional(const TransferRequest &request) {
  return !request.ifNoneMatch.empty() || !request.ifModifiedSince.empty();
}

void EnsureCurlReady() {
  static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (initialised != CURLE_OK) throw std::runtime_error(curl_easy_strerror(initialised));
}

// A part of an address as the library reads it (its scheme, its host), in lower case; empty
// when it has none.
std::string AddressPart(const std::string &address, CURLUPart which) {
  CURLU *parsed = curl_url();
  if (parsed == nullptr) return {};
  std::string text;
  char *part = nullptr;
  if (curl_url_set(parsed, CURLUPART_URL, address.c_str(), 0) == CURLUE_OK &&
      curl_url_get(parsed, which, &part, 0) == CURLUE_OK) {
    text = part;
    for (char &c : text) c = Lower(c);
  }
  curl_free(part);
  curl_url_cleanup(parsed);
  return text;
}

// libcurl's own words when its low-speed limit ends a transfer.
bool IsLowSpeedFailure(CURLcode result, const char *errorBuffer) {
  return result == CURLE_OPERATION_TIMEDOUT &&
         std::strncmp(errorBuffer, "Operation too slow", 18) == 0;
}

} // namespace

std::string FileTooLargeText(int64_t limit) {
  return "File too large: over the limit of " + FormatByteSize(limit);
}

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

void CurlTransferService::Impl::Configure(Transfer &t) {
  CURL *e = t.easy;
  t.url = EncodeBlanksInAddress(t.request.address);
  curl_easy_setopt(e, CURLOPT_URL, t.url.c_str());
  curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorBuffer);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_BUFFERSIZE, gate->BufferSize(kReceiveBufferSize));
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(std::max(timeouts.connectMs, 1)));
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &OnHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &OnBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, &OnRequestReady);
  curl_easy_setopt(e, CURLOPT_PREREQDATA, &t);
  // A connection made for this transfer may outlive it in the pool; its socket's watch must
  // go before the socket does.
  curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, &OnOpenSocket);
  curl_easy_setopt(e, CURLOPT_OPENSOCKETDATA, this);
  curl_easy_setopt(e, CURLOPT_CLOSESOCKETFUNCTION, &OnCloseSocket);
  curl_easy_setopt(e, CURLOPT_CLOSESOCKETDATA, this);
  if (timeouts.lowSpeedBytes > 0 && timeouts.lowSpeedSeconds > 0) {
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(timeouts.lowSpeedBytes));
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, static_cast<long>(timeouts.lowSpeedSeconds));
  }
  ConfigureProtocol(t);
  if (t.client()) {
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, t.request.followRedirects ? 1L : 0L);
    if (t.request.followRedirects) {
      curl_easy_setopt(e, CURLOPT_MAXREDIRS, kMostClientRedirections);
      curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    }
    // An empty name starts the cookie engine without reading a file; with no cookie jar set,
    // nothing is ever written. The share makes it one store for all the client's transfers.
    curl_easy_setopt(e, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(e, CURLOPT_SHARE, cookies);
    // An empty proxy also keeps the proxy environment variables out.
    curl_easy_setopt(e, CURLOPT_PROXY, "");
    // No credentials by design, not even those written into an address; when they are asked
    // for, Basic authentication to the address's own host (the library keeps them from the
    // hosts a redirection leads to).
    const RequestHeaders &h = requestHeaders;
    const bool credentials = h.addressCredentials || !h.user.empty();
    curl_easy_setopt(e, CURLOPT_HTTPAUTH,
                     static_cast<long>(credentials ? CURLAUTH_BASIC : CURLAUTH_NONE));
    if (!h.user.empty()) curl_easy_setopt(e, CURLOPT_USERPWD, h.user.c_str());
    curl_easy_setopt(e, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
  } else {
    // Redirections are followed by FollowRedirection, on this same handle: its cookies and
    // connections go along the chain, the extra headers only to the address's host.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    // A known length over the limit fails before the body comes (the client looks at the
    // length of a 2xx answer itself); a body of unknown length, or one that grows as it is
    // unpacked, is stopped as it passes the limit (WithinLimits).
    if (t.request.maxFileSize > 0) {
      curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE,
                       static_cast<curl_off_t>(t.request.maxFileSize));
    }
    // A status of 400 or more ends the transfer before any of its body reaches the file.
    curl_easy_setopt(e, CURLOPT_FAILONERROR, 1L);
    // Compressed answers are unpacked: the file holds the resource itself.
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    // Cookies set along a chain of redirections are sent on within it, as a browser would.
    curl_easy_setopt(e, CURLOPT_COOKIEFILE, "");
    for (const std::string &line : loadedCookies) {
      curl_easy_setopt(e, CURLOPT_COOKIELIST, line.c_str());
    }
  }
  if (t.offset > 0) {
    // The rest of the bytes held, as they are: no content encoding. The system download reads
    // the status itself, so that a 416 shows its Content-Range.
    const std::string range = std::to_string(t.offset) + "-";
    curl_easy_setopt(e, CURLOPT_RANGE, range.c_str());
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "identity");
    if (!t.client()) curl_easy_setopt(e, CURLOPT_FAILONERROR, 0L);
  }
  ConfigureHeaders(t);
}

// The HTTP version, the sharing of connections and the certificates (the header says why).
void CurlTransferService::Impl::ConfigureProtocol(Transfer &t) {
  CURL *e = t.easy;
  const bool tls = AddressPart(t.url, CURLUPART_SCHEME) == "https";
  long version = CURL_HTTP_VERSION_2TLS; // the library's own choice, the system download's
  if (t.request.http2PriorKnowledge) {
    version = CURL_HTTP_VERSION_2_PRIOR_KNOWLEDGE;
  } else if (t.client() && !tls) {
    version = CURL_HTTP_VERSION_1_1;
  }
  curl_easy_setopt(e, CURLOPT_HTTP_VERSION, version);
  if (tls) {
    curl_easy_setopt(e, CURLOPT_PIPEWAIT, 1L);
  } else if (t.request.http2PriorKnowledge) {
    curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
  }
  if (!t.request.caFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, t.request.caFile.c_str());
}

// The User-Agent and Referer set, and the extra headers, which replace a header of the same
// name that the library would send (Accept among them).
void CurlTransferService::Impl::ConfigureHeaders(Transfer &t) {
  CURL *e = t.easy;
  const RequestHeaders &h = requestHeaders;
  std::string userAgent = h.userAgent;
  // The system download calls itself by its own name unless it is given another one.
  if (!t.client() && userAgent == UserAgent) userAgent = SystemUserAgent;
  curl_easy_setopt(e, CURLOPT_USERAGENT, userAgent.empty() ? nullptr : userAgent.c_str());
  curl_easy_setopt(e, CURLOPT_REFERER, h.referer.empty() ? nullptr : h.referer.c_str());
  bool acceptGiven = false;
  for (const auto &[name, value] : h.extra) {
    if (SameName(name, "Accept")) acceptGiven = true;
    // "Name:" with nothing after it would remove the header; "Name;" sends it empty.
    const std::string line = value.empty() ? name + ";" : name + ": " + value;
    t.headers = curl_slist_append(t.headers, line.c_str());
  }
  if (t.client() && !acceptGiven) {
    t.headers = curl_slist_append(t.headers, (std::string("Accept: ") + Accept).c_str());
  }
  // The values come from an earlier answer of a server: one that could break the request
  // is not sent.
  // They go to whichever host gives the resource, unlike the extra headers, which the system
  // download's redirections carry only to the address's own host.
  const auto addConditional = [&t](const char *name, const std::string &value) {
    if (value.empty() || !IsSafeHeaderValue(value)) return;
    const std::string line = std::string(name) + ": " + value;
    t.headers = curl_slist_append(t.headers, line.c_str());
    t.otherHostHeaders = curl_slist_append(t.otherHostHeaders, line.c_str());
  };
  addConditional("If-None-Match", t.request.ifNoneMatch);
  addConditional("If-Modified-Since", t.request.ifModifiedSince);
  if (t.offset > 0) addConditional("If-Range", t.request.ifRange);
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headers);
}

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

bool CurlTransferService::Impl::OpenWriter(Transfer &t) {
  if (t.writerOpen) return true;
  std::string error;
  if (!t.writer.Open(error)) {
    t.failure = error;
    t.writeFailed = true;
    return false;
  }
  t.writerOpen = true;
  t.writer.KeepRoom(reserve);
  return true;
}

// The bounds on what a body may write: the largest file, and for an answer the library
// unpacks, a growth beyond kInflateRatio times what came over the network.
bool CurlTransferService::Impl::WithinLimits(Transfer &t, size_t length) {
  const int64_t total = t.offset + t.received + static_cast<int64_t>(length);
  if (t.request.maxFileSize > 0 && total > t.request.maxFileSize) {
    t.failure = FileTooLargeText(t.request.maxFileSize);
    t.overLimit = true;
    return false;
  }
  if (!t.client() && total - t.offset > kInflateFloorBytes) {
    curl_off_t raw = 0;
    curl_easy_getinfo(t.easy, CURLINFO_SIZE_DOWNLOAD_T, &raw);
    if ((total - t.offset) / kInflateRatio > std::max<curl_off_t>(raw, 1)) {
      t.failure = kInflatedBodyText;
      t.overLimit = true;
      return false;
    }
  }
  return true;
}

bool CurlTransferService::Impl::RejectsPage(Transfer &t) {
  if (!t.request.rejectPages || t.pageChecked) return false;
  t.pageChecked = true;
  if (!IsHtmlContentType(t.contentType) || NamesAWebPage(t.request.address)) return false;
  t.failure = kWebPageErrorText;
  return true;
}

// The final answer's headers are in: for a transfer that keeps a partial file, what the answer
// means for the bytes held, told to the listener; false stops the transfer.
bool CurlTransferService::Impl::BeginBody(Transfer &t, long code) {
  t.bodyBegun = code >= 200 && code < 300;
  if (!t.writer.WritesPartialFile()) return true;
  int64_t total = t.contentLength;
  if (t.offset > 0) {
    switch (JudgeResumeAnswer(code, t.contentRange, t.contentEncoding, t.offset,
                              t.request.resumeTotal)) {
    case ResumeAnswer::Append:
      total = t.request.resumeTotal;
      break;
    case ResumeAnswer::Complete:
      t.completeByRange = t.bodyBegun = true;
      total = t.offset;
      break;
    case ResumeAnswer::FromZero:
      t.offset = 0;
      if (!t.writer.StartAgain(t.failure)) {
        t.writeFailed = true;
        return false;
      }
      break;
    case ResumeAnswer::StartAgain:
      t.startAgain = true;
      t.failure = "The server's answer to a range cannot continue the partial file";
      return false;
    case ResumeAnswer::Other:
      return true;
    }
  }
  if (!t.bodyBegun) return true;
  // A body the library unpacks cannot be continued by a range later.
  const bool encoded = !t.client() && !t.contentEncoding.empty() && t.contentEncoding != "identity";
  t.partialBegun = {t.offset, encoded ? -1 : total, t.etag, t.lastModified};
  progress.push_back({ProgressEvent::Partial, t.id, 0});
  return true;
}

// A transfer that failed leaves its partial file when the file may still be continued: not
// after a bound, a web page, an unusable range or an answer that says the file is not there.
bool CurlTransferService::Impl::KeepsPartial(const Transfer &t) const {
  if (!t.writer.WritesPartialFile() || t.writer.BytesWritten() == 0) return false;
  if (t.overLimit || t.writeFailed || t.startAgain || t.failure == kWebPageErrorText) return false;
  const long status = t.outcome.status;
  const bool passing = status == 408 || status == 429 || status >= 500;
  return status < 300 || passing;
}

size_t CurlTransferService::Impl::OnHeader(char *data, size_t size, size_t count, void *user) {
  if (user == nullptr) return 0; // a handle cut off from its transfer
  Transfer &t = *static_cast<Transfer *>(user);
  const size_t length = size * count;
  const std::string_view line = WithoutLineEnd(std::string_view(data, length));
  t.impl->Touch(t);
  t.anyByte = true;
  if (t.finalHeaders) return length; // trailers after a chunked body

  if (line.starts_with("HTTP/")) {
    t.statusLine = line;
    // An HTTP/2 answer has no reason phrase; the library leaves a blank in its place.
    if (line.starts_with("HTTP/2 ")) {
      while (!t.statusLine.empty() && t.statusLine.back() == ' ') t.statusLine.pop_back();
    }
    t.contentLength = -1;
    t.contentType.clear();
    t.retryAfter.clear();
    t.etag.clear();
    t.lastModified.clear();
    t.contentRange.clear();
    t.contentEncoding.clear();
    t.location = false;
  } else if (HeaderValue(line, "location")) {
    t.location = true;
  } else if (const auto value = HeaderValue(line, "content-length")) {
    t.contentLength = ParseContentLength(*value);
  } else if (const auto type = HeaderValue(line, "content-type")) {
    t.contentType = *type;
  } else if (const auto after = HeaderValue(line, "retry-after")) {
    t.retryAfter = *after;
  } else if (const auto etag = HeaderValue(line, "etag")) {
    t.etag = *etag;
  } else if (const auto modified = HeaderValue(line, "last-modified")) {
    t.lastModified = *modified;
  } else if (const auto range = HeaderValue(line, "content-range")) {
    t.contentRange = *range;
  } else if (const auto encoding = HeaderValue(line, "content-encoding")) {
    t.contentEncoding = *encoding;
  } else if (line.empty() && !t.client()) {
    long code = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &code);
    t.redirectBody = code >= 300 && code < 400;
    if (code >= 100 && code < 200) return length;
    if (!t.redirectBody && !t.impl->BeginBody(t, code)) return 0;
    t.dropBody = code >= 400 && !t.completeByRange;
  } else if (line.empty() && t.client()) {
    long code = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &code);
    if (code >= 100 && code < 200) return length; // an interim answer; the real one follows
    // A redirection the library follows: the answer at its end is the real one.
    if (t.request.followRedirects && code >= 300 && code < 400 && t.location) return length;
    t.finalHeaders = true;
    if (!t.impl->BeginBody(t, code)) return 0;
    t.success = t.bodyBegun;
    if (!t.success || t.completeByRange) return length;
    if (t.impl->RejectsPage(t)) return 0;
    if (t.request.maxFileSize > 0 && t.offset + t.contentLength > t.request.maxFileSize) {
      t.failure = FileTooLargeText(t.request.maxFileSize);
      t.overLimit = true;
      return 0;
    }
    // A large body that cannot fit on the disk is refused before any of it comes; a small one
    // needs no look at the disk first, its writes tell.
    if (t.contentLength > kLargeBody &&
        !(t.impl->OpenWriter(t) && t.writer.CheckRoom(t.contentLength, t.failure))) {
      t.writeFailed = true;
      return 0;
    }
    t.impl->progress.push_back({ProgressEvent::Begin, t.id, std::max<int64_t>(t.contentLength, 0)});
  }
  return length;
}

size_t CurlTransferService::Impl::OnBody(char *data, size_t size, size_t count, void *user) {
  if (user == nullptr) return 0; // a handle cut off from its transfer
  Transfer &t = *static_cast<Transfer *>(user);
  Impl &impl = *t.impl;
  const size_t length = size * count;
  impl.Touch(t);
  // Held back by the bandwidth cap: the library brings the same bytes again later.
  if (!impl.gate->Admit(t.easy, length)) return CURL_WRITEFUNC_PAUSE;
  t.anyByte = true;
  if (t.client() && !t.success) {
    t.dropped += static_cast<int64_t>(length);
    return t.dropped > kMaxDroppedBody ? 0 : length;
  }
  if (t.completeByRange || (!t.client() && (t.redirectBody || t.dropBody))) {
    t.dropped += static_cast<int64_t>(length);
    return t.dropped > kMaxDroppedBody ? 0 : length;
  }
  if (impl.RejectsPage(t) || !impl.OpenWriter(t) || !impl.WithinLimits(t, length)) return 0;
  if (!t.writer.Write(data, length, t.failure)) {
    t.writeFailed = true;
    t.overLimit = t.writer.RoomRefused();
    return 0;
  }
  t.received += static_cast<int64_t>(length);
  if (t.client()) impl.progress.push_back({ProgressEvent::Work, t.id, t.received});
  return length;
}

int CurlTransferService::Impl::OnRequestReady(void *user, char *, char *, int, int) {
  if (user == nullptr) return CURL_PREREQFUNC_ABORT;
  Transfer &t = *static_cast<Transfer *>(user);
  t.connected = true;
  t.impl->Touch(t);
  return CURL_PREREQFUNC_OK;
}

int CurlTransferService::Impl::OnSocket(CURL *, curl_socket_t socket, int what, void *user,
                                        void *) {
  Impl &impl = *static_cast<Impl *>(user);
  if (what == CURL_POLL_REMOVE) {
    const auto found = impl.sockets.find(socket);
    if (found != impl.sockets.end()) {
      found->second.parked = found->second.connection;
      found->second.Watch(found->second.parked && found->second.read, false);
    }
    return 0;
  }
  Socket &watched = impl.sockets[socket];
  if (!watched.watch) {
    watched.watch = impl.loop.WatchSocket(static_cast<int>(socket),
                                          [self = &impl, socket](bool readable, bool writable) {
                                            self->OnSocketReady(socket, readable, writable);
                                          });
  }
  watched.parked = false;
  watched.Watch(what == CURL_POLL_IN || what == CURL_POLL_INOUT,
                what == CURL_POLL_OUT || what == CURL_POLL_INOUT);
  return 0;
}

curl_socket_t CurlTransferService::Impl::OnOpenSocket(void *user, curlsocktype,
                                                     curl_sockaddr *address) {
  const curl_socket_t socket =
      ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
  if (socket == CURL_SOCKET_BAD) return socket;
  static_cast<Impl *>(user)->sockets[socket].connection = true;
  return socket;
}

int CurlTransferService::Impl::OnCloseSocket(void *user, curl_socket_t socket) {
  Impl &impl = *static_cast<Impl *>(user);
  const auto found = impl.sockets.find(socket);
  if (found != impl.sockets.end()) {
    Socket &closing = found->second;
    closing.parked = closing.connection = false;
    if (closing.watch) closing.Watch(false, false);
  }
  return close(socket);
}

int CurlTransferService::Impl::OnTimer(CURLM *, long timeoutMs, void *user) {
  Impl &impl = *static_cast<Impl *>(user);
  if (timeoutMs < 0) {
    impl.curlTimer->Stop();
  } else {
    impl.curlTimer->Start(timeoutMs);
  }
  return 0;
}

void CurlTransferService::Impl::OnSocketReady(curl_socket_t socket, bool readable, bool writable) {
  // A connection put aside that the server closes, or sends to unasked: the library finds out
  // when it takes the connection up again.
  if (const auto found = sockets.find(socket); found != sockets.end() && found->second.parked) {
    found->second.Watch(false, false);
    return;
  }
  int running = 0;
  AfterAction(curl_multi_socket_action(
      multi, socket, (readable ? CURL_CSELECT_IN : 0) | (writable ? CURL_CSELECT_OUT : 0),
      &running));
}

void CurlTransferService::Impl::OnCurlTimer() {
  int running = 0;
  AfterAction(curl_multi_socket_action(multi, CURL_SOCKET_TIMEOUT, 0, &running));
}

// Tells the listener the progress the action brought, in the order it came; a transfer that
// the listener cancelled meanwhile hears no more.
void CurlTransferService::Impl::TellProgress() {
  for (const ProgressEvent &event : std::exchange(progress, {})) {
    const auto found = transfers.find(event.id);
    if (found == transfers.end() || found->second->ended) continue;
    Transfer &t = *found->second;
    bool told = true;
    if (event.kind == ProgressEvent::Partial) {
      told = Notify(t, [&t](TransferListener &l) { l.OnPartialBegun(t.id, t.partialBegun); });
    } else if (event.kind == ProgressEvent::Begin) {
      t.begun = true;
      told = Notify(t, [&event](TransferListener &l) { l.OnWorkBegin(event.id, event.value); });
    } else if (t.begun) {
      told = Notify(t, [&event](TransferListener &l) { l.OnWork(event.id, event.value); });
    }
    // The listener's error ends the transfer, with the error's message (Notify kept it).
    if (!told) Finish(t, CURLE_ABORTED_BY_CALLBACK);
  }
}

// The multi handle failed as a whole: every transfer under way ends with its message.
void CurlTransferService::Impl::FailUnderWay(const std::string &failure) {
  std::vector<Transfer *> underWay;
  for (const auto &[id, t] : transfers) {
    if (!t->ended) underWay.push_back(t.get());
  }
  for (Transfer *t : underWay) {
    if (t->failure.empty()) t->failure = failure;
    Finish(*t, CURLE_FAILED_INIT);
  }
}

void CurlTransferService::Impl::AfterAction(CURLMcode actionResult) {
  for (CURL *easy : std::exchange(leftHandles, {})) TakeOff(easy);
  TellProgress();
  if (actionResult != CURLM_OK) {
    progress.clear();
    FailUnderWay(std::string("The HTTP client failed: ") + curl_multi_strerror(actionResult));
  }
  int queued = 0;
  while (CURLMsg *message = curl_multi_info_read(multi, &queued)) {
    if (message->msg != CURLMSG_DONE) continue;
    Transfer *t = nullptr;
    curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &t);
    if (t != nullptr) Finish(*t, message->data.result);
  }
  ArmStallTimer();
}

// The stall limit is our own, so that it holds to the millisecond: the timer is set for the
// first moment a transfer could have been silent for too long.
void CurlTransferService::Impl::ArmStallTimer() {
  std::optional<int64_t> first;
  for (const auto &[id, t] : transfers) {
    if (t->ended || !t->connected) continue;
    const int64_t due = t->lastActivity + std::max(timeouts.stallMs, 1);
    first = first ? std::min(*first, due) : due;
  }
  if (!first) {
    stallTimer->Stop();
    return;
  }
  stallTimer->Start(std::max<int64_t>(*first - loop.NowMs(), 0));
}

void CurlTransferService::Impl::OnStallTimer() {
  const int64_t now = loop.NowMs();
  std::vector<Transfer *> stalled;
  for (const auto &[id, t] : transfers) {
    if (!t->ended && t->connected && now - t->lastActivity >= std::max(timeouts.stallMs, 1)) {
      stalled.push_back(t.get());
    }
  }
  for (Transfer *t : stalled) {
    t->stalled = true;
    if (t->client() && t->failure.empty()) t->failure = StallTimeoutText(timeouts);
    Finish(*t, CURLE_OPERATION_TIMEDOUT);
  }
  ArmStallTimer();
}

void CurlTransferService::Impl::MakeOutcome(Transfer &t, CURLcode result) {
  TransferOutcome &o = t.outcome;
  o.retryAfter = t.retryAfter;
  o.statusLine = t.statusLine;
  o.etag = t.etag;
  o.lastModified = t.lastModified;
  curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &o.status);
  o.resetBeforeAnyByte = !t.anyByte && IsBrokenConnection(result);
  // Set on a success, when the body has all been written.
  const auto recordBody = [&t, &o] {
    o.size = t.writer.BytesWritten();
    o.sha256 = t.writer.ContentSha256();
  };
  const bool notModified = o.status == 304 && IsConditional(t.request);
  o.connectionBroken = IsBrokenConnection(result) || result == CURLE_PARTIAL_FILE;
  o.broken = t.bodyBegun && !t.overLimit && !t.writeFailed && !t.startAgain &&
             (o.connectionBroken || result == CURLE_OPERATION_TIMEDOUT || t.stalled);
  o.startAgain = t.startAgain;
  o.resumedAt = t.offset;
  o.total = t.partialBegun.total;
  if (t.client() && !t.request.followRedirects && o.status >= 300 && o.status < 400) {
    char *redirect = nullptr;
    curl_easy_getinfo(t.easy, CURLINFO_REDIRECT_URL, &redirect);
    if (redirect != nullptr) o.redirectAddress = redirect;
  }
  if (t.client()) {
    if (t.finalHeaders && !t.success) {
      o.errorText = t.statusLine;
      o.unchanged = notModified;
    } else if (!t.failure.empty()) {
      o.errorText = t.failure;
    } else if (IsLowSpeedFailure(result, t.errorBuffer)) {
      o.errorText = LowSpeedText(timeouts);
    } else if (result == CURLE_OPERATION_TIMEDOUT) {
      // The other limit given to the library is the connect limit.
      o.errorText = ConnectTimeoutText(timeouts);
    } else if (result != CURLE_OK) {
      // The library's messages may carry the time the attempt took, which would make every
      // failure of one fault a text of its own.
      o.errorText = WithoutElapsedTimes(t.errorBuffer[0] != '\0' ? t.errorBuffer
                                                                 : curl_easy_strerror(result));
    } else if (!t.finalHeaders) {
      o.errorText = "The server sent no answer";
    } else if (!RejectsPage(t) && OpenWriter(t) && t.writer.Finish(t.failure)) {
      o.ok = true;
      recordBody();
    } else {
      o.errorText = t.failure;
    }
    return;
  }
  if (t.stalled) {
    o.systemCode = INET_E_CONNECTION_TIMEOUT;
  } else if (t.tooManyRedirects) {
    o.systemCode = INET_E_REDIRECT_FAILED;
  } else if (IsLowSpeedFailure(result, t.errorBuffer)) {
    o.systemCode = INET_E_CONNECTION_TIMEOUT;
    o.errorText = LowSpeedText(timeouts);
  } else if (t.overLimit) {
    // Bounds of the program's own: the system's code, with words that say which.
    o.systemCode = t.writeFailed ? E_FAIL : INET_E_DOWNLOAD_FAILURE;
    o.errorText = t.failure;
  } else if (result == CURLE_FILESIZE_EXCEEDED && t.request.maxFileSize > 0) {
    o.systemCode = INET_E_DOWNLOAD_FAILURE;
    o.errorText = FileTooLargeText(t.request.maxFileSize);
  } else if (t.failure == kWebPageErrorText) {
    o.systemCode = INET_E_DOWNLOAD_FAILURE;
    o.errorText = t.failure;
  } else if (t.writeFailed) {
    o.systemCode = E_FAIL;
  } else if (t.startAgain) {
    o.systemCode = INET_E_DOWNLOAD_FAILURE;
    o.errorText = t.failure;
  } else if (result != CURLE_OK) {
    o.systemCode = SystemCodeFor(result, o.status);
  } else if (t.completeByRange) {
    std::string ignored;
    o.systemCode = OpenWriter(t) && t.writer.Finish(ignored) ? S_OK : E_FAIL;
  } else if (t.dropBody) {
    // A status of 400 or more that the transfer read itself, as the library would have.
    o.systemCode = SystemCodeFor(CURLE_HTTP_RETURNED_ERROR, o.status);
  } else if (notModified) {
    o.systemCode = INET_E_DOWNLOAD_FAILURE;
    o.unchanged = true;
  } else if (o.status < 200 || o.status >= 300) {
    // A final 3xx without a place to go, or anything else outside 2xx, is no resource.
    o.systemCode = INET_E_DOWNLOAD_FAILURE;
  } else if (RejectsPage(t)) {
    o.systemCode = INET_E_DOWNLOAD_FAILURE;
    o.errorText = t.failure;
  } else {
    std::string ignored;
    o.systemCode = OpenWriter(t) && t.writer.Finish(ignored) ? S_OK : E_FAIL;
  }
  o.ok = o.systemCode == S_OK;
  if (o.ok) recordBody();
}

// Takes the system download on to the place a redirection names, as the library would, with
// the extra headers sent only when that place is on the address's own host (the Referer
// goes along, as a browser's does). False when the answer is no redirection to follow.
bool CurlTransferService::Impl::FollowRedirection(Transfer &t) {
  long code = 0;
  char *location = nullptr;
  curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &code);
  curl_easy_getinfo(t.easy, CURLINFO_REDIRECT_URL, &location);
  if (code < 300 || code >= 400 || location == nullptr) return false;
  if (++t.redirects > MaxRedirections) {
    t.tooManyRedirects = true;
    return false;
  }
  t.url = location;
  curl_easy_setopt(t.easy, CURLOPT_URL, t.url.c_str());
  const bool sameHost = AddressPart(t.url, CURLUPART_HOST) ==
                        AddressPart(EncodeBlanksInAddress(t.request.address), CURLUPART_HOST);
  curl_easy_setopt(t.easy, CURLOPT_HTTPHEADER, sameHost ? t.headers : t.otherHostHeaders);
  t.statusLine.clear();
  t.contentLength = -1;
  t.contentType.clear();
  t.retryAfter.clear();
  t.redirectBody = false;
  t.contentRange.clear();
  t.contentEncoding.clear();
  t.dropped = 0;
  t.pageChecked = false;
  return curl_multi_add_handle(multi, t.easy) == CURLM_OK;
}

void CurlTransferService::Impl::Finish(Transfer &t, CURLcode result) {
  curl_multi_remove_handle(multi, t.easy);
  if (!t.client() && result == CURLE_OK && FollowRedirection(t)) return;
  try {
    MakeOutcome(t, result);
  } catch (const std::bad_alloc &) {
    t.outcome = TransferOutcome();
    t.outcome.errorText = kOutOfMemory;
    t.outcome.systemCode = E_OUTOFMEMORY;
  }
  if (!t.outcome.ok && KeepsPartial(t)) {
    t.outcome.partialBytes = t.writer.BytesWritten();
    t.writer.Keep();
  } else if (!t.outcome.ok) {
    t.writer.Discard();
  }
  Release(t);
  t.ended = true;
  if (t.begun) Notify(t, [&t](TransferListener &l) { l.OnWorkEnd(t.id); });
  loop.Wake();
}

// Takes a library handle off the multi handle and frees it. The library refuses when it is
// called from inside itself: the handle, cut off from its transfer (its callbacks stop it at
// once), stays until the library lets it go, since freeing a handle it still holds would
// break it.
void CurlTransferService::Impl::TakeOff(CURL *easy) {
  if (curl_multi_remove_handle(multi, easy) == CURLM_OK) {
    curl_easy_cleanup(easy);
    return;
  }
  curl_easy_setopt(easy, CURLOPT_PRIVATE, nullptr);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, nullptr);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, nullptr);
  curl_easy_setopt(easy, CURLOPT_PREREQDATA, nullptr);
  leftHandles.push_back(easy);
}

// The library's side of a transfer; its connection stays in the pool for the next one.
void CurlTransferService::Impl::Release(Transfer &t) {
  if (t.easy != nullptr) {
    gate->Forget(t.easy);
    TakeOff(t.easy);
    t.easy = nullptr;
  }
  curl_slist_free_all(t.headers);
  t.headers = nullptr;
  curl_slist_free_all(t.otherHostHeaders);
  t.otherHostHeaders = nullptr;
}

void CurlTransferService::Impl::EndNow(Transfer &t, const std::string &failure,
                                       int32_t systemCode) {
  Release(t);
  t.writer.Discard();
  t.outcome = TransferOutcome();
  if (t.client()) {
    t.outcome.errorText = failure;
  } else {
    t.outcome.systemCode = systemCode;
  }
  t.ended = true;
  loop.Wake();
}

CurlTransferService::CurlTransferService(EventLoop &loop, const TransferTimeouts &timeouts)
    : impl_(std::make_unique<Impl>(loop)) {
  EnsureCurlReady();
  Impl &impl = *impl_;
  impl.timeouts = timeouts;
  impl.multi = curl_multi_init();
  impl.cookies = curl_share_init();
  if (impl.multi == nullptr || impl.cookies == nullptr) {
    curl_share_cleanup(impl.cookies);
    curl_multi_cleanup(impl.multi);
    throw std::runtime_error("The HTTP client cannot be made");
  }
  impl.curlTimer = loop.MakeTimer([self = &impl] { self->OnCurlTimer(); });
  impl.stallTimer = loop.MakeTimer([self = &impl] { self->OnStallTimer(); });
  impl.gate = std::make_unique<RateGate>(loop, [self = &impl] { self->AfterAction(CURLM_OK); });
  const bool set =
      curl_share_setopt(impl.cookies, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE) == CURLSHE_OK &&
      curl_multi_setopt(impl.multi, CURLMOPT_SOCKETFUNCTION, &Impl::OnSocket) == CURLM_OK &&
      curl_multi_setopt(impl.multi, CURLMOPT_SOCKETDATA, &impl) == CURLM_OK &&
      curl_multi_setopt(impl.multi, CURLMOPT_TIMERFUNCTION, &Impl::OnTimer) == CURLM_OK &&
      curl_multi_setopt(impl.multi, CURLMOPT_TIMERDATA, &impl) == CURLM_OK &&
      curl_multi_setopt(impl.multi, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX) == CURLM_OK;
  if (!set) {
    curl_share_cleanup(impl.cookies);
    curl_multi_cleanup(impl.multi);
    throw std::runtime_error("The HTTP client cannot be made");
  }
}

CurlTransferService::~CurlTransferService() {
  Impl &impl = *impl_;
  for (auto &[id, t] : impl.transfers) impl.Release(*t);
  impl.transfers.clear();
  // Closes the pooled connections, which the socket callback still hears of. Whatever it
  // answers, there is no one left to tell.
  curl_multi_cleanup(impl.multi);
  for (CURL *easy : impl.leftHandles) curl_easy_cleanup(easy);
  curl_share_cleanup(impl.cookies);
  impl.sockets.clear();
  impl.curlTimer->Stop();
  impl.stallTimer->Stop();
}

void CurlTransferService::SetTimeouts(const TransferTimeouts &timeouts) {
  impl_->timeouts = timeouts;
}

void CurlTransferService::SetDiskReserve(const DiskReserve &reserve) {
  impl_->reserve = reserve;
}

const TransferTimeouts &CurlTransferService::timeouts() const {
  return impl_->timeouts;
}

TransferId CurlTransferService::Start(const TransferRequest &request) {
  Impl &impl = *impl_;
  const TransferId id = impl.nextId++;
  auto owned = std::make_unique<Impl::Transfer>(request);
  Impl::Transfer &t = *owned;
  t.impl = &impl;
  t.id = id;
  impl.transfers.emplace(id, std::move(owned));

  // Refused before the library sees it: it would read the address only up to a NUL, or send
  // another one than the log shows. Both back-ends say why.
  if (const std::string fault = AddressBreakFault(request.address); !fault.empty()) {
    impl.EndNow(t, fault, INET_E_INVALID_URL);
    t.outcome.errorText = fault;
    return id;
  }
  t.easy = curl_easy_init();
  if (t.easy == nullptr) {
    impl.EndNow(t, kOutOfMemory, E_OUTOFMEMORY);
    return id;
  }
  // The partial file is this transfer's alone; another of the same name, not yet put in
  // place, keeps its own and this one writes a temporary file as without the option.
  const std::string partial = PartialFileName(request.fileName);
  const bool partialTaken =
      std::any_of(impl.transfers.begin(), impl.transfers.end(), [&partial, id](const auto &entry) {
        return entry.first != id && entry.second->writer.WritesPartialFile() &&
               PartialFileName(entry.second->request.fileName) == partial;
      });
  if (request.keepPartial && !partialTaken) {
    if (request.resumeFrom > 0 && !request.ifRange.empty()) t.offset = request.resumeFrom;
    t.writer.UsePartialFile(partial, t.offset);
  }
  impl.gate->SetRate(request.limitRate);
  impl.Configure(t);
  // The system download makes its file before it asks for anything, as the system's would,
  // and so does a transfer that continues a partial file, which it must hold first.
  if ((!t.client() || t.offset > 0) && !impl.OpenWriter(t)) {
    impl.EndNow(t, t.failure, E_FAIL);
    return id;
  }
  const CURLMcode added = curl_multi_add_handle(impl.multi, t.easy);
  if (added != CURLM_OK) {
    impl.EndNow(t, curl_multi_strerror(added),
                added == CURLM_OUT_OF_MEMORY ? E_OUTOFMEMORY : INET_E_DOWNLOAD_FAILURE);
  }
  return id;
}

const TransferOutcome *CurlTransferService::Outcome(TransferId id) {
  const auto found = impl_->transfers.find(id);
  if (found == impl_->transfers.end() || !found->second->ended) return nullptr;
  return &found->second->outcome;
}

bool CurlTransferService::Commit(TransferId id, std::string &errorText) {
  const auto found = impl_->transfers.find(id);
  if (found == impl_->transfers.end() || !found->second->ended) {
    errorText = "The transfer has not ended";
    return false;
  }
  Impl::Transfer &t = *found->second;
  bool committed = false;
  if (!t.outcome.ok) {
    errorText = t.outcome.errorText;
  } else {
    std::string failure;
    committed = t.writer.Commit(failure);
    if (!committed) errorText = t.client() ? failure : kUnknownErrorText;
  }
  impl_->transfers.erase(found);
  return committed;
}

void CurlTransferService::Cancel(TransferId id) {
  Impl &impl = *impl_;
  const auto found = impl.transfers.find(id);
  if (found == impl.transfers.end()) return;
  std::unique_ptr<Impl::Transfer> t = std::move(found->second);
  impl.transfers.erase(found);
  const bool wasUnderWay = !t->ended;
  impl.Release(*t);
  t->writer.Discard();
  if (wasUnderWay && t->begun) impl.Notify(*t, [id](TransferListener &l) { l.OnWorkEnd(id); });
  impl.ArmStallTimer();
}

void CurlTransferService::Keep(TransferId id) {
  Impl &impl = *impl_;
  const auto found = impl.transfers.find(id);
  if (found == impl.transfers.end()) return;
  Impl::Transfer &t = *found->second;
  if (!t.writer.WritesPartialFile() || t.writer.BytesWritten() == 0 || (t.ended && !t.outcome.ok)) {
    Cancel(id);
    return;
  }
  const bool wasUnderWay = !t.ended;
  std::unique_ptr<Impl::Transfer> owned = std::move(found->second);
  impl.transfers.erase(found);
  impl.Release(*owned);
  owned->writer.Keep();
  if (wasUnderWay && owned->begun) {
    impl.Notify(*owned, [id](TransferListener &l) { l.OnWorkEnd(id); });
  }
  impl.ArmStallTimer();
}

void CurlTransferService::Rename(TransferId id, const std::string &fileName) {
  const auto found = impl_->transfers.find(id);
  if (found == impl_->transfers.end()) return;
  Impl::Transfer &t = *found->second;
  t.request.fileName = fileName;
  t.writer.SetFileName(fileName);
}

void CurlTransferService::SetListener(TransferListener *listener) {
  impl_->listener = listener;
}

void CurlTransferService::SetRequestHeaders(const RequestHeaders &headers) {
  impl_->requestHeaders = headers;
}

void CurlTransferService::AddCookies(const std::vector<std::string> &lines) {
  // Through a handle of the client's own, the cookies reach the store its transfers share.
  CURL *easy = curl_easy_init();
  if (easy == nullptr) throw std::bad_alloc();
  curl_easy_setopt(easy, CURLOPT_SHARE, impl_->cookies);
  curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
  for (const std::string &line : lines) curl_easy_setopt(easy, CURLOPT_COOKIELIST, line.c_str());
  curl_easy_cleanup(easy);
  std::vector<std::string> &kept = impl_->loadedCookies;
  for (const std::string &line : lines) {
    if (std::find(kept.begin(), kept.end(), line) == kept.end()) kept.push_back(line);
  }
}

void CurlTransferService::Wait(int64_t deadlineMs) {
  impl_->loop.Wait(deadlineMs);
}

void CurlTransferService::Wake() {
  impl_->loop.Wake();
}

int64_t CurlTransferService::NowMs() {
  return impl_->loop.NowMs();
}

int64_t CurlTransferService::UnixTimeSeconds() {
  return impl_->loop.UnixTimeSeconds();
}

size_t CurlTransferService::InFlight() const {
  return static_cast<size_t>(std::count_if(impl_->transfers.begin(), impl_->transfers.end(),
                                           [](const auto &entry) { return !entry.second->ended; }));
}

} // namespace kestrawl
