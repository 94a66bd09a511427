// How the windows draw, pixel by pixel: the paused banner's blank look against the group box
// behind it, and the pictures of the speed buttons and of the preview's buttons at a high
// pixel density, which must be drawn for the screen's pixels rather than blown up.
//
// The banner is drawn at the ratios 1 and 2, the buttons at the screen's ratio, which is 1
// here. The whole set runs once more in a second process whose screen is scaled by 2
// (QT_SCALE_FACTOR), where the widgets are grabbed as that screen shows them.

#include "preview/preview_glyphs.hpp"
#include "preview/u_preview.hpp"
#include "ui/form_widgets.hpp"
#include "ui/main_window_fixture.hpp"

#include <QApplication>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QProcess>
#include <QStyle>
#include <QStyleFactory>
#include <QToolButton>

#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace kestrawl::test {
namespace {

constexpr const char *kScaledRunVariable = "KESTRAWL_SCALED_SCREEN_RUN";

bool InScaledRun() {
  return qEnvironmentVariableIsSet(kScaledRunVariable);
}

// The ratios to draw at: that of the screen in the scaled run, else 1 and 2 by hand.
std::vector<qreal> Ratios() {
  if (InScaledRun()) return {qApp->devicePixelRatio()};
  return {1.0, 2.0};
}

// Buttons take their pictures for the pixel ratio of their screen, not for that of what
// they are drawn on: they are seen at the screen's ratio only.
qreal ScreenRatio() {
  return qApp->devicePixelRatio();
}

// The widget as the screen shows it at that ratio, in device pixels.
QImage Shot(QWidget &widget, qreal ratio) {
  if (InScaledRun()) {
    QImage shot = widget.grab().toImage();
    EXPECT_EQ(shot.devicePixelRatio(), ratio);
    return shot.convertToFormat(QImage::Format_ARGB32);
  }
  QPixmap pixmap(widget.size() * ratio);
  pixmap.setDevicePixelRatio(ratio);
  pixmap.fill(widget.palette().color(QPalette::Window));
  widget.render(&pixmap);
  return pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
}

QRect DeviceRect(const QRect &logical, qreal ratio) {
  return {QPointF(QPointF(logical.topLeft()) * ratio).toPoint(),
          QSizeF(QSizeF(logical.size()) * ratio).toSize()};
}

// Where the reference's opaque pixels are found in the shot, and how many of them differ
// there at the best place.
struct Match {
  int mismatches = std::numeric_limits<int>::max();
  int compared = 0;
};

Match FindOpaque(const QImage &shot, const QImage &reference) {
  Match best;
  for (int oy = 0; oy + reference.height() <= shot.height(); ++oy) {
    for (int ox = 0; ox + reference.width() <= shot.width(); ++ox) {
      Match here{0, 0};
      for (int y = 0; y < reference.height() && here.mismatches < best.mismatches; ++y) {
        for (int x = 0; x < reference.width(); ++x) {
          const QRgb want = reference.pixel(x, y);
          if (qAlpha(want) != 255) continue;
          ++here.compared;
          if (shot.pixel(ox + x, oy + y) != want) ++here.mismatches;
        }
      }
      if (here.mismatches < best.mismatches) best = here;
    }
  }
  return best;
}

// The picture made for the lower density and blown up, as a screen would show it if the
// picture were not drawn for its pixels.
QImage BlownUp(const QImage &lowDensity, qreal ratio) {
  return lowDensity.scaled(lowDensity.size() * ratio, Qt::IgnoreAspectRatio,
                           Qt::SmoothTransformation);
}

QImage SvgPicture(const QString &resource, QSize size) {
  QImageReader reader(resource);
  reader.setScaledSize(size);
  const QImage image = reader.read();
  EXPECT_FALSE(image.isNull()) << resource.toStdString() << ": "
                               << reader.errorString().toStdString();
  return image.convertToFormat(QImage::Format_ARGB32);
}

QImage GlyphPicture(PreviewGlyph glyph, QSize size) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    PaintPreviewGlyph(painter, QRectF(QPointF(), QSizeF(size)), glyph);
  }
  return image.convertToFormat(QImage::Format_ARGB32);
}

// Checks that the button shows the picture made for the device pixels: every opaque pixel
// of it in place, where the blown-up low-density picture would not fit.
void ExpectDrawnForTheDevice(QToolButton &button, const QImage &sharp, const QImage &blurred,
                             qreal ratio) {
  const QImage shot = Shot(button, ratio);
  const Match found = FindOpaque(shot, sharp);
  EXPECT_GT(found.compared, sharp.width() * sharp.height() / 4);
  EXPECT_EQ(found.mismatches, 0);
  if (ratio > 1) {
    const Match blown = FindOpaque(shot, blurred);
    EXPECT_GT(blown.mismatches, 0) << "the test cannot tell a blown-up picture";
  }
}

class DisplayTest : public MainWindowTest {};

TEST_F(DisplayTest, SpeedButtonPicturesAreDrawnForTheScreensPixels) {
  ShowWindow();
  QApplication::processEvents();
  struct Picture {
    const char *button;
    const char *resource;
  };
  for (const Picture &p : {Picture{"spdPaste", ":/ui/icons/paste.svg"},
                           Picture{"spdInsertSym", ":/ui/icons/insert_marker.svg"},
                           Picture{"spdOpen", ":/ui/icons/folder_open.svg"},
                           Picture{"spdViewFolder", ":/ui/icons/folder_view.svg"},
                           Picture{"spdCopySeq1", ":/ui/icons/copy_to_start.svg"}}) {
    auto *button = Control<QToolButton>(p.button);
    ASSERT_TRUE(button->isEnabled()) << p.button;
    SCOPED_TRACE(p.button);
    const qreal ratio = ScreenRatio();
    const QSize size = button->iconSize();
    ExpectDrawnForTheDevice(*button, SvgPicture(p.resource, size * ratio),
                            BlownUp(SvgPicture(p.resource, size), ratio), ratio);
  }
}

TEST_F(DisplayTest, PreviewGlyphsAreDrawnForTheScreensPixels) {
  ShowWindow();
  TdlgPreview preview(window_.get());
  preview.show();
  QApplication::processEvents();
  struct Button {
    QToolButton *button;
    PreviewGlyph glyph;
  };
  for (const Button &b : {Button{preview.spdPrevious, PreviewGlyph::Previous},
                          Button{preview.spdNext, PreviewGlyph::Next},
                          Button{preview.spdDelete, PreviewGlyph::Delete}}) {
    SCOPED_TRACE(b.button->objectName().toStdString());
    const qreal ratio = ScreenRatio();
    const QSize size = b.button->iconSize();
    ExpectDrawnForTheDevice(*b.button, GlyphPicture(b.glyph, size * ratio),
                            BlownUp(GlyphPicture(b.glyph, size), ratio), ratio);
  }
}

// The banner's blank look against what lies behind it, in every style Qt offers here.
class BannerLookTest : public MainWindowTest, public ::testing::WithParamInterface<QString> {
protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    styleBefore_ = QApplication::style()->name();
    QApplication::setStyle(GetParam());
  }
  void TearDown() override {
    MainWindowTest::TearDown();
    QApplication::setStyle(styleBefore_);
  }

  QString styleBefore_;
};

TEST_P(BannerLookTest, TheBlankLookIsExactlyWhatLiesBehindTheBanner) {
  TfrmMain &window = ShowWindow();
  auto *banner = Control<ClickLabel>("lblPaused");
  window.SetPausedDisplay(false);
  window.SetPausedDisplay(false);
  ASSERT_TRUE(banner->isVisible());
  ASSERT_FALSE(banner->font().bold());
  QApplication::processEvents();

  auto *group = Control<QWidget>("Progress");
  ASSERT_EQ(banner->parentWidget(), group);
  ASSERT_EQ(group->parentWidget(), &window);
  for (const qreal ratio : Ratios()) {
    SCOPED_TRACE(ratio);
    const QImage blank = Shot(window, ratio);
    // What lies behind: the group box alone, its children left out (the banner covers the
    // file count on purpose), on the window's own colour.
    QPixmap groupOnly(group->size() * ratio);
    groupOnly.setDevicePixelRatio(ratio);
    groupOnly.fill(window.palette().color(QPalette::Window));
    group->render(&groupOnly, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    const QImage behind = groupOnly.toImage().convertToFormat(QImage::Format_ARGB32);

    const QRect inWindow =
        DeviceRect(QRect(banner->mapTo(&window, QPoint()), banner->size()), ratio);
    const QRect inGroup = DeviceRect(banner->geometry(), ratio);
    ASSERT_TRUE(blank.rect().contains(inWindow));
    ASSERT_TRUE(behind.rect().contains(inGroup));
    int differing = 0;
    QRect where;
    std::ostringstream first;
    for (int y = 0; y < inWindow.height(); ++y) {
      for (int x = 0; x < inWindow.width(); ++x) {
        const QRgb shown = blank.pixel(inWindow.topLeft() + QPoint(x, y));
        const QRgb under = behind.pixel(inGroup.topLeft() + QPoint(x, y));
        if (shown == under) continue;
        if (differing++ == 0) first << std::hex << shown << " over " << under;
        where |= QRect(x, y, 1, 1);
      }
    }
    EXPECT_EQ(differing, 0) << "within " << where.width() << "x" << where.height() << " at "
                            << where.x() << "," << where.y() << " of the banner, the first "
                            << first.str();
  }
  // The red look does show.
  window.SetPausedDisplay(false);
  ASSERT_TRUE(banner->font().bold());
  const QImage red = Shot(*banner, Ratios().front());
  bool redSeen = false;
  for (int y = 0; y < red.height() && !redSeen; ++y) {
    for (int x = 0; x < red.width() && !redSeen; ++x) redSeen = red.pixel(x, y) == qRgb(255, 0, 0);
  }
  EXPECT_TRUE(redSeen);
}

INSTANTIATE_TEST_SUITE_P(Styles, BannerLookTest, ::testing::ValuesIn(QStyleFactory::keys()),
                         [](const testing::TestParamInfo<QString> &style) {
                           return style.param.toStdString();
                         });

// The drawing tests once more, on a screen scaled by 2.
TEST(ScaledScreenTest, TheDrawingTestsPassOnAScreenScaledBy2) {
  if (InScaledRun()) GTEST_SKIP() << "this is the scaled run";
  QProcess run;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  environment.insert(QString::fromLatin1(kScaledRunVariable), QStringLiteral("1"));
  run.setProcessEnvironment(environment);
  run.setProcessChannelMode(QProcess::MergedChannels);
  run.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_filter=DisplayTest.*:Styles/BannerLookTest.*"),
             QStringLiteral("--gtest_brief=1")});
  ASSERT_TRUE(run.waitForFinished(120000));
  const std::string output = run.readAll().toStdString();
  EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(run.exitCode(), 0) << output;
  // Every test ran there: none was left out or skipped.
  EXPECT_NE(
      output.find("[  PASSED  ] " + std::to_string(2 + QStyleFactory::keys().size()) + " tests."),
      std::string::npos)
      << output;
}

} // namespace
} // namespace kestrawl::test
