// The run's transfers: started one after another, several at a time if need be, each into a
// temporary file beside its destination, and put in place only when the run takes the item
// as done. The real service runs on the program's event loop (CurlTransferService); the
// engine's tests use a stand-in that ends transfers on command.
#pragma once

#include "engine/request_headers.hpp"
#include "engine/work_listener.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace kestrawl {

using TransferId = uint64_t;

// The two transfer back-ends: the program's HTTP client (`IdHTTP1`) and the system download
// (`URLDownloadToFile`), chosen by "Use Internet Explorer for downloading".
enum class TransferBackEnd { Client, SystemDownload };

struct TransferRequest {
  std::string address;
  std::string fileName;
  TransferBackEnd backEnd = TransferBackEnd::Client;
  // An answer of type text/html to an address that names no web page fails with
  // kWebPageErrorText (servers that answer a missing file with a page and status 200).
  bool rejectPages = false;
  // Asks only for a changed resource (If-None-Match, If-Modified-Since), with the values an
  // earlier answer gave; empty sends neither. An answer 304 then ends the transfer as
  // unchanged, with nothing written.
  std::string ifNoneMatch;
  std::string ifModifiedSince;
  // The client follows redirections (up to kMostClientRedirections, http and https only,
  // credentials and cookies only where they belong); the system download always does.
  bool followRedirects = false;
  // The largest body the transfer may write, in bytes (decoded bytes for a compressed
  // answer); 0 sets no limit. A known length over it fails before the body is read.
  int64_t maxFileSize = 0;
  // Keeps the body in the partial file PartialFileName(fileName), which a transfer that breaks
  // after some bytes leaves behind (see ResumeFrom); off, the body goes to a hidden temporary
  // file that nothing outlives.
  bool keepPartial = false;
  // With keepPartial: continues the partial file after its first resumeFrom bytes, asking for
  // the rest with Range and If-Range (ifRange: a strong ETag or a Last-Modified date) and no
  // content encoding, for a file of resumeTotal bytes (engine/resume_answer.hpp says how the
  // answer is taken). 0 starts the partial file anew.
  int64_t resumeFrom = 0;
  int64_t resumeTotal = -1;
  std::string ifRange{};
  // The bandwidth cap of the run in bytes a second, shared by every transfer under way; each
  // start sets it for all of them. 0 sets none.
  int64_t limitRate = 0;
  // A PEM file of certificate authorities the server's certificate is checked against in
  // place of the library's bundle; empty keeps the library's.
  std::string caFile{};
  // HTTP/2 from the first byte on a plain http address, without asking the server first.
  bool http2PriorKnowledge = false;
  // Hashes the body as it is written (TransferOutcome::sha256); off, for a caller that has no
  // use for the digest, the digest stays empty and the body costs no hashing.
  bool hashBody = true;
};

inline constexpr long kMostClientRedirections = 20;

inline constexpr const char *kUnknownErrorText = "Unknown Error";
inline constexpr const char *kWebPageErrorText = "Not a file: the server sent a web page";
// A compressed answer may unpack to this many times its size, and always to
// kInflateFloorBytes; one that unpacks to more is refused (a "compression bomb").
inline constexpr int64_t kInflateRatio = 1000;
inline constexpr int64_t kInflateFloorBytes = 16 * 1024 * 1024;
inline constexpr const char *kInflatedBodyText =
    "Refused: the compressed answer unpacks to more than 1000 times its size";
// "File too large: over the limit of 10M" (the limit as FormatByteSize writes it).
std::string FileTooLargeText(int64_t limit);

struct TransferOutcome {
  bool ok = false;
  // The back-end's error text: kUnknownErrorText after a success, and after every failure of
  // the system download, which reports only a code.
  std::string errorText = kUnknownErrorText;
  // The system download's answer (S_OK on success); 0 for the client.
  int32_t systemCode = 0;
  // The status of the last answer, 0 when none came.
  long status = 0;
  // The connection broke before a single byte of an answer came.
  bool resetBeforeAnyByte = false;
  // The connection broke at any moment, before the answer or within its body.
  bool connectionBroken = false;
  // The Retry-After header of the last answer, as sent.
  std::string retryAfter;
  // A conditional request was answered 304: the resource has not changed since.
  bool unchanged = false;
  // The status line, ETag and Last-Modified of the last answer, as sent.
  std::string statusLine;
  std::string etag;
  std::string lastModified;
  // After a success: the length of the body and its SHA-256, hashed as it was written (empty
  // when the request asked for no hashing).
  int64_t size = 0;
  std::string sha256;
  // Where a redirection the client was not asked to follow leads, made absolute; empty
  // otherwise (and always for the system download).
  std::string redirectAddress;
  // The body broke off after it began (a cut connection, a time-out, the low-speed limit).
  bool broken = false;
  // With keepPartial: the bytes the partial file holds after a failure (0: none is left), the
  // bytes it was continued from (0: it started empty), and the whole file's length (-1:
  // unknown).
  int64_t partialBytes = 0;
  int64_t resumedAt = 0;
  int64_t total = -1;
  // The answer to a request for a range could not be used (ResumeAnswer::StartAgain): the
  // partial file is gone, and the file must be asked for again from the start.
  bool startAgain = false;
};

// What a transfer that keeps a partial file tells once its body begins: the bytes it
// continues from (0: none), the whole file's length (-1: unknown), and the validators of the
// answer.
struct PartialBegun {
  int64_t resumedAt = 0;
  int64_t total = -1;
  std::string etag;
  std::string lastModified;
};

// Progress events of the client's transfers, with the transfer they belong to.
class TransferListener {
public:
  virtual ~TransferListener() = default;
  virtual void OnWorkBegin(TransferId id, int64_t total) = 0;
  virtual void OnWork(TransferId id, int64_t count) = 0;
  virtual void OnWorkEnd(TransferId id) = 0;
  // Before OnWorkBegin, for a transfer that keeps a partial file.
  virtual void OnPartialBegun(TransferId, const PartialBegun &) {}
};

class TransferService {
public:
  static constexpr int64_t kNoDeadline = -1;

  virtual ~TransferService() = default;

  // Starts the transfer; a transfer that cannot even start ends at once with its failure.
  virtual TransferId Start(const TransferRequest &request) = 0;
  // The end of a transfer, nullptr while it is under way.
  virtual const TransferOutcome *Outcome(TransferId id) = 0;
  // Puts the file of a successful transfer in place of its destination and forgets the
  // transfer; false with the reason when that fails (the destination then stays as it was).
  virtual bool Commit(TransferId id, std::string &errorText) = 0;
  // Stops a transfer under way, or forgets an ended one: no file is written, the destination
  // stays as it was and nothing temporary is left.
  virtual void Cancel(TransferId id) = 0;
  // Stops a transfer as Cancel does, but a transfer that keeps a partial file leaves it,
  // with what it received (and its whole body when it had ended), for a later transfer.
  virtual void Keep(TransferId id) { Cancel(id); }
  // A transfer not yet committed, under way or ended, is put in place as fileName (a file of
  // the same folder) instead; its error texts, from now on, name that file.
  virtual void Rename(TransferId id, const std::string &fileName) = 0;
  // The listener is not owned; nullptr reports nothing.
  virtual void SetListener(TransferListener *listener) = 0;
  // The User-Agent, Referer and extra headers of the requests started from now on, checked
  // already (CheckRequestHeaders).
  virtual void SetRequestHeaders(const RequestHeaders &headers) = 0;
  // Adds cookies, Netscape lines as ReadCookiesFile gives them, to those the HTTP client keeps
  // in memory (and to those each system download starts with).
  virtual void AddCookies(const std::vector<std::string> &lines) = 0;

  // Handles events until a transfer ends, the deadline (NowMs) comes, or Wake() is called.
  virtual void Wait(int64_t deadlineMs) = 0;
  virtual void Wake() = 0;
  virtual int64_t NowMs() = 0;
  virtual int64_t UnixTimeSeconds() = 0;
};

} // namespace kestrawl
