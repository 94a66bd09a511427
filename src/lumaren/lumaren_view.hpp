// The image viewer: one image on a black background, shrunk to fit when it is larger than
// the view and shown at its own size otherwise, with wheel zoom around the pointer and
// panning by dragging.
#pragma once

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QWidget>
#include <memory>

namespace kestrawl {

class TLumarenIO;

class TLumarenView : public QWidget {
  Q_OBJECT
public:
  explicit TLumarenView(QWidget *parent = nullptr);
  ~TLumarenView() override;
  TLumarenView(const TLumarenView &) = delete;
  TLumarenView &operator=(const TLumarenView &) = delete;

  // The loader that loads files into this viewer, made on first use.
  TLumarenIO &IO();

  // Shows the image fitted to the view, replacing any other.
  void SetImage(const QImage &image);
  // Shows no image, only the black background.
  void Clear();

  bool HasImage() const { return !image_.isNull(); }
  const QImage &Image() const { return image_; }

  // View pixels per image pixel as the image is shown now.
  double Scale() const;
  // Where the image lies in the view's coordinates; empty when there is none.
  QRectF ImageRect() const;

  // Back to the fitted view: the whole image, centred.
  void FitToView();
  // Multiplies the scale by factor, keeping the image point under pos where it is.
  void ZoomAt(QPointF pos, double factor);
  // Moves the image by delta view pixels, as far as its edges allow.
  void PanBy(QPointF delta);

protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void wheelEvent(QWheelEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
  double FitScale() const;
  QPointF Offset(double scale) const;
  void KeepInView();
  void UpdateCursor();
  const QImage *ScaledCopy(double deviceScale, qreal ratio);

  QImage image_;
  // The user's zoom over the fitted scale, and the image point shown at the view's centre.
  double zoom_ = 1.0;
  QPointF centre_;
  bool dragging_ = false;
  QPointF dragFrom_;
  // A copy of the image already resampled for the current scale, so that repaints of a
  // shrunk image only copy pixels.
  QImage scaled_;
  double scaledFor_ = 0.0;
  std::unique_ptr<TLumarenIO> io_;
};

} // namespace kestrawl
