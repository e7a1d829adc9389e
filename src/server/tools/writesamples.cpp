// Writes the sample supplier files into a folder, for the build to install them.
#include <QCoreApplication>
#include <cstdio>

#include "server/connection.h"
#include "server/schema.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  try {
    pi::server::writeSampleFiles(QString::fromLocal8Bit(argv[1]));
  } catch (const pi::server::ConnectionError& e) {
    std::fprintf(stderr, "%s\n", qPrintable(e.fullText()));
    return 1;
  }
  return 0;
}
