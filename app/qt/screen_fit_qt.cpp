#include "screen_fit_qt.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <QWindow>
#include <optional>

#include "window_placement.h"

namespace cardwedge {
namespace {

class ScreenFit final : public QObject {
 public:
  explicit ScreenFit(QWidget& window) : QObject(&window), window_(window) {
    window.installEventFilter(this);
  }

  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      if (!designed_) designed_ = window_.pos();
      Fit();
    } else if (event->type() == QEvent::Move && !framed_ && !moving_ && RealFrame()) {
      // The window manager has framed the window: its frame is known now.
      framed_ = true;
      Fit();
    }
    return false;
  }

 private:
  // The frame the window manager has put around the window, once it has.
  bool RealFrame() const {
    return window_.windowHandle() && !window_.windowHandle()->frameMargins().isNull();
  }

  QMargins Frame() const {
    if (RealFrame()) return window_.windowHandle()->frameMargins();
    // Before the window manager has framed it: a title bar and thin borders.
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
    if (place.left == window_.x() && place.top == window_.y()) return;
    moving_ = true;
    window_.move(place.left, place.top);
    moving_ = false;
  }

  QWidget& window_;
  std::optional<QPoint> designed_;
  bool framed_ = false;
  bool moving_ = false;
};

}  // namespace

void KeepWholeOnScreen(QWidget& window) {
  new ScreenFit(window);  // owned by the window
}

}  // namespace cardwedge
