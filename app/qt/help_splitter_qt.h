#pragma once

#include <QWidget>

namespace cardwedge {

// A horizontal splitter bar as the help window uses it: a 3-pixel black bar with the vertical
// resize cursor. Dragging it reports how far it has been moved since the press; the window
// resizes the memo above it and moves everything below.
class HelpSplitter final : public QWidget {
  Q_OBJECT

 public:
  explicit HelpSplitter(QWidget* parent = nullptr);

 signals:
  void DragStarted();
  void Dragged(int offset);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  int pressY_ = 0;
};

}  // namespace cardwedge
