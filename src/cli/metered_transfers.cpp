/*
 * Wraps a transfer service, forwarding every call and keeping a record for each transfer from
 * Start until Commit, Cancel or Keep. Progress events from the service raise the shared byte total
 * before they go on to the listener set here. An unfollowed redirection's outcome is copied and
 * given a new error text. The constructor makes this object the service's listener, and the
 * destructor clears that.
 */
#include "cli/metered_transfers.hpp"

#include <filesystem>
#include <system_error>

namespace kestrawl::cli {

MeteredTransfers::MeteredTransfers(TransferService &service) : service_(service) {
  service_.SetListener(this);
}

MeteredTransfers::~MeteredTransfers() {
  service_.SetListener(nullptr);
}

TransferId MeteredTransfers::Start(const TransferRequest &request) {
  const TransferId id = service_.Start(request);
  transfers_[id] = Metered{request.fileName, 0, false, std::nullopt};
  return id;
}

const TransferOutcome *MeteredTransfers::Outcome(TransferId id) {
  const TransferOutcome *outcome = service_.Outcome(id);
  const auto found = transfers_.find(id);
  if (outcome == nullptr || found == transfers_.end()) return outcome;
  Metered &metered = found->second;
  // The rewritten outcome is built once and kept in the record, so later calls return the same
  // copy.
  if (metered.told) return &*metered.told;
  // Only a redirection the client was not asked to follow leaves its address.
  if (outcome->ok || outcome->redirectAddress.empty()) return outcome;
  // The service's own outcome stays unchanged; only this copy gets the new text.
  metered.told = *outcome;
  metered.told->errorText = "redirected to " + outcome->redirectAddress + " (use -L to follow)";
  return &*metered.told;
}

bool MeteredTransfers::Commit(TransferId id, std::string &errorText) {
  const bool committed = service_.Commit(id, errorText);
  const auto found = transfers_.find(id);
  if (found == transfers_.end()) return committed;
  // A transfer that never reported progress counts its file's size when committed. One that did
  // report already had its bytes counted in OnWork, so adding the size would count them twice. An
  // unreadable size adds nothing.
  if (committed && !found->second.reported) {
    std::error_code error;
    const auto size = std::filesystem::file_size(found->second.fileName, error);
    if (!error) Add(static_cast<int64_t>(size));
  }
  transfers_.erase(found);
  return committed;
}

void MeteredTransfers::Cancel(TransferId id) {
  service_.Cancel(id);
  transfers_.erase(id);
}

void MeteredTransfers::Keep(TransferId id) {
  service_.Keep(id);
  transfers_.erase(id);
}

void MeteredTransfers::OnWorkBegin(TransferId id, int64_t total) {
  if (const auto found = transfers_.find(id); found != transfers_.end()) {
    found->second.reported = true;
  }
  if (listener_ != nullptr) listener_->OnWorkBegin(id, total);
}

void MeteredTransfers::OnWork(TransferId id, int64_t count) {
  if (const auto found = transfers_.find(id); found != transfers_.end()) {
    Metered &metered = found->second;
    metered.reported = true;
    // Counts are running totals per transfer, so only the growth is added. Example: reports of 100
    // then 250 add 100 and then 150, and a smaller report adds nothing.
    if (count > metered.counted) {
      const int64_t added = count - metered.counted;
      metered.counted = count;
      Add(added);
    }
  }
  if (listener_ != nullptr) listener_->OnWork(id, count);
}

void MeteredTransfers::OnWorkEnd(TransferId id) {
  if (listener_ != nullptr) listener_->OnWorkEnd(id);
}

void MeteredTransfers::Add(int64_t bytes) {
  bytes_ += bytes;
  if (onBytes_) onBytes_();
}

} // namespace kestrawl::cli
