#include "engine/curl_transfers_impl.hpp"

#include "engine/system_download_codes.hpp"
#include "support/address_parts.hpp"
#include "support/byte_size.hpp"
#include "support/transfer_address.hpp"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <utility>

#include <sys/socket.h>
#include <unistd.h>

namespace kestrawl {
namespace {

const char *const kOutOfMemory = "Out of memory";

void EnsureCurlReady() {
  static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (initialised != CURLE_OK) throw std::runtime_error(curl_easy_strerror(initialised));
}

} // namespace

namespace curl_transfer {

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string AddressPart(const std::string &address, CURLUPart which) {
  CURLU *parsed = curl_url();
  if (parsed == nullptr) return {};
  std::string text;
  char *part = nullptr;
  if (curl_url_set(parsed, CURLUPART_URL, address.c_str(), 0) == CURLUE_OK &&
      curl_url_get(parsed, which, &part, 0) == CURLUE_OK) {
    text = part;
    for (char &c : text) c = Lower(c);
  }
  curl_free(part);
  curl_url_cleanup(parsed);
  return text;
}

} // namespace curl_transfer

using curl_transfer::AddressPart;

std::string FileTooLargeText(int64_t limit) {
  return "File too large: over the limit of " + FormatByteSize(limit);
}

int CurlTransferService::Impl::OnSocket(CURL *, curl_socket_t socket, int what, void *user,
                                        void *) {
  Impl &impl = *static_cast<Impl *>(user);
  if (what == CURL_POLL_REMOVE) {
    const auto found = impl.sockets.find(socket);
    if (found != impl.sockets.end()) {
      found->second.parked = found->second.connection;
      found->second.Watch(found->second.parked && found->second.read, false);
    }
    return 0;
  }
  Socket &watched = impl.sockets[socket];
  if (!watched.watch) {
    watched.watch = impl.loop.WatchSocket(static_cast<int>(socket),
                                          [self = &impl, socket](bool readable, bool writable) {
                                            self->OnSocketReady(socket, readable, writable);
                                          });
  }
  watched.parked = false;
  watched.Watch(what == CURL_POLL_IN || what == CURL_POLL_INOUT,
                what == CURL_POLL_OUT || what == CURL_POLL_INOUT);
  return 0;
}

curl_socket_t CurlTransferService::Impl::OnOpenSocket(void *user, curlsocktype,
                                                      curl_sockaddr *address) {
  const curl_socket_t socket =
      ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
  if (socket == CURL_SOCKET_BAD) return socket;
  static_cast<Impl *>(user)->sockets[socket].connection = true;
  return socket;
}

int CurlTransferService::Impl::OnCloseSocket(void *user, curl_socket_t socket) {
  Impl &impl = *static_cast<Impl *>(user);
  const auto found = impl.sockets.find(socket);
  if (found != impl.sockets.end()) {
    Socket &closing = found->second;
    closing.parked = closing.connection = false;
    if (closing.watch) closing.Watch(false, false);
  }
  return close(socket);
}

int CurlTransferService::Impl::OnTimer(CURLM *, long timeoutMs, void *user) {
  Impl &impl = *static_cast<Impl *>(user);
  if (timeoutMs < 0) {
    impl.curlTimer->Stop();
  } else {
    impl.curlTimer->Start(timeoutMs);
  }
  return 0;
}

void CurlTransferService::Impl::OnSocketReady(curl_socket_t socket, bool readable, bool writable) {
  // A connection put aside that the server closes, or sends to unasked: the library finds out
  // when it takes the connection up again.
  if (const auto found = sockets.find(socket); found != sockets.end() && found->second.parked) {
    found->second.Watch(false, false);
    return;
  }
  int running = 0;
  AfterAction(curl_multi_socket_action(
      multi, socket, (readable ? CURL_CSELECT_IN : 0) | (writable ? CURL_CSELECT_OUT : 0),
      &running));
}

void CurlTransferService::Impl::OnCurlTimer() {
  int running = 0;
  AfterAction(curl_multi_socket_action(multi, CURL_SOCKET_TIMEOUT, 0, &running));
}

// Tells the listener the progress the action brought, in the order it came; a transfer that
// the listener cancelled meanwhile hears no more.
void CurlTransferService::Impl::TellProgress() {
  for (const ProgressEvent &event : std::exchange(progress, {})) {
    const auto found = transfers.find(event.id);
    if (found == transfers.end() || found->second->ended) continue;
    Transfer &t = *found->second;
    bool told = true;
    if (event.kind == ProgressEvent::Partial) {
      told = Notify(t, [&t](TransferListener &l) { l.OnPartialBegun(t.id, t.partialBegun); });
    } else if (event.kind == ProgressEvent::Begin) {
      t.begun = true;
      told = Notify(t, [&event](TransferListener &l) { l.OnWorkBegin(event.id, event.value); });
    } else if (t.begun) {
      told = Notify(t, [&event](TransferListener &l) { l.OnWork(event.id, event.value); });
    }
    // The listener's error ends the transfer, with the error's message (Notify kept it).
    if (!told) Finish(t, CURLE_ABORTED_BY_CALLBACK);
  }
}

// The multi handle failed as a whole: every transfer under way ends with its message.
void CurlTransferService::Impl::FailUnderWay(const std::string &failure) {
  std::vector<Transfer *> underWay;
  for (const auto &[id, t] : transfers) {
    if (!t->ended) underWay.push_back(t.get());
  }
  for (Transfer *t : underWay) {
    if (t->failure.empty()) t->failure = failure;
    Finish(*t, CURLE_FAILED_INIT);
  }
}

void CurlTransferService::Impl::AfterAction(CURLMcode actionResult) {
  for (CURL *easy : std::exchange(leftHandles, {})) TakeOff(easy);
  TellProgress();
  if (actionResult != CURLM_OK) {
    progress.clear();
    FailUnderWay(std::string("The HTTP client failed: ") + curl_multi_strerror(actionResult));
  }
  int queued = 0;
  while (CURLMsg *message = curl_multi_info_read(multi, &queued)) {
    if (message->msg != CURLMSG_DONE) continue;
    Transfer *t = nullptr;
    curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &t);
    if (t != nullptr) Finish(*t, message->data.result);
  }
  ArmStallTimer();
}

// The stall limit is our own, so that it holds to the millisecond: the timer is set for the
// first moment a transfer could have been silent for too long.
void CurlTransferService::Impl::ArmStallTimer() {
  std::optional<int64_t> first;
  for (const auto &[id, t] : transfers) {
    if (t->ended || !t->connected) continue;
    const int64_t due = t->lastActivity + std::max(timeouts.stallMs, 1);
    first = first ? std::min(*first, due) : due;
  }
  if (!first) {
    stallTimer->Stop();
    return;
  }
  stallTimer->Start(std::max<int64_t>(*first - loop.NowMs(), 0));
}

void CurlTransferService::Impl::OnStallTimer() {
  const int64_t now = loop.NowMs();
  std::vector<Transfer *> stalled;
  for (const auto &[id, t] : transfers) {
    if (!t->ended && t->connected && now - t->lastActivity >= std::max(timeouts.stallMs, 1)) {
      stalled.push_back(t.get());
    }
  }
  for (Transfer *t : stalled) {
    t->stalled = true;
    if (t->client() && t->failure.empty()) t->failure = StallTimeoutText(timeouts);
    Finish(*t, CURLE_OPERATION_TIMEDOUT);
  }
  ArmStallTimer();
}


// Takes the system download on to the place a redirection names, as the library would, with
// the extra headers sent only when that place is on the address's own host (the Referer
// goes along, as a browser's does). False when the answer is no redirection to follow.
bool CurlTransferService::Impl::FollowRedirection(Transfer &t) {
  long code = 0;
  char *location = nullptr;
  curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &code);
  curl_easy_getinfo(t.easy, CURLINFO_REDIRECT_URL, &location);
  if (code < 300 || code >= 400 || location == nullptr) return false;
  if (++t.redirects > MaxRedirections) {
    t.tooManyRedirects = true;
    return false;
  }
  t.url = location;
  curl_easy_setopt(t.easy, CURLOPT_URL, t.url.c_str());
  const bool sameHost = AddressPart(t.url, CURLUPART_HOST) ==
                        AddressPart(EncodeBlanksInAddress(t.request.address), CURLUPART_HOST);
  curl_easy_setopt(t.easy, CURLOPT_HTTPHEADER, sameHost ? t.headers : t.otherHostHeaders);
  t.statusLine.clear();
  t.contentLength = -1;
  t.contentType.clear();
  t.retryAfter.clear();
  t.redirectBody = false;
  t.contentRange.clear();
  t.contentEncoding.clear();
  t.dropped = 0;
  t.pageChecked = false;
  return curl_multi_add_handle(multi, t.easy) == CURLM_OK;
}

void CurlTransferService::Impl::Finish(Transfer &t, CURLcode result) {
  curl_multi_remove_handle(multi, t.easy);
  if (!t.client() && result == CURLE_OK && FollowRedirection(t)) return;
  try {
    MakeOutcome(t, result);
  } catch (const std::bad_alloc &) {
    t.outcome = TransferOutcome();
    t.outcome.errorText = kOutOfMemory;
    t.outcome.systemCode = E_OUTOFMEMORY;
  }
  if (!t.outcome.ok && KeepsPartial(t)) {
    t.outcome.partialBytes = t.writer.BytesWritten();
    t.writer.Keep();
  } else if (!t.outcome.ok) {
    t.writer.Discard();
  }
  Release(t);
  t.ended = true;
  if (t.begun) Notify(t, [&t](TransferListener &l) { l.OnWorkEnd(t.id); });
  loop.Wake();
}

// Takes a library handle off the multi handle and frees it. The library refuses when it is
// called from inside itself: the handle, cut off from its transfer (its callbacks stop it at
// once), stays until the library lets it go, since freeing a handle it still holds would
// break it.
void CurlTransferService::Impl::TakeOff(CURL *easy) {
  if (curl_multi_remove_handle(multi, easy) == CURLM_OK) {
    curl_easy_cleanup(easy);
    return;
  }
  curl_easy_setopt(easy, CURLOPT_PRIVATE, nullptr);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, nullptr);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, nullptr);
  curl_easy_setopt(easy, CURLOPT_PREREQDATA, nullptr);
  leftHandles.push_back(easy);
}

// The library's side of a transfer; its connection stays in the pool for the next one.
void CurlTransferService::Impl::Release(Transfer &t) {
  if (t.easy != nullptr) {
    gate->Forget(t.easy);
    TakeOff(t.easy);
    t.easy = nullptr;
  }
  curl_slist_free_all(t.headers);
  t.headers = nullptr;
  curl_slist_free_all(t.otherHostHeaders);
  t.otherHostHeaders = nullptr;
}

void CurlTransferService::Impl::EndNow(Transfer &t, const std::string &failure,
                                       int32_t systemCode) {
  Release(t);
  t.writer.Discard();
  t.outcome = TransferOutcome();
  if (t.client()) {
    t.outcome.errorText = failure;
  } else {
    t.outcome.systemCode = systemCode;
  }
  t.ended = true;
  loop.Wake();
}

CurlTransferService::CurlTransferService(EventLoop &loop, const TransferTimeouts &timeouts)
    : impl_(std::make_unique<Impl>(loop)) {
  EnsureCurlReady();
  Impl &impl = *impl_;
  impl.timeouts = timeouts;
  impl.multi = curl_multi_init();
  impl.cookies = curl_share_init();
  if (impl.multi == nullptr || impl.cookies == nullptr) {
    curl_share_cleanup(impl.cookies);
    curl_multi_cleanup(impl.multi);
    throw std::runtime_error("The HTTP client cannot be made");
  }
  impl.curlTimer = loop.MakeTimer([self = &impl] { self->OnCurlTimer(); });
  impl.stallTimer = loop.MakeTimer([self = &impl] { self->OnStallTimer(); });
  impl.gate = std::make_unique<RateGate>(loop, [self = &impl] { self->AfterAction(CURLM_OK); });
  const bool set =
      curl_share_setopt(impl.cookies, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE) == CURLSHE_OK &&
      curl_multi_setopt(impl.multi, CURLMOPT_SOCKETFUNCTION, &Impl::OnSocket) == CURLM_OK &&
      curl_multi_setopt(impl.multi, CURLMOPT_SOCKETDATA, &impl) == CURLM_OK &&
      curl_multi_setopt(impl.multi, CURLMOPT_TIMERFUNCTION, &Impl::OnTimer) == CURLM_OK &&
      curl_multi_setopt(impl.multi, CURLMOPT_TIMERDATA, &impl) == CURLM_OK &&
      curl_multi_setopt(impl.multi, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX) == CURLM_OK;
  if (!set) {
    curl_share_cleanup(impl.cookies);
    curl_multi_cleanup(impl.multi);
    throw std::runtime_error("The HTTP client cannot be made");
  }
}

CurlTransferService::~CurlTransferService() {
  Impl &impl = *impl_;
  for (auto &[id, t] : impl.transfers) impl.Release(*t);
  impl.transfers.clear();
  // Closes the pooled connections, which the socket callback still hears of. Whatever it
  // answers, there is no one left to tell.
  curl_multi_cleanup(impl.multi);
  for (CURL *easy : impl.leftHandles) curl_easy_cleanup(easy);
  curl_share_cleanup(impl.cookies);
  impl.sockets.clear();
  impl.curlTimer->Stop();
  impl.stallTimer->Stop();
}

void CurlTransferService::SetTimeouts(const TransferTimeouts &timeouts) {
  impl_->timeouts = timeouts;
}

void CurlTransferService::SetDiskReserve(const DiskReserve &reserve) {
  impl_->reserve = reserve;
}

const TransferTimeouts &CurlTransferService::timeouts() const {
  return impl_->timeouts;
}

TransferId CurlTransferService::Start(const TransferRequest &request) {
  Impl &impl = *impl_;
  const TransferId id = impl.nextId++;
  auto owned = std::make_unique<Impl::Transfer>(request);
  Impl::Transfer &t = *owned;
  t.impl = &impl;
  t.id = id;
  impl.transfers.emplace(id, std::move(owned));

  // Refused before the library sees it: it would read the address only up to a NUL, or send
  // another one than the log shows. Both back-ends say why.
  if (const std::string fault = AddressBreakFault(request.address); !fault.empty()) {
    impl.EndNow(t, fault, INET_E_INVALID_URL);
    t.outcome.errorText = fault;
    return id;
  }
  t.easy = curl_easy_init();
  if (t.easy == nullptr) {
    impl.EndNow(t, kOutOfMemory, E_OUTOFMEMORY);
    return id;
  }
  // The partial file is this transfer's alone; another of the same name, not yet put in
  // place, keeps its own and this one writes a temporary file as without the option.
  const std::string partial = PartialFileName(request.fileName);
  const bool partialTaken =
      std::any_of(impl.transfers.begin(), impl.transfers.end(), [&partial, id](const auto &entry) {
        return entry.first != id && entry.second->writer.WritesPartialFile() &&
               PartialFileName(entry.second->request.fileName) == partial;
      });
  if (request.keepPartial && !partialTaken) {
    if (request.resumeFrom > 0 && !request.ifRange.empty()) t.offset = request.resumeFrom;
    t.writer.UsePartialFile(partial, t.offset);
  }
  if (!request.hashBody) t.writer.SkipHashing();
  impl.gate->SetRate(request.limitRate);
  impl.Configure(t);
  // The system download makes its file before it asks for anything, as the system's would,
  // and so does a transfer that continues a partial file, which it must hold first.
  if ((!t.client() || t.offset > 0) && !impl.OpenWriter(t)) {
    impl.EndNow(t, t.failure, E_FAIL);
    return id;
  }
  const CURLMcode added = curl_multi_add_handle(impl.multi, t.easy);
  if (added != CURLM_OK) {
    impl.EndNow(t, curl_multi_strerror(added),
                added == CURLM_OUT_OF_MEMORY ? E_OUTOFMEMORY : INET_E_DOWNLOAD_FAILURE);
  }
  return id;
}

const TransferOutcome *CurlTransferService::Outcome(TransferId id) {
  const auto found = impl_->transfers.find(id);
  if (found == impl_->transfers.end() || !found->second->ended) return nullptr;
  return &found->second->outcome;
}

bool CurlTransferService::Commit(TransferId id, std::string &errorText) {
  const auto found = impl_->transfers.find(id);
  if (found == impl_->transfers.end() || !found->second->ended) {
    errorText = "The transfer has not ended";
    return false;
  }
  Impl::Transfer &t = *found->second;
  bool committed = false;
  if (!t.outcome.ok) {
    errorText = t.outcome.errorText;
  } else {
    std::string failure;
    committed = t.writer.Commit(failure);
    if (!committed) errorText = t.client() ? failure : kUnknownErrorText;
  }
  impl_->transfers.erase(found);
  return committed;
}

void CurlTransferService::Cancel(TransferId id) {
  Impl &impl = *impl_;
  const auto found = impl.transfers.find(id);
  if (found == impl.transfers.end()) return;
  std::unique_ptr<Impl::Transfer> t = std::move(found->second);
  impl.transfers.erase(found);
  const bool wasUnderWay = !t->ended;
  impl.Release(*t);
  t->writer.Discard();
  if (wasUnderWay && t->begun) impl.Notify(*t, [id](TransferListener &l) { l.OnWorkEnd(id); });
  impl.ArmStallTimer();
}

void CurlTransferService::Keep(TransferId id) {
  Impl &impl = *impl_;
  const auto found = impl.transfers.find(id);
  if (found == impl.transfers.end()) return;
  Impl::Transfer &t = *found->second;
  if (!t.writer.WritesPartialFile() || t.writer.BytesWritten() == 0 || (t.ended && !t.outcome.ok)) {
    Cancel(id);
    return;
  }
  const bool wasUnderWay = !t.ended;
  std::unique_ptr<Impl::Transfer> owned = std::move(found->second);
  impl.transfers.erase(found);
  impl.Release(*owned);
  owned->writer.Keep();
  if (wasUnderWay && owned->begun) {
    impl.Notify(*owned, [id](TransferListener &l) { l.OnWorkEnd(id); });
  }
  impl.ArmStallTimer();
}

void CurlTransferService::Rename(TransferId id, const std::string &fileName) {
  const auto found = impl_->transfers.find(id);
  if (found == impl_->transfers.end()) return;
  Impl::Transfer &t = *found->second;
  t.request.fileName = fileName;
  t.writer.SetFileName(fileName);
}

void CurlTransferService::SetListener(TransferListener *listener) {
  impl_->listener = listener;
}

void CurlTransferService::SetRequestHeaders(const RequestHeaders &headers) {
  impl_->requestHeaders = headers;
}

void CurlTransferService::AddCookies(const std::vector<std::string> &lines) {
  // Through a handle of the client's own, the cookies reach the store its transfers share.
  CURL *easy = curl_easy_init();
  if (easy == nullptr) throw std::bad_alloc();
  curl_easy_setopt(easy, CURLOPT_SHARE, impl_->cookies);
  curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
  for (const std::string &line : lines) curl_easy_setopt(easy, CURLOPT_COOKIELIST, line.c_str());
  curl_easy_cleanup(easy);
  std::vector<std::string> &kept = impl_->loadedCookies;
  for (const std::string &line : lines) {
    if (std::find(kept.begin(), kept.end(), line) == kept.end()) kept.push_back(line);
  }
}

void CurlTransferService::Wait(int64_t deadlineMs) {
  impl_->loop.Wait(deadlineMs);
}

void CurlTransferService::Wake() {
  impl_->loop.Wake();
}

int64_t CurlTransferService::NowMs() {
  return impl_->loop.NowMs();
}

int64_t CurlTransferService::UnixTimeSeconds() {
  return impl_->loop.UnixTimeSeconds();
}

size_t CurlTransferService::InFlight() const {
  return static_cast<size_t>(std::count_if(impl_->transfers.begin(), impl_->transfers.end(),
                                           [](const auto &entry) { return !entry.second->ended; }));
}

} // namespace kestrawl
