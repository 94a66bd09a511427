#include "engine/http_client.hpp"

#include "support/transfer_address.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <exception>
#include <new>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>

namespace kestrawl {
namespace {

using Clock = std::chrono::steady_clock;

// The body of a failure answer is read and dropped so the connection stays usable; one
// longer than this is not worth the wait, and the connection is given up instead.
constexpr int64_t kMaxDroppedBody = 256 * 1024;

// Large reads mean fewer calls per megabyte for big files.
constexpr long kReceiveBufferSize = 512 * 1024;

const char *const kOutOfMemory = "Out of memory";

bool StartsWithNoCase(std::string_view text, std::string_view start) {
  if (text.size() < start.size()) return false;
  for (size_t i = 0; i < start.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(text[i]) != lower(start[i])) return false;
  }
  return true;
}

std::string_view WithoutLineEnd(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

// -1 when the value is not a plain decimal length.
int64_t ParseContentLength(std::string_view value) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  value = WithoutLineEnd(value);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  int64_t length = -1;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
  if (error != std::errc() || end != value.data() + value.size() || length < 0) return -1;
  return length;
}

// A body of many megabytes would otherwise be faulted in page by page, which costs more
// than receiving it; large pages cut that to a few hundred faults. Only a hint: where the
// system has no large pages, nothing changes.
void AdviseLargePages(const std::string &body) {
#ifdef MADV_HUGEPAGE
  constexpr size_t kWorthIt = 8 * 1024 * 1024;
  if (body.capacity() < kWorthIt) return;
  const auto begin = reinterpret_cast<uintptr_t>(body.data());
  const auto pageSize = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t aligned = (begin + pageSize - 1) & ~(pageSize - 1);
  madvise(reinterpret_cast<void *>(aligned), body.capacity() - (aligned - begin), MADV_HUGEPAGE);
#else
  (void)body;
#endif
}

void EnsureCurlReady() {
  static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (initialised != CURLE_OK) throw HttpError(curl_easy_strerror(initialised));
}

} // namespace

struct HttpClient::Impl {
  // What one Get has seen so far; the callbacks fill it in.
  struct Transfer {
    Impl *client = nullptr;
    std::string *body = nullptr;
    std::string statusLine;
    int64_t contentLength = -1;
    bool finalHeaders = false; // the headers of the final (non-1xx) answer are complete
    bool success = false;      // that answer is a 2xx one
    bool begun = false;        // OnWorkBegin was sent
    int64_t received = 0;
    int64_t dropped = 0;
    std::string failure; // our own reason for stopping the transfer
    std::exception_ptr listenerError;
    bool connected = false; // the stall clock runs from the moment the request goes out
    Clock::time_point lastActivity;

    template <class Event> bool Notify(Event &&event) {
      if (client->listener == nullptr) return true;
      try {
        event(*client->listener);
        return true;
      } catch (...) {
        if (!listenerError) listenerError = std::current_exception();
        return false;
      }
    }
  };

  CURLM *multi = nullptr;
  CURL *easy = nullptr;
  curl_slist *headers = nullptr;
  char errorBuffer[CURL_ERROR_SIZE] = {};
  TransferTimeouts timeouts;
  HttpWorkListener *listener = nullptr;
  Transfer *current = nullptr;

  void Configure();
  void Run(Transfer &transfer);
  [[noreturn]] void Fail(CURLcode result) const;

  static size_t OnHeader(char *data, size_t size, size_t count, void *user);
  static size_t OnBody(char *data, size_t size, size_t count, void *user);
  static int OnRequestReady(void *user, char *, char *, int, int);
};

void HttpClient::Impl::Configure() {
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  // An empty name starts the cookie engine without reading a file; with no cookie jar set,
  // nothing is ever written.
  curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
  curl_easy_setopt(easy, CURLOPT_USERAGENT, UserAgent);
  headers = curl_slist_append(nullptr, (std::string("Accept: ") + Accept).c_str());
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  // An empty proxy also keeps the proxy environment variables out.
  curl_easy_setopt(easy, CURLOPT_PROXY, "");
  // No credentials, not even those written into an address.
  curl_easy_setopt(easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_NONE));
  curl_easy_setopt(easy, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferSize);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &OnHeader);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnBody);
  curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &OnRequestReady);
}

size_t HttpClient::Impl::OnHeader(char *data, size_t size, size_t count, void *user) {
  Transfer &t = *static_cast<Transfer *>(user);
  const size_t length = size * count;
  const std::string_view line(data, length);
  t.lastActivity = Clock::now();
  if (t.finalHeaders) return length; // trailers after a chunked body

  if (line.starts_with("HTTP/")) {
    t.statusLine = WithoutLineEnd(line);
    t.contentLength = -1;
  } else if (StartsWithNoCase(line, "content-length:")) {
    t.contentLength = ParseContentLength(line.substr(15));
  } else if (WithoutLineEnd(line).empty()) {
    long code = 0;
    curl_easy_getinfo(t.client->easy, CURLINFO_RESPONSE_CODE, &code);
    if (code >= 100 && code < 200) return length; // an interim answer; the real one follows
    t.finalHeaders = true;
    t.success = code >= 200 && code < 300;
    if (!t.success) return length;
    const int64_t total = std::max<int64_t>(t.contentLength, 0);
    try {
      t.body->reserve(static_cast<size_t>(total));
      AdviseLargePages(*t.body);
    } catch (const std::exception &) { // bad_alloc, or a length beyond any string
      t.failure = kOutOfMemory;
      return 0;
    }
    t.begun = true;
    if (!t.Notify([total](HttpWorkListener &l) { l.OnWorkBegin(total); })) return 0;
  }
  return length;
}

size_t HttpClient::Impl::OnBody(char *data, size_t size, size_t count, void *user) {
  Transfer &t = *static_cast<Transfer *>(user);
  const size_t length = size * count;
  t.lastActivity = Clock::now();
  if (!t.success) {
    t.dropped += static_cast<int64_t>(length);
    return t.dropped > kMaxDroppedBody ? 0 : length;
  }
  try {
    const size_t capacity = t.body->capacity();
    t.body->append(data, length);
    if (t.body->capacity() != capacity) AdviseLargePages(*t.body);
  } catch (const std::exception &) {
    t.failure = kOutOfMemory;
    return 0;
  }
  t.received += static_cast<int64_t>(length);
  const int64_t received = t.received;
  return t.Notify([received](HttpWorkListener &l) { l.OnWork(received); }) ? length : 0;
}

int HttpClient::Impl::OnRequestReady(void *user, char *, char *, int, int) {
  Transfer &t = *static_cast<Transfer *>(user);
  t.connected = true;
  t.lastActivity = Clock::now();
  return CURL_PREREQFUNC_OK;
}

// Drives the transfer with our own wait, so the stall limit holds to the millisecond; the
// connect limit is the library's.
void HttpClient::Impl::Run(Transfer &transfer) {
  const auto stall = std::chrono::milliseconds(std::max(timeouts.stallMs, 1));
  CURLMcode code = curl_multi_add_handle(multi, easy);
  while (code == CURLM_OK) {
    int running = 0;
    code = curl_multi_perform(multi, &running);
    if (code != CURLM_OK || running == 0) break;
    int waitMs = 1000;
    if (transfer.connected) {
      const auto idle = Clock::now() - transfer.lastActivity;
      if (idle >= stall) {
        transfer.failure = StallTimeoutText(timeouts);
        break;
      }
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(stall - idle).count();
      waitMs = static_cast<int>(std::clamp<int64_t>(left, 1, waitMs));
    }
    code = curl_multi_poll(multi, nullptr, 0, waitMs, nullptr);
  }
  if (code != CURLM_OK && transfer.failure.empty()) transfer.failure = curl_multi_strerror(code);
}

void HttpClient::Impl::Fail(CURLcode result) const {
  // No other limit is set, so a time-out can only be the connect limit.
  if (result == CURLE_OPERATION_TIMEDOUT) throw HttpError(ConnectTimeoutText(timeouts));
  if (errorBuffer[0] != '\0') throw HttpError(errorBuffer);
  throw HttpError(curl_easy_strerror(result));
}

HttpClient::HttpClient(const TransferTimeouts &timeouts) : impl_(std::make_unique<Impl>()) {
  EnsureCurlReady();
  impl_->multi = curl_multi_init();
  impl_->easy = curl_easy_init();
  if (impl_->multi == nullptr || impl_->easy == nullptr) {
    curl_easy_cleanup(impl_->easy);
    curl_multi_cleanup(impl_->multi);
    throw HttpError("The HTTP client cannot be made");
  }
  impl_->Configure();
  SetTimeouts(timeouts);
}

HttpClient::~HttpClient() {
  curl_easy_cleanup(impl_->easy);
  curl_multi_cleanup(impl_->multi);
  curl_slist_free_all(impl_->headers);
}

void HttpClient::SetWorkListener(HttpWorkListener *listener) {
  impl_->listener = listener;
}

void HttpClient::SetTimeouts(const TransferTimeouts &timeouts) {
  impl_->timeouts = timeouts;
  curl_easy_setopt(impl_->easy, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(std::max(timeouts.connectMs, 1)));
}

const TransferTimeouts &HttpClient::timeouts() const {
  return impl_->timeouts;
}

void HttpClient::Get(const std::string &address, std::string &body) {
  if (impl_->current != nullptr) throw HttpError("A transfer is already under way");
  body.clear();
  Impl::Transfer transfer;
  transfer.client = impl_.get();
  transfer.body = &body;

  CURL *easy = impl_->easy;
  impl_->errorBuffer[0] = '\0';
  const std::string url = EncodeBlanksInAddress(address);
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(easy, CURLOPT_PREREQDATA, &transfer);
  impl_->current = &transfer;
  impl_->Run(transfer);

  CURLcode result = CURLE_OK;
  int queued = 0;
  while (CURLMsg *message = curl_multi_info_read(impl_->multi, &queued)) {
    if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
      result = message->data.result;
    }
  }
  curl_multi_remove_handle(impl_->multi, easy);
  impl_->current = nullptr;

  if (transfer.begun) transfer.Notify([](HttpWorkListener &l) { l.OnWorkEnd(); });
  if (transfer.listenerError) std::rethrow_exception(transfer.listenerError);
  if (transfer.finalHeaders && !transfer.success) throw HttpError(transfer.statusLine);
  if (!transfer.failure.empty()) {
    if (transfer.failure == kOutOfMemory) body = std::string();
    throw HttpError(transfer.failure);
  }
  if (result != CURLE_OK) impl_->Fail(result);
  if (!transfer.finalHeaders) throw HttpError("The server sent no answer");
}

} // namespace kestrawl
