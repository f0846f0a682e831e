#pragma once

#include <QColor>
#include <QWidget>

#include "download/GaugeModel.h"
#include "ui/shared/ControlLayout.h"

namespace zelvor::ui {

QColor QColorOf(GaugeColor color);

// A panel of the layout: the button face, with the table's bevels and, for a
// panel with a border, a sunken edge around the client area its children sit in.
class BevelPanel final : public QWidget {
 public:
  BevelPanel(Bevel bevel, bool border, QWidget* parent);

  // Where the panel's children are placed from: inside the border.
  static constexpr int BorderWidth = 2;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Bevel bevel_;
  bool border_;
};

// ggeDownload, drawn as the Windows gauge is: the bar's share in its colour
// from the left, the rest white, the percentage centred in the inverse of
// the pixels beneath it. Its accessible name is the percentage and it reports
// itself as a progress bar, so that a screen reader says what is shown.
class GaugeWidget final : public QWidget {
 public:
  explicit GaugeWidget(QWidget* parent);

  void SetMax(std::uint32_t maximum);
  void SetPosition(std::uint32_t position);
  void SetColor(GaugeColor color);
  const GaugeModel& Model() const { return model_; }
  QString PercentText() const;
  // Repaints asked for since the gauge was made: the rule on when to repaint
  // is the shared model's, and this is where a test sees it kept.
  int RepaintsAsked() const { return repaintsAsked_; }

  // Makes the accessibility of every GaugeWidget a progress bar's; once per process.
  static void InstallAccessibility();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void Changed(bool percentMayHaveMoved);

  GaugeModel model_;
  int repaintsAsked_ = 0;
};

}  // namespace zelvor::ui
