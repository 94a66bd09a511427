#include "platform/screen_cursor.hpp"

#include <QCursor>
#include <QGuiApplication>
#include <gtest/gtest.h>

namespace kestrawl {
namespace {

TEST(ScreenCursor, TheBusyCursorIsTheApplicationsOverrideCursor) {
  ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
  SetScreenCursor(crHourGlass);
  EXPECT_EQ(ScreenCursor(), crHourGlass);
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);

  // Setting it again must not stack a second override that would outlast the default.
  SetScreenCursor(crHourGlass);
  SetScreenCursor(crDefault);
  EXPECT_EQ(ScreenCursor(), crDefault);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(ScreenCursor, SettingTheDefaultWhenItIsInForceChangesNothing) {
  SetScreenCursor(crDefault);
  QGuiApplication::setOverrideCursor(QCursor(Qt::CrossCursor));
  SetScreenCursor(crDefault);
  // Someone else's override cursor is not taken away.
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::CrossCursor);
  QGuiApplication::restoreOverrideCursor();
}

} // namespace
} // namespace kestrawl
