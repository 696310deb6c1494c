#pragma once

#include <QDialog>
#include <vector>

#include "ui_help_window.h"

namespace cardwedge {

// The help window from resources/help_window.ui: operating instructions, notes, a promotional
// text and the maker's details in four memos, each resizable by the splitter below it.
class HelpWindowQt final : public QDialog {
  Q_OBJECT

 public:
  explicit HelpWindowQt(QWidget* parent = nullptr);

  Ui::HelpWindowForm& Controls() { return ui_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  // Escape does nothing, as in the Windows program: the window has no cancel button, and its OK
  // button (or the window manager's close) closes it.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // Lays the memos and splitters out from the top of the panel, each keeping its height and
  // taking the panel's width, as top-aligned controls do.
  void StackFromTop();

  Ui::HelpWindowForm ui_;
  std::vector<QWidget*> stack_;  // memos and splitters, from the top
  int heightAtDragStart_ = 0;
};

}  // namespace cardwedge
