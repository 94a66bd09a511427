// RunLog: the run log's lines held back until a flush, against a plain list of lines, and the
// edit that shows them.

#include "ui/run_log.hpp"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStringList>
#include <QTest>
#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <string>

namespace kestrawl::test {
namespace {

QString Joined(const std::deque<QString> &lines) {
  return QStringList(lines.begin(), lines.end()).join(u'\n');
}

struct StepCase {
  const char *name;
  // a<text>: append, d: delete the first line, f: flush, c: clear.
  std::vector<std::string> steps;
  const char *shown;
  int32_t lines;
};

void PrintTo(const StepCase &c, std::ostream *os) {
  *os << c.name;
}

class RunLogStepTest : public ::testing::TestWithParam<StepCase> {};

TEST_P(RunLogStepTest, TheEditShowsTheLinesAfterAFlush) {
  QPlainTextEdit edit;
  RunLog log(edit);
  for (const std::string &step : GetParam().steps) {
    switch (step[0]) {
    case 'a':
      log.Append(QString::fromStdString(step.substr(1)));
      break;
    case 'd':
      log.DeleteFirstLine();
      break;
    case 'f':
      log.Flush();
      EXPECT_FALSE(log.Pending());
      break;
    case 'c':
      log.Clear();
      break;
    }
  }
  EXPECT_EQ(log.LineCount(), GetParam().lines);
  log.Flush();
  EXPECT_EQ(edit.toPlainText().toStdString(), GetParam().shown);
  EXPECT_EQ(log.LineCount(), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, RunLogStepTest,
    ::testing::Values(
        StepCase{"nothing", {}, "", 0},
        StepCase{"lines held back", {"aone", "atwo"}, "one\ntwo", 2},
        StepCase{"one empty line counts", {"a"}, "", 1},
        StepCase{"after a shown empty line", {"a", "f", "ax"}, "\nx", 2},
        StepCase{"three an item",
                 {"a", "aDownloading: u", "aTo: f", "f", "a"},
                 "\nDownloading: u\nTo: f\n",
                 4},
        StepCase{"deleting shown lines", {"a1", "a2", "a3", "f", "d", "d", "a4"}, "3\n4", 2},
        StepCase{"deleting into waiting lines", {"a1", "f", "a2", "a3", "d", "d"}, "3", 1},
        StepCase{"deleting every line", {"a1", "a2", "f", "a3", "d", "d", "d", "d"}, "", 0},
        StepCase{"deleting all shown, then new", {"a1", "a2", "f", "d", "d", "a3"}, "3", 1},
        StepCase{"clear drops waiting lines", {"a1", "f", "a2", "d", "c", "a3"}, "3", 1}));

// Any mix of the run's operations and flushes keeps the count exact and shows the lines.
TEST(RunLogTest, MatchesAPlainListOfLinesThroughAnyMixOfOperations) {
  QPlainTextEdit edit;
  RunLog log(edit);
  std::deque<QString> model;
  std::mt19937 random(7);
  for (int step = 0; step < 5000; ++step) {
    const unsigned pick = random() % 10;
    if (pick < 5) {
      const QString line = random() % 4 == 0 ? QString() : QString::number(step);
      log.Append(line);
      model.push_back(line);
    } else if (pick < 8) {
      log.DeleteFirstLine();
      if (!model.empty()) model.pop_front();
    } else if (pick < 9) {
      log.Flush();
      ASSERT_EQ(edit.toPlainText(), Joined(model)) << "step " << step;
    } else if (random() % 50 == 0) {
      log.Clear();
      model.clear();
    }
    ASSERT_EQ(log.LineCount(), static_cast<int32_t>(model.size())) << "step " << step;
  }
  log.Flush();
  EXPECT_EQ(edit.toPlainText(), Joined(model));
  // One block a line, except that an edit without text is one empty block for none or one.
  if (model.size() > 1) {
    EXPECT_EQ(edit.document()->blockCount(), static_cast<int>(model.size()));
  }
}

TEST(RunLogTest, ALogScrolledToItsEndFollowsItsNewLines) {
  QPlainTextEdit edit;
  edit.resize(200, 100);
  edit.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
  RunLog log(edit);
  QScrollBar *bar = edit.verticalScrollBar();
  for (int i = 0; i < 100; ++i) log.Append(QString::number(i));
  log.Flush();
  ASSERT_GT(bar->maximum(), 0);
  EXPECT_EQ(bar->value(), bar->maximum());

  // Scrolled up by the user, the log stays where it was.
  bar->setValue(3);
  for (int i = 0; i < 10; ++i) log.Append(QString::number(i));
  log.Flush();
  EXPECT_EQ(bar->value(), 3);
}

} // namespace
} // namespace kestrawl::test
