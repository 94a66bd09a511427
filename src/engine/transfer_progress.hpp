// The progress of the file being fetched, shown in the main window's label `lblCurrFile`:
// the handlers `IdHTTP1WorkBegin`, `IdHTTP1Work` and `IdHTTP1WorkEnd` with their field
// `FWorkCountMax`, written against an abstract label so the window can plug its own in.
#pragma once

#include "engine/work_listener.hpp"

#include <cstdint>
#include <string>

namespace kestrawl {

// What the display needs of a label.
class ProgressLabel {
public:
  virtual ~ProgressLabel() = default;
  virtual void SetVisible(bool visible) = 0;
  virtual void SetCaption(const std::string &caption) = 0;
};

// "1.2 GB": bytes in B, kB, MB, GB or TB (powers of 1000), one decimal above bytes.
std::string ShortSizeText(int64_t bytes);
// "resumed at 1.2 GB of 2.0 GB", or "resumed at 1.2 GB" when the whole length is unknown.
std::string ResumedText(int64_t at, int64_t total);
// "retry 2 of 5"
std::string RetryText(int32_t attempt, int32_t most);
// The wait of an item before it is asked for: "host busy, waiting 12 s" while its host asked
// for a pause, else "next try in 12 s" (its own retry's wait).
std::string WaitCountdownText(int64_t seconds, bool hostBusy);

class TransferProgressDisplay : public HttpWorkListener {
public:
  explicit TransferProgressDisplay(ProgressLabel &lblCurrFile) : lblCurrFile_(lblCurrFile) {}

  // Shows the label and keeps the low 32 bits of the total, read as signed; the caption
  // keeps what it showed before.
  void IdHTTP1WorkBegin(int64_t aWorkCountMax);
  // With a total above 1: "Current File: " + CalcPercent(count, total, true) + "%", the count's
  // low 32 bits read as signed. With a total of 0 or 1 the caption stays as it is.
  void IdHTTP1Work(int64_t aWorkCount);
  // Hides the label; the caption stays until a later transfer changes it.
  void IdHTTP1WorkEnd();
  // A transfer that continues a partial file, or is tried again, says so after its
  // percentage: "Current File: 61% (resumed at 1.2 GB of 2.0 GB, retry 1 of 3)". Both are
  // forgotten at the next IdHTTP1WorkBegin.
  void OnResumed(int64_t at, int64_t total) override;
  void OnRetry(int32_t attempt, int32_t most, int64_t waitSeconds) override;

  // The total of the transfer under way, 0 while none is.
  int32_t WorkCountMax() const { return FWorkCountMax; }

  void OnWorkBegin(int64_t aWorkCountMax) override { IdHTTP1WorkBegin(aWorkCountMax); }
  void OnWork(int64_t aWorkCount) override { IdHTTP1Work(aWorkCount); }
  void OnWorkEnd() override { IdHTTP1WorkEnd(); }

private:
  ProgressLabel &lblCurrFile_;
  int32_t FWorkCountMax = 0;
  // The caption last set, so a body arriving in many small pieces does not repaint the
  // label for every piece that leaves the percentage as it was.
  std::string shownCaption_;
  std::string resumed_;
  std::string retry_;
};

} // namespace kestrawl
