#pragma once
// The region of a window where the FTP client's status and error lines are printed, one below the
// other. It has a place of its own on the window, so that no line ever runs under or over a label,
// and keeps the newest line in sight; older ones can be scrolled back to. It is read-only and never
// takes the keyboard focus. Owned by its parent window.

#include <QPlainTextEdit>
#include <QString>

class StatusLines final : public QPlainTextEdit {
 public:
  // Lines kept; older ones are dropped (a stalled server could otherwise print without end).
  static constexpr int kLinesKept = 500;

  explicit StatusLines(QWidget* parent);

  void Print(const QString& line);
};
