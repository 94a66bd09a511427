/*
 * Buffers the run log's lines and deletions, then applies them to the edit in one undoable edit
 * block. shownLines_ and shownToDelete_ track the edit's text, and waiting_ holds the lines it has
 * not got yet.
 */
#include "ui/run_log.hpp"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>

namespace kestrawl {

int32_t RunLog::LineCount() const {
  // For example, 5 lines shown with 2 of them deleted and 3 waiting gives 6.
  return shownLines_ - shownToDelete_ + static_cast<int32_t>(waiting_.size());
}

void RunLog::Append(const QString &line) {
  waiting_.push_back(line);
}

void RunLog::DeleteFirstLine() {
  // Shown lines are deleted before waiting ones; on an empty log this does nothing.
  if (shownToDelete_ < shownLines_) {
    ++shownToDelete_;
  } else if (!waiting_.empty()) {
    waiting_.pop_front();
  }
}

void RunLog::Clear() {
  waiting_.clear();
  shownLines_ = 0;
  shownToDelete_ = 0;
  edit_.clear();
}

void RunLog::Flush() {
  if (!Pending()) return;
  QScrollBar *bar = edit_.verticalScrollBar();
  const bool atEnd = bar->value() >= bar->maximum();
  QTextDocument *document = edit_.document();
  QTextCursor cursor(document);
  cursor.beginEditBlock();
  const int32_t kept = shownLines_ - shownToDelete_;
  if (shownToDelete_ > 0) {
    // With every shown line deleted, the whole text goes, including the last line, which has no
    // line break after it.
    if (kept == 0) {
      cursor.select(QTextCursor::Document);
    } else {
      // Selects the first shownToDelete_ lines together with their line breaks.
      cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, shownToDelete_);
    }
    cursor.removeSelectedText();
  }
  if (!waiting_.empty()) {
    QStringList lines(waiting_.begin(), waiting_.end());
    cursor.movePosition(QTextCursor::End);
    // Kept lines end without a line break, so the first new line starts with one.
    if (kept > 0) cursor.insertBlock();
    cursor.insertText(lines.join(u'\n'));
  }
  cursor.endEditBlock();
  // In the example above, 3 kept plus 3 new gives shownLines_ 6.
  shownLines_ = kept + static_cast<int32_t>(waiting_.size());
  shownToDelete_ = 0;
  waiting_.clear();
  if (atEnd) bar->setValue(bar->maximum());
}

} // namespace kestrawl
