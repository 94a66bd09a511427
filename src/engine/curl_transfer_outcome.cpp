// How a finished transfer is judged: the library's result, the answer's status and what the
// callbacks saw become the outcome the caller reads, with the error text or the system's code.

#include "engine/curl_transfers_impl.hpp"

#include "engine/error_identity.hpp"
#include "engine/system_download_codes.hpp"

#include <cstring>

namespace kestrawl {
namespace {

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

bool IsConditional(const TransferRequest &request) {
  return !request.ifNoneMatch.empty() || !request.ifModifiedSince.empty();
}

// libcurl's own words when its low-speed limit ends a transfer.
bool IsLowSpeedFailure(CURLcode result, const char *errorBuffer) {
  return result == CURLE_OPERATION_TIMEDOUT &&
         std::strncmp(errorBuffer, "Operation too slow", 18) == 0;
}

} // namespace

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

} // namespace kestrawl
