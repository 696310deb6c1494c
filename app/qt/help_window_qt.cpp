#include "help_window_qt.h"

#include "glyph_icon_qt.h"

namespace cardwedge {
namespace {

constexpr int kPanelInset = 11;         // a 1-pixel bevel and a 10-pixel border
constexpr int kMinimumMemoHeight = 30;  // a splitter never squeezes a memo below this
constexpr int kMemoFontPixels = 12;

}  // namespace

HelpWindowQt::HelpWindowQt(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  ui_.setupUi(this);
  setPalette(QPalette(QColor(0xF0, 0xF0, 0xF0)));  // button face
  // The memos' lines are laid out for a 13-pixel font at 15 pixels a line (seven lines in 105
  // pixels); WenQuanYi, which stands in for the Chinese, needs 12 pixels for that line height.
  QFont memoFont = font();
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
      memo->resize(memo->width(), std::max(kMinimumMemoHeight, heightAtDragStart_ + offset));
      StackFromTop();
    });
  }
  connect(ui_.okButton, &QPushButton::clicked, this, &QDialog::accept);

  resize(277, 411);
  move(299, 124);
}

void HelpWindowQt::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  ui_.panel->setGeometry(rect());
  StackFromTop();
}

void HelpWindowQt::StackFromTop() {
  const int width = std::max(0, ui_.panel->width() - 2 * kPanelInset);
  int top = kPanelInset;
  for (QWidget* control : stack_) {
    control->setGeometry(kPanelInset, top, width, control->height());
    top += control->height();
  }
}

}  // namespace cardwedge
