// What `prodimport batch show ID --items` costs in every output format and as the item
// printout (--pdf), against the database's own command-line client printing the same rows
// in the same run: `sqlite3 -json` / `-csv` / `-column` on SQLite, `psql --csv` / aligned on
// PostgreSQL. Each command runs in a fresh process with stdout to /dev/null; the figures are
// the wall time and the peak resident memory of that process.
//
// For each backend (SQLite; PostgreSQL too when PRODIMPORT_TEST_PG names a server) and each
// size, one batch of that many boxes is read with `prodimport file add` from a clean CSV
// file, then each format is timed.
//
//   bench_output [--sizes 200000,1000000] [--reps 3] [--backend sqlite|pg] [--no-pdf]
//                [--prodimport PATH]

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstring>
#include <optional>

#include "bench_data.h"
#include "bench_process.h"
#include "import/reception/reception.h"
#include "import/store/batch.h"
#include "base/apperror.h"
#include "server/connection.h"
#include "server/supplierfiles.h"

using namespace pi;
using namespace pi::bench;

namespace {

// What one backend's run shares: main() fills it, run() drives it, and the batch and box counters
// move on from one size to the next.
struct Bench {
  QString backend;
  // On SQLite a directory holding main.db and velta_ven.db; on PostgreSQL the connection argument
  // handed to psql. The prodimport calls get it as --db.
  QString location;
  QString user;
  QString prodimport;
  QString work;
  QSqlDatabase conn;
  int reps = 3;
  qint64 nextBatch = 1000;
  // batchOf() moves this on by the size of each batch, so no box number comes back in a later one:
  // after 200000 boxes the next batch starts at 1000200000.
  qint64 nextBox = 1000000000LL;

  // Compares with the display name main() sets, not with the "pg" of --backend.
  bool pg() const { return backend == QLatin1String("PostgreSQL"); }

  void sql(const QString& text) {
    QSqlQuery q(conn);
    if (!q.exec(text)) throw AppError(text + QStringLiteral(": ") + q.lastError().text());
  }

  // A command that fails throws with its stderr text, so its time never reaches a median. A Run
  // whose result file could not be read keeps exit code -1 and throws too.
  Run timed(const QString& program, const QStringList& args) {
    Run r = runProcess(program, args, work + QStringLiteral("/stderr.txt"));
    if (r.exitCode != 0)
      throw AppError(QStringLiteral("%1 %2 exited %3: %4")
                         .arg(program, args.join(QLatin1Char(' ')))
                         .arg(r.exitCode)
                         .arg(QString::fromUtf8(r.errors)));
    return r;
  }
  // Company 1 is the one batchOf() writes on the batch and run() links to the user, so the three
  // have to change together.
  Run cli(const QStringList& args) {
    return timed(prodimport, QStringList{QStringLiteral("--db"), location, QStringLiteral("--user"), user,
                                         QStringLiteral("--company"), QStringLiteral("1")} +
                                 args);
  }

  // A batch of `n` boxes, read by `file add` from a clean CSV file.
  qint64 batchOf(int n) {
    const qint64 id = nextBatch++;
    // The batch row has to exist before `file add`, which is given its id. Supplier 100 is the one
    // whose product codes cleanLines() uses.
    sql(QStringLiteral("INSERT INTO velta_ven.importacao_produto (id_importacao_produto, codigo_empresa, "
                       "codigo_fornecedor, status, layout) VALUES (%1, 1, 100, 'P', 'CSV')")
            .arg(id));
    const QString path = work + QStringLiteral("/boxes.csv");
    if (!server::writeFile(path, server::fileBytes(cleanLines(import::LayoutCSV, n, nextBox))))
      throw AppError(QStringLiteral("cannot write ") + path);
    nextBox += n;
    cli({QStringLiteral("file"), QStringLiteral("add"), QString::number(id), path});
    QFile::remove(path);
    if (pg()) settleBoxes(conn);
    return id;
  }

  // The items query of `batch show --items`, for the database's own client.
  QString itemsSql(qint64 batch) const {
    // The clients get the query as plain text with nothing bound, so the batch id is written into
    // it; simplified() then folds it to one line.
    QString sql = import::itensImportadosSql();
    sql.replace(QStringLiteral(":ID_IMPORTACAO_PRODUTO"), QString::number(batch));
    return sql.simplified();
  }

  // The database's own client printing those rows in `mode`.
  Run client(const QString& mode, qint64 batch) {
    if (pg()) {
      QStringList args{QStringLiteral("--no-psqlrc"), QStringLiteral("-X"), QStringLiteral("-q")};
      // The empty mode stands for psql's default aligned output. It is left out because psql would
      // take an empty argument as a positional name.
      if (!mode.isEmpty()) args << mode;
      // The full path is needed because runProcess() starts programs with execv, which does not
      // search PATH.
      return timed(QStringLiteral("/usr/bin/psql"), args << QStringLiteral("-c") << itemsSql(batch) << location);
    }
    const QDir db(location);
    // main.db is opened and velta_ven.db attached under its schema name before the query runs, so
    // names qualified with velta_ven resolve.
    return timed(QStringLiteral("/usr/bin/sqlite3"),
                 {mode, QStringLiteral("-cmd"),
                  QStringLiteral("ATTACH '%1' AS velta_ven").arg(db.filePath(QStringLiteral("velta_ven.db"))),
                  db.filePath(QStringLiteral("main.db")), itemsSql(batch)});
  }
};

// One entry per repetition in both vectors. They must not be empty when printed, since median()
// indexes into them.
struct Row {
  const char* what;
  std::vector<double> seconds, peak;
};

// A `floor` of 0 leaves the ratio out. Otherwise it is the client's median time: 3.0 s against a
// floor of 1.5 s prints 2.00 x.
void print(const Bench& b, int n, const char* what, const Row& r, double floor) {
  const double s = median(r.seconds);
  std::printf("%-10s %8d boxes | %-26s | %7.2f s | peak %7.1f MB", qPrintable(b.backend), n, what, s, median(r.peak));
  if (floor > 0) std::printf(" | %5.2f x", s / floor);
  std::printf("\n");
  std::fflush(stdout);
}

// Needs b.conn open on a database that `init` has already set up.
void run(Bench& b, const QList<int>& sizes, bool pdf) {
  for (const char* s : kCatalogue) b.sql(QString::fromUtf8(s));
  // On PostgreSQL the name comes from the open connection, on SQLite from the one passed as
  // --user.
  b.sql(QStringLiteral("INSERT INTO velta.usuario_empresa (usuario, codigo_empresa) VALUES ('%1', 1)")
            .arg(b.pg() ? b.conn.userName() : b.user));
  for (int n : sizes) {
    const qint64 batch = b.batchOf(n);
    const QString id = QString::number(batch);
    // The client's modes, the floors each format is held against.
    const struct {
      const char* format;
      const char* sqliteMode;
      // On PostgreSQL the json format is held against CSV output too, so its ratio there compares
      // two different formats.
      const char* psqlMode;
    } formats[] = {{"json", "-json", "--csv"}, {"csv", "-csv", "--csv"}, {"text", "-column", ""}};
    for (const auto& f : formats) {
      Row cli{f.format, {}, {}}, floor{f.format, {}, {}};
      // From a million boxes up one repetition is run, whatever --reps says; 200000 boxes keep the
      // default 3.
      const int reps = n >= 1000000 ? 1 : b.reps;
      for (int rep = 0; rep < reps; ++rep) {
        // Client and prodimport take turns within a repetition, so a change in the machine's load
        // falls on both rather than on one side of the ratio.
        const Run c = b.client(QLatin1String(b.pg() ? f.psqlMode : f.sqliteMode), batch);
        floor.seconds.push_back(c.seconds);
        floor.peak.push_back(c.peakMb);
        const Run r = b.cli({QStringLiteral("--format"), QLatin1String(f.format), QStringLiteral("batch"),
                             QStringLiteral("show"), id, QStringLiteral("--items")});
        cli.seconds.push_back(r.seconds);
        cli.peak.push_back(r.peakMb);
      }
      const QString client = b.pg() ? QStringLiteral("psql %1").arg(QLatin1String(*f.psqlMode ? f.psqlMode : "(aligned)"))
                                    : QStringLiteral("sqlite3 %1").arg(QLatin1String(f.sqliteMode));
      print(b, n, qPrintable(client), floor, 0);
      print(b, n, qPrintable(QStringLiteral("prodimport --format %1").arg(QLatin1String(f.format))), cli,
            median(floor.seconds));
    }
    if (!pdf) continue;
    Row printout{"pdf", {}, {}};
    const int reps = n >= 1000000 ? 1 : b.reps;
    for (int rep = 0; rep < reps; ++rep) {
      const Run r = b.cli({QStringLiteral("batch"), QStringLiteral("show"), id, QStringLiteral("--items"),
                           QStringLiteral("--pdf"), b.work + QStringLiteral("/itens.pdf")});
      printout.seconds.push_back(r.seconds);
      printout.peak.push_back(r.peakMb);
    }
    print(b, n, "prodimport --pdf", printout, 0);
    // Scaled to compare sizes: a median of 12 s for 200000 boxes prints 6.00 s.
    std::printf("%-10s %8d boxes | --pdf: %.2f s per 100,000 boxes\n", qPrintable(b.backend), n,
                median(printout.seconds) * 100000.0 / n);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Has to come before anything else: runProcess() starts this same binary again as the
  // go-between, which must not run the benchmark itself.
  if (argc > 1 && std::strcmp(argv[1], kChild) == 0) return childMain(argc - 1, argv + 1);
  QCoreApplication app(argc, argv);
  QList<int> sizes = {200000, 1000000};
  QString backend;
  int reps = 3;
  bool pdf = true;
  QString prodimport = QDir(app.applicationDirPath()).filePath(QStringLiteral("../prodimport"));
  const QStringList args = app.arguments();
  for (int i = 1; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--no-pdf")) pdf = false;
    // The options below take a value, so one standing last is ignored; --no-pdf is tested before
    // this and works in any position.
    if (i + 1 >= args.size()) continue;
    if (args[i] == QLatin1String("--sizes")) sizes = intList(args[i + 1]);
    if (args[i] == QLatin1String("--backend")) backend = args[i + 1];
    // Text that is not a number gives 0 and is raised to 1, which keeps the medians from running
    // on no figures.
    if (args[i] == QLatin1String("--reps")) reps = std::max(1, args[i + 1].toInt());
    if (args[i] == QLatin1String("--prodimport")) prodimport = args[i + 1];
  }
  const QString pg = qEnvironmentVariable("PRODIMPORT_TEST_PG");
  QStringList backends;
  if (backend.isEmpty() || backend == QLatin1String("sqlite")) backends << QStringLiteral("sqlite");
  // Without --backend PostgreSQL is skipped when no server is named; asking for it by name still
  // adds it, and the check in the loop then reports the unset variable.
  if ((backend.isEmpty() && !pg.isEmpty()) || backend == QLatin1String("pg")) backends << QStringLiteral("pg");
  try {
    if (!QFileInfo(prodimport).isExecutable()) throw AppError(QStringLiteral("no prodimport at ") + prodimport);
    for (const QString& which : backends) {
      QTemporaryDir dir;
      // The child processes inherit this, so each backend runs with a settings file in its own
      // temporary directory instead of the user's.
      qputenv("PRODIMPORT_SETTINGS", dir.filePath(QStringLiteral("prodimport.ini")).toLocal8Bit());
      Bench b;
      b.reps = reps;
      b.prodimport = QFileInfo(prodimport).absoluteFilePath();
      b.work = dir.path();
      // Declared outside the branch so that the scratch database object lives through the whole
      // iteration.
      std::optional<ScratchPgDatabase> scratch;
      if (which == QLatin1String("sqlite")) {
        b.backend = QStringLiteral("SQLite");
        b.location = dir.filePath(QStringLiteral("db"));
        b.user = QStringLiteral("BENCH");
      } else {
        if (pg.isEmpty()) throw AppError(QStringLiteral("PRODIMPORT_TEST_PG is not set"));
        b.backend = QStringLiteral("PostgreSQL");
        scratch.emplace(pg, QStringLiteral("pi_bench_output"));
        b.location = scratch->location();
        b.user = scratch->user();
      }
      // `init` runs before the benchmark opens its own connection to the same location, and the
      // statements in run() rely on it.
      b.cli({QStringLiteral("init")});
      server::ConnectionOptions o;
      o.location = b.location;
      o.user = b.user;
      o.connectionName = QStringLiteral("bench-output");
      b.conn = server::openErpDatabase(o);
      run(b, sizes, pdf);
      // The handle is let go before the connection is closed by name, as Qt wants no QSqlDatabase
      // copy left when a connection is removed.
      b.conn = QSqlDatabase();
      server::closeErpDatabase(o.connectionName);
    }
  } catch (const std::exception& e) {
    // The first failure ends the whole benchmark, including any backend still to come; figures
    // already printed stay, as print() flushes each line.
    std::fprintf(stderr, "bench_output: %s\n", e.what());
    return 1;
  }
  return 0;
}
