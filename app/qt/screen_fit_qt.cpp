#include "screen_fit_qt.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <QWindow>

#include "window_placement.h"

namespace cardwedge {
namespace {

class ScreenFit final : public QObject {
 public:
  explicit ScreenFit(QWidget& window) : QObject(&window), window_(window) {
    window.installEventFilter(this);
  }

  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Show) Fit();
    return false;
  }

 private:
  // The window manager's frame where it is known (a window shown before), else the style's
  // title bar and borders. A window manager frames a window only after it is mapped, and a move
  // amid that framing is lost, so a first show goes by the style's, which allows for more than
  // openbox's frame.
  QMargins Frame() const {
    if (window_.windowHandle() && !window_.windowHandle()->frameMargins().isNull()) {
      return window_.windowHandle()->frameMargins();
    }
    const int title = window_.style()->pixelMetric(QStyle::PM_TitleBarHeight);
    const int border = window_.style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    return {border, title + border, border, border};
  }

  void Fit() {
    const QScreen* screen = window_.screen();
    if (!screen) return;
    const QMargins frame = Frame();
    const QRect available = screen->availableGeometry();
    // pos() is the frame's top left corner, which move() sets.
    const QSize outer = window_.size().grownBy(frame);
    const ScreenRect place =
        PlaceWithin({window_.x(), window_.y(), outer.width(), outer.height()},
                    {available.x(), available.y(), available.width(), available.height()});
    if (place.left != window_.x() || place.top != window_.y()) window_.move(place.left, place.top);
  }

  QWidget& window_;
};

}  // namespace

void KeepWholeOnScreen(QWidget& window) {
  new ScreenFit(window);  // owned by the window
}

}  // namespace cardwedge
