// Speed of `prodimport check` against `prodimport file add` of the same file, end to end:
// each command is a fresh prodimport process on a demo database, timed from start to exit.
//
// For each layout and size (clean lines of supplier 100, new boxes) prints the seconds and
// lines per second of `check --offline`, of `check` against the database and of `file add`,
// and whether the offline check ran at least as fast as the reading that stores.
//
//   bench_check [--sizes 100000] [--layouts 206,CSV,218,251] [--prodimport PATH]
//   SQLite always; PostgreSQL too when PRODIMPORT_TEST_PG names a server.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUrl>
#include <cstdio>

#include "import/store/batch.h"
#include "base/apperror.h"
#include "server/connection.h"
#include "server/supplierfiles.h"
#include "bench_data.h"

using namespace pi;
using namespace pi::import;
using namespace pi::server;

namespace {

// Turns each command into a timed child process and lets only expected exit codes through, so a
// failed command ends the benchmark instead of leaving a misleading time. After reading the
// options, main calls measure for each backend. measure creates the demo database first, then
// writes one file per layout and size and runs the commands on it in a fixed order, with the
// output of `batch new` naming the batch that `file add` fills.
struct Run {
  int code = -1;
  double seconds = 0;
  QString out;
  QString err;
};

Run prodimport(const QString& binary, const QString& db, const QStringList& args) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // The child inherits the caller's environment; without this, a database named there would reach
  // it beside the one given by --db.
  env.remove(QStringLiteral("PRODIMPORT_DB"));
  p.setProcessEnvironment(env);
  QElapsedTimer t;
  // Started before the process, so the launch counts in the time.
  t.start();
  p.start(binary, QStringList{QStringLiteral("--db"), db} + args);
  Run r;
  // -1 waits without limit; the default of 30 seconds would fail a long reading.
  if (!p.waitForStarted() || !p.waitForFinished(-1)) throw AppError(QStringLiteral("prodimport did not run"));
  r.seconds = t.nsecsElapsed() / 1e9;
  // A crash becomes -2, which cannot pass for the 0 that the callers expect.
  r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
  r.out = QString::fromUtf8(p.readAllStandardOutput());
  r.err = QString::fromUtf8(p.readAllStandardError());
  return r;
}

// Hands the run back, so a call can be checked and kept in one expression.
Run expect(const Run& r, int code, const QString& what) {
  if (r.code != code)
    throw AppError(QStringLiteral("%1 exited %2, not %3: %4").arg(what).arg(r.code).arg(code).arg(r.err.left(500)));
  return r;
}


void measure(const QString& binary, const QString& backend, const QString& db, const QList<int>& sizes,
           const QList<int>& layouts, const QTemporaryDir& dir) {
  expect(prodimport(binary, db, {QStringLiteral("init"), QStringLiteral("--demo"), QStringLiteral("--samples"),
                                 dir.filePath(QStringLiteral("samples"))}),
         0, QStringLiteral("init"));
  // Box numbers run on across layouts and sizes: a first file of 100000 lines takes 3000000000 to
  // 3000099999, the next starts at 3000100000. No file repeats boxes that an earlier `file add`
  // stored.
  qint64 nextBox = 3000000000LL;
  for (int leiaute : layouts) {
    const QString code = layoutCode(leiaute);
    for (int n : sizes) {
      const QString path = dir.filePath(QStringLiteral("check_%1_%2.txt").arg(code).arg(n));
      if (!writeFile(path, fileBytes(bench::cleanLines(leiaute, n, nextBox))))
        throw AppError(QStringLiteral("cannot write ") + path);
      nextBox += n;
      const QStringList layout{QStringLiteral("--layout"), code};
      const Run offline = expect(
          prodimport(binary, QStringLiteral("/nonexistent"), QStringList{QStringLiteral("check")} + layout +
                                                                 QStringList{QStringLiteral("--offline"), path}),
          0, QStringLiteral("check --offline"));
      // Must come before `file add`: afterwards the database would already hold these boxes.
      const Run check = expect(prodimport(binary, db,
                                          QStringList{QStringLiteral("check")} + layout +
                                              QStringList{QStringLiteral("--supplier"), QStringLiteral("100"), path}),
                               0, QStringLiteral("check"));
      // Each file gets a batch of its own; creating it is not part of the printed times.
      const Run batch = expect(prodimport(binary, db,
                                          QStringList{QStringLiteral("batch"), QStringLiteral("new"),
                                                      QStringLiteral("--supplier"), QStringLiteral("100")} +
                                              layout),
                               0, QStringLiteral("batch new"));
      const Run add = expect(prodimport(binary, db, {QStringLiteral("file"), QStringLiteral("add"), batch.out.trimmed(), path}),
                             0, QStringLiteral("file add"));
      // With 100000 lines, 0.50 s offline and 2.00 s for the add print 200000 and 50000 lines/s,
      // ratio 0.25 and "ok"; equal times are "ok" too. "SLOWER" does not change the exit code.
      std::printf(
          "%-10s %-3s %7d lines %6.1f MB | check --offline %6.2f s %8.0f lines/s | check %6.2f s %8.0f lines/s | "
          "file add %6.2f s %8.0f lines/s | offline/add %4.2f %s\n",
          qPrintable(backend), qPrintable(code), n, QFileInfo(path).size() / (1024.0 * 1024.0), offline.seconds,
          n / offline.seconds, check.seconds, n / check.seconds, add.seconds, n / add.seconds,
          offline.seconds / add.seconds, offline.seconds <= add.seconds ? "ok" : "SLOWER");
      std::fflush(stdout);
      // Its size was read above; removing it keeps one generated file on disk at a time.
      QFile::remove(path);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QList<int> sizes = {100000};
  QList<int> layouts = {LayoutERP, LayoutCSV, Layout218, Layout251};
  QString binary = QDir(app.applicationDirPath()).filePath(QStringLiteral("../prodimport"));
  const QStringList args = app.arguments();
  // Stops before the last argument, since each option reads the one after it; an option without a
  // value is ignored.
  for (int i = 1; i + 1 < args.size(); ++i) {
    if (args[i] == QLatin1String("--sizes")) sizes = bench::intList(args[i + 1]);
    if (args[i] == QLatin1String("--prodimport")) binary = args[i + 1];
    if (args[i] == QLatin1String("--layouts")) {
      layouts.clear();
      for (const QString& code : args[i + 1].split(QLatin1Char(','))) layouts << layoutIndex(code);
    }
  }
  try {
    if (!QFileInfo(binary).isExecutable()) throw AppError(QStringLiteral("no prodimport at ") + binary);
    QTemporaryDir dir;
    measure(binary, QStringLiteral("SQLite"), dir.filePath(QStringLiteral("db")), sizes, layouts, dir);
    const QString pg = qEnvironmentVariable("PRODIMPORT_TEST_PG");
    if (!pg.isEmpty()) {
      // Destroyed on leaving this block, also when measure throws, so the database is dropped
      // before the error is printed.
      const bench::ScratchPgDatabase scratch(pg, QStringLiteral("pi_bench_check"));
      measure(binary, QStringLiteral("PostgreSQL"), scratch.location(), sizes, layouts, dir);
    }
  } catch (const std::exception& e) {
    // A failure on SQLite lands here as well and skips the PostgreSQL run.
    std::fprintf(stderr, "bench_check: %s\n", e.what());
    return 1;
  }
  return 0;
}
