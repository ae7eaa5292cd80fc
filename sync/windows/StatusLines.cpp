/*
 * Sets up a read-only, unfocusable, word-wrapping text pane. Print appends a line and scrolls to
 * the bottom. setMaximumBlockCount drops the oldest lines beyond kLinesKept.
 */
#include "sync/windows/StatusLines.h"

#include <QScrollBar>

StatusLines::StatusLines(QWidget* parent) : QPlainTextEdit(parent) {
  setObjectName(QStringLiteral("StatusLines"));
  setReadOnly(true);
  setFocusPolicy(Qt::NoFocus);
  setTextInteractionFlags(Qt::TextSelectableByMouse);
  setMaximumBlockCount(kLinesKept);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setFrameShadow(QFrame::Sunken);
}

void StatusLines::Print(const QString& line) {
  appendPlainText(line);
  verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}
