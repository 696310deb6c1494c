/*
 * Checks the help window's texts, layout, resizing and modal behaviour. The first three tests
 * build the window directly and reach its widgets through Controls(); the two that measure wrapped
 * text or drag a splitter show it first. The last test goes through the main window's help button,
 * with recording objects in place of the serial port, clock and desktop. There a timer plays the
 * operator, because the clicks that open the help only return once it is closed.
 */
#include "help_window_qt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include "main_window_qt.h"
#include "recording_desktop.h"
#include "recording_serial_control.h"
#include "temp_dir.h"
#include "virtual_clock.h"

namespace cardwedge {
namespace {

using testing::Bytes;
using testing::EventLog;
using testing::RecordingDesktop;
using testing::RecordingSerialControl;
using testing::TempDir;
using testing::VirtualClock;

// Empty parts are kept, so a blank line counts as an element and an empty memo gives one empty
// line.
QStringList Lines(QPlainTextEdit* memo) {
  return memo->toPlainText().split('\n');
}

TEST(HelpWindowQt, LayoutAndTexts) {
  HelpWindowQt help;
  Ui::HelpWindowForm& ui = help.Controls();
  EXPECT_EQ(help.windowTitle(), QString::fromUtf8("Velmora刷卡控制系统V2.0"));
  EXPECT_EQ(help.size(), QSize(277, 411));
  EXPECT_EQ(help.pos(), QPoint(299, 124));
  // The mask passes only when all four bits are clear; a single one of these buttons fails it.
  EXPECT_FALSE(help.windowFlags() & (Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint |
                                     Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  EXPECT_EQ(Lines(ui.instructionsMemo),
            QString::fromUtf8("自动刷卡收货控制系统说明：\n1.确保已安装刷卡器驱动；\n"
                              "2.确保刷卡器已连接到计算机；\n3.放置一张卡片；\n"
                              "4.点击\"检测刷卡器端口\"；\n5.检测成功后点击\"设置端口\"；\n"
                              "6.点击\"启动自动刷卡\"。")
                .split('\n'));
  EXPECT_EQ(
      Lines(ui.notesMemo),
      QString::fromUtf8("补充说明：\n1.端口设置后，以后不需要再设置；\n"
                        "2.刷卡器连接到新的端口后，要重新设置端口；\n"
                        "3.正常使用时，启动刷卡系统，即可直接刷卡；\n4.不使用时，请退出刷卡系统。")
          .split('\n'));
  const QStringList promotion = Lines(ui.promotionMemo);
  // Ends the test here on a wrong count, before the lines below index into the list.
  ASSERT_EQ(promotion.size(), 4);
  EXPECT_TRUE(promotion[0].startsWith('['));
  const QStringList maker = Lines(ui.makerMemo);
  ASSERT_EQ(maker.size(), 5);
  EXPECT_TRUE(maker[1].isEmpty());
  EXPECT_TRUE(maker[2].startsWith(QString::fromUtf8("网址：")));
  EXPECT_TRUE(maker[3].startsWith(QString::fromUtf8("信箱：")));
  EXPECT_TRUE(maker[4].startsWith(QString::fromUtf8("电话：")));
  EXPECT_EQ(maker[4].count(QString::fromUtf8("，")), 2);

  // The places are held to the Windows layout by the layout parity check.
  EXPECT_EQ(ui.okButton->text(), "OK");
  EXPECT_TRUE(ui.okButton->isDefault());
  EXPECT_FALSE(ui.okButton->icon().isNull());
  EXPECT_EQ(ui.promotionMemo->styleSheet().contains("#FF0000"), true);
  EXPECT_FALSE(ui.instructionsMemo->isReadOnly());
}

// Every memo shows its whole text, its wrapped lines included, with the font the package brings
// (the maker's telephone line wraps: six lines in 86 pixels).
TEST(HelpWindowQt, EveryMemoShowsItsWholeText) {
  HelpWindowQt help;
  help.show();
  Ui::HelpWindowForm& ui = help.Controls();
  for (QPlainTextEdit* memo : {ui.instructionsMemo, ui.notesMemo, ui.promotionMemo, ui.makerMemo}) {
    // cursorRect() is in viewport coordinates, so a text too long for its memo puts the end
    // cursor's bottom edge below the viewport's height.
    QTextCursor end(memo->document());
    end.movePosition(QTextCursor::End);
    EXPECT_LE(memo->cursorRect(end).bottom(), memo->viewport()->height())
        << memo->objectName().toStdString();
  }
}

TEST(HelpWindowQt, SplitterDrag_ResizesTheMemoAboveAndMovesWhatIsBelow) {
  HelpWindowQt help;
  help.show();
  Ui::HelpWindowForm& ui = help.Controls();
  QTest::mousePress(ui.notesSplitter, Qt::LeftButton, {}, QPoint(100, 1));
  // A move during a drag names no changed button but lists the left one as held. From y 1 to y 41
  // is a drag of 40 pixels, the amount added in the checks below.
  QMouseEvent move(QEvent::MouseMove, QPointF(100, 41),
                   ui.notesSplitter->mapToGlobal(QPointF(100, 41)), Qt::NoButton, Qt::LeftButton,
                   {});
  QApplication::sendEvent(ui.notesSplitter, &move);
  QTest::mouseRelease(ui.notesSplitter, Qt::LeftButton, {}, QPoint(100, 41));
  EXPECT_EQ(ui.notesMemo->height(), 87 + 40);
  EXPECT_EQ(ui.notesSplitter->y(), 206 + 40);
  EXPECT_EQ(ui.makerMemo->y(), 280 + 40);
  EXPECT_EQ(ui.instructionsMemo->geometry(), QRect(11, 11, 255, 105));
  EXPECT_EQ(ui.okButton->pos(), QPoint(93, 379));  // the OK button keeps its place

  // Resizing: memos and splitters follow the width, keep their heights; OK stays put.
  help.resize(400, 500);
  // The margin is 11 pixels on each side: 400 - 22 = 378 wide here, as 277 - 22 = 255 was before.
  EXPECT_EQ(ui.instructionsMemo->geometry(), QRect(11, 11, 400 - 22, 105));
  // The dragged height, 87 + 40, outlives the resize.
  EXPECT_EQ(ui.notesMemo->height(), 127);
  EXPECT_EQ(ui.okButton->pos(), QPoint(93, 379));
}

TEST(HelpWindowQt, HelpButton_OpensAFreshModalWindowEveryTime_OkClosesItEscapeDoesNot) {
  TempDir dir;
  EventLog log;
  VirtualClock clock{log};
  RecordingSerialControl serial{log, [](const Bytes&) { return Bytes{}; }};
  RecordingDesktop desktop;
  MainWindowQt window(MainWindowLinks{serial, clock, desktop, dir.Path()});
  window.show();

  int openings = 0;
  std::vector<QString> textsSeen;
  std::vector<QSize> sizesSeen;
  QTimer operatorAtWork;
  QObject::connect(&operatorAtWork, &QTimer::timeout, [&] {
    // Null while no help window is the active modal one; that tick then does nothing.
    auto* help = qobject_cast<HelpWindowQt*>(QApplication::activeModalWidget());
    if (help == nullptr) return;
    ++openings;
    textsSeen.push_back(help->Controls().instructionsMemo->toPlainText());
    sizesSeen.push_back(help->size());
    EXPECT_TRUE(window.PollTimer().isActive()) << "auto-swipe mode goes on while help is open";
    // Text and size are spoilt on purpose: a window reused for the second opening would show
    // "typed over" at 500 by 600.
    help->Controls().instructionsMemo->setPlainText("typed over");
    help->resize(500, 600);
    // Escape does nothing, as in the Windows program; only OK closes the window.
    QTest::keyClick(help, Qt::Key_Escape);
    EXPECT_TRUE(help->isVisible()) << "closed by Escape";
    // Ends the modal loop, which lets the main window's click() return.
    help->Controls().okButton->click();
  });
  // Must run before the first click, since nothing after that click executes until the help
  // closes.
  operatorAtWork.start(20);
  window.Controls().helpButton->click();
  window.Controls().helpButton->click();
  EXPECT_EQ(openings, 2);
  ASSERT_EQ(textsSeen.size(), 2u);
  EXPECT_EQ(textsSeen[1], textsSeen[0]);
  EXPECT_TRUE(textsSeen[0].startsWith(QString::fromUtf8("自动刷卡收货控制系统说明：")));
  EXPECT_EQ(sizesSeen[1], QSize(277, 411));
}

}  // namespace
}  // namespace cardwedge
