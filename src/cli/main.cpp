// prodimport: the product-import module's operations without a screen.
#include <QCoreApplication>
#include <QGuiApplication>
#include <memory>

#include "cli/cli.h"
#include "server/debuglog.h"

int main(int argc, char** argv) {
  // stderr carries the screens' messages only.
  pi::server::routeQtDiagnostics();
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  pi::cli::chooseLanguage(arguments);
  // Only a command that draws a report needs fonts, and fonts a GUI application; it never
  // needs a display. Every other command runs on a plain core application.
  std::unique_ptr<QCoreApplication> app;
  if (pi::cli::drawsReports(arguments)) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    app = std::make_unique<QGuiApplication>(argc, argv);
  } else {
    app = std::make_unique<QCoreApplication>(argc, argv);
  }
  QCoreApplication::setApplicationName(QStringLiteral("prodimport"));
  return pi::cli::run(QCoreApplication::arguments().mid(1));
}
