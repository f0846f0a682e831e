#include "ui/qt/Controls.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QImage>
#include <QPainter>

namespace zelvor::ui {

namespace {

// The two one-pixel lines of a bevel: light on the top and left, dark on
// the bottom and right when raised, the other way round when lowered.
void DrawEdge(QPainter& painter, const QRect& rect, const QColor& topLeft,
              const QColor& bottomRight) {
  painter.setPen(topLeft);
  painter.drawLine(rect.topLeft(), rect.topRight());
  painter.drawLine(rect.topLeft(), rect.bottomLeft());
  painter.setPen(bottomRight);
  painter.drawLine(rect.bottomLeft(), rect.bottomRight());
  painter.drawLine(rect.topRight(), rect.bottomRight());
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
  const QPalette& colours = palette();
  QRect rect = this->rect().adjusted(0, 0, -1, -1);
  if (border_) {
    // The sunken client edge: shadow outside, dark shadow inside.
    DrawEdge(painter, rect, colours.color(QPalette::Mid), colours.color(QPalette::Light));
    rect.adjust(1, 1, -1, -1);
    DrawEdge(painter, rect, colours.color(QPalette::Shadow), colours.color(QPalette::Midlight));
    rect.adjust(1, 1, -1, -1);
  }
  switch (bevel_) {
    case Bevel::None:
      break;
    case Bevel::RaisedLowered:
      DrawEdge(painter, rect, colours.color(QPalette::Light), colours.color(QPalette::Mid));
      rect.adjust(1, 1, -1, -1);
      DrawEdge(painter, rect, colours.color(QPalette::Mid), colours.color(QPalette::Light));
      break;
    case Bevel::Raised:
      DrawEdge(painter, rect, colours.color(QPalette::Light), colours.color(QPalette::Shadow));
      rect.adjust(1, 1, -1, -1);
      DrawEdge(painter, rect, colours.color(QPalette::Midlight), colours.color(QPalette::Mid));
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
  // Drawn at the screen's own pixels, so that the inverted text has whole
  // pixels to invert.
  const qreal ratio = devicePixelRatioF();
  QImage image(size * ratio, QImage::Format_RGB32);
  image.setDevicePixelRatio(ratio);
  {
    QPainter painter(&image);
    const int filled = size.width() * model_.Percent() / 100;
    painter.fillRect(QRect(0, 0, filled, size.height()), QColorOf(model_.Color()));
    painter.fillRect(QRect(filled, 0, size.width() - filled, size.height()), Qt::white);

    // White text laid over the bar with XOR inverts what lies beneath. A
    // smoothed edge pixel has no inverse, so the text is drawn without.
    QFont textFont = font();
    textFont.setStyleStrategy(QFont::NoAntialias);
    painter.setFont(textFont);
    painter.setPen(Qt::white);
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, PercentText());
  }
  QPainter(this).drawImage(0, 0, image);
}

}  // namespace zelvor::ui
