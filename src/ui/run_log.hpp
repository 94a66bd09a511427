// The run log memInfo as a run writes it: lines are kept as they come and reach the edit
// together, in one edit, when Flush is called (once a frame during a run), so a fast run does
// not lay out and scroll the log three times an item. The line count is exact at every moment.
#pragma once

#include <QString>

#include <cstdint>
#include <deque>

class QPlainTextEdit;

namespace kestrawl {

class RunLog {
public:
  explicit RunLog(QPlainTextEdit &edit) : edit_(edit) {}

  // The log's lines, those still waiting included. An empty line counts: a log of one empty
  // line is not an empty log.
  int32_t LineCount() const;
  void Append(const QString &line);
  void DeleteFirstLine();
  // Empties the log and the edit at once.
  void Clear();

  // True while lines or deletions wait for the next Flush.
  bool Pending() const { return !waiting_.empty() || shownToDelete_ > 0; }
  // Brings the edit up to date in one edit; a log scrolled to its end stays at its end.
  void Flush();

private:
  QPlainTextEdit &edit_;
  // Lines in the edit; an edit with no text holds one empty line when this is 1.
  int32_t shownLines_ = 0;
  // How many of the edit's first lines are deleted already.
  int32_t shownToDelete_ = 0;
  std::deque<QString> waiting_;
};

} // namespace kestrawl
