#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <functional>
#include <vector>

namespace cardwedge::testing {

// What a message box showed: its caption, its text and its icon.
struct ShownBox {
  QString caption;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Answers the next modal message box as an operator would (OK) and notes what it showed.
class MessageBoxWatcher {
 public:
  MessageBoxWatcher() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box == nullptr || !box->isVisible()) continue;
        shown.push_back({box->windowTitle(), box->text(), box->icon()});
        if (whileShown) whileShown();
        box->accept();
      }
    });
    timer_.start(10);
  }
  std::vector<ShownBox> shown;
  std::function<void()> whileShown;  // runs while a box is open, before it is answered

 private:
  QTimer timer_;
};

}  // namespace cardwedge::testing
