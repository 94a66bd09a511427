#include "lumaren/lumaren_view.hpp"

#include "lumaren/lumaren_io.hpp"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace kestrawl {

namespace {

// Zooming out stops at a tenth of the fitted size; zooming in at 32 view pixels for one
// image pixel.
constexpr double kMinZoom = 0.1;
constexpr double kMaxScale = 32.0;
// One notch of the wheel.
constexpr double kWheelStep = 1.25;
// A resampled copy is kept only up to this many pixels (or four views' worth, if more);
// beyond that the visible part is resampled at each paint instead.
constexpr qint64 kMaxScaledCopyPixels = qint64(1) << 22;

bool SameScale(double a, double b) {
  return std::abs(a - b) < 1e-9;
}

} // namespace

TLumarenView::TLumarenView(QWidget *parent) : QWidget(parent) {
  // Every paint covers the whole exposed area, with black where there is no image.
  setAttribute(Qt::WA_OpaquePaintEvent);
  QPalette black = palette();
  black.setColor(QPalette::Window, Qt::black);
  setPalette(black);
}

TLumarenView::~TLumarenView() = default;

TLumarenIO &TLumarenView::IO() {
  if (!io_) io_ = std::make_unique<TLumarenIO>(*this);
  return *io_;
}

void TLumarenView::SetImage(const QImage &image) {
  // The two formats the raster painter copies and resamples fastest.
  image_ = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                         : QImage::Format_RGB32);
  image_.setDevicePixelRatio(1.0);
  scaled_ = QImage();
  dragging_ = false;
  FitToView();
}

void TLumarenView::Clear() {
  image_ = QImage();
  scaled_ = QImage();
  dragging_ = false;
  zoom_ = 1.0;
  centre_ = QPointF();
  UpdateCursor();
  update();
}

double TLumarenView::FitScale() const {
  if (image_.isNull() || width() <= 0 || height() <= 0) return 1.0;
  return std::min({1.0, double(width()) / image_.width(), double(height()) / image_.height()});
}

double TLumarenView::Scale() const {
  return FitScale() * zoom_;
}

QPointF TLumarenView::Offset(double scale) const {
  return QPointF(width() / 2.0, height() / 2.0) - centre_ * scale;
}

QRectF TLumarenView::ImageRect() const {
  if (image_.isNull()) return {};
  const double scale = Scale();
  return {Offset(scale), QSizeF(image_.size()) * scale};
}

void TLumarenView::FitToView() {
  zoom_ = 1.0;
  centre_ = QPointF(image_.width() / 2.0, image_.height() / 2.0);
  UpdateCursor();
  update();
}

void TLumarenView::ZoomAt(QPointF pos, double factor) {
  if (image_.isNull() || !(factor > 0.0)) return;
  const double fit = FitScale();
  const double scale = fit * zoom_;
  const QPointF underPointer = (pos - Offset(scale)) / scale;
  zoom_ = std::clamp(zoom_ * factor, kMinZoom, std::max(1.0, kMaxScale / fit));
  const double newScale = fit * zoom_;
  const QPointF newOffset = pos - underPointer * newScale;
  centre_ = (QPointF(width() / 2.0, height() / 2.0) - newOffset) / newScale;
  KeepInView();
  UpdateCursor();
  update();
}

void TLumarenView::PanBy(QPointF delta) {
  if (image_.isNull()) return;
  centre_ -= delta / Scale();
  KeepInView();
  update();
}

// An image smaller than the view stays centred along that axis; a larger one cannot be
// pulled so far that black shows beside it.
void TLumarenView::KeepInView() {
  if (image_.isNull()) return;
  const double scale = Scale();
  const auto keep = [scale](double &centre, int imageLength, int viewLength) {
    const double halfView = viewLength / 2.0 / scale;
    if (imageLength * scale <= viewLength) {
      centre = imageLength / 2.0;
    } else {
      centre = std::clamp(centre, halfView, imageLength - halfView);
    }
  };
  keep(centre_.rx(), image_.width(), width());
  keep(centre_.ry(), image_.height(), height());
}

void TLumarenView::UpdateCursor() {
  if (dragging_) {
    setCursor(Qt::ClosedHandCursor);
  } else if (!image_.isNull() &&
             (ImageRect().width() > width() + 0.5 || ImageRect().height() > height() + 0.5)) {
    setCursor(Qt::OpenHandCursor);
  } else {
    unsetCursor();
  }
}

const QImage *TLumarenView::ScaledCopy(double deviceScale, qreal ratio) {
  if (!scaled_.isNull() && SameScale(scaledFor_, deviceScale)) return &scaled_;
  const QSize size(std::max(1, static_cast<int>(std::lround(image_.width() * deviceScale))),
                   std::max(1, static_cast<int>(std::lround(image_.height() * deviceScale))));
  const qint64 viewPixels = qint64(width() * ratio) * qint64(height() * ratio);
  if (qint64(size.width()) * size.height() > std::max(kMaxScaledCopyPixels, 4 * viewPixels)) {
    scaled_ = QImage();
    return nullptr;
  }
  scaled_ = image_.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  scaled_.setDevicePixelRatio(ratio);
  scaledFor_ = deviceScale;
  return &scaled_;
}

void TLumarenView::paintEvent(QPaintEvent *event) {
  QPainter painter(this);
  const QRect exposed = event->rect();
  painter.fillRect(exposed, Qt::black);
  if (image_.isNull()) return;

  const qreal ratio = devicePixelRatioF();
  const double scale = Scale();
  const double deviceScale = scale * ratio;
  // Whole device pixels, so that an image at its own size is copied, not resampled.
  QPointF topLeft = Offset(scale);
  topLeft = QPointF(std::round(topLeft.x() * ratio), std::round(topLeft.y() * ratio)) / ratio;
  const QRectF target(topLeft, QSizeF(image_.size()) * scale);
  const QRectF visible = target.intersected(QRectF(exposed));
  if (visible.isEmpty()) return;

  painter.setRenderHint(QPainter::SmoothPixmapTransform, !SameScale(deviceScale, 1.0));
  if (deviceScale < 1.0 && !SameScale(deviceScale, 1.0)) {
    if (const QImage *copy = ScaledCopy(deviceScale, ratio)) {
      painter.drawImage(topLeft, *copy);
      return;
    }
  }
  // Only the image pixels behind the exposed area (one more on each side for the filter),
  // so that a strongly zoomed image costs no more than the view's size.
  const QRectF wanted((visible.topLeft() - topLeft) / scale, visible.size() / scale);
  const QRect source = wanted.toAlignedRect().adjusted(-1, -1, 1, 1).intersected(image_.rect());
  const QRectF drawn(topLeft + QPointF(source.topLeft()) * scale, QSizeF(source.size()) * scale);
  painter.drawImage(drawn, image_, source);
}

void TLumarenView::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  KeepInView();
  UpdateCursor();
}

void TLumarenView::wheelEvent(QWheelEvent *event) {
  const double notches = event->angleDelta().y() / 120.0;
  if (notches != 0.0 && HasImage()) ZoomAt(event->position(), std::pow(kWheelStep, notches));
  event->accept();
}

void TLumarenView::mousePressEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton && HasImage()) {
    dragging_ = true;
    dragFrom_ = event->position();
    UpdateCursor();
  }
  event->accept();
}

void TLumarenView::mouseMoveEvent(QMouseEvent *event) {
  if (dragging_) {
    PanBy(event->position() - dragFrom_);
    dragFrom_ = event->position();
  }
  event->accept();
}

void TLumarenView::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton && dragging_) {
    dragging_ = false;
    UpdateCursor();
  }
  event->accept();
}

void TLumarenView::mouseDoubleClickEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton) FitToView();
  event->accept();
}

} // namespace kestrawl
