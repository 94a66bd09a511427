// The run plans: which items a numeric run or a URL-list run visits, in which order, and at
// which moment each setting is read.
//
// A walk is made when the run's walk begins and is then asked for one item after another.
// It reads the settings through the callbacks it is given, at these moments only:
//   - the choice of walk: by the caller, once, before the walk is made (ChooseNumericWalk);
//   - the outer range of a two-sequence walk, and the start of sequence 1 of a one-sequence
//     walk: once, when the walk is made;
//   - the inner range of a two-sequence walk: at the beginning of every outer step, that is
//     in the Next() call that gives the first item of the step;
//   - the finish of sequence 1 of a one-sequence walk, and the line count (and the line) of a
//     URL-list walk: in every Next() call.
// So the run control passes callbacks that read the window's controls, and edits made while
// an item is processed take effect at the next reading moment. Once a walk has ended, Next()
// reads nothing more and keeps giving nothing.
//
// All values are signed 32-bit; the walks count in 64 bits, so ranges that touch the ends of
// the 32-bit range (INT32_MIN to INT32_MAX included) end and never overflow.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace kestrawl {

enum class NumericWalkKind {
  None,           // neither sequence in use: no items
  OneSequence,    // sequence 1 alone; value2 is 0
  Sequence1Outer, // sequence 2 changes fastest
  Sequence2Outer, // sequence 1 changes fastest
};

// The walk that chk2, chk2HasPriority and chk1 select.
NumericWalkKind ChooseNumericWalk(bool chk1, bool chk2, bool chk2HasPriority);

// Reads the start and the finish of one sequence (spn1Start / spn1Finish, or the two of
// sequence 2) at the moment of the call.
struct SequenceReaders {
  std::function<int32_t()> start;
  std::function<int32_t()> finish;
};

// One item of a numeric run.
struct PlanItem {
  int32_t value1 = 0;
  int32_t value2 = 0;
  bool operator==(const PlanItem &) const = default;
};

class NumericWalk {
public:
  // Begins the walk: reads the outer range (two sequences) or the start of sequence 1 (one
  // sequence) now. The readers of a sequence the walk does not use are never called and may
  // be empty.
  //
  // The readers must give the same values when they are called again with no item processed
  // in between (they read controls that change only while an item's step handles the
  // window's events). The walk relies on it in one place: an outer step whose inner range is
  // empty ends the walk, since every later outer step would read the same empty range, and
  // stepping through up to 2^32 of them would freeze the window.
  NumericWalk(NumericWalkKind kind, SequenceReaders sequence1, SequenceReaders sequence2);

  NumericWalkKind kind() const { return kind_; }
  bool twoSequences() const;

  // The next item, or nothing when the walk has ended.
  std::optional<PlanItem> Next();
  // Ends the pass of the fastest-changing sequence where it stands: the next item is the
  // first of the next outer step (two sequences), or there is none (one sequence).
  void EndInnerPass();
  // Ends the walk: no item follows.
  void End() { ended_ = true; }

private:
  std::optional<PlanItem> NextOfOne();
  std::optional<PlanItem> NextOfTwo();
  bool BeginOuterStep();

  NumericWalkKind kind_;
  SequenceReaders outer_;
  SequenceReaders inner_;
  bool ended_ = false;
  bool inStep_ = false;
  int64_t outerValue_ = 0;
  int64_t outerFinish_ = 0;
  int64_t innerValue_ = 0;
  int64_t innerFinish_ = 0;
};

// One line of a URL-list run: its zero-based index and its address (GetListURL of the line).
// An empty address means the line is skipped: nothing is downloaded for it.
struct ListItem {
  int32_t index = 0;
  std::string address;
  bool operator==(const ListItem &) const = default;
};

class ListWalk {
public:
  // lineCount gives the number of lines of memURLList, lineText the text of one line (called
  // only with an index below the count just read). Nothing is read when the walk is made.
  ListWalk(std::function<int32_t()> lineCount, std::function<std::string(int32_t)> lineText);

  // Reads the line count; when the next index is below it, gives that line (skipped lines
  // included, with an empty address), otherwise nothing and the walk has ended.
  std::optional<ListItem> Next();

private:
  std::function<int32_t()> lineCount_;
  std::function<std::string(int32_t)> lineText_;
  int32_t index_ = 0;
  bool ended_ = false;
};

} // namespace kestrawl
