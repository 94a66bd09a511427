#include "engine/transfer_progress.hpp"

#include "support/percent.hpp"

namespace kestrawl {
namespace {

int32_t Low32Signed(int64_t value) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

} // namespace

void TransferProgressDisplay::IdHTTP1WorkBegin(int64_t aWorkCountMax) {
  lblCurrFile_.SetVisible(true);
  FWorkCountMax = Low32Signed(aWorkCountMax);
}

void TransferProgressDisplay::IdHTTP1Work(int64_t aWorkCount) {
  if (FWorkCountMax <= 1) return;
  std::string caption =
      "Current File: " + std::to_string(CalcPercent(Low32Signed(aWorkCount), FWorkCountMax, true)) +
      "%";
  if (caption == shownCaption_) return;
  lblCurrFile_.SetCaption(caption);
  shownCaption_ = std::move(caption);
}

void TransferProgressDisplay::IdHTTP1WorkEnd() {
  lblCurrFile_.SetVisible(false);
  FWorkCountMax = 0;
}

} // namespace kestrawl
