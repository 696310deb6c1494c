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

constexpr int kTimer1Interval = 500;  // ms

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

QtMainWindow::QtMainWindow(MainWindowLinks links, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      logic_(*this, std::move(links)) {
  ui_.setupUi(this);
  setFixedSize(256, 125);
  move(35, 467);
  setPalette(QPalette(QColor(0xF0, 0xF0, 0xF0)));  // button face
  ui_.Image1->setPixmap(LogoPixmap());
  ui_.BitBtn1->setIcon(GlyphIcon(":/glyph_exit.bmp"));
  ui_.BitBtn2->setIcon(GlyphIcon(":/glyph_help.bmp"));
  ui_.BitBtn3->setIcon(GlyphIcon(":/glyph_hide.bmp"));

  timer1_.setInterval(kTimer1Interval);
  connect(&timer1_, &QTimer::timeout, this, [this] { logic_.Timer1Timer(); });
  const std::pair<QPushButton*, void (MainWindow::*)()> clicks[] = {
      {ui_.Button1, &MainWindow::Button1Click}, {ui_.Button2, &MainWindow::Button2Click},
      {ui_.Button3, &MainWindow::Button3Click}, {ui_.BitBtn1, &MainWindow::BitBtn1Click},
      {ui_.BitBtn2, &MainWindow::BitBtn2Click}, {ui_.BitBtn3, &MainWindow::BitBtn3Click},
  };
  for (const auto& [button, handler] : clicks) {
    connect(button, &QPushButton::clicked, this,
            [this, handler = handler] { logic_.Click(handler); });
  }
}

void QtMainWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Only the first show sets the window up; restoring it from the taskbar shows it again.
  if (!shown_) {
    shown_ = true;
    logic_.FormShow();
  }
}

void QtMainWindow::SetTimer1Enabled(bool enabled) {
  if (!enabled) {
    timer1_.stop();
  } else if (!timer1_.isActive()) {
    timer1_.start();
  }
}

std::string QtMainWindow::Button3Caption() const {
  return ui_.Button3->text().toStdString();
}
void QtMainWindow::SetButton3Caption(const std::string& caption) {
  ui_.Button3->setText(Q(caption));
}
void QtMainWindow::SetButton1Enabled(bool enabled) {
  ui_.Button1->setEnabled(enabled);
}
void QtMainWindow::SetLabel1Caption(const std::string& caption) {
  ui_.Label1->setText(Q(caption));
}
std::string QtMainWindow::ComboBox1Text() const {
  return ui_.ComboBox1->currentText().toStdString();
}
void QtMainWindow::SetComboBox1Text(const std::string& text) {
  ui_.ComboBox1->setEditText(Q(text));
  ui_.ComboBox1->lineEdit()->setCursorPosition(0);  // a long text shows its beginning
}

void QtMainWindow::ShowMessage(const std::string& text) {
  QMessageBox box(QMessageBox::NoIcon, Q(texts::kApplicationTitle), Q(text), QMessageBox::Ok, this);
  CentreOnScreen(box);
  box.exec();
}

void QtMainWindow::ShowErrorBox(const std::string& text) {
  QMessageBox box(QMessageBox::Critical, Q(texts::kApplicationTitle), Q(text), QMessageBox::Ok,
                  this);
  CentreOnScreen(box);
  box.exec();
}

// A fresh window at every opening: nothing typed, dragged or resized in an earlier one survives.
void QtMainWindow::ShowHelpWindow() {
  HelpWindowQt help;
  help.exec();
}

void QtMainWindow::MinimiseApplication() {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->isVisible()) window->showMinimized();
  }
}

void QtMainWindow::CloseMainWindow() {
  close();
}

}  // namespace cardwedge
