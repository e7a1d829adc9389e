// Reading speed of supplier files against a plain bulk insert of the same item rows.
//
// For each backend (SQLite; PostgreSQL too when PRODIMPORT_TEST_PG names a server), each
// layout and 1,000, 10,000 and 100,000 clean lines (products cross-referenced, boxes new),
// prints the lines per second of the whole reading, the ratio of its time to one
// transaction of prepared inserts of the same item rows into the same database, and the
// reading's peak resident memory against the budget of 4 x file size + 50 MB.
//
//   bench_ingest [--sizes 1000,10000,100000] [--layouts ERP,CSV,218,251] [--backend sqlite|pg]
//                [--all-bad-mb 25]
//   BENCH_PHASES=1 also prints the time of each pass. --all-bad-mb 0 leaves out the files
//   whose every line is wrong (runAllBad below).

#include <malloc.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUrl>
#include <cstdio>

#include "import/ingest/ingest.h"
#include "import/reception/reception_batch.h"
#include "platform/dataset/database.h"
#include "platform/dataset/sql.h"
#include "server/connection.h"
#include "server/schema.h"
#include "server/supplierfiles.h"
#include "bench_data.h"

using namespace pi;
using namespace pi::import;
using namespace pi::server;

namespace {

using bench::cleanLines;

// Time spent under each caption of the reading.
class PhaseTimer : public Progress {
 public:
  void setCaption(const QString& caption) override {
    if (!current_.isEmpty())
      phases_ << QStringLiteral("%1 %2 s").arg(current_.left(24)).arg(t_.nsecsElapsed() / 1e9, 0, 'f', 2);
    current_ = caption;
    t_.restart();
  }
  void setMaximum(int) override {}
  void setValue(int) override {}
  QString phases() const { return phases_.join(QStringLiteral(" | ")); }

 private:
  QElapsedTimer t_;
  QString current_;
  QStringList phases_;
};

// Peak resident memory since the last reset, in MB; the reset needs Linux's clear_refs.
// Freed memory goes back to the system first, so that an earlier run's heap does not count.
void resetPeak() {
  malloc_trim(0);
  QFile f(QStringLiteral("/proc/self/clear_refs"));
  if (f.open(QIODevice::WriteOnly)) f.write("5");
}
void run(QSqlDatabase& conn, const QString& backend, const QList<int>& sizes, const QList<int>& layouts,
         QTemporaryDir& dir) {
  for (const char* sql : bench::kCatalogue) {
    QSqlQuery q(conn);
    if (!q.exec(QString::fromUtf8(sql))) throw AppError(q.lastError().text());
  }
  QSqlQuery(conn).exec(QStringLiteral("INSERT INTO velta_ven.importacao_produto (id_importacao_produto, "
                                      "codigo_empresa, codigo_fornecedor, status) VALUES (1, 1, 100, 'P')"));
  Database db(QStringLiteral("Data_Base"));
  db.adopt(conn);
  StoredBatch batch(db, 1);
  qint64 nextBox = 1000000000LL;
  qint64 nextBulkId = 5000000000LL;

  for (int leiaute : layouts) {
    for (int n : sizes) {
      const QString path = dir.filePath(QStringLiteral("bench_%1_%2.txt").arg(layoutCode(leiaute)).arg(n));
      {
        const QStringList lines = bench::cleanLines(leiaute, n, nextBox);
        if (!writeFile(path, fileBytes(lines))) throw AppError(QStringLiteral("cannot write ") + path);
      }
      nextBox += n;
      const double fileMb = QFileInfo(path).size() / (1024.0 * 1024.0);

      // The reading, from the file on disk to the commit.
      InconsistencyList lista;
      PhaseTimer phases;
      FileIngestion ingestion(db, batch, lista, {}, &phases);
      resetPeak();
      QElapsedTimer t;
      t.start();
      const IngestOutcome out = ingestion.ImportaArquivo(path, leiaute);
      const double readS = t.nsecsElapsed() / 1e9;
      const double peak = bench::peakMb();
      if (!out.stored()) throw AppError(QStringLiteral("reading failed: ") + out.message);

      // The same item rows, built outside the timing, inserted in one transaction.
      const auto reader = readerFor(leiaute);
      const SupplierFile file = readSupplierFile(path);
      const Conversor conversor;
      std::vector<ItemRow> rows(static_cast<size_t>(file.count()));
      std::vector<QString> codigos(rows.size());
      for (qsizetype i = 0; i < file.count(); ++i) {
        reader->valores(file.linha(i), int(i + 1), conversor, rows[size_t(i)]);
        codigos[size_t(i)] = reader->codigoProduto(file.linha(i));
      }
      QStringList names = {QStringLiteral("ID_IMPORTACAO_PRODUTO_ITEM"),
                           QStringLiteral("ID_IMPORTACAO_PRODUTO_ARQUIVO"), QStringLiteral("CODIGO_PRODUTO_ARQUIVO"),
                           QStringLiteral("SEQUENCIAL_PRODUTO")};
      for (Coluna c : reader->colunas()) names << nomeColuna(c);
      QStringList params;
      for (const QString& name : names) params << QLatin1Char(':') + name;
      t.restart();
      db.startTransaction();
      Sql insert(db, QStringLiteral("INSERT INTO VELTA_VEN.IMPORTACAO_PRODUTO_ITEM (%1) VALUES (%2)")
                         .arg(names.join(QStringLiteral(", ")), params.join(QStringLiteral(", "))));
      for (size_t i = 0; i < rows.size(); ++i) {
        insert.bind(params[0], nextBulkId++).bind(params[1], out.idArquivo).bind(params[2], codigos[i]);
        insert.bind(params[3], qint64(i % 3 + 1));
        for (size_t c = 0; c < reader->colunas().size(); ++c)
          insert.bind(params[qsizetype(c) + 4], rows[i][reader->colunas()[c]]);
        insert.exec();
      }
      db.commit();
      const double bulkS = t.nsecsElapsed() / 1e9;

      std::printf(
          "%-10s %-3s %7d lines %7.1f MB | reading %7.2f s %8.0f lines/s | bulk insert %6.2f s | ratio %5.2f | peak "
          "RSS %6.1f MB (budget %6.1f MB)\n",
          qPrintable(backend), qPrintable(layoutCode(leiaute)), n, fileMb, readS, n / readS, bulkS, readS / bulkS, peak,
          4 * fileMb + 50);
      std::fflush(stdout);
      if (qEnvironmentVariableIsSet("BENCH_PHASES")) std::printf("    %s\n", qPrintable(phases.phases()));
      QFile::remove(path);
    }
  }
}

// ---- A file whose every line is wrong ------------------------------------------------------
//
// The cost of a bad file: for each layout, a file of about `megabytes` MB where every line
// fails the structure check, and one where every line is well formed but names no box and an
// unknown product. Prints the reading's time, the rows the list kept and the peak resident
// memory against the same budget (4 x file size + 50 MB).

QString allBadLine(int leiaute, bool structure, int i) {
  if (structure) return QStringLiteral("LINHA DANIFICADA %1 ").arg(i, 8, 10, QLatin1Char('0')).leftJustified(100, QLatin1Char('X'));
  const QString produto = QStringLiteral("9%1").arg(i % 100000, 5, 10, QLatin1Char('0'));
  switch (leiaute) {
    case LayoutERP: {
      ErpBox b;
      b.caixa.clear();
      b.produto = produto;
      return erpLine(b);
    }
    case Layout218: {
      Box218 b;
      b.caixa.clear();
      b.produto = produto;
      return line218(b);
    }
    case Layout251: {
      Box251 b;
      b.caixa.clear();
      b.produto = produto;
      return line251(b);
    }
    default: {
      BoxCsv b;
      b.caixa.clear();
      b.produto = produto;
      return lineCsv(b);
    }
  }
}

void runAllBad(QSqlDatabase& conn, const QString& backend, const QList<int>& layouts, QTemporaryDir& dir, int megabytes) {
  Database db(QStringLiteral("Data_Base"));
  db.adopt(conn);
  StoredBatch batch(db, 1);
  for (int leiaute : layouts) {
    for (const bool structure : {true, false}) {
      const QString path = dir.filePath(QStringLiteral("bench_bad_%1.txt").arg(layoutCode(leiaute)));
      {
        QStringList lines;
        qint64 size = 0;
        for (int i = 0; size < qint64(megabytes) * 1024 * 1024; ++i) {
          lines << allBadLine(leiaute, structure, i);
          size += lines.last().size() + 2;
        }
        if (!writeFile(path, fileBytes(lines))) throw AppError(QStringLiteral("cannot write ") + path);
      }
      const double fileMb = QFileInfo(path).size() / (1024.0 * 1024.0);
      InconsistencyList lista;
      FileIngestion ingestion(db, batch, lista, {}, nullptr);
      resetPeak();
      QElapsedTimer t;
      t.start();
      const IngestOutcome out = ingestion.ImportaArquivo(path, leiaute);
      const double readS = t.nsecsElapsed() / 1e9;
      const double peak = bench::peakMb();
      if (out.stored()) throw AppError(QStringLiteral("an all-bad file was stored"));
      std::printf("%-10s %-3s all-bad %-9s %7.1f MB %8lld lines | reading %6.2f s | %5lld rows listed | peak RSS %6.1f MB "
                  "(budget %6.1f MB)%s\n",
                  qPrintable(backend), qPrintable(layoutCode(leiaute)), structure ? "structure" : "content", fileMb,
                  static_cast<long long>(out.linhas), readS, static_cast<long long>(lista.size()), peak, 4 * fileMb + 50,
                  peak <= 4 * fileMb + 50 ? "" : "  OVER BUDGET");
      std::fflush(stdout);
      QFile::remove(path);
    }
  }
}

}  // namespace

// One backend in this process; without --backend each backend runs in a child process of
// its own, so that one backend's memory does not count in the other's peak.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QList<int> sizes = {1000, 10000, 100000};
  QList<int> layouts = {LayoutERP, LayoutCSV, Layout218, Layout251};
  QString backend;
  int allBadMb = 25;
  const QStringList args = app.arguments();
  for (int i = 1; i + 1 < args.size(); ++i) {
    if (args[i] == QLatin1String("--sizes")) sizes = bench::intList(args[i + 1]);
    if (args[i] == QLatin1String("--all-bad-mb")) allBadMb = args[i + 1].toInt();
    if (args[i] == QLatin1String("--backend")) backend = args[i + 1];
    if (args[i] == QLatin1String("--layouts")) {
      layouts.clear();
      for (const QString& code : args[i + 1].split(QLatin1Char(',')))
        layouts << (code == QLatin1String("ERP") ? int(LayoutERP) : layoutIndex(code));
    }
  }
  const QString pg = qEnvironmentVariable("PRODIMPORT_TEST_PG");
  if (backend.isEmpty()) {
    int rc = 0;
    for (const char* b : {"sqlite", "pg"}) {
      if (QLatin1String(b) == QLatin1String("pg") && pg.isEmpty()) continue;
      QProcess child;
      child.setProcessChannelMode(QProcess::ForwardedChannels);
      child.start(app.applicationFilePath(), args.mid(1) << QStringLiteral("--backend") << QLatin1String(b));
      child.waitForFinished(-1);
      rc = std::max(rc, child.exitStatus() == QProcess::NormalExit ? child.exitCode() : 1);
    }
    return rc;
  }
  try {
    QTemporaryDir dir;
    if (backend == QLatin1String("sqlite")) {
      ConnectionOptions o;
      o.location = dir.filePath(QStringLiteral("db"));
      o.create = true;
      o.user = QStringLiteral("BENCH");
      o.connectionName = QStringLiteral("bench-sqlite");
      {
        QSqlDatabase conn = openErpDatabase(o);
        installSchema(conn);
        run(conn, QStringLiteral("SQLite"), sizes, layouts, dir);
        if (allBadMb > 0) runAllBad(conn, QStringLiteral("SQLite"), layouts, dir, allBadMb);
      }
      closeErpDatabase(o.connectionName);
    } else {
      if (pg.isEmpty()) throw AppError(QStringLiteral("PRODIMPORT_TEST_PG is not set"));
      const bench::ScratchPgDatabase scratch(pg, QStringLiteral("pi_bench"));
      ConnectionOptions o;
      o.location = scratch.location();
      o.connectionName = QStringLiteral("bench-pg");
      {
        QSqlDatabase conn = openErpDatabase(o);
        installSchema(conn);
        run(conn, QStringLiteral("PostgreSQL"), sizes, layouts, dir);
        if (allBadMb > 0) runAllBad(conn, QStringLiteral("PostgreSQL"), layouts, dir, allBadMb);
      }
      closeErpDatabase(o.connectionName);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_ingest: %s\n", e.what());
    return 1;
  }
  return 0;
}
