// The run's saves of the values that resume a series.
#pragma once

#include "engine/run_window.hpp"
#include "engine/transfer_service.hpp"

#include <cstdint>

namespace kestrawl {

// The longest time the values that resume a series wait to be saved during a run.
inline constexpr int64_t kProgressSaveMilliseconds = 5000;

// Saves the values that resume a series at most every kProgressSaveMilliseconds while they
// change, and at the end of the run.
class ProgressSaver {
public:
  ProgressSaver(RunWindow &window, TransferService &clock);
  void Changed();
  // The moment the next save is due, or TransferService::kNoDeadline.
  int64_t DueAt() const;
  void SaveIfDue();
  void SaveAtEnd();

private:
  RunWindow &window_;
  TransferService &clock_;
  bool changed_ = false;
  int64_t lastSave_;
};

} // namespace kestrawl
