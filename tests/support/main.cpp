#include <gtest/gtest.h>

#include <QLocale>
#ifdef PI_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
// Core tests draw reports (fonts need a GUI application) but never a widget.
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#endif

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TestApplication app(argc, argv);
  QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
