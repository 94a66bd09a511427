// The application icon: every size drawn from its own picture, high-density screens served at
// their pixel size, and the main window and the preview both carrying it.

#include "preview/u_preview.hpp"
#include "ui/app_icon.hpp"
#include "ui/main_window_fixture.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QImage>
#include <QPixmap>

#include <filesystem>
#include <fstream>
#include <string>

namespace kestrawl::test {
namespace {

QImage Picture(int size) {
  return QImage(QStringLiteral(":/kestrawl/icons/%1.png").arg(size))
      .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

class AppIconSizeTest : public ::testing::TestWithParam<int> {};

// Each size comes from the picture made for it, not from a larger one scaled down, and a
// screen of twice the density gets the picture of twice the size.
TEST_P(AppIconSizeTest, EachSizeIsItsOwnPicture) {
  const int size = GetParam();
  const QImage picture = Picture(size);
  ASSERT_EQ(picture.size(), QSize(size, size)) << "no built-in picture of size " << size;

  const QIcon icon = ApplicationIcon();
  EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size)));
  EXPECT_EQ(icon.pixmap(QSize(size, size), 1.0).toImage().convertToFormat(picture.format()),
            picture);
  if (size % 2 == 0 && size / 2 >= 16) {
    const QPixmap dense = icon.pixmap(QSize(size / 2, size / 2), 2.0);
    EXPECT_EQ(dense.size(), QSize(size, size));
    EXPECT_DOUBLE_EQ(dense.devicePixelRatio(), 2.0);
    EXPECT_EQ(dense.toImage().convertToFormat(picture.format()), picture);
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, AppIconSizeTest,
                         ::testing::Values(16, 22, 24, 32, 48, 64, 128, 256));

class AppIconWindowTest : public MainWindowTest {
protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    previousIcon_ = QApplication::windowIcon();
    previousDesktopFileName_ = QGuiApplication::desktopFileName();
    SetUpApplicationIcon();
  }
  void TearDown() override {
    MainWindowTest::TearDown();
    QApplication::setWindowIcon(previousIcon_);
    QGuiApplication::setDesktopFileName(previousDesktopFileName_);
  }

  static void ExpectApplicationIcon(const QWidget &window) {
    const QIcon icon = window.windowIcon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.availableSizes(), ApplicationIcon().availableSizes());
    EXPECT_EQ(icon.pixmap(QSize(48, 48), 1.0).toImage().convertToFormat(Picture(48).format()),
              Picture(48));
  }

  QIcon previousIcon_;
  QString previousDesktopFileName_;
};

TEST_F(AppIconWindowTest, MainWindowAndPreviewCarryTheIcon) {
  TfrmMain &window = ShowWindow();
  ExpectApplicationIcon(window);

  Control<QCheckBox>("chkShowPreview")->click();
  ASSERT_NE(window.Preview(), nullptr);
  ASSERT_TRUE(window.Preview()->isWindow());
  ExpectApplicationIcon(*window.Preview());
}

// The desktop entry the program names is the one installed with it, and that entry shows the
// same icon by its theme name.
TEST_F(AppIconWindowTest, DesktopEntryNamedIsTheInstalledOne) {
  EXPECT_EQ(QGuiApplication::desktopFileName().toStdString(), DesktopFileName);
  const std::filesystem::path entry = std::filesystem::path(KESTRAWL_SOURCE_DIR) / "data" /
                                      (std::string(DesktopFileName) + ".desktop");
  std::ifstream in(entry);
  ASSERT_TRUE(in) << entry;
  std::string line;
  bool namesIcon = false;
  while (std::getline(in, line)) namesIcon = namesIcon || line == "Icon=kestrawl";
  EXPECT_TRUE(namesIcon);
}

} // namespace
} // namespace kestrawl::test
