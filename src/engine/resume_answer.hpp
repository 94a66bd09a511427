// How a transfer continues a partial file: the validator its request names in If-Range, and
// what the server's answer to "Range: bytes=N-" means for the bytes already held.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrawl {

// The parts of a Content-Range value "bytes FIRST-LAST/TOTAL" or "bytes */TOTAL"; first and
// last are -1 in the second form, total -1 for "*".
struct ContentRange {
  int64_t first = -1;
  int64_t last = -1;
  int64_t total = -1;
};
std::optional<ContentRange> ParseContentRange(std::string_view value);

// A strong entity tag ("abc"), not a weak one (W/"abc"), which a range may not be asked by.
bool IsStrongETag(std::string_view etag);

// What If-Range names: the strong ETag, else the Last-Modified date; empty when neither can
// be used, and then the partial file cannot be continued.
std::string IfRangeValidator(const std::string &etag, const std::string &lastModified);

// What the answer to a request for the bytes from offset on, of a file recorded with that
// total, does with the partial file:
//   Append     206 whose Content-Range starts at offset and has the recorded total: the body
//              continues the partial file
//   FromZero   200: the file changed or the server does not do ranges; the body is the whole
//              file, written from the start
//   Complete   416 whose total is offset: the partial file is the whole file already
//   StartAgain anything else of 2xx or 416 (a range that does not fit, a compressed answer):
//              the partial file is of no use, and the file is asked for again from the start
//   Other      another status: the answer is taken as any answer of that status
enum class ResumeAnswer { Append, FromZero, Complete, StartAgain, Other };
ResumeAnswer JudgeResumeAnswer(long status, const std::string &contentRange,
                               const std::string &contentEncoding, int64_t offset,
                               int64_t recordedTotal);

} // namespace kestrawl
