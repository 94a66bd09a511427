/*
 * Tests the application helpers: the text an error box gets, Guarded turning an exception that
 * escapes a handler into one error box while the program carries on, ExeName, and ProcessMessages
 * handling pending events. The error-box tests read what was shown back from ScriptedDialogs. The
 * ProcessMessages tests that involve deletion run through AsEventHandler, so deletion is judged as
 * the program meets it, from inside a handler of a running loop.
 */
#include "platform/application.hpp"
#include "platform/message_dlg.hpp"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <stdexcept>

namespace kestrawl {
namespace {

struct FullStopCase {
  const char *message;
  const char *text;
};

// Lets gtest name a case by its message instead of the struct's raw bytes.
void PrintTo(const FullStopCase &c, std::ostream *os) {
  *os << '"' << c.message << '"';
}

class ErrorBoxTextCase : public ::testing::TestWithParam<FullStopCase> {};

// A full stop follows a last byte above '.' in ASCII order: letters, digits, '?' and '/' get one,
// while '.', '!', ')', '-', ',' and a space do not, and an empty message stays empty.
TEST_P(ErrorBoxTextCase, AddsAFullStopAfterACharacterAboveIt) {
  EXPECT_EQ(ErrorBoxText(GetParam().message), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ErrorBoxTextCase,
    ::testing::Values(FullStopCase{"Disk full", "Disk full."}, FullStopCase{"Done.", "Done."},
                      FullStopCase{"", ""}, FullStopCase{"Size 0", "Size 0."},
                      FullStopCase{"Why?", "Why?."}, FullStopCase{"a/", "a/."},
                      FullStopCase{"Stop!", "Stop!"}, FullStopCase{"(see log)", "(see log)"},
                      FullStopCase{"range -", "range -"}, FullStopCase{"a,", "a,"},
                      FullStopCase{"trailing ", "trailing "},
                      // UTF-8: the last byte of a letter beyond ASCII lies above ".".
                      FullStopCase{"caf\xC3\xA9", "caf\xC3\xA9."},
                      FullStopCase{"HTTP/1.1 404 Not Found", "HTTP/1.1 404 Not Found."}));

// The box text is the exception's message with the full stop rule applied.
TEST(Guarded, AnEscapedErrorEndsTheHandlerAndShowsTheErrorBox) {
  ScriptedDialogs dialogs;
  bool after = false;
  Guarded([&] {
    throw std::runtime_error("TProgressBar property out of range");
    after = true;
  });
  EXPECT_FALSE(after);
  ASSERT_EQ(dialogs.Shown().size(), 1u);
  EXPECT_EQ(dialogs.Shown()[0].text, "TProgressBar property out of range.");
  EXPECT_EQ(dialogs.Shown()[0].type, TMsgDlgType::mtError);
  EXPECT_EQ(dialogs.Shown()[0].buttons, mbOK);

  // The program goes on: the next handler runs as usual.
  bool ran = false;
  Guarded([&] { ran = true; });
  EXPECT_TRUE(ran);
  EXPECT_EQ(dialogs.Shown().size(), 1u);
}

TEST(Guarded, AnErrorWithoutAMessageStillShowsTheErrorBox) {
  ScriptedDialogs dialogs;
  // A thrown value with no message gets a fixed text instead.
  Guarded([] { throw 42; });
  ASSERT_EQ(dialogs.Shown().size(), 1u);
  EXPECT_EQ(dialogs.Shown()[0].text, "An unknown error occurred.");
  EXPECT_EQ(dialogs.Shown()[0].type, TMsgDlgType::mtError);
}

TEST(ExeName, IsTheRunningProgramFile) {
  const std::filesystem::path exe = ExeName();
  EXPECT_TRUE(exe.is_absolute());
  EXPECT_TRUE(std::filesystem::is_regular_file(exe));
  EXPECT_EQ(exe.filename(), "platform_tests");
}

TEST(ProcessMessages, HandlesPendingEvents) {
  bool ran = false;
  QTimer::singleShot(0, [&] { ran = true; });
  ProcessMessages();
  EXPECT_TRUE(ran);
}

// Runs the body as an event handler of a running event loop, where the program calls
// ProcessMessages from.
void AsEventHandler(const std::function<void()> &body) {
  QEventLoop loop;
  // The zero-delay timer fires only once exec runs, which places the body inside the loop's event
  // handling.
  QTimer::singleShot(0, &loop, [&] {
    body();
    loop.quit();
  });
  loop.exec();
}

TEST(ProcessMessages, DeletesAWindowClosedByAnEventItHandled) {
  AsEventHandler([] {
    QPointer<QWidget> window = new QWidget;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    // QPointer turns null once the window is deleted; the delete afterwards only acts if the
    // window survived.
    QTimer::singleShot(0, window, [&] { window->close(); });
    ProcessMessages();
    ProcessMessages();
    EXPECT_TRUE(window.isNull());
    delete window;
  });
}

TEST(ProcessMessages, LeavesWhatTheCallingHandlerScheduledForDeletionAlive) {
  QPointer<QObject> object;
  AsEventHandler([&] {
    object = new QObject;
    object->deleteLater();
    ProcessMessages();
    // The handler may still be using it.
    EXPECT_FALSE(object.isNull());
  });
  // Back in the event loop it goes.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(object.isNull());
  delete object;
}

} // namespace
} // namespace kestrawl
