// The run's transfer service with a meter on it: passes everything to the real service and
// counts the bytes every transfer receives, for the progress display of the command line,
// which follows all transfers at once and not only the one the run waits for. A redirection
// the client did not follow is told as the command line's user needs to hear it:
// "redirected to ADDRESS (use -L to follow)".
#pragma once

#include "engine/transfer_service.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace kestrawl::cli {

class MeteredTransfers final : public TransferService, private TransferListener {
public:
  explicit MeteredTransfers(TransferService &service);
  ~MeteredTransfers() override;
  MeteredTransfers(const MeteredTransfers &) = delete;
  MeteredTransfers &operator=(const MeteredTransfers &) = delete;

  // Bytes of the bodies received so far, by all transfers together. The system download
  // reports no progress: its file counts when it is put in place.
  int64_t BytesReceived() const { return bytes_; }
  // Called whenever the count grows.
  void SetOnBytes(std::function<void()> onBytes) { onBytes_ = std::move(onBytes); }

  TransferId Start(const TransferRequest &request) override;
  const TransferOutcome *Outcome(TransferId id) override;
  bool Commit(TransferId id, std::string &errorText) override;
  void Cancel(TransferId id) override;
  void Keep(TransferId id) override;
  void Rename(TransferId id, const std::string &fileName) override {
    service_.Rename(id, fileName);
  }
  void SetListener(TransferListener *listener) override { listener_ = listener; }
  void SetRequestHeaders(const RequestHeaders &headers) override {
    service_.SetRequestHeaders(headers);
  }
  void AddCookies(const std::vector<std::string> &lines) override { service_.AddCookies(lines); }
  void Wait(int64_t deadlineMs) override { service_.Wait(deadlineMs); }
  void Wake() override { service_.Wake(); }
  int64_t NowMs() override { return service_.NowMs(); }
  int64_t UnixTimeSeconds() override { return service_.UnixTimeSeconds(); }

private:
  struct Metered {
    std::string fileName;
    int64_t counted = 0;
    bool reported = false;
    std::optional<TransferOutcome> told;
  };

  void OnWorkBegin(TransferId id, int64_t total) override;
  void OnWork(TransferId id, int64_t count) override;
  void OnWorkEnd(TransferId id) override;
  void OnPartialBegun(TransferId id, const PartialBegun &begun) override {
    if (listener_ != nullptr) listener_->OnPartialBegun(id, begun);
  }
  void Add(int64_t bytes);

  TransferService &service_;
  TransferListener *listener_ = nullptr;
  std::map<TransferId, Metered> transfers_;
  int64_t bytes_ = 0;
  std::function<void()> onBytes_;
};

} // namespace kestrawl::cli
