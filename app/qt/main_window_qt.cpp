#include "main_window_qt.h"

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QShowEvent>
#include <span>

#include "glyph_icon_qt.h"
#include "help_window_qt.h"
#include "jpeg_image.h"
#include "screen_fit_qt.h"
#include "texts.h"

// The pictures are compiled into this static library; a linker drops their registration unless
// it is named. (Q_INIT_RESOURCE must stand outside any namespace.)
static void InitialisePictures() {
  Q_INIT_RESOURCE(cardwedge);
}

extern const std::uint8_t kLogoJpeg[];
extern const std::size_t kLogoJpegSize;

namespace cardwedge {
namespace {

QString Q(const std::string& utf8) {
  return QString::fromStdString(utf8);
}

QPixmap LogoPixmap() {
  const RgbImage logo = DecodeJpeg(std::span(kLogoJpeg, kLogoJpegSize));
  const QImage image(logo.pixels.data(), logo.width, logo.height, logo.width * 3,
                     QImage::Format_RGB888);
  return QPixmap::fromImage(image.copy());
}

void CentreOnScreen(QWidget& box) {
  box.adjustSize();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    box.move(area.center() - box.rect().center());
  }
}

}  // namespace

void SetUpApplication() {
  InitialisePictures();
  QApplication::setApplicationName("cardwedge");
  // "MS Sans Serif" has no Chinese; WenQuanYi Micro Hei takes its place where it is missing.
  QFont font;
  font.setFamilies({"MS Sans Serif", "WenQuanYi Micro Hei"});
  font.setPixelSize(11);
  QApplication::setFont(font);
  QIcon icon;
  icon.addFile(":/cardwedge-32.png", QSize(32, 32));
  icon.addFile(":/cardwedge-16.png", QSize(16, 16));
  QApplication::setWindowIcon(icon);
}

MainWindowQt::MainWindowQt(MainWindowLinks links, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      logic_(*this, std::move(links)) {
  ui_.setupUi(this);
  // The application title where a desktop names the task rather than the window: X11's icon name
  // (_NET_WM_ICON_NAME), which some taskbars show for the window's entry; most show the caption.
  setWindowIconText(Q(texts::kApplicationTitle));
  setFixedSize(256, 125);
  move(35, 467);
  KeepWholeOnScreen(*this);
  setPalette(QPalette(QColor(0xF0, 0xF0, 0xF0)));  // button face
  ui_.logo->setPixmap(LogoPixmap());
  ui_.exitButton->setIcon(GlyphIcon(":/glyph_exit.bmp"));
  ui_.helpButton->setIcon(GlyphIcon(":/glyph_help.bmp"));
  ui_.hideButton->setIcon(GlyphIcon(":/glyph_hide.bmp"));

  for (int entry = 1; entry <= kPortBoxEntries; ++entry)
    ui_.portBox->addItem(QString::number(entry));
  ui_.portBox->setEditText(kPortBoxDesignText);
  pollTimer_.setInterval(kPollInterval);
  connect(&pollTimer_, &QTimer::timeout, this, [this] {
    // A tick that falls due while a cycle takes in window-system events waits for the next one.
    if (inPollTick_) return;
    inPollTick_ = true;
    logic_.OnPollTick();
    inPollTick_ = false;
  });
  const std::pair<QPushButton*, void (MainWindow::*)()> clicks[] = {
      {ui_.detectButton, &MainWindow::OnDetectClicked},
      {ui_.savePortButton, &MainWindow::OnSavePortClicked},
      {ui_.startStopButton, &MainWindow::OnStartStopClicked},
      {ui_.exitButton, &MainWindow::OnExitClicked},
      {ui_.helpButton, &MainWindow::OnHelpClicked},
      {ui_.hideButton, &MainWindow::OnHideClicked},
  };
  for (const auto& [button, handler] : clicks) {
    connect(button, &QPushButton::clicked, this,
            [this, handler = handler] { logic_.Click(handler); });
  }
}

void MainWindowQt::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Only the first show sets the window up; restoring it from the taskbar shows it again.
  if (!shown_) {
    shown_ = true;
    logic_.OnFirstShow();
  }
}

void MainWindowQt::SetPollTimerEnabled(bool enabled) {
  if (!enabled) {
    pollTimer_.stop();
  } else if (!pollTimer_.isActive()) {
    pollTimer_.start();
  }
}

std::string MainWindowQt::StartStopCaption() const {
  return ui_.startStopButton->text().toStdString();
}
void MainWindowQt::SetStartStopCaption(const std::string& caption) {
  ui_.startStopButton->setText(Q(caption));
}
void MainWindowQt::SetDetectButtonEnabled(bool enabled) {
  ui_.detectButton->setEnabled(enabled);
}
void MainWindowQt::SetStatusLine(const std::string& caption) {
  ui_.statusLine->setText(Q(caption));
}
std::string MainWindowQt::PortBoxText() const {
  return ui_.portBox->currentText().toStdString();
}
void MainWindowQt::SetPortBoxText(const std::string& text) {
  ui_.portBox->setEditText(Q(text));
  ui_.portBox->lineEdit()->setCursorPosition(0);  // a long text shows its beginning
}

void MainWindowQt::ShowMessage(const std::string& text) {
  QMessageBox box(QMessageBox::NoIcon, Q(texts::kApplicationTitle), Q(text), QMessageBox::Ok, this);
  CentreOnScreen(box);
  box.exec();
}

void MainWindowQt::ShowErrorBox(const std::string& text) {
  QMessageBox box(QMessageBox::Critical, Q(texts::kApplicationTitle), Q(text), QMessageBox::Ok,
                  this);
  CentreOnScreen(box);
  box.exec();
}

// A fresh window at every opening: nothing typed, dragged or resized in an earlier one survives.
void MainWindowQt::ShowHelpWindow() {
  HelpWindowQt help;
  help.exec();
}

void MainWindowQt::MinimiseApplication() {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->isVisible()) window->showMinimized();
  }
}

void MainWindowQt::CloseMainWindow() {
  close();
}

}  // namespace cardwedge
