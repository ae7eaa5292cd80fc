#pragma once
// Checks that a window's status and error lines have a region of their own: inside the window, and
// overlapped by no other control, shown or hidden (a hidden notice may be shown at any moment).

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QStringList>
#include <QWidget>

namespace vimo_test {

inline QPlainTextEdit* StatusLinesOf(QWidget& window) {
  return window.findChild<QPlainTextEdit*>(QStringLiteral("StatusLines"));
}

// The names of the controls that overlap the status lines, or "outside" when the region leaves
// the window.
inline QStringList ControlsOverStatusLines(QWidget& window) {
  const QPlainTextEdit* lines = StatusLinesOf(window);
  if (lines == nullptr) return {QStringLiteral("no status lines")};
  QStringList over;
  if (!window.rect().contains(lines->geometry())) over.append(QStringLiteral("outside"));
  for (const QWidget* control : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (control != lines && control->geometry().intersects(lines->geometry()))
      over.append(control->objectName());
  }
  return over;
}

}  // namespace vimo_test
