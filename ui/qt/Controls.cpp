#include "ui/qt/Controls.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QImage>
#include <QPainter>

namespace zelvor::ui {

namespace {

// Where a widget's logical pixels fall on the screen's. Qt clips a widget's
// painting to its rectangle with each edge scaled and rounded on its own; a
// one-pixel line drawn through the scaling at a fractional scale lands across
// pixel edges and is dropped, doubled or clipped (at 1.5 the gauge's border
// lost its bottom line and its corners). So every edge is rounded the way
// the clip is, and the lines of a bevel meet each other, the widget's edges
// and the children inside them at any scale.
class ScreenPixels {
 public:
  // Until the end of the painter's use, it draws in the screen's pixels.
  explicit ScreenPixels(QPainter& painter) : painter_(painter) {
    const QTransform toScreen = painter.deviceTransform();
    origin_ = toScreen.map(QPointF(0, 0));
    scale_ = toScreen.m11();
    painter.setWorldTransform(toScreen.inverted(), true);
  }

  // The screen's pixels of the logical rectangle from left, top to right,
  // bottom (the last two exclusive).
  QRect Of(int left, int top, int right, int bottom) const {
    const int x = X(left), y = Y(top);
    return QRect(x, y, X(right) - x, Y(bottom) - y);
  }

  void Fill(int left, int top, int right, int bottom, const QColor& colour) const {
    painter_.fillRect(Of(left, top, right, bottom), colour);
  }

 private:
  int X(int x) const { return qRound(origin_.x() + x * scale_); }
  int Y(int y) const { return qRound(origin_.y() + y * scale_); }

  QPainter& painter_;
  QPointF origin_;
  qreal scale_ = 1;
};

// The two one-pixel lines of a bevel around left, top to right, bottom
// (exclusive): light on the top and left, dark on the bottom and right when
// raised, the other way round when lowered. The dark lines take the two
// corners they share with the light ones, as a line drawing of them does.
void DrawEdge(const ScreenPixels& screen, const QRect& rect, const QColor& topLeft,
              const QColor& bottomRight) {
  const int left = rect.left(), top = rect.top();
  const int right = left + rect.width(), bottom = top + rect.height();
  screen.Fill(left, top, right, top + 1, topLeft);
  screen.Fill(left, top, left + 1, bottom, topLeft);
  screen.Fill(left, bottom - 1, right, bottom, bottomRight);
  screen.Fill(right - 1, top, right, bottom, bottomRight);
}

class GaugeAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  explicit GaugeAccessible(GaugeWidget* gauge)
      : QAccessibleWidget(gauge, QAccessible::ProgressBar) {}

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name || t == QAccessible::Value) return Gauge()->PercentText();
    return QAccessibleWidget::text(t);
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  // The value is the percentage shown, 0 to 100, whatever the engine's maximum.
  QVariant currentValue() const override { return Gauge()->Model().Percent(); }
  void setCurrentValue(const QVariant&) override {}
  QVariant maximumValue() const override { return 100; }
  QVariant minimumValue() const override { return 0; }
  QVariant minimumStepSize() const override { return 1; }

 private:
  GaugeWidget* Gauge() const { return static_cast<GaugeWidget*>(widget()); }
};

// Asked with each class name up the object's chain; the gauge has no meta
// object of its own, so it is known by its type.
QAccessibleInterface* GaugeFactory(const QString&, QObject* object) {
  if (auto* gauge = dynamic_cast<GaugeWidget*>(object)) return new GaugeAccessible(gauge);
  return nullptr;
}

}  // namespace

QColor QColorOf(GaugeColor color) { return QColor::fromRgb(static_cast<QRgb>(color)); }

BevelPanel::BevelPanel(Bevel bevel, bool border, QWidget* parent)
    : QWidget(parent), bevel_(bevel), border_(border) {
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Button);
  if (border_) setContentsMargins(BorderWidth, BorderWidth, BorderWidth, BorderWidth);
}

void BevelPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const ScreenPixels screen(painter);
  const QPalette& colours = palette();
  QRect rect = this->rect();
  if (border_) {
    // The sunken client edge: shadow outside, dark shadow inside.
    DrawEdge(screen, rect, colours.color(QPalette::Mid), colours.color(QPalette::Light));
    rect.adjust(1, 1, -1, -1);
    DrawEdge(screen, rect, colours.color(QPalette::Shadow), colours.color(QPalette::Midlight));
    rect.adjust(1, 1, -1, -1);
  }
  switch (bevel_) {
    case Bevel::None:
      break;
    case Bevel::RaisedLowered:
      DrawEdge(screen, rect, colours.color(QPalette::Light), colours.color(QPalette::Mid));
      rect.adjust(1, 1, -1, -1);
      DrawEdge(screen, rect, colours.color(QPalette::Mid), colours.color(QPalette::Light));
      break;
    case Bevel::Raised:
      DrawEdge(screen, rect, colours.color(QPalette::Light), colours.color(QPalette::Shadow));
      rect.adjust(1, 1, -1, -1);
      DrawEdge(screen, rect, colours.color(QPalette::Midlight), colours.color(QPalette::Mid));
      break;
  }
}

GaugeWidget::GaugeWidget(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ggeDownload"));
  // Painted whole every time: nothing of the parent shows through.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void GaugeWidget::InstallAccessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(GaugeFactory);
    return true;
  }();
  (void)installed;
}

QString GaugeWidget::PercentText() const { return QString::number(model_.Percent()) + u'%'; }

void GaugeWidget::SetMax(std::uint32_t maximum) {
  if (model_.SetMax(maximum)) Changed(true);
}

void GaugeWidget::SetPosition(std::uint32_t position) {
  if (model_.SetPosition(position)) Changed(true);
}

void GaugeWidget::SetColor(GaugeColor color) {
  if (model_.SetColor(color)) Changed(false);
}

void GaugeWidget::Changed(bool percentMayHaveMoved) {
  ++repaintsAsked_;
  update();
  if (percentMayHaveMoved && QAccessible::isActive()) {
    QAccessibleValueChangeEvent event(this, model_.Percent());
    QAccessible::updateAccessibility(&event);
  }
}

void GaugeWidget::paintEvent(QPaintEvent*) {
  const QSize size = this->size();
  if (size.isEmpty()) return;
  QPainter widget(this);
  const ScreenPixels screen(widget);
  // Drawn at the screen's own pixels, so that the inverted text has whole
  // pixels to invert, and over exactly the pixels the border leaves inside.
  const QRect pixels = screen.Of(0, 0, size.width(), size.height());
  if (pixels.isEmpty()) return;
  const qreal ratio = devicePixelRatioF();
  QImage image(pixels.size(), QImage::Format_RGB32);
  image.setDevicePixelRatio(ratio);
  {
    QPainter painter(&image);
    const QRectF whole(QPointF(0, 0), QSizeF(pixels.size()) / ratio);
    const qreal filled = qreal(pixels.width() * model_.Percent() / 100) / ratio;
    painter.fillRect(QRectF(0, 0, filled, whole.height()), QColorOf(model_.Color()));
    painter.fillRect(QRectF(filled, 0, whole.width() - filled, whole.height()), Qt::white);

    // White text laid over the bar with XOR inverts what lies beneath. A
    // smoothed edge pixel has no inverse, so the text is drawn without.
    QFont textFont = font();
    textFont.setStyleStrategy(QFont::NoAntialias);
    painter.setFont(textFont);
    painter.setPen(Qt::white);
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.drawText(whole, Qt::AlignCenter, PercentText());
  }
  image.setDevicePixelRatio(1);
  widget.drawImage(pixels.topLeft(), image);
}

}  // namespace zelvor::ui
