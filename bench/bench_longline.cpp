// Peak memory of `prodimport check --offline` on files of one single line, against the bound
// of four times the file plus 50 MB, and against the same command on a file of the same size
// made of ordinary lines (the floor: what any file of that size costs).
//
//   bench_longline [--sizes-mb 16,64,128] [--layout CSV] [--prodimport PATH]

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>

#include "bench_process.h"
#include "server/supplierfiles.h"

using namespace pi;
using namespace pi::bench;

namespace {

bool writeFile(const QString& path, qint64 bytes, bool oneLine) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return false;
  QByteArray block;
  if (oneLine) {
    block = QByteArray(1 << 20, 'A');
  } else {
    server::BoxCsv box;
    const QByteArray line = server::fileBytes({server::lineCsv(box)});
    while (block.size() < (1 << 20)) block += line;
  }
  for (qint64 written = 0; written < bytes;) {
    const qint64 n = std::min<qint64>(block.size(), bytes - written);
    if (f.write(block.constData(), n) != n) return false;
    written += n;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], kChild) == 0) return childMain(argc - 1, argv + 1);
  QCoreApplication app(argc, argv);
  QList<int> sizes = {16, 64, 128};
  QString layout = QStringLiteral("CSV");
  QString prodimport = QDir(app.applicationDirPath()).filePath(QStringLiteral("../prodimport"));
  const QStringList args = app.arguments();
  for (int i = 1; i + 1 < args.size(); ++i) {
    if (args[i] == QLatin1String("--sizes-mb")) {
      sizes.clear();
      for (const QString& s : args[i + 1].split(QLatin1Char(','))) sizes << s.toInt();
    }
    if (args[i] == QLatin1String("--layout")) layout = args[i + 1];
    if (args[i] == QLatin1String("--prodimport")) prodimport = args[i + 1];
  }
  QTemporaryDir dir;
  qputenv("PRODIMPORT_SETTINGS", dir.filePath(QStringLiteral("prodimport.ini")).toLocal8Bit());
  std::printf("%-8s %-14s %10s %10s %10s %6s\n", "size", "file", "peak MB", "bound MB", "seconds", "exit");
  for (int mb : sizes) {
    for (bool oneLine : {true, false}) {
      const QString path = dir.filePath(QStringLiteral("f.csv"));
      if (!writeFile(path, qint64(mb) << 20, oneLine)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
      }
      const Run r = runProcess(QFileInfo(prodimport).absoluteFilePath(),
                               {QStringLiteral("--format"), QStringLiteral("csv"), QStringLiteral("check"),
                                QStringLiteral("--offline"), QStringLiteral("--layout"), layout, path},
                               dir.filePath(QStringLiteral("err.txt")));
      std::printf("%5d MB %-14s %10.1f %10d %10.2f %6d\n", mb, oneLine ? "one line" : "ordinary lines", r.peakMb,
                  4 * mb + 50, r.seconds, r.exitCode);
      std::fflush(stdout);
    }
  }
  return 0;
}
