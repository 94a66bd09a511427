// The request headers the user adds to every HTTP request (User-Agent, Referer, extra
// "Name: value" lines) and the cookies file read at the start of a run: their checks, so that
// nothing the user types can break a request or smuggle a header into it.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace kestrawl {

// The HTTP client's own User-Agent, sent when the user has changed nothing.
inline constexpr const char *kDesignUserAgent = "Mozilla/3.0 (compatible; Indy Library)";

// As the user set them and as they are stored.
struct RequestHeaderSettings {
  std::string userAgent = kDesignUserAgent;
  // Empty: no Referer is sent.
  std::string referer;
  // One "Name: value" a line, lines ended by LF or CR LF.
  std::string extraHeaders;
  // A Netscape cookies.txt; empty: none.
  std::string cookiesFile;
  // Credentials, which only the command line sets (the window sends none): with
  // addressCredentials, a user and password written in an address ("http://user:pw@host/")
  // go to that host as Basic authentication; user ("USER:PASSWORD") goes to the host of
  // every address. Neither goes to another host a redirection leads to.
  bool addressCredentials = false;
  std::string user;
};

// As they go into a request, blanks trimmed from every value. An empty userAgent or referer
// is a header not sent; an extra header with an empty value is sent empty.
struct RequestHeaders {
  std::string userAgent;
  std::string referer;
  std::vector<std::pair<std::string, std::string>> extra;
  bool addressCredentials = false;
  std::string user;
};

// The longest cookie (name, "=" and value) a request carries, as browsers keep them: the
// transfer library sends a longer Cookie header malformed.
inline constexpr size_t kMaxCookieLength = 4096;

// Checks every value; on success fills `out` and returns an empty string; on failure returns
// a message naming the fault and, for the extra headers, the line (counted from 1, blank
// lines included), e.g. 'Extra headers, line 2: "Foo bar" has no colon'. Refused: a line
// break, NUL or other control character (TAB aside) in any value; an extra header line
// without a colon, with an empty name or one that is not an RFC 9110 token, or naming a
// header that has a field of its own (User-Agent, Referer) or that describes a request body
// (Content-Length, Transfer-Encoding), which these requests do not have; a Cookie header
// whose value is longer than kMaxCookieLength; a Referer that is not an http or https
// address; a NUL in the cookies file's name; a control character in the user's credentials
// (which the message never shows). Blank lines are skipped.
// The cookies file itself is not read here.
std::string CheckRequestHeaders(const RequestHeaderSettings &settings, RequestHeaders &out);

struct CookieFileResult {
  // One Netscape line a cookie, 7 fields joined by TAB, as libcurl's CURLOPT_COOKIELIST takes
  // them; the "#HttpOnly_" prefix of the domain kept.
  std::vector<std::string> lines;
  // Empty on success.
  std::string error;
  // Lines left out, each with a message naming the file and the line:
  // 'The cookies file "/x/c.txt": line 3 skipped: its cookie is longer than 4096 bytes'.
  std::vector<std::string> warnings;
};

// Reads a Netscape cookies.txt as curl and browser export tools write it: 7 TAB-separated
// fields (domain, include subdomains TRUE/FALSE, path, secure TRUE/FALSE, expiry in whole
// seconds, name, value). Lines starting with "#" are comments, except a domain with the
// "#HttpOnly_" prefix; blank lines are skipped; CR LF line ends are accepted. Any other line
// that is not a cookie fails the whole file, with an error naming the file and the line:
// 'The cookies file "/x/c.txt" cannot be read: line 3 is not a cookie (...)'. A cookie longer
// than kMaxCookieLength is left out with a warning.
CookieFileResult ParseCookiesText(const std::string &fileName, const std::string &content);

// Reads the file, then parses it. A file that is missing, a folder, not a plain file, not
// readable or larger than kMaxCookiesFileSize gives an error naming the file. An empty name
// is no file: no lines and no error.
CookieFileResult ReadCookiesFile(const std::string &fileName);

// Far beyond any real cookies file; a larger one is a mistake, not cookies.
inline constexpr long long kMaxCookiesFileSize = 16LL * 1024 * 1024;

} // namespace kestrawl
