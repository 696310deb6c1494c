// A Qt line edit that prints each line it receives (ended by Enter) to standard output.
#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QLineEdit edit;
  edit.setWindowTitle("receiver qt");
  edit.resize(400, 30);
  edit.move(400, 100);
  QObject::connect(&edit, &QLineEdit::returnPressed, [&edit] {
    std::printf("%s\n", edit.text().toUtf8().constData());
    std::fflush(stdout);
    edit.clear();
  });
  edit.show();
  QTimer::singleShot(200, [] {
    std::printf("ready\n");
    std::fflush(stdout);
  });
  return QApplication::exec();
}
