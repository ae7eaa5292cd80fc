#pragma once
// Geometry a user would notice, asserted on windows offscreen.

#include <QScreen>
#include <QString>
#include <QWidget>

namespace vimo_test {

// The controls of `window` (its direct children, hidden ones too: they may be shown at any moment)
// that overlap `region`, and "outside" when the region leaves the window; "" when none.
inline QString ControlsOver(const QWidget& window, const QWidget& region) {
  QString over = window.rect().contains(region.geometry()) ? QString() : QStringLiteral("outside ");
  for (const QWidget* control : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (control != &region && control->geometry().intersects(region.geometry()))
      over += control->objectName() + ' ';
  }
  return over;
}

// How far, in pixels, the window's middle lies from the middle of its screen's free area.
inline int DistanceFromScreenCentre(const QWidget& window) {
  return (window.frameGeometry().center() - window.screen()->availableGeometry().center()).manhattanLength();
}

}  // namespace vimo_test
