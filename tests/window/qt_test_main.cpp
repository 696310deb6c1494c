#include <gtest/gtest.h>

#include <QApplication>

#include "main_window_qt.h"

// Windows under test run in this process, without a display.
int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  cardwedge::SetUpApplication();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
