// prodimport: the product-import module's operations without a screen.
#include <QCoreApplication>

#include "cli/cli.h"
#include "server/debuglog.h"

int main(int argc, char** argv) {
  // stderr carries the screens' messages only.
  pi::server::routeQtDiagnostics();
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("prodimport"));
  return pi::cli::run(QCoreApplication::arguments().mid(1));
}
