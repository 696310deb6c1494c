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
  stack_ = {ui_.Memo1, ui_.Splitter1, ui_.Memo2, ui_.Splitter2,
            ui_.Memo3, ui_.Splitter3, ui_.Memo4};
  for (QPlainTextEdit* memo : {ui_.Memo1, ui_.Memo2, ui_.Memo3, ui_.Memo4}) {
    memo->setFont(memoFont);
    memo->document()->setDocumentMargin(1);
  }
  ui_.BitBtn1->setIcon(GlyphIcon(":/glyph_ok.bmp"));

  // Each splitter resizes the memo just above it.
  const std::pair<HelpSplitter*, QWidget*> splitters[] = {
      {ui_.Splitter1, ui_.Memo1}, {ui_.Splitter2, ui_.Memo2}, {ui_.Splitter3, ui_.Memo3}};
  for (const auto& [splitter, memo] : splitters) {
    connect(splitter, &HelpSplitter::DragStarted, this,
            [this, memo = memo] { heightAtDragStart_ = memo->height(); });
    connect(splitter, &HelpSplitter::Dragged, this, [this, memo = memo](int offset) {
      memo->resize(memo->width(), std::max(kMinimumMemoHeight, heightAtDragStart_ + offset));
      StackFromTop();
    });
  }
  connect(ui_.BitBtn1, &QPushButton::clicked, this, &QDialog::accept);

  resize(277, 411);
  move(299, 124);
}

void HelpWindowQt::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  ui_.pnl1->setGeometry(rect());
  StackFromTop();
}

void HelpWindowQt::StackFromTop() {
  const int width = std::max(0, ui_.pnl1->width() - 2 * kPanelInset);
  int top = kPanelInset;
  for (QWidget* control : stack_) {
    control->setGeometry(kPanelInset, top, width, control->height());
    top += control->height();
  }
}

}  // namespace cardwedge
