// Latency of `prodimport batch list` on the embedded database while another prodimport
// stores a large file, against the same command with no writer, each in a fresh process.
//
//   bench_readers [--lines 100000] [--prodimport PATH]
//
// Prints, for the idle database and during the storing, the number of lists run, how many
// failed, and their median and worst latency; then the storing's own time.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "server/supplierfiles.h"

namespace {

// The defaults describe a process that never finished: code stays -1 and ms 0 when it could not
// start or outran the limit, while a crash gives -2. Latencies counts any code but 0 as a failure.
struct Run {
  int code = -1;
  qint64 ms = 0;
  QString err;
};

class Prodimport {
 public:
  Prodimport(QString binary, QString db) : binary_(std::move(binary)), db_(std::move(db)) {
    env_ = QProcessEnvironment::systemEnvironment();
    // The settings file lands beside the database folder: for a db of <temp>/data this is
    // <temp>/data/../settings.ini, so it goes away with the temporary folder and the user's own
    // settings stay out of the run.
    env_.insert(QStringLiteral("PRODIMPORT_SETTINGS"), QDir(db_).filePath(QStringLiteral("../settings.ini")));
    env_.remove(QStringLiteral("PRODIMPORT_DB"));
  }

  QStringList args(const QStringList& command) const { return QStringList{QStringLiteral("--db"), db_} + command; }

  Run run(const QStringList& command) const {
    QProcess p;
    p.setProcessEnvironment(env_);
    QElapsedTimer t;
    // Started before the process, so the latency includes creating it and loading the program, not
    // just the query.
    t.start();
    p.start(binary_, args(command));
    Run r;
    // False also when the program could not be started. After five minutes the process is killed
    // and waited for, because p must not be destroyed while its process still runs.
    if (!p.waitForFinished(300000)) {
      p.kill();
      p.waitForFinished();
      return r;
    }
    r.ms = t.elapsed();
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.err = QString::fromUtf8(p.readAllStandardError());
    r.err += QString::fromUtf8(p.readAllStandardOutput()).left(200);
    return r;
  }

  // Returns without waiting; the caller owns p and must keep it alive until the process ends.
  void start(QProcess& p, const QStringList& command) const {
    p.setProcessEnvironment(env_);
    p.start(binary_, args(command));
  }

 private:
  QString binary_;
  QString db_;
  QProcessEnvironment env_;
};

struct Latencies {
  std::vector<qint64> ms;
  int failed = 0;
  QString firstFailure;

  void add(const Run& r) {
    // A failed run adds no time, so a quick failure cannot pull the median down; only the first
    // failure's text is kept.
    if (r.code != 0) {
      ++failed;
      if (firstFailure.isEmpty()) firstFailure = r.err.trimmed().left(160);
      return;
    }
    ms.push_back(r.ms);
  }
  void print(const char* label) {
    std::sort(ms.begin(), ms.end());
    // With five times this is index 2, the third; with four it is also index 2, the upper of the
    // middle two.
    const qint64 median = ms.empty() ? 0 : ms[ms.size() / 2];
    const qint64 worst = ms.empty() ? 0 : ms.back();
    std::printf("%-28s lists %3zu  failed %2d  median %5lld ms  worst %5lld ms\n", label, ms.size() + failed, failed,
                static_cast<long long>(median), static_cast<long long>(worst));
    if (!firstFailure.isEmpty()) std::printf("  first failure: %s\n", qPrintable(firstFailure));
  }
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int lines = 100000;
  QString binary = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../prodimport"));
  const QStringList a = app.arguments();
  // The bound guarantees a value after the option, so an option given last without one is ignored.
  for (int i = 1; i + 1 < a.size(); ++i) {
    if (a[i] == QLatin1String("--lines")) lines = a[i + 1].toInt();
    if (a[i] == QLatin1String("--prodimport")) binary = a[i + 1];
  }

  QTemporaryDir dir;
  const QString db = dir.filePath(QStringLiteral("data"));
  const Prodimport prodimport(binary, db);
  if (prodimport.run({QStringLiteral("init"), QStringLiteral("--demo")}).code != 0) {
    std::fprintf(stderr, "init failed (is %s built?)\n", qPrintable(binary));
    return 1;
  }
  QProcess create;
  prodimport.start(create, {QStringLiteral("batch"), QStringLiteral("new"), QStringLiteral("--supplier"),
                            QStringLiteral("100"), QStringLiteral("--layout"), QStringLiteral("CSV")});
  create.waitForFinished();
  const QString batch = QString::fromUtf8(create.readAllStandardOutput()).trimmed();

  QStringList csv;
  csv.reserve(lines);
  for (int i = 0; i < lines; ++i) {
    pi::server::BoxCsv b;
    // Each line gets its own box number: 7800000001, 7800000002 and so on.
    b.caixa = QString::number(7800000001LL + i);
    csv << pi::server::lineCsv(b);
  }
  const QString path = dir.filePath(QStringLiteral("grande.csv"));
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(pi::server::fileBytes(csv)) < 0) return 1;
  f.close();

  const QStringList list{QStringLiteral("batch"), QStringLiteral("list")};
  Latencies idle;
  for (int i = 0; i < 5; ++i) idle.add(prodimport.run(list));

  Latencies during;
  QProcess store;
  QElapsedTimer storing;
  storing.start();
  prodimport.start(store, {QStringLiteral("file"), QStringLiteral("add"), batch, path});
  store.waitForStarted();
  // No event loop runs here, so the wait of up to 50 ms is also what lets QProcess notice that the
  // storing ended; without it state() could stay at Running.
  while (store.state() != QProcess::NotRunning) {
    during.add(prodimport.run(list));
    store.waitForFinished(50);
  }
  store.waitForFinished(-1);
  const qint64 storeMs = storing.elapsed();

  std::printf("batch list on SQLite while a %d-line file is stored (each list a fresh process)\n", lines);
  idle.print("no writer");
  during.print("during the storing");
  std::printf("%-28s %lld ms, exit %d\n", "storing the file", static_cast<long long>(storeMs), store.exitCode());
  // Success needs the storing to exit with 0 and no list to fail during it; failures of the idle
  // lists are only printed.
  return store.exitCode() == 0 && during.failed == 0 ? 0 : 1;
}
