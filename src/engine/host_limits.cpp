/*
 * Parses an address with libcurl's URL parser into a lower-case "host:port" key, and caps the
 * transfers a run sends to one host at its connection count.
 */
#include "engine/host_limits.hpp"

#include "support/transfer_address.hpp"

#include <curl/curl.h>

#include <algorithm>

namespace kestrawl {

std::string HostKey(const std::string &address) {
  CURLU *parsed = curl_url();
  if (parsed == nullptr) return {};
  std::string key;
  char *host = nullptr;
  char *port = nullptr;
  const std::string url = EncodeBlanksInAddress(address);
  if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
      curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
      curl_url_get(parsed, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
    key = host;
    std::transform(key.begin(), key.end(), key.begin(), [](char c) {
      return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    key += ':';
    key += port;
  }
  curl_free(port);
  curl_free(host);
  curl_url_cleanup(parsed);
  return key;
}

int32_t TransfersPerHost(int32_t perHost, int32_t connections) {
  // For example, perHost 3 with 8 connections gives 3, perHost 20 gives 8, and perHost 0 (unset)
  // gives 8.
  return perHost >= 1 ? std::min(perHost, connections) : connections;
}

} // namespace kestrawl
