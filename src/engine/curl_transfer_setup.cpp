// The options and request headers of a transfer (CurlTransferService::Impl::Configure).

#include "engine/curl_transfers_impl.hpp"
#include "support/transfer_address.hpp"

#include <algorithm>
#include <string_view>

namespace kestrawl {
namespace {

using curl_transfer::AddressPart;
using curl_transfer::Lower;

// Large reads mean fewer calls per megabyte for big files.
constexpr long kReceiveBufferSize = 512 * 1024;

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return Lower(x) == Lower(y); });
}

// Printable text and blanks only: no line break, no NUL, nothing that ends a header early.
bool IsSafeHeaderValue(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte == '\t' || (byte >= 0x20 && byte != 0x7f);
  });
}

} // namespace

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

} // namespace kestrawl
