/*
 * Limits saves of the resume values: Changed marks them pending, SaveIfDue saves once
 * kProgressSaveMilliseconds have passed since the last save (or since construction), and SaveAtEnd
 * saves at once whenever anything is pending.
 */
#include "engine/progress_saver.hpp"

namespace kestrawl {

ProgressSaver::ProgressSaver(RunWindow &window, TransferService &clock)
    : window_(window), clock_(clock), lastSave_(clock.NowMs()) {}

void ProgressSaver::Changed() {
  changed_ = true;
}

int64_t ProgressSaver::DueAt() const {
  return changed_ ? lastSave_ + kProgressSaveMilliseconds : TransferService::kNoDeadline;
}

void ProgressSaver::SaveIfDue() {
  if (!changed_ || clock_.NowMs() < DueAt()) return;
  SaveAtEnd();
}

void ProgressSaver::SaveAtEnd() {
  if (!changed_) return;
  changed_ = false;
  lastSave_ = clock_.NowMs();
  window_.SaveProgress();
}

} // namespace kestrawl
