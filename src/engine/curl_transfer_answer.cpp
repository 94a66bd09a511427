// What the library's callbacks do with an answer: its headers, the start of its body (the
// file, a partial file continued, or a failure's body read and dropped) and the body's bytes.

#include "engine/curl_transfers_impl.hpp"
#include "engine/resume_answer.hpp"
#include "engine/web_page.hpp"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>

namespace kestrawl {
namespace {

using curl_transfer::Lower;

// The body of a failure answer is read and dropped so the connection stays usable; one
// longer than this is not worth the wait, and the connection is given up instead.
constexpr int64_t kMaxDroppedBody = 256 * 1024;

// A body this long is worth a look at the room left on the disk before it comes.
constexpr int64_t kLargeBody = 16 * 1024 * 1024;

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

} // namespace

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

} // namespace kestrawl
