// prodimport: the product-import module's operations without a screen.
#include <QGuiApplication>

#include "cli/cli.h"
#include "server/debuglog.h"

int main(int argc, char** argv) {
  // stderr carries the screens' messages only.
  pi::server::routeQtDiagnostics();
  // Reports need fonts, and fonts a GUI application; no display is needed for them.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("prodimport"));
  return pi::cli::run(QCoreApplication::arguments().mid(1));
}
