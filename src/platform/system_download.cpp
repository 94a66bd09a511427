/*
 * Downloads one http(s) address into a file with libcurl. An easy handle is driven through a multi
 * handle so that the loop can run its own stall timer. Callbacks stamp the time of each header,
 * body chunk and sent request into a Download record. Body bytes stream into an AtomicFileWriter
 * that is committed only after every check has passed. Curl and status outcomes are mapped to the
 * system's result codes, and DownloadViaIE hands calls to the newest ScriptedSystemDownload when
 * one exists.
 */
#include "platform/system_download.hpp"

#include "support/file_writer.hpp"
#include "support/transfer_address.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>
#include <new>

namespace kestrawl {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char *kUserAgent = "Mozilla/5.0 (X11; Linux x86_64) Kestrawl";
// Receive buffer size, in bytes, requested from libcurl.
constexpr long kReceiveBufferSize = 512 * 1024;

// The newest live ScriptedSystemDownload, or null; each one links to the one it replaced.
ScriptedSystemDownload *scripted = nullptr;

// What one download has seen so far; the callbacks fill it in.
struct Download {
  // Borrowed from Transfer, which owns the writer on its stack for the whole transfer.
  AtomicFileWriter *writer = nullptr;
  bool writeFailed = false;
  bool connected = false; // the stall clock runs from the moment a request goes out
  Clock::time_point lastActivity;
};

// Each header line counts as activity. Returning the full byte count tells libcurl the data was
// taken.
size_t OnHeader(char *, size_t size, size_t count, void *user) {
  static_cast<Download *>(user)->lastActivity = Clock::now();
  return size * count;
}

size_t OnBody(char *data, size_t size, size_t count, void *user) {
  Download &d = *static_cast<Download *>(user);
  d.lastActivity = Clock::now();
  std::string ignored;
  // Returning 0 makes libcurl abort with a write error. writeFailed lets Transfer report E_FAIL
  // for this instead of a network code.
  if (!d.writer->Write(data, size * count, ignored)) {
    d.writeFailed = true;
    return 0;
  }
  return size * count;
}

// libcurl calls this once the connection is ready and just before it sends the request, which is
// where the stall clock starts.
int OnRequestReady(void *user, char *, char *, int, int) {
  Download &d = *static_cast<Download *>(user);
  d.connected = true;
  d.lastActivity = Clock::now();
  return CURL_PREREQFUNC_OK;
}

int32_t CodeFor(CURLcode result, long status) {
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
    // A failing status only reaches here through CURLOPT_FAILONERROR; only 404 and 410 count as
    // not found.
    return status == 404 || status == 410 ? INET_E_RESOURCE_NOT_FOUND : INET_E_DOWNLOAD_FAILURE;
  default:
    return INET_E_DOWNLOAD_FAILURE;
  }
}

struct EasyDeleter {
  void operator()(CURL *easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
  void operator()(CURLM *multi) const { curl_multi_cleanup(multi); }
};

int32_t Transfer(const std::string &address, const std::string &fileName,
                 const TransferTimeouts &timeouts) {
  // Initialised once per process and the result kept, so a failed initialisation makes every later
  // call return E_FAIL.
  static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (initialised != CURLE_OK) return E_FAIL;
  std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!multi || !easy) return E_OUTOFMEMORY;

  AtomicFileWriter writer(fileName);
  std::string ignored;
  // The destination is opened before any network work, so a file that cannot be created costs no
  // request.
  if (!writer.Open(ignored)) return E_FAIL;
  Download download;
  download.writer = &writer;

  CURL *e = easy.get();
  const std::string url = EncodeBlanksInAddress(address);
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, MaxRedirections);
  // A status of 400 or more ends the transfer before any of its body reaches the file.
  curl_easy_setopt(e, CURLOPT_FAILONERROR, 1L);
  // Compressed answers are unpacked: the file holds the resource itself.
  curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
  // Cookies set along a chain of redirections are sent on within it, as a browser would.
  curl_easy_setopt(e, CURLOPT_COOKIEFILE, "");
  curl_easy_setopt(e, CURLOPT_USERAGENT, kUserAgent);
  // At least 1 ms, because 0 would select libcurl's built-in default instead of a short limit.
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(std::max(timeouts.connectMs, 1)));
  curl_easy_setopt(e, CURLOPT_BUFFERSIZE, kReceiveBufferSize);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &OnHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &download);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &OnBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &download);
  curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, &OnRequestReady);
  curl_easy_setopt(e, CURLOPT_PREREQDATA, &download);

  // Our own wait, so the stall limit holds to the millisecond.
  const auto stall = std::chrono::milliseconds(std::max(timeouts.stallMs, 1));
  CURLMcode code = curl_multi_add_handle(multi.get(), e);
  bool stalled = false;
  while (code == CURLM_OK) {
    int running = 0;
    code = curl_multi_perform(multi.get(), &running);
    if (code != CURLM_OK || running == 0) break;
    // Before the request goes out, the poll waits at most a second and the connect timeout is left
    // to libcurl.
    int waitMs = 1000;
    if (download.connected) {
      const auto idle = Clock::now() - download.lastActivity;
      if (idle >= stall) {
        stalled = true;
        break;
      }
      // With a 5000 ms stall limit and 4200.3 ms idle, 800 ms is left and the poll waits 800. With
      // 100 ms idle, 4900 is capped to 1000.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(stall - idle).count();
      waitMs = static_cast<int>(std::clamp<int64_t>(left, 1, waitMs));
    }
    code = curl_multi_poll(multi.get(), nullptr, 0, waitMs, nullptr);
  }
  CURLcode result = CURLE_OK;
  int queued = 0;
  // Drains every queued message and keeps the result of the finished transfer. It stays CURLE_OK
  // if the loop stopped before completion.
  while (CURLMsg *message = curl_multi_info_read(multi.get(), &queued)) {
    if (message->msg == CURLMSG_DONE) result = message->data.result;
  }
  curl_multi_remove_handle(multi.get(), e);

  // Checked first, because a stalled transfer never finished and result still reads OK.
  if (stalled) return INET_E_CONNECTION_TIMEOUT;
  if (code == CURLM_OUT_OF_MEMORY) return E_OUTOFMEMORY;
  if (code != CURLM_OK) return INET_E_DOWNLOAD_FAILURE;
  // Comes before the curl result, which after a refused write would only say a write error
  // occurred.
  if (download.writeFailed) return E_FAIL;
  long status = 0;
  // Status stays 0 when no response arrived.
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
  if (result != CURLE_OK) return CodeFor(result, status);
  // A final 3xx without a place to go, or anything else outside 2xx, is no resource.
  if (status < 200 || status >= 300) return INET_E_DOWNLOAD_FAILURE;
  return writer.Commit(ignored) ? S_OK : E_FAIL;
}

} // namespace

int32_t URLDownloadToFile(const std::string &address, const std::string &fileName,
                          const TransferTimeouts &timeouts) noexcept {
  // Turns any exception into a result code, which keeps the noexcept promise.
  try {
    return Transfer(address, fileName, timeouts);
  } catch (const std::bad_alloc &) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

bool DownloadViaIE(const std::string &address, const std::string &fileName, std::string &errorText,
                   const TransferTimeouts &timeouts) noexcept {
  bool result = false;
  try {
    errorText = "Unknown Error";
    // A scripted answer replaces the network transfer completely, and the timeouts are then
    // unused.
    const int32_t code = scripted != nullptr ? scripted->Answer(address, fileName)
                                             : URLDownloadToFile(address, fileName, timeouts);
    result = code == S_OK;
  } catch (const std::exception &error) {
    try {
      errorText = error.what();
    } catch (...) {
    }
  } catch (...) {
  }
  return result;
}

ScriptedSystemDownload::ScriptedSystemDownload(Function function)
    : function_(std::move(function)), previous_(scripted) {
  scripted = this;
}

ScriptedSystemDownload::~ScriptedSystemDownload() {
  scripted = previous_;
}

} // namespace kestrawl
