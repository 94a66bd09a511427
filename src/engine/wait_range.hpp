// The wait between the starts of two requests: one number of milliseconds, or a range such as
// "500-1500", from which every wait is drawn anew, each whole number of it as likely as any
// other. A single number waits exactly that long, every time.
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>

namespace kestrawl {

struct WaitRange {
  int32_t lowMs = 0;
  int32_t highMs = 0;

  static WaitRange Exactly(int32_t ms) { return {ms, ms}; }
  bool IsRange() const { return highMs > lowMs; }
  bool operator==(const WaitRange &) const = default;
};

// "LOW-HIGH", two decimal whole numbers with LOW not above HIGH, blanks around either allowed
// ("500-1500", "500 - 1500"); nothing for any other text, a single number included.
std::optional<WaitRange> ParseWaitSpan(std::string_view text);

// "750" for a single number, "500-1500" for a range.
std::string WaitRangeText(const WaitRange &range);

// Both ends kept within 0..most.
WaitRange ClampWaitRange(const WaitRange &range, int32_t most);

// What a wait field's text asks for: a range as ParseWaitSpan reads it, else the text as one
// whole number (StrToIntDef, 0 when it does not read), both kept within 0..most.
WaitRange ReadWaitText(const std::string &text, int32_t most);

// Draws the waits of one run: a range gives each whole number of milliseconds within it the
// same chance, a single number always itself.
class WaitDraw {
public:
  WaitDraw();
  // A new draw for the next wait; the wait itself follows the range in force when it is asked
  // for (WaitFor), so a range changed while a run waits applies at once.
  void Next();
  int32_t WaitFor(const WaitRange &range) const;

private:
  std::mt19937_64 random_;
  double fraction_ = 0; // in [0, 1)
};

} // namespace kestrawl
