/*
 * Turns left-button drags into signals; the bar leaves its own moving to the receiver.
 */
#include "help_splitter_qt.h"

#include <QMouseEvent>
#include <QPainter>

namespace cardwedge {

HelpSplitter::HelpSplitter(QWidget* parent) : QWidget(parent) {
  setCursor(Qt::SizeVerCursor);
  setFixedHeight(3);
}

void HelpSplitter::paintEvent(QPaintEvent*) {
  QPainter(this).fillRect(rect(), Qt::black);
}

void HelpSplitter::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // Screen coordinates, since the bar moves during the drag and local ones would shift with it.
  // Pressed at 400 and now at 385 reports -15.
  pressY_ = static_cast<int>(event->globalPosition().y());
  emit DragStarted();
}

void HelpSplitter::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) return;
  emit Dragged(static_cast<int>(event->globalPosition().y()) - pressY_);
}

}  // namespace cardwedge
