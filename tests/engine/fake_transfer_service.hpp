// A stand-in for the run's transfer service, for driving runs without a server or a clock:
// transfers end on command (or one at each wait), the clock moves only when the run waits
// for a moment, and what was started, committed and cancelled is recorded. A committed file
// is made, empty, where its folder exists.
#pragma once

#include "engine/transfer_service.hpp"

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kestrawl::test {

class FakeTransferService : public TransferService {
public:
  struct Started {
    TransferId id;
    TransferRequest request;
    int64_t at; // NowMs when it started
  };

  // How a transfer ends: success when not set.
  std::function<TransferOutcome(const TransferRequest &)> respond;
  // With endOneAtEachWait, every wait ends the oldest transfer under way (as a quick server
  // would); without it, transfers stay under way until End is called (from onWait, say).
  bool endOneAtEachWait = true;
  // Played at the start of every wait: the user, or the network, acting meanwhile.
  std::function<void()> onWait;

  int64_t now = 0;
  int64_t unixNow = 1700000000;
  std::vector<Started> started;
  std::vector<std::string> committed; // file names put in place
  std::vector<TransferId> cancelled;  // under way or ended, as the run cancelled them
  std::vector<int64_t> deadlines;     // of the waits
  size_t mostInFlight = 0;
  std::vector<RequestHeaders> headersSet;
  std::vector<std::string> cookies;

  TransferId Start(const TransferRequest &request) override {
    const TransferId id = nextId_++;
    started.push_back({id, request, now});
    underWay_.push_back(id);
    mostInFlight = std::max(mostInFlight, underWay_.size());
    return id;
  }
  const TransferOutcome *Outcome(TransferId id) override {
    const auto found = ended_.find(id);
    return found == ended_.end() ? nullptr : &found->second;
  }
  bool Commit(TransferId id, std::string &errorText) override {
    const TransferOutcome *outcome = Outcome(id);
    if (outcome == nullptr) throw std::logic_error("commit of a transfer under way");
    const bool ok = outcome->ok;
    if (ok) {
      committed.push_back(Request(id).fileName);
      // As the real service does, the file is then there (where its folder is).
      std::ofstream(Request(id).fileName, std::ios::binary | std::ios::app);
    } else {
      errorText = outcome->errorText;
    }
    ended_.erase(id);
    return ok;
  }
  void Cancel(TransferId id) override {
    cancelled.push_back(id);
    const bool wasUnderWay = std::erase(underWay_, id) > 0;
    ended_.erase(id);
    if (wasUnderWay && begun_.erase(id) > 0 && listener_ != nullptr) listener_->OnWorkEnd(id);
  }
  void Rename(TransferId id, const std::string &fileName) override {
    for (Started &s : started) {
      if (s.id == id) s.request.fileName = fileName;
    }
  }
  void SetListener(TransferListener *listener) override { listener_ = listener; }
  void SetRequestHeaders(const RequestHeaders &headers) override { headersSet.push_back(headers); }
  void AddCookies(const std::vector<std::string> &lines) override {
    cookies.insert(cookies.end(), lines.begin(), lines.end());
  }
  void Wait(int64_t deadlineMs) override {
    deadlines.push_back(deadlineMs);
    if (++waits_ > 100000) throw std::runtime_error("the run keeps waiting");
    if (onWait) onWait();
    if (std::exchange(woken_, false)) return;
    if (endOneAtEachWait && !underWay_.empty()) {
      End(underWay_.front());
      woken_ = false;
      return;
    }
    if (deadlineMs == kNoDeadline) {
      throw std::runtime_error("the run waits for ever: nothing is under way to end");
    }
    now = std::max(now, deadlineMs);
  }
  void Wake() override { woken_ = true; }
  int64_t NowMs() override { return now; }
  int64_t UnixTimeSeconds() override { return unixNow; }

  // Ends a transfer under way as respond says.
  void End(TransferId id) {
    const TransferRequest &request = Request(id);
    End(id,
        respond ? respond(request) : [] {
          TransferOutcome success;
          success.ok = true;
          success.status = 200;
          return success;
        }());
  }
  void End(TransferId id, const TransferOutcome &outcome) {
    if (std::erase(underWay_, id) == 0) throw std::logic_error("end of a transfer not under way");
    if (begun_.erase(id) > 0 && listener_ != nullptr) listener_->OnWorkEnd(id);
    ended_[id] = outcome;
    woken_ = true;
  }
  // Progress of a transfer under way, as the client reports it.
  void Begin(TransferId id, int64_t total) {
    begun_[id] = true;
    if (listener_ != nullptr) listener_->OnWorkBegin(id, total);
  }
  void Work(TransferId id, int64_t count) {
    if (listener_ != nullptr) listener_->OnWork(id, count);
  }

  const std::vector<TransferId> &UnderWay() const { return underWay_; }
  const TransferRequest &Request(TransferId id) const {
    for (const Started &s : started) {
      if (s.id == id) return s.request;
    }
    throw std::logic_error("no such transfer");
  }
  std::vector<std::string> Addresses() const {
    std::vector<std::string> addresses;
    for (const Started &s : started) addresses.push_back(s.request.address);
    return addresses;
  }

private:
  TransferId nextId_ = 1;
  std::vector<TransferId> underWay_;
  std::map<TransferId, TransferOutcome> ended_;
  std::map<TransferId, bool> begun_;
  TransferListener *listener_ = nullptr;
  bool woken_ = false;
  int waits_ = 0;
};

// A failure of the client with its error text (and the status of the answer, if any).
inline TransferOutcome Failure(const std::string &errorText, long status = 0) {
  TransferOutcome outcome;
  outcome.errorText = errorText;
  outcome.status = status;
  return outcome;
}

} // namespace kestrawl::test
