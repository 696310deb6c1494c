#include "help_window_qt.h"

#include <QKeyEvent>

#include "glyph_icon_qt.h"
#include "help_layout.h"
#include "screen_fit_qt.h"

namespace cardwedge {
namespace {

constexpr char kMemoFontFamily[] = "WenQuanYi Micro Hei";
constexpr int kMemoFontPixels = 11;

}  // namespace

HelpWindowQt::HelpWindowQt(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  ui_.setupUi(this);
  setPalette(QPalette(QColor(0xF0, 0xF0, 0xF0)));  // button face
  // The memos' lines are laid out for a 13-pixel font, as on Windows. WenQuanYi Micro Hei, which
  // the package depends on for the Chinese, sets them 14 pixels apart at 11 pixels, so that the
  // maker's six lines (its telephone line wraps) fit its 86 pixels; it sets the Latin text too,
  // since beside another Latin font a line takes more.
  QFont memoFont = font();
  memoFont.setFamilies({kMemoFontFamily, memoFont.family()});
  memoFont.setPixelSize(kMemoFontPixels);
  stack_ = {ui_.instructionsMemo, ui_.instructionsSplitter, ui_.notesMemo, ui_.notesSplitter,
            ui_.promotionMemo,    ui_.promotionSplitter,    ui_.makerMemo};
  for (QPlainTextEdit* memo :
       {ui_.instructionsMemo, ui_.notesMemo, ui_.promotionMemo, ui_.makerMemo}) {
    memo->setFont(memoFont);
    memo->document()->setDocumentMargin(1);
  }
  ui_.okButton->setIcon(GlyphIcon(":/glyph_ok.bmp"));

  // Each splitter resizes the memo just above it.
  const std::pair<HelpSplitter*, QWidget*> splitters[] = {
      {ui_.instructionsSplitter, ui_.instructionsMemo},
      {ui_.notesSplitter, ui_.notesMemo},
      {ui_.promotionSplitter, ui_.promotionMemo}};
  for (const auto& [splitter, memo] : splitters) {
    connect(splitter, &HelpSplitter::DragStarted, this,
            [this, memo = memo] { heightAtDragStart_ = memo->height(); });
    connect(splitter, &HelpSplitter::Dragged, this, [this, memo = memo](int offset) {
      memo->resize(memo->width(), DraggedMemoHeight(heightAtDragStart_, offset));
      StackFromTop();
    });
  }
  connect(ui_.okButton, &QPushButton::clicked, this, &QDialog::accept);

  resize(277, 411);
  move(299, 124);
  KeepWholeOnScreen(*this);
}

void HelpWindowQt::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void HelpWindowQt::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  ui_.panel->setGeometry(rect());
  StackFromTop();
}

void HelpWindowQt::StackFromTop() {
  std::vector<int> heights;
  for (QWidget* control : stack_) heights.push_back(control->height());
  const std::vector<StackPlace> places = cardwedge::StackFromTop(heights, ui_.panel->width());
  for (std::size_t i = 0; i < stack_.size(); ++i) {
    stack_[i]->setGeometry(places[i].left, places[i].top, places[i].width, places[i].height);
  }
}

}  // namespace cardwedge
