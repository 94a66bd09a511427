/*
 * Checks the user's header settings and turns them into the form requests use, and reads a
 * Netscape cookies file into libcurl cookie lines. CheckRequestHeaders builds a local copy and
 * moves it into out only when every check passes, so a failure leaves out as it was. Extra header
 * lines and cookie lines both go through SplitLines, skip blank lines, and count lines from 1 with
 * blank ones included. ReadCookiesFile checks the file's type and size before handing its text to
 * ParseCookiesText. There the first bad line discards every cookie gathered so far, while an
 * over-long cookie is only skipped with a warning.
 */
#include "engine/request_headers.hpp"

#include "support/shown_text.hpp"
#include <algorithm>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>

namespace kestrawl {
namespace {

// Written in front of the domain of an HttpOnly cookie; libcurl knows it in this case only.
constexpr std::string_view kHttpOnlyPrefix = "#HttpOnly_";

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// Only spaces and tabs: a line break or NUL at either end must still be seen and refused.
std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// ASCII only and independent of the locale: bytes above 0x7F compare exactly as they are.
char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Used for header names and the TRUE/FALSE flags, so "user-agent" matches "User-Agent".
bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

bool StartsWithText(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

// RFC 9110 tchar.
bool IsTokenChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool IsControl(char c) {
  const auto code = static_cast<unsigned char>(c);
  // C0 controls and DEL; bytes 0x80 and above, as in UTF-8 text, count as ordinary characters.
  return code < 0x20 || code == 0x7F;
}

// What a header value cannot hold, in words; nothing when it is fine. TAB is allowed inside.
std::optional<std::string> ForbiddenCharacter(std::string_view value) {
  for (const char c : value) {
    // Line breaks and NUL are tested first so they get their own words; any other control byte is
    // shown in hex, for example byte 0x01 gives "holds the control character 0x01".
    if (c == '\r' || c == '\n') return "holds a line break";
    if (c == '\0') return "holds a NUL character";
    if (c != '\t' && IsControl(c)) {
      // Eight bytes hold "0xFF" and its terminating NUL with room to spare.
      char code[8];
      std::snprintf(code, sizeof code, "0x%02X",
                    static_cast<unsigned>(static_cast<unsigned char>(c)));
      return std::string("holds the control character ") + code;
    }
  }
  return std::nullopt;
}

std::string Quoted(std::string_view text) {
  // Shown to the user with control characters written visibly, so a message never carries a
  // line break.
  return '"' + ShownText(text) + '"';
}

// http:// or https:// followed by a host, with no blank or control character anywhere.
bool IsWebAddress(std::string_view address) {
  std::string_view rest;
  if (StartsWithText(address, "http://")) {
    rest = address.substr(7);
  } else if (StartsWithText(address, "https://")) {
    rest = address.substr(8);
  } else {
    return false;
  }
  // The whole address is scanned, and TAB counts as a control character here, so a TAB anywhere is
  // refused too.
  for (const char c : address) {
    if (c == ' ' || IsControl(c)) return false;
  }
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  const std::string_view host =
      authority.starts_with('[') ? authority : authority.substr(0, authority.rfind(':'));
  return !host.empty();
}

// The lines of a text ended by LF or CR LF; a final line end starts no further line.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    // Tracing "a\r\nb\n" gives "a" then "b" and nothing more; "\n\n" gives two empty lines. A CR
    // inside a line is kept, and the header checks refuse it later.
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string CheckExtraLine(std::string_view line, RequestHeaders &out) {
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos) return Quoted(line) + " has no colon";
  const std::string_view name = line.substr(0, colon);
  if (name.empty()) return Quoted(line) + " has no header name before the colon";
  for (const char c : name) {
    if (!IsTokenChar(c)) {
      return Quoted(name) +
             " is not a header name: it may hold only letters, digits and !#$%&'*+-.^_`|~";
    }
  }
  if (SameText(name, "User-Agent") || SameText(name, "Referer")) {
    return Quoted(name) + " has a field of its own above";
  }
  if (SameText(name, "Content-Length") || SameText(name, "Transfer-Encoding")) {
    return Quoted(name) + " describes a request body, which these requests do not have";
  }
  const std::string_view value = line.substr(colon + 1);
  // The control-character check sees the untrimmed value; only the stored value is trimmed.
  if (const std::optional<std::string> fault = ForbiddenCharacter(value)) {
    return "the value of " + Quoted(name) + " " + *fault;
  }
  // The limit applies to the whole trimmed value, even when that value lists several cookies.
  if (SameText(name, "Cookie") && TrimBlanks(value).size() > kMaxCookieLength) {
    return "the value of " + Quoted(name) + " is longer than " + std::to_string(kMaxCookieLength) +
           " bytes";
  }
  // A name given on several lines is appended once for each line, in order.
  out.extra.emplace_back(std::string(name), std::string(TrimBlanks(value)));
  return {};
}

std::string CookieFileError(const std::string &fileName, const std::string &reason) {
  return "The cookies file " + Quoted(fileName) + " cannot be read: " + reason;
}

// Any case is accepted, and the canonical upper-case spelling goes into the rebuilt line.
bool ParseFlag(std::string_view field, std::string &normalised) {
  if (SameText(field, "TRUE")) {
    normalised = "TRUE";
    return true;
  }
  if (SameText(field, "FALSE")) {
    normalised = "FALSE";
    return true;
  }
  return false;
}

// Why the line is not a cookie; nothing when it is one, with its normalised form in `cookie`.
std::optional<std::string> ParseCookieLine(std::string_view line, std::string &cookie) {
  // The line splits at every TAB, so an empty field between two tabs still counts, and a value
  // holding a TAB makes 8 fields and is refused.
  std::vector<std::string_view> fields;
  for (size_t start = 0;;) {
    const size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  if (fields.size() != 7) {
    return "7 fields separated by tabs expected, found " + std::to_string(fields.size());
  }
  // The "#HttpOnly_" prefix is stripped only for the checks; the output keeps fields[0] whole.
  const std::string_view domain =
      fields[0].starts_with(kHttpOnlyPrefix) ? fields[0].substr(kHttpOnlyPrefix.size()) : fields[0];
  if (domain.empty()) return std::string("the domain is empty");
  for (const char c : domain) {
    if (c == ' ' || c == ';' || IsControl(c))
      return "the domain " + Quoted(domain) + " is not a domain";
  }
  std::string subdomains;
  if (!ParseFlag(fields[1], subdomains)) {
    return "the second field " + Quoted(fields[1]) + " is neither TRUE nor FALSE";
  }
  const std::string_view path = fields[2];
  if (path.empty()) return std::string("the path is empty");
  if (ForbiddenCharacter(path)) return "the path " + Quoted(path) + " holds a control character";
  std::string secure;
  if (!ParseFlag(fields[3], secure)) {
    return "the fourth field " + Quoted(fields[3]) + " is neither TRUE nor FALSE";
  }
  const std::string_view expiry = fields[4];
  int64_t seconds = 0;
  // The whole field must parse as an int64_t: "12x" fails the end check, "+5" fails because
  // from_chars takes no plus sign, "-1" fails the sign check, and an out-of-range number fails on
  // status. The text is kept as written, so "007" stays "007".
  const auto [end, status] = std::from_chars(expiry.data(), expiry.data() + expiry.size(), seconds);
  if (expiry.empty() || status != std::errc() || end != expiry.data() + expiry.size() ||
      seconds < 0) {
    return "the expiry " + Quoted(expiry) + " is not a whole number of seconds";
  }
  const std::string_view name = fields[5];
  const std::string_view value = fields[6];
  // An empty value is allowed; only the name must be present.
  if (name.empty()) return std::string("the cookie has no name");
  if (const std::optional<std::string> fault = ForbiddenCharacter(name)) {
    return "the cookie name " + *fault;
  }
  for (const char c : name) {
    if (c == ' ' || c == '\t' || c == ';' || c == '=') {
      return "the cookie name " + Quoted(name) + " holds a blank, \";\" or \"=\"";
    }
  }
  if (const std::optional<std::string> fault = ForbiddenCharacter(value)) {
    return "the value of cookie " + Quoted(name) + " " + *fault;
  }
  // A semicolon would split the Cookie header into another cookie, so it is refused.
  if (value.find(';') != std::string_view::npos) {
    return "the value of cookie " + Quoted(name) + " holds a \";\"";
  }
  // The line is rebuilt from the checked fields, with the flags in canonical case and the value
  // last, with no TAB after it.
  cookie.clear();
  for (const std::string_view part :
       {fields[0], std::string_view(subdomains), path, std::string_view(secure), expiry, name}) {
    cookie.append(part);
    cookie += '\t';
  }
  cookie.append(value);
  return std::nullopt;
}

// Lets the unique_ptr in ReadCookiesFile close the file on every return path.
struct FileCloser {
  void operator()(std::FILE *file) const { std::fclose(file); }
};

} // namespace

// Returns at the first fault; out changes only at the end.
std::string CheckRequestHeaders(const RequestHeaderSettings &settings, RequestHeaders &out) {
  RequestHeaders checked;
  if (const std::optional<std::string> fault = ForbiddenCharacter(settings.userAgent)) {
    return "User-Agent: the value " + *fault;
  }
  // The control-character check runs on the raw text; the trimmed text is what is sent.
  checked.userAgent = TrimBlanks(settings.userAgent);

  if (const std::optional<std::string> fault = ForbiddenCharacter(settings.referer)) {
    return "Referer: the address " + *fault;
  }
  checked.referer = TrimBlanks(settings.referer);
  // A Referer that is blank after trimming means no header, so the address check is skipped.
  if (!checked.referer.empty() && !IsWebAddress(checked.referer)) {
    return "Referer: " + Quoted(checked.referer) + " is not an http or https address";
  }

  const std::vector<std::string_view> lines = SplitLines(settings.extraHeaders);
  for (size_t index = 0; index < lines.size(); ++index) {
    // Blank lines are skipped but still counted, so the line number in a message matches the
    // user's text.
    if (TrimBlanks(lines[index]).empty()) continue;
    const std::string fault = CheckExtraLine(lines[index], checked);
    if (!fault.empty()) {
      return "Extra headers, line " + std::to_string(index + 1) + ": " + fault;
    }
  }

  // Only the name is checked here; the file is read by ReadCookiesFile.
  if (settings.cookiesFile.find('\0') != std::string::npos) {
    return "Cookies file: the file name holds a NUL character";
  }
  // The same rule as IsControl. The message that follows quotes nothing from the credentials.
  const bool controlInUser = std::any_of(settings.user.begin(), settings.user.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
  });
  if (controlInUser) return "User: the name or the password holds a control character";
  checked.addressCredentials = settings.addressCredentials;
  checked.user = settings.user;
  out = std::move(checked);
  return {};
}

CookieFileResult ParseCookiesText(const std::string &fileName, const std::string &content) {
  CookieFileResult result;
  const std::vector<std::string_view> lines = SplitLines(content);
  for (size_t index = 0; index < lines.size(); ++index) {
    const std::string_view line = lines[index];
    if (TrimBlanks(line).empty()) continue;
    // "#HttpOnly_" lines are cookies and any other line starting with "#" is a comment. The test
    // is case-sensitive, and a blank before "#" makes the line a cookie line, not a comment.
    if (line.starts_with('#') && !line.starts_with(kHttpOnlyPrefix)) continue;
    std::string cookie;
    if (const std::optional<std::string> fault = ParseCookieLine(line, cookie)) {
      // A failed file yields no cookies at all; the warnings gathered so far stay.
      result.lines.clear();
      result.error = CookieFileError(fileName, "line " + std::to_string(index + 1) +
                                                   " is not a cookie (" + *fault + ")");
      return result;
    }
    // The name, its TAB and the value: as long as "name=value".
    size_t nameStart = 0;
    // The rebuilt line always has six TABs, so skipping five lands on the name. For name "sid" and
    // value "abc", the rest is 7 bytes, the same length as "sid=abc".
    for (int field = 0; field < 5; ++field) nameStart = cookie.find('\t', nameStart) + 1;
    if (cookie.size() - nameStart > kMaxCookieLength) {
      result.warnings.push_back("The cookies file " + Quoted(fileName) + ": line " +
                                std::to_string(index + 1) + " skipped: its cookie is longer than " +
                                std::to_string(kMaxCookieLength) + " bytes");
      continue;
    }
    result.lines.push_back(std::move(cookie));
  }
  return result;
}

CookieFileResult ReadCookiesFile(const std::string &fileName) {
  // An empty name yields a default result: no lines, no error, no warnings.
  if (fileName.empty()) return {};
  CookieFileResult failed;
  if (fileName.find('\0') != std::string::npos) {
    failed.error = CookieFileError(fileName, "the name holds a NUL character");
    return failed;
  }
  // A folder, a device or a pipe is refused before it is opened: reading one could block
  // or never end.
  std::error_code error;
  // status follows symbolic links, so a link to a plain file is accepted. A missing file ends here
  // whether status reports it by type or by error code.
  const std::filesystem::file_status status = std::filesystem::status(fileName, error);
  if (error || !std::filesystem::exists(status)) {
    failed.error = CookieFileError(fileName, error && error != std::errc::no_such_file_or_directory
                                                 ? error.message()
                                                 : "there is no such file");
    return failed;
  }
  if (std::filesystem::is_directory(status)) {
    failed.error = CookieFileError(fileName, "it is a folder");
    return failed;
  }
  if (!std::filesystem::is_regular_file(status)) {
    failed.error = CookieFileError(fileName, "it is not a plain file");
    return failed;
  }
  // Opened in binary mode, so CR bytes reach SplitLines unchanged.
  const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(fileName.c_str(), "rb"));
  if (!file) {
    failed.error = CookieFileError(fileName, std::strerror(errno));
    return failed;
  }
  std::string content;
  char buffer[65536];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0;) {
    content.append(buffer, got);
    // The size is checked after each block, so reading stops at most one buffer past the limit; a
    // file of exactly 16 MiB passes.
    if (static_cast<long long>(content.size()) > kMaxCookiesFileSize) {
      failed.error = CookieFileError(
          fileName, "it is larger than " + std::to_string(kMaxCookiesFileSize >> 20) + " MiB");
      return failed;
    }
  }
  // fread returns 0 both at the end of the file and on an error; ferror tells the two apart.
  if (std::ferror(file.get())) {
    failed.error = CookieFileError(fileName, std::strerror(errno));
    return failed;
  }
  return ParseCookiesText(fileName, content);
}

} // namespace kestrawl
