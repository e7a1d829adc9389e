// prodimport: the product-import module's operations without a screen.
#include <QCoreApplication>
#include <QGuiApplication>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "cli/cli.h"
#include "server/debuglog.h"

namespace {
// A standard stream the caller closed keeps its number taken by /dev/null opened the other
// way round: writing or reading it fails (EBADF) as a closed one does, and no file opened
// later (a database's) can take the number and receive the output.
void holdClosedStandardStreams() {
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int held = ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
    if (held >= 0 && held != fd) {
      ::dup2(held, fd);
      ::close(held);
    }
  }
}
}  // namespace

int main(int argc, char** argv) {
  holdClosedStandardStreams();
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
