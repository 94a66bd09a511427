/*
 * Numeric walks and URL-list walks hand out one item per Next() call. A numeric walk counts its
 * sequences in 64-bit fields and casts each value to 32 bits only when it builds the item. A
 * two-sequence walk keeps an outer position, and at each outer step it takes a fresh inner range
 * from the readers. Once Next() has given nothing, ended_ stays set and no reader is called again.
 */
#include "engine/run_plan.hpp"

#include "engine/url_template.hpp"

#include <utility>

namespace kestrawl {

// chk2 decides before chk1 does. With sequence 2 checked the walk always has two sequences,
// whatever chk1 says, and chk2HasPriority picks which sequence is outer.
NumericWalkKind ChooseNumericWalk(bool chk1, bool chk2, bool chk2HasPriority) {
  if (chk2)
    return chk2HasPriority ? NumericWalkKind::Sequence1Outer : NumericWalkKind::Sequence2Outer;
  return chk1 ? NumericWalkKind::OneSequence : NumericWalkKind::None;
}

NumericWalk::NumericWalk(NumericWalkKind kind, SequenceReaders sequence1, SequenceReaders sequence2)
    : kind_(kind) {
  switch (kind_) {
  case NumericWalkKind::None:
    ended_ = true;
    break;
  case NumericWalkKind::OneSequence:
    outer_ = std::move(sequence1);
    outerValue_ = outer_.start();
    break;
  case NumericWalkKind::Sequence1Outer:
  case NumericWalkKind::Sequence2Outer: {
    const bool firstOuter = kind_ == NumericWalkKind::Sequence1Outer;
    outer_ = std::move(firstOuter ? sequence1 : sequence2);
    inner_ = std::move(firstOuter ? sequence2 : sequence1);
    outerValue_ = outer_.start();
    outerFinish_ = outer_.finish();
    // An empty outer range ends the walk at once: start 5 with finish 3 gives no items.
    ended_ = outerValue_ > outerFinish_;
    break;
  }
  }
}

bool NumericWalk::twoSequences() const {
  return kind_ == NumericWalkKind::Sequence1Outer || kind_ == NumericWalkKind::Sequence2Outer;
}

std::optional<PlanItem> NumericWalk::Next() {
  if (ended_) return std::nullopt;
  std::optional<PlanItem> item = twoSequences() ? NextOfTwo() : NextOfOne();
  ended_ = !item;
  return item;
}

void NumericWalk::EndInnerPass() {
  if (twoSequences()) {
    // Moving inner past its finish makes the next NextOfTwo start the next outer step. Before the
    // first step there is nothing to skip.
    if (inStep_) innerValue_ = innerFinish_ + 1;
  } else {
    ended_ = true;
  }
}

std::optional<PlanItem> NumericWalk::NextOfOne() {
  // The finish is read again on each call, so lowering it mid-run ends the walk at the next call.
  if (outerValue_ > outer_.finish()) return std::nullopt;
  const PlanItem item{static_cast<int32_t>(outerValue_), 0};
  ++outerValue_;
  return item;
}

bool NumericWalk::BeginOuterStep() {
  // The first step keeps the start already in outerValue_. An empty inner range returns false, and
  // Next() then ends the whole walk.
  if (inStep_) ++outerValue_;
  if (outerValue_ > outerFinish_) return false;
  inStep_ = true;
  innerValue_ = inner_.start();
  innerFinish_ = inner_.finish();
  return innerValue_ <= innerFinish_;
}

std::optional<PlanItem> NumericWalk::NextOfTwo() {
  if (!inStep_ || innerValue_ > innerFinish_) {
    if (!BeginOuterStep()) return std::nullopt;
  }
  const auto outer = static_cast<int32_t>(outerValue_);
  const auto inner = static_cast<int32_t>(innerValue_);
  ++innerValue_;
  // With outer 1..2 and inner 0..1, Sequence1Outer gives (1,0), (1,1), (2,0), (2,1).
  return kind_ == NumericWalkKind::Sequence1Outer ? PlanItem{outer, inner} : PlanItem{inner, outer};
}

ListWalk::ListWalk(std::function<int32_t()> lineCount, std::function<std::string(int32_t)> lineText)
    : lineCount_(std::move(lineCount)), lineText_(std::move(lineText)) {}

std::optional<ListItem> ListWalk::Next() {
  if (ended_ || index_ >= lineCount_()) {
    ended_ = true;
    return std::nullopt;
  }
  ListItem item{index_, GetListURL(lineText_(index_))};
  ++index_;
  return item;
}

} // namespace kestrawl
